// Opening, starting, stopping, resetting and releasing fast-Ethernet
// adapters: the device match and branding, the MAC type and the configure
// form it selects, what start and reset do to the MAC, and opens that fail
// leaving nothing behind.
#include <cstring>

#include "oxl/adapters/module1/module1.h"
#include "oxl/device/oxl_dispatch.h"
#include "tests/oxl/adapters/module1/fxn_fixture.h"

namespace oxltest {
namespace {

class FxnLifecycle : public FxnTest {};

TEST_P(FxnLifecycle, OnlyChipsetTableIdsAreSupportedAndNamed) {
  sim::FxnOptions stranger = sim::fxnDiscrete(8);
  stranger.function.deviceId = FXN_LAST_DEVICE_ID;  // the family's block, not its table
  stranger.function.bus = 0x11;
  const sim::FxnAdapter unknown = build(stranger);
  sim::FxnOptions fiber = sim::fxnFiber();
  fiber.function.bus = 0x12;
  const sim::FxnAdapter fiberCard = build(fiber);
  const sim::FxnAdapter plain = build(sim::fxnDiscrete(7));
  ASSERT_EQ(startInMode(), 0u);
  struct Case {
    const sim::FxnAdapter* adapter;
    OXL_STATUS status;
    const char* name;
  } cases[] = {
      {&plain, 0, "Talmo/100 Desktop Adapter, Revision 7"},
      {&fiberCard, 0, "Talmo/100 Fiber Server Adapter"},
      {&unknown, code(OXL_CODE_UNSUPPORTED_DEVICE), ""},
  };
  for (const Case& c : cases) {
    const OXL_DEVICE_LOCATION at = location(c.adapter->function);
    CHAR name[80] = "";
    UINT32 length = sizeof name;
    EXPECT_EQ(OxlGetDeviceBrandingStringModule1(&at, name, &length), c.status) << c.name;
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(OxlIsSupportedDeviceModule1(&at), c.status == 0 ? TRUE : FALSE) << c.name;
  }
  EXPECT_EQ(OxlIsSupportedDeviceModule1(nullptr), FALSE);
  EXPECT_EQ(OxlGetValidityCodeModule1(), Global_DeviceValidityTable[1]);
  EXPECT_EQ(std::strcmp(Global_Module1AdapterLookupTable[OXL_MODULE1_BRANDING_ROWS - 1].AdapterName, "Unknown Device"),
            0);
}

// A failed open frees the family block and unmaps the CSR window (the
// harness's tear-down and LeakSanitizer hold it).
TEST_P(FxnLifecycle, AnOpenWhoseWindowCannotBeMappedLeavesNothing) {
  const sim::FxnAdapter a = build();
  ASSERT_EQ(startInMode(), 0u);
  const uint64_t window = a.function.registerBase;
  machine.memory().refuseMap = [window](uint64_t physical, size_t) { return physical == window; };
  driver.faults.refuseMaps = true;
  OXL_STATUS status = 0;
  EXPECT_EQ(openFxn(a, kEeprom, &status), nullptr);
  EXPECT_EQ(status, code(OXL_CODE_ADAPTER_INIT_FAILED));
  EXPECT_TRUE(leftBehind().empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, FxnLifecycle, OXL_ALL_MODES);

// Configuration writes need the driver.
class FxnFlash : public FxnTest {};

TEST_P(FxnFlash, TheFlashFlagAlsoProbesTheEepromAndFindsTheMiniPciFlash) {
  sim::FxnOptions o = sim::fxnMiniPci();
  o.eepromWords = 256;
  o.eeprom = {kAddressWords[0], kAddressWords[1], kAddressWords[2], 0x0800};  // flash on the board
  const sim::FxnAdapter a = build(o);
  a.function.function->set32(0x30, 0);  // expansion ROM disabled
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = openFxn(a, kMapFlash | kPciCommand);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(fxn(h)->EepromSize, 256u);
  // The flash BAR was copied into the enabled expansion-ROM BAR, and the chip
  // answered its id through the mapped window.
  EXPECT_EQ(a.function.function->get32(0x30), static_cast<uint32_t>(a.function.flashBase) | 1u);
  EXPECT_TRUE(h->FlashInfo.ExpansionRomBarModified);
  EXPECT_EQ(h->FlashInfo.FlashId, 0x1F03);
  EXPECT_EQ(h->FlashInfo.UsableFlashSize, 0x10000u);
  a.flash->contents[0x1234] = 0x5A;
  UINT8 byte = 0;
  EXPECT_EQ(OxlReadFlash8(h, 0x1234, &byte), 0u);
  EXPECT_EQ(byte, 0x5A);
  // Writes go through only with the flash-write bits on.
  EXPECT_EQ(OxlFlashWriteEnable(h), 0u);
  EXPECT_TRUE(a.mac->flashWritesEnabled());
  EXPECT_EQ(OxlFlashWriteDisable(h), 0u);
  EXPECT_FALSE(a.mac->flashWritesEnabled());
  EXPECT_EQ(release(h), 0u);
  // Release puts the expansion-ROM BAR back as it found it, disabled.
  EXPECT_EQ(a.function.function->get32(0x30), 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, FxnFlash, FXN_DRIVER_MODES);

class FxnRunning : public FxnTest {};

TEST_P(FxnRunning, OnlyTheFirstStartResetsTheMacAndResetAdapterResetsItAgain) {
  const sim::FxnAdapter a = build();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = started(a);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(a.mac->portResets, 2u);  // selective, then software reset
  EXPECT_EQ(a.mac->commandUnit(), sim::FxnMac::Unit::Suspended);
  EXPECT_EQ(OxlStopAdapter(h), 0u);
  settle();
  EXPECT_EQ(a.mac->commandUnit(), sim::FxnMac::Unit::Idle);  // on the end-of-list NOP
  EXPECT_EQ(a.mac->commandLog.back(), "nop EL");
  EXPECT_EQ(OxlStartAdapter(h), 0u);
  EXPECT_EQ(a.mac->portResets, 2u);
  EXPECT_EQ(a.mac->commandUnit(), sim::FxnMac::Unit::Suspended);
  EXPECT_EQ(OxlResetAdapter(h), 0u);
  EXPECT_EQ(a.mac->portResets, 4u);
  EXPECT_TRUE(fxn(h)->AdapterStarted);
  UINT8 mask = 0;
  EXPECT_EQ(OxlReadMacRegister8(h, FXM_SCB_INTERRUPT, &mask), 0u);
  EXPECT_EQ(mask & FXM_SCB_INTERRUPT_MASK, FXM_SCB_INTERRUPT_MASK);
}

// The end-of-list block was still to run when release freed the ring.
TEST_P(FxnRunning, ReleaseLeavesTheCommandUnitIdleBeforeTheRingGoes) {
  const sim::FxnAdapter a = build();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = started(a);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(release(h), 0u);
  EXPECT_EQ(a.mac->commandUnit(), sim::FxnMac::Unit::Idle);
  settle();
  EXPECT_EQ(a.mac->commandLog.back(), "nop EL");
  EXPECT_TRUE(machine.violations().empty());
}

// Reset used to answer 0 whatever its steps gave.
TEST_P(FxnRunning, ResetAnswersTheFirstFailureOfItsSteps) {
  const sim::FxnAdapter a = build();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = started(a);
  ASSERT_NE(h, nullptr);
  a.mac->stallCommands = true;  // no SCB command is taken any more
  EXPECT_EQ(OxlResetAdapter(h), code(OXL_CODE_TIMEOUT_ERROR));
}

// Every block the MAC is given must lie below 4 GiB: a pool above it gives
// no ring, no cut pointer reaches the MAC, and nothing is left.
TEST_P(FxnRunning, ADmaPoolAbove4GiBIsRefusedAndTheOpenLeavesNothing) {
  const sim::FxnAdapter a = build(sim::fxnDmaAbove4GiB(sim::fxnDiscrete(8)));
  ASSERT_EQ(startInMode(), 0u);
  OXL_STATUS status = 0;
  EXPECT_EQ(openFxn(a, kResources | kEeprom, &status), nullptr);
  EXPECT_EQ(status, code(OXL_CODE_NO_MEMORY));
  EXPECT_EQ(a.mac->commandLog.size(), 0u);
  EXPECT_TRUE(leftBehind().empty());
}

// Each block is tested on its own: the receive ring, the command ring and
// the statistics area (only whose start used to be tested) each go back
// whole, and the MAC is handed no address.
TEST_P(FxnRunning, EachBlockAbove4GiBIsFreedAndRefused) {
  const sim::FxnAdapter a = build(sim::fxnDmaAbove4GiB(sim::fxnDiscrete(8)));
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = openFxn(a, kEeprom);
  ASSERT_NE(h, nullptr);
  struct Case {
    const char* name;
    OXL_STATUS (*allocate)(OXL_ADAPTER_HANDLE);
    bool (*absent)(OXL_FXN_INTERFACE*);
  } cases[] = {
      {"receive ring", [](OXL_ADAPTER_HANDLE x) { return OxlAllocateReceiveResources(x, 4, nullptr); },
       [](OXL_FXN_INTERFACE* f) { return f->RuControlQueueHead == nullptr && f->RxToProcess == nullptr; }},
      {"command ring", [](OXL_ADAPTER_HANDLE x) { return OxlAllocateTransmitResources(x, 4, nullptr); },
       [](OXL_FXN_INTERFACE* f) { return f->CuControlQueueHead == nullptr && f->CbToSend == nullptr; }},
      {"statistics area", _OxlFxmAllocateStatisticsArea,
       [](OXL_FXN_INTERFACE* f) { return f->HwStatsArea == nullptr; }},
  };
  auto scbWrites = [&] {
    return a.function.registers->writes(FXM_SCB_STATUS) + a.function.registers->writes(FXM_SCB_POINTER);
  };
  const uint64_t before = scbWrites();
  const size_t blocks = machine.memory().dmaBlocks();
  for (const Case& c : cases) {
    EXPECT_EQ(c.allocate(h), code(OXL_CODE_NO_MEMORY)) << c.name;
    EXPECT_TRUE(c.absent(fxn(h))) << c.name;
    EXPECT_EQ(machine.memory().dmaBlocks(), blocks) << c.name;
  }
  EXPECT_EQ(scbWrites(), before);
}

// The model reports a pointer that lost its upper half: what a ring handed
// over without the 4 GiB test would do.
TEST_P(FxnRunning, TheModelReportsAPointerCutTo32Bits) {
  const sim::FxnAdapter a = build(sim::fxnDmaAbove4GiB(sim::fxnDiscrete(8)));
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = openFxn(a, kEeprom);
  ASSERT_NE(h, nullptr);
  OXL_PHYSICAL_ADDRESS physical = 0;
  void* block = OxlAllocateDeviceDmaMemory(h, FXN_COMMAND_BLOCK_SIZE, 4096, &physical);
  ASSERT_NE(block, nullptr);
  ASSERT_GE(physical, sim::kDmaAbove4GiB);
  expectNoViolations = false;
  EXPECT_EQ(_OxlFxmCsrIssueCommand(h, FXM_SCB_CU_START, static_cast<UINT32>(physical)), 0u);
  settle();
  ASSERT_EQ(machine.violations().size(), 1u);
  EXPECT_NE(machine.violations()[0].find("lost its upper half"), std::string::npos) << machine.violations()[0];
  OxlFreeDeviceDmaMemory(h, block);
}

INSTANTIATE_TEST_SUITE_P(Modes, FxnRunning, FXN_DRIVER_MODES);

// Every device id of the table opens, and its generation decides the MAC
// type; the PHY's Virrel marker overrides it.
struct MacCase {
  const char* name;
  UINT16 device;
  UINT8 revision;
  UINT32 phyId;
  bool virrel;
  OXL_MAC_TYPE type;
};

class FxnMacType : public FxnCaseTest<MacCase> {};

TEST_P(FxnMacType, TheMacTypeFollowsTheRevisionTheChipsetTableAndTheVirrelPhy) {
  const MacCase& c = GetParam();
  sim::FxnOptions o = sim::fxnDiscrete(c.revision);
  o.function.deviceId = c.device;
  o.phyId = c.phyId;
  o.virrel = c.virrel;
  const sim::FxnAdapter a = build(o);
  ASSERT_EQ(startIn(Mode::Driverless), 0u);
  OXL_ADAPTER_HANDLE h = openFxn(a, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(OxlGetMacType(h), c.type);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, FxnMacType,
    testing::Values(MacCase{"Revision7", FxnDeviceId(0, 0), 7, 0, false, 0x10007},
                    MacCase{"Revision8", FxnDeviceId(0, 3), 8, 0, false, 0x10008},
                    MacCase{"Chipset", FxnDeviceId(3, 1), 2, 0, false, 0x10011},
                    MacCase{"MarkerWithoutAVirrelPhy", FxnDeviceId(0, 0), 9, 0, true, 0x10009},
                    MacCase{"IntegratedPhyA", FxnDeviceId(0, 0), 9, FXN_PHY_ID_INTEGRATED_A, true, 0x1000E},
                    MacCase{"IntegratedPhyB", FxnDeviceId(7, 6), 9, FXN_PHY_ID_INTEGRATED_B, true, 0x1000E},
                    MacCase{"VirrelE", FxnDeviceId(0, 0), 9, FXN_PHY_ID_VIRREL_E, true, 0x1000E},
                    MacCase{"VirrelF", FxnDeviceId(0, 0), 9, FXN_PHY_ID_VIRREL_F, true, 0x1000F},
                    MacCase{"Virrel10", FxnDeviceId(2, 0), 9, FXN_PHY_ID_VIRREL_10, true, 0x10010},
                    MacCase{"VirrelPhyWithoutTheMarker", FxnDeviceId(0, 0), 9, FXN_PHY_ID_VIRREL_F, false, 0x10009}),
    caseName<MacCase>);

struct ConfigureCase {
  const char* name;
  sim::FxnOptions (*options)();
  UINT8 byteCount;
};

class FxnConfigureForm : public FxnCaseTest<ConfigureCase> {};

TEST_P(FxnConfigureForm, TheConfigureFormFollowsTheMacType) {
  const sim::FxnAdapter a = build(GetParam().options());
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  OXL_ADAPTER_HANDLE h = started(a);
  ASSERT_NE(h, nullptr);
  const UINT8 count = GetParam().byteCount;
  EXPECT_EQ(a.mac->configuration[0], count);
  EXPECT_EQ(a.mac->commandLog, (std::vector<std::string>{"nop S", "ia 00-1b-21-0a-0b-0c",
                                                         "configure " + std::to_string(count) + " S"}));
}

INSTANTIATE_TEST_SUITE_P(
    Macs, FxnConfigureForm,
    testing::Values(ConfigureCase{"Revision7", [] { return sim::fxnDiscrete(7); }, 0x16},
                    ConfigureCase{"Revision8", [] { return sim::fxnDiscrete(8); }, 0x18},
                    ConfigureCase{"Chipset", sim::fxnChipset, 0x18}),
    caseName<ConfigureCase>);

// A DMA pool that runs out in the receive ring, in the command ring or at
// the statistics area: each open fails and frees what it had.
struct Shortage {
  const char* name;
  uint64_t pages;  // every ring block takes a page of its own
};

class FxnDmaShortage : public FxnCaseTest<Shortage> {};

TEST_P(FxnDmaShortage, AnOpenThatRunsOutOfDmaLeavesNothing) {
  sim::FxnOptions o = sim::fxnDiscrete(8);
  o.function.dma = {0x20000000, GetParam().pages * 4096};
  const sim::FxnAdapter a = build(o);
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  OXL_STATUS status = 0;
  EXPECT_EQ(openFxn(a, kResources | kEeprom, &status), nullptr);
  EXPECT_EQ(status, code(OXL_CODE_NO_MEMORY));
  EXPECT_TRUE(leftBehind().empty());
}

INSTANTIATE_TEST_SUITE_P(Pools, FxnDmaShortage,
                         testing::Values(Shortage{"ReceiveRing", 16}, Shortage{"CommandRing", 256 + 16},
                                         Shortage{"StatisticsArea", 256 + 64}),
                         caseName<Shortage>);

}  // namespace
}  // namespace oxltest
