// SPDX-License-Identifier: Apache-2.0
#include "present/task_screen.h"

#include <cstdio>
#include <span>

#include "common/cp866.h"
#include "library/task_record.h"
#include "library/task_selection.h"
#include "platform/console.h"
#include "platform/far_memory.h"
#include "platform/graphics_kernel.h"
#include "platform/keyboard.h"
#include "platform/time_services.h"
#include "present/answer_frame.h"
#include "present/planar_text.h"
#include "present/task_clock.h"
#include "state/test_parameters.h"
#include "state/test_state.h"

namespace kv::program {

using namespace kv::literals;

namespace {

// The N is the Latin letter; the sample text is the Latin capital O.
constexpr auto kTitle = "Задача N%d"_cp866;
constexpr auto kTimeLeft = "Осталось %lu сек на решение %u задач%c"_cp866;
constexpr auto kSample = "O"_cp866;
constexpr auto kCorrect = "Верно!"_cp866;
constexpr auto kWrong = "Ответ неверный"_cp866;
constexpr auto kDamagedRecord = "Задачу N%d нельзя показать: %s\n"_cp866;

// Completes "задач" to the form for a single task (и in code page 866).
constexpr char kSingleTaskEnding = static_cast<char>(0xA8);

constexpr std::uint8_t kCharacterTableVector = 0x43;
constexpr std::int16_t kTitleSize = 3;
constexpr std::int16_t kTimeLeftSize = 2;
constexpr std::int16_t kTimeLeftColour = 1;
constexpr std::int16_t kCorrectFillColour = 1;
constexpr std::int16_t kAnswerTimedOut = -1;
// RunAnswerFrame gives the key as an int16 beside its time-out -1.
constexpr auto kEsc = static_cast<std::int16_t>(machine::kKeyEsc);
constexpr auto kEnter = static_cast<std::int16_t>(machine::kKeyEnter);

// Rows per glyph of the adapter's table in each task mode; any other mode
// keeps the previous height.
void SetGlyphHeight(std::int16_t graphics_mode) {
  switch (graphics_mode) {
    case platform::kModeEga640x200:
      GlyphHeight = 8;
      break;
    case platform::kModeEga640x350:
      GlyphHeight = 14;
      break;
    case platform::kModeVga640x480:
      GlyphHeight = 16;
      break;
    default:
      break;
  }
}

std::int16_t CentreX() {
  return static_cast<std::int16_t>(platform::GetMaxX() >> 1);
}
std::int16_t CentreY() {
  return static_cast<std::int16_t>(platform::GetMaxY() >> 1);
}

// The task number large in the middle, the time still available below it,
// in the driver's default palette.
void DrawTitleScreen(std::int16_t task_index) {
  const std::int16_t xc = CentreX();
  const std::int16_t yc = CentreY();
  char title[32] = {};
  std::snprintf(title, sizeof title, kTitle.data(), task_index + 1);
  platform::SetColour(platform::GetMaxColour());
  DrawCentredText(xc, yc, kTitleSize, title);

  // The smaller of the test's seconds left and what the remaining tasks
  // could use at most, both in 32 bits.
  const auto tasks_left = static_cast<std::int16_t>(ManyTask - task_index);
  const std::int32_t test_left = std::int32_t{TotalTime} - TestSeconds;
  const std::int32_t tasks_most = std::int32_t{tasks_left} * TaskTime;
  const std::int32_t figure = test_left < tasks_most ? test_left : tasks_most;
  const char ending = task_index + 1 == ManyTask ? kSingleTaskEnding : ' ';
  char line[96] = {};
  std::snprintf(line, sizeof line, kTimeLeft.data(),
                static_cast<unsigned long>(static_cast<std::uint32_t>(figure)),
                unsigned{static_cast<std::uint16_t>(tasks_left)}, ending);
  platform::SetColour(kTimeLeftColour);
  const std::int16_t h = platform::TextHeight(kSample.data());
  DrawCentredText(xc, static_cast<std::int16_t>(yc + 3 * h), kTimeLeftSize, line);
}

// A random region, drawn a second time when the first draw hits the
// correct one; the second draw stands whatever it is.
std::int16_t InitialRegion(const TaskRecord& record) {
  auto region = static_cast<std::int16_t>(platform::RandomDraw() % record.ChoiceCount);
  if (region == record.CorrectChoice) {
    region = static_cast<std::int16_t>(platform::RandomDraw() % record.ChoiceCount);
  }
  return region;
}

void SetOutcome(std::int16_t task_index, std::uint8_t outcome) {
  TaskResult entry = GetTaskResult(task_index);
  entry.Outcome = outcome;
  SetTaskResult(task_index, entry);
}

}  // namespace

void SelectGlyphTable(std::int16_t graphics_mode) {
  GlyphTable = platform::GetInterruptVector(kCharacterTableVector);
  SetGlyphHeight(graphics_mode);
}

void DrawTaskPicture(const TaskRecord& record) {
  platform::SetAllPalette(record.Palette);
  platform::ClearViewport();
  for (const TaskImage& image : record.Images) {
    platform::PutImage(image.X, image.Y, image.Blob, 0);
  }
  for (const TaskTextLine& line : record.TextLines) {
    DrawPlanarText(line.Colour, line.X, line.Y, line.Text);
  }
}

void DrawCentredText(std::int16_t x, std::int16_t y, std::int16_t size, const char* text) {
  const platform::TextSettings kept = platform::GetTextSettings();
  platform::SetTextStyle(0, 0, size);
  platform::SetTextJustify(1, 1);
  platform::OutTextXY(x, y, text);
  platform::SetTextStyle(0, 0, 1);
  platform::SetTextJustify(kept.horizontal, kept.vertical);
}

void DrawVerdict(const char* text) {
  const std::int16_t xc = CentreX();
  const std::int16_t yc = CentreY();
  platform::FillEllipse(xc, yc, xc, static_cast<std::int16_t>(3 * platform::TextHeight(text)));
  platform::SetColour(platform::GetMaxColour());
  DrawCentredText(xc, yc, kTitleSize, text);
}

std::int16_t PresentTask(FarBlock record_block, std::int16_t task_index) {
  const RecordReading reading = ReadTaskRecord(
      std::span<const std::uint8_t>(platform::HostPointer(record_block), LoadedRecordBytes));
  if (reading.fault != RecordFault::None) {
    // The library was sound when it was opened; a record that no longer
    // is cannot be shown, and the test cannot go on fairly without it.
    if (GraphicsOpen != 0) platform::RestoreCrtMode();
    platform::Print(kDamagedRecord.data(), task_index + 1,
                    DescribeRecordFault(reading.fault, reading.fault_index).c_str());
    return -1;
  }
  const TaskRecord& record = reading.record;

  if (GraphicsOpen != 0) {
    platform::CloseGraph();
  } else {
    GraphicsOpen = 1;
  }
  std::int16_t driver = platform::kDriverEga;
  std::int16_t mode = record.GraphicsMode;
  platform::InitGraph(&driver, &mode, "");
  SelectGlyphTable(record.GraphicsMode);
  const std::int16_t result = platform::GraphResult();
  if (result != 0) {
    platform::PutLine(platform::GraphErrorMessage(result));
    return -1;
  }

  DrawTitleScreen(task_index);
  platform::SleepOneSecond();
  DrawTaskPicture(record);

  StartTaskClock();
  std::int16_t region = InitialRegion(record);
  // Keys typed during the title screen do not act on the task.
  while (platform::KeyReady()) platform::ReadKey();

  for (;;) {
    const std::int16_t answer = RunAnswerFrame(record.Choice(region));
    if (answer == kAnswerTimedOut) {
      SetOutcome(task_index, kOutcomeTimeOut);
      break;
    }
    if (answer == kEsc) {
      platform::CloseGraph();
      return -1;
    }
    if (answer == kEnter) {
      if (region == record.CorrectChoice) {
        if (ShowVerdict != 0) {
          platform::SetFillStyle(platform::FillPattern::Interleave, kCorrectFillColour);
          DrawVerdict(kCorrect.data());
          platform::SleepOneSecond();
        }
        ++Score;
        SetOutcome(task_index, kOutcomeCorrect);
      } else {
        SetOutcome(task_index, static_cast<std::uint8_t>(region));
        if (ShowVerdict != 0) {
          platform::SetFillStyle(platform::FillPattern::CloseDot, platform::GetMaxColour());
          DrawVerdict(kWrong.data());
          platform::SleepOneSecond();
        }
      }
      break;
    }
    region = static_cast<std::int16_t>((region + 1) % record.ChoiceCount);
  }

  platform::SetColour(platform::GetMaxColour());
  StopTaskClock(task_index);
  return 0;
}

void ResetTaskScreen() {
  GraphicsOpen = 0;
  GlyphTable = {};
  GlyphHeight = 0;
}

}  // namespace kv::program
