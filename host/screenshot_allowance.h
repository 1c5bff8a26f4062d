// SPDX-License-Identifier: Apache-2.0
// How many screenshots a session may take: one a second and a hundred in
// all, so that a key held down or pressed again and again cannot fill the
// station's disk.
#pragma once

#include <chrono>
#include <optional>

namespace kv::host {

class ScreenshotAllowance {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  static constexpr int kMostPerSession = 100;
  static constexpr std::chrono::milliseconds kInterval{1000};

  // True when a screenshot may be taken now, which then counts.
  bool Take(TimePoint now) {
    if (taken_ >= kMostPerSession) return false;
    if (last_ && now - *last_ < kInterval) return false;
    last_ = now;
    ++taken_;
    return true;
  }
  bool used_up() const { return taken_ >= kMostPerSession; }

 private:
  int taken_ = 0;
  std::optional<TimePoint> last_;
};

}  // namespace kv::host
