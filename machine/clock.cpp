// SPDX-License-Identifier: Apache-2.0
#include "machine/clock.h"

#include <ctime>

#include "common/civil_date.h"

namespace kv::machine {

namespace {

// Tells the time from the host's clock or from a virtual start plus the time advanced. Virtual
// time is worked out as one count of hundredths since 1970 and split into civil fields on each
// read, so carries into minutes, days and years need no code of their own.
constexpr std::int64_t kSecondsPerDay = 86400;

// Rounds down where plain division rounds towards 0, so moments before 1970 land in the right day:
// -1 hundredth gives day -1 with 8639999 left, 23:59:59.99.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Civil time of a count of hundredths of a second since 1970-01-01 00:00.
CivilTime CivilFromHundredths(std::int64_t hundredths) {
  CivilTime out;
  const std::int64_t days = FloorDiv(hundredths, kSecondsPerDay * 100);
  std::int64_t in_day = hundredths - days * kSecondsPerDay * 100;
  const common::CivilDate date = common::DateOfDayNumber(days);
  out.year = date.year;
  out.month = date.month;
  out.day = date.day;
  out.hundredths = static_cast<int>(in_day % 100);
  in_day /= 100;
  out.seconds = static_cast<int>(in_day % 60);
  out.minutes = static_cast<int>(in_day / 60 % 60);
  out.hours = static_cast<int>(in_day / 3600);
  out.day_of_week = common::DayOfWeek(days);
  return out;
}

// Leaves out the hundredths, which callers add themselves. Hours, minutes and seconds beyond their
// range simply add up, which SetVirtual uses to normalise its start.
std::int64_t SecondsOf(const CivilTime& t) {
  return common::DayNumber({t.year, t.month, t.day}) * kSecondsPerDay +
         std::int64_t{t.hours} * 3600 + std::int64_t{t.minutes} * 60 + t.seconds;
}

// The host's local time now, to the hundredth.
CivilTime RealNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto since_second = now - std::chrono::system_clock::from_time_t(seconds);
  std::int64_t hundredths =
      std::chrono::duration_cast<std::chrono::milliseconds>(since_second).count() / 10;
  // to_time_t may round up instead of cutting off, which would make the remainder negative.
  if (hundredths < 0) hundredths = 0;
  if (hundredths > 99) hundredths = 99;
  std::tm local{};
  localtime_r(&seconds, &local);
  CivilTime out;
  out.year = local.tm_year + 1900;
  out.month = local.tm_mon + 1;
  out.day = local.tm_mday;
  out.hours = local.tm_hour;
  out.minutes = local.tm_min;
  out.seconds = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second reads as :59
  out.hundredths = static_cast<int>(hundredths);
  out.day_of_week = local.tm_wday;
  return out;
}

}  // namespace

void Clock::SetReal() {
  kind_ = Kind::Real;
  elapsed_ = std::chrono::microseconds{0};
}

void Clock::SetVirtual(const CivilTime& start) {
  kind_ = Kind::Virtual;
  start_epoch_seconds_ = SecondsOf(start);
  // Kept normalised, with its true day of the week.
  start_ = CivilFromHundredths(start_epoch_seconds_ * 100 + start.hundredths);
  // Taken again because hundredths above 99 carry over: 10:00:59 with 150 hundredths starts at
  // 10:01:00.50.
  start_epoch_seconds_ = SecondsOf(start_);
  elapsed_ = std::chrono::microseconds{0};
}

CivilTime Clock::Now() const {
  if (kind_ == Kind::Real) return RealNow();
  // elapsed_ keeps microseconds, so short steps are not lost: two of 6000 show as 1 hundredth.
  return CivilFromHundredths(start_epoch_seconds_ * 100 + start_.hundredths +
                             elapsed_.count() / 10'000);
}

std::int64_t Clock::CalendarSeconds() const {
  if (kind_ == Kind::Real) return SecondsOf(RealNow());
  // The start's hundredths go in before the division so that the second turns over together with
  // Now: a start at .60 plus 400000 microseconds gives 100 / 100 = 1.
  return start_epoch_seconds_ + (start_.hundredths + elapsed_.count() / 10'000) / 100;
}

void Clock::Advance(std::chrono::microseconds delta) {
  // Time never runs backwards.
  if (kind_ == Kind::Virtual && delta.count() > 0) elapsed_ += delta;
}

}  // namespace kv::machine
