// SPDX-License-Identifier: Apache-2.0
// Text in the default font: the adapter's 8 × 8 glyphs, scaled by the
// character size, placed by the justification, clipped to the screen; the
// text style and its errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/cp866.h"
#include "machine/character_rom.h"
#include "platform/graphics_kernel.h"
#include "tests/support/graphics_fixture.h"

namespace kv {
namespace {

using namespace platform;
using namespace kv::literals;

bool GlyphBit(std::uint8_t code, int row, int column) {
  return machine::Glyphs8()[code * 8 + row] & (0x80 >> column);
}

class GraphicsTextTest : public testing::GraphicsTest {
 protected:
  GraphicsTextTest() { Open(kModeEga640x350); }

  // The text drawn upright with its box's top left at (left, top), in the
  // colour on colour 0, and nothing in a margin around the box.
  void ExpectText(int left, int top, int size, std::string_view text, int colour) {
    const int cell = 8 * size;
    const int width = cell * static_cast<int>(text.size());
    for (int y = top - 2; y < top + cell + 2; ++y) {
      for (int x = left - 2; x < left + width + 2; ++x) {
        const int dx = x - left;
        const int dy = y - top;
        const bool inside = dx >= 0 && dx < width && dy >= 0 && dy < cell;
        const bool set = inside && GlyphBit(static_cast<std::uint8_t>(text[dx / cell]), dy / size,
                                            dx % cell / size);
        ASSERT_EQ(Pixel(x, y), set ? colour : 0) << x << "," << y;
      }
    }
  }
};

TEST_F(GraphicsTextTest, DefaultFontIsTheAdaptersEightByEightTable) {
  // The table has real glyphs where this test looks.
  int bits = 0;
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 8; ++column) bits += GlyphBit(0x80, row, column);
  }
  ASSERT_GT(bits, 8);
  SetColour(11);
  const std::string_view text = "Ab Жж"_cp866;
  OutTextXY(40, 30, text.data());
  ExpectText(40, 30, 1, text, 11);
  EXPECT_EQ(TextHeight(text.data()), 8);
  EXPECT_EQ(TextWidth(text.data()), 40);
}

TEST_F(GraphicsTextTest, SizeScalesEachGlyphPixelToASquare) {
  SetTextStyle(0, 0, 3);
  EXPECT_EQ(GraphResult(), kGrOk);
  EXPECT_EQ(TextHeight("O"), 24);
  EXPECT_EQ(TextWidth("Задача"_cp866.data()), 144);
  SetColour(15);
  OutTextXY(101, 50, "Kq");
  ExpectText(101, 50, 3, "Kq", 15);
}

TEST_F(GraphicsTextTest, JustificationPlacesTheTextBoxOnThePoint) {
  const struct {
    std::int16_t horizontal, vertical;
    int left, top;  // of a 2-character text at size 3 on (319, 174)
  } cases[] = {
      {0, 2, 319, 174},                // the point is the top left
      {1, 1, 319 - 24, 174 - 12},      // centred both ways
      {2, 0, 319 - 48 + 1, 174 - 23},  // the point is the bottom right pixel
      {1, 2, 319 - 24, 174},
      {0, 0, 319, 174 - 23},
  };
  SetColour(2);
  for (const auto& c : cases) {
    ClearViewport();
    SetTextStyle(0, 0, 3);
    SetTextJustify(c.horizontal, c.vertical);
    OutTextXY(319, 174, "Hi");
    ExpectText(c.left, c.top, 3, "Hi", 2);
  }
}

TEST_F(GraphicsTextTest, PixelsOffTheScreenAreClippedWithoutWrapping) {
  SetColour(9);
  SetTextStyle(0, 0, 2);
  OutTextXY(630, 340, "MM");
  for (int y = 340; y < 350; ++y) {
    for (int x = 630; x < 640; ++x) {
      EXPECT_EQ(Pixel(x, y), GlyphBit('M', (y - 340) / 2, (x - 630) / 2) ? 9 : 0) << x << "," << y;
    }
  }
  // Nothing on the next row's left end nor below the screen.
  for (int y = 340; y < 360; ++y) {
    for (int x = 0; x < 16; ++x) EXPECT_EQ(Pixel(x, y), 0) << x << "," << y;
  }
  for (int x = 630; x < 640; ++x) EXPECT_EQ(Pixel(x, 350), 0);
  OutTextXY(-5, -3, "W");
  OutTextXY(-32768, 32767, "W");
  EXPECT_EQ(GraphResult(), kGrOk);
}

TEST_F(GraphicsTextTest, VerticalTextReadsUpwards) {
  SetTextStyle(0, 1, 1);
  SetColour(5);
  OutTextXY(200, 100, "LT");
  // Character k stands in the box's cell k from the bottom, turned a
  // quarter anticlockwise: glyph row g is column g, glyph column j row 7 - j.
  for (int k = 0; k < 2; ++k) {
    const int cell_top = 100 + 16 - 8 * (k + 1);
    for (int g = 0; g < 8; ++g) {
      for (int j = 0; j < 8; ++j) {
        EXPECT_EQ(Pixel(200 + g, cell_top + 7 - j), GlyphBit("LT"[k], g, j) ? 5 : 0);
      }
    }
  }
}

TEST_F(GraphicsTextTest, TextStyleFallsBackToTheDefaultFontOrRefuses) {
  const struct {
    std::int16_t font, direction, size;
    std::int16_t result;
    TextSettings after;
  } cases[] = {
      {0, 0, 4, kGrOk, {0, 0, 4, 0, 2}},
      {0, 0, 0, kGrOk, {0, 0, 1, 0, 2}},     // size 0 draws at size 1
      {0, 0, 200, kGrOk, {0, 0, 10, 0, 2}},  // the largest size is 10
      {3, 1, 2, -8, {0, 1, 2, 0, 2}},        // no font files: the default font instead
      {11, 0, 2, -14, {0, 0, 1, 0, 2}},
      {-1, 0, 2, -14, {0, 0, 1, 0, 2}},
      {0, 2, 2, -11, {0, 0, 1, 0, 2}},
  };
  for (const auto& c : cases) {
    SetTextStyle(0, 0, 1);
    SetTextStyle(c.font, c.direction, c.size);
    EXPECT_EQ(GraphResult(), c.result) << c.font << " " << c.direction << " " << c.size;
    const TextSettings s = GetTextSettings();
    EXPECT_EQ(s.font, c.after.font);
    EXPECT_EQ(s.direction, c.after.direction);
    EXPECT_EQ(s.char_size, c.after.char_size) << c.font << " " << c.direction << " " << c.size;
  }
  EXPECT_STREQ(GraphErrorMessage(-8), "Font file not found (SANS.CHR)");
}

}  // namespace
}  // namespace kv
