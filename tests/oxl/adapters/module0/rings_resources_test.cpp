// Module 0's rings and resources through the public API: allocation amounts
// and defaults, queue selection, descriptor types and resource methods, the
// receive unit's address entries, the free and completed counts, bursts,
// confirmation, and the copy faults mended (a transmit longer than a pool
// buffer, a receive length past its buffer, receive sizes ORed over old
// ones).
#include "sim/memory.h"
#include "tests/oxl/adapters/module0/rings_test.h"

namespace oxltest {
namespace {

constexpr OXL_REGISTER kRctl = 0x00100;
constexpr OXL_REGISTER kTctl = 0x00400;

class RingsResources : public RingsTest {
 protected:
  sim::NicRegisters& regs(const sim::GxnDevice& d) { return *d.adapter.registers; }
  // Opened with flag bit 31, transmit rings of `amount` descriptors, started
  // with both units off, counted by head and tail.
  OXL_ADAPTER_HANDLE startWithRingsOf(const sim::GxnDevice& d, UINT32 amount) {
    OXL_ADAPTER_HANDLE h = openGxn(d, GXM_INIT_TXRX);
    if (h == nullptr || OxlAllocateTransmitResources(h, amount, nullptr) != 0u || OxlStartAdapter(h) != 0u ||
        OxlSetResourceCalculationMethod(h, OXL_RESOURCE_HEAD_TAIL_MATH, TRUE) != 0u)
      return nullptr;
    return h;
  }
};

TEST_P(RingsResources, AmountsRoundUpAndDefaultsFollowTheQueue) {
  const sim::GxnDevice amount = addGxn(gxnAt(0, gxn_qeba));
  const sim::GxnDevice defaults = addGxn(gxnAt(1, gxn_qeba));
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = openGxn(amount, GXM_INIT_TXRX);
  ASSERT_NE(h, nullptr);
  UINT32 count = 1;
  EXPECT_EQ(OxlGetTxResourceAllocationAmount(h, &count), kUnavailable);  // no ring yet
  EXPECT_EQ(count, 0u);
  ASSERT_EQ(OxlAllocateTransmitResources(h, 10, nullptr), 0u);
  ASSERT_EQ(OxlAllocateReceiveResources(h, 10, nullptr), 0u);
  EXPECT_EQ(h->TxControl.Count, 10u);
  for (UINT32 q = 0; q < 4; ++q) EXPECT_EQ(tx(h, q).TxDescCount, 16u) << q;
  EXPECT_EQ(rx(h).RxDescCount, 16u);
  EXPECT_EQ(rx(h).RxNumBuffers, 16u);
  EXPECT_EQ(rx(h, 1).RxDescVirtual, nullptr);  // receive allocation is queue 0's
  ASSERT_EQ(OxlGetTxResourceAllocationAmount(h, &count), 0u);
  EXPECT_EQ(count, 16u);

  OXL_ADAPTER_HANDLE s = startRings(defaults);
  ASSERT_NE(s, nullptr);
  const UINT32 expected[4] = {32, 8, 8, 8};
  for (UINT32 q = 0; q < 4; ++q) {
    EXPECT_EQ(tx(s, q).TxDescCount, expected[q]) << q;
    EXPECT_NE(tx(s, q).TxHeadVirtual, nullptr) << q;  // types 60 and above keep a head word
    EXPECT_EQ(regs(defaults).value(0x03808 + 0x100 * q), expected[q] * 16) << q;
  }
  EXPECT_EQ(s->TxControl.Count, 64u);
  EXPECT_EQ(rx(s).RxDescCount, 64u);
  EXPECT_EQ(regs(defaults).value(0x02818), 63u);  // the tail hands all but one to the hardware
  EXPECT_EQ(rx(s, 1).RxDescVirtual, nullptr);
}

TEST_P(RingsResources, QueueSelectionAllocatesAndSwitchesQueuesOn) {
  sim::GxnOptions single = gxnAt(0, gxn_qoxc);
  single.deviceId = GXN_SINGLE_QUEUE_DEVICE_IDS[0];
  const sim::GxnDevice one = addGxn(single);
  const sim::GxnDevice four = addGxn(gxnAt(1, gxn_qeba));
  const sim::GxnDevice legacy = addGxn(gxnAt(2, gxn_qapd));
  ASSERT_EQ(startInMode(), 0u);

  OXL_ADAPTER_HANDLE a = startRings(one);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(OxlGetTxQueueCount(a), 1u);
  EXPECT_EQ(OxlSetCurrentTxQueue(a, 0), OXL_BAD_PARAMETER);  // one queue: selected, switched on, and 1
  EXPECT_EQ(OxlGetCurrentTxQueue(a), 0u);
  EXPECT_EQ(regs(one).value(0x03840) & (1u << 10), 1u << 10);
  EXPECT_EQ(OxlSetCurrentTxQueue(a, 1), OXL_BAD_PARAMETER);
  GXN_TX_CONTROL_STRUCT record{};
  EXPECT_EQ(OxlGetTxControlStructureForQueue(a, 1, &record), OXL_BAD_PARAMETER);

  OXL_ADAPTER_HANDLE b = startRings(four);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(OxlSetCurrentTxQueue(b, 2), 0u);
  EXPECT_EQ(OxlGetCurrentTxQueue(b), 2u);
  EXPECT_TRUE(OxlIsQueueEnabled(b, 2, TRUE));
  EXPECT_EQ(OxlGetTxControlStructure(b, &record), 0u);
  EXPECT_EQ(record.TxDescCount, 8u);
  EXPECT_FALSE(OxlIsQueueEnabled(b, 1, FALSE));
  EXPECT_EQ(OxlSetCurrentRxQueue(b, 1), 0u);
  EXPECT_EQ(rx(b, 1).RxDescCount, 16u);
  EXPECT_EQ(regs(four).value(0x02918), 15u);
  EXPECT_TRUE(OxlIsQueueEnabled(b, 1, FALSE));
  EXPECT_EQ(OxlDisableRxQueue(b, 1), 0u);
  EXPECT_FALSE(OxlIsQueueEnabled(b, 1, FALSE));
  EXPECT_EQ(OxlDisableRxQueue(b, 4), OXL_BAD_PARAMETER);

  OXL_ADAPTER_HANDLE c = startRings(legacy);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(OxlIsQueueEnabled(c, 0, TRUE));
  EXPECT_EQ(OxlDisableRxQueue(c, 0), OXL_BAD_PARAMETER);
}

TEST_P(RingsResources, DescriptorTypesAndMethodsRefuseWhatTheTypeLacks) {
  const sim::GxnDevice server = addGxn(gxnAt(0, gxn_qeba));
  const sim::GxnDevice chipset = addGxn(gxnAt(1, gxn_qoxc));
  const sim::GxnDevice legacy = addGxn(gxnAt(2, gxn_qapd));
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE s = startRings(server);
  OXL_ADAPTER_HANDLE c = startRings(chipset);
  OXL_ADAPTER_HANDLE l = startRings(legacy);
  ASSERT_TRUE(s != nullptr && c != nullptr && l != nullptr);

  EXPECT_EQ(OxlSetRxDescriptorType(s, static_cast<OXL_DESCRIPTOR_TYPE>(2)), OXL_BAD_PARAMETER);
  EXPECT_EQ(OxlSetTxDescriptorType(s, static_cast<OXL_DESCRIPTOR_TYPE>(2)), OXL_BAD_PARAMETER);
  EXPECT_EQ(OxlSetRxDescriptorType(l, OXL_DESC_LEGACY), kNotSupported);
  EXPECT_EQ(OxlSetTxDescriptorType(l, OXL_DESC_ADVANCED), kNotSupported);
  EXPECT_EQ(OxlGetRxDescriptorType(l), OXL_DESC_LEGACY);
  // The receive type reaches the hardware: SRRCTL's type field, or 0x05008 bit 15.
  ASSERT_EQ(OxlSetRxDescriptorType(s, OXL_DESC_ADVANCED), 0u);
  EXPECT_EQ(regs(server).value(0x0280C) >> 25 & 0x7, 1u);
  EXPECT_EQ(OxlGetRxDescriptorType(s), OXL_DESC_ADVANCED);
  ASSERT_EQ(OxlSetRxDescriptorType(c, OXL_DESC_ADVANCED), 0u);
  EXPECT_EQ(regs(chipset).value(0x05008) & (1u << 15), 1u << 15);
  ASSERT_EQ(OxlSetRxDescriptorType(c, OXL_DESC_LEGACY), 0u);
  EXPECT_EQ(regs(chipset).value(0x05008) & (1u << 15), 0u);

  EXPECT_EQ(OxlGetSupportedResourceMethods(s, TRUE), 7u);
  EXPECT_EQ(OxlGetSupportedResourceMethods(s, FALSE), 3u);
  EXPECT_EQ(OxlGetSupportedResourceMethods(c, TRUE), 3u);
  ASSERT_EQ(OxlSetResourceCalculationMethod(s, OXL_RESOURCE_HEAD_TAIL_MATH, FALSE), 0u);
  EXPECT_EQ(OxlSetResourceCalculationMethod(s, OXL_RESOURCE_HEAD_WRITEBACK, FALSE), OXL_BAD_PARAMETER);
  EXPECT_EQ(OxlGetCurrentResourceMethod(s, FALSE), OXL_RESOURCE_HEAD_TAIL_MATH);
  ASSERT_EQ(OxlSetResourceCalculationMethod(c, OXL_RESOURCE_WRITEBACK, TRUE), 0u);
  EXPECT_EQ(OxlSetResourceCalculationMethod(c, OXL_RESOURCE_HEAD_WRITEBACK, TRUE), OXL_BAD_PARAMETER);
  EXPECT_EQ(OxlGetCurrentResourceMethod(c, TRUE), OXL_RESOURCE_WRITEBACK);
  EXPECT_EQ(OxlSetResourceCalculationMethod(s, static_cast<OXL_RESOURCE_METHOD>(3), TRUE), OXL_BAD_PARAMETER);
  EXPECT_EQ(OxlSetResourceCalculationMethod(s, OXL_RESOURCE_HEAD_WRITEBACK, TRUE), 0u);
}

TEST_P(RingsResources, DisablingReceiveClearsTheFirstFifteenAddresses) {
  sim::GxnDevice d;
  OXL_ADAPTER_HANDLE h = startOne(gxn_qeba, &d);
  ASSERT_NE(h, nullptr);
  for (UINT32 n = 0; n < 16; ++n) regs(d).set(0x05404 + 8 * n, 0x80000000u | n);
  ASSERT_EQ(OxlSetReceiveUnit(h, FALSE), 0u);
  for (UINT32 n = 0; n < 15; ++n) EXPECT_EQ(regs(d).value(0x05404 + 8 * n), n) << n;
  EXPECT_EQ(regs(d).value(0x05404 + 8 * 15), 0x8000000Fu);
  EXPECT_EQ(regs(d).value(kRctl) & 0x801E, 0u);
}

// The three transmit counts: head/tail arithmetic, the head write-back word
// (and a word off the ring), and the write-back walk.
TEST_P(RingsResources, FreeDescriptorsByEachMethod) {
  const sim::GxnDevice math = addGxn(gxnAt(0, gxn_qeba));
  const sim::GxnDevice word = addGxn(gxnAt(1, gxn_qeba));
  ASSERT_EQ(startInMode(), 0u);

  OXL_ADAPTER_HANDLE h = startWithRingsOf(math, 64);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(OxlSetResourceCalculationMethod(h, OXL_RESOURCE_HEAD_TAIL_MATH, FALSE), 0u);
  UINT32 count = 0;
  ASSERT_EQ(_OxlGetTransmitDescriptorCountOnQueue(h, 0, &count), 0u);
  EXPECT_EQ(count, 63u);  // tail = head on a ring of 64
  ASSERT_EQ(OxlGetReceiveResourceCountOnQueue(h, 0, &count), 0u);
  EXPECT_EQ(count, 0u);  // head 0, tail 63: nothing done yet

  OXL_ADAPTER_HANDLE w = openGxn(word, GXM_INIT_TXRX);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(OxlSetResourceCalculationMethod(w, OXL_RESOURCE_HEAD_WRITEBACK, TRUE), 0u);
  ASSERT_EQ(OxlStartAdapter(w), 0u);
  ASSERT_EQ(OxlSetTransmitUnit(w, TRUE), 0u);
  const OXL_PHYSICAL_ADDRESS headWord = tx(w).TxHeadPhysical;
  EXPECT_EQ(regs(word).value(0x03838), static_cast<UINT32>(headWord) | 1u);
  EXPECT_EQ(regs(word).value(0x0383C), static_cast<UINT32>(headWord >> 32));
  std::vector<UINT8> frame = testFrame(80);
  for (int n = 0; n < 3; ++n) ASSERT_EQ(OxlTransmitDataOnQueueAndConfirm(w, 0, frame.data(), 80, 100, nullptr), 0u);
  UINT32 head = 0;
  machine.memory().readBytes(headWord, &head, sizeof head);
  EXPECT_EQ(head, 3u);
  ASSERT_EQ(_OxlGetTransmitDescriptorCountOnQueue(w, 0, &count), 0u);
  EXPECT_EQ(count, 31u);
  const UINT32 offRing = 32;
  machine.memory().writeBytes(headWord, &offRing, sizeof offRing);
  count = 7;
  EXPECT_EQ(_OxlGetTransmitDescriptorCountOnQueue(w, 0, &count), kHeadWriteBackFailed);
  EXPECT_EQ(count, 0u);
  machine.memory().writeBytes(headWord, &head, sizeof head);

  ASSERT_EQ(OxlSetResourceCalculationMethod(w, OXL_RESOURCE_WRITEBACK, TRUE), 0u);
  ASSERT_EQ(_OxlGetTransmitDescriptorCountOnQueue(w, 0, &count), 0u);
  EXPECT_EQ(count, 31u);  // done and clean descriptors alike, less one
  EXPECT_EQ(_OxlGetTransmitBufferCount(w), w->TxControl.Count);
}

TEST_P(RingsResources, ThreeFreeDescriptorsTakeOnlyTheEndOfAPacket) {
  const sim::GxnDevice d = addGxn(gxnOf(gxn_qeba));
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = startWithRingsOf(d, 8);
  ASSERT_NE(h, nullptr);
  // The unit stays off: nothing completes, the head stays at 0.
  OXL_GENERIC_DESCRIPTOR end{};
  end.HighPart.LowDword = 0x0B000000;
  OXL_GENERIC_DESCRIPTOR more{};
  more.HighPart.LowDword = 0x0A000000;
  for (int n = 0; n < 4; ++n) ASSERT_EQ(OxlTransmitDescriptorOnQueue(h, 0, &end), 0u) << n;
  EXPECT_EQ(OxlTransmitDescriptorOnQueue(h, 0, &more), kUnavailable);
  EXPECT_EQ(tx(h).TxNumDescAvail, 3u);
  EXPECT_EQ(OxlTransmitDescriptorOnQueue(h, 0, &end), 0u);
  EXPECT_EQ(regs(d).value(0x03818), 5u);
  EXPECT_TRUE(d.rings->sent.empty());
}

TEST_P(RingsResources, BurstsLoadMarkedDoneAndStartWithOneTailWrite) {
  sim::GxnDevice d;
  OXL_ADAPTER_HANDLE h = startOne(gxn_qeba, &d, false);
  ASSERT_NE(h, nullptr);
  std::vector<UINT8> packets;
  for (UINT8 n = 0; n < 4; ++n) {
    const std::vector<UINT8> one = testFrame(64, n);
    packets.insert(packets.end(), one.begin(), one.end());
  }
  UINT32 count = 10;
  ASSERT_EQ(OxlLoadPackets(h, 0, packets.data(), 256, 64, &count), 0u);
  EXPECT_EQ(count, 10u);
  const UINT32 uses[4] = {3, 3, 2, 2};
  for (UINT32 b = 0; b < 4; ++b) EXPECT_EQ(h->TxControl.Buffers[b].UseCount, uses[b]) << b;
  EXPECT_EQ(regs(d).value(0x03818), 0u);  // loaded, not started
  EXPECT_TRUE(d.rings->sent.empty());
  ASSERT_EQ(OxlTransmitPackets(h, 0, nullptr, 0, 0, &count), 0u);
  machine.clock().advanceBy(10 * sim::kMicrosecond);
  ASSERT_EQ(d.rings->wire.size(), 10u);
  for (UINT32 n = 0; n < 10; ++n) EXPECT_EQ(d.rings->wire[n], testFrame(64, static_cast<UINT8>(n % 4))) << n;

  // A burst as long as the ring sends one less.
  count = 0xFFFFFFFF;
  ASSERT_EQ(OxlTransmitPackets(h, 0, packets.data(), 256, 64, &count), 0u);
  machine.clock().advanceBy(10 * sim::kMicrosecond);
  EXPECT_EQ(count, 31u);
  EXPECT_EQ(d.rings->wire.size(), 41u);

  // A tail off the ring is refused before anything is written.
  ASSERT_EQ(OxlSetTransmitUnit(h, FALSE), 0u);
  regs(d).set(0x03818, 40);
  count = 4;
  EXPECT_EQ(OxlLoadPackets(h, 0, packets.data(), 256, 64, &count), OxlCodeValue(OXL_CODE_HARDWARE_FAILURE));
  EXPECT_EQ(OxlTransmitPackets(h, 0, nullptr, 0, 0, &count), OxlCodeValue(OXL_CODE_HARDWARE_FAILURE));
  regs(d).set(0x03818, tx(h).TxNextAvailDesc);
}

TEST_P(RingsResources, ReceivingWithNoRoomConsumesThePacketAndConfirmNeedsATimeout) {
  sim::GxnDevice d;
  OXL_ADAPTER_HANDLE h = startOne(gxn_qeba, &d);
  ASSERT_NE(h, nullptr);
  std::vector<UINT8> frame = testFrame(70);
  // The slot itself: the device API turns a timeout of 0 into its default.
  EXPECT_EQ(h->NdiFunctions.OxlFuncTransmitDataOnQueueAndConfirm(h, 0, frame.data(), 70, 0, nullptr), kTimedOut);
  machine.clock().advanceBy(10 * sim::kMicrosecond);
  UINT32 length = 0;
  UINT32 flags = 0;
  UINT8 byte = 0;
  ASSERT_EQ(OxlReceiveDataOnQueue(h, 0, &byte, &length, &flags), 0u);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(flags, 1u);
  EXPECT_EQ(receive(h).status, kUnavailable);
  EXPECT_EQ(rx(h).RxDescTailIndex, 1u);
  EXPECT_EQ(regs(d).value(0x02818), 0u);  // the descriptor went back to the hardware
}

// The buffers at the rings' next indexes, and a receive descriptor handed
// back unread.
TEST_P(RingsResources, CurrentBuffersAndAGiveBack) {
  sim::GxnDevice d;
  OXL_ADAPTER_HANDLE h = startOne(gxn_qeba, &d);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(OxlGetCurrentRxHwBuffer(h, 0xFFFFFFFF), rx(h).RxBuffersVirtual[0]);
  EXPECT_EQ(OxlGetCurrentTxHwBuffer(h, 0xFFFFFFFF), nullptr);  // no buffer at the next descriptor
  EXPECT_EQ(OxlGetCurrentTxHwBuffer(h, 4), nullptr);
  UINT32 count = 0;
  ASSERT_TRUE(d.rings->receive(testFrame(64)));
  ASSERT_TRUE(d.rings->receive(testFrame(64, 1)));
  ASSERT_EQ(OxlGetReceiveResourceCountOnQueue(h, 0, &count), 0u);
  EXPECT_EQ(count, 2u);
  ASSERT_EQ(OxlSetResourceCalculationMethod(h, OXL_RESOURCE_HEAD_TAIL_MATH, FALSE), 0u);
  ASSERT_EQ(OxlGetReceiveResourceCountOnQueue(h, 0, &count), 0u);
  EXPECT_EQ(count, 2u);
  ASSERT_EQ(OxlGiveCurrentRxResourceBackToHw(h, 0xFFFFFFFF), 0u);
  EXPECT_EQ(rx(h).RxDescTailIndex, 1u);
  EXPECT_EQ(rx(h).RxDescStored[0].HighPart.LowDword & 0xFFFF, 64u);  // the completed copy is kept
  EXPECT_EQ(OxlGiveCurrentRxResourceBackToHw(h, 4), OXL_BAD_PARAMETER);
  const Received got = receive(h);
  ASSERT_EQ(got.status, 0u);
  EXPECT_EQ(got.bytes, testFrame(64, 1));
}

// Mended: a ring the driver gives no DMA memory for is an allocation
// failure, not a queue quietly left without a ring (below type 60 nothing
// else would fail once the pool exists).
TEST_P(RingsResources, ARingWithoutDmaMemoryFailsTheAllocation) {
  const sim::GxnDevice d = addGxn(gxnOf(gxn_qoxc));
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = openGxn(d, GXM_INIT_TXRX);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(_OxlAllocateTransmitBuffers(h, 64, 16384, 0), 0u);
  driver.faults.refuseMemory = true;
  EXPECT_EQ(OxlAllocateTransmitResources(h, 0xFFFFFFFF, nullptr), kNoMemory);
  EXPECT_EQ(OxlStartAdapter(h), kNoMemory);
  driver.faults.refuseMemory = false;
  for (UINT32 q = 0; q < OxlGetTxQueueCount(h); ++q) {
    EXPECT_EQ(tx(h, q).TxDescVirtual, nullptr) << q;
    EXPECT_EQ(tx(h, q).BufferIndex, nullptr) << q;
  }
  EXPECT_EQ(OxlStartAdapter(h), 0u);  // with memory again the rings come
  EXPECT_NE(tx(h).TxDescVirtual, nullptr);
  EXPECT_NE(rx(h).RxDescVirtual, nullptr);
}

// Mended: a transmit longer than a pool buffer would be copied past it.
TEST_P(RingsResources, ATransmitLongerThanAPoolBufferIsRefused) {
  sim::GxnDevice d;
  OXL_ADAPTER_HANDLE h = startOne(gxn_qeba, &d);
  ASSERT_NE(h, nullptr);
  const UINT32 size = h->TxControl.Size;
  std::vector<UINT8> frame = testFrame(size + 1);
  EXPECT_EQ(OxlTransmitDataOnQueue(h, 0, frame.data(), size + 1, nullptr), kTooLarge);
  EXPECT_EQ(tx(h).TxNextAvailDesc, 0u);
  EXPECT_EQ(_OxlGetTransmitBufferCount(h), h->TxControl.Count);
  EXPECT_EQ(OxlTransmitDataOnQueueAndConfirm(h, 0, frame.data(), size, 100, nullptr), 0u);
}

// Mended: a completed descriptor claiming more than its buffer holds copies
// only the buffer.
TEST_P(RingsResources, AReceiveCopyStopsAtTheBuffersEnd) {
  sim::GxnDevice d;
  OXL_ADAPTER_HANDLE h = startOne(gxn_qeba, &d);
  ASSERT_NE(h, nullptr);
  const UINT8 writeBack[8] = {0xFF, 0xFF, 0, 0, 0x03, 0, 0, 0};  // length 0xFFFF, done, end of packet
  machine.memory().writeBytes(rx(h).RxDescPhysical + 8, writeBack, sizeof writeBack);
  std::vector<UINT8> room(0x10000);
  UINT32 length = static_cast<UINT32>(room.size());
  ASSERT_EQ(OxlReceiveDataOnQueue(h, 0, room.data(), &length, nullptr), 0u);
  EXPECT_EQ(length, 16384u);
}

// Mended: the receive size code replaces the old one instead of being ORed
// over it (512's code under 16384's would read 4096).
TEST_P(RingsResources, TheReceiveSizeReplacesTheOldOne) {
  const sim::GxnDevice d = addGxn(gxnOf(gxn_qoxc));
  regs(d).set(kRctl, 0x00020000);
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = startRings(d);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(regs(d).value(kRctl) & 0x02030000, 0x02010000u);
  std::vector<UINT8> frame = testFrame(5000);
  ASSERT_EQ(OxlTransmitDataOnQueueAndConfirm(h, 0, frame.data(), 5000, 100, nullptr), 0u);
  const Received got = receive(h, 8192);
  ASSERT_EQ(got.status, 0u);
  EXPECT_EQ(got.bytes, frame);
  EXPECT_EQ(got.flags, 1u);
}

// Mended too: SRRCTL's packet-buffer size replaces the one an earlier
// set-up left (ORed, 4 KiB's 4 under 16 KiB's 16 would read 20 KiB).
TEST_P(RingsResources, TheQueuesBufferSizeReplacesTheOldOne) {
  const UINT32 earlier[] = {0x02, 0x04, 0x7F};  // 2 KiB, 4 KiB, the field's largest
  std::vector<sim::GxnDevice> devices;
  for (size_t i = 0; i < std::size(earlier); ++i) {
    devices.push_back(addGxn(gxnAt(i, gxn_qeba)));
    regs(devices.back()).set(0x0280C, 0x80000000 | earlier[i]);
  }
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(earlier); ++i) {
    SCOPED_TRACE(earlier[i]);
    OXL_ADAPTER_HANDLE h = startRings(devices[i]);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(regs(devices[i]).value(0x0280C), 0x80000010u);
    // So does the set-up that a new receive type runs.
    regs(devices[i]).set(0x0280C, 0x80000000 | earlier[i]);
    ASSERT_EQ(OxlSetRxDescriptorType(h, OXL_DESC_ADVANCED), 0u);
    EXPECT_EQ(regs(devices[i]).value(0x0280C), 0x82000010u);
  }
}

TEST_P(RingsResources, DefaultsAndStatistics) {
  sim::GxnDevice d;
  OXL_ADAPTER_HANDLE h = startOne(gxn_qeba, &d);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->NdiFunctions.OxlFuncInitializeOffloadCapabilities(h), 0u);
  EXPECT_EQ(h->OffloadInfo.SupportedOffload, 0x2055u);
  EXPECT_EQ(regs(d).value(0x0280C), 0x80000010u);  // 16 KiB buffers, legacy, drop enable
  EXPECT_EQ(regs(d).value(kRctl) & (1u << 26 | 1u << 5), 1u << 26 | 1u << 5);
  std::vector<UINT8> frame = testFrame(60);
  for (int n = 0; n < 2; ++n) ASSERT_EQ(OxlTransmitDataOnQueueAndConfirm(h, 0, frame.data(), 60, 100, nullptr), 0u);
  regs(d).set(0x04000, 3);
  regs(d).set(0x04004, 4);
  ASSERT_EQ(OxlUpdateTxRxStatistics(h, TRUE, TRUE), 0u);
  EXPECT_EQ(OxlGetHwStatFailures(h), 7u);
  const gxn_hw_stats& stats = _OxlGxmInterface(h)->HwStats;
  EXPECT_EQ(stats.tpt, 2u);
  EXPECT_EQ(stats.tpr, 2u);
  EXPECT_EQ(stats.crcerrs, 3u);
  EXPECT_EQ(stats.algnerrc, 4u);
}

// Type 62's arbiter: the FIFO split, VMDq and advanced descriptors, and the
// first queue of each of its two priorities; turned off, queue 0 again.
TEST_P(RingsResources, TheArbiterSetsUpTwoPriorities) {
  sim::GxnDevice d;
  OXL_ADAPTER_HANDLE h = startOne(gxn_qebb, &d);
  ASSERT_NE(h, nullptr);
  const sim::NicRegisters& r = regs(d);
  UINT32 priorities = 0;
  ASSERT_EQ(OxlSetHwDceArbiterConfiguration(h, TRUE, &priorities), 0u);
  EXPECT_EQ(priorities, 2u);
  EXPECT_EQ(r.value(0x03404), 0x00140014u);
  EXPECT_EQ(r.value(0x02404), 0x00200020u);
  EXPECT_EQ(r.value(0x00018) & (1u << 29), 1u << 29);
  EXPECT_EQ(r.value(0x05818) & 1u, 1u);
  EXPECT_EQ(OxlGetCurrentTxQueue(h), 8u);
  EXPECT_EQ(OxlGetCurrentRxQueue(h), 8u);
  EXPECT_EQ(tx(h, 8).DescriptorType, OXL_DESC_ADVANCED);
  EXPECT_EQ(rx(h, 8).RxDescCount, 16u);
  EXPECT_EQ(r.value(0x0C000 + 0x40 * 8 + 0x28) & (1u << 25), 1u << 25);
  ASSERT_EQ(OxlSetHwDceArbiterConfiguration(h, FALSE, &priorities), 0u);
  EXPECT_EQ(OxlGetCurrentTxQueue(h), 0u);
  EXPECT_EQ(OxlGetCurrentRxQueue(h), 0u);
  EXPECT_EQ(rx(h, 8).RxDescVirtual, nullptr);
  EXPECT_NE(rx(h, 0).RxDescVirtual, nullptr);  // selecting queue 0 of a multi-queue adapter allocates it again
}

INSTANTIATE_TEST_SUITE_P(Modes, RingsResources, testing::Values(Mode::Driver, Mode::DirectWithDriver), modeName);

// Offload capabilities by MAC type, and the offload switch below type 20.
class OffloadCapabilities : public GxnTest {};

TEST_F(OffloadCapabilities, TheSupportedSetFollowsTheType) {
  struct Case {
    unsigned type;
    OXL_STATUS status;
    OXL_OFFLOAD_CAPABILITIES supported;
  };
  const Case cases[] = {
      {gxn_qapd, OxlCodeValue(OXL_CODE_NOT_IMPLEMENTED), 0}, {gxn_qoma, 0, 0x2055},
      {gxn_qomd, 0, 0x12055},  {gxn_qoxc, 0, 0x16055},  {gxn_qoxe, 0, 0x6055},
      {gxn_qeba, 0, 0x2055},   {gxn_qebb, 0, 0x809E055}, {gxn_qebc, 0, 0xD652055},
      {gxn_qebf, 0, 0xD612055},
  };
  std::vector<sim::GxnDevice> devices;
  for (const Case& c : cases) devices.push_back(addGxn(gxnAt(devices.size(), c.type)));
  ASSERT_EQ(startIn(Mode::Driverless), 0u);
  for (size_t i = 0; i < devices.size(); ++i) {
    SCOPED_TRACE(cases[i].type);
    OXL_ADAPTER_HANDLE h = openGxn(devices[i]);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->NdiFunctions.OxlFuncInitializeOffloadCapabilities(h), cases[i].status);
    EXPECT_EQ(h->OffloadInfo.SupportedOffload, cases[i].supported);
    if (cases[i].type == gxn_qapd) {
      EXPECT_EQ(h->NdiFunctions.OxlFuncSetOffloadMode(h, 0), kNotSupported);
    }
  }
}

}  // namespace
}  // namespace oxltest
