// SPDX-License-Identifier: Apache-2.0
// Days of the proleptic Gregorian calendar, as <chrono> counts them: day
// numbers from 1970-01-01, the weekday, and the strict YYYY-MM-DD form.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kv::common {

struct CivilDate {
  int year = 1970;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
  bool operator==(const CivilDate&) const = default;
};

// Whether the calendar has this day (no 30 February, 29 February only in
// leap years).
bool IsCalendarDay(const CivilDate& date);

// Days since 1970-01-01, negative before it. A day or month past its
// range counts on (31 April is 1 May, month 13 the next January).
std::int64_t DayNumber(const CivilDate& date);
CivilDate DateOfDayNumber(std::int64_t day_number);
// 0 Sunday to 6 Saturday.
int DayOfWeek(std::int64_t day_number);

// Exactly `digits` decimal digits at text[at], as a number; nullopt when
// the text is shorter or another character stands there.
std::optional<int> FixedDigits(std::string_view text, std::size_t at, std::size_t digits);

// Exactly YYYY-MM-DD, digits where digits stand, and a day of the calendar;
// nullopt for anything else ("2024-03- 2", "2024-02-30", "2024-3-2").
std::optional<CivilDate> ParseIsoDate(std::string_view text);

}  // namespace kv::common
