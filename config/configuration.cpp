/*
 * Loads the test's settings from a text file of key lines into global parameters.
 * LoadConfiguration opens the file, and each lookup scans it again from the start through the
 * shared ConfigHandle, so the order of its lines is free. The order of the reads is not: the
 * library's task count bounds ManyTask, which bounds the marks, and TotalTime bounds TaskTime. A
 * missing file, a missing Libname or a library that doesn't open ends the load with -1; other
 * missing or invalid values are reported and replaced.
 */
#include "config/configuration.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "common/cp866.h"
#include "config/text_file.h"
#include "library/task_library.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "state/test_parameters.h"

namespace kv::program {

using namespace kv::literals;

namespace {

constexpr const char* kDefaultConfigName = "KVALCONF";
constexpr const char* kDefaultOutput = "kvaler.res";

// Default thresholds of marks 3, 4 and 5 in twentieths of ManyTask.
constexpr std::int16_t MarkDefaults[3] = {12, 15, 18};

// A value line holds at most an 80-character line behind the key.
constexpr std::size_t kValueBytes = kLineLimit + 1;

// The closing bracket here belongs to the one that opens each description text, so the two have to
// be changed together.
constexpr auto kMissingParameter =
    "\t#\t#\t#\t#\t#\tВнимание!\nB файле конфигурации %s отсутствует параметр \"%s\" %s)\n"_cp866;
constexpr auto kInvalidNumber = "Недействительное число %ld в параметре \"%s\" %s)\n"_cp866;
constexpr auto kDefaultTaken = "Принимаем значение параметра \"%s\" равным %d\n"_cp866;
constexpr auto kNoConfigFile = "Нет файла конфигурации: %s\n"_cp866;
constexpr auto kDefaultOutputNotice = "По умолчанию: вывод в файл %s\n"_cp866;

constexpr auto kLibNameDescription = "\n(путь к файлу библиотеки задач"_cp866;
constexpr auto kManyTaskDescription = "\n(количество задач за сеанс"_cp866;
constexpr auto kManyTaskTooLarge = "Число задач в библиотеке меньше требуемого !"_cp866;
// The blank between the double quotes is replaced by the mark's digit.
constexpr auto kMarkKeyTemplate = "Mark "_cp866;
constexpr auto kMarkDescriptionTemplate = "\n(определяющем уровень отметки \" \""_cp866;
constexpr auto kMarkTooLargeTemplate = "Даже решив все задачи нельзя получить отметку \" \""_cp866;
constexpr auto kTotalTimeDescription = "\n(время на решение всех задач"_cp866;
constexpr auto kTimeOverflow = "Переполнение счетчика времени (9 часов) !"_cp866;
constexpr auto kTaskTimeDescription = "\n(время решения каждой задачи"_cp866;
constexpr auto kTaskTimeTooLarge =
    "На одну задачу отведено времени больше чем на все задание!"_cp866;
constexpr auto kShowTimeDescription = "\n(начало отсчета оставшегося времени"_cp866;
constexpr auto kPersonsDescription = "\n(файл-список опрашиваемых"_cp866;
constexpr auto kOutputDescription = "\n(имя файла или устройства для вывода результатов"_cp866;
constexpr auto kShowYesDescription = "\n(показ сообщения о правильности"_cp866;
constexpr auto kShowYesTooLarge =
    "Параметр Show-Yes может принимать лишь 2 значения:\n\t1 - выключить сообщение\n\t2 - включить"_cp866;

constexpr std::int16_t kTimeLimitSeconds = 32400;  // 9 hours

char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The line's first n characters equal the key, ASCII letters in either case.
bool KeyMatches(const char* line, const char* key, std::size_t n) {
  // A line shorter than the key stops the loop at its NUL, which differs from the key's character
  // there. Only the beginning is compared, so "ManyTask 20" and "ManyTask20" both match ManyTask.
  for (std::size_t i = 0; i < n; ++i) {
    if (AsciiLower(line[i]) != AsciiLower(key[i])) return false;
  }
  return true;
}

// At most kPathChars characters of the value into a path field.
void CopyPath(char* field, const char* value) {
  // A longer value is cut without a message. The field needs kPathChars + 1 bytes, as the NUL goes
  // behind the last character copied.
  std::size_t i = 0;
  for (; i < static_cast<std::size_t>(kPathChars) && value[i] != '\0'; ++i) field[i] = value[i];
  field[i] = '\0';
}

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The template with the blank between its two double quotes replaced by
// the digit; the key template has its last character replaced.
void FillQuotedDigit(std::string_view text, char digit, char* out) {
  // The buffer needs one byte more than the text, since a view's size leaves out the NUL.
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    if (out[i] == '"' && out[i + 1] == ' ' && out[i + 2] == '"') {
      out[i + 1] = digit;
      return;
    }
  }
}

void PrintMissing(const char* file_name, const char* key, const char* description) {
  platform::Print(kMissingParameter.data(), file_name, key, description);
}

// The handle goes back to -1, the same value that ResetConfiguration gives it, so a closed
// handle's number is not kept.
void CloseConfiguration() {
  platform::CloseHandle(ConfigHandle);
  ConfigHandle = -1;
}

// Opens the named file, else the file of that name beside the program.
std::int16_t OpenConfigFile(std::int16_t argc, char** argv) {
  const std::int16_t handle = platform::OpenFile(ConfigFileName, platform::OpenMode::ReadOnly);
  if (handle >= 0 || argc < 1 || argv[0] == nullptr) return handle;
  // The program's folder is everything up to its path's last separator;
  // a path without one names no other folder than the current one.
  const std::string_view program_path = argv[0];
  const std::size_t separator = program_path.find_last_of("/\\");
  if (separator == std::string_view::npos) return -1;
  // The separator stays in the folder part: /opt/kv/host and KVALCONF give /opt/kv/KVALCONF.
  std::string beside(program_path.substr(0, separator + 1));
  beside += ConfigFileName;
  return platform::OpenFile(beside.c_str(), platform::OpenMode::ReadOnly);
}

}  // namespace

// Reads leading blanks, one sign and digits, and stops at the first other character. Text without
// digits gives 0, which ReadNumericParameter then refuses; values out of range are held at the
// nearest 32-bit limit.
std::int32_t ReadDecimal32(const char* text) {
  const char* p = text;
  while (IsCSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  std::int64_t magnitude = 0;
  // One above the largest positive value, so that -2147483648 still comes out exactly; a positive
  // 2147483648 is lowered to 2147483647 below.
  constexpr std::int64_t kCeiling = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  for (; *p >= '0' && *p <= '9'; ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    // Clamping after each digit keeps the next multiplication far inside 64 bits, however many
    // digits follow.
    if (magnitude > kCeiling) magnitude = kCeiling;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

// Gives the text behind the key on the first line that begins with it, without the blanks and tabs
// between; a repeated key further down has no effect. The value buffer needs kValueBytes, as the
// rest of a full line may land in it.
std::int16_t FindConfigValue(const char* key, char* value) {
  const std::size_t n = std::strlen(key);
  platform::SeekHandle(ConfigHandle, 0, platform::SeekOrigin::Start);
  char line[kLineLimit + 1] = {};
  for (;;) {
    const std::int16_t result = ReadTextLine(ConfigHandle, line, kLineLimit);
    // A key on a last line without a line end arrives with -1.
    if (KeyMatches(line, key, n)) {
      const char* rest = line + n;
      while (*rest == ' ' || *rest == '\t') ++rest;
      std::strcpy(value, rest);
      return 0;
    }
    if (result != 0) {
      // Callers may use the value even after a failure: LoadConfiguration copies this empty text
      // into Persons.
      value[0] = '\0';
      return -1;
    }
  }
}

// Accepts 1 up to the limit and takes the default for anything else. With a limit of 20, "25"
// prints the number and the too-large text, while "0" prints the number alone. The default itself
// is not checked against the limit.
std::int16_t ReadNumericParameter(const char* key, const char* description,
                                  const char* too_large_text, std::int16_t limit,
                                  std::int16_t default_value) {
  char value[kValueBytes] = {};
  if (FindConfigValue(key, value) != 0) {
    PrintMissing(kDefaultConfigName, key, description);
  } else {
    const std::int32_t number = ReadDecimal32(value);
    // The limit is a 16-bit value, so the narrowing can't lose anything once the range is checked.
    if (number >= 1 && number <= std::int32_t{limit}) return static_cast<std::int16_t>(number);
    platform::Print(kInvalidNumber.data(), static_cast<long>(number), key, description);
    if (number > std::int32_t{limit} && too_large_text != nullptr)
      platform::Print("%s\n", too_large_text);
  }
  platform::Print(kDefaultTaken.data(), key, static_cast<int>(default_value));
  return default_value;
}

std::int16_t LoadConfiguration(std::int16_t argc, char** argv) {
  ConfigFileName = argc >= 2 ? argv[1] : kDefaultConfigName;
  ConfigHandle = OpenConfigFile(argc, argv);
  if (ConfigHandle < 0) {
    platform::Print(kNoConfigFile.data(), ConfigFileName);
    return -1;
  }

  char value[kValueBytes] = {};
  if (FindConfigValue("Libname", value) != 0) {
    PrintMissing(ConfigFileName, "Libname", kLibNameDescription.data());
    CloseConfiguration();
    return -1;
  }
  CopyPath(LibName, value);
  // Has to come before ManyTask is read, because LibraryTaskCount serves there as both limit and
  // default.
  if (OpenTaskLibrary(LibName, ConfigFileName) != 0) {
    CloseConfiguration();
    return -1;
  }

  ManyTask = ReadNumericParameter("ManyTask", kManyTaskDescription.data(), kManyTaskTooLarge.data(),
                                  LibraryTaskCount, LibraryTaskCount);

  for (int i = 0; i < 3; ++i) {
    const char digit = static_cast<char>('3' + i);
    char key[kMarkKeyTemplate.size() + 1] = {};
    char description[kMarkDescriptionTemplate.size() + 1] = {};
    char too_large[kMarkTooLargeTemplate.size() + 1] = {};
    std::memcpy(key, kMarkKeyTemplate.data(), kMarkKeyTemplate.size());
    key[kMarkKeyTemplate.size() - 1] = digit;
    FillQuotedDigit(kMarkDescriptionTemplate, digit, description);
    FillQuotedDigit(kMarkTooLargeTemplate, digit, too_large);
    // Multiplied in 32 bits, since 18 * 32767 doesn't fit in 16. The division rounds down: a
    // ManyTask of 7 gives 84, 105 and 126 twentieths, so the defaults are 4, 5 and 6.
    const std::int32_t twentieths = std::int32_t{MarkDefaults[i]} * ManyTask;
    MarkThreshold[i] = ReadNumericParameter(key, description, too_large, ManyTask,
                                            static_cast<std::int16_t>(twentieths / 20));
  }

  TotalTime = ReadNumericParameter("TotalTime", kTotalTimeDescription.data(), kTimeOverflow.data(),
                                   kTimeLimitSeconds, kTimeLimitSeconds);
  // The total just read is the limit and also the default, so one task never gets more time than
  // the whole test.
  TaskTime = ReadNumericParameter("TaskTime", kTaskTimeDescription.data(), kTaskTimeTooLarge.data(),
                                  TotalTime, TotalTime);
  ShowTime = ReadNumericParameter("ShowTime", kShowTimeDescription.data(), kTimeOverflow.data(),
                                  kTimeLimitSeconds, kTimeLimitSeconds);

  if (FindConfigValue("Persons", value) != 0) {
    PrintMissing(ConfigFileName, "Persons", kPersonsDescription.data());
  }
  // Without the key the value is empty, and so is Persons; IdentifyCandidate then skips the list
  // lookup and asks for the name.
  CopyPath(Persons, value);

  if (FindConfigValue("Output", value) != 0) {
    PrintMissing(ConfigFileName, "Output", kOutputDescription.data());
    CopyPath(Output, kDefaultOutput);
    platform::Print(kDefaultOutputNotice.data(), Output);
  } else {
    CopyPath(Output, value);
  }

  // The file's 1 and 2 are stored as 0 and 1. A missing or invalid value counts as 2, which leaves
  // the message on.
  ShowVerdict = static_cast<std::int16_t>(
      ReadNumericParameter("Show-Yes", kShowYesDescription.data(), kShowYesTooLarge.data(), 2, 2) -
      1);

  CloseConfiguration();
  return 0;
}

// Forgets the handle without closing it. LoadConfiguration closes the file on each of its ways out
// after a successful open, so none is left open between loads.
void ResetConfiguration() {
  ConfigFileName = kDefaultConfigName;
  ConfigHandle = -1;
}

}  // namespace kv::program
