// SPDX-License-Identifier: Apache-2.0
// Kiosk sessions: the station starts afresh for the next candidate whenever
// it ends, headless from a key script, in a terminal (tmux) and in a full
// screen window (Xvfb), until the operator ends the session.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/cp866.h"
#include "tests/support/config_writer.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/sanitizer.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"
#include "tests/support/tmux_session.h"
#include "tests/support/x_display.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using kv::testing::files::Count;
using kv::testing::files::Cp;
using kv::testing::files::ReadBytes;
using std::chrono::milliseconds;
using std::chrono::seconds;
using SteadyClock = std::chrono::steady_clock;

// Runs the station program in a temporary folder, feeds it keys and signals, and judges it by what
// it leaves behind: exit code, restart lines in its log, results tables, and screen or transcript
// text. The terminal and window fixtures start one process in SetUp and wait for the number
// prompt, so a test body begins with the station ready for a candidate. That process lives on
// through restarts, which is why one pid serves for signals and for comparing descriptors and
// memory. The station works on its own time, so the helpers poll up to a deadline before a result
// is compared.
constexpr seconds kWait{20};
constexpr std::string_view kPrompt = "Пожалуйста, введите Ваш личный номер";
// Marks a restart line in the log. RestartCodes skips a line without this phrase, so a change of
// the station's wording would make restarts look as if they had not happened.
constexpr std::string_view kRestarted = "started again for the next candidate";

// A station folder: the example library and persons list, two tasks.
fs::path StationFolder() {
  fs::path folder = kv::testing::MakeTempFolder();
  const auto built = kv::testing::RunProgram({KV_KVALTOOL_BINARY, "build",
                                              std::string(KV_SOURCE_DIR) + "/examples/tasks.toml",
                                              "-o", (folder / "kval_lib.tsk").string()});
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used in
  // a function that returns the folder.
  EXPECT_EQ(built.exit_code, 0) << built.output;
  fs::copy_file(fs::path(KV_SOURCE_DIR) / "examples" / "students.nam", folder / "students.nam");
  kv::testing::WriteConfigFile(folder / "kvalconf",
                               {"LibName\tkval_lib.tsk", "ManyTask\t2", "Mark3\t1", "Mark4\t1",
                                "Mark5\t2", "TotalTime\t600", "TaskTime\t60", "ShowTime\t10",
                                "Persons\tstudents.nam", "Output\tkvaler.res", "Show-Yes\t1"});
  return folder;
}

// The results tables of the file that name this listed candidate.
std::size_t TablesOf(const fs::path& results, std::string_view number_and_name) {
  // The table's border is part of the search text, so a number elsewhere in the file does not
  // count. With "101│" a table of candidate 101 matches whatever name follows; with "102│Петрова
  // Мария" the name has to match as well.
  return Count(ReadBytes(results), Cp(std::string("║  ") + std::string(number_and_name)));
}

bool IsTimestamp(const std::string& stamp) {
  const std::string pattern = "dddd-dd-dd dd:dd:dd";
  // Equal lengths make it safe to index the pattern and the stamp with the same i in the loop
  // below.
  if (stamp.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < stamp.size(); ++i) {
    // A 'd' in the pattern takes a digit, while another character has to match itself. The cast is
    // needed because isdigit is undefined for a negative char, such as a byte of non-ASCII text.
    if (pattern[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(stamp[i]))
                          : stamp[i] != pattern[i]) {
      return false;
    }
  }
  return true;
}

// The restart lines of a log: "kvalitor: YYYY-MM-DD HH:MM:SS the station
// ended with exit code N; started again ...", their exit codes in order.
std::vector<int> RestartCodes(const std::string& log) {
  std::vector<int> codes;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(kRestarted) == std::string::npos) continue;
    // The prefix is 10 characters long, so the stamp is characters 10 to 28 of the line. substr
    // throws if a matching line is shorter than the prefix.
    const std::string stamp = line.substr(std::string("kvalitor: ").size(), 19);
    EXPECT_TRUE(IsTimestamp(stamp)) << line;
    const std::size_t code_at = line.find("exit code ");
    // "exit code " is 10 characters long and stoi stops at the first character that is not a
    // digit, so "exit code 3; started" gives 3. A restart line without a code is kept as -1, so it
    // still counts and fails the comparison with the expected codes.
    codes.push_back(code_at == std::string::npos ? -1 : std::stoi(line.substr(code_at + 10)));
  }
  return codes;
}

// The station's screenshots in the folder.
std::size_t Screenshots(const fs::path& folder) {
  std::size_t count = 0;
  // With an error code, a folder that cannot be opened yields an empty walk and a count of 0
  // instead of an exception.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    count += name.starts_with("kvalitor-") && name.ends_with(".png");
  }
  return count;
}

// Keys of a listed candidate who confirms his name and answers both tasks,
// then leaves at the good-bye prompt.
std::vector<std::string> WholeTest(const std::string& number) {
  // The first Enter sends the number, the second confirms the name, the third and fourth answer
  // the two tasks. The waits give the next task's screen time to come up before its answer.
  return {"text " + number, "key Enter", "key Enter", "wait 0.5",
          "key Enter",      "wait 0.5",  "key Enter", "key Esc"};
}

TEST(KioskHeadlessTest, EveryEndButAConfigurationFaultStartsTheStationAfresh) {
  const fs::path folder = StationFolder();
  // Esc at the prompt (0), Esc in a task (1), a whole test (0); then the
  // script runs out at the next prompt (3).
  std::vector<std::string> keys = {"key Esc",   "text 101", "key Enter",
                                   "key Enter", "wait 0.5", "key Esc"};
  for (const std::string& key : WholeTest("102")) keys.push_back(key);
  const auto run = kv::testing::RunStation(folder, keys, {"--kiosk"});
  // The script's end closes the session with code 3. That last end is no restart, so it is missing
  // from the codes below: three restarts, but four prompts with the first one.
  EXPECT_EQ(run.exit_code, 3) << run.output;
  EXPECT_EQ(RestartCodes(run.output), (std::vector<int>{0, 1, 0})) << run.output;
  EXPECT_EQ(Count(run.transcript, kPrompt), 4u) << run.transcript;
  // Candidate 101 left with Esc during a task, so no table is written for him; only the whole test
  // of 102 leaves one.
  EXPECT_EQ(TablesOf(folder / "kvaler.res", "101│"), 0u);
  EXPECT_EQ(TablesOf(folder / "kvaler.res", "102│Петрова Мария"), 1u)
      << text::Cp866ToUtf8(ReadBytes(folder / "kvaler.res"));

  // Without its configuration the station ends with 10 at once, even in a kiosk session: a fresh
  // start would meet the same fault again, so no restart line is expected.
  fs::remove(folder / "kvalconf");
  const auto fault = kv::testing::RunStation(folder, {"key Esc"}, {"--kiosk"});
  EXPECT_EQ(fault.exit_code, 10) << fault.output;
  EXPECT_EQ(RestartCodes(fault.output), std::vector<int>{}) << fault.output;
  fs::remove_all(folder);
}

// Open descriptors and resident memory of a process.
struct Footprint {
  std::size_t descriptors = 0;
  std::string targets;  // what each descriptor names, for the message
  // From the VmRSS line of the process status; stays 0 when the status cannot be read.
  long resident_kib = 0;
};

// Counts the entries of /proc/<pid>/fd and reads the memory figure from /proc/<pid>/status. For a
// process that is gone both reads fail quietly and the counts stay 0.
Footprint FootprintOf(pid_t pid) {
  Footprint footprint;
  const fs::path proc = fs::path("/proc") / std::to_string(pid);
  std::error_code error;
  // The station may close a descriptor during the walk, so each step reports through the error
  // code and does not throw. A link that vanished adds an empty name, and the increment then sets
  // the code anew before the loop tests it.
  for (auto it = fs::directory_iterator(proc / "fd", error);
       !error && it != fs::directory_iterator(); it.increment(error)) {
    ++footprint.descriptors;
    footprint.targets += " " + fs::read_symlink(it->path(), error).string();
  }
  std::ifstream status(proc / "status");
  for (std::string line; std::getline(status, line);) {
    // The label is 6 characters long; stol skips the blanks after it and stops at the unit, so
    // "VmRSS:   5120 kB" gives 5120.
    if (line.rfind("VmRSS:", 0) == 0) footprint.resident_kib = std::stol(line.substr(6));
  }
  return footprint;
}

// The footprint once the station waits at its prompt: two looks a tenth of
// a second apart agree (a restart opens the configuration for a moment).
Footprint SettledFootprintOf(pid_t pid) {
  // Agreement means equal descriptor counts; memory is not compared. After 50 looks, about 5
  // seconds, the last look is returned even if no two agreed, and the caller's comparison decides.
  Footprint before = FootprintOf(pid);
  for (int look = 0; look < 50; ++look) {
    std::this_thread::sleep_for(milliseconds(100));
    Footprint now = FootprintOf(pid);
    if (now.descriptors == before.descriptors) return now;
    before = now;
  }
  return before;
}

// Under AddressSanitizer freed memory is held back; LeakSanitizer checks
// instead.
constexpr bool kSanitized = kv::testing::kAddressSanitizer;

// Runs the station under a shell script in a tmux session. The script leaves its findings as files
// in the folder (station.pid, kiosk.log, exit.code, stty.before and stty.after), and the helpers
// read those, while the screen is read through tmux.
class KioskTerminalTest : public ::testing::Test {
 protected:
  // Host options after --kiosk, as the shell reads them.
  virtual std::string ExtraOptions() const { return ""; }

  void SetUp() override {
    // A skip in SetUp returns here and leaves the test body out, but TearDown still runs; that is
    // why it checks for an empty folder_.
    if (kv::testing::FindProgram("tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    folder_ = StationFolder();
    // The inner shell writes its own pid and then turns into the station by exec, so station.pid
    // names the station itself; "$0" is the program given after the quoted command. The terminal
    // settings are saved before and after for comparison. The closing sleep keeps the pane open,
    // so the screen can still be read once the station has ended.
    kv::testing::files::WriteBytes(
        folder_ / "run.sh",
        "stty -g > stty.before\n"
        "sh -c 'echo $$ > station.pid; exec \"$0\" --display=terminal --kiosk " +
            ExtraOptions() + " kvalconf 2>kiosk.log' " + std::string(KV_KVALITOR_BINARY) +
            "\n"
            "echo $? > exit.code\n"
            "stty -g > stty.after\n"
            "exec sleep 60\n");
    session_ = std::make_unique<kv::testing::TmuxSession>("sh run.sh", folder_, 100, 30);
    ASSERT_TRUE(session_->ok()) << session_->error();
    ASSERT_TRUE(session_->WaitFor(std::string(kPrompt), kWait)) << session_->Capture();
    // Safe to read now: the pid is written before the station starts, and its prompt has been
    // seen.
    pid_ = std::stoi(ReadBytes(folder_ / "station.pid"));
  }
  void TearDown() override {
    // The session goes first, so that nothing runs in the folder while it is being removed.
    session_.reset();
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  std::vector<int> Restarts() const { return RestartCodes(ReadBytes(folder_ / "kiosk.log")); }
  // Reads the whole log again at each look and is content with at least this many restarts. A
  // caller that needs the exact number or the codes compares Restarts() afterwards.
  bool WaitForRestarts(std::size_t count) const {
    const auto deadline = SteadyClock::now() + kWait;
    while (Restarts().size() < count) {
      if (SteadyClock::now() > deadline) return false;
      std::this_thread::sleep_for(milliseconds(20));
    }
    return true;
  }
  int ExitCode(seconds limit = kWait) const {
    const auto deadline = SteadyClock::now() + limit;
    while (SteadyClock::now() < deadline) {
      const std::string code = ReadBytes(folder_ / "exit.code");
      // The script writes exit.code first and stty.after second. Waiting for both lets
      // ExpectTerminalGivenBack read the settings right after this returns; an empty file is one
      // the shell has created but not yet filled.
      if (!code.empty() && !ReadBytes(folder_ / "stty.after").empty()) return std::stoi(code);
      std::this_thread::sleep_for(milliseconds(50));
    }
    return -1;
  }
  void ExpectTerminalGivenBack() const {
    // Call this after ExitCode has returned a code, when both files are complete. The "01" from
    // tmux means that the alternate screen is off and the cursor is visible.
    EXPECT_EQ(ReadBytes(folder_ / "stty.after"), ReadBytes(folder_ / "stty.before"));
    EXPECT_EQ(session_->Tmux({"display-message", "-p", "#{alternate_on}#{cursor_flag}"}).output,
              "01\n");
  }
  // A listed candidate confirmed, his first task's answer frame running.
  void StartTest(const std::string& number) const {
    // A failed ASSERT leaves only this helper, not the test that called it, so callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE. Each key waits for the screen it belongs to; sent early,
    // Enter could land on the wrong prompt.
    session_->SendText(number);
    session_->SendKeys({"Enter"});
    ASSERT_TRUE(session_->WaitFor("Нажмите <Ввод> если это верно", kWait)) << session_->Capture();
    session_->SendKeys({"Enter"});
    ASSERT_TRUE(session_->WaitUntilMoving(true, kWait)) << session_->Capture();
  }

  fs::path folder_;
  std::unique_ptr<kv::testing::TmuxSession> session_;
  pid_t pid_ = -1;
};

TEST_F(KioskTerminalTest, EscInATaskBringsThePromptBackAndTheNextCandidateIsRecorded) {
  ASSERT_NO_FATAL_FAILURE(StartTest("101"));
  session_->SendKeys({"Escape"});
  ASSERT_TRUE(session_->WaitFor(std::string(kPrompt), kWait)) << session_->Capture();
  EXPECT_EQ(Restarts(), std::vector<int>{1});

  ASSERT_NO_FATAL_FAILURE(StartTest("102"));
  session_->SendKeys({"Enter"});
  // The first task's frame has to stop before motion is awaited again. Otherwise the second wait
  // could be met by the frame of the task just answered, and the next Enter would come too soon.
  ASSERT_TRUE(session_->WaitUntilMoving(false, kWait));
  ASSERT_TRUE(session_->WaitUntilMoving(true, kWait));
  session_->SendKeys({"Enter"});
  ASSERT_TRUE(session_->WaitFor("Всего Вам доброго !", kWait)) << session_->Capture();
  session_->SendKeys({"Escape"});
  ASSERT_TRUE(WaitForRestarts(2));
  EXPECT_EQ(Restarts(), (std::vector<int>{1, 0}));
  EXPECT_EQ(TablesOf(folder_ / "kvaler.res", "101│"), 0u);
  EXPECT_EQ(TablesOf(folder_ / "kvaler.res", "102│Петрова Мария"), 1u);

  // The candidate's keys, and one Ctrl+Alt+End, leave the session running.
  ASSERT_TRUE(session_->WaitFor(std::string(kPrompt), kWait));
  session_->SendKeys({"C-c", "C-z", "C-\\", "C-M-End"});
  // The keys above go through the terminal, while these signals go straight to the process, so
  // both ways of interrupting the station are tried.
  for (const int signal : {SIGINT, SIGTSTP, SIGQUIT}) kill(pid_, signal);
  // The pause sets the single Ctrl+Alt+End apart from the pair sent further down.
  std::this_thread::sleep_for(milliseconds(2500));
  EXPECT_EQ(ExitCode(seconds(0)), -1) << "the session ended";
  // The operator's way out: Ctrl+Alt+End twice.
  session_->SendKeys({"C-M-End", "C-M-End"});
  EXPECT_EQ(ExitCode(), 0) << session_->Capture();
  ExpectTerminalGivenBack();
  // Ending the session adds no restart line: the two are still the Esc in a task and the whole
  // test.
  EXPECT_EQ(Restarts().size(), 2u);
}

TEST_F(KioskTerminalTest, TwentyRestartsLeakNothingAndSigtermEndsTheSessionWithTheTerminalBack) {
  // The first few restarts let the allocator's heap grow to hold two
  // machines at once (the next is made before the last goes); a leak grows
  // on with every restart after them.
  constexpr std::size_t kSettled = 5;
  Footprint settled;
  for (std::size_t restarts = 1; restarts <= kSettled + 20; ++restarts) {
    session_->SendKeys({"Escape"});
    // The log is awaited before the prompt because the old prompt may still be on the screen just
    // after Escape, and would satisfy the second wait alone.
    ASSERT_TRUE(WaitForRestarts(restarts)) << ReadBytes(folder_ / "kiosk.log");
    ASSERT_TRUE(session_->WaitFor(std::string(kPrompt), kWait));
    // The baseline is taken after the fifth restart and compared after the twenty-fifth, so
    // exactly 20 restarts lie between the two looks.
    if (restarts == kSettled) settled = SettledFootprintOf(pid_);
  }
  const Footprint last = SettledFootprintOf(pid_);
  EXPECT_EQ(last.descriptors, settled.descriptors) << settled.targets << " |" << last.targets;
  if (!kSanitized) {
    // 256 KiB over 20 restarts allows about 12.8 KiB each: a steady leak of 13 KiB a restart adds
    // up to 260 and fails.
    EXPECT_LT(last.resident_kib - settled.resident_kib, 256)
        << settled.resident_kib << " KiB after " << kSettled << " restarts, " << last.resident_kib
        << " KiB twenty restarts later";
  }
  kill(pid_, SIGTERM);
  EXPECT_EQ(ExitCode(), 1);
  ExpectTerminalGivenBack();
}

// A configuration fault keeps its messages on the screen, keys doing
// nothing, until the operator ends the session; the exit code is then 10.
TEST(KioskConfigurationFaultTest, StaysOnTheScreenUntilTheSessionIsEnded) {
  if (kv::testing::FindProgram("tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  const fs::path folder = kv::testing::MakeTempFolder();
  // Neither a kvalconf in the folder nor a configuration name on the command line, which is the
  // fault wanted here. The terminal fixture cannot be used, since its SetUp waits for the number
  // prompt.
  kv::testing::files::WriteBytes(
      folder / "run.sh",
      "sh -c 'echo $$ > station.pid; exec \"$0\" --display=terminal --kiosk 2>kiosk.log' " +
          std::string(KV_KVALITOR_BINARY) + "\necho $? > exit.code\nexec sleep 60\n");
  kv::testing::TmuxSession session("sh run.sh", folder, 100, 30);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(session.WaitFor("Краткая справка", kWait)) << session.Capture();
  session.SendKeys({"Escape", "Enter", "C-c"});
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_FALSE(fs::exists(folder / "exit.code"));
  EXPECT_NE(session.Capture().find("KVALEDIT.EXE"), std::string::npos) << session.Capture();
  // A session that is serving candidates ends with 1 on this signal; one that shows a
  // configuration fault keeps the fault's own code 10.
  kill(std::stoi(ReadBytes(folder / "station.pid")), SIGTERM);
  const auto deadline = SteadyClock::now() + kWait;
  // Waits for contents and not just for the file, which the shell creates before echo writes the
  // code into it.
  while (ReadBytes(folder / "exit.code").empty() && SteadyClock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(50));
  }
  EXPECT_EQ(ReadBytes(folder / "exit.code"), "10\n");
  EXPECT_EQ(RestartCodes(ReadBytes(folder / "kiosk.log")), std::vector<int>{});
  fs::remove_all(folder);
}

TEST_F(KioskTerminalTest, HangupEndsTheSession) {
  ASSERT_NO_FATAL_FAILURE(StartTest("101"));
  kill(pid_, SIGHUP);
  EXPECT_EQ(ExitCode(), 1);
  ExpectTerminalGivenBack();
  EXPECT_EQ(Restarts(), std::vector<int>{});
  // The hangup came in the middle of the first task, so not even an empty results file may be left
  // behind.
  EXPECT_FALSE(fs::exists(folder_ / "kvaler.res"));
}

// Runs the station in a window on a private X display. Screen text is followed through the
// transcript, which grows over the whole session, and the picture is needed only to see that an
// answer frame is moving.
class KioskWindowTest : public ::testing::Test {
 protected:
  // Host options after --kiosk; the station's folder holds shots/.
  virtual std::vector<std::string> ExtraOptions() const { return {}; }

  void SetUp() override {
#if !KV_HAVE_WINDOW
    GTEST_SKIP() << "this build has no window";
#endif
    if (kv::testing::FindProgram("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    folder_ = StationFolder();
    fs::create_directory(folder_ / "shots");
    display_ = std::make_unique<kv::testing::XDisplay>(1024, 768);
    ASSERT_TRUE(display_->ok()) << display_->error();
    std::vector<std::string> argv = {KV_KVALITOR_BINARY, "--display=window", "--kiosk"};
    // SetUp runs after construction, so this virtual call reaches the derived fixture's options;
    // from the constructor it would not.
    for (const std::string& option : ExtraOptions()) argv.push_back(option);
    argv.insert(argv.end(), {"--transcript=transcript.txt", "kvalconf"});
    station_ = std::make_unique<kv::testing::BackgroundProcess>(
        argv, folder_, display_->environment(), folder_ / "station.log");
    ASSERT_TRUE(station_->started());
    window_ = display_->FindWindow("Kvalitor", seconds(20));
    ASSERT_FALSE(window_.empty()) << ReadBytes(folder_ / "station.log");
    // xdotool sends its keys to the window that has the focus, so without this step they could
    // miss the station.
    display_->Run({"xdotool", "windowfocus", "--sync", window_});
    ASSERT_TRUE(WaitForTranscript(kPrompt, 1));
  }
  void TearDown() override {
    // The station ends before the display it draws on, and the folder goes last because the
    // station writes its log and transcript there.
    station_.reset();
    display_.reset();
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  void Keys(const std::vector<std::string>& keys) const {
    std::vector<std::string> argv = {"xdotool", "key", "--delay", "40"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    const auto sent = display_->Run(argv);
    ASSERT_EQ(sent.exit_code, 0) << sent.output;
  }
  bool WaitForTranscript(std::string_view text, std::size_t count) const {
    const auto deadline = SteadyClock::now() + kWait;
    // Counts occurrences since the start of the session, not new ones. A caller passes the running
    // total: the first prompt is 1, the prompt after the first restart is 2.
    while (Count(ReadBytes(folder_ / "transcript.txt"), text) < count) {
      if (SteadyClock::now() > deadline) return false;
      std::this_thread::sleep_for(milliseconds(20));
    }
    return true;
  }
  // Until the window's picture changes at each of three looks in a row: the
  // answer frame runs (a title screen stands still).
  bool WaitForAnswerFrame() const {
    const auto deadline = SteadyClock::now() + kWait;
    std::optional<kv::testing::RgbImage> before;
    int changes = 0;
    while (SteadyClock::now() < deadline) {
      const auto now = display_->Screenshot(window_, folder_ / "screen.png");
      const bool changed = before && now && kv::testing::ComparePictures(*before, *now) != "";
      // Pictures A, B, C, D that all differ give 1, 2, 3 and success, so at least four looks are
      // needed. An equal pair or a missing screenshot sets the count back to 0, so the single
      // change from one still screen to another is not taken for a running frame.
      changes = changed ? changes + 1 : 0;
      if (changes == 3) return true;
      before = now;
      std::this_thread::sleep_for(milliseconds(100));
    }
    return false;
  }
  std::vector<int> Restarts() const {
    return RestartCodes(ReadBytes(folder_ / "station.log"));
  }
  void StartTest(const std::string& number, std::size_t confirmations) const {
    // Keys are given to xdotool by name, one for each digit, so the number has to have three
    // characters.
    ASSERT_NO_FATAL_FAILURE(
        Keys({number.substr(0, 1), number.substr(1, 1), number.substr(2, 1), "Return"}));
    ASSERT_TRUE(WaitForTranscript("Нажмите <Ввод> если это верно", confirmations));
    ASSERT_NO_FATAL_FAILURE(Keys({"Return"}));
    ASSERT_TRUE(WaitForAnswerFrame());
  }

  fs::path folder_;
  std::unique_ptr<kv::testing::XDisplay> display_;
  std::unique_ptr<kv::testing::BackgroundProcess> station_;
  std::string window_;
};

TEST_F(KioskWindowTest, FullScreenWithTheKeyboardAndEveryCandidateOnAFreshStation) {
  const auto geometry = display_->Run({"xdotool", "getwindowgeometry", window_});
  EXPECT_NE(geometry.output.find("Geometry: 1024x768"), std::string::npos) << geometry.output;
  EXPECT_EQ(display_->KeyboardGrabbed(), true);

  // The second argument is the total of confirmation screens so far: 1 here and 2 for the next
  // candidate, because the first one's text stays in the transcript.
  ASSERT_NO_FATAL_FAILURE(StartTest("101", 1));
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}));
  ASSERT_TRUE(WaitForTranscript(kPrompt, 2));

  ASSERT_NO_FATAL_FAILURE(StartTest("102", 2));
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}));
  ASSERT_TRUE(WaitForAnswerFrame());
  ASSERT_NO_FATAL_FAILURE(Keys({"Return"}));
  ASSERT_TRUE(WaitForTranscript("Всего Вам доброго", 1));
  ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}));
  ASSERT_TRUE(WaitForTranscript(kPrompt, 3));
  EXPECT_EQ(TablesOf(folder_ / "kvaler.res", "101│"), 0u);
  EXPECT_EQ(TablesOf(folder_ / "kvaler.res", "102│Петрова Мария"), 1u);

  // Closing the window, Alt+F4, Alt+Enter and Ctrl-C: the next candidate
  // meets the prompt again, in full screen.
  EXPECT_EQ(display_->SendCloseRequest(window_), "");
  ASSERT_TRUE(WaitForTranscript(kPrompt, 4));
  // A lone exit chord is mixed in, which must not end the session, and the screenshot key comes
  // twice so that the single message can be checked below.
  ASSERT_NO_FATAL_FAILURE(
      Keys({"alt+F4", "alt+Return", "ctrl+c", "ctrl+alt+End", "ctrl+F5", "ctrl+F5"}));
  kill(station_->pid(), SIGINT);
  std::this_thread::sleep_for(milliseconds(2500));
  EXPECT_TRUE(station_->Running());
  // 1 for Esc in a task, 0 for the whole test and 1 for the closed window. The keys and the SIGINT
  // after that have added nothing.
  EXPECT_EQ(Restarts(), (std::vector<int>{1, 0, 1})) << ReadBytes(folder_ / "station.log");
  const auto still = display_->Run({"xdotool", "getwindowgeometry", window_});
  EXPECT_NE(still.output.find("Geometry: 1024x768"), std::string::npos) << still.output;
  // No screenshot in a kiosk session without --screenshots, said once.
  EXPECT_EQ(Screenshots(folder_) + Screenshots(folder_ / "shots"), 0u);
  EXPECT_EQ(Count(ReadBytes(folder_ / "station.log"), "no screenshots in a kiosk session"), 1u)
      << ReadBytes(folder_ / "station.log");

  // The operator's way out.
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+alt+End", "ctrl+alt+End"}));
  EXPECT_EQ(station_->Wait(seconds(10)), 0) << ReadBytes(folder_ / "station.log");
}

TEST_F(KioskWindowTest, TwentyRestartsLeakNothing) {
  constexpr std::size_t kSettled = 5;
  Footprint settled;
  for (std::size_t restarts = 1; restarts <= kSettled + 20; ++restarts) {
    ASSERT_NO_FATAL_FAILURE(Keys({"Escape"}));
    // The prompt seen in SetUp counts too, so after n restarts there are n + 1 prompts; the last
    // round waits for 26.
    ASSERT_TRUE(WaitForTranscript(kPrompt, restarts + 1)) << ReadBytes(folder_ / "station.log");
    if (restarts == kSettled) settled = SettledFootprintOf(station_->pid());
  }
  const Footprint last = SettledFootprintOf(station_->pid());
  EXPECT_EQ(last.descriptors, settled.descriptors) << settled.targets << " |" << last.targets;
  if (!kSanitized) {
    EXPECT_LT(last.resident_kib - settled.resident_kib, 256)
        << settled.resident_kib << " KiB after " << kSettled << " restarts, " << last.resident_kib
        << " KiB twenty restarts later";
  }
  EXPECT_EQ(Restarts().size(), kSettled + 20);
}

TEST_F(KioskWindowTest, HangupEndsTheSession) {
  kill(station_->pid(), SIGHUP);
  EXPECT_EQ(station_->Wait(seconds(10)), 1) << ReadBytes(folder_ / "station.log");
  EXPECT_EQ(Restarts(), std::vector<int>{});
}

// The operator's own chord and screenshots folder.
class KioskWindowOptionsTest : public KioskWindowTest {
 protected:
  std::vector<std::string> ExtraOptions() const override {
    return {"--kiosk-exit=ctrl+alt+shift+F12", "--screenshots=shots"};
  }
};

TEST_F(KioskWindowOptionsTest, ScreenshotsOneASecondIntoTheFolderAndOnlyTheChordEnds) {
  // A burst of presses: one screenshot for each second it lasted, at most.
  const SteadyClock::time_point burst = SteadyClock::now();
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+F5", "ctrl+F5", "ctrl+F5", "ctrl+F5", "ctrl+F5"}));
  // Rounded up, so a burst of 0.3 seconds counts as 1 and allows at most 2 screenshots: one at the
  // start and one for each second begun.
  const auto burst_seconds = std::chrono::ceil<seconds>(SteadyClock::now() - burst).count();
  const auto until = SteadyClock::now() + kWait;
  // The file appears some time after the key press has been sent, so the first screenshot is
  // awaited before counting.
  while (Screenshots(folder_ / "shots") == 0 && SteadyClock::now() < until) {
    std::this_thread::sleep_for(milliseconds(20));
  }
  const std::size_t first = Screenshots(folder_ / "shots");
  EXPECT_GE(first, 1u);
  EXPECT_LE(first, static_cast<std::size_t>(1 + burst_seconds)) << burst_seconds << " s";
  // Just over a second, so that the next press is past the limit of one screenshot a second and
  // has to give exactly one more.
  std::this_thread::sleep_for(milliseconds(1100));
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+F5"}));
  const auto later = SteadyClock::now() + kWait;
  while (Screenshots(folder_ / "shots") == first && SteadyClock::now() < later) {
    std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_EQ(Screenshots(folder_ / "shots"), first + 1);
  EXPECT_EQ(Screenshots(folder_), 0u);

  // The published chord, and the new one once, leave the session running.
  ASSERT_NO_FATAL_FAILURE(
      Keys({"ctrl+alt+End", "ctrl+alt+End", "ctrl+alt+F12", "ctrl+alt+F12", "ctrl+alt+shift+F12"}));
  // Keeps the single new chord above apart from the pair that is meant to end the session.
  std::this_thread::sleep_for(milliseconds(2500));
  EXPECT_TRUE(station_->Running());
  ASSERT_NO_FATAL_FAILURE(Keys({"ctrl+alt+shift+F12", "ctrl+alt+shift+F12"}));
  EXPECT_EQ(station_->Wait(seconds(10)), 0) << ReadBytes(folder_ / "station.log");
  EXPECT_EQ(Restarts(), std::vector<int>{});
}

class KioskTerminalChordTest : public KioskTerminalTest {
 protected:
  // The key name is in lower case here and in upper case in the window test, so both spellings are
  // tried.
  std::string ExtraOptions() const override { return "--kiosk-exit=ctrl+alt+shift+f12"; }
};

TEST_F(KioskTerminalChordTest, OnlyTheOperatorsChordTwiceEndsTheSession) {
  // Two pairs that must have no effect: the default chord, which the option replaces, and the new
  // one without Shift.
  session_->SendKeys({"C-M-End", "C-M-End", "C-M-F12", "C-M-F12"});
  std::this_thread::sleep_for(milliseconds(2500));
  EXPECT_EQ(ExitCode(seconds(0)), -1) << "the session ended";
  session_->SendKeys({"C-M-S-F12", "C-M-S-F12"});
  EXPECT_EQ(ExitCode(), 0) << session_->Capture();
  ExpectTerminalGivenBack();
}

class KioskTerminalNoExitTest : public KioskTerminalTest {
 protected:
  std::string ExtraOptions() const override { return "--kiosk-exit=none"; }
};

TEST_F(KioskTerminalNoExitTest, NoKeysEndTheSessionOnlySigterm) {
  session_->SendKeys({"C-M-End", "C-M-End"});
  std::this_thread::sleep_for(milliseconds(2500));
  EXPECT_EQ(ExitCode(seconds(0)), -1) << "the session ended";
  ASSERT_TRUE(session_->WaitFor(std::string(kPrompt), kWait)) << session_->Capture();
  kill(pid_, SIGTERM);
  // Code 1 belongs to the signal. Had the chord pressed twice ended the session, the code would be
  // 0, as in the tests above.
  EXPECT_EQ(ExitCode(), 1);
  ExpectTerminalGivenBack();
}

}  // namespace
}  // namespace kv
