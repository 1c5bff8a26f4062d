// SPDX-License-Identifier: Apache-2.0
// Pictures of the task screen compared pixel for pixel with the ones kept
// in tests/golden/. KV_UPDATE_GOLDEN=1 writes them anew instead; a new
// picture is looked at before it is committed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/cp866.h"
#include "machine/frame.h"
#include "machine/frame_png.h"
#include "present/planar_text.h"
#include "state/test_state.h"
#include "tests/support/png_image.h"
#include "tests/support/presentation_fixture.h"

namespace kv::program {
namespace {

using namespace kv::literals;
using std::chrono::milliseconds;

// Presents whole tasks on the emulated machine and compares the resulting pictures with stored PNG
// files. A test sets the limits, queues the keys that will end the task, and only then calls
// Present, which returns when the task is over. Title pictures come from the frame the host
// captured on the way; the others are rendered from the screen as Present left it. ExpectGolden
// either compares a picture or, in update mode, replaces the stored one.
const std::filesystem::path kGoldenFolder = std::filesystem::path(KV_TESTS_DIR) / "golden";

class TaskScreenGoldenTest : public testing::PresentationTest {
 protected:
  void ExpectGolden(const machine::Frame& frame, const std::string& name) {
    const std::filesystem::path path = kGoldenFolder / (name + ".png");
    const char* update = std::getenv("KV_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
      std::filesystem::create_directories(kGoldenFolder);
      EXPECT_EQ(machine::WritePng(frame, path), "");
      // In update mode nothing is compared, so a test passes here whatever the picture shows,
      // provided it could be written.
      return;
    }
    const auto expected = testing::ReadPng(path);
    // A failed ASSERT leaves only this helper; the calling test goes on to its next picture.
    ASSERT_TRUE(expected.has_value()) << path << " is missing: run with KV_UPDATE_GOLDEN=1";
    const testing::RgbImage actual{frame.width, frame.height, frame.pixels};
    EXPECT_EQ(testing::ComparePictures(*expected, actual), "") << name;
  }

  // Shows the machine as it is now, so it has to be called before the next presentation.
  machine::Frame Screen() { return machine::RenderFrame(pc()); }
};

// A strip of the 16 colours, 8 pixels each, framed in colour 15.
tools::Raster ColourStrip() {
  tools::Raster raster{130, 20, {}};
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 130; ++x) {
      // The width is 16 × 8 columns and one border column on each side: colour 0 fills x 1 to 8,
      // colour 15 fills 121 to 128.
      const bool frame = x == 0 || y == 0 || x == 129 || y == 19;
      raster.indexes.push_back(static_cast<std::uint8_t>(frame ? 15 : ((x - 1) / 8) % 16));
    }
  }
  return raster;
}

// A disc in two colours on a square of a third.
tools::Raster Disc() {
  tools::Raster raster{37, 37, {}};
  for (int y = 0; y < 37; ++y) {
    for (int x = 0; x < 37; ++x) {
      // Squared distance from the centre (18, 18). Colour 12 reaches almost 11 pixels out and
      // colour 10 a little over 17; the corners, at 648, keep colour 1.
      const int d = (x - 18) * (x - 18) + (y - 18) * (y - 18);
      raster.indexes.push_back(static_cast<std::uint8_t>(d < 120 ? 12 : d < 300 ? 10 : 1));
    }
  }
  return raster;
}

// One task laid out for the mode's height: a question, a colour strip with
// a text over it, a disc, slanted text, and three answers with their
// regions.
tools::TaskDescription Task(std::int16_t mode) {
  const int rows = mode == 0 ? 200 : mode == 1 ? 350 : 480;
  // Heights are given for 350 rows and scaled with the fraction cut off: y(40) is 22, 40 or 54 in
  // modes 0, 1 and 2.
  auto y = [rows](int at350) { return static_cast<std::int16_t>(at350 * rows / 350); };
  tools::TaskDescription task;
  task.graphics_mode = mode;
  task.correct_choice = 1;
  if (mode != 0) {
    task.palette_count = 16;
    // The -1 leaves colour 11 at its default.
    task.palette = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, -1, 60, 61, 62, 63};
    task.palette[1] = 9;    // a deeper blue
    task.palette[14] = 54;  // a pale yellow
  }
  task.images = {{40, y(40), *tools::EncodeImageBlob(ColourStrip()), 0},
                 {453, y(30), *tools::EncodeImageBlob(Disc()), 3}};
  task.regions = {{90, y(30), 60, y(200)}, {90, y(30), 270, y(200)}, {90, y(30), 480, y(200)}};
  // The second line lies over the strip in colour 0. The slant of the third is a flag in its X
  // word, so it is combined with the position by OR.
  task.lines = {
      {16, y(8), 15, std::string("Сколько цветов в полосе?"_cp866)},
      {44, static_cast<std::int16_t>(y(40) + 2), 0, "0123456789ABCDEF"},
      {static_cast<std::int16_t>(190 | SlantFlag), y(110), 14,
       std::string("Наклонный текст: Щ Ж ё №"_cp866)},
      {static_cast<std::int16_t>(87), static_cast<std::int16_t>(y(200) + y(8)), 13, "8"},
      {static_cast<std::int16_t>(299), static_cast<std::int16_t>(y(200) + y(8)), 13, "16"},
      {static_cast<std::int16_t>(507), static_cast<std::int16_t>(y(200) + y(8)), 13, "15"},
      {0x0C10, static_cast<std::int16_t>(rows - 20), 11, std::string("Ответ: Enter"_cp866)},
  };
  return task;
}

TEST_F(TaskScreenGoldenTest, TitleScreens) {
  Configure(10, 600, 60, 0, 1);
  // Eight tasks of 60 seconds need 480, less than the 500 left of the test, so the title shows
  // 480.
  TestSeconds = 100;
  KeyIn(milliseconds(1500), machine::kKeyEnter);
  ASSERT_EQ(Present(Task(1), 2), 0);
  ExpectGolden(host_.title_frame, "title_mode1");

  // Set anew because the presentation before added its own seconds. Now only 30 are left, less
  // than the 60 of the last task.
  TestSeconds = 570;
  KeyIn(milliseconds(1500), machine::kKeyEnter);
  ASSERT_EQ(Present(Task(2), 9), 0);
  ExpectGolden(host_.title_frame, "title_last_task_mode2");
}

TEST_F(TaskScreenGoldenTest, TaskPictureInEachMode) {
  Configure(10, 32400, 3600, 0, 1);
  for (std::int16_t mode = 0; mode <= 2; ++mode) {
    KeyIn(milliseconds(1500), machine::kKeyEnter);
    ASSERT_EQ(Present(Task(mode), 0), 0);
    ExpectGolden(Screen(), "task_mode" + std::to_string(mode));
  }
}

TEST_F(TaskScreenGoldenTest, VerdictBanners) {
  Configure(10, 32400, 3600, 1, 1);
  for (const bool correct : {true, false}) {
    const std::int16_t first = FirstRegion(3, 3, 1);
    // Region 1 is correct. Starting at region 2, two presses lead round to it: (1 - 2 + 3) % 3.
    // For a wrong answer one press is needed only if region 1 is offered first.
    int presses = correct ? (1 - first + 3) % 3 : (first == 1 ? 1 : 0);
    int at_ms = 1500;
    while (presses-- > 0) KeyIn(milliseconds(at_ms += 300), 0x1E61);
    KeyIn(milliseconds(at_ms + 300), machine::kKeyEnter);
    ASSERT_EQ(Present(Task(1), 0), 0);
    // Makes sure the intended verdict was reached before its picture is compared or stored.
    ASSERT_EQ(GetTaskResult(0).Outcome == kOutcomeCorrect, correct);
    ExpectGolden(Screen(), correct ? "verdict_correct" : "verdict_wrong");
  }
}

TEST_F(TaskScreenGoldenTest, CountdownBar) {
  Configure(10, 32400, 30, 0, 10);
  KeyIn(milliseconds(25500), machine::kKeyEnter);
  ASSERT_EQ(Present(Task(2), 0), 0);
  // The bar depends on the time used, so the 25 of 30 seconds are confirmed first.
  ASSERT_EQ(GetTaskResult(0).Seconds, 25);
  ExpectGolden(Screen(), "countdown_mode2");
}

}  // namespace
}  // namespace kv::program
