// Module 0's loopback modes through the link reset: per MAC type, PHY and
// mode the mode the adapter then reports, the PHY writes of its script, and
// in driver modes a frame through the rings, which the ring engine loops
// back only when the receive control, PHY control or interconnect say so;
// leaving loopback stops the loop.
#include "oxl/adapters/module0/gxm_loopback.h"
#include "oxl/device/oxl_operations.h"
#include "sim/models/gxn_windows.h"
#include "tests/oxl/adapters/module0/chipset_test.h"
#include "tests/oxl/adapters/module0/legacy_test.h"
#include "tests/oxl/adapters/module0/loopback_test.h"

namespace oxltest {
namespace {

// A function with its PHY and link partner for a MAC type, at the n-th place on the bus. The
// chipset builder takes the place itself, while the legacy builder is given only the type, so its
// bus and function are copied from gxnAt. Without that copy, legacy functions added side by side
// would not get places of their own. The remaining types are given a default link partner.
sim::GxnOptions optionsOf(unsigned type, size_t n) {
  if (sim::gxnChipsetLanType(type)) return chipsetOf(kindOf(type), n);
  if (sim::gxnLegacyType(type)) {
    sim::GxnOptions o = legacyOf(type);
    const sim::GxnOptions placed = gxnAt(n, type);
    o.bus = placed.bus;
    o.function = placed.function;
    return o;
  }
  sim::GxnOptions o = gxnAt(n, type);
  o.partner = sim::LinkPartner{};
  return o;
}

// The fields after the speed are expectations: the status of the link reset, the mode then
// reported, and whether the hardware loops. A false in the last field keeps the row out of the
// driver modes, so no frame is sent for it. The two refused rows expect kResetFailed together with
// mode NONE and no loop.
const ModeCase kModeCases[] = {
    {"server MAC", gxn_qeba, OXL_LOOPBACK_MODE_MAC, OXL_SPEED_DUPLEX_1000_FULL, 0, OXL_LOOPBACK_MODE_MAC, true, true},
    {"server PHY 1000", gxn_qeba, OXL_LOOPBACK_MODE_PHY, OXL_SPEED_DUPLEX_1000_FULL, 0, OXL_LOOPBACK_MODE_PHY, true,
     true},
    {"server PHY 100", gxn_qebb, OXL_LOOPBACK_MODE_PHY, OXL_SPEED_DUPLEX_100_FULL, 0, OXL_LOOPBACK_MODE_PHY, true,
     false},
    {"server PHY 10", gxn_qeba, OXL_LOOPBACK_MODE_PHY, OXL_SPEED_DUPLEX_10_FULL, 0, OXL_LOOPBACK_MODE_PHY, true, false},
    {"server transceiver on copper", gxn_qeba, OXL_LOOPBACK_MODE_TRANSCEIVER, OXL_SPEED_DUPLEX_1000_FULL, kResetFailed,
     OXL_LOOPBACK_MODE_NONE, false, false},
    {"server invalid mode", gxn_qebc, static_cast<OXL_LOOPBACK_MODE>(9), OXL_SPEED_DUPLEX_1000_FULL, kResetFailed,
     OXL_LOOPBACK_MODE_NONE, false, false},
    {"legacy MAC, m88", gxn_qapf_rev_3, OXL_LOOPBACK_MODE_MAC, OXL_SPEED_DUPLEX_1000_FULL, 0, OXL_LOOPBACK_MODE_MAC,
     true, true},
    {"legacy PHY, Qyga", gxn_qaph, OXL_LOOPBACK_MODE_PHY, OXL_SPEED_DUPLEX_1000_FULL, 0, OXL_LOOPBACK_MODE_PHY, true,
     false},
    {"chipset MAC", gxn_qoxa, OXL_LOOPBACK_MODE_MAC, OXL_SPEED_DUPLEX_1000_FULL, 0, OXL_LOOPBACK_MODE_MAC, true, true},
    {"chipset PHY, qyga_3", gxn_qoxc, OXL_LOOPBACK_MODE_PHY, OXL_SPEED_DUPLEX_1000_FULL, 0, OXL_LOOPBACK_MODE_PHY, true,
     true},
    {"chipset PHY, qygb keeps the stored mode", gxn_qoxb, OXL_LOOPBACK_MODE_PHY, OXL_SPEED_DUPLEX_100_FULL, 0,
     OXL_LOOPBACK_MODE_PHY, true, false},
    {"chipset PHY, qypc", gxn_qoxd, OXL_LOOPBACK_MODE_PHY, OXL_SPEED_DUPLEX_10_FULL, 0, OXL_LOOPBACK_MODE_PHY, true,
     false},
};

class LoopbackModes : public LoopbackModeTest {};

TEST_P(LoopbackModes, ResetLinkSetsTheModeLoopsFramesAndLeavesIt) {
  // The lambda must stay free of captures, because runModeCases takes a plain function pointer.
  // Only the row's type is passed on, so the deviceId field has no effect in this table.
  runModeCases(kModeCases, [](const ModeCase& c, size_t n) { return optionsOf(c.type, n); });
}

INSTANTIATE_TEST_SUITE_P(Modes, LoopbackModes, GXN_DRIVER_AND_DRIVERLESS);

// ---- The PHY writes of each script

struct ScriptCase {
  const char* what;
  unsigned type;
  OXL_LOOPBACK_MODE mode;
  OXL_SPEED_DUPLEX speed;
  // Compared as a whole list, so the order and the repeats of the writes count, not just the
  // values last written.
  std::vector<std::string> writes;
};

class LoopbackScripts : public ChipsetLayer {};

TEST_F(LoopbackScripts, EachPhyFamilyWritesItsScript) {
  // In each text the number after the dot is the register. In register 0, 0x4000 is loopback,
  // 0x2000 selects 100, 0x0040 selects 1000 and 0x0100 is full duplex, so 0x6100 is loopback at
  // 100, 0x4140 at 1000 and 0x4100 at 10. In the Kestrow script, page 776 is written to register
  // 31 shifted left by 5, which gives 0x6100.
  const ScriptCase cases[] = {
      {"Tolmer at 100 (server): its write, then the Qyga script's", gxn_qeba, OXL_LOOPBACK_MODE_PHY,
       OXL_SPEED_DUPLEX_100_FULL, {"w 1.0 = 0x6100", "w 1.0 = 0x6100"}},
      {"Tolmer at 1000 (server)", gxn_qebb, OXL_LOOPBACK_MODE_PHY, OXL_SPEED_DUPLEX_1000_FULL,
       {"w 1.0 = 0x4140", "w 1.0 = 0x4140"}},
      {"Brask, qyga_3 at 10: register 16 bit 14 (paged), Qyga's 10", gxn_qoxa, OXL_LOOPBACK_MODE_PHY,
       OXL_SPEED_DUPLEX_10_FULL,
       {"w 1.31 = 0x10", "w 1.31 = 0x10", "w 1.16 = 0x4000", "w 1.0 = 0x4100", "w 1.31 = 0x10", "w 1.31 = 0x10",
        "w 1.16 = 0x4000"}},
      {"Qygb at 10", gxn_qoxb, OXL_LOOPBACK_MODE_PHY, OXL_SPEED_DUPLEX_10_FULL, {"w 1.0 = 0x4100"}},
      {"LSI, qypc at 100", gxn_qoxd, OXL_LOOPBACK_MODE_PHY, OXL_SPEED_DUPLEX_100_FULL, {"w 2.0 = 0x6100"}},
      {"LSI, qype (Kestrow) at 1000: register 21, page 776 register 18, page 0 register 19", gxn_qoxe,
       OXL_LOOPBACK_MODE_PHY, OXL_SPEED_DUPLEX_1000_FULL,
       {"w 1.31 = 0x0", "w 1.31 = 0x0", "w 2.21 = 0x0", "w 1.31 = 0x6100", "w 1.31 = 0x6100", "w 1.18 = 0x1",
        "w 1.31 = 0x0", "w 2.19 = 0x8001", "w 2.0 = 0x4140"}},
      {"MAC on the chipset: no PHY write", gxn_qoxc, OXL_LOOPBACK_MODE_MAC, OXL_SPEED_DUPLEX_1000_FULL, {}},
  };
  // The size is read before the new function is added, so it is 0, 1, 2 and so on, and each case
  // gets a place of its own.
  for (const ScriptCase& c : cases) devices_.push_back(addGxn(optionsOf(c.type, devices_.size())));
  forEachCase(cases, [&](const ScriptCase& c, OXL_ADAPTER_HANDLE h) {
    OXL_LINK_SETTINGS settings = loopbackSettings(c.mode, c.speed);
    // Marked after the adapter is open, so PHY accesses made while opening it are not counted as
    // part of the script.
    const size_t from = d.phys->accesses.size();
    // Called directly instead of through OxlResetLink, which keeps the comparison to what the
    // loopback set-up itself writes. The MAC case must succeed too, with an empty list.
    EXPECT_TRUE(_OxlGxmSetLoopbackMode(h, &settings));
    EXPECT_EQ(phyWritesFrom(from), c.writes);
  });
}

// Line loopback exists only on the two m88-like PHYs (and type 30's m88).
TEST_F(LoopbackScripts, LineLoopbackOnOtherPhysIsNotImplemented) {
  // Only the type matters in these rows. The lambda below leaves its case unnamed and asks for
  // line loopback itself, so the mode, speed and writes are fillers.
  const ScriptCase cases[] = {
      {"chipset qyga_3", gxn_qoxa, OXL_LOOPBACK_MODE_NONE, OXL_SPEED_DUPLEX_NONE, {}},
      {"server", gxn_qeba, OXL_LOOPBACK_MODE_NONE, OXL_SPEED_DUPLEX_NONE, {}},
  };
  for (const ScriptCase& c : cases) devices_.push_back(addGxn(optionsOf(c.type, devices_.size())));
  forEachCase(cases, [&](const ScriptCase&, OXL_ADAPTER_HANDLE h) {
    const size_t from = d.phys->accesses.size();
    EXPECT_EQ(OxlSetLineLoopback(h, TRUE), kNotImplemented);
    // The refusal has to come before the first PHY write, so a PHY without line loopback is left
    // as it was.
    EXPECT_EQ(phyWritesFrom(from), std::vector<std::string>{});
  });
}

}  // namespace
}  // namespace oxltest
