#include "tools/config_check.h"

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

const std::vector<std::string> kSoundLines = {"; Библиотека",
                                              "LibName\tlib.tsk",
                                              "ManyTask\t2",
                                              "Mark3\t1",
                                              "Mark4\t1",
                                              "Mark5\t2",
                                              "TotalTime\t600",
                                              "TaskTime\t60",
                                              "ShowTime\t10",
                                              "Persons\tstudents.nam",
                                              "Output\tresults.res",
                                              "Show-Yes\t2"};

class ConfigCheckTest : public ::testing::Test {
 protected:
  ConfigCheckTest() : folder_(kv::testing::MakeTempFolder()) {
    kv::testing::WriteOneRegionLibrary(folder_ / "lib.tsk", 3);
    WriteBytes(folder_ / "students.nam", Cp("   12. Антонова Анна\r\n\x1A"));
  }
  ~ConfigCheckTest() override { std::filesystem::remove_all(folder_); }

  kv::testing::ProcessResult Config(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {KV_KVALTOOL_BINARY, "config"});
    return RunProgram(arguments, folder_);
  }

  std::filesystem::path folder_;
};

TEST_F(ConfigCheckTest, ASoundConfigurationShowsEachValueWithItsLine) {
  kv::testing::WriteConfigFile(folder_ / "KVALCONF", kSoundLines);
  const auto run = Config({});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output,
            "KVALCONF: as the station reads it\n"
            "  LibName    \"lib.tsk\"               line 2\n"
            "  ManyTask   2                       line 3\n"
            "  Mark3      1                       line 4\n"
            "  Mark4      1                       line 5\n"
            "  Mark5      2                       line 6\n"
            "  TotalTime  600                     line 7\n"
            "  TaskTime   60                      line 8\n"
            "  ShowTime   10                      line 9\n"
            "  Persons    \"students.nam\"          line 10\n"
            "  Output     \"results.res\"           line 11\n"
            "  Show-Yes   2                       line 12\n");
}

TEST_F(ConfigCheckTest, WhatTheStationSaysAndWhatItMisreadsIsNamed) {
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> says;
  } cases[] = {
      {"invalid and missing values",
       Cp("LibName lib.tsk\r\nManyTask 9\r\nTotalTime 600\r\nTaskTime 700\r\nOutput r.res\r\n"),
       {"  ManyTask   3                       line 2: \"9\" is invalid (1 to 3), replaced by the "
        "default\n",
        "  Mark3      1                       missing: the default\n",
        "  TaskTime   600                     line 4: \"700\" is invalid (1 to 600)",
        "  | Недействительное число 9 в параметре \"ManyTask\" \n",
        "  | Число задач в библиотеке меньше требуемого !\n",
        "  | B файле конфигурации KVALCONF отсутствует параметр \"Persons\" \n"}},
      {"LF line ends and UTF-8",
       "; Настройки\nLibName\tlib.tsk\nManyTask\t2\n",
       {"  LibName    \"\"                      missing\n",
        "  ManyTask                           not read: the station stops before it\n",
        "The station does not start: it prints its help text and ends with exit code 10\n",
        "KVALCONF:1: the line ends with LF alone",
        "KVALCONF:1: Cyrillic letters in UTF-8 (\"; Настройки\")"}},
      {"byte order mark, CR alone, blanks behind a name, text behind the end mark",
       "\xEF\xBB\xBFLibName lib.tsk\r\nPersons students.nam  \rOutput r.res\r\n\x1AManyTask 1",
       {"KVALCONF:1: the file begins with a UTF-8 byte order mark",
        "KVALCONF:2: the line ends with CR alone",
        "KVALCONF:2: Persons \"students.nam  \" ends in 2 blanks",
        "KVALCONF:4: text behind the end mark"}},
      {"persons list and output that cannot be used",
       Cp("LibName lib.tsk\r\nPersons absent.nam\r\nOutput nowhere/r.res\r\n"),
       {"KVALCONF: the persons list \"absent.nam\" cannot be opened",
        "KVALCONF: the output \"nowhere/r.res\" can be neither opened nor created"}},
  };
  for (const auto& c : cases) {
    WriteBytes(folder_ / "KVALCONF", c.bytes);
    const auto run = Config({});
    EXPECT_EQ(run.exit_code, 1) << c.name;
    for (const std::string& says : c.says) {
      EXPECT_NE(run.output.find(says), std::string::npos) << c.name << ": " << says << "\n"
                                                          << run.output;
    }
  }
}

TEST_F(ConfigCheckTest, PathsResolveAsTheStationsWithTheDrivesGiven) {
  std::filesystem::create_directories(folder_ / "share" / "kval");
  std::filesystem::rename(folder_ / "lib.tsk", folder_ / "share" / "kval" / "LIB.TSK");
  kv::testing::WriteConfigFile(
      folder_ / "station.cfg",
      {"LibName\tC:\\KVAL\\lib.tsk", "Persons\tstudents.nam", "Output\tC:\\kval\\results.res"});
  const auto mapped = Config({"station.cfg", "--drive", "C:" + (folder_ / "share").string()});
  EXPECT_EQ(mapped.output.find("Не найден"), std::string::npos) << mapped.output;
  EXPECT_NE(mapped.output.find("  ManyTask   3 "), std::string::npos) << mapped.output;
  EXPECT_EQ(mapped.output.find("the output"), std::string::npos) << mapped.output;

  const auto unmapped = Config({"station.cfg"});
  EXPECT_EQ(unmapped.exit_code, 1);
  EXPECT_NE(unmapped.output.find("  | Не найден файл библиотеки : C:\\KVAL\\lib.tsk"),
            std::string::npos)
      << unmapped.output;
}

// An output where the station keeps no table, and files it will not open
// because a link on the way leads out of their drive, are faults; the
// printer is an output like a file.
TEST_F(ConfigCheckTest, DeviceOutputsAndLinksOutOfTheDriveAreNamed) {
  for (const char* output :
       {"NUL.TXT", "nul.res", "con.res", "aux.res", "COM1", "COM4", "sub\\NUL", "LPT2", "LPT3"}) {
    kv::testing::WriteConfigFile(folder_ / "KVALCONF", {"LibName\tlib.tsk", "Persons\tstudents.nam",
                                                        std::string("Output\t") + output});
    const auto run = Config({});
    EXPECT_EQ(run.exit_code, 1) << output;
    EXPECT_NE(run.output.find("KVALCONF: the output \"" + std::string(output) +
                              "\" is a DOS device, not a file"),
              std::string::npos)
        << output << ": " << run.output;
  }
  for (const char* output : {"PRN", "lpt1", "prn.txt"}) {
    kv::testing::WriteConfigFile(
        folder_ / "KVALCONF",
        {"LibName\tlib.tsk", "ManyTask\t2", "Mark3\t1", "Mark4\t1", "Mark5\t2", "TotalTime\t600",
         "TaskTime\t60", "ShowTime\t10", "Persons\tstudents.nam", std::string("Output\t") + output,
         "Show-Yes\t2"});
    const auto run = Config({});
    EXPECT_EQ(run.exit_code, 0) << output << ": " << run.output;
  }

  const std::filesystem::path outside = kv::testing::MakeTempFolder();
  std::filesystem::rename(folder_ / "lib.tsk", outside / "lib.tsk");
  std::filesystem::rename(folder_ / "students.nam", outside / "students.nam");
  std::filesystem::create_symlink(outside / "lib.tsk", folder_ / "lib.tsk");
  std::filesystem::create_symlink(outside / "students.nam", folder_ / "students.nam");
  std::filesystem::create_symlink(outside / "results.res", folder_ / "results.res");
  kv::testing::WriteConfigFile(outside / "KVALCONF", kSoundLines);
  std::filesystem::create_symlink(outside / "KVALCONF", folder_ / "linked.cfg");
  const std::string through =
      " is reached through a symbolic link out of its drive (or an absolute one), which the "
      "station does not follow";
  const auto linked_config = Config({"linked.cfg"});
  EXPECT_EQ(linked_config.exit_code, 1);
  EXPECT_NE(linked_config.output.find("linked.cfg: it" + through), std::string::npos)
      << linked_config.output;

  kv::testing::WriteConfigFile(folder_ / "KVALCONF", kSoundLines);
  const auto library = Config({});
  EXPECT_EQ(library.exit_code, 1);
  EXPECT_NE(library.output.find("KVALCONF: LibName \"lib.tsk\"" + through), std::string::npos)
      << library.output;

  std::filesystem::remove(folder_ / "lib.tsk");
  std::filesystem::copy_file(outside / "lib.tsk", folder_ / "lib.tsk");
  const auto lists = Config({});
  EXPECT_EQ(lists.exit_code, 1);
  for (const char* named : {"Persons \"students.nam\"", "Output \"results.res\""}) {
    EXPECT_NE(lists.output.find("KVALCONF: " + std::string(named) + through), std::string::npos)
        << named << "\n"
        << lists.output;
  }
  // Not said twice as a file that cannot be opened.
  EXPECT_EQ(lists.output.find("cannot be opened"), std::string::npos) << lists.output;
  EXPECT_EQ(lists.output.find("can be neither opened nor created"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(outside / "results.res"));
  std::filesystem::remove_all(outside);
}

// A drive whose folder the host cannot even look at: a message and the
// status of a wrong command line.
TEST_F(ConfigCheckTest, ADriveFolderThatCannotBeUsedIsAWrongCommandLine) {
  const std::string folder = "C:/" + std::string(300, 'a');
  const auto run = Config({"--drive", folder, "x"});
  EXPECT_EQ(run.exit_code, 2) << run.output;
  EXPECT_NE(run.output.find("kvaltool config: --drive " + folder +
                            ": give a drive letter and an existing folder"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("filesystem"), std::string::npos) << run.output;
}

TEST_F(ConfigCheckTest, FixRewritesForTheStationKeepingTheOriginalAndRefusesWhatItCannotHold) {
  std::string utf8;
  for (const std::string& line : kSoundLines) utf8 += line + "\n";
  WriteBytes(folder_ / "KVALCONF", utf8);
  const auto fixed = Config({"--fix"});
  EXPECT_EQ(fixed.exit_code, 0) << fixed.output;
  EXPECT_NE(fixed.output.find("KVALCONF: rewritten as code page 866 with CR LF; the original is "
                              "KVALCONF.bak"),
            std::string::npos);
  EXPECT_EQ(ReadBytes(folder_ / "KVALCONF.bak"), utf8);
  EXPECT_EQ(ReadBytes(folder_ / "KVALCONF"), kv::testing::ConfigFileBytes(kSoundLines));
  const auto station = kv::testing::RunStation(folder_, {"key Esc"});
  EXPECT_EQ(station.exit_code, 0);
  EXPECT_EQ(station.transcript.find("Внимание"), std::string::npos) << station.transcript;

  const std::string unfit = "LibName lib.tsk\nOutput r\xE2\x82\xAC.res\n";
  WriteBytes(folder_ / "other.cfg", unfit);
  const auto refused = Config({"other.cfg", "--fix"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.output.find("other.cfg:2: column 9: \"\xE2\x82\xAC\" has no code page 866 "
                                "byte\nother.cfg is not rewritten"),
            std::string::npos)
      << refused.output;
  EXPECT_EQ(ReadBytes(folder_ / "other.cfg"), unfit);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "other.cfg.bak"));
}

}  // namespace
}  // namespace kv::tools
