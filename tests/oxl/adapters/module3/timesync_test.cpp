// Module 3's time sync against the adapter model's timer: the set-up, the
// system time on the virtual clock, latched timestamps, time and clock-rate
// adjustments.
#include <limits>

#include "oxl/adapters/module3/zorbe_offloads.h"
#include "oxl/adapters/module3/zorbe_timesync.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/device/oxl_timesync.h"
#include "tests/oxl/adapters/module3/zorbe_test.h"

namespace oxltest {
namespace {

constexpr OXL_STATUS kNoTimestamp = OxlCodeValue(OXL_CODE_NO_TIMESTAMP);
constexpr OXL_STATUS kRegisterTestFailed = OxlCodeValue(OXL_CODE_REGISTER_TEST_FAILED);
constexpr OXL_STATUS kFeatureNotSupported = OxlCodeValue(OXL_CODE_FEATURE_NOT_SUPPORTED);
constexpr INT64 kMin = std::numeric_limits<INT64>::min();
constexpr INT64 kMax = std::numeric_limits<INT64>::max();

class ZorbeTimesync : public ZorbeModeTest {
 protected:
  // In driver mode when the library has the driver (the bring-up sets the
  // defaults), else with the defaults set here.
  OXL_ADAPTER_HANDLE openOne(UINT16 id, bool driverMode = true) {
    adapter_ = addZorbe(id);
    if (startInMode() != 0u) return nullptr;
    OXL_ADAPTER_HANDLE h = open(adapter_, driverMode && hasDriver() ? ZORBE_INIT_DRIVER : 0);
    if (h != nullptr && driverMode && !hasDriver()) {
      EXPECT_EQ(_OxlZorbeInitOffloadDefaults(h), 0u);
    }
    return h;
  }
  OXL_ADAPTER_HANDLE openWithTimeSync(UINT16 id) {
    OXL_ADAPTER_HANDLE h = openOne(id);
    if (h != nullptr) {
      EXPECT_EQ(OxlSetOffloadMode(h, OxlGetOffloadMode(h) | OXL_OFFLOAD_TIMESYNC), 0u);
    }
    return h;
  }
  sim::NicRegisters& regs() { return adapter_.model->registers; }
  UINT32 reg(UINT32 offset) { return regs().value(offset); }
  sim::ZorbeTimesync& timer() { return *adapter_.model->timesync; }

  sim::ZorbeAdapter adapter_;
};

TEST_P(ZorbeTimesync, SetUpEnablesStampingAndRunsTheTimerInFemtoseconds) {
  OXL_ADAPTER_HANDLE h = openWithTimeSync(kQxd);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(reg(0x8C00), 0x10u);
  EXPECT_EQ(reg(0x5188), 0x10u);
  EXPECT_EQ(reg(0x8C14), 0x01000000u | 16000000u);  // 16 ns in femtoseconds
  EXPECT_EQ(reg(0x8C20) & 1u << 31, 0u);
  EXPECT_EQ(reg(0x5128), 0xC00088F7u);
  EXPECT_EQ(reg(0x5120), 0x100u);
  ASSERT_EQ(_OxlZorbeTimesyncSetSystemTime(h, 0x123456789ull), 0u);
  machine.clock().advanceBy(sim::kMicrosecond);  // 62 whole ticks
  UINT64 now = 0;
  ASSERT_EQ(OxlTimesyncGetSystemTime(h, &now), 0u);
  EXPECT_EQ(now, 0x123456789ull + 62 * 16000000ull);
  // Off: stamping stops and the qxd timer with it.
  ASSERT_EQ(OxlSetOffloadMode(h, OxlGetOffloadMode(h) & ~OXL_OFFLOAD_TIMESYNC), 0u);
  EXPECT_EQ(reg(0x8C00), 0u);
  EXPECT_EQ(reg(0x5188), 0u);
  EXPECT_NE(reg(0x8C20) & 1u << 31, 0u);
  machine.clock().advanceBy(sim::kMillisecond);
  UINT64 later = 0;
  ASSERT_EQ(OxlTimesyncGetSystemTime(h, &later), 0u);
  EXPECT_EQ(later, now);
}

TEST_P(ZorbeTimesync, TimestampsAreLatchedOnceAndReleasedByTheirRead) {
  OXL_ADAPTER_HANDLE h = openWithTimeSync(kQxc);
  ASSERT_NE(h, nullptr);
  UINT64 stamp = 7;
  EXPECT_EQ(OxlTimesyncGetTxPacketTimestamp(h, &stamp), kNoTimestamp);
  EXPECT_EQ(stamp, 0u);
  EXPECT_EQ(OxlTimesyncClearRxPacketTimestamp(h), kNoTimestamp);
  EXPECT_EQ(OxlCheckValidTimeStamp(h), kRegisterTestFailed);

  machine.clock().advanceBy(sim::kMicrosecond);  // a time that is not 0
  ASSERT_TRUE(timer().stampTransmit());
  ASSERT_TRUE(timer().stampReceive(1));
  EXPECT_EQ(OxlCheckValidTimeStamp(h), 0u);
  // The check read both stamps, which released them.
  EXPECT_EQ(OxlTimesyncGetTxPacketTimestamp(h, &stamp), kNoTimestamp);
  EXPECT_EQ(OxlTimesyncGetRxPacketTimestamp(h, &stamp), kNoTimestamp);

  machine.clock().advanceBy(sim::kMillisecond);
  const UINT64 sent = timer().systemTime();
  ASSERT_TRUE(timer().stampTransmit());
  machine.clock().advanceBy(sim::kMillisecond);
  EXPECT_FALSE(timer().stampTransmit());  // the first stays latched
  ASSERT_TRUE(timer().stampReceive(0xBEEF));
  const UINT64 received = timer().systemTime();
  ASSERT_EQ(OxlTimesyncGetTxPacketTimestamp(h, &stamp), 0u);
  EXPECT_EQ(stamp, sent);
  EXPECT_EQ(OxlTimesyncGetTxPacketTimestamp(h, &stamp), kNoTimestamp);
  UINT16 sequence = 0;
  ASSERT_EQ(OxlTimesyncGetRxSequenceId(h, &sequence), 0u);
  EXPECT_EQ(sequence, 0xBEEF);
  ASSERT_EQ(OxlTimesyncClearRxPacketTimestamp(h), 0u);
  EXPECT_EQ(OxlTimesyncGetRxPacketTimestamp(h, &stamp), kNoTimestamp);
  EXPECT_NE(received, sent);

  // A stale latch from before the set-up is released by it.
  ASSERT_TRUE(timer().stampReceive(1));
  ASSERT_EQ(_OxlZorbeSetupTimeSyncOffload(h, FALSE, TRUE), 0u);
  EXPECT_EQ(OxlTimesyncGetRxPacketTimestamp(h, &stamp), kNoTimestamp);
}

TEST_P(ZorbeTimesync, SystemTimerIncrementFromTheResolution) {
  struct Case {
    OXL_TIMESYNC_PERIOD resolution;
    UINT32 increment;
    OXL_TIMESYNC_PERIOD stored;  // the resolution afterwards
  };
  const Case cases[] = {
      {{1, OXL_TIMESYNC_NANO_SECONDS}, 0x01000010, {1, OXL_TIMESYNC_NANO_SECONDS}},
      {{2, OXL_TIMESYNC_PICO_SECONDS}, 0x01000000 | 8000, {2, OXL_TIMESYNC_PICO_SECONDS}},
      {{16, OXL_TIMESYNC_NANO_SECONDS}, 0x01000001, {16, OXL_TIMESYNC_NANO_SECONDS}},
      // Coarser than a tick, or none: one tick counts one.
      {{1, OXL_TIMESYNC_MICRO_SECONDS}, 0x01000001, {16, OXL_TIMESYNC_NANO_SECONDS}},
      {{0, OXL_TIMESYNC_NANO_SECONDS}, 0x01000001, {16, OXL_TIMESYNC_NANO_SECONDS}},
  };
  OXL_ADAPTER_HANDLE h = openOne(kQxb, false);
  ASSERT_NE(h, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.resolution.Value << " unit " << c.resolution.Unit);
    ASSERT_EQ(OxlSetTimesyncSystemTimerResolution(h, c.resolution), 0u);
    ASSERT_EQ(_OxlZorbeSetupTimeSyncOffload(h, FALSE, TRUE), 0u);
    EXPECT_EQ(reg(0x8C14), c.increment);
    EXPECT_EQ(h->TimesyncInfo.SystemTimerResolution.Value, c.stored.Value);
    EXPECT_EQ(h->TimesyncInfo.SystemTimerResolution.Unit, c.stored.Unit);
  }
  // Slave mode leaves the receive configuration clear.
  ASSERT_EQ(OxlSetTimesyncMode(h, OXL_TIMESYNC_MODE_SLAVE), 0u);
  ASSERT_EQ(_OxlZorbeSetupTimeSyncOffload(h, TRUE, TRUE), 0u);  // the defaults are master again
  EXPECT_EQ(reg(0x5120), 0x100u);
  ASSERT_EQ(OxlSetTimesyncMode(h, OXL_TIMESYNC_MODE_SLAVE), 0u);
  ASSERT_EQ(_OxlZorbeSetupTimeSyncOffload(h, FALSE, TRUE), 0u);
  EXPECT_EQ(reg(0x5120), 0u);
}

TEST_P(ZorbeTimesync, FirstGenerationHasNoTimeSync) {
  OXL_ADAPTER_HANDLE h = openOne(kQxa, false);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(_OxlZorbeSetupTimeSyncOffload(h, TRUE, TRUE), kFeatureNotSupported);
  EXPECT_EQ(regs().writes(0x8C00), 0u);
  UINT64 now = 0;
  EXPECT_EQ(OxlTimesyncGetSystemTime(h, &now), kNotImplemented);
}

// The time adjustment's register forms; on qxd one past 0x7FFFFFF moves the
// system time instead. Mended: |INT64_MIN| has no positive 64-bit value; it
// is held to the largest magnitude the registers carry.
TEST_P(ZorbeTimesync, TimeAdjustmentsAsTheRegistersCarryThem) {
  struct Case {
    UINT16 id;
    INT64 adjustment;
    bool writes;
    UINT32 low, high;   // 0x8C18 and, before qxd, 0x8C1C
    UINT64 time;        // the system time afterwards (from 1000)
  };
  const Case cases[] = {
      {kQxd, -1, true, 0x80000001, 0, 1000},
      {kQxd, 0, false, 0, 0, 1000},
      {kQxd, 5, true, 5, 0, 1000},
      {kQxd, -0x7FFFFFF, true, 0x87FFFFFF, 0, 1000},
      {kQxd, 0x8000000, false, 0, 0, 1000 + 0x8000000},
      {kQxd, -0x8000000 - 1000, false, 0, 0, 0 - UINT64{0x8000000}},
      {kQxd, kMin, false, 0, 0, 1000 + 0x8000000000000000ull},
      {kQxc, -1, true, 1, 0x80000000, 1000},
      {kQxc, 0x100000002, true, 2, 1, 1000},
      {kQxc, kMax, true, 0xFFFFFFFF, 0x7FFFFFFF, 1000},
      {kQxc, kMin, true, 0xFFFFFFFF, 0xFFFFFFFF, 1000},
  };
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) adapters.push_back(addZorbe(c.id));
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    sim::NicRegisters& r = adapters[i].model->registers;
    OXL_ADAPTER_HANDLE h = open(adapters[i]);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(_OxlZorbeTimesyncSetSystemTime(h, 1000), 0u);  // the timer does not run
    ASSERT_EQ(OxlTimesyncWriteTimeAdjustment(h, c.adjustment), 0u);
    EXPECT_EQ(r.writes(0x8C18), c.writes ? 1u : 0u);
    EXPECT_EQ(r.value(0x8C18), c.low);
    EXPECT_EQ(r.value(0x8C1C), c.high);
    EXPECT_EQ(adapters[i].model->timesync->systemTime(), c.time);
    release(h);
  }
}

// Mended: inc × |adjustment| is computed wide; a result past the
// increment's range is held at its ends.
TEST_P(ZorbeTimesync, ClockRateAdjustmentsStayInTheIncrementsRange) {
  struct Case {
    UINT32 increment;
    UINT64 lapsed;
    INT64 adjustment;
    UINT32 written;
  };
  const Case cases[] = {
      {0x01000100, 1000, 10, 0x01000102},
      {0x01000100, 1000, -10, 0x010000FE},
      {0x01000100, 1000, 0, 0x01000100},
      {0x01000100, 0, -0x200, 0x01000001},  // negative; a lapse of 0 counts 1
      {0x01000100, 1, -0x100, 0x01000001},  // exactly 0
      {0x01FFFF00, 1, 0x200, 0x01FFFFFF},
      {0x01000100, UINT64{1} << 40, INT64{1} << 56, 0x01FFFFFF},   // inc × adj is 2^64
      {0x01000010, UINT64{1} << 60, kMax, 0x0100008F},            // 16 + 127
      {0x01FFFFFF, 1, kMin, 0x01000001},
      {0x01000000, 1, 5, 0x01000001},  // no increment to correct
  };
  OXL_ADAPTER_HANDLE h = openOne(kQxc, false);
  ASSERT_NE(h, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.increment << " " << c.lapsed << " " << c.adjustment);
    regs().set(0x8C14, c.increment);
    ASSERT_EQ(OxlTimesyncAdjustForClockRateError(h, c.lapsed, c.adjustment), 0u);
    EXPECT_EQ(reg(0x8C14), c.written);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ZorbeTimesync, OXL_ALL_MODES);

}  // namespace
}  // namespace oxltest
