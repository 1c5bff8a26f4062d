// SPDX-License-Identifier: Apache-2.0
#include "host/headless/headless.h"

#include <algorithm>
#include <thread>

#include "common/exit_status.h"
#include "common/messages.h"
#include "host/snapshot.h"
#include "machine/machine.h"
#include "machine/stop_request.h"

namespace kv::host {

namespace {

using common::kExitAbandoned;
using common::kExitScriptEnded;
// A real wait looks at the operator's stop request this often.
constexpr std::chrono::microseconds kLongestSleep{100'000};

void OnTerminate(int /*signal*/) {
  // A signal handler cannot throw through the program, so it only leaves a request;
  // EndIfStopRequested turns that into ProcessExit at the next wait.
  machine::RequestStop();
}

void EndIfStopRequested() {
  if (machine::StopRequested()) throw machine::ProcessExit{kExitAbandoned};
}

}  // namespace

HeadlessFrontEnd::HeadlessFrontEnd(KeyScript script, std::filesystem::path snapshot_folder,
                                   std::function<void(std::string_view)> tell_operator)
    : script_(std::move(script)),
      snapshot_folder_(std::move(snapshot_folder)),
      tell_operator_(std::move(tell_operator)) {}

std::string HeadlessFrontEnd::Start(machine::Machine& /*machine*/) {
  real_start_ = Clock::now();
  // Drops a request left by an earlier run. It comes before the handler is installed, as clearing
  // afterwards could lose a SIGTERM that arrived in between.
  machine::ClearStopRequest();
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnTerminate;
  // The former action is kept for Finish to put back.
  sigaction(SIGTERM, &action, &previous_term_);
  return {};
}

void HeadlessFrontEnd::Finish(machine::Machine& /*machine*/) {
  sigaction(SIGTERM, &previous_term_, nullptr);
}

std::chrono::microseconds HeadlessFrontEnd::Now(const machine::Machine& machine) const {
  if (machine.clock.kind() == machine::Clock::Kind::Virtual) return machine.clock.VirtualElapsed();
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - real_start_);
}

// Lets the delay pass on whichever clock the machine has: a virtual clock is moved on at once, a
// real one is slept through. Zero or negative delays do nothing.
void HeadlessFrontEnd::PassTime(machine::Machine& machine, std::chrono::microseconds delay) {
  if (delay.count() <= 0) return;
  if (machine.clock.kind() == machine::Clock::Kind::Virtual) {
    machine.clock.Advance(delay);
    return;
  }
  // Sleeps in slices so that a stop request is noticed within about 100 ms: a delay of 250 ms
  // becomes 100, 100 and 50, with a check before each.
  for (std::chrono::microseconds left = delay; left.count() > 0; left -= kLongestSleep) {
    EndIfStopRequested();
    std::this_thread::sleep_for(std::min(left, kLongestSleep));
  }
}

std::string HeadlessFrontEnd::ScriptPlace(const ScriptItem& item) const {
  return script_.name + ":" + std::to_string(item.line) + ": ";
}

void HeadlessFrontEnd::Snap(const machine::Machine& machine, const ScriptItem& item) {
  if (snapshot_folder_.empty()) {
    if (!snap_note_given_) {
      tell_operator_(ScriptPlace(item) +
                     text::Tr("snap items write nothing without --snapshots=DIR"));
      snap_note_given_ = true;
    }
    return;
  }
  const std::string error = TakeSnapshot(machine, snapshot_folder_, item.snap_name);
  if (!error.empty()) {
    tell_operator_(ScriptPlace(item) + "snap " + item.snap_name + ": " + error);
    return;
  }
  // Counts only pictures that were written, not items passed without a folder or failed ones.
  ++snaps_taken_;
}

void HeadlessFrontEnd::ScriptRanOut() const {
  const int last_line = script_.items.empty() ? 0 : script_.items.back().line;
  if (script_.name.empty()) {
    tell_operator_(text::Tr("no key script (--keys=FILE) while the program waits for a key"));
  } else if (last_line == 0) {
    tell_operator_(text::TrFormat("key script {1} has no items while the program waits for a key",
                                  {script_.name}));
  } else {
    tell_operator_(
        text::TrFormat("key script {1} ended (line {2}) while the program waits for a key",
                       {script_.name, text::Arg(last_line)}));
  }
  throw machine::ProcessExit{kExitScriptEnded};
}

// Works through the script from next_, looping over snaps and waits until a key or a running wait
// stops it. A blocking call passes the rest of a wait itself; a polling call returns false and
// leaves wait_until_ for later polls to check.
bool HeadlessFrontEnd::Feed(machine::Machine& machine, bool blocking) {
  for (;;) {
    if (wait_until_) {
      const std::chrono::microseconds now = Now(machine);
      if (now < *wait_until_) {
        if (!blocking) return false;
        PassTime(machine, *wait_until_ - now);
      }
      // Keeps the planned end, not the time it was noticed. If a wait due at 1,000,000 µs is seen
      // over at 1,010,000, a following wait of one second still ends at 2,000,000.
      last_wait_end_ = wait_until_;
      wait_until_.reset();
    }
    if (next_ >= script_.items.size()) return false;
    const ScriptItem& item = script_.items[next_];
    switch (item.kind) {
      case ScriptItem::Kind::Snap:
        ++next_;
        // A snap or a key breaks the row of waits, so the next wait counts from the time it is
        // taken.
        last_wait_end_.reset();
        Snap(machine, item);
        break;
      case ScriptItem::Kind::Wait:
        ++next_;
        // Waits in a row add up exactly, however late a poll saw the end
        // of the one before.
        wait_until_ = (last_wait_end_ ? *last_wait_end_ : Now(machine)) + item.wait;
        last_wait_end_.reset();
        break;
      case ScriptItem::Kind::Key:
        last_wait_end_.reset();
        if (!machine.keyboard.Push(item.key)) return true;  // full: the key waits its turn
        // One key is delivered per call, so `key Down x3` stays the current item for three calls
        // and next_ moves on with the third.
        if (++repeats_done_ >= item.repeat) {
          repeats_done_ = 0;
          ++next_;
        }
        return true;
    }
  }
}

void HeadlessFrontEnd::WaitForKey(machine::Machine& machine) {
  EndIfStopRequested();
  polling_ = false;
  // Running out of script ends the run only if the buffer is empty too; keys still in it are left
  // for the program to read.
  if (!Feed(machine, true) && machine.keyboard.Empty()) ScriptRanOut();
}

void HeadlessFrontEnd::IdlePoll(machine::Machine& machine) {
  EndIfStopRequested();
  // Compared before this function reads the clock itself, so only reads since the last poll
  // returned can count.
  const bool watching_clock = machine.clock.time_reads() != time_reads_at_last_poll_;
  const int seconds_before = machine.clock.Now().seconds;
  // The frame passes before the script is looked at, so a wait that ends within this frame is over
  // for this very poll.
  PassTime(machine, kDisplayFrame);
  if (polling_) {
    Feed(machine, false);
    if (watching_clock && NothingCanArrive(machine)) {
      // Every poll up to the next change of the seconds field would find no
      // key and the time of day the program has just read, so its answer to
      // them cannot differ: let those frames pass at once. The poll returns
      // on the frame at which the change is first seen, so every time the
      // program reads is one it would have read frame by frame.
      for (int frame = 0; frame < kFramesPerSecond && machine.clock.Now().seconds == seconds_before;
           ++frame) {
        // The loop is bounded: 60 frames of 16,667 µs make 1,000,020 µs, just over the second
        // within which the field has to change.
        PassTime(machine, kDisplayFrame);
      }
    }
  }
  polling_ = true;
  time_reads_at_last_poll_ = machine.clock.time_reads();
}

bool HeadlessFrontEnd::NothingCanArrive(const machine::Machine& machine) const {
  // A wait at the end of the script still runs after next_ has passed the last item, hence the
  // separate test of wait_until_.
  return machine.clock.kind() == machine::Clock::Kind::Virtual && next_ >= script_.items.size() &&
         !wait_until_ && machine.keyboard.Empty();
}

void HeadlessFrontEnd::Sleep(machine::Machine& machine, std::chrono::microseconds delay) {
  EndIfStopRequested();
  // A sleep breaks the row of polls, so the first poll after it takes nothing from the script.
  polling_ = false;
  PassTime(machine, delay);
}

}  // namespace kv::host
