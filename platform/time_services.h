// SPDX-License-Identifier: Apache-2.0
// DOS time and date, the one-second pause and the random generator.
#pragma once

#include <cstdint>

namespace kv::platform {

struct TimeOfDay {
  std::uint8_t hours = 0;
  std::uint8_t minutes = 0;
  std::uint8_t seconds = 0;
  std::uint8_t hundredths = 0;
};

struct Date {
  std::uint8_t day = 1;
  std::uint8_t month = 1;
  std::int16_t year = 2000;  // four digits
};

TimeOfDay GetTimeOfDay();
Date GetDate();
std::uint32_t CalendarSeconds();

// Waits for one change of the seconds field, then until the hundredths are
// back at their starting value (at most 90).
void SleepOneSecond();

// A fixed linear congruential generator, seeded once, so that a run on the
// virtual clock repeats exactly.
void SeedRandom(std::uint32_t seed);
std::int16_t RandomDraw();  // 0 to 32767

}  // namespace kv::platform
