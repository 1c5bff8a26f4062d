// SPDX-License-Identifier: Apache-2.0
// Several stations at once on one folder: each process runs its own
// candidates against the same results file and the same persons list, and
// nothing written by one is lost or broken by another.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "tests/support/config_writer.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"
#include "tests/support/table_frame.h"

namespace kv {
namespace {

using kv::testing::files::Count;

namespace fs = std::filesystem;
using kv::testing::files::Cp;
using kv::testing::files::ReadBytes;
using kv::testing::files::WriteBytes;

constexpr int kStations = 8;
constexpr int kCandidatesEach = 25;

const std::string kTop(kv::testing::kTableTop);
const std::string kBottom(kv::testing::kTableBottom);
const std::string kListHead = Cp("Группа 11Б\r\n    1.\tАнтонов Антон\r\n");

int Number(int station, int candidate) {
  return 1000 + station * 100 + candidate;
}

std::string Name(int station, int candidate) {
  return "Station" + std::to_string(station) + " Candidate" + std::to_string(candidate);
}

// Every candidate is new: typed number and name, registered (a key other
// than Esc at the good-luck text), two tasks answered, the next candidate
// called; the last one ends the run at the good-bye prompt.
std::vector<std::string> StationKeys(int station) {
  std::vector<std::string> keys;
  for (int c = 0; c < kCandidatesEach; ++c) {
    keys.insert(keys.end(), {"text " + std::to_string(Number(station, c)), "key Enter",
                             "text " + Name(station, c), "key Enter", "key Space", "wait 0.5",
                             "key Enter", "wait 0.5", "key Enter"});
    keys.push_back(c + 1 < kCandidatesEach ? "key Space" : "key Esc");
  }
  return keys;
}

TEST(SharedFolderRunTest, EightStationsLoseNoTableAndNoRegistration) {
  const fs::path folder = kv::testing::MakeTempFolder();
  kv::testing::WriteOneRegionLibrary(folder / "lib.tsk", 3);
  kv::testing::WriteConfigFile(
      folder / "kvalconf",
      {"LibName\tlib.tsk", "ManyTask\t2", "Mark3\t1", "Mark4\t2", "Mark5\t2", "TotalTime\t600",
       "TaskTime\t60", "ShowTime\t10", "Persons\tgroup.nam", "Output\tresults.res", "Show-Yes\t1"});
  WriteBytes(folder / "group.nam", kListHead + "\x1A");
  // The results file does not exist yet: the stations race to create it.

  std::vector<std::future<kv::testing::ProcessResult>> runs;
  for (int s = 0; s < kStations; ++s) {
    std::string script;
    for (const std::string& line : StationKeys(s)) script += line + "\n";
    const std::string keys = "keys" + std::to_string(s) + ".txt";
    WriteBytes(folder / keys, script);
    runs.push_back(std::async(std::launch::async, [folder, keys] {
      return kv::testing::RunProgram({KV_KVALITOR_BINARY, "--keys=" + keys, "kvalconf"}, folder, {},
                                     std::chrono::seconds(240));
    }));
  }
  for (auto& run : runs) {
    const kv::testing::ProcessResult result = run.get();
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0) << result.output.substr(0, 2000);
  }

  // Results: 200 whole tables one behind the other, one end mark at the end.
  const std::string results = ReadBytes(folder / "results.res");
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(Count(results, "\x1A"), 1u);
  EXPECT_EQ(results.back(), '\x1A');
  std::set<int> tabled;
  std::size_t at = 0;
  while (at < results.size() - 1) {
    ASSERT_EQ(results.compare(at, kTop.size(), kTop), 0) << "no table at byte " << at;
    const std::size_t end = results.find(kBottom, at);
    ASSERT_NE(end, std::string::npos);
    const std::string table = results.substr(at, end + kBottom.size() - at);
    EXPECT_EQ(Count(table, kTop), 1u);
    // Top, personal line, three heading lines, one row of cells, bottom.
    EXPECT_EQ(Count(table, "\r\n"), 7u);
    const int number = std::stoi(table.substr(kTop.size() + 1, 5));
    const int station = (number - 1000) / 100;
    const int candidate = (number - 1000) % 100;
    EXPECT_NE(table.find(Name(station, candidate) + " "), std::string::npos) << table;
    EXPECT_TRUE(tabled.insert(number).second) << "table of " << number << " twice";
    at = end + kBottom.size();
  }
  EXPECT_EQ(tabled.size(), static_cast<std::size_t>(kStations * kCandidatesEach));

  // Persons list: its head, then 200 registration lines, one end mark.
  const std::string list = ReadBytes(folder / "group.nam");
  ASSERT_EQ(list.compare(0, kListHead.size(), kListHead), 0);
  EXPECT_EQ(Count(list, "\x1A"), 1u);
  EXPECT_EQ(list.back(), '\x1A');
  std::set<int> registered;
  std::size_t line_start = kListHead.size();
  for (std::size_t line_end = list.find("\r\n", line_start); line_end != std::string::npos;
       line_end = list.find("\r\n", line_start)) {
    const std::string line = list.substr(line_start, line_end - line_start);
    const int number = std::stoi(line.substr(0, 5));
    const int station = (number - 1000) / 100;
    const int candidate = (number - 1000) % 100;
    EXPECT_EQ(line, std::to_string(number).insert(0, 1, ' ') + ".\t" + Name(station, candidate));
    EXPECT_TRUE(registered.insert(number).second) << "registered twice: " << number;
    line_start = line_end + 2;
  }
  EXPECT_EQ(line_start, list.size() - 1) << "bytes after the last registration line";
  EXPECT_EQ(registered, tabled);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace kv
