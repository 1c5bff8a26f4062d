// SPDX-License-Identifier: Apache-2.0
// The printer command run by the real station: whatever it starts ends
// with it, however it detached (SIGTERM ignored, a session of its own, a
// double fork); what it prints goes to kvalitor-spool/printer.log, never to
// the station's standard error, which nothing of it holds open; a CUPS
// server that does not answer is a printer not ready.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/config_writer.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using kv::testing::files::Count;
using kv::testing::files::ReadBytes;
using kv::testing::files::WriteBytes;
using Steady = std::chrono::steady_clock;

const char* const kNotReady = "**** Принтер не готов !";

struct CommandRun {
  int exit_code = -1;
  std::string output;          // the station's standard output and error
  bool output_closed = false;  // every holder of the station's stderr ended
};

// The process ids listed in the file, one a line.
std::vector<pid_t> Pids(const fs::path& file) {
  std::vector<pid_t> pids;
  std::istringstream lines(ReadBytes(file));
  for (long pid = 0; lines >> pid;) pids.push_back(static_cast<pid_t>(pid));
  return pids;
}

// Gone, or ended and waiting only to be reaped by whoever adopted it.
bool Ended(pid_t pid) {
  const std::string state = ReadBytes("/proc/" + std::to_string(pid) + "/stat");
  return state.empty() || state.find(") Z") != std::string::npos;
}

class PrinterCommandTest : public ::testing::Test {
 protected:
  PrinterCommandTest() {
    kv::testing::WriteOneRegionLibrary(folder_ / "lib.tsk", 1);
    kv::testing::WriteConfigFile(folder_ / "kvalconf",
                                 {"LibName\tlib.tsk", "ManyTask\t1", "Output\tPRN", "Show-Yes\t1"});
  }
  ~PrinterCommandTest() override { fs::remove_all(folder_); }

  // One candidate, the task answered, the printer dialog keys, Esc at the
  // good-bye prompt; the station's output read until every writer of it
  // has closed it (at most 20 s after the station ended).
  CommandRun RunCandidate(
      const std::vector<std::string>& options, const std::vector<std::string>& dialog_keys = {},
      const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    std::vector<std::string> keys = {"text 7",  "key Enter", "text Петров", "key Enter",
                                     "key Esc", "wait 0.5",  "key Enter"};
    keys.insert(keys.end(), dialog_keys.begin(), dialog_keys.end());
    keys.push_back("key Esc");
    std::string script;
    for (const std::string& line : keys) script += line + "\n";
    WriteBytes(folder_ / "keys.txt", script);
    std::vector<std::string> argv = {KV_KVALITOR_BINARY, "--keys=keys.txt",
                                     "--transcript=transcript.txt"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("kvalconf");
    int pipe_ends[2] = {-1, -1};
    EXPECT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    const pid_t station = fork();
    if (station == 0)
      kv::testing::ExecChild(KV_KVALITOR_BINARY, argv, folder_, environment, pipe_ends[1]);
    close(pipe_ends[1]);
    CommandRun run;
    Steady::time_point give_up = Steady::now() + std::chrono::seconds(60);
    bool ended = false;
    while (Steady::now() < give_up) {
      if (!ended) {
        int status = 0;
        if (waitpid(station, &status, WNOHANG) == station) {
          ended = true;
          run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          give_up = Steady::now() + std::chrono::seconds(20);
        }
      }
      pollfd readable{pipe_ends[0], POLLIN, 0};
      if (poll(&readable, 1, 50) <= 0) continue;
      char buffer[4096];
      const ssize_t count = read(pipe_ends[0], buffer, sizeof buffer);
      if (count > 0) {
        run.output.append(buffer, static_cast<std::size_t>(count));
      } else if (count == 0 && ended) {
        run.output_closed = true;
        break;
      } else if (count == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    close(pipe_ends[0]);
    if (!ended) {
      kill(-station, SIGKILL);
      waitpid(station, nullptr, 0);
    }
    return run;
  }

  std::string KeptJobs() const {
    std::string kept;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder_ / "kvalitor-spool", error)) {
      if (entry.path().filename().string().starts_with("job-")) kept += ReadBytes(entry.path());
    }
    return kept;
  }

  fs::path folder_ = kv::testing::MakeTempFolder();
};

// Each process writes its own id (the sleep's, through exec) into `pids`.
constexpr const char* kIgnoresSigterm = "sh -c 'trap \"\" TERM; echo $$ >> pids; exec sleep 100' &";
constexpr const char* kOwnSession = "setsid sh -c 'echo $$ >> pids; exec sleep 100' &";
constexpr const char* kDoubleFork = "(sh -c 'echo $$ >> pids; exec sleep 100' &);";
constexpr const char* kBackground = "sh -c 'echo $$ >> pids; exec sleep 100' &";

TEST_F(PrinterCommandTest, PastTheTimeLimitEveryProcessItStartedEndsAndNoneHoldsTheStderr) {
  const std::string command = std::string("|cat > /dev/null; echo said-by-the-command >&2; ") +
                              kIgnoresSigterm + " " + kOwnSession + " " + kDoubleFork + " " +
                              kBackground + " echo told-on-stdout; wait";
  const CommandRun run = RunCandidate({"--printer=" + command, "--printer-timeout=2"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.output_closed) << "a process the command started holds the station's stderr";
  EXPECT_NE(run.output.find("did not finish within 2 s"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("said-by-the-command"), std::string::npos) << run.output;
  EXPECT_NE(KeptJobs().find("    7│Петров"), std::string::npos);

  const std::vector<pid_t> pids = Pids(folder_ / "pids");
  EXPECT_EQ(pids.size(), 4u) << ReadBytes(folder_ / "pids");
  for (const pid_t pid : pids) EXPECT_TRUE(Ended(pid)) << pid << " still runs";

  const std::string log = ReadBytes(folder_ / "kvalitor-spool" / "printer.log");
  EXPECT_NE(log.find("a print job to |cat > /dev/null;"), std::string::npos) << log;
  EXPECT_NE(log.find("said-by-the-command\n"), std::string::npos) << log;
  EXPECT_NE(log.find("told-on-stdout\n"), std::string::npos) << log;
}

// A command that prints and exits leaves nothing running behind it; the
// job counts as printed.
TEST_F(PrinterCommandTest, ACommandThatSucceedsLeavesNothingRunning) {
  const std::string command = std::string("|cat > printed.txt; ") + kOwnSession + " " +
                              kIgnoresSigterm +
                              " while [ \"$(wc -l < pids)\" -lt 2 ]; do sleep 0.01; done";
  const CommandRun run = RunCandidate({"--printer=" + command});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.output_closed);
  EXPECT_EQ(run.output.find("not printed"), std::string::npos) << run.output;
  EXPECT_NE(ReadBytes(folder_ / "printed.txt").find("    7│Петров"), std::string::npos);
  EXPECT_EQ(KeptJobs(), "");
  const std::vector<pid_t> pids = Pids(folder_ / "pids");
  EXPECT_EQ(pids.size(), 2u);
  for (const pid_t pid : pids) EXPECT_TRUE(Ended(pid)) << pid << " still runs";
}

// lpstat that never answers (a CUPS server that hangs): within the time
// limit the printer counts as not ready, each check again, and the
// candidate gives up printing with Esc.
TEST_F(PrinterCommandTest, ACupsServerThatDoesNotAnswerIsNotReady) {
  const fs::path bin = folder_ / "bin";
  fs::create_directory(bin);
  WriteBytes(bin / "lpstat", "#!/bin/sh\ntrap '' TERM\necho $$ >> \"$0.pids\"\nexec sleep 100\n");
  WriteBytes(bin / "lp", "#!/bin/sh\ncat > /dev/null\n");
  for (const char* name : {"lpstat", "lp"}) fs::permissions(bin / name, fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  const CommandRun run =
      RunCandidate({"--printer=|lp -d office", "--printer-timeout=1"}, {"key Space", "key Esc"},
                   {{"PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin")}});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.output_closed);
  const std::string transcript = ReadBytes(folder_ / "transcript.txt");
  EXPECT_EQ(Count(transcript, kNotReady), 2u) << transcript;
  const std::vector<pid_t> pids = Pids(bin / "lpstat.pids");
  EXPECT_EQ(pids.size(), 2u);  // -p asked each time; -a never reached
  for (const pid_t pid : pids) EXPECT_TRUE(Ended(pid)) << pid << " still runs";
}

}  // namespace
}  // namespace kv
