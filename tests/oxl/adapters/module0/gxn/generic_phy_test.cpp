// The generic PHY operations and read-outs on the hardware state of an
// opened server adapter, over MDIC to the simulated PHY: identification and
// the address scan, reset under a block, the advertisement, forcing, LPLU,
// master/slave, the link poll and its empty-slot answer, cable length,
// polarity, downshift and PHY information.
#include <vector>

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_phy.h"
#include "oxl/adapters/module0/gxn/gxn_phy_generic.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {
namespace {

// Runs the PHY routines against a simulated PHY behind an opened adapter and checks both what they
// cache in gxn_hw and what they leave in the simulated registers. open() picks the options and
// openWith() adds the device, starts the module, opens the adapter and then installs the PHY
// operations by hand, so the routines reach the simulation through known accessors. A test seeds
// registers through d.phy, calls a routine and reads back through phyReg(), regs() or the access
// log in d.phys. The advertisement and cable length tables bypass the helpers and open a fresh
// device for each row, starting the module once.
class GenericPhy : public GxnTest {
 protected:
  // Meant for one call per test, since it starts the module and overwrites d. The returned state
  // belongs to the opened handle, which the fixture does not keep.
  gxn_hw* openWith(sim::GxnOptions o) {
    d = addGxn(o);
    EXPECT_EQ(startIn(Mode::Driverless), 0u);
    OXL_ADAPTER_HANDLE handle = openGxn(d);
    EXPECT_NE(handle, nullptr);
    gxn_hw* hw = hwOf(handle);
    // Assigned after the open so that these values replace whatever opening left there. Tests may
    // override them again, as the link poll does with a null reader.
    hw->phy.addr = o.phyAddress;
    hw->phy.ops.read_reg = gxn_read_phy_reg_mdic;
    hw->phy.ops.write_reg = gxn_write_phy_reg_mdic;
    hw->phy.ops.acquire = gxn_null_ops_generic;
    hw->phy.ops.release = gxn_null_phy_generic;
    hw->phy.ops.commit = gxn_phy_sw_reset_generic;
    hw->mac.ops.config_collision_dist = gxn_config_collision_dist_generic;
    return hw;
  }
  // Tests that need another family pass their own kind and identifier; those where the type field
  // picks the path overwrite hw->phy.type instead.
  gxn_hw* open(sim::PhyKind kind = sim::PhyKind::kM88, UINT32 id = 0x01410C90) {
    sim::GxnOptions o = gxnOf(gxn_qebd);
    o.phy = kind;
    o.phyId = id;
    return openWith(o);
  }
  // Takes the register first, while the simulated PHY takes the page first; swapping the two reads
  // a different register.
  uint16_t phyReg(uint16_t reg, uint16_t page = 0) { return d.phy->value(page, reg); }
  sim::NicRegisters& regs() { return *d.adapter.registers; }
  // Simulated time, so the waits checked below do not depend on how fast the test machine is.
  uint64_t now() { return machine.clock().now(); }
  sim::GxnDevice d;
};

TEST_F(GenericPhy, TheIdentifierIsReadAndMappedAndTheScanGivesUp) {
  // The low four bits are the revision: 0x01410CD3 splits into identifier 0x01410CD0 and revision
  // 3.
  gxn_hw* hw = open(sim::PhyKind::kM88, 0x01410CD3);
  EXPECT_EQ(gxn_get_phy_id(hw), GXN_SUCCESS);
  EXPECT_EQ(hw->phy.id, 0x01410CD0u);
  EXPECT_EQ(hw->phy.revision, 3u);
  EXPECT_EQ(gxn_get_phy_type_from_id(hw->phy.id), gxn_phy_m88);
  // The lookup does not mask the revision, so callers have to pass an identifier with its low four
  // bits already cleared.
  EXPECT_EQ(gxn_get_phy_type_from_id(0x01410CD1), gxn_phy_unknown);
  EXPECT_EQ(gxn_get_phy_type_from_id(GXN_PHY_IDS_QYGA_3[1]), gxn_phy_qyga_3);
  EXPECT_EQ(gxn_determine_phy_address(hw), GXN_SUCCESS);
  EXPECT_EQ(hw->phy.addr, 1u);

  // An unusable identifier is read twice, and kept.
  d.phy->set(0, 2, 0xFFFF);
  // Registers 2 and 3 are the high and low halves, so 0xFFFF and 0xFFF0 combine to 0xFFFFFFF0,
  // with revision 0. Two reads of two registers make the four accesses counted below.
  d.phy->set(0, 3, 0xFFF0);
  const size_t before = d.phys->accesses.size();
  EXPECT_EQ(gxn_get_phy_id(hw), GXN_SUCCESS);
  EXPECT_EQ(hw->phy.id, 0xFFFFFFF0u);
  EXPECT_EQ(d.phys->accesses.size() - before, 4u);
  // No address answers with a known identifier: 80 tries 1 ms apart.
  const uint64_t start = now();
  EXPECT_EQ(gxn_determine_phy_address(hw), GXN_ERR_PHY_TYPE);
  // A failed scan does not restore the address it started with: 1 is replaced by 7, so
  // hw->phy.addr is not usable after this error.
  EXPECT_EQ(hw->phy.addr, 7u);
  EXPECT_GE(now() - start, 80 * sim::kMillisecond);
}

TEST_F(GenericPhy, AHardwareResetPulsesTheLineUnlessBlocked) {
  gxn_hw* hw = open();
  hw->phy.ops.check_reset_block = gxn_check_reset_block_generic;
  hw->phy.reset_delay_us = 100;
  // A pulse is two writes, one raising bit 31 and one dropping it. The count shows the pulse that
  // the final register value alone, with the bit clear again, would hide.
  const uint64_t writes = regs().writes(GXN_CTRL);
  EXPECT_EQ(gxn_phy_hw_reset_generic(hw), GXN_SUCCESS);
  EXPECT_EQ(regs().writes(GXN_CTRL), writes + 2);
  EXPECT_EQ(d.server->phyResets, 1u);
  EXPECT_EQ(regs().value(GXN_CTRL) & 0x80000000, 0u);
  regs().set(GXN_MANC, 1u << 18);
  EXPECT_EQ(gxn_check_reset_block_generic(hw), GXN_BLK_PHY_RESET);
  // A blocked reset still reports success, so a caller cannot tell from the result that nothing
  // happened; the unchanged write count is what proves it.
  EXPECT_EQ(gxn_phy_hw_reset_generic(hw), GXN_SUCCESS);
  EXPECT_EQ(regs().writes(GXN_CTRL), writes + 2);
}

TEST_F(GenericPhy, TheAdvertisementFollowsTheMaskAndTheFlowControlMode) {
  struct Case {
    const char* what;
    UINT16 advertised;
    UINT16 mask;
    gxn_fc_mode fc;
    int32_t result;
    UINT16 reg4;
    UINT16 reg9;
  };
  // In the first row 0x2F asks for 10 and 100 at both duplexes plus 1000 full: 0x01E0 for the four
  // modes, 0x0C00 for both pause bits and 1 for the selector give 0x0DE1, and register 9 gets
  // 0x0200. Transmit pause sets just 0x0800, so 100 full gives 0x0901. In the last row register 9
  // keeps 0x0300 although gigabit is in the mask, so the error returns before that write.
  const Case cases[] = {
      {"everything", 0x2F, 0x2F, gxn_fc_full, GXN_SUCCESS, 0x0DE1, 0x0200},
      {"1000 half only: denied", 0x10, 0x3F, gxn_fc_none, GXN_SUCCESS, 0x0001, 0x0000},
      {"tx pause", 0x08, 0x0F, gxn_fc_tx_pause, GXN_SUCCESS, 0x0901, 0x0300},  // register 9 untouched
      {"invalid flow control", 0x2F, 0x2F, gxn_fc_default, GXN_ERR_CONFIG, 0x01E1, 0x0300},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    sim::GxnOptions o = gxnAt(i, gxn_qebd);
    sim::GxnDevice dev = addGxn(o);
    // The module is started once, after the first device exists; later rows add their device to
    // the running module.
    if (i == 0) {
      ASSERT_EQ(startIn(Mode::Driverless), 0u);
    }
    OXL_ADAPTER_HANDLE handle = openGxn(dev);
    ASSERT_NE(handle, nullptr);
    gxn_hw* hw = hwOf(handle);
    hw->phy.addr = 1;
    hw->phy.ops.read_reg = gxn_read_phy_reg_mdic;
    hw->phy.ops.write_reg = gxn_write_phy_reg_mdic;
    hw->phy.autoneg_advertised = c.advertised;
    hw->phy.autoneg_mask = c.mask;
    hw->fc.current_mode = c.fc;
    EXPECT_EQ(gxn_phy_setup_autoneg(hw), c.result);
    EXPECT_EQ(dev.phy->value(0, 4), c.reg4);
    EXPECT_EQ(dev.phy->value(0, 9), c.reg9);
  }
}

TEST_F(GenericPhy, Forcing100FullSetsTheMacAndThePhy) {
  gxn_hw* hw = open();
  hw->phy.type = gxn_phy_qypc;
  hw->mac.forced_speed_duplex = 0x08;
  hw->fc.current_mode = gxn_fc_full;
  // Seeds bits that forcing has to clear, so the check for 0x220 below cannot pass just because
  // they were zero from the start.
  regs().set(GXN_CTRL, 0x00000220);
  EXPECT_EQ(gxn_phy_force_speed_duplex_qypc(hw), GXN_SUCCESS);
  const UINT32 ctrl = regs().value(GXN_CTRL);
  EXPECT_EQ(ctrl & 0x1901, 0x1901u);
  EXPECT_EQ(ctrl & 0x220, 0u);
  // In the MII control register 0x2100 is 100 Mb/s with full duplex. The mask also covers 0x1000
  // and 0x0040, which proves that auto-negotiation and the gigabit speed bit are off.
  EXPECT_EQ(phyReg(0) & 0x3140, 0x2100);
  // Full flow control was requested above, but a forced link negotiates no pause, so the mode is
  // dropped to none.
  EXPECT_EQ(hw->fc.current_mode, gxn_fc_none);
}

TEST_F(GenericPhy, D3LowPowerLinkUpOnlyForTheAdvertisementsThatAllowIt) {
  gxn_hw* hw = open(sim::PhyKind::kPlain, GXN_PHY_IDS_QYGA_3[0]);
  // Bit 7 of register 16 starts set so that its clearing shows when low power link-up is enabled
  // through bit 2 of register 25.
  d.phy->set(0, 16, 0x0080);
  hw->phy.autoneg_advertised = 0x2F;
  EXPECT_EQ(gxn_set_d3_lplu_state_generic(hw, true), GXN_SUCCESS);
  EXPECT_EQ(phyReg(25) & 0x4, 0x4);
  EXPECT_EQ(phyReg(16) & 0x80, 0);
  d.phy->set(0, 25, 0);
  d.phy->set(0, 16, 0x0080);
  // 0x0E is 0x2F without bits 0 and 5 and does not qualify. The call succeeds all the same and
  // leaves both registers as they were.
  hw->phy.autoneg_advertised = 0x0E;
  EXPECT_EQ(gxn_set_d3_lplu_state_generic(hw, true), GXN_SUCCESS);
  EXPECT_EQ(phyReg(25), 0);
  EXPECT_EQ(phyReg(16), 0x0080);
  // On the way out of low power link-up the smart speed setting decides bit 7 of register 16; with
  // it off, the bit is cleared together with bit 2 of register 25.
  hw->phy.smart_speed = gxn_smart_speed_off;
  d.phy->set(0, 25, 0x4);
  EXPECT_EQ(gxn_set_d3_lplu_state_generic(hw, false), GXN_SUCCESS);
  EXPECT_EQ(phyReg(25), 0);
  EXPECT_EQ(phyReg(16), 0);
}

TEST_F(GenericPhy, MasterSlaveIsReadBackAndSet) {
  struct Case {
    UINT16 before;
    gxn_ms_type wanted;
    gxn_ms_type original;
    UINT16 after;
  };
  // Bit 12 of register 9 enables the manual setting and bit 11 selects master. From 0x1800 the
  // original is therefore forced master; auto clears just bit 12 and leaves 0x0800, while forcing
  // slave clears just bit 11 and leaves 0x1000. The hardware default row writes no change but
  // still records the original.
  const Case cases[] = {
      {0x1000, gxn_ms_hw_default, gxn_ms_force_slave, 0x1000},
      {0x1800, gxn_ms_auto, gxn_ms_force_master, 0x0800},
      {0x0000, gxn_ms_force_master, gxn_ms_auto, 0x1800},
      {0x1800, gxn_ms_force_slave, gxn_ms_force_master, 0x1000},
  };
  gxn_hw* hw = open();
  for (const Case& c : cases) {
    d.phy->set(0, 9, c.before);
    hw->phy.ms_type = c.wanted;
    EXPECT_EQ(gxn_set_master_slave_mode(hw), GXN_SUCCESS);
    EXPECT_EQ(hw->phy.original_ms_type, c.original);
    EXPECT_EQ(phyReg(9), c.after);
  }
}

TEST_F(GenericPhy, TheLinkPollCountsItsRoundsAndAnswersNoLinkWithoutAReader) {
  gxn_hw* hw = open();
  // Starts true so that a false result proves the routine wrote the flag, even with zero rounds
  // and no register access.
  bool link = true;
  const size_t before = d.phys->accesses.size();
  EXPECT_EQ(gxn_phy_has_link_generic(hw, 0, 10, &link), GXN_SUCCESS);
  EXPECT_FALSE(link);
  EXPECT_EQ(d.phys->accesses.size(), before);
  uint64_t start = now();
  EXPECT_EQ(gxn_phy_has_link_generic(hw, 3, 100000, &link), GXN_SUCCESS);
  EXPECT_FALSE(link);
  // Three rounds of 100000 microseconds make 300 ms, so the wait after the last failed round is
  // included. A missing link is still a success; callers have to look at the flag.
  EXPECT_GE(now() - start, 300 * sim::kMillisecond);
  d.phy->connect();
  EXPECT_EQ(gxn_phy_has_link_generic(hw, 3, 100000, &link), GXN_SUCCESS);
  EXPECT_TRUE(link);

  // No reader installed: no link, whatever the flag held.
  hw->phy.ops.read_reg = nullptr;
  link = true;
  EXPECT_EQ(gxn_phy_has_link_generic(hw, 5, 10, &link), GXN_SUCCESS);
  EXPECT_FALSE(link);
}

TEST_F(GenericPhy, TheQyga3InitScriptWritesItsThirtyTwoRegisters) {
  gxn_hw* hw = open();
  std::vector<std::pair<UINT32, UINT16>> written;
  // A lambda can become a plain function pointer only if it captures nothing, so it reaches the
  // vector through this static pointer, which is valid just while the test body runs.
  static std::vector<std::pair<UINT32, UINT16>>* sink;
  sink = &written;
  hw->phy.ops.write_reg = [](gxn_hw*, UINT32 offset, UINT16 data) -> int32_t {
    sink->push_back({offset, data});
    return GXN_ERR_PHY;  // results are ignored
  };
  EXPECT_EQ(gxn_phy_init_script_qyga3(hw), GXN_SUCCESS);
  // Fatal on a mismatch, because the checks below index into the vector. Reaching 32 although each
  // write reports an error shows that the script does not stop early.
  ASSERT_EQ(written.size(), 32u);
  EXPECT_EQ(written.front(), (std::pair<UINT32, UINT16>{0x2F5B, 0x9018}));
  EXPECT_EQ(written[10], (std::pair<UINT32, UINT16>{0x0000, 0x0140}));
  EXPECT_EQ(written.back(), (std::pair<UINT32, UINT16>{0x0000, 0x1340}));
}

TEST_F(GenericPhy, CableLengthsFromEachPhyFamily) {
  struct Case {
    const char* what;
    int32_t (*read)(gxn_hw*);
    UINT32 id;
    std::vector<std::pair<std::pair<uint16_t, uint16_t>, uint16_t>> regs;  // (page, reg) = value
    int32_t result;
    UINT16 min;
    UINT16 max;
    UINT16 length;
  };
  // For m88 the index sits in bits 7 to 9 of register 17, and the length is the middle of the
  // range: (140 + 255) / 2 = 197. The gen2 rows on page 7 take their unit from bit 10 of register
  // 21: clear means centimetres, so 1234 becomes 12, and set means metres, so 33 stays 33. For
  // qypc, 0x03FC shifted right by two is 255, which is refused. Failing rows leave the lengths at
  // zero.
  const Case cases[] = {
      {"m88 index 5", gxn_get_cable_length_m88, 0x01410CC0, {{{0, 17}, 5 << 7}}, GXN_SUCCESS, 140, 255, 197},
      {"m88 index 6", gxn_get_cable_length_m88, 0x01410CC0, {{{0, 17}, 6 << 7}}, GXN_ERR_PHY, 0, 0, 0},
      {"gen2 dual media", gxn_get_cable_length_m88_gen2, 0x01410C90, {{{5, 26}, 2 << 7}}, GXN_SUCCESS, 80, 110, 95},
      {"gen2 in centimetres", gxn_get_cable_length_m88_gen2, 0x01410DC0, {{{7, 17}, 1234}, {{7, 21}, 0}},
       GXN_SUCCESS, 12, 12, 12},
      {"gen2 in metres", gxn_get_cable_length_m88_gen2, 0x01410EA0, {{{7, 17}, 33}, {{7, 21}, 0x0400}},
       GXN_SUCCESS, 33, 33, 33},
      {"gen2 unknown id", gxn_get_cable_length_m88_gen2, 0x01410CC0, {}, GXN_ERR_PHY, 0, 0, 0},
      {"qypc 255", gxn_get_cable_length_qypc, GXN_PHY_IDS_QYPC[0], {{{0, 31}, 0x03FC}}, GXN_ERR_PHY, 0, 0, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    sim::GxnOptions o = gxnAt(i, gxn_qebd);
    o.phyId = c.id;
    sim::GxnDevice dev = addGxn(o);
    if (i == 0) {
      ASSERT_EQ(startIn(Mode::Driverless), 0u);
    }
    OXL_ADAPTER_HANDLE handle = openGxn(dev);
    ASSERT_NE(handle, nullptr);
    gxn_hw* hw = hwOf(handle);
    hw->phy.addr = 1;
    // Set by hand because no identification runs here, and the gen2 routine chooses its registers
    // by this identifier.
    hw->phy.id = c.id;
    hw->phy.ops.read_reg = gxn_read_phy_reg_mdic;
    hw->phy.ops.write_reg = gxn_write_phy_reg_mdic;
    for (const auto& [at, value] : c.regs) dev.phy->set(at.first, at.second, value);
    EXPECT_EQ(c.read(hw), c.result);
    EXPECT_EQ(hw->phy.min_cable_length, c.min);
    EXPECT_EQ(hw->phy.max_cable_length, c.max);
    EXPECT_EQ(hw->phy.cable_length, c.length);
    // Both identifiers have rows that read a paged register; a page left selected would redirect
    // later accesses meant for page 0.
    if (c.id == 0x01410C90 || c.id == 0x01410DC0) {
      EXPECT_EQ(dev.phy->page(1), 0);  // page restored
    }
  }
}

TEST_F(GenericPhy, Qyga2CableLengthAveragesTheMiddleAgcValues) {
  struct Case {
    UINT16 agc[4];
    int32_t result;
    UINT16 min;
    UINT16 max;
    UINT16 length;
  };
  // The reported range is the average plus and minus 15, with the minimum held at zero. An average
  // of 42 gives 27 to 57; an average of 6 gives 0 to 21, whose middle is 10. A single zero reading
  // fails the whole measurement.
  const Case cases[] = {
      {{8, 9, 10, 11}, GXN_SUCCESS, 0, 21, 10},
      {{44, 41, 40, 42}, GXN_SUCCESS, 27, 57, 42},  // table 51, 41, 37, 44: the middle two average 42
      {{8, 0, 10, 11}, GXN_ERR_PHY, 0, 0, 0},
  };
  gxn_hw* hw = open(sim::PhyKind::kQyga, GXN_PHY_ID_QYGA_2);
  hw->phy.ops.read_reg = gxn_read_phy_reg_qyga;
  hw->phy.ops.write_reg = gxn_write_phy_reg_qyga;
  // The offset packs the page above a five-bit register number: 0x11B1 is page 141, register 17.
  const uint16_t pages[4][2] = {{0x11B1 >> 5, 0x11B1 & 0x1F}, {0x12B1 >> 5, 0x12B1 & 0x1F},
                                {0x14B1 >> 5, 0x14B1 & 0x1F}, {0x18B1 >> 5, 0x18B1 & 0x1F}};
  for (const Case& c : cases) {
    // Cleared for each row so that the failing one shows it stored nothing, instead of showing the
    // previous row's lengths.
    hw->phy.min_cable_length = hw->phy.max_cable_length = hw->phy.cable_length = 0;
    for (int i = 0; i < 4; ++i) d.phy->set(pages[i][0], pages[i][1], static_cast<uint16_t>(c.agc[i] << 9));
    EXPECT_EQ(gxn_get_cable_length_qyga_2(hw), c.result);
    EXPECT_EQ(hw->phy.min_cable_length, c.min);
    EXPECT_EQ(hw->phy.max_cable_length, c.max);
    EXPECT_EQ(hw->phy.cable_length, c.length);
  }
}

TEST_F(GenericPhy, PolarityAndDownshiftReadTheirFamilysBits) {
  struct Case {
    const char* what;
    gxn_phy_type type;
    int32_t (*polarity)(gxn_hw*);
    uint16_t reg;
    uint16_t value;
    gxn_rev_polarity result;
  };
  const Case cases[] = {
      {"m88 reversed", gxn_phy_m88, gxn_check_polarity_m88, 17, 0x0002, gxn_rev_polarity_reversed},
      {"m88 normal", gxn_phy_m88, gxn_check_polarity_m88, 17, 0x0000, gxn_rev_polarity_normal},
      {"qyga below 1000", gxn_phy_qyga_3, gxn_check_polarity_qyga, 17, 0x8002, gxn_rev_polarity_reversed},
      {"qypc", gxn_phy_qypc, gxn_check_polarity_qypc, 26, 0x0400, gxn_rev_polarity_reversed},
      {"qygb without correction", gxn_phy_qygb, gxn_check_polarity_qygb, 17, 0x0020, gxn_rev_polarity_reversed},
  };
  gxn_hw* hw = open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the registers the rows use, so a bit seeded by one family cannot decide the result of
    // the next.
    for (uint16_t r : {16, 17, 26}) d.phy->set(0, r, 0);
    d.phy->set(0, c.reg, c.value);
    hw->phy.type = c.type;
    hw->phy.polarity_correction = false;
    // Starting from undefined makes both normal and reversed prove that the routine stored an
    // answer.
    hw->phy.cable_polarity = gxn_rev_polarity_undefined;
    EXPECT_EQ(c.polarity(hw), GXN_SUCCESS);
    EXPECT_EQ(hw->phy.cable_polarity, c.result);
  }
  d.phy->set(0, 17, 0x0020);
  hw->phy.type = gxn_phy_m88;
  EXPECT_EQ(gxn_check_downshift_generic(hw), GXN_SUCCESS);
  EXPECT_TRUE(hw->phy.speed_downgraded);
  hw->phy.type = gxn_phy_qypc;
  const size_t before = d.phys->accesses.size();
  EXPECT_EQ(gxn_check_downshift_generic(hw), GXN_SUCCESS);
  // Register 17 still holds 0x0020 and the flag is still true from the m88 call, so false here
  // means that an unsupported type clears the flag without touching the PHY.
  EXPECT_FALSE(hw->phy.speed_downgraded);
  EXPECT_EQ(d.phys->accesses.size(), before);
}

TEST_F(GenericPhy, PhyInformationNeedsTheLinkAndReportsTheGigabitStates) {
  struct Case {
    const char* what;
    bool link;
    uint16_t reg17;
    int32_t result;
    UINT16 length;
    gxn_1000t_rx_status local;
  };
  // The gigabit row carries length index 3, reported as 125, and bit 6 for MDI-X. Below gigabit
  // the length is 255 and the receiver status undefined, even though register 10 reports good
  // receivers in every row.
  const Case cases[] = {
      {"no link", false, 0x8000, GXN_ERR_CONFIG, 0, gxn_1000t_rx_status_not_ok},
      {"at 1000", true, 0x8000 | (3 << 7) | 0x40, GXN_SUCCESS, 125, gxn_1000t_rx_status_ok},
      {"at 100", true, 0x4000, GXN_SUCCESS, 255, gxn_1000t_rx_status_undefined},
  };
  gxn_hw* hw = open(sim::PhyKind::kM88, 0x01410CC0);
  hw->phy.ops.get_cable_length = gxn_get_cable_length_m88;
  hw->phy.media_type = gxn_media_type_copper;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The link is not taken down again, so the row without a link has to come first.
    if (c.link) d.phy->connect();
    d.phy->set(0, 17, c.reg17);
    d.phy->set(0, 10, 0x3000);
    hw->phy.cable_length = 0;
    // Neither successful row expects this value, so a match there proves a write; in the row
    // without a link it has to survive.
    hw->phy.local_rx = gxn_1000t_rx_status_not_ok;
    EXPECT_EQ(gxn_get_phy_info_m88(hw), c.result);
    EXPECT_EQ(hw->phy.cable_length, c.length);
    EXPECT_EQ(hw->phy.local_rx, c.local);
    if (c.result == GXN_SUCCESS) {
      EXPECT_EQ(hw->phy.is_mdix, (c.reg17 & 0x40) != 0);
    }
  }
  // The link is up by now, so the refusal comes from the media type alone.
  hw->phy.media_type = gxn_media_type_internal_serdes;
  EXPECT_EQ(gxn_get_phy_info_m88(hw), GXN_ERR_CONFIG);
}

}  // namespace
}  // namespace oxltest
