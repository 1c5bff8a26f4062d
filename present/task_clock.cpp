// SPDX-License-Identifier: Apache-2.0
#include "present/task_clock.h"

#include <cstdio>

#include "platform/graphics_kernel.h"
#include "platform/time_services.h"
#include "state/test_parameters.h"
#include "state/test_state.h"

namespace kv::program {

namespace {

constexpr std::int16_t kMostSecondsRecorded = 999;

// The hatched background along the top edge, framed in the current colour;
// leaves the solid colour-0 fill current for the countdown's blanking.
void DrawBarBackground() {
  platform::SetFillStyle(platform::FillPattern::BkSlash, platform::GetMaxColour());
  BarHeight = platform::TextHeight("0");
  platform::Bar(0, 0, ScreenMaxX, BarHeight);
  platform::Rectangle(0, 0, ScreenMaxX, BarHeight);
  platform::SetFillStyle(platform::FillPattern::Solid, 0);
  BarDrawn = 1;
}

// The hatching shrinks to R / ShowTime of the screen's width; the number
// of seconds left stands at the right end.
void DrawCountdown(std::int16_t seconds_left) {
  // A 32-bit product: ShowTime can be up to 32400.
  std::int32_t x = ShowTime > 0 ? std::int32_t{seconds_left} * ScreenMaxX / ShowTime : 0;
  char text[12] = {};
  std::snprintf(text, sizeof text, "%u", unsigned{static_cast<std::uint16_t>(seconds_left)});
  const auto tx = static_cast<std::int16_t>(ScreenMaxX - platform::TextWidth(text));
  if (x == 0) x = tx - 2;
  platform::Bar(static_cast<std::int16_t>(x), 0, ScreenMaxX, BarHeight);
  platform::SetColour(platform::GetMaxColour());
  platform::OutTextXY(tx, 0, text);
}

}  // namespace

void StartTaskClock() {
  TaskLimit = static_cast<std::int16_t>(TotalTime - TestSeconds);
  if (TaskLimit > TaskTime) TaskLimit = TaskTime;
  TaskSeconds = 0;
}

std::int16_t TaskClockTick() {
  ScreenMaxX = platform::GetMaxX();
  // Until the task's first second is counted the background is drawn at
  // every tick that finds it due.
  if (TaskSeconds == 0) BarDrawn = 0;
  if (BarDrawn == 0 && static_cast<std::int16_t>(TaskLimit - TaskSeconds) <= ShowTime) {
    DrawBarBackground();
  }
  const platform::TimeOfDay now = platform::GetTimeOfDay();
  // One count per change seen, however many seconds passed since the last.
  if (TaskLimit != 0 && now.seconds != LastSecond) {
    ++TaskSeconds;
    LastSecond = now.seconds;
    const auto seconds_left = static_cast<std::int16_t>(TaskLimit - TaskSeconds);
    if (seconds_left < ShowTime) DrawCountdown(seconds_left);
  }
  return TaskSeconds >= TaskLimit ? -1 : 0;
}

void StopTaskClock(std::int16_t task_index) {
  TestSeconds = static_cast<std::int16_t>(TestSeconds + TaskSeconds);
  TaskResult entry = GetTaskResult(task_index);
  entry.Seconds = TaskSeconds > kMostSecondsRecorded ? kMostSecondsRecorded : TaskSeconds;
  SetTaskResult(task_index, entry);
}

void ResetTaskClock() {
  LastSecond = 0;
  BarDrawn = 0;
  BarHeight = 0;
  ScreenMaxX = 0;
}

}  // namespace kv::program
