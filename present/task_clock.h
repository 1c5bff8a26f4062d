// SPDX-License-Identifier: Apache-2.0
// The task's seconds counted from the time of day, its limit, the test's
// time arithmetic, and the countdown bar along the top of the task screen
// once little time is left.
#pragma once

#include <cstdint>

namespace kv::program {

// The seconds field of the time of day at the last counted second; kept
// across tasks and tests.
inline std::uint8_t LastSecond = 0;
// 1 once the bar's hatched background stands in the current task.
inline std::int16_t BarDrawn = 0;
// The bar's lower edge: the text height of "0" when the background was
// drawn.
inline std::int16_t BarHeight = 0;
// The screen's largest x, read at every tick.
inline std::int16_t ScreenMaxX = 0;

// TaskLimit = TotalTime - TestSeconds, at most TaskTime; TaskSeconds = 0.
void StartTaskClock();

// One poll: counts one second when the seconds field changed since the
// last count and draws the bar as needed. -1 once TaskSeconds reaches
// TaskLimit, else 0.
std::int16_t TaskClockTick();

// The end of a task with an answer or a time-out: TestSeconds grows by
// TaskSeconds, and the answer-sheet entry's Seconds becomes TaskSeconds,
// at most 999.
void StopTaskClock(std::int16_t task_index);

void ResetTaskClock();

}  // namespace kv::program
