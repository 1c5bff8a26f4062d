// SPDX-License-Identifier: Apache-2.0
#include "tools/library/picture_colours.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "library/task_record.h"
#include "machine/frame_png.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"
#include "tools/library/manifest.h"

namespace kv::tools {
namespace {

using kv::testing::files::WriteBytes;

// The colours of a 640 x 350 task with the default palette.
Colours Ega() {
  return TaskColours(1, 0, {});
}

PngPicture Solid(int width, int height, std::uint32_t rgb, std::uint8_t alpha = 255) {
  PngPicture picture;
  picture.width = width;
  picture.height = height;
  picture.rgb.assign(std::size_t(width) * height, rgb);
  picture.alpha.assign(picture.rgb.size(), alpha);
  return picture;
}

TEST(PictureColoursTest, NearestTakesAnyColourAndExactStillRefusesIt) {
  // Pure yellow, a normal red and an antialiased grey: no adapter colours.
  PngPicture picture = Solid(3, 1, 0);
  picture.rgb = {0xFFFF00, 0xE02020, 0x606060};
  std::string error;
  EXPECT_FALSE(ReduceToColours(picture, Ega(), ColourChoice::kExact, error));
  EXPECT_NE(error.find("(0, 0)"), std::string::npos) << error;
  const auto raster = ReduceToColours(picture, Ega(), ColourChoice::kNearest, error);
  ASSERT_TRUE(raster);
  // Yellow (#FFFF55) is index 14, red (#AA0000) 4, dark grey (#555555) 8.
  EXPECT_EQ(raster->indexes, (std::vector<std::uint8_t>{14, 4, 8}));
  // Transparent pixels are the background, colour 0.
  const auto clear =
      ReduceToColours(Solid(2, 2, 0xFFFFFF, 0), Ega(), ColourChoice::kNearest, error);
  EXPECT_EQ(clear->indexes, (std::vector<std::uint8_t>(4, 0)));
}

TEST(PictureColoursTest, DitherKeepsTheMeanColourOfAnArea) {
  // A grey halfway between black and white has no adapter colour near it
  // in the mean; diffusion mixes black, greys and white to keep it.
  const PngPicture grey = Solid(32, 32, 0x808080);
  std::string error;
  const auto raster = ReduceToColours(grey, Ega(), ColourChoice::kDither, error);
  ASSERT_TRUE(raster);
  double sum = 0;
  std::set<std::uint8_t> used;
  for (const std::uint8_t index : raster->indexes) {
    sum += Ega()[index] & 0xFF;
    used.insert(index);
  }
  EXPECT_NEAR(sum / raster->indexes.size(), 128.0, 4.0);
  EXPECT_GE(used.size(), 2u);
}

TEST(PictureColoursTest, ScalingDownAveragesAndKeepsProportions) {
  PngPicture picture = Solid(4, 2, 0);
  picture.rgb = {0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF};
  const PngPicture half = ScaleDown(picture, 2, 1);
  EXPECT_EQ(half.rgb, (std::vector<std::uint32_t>{0xFF0000, 0x0000FF}));
  const PngPicture mixed = ScaleDown(picture, 1, 1);
  EXPECT_EQ(mixed.rgb, (std::vector<std::uint32_t>{0x800080}));
  // A transparent half adds no colour, only transparency.
  PngPicture part = Solid(2, 1, 0x00FF00);
  part.alpha = {255, 0};
  const PngPicture one = ScaleDown(part, 1, 1);
  EXPECT_EQ(one.rgb[0], 0x00FF00u);
  EXPECT_EQ(one.alpha[0], 128);
  const std::vector<std::tuple<int, int, int, int, int, int>> sizes = {
      {700, 520, 640, 350, 471, 350},
      {700, 520, 640, 480, 640, 475},
      {300, 200, 640, 350, 300, 200},
      {4000, 10, 640, 350, 640, 1}};
  for (const auto& [w, h, room_w, room_h, fit_w, fit_h] : sizes) {
    EXPECT_EQ(SizeWithin(Solid(w, h, 0), room_w, room_h), std::make_pair(fit_w, fit_h)) << w;
  }
}

// kvaltool build on pictures drawn in an ordinary program: a JPEG and a PNG
// in any colours, one larger than the screen.
class PictureBuildTest : public ::testing::Test {
 protected:
  PictureBuildTest() : folder_(kv::testing::MakeTempFolder()) {
    std::filesystem::create_directory(folder_ / "images");
  }
  ~PictureBuildTest() override { std::filesystem::remove_all(folder_); }

  void Convert(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"convert"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ASSERT_EQ(kv::testing::RunProgram(argv, folder_).exit_code, 0);
  }

  kv::testing::ProcessResult Build(const std::string& manifest) {
    WriteBytes(folder_ / "tasks.toml", manifest);
    return kv::testing::RunProgram({KV_KVALTOOL_BINARY, "build", "tasks.toml", "-o", "lib.tsk"},
                                   folder_);
  }

  static std::string Task(const std::string& image_keys) {
    return "[[task]]\nmode = 1\ncorrect = 0\nimages = [{ file = \"images/map.jpg\", x = 0, y = "
           "0" +
           image_keys + " }]\nregions = [{ x = 10, y = 10, width = 50, height = 20 }]\n";
  }

  std::filesystem::path folder_;
};

TEST_F(PictureBuildTest, AJpegLargerThanTheScreenIsNamedOrFittedAndFormatTwoTakesAnyColour) {
  // 700 x 520 with a gradient: thousands of colours, none the adapter's.
  Convert({"-size", "700x520", "gradient:#FFD700-#1E90FF", "images/map.jpg"});

  const auto too_large = Build("format = 2\n" + Task(""));
  EXPECT_EQ(too_large.exit_code, 1);
  EXPECT_NE(too_large.output.find("700 x 520"), std::string::npos) << too_large.output;
  EXPECT_NE(too_large.output.find("larger than the screen (640 x 350); at most 471 x 350"),
            std::string::npos)
      << too_large.output;

  // Fitted to the screen, 471 x 350 is still over the record's 64 KiB: it is
  // made smaller until the task fits.
  const auto fitted = Build("format = 2\n" + Task(", scale = \"fit\", colours = \"dither\""));
  ASSERT_EQ(fitted.exit_code, 0) << fitted.output;
  const auto check = kv::testing::RunProgram({KV_KVALTOOL_BINARY, "check", "lib.tsk"}, folder_);
  EXPECT_EQ(check.exit_code, 0) << check.output;

  // Without `format = 2`, colours are checked as before.
  Convert({"-size", "20x10", "xc:#FFFF00", "images/map.png"});
  const std::string exact =
      "[[task]]\nmode = 1\ncorrect = 0\nimages = [{ file = \"images/map.png\", x = 0, y = 0 }]\n"
      "regions = [{ x = 10, y = 10, width = 50, height = 20 }]\n";
  const auto refused = Build(exact);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.output.find("pixel (0, 0)"), std::string::npos) << refused.output;
  EXPECT_EQ(Build("format = 2\n" + exact).exit_code, 0);
  const auto wrong = Build("format = 2\n" + Task(", colours = \"pretty\", scale = \"big\""));
  EXPECT_NE(wrong.output.find("\"colours\" must be"), std::string::npos) << wrong.output;
  EXPECT_NE(wrong.output.find("\"scale\" must be"), std::string::npos) << wrong.output;
}

}  // namespace
}  // namespace kv::tools
