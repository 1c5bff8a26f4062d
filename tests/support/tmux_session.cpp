// SPDX-License-Identifier: Apache-2.0
#include "tests/support/tmux_session.h"

#include <unistd.h>

#include <thread>

namespace kv::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Between two keystrokes, as a person types: each key reaches the station
// in a read of its own, after the station has acted on the one before.
constexpr std::chrono::milliseconds kKeystrokeGap{30};

const std::vector<std::pair<std::string, std::string>> kUtf8 = {{"LANG", "C.UTF-8"},
                                                                {"LC_ALL", "C.UTF-8"}};

}  // namespace

TmuxSession::TmuxSession(const std::string& command, const std::filesystem::path& folder,
                         int columns, int rows)
    : socket_("kvtest-" + std::to_string(getpid()) + "-" +
              std::to_string(Clock::now().time_since_epoch().count() % 1000000)) {
  if (FindProgram("tmux").empty()) {
    error_ = "tmux is not installed";
    return;
  }
  const ProcessResult started = Tmux({"new-session", "-d", "-x", std::to_string(columns), "-y",
                                      std::to_string(rows), "-c", folder.string(), command});
  if (started.exit_code != 0) {
    error_ = "tmux did not start: " + started.output;
    return;
  }
  // The pane stays when its command ends, so that what it left can be read.
  Tmux({"set-option", "-g", "remain-on-exit", "on"});
}

TmuxSession::~TmuxSession() {
  if (FindProgram("tmux").empty()) return;
  Tmux({"kill-server"});
}

ProcessResult TmuxSession::Tmux(const std::vector<std::string>& arguments) const {
  std::vector<std::string> argv = {"tmux", "-u", "-f", "/dev/null", "-L", socket_};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProgram(argv, {}, kUtf8, std::chrono::seconds(10));
}

std::string TmuxSession::Capture(bool escapes) const {
  std::vector<std::string> arguments = {"capture-pane", "-p"};
  if (escapes) arguments.push_back("-e");
  return Tmux(arguments).output;
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) const {
  for (const std::string& key : keys) {
    Tmux({"send-keys", key});
    std::this_thread::sleep_for(kKeystrokeGap);
  }
}

void TmuxSession::SendText(const std::string& text) const {
  for (std::size_t i = 0; i < text.size();) {
    // One UTF-8 character: its lead byte and the continuation bytes behind.
    std::size_t end = i + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    Tmux({"send-keys", "-l", text.substr(i, end - i)});
    std::this_thread::sleep_for(kKeystrokeGap);
    i = end;
  }
}

bool TmuxSession::WaitFor(const std::string& text, std::chrono::seconds limit) const {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (Capture().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool TmuxSession::WaitUntilMoving(bool moving, std::chrono::seconds limit) const {
  // Three looks in a row that all agree: a single change (one screen
  // replacing another) is not movement.
  constexpr int kLooks = 3;
  const auto deadline = Clock::now() + limit;
  std::string before = Capture(true);
  int agreeing = 0;
  while (Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string now = Capture(true);
    agreeing = (now != before) == moving ? agreeing + 1 : 0;
    if (agreeing == kLooks) return true;
    before = std::move(now);
  }
  return false;
}

}  // namespace kv::testing
