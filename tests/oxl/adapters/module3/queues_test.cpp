// Module 3's queue resources: allocation amounts and refusals, the ring
// registers, current queues, packet buffers, filters, pools and blast.
#include "tests/oxl/adapters/module3/rings_test.h"

namespace oxltest {
namespace {

// The fixture is instantiated at the end for two modes, so each TEST_P here runs twice. An adapter
// has to be added before the library starts. Tests with one adapter then call openDriver; those
// with several start once and open each adapter in a loop.
class ZorbeQueues : public ZorbeRingsTest {
 protected:
  // The start is checked with EXPECT because ASSERT needs a function returning void. Callers
  // therefore assert on the returned handle before they use it.
  OXL_ADAPTER_HANDLE openDriver(const sim::ZorbeAdapter& a) {
    EXPECT_EQ(startInMode(), 0u);
    return open(a, ZORBE_INIT_DRIVER);
  }
};

// Zero and kDefault both select the defaults, which differ by ring: 32 descriptors for transmit
// queue 0, 8 for the other transmit queues and 64 for receive queue 0. Other amounts round up to a
// multiple of eight, so 10 gives 16 and 1 gives 8, the same for every ring checked.
TEST_P(ZorbeQueues, AllocationAmountsRoundToEightsWithTheirDefaults) {
  struct Case {
    UINT32 amount;
    UINT32 tx0, txOther, rx0;
  };
  const Case cases[] = {{0, 32, 8, 64}, {kDefault, 32, 8, 64}, {10, 16, 16, 16}, {1, 8, 8, 8}};
  std::vector<sim::ZorbeAdapter> adapters;
  // Each case gets its own adapter, so the check that the amount is unavailable before allocation
  // meets an adapter with no rings.
  for (size_t i = 0; i < std::size(cases); ++i) adapters.push_back(addZorbe(kQxc));
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].amount);
    OXL_ADAPTER_HANDLE h = open(adapters[i], ZORBE_INIT_DRIVER);
    ASSERT_NE(h, nullptr);
    UINT32 amount = 0;
    EXPECT_EQ(OxlGetTxResourceAllocationAmount(h, &amount), kUnavailable);
    EXPECT_EQ(amount, 0u);
    ASSERT_EQ(OxlAllocateTransmitResources(h, cases[i].amount, nullptr), 0u);
    ASSERT_EQ(OxlAllocateReceiveResources(h, cases[i].amount, nullptr), 0u);
    EXPECT_EQ(OxlGetTxResourceAllocationAmount(h, &amount), 0u);
    EXPECT_EQ(amount, cases[i].tx0);
    // Queues 1 and 127 stand for the rest: the first after queue 0 and the last of the 128.
    EXPECT_EQ(tx(h, 1).TxDescCount, cases[i].txOther);
    EXPECT_EQ(tx(h, 127).TxDescCount, cases[i].txOther);
    EXPECT_EQ(OxlGetRxResourceAllocationAmount(h, &amount), 0u);
    EXPECT_EQ(amount, cases[i].rx0);
    EXPECT_EQ(rx(h).RxNumBuffers, cases[i].rx0);
    EXPECT_EQ(rx(h, 1).RxDescVirtual, nullptr);  // queue 0 only
    EXPECT_NE(tx(h).TxHeadVirtual, nullptr);
    release(h);
  }
}

// Mended: a count whose ring passes the largest contiguous allocation, or
// whose byte count wraps 32 bits, is refused before anything is allocated.
TEST_P(ZorbeQueues, CountsTooLargeForOneRingAreRefusedBeforeAllocating) {
  const sim::ZorbeAdapter a = addZorbe(kQxc);
  OXL_ADAPTER_HANDLE h = openDriver(a);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(_OxlAllocateTransmitBuffers(h, 8, 0x4000, 0), 0u);
  // A descriptor takes 16 bytes. The first count passes the contiguous limit by eight descriptors,
  // 128 bytes. 0x10000000 * 16 is 2^32, which wraps to a byte count of 0. 0xFFFFFFF9 already wraps
  // to 0 when it is rounded up to a multiple of eight.
  for (UINT32 amount : {OxlGetMaximumContiguousAllocationSize() / 16 + 8, 0x10000000u, 0xFFFFFFF9u}) {
    SCOPED_TRACE(amount);
    EXPECT_EQ(OxlAllocateTransmitResources(h, amount, nullptr), kNoMemory);
    EXPECT_EQ(OxlAllocateReceiveResources(h, amount, nullptr), kNoMemory);
    // A refusal must leave no half-built queue, so the descriptor rings and the buffer arrays that
    // go with them are both checked.
    EXPECT_EQ(tx(h).TxDescVirtual, nullptr);
    EXPECT_EQ(tx(h).BufferIndex, nullptr);
    EXPECT_EQ(rx(h).RxDescVirtual, nullptr);
    EXPECT_EQ(rx(h).RxBuffersVirtual, nullptr);
  }
}

TEST_P(ZorbeQueues, SetUpProgramsTheRingRegistersByteForByte) {
  const sim::ZorbeAdapter a = addZorbe(kQxc);
  OXL_ADAPTER_HANDLE h = openDriver(a);
  ASSERT_NE(h, nullptr);
  // The write-back method and descriptor type are chosen while queue 0 still has no ring. The two
  // calls that select queue 0 then allocate and program its rings with these settings, so moving
  // the choices after them would miss that set-up.
  ASSERT_EQ(OxlSetResourceCalculationMethod(h, OXL_RESOURCE_HEAD_WRITEBACK, TRUE), 0u);
  ASSERT_EQ(OxlSetRxDescriptorType(h, OXL_DESC_ADVANCED), 0u);
  ASSERT_EQ(OxlSetCurrentRxQueue(h, 0), 0u);
  ASSERT_EQ(OxlSetCurrentTxQueue(h, 0), 0u);
  const sim::NicRegisters& r = a.model->registers;
  const ZORBE_RX_CONTROL_STRUCT& q = rx(h);
  const ZORBE_TX_CONTROL_STRUCT& t = tx(h);
  struct Expect {
    UINT32 offset;
    UINT32 value;
  };
  // Ring lengths are in bytes: 64 * 16 = 1024 for receive and 32 * 16 = 512 for transmit, from the
  // default counts. 0x01018 holds 63, the last receive index, while the transmit tail at 0x06018
  // stays 0 because nothing is queued. The head write-back address is split over two registers,
  // with bit 0 of the low one set as well.
  const Expect expects[] = {
      {0x01000, static_cast<UINT32>(q.RxDescPhysical)}, {0x01004, static_cast<UINT32>(q.RxDescPhysical >> 32)},
      {0x01008, 64 * 16},                                {0x01010, 0},
      {0x01018, 63},                                     {0x01028, 1u << 25},
      {0x02100, 16 | 1u << 25},                          {0x05080, 0x702},
      {0x0F000, 0x19000000},                             {0x06000, static_cast<UINT32>(t.TxDescPhysical)},
      {0x06008, 32 * 16},                                {0x06010, 0},
      {0x06018, 0},                                      {0x06028, 1u << 25},
      {0x06038, static_cast<UINT32>(t.TxHeadPhysical) | 1}, {0x0603C, static_cast<UINT32>(t.TxHeadPhysical >> 32)},
  };
  for (const Expect& e : expects) EXPECT_EQ(r.value(e.offset), e.value) << std::hex << e.offset;
  EXPECT_EQ(q.HeadOffset, 0x01010u);
  EXPECT_EQ(t.TailOffset, 0x06018u);
  // Every receive descriptor is armed with its buffer, in both halves.
  for (UINT32 i = 0; i < q.RxDescCount; ++i) {
    // inMemory yields the 16-byte descriptor as four dwords, so d[0] and d[2] are the low dwords
    // of its two 64-bit halves.
    const auto d = inMemory(q.RxDescPhysical + 16 * i);
    EXPECT_EQ(d[0], static_cast<UINT32>(q.RxBuffersPhysical[i])) << i;
    EXPECT_EQ(d[2], static_cast<UINT32>(q.RxBuffersPhysical[i])) << i;
  }
}

// First silicon keeps its ring bit-inverted; the dwords without content
// read all ones.
TEST_P(ZorbeQueues, FirstSiliconArmsItsReceiveRingInverted) {
  const sim::ZorbeAdapter a = addRevision(kQxa, 0);
  OXL_ADAPTER_HANDLE h = openDriver(a);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(OxlSetCurrentRxQueue(h, 0), 0u);
  const ZORBE_RX_CONTROL_STRUCT& q = rx(h);
  for (UINT32 i = 0; i < q.RxDescCount; ++i) {
    // The buffer address sits only in the first half here, unlike the ring in the previous test.
    // Its low and high dwords are each inverted after the split.
    const std::array<UINT32, 4> want = {~static_cast<UINT32>(q.RxBuffersPhysical[i]),
                                        ~static_cast<UINT32>(q.RxBuffersPhysical[i] >> 32), 0xFFFFFFFF, 0xFFFFFFFF};
    EXPECT_EQ(inMemory(q.RxDescPhysical + 16 * i), want) << i;
  }
}

// Selecting a queue without a ring allocates one and returns 0. For transmit, 1 means either that
// the queue already had its ring or that the index is out of range, so the return value alone does
// not tell these apart. Receive reports a bad index as kInvalidHandle instead.
TEST_P(ZorbeQueues, CurrentQueuesAnswerByWhetherTheQueueHadItsRing) {
  const sim::ZorbeAdapter a = addZorbe(kQxc);
  OXL_ADAPTER_HANDLE h = openDriver(a);
  ASSERT_NE(h, nullptr);
  const UINT32 txCount = OxlGetTxQueueCount(h);
  const UINT32 rxCount = OxlGetRxQueueCount(h);
  EXPECT_EQ(txCount, 128u);
  // Queues count from zero, so the count itself is the first index out of range.
  EXPECT_EQ(OxlSetCurrentTxQueue(h, txCount), 1u);
  EXPECT_EQ(OxlSetCurrentRxQueue(h, rxCount), kInvalidHandle);
  EXPECT_EQ(OxlSetCurrentTxQueue(h, 3), 0u);  // allocated here
  EXPECT_EQ(OxlGetCurrentTxQueue(h), 3u);
  EXPECT_TRUE(OxlIsQueueEnabled(h, 3, TRUE));
  EXPECT_EQ(OxlSetCurrentTxQueue(h, 3), 1u);  // had its ring
  EXPECT_EQ(OxlSetCurrentRxQueue(h, 70), 0u);
  EXPECT_EQ(rx(h, 70).RxDescCount, 8u);
  // The offset is 0xC000 + 6 * 0x40 + 8 = 0xC188, and it holds the ring's length in bytes, 8 * 16
  // = 128.
  EXPECT_EQ(a.model->registers.value(0x0C000 + 0x40 * 6 + 0x08), 8u * 16);  // queue 70's block
  EXPECT_EQ(OxlGetCurrentRxQueue(h), 70u);
  // The copy starts zeroed, so a count still at 0 after the refused call shows that no queue's
  // data was handed out.
  ZORBE_TX_CONTROL_STRUCT copy{};
  EXPECT_EQ(OxlGetTxControlStructureForQueue(h, txCount, &copy), 1u);
  EXPECT_EQ(copy.TxDescCount, 0u);
  // This call takes no queue number and answers for the current transmit queue. That is still 3,
  // since selecting receive queue 70 leaves the transmit side alone.
  EXPECT_EQ(OxlGetTxControlStructure(h, &copy), 0u);  // queue 3's
  EXPECT_EQ(copy.TxDescCount, 8u);
  EXPECT_EQ(OxlDisableRxQueue(h, 70), 0u);
  EXPECT_FALSE(OxlIsQueueEnabled(h, 70, FALSE));
  EXPECT_EQ(OxlDisableRxQueue(h, rxCount), 1u);
}

// Mended: the move checks its source as well as its target.
TEST_P(ZorbeQueues, MovingReceiveResourcesChecksBothQueues) {
  const sim::ZorbeAdapter a = addZorbe(kQxc);
  OXL_ADAPTER_HANDLE h = openDriver(a);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(OxlAllocateReceiveResources(h, kDefault, nullptr), 0u);
  const UINT32 count = OxlGetRxQueueCount(h);
  struct Case {
    UINT32 target, source;
    OXL_STATUS status;
  };
  // The order matters: the one successful move comes last because it takes queue 0's ring away.
  // Moving a queue onto itself counts as an invalid handle, whereas source 1 is a valid queue with
  // no ring, since allocation fills queue 0 only, and so gives kNoMemory.
  const Case cases[] = {{count, 0, kInvalidHandle}, {2, count, kInvalidHandle}, {2, 2, kInvalidHandle},
                        {0, 0, kInvalidHandle},     {2, 1, kNoMemory},          {2, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.target << " from " << c.source);
    EXPECT_EQ(OxlMoveAndSetupRxResourcesToQueue(h, c.target, c.source), c.status);
  }
  // The move hands the ring over instead of copying it: queue 0 is left empty, and queue 2 holds
  // the 64 descriptors, becomes current and has its length register programmed.
  EXPECT_EQ(rx(h, 0).RxDescVirtual, nullptr);
  EXPECT_EQ(rx(h, 2).RxDescCount, 64u);
  EXPECT_EQ(OxlGetCurrentRxQueue(h), 2u);
  EXPECT_EQ(a.model->registers.value(rxRing(2) + 0x08), 64u * 16);
}

TEST_P(ZorbeQueues, PacketBuffersSplitByConfiguration) {
  const sim::ZorbeAdapter a = addZorbe(kQxc);
  OXL_ADAPTER_HANDLE h = openDriver(a);
  ASSERT_NE(h, nullptr);
  struct Case {
    UINT32 configuration;
    UINT32 rx[8];
    UINT32 tx[8];
  };
  // qxc: 0x60000 bytes of receive buffer, 0x28000 of transmit buffer.
  const Case cases[] = {
      {1, {0xC000, 0xC000, 0xC000, 0xC000, 0xC000, 0xC000, 0xC000, 0xC000},
       {0x5000, 0x5000, 0x5000, 0x5000, 0x5000, 0x5000, 0x5000, 0x5000}},
      {2, {0x18000, 0x18000, 0x18000, 0x18000, 0, 0, 0, 0}, {0xA000, 0xA000, 0xA000, 0xA000, 0, 0, 0, 0}},
      {0, {0x60000, 0, 0, 0, 0, 0, 0, 0}, {0x28000, 0, 0, 0, 0, 0, 0, 0}},
  };
  // Configuration 1 splits the memory in eight (0x60000 / 8 = 0xC000), 2 in four (0x60000 / 4 =
  // 0x18000) and 0 leaves it whole. Going from eight buffers to four to one also proves that sizes
  // left by the wider split are cleared to zero.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configuration);
    EXPECT_EQ(_OxlZorbeSetNumberOfRxPB(h, c.configuration), 0u);
    EXPECT_EQ(_OxlZorbeSetNumberOfTxPB(h, c.configuration), 0u);
    for (UINT32 i = 0; i < 8; ++i) {
      EXPECT_EQ(a.model->registers.value(0x03C00 + 4 * i), c.rx[i]) << i;
      EXPECT_EQ(a.model->registers.value(0x0CC00 + 4 * i), c.tx[i]) << i;
    }
    // The getter returns the configuration code, not a number of buffers: it gives 1 when there
    // are eight.
    EXPECT_EQ(_OxlZorbeGetNumberOfRxPB(h), c.configuration);
  }
  // Configuration 3 is refused for transmit but accepted for receive, so the two setters do not
  // share one valid range.
  EXPECT_EQ(_OxlZorbeSetNumberOfTxPB(h, 3), 1u);
  EXPECT_EQ(_OxlZorbeSetNumberOfRxPB(h, 3), 0u);
  EXPECT_EQ(_OxlZorbeGetNumberOfRxPB(h), 3u);
  // Round robin with eight FIFOs also clears register 0xCD00.
  ASSERT_EQ(_OxlZorbeSetNumberOfTxPB(h, 1), 0u);
  // Both registers are seeded so the change shows: 0x3 becomes 0x2, which means only bit 0 is
  // cleared and bit 1 survives.
  a.model->registers.set(0x04900, 0x3);
  a.model->registers.set(0x0CD00, 0x20);
  EXPECT_EQ(OxlEnableTxRoundRobinQueue(h), 0u);
  EXPECT_EQ(a.model->registers.value(0x04900), 0x2u);
  EXPECT_EQ(a.model->registers.value(0x0CD00), 0u);
}

TEST_P(ZorbeQueues, FiltersRebuildTheirBits) {
  const sim::ZorbeAdapter a = addZorbe(kQxc);
  OXL_ADAPTER_HANDLE h = openDriver(a);
  ASSERT_NE(h, nullptr);
  const sim::NicRegisters& r = a.model->registers;
  // The register starts with all three filter bits (0x700) and bit 1 set. Each mode replaces the
  // filter bits instead of adding to them, so MPE after UPE reads 0x102 and not 0x302, and bit 1
  // is kept throughout.
  a.model->registers.set(0x05080, 0x702);
  struct Case {
    UINT32 mode;
    UINT32 fctrl;
  };
  const Case cases[] = {{OXL_PROMISCUOUS_MODE_NONE, 0x002}, {OXL_PROMISCUOUS_MODE_UPE, 0x202},
                        {OXL_PROMISCUOUS_MODE_MPE, 0x102}, {OXL_PROMISCUOUS_MODE_BAM, 0x402}, {7, 0x702}};
  for (const Case& c : cases) {
    EXPECT_EQ(OxlSetPromiscuousMode(h, static_cast<OXL_PROMISCUOUS_MODE>(c.mode)), 0u);
    EXPECT_EQ(r.value(0x05080), c.fctrl) << c.mode;
  }
  EXPECT_EQ(OxlSetStoreBadPacket(h, FALSE), 0u);
  EXPECT_EQ(r.value(0x05080), 0x700u);
  ASSERT_EQ(OxlSetCurrentRxQueue(h, 0), 0u);
  // Enabling sets bit 30 and writes 0x8100, the 802.1Q EtherType, into the low half, so 0x12345678
  // becomes 0x52348100. Disabling clears bit 30 only, which leaves 0x12348100.
  a.model->registers.set(0x05088, 0x12345678);
  EXPECT_EQ(OxlSetupVlanFiltering(h, TRUE), 0u);
  EXPECT_EQ(r.value(0x05088), 0x52348100u);
  // Queue 5 is never selected here, yet its bit follows the switch, so the setting reaches beyond
  // the current queue.
  EXPECT_EQ(r.value(rxRing(5) + 0x28) & (1u << 30), 1u << 30);
  struct Vlan {
    UINT32 id;
    BOOLEAN enabled;
  };
  // The ids sit at the edges of 32-bit groups: 0 and 31 share group 0, 32 and 63 share group 1,
  // and 64 opens group 2. 4064 and 4065 both fall in group 127 (4064 / 32 = 127) but differ, so a
  // whole group need not share one state.
  const Vlan vlans[] = {{0, TRUE}, {31, TRUE}, {32, FALSE}, {63, FALSE}, {64, TRUE}, {4064, FALSE}, {4065, TRUE}};
  for (const Vlan& v : vlans) EXPECT_EQ(OxlIsVlanIdEnabled(h, v.id), v.enabled) << v.id;
  EXPECT_EQ(OxlSetupVlanFiltering(h, FALSE), 0u);
  EXPECT_EQ(r.value(0x05088), 0x12348100u);
  EXPECT_EQ(r.value(rxRing(5) + 0x28) & (1u << 30), 0u);
}

TEST_P(ZorbeQueues, PoolsAndReceiveAddressesByGeneration) {
  struct Case {
    UINT16 id;
    UINT32 pools, perPool;
    BOOLEAN contiguous;
  };
  // Either layout covers 128 queues: 16 * 8 or 64 * 2. kQxa must stay first, because the checks
  // below tell the generations apart by index 0.
  const Case cases[] = {{kQxa, 16, 8, FALSE}, {kQxc, 64, 2, TRUE}, {kQxd, 64, 2, TRUE}};
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) adapters.push_back(addZorbe(c.id));
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < adapters.size(); ++i) {
    SCOPED_TRACE(cases[i].id);
    OXL_ADAPTER_HANDLE h = open(adapters[i], ZORBE_INIT_DRIVER);
    ASSERT_NE(h, nullptr);
    const sim::NicRegisters& r = adapters[i].model->registers;
    UINT32 pools = 0, perPool = 0;
    BOOLEAN contiguous = FALSE;
    EXPECT_EQ(OxlGetNoOfVmdqPoolsSupported(h, &pools, &perPool, &contiguous), 0u);
    EXPECT_EQ(pools, cases[i].pools);
    EXPECT_EQ(perPool, cases[i].perPool);
    EXPECT_EQ(contiguous, cases[i].contiguous);
    UINT8 mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(OxlSetRarEntry(h, mac, 3), 0u);
    EXPECT_EQ(OxlSetHwMacAddressPacketClassification(h, TRUE), 0u);
    UINT8 got[6] = {};
    UINT64 pool = 0;
    BOOLEAN valid = FALSE;
    EXPECT_EQ(OxlGetRarEntry(h, 3, got, &pool, &valid), 0u);
    EXPECT_EQ(std::memcmp(got, mac, 6), 0);
    EXPECT_TRUE(valid);
    // The first generation reports the pool as a number, 3, while the later ones report a bit
    // mask, 1 << 3 = 8.
    EXPECT_EQ(pool, i == 0 ? 3u : UINT64{1} << 3);
    EXPECT_EQ(OxlGetRarEntry(h, hw(h)->mac.num_rar_entries, got, &pool, &valid), 1u);
    if (i == 0) {
      EXPECT_EQ(r.value(0x0581C) & 3, 1u);
      EXPECT_EQ(r.value(0x02F00) & 0x20, 0x20u);
    } else {
      EXPECT_EQ(r.value(0x05818) & 0xF, 8u);
      EXPECT_EQ(r.value(0x051B0), 1u);
      EXPECT_EQ(r.value(0x051E0), 0xFFFFFFFFu);
      EXPECT_EQ(r.value(0x051E4), 0xFFFFFFFFu);
      EXPECT_EQ(r.value(0x0A600 + 8 * 40), 0u);
      // Entry 40 has just bit 40 set in its 64-bit pool mask. As 40 = 32 + 8, that is bit 8 of the
      // upper dword, with the lower dword zero.
      EXPECT_EQ(r.value(0x0A604 + 8 * 40), 1u << 8);
      EXPECT_EQ(OxlSetHwMacAddressPacketClassification(h, FALSE), 0u);
      EXPECT_EQ(r.value(0x051E0), 0u);
      EXPECT_EQ(r.value(0x05818) & 8, 0u);
    }
    release(h);
  }
}

// The example layout: 100 packets of 1500 bytes over 32 queues of 16 KB
// buffers.
TEST_P(ZorbeQueues, BlastAllocationLaysOutQueuesSlotsAndBuffers) {
  const sim::ZorbeAdapter a = addZorbe(kQxa);
  OXL_ADAPTER_HANDLE h = openDriver(a);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(OxlGetTxQueueCount(h), 32u);
  // The count is read as a request and written back as what was laid out. 100 packets over 32
  // queues need 4 each, which rounds up to 8 descriptors, so 8 * 32 = 256 comes back.
  UINT32 packets = 100;
  ASSERT_EQ(OxlAllocateTxBlastResources(h, 1500, &packets), 0u);
  EXPECT_EQ(packets, 256u);
  EXPECT_EQ(tx(h, 0).TxDescCount, 8u);
  EXPECT_EQ(tx(h, 31).TxDescCount, 8u);
  EXPECT_EQ(h->TxControl.Count, 32u);
  ASSERT_NE(h->TxControl.BlastAllocInfo, nullptr);
  EXPECT_EQ(h->TxControl.BlastAllocInfo->PacketIndex, 0u);
  // A buffer holds whole slots only: 16384 / 1536 is a little over 10, so 10 fit.
  EXPECT_EQ(h->TxControl.BlastAllocInfo->PacketsPerBuffer, 10u);
  EXPECT_EQ(h->TxControl.BlastAllocInfo->MaxPacketSize, 1536u);
  // Mended: a slot larger than a pool buffer is refused before any division,
  // and so are more descriptors than a queue takes; defaults come back.
  for (UINT32 size : {0x4001u, 0x10000u}) {
    packets = 100;
    EXPECT_EQ(OxlAllocateTxBlastResources(h, size, &packets), kNotEnoughSpace) << size;
    EXPECT_EQ(h->TxControl.BlastAllocInfo, nullptr);
    EXPECT_EQ(tx(h, 0).TxDescCount, 32u);
  }
  // Spread over 32 queues this asks for 0x10001 descriptors each, so the refusal comes from the
  // queue limit and not from the small 64-byte packets.
  packets = 0x10001 * 32;
  EXPECT_EQ(OxlAllocateTxBlastResources(h, 64, &packets), kNotEnoughSpace);
}

TEST_P(ZorbeQueues, ResourceMethodsAndOffloadSwitch) {
  const sim::ZorbeAdapter a = addZorbe(kQxc);
  OXL_ADAPTER_HANDLE h = openDriver(a);
  ASSERT_NE(h, nullptr);
  // The results are bit masks: three methods for transmit and two for receive. Head write-back is
  // refused for receive just below.
  EXPECT_EQ(OxlGetSupportedResourceMethods(h, TRUE), 7u);
  EXPECT_EQ(OxlGetSupportedResourceMethods(h, FALSE), 3u);
  EXPECT_EQ(OxlSetResourceCalculationMethod(h, OXL_RESOURCE_HEAD_WRITEBACK, FALSE), 1u);
  EXPECT_EQ(OxlSetResourceCalculationMethod(h, static_cast<OXL_RESOURCE_METHOD>(3), TRUE), 1u);
  EXPECT_EQ(OxlSetTxDescriptorType(h, static_cast<OXL_DESCRIPTOR_TYPE>(2)), 1u);
  // Marking every offload as supported keeps the supported set from deciding the results below.
  // Each request is built from the saved flags: passing them unchanged is refused as not
  // supported, IPsec together with MACsec fails, and adding RSS or TSO succeeds.
  h->OffloadInfo.SupportedOffload = 0xFFFFFFFF;
  const UINT32 before = h->OffloadInfo.EnabledOffload;
  EXPECT_EQ(h->NdiFunctions.OxlFuncSetOffloadMode(h, before), OxlCodeValue(OXL_CODE_FEATURE_NOT_SUPPORTED));
  EXPECT_EQ(h->NdiFunctions.OxlFuncSetOffloadMode(h, before | OXL_OFFLOAD_IPSEC | OXL_OFFLOAD_MACSEC),
            OxlCodeValue(OXL_CODE_INITIALIZATION_FAILED));
  EXPECT_EQ(h->NdiFunctions.OxlFuncSetOffloadMode(h, before | OXL_OFFLOAD_RSS), 0u);
  EXPECT_EQ(OxlSetOffloadMode(h, before | OXL_OFFLOAD_TSO), 0u);
  EXPECT_EQ(a.model->registers.value(kHlreg0) & 0x401, 0x401u);
}

// Both modes have the driver present, which these tests need because rings cannot be allocated
// without it.
INSTANTIATE_TEST_SUITE_P(Modes, ZorbeQueues, testing::Values(Mode::Driver, Mode::DirectWithDriver), modeName);

// Without the driver there is no DMA memory for rings or the pool.
TEST_F(ZorbeTest, WithoutTheDriverNothingIsAllocated) {
  const sim::ZorbeAdapter a = addZorbe(kQxc);
  ASSERT_EQ(startIn(Mode::Driverless), 0u);
  // Opening still succeeds without the driver; only the calls that need ring memory fail. That
  // includes selecting a receive queue, since it would have to allocate the missing ring.
  OXL_ADAPTER_HANDLE h = open(a);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(OxlAllocateTransmitResources(h, kDefault, nullptr), kNoMemory);
  EXPECT_EQ(OxlAllocateReceiveResources(h, kDefault, nullptr), kNoMemory);
  EXPECT_EQ(OxlSetCurrentRxQueue(h, 0), kNoMemory);
}

}  // namespace
}  // namespace oxltest
