// Opening, starting, stopping and releasing 40-gigabit adapters through the
// device API: what each set of InitFlags brings up, the device match, the
// opens the module refuses (and that they leave nothing behind), and the
// release of an adapter whose RDMA engine never came up.
#include <cstring>

#include "oxl/adapters/module5/oxl_module5.h"
#include "oxl/adapters/module5/qfe_device_ids.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "tests/oxl/adapters/module5/qfe_test.h"

namespace oxltest {
namespace {

// Each test prepares the simulated platform, starts the driver with startLogged, opens a function,
// and then compares what the module keeps in qfe(h) and hw(h) with the simulated registers and the
// commands the simulated firmware received. Parameterised tables cover the combinations: one pairs
// init flags with the parts they bring up, the other pairs an arranged obstacle with the status
// and log text of the refusal. Anything an open has to find must be in place before it, and the
// log is cleared where later messages have to belong to the release alone. The last tests repeat
// the basic access paths and the admin queue in each driver mode.
constexpr UINT32 kShadowRam = QFE_INIT_SHADOW_RAM;
constexpr UINT32 kFlash = QFE_INIT_FLASH;
constexpr UINT32 kFull = QFE_INIT_FULL;
constexpr UINT32 kConfigure = QFE_INIT_CONFIGURE_HW;

class QfeLifecycle : public QfeTest {};

// One row of the flag table. The status and the message are checked in every row; queue and
// shadowRamSlots are looked at only when the open gives a handle, so in the refused rows they are
// mere fillers.
struct FlagsCase {
  const char* name;
  UINT32 flags;
  OXL_STATUS status;
  const sim::AqRegisterSet* queue;  // where the admin queue ran; NULL: not started
  bool shadowRamSlots;              // also the flash slots: bit 29 brings bit 30
  const char* message;
};

std::string flagsName(const testing::TestParamInfo<FlagsCase>& info) { return info.param.name; }

class QfeInitFlags : public QfeTest, public testing::WithParamInterface<FlagsCase> {};

TEST_P(QfeInitFlags, EachSetOfInitFlagsBringsUpItsPart) {
  const FlagsCase& c = GetParam();
  ASSERT_EQ(startLogged(), 0u);
  OXL_STATUS status = 0;
  OXL_ADAPTER_HANDLE h = openPf0(c.flags, &status);
  ASSERT_EQ(status, c.status);
  EXPECT_TRUE(logged(c.message)) << driverLog();
  // A refused open has no record to look into, so the test ends here, after checking that no
  // command reached the firmware and that nothing stayed allocated.
  if (h == nullptr) {
    EXPECT_TRUE(firmware().received.empty());
    EXPECT_TRUE(leftBehind().empty());
    return;
  }
  const OXL_NDI_FUNCTION_TABLE& slots = h->NdiFunctions;
  EXPECT_NE(slots.OxlFuncReadMacRegister32, nullptr);
  // The slot for sending admin commands is filled as soon as any flag is given, even for kFull
  // alone, which leaves the shadow RAM and flash slots empty.
  EXPECT_EQ(slots.OxlFuncOxlSendAdminQCmd != nullptr, c.flags != 0);
  EXPECT_EQ(slots.OxlFuncReadEeprom16 != nullptr, c.shadowRamSlots);
  EXPECT_EQ(slots.OxlFuncGetFlashSize != nullptr, c.shadowRamSlots);
  EXPECT_EQ(qfe(h).IsAqEnabled, c.queue != nullptr);
  if (c.queue != nullptr) {
    ASSERT_FALSE(firmware().received.empty());
    // The register set is compared by address, so this tells the tools queue from the PF queue and
    // would catch a single command sent over the wrong one.
    for (const sim::AqCommand& command : firmware().received) EXPECT_EQ(command.set, c.queue);
    EXPECT_EQ(firmware().received[0].desc.opcode, 0x0001);  // the version first
  } else {
    EXPECT_TRUE(firmware().received.empty());
  }
  // Either flag alone must end up as both in the record. The row ShadowRam passes only kShadowRam
  // and still expects kShadowRam | kFlash, while the row Full expects neither.
  EXPECT_EQ(h->InitFlags & (kShadowRam | kFlash), c.shadowRamSlots ? kShadowRam | kFlash : 0u);
  EXPECT_EQ(OxlGetMacType(h), OXL_MAC_TYPE_QFE_PF);
  if (c.flags & kFull) {
    EXPECT_EQ(qfe(h).NumberOfTxQueues, 64u);
    EXPECT_NE(qfe(h).TxControl, nullptr);
    EXPECT_EQ(registers().value(0x256CE0), 0x80000000u);
  }
  // The register holds 2 only when kConfigure was given. FullConfigured differs from Full in that
  // flag alone, so the pair shows that plain full initialisation leaves it at 0.
  EXPECT_EQ(registers().value(0x246280), (c.flags & kConfigure) ? 2u : 0u);
}

// The last two rows are refused with status 1 but still expect the entry message, so the refusal
// must come from inside the module's initialisation and not from the device layer before it.
INSTANTIATE_TEST_SUITE_P(
    Flags, QfeInitFlags,
    testing::Values(
        FlagsCase{"None", 0, 0, nullptr, false, "Entering _OxlQfeInitializeAdapter"},
        FlagsCase{"ShadowRam", kShadowRam, 0, &sim::kAqToolsRegisters, true, "Flash was mapped."},
        FlagsCase{"Flash", kFlash, 0, &sim::kAqToolsRegisters, true, "Flash was mapped."},
        FlagsCase{"Full", kFull, 0, &sim::kAqPfRegisters, false, "Queue Counts: Tx = 64, Rx = 64"},
        FlagsCase{"FullConfigured", kFull | kConfigure, 0, &sim::kAqPfRegisters, false,
                  "qfe_init_mfp_altram: MFP Flex10 mode disabled"},
        FlagsCase{"RegisterWindow", QFE_INIT_PCI_WINDOW, 1, nullptr, false, "Entering _OxlQfeInitializeAdapter"},
        FlagsCase{"IoPorts", QFE_INIT_IO_PORTS, 1, nullptr, false, "Entering _OxlQfeInitializeAdapter"}),
    flagsName);

TEST_F(QfeLifecycle, AnOpenReadsTheDeviceAndCapabilitiesIntoTheHardwareObject) {
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = openPf0(kFull);
  ASSERT_NE(h, nullptr);
  const qfe_hw& q = hw(h);
  // The hardware object must point back to the adapter handle it belongs to, since code that is
  // handed only a qfe_hw has no other way shown here to reach the adapter.
  EXPECT_EQ(q.back, h);
  EXPECT_EQ(q.device_id, sim::kQfeCardDeviceId);
  EXPECT_EQ(q.bus.func, 0u);
  EXPECT_EQ(q.aq.fw_maj_ver, 4u);
  EXPECT_EQ(q.aq.api_maj_ver, 1u);
  EXPECT_EQ(q.func_caps.num_tx_qp, 64u);
  EXPECT_EQ(q.func_caps.rss_table_size, 128u);  // the LUT-size bit is clear
  EXPECT_EQ(q.dev_caps.valid_functions, 3u);
  EXPECT_TRUE(q.dev_caps.led[2]);
  EXPECT_EQ(q.func_caps.rx_buf_chain_len, 5u);
  EXPECT_EQ(qfe(h).MacSeid, 2u);
  EXPECT_EQ(qfe(h).PfSeid, 16u);
  EXPECT_EQ(qfe(h).VsiSeid, 512u);
  EXPECT_EQ(qfe(h).VsiCtx.vsis_unallocated, 383u);
  EXPECT_EQ(qfe(h).FlashMode, OXL_PROTECTED_FLASH_MODE);
  EXPECT_TRUE(logged("_OxlQfeGetSwitchConfiguration: header: 3 reported 3 total"));
  // The filter control: LUT of 128, ethertype and MAC/VLAN filters.
  EXPECT_EQ(registers().value(0x1C0AC0), 1u << 18 | 1u << 19);
}

// Function 1 starts its queues where the 64 of function 0 end, so its queue 3 has the global index
// 64 + 3 = 67. The empty command list of function 0 shows that the open spoke only to its own
// firmware.
TEST_F(QfeLifecycle, PfOneTakesItsFunctionNumberQueuesAndRegisters) {
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = open(platform.pf1.adapter, kFull);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(hw(h).pf_id, 1u);
  EXPECT_EQ(qfe(h).PFIndex, 1u);
  EXPECT_EQ(qfe(h).QueueBaseIndex, 64u);
  EXPECT_EQ(_OxlQfeGetQueueGlobalIndex(h, 3), 67u);
  EXPECT_EQ(_OxlQfeGetLanPort(h), 1u);
  EXPECT_EQ(qfe(h).VsiSeid, 513u);
  EXPECT_TRUE(platform.pf0.firmware->received.empty());
}

TEST_F(QfeLifecycle, QueueCountsComeFromTheAllocationWhenTheFirmwareGivesNone) {
  // The list holds capability 1 only, so no entry gives a transmit or receive queue count and the
  // module has to fall back on the allocation register.
  firmware().functionCapabilities = {{1, 1}};
  // Bit 31 is set, the last queue, 20, stands from bit 16 up and the first, 5, in the low bits.
  // Both ends count, which makes 20 - 5 + 1 = 16 queues starting at 5.
  registers().set(0x1C0400, 1u << 31 | 20u << 16 | 5u);
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = openPf0(kFull);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(qfe(h).QueueBaseIndex, 5u);
  EXPECT_EQ(qfe(h).NumberOfTxQueues, 16u);
  EXPECT_EQ(qfe(h).NumberOfRxQueues, 16u);
}

// One refused open. The function is given as a pointer to member because the table is built before
// any fixture has a platform; the test applies it to its own. For the same reason arrange takes
// the platform as an argument and captures nothing.
struct RefusedCase {
  const char* name;
  sim::QfeFunction sim::QfePlatform::*function;
  UINT32 flags;
  void (*arrange)(sim::QfePlatform& platform);
  OXL_STATUS status;
  const char* message;
};

std::string refusedName(const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; }

class QfeRefusedOpens : public QfeTest, public testing::WithParamInterface<RefusedCase> {};

// The device layer calls no release after a failed open: the module gives
// back its record and both mappings itself (the tear-down checks them).
TEST_P(QfeRefusedOpens, ARefusedOpenLeavesNothingBehind) {
  const RefusedCase& c = GetParam();
  // The arrangement has to come before the open, which is what reads the changed register or
  // capability list.
  c.arrange(platform);
  ASSERT_EQ(startLogged(), 0u);
  OXL_STATUS status = 0;
  EXPECT_EQ(open((platform.*c.function).adapter, c.flags, &status), nullptr);
  EXPECT_EQ(status, c.status);
  EXPECT_TRUE(logged(c.message));
  EXPECT_TRUE(leftBehind().empty());
}

// In MoreQueuesThanMemory the firmware reports 0x10000000 = 268435456 transmit queues. The message
// with that count must be in the log although the open fails, so the count is accepted first and
// the memory for it is what cannot be had.
INSTANTIATE_TEST_SUITE_P(
    Causes, QfeRefusedOpens,
    testing::Values(
        RefusedCase{"ToolsQueueInUse", &sim::QfePlatform::pf0, kShadowRam,
                    [](sim::QfePlatform& p) { p.pf0.adapter.registers->set(0x80240, 0x80000020); }, kInitFailed,
                    "ERROR: Tools AQ is in use by other WJ instance"},
        RefusedCase{"VirtualFunction", &sim::QfePlatform::vf, kFull, [](sim::QfePlatform&) {}, kInitFailed,
                    "Device not supported by SharedCode."},
        RefusedCase{"GenericDevice", &sim::QfePlatform::generic, kFull, [](sim::QfePlatform&) {}, kUnsupported, ""},
        RefusedCase{"MoreQueuesThanMemory", &sim::QfePlatform::pf0, kFull,
                    [](sim::QfePlatform& p) { p.pf0.firmware->functionCapabilities = {{66, 0x10000000}, {65, 1}}; },
                    OxlCodeValue(OXL_CODE_NO_MEMORY), "Queue Counts: Tx = 268435456"}),
    refusedName);

TEST_F(QfeLifecycle, DeviceMatchAndBrandingFollowTheIdGroups) {
  struct Case {
    UINT16 deviceId;
    OXL_MAC_TYPE macType;
  };
  const Case cases[] = {
      {QFE_PF_DEVICE_IDS[0], OXL_MAC_TYPE_QFE_PF},  {QFE_PF_DEVICE_IDS[4], OXL_MAC_TYPE_QFE_PF},
      {QFE_PF_DEVICE_IDS[11], OXL_MAC_TYPE_QFE_PF}, {QFE_VF_DEVICE_IDS[2], OXL_MAC_TYPE_QFE_VF},
      {QFE_DEV_ID_GENERIC, 0},                      {0x8141, 0},
  };
  for (const Case& c : cases) {
    PCI_DEVICE header{};
    header.VendorId = 0x1AB4;
    header.DeviceId = c.deviceId;
    EXPECT_EQ(_OxlQfeGetMacTypeFromPci(&header), c.macType) << std::hex << c.deviceId;
  }
  // A known PF device ID under another vendor ID must not match, so the vendor has to be compared
  // as well as the device.
  PCI_DEVICE other{};
  other.VendorId = 0x8086;
  other.DeviceId = QFE_PF_DEVICE_IDS[0];
  EXPECT_EQ(_OxlQfeGetMacTypeFromPci(&other), 0u);

  // The match above works on a bare PCI header with no driver running. The branding call is given
  // only a location, so it comes after the start.
  ASSERT_EQ(startLogged(), 0u);
  struct Named {
    const sim::QfeFunction* function;
    OXL_STATUS status;
    const char* name;
  };
  const Named named[] = {
      {&platform.pf0, 0, "Platform 40 Gigabit Dual Port Network Adapter"},
      {&platform.vf, 0, "Platform 40 Gigabit Virtual Function"},
      {&platform.generic, kUnsupported, ""},
  };
  for (const Named& n : named) {
    const OXL_DEVICE_LOCATION at = location(n.function->adapter);
    // The length goes in by address and may be changed by the call, so buffer and length are set
    // afresh for each device.
    CHAR name[64] = "";
    UINT32 length = sizeof name;
    EXPECT_EQ(OxlGetDeviceBrandingStringModule5(&at, name, &length), n.status);
    EXPECT_STREQ(name, n.name);
  }
}

TEST_F(QfeLifecycle, StartStopAndReleaseWithoutFullInitialisation) {
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = openPf0(kShadowRam);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(hw(h).adapter_stopped);
  EXPECT_EQ(OxlStartAdapter(h), 0u);
  EXPECT_FALSE(hw(h).adapter_stopped);
  EXPECT_EQ(OxlStopAdapter(h), 0u);
  EXPECT_TRUE(hw(h).adapter_stopped);
  // The stop takes the MAC and broadcast filters off the main VSI.
  ASSERT_NE(firmware().last(0x0251), nullptr);
  // The high half, 0x8200, carries the main VSI's number 0x200 = 512 with the top bit set, and the
  // low half counts two filters, the MAC and the broadcast one.
  EXPECT_EQ(firmware().last(0x0251)->desc.params[0], 0x82000002u);
  // Clearing the log here ties the unmapping and freeing messages below to the release.
  clearLog();
  // The release must clear the register that the ToolsQueueInUse case fills: with 0x80000020 left
  // in it, the next open on the tools queue would be refused.
  ASSERT_EQ(release(h), 0u);
  EXPECT_TRUE(logged("Unmapping register set"));
  EXPECT_TRUE(logged("Unmapping Msi-x BAR"));
  EXPECT_TRUE(logged("Freeing Adapter Interface"));
  EXPECT_EQ(registers().value(0x80240), 0u);  // the tools queue given back
}

// A full start backs the LAN queues with the host memory cache, sets up
// transmit queue 0 and receive queue 0 and enables both, and puts the MAC
// and broadcast filters on the main VSI; the stop takes the queues down and
// the release gives every ring and buffer back (the tear-down checks it).
TEST_F(QfeLifecycle, AFullStartBuildsTheQueuesAndTheReleaseFreesThem) {
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = openPf0(kFull);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(OxlStartAdapter(h), 0u);
  EXPECT_FALSE(hw(h).adapter_stopped);
  // The last argument picks the direction, so queue 0 is checked both ways. Queue 1 must stay off:
  // the start enables one pair, although 64 queues are counted.
  EXPECT_TRUE(OxlIsQueueEnabled(h, 0, TRUE));
  EXPECT_TRUE(OxlIsQueueEnabled(h, 0, FALSE));
  EXPECT_FALSE(OxlIsQueueEnabled(h, 1, TRUE));
  EXPECT_EQ(h->TxControl.Count, 64u);  // the pool: the larger of 64 queues and 32
  EXPECT_EQ(platform.pf0.hmc->txContext(0).at("qlen"), 32u);
  EXPECT_EQ(platform.pf0.hmc->rxContext(0).at("qlen"), 64u);
  const sim::AqCommand* filters = firmware().last(0x0250);
  ASSERT_NE(filters, nullptr);
  EXPECT_EQ(filters->desc.params[0], 0x82000002u);
  // The filter entries are 16 bytes long, so bytes 16 to 21 are the address of the second entry.
  // Six bytes of 0xFF make it the broadcast filter; the MAC comes first.
  EXPECT_EQ(std::vector<UINT8>(filters->buffer.begin() + 16, filters->buffer.begin() + 22),
            std::vector<UINT8>(6, 0xFF));
  ASSERT_EQ(OxlStopAdapter(h), 0u);
  EXPECT_FALSE(OxlIsQueueEnabled(h, 0, TRUE));
  EXPECT_FALSE(OxlIsQueueEnabled(h, 0, FALSE));
  ASSERT_EQ(release(h), 0u);
  EXPECT_TRUE(logged("Freeing TX descriptors."));
  EXPECT_TRUE(logged("Freeing RX buffers."));
}

// DMA memory left for five pool buffers only: the start fails before
// anything is built, and what it made is freed.
TEST_F(QfeLifecycle, AFullStartWithoutMemoryForItsBuffersFails) {
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = openPf0(kFull);
  ASSERT_NE(h, nullptr);
  // The pool is cut to 64 KiB only after the open, which needs DMA memory of its own for the admin
  // queue. Cutting it earlier would make the open fail in place of the start.
  sim::setDmaPool(machine, {sim::kDmaAbove4GiB + (1ull << 30), 64 << 10});
  EXPECT_EQ(OxlStartAdapter(h), OxlCodeValue(OXL_CODE_NO_MEMORY));
  EXPECT_TRUE(logged("OxlQfeStartAdapter failed to allocate TX resources"));
  EXPECT_TRUE(hw(h).adapter_stopped);
  // A count of 0 means that no buffer pool is recorded after the failure, against 64 after a start
  // that succeeds.
  EXPECT_EQ(h->TxControl.Count, 0u);
}

TEST_F(QfeLifecycle, ReleaseLeavesAnEngineNeverBroughtUpAlone) {
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = openPf0(kFull);
  ASSERT_NE(h, nullptr);
  // The check below is for a message that must be absent, so whatever the open logged has to go
  // first.
  clearLog();
  ASSERT_EQ(release(h), 0u);
  // A running engine's teardown is in the engine tests.
  EXPECT_FALSE(logged("Entering _OxlQfeDestroyPeControlQueuePair"));
}

class QfeModes : public QfeModeTest {};

TEST_P(QfeModes, RegistersAndTheMsixTableServeInEveryMode) {
  ASSERT_EQ(startLogged(GetParam()), 0u);
  // Without flags no admin queue is started, so the register and MSI-X access below has to work
  // without the firmware.
  OXL_ADAPTER_HANDLE h = openPf0(0);
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(qfe(h).IsAqEnabled);
  EXPECT_TRUE(firmware().received.empty());
  registers().set(0x1C0480, 0x5A);
  UINT32 value = 0;
  EXPECT_EQ(OxlReadMacRegister32(h, 0x1C0480, &value), 0u);
  EXPECT_EQ(value, 0x5Au);
  // The index counts 32-bit words: word 4 is found at byte offset 4 * 4 = 16 of the simulated
  // table.
  ASSERT_EQ(OxlWriteMsixMemory32(h, 4, 0x12345678), 0u);
  EXPECT_EQ(platform.pf0.adapter.msix->value(16), 0x12345678u);
  EXPECT_EQ(OxlReadMsixMemory32(h, 4, &value), 0u);
  EXPECT_EQ(value, 0x12345678u);
}

INSTANTIATE_TEST_SUITE_P(Modes, QfeModes, OXL_ALL_MODES);

// Only the helper driver gives DMA memory, in either of its modes.
class QfeQueueModes : public QfeModeTest {};

TEST_P(QfeQueueModes, TheAdminQueueNeedsTheDriversDmaMemory) {
  ASSERT_EQ(startLogged(GetParam()), 0u);
  OXL_ADAPTER_HANDLE h = openPf0(kShadowRam);
  ASSERT_NE(h, nullptr);
  // Without the driver there is no DMA memory for the queue. The open still succeeds, but with the
  // queue and firmware marked as not enabled.
  const bool dma = GetParam() != Mode::Driverless;
  EXPECT_EQ(qfe(h).IsAqEnabled, dma);
  EXPECT_EQ(qfe(h).IsFwEnabled, dma);
  EXPECT_EQ(logged("ERROR: Failed to initialize Admin Queue"), !dma);
  // The buffer starts with text in it so that the empty string expected after a failure proves
  // that the call cleared it.
  CHAR version[32] = "x";
  EXPECT_EQ(OxlGetFirmwareVersion(h, version), dma ? 0u : kAqFailed);
  EXPECT_STREQ(version, dma ? "FW:4.33 API:1.0" : "");
}

INSTANTIATE_TEST_SUITE_P(Modes, QfeQueueModes, OXL_ALL_MODES);

}  // namespace
}  // namespace oxltest
