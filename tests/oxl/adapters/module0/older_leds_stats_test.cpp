// Module 0's statistics and LEDs on the PCI and PCI-X generations and the
// first PCIe family (library types 1-40), each on an adapter of its own
// type: the counter columns only these types read or read differently,
// type 31's LED bits, and the software blinking below type 20 in virtual
// time beside the hardware blink of the types above.
#include <algorithm>
#include <string>
#include <vector>

#include "oxl/adapters/module0/gxm_stats.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "tests/oxl/adapters/module0/legacy_test.h"
#include "tests/oxl/adapters/module0/loopback_test.h"

namespace oxltest {
namespace {

constexpr uint64_t kMs = 1000 * 1000;
constexpr UINT32 kCtrl = 0x00000;
constexpr UINT32 kLedCtl = 0x00E00;

// A function of `type` on `deviceId` (0: the type's first, copper) with the
// EEPROM its family reads.
sim::GxnOptions olderOf(unsigned type, UINT16 deviceId = 0) {
  if (sim::gxnLegacyType(type)) {
    const bool fibre = type == gxn_qapc || (deviceId != 0 && deviceId != GxnDeviceId(type, 0));
    return legacyOf(type, deviceId, fibre);
  }
  sim::GxnOptions o = pcieCopperOf(type);
  o.server.nvm = legacyImage();
  return o;
}

class OlderAdapters : public GxnSideBySideTest {
 protected:
  template <typename Case, size_t N>
  std::vector<OXL_ADAPTER_HANDLE> openCases(const Case (&cases)[N]) {
    std::vector<sim::GxnOptions> options;
    for (const Case& c : cases) options.push_back(olderOf(c.type, c.deviceId));
    return openEach(options, kLegacyHardwareInit | GXM_INIT_NVM);
  }
  sim::NicRegisters& regsOf(size_t i) { return *devices[i].adapter.registers; }
};

// ---- Statistics

TEST_F(OlderAdapters, TheSweepReadsTheColumnsOfEachOlderType) {
  struct Case {
    const char* what;
    unsigned type;
    UINT16 deviceId;
    bool a, d, e;  // above 2 (and B); 7 up; 3-59
  };
  const Case cases[] = {
      {"qapc (1): the common counters only", gxn_qapc, 0, false, false, false},
      {"qapd (3): no management counters", gxn_qapd, 0, true, false, true},
      {"qape (6): no management counters", gxn_qape, 0, true, false, true},
      {"qapa (7): the management counters too", gxn_qapa, 0, true, true, true},
      {"qapb (11)", gxn_qapb, 0, true, true, true},
      {"qoma (20)", gxn_qoma, 0, true, true, true},
      {"qomf (40)", gxn_qomf, 0, true, true, true},
  };
  std::vector<OXL_ADAPTER_HANDLE> handles = openCases(cases);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    OXL_ADAPTER_HANDLE h = handles[i];
    ASSERT_EQ(OxlClearAdapterStatistics(h), OXL_SUCCESS);
    for (UINT32 reg = 0x04000; reg <= 0x0413C; reg += 4) regsOf(i).set(reg, reg + 0x10000);
    gxn_hw_stats s{};
    ASSERT_EQ(OxlGetAdapterStatistics(h, &s, sizeof s), OXL_SUCCESS);
    auto v = [](UINT32 reg) { return static_cast<UINT64>(reg + 0x10000); };
    EXPECT_EQ(s.gptc, v(0x04080));
    EXPECT_EQ(s.gotc, v(0x04090) + (v(0x04094) << 32));
    EXPECT_EQ(s.prc64, v(0x0405C));
    EXPECT_EQ(s.tncrs, c.a ? v(0x04034) : 0);
    EXPECT_EQ(s.tsctc, c.a ? v(0x040F8) : 0);
    EXPECT_EQ(s.tsctfc, c.a ? v(0x040FC) : 0);
    EXPECT_EQ(s.rxerrc, c.a ? v(0x0400C) : 0);
    // 0x0403C is the carrier-extension count here, the server families' host counter there.
    EXPECT_EQ(s.cexterr, c.e ? v(0x0403C) : 0);
    EXPECT_EQ(s.htdpmc, 0u);
    EXPECT_EQ(s.cbrmpc, 0u);
    EXPECT_EQ(s.mgprc, c.d ? v(0x040B4) : 0);
    EXPECT_EQ(s.mgptc, c.d ? v(0x040BC) : 0);
    // Cleared on read: a second sweep adds nothing.
    ASSERT_EQ(OxlGetAdapterStatistics(h, &s, sizeof s), OXL_SUCCESS);
    EXPECT_EQ(s.gptc, v(0x04080));
  }
}

// ---- LEDs

TEST_F(OlderAdapters, TheQomdLedTogglesItsOwnBits) {
  const struct {
    unsigned type;
    UINT16 deviceId;
  } cases[] = {{gxn_qomd, 0}};
  OXL_ADAPTER_HANDLE h = openCases(cases)[0];
  regsOf(0).set(kLedCtl, 0x01000001);
  EXPECT_EQ(OxlToggleAdapterLed(h, TRUE), OXL_SUCCESS);
  EXPECT_EQ(regsOf(0).value(kLedCtl), 0x01404041u);
  EXPECT_EQ(OxlToggleAdapterLed(h, FALSE), OXL_SUCCESS);
  EXPECT_EQ(regsOf(0).value(kLedCtl), 0x01000001u);
}

TEST_F(OlderAdapters, BlinkingTogglesInSoftwareBelowTwentyAndOnQomd) {
  struct Case {
    const char* what;
    unsigned type;
    UINT16 deviceId;
    UINT32 reg;   // where the LED is driven
    UINT32 mask;  // the bits a toggle changes there
    bool software;
    bool restored;  // the LED control comes back (types above 5)
  };
  const Case cases[] = {
      {"qapc (1): the fibre LED on CTRL", gxn_qapc, 0, kCtrl, 0x00440000, true, false},
      {"qapd (3): its LED on CTRL too", gxn_qapd, 0, kCtrl, 0x00440000, true, false},
      {"qape (6): CTRL, in the copper sense", gxn_qape, 0, kCtrl, 0x00440000, true, true},
      {"qapa (7) fibre: the generic fibre LED on CTRL", gxn_qapa, GXN_QAPA_FIBRE_DEVICE_IDS[0], kCtrl, 0x00440000, true,
       true},
      {"qapb (11)", gxn_qapb, 0, kLedCtl, 0xFFFFFFFF, true, true},
      {"qaph (13)", gxn_qaph, 0, kLedCtl, 0xFFFFFFFF, true, true},
      {"qoma (20): the hardware blink", gxn_qoma, 0, kLedCtl, 0xFFFFFFFF, false, true},
      {"qomc (30): the hardware blink", gxn_qomc, 0, kLedCtl, 0xFFFFFFFF, false, true},
      {"qomd (31)", gxn_qomd, 0, kLedCtl, 0x00404040, true, true},
  };
  constexpr UINT32 kSaved = 0x07060504;
  constexpr UINT32 kBlinkMs = 300;  // a second at 300 ms: four toggles, off first
  std::vector<OXL_ADAPTER_HANDLE> handles = openCases(cases);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    OXL_ADAPTER_HANDLE h = handles[i];
    sim::NicRegisters& r = regsOf(i);
    // The LED modes come from the control register the blink finds, so each
    // blink starts from the same one; a blink of no time sets them up.
    r.set(kLedCtl, kSaved);
    EXPECT_EQ(OxlBlinkAdapterLed(h, 0, kBlinkMs), OXL_BAD_PARAMETER);
    EXPECT_EQ(OxlToggleAdapterLed(h, TRUE), 0u);
    const UINT32 on = r.value(c.reg) & c.mask;
    EXPECT_EQ(OxlToggleAdapterLed(h, FALSE), 0u);
    const UINT32 off = r.value(c.reg) & c.mask;
    if (c.software) {
      ASSERT_NE(on, off);
    }
    r.set(kLedCtl, kSaved);
    std::vector<UINT32> toggles;
    bool watching = true;
    r.onWrite(c.reg, [&](uint32_t value) {
      if (watching && ((value & c.mask) == on || (value & c.mask) == off)) toggles.push_back(value & c.mask);
    });
    const uint64_t at = now();
    EXPECT_EQ(OxlBlinkAdapterLed(h, 1, kBlinkMs), 0u);
    watching = false;
    // Software: four toggles 300 ms apart; hardware: the second itself.
    const uint64_t ms = c.software ? 4 * kBlinkMs : 1000;
    EXPECT_GE(now() - at, ms * kMs);
    EXPECT_LT(now() - at, (ms + 50) * kMs);
    if (c.software) {
      // Off, on, off, on; on LEDCTL the restore may read as off after them
      // and the set-up's modes as off before them.
      if (c.restored && c.reg == kLedCtl && !toggles.empty() && toggles.back() == off) toggles.pop_back();
      while (toggles.size() > 4 && toggles.front() == off) toggles.erase(toggles.begin());
      EXPECT_EQ(toggles, (std::vector<UINT32>{off, on, off, on}));
    } else if (on != off) {
      EXPECT_EQ(std::count(toggles.begin(), toggles.end(), on), 0);
    }
    if (c.restored) {
      EXPECT_EQ(r.value(kLedCtl), kSaved);
    }
    EXPECT_EQ(release(h), 0u);  // while the watch is still in scope
  }
}

}  // namespace
}  // namespace oxltest
