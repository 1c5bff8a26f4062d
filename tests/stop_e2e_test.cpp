// SPDX-License-Identifier: Apache-2.0
// SIGTERM ends the station at once in every state: while a printer command
// runs (which ends with it) and in the terminal display with a terminal
// that nobody reads. A finished table is written first: a station waiting
// for another's lock waits 10 s more, then keeps the table in the spool, as
// it does at the printer dialog.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/support/config_writer.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/pty_process.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"
#include "tests/support/table_frame.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using kv::testing::files::ReadBytes;
using kv::testing::files::WriteBytes;
using Steady = std::chrono::steady_clock;

// The exit code of the process once it has ended, -1 when it has not
// ended within the limit (it is killed then).
int ExitCodeWithin(pid_t pid, std::chrono::milliseconds limit) {
  const Steady::time_point give_up = Steady::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Steady::now() >= give_up) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// True once the file exists, within the limit.
bool AppearsWithin(const fs::path& path, std::chrono::milliseconds limit) {
  const Steady::time_point give_up = Steady::now() + limit;
  while (!fs::exists(path)) {
    if (Steady::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class StopTest : public ::testing::Test {
 protected:
  StopTest() { kv::testing::WriteOneRegionLibrary(folder_ / "lib.tsk", 1); }
  ~StopTest() override { fs::remove_all(folder_); }

  void Configure(const std::string& output) {
    kv::testing::WriteConfigFile(folder_ / "kvalconf", {"LibName\tlib.tsk", "ManyTask\t1",
                                                        "Output\t" + output, "Show-Yes\t1"});
  }

  // The station headless in the folder on a key script, in the background.
  pid_t StartHeadless(const std::vector<std::string>& keys,
                      const std::vector<std::string>& options = {}) {
    std::string script;
    for (const std::string& line : keys) script += line + "\n";
    return kv::testing::StartStation(folder_, "", script, options);
  }

  const std::vector<std::string> kOneCandidate = {"text 7",    "key Enter", "text Петров",
                                                  "key Enter", "key Esc",   "wait 0.5",
                                                  "key Enter", "key Esc"};
  fs::path folder_ = kv::testing::MakeTempFolder();
};

// The job is kept, the command and what it started end with the station,
// and nothing is started again at shutdown.
TEST_F(StopTest, WhileAPrinterCommandRuns) {
  Configure("PRN");
  const std::string command = "|cat > /dev/null; sleep 60 & echo $! >> sleepers; wait";
  const pid_t station = StartHeadless(kOneCandidate, {"--printer=" + command});
  ASSERT_TRUE(AppearsWithin(folder_ / "sleepers", std::chrono::seconds(20)));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const Steady::time_point sent = Steady::now();
  kill(station, SIGTERM);
  EXPECT_EQ(ExitCodeWithin(station, std::chrono::seconds(5)), 1)
      << ReadBytes(folder_ / "output.txt");
  EXPECT_LT(Steady::now() - sent, std::chrono::seconds(2));

  const std::string sleepers = ReadBytes(folder_ / "sleepers");
  ASSERT_EQ(std::count(sleepers.begin(), sleepers.end(), '\n'), 1) << sleepers;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string state = ReadBytes("/proc/" + std::to_string(std::stoi(sleepers)) + "/stat");
  EXPECT_TRUE(state.empty() || state.find(") Z") != std::string::npos) << state;

  ASSERT_TRUE(fs::is_directory(folder_ / "kvalitor-spool"));
  std::string kept;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder_ / "kvalitor-spool")) {
    if (entry.path().filename().string().starts_with("job-")) kept += ReadBytes(entry.path());
  }
  EXPECT_NE(kept.find("    7│Петров"), std::string::npos);
}

// The results files in the spool beside the configuration.
std::vector<fs::path> Spooled(const fs::path& folder) {
  std::vector<fs::path> kept;
  std::error_code error;
  for (const fs::directory_entry& entry :
       fs::directory_iterator(folder / "kvalitor-spool", error)) {
    if (entry.path().extension() == ".res") kept.push_back(entry.path());
  }
  return kept;
}

// True once the file holds the text, within the limit.
bool HoldsWithin(const fs::path& path, const std::string& text, std::chrono::milliseconds limit) {
  const Steady::time_point give_up = Steady::now() + limit;
  while (ReadBytes(path).find(text) == std::string::npos) {
    if (Steady::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Another station holds the results file past the 10 s after SIGTERM: the
// file is not touched and the finished table is kept in the spool.
TEST_F(StopTest, WhileWaitingForALockThatIsNotGivenUp) {
  Configure("results.res");
  WriteBytes(folder_ / "results.res", "an earlier table\r\n\x1A");
  const int holder = open((folder_ / "results.res").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  const pid_t station = StartHeadless(kOneCandidate);
  ASSERT_TRUE(kv::testing::OpensWithin(station, folder_ / "results.res", std::chrono::seconds(20)))
      << "the station did not wait for the lock";
  const Steady::time_point sent = Steady::now();
  kill(station, SIGTERM);
  EXPECT_EQ(ExitCodeWithin(station, std::chrono::seconds(40)), 1)
      << ReadBytes(folder_ / "output.txt");
  EXPECT_GE(Steady::now() - sent, std::chrono::seconds(9));
  close(holder);
  EXPECT_EQ(ReadBytes(folder_ / "results.res"), "an earlier table\r\n\x1A");
  const std::vector<fs::path> kept = Spooled(folder_);
  ASSERT_EQ(kept.size(), 1u) << ReadBytes(folder_ / "output.txt");
  EXPECT_NE(ReadBytes(kept.front()).find(kv::testing::files::Cp("    7│Петров")),
            std::string::npos);
  const std::string output = ReadBytes(folder_ / "output.txt");
  EXPECT_NE(output.find("another station held the file for 10 s after the station was asked to "
                        "end). Таблица сохранена в " +
                        kept.front().string()),
            std::string::npos)
      << output;
}

// The lock comes free within the 10 s: the table is in the results file.
TEST_F(StopTest, WhileWaitingForALockThatComesFree) {
  Configure("results.res");
  WriteBytes(folder_ / "results.res", "an earlier table\r\n\x1A");
  const int holder = open((folder_ / "results.res").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  const pid_t station = StartHeadless(kOneCandidate);
  ASSERT_TRUE(kv::testing::OpensWithin(station, folder_ / "results.res", std::chrono::seconds(20)))
      << "the station did not wait for the lock";
  kill(station, SIGTERM);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  close(holder);
  EXPECT_EQ(ExitCodeWithin(station, std::chrono::seconds(20)), 1)
      << ReadBytes(folder_ / "output.txt");
  const std::string results = ReadBytes(folder_ / "results.res");
  EXPECT_EQ(results.rfind("an earlier table\r\n" + std::string(kv::testing::kTableTop), 0), 0u)
      << results;
  EXPECT_NE(results.find(kv::testing::files::Cp("    7│Петров")), std::string::npos);
  EXPECT_EQ(results.back(), '\x1A');
  EXPECT_TRUE(Spooled(folder_).empty());
}

// SIGHUP ends the terminal display (its terminal is gone) as SIGTERM does:
// a finished table waiting for the lock is written once the lock is free.
TEST_F(StopTest, HangupInTheTerminalWhileWaitingForALock) {
  Configure("results.res");
  WriteBytes(folder_ / "results.res", "an earlier table\r\n\x1A");
  const int holder = open((folder_ / "results.res").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  int master = -1;
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  const pid_t station = forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(station, 0);
  if (station == 0) {
    if (chdir(folder_.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    execl(KV_KVALITOR_BINARY, KV_KVALITOR_BINARY, "--display=terminal",
          "--terminal-graphics=blocks", "--transcript=transcript.txt", "kvalconf", nullptr);
    _exit(127);
  }
  // The terminal's other end is read, so that the station never waits on it.
  std::thread reader([master] {
    char buffer[4096];
    while (read(master, buffer, sizeof buffer) > 0) {
    }
  });
  // A candidate's keys one by one, as a keyboard sends them: number, name,
  // the good-luck key, and once the task's title has gone, the answer.
  for (const char key : std::string("7\rPetrov\r \r")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(key == '\r' ? 1500 : 200));
    ASSERT_EQ(write(master, &key, 1), 1);
  }
  ASSERT_TRUE(kv::testing::OpensWithin(station, folder_ / "results.res", std::chrono::seconds(20)))
      << "the station did not wait for the lock";
  kill(station, SIGHUP);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  close(holder);
  EXPECT_EQ(ExitCodeWithin(station, std::chrono::seconds(20)), 1);
  close(master);
  reader.join();
  const std::string results = ReadBytes(folder_ / "results.res");
  EXPECT_NE(results.find(kv::testing::files::Cp("    7│Petrov")), std::string::npos)
      << ReadBytes(folder_ / "transcript.txt");
  EXPECT_EQ(results.back(), '\x1A');
  EXPECT_TRUE(Spooled(folder_).empty());
}

// The printer dialog waits for the candidate's key when the operator ends
// the run: the table is kept, and the operator told where.
TEST_F(StopTest, AtThePrinterDialog) {
  Configure("PRN");
  const pid_t station = StartHeadless({"text 7", "key Enter", "text Петров", "key Enter", "key Esc",
                                       "wait 0.5", "key Enter", "wait 60", "key Esc"},
                                      {"--clock=real"});
  ASSERT_TRUE(
      HoldsWithin(folder_ / "transcript.txt", "Принтер не готов", std::chrono::seconds(20)));
  kill(station, SIGTERM);
  EXPECT_EQ(ExitCodeWithin(station, std::chrono::seconds(10)), 1)
      << ReadBytes(folder_ / "output.txt");
  const std::vector<fs::path> kept = Spooled(folder_);
  ASSERT_EQ(kept.size(), 1u) << ReadBytes(folder_ / "output.txt");
  EXPECT_NE(ReadBytes(kept.front()).find(kv::testing::files::Cp("    7│Петров")),
            std::string::npos);
  EXPECT_NE(ReadBytes(folder_ / "output.txt")
                .find("kvalitor: Станция остановлена до печати таблицы. Таблица сохранена в " +
                      kept.front().string()),
            std::string::npos)
      << ReadBytes(folder_ / "output.txt");
}

// The terminal display on a terminal whose other end nobody reads: the
// station's writes block once the terminal's buffer is full, and SIGTERM
// still ends it.
TEST_F(StopTest, TerminalThatNobodyReads) {
  Configure("results.res");
  int master = -1;
  winsize size{};
  size.ws_col = 240;
  size.ws_row = 80;
  const pid_t station = forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(station, 0);
  if (station == 0) {
    if (chdir(folder_.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    execl(KV_KVALITOR_BINARY, KV_KVALITOR_BINARY, "--display=terminal", "kvalconf", nullptr);
    _exit(127);
  }
  // The candidate reaches the task, whose animated answer frame draws on.
  const std::string typed = "7\rPetrov\r ";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ASSERT_EQ(waitpid(station, nullptr, WNOHANG), 0);
  kill(station, SIGTERM);
  EXPECT_EQ(ExitCodeWithin(station, std::chrono::seconds(3)), 1);
  close(master);
}

// A large terminal that takes the station's output slowly (a terminal held
// up, a connection that crawls): the picture in half blocks is hundreds of
// kilobytes, which would take minutes to pass, but after SIGTERM what is
// still to be written has a second in all, and the station ends.
TEST_F(StopTest, LargeTerminalThatTakesOutputSlowly) {
  const auto built = kv::testing::RunProgram({KV_KVALTOOL_BINARY, "build",
                                              std::string(KV_SOURCE_DIR) + "/examples/tasks.toml",
                                              "-o", (folder_ / "lib.tsk").string()});
  ASSERT_EQ(built.exit_code, 0) << built.output;
  Configure("results.res");
  kv::testing::PtyProcess station(
      {KV_KVALITOR_BINARY, "--display=terminal", "--terminal-graphics=blocks", "kvalconf"}, folder_,
      400, 120);
  ASSERT_TRUE(station.ok()) << station.error();
  std::atomic<bool> reading{true};
  std::thread terminal([&] {
    while (reading) {  // about 2.5 KB a second
      station.ReadAvailable(256);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // The candidate types a key at a time and reaches the task, whose picture
  // is then on its way.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (const char key : std::string("7\rPetrov\r ")) {
    ASSERT_TRUE(station.Write(std::string(1, key)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ASSERT_EQ(station.Wait(std::chrono::milliseconds(0)), std::nullopt) << "the station ended";
  kill(station.pid(), SIGTERM);
  EXPECT_EQ(station.Wait(std::chrono::seconds(15)), 1);
  reading = false;
  terminal.join();
}

}  // namespace
}  // namespace kv
