// SPDX-License-Identifier: Apache-2.0
// The PC's clock: the host's real time, or a virtual time that starts at a
// given moment and moves only when Advance is called (by the host, when the
// program waits), so that a scripted run gives the same result every time.
#pragma once

#include <chrono>
#include <cstdint>

namespace kv::machine {

struct CivilTime {
  int year = 2000;  // four digits
  int month = 1;    // 1-12
  int day = 3;      // 1-31
  int hours = 9;
  int minutes = 0;
  int seconds = 0;
  int hundredths = 0;
  int day_of_week = 1;  // 0 Sunday
};

class Clock {
 public:
  enum class Kind { Real, Virtual };

  void SetReal();
  void SetVirtual(const CivilTime& start);
  Kind kind() const { return kind_; }

  // Local civil time now (virtual: the start plus the time advanced).
  CivilTime Now() const;
  // The program's read of the time of day (the DOS get-time call): Now(),
  // counted, so that a host can tell a program that waits on the clock.
  CivilTime ReadTimeOfDay() {
    ++time_reads_;
    return Now();
  }
  std::uint64_t time_reads() const { return time_reads_; }
  // Seconds since 1970-01-01 00:00 of the local time now.
  std::int64_t CalendarSeconds() const;
  // Virtual clock: moves time on. Real clock: no effect.
  void Advance(std::chrono::microseconds delta);
  std::chrono::microseconds VirtualElapsed() const { return elapsed_; }

 private:
  Kind kind_ = Kind::Real;
  CivilTime start_{};
  std::int64_t start_epoch_seconds_ = 0;
  std::chrono::microseconds elapsed_{0};
  std::uint64_t time_reads_ = 0;
};

}  // namespace kv::machine
