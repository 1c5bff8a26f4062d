// SPDX-License-Identifier: Apache-2.0
#include "host/operator_exit.h"

#include <gtest/gtest.h>

namespace kv::host {
namespace {

using std::chrono::milliseconds;

TEST(OperatorExitTest, TheSecondPressWithinTwoSecondsEndsAndStartsNoNewPair) {
  OperatorExit exit;
  const OperatorExit::TimePoint start{};
  EXPECT_FALSE(exit.Press(start));
  EXPECT_FALSE(exit.Press(start + milliseconds(2001)));  // too late: a first press again
  EXPECT_TRUE(exit.Press(start + milliseconds(4001)));
  EXPECT_FALSE(exit.Press(start + milliseconds(4002)));  // the pair was used up
  EXPECT_TRUE(exit.Press(start + milliseconds(4100)));
}

}  // namespace
}  // namespace kv::host
