// SPDX-License-Identifier: Apache-2.0
// The candidate's ways out: in the window and in the terminal, the keys
// and terminal signals that end or suspend an ordinary program (Ctrl-C,
// Ctrl-Break, Ctrl-Z, Ctrl-\, Alt+F4, SIGINT, SIGTSTP, SIGQUIT) leave the
// station running; the keys of the station itself (Esc) and the
// operator's SIGTERM end it, and a name typed with control keys reaches
// the persons list clean.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/config_writer.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"
#include "tests/support/tmux_session.h"
#include "tests/support/x_display.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kv::testing::files::ReadBytes;

using kv::testing::BackgroundProcess;
using kv::testing::Environment;

// The scheduler's state letter of a process: R or S while it runs or
// waits, T when it was stopped, Z when it has ended; '?' when it is gone.
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// The signals of a terminal's keys and job control, sent to the station
// alone: it must neither end nor stop.
void ExpectSignalsIgnored(pid_t station) {
  for (const int signal : {SIGINT, SIGTSTP, SIGQUIT, SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE(strsignal(signal));
    ASSERT_EQ(kill(station, signal), 0);
    std::this_thread::sleep_for(200ms);
    const char state = ProcessState(station);
    EXPECT_TRUE(state != 'Z' && state != '?') << "ended by the signal";
    EXPECT_NE(state, 'T') << "stopped by the signal";
  }
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

const std::string kNumberPrompt = "Пожалуйста, введите Ваш личный номер :";
const std::string kNamePrompt = "Ваша Фамилия и  N группы?:";
const std::string kGoodLuck = "ЖЕЛАЮ ВАМ УДАЧИ !";
const std::string kGoodBye = "ДО СВИДАНИЯ! .";

class CandidateKeysTest : public ::testing::Test {
 protected:
  CandidateKeysTest() : folder_(kv::testing::MakeTempFolder()) {
    kv::testing::WriteOneRegionLibrary(folder_ / "lib.tsk", 2);
    kv::testing::WriteConfigFile(
        folder_ / "kvalconf",
        {"LibName\tlib.tsk", "ManyTask\t1", "Mark3\t1", "Mark4\t1", "Mark5\t1", "TotalTime\t600",
         "TaskTime\t60", "ShowTime\t10", "Persons\t", "Output\tresults.res", "Show-Yes\t1"});
  }
  ~CandidateKeysTest() override { fs::remove_all(folder_); }

  std::string Transcript() const { return ReadBytes(folder_ / "transcript.txt"); }
  bool Shows(const std::string& text) const { return Transcript().find(text) != std::string::npos; }

  Environment Sanitizers() const {
    return {
        {"LSAN_OPTIONS", std::string("suppressions=") + KV_TESTS_DIR + "/lsan_suppressions.txt"}};
  }

  fs::path folder_;
};

class WindowKeysTest : public CandidateKeysTest {
 protected:
  void SetUp() override {
    if (!server_.ok()) GTEST_SKIP() << server_.error();
    if (kv::testing::FindProgram("xdotool").empty()) GTEST_SKIP() << "xdotool is not installed";
  }

  std::unique_ptr<BackgroundProcess> StartStation() {
    Environment environment = Sanitizers();
    environment.push_back({"DISPLAY", server_.name()});
    environment.push_back({"SDL_VIDEODRIVER", "x11"});
    return std::make_unique<BackgroundProcess>(
        std::vector<std::string>{KV_KVALITOR_BINARY, "--display=window",
                                 "--transcript=transcript.txt", "kvalconf"},
        folder_, environment, folder_ / "output.txt");
  }

  // xdotool on the station's window: focused first, then the arguments.
  // A key that ends the station may close the window under xdotool's
  // feet, which it reports as an error.
  void Xdotool(const std::vector<std::string>& arguments, bool window_closes = false) {
    // By its class: xdotool reads only the C locale's kinds of window name,
    // and a station in a UTF-8 locale names its window in UTF-8.
    std::vector<std::string> argv = {"xdotool",    "search",      "--classname",
                                     "^kvalitor$", "windowfocus", "--sync"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const auto run = kv::testing::RunProgram(argv, folder_, server_.environment(), 20s);
    if (!window_closes) {
      EXPECT_EQ(run.exit_code, 0) << arguments.back() << ": " << run.output;
    }
  }
  void Keys(const std::vector<std::string>& keys, bool window_closes = false) {
    std::vector<std::string> arguments = {"key", "--delay", "30"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    Xdotool(arguments, window_closes);
  }
  void Type(const std::string& text) { Xdotool({"type", "--delay", "30", text}); }

  kv::testing::XDisplay server_{1024, 768};
};

TEST_F(WindowKeysTest, NoKeyOrSignalOfTheCandidateEndsOrStopsTheStation) {
  auto station = StartStation();
  ASSERT_TRUE(WaitUntil([&] { return Shows(kNumberPrompt); })) << ReadBytes(folder_ / "output.txt");
  Keys({"ctrl+c", "ctrl+Pause", "ctrl+Break", "ctrl+z", "ctrl+backslash", "alt+F4"});
  ExpectSignalsIgnored(station->pid());
  std::this_thread::sleep_for(300ms);
  ASSERT_FALSE(station->Wait(0ms)) << ReadBytes(folder_ / "output.txt");

  // A name typed with control keys among its letters.
  Type("42");
  Keys({"Return"});
  ASSERT_TRUE(WaitUntil([&] { return Shows(kNamePrompt); }));
  Type("Ab");
  Keys({"ctrl+z", "Tab", "ctrl+c", "ctrl+j"});
  Type("X");
  Keys({"ctrl+h"});
  Type("cd");
  Keys({"Return"});
  ASSERT_TRUE(WaitUntil([&] { return Shows(kGoodLuck); }));
  Keys({"space"});  // registered
  // The task: Enter once its title screen is over (keys typed during it
  // are dropped), then Esc at the good-bye text.
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (Shows("╔")) return true;
        Keys({"Return"});
        return false;
      },
      30s));
  ASSERT_TRUE(WaitUntil([&] { return Shows(kGoodBye); }));
  Keys({"Escape"}, true);
  EXPECT_EQ(station->Wait(20s), 0) << ReadBytes(folder_ / "output.txt");
  // Ctrl-H is the backspace that took the X back.
  EXPECT_EQ(ReadBytes(folder_ / "students.nam"), "   42.\tAbcd\r\n\x1A");
}

TEST_F(WindowKeysTest, OperatorsSigtermEndsTheRunWritingNothing) {
  auto station = StartStation();
  ASSERT_TRUE(WaitUntil([&] { return Shows(kNumberPrompt); })) << ReadBytes(folder_ / "output.txt");
  Type("42");
  Keys({"Return"});
  ASSERT_TRUE(WaitUntil([&] { return Shows(kNamePrompt); }));
  ASSERT_EQ(kill(station->pid(), SIGTERM), 0);
  EXPECT_EQ(station->Wait(10s), 1) << ReadBytes(folder_ / "output.txt");
  EXPECT_FALSE(fs::exists(folder_ / "results.res"));
  EXPECT_FALSE(fs::exists(folder_ / "students.nam"));
}

// The terminal: the station in a tmux pane of a tmux server of its own,
// started by a shell that notes the terminal's settings before and after
// it and its exit code.
class TerminalKeysTest : public CandidateKeysTest {
 protected:
  void SetUp() override {
    std::string command = "stty -g > before.txt; ";
    for (const auto& [name, value] : Sanitizers()) command += name + "='" + value + "' ";
    command += std::string(KV_KVALITOR_BINARY) +
               " --display=terminal --transcript=transcript.txt kvalconf; echo $? > code.txt; "
               "stty -g > after.txt; sleep 600";
    tmux_.emplace(command, folder_, 100, 40);
    if (!tmux_->ok()) GTEST_SKIP() << tmux_->error();
    ASSERT_TRUE(WaitUntil([&] { return StationPid() > 0; })) << "the station did not start";
    pid_ = StationPid();
  }

  void Keys(const std::vector<std::string>& keys) {
    tmux_->SendKeys(keys);
    std::this_thread::sleep_for(100ms);  // past the wait for an Esc sequence
  }
  // A character at a time, as a person types.
  void Type(const std::string& text) { tmux_->SendText(text); }

  // The station: the child of the pane's shell once it is kvalitor (the
  // shell's stty runs before it).
  pid_t StationPid() const {
    const auto run = tmux_->Tmux({"display-message", "-p", "-t", "0", "#{pane_pid}"});
    if (run.exit_code != 0) return -1;
    const std::string shell = std::to_string(std::stoi(run.output));
    std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
    pid_t child = -1;
    children >> child;
    std::ifstream command("/proc/" + std::to_string(child) + "/comm");
    std::string name;
    std::getline(command, name);
    return name == "kvalitor" ? child : -1;
  }
  bool Running() const {
    const char state = ProcessState(pid_);
    return state != 'Z' && state != '?';
  }
  // The exit code once the shell has noted it.
  std::optional<int> ExitCode(std::chrono::milliseconds limit) const {
    if (!WaitUntil([&] { return !ReadBytes(folder_ / "after.txt").empty(); }, limit)) {
      return std::nullopt;
    }
    return std::stoi(ReadBytes(folder_ / "code.txt"));
  }
  void ExpectTerminalRestored() const {
    EXPECT_EQ(ReadBytes(folder_ / "after.txt"), ReadBytes(folder_ / "before.txt"));
  }

  std::optional<kv::testing::TmuxSession> tmux_;
  pid_t pid_ = -1;
};

TEST_F(TerminalKeysTest, NoKeyOrSignalOfTheCandidateEndsOrStopsTheStation) {
  ASSERT_TRUE(WaitUntil([&] { return Shows(kNumberPrompt); }));
  Keys({"C-c", "C-z", "C-\\", "C-d"});
  ExpectSignalsIgnored(pid_);
  ASSERT_TRUE(Running());

  Type("42");
  Keys({"Enter"});
  ASSERT_TRUE(WaitUntil([&] { return Shows(kNamePrompt); }));
  Type("Ab");
  Keys({"C-z", "Tab", "C-c", "C-\\", "C-j"});
  Type("X");
  Keys({"BSpace"});
  Type("cd");
  Keys({"Enter"});
  ASSERT_TRUE(WaitUntil([&] { return Shows(kGoodLuck); }));
  Keys({"Space"});  // registered
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (Shows("╔")) return true;
        Keys({"Enter"});
        std::this_thread::sleep_for(1s);
        return false;
      },
      30s));
  ASSERT_TRUE(WaitUntil([&] { return Shows(kGoodBye); }));
  Keys({"Escape"});
  EXPECT_EQ(ExitCode(20s), 0);
  ExpectTerminalRestored();
  EXPECT_EQ(ReadBytes(folder_ / "students.nam"), "   42.\tAbcd\r\n\x1A");
}

TEST_F(TerminalKeysTest, OperatorsSigtermEndsTheRunWritingNothing) {
  ASSERT_TRUE(WaitUntil([&] { return Shows(kNumberPrompt); }));
  Type("42");
  Keys({"Enter"});
  ASSERT_TRUE(WaitUntil([&] { return Shows(kNamePrompt); }));
  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  EXPECT_EQ(ExitCode(10s), 1);
  ExpectTerminalRestored();
  EXPECT_FALSE(fs::exists(folder_ / "results.res"));
  EXPECT_FALSE(fs::exists(folder_ / "students.nam"));
}

}  // namespace
}  // namespace kv
