// SPDX-License-Identifier: Apache-2.0
// The operator's way out of a kiosk session at the station's keyboard: a
// chord of Ctrl, Alt (and maybe Shift) with a key that types no character,
// pressed twice within two seconds; Ctrl+Alt+End unless the operator names
// another one or none (--kiosk-exit). The PC's keyboard gives no code for
// a key with Ctrl and Alt together, so these presses never reach the
// program, a single one does nothing, and nothing on the screen tells of
// them. The session then ends with exit code 0, a running test abandoned.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "common/exit_status.h"
#include "host/special_keys.h"

namespace kv::host {

inline constexpr int kExitOperatorEnded = common::kExitDone;

// Ctrl and Alt are always held; Shift is held or not as the chord says.
struct ExitChord {
  PcKey key = PcKey::End;
  bool shift = false;

  bool Matches(PcKey pressed, Modifiers modifiers) const {
    return pressed == key && modifiers.ctrl && modifiers.alt && modifiers.shift == shift;
  }
  bool operator==(const ExitChord&) const = default;
};

struct ParsedExitChord {
  std::optional<ExitChord> chord;  // nullopt: `none`, no chord ends the session
  std::string error;               // non-empty: why the text is no chord
};

// `none`, or modifiers and a key joined by `+`, any case:
// `ctrl+alt+end`, `ctrl+alt+shift+f12`. The key is one of F1 to F12, Ins,
// Del, Home, End, PgUp, PgDn and the arrows; Ctrl and Alt must be there.
ParsedExitChord ParseExitChord(std::string_view text);

class OperatorExit {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  static constexpr std::chrono::milliseconds kWithin{2000};

  // One press of the chord; true when it is the second within the time.
  bool Press(TimePoint now) {
    if (first_ && now - *first_ <= kWithin) {
      first_.reset();
      return true;
    }
    first_ = now;
    return false;
  }

 private:
  std::optional<TimePoint> first_;
};

}  // namespace kv::host
