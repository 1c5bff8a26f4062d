// SPDX-License-Identifier: Apache-2.0
// The station run whole, headless, through identification: the persons
// list as the operator keeps it, the screen as the candidate sees it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/config_writer.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"

namespace kv {
namespace {

using kv::testing::files::Cp;
using kv::testing::files::ReadBytes;
using kv::testing::files::WriteBytes;

// Runs the station program on scripted keys in a temporary folder and judges it by what it leaves
// behind: exit code, transcript, persons list, results file and snapshots. A test writes the
// configuration and, where needed, the list, then plays the keys of identification followed by
// those of one task. Screen texts are compared in UTF-8, while the files are compared in code page
// 866. The last test plays the same keys twice, openly and with --private, and uses the open run
// as the measure for the files.
class IdentificationRunTest : public ::testing::Test {
 protected:
  IdentificationRunTest() : folder_(kv::testing::MakeTempFolder()) {
    kv::testing::WriteOneRegionLibrary(folder_ / "lib.tsk", 3);
  }
  ~IdentificationRunTest() override { std::filesystem::remove_all(folder_); }

  // Without the Persons line the station starts with no list name, which is the case where it
  // makes up a list of its own.
  void WriteConfig(bool with_persons) {
    std::vector<std::string> lines = {"LibName\tlib.tsk", "ManyTask\t1",  "TotalTime\t600",
                                      "TaskTime\t60",     "ShowTime\t10", "Output\tresults.res",
                                      "Show-Yes\t1"};
    if (with_persons) lines.push_back("Persons\tgroup.nam");
    kv::testing::WriteConfigFile(folder_ / "kvalconf", lines);
  }

  // Keys of one task answered with Enter and the good-bye prompt left with
  // Esc; the pause lets the task's start drop no key of ours.
  static std::vector<std::string> TaskAndGoodBye() { return {"wait 0.5", "key Enter", "key Esc"}; }

  kv::testing::StationRun Run(const std::vector<std::string>& keys) {
    return kv::testing::RunStation(folder_, keys);
  }

  std::filesystem::path folder_;
};

// The number stands right-aligned in five places before the full stop, the layout the station
// itself writes. The last byte, 0x1A, is the text file's end mark, which registration has to move.
const std::string kList =
    Cp("Группа 11Б\r\n"
       "   12.\tИванов Иван\r\n"
       "   15.\tСидорова Анна\r\n\x1A");

TEST_F(IdentificationRunTest, ListedCandidateConfirmed) {
  WriteConfig(true);
  WriteBytes(folder_ / "group.nam", kList);
  // The first Enter ends the number, the second confirms the offered name.
  std::vector<std::string> keys = {"text 12", "key Enter", "key Enter"};
  for (const std::string& k : TaskAndGoodBye()) keys.push_back(k);
  const auto run = Run(keys);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.transcript.find("Пожалуйста, введите Ваш личный номер :\r\n12\r\n"),
            std::string::npos)
      << run.transcript;
  EXPECT_NE(run.transcript.find("Группа 11Б\r\n   12.\tИванов Иван\r\nВы Иванов Иван ?\r\n"
                                "Нажмите <Ввод> если это верно.\r\n"),
            std::string::npos)
      << run.transcript;
  // The good-luck text belongs to newly typed names, so a listed candidate must not see it, and
  // the list below must stay as it was to the byte.
  EXPECT_EQ(run.transcript.find("ЖЕЛАЮ"), std::string::npos);
  EXPECT_EQ(ReadBytes(folder_ / "group.nam"), kList);
  EXPECT_NE(ReadBytes(folder_ / "results.res").find(Cp("║   12│Иванов Иван   ")),
            std::string::npos);
}

TEST_F(IdentificationRunTest, RefusedNameThenNewNumberRegistered) {
  WriteConfig(true);
  WriteBytes(folder_ / "group.nam", kList);
  // The keypad's Enter refuses the offered name although the main Enter would confirm it. Number 7
  // is in no line, so a name is asked for, and Space leaves the good-luck text in the way that
  // registers.
  std::vector<std::string> keys = {"text 15",   "key Enter",        "key KpEnter", "text 7",
                                   "key Enter", "text Петров Пётр", "key Enter",   "key Space"};
  for (const std::string& k : TaskAndGoodBye()) keys.push_back(k);
  const auto run = Run(keys);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::size_t refused =
      run.transcript.find("Если вы ошиблись номером - введите его заново.\r\n");
  // The position is the start of the next search, so the list found there is the one shown after
  // the refusal and not the first showing.
  ASSERT_NE(refused, std::string::npos) << run.transcript;
  // The rescan shows the whole list again, then asks for the name.
  EXPECT_NE(run.transcript.find("7\r\nГруппа 11Б\r\n   12.\tИванов Иван\r\n   15.\tСидорова "
                                "Анна\r\n\r\nВаша Фамилия и  N группы?:\r\nПетров Пётр\r\n",
                                refused),
            std::string::npos)
      << run.transcript;
  EXPECT_NE(run.transcript.find("ЖЕЛАЮ ВАМ УДАЧИ !            .\r\n    НАЖМИТЕ <ESC>    \r\n"),
            std::string::npos)
      << run.transcript;
  // The old list without its last byte, the end mark, then the new line, then the mark again: the
  // new entry stands where the mark was.
  EXPECT_EQ(ReadBytes(folder_ / "group.nam"),
            kList.substr(0, kList.size() - 1) + Cp("    7.\tПетров Пётр\r\n\x1A"));
  EXPECT_NE(ReadBytes(folder_ / "results.res").find(Cp("║    7│Петров Пётр   ")),
            std::string::npos);
}

TEST_F(IdentificationRunTest, TypedNameRegisteredInNewStudentsList) {
  WriteConfig(false);
  // The last Enter here leaves the good-luck text; the task's own keys follow after it.
  std::vector<std::string> keys = {"text 321", "key Enter", "text Ким Ли", "key Enter",
                                   "key Enter"};
  for (const std::string& k : TaskAndGoodBye()) keys.push_back(k);
  const auto run = Run(keys);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // The new list holds just the entry and the end mark, with no heading.
  EXPECT_EQ(ReadBytes(folder_ / "students.nam"), Cp("  321.\tКим Ли\r\n\x1A"));
}

// Esc at the first prompt is a regular end, so the exit code is 0. No name is asked for, no
// results file appears and the list keeps its bytes.
TEST_F(IdentificationRunTest, EscAtNumberPromptEndsTheRun) {
  WriteConfig(true);
  WriteBytes(folder_ / "group.nam", kList);
  const auto run = Run({"key Esc"});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.transcript.find("Пожалуйста, введите Ваш личный номер :"), std::string::npos);
  EXPECT_EQ(run.transcript.find("Ваша Фамилия"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "results.res"));
  EXPECT_EQ(ReadBytes(folder_ / "group.nam"), kList);
}

// --private: nobody sees the persons list, a found candidate only their own
// line, a number not listed only that it is not; the next candidate's
// prompt stands on a cleared screen. The files are what the written
// behaviour writes.
TEST_F(IdentificationRunTest, APrivateClassroomShowsNoListAndClearsTheScreenForTheNext) {
  WriteConfig(true);
  WriteBytes(folder_ / "group.nam", kList);
  // Two candidates in one run. Number 15 is confirmed, does the task, and Space leaves the results
  // table for the next prompt. Number 7 is not listed, types a name, registers with Space, does
  // the task, and Esc ends the run. The snapshots catch the table, the second prompt and the
  // answer to the unknown number.
  const std::vector<std::string> keys = {
      "text 15",   "key Enter", "key Enter", "wait 0.5",  "key Enter",    "snap table",
      "key Space", "snap next", "text 7",    "key Enter", "snap unknown", "text Петров Пётр",
      "key Enter", "key Space", "wait 0.5",  "key Enter", "key Esc"};
  std::filesystem::create_directories(folder_ / "snaps");
  // The open run comes first and supplies the list and results that the private run must match.
  const auto open = kv::testing::RunStation(folder_, keys, {"--snapshots=snaps"});
  ASSERT_EQ(open.exit_code, 0) << open.output;
  const std::string open_list = ReadBytes(folder_ / "group.nam");
  const std::string open_results = ReadBytes(folder_ / "results.res");

  // The open run has registered number 7. Without the old list put back, 7 would be found in the
  // private run and no name would be asked for; the results file is removed so that both runs
  // start without one.
  WriteBytes(folder_ / "group.nam", kList);
  std::filesystem::remove(folder_ / "results.res");
  const auto run = kv::testing::RunStation(folder_, keys, {"--private", "--snapshots=snaps"});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // Only the candidate's own line stands between the number and the question. An open run would
  // show the heading and the line of number 12 there too.
  EXPECT_NE(run.transcript.find("номер :\r\n15\r\n   15.\tСидорова Анна\r\nВы Сидорова Анна ?"),
            std::string::npos)
      << run.transcript;
  EXPECT_NE(run.transcript.find("номер :\r\n7\r\nВаш номер не найден\r\nВаша Фамилия"),
            std::string::npos)
      << run.transcript;
  // The transcript covers both candidates, so neither lookup may have printed the heading or the
  // other person's name.
  for (const char* unseen : {"Группа 11Б", "Иванов"}) {
    EXPECT_EQ(run.transcript.find(unseen), std::string::npos) << unseen << "\n" << run.transcript;
  }
  // The table was on the screen; the next prompt has the screen to itself.
  EXPECT_NE(ReadBytes(folder_ / "snaps/table.txt").find("Сидорова Анна"), std::string::npos);
  // An empty line, the prompt and 23 more line ends make 25 rows, the whole text screen, so
  // nothing of the table is left.
  EXPECT_EQ(ReadBytes(folder_ / "snaps/next.txt"),
            "\nПожалуйста, введите Ваш личный номер :\n" + std::string(23, '\n'));
  EXPECT_EQ(ReadBytes(folder_ / "snaps/unknown.txt").find("Иванов"), std::string::npos);
  // The option changes what is shown, not what is kept: both files equal those of the open run.
  EXPECT_EQ(ReadBytes(folder_ / "group.nam"), open_list);
  EXPECT_EQ(ReadBytes(folder_ / "results.res"), open_results);
}

}  // namespace
}  // namespace kv
