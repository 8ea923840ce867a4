// Each generation's media by device group and PHY, the module
// identification that follows from it, and what the third generation's
// FPGA build reports and waits.
#include <utility>
#include <vector>

#include "oxl/adapters/module3/zorbe/zorbe_generations.h"
#include "oxl/adapters/module3/zorbe/zorbe_phy.h"
#include "tests/oxl/adapters/module3/zorbe_test.h"

namespace oxltest {
namespace {

using ZorbeMedia = ZorbeTest;

// A copper PHY outranks the device group: the two backplane ids with zorbe_phy_cu_unknown and
// zorbe_phy_aq come out as copper. Another PHY leaves the group's answer alone, as zorbe_phy_nl
// does on a fiber id.
TEST_F(ZorbeMedia, TheDeviceGroupOrACopperPhyGivesTheMedia) {
  struct Case {
    UINT16 id;
    zorbe_phy_type phy;
    zorbe_media_type media;
    BOOLEAN multispeed;
  };
  const Case cases[] = {
      {ZORBE_QXA_BACKPLANE_DEVICE_IDS[1], zorbe_phy_none, zorbe_media_type_backplane, FALSE},
      {ZORBE_QXA_FIBER_DEVICE_IDS[5], zorbe_phy_nl, zorbe_media_type_fiber, FALSE},
      {ZORBE_QXA_COPPER_DEVICE_IDS[0], zorbe_phy_none, zorbe_media_type_copper, FALSE},
      {ZORBE_QXA_CX4_DEVICE_IDS[1], zorbe_phy_none, zorbe_media_type_cx4, FALSE},
      {ZORBE_QXA_BACKPLANE_DEVICE_IDS[0], zorbe_phy_cu_unknown, zorbe_media_type_copper, FALSE},
      {ZORBE_QXB_BACKPLANE_DEVICE_IDS[6], zorbe_phy_none, zorbe_media_type_backplane, FALSE},
      {ZORBE_QXB_CX4_DEVICE_ID, zorbe_phy_none, zorbe_media_type_cx4, FALSE},
      {ZORBE_QXB_COPPER_DEVICE_IDS[1], zorbe_phy_none, zorbe_media_type_copper, FALSE},
      {ZORBE_QXB_FIBER_DEVICE_IDS[6], zorbe_phy_none, zorbe_media_type_fiber, FALSE},
      {ZORBE_QXB_FIBER_LCO_DEVICE_ID, zorbe_phy_none, zorbe_media_type_fiber_lco, FALSE},
      {ZORBE_DEV_ID_QXB_QSFP, zorbe_phy_none, zorbe_media_type_fiber_qsfp, FALSE},
      {ZORBE_BYPASS_DEVICE_IDS[0], zorbe_phy_none, zorbe_media_type_fiber_fixed, TRUE},
      {ZORBE_QXB_BACKPLANE_DEVICE_IDS[0], zorbe_phy_aq, zorbe_media_type_copper, FALSE},
      {kQxc, zorbe_phy_none, zorbe_media_type_copper, FALSE},
      {kQxd, zorbe_phy_none, zorbe_media_type_copper, FALSE},
  };
  std::vector<std::pair<UINT16, UINT8>> ids;
  for (const Case& c : cases) ids.emplace_back(c.id, 0);
  auto all = openAll(ids);
  ASSERT_EQ(all.size(), ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    zorbe_hw* h = all[i].hw;
    // Set by hand after the open, so that the table's PHY decides the media and not whatever the
    // open found.
    h->phy.type = cases[i].phy;
    // Cleared first, so that TRUE on the bypass id must come from zorbe_get_media_type, and a
    // value left from the open cannot spoil the other rows.
    h->phy.multispeed_fiber = FALSE;
    EXPECT_EQ(zorbe_get_media_type(h), cases[i].media) << std::hex << cases[i].id;
    EXPECT_EQ(h->phy.multispeed_fiber, cases[i].multispeed) << std::hex << cases[i].id;
    // Only an SFP cage is read; a QSFP cage is taken as it is, other media have no module.
    if (cases[i].media == zorbe_media_type_fiber) continue;
    const bool qsfp = cases[i].media == zorbe_media_type_fiber_qsfp;
    // Starting from unknown shows who wrote the result: the QSFP row must leave it untouched,
    // while the others must have it changed to not present.
    h->phy.sfp_type = zorbe_sfp_type_unknown;
    EXPECT_EQ(zorbe_identify_module_generic(h), qsfp ? ZORBE_SUCCESS : ZORBE_ERR_SFP_NOT_PRESENT)
        << std::hex << cases[i].id;
    EXPECT_EQ(h->phy.sfp_type, qsfp ? zorbe_sfp_type_unknown : zorbe_sfp_type_not_present) << std::hex << cases[i].id;
  }
}

TEST_F(ZorbeMedia, AQxcFpgaBuildLinksAtOneGigabitAndWaitsASecondPerReset) {
  // Both adapters get the same cleared FWSM and the same PHY, so the ordinary kQxc is the control
  // and the differences below follow from the device id.
  auto all = openAll({{ZORBE_FPGA_DEVICE_IDS[1], 0}, {kQxc, 0}},
                     [](size_t, sim::ZorbeSetup& s) { s.model.fwsm = 0; },
                     [](size_t, sim::ZorbeModel& m) { m.addPhy(0, 0x00A19410, 0x0031); });
  ASSERT_EQ(all.size(), 2u);
  struct Expected {
    zorbe_link_speed speed;
    BOOLEAN autoneg;
    uint64_t resetMs;  // at least
  };
  // 0x20 is one of the three bits in 0xA8, so the FPGA build offers a part of what the ordinary
  // adapter does.
  const Expected expected[] = {{0x20, FALSE, 1000 + 100}, {0xA8, TRUE, 100}};
  for (size_t i = 0; i < 2; ++i) {
    zorbe_hw* h = all[i].hw;
    zorbe_link_speed speed = 0;
    // Neither TRUE nor FALSE, so a call that leaves the output unwritten fails the comparison.
    BOOLEAN autoneg = 2;
    ASSERT_EQ(zorbe_get_link_capabilities(h, &speed, &autoneg), ZORBE_SUCCESS);
    EXPECT_EQ(speed, expected[i].speed) << i;
    EXPECT_EQ(autoneg, expected[i].autoneg) << i;
    const uint64_t start = machine.clock().now();
    ASSERT_EQ(zorbe_reset_hw(h), ZORBE_SUCCESS);
    // The division drops part milliseconds, so a wait of 1099.9 ms counts as 1099 and misses the
    // lower bound of 1100.
    const uint64_t waited = (machine.clock().now() - start) / sim::kMillisecond;
    EXPECT_GE(waited, expected[i].resetMs) << i;
    // The 100 ms window keeps the two apart: 1100 to 1199 ms for the FPGA build, 100 to 199 for
    // the ordinary adapter. A second one-second wait in the same reset would fail here.
    EXPECT_LT(waited, expected[i].resetMs + 100) << i;
  }
}

}  // namespace
}  // namespace oxltest
