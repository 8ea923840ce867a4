// Offloads, time sync, wake-up and the FCoE receive filter through the
// device API: the supported offloads and defaults of a full bring-up, the
// TSO, checksum and time-sync switches, both timestamp latches, the system
// time, its adjustment and its increment, the wake-up registers and the
// FCoE filter's register steps.
#include "oxl/adapters/module5/qfe_offloads.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/device/oxl_timesync.h"
#include "tests/oxl/adapters/module5/qfe_test.h"

namespace oxltest {
namespace {

constexpr OXL_STATUS kNotSupported = OxlCodeValue(OXL_CODE_FEATURE_NOT_SUPPORTED);
constexpr OXL_STATUS kNoTimestamp = OxlCodeValue(OXL_CODE_NO_TIMESTAMP);
// In the cases below bit 10 (0x400) goes with TSO and bit 0 with the transmit checksums. Switching
// TSO on leaves 0x401, both bits, while the checksums alone leave 0x1.
constexpr UINT32 kOffloadControl = 0x1E2000;
constexpr UINT32 kBit31 = 1u << 31;
constexpr OXL_OFFLOAD_CAPABILITIES kTxChecksums = OXL_OFFLOAD_IPV4_TX_CHECKSUM | OXL_OFFLOAD_TCP_TX_CHECKSUM;

// The increment the system timer takes for a tick of `ps` picoseconds.
constexpr UINT64 incrementOf(UINT64 ps) { return (ps << 30) / 125; }

class QfeOffloads : public QfeTest {
 protected:
  // The start is only expected to succeed, and the handle comes back as the open gave it, so each
  // test asserts that it is not null before using it.
  OXL_ADAPTER_HANDLE opened() {
    EXPECT_EQ(startLogged(), 0u);
    return openPf0(QFE_INIT_FULL);
  }
  sim::QfeOffloads& offloads() { return *platform.pf0.offloads; }
  UINT32 reg(UINT32 offset) { return registers().value(offset); }
};

TEST_F(QfeOffloads, AFullBringUpSetsTheSupportedOffloadsAndTheirDefaults) {
  OXL_ADAPTER_HANDLE h = opened();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->OffloadInfo.SupportedOffload, 0x08E120DDu);
  EXPECT_EQ(h->TsoInfo.Mss, 560u);
  OXL_TIMESYNC_INFO info{};
  ASSERT_EQ(OxlGetTimesyncParams(h, &info), 0u);
  EXPECT_EQ(info.Mode, OXL_TIMESYNC_MODE_MASTER);
  // These 1600 ps are the resolution the timer tests build on: accepted periods run from half of
  // it to one and a half times it, and the rate limit is the increment for 2400 ps.
  EXPECT_EQ(info.SystemTimerResolution.Value, 1600u);
  EXPECT_EQ(info.SystemTimerResolution.Unit, OXL_TIMESYNC_PICO_SECONDS);
  EXPECT_EQ(info.SdpPeriod.Value, 0u);
  EXPECT_EQ(info.SdpDelay, 0u);
  EXPECT_FALSE(info.EnableSdpClock);
}

// One pair of switches: `from` is requested first and must succeed, then `to` is requested and
// judged. All expected values are those after the second request, so a case can show what stays
// behind from the first.
struct ModeCase {
  const char* name;
  OXL_OFFLOAD_CAPABILITIES from;
  OXL_OFFLOAD_CAPABILITIES to;
  OXL_STATUS status;
  UINT32 control;         // the offload control afterwards
  bool timesync;          // bit 31 of both time-sync controls afterwards
  OXL_OFFLOAD_CAPABILITIES enabled;  // as the device layer keeps them
  UINT64 waitedMs;        // for the second switch
};

std::string modeName(const testing::TestParamInfo<ModeCase>& info) { return info.param.name; }

class QfeOffloadModes : public QfeOffloads, public testing::WithParamInterface<ModeCase> {};

TEST_P(QfeOffloadModes, TheSwitchesFollowTheDifference) {
  const ModeCase& c = GetParam();
  OXL_ADAPTER_HANDLE h = opened();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(OxlSetOffloadMode(h, c.from), 0u);
  // The clock is read after the first switch, so only the waits of the second count. It is the
  // simulated clock, which lets the test compare exactly: 100 ms for switching TSO on or for a
  // change of the checksums, 200 ms for both together, and none for time sync.
  const UINT64 start = machine.clock().now();
  EXPECT_EQ(OxlSetOffloadMode(h, c.to), c.status);
  EXPECT_EQ(machine.clock().now() - start, c.waitedMs * sim::kMillisecond);
  EXPECT_EQ(reg(kOffloadControl), c.control);
  // Time sync has an enable bit in two registers, and both must agree. If only one followed the
  // switch, one of these two lines would fail.
  EXPECT_EQ((reg(0x1E4200) & kBit31) != 0, c.timesync);
  EXPECT_EQ((reg(0x85020) & kBit31) != 0, c.timesync);
  // The device layer's own record is checked apart from the registers because the two can differ:
  // after TsoOffAlone the control still reads 0x401, yet no offload is recorded as enabled.
  EXPECT_EQ(OxlGetOffloadMode(h), c.enabled);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, QfeOffloadModes,
    testing::Values(
        ModeCase{"TsoOn", 0, OXL_OFFLOAD_TSO, 0, 0x401, false, OXL_OFFLOAD_TSO, 100},
        ModeCase{"ChecksumsOn", 0, kTxChecksums, 0, 0x1, false, kTxChecksums, 100},
        ModeCase{"TsoAndChecksumsOn", 0, OXL_OFFLOAD_TSO | kTxChecksums, 0, 0x401, false,
                 OXL_OFFLOAD_TSO | kTxChecksums, 200},
        ModeCase{"TimesyncOn", 0, OXL_OFFLOAD_TIMESYNC, 0, 0, true, OXL_OFFLOAD_TIMESYNC, 0},
        // TSO off writes nothing; the checksum bit goes.
        ModeCase{"BothOff", OXL_OFFLOAD_TSO | kTxChecksums, 0, 0, 0x400, false, 0, 100},
        ModeCase{"TsoOffAlone", OXL_OFFLOAD_TSO, 0, 0, 0x401, false, 0, 0},
        ModeCase{"TimesyncOff", OXL_OFFLOAD_TIMESYNC | OXL_OFFLOAD_TSO, OXL_OFFLOAD_TSO, 0, 0x401, false,
                 OXL_OFFLOAD_TSO, 0},
        // Nothing the family switches: the device layer keeps none.
        ModeCase{"ReceiveChecksumOnly", 0, OXL_OFFLOAD_IPV4_RX_CHECKSUM, kNotSupported, 0, false, 0, 0}),
    modeName);

TEST_F(QfeOffloads, RequestingTheEnabledOffloadsChangesNothing) {
  OXL_ADAPTER_HANDLE h = opened();
  ASSERT_NE(h, nullptr);
  const OXL_OFFLOAD_CAPABILITIES mode = OXL_OFFLOAD_TSO | kTxChecksums | OXL_OFFLOAD_TIMESYNC;
  ASSERT_EQ(OxlSetOffloadMode(h, mode), 0u);
  // The two write counts are added up, so a write to either register changes the sum, even one
  // that puts back the value already there.
  const UINT64 writes = registers().writes(kOffloadControl) + registers().writes(0x1E4200);
  // The module's function is called directly here, so the status is its own answer. With no
  // difference between the enabled and the requested offloads it has nothing to switch and reports
  // that as not supported.
  EXPECT_EQ(_OxlQfeSetOffloadMode(h, mode), kNotSupported);
  EXPECT_EQ(registers().writes(kOffloadControl) + registers().writes(0x1E4200), writes);
}

TEST_F(QfeOffloads, SwitchingTimeSyncOffEmptiesBothLatches) {
  OXL_ADAPTER_HANDLE h = opened();
  ASSERT_NE(h, nullptr);
  ASSERT_FALSE(offloads().stampTransmit(1));  // off: nothing latches
  ASSERT_EQ(OxlSetOffloadMode(h, OXL_OFFLOAD_TIMESYNC), 0u);
  // One transmit and two receive stamps are put in while time sync is on. The latches are
  // therefore known to be full, and finding them empty at the end shows that switching off drained
  // them, including more than one receive slot.
  ASSERT_TRUE(offloads().stampTransmit(0x1111));
  ASSERT_TRUE(offloads().stampReceive(0x2222));
  ASSERT_TRUE(offloads().stampReceive(0x3333));
  ASSERT_EQ(OxlSetOffloadMode(h, 0), 0u);
  EXPECT_EQ(reg(0x1E4200) & kBit31, 0u);
  EXPECT_EQ(reg(0x85020) & kBit31, 0u);
  EXPECT_FALSE(offloads().txLatched());
  EXPECT_EQ(offloads().rxLatched(), 0u);
}

TEST_F(QfeOffloads, TimestampsAreTakenFromTheirLatches) {
  OXL_ADAPTER_HANDLE h = opened();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(OxlSetOffloadMode(h, OXL_OFFLOAD_TIMESYNC), 0u);
  // The value 7 is a marker: reading 0 afterwards shows that the call writes the output even when
  // it reports that no timestamp is there.
  UINT64 stamp = 7;
  EXPECT_EQ(OxlTimesyncGetTxPacketTimestamp(h, &stamp), kNoTimestamp);
  EXPECT_EQ(stamp, 0u);
  // Both 32-bit halves are non-zero and different (0x123 and 0x45678ABC), so a lost or swapped
  // half would show. The read also empties the latch, which is why the same call right after it
  // finds no timestamp.
  ASSERT_TRUE(offloads().stampTransmit(0x0000012345678ABCull));
  EXPECT_EQ(OxlTimesyncGetTxPacketTimestamp(h, &stamp), 0u);
  EXPECT_EQ(stamp, 0x0000012345678ABCull);
  EXPECT_EQ(OxlTimesyncGetTxPacketTimestamp(h, &stamp), kNoTimestamp);

  stamp = 7;
  EXPECT_EQ(OxlTimesyncGetRxPacketTimestamp(h, &stamp), kNoTimestamp);
  EXPECT_EQ(stamp, 0u);
  // Each stamp has the same number in its upper and lower half, 1 and 1, then 2 and 2. A result
  // put together from two different slots would read 0x100000002 or 0x200000001.
  ASSERT_TRUE(offloads().stampReceive(0x100000001ull));
  ASSERT_TRUE(offloads().stampReceive(0x200000002ull));
  // Every slot holding one is read; the last one answers.
  EXPECT_EQ(OxlTimesyncGetRxPacketTimestamp(h, &stamp), 0u);
  EXPECT_EQ(stamp, 0x200000002ull);
  EXPECT_EQ(offloads().rxLatched(), 0u);
  EXPECT_EQ(OxlTimesyncClearRxPacketTimestamp(h), kNoTimestamp);

  offloads().setSystemTime(0x0000000A00000001ull);
  UINT64 time = 0;
  EXPECT_EQ(OxlTimesyncGetSystemTime(h, &time), 0u);
  EXPECT_EQ(time, 0x0000000A00000001ull);
}

// `written` is compared only when `registerWritten` is set; in the other cases the register must
// not have been written at all.
struct AdjustmentCase {
  const char* name;
  INT64 adjustment;
  bool registerWritten;
  UINT32 written;
};

std::string adjustmentName(const testing::TestParamInfo<AdjustmentCase>& info) { return info.param.name; }

class QfeTimeAdjustments : public QfeOffloads, public testing::WithParamInterface<AdjustmentCase> {};

TEST_P(QfeTimeAdjustments, SmallOnesGoToTheRegisterLargeOnesToTheTime) {
  const AdjustmentCase& c = GetParam();
  OXL_ADAPTER_HANDLE h = opened();
  ASSERT_NE(h, nullptr);
  // The start is 2^40, large enough that the farthest step back, 0x123456789, does not take the
  // time below zero: it ends at 0xFEDCBA9877.
  const UINT64 start = 0x0000010000000000ull;
  offloads().setSystemTime(start);
  EXPECT_EQ(OxlTimesyncWriteTimeAdjustment(h, c.adjustment), 0u);
  EXPECT_EQ(registers().writes(0x1E4280), c.registerWritten ? 1u : 0u);
  if (c.registerWritten) {
    // The register takes a sign and a magnitude, not two's complement: -5 is written as
    // 0x80000005, with bit 31 as the sign. The magnitude thus has 31 bits, so 0x7FFFFFFF still
    // fits and 0x80000000 has to go to the time itself.
    EXPECT_EQ(reg(0x1E4280), c.written);
  }
  // Either way must end at the same time. The cast makes a negative adjustment wrap as an unsigned
  // number, so adding -5 gives start - 5.
  EXPECT_EQ(offloads().systemTime(), start + static_cast<UINT64>(c.adjustment));
}

INSTANTIATE_TEST_SUITE_P(Adjustments, QfeTimeAdjustments,
                         testing::Values(AdjustmentCase{"MinusFive", -5, true, 0x80000005},
                                         AdjustmentCase{"Seven", 7, true, 7},
                                         AdjustmentCase{"Zero", 0, false, 0},
                                         AdjustmentCase{"LargestInRegister", 0x7FFFFFFF, true, 0x7FFFFFFF},
                                         AdjustmentCase{"BeyondTheRegister", 0x80000000ll, false, 0},
                                         AdjustmentCase{"FarBack", -0x123456789ll, false, 0}),
                         adjustmentName);

struct TimerCase {
  const char* name;
  OXL_TIMESYNC_PERIOD period;
  OXL_STATUS status;
  UINT64 increment;  // when set up
};

std::string timerName(const testing::TestParamInfo<TimerCase>& info) { return info.param.name; }

class QfeSystemTimers : public QfeOffloads, public testing::WithParamInterface<TimerCase> {};

TEST_P(QfeSystemTimers, APeriodWithinHalfTheResolutionSetsTheIncrement) {
  const TimerCase& c = GetParam();
  OXL_ADAPTER_HANDLE h = opened();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(OxlTimesyncSetupSystemTimer(h, c.period), c.status);
  // The refused periods expect 0, which shows that the bring-up leaves the increment at zero and
  // that a refusal does not set it.
  EXPECT_EQ(offloads().increment(), c.increment);
}

// Both ends of the range are included: 800 and 2400 ps pass, 799 and 3000 ps do not. The expected
// increment is the period in nanoseconds scaled by 2^33, rounded down; 1600 ps gives 0x333333333.
INSTANTIATE_TEST_SUITE_P(
    Periods, QfeSystemTimers,
    testing::Values(TimerCase{"Resolution", {1600, OXL_TIMESYNC_PICO_SECONDS}, 0, incrementOf(1600)},
                    TimerCase{"TwoNanoseconds", {2, OXL_TIMESYNC_NANO_SECONDS}, 0, incrementOf(2000)},
                    TimerCase{"HalfOfIt", {800, OXL_TIMESYNC_PICO_SECONDS}, 0, incrementOf(800)},
                    TimerCase{"OneAndAHalf", {2400, OXL_TIMESYNC_PICO_SECONDS}, 0, incrementOf(2400)},
                    TimerCase{"BelowHalf", {799, OXL_TIMESYNC_PICO_SECONDS}, 1, 0},
                    TimerCase{"ThreeNanoseconds", {3, OXL_TIMESYNC_NANO_SECONDS}, 1, 0}),
    timerName);

struct RateCase {
  const char* name;
  UINT64 timeLapsed;
  INT64 adjustment;
  UINT64 increment;
};

std::string rateName(const testing::TestParamInfo<RateCase>& info) { return info.param.name; }

class QfeClockRates : public QfeOffloads, public testing::WithParamInterface<RateCase> {};

TEST_P(QfeClockRates, TheIncrementMovesByTheRateErrorUpToItsLimit) {
  const RateCase& c = GetParam();
  OXL_ADAPTER_HANDLE h = opened();
  ASSERT_NE(h, nullptr);
  // The correction starts from an increment that is already set up, here 0x333333333. The new
  // value is this plus adjustment / timeLapsed, so 5000 over 1000 adds 5.
  ASSERT_EQ(OxlTimesyncSetupSystemTimer(h, {1600, OXL_TIMESYNC_PICO_SECONDS}), 0u);
  // The count is taken after the timer setup, so that the setup's own writes are not charged to
  // the correction.
  const UINT64 writes = registers().writes(0x1E4040);
  EXPECT_EQ(OxlTimesyncAdjustForClockRateError(h, c.timeLapsed, c.adjustment), 0u);
  EXPECT_EQ(offloads().increment(), c.increment);
  // With no time lapsed there is no rate to divide out: the call must succeed and leave the
  // increment register unwritten, not just unchanged in value.
  if (c.timeLapsed == 0) {
    EXPECT_EQ(registers().writes(0x1E4040), writes);
  }
}

// The Limited case asks for twice the base, 0x666666666, and is cut to 0x4CCCCCCCC, the increment
// for 2400 ps.
INSTANTIATE_TEST_SUITE_P(
    Rates, QfeClockRates,
    testing::Values(RateCase{"Faster", 1000, 5000, incrementOf(1600) + 5},
                    // A negative error is divided as the signed value it is.
                    RateCase{"Slower", 1000, -5000, incrementOf(1600) - 5},
                    // The limit is the increment of 1.5 times the resolution.
                    RateCase{"Limited", 1, static_cast<INT64>(incrementOf(1600)), incrementOf(2400)},
                    RateCase{"NoTimeLapsed", 0, 5000, incrementOf(1600)}),
    rateName);

TEST_F(QfeOffloads, WakeUpFiltersAreWrittenWithApmOffAndTheStatusCleared) {
  OXL_ADAPTER_HANDLE h = opened();
  ASSERT_NE(h, nullptr);
  // Bit 0 has to be set before the filters are written; otherwise finding it clear afterwards
  // would prove nothing.
  ASSERT_EQ(reg(0xB8080) & 0x1, 0x1u);
  const auto filters = static_cast<OXL_WAKEUP_FILTERS>(OXL_WAKEUP_FILTERS_MAG | OXL_WAKEUP_FILTERS_LNKC);
  EXPECT_EQ(OxlSetWakeUpFilters(h, filters), 0u);
  EXPECT_EQ(reg(0xB8080) & 0x1, 0u);
  EXPECT_EQ(reg(0x6B400), 0x3u);

  // The wake-up event is simulated by setting the status register directly. The status is then
  // read and cleared through the device layer, while the null pointer goes straight to the
  // module's function, which answers 1.
  registers().set(0x6B600, OXL_WAKEUP_FILTERS_MAG);
  OXL_WAKEUP_STATUS status = OXL_WAKEUP_FILTERS_NONE;
  EXPECT_EQ(OxlGetWakeUpStatus(h, &status), 0u);
  EXPECT_EQ(status, OXL_WAKEUP_FILTERS_MAG);
  EXPECT_EQ(OxlClearWakeUpStatus(h), 0u);
  EXPECT_EQ(reg(0x6B600), 0u);
  EXPECT_EQ(_OxlQfeGetWakeUpStatus(h, nullptr), 1u);
}

TEST_F(QfeOffloads, FcoeFilteringSetsUpItsRegistersAndTheMainVsi) {
  OXL_ADAPTER_HANDLE h = opened();
  ASSERT_NE(h, nullptr);
  // The VSI registers lie four bytes apart, indexed by the number the bring-up stored for the main
  // VSI.
  const UINT32 vsi = 0x205800 + 4 * qfe(h).VsiSeid;
  // The upper bytes are filled with a pattern to show that only the low byte is replaced:
  // 0xABCD12FF becomes 0xABCD1211.
  registers().set(0x245700, 0xABCD12FF);
  const UINT32 filterControl = reg(0x1C0AC0);
  EXPECT_EQ(OxlEnableRxFcoeFiltering(h, TRUE), 0u);
  EXPECT_EQ(reg(0x1C0AC0), filterControl | 0x40000);
  EXPECT_EQ(reg(0x245980), 0x30u);
  EXPECT_EQ(reg(0x269BA4), 0u);
  EXPECT_EQ(reg(0x245700), 0xABCD1211u);
  EXPECT_EQ(reg(vsi), 1u << 11);

  // Switching off clears 0x245980 but leaves the VSI's bit 11 set.
  EXPECT_EQ(OxlEnableRxFcoeFiltering(h, FALSE), 0u);
  EXPECT_EQ(reg(0x245980), 0u);
  EXPECT_EQ(reg(vsi), 1u << 11);
}

TEST_F(QfeOffloads, TheArbiterAndEtherTypeFiltersAreNotImplemented) {
  OXL_ADAPTER_HANDLE h = opened();
  ASSERT_NE(h, nullptr);
  UINT32 configuration = 0;
  EXPECT_EQ(OxlSetHwDceArbiterConfiguration(h, TRUE, &configuration), kNotImplemented);
  EXPECT_EQ(OxlEnableEth2FilterRx(h, 0, 0, 0x88F7, TRUE), kNotImplemented);
  EXPECT_EQ(_OxlQfeSetInterrupts(h, TRUE), kNotImplemented);
}

}  // namespace
}  // namespace oxltest
