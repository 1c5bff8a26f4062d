// SPDX-License-Identifier: Apache-2.0
// A terminal for terminal tests: a tmux server of the test's own (its own
// socket name), one window of a fixed size running a command, keys sent to
// it and its screen read back. Killed with the test.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/station_run.h"

namespace kv::testing {

class TmuxSession {
 public:
  // Runs `command` (a shell command line) in `folder`, UTF-8, in a
  // columns × rows terminal. error() says why when it could not start.
  TmuxSession(const std::string& command, const std::filesystem::path& folder, int columns,
              int rows);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  ProcessResult Tmux(const std::vector<std::string>& arguments) const;
  // The screen as text (escapes: with its colours as SGR sequences).
  std::string Capture(bool escapes = false) const;
  // Key names as tmux knows them (Enter, Escape, C-c, KPEnter, ...), one
  // after another as a person presses them.
  void SendKeys(const std::vector<std::string>& keys) const;
  // Text typed as it stands (UTF-8), a character at a time.
  void SendText(const std::string& text) const;
  // Waits until the screen shows the text; false after the limit.
  bool WaitFor(const std::string& text, std::chrono::seconds limit) const;
  // Waits until the screen changes at each of three looks a tenth of a
  // second apart (moving: true) or stays the same for them (false); false
  // after the limit.
  bool WaitUntilMoving(bool moving, std::chrono::seconds limit) const;

 private:
  std::string socket_;
  std::string error_;
};

}  // namespace kv::testing
