// SPDX-License-Identifier: Apache-2.0
#include "host/screenshot_allowance.h"

#include <gtest/gtest.h>

namespace kv::host {
namespace {

using std::chrono::milliseconds;

// 300 presses, ten a second: one screenshot a second; pressed once a second
// for longer, a hundred in all and no more.
TEST(ScreenshotAllowanceTest, OneASecondAndAHundredASession) {
  ScreenshotAllowance allowance;
  const ScreenshotAllowance::TimePoint start{};
  int taken = 0;
  for (int press = 0; press < 300; ++press)
    taken += allowance.Take(start + milliseconds(100 * press));
  EXPECT_EQ(taken, 30);
  EXPECT_FALSE(allowance.used_up());
  const ScreenshotAllowance::TimePoint later = start + milliseconds(60'000);
  for (int press = 0; press < 300; ++press)
    taken += allowance.Take(later + milliseconds(1000 * press));
  EXPECT_EQ(taken, 100);
  EXPECT_TRUE(allowance.used_up());
}

TEST(ScreenshotAllowanceTest, ASecondAfterTheLastOneIsAllowed) {
  ScreenshotAllowance allowance;
  const ScreenshotAllowance::TimePoint start{};
  EXPECT_TRUE(allowance.Take(start));
  EXPECT_FALSE(allowance.Take(start + milliseconds(999)));
  EXPECT_TRUE(allowance.Take(start + milliseconds(1000)));
  EXPECT_FALSE(allowance.Take(start + milliseconds(1999)));  // counted from the last taken
}

}  // namespace
}  // namespace kv::host
