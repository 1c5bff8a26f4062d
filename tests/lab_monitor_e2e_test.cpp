// SPDX-License-Identifier: Apache-2.0
// kvaltool monitor over a lab of real stations: their status files and
// results file in one folder, the page's state and its live updates.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/config_writer.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"
#include "tests/support/web_client.h"
#include "tests/support/x_display.h"
#include "tools/monitor/lab_monitor.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using kv::testing::files::Count;
using kv::testing::files::ReadBytes;

// Runs the real station and monitor programs against one temporary folder and checks what the
// monitor serves. Sit plays a candidate at one station, which leaves a status file and a new
// results table in that folder. The test then starts the monitor in the background, reads the port
// and token from its log, and uses them for plain requests and for a WebSocket. The fixture owns
// the folder, and its destructor removes it, so station runs and monitor share files without being
// told of each other.
class LabMonitorTest : public ::testing::Test {
 protected:
  LabMonitorTest() : folder_(kv::testing::MakeTempFolder()) {
    kv::testing::WriteOneRegionLibrary(folder_ / "lib.tsk", 2);
    kv::testing::WriteConfigFile(
        folder_ / "kvalconf",
        {"LibName\tlib.tsk", "ManyTask\t2", "Mark3\t1", "Mark4\t1", "Mark5\t2", "TotalTime\t600",
         "TaskTime\t60", "ShowTime\t1", "Persons\t", "Output\tresults.res", "Show-Yes\t1"});
  }
  ~LabMonitorTest() override { fs::remove_all(folder_); }

  // A candidate who answers both tasks right at the station of this status
  // file; the run ends at the next candidate's prompt.
  void Sit(const std::string& status, int number, const std::string& name) {
    const auto run = kv::testing::RunStation(
        folder_,
        {"text " + std::to_string(number), "key Enter", "text " + name, "key Enter", "key Esc",
         "wait 1.5", "key Enter", "wait 1.5", "key Enter", "key Space", "key Esc"},
        {"--status=" + status});
    // The ASSERT macros return from the function they stand in, so this helper has to return void.
    ASSERT_EQ(run.exit_code, 0) << run.output;
  }

  fs::path folder_;
};

TEST_F(LabMonitorTest, TheStationsAndTheirTablesAndEachNewOneWithinSeconds) {
  Sit("pc01.json", 11, "Антонов");
  Sit("pc02.json", 12, "Борисова");
  kv::testing::files::WriteBytes(folder_ / "broken.json", "{\"state\": \"test");
  kv::testing::BackgroundProcess monitor({KV_KVALTOOL_BINARY, "monitor", folder_.string()}, folder_,
                                         {}, folder_ / "monitor.log");
  std::smatch address;
  const std::regex printed(R"(monitor: http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+))");
  std::string log;
  // The monitor runs in the background and chooses when its address appears, so the log is read
  // again each 25 ms, up to 200 times or about 5 seconds.
  for (int tries = 0; tries < 200; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    log = ReadBytes(folder_ / "monitor.log");
    // The matches point into log, so the loop has to stop here: another assignment to log would
    // leave them dangling.
    if (std::regex_search(log, address, printed)) break;
  }
  // Three entries are the whole match, the port and the token; without a match the size is 0.
  ASSERT_TRUE(address.size() == 3) << log;
  const auto port = static_cast<unsigned short>(std::stoi(address[1]));
  const std::string token = address[2];

  const auto get = [&](const std::string& authorization) {
    kv::testing::HeaderFields fields;
    if (!authorization.empty()) fields.emplace_back("Authorization", authorization);
    const kv::testing::HttpAnswer answer = kv::testing::HttpGet(port, "/lab/state", fields);
    return std::make_pair(answer.status, answer.body);
  };
  EXPECT_EQ(get("").first, 403u);
  const auto [status, state] = get("Bearer " + token);
  ASSERT_EQ(status, 200u);
  EXPECT_NE(state.find("\"name\":\"Антонов\""), std::string::npos) << state;
  EXPECT_NE(state.find("\"name\":\"Борисова\""), std::string::npos) << state;
  EXPECT_NE(state.find("\"table_count\":2"), std::string::npos) << state;
  EXPECT_NE(state.find("\"5\":2"), std::string::npos) << state;
  EXPECT_EQ(Count(state, "\"file\":"), 5u) << "three status files and two tables: " << state;
  // The file's own quotes come back escaped, because its unreadable text travels inside a JSON
  // string.
  EXPECT_NE(state.find("{\\\"state\\\": \\\"test"), std::string::npos)
      << "a broken status file is shown as it stands: " << state;

  // The page's socket: the state at once, then the next table as it lands.
  kv::testing::WebSocketClient socket(port, "/lab/socket", {{"Authorization", "Bearer " + token}});
  EXPECT_NE(socket.NextText().find("\"table_count\":2"), std::string::npos);
  // This reuses the first station's status file, so the number of stations stays the same while
  // the tables go from 2 to 3.
  Sit("pc01.json", 13, "Васильев");
  std::string update;
  // Messages that do not yet name the new candidate are passed over, at most 20 of them.
  for (int messages = 0; messages < 20 && update.find("Васильев") == std::string::npos;
       ++messages) {
    update = socket.NextText();
  }
  EXPECT_NE(update.find("\"table_count\":3"), std::string::npos) << update;
  ::kill(monitor.pid(), SIGTERM);
  // Termination by signal counts as a normal end: the monitor has to exit with 0 within 10
  // seconds.
  EXPECT_EQ(monitor.Wait(std::chrono::seconds(10)), 0);
}

}  // namespace
}  // namespace kv
