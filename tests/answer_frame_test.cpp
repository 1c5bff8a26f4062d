// SPDX-License-Identifier: Apache-2.0
#include "present/answer_frame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "machine/key_code.h"
#include "memory/paragraph_allocator.h"
#include "platform/dos_memory.h"
#include "platform/far_memory.h"
#include "platform/graphics_kernel.h"
#include "present/task_clock.h"
#include "present/task_screen.h"
#include "state/test_parameters.h"
#include "state/test_state.h"
#include "tests/support/graphics_fixture.h"
#include "tests/support/machine_fixture.h"
#include "tools/library/task_record_encoder.h"

namespace kv::program {
namespace {

using std::chrono::microseconds;

constexpr int kWidth = 640;
constexpr int kRows = 350;
constexpr std::uint8_t kPictureColour = 14;
constexpr machine::KeyCode kKeyA = 0x1E61;

class AnswerFrameTest : public testing::ProgramTest {
 protected:
  AnswerFrameTest() {
    testing::OpenGraphics(platform::kModeEga640x350);
    // A long task whose bar never shows, so that only the frame draws.
    TotalTime = 3600;
    TaskTime = 3600;
    ShowTime = 0;
    StartTaskClock();
  }

  void PaintPicture(bool many_colours) {
    for (int y = 0; y < kRows; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const auto colour = many_colours ? (x * 5 + y * 3) % 16 : kPictureColour;
        pc().ega.SetPixelIndex(x, y, static_cast<std::uint8_t>(colour));
      }
    }
  }

  std::vector<std::uint8_t> Pixels() {
    std::vector<std::uint8_t> pixels(kWidth * kRows);
    for (int y = 0; y < kRows; ++y) {
      for (int x = 0; x < kWidth; ++x) pixels[y * kWidth + x] = pc().ega.PixelIndex(x, y);
    }
    return pixels;
  }

  // The key arrives at the poll after this many sweeps (a poll moves the
  // virtual clock one frame).
  void KeyAfterSweeps(int sweeps, machine::KeyCode key = kKeyA) {
    const microseconds frame = host().frame;
    host().keys.push_back({key, pc().clock.VirtualElapsed() + frame * (sweeps + 1)});
  }

  // Leaves no free paragraph, so that the frame's save is refused.
  void ExhaustMemory() {
    while (!IsNoBlock(AllocParagraphs(60000))) {
    }
    while (FreeParagraphs > 0) AllocParagraphs((FreeParagraphs - 1u) * 16u);
  }

  bool OffScreenPlanesUntouched() {
    for (const auto& plane : pc().ega.planes) {
      for (std::size_t at = kRows * 80; at < plane.size(); ++at) {
        if (plane[at] != 0) return false;
      }
    }
    return true;
  }
};

bool OnEdge(const ChoiceRect& r, int x, int y) {
  const int right = r.X + r.Width;
  const int bottom = r.Y + r.Height;
  const bool on_row = (y == r.Y || y == bottom) && x >= r.X && x <= right;
  const bool on_column = (x == r.X || x == right) && y >= r.Y && y <= bottom;
  return on_row || on_column;
}

std::uint16_t BlockParagraphs(FarBlock block) {
  // The memory control block in the paragraph before the block: size word
  // at offset 3.
  return platform::PeekWord(platform::FarPointer{3, static_cast<std::uint16_t>(block.segment - 1)});
}

TEST_F(AnswerFrameTest, SavesTheFourEdgesOfA20By10RegionInOneBlock) {
  PaintPicture(true);
  const ChoiceRect rect{20, 10, 100, 50};
  FrameEdges(rect, EdgesSave);
  ASSERT_FALSE(IsNoBlock(FrameEdgesSave));
  EXPECT_EQ(BlockParagraphs(FrameEdgesSave), 9) << "136 bytes";

  // Left column, right column (50 bytes each), top row, bottom row (18).
  const std::uint8_t* block = platform::HostPointer(FrameEdgesSave);
  struct Strip {
    int at, x, y, width, height;
  };
  for (const Strip s : {Strip{0, 100, 50, 1, 11}, Strip{50, 120, 50, 1, 11},
                        Strip{100, 100, 50, 21, 1}, Strip{118, 100, 60, 21, 1}}) {
    const auto raster =
        tools::DecodeImageBlob(std::span<const std::uint8_t>(block + s.at, 136 - s.at));
    ASSERT_TRUE(raster.has_value());
    ASSERT_EQ(raster->width, s.width);
    ASSERT_EQ(raster->height, s.height);
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) {
        EXPECT_EQ(raster->indexes[y * s.width + x], pc().ega.PixelIndex(s.x + x, s.y + y));
      }
    }
  }

  // The saved picture comes back, and the block is free again.
  const std::vector<std::uint8_t> picture = Pixels();
  for (int x = 100; x <= 120; ++x) pc().ega.SetPixelIndex(x, 50, 0);
  for (int y = 50; y <= 60; ++y) pc().ega.SetPixelIndex(120, y, 0);
  const FarBlock saved = FrameEdgesSave;
  FrameEdges(rect, EdgesRestore);
  EXPECT_EQ(Pixels(), picture);
  EXPECT_EQ(FrameEdgesSave, saved);
  EXPECT_EQ(AllocParagraphs(136), saved) << "the block was released";
}

TEST_F(AnswerFrameTest, DrawsOnlyOnTheEdges) {
  PaintPicture(false);
  ExhaustMemory();
  const ChoiceRect rect{20, 10, 100, 50};
  KeyAfterSweeps(1);
  EXPECT_EQ(RunAnswerFrame(rect), kKeyA);
  EXPECT_TRUE(IsNoBlock(FrameEdgesSave));
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::uint8_t p = pc().ega.PixelIndex(x, y);
      if (OnEdge(rect, x, y)) {
        ASSERT_TRUE(p == 0 || p == 1) << "edge pixel (" << x << ", " << y << ") is " << int{p};
      } else {
        ASSERT_EQ(p, kPictureColour) << "(" << x << ", " << y << ")";
      }
    }
  }
}

// After whole sweeps each edge shows dashes of 8 and gaps of 8 moving
// clockwise; the last 8 pixels of an edge in the direction of travel stay
// lit. Offsets count from the edge's start in that direction; corners
// belong to two edges and are left out.
TEST_F(AnswerFrameTest, DashPatternAfterWholeSweeps) {
  struct Case {
    ChoiceRect rect;
    int sweeps;
    std::uint8_t colour;  // of the dashes of the last sweep
  };
  for (const Case c : {Case{{19, 20, 200, 100}, 1, 1}, Case{{40, 33, 150, 60}, 3, 3},
                       Case{{19, 20, 200, 100}, 15, 15}, Case{{19, 20, 200, 100}, 16, 1}}) {
    SCOPED_TRACE(::testing::Message()
                 << c.rect.Width << " x " << c.rect.Height << ", " << c.sweeps << " sweeps");
    PaintPicture(false);
    platform::ResetMemoryPool();
    ExhaustMemory();
    KeyAfterSweeps(c.sweeps);
    ASSERT_EQ(RunAnswerFrame(c.rect), kKeyA);
    auto expected = [&](int offset, int length) -> std::uint8_t {
      return offset > length - 8 || offset % 16 >= 8 ? c.colour : 0;
    };
    const ChoiceRect& r = c.rect;
    const int right = r.X + r.Width;
    const int bottom = r.Y + r.Height;
    for (int o = 1; o < r.Width; ++o) {
      EXPECT_EQ(pc().ega.PixelIndex(r.X + o, r.Y), expected(o, r.Width)) << "top " << o;
      EXPECT_EQ(pc().ega.PixelIndex(right - o, bottom), expected(o, r.Width)) << "bottom " << o;
    }
    for (int o = 1; o < r.Height; ++o) {
      EXPECT_EQ(pc().ega.PixelIndex(right, r.Y + o), expected(o, r.Height)) << "right " << o;
      EXPECT_EQ(pc().ega.PixelIndex(r.X, bottom - o), expected(o, r.Height)) << "left " << o;
    }
    platform::ResetMemoryPool();
  }
}

TEST_F(AnswerFrameTest, RestoresThePictureAndReturnsTheKey) {
  PaintPicture(true);
  const std::vector<std::uint8_t> picture = Pixels();
  KeyAfterSweeps(20, machine::kKeyEnter);
  EXPECT_EQ(RunAnswerFrame(ChoiceRect{300, 200, 50, 60}), static_cast<std::int16_t>(0x1C0D));
  EXPECT_EQ(Pixels(), picture);
  EXPECT_TRUE(pc().keyboard.Empty());
  EXPECT_EQ(host().idle_polls, 21);
}

TEST_F(AnswerFrameTest, AKeyAlreadyWaitingEndsTheFrameBeforeAnyDrawing) {
  PaintPicture(false);
  ExhaustMemory();
  pc().keyboard.Push(machine::kKeyEsc);
  const std::uint8_t last_second = LastSecond = 59;  // a poll would count
  EXPECT_EQ(RunAnswerFrame(ChoiceRect{20, 10, 100, 50}), static_cast<std::int16_t>(0x011B));
  EXPECT_TRUE(pc().keyboard.Empty());
  EXPECT_EQ(TaskSeconds, 0);
  EXPECT_EQ(LastSecond, last_second);
  EXPECT_EQ(host().idle_polls, 0);
  EXPECT_EQ(Pixels(), std::vector<std::uint8_t>(kWidth * kRows, kPictureColour));
}

TEST_F(AnswerFrameTest, TimeUpAtTheFirstPollDrawsNothing) {
  PaintPicture(false);
  ExhaustMemory();
  TaskLimit = 1;
  LastSecond = 59;  // the first poll sees a new second: the only one allowed
  EXPECT_EQ(RunAnswerFrame(ChoiceRect{20, 10, 100, 50}), -1);
  EXPECT_EQ(TaskSeconds, 1);
  EXPECT_EQ(Pixels(), std::vector<std::uint8_t>(kWidth * kRows, kPictureColour));
}

TEST_F(AnswerFrameTest, TimeUpAfterSweepsLeavesALaterKeyWaiting) {
  PaintPicture(true);
  const std::vector<std::uint8_t> picture = Pixels();
  TaskLimit = 2;
  EXPECT_EQ(RunAnswerFrame(ChoiceRect{30, 30, 10, 300}), -1);
  EXPECT_EQ(TaskSeconds, 2);
  EXPECT_EQ(Pixels(), picture);
  // About two seconds of polls, one sweep each.
  EXPECT_GT(host().idle_polls, 100);
  EXPECT_LT(host().idle_polls, 125);
}

TEST_F(AnswerFrameTest, ANewFrameSavesThePictureAsItStandsAndStartsAtColourOne) {
  PaintPicture(false);
  ExhaustMemory();
  const ChoiceRect rect{19, 20, 200, 100};
  KeyAfterSweeps(3);
  RunAnswerFrame(rect);
  EXPECT_EQ(pc().ega.PixelIndex(210, 100), 3);
  platform::ResetMemoryPool();  // memory again
  const std::vector<std::uint8_t> dashed = Pixels();
  KeyAfterSweeps(1);
  RunAnswerFrame(rect);
  EXPECT_EQ(Pixels(), dashed) << "the old dashes were saved and put back";

  ExhaustMemory();
  KeyAfterSweeps(1);
  RunAnswerFrame(rect);
  EXPECT_EQ(pc().ega.PixelIndex(210, 100), 1);
}

// Regions that the record reader lets through but that are not on the
// screen, or not at all proper: the frame ends, puts back everything it
// drew and writes nothing off the screen.
TEST_F(AnswerFrameTest, RegionsOffTheScreenOrImproper) {
  struct Case {
    const char* what;
    ChoiceRect rect;
  };
  for (const Case c : {
           Case{"past the right edge", {40, 20, 620, 100}},
           Case{"past the bottom", {30, 40, 10, 330}},
           Case{"above and left of the screen", {50, 50, -20, -30}},
           Case{"wholly off the screen", {10, 10, 700, 400}},
           Case{"at the coordinate limit", {7, 7, 32760, 32760}},
           Case{"wrapping past the limit", {30000, 30000, 30000, 30000}},
           Case{"whole screen and more", {32767, 32767, -10, -10}},
           Case{"no width", {0, 20, 100, 100}},
           Case{"no height", {20, 0, 100, 100}},
           Case{"negative size", {-30, -20, 100, 100}},
       }) {
    SCOPED_TRACE(c.what);
    PaintPicture(true);
    const std::vector<std::uint8_t> picture = Pixels();
    KeyAfterSweeps(17);
    EXPECT_EQ(RunAnswerFrame(c.rect), kKeyA);
    EXPECT_EQ(Pixels(), picture);
    EXPECT_TRUE(OffScreenPlanesUntouched());
    platform::ResetMemoryPool();
  }
}

}  // namespace
}  // namespace kv::program
