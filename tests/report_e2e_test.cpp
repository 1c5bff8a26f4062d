// SPDX-License-Identifier: Apache-2.0
// The station run whole, headless: candidates one after another, their
// tables in the results file, and how the good-bye prompt ends the run.
#include <gtest/gtest.h>

#include <filesystem>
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

using kv::testing::files::Cp;
using kv::testing::files::ReadBytes;

// Both are compared with the raw bytes of the results file, and their sizes serve to step over the
// frame.
const std::string kTop(kv::testing::kTableTop);
const std::string kBottom(kv::testing::kTableBottom);

class ReportRunTest : public ::testing::Test {
 protected:
  ReportRunTest() : folder_(kv::testing::MakeTempFolder()) {
    kv::testing::WriteOneRegionLibrary(folder_ / "lib.tsk", 4);
  }
  ~ReportRunTest() override { std::filesystem::remove_all(folder_); }

  void WriteConfig(int many_task, int total_time, int task_time) {
    // With these marks two right answers of two earn a 5 and none of three a 2, as the tables
    // checked below show.
    kv::testing::WriteConfigFile(
        folder_ / "kvalconf",
        {"LibName\tlib.tsk", "ManyTask\t" + std::to_string(many_task), "Mark3\t1", "Mark4\t2",
         "Mark5\t2", "TotalTime\t" + std::to_string(total_time),
         "TaskTime\t" + std::to_string(task_time), "ShowTime\t1", "Persons\t",
         "Output\tresults.res", "Show-Yes\t1"});
  }

  // Number and name of a candidate who skips the registration.
  static void Candidate(std::vector<std::string>& keys, int number, const std::string& name) {
    // Steps are appended, so the order of the helper calls is the order in which the station
    // receives the keys.
    keys.insert(keys.end(), {"text " + std::to_string(number), "key Enter", "text " + name,
                             "key Enter", "key Esc"});
  }
  static void AnswerTask(std::vector<std::string>& keys) {
    // Enter alone gives the right answer in this library: two calls lead to "2 из 2" in the table.
    keys.insert(keys.end(), {"wait 0.5", "key Enter"});
  }

  std::filesystem::path folder_;
};

TEST_F(ReportRunTest, TwoCandidatesLeaveTwoTablesAndOneEndMark) {
  // The 600 seconds are far more than the script uses, so no time limit interferes.
  WriteConfig(2, 600, 60);
  std::vector<std::string> keys;
  Candidate(keys, 1, "Антонов");
  AnswerTask(keys);
  AnswerTask(keys);
  keys.push_back("key Space");  // next candidate
  Candidate(keys, 2, "Борисова");
  AnswerTask(keys);
  AnswerTask(keys);
  keys.push_back("key Esc");
  const auto run = kv::testing::RunStation(folder_, keys);
  // A run that hung is reported as such before its exit code is judged.
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.output;

  const std::string file = ReadBytes(folder_ / "results.res");
  EXPECT_EQ(Count(file, kTop), 2u);
  EXPECT_EQ(Count(file, kBottom), 2u);
  // 0x1A is the DOS end-of-file character. It must stand once, at the very end, so appending a
  // table has to replace the old mark.
  EXPECT_EQ(Count(file, "\x1A"), 1u);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.back(), '\x1A');
  // The search starts at 1 to pass over the first table's top line at byte 0.
  const std::size_t second = file.find(kTop, 1);
  ASSERT_NE(second, std::string::npos);
  // The second table begins where the first one's end mark stood.
  EXPECT_EQ(file.substr(second - kBottom.size(), kBottom.size()), kBottom);
  const std::string first_name = Cp("║    1│Антонов   ");
  const std::string second_name = Cp("║    2│Борисова  ");
  EXPECT_EQ(file.substr(kTop.size(), first_name.size()), first_name);
  EXPECT_EQ(file.substr(second + kTop.size(), second_name.size()), second_name);
  // Both answered right: 2 of 2, mark 5, dated by the virtual clock.
  EXPECT_EQ(Count(file, Cp("  5 │ 2 из 2  за ")), 2u);
  EXPECT_EQ(Count(file, Cp("│ 3/01/00║\r\n")), 2u);
  // Each table was shown on the screen as well.
  EXPECT_EQ(Count(run.transcript, "ДО СВИДАНИЯ! .\r\nВсего Вам доброго !       .\r\n"), 2u);
  // The transcript is UTF-8, so the frame is searched for without the Cp conversion that the file
  // needs.
  EXPECT_EQ(Count(run.transcript, "╔═════╤"), 2u);
}

TEST_F(ReportRunTest, GoodByeEscAfterNormalTestGivesZero) {
  WriteConfig(1, 600, 60);
  std::vector<std::string> keys;
  Candidate(keys, 5, "Ким");
  AnswerTask(keys);
  keys.push_back("key Esc");
  const auto run = kv::testing::RunStation(folder_, keys);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.output;
}

TEST_F(ReportRunTest, GoodByeEscAfterTimedOutTestGivesOne) {
  // The first task runs out of time, and with it the test.
  WriteConfig(3, 5, 5);
  std::vector<std::string> keys;
  Candidate(keys, 6, "Лев");
  // Waiting 20 seconds outlasts the 5-second limit, so Esc falls at the good-bye prompt and not
  // inside the task.
  keys.insert(keys.end(), {"wait 20", "key Esc"});
  const auto run = kv::testing::RunStation(folder_, keys);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.transcript.find("За 5 секунд, отпущенных на 3 задач, Вы успели решить только 0"),
            std::string::npos)
      << run.transcript;
  const std::string file = ReadBytes(folder_ / "results.res");
  // One time-out cell and six fillers; 0 of 3 in 5 seconds.
  EXPECT_NE(file.find(Cp("│#Bpeмя║...│..│...║...│..│...║...│..│...║...│..│...║...│..│...║...│..│"
                         "...║\r\n")),
            std::string::npos);
  // No right answer is below the single one that Mark3 asks for, hence the mark 2.
  EXPECT_NE(file.find(Cp("  2 │ 0 из 3  за   5 ceк │")), std::string::npos);
}

TEST_F(ReportRunTest, GoodByeOtherKeyAfterTimedOutTestStartsTheNextCandidate) {
  WriteConfig(3, 5, 5);
  std::vector<std::string> keys;
  Candidate(keys, 6, "Лев");
  // Enter moves on to the next candidate, and Esc then meets the number prompt. The run ends with
  // 0, so the first candidate's time-out does not carry over into the exit code.
  keys.insert(keys.end(), {"wait 20", "key Enter", "key Esc"});
  const auto run = kv::testing::RunStation(folder_, keys);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // The second prompt proves that another candidate was really invited.
  EXPECT_EQ(Count(run.transcript, "Пожалуйста, введите Ваш личный номер :"), 2u);
}

// A print job that fails is said on the station's screen, where the good-bye
// waits, and kept beside the configuration for printing later.
TEST_F(ReportRunTest, FailedPrintJobIsSaidOnTheScreenAndKept) {
  kv::testing::WriteConfigFile(folder_ / "kvalconf",
                               {"LibName\tlib.tsk", "ManyTask\t1", "Output\tPRN", "Show-Yes\t1"});
  std::vector<std::string> keys;
  Candidate(keys, 7, "Петров");
  AnswerTask(keys);
  keys.push_back("key Esc");
  const kv::testing::StationRun run =
      kv::testing::RunStation(folder_, keys, {"--printer=|sh -c 'exit 3'"});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::string said =
      "Принтер не напечатал таблицу. Она сохранена в файле kvalitor-spool/job-";
  EXPECT_NE(run.transcript.find("Всего Вам доброго !       .\r\n\t!\t!\tОшибка!\r\n" + said),
            std::string::npos)
      << run.transcript;
  EXPECT_NE(run.output.find("kvalitor: " + said), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("(the command failed with status 3)"), std::string::npos);
  std::string kept;
  for (const auto& entry : std::filesystem::directory_iterator(folder_ / "kvalitor-spool")) {
    if (entry.path().filename().string().starts_with("job-")) kept += ReadBytes(entry.path());
  }
  EXPECT_NE(kept.find("    7│Петров"), std::string::npos);
}

// The table printed to a file: code page 866 as the PC sends it, unless
// UTF-8 is asked for; a printer command gets UTF-8 unless code page 866 is.
TEST_F(ReportRunTest, APrinterFileGetsCodePage866UnlessUtf8IsAsked) {
  kv::testing::WriteConfigFile(folder_ / "kvalconf",
                               {"LibName\tlib.tsk", "ManyTask\t1", "Output\tPRN", "Show-Yes\t1"});
  std::vector<std::string> keys;
  Candidate(keys, 7, "Петров");
  AnswerTask(keys);
  keys.push_back("key Esc");
  struct Case {
    std::vector<std::string> options;
    bool utf8;
  };
  const Case cases[] = {
      {{"--printer=out.prn"}, false},
      {{"--printer=out.prn", "--printer-encoding=utf-8"}, true},
      {{"--printer-encoding=cp866", "--printer=out.prn"}, false},
      {{"--printer=|cat > out.prn"}, true},
      {{"--printer=|cat > out.prn", "--printer-encoding=cp866"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.back());
    std::filesystem::remove(folder_ / "out.prn");
    const kv::testing::StationRun run = kv::testing::RunStation(folder_, keys, c.options);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    const std::string printed = ReadBytes(folder_ / "out.prn");
    const std::string line = "    7│Петров";
    EXPECT_NE(printed.find(c.utf8 ? line : Cp(line)), std::string::npos) << printed;
    EXPECT_EQ(printed.find(c.utf8 ? Cp(line) : line), std::string::npos);
  }
}

}  // namespace
}  // namespace kv
