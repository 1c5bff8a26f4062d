// SPDX-License-Identifier: Apache-2.0
#include "machine/video_bios.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "machine/character_rom.h"
#include "machine/machine.h"

namespace kv::machine {
namespace {

// Checks mode setting, window scrolling and teletype output of the video BIOS, in text and in
// graphics modes. The tests plant cells, pixels or registers directly in the machine, call the
// BIOS, and read memory, planes and cursor back. Every test starts with a new Machine, so nothing
// carries over between them. Text cells are two bytes, character then attribute, 80 to a row from
// kTextScreen.
class VideoBiosTest : public ::testing::Test {
 protected:
  std::uint8_t Char(int row, int column) const {
    // Row 24, column 79 is at (24 * 80 + 79) * 2 = 3998, its attribute at 3999.
    return pc->memory.bytes[kTextScreen + (row * 80 + column) * 2];
  }
  std::uint8_t Attr(int row, int column) const {
    return pc->memory.bytes[kTextScreen + (row * 80 + column) * 2 + 1];
  }
  void SetCell(int row, int column, char c, std::uint8_t attribute) {
    pc->memory.bytes[kTextScreen + (row * 80 + column) * 2] = static_cast<std::uint8_t>(c);
    pc->memory.bytes[kTextScreen + (row * 80 + column) * 2 + 1] = attribute;
  }
  std::string RowText(int row, int columns) const {
    std::string text;
    for (int c = 0; c < columns; ++c) text += static_cast<char>(Char(row, c));
    return text;
  }
  void FillScreen(char c, std::uint8_t attribute) {
    for (int r = 0; r < 25; ++r) {
      for (int col = 0; col < 80; ++col) SetCell(r, col, c, attribute);
    }
  }

  // Must stay declared before video: members are initialised in this order, and video refers into
  // *pc.
  std::unique_ptr<Machine> pc = std::make_unique<Machine>();
  VideoBios& video = pc->video;
};

struct ModeCase {
  VideoMode mode;
  FarPointer glyphs;
  std::array<std::uint8_t, 16> palette;
  int text_rows;
};

TEST_F(VideoBiosTest, GraphicsModeSetLoadsPaletteDacTableAndClearsPlanes) {
  // The two palettes differ at colour 6 (6 against 20) and from colour 8 up (16 to 23 against 56
  // to 63).
  const std::array<std::uint8_t, 16> cga = {0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23};
  const std::array<std::uint8_t, 16> ega = {0,  1,  2,  3,  4,  5,  20, 7,
                                            56, 57, 58, 59, 60, 61, 62, 63};
  const ModeCase cases[] = {
      {VideoMode::Graphics640x200, kGlyphs8Address, cga, 25},
      {VideoMode::Graphics640x350, kGlyphs14Address, ega, 25},
      {VideoMode::Graphics640x480, kGlyphs16Address, ega, 30},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    // Spoils a plane byte, a palette entry, a DAC entry, the mode register and the cursor first,
    // so the checks below pass only if SetMode resets each of them, in every round.
    pc->ega.planes[3][1234] = 0xFF;
    pc->ega.SetPalette(2, 0x3F);
    pc->ega.SetDac(5, {1, 2, 3});
    pc->ega.SetGc(GcRegister::Mode, 2);
    video.SetCursor(4, 9);
    video.SetMode(c.mode);
    EXPECT_EQ(pc->memory.bytes[0x449], static_cast<std::uint8_t>(c.mode));
    EXPECT_EQ(pc->InterruptVector(0x43), c.glyphs);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(pc->ega.Palette(i), c.palette[i]) << i;
    EXPECT_EQ(pc->ega.Dac(5), (std::array<std::uint8_t, 3>{42, 0, 42}));
    EXPECT_EQ(pc->ega.planes[3][1234], 0);
    EXPECT_EQ(pc->ega.Gc(GcRegister::Mode), 0);
    EXPECT_EQ(video.CursorRow(), 0);
    EXPECT_EQ(video.CursorColumn(), 0);
    EXPECT_EQ(GeometryOf(c.mode).text_rows, c.text_rows);
  }
}

TEST_F(VideoBiosTest, TextModeSetBlanksTheScreen) {
  video.SetMode(VideoMode::Graphics640x350);
  FillScreen('x', 0x1E);
  // Cleared after the fill, so the flag checked at the end can only come from the mode set.
  pc->text_dirty = false;
  video.SetMode(VideoMode::Text80x25);
  EXPECT_EQ(pc->memory.bytes[0x449], 3);
  EXPECT_EQ(pc->InterruptVector(0x43), kGlyphs8Address);
  EXPECT_EQ(Char(0, 0), ' ');
  EXPECT_EQ(Attr(24, 79), 0x07);
  EXPECT_EQ(Char(24, 79), ' ');
  EXPECT_TRUE(pc->text_dirty);
}

TEST_F(VideoBiosTest, ScrollUpMovesTheWindowOnlyAndBlanksWithTheAttribute) {
  for (int r = 0; r < 25; ++r) {
    // Every row is filled with its own letter, so a letter found later tells which row it came
    // from.
    for (int c = 0; c < 80; ++c) SetCell(r, c, static_cast<char>('A' + r), 0x07);
  }
  // The window is rows 1 to 5 and columns 10 to 19, edges included. Two lines up, row 1 takes row
  // 3's D and row 3 takes row 5's F; rows 4 and 5 become blank with 0x4F, while moved cells keep
  // 0x07.
  video.ScrollUp(2, 0x4F, 1, 10, 5, 19);
  EXPECT_EQ(Char(1, 10), 'D');
  EXPECT_EQ(Char(3, 19), 'F');
  EXPECT_EQ(Char(1, 9), 'B');   // left of the window
  EXPECT_EQ(Char(1, 20), 'B');  // right of it
  EXPECT_EQ(Char(0, 10), 'A');  // above it
  EXPECT_EQ(Char(6, 10), 'G');  // below it
  EXPECT_EQ(Char(4, 10), ' ');
  EXPECT_EQ(Attr(5, 19), 0x4F);
  EXPECT_EQ(Attr(3, 19), 0x07);

  for (const int lines : {0, 30}) {  // 0 and more lines than the window: blank
    // Planted anew in each round; otherwise the blanks left by the first would satisfy the second.
    SetCell(0, 0, 'z', 0x07);
    SetCell(24, 79, 'z', 0x07);
    video.ScrollUp(lines, 0x1E, 0, 0, 24, 79);
    EXPECT_EQ(Char(0, 0), ' ');
    EXPECT_EQ(Attr(24, 79), 0x1E);
  }
}

TEST_F(VideoBiosTest, TeletypeControlsInTextMode) {
  FillScreen('.', 0x1E);
  video.Write("AB\rC");
  EXPECT_EQ(RowText(0, 3), "CB.");
  EXPECT_EQ(Attr(0, 0), 0x1E);  // the cell keeps its attribute
  EXPECT_EQ(video.CursorColumn(), 1);

  video.Write("\n");  // LF keeps the column
  EXPECT_EQ(video.CursorRow(), 1);
  EXPECT_EQ(video.CursorColumn(), 1);

  video.SetCursor(2, 0);
  // The cursor goes from 3 back to 1, Q replaces y, CR returns to 0 and the last BS stays there.
  video.Write("xyz\b\bQ\r\b");  // BS moves back without erasing, stops at 0
  EXPECT_EQ(RowText(2, 4), "xQz.");
  EXPECT_EQ(video.CursorColumn(), 0);

  video.SetCursor(3, 0);
  video.Write("a\tb\tc");  // tabs write blanks up to the next multiple of 8
  EXPECT_EQ(RowText(3, 18), "a       b       c.");
  video.SetCursor(4, 8);
  // From column 8, already a multiple of 8, the tab still writes eight blanks and the bar lands in
  // column 16.
  video.Write("\t|");
  EXPECT_EQ(RowText(4, 17), "........        |");

  video.SetCursor(5, 0);
  pc->text_dirty = false;
  video.Write("\a\a");
  EXPECT_EQ(video.bells, 2);
  EXPECT_EQ(Char(5, 0), '.');
  EXPECT_EQ(video.CursorColumn(), 0);
}

TEST_F(VideoBiosTest, TeletypeWrapsAtColumn80AndScrollsKeepingTheAttribute) {
  FillScreen('.', 0x07);
  video.SetCursor(6, 78);
  // The wrap comes at once, when column 79 is written, and does not wait for a next character.
  video.Write("12");
  EXPECT_EQ(Char(6, 79), '2');
  EXPECT_EQ(video.CursorRow(), 7);
  EXPECT_EQ(video.CursorColumn(), 0);

  SetCell(0, 0, 'T', 0x07);
  SetCell(24, 0, 'L', 0x07);
  // Only the cursor's cell has 0x5A, so finding it across the new bottom row shows where the fill
  // attribute is taken from.
  SetCell(24, 5, 'L', 0x5A);
  video.SetCursor(24, 5);
  video.Write("\n");
  EXPECT_EQ(video.CursorRow(), 24);
  EXPECT_EQ(Char(23, 0), 'L');
  EXPECT_EQ(Char(0, 0), '.');  // row 0 scrolled away
  EXPECT_EQ(Char(24, 0), ' ');
  EXPECT_EQ(Attr(24, 0), 0x5A);  // the cursor cell's attribute
  EXPECT_EQ(Attr(24, 79), 0x5A);

  // A tab that reaches column 80 wraps, and writing on at the last column
  // of the last row scrolls.
  video.SetCursor(24, 76);
  // The tab blanks columns 76 to 79 of row 24 and wraps, which scrolls those blanks up to row 23
  // before X is written at the start of row 24.
  video.Write("\tX");
  EXPECT_EQ(Char(23, 77), ' ');
  EXPECT_EQ(Char(24, 0), 'X');
  EXPECT_EQ(video.CursorRow(), 24);
  EXPECT_EQ(video.CursorColumn(), 1);
}

TEST_F(VideoBiosTest, TeletypeDrawsGlyphCellsInGraphicsModes) {
  video.SetMode(VideoMode::Graphics640x350);
  for (int x = 16; x < 24; ++x) pc->ega.SetPixelIndex(x, 14 + 3, 12);
  video.SetCursor(1, 2);
  pc->ega.dirty_rows.reset();
  video.Write("A");
  const auto glyphs = Glyphs14();
  for (int row = 0; row < 14; ++row) {
    const std::uint16_t offset = static_cast<std::uint16_t>((14 + row) * 80 + 2);
    const std::uint8_t bits = glyphs['A' * 14 + row];
    EXPECT_EQ(pc->ega.planes[0][offset], bits) << row;
    EXPECT_EQ(pc->ega.planes[1][offset], bits) << row;
    EXPECT_EQ(pc->ega.planes[2][offset], bits) << row;
    EXPECT_EQ(pc->ega.planes[3][offset], 0) << row;  // colour 7 on 0
    EXPECT_TRUE(pc->ega.dirty_rows.test(14 + row));
  }
  EXPECT_EQ(pc->memory.bytes[kTextScreen + (80 + 2) * 2], ' ');  // text screen untouched
  EXPECT_EQ(video.CursorColumn(), 3);
}

TEST_F(VideoBiosTest, GraphicsScrollMovesPlaneRowsOfThirtyTextRows) {
  video.SetMode(VideoMode::Graphics640x480);
  // A text row is 16 lines here, so one scroll moves this pixel from y = 471 to 455 and the second
  // to 439.
  pc->ega.SetPixelIndex(5, 29 * 16 + 7, 10);  // in text row 29
  pc->ega.SetPixelIndex(5, 3, 9);             // in text row 0
  video.SetCursor(29, 0);
  video.Write("\n");
  EXPECT_EQ(video.CursorRow(), 29);
  EXPECT_EQ(pc->ega.PixelIndex(5, 28 * 16 + 7), 10);
  EXPECT_EQ(pc->ega.PixelIndex(5, 29 * 16 + 7), 0);
  EXPECT_EQ(pc->ega.PixelIndex(5, 3), 0);
  video.Write("\r\n");
  EXPECT_EQ(pc->ega.PixelIndex(5, 27 * 16 + 7), 10);
}

}  // namespace
}  // namespace kv::machine
