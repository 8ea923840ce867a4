// The hardware layer's set-up and slot entry points, and its seam on an
// opened adapter: PCI configuration words, memory write and invalidate, the
// generic software semaphore and the chipset LAN's software flag, in
// virtual time.
#include <memory>

#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_nvm.h"
#include "oxl/adapters/module0/gxn/gxn_phy_generic.h"
#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/adapters/module0/gxn/gxn_phy.h"
#include "oxl/adapters/module0/gxn/gxn_vf.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {
namespace {

// Value-initialisation leaves the structure zeroed, so each function slot starts null and nothing
// but the device id is known. No adapter is opened behind it.
std::unique_ptr<gxn_hw> scratchState(UINT16 deviceId) {
  auto hw = std::make_unique<gxn_hw>();
  hw->device_id = deviceId;
  return hw;
}

// Views each operations table as a plain array of function pointers. This holds only while the
// tables contain nothing else: a data member would be read as a slot.
bool tablesEmpty(const gxn_hw& hw) {
  const auto empty = [](const auto& table) {
    const auto* slots = reinterpret_cast<void (*const*)()>(&table);
    for (size_t i = 0; i < sizeof table / sizeof *slots; ++i)
      if (slots[i] != nullptr) return false;
    return true;
  };
  return empty(hw.mac.ops) && empty(hw.phy.ops) && empty(hw.nvm.ops) && empty(hw.mbx.ops);
}

// Stands in for a register mapping: set-up wants hw_addr to be non-null, and the tests that use it
// expect no register access.
UINT8 g_mappedRegisters[4];
unsigned g_setupLinks = 0;
// Returns 7, which is not GXN_SUCCESS, so a caller that hands the slot's result through can be
// told from one that makes up its own.
int32_t countedSetupLink(gxn_hw*) {
  ++g_setupLinks;
  return 7;
}

// Fixes the order of the checks. The id is resolved to a MAC type first and the register address
// is looked at second, so an unknown id leaves mac.type alone while missing registers leave it
// already set. Neither failure fills a slot.
TEST(HardwareLayer, SetUpStopsAtAnUnknownIdOrMissingRegisters) {
  auto unknown = scratchState(GXN_LAST_DEVICE_ID);
  unknown->hw_addr = g_mappedRegisters;
  // A type set beforehand shows whether the failed lookup overwrites it.
  unknown->mac.type = gxn_qebc;
  EXPECT_EQ(gxn_setup_init_funcs(unknown.get(), true), GXN_ERR_MAC_INIT);
  EXPECT_EQ(unknown->mac.type, gxn_qebc);
  EXPECT_TRUE(tablesEmpty(*unknown));

  auto unmapped = scratchState(GxnDeviceId(gxn_qoxd, 1));
  EXPECT_EQ(gxn_setup_init_funcs(unmapped.get(), false), GXN_ERR_CONFIG);
  EXPECT_EQ(unmapped->mac.type, gxn_qoxd);
  EXPECT_TRUE(tablesEmpty(*unmapped));
}

TEST(HardwareLayer, TheVfTypeSetsUpWithoutTouchingHardware) {
  // Its parameters ask nothing of the device: all four tables set up.
  auto vf = scratchState(GxnDeviceId(gxn_vfadapt, 0));
  vf->hw_addr = g_mappedRegisters;
  EXPECT_EQ(gxn_setup_init_funcs(vf.get(), true), GXN_SUCCESS);
  EXPECT_EQ(vf->nvm.semaphore_delay, 10u);
  EXPECT_EQ(vf->phy.type, gxn_phy_vf);
  EXPECT_EQ(vf->mbx.size, 16u);
  EXPECT_EQ(gxn_acquire_phy(vf.get()), GXN_ERR_PHY);  // a VF has no PHY of its own
}

// Passing false installs the tables without running the device's own set-up, so slots that neither
// the defaults nor the parameter routines fill must still be null.
TEST(HardwareLayer, WithoutTheDeviceSetUpTheTablesHoldTheDefaultsAndTheFamilysParameters) {
  auto hw = scratchState(GxnDeviceId(gxn_qebd, 0));
  hw->hw_addr = g_mappedRegisters;
  EXPECT_EQ(gxn_setup_init_funcs(hw.get(), false), GXN_SUCCESS);
  EXPECT_NE(hw->mac.ops.init_params, gxn_null_ops_generic);  // the family's
  EXPECT_NE(hw->mbx.ops.init_params, gxn_null_ops_generic);  // the server family has a mailbox
  EXPECT_EQ(hw->mac.ops.read_mac_addr, gxn_read_mac_addr_generic);
  EXPECT_EQ(hw->mac.ops.get_link_up_info == nullptr, false);
  // The slots have different signatures, so they are cast to one pointer type to share a list.
  for (const void* slot : {reinterpret_cast<const void*>(hw->mac.ops.id_led_init),
                           reinterpret_cast<const void*>(hw->mac.ops.shutdown_serdes),
                           reinterpret_cast<const void*>(hw->mac.ops.get_thermal_sensor_data),
                           reinterpret_cast<const void*>(hw->mac.ops.acquire_swfw_sync),
                           reinterpret_cast<const void*>(hw->nvm.ops.get_protected_blocks)})
    EXPECT_EQ(slot, nullptr);
  // The slot is empty, so the entry point answers by itself and the null arguments reach no
  // routine.
  EXPECT_EQ(gxn_get_protected_blocks(hw.get(), nullptr, nullptr, 0, nullptr, 0), GXN_ERR_CONFIG);
  EXPECT_EQ(gxn_init_nvm_params(hw.get()), GXN_SUCCESS);  // the family's
  EXPECT_EQ(hw->nvm.semaphore_delay, 10u);
}

// No set-up has run, so the entry points meet null slots. Some report GXN_ERR_CONFIG, others
// GXN_SUCCESS, and the management check says false. Success therefore does not prove that data
// arrived: the PHY read succeeds and leaves word at 0x5A5A.
TEST(HardwareLayer, EntryPointsAnswerAnEmptySlotByTheirKind) {
  auto hw = scratchState(GxnDeviceId(gxn_qeba, 0));
  UINT16 word = 0x5A5A;
  EXPECT_EQ(gxn_read_nvm(hw.get(), 0, 1, &word), GXN_ERR_CONFIG);
  EXPECT_EQ(gxn_write_nvm(hw.get(), 0, 1, &word), GXN_SUCCESS);
  EXPECT_EQ(gxn_reset_hw(hw.get()), GXN_ERR_CONFIG);
  EXPECT_EQ(gxn_get_bus_info(hw.get()), GXN_SUCCESS);
  EXPECT_FALSE(gxn_check_mng_mode(hw.get()));
  EXPECT_EQ(gxn_read_phy_reg(hw.get(), 2, &word), GXN_SUCCESS);
  EXPECT_EQ(gxn_init_phy_params(hw.get()), GXN_ERR_CONFIG);
  EXPECT_EQ(gxn_read_mac_addr(hw.get()), GXN_SUCCESS);  // the generic station-address read
  EXPECT_EQ(word, 0x5A5A);

  // With the generic table in place the same read turns from GXN_ERR_CONFIG to success, still
  // without storing a word.
  gxn_init_nvm_ops_generic(hw.get());
  EXPECT_EQ(gxn_read_nvm(hw.get(), 0, 1, &word), GXN_SUCCESS);  // the null read
  EXPECT_EQ(word, 0x5A5A);

  // Powering up the PHY goes through the MAC's setup_link slot and returns its result unchanged.
  hw->mac.ops.setup_link = countedSetupLink;
  EXPECT_EQ(gxn_power_up_phy(hw.get()), 7);
  EXPECT_EQ(g_setupLinks, 1u);
}

// Runs each test with and without the driver. The device is kept in d so that a test can change
// the simulated hardware behind the open handle.
class Seam : public GxnModeTest {
 protected:
  OXL_ADAPTER_HANDLE openOn(unsigned type, UINT32 flags = 0) {
    d = addGxn(gxnOf(type));
    EXPECT_EQ(startInMode(), 0u);
    OXL_ADAPTER_HANDLE handle = openGxn(d, flags);
    EXPECT_NE(handle, nullptr);
    return handle;
  }
  sim::GxnDevice d;
};

TEST_P(Seam, ConfigurationWordsAreHalvesOfTheirDword) {
  OXL_ADAPTER_HANDLE handle = openOn(gxn_qeba);
  d.adapter.function->set32(0x0C, 0x12340008);
  gxn_hw* hw = hwOf(handle);
  struct Case {
    UINT32 reg;
    UINT16 expected;
  };
  // The dword at 0x0C is 0x12340008, so offset 12 gives the low half 0x0008 and offset 14 the high
  // half 0x1234. Offset 256 gives zero, whereas the odd offset 257 leaves the caller's value as it
  // was.
  for (const Case& c : {Case{8, 0x0001}, Case{14, 0x1234}, Case{12, 0x0008}, Case{256, 0}, Case{257, 0x5A5A}}) {
    SCOPED_TRACE(c.reg);
    UINT16 value = 0x5A5A;
    gxn_read_pci_cfg(hw, c.reg, &value);
    EXPECT_EQ(value, c.expected);
  }
  UINT16 value = 0x5A5A;
  // The result 1 comes with an untouched word, so a caller has to look at the result before using
  // the value.
  EXPECT_EQ(gxn_read_pcie_cap_reg(hw, 0x12, &value), 1);
  EXPECT_EQ(value, 0x5A5A);
}

TEST_P(Seam, MemoryWriteAndInvalidateIsChangedOnlyWhenTheModuleOwnsTheCommandRegister) {
  if (!hasDriver()) return;  // configuration writes need the driver
  OXL_ADAPTER_HANDLE handle = openOn(gxn_qeba);
  gxn_hw* hw = hwOf(handle);
  // The value written comes from this saved word, not from the register's present 0x0006. Memory
  // write and invalidate is bit 4, so clearing gives 0x0107 and setting gives 0x0117.
  hw->bus.pci_cmd_word = 0x0117;
  d.adapter.function->set16(4, 0x0006);
  gxn_pci_clear_mwi(hw);
  gxn_pci_set_mwi(hw);
  // Without the ownership flag neither call has reached the register.
  EXPECT_EQ(d.adapter.function->read(4, 2), 0x0006u);
  handle->InitFlags |= GXM_INIT_COMMAND_REGISTER;
  gxn_pci_clear_mwi(hw);
  EXPECT_EQ(d.adapter.function->read(4, 2), 0x0107u);
  gxn_pci_set_mwi(hw);
  EXPECT_EQ(d.adapter.function->read(4, 2), 0x0117u);
}

TEST_P(Seam, TheSoftwareSemaphoreWaitsWordSizePlusOnePollsForEachBit) {
  OXL_ADAPTER_HANDLE handle = openOn(gxn_qeba);
  gxn_hw* hw = hwOf(handle);
  // Sets the length of the wait: 64 + 1 polls of 50 microseconds, 3250 in all for one bit.
  hw->nvm.word_size = 64;
  sim::NicRegisters& r = *d.adapter.registers;
  EXPECT_EQ(gxn_get_hw_semaphore_generic(hw), GXN_SUCCESS);
  EXPECT_EQ(r.value(GXN_SWSM) & 0x3, 0x3u);
  gxn_put_hw_semaphore_generic(hw);
  EXPECT_EQ(r.value(GXN_SWSM) & 0x3, 0u);

  // The firmware holds its side: the second phase gives up and lets go of SMBI.
  d.swsm->firmwareHolds({machine.clock().now(), sim::FirmwareHold::kForever});
  machine.clock().advanceBy(sim::kMicrosecond);
  // Taken after the clock was moved, so that microsecond is not part of the measured wait.
  uint64_t before = machine.clock().now();
  EXPECT_EQ(gxn_get_hw_semaphore_generic(hw), GXN_ERR_NVM);
  EXPECT_EQ(machine.clock().now() - before, 65 * 50 * sim::kMicrosecond);
  EXPECT_EQ(r.value(GXN_SWSM) & 0x3, 0u);

  // The firmware still holds its side too. A total of one wait, not two, shows that failing on
  // SMBI ends the attempt before the second phase.
  d.swsm->holdSmbiElsewhere();
  before = machine.clock().now();
  EXPECT_EQ(gxn_get_hw_semaphore_generic(hw), GXN_ERR_NVM);
  EXPECT_EQ(machine.clock().now() - before, 65 * 50 * sim::kMicrosecond);
}

TEST_P(Seam, TheSoftwareFlagIsTakenOrRefusedWithinItsWaits) {
  struct Case {
    const char* what;
    bool heldElsewhere;
    uint64_t firmwareHoldNs;  // 0: the firmware takes no part
    int32_t result;
    uint64_t waitedNs;
  };
  const Case cases[] = {
      {"free", false, 0, GXN_SUCCESS, 0},
      {"the firmware gives it up after 30 ms", false, 30 * sim::kMillisecond, GXN_SUCCESS, 30 * sim::kMillisecond},
      {"the firmware keeps it", false, sim::FirmwareHold::kForever, GXN_ERR_SWFW_SYNC, 200 * sim::kMillisecond},
      {"another agent has it set", true, 0, GXN_ERR_SWFW_SYNC, 100 * sim::kMillisecond},
  };
  if (hasDriver()) return;  // four opens: the flag does not depend on the mode
  std::vector<sim::GxnDevice> devices;
  for (size_t i = 0; i < std::size(cases); ++i) devices.push_back(addGxn(gxnAt(i, gxn_qoxb)));
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    OXL_ADAPTER_HANDLE handle = openGxn(devices[i]);
    ASSERT_NE(handle, nullptr);
    gxn_hw* hw = hwOf(handle);
    // Makes sure that gxn_acquire_phy below ends in the software flag routine.
    EXPECT_EQ(hw->phy.ops.acquire, gxn_acquire_swflag_qoxa_wj);
    if (c.heldElsewhere) devices[i].swflag->holdElsewhere();
    // The hold counts from the present virtual time, so it is set after the open; time spent
    // opening would otherwise shorten it.
    if (c.firmwareHoldNs != 0) devices[i].swflag->firmwareHolds({machine.clock().now(), c.firmwareHoldNs});
    machine.clock().advanceBy(0);
    const uint64_t before = machine.clock().now();
    EXPECT_EQ(gxn_acquire_phy(hw), c.result);
    const uint64_t waited = machine.clock().now() - before;
    EXPECT_GE(waited, c.waitedNs);
    // Two milliseconds of slack allow for the polling steps.
    EXPECT_LE(waited, c.waitedNs + 2 * sim::kMillisecond);
    // A refused request must take its own bit back, but must leave the flag set when another agent
    // owns it.
    EXPECT_EQ(devices[i].swflag->set(), c.result == GXN_SUCCESS || c.heldElsewhere);
    if (c.result == GXN_SUCCESS) {
      gxn_release_phy(hw);
      EXPECT_FALSE(devices[i].swflag->set());
    }
  }
}

// The PHY access of the chipset LAN runs only under its flag.
TEST_P(Seam, NoChipsetPhyAccessRunsWithoutTheFlag) {
  sim::GxnOptions o = gxnOf(gxn_qoxa);
  o.phy = sim::PhyKind::kChipsetLan;
  o.phyAddress = 2;
  d = addGxn(o);
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE handle = openGxn(d);
  ASSERT_NE(handle, nullptr);
  gxn_hw* hw = hwOf(handle);
  // Type, id and read routine are put in by hand so that the public read below takes this PHY's
  // path.
  hw->phy.type = gxn_phy_qygc;
  hw->phy.id = 0x01540090;
  hw->phy.ops.read_reg = gxn_read_phy_reg_qygc;
  d.swflag->holdElsewhere();
  UINT16 value = 0x5A5A;
  EXPECT_EQ(OxlReadPhyRegister16(handle, 2, &value), OxlCodeValue(OXL_CODE_HARDWARE_FAILURE));
  EXPECT_EQ(value, 0x5A5A);
  // Both the untouched value and the command count matter: the read must fail before it starts an
  // MDIC command, not after.
  EXPECT_EQ(d.mdic->commands, 0u);
}

// Tests that make sense in one mode only return early in the other.
INSTANTIATE_TEST_SUITE_P(Modes, Seam, GXN_DRIVER_AND_DRIVERLESS);

}  // namespace
}  // namespace oxltest
