// Module 0's capability and identity answers on each server type through
// the public API (and the table's slots where the API has no forwarder):
// MSI-X, IPsec, MACsec, filters, RSS, the receive-address count, the PHY
// reset block, the SFP type, the chip identity fuses, the ECC switch, the
// chipset LAN's circuit-breaker window and its jumbo-frame switch.
#include <algorithm>
#include <iterator>
#include <vector>

#include "oxl/adapters/module0/gxm_queries.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/os/oxl_status.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "tests/oxl/adapters/module0/chipset_test.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {
namespace {

// Asks opened functions what they are and what they can do, and checks the answers against tables
// or against values planted in simulated registers and in the layer's state. The first fixture
// runs with and without the driver and can open several types at once; the identity tests open a
// function and change its state between questions. The circuit-breaker fixture adds a small model
// of the command window to its devices and counts commands, which tells windowed accesses from
// plain ones.
const OXL_STATUS kNotImplemented = OxlCodeValue(OXL_CODE_NOT_IMPLEMENTED);
const OXL_STATUS kTimeout = OxlCodeValue(OXL_CODE_TIMEOUT_ERROR);

// One row of expected answers. tupleFilters is compared only for types other than gxn_qeba, and
// when rss is false the RSS question is not asked.
struct TypeCase {
  unsigned type;  // the layer's
  UINT32 msixMask;
  UINT32 maxSa;
  BOOLEAN linkSec;
  UINT32 tupleFilters;
  bool rss;  // the slot is the type's
};
// As bit sets, 0xC0000F0F is bits 0-3, 8-11, 30 and 31, while 0x01FFFFFF is the 25 bits 0-24.
constexpr TypeCase kTypes[] = {
    {gxn_qeba, 0xC0000F0F, 0, FALSE, 0, false},  {gxn_qebb, 0x01FFFFFF, 256, TRUE, 0, false},
    {gxn_qebc, 0x01FFFFFF, 256, TRUE, 8, true},  {gxn_qebd, 0x01FFFFFF, 256, TRUE, 8, true},
    {gxn_qebe, 0x01FFFFFF, 256, TRUE, 8, true},
};

class ServerQueries : public GxnModeTest {
 protected:
  // Adds the devices before the library starts and opens them in the same order, so handles[i] and
  // regs(i) are the same function. It starts the library itself, so a test calls it once.
  std::vector<OXL_ADAPTER_HANDLE> openEach(const std::vector<unsigned>& types, UINT32 flags = 0) {
    for (size_t i = 0; i < types.size(); ++i) devices.push_back(addGxn(gxnAt(i, types[i])));
    EXPECT_EQ(startInMode(), 0u);
    std::vector<OXL_ADAPTER_HANDLE> handles;
    for (const sim::GxnDevice& device : devices) {
      handles.push_back(openGxn(device, flags));
      EXPECT_NE(handles.back(), nullptr);
    }
    return handles;
  }
  OXL_ADAPTER_HANDLE openOne(unsigned type = gxn_qebd, UINT32 flags = 0) { return openEach({type}, flags)[0]; }
  sim::NicRegisters& regs(size_t i = 0) { return *devices[i].adapter.registers; }
  std::vector<sim::GxnDevice> devices;
};

TEST_P(ServerQueries, EachTypeAnswersItsCapabilities) {
  // Every type driverless; the driver mode opens one (each open scans the bus).
  std::vector<unsigned> types;
  for (const TypeCase& c : kTypes)
    if (!hasDriver() || c.type == gxn_qebd) types.push_back(c.type);
  const std::vector<OXL_ADAPTER_HANDLE> handles = openEach(types);
  for (size_t i = 0; i < types.size(); ++i) {
    // The row is looked up by type, not by index: with the driver, types holds gxn_qebd alone, at
    // index 0, while its row in kTypes is at index 3.
    const TypeCase& c =
        *std::find_if(std::begin(kTypes), std::end(kTypes), [&](const TypeCase& t) { return t.type == types[i]; });
    SCOPED_TRACE(testing::Message() << "type " << c.type);
    OXL_ADAPTER_HANDLE h = handles[i];
    EXPECT_EQ(OxlGetMsixMemorySize(h), 0x4000u);
    EXPECT_EQ(OxlGetAdapterMsiXInterruptMask(h), c.msixMask);
    EXPECT_EQ(OxlGetAdapterFamily(h), 0u);
    EXPECT_EQ(OxlGetNumberOfRarEntries(h), hwOf(h)->mac.rar_entry_count);
    EXPECT_NE(OxlGetNumberOfRarEntries(h), 0u);
    EXPECT_EQ(h->NdiFunctions.OxlFuncGetIpSecMaxSaCount(h), c.maxSa);
    EXPECT_EQ(h->NdiFunctions.OxlFuncIsLinkSecCapable(h), c.linkSec);
    if (c.type != gxn_qeba) {
      EXPECT_EQ(OxlGetFilterCount(h, OXL_HW_FILTER_TYPE_ETHER), 8u);
      EXPECT_EQ(OxlGetFilterCount(h, OXL_HW_FILTER_TYPE_TUPLE), c.tupleFilters);
      EXPECT_EQ(OxlGetFilterCount(h, OXL_HW_FILTER_TYPE_FLOW_DIRECTION), 0u);
    }
    if (c.rss) {
      UINT32 queues = 99, entries = 99;
      EXPECT_EQ(_OxlGetRssHwSpecs(h, &queues, &entries), OXL_SUCCESS);
      EXPECT_EQ(queues, 8u);
      EXPECT_EQ(entries, 128u);
      // VMDq on: no queues, the table size left alone.
      h->RssInfo.VmdqEnabled = TRUE;
      entries = 99;
      // The call must still write queues, which holds 8 from the call before, but not entries,
      // which is back at 99.
      EXPECT_EQ(_OxlGetRssHwSpecs(h, &queues, &entries), OXL_SUCCESS);
      EXPECT_EQ(queues, 0u);
      EXPECT_EQ(entries, 99u);
    }
    // The count 0x023 starts at bit 8. The ones in bits 0-7 and from bit 17 up must not leak into
    // the answer.
    regs(i).set(0x0B408, 0xFFFE23FF);
    EXPECT_EQ(h->NdiFunctions.OxlFuncGetUsedSaCount(h), 0x023u);
  }
}

TEST_P(ServerQueries, PhyResetBlockIsAskedOnlyWithItsInitFlag) {
  const std::vector<OXL_ADAPTER_HANDLE> handles = openEach({gxn_qebd}, 0x00000010);
  regs(0).set(0x05820, 1u << 18);
  EXPECT_TRUE(OxlCheckIfPhyResetIsBlocked(handles[0]));
  // Every bit but 18 is set, so the answer has to depend on that bit alone.
  regs(0).set(0x05820, ~(1u << 18));
  EXPECT_FALSE(OxlCheckIfPhyResetIsBlocked(handles[0]));
  regs(0).set(0x05820, 1u << 18);
  // Bit 18 is set again, so the false answer now comes from the missing flag and not from the
  // register.
  handles[0]->InitFlags &= ~0x00000010u;
  EXPECT_FALSE(OxlCheckIfPhyResetIsBlocked(handles[0]));
}

INSTANTIATE_TEST_SUITE_P(Modes, ServerQueries, GXN_DRIVER_AND_DRIVERLESS);

using ServerIdentity = GxnOneTest;

TEST_F(ServerIdentity, SfpTypeFollowsThePluggedModuleAndTheMedia) {
  struct Case {
    const char* what;
    BOOLEAN plugged;
    gxn_media_type media;
    OXL_SFP_TYPE type;
  };
  const Case cases[] = {
      {"no module", FALSE, gxn_media_type_copper, OXL_SFP_TYPE_NOT_PRESENT},
      {"copper", TRUE, gxn_media_type_copper, OXL_SFP_TYPE_CU},
      {"fibre", TRUE, gxn_media_type_fiber, OXL_SFP_TYPE_FIBER},
      {"SerDes", TRUE, gxn_media_type_internal_serdes, OXL_SFP_TYPE_FIBER},
      {"unknown", TRUE, gxn_media_type_unknown, OXL_SFP_TYPE_UNKNOWN},
  };
  OXL_ADAPTER_HANDLE h = openWith(gxnOf(gxn_qebd));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Flag and media are written straight into the layer's state, so no module has to be
    // simulated. The first row has copper media but no module, which shows that the flag outweighs
    // the media.
    hwOf(h)->dev_spec._Qeba.module_plugged = c.plugged;
    hwOf(h)->phy.media_type = c.media;
    EXPECT_EQ(OxlGetSfpType(h), c.type);
    EXPECT_EQ(_OxlGxmIsSfpModulePlugged(h), c.plugged);
  }
  // A type with no module flag (the chipset LAN) has no module, whatever
  // its state's bytes hold.
  OXL_ADAPTER_HANDLE chipset = openGxn(addGxn(chipsetOf(kindOf(gxn_qoxf), 1)));
  ASSERT_NE(chipset, nullptr);
  ASSERT_EQ(chipset->OxlMacType, GXM_QOXF);
  BOOLEAN& flag = hwOf(chipset)->dev_spec._Qeba.module_plugged;
  // The flag lies in the part of the state named for another type, so the chipset handle's own
  // value is saved here and put back at the end.
  const BOOLEAN own = flag;
  flag = TRUE;
  EXPECT_EQ(_OxlGxmIsSfpModulePlugged(chipset), FALSE);
  EXPECT_EQ(OxlGetSfpType(chipset), OXL_SFP_TYPE_NOT_PRESENT);
  flag = own;
}

// The fuses of a chip identity: each field stored bit-reversed in its range.
struct Ult {
  UINT8 fab, year, week;
  UINT16 waferLot;
  UINT32 lotNumber;
  UINT8 lotRun, x, y, parity;
};
// Mirrors the low n bits, bit i moving to n-1-i, and drops what lies above them. With n at 6, week
// 37 is 100101 and becomes 101001, or 41.
uint64_t reversed(uint64_t value, unsigned n) {
  uint64_t out = 0;
  for (unsigned i = 0; i < n; ++i)
    if (value & (1ull << i)) out |= 1ull << (n - 1 - i);
  return out;
}
// Packs fab, year, week, wafer lot, lot, x, y and parity from bits 0, 2, 6, 12, 22, 36, 43 and 50.
// Lot number and run are mirrored as one 14-bit value, so the run lands above the number, in bits
// 32-35, and falls into the high register. Parity is widened first because a shift by 50 exceeds
// the width of an int.
uint64_t fusesOf(const Ult& u) {
  return reversed(u.fab, 2) | reversed(u.year, 4) << 2 | reversed(u.week, 6) << 6 | reversed(u.waferLot, 10) << 12 |
         reversed(static_cast<uint64_t>(u.lotNumber) << 4 | u.lotRun, 14) << 22 | reversed(u.x, 7) << 36 |
         reversed(u.y, 7) << 43 | static_cast<uint64_t>(u.parity) << 50;
}

TEST_F(ServerIdentity, ChipIdentityFusesDecodeToTheirFields) {
  struct Case {
    const char* what;
    Ult fuses;
    OXL_STATUS status;
    BOOLEAN valid;
    // Bit 6 of a coordinate is its sign and the low six bits its size: 0x45 gives 5 with the
    // negative flag set, and 0x40 gives 0 with it set.
    UINT8 x, y;
    BOOLEAN xNegative, yNegative;
  };
  // Years 6 and 12 are accepted, 5 and 13 are not. The refused rows still expect the other fields
  // decoded, with Valid left at the 7 planted before the call.
  const Case cases[] = {
      {"year 6, positive", {2, 6, 37, 0x2A5, 0x3C1, 9, 0x21, 0x15, 1}, OXL_SUCCESS, TRUE, 0x21, 0x15, FALSE, FALSE},
      {"year 12, both negative", {1, 12, 1, 0x001, 0x200, 1, 0x45, 0x7F, 0}, OXL_SUCCESS, TRUE, 0x05, 0x3F, TRUE,
       TRUE},
      {"year 13: filled but not valid", {3, 13, 52, 0x3FF, 0x3FF, 15, 0x41, 0x02, 1}, kNotImplemented, 7, 0x01, 0x02,
       TRUE, FALSE},
      {"year 5: filled but not valid", {0, 5, 2, 0x100, 0x001, 0, 0x00, 0x40, 0}, kNotImplemented, 7, 0x00, 0x00,
       FALSE, TRUE},
  };
  OXL_ADAPTER_HANDLE h = openWith(gxnOf(gxn_qebc));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t raw = fusesOf(c.fuses);
    regs().set(0x05B7C, static_cast<uint32_t>(raw));
    regs().set(0x05B80, static_cast<uint32_t>(raw >> 32));
    // Through the slot: the device API clears the record before it.
    OXL_ULT_DATA data{};
    data.Valid = 7;
    EXPECT_EQ(h->NdiFunctions.OxlFuncGetUltData(h, &data), c.status);
    EXPECT_EQ(data.Valid, c.valid);
    EXPECT_EQ(data.Raw, raw);
    EXPECT_EQ(data.Ult.Fab, c.fuses.fab);
    EXPECT_EQ(data.Ult.Year, c.fuses.year);
    EXPECT_EQ(data.Ult.WorkWeek, c.fuses.week);
    EXPECT_EQ(data.Ult.WaferLot, c.fuses.waferLot);
    EXPECT_EQ(data.Ult.LotNumber, c.fuses.lotNumber);
    EXPECT_EQ(data.Ult.LotRun, c.fuses.lotRun);
    EXPECT_EQ(data.Ult.XLocation, c.x);
    EXPECT_EQ(data.Ult.YLocation, c.y);
    EXPECT_EQ(data.Ult.XLocationNegative, c.xNegative);
    EXPECT_EQ(data.Ult.YLocationNegative, c.yNegative);
    EXPECT_EQ(data.Ult.Parity, c.fuses.parity);
  }
  // The API reaches the same decoder.
  const uint64_t raw = fusesOf(cases[0].fuses);
  regs().set(0x05B7C, static_cast<uint32_t>(raw));
  regs().set(0x05B80, static_cast<uint32_t>(raw >> 32));
  OXL_ULT_DATA viaApi{};
  EXPECT_EQ(OxlGetUltData(h, &viaApi), OXL_SUCCESS);
  EXPECT_EQ(viaApi.Valid, TRUE);
  EXPECT_EQ(viaApi.Ult.LotNumber, cases[0].fuses.lotNumber);
  // No fuses, or a type below the server families: nothing written.
  regs().set(0x05B7C, 0);
  regs().set(0x05B80, 0);
  OXL_ULT_DATA untouched{};
  // The mark in Raw shows that empty fuses leave the record alone, unlike the refusals for years 5
  // and 13 above, which fill it.
  untouched.Raw = 0x1234;
  EXPECT_EQ(h->NdiFunctions.OxlFuncGetUltData(h, &untouched), kNotImplemented);
  EXPECT_EQ(untouched.Raw, 0x1234u);
  const sim::GxnDevice chipset = addGxn(chipsetOf(kindOf(gxn_qoxf), 1));
  OXL_ADAPTER_HANDLE below = openGxn(chipset);
  ASSERT_NE(below, nullptr);
  ASSERT_EQ(below->OxlMacType, GXM_QOXF);
  // Fuses that would decode, were they read.
  chipset.adapter.registers->defineIfNew(0x05B7C);
  chipset.adapter.registers->defineIfNew(0x05B80);
  // 0x18 has 0110 in the year's bits 2-5, which mirrors to 6, an accepted year, so the refusal
  // must come from the adapter's type.
  chipset.adapter.registers->set(0x05B7C, 0x18);
  EXPECT_EQ(_OxlGxmGetUltData(below, &untouched), kNotImplemented);
  EXPECT_EQ(untouched.Raw, 0x1234u);
}

TEST_F(ServerIdentity, EccSwitchSetsOrClearsBit16Only) {
  struct Case {
    UINT32 before;
    BOOLEAN enable;
    UINT32 after;
  };
  // The all-ones row shows that the other 31 bits survive clearing, and the last row that enabling
  // a bit already set changes nothing.
  const Case cases[] = {
      {0x00000001, TRUE, 0x00010001},
      {0x00010001, FALSE, 0x00000001},
      {0xFFFFFFFF, FALSE, 0xFFFEFFFF},
      {0x00010000, TRUE, 0x00010000},
  };
  OXL_ADAPTER_HANDLE h = openWith(gxnOf(gxn_qebd));
  for (const Case& c : cases) {
    regs().set(0x0100C, c.before);
    EXPECT_EQ(_OxlConfigureEcc(h, c.enable), OXL_SUCCESS);
    EXPECT_EQ(regs().value(0x0100C), c.after);
  }
}

// ---- The chipset LAN's circuit-breaker window

constexpr UINT32 kCbCommand = 0x05B60, kCbOffset = 0x05B64, kCbReadData = 0x05B68, kCbWriteData = 0x05B6C;

class CircuitBreaker : public GxnSideBySideTest {
 protected:
  // Each function gets the window: a command moves one register and shows
  // done, unless stuck.
  std::vector<OXL_ADAPTER_HANDLE> openWindows(const std::vector<sim::GxnOptions>& options) {
    std::vector<OXL_ADAPTER_HANDLE> handles = openEach(options);
    for (sim::GxnDevice& dev : devices) {
      sim::NicRegisters& r = *dev.adapter.registers;
      for (UINT32 reg : {kCbCommand, kCbOffset, kCbReadData, kCbWriteData}) r.defineIfNew(reg);
      // Models the window: the offset register names the target, command 3 copies the write data
      // into it and command 1 copies it into the read data. Done shows as bit 2, so 3 becomes 7
      // and 1 becomes 5. When stuck, nothing moves and the command is not counted.
      r.onWrite(kCbCommand, [this, &r](uint32_t command) {
        if (stuck) return;
        const uint32_t target = r.value(kCbOffset);
        if (command == 3) r.set(target, r.value(kCbWriteData));
        if (command == 1) r.set(kCbReadData, r.value(target));
        r.set(kCbCommand, command | 0x4);
        ++commands;
      });
    }
    return handles;
  }
  bool stuck = false;
  unsigned commands = 0;
};

TEST_F(CircuitBreaker, ChipsetTypesGoThroughTheWindowOthersStraight) {
  const std::vector<OXL_ADAPTER_HANDLE> h = openWindows(
      {gxnOf(gxn_qebd), chipsetOf(kindOf(gxn_qoxa)), chipsetOf(kindOf(gxn_qoxf))});
  // A server type: plain accesses.
  EXPECT_EQ(_OxlWriteCircuitBreakerReg32(h[0], 0x0581C, 0x11), OXL_SUCCESS);
  UINT32 value = 0;
  EXPECT_EQ(_OxlReadCircuitBreakerReg32(h[0], 0x0581C, &value), OXL_SUCCESS);
  EXPECT_EQ(value, 0x11u);
  EXPECT_EQ(commands, 0u);
  // The chipset types, and the range's end, which no adapter has (lent to
  // the last one): through the window.
  struct Case {
    size_t device;
    OXL_MAC_TYPE type;
  };
  for (const Case& c : {Case{1, GXM_QOXA}, Case{2, GXM_QOXF}, Case{2, GXM_CHIPSET_LAST}}) {
    SCOPED_TRACE(c.type);
    OXL_ADAPTER_HANDLE handle = h[c.device];
    sim::NicRegisters& r = *devices[c.device].adapter.registers;
    const OXL_MAC_TYPE own = handle->OxlMacType;
    // Device 2 runs a second time under this type; its own type is put back at the end of the
    // round.
    if (c.type == GXM_CHIPSET_LAST) handle->OxlMacType = c.type;
    ASSERT_EQ(handle->OxlMacType, c.type);
    commands = 0;
    EXPECT_EQ(_OxlWriteCircuitBreakerReg32(handle, 0x0581C, 0x22 + c.type), OXL_SUCCESS);
    EXPECT_EQ(r.value(0x0581C), 0x22u + c.type);
    // The register is changed directly, so the read has to fetch 0x33 and cannot pass by handing
    // back the value just written.
    r.set(0x0581C, 0x33);
    EXPECT_EQ(_OxlReadCircuitBreakerReg32(handle, 0x0581C, &value), OXL_SUCCESS);
    EXPECT_EQ(value, 0x33u);
    EXPECT_EQ(commands, 2u);
    handle->OxlMacType = own;
  }
  // A window that never shows done: 50 polls 2 us apart.
  stuck = true;
  value = 0xABCD;
  uint64_t at = now();
  EXPECT_EQ(_OxlReadCircuitBreakerReg32(h[1], 0x0581C, &value), kTimeout);
  EXPECT_EQ(value, 0xABCDu);
  // 50 polls of 2 us make 100 us, or 100000 in the nanoseconds of now(). This is a lower bound, so
  // extra time spent in the call does not fail the test.
  EXPECT_GE(now() - at, 100u * 1000);
  at = now();
  EXPECT_EQ(_OxlWriteCircuitBreakerReg32(h[1], 0x0581C, 0x44), kTimeout);
  EXPECT_GE(now() - at, 100u * 1000);
}

// ---- The chipset LAN's own switches

using ChipsetSwitches = ChipsetLayer;

// Entries 0-15 and those from 16 up lie in two separate ranges: entry 15 is at 0x0547C, entry 16
// at 0x054E4. An entry's low half is 4 below its high half.
UINT32 rarHighOf(UINT32 i) { return (i < 16 ? 0x05404 : 0x05464) + 8 * i; }

TEST_F(ChipsetSwitches, JumboFramesMarkTheAddressesThenRunTheWorkaround) {
  gxn_hw* hw = openOne(gxn_qoxe);
  ASSERT_NE(hw, nullptr);
  const UINT32 n = OxlGetNumberOfRarEntries(handle);
  ASSERT_GT(n, 0u);
  // The entries start with bit 31 clear, so 0x80001234 afterwards shows that the valid mark was
  // added and the rest kept.
  for (UINT32 i = 0; i < n; ++i) regs().set(rarHighOf(i), 0x00001234);
  regs().set(0x00018, regs().value(0x00018) & ~(1u << 12));
  EXPECT_EQ(OxlConfigureJumboFrames(handle, TRUE), OXL_SUCCESS);
  // The entry past the counted ones takes all ones; it and every one below are valid.
  EXPECT_EQ(regs().value(rarHighOf(n) - 4), 0xFFFFFFFFu);
  // Entries count from 0, so index n is the first beyond the count. Its low half and the 16 bits
  // here give six bytes of FF, and bit 31 marks it valid.
  EXPECT_EQ(regs().value(rarHighOf(n)), 0x8000FFFFu);
  for (UINT32 i = 0; i < n; ++i) EXPECT_EQ(regs().value(rarHighOf(i)), 0x80001234u) << "entry " << i;
  EXPECT_EQ(regs().value(0x00018) & (1u << 12), 1u << 12);
  EXPECT_EQ(regs().value(GXN_RCTL) & (1u << 26), 1u << 26);  // the workaround ran
  // Switching off must clear both bits again; the address entries are not checked a second time.
  EXPECT_EQ(OxlConfigureJumboFrames(handle, FALSE), OXL_SUCCESS);
  EXPECT_EQ(regs().value(0x00018) & (1u << 12), 0u);
  EXPECT_EQ(regs().value(GXN_RCTL) & (1u << 26), 0u);
}

}  // namespace
}  // namespace oxltest
