// The hw object after each generation's fill: its limits and flags, the
// NVM and semaphore routines it installs, the deferred fills, and the PHY
// dispatchers' rules for an unknown PHY.
#include "oxl/adapters/module3/zorbe/zorbe_common.h"
#include "tests/oxl/adapters/module3/zorbe_test.h"

namespace oxltest {
namespace {

class ZorbeTables : public ZorbeTest {};

TEST_F(ZorbeTables, EachGenerationSetsItsLimitsFlagsAndNvmRoutines) {
  struct Case {
    UINT16 id;
    bool nvmPresent;
    UINT32 rars, highwater, bufferKb, txQueues, rxQueues;
    UINT16 msix;
    BOOLEAN fpga;
    bool mailbox;
    int32_t (*read)(zorbe_hw*, UINT16, UINT16*);
    int32_t (*acquire)(zorbe_hw*, UINT16);
    void* protectedBlocks;
  };
  // Erases a routine's type so that one column can hold different routines or null. The result is
  // only compared, never called.
  auto p = [](auto f) { return reinterpret_cast<void*>(f); };
  // The two qxa rows differ only in whether an NVM is present: with one, words are read by the
  // EERD routine, without one by bit-banging. FPGA id 0 expects what qxb does and ids 1 to 3 what
  // qxc does, apart from the FPGA flag. The qxa rows expect neither a mailbox nor a
  // protected-blocks routine.
  const Case cases[] = {
      {kQxa, true, 16, 0, 512, 32, 64, 19, FALSE, false, zorbe_read_eerd_generic, zorbe_acquire_swfw_sync, nullptr},
      {kQxa, false, 16, 0, 512, 32, 64, 19, FALSE, false, zorbe_read_eeprom_bit_bang_generic,
       zorbe_acquire_swfw_sync, nullptr},
      {kQxb, true, 128, 1, 512, 128, 128, 64, FALSE, true, zorbe_read_eeprom_qxb, zorbe_acquire_swfw_sync,
       p(zorbe_get_protected_blocks_qxb)},
      {ZORBE_FPGA_DEVICE_IDS[0], true, 128, 1, 512, 128, 128, 64, TRUE, true, zorbe_read_eeprom_qxb,
       zorbe_acquire_swfw_sync, p(zorbe_get_protected_blocks_qxb)},
      {kQxc, true, 128, 1, 384, 128, 128, 64, FALSE, true, zorbe_read_eerd_qxc, zorbe_acquire_swfw_sync_qxc,
       p(zorbe_get_protected_blocks_qxc)},
      {ZORBE_FPGA_DEVICE_IDS[1], true, 128, 1, 384, 128, 128, 64, TRUE, true, zorbe_read_eerd_qxc,
       zorbe_acquire_swfw_sync_qxc, p(zorbe_get_protected_blocks_qxc)},
      {kQxd, true, 128, 1, 384, 128, 128, 64, FALSE, true, zorbe_read_eerd_qxc, zorbe_acquire_swfw_sync_qxc,
       p(zorbe_get_protected_blocks_qxc)},
      {ZORBE_FPGA_DEVICE_IDS[2], true, 128, 1, 384, 128, 128, 64, TRUE, true, zorbe_read_eerd_qxc,
       zorbe_acquire_swfw_sync_qxc, p(zorbe_get_protected_blocks_qxc)},
      {ZORBE_FPGA_DEVICE_IDS[3], true, 128, 1, 384, 128, 128, 64, TRUE, true, zorbe_read_eerd_qxc,
       zorbe_acquire_swfw_sync_qxc, p(zorbe_get_protected_blocks_qxc)},
  };
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) {
    sim::ZorbeSetup s = setup(c.id);
    s.model.nvmPresent = c.nvmPresent;
    s.model.fwsm = 0x2;  // firmware manageability present
    adapters.push_back(addZorbe(s));
  }
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  for (size_t i = 0; i < adapters.size(); ++i) {
    const Case& c = cases[i];
    OXL_ADAPTER_HANDLE handle = open(adapters[i]);
    ASSERT_NE(handle, nullptr);
    const zorbe_hw& h = *hw(handle);
    EXPECT_EQ(h.mac.num_rar_entries, c.rars) << i;
    EXPECT_EQ(h.mac.rar_highwater, c.highwater);
    EXPECT_EQ(h.mac.rx_pb_size, c.bufferKb);
    EXPECT_EQ(h.mac.max_tx_queues, c.txQueues);
    EXPECT_EQ(h.mac.max_rx_queues, c.rxQueues);
    EXPECT_EQ(h.mac.mcft_size, 128u);
    EXPECT_EQ(h.mac.max_msix_vectors, c.msix);
    EXPECT_EQ(h.mac.is_fpga, c.fpga);
    // All the adapters here have the same FWSM value, so the answer turns on the generation: only
    // qxa expects FALSE.
    EXPECT_EQ(h.mac.arc_subsystem_valid, c.id == kQxa ? FALSE : TRUE);
    EXPECT_EQ(h.mbx.ops.init_params != nullptr, c.mailbox);
    EXPECT_EQ(h.eeprom.ops.read, c.read);
    EXPECT_EQ(h.mac.ops.acquire_swfw_sync, c.acquire);
    EXPECT_EQ(reinterpret_cast<void*>(h.eeprom.ops.get_protected_blocks), c.protectedBlocks);
    EXPECT_EQ(h.phy.sfp_type, zorbe_sfp_type_unknown);
    // The module's presets.
    EXPECT_EQ(h.adapter_stopped, TRUE);
    EXPECT_EQ(h.fc.disable_fc_autoneg, TRUE);
    EXPECT_EQ(h.phy.smart_speed, zorbe_smart_speed_off);
    EXPECT_EQ(h.eeprom.semaphore_delay, 0u);
    EXPECT_EQ(h.back, handle);
    release(handle);
  }
}

// qxd's parameters switch its writers to FLSW when FLA says so.
TEST_F(ZorbeTables, TheFourthGenerationsParametersBringInTheFlswWriters) {
  struct Case {
    bool flsw;
    int32_t (*write)(zorbe_hw*, UINT16, UINT16);
    int32_t (*update)(zorbe_hw*);
  };
  // The rows differ only in the model's FLSW setting, and the writer and the checksum routine have
  // to change together.
  const Case cases[] = {{true, zorbe_write_flsw_qxd, zorbe_update_eeprom_checksum_qxd},
                        {false, zorbe_write_eewr_qxc, zorbe_update_eeprom_checksum_qxc}};
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) {
    sim::ZorbeSetup s = setup(kQxd);
    s.model.flswNvm = c.flsw;
    adapters.push_back(addZorbe(s));
  }
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  for (size_t i = 0; i < adapters.size(); ++i) {
    OXL_ADAPTER_HANDLE handle = open(adapters[i]);
    ASSERT_NE(handle, nullptr);
    zorbe_hw* h = hw(handle);
    // Opening alone installs the qxc writer on both adapters. The choice waits for
    // zorbe_init_eeprom_params, so a write made through the slot before that call would take the
    // EEWR routine.
    EXPECT_EQ(h->eeprom.ops.write, zorbe_write_eewr_qxc);
    EXPECT_EQ(zorbe_init_eeprom_params(h), 0);
    EXPECT_EQ(h->eeprom.type, zorbe_flash);
    EXPECT_EQ(h->eeprom.ops.write, cases[i].write) << i;
    EXPECT_EQ(h->eeprom.ops.update_checksum, cases[i].update);
    release(handle);
  }
}

// Manageability firmware counts as enabled on qxb only with pass-through
// mode, the TCO receive bit and the clock bit clear.
TEST_F(ZorbeTables, TheSecondGenerationFindsItsManageabilityFirmwareFromThreeBits) {
  struct Case {
    UINT32 fwsm, manc, factps;
    BOOLEAN enabled;
  };
  // The first row meets all three conditions: FWSM 0x4, MANC bit 17 set and FACTPS bit 29 clear.
  // Each later row breaks exactly one. FWSM 0x2 also stands for manageability firmware, but not in
  // the mode needed here.
  const Case cases[] = {{0x4, 1u << 17, 0, TRUE},
                        {0x2, 1u << 17, 0, FALSE},
                        {0x4, 0, 0, FALSE},
                        {0x4, 1u << 17, 1u << 29, FALSE}};
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) {
    sim::ZorbeSetup s = setup(kQxb);
    s.model.fwsm = c.fwsm;
    s.model.manc = c.manc;
    s.model.factps = c.factps;
    adapters.push_back(addZorbe(s));
  }
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  for (size_t i = 0; i < adapters.size(); ++i) {
    OXL_ADAPTER_HANDLE handle = open(adapters[i]);
    ASSERT_NE(handle, nullptr);
    // Read straight after opening with no further call, since the flag is settled while the
    // adapter is opened.
    EXPECT_EQ(hw(handle)->mng_fw_enabled, cases[i].enabled) << i;
    release(handle);
  }
}

// The QSFP device's PHY fill shares its I2C bus: ESDP bit 8 on, bits 0, 9,
// 16 and 17 off.
TEST_F(ZorbeTables, TheQsfpDevicesPhyFillClaimsTheSharedBus) {
  const sim::ZorbeAdapter a = addZorbe(ZORBE_DEV_ID_QXB_QSFP);
  // The opposite of the expected state: 0x00030201 has bits 17, 16, 9 and 0 set and bit 8 clear. A
  // fill that missed one of the five would leave something other than 0x100.
  a.model->registers.set(0x20, 0x00030201);
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  OXL_ADAPTER_HANDLE handle = open(a);
  ASSERT_NE(handle, nullptr);
  zorbe_hw* h = hw(handle);
  ASSERT_NE(h->phy.ops.init, nullptr);
  // No PHY answers and the cage is a QSFP one: no PHY, and no failure.
  EXPECT_EQ(h->phy.ops.init(h), ZORBE_SUCCESS);
  EXPECT_EQ(h->phy.type, zorbe_phy_none);
  EXPECT_EQ(h->phy.qsfp_shared_i2c_bus, TRUE);
  EXPECT_EQ(a.model->registers.value(0x20), 0x00000100u);
}

// ---- The PHY dispatchers

int g_identifies = 0;
// The counters are globals because the operation slots are plain function pointers, which cannot
// carry state. Nothing sets them back, so the last check compares against a saved count.
int g_reads = 0;
int g_resets = 0;

// Leaves the type and the id untouched, so the PHY stays unknown and the next dispatcher call has
// to ask again.
int32_t failingIdentify(zorbe_hw*) {
  ++g_identifies;
  return ZORBE_ERR_PHY_ADDR;
}
// Fills in both the type and a nonzero id, so the PHY counts as known whichever of the two a
// dispatcher looks at.
int32_t knownIdentify(zorbe_hw* hw) {
  ++g_identifies;
  hw->phy.type = zorbe_phy_generic;
  hw->phy.id = 0x1234;
  return 0;
}
// Gives a fixed value whatever the register, which shows that the caller's pointer reached the
// slot.
int32_t readReg(zorbe_hw*, UINT32, UINT32, UINT16* value) {
  ++g_reads;
  *value = 0x42;
  return 0;
}
int32_t countReset(zorbe_hw*) {
  ++g_resets;
  return 0;
}

TEST(ZorbePhyDispatch, AnUnknownPhyIsIdentifiedBeforeItIsReachedAndNotResetWhenThatFails) {
  // No adapter stands behind this object. Everything is zero except the three slots set below, so
  // the dispatchers can be followed without a model or a started library.
  zorbe_hw hw{};
  hw.phy.ops.identify = failingIdentify;
  hw.phy.ops.read_reg = readReg;
  hw.phy.ops.reset = countReset;
  UINT16 value = 0;
  // The read identifies first and goes on whatever identification says.
  EXPECT_EQ(zorbe_read_phy_reg(&hw, 1, 3, &value), 0);
  EXPECT_EQ(value, 0x42);
  EXPECT_EQ(g_identifies, 1);
  // The reset answers with its own ZORBE_ERR_PHY, not the ZORBE_ERR_PHY_ADDR that identification
  // returned. Unlike the read, it stops there and leaves the reset slot uncalled.
  EXPECT_EQ(zorbe_reset_phy(&hw), ZORBE_ERR_PHY);
  EXPECT_EQ(g_resets, 0);
  hw.phy.ops.identify = knownIdentify;
  EXPECT_EQ(zorbe_reset_phy(&hw), 0);
  EXPECT_EQ(g_resets, 1);
  // Known now: neither identifies again.
  const int identified = g_identifies;
  EXPECT_EQ(zorbe_identify_phy(&hw), 0);
  EXPECT_EQ(zorbe_read_phy_reg(&hw, 1, 3, &value), 0);
  EXPECT_EQ(g_identifies, identified);
}

}  // namespace
}  // namespace oxltest
