// An adapter's life through the library: open and release without hardware
// initialisation on every family, what the transmit/receive flag adds, the
// opens that fail and leave nothing behind, and start, stop and reset of an
// adapter opened without hardware initialisation.
#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_phy.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/module0/allocation_faults.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {
namespace {

constexpr OXL_STATUS kNoMemory = OxlCodeValue(OXL_CODE_NO_MEMORY);
constexpr OXL_REGISTER kExtendedControl = 0x00018;
constexpr OXL_REGISTER kPacketBuffer = 0x01000;
constexpr OXL_REGISTER kEarlyReceive = 0x02008;

class Lifecycle : public GxnModeTest {
 protected:
  // A function of each case's `type`, all on one machine, opened in turn:
  // each handle with its function's registers.
  template <typename Case, size_t N>
  std::vector<std::pair<OXL_ADAPTER_HANDLE, const sim::NicRegisters*>> openOneEach(const Case (&cases)[N]) {
    std::vector<sim::GxnDevice> devices;
    for (const Case& c : cases) devices.push_back(addGxn(gxnAt(devices.size(), c.type)));
    EXPECT_EQ(startInMode(), 0u);
    std::vector<std::pair<OXL_ADAPTER_HANDLE, const sim::NicRegisters*>> opened;
    for (const sim::GxnDevice& d : devices) opened.emplace_back(openGxn(d), d.adapter.registers);
    return opened;
  }
};

TEST_P(Lifecycle, EveryFamilyOpensAndReleasesWithoutHardwareInitialisation) {
  struct Case {
    const char* what;
    UINT16 device;
    UINT32 tx;
    UINT32 rx;
    bool throughDriver = false;  // also opened in a mode with the driver
  };
  const Case cases[] = {
      {"qapc", GxnDeviceId(gxn_qapc, 0), 1, 1, true},
      {"qapd", GxnDeviceId(gxn_qapd, 0), 1, 1},
      {"qapf", GxnDeviceId(gxn_qapf, 0), 1, 1},
      {"qaph", GxnDeviceId(gxn_qaph, 0), 1, 1},
      {"qoma", GxnDeviceId(gxn_qoma, 0), 2, 1},
      {"qomc", GxnDeviceId(gxn_qomc, 0), 2, 1},
      {"qomd", GxnDeviceId(gxn_qomd, 0), 2, 2},
      {"qomf", GxnDeviceId(gxn_qomf, 0), 2, 1},
      {"qoxa without the transmit/receive flag", GxnDeviceId(gxn_qoxa, 0), 1, 1},
      {"qoxc", GxnDeviceId(gxn_qoxc, 2), 2, 2},
      {"qoxc with one queue", GXN_SINGLE_QUEUE_DEVICE_IDS[0], 1, 1},
      {"qoxd with one queue", GXN_SINGLE_QUEUE_DEVICE_IDS[3], 1, 1},
      {"qoxf", GxnDeviceId(gxn_qoxf, 0), 2, 2},
      {"qeba", GxnDeviceId(gxn_qeba, 0), 4, 4, true},
      {"qebb", GxnDeviceId(gxn_qebb, 0), 16, 16},
      {"qebb VF on its own function", GXN_VF_DEVICE_IDS[0], 1, 1},
      {"qebc", GxnDeviceId(gxn_qebc, 0), 8, 8},
      {"qebe", GxnDeviceId(gxn_qebe, 0), 8, 8},
      {"qebf", GxnDeviceId(gxn_qebf, 0), 4, 4},
      {"qebg", GxnDeviceId(gxn_qebg, 0), 2, 2, true},
  };
  std::vector<sim::GxnDevice> devices;
  for (const Case& c : cases) {
    sim::GxnOptions o = gxnAt(devices.size(), 0);
    o.deviceId = c.device;
    devices.push_back(addGxn(o));
  }
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    if (hasDriver() && !c.throughDriver) continue;
    SCOPED_TRACE(c.what);
    OXL_ADAPTER_HANDLE handle = openGxn(devices[i]);
    ASSERT_NE(handle, nullptr);
    const OXL_GXN_INTERFACE* block = _OxlGxmInterface(handle);
    EXPECT_EQ(block->NumberOfTxQueues, c.tx);
    EXPECT_EQ(block->NumberOfRxQueues, c.rx);
    EXPECT_TRUE(handle->AdapterStopped);
    EXPECT_FALSE(handle->AdapterInitialized);
    EXPECT_EQ(handle->MaxPacketSize, 16384u);
    EXPECT_EQ(block->Shared.back, handle);
    EXPECT_EQ(block->Shared.hw_addr, handle->RegisterSet);
    EXPECT_TRUE(block->Shared.phy.reset_disable);  // not taken from the OS driver
    EXPECT_EQ(handle->FlashInfo.UsableFlashSize, 0u);
    EXPECT_EQ(release(handle), 0u);
  }
}

struct TxRxCase {
  const char* what;
  unsigned type;
  bool ioBar;
  UINT32 bufferKb;
  OXL_REGISTER loadedRegister;
  UINT32 loadedBit;  // 0: none
  UINT32 receiveKb;  // the receive share after the open
  UINT32 maxPacket;
};

// The transmit/receive flag: the library marks the adapter in use through
// the driver for it, so these run with the driver only.
class TransmitReceiveFlag : public GxnTest {
 protected:
  void openAndRelease(const std::vector<TxRxCase>& cases) {
    std::vector<sim::GxnDevice> devices;
    for (const TxRxCase& c : cases) {
      sim::GxnOptions o = gxnAt(devices.size(), c.type);
      o.ioBar = c.ioBar;
      o.packetBufferKb = c.bufferKb;
      devices.push_back(addGxn(o));
    }
    ASSERT_EQ(startIn(Mode::Driver), 0u);
    for (size_t i = 0; i < cases.size(); ++i) {
      const TxRxCase& c = cases[i];
      SCOPED_TRACE(c.what);
      sim::NicRegisters& r = *devices[i].adapter.registers;
      const sim::GxnServer* profile = devices[i].server;  // takes the reload itself
      OXL_ADAPTER_HANDLE handle = openGxn(devices[i], GXM_INIT_TXRX);
      ASSERT_NE(handle, nullptr);
      EXPECT_EQ(r.value(kPacketBuffer) & 0xFFFF, c.receiveKb);
      EXPECT_EQ(handle->MaxPacketSize, c.maxPacket);
      if (c.loadedBit != 0) {
        EXPECT_EQ(r.value(c.loadedRegister) & c.loadedBit, c.loadedBit);
      }
      const unsigned reloads = profile != nullptr ? profile->nvmReloads : 0;
      EXPECT_EQ(release(handle), 0u);
      // The release stops, resets with an EEPROM reload and drops the mark.
      if (c.loadedBit != 0) {
        EXPECT_EQ(r.value(c.loadedRegister) & c.loadedBit, 0u);
      }
      // The family's reset masks every interrupt last, also on the oldest MAC.
      EXPECT_EQ(r.value(0x000D8), 0xFFFFFFFFu);
      if (const sim::GxnLegacy* legacy = devices[i].legacy) {
        EXPECT_GT(legacy->nvmReloads, 0u);  // the legacy models take the reload bit back
      } else if (c.type != gxn_qeba && profile != nullptr) {
        EXPECT_GT(profile->nvmReloads, reloads);
      } else if (c.type != gxn_qeba) {
        EXPECT_EQ(r.value(kExtendedControl) & (1u << 13), 1u << 13);
      }
    }
  }
};

TEST_F(TransmitReceiveFlag, TheDriverLoadedMarkIsSetAtOpenAndClearedAtRelease) {
  openAndRelease({
      {"qaph marks manageability control", gxn_qaph, false, 48, 0x05820, 1u << 27, 24, 16367},
      {"qomc marks the semaphore register", gxn_qomc, false, 48, 0x05B50, 1u << 3, 16, 16367},
      {"qapc has no mark and no share", gxn_qapc, false, 48, kExtendedControl, 0, 24, 16367},
  });
}

TEST_F(TransmitReceiveFlag, ThePacketSizeFollowsTheShareTheOpenGave) {
  openAndRelease({
      {"qoma", gxn_qoma, false, 48, kExtendedControl, 1u << 28, 32, 16367},
      {"qeba, capped at 9216", gxn_qeba, false, 48, kExtendedControl, 1u << 28, 32, 9216},
      {"qeba, a buffer the receive share takes whole", gxn_qeba, false, 32, kExtendedControl, 1u << 28, 32, 0},
  });
}

TEST_F(TransmitReceiveFlag, SomeTypesShareByTheirPorts) {
  openAndRelease({
      {"qapf without ports keeps its share", gxn_qapf, false, 48, kExtendedControl, 0, 24, 16367},
      {"qapf with ports", gxn_qapf, true, 64, kExtendedControl, 0, 40, 16367},
      {"qoxf", gxn_qoxf, false, 32, kExtendedControl, 1u << 28, 18, 9216},
  });
}

// The receive share the open writes for each library type, row by row, with
// its line in the log; a type no row names keeps the function's own share.
TEST_F(TransmitReceiveFlag, EachTypeGetsTheReceiveShareOfItsRow) {
  constexpr UINT32 kOwn = 45;  // the function's 90 KB halved: no row's value
  constexpr const char* k40 = "Setting PBA to 40k Rx, 24k TX.\n";
  constexpr const char* k32 = "Setting PBA to 32k Rx, 16k TX.\n";
  constexpr const char* k6 = "Setting PBA to 6k Rx, 18k TX - enabling ERT @ 2k segments\n";
  constexpr const char* k18 = "Setting PBA to 18k Rx, 14k TX.\n";
  constexpr const char* kNoRow = "PBA no match for mactype, leaving at default.\n";
  struct Case {
    const char* what;
    unsigned type;
    bool ioBar;
    UINT32 receiveKb;
    const char* line;  // nullptr: no line about the share at all
    bool earlyReceive = false;
  };
  const Case cases[] = {
      {"type 3", gxn_qapd, false, 40, k40},
      {"type 6", gxn_qape, false, 40, k40},
      {"type 7", gxn_qapa, false, 40, k40},
      {"type 8 with I/O ports", gxn_qapf, true, 40, k40},
      {"type 8 without", gxn_qapf, false, kOwn, nullptr},
      {"type 11", gxn_qapb, false, 40, k40},
      {"type 13", gxn_qaph, false, 24, "Setting PBA to 24k Rx, 16k TX.\n"},
      {"type 20", gxn_qoma, false, 32, k32},
      {"type 40", gxn_qomf, false, 32, k32},
      {"type 60", gxn_qeba, false, 32, k32},
      {"type 30", gxn_qomc, false, 16, "Setting PBA to 16k Rx, 16k TX.\n"},
      {"type 31", gxn_qomd, false, 20, "Setting PBA to 20k Rx, 20k TX.\n"},
      {"type 50", gxn_qoxa, false, 10, "Setting PBA to 10k Rx, 10k TX - enabling ERT @ 2k segments\n"},
      {"type 51", gxn_qoxb, false, 6, k6, true},
      {"type 52", gxn_qoxc, false, 6, k6, true},
      {"type 54", gxn_qoxe, false, 18, k18},
      {"type 55", gxn_qoxf, false, 18, k18},
      {"type 1: no row", gxn_qapc, false, kOwn, kNoRow},
      {"type 53: no row", gxn_qoxd, false, kOwn, kNoRow},
  };
  std::vector<sim::GxnDevice> devices;
  for (const Case& c : cases) {
    sim::GxnOptions o = gxnAt(devices.size(), c.type);
    o.ioBar = c.ioBar;
    o.packetBufferKb = 2 * kOwn;
    devices.push_back(addGxn(o));
  }
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  OxlEnableDebugPrint(GXM_DEBUG_INIT);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const sim::NicRegisters& r = *devices[i].adapter.registers;
    const size_t logged = driverLog().size();
    OXL_ADAPTER_HANDLE handle = openGxn(devices[i], GXM_INIT_TXRX);
    ASSERT_NE(handle, nullptr);
    const std::string log = driverLog().substr(logged);
    EXPECT_EQ(r.value(kPacketBuffer) & 0xFFFF, c.receiveKb);
    if (c.line != nullptr) {
      EXPECT_NE(log.find(c.line), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("PBA"), std::string::npos) << log;
    }
    if (r.defined(kEarlyReceive)) {
      EXPECT_EQ(r.value(kEarlyReceive) == 0x100, c.earlyReceive);
    }
    EXPECT_EQ(release(handle), 0u);
  }
}

TEST_P(Lifecycle, FailedOpensLeaveNothingBehind) {
  struct Case {
    const char* what;
    unsigned type;
    UINT32 flags;
    uint8_t powerState;
    UINT32 failingBytes;  // an allocation of this size refused
    OXL_STATUS status;
    bool throughDriver;  // also opened in a mode with the driver (after the driver mapped the BARs)
  };
  const Case cases[] = {
      {"qoxf in D3", gxn_qoxf, 0, 3, 0, OxlCodeValue(OXL_CODE_PCI_DEVICE_IN_D3), false},
      {"qoxa identifying its chipset flash without the map-flash flag", gxn_qoxa, GXM_INIT_NVM, 0, 0,
       OxlCodeValue(OXL_CODE_FLASH_DOES_NOT_EXIST), true},
      {"no private block", gxn_qeba, 0, 0, sizeof(OXL_GXN_INTERFACE), kNoMemory, false},
      {"no transmit queue records", gxn_qeba, 0, 0, 4 * sizeof(GXN_TX_CONTROL_STRUCT), kNoMemory, true},
      {"no receive queue records", gxn_qebb, 0, 0, 16 * sizeof(GXN_RX_CONTROL_STRUCT), kNoMemory, false},
      {"both register paths", gxn_qeba, 3, 0, 0, OXL_BAD_PARAMETER, false},
  };
  std::vector<sim::GxnDevice> devices;
  for (const Case& c : cases) {
    sim::GxnOptions o = gxnAt(devices.size(), c.type);
    o.powerState = c.powerState;
    o.msixVectors = 4;
    devices.push_back(addGxn(o));
  }
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    if (hasDriver() && !c.throughDriver) continue;
    SCOPED_TRACE(c.what);
    OXL_STATUS status = 0;
    {
      FailingAllocations failing(c.failingBytes);
      EXPECT_EQ(openGxn(devices[i], c.flags, &status), nullptr);
    }
    EXPECT_EQ(status, c.status);
    EXPECT_TRUE(leftBehind().empty());
  }
}

TEST_P(Lifecycle, AVirtualFunctionsLocationIsHandedToTheVfOpen) {
  sim::GxnOptions o = gxnOf(gxn_qebb);
  o.sriov = sim::SriovOptions{};
  const sim::GxnDevice pf = addGxn(o);
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE handle = nullptr;
  // VF BAR0 was never set: VF 0's record has no register window, which only the VF open refuses.
  EXPECT_EQ(OxlInitializeAdapter(vfLocationOf(locationOf(pf), 0), nullptr, &handle, 0),
            OxlCodeValue(OXL_CODE_ADAPTER_INIT_FAILED));
  EXPECT_EQ(handle, nullptr);
  EXPECT_TRUE(leftBehind().empty());
}

TEST_P(Lifecycle, StartStopAndResetRunWithoutHardwareInitialisation) {
  const sim::GxnDevice d = addGxn(gxnOf(gxn_qeba));
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE handle = openGxn(d);
  ASSERT_NE(handle, nullptr);
  sim::NicRegisters& r = *d.adapter.registers;
  uint64_t before = machine.clock().now();
  EXPECT_EQ(OxlStopAdapter(handle), 0u);
  EXPECT_GE(machine.clock().now() - before, 500 * sim::kMillisecond);
  EXPECT_TRUE(handle->AdapterStopped);
  EXPECT_EQ(r.value(0x00100) & 0x801E, 0u);  // the units are off
  EXPECT_EQ(r.value(0x00400) & 0x2, 0u);
  // The interrupts are masked all the same.
  EXPECT_EQ(r.value(0x000D8), 0xFFFFFFFFu);
  EXPECT_EQ(r.value(0x01528), 0xFFFFFFFFu);
  EXPECT_EQ(r.value(0x05B68), 0x3FFu);
  EXPECT_EQ(OxlStartAdapter(handle), 0u);
  EXPECT_FALSE(handle->AdapterStopped);
  handle->OffloadInfo.EnabledOffload = 0x1;
  handle->AdapterInitialized = TRUE;
  EXPECT_EQ(OxlResetAdapter(handle), 0u);
  EXPECT_EQ(handle->OffloadInfo.EnabledOffload, 0x50u);
  EXPECT_FALSE(handle->AdapterInitialized);
  EXPECT_EQ(_OxlGxmInterface(handle)->LoopbackMode, OXL_LOOPBACK_MODE_NONE);
}

TEST_P(Lifecycle, InterruptsAreMaskedAndUnmaskedByType) {
  struct Case {
    unsigned type;
    BOOLEAN enable;
    UINT32 set, clear, extended, misc;
  };
  const Case cases[] = {
      {gxn_qeba, TRUE, 0xFFFFFFFF, 0, 0, 0},
      {gxn_qapc, FALSE, 0, 0xFFFFFFF7, 0, 0},
      {gxn_qoma, FALSE, 0, 0xFFFFFFFF, 0, 0},
      {gxn_qomd, FALSE, 0, 0xFFFFFFFF, 0, 0x1F},
      {gxn_qeba, FALSE, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0x3FF},
      {gxn_qebb, FALSE, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0x1FFFFFF},
      {gxn_qebb, 2, 0, 0, 0, 0},
  };
  if (hasDriver()) return;  // an open a type: the writes do not depend on the mode
  const auto opened = openOneEach(cases);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    OXL_ADAPTER_HANDLE handle = opened[i].first;
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(OxlSetInterrupts(handle, c.enable), 0u);
    const sim::NicRegisters& r = *opened[i].second;
    EXPECT_EQ(r.value(0x000D0), c.set);
    EXPECT_EQ(r.value(0x000D8), c.clear);
    EXPECT_EQ(r.value(0x01528), c.extended);
    EXPECT_EQ(r.value(0x05B68), c.misc);
  }
}

TEST_P(Lifecycle, ThePartNumberOfPartsWithoutOneFitsItsBuffer) {
  struct Case {
    unsigned type;
    UINT32 size;
    OXL_STATUS status;
    UINT32 sizeAfter;
    const char* text;
  };
  const Case cases[] = {
      {gxn_qebg, 3, OxlCodeValue(OXL_CODE_NOT_ENOUGH_SPACE), 4, "xxxxxxx"},
      {gxn_qebg, 4, 0, 4, "N/A"},
      // Without the NVM flag the family's NVM is not set up: the generic empty read leaves the words 0.
      {gxn_qeba, 16, 0, 16, "000000-000"},
  };
  if (hasDriver()) return;  // an open a type: the answers do not depend on the mode
  const auto opened = openOneEach(cases);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    OXL_ADAPTER_HANDLE handle = opened[i].first;
    ASSERT_NE(handle, nullptr);
    CHAR text[16] = "xxxxxxx";
    UINT32 size = c.size;
    EXPECT_EQ(OxlReadPartNumberString(handle, text, &size), c.status);
    EXPECT_EQ(size, c.sizeAfter);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(OxlReadPartNumberString(handle, text, nullptr), OXL_BAD_PARAMETER);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, Lifecycle, GXN_DRIVER_AND_DRIVERLESS);

// The set-ups that reach the layer another way: each must leave PHY access
// that reaches a PHY or fails, never one that answers without trying. The
// transmit/receive flag and the window need the driver.
class SharedCodeSetUp : public GxnTest {};

TEST_F(SharedCodeSetUp, TheReducedQomdPathKeepsPhyAccessRunning) {
  sim::GxnOptions o = gxnOf(gxn_qomd);
  o.deviceId = GXN_DEV_ID_QOMD_REDUCED;
  const sim::GxnDevice d = addGxn(o);
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  OXL_ADAPTER_HANDLE handle = openGxn(d, GXM_INIT_TXRX);
  ASSERT_NE(handle, nullptr);
  gxn_hw* hw = hwOf(handle);
  EXPECT_EQ(hw->phy.ops.acquire, gxn_null_ops_generic);
  EXPECT_EQ(hw->phy.ops.release, gxn_null_phy_generic);
  hw->phy.type = gxn_phy_m88;
  hw->phy.id = 0x01410C50;
  hw->phy.addr = 1;
  hw->phy.ops.read_reg = gxn_read_phy_reg_m88;
  const unsigned commands = d.mdic->commands;  // the family's set-up read the PHY's id
  UINT16 value = 0;
  EXPECT_EQ(OxlReadPhyRegister16(handle, 2, &value), 0u);
  EXPECT_EQ(value, 0x0141);
  EXPECT_EQ(d.mdic->commands, commands + 1);
}

TEST_F(SharedCodeSetUp, AWindowOpenWithTheTransmitReceiveFlagSetsTheFamilyUp) {
  sim::GxnOptions o = gxnOf(gxn_qebc);
  o.configurationWindow = true;
  const sim::GxnDevice d = addGxn(o);
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  OXL_ADAPTER_HANDLE handle = openGxn(d, GXM_INIT_TXRX | GXM_INIT_PCI_CSR);
  ASSERT_NE(handle, nullptr);
  gxn_hw* hw = hwOf(handle);
  EXPECT_EQ(hw->hw_addr, nullptr);
  EXPECT_NE(hw->mac.ops.init_params, gxn_null_ops_generic);  // the family's, not the default over it
  // The family's PHY access reaches the PHY through the window.
  UINT16 value = 0x5A5A;
  EXPECT_EQ(OxlReadPhyRegister16(handle, 2, &value), 0u);
  EXPECT_EQ(value, 0x0141);
}

// The window's lock is the device layer's: the module's release leaves it as
// it found it.
TEST_F(SharedCodeSetUp, TheReleaseLeavesTheWindowsLockAlone) {
  sim::GxnOptions o = gxnOf(gxn_qebc);
  o.configurationWindow = true;
  const sim::GxnDevice d = addGxn(o);
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  OXL_ADAPTER_HANDLE handle = openGxn(d, GXM_INIT_PCI_CSR);
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(pthread_mutex_lock(&handle->PciCsrIoInfo.SpinLock), 0);
  EXPECT_EQ(OxlGxmReleaseAdapter(handle), 0u);
  EXPECT_EQ(pthread_mutex_trylock(&handle->PciCsrIoInfo.SpinLock), EBUSY);
  EXPECT_EQ(pthread_mutex_unlock(&handle->PciCsrIoInfo.SpinLock), 0);
  EXPECT_EQ(handle->AdapterInterface, nullptr);
}

}  // namespace
}  // namespace oxltest
