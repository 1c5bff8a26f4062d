#include "tests/support/tmux_session.h"

#include <unistd.h>

#include <thread>

namespace kv::testing {

namespace {

using Clock = std::chrono::steady_clock;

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
  std::vector<std::string> arguments = {"send-keys"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  Tmux(arguments);
}

void TmuxSession::SendText(const std::string& text) const {
  Tmux({"send-keys", "-l", text});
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
