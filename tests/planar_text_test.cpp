// SPDX-License-Identifier: Apache-2.0
#include "present/planar_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp866.h"
#include "machine/machine.h"
#include "platform/far_memory.h"
#include "platform/graphics_kernel.h"
#include "present/task_screen.h"
#include "tests/support/machine_fixture.h"

namespace kv::program {
namespace {

using namespace kv::literals;

constexpr int kWidth = 640;

int RowsOfMode(std::int16_t mode) {
  return mode == 0 ? 200 : mode == 1 ? 350 : 480;
}
std::uint8_t HeightOfMode(std::int16_t mode) {
  return mode == 0 ? 8 : mode == 1 ? 14 : 16;
}

class PlanarTextTest : public testing::MachineTest {
 protected:
  ~PlanarTextTest() override { ResetTaskScreen(); }

  // The mode as the task screen sets it up: graphics, the adapter's table
  // from vector 0x43 and its rows per glyph.
  void OpenMode(std::int16_t mode) {
    std::int16_t driver = platform::kDriverEga;
    std::int16_t m = mode;
    platform::InitGraph(&driver, &m, "");
    ASSERT_EQ(platform::GraphResult(), 0);
    GlyphTable = platform::GetInterruptVector(0x43);
    GlyphHeight = HeightOfMode(mode);
    rows_ = RowsOfMode(mode);
  }

  // A picture of many colours, so that every pixel a text must leave alone
  // has something to lose.
  void PaintPicture() {
    for (int y = 0; y < rows_; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        pc().ega.SetPixelIndex(x, y, static_cast<std::uint8_t>((x * 5 + y * 3) % 16));
      }
    }
  }

  std::vector<std::uint8_t> Pixels() const {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(rows_) * kWidth);
    for (int y = 0; y < rows_; ++y) {
      for (int x = 0; x < kWidth; ++x) pixels[y * kWidth + x] = machine_pixel(x, y);
    }
    return pixels;
  }

  std::uint8_t machine_pixel(int x, int y) const {
    return const_cast<PlanarTextTest*>(this)->pc().ega.PixelIndex(x, y);
  }

  std::uint8_t GlyphRow(std::uint8_t code, int row) {
    return pc().HostPointer(GlyphTable.Linear())[code * GlyphHeight + row];
  }

  // What the text must look like, pixel by pixel: glyph bit j of row g of
  // character k lands at (x0 + 8k + j + s(g), y + 1 + g); pixels off the
  // screen are not drawn.
  std::vector<std::uint8_t> Expected(std::vector<std::uint8_t> pixels, std::uint8_t colour,
                                     std::int16_t x, std::int16_t y, const std::string& text) {
    const int h = GlyphHeight;
    const int x0 = x & 0x3FF;
    const bool slanted = (x & SlantFlag) != 0;
    const int r1 = (h + 2) / 3;
    const int r2 = h - r1;
    for (std::size_t k = 0; k < text.size(); ++k) {
      for (int g = 0; g < h; ++g) {
        const int s = !slanted ? 0 : g < r1 ? 2 : g < r2 ? 1 : 0;
        const std::uint8_t bits = GlyphRow(static_cast<std::uint8_t>(text[k]), g);
        for (int j = 0; j < 8; ++j) {
          if (!(bits & (0x80 >> j))) continue;
          const int px = x0 + 8 * static_cast<int>(k) + j + s;
          const int py = y + 1 + g;
          if (px < kWidth && py >= 0 && py < rows_) pixels[py * kWidth + px] = colour & 0x0F;
        }
      }
    }
    return pixels;
  }

  // Draws the text over the picture and compares the whole screen with
  // the expected one; the first wrong pixel is named.
  void DrawAndCompare(std::uint8_t colour, std::int16_t x, std::int16_t y,
                      const std::string& text) {
    const std::vector<std::uint8_t> before = Pixels();
    const std::vector<std::uint8_t> expected = Expected(before, colour, x, y, text);
    DrawPlanarText(colour, x, y, text.c_str());
    const std::vector<std::uint8_t> after = Pixels();
    int wrong = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (after[i] == expected[i]) continue;
      if (wrong++ == 0) {
        ADD_FAILURE() << "pixel (" << i % kWidth << ", " << i / kWidth << ") is " << int{after[i]}
                      << ", expected " << int{expected[i]};
      }
    }
    EXPECT_EQ(wrong, 0) << "wrong pixels";
  }

  int rows_ = 0;
};

// The full block: every bit of every row set, so a row's first lit pixel
// is where the row starts.
constexpr std::uint8_t kFullBlock = 0xDB;

int FirstLit(machine::EgaAdapter& ega, int y, std::uint8_t colour) {
  for (int x = 0; x < kWidth; ++x) {
    if (ega.PixelIndex(x, y) == colour) return x;
  }
  return -1;
}

TEST_F(PlanarTextTest, PlacesAGlyphBelowYFromX) {
  OpenMode(2);
  DrawPlanarText(9, 5, 100, std::string(1, static_cast<char>(kFullBlock)).c_str());
  EXPECT_EQ(FirstLit(pc().ega, 100, 9), -1);
  EXPECT_EQ(FirstLit(pc().ega, 117, 9), -1);
  for (int row = 101; row <= 116; ++row) {
    EXPECT_EQ(FirstLit(pc().ega, row, 9), 5) << "row " << row;
    EXPECT_EQ(pc().ega.PixelIndex(12, row), 9);
    EXPECT_EQ(pc().ega.PixelIndex(13, row), 0);
  }
}

TEST_F(PlanarTextTest, SlantShiftsTheUpperRowsRight) {
  OpenMode(2);
  DrawPlanarText(9, 5 | SlantFlag, 100, std::string(1, static_cast<char>(kFullBlock)).c_str());
  for (int g = 0; g < 16; ++g) {
    const int expected = g < 6 ? 7 : g < 10 ? 6 : 5;
    EXPECT_EQ(FirstLit(pc().ega, 101 + g, 9), expected) << "glyph row " << g;
  }
}

TEST_F(PlanarTextTest, SlantAtSevenCrossesIntoTheNextByte) {
  OpenMode(0);
  DrawPlanarText(4, 7 | SlantFlag, 20, std::string(1, static_cast<char>(kFullBlock)).c_str());
  const int starts[8] = {9, 9, 9, 8, 8, 7, 7, 7};
  for (int g = 0; g < 8; ++g) {
    EXPECT_EQ(FirstLit(pc().ega, 21 + g, 4), starts[g]) << "glyph row " << g;
    EXPECT_EQ(pc().ega.PixelIndex(starts[g] + 7, 21 + g), 4);
    EXPECT_NE(pc().ega.PixelIndex(starts[g] + 8, 21 + g), 4);
  }
}

struct TextCase {
  const char* name;
  std::int16_t mode;
  std::uint8_t colour;
  std::int16_t x;
  std::int16_t y;
  std::string text;
};
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

class PlanarTextCases : public PlanarTextTest, public ::testing::WithParamInterface<TextCase> {};

// Each case over a many-coloured picture: set glyph bits take the colour,
// every other pixel (between glyphs too) keeps the picture's.
TEST_P(PlanarTextCases, DrawsExactlyTheGlyphPixels) {
  const TextCase& c = GetParam();
  OpenMode(c.mode);
  PaintPicture();
  DrawAndCompare(c.colour, c.x, c.y, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PlanarTextCases,
    ::testing::Values(
        TextCase{"Upright16", 2, 14, 5, 100, "Ag"},
        TextCase{"Upright8ByteAligned", 0, 3, 16, 50, std::string("Вопрос"_cp866)},
        TextCase{"Slanted8", 0, 12, 3 | SlantFlag, 30, "Wxyz"},
        TextCase{"Slanted14", 1, 10, 21 | SlantFlag, 200, std::string("Щука ёж"_cp866)},
        TextCase{"Slanted16", 2, 11, 6 | SlantFlag, 300, "MW@#"},
        TextCase{"CarriesBetweenCharacters", 1, 13, 333, 77, std::string(20, '\xDB')},
        TextCase{"UnreadBitsOfX", 2, 2, 16 | 0x0C00, 40, "Bits"},
        TextCase{"UnreadHighBits", 1, 2, static_cast<std::int16_t>(16 | 0xE000), 40, "Hi"},
        TextCase{"ColourModulo16", 1, 0x1F, 100, 100, "Colour"},
        TextCase{"ColourZero", 1, 0, 100, 100, "Black"}, TextCase{"Empty", 1, 15, 101, 100, ""},
        TextCase{"ClippedAtTheRightEdge", 1, 15, 620, 10, "Clipped"},
        TextCase{"ClippedSlanted", 0, 15, 633 | SlantFlag, 10, "ab"},
        TextCase{"StartsPastTheEdge", 2, 15, 1000, 10, "Far"},
        TextCase{"BelowTheLastRow", 0, 7, 10, 195, "Low"},
        TextCase{"AboveTheFirstRow", 1, 7, 10, -6, "High"},
        TextCase{"Cp866Table", 2, 6, 0, 200,
                 std::string("\x01\x7F\xB0\xB3\xC5\xDB\xF0\xFC\xFE", 9)}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; });

TEST_F(PlanarTextTest, WritesNothingOutsideTheScreen) {
  OpenMode(0);  // 200 rows: the planes hold much more than the screen
  DrawPlanarText(15, 600, 195, "Overflow");
  DrawPlanarText(15, 600, -10, "Overflow");
  DrawPlanarText(15, static_cast<std::int16_t>(0x3FF | SlantFlag), 100, "Edge");
  for (int plane = 0; plane < 4; ++plane) {
    for (std::size_t at = 200 * 80; at < machine::kPlaneBytes; ++at) {
      ASSERT_EQ(pc().ega.planes[plane][at], 0) << "plane " << plane << " offset " << at;
    }
  }
}

TEST_F(PlanarTextTest, LeavesTheControllerAtRest) {
  OpenMode(1);
  // Registers as another drawing might leave them: the renderer must not
  // depend on them and must end in the kernel's resting state.
  platform::PortOut(0x3CE, 3);
  platform::PortOut(0x3CF, 0x18);  // XOR
  PaintPicture();
  DrawAndCompare(5, 40, 40, "Rest");
  EXPECT_EQ(pc().ega.Gc(machine::GcRegister::Mode), 0);
  EXPECT_EQ(pc().ega.Gc(machine::GcRegister::BitMask), 0xFF);
  EXPECT_EQ(pc().ega.Gc(machine::GcRegister::DataRotate), 0);
}

}  // namespace
}  // namespace kv::program
