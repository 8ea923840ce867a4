// The library's PHY, paged PHY, mPHY, SFP and MSI-X calls on a gigabit
// adapter: on a virtual function, which has no PHY, and with the PHY
// operations a family would install.
#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_phy.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {
namespace {

using sim::PhyKind;
// Drives the library's PHY and module calls against a simulated gigabit adapter and judges them by
// what reached the simulated side: recorded PHY frames, the mPHY log, register values, the SFP
// module's bytes. A test adds its function, starts the library in the mode given by the test
// parameter and opens the function. Tests that need working PHY access then write a type, id,
// address and access routines straight into the layer's hardware structure. Recorded frames gather
// in the fixture's device until a test clears them.
constexpr UINT32 kPagedM88 = 0x01410C90;

class PhyApi : public GxnModeTest {
 protected:
  // An adapter with one PHY, its tables as the layer set them up.
  OXL_ADAPTER_HANDLE openWith(sim::GxnOptions o) {
    d = addGxn(o);
    EXPECT_EQ(startInMode(), 0u);
    OXL_ADAPTER_HANDLE handle = openGxn(d);
    EXPECT_NE(handle, nullptr);
    return handle;
  }
  // The PHY known and its operations set as a family of that PHY does.
  static void installPhy(OXL_ADAPTER_HANDLE handle, gxn_phy_type type, UINT32 id,
                         int32_t (*read)(gxn_hw*, UINT32, UINT16*), int32_t (*write)(gxn_hw*, UINT32, UINT16)) {
    // Called after the open, so these values replace what the open left. Address 1 is only a
    // default: a test whose PHY sits elsewhere must set `addr` afterwards.
    gxn_hw* hw = hwOf(handle);
    hw->phy.type = type;
    hw->phy.id = id;
    hw->phy.addr = 1;
    hw->phy.ops.read_reg = read;
    hw->phy.ops.write_reg = write;
  }
  std::vector<std::string> frames() const { return d.phys->accessTexts(); }

  sim::GxnDevice d;
};

TEST_P(PhyApi, AVirtualFunctionReachesNoPhy) {
  // Its type keeps the layer's null PHY access: nothing read, nothing sent.
  OXL_ADAPTER_HANDLE handle = openWith(gxnOf(gxn_vfadapt));
  // A marker value: both calls answer status 0, so only the unchanged variable and the zero
  // command count show that nothing was accessed.
  UINT16 value = 0x5A5A;
  EXPECT_EQ(OxlReadPhyRegister16(handle, 2, &value), 0u);
  EXPECT_EQ(value, 0x5A5A);
  EXPECT_EQ(OxlWritePhyRegister16(handle, 4, 0x01E1), 0u);
  EXPECT_EQ(d.mdic->commands, 0u);
  EXPECT_EQ(OxlGetPhyAddress(handle), 0xFFFFFFFFu);  // no id could be read
}

// One public call serves all cases; type, id and installed routines decide the frames. For m88,
// page 0x105 goes to register 22 as 0x5, losing bit 8, and page 0x45 goes to register 29 as 0x5,
// losing bit 6. For the last two cases, page 2 and register 17 join as 2 * 32 + 17 = 0x51, written
// whole to register 31 before register 17 is read.
TEST_P(PhyApi, PagedRegistersFollowThePhysPageScheme) {
  struct Case {
    const char* what;
    uint8_t address;  // of the PHY the case reaches
    gxn_phy_type type;
    UINT32 id;
    int32_t (*read)(gxn_hw*, UINT32, UINT16*);
    int32_t (*write)(gxn_hw*, UINT32, UINT16);
    UINT32 page;
    UINT32 reg;
    OXL_STATUS status;
    // Expected traffic in order, as "r" or "w", address.register and value; empty when the call is
    // refused without a frame.
    std::vector<std::string> frames;
  };
  const Case cases[] = {
      {"m88: page register 22 saved, set and put back", 1, gxn_phy_m88, kPagedM88, gxn_read_phy_reg_m88,
       gxn_write_phy_reg_m88, 0x105, 16, 0, {"r 1.22 = 0x0", "w 1.22 = 0x5", "r 1.16 = 0x0", "w 1.22 = 0x0"}},
      {"m88: registers 29-31 page through 29", 1, gxn_phy_m88, kPagedM88, gxn_read_phy_reg_m88, gxn_write_phy_reg_m88,
       0x45, 30, 0, {"r 1.29 = 0x0", "w 1.29 = 0x5", "r 1.30 = 0x0", "w 1.29 = 0x0"}},
      {"m88: no page register for 32", 1, gxn_phy_m88, kPagedM88, gxn_read_phy_reg_m88, gxn_write_phy_reg_m88, 1, 32,
       OXL_BAD_PARAMETER, {}},
      {"qebf internal PHY: the page in the upper half", 4, gxn_phy_qebf, GXN_PHY_ID_QEBF_INTERNAL,
       gxn_read_phy_reg_qygg, gxn_write_phy_reg_qygg, 3, 18, 0, {"w 4.22 = 0x3", "r 4.18 = 0x0"}},
      {"others: page and register as one offset", 3, gxn_phy_qyga, 0x01410CC0, gxn_read_phy_reg_qyga,
       gxn_write_phy_reg_qyga, 2, 17, 0, {"w 3.31 = 0x51", "r 3.17 = 0x0"}},
      {"an m88 without pages is one of the others", 3, gxn_phy_m88, 0x01410CD0, gxn_read_phy_reg_qyga,
       gxn_write_phy_reg_qyga, 2, 17, 0, {"w 3.31 = 0x51", "r 3.17 = 0x0"}},
  };
  sim::GxnOptions o = gxnOf(gxn_qeba);
  o.phyId = kPagedM88;
  d = addGxn(o);
  d.phys->add(3, sim::phyOptions(PhyKind::kQyga, 0x01410CC0));
  d.phys->add(4, sim::phyOptions(PhyKind::kQygg, GXN_PHY_ID_QEBF_INTERNAL));
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE handle = openGxn(d);
  ASSERT_NE(handle, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    installPhy(handle, c.type, c.id, c.read, c.write);
    // Must follow installPhy, which sets the address back to 1.
    hwOf(handle)->phy.addr = c.address;
    // Without this, a case would also see the frames of the cases before it.
    d.phys->accesses.clear();
    UINT16 value = 0;
    EXPECT_EQ(OxlReadPhyRegister16Ex(handle, c.page, c.reg, &value), c.status);
    EXPECT_EQ(frames(), c.frames);
  }
}

// Page 800 is reached through an enable word on page 769. Register 31 takes the page times 32:
// 0x6020 for 769, 0x6400 for 800. The word 0x31 first loses bits 4 and 5 (0x1), then gains bit 2
// (0x5). On page 800, register 17 takes the address 0x21 and register 18 gives the data; then 0x31
// is written back on page 769.
TEST_P(PhyApi, TheChipsetPhysWakeupMemoryIsReachedWithoutPageRegisters) {
  sim::GxnOptions o = gxnOf(gxn_qoxa);
  o.phy = PhyKind::kChipsetLan;
  o.phyAddress = 2;
  OXL_ADAPTER_HANDLE handle = openWith(o);
  installPhy(handle, gxn_phy_qygc, 0x01540090, gxn_read_phy_reg_qygc, gxn_write_phy_reg_qygc);
  d.phy->set(800, 0x21, 0x1234);
  d.phy->set(769, 17, 0x0031);
  UINT16 value = 0;
  EXPECT_EQ(OxlReadPhyRegister16Ex(handle, 800, 0x21, &value), 0u);
  EXPECT_EQ(value, 0x1234);
  const std::vector<std::string> expected = {
      "w 1.31 = 0x6020", "r 1.17 = 0x31",    "w 1.17 = 0x1",  "w 1.17 = 0x5",   "w 1.31 = 0x6400",
      "w 1.17 = 0x21",   "r 1.18 = 0x1234", "w 1.31 = 0x6020", "w 1.17 = 0x31",
  };
  // The list was not cleared after the open, so this also demands that the open itself sent no
  // frame.
  EXPECT_EQ(frames(), expected);
  EXPECT_EQ(d.phy->value(769, 17), 0x0031);  // the enable word put back
}

// `value` goes in as the word written and comes out as the page if the register selects one;
// otherwise it stays as it was. For m88, register 22 turns 0x1203 into 0x03 and register 29 turns
// 0xC5 into 0x05; for qyga, register 31 is shifted right by 5, so 0x60 gives 3.
TEST_P(PhyApi, PageWritesAreRecognisedByThePhysScheme) {
  OXL_ADAPTER_HANDLE handle = openWith(gxnOf(gxn_qeba));
  struct Case {
    gxn_phy_type type;
    UINT32 reg;
    UINT16 value;
    BOOLEAN selects;
    UINT16 page;
  };
  const Case cases[] = {
      {gxn_phy_m88, 22, 0x1203, TRUE, 0x03},   {gxn_phy_m88, 29, 0x00C5, TRUE, 0x05},
      {gxn_phy_m88, 31, 0x0040, FALSE, 0x40},  {gxn_phy_qebf, 22, 0x0007, TRUE, 0x07},
      {gxn_phy_qebf, 31, 0x0040, FALSE, 0x40}, {gxn_phy_qyga, 31, 0x0060, TRUE, 0x03},
      {gxn_phy_qyga, 22, 0x0060, FALSE, 0x60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.reg);
    hwOf(handle)->phy.type = c.type;
    UINT16 value = c.value;
    EXPECT_EQ(_OxlExtractPhyPage(handle, static_cast<UINT16>(c.reg), &value), c.selects);
    EXPECT_EQ(value, c.page);
  }
}

TEST_P(PhyApi, ThePhysIdAndAddressComeFromItsParameters) {
  OXL_ADAPTER_HANDLE handle = openWith(gxnOf(gxn_qeba));
  installPhy(handle, gxn_phy_m88, kPagedM88, gxn_read_phy_reg_m88, gxn_write_phy_reg_m88);
  UINT32 id = 0;
  EXPECT_EQ(OxlGetPhyId(handle, &id), 0u);
  EXPECT_EQ(id, kPagedM88);
  EXPECT_EQ(OxlGetPhyAddress(handle), 1u);
  EXPECT_EQ(OxlSetPhyAddress(handle, 31), 0u);
  // 31 is the highest address taken; 32 is refused and must leave the 31 in place.
  EXPECT_EQ(OxlSetPhyAddress(handle, 32), 1u);
  EXPECT_EQ(OxlGetPhyAddress(handle), 31u);
  // The simulated PHY answers at address 1, so the accesses below need it back.
  EXPECT_EQ(OxlSetPhyAddress(handle, 1), 0u);
  UINT16 value = 0;
  EXPECT_EQ(OxlReadPhyRegister16(handle, 3, &value), 0u);
  EXPECT_EQ(value, static_cast<UINT16>(kPagedM88));
  EXPECT_EQ(OxlWritePhyRegister16(handle, 4, 0x0DE1), 0u);
  EXPECT_EQ(d.phy->value(0, 4), 0x0DE1);
}

TEST_P(PhyApi, OldMacsOpenTheirPhyPathBeforeEachAccess) {
  OXL_ADAPTER_HANDLE handle = openWith(gxnOf(gxn_qapd));
  installPhy(handle, gxn_phy_m88, 0x01410C50, gxn_read_phy_reg_m88, gxn_write_phy_reg_m88);
  UINT16 value = 0;
  EXPECT_EQ(OxlReadPhyRegister16(handle, 2, &value), 0u);
  EXPECT_EQ(d.adapter.registers->value(0x00018) & 0xF10, 0xF10u);
}

// The open makes three mPHY writes, to 0x0, 0xA and 0x4, each between two unlocks and a lock. The
// later mode change shows in bit 16 of register 0xE0C.
TEST_P(PhyApi, TheMphyOfTheFlashLessTypeIsSetToGigabitModeAtOpen) {
  OXL_ADAPTER_HANDLE handle = openWith(gxnOf(gxn_qebe));
  const std::vector<std::string> gbe = {"unlock", "unlock", "w 0x0 = 0x100c0", "lock", "unlock", "unlock",
                                        "w 0xa = 0x800", "lock", "unlock", "unlock", "w 0x4 = 0x600060", "lock"};
  EXPECT_EQ(d.mphy->log, gbe);
  EXPECT_EQ(d.adapter.registers->value(0x00E0C), 0x00820000u);
  d.mphy->log.clear();
  EXPECT_EQ(OxlSetMphySapisMode(handle), 0u);
  EXPECT_EQ(d.adapter.registers->value(0x00E0C), 0x00830000u);
  EXPECT_EQ(d.mphy->values[0x15], 0x13061A20u);
  EXPECT_EQ(d.mphy->values[0x24], 0x1E00001Cu);
  UINT32 value = 0;
  // Bit 30 of the address picks no other register: the value is the one stored at 0x15.
  EXPECT_EQ(OxlReadMphyRegister32(handle, 0x40000015, &value), 0u);
  EXPECT_EQ(value, 0x13061A20u);
  // The busy state is set anew for the write, and has to have run out before the loopback call,
  // which must succeed.
  d.mphy->busyFor(2);
  EXPECT_EQ(OxlReadMphyRegister32(handle, 0x15, &value), OxlCodeValue(OXL_CODE_MPHY_READ_FAILED));
  d.mphy->busyFor(2);
  EXPECT_EQ(OxlWriteMphyRegister32(handle, 0x15, 1), OxlCodeValue(OXL_CODE_MPHY_WRITE_FAILED));
  EXPECT_EQ(OxlSetMphyLoopbackInSapisMode(handle), 0u);
  EXPECT_EQ(d.mphy->values[0x4], 0x00600770u);
}

TEST_P(PhyApi, SfpBytesAnswerThroughTheLibrary) {
  sim::SfpIdentity identity;
  identity.ethernetCompliance = 0x08;
  sim::GxnOptions o = gxnOf(gxn_qebd);
  o.sfp = identity;
  OXL_ADAPTER_HANDLE handle = openWith(o);
  UINT8 value = 0;
  EXPECT_EQ(OxlReadI2CEeprom8(handle, 6, &value), 0u);
  EXPECT_EQ(value, 0x08);
  EXPECT_EQ(OxlWriteI2CEeprom8(handle, 100, 0x42), 0u);
  EXPECT_EQ(d.twoWire->module->serialId[100], 0x42);
  d.twoWire->module->unplug(d.twoWire->bus);
  EXPECT_EQ(OxlReadI2CEeprom8(handle, 6, &value), OxlCodeValue(OXL_CODE_SFP_EEPROM_ACCESS_FAILED));
}

// The device layer bounds the index by the table's size; the module reads
// and writes the mapped table, and nothing without one.
TEST_P(PhyApi, MsixDwordsAreTheMappedTables) {
  sim::GxnOptions o = gxnOf(gxn_qeba);
  o.msixVectors = 4;
  OXL_ADAPTER_HANDLE handle = openWith(o);
  // Calling through the handle's table skips the device layer and its index bound.
  const OXL_NDI_FUNCTION_TABLE& t = handle->NdiFunctions;
  UINT32 value = 0;
  EXPECT_EQ(t.OxlFuncReadMsixMemory32(handle, 3, &value), 0u);  // vector 0's control: masked
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(t.OxlFuncWriteMsixMemory32(handle, 3, 0), 0u);
  // The call counts dwords, the simulated table bytes: dword 3 is byte 12, the last dword of
  // vector 0's 16-byte entry.
  EXPECT_EQ(d.adapter.msix->value(12), 0u);
}

TEST_P(PhyApi, WithoutAnMsixTableNothingIsReadOrWritten) {
  OXL_ADAPTER_HANDLE handle = openWith(gxnOf(gxn_qoma));
  const OXL_NDI_FUNCTION_TABLE& t = handle->NdiFunctions;
  // Status 0 comes back although nothing is read, so only the value staying 0x5A shows it.
  UINT32 value = 0x5A;
  EXPECT_EQ(t.OxlFuncReadMsixMemory32(handle, 3, &value), 0u);
  EXPECT_EQ(value, 0x5Au);
  EXPECT_EQ(t.OxlFuncWriteMsixMemory32(handle, 3, 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, PhyApi, GXN_DRIVER_AND_DRIVERLESS);

}  // namespace
}  // namespace oxltest
