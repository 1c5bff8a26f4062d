// SPDX-License-Identifier: Apache-2.0
// The station in its window on a real X server: Xvfb started here, keys
// from xdotool (a number, a Cyrillic name typed both through the built-in
// Russian layout and as host text input, Enter, answers), the window's
// pictures taken with import and compared with the headless snapshots of
// the same moments, and the files the run wrote.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/cp866.h"
#include "tests/support/config_writer.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/png_image.h"
#include "tests/support/screen_text.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"
#include "tests/support/x_display.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using kv::testing::RgbImage;
using kv::testing::files::ReadBytes;
using std::chrono::seconds;

constexpr int kWindowWidth = 640;  // --scale=1
constexpr int kWindowHeight = 480;
constexpr seconds kPictureWait{30};

// What may differ between the window and a snapshot of the same moment.
enum class Moving {
  Nothing,
  Cursor,  // text mode: the blinking cursor, two scan lines of one cell
  Frame,   // graphics: the answer frame's dashes, on one rectangle's edges
};

// "" when the window shows the snapshot stretched to 4:3 (window row y
// shows snapshot row y × height / 480), but for what may move.
std::string CompareWithSnapshot(const RgbImage& window, const RgbImage& snapshot, Moving moving) {
  if (window.width != kWindowWidth || window.height != kWindowHeight) {
    return "window picture is " + std::to_string(window.width) + "x" +
           std::to_string(window.height);
  }
  if (snapshot.width != 640) return "snapshot is " + std::to_string(snapshot.width) + " wide";
  std::set<std::pair<int, int>> differing;  // snapshot (x, y)
  for (int y = 0; y < window.height; ++y) {
    const int source_y = y * snapshot.height / window.height;
    for (int x = 0; x < window.width; ++x) {
      if (window.At(x, y) != snapshot.At(x, source_y)) differing.insert({x, source_y});
    }
  }
  if (differing.empty()) return {};
  int left = 640, right = -1, top = snapshot.height, bottom = -1;
  for (const auto& [x, y] : differing) {
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  std::ostringstream what;
  what << differing.size() << " pixels differ within (" << left << "," << top << ")-(" << right
       << "," << bottom << ")";
  if (moving == Moving::Cursor && top / 16 == bottom / 16 && top % 16 >= 14 &&
      left / 8 == right / 8) {
    return {};
  }
  if (moving == Moving::Frame) {
    for (const auto& [x, y] : differing) {
      if (x != left && x != right && y != top && y != bottom) {
        what << ", (" << x << "," << y << ") off the frame's edges";
        return what.str();
      }
    }
    return {};
  }
  return what.str();
}

// The seconds of each task in the first table of a results file.
std::vector<int> TaskSeconds(const std::string& results_cp866, int tasks) {
  const std::string text = text::Cp866ToUtf8(results_cp866);
  std::istringstream lines(text);
  std::vector<int> found;
  bool after_heading = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("Врм") != std::string::npos) after_heading = true;
    if (!after_heading || line.find("║") != 0 || line.find("Врм") != std::string::npos) continue;
    // ║ 12│ 2│  1║ 11│ 1│  2║...: cells of task number, outcome, seconds.
    std::size_t at = 0;
    for (int task = 0; task < tasks; ++task) {
      at = line.find("║", at);
      const std::size_t second_bar = line.find("│", line.find("│", at) + 1);
      const std::size_t end = line.find("║", second_bar);
      if (at == std::string::npos || second_bar == std::string::npos || end == std::string::npos)
        return {};
      found.push_back(std::stoi(line.substr(second_bar + 3, end - second_bar - 3)));
      at = end;
    }
    return found;
  }
  return found;
}

class WindowRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if !KV_HAVE_WINDOW
    GTEST_SKIP() << "this build has no window";
#endif
    if (kv::testing::FindProgram("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    root_ = kv::testing::MakeTempFolder();
    const auto built = kv::testing::RunProgram({KV_KVALTOOL_BINARY, "build",
                                                std::string(KV_SOURCE_DIR) + "/examples/tasks.toml",
                                                "-o", (root_ / "kval_lib.tsk").string()});
    ASSERT_EQ(built.exit_code, 0) << built.output;
    display_ = std::make_unique<kv::testing::XDisplay>(1024, 768);
    ASSERT_TRUE(display_->ok()) << display_->error();
    // A host with a Russian layout beside the US one.
    display_->Run({"setxkbmap", "-layout", "us,ru"});
  }
  void TearDown() override {
    station_.reset();
    display_.reset();
    if (!root_.empty()) fs::remove_all(root_);
  }

  // A station folder: the example library and persons list, a test of two
  // tasks with the verdict shown.
  fs::path StationFolder(const std::string& name) {
    fs::path folder = root_ / name;
    fs::create_directories(folder / "snaps");
    fs::copy_file(root_ / "kval_lib.tsk", folder / "kval_lib.tsk");
    fs::copy_file(fs::path(KV_SOURCE_DIR) / "examples" / "students.nam", folder / "students.nam");
    kv::testing::WriteConfigFile(folder / "kvalconf",
                                 {"LibName\tkval_lib.tsk", "ManyTask\t2", "Mark3\t1", "Mark4\t1",
                                  "Mark5\t2", "TotalTime\t600", "TaskTime\t60", "ShowTime\t10",
                                  "Persons\tstudents.nam", "Output\tkvaler.res", "Show-Yes\t2"});
    return folder;
  }

  void StartWindow(const fs::path& folder) {
    station_folder_ = folder;
    station_ = std::make_unique<kv::testing::BackgroundProcess>(
        std::vector<std::string>{KV_KVALITOR_BINARY, "--display=window", "--scale=1",
                                 "--clock=virtual", "--transcript=transcript.txt", "kvalconf"},
        folder, display_->environment(), folder / "station.log");
    ASSERT_TRUE(station_->started());
    window_ = display_->FindWindow("Kvalitor", seconds(20));
    ASSERT_FALSE(window_.empty()) << ReadBytes(folder / "station.log");
    display_->Run({"xdotool", "windowfocus", "--sync", window_});
  }

  // Waits until the station's transcript in the folder holds the text.
  static bool TranscriptShows(const fs::path& folder, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + kPictureWait;
    while (std::chrono::steady_clock::now() < deadline) {
      if (ReadBytes(folder / "transcript.txt").find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  void Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> argv = {"xdotool", "key", "--delay", "40"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    const auto sent = display_->Run(argv);
    ASSERT_EQ(sent.exit_code, 0) << sent.output;
  }
  void Type(const std::string& utf8) {
    const auto sent = display_->Run({"xdotool", "type", "--delay", "60", utf8});
    ASSERT_EQ(sent.exit_code, 0) << sent.output;
  }

  // Waits until the window shows the snapshot; the last difference when it
  // never does.
  void WaitForPicture(const fs::path& snapshot_png, Moving moving, const fs::path& scratch) {
    const auto snapshot = kv::testing::ReadPng(snapshot_png);
    ASSERT_TRUE(snapshot) << snapshot_png;
    const auto deadline = std::chrono::steady_clock::now() + kPictureWait;
    std::string difference = "no picture taken";
    while (std::chrono::steady_clock::now() < deadline) {
      const auto shot = display_->Screenshot(window_, scratch);
      if (shot) {
        difference = CompareWithSnapshot(*shot, *snapshot, moving);
        if (difference.empty()) return;
      }
      ASSERT_TRUE(station_->Running())
          << "the station ended: " << ReadBytes(station_folder_ / "station.log");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    FAIL() << snapshot_png.filename() << ": " << difference << " (last picture " << scratch << ")";
  }

  fs::path root_;
  std::unique_ptr<kv::testing::XDisplay> display_;
  std::unique_ptr<kv::testing::BackgroundProcess> station_;
  fs::path station_folder_;
  std::string window_;
};

// A candidate from the beginning to the good-bye, headless and then in the
// window; between the two runs only the time spent on each task may differ,
// which a third, headless, run then matches.
TEST_F(WindowRunTest, TheWindowShowsWhatTheHeadlessRunShowsAndWritesTheSameFiles) {
  auto script = [](double first_wait, double second_wait) {
    return std::vector<std::string>{"snap prompt",
                                    "text 777",
                                    "key Enter",
                                    "snap number",
                                    "text Иванов Пётр",
                                    "snap name",
                                    "key Enter",
                                    "snap luck",
                                    "key Enter",
                                    "wait " + std::to_string(first_wait),
                                    "snap task1",
                                    "key Enter",
                                    "wait " + std::to_string(second_wait),
                                    "snap task2",
                                    "key Enter",
                                    "snap results",
                                    "key Esc"};
  };
  const fs::path headless = StationFolder("headless");
  const auto reference = kv::testing::RunStation(headless, script(0.5, 0.5), {"--snapshots=snaps"});
  ASSERT_EQ(reference.exit_code, 0) << reference.output;

  const fs::path window = StationFolder("window");
  const fs::path scratch = window / "screen.png";
  ASSERT_NO_FATAL_FAILURE(StartWindow(window));
  ASSERT_NO_FATAL_FAILURE(WaitForPicture(headless / "snaps/prompt.png", Moving::Cursor, scratch));
  ASSERT_NO_FATAL_FAILURE(Type("777"));
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}));
  ASSERT_NO_FATAL_FAILURE(WaitForPicture(headless / "snaps/number.png", Moving::Cursor, scratch));
  // "Иванов" on the built-in layout (Right Ctrl on and off), " Пётр" from
  // the host's own input.
  ASSERT_NO_FATAL_FAILURE(Keys({"Control_R", "shift+b", "d", "f", "y", "j", "d", "Control_R"}));
  ASSERT_NO_FATAL_FAILURE(Type(" Пётр"));
  ASSERT_NO_FATAL_FAILURE(WaitForPicture(headless / "snaps/name.png", Moving::Cursor, scratch));
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}));
  ASSERT_NO_FATAL_FAILURE(WaitForPicture(headless / "snaps/luck.png", Moving::Cursor, scratch));
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}));  // a key other than Esc registers the candidate
  ASSERT_NO_FATAL_FAILURE(WaitForPicture(headless / "snaps/task1.png", Moving::Frame, scratch));
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}));
  ASSERT_NO_FATAL_FAILURE(WaitForPicture(headless / "snaps/task2.png", Moving::Frame, scratch));
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}));

  // The good-bye: its table holds this run's times, so its picture is
  // taken now and compared below.
  const auto deadline = std::chrono::steady_clock::now() + kPictureWait;
  while (ReadBytes(window / "transcript.txt").find("Всего Вам доброго") == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << ReadBytes(window / "transcript.txt");
    ASSERT_TRUE(station_->Running());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto goodbye = display_->Screenshot(window_, scratch);
  ASSERT_TRUE(goodbye);
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}));
  EXPECT_EQ(station_->Wait(std::chrono::seconds(20)), 0) << ReadBytes(window / "station.log");

  const std::string results = ReadBytes(window / "kvaler.res");
  ASSERT_FALSE(results.empty());
  EXPECT_NE(results.find(*text::Utf8ToCp866("║  777│Иванов Пётр ")), std::string::npos)
      << text::Cp866ToUtf8(results);
  EXPECT_EQ(ReadBytes(window / "students.nam"), ReadBytes(headless / "students.nam"));
  EXPECT_NE(ReadBytes(window / "students.nam").find(*text::Utf8ToCp866("  777.\tИванов Пётр\r\n")),
            std::string::npos);
  const std::vector<int> spent = TaskSeconds(results, 2);
  ASSERT_EQ(spent.size(), 2u) << text::Cp866ToUtf8(results);

  // A headless run whose waits give the same seconds for each task: each
  // poll is one frame of virtual time in both, so its table is this one.
  auto seconds_with = [&](double first_wait, double second_wait) {
    const fs::path replay = root_ / "replay";
    fs::remove_all(replay);
    StationFolder("replay");
    const auto run =
        kv::testing::RunStation(replay, script(first_wait, second_wait), {"--snapshots=snaps"});
    return run.exit_code == 0 ? TaskSeconds(ReadBytes(replay / "kvaler.res"), 2)
                              : std::vector<int>{};
  };
  // The shortest wait, in frames, that counts the wanted seconds for task
  // `task` (counted seconds grow with the wait).
  std::vector<double> waits = {0.5, 0.5};
  for (int task = 0; task < 2; ++task) {
    int low = 0, high = (spent[task] + 2) * 60;
    while (low < high) {
      const int middle = (low + high) / 2;
      waits[task] = middle / 60.0;
      const std::vector<int> counted = seconds_with(waits[0], waits[1]);
      ASSERT_EQ(counted.size(), 2u);
      if (counted[task] >= spent[task]) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    waits[task] = low / 60.0;
  }
  ASSERT_EQ(seconds_with(waits[0], waits[1]), spent);
  const fs::path replay = root_ / "replay";
  EXPECT_EQ(ReadBytes(replay / "kvaler.res"), results);
  const auto goodbye_snapshot = kv::testing::ReadPng(replay / "snaps/results.png");
  ASSERT_TRUE(goodbye_snapshot);
  EXPECT_EQ(CompareWithSnapshot(*goodbye, *goodbye_snapshot, Moving::Cursor), "");
}

// Keys typed during the verdict pause wait in the PC's buffer: x answers
// the good-bye, 1 is put back as the number line's first key, and the 2, 3
// and Enter typed ahead of it are dropped, so the line waits with its 1.
TEST_F(WindowRunTest, KeysTypedInTheVerdictPauseMeetTheGoodByeAndTheNumberLineAsOnThePc) {
  const fs::path window = StationFolder("window");
  kv::testing::files::WriteBytes(window / "students.nam", "1. Ivanov\r\n123 Triple\r\n");
  kv::testing::WriteConfigFile(window / "kvalconf",
                               {"LibName\tkval_lib.tsk", "ManyTask\t1", "Mark3\t1", "Mark4\t1",
                                "Mark5\t1", "TotalTime\t600", "TaskTime\t60", "ShowTime\t10",
                                "Persons\tstudents.nam", "Output\tkvaler.res", "Show-Yes\t2"});
  ASSERT_NO_FATAL_FAILURE(StartWindow(window));
  ASSERT_TRUE(TranscriptShows(window, "номер :\r\n"));
  ASSERT_NO_FATAL_FAILURE(Type("1"));
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}));
  ASSERT_TRUE(TranscriptShows(window, "Вы Ivanov ?")) << ReadBytes(window / "transcript.txt");
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // past the task's title
  // The answer, then keys typed during the second of its verdict.
  ASSERT_NO_FATAL_FAILURE(Keys({"Return", "x", "1", "2", "3", "Return"}));
  const std::string second_prompt =
      "доброго !       .\r\n\r\nПожалуйста, введите Ваш личный номер :\r\n1";
  ASSERT_TRUE(TranscriptShows(window, second_prompt)) << ReadBytes(window / "transcript.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::string transcript = ReadBytes(window / "transcript.txt");
  EXPECT_TRUE(transcript.ends_with("номер :\r\n1")) << transcript;
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}));
  ASSERT_TRUE(TranscriptShows(window, second_prompt + "\r\n1. Ivanov\r\nВы Ivanov ?"))
      << ReadBytes(window / "transcript.txt");
  EXPECT_EQ(ReadBytes(window / "transcript.txt").find("Вы Trip"), std::string::npos);
}

// Keys typed a millisecond apart, as a card reader types a number, all
// reach the number line, also when they wait in the host's queue together
// (typed while the station was held up): each enters the PC's buffer when
// the program looks for the next.
TEST_F(WindowRunTest, KeysTypedAMillisecondApartAllReachTheNumberLine) {
  const fs::path window = StationFolder("window");
  kv::testing::files::WriteBytes(window / "students.nam", "1. Ivanov\r\n123 Triple\r\n");
  ASSERT_NO_FATAL_FAILURE(StartWindow(window));
  ASSERT_TRUE(TranscriptShows(window, "номер :\r\n"));
  ASSERT_EQ(kill(station_->pid(), SIGSTOP), 0);
  const auto sent = display_->Run({"xdotool", "type", "--delay", "1", "123\r"});
  kill(station_->pid(), SIGCONT);
  ASSERT_EQ(sent.exit_code, 0) << sent.output;
  EXPECT_TRUE(TranscriptShows(window, "номер :\r\n123\r\n"))
      << ReadBytes(window / "transcript.txt");
  EXPECT_TRUE(TranscriptShows(window, "Вы Triple ?")) << ReadBytes(window / "transcript.txt");
}

// Ctrl+F5 saves the screen. The close button ends the run as an abandoned
// test; a close request while Alt is held (a window manager's Alt+F4) and
// the terminal's signals do not; SIGTERM does.
TEST_F(WindowRunTest, ScreenshotKeyThenCloseButtonAndSigtermAbandonTheRunAltF4AndSigintDoNot) {
  const fs::path headless = StationFolder("headless");
  const auto reference =
      kv::testing::RunStation(headless, {"snap prompt", "key Esc"}, {"--snapshots=snaps"});
  ASSERT_EQ(reference.exit_code, 0) << reference.output;
  const fs::path window = StationFolder("window");
  const std::string persons = ReadBytes(window / "students.nam");

  ASSERT_NO_FATAL_FAILURE(StartWindow(window));
  ASSERT_NO_FATAL_FAILURE(
      WaitForPicture(headless / "snaps/prompt.png", Moving::Cursor, window / "screen.png"));
  // Ctrl+F5: the screen as a PNG beside the configuration file, as the
  // headless snapshot has it.
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+F5"}));
  std::optional<fs::path> shot;
  for (int i = 0; i < 100 && !shot; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (const auto& entry : fs::directory_iterator(window)) {
      if (entry.path().filename().string().starts_with("kvalitor-")) shot = entry.path();
    }
  }
  ASSERT_TRUE(shot) << ReadBytes(window / "station.log");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto saved = kv::testing::ReadPng(*shot);
  const auto expected = kv::testing::ReadPng(headless / "snaps/prompt.png");
  ASSERT_TRUE(saved && expected);
  EXPECT_EQ(kv::testing::ComparePictures(*expected, *saved), "");

  display_->Run({"xdotool", "keydown", "alt"});
  EXPECT_EQ(display_->SendCloseRequest(window_), "");
  kill(station_->pid(), SIGINT);
  kill(station_->pid(), SIGQUIT);
  kill(station_->pid(), SIGTSTP);
  EXPECT_EQ(station_->Wait(std::chrono::milliseconds(1500)), std::nullopt);
  display_->Run({"xdotool", "keyup", "alt"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(display_->SendCloseRequest(window_), "");
  EXPECT_EQ(station_->Wait(std::chrono::seconds(10)), 1) << ReadBytes(window / "station.log");
  EXPECT_FALSE(fs::exists(window / "kvaler.res"));
  EXPECT_EQ(ReadBytes(window / "students.nam"), persons);

  ASSERT_NO_FATAL_FAILURE(StartWindow(window));
  ASSERT_NO_FATAL_FAILURE(
      WaitForPicture(headless / "snaps/prompt.png", Moving::Cursor, window / "screen.png"));
  kill(station_->pid(), SIGTERM);
  EXPECT_EQ(station_->Wait(std::chrono::seconds(10)), 1) << ReadBytes(window / "station.log");
  EXPECT_FALSE(fs::exists(window / "kvaler.res"));
}

// A configuration the station cannot use, as a Linux editor saves it (LF
// line ends): the window stays on the station's text screen, read back cell
// by cell from the window's picture, until a key; the same rows, and only
// they, go to the standard error. The exit code stays the station's 10.
TEST_F(WindowRunTest, AConfigurationFaultStaysInTheWindowUntilAKeyAndGoesToTheStandardError) {
  const fs::path folder = StationFolder("fault");
  std::string config = ReadBytes(folder / "kvalconf");
  std::erase(config, '\r');
  kv::testing::files::WriteBytes(folder / "lf.cfg", config);
  station_ = std::make_unique<kv::testing::BackgroundProcess>(
      std::vector<std::string>{KV_KVALITOR_BINARY, "--display=window", "--scale=1",
                               "--transcript=transcript.txt", "lf.cfg"},
      folder, display_->environment(), folder / "station.log");
  ASSERT_TRUE(station_->started());
  window_ = display_->FindWindow("Kvalitor", seconds(20));
  ASSERT_FALSE(window_.empty()) << ReadBytes(folder / "station.log");
  ASSERT_TRUE(TranscriptShows(folder, "KVALEDIT.EXE\r\n"));
  const std::string rows = kv::testing::TeletypeRows(ReadBytes(folder / "transcript.txt"));
  ASSERT_NE(rows.find("Краткая справка:"), std::string::npos) << rows;
  const auto deadline = std::chrono::steady_clock::now() + kPictureWait;
  while (ReadBytes(folder / "station.log") != rows) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << ReadBytes(folder / "station.log");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::string difference = "no picture taken";
  while (std::chrono::steady_clock::now() < deadline && !difference.empty()) {
    if (const auto shot = display_->Screenshot(window_, folder / "screen.png")) {
      difference = kv::testing::CompareTextScreen(*shot, rows);
    }
  }
  EXPECT_EQ(difference, "") << folder / "screen.png";
  EXPECT_TRUE(station_->Running());
  display_->Run({"xdotool", "windowfocus", "--sync", window_});
  ASSERT_NO_FATAL_FAILURE(Keys({"space"}));
  EXPECT_EQ(station_->Wait(seconds(20)), 10) << ReadBytes(folder / "station.log");
  EXPECT_EQ(ReadBytes(folder / "station.log"), rows);
}

// The menu entry's --folder=~/Kvalitor before the teacher has made that
// folder: the window says in Russian how to make it until it is closed
// (exit code 10). Once kvaltool has made it, the station starts there; the
// transcript, a host path, goes where the command was given.
TEST_F(WindowRunTest, AStartFolderWithoutAConfigurationSaysHowToMakeOneUntilClosed) {
  const fs::path home = root_ / "home";
  fs::create_directories(home);
  kv::testing::Environment environment = display_->environment();
  environment.emplace_back("HOME", home.string());
  const std::vector<std::string> command = {KV_KVALITOR_BINARY, "--display=window", "--scale=1",
                                            "--folder=~/Kvalitor", "--transcript=transcript.txt"};
  station_ = std::make_unique<kv::testing::BackgroundProcess>(command, root_, environment,
                                                              root_ / "station.log");
  window_ = display_->FindWindow("Kvalitor", seconds(20));
  ASSERT_FALSE(window_.empty()) << ReadBytes(root_ / "station.log");
  const auto deadline = std::chrono::steady_clock::now() + kPictureWait;
  std::string rows;
  while ((rows = ReadBytes(root_ / "station.log")).find("закрыть окно.") == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << rows;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (const char* said :
       {"Папки станции ~/Kvalitor ещё нет.\n", "    kvaltool init ~/Kvalitor\n",
        "    kvaltool edit ~/Kvalitor\n", "Нажмите любую клавишу, чтобы закрыть окно.\n"}) {
    EXPECT_NE(rows.find(said), std::string::npos) << said << "\n" << rows;
  }
  std::string difference = "no picture taken";
  while (std::chrono::steady_clock::now() < deadline && !difference.empty()) {
    if (const auto shot = display_->Screenshot(window_, root_ / "screen.png")) {
      difference = kv::testing::CompareTextScreen(*shot, rows);
    }
  }
  EXPECT_EQ(difference, "") << root_ / "screen.png";
  EXPECT_EQ(display_->SendCloseRequest(window_), "");
  EXPECT_EQ(station_->Wait(seconds(20)), 10) << ReadBytes(root_ / "station.log");
  EXPECT_FALSE(fs::exists(home / "Kvalitor"));

  const auto made =
      kv::testing::RunProgram({KV_KVALTOOL_BINARY, "init", (home / "Kvalitor").string()});
  ASSERT_EQ(made.exit_code, 0) << made.output;
  const auto built =
      kv::testing::RunProgram({KV_KVALTOOL_BINARY, "build", (home / "Kvalitor/tasks.toml").string(),
                               "-o", (home / "Kvalitor/kval_lib.tsk").string()});
  ASSERT_EQ(built.exit_code, 0) << built.output;
  station_ = std::make_unique<kv::testing::BackgroundProcess>(command, root_, environment,
                                                              root_ / "station.log");
  window_ = display_->FindWindow("Kvalitor", seconds(20));
  ASSERT_FALSE(window_.empty());
  display_->Run({"xdotool", "windowfocus", "--sync", window_});
  ASSERT_TRUE(TranscriptShows(root_, "номер :\r\n")) << ReadBytes(root_ / "station.log");
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}));
  EXPECT_EQ(station_->Wait(seconds(20)), 0) << ReadBytes(root_ / "station.log");
}

// Without --scale the window takes the largest whole scale whose picture
// fits in nine tenths of the display.
TEST(WindowScaleTest, TheDefaultScaleFitsTheDisplay) {
#if !KV_HAVE_WINDOW
  GTEST_SKIP() << "this build has no window";
#endif
  if (kv::testing::FindProgram("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
  struct Case {
    int screen_width, screen_height;
    std::string geometry;
  };
  for (const Case& c : {Case{1920, 1080, "1280x960"}, Case{1024, 768, "640x480"}}) {
    const fs::path folder = kv::testing::MakeTempFolder();
    const auto built = kv::testing::RunProgram({KV_KVALTOOL_BINARY, "build",
                                                std::string(KV_SOURCE_DIR) + "/examples/tasks.toml",
                                                "-o", (folder / "kval_lib.tsk").string()});
    ASSERT_EQ(built.exit_code, 0) << built.output;
    kv::testing::WriteConfigFile(folder / "kvalconf", {"LibName\tkval_lib.tsk"});
    kv::testing::XDisplay display(c.screen_width, c.screen_height);
    ASSERT_TRUE(display.ok()) << display.error();
    kv::testing::BackgroundProcess station({KV_KVALITOR_BINARY, "--display=window", "kvalconf"},
                                           folder, display.environment(), folder / "station.log");
    const std::string window = display.FindWindow("Kvalitor", seconds(20));
    ASSERT_FALSE(window.empty()) << ReadBytes(folder / "station.log");
    const auto geometry = display.Run({"xdotool", "getwindowgeometry", window});
    EXPECT_NE(geometry.output.find("Geometry: " + c.geometry), std::string::npos)
        << c.screen_width << "x" << c.screen_height << ": " << geometry.output;
    station.Kill();
    fs::remove_all(folder);
  }
}

}  // namespace
}  // namespace kv
