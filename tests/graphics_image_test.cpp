// SPDX-License-Identifier: Apache-2.0
// Images: their size, get and put round trips in all four planes at
// aligned and unaligned columns, the write operations, and clipping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/graphics_kernel.h"
#include "tests/support/graphics_fixture.h"

namespace kv {
namespace {

using namespace platform;

// A picture as colour indexes, row by row.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  // Pixels are stored row-major, so (x, y) must lie inside the picture; nothing here checks the
  // range.
  int At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The seed fixes the whole picture, because std::mt19937 yields the same sequence everywhere, so a
// failure can be repeated. Colours run from 0 to 15, one bit for each of the four planes.
Picture RandomPicture(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  Picture picture{width, height, {}};
  for (int i = 0; i < width * height; ++i) picture.pixels.push_back(random() % 16);
  return picture;
}

// The blob of a picture, pixel by pixel; `tail` fills the bits past the
// right edge, which a sound blob keeps 0.
std::vector<std::uint8_t> Encode(const Picture& picture, std::uint8_t tail = 0) {
  // Rows are rounded up to whole bytes for each plane: 37 pixels take (37 + 7) / 8 = 5 bytes.
  const int strip = (picture.width + 7) / 8;
  std::vector<std::uint8_t> blob(4 + 4 * strip * picture.height, 0);
  // The header holds width - 1 and then height - 1, low byte first; 250 pixels are stored as 249,
  // 0.
  blob[0] = static_cast<std::uint8_t>(picture.width - 1);
  blob[1] = static_cast<std::uint8_t>((picture.width - 1) >> 8);
  blob[2] = static_cast<std::uint8_t>(picture.height - 1);
  blob[3] = static_cast<std::uint8_t>((picture.height - 1) >> 8);
  for (int y = 0; y < picture.height; ++y) {
    for (int plane = 0; plane < 4; ++plane) {
      // Within a row the strips run from plane 3 down to plane 0, so plane 3 lies at offset 0 and
      // plane 0 at 3 * strip.
      std::uint8_t* bytes = &blob[4 + (y * 4 + (3 - plane)) * strip];
      // The loop covers the full strip, not just the width: for 10 pixels it visits 16 columns,
      // and the last six take their bits from `tail`, the leftmost column from the highest bit.
      for (int x = 0; x < 8 * strip; ++x) {
        const bool bit =
            x < picture.width ? (picture.At(x, y) >> plane) & 1 : (tail >> (7 - x % 8)) & 1;
        if (bit) bytes[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  return blob;
}

// Each test starts in the 350-line mode. The usual course is to scribble, take a copy of the
// screen, draw, and hand that copy to ExpectDrawn, so both the image and its surroundings are
// checked.
class GraphicsImageTest : public testing::GraphicsTest {
 protected:
  GraphicsImageTest() { Open(kModeEga640x350); }

  // Random colours over the whole screen.
  void Scribble(unsigned seed) {
    std::mt19937 random(seed);
    for (int y = 0; y < 350; ++y) {
      for (int x = 0; x < 640; ++x) pc().ega.SetPixelIndex(x, y, random() % 16);
    }
  }

  // Checks the screen: the picture under `operation` at (x, y) over the
  // screen as it was, the pixels around it untouched.
  void ExpectDrawn(const std::vector<std::uint8_t>& before, const Picture& picture, int x, int y,
                   int (*operation)(int screen, int image)) {
    // A stray write could only reach the rows next to the image.
    for (int row = std::max(y - 1, 0); row <= std::min(y + picture.height, 349); ++row) {
      // All 640 columns are compared, so a write that spills over either side of the image in
      // these rows is caught too.
      for (int column = 0; column < 640; ++column) {
        const int old = before[static_cast<std::size_t>(row) * 640 + column];
        const bool inside =
            column >= x && column < x + picture.width && row >= y && row < y + picture.height;
        const int expected = inside ? operation(old, picture.At(column - x, row - y)) : old;
        // A failed ASSERT leaves only this helper, at the first wrong pixel; the calling test
        // carries on with its next case.
        ASSERT_EQ(Pixel(column, row), expected) << column << "," << row << " image at " << x;
      }
    }
  }
};

int Copy(int, int image) {
  return image;
}

// The size is 6 + 4 * strip * rows, with the corners in any order. Columns 100 to 120 and rows 50
// to 60 give 6 + 4 * 3 * 11 = 138. The 350-line screen would need 112006, which does not fit 16
// bits, so the result is 0xFFFF.
TEST(ImageSizeTest, SixBytesAndFourStripsARow) {
  const struct {
    std::int16_t left, top, right, bottom;
    std::uint16_t size;
  } cases[] = {
      {0, 0, 19, 0, 18},
      {0, 0, 0, 10, 50},
      {19, 0, 0, 0, 18},
      {0, 10, 0, 0, 50},
      {5, 5, 5, 5, 10},
      {0, 0, 7, 0, 10},
      {0, 0, 8, 0, 14},
      {100, 50, 120, 60, 138},
      {0, 0, 639, 199, 64006},
      {0, 0, 639, 349, 0xFFFF},
      {-32768, -32768, 32767, 32767, 0xFFFF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ImageSize(c.left, c.top, c.right, c.bottom), c.size)
        << c.left << "," << c.top << "," << c.right << "," << c.bottom;
  }
}

TEST_F(GraphicsImageTest, GetImageStoresAllFourPlanesWithCleanRowEnds) {
  Scribble(1);
  const int left = 13, top = 5, width = 37, height = 9;
  std::vector<std::uint8_t> blob(ImageSize(left, top, left + width - 1, top + height - 1));
  // 37 columns need 5 bytes a plane, so the size is 6 + 180 = 186.
  ASSERT_EQ(blob.size(), 6u + 4 * 5 * 9);
  // Corners in either order give the same image.
  GetImage(left + width - 1, top + height - 1, left, top, blob.data());
  Picture expected{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) expected.pixels.push_back(Pixel(left + x, top + y));
  }
  const std::vector<std::uint8_t> reference = Encode(expected);
  // Only the 184 bytes of the reference are compared, since ImageSize counts two more than Encode
  // produces.
  EXPECT_TRUE(std::equal(reference.begin(), reference.end(), blob.begin()));
}

TEST_F(GraphicsImageTest, PutImageRoundTripsAtAlignedAndUnalignedColumns) {
  for (const int x : {0, 8, 16, 3, 7, 21, 603}) {
    for (const int width : {1, 8, 13, 37, 250}) {
      // Column 603 with width 37 ends exactly at column 639 and is kept; with width 250 it would
      // leave the screen and is skipped.
      if (x + width > 640) continue;
      const Picture picture = RandomPicture(width, 6, static_cast<unsigned>(x * 100 + width));
      Scribble(static_cast<unsigned>(x + width));
      const std::vector<std::uint8_t> before = Screen(350);
      const std::vector<std::uint8_t> blob = Encode(picture);
      PutImage(static_cast<std::int16_t>(x), 40, blob.data(), 0);
      ExpectDrawn(before, picture, x, 40, Copy);
      // And back: get image returns the same blob.
      std::vector<std::uint8_t> again(blob.size());
      // `again` has no room for the two extra bytes that ImageSize counts, so GetImage must write
      // no more than the blob itself.
      GetImage(static_cast<std::int16_t>(x), 40, static_cast<std::int16_t>(x + width - 1), 45,
               again.data());
      EXPECT_EQ(again, blob) << x << " " << width;
    }
  }
}

TEST_F(GraphicsImageTest, WriteOperationsCombineWithTheScreen) {
  // Each rule states on whole colour indexes what the operation does in the planes. For operation
  // 4 the mask keeps the result to four bits: image colour 5 becomes 10, whatever the screen held.
  const struct {
    std::int16_t operation;
    int (*rule)(int, int);
  } cases[] = {
      {0, Copy},
      {1, [](int s, int i) { return s ^ i; }},
      {2, [](int s, int i) { return s | i; }},
      {3, [](int s, int i) { return s & i; }},
      {4, [](int, int i) { return ~i & 15; }},
  };
  for (const int width : {29, 150}) {
    const Picture picture = RandomPicture(width, 4, static_cast<unsigned>(width));
    const std::vector<std::uint8_t> blob = Encode(picture);
    for (const auto& c : cases) {
      // Column 24 starts on a byte boundary; column 29 starts five pixels into the same byte, so
      // the image has to be shifted.
      for (const int x : {24, 29}) {
        Scribble(static_cast<unsigned>(c.operation + x));
        const std::vector<std::uint8_t> before = Screen(350);
        PutImage(static_cast<std::int16_t>(x), 100, blob.data(), c.operation);
        ExpectDrawn(before, picture, x, 100, c.rule);
      }
    }
  }
}

TEST_F(GraphicsImageTest, BitsPastTheRightEdgeAreNotDrawn) {
  const Picture picture = RandomPicture(10, 3, 3);
  // Width 10 leaves six spare bits in every strip, all set here. If they were drawn, columns 26 to
  // 31 would change for x = 16, and ExpectDrawn would see it.
  const std::vector<std::uint8_t> blob = Encode(picture, 0xFF);
  for (const int x : {16, 19}) {
    Scribble(static_cast<unsigned>(x));
    const std::vector<std::uint8_t> before = Screen(350);
    PutImage(static_cast<std::int16_t>(x), 0, blob.data(), 0);
    ExpectDrawn(before, picture, x, 0, Copy);
  }
}

TEST_F(GraphicsImageTest, PutImageDrawsNothingOffTheLeftTopOrRightAndCutsTheBottom) {
  const Picture picture = RandomPicture(20, 10, 5);
  const std::vector<std::uint8_t> blob = Encode(picture);
  Scribble(9);
  const auto before = Planes();
  // An image that crosses the left, top or right edge is dropped whole, not clipped: at 621 a
  // width of 20 passes the edge by one column. Row 350 is the first one below the screen.
  for (const auto& [x, y] : {std::pair{-1, 0}, {0, -1}, {621, 0}, {-32768, 5}, {0, 350}}) {
    PutImage(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), blob.data(), 0);
    EXPECT_TRUE(Planes() == before) << x << "," << y;
  }
  // Dropping an image is not an error, so the result code stays clear.
  EXPECT_EQ(GraphResult(), kGrOk);

  // Touching the right edge is allowed.
  const std::vector<std::uint8_t> screen = Screen(350);
  PutImage(620, 0, blob.data(), 0);
  ExpectDrawn(screen, picture, 620, 0, Copy);

  // Rows below the screen are cut: plane memory past row 349 stays.
  PutImage(100, 345, blob.data(), 0);
  for (int x = 0; x < 20; ++x) {
    EXPECT_EQ(Pixel(100 + x, 349), picture.At(x, 4));
    EXPECT_EQ(Pixel(100 + x, 350), 0);
  }
}

TEST_F(GraphicsImageTest, GetImageReadsZeroOffTheScreen) {
  CloseGraph();
  Open(kModeEga640x200);
  SetFillStyle(FillPattern::Solid, 15);
  Bar(0, 0, 639, 199);
  // Plane memory below the 200-line screen is not part of it.
  pc().ega.SetPixelIndex(2, 200, 6);
  std::vector<std::uint8_t> blob(ImageSize(-3, 197, 4, 201));
  GetImage(-3, 197, 4, 201, blob.data());
  blob.resize(blob.size() - 2);  // the image size counts two bytes more than the blob takes
  Picture expected{8, 5, {}};
  for (int y = 197; y <= 201; ++y) {
    // The area is eight columns by five rows, of which only columns 0 to 4 and rows 197 to 199 lie
    // on the white screen; the rest must read as 0, the pixel planted at (2, 200) included.
    for (int x = -3; x <= 4; ++x) expected.pixels.push_back(x >= 0 && y <= 199 ? 15 : 0);
  }
  EXPECT_EQ(blob, Encode(expected));

  std::vector<std::uint8_t> right(ImageSize(636, 0, 643, 0));
  GetImage(636, 0, 643, 0, right.data());
  right.resize(right.size() - 2);
  // Columns 636 to 639 are white and 640 to 643 are off the screen, giving 0xF0 in all four planes
  // behind a header for width 8 and height 1.
  EXPECT_EQ(right, (std::vector<std::uint8_t>{7, 0, 0, 0, 0xF0, 0xF0, 0xF0, 0xF0}));
}

}  // namespace
}  // namespace kv
