// SPDX-License-Identifier: Apache-2.0
#include "config/configuration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp866.h"
#include "library/task_library.h"
#include "platform/dos_files.h"
#include "state/test_parameters.h"
#include "tests/support/config_writer.h"
#include "tests/support/console_text.h"
#include "tests/support/library_files.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"

namespace kv::program {
namespace {

using namespace kv::literals;
using testing::FileEnding;

// Messages as the operator reads them, in UTF-8 with LF line ends.
std::string Missing(const std::string& file, const std::string& key,
                    const std::string& description) {
  // The description arrives with its opening parenthesis and without the closing one, which is
  // added here. The file name is a parameter because the messages do not agree on which name they
  // quote.
  return "\t#\t#\t#\t#\t#\tВнимание!\nB файле конфигурации " + file + " отсутствует параметр \"" +
         key + "\" " + description + ")\n";
}
// The number is the one the station read, not the digits in the file: 99999999999 is reported as
// 2147483647.
std::string Invalid(long long number, const std::string& key, const std::string& description) {
  return "Недействительное число " + std::to_string(number) + " в параметре \"" + key + "\" " +
         description + ")\n";
}
// The value is given as the operator would write it, so for Show-Yes it is 2 although ShowVerdict
// then holds 1.
std::string Taken(const std::string& key, int value) {
  return "Принимаем значение параметра \"" + key + "\" равным " + std::to_string(value) + "\n";
}

// These descriptions start with a newline and leave their parenthesis open, because Missing and
// Invalid both append the closing one. They must stay above the case tables, which are built from
// them during static initialization in order of definition.
const std::string kManyTaskText = "\n(количество задач за сеанс";
const std::string kManyTaskTooLarge = "Число задач в библиотеке меньше требуемого !\n";
const std::string kTotalTimeText = "\n(время на решение всех задач";
const std::string kTaskTimeText = "\n(время решения каждой задачи";
const std::string kShowTimeText = "\n(начало отсчета оставшегося времени";
const std::string kTimeOverflow = "Переполнение счетчика времени (9 часов) !\n";
const std::string kShowYesText = "\n(показ сообщения о правильности";
std::string MarkText(char digit) {
  return std::string("\n(определяющем уровень отметки \"") + digit + "\"";
}
std::string MarkTooLarge(char digit) {
  return std::string("Даже решив все задачи нельзя получить отметку \"") + digit + "\"\n";
}

// Each case writes a configuration file into a fresh folder, runs LoadConfiguration on it and then
// looks at the global parameters and the captured console. The library of 40 tasks makes 40 the
// upper limit and the default of ManyTask.
class ConfigurationTest : public testing::ProgramTest {
 protected:
  // folder_ is already set here, since member initializers run before the constructor's body.
  // Making it the current folder lets the cases name their files without a path.
  ConfigurationTest() {
    platform::SetCurrentFolder(folder_);
    testing::WritePlainLibrary(folder_ + "/lib.tsk", 40);
  }

  // Runs LoadConfiguration on the lines as KVALCONF in the current folder,
  // with no argument or with the given configuration file name.
  std::int16_t Load(const std::vector<std::string>& lines, const std::string& name = "",
                    FileEnding ending = FileEnding::LineEnd) {
    // The file gets the same name that is passed on as the argument; an empty name stands for
    // KVALCONF and for no argument at all.
    testing::WriteConfigFile(folder_ + "/" + (name.empty() ? "KVALCONF" : name), lines, ending);
    return LoadWith(name);
  }
  // Writes no file, so a case can call it directly to see what happens when the configuration is
  // missing.
  std::int16_t LoadWith(const std::string& name) {
    // The folder of this program path holds no configuration, so only the current folder can
    // supply one. Both strings are members because argv needs writable characters.
    program_path_ = "/nowhere/kvalitor";
    argument_ = name;
    char* argv[] = {program_path_.data(), argument_.data(), nullptr};
    // With an empty name argv still holds an empty second string, but a count of 1 keeps it from
    // being taken for an argument.
    return LoadConfiguration(name.empty() ? 1 : 2, argv);
  }

  // The console text piles up over several loads within one test; nothing here clears it.
  std::string Screen() { return testing::ConsoleText(console()); }

  std::string folder_ = testing::MakeTempFolder();
  std::string program_path_;
  std::string argument_;
};

// Every parameter present and valid, so a case's own lines, put in front
// (the first matching line wins), make the only messages.
const std::vector<std::string> kSoundLines = {
    "LibName\t\tlib.tsk", "ManyTask 20",  "Mark3 3",     "Mark4 4",       "Mark5 5",
    "TotalTime 3600",     "TaskTime 120", "ShowTime 60", "Persons p.nam", "Output out.res",
    "Show-Yes 2"};

// The sound lines go behind the case's own, so a repeated key in front overrides its sound twin
// while the other parameters stay valid and silent.
std::vector<std::string> With(std::vector<std::string> front) {
  front.insert(front.end(), kSoundLines.begin(), kSoundLines.end());
  return front;
}

TEST_F(ConfigurationTest, SoundFileSetsEveryParameterSilently) {
  ASSERT_EQ(Load(kSoundLines), 0);
  EXPECT_EQ(Screen(), "");
  EXPECT_STREQ(LibName, "lib.tsk");
  EXPECT_EQ(LibraryTaskCount, 40);
  EXPECT_EQ(ManyTask, 20);
  EXPECT_EQ(MarkThreshold[0], 3);
  EXPECT_EQ(MarkThreshold[1], 4);
  EXPECT_EQ(MarkThreshold[2], 5);
  EXPECT_EQ(TotalTime, 3600);
  EXPECT_EQ(TaskTime, 120);
  EXPECT_EQ(ShowTime, 60);
  EXPECT_STREQ(Persons, "p.nam");
  EXPECT_STREQ(Output, "out.res");
  // The file says Show-Yes 2, which is stored as 1; Show-Yes 1 is stored as 0.
  EXPECT_EQ(ShowVerdict, 1);
  // Under DOS the handles 0 to 4 belong to the standard devices, so an opened file has 5 or more.
  EXPECT_GE(LibraryHandle, 5) << "the library stays open";
  EXPECT_EQ(ConfigHandle, -1) << "the configuration file is closed";
}

// A case puts the lines of front before the sound ones, then compares one global through field and
// the whole console text with screen. An empty screen means the value was accepted without a word.
struct NumericCase {
  const char* name;
  std::vector<std::string> front;
  std::int16_t* field;
  std::int16_t expected;
  std::string screen;
};

// A refused value gets the Invalid line, a reason if it was too large, and the Taken line with the
// default. Mark5 25 exceeds ManyTask 20 and falls back to 20 * 18 / 20 = 18. TaskTime 3601 exceeds
// the sound TotalTime and falls back to 3600, whereas ShowTime has the fixed limit 32400, nine
// hours in seconds. Numbers beyond 32 bits stop at the nearest end of that range. A key matches as
// a prefix, so "ManyTask=25" leaves "=25", which reads as 0.
const NumericCase kNumericCases[] = {
    {"LowerCaseKey", {"manytask 25"}, &ManyTask, 25, ""},
    {"TabsAndBlanksBeforeTheValue", {"ManyTask\t \t7"}, &ManyTask, 7, ""},
    {"TextBehindTheDigits", {"ManyTask 12 tasks"}, &ManyTask, 12, ""},
    {"PlusSign", {"ManyTask +9"}, &ManyTask, 9, ""},
    {"EqualsSignReadsAsZero",
     {"ManyTask=25"},
     &ManyTask,
     40,
     Invalid(0, "ManyTask", kManyTaskText) + Taken("ManyTask", 40)},
    {"LongerWordReadsAsZero",
     {"ManyTasks 25"},
     &ManyTask,
     40,
     Invalid(0, "ManyTask", kManyTaskText) + Taken("ManyTask", 40)},
    {"MoreThanTheLibraryHolds",
     {"ManyTask 50"},
     &ManyTask,
     40,
     Invalid(50, "ManyTask", kManyTaskText) + kManyTaskTooLarge + Taken("ManyTask", 40)},
    {"NegativeHasNoTooLargeText",
     {"ManyTask -5"},
     &ManyTask,
     40,
     Invalid(-5, "ManyTask", kManyTaskText) + Taken("ManyTask", 40)},
    {"BeyondThirtyTwoBitsIsTooLarge",
     {"ManyTask 99999999999"},
     &ManyTask,
     40,
     Invalid(2147483647, "ManyTask", kManyTaskText) + kManyTaskTooLarge + Taken("ManyTask", 40)},
    // 2^32 + 1 would read as 1 if the digits wrapped around.
    {"WrappingNumberStaysInvalid",
     {"ManyTask 4294967297"},
     &ManyTask,
     40,
     Invalid(2147483647, "ManyTask", kManyTaskText) + kManyTaskTooLarge + Taken("ManyTask", 40)},
    {"BelowThirtyTwoBits",
     {"ManyTask -99999999999"},
     &ManyTask,
     40,
     Invalid(-2147483648LL, "ManyTask", kManyTaskText) + Taken("ManyTask", 40)},
    {"TotalTimeAtItsLimit", {"TotalTime 32400"}, &TotalTime, 32400, ""},
    {"TotalTimeOverflow",
     {"TotalTime 32401"},
     &TotalTime,
     32400,
     Invalid(32401, "TotalTime", kTotalTimeText) + kTimeOverflow + Taken("TotalTime", 32400)},
    {"TotalTimeZero",
     {"TotalTime 0"},
     &TotalTime,
     32400,
     Invalid(0, "TotalTime", kTotalTimeText) + Taken("TotalTime", 32400)},
    {"TaskTimeAtTotalTime", {"TaskTime 3600"}, &TaskTime, 3600, ""},
    {"TaskTimeAboveTotalTime",
     {"TaskTime 3601"},
     &TaskTime,
     3600,
     Invalid(3601, "TaskTime", kTaskTimeText) +
         "На одну задачу отведено времени больше чем на все задание!\n" + Taken("TaskTime", 3600)},
    {"ShowTimeOverflow",
     {"ShowTime 40000"},
     &ShowTime,
     32400,
     Invalid(40000, "ShowTime", kShowTimeText) + kTimeOverflow + Taken("ShowTime", 32400)},
    {"MarkAboveManyTask",
     {"Mark5 25"},
     &MarkThreshold[2],
     18,
     Invalid(25, "Mark5", MarkText('5')) + MarkTooLarge('5') + Taken("Mark5", 18)},
    {"MarkAtManyTask", {"Mark4 20"}, &MarkThreshold[1], 20, ""},
    {"ShowYesOne", {"Show-Yes 1"}, &ShowVerdict, 0, ""},
    {"ShowYesThree",
     {"Show-Yes 3"},
     &ShowVerdict,
     1,
     Invalid(3, "Show-Yes", kShowYesText) +
         "Параметр Show-Yes может принимать лишь 2 значения:\n\t1 - выключить сообщение\n\t2 - "
         "включить\n" +
         Taken("Show-Yes", 2)},
};

class NumericParameterTest : public ConfigurationTest,
                             public ::testing::WithParamInterface<NumericCase> {};

TEST_P(NumericParameterTest, ValueAndMessages) {
  const NumericCase& c = GetParam();
  ASSERT_EQ(Load(With(c.front)), 0);
  EXPECT_EQ(*c.field, c.expected);
  // The full text is compared, so an extra message about another parameter fails the case too.
  EXPECT_EQ(Screen(), c.screen);
}

INSTANTIATE_TEST_SUITE_P(Cases, NumericParameterTest, ::testing::ValuesIn(kNumericCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A limit that depends on another parameter must come from the value in force after any fallback,
// not from the refused number in the file.
TEST_F(ConfigurationTest, LimitsUseTheValuesJustSettled) {
  // ManyTask falls back to 40, so Mark5 30 is valid; TotalTime falls back
  // to 32400, so TaskTime 20000 is valid.
  ASSERT_EQ(Load(With({"ManyTask 41", "Mark5 30", "TotalTime 0", "TaskTime 20000"})), 0);
  EXPECT_EQ(ManyTask, 40);
  EXPECT_EQ(MarkThreshold[2], 30);
  EXPECT_EQ(TotalTime, 32400);
  // Measured against the refused TotalTime of 0, this value would have been turned down.
  EXPECT_EQ(TaskTime, 20000);
}

// The marks expected when the file gives only ManyTask.
struct MarkDefaultCase {
  int many_task;
  std::int16_t mark3, mark4, mark5;
};

class MarkDefaultTest : public ConfigurationTest,
                        public ::testing::WithParamInterface<MarkDefaultCase> {};

// The defaults are 12, 15 and 18 twentieths of ManyTask in whole numbers. For 7 tasks that is 84 /
// 20 = 4, 105 / 20 = 5 and 126 / 20 = 6; for a single task all three drop to 0.
TEST_P(MarkDefaultTest, TwentiethsOfManyTaskFractionDropped) {
  const MarkDefaultCase& c = GetParam();
  // The sound lines are left out on purpose, as they would supply the marks. The many_task values
  // stay within the library's 40 tasks, so none of them is replaced.
  ASSERT_EQ(Load({"LibName lib.tsk", "ManyTask " + std::to_string(c.many_task)}), 0);
  EXPECT_EQ(MarkThreshold[0], c.mark3);
  EXPECT_EQ(MarkThreshold[1], c.mark4);
  EXPECT_EQ(MarkThreshold[2], c.mark5);
}

INSTANTIATE_TEST_SUITE_P(Cases, MarkDefaultTest,
                         ::testing::Values(MarkDefaultCase{20, 12, 15, 18},
                                           MarkDefaultCase{7, 4, 5, 6},
                                           MarkDefaultCase{40, 24, 30, 36},
                                           MarkDefaultCase{1, 0, 0, 0}));

// Only the library: every other parameter missing, in the order of lookup.
// The numeric ones name "KVALCONF" even when the file has another name.
TEST_F(ConfigurationTest, EveryMissingParameterInOrder) {
  ASSERT_EQ(Load({"LibName lib.tsk"}, "station.cfg"), 0);
  const std::string kv = "KVALCONF";
  std::string expected = Missing(kv, "ManyTask", kManyTaskText) + Taken("ManyTask", 40);
  // The twentieths of the 40 tasks that ManyTask has just fallen back to: 40 * 12 / 20 = 24, then
  // 30 and 36.
  const int defaults[] = {24, 30, 36};
  for (int i = 0; i < 3; ++i) {
    const char digit = static_cast<char>('3' + i);
    expected += Missing(kv, std::string("Mark") + digit, MarkText(digit)) +
                Taken(std::string("Mark") + digit, defaults[i]);
  }
  // The expected text follows the lookup order, so moving a lookup breaks this test. Persons and
  // Output quote the real file name; Persons has no default to announce, and Output announces its
  // own in different words.
  expected +=
      Missing(kv, "TotalTime", kTotalTimeText) + Taken("TotalTime", 32400) +
      Missing(kv, "TaskTime", kTaskTimeText) + Taken("TaskTime", 32400) +
      Missing(kv, "ShowTime", kShowTimeText) + Taken("ShowTime", 32400) +
      Missing("station.cfg", "Persons", "\n(файл-список опрашиваемых") +
      Missing("station.cfg", "Output", "\n(имя файла или устройства для вывода результатов") +
      "По умолчанию: вывод в файл kvaler.res\n" + Missing(kv, "Show-Yes", kShowYesText) +
      Taken("Show-Yes", 2);
  EXPECT_EQ(Screen(), expected);
  // A missing Persons does not fail the load; the name is simply left empty.
  EXPECT_STREQ(Persons, "");
  EXPECT_STREQ(Output, "kvaler.res");
  EXPECT_EQ(ShowVerdict, 1);
  EXPECT_EQ(TaskTime, 32400);
}

// The same-shaped Latin B of "B файле", and the rest of the message, byte
// for byte.
TEST_F(ConfigurationTest, MissingParameterMessageBytes) {
  // With an empty file the first lookup, the library's, already fails, so exactly one message is
  // printed.
  ASSERT_EQ(Load({}), -1);
  const std::string expected =
      std::string(
          "\x09\x23\x09\x23\x09\x23\x09\x23\x09\x23\x09\x82\xAD\xA8\xAC\xA0\xAD\xA8\xA5\x21\r\n"
          "\x42\x20\xE4\xA0\xA9\xAB\xA5\x20\xAA\xAE\xAD\xE4\xA8\xA3\xE3\xE0\xA0\xE6\xA8\xA8\x20"
          "KVALCONF"
          "\x20\xAE\xE2\xE1\xE3\xE2\xE1\xE2\xA2\xE3\xA5\xE2\x20\xAF\xA0\xE0\xA0\xAC\xA5\xE2\xE0\x20"
          "\x22Libname\x22\x20\r\n") +
      std::string("(путь к файлу библиотеки задач)"_cp866) + "\r\n";
  // Compared with the raw console, since Screen() would hide the CP866 bytes and the CR LF pairs
  // that matter here.
  EXPECT_EQ(console(), expected);
}

// A case whose configuration must end the load with -1, and the only text it may print.
struct FatalCase {
  const char* name;
  std::vector<std::string> lines;
  std::string screen;
};

// The lines leave out most parameters, so a load that went on after the failure would add their
// missing messages to the screen. A bare LibName counts as present with an empty path, which is
// why it ends in the message about the file not found, with nothing behind the colon.
const FatalCase kFatalCases[] = {
    {"NoLibnameKey",
     {"ManyTask 5", "Persons p.nam"},
     Missing("KVALCONF", "Libname", "\n(путь к файлу библиотеки задач")},
    {"LibraryNotThere",
     {"LibName nope.tsk", "ManyTask 5"},
     "Не найден файл библиотеки : nope.tsk\n"},
    {"EmptyLibName", {"LibName", "ManyTask 5"}, "Не найден файл библиотеки : \n"},
};

class FatalConfigurationTest : public ConfigurationTest,
                               public ::testing::WithParamInterface<FatalCase> {};

TEST_P(FatalConfigurationTest, StopsAtOnce) {
  const FatalCase& c = GetParam();
  EXPECT_EQ(Load(c.lines), -1);
  EXPECT_EQ(Screen(), c.screen) << "no parameter is read after the failure";
  // The configuration file has to be closed on the failing paths as well.
  EXPECT_EQ(ConfigHandle, -1);
}

INSTANTIATE_TEST_SUITE_P(Cases, FatalConfigurationTest, ::testing::ValuesIn(kFatalCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigurationTest, LibraryInAnotherFormat) {
  std::string bytes = testing::files::ReadBytes(folder_ + "/lib.tsk");
  // One changed byte at the start is enough for the library to be refused, although it exists and
  // can be opened.
  bytes[0] = 1;
  testing::files::WriteBytes(folder_ + "/lib.tsk", bytes);
  EXPECT_EQ(Load(kSoundLines, "my.cfg"), -1);
  EXPECT_EQ(Screen(), "Указанный в my.cfg файл \"lib.tsk\"\nне соответствует формату библиотеки\n");
}

// No file is written, so both the current folder and the program's are without one. The second
// screen holds both messages because the console is not cleared in between.
TEST_F(ConfigurationTest, NoConfigurationFileAnywhere) {
  EXPECT_EQ(LoadWith(""), -1);
  EXPECT_EQ(Screen(), "Нет файла конфигурации: KVALCONF\n");
  EXPECT_EQ(LoadWith("other.cfg"), -1);
  EXPECT_EQ(Screen(), "Нет файла конфигурации: KVALCONF\nНет файла конфигурации: other.cfg\n");
}

// The current folder has no KVALCONF, so the search must go on to the folder taken from argv[0].
TEST_F(ConfigurationTest, FoundBesideTheProgram) {
  // A program folder deeper than DOS paths went.
  const std::string program_folder = folder_ + "/" + std::string(90, 'p') + "/bin";
  std::filesystem::create_directories(program_folder);
  testing::WriteConfigFile(program_folder + "/KVALCONF",
                           {"LibName " + folder_ + "/lib.tsk", "ManyTask 3"});
  std::string program = program_folder + "/kvalitor";
  char* argv[] = {program.data(), nullptr};
  ASSERT_EQ(LoadConfiguration(1, argv), 0);
  EXPECT_EQ(ManyTask, 3);
  // Searched for anywhere in the text, because the missing marks and times are reported earlier.
  // The message gives the bare file name without the folder.
  EXPECT_NE(Screen().find(Missing("KVALCONF", "Persons", "\n(файл-список опрашиваемых")),
            std::string::npos);
}

// The folder must be split off at a backslash too, and a relative program path is resolved from
// the current folder.
TEST_F(ConfigurationTest, BesideTheProgramWithDosSeparators) {
  const std::string program_folder = folder_ + "/bin";
  std::filesystem::create_directories(program_folder);
  // lib.tsk lies only in the current folder, so a relative LibName is looked up there and not
  // beside the configuration file.
  testing::WriteConfigFile(program_folder + "/KVALCONF", {"LibName lib.tsk", "ManyTask 2"});
  std::string program = "bin\\KVALITOR.EXE";
  char* argv[] = {program.data(), nullptr};
  ASSERT_EQ(LoadConfiguration(1, argv), 0);
  EXPECT_EQ(ManyTask, 2);
}

// Both folders hold a usable file; the different ManyTask values, 5 and 2, show which one was
// read.
TEST_F(ConfigurationTest, CurrentFolderBeforeTheProgramFolder) {
  const std::string program_folder = folder_ + "/bin";
  std::filesystem::create_directories(program_folder);
  testing::WriteConfigFile(program_folder + "/KVALCONF", {"LibName ../lib.tsk", "ManyTask 2"});
  testing::WriteConfigFile(folder_ + "/KVALCONF", {"LibName lib.tsk", "ManyTask 5"});
  std::string program = program_folder + "/kvalitor";
  char* argv[] = {program.data(), nullptr};
  ASSERT_EQ(LoadConfiguration(1, argv), 0);
  EXPECT_EQ(ManyTask, 5);
}

TEST_F(ConfigurationTest, LongPathValuesKeepTheirFirst64Characters) {
  // 60 letters and the 4 of ".tsk" make exactly 64 characters. The line adds 8 more, so the load
  // succeeds only if the name is cut back to the copy's.
  const std::string name64 = std::string(60, 'n') + ".tsk";
  std::filesystem::copy_file(folder_ + "/lib.tsk", folder_ + "/" + name64);
  const std::string persons = std::string(64, 'q');
  const std::string output = std::string(64, 'r');
  ASSERT_EQ(Load({"LibName " + name64 + "XXXXXXXX", "Persons\t" + persons + "QQQQQQQQ",
                  "Output " + output + "RRRRRRRR"}),
            0);
  EXPECT_EQ(std::string(LibName), name64);
  EXPECT_EQ(std::string(Persons), persons);
  EXPECT_EQ(std::string(Output), output);
}

// A key without a value counts as present, so the kvaler.res default for a missing Output does not
// apply.
TEST_F(ConfigurationTest, EmptyOutputValueIsKeptWithoutMessage) {
  ASSERT_EQ(Load(With({"Output"})), 0);
  EXPECT_STREQ(Output, "");
  EXPECT_EQ(Screen(), "");
}

// With no tasks the upper limit and the default are both 0, yet 0 is still below the smallest
// valid number. So Mark4 0 is refused without the too large text, while ManyTask 1 and Mark3 1 get
// it, and each ends at 0.
TEST_F(ConfigurationTest, LibraryOfNoTasksMakesEveryCountZero) {
  testing::WritePlainLibrary(folder_ + "/empty.tsk", 0);
  ASSERT_EQ(Load({"LibName empty.tsk", "ManyTask 1", "Mark3 1", "Mark4 0", "Mark5 0"}), 0);
  EXPECT_EQ(ManyTask, 0);
  EXPECT_EQ(MarkThreshold[0], 0);
  EXPECT_EQ(MarkThreshold[1], 0);
  EXPECT_EQ(MarkThreshold[2], 0);
  const std::string screen = Screen();
  // Only the beginning is compared, since messages about Mark5 and the absent parameters follow.
  EXPECT_EQ(
      screen.find(Invalid(1, "ManyTask", kManyTaskText) + kManyTaskTooLarge + Taken("ManyTask", 0) +
                  Invalid(1, "Mark3", MarkText('3')) + MarkTooLarge('3') + Taken("Mark3", 0) +
                  Invalid(0, "Mark4", MarkText('4')) + Taken("Mark4", 0)),
      0u);
}

// FindConfigValue on the open configuration file: each lookup starts from
// the file's beginning, whatever the one before it read.
struct LookupCase {
  const char* name;
  std::vector<std::string> lines;
  FileEnding ending;
  const char* key;
  // 0 if the key was found, -1 if not; in the second case the value must come back empty.
  std::int16_t result;
  std::string value;
};

// The key is compared with the start of each line, ignoring letter case, and what follows it is
// the value without its leading blanks and tabs. That is why "ManyTasks 25" yields "s 25". A line
// is read in pieces of 80 characters and each piece counts as a line of its own, so a key behind
// 80 other characters is found. The byte 0x1A ends the file in the DOS manner and hides what comes
// after it.
const LookupCase kLookupCases[] = {
    {"CaseOfLettersIgnored",
     {"x", "LIBNAME\t\tC:\\KVAL\\LIB.TSK"},
     FileEnding::LineEnd,
     "Libname",
     0,
     "C:\\KVAL\\LIB.TSK"},
    {"TrailingBlanksKept", {"Output out.res  "}, FileEnding::LineEnd, "Output", 0, "out.res  "},
    {"PrefixOfALongerWord", {"ManyTasks 25"}, FileEnding::LineEnd, "ManyTask", 0, "s 25"},
    {"LeadingBlankMatchesNothing", {" ManyTask 25"}, FileEnding::LineEnd, "ManyTask", -1, ""},
    {"OtherCharactersExactly", {"Show_Yes 1"}, FileEnding::LineEnd, "Show-Yes", -1, ""},
    {"FirstLineWins", {"ManyTask 1", "ManyTask 2"}, FileEnding::LineEnd, "ManyTask", 0, "1"},
    {"LastLineWithoutLineEnd", {"a", "ManyTask 3"}, FileEnding::NoLineEnd, "ManyTask", 0, "3"},
    {"LastLineThenEndMark", {"a", "ManyTask 4"}, FileEnding::NoLineEndThenMark, "ManyTask", 0, "4"},
    {"NothingBehindTheEndMark",
     {"a", "\x1A", "ManyTask 5"},
     FileEnding::LineEnd,
     "ManyTask",
     -1,
     ""},
    {"PieceOfALongLine",
     {std::string(80, 'x') + "ManyTask 6"},
     FileEnding::LineEnd,
     "ManyTask",
     0,
     "6"},
    {"KeyAloneGivesEmptyValue", {"Output"}, FileEnding::LineEnd, "Output", 0, ""},
    {"EmptyFile", {}, FileEnding::LineEnd, "Output", -1, ""},
};

class FindConfigValueTest : public ConfigurationTest,
                            public ::testing::WithParamInterface<LookupCase> {};

TEST_P(FindConfigValueTest, ResultAndValue) {
  const LookupCase& c = GetParam();
  testing::WriteConfigFile(folder_ + "/lookup.cfg", c.lines, c.ending);
  ConfigHandle = platform::OpenFile("lookup.cfg", platform::OpenMode::ReadOnly);
  ASSERT_GE(ConfigHandle, 5);
  // Room for a piece of 80 characters and its terminator.
  char value[81];
  EXPECT_EQ(FindConfigValue("Absent", value), -1);  // reads the whole file
  // The filler shows that a failed lookup also writes an empty string; without it leftover bytes
  // could pass for one.
  std::fill(std::begin(value), std::end(value), '#');
  EXPECT_EQ(FindConfigValue(c.key, value), c.result);
  EXPECT_EQ(std::string(value), c.value);
  // The handle was opened by the test and not by LoadConfiguration, so the test closes it.
  platform::CloseHandle(ConfigHandle);
}

INSTANTIATE_TEST_SUITE_P(Cases, FindConfigValueTest, ::testing::ValuesIn(kLookupCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kv::program
