// SPDX-License-Identifier: Apache-2.0
// A station that lost power in the middle of writing a results table: the
// file then ends in a cut table without an end mark. The next candidate's
// table still arrives whole behind it, kvaltool reports the cut one and
// reads all the others, and the results file is on the disk once the
// station has closed it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/config_writer.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"
#include "tests/support/table_frame.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using kv::testing::files::Cp;
using kv::testing::files::ReadBytes;
using kv::testing::files::WriteBytes;

const std::string kTop(kv::testing::kTableTop);

class PowerLossTest : public ::testing::Test {
 protected:
  PowerLossTest() : folder_(kv::testing::MakeTempFolder()) {
    kv::testing::WriteOneRegionLibrary(folder_ / "lib.tsk", 3);
    kv::testing::WriteConfigFile(
        folder_ / "kvalconf", {"LibName\tlib.tsk", "ManyTask\t2", "TotalTime\t600", "TaskTime\t60",
                               "ShowTime\t10", "Output\tresults.res", "Show-Yes\t1"});
  }
  ~PowerLossTest() override { fs::remove_all(folder_); }

  // Candidates 1, 2, ... answer both tasks; the last ends the run.
  static std::vector<std::string> Candidates(int first, int count) {
    std::vector<std::string> keys;
    for (int c = first; c < first + count; ++c) {
      keys.insert(keys.end(),
                  {"text " + std::to_string(c), "key Enter", "text Name" + std::to_string(c),
                   "key Enter", "key Esc", "wait 0.5", "key Enter", "wait 0.5", "key Enter"});
      keys.push_back(c + 1 < first + count ? "key Space" : "key Esc");
    }
    return keys;
  }

  void Run(int first, int count) {
    const kv::testing::StationRun run = kv::testing::RunStation(folder_, Candidates(first, count));
    ASSERT_FALSE(run.timed_out);
    ASSERT_EQ(run.exit_code, 0) << run.output;
  }

  fs::path folder_;
};

// Where the power went: how many bytes of the third table reached the
// disk.
struct Cut {
  const char* name;
  std::size_t bytes;  // npos: all but the end mark
  bool table_cut;     // whether what reached the disk is less than a whole table
};

// Rows of the CSV that kvaltool results makes of the file, per personal
// number, and what it says about the file.
struct ResultsRead {
  int exit_code = -1;
  std::string messages;
  std::map<int, int> rows;
};

ResultsRead KvaltoolResults(const fs::path& folder) {
  ResultsRead read;
  const kv::testing::ProcessResult run = kv::testing::RunProgram(
      {KV_KVALTOOL_BINARY, "results", "results.res", "--csv", "-o", "results.csv"}, folder);
  read.exit_code = run.exit_code;
  read.messages = run.output;
  std::istringstream csv(ReadBytes(folder / "results.csv"));
  std::string line;
  std::getline(csv, line);  // the header
  while (std::getline(csv, line)) ++read.rows[std::stoi(line)];
  return read;
}

TEST_F(PowerLossTest, NextTableArrivesWholeBehindACutOne) {
  Run(1, 3);
  const std::string three = ReadBytes(folder_ / "results.res");
  const std::size_t third = three.rfind(kTop);
  ASSERT_NE(third, std::string::npos);
  ASSERT_EQ(three.back(), '\x1A');
  // The table that candidate 4 gets, as a file of its own holds it.
  Run(4, 1);
  const std::string four = ReadBytes(folder_ / "results.res");
  const std::string fourth = four.substr(four.rfind(kTop));

  const Cut cuts[] = {{"before its first byte", 0, false},
                      {"after its first byte", 1, true},
                      {"inside the top line", 40, true},
                      {"inside the personal line", kTop.size() + 30, true},
                      {"inside the heading", kTop.size() + 200, true},
                      {"inside the cells", three.size() - third - 100, true},
                      {"before its end mark", std::string::npos, false}};
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.name);
    // The end mark of the second table was the third one's first byte.
    const std::size_t kept = cut.bytes == std::string::npos ? three.size() - 1 : third + cut.bytes;
    const std::string damaged = three.substr(0, kept);
    WriteBytes(folder_ / "results.res", damaged);
    Run(4, 1);
    const std::string after = ReadBytes(folder_ / "results.res");
    EXPECT_EQ(after, damaged + fourth);

    // kvaltool names the cut table by its position and reads the others,
    // two rows (tasks) each.
    const ResultsRead read = KvaltoolResults(folder_);
    // A lone first byte is too little to be a table: then those bytes.
    const std::string position = std::to_string(third);
    const std::string cut_message = cut.bytes == 1 ? "bytes " + position + " to " + position
                                                   : "the results table at byte " + position + ":";
    std::map<int, int> expected = {{1, 2}, {2, 2}, {4, 2}};
    if (!cut.table_cut && cut.bytes != 0) expected[3] = 2;
    EXPECT_EQ(read.rows, expected) << read.messages;
    if (cut.table_cut) {
      EXPECT_EQ(read.exit_code, 1);
      EXPECT_NE(read.messages.find(cut_message), std::string::npos) << read.messages;
    } else {
      EXPECT_EQ(read.exit_code, 0) << read.messages;
    }
  }
}

// Every descriptor that the station opened on the results file is synced
// before it is closed.
TEST_F(PowerLossTest, ResultsFileIsFlushedWhenClosed) {
  const std::string strace = kv::testing::FindProgram("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  std::string script;
  for (const std::string& line : Candidates(1, 2)) script += line + "\n";
  WriteBytes(folder_ / "keys.txt", script);
  const kv::testing::ProcessResult run = kv::testing::RunProgram(
      {strace, "-f", "-qq", "-e", "trace=openat,openat2,fsync,fdatasync,close", "-o", "trace.txt",
       KV_KVALITOR_BINARY, "--keys=keys.txt", "kvalconf"},
      folder_, {{"ASAN_OPTIONS", "detect_leaks=0"}});  // the leak check cannot run traced
  ASSERT_EQ(run.exit_code, 0) << run.output;

  std::ifstream trace(folder_ / "trace.txt");
  // Opened for reading or writing, not the O_PATH look that comes before.
  const std::regex open_call(R"(openat2?\((?!.*O_PATH).*results\.res".*\) = (\d+))");
  const std::regex sync_call(R"((?:fsync|fdatasync)\((\d+)\) += 0)");
  const std::regex close_call(R"(close\((\d+)\))");
  std::map<std::string, bool> synced;  // the results file's open descriptors
  int closes = 0;
  for (std::string line; std::getline(trace, line);) {
    std::smatch m;
    if (std::regex_search(line, m, open_call)) {
      synced[m[1]] = false;
    } else if (std::regex_search(line, m, sync_call) && synced.count(m[1])) {
      synced[m[1]] = true;
    } else if (std::regex_search(line, m, close_call) && synced.count(m[1])) {
      EXPECT_TRUE(synced[m[1]]) << "closed without a sync: " << line;
      synced.erase(m[1]);
      ++closes;
    }
  }
  EXPECT_EQ(closes, 2);  // one report per candidate
}

}  // namespace
}  // namespace kv
