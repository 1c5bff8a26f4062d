// SPDX-License-Identifier: Apache-2.0
#include "platform/time_services.h"

#include <chrono>
#include <thread>

#include "machine/machine.h"

namespace kv::platform {

namespace {

constexpr std::chrono::milliseconds kPollDelay{10};
// The hundredths that the pause waits for are capped so that a start late
// in a second still finds its value again within the next one.
constexpr std::uint8_t kLatestHundredths = 90;

std::uint32_t random_state = 1;

void WaitBetweenPolls() {
  machine::Machine& pc = machine::Bound();
  if (pc.host != nullptr) {
    pc.host->Sleep(pc, kPollDelay);
  } else if (pc.clock.kind() == machine::Clock::Kind::Virtual) {
    pc.clock.Advance(kPollDelay);
  } else {
    std::this_thread::sleep_for(kPollDelay);
  }
}

}  // namespace

TimeOfDay GetTimeOfDay() {
  const machine::CivilTime now = machine::Bound().clock.ReadTimeOfDay();
  return TimeOfDay{static_cast<std::uint8_t>(now.hours), static_cast<std::uint8_t>(now.minutes),
                   static_cast<std::uint8_t>(now.seconds),
                   static_cast<std::uint8_t>(now.hundredths)};
}

Date GetDate() {
  const machine::CivilTime now = machine::Bound().clock.Now();
  return Date{static_cast<std::uint8_t>(now.day), static_cast<std::uint8_t>(now.month),
              static_cast<std::int16_t>(now.year)};
}

std::uint32_t CalendarSeconds() {
  return static_cast<std::uint32_t>(machine::Bound().clock.CalendarSeconds());
}

void SleepOneSecond() {
  const TimeOfDay start = GetTimeOfDay();
  const std::uint8_t target =
      start.hundredths < kLatestHundredths ? start.hundredths : kLatestHundredths;
  TimeOfDay now = start;
  while (now.seconds == start.seconds) {
    WaitBetweenPolls();
    now = GetTimeOfDay();
  }
  const std::uint8_t second = now.seconds;
  // Also ends when the next second has begun (a long step of the clock).
  while (now.hundredths < target && now.seconds == second) {
    WaitBetweenPolls();
    now = GetTimeOfDay();
  }
}

// seed × 0x015A4E35 + 1 modulo 2^32; a draw is bits 16-30 of the new seed.
void SeedRandom(std::uint32_t seed) {
  random_state = seed;
}

std::int16_t RandomDraw() {
  random_state = random_state * 0x015A4E35u + 1u;
  return static_cast<std::int16_t>((random_state >> 16) & 0x7FFF);
}

}  // namespace kv::platform
