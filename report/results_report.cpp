#include "report/results_report.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "candidate/identification.h"
#include "common/cp866.h"
#include "config/text_file.h"
#include "library/task_library.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/graphics_kernel.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "platform/time_services.h"
#include "state/test_parameters.h"
#include "state/test_state.h"

namespace kv::program {

namespace {

using namespace kv::literals;

// The table is 78 characters wide; lines end with CR LF. The personal part
// has separators at 6, 47 and 68; the cell part seven cells of 11, cell k
// from 11k, with inner separators at 11k + 4 and 11k + 7.
constexpr int kTableWidth = 78;
constexpr int kFrameLineBytes = kTableWidth + 2;
constexpr int kCellsPerRow = 7;
constexpr int kCellChars = 11;
constexpr std::array<int, 3> kPersonalSeparators = {6, 47, 68};
constexpr int kPrinterPort = 0;
// Out of paper or I/O error: not ready.
constexpr std::uint8_t kPrinterNotReadyMask = 0x18;
constexpr std::uint8_t kPrinterInitArgument = 0x18;

constexpr char Box(std::string_view cp866) {
  return cp866[0];
}

struct FrameGlyphs {
  char left;
  char cell_edge;  // at 11k, k = 1 to 6
  char inner;      // at 11k + 4 and 11k + 7
  char personal;   // at 6, 47 and 68, or 0 for none
  char right;
};

using FrameLine = std::array<char, kFrameLineBytes>;

constexpr FrameLine MakeFrameLine(const FrameGlyphs& g) {
  FrameLine line{};
  for (char& c : line) c = Box("═"_cp866);
  line[0] = g.left;
  for (int k = 0; k < kCellsPerRow; ++k) {
    if (k > 0) line[kCellChars * k] = g.cell_edge;
    line[kCellChars * k + 4] = g.inner;
    line[kCellChars * k + 7] = g.inner;
  }
  if (g.personal != 0) {
    for (const int p : kPersonalSeparators) line[p] = g.personal;
  }
  line[kTableWidth - 1] = g.right;
  line[kTableWidth] = '\r';
  line[kTableWidth + 1] = '\n';
  return line;
}

constexpr FrameLine MakeTopLine() {
  FrameLine line{};
  for (char& c : line) c = Box("═"_cp866);
  line[0] = Box("╔"_cp866);
  for (const int p : kPersonalSeparators) line[p] = Box("╤"_cp866);
  line[kTableWidth - 1] = Box("╗"_cp866);
  line[kTableWidth] = '\r';
  line[kTableWidth + 1] = '\n';
  return line;
}

constexpr FrameLine kTableTopLine = MakeTopLine();
constexpr FrameLine kHeadingTop =
    MakeFrameLine({Box("╠"_cp866), Box("╦"_cp866), Box("╤"_cp866), Box("╧"_cp866), Box("╣"_cp866)});
constexpr FrameLine kHeadingBottom =
    MakeFrameLine({Box("╠"_cp866), Box("╬"_cp866), Box("╪"_cp866), 0, Box("╣"_cp866)});
constexpr FrameLine kBottomFrame =
    MakeFrameLine({Box("╚"_cp866), Box("╩"_cp866), Box("╧"_cp866), 0, Box("╝"_cp866)});

// Latin B, a, p and O stand beside Cyrillic т and Врм.
constexpr std::string_view kHeadingCell = "║Bap│Oт│Врм"_cp866;
constexpr std::string_view kFillerCell = "║...│..│..."_cp866;
constexpr std::string_view kRowEnd = "║\r\n"_cp866;

constexpr std::array<char, 3 * kFrameLineBytes> MakeHeading() {
  std::array<char, 3 * kFrameLineBytes> heading{};
  std::size_t n = 0;
  for (const char c : kHeadingTop) heading[n++] = c;
  for (int k = 0; k < kCellsPerRow; ++k) {
    for (const char c : kHeadingCell) heading[n++] = c;
  }
  for (const char c : kRowEnd) heading[n++] = c;
  for (const char c : kHeadingBottom) heading[n++] = c;
  return heading;
}

constexpr auto kTableHeading = MakeHeading();

constexpr std::array<char, kFrameLineBytes + 1> MakeBottomLine() {
  std::array<char, kFrameLineBytes + 1> line{};
  for (std::size_t i = 0; i < kBottomFrame.size(); ++i) line[i] = kBottomFrame[i];
  line[kFrameLineBytes] = kEndMark;
  return line;
}

constexpr auto kTableBottomLine = MakeBottomLine();

static_assert(kHeadingCell.size() == kCellChars && kFillerCell.size() == kCellChars);

constexpr auto kErrorHead = "\t!\t!\tОшибка!\n"_cp866;
constexpr auto kTableNotSaved =
    "Таблица НЕ сохранена в %s: ошибка записи (нет места на диске?).\n"
    "Файл оставлен как был, таблица есть только на экране.\n"_cp866;

// Whether the output has taken every byte of the table so far.
bool table_whole = true;

// Readiness dialog of the standard printer. The handle that gets the
// table: the printer's, or the screen's when the candidate gives up.
std::int16_t PrinterDialog(std::int16_t handle) {
  platform::PutLine("Внимание! Результаты будут направлены на принтер."_cp866);
  for (;;) {
    const std::uint8_t status = platform::PrinterInitialise(kPrinterPort, kPrinterInitArgument);
    if ((status & kPrinterNotReadyMask) == 0) return handle;
    platform::PutLine(
        "**** Принтер не готов !\n<ESC>  - отказаться от печати.\n<Ввод> - начать печатать.\n"
        "Другая клавиша - проверить готовность."_cp866);
    const machine::KeyCode key = platform::ReadKey();
    if (key == machine::kKeyEsc) return platform::kStdOutHandle;
    if (key == machine::kKeyEnter) return handle;
  }
}

// Formatted text as written; a value wider than its field makes it longer.
template <std::size_t N>
std::uint16_t Length(const std::array<char, N>& /*buffer*/, int formatted) {
  if (formatted < 0) return 0;
  return static_cast<std::uint16_t>(
      std::min<std::size_t>(static_cast<std::size_t>(formatted), N - 1));
}

// A piece of the table on the screen and the output; once the output has
// refused a piece it gets no more.
void WriteTablePart(std::int16_t handle, const void* bytes, std::uint16_t count) {
  if (!table_whole) handle = platform::kStdOutHandle;
  if (!EchoWrite(handle, bytes, count) && handle != platform::kStdOutHandle) table_whole = false;
}

void WriteTaskCell(std::int16_t handle, const TaskResult& result) {
  std::array<char, 32> cell{};
  int formatted = 0;
  if (result.Outcome == kOutcomeCorrect) {
    formatted = std::snprintf(cell.data(), cell.size(), "║%3d│Ok│%3d"_cp866.data(),
                              int{result.TaskNumber}, int{result.Seconds});
  } else if (result.Outcome == kOutcomeTimeOut) {
    // Number sign, Latin B, p, e, Cyrillic м, я.
    formatted =
        std::snprintf(cell.data(), cell.size(), "║%3d│#Bpeмя"_cp866.data(), int{result.TaskNumber});
  } else {
    formatted =
        std::snprintf(cell.data(), cell.size(), "║%3d│%2u│%3d"_cp866.data(), int{result.TaskNumber},
                      unsigned{result.Outcome}, int{result.Seconds});
  }
  WriteTablePart(handle, cell.data(), Length(cell, formatted));
}

// The output of an unsaved table is left as it was (a file gets its old
// bytes and length back), and the screen and the operator are told.
void ReportUnsavedTable(std::int16_t handle, const AppendUndo& undo) {
  if (!platform::IsCharacterDevice(handle)) UndoAppend(handle, undo);
  std::array<char, 256> text{};
  std::snprintf(text.data(), text.size(), kTableNotSaved.data(), Output);
  platform::Print("%s%s", kErrorHead.data(), text.data());
  platform::NoteForOperator(text.data());
}

}  // namespace

bool EchoWrite(std::int16_t handle, const void* bytes, std::uint16_t count) {
  const std::int16_t shown = platform::WriteHandle(platform::kStdOutHandle, bytes, count);
  if (handle == platform::kStdOutHandle) return shown == static_cast<std::int16_t>(count);
  return platform::WriteHandle(handle, bytes, count) == static_cast<std::int16_t>(count);
}

char MarkDigit(std::int16_t score) {
  int m = 3;
  while (m > 0 && MarkThreshold[m - 1] > score) --m;
  return static_cast<char>('2' + m);
}

std::int16_t ReportResults(std::int16_t count) {
  platform::RestoreCrtMode();

  std::int16_t handle = platform::OpenFile(Output, platform::OpenMode::ReadWrite);
  // Created only when it is still missing: a station that made it in the
  // meantime may already have written to it, so it is opened, not cut.
  if (handle == -1) handle = platform::CreateNewFile(Output, platform::kArchiveAttribute);
  if (handle == -1) handle = platform::OpenFile(Output, platform::OpenMode::ReadWrite);
  // The library itself is no results file: a table in it would spoil it.
  if (handle != -1 && platform::SameFile(handle, LibraryHandle)) {
    platform::CloseHandle(handle);
    handle = -1;
  }
  if (handle == -1) {
    platform::Print("Не могу открыть %s для вывода результатов\n"_cp866.data(), Output);
    handle = platform::kStdOutHandle;
  }

  const platform::Date today = platform::GetDate();

  std::array<char, 160> personal{};
  // "ceк": Latin c and e, Cyrillic к. The frame holds two positions for the
  // year, so it is printed modulo 100 ("26" for 2026, "00" for 2000).
  const int personal_formatted =
      std::snprintf(personal.data(), personal.size(),
                    "║%5d│%-36.36s  %1c │%2d из %-2d за %3d ceк │%2d/%.2d/%.2d║\r\n"_cp866.data(),
                    int{PersonalNumber}, CandidateName, MarkDigit(Score), int{Score}, int{ManyTask},
                    int{TestSeconds}, int{today.day}, int{today.month}, today.year % 100);

  const bool is_device = platform::IsCharacterDevice(handle);
  AppendUndo undo;
  if (!is_device) {
    SeekToEndMark(handle, kEndMarkWindow);
    undo = NoteAppend(handle);
  } else if (handle == platform::kPrinterHandle) {
    handle = PrinterDialog(handle);
  }

  table_whole = true;
  WriteTablePart(handle, kTableTopLine.data(), kTableTopLine.size());
  WriteTablePart(handle, personal.data(), Length(personal, personal_formatted));
  WriteTablePart(handle, kTableHeading.data(), kTableHeading.size());

  int column = 0;
  for (std::int16_t i = 0; i < count; ++i) {
    WriteTaskCell(handle, GetTaskResult(i));
    if (++column == kCellsPerRow) {
      column = 0;
      WriteTablePart(handle, kRowEnd.data(), static_cast<std::uint16_t>(kRowEnd.size()));
    }
  }
  if (column != 0) {
    for (; column < kCellsPerRow; ++column) {
      WriteTablePart(handle, kFillerCell.data(), static_cast<std::uint16_t>(kFillerCell.size()));
    }
    WriteTablePart(handle, kRowEnd.data(), static_cast<std::uint16_t>(kRowEnd.size()));
  }
  WriteTablePart(handle, kTableBottomLine.data(), kTableBottomLine.size());

  // A disk that is full shows at the latest when the file is committed.
  if (table_whole && !is_device && platform::CommitFile(handle) != 0) table_whole = false;
  if (!table_whole) ReportUnsavedTable(handle, undo);

  // Files are closed, and so are devices opened by name, so that a long run
  // does not use up the handles; the screen and the standard printer stay.
  if (handle != platform::kStdOutHandle && handle != platform::kPrinterHandle) {
    platform::CloseHandle(handle);
  }

  platform::PutLine("ДО СВИДАНИЯ! .\nВсего Вам доброго !       ."_cp866);
  return platform::ReadKey() == machine::kKeyEsc ? -1 : 0;
}

}  // namespace kv::program
