// SPDX-License-Identifier: Apache-2.0
#include "present/task_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "common/cp866.h"
#include "library/task_selection.h"
#include "machine/key_code.h"
#include "memory/paragraph_allocator.h"
#include "platform/dos_memory.h"
#include "platform/far_memory.h"
#include "platform/graphics_kernel.h"
#include "platform/time_services.h"
#include "present/answer_frame.h"
#include "present/planar_text.h"
#include "present/task_clock.h"
#include "state/test_state.h"
#include "tests/support/presentation_fixture.h"
#include "tools/library/task_record_encoder.h"

namespace kv::program {
namespace {

using namespace kv::literals;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// Runs single tasks from title to result on an emulated machine with a virtual clock, then checks
// the pixels, the result sheet and the global counters. Keys are queued with their times before
// Present is called, because it returns only when the task has ended by an answer, Esc or
// time-out. The region offered first is drawn at random, so tests that need it get it from
// FirstRegion beforehand and choose their keys by it. Score, TestSeconds and the result sheet
// outlive a presentation, so loops reset them or allow for what has built up.
constexpr machine::KeyCode kKeyA = 0x1E61;

class TaskScreenTest : public testing::PresentationTest {};

// Two regions side by side, the second correct, on a cleared screen.
tools::TaskDescription TwoRegionTask(std::int16_t mode = 1) {
  tools::TaskDescription task;
  task.graphics_mode = mode;
  task.correct_choice = 1;
  task.regions = {{100, 60, 50, 100}, {100, 60, 400, 100}};
  return task;
}

// Builds the expected line in CP866. The ending is one character in both forms, a blank or the
// letter 0xA8 used for a single task, so the line keeps its length.
std::string TimeLeftLine(const std::string& figure, const std::string& tasks, char ending) {
  return std::string("Осталось "_cp866) + figure + std::string(" сек на решение "_cp866) + tasks +
         std::string(" задач"_cp866) + ending;
}

TEST_F(TaskScreenTest, TitleScreenShowsTheTaskAndTheTimeLeft) {
  struct Case {
    std::int16_t many, total, used, task_time, index;
    std::string figure, tasks;
    char ending;
  };
  // The figure is the smaller of the time left in the test and the time limits of the tasks still
  // to come. With 5 tasks, index 2 and 60 seconds each, that is 3 × 60 = 180 against 600 - 100 =
  // 500. With 520 seconds used only 80 remain, and 80 is shown.
  for (const Case& c : {
           Case{10, 32400, 0, 3600, 0, "32400", "10", ' '},
           Case{5, 600, 100, 60, 2, "180", "3", ' '},
           Case{5, 600, 520, 60, 2, "80", "3", ' '},
           Case{3, 600, 100, 300, 2, "300", "1", '\xA8'},
       }) {
    SCOPED_TRACE(c.figure);
    Configure(c.many, c.total, c.task_time, 0, 1);
    TestSeconds = c.used;
    KeyIn(milliseconds(1500), machine::kKeyEnter);
    ASSERT_EQ(Present(TwoRegionTask(), c.index), 0);
    // Without a captured title screen the comparisons below would mean nothing.
    ASSERT_TRUE(host_.captured);

    // The same texts drawn where they belong, in a fresh screen: the title
    // (its N is the Latin letter) centred on (319, 174) at size 3, the
    // time left 24 rows lower at size 2 in colour 1.
    platform::ClearViewport();
    platform::SetColour(15);
    // The word is spelled as CP866 bytes, and the task number is shown counted from 1.
    const std::string title = "\x87\xA0\xA4\xA0\xE7\xA0\x20\x4E" + std::to_string(c.index + 1);
    DrawCentredText(319, 174, 3, title.c_str());
    platform::SetColour(1);
    DrawCentredText(319, 198, 2, TimeLeftLine(c.figure, c.tasks, c.ending).c_str());
    // The reference is drawn with the graphics the presentation left open, in the same mode, so
    // all planes can be compared whole. This also catches stray pixels outside the two lines.
    EXPECT_TRUE(host_.title_planes == pc().ega.planes) << "the title screen differs";
    // Shown in the driver's default palette.
    const std::array<std::uint8_t, 16> defaults = {0,  1,  2,  3,  4,  5,  20, 7,
                                                   56, 57, 58, 59, 60, 61, 62, 63};
    EXPECT_EQ(host_.title_palette, defaults);
  }
}

TEST_F(TaskScreenTest, DrawsThePictureInTheTasksModeAndPalette) {
  struct Case {
    std::int16_t mode;
    std::uint8_t glyph_height;
    int max_y;
  };
  for (const Case c : {Case{0, 8, 199}, Case{1, 14, 349}, Case{2, 16, 479}}) {
    SCOPED_TRACE(c.mode);
    tools::TaskDescription task = TwoRegionTask(c.mode);
    task.palette_count = 3;
    task.palette = {-1, 9, 33};  // colour 0 stays, 1 and 2 change
    // Each row has its own colour, so swapped rows or columns would show. The pixels at (13, 22)
    // and (10, 23) lie just outside the image and must stay 0.
    task.images = {{10, 20, *tools::EncodeImageBlob({3, 3, {7, 7, 7, 2, 2, 2, 5, 5, 5}}), 0}};
    // The X word holds position 16 and the slant flag 0x1000.
    task.lines = {{0x1010, 150, 12, "T"}};
    Configure(10, 32400, 3600, 0, 32400);
    KeyIn(milliseconds(1500), machine::kKeyEnter);
    ASSERT_EQ(Present(task, 0), 0);
    EXPECT_EQ(platform::GetMaxY(), c.max_y);
    EXPECT_EQ(GlyphHeight, c.glyph_height);
    // Interrupt vector 43h points to the font that the BIOS uses in graphics modes.
    EXPECT_EQ(GlyphTable, platform::GetInterruptVector(0x43));
    EXPECT_EQ(pc().ega.Palette(1), 9);
    EXPECT_EQ(pc().ega.Palette(2), 33);
    EXPECT_EQ(Pixel(10, 20), 7);
    EXPECT_EQ(Pixel(12, 21), 2);
    EXPECT_EQ(Pixel(11, 22), 5);
    EXPECT_EQ(Pixel(13, 22), 0);
    EXPECT_EQ(Pixel(10, 23), 0);
    int text_pixels = 0;
    // Counts pixels of the text's colour instead of fixing a shape, as the glyph differs with the
    // mode's font. Ten columns leave room for the slant.
    for (int y = 151; y <= 150 + c.glyph_height; ++y) {
      for (int x = 16; x < 26; ++x) text_pixels += Pixel(x, y) == 12;
    }
    EXPECT_GT(text_pixels, 0);
    EXPECT_EQ(Pixel(319, c.max_y / 2), 0) << "the title screen is gone";
  }
}

TEST_F(TaskScreenTest, AnswersAndTheirOutcomes) {
  struct Case {
    const char* what;
    std::vector<machine::KeyCode> keys;  // from the first offered region on
    std::int16_t regions;                // 3 regions, or 1
    std::uint8_t outcome;                // 0xFF, or the offered region plus this
    bool relative;
    std::int16_t score;
  };
  const machine::KeyCode enter = machine::kKeyEnter;
  for (const Case& c : {
           Case{"enter at once", {enter}, 3, 0, true, -1},
           Case{"one key on", {kKeyA, enter}, 3, 1, true, -1},
           Case{"keypad enter moves on", {machine::kKeyKeypadEnter, enter}, 3, 1, true, -1},
           Case{"round the regions", {kKeyA, kKeyA, kKeyA, kKeyA, enter}, 3, 1, true, -1},
           Case{"one region", {kKeyA, kKeyA, enter}, 1, kOutcomeCorrect, false, 1},
       }) {
    SCOPED_TRACE(c.what);
    Configure(10, 32400, 3600, 0, 1);
    // The score carries over from one presentation to the next and must start each case at 0.
    Score = 0;
    tools::TaskDescription task;
    task.graphics_mode = 1;
    task.correct_choice = c.regions == 1 ? 0 : 2;
    task.regions = {{50, 40, 50, 100}, {50, 40, 200, 100}, {50, 40, 350, 100}};
    task.regions.resize(c.regions);
    // Predicts the region that is offered first, which the expected outcome below is counted from.
    const std::int16_t first = FirstRegion(77, c.regions, task.correct_choice);
    int at_ms = 1500;
    for (const machine::KeyCode key : c.keys) KeyIn(milliseconds(at_ms += 400), key);
    ASSERT_EQ(Present(task, 4), 0);
    const TaskResult entry = GetTaskResult(4);
    std::uint8_t expected = c.outcome;
    std::int16_t score = c.score;
    if (c.relative) {
      // Each key other than Enter moves one region on and wraps at the end, so four presses over
      // three regions end one past the first: (first + 4) % 3.
      const auto marked = static_cast<std::uint8_t>((first + c.outcome) % c.regions);
      // The correct region is stored as kOutcomeCorrect and any other by its index. The expected
      // score follows from the same comparison.
      expected = marked == task.correct_choice ? kOutcomeCorrect : marked;
      score = marked == task.correct_choice ? 1 : 0;
    }
    EXPECT_EQ(entry.Outcome, expected);
    EXPECT_EQ(entry.TaskNumber, 4);
    EXPECT_EQ(Score, score);
    EXPECT_GE(entry.Seconds, 1);
    EXPECT_EQ(TestSeconds, entry.Seconds);
    EXPECT_EQ(platform::GetColour(), 15);
    // The check above expects the total to equal this one entry, so the total is cleared for the
    // next case.
    TestSeconds = 0;
  }
}

TEST_F(TaskScreenTest, FirstRegionIsTheCorrectOneOnlyWhenBothDrawsHitIt) {
  Configure(10, 32400, 3600, 0, 1);
  tools::TaskDescription task;
  task.graphics_mode = 0;
  task.correct_choice = 1;
  task.regions = {{20, 20, 50, 50}, {20, 20, 100, 50}, {20, 20, 150, 50}};
  int correct_first = 0;
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    platform::SeedRandom(seed);
    const auto a = static_cast<std::int16_t>(platform::RandomDraw() % 3);
    const auto b = static_cast<std::int16_t>(platform::RandomDraw() % 3);
    // The second draw is used only when the first hits the correct region, and it stands even if
    // it hits again. That gives 1/3 × 1/3 = 1/9.
    const std::int16_t expected = a == 1 ? b : a;
    correct_first += expected == 1;
    // The two draws above moved the generator on; seeding again lets the presentation make the
    // same ones.
    platform::SeedRandom(seed);
    KeyIn(milliseconds(1500), machine::kKeyEnter);
    ASSERT_EQ(Present(task, 0), 0);
    EXPECT_EQ(GetTaskResult(0).Outcome, expected == 1 ? kOutcomeCorrect : expected)
        << "seed " << seed;
  }
  // The limit is 13 of 40, while one in nine would be about 4. A single plain draw would come out
  // near 13.
  EXPECT_LT(correct_first, 40 / 3) << "the correct region comes first about one time in nine";
}

TEST_F(TaskScreenTest, KeysTypedDuringTheTitleAreDropped) {
  // If this key were kept, the task would be abandoned and Present would return -1.
  KeyIn(milliseconds(300), machine::kKeyEsc);
  KeyIn(milliseconds(400), machine::kKeyEnter);
  KeyIn(milliseconds(2500), machine::kKeyEnter);
  const std::uint32_t seed = 5;
  const std::int16_t first = FirstRegion(seed, 2, 1);
  ASSERT_EQ(Present(TwoRegionTask(), 0), 0);
  EXPECT_EQ(GetTaskResult(0).Outcome, first == 1 ? kOutcomeCorrect : first);
  EXPECT_GE(GetTaskResult(0).Seconds, 1);
  // The early keys were taken from the queue and discarded, not left waiting.
  EXPECT_TRUE(host_.keys.empty());
}

TEST_F(TaskScreenTest, EscAbandonsTheTestLeavingTheSheetAlone) {
  // Values no presentation here would produce, so that any write to the entry shows.
  SetTaskResult(3, TaskResult{3, 123, 0x42});
  Score = 2;
  TestSeconds = 50;
  KeyIn(milliseconds(3000), machine::kKeyEsc);
  EXPECT_EQ(Present(TwoRegionTask(), 3), -1);
  const TaskResult entry = GetTaskResult(3);
  EXPECT_EQ(entry.Seconds, 123);
  EXPECT_EQ(entry.Outcome, 0x42);
  EXPECT_EQ(Score, 2);
  EXPECT_EQ(TestSeconds, 50);
  // The BIOS keeps the current video mode at 0x449; mode 3 is colour text with 80 columns.
  EXPECT_EQ(pc().memory.bytes[0x449], 0x03) << "back in text mode";
}

TEST_F(TaskScreenTest, TimeOutRecordsItWithoutAVerdict) {
  // Verdicts are switched on, so the missing banner checked below is due to the time-out. The
  // limit of 5 seconds ends the task long before the key at 60.
  Configure(10, 32400, 5, 1, 32400);
  TestSeconds = 10;
  KeyIn(milliseconds(60000), machine::kKeyEnter);
  ASSERT_EQ(Present(TwoRegionTask(), 1), 0);
  const TaskResult entry = GetTaskResult(1);
  EXPECT_EQ(entry.Outcome, kOutcomeTimeOut);
  EXPECT_EQ(entry.Seconds, 5);
  // The 10 seconds used before plus the full limit of 5.
  EXPECT_EQ(TestSeconds, 15);
  EXPECT_EQ(Score, 0);
  EXPECT_EQ(Pixel(319, 174), 0) << "no banner";
  EXPECT_EQ(host_.keys.size(), 1u) << "the later key was never taken";
}

TEST_F(TaskScreenTest, ALongTaskRecordsAtMost999Seconds) {
  Configure(10, 32400, 1200, 0, 1);
  TestSeconds = 7;
  tools::TaskDescription task = TwoRegionTask(0);
  task.regions = {{1, 1, 10, 100}, {1, 1, 20, 100}};
  // No key is queued, so the task can only end by its limit.
  ASSERT_EQ(Present(task, 0), 0);
  EXPECT_EQ(GetTaskResult(0).Outcome, kOutcomeTimeOut);
  EXPECT_EQ(GetTaskResult(0).Seconds, 999);
  // Only the entry on the sheet stops at 999; the time used in the test grows by the full 1200
  // seconds.
  EXPECT_EQ(TestSeconds, 7 + 1200);
}

// The banner over a cleared screen: an ellipse 24 rows high each way in
// the fill pattern, outlined in the colour current, the text in colour 15.
TEST_F(TaskScreenTest, VerdictBanners) {
  struct Case {
    const char* what;
    bool correct;
    std::int16_t show_time;
    std::uint8_t fill_colour;
    int lit_of_64;  // pixels of an 8 × 8 block of the fill pattern
    std::uint8_t outline;
  };
  for (const Case& c : {
           Case{"right, no countdown", true, 1, 1, 32, 1},
           Case{"wrong, no countdown", false, 1, 15, 8, 1},
           Case{"right under a countdown", true, 32400, 1, 32, 15},
       }) {
    SCOPED_TRACE(c.what);
    Configure(10, 32400, 3600, 1, c.show_time);
    const std::int16_t first = FirstRegion(11, 2, 1);
    const bool first_is_correct = first == 1;
    // Enter at once gives the wanted verdict if the first region already fits it. Otherwise one
    // step leads to the other of the two regions, and Enter follows half a second later.
    KeyIn(milliseconds(2500), first_is_correct == c.correct ? machine::kKeyEnter : kKeyA);
    if (first_is_correct != c.correct) KeyIn(milliseconds(3000), machine::kKeyEnter);
    // The virtual clock runs on through the cases, so each is measured from its own start.
    const microseconds start = pc().clock.VirtualElapsed();
    ASSERT_EQ(Present(TwoRegionTask(), 0), 0);
    // Region 1 is correct, so a wrong answer can only be region 0.
    EXPECT_EQ(GetTaskResult(0).Outcome, c.correct ? kOutcomeCorrect : 0);
    // Title, answer phase, and a second more for the verdict.
    EXPECT_GT(pc().clock.VirtualElapsed() - start,
              milliseconds(c.correct == first_is_correct ? 3500 : 4000));

    int lit = 0;
    // A fill pattern repeats every 8 pixels both ways, so any 8 × 8 block holds it once and the
    // count does not depend on where the block lies.
    for (int y = 170; y < 178; ++y) {
      for (int x = 100; x < 108; ++x) {
        const std::uint8_t p = Pixel(x, y);
        ASSERT_TRUE(p == 0 || p == c.fill_colour) << int{p};
        lit += p == c.fill_colour;
      }
    }
    EXPECT_EQ(lit, c.lit_of_64);
    EXPECT_EQ(Pixel(319, 174 - 24), c.outline);
    EXPECT_EQ(Pixel(319, 174 + 24), c.outline);
    // Two rows above the outline the screen must still be empty.
    EXPECT_EQ(Pixel(319, 174 - 26), 0);
    int text = 0;
    for (int x = 200; x < 440; ++x) text += Pixel(x, 174) == 15;
    EXPECT_GT(text, 20);
  }
}

TEST_F(TaskScreenTest, WithoutVerdictsEnterEndsTheTaskAtOnce) {
  Configure(10, 32400, 3600, 0, 1);
  KeyIn(milliseconds(2000), machine::kKeyEnter);
  ASSERT_EQ(Present(TwoRegionTask(), 0), 0);
  // Enter comes at 2000 ms, and a verdict would hold the screen for a second more.
  EXPECT_LT(pc().clock.VirtualElapsed(), milliseconds(2100));
  for (int x = 0; x < 640; ++x) ASSERT_EQ(Pixel(x, 174), 0) << "no banner at " << x;
}

TEST_F(TaskScreenTest, EveryTaskButTheFirstClosesTheGraphicsBefore) {
  Configure(10, 32400, 3600, 0, 1);
  EXPECT_EQ(GraphicsOpen, 0);
  std::uint16_t free_after_first = 0;
  for (std::int16_t i = 0; i < 4; ++i) {
    KeyIn(milliseconds(1500), machine::kKeyEnter);
    // The modes run 0, 1, 2, 0, so each task changes the mode of the one before.
    ASSERT_EQ(Present(TwoRegionTask(i % 3), i), 0);
    EXPECT_EQ(GraphicsOpen, 1);
    // A request this large cannot be met in real-mode memory. It is made for FreeParagraphs, which
    // is read next.
    AllocParagraphs(0xFFFF0);
    // The first task sets the mark; a buffer left behind by a later one would lower the figure.
    if (i == 0) free_after_first = FreeParagraphs;
    EXPECT_EQ(FreeParagraphs, free_after_first) << "one work buffer at a time, task " << i;
  }
  // The four entries must add up to the total, so no task's time is lost or counted twice.
  EXPECT_EQ(TestSeconds, GetTaskResult(0).Seconds + GetTaskResult(1).Seconds +
                             GetTaskResult(2).Seconds + GetTaskResult(3).Seconds);
}

TEST_F(TaskScreenTest, NoMemoryForTheGraphicsAbandonsWithTheKernelsText) {
  // The record is loaded before the memory is used up, since it needs a block of its own.
  // PresentTask is therefore called directly here.
  const FarBlock record = Load(TwoRegionTask(2));
  ExhaustMemory();
  EXPECT_EQ(PresentTask(record, 0), -1);
  EXPECT_NE(host_.console.find("Not enough memory to load driver\r\n"), std::string::npos)
      << host_.console;
  EXPECT_EQ(GlyphHeight, 16) << "set whether or not the initialisation succeeded";
  EXPECT_EQ(GetTaskResult(0).Outcome, 0);
}

TEST_F(TaskScreenTest, ARecordThatCannotBeShownAbandonsWithAMessage) {
  const FarBlock record = Load(TwoRegionTask());
  // The regions begin at byte 25 and take 2 × 10 bytes, so they would end at 45.
  LoadedRecordBytes = 30;  // the answer regions lie past the end
  EXPECT_EQ(PresentTask(record, 2), -1);
  EXPECT_NE(host_.console.find(std::string("Задачу N3 нельзя показать"_cp866)), std::string::npos);
  // The record is checked before the graphics are opened, so a refusal has nothing to close.
  EXPECT_EQ(GraphicsOpen, 0) << "graphics untouched";
}

}  // namespace
}  // namespace kv::program
