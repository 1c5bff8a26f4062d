// SPDX-License-Identifier: Apache-2.0
// A real X server for window tests: Xvfb on a display number it picks
// itself, programs run against it (xdotool, import, setxkbmap), pictures
// of a window, and the window manager's close request. Everything is
// bounded in time and ended with the test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/png_image.h"
#include "tests/support/station_run.h"

namespace kv::testing {

using Environment = std::vector<std::pair<std::string, std::string>>;

// A program running beside the test, its output in a log file; killed (its
// whole process group) when the value goes, unless it has ended.
class BackgroundProcess {
 public:
  BackgroundProcess(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                    const Environment& environment, const std::filesystem::path& log);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool started() const { return pid_ > 0; }
  // Whether it still runs (reaps it when it has ended).
  bool Running();
  // Its exit code once it has ended within the limit; nullopt when it
  // still runs (or was killed by a signal: then -signal).
  std::optional<int> Wait(std::chrono::milliseconds limit);
  void Kill();

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
};

class XDisplay {
 public:
  // Starts Xvfb with one screen of this size; error() says why when not.
  XDisplay(int width, int height);
  ~XDisplay();

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }  // ":N"
  // DISPLAY for programs run against this server.
  Environment environment() const { return {{"DISPLAY", name_}}; }

  // A program run against the display, bounded.
  ProcessResult Run(const std::vector<std::string>& argv,
                    std::chrono::seconds limit = std::chrono::seconds(10)) const;

  // The id of the first window whose title matches, waiting for it to be
  // mapped; "" when none appeared within the limit.
  std::string FindWindow(const std::string& title, std::chrono::seconds limit) const;

  // The window's picture now (ImageMagick's import); nullopt when it could
  // not be taken.
  std::optional<RgbImage> Screenshot(const std::string& window,
                                     const std::filesystem::path& scratch) const;

  // What a window manager sends when the close button is clicked: a
  // WM_DELETE_WINDOW client message. "" or why it could not be sent.
  std::string SendCloseRequest(const std::string& window) const;

  // Whether a client holds the keyboard grab: a grab of our own is refused
  // as AlreadyGrabbed. nullopt when the display cannot be asked.
  std::optional<bool> KeyboardGrabbed() const;

 private:
  pid_t server_pid_ = -1;
  std::string name_;
  std::string error_;
};

}  // namespace kv::testing
