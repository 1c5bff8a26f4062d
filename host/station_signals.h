// SPDX-License-Identifier: Apache-2.0
// The signals a station lives through. A test must not end or stop by
// accident: SIGINT, SIGQUIT and SIGTSTP (Ctrl-C, Ctrl-\ and Ctrl-Z in a
// terminal) and the terminal's job-control stops are ignored. The
// operator's SIGTERM ends the run as an abandoned test at the program's
// next wait; so does SIGHUP where the front end says that it ends (a
// terminal that has gone away shows nothing any more).
#pragma once

#include <csignal>

namespace kv::host {

enum class OnHangup { Ignore, Stop };

// Installs the handlers for its lifetime; the previous dispositions come
// back when it is destroyed. One at a time.
class StationSignals {
 public:
  explicit StationSignals(OnHangup on_hangup);
  ~StationSignals();
  StationSignals(const StationSignals&) = delete;
  StationSignals& operator=(const StationSignals&) = delete;

  // Whether a signal asked the run to end.
  static bool StopRequested();
  // A descriptor that turns readable when a handled signal arrives, for a
  // front end that waits with poll(); Drain() empties it.
  static int WakeDescriptor();
  static void Drain();
  // Whether the terminal's size changed / the process was continued after
  // a stop since the last call.
  static bool TakeResize();
  static bool TakeContinue();

 private:
  static constexpr int kHandled = 9;
  struct sigaction previous_[kHandled] = {};
};

}  // namespace kv::host
