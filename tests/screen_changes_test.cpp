#include "host/screen_changes.h"

#include <gtest/gtest.h>

#include <memory>

#include "machine/machine.h"
#include "machine/memory.h"

namespace kv::host {
namespace {

using machine::VideoMode;

class ScreenChangesTest : public ::testing::Test {
 protected:
  const ScreenUpdate& Collect(bool cursor = false) { return changes.Collect(*pc, cursor); }
  void SetCell(int row, int column, std::uint8_t c, std::uint8_t attribute) {
    pc->memory.bytes[machine::kTextScreen + (row * 80 + column) * 2] = c;
    pc->memory.bytes[machine::kTextScreen + (row * 80 + column) * 2 + 1] = attribute;
  }
  // Every span lies within the rectangle, and there is at least one.
  static void ExpectSpansWithin(const ScreenUpdate& update, int x0, int y0, int x1, int y1) {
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
  EXPECT_EQ(first.spans.size(), 400u);
  EXPECT_TRUE(Collect().spans.empty());

  pc->video.SetMode(VideoMode::Graphics640x350);
  const ScreenUpdate& mode_set = Collect();
  EXPECT_TRUE(mode_set.whole);
  EXPECT_EQ(mode_set.spans.size(), 350u);
  EXPECT_EQ(changes.frame().height, 350);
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
  EXPECT_EQ(moved.spans[0].row, 46);
  EXPECT_EQ(moved.spans[2].row, 78);
  EXPECT_EQ(moved.spans[2].first_x, 0);
  ExpectSpansWithin(Collect(false), 0, 78, 7, 79);
}

}  // namespace
}  // namespace kv::host
