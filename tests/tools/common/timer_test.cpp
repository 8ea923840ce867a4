// Time helpers on the simulated clock.
#include "tools/common/timer.h"

#include <gtest/gtest.h>

#include "tests/support/sim_test.h"

namespace {

class Timer : public qortest::SimTest {};

TEST_F(Timer, RecordsWholeSecondsOfTheRealTimeClock) {
  TIME_RECORD start{}, end{};
  ASSERT_EQ(GetTime(&start), 0);
  EXPECT_EQ(start.Seconds, static_cast<int64_t>(machine.clock().epochAtStart() / sim::kSecond));
  EXPECT_EQ(start.Fraction, 0);
  SleepInMilliseconds(999);
  GetTime(&end);
  uint64_t ms = 1, seconds = 1;
  EXPECT_EQ(GetTimeDiffInMilliseconds(&start, &end, &ms), 0);
  EXPECT_EQ(ms, 0u);  // the same second
  SleepInSeconds(2);
  GetTime(&end);
  GetTimeDiffInMilliseconds(&start, &end, &ms);
  GetTimeDiffInSeconds(&start, &end, &seconds);
  EXPECT_EQ(ms, 2000u);
  EXPECT_EQ(seconds, 2u);
  EXPECT_EQ(machine.clock().now(), 2999 * sim::kMillisecond);
}

// The real-time clock can be set back under a running wait: no time has
// passed then, rather than some 1.8e19 ms.
TEST_F(Timer, AClockSetBackGivesNoTimeRatherThanAHugeOne) {
  TIME_RECORD start{}, end{};
  GetTime(&start);
  machine.clock().setEpochAtStart(machine.clock().epochAtStart() - 3600 * sim::kSecond);
  SleepInSeconds(2);
  GetTime(&end);
  ASSERT_LT(end.Seconds, start.Seconds);
  uint64_t ms = 1, seconds = 1;
  EXPECT_EQ(GetTimeDiffInMilliseconds(&start, &end, &ms), 0);
  EXPECT_EQ(GetTimeDiffInSeconds(&start, &end, &seconds), 0);
  EXPECT_EQ(ms, 0u);
  EXPECT_EQ(seconds, 0u);
  // Time counts again from where the clock now stands.
  TIME_RECORD later{};
  SleepInSeconds(3);
  GetTime(&later);
  GetTimeDiffInMilliseconds(&end, &later, &ms);
  EXPECT_EQ(ms, 3000u);
}

TEST_F(Timer, NullArgumentsAre3) {
  TIME_RECORD t{};
  uint64_t v = 0;
  EXPECT_EQ(GetTime(nullptr), 3);
  EXPECT_EQ(GetTimeDiffInMilliseconds(nullptr, &t, &v), 3);
  EXPECT_EQ(GetTimeDiffInMilliseconds(&t, &t, nullptr), 3);
  EXPECT_EQ(GetTimeDiffInSeconds(&t, nullptr, &v), 3);
}

}  // namespace
