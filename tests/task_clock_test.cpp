// SPDX-License-Identifier: Apache-2.0
#include "present/task_clock.h"

#include <gtest/gtest.h>

#include <chrono>

#include "memory/paragraph_allocator.h"
#include "platform/graphics_kernel.h"
#include "present/answer_frame.h"
#include "present/task_screen.h"
#include "state/test_parameters.h"
#include "state/test_state.h"
#include "tests/support/graphics_fixture.h"
#include "tests/support/machine_fixture.h"

namespace kv::program {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int kMaxX = 639;
constexpr std::uint8_t kOutline = 1;  // the colour the task screen leaves current
constexpr std::uint8_t kNumber = 15;

class TaskClockTest : public testing::ProgramTest {
 protected:
  TaskClockTest() {
    testing::OpenGraphics(platform::kModeEga640x350);
    platform::SetColour(kOutline);
  }

  void Configure(std::int16_t total, std::int16_t task, std::int16_t show) {
    TotalTime = total;
    TaskTime = task;
    ShowTime = show;
  }

  std::int16_t TickAfter(std::chrono::microseconds delay) {
    pc().clock.Advance(delay);
    return TaskClockTick();
  }

  std::uint8_t Pixel(int x, int y) { return pc().ega.PixelIndex(x, y); }

  // The countdown stands as drawn with its blank part from x: the bar's
  // lower outline reaches up to x - 1, nothing but the number (from tx on)
  // is drawn from x to the right edge. A number left of x stands over the
  // hatching in the hatching's colour; then only x is checked.
  void ExpectCountdown(int x, int tx) {
    if (x > 0) {
      EXPECT_EQ(Pixel(x - 1, 8), kOutline) << "outline left of x = " << x;
    }
    for (int column = x; column <= kMaxX; ++column) {
      EXPECT_EQ(Pixel(column, 8), 0) << "blanked outline at " << column;
    }
    if (tx < x) return;
    int number_pixels = 0;
    for (int column = x; column <= kMaxX; ++column) {
      for (int row = 0; row < 8; ++row) {
        const std::uint8_t p = Pixel(column, row);
        if (column < tx) {
          ASSERT_EQ(p, 0) << "blank part at (" << column << ", " << row << ")";
        } else if (p == kNumber) {
          ++number_pixels;
        } else {
          ASSERT_EQ(p, 0);
        }
      }
    }
    EXPECT_GT(number_pixels, 0);
    // The number's first glyph has a pixel in the text's first 8 columns.
    bool first_glyph_lit = false;
    for (int column = tx; column < tx + 8; ++column) {
      for (int row = 0; row < 8; ++row) first_glyph_lit |= Pixel(column, row) == kNumber;
    }
    EXPECT_TRUE(first_glyph_lit);
  }

  bool HatchStands(int x) {
    // Pattern 5 lights some pixel of every bar row inside the outline.
    for (int row = 1; row < 8; ++row) {
      bool lit = false;
      for (int column = x; column < x + 8; ++column) lit |= Pixel(column, row) == kNumber;
      if (!lit) return false;
    }
    return true;
  }
};

TEST_F(TaskClockTest, LimitIsTheTestsTimeLeftAtMostTaskTime) {
  struct Case {
    std::int16_t total, used, task, limit;
  };
  for (const Case c : {Case{3600, 3590, 600, 10}, Case{600, 555, 60, 45}, Case{600, 0, 60, 60},
                       Case{32400, 0, 32400, 32400}, Case{100, 40, 60, 60}}) {
    Configure(c.total, c.task, 10);
    TestSeconds = c.used;
    TaskSeconds = 7;
    StartTaskClock();
    EXPECT_EQ(TaskLimit, c.limit) << c.total << " - " << c.used << ", task " << c.task;
    EXPECT_EQ(TaskSeconds, 0);
  }
}

TEST_F(TaskClockTest, CountdownOfThirtySecondsShowingTen) {
  Configure(600, 30, 10);
  StartTaskClock();
  // Virtual time starts at second 0, which LastSecond holds: nothing yet.
  EXPECT_EQ(TaskClockTick(), 0);
  EXPECT_EQ(TaskSeconds, 0);
  for (int counted = 1; counted <= 20; ++counted) {
    ASSERT_EQ(TickAfter(seconds(1)), 0);
    ASSERT_EQ(TaskSeconds, counted);
    ASSERT_EQ(BarDrawn, 0);
    ASSERT_EQ(Pixel(0, 0), 0) << "no bar yet";
  }
  const int expected_x[] = {575, 511, 447, 383, 319, 255, 191, 127, 63};
  for (int left = 9; left >= 1; --left) {
    ASSERT_EQ(TickAfter(seconds(1)), 0);
    EXPECT_EQ(BarDrawn, 1);
    EXPECT_EQ(BarHeight, 8);
    EXPECT_TRUE(HatchStands(8)) << "left part of the bar at " << left;
    ExpectCountdown(expected_x[9 - left], 631);
  }
  EXPECT_EQ(TickAfter(seconds(1)), -1);
  EXPECT_EQ(TaskSeconds, 30);
  ExpectCountdown(63, 631);
  EXPECT_TRUE(HatchStands(0)) << "the sliver at the left end";
}

TEST_F(TaskClockTest, CountdownPositionIsA32BitProduct) {
  struct Case {
    std::int16_t limit;  // the first count leaves limit - 1
    int x, tx;
  };
  // 29 × 639 / 32400 is 0: x becomes tx - 2. 32399 × 639 needs 32 bits.
  // Five digits are 40 pixels wide.
  for (const Case c :
       {Case{30, 621, 623}, Case{101, 1, 615}, Case{10001, 197, 599}, Case{32400, 638, 599}}) {
    SCOPED_TRACE(c.limit);
    platform::ClearViewport();
    Configure(32400, c.limit, 32400);
    StartTaskClock();
    ASSERT_EQ(TickAfter(milliseconds(1000)), 0);
    ASSERT_EQ(TaskSeconds, 1);
    ExpectCountdown(c.x, c.tx);
    platform::SetColour(kOutline);
  }
}

TEST_F(TaskClockTest, CountsOneSecondPerChangeSeen) {
  Configure(600, 60, 1);
  StartTaskClock();
  for (int i = 1; i <= 3; ++i) {
    TickAfter(seconds(2));
    EXPECT_EQ(TaskSeconds, i);
  }
  TickAfter(milliseconds(600));
  TickAfter(milliseconds(600));
  EXPECT_EQ(TaskSeconds, 3 + 1) << "one change in two ticks";
}

TEST_F(TaskClockTest, NewTaskInTheSameSecondWaitsForTheNextChange) {
  Configure(600, 60, 600);
  StartTaskClock();
  TickAfter(milliseconds(1000));  // counts at second 1, which LastSecond keeps
  ASSERT_EQ(TaskSeconds, 1);
  ASSERT_EQ(LastSecond, 1);

  pc().clock.Advance(milliseconds(300));
  StartTaskClock();
  EXPECT_EQ(TaskClockTick(), 0);
  EXPECT_EQ(TaskSeconds, 0);
  EXPECT_EQ(BarDrawn, 1);
  // Until a second is counted the background is drawn again at each tick.
  platform::ClearViewport();
  EXPECT_EQ(TickAfter(milliseconds(300)), 0);
  EXPECT_EQ(TaskSeconds, 0);
  EXPECT_TRUE(HatchStands(100));
  EXPECT_EQ(TickAfter(milliseconds(500)), 0);
  EXPECT_EQ(TaskSeconds, 1);
  EXPECT_EQ(LastSecond, 2);
}

TEST_F(TaskClockTest, FirstTickOfATaskCountsAtOnceInANewSecond) {
  Configure(600, 60, 1);
  StartTaskClock();
  TickAfter(milliseconds(1000));
  ASSERT_EQ(TaskSeconds, 1);
  pc().clock.Advance(milliseconds(1200));  // a verdict's pause: not counted
  StartTaskClock();
  TaskClockTick();
  EXPECT_EQ(TaskSeconds, 1);
}

TEST_F(TaskClockTest, LimitZeroCountsNothingAndEndsAtOnce) {
  Configure(600, 60, 10);
  TaskLimit = 0;
  TaskSeconds = 0;
  EXPECT_EQ(TickAfter(seconds(1)), -1);
  EXPECT_EQ(TaskSeconds, 0);
  EXPECT_EQ(BarDrawn, 1);
  EXPECT_TRUE(HatchStands(300));
}

TEST_F(TaskClockTest, StopAddsTheFullCountAndRecordsAtMost999) {
  ManyTask = 2;
  AnswerSheet = AllocParagraphs(2 * kTaskResultBytes);
  SetTaskResult(1, TaskResult{17, 0, kOutcomeCorrect});
  struct Case {
    std::int16_t counted, recorded;
  };
  std::int16_t test_seconds = 0;
  for (const Case c : {Case{1200, 999}, Case{999, 999}, Case{1000, 999}, Case{5, 5}, Case{0, 0}}) {
    TaskSeconds = c.counted;
    StopTaskClock(1);
    test_seconds = static_cast<std::int16_t>(test_seconds + c.counted);
    EXPECT_EQ(TestSeconds, test_seconds);
    const TaskResult entry = GetTaskResult(1);
    EXPECT_EQ(entry.Seconds, c.recorded);
    EXPECT_EQ(entry.TaskNumber, 17);
    EXPECT_EQ(entry.Outcome, kOutcomeCorrect);
  }
}

}  // namespace
}  // namespace kv::program
