// Module 3's packet paths in MAC loopback on the ring engine: send, confirm,
// receive in both formats on each generation, free counts, preload and ring
// send, blast, receive flags and the refusals of the mended faults.
#include "tests/oxl/adapters/module3/rings_test.h"

namespace oxltest {
namespace {

class ZorbeTraffic : public ZorbeRingsTest {};

TEST_P(ZorbeTraffic, LoopedBackFramesComeBackOnEachGenerationAndFormat) {
  struct Case {
    UINT16 id;
    UINT8 revision;
    OXL_DESCRIPTOR_TYPE type;
  };
  const Case cases[] = {{kQxc, 1, OXL_DESC_LEGACY}, {kQxc, 1, OXL_DESC_ADVANCED}, {kQxa, 0, OXL_DESC_LEGACY},
                        {kQxa, 0, OXL_DESC_ADVANCED}, {kQxa, 1, OXL_DESC_ADVANCED}, {kQxd, 1, OXL_DESC_LEGACY},
                        {kQxd, 1, OXL_DESC_ADVANCED}, {kQxb, 1, OXL_DESC_LEGACY},
                        {kQxb, 1, OXL_DESC_ADVANCED}};
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) adapters.push_back(addRevision(c.id, c.revision));
  for (size_t i = 0; i < adapters.size(); ++i) {
    SCOPED_TRACE(testing::Message() << std::hex << cases[i].id << " rev " << int{cases[i].revision} << " type "
                                    << cases[i].type);
    OXL_ADAPTER_HANDLE h = startRings(adapters[i], cases[i].type);
    ASSERT_NE(h, nullptr);
    for (UINT8 n = 0; n < 3; ++n) {
      std::vector<UINT8> frame = testFrame(60 + 100 * n, n);
      EXPECT_EQ(OxlTransmitDataOnQueueAndConfirm(h, 0, frame.data(), static_cast<UINT32>(frame.size()), 100, nullptr),
                0u);
      UINT32 done = 0;
      EXPECT_EQ(OxlGetReceiveResourceCountOnQueue(h, 0, &done), 0u);
      EXPECT_EQ(done, 1u);
      const Received got = receive(h);
      ASSERT_EQ(got.status, 0u);
      EXPECT_EQ(got.bytes, frame);
      EXPECT_EQ(got.flags, 1u);
    }
    EXPECT_EQ(receive(h).status, kUnavailable);
    const sim::DmaRings::SentFrame& sent = adapters[i].rings->sent.back();
    const UINT32 command = dwordsOf(sent.descriptors.back())[2];
    EXPECT_EQ(command & 0xFF300000, cases[i].type == OXL_DESC_ADVANCED ? 0x2B300000u : 0x0B000000u);
    release(h);
  }
}

// After one frame sent and done, every method counts the whole ring but the
// one descriptor the tail needs, and the frame's pool buffer is back.
TEST_P(ZorbeTraffic, FreeCountsAgreeByEachMethod) {
  const OXL_RESOURCE_METHOD methods[] = {OXL_RESOURCE_DEFAULT, OXL_RESOURCE_WRITEBACK, OXL_RESOURCE_HEAD_TAIL_MATH,
                                         OXL_RESOURCE_HEAD_WRITEBACK};
  std::vector<sim::ZorbeAdapter> adapters;
  for (size_t i = 0; i < std::size(methods); ++i) adapters.push_back(addZorbe(kQxc));
  for (size_t i = 0; i < adapters.size(); ++i) {
    SCOPED_TRACE(methods[i]);
    OXL_ADAPTER_HANDLE h = startRings(adapters[i], OXL_DESC_ADVANCED, methods[i]);
    ASSERT_NE(h, nullptr);
    const UINT32 pool = _OxlGetTransmitBufferCount(h);
    std::vector<UINT8> frame = testFrame(128);
    ASSERT_EQ(OxlTransmitDataOnQueue(h, 0, frame.data(), 128, nullptr), 0u);
    EXPECT_EQ(_OxlGetTransmitBufferCount(h), pool - 1);
    machine.clock().advanceBy(10 * sim::kMicrosecond);
    UINT32 free = 0;
    EXPECT_EQ(_OxlGetTransmitDescriptorCountOnQueue(h, 0, &free), 0u);
    EXPECT_EQ(free, 31u);
    EXPECT_EQ(_OxlGetTransmitBufferCount(h), pool);
    EXPECT_EQ(OxlGetTransmitResourceCountOnQueue(h, 0, &free), 0u);
    EXPECT_EQ(free, 31u);
    release(h);
  }
}

// Edge cases of the head/tail count on an 8-descriptor ring.
TEST_P(ZorbeTraffic, HeadTailCountsOnAnEightDescriptorRing) {
  const sim::ZorbeAdapter a = addZorbe(kQxc);
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = open(a, ZORBE_INIT_DRIVER);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(OxlSetResourceCalculationMethod(h, OXL_RESOURCE_HEAD_TAIL_MATH, TRUE), 0u);
  ASSERT_EQ(OxlSetCurrentTxQueue(h, 1), 0u);  // queue 1 has 8 descriptors
  struct Case {
    UINT32 head, tail, free;
    OXL_STATUS status;
  };
  // Mended: registers at or past the ring's end are refused, nothing walked.
  const Case cases[] = {{0, 7, 0, 0}, {5, 2, 2, 0}, {3, 3, 7, 0}, {8, 0, 0, kHardwareFailure},
                        {0, 9, 0, kHardwareFailure}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.head << "/" << c.tail);
    a.model->registers.set(txRing(1) + 0x10, c.head);
    a.model->registers.set(txRing(1) + 0x18, c.tail);
    UINT32 free = 99;
    EXPECT_EQ(_OxlGetTransmitDescriptorCountOnQueue(h, 1, &free), c.status);
    EXPECT_EQ(free, c.free);
  }
  a.model->registers.set(txRing(1) + 0x10, 0);
  a.model->registers.set(txRing(1) + 0x18, 0);
}

// Mended: a head word at or past the ring's end reports its failure with
// nothing reclaimed, and the blast does not move the tail on it.
TEST_P(ZorbeTraffic, AnInvalidHeadWordIsRefused) {
  const sim::ZorbeAdapter a = addZorbe(kQxc);
  OXL_ADAPTER_HANDLE h = startRings(a, OXL_DESC_ADVANCED, OXL_RESOURCE_HEAD_WRITEBACK);
  ASSERT_NE(h, nullptr);
  const UINT32 bad = 32;
  machine.memory().writeBytes(tx(h).TxHeadPhysical, &bad, 4);
  UINT32 free = 99;
  EXPECT_EQ(_OxlGetTransmitDescriptorCountOnQueue(h, 0, &free), kHeadWriteBackFailed);
  EXPECT_EQ(free, 0u);
  std::vector<UINT8> frame = testFrame(64);
  EXPECT_EQ(OxlTransmitDataOnQueue(h, 0, frame.data(), 64, nullptr), kUnavailable);
  const UINT64 tailWrites = a.model->registers.writes(txRing(0) + 0x18);
  UINT32 count = 0;
  EXPECT_EQ(OxlBlastTransmitPackets(h, 0, &count), kHeadWriteBackFailed);
  EXPECT_EQ(a.model->registers.writes(txRing(0) + 0x18), tailWrites);
  const UINT32 zero = 0;
  machine.memory().writeBytes(tx(h).TxHeadPhysical, &zero, 4);
}

TEST_P(ZorbeTraffic, DescriptorTransmitsNeedRoomForEndOfPacket) {
  const sim::ZorbeAdapter a = addZorbe(kQxc);
  OXL_ADAPTER_HANDLE h = startRings(a, OXL_DESC_LEGACY, OXL_RESOURCE_HEAD_TAIL_MATH);
  ASSERT_NE(h, nullptr);
  // Head 3 and tail 0 leave 2 free; head 4 leaves 3.
  a.model->registers.set(txRing(0) + 0x10, 4);
  std::vector<UINT8> frame = testFrame(64);
  UINT32 more = 0;  // no end of packet
  EXPECT_EQ(OxlTransmitDataOnQueue(h, 0, frame.data(), 64, &more), kUnavailable);
  UINT32 last = 1;
  EXPECT_EQ(OxlTransmitDataOnQueue(h, 0, frame.data(), 64, &last), 0u);
  EXPECT_EQ(tx(h).TxNumDescAvail, 3u);
  // Mended: data larger than a pool buffer is refused before the copy.
  std::vector<UINT8> big(h->TxControl.Size + 1);
  UINT32 d[4] = {0, 0, 0x0B000000, 0};
  EXPECT_EQ(OxlTransmitDataAndDescriptorOnQueue(h, 0, big.data(), static_cast<UINT32>(big.size()), nullptr, d), 1u);
  machine.clock().advanceBy(10 * sim::kMicrosecond);
}

TEST_P(ZorbeTraffic, VlanTagsGoOutInLegacyDescriptors) {
  const sim::ZorbeAdapter a = addZorbe(kQxc);
  OXL_ADAPTER_HANDLE h = startRings(a);
  ASSERT_NE(h, nullptr);
  std::vector<UINT8> frame = testFrame(64);
  UINT32 flags = 0x00290005;  // end of packet, insert VLAN 0x29
  ASSERT_EQ(OxlTransmitDataOnQueue(h, 0, frame.data(), 64, &flags), 0u);
  machine.clock().advanceBy(10 * sim::kMicrosecond);
  ASSERT_EQ(a.rings->sent.size(), 1u);
  EXPECT_EQ(a.rings->sent[0].vlan, std::optional<uint16_t>(0x29));
  const Received got = receive(h);
  ASSERT_EQ(got.status, 0u);
  EXPECT_EQ(got.flags, 0x00290001u);
}

// The preload cycles the packets of its buffer through the ring; the send
// leaves one descriptor for the tail and wraps.
TEST_P(ZorbeTraffic, PreloadAndRingSendWrap) {
  const sim::ZorbeAdapter a = addZorbe(kQxc);
  OXL_ADAPTER_HANDLE h = startRings(a, OXL_DESC_ADVANCED);
  ASSERT_NE(h, nullptr);
  std::vector<UINT8> packets;
  for (UINT8 n = 0; n < 3; ++n) {
    const std::vector<UINT8> f = testFrame(100, n);
    packets.insert(packets.end(), f.begin(), f.end());
  }
  const UINT32 pool = _OxlGetTransmitBufferCount(h);
  UINT32 count = kDefault;
  ASSERT_EQ(OxlLoadPackets(h, 0, packets.data(), 300, 100, &count), 0u);
  EXPECT_EQ(count, 32u);
  EXPECT_EQ(_OxlGetTransmitBufferCount(h), pool - 3);
  UINT32 uses[3] = {};
  for (UINT32 i = 0; i < 3; ++i) uses[i] = h->TxControl.Buffers[tx(h).BufferIndex[i]].UseCount;
  EXPECT_EQ(uses[0], 11u);
  EXPECT_EQ(uses[1], 11u);
  EXPECT_EQ(uses[2], 10u);
  EXPECT_EQ(a.model->registers.value(txRing(0) + 0x18), 0u);  // the tail stays
  count = 32;
  ASSERT_EQ(OxlTransmitPackets(h, 0, nullptr, 100, 0, &count), 0u);
  EXPECT_EQ(count, 31u);
  machine.clock().advanceBy(100 * sim::kMicrosecond);
  ASSERT_EQ(a.rings->sent.size(), 31u);
  for (size_t i = 0; i < a.rings->sent.size(); ++i)
    EXPECT_EQ(a.rings->sent[i].bytes, testFrame(100, static_cast<UINT8>(i % 3))) << i;
  count = 5;
  ASSERT_EQ(OxlTransmitPackets(h, 0, nullptr, 100, 0, &count), 0u);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(a.model->registers.value(txRing(0) + 0x18), 4u);  // 31 + 5 wrapped
  machine.clock().advanceBy(100 * sim::kMicrosecond);
  EXPECT_EQ(a.rings->sent.size(), 36u);
  // Mended: a packet larger than a pool buffer is refused before the copy.
  std::vector<UINT8> big(2 * (h->TxControl.Size + 1));
  count = 1;
  EXPECT_EQ(OxlLoadPackets(h, 0, big.data(), static_cast<UINT32>(big.size()), h->TxControl.Size + 1, &count), 1u);
}

// A ring send with data preloads it first, taking the buffer's size and then
// each packet's, as the public call names them, on either silicon's path.
TEST_P(ZorbeTraffic, ARingSendWithDataTakesTheBufferSizeThenThePacketSize) {
  const sim::ZorbeAdapter qxc = addZorbe(kQxc);
  const sim::ZorbeAdapter qxa = addRevision(kQxa, 0);
  for (const sim::ZorbeAdapter* a : {&qxc, &qxa}) {
    OXL_ADAPTER_HANDLE h = startRings(*a, OXL_DESC_ADVANCED);
    ASSERT_NE(h, nullptr);
    std::vector<UINT8> packets;
    for (UINT8 n = 0; n < 3; ++n) {
      const std::vector<UINT8> f = testFrame(100, n);
      packets.insert(packets.end(), f.begin(), f.end());
    }
    UINT32 count = 6;
    ASSERT_EQ(OxlTransmitPackets(h, 0, packets.data(), 300, 100, &count), 0u);
    EXPECT_EQ(count, 6u);
    machine.clock().advanceBy(100 * sim::kMicrosecond);
    ASSERT_EQ(a->rings->sent.size(), 6u);
    for (size_t i = 0; i < a->rings->sent.size(); ++i)
      EXPECT_EQ(a->rings->sent[i].bytes, testFrame(100, static_cast<UINT8>(i % 3))) << i;
    release(h);
  }
}

// First silicon's preload and ring send over its inverted ring.
TEST_P(ZorbeTraffic, FirstSiliconRingSendStoresItsDescriptorsInverted) {
  const sim::ZorbeAdapter a = addRevision(kQxa, 0);
  OXL_ADAPTER_HANDLE h = startRings(a, OXL_DESC_ADVANCED);
  ASSERT_NE(h, nullptr);
  const std::vector<UINT8> frame = testFrame(80, 4);
  UINT32 count = 4;
  ASSERT_EQ(OxlLoadPackets(h, 0, const_cast<UINT8*>(frame.data()), 80, 80, &count), 0u);
  const UINT64 buffer = h->TxControl.Buffers[tx(h).BufferIndex[0]].PhysicalAddress;
  const std::array<UINT32, 4> preloaded = {~static_cast<UINT32>(buffer), ~static_cast<UINT32>(buffer >> 32),
                                           ~(0x2B300000u + 80), ~1u};
  EXPECT_EQ(inMemory(tx(h).TxDescPhysical), preloaded);
  ASSERT_EQ(OxlTransmitPackets(h, 0, nullptr, 80, 0, &count), 0u);
  EXPECT_EQ(count, 4u);
  machine.clock().advanceBy(100 * sim::kMicrosecond);
  ASSERT_EQ(a.rings->sent.size(), 4u);
  EXPECT_EQ(a.rings->sent[3].bytes, frame);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(receive(h).bytes, frame);
}

// Mended: the first-silicon completion wait reports its time-out.
TEST_P(ZorbeTraffic, CompletionWaitsTimeOutOnEverySilicon) {
  const sim::ZorbeAdapter qxc = addZorbe(kQxc);
  const sim::ZorbeAdapter qxa = addRevision(kQxa, 0);
  for (const sim::ZorbeAdapter* a : {&qxc, &qxa}) {
    OXL_ADAPTER_HANDLE h = startRings(*a);
    ASSERT_NE(h, nullptr);
    std::vector<UINT8> frame = testFrame(64);
    // The library turns a time-out of 0 into its default; the slot sees it.
    EXPECT_EQ(h->NdiFunctions.OxlFuncTransmitDataOnQueueAndConfirm(h, 0, frame.data(), 64, 0, nullptr), kTimedOut);
    machine.clock().advanceBy(10 * sim::kMicrosecond);
    // A queue switched off never completes.
    ASSERT_EQ(OxlWriteMacRegister32(h, txRing(0) + 0x28, 0), 0u);
    EXPECT_EQ(OxlTransmitDataOnQueueAndConfirm(h, 0, frame.data(), 64, 50, nullptr), kTimedOut);
    release(h);
  }
}

// Receive flags from crafted write-backs, legacy and advanced.
TEST_P(ZorbeTraffic, ReceiveFlagsFollowTheWriteBack) {
  struct Case {
    OXL_DESCRIPTOR_TYPE type;
    sim::DmaReceiveResult result;
    UINT32 flags;
  };
  const Case cases[] = {
      {OXL_DESC_LEGACY, {0x01, std::nullopt, 0, 0, 0}, 3},
      {OXL_DESC_LEGACY, {0x02, std::nullopt, 0, 0, 0}, 0x101},
      {OXL_DESC_LEGACY, {0xF8, std::nullopt, 0, 0, 0}, 0xE61},
      {OXL_DESC_LEGACY, {0, 0x123, 0, 0, 0}, 0x01230001},
      {OXL_DESC_ADVANCED, {0x08, std::nullopt, 0, 0, 0}, 0x201},
      {OXL_DESC_ADVANCED, {0, std::nullopt, 0x8025, 0xABCD, 0}, 1 | 2u << 20 | 5u << 23},
      {OXL_DESC_ADVANCED, {0, std::nullopt, 0x1000, 0, 1u << 17}, 0x10001},
      {OXL_DESC_ADVANCED, {0x08, std::nullopt, 0x1000, 0, 1u << 17}, 0x20201},
  };
  std::vector<sim::ZorbeAdapter> adapters;
  for (size_t i = 0; i < std::size(cases); ++i) adapters.push_back(addZorbe(kQxc));
  for (size_t i = 0; i < adapters.size(); ++i) {
    SCOPED_TRACE(i);
    OXL_ADAPTER_HANDLE h = startRings(adapters[i], cases[i].type);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(adapters[i].rings->receive(testFrame(64), cases[i].result));
    const Received got = receive(h);
    ASSERT_EQ(got.status, 0u);
    EXPECT_EQ(got.flags, cases[i].flags);
    if (i == 5) {
      EXPECT_EQ(h->RssInfo.CurrentRssHash, 0xABCDu);
    }
    release(h);
  }
}

// The copy stops at the request, then at the buffer whatever length the
// descriptor claims (mended for first silicon, which had no cap at all);
// the receive head/tail count starts at none done (mended).
TEST_P(ZorbeTraffic, ReceiveCopiesStopAtRequestAndBuffer) {
  const sim::ZorbeAdapter qxc = addZorbe(kQxc);
  const sim::ZorbeAdapter qxa = addRevision(kQxa, 0);
  for (const sim::ZorbeAdapter* a : {&qxc, &qxa}) {
    OXL_ADAPTER_HANDLE h = startRings(*a);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(OxlSetResourceCalculationMethod(h, OXL_RESOURCE_HEAD_TAIL_MATH, FALSE), 0u);
    UINT32 done = 99;
    EXPECT_EQ(OxlGetReceiveResourceCountOnQueue(h, 0, &done), 0u);
    EXPECT_EQ(done, 0u);
    ASSERT_TRUE(a->rings->receive(testFrame(1514)));
    EXPECT_EQ(OxlGetReceiveResourceCountOnQueue(h, 0, &done), 0u);
    EXPECT_EQ(done, 1u);
    Received got = receive(h, 64);
    ASSERT_EQ(got.status, 0u);
    const std::vector<UINT8> frame = testFrame(1514);
    EXPECT_EQ(got.bytes, std::vector<UINT8>(frame.begin(), frame.begin() + 64));
    EXPECT_EQ(rx(h).RxDescTailIndex, 1u);
    // A write-back claiming 0xFFFF bytes.
    const bool inverted = a == &qxa;
    const UINT64 at = rx(h).RxDescPhysical + 16 * 1;
    std::array<UINT32, 4> d = inMemory(at);
    auto flip = [&] {
      if (inverted)
        for (UINT32& w : d) w = ~w;
    };
    flip();
    d[2] = 0xFFFF;
    d[3] = 0x3;
    flip();
    putInMemory(at, d);
    got = receive(h, 0x20000);
    ASSERT_EQ(got.status, 0u);
    EXPECT_EQ(got.bytes.size(), std::min<size_t>(0x4000, h->MaxPacketSize));
    release(h);
  }
}

// Blast: slots laid into pool buffers from the current queue on, then sent
// from the head word.
TEST_P(ZorbeTraffic, BlastPacketsFillSlotsAndSendFromTheHeadWord) {
  const sim::ZorbeAdapter a = addZorbe(kQxc);
  OXL_ADAPTER_HANDLE h = startRings(a, OXL_DESC_ADVANCED, OXL_RESOURCE_HEAD_WRITEBACK);
  ASSERT_NE(h, nullptr);
  std::vector<UINT8> frame = testFrame(100);
  // Mended: no blast layout, nothing to load into.
  EXPECT_EQ(OxlLoadBlastPacket(h, frame.data(), 100), 1u);
  UINT32 packets = 8;
  ASSERT_EQ(OxlAllocateTxBlastResources(h, 100, &packets), 0u);
  EXPECT_EQ(packets, 8u * 128);
  // Mended: a packet past its slot is refused.
  std::vector<UINT8> big = testFrame(129);
  EXPECT_EQ(OxlLoadBlastPacket(h, big.data(), 129), 1u);
  ASSERT_EQ(_OxlZorbeSetupTransmitStructuresPerQueue(h, 0), 0u);
  for (int i = 0; i < 8; ++i) ASSERT_EQ(OxlLoadBlastPacket(h, frame.data(), 100), 0u);
  EXPECT_EQ(OxlGetCurrentTxQueue(h), 1u);  // queue 0's eight descriptors are full
  EXPECT_EQ(h->TxControl.BlastAllocInfo->PacketIndex, 8u);
  const auto d = inMemory(tx(h).TxDescPhysical + 16 * 7);
  EXPECT_EQ(d[0], static_cast<UINT32>(h->TxControl.Buffers[0].PhysicalAddress + 7 * 128));
  EXPECT_EQ(d[2], 0x2B300000u + 100);
  UINT32 count = 0;
  ASSERT_EQ(OxlBlastTransmitPackets(h, 0, &count), 0u);
  EXPECT_EQ(count, 7u);
  machine.clock().advanceBy(100 * sim::kMicrosecond);
  EXPECT_EQ(a.rings->sent.size(), 7u);
}

INSTANTIATE_TEST_SUITE_P(Modes, ZorbeTraffic, testing::Values(Mode::Driver, Mode::DirectWithDriver), modeName);

}  // namespace
}  // namespace oxltest
