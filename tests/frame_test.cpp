// SPDX-License-Identifier: Apache-2.0
#include "machine/frame.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "machine/character_rom.h"
#include "machine/machine.h"

namespace kv::machine {
namespace {

// Checks the picture made from the machine's video memory in graphics and text modes. Colours are
// tested first on their own; the frame tests then rely on that conversion and check that the right
// pixels, rows and cells are drawn. A graphics pixel goes from its plane bits to a palette
// register and from there to RGB, and in 640 by 480 also through the DAC. The tests write planes,
// palette or text memory directly and then render.
class FrameTest : public ::testing::Test {
 protected:
  void FillPlanesAtRandom() {
    // The seed is fixed, so a failure comes back with the same picture.
    std::mt19937 random(42);
    for (auto& plane : pc->ega.planes) {
      for (auto& byte : plane) byte = static_cast<std::uint8_t>(random());
    }
  }
  // What the monitor shows at one pixel, worked out pixel by pixel.
  std::uint32_t Expected(VideoMode mode, int x, int y) const {
    return PaletteValueToRgb(mode, pc->ega.Palette(pc->ega.PixelIndex(x, y)), *pc);
  }
  void SetCell(int row, int column, std::uint8_t c, std::uint8_t attribute) {
    // A cell is two bytes, the character and then its attribute, in rows of 80 cells.
    pc->memory.bytes[kTextScreen + (row * 80 + column) * 2] = c;
    pc->memory.bytes[kTextScreen + (row * 80 + column) * 2 + 1] = attribute;
  }

  std::unique_ptr<Machine> pc = std::make_unique<Machine>();
};

TEST_F(FrameTest, PaletteValuesAsEachMonitorShowsThem) {
  struct Case {
    VideoMode mode;
    std::uint8_t value;
    std::uint32_t rgb;
  };
  // The same value differs by monitor: 6 is brown at 200 lines but dark yellow at 350, where brown
  // is 20. At 200 lines bit 4 is the intensity, so 22 = 16 + 6 is bright yellow. At 350 lines each
  // colour has two bits: 0x24 sets both for red and gives 0xFF0000.
  const Case cases[] = {
      {VideoMode::Graphics640x200, 0, 0x000000},    {VideoMode::Graphics640x200, 1, 0x0000AA},
      {VideoMode::Graphics640x200, 4, 0xAA0000},    {VideoMode::Graphics640x200, 6, 0xAA5500},
      {VideoMode::Graphics640x200, 7, 0xAAAAAA},    {VideoMode::Graphics640x200, 16, 0x555555},
      {VideoMode::Graphics640x200, 22, 0xFFFF55},   {VideoMode::Graphics640x200, 23, 0xFFFFFF},
      {VideoMode::Graphics640x200, 8, 0x000000},  // bit 3 does not reach a CGA monitor
      {VideoMode::Graphics640x350, 6, 0xAAAA00},    {VideoMode::Graphics640x350, 20, 0xAA5500},
      {VideoMode::Graphics640x350, 56, 0x555555},   {VideoMode::Graphics640x350, 63, 0xFFFFFF},
      {VideoMode::Graphics640x350, 0x24, 0xFF0000}, {VideoMode::Graphics640x350, 0x09, 0x0000FF},
      {VideoMode::Graphics640x350, 0x12, 0x00FF00}, {VideoMode::Graphics640x480, 20, 0xAA5500},
      {VideoMode::Graphics640x480, 63, 0xFFFFFF},   {VideoMode::Graphics640x480, 57, 0x5555FF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PaletteValueToRgb(c.mode, c.value, *pc), c.rgb)
        << static_cast<int>(c.mode) << " value " << int{c.value};
  }
  // 640 × 480 goes through the DAC entry the value names.
  pc->ega.SetDac(3, {63, 21, 42});
  EXPECT_EQ(PaletteValueToRgb(VideoMode::Graphics640x480, 3, *pc), 0xFF55AAu);
  pc->ega.SetDac(4, {1, 62, 0});
  // Six bits are scaled by 255 / 63 and cut: 62 gives 250, 0xFA, where repeating the upper bits
  // would give 0xFB.
  EXPECT_EQ(PaletteValueToRgb(VideoMode::Graphics640x480, 4, *pc), 0x04FA00u);
}

TEST_F(FrameTest, GraphicsFrameEqualsThePixelByPixelPicture) {
  for (const VideoMode mode :
       {VideoMode::Graphics640x200, VideoMode::Graphics640x350, VideoMode::Graphics640x480}) {
    SCOPED_TRACE(static_cast<int>(mode));
    pc->video.SetMode(mode);
    // Filled after the mode is set, so the random planes are what gets rendered whatever SetMode
    // does to them.
    FillPlanesAtRandom();
    pc->ega.SetPalette(5, 0x2B);
    // Only 640 by 480 looks into the DAC, so this entry must change colour 5 there and leave the
    // other two modes alone.
    pc->ega.SetDac(0x2B, {10, 20, 30});
    const Frame frame = RenderFrame(*pc);
    const ScreenGeometry geometry = GeometryOf(mode);
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, geometry.height_pixels);
    ASSERT_EQ(frame.pixels.size(), 640u * geometry.height_pixels);
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < 640; ++x) {
        ASSERT_EQ(frame.pixels[y * 640 + x], Expected(mode, x, y)) << x << "," << y;
      }
    }
  }
}

TEST_F(FrameTest, PaletteChangeRecoloursAndRowsRenderAlone) {
  pc->video.SetMode(VideoMode::Graphics640x350);
  pc->ega.SetPixelIndex(3, 11, 9);
  Frame frame = RenderFrame(*pc);
  EXPECT_EQ(frame.pixels[11 * 640 + 3], 0x5555FFu);
  pc->ega.SetPalette(9, 4);
  // A marker colour shows which rows the next call touches: rows 9 and 13 must keep it. The pixel
  // in row 11 turns red through the palette alone, as its planes have not changed.
  std::fill(frame.pixels.begin(), frame.pixels.end(), 0x123456u);
  RenderRows(*pc, frame, 10, 12);
  EXPECT_EQ(frame.pixels[11 * 640 + 3], 0xAA0000u);
  EXPECT_EQ(frame.pixels[10 * 640], 0u);
  EXPECT_EQ(frame.pixels[9 * 640 + 639], 0x123456u);
  EXPECT_EQ(frame.pixels[13 * 640], 0x123456u);
  // A frame of another size is made to fit; rows past the end are cut.
  Frame small;
  // The frame is still empty here, and the range runs past the last row, 349.
  RenderRows(*pc, small, 340, 400);
  EXPECT_EQ(small.width, 640);
  EXPECT_EQ(small.height, 350);
}

TEST_F(FrameTest, TextCellsInCgaColoursWithSteadyBlinkAndCursor) {
  SetCell(0, 0, 'A', 0x1E);
  // Bit 7 of 0x9C is blink, not a brighter background: the background stays 1, 0x0000AA, and the
  // foreground is 12, 0xFF5555.
  SetCell(1, 1, 0x8E, 0x9C);  // О, blinking: shown steady
  pc->video.SetCursor(2, 3);
  SetCell(2, 3, ' ', 0x4A);
  const Frame frame = RenderFrame(*pc, false);
  ASSERT_EQ(frame.width, 640);
  ASSERT_EQ(frame.height, 400);
  const auto glyphs = Glyphs16();
  for (int row = 0; row < 16; ++row) {
    for (int j = 0; j < 8; ++j) {
      // Bit 7 of a glyph row is its leftmost pixel.
      const bool a_set = glyphs['A' * 16 + row] >> (7 - j) & 1;
      EXPECT_EQ(frame.pixels[row * 640 + j], a_set ? 0xFFFF55u : 0x0000AAu);
      const bool o_set = glyphs[0x8E * 16 + row] >> (7 - j) & 1;
      EXPECT_EQ(frame.pixels[(16 + row) * 640 + 8 + j], o_set ? 0xFF5555u : 0x0000AAu);
    }
  }
  // Cell (2, 3) begins at x = 24, y = 32. Its row 14 is where the cursor would start, so only the
  // background may be seen.
  EXPECT_EQ(frame.pixels[(32 + 14) * 640 + 24], 0xAA0000u);  // no cursor drawn
  const Frame with_cursor = RenderFrame(*pc, true);
  for (int y = 32; y < 48; ++y) {
    for (int x = 24; x < 32; ++x) {
      // The cursor fills the last two of 16 rows in the cell's foreground, 10, over the
      // background, 4.
      EXPECT_EQ(with_cursor.pixels[y * 640 + x], y >= 46 ? 0x55FF55u : 0xAA0000u) << x << "," << y;
    }
  }
  // The first pixel of the cell to the right: the cursor must end with its own cell.
  EXPECT_EQ(with_cursor.pixels[46 * 640 + 32], 0u);
}

}  // namespace
}  // namespace kv::machine
