// SPDX-License-Identifier: Apache-2.0
#include "machine/process_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>
#include <unordered_map>

namespace kv::machine {

namespace {

using Steady = std::chrono::steady_clock;

// How long the members get to go after SIGKILL before EndAll gives up.
constexpr std::chrono::milliseconds kAfterKill{3000};
constexpr useconds_t kPollStep_us = 10'000;

struct ProcessEntry {
  pid_t parent = 0;
  bool zombie = false;
};

// Every process /proc shows: its parent and whether it has ended.
std::unordered_map<pid_t, ProcessEntry> ReadProcesses() {
  std::unordered_map<pid_t, ProcessEntry> processes;
  DIR* proc = opendir("/proc");
  if (!proc) return processes;
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    const std::string path = std::string("/proc/") + entry->d_name + "/stat";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buffer[512];
    const ssize_t count = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    if (count <= 0) continue;
    buffer[count] = '\0';
    // "pid (name) state ppid ...": the name may hold blanks and brackets.
    const std::string_view stat(buffer, static_cast<std::size_t>(count));
    const std::size_t close_bracket = stat.rfind(')');
    if (close_bracket == std::string_view::npos || close_bracket + 4 >= stat.size()) continue;
    ProcessEntry process;
    process.zombie = stat[close_bracket + 2] == 'Z';
    process.parent = static_cast<pid_t>(std::strtol(buffer + close_bracket + 4, nullptr, 10));
    processes[static_cast<pid_t>(pid)] = process;
  }
  closedir(proc);
  return processes;
}

std::vector<pid_t> ChildrenNow() {
  std::vector<pid_t> children;
  const pid_t self = getpid();
  for (const auto& [pid, process] : ReadProcesses()) {
    if (process.parent == self) children.push_back(pid);
  }
  return children;
}

// The processes below this one that are not below a spared child.
std::vector<pid_t> MembersOf(const std::unordered_map<pid_t, ProcessEntry>& processes,
                             const std::vector<pid_t>& spared) {
  const pid_t self = getpid();
  std::vector<pid_t> members;
  for (const auto& [pid, process] : processes) {
    // Up the parent links to this process; the last step names the child
    // the process is below.
    pid_t at = pid;
    pid_t parent = process.parent;
    for (int depth = 0; depth < 4096 && parent != self && parent > 1; ++depth) {
      const auto up = processes.find(parent);
      if (up == processes.end()) break;
      at = parent;
      parent = up->second.parent;
    }
    if (parent != self) continue;
    if (std::find(spared.begin(), spared.end(), at) != spared.end()) continue;
    members.push_back(pid);
  }
  return members;
}

}  // namespace

ProcessTree::ProcessTree() {
  // Idempotent; without it a process whose parent ends passes to init.
  prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  spared_ = ChildrenNow();
}

std::vector<pid_t> ProcessTree::Members() const {
  return MembersOf(ReadProcesses(), spared_);
}

void ProcessTree::EndAll(std::chrono::milliseconds grace) {
  const pid_t self = getpid();
  const Steady::time_point kill_at = Steady::now() + grace;
  const Steady::time_point give_up = kill_at + kAfterKill;
  std::set<pid_t> asked;
  for (;;) {
    const std::unordered_map<pid_t, ProcessEntry> processes = ReadProcesses();
    bool left = false;
    const bool killing = Steady::now() >= kill_at;
    for (const pid_t pid : MembersOf(processes, spared_)) {
      const auto found = processes.find(pid);
      const bool child = found != processes.end() && found->second.parent == self;
      if (child) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) continue;
      }
      left = true;
      if (found != processes.end() && found->second.zombie) continue;  // its parent reaps it
      if (killing) {
        kill(pid, SIGKILL);
      } else if (asked.insert(pid).second) {
        kill(pid, SIGTERM);
        kill(pid, SIGCONT);  // a stopped process sees the request too
      }
    }
    if (!left || Steady::now() >= give_up) return;
    usleep(kPollStep_us);
  }
}

}  // namespace kv::machine
