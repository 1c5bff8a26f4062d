// SPDX-License-Identifier: Apache-2.0
#include "candidate/identification.h"

#include <cstdio>
#include <cstring>

#include "common/cp866.h"
#include "config/text_file.h"
#include "platform/classroom.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/keyboard.h"
#include "state/test_parameters.h"

namespace kv::program {

namespace {

using namespace kv::literals;

// A typed number line keeps this many characters; only the first few count.
constexpr int kNumberLineChars = 29;
constexpr int kNumberChars = 5;

constexpr const char* kDefaultPersons = "students.nam";

bool IsNumberSpace(char c) {
  return c == ' ' || (c >= '\x09' && c <= '\x0D');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
// Blanks, dots, tabs and digits stand between a list line's start and the
// name; the number is part of that run, a sign is not.
bool IsSeparator(char c) {
  return c == ' ' || c == '.' || c == '\t' || IsDigit(c);
}

void CopyName(const char* name) {
  std::strncpy(CandidateName, name, kNameChars);
  CandidateName[kNameChars] = '\0';
}

constexpr auto kDamagedList =
    "\t!\t!\tОшибка!\nФайл-список %s испорчен: в нём есть нулевые байты\n"_cp866;

// A text file never holds a NUL byte: a list that does is some other file
// named by mistake (a task library, say) or a damaged one, and is neither
// searched nor written to. Only the content that a scan reads counts, as
// ReadTextLine walks it: up to the first end mark that does not stand
// right behind a CR (the byte behind a CR is dropped unread, whatever it
// is). The position is back at the start afterwards.
bool IsDamagedList(std::int16_t handle) {
  char chunk[512] = {};
  bool found = false;
  bool behind_cr = false;
  bool at_end_mark = false;
  while (!found && !at_end_mark) {
    const std::int16_t got = platform::ReadHandle(handle, chunk, sizeof chunk);
    if (got <= 0) break;
    for (std::int16_t i = 0; i < got && !found && !at_end_mark; ++i) {
      const char c = chunk[i];
      if (behind_cr) {
        behind_cr = false;
      } else if (c == kEndMark) {
        at_end_mark = true;
      } else {
        found = c == '\0';
        behind_cr = c == '\r';
      }
    }
  }
  platform::SeekHandle(handle, 0, platform::SeekOrigin::Start);
  if (found) platform::Print(kDamagedList.data(), Persons);
  return found;
}

// Looks PersonalNumber up in the open list, asking for a new number after
// each refused name. 1: a listed name was confirmed; 0: the number is not
// listed; -1: cancelled at a new number. Every line read is shown; in a
// private classroom only the candidate's own, and a number not listed is
// said to be so.
std::int16_t ScanPersons(std::int16_t handle) {
  const bool discreet = platform::PrivateClassroom();
  char line[kLineLimit + 1] = {};
  for (;;) {
    const bool at_end = ReadTextLine(handle, line, kLineLimit) != 0;
    const bool found = NumberValue(line) == PersonalNumber;
    if (!discreet || found) platform::PutLine(line);
    if (found) {
      const char* name = NameInLine(line);
      platform::Print("Вы %s ?\nНажмите <Ввод> если это верно.\n"_cp866.data(), name);
      if (platform::ReadKey() == machine::kKeyEnter) {
        CopyName(name);
        for (char& c : CandidateName) {
          if (c == '\t') c = ' ';
        }
        return 1;
      }
      platform::PutLine("Если вы ошиблись номером - введите его заново.\n"_cp866);
      PersonalNumber = ReadPersonalNumber();
      if (PersonalNumber == -1) return -1;
      platform::SeekHandle(handle, 0, platform::SeekOrigin::Start);
      continue;
    }
    if (at_end) {
      if (discreet) platform::PutLine("Ваш номер не найден"_cp866);
      return 0;
    }
  }
}

constexpr auto kErrorHead = "\t!\t!\tОшибка!\n"_cp866;
constexpr auto kLineNotSaved =
    "Регистрация НЕ записана в файл-список %s: ошибка записи\n"
    "(нет места на диске?). Файл оставлен как был.\n"_cp866;
constexpr auto kPressAnyKey = "Нажмите любую клавишу."_cp866;

// What the list's last line lacks of its line end, so that a registration
// line never joins it: "" when a CR and the byte behind it (whatever it is,
// as reading takes it) end it, or at the start.
const char* LineEndBefore(std::int16_t handle) {
  const std::int64_t position = platform::SeekHandle(handle, 0, platform::SeekOrigin::Current);
  if (position <= 0) return "";
  char last[2] = {};
  const std::int32_t back = position >= 2 ? 2 : 1;
  platform::SeekHandle(handle, -back, platform::SeekOrigin::Current);
  platform::ReadHandle(handle, last + 2 - back, static_cast<std::uint16_t>(back));
  if (last[0] == '\r') return "";
  return last[1] == '\r' ? "\n" : "\r\n";
}

// Writes the candidate's line in front of the persons list's end mark.
void Register() {
  if (Persons[0] == '\0') std::strcpy(Persons, kDefaultPersons);
  std::int16_t handle = platform::OpenFile(Persons, platform::OpenMode::ReadWrite);
  // Created only when it is still missing: a station that made it in the
  // meantime may already have written to it, so it is opened, not cut.
  if (handle == -1) handle = platform::CreateNewFile(Persons, platform::kArchiveAttribute);
  if (handle == -1) handle = platform::OpenFile(Persons, platform::OpenMode::ReadWrite);
  if (handle == -1) {
    platform::PutLine("Не могу открыть файл-список "_cp866);
    return;
  }
  if (IsDamagedList(handle)) {
    platform::CloseHandle(handle);
    return;
  }
  SeekToEndMark(handle, kEndMarkWindow);
  const AppendUndo undo = NoteAppend(handle);
  char line[kNameChars + 18] = {};
  const int length = std::snprintf(line, sizeof line, "%s%5d.\t%s\r\n\x1A", LineEndBefore(handle),
                                   int{PersonalNumber}, CandidateName);
  const auto bytes = static_cast<std::uint16_t>(length);
  const bool whole =
      platform::WriteHandle(handle, line, bytes) == static_cast<std::int16_t>(bytes) &&
      platform::CommitFile(handle) == 0;
  if (!whole) {
    // No cut line stays behind: the list is put back as it was.
    UndoAppend(handle, undo);
    char text[160] = {};
    std::snprintf(text, sizeof text, kLineNotSaved.data(), Persons);
    platform::Print("%s%s", kErrorHead.data(), text);
    platform::NoteForOperator(text);
    // The task screen would hide the message at once.
    platform::PutLine(kPressAnyKey);
    platform::ReadKey();
  }
  platform::CloseHandle(handle);
}

}  // namespace

const char* NameInLine(const char* line) {
  while (*line != '\0' && IsSeparator(*line)) ++line;
  return line;
}

std::int16_t NumberValue(const char* text) {
  while (IsNumberSpace(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  // Accumulated modulo 2^16, which is the two's complement reduction.
  std::uint16_t value = 0;
  for (; IsDigit(*text); ++text) {
    value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(*text - '0'));
  }
  if (negative) value = static_cast<std::uint16_t>(0u - value);
  return static_cast<std::int16_t>(value);
}

std::int16_t WaitFirstKey() {
  const machine::KeyCode key = platform::ReadKey();
  if (key == machine::kKeyEsc) return -1;
  platform::PutBackKey(key);
  return 0;
}

std::int16_t ReadPersonalNumber() {
  for (;;) {
    if (WaitFirstKey() == -1) return -1;
    char line[kNumberLineChars + 1] = {};
    platform::ReadLine(line, kNumberLineChars);
    line[kNumberChars] = '\0';
    const std::int16_t number = NumberValue(line);
    if (number > 0) return number;
    platform::PutLine("Номер набран неверно! Повторите ввод :"_cp866);
  }
}

std::int16_t IdentifyCandidate() {
  platform::PutLine("\nПожалуйста, введите Ваш личный номер :"_cp866);
  PersonalNumber = ReadPersonalNumber();
  if (PersonalNumber == -1) return -1;

  if (Persons[0] != '\0') {
    const std::int16_t handle = platform::OpenFile(Persons, platform::OpenMode::ReadOnly);
    if (handle == -1) {
      platform::Print("\t!\t!\tОшибка!\nНе найден файл-список : %s\n"_cp866.data(), Persons);
    } else if (IsDamagedList(handle)) {
      platform::CloseHandle(handle);
    } else {
      const std::int16_t found = ScanPersons(handle);
      platform::CloseHandle(handle);
      if (found == 1) return 0;
      if (found == -1) return -1;
    }
  }

  // Latin N after two blanks.
  platform::PutLine("Ваша Фамилия и  N группы?:"_cp866);
  if (WaitFirstKey() == -1) return -1;
  CandidateName[0] = '\0';
  platform::ReadLine(CandidateName, kNameChars);
  if (CandidateName[0] == '\0') return -1;

  platform::PutLine("ЖЕЛАЮ ВАМ УДАЧИ !            .\n    НАЖМИТЕ <ESC>    "_cp866);
  if (platform::ReadKey() == machine::kKeyEsc) return 0;
  Register();
  return 0;
}

void ResetIdentification() {
  PersonalNumber = 0;
  std::memset(CandidateName, 0, sizeof CandidateName);
}

}  // namespace kv::program
