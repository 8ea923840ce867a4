// A virtual function opened as an adapter: both ways it opens, its own
// function table, its register window, start by init flags, its rings on
// the ring engine, its wrapping counters, link and medium from its PF, and
// opens that fail leaving nothing behind.
#include <cstring>
#include <optional>

#include "oxl/adapters/module0/gxm_stats.h"
#include "oxl/adapters/module0/gxm_txrx.h"
#include "oxl/adapters/module0/gxm_link.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/device/oxl_tx_buffers.h"
#include "tests/oxl/adapters/module0/allocation_faults.h"
#include "tests/oxl/adapters/module0/virt_test.h"
#include "tests/oxl/adapters/ring_frames.h"

namespace oxltest {
namespace {

using Slot = void (*)();
// Functions of different signatures are cast to one pointer type so that they can share a list and
// be compared. Calling through the result without casting back to the real type would be undefined
// behaviour.
template <typename F>
Slot slotOf(F f) {
  return reinterpret_cast<Slot>(f);
}

// The table inside the handle is read as a flat array of pointers, so a slot number is a member's
// byte offset divided by the pointer size. That holds as long as each member is exactly one
// function pointer.
const Slot* slotsOf(OXL_ADAPTER_HANDLE h) { return reinterpret_cast<const Slot*>(&h->NdiFunctions); }
constexpr size_t kSlots = sizeof(OXL_NDI_FUNCTION_TABLE) / sizeof(Slot);

// The helpers here fix the order of an open: the PF first, then its VFs enabled in the simulator,
// then one VF by its zero-based index. With the defaults that is the second of two VFs, opened
// without rings and so without the driver.
class VfAdapter : public VirtTest {
 protected:
  // Rings need DMA memory, which only the driver gives.
  static Mode modeFor(UINT32 flags) { return (flags & GXM_INIT_TXRX) != 0 ? Mode::Driver : Mode::Driverless; }
  // The PF with `vfs` VFs and VF `index` opened with `flags`.
  OXL_ADAPTER_HANDLE openOne(UINT32 flags = 0, UINT32 vfs = 2, UINT32 index = 1) {
    // Null tells the caller to stop through its own ASSERT_NE. The fatal gtest macros cannot be
    // used here, because they need a function that returns void; the status check below is an
    // EXPECT for the same reason.
    if (openPf(modeFor(flags)) == nullptr) return nullptr;
    enableInSim(vfs);
    OXL_STATUS status = 0;
    OXL_ADAPTER_HANDLE h = openVf(index, flags, &status);
    EXPECT_EQ(status, 0u);
    return h;
  }
};

// The whole table is compared, not just the listed slots, so a slot filled by mistake fails as
// surely as a missing one.
TEST_F(VfAdapter, TheTableHoldsTheVfsSlotsAndNothingElse) {
  OXL_ADAPTER_HANDLE vf = openOne();
  ASSERT_NE(vf, nullptr);
  // Each row gives a slot number and the function expected there. The rows with nullptr expect
  // what an unlisted slot expects anyway, but they count toward the row total asserted below.
  const std::pair<size_t, Slot> rows[] = {
      {0, slotOf(_OxlGxmVirtInitializeAdapter)},
      {1, slotOf(_OxlGxmVirtReleaseAdapter)},
      {2, slotOf(_OxlGxmVirtStartAdapter)},
      {3, slotOf(_OxlGxmVirtStopAdapter)},
      {4, slotOf(_OxlGxmVirtResetAdapter)},
      {13, slotOf(OxlGxmGetRegisterSetAddress)},
      {14, slotOf(_OxlGxmVirtReadMacRegister32)},
      {17, slotOf(_OxlGxmVirtWriteMacRegister32)},
      {21, slotOf(_OxlGxmReadMsixMemory32)},
      {22, slotOf(_OxlGxmWriteMsixMemory32)},
      {23, slotOf(_OxlGxmVirtGetMsixMemorySize)},
      {43, slotOf(OxlGxmAllocateTransmitResources)},
      {45, slotOf(OxlGxmAllocateReceiveResources)},
      {46, slotOf(OxlGxmFreeTransmitResources)},
      {47, slotOf(OxlGxmFreeReceiveResources)},
      {51, slotOf(_OxlGxmVirtSetTransmitUnit)},
      {52, slotOf(_OxlGxmVirtSetReceiveUnit)},
      {53, slotOf(_OxlGxmVirtSetInterrupts)},
      {54, slotOf(_OxlGxmTransmitDataOnQueue)},
      {55, slotOf(_OxlGxmTransmitDataOnQueueAndConfirm)},
      {57, slotOf(_OxlGxmTransmitDescriptorOnQueue)},
      {58, slotOf(_OxlGxmReceiveDataOnQueue)},
      {59, slotOf(_OxlGxmReceiveDataAndDescriptorOnQueue)},
      {60, slotOf(_OxlGetTransmitResourceCountOnQueue)},
      {61, slotOf(_OxlGxmGetReceiveResourceCountOnQueue)},
      {62, slotOf(_OxlGxmTransmitDataAndDescriptorOnQueue)},
      {63, slotOf(_OxlGxmVirtSetRxDescriptorType)},
      {64, slotOf(_OxlGxmVirtSetTxDescriptorType)},
      {65, slotOf(_OxlGxmGetRxDescriptorType)},
      {66, slotOf(_OxlGxmGetTxDescriptorType)},
      {67, slotOf(_OxlGxmSetResourceCalculationMethod)},
      {68, slotOf(_OxlGxmGetSupportedResourceMethods)},
      {69, slotOf(_OxlGxmVirtResetLink)},
      {70, slotOf(_OxlGxmVirtGetLinkState)},
      {71, slotOf(OxlGxmGetLinkSettings)},
      {74, slotOf(_OxlGxmVirtGetLinkCapabilities)},
      {75, slotOf(_OxlGxmVirtHasLinkChanged)},
      {76, slotOf(_OxlGxmVirtReadAdapterMacAddress)},
      {134, slotOf(_OxlGxmVirtGetAdapterStatistics)},
      {135, slotOf(OxlGxmClearAdapterStatistics)},
      {136, slotOf(_OxlGxmVirtUpdateTxRxStatistics)},
      {142, slotOf(_OxlGxmVirtGetMediaType)},
      {145, slotOf(OxlGxmGetRxControlStructure)},
      {146, slotOf(_OxlGxmGetRxControlStructureForQueue)},
      {147, slotOf(OxlGxmGetTxControlStructure)},
      {148, slotOf(_OxlGxmGetTxControlStructureForQueue)},
      {149, slotOf(_OxlGxmGetCurrentTxHwBuffer)},
      {150, slotOf(_OxlGxmGetCurrentRxHwBuffer)},
      {151, slotOf(_OxlGxmGiveCurrentRxResourceBackToHw)},
      {152, slotOf(_OxlGxmSetCurrentTxQueue)},
      {153, slotOf(_OxlGxmSetCurrentRxQueue)},
      {155, slotOf(_OxlGxmGetCurrentTxQueue)},
      {156, slotOf(_OxlGxmGetCurrentRxQueue)},
      {157, slotOf(_OxlGxmGetTxQueueCount)},
      {158, slotOf(_OxlGxmGetRxQueueCount)},
      {160, slotOf(_OxlGxmVirtIsQueueEnabled)},
      {161, slotOf(_OxlGxmGetTxResourceAllocationAmount)},
      {162, slotOf(_OxlGxmGetRxResourceAllocationAmount)},
      {165, slotOf(_OxlGxmLoadPackets)},
      {167, slotOf(_OxlGxmTransmitPackets)},
      {180, slotOf(_OxlGxmVirtCalculateMaxPacketSize)},
      {185, nullptr},
      {186, nullptr},
      {188, slotOf(_OxlGxmVirtInitializeOffloadCapabilities)},
      {189, slotOf(_OxlGxmSetOffloadMode)},
      {190, nullptr},
      {191, nullptr},
      {194, slotOf(_OxlGxmVirtGetAdapterMsiXInterruptMask)},
      {202, slotOf(_OxlGxmSendVirtualFunctionMail)},
      {203, slotOf(_OxlGxmRcvVirtualFunctionMail)},
      {204, slotOf(_OxlGxmVirtGetAdapterFamily)},
      {213, slotOf(_OxlGxmGetTransmitDescriptorCountOnQueue)},
  };
  // Ties the list to the library's own row count: when GXM_VIRT_TABLE_ROWS changes, this test
  // stops compiling until the list has the same number of rows.
  static_assert(std::size(rows) == GXM_VIRT_TABLE_ROWS);
  // Starts with null everywhere, so slots without a row are expected to be empty.
  std::vector<Slot> expected(kSlots, nullptr);
  for (const auto& [slot, function] : rows) expected[slot] = function;
  const Slot* slots = slotsOf(vf);
  // EXPECT rather than ASSERT, so that one run reports each slot that differs.
  for (size_t slot = 0; slot < kSlots; ++slot) EXPECT_EQ(slots[slot], expected[slot]) << "slot " << slot;
}

// Two separate rules are checked: the window bounds decide whether an access is carried out, while
// the register list behind _OxlGxmVirtDoesRegisterExist does not block it.
TEST_F(VfAdapter, RegistersOutsideTheWindowAreRefusedAndOthersOutsideTheListPerformed) {
  OXL_ADAPTER_HANDLE vf = openOne();
  ASSERT_NE(vf, nullptr);
  const OXL_STATUS invalid = OxlCodeValue(OXL_CODE_INVALID_MAC_REGISTER);
  struct Case {
    OXL_REGISTER reg;
    OXL_STATUS status;
  };
  // The window is 0x4000 bytes and an access is 4 bytes wide, so 0x3FFC is the last offset that
  // fits. At 0x3FFD the access would end at 0x4001, past the window, and is refused although its
  // first byte lies inside.
  const Case cases[] = {{0x04000, invalid}, {0x03FFD, invalid}, {0x03FFC, 0}, {0x01000, 0}, {0x00F04, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reg);
    // The count is sampled only for offsets inside the window. For the refused ones it stays 0 and
    // is not used.
    const uint64_t writes = c.reg <= 0x3FFC ? vfRegs(1).writes(c.reg) : 0;
    // The offset is mixed into the value, so each register gets its own pattern: 0x01000 is
    // written with 0x5A5A1000. A read answered from another register would show.
    EXPECT_EQ(OxlWriteMacRegister32(vf, c.reg, 0x5A5A0000 | c.reg), c.status);
    // A marker value: a refused read must leave the caller's variable as it was.
    UINT32 value = 0x11;
    EXPECT_EQ(OxlReadMacRegister32(vf, c.reg, &value), c.status);
    if (c.status != 0) {
      EXPECT_EQ(value, 0x11u);
      continue;
    }
    // Exactly one write reached the VF's registers, so the access was neither dropped nor
    // repeated.
    EXPECT_EQ(vfRegs(1).writes(c.reg), writes + 1);
    EXPECT_EQ(value, 0x5A5A0000 | c.reg);
  }
  // This offset is not in the list, yet the loop above wrote it and read it back.
  EXPECT_EQ(_OxlGxmVirtDoesRegisterExist(0x01000), FALSE);
  EXPECT_EQ(_OxlGxmVirtDoesRegisterExist(0x0283F), FALSE);
  EXPECT_EQ(_OxlGxmVirtDoesRegisterExist(0x0083F), TRUE);
}

// Each row starts a VF with one combination of two flag bits. 0x80000000 builds the rings,
// 0x01000000 initialises the hardware, and neither implies the other.
TEST_F(VfAdapter, StartFollowsTheInitFlags) {
  struct Case {
    UINT32 flags;
    bool initialised, rings, defaults;
  };
  const Case cases[] = {
      {0x00000000, false, false, false},
      {0x80000000, false, true, false},
      {0x01000000, true, false, false},
      {0x81000000, true, true, true},
  };
  // Driver mode serves all rows, because two of them build rings and those need DMA memory.
  ASSERT_NE(openPf(Mode::Driver), nullptr);
  // One VF for each row, so no row sees registers or state left by an earlier start. The row index
  // is also the VF number.
  enableInSim(4);
  for (UINT32 i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.flags);
    OXL_ADAPTER_HANDLE vf = openVf(i, c.flags);
    ASSERT_NE(vf, nullptr);
    ASSERT_EQ(OxlStartAdapter(vf), 0u);
    EXPECT_EQ(vf->AdapterStopped, FALSE);
    EXPECT_EQ(vf->AdapterInitialized != FALSE, c.initialised);
    // Transmit rings on both queues, the receive ring on queue 0.
    EXPECT_EQ(_OxlGxmInterface(vf)->TxControl[1].TxDescVirtual != nullptr, c.rings);
    EXPECT_EQ(_OxlGxmInterface(vf)->RxControl[0].RxDescVirtual != nullptr, c.rings);
    // The VF number is checked only for the rows that initialise the hardware.
    if (c.initialised) {
      EXPECT_EQ(_OxlGxmHw(vf)->dev_spec.vf.vf_number, i);
    }
    // Advanced descriptors, 16 KiB buffers, drop enable.
    EXPECT_EQ(vfRegs(i).value(0x0280C), c.rings ? 0x82000010u : 0u);
    // Stays 0 in every row, even when rings are built, unlike the register checked just before.
    EXPECT_EQ(vfRegs(i).value(0x0290C), 0u);
    EXPECT_EQ(OxlStartAdapter(vf), 0u);  // already started: nothing more
  }
}

// Asking for legacy descriptors succeeds but selects advanced ones, so a caller must not take a
// status of 0 as proof that the requested type is in use.
TEST_F(VfAdapter, DescriptorTypesAreForcedAdvanced) {
  OXL_ADAPTER_HANDLE vf = openOne(GXM_INIT_TXRX);
  ASSERT_NE(vf, nullptr);
  ASSERT_EQ(OxlStartAdapter(vf), 0u);
  OXL_GXN_INTERFACE* block = _OxlGxmInterface(vf);
  for (UINT32 q = 0; q < 2; ++q) {
    // The types are overwritten directly in the control structures. Without this they could
    // already be advanced, and the setters would pass without doing anything.
    block->TxControl[q].DescriptorType = OXL_DESC_LEGACY;
    block->RxControl[q].DescriptorType = OXL_DESC_LEGACY;
  }
  // With 0x04 meaning 4 KiB, the 0x10 expected below is 16 KiB. Had the set-up ORed its value over
  // the old one, the result would be 0x82000014 instead of 0x82000010.
  vfRegs(1).set(0x0280C, 0x04);  // 4 KiB from an earlier set-up: replaced, not ORed over
  EXPECT_EQ(OxlSetTxDescriptorType(vf, OXL_DESC_LEGACY), 0u);
  EXPECT_EQ(OxlSetRxDescriptorType(vf, OXL_DESC_LEGACY), 0u);
  for (UINT32 q = 0; q < 2; ++q) {
    EXPECT_EQ(block->TxControl[q].DescriptorType, OXL_DESC_ADVANCED) << q;
    EXPECT_EQ(block->RxControl[q].DescriptorType, OXL_DESC_ADVANCED) << q;
  }
  // The receive ring is set up again for its new type.
  EXPECT_EQ(vfRegs(1).value(0x0280C), 0x82000010u);
  // The public getter must agree with the fields read directly above.
  EXPECT_EQ(OxlGetRxDescriptorType(vf), OXL_DESC_ADVANCED);
}

// One frame is sent and received on queue 0 while the packet counters sit just below their 32-bit
// limit, so data path and counter widening are checked together.
TEST_F(VfAdapter, FramesGoRoundTheVfsOwnQueuesAndItsCountersWrap) {
  OXL_ADAPTER_HANDLE vf = openOne(GXM_INIT_TXRX | 0x01000000);
  ASSERT_NE(vf, nullptr);
  // The order matters: the start builds the rings, and the transmit and receive units are switched
  // on afterwards.
  ASSERT_EQ(OxlStartAdapter(vf), 0u);
  ASSERT_EQ(OxlSetTransmitUnit(vf, TRUE), 0u);
  ASSERT_EQ(OxlSetReceiveUnit(vf, TRUE), 0u);
  // Bit 1 belongs to VF 1 in both of these PF registers, so enabling the VF's units must show on
  // the PF's side.
  EXPECT_NE(pfRegs().value(0x00C90) & (1u << 1), 0u);
  EXPECT_NE(pfRegs().value(0x00C8C) & (1u << 1), 0u);
  // All the bits of 0x801A must be set; the mask leaves the other bits of the register unchecked.
  EXPECT_EQ(pfRegs().value(0x00100) & 0x801A, 0x801Au);
  EXPECT_TRUE(OxlIsQueueEnabled(vf, 0, TRUE));
  // The VF has queues 0 and 1, so index 2 is the first one past the end and reads as not enabled.
  EXPECT_FALSE(OxlIsQueueEnabled(vf, 2, TRUE));

  // Both packet counters are placed 16 below the wrap: 0xFFFFFFF0 + 0x10 is 0x100000000.
  vfRegs(1).set(sim::GxnSriov::kGoodPacketsSent, 0xFFFFFFF0);
  vfRegs(1).set(sim::GxnSriov::kGoodPacketsReceived, 0xFFFFFFF0);
  // This update takes the preset values into the 64-bit totals. It has to come before the frame,
  // since a wrap is recognised only by comparing with an earlier reading.
  EXPECT_EQ(OxlUpdateTxRxStatistics(vf, TRUE, TRUE), 0u);
  std::vector<UINT8> frame = testFrame(64, 7);
  UINT32 flags = 1;
  ASSERT_EQ(OxlTransmitDataOnQueue(vf, 0, frame.data(), 64, &flags), 0u);
  // Simulated time has to pass before the receive, so that the frame can make its way round.
  machine.clock().advanceBy(10 * sim::kMicrosecond);
  std::vector<UINT8> back(2048);
  // Goes in as the room in the buffer and comes back as the length of the frame, which then trims
  // the buffer for the comparison.
  UINT32 length = static_cast<UINT32>(back.size());
  UINT32 status = 0;
  ASSERT_EQ(OxlReceiveDataOnQueue(vf, 0, back.data(), &length, &status), 0u);
  back.resize(length);
  EXPECT_EQ(back, frame);

  // 0xFFFFFFF0 + 1 frame, then set past the wrap to 0x10.
  vfRegs(1).set(sim::GxnSriov::kGoodPacketsReceived, 0x10);
  gxn_hw_stats stats{};
  ASSERT_EQ(OxlGetAdapterStatistics(vf, &stats, sizeof stats), 0u);
  // The reading fell from at least 0xFFFFFFF0 to 0x10, which counts as one wrap: 0x100000000 +
  // 0x10. The transmit counter was not moved again and has just grown by the one frame, to
  // 0xFFFFFFF1.
  EXPECT_EQ(stats.gprc, 0x100000010ull);
  EXPECT_EQ(stats.tpr, 0x100000010ull);
  EXPECT_EQ(stats.gptc, 0xFFFFFFF1ull);
  // The byte counters were not preset, so they hold just the one 64-byte frame.
  EXPECT_EQ(stats.gotc, 64u);
  EXPECT_EQ(stats.gorc, 64u);
  // A buffer one byte short is refused.
  EXPECT_EQ(OxlGetAdapterStatistics(vf, &stats, sizeof stats - 1), OxlCodeValue(OXL_CODE_NOT_ENOUGH_SPACE));
}

// The caller keeps the total and the wrap count between calls, and each call folds in one 32-bit
// reading.
TEST_F(VfAdapter, RolloverCountsEachWrap) {
  struct Step {
    UINT32 value;
    UINT64 accumulated;
  };
  // A reading lower than the last one means a wrap. 0x10 after 0xFFFFFFF0 is the first, 0x20 is
  // plain growth, and 0x5 after 0x20 is the second, giving 0x200000005. Two wraps between readings
  // would look like one, so readings must come often enough.
  const Step steps[] = {{0xFFFFFFF0, 0xFFFFFFF0}, {0x10, 0x100000010}, {0x20, 0x100000020}, {0x5, 0x200000005}};
  UINT64 accumulator = 0;
  UINT32 rollovers = 0;
  for (const Step& s : steps) {
    _OxlGxmVirtUpdateStat(&accumulator, s.value, &rollovers);
    EXPECT_EQ(accumulator, s.accumulated) << s.value;
  }
}

// Two VFs are open on one PF, which shows that what they report comes from the PF and that the
// link change notice is kept for each VF separately.
TEST_F(VfAdapter, LinkAndMediumAreThePfsAndEachVfSeesOneLinkChange) {
  ASSERT_NE(openPf(Mode::Driverless), nullptr);
  enableInSim(2);
  OXL_ADAPTER_HANDLE first = openVf(0);
  OXL_ADAPTER_HANDLE second = openVf(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  OXL_LINK_STATE pfState{}, vfState{}, reset{};
  // All three structures need the same Size, because they are later compared byte for byte with
  // that field included.
  pfState.Size = vfState.Size = reset.Size = sizeof pfState;
  ASSERT_EQ(OxlGetLinkState(pfHandle, &pfState), 0u);
  ASSERT_EQ(OxlGetLinkState(first, &vfState), 0u);
  EXPECT_EQ(std::memcmp(&pfState, &vfState, sizeof pfState), 0);
  // The reset on the VF also fills in a link state, and it must equal the PF's.
  EXPECT_EQ(OxlResetLink(first, nullptr, &reset), 0u);
  EXPECT_EQ(std::memcmp(&pfState, &reset, sizeof pfState), 0);
  EXPECT_EQ(OxlGetMediaType(first), OxlGetMediaType(pfHandle));
  OXL_SPEED_DUPLEX pfCaps{}, vfCaps{};
  // The two status codes are compared with each other, so this line holds even if both calls fail
  // alike; the next one compares the capabilities themselves.
  EXPECT_EQ(OxlGetLinkCapabilities(pfHandle, &pfCaps), OxlGetLinkCapabilities(first, &vfCaps));
  EXPECT_EQ(pfCaps, vfCaps);
  // The first query reports the change and uses it up, so the second says no. The first VF's
  // queries must not use up the notice of the second VF.
  for (OXL_ADAPTER_HANDLE vf : {first, second}) {
    EXPECT_TRUE(OxlHasLinkChanged(vf));
    EXPECT_FALSE(OxlHasLinkChanged(vf));
  }
}

// Both ways a VF opens, in each library mode: its library-made location
// (with its PF opened beside it) and its own PCI function through the PF path.
class VfOpens : public VirtModeTest {};

TEST_P(VfOpens, FromItsScannedLocationAndAsItsOwnFunction) {
  ASSERT_NE(openPf(GetParam()), nullptr);
  enableInSim(2);
  // Preset to a failure value, so the 0 checked below must have been written by the open.
  OXL_STATUS status = 1;
  OXL_ADAPTER_HANDLE vf = openVf(1, 0, &status);
  ASSERT_EQ(status, 0u);
  EXPECT_EQ(OxlGetMacType(vf), GXM_VF);
  EXPECT_TRUE(vf->VirtualAdapter.IsVirtualDevice);
  // Copied out before the release, because the VF's handle must not be read afterwards.
  OXL_ADAPTER_HANDLE parent = vf->VirtualAdapter.PhysHandle;
  ASSERT_TRUE(OXL_IS_HANDLE_VALID(parent));
  EXPECT_EQ(OxlGetMacType(parent), GXM_QEBB);
  UINT32 value = 0;
  EXPECT_EQ(OxlReadMacRegister32(vf, 0x00008, &value), 0u);
  EXPECT_EQ(value, pfRegs().value(0x00008));  // the VF's status mirrors the PF's
  EXPECT_EQ(releaseVf(vf), 0u);
  // The PF that was opened together with the VF is closed with it; the caller does not release it
  // separately.
  EXPECT_FALSE(OXL_IS_HANDLE_VALID(parent));

  // The second way: the VF's own PCI address goes to the ordinary open, without a parent.
  const sim::PciAddress own = pf.vfs->vf(0)->address;
  OXL_ADAPTER_HANDLE direct = nullptr;
  // Flags above bit 7 (here a hardware initialisation at start) are dropped for a VF id.
  ASSERT_EQ(OxlInitializeAdapter(OxlPciLocation(own.segment, own.bus, own.device, own.function), nullptr, &direct,
                                 0x01000004),
            0u);
  vfHandles.push_back(direct);
  EXPECT_EQ(OxlGetMacType(direct), GXM_VF);
  // The MAC type is still GXM_VF, but the handle is not marked virtual, so code must not use this
  // flag to tell whether an adapter is a VF.
  EXPECT_FALSE(direct->VirtualAdapter.IsVirtualDevice);
  EXPECT_EQ(OxlReadMacRegister32(direct, 0x00008, &value), 0u);
  EXPECT_EQ(value, pfRegs().value(0x00008));
}

INSTANTIATE_TEST_SUITE_P(Modes, VfOpens, GXN_DRIVER_AND_DRIVERLESS);

// Every failure of the open gives back what it made: the harness's
// tear-down finds no mapping and no adapter left.
TEST_F(VfAdapter, EveryFailedOpenLeavesNothingBehind) {
  ASSERT_NE(openPf(Mode::Driverless), nullptr);
  enableInSim(2);
  const uint64_t vfRegisters = pf.vfs->vf(1)->registerBase;
  const uint64_t pfRegisters = pf.adapter.registerBase;
  struct Case {
    const char* what;
    UINT32 failingBytes;  // an allocation of this size fails (0: none)
    uint64_t refusedMap;  // a mapping at this address is refused (0: none)
    OXL_STATUS status;
  };
  // The first three rows fail an allocation, picked out by its exact size; the records are sized
  // for two queues. The last two refuse a register mapping, the VF's own or its PF's, and both end
  // in the same status.
  const Case cases[] = {
      {"no private block", sizeof(OXL_GXN_INTERFACE), 0, OxlCodeValue(OXL_CODE_NO_MEMORY)},
      {"no transmit records", 2 * sizeof(GXN_TX_CONTROL_STRUCT), 0, OxlCodeValue(OXL_CODE_NO_MEMORY)},
      {"no receive records", 2 * sizeof(GXN_RX_CONTROL_STRUCT), 0, OxlCodeValue(OXL_CODE_NO_MEMORY)},
      {"no register window", 0, vfRegisters, OxlCodeValue(OXL_CODE_ADAPTER_INIT_FAILED)},
      {"the PF does not open", 0, pfRegisters, OxlCodeValue(OXL_CODE_ADAPTER_INIT_FAILED)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken anew for each row, so a mapping leaked by one row is reported under that row's name.
    const size_t mappings = machine.memory().liveMappings();
    // The filter holds a reference to this row, so it must be removed before the row goes out of
    // scope. The PF's mapping can be refused although the test has the PF open, because the VF's
    // open maps it again for the parent.
    machine.memory().refuseMap = [&c](uint64_t physical, size_t) { return physical == c.refusedMap; };
    OXL_STATUS status = 0;
    {
      // The allocation fault is created only for rows that name a size. The inner block ends it
      // right after the open, before the checks and the next row.
      std::optional<FailingAllocations> failing;
      if (c.failingBytes != 0) failing.emplace(c.failingBytes);
      EXPECT_EQ(openVf(1, 0, &status), nullptr);
    }
    machine.memory().refuseMap = nullptr;
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(machine.memory().liveMappings(), mappings);
  }
  // Afterwards the VF opens and releases as usual.
  OXL_ADAPTER_HANDLE vf = openVf(1);
  ASSERT_NE(vf, nullptr);
  // A normal open and release shows that the failures did not leave the VF unusable.
  EXPECT_EQ(releaseVf(vf), 0u);
}

}  // namespace
}  // namespace oxltest

namespace oxltest {
namespace {

// Mail between the PF (opened for the data path, so its mailbox operations
// are installed) and a VF opened from its location.
class VfMail : public VfAdapter {
 protected:
  void SetUp() override {
    // The base set-up must run first. An ASSERT that fails in SetUp keeps the test body from
    // running, so the tests can use vf without checking it.
    VfAdapter::SetUp();
    ASSERT_NE(openPf(Mode::Driver, GXM_INIT_TXRX), nullptr);
    enableInSim(2);
    vf = openVf(1);
    ASSERT_NE(vf, nullptr);
  }
  // MsgSize counts 32-bit words, not bytes. The copy has no bounds check, so the caller must not
  // pass more words than MsgData holds. For a receive, zero words set the length to read and make
  // an untouched buffer recognisable.
  static OXL_VIRTUAL_MAIL_MSG message(std::vector<UINT32> words, UINT16 vfNumber = 1) {
    OXL_VIRTUAL_MAIL_MSG m{};
    m.VfNumber = vfNumber;
    m.MsgSize = static_cast<UINT16>(words.size());
    std::copy(words.begin(), words.end(), m.MsgData);
    return m;
  }
  OXL_ADAPTER_HANDLE vf = nullptr;
};

TEST_F(VfMail, AVfsMailIsAcknowledgedByTheScriptedPfOrStaysForThePfsReceive) {
  const OXL_STATUS timeout = OxlCodeValue(OXL_CODE_TIMEOUT_ERROR);
  pf.mailbox->respond(1, sim::GxnMailboxResponder{.polls = 3});
  OXL_VIRTUAL_MAIL_MSG sent = message({0x0100, 0x1234});
  EXPECT_EQ(OxlSendVirtualMail(vf, &sent), 0u);
  ASSERT_EQ(pf.mailbox->requests(1).size(), 1u);
  // Word 1 of the first request is compared, so the payload arrived and not just the signal.
  EXPECT_EQ(pf.mailbox->requests(1)[0][1], 0x1234u);

  // With nobody acknowledging, the send reports a timeout, yet the message stays in the mailbox
  // and the PF's receive can still fetch it. A timeout here does not mean that nothing was
  // delivered.
  pf.mailbox->stopResponding(1);
  OXL_VIRTUAL_MAIL_MSG posted = message({0x0101, 0x5678});
  const uint64_t before = machine.clock().now();
  EXPECT_EQ(OxlSendVirtualMail(vf, &posted), timeout);
  // At least 500 * 5 ms = 2.5 s passes, on the simulated clock.
  EXPECT_GE(machine.clock().now() - before, 500 * 5 * sim::kMillisecond);
  OXL_VIRTUAL_MAIL_MSG read = message({0, 0});
  EXPECT_EQ(OxlReceiveVirtualMail(pfHandle, &read), 0u);
  EXPECT_EQ(read.MsgData[0], 0x0101u);
  EXPECT_EQ(read.MsgData[1], 0x5678u);
}

// The PF takes a VF's message once: its request bit is cleared as it is
// read and the request counted, so a second receive with nothing new waits
// out its 1000 tries.
TEST_F(VfMail, ThePfReceivesEachMessageOnce) {
  const OXL_STATUS timeout = OxlCodeValue(OXL_CODE_TIMEOUT_ERROR);
  OXL_VIRTUAL_MAIL_MSG posted = message({0x0102, 0x9ABC});
  EXPECT_EQ(OxlSendVirtualMail(vf, &posted), timeout);  // nobody acknowledges: it stays posted
  // Bit 1 is VF 1's request, still pending because nobody has taken the message.
  EXPECT_EQ(pfRegs().value(0x00C80) & (1u << 1), 1u << 1);
  // The count is remembered so that the check at the end measures only what the two receives add.
  const UINT32 requests = hwOf(pfHandle)->mbx.stats.reqs;
  OXL_VIRTUAL_MAIL_MSG read = message({0, 0});
  ASSERT_EQ(OxlReceiveVirtualMail(pfHandle, &read), 0u);
  EXPECT_EQ(read.MsgData[0], 0x0102u);
  EXPECT_EQ(read.MsgData[1], 0x9ABCu);
  EXPECT_EQ(pfRegs().value(0x00C80) & (1u << 1), 0u);

  OXL_VIRTUAL_MAIL_MSG again = message({0, 0});
  const uint64_t before = machine.clock().now();
  EXPECT_EQ(OxlReceiveVirtualMail(pfHandle, &again), timeout);
  EXPECT_GE(machine.clock().now() - before, 1000 * sim::kMillisecond);
  // The receive that timed out left the caller's words as they were.
  EXPECT_EQ(again.MsgData[0], 0u);
  EXPECT_EQ(again.MsgData[1], 0u);
  EXPECT_EQ(hwOf(pfHandle)->mbx.stats.msgs_rx, 1u);
  EXPECT_EQ(hwOf(pfHandle)->mbx.stats.reqs, requests + 1);  // the request taken, counted once
}

// The opposite direction: the PF's send succeeds before the VF has read anything.
TEST_F(VfMail, ThePfsMailIsReadByTheVfAndAnEmptyMailboxTimesOut) {
  const OXL_STATUS timeout = OxlCodeValue(OXL_CODE_TIMEOUT_ERROR);
  OXL_VIRTUAL_MAIL_MSG sent = message({0x0200, 0xCAFE, 0xBEEF});
  EXPECT_EQ(OxlSendVirtualMail(pfHandle, &sent), 0u);
  OXL_VIRTUAL_MAIL_MSG read = message({0, 0, 0});
  EXPECT_EQ(OxlReceiveVirtualMail(vf, &read), 0u);
  EXPECT_EQ(read.MsgData[1], 0xCAFEu);
  EXPECT_EQ(read.MsgData[2], 0xBEEFu);

  uint64_t before = machine.clock().now();
  // The message was used up by the first read, so the second waits at least 501 ms on the
  // simulated clock. The PF's own wait, checked below, is longer.
  EXPECT_EQ(OxlReceiveVirtualMail(vf, &read), timeout);
  EXPECT_GE(machine.clock().now() - before, 501 * sim::kMillisecond);
  before = machine.clock().now();
  OXL_VIRTUAL_MAIL_MSG none = message({0}, 0);
  EXPECT_EQ(OxlReceiveVirtualMail(pfHandle, &none), timeout);  // VF 0 never wrote
  EXPECT_GE(machine.clock().now() - before, 1000 * sim::kMillisecond);
  OXL_VIRTUAL_MAIL_MSG tooLong = message(std::vector<UINT32>(16, 1));
  // Only the count is raised to 17, after message() has copied 16 words, so the helper itself does
  // not write past them. The send reports the oversized message as a timeout, not as a size error.
  tooLong.MsgSize = 17;
  EXPECT_EQ(OxlSendVirtualMail(vf, &tooLong), timeout);
}

}  // namespace
}  // namespace oxltest
