// SPDX-License-Identifier: Apache-2.0
// Pixels, bars, rectangles and filled ellipses on the planes: fill
// patterns aligned to the screen, corners in any order, clipping.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>

#include "platform/graphics_kernel.h"
#include "tests/support/graphics_fixture.h"

namespace kv {
namespace {

using namespace platform;

class GraphicsShapesTest : public testing::GraphicsTest {
 protected:
  GraphicsShapesTest() { Open(kModeEga640x350); }
};

TEST_F(GraphicsShapesTest, FillPatternsStandStillOnTheScreen) {
  const struct {
    FillPattern pattern;
    std::array<std::uint8_t, 8> rows;
  } cases[] = {
      {FillPattern::BkSlash, {0xF0, 0x78, 0x3C, 0x1E, 0x0F, 0x87, 0xC3, 0xE1}},
      {FillPattern::Interleave, {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33}},
      {FillPattern::CloseDot, {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00}},
      {FillPattern::Solid, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {FillPattern::Empty, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // A picture under the bar: clear pattern bits become colour 0.
    SetFillStyle(FillPattern::Solid, 6);
    Bar(0, 0, 100, 40);
    SetFillStyle(c.pattern, 5);
    Bar(3, 2, 29, 20);
    for (int y = 0; y <= 22; ++y) {
      for (int x = 0; x <= 31; ++x) {
        const bool inside = x >= 3 && x <= 29 && y >= 2 && y <= 20;
        const bool set = c.rows[y % 8] & (0x80 >> (x % 8));
        const int expected = !inside ? 6 : set ? 5 : 0;
        ASSERT_EQ(Pixel(x, y), expected) << static_cast<int>(c.pattern) << " at " << x << "," << y;
      }
    }
    // Colour 5 is planes 0 and 2: a whole byte of those planes holds the row.
    EXPECT_EQ(pc().ega.planes[0][9 * 80 + 1], c.rows[1]);
    EXPECT_EQ(pc().ega.planes[2][9 * 80 + 1], c.rows[1]);
    EXPECT_EQ(pc().ega.planes[1][9 * 80 + 1], 0);
    EXPECT_EQ(pc().ega.planes[3][9 * 80 + 1], 0);
  }
}

TEST_F(GraphicsShapesTest, BarTakesCornersInAnyOrderAndIsClipped) {
  SetFillStyle(FillPattern::Solid, 3);
  Bar(20, 15, 10, 5);
  EXPECT_EQ(Pixel(10, 5), 3);
  EXPECT_EQ(Pixel(20, 15), 3);
  EXPECT_EQ(Pixel(9, 5), 0);
  EXPECT_EQ(Pixel(21, 15), 0);
  EXPECT_EQ(Pixel(10, 16), 0);

  ClearViewport();
  // Off the right, left, top and bottom: clipped, nothing wraps to a
  // neighbouring row or lands below the screen.
  Bar(700, -10, 630, 2);
  Bar(-20, 340, 4, 400);
  EXPECT_EQ(Pixel(630, 0), 3);
  EXPECT_EQ(Pixel(639, 2), 3);
  EXPECT_EQ(Pixel(0, 3), 0);
  EXPECT_EQ(Pixel(0, 349), 3);
  EXPECT_EQ(Pixel(4, 340), 3);
  EXPECT_EQ(Pixel(5, 340), 0);
  EXPECT_EQ(Pixel(0, 350), 0);
  EXPECT_EQ(Pixel(639, 339), 0);
  Bar(-30, -30, -1, 100);
  Bar(640, 0, 700, 10);
  Bar(0, 350, 639, 360);
  int changed = 0;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) changed += Pixel(x, y) != 0;
  }
  EXPECT_EQ(changed, 10 * 3 + 5 * 10);
}

TEST_F(GraphicsShapesTest, RectangleIsAOnePixelOutlineInTheCurrentColour) {
  SetFillStyle(FillPattern::Solid, 2);
  Bar(0, 0, 60, 60);
  SetColour(12);
  Rectangle(50, 40, 10, 20);
  for (int y = 0; y <= 60; ++y) {
    for (int x = 0; x <= 60; ++x) {
      const bool inside = x >= 10 && x <= 50 && y >= 20 && y <= 40;
      const bool edge = inside && (x == 10 || x == 50 || y == 20 || y == 40);
      ASSERT_EQ(Pixel(x, y), edge ? 12 : 2) << x << "," << y;
    }
  }
  // Partly off the screen: the edges on it are drawn, nothing wraps.
  ClearViewport();
  Rectangle(-5, -5, 10, 352);
  EXPECT_EQ(Pixel(10, 0), 12);
  EXPECT_EQ(Pixel(10, 349), 12);
  EXPECT_EQ(Pixel(0, 100), 0);
  EXPECT_EQ(Pixel(639, 100), 0);
  EXPECT_EQ(Pixel(5, 349), 0);
  // A degenerate rectangle is a line.
  Rectangle(100, 100, 100, 104);
  EXPECT_EQ(Pixel(100, 102), 12);
  EXPECT_EQ(Pixel(101, 102), 0);
}

TEST_F(GraphicsShapesTest, FillEllipseHasAClosedSymmetricOutlineAroundItsFill) {
  SetColour(4);
  SetFillStyle(FillPattern::Solid, 2);
  const int cx = 100, cy = 100, rx = 30, ry = 12;
  FillEllipse(cx, cy, rx, ry);
  EXPECT_EQ(Pixel(cx, cy), 2);
  EXPECT_EQ(Pixel(cx - rx, cy), 4);
  EXPECT_EQ(Pixel(cx + rx, cy), 4);
  EXPECT_EQ(Pixel(cx, cy - ry), 4);
  EXPECT_EQ(Pixel(cx, cy + ry), 4);
  EXPECT_EQ(Pixel(cx + rx + 1, cy), 0);
  EXPECT_EQ(Pixel(cx, cy + ry + 1), 0);
  for (int y = cy - ry - 1; y <= cy + ry + 1; ++y) {
    for (int x = cx - rx - 1; x <= cx + rx + 1; ++x) {
      const int colour = Pixel(x, y);
      ASSERT_EQ(colour, Pixel(2 * cx - x, y)) << x << "," << y;
      ASSERT_EQ(colour, Pixel(x, 2 * cy - y)) << x << "," << y;
      // The fill never touches the outside: its four neighbours are fill
      // or outline.
      if (colour == 2) {
        for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          ASSERT_NE(Pixel(x + dx, y + dy), 0) << x << "," << y;
        }
      }
    }
  }
}

TEST_F(GraphicsShapesTest, FillEllipseWithZeroRadiiIsAPointOrALine) {
  SetColour(7);
  SetFillStyle(FillPattern::Solid, 1);
  FillEllipse(50, 50, 0, 0);
  FillEllipse(200, 50, 5, 0);
  FillEllipse(300, 50, 0, 3);
  int drawn = 0;
  for (int y = 40; y <= 60; ++y) {
    for (int x = 0; x < 640; ++x) {
      const int colour = Pixel(x, y);
      if (colour == 0) continue;
      ++drawn;
      EXPECT_EQ(colour, 7) << x << "," << y;
      const bool expected = (x == 50 && y == 50) || (y == 50 && std::abs(x - 200) <= 5) ||
                            (x == 300 && std::abs(y - 50) <= 3);
      EXPECT_TRUE(expected) << x << "," << y;
    }
  }
  EXPECT_EQ(drawn, 1 + 11 + 7);
}

TEST_F(GraphicsShapesTest, FillEllipseIsClippedAtTheEdges) {
  SetColour(7);
  SetFillStyle(FillPattern::Solid, 1);
  FillEllipse(0, 0, 20, 10);
  FillEllipse(639, 349, 319, 100);
  EXPECT_EQ(Pixel(0, 0), 1);
  EXPECT_EQ(Pixel(20, 0), 7);
  EXPECT_EQ(Pixel(639, 349), 1);
  // Nothing wraps round to the other side of the screen.
  EXPECT_EQ(Pixel(639, 1), 0);
  EXPECT_EQ(Pixel(0, 348), 0);
  EXPECT_EQ(Pixel(0, 350), 0);
  // The verdict banner of a 640-wide screen reaches both edges.
  ClearViewport();
  FillEllipse(319, 174, 319, 24);
  EXPECT_EQ(Pixel(0, 174), 7);
  EXPECT_EQ(Pixel(638, 174), 7);
  EXPECT_EQ(Pixel(319, 150), 7);
  EXPECT_EQ(Pixel(319, 174), 1);
}

TEST_F(GraphicsShapesTest, PixelsOffTheScreenAreNeitherDrawnNorRead) {
  PutPixel(639, 349, 9);
  EXPECT_EQ(GetPixel(639, 349), 9);
  const auto before = Planes();
  for (const auto& [x, y] : {std::pair{-1, 0}, {640, 0}, {0, -1}, {0, 350}, {-32768, 32767}}) {
    PutPixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 9);
    EXPECT_EQ(GetPixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)), 0);
  }
  EXPECT_TRUE(Planes() == before);

  // In the 200-line mode the plane memory below row 199 is not screen.
  CloseGraph();
  Open(kModeEga640x200);
  PutPixel(0, 200, 9);
  EXPECT_EQ(Pixel(0, 200), 0);
  pc().ega.SetPixelIndex(1, 200, 5);
  EXPECT_EQ(GetPixel(1, 200), 0);
}

}  // namespace
}  // namespace kv
