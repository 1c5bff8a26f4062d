// The operator's way out of a kiosk session at the station's keyboard:
// Ctrl+Alt+End, twice within two seconds. The PC's keyboard gives no code
// for End with Ctrl and Alt together, so these presses never reach the
// program, a single one does nothing, and nothing on the screen tells of
// them. The session then ends with exit code 0, a running test abandoned.
#pragma once

#include <chrono>
#include <optional>

namespace kv::host {

inline constexpr int kExitOperatorEnded = 0;

class OperatorExit {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  static constexpr std::chrono::milliseconds kWithin{2000};

  // One press of Ctrl+Alt+End; true when it is the second within the time.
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
