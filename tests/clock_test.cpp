// SPDX-License-Identifier: Apache-2.0
#include "machine/clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace kv::machine {
namespace {

using std::chrono::microseconds;

// Checks the clock by setting it, moving it and reading it back as civil time, calendar seconds
// and elapsed time. A virtual clock must show its start plus the time advanced, with carries
// through hundredths, months and leap years. A real clock must follow the host's local time
// instead. At builds the times and leaves the weekday at -1, so ExpectTime takes the expected
// weekday as its own argument.
CivilTime At(int year, int month, int day, int hours, int minutes, int seconds,
             int hundredths = 0) {
  CivilTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hours = hours;
  t.minutes = minutes;
  t.seconds = seconds;
  t.hundredths = hundredths;
  t.day_of_week = -1;  // the clock works it out
  return t;
}

void ExpectTime(const CivilTime& actual, const CivilTime& expected, int day_of_week) {
  EXPECT_EQ(actual.year, expected.year);
  EXPECT_EQ(actual.month, expected.month);
  EXPECT_EQ(actual.day, expected.day);
  EXPECT_EQ(actual.hours, expected.hours);
  EXPECT_EQ(actual.minutes, expected.minutes);
  EXPECT_EQ(actual.seconds, expected.seconds);
  EXPECT_EQ(actual.hundredths, expected.hundredths);
  EXPECT_EQ(actual.day_of_week, day_of_week);
}

struct AdvanceCase {
  const char* what;
  CivilTime start;
  microseconds advance;
  CivilTime expected;
  int day_of_week;
};

// Weekdays count from Sunday as 0, so Monday 3 January 2000 is 1. In the carry row 50 hundredths
// plus 550'000 microseconds (55 hundredths) make 105, that is one second and 5 hundredths.
TEST(ClockTest, VirtualTimeIsStartPlusAdvance) {
  const AdvanceCase cases[] = {
      {"same day", At(2000, 1, 3, 9, 0, 0), microseconds{5'400'000'000}, At(2000, 1, 3, 10, 30, 0),
       1},
      {"hundredths carry", At(2000, 1, 3, 9, 0, 0, 50), microseconds{550'000},
       At(2000, 1, 3, 9, 0, 1, 5), 1},
      {"below a hundredth", At(2000, 1, 3, 9, 0, 0), microseconds{9'999}, At(2000, 1, 3, 9, 0, 0),
       1},
      {"leap day", At(2000, 2, 28, 23, 59, 59, 99), microseconds{10'000}, At(2000, 2, 29, 0, 0, 0),
       2},
      {"no leap day in 1900 rule years", At(2100, 2, 28, 12, 0, 0), microseconds{86'400'000'000},
       At(2100, 3, 1, 12, 0, 0), 1},
      {"leap day in 2024", At(2024, 2, 28, 12, 0, 0), microseconds{86'400'000'000},
       At(2024, 2, 29, 12, 0, 0), 4},
      {"month of 30 days", At(2001, 4, 30, 23, 0, 0), microseconds{3'600'000'000},
       At(2001, 5, 1, 0, 0, 0), 2},
      {"year", At(1999, 12, 31, 23, 59, 59), microseconds{1'000'000}, At(2000, 1, 1, 0, 0, 0), 6},
      {"many days", At(2000, 1, 3, 9, 0, 0), microseconds{400LL * 86'400'000'000},
       At(2001, 2, 6, 9, 0, 0), 2},
  };
  for (const AdvanceCase& c : cases) {
    SCOPED_TRACE(c.what);
    Clock clock;
    clock.SetVirtual(c.start);
    EXPECT_EQ(clock.kind(), Clock::Kind::Virtual);
    clock.Advance(c.advance);
    ExpectTime(clock.Now(), c.expected, c.day_of_week);
    // The elapsed time keeps full microseconds: after 9'999 Now() still shows hundredth 0, yet
    // nothing of the advance is lost.
    EXPECT_EQ(clock.VirtualElapsed(), c.advance);
  }
}

TEST(ClockTest, VirtualStartGetsItsDayOfWeekAndCalendarSeconds) {
  Clock clock;
  clock.SetVirtual(At(2000, 1, 1, 0, 0, 0));
  ExpectTime(clock.Now(), At(2000, 1, 1, 0, 0, 0), 6);
  // Seconds since 1970 with the civil time taken as it stands, without a zone offset.
  EXPECT_EQ(clock.CalendarSeconds(), 946'684'800);
  clock.Advance(microseconds{1'500'000});
  // The half second is dropped, not rounded up.
  EXPECT_EQ(clock.CalendarSeconds(), 946'684'801);
  // Time does not run backwards.
  clock.Advance(microseconds{-10'000'000});
  EXPECT_EQ(clock.CalendarSeconds(), 946'684'801);
  // A new start forgets the time advanced.
  clock.SetVirtual(At(2000, 1, 3, 9, 0, 0));
  EXPECT_EQ(clock.VirtualElapsed().count(), 0);
  EXPECT_EQ(clock.Now().hours, 9);
}

TEST(ClockTest, RealClockIsTheHostsLocalTime) {
  Clock clock;
  clock.SetReal();
  // An hour is far beyond the tolerance of 2 seconds below, so an advance that did count would
  // show.
  clock.Advance(microseconds{3'600'000'000});  // no effect
  const std::time_t host = std::time(nullptr);
  std::tm local{};
  localtime_r(&host, &local);
  // CalendarSeconds counts local wall time, so the host's UTC seconds need the zone offset added
  // before the two compare.
  const std::int64_t host_local_seconds = host + local.tm_gmtoff;
  EXPECT_NEAR(static_cast<double>(clock.CalendarSeconds()), static_cast<double>(host_local_seconds),
              2.0);
  const CivilTime now = clock.Now();
  EXPECT_EQ(now.year, local.tm_year + 1900);
  EXPECT_GE(now.hundredths, 0);
  EXPECT_LE(now.hundredths, 99);
  EXPECT_GE(now.day_of_week, 0);
  EXPECT_LE(now.day_of_week, 6);
}

}  // namespace
}  // namespace kv::machine
