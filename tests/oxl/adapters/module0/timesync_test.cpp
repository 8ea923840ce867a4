// Time sync through the library on the types with a hardware clock: 62 and
// 64 brought up, 31, 52 and 68 opened without hardware initialisation; the
// simulated clock counting per generation, its steps, rate trims and
// latches, also by a PTP frame looped back on the rings; the target time;
// the packet test's timestamp check with its erratum counted per adapter.
#include <algorithm>
#include <climits>
#include <vector>

#include "oxl/adapters/module0/gxm_timesync.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/device/oxl_timesync.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/module0/gxn_test.h"
#include "tests/oxl/adapters/module0/rings_test.h"

namespace oxltest {
namespace {

// Open flags for adapters that are started afterwards; the others are opened with 0.
constexpr UINT32 kHardwareInit = 0x18000000;
// The transmit and receive latches have the same layout: a control register with the enable in bit
// 4 and the latched flag in bit 0, then the low and high halves of the stamp.
constexpr uint32_t kTxControl = 0x0B614, kTxLow = 0x0B618, kTxHigh = 0x0B61C;
constexpr uint32_t kRxControl = 0x0B620, kRxLow = 0x0B624, kRxHigh = 0x0B628;
// The increment sets how fast the clock runs, and the adjust pair steps it once. Both increment
// and step can carry a sign in a top bit, depending on the type.
constexpr uint32_t kIncrement = 0x0B608, kAdjustLow = 0x0B60C, kAdjustHigh = 0x0B610;
constexpr uint32_t kAux = 0x0B640, kTargetLow = 0x0B644, kTargetHigh = 0x0B648;

// How far an adapter is taken: opened and left alone, or also started over a copper or a SerDes
// link.
enum class Up { kOpenOnly, kCopper, kSerdes };

struct Clocked {
  const char* what;
  unsigned type;
  Up up;
};
// The five ways in, in the order the tests index them.
constexpr Clocked kTypes[] = {
    {"31 opened", gxn_qomd, Up::kOpenOnly},   {"52 opened", gxn_qoxc, Up::kOpenOnly},
    {"62 brought up", gxn_qebb, Up::kCopper}, {"64 brought up", gxn_qebc, Up::kCopper},
    {"68 opened", gxn_qebf, Up::kOpenOnly},
};

// A PTP event message of `sequence`, VLAN-tagged when asked.
std::vector<uint8_t> ptpFrame(uint16_t sequence, bool tagged = false, uint16_t type = 0x88F7) {
  // Twelve address bytes come first, then the optional four-byte tag, the type and a 44-byte
  // message, which makes 58 or 62 bytes in all.
  std::vector<uint8_t> f = {0x01, 0x1B, 0x19, 0, 0, 0, 0x00, 0x1B, 0x21, 0x3C, 0x4D, 0x5E};
  if (tagged) f.insert(f.end(), {0x81, 0x00, 0x00, 0x05});
  f.insert(f.end(), {static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type)});
  // The message is zero except for the sequence number, stored high byte first at offset 30. That
  // is byte 44 of an untagged frame and byte 48 of a tagged one.
  std::vector<uint8_t> message(44);
  message[30] = static_cast<uint8_t>(sequence >> 8);
  message[31] = static_cast<uint8_t>(sequence);
  f.insert(f.end(), message.begin(), message.end());
  return f;
}

class Timesync : public GxnTest {
 protected:
  // Pairs a simulated device with the library handle opened on it, so that a test can compare what
  // the library reports with what the hardware holds.
  struct Adapter {
    sim::GxnDevice d;
    OXL_ADAPTER_HANDLE handle = nullptr;
    sim::NicRegisters& regs() const { return *d.adapter.registers; }
    sim::SystemTime& clock() const { return *d.systemTime; }
  };

  // An adapter that is only opened keeps the default device. The other two ways need a link
  // partner to come up against, so one is attached here, with a PHY or SerDes setup to suit the
  // type.
  static sim::GxnOptions optionsFor(unsigned type, Up up, size_t n) {
    sim::GxnOptions o = gxnAt(n, type);
    if (up == Up::kCopper) {
      o.phy = type == gxn_qebc ? sim::PhyKind::kPlain : sim::PhyKind::kQyga;
      o.phyId = type == gxn_qebc ? GXN_PHY_IDS_QEBC[1] : 0x01410CC0;
      o.partner = sim::LinkPartner{};
    } else if (up == Up::kSerdes) {
      o.phy = sim::PhyKind::kPlain;
      o.phyId = 0;
      o.server.linkMode = 3;
      o.sfp = sim::SfpIdentity{};
      o.sfp->ethernetCompliance = 0x01;  // 1000BASE-SX
      o.server.serdes = sim::SerdesPartner{};
    }
    return o;
  }

  // Adds the devices, starts the system once, then opens them in the same order, so a result's
  // index matches its index in `which`. The checks are EXPECT because ASSERT cannot be used in a
  // function that returns a value.
  std::vector<Adapter> openAll(const std::vector<std::pair<unsigned, Up>>& which) {
    std::vector<Adapter> adapters;
    for (const auto& [type, up] : which) adapters.push_back({addGxn(optionsFor(type, up, adapters.size()))});
    EXPECT_EQ(startIn(Mode::Driverless), 0u);
    for (size_t i = 0; i < adapters.size(); ++i) {
      Adapter& a = adapters[i];
      const bool bringUp = which[i].second != Up::kOpenOnly;
      a.handle = openGxn(a.d, bringUp ? kHardwareInit : 0);
      EXPECT_NE(a.handle, nullptr);
      // Only adapters opened with hardware initialisation are started; the others stay as opening
      // left them.
      if (bringUp) {
        EXPECT_EQ(OxlStartAdapter(a.handle), 0u);
      }
    }
    return adapters;
  }
  std::vector<Adapter> openEveryType() {
    std::vector<std::pair<unsigned, Up>> which;
    for (const Clocked& c : kTypes) which.emplace_back(c.type, c.up);
    return openAll(which);
  }
};

TEST_F(Timesync, TimestampingOnSetsUpTheTimerAndFilterAndTheClockCountsPerGeneration) {
  struct Expected {
    uint32_t increment;
    uint64_t perMillisecond;  // system-time units
    uint32_t filterRegister;
    uint32_t filter;
    uint64_t filterWrites;
  };
  // The rows follow the order of kTypes. In 0x01F42400 the low 24 bits are 16,000,000, the
  // femtoseconds in 16 ns. A clock in that unit gains 10^12 in a millisecond, a nanosecond clock
  // 10^6.
  const Expected expected[] = {
      {0x01F42400, 1000000000000, 0x0B634, 0x010088F7, 2},  // 16 ns in femtoseconds; the filter written twice
      {0x01F42400, 1000000000000, 0x0B634, 0x010088F7, 1},
      {0x01F42400, 1000000000000, 0x05CB0, 0xC40088F7, 1},
      {0, 1000000, 0x05CB0, 0xC40088F7, 1},  // nanoseconds
      {0, 1000000, 0x05CB0, 0xC40088F7, 1},
  };
  std::vector<Adapter> adapters = openEveryType();
  for (size_t i = 0; i < std::size(kTypes); ++i) {
    SCOPED_TRACE(kTypes[i].what);
    const Adapter& a = adapters[i];
    ASSERT_EQ(_OxlGxmSetupTimesyncOffload(a.handle, TRUE, TRUE), 0u);
    EXPECT_EQ(a.regs().value(kTxControl), 0x10u);
    EXPECT_EQ(a.regs().value(kRxControl), 0x10u);
    EXPECT_EQ(a.regs().value(kIncrement), expected[i].increment);
    EXPECT_EQ(a.regs().value(expected[i].filterRegister), expected[i].filter);
    EXPECT_EQ(a.regs().writes(expected[i].filterRegister), expected[i].filterWrites);
    if (expected[i].filterRegister == 0x05CB0) {
      EXPECT_EQ(a.regs().value(0x05F50), 0x100u);  // master
    }
    UINT64 t0 = 0, t1 = 0, t2 = 0;
    ASSERT_EQ(OxlTimesyncGetSystemTime(a.handle, &t0), 0u);
    // Only this call may move the clock between the two readings, since their difference is
    // compared exactly.
    machine.clock().advanceBy(sim::kMillisecond);
    ASSERT_EQ(OxlTimesyncGetSystemTime(a.handle, &t1), 0u);
    EXPECT_EQ(t1 - t0, expected[i].perMillisecond);
    // A step is given in the clock's own unit: -1000 is one picosecond on the first three types
    // and one microsecond on the last two. Time stands still meanwhile, so t2 must be exactly 1000
    // below t1.
    ASSERT_EQ(OxlTimesyncWriteTimeAdjustment(a.handle, -1000), 0u);
    ASSERT_EQ(OxlTimesyncGetSystemTime(a.handle, &t2), 0u);
    EXPECT_EQ(t1 - t2, 1000u);
  }
}

TEST_F(Timesync, TwoAdaptersKeepTheirOwnTime) {
  std::vector<Adapter> adapters = openAll({{gxn_qebc, Up::kCopper}, {gxn_qebc, Up::kCopper}});
  for (const Adapter& a : adapters) ASSERT_EQ(_OxlGxmSetupTimesyncOffload(a.handle, TRUE, TRUE), 0u);
  UINT64 a0 = 0, b0 = 0, a1 = 0, b1 = 0;
  ASSERT_EQ(OxlTimesyncGetSystemTime(adapters[0].handle, &a0), 0u);
  ASSERT_EQ(OxlTimesyncGetSystemTime(adapters[1].handle, &b0), 0u);
  // One adapter gets a step and the other a rate trim, so state shared between them would show up
  // in either sum.
  ASSERT_EQ(OxlTimesyncWriteTimeAdjustment(adapters[0].handle, 5000000000), 0u);
  // The trim is 2^27 in 2^35, or 1 in 256. Over 256 microseconds the second clock therefore gains
  // 1000 ns on top of its 256000.
  ASSERT_EQ(OxlTimesyncAdjustForClockRateError(adapters[1].handle, 1ull << 35, 1 << 27), 0u);  // 1 ns in 256 faster
  machine.clock().advanceBy(256 * sim::kMicrosecond);
  ASSERT_EQ(OxlTimesyncGetSystemTime(adapters[0].handle, &a1), 0u);
  ASSERT_EQ(OxlTimesyncGetSystemTime(adapters[1].handle, &b1), 0u);
  EXPECT_EQ(a1 - a0, 5000000000u + 256000u);
  EXPECT_EQ(b1 - b0, 256000u + 1000u);
}

TEST_F(Timesync, StepsAreWrittenAsSignAndMagnitudeAndLargeOnesOnQebfSetTheTime) {
  std::vector<Adapter> adapters = openAll({{gxn_qebc, Up::kCopper}, {gxn_qebf, Up::kOpenOnly}});
  const Adapter& generic = adapters[0];
  // The step is stored as a magnitude with the sign in bit 31 of the high half: -1 becomes low 1
  // and high 0x80000000, not a row of ones as in two's complement.
  ASSERT_EQ(OxlTimesyncWriteTimeAdjustment(generic.handle, -1), 0u);
  EXPECT_EQ(generic.regs().value(kAdjustLow), 0x00000001u);
  EXPECT_EQ(generic.regs().value(kAdjustHigh), 0x80000000u);
  ASSERT_EQ(OxlTimesyncWriteTimeAdjustment(generic.handle, 0x123456789A), 0u);
  EXPECT_EQ(generic.regs().value(kAdjustLow), 0x3456789Au);
  EXPECT_EQ(generic.regs().value(kAdjustHigh), 0x00000012u);

  const Adapter& qebf = adapters[1];
  // Starting at 5000000000 leaves room for the negative steps, which would otherwise take the time
  // below zero.
  qebf.clock().set(5000000000);
  struct Case {
    INT64 step;
    bool written;  // into the adjustment register, else the time set
    uint32_t value;
  };
  // 999999900 is the largest magnitude that goes through the adjustment register. It needs fewer
  // than 31 bits, which leaves bit 31 for the sign. One more, or a step of zero, takes the path
  // that sets the time instead.
  const Case cases[] = {
      {999999900, true, 999999900},
      {-999999900, true, 999999900 | 0x80000000u},
      {999999901, false, 0},
      {-999999901, false, 0},
      {0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    // The write count tells the two paths apart; the register's value alone could be left from the
    // case before.
    const uint64_t writes = qebf.regs().writes(kAdjustLow), before = qebf.clock().now();
    ASSERT_EQ(OxlTimesyncWriteTimeAdjustment(qebf.handle, c.step), 0u);
    EXPECT_EQ(qebf.regs().writes(kAdjustLow), writes + (c.written ? 1 : 0));
    if (c.written) {
      EXPECT_EQ(qebf.regs().value(kAdjustLow), c.value);
    }
    // Casting a negative step to unsigned and adding it wraps modulo 2^64, which is the same as
    // subtracting its magnitude.
    EXPECT_EQ(qebf.clock().now(), before + static_cast<uint64_t>(c.step));
  }
}

TEST_F(Timesync, RateTrimsClampAndComputeTheirProductsWithoutOverflow) {
  struct Case {
    const char* what;
    size_t adapter;  // 0: type 31, 1: type 64
    uint32_t increment;
    UINT64 lapsed;
    INT64 adjustment;
    OXL_STATUS status;
    uint32_t written;  // 0xDEAD: nothing written
  };
  constexpr uint32_t kNothing = 0xDEAD;
  // Type 31 scales the low 24 bits by adjustment / lapsed and clamps them to 1..0xFFFFFF, keeping
  // the top byte: 0x10 * 1 / 16 adds 1, while 16 - 32 ends at 1. Type 64 adds adjustment * 2^35 /
  // lapsed to a signed trim: 5 - 10 = -5 is written as 0x80000005, and the magnitude saturates at
  // 0x7FFFFFFF. A zero interval writes nothing on either, but the statuses differ.
  const Case cases[] = {
      {"no interval", 0, 0x01000010, 0, 5, 0, kNothing},
      {"faster", 0, 0x01000010, 16, 1, 0, 0x01000011},
      {"slower", 0, 0x01000010, 16, -1, 0, 0x0100000F},
      {"to zero or below", 0, 0x01000010, 16, -32, 0, 0x01000001},
      {"past 24 bits", 0, 0x01FFFFF0, 1, 1, 0, 0x01FFFFFF},
      {"a product past 64 bits, faster", 0, 0x01800000, 1ull << 40, 1ll << 41, 0, 0x01FFFFFF},
      {"a product past 64 bits, slower", 0, 0x01800000, 1ull << 40, -(1ll << 41), 0, 0x01000001},
      {"no interval", 1, 0, 0, 5, 1, kNothing},
      {"one step up", 1, 0, 1ull << 35, 1, 0, 0x00000001},
      {"through zero", 1, 5, 1ull << 35, -10, 0, 0x80000005},
      {"a product past 64 bits", 1, 0, 1ull << 45, 1ll << 40, 0, 0x40000000},
      {"saturated up", 1, 0x7FFFFFF0, 1ull << 35, 0x100, 0, 0x7FFFFFFF},
      {"saturated down", 1, 0, 1ull << 40, -(1ll << 40), 0, 0xFFFFFFFF},
      {"the extremes", 1, 0, 1, LLONG_MIN, 0, 0xFFFFFFFF},
  };
  std::vector<Adapter> adapters = openAll({{gxn_qomd, Up::kOpenOnly}, {gxn_qebc, Up::kCopper}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Adapter& a = adapters[c.adapter];
    // Trims build on what the register already holds, so each row sets its own starting increment.
    // The write count is read after this, which keeps the test's own set out of it.
    a.regs().set(kIncrement, c.increment);
    const uint64_t writes = a.regs().writes(kIncrement);
    EXPECT_EQ(OxlTimesyncAdjustForClockRateError(a.handle, c.lapsed, c.adjustment), c.status);
    if (c.written == kNothing) {
      EXPECT_EQ(a.regs().writes(kIncrement), writes);
    } else {
      EXPECT_EQ(a.regs().value(kIncrement), c.written);
    }
  }
}

TEST_F(Timesync, TheTimerTakesTheResolutionItCanAndRecordsTheOneItGives) {
  struct Case {
    const char* what;
    size_t adapter;  // 0: type 52, 1: type 64
    OXL_TIMESYNC_PERIOD asked;
    uint32_t increment;
    OXL_TIMESYNC_PERIOD recorded;  // {0, 0}: left as it was
  };
  // Type 52 advances every 16 ns by as many asked units as fit in that time: 16,000,000 for 1 fs
  // and 16 for 1 ns. When zero or something coarser than 16 ns is asked, it counts 1 and records
  // 16 ns as the unit given. Type 64 counts nanoseconds whatever is asked and records that when a
  // microsecond was wanted.
  const Case cases[] = {
      {"1 fs", 0, {1, OXL_TIMESYNC_FEMTO_SECONDS}, 0x01F42400, {}},
      {"1 ns", 0, {1, OXL_TIMESYNC_NANO_SECONDS}, 0x01000010, {}},
      {"0", 0, {0, OXL_TIMESYNC_NANO_SECONDS}, 0x01000001, {16, OXL_TIMESYNC_NANO_SECONDS}},
      {"coarser than 16 ns", 0, {1, OXL_TIMESYNC_MICRO_SECONDS}, 0x01000001, {16, OXL_TIMESYNC_NANO_SECONDS}},
      {"1 ns on the fixed clock", 1, {1, OXL_TIMESYNC_NANO_SECONDS}, 0, {}},
      {"1 us on the fixed clock", 1, {1, OXL_TIMESYNC_MICRO_SECONDS}, 0, {1, OXL_TIMESYNC_NANO_SECONDS}},
  };
  std::vector<Adapter> adapters = openAll({{gxn_qoxc, Up::kOpenOnly}, {gxn_qebc, Up::kCopper}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Adapter& a = adapters[c.adapter];
    // Clearing the recorded resolution first means an empty one afterwards shows that the call
    // left it alone.
    a.handle->TimesyncInfo.SystemTimerResolution = {};
    // With this filler, the zero expected on type 64 must have been written by the call and cannot
    // be a leftover.
    a.regs().set(kIncrement, 0xDEAD);
    EXPECT_EQ(OxlTimesyncSetupSystemTimer(a.handle, c.asked), 0u);
    EXPECT_EQ(a.regs().value(kIncrement), c.increment);
    EXPECT_EQ(a.handle->TimesyncInfo.SystemTimerResolution.Value, c.recorded.Value);
    EXPECT_EQ(a.handle->TimesyncInfo.SystemTimerResolution.Unit, c.recorded.Unit);
  }
}

TEST_F(Timesync, PtpFramesLatchStampsThatStayUntilTheirHighHalfIsRead) {
  std::vector<Adapter> adapters = openEveryType();
  for (size_t i = 0; i < std::size(kTypes); ++i) {
    SCOPED_TRACE(kTypes[i].what);
    const Adapter& a = adapters[i];
    // The non-zero start shows that a failed get sets the stamp to zero.
    UINT64 stamp = 1;
    EXPECT_FALSE(a.clock().onFrame(sim::FrameDirection::kTransmit,
                                   ptpFrame(1)));  // timestamping off
    EXPECT_EQ(OxlTimesyncGetTxPacketTimestamp(a.handle, &stamp), OxlCode(OXL_CODE_NO_TIMESTAMP));
    EXPECT_EQ(stamp, 0u);
    ASSERT_EQ(_OxlGxmSetupTimesyncOffload(a.handle, TRUE, TRUE), 0u);
    // Timestamping is on by now, so this frame is passed over for its type, 0x0800, alone.
    EXPECT_FALSE(a.clock().onFrame(sim::FrameDirection::kReceive, ptpFrame(1, false, 0x0800)));
    const uint64_t sent = a.clock().now();
    ASSERT_TRUE(a.clock().onFrame(sim::FrameDirection::kTransmit, ptpFrame(7)));
    // The gap makes the two stamps differ, so a mix-up of the transmit and receive latches cannot
    // go unnoticed.
    machine.clock().advanceBy(3 * sim::kMicrosecond);
    const uint64_t received = a.clock().now();
    // The tag moves the message by four bytes, so this also checks that the type and sequence are
    // found behind it.
    ASSERT_TRUE(a.clock().onFrame(sim::FrameDirection::kReceive, ptpFrame(0x1234, true)));
    EXPECT_FALSE(a.clock().onFrame(sim::FrameDirection::kReceive,
                                   ptpFrame(9)));  // the latch is taken
    EXPECT_EQ(OxlTimesyncGetTxPacketTimestamp(a.handle, &stamp), 0u);
    EXPECT_EQ(stamp, sent);
    EXPECT_EQ(OxlTimesyncGetRxPacketTimestamp(a.handle, &stamp), 0u);
    EXPECT_EQ(stamp, received);
    UINT16 sequence = 0;
    // Not every type has to offer this operation, so its table entry is tested first. The sequence
    // is still readable after the stamp was fetched and must be the one that latched, not the 9
    // that was turned away.
    if (a.handle->NdiFunctions.OxlFuncTimesyncGetRxSequenceId != nullptr) {
      EXPECT_EQ(OxlTimesyncGetRxSequenceId(a.handle, &sequence), 0u);
      EXPECT_EQ(sequence, 0x1234u);
    }
    // A get reads the high half too, so it released the latch.
    EXPECT_EQ(OxlTimesyncClearTxPacketTimestamp(a.handle), OxlCode(OXL_CODE_NO_TIMESTAMP));
    ASSERT_TRUE(a.clock().onFrame(sim::FrameDirection::kTransmit, ptpFrame(8)));
    // Clearing succeeds only while a stamp is held; the call before the new frame found none and
    // said so.
    EXPECT_EQ(OxlTimesyncClearTxPacketTimestamp(a.handle), 0u);
    EXPECT_FALSE(a.clock().txLatched());
    // Off again: the enables cleared, a latched stamp read away.
    ASSERT_TRUE(a.clock().onFrame(sim::FrameDirection::kReceive, ptpFrame(10)));
    // Switching off has to read the held stamp away as well, or a stale one would still be there
    // when timestamping is next enabled.
    ASSERT_EQ(_OxlGxmSetupTimesyncOffload(a.handle, FALSE, FALSE), 0u);
    EXPECT_EQ(a.regs().value(kRxControl), 0u);
    EXPECT_EQ(a.regs().value(kTxControl), 0u);
  }
}

TEST_F(Timesync, TheTypesWithoutAClockHaveNoTimesync) {
  std::vector<Adapter> adapters = openAll({{gxn_qeba, Up::kOpenOnly}});
  EXPECT_EQ(_OxlGxmSetupTimesyncOffload(adapters[0].handle, TRUE, TRUE), OxlCode(OXL_CODE_FEATURE_NOT_SUPPORTED));
  // Callers can tell a type without a clock by the empty table entry, not just by the refused
  // setup.
  EXPECT_EQ(adapters[0].handle->NdiFunctions.OxlFuncTimesyncGetSystemTime, nullptr);
}

TEST_F(Timesync, TheTargetIsReArmedAtTheNextMultipleWithTheRightParity) {
  struct Case {
    const char* what;
    UINT64 period;
    bool armed;
    uint64_t target;
    bool parityBit;
    OXL_STATUS status;
    uint64_t targetAfter;
    bool armedAfter;
  };
  constexpr uint64_t kNow = 1000;  // the next multiple of 10 is 1010, the 101st: odd
  // A target that is armed and ahead by no more than the period, such as 1005, is left alone. One
  // that is behind or too far ahead, like 1011, moves to 1010. That is multiple 101, which is odd
  // and needs the parity bit set; with the bit clear, the old target 990 stays for this call.
  const Case cases[] = {
      {"no period", 0, false, 0, false, 1, 0, false},
      {"armed and 5 ahead", 10, true, kNow + 5, false, 0, kNow + 5, true},
      {"armed and behind, parity matches", 10, true, kNow - 10, true, 0, 1010, true},
      {"armed and behind, parity differs", 10, true, kNow - 10, false, 0, kNow - 10, true},
      {"not armed", 10, false, 0, true, 0, 1010, true},
      {"armed too far ahead", 10, true, kNow + 11, true, 0, 1010, true},
  };
  std::vector<Adapter> adapters = openAll({{gxn_qebc, Up::kCopper}});
  const Adapter& a = adapters[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    a.handle->TimesyncInfo.SdpDelay = c.period;
    a.clock().set(kNow);
    a.regs().set(kAux, c.armed ? 1 : 0);
    a.regs().set(kTargetLow, static_cast<uint32_t>(c.target));
    a.regs().set(kTargetHigh, 0);
    // Bit 18 of register 0 supplies the parity that the multiple's number is compared with.
    a.regs().set(0x00000, c.parityBit ? 1u << 18 : 0);
    EXPECT_EQ(OxlTimesyncIncrementTargetTimeClock(a.handle), c.status);
    EXPECT_EQ(a.regs().value(kTargetLow), c.targetAfter);
    EXPECT_EQ((a.regs().value(kAux) & 1) != 0, c.armedAfter);
  }
  // Armed at 1010: reached once the clock gets there.
  EXPECT_FALSE(a.clock().reached());
  // This relies on the table's last row, which leaves the clock at 1000 and the target armed at
  // 1010. Twenty nanoseconds later the clock has passed it.
  machine.clock().advanceBy(20);
  EXPECT_TRUE(a.clock().reached());
}

// Latched, non-zero stamps in both directions, or the ones a case leaves out.
void latch(const sim::NicRegisters& constRegs, bool rx, bool tx, uint32_t rxStamp = 0x100, uint32_t txStamp = 0x80) {
  // Writes the state of a received and a sent stamp straight into the registers, without a frame.
  // The enable bit 0x10 stays on, and bit 0 alone says whether a stamp is held.
  auto& r = const_cast<sim::NicRegisters&>(constRegs);
  r.set(kRxControl, 0x10 | (rx ? 1 : 0));
  r.set(kRxLow, rxStamp);
  r.set(kRxHigh, 0);
  r.set(kTxControl, 0x10 | (tx ? 1 : 0));
  r.set(kTxLow, txStamp);
  r.set(kTxHigh, 0);
}

TEST_F(Timesync, ThePacketCheckWantsBothStamps) {
  struct Case {
    const char* what;
    bool rx, tx;
    uint32_t rxStamp, txStamp;
    bool passes;
  };
  const Case cases[] = {
      {"both", true, true, 0x100, 0x80, true},
      {"no receive stamp", false, true, 0x100, 0x80, false},
      {"no transmit stamp", true, false, 0x100, 0x80, false},
      {"a zero receive stamp", true, true, 0, 0x80, false},
      {"a zero transmit stamp", true, true, 0x100, 0, false},
  };
  // A copper link keeps the SerDes erratum out of this test, so a missing transmit stamp fails at
  // the first check.
  std::vector<Adapter> adapters = openAll({{gxn_qebb, Up::kCopper}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    latch(adapters[0].regs(), c.rx, c.tx, c.rxStamp, c.txStamp);
    // A latched flag is not enough: a stamp of zero fails just as a missing one does.
    EXPECT_EQ(OxlCheckValidTimeStamp(adapters[0].handle), c.passes ? 0u : OxlCode(OXL_CODE_REGISTER_TEST_FAILED));
  }
}

TEST_F(Timesync, TheSerdesErratumPasses99ChecksWithoutATransmitStampPerAdapter) {
  std::vector<Adapter> adapters = openAll({{gxn_qebb, Up::kSerdes}, {gxn_qebb, Up::kSerdes}});
  // The tolerance applies to this media type, so the counts below mean nothing unless the link is
  // seen as SerDes.
  ASSERT_EQ(OxlGetMediaType(adapters[0].handle), OXL_MEDIA_TYPE_INTERNAL_SERDES);
  // The stamps are put back before each check, so what an earlier check read from the registers
  // cannot affect the next.
  auto check = [&](const Adapter& a, bool tx) {
    latch(a.regs(), true, tx);
    return OxlCheckValidTimeStamp(a.handle);
  };
  const OXL_STATUS failed = OxlCode(OXL_CODE_REGISTER_TEST_FAILED);
  // The two adapters count apart: 60 checks each pass.
  for (int i = 0; i < 60; ++i) {
    ASSERT_EQ(check(adapters[0], false), 0u) << i;
    ASSERT_EQ(check(adapters[1], false), 0u) << i;
  }
  for (int i = 60; i < 99; ++i) ASSERT_EQ(check(adapters[0], false), 0u) << i;
  EXPECT_EQ(check(adapters[0], false), failed);  // the 100th in a row
  EXPECT_EQ(check(adapters[0], false), failed);  // and on, until a stamp comes
  // A transmit stamp passes and resets the count, so the next check without one is again the
  // first. The other adapter is only at its 61st and passes too.
  EXPECT_EQ(check(adapters[0], true), 0u);
  EXPECT_EQ(check(adapters[0], false), 0u);  // counting from 1 again
  EXPECT_EQ(check(adapters[1], false), 0u);
}

TEST_F(Timesync, TheDefaultsAreMasterAtTheFinestResolution) {
  std::vector<Adapter> adapters = openAll({{gxn_qoxc, Up::kOpenOnly}, {gxn_qebf, Up::kOpenOnly}});
  const OXL_TIMESYNC_PERIOD_UNIT units[] = {OXL_TIMESYNC_FEMTO_SECONDS, OXL_TIMESYNC_NANO_SECONDS};
  for (size_t i = 0; i < adapters.size(); ++i) {
    OXL_ADAPTER_HANDLE h = adapters[i].handle;
    // Mode and clock output are first set to the opposite of their defaults, so the test fails if
    // the call leaves them alone.
    h->TimesyncInfo.Mode = OXL_TIMESYNC_MODE_SLAVE;
    h->TimesyncInfo.EnableSdpClock = TRUE;
    ASSERT_EQ(_OxlGxmSetupTimesyncDefaults(h), 0u);
    EXPECT_EQ(h->TimesyncInfo.Mode, OXL_TIMESYNC_MODE_MASTER);
    EXPECT_EQ(h->TimesyncInfo.SystemTimerResolution.Value, 1u);
    EXPECT_EQ(h->TimesyncInfo.SystemTimerResolution.Unit, units[i]);
    EXPECT_FALSE(h->TimesyncInfo.EnableSdpClock);
  }
}

// A PTP frame sent on the rings and looped back latches both stamps, taken
// when it left and when it came back.
class TimesyncLoopback : public RingsTest {};

TEST_P(TimesyncLoopback, ALoopedBackPtpFrameLatchesBothStamps) {
  const unsigned types[] = {gxn_qebb, gxn_qebc};
  std::vector<sim::GxnDevice> devices;
  for (unsigned type : types) devices.push_back(addGxn(gxnAt(devices.size(), type)));
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < devices.size(); ++i) {
    SCOPED_TRACE(types[i]);
    OXL_ADAPTER_HANDLE h = startRings(devices[i]);
    ASSERT_NE(h, nullptr);
    // Here timestamping is switched on through the offload mode, the way a caller would, instead
    // of the setup function used above.
    ASSERT_EQ(OxlSetOffloadMode(h, OXL_OFFLOAD_TIMESYNC), 0u);
    std::vector<UINT8> frame = ptpFrame(0x0102);
    // The ordinary frame has the same length as the PTP frame, so length cannot be what decides
    // whether a stamp is taken. The transmit gets a copy, and the original stays for the
    // comparison.
    const std::vector<UINT8> plain = testFrame(static_cast<UINT32>(frame.size()), 1);
    std::vector<UINT8> sent = plain;
    ASSERT_EQ(OxlTransmitDataOnQueueAndConfirm(h, 0, sent.data(), static_cast<UINT32>(sent.size()), 100, nullptr), 0u);
    // Receiving it also empties the ring, so the next frame received is the PTP one.
    EXPECT_EQ(receive(h).bytes, plain);
    UINT64 stamp = 0;
    EXPECT_EQ(OxlTimesyncGetTxPacketTimestamp(h, &stamp), OxlCode(OXL_CODE_NO_TIMESTAMP));  // not a PTP frame

    std::copy(plain.begin(), plain.begin() + 12, frame.begin());  // the addresses the receive filter takes
    const UINT64 before = devices[i].systemTime->now();
    ASSERT_EQ(OxlTransmitDataOnQueueAndConfirm(h, 0, frame.data(), static_cast<UINT32>(frame.size()), 100, nullptr),
              0u);
    EXPECT_EQ(receive(h).bytes, frame);
    UINT64 tx = 0, rx = 0;
    ASSERT_EQ(OxlTimesyncGetTxPacketTimestamp(h, &tx), 0u);
    ASSERT_EQ(OxlTimesyncGetRxPacketTimestamp(h, &rx), 0u);
    // The frame's way through the rings may take time, so the stamps are only ordered: not before
    // the send, receive not before transmit, and neither later than now. Clocks of these two types
    // may differ in unit, but each is compared with itself.
    EXPECT_GE(tx, before);
    EXPECT_GE(rx, tx);
    EXPECT_LE(rx, devices[i].systemTime->now());
    UINT16 sequence = 0;
    EXPECT_EQ(OxlTimesyncGetRxSequenceId(h, &sequence), 0u);
    EXPECT_EQ(sequence, 0x0102u);
    ASSERT_EQ(OxlSetOffloadMode(h, 0), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, TimesyncLoopback, testing::Values(Mode::Driver), modeName);

}  // namespace
}  // namespace oxltest
