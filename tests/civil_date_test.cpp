// SPDX-License-Identifier: Apache-2.0
#include "common/civil_date.h"

#include <gtest/gtest.h>

#include <string_view>

namespace kv::common {
namespace {

// Pins down the strict date parser and the conversions between calendar dates, day numbers counted
// from 1970-01-01, and weekdays. Tables pair each input with its expected result, and the last
// test contrasts DayNumber, which carries excess days and months over, with IsCalendarDay, which
// refuses them.
TEST(CivilDateTest, TheStrictFormRefusesBlanksSignsShortFieldsAndDaysTheCalendarLacks) {
  const struct {
    std::string_view text;
    bool taken;
  } cases[] = {
      {"2024-03-02", true},   {"2024-02-29", true},  {"2000-02-29", true},  {"0000-01-01", true},
      {"9999-12-31", true},   {"2024-03- 2", false}, {"2024-03-+2", false}, {"2024- 3-02", false},
      {"2024-3-2", false},    {"2024-02-30", false}, {"2023-02-29", false}, {"1900-02-29", false},
      {"2024-04-31", false},  {"2024-13-01", false}, {"2024-00-10", false}, {"2024-01-00", false},
      {"2024-01-01x", false}, {"2024/01/01", false}, {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseIsoDate(c.text).has_value(), c.taken) << c.text;
  }
  // The outer parentheses keep the macro from splitting the braced date at its commas.
  EXPECT_EQ(ParseIsoDate("2024-03-02"), (CivilDate{2024, 3, 2}));
}

TEST(CivilDateTest, DayNumbersWeekdaysAndBack) {
  const struct {
    CivilDate date;
    std::int64_t day_number;
    int day_of_week;
  } cases[] = {
      {{1970, 1, 1}, 0, 4},       {{1969, 12, 31}, -1, 3},    {{2000, 1, 3}, 10959, 1},
      {{2000, 2, 29}, 11016, 2},  {{2024, 3, 2}, 19784, 6},   {{1980, 1, 1}, 3652, 2},
      {{2099, 12, 31}, 47481, 4}, {{1600, 3, 1}, -135080, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DayNumber(c.date), c.day_number) << c.date.year << "-" << c.date.month;
    EXPECT_EQ(DateOfDayNumber(c.day_number), c.date) << c.day_number;
    // Days before 1970 need a remainder that is not negative: for -135080, (-135080 + 4) % 7 is -4
    // in C++, and adding 7 gives the expected 3, a Wednesday.
    EXPECT_EQ(DayOfWeek(c.day_number), c.day_of_week) << c.day_number;
  }
}

// A moment set by hand may name a day or month past its range: it counts on.
TEST(CivilDateTest, DaysAndMonthsPastTheirRangeCountOn) {
  EXPECT_EQ(DayNumber({2024, 4, 31}), DayNumber({2024, 5, 1}));
  // February 2024 has 29 days, so day 30 is one past its end.
  EXPECT_EQ(DayNumber({2024, 2, 30}), DayNumber({2024, 3, 1}));
  EXPECT_EQ(DayNumber({2023, 13, 1}), DayNumber({2024, 1, 1}));
  // Month 0 counts backwards to December of the year before.
  EXPECT_EQ(DayNumber({2024, 0, 1}), DayNumber({2023, 12, 1}));
  EXPECT_EQ(DayNumber({2024, 1, 0}), DayNumber({2023, 12, 31}));
  EXPECT_FALSE(IsCalendarDay({2024, 4, 31}));
  EXPECT_FALSE(IsCalendarDay({2024, 1, 300}));
}

}  // namespace
}  // namespace kv::common
