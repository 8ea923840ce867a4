// Module 0's loopback modes on the PCI and PCI-X generations and the first
// PCIe family (library types 3-40): each mode through the link reset with
// frames round the rings in driver modes, the PHY writes of the legacy
// types' scripts, and line loopback where the PHY has it.
#include <algorithm>
#include <string>
#include <vector>

#include "oxl/adapters/module0/gxm_loopback.h"
#include "oxl/device/oxl_forwarders.h"
#include "tests/oxl/adapters/module0/legacy_test.h"
#include "tests/oxl/adapters/module0/loopback_test.h"

namespace oxltest {
namespace {

// Puts simulated adapters into loopback through link resets, a direct mode call and the line
// loopback call, then checks the returned status, the mode the interface keeps and the registers
// behind it. olderOf builds the options of one adapter, and the fixtures add and open adapters
// from them. The mode table goes through runModeCases, while the side-by-side tests open a whole
// table first and then use one index for case, handle and device. Status and mode are checked
// apart, because a mode can be kept while the link is reported down. Tests on PHY writes note the
// length of the access log just before the call, so earlier traffic is not counted.
constexpr OXL_LOOPBACK_MODE kNone = OXL_LOOPBACK_MODE_NONE;
constexpr OXL_LOOPBACK_MODE kMac = OXL_LOOPBACK_MODE_MAC;
constexpr OXL_LOOPBACK_MODE kPhy = OXL_LOOPBACK_MODE_PHY;
constexpr OXL_LOOPBACK_MODE kTransceiver = OXL_LOOPBACK_MODE_TRANSCEIVER;
constexpr OXL_LOOPBACK_MODE kExternal = OXL_LOOPBACK_MODE_EXTERNAL;
constexpr OXL_SPEED_DUPLEX k10 = OXL_SPEED_DUPLEX_10_FULL;
constexpr OXL_SPEED_DUPLEX k100 = OXL_SPEED_DUPLEX_100_FULL;
constexpr OXL_SPEED_DUPLEX k1000 = OXL_SPEED_DUPLEX_1000_FULL;

// A function of `type` on `deviceId` (0: the type's first, copper), at the
// n-th place.
sim::GxnOptions olderOf(unsigned type, UINT16 deviceId, size_t n) {
  sim::GxnOptions o;
  if (sim::gxnLegacyType(type)) {
    // Zero and the type's first device ID both mean copper; any other ID makes a legacy adapter
    // fibre. That is how the type 6 fibre row can borrow an ID from the type 3 list.
    const bool copper = deviceId == 0 || deviceId == GxnDeviceId(type, 0);
    o = legacyOf(type, deviceId, !copper);
  } else {
    o = pcieCopperOf(type);
    // A device ID given for a PCIe type turns the copper options into a SerDes adapter: no link
    // partner and a PHY ID of zero. With no partner, a link reset on such an adapter can report no
    // link though the loopback itself was set.
    if (deviceId != 0) {
      o.deviceId = deviceId;
      o.partner.reset();
      o.phyId = 0;
      o.pcie.serdesScript = type == gxn_qoma;
    }
  }
  // Just the bus and function are taken from the n-th place; everything chosen above stays.
  // Adapters that share one simulated system need different n.
  const sim::GxnOptions placed = gxnAt(n, type);
  o.bus = placed.bus;
  o.function = placed.function;
  return o;
}

// Expected by rows where the mode is refused and also by rows where it is set, so this status
// alone does not tell whether the adapter is looped.
constexpr OXL_STATUS kNoLink = OxlCodeValue(OXL_CODE_NO_LINK);

// Each row gives the mode asked for, the speed, the status of the reset and then the mode kept
// afterwards. The two modes can differ: type 6 on copper is asked for transceiver loopback and
// keeps PHY loopback with status 0. Rows that end without a device ID leave it zero, which olderOf
// takes as the type's first copper device.
const ModeCase kModeCases[] = {
    {"qapd (3): the non-integrated m88 script", gxn_qapd, kPhy, k1000, 0, kPhy, true, true},
    {"qapd (3) MAC", gxn_qapd, kMac, k1000, 0, kMac, true, false},
    // Refused; the missing link's status is the one reported (the fibre link was never set up).
    {"qapd (3) fibre: no PHY loopback", gxn_qapd, kPhy, k1000, kNoLink, kNone, false, false,
     GXN_QAPD_FIBRE_DEVICE_IDS[0]},
    {"qapd (3) fibre transceiver: the receive control's loop", gxn_qapd, kTransceiver, k1000, 0, kTransceiver, true,
     true, GXN_QAPD_FIBRE_DEVICE_IDS[0]},
    {"qape (6): the integrated m88 script at 100", gxn_qape, kPhy, k100, 0, kPhy, true, true},
    {"qape (6) transceiver becomes PHY loopback", gxn_qape, kTransceiver, k1000, 0, kPhy, true, false},
    {"qape (6) fibre: no PHY loopback", gxn_qape, kPhy, k1000, kNoLink, kNone, false, false,
     GXN_QAPD_FIBRE_DEVICE_IDS[1]},
    {"qapa (7): the integrated m88 script at 10", gxn_qapa, kPhy, k10, 0, kPhy, true, true},
    {"qapa (7) MAC", gxn_qapa, kMac, k1000, 0, kMac, true, false},
    {"qapf (8): the integrated m88 script at 1000", gxn_qapf, kPhy, k1000, 0, kPhy, true, false},
    {"qapg rev 3 (8) transceiver becomes PHY loopback", gxn_qapg_rev_3, kTransceiver, k100, 0, kPhy, true, true},
    {"qapb (11): the Qyga script at 100", gxn_qapb, kPhy, k100, 0, kPhy, true, true},
    {"qapb (11) MAC", gxn_qapb, kMac, k1000, 0, kMac, true, false},
    {"qaph (13): the Qyga script at 10", gxn_qaph, kPhy, k10, 0, kPhy, true, false},
    {"qaph (13) transceiver on copper", gxn_qaph, kTransceiver, k1000, kResetFailed, kNone, false, false},
    {"qoma (20): the Qyga script at 1000", gxn_qoma, kPhy, k1000, 0, kPhy, true, true},
    {"qoma (20) MAC", gxn_qoma, kMac, k1000, 0, kMac, true, false},
    // Looped; the SerDes machine leaves "down" only on a later reading than the reset's one.
    {"qoma (20) SerDes transceiver: the Drane script", gxn_qoma, kTransceiver, k1000, kNoLink, kTransceiver, true, true,
     GXN_QOMA_SERDES_DEVICE_IDS[0]},
    {"qomc (30): the integrated m88 script at 1000", gxn_qomc, kPhy, k1000, 0, kPhy, true, true},
    {"qomc (30) external at 1000: the Quarro script", gxn_qomc, kExternal, k1000, 0, kExternal, false, false},
    {"qomd (31): the Yelva script at 1000", gxn_qomd, kPhy, k1000, 0, kPhy, true, true},
    // The script ends on a PHY reset, so the link is down while the MAC loop carries frames.
    {"qomd (31) MAC", gxn_qomd, kMac, k1000, kNoLink, kMac, true, true},
    {"qomd (31) external at 1000 through its own link reset", gxn_qomd, kExternal, k1000, 0, kExternal, false, false},
    // Looped at once; the PHY reset the script ends with still runs, so no link yet.
    {"qomf (40): the Ostrum script at 100", gxn_qomf, kPhy, k100, kNoLink, kPhy, true, true},
    {"qomf (40) MAC", gxn_qomf, kMac, k1000, 0, kMac, true, false},
};

class OlderLoopbackModes : public LoopbackModeTest {};

TEST_P(OlderLoopbackModes, ResetLinkSetsTheModeLoopsFramesAndLeavesIt) {
  // The row's position is passed on as the place, so each case gets its own bus and function.
  runModeCases(kModeCases, [](const ModeCase& c, size_t n) { return olderOf(c.type, c.deviceId, n); });
}

INSTANTIATE_TEST_SUITE_P(Modes, OlderLoopbackModes, GXN_DRIVER_AND_DRIVERLESS);

class OlderLoopback : public LoopbackSideBySideTest {
 protected:
  // A template, so that each test can declare its own local case struct; it needs just the members
  // type and deviceId. The order of the cases is kept, so handle i belongs to case i.
  template <typename Case, size_t N>
  std::vector<OXL_ADAPTER_HANDLE> openCases(const Case (&cases)[N]) {
    std::vector<sim::GxnOptions> options;
    // Every adapter is given place 0 here, unlike in the mode table, where the place follows the
    // row.
    for (const Case& c : cases) options.push_back(olderOf(c.type, c.deviceId, 0));
    return openWithPhys(options);
  }
};

TEST_F(OlderLoopback, EachLegacyTypeWritesItsPhyScript) {
  struct Case {
    const char* what;
    unsigned type;
    UINT16 deviceId;
    OXL_SPEED_DUPLEX speed;
    std::vector<std::string> writes;
  };
  // The number after the dot is the PHY register. In the integrated m88 script the last write to
  // register 0 follows the speed: 0x6100 at 100, 0x4100 at 10 and 0x4140 at 1000. The type 3
  // script ends on 0x4100 although 1000 is asked for. The four writes to registers 29 and 30 are
  // the same in all the m88 scripts, but type 3 makes them before its last three writes.
  const Case cases[] = {
      {"qapd (3): the non-integrated m88 script, right the first time", gxn_qapd, 0, k1000,
       {"w 1.16 = 0x0", "w 1.0 = 0x9140", "w 1.20 = 0x70", "w 1.16 = 0x800", "w 1.0 = 0x8100", "w 1.20 = 0x70",
        "w 1.16 = 0x800", "w 1.29 = 0x1f", "w 1.30 = 0x8ffc", "w 1.29 = 0x1a", "w 1.30 = 0x8ff0", "w 1.0 = 0x4100",
        "w 1.20 = 0x70", "w 1.16 = 0x800"}},
      {"qape (6): the integrated m88 script at 100", gxn_qape, 0, k100,
       {"w 1.16 = 0x808", "w 1.0 = 0x9140", "w 1.0 = 0x8140", "w 1.0 = 0x8100", "w 1.20 = 0xc14", "w 1.0 = 0xe100",
        "w 1.0 = 0x6100", "w 1.29 = 0x1f", "w 1.30 = 0x8ffc", "w 1.29 = 0x1a", "w 1.30 = 0x8ff0"}},
      {"qapa (7): the integrated m88 script at 10", gxn_qapa, 0, k10,
       {"w 1.16 = 0x808", "w 1.0 = 0x9140", "w 1.0 = 0x8140", "w 1.0 = 0x8100", "w 1.20 = 0xc04", "w 1.0 = 0x8100",
        "w 1.0 = 0x4100", "w 1.29 = 0x1f", "w 1.30 = 0x8ffc", "w 1.29 = 0x1a", "w 1.30 = 0x8ff0"}},
      {"qapf (8): the integrated m88 script at 1000", gxn_qapf, 0, k1000,
       {"w 1.16 = 0x808", "w 1.0 = 0x9140", "w 1.0 = 0x8140", "w 1.0 = 0x4140", "w 1.29 = 0x1f", "w 1.30 = 0x8ffc",
        "w 1.29 = 0x1a", "w 1.30 = 0x8ff0"}},
      {"qapb (11): the Qyga script at 1000", gxn_qapb, 0, k1000, {"w 1.0 = 0x4140"}},
  };
  std::vector<OXL_ADAPTER_HANDLE> handles = openCases(cases);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    // The whole list is compared, so an extra, missing or reordered write fails the case, not just
    // a wrong value.
    EXPECT_EQ(phyLoopbackWrites(i, handles[i], c.speed), c.writes);
  }
}

// Type 3's workaround tries ten times; a PHY whose register 20 never reads
// back the clock bits fails every try, and no mode is kept.
TEST_F(OlderLoopback, TheQapdWorkaroundGivesUpAfterTenTries) {
  const struct {
    unsigned type;
    UINT16 deviceId;
  } cases[] = {{gxn_qapd, 0}};
  OXL_ADAPTER_HANDLE h = openCases(cases)[0];
  // Register 20 on page 0 now reads as zero whatever the driver wrote to it, so the check on the
  // clock bits cannot succeed. The writes themselves still reach the access log.
  devices[0].phy->onRead(0, 20, [](uint16_t) { return uint16_t{0}; });
  // Taken after the open, so PHY accesses made while opening stay out of the count below.
  const size_t from = devices[0].phys->accesses.size();
  OXL_LINK_SETTINGS settings = loopbackSettings(kPhy, k1000);
  // The internal function is called directly to see its own result; a link reset would return a
  // link status instead.
  EXPECT_FALSE(_OxlGxmSetLoopbackMode(h, &settings));
  EXPECT_EQ(_OxlGxmInterface(h)->LoopbackMode, kNone);
  const std::vector<std::string> writes = phyWritesFrom(0, from);
  // The successful type 3 script above writes 0x8100 to register 0 once, so this write counts the
  // tries: ten tries give ten writes.
  EXPECT_EQ(std::count(writes.begin(), writes.end(), "w 1.0 = 0x8100"), 10);
}

TEST_F(OlderLoopback, LineLoopbackOnlyOnTheMarvellLikePhysAndNotWhileLooped) {
  struct Case {
    const char* what;
    unsigned type;
    UINT16 deviceId;
    OXL_LOOPBACK_MODE first;  // set before
    OXL_STATUS status;
  };
  // Line loopback succeeds in one row, type 31 with no loopback set. The next row repeats that
  // adapter in MAC loopback to show that the refusal there comes from the mode and not from the
  // PHY.
  const Case cases[] = {
      {"qapd (3)", gxn_qapd, 0, kNone, kNotImplemented},
      {"qape (6)", gxn_qape, 0, kNone, kNotImplemented},
      {"qapa (7)", gxn_qapa, 0, kNone, kNotImplemented},
      {"qapf (8)", gxn_qapf, 0, kNone, kNotImplemented},
      {"qapb (11)", gxn_qapb, 0, kNone, kNotImplemented},
      {"qaph (13)", gxn_qaph, 0, kNone, kNotImplemented},
      {"qomd (31): page 2 register 21", gxn_qomd, 0, kNone, 0},
      {"qomd (31) in MAC loopback", gxn_qomd, 0, kMac, kNotImplemented},
      {"qomf (40) SerDes", gxn_qomf, GXN_DEV_ID_QOMF_SERDES, kNone, kNotImplemented},
  };
  std::vector<OXL_ADAPTER_HANDLE> handles = openCases(cases);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    OXL_ADAPTER_HANDLE h = handles[i];
    if (c.first != kNone) {
      OXL_LINK_SETTINGS settings = loopbackSettings(c.first, k1000);
      // The status is dropped because the mode table expects no link for this case; the assertion
      // on the kept mode proves that the set-up worked.
      OxlResetLink(h, &settings, nullptr);  // the link is down behind the MAC loop
      ASSERT_EQ(_OxlGxmInterface(h)->LoopbackMode, c.first);
    }
    const size_t from = devices[i].phys->accesses.size();
    EXPECT_EQ(OxlSetLineLoopback(h, TRUE), c.status);
    if (c.status != 0) {
      // A refusal must come before any PHY write, so the log holds none since the mark.
      EXPECT_EQ(phyWritesFrom(i, from), std::vector<std::string>{});
      // Rows refused with no loopback set end here; the two type 31 rows go on to the switch-off.
      if (c.first == kNone) continue;
    } else {
      EXPECT_EQ(devices[i].phy->value(2, 21) & 0x4000, 0x4000);
    }
    // Off is accepted where on was refused: a type that is not legacy returns 0 even in MAC
    // loopback, and bit 14 of page 2 register 21 must then be clear.
    EXPECT_EQ(OxlSetLineLoopback(h, FALSE), sim::gxnLegacyType(c.type) ? kNotImplemented : 0u);
    EXPECT_EQ(devices[i].phy->value(2, 21) & 0x4000, 0);
  }
}

// Leaving loopback on the SerDes qomf puts back the extended control saved
// at an open with the transmit/receive flag (whose rings need the driver),
// and nothing without it.
class QomfSerdesLoopback : public GxnModeTest {};

TEST_P(QomfSerdesLoopback, LeavingItRestoresTheExtendedControlSavedAtAnOpenForTraffic) {
  constexpr UINT32 kCtrlExt = 0x00018;
  // Bits 22 and 23, so the mask is 0xC00000. A link mode of 3 sets both, which makes a restored
  // field easy to tell from a cleared one.
  constexpr UINT32 kLinkMode = 0x3u << 22;
  struct Case {
    const char* what;
    UINT32 flags;
    UINT32 after;  // CTRL_EXT's link mode once left
  };
  const Case cases[] = {
      {"opened for traffic: the saved link mode comes back", GXM_INIT_TXRX, kLinkMode},
      {"opened plain: nothing saved, nothing restored", 0, 0},
  };
  std::vector<sim::GxnDevice> devices;
  // All adapters are added before startInMode and opened after it. The index serves as the place,
  // which keeps the two on separate bus and function numbers.
  for (size_t i = 0; i < std::size(cases); ++i) {
    sim::GxnOptions o = olderOf(gxn_qomf, GXN_DEV_ID_QOMF_SERDES, i);
    o.server.linkMode = 3;
    devices.push_back(addGxn(o));
  }
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    OXL_ADAPTER_HANDLE h = openGxn(devices[i], c.flags);
    ASSERT_NE(h, nullptr);
    sim::NicRegisters& r = *devices[i].adapter.registers;
    OXL_LINK_SETTINGS settings = loopbackSettings(kMac, k1000);
    OxlResetLink(h, &settings, nullptr);  // no partner: no link
    ASSERT_EQ(_OxlGxmInterface(h)->LoopbackMode, kMac);
    // Entering MAC loopback clears both link mode bits in either case. Without this check, the
    // restore below could pass on a field that was never changed.
    EXPECT_EQ(r.value(kCtrlExt) & kLinkMode, 0u);
    EXPECT_EQ(r.value(0x00034), 0x001F0582u);
    settings = loopbackSettings(kNone, k1000);
    OxlResetLink(h, &settings, nullptr);
    // Opened for traffic, the field goes from 0 back to 0xC00000; opened plain, it stays 0
    // although the adapter started with link mode 3.
    EXPECT_EQ(r.value(kCtrlExt) & kLinkMode, c.after);
    EXPECT_EQ(release(h), 0u);
  }
}

// Both cases run in driver mode, including the plain open, which asks for no rings.
INSTANTIATE_TEST_SUITE_P(Modes, QomfSerdesLoopback, testing::Values(oxltest::Mode::Driver), oxltest::modeName);

}  // namespace
}  // namespace oxltest
