// SPDX-License-Identifier: Apache-2.0
// Task pictures in a terminal that speaks Sixel: a real xterm in VT340
// mode on Xvfb, the station in it finding out by itself that the terminal
// takes pictures, and the xterm window's picture compared with the
// headless snapshot of the same task.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "host/terminal/pixel_picture.h"
#include "tests/support/config_writer.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/png_image.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"
#include "tests/support/x_display.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using kv::testing::files::ReadBytes;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int kColumns = 120;
constexpr int kRows = 45;
constexpr int kBorder = 2;  // xterm's inner border, in pixels

bool Near(std::uint32_t a, std::uint32_t b) {
  for (int shift : {0, 8, 16}) {
    const int d = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
    if (d > 6 || d < -6) return false;
  }
  return true;
}

// How many pixels of the picture in the window differ from the snapshot
// scaled to it, and how many the picture has.
std::pair<long, long> Differences(const kv::testing::RgbImage& window,
                                  const kv::testing::RgbImage& snapshot) {
  const int cell_width = (window.width - 2 * kBorder) / kColumns;
  const int cell_height = (window.height - 2 * kBorder) / kRows;
  host::PixelPicture layout;
  layout.SetGeometry(kColumns, kRows, cell_width, cell_height);
  machine::Frame frame;
  frame.width = snapshot.width;
  frame.height = snapshot.height;
  frame.pixels = snapshot.pixels;
  std::string ignored;
  host::ScreenUpdate whole;
  whole.whole = true;
  layout.Render(frame, whole, ignored);
  const int left = kBorder + layout.left_column() * cell_width;
  const int top = kBorder + layout.top_row() * cell_height;
  long differing = 0;
  for (int y = 0; y < layout.height_pixels(); ++y) {
    for (int x = 0; x < layout.width_pixels(); ++x) {
      const std::uint32_t expected = snapshot.At(x * snapshot.width / layout.width_pixels(),
                                                 y * snapshot.height / layout.height_pixels());
      if (left + x >= window.width || top + y >= window.height ||
          !Near(window.At(left + x, top + y), expected)) {
        ++differing;
      }
    }
  }
  return {differing, static_cast<long>(layout.width_pixels()) * layout.height_pixels()};
}

TEST(TerminalPicturesTest, XtermAsAVt340ShowsTheTaskAsTheHeadlessSnapshot) {
  for (const char* program : {"Xvfb", "xterm", "xdotool", "import"}) {
    if (kv::testing::FindProgram(program).empty()) GTEST_SKIP() << program << " is not installed";
  }
  const fs::path folder = kv::testing::MakeTempFolder();
  const auto built = kv::testing::RunProgram({KV_KVALTOOL_BINARY, "build",
                                              std::string(KV_SOURCE_DIR) + "/examples/tasks.toml",
                                              "-o", (folder / "kval_lib.tsk").string()});
  ASSERT_EQ(built.exit_code, 0) << built.output;
  fs::copy_file(fs::path(KV_SOURCE_DIR) / "examples" / "students.nam", folder / "students.nam");
  // The countdown only in the last ten seconds: nothing but the answer
  // frame moves.
  kv::testing::WriteConfigFile(
      folder / "kvalconf",
      {"LibName\tkval_lib.tsk", "ManyTask\t1", "TotalTime\t600", "TaskTime\t60", "ShowTime\t10",
       "Persons\tstudents.nam", "Output\tkvaler.res", "Show-Yes\t1"});
  fs::create_directories(folder / "snaps");
  const auto reference = kv::testing::RunStation(
      folder, {"text 101", "key Enter", "key Enter", "wait 0.5", "snap task", "key Esc"},
      {"--snapshots=snaps"});
  ASSERT_EQ(reference.exit_code, 1) << reference.output;
  const auto snapshot = kv::testing::ReadPng(folder / "snaps/task.png");
  ASSERT_TRUE(snapshot);

  kv::testing::XDisplay display(1280, 1024);
  ASSERT_TRUE(display.ok()) << display.error();
  // The same virtual start as the headless run, so the same task is drawn.
  kv::testing::BackgroundProcess xterm(
      {"xterm", "-ti", "vt340", "-geometry", std::to_string(kColumns) + "x" + std::to_string(kRows),
       "-T", "station-xterm", "-e", KV_KVALITOR_BINARY, "--display=terminal", "--clock=virtual",
       "kvalconf"},
      folder, display.environment(), folder / "xterm.log");
  const std::string window = display.FindWindow("station-xterm", seconds(20));
  ASSERT_FALSE(window.empty()) << ReadBytes(folder / "xterm.log");
  display.Run({"xdotool", "windowfocus", "--sync", window});
  std::this_thread::sleep_for(milliseconds(1500));
  for (const char* key : {"1", "0", "1", "Return"}) {
    display.Run({"xdotool", "key", key});
    std::this_thread::sleep_for(milliseconds(150));
  }
  std::this_thread::sleep_for(milliseconds(700));
  display.Run({"xdotool", "key", "Return"});

  // The picture, once the title screen has gone: all but the answer
  // frame's dashes as the snapshot has it.
  std::pair<long, long> last{-1, 0};
  const auto deadline = std::chrono::steady_clock::now() + seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(300));
    const auto shot = display.Screenshot(window, folder / "xterm.png");
    if (!shot) continue;
    last = Differences(*shot, *snapshot);
    if (last.first * 200 < last.second) break;
  }
  EXPECT_LT(last.first * 200, last.second)
      << last.first << " of " << last.second << " pixels differ; see " << folder / "xterm.png";
  if (!HasFailure()) fs::remove_all(folder);
}

}  // namespace
}  // namespace kv
