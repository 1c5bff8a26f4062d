// SPDX-License-Identifier: Apache-2.0
// The headless front end: the keyboard is a key script, the screen is
// pictures on disk. The program consumes the script as a timeline: whenever
// it waits for input with an empty keyboard buffer, the next items are
// taken in order. A snap is taken at once; a wait lets that much time pass
// without a key (a blocking read moves straight to its end, each key-ready
// poll sees one display frame pass); then the next key enters the buffer.
// No key arrives while the program sleeps.
//
// Virtual clock: time moves only while the program waits (a poll that finds
// no key: one frame of 1/60 s; a sleep: its delay; a blocking read: to the
// end of a wait). Once the script has run out, a program that polls and
// reads the time of day in between moves straight to the frame at which the
// seconds field next changes, since no poll before it could see anything
// new. Real clock: the same waits really pass.
//
// SIGTERM ends the run as an abandoned test (exit code 1) at the next wait,
// as in the window and the terminal; other signals keep their meaning.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "host/display_timing.h"
#include "host/front_end.h"
#include "host/headless/key_script.h"

namespace kv::host {

class HeadlessFrontEnd : public FrontEnd {
 public:
  // An empty snapshot folder: snap items write nothing (noted once).
  // Messages go to `messages`.
  HeadlessFrontEnd(KeyScript script, std::filesystem::path snapshot_folder,
                   std::function<void(std::string_view)> tell_operator);

  std::string Start(machine::Machine& machine) override;
  void Finish(machine::Machine& machine) override;
  // Script run out: a message naming its last line, then ProcessExit{3}.
  void WaitForKey(machine::Machine& machine) override;
  void IdlePoll(machine::Machine& machine) override;
  void Sleep(machine::Machine& machine, std::chrono::microseconds delay) override;
  // The script goes on where the last run left it.
  void Restart(machine::Machine& /*machine*/) override { polling_ = false; }

  // Items taken so far (tests).
  std::size_t next_item() const { return next_; }
  int snaps_taken() const { return snaps_taken_; }

 private:
  using Clock = std::chrono::steady_clock;

  // Time since the start, on the machine's clock kind.
  std::chrono::microseconds Now(const machine::Machine& machine) const;
  void PassTime(machine::Machine& machine, std::chrono::microseconds delay);
  // Takes items until a key has been put into the buffer, the script has
  // run out, or (polling) a wait is still running. True when a key came.
  bool Feed(machine::Machine& machine, bool blocking);
  void Snap(const machine::Machine& machine, const ScriptItem& item);
  // "SCRIPT:LINE: ", where a message about the item begins.
  std::string ScriptPlace(const ScriptItem& item) const;
  [[noreturn]] void ScriptRanOut() const;
  // Virtual clock, script run out, buffer empty: no key can ever come, and
  // only the passing of time moves the program on.
  bool NothingCanArrive(const machine::Machine& machine) const;

  KeyScript script_;
  std::filesystem::path snapshot_folder_;
  std::function<void(std::string_view)> tell_operator_;  // one line, without "kvalitor: "
  std::size_t next_ = 0;                                 // the next item to take
  int repeats_done_ = 0;                                 // keys of a `key NAME xN` delivered so far
  std::optional<std::chrono::microseconds> wait_until_;  // a running wait
  std::optional<std::chrono::microseconds> last_wait_end_;
  Clock::time_point real_start_ = Clock::now();
  bool snap_note_given_ = false;
  int snaps_taken_ = 0;
  // The last call was a key-ready poll that found no key. Only a poll that
  // follows another takes the script on: a single poll, such as the one
  // that ends the draining of the keyboard, is not yet the program waiting
  // for the candidate, and a key given to it would be dropped.
  bool polling_ = false;
  // The clock's count of time-of-day reads when the last poll returned.
  std::uint64_t time_reads_at_last_poll_ = 0;
  struct sigaction previous_term_ = {};
};

}  // namespace kv::host
