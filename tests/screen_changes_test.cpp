// SPDX-License-Identifier: Apache-2.0
#include "host/screen_changes.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "machine/machine.h"
#include "machine/memory.h"

namespace kv::host {
namespace {

using machine::VideoMode;

// Checks that ScreenChanges reports which pixels of the machine's picture differ from the one it
// kept at the Collect before. The tests write to the planes, the palette, text memory or the
// cursor, call Collect, and compare the returned row spans with the pixels they touched. Each test
// has a machine and a ScreenChanges of its own, so a Collect ahead of the writes takes in the
// starting picture and leaves only later changes to report. The tests are done with a returned
// update before they call Collect again.
class ScreenChangesTest : public ::testing::Test {
 protected:
  const ScreenUpdate& Collect(bool cursor = false) { return changes.Collect(*pc, cursor); }
  void SetCell(int row, int column, std::uint8_t c, std::uint8_t attribute) {
    // A cell is two bytes, the character and then its attribute: row 3, column 10 has them at
    // offsets 500 and 501.
    pc->memory.bytes[machine::kTextScreen + (row * 80 + column) * 2] = c;
    pc->memory.bytes[machine::kTextScreen + (row * 80 + column) * 2 + 1] = attribute;
  }
  // Every span lies within the rectangle, and there is at least one.
  static void ExpectSpansWithin(const ScreenUpdate& update, int x0, int y0, int x1, int y1) {
    // An ASSERT leaves only this helper, not the test that called it; it also keeps an empty
    // update from passing the loop unchecked.
    ASSERT_FALSE(update.spans.empty());
    EXPECT_FALSE(update.whole);
    for (const RowSpan& span : update.spans) {
      EXPECT_GE(span.row, y0);
      EXPECT_LE(span.row, y1);
      EXPECT_GE(span.first_x, x0);
      EXPECT_LE(span.last_x, x1);
      EXPECT_LE(span.first_x, span.last_x);
    }
  }

  std::unique_ptr<machine::Machine> pc = std::make_unique<machine::Machine>();
  ScreenChanges changes;
};

TEST_F(ScreenChangesTest, FirstAndModeChangingCollectsAreWholeThenNothingUntilAWrite) {
  const ScreenUpdate& first = Collect();
  EXPECT_TRUE(first.whole);
  // One span for each scan line: 25 text rows of 16 lines make 400.
  EXPECT_EQ(first.spans.size(), 400u);
  EXPECT_TRUE(Collect().spans.empty());

  pc->video.SetMode(VideoMode::Graphics640x350);
  const ScreenUpdate& mode_set = Collect();
  EXPECT_TRUE(mode_set.whole);
  EXPECT_EQ(mode_set.spans.size(), 350u);
  EXPECT_EQ(changes.frame().height, 350);
  // Collect takes the adapter's marks with it, so that the next call does not look at the same
  // rows and palette again.
  EXPECT_FALSE(pc->ega.palette_dirty);
  EXPECT_FALSE(pc->ega.dirty_rows.any());
  EXPECT_TRUE(Collect().spans.empty());
}

TEST_F(ScreenChangesTest, APlaneWriteGivesExactlyThePixelsThatChanged) {
  pc->video.SetMode(VideoMode::Graphics640x350);
  Collect();
  pc->ega.SetPixelIndex(100, 20, 4);
  pc->ega.SetPixelIndex(107, 20, 4);
  pc->ega.SetPixelIndex(300, 349, 2);
  const ScreenUpdate& update = Collect();
  // Pixels 100 and 107 lie in neighbouring plane bytes (12 and 13, eight pixels each), so they
  // come as one span, cut to its outermost changed pixels. The pixel in row 349 has its own span,
  // one pixel wide.
  ASSERT_EQ(update.spans.size(), 2u);
  EXPECT_EQ(update.spans[0].row, 20);
  EXPECT_EQ(update.spans[0].first_x, 100);
  EXPECT_EQ(update.spans[0].last_x, 107);
  EXPECT_EQ(update.spans[1].row, 349);
  EXPECT_EQ(update.spans[1].first_x, 300);
  EXPECT_EQ(update.spans[1].last_x, 300);
  EXPECT_EQ(changes.frame().pixels[20 * 640 + 100],
            machine::PaletteValueToRgb(VideoMode::Graphics640x350, pc->ega.Palette(4), *pc));

  // Rows marked but written with what they held: nothing to show.
  pc->ega.SetPixelIndex(100, 20, 4);
  EXPECT_TRUE(Collect().spans.empty());
}

TEST_F(ScreenChangesTest, APaletteChangeReachesOnlyThePixelsOfThatColour) {
  pc->video.SetMode(VideoMode::Graphics640x350);
  pc->ega.SetPixelIndex(10, 5, 3);
  pc->ega.SetPixelIndex(20, 200, 3);
  pc->ega.SetPixelIndex(30, 100, 9);
  Collect();
  // 0x3F sets all six colour bits, which is white. Rows 5 and 200 hold colour 3 and change; row
  // 100 holds colour 9 and must not appear.
  pc->ega.SetPalette(3, 0x3F);
  const ScreenUpdate& update = Collect();
  ASSERT_EQ(update.spans.size(), 2u);
  EXPECT_EQ(update.spans[0].row, 5);
  EXPECT_EQ(update.spans[0].first_x, 10);
  EXPECT_EQ(update.spans[1].row, 200);
  EXPECT_EQ(changes.frame().pixels[200 * 640 + 20], 0xFFFFFFu);
}

TEST_F(ScreenChangesTest, TextCellsAreComparedEvenWhenNobodyMarkedThem) {
  Collect();
  SetCell(3, 10, 'A', 0x1E);
  // With the mark cleared, only a comparison of the cells themselves can find the write.
  pc->text_dirty = false;
  ExpectSpansWithin(Collect(), 80, 48, 87, 63);
  EXPECT_TRUE(Collect().spans.empty());
}

TEST_F(ScreenChangesTest, TheCursorBlinksAndMovesInItsTwoScanLines) {
  pc->video.SetMode(VideoMode::Text80x25);  // grey on black: a cursor to see
  pc->video.SetCursor(2, 5);
  Collect(false);
  const ScreenUpdate& on = Collect(true);
  ExpectSpansWithin(on, 40, 46, 47, 47);
  EXPECT_EQ(on.spans.size(), 2u);
  EXPECT_TRUE(Collect(true).spans.empty());
  pc->video.SetCursor(4, 0);
  const ScreenUpdate& moved = Collect(true);
  ASSERT_EQ(moved.spans.size(), 4u);  // two lines taken away, two drawn
  // Spans run from top to bottom: 46 and 47 from the old place come before 78 and 79, the last
  // lines of text row 4.
  EXPECT_EQ(moved.spans[0].row, 46);
  EXPECT_EQ(moved.spans[2].row, 78);
  EXPECT_EQ(moved.spans[2].first_x, 0);
  ExpectSpansWithin(Collect(false), 0, 78, 7, 79);
}

// Any writes to the planes: the picture kept equals the adapter's own, and
// the spans hold every pixel that changed; a rectangle's outline gives its
// two sides as spans of their own in each row between top and bottom.
TEST_F(ScreenChangesTest, SpansHoldEveryChangeAndASidesOwnPixels) {
  pc->video.SetMode(VideoMode::Graphics640x350);
  Collect();
  // A fixed seed, so that a failing round can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 30; ++round) {
    // A copy, since the next Collect brings the kept picture up to date.
    const machine::Frame before = changes.frame();
    for (int k = 0; k < 40; ++k) {
      pc->ega.SetPixelIndex(static_cast<int>(random() % 640), static_cast<int>(random() % 350),
                            static_cast<std::uint8_t>(random() % 16));
    }
    const ScreenUpdate& update = Collect();
    const machine::Frame now = machine::RenderFrame(*pc);
    ASSERT_EQ(changes.frame().pixels, now.pixels) << round;
    std::vector<bool> in_span(now.pixels.size(), false);
    for (const RowSpan& span : update.spans) {
      for (int x = span.first_x; x <= span.last_x; ++x) in_span[span.row * 640 + x] = true;
    }
    // A span may also hold unchanged pixels; only a changed pixel outside the spans is a failure.
    for (std::size_t i = 0; i < now.pixels.size(); ++i) {
      if (now.pixels[i] != before.pixels[i]) {
        ASSERT_TRUE(in_span[i]) << round << " " << i;
      }
    }
  }

  pc->video.SetMode(VideoMode::Graphics640x350);  // a clear screen
  Collect();
  for (int x = 100; x <= 400; ++x) {
    pc->ega.SetPixelIndex(x, 60, 14);
    pc->ega.SetPixelIndex(x, 100, 14);
  }
  for (int y = 61; y < 100; ++y) {
    pc->ega.SetPixelIndex(100, y, 14);
    pc->ega.SetPixelIndex(400, y, 14);
  }
  const ScreenUpdate& outline = Collect();
  int pixels = 0;
  for (const RowSpan& span : outline.spans) {
    EXPECT_TRUE(span.row >= 60 && span.row <= 100) << span.row;
    pixels += span.last_x - span.first_x + 1;
  }
  // Rows 60 and 100 give one span each and the 39 rows between them two each, 80 in all.
  EXPECT_EQ(outline.spans.size(), 2u + 2u * 39u);
  EXPECT_LE(pixels, 2 * 301 + 2 * 39 * 8);  // the sides: their pixels' bytes at most
}

}  // namespace
}  // namespace kv::host
