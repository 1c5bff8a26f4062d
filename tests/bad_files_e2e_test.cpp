// SPDX-License-Identifier: Apache-2.0
// Damaged and wrong files in the operator's folder: each is met with a
// clear message and the right exit code, and the station writes nothing
// that it should not.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/cp866.h"
#include "library/task_library.h"
#include "platform/dos_files.h"
#include "tests/support/config_writer.h"
#include "tests/support/console_text.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using kv::testing::files::ReadBytes;
using kv::testing::files::WriteBytes;

const std::string kFormatMessage =
    "Указанный в kvalconf файл \"lib.tsk\"\r\nне соответствует формату библиотеки\r\n";
const std::string kHelpStart = "\r\nКраткая справка:";
const std::string kMissingLibname =
    "B файле конфигурации kvalconf отсутствует параметр \"Libname\" \r\n(путь к файлу "
    "библиотеки задач)\r\n";

std::string RandomBytes(std::size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(count, '\0');
  for (char& b : bytes) b = static_cast<char>(generator() & 0xFF);
  return bytes;
}

std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != "keys.txt" && name != "transcript.txt") names.insert(name);
  }
  return names;
}

class BadFilesTest : public ::testing::Test {
 protected:
  BadFilesTest() : folder_(kv::testing::MakeTempFolder()) {}
  ~BadFilesTest() override {
    fs::permissions(folder_, fs::perms::owner_all);
    fs::remove_all(folder_);
  }

  void WriteConfig(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> lines = {"LibName\tlib.tsk", "ManyTask\t1",  "TotalTime\t600",
                                      "TaskTime\t60",     "ShowTime\t10", "Output\tresults.res",
                                      "Show-Yes\t1"};
    lines.insert(lines.end(), extra.begin(), extra.end());
    kv::testing::WriteConfigFile(folder_ / "kvalconf", lines);
  }

  // A start that must stop at the configuration: exit code 10, the message
  // and the help text, and no file made or changed.
  void ExpectRefusedAtStart(const std::string& message) {
    const std::set<std::string> before = Listing(folder_);
    const std::string config = ReadBytes(folder_ / "kvalconf");
    const std::string library = ReadBytes(folder_ / "lib.tsk");
    const kv::testing::StationRun run = kv::testing::RunStation(folder_, {"key Esc"});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 10) << run.output;
    EXPECT_NE(run.transcript.find(message + kHelpStart), std::string::npos) << run.transcript;
    EXPECT_EQ(Listing(folder_), before);
    EXPECT_EQ(ReadBytes(folder_ / "kvalconf"), config);
    EXPECT_EQ(ReadBytes(folder_ / "lib.tsk"), library);
  }

  // One candidate, 7, named Петров, registered, one task answered.
  kv::testing::StationRun RunOneCandidate() {
    return kv::testing::RunStation(folder_, {"text 7", "key Enter", "text Петров", "key Enter",
                                             "key Space", "wait 0.5", "key Enter", "key Esc"});
  }

  fs::path folder_;
};

TEST_F(BadFilesTest, ConfigurationOfBinaryBytes) {
  kv::testing::WriteOneRegionLibrary(folder_ / "lib.tsk", 2);
  for (const unsigned seed : {1u, 2u, 3u}) {
    WriteBytes(folder_ / "kvalconf", RandomBytes(4096, seed));
    ExpectRefusedAtStart(kMissingLibname);
  }
}

// Read as pieces of 80 characters, none of which is a key.
TEST_F(BadFilesTest, ConfigurationOfOneMegabyteLine) {
  kv::testing::WriteOneRegionLibrary(folder_ / "lib.tsk", 2);
  WriteBytes(folder_ / "kvalconf", std::string(1 << 20, 'x'));
  ExpectRefusedAtStart(kMissingLibname);
}

TEST_F(BadFilesTest, LibraryOfRandomBytes) {
  WriteConfig();
  for (const unsigned seed : {1u, 2u, 3u}) {
    std::string bytes = RandomBytes(4096, seed);
    if (seed == 3) bytes[0] = '\0';  // the format byte right, the rest random
    WriteBytes(folder_ / "lib.tsk", bytes);
    ExpectRefusedAtStart(kFormatMessage);
  }
}

// The last entry, the end of the last record, points into the directory.
TEST_F(BadFilesTest, LibraryWithAnEntryIntoItsDirectory) {
  WriteConfig();
  kv::testing::WriteOneRegionLibrary(folder_ / "lib.tsk", 2);
  std::string bytes = ReadBytes(folder_ / "lib.tsk");
  const std::size_t last_entry = bytes.size() - 4;
  const std::uint32_t into = static_cast<std::uint32_t>(bytes.size() - 8);
  for (int i = 0; i < 4; ++i) bytes[last_entry + i] = static_cast<char>(into >> (8 * i));
  WriteBytes(folder_ / "lib.tsk", bytes);
  ExpectRefusedAtStart(kFormatMessage);
}

TEST_F(BadFilesTest, LibraryCutShortAtStart) {
  WriteConfig();
  kv::testing::WriteOneRegionLibrary(folder_ / "lib.tsk", 3);
  const std::string whole = ReadBytes(folder_ / "lib.tsk");
  for (const std::size_t length :
       {std::size_t{0}, std::size_t{3}, whole.size() / 2, whole.size() - 1}) {
    SCOPED_TRACE(length);
    WriteBytes(folder_ / "lib.tsk", whole.substr(0, length));
    ExpectRefusedAtStart(kFormatMessage);
  }
}

// Every length of a real library short of the whole is refused at opening.
class CutLibraryTest : public kv::testing::ProgramTest {};

TEST_F(CutLibraryTest, EveryShorterLengthIsRefused) {
  const fs::path folder = kv::testing::MakeTempFolder();
  platform::SetCurrentFolder(folder);
  kv::testing::WriteOneRegionLibrary(folder / "whole.tsk", 5);
  const std::string whole = ReadBytes(folder / "whole.tsk");
  const std::string message =
      "Указанный в kvalconf файл \"cut.tsk\"\nне соответствует формату библиотеки\n";
  for (std::size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    WriteBytes(folder / "cut.tsk", whole.substr(0, length));
    console().clear();
    EXPECT_EQ(program::OpenTaskLibrary("cut.tsk", "kvalconf"), -1);
    EXPECT_EQ(kv::testing::ConsoleText(console()).rfind(message, 0), 0u);
    EXPECT_EQ(program::LibraryHandle, -1);
  }
  EXPECT_EQ(program::OpenTaskLibrary("whole.tsk", "kvalconf"), 0);
  EXPECT_EQ(program::LibraryTaskCount, 5);
  platform::ResetFiles();
  fs::remove_all(folder);
}

// A list that is no text file: named in a message, neither searched nor
// written; the candidate types a name and takes the test.
TEST_F(BadFilesTest, PersonsListOfNulBytesWithoutLineEnds) {
  WriteConfig({"Persons\tgroup.nam"});
  kv::testing::WriteOneRegionLibrary(folder_ / "lib.tsk", 2);
  std::string list = "    7.\tИванов ";
  list += std::string(3, '\0') + RandomBytes(3000, 4);
  for (char& b : list) {
    if (b == '\r') b = '\n';
  }
  WriteBytes(folder_ / "group.nam", list);
  const kv::testing::StationRun run = RunOneCandidate();
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.transcript.find("Файл-список group.nam испорчен: в нём есть нулевые байты"),
            std::string::npos);
  EXPECT_EQ(run.transcript.find("Вы "), std::string::npos);
  EXPECT_EQ(ReadBytes(folder_ / "group.nam"), list);
  EXPECT_NE(ReadBytes(folder_ / "results.res").find(*text::Utf8ToCp866("    7│Петров")),
            std::string::npos);
}

// An output that is a folder, or a file that may not be written: the
// message, the table on the screen alone, and the test ends as usual.
TEST_F(BadFilesTest, ResultsFileThatCannotBeWritten) {
  WriteConfig();
  kv::testing::WriteOneRegionLibrary(folder_ / "lib.tsk", 2);
  fs::create_directory(folder_ / "results.res");
  kv::testing::StationRun run = RunOneCandidate();
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.transcript.find("Не могу открыть results.res для вывода результатов\r\n╔"),
            std::string::npos);
  EXPECT_TRUE(fs::is_empty(folder_ / "results.res"));

  fs::remove(folder_ / "results.res");
  WriteBytes(folder_ / "results.res", "kept\x1A");
  fs::permissions(folder_ / "results.res", fs::perms::owner_read | fs::perms::others_read);
  run = RunOneCandidate();
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.transcript.find("Не могу открыть results.res для вывода результатов\r\n╔"),
            std::string::npos);
  EXPECT_EQ(ReadBytes(folder_ / "results.res"), "kept\x1A");
}

// The station's files stay inside its drives: a persons list by the host's
// root, an output beside the station's folder and a library that is a FIFO
// reach nothing, each with the message of a file that cannot be opened.
TEST_F(BadFilesTest, NamesOutsideTheDrivesReachNothing) {
  const fs::path station = folder_ / "station";
  fs::create_directories(station);
  fs::create_directories(folder_ / "outside");
  kv::testing::WriteOneRegionLibrary(station / "lib.tsk", 2);
  kv::testing::WriteConfigFile(station / "kvalconf",
                               {"LibName\tlib.tsk", "ManyTask\t1", "Persons\t\\etc\\os-release",
                                "Output\t..\\outside\\escape.res", "Show-Yes\t1"});
  kv::testing::StationRun run = kv::testing::RunStation(
      station,
      {"text 7", "key Enter", "text Петров", "key Enter", "key Esc", "key Enter", "key Esc"});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.transcript.find("Не найден файл-список : \\etc\\os-release"), std::string::npos)
      << run.transcript;
  EXPECT_EQ(run.transcript.find("PRETTY_NAME"), std::string::npos);
  EXPECT_NE(run.transcript.find("Не могу открыть ..\\outside\\escape.res для вывода результатов"),
            std::string::npos);
  EXPECT_TRUE(fs::is_empty(folder_ / "outside"));

  fs::remove(station / "lib.tsk");
  ASSERT_EQ(mkfifo((station / "lib.tsk").c_str(), 0666), 0);
  run = kv::testing::RunStation(station, {"key Esc"});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 10) << run.output;
  EXPECT_NE(run.transcript.find("Не найден файл библиотеки : lib.tsk"), std::string::npos);
}

// Links out of the station's folder: a library, a persons list and a
// results file reached through them are refused as files that cannot be
// opened, nothing is read or written through them, and the start-up names
// each on the standard error. The folder they lead to, given as a drive,
// serves.
TEST_F(BadFilesTest, LinksOutOfTheDriveAreRefusedAndNamedAtStart) {
  const fs::path station = folder_ / "station";
  const fs::path shared = folder_ / "shared";
  fs::create_directories(station);
  fs::create_directories(shared);
  kv::testing::WriteOneRegionLibrary(shared / "lib.tsk", 2);
  const std::string list = kv::testing::files::Cp("    5.\tИванов\r\n\x1A");
  WriteBytes(shared / "group.nam", list);
  WriteBytes(shared / "results.res", "theirs\x1A");
  fs::create_symlink("../shared/lib.tsk", station / "lib.tsk");
  fs::create_symlink(shared / "group.nam", station / "group.nam");
  fs::create_symlink("../shared/results.res", station / "results.res");
  const std::vector<std::string> names = {"LibName\tlib.tsk", "ManyTask\t1", "Persons\tgroup.nam",
                                          "Output\tresults.res", "Show-Yes\t1"};
  kv::testing::WriteConfigFile(station / "kvalconf", names);
  const std::string through = " is reached through a symbolic link out of its drive";
  const std::vector<std::string> candidate = {"text 7",    "key Enter", "text Петров", "key Enter",
                                              "key Space", "wait 0.5",  "key Enter",   "key Esc"};

  kv::testing::StationRun run = kv::testing::RunStation(station, {"key Esc"});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 10) << run.output;
  EXPECT_NE(run.transcript.find("Не найден файл библиотеки : lib.tsk"), std::string::npos);
  EXPECT_NE(run.output.find("kvalitor: LibName \"lib.tsk\"" + through), std::string::npos)
      << run.output;

  fs::remove(station / "lib.tsk");
  fs::copy_file(shared / "lib.tsk", station / "lib.tsk");
  run = kv::testing::RunStation(station, candidate);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output.find("LibName"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("kvalitor: Persons \"group.nam\"" + through), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("kvalitor: Output \"results.res\"" + through), std::string::npos)
      << run.output;
  EXPECT_NE(run.transcript.find("Не найден файл-список : group.nam"), std::string::npos);
  EXPECT_NE(run.transcript.find("Не могу открыть results.res"), std::string::npos);
  EXPECT_EQ(ReadBytes(shared / "group.nam"), list);
  EXPECT_EQ(ReadBytes(shared / "results.res"), "theirs\x1A");

  kv::testing::WriteConfigFile(station / "kvalconf",
                               {"LibName\tlib.tsk", "ManyTask\t1", "Persons\tS:\\group.nam",
                                "Output\tS:\\results.res", "Show-Yes\t1"});
  run = kv::testing::RunStation(station, candidate, {"--drive=S:" + shared.string()});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output.find(through), std::string::npos) << run.output;
  const std::string results = ReadBytes(shared / "results.res");
  EXPECT_EQ(results.rfind("theirs", 0), 0u);
  EXPECT_NE(results.find(*text::Utf8ToCp866("    7│Петров")), std::string::npos);
  EXPECT_NE(ReadBytes(shared / "group.nam").find(*text::Utf8ToCp866("Петров")), std::string::npos);
}

// An Output that DOS reads as a device other than the printer keeps no
// table: the station writes there as DOS sends it (a printer port with no
// printer refuses it, and the table goes to the spool), and its start-up
// says so on the standard error.
TEST_F(BadFilesTest, AnOutputThatIsADeviceIsNamedAtStart) {
  kv::testing::WriteOneRegionLibrary(folder_ / "lib.tsk", 2);
  const struct {
    const char* output;
    bool keeps;
  } cases[] = {
      {"NUL.TXT", false},  {"nul.res", false},    {"con.res", false},  {"aux.res", false},
      {"COM1", false},     {"com4", false},       {"sub\\NUL", false}, {"LPT2", false},
      {"lpt3.prn", false}, {"NUL:", false},       {"PRN", true},       {"LPT1", true},
      {"prn.txt", true},   {"results.res", true}, {"nully.res", true},
  };
  for (const auto& c : cases) {
    kv::testing::WriteConfigFile(folder_ / "kvalconf",
                                 {"LibName\tlib.tsk", "ManyTask\t1", "Persons\tgroup.nam",
                                  std::string("Output\t") + c.output, "Show-Yes\t1"});
    const kv::testing::StationRun run = kv::testing::RunStation(folder_, {"key Esc"});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 0) << c.output << run.output;
    EXPECT_EQ(run.output.find("kvalitor: Output \"" + std::string(c.output) +
                              "\" is a DOS device, not a file: ") == std::string::npos,
              c.keeps)
        << c.output << ": " << run.output;
  }
  // A whole test into NUL: the table is gone and the run ends as usual.
  kv::testing::WriteConfigFile(folder_ / "kvalconf",
                               {"LibName\tlib.tsk", "ManyTask\t1", "Output\tNUL.TXT"});
  const kv::testing::StationRun run = RunOneCandidate();
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("Output \"NUL.TXT\" is a DOS device"), std::string::npos);
  // No file but the persons list that the registration made.
  EXPECT_EQ(Listing(folder_), (std::set<std::string>{"kvalconf", "lib.tsk", "students.nam"}));

  // A record that the station refuses (no answer region), behind a sound
  // directory: the station never reads Output, so nothing is said of it.
  std::string damaged = ReadBytes(folder_ / "lib.tsk");
  damaged[4] = 0;  // the first record's ChoiceCount
  damaged[5] = 0;
  WriteBytes(folder_ / "lib.tsk", damaged);
  const kv::testing::StationRun refused = kv::testing::RunStation(folder_, {"key Esc"});
  ASSERT_FALSE(refused.timed_out);
  EXPECT_EQ(refused.exit_code, 10) << refused.output;
  EXPECT_EQ(refused.output.find("is a DOS device"), std::string::npos) << refused.output;
}

// A configuration named by a host path outside every drive: the station
// says what it says of a missing file, and its standard error names the
// --drive that reaches it, which then does.
TEST_F(BadFilesTest, AConfigurationOutsideTheDrivesIsNamedWithTheDriveThatReachesIt) {
  const fs::path station = folder_ / "station";
  const fs::path elsewhere = folder_ / "elsewhere";
  fs::create_directories(station);
  fs::create_directories(elsewhere);
  kv::testing::WriteOneRegionLibrary(elsewhere / "lib.tsk", 1);
  kv::testing::WriteConfigFile(elsewhere / "KVALCONF",
                               {"LibName\tC:\\lib.tsk", "ManyTask\t1", "Output\tC:\\r.res"});
  WriteBytes(station / "keys.txt", "key Esc\n");
  for (const std::string& named :
       {(elsewhere / "KVALCONF").string(), std::string("../elsewhere/KVALCONF")}) {
    const kv::testing::ProcessResult refused = kv::testing::RunProgram(
        {KV_KVALITOR_BINARY, "--keys=keys.txt", "--transcript=t.txt", named}, station);
    EXPECT_EQ(refused.exit_code, 10) << refused.output;
    EXPECT_NE(ReadBytes(station / "t.txt").find("Нет файла конфигурации"), std::string::npos);
    EXPECT_NE(refused.output.find("kvalitor: the configuration \"" + named +
                                  "\" lies outside the station's drives"),
              std::string::npos)
        << refused.output;
    EXPECT_NE(
        refused.output.find("--drive=C:" + elsewhere.string() + " reaches it as C:\\KVALCONF"),
        std::string::npos)
        << refused.output;
  }
  const kv::testing::ProcessResult reached = kv::testing::RunProgram(
      {KV_KVALITOR_BINARY, "--keys=keys.txt", "--drive=C:" + elsewhere.string(), "C:\\KVALCONF"},
      station);
  EXPECT_EQ(reached.exit_code, 0) << reached.output;
  EXPECT_EQ(reached.output.find("outside"), std::string::npos) << reached.output;
}

}  // namespace
}  // namespace kv
