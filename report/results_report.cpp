// SPDX-License-Identifier: Apache-2.0
#include "report/results_report.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "candidate/identification.h"
#include "common/cp866.h"
#include "config/text_file.h"
#include "library/task_library.h"
#include "machine/host_link.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/graphics_kernel.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "platform/results_spool.h"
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
    "Таблица НЕ сохранена в %s: ошибка записи (нет места на диске?).\n"_cp866;
constexpr auto kFileAsItWasScreenOnly =
    "Файл оставлен как был, таблица есть только на экране.\n"_cp866;
constexpr auto kFileAsItWas = "Файл оставлен как был.\n"_cp866;
constexpr auto kPartialTableLeft =
    "Файл вернуть НЕ удалось: с байта %ld в нём осталась неполная таблица.\n"_cp866;
constexpr auto kFileStateUnknown =
    "Файл вернуть НЕ удалось: в нём может остаться неполная таблица.\n"_cp866;
constexpr auto kDeviceFailed = "Таблица НЕ выведена на %s: устройство не отвечает.\n"_cp866;
constexpr auto kStoppedAtPrinter = "Станция остановлена до печати таблицы.\n"_cp866;
constexpr auto kTableKept = "Таблица сохранена в %s\n"_cp866;
constexpr auto kTableNotKept =
    "Сохранить её в запасной файл тоже не удалось, таблица есть только на экране.\n"_cp866;

// The most a write service call takes at once (its count is 16 bits).
constexpr std::size_t kWriteChunkBytes = 16 * 1024;

// The table being reported: its bytes as the results file holds them, and
// where each piece of it ends. A table of ManyTask cells can pass any fixed
// buffer that fits the program's memory, so it is kept in the host's.
struct TableBytes {
  std::string bytes;
  std::vector<std::size_t> piece_ends;

  void Add(const void* piece, std::size_t count) {
    bytes.append(static_cast<const char*>(piece), count);
    piece_ends.push_back(bytes.size());
  }
  template <typename Each>
  void ForEachPiece(Each each) const {
    std::size_t begin = 0;
    for (const std::size_t end : piece_ends) {
      each(bytes.data() + begin, static_cast<std::uint16_t>(end - begin));
      begin = end;
    }
  }
};

TableBytes table;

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

void AddTaskCell(const TaskResult& result) {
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
  table.Add(cell.data(), Length(cell, formatted));
}

// The whole table of the first count answer-sheet entries.
void MakeTable(std::int16_t count, const char* personal, std::uint16_t personal_bytes) {
  table = TableBytes{};
  table.Add(kTableTopLine.data(), kTableTopLine.size());
  table.Add(personal, personal_bytes);
  table.Add(kTableHeading.data(), kTableHeading.size());
  int column = 0;
  for (std::int16_t i = 0; i < count; ++i) {
    AddTaskCell(GetTaskResult(i));
    if (++column == kCellsPerRow) {
      column = 0;
      table.Add(kRowEnd.data(), kRowEnd.size());
    }
  }
  if (column != 0) {
    for (; column < kCellsPerRow; ++column) table.Add(kFillerCell.data(), kFillerCell.size());
    table.Add(kRowEnd.data(), kRowEnd.size());
  }
  table.Add(kTableBottomLine.data(), kTableBottomLine.size());
}

// A piece of the table on the screen and the output; once the output has
// refused a piece it gets no more.
void WriteTablePart(std::int16_t handle, const void* bytes, std::uint16_t count) {
  if (!table_whole) handle = platform::kStdOutHandle;
  if (!EchoWrite(handle, bytes, count) && handle != platform::kStdOutHandle) table_whole = false;
}

// The table to a file in as few writes as the service takes (one for any
// usual table), so that a station killed meanwhile rarely leaves it cut,
// and committed. Whether the file took it whole.
bool WriteTableToFile(std::int16_t handle) {
  std::string_view rest = table.bytes;
  while (!rest.empty()) {
    const std::size_t chunk = std::min(rest.size(), kWriteChunkBytes);
    if (platform::WriteHandle(handle, rest.data(), static_cast<std::uint16_t>(chunk)) !=
        static_cast<std::int16_t>(chunk)) {
      return false;
    }
    rest.remove_prefix(chunk);
  }
  // A disk that is full shows at the latest when the file is committed.
  return platform::CommitFile(handle) == 0;
}

// Keeps the table in the spool: the line that says where it is now, or
// that it is nowhere but on the screen.
std::string KeepTable() {
  const std::optional<std::filesystem::path> kept = platform::SpoolResultsTable(table.bytes);
  if (!kept) return std::string(kTableNotKept);
  std::array<char, 512> line{};
  std::snprintf(line.data(), line.size(), kTableKept.data(),
                platform::ScreenText(kept->string()).c_str());
  return line.data();
}

// Text on the screen, and the same as one note for the operator.
void Tell(const std::string& text, const std::string& note) {
  platform::Print("%s", text.c_str());
  platform::NoteForOperator(note);
}

// An output that could not be opened: the screen has said so before the
// table; where the table went follows it.
void ReportUnopenedOutput(const std::string& reason) {
  const std::string kept = KeepTable();
  std::array<char, 256> cannot_open{};
  std::snprintf(cannot_open.data(), cannot_open.size(),
                "Не могу открыть %s для вывода результатов"_cp866.data(), Output);
  std::string note = cannot_open.data();
  if (!reason.empty()) note += " (" + platform::ScreenText(reason) + ")";
  Tell(kept, note + ". " + kept);
}

// A file that did not take the table whole gets its old bytes and length
// back; what it holds then is read back, not assumed.
void ReportUnsavedFile(std::int16_t handle, const AppendUndo& undo) {
  const std::int16_t restored = UndoAppend(handle, undo) == 0 ? 1 : HoldsNotedBytes(handle, undo);
  const std::string kept = KeepTable();
  const bool is_kept = kept != std::string_view(kTableNotKept);
  std::array<char, 256> line{};
  std::snprintf(line.data(), line.size(), kTableNotSaved.data(), Output);
  std::string text = line.data();
  if (restored == 1) {
    text += is_kept ? std::string(kFileAsItWas) + kept : std::string(kFileAsItWasScreenOnly);
  } else {
    if (restored == 0) {
      std::snprintf(line.data(), line.size(), kPartialTableLeft.data(),
                    static_cast<long>(undo.position));
      text += line.data();
    } else {
      text += kFileStateUnknown;
    }
    text += kept;
  }
  Tell(std::string(kErrorHead) + text, text);
}

// A device that refused the table (a port with nothing behind it).
void ReportDeviceFailure() {
  std::array<char, 256> line{};
  std::snprintf(line.data(), line.size(), kDeviceFailed.data(), Output);
  const std::string text = line.data() + KeepTable();
  Tell(std::string(kErrorHead) + text, text);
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

  std::string open_failure;
  std::int16_t handle = platform::OpenFile(Output, platform::OpenMode::ReadWrite);
  // Created only when it is still missing: a station that made it in the
  // meantime may already have written to it, so it is opened, not cut.
  if (handle == -1) handle = platform::CreateNewFile(Output, platform::kArchiveAttribute);
  if (handle == -1) {
    open_failure = platform::LastFileFailure();
    handle = platform::OpenFile(Output, platform::OpenMode::ReadWrite);
  }
  // The library itself is no results file: a table in it would spoil it.
  if (handle != -1 && platform::SameFile(handle, LibraryHandle)) {
    platform::CloseHandle(handle);
    handle = -1;
    open_failure = "it is the task library";
  }
  const bool opened = handle != -1;
  if (!opened) {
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
  MakeTable(count, personal.data(), Length(personal, personal_formatted));

  const bool is_device = platform::IsCharacterDevice(handle);
  AppendUndo undo;
  if (!is_device) {
    SeekToEndMark(handle, kEndMarkWindow);
    undo = NoteAppend(handle);
  } else if (handle == platform::kPrinterHandle) {
    // The operator may end the run while the dialog waits for a key: the
    // finished table is kept before the station ends.
    try {
      handle = PrinterDialog(handle);
    } catch (const machine::ProcessExit&) {
      const std::string kept = KeepTable();
      Tell(std::string(kStoppedAtPrinter) + kept, std::string(kStoppedAtPrinter) + kept);
      throw;
    }
  }

  const bool is_file = !is_device;
  if (is_file && opened) {
    // The file first, then the screen: a table shown is a table written.
    table_whole = WriteTableToFile(handle);
    table.ForEachPiece(
        [](const char* bytes, std::uint16_t n) { EchoWrite(platform::kStdOutHandle, bytes, n); });
  } else {
    table_whole = true;
    table.ForEachPiece(
        [handle](const char* bytes, std::uint16_t n) { WriteTablePart(handle, bytes, n); });
  }

  if (!opened) {
    ReportUnopenedOutput(open_failure);
  } else if (!table_whole) {
    if (is_file) {
      ReportUnsavedFile(handle, undo);
    } else {
      ReportDeviceFailure();
    }
  }

  // Files are closed, and so are devices opened by name, so that a long run
  // does not use up the handles; the screen and the standard printer stay.
  if (handle != platform::kStdOutHandle && handle != platform::kPrinterHandle) {
    platform::CloseHandle(handle);
  }

  platform::PutLine("ДО СВИДАНИЯ! .\nВсего Вам доброго !       ."_cp866);
  return platform::ReadKey() == machine::kKeyEsc ? -1 : 0;
}

}  // namespace kv::program
