// SPDX-License-Identifier: Apache-2.0
#include "machine/frame_png.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/machine_fixture.h"
#include "tests/support/png_image.h"

namespace kv::machine {
namespace {

namespace fs = std::filesystem;

// Writes small frames as PNG files and checks the pixels read back, or the message when no file
// can be written. Each test gets a temporary folder, which is removed with the fixture.
class FramePngTest : public ::testing::Test {
 protected:
  ~FramePngTest() override { fs::remove_all(folder_); }

  fs::path folder_ = kv::testing::MakeTempFolder();
};

TEST_F(FramePngTest, EveryPixelKeepsItsColour) {
  // Pure red, green and blue would show swapped channels, 0x123456 a wrong byte order, and unequal
  // sides a mix-up of width and height.
  Frame frame{3, 2, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF}};
  const fs::path path = folder_ / "frame.png";
  ASSERT_EQ(WritePng(frame, path), "");
  const std::optional<kv::testing::RgbImage> picture = kv::testing::ReadPng(path);
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(kv::testing::ComparePictures({frame.width, frame.height, frame.pixels}, *picture), "");
}

TEST_F(FramePngTest, NothingIsWrittenForAFrameWithoutItsPixels) {
  // One frame has no size at all, the other is 2 by 2 with three pixels instead of four.
  for (const Frame& frame : {Frame{}, Frame{2, 2, {0, 0, 0}}}) {
    const fs::path path = folder_ / "none.png";
    EXPECT_EQ(WritePng(frame, path), path.string() + ": no picture to write");
    EXPECT_FALSE(fs::exists(path));
  }
}

TEST_F(FramePngTest, AFolderThatIsNotThereIsNamed) {
  const fs::path path = folder_ / "missing" / "frame.png";
  // Only the beginning is compared, because the reason after it may differ between systems.
  EXPECT_EQ(WritePng(Frame{1, 1, {0}}, path).rfind(path.string() + ": cannot write: ", 0), 0u);
}

}  // namespace
}  // namespace kv::machine
