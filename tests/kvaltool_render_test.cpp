// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/config_writer.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/png_image.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"
#include "tools/library/library_file_writer.h"
#include "tools/library/task_record_encoder.h"

namespace kv::tools {
namespace {

using kv::testing::RgbImage;
using kv::testing::RunProgram;

// A task in the mode: a custom palette, a striped image, two regions, one
// upright and one slanted text line over the image.
TaskDescription Task(std::int16_t mode) {
  TaskDescription task;
  task.graphics_mode = mode;
  task.correct_choice = 1;
  task.palette_count = 3;
  task.palette = {1, -1, 4};  // blue background, colour 2 red
  // The colour index of a pixel grows by one every 10 columns and every 6 rows and wraps at 16, so
  // slanted stripes show all sixteen colours. Image pixel (25, 2) gives 25 / 10 + 2 / 6 = 2, which
  // is colour 2.
  Raster raster{200, 60, {}};
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 200; ++x)
      raster.indexes.push_back(static_cast<std::uint8_t>((x / 10 + y / 6) % 16));
  }
  task.images.push_back({30, 40, *EncodeImageBlob(raster), 2, 0});
  // A region is written as width, height, x, y: the first is 100 x 30 at (300, 40), the second 120
  // x 40 at (420, 100). Both lie to the right of the image, which ends at column 229, and fit the
  // 200 rows of mode 0.
  task.regions = {{100, 30, 300, 40, 0}, {120, 40, 420, 100, 0}};
  task.lines = {{40, 45, 15, "\x8F\xE0\xA8\xA2\xA5\xE2", 0},  // "Привет"
                {static_cast<std::int16_t>(0x1000 | 45), 70, 14, "slanted text", 0}};
  return task;
}

// Pixels on the edges of the regions, where the station's answer frame runs.
bool OnARegionEdge(const TaskDescription& task, int x, int y) {
  for (const RegionDescription& r : task.regions) {
    // The far edges count as part of the frame, so a region of width 100 at x 300 has its edges on
    // columns 300 and 400 and is 101 pixels wide here.
    const int right = r.x + r.width, bottom = r.y + r.height;
    const bool on_column = (x == r.x || x == right) && y >= r.y && y <= bottom;
    const bool on_row = (y == r.y || y == bottom) && x >= r.x && x <= right;
    if (on_column || on_row) return true;
  }
  return false;
}

// Each test gets a folder of its own, which holds the library, the settings and the pictures and
// goes away with the fixture.
class RenderTest : public ::testing::Test {
 protected:
  RenderTest() : folder_(kv::testing::MakeTempFolder()) {}
  ~RenderTest() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(RenderTest, RenderShowsWhatTheStationShows) {
  kv::testing::WriteConfigFile(
      folder_ / "kvalconf",
      {"LibName lib.tsk", "ManyTask 1", "Mark3 1", "Mark4 1", "Mark5 1", "TotalTime 600",
       "TaskTime 60", "ShowTime 10", "Persons p.nam", "Output res.txt", "Show-Yes 1"});
  kv::testing::WriteConfigFile(folder_ / "p.nam", {"  101.\tТест"},
                               kv::testing::FileEnding::LineEndAndMark);
  std::filesystem::create_directory(folder_ / "snaps");
  // The files keep their names from mode to mode, so each turn writes the library anew, and render
  // needs --force to replace the pictures of the turn before.
  for (std::int16_t mode = 0; mode <= 2; ++mode) {
    SCOPED_TRACE(mode);
    const TaskDescription task = Task(mode);
    ASSERT_TRUE(
        WriteLibraryFile(folder_ / "lib.tsk", std::vector<RecordBytes>{*EncodeTaskRecord(task)}));
    // The person number typed here must be the one in p.nam. The snapshot has to be taken before
    // Esc ends the run, and the exit code of a run ended this way is 1.
    const kv::testing::StationRun run = kv::testing::RunStation(
        folder_, {"text 101", "key Enter", "key Enter", "wait 2", "snap task", "key Esc"},
        {"--snapshots=snaps"});
    ASSERT_EQ(run.exit_code, 1) << run.output << run.transcript;
    const auto render = RunProgram(
        {KV_KVALTOOL_BINARY, "render", "lib.tsk", "-o", "render", "--task", "0", "--force"},
        folder_);
    ASSERT_EQ(render.exit_code, 0) << render.output;

    const std::optional<RgbImage> station = kv::testing::ReadPng(folder_ / "snaps/task.png");
    const std::optional<RgbImage> picture = kv::testing::ReadPng(folder_ / "render/task000.png");
    // Both pictures must have been read before the lines below look into them.
    ASSERT_TRUE(station && picture);
    ASSERT_EQ(picture->width, 640);
    ASSERT_EQ(picture->height, mode == 0 ? 200 : mode == 1 ? 350 : 480);
    ASSERT_EQ(station->height, picture->height);
    int compared = 0;
    int differ_off_the_frame = 0;
    for (int y = 0; y < picture->height; ++y) {
      for (int x = 0; x < picture->width; ++x) {
        // The station draws its answer frame here and the plain picture has none, so these pixels
        // may differ.
        if (OnARegionEdge(task, x, y)) continue;
        ++compared;
        if (station->At(x, y) != picture->At(x, y)) ++differ_off_the_frame;
      }
    }
    // Guards against a comparison that skips nearly everything. In mode 0 the two frames take 260
    // + 320 pixels, so 127420 of 128000 are compared, well over the 115200 asked for.
    EXPECT_GT(compared, 640 * picture->height * 9 / 10);
    EXPECT_EQ(differ_off_the_frame, 0);
    // The picture is the task's: the background is the task's colour 0,
    // blue, and the third stripe of the image is its colour 2.
    EXPECT_EQ(picture->At(600, picture->height - 5), 0x0000AAu);
    // The image stands at (30, 40), so this is its pixel (25, 2), and palette entry 2 holds 4.
    EXPECT_EQ(picture->At(55, 42), 0xAA0000u);  // stripe 2, colour 2: red

    // The second picture: the same, the correct region outlined in green,
    // the other in yellow.
    const std::optional<RgbImage> marked =
        kv::testing::ReadPng(folder_ / "render/task000_regions.png");
    ASSERT_TRUE(marked);
    // Region 1 is the correct one because correct_choice counts from 0. Row 140 is its bottom
    // edge, so this is the corner, still part of the outline.
    EXPECT_EQ(marked->At(420, 140), 0x00FF00u);  // region 1, left edge
    EXPECT_EQ(marked->At(300, 50), 0xFFFF00u);   // region 0, left edge
    EXPECT_EQ(marked->At(600, picture->height - 5), picture->At(600, picture->height - 5));
  }
}

TEST_F(RenderTest, EveryTaskOrOneAndAMissingOne) {
  // Two tasks in different modes, so that one run has to change the picture size between them.
  ASSERT_TRUE(WriteLibraryFile(
      folder_ / "lib.tsk",
      std::vector<RecordBytes>{*EncodeTaskRecord(Task(0)), *EncodeTaskRecord(Task(2))}));
  const auto all = RunProgram({KV_KVALTOOL_BINARY, "render", "lib.tsk", "-o", "out"}, folder_);
  EXPECT_EQ(all.exit_code, 0) << all.output;
  for (const char* name :
       {"task000.png", "task000_regions.png", "task001.png", "task001_regions.png"}) {
    EXPECT_TRUE(std::filesystem::exists(folder_ / "out" / name)) << name;
  }
  // Pictures there already, a link among them, are written over only with
  // leave, and a link is replaced, never written through.
  kv::testing::files::WriteBytes(folder_ / "precious", "keep");
  std::filesystem::remove(folder_ / "out/task001.png");
  std::filesystem::create_symlink(folder_ / "precious", folder_ / "out/task001.png");
  const auto again = RunProgram({KV_KVALTOOL_BINARY, "render", "lib.tsk", "-o", "out"}, folder_);
  EXPECT_EQ(again.exit_code, 1);
  // Four pictures are in the way: the first is named and the other three, the link among them, are
  // counted.
  EXPECT_NE(again.output.find("out/task000.png and 3 other files exist already; give --force"),
            std::string::npos)
      << again.output;
  EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "out/task001.png"));
  const auto forced =
      RunProgram({KV_KVALTOOL_BINARY, "render", "lib.tsk", "-o", "out", "--force"}, folder_);
  EXPECT_EQ(forced.exit_code, 0) << forced.output;
  // symlink_status looks at the link itself. Plain status would follow it to the regular file
  // behind and pass even if the link were still there.
  EXPECT_TRUE(std::filesystem::is_regular_file(
      std::filesystem::symlink_status(folder_ / "out/task001.png")));
  EXPECT_EQ(kv::testing::files::ReadBytes(folder_ / "precious"), "keep");
  // The pictures exist and --force is not given, yet the message expected is the one about the
  // task number.
  const auto missing =
      RunProgram({KV_KVALTOOL_BINARY, "render", "lib.tsk", "-o", "out", "--task", "2"}, folder_);
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.output.find("has no task 2 (tasks 0 to 1)"), std::string::npos)
      << missing.output;
}

}  // namespace
}  // namespace kv::tools
