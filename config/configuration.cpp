// SPDX-License-Identifier: Apache-2.0
#include "config/configuration.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "common/cp866.h"
#include "config/config_parameters.h"
#include "config/text_file.h"
#include "library/task_library.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "state/test_parameters.h"

namespace kv::program {

using namespace kv::literals;

namespace {

// Finds the configuration file, looks up each key in it and fills the test parameter fields,
// printing a message for what is missing or out of range. LoadConfiguration drives the work: it
// opens the file, reads the library row and opens the library, then takes the other rows in table
// order. FindConfigValue reads through the shared ConfigHandle, so it needs the file open. A
// missing file, a missing library key or a library that fails to open ends the load; other gaps
// fall back to a default or an empty path.
constexpr const char* kDefaultConfigName = "KVALCONF";
// A value line holds at most an 80-character line behind the key.
constexpr std::size_t kValueBytes = kLineLimit + 1;

// Takes file name, key and description in that order; the closing parenthesis pairs with the one
// each description opens.
constexpr auto kMissingParameter =
    "\t#\t#\t#\t#\t#\tВнимание!\nB файле конфигурации %s отсутствует параметр \"%s\" %s)\n"_cp866;
constexpr auto kInvalidNumber = "Недействительное число %ld в параметре \"%s\" %s)\n"_cp866;
constexpr auto kDefaultTaken = "Принимаем значение параметра \"%s\" равным %d\n"_cp866;
constexpr auto kNoConfigFile = "Нет файла конфигурации: %s\n"_cp866;

char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The line's first n characters equal the key, ASCII letters in either case.
bool KeyMatches(const char* line, const char* key, std::size_t n) {
  // A line shorter than the key stops at its NUL, which differs from the key's character there, so
  // nothing behind the terminator is compared.
  for (std::size_t i = 0; i < n; ++i) {
    if (AsciiLower(line[i]) != AsciiLower(key[i])) return false;
  }
  return true;
}

// At most kPathChars characters of the value into a path field.
void CopyPath(char* field, const char* value) {
  std::size_t i = 0;
  for (; i < static_cast<std::size_t>(kPathChars) && value[i] != '\0'; ++i) field[i] = value[i];
  field[i] = '\0';
}

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void PrintMissing(const char* file_name, const char* key, const char* description) {
  platform::Print(kMissingParameter.data(), file_name, key, description);
}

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
  // Keeps the separator: /opt/kval/station gives /opt/kval/, and the file name is appended to
  // that.
  std::string beside(program_path.substr(0, separator + 1));
  beside += ConfigFileName;
  return platform::OpenFile(beside.c_str(), platform::OpenMode::ReadOnly);
}

}  // namespace

std::int32_t ReadDecimal32(const char* text) {
  const char* p = text;
  while (IsCSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  std::int64_t magnitude = 0;
  // One above the 32-bit maximum, 2147483648, so that a minus sign can still reach the smallest
  // 32-bit value.
  constexpr std::int64_t kCeiling = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  for (; *p >= '0' && *p <= '9'; ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    // Capping after every digit keeps the next multiplication by ten far inside 64 bits, however
    // long the run of digits.
    if (magnitude > kCeiling) magnitude = kCeiling;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

std::int16_t FindConfigValue(const char* key, char* value) {
  const std::size_t n = std::strlen(key);
  // Every lookup starts from the top, so keys may stand in any order in the file, and of two lines
  // with the same key the first wins.
  platform::SeekHandle(ConfigHandle, 0, platform::SeekOrigin::Start);
  char line[kLineLimit + 1] = {};
  for (;;) {
    const std::int16_t result = ReadTextLine(ConfigHandle, line, kLineLimit);
    // A key on a last line without a line end arrives with -1.
    if (KeyMatches(line, key, n)) {
      const char* rest = line + n;
      while (*rest == ' ' || *rest == '\t') ++rest;
      // The caller's buffer must hold kValueBytes; the rest of a line is never longer than the
      // line itself.
      std::strcpy(value, rest);
      return 0;
    }
    if (result != 0) {
      value[0] = '\0';
      return -1;
    }
  }
}

std::int16_t ReadNumericParameter(const char* key, const char* description,
                                  const char* too_large_text, std::int16_t minimum,
                                  std::int16_t limit, std::int16_t default_value) {
  char value[kValueBytes] = {};
  if (FindConfigValue(key, value) != 0) {
    PrintMissing(kDefaultConfigName, key, description);
  } else {
    const std::int32_t number = ReadDecimal32(value);
    // Compared in 32 bits before narrowing: 65537 cut to 16 bits would be 1 and pass.
    if (number >= minimum && number <= std::int32_t{limit}) {
      return static_cast<std::int16_t>(number);
    }
    platform::Print(kInvalidNumber.data(), static_cast<long>(number), key, description);
    // A value under the minimum, such as text without digits, which reads as 0, gets only the
    // general message.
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

  const std::span<const ConfigParameter> rows = ConfigParameterRows();
  const ConfigParameter& library = rows.front();
  char value[kValueBytes] = {};
  if (FindConfigValue(library.Key, value) != 0) {
    PrintMissing(ConfigFileName, library.Key, library.Description.data());
    CloseConfiguration();
    return -1;
  }
  CopyPath(library.Path, value);
  // Must come before the loop, because ManyTask's maximum and default are taken from the opened
  // library's task count.
  if (OpenTaskLibrary(library.Path, ConfigFileName) != 0) {
    CloseConfiguration();
    return -1;
  }

  // The rest in the table's order, which is the order of the messages;
  // each bound reads what the rows above have settled.
  for (const ConfigParameter& row : rows.subspan(1)) {
    // StoredLess is taken off a default as well as a read value: Show-Yes 2 is stored as 1, and 1
    // as 0.
    if (row.Kind == ParameterKind::Number) {
      *row.Number = static_cast<std::int16_t>(
          ReadNumericParameter(row.Key, row.Description.data(),
                               row.TooLarge.empty() ? nullptr : row.TooLarge.data(), row.Minimum,
                               BoundValue(row.Maximum), BoundValue(row.Default)) -
          row.StoredLess);
    } else if (FindConfigValue(row.Key, value) == 0) {
      CopyPath(row.Path, value);
    } else {
      PrintMissing(ConfigFileName, row.Key, row.Description.data());
      // The field is filled before the notice, which prints the field itself; Persons ends up
      // empty, Output as kvaler.res.
      CopyPath(row.Path, row.PathDefault == nullptr ? "" : row.PathDefault);
      if (row.PathDefault != nullptr) platform::Print(row.DefaultNotice.data(), row.Path);
    }
  }

  CloseConfiguration();
  return 0;
}

// Restores the start values without closing a handle; LoadConfiguration closes its own before each
// return that follows a successful open.
void ResetConfiguration() {
  ConfigFileName = kDefaultConfigName;
  ConfigHandle = -1;
}

}  // namespace kv::program
