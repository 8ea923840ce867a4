// The time-sync period arithmetic and the SDP clock it sets up.
#include "oxl/device/oxl_timesync.h"
#include "tests/oxl/device/device_test.h"

namespace oxltest {
namespace {

constexpr OXL_TIMESYNC_PERIOD_UNIT kPico = OXL_TIMESYNC_PICO_SECONDS;
constexpr OXL_TIMESYNC_PERIOD_UNIT kNano = OXL_TIMESYNC_NANO_SECONDS;
constexpr OXL_TIMESYNC_PERIOD_UNIT kMicro = OXL_TIMESYNC_MICRO_SECONDS;

TEST(Timesync, PeriodsMeetInTheFinerUnit) {
  // The coarser period is multiplied by 1000 per unit step and the finer one is left alone,
  // whichever argument it is.
  OXL_TIMESYNC_PERIOD a{8, kNano};
  OXL_TIMESYNC_PERIOD b{1, kMicro};
  EXPECT_EQ(_OxlTimesyncConvertPeriod(&a, &b), 0u);
  EXPECT_EQ(a.Value, 8u);
  EXPECT_EQ(a.Unit, kNano);
  EXPECT_EQ(b.Value, 1000u);
  EXPECT_EQ(b.Unit, kNano);
  // Seconds to femtoseconds is five steps of 1000, so 3 becomes 3 * 10^15.
  OXL_TIMESYNC_PERIOD c{3, OXL_TIMESYNC_SECONDS};
  OXL_TIMESYNC_PERIOD d{5, OXL_TIMESYNC_FEMTO_SECONDS};
  EXPECT_EQ(_OxlTimesyncConvertPeriod(&c, &d), 0u);
  EXPECT_EQ(c.Value, 3000000000000000ull);
  EXPECT_EQ(c.Unit, OXL_TIMESYNC_FEMTO_SECONDS);
  // A unit difference far beyond any real one ends at once, the value wrapped to 0.
  OXL_TIMESYNC_PERIOD e{7, static_cast<OXL_TIMESYNC_PERIOD_UNIT>(0xFFFFFFFF)};
  // Each factor of 1000 holds three factors of two, so 22 or more steps leave a multiple of 2^66,
  // which is 0 in 64 bits.
  OXL_TIMESYNC_PERIOD f{1, kNano};
  EXPECT_EQ(_OxlTimesyncConvertPeriod(&e, &f), 0u);
  EXPECT_EQ(e.Value, 0u);
  EXPECT_EQ(_OxlTimesyncConvertPeriod(nullptr, &f), 1u);
}

TEST(Timesync, AFrequencyBecomesThePeriodOfOneCycle) {
  struct Case {
    UINT64 frequency;
    UINT32 unit;
    UINT64 value;
    UINT32 outUnit;
    OXL_STATUS status;
  };
  // The expected values follow a search that starts one unit above the given one with 1000 /
  // frequency, then moves a unit finer and multiplies the dividend by 1000 until it divides
  // evenly. For 125000000 and unit 3, 1000 and 10^6 fail at units 4 and 3, and 10^9 gives 8 at
  // unit 2. A zero frequency fails but still writes value 0 and the starting unit, 4.
  const Case cases[] = {
      {1000, 1, 1, 2, 0},
      {3, 1, 333333333, 0, 0},  // 1000 and 10^6 do not divide; unit 0 ends the search
      {125000000, 3, 8, 2, 0},  // 125 MHz: 8 ns
      {1000000, 3, 1, 3, 0},    // 1 MHz: 1 µs
      {0, 3, 0, 4, 1},
      {7, 0xFFFFFFFF, 142, 0, 0},  // unit + 1 wraps to 0
  };
  for (const Case& c : cases) {
    // Starts with values no case expects together, so an output left unwritten shows up.
    OXL_TIMESYNC_PERIOD out{99, kPico};
    EXPECT_EQ(_OxlTimesyncConvertFrequency(c.frequency, c.unit, &out), c.status) << c.frequency;
    EXPECT_EQ(out.Value, c.value) << c.frequency;
    EXPECT_EQ(static_cast<UINT32>(out.Unit), c.outUnit) << c.frequency;
  }
  EXPECT_EQ(_OxlTimesyncConvertFrequency(1, 1, nullptr), 1u);
  // The delay is the second period counted in ticks of the first, after both meet in the finer
  // unit: 1000 / 8 is 125, and 5000 / 2000 drops its remainder to give 2. A zero tick yields 0.
  EXPECT_EQ(_OxlTimesyncCalculateDelay(8, kNano, 1, kMicro), 125u);
  EXPECT_EQ(_OxlTimesyncCalculateDelay(2, kMicro, 5000, kNano), 2u);
  EXPECT_EQ(_OxlTimesyncCalculateDelay(0, kNano, 1, kMicro), 0u);
}

class TimesyncClock : public DeviceTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(startDriverless(), 0u);
    handle = open(0);
    ASSERT_NE(handle, nullptr);
  }
  void TearDown() override {
    // The adapter goes back before the base fixture takes down what it was opened on.
    OxlReleaseAdapter(handle);
    DeviceTest::TearDown();
  }
  OXL_ADAPTER_HANDLE handle = nullptr;
};

TEST_F(TimesyncClock, TheSdpClockRunsOnlyWhenItsPeriodCoversATick) {
  ASSERT_EQ(OxlSetTimesyncSystemTimerResolution(handle, {8, kNano}), 0u);
  EXPECT_EQ(OxlTimesyncSetupTargetTimeClock(handle, 1000000, 3, TRUE), 0u);
  OXL_TIMESYNC_INFO info{};
  ASSERT_EQ(OxlGetTimesyncParams(handle, &info), 0u);
  // 1 MHz gives 1 µs, stored as 1000 ns to match the tick's unit. That is 125 ticks of 8 ns, and
  // the delay is half of them, rounded down to 62.
  EXPECT_EQ(info.SdpPeriod.Value, 1000u);
  EXPECT_EQ(info.SdpPeriod.Unit, kNano);
  EXPECT_EQ(info.SdpDelay, 62u);
  EXPECT_TRUE(info.EnableSdpClock);
  EXPECT_EQ(info.SystemTimerResolution.Value, 8u);  // the record's tick is not converted

  ASSERT_EQ(OxlSetTimesyncSystemTimerResolution(handle, {16, kNano}), 0u);
  // 125 MHz has a period of 8 ns, shorter than the 16 ns tick, so no whole tick fits. The call
  // fails, and it also switches off the clock enabled above and clears its delay.
  EXPECT_EQ(OxlTimesyncSetupTargetTimeClock(handle, 125000000, 3, TRUE), 1u);
  ASSERT_EQ(OxlGetTimesyncParams(handle, &info), 0u);
  EXPECT_FALSE(info.EnableSdpClock);
  EXPECT_EQ(info.SdpDelay, 0u);
  EXPECT_EQ(info.SdpPeriod.Value, 1000u);  // unchanged
  EXPECT_EQ(OxlTimesyncSetupTargetTimeClock(nullptr, 1, 3, TRUE), 1u);
}

TEST_F(TimesyncClock, TheRecordKeepsWhatWasSet) {
  EXPECT_EQ(OxlSetTimesyncMode(handle, OXL_TIMESYNC_MODE_SLAVE), 0u);
  OXL_TIMESYNC_MODE mode = OXL_TIMESYNC_MODE_MASTER;
  EXPECT_EQ(OxlGetTimesyncMode(handle, &mode), 0u);
  EXPECT_EQ(mode, OXL_TIMESYNC_MODE_SLAVE);
  OXL_TIMESYNC_INFO info{};
  info.SdpDelay = 5;
  // Set through the whole parameter block and read back through the single getter, which shows
  // that both reach the same stored tick.
  info.SystemTimerResolution = {4, kNano};
  EXPECT_EQ(OxlSetTimesyncParams(handle, &info), 0u);
  OXL_TIMESYNC_PERIOD tick{};
  EXPECT_EQ(OxlGetTimesyncSystemTimerResolution(handle, &tick), 0u);
  EXPECT_EQ(tick.Value, 4u);
  EXPECT_EQ(OxlGetTimesyncMode(handle, nullptr), 1u);
  EXPECT_EQ(OxlSetTimesyncParams(nullptr, &info), 1u);
  EXPECT_EQ(OxlGetTimesyncSystemTimerResolution(handle, nullptr), 1u);
}

}  // namespace
}  // namespace oxltest
