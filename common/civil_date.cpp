// SPDX-License-Identifier: Apache-2.0
#include "common/civil_date.h"

#include <chrono>

namespace kv::common {

namespace {

// Converts between civil dates, day numbers and ISO text by way of the year_month_day and sys_days
// of <chrono>. ParseIsoDate reads its fields with FixedDigits and leaves the calendar check to
// IsCalendarDay, while DayNumber accepts months and days out of range and carries them over.
std::chrono::year_month_day YearMonthDay(const CivilDate& date) {
  return std::chrono::year{date.year} / std::chrono::month{static_cast<unsigned>(date.month)} /
         std::chrono::day{static_cast<unsigned>(date.day)};
}

std::chrono::sys_days SysDays(std::int64_t day_number) {
  return std::chrono::sys_days{std::chrono::days{day_number}};
}

}  // namespace

std::optional<int> FixedDigits(std::string_view text, std::size_t at, std::size_t digits) {
  if (at + digits > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool IsCalendarDay(const CivilDate& date) {
  // The ranges are tested before the casts: <chrono> leaves the value of a month or day above 255
  // unspecified, so ok() alone could not be relied on.
  return date.month >= 1 && date.month <= 12 && date.day >= 1 && date.day <= 31 &&
         YearMonthDay(date).ok();
}

std::int64_t DayNumber(const CivilDate& date) {
  // Months and days out of their ranges count on from the first of the
  // month, as <chrono> has no such month or day.
  const int months = date.month - 1;
  // Division truncates toward zero, so negative months are shifted by 11 to round down: month 0
  // gives (-1 - 11) / 12 = -1, December of the year before.
  const int year = date.year + (months >= 0 ? months / 12 : (months - 11) / 12);
  const unsigned month = static_cast<unsigned>(months - (year - date.year) * 12 + 1);
  const std::chrono::sys_days first{std::chrono::year{year} / std::chrono::month{month} /
                                    std::chrono::day{1}};
  // Days are added as a plain count, so day 0 is the last day of the previous month.
  return first.time_since_epoch().count() + (date.day - 1);
}

CivilDate DateOfDayNumber(std::int64_t day_number) {
  const std::chrono::year_month_day date{SysDays(day_number)};
  return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day()))};
}

int DayOfWeek(std::int64_t day_number) {
  return static_cast<int>(std::chrono::weekday{SysDays(day_number)}.c_encoding());
}

std::optional<CivilDate> ParseIsoDate(std::string_view text) {
  // The size is tested first, so that text[4] and text[7] exist.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto year = FixedDigits(text, 0, 4), month = FixedDigits(text, 5, 2),
             day = FixedDigits(text, 8, 2);
  if (!year || !month || !day) return std::nullopt;
  const CivilDate date{*year, *month, *day};
  if (!IsCalendarDay(date)) return std::nullopt;
  return date;
}

}  // namespace kv::common
