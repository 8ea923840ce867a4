// The generic MAC operations on the hardware state of an opened server
// adapter: receive addresses, the multicast hash, bus mastering and the
// other bounded waits in virtual time, adaptive spacing, the fibre and
// SerDes link checks, flow-control resolution and the LEDs.
#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_nvm.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/adapters/module0/gxn/gxn_phy.h"
#include "oxl/adapters/module0/gxn/gxn_phy_generic.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {
namespace {

// Opens one simulated server adapter and puts generic functions in its operation tables, so a test
// can call a routine directly on the hardware state and then read the outcome from the register
// model. Time comes from the machine's virtual clock. Tests that need one adapter per case skip
// openWith, build their own devices and install just the operations they use.
class GenericMac : public GxnTest {
 protected:
  // The adapter has to be added before startIn and opened after it. ASSERT macros cannot be used
  // here, since they return void from the enclosing function, so a failed start is recorded and
  // the code runs on.
  gxn_hw* openWith(sim::GxnOptions o) {
    d = addGxn(o);
    EXPECT_EQ(startIn(Mode::Driverless), 0u);
    handle = openGxn(d);
    EXPECT_NE(handle, nullptr);
    gxn_hw* hw = hwOf(handle);
    // The generic pieces these tests drive, in place of the family's.
    hw->nvm.ops.read = gxn_read_nvm_eerd;
    // The EERD read checks offset and count against this size before touching the register, so it
    // has to cover each word a test reads.
    hw->nvm.word_size = 1024;
    hw->phy.addr = 1;
    hw->phy.ops.read_reg = gxn_read_phy_reg_mdic;
    hw->phy.ops.write_reg = gxn_write_phy_reg_mdic;
    hw->mac.ops.rar_set = gxn_rar_set_generic;
    hw->mac.ops.get_link_up_info = gxn_get_speed_and_duplex_copper_generic;
    hw->mac.ops.config_collision_dist = gxn_config_collision_dist_generic;
    return hw;
  }
  gxn_hw* open(unsigned type = gxn_qebd) { return openWith(gxnOf(type)); }
  sim::NicRegisters& regs() { return *d.adapter.registers; }
  uint64_t now() { return machine.clock().now(); }
  sim::GxnDevice d;
  OXL_ADAPTER_HANDLE handle = nullptr;
};

// Bytes go in least significant first: 00 1B 21 3C becomes 0x3C211B00, and 4D 5E becomes 0x5E4D
// with valid bit 31 on top. Entries are 8 bytes apart in two banks: entry 15 is at 0x05400 + 8 *
// 15 = 0x05478, while entry 16 starts the second bank at 0x054E0 and entry 31 ends it at 0x05558.
TEST_F(GenericMac, ReceiveAddressEntriesAreWrittenLowThenHighWithTheValidBit) {
  struct Case {
    UINT32 index;
    UINT8 address[6];
    UINT32 low;
    UINT32 lowValue;
    UINT32 highValue;
  };
  const Case cases[] = {
      {0, {0x00, 0x1B, 0x21, 0x3C, 0x4D, 0x5E}, 0x05400, 0x3C211B00, 0x80005E4D},
      {15, {0x02, 0, 0, 0, 0, 0x01}, 0x05478, 0x00000002, 0x80000100},
      {16, {0x00, 0x1B, 0x21, 0x3C, 0x4D, 0x5E}, 0x054E0, 0x3C211B00, 0x80005E4D},
      {31, {0, 0, 0, 0, 0, 0}, 0x05558, 0, 0},  // all zero: written invalid
  };
  gxn_hw* hw = open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    // Starting from all ones proves that the high register is really rewritten. In the all-zero
    // case it must fall to 0, valid bit included.
    regs().set(c.low + 4, 0xFFFFFFFF);
    UINT8 address[6];
    std::memcpy(address, c.address, 6);
    gxn_rar_set_generic(hw, address, c.index);
    EXPECT_EQ(regs().value(c.low), c.lowValue);
    EXPECT_EQ(regs().value(c.low + 4), c.highValue);
  }
  // Byte 1 comes from the low register and byte 5 from the high one, so these two checks cover
  // both halves.
  UINT8 back[6] = {};
  gxn_get_mac_addr_generic(hw, back);
  EXPECT_EQ(back[1], 0x1B);
  EXPECT_EQ(back[5], 0x5E);
}

// The hash joins the last two address bytes. With filter type 0, 0x12 >> 4 gives 0x1 and 0x34 << 4
// gives 0x340, together 0x341. The upper bits choose the register, 0x341 >> 5 = 26, and the low
// five choose the bit, 0x341 & 31 = 1, hence the value 0x2 in register 26.
TEST_F(GenericMac, TheMulticastTableIsRebuiltFromTheHashOfEachAddress) {
  gxn_hw* hw = open();
  hw->mac.mta_reg_count = 128;
  hw->mac.mc_filter_type = 0;
  // The same address twice: the second copy sets a bit that is already set, so the table must look
  // as it would for one.
  UINT8 list[12] = {0x01, 0x00, 0x5E, 0x00, 0x12, 0x34, 0x01, 0x00, 0x5E, 0x00, 0x12, 0x34};
  EXPECT_EQ(gxn_hash_mc_addr_generic(hw, list), 0x341u);
  hw->mac.mc_filter_type = 3;  // four more bits of shift
  // The shift is now 8, so the fifth byte is used whole and the sixth moves up by 8: 0x3412, cut
  // to 12 bits, is 0x412.
  EXPECT_EQ(gxn_hash_mc_addr_generic(hw, list), ((0x12u >> 0) | (0x34u << 8)) & 0xFFF);
  hw->mac.mc_filter_type = 0;

  gxn_update_mc_addr_list_generic(hw, list, 2);
  EXPECT_EQ(regs().value(0x05200 + 4 * 26), 0x2u);
  EXPECT_EQ(hw->mac.mta_shadow[26], 0x2u);

  // An empty list still writes every register, with 0.
  uint64_t writes[128];
  // Most registers hold 0 already, so their values alone could not show a write. The counts taken
  // here can: each must rise by exactly one.
  for (UINT32 i = 0; i < 128; ++i) writes[i] = regs().writes(0x05200 + 4 * i);
  gxn_update_mc_addr_list_generic(hw, nullptr, 0);
  for (UINT32 i = 0; i < 128; ++i) {
    EXPECT_EQ(regs().writes(0x05200 + 4 * i), writes[i] + 1) << i;
    EXPECT_EQ(regs().value(0x05200 + 4 * i), 0u) << i;
  }
}

// Each row runs a wait whose condition never comes true and checks both the error and the exact
// virtual time spent. The times are rounds multiplied by the delay per round, for example 800 *
// 100 us = 80 ms for the bus master and 640 * 5 us = 3.2 ms for the 8-bit register.
TEST_F(GenericMac, BoundedWaitsGiveUpAfterTheirRoundsInVirtualTime) {
  struct Case {
    const char* what;
    int32_t (*run)(gxn_hw*);
    int32_t result;
    uint64_t elapsed;
  };
  const Case cases[] = {
      {"bus master", [](gxn_hw* hw) { return gxn_disable_pcie_master_generic(hw); }, GXN_ERR_MASTER_REQUESTS_PENDING,
       800 * 100 * sim::kMicrosecond},
      {"8-bit register", [](gxn_hw* hw) { return gxn_write_8bit_ctrl_reg_generic(hw, GXN_GCR, 0x12, 0x34); },
       GXN_ERR_PHY, 640 * 5 * sim::kMicrosecond},
      {"auto read", [](gxn_hw* hw) { return gxn_get_auto_rd_done_generic(hw); }, GXN_ERR_RESET,
       10 * sim::kMillisecond},
  };
  sim::GxnOptions o = gxnOf(gxn_qebd);
  o.server.autoReadNever = true;
  gxn_hw* hw = openWith(o);
  // The master wait applies to PCI Express alone. With another bus type the call succeeds at once,
  // as the last check of this test shows.
  hw->bus.type = gxn_bus_type_pci_express;
  // Mastering never stops.
  regs().onRead(GXN_STATUS, [](uint32_t v) { return v | 0x00080000u; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t before = now();
    EXPECT_EQ(c.run(hw), c.result);
    EXPECT_EQ(now() - before, c.elapsed);
  }
  EXPECT_EQ(regs().value(GXN_CTRL) & 0x4, 0x4u);  // the disable request stays
  // The register offset 0x12 lies in bits 15:8 and the data 0x34 in bits 7:0. The command was
  // written before the wait began, so it is still there after the time-out.
  EXPECT_EQ(regs().value(GXN_GCR), 0x1234u);
  hw->bus.type = gxn_bus_type_pci;
  EXPECT_EQ(gxn_disable_pcie_master_generic(hw), GXN_SUCCESS);  // nothing to stop off PCI Express
}

// The counterpart of the time-out test: no read hook holds the status bit here, so both waits can
// finish. Enabling must also clear bit 2 of the control register, which the disable call set.
TEST_F(GenericMac, TheMasterStopsAndTheEightBitWriterSeesReady) {
  gxn_hw* hw = open();
  hw->bus.type = gxn_bus_type_pci_express;
  EXPECT_EQ(gxn_disable_pcie_master_generic(hw), GXN_SUCCESS);
  EXPECT_EQ(gxn_enable_pcie_master_generic(hw), GXN_SUCCESS);
  EXPECT_EQ(regs().value(GXN_CTRL) & 0x4, 0u);
  EXPECT_EQ(gxn_write_8bit_ctrl_reg_generic(hw, 0x05B44, 0x61, 0xDF), GXN_SUCCESS);
  EXPECT_EQ(d.server->controlWrites.back(), "0x05b44 61 df");
}

// The first busy update enters the mode at the minimum of 40, and later ones add 10 up to the
// maximum of 80. An update with few packets and no collisions leaves the mode and returns the
// spacing to 0.
TEST_F(GenericMac, AdaptiveSpacingStepsUpUnderCollisionsAndBackWhenTrafficFalls) {
  gxn_hw* hw = open();
  gxn_reset_adaptive_generic(hw);  // not in adaptive mode: nothing
  EXPECT_EQ(hw->mac.ifs_max_val, 0);
  hw->mac.adaptive_ifs = true;
  gxn_reset_adaptive_generic(hw);
  EXPECT_EQ(hw->mac.ifs_min_val, 40);
  EXPECT_EQ(hw->mac.ifs_max_val, 80);
  struct Step {
    UINT32 collisions;
    UINT32 packets;
    UINT16 value;
    bool inMode;
  };
  const Step steps[] = {
      {300, 1001, 40, true}, {300, 1001, 50, true}, {300, 1001, 60, true}, {300, 1001, 70, true},
      {300, 1001, 80, true}, {300, 1001, 80, true},  // at the top
      {300, 900, 80, true},                          // busy but too few packets: unchanged
      {0, 900, 0, false},
  };
  // State carries over from one row to the next, so the order of the rows matters: 50 is right
  // only because the row before it left 40.
  for (const Step& s : steps) {
    hw->mac.collision_delta = s.collisions;
    hw->mac.tx_packet_delta = s.packets;
    gxn_update_adaptive_generic(hw);
    EXPECT_EQ(hw->mac.current_ifs_val, s.value);
    EXPECT_EQ(hw->mac.in_ifs_mode, s.inMode);
    // The register has to agree with the software value after every step, including those that
    // change nothing.
    EXPECT_EQ(regs().value(GXN_AIT), s.value);
  }
}

// The check is called three times per medium on one hardware state. The first call only sets
// autoneg_failed, the second uses that flag to force the link, and the third undoes the force once
// ordered sets are seen.
TEST_F(GenericMac, FibreAndSerdesChecksMarkTheFirstMissAndForceOnTheSecond) {
  struct Case {
    const char* what;
    int32_t (*check)(gxn_hw*);
    gxn_media_type media;
  };
  const Case cases[] = {
      {"fibre", gxn_check_for_fiber_link_generic, gxn_media_type_fiber},
      {"serdes", gxn_check_for_serdes_link_generic, gxn_media_type_internal_serdes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The loop variable is a reference into the array, so the pointer difference is the case
    // index. It gives each adapter a place of its own.
    sim::GxnOptions o = gxnAt(static_cast<size_t>(&c - cases), gxn_qebd);
    o.server.serdes = sim::SerdesPartner{};
    o.server.serdes->link = false;
    o.server.linkMode = 3;
    sim::GxnDevice dev = addGxn(o);
    // The handle is null only on the first pass, so the machine is started once, after its first
    // adapter was added. The second adapter joins a running machine.
    if (!handle) {
      ASSERT_EQ(startIn(Mode::Driverless), 0u);
    }
    handle = openGxn(dev);
    ASSERT_NE(handle, nullptr);
    gxn_hw* hw = hwOf(handle);
    sim::NicRegisters& r = *dev.adapter.registers;
    hw->phy.media_type = c.media;
    // Bit 31 turns autonegotiation on and the rest is the advertisement. Forcing the link writes
    // this word without bit 31, 0x000001A0, and recovery writes the saved value back whole.
    hw->mac.txcw = 0x800001A0;
    hw->fc.current_mode = gxn_fc_full;
    r.set(GXN_CTRL, 1u << 19);  // signal detected
    const uint64_t txcwWrites = r.writes(GXN_TXCW);
    EXPECT_EQ(c.check(hw), GXN_SUCCESS);
    EXPECT_TRUE(hw->mac.autoneg_failed);
    // An unchanged write count shows that a single miss does not disturb the negotiation.
    EXPECT_EQ(r.writes(GXN_TXCW), txcwWrites);
    EXPECT_EQ(c.check(hw), GXN_SUCCESS);
    EXPECT_EQ(r.value(GXN_TXCW), 0x000001A0u);
    EXPECT_EQ(r.value(GXN_CTRL) & 0x41, 0x41u);          // link forced up, full duplex
    EXPECT_EQ(r.value(GXN_CTRL) & 0x18000000, 0x18000000u);  // flow control forced full
    // Ordered sets arrive: autonegotiation is given back.
    r.set(GXN_RXCW, 1u << 29);
    EXPECT_EQ(c.check(hw), GXN_SUCCESS);
    EXPECT_EQ(r.value(GXN_TXCW), 0x800001A0u);
    EXPECT_EQ(r.value(GXN_CTRL) & 0x40, 0u);
  }
}

// Bit 0x0400 advertises symmetric pause and 0x0800 the asymmetric direction. If we send 0x0800 and
// the partner 0x0C00, only we may send pause frames, which is control bit 28. With 0x0C00 against
// 0x0800 we only honour them, bit 27. Half duplex gives none whatever was advertised.
TEST_F(GenericMac, CopperFlowControlResolvesFromBothAdvertisements) {
  struct Case {
    const char* what;
    UINT16 ours;     // register 4 pause bits
    UINT16 partner;  // register 5 pause bits
    gxn_fc_mode requested;
    bool halfDuplex;
    gxn_fc_mode result;
    UINT32 ctrlFc;  // device control bits 27-28
  };
  const Case cases[] = {
      {"both pause, full requested", 0x0400, 0x0400, gxn_fc_full, false, gxn_fc_full, 0x18000000},
      {"both pause, rx requested", 0x0400, 0x0400, gxn_fc_rx_pause, false, gxn_fc_rx_pause, 0x08000000},
      {"both pause at half duplex", 0x0400, 0x0400, gxn_fc_full, true, gxn_fc_none, 0},
      {"we asym only, partner both", 0x0800, 0x0C00, gxn_fc_full, false, gxn_fc_tx_pause, 0x10000000},
      {"we both, partner asym only", 0x0C00, 0x0800, gxn_fc_full, false, gxn_fc_rx_pause, 0x08000000},
      {"nobody", 0, 0x0C00, gxn_fc_full, false, gxn_fc_none, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    sim::GxnOptions o = gxnAt(i, gxn_qebd);
    sim::LinkPartner partner;
    // 0x0080 offers 100 Mb/s half duplex only, while 0x01E0 offers 10 and 100 Mb/s at both
    // duplexes. With gigabit off, the common mode is 100 Mb/s at the duplex the case wants.
    partner.abilities = static_cast<uint16_t>((c.halfDuplex ? 0x0080 : 0x01E0) | c.partner);
    partner.gigabit = 0;
    o.partner = partner;
    sim::GxnDevice dev = addGxn(o);
    if (i == 0) {
      ASSERT_EQ(startIn(Mode::Driverless), 0u);
    }
    handle = openGxn(dev);
    ASSERT_NE(handle, nullptr);
    gxn_hw* hw = hwOf(handle);
    hw->phy.addr = 1;
    hw->phy.ops.read_reg = gxn_read_phy_reg_mdic;
    hw->mac.ops.get_link_up_info = gxn_get_speed_and_duplex_copper_generic;
    hw->phy.media_type = gxn_media_type_copper;
    hw->mac.autoneg = true;
    hw->fc.requested_mode = c.requested;
    // Our advertisement is set after opening, so it replaces whatever the register held by then.
    // Its ability bits match the partner's, and the extra low bit is the IEEE 802.3 selector.
    dev.phy->set(0, 4, static_cast<uint16_t>((c.halfDuplex ? 0x0081 : 0x01E1) | c.ours));
    EXPECT_EQ(gxn_config_fc_after_link_up_generic(hw), GXN_SUCCESS);
    EXPECT_EQ(hw->fc.current_mode, c.result);
    EXPECT_EQ(dev.adapter.registers->value(GXN_CTRL) & 0x18000000, c.ctrlFc);
  }
}

// The same resolution as for copper, but from the PCS registers, where symmetric pause is 0x0080
// and asymmetric 0x0100. We advertise both and the partner only the second, so the result is
// receive pause.
TEST_F(GenericMac, PcsFlowControlResolvesAndForcesOnSerdes) {
  sim::GxnOptions o = gxnOf(gxn_qebd);
  o.server.serdes = sim::SerdesPartner{};
  o.server.serdes->abilities = 0x0100;  // asymmetric only
  o.server.linkMode = 3;
  gxn_hw* hw = openWith(o);
  hw->phy.media_type = gxn_media_type_internal_serdes;
  hw->mac.autoneg = true;
  hw->fc.requested_mode = gxn_fc_full;
  regs().set(GXN_PCS_ANADV, 0x0180);
  EXPECT_EQ(gxn_config_fc_after_link_up_generic(hw), GXN_SUCCESS);
  EXPECT_EQ(hw->fc.current_mode, gxn_fc_rx_pause);
  // Bit 7 makes the PCS use the forced flow-control setting, which the device control register
  // then carries in bit 27.
  EXPECT_EQ(regs().value(GXN_PCS_LCTL) & 0x80, 0x80u);
  EXPECT_EQ(regs().value(GXN_CTRL) & 0x18000000, 0x08000000u);
  d.server->serdes->autonegComplete = false;
  // Reset to none so that a wrong resolution would show: the advertisements are unchanged and
  // would give receive pause again.
  hw->fc.current_mode = gxn_fc_none;
  EXPECT_EQ(gxn_config_fc_after_link_up_generic(hw), GXN_SUCCESS);
  EXPECT_EQ(hw->fc.current_mode, gxn_fc_none);  // not resolved yet
}

// Bits 12 and 13 of NVM word 0x0F choose the default: neither gives none, bit 13 alone gives
// transmit pause, and the other two values give full. Where we may send pause frames, the low
// threshold is low_water 0x100 plus bit 31 for XON, 0x80000100; otherwise it is 0.
TEST_F(GenericMac, LinkSetUpTakesTheNvmDefaultUnlessThePhyResetIsBlocked) {
  struct Case {
    UINT16 word;
    gxn_fc_mode mode;
    UINT32 low;
  };
  const Case cases[] = {
      {0x0000, gxn_fc_none, 0}, {0x1000, gxn_fc_full, 0x80000100}, {0x2000, gxn_fc_tx_pause, 0x80000100},
      {0x3000, gxn_fc_full, 0x80000100},
  };
  gxn_hw* hw = open();
  // Does nothing in place of the physical set-up, so the test sees only the flow-control part of
  // link set-up.
  hw->mac.ops.setup_physical_interface = gxn_null_ops_generic;
  hw->phy.ops.check_reset_block = gxn_check_reset_block_generic;
  hw->fc.low_water = 0x100;
  hw->fc.high_water = 0x200;
  hw->fc.send_xon = true;
  hw->fc.pause_time = 0x680;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    d.server->nvm()[0x0F] = c.word;
    hw->fc.requested_mode = gxn_fc_default;
    EXPECT_EQ(gxn_setup_link_generic(hw), GXN_SUCCESS);
    EXPECT_EQ(hw->fc.requested_mode, c.mode);
    EXPECT_EQ(hw->fc.current_mode, c.mode);
    EXPECT_EQ(regs().value(GXN_FCRTL), c.low);
    EXPECT_EQ(regs().value(GXN_FCT), 0x8808u);
    // The two address registers hold the pause multicast address 01-80-C2-00-00-01, least
    // significant byte first, and the type 0x8808 above is MAC control.
    EXPECT_EQ(regs().value(GXN_FCAL), 0x00C28001u);
    EXPECT_EQ(regs().value(GXN_FCAH), 0x0100u);
    EXPECT_EQ(regs().value(GXN_FCTTV), 0x680u);
  }
  // With this bit set, the reset-block check reports a block and set-up returns success early. The
  // requested mode staying at default shows that the NVM word was not even applied.
  regs().set(GXN_MANC, 1u << 18);
  const uint64_t writes = regs().writes(GXN_FCT) + regs().writes(GXN_FCRTL);
  hw->fc.requested_mode = gxn_fc_default;
  EXPECT_EQ(gxn_setup_link_generic(hw), GXN_SUCCESS);
  EXPECT_EQ(regs().writes(GXN_FCT) + regs().writes(GXN_FCRTL), writes);
  EXPECT_EQ(hw->fc.requested_mode, gxn_fc_default);

  // An invalid mode reaching the commit or the force writes nothing.
  regs().set(GXN_MANC, 0);
  // The default value is a request to look in the NVM, not a mode the hardware can be given, so
  // both functions must reject it before any register write.
  hw->fc.current_mode = gxn_fc_default;
  const uint64_t ctrlWrites = regs().writes(GXN_CTRL) + regs().writes(GXN_TXCW);
  EXPECT_EQ(gxn_force_mac_fc_generic(hw), GXN_ERR_CONFIG);
  EXPECT_EQ(gxn_commit_fc_settings_generic(hw), GXN_ERR_CONFIG);
  EXPECT_EQ(regs().writes(GXN_CTRL) + regs().writes(GXN_TXCW), ctrlWrites);
}

// Each LED takes four bits of the word, LED 0 lowest, so 0x8911 gives LEDs 0 and 1 the value 1,
// which leaves their default bytes alone. Value 9 means off in both modes, and 8 means off in mode
// 1 and on in mode 2. In the control bytes 0x0F is off and 0x0E is on.
TEST_F(GenericMac, IdentificationLedsFollowTheNvmWord) {
  gxn_hw* hw = open();
  hw->phy.media_type = gxn_media_type_copper;
  hw->nvm.ops.valid_led_default = gxn_valid_led_default_generic;
  d.server->nvm()[0x04] = 0xFFFF;  // the default, 0x8911, stands in
  // Set before the init call, which saves the register as ledctl_default. Both modes start from
  // that copy, and clean-up restores it.
  regs().set(GXN_LEDCTL, 0x00004000);  // LED 1 inverted
  EXPECT_EQ(gxn_id_led_init_generic(hw), GXN_SUCCESS);
  EXPECT_EQ(hw->mac.ledctl_default, 0x00004000u);
  EXPECT_EQ(hw->mac.ledctl_mode1, 0x0F0F4000u);  // LED 2 field 9, LED 3 field 8: both off in mode 1
  EXPECT_EQ(hw->mac.ledctl_mode2, 0x0E0F4000u);
  // On copper, on and off simply write the saved mode 2 and mode 1 values.
  EXPECT_EQ(gxn_led_on_generic(hw), GXN_SUCCESS);
  EXPECT_EQ(regs().value(GXN_LEDCTL), 0x0E0F4000u);
  EXPECT_EQ(gxn_led_off_generic(hw), GXN_SUCCESS);
  EXPECT_EQ(regs().value(GXN_LEDCTL), 0x0F0F4000u);
  EXPECT_EQ(gxn_blink_led_generic(hw), GXN_SUCCESS);
  // Blinking starts from the mode 2 value and adds bit 7 to the byte of each lit LED: 0x0E becomes
  // 0x8E for LED 3.
  EXPECT_EQ(regs().value(GXN_LEDCTL), 0x8E0F4000u);  // only LED 3 shows on (0x0E, not inverted)
  EXPECT_EQ(gxn_cleanup_led_generic(hw), GXN_SUCCESS);
  EXPECT_EQ(regs().value(GXN_LEDCTL), 0x00004000u);

  // setup_led answers only as the installed operation.
  hw->mac.ops.setup_led = nullptr;
  const uint64_t writes = regs().writes(GXN_LEDCTL);
  EXPECT_EQ(gxn_setup_led_generic(hw), GXN_ERR_CONFIG);
  EXPECT_EQ(regs().writes(GXN_LEDCTL), writes);
  hw->mac.ops.setup_led = gxn_setup_led_generic;
  EXPECT_EQ(gxn_setup_led_generic(hw), GXN_SUCCESS);
  EXPECT_EQ(regs().value(GXN_LEDCTL), 0x0F0F4000u);
}

// Bit 7 means 1000 Mb/s, bit 6 means 100, neither means 10, and bit 0 is full duplex. So 0x83
// gives 1000 full and 0x42 gives 100 half. On gxn_qebe, 0x1002 gives 2500 at full duplex although
// bit 0 is clear.
TEST_F(GenericMac, CopperSpeedAndDuplexComeFromTheStatusRegister) {
  struct Case {
    unsigned type;
    UINT32 status;
    UINT16 speed;
    UINT16 duplex;
  };
  const Case cases[] = {
      {gxn_qebd, 0x83, 1000, 2}, {gxn_qebd, 0x42, 100, 1}, {gxn_qebd, 0x03, 10, 2},
      {gxn_qebe, 0x1002, 2500, 2}, {gxn_qebd, 0x1002, 10, 1},  // 2.5G only on the one type
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    sim::GxnDevice dev = addGxn(gxnAt(i, c.type));
    if (i == 0) {
      ASSERT_EQ(startIn(Mode::Driverless), 0u);
    }
    OXL_ADAPTER_HANDLE h = openGxn(dev);
    ASSERT_NE(h, nullptr);
    // Hooked only after opening, so the open sees the model's own status. The hook outlives this
    // pass, but the reference stays valid because it names an element of the array.
    dev.adapter.registers->onRead(GXN_STATUS, [&c](uint32_t) { return c.status; });
    UINT16 speed = 0;
    UINT16 duplex = 0;
    EXPECT_EQ(gxn_get_speed_and_duplex_copper_generic(hwOf(h), &speed, &duplex), GXN_SUCCESS);
    EXPECT_EQ(speed, c.speed);
    EXPECT_EQ(duplex, c.duplex);
  }
}

// At namespace scope because the read stub below is stored as a plain function pointer, so its
// lambda cannot capture a local counter.
unsigned g_pointerReads = 0;

// NVM word 0x37 points to the addresses, three words for each function. A pointer of 0xFFFF, a
// multicast address or an unsupported type leaves the receive address alone, and the call still
// returns success.
TEST_F(GenericMac, TheAlternateAddressIsTakenOnlyWhereTheTypeHasOne) {
  struct Case {
    unsigned type;
    UINT16 pointer;
    UINT16 func;
    bool multicast;
    bool installed;
  };
  const Case cases[] = {
      {gxn_qebb, 0x0100, 0, false, true},  {gxn_qebb, 0x0100, 1, false, true},
      {gxn_qebb, 0xFFFF, 0, false, false}, {gxn_qebb, 0x0100, 0, true, false},
      {gxn_qebc, 0x0100, 0, false, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    sim::GxnDevice dev = addGxn(gxnAt(i, c.type));
    if (i == 0) {
      ASSERT_EQ(startIn(Mode::Driverless), 0u);
    }
    OXL_ADAPTER_HANDLE h = openGxn(dev);
    ASSERT_NE(h, nullptr);
    gxn_hw* hw = hwOf(h);
    hw->nvm.ops.read = gxn_read_nvm_eerd;
    hw->nvm.word_size = 1024;
    std::vector<uint16_t>& nvm = dev.server->nvm();
    nvm[0x37] = c.pointer;
    // Function 0 reads from 0x100 and function 1 from 0x103. The words are filled in even for the
    // 0xFFFF case, so there the pointer alone decides.
    const UINT16 at = static_cast<UINT16>(0x100 + 3 * c.func);
    // The low byte is the first byte of the address. Its bit 0 marks multicast, so 0x2301 is
    // refused, while 0x2302 begins the address 02-23-45-67-89-AB.
    nvm[at] = c.multicast ? 0x2301 : 0x2302;
    nvm[at + 1] = 0x6745;
    nvm[at + 2] = 0xAB89;
    hw->bus.func = c.func;
    hw->mac.ops.rar_set = gxn_rar_set_generic;
    // Cleared so that a value of 0 afterwards means nothing was installed.
    dev.adapter.registers->set(GXN_RAL0, 0);
    EXPECT_EQ(gxn_check_alt_mac_addr_generic(hw), GXN_SUCCESS);
    EXPECT_EQ(dev.adapter.registers->value(GXN_RAL0), c.installed ? 0x67452302u : 0u);
  }

  // Type 15 never looks for the pointer.
  sim::GxnDevice dev = addGxn(gxnAt(std::size(cases), gxn_qomc));
  OXL_ADAPTER_HANDLE h = openGxn(dev);
  ASSERT_NE(h, nullptr);
  gxn_hw* hw = hwOf(h);
  hw->nvm.ops.read = [](gxn_hw*, UINT16 offset, UINT16, UINT16* data) -> int32_t {
    // Only reads of the pointer word are counted, so the function may read other words without
    // failing the test.
    if (offset == 0x37) ++g_pointerReads;
    *data = 0x0100;
    return GXN_SUCCESS;
  };
  EXPECT_EQ(gxn_check_alt_mac_addr_generic(hw), GXN_SUCCESS);
  EXPECT_EQ(g_pointerReads, 0u);
}

}  // namespace
}  // namespace oxltest
