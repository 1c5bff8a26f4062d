// SPDX-License-Identifier: Apache-2.0
#include "tools/station/config_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "config/config_parameters.h"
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

// Runs the config command of kvaltool on configuration files written into a temporary folder, then
// compares its exit code, its messages and the files it leaves. The fixture supplies a library and
// a persons list, and the tests add a configuration with one fault or several. Later tests cover
// drive mapping, links, DOS device names, and rewriting or editing a file for the station. These
// lines are the shared faultless configuration. Their order matters: expected messages name their
// line numbers, and the edit test changes two of them by index.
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
  // Each test gets a new folder with the two input files that kSoundLines names, so a complaint
  // comes from what the test itself changes.
  ConfigCheckTest() : folder_(kv::testing::MakeTempFolder()) {
    // The 3 is the library's task count. It becomes the upper limit of ManyTask, which is why a 9
    // is reported as outside 1 to 3.
    kv::testing::WriteOneRegionLibrary(folder_ / "lib.tsk", 3);
    // The list is written in code page 866 with CR LF and ends in the end mark 0x1A, the form the
    // station reads.
    WriteBytes(folder_ / "students.nam", Cp("   12. Антонова Анна\r\n\x1A"));
  }
  ~ConfigCheckTest() override { std::filesystem::remove_all(folder_); }

  // Takes the arguments by value because it puts the program and its subcommand in front of them.
  // The program runs inside folder_, so relative names resolve there, and without a file argument
  // it checks KVALCONF.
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

// Each case needs exit code 1 and every listed fragment somewhere in the output; their order is
// not checked. In the first case TotalTime 600 caps TaskTime, so 700 is outside 1 to 600 and 600
// takes its place.
TEST_F(ConfigCheckTest, WhatTheStationSaysAndWhatItMisreadsIsNamed) {
  const struct {
    const char* name;
    std::string bytes;
    // Long lines are quoted up to 24 characters. In UTF-8 that reaches "информ"; read as code page
    // 866 each Cyrillic letter becomes two characters, so the same 24 end inside the second letter
    // of "урока".
    std::vector<std::string> says;
  } cases[] = {
      {"invalid and missing values",
       Cp("LibName lib.tsk\r\nManyTask 9\r\nTotalTime 600\r\nTaskTime 700\r\nOutput r.res\r\n"),
       // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one line, split for its length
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
      {"a long line of UTF-8 shown cut between characters",
       "; Настройки урока информатики\nLibName\tlib.tsk\n",
       {"KVALCONF:1: Cyrillic letters in UTF-8 (\"; Настройки урока информ...\"): the station "
        "reads code page 866 and shows \"; ╨Э╨░╤Б╤В╤А╨╛╨╣╨║╨╕ ╤Г╤...\""}},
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

// Every number one below and one above its range: each takes its default,
// so the library's 3 tasks, ManyTask 3 and TotalTime's default bound the
// rows below them.
TEST_F(ConfigCheckTest, AValueOutsideItsRangeIsNamedWithTheTablesLimits) {
  using program::Measure;
  // One run puts every number just below its range, the other just above it.
  for (const int side : {-1, +1}) {
    // Holds the amounts that other limits are derived from. It starts with the library's task
    // count and grows as the rows are walked, so a row has to come after the one its limit depends
    // on; at() throws otherwise.
    std::map<Measure, std::int32_t> settled = {{Measure::LibraryTaskCount, 3}};
    // A fixed bound is its own amount; any other is a number of twentieths of a settled measure.
    // Multiplying first matters in whole numbers: 10 twentieths of 3 give 30 / 20 = 1, while 3 /
    // 20 first would give 0.
    const auto value_of = [&settled](const program::Bound& bound) {
      return bound.Of == Measure::Fixed ? bound.Amount : settled.at(bound.Of) * bound.Amount / 20;
    };
    std::vector<std::string> lines = {"LibName lib.tsk"};
    std::vector<std::string> named;
    for (const program::ConfigParameter& row : program::ConfigParameterRows()) {
      if (row.Kind != program::ParameterKind::Number) continue;
      const std::int32_t limit = value_of(row.Maximum);
      // For a range of 1 to 3 this writes 0 in the first run and 4 in the second.
      const std::string value = std::to_string(side < 0 ? row.Minimum - 1 : limit + 1);
      lines.push_back(std::string(row.WrittenKey) + " " + value);
      named.push_back("line " + std::to_string(lines.size()) + ": \"" + value + "\" is invalid (" +
                      std::to_string(row.Minimum) + " to " + std::to_string(limit) +
                      "), replaced by the default\n");
      // The value written is refused, so the default is what counts for the rows below. Storing
      // the refused value would shift every limit derived from it.
      if (std::string(row.Key) == "ManyTask") settled[Measure::ManyTask] = value_of(row.Default);
      if (std::string(row.Key) == "TotalTime") settled[Measure::TotalTime] = value_of(row.Default);
    }
    kv::testing::WriteConfigFile(folder_ / "KVALCONF", lines);
    const auto run = Config({});
    EXPECT_EQ(run.exit_code, 1);
    for (const std::string& line : named) {
      EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
    }
  }
}

TEST_F(ConfigCheckTest, PathsResolveAsTheStationsWithTheDrivesGiven) {
  std::filesystem::create_directories(folder_ / "share" / "kval");
  // The file on disk is kval/LIB.TSK while the configuration says KVAL\lib.tsk, so the library is
  // found only if letter case is ignored in both the folder and the file name.
  std::filesystem::rename(folder_ / "lib.tsk", folder_ / "share" / "kval" / "LIB.TSK");
  kv::testing::WriteConfigFile(
      folder_ / "station.cfg",
      {"LibName\tC:\\KVAL\\lib.tsk", "Persons\tstudents.nam", "Output\tC:\\kval\\results.res"});
  const auto mapped = Config({"station.cfg", "--drive", "C:" + (folder_ / "share").string()});
  // Only the messages are checked here, not the exit code, since this short configuration leaves
  // out most of the numbers.
  EXPECT_EQ(mapped.output.find("Не найден"), std::string::npos) << mapped.output;
  // The default of 3 equals the library's task count, and a value stands here only if the station
  // got past the library.
  EXPECT_NE(mapped.output.find("  ManyTask   3 "), std::string::npos) << mapped.output;
  EXPECT_EQ(mapped.output.find("the output"), std::string::npos) << mapped.output;

  // The same file without the mapping: C:\KVAL\lib.tsk now leads nowhere, and the station's own
  // message is quoted behind the bar.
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
  // A device is recognised in either letter case, with an extension and behind a folder: nul.res
  // and sub\NUL both count, though no folder sub exists.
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
  // The printer names PRN and LPT1 are accepted, unlike LPT2 and LPT3 above. Every parameter is
  // given here, so that the exit code of 0 depends on the output name alone.
  for (const char* output : {"PRN", "lpt1", "prn.txt"}) {
    kv::testing::WriteConfigFile(
        folder_ / "KVALCONF",
        {"LibName\tlib.tsk", "ManyTask\t2", "Mark3\t1", "Mark4\t1", "Mark5\t2", "TotalTime\t600",
         "TaskTime\t60", "ShowTime\t10", "Persons\tstudents.nam", std::string("Output\t") + output,
         "Show-Yes\t2"});
    const auto run = Config({});
    EXPECT_EQ(run.exit_code, 0) << output << ": " << run.output;
  }

  // A second folder outside the station's drive, which the fixture does not know of; the test
  // removes it itself at the end.
  const std::filesystem::path outside = kv::testing::MakeTempFolder();
  std::filesystem::rename(folder_ / "lib.tsk", outside / "lib.tsk");
  std::filesystem::rename(folder_ / "students.nam", outside / "students.nam");
  std::filesystem::create_symlink(outside / "lib.tsk", folder_ / "lib.tsk");
  std::filesystem::create_symlink(outside / "students.nam", folder_ / "students.nam");
  // This link points at a file that does not exist yet, so a check that tried to create the output
  // through it would leave a trace outside.
  std::filesystem::create_symlink(outside / "results.res", folder_ / "results.res");
  kv::testing::WriteConfigFile(outside / "KVALCONF", kSoundLines);
  std::filesystem::create_symlink(outside / "KVALCONF", folder_ / "linked.cfg");
  // The common tail of the message for the configuration, the library, the persons list and the
  // output.
  const std::string through =
      " is reached through a symbolic link out of its drive (or an absolute one), which the "
      "station does not follow";
  // Here the configuration itself is the link, and the message names the file alone, without a
  // parameter.
  const auto linked_config = Config({"linked.cfg"});
  EXPECT_EQ(linked_config.exit_code, 1);
  EXPECT_NE(linked_config.output.find("linked.cfg: it" + through), std::string::npos)
      << linked_config.output;

  // A real file this time, so the links under test are those its values name.
  kv::testing::WriteConfigFile(folder_ / "KVALCONF", kSoundLines);
  const auto library = Config({});
  EXPECT_EQ(library.exit_code, 1);
  EXPECT_NE(library.output.find("KVALCONF: LibName \"lib.tsk\"" + through), std::string::npos)
      << library.output;

  // This removes the link and not its target, so the library can still be copied in from outside.
  // Only the persons list and the output remain links.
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
  // Checking an output must not bring it into being at the far end of the link.
  EXPECT_FALSE(std::filesystem::exists(outside / "results.res"));
  std::filesystem::remove_all(outside);
}

// Lines the station reads other than they look, and names it cannot use
// as files; the station's own start-up says nothing of them.
TEST_F(ConfigCheckTest, WhatTheStationIgnoresOrCannotReachIsNamed) {
  const std::filesystem::path outside = kv::testing::MakeTempFolder();
  WriteBytes(outside / "students.nam", Cp("    1. Ким\r\n"));
  // The file exists under its UTF-8 name, so the complaint is about characters the station cannot
  // hold and not about a missing file.
  WriteBytes(folder_ / "caf\xC3\xA9.nam", Cp("    1. Ким\r\n"));
  // Returns the sound configuration with the line that starts with key replaced, so each case
  // differs from it in one place. The sound lines are converted to code page 866 here, but the
  // replacement goes in as raw bytes: a caller with Cyrillic text converts it first.
  const auto with = [](const std::string& key, const std::string& line) {
    std::string bytes;
    for (const std::string& sound : kSoundLines) {
      bytes += (sound.starts_with(key) ? line : Cp(sound)) + "\r\n";
    }
    return bytes;
  };
  const struct {
    std::string bytes;
    std::string says;
  } cases[] = {
      {with("TotalTime", Cp("TotalTime\t15 мин")),
       "KVALCONF:7: TotalTime \"15 мин\": the station reads the number and ignores what follows "
       "it: it counts as 15 seconds\n"},
      {with("TaskTime", "TaskTime\t1:30"),
       "KVALCONF:8: TaskTime \"1:30\": the station reads the number and ignores what follows it: "
       "it counts as 1 second\n"},
      {with("ManyTask", "ManyTask 2 tasks"),
       "KVALCONF:3: ManyTask \"2 tasks\": the station reads the number and ignores what follows "
       "it: it counts as 2\n"},
      {with("Show-Yes", "Show-Yes\t2\r\nshowtime 20"),
       "KVALCONF:13: ShowTime is given again: the station takes the first one, on line 9, and "
       "ignores this one\n"},
      {with("Show-Yes", "Show-Yes\t2\r\n  TaskTime 20"),
       "KVALCONF:13: the line begins with a blank: the station finds no key behind it, so this "
       "TaskTime is not read (start the line with the key)\n"},
      {with("LibName", "LibName\tsub\\nul.tsk"),
       "KVALCONF: LibName \"sub\\nul.tsk\" is the DOS device NUL, not a file"},
      {with("Persons", "Persons\t" + (outside / "students.nam").string()),
       "KVALCONF: Persons \"" + (outside / "students.nam").string() +
           "\" is a host file outside the station's drives"},
      {with("Persons", "Persons\tcaf\xC3\xA9.nam"),
       "KVALCONF: Persons \"caf├й.nam\": the host name \"caf\xC3\xA9.nam\" has characters that "
       "code page 866 cannot hold (\xC3\xA9)"},
  };
  for (const auto& c : cases) {
    WriteBytes(folder_ / "KVALCONF", c.bytes);
    const auto run = Config({});
    EXPECT_EQ(run.exit_code, 1) << c.says;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << c.says << "\n" << run.output;
  }
  // Said in the catalogue's language.
  WriteBytes(folder_ / "KVALCONF", with("TotalTime", Cp("TotalTime\t15 мин")));
  // LC_ALL and LANGUAGE would take precedence over LANG; emptied, they count as not set, and the
  // result does not depend on the environment of whoever runs the test.
  const auto russian = RunProgram({KV_KVALTOOL_BINARY, "config"}, folder_,
                                  {{"LANG", "ru_RU.UTF-8"}, {"LC_ALL", ""}, {"LANGUAGE", ""}});
  EXPECT_NE(russian.output.find("KVALCONF:7: TotalTime \"15 мин\": станция читает число и не "
                                "видит того, что за ним: читается как 15 секунд\n"),
            std::string::npos)
      << russian.output;

  // A configuration named as a DOS device is that device to the station.
  for (const char* name : {"prn.cfg", "con.cfg", "nul.cfg", "aux.cfg", "lpt1.cfg", "com1.cfg"}) {
    // The files really exist on the host with sound content, so the name alone is the fault.
    kv::testing::WriteConfigFile(folder_ / name, kSoundLines);
    const auto run = Config({name});
    EXPECT_EQ(run.exit_code, 1) << name;
    // Takes the characters before the dot: for "lpt1.cfg" the dot is at 4, which gives "lpt1" and,
    // after the loop, "LPT1".
    std::string device(name, std::string_view(name).find('.'));
    // toupper is undefined for negative values, hence the step through unsigned char.
    for (char& c : device) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(run.output.find(std::string(name) + ": the configuration \"" + name +
                              "\" is the DOS device " + device + ", not a file"),
              std::string::npos)
        << run.output;
  }
  kv::testing::WriteConfigFile(outside / "x.cfg", kSoundLines);
  const auto far = Config({(outside / "x.cfg").string()});
  EXPECT_NE(far.output.find("the configuration \"" + (outside / "x.cfg").string() +
                            "\" is a host file outside the station's drives"),
            std::string::npos)
      << far.output;
  std::filesystem::remove_all(outside);
}

// A drive whose folder the host cannot even look at: a message and the
// status of a wrong command line.
TEST_F(ConfigCheckTest, ADriveFolderThatCannotBeUsedIsAWrongCommandLine) {
  // 300 characters exceed the 255 that common file systems allow for one name, so even asking
  // whether the folder exists fails.
  const std::string folder = "C:/" + std::string(300, 'a');
  const auto run = Config({"--drive", folder, "x"});
  // Status 2 marks a wrong command line, apart from the 1 used for faults found in a
  // configuration.
  EXPECT_EQ(run.exit_code, 2) << run.output;
  // substr(2) drops "C:", because the message names the host folder only.
  EXPECT_NE(run.output.find("kvaltool config: --drive: '" + folder.substr(2) +
                            "' cannot be used: File name too long"),
            std::string::npos)
      << run.output;
  // The text of a C++ filesystem exception starts with "filesystem error", so this makes sure that
  // the user gets the tool's own wording.
  EXPECT_EQ(run.output.find("filesystem"), std::string::npos) << run.output;
}

TEST_F(ConfigCheckTest, FixRewritesForTheStationKeepingTheOriginalAndRefusesWhatItCannotHold) {
  std::string utf8;
  // The sound lines as a modern editor would save them: UTF-8 with LF alone.
  for (const std::string& line : kSoundLines) utf8 += line + "\n";
  WriteBytes(folder_ / "KVALCONF", utf8);
  const auto fixed = Config({"--fix"});
  EXPECT_EQ(fixed.exit_code, 0) << fixed.output;
  EXPECT_NE(fixed.output.find("KVALCONF: rewritten as code page 866 with CR LF; the original is "
                              "KVALCONF.bak"),
            std::string::npos);
  // The backup must match the original byte for byte, since the rewriting changes both the
  // encoding and the line ends.
  EXPECT_EQ(ReadBytes(folder_ / "KVALCONF.bak"), utf8);
  EXPECT_EQ(ReadBytes(folder_ / "KVALCONF"), kv::testing::ConfigFileBytes(kSoundLines));
  // The rewritten file is also given to the station itself, which must start and end on Esc
  // without showing its warning.
  const auto station = kv::testing::RunStation(folder_, {"key Esc"});
  EXPECT_EQ(station.exit_code, 0);
  EXPECT_EQ(station.transcript.find("Внимание"), std::string::npos) << station.transcript;

  // Typographic characters of comments take their plain forms; in a value
  // they are refused.
  WriteBytes(folder_ / "typo.cfg", "; «Урок» — 8 класс…\nLibName lib.tsk\n");
  const auto typographic = Config({"typo.cfg", "--fix"});
  // Columns count characters of the original line, not bytes and not the rewritten text: « is the
  // 3rd character and … the 19th, although the Cyrillic letters between them take two bytes each.
  EXPECT_NE(typographic.output.find("typo.cfg:1: column 3: « written as \"\n"
                                    "typo.cfg:1: column 8: » written as \"\n"
                                    "typo.cfg:1: column 10: — written as -\n"
                                    "typo.cfg:1: column 19: … written as ...\n"),
            std::string::npos)
      << typographic.output;
  EXPECT_EQ(ReadBytes(folder_ / "typo.cfg"), Cp("; \"Урок\" - 8 класс...\r\nLibName lib.tsk\r\n"));

  const std::string unfit = "LibName lib.tsk\nOutput r\xE2\x82\xAC.res\n";
  WriteBytes(folder_ / "other.cfg", unfit);
  const auto refused = Config({"other.cfg", "--fix"});
  EXPECT_EQ(refused.exit_code, 1);
  // The euro sign is the 9th character of its line, after "Output", a blank and "r".
  EXPECT_NE(refused.output.find("other.cfg:2: column 9: \"\xE2\x82\xAC\" has no code page 866 "
                                "byte\nother.cfg is not rewritten"),
            std::string::npos)
      << refused.output;
  // A refusal leaves the file as it was and makes no backup: the check of the whole text comes
  // before any writing.
  EXPECT_EQ(ReadBytes(folder_ / "other.cfg"), unfit);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "other.cfg.bak"));
}

// The teacher edits the file in UTF-8 and the station gets it in code page
// 866 with CR LF; the original is kept.
TEST_F(ConfigCheckTest, EditOpensTheFileAsUtf8AndWritesItBackForTheStation) {
  const std::string original = kv::testing::ConfigFileBytes(kSoundLines);
  WriteBytes(folder_ / "KVALCONF", original);
  WriteBytes(
      folder_ / "editor.sh",
      "cp \"$1\" seen.txt\n"
      "sed -i 's/TotalTime\t600/TotalTime\t900/; s/; Библиотека/; «Библиотека» — 8А/' \"$1\"\n");
  // VISUAL is emptied so that a setting on the host cannot take the place of this EDITOR. The
  // script's relative name works because the tool runs in folder_.
  const std::vector<std::pair<std::string, std::string>> editor = {{"VISUAL", ""},
                                                                   {"EDITOR", "sh editor.sh"}};
  const auto edited = RunProgram({KV_KVALTOOL_BINARY, "config", "--edit"}, folder_, editor);
  EXPECT_EQ(edited.exit_code, 0) << edited.output;
  std::string utf8;
  for (const std::string& line : kSoundLines) utf8 += line + "\n";
  // The editor must see UTF-8 with LF, although the file on disk is code page 866 with CR LF.
  EXPECT_EQ(ReadBytes(folder_ / "seen.txt"), utf8);
  std::vector<std::string> expected = kSoundLines;
  // The quotes and the dash typed in the editor come back in plain form, as with --fix.
  expected[0] = "; \"Библиотека\" - 8А";
  expected[6] = "TotalTime\t900";
  EXPECT_EQ(ReadBytes(folder_ / "KVALCONF"), kv::testing::ConfigFileBytes(expected));
  EXPECT_EQ(ReadBytes(folder_ / "KVALCONF.bak"), original);
  // After a successful edit the tool shows the configuration as newly read, so the changed value
  // appears at once.
  EXPECT_NE(edited.output.find("  TotalTime  900 "), std::string::npos) << edited.output;

  // What the station cannot hold is refused and kept for the teacher.
  WriteBytes(folder_ / "editor.sh", "sed -i 's/results.res/r\xE2\x82\xAC.res/' \"$1\"\n");
  // This is the state after the first edit; the refused edit and the failed one below must both
  // leave it untouched.
  const std::string before = ReadBytes(folder_ / "KVALCONF");
  const auto refused = RunProgram({KV_KVALTOOL_BINARY, "config", "--edit"}, folder_, editor);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(ReadBytes(folder_ / "KVALCONF"), before);
  const std::size_t kept = refused.output.find("what was written is kept in ");
  // Has to stop the test here: without a match, kept + 28 would wrap around and cut the name from
  // an arbitrary place.
  ASSERT_NE(kept, std::string::npos) << refused.output;
  // 28 is the length of the phrase searched for, its last blank included, so what follows is the
  // file name up to the end of the line.
  std::string copy = refused.output.substr(kept + 28);
  copy = copy.substr(0, copy.find('\n'));
  // The kept copy holds the text as the editor left it, in UTF-8, so nothing the teacher typed is
  // lost. Joining with folder_ serves both a relative and an absolute name, because an absolute
  // right side replaces the left.
  EXPECT_NE(ReadBytes(folder_ / copy).find("Output\tr\xE2\x82\xAC.res"), std::string::npos);

  // An editor that fails changes nothing.
  const auto failed =
      RunProgram({KV_KVALTOOL_BINARY, "config", "--edit"}, folder_, {{"VISUAL", "false"}});
  // The command false does nothing and ends with a failure status, which is enough for the tool to
  // give up the edit.
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_EQ(ReadBytes(folder_ / "KVALCONF"), before);
  EXPECT_NE(failed.output.find("KVALCONF: the editor (false) did not end well"), std::string::npos)
      << failed.output;
}

}  // namespace
}  // namespace kv::tools
