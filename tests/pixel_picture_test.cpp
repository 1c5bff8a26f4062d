// SPDX-License-Identifier: Apache-2.0
#include "host/terminal/pixel_picture.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/station_files.h"

namespace kv::host {
namespace {

using kv::testing::files::Count;

machine::Frame Picture(int width, int height, std::uint32_t colour) {
  machine::Frame frame;
  frame.width = width;
  frame.height = height;
  frame.pixels.assign(static_cast<std::size_t>(width) * height, colour);
  return frame;
}

ScreenUpdate Whole(const machine::Frame& frame) {
  ScreenUpdate update;
  update.whole = true;
  for (int y = 0; y < frame.height; ++y) update.spans.push_back({y, 0, frame.width - 1});
  return update;
}

// A 120 × 45 terminal of 6 × 13 cells (xterm's fixed font): 720 × 572
// pixels above the last row, so the 4:3 picture is 720 × 540 from row 1.
TEST(PixelPictureTest, LaysTheFourByThreePictureOnWholeCellsAboveTheLastRow) {
  PixelPicture picture;
  picture.SetGeometry(120, 45, 6, 13);
  const machine::Frame frame = Picture(640, 350, 0x0000AA);
  std::string out;
  picture.Render(frame, Whole(frame), out);
  EXPECT_EQ(picture.width_pixels(), 720);
  EXPECT_EQ(picture.height_pixels(), 540);
  EXPECT_EQ(picture.left_column(), 0);
  EXPECT_EQ(picture.top_row(), 1);
  // Each of the 42 rows of tiles (540 / 13, rounded up) in one image,
  // placed at the row's first cell.
  EXPECT_EQ(Count(out, "\x1BP"), 42u);
  EXPECT_NE(out.find("\x1B[2;1H\x1BP"), std::string::npos);
  EXPECT_NE(out.find("\x1B[43;1H\x1BP"), std::string::npos);
  EXPECT_EQ(out.find("\x1B[44;1H\x1BP"), std::string::npos);

  // A wide terminal: the picture is as high as the rows allow, centred.
  picture.SetGeometry(200, 25, 8, 16);
  out.clear();
  picture.Render(frame, Whole(frame), out);
  EXPECT_EQ(picture.width_pixels(), 512);
  EXPECT_EQ(picture.height_pixels(), 384);
  EXPECT_EQ(picture.left_column(), 68);
  EXPECT_EQ(picture.top_row(), 0);
}

// One changed pixel sends the one tile that shows it; in kitty each tile
// keeps its own image id, so sending it again replaces it.
TEST(PixelPictureTest, AChangeSendsOnlyTheTilesThatShowIt) {
  for (const ImageProtocol protocol : {ImageProtocol::Sixel, ImageProtocol::Kitty}) {
    PixelPicture picture;
    picture.SetProtocol(protocol);
    picture.SetGeometry(120, 45, 6, 13);
    machine::Frame frame = Picture(640, 480, 0x000000);
    std::string out;
    picture.Render(frame, Whole(frame), out);
    const std::string start = protocol == ImageProtocol::Sixel ? "\x1BP" : "\x1B_Ga=T";
    EXPECT_GT(Count(out, start), 40u);

    // Frame pixel (100, 240) shows at picture pixel (112 or 113, 270): tile
    // 2 of its row (tiles of 48 pixels), cell row 20, 21 on the terminal.
    frame.pixels[240 * 640 + 100] = 0xFFFFFF;
    ScreenUpdate update;
    update.spans.push_back({240, 100, 100});
    out.clear();
    picture.Render(frame, update, out);
    EXPECT_EQ(Count(out, start), 1u);
    EXPECT_NE(out.find("\x1B[22;17H"), std::string::npos) << static_cast<int>(protocol);
    if (protocol == ImageProtocol::Kitty) {
      EXPECT_NE(out.find("i=" + std::to_string(1 + 20 * 15 + 2) + ","), std::string::npos);
    }
    out.clear();
    picture.Render(frame, ScreenUpdate{}, out);
    EXPECT_EQ(out, "");
  }
}

}  // namespace
}  // namespace kv::host
