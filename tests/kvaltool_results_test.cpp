// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "candidate/identification.h"
#include "common/cp866.h"
#include "machine/key_code.h"
#include "memory/paragraph_allocator.h"
#include "platform/dos_files.h"
#include "report/results_report.h"
#include "state/test_parameters.h"
#include "state/test_state.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/results_tables.h"
#include "tests/support/sanitizer.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"
#include "tools/export/results_csv.h"

namespace kv::tools {
namespace {

using kv::testing::files::ReadBytes;
using kv::testing::files::WriteBytes;
using program::TaskResult;

// Results files written by the station's own report, candidate by
// candidate, as a day at the station leaves them.
class ResultsTest : public kv::testing::ProgramTest {
 protected:
  // The report writes to the relative name in Output, so the current folder has to be the test's
  // own. With the thresholds 2, 4 and 6, the scores 0 and 1 used below earn mark 2 and the score 9
  // earns mark 5. The answer sheet has room for nine results, so no test may report a longer one.
  ResultsTest() : folder_(kv::testing::MakeTempFolder()) {
    platform::SetCurrentFolder(folder_);
    program::ManyTask = 9;
    program::MarkThreshold[0] = 2;
    program::MarkThreshold[1] = 4;
    program::MarkThreshold[2] = 6;
    program::AnswerSheet = program::AllocParagraphs(9 * program::kTaskResultBytes);
    std::strcpy(program::Output, "kvaler.res");
  }
  ~ResultsTest() override { std::filesystem::remove_all(folder_); }

  // Sets the station's global state as a finished test would leave it and lets the station write
  // the table. The sheet is filled from index 0, and its size, not ManyTask, tells how many cells
  // are written. Everything a table shows is set anew except the thresholds and the task count, so
  // calls can follow one another in any order.
  void Report(std::int16_t number, std::string_view utf8_name, std::int16_t score,
              std::int16_t seconds, const std::vector<TaskResult>& sheet) {
    program::PersonalNumber = number;
    std::strcpy(program::CandidateName, text::Utf8ToCp866(utf8_name)->c_str());
    program::Score = score;
    program::TestSeconds = seconds;
    for (std::size_t i = 0; i < sheet.size(); ++i) {
      program::SetTaskResult(static_cast<std::int16_t>(i), sheet[i]);
    }
    // The key has to be waiting before the call, since nothing else can press it while
    // ReportResults runs.
    Press(machine::kKeyEnter);
    // ASSERT in a helper leaves only the helper: the calling test goes on, with the failure
    // recorded.
    ASSERT_EQ(program::ReportResults(static_cast<std::int16_t>(sheet.size())), 0);
  }

  std::string File() const { return ReadBytes(folder_ / "kvaler.res"); }

  // A result is task, seconds, answer. 0xFF stands for a correct answer and 0xFE for a time out,
  // while other values such as 2 are the choice taken. The seconds add up to the total: 5 + 17 +
  // 30 = 52.
  void ReportA() { Report(42, "Иванов Иван", 1, 52, {{0, 5, 0xFF}, {3, 17, 2}, {12, 30, 0xFE}}); }
  // Nine results fill the sheet, for tasks 20 to 28 with 0 to 8 seconds, together 36. The comma
  // and the quotes in the name make the CSV quote the field.
  void ReportB() {
    std::vector<TaskResult> sheet;
    for (std::int16_t k = 0; k < 9; ++k)
      sheet.push_back({static_cast<std::int16_t>(20 + k), k, 0xFF});
    Report(7, "Smith, \"Jo\"", 9, 36, sheet);
  }
  // A candidate who answered nothing still gets a table, only without results.
  void ReportC() { Report(1000, "Петрова", 0, 0, {}); }

  std::filesystem::path folder_;
};

// The tasks column holds ManyTask, 9, although the sheet has three results. The row of a time out
// leaves its seconds empty, so the 30 of the sheet does not appear.
const std::string kRowsA =
    "42,Иванов Иван,2,1,9,52,2000-01-03,0,correct,5\r\n"
    "42,Иванов Иван,2,1,9,52,2000-01-03,3,2,17\r\n"
    "42,Иванов Иван,2,1,9,52,2000-01-03,12,time out,\r\n";
// Without results there is still one row, its last three fields empty, so that the candidate is
// not lost from the CSV.
const std::string kRowsC = "1000,Петрова,2,0,9,0,2000-01-03,,,\r\n";
// The command's CSV begins with a byte order mark, so that a spreadsheet
// reads it as UTF-8.
const std::string kBom = "\xEF\xBB\xBF";
// ResultsCsv returns the text from this line on. The byte order mark is added by the command, so
// only tests that run the tool expect kBom.
const std::string kHeader =
    "number,name,mark,score,tasks,seconds,date,task,answer,task_seconds\r\n";

TEST_F(ResultsTest, EveryCandidateAndTaskIsARow) {
  ReportA();
  ReportB();
  ReportC();
  const ResultsReading reading = ReadResultsTables(File());
  // The message is evaluated only when the check fails, that is when there is a first problem to
  // name.
  EXPECT_TRUE(reading.problems.empty()) << reading.problems.front().what;
  ASSERT_EQ(reading.tables.size(), 3u);
  std::string rows_b;
  for (int k = 0; k < 9; ++k) {
    // CSV doubles each quote inside a quoted field, so "Jo" becomes ""Jo"".
    rows_b += "7,\"Smith, \"\"Jo\"\"\",5,9,9,36,2000-01-03," + std::to_string(20 + k) +
              ",correct," + std::to_string(k) + "\r\n";
  }
  EXPECT_EQ(ResultsCsv(reading.tables), kHeader + kRowsA + rows_b + kRowsC);
}

// A spreadsheet takes a cell that begins with an equals sign for a formula, so an apostrophe is
// put in front of it. In the second name the apostrophe comes first and the quoting is done around
// it: the field opens with a quote, then the apostrophe, then the name with its quotes doubled.
TEST_F(ResultsTest, ANameTypedAsAFormulaReachesTheCsvAsText) {
  Report(5, "=2+5", 0, 1, {});
  Report(6, "=HYPERLINK(\"http://x\",\"y\")", 0, 1, {});
  const ResultsReading reading = ReadResultsTables(File());
  EXPECT_EQ(ResultsCsv(reading.tables),
            kHeader + "5,'=2+5,2,0,9,1,2000-01-03,,,\r\n" +
                "6,\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",2,0,9,1,2000-01-03,,,\r\n");
}

// The name begins with the characters that draw the corner of a table. A reader that looked for
// these alone would start a table in the middle of the personal line and report damage, so the
// name must come back whole and without a problem.
TEST_F(ResultsTest, BoxCharactersInANameStartNoTable) {
  ReportA();
  Report(3, "╔═════╤ Двоечник", 0, 1, {});
  const ResultsReading reading = ReadResultsTables(File());
  EXPECT_TRUE(reading.problems.empty()) << reading.problems.front().what;
  EXPECT_EQ(ResultsCsv(reading.tables),
            kHeader + kRowsA + "3,╔═════╤ Двоечник,2,0,9,1,2000-01-03,,,\r\n");
}

TEST_F(ResultsTest, AFolderADeviceOrAFifoIsNoResultsFileAndSaysSo) {
  std::filesystem::create_directory(folder_ / "folder");
  // Nobody ever writes to this FIFO, so a plain open for reading would wait without end.
  ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0600), 0);
  const struct {
    std::string file;
    std::string says;
  } cases[] = {
      {"folder", "folder: is a folder"},
      {"/dev/zero", "/dev/zero: is a device, FIFO or socket"},
      {"fifo", "fifo: is a device, FIFO or socket"},
      {"missing.res", "missing.res: cannot be opened"},
  };
  for (const auto& c : cases) {
    // The time limit turns a hang into a failure: /dev/zero never comes to an end, and the FIFO
    // never gets a writer.
    const auto run = kv::testing::RunProgram({KV_KVALTOOL_BINARY, "results", c.file, "--csv"},
                                             folder_, {}, std::chrono::seconds(10));
    EXPECT_EQ(run.exit_code, 1) << c.file << ": " << run.output;
    EXPECT_NE(run.output.find("kvaltool results: " + c.says), std::string::npos) << run.output;
  }
}

TEST_F(ResultsTest, ControlBytesOfANameAreShownEscaped) {
  // A name from a persons list may hold what line input never lets through.
  Report(8, "Иванов\x1B[2J\b\x7F\tИ", 0, 1, {});
  // Each control byte becomes a backslash, an x and two hex digits, so it cannot act on a
  // terminal. The printable [2J behind the escape byte stays as it is, and so do the Cyrillic
  // letters. The text and the CSV output must agree on this form.
  const std::string shown = "Иванов\\x1B[2J\\x08\\x7F\\x09И";
  const auto text = kv::testing::RunProgram({KV_KVALTOOL_BINARY, "results", "kvaler.res"}, folder_);
  EXPECT_EQ(text.output, "8 " + shown + ": mark 2, 0 of 9 in 1 s on 2000-01-03\n");
  const auto csv =
      kv::testing::RunProgram({KV_KVALTOOL_BINARY, "results", "kvaler.res", "--csv"}, folder_);
  EXPECT_EQ(csv.output, kBom + kHeader + "8," + shown + ",2,0,9,1,2000-01-03,,,\r\n");
}

TEST_F(ResultsTest, ATableCutOffByAPowerCutIsSkippedAndTheOthersRead) {
  ReportA();
  const std::size_t b_start = File().size() - 1;  // B replaces A's end mark
  ReportB();
  // The power fails in the middle of B's second row of cells; the next
  // candidate's table follows whatever was written.
  std::string cut = File();
  cut.resize(cut.size() - 110);
  WriteBytes(folder_ / "kvaler.res", cut);
  ReportC();

  const ResultsReading reading = ReadResultsTables(File());
  // One broken table gives one problem, however much of it was written.
  ASSERT_EQ(reading.problems.size(), 1u);
  // The problem names the byte where the broken table starts, not the place of the cut.
  EXPECT_NE(reading.problems[0].what.find("the results table at byte " + std::to_string(b_start)),
            std::string::npos)
      << reading.problems[0].what;
  EXPECT_EQ(ResultsCsv(reading.tables), kHeader + kRowsA + kRowsC);

  // The tool says so and still writes the rest.
  const auto run = kv::testing::RunProgram(
      {KV_KVALTOOL_BINARY, "results", "kvaler.res", "--csv", "-o", "out.csv"}, folder_);
  // Exit code 1 tells a script that something was skipped, even though the output file is complete
  // for the tables that could be read.
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("byte " + std::to_string(b_start)), std::string::npos) << run.output;
  EXPECT_EQ(ReadBytes(folder_ / "out.csv"), kBom + kHeader + kRowsA + kRowsC);
}

TEST_F(ResultsTest, DamageInsideATableAndStrayBytesAreReported) {
  ReportA();
  ReportC();
  const std::string good = File();
  // Each case does one piece of damage to a file with the tables of A and C. says is a part of the
  // one message expected, and tables counts the tables that are still read.
  struct Case {
    const char* name;
    std::string bytes;
    std::string says;
    std::size_t tables;
  };
  std::string mark = good;
  // The personal line begins at byte 80, behind the top line, and the mark stands in its column
  // 45. A 9 is still a digit, so only the check of the range from 2 to 5 can find it.
  mark[80 + 45] = '9';  // A's mark
  // Top line 80 bytes, personal line 80, heading 240: the first row of
  // cells at 400.
  std::string cell = good;
  cell[400 + 5] = 'X';  // "Ok" of A's first cell
  std::string heading = good;
  // The heading covers bytes 160 to 399, and this byte, 260, lies in its second line.
  heading[80 + 80 + 100] = 'x';
  // Damage inside A costs A alone, and C is still read. Stray bytes in front or behind cost no
  // table: the seven bytes of "notes" and its line end are named as 0 to 6. The file cut to 300
  // bytes ends within the heading line that starts at byte 240, which leaves no table at all.
  const Case cases[] = {
      {"mark", mark, "the personal line is damaged: no mark from 2 to 5 (byte 80)", 1},
      {"cell", cell, "cell 1 of a row is damaged (byte 400)", 1},
      {"heading", heading, "the heading is damaged or cut off", 1},
      {"in front", "notes\r\n" + good, "bytes 0 to 6 belong to no results table", 2},
      {"behind", good + "junk", "belong to no results table", 2},
      {"only a part", good.substr(0, 300), "the heading is damaged or cut off (byte 240)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ResultsReading reading = ReadResultsTables(c.bytes);
    ASSERT_EQ(reading.problems.size(), 1u);
    EXPECT_NE(reading.problems[0].what.find(c.says), std::string::npos) << reading.problems[0].what;
    EXPECT_EQ(reading.tables.size(), c.tables);
  }
}

TEST_F(ResultsTest, TwoDigitYearsAndTheThreeDigitYearsOfOlderFilesAreRead) {
  ReportC();
  const std::string good = File();
  // The date ends the line, with the frame right behind it, and the day is padded with a blank.
  // The year starts six characters after the match.
  const std::size_t at = good.find(kv::testing::files::Cp(" 3/01/00║"));
  ASSERT_NE(at, std::string::npos) << "the table's date is not 2000-01-03 in two digits";
  const struct {
    const char* year;
    const char* date;
  } cases[] = {{"00", "2000-01-03"}, {"79", "2079-01-03"},  {"80", "1980-01-03"},
               {"99", "1999-01-03"}, {"100", "2000-01-03"}, {"126", "2026-01-03"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.year);
    std::string bytes = good;
    // A three-digit year makes the line one byte longer, since two characters are replaced by
    // three. The table behind it must still be read.
    bytes.replace(at + 6, 2, c.year);
    const ResultsReading reading = ReadResultsTables(bytes);
    ASSERT_TRUE(reading.problems.empty()) << reading.problems.front().what;
    ASSERT_EQ(reading.tables.size(), 1u);
    EXPECT_EQ(reading.tables[0].date, c.date);
  }
}

// The host-made tables that other tests and the benchmarks read are the
// station's own bytes; a table keeps its size, end mark not counted.
TEST_F(ResultsTest, HostMadeTablesAreTheStationsBytes) {
  ReportA();
  ReportB();
  ReportC();
  const ResultsReading reading = ReadResultsTables(File());
  ASSERT_EQ(reading.tables.size(), 3u);
  EXPECT_EQ(kv::testing::ResultsFileBytes(reading.tables), File());
  // The next table overwrites the end mark of the one before, so tables touch without a gap. Only
  // the last one has the mark behind it, which is the one byte added below.
  EXPECT_EQ(reading.tables[1].offset + reading.tables[1].size, reading.tables[2].offset);
  EXPECT_EQ(reading.tables[2].offset + reading.tables[2].size + 1, File().size());
}

// Two tables with 384 MiB between them (a hole of zeros, which no
// table has): far more than the tool may take.
TEST(LargeResultsFileTest, IsReadTableByTableInBoundedMemory) {
  const std::filesystem::path folder = kv::testing::MakeTempFolder();
  // Here a result is task, answer, seconds, unlike TaskResult, and -1 stands for a correct answer,
  // as the expected CSV row shows.
  const std::string first = kv::testing::ResultsTableBytes(
      kv::testing::Table(5, "Первый", 1, 20, "2024-05-10", {{0, -1, 20}}));
  const std::string last = kv::testing::ResultsTableBytes(
      kv::testing::Table(6, "Последний", 1, 30, "2024-05-11", {{0, 1, 30}}));
  // The shift is done in off_t. The hole has to be larger than the memory limit below, or a tool
  // that read the whole file could still pass.
  constexpr off_t kHoleBytes = off_t{384} << 20;
  {
    const int fd = ::open((folder / "big.res").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, first.data(), first.size()), static_cast<ssize_t>(first.size()));
    // Moving past the end and writing there leaves a gap that reads as zeros, without 384 MiB
    // having to be written.
    ASSERT_GE(::lseek(fd, kHoleBytes, SEEK_CUR), 0);
    ASSERT_EQ(::write(fd, last.data(), last.size()), static_cast<ssize_t>(last.size()));
    ::close(fd);
  }
  // The range names its last byte too, hence the minus one.
  const std::string hole = "bytes " + std::to_string(first.size()) + " to " +
                           std::to_string(first.size() + kHoleBytes - 1) +
                           " belong to no results table; skipped";
  const struct {
    std::string command;
    std::vector<std::string> says;
  } cases[] = {
      {"results big.res --csv",
       {"5,Первый,3,1,1,20,2024-05-10,0,correct,20\r\n6,Последний,3,0,1,30,2024-05-11,0,1,30\r\n",
        "kvaltool results: big.res: " + hole}},
      {"collect big.res --db r.db", {"r.db: 2 sittings added, 0 there already", hole}},
      {"analyse big.res", {"2 sittings from 2024-05-10 to 2024-05-11", hole}},
  };
  // The limit cannot be set under this sanitizer, so the commands are not run there at all.
  if (kv::testing::kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any ulimit -v; the "
                    "Release build runs this test";
  }
  // ulimit -v counts in KiB, so 262144 is 256 MiB, less than the hole alone. The limit passes on
  // to the tool through exec, and the && keeps the tool from running should the limit not be set.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // 256 MB of address space, the tool's libraries included.
    const auto run = kv::testing::RunProgram(
        {"sh", "-c",
         std::string("ulimit -v 262144 && exec ") + KV_KVALTOOL_BINARY + " " + c.command},
        folder);
    // Both tables are read, but the skipped bytes between them are a problem, so the exit code is
    // 1 for all three commands.
    EXPECT_EQ(run.exit_code, 1) << run.output;
    for (const std::string& said : c.says) {
      EXPECT_NE(run.output.find(said), std::string::npos) << run.output;
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kv::tools
