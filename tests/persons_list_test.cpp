// SPDX-License-Identifier: Apache-2.0
#include "tools/station/persons_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/config_writer.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"

namespace kv::tools {
namespace {

using kv::testing::RunProgram;
using kv::testing::files::Cp;
using kv::testing::files::ReadBytes;
using kv::testing::files::WriteBytes;

// Every test gets a folder of its own in which the programs run, so the commands can use bare file
// names. The destructor removes it even after a fatal assertion has ended the test early.
class PersonsRunTest : public ::testing::Test {
 protected:
  PersonsRunTest() : folder_(kv::testing::MakeTempFolder()) {}
  ~PersonsRunTest() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
};

// Follows one list through its whole life: the tool imports it, the station looks up one pupil and
// adds another, and the tool shows the result. The steps depend on each other, so the import and
// the station run are fatal when they fail.
TEST_F(PersonsRunTest, AnImportedListIsWhatTheStationFindsAndRegistersInto) {
  WriteBytes(folder_ / "class.csv", "number,name\n12,Антонова Анна\n15,Борисов Борис\n");
  const auto imported = RunProgram(
      {KV_KVALTOOL_BINARY, "persons", "import", "class.csv", "-o", "students.nam"}, folder_);
  ASSERT_EQ(imported.exit_code, 0) << imported.output;
  // Two persons from three lines: the header line of the CSV file is not counted.
  EXPECT_NE(imported.output.find("students.nam: 2 persons"), std::string::npos);

  kv::testing::WriteOneRegionLibrary(folder_ / "lib.tsk", 1);
  // Persons names the file that was just imported, and the station both reads it and appends to
  // it. Output names the results file searched below.
  kv::testing::WriteConfigFile(folder_ / "kvalconf",
                               {"LibName\tlib.tsk", "ManyTask\t1", "Persons\tstudents.nam",
                                "Output\tresults.res", "Show-Yes\t1"});
  // 15 is listed and confirmed; 40 is not, types a name and registers.
  const auto run = kv::testing::RunStation(
      folder_,
      {"text 15", "key Enter", "key Enter", "wait 0.5", "key Enter", "key Space", "text 40",
       "key Enter", "text Ким", "key Enter", "key Space", "wait 0.5", "key Enter", "key Esc"});
  ASSERT_EQ(run.exit_code, 0) << run.output << run.transcript;
  EXPECT_NE(run.transcript.find("Вы Борисов Борис ?"), std::string::npos) << run.transcript;
  EXPECT_NE(ReadBytes(folder_ / "results.res").find(Cp("Борисов Борис")), std::string::npos);

  const auto shown = RunProgram({KV_KVALTOOL_BINARY, "persons", "show", "students.nam"}, folder_);
  EXPECT_EQ(shown.exit_code, 0) << shown.output;
  // The whole output is compared. The third line was not in the import; it shows that the station
  // wrote 40 into the same file, and the tool marks it as registered there.
  EXPECT_EQ(shown.output,
            "students.nam:1:    12  Антонова Анна\n"
            "students.nam:2:    15  Борисов Борис\n"
            "students.nam:3:    40  Ким  (registered at the station)\n"
            "students.nam: 3 persons\n");
}

TEST_F(PersonsRunTest, ShowNamesWhatTheStationMisreadsAndAMistakenImportWritesNothing) {
  std::string list =
      Cp("   12.\tИванов\r\n   12. Двойник\r\n  7 7Б Петров\r\n99999 Большой\r\n"
         "Без номера\r\n\x1A");
  list += std::string(600, ' ');
  WriteBytes(folder_ / "old.nam", list);
  const auto shown = RunProgram({KV_KVALTOOL_BINARY, "persons", "show", "old.nam"}, folder_);
  EXPECT_EQ(shown.exit_code, 1);
  for (const char* says :
       {"old.nam:2: number 12 stands already on line 1: the station offers only that one",
        "old.nam:3: digits in front of the name belong to the number's separator: the station "
        "shows the name as \"Б Петров\"",
        "old.nam:4: the number 99999 is above 32767: the station reads it as -31073 and never "
        "offers this line",
        "old.nam:5: \"Без номера\" begins with no personal number above 0",
        "old.nam:6: text behind the end mark",
        "old.nam: the end mark (0x1A) at byte 73 stands more than 500 bytes before the end"}) {
    EXPECT_NE(shown.output.find(says), std::string::npos) << says << "\n" << shown.output;
  }

  // Written as plain UTF-8 with a bare LF, so one line has to draw two separate complaints.
  WriteBytes(folder_ / "lf.nam", "  101.\tИванов\n");
  const auto utf8 = RunProgram({KV_KVALTOOL_BINARY, "persons", "show", "lf.nam"}, folder_);
  EXPECT_EQ(utf8.exit_code, 1);
  EXPECT_NE(utf8.output.find("lf.nam:1: the line ends with LF alone"), std::string::npos);
  EXPECT_NE(utf8.output.find("lf.nam:1: Cyrillic letters in UTF-8"), std::string::npos);

  WriteBytes(folder_ / "bad.txt", "1\tИванов\n1\tПетров\n");
  const auto refused =
      RunProgram({KV_KVALTOOL_BINARY, "persons", "import", "bad.txt", "-o", "new.nam"}, folder_);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.output.find("bad.txt:2: number 1 stands already on line 1"), std::string::npos);
  // A mistake on any line refuses the whole import; no output holding only the good lines may be
  // left behind.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "new.nam"));
}

// Two pupils of one name are told apart by their numbers only; a name that
// holds the delimiters of a journal's columns was imported as one field.
TEST_F(PersonsRunTest, ShowNamesSameNamesAndColumnsLeftInAName) {
  WriteBytes(folder_ / "p.nam", Cp("    1. Иванов Иван\r\n    2. Иванов Иван\r\n"
                                   "    3. Алексеев;Пётр;Иванович;8А\r\n\x1A"));
  const auto shown = RunProgram({KV_KVALTOOL_BINARY, "persons", "show", "p.nam"}, folder_);
  EXPECT_EQ(shown.exit_code, 1) << shown.output;
  EXPECT_NE(shown.output.find("p.nam:3: the name \"Алексеев;Пётр;Иванович;8А\" holds a ';' or a "
                              "tab"),
            std::string::npos)
      << shown.output;
  EXPECT_NE(shown.output.find("p.nam:2: \"Иванов Иван\" stands on line 1 too"), std::string::npos)
      << shown.output;
  // Saved by a Windows program: the station shows other letters.
  WriteBytes(folder_ / "w.nam", "    1. Ivanov\r\n    2. \xC8\xE2\xE0\xED\xEE\xE2\r\n\x1A");
  const auto windows = RunProgram({KV_KVALTOOL_BINARY, "persons", "show", "w.nam"}, folder_);
  EXPECT_EQ(windows.exit_code, 1);
  EXPECT_NE(windows.output.find("w.nam:2: the letters are Windows-1251"), std::string::npos)
      << windows.output;

  WriteBytes(folder_ / "q.nam", Cp("    1. Иванов Иван\r\n    2. Иванов Иван\r\n\x1A"));
  const auto warned = RunProgram({KV_KVALTOOL_BINARY, "persons", "show", "q.nam"}, folder_);
  // The same two pupils without the third line: the warning is still printed, yet the exit code is
  // 0, because a shared name is legitimate.
  EXPECT_EQ(warned.exit_code, 0) << warned.output;
  EXPECT_NE(warned.output.find("q.nam:2: \"Иванов Иван\" stands on line 1 too"), std::string::npos);
}

TEST_F(PersonsRunTest, ControlBytesOfANameAreShownEscaped) {
  // Printed raw, ESC [2J would clear the operator's terminal and the backspace would move the
  // cursor. Only the control bytes are replaced, by \x1B and \x08; the printable [2J stays as it
  // is.
  WriteBytes(folder_ / "p.nam", Cp("7 Ив\x1B[2J\bанов\r\n"));
  const auto shown = RunProgram({KV_KVALTOOL_BINARY, "persons", "show", "p.nam"}, folder_);
  EXPECT_EQ(shown.output.find('\x1B'), std::string::npos) << shown.output;
  EXPECT_NE(shown.output.find("p.nam:1:     7  Ив\\x1B[2J\\x08анов\n"), std::string::npos)
      << shown.output;
}

}  // namespace
}  // namespace kv::tools
