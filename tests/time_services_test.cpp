// SPDX-License-Identifier: Apache-2.0
#include "platform/time_services.h"

#include <gtest/gtest.h>

#include <chrono>

#include "machine/machine.h"
#include "tests/support/machine_fixture.h"

namespace kv::platform {
namespace {

using std::chrono::milliseconds;

// Checks that time of day, date, calendar seconds and the one-second pause work from the machine's
// virtual clock, and that the random draws follow a fixed sequence. Each test moves that clock or
// seeds the generator, calls the service and compares the result with worked-out values. The clock
// starts at 2000-01-03 09:00:00, so an advance of 1 h 2 min 3.45 s reads 10:02:03.45.
class TimeServicesTest : public testing::MachineTest {};

TEST_F(TimeServicesTest, TimeAndDateComeFromTheMachineClock) {
  pc().clock.Advance(milliseconds(3'723'450));  // 1 h 2 min 3.45 s
  const TimeOfDay time = GetTimeOfDay();
  EXPECT_EQ(time.hours, 10);
  EXPECT_EQ(time.minutes, 2);
  EXPECT_EQ(time.seconds, 3);
  EXPECT_EQ(time.hundredths, 45);
  const Date date = GetDate();
  EXPECT_EQ(date.day, 3);
  EXPECT_EQ(date.month, 1);
  EXPECT_EQ(date.year, 2000);
  EXPECT_EQ(CalendarSeconds(), 946'890'000u + 3'723u);  // 2000-01-03 10:02:03
}

TEST_F(TimeServicesTest, SleepOneSecondComesBackToTheStartingHundredths) {
  struct Case {
    int start_ms;
    int slept_ms;
  };
  // From .37: a whole second. From .95: the next second's .90 at most.
  for (const Case c : {Case{370, 1000}, Case{0, 1000}, Case{950, 950}, Case{990, 910}}) {
    // Runs on to the next whole second and then start_ms past it, wherever the last case stopped:
    // from .37, the case starting at 0 advances 1000 - 370 + 0 = 630 ms.
    pc().clock.Advance(milliseconds(1000 - pc().clock.Now().hundredths * 10 + c.start_ms));
    const auto before = pc().clock.VirtualElapsed();
    SleepOneSecond();
    const auto slept =
        std::chrono::duration_cast<milliseconds>(pc().clock.VirtualElapsed() - before);
    EXPECT_EQ(slept.count(), c.slept_ms) << c.start_ms;
  }
  EXPECT_EQ(host().idle_polls, 0);  // a pause, not a keyboard poll
}

TEST_F(TimeServicesTest, SleepOneSecondWithoutAHostMovesTheVirtualClock) {
  pc().host = nullptr;
  SleepOneSecond();
  EXPECT_EQ(pc().clock.VirtualElapsed(), milliseconds(1000));
}

TEST_F(TimeServicesTest, RandomDrawIsTheFixedGeneratorFromSeedOne) {
  // The reset seeds 1.
  for (const int expected : {346, 130, 10982, 1090, 11656}) EXPECT_EQ(RandomDraw(), expected);
  SeedRandom(12345);
  EXPECT_EQ(RandomDraw(), 15301);
  SeedRandom(0xFFFFFFFFu);
  for (int i = 0; i < 1000; ++i) {
    // A draw with bit 15 set would be negative in int16_t, which the lower bound catches.
    const std::int16_t draw = RandomDraw();
    ASSERT_GE(draw, 0);
    ASSERT_LE(draw, 32767);
  }
}

}  // namespace
}  // namespace kv::platform
