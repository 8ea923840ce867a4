// The test path: frames sent one per command block and looped back into the
// receive frame area, the receive unit's no-resources recovery, transmit and
// confirm, the packet list, and the statistics dump.
#include <cstring>

#include "tests/oxl/adapters/module1/fxn_fixture.h"

namespace oxltest {
namespace {

class FxnTxRx : public FxnTest {
 protected:
  // The descriptor the module takes next, in DMA memory.
  FXN_RFD* nextRfd(OXL_ADAPTER_HANDLE h) {
    return reinterpret_cast<FXN_RFD*>(machine.memory().ram(fxn(h)->RxToProcess->KernelPhysical, sizeof(FXN_RFD)));
  }
  void send(OXL_ADAPTER_HANDLE h, const std::vector<UINT8>& f) {
    std::vector<UINT8> copy = f;
    EXPECT_EQ(OxlTransmitData(h, copy.data(), static_cast<UINT32>(copy.size()), nullptr), 0u);
    settle();
  }
};

TEST_P(FxnTxRx, ALoopedBackFrameIsCutToTheCallersLengthOrSetsIt) {
  const sim::FxnAdapter a = build();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = started(a);
  ASSERT_NE(h, nullptr);
  loopBack(h);
  const std::vector<UINT8> f = frame(100, 3);
  send(h, f);
  send(h, f);
  UINT32 pending = 0;
  EXPECT_EQ(OxlGetReceiveResourceCount(h, &pending), 0u);
  EXPECT_EQ(pending, 2u);
  struct Case {
    UINT32 length;
    UINT32 copied;
  } cases[] = {{60, 60}, {200, 100}};
  for (const Case& c : cases) {
    std::vector<UINT8> buffer(200, 0xEE);
    UINT32 length = c.length;
    UINT32 eof = 0;
    EXPECT_EQ(OxlReceiveData(h, buffer.data(), &length, &eof), 0u);
    EXPECT_EQ(length, c.copied);
    EXPECT_EQ(eof, 1u);
    EXPECT_EQ(std::memcmp(buffer.data(), f.data(), c.copied), 0);
    EXPECT_EQ(buffer[c.copied], 0xEE);
  }
  EXPECT_EQ(fxn(h)->HwStats[FXN_STAT_RX_BYTES], 200u);
  UINT32 length = 64;
  std::vector<UINT8> buffer(64);
  EXPECT_EQ(OxlReceiveData(h, buffer.data(), &length, nullptr), code(OXL_CODE_NO_RECEIVE_PENDING));
  // A running receive unit is not started again.
  const uint64_t writes = a.function.registers->writes(0);
  EXPECT_EQ(OxlSetReceiveUnit(h, TRUE), 0u);
  EXPECT_EQ(a.function.registers->writes(0), writes);
}

TEST_P(FxnTxRx, AReceiveUnitOutOfDescriptorsIsRestartedWhereTheModuleGoesOn) {
  const sim::FxnAdapter a = build();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = openFxn(a, kResources | kEeprom);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(OxlFreeReceiveResources(h), 0u);
  ASSERT_EQ(OxlAllocateReceiveResources(h, 4, nullptr), 0u);
  ASSERT_EQ(OxlStartAdapter(h), 0u);
  loopBack(h);
  // Four descriptors, the fourth marked end of list: frames 5 and 6 find none.
  for (UINT8 n = 1; n <= 6; ++n) send(h, frame(64, n));
  EXPECT_EQ(a.mac->receiveUnit(), sim::FxnMac::Unit::NoResources);
  EXPECT_EQ(a.mac->received.size(), 4u);
  std::vector<UINT8> taken;
  for (int round = 0; round < 4; ++round) {
    std::vector<UINT8> buffer(64);
    UINT32 length = 64;
    ASSERT_EQ(OxlReceiveData(h, buffer.data(), &length, nullptr), 0u);
    taken.push_back(buffer[0]);
    // Restarted on the descriptor just given back: each frame finds one.
    send(h, frame(64, static_cast<UINT8>(7 + round)));
  }
  // The frames sent while the module drained the ring follow in order.
  for (int round = 0; round < 4; ++round) {
    std::vector<UINT8> buffer(64);
    UINT32 length = 64;
    ASSERT_EQ(OxlReceiveData(h, buffer.data(), &length, nullptr), 0u);
    taken.push_back(buffer[0]);
  }
  EXPECT_EQ(taken, (std::vector<UINT8>{1, 2, 3, 4, 7, 8, 9, 10}));
  EXPECT_EQ(a.mac->received.size(), 8u);
  UINT64 stats[FXN_HW_STAT_COUNT] = {};
  EXPECT_EQ(OxlGetAdapterStatistics(h, stats, sizeof stats), 0u);
  EXPECT_EQ(stats[12], 2u);  // the two frames the MAC had no descriptor for
}

// Taking a frame moves the end-of-list mark onto the descriptor given back
// and clears the one before it: a mark left behind stopped the receive unit
// a lap later, and the frames after it were lost.
TEST_P(FxnTxRx, OneEndOfListMarkStandsJustBehindTheNextDescriptor) {
  const sim::FxnAdapter a = build();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = openFxn(a, kResources | kEeprom);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(OxlFreeReceiveResources(h), 0u);
  ASSERT_EQ(OxlAllocateReceiveResources(h, 4, nullptr), 0u);
  ASSERT_EQ(OxlStartAdapter(h), 0u);
  loopBack(h);
  // The marked descriptors, counted on from the next to be taken.
  auto marks = [&] {
    std::vector<int> at;
    const FXN_RX* node = fxn(h)->RxToProcess;
    for (int i = 0; i < 4; ++i, node = node->Next) {
      const auto* rfd = reinterpret_cast<const FXN_RFD*>(machine.memory().ram(node->KernelPhysical, sizeof(FXN_RFD)));
      if ((rfd->Header.Command & FXN_CB_EL) != 0) at.push_back(i);
    }
    return at;
  };
  auto take = [&] {
    std::vector<UINT8> buffer(64);
    UINT32 length = 64;
    EXPECT_EQ(OxlReceiveData(h, buffer.data(), &length, nullptr), 0u);
    return buffer[0];
  };
  const std::vector<int> behind = {3};
  EXPECT_EQ(marks(), behind);
  for (UINT8 n = 1; n <= 3; ++n) send(h, frame(64, n));
  for (UINT8 n = 1; n <= 3; ++n) {
    EXPECT_EQ(take(), n);
    EXPECT_EQ(marks(), behind);
  }
  // The second lap: four frames, four descriptors.
  for (UINT8 n = 4; n <= 7; ++n) send(h, frame(64, n));
  EXPECT_EQ(a.mac->received.size(), 7u);
  for (UINT8 n = 4; n <= 7; ++n) EXPECT_EQ(take(), n);
  UINT64 stats[FXN_HW_STAT_COUNT] = {};
  EXPECT_EQ(OxlGetAdapterStatistics(h, stats, sizeof stats), 0u);
  EXPECT_EQ(stats[12], 0u);
}

TEST_P(FxnTxRx, ASecondAllocationKeepsTheRingsTheUnitsFollow) {
  const sim::FxnAdapter a = build();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = started(a);
  ASSERT_NE(h, nullptr);
  loopBack(h);
  FXN_CB* const commands = fxn(h)->CuControlQueueHead;
  FXN_RX* const receives = fxn(h)->RuControlQueueHead;
  // Replacing them would leak the old blocks (the tear-down's check) and
  // leave both units in a ring the module no longer walks.
  EXPECT_EQ(OxlAllocateTransmitResources(h, 8, nullptr), 0u);
  EXPECT_EQ(OxlAllocateReceiveResources(h, 8, nullptr), 0u);
  EXPECT_EQ(fxn(h)->CuControlQueueHead, commands);
  EXPECT_EQ(fxn(h)->RuControlQueueHead, receives);
  const std::vector<UINT8> f = frame(80, 9);
  send(h, f);
  std::vector<UINT8> buffer(80);
  UINT32 length = 80;
  ASSERT_EQ(OxlReceiveData(h, buffer.data(), &length, nullptr), 0u);
  EXPECT_EQ(buffer, f);
}

TEST_P(FxnTxRx, ADescriptorWithoutItsCountBitsIsStillDeliveredAsAHardwareFailure) {
  const sim::FxnAdapter a = build();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = started(a);
  ASSERT_NE(h, nullptr);
  FXN_RFD* rfd = nextRfd(h);
  std::memset(rfd->Buffer, 0x42, 100);
  rfd->ActualSize = 100;
  rfd->Header.Status = FXN_CB_COMPLETE;
  std::vector<UINT8> buffer(100);
  UINT32 length = 100;
  UINT32 eof = 7;
  EXPECT_EQ(OxlReceiveData(h, buffer.data(), &length, &eof), code(OXL_CODE_HARDWARE_FAILURE));
  EXPECT_EQ(length, 100u);
  EXPECT_EQ(eof, 0u);
  EXPECT_EQ(buffer[99], 0x42);
}

// A count field of up to 16383 used to be copied from a 2048-byte buffer.
TEST_P(FxnTxRx, TheCopyIsBoundByTheDescriptorsBuffer) {
  const sim::FxnAdapter a = build();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = started(a);
  ASSERT_NE(h, nullptr);
  FXN_RFD* rfd = nextRfd(h);
  rfd->ActualSize = 0xFFFF;
  rfd->Header.Status = FXN_CB_COMPLETE;
  std::vector<UINT8> buffer(16383);
  UINT32 length = 16383;
  EXPECT_EQ(OxlReceiveData(h, buffer.data(), &length, nullptr), 0u);
  EXPECT_EQ(length, FXN_RFD_BUFFER_SIZE);
  EXPECT_EQ(fxn(h)->HwStats[FXN_STAT_RX_BYTES], FXN_RFD_BUFFER_SIZE);
}

TEST_P(FxnTxRx, TransmitAndConfirmWaitsForTheBlockOrTimesOut) {
  const sim::FxnAdapter a = build();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = started(a);
  ASSERT_NE(h, nullptr);
  std::vector<UINT8> f = frame(1000);
  // The library turns a time-out of 0 into 500 polls; the slot itself takes 0.
  EXPECT_EQ(OxlTransmitDataAndConfirm(h, f.data(), 1000, 0, nullptr), 0u);
  EXPECT_EQ(a.mac->transmitted.size(), 1u);
  EXPECT_EQ(h->NdiFunctions.OxlFuncTransmitDataOnQueueAndConfirm(h, 0, f.data(), 1000, 0, nullptr),
            code(OXL_CODE_TRANSMIT_TIMEOUT));
  settle();
  EXPECT_EQ(a.mac->transmitted.size(), 2u);  // queued all the same
  EXPECT_EQ(OxlStopAdapter(h), 0u);
  EXPECT_EQ(OxlTransmitDataAndConfirm(h, f.data(), 1000, 10, nullptr), code(OXL_CODE_ADAPTER_START_REQUIRED));
}

// The offset wrapped only on reaching the data's end, so a packet that did
// not fit before it was read past the caller's data.
TEST_P(FxnTxRx, ThePacketListStartsOverWhenAPacketNoLongerFits) {
  const sim::FxnAdapter a = build();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = started(a);
  ASSERT_NE(h, nullptr);
  std::vector<UINT8> data = frame(250);
  UINT32 count = 3;
  EXPECT_EQ(h->NdiFunctions.OxlFuncLoadPackets(h, 0, data.data(), 250, 100, &count), 0u);
  EXPECT_EQ(count, 3u);
  UINT32 none = 3;
  EXPECT_EQ(h->NdiFunctions.OxlFuncTransmitPackets(h, 0, nullptr, 0, 0, &none), 0u);
  settle();
  ASSERT_EQ(a.mac->transmitted.size(), 3u);
  EXPECT_EQ(a.mac->transmitted[1], std::vector<UINT8>(data.begin() + 100, data.begin() + 200));
  EXPECT_EQ(a.mac->transmitted[2], std::vector<UINT8>(data.begin(), data.begin() + 100));
  // Through the library: a list the packets divide, loaded and sent in one go.
  std::vector<UINT8> list = frame(300, 9);
  count = 3;
  EXPECT_EQ(OxlTransmitPackets(h, 0, list.data(), 300, 100, &count), 0u);
  settle();
  ASSERT_EQ(a.mac->transmitted.size(), 6u);
  EXPECT_EQ(a.mac->transmitted[5], std::vector<UINT8>(list.begin() + 200, list.end()));
}

// A frame that failed in the middle of a burst was hidden by the frames
// after it: the burst answered the last one's status.
TEST_P(FxnTxRx, ABurstAnswersTheFirstFrameThatFailed) {
  const sim::FxnAdapter a = build();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = started(a);
  ASSERT_NE(h, nullptr);
  // After the burst's first resume the command byte reads as still held
  // through every poll (100) of the second frame's issue.
  unsigned resumes = 0;
  unsigned busyReads = 0;
  a.function.registers->onWrite(sim::FxnMac::kScb, [&](uint32_t value) {
    if ((value >> 16 & 0xFF) == FXM_SCB_CU_RESUME && ++resumes == 1) busyReads = 100;
  });
  a.function.registers->onRead(sim::FxnMac::kScb, [&](uint32_t stored) {
    if (busyReads == 0) return stored;
    --busyReads;
    return stored | static_cast<uint32_t>(FXM_SCB_CU_RESUME) << 16;
  });
  std::vector<UINT8> list = frame(300, 5);
  UINT32 count = 3;
  EXPECT_EQ(OxlTransmitPackets(h, 0, list.data(), 300, 100, &count), code(OXL_CODE_TIMEOUT_ERROR));
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(busyReads, 0u);
  EXPECT_EQ(resumes, 2u);  // the third frame went all the same
  settle();
  // Its resume took the second frame's block along.
  EXPECT_EQ(a.mac->transmitted.size(), 3u);
}

TEST_P(FxnTxRx, OneDumpIsCountedOnceAndTheRecordNeedsItsWholeSize) {
  const sim::FxnAdapter a = build();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = started(a);
  ASSERT_NE(h, nullptr);
  a.mac->counters[5] = 5;  // deferred transmissions
  a.mac->counters[10] = 2;
  a.mac->counters[11] = 1;
  UINT64 stats[FXN_HW_STAT_COUNT] = {};
  EXPECT_EQ(OxlGetAdapterStatistics(h, stats, sizeof stats), 0u);
  EXPECT_EQ(stats[5], 5u);
  EXPECT_EQ(OxlGetAdapterStatistics(h, stats, sizeof stats), 0u);
  EXPECT_EQ(stats[5], 5u);
  EXPECT_EQ(OxlGetHwStatFailures(h), 3u);
  EXPECT_EQ(OxlGetAdapterStatistics(h, stats, sizeof stats - 1), code(OXL_CODE_NOT_ENOUGH_SPACE));
  EXPECT_EQ(OxlClearAdapterStatistics(h), 0u);
  EXPECT_EQ(OxlGetAdapterStatistics(h, stats, sizeof stats), 0u);
  EXPECT_EQ(stats[5], 0u);
  EXPECT_EQ(OxlStopAdapter(h), 0u);
  const unsigned dumps = a.mac->dumps;
  EXPECT_EQ(OxlGetAdapterStatistics(h, stats, sizeof stats), code(OXL_CODE_ADAPTER_START_REQUIRED));
  EXPECT_EQ(a.mac->dumps, dumps);
  // A handle the library does not know used to be answered 0.
  EXPECT_EQ(OxlFxmGetAdapterStatistics(reinterpret_cast<OXL_ADAPTER_HANDLE>(stats), stats, sizeof stats),
            code(OXL_CODE_INVALID_ADAPTER_HANDLE));
}

INSTANTIATE_TEST_SUITE_P(Modes, FxnTxRx, FXN_DRIVER_MODES);

// Without the resource flag there is no ring: the receive path says so.
class FxnNoRing : public FxnTest {};

TEST_P(FxnNoRing, ReceiveOperationsWithoutARingAnswerResourceUnavailable) {
  const sim::FxnAdapter a = build();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = openFxn(a, kEeprom);
  ASSERT_NE(h, nullptr);
  UINT32 length = 64;
  UINT8 buffer[64];
  EXPECT_EQ(OxlReceiveData(h, buffer, &length, nullptr), code(OXL_CODE_RESOURCE_UNAVAILABLE));
  UINT32 count = 9;
  EXPECT_EQ(OxlGetReceiveResourceCount(h, &count), code(OXL_CODE_RESOURCE_UNAVAILABLE));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(OxlSetReceiveUnit(h, TRUE), code(OXL_CODE_RESOURCE_UNAVAILABLE));
  EXPECT_EQ(OxlGetRxResourceAllocationAmount(h, &count), code(OXL_CODE_RESOURCE_UNAVAILABLE));
  FXN_RX node;
  EXPECT_EQ(OxlGetRxControlStructure(h, &node), code(OXL_CODE_ADAPTER_START_REQUIRED));
  EXPECT_EQ(OxlFreeReceiveResources(h), 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, FxnNoRing, OXL_ALL_MODES);

}  // namespace
}  // namespace oxltest
