// SPDX-License-Identifier: Apache-2.0
#include "tests/support/x_display.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <thread>

namespace kv::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Gives nullopt while the child runs and also when waitpid fails; otherwise the exit code, or the
// signal negated: an end by SIGKILL gives -9. The system hands out a status once only, so callers
// that need it must keep it.
std::optional<int> Reap(pid_t pid, bool block) {
  int status = 0;
  const pid_t done = waitpid(pid, &status, block ? 0 : WNOHANG);
  if (done != pid) return std::nullopt;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return -1;
}

// The group takes in what the process has started itself. The second signal reaches the process
// when no group bears its id, as before a child has called setpgid.
void KillGroup(pid_t pid) {
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
}

}  // namespace

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv,
                                     const std::filesystem::path& folder,
                                     const Environment& environment,
                                     const std::filesystem::path& log) {
  if (argv.empty()) return;
  const std::string program = FindProgram(argv[0]);
  if (program.empty()) return;
  pid_ = fork();
  // The parent leaves here with the child's id, or with -1 after a failed fork, which keeps
  // started() false. Only the child goes on, into ExecChild, which does not return.
  if (pid_ != 0) return;
  ExecChild(program, argv, folder, environment,
            open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
}

BackgroundProcess::~BackgroundProcess() {
  // A stored exit code means the process has been reaped and its id may by now belong to another,
  // so it must not be signalled.
  if (started() && !exit_code_) {
    KillGroup(pid_);
    Reap(pid_, true);
  }
}

bool BackgroundProcess::Running() {
  if (!started() || exit_code_) return false;
  exit_code_ = Reap(pid_, false);
  return !exit_code_;
}

std::optional<int> BackgroundProcess::Wait(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  // Running() is asked before the clock, so even a limit of 0 notices a process that has ended.
  // One that never started leaves the loop at once with nullopt.
  while (Running()) {
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return exit_code_;
}

void BackgroundProcess::Kill() {
  // This also reaps a process that has already ended, which then keeps its own exit code.
  if (!Running()) return;
  KillGroup(pid_);
  exit_code_ = Reap(pid_, true);
}

XDisplay::XDisplay(int width, int height) {
  const std::string xvfb = FindProgram("Xvfb");
  if (xvfb.empty()) {
    error_ = "Xvfb is not installed";
    return;
  }
  int ends[2] = {-1, -1};
  if (pipe(ends) != 0) {
    error_ = "no pipe";
    return;
  }
  // For 800 and 600 this gives "800x600x24", the last number being the colour depth.
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    // The server writes its display number to descriptor 9 once it listens.
    dup2(ends[1], 9);
    const int quiet = open("/dev/null", O_RDWR);
    if (quiet >= 0) {
      dup2(quiet, 0);
      dup2(quiet, 1);
      dup2(quiet, 2);
    }
    execl(xvfb.c_str(), "Xvfb", "-displayfd", "9", "-screen", "0", screen.c_str(), "-nolisten",
          "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // While the parent held its own copy of the write end, a server that died early would bring no
  // end of file, and the loop below would wait its full 20 seconds.
  close(ends[1]);
  if (pid < 0) {
    close(ends[0]);
    error_ = "fork failed";
    return;
  }
  // Kept before the wait, so that the destructor ends the server even when it never reports a
  // number.
  server_pid_ = pid;
  std::string number;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  // The number may come in pieces and is complete only at its newline: "99\n" ends up as ":99".
  // Polling 100 ms at a time lets the deadline be checked while nothing arrives.
  while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
    pollfd p{ends[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[32];
    const ssize_t n = read(ends[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  close(ends[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
  if (number.empty()) {
    error_ = "Xvfb did not start";
    return;
  }
  name_ = ":" + number;
}

XDisplay::~XDisplay() {
  if (server_pid_ > 0) {
    // SIGTERM lets the server remove its lock file and socket; SIGKILL follows only when it is
    // still there after five seconds.
    kill(server_pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!Reap(server_pid_, false)) {
      if (Clock::now() >= deadline) {
        KillGroup(server_pid_);
        Reap(server_pid_, true);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

ProcessResult XDisplay::Run(const std::vector<std::string>& argv,
                            std::chrono::seconds limit) const {
  return RunProgram(argv, {}, environment(), limit);
}

std::string XDisplay::FindWindow(const std::string& title, std::chrono::seconds limit) const {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    // xdotool takes the title as a regular expression, while the search through the tree below
    // compares it literally.
    const ProcessResult found =
        Run({"xdotool", "search", "--onlyvisible", "--name", title}, std::chrono::seconds(5));
    std::istringstream lines(found.output);
    std::string id;
    if (found.exit_code == 0 && std::getline(lines, id) && !id.empty()) return id;
    // xdotool reads only the WM_NAME types of the C locale; a program in a
    // UTF-8 locale names its window in UTF-8, which xwininfo reads (from
    // _NET_WM_NAME).
    const ProcessResult tree = Run({"xwininfo", "-root", "-tree"}, std::chrono::seconds(5));
    std::istringstream windows(tree.output);
    for (std::string line; std::getline(windows, line);) {
      const std::size_t named = line.find(" \"" + title + "\":");
      const std::size_t hex = line.find("0x");
      if (named == std::string::npos || hex == std::string::npos || hex > named) continue;
      std::string window = std::to_string(std::stoul(line.substr(hex), nullptr, 16));
      const ProcessResult state = Run({"xwininfo", "-id", window}, std::chrono::seconds(5));
      // The tree lists unmapped windows too; one that is not viewable yet is passed over and
      // looked at again in the next round.
      if (state.output.find("IsViewable") != std::string::npos) return window;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

std::optional<RgbImage> XDisplay::Screenshot(const std::string& window,
                                             const std::filesystem::path& scratch) const {
  // An older picture at this path must not pass for the new one.
  std::filesystem::remove(scratch);
  const ProcessResult taken =
      Run({"import", "-window", window, "png:" + scratch.string()}, std::chrono::seconds(10));
  if (taken.exit_code != 0) return std::nullopt;
  return ReadPng(scratch);
}

std::string XDisplay::SendCloseRequest(const std::string& window) const {
  // libX11 itself, loaded at run time so that tests without a display do
  // not need it.
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!x11) return "libX11 cannot be loaded";
  auto open_display = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
  auto intern_atom =
      reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(x11, "XInternAtom"));
  auto send_event =
      reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(x11, "XSendEvent"));
  auto flush = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XFlush"));
  auto close_display = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
  std::string error;
  if (!open_display || !intern_atom || !send_event || !flush || !close_display) {
    error = "libX11 lacks a function";
  } else if (Display* display = open_display(name_.c_str())) {
    XEvent event{};
    // The form ICCCM sets for WM_PROTOCOLS: format 32 makes the data longs, the first naming the
    // protocol and the second a time.
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(std::strtoul(window.c_str(), nullptr, 10));
    event.xclient.message_type = intern_atom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(intern_atom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events it has selected.
    if (!send_event(display, event.xclient.window, False, NoEventMask, &event)) {
      error = "the close request could not be sent";
    }
    flush(display);
    close_display(display);
  } else {
    error = "the display cannot be opened";
  }
  dlclose(x11);
  return error;
}

std::optional<bool> XDisplay::KeyboardGrabbed() const {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!x11) return std::nullopt;
  auto open_display = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
  auto grab = reinterpret_cast<int (*)(Display*, Window, Bool, int, int, Time)>(
      dlsym(x11, "XGrabKeyboard"));
  auto ungrab = reinterpret_cast<int (*)(Display*, Time)>(dlsym(x11, "XUngrabKeyboard"));
  auto close_display = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
  std::optional<bool> grabbed;
  if (open_display && grab && ungrab && close_display) {
    if (Display* display = open_display(name_.c_str())) {
      // Asks by trying: the connection is new and holds no grab, so AlreadyGrabbed can only mean
      // another client. A grab that succeeds is given back at once, or it would keep the keys from
      // the program under test. Other refusals count as not grabbed.
      const int answer = grab(display, DefaultRootWindow(display), False, GrabModeAsync,
                              GrabModeAsync, CurrentTime);
      if (answer == GrabSuccess) ungrab(display, CurrentTime);
      grabbed = answer == AlreadyGrabbed;
      close_display(display);
    }
  }
  dlclose(x11);
  return grabbed;
}

}  // namespace kv::testing
