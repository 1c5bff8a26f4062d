// SPDX-License-Identifier: Apache-2.0
// The window's picture: 4:3 placement and nearest-neighbour stretching,
// drawn into plain memory.
#if KV_HAVE_WINDOW

#include "host/window/window_picture.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv::host::window {
namespace {

// The tighter side sets the size and the spare space is halved. 1920x1080 is limited by height:
// 1080 * 4 / 3 = 1440 wide, leaving 480 and so x = 240. 800x800 is limited by width: 600 high,
// leaving 200 and so y = 100.
TEST(WindowPictureTest, PictureAreaIsTheLargestCentredFourByThree) {
  struct Case {
    int width, height;
    PixelRect area;
  };
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}},
      {1920, 1080, {240, 0, 1440, 1080}},
      {800, 800, {0, 100, 800, 600}},
      {1280, 1024, {0, 32, 1280, 960}},
  };
  for (const Case& c : cases) {
    const PixelRect area = PictureArea(c.width, c.height);
    EXPECT_EQ(area.x, c.area.x) << c.width << "x" << c.height;
    EXPECT_EQ(area.y, c.area.y) << c.width << "x" << c.height;
    EXPECT_EQ(area.width, c.area.width) << c.width << "x" << c.height;
    EXPECT_EQ(area.height, c.area.height) << c.width << "x" << c.height;
  }
  // 1280 is exactly twice 640, yet the expected scale is 1, so filling the whole width is not
  // enough for the next step. 300x200 shows that the scale does not drop below 1.
  EXPECT_EQ(DefaultScale(1280, 1024), 1);
  EXPECT_EQ(DefaultScale(1920, 1080), 2);
  EXPECT_EQ(DefaultScale(3840, 2160), 4);
  EXPECT_EQ(DefaultScale(300, 200), 1);
}

class ScaledPictureTest : public ::testing::Test {
 protected:
  // A frame whose every pixel names its own row and column.
  static machine::Frame NumberedFrame(int width, int height) {
    machine::Frame frame;
    frame.width = width;
    frame.height = height;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // The column has the low 12 bits, so values stay distinct up to a width of 4096. Row 100,
        // column 10 gives 0x6400A.
        frame.pixels.push_back(static_cast<std::uint32_t>(y << 12 | x));
      }
    }
    return frame;
  }
  static ScreenUpdate Whole(const machine::Frame& frame) {
    ScreenUpdate update;
    update.whole = true;
    // Spans include both ends, hence width - 1.
    for (int y = 0; y < frame.height; ++y) update.spans.push_back({y, 0, frame.width - 1});
    return update;
  }
};

TEST_F(ScaledPictureTest, EachWindowPixelShowsTheFramePixelItFallsOn) {
  const int width = 800, height = 600;  // a 4:3 window at 1.25 × 640 × 480
  for (const int frame_height : {200, 350, 400, 480}) {
    // Read as a frame pixel, 0xDEAD would be row 13, column 3757, which no 640-wide frame has. A
    // window pixel that Draw missed therefore cannot pass for a drawn one.
    std::vector<std::uint32_t> window(static_cast<std::size_t>(width) * height, 0xDEAD);
    ScaledPicture picture;
    picture.SetTarget(window.data(), width, height, width);
    const machine::Frame frame = NumberedFrame(640, frame_height);
    const auto& rects = picture.Draw(frame, Whole(frame));
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].width, width);
    EXPECT_EQ(rects[0].height, height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Integer division rounds down: window columns 0 and 1 both show frame column 0, column 2
        // shows 1, and column 799 shows 639.
        const std::uint32_t expected =
            static_cast<std::uint32_t>((y * frame_height / height) << 12 | (x * 640 / width));
        ASSERT_EQ(window[static_cast<std::size_t>(y) * width + x], expected)
            << frame_height << " lines, at " << x << "," << y;
      }
    }
  }
}

TEST_F(ScaledPictureTest, SpansRedrawOnlyTheirPixelsAndJoinIntoRectangles) {
  const int width = 700, height = 480;  // 4:3 area 640 × 480 with black bars of 30
  std::vector<std::uint32_t> window(static_cast<std::size_t>(width) * height, 0xDEAD);
  ScaledPicture picture;
  picture.SetTarget(window.data(), width, height, width);
  machine::Frame frame = NumberedFrame(640, 350);
  picture.Draw(frame, Whole(frame));
  EXPECT_EQ(window[0], 0u);  // the bars are black
  EXPECT_EQ(window[width - 1], 0u);

  // The frame must change before Draw is called, since the spans only say where to look and carry
  // no colours.
  frame.pixels[100 * 640 + 10] = 0xABCDEF;
  frame.pixels[101 * 640 + 12] = 0xABCDEF;
  frame.pixels[300 * 640 + 600] = 0x123456;
  ScreenUpdate update;
  update.spans = {{100, 10, 10}, {101, 12, 12}, {300, 600, 600}};
  const auto& rects = picture.Draw(frame, update);
  ASSERT_EQ(rects.size(), 2u);
  // Frame rows 100 and 101 are window rows 138 and 139: one rectangle.
  EXPECT_EQ(rects[0].x, 30 + 10);
  // Columns 10 and 12 join into 10 to 12, so the rectangle also covers pixels that did not change.
  EXPECT_EQ(rects[0].width, 3);
  // Adding 349 before dividing by 350 rounds up, to the first window row that falls on the frame
  // row: 48000 / 350 becomes 138, and the end, 48960 / 350, becomes 140.
  EXPECT_EQ(rects[0].y, (100 * 480 + 349) / 350);
  EXPECT_EQ(rects[0].y + rects[0].height, (102 * 480 + 349) / 350);
  EXPECT_EQ(rects[1].x, 30 + 600);
  EXPECT_EQ(window[static_cast<std::size_t>(rects[1].y) * width + rects[1].x], 0x123456u);
  // Nothing else was touched.
  std::size_t changed = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 30; x < 670; ++x) {
      const std::uint32_t expected =
          frame.pixels[static_cast<std::size_t>(y * 350 / 480) * 640 + (x - 30)];
      EXPECT_EQ(window[static_cast<std::size_t>(y) * width + x], expected) << x << "," << y;
      // Neither colour can be a numbered pixel: 0xABCDEF would be row 2748, and 0x123456 would be
      // column 1110.
      if (expected == 0xABCDEF || expected == 0x123456) ++changed;
    }
  }
  EXPECT_EQ(changed, 3u);  // rows 100, 101 and 300 each fall on one window row
}

// A frame's outline: its top and bottom and its two sides are four
// rectangles, not the one they enclose; the window shows the frame.
TEST_F(ScaledPictureTest, AnOutlineIsFourRectangles) {
  std::vector<std::uint32_t> window(640 * 480, 0);
  ScaledPicture picture;
  picture.SetTarget(window.data(), 640, 480, 640);
  machine::Frame frame = NumberedFrame(640, 480);
  picture.Draw(frame, Whole(frame));
  ScreenUpdate update;
  update.spans.push_back({100, 200, 500});
  // Each of these 39 rows has two separate spans, so joining must follow the left and right sides
  // independently.
  for (int y = 101; y < 140; ++y) {
    update.spans.push_back({y, 200, 200});
    update.spans.push_back({y, 500, 500});
  }
  update.spans.push_back({140, 200, 500});
  for (const RowSpan& span : update.spans) {
    for (int x = span.first_x; x <= span.last_x; ++x) frame.pixels[span.row * 640 + x] = 0xFF0000;
  }
  const auto& rects = picture.Draw(frame, update);
  ASSERT_EQ(rects.size(), 4u);
  int area = 0;
  for (const PixelRect& rect : rects) area += rect.width * rect.height;
  // The enclosing rectangle would be 301 * 41 = 12341 pixels; the four strips come to 680, with no
  // corner counted twice.
  EXPECT_EQ(area, 2 * 301 + 2 * 39);
  EXPECT_EQ(window, frame.pixels);
}

}  // namespace
}  // namespace kv::host::window

#endif
