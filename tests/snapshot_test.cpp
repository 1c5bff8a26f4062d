// SPDX-License-Identifier: Apache-2.0
#include "host/snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/cp866.h"
#include "machine/frame.h"
#include "machine/machine.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/png_image.h"

namespace kv::host {
namespace {

using namespace kv::literals;
namespace fs = std::filesystem;

// Checks that TakeSnapshot writes the machine's screen as a PNG picture and, in text mode, also as
// a UTF-8 text file. The tests draw on the fixture's machine, take a snapshot into a temporary
// folder, read the picture back and compare it with a freshly rendered frame. The folder goes when
// the fixture is destroyed. A last test checks the picture comparison that the others rely on.
class SnapshotTest : public kv::testing::MachineTest {
 protected:
  ~SnapshotTest() override { fs::remove_all(folder_); }

  void PutText(int row, int column, std::string_view cp866) {
    for (const char c : cp866) {
      // Only the character byte of each two-byte cell is written; the attribute stays as the mode
      // left it.
      pc().memory.bytes[machine::kTextScreen + 2 * (row * machine::kTextColumns + column++)] =
          static_cast<std::uint8_t>(c);
    }
  }

  std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
  }

  kv::testing::RgbImage AsImage(const machine::Frame& frame) {
    return {frame.width, frame.height, frame.pixels};
  }

  std::string folder_ = kv::testing::MakeTempFolder();
};

TEST_F(SnapshotTest, TextScreenRowsAsUtf8WithoutTrailingBlanks) {
  pc().video.SetMode(machine::VideoMode::Text80x25);
  PutText(0, 0, "Итог: 5   "_cp866);
  // Columns 78 and 79 are the last of the row: the blanks before the text stay, and the row must
  // not run on into the next.
  PutText(1, 78, "ая"_cp866);
  // The length is given because the text holds a zero byte, which would end a plain C string. In
  // the rows, byte 0 reads as a blank and byte 1 as ☺.
  PutText(24, 0, std::string_view("\xC9\xCD\xBB \x01\0x", 7));
  const std::string text = TextScreenUtf8(pc());
  std::string expected = "Итог: 5\n" + std::string(78, ' ') + "ая\n";
  for (int row = 2; row < 24; ++row) expected += "\n";
  expected += "╔═╗ ☺ x\n";
  EXPECT_EQ(text, expected);
}

TEST_F(SnapshotTest, TextModeWritesThePictureAndTheRows) {
  pc().video.SetMode(machine::VideoMode::Text80x25);
  pc().video.Write("Вход\r\n"_cp866);
  // An empty string means success; otherwise the result is the error message.
  ASSERT_EQ(TakeSnapshot(pc(), folder_, "title"), "");
  const auto picture = kv::testing::ReadPng(fs::path(folder_) / "title.png");
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->width, 640);
  EXPECT_EQ(picture->height, 400);
  EXPECT_EQ(kv::testing::ComparePictures(AsImage(machine::RenderFrame(pc())), *picture), "");
  EXPECT_EQ(ReadFile(fs::path(folder_) / "title.txt"), TextScreenUtf8(pc()));
}

TEST_F(SnapshotTest, GraphicsModesAtTheirOwnSizeAndNoText) {
  struct Case {
    machine::VideoMode mode;
    int height;
  };
  for (const Case c : {Case{machine::VideoMode::Graphics640x200, 200},
                       Case{machine::VideoMode::Graphics640x350, 350},
                       Case{machine::VideoMode::Graphics640x480, 480}}) {
    pc().video.SetMode(c.mode);
    pc().ega.SetPixelIndex(10, 5, 4);
    // The last pixel of the last line shows that the picture is neither cut short nor shifted.
    pc().ega.SetPixelIndex(639, c.height - 1, 15);
    const std::string name = "g" + std::to_string(c.height);
    ASSERT_EQ(TakeSnapshot(pc(), folder_, name), "");
    const auto picture = kv::testing::ReadPng(fs::path(folder_) / (name + ".png"));
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->height, c.height);
    EXPECT_EQ(kv::testing::ComparePictures(AsImage(machine::RenderFrame(pc())), *picture), "");
    if (c.height != 480) {  // 480 lines go through the DAC
      EXPECT_EQ(picture->At(10, 5), 0xAA0000u);
      EXPECT_EQ(picture->At(639, c.height - 1), 0xFFFFFFu);
    }
    // The 480-line mode is held only to not being black here; its exact colours are covered by the
    // comparison with the rendered frame.
    EXPECT_NE(picture->At(10, 5), 0u);
    EXPECT_FALSE(fs::exists(fs::path(folder_) / (name + ".txt")));
  }
}

TEST_F(SnapshotTest, FailuresAreReportedNotHidden) {
  EXPECT_NE(TakeSnapshot(pc(), fs::path(folder_) / "missing", "x").find("cannot write"),
            std::string::npos);
  const fs::path junk = fs::path(folder_) / "junk.png";
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // ReadPng opens it.
  std::ofstream(junk) << "not a picture";
  EXPECT_FALSE(kv::testing::ReadPng(junk).has_value());
  EXPECT_FALSE(kv::testing::ReadPng(fs::path(folder_) / "none.png").has_value());
}

TEST(PngImageTest, ComparisonNamesTheSizeOrTheFirstDifference) {
  const kv::testing::RgbImage a{2, 2, {0, 1, 2, 3}};
  kv::testing::RgbImage b = a;
  EXPECT_EQ(kv::testing::ComparePictures(a, b), "");
  b.pixels[2] = 0xFF0000;
  b.pixels[3] = 0x00FF00;
  // Pixels are stored row by row, so in a picture 2 wide index 2 is (0, 1). The first argument is
  // the expected picture, the second the one examined.
  EXPECT_EQ(kv::testing::ComparePictures(a, b),
            "2 pixels differ; the first at (0, 1) is FF0000, expected 000002");
  // Different sizes are reported without a comparison of pixels.
  EXPECT_EQ(kv::testing::ComparePictures(a, {1, 2, {0, 0}}), "size 1 x 2, expected 2 x 2");
}

}  // namespace
}  // namespace kv::host
