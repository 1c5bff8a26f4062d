// SPDX-License-Identifier: Apache-2.0
#include "tests/support/pty_process.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace kv::testing {

// Runs a child on a pseudo-terminal and keeps the master side in the parent. A failed chdir or
// exec happens after the fork, so it shows up as exit code 126 or 127 from Wait and not in
// error(). The master is set non-blocking, which lets ReadAvailable return as soon as nothing is
// waiting. Wait stores the exit code, and the destructor uses it to tell whether a child is left
// to kill and reap.
PtyProcess::PtyProcess(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                       int columns, int rows,
                       const std::vector<std::pair<std::string, std::string>>& environment) {
  if (argv.empty()) {
    error_ = "no program";
    return;
  }
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) {
    error_ = std::string("forkpty: ") + std::strerror(errno);
    return;
  }
  if (pid_ == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    for (const char* name : {"TMUX", "STY"}) unsetenv(name);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    execv(args[0], args.data());
    _exit(127);
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyProcess::~PtyProcess() {
  // Once Wait has reaped the child, the system may give its pid to another process, so a stored
  // exit code must prevent the signal.
  if (pid_ > 0 && !exit_code_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

bool PtyProcess::Write(const std::string& bytes) const {
  // A full terminal queue gives a short or refused write; both return false, though some of the
  // bytes may have gone out.
  return write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

std::string PtyProcess::ReadAvailable(std::size_t max_bytes) const {
  std::string bytes;
  char buffer[4096];
  while (bytes.size() < max_bytes) {
    const ssize_t n = read(master_, buffer, std::min(sizeof buffer, max_bytes - bytes.size()));
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

std::optional<int> PtyProcess::Wait(std::chrono::milliseconds limit) {
  // A child can be reaped only once, so later calls answer from the stored code.
  if (exit_code_ || pid_ <= 0) return exit_code_;
  const auto give_up = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // A child ended by SIGKILL (9) reports 128 + 9 = 137.
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exit_code_;
    }
    if (std::chrono::steady_clock::now() >= give_up) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace kv::testing
