// Module 0's statistics, LEDs, thermal state and firmware answers on the
// server family and on the types whose conditions differ: the sweep's
// record by condition column and across calls, the host-interface checksum,
// the LED toggle and blinks in virtual time, the thermal records,
// overheating, firmware status and version texts bounded to their longest
// form.
#include <cstring>
#include <string>
#include <vector>

#include "oxl/adapters/module0/gxm_stats.h"
#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/module0/server_nvm.h"

namespace oxltest {
namespace {

const OXL_STATUS kNotEnoughSpace = OxlCodeValue(OXL_CODE_NOT_ENOUGH_SPACE);
const OXL_STATUS kNotImplemented = OxlCodeValue(OXL_CODE_NOT_IMPLEMENTED);
const OXL_STATUS kUnavailable = OxlCodeValue(OXL_CODE_RESOURCE_UNAVAILABLE);
// Virtual time counts nanoseconds, so differences of now() are compared with multiples of this.
constexpr uint64_t kMs = 1000 * 1000;

// The tests work on one current device, held in `d`. A test with several devices assigns `d`
// before it goes through regs(), or takes the other device's registers directly.
class ServerStats : public GxnOneTest {
 protected:
  // Every counter register 0x04000-0x0413C holds its own offset plus `bias`.
  void loadCounters(UINT32 bias) {
    // Filling a register with its own address makes a wrong read visible: with a bias of 0x10000,
    // register 0x04080 holds 0x14080, and a field that holds another value came from another
    // register.
    for (UINT32 reg = 0x04000; reg <= 0x0413C; reg += 4) regs().set(reg, reg + bias);
  }
  // Returns a copy of the totals kept on the handle and touches no register, so reading it neither
  // adds to the counts nor changes with later sweeps.
  gxn_hw_stats record(OXL_ADAPTER_HANDLE h) { return _OxlGxmInterface(h)->HwStats; }
};

TEST_F(ServerStats, TheSweepFillsEachConditionColumnByType) {
  struct Case {
    const char* what;
    unsigned type;      // the layer's
    OXL_MAC_TYPE lent;  // a library type no adapter has, lent to it (0: its own)
    bool a, b, c, d, e;
  };
  // The flags a to e say which groups of fields the row's type is expected to fill; fields outside
  // them must stay zero. Columns c and e both expect register 0x0403C, in different fields (htdpmc
  // and cexterr), and no row sets both.
  const Case cases[] = {
      {"server (all, A, B, C, D)", gxn_qebd, 0, true, true, true, true, false},
      {"type 55 (all, A, B, D, E)", gxn_qoxf, 0, true, true, false, true, true},
      {"type 68 (all, A, C, D)", gxn_qebf, 0, true, false, true, true, false},
      {"type 2 (all only), the end of A", gxn_qebd, 2, false, false, false, false, false},
  };
  std::vector<sim::GxnDevice> devices;
  for (const Case& c : cases) devices.push_back(addGxn(gxnAt(devices.size(), c.type)));
  ASSERT_EQ(startIn(Mode::Driverless), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    d = devices[i];
    OXL_ADAPTER_HANDLE h = openGxn(d);
    ASSERT_NE(h, nullptr);
    // The adapter's real type is kept because a lent type must last only for the sweep. Clearing
    // runs before the loan, and the last step of the loop puts the real type back.
    const OXL_MAC_TYPE own = h->OxlMacType;
    // The record accumulates, so it has to be zero before the registers are loaded; a count left
    // from opening would be added in and break the exact comparisons below.
    ASSERT_EQ(OxlClearAdapterStatistics(h), OXL_SUCCESS);
    if (c.lent != 0) h->OxlMacType = c.lent;
    loadCounters(0x10000);
    // The call is told the full size, eight bytes more than the record. The filler 0xA5 right
    // behind the record then shows whether the copy was bounded by the record or by the size the
    // caller gave.
    std::vector<uint8_t> buffer(sizeof(gxn_hw_stats) + 8, 0xA5);
    EXPECT_EQ(OxlGxmGetAdapterStatistics(h, buffer.data(), static_cast<UINT32>(buffer.size())), OXL_SUCCESS);
    const gxn_hw_stats s = record(h);
    // Byte for byte the record, and nothing past it.
    EXPECT_EQ(std::memcmp(buffer.data(), &s, sizeof s), 0);
    EXPECT_EQ(buffer[sizeof s], 0xA5);
    auto v = [](UINT32 reg) { return static_cast<UINT64>(reg + 0x10000); };
    EXPECT_EQ(s.gptc, v(0x04080));
    // A 64-bit count is built from a low and a high register: 0x140C8 + (0x140CC << 32) gives
    // 0x000140CC000140C8, so swapped halves would not match.
    EXPECT_EQ(s.tot, v(0x040C8) + (v(0x040CC) << 32));
    EXPECT_EQ(s.gorc, v(0x04088) + (v(0x0408C) << 32));
    EXPECT_EQ(s.tsctc, c.a ? v(0x040F8) : 0);
    EXPECT_EQ(s.rxerrc, c.a ? v(0x0400C) : 0);
    EXPECT_EQ(s.tncrs, c.b ? v(0x04034) : 0);
    EXPECT_EQ(s.cbtmpc, c.c ? v(0x0402C) : 0);
    EXPECT_EQ(s.htdpmc, c.c ? v(0x0403C) : 0);
    EXPECT_EQ(s.hgotc, c.c ? v(0x04130) + (v(0x04134) << 32) : 0);
    EXPECT_EQ(s.tsctfc, c.a ? v(0x040FC) : 0);
    // This field and tsctfc expect the same register, 0x040FC. The rows that have c also have a,
    // so tsctfc takes 0x140FC first and this field finds zero.
    EXPECT_EQ(s.cbrmpc, c.c && !c.a ? v(0x040FC) : 0);  // cleared by the earlier read
    EXPECT_EQ(s.mgprc, c.d ? v(0x040B4) : 0);
    EXPECT_EQ(s.cexterr, c.e ? v(0x0403C) : 0);
    EXPECT_EQ(s.iac, 0u);
    h->OxlMacType = own;
  }
}

TEST_F(ServerStats, AShortBufferStillCountsAndClearingStartsAfresh) {
  OXL_ADAPTER_HANDLE h = openWith(gxnOf(gxn_qebc));
  ASSERT_EQ(OxlClearAdapterStatistics(h), OXL_SUCCESS);
  loadCounters(0);
  // One byte short is the largest size that must still be refused. The call must leave the filler
  // alone, yet its sweep still has to reach the record on the handle.
  std::vector<uint8_t> shortBuffer(sizeof(gxn_hw_stats) - 1, 0x5A);
  EXPECT_EQ(OxlGetAdapterStatistics(h, shortBuffer.data(), static_cast<UINT32>(shortBuffer.size())),
            kNotEnoughSpace);
  EXPECT_EQ(shortBuffer, std::vector<uint8_t>(sizeof(gxn_hw_stats) - 1, 0x5A));
  // The refused call already read the registers, so they are loaded again to give the second sweep
  // the same amounts. With no bias, register 0x04080 contributes 0x4080 twice and gptc ends at
  // 0x8100.
  loadCounters(0);
  gxn_hw_stats s{};
  EXPECT_EQ(OxlGetAdapterStatistics(h, &s, sizeof s), OXL_SUCCESS);
  EXPECT_EQ(s.gptc, 2u * 0x04080);
  EXPECT_EQ(s.mpc, 2u * 0x04010);
  // Cleared: all zero, then only what accrues.
  EXPECT_EQ(OxlClearAdapterStatistics(h), OXL_SUCCESS);
  const gxn_hw_stats zero{};
  gxn_hw_stats cleared = record(h);
  EXPECT_EQ(std::memcmp(&cleared, &zero, sizeof zero), 0);
  // Only one counter moves after the clearing. That mpc stays 0 shows that its register kept
  // nothing of the 0x4010 loaded earlier.
  regs().set(0x04080, 7);
  EXPECT_EQ(OxlGetAdapterStatistics(h, &s, sizeof s), OXL_SUCCESS);
  EXPECT_EQ(s.gptc, 7u);
  EXPECT_EQ(s.mpc, 0u);
}

TEST(HostInterfaceChecksum, MakesTheBytesSumToZero) {
  struct Case {
    std::vector<uint8_t> bytes;
    UINT8 checksum;
  };
  // The checksum is the negated low byte of the sum. 0x2F + 0xD1 = 0x100, whose low byte is 0;
  // 0x80 + 0x80 + 0x01 = 0x101 leaves 0x01, which negates to 0xFF. A sum that is already 0 modulo
  // 256 gives 0x00.
  const Case cases[] = {
      {{0x2F, 0, 0, 0}, 0xD1},
      {{0, 0, 0, 0}, 0x00},
      {{0x01, 0xFF}, 0x00},
      {{0x80, 0x80, 0x01}, 0xFF},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = c.bytes;
    EXPECT_EQ(_OxlGxmUpdateHostInterfaceChecksum(bytes.data(), static_cast<UINT16>(bytes.size())), c.checksum);
  }
}

// ---- LEDs

constexpr UINT32 kLedCtl = 0x00E00;

// Two ways of switching are covered: the server type goes through the layer, where only a change
// of the register is checked, while the qomd type has exact bits to compare.
TEST_F(ServerStats, TheLedToggleUsesTheLayerOrTheQomdBits) {
  OXL_ADAPTER_HANDLE h = openWith(gxnOf(gxn_qebd));
  regs().set(kLedCtl, 0x12345678);
  EXPECT_EQ(OxlToggleAdapterLed(h, TRUE), OXL_SUCCESS);
  EXPECT_NE(regs().value(kLedCtl), 0x12345678u);  // the layer's LED-on modes
  const sim::GxnDevice qomd = addGxn(gxnAt(1, gxn_qomd));
  OXL_ADAPTER_HANDLE own = openGxn(qomd);
  ASSERT_NE(own, nullptr);
  // The expected bits hold only for this library type, so the test stops here if the adapter was
  // recognised as another.
  ASSERT_EQ(own->OxlMacType, GXM_QOMD);
  sim::NicRegisters& r = *qomd.adapter.registers;
  r.set(kLedCtl, 0x01000001);
  EXPECT_EQ(OxlToggleAdapterLed(own, TRUE), OXL_SUCCESS);
  // Switching on adds 0x00404040, which is bits 6, 14 and 22, and keeps the rest: 0x01000001
  // becomes 0x01404041. Switching off must take away just those bits.
  EXPECT_EQ(r.value(kLedCtl), 0x01404041u);
  EXPECT_EQ(OxlToggleAdapterLed(own, FALSE), OXL_SUCCESS);
  EXPECT_EQ(r.value(kLedCtl), 0x01000001u);
}

TEST_F(ServerStats, BlinkingRunsItsTimeAndPutsTheLedsBack) {
  struct Case {
    const char* what;
    UINT32 seconds, intervalMs;
    OXL_STATUS status;
    uint64_t atLeastMs;
  };
  const Case cases[] = {
      {"one second", 1, 250, OXL_SUCCESS, 1000},
      {"no time", 0, 250, OXL_BAD_PARAMETER, 0},
      {"no interval", 1, 0, OXL_BAD_PARAMETER, 0},
  };
  OXL_ADAPTER_HANDLE h = openWith(gxnOf(gxn_qebd), GXM_INIT_NVM);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    regs().set(kLedCtl, 0x07060504);
    const uint64_t at = now();
    // The call goes straight through the adapter's function table. A zero duration or interval
    // must be refused before time passes or the LEDs change.
    EXPECT_EQ(h->NdiFunctions.OxlFuncBlinkAdapterLed(h, c.seconds, c.intervalMs), c.status);
    EXPECT_GE(now() - at, c.atLeastMs * kMs);
    // The 50 ms of slack leave room for small delays around the blinking; a refused call has to
    // return within the same 50 ms.
    EXPECT_LT(now() - at, (c.atLeastMs + 50) * kMs);
    EXPECT_EQ(regs().value(kLedCtl), 0x07060504u);
  }
}

TEST_F(ServerStats, TheQebdBlinkStepsFollowTheInterval) {
  struct Case {
    const char* what;
    UINT32 seconds, intervalMs;
    unsigned patterns;  // LED writes before the restore
    uint64_t ms;
  };
  // A step is a sixteenth of the interval but at least 100 ms, and a period is 16 steps. The
  // duration is raised to at least four periods, and a round runs while time remains after its
  // period is subtracted. From 6400 ms that leaves 4800, 3200 and 1600, then 0, hence three
  // rounds.
  const Case cases[] = {
      // Below 1600 ms: 100 ms steps, 1600 ms periods, at least 6400 ms.
      {"1000 ms", 1, 1000, 3 * 16, 3 * 16 * 100},
      // 1700 ms: 106 ms steps, 1696 ms periods, at least 6784 ms.
      {"1700 ms", 1, 1700, 3 * 16, 3 * 16 * 106},
      // 10000 ms: rounds while 8400, 6800, 5200, 3600, 2000 and 400 ms remain.
      {"ten seconds at 100 ms", 10, 100, 6 * 16, 6 * 16 * 100},
  };
  OXL_ADAPTER_HANDLE h = openWith(gxnOf(gxn_qebd));
  std::vector<UINT32> writes;
  // The hook sees what the library writes. The test's own set() below does not reach it, as the
  // first recorded value is the first pattern and not 0x0A0B0C0D.
  regs().onWrite(kLedCtl, [&](uint32_t value) { writes.push_back(value); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writes.clear();
    regs().set(kLedCtl, 0x0A0B0C0D);
    const uint64_t at = now();
    EXPECT_EQ(OxlBlinkAdapterLeds(h, c.seconds, c.intervalMs), OXL_SUCCESS);
    EXPECT_EQ(now() - at, c.ms * kMs);
    ASSERT_EQ(writes.size(), c.patterns + 1);
    // The patterns count from 0 to 15 in binary, one bit for each LED byte: 0x0E for a clear bit,
    // 0x0F for a set one. Step 5 is 0101, which gives 0x0E0F0E0F.
    EXPECT_EQ(writes[0], 0x0E0E0E0Eu);
    EXPECT_EQ(writes[15], 0x0F0F0F0Fu);
    EXPECT_EQ(writes[5], 0x0E0F0E0Fu);
    EXPECT_EQ(writes.back(), 0x0A0B0C0Du);
  }
}

// ---- Thermal state

TEST_F(ServerStats, ThermalDataReachesTheCallersRecord) {
  sim::GxnOptions o = gxnOf(gxn_qebd);
  o.emcSensor = true;
  // Word 0x3E holds 0x0100, the place of the two words that follow it in the list.
  o.server.nvm = nvmImageOf(1024, {{0x3E, 0x0100}, {0x0100, 0x0001}, {0x0101, 0x0850}});
  OXL_ADAPTER_HANDLE h = openWith(o);
  EXPECT_EQ(gxn_setup_init_funcs(hwOf(h), true), GXN_SUCCESS);  // the I2C byte operations, as a traffic open has them
  // The two sensors get different temperatures from different sources, one over the two-wire bus
  // and one from register 0x08100, so swapped entries would show.
  d.twoWire->emc->setTemperature(0, 0x2C);
  regs().set(0x08100, 0x33);
  OXL_THERMAL_DATA data{};
  EXPECT_EQ(OxlReadThermalData(h, &data), OXL_SUCCESS);
  EXPECT_EQ(data.Sensors[0].Temp, 0x33);
  EXPECT_EQ(data.Sensors[0].Location, hwOf(h)->mac.thermal_sensor_data.sensor[0].location);
  EXPECT_EQ(data.Sensors[1].Temp, 0x2C);
  // Another function: the layer refuses and the record stays.
  hwOf(h)->bus.func = 1;
  // The preset 0x77 tells a record left alone from one that was zeroed or filled on the failure
  // path.
  OXL_THERMAL_DATA kept{};
  kept.Sensors[0].Temp = 0x77;
  EXPECT_EQ(OxlReadThermalData(h, &kept), kNotImplemented);
  EXPECT_EQ(kept.Sensors[0].Temp, 0x77);
}

TEST_F(ServerStats, OverheatingFollowsTheThermalStatus) {
  struct Case {
    const char* what;
    UINT32 status, maxOp, cautionLow, caution;
    OXL_OVH_MITIGATION_TYPES mitigation;
    BOOLEAN overheated;
  };
  // Bit 24 of a threshold register enables its interrupt.
  constexpr UINT32 on = 1u << 24;
  // Status bits 13, 21 and 29 pair with the registers at 0x0810C, 0x08108 and 0x08104. The enable
  // bit decides only the mitigation: with bit 13 set and just the other two registers enabled, no
  // action is reported although the adapter still counts as overheated. Bits 0 and 1 choose power
  // down or throttling and do not count as overheating.
  const Case cases[] = {
      {"nothing", 0, on, on, on, OXL_OVH_MITIGATION_NO_ACTION, FALSE},
      {"power down", 0x3, 0, 0, 0, OXL_OVH_MITIGATION_ADAPTER_POWER_DOWN, FALSE},
      {"throttling", 0x2, 0, 0, 0, OXL_OVH_MITIGATION_LINK_TROTTLINK, FALSE},
      {"caution, enabled", 1u << 13, 0, 0, on, OXL_OVH_MITIGATION_HOST_INTERRUPT, TRUE},
      {"caution, not enabled", 1u << 13, on, on, 0, OXL_OVH_MITIGATION_NO_ACTION, TRUE},
      {"low caution", 1u << 21, 0, on, 0, OXL_OVH_MITIGATION_HOST_INTERRUPT, TRUE},
      {"max op", 1u << 29, on, 0, 0, OXL_OVH_MITIGATION_HOST_INTERRUPT, TRUE},
  };
  OXL_ADAPTER_HANDLE h = openWith(gxnOf(gxn_qebd));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    regs().set(0x08110, c.status);
    regs().set(0x08104, c.maxOp);
    regs().set(0x08108, c.cautionLow);
    regs().set(0x0810C, c.caution);
    OXL_OVH_MITIGATION_TYPES mitigation = OXL_OVH_MITIGATION_LAST_ACTION;
    EXPECT_EQ(OxlGetOverheatingMitigation(h, &mitigation), OXL_SUCCESS);
    EXPECT_EQ(mitigation, c.mitigation);
    // 7 is neither TRUE nor FALSE, so an output the call did not write cannot pass for an answer.
    BOOLEAN overheated = 7;
    EXPECT_EQ(OxlCheckOverheating(h, &overheated), OXL_SUCCESS);
    EXPECT_EQ(overheated, c.overheated);
  }
  // Without the hardware semaphore nothing is read.
  d.swsm->holdSmbiElsewhere();
  OXL_OVH_MITIGATION_TYPES mitigation = OXL_OVH_MITIGATION_LAST_ACTION;
  EXPECT_EQ(OxlGetOverheatingMitigation(h, &mitigation), kUnavailable);
  EXPECT_EQ(mitigation, OXL_OVH_MITIGATION_LAST_ACTION);
  BOOLEAN overheated = 7;
  EXPECT_EQ(OxlCheckOverheating(h, &overheated), kUnavailable);
  EXPECT_EQ(overheated, 7);
}

// ---- Firmware

TEST_F(ServerStats, FirmwareStatusIsBit15) {
  OXL_ADAPTER_HANDLE h = openWith(gxnOf(gxn_qebd));
  OXL_FIRMWARE_STATUS status = OXL_FIRMWARE_STATUS_INVALID;
  regs().set(0x05B54, 1u << 15);
  EXPECT_EQ(_OxlQebfGetFirmwareStatus(h, &status), OXL_SUCCESS);
  EXPECT_EQ(status, OXL_FIRMWARE_STATUS_VALID);
  // With the other 31 bits set and bit 15 clear, the answer must be invalid, so no other bit may
  // count. The status still holds VALID from the call before, which proves that this one writes
  // it.
  regs().set(0x05B54, ~(1u << 15));
  EXPECT_EQ(_OxlQebfGetFirmwareStatus(h, &status), OXL_SUCCESS);
  EXPECT_EQ(status, OXL_FIRMWARE_STATUS_INVALID);
  EXPECT_EQ(_OxlQebfGetFirmwareStatus(h, nullptr), OXL_BAD_PARAMETER);
}

TEST_F(ServerStats, TheQebdFirmwareVersionStaysWithinItsLongestForm) {
  struct Case {
    const char* what;
    uint16_t date, year, revision;
    const char* text;
  };
  // The fields are single bytes printed in decimal. 0x0C1F splits into 12 and 31, 0x0012 gives 18,
  // and 0x0203 gives 2.3. The year uses only its low byte, so 0xFFFF prints as 255 and the longest
  // text is 28 characters plus the terminator.
  const Case cases[] = {
      {"a release", 0x0C1F, 0x0012, 0x0203, "DATE:12-31-18 REV:2.3"},
      {"every field at its widest", 0xFFFF, 0xFFFF, 0xFFFF, "DATE:255-255-255 REV:255.255"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    // The firmware module at 0x60 points to its patch module at 0x80.
    sim::GxnOptions o = gxnAt(i, gxn_qebd);
    o.server.nvm = nvmImageOf(1024, {{0x51, 0x60}, {0x61, 0x80}, {0x85, c.date}, {0x86, c.year}, {0x87, c.revision}});
    d = addGxn(o);
    // The simulated system starts once, with the first device. The second is added while it runs,
    // at its own position.
    if (i == 0) {
      ASSERT_EQ(startIn(Mode::Driverless), 0u);
    }
    OXL_ADAPTER_HANDLE h = openGxn(d, GXM_INIT_NVM);
    ASSERT_NE(h, nullptr);
    // Four filler characters lie behind the size the library declares for this text. They must
    // survive even the widest version.
    std::vector<CHAR> buffer(GXM_QEBD_FIRMWARE_VERSION_SIZE + 4, '#');
    EXPECT_EQ(OxlGetFirmwareVersion(h, buffer.data()), OXL_SUCCESS);
    EXPECT_STREQ(buffer.data(), c.text);
    EXPECT_EQ(std::string(buffer.begin() + GXM_QEBD_FIRMWARE_VERSION_SIZE, buffer.end()), "####");
  }
}

}  // namespace
}  // namespace oxltest
