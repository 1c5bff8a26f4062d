// SPDX-License-Identifier: Apache-2.0
#include "machine/process_tree.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"

namespace kv::machine {
namespace {

// The child becomes /bin/sh, so the returned pid is the shell's and stays the same when the script
// ends in exec. The _exit(127) is reached when execl fails; unlike exit, it runs no exit handlers
// and flushes no buffers copied from the test process.
pid_t Start(const char* script) {
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", script, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// What the command started ends, however it detached; a child that this
// process had before keeps running.
TEST(ProcessTreeTest, EndsWhatWasStartedSinceAndSparesTheChildrenBefore) {
  const std::filesystem::path folder = testing::MakeTempFolder();
  const std::string pids = (folder / "pids").string();
  const pid_t before = Start("exec sleep 100");
  // The tree has to be made between the two forks: after `before`, which it must spare, and ahead
  // of the command, which it must end.
  ProcessTree tree;
  // Its own session and SIGTERM ignored; an orphan of a double fork.
  const std::string script = "trap '' TERM; setsid sh -c 'trap \"\" TERM; echo $$ >> " + pids +
                             "; exec sleep 100' & (sh -c 'echo $$ >> " + pids +
                             "; exec sleep 100' &); exec sleep 100";
  const pid_t command = Start(script.c_str());
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Counts line ends, so a pid still being written is not taken for a whole one.
  const auto lines_of = [&] {
    const std::string text = testing::files::ReadBytes(pids);
    return std::count(text.begin(), text.end(), '\n');
  };
  while (lines_of() < 2 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::vector<pid_t> started;
  std::istringstream lines(testing::files::ReadBytes(pids));
  for (long pid = 0; lines >> pid;) started.push_back(static_cast<pid_t>(pid));
  ASSERT_EQ(started.size(), 2u);
  tree.EndAll(std::chrono::milliseconds(200));
  EXPECT_TRUE(tree.Members().empty());
  for (const pid_t pid : started) {
    // A dead but unreaped process keeps its /proc entry, so an empty read shows that the orphans
    // were reaped as well as killed.
    EXPECT_TRUE(testing::files::ReadBytes("/proc/" + std::to_string(pid) + "/stat").empty())
        << pid << " still runs";
  }
  EXPECT_EQ(waitpid(command, nullptr, WNOHANG), -1);  // reaped already
  EXPECT_EQ(waitpid(before, nullptr, WNOHANG), 0);    // still running
  // EndAll leaves this child alone, so the test ends and reaps it itself.
  kill(before, SIGKILL);
  waitpid(before, nullptr, 0);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kv::machine
