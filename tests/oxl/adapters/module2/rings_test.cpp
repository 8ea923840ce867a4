// The test path in DMA memory (so with the driver): both rings as start
// programs them, frames looped back by the MAC and confirmed, the free and
// pending counts, the packet list, and the two statistics records.
#include <algorithm>
#include <array>
#include <cstring>

#include "oxl/device/oxl_forwarders.h"
#include "tests/oxl/adapters/module2/zorb_test.h"

namespace oxltest {
namespace {

constexpr UINT32 kTdbal = 0x0608;
constexpr UINT32 kTdlen = 0x0610;
constexpr UINT32 kTdh = 0x0618;
constexpr UINT32 kTdt = 0x0620;
constexpr UINT32 kRdbal = 0x0118;
constexpr UINT32 kRdlen = 0x0120;
constexpr UINT32 kRdh = 0x0128;
constexpr UINT32 kRdt = 0x0130;
constexpr UINT32 kRing = 64;
constexpr UINT32 kBuffer = 16384;
constexpr UINT32 kDataEop = 0x09100000;
constexpr UINT32 kData = 0x08100000;

class ZorbRings : public ZorbTest {
 protected:
  // Started with both units on; frames come back through MAC loopback
  // unless they are to go to the wire.
  void startRunning(bool loopback = true) {
    declare();
    ASSERT_EQ(startAdapter(), 0u);
    if (loopback) {
      OXL_LINK_SETTINGS settings{};
      settings.Size = sizeof settings;
      settings.LoopbackMode = OXL_LOOPBACK_MODE_MAC;
      ASSERT_EQ(OxlResetLink(handle, &settings, nullptr), 0u);
    }
    ASSERT_EQ(OxlSetTransmitUnit(handle, TRUE), 0u);
    ASSERT_EQ(OxlSetReceiveUnit(handle, TRUE), 0u);
  }
  ZORB_TX_CONTROL_STRUCT tx() {
    ZORB_TX_CONTROL_STRUCT t{};
    EXPECT_EQ(OxlGetTxControlStructure(handle, &t), 0u);
    return t;
  }
  ZORB_RX_CONTROL_STRUCT rx() {
    ZORB_RX_CONTROL_STRUCT r{};
    EXPECT_EQ(OxlGetRxControlStructure(handle, &r), 0u);
    return r;
  }
  // A descriptor's 16 bytes as the MAC sees them.
  uint8_t* descriptor(OXL_PHYSICAL_ADDRESS ring, UINT32 index) {
    return machine.memory().ram(ring + uint64_t{16} * index, 16);
  }
  uint8_t* buffer(OXL_PHYSICAL_ADDRESS physical) { return machine.memory().ram(physical, kBuffer); }
  static UINT32 dword(const uint8_t* d, UINT32 at) {
    UINT32 v = 0;
    std::memcpy(&v, d + at, 4);
    return v;
  }
  static UINT64 quad(const uint8_t* d, UINT32 at) {
    UINT64 v = 0;
    std::memcpy(&v, d + at, 8);
    return v;
  }
  static std::vector<UINT8> frame(UINT32 length, UINT8 seed) {
    std::vector<UINT8> f(length);
    for (UINT32 i = 0; i < length; ++i) f[i] = static_cast<UINT8>(seed + 7 * i);
    return f;
  }
  OXL_STATUS send(const std::vector<UINT8>& f, UINT32* flags = nullptr) {
    return OxlTransmitData(handle, const_cast<UINT8*>(f.data()), static_cast<UINT32>(f.size()), flags);
  }
  OXL_STATUS sendAndConfirm(const std::vector<UINT8>& f) {
    return OxlTransmitDataAndConfirm(handle, const_cast<UINT8*>(f.data()), static_cast<UINT32>(f.size()), 10,
                                     nullptr);
  }
  // The next received frame (its bytes, its end-of-packet flag).
  OXL_STATUS receive(std::vector<UINT8>& bytes, UINT32* flags = nullptr) {
    bytes.assign(kBuffer, 0);
    UINT32 length = kBuffer;
    const OXL_STATUS status = OxlReceiveData(handle, bytes.data(), &length, flags);
    bytes.resize(status == 0 ? length : 0);
    return status;
  }
};

TEST_P(ZorbRings, StartProgramsBothRingsAndAnAllocationRoundsToEight) {
  declare();
  ASSERT_EQ(startAdapter(), 0u);
  const ZORB_TX_CONTROL_STRUCT t = tx();
  const ZORB_RX_CONTROL_STRUCT r = rx();
  EXPECT_EQ(t.TxDescCount, kRing);
  EXPECT_EQ(t.TxBuffersCount, kRing);
  EXPECT_EQ(r.RxDescCount, kRing);
  EXPECT_EQ(r.RxNumBuffers, kRing);
  EXPECT_EQ(t.TxDescPhysical % 4096, 0u);
  EXPECT_EQ(r.RxDescPhysical % 4096, 0u);
  struct Ring {
    UINT32 base;
    OXL_PHYSICAL_ADDRESS physical;
    UINT32 head, tail;
  } rings[] = {{kTdbal, t.TxDescPhysical, kTdh, kTdt}, {kRdbal, r.RxDescPhysical, kRdh, kRdt}};
  for (const Ring& ring : rings) {
    SCOPED_TRACE(ring.base);
    EXPECT_EQ(registers().value(ring.base), static_cast<UINT32>(ring.physical));
    EXPECT_EQ(registers().value(ring.base + 4), static_cast<UINT32>(ring.physical >> 32));
    EXPECT_EQ(registers().value(ring.base + 8), kRing * 16);
    EXPECT_EQ(registers().value(ring.head), 0u);
  }
  EXPECT_EQ(registers().value(kTdt), 0u);
  EXPECT_EQ(registers().value(kRdt), kRing - 1);  // every receive descriptor is the MAC's
  for (UINT32 i = 0; i < kRing; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(quad(descriptor(r.RxDescPhysical, i), 0), r.RxBuffersPhysical[i]);
    EXPECT_EQ(quad(descriptor(r.RxDescPhysical, i), 8), 0u);
    EXPECT_EQ(quad(descriptor(t.TxDescPhysical, i), 0) | quad(descriptor(t.TxDescPhysical, i), 8), 0u);
  }
  UINT32 amount = 0;
  EXPECT_EQ(OxlGetTxResourceAllocationAmount(handle, &amount), 0u);
  EXPECT_EQ(amount, kRing);
  EXPECT_EQ(OxlGetRxResourceAllocationAmount(handle, &amount), 0u);
  EXPECT_EQ(amount, kRing);

  // Freed, nothing can be sent; 10 descriptors asked for become 16, and a
  // ring that exists is kept.
  EXPECT_EQ(OxlFreeTransmitResources(handle), 0u);
  EXPECT_EQ(tx().TxDescCount, 0u);
  EXPECT_EQ(tx().TxDescVirtual, nullptr);
  EXPECT_EQ(send(frame(60, 1)), kUnavailable);
  EXPECT_EQ(OxlAllocateTransmitResources(handle, 10, nullptr), 0u);
  EXPECT_EQ(tx().TxDescCount, 16u);
  EXPECT_EQ(tx().TxBuffersCount, 16u);
  EXPECT_EQ(OxlAllocateTransmitResources(handle, 100, nullptr), 0u);
  EXPECT_EQ(tx().TxDescCount, 16u);
  // The next start programs the ring there is.
  EXPECT_EQ(OxlStopAdapter(handle), 0u);
  EXPECT_EQ(OxlStartAdapter(handle), 0u);
  EXPECT_EQ(registers().value(kTdlen), 16u * 16);
  EXPECT_EQ(registers().value(kRdlen), kRing * 16);
}

// A DMA pool too small for a direction's buffers: that direction's
// resources are all given back and start says why, again at the next try
// rather than taking the adapter for running.
TEST_P(ZorbRings, ABufferThatCannotBeHadFreesItsDirection) {
  struct Case {
    const char* name;
    uint64_t pool;
    UINT32 transmitRing;
  } cases[] = {{"transmit buffers", 256 << 10, 0}, {"receive buffers", 1536 << 10, kRing}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    sim::ZorbAdapterDeclaration d;
    d.bus = static_cast<UINT8>(0x10 + i);
    parts = sim::addZorbAdapter(machine, d);
    sim::setDmaPool(machine, {sim::kDmaAbove4GiB + i * sim::kLargeDmaPool, cases[i].pool});
    OXL_STATUS status = 0;
    if (i == 0) {
      ASSERT_NE(startAndOpen(kStarts, &status), nullptr);
    } else {
      handle = open(parts.function, kStarts, &status);
      ASSERT_NE(handle, nullptr);
    }
    EXPECT_EQ(OxlStartAdapter(handle), OxlCodeValue(OXL_CODE_NO_MEMORY));
    EXPECT_TRUE(shared()->adapter_stopped);
    EXPECT_EQ(OxlStartAdapter(handle), OxlCodeValue(OXL_CODE_NO_MEMORY));
    EXPECT_EQ(model().registers.resets(), 1u);  // the hardware was initialised once
    EXPECT_EQ(tx().TxDescCount, cases[i].transmitRing);
    EXPECT_EQ(rx().RxDescCount, 0u);
    EXPECT_EQ(rx().RxBuffersVirtual, nullptr);
    EXPECT_EQ(release(handle), 0u);
    EXPECT_TRUE(leftBehind().empty());
  }
}

// More frames than either ring holds, so both wrap; each is confirmed by
// its done bit and comes back whole.
TEST_P(ZorbRings, LoopedFramesComeBackConfirmed) {
  ASSERT_NO_FATAL_FAILURE(startRunning());
  for (UINT32 i = 0; i < kRing + 6; ++i) {
    SCOPED_TRACE(i);
    const std::vector<UINT8> sent = frame(60 + i, static_cast<UINT8>(i));
    ASSERT_EQ(sendAndConfirm(sent), 0u);
    UINT32 pending = 0;
    EXPECT_EQ(OxlGetReceiveResourceCount(handle, &pending), 0u);
    EXPECT_EQ(pending, 1u);
    std::vector<UINT8> got;
    UINT32 flags = 0;
    ASSERT_EQ(receive(got, &flags), 0u);
    EXPECT_EQ(got, sent);
    EXPECT_EQ(flags, 1u);
  }
  // Nothing more: unavailable, and the descriptor is still handed out.
  const ZORB_RX_CONTROL_STRUCT r = rx();
  EXPECT_EQ(r.RxDescTailIndex, 6u);
  UINT8 none[16] = {};
  UINT32 length = sizeof none;
  OXL_GENERIC_DESCRIPTOR d{};
  EXPECT_EQ(OxlReceiveDataAndDescriptor(handle, none, &length, nullptr, &d), kUnavailable);
  EXPECT_EQ(d.LowPart.QuadWord, r.RxBuffersPhysical[6]);
  EXPECT_EQ(model().rings().dropped, 0u);
  EXPECT_TRUE(model().rings().wire.empty());
  EXPECT_TRUE(machine.violations().empty());
}

TEST_P(ZorbRings, AFrameTheMacNeverTakesTimesOutOnTheVirtualClock) {
  ASSERT_NO_FATAL_FAILURE(startRunning());
  ASSERT_EQ(OxlSetTransmitUnit(handle, FALSE), 0u);
  const std::vector<UINT8> f = frame(60, 1);
  const uint64_t start = machine.clock().now();
  EXPECT_EQ(OxlTransmitDataAndConfirm(handle, const_cast<UINT8*>(f.data()), 60, 50, nullptr),
            OxlCodeValue(OXL_CODE_TRANSMIT_TIMEOUT));
  EXPECT_GE(machine.clock().now() - start, 50 * sim::kMicrosecond);
}

// Bit 0 of the flags asks for end of packet; a caller's descriptor that is
// not a data descriptor goes into the ring as given.
TEST_P(ZorbRings, TheFlagsAndTheCallersDescriptorsMakeTheDescriptors) {
  ASSERT_NO_FATAL_FAILURE(startRunning());
  const ZORB_TX_CONTROL_STRUCT t = tx();
  const std::vector<UINT8> first = frame(kBuffer, 1);
  const std::vector<UINT8> second = frame(100, 2);
  UINT32 more = 0;
  UINT32 last = 1;
  ASSERT_EQ(send(first, &more), 0u);
  ASSERT_EQ(send(second, &last), 0u);
  EXPECT_EQ(dword(descriptor(t.TxDescPhysical, 0), 8), kData | kBuffer);
  EXPECT_EQ(dword(descriptor(t.TxDescPhysical, 1), 8), kDataEop | 100);
  EXPECT_EQ(quad(descriptor(t.TxDescPhysical, 1), 0), t.TxBuffersPhysical[1]);
  // One frame of both parts, longer than a receive buffer: two descriptors,
  // the end of packet on the second.
  std::vector<UINT8> got;
  UINT32 flags = 1;
  ASSERT_EQ(receive(got, &flags), 0u);
  EXPECT_EQ(got, first);
  EXPECT_EQ(flags, 0u);
  ASSERT_EQ(receive(got, &flags), 0u);
  EXPECT_EQ(got, second);
  EXPECT_EQ(flags, 1u);

  OXL_GENERIC_DESCRIPTOR own{};
  own.LowPart.QuadWord = 0x1122334455667788;
  own.HighPart.LowDword = 0x08000000;  // report status, type 0
  ASSERT_EQ(OxlTransmitDescriptor(handle, &own), 0u);
  const uint8_t* d = descriptor(t.TxDescPhysical, 2);
  EXPECT_EQ(quad(d, 0), 0x1122334455667788u);
  EXPECT_EQ(dword(d, 8), 0x08000000u);
  EXPECT_EQ(d[12] & 1, 1);  // taken by the MAC
  EXPECT_EQ(registers().value(kTdt), 3u);
  EXPECT_EQ(receive(got), kUnavailable);  // it carried no frame
  EXPECT_EQ(OxlTransmitDescriptor(handle, nullptr), 1u);
}

// From head and tail by default (none free when either names no descriptor
// of the ring), from the descriptors' written-back state with that method.
TEST_P(ZorbRings, FreeTransmitDescriptorsByHeadAndTailOrWriteBack) {
  ASSERT_NO_FATAL_FAILURE(startRunning(false));
  struct Case {
    UINT32 head, tail, free;
  } cases[] = {{5, 5, kRing}, {3, 10, 57}, {10, 3, 7}, {0, kRing - 1, 1},
               {kRing + 16, 10, 0}, {3, kRing + 6, 0}, {0xFFFFFFFF, 0xFFFFFFFF, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.head << " " << c.tail);
    registers().set(kTdh, c.head);
    registers().set(kTdt, c.tail);
    UINT32 free = 0;
    EXPECT_EQ(OxlGetTransmitResourceCount(handle, &free), 0u);
    EXPECT_EQ(free, c.free);
  }
  registers().set(kTdh, 0);
  registers().set(kTdt, 0);

  handle->TxResourceMethod = OXL_RESOURCE_WRITEBACK;
  ASSERT_EQ(OxlSetTransmitUnit(handle, FALSE), 0u);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(send(frame(60, 1)), 0u);
  UINT32 free = 0;
  EXPECT_EQ(OxlGetTransmitResourceCount(handle, &free), 0u);
  EXPECT_EQ(free, kRing - 5);  // the five not yet done end the walk
  ASSERT_EQ(OxlSetTransmitUnit(handle, TRUE), 0u);
  EXPECT_EQ(OxlGetTransmitResourceCount(handle, &free), 0u);
  EXPECT_EQ(free, kRing);
  EXPECT_EQ(OxlGetTransmitResourceCount(handle, nullptr), 1u);
}

TEST_P(ZorbRings, TransmitNeedsThreeFreeDescriptors) {
  ASSERT_NO_FATAL_FAILURE(startRunning(false));
  for (OXL_RESOURCE_METHOD method : {OXL_RESOURCE_DEFAULT, OXL_RESOURCE_WRITEBACK}) {
    SCOPED_TRACE(method);
    handle->TxResourceMethod = method;
    ASSERT_EQ(OxlSetTransmitUnit(handle, FALSE), 0u);
    for (UINT32 i = 0; i < kRing - 2; ++i) ASSERT_EQ(send(frame(60, 1)), 0u) << i;
    const uint64_t tailWrites = registers().writes(kTdt);
    EXPECT_EQ(send(frame(60, 1)), kUnavailable);
    EXPECT_EQ(registers().writes(kTdt), tailWrites);
    ASSERT_EQ(OxlSetTransmitUnit(handle, TRUE), 0u);
    EXPECT_EQ(send(frame(60, 1)), 0u);
  }
  EXPECT_EQ(model().rings().wire.size(), 2 * kRing - 2);
}

TEST_P(ZorbRings, AFrameLongerThanItsDescriptorsBufferIsRefused) {
  ASSERT_NO_FATAL_FAILURE(startRunning());
  std::vector<UINT8> f = frame(kBuffer + 1, 3);
  const uint64_t tailWrites = registers().writes(kTdt);
  EXPECT_EQ(send(f), OxlCodeValue(OXL_CODE_PACKET_TOO_LARGE));
  EXPECT_EQ(registers().writes(kTdt), tailWrites);
  f.pop_back();
  EXPECT_EQ(sendAndConfirm(f), 0u);
  std::vector<UINT8> got;
  ASSERT_EQ(receive(got), 0u);
  EXPECT_EQ(got, f);
}

// The copy is bounded by the caller's length, the received length and the
// descriptor's buffer, whatever the descriptor claims.
TEST_P(ZorbRings, TheReceiveCopyIsBoundedByTheBufferAsWell) {
  ASSERT_NO_FATAL_FAILURE(startRunning());
  const ZORB_RX_CONTROL_STRUCT r = rx();
  struct Case {
    UINT16 received;
    UINT32 asked;
    UINT32 copied;
  } cases[] = {{0xFFFF, 0x10000, kBuffer}, {100, 40, 40}, {100, 1000, 100}};
  for (UINT32 i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.received);
    uint8_t* bytes = buffer(r.RxBuffersPhysical[i]);
    for (UINT32 j = 0; j < kBuffer; ++j) bytes[j] = static_cast<uint8_t>(i + 13 * j);
    uint8_t* d = descriptor(r.RxDescPhysical, i);
    d[8] = static_cast<uint8_t>(c.received);
    d[9] = static_cast<uint8_t>(c.received >> 8);
    d[12] = 0x3;  // done, end of packet
    std::vector<UINT8> out(0x10000 + 1, 0xEE);
    UINT32 length = c.asked;
    EXPECT_EQ(OxlReceiveData(handle, out.data(), &length, nullptr), 0u);
    EXPECT_EQ(length, c.copied);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + c.copied, bytes));
    EXPECT_EQ(out[c.copied], 0xEE);
    // Given back to the MAC.
    EXPECT_EQ(quad(d, 8), 0u);
    EXPECT_EQ(registers().value(kRdt), i);
  }
}

// A whole ring's worth would leave head equal to tail, an empty ring to the
// MAC: one fewer goes, in one tail write.
TEST_P(ZorbRings, ABurstOfTheRingsSizeSendsOneFewer) {
  ASSERT_NO_FATAL_FAILURE(startRunning(false));
  std::vector<UINT8> packets;
  for (UINT8 p = 0; p < 4; ++p) {
    const std::vector<UINT8> f = frame(100, p);
    packets.insert(packets.end(), f.begin(), f.end());
  }
  const uint64_t tailWrites = registers().writes(kTdt);
  UINT32 count = kRing;
  EXPECT_EQ(OxlTransmitPackets(handle, 0, packets.data(), 400, 100, &count), 0u);
  EXPECT_EQ(count, kRing - 1);
  EXPECT_EQ(registers().writes(kTdt), tailWrites + 1);
  EXPECT_EQ(registers().value(kTdt), kRing - 1);
  EXPECT_EQ(tx().TxNextAvailDesc, kRing - 1);
  const std::vector<std::vector<uint8_t>>& wire = model().rings().wire;
  ASSERT_EQ(wire.size(), kRing - 1);
  for (UINT32 i = 0; i < wire.size(); ++i)
    EXPECT_EQ(wire[i], frame(100, static_cast<UINT8>(i % 4))) << i;

  // The count is lowered to the descriptors free.
  ASSERT_EQ(OxlSetTransmitUnit(handle, FALSE), 0u);
  for (UINT32 i = 0; i < kRing - 4; ++i) ASSERT_EQ(send(frame(60, 1)), 0u);
  count = 10;
  EXPECT_EQ(OxlTransmitPackets(handle, 0, packets.data(), 400, 100, &count), 0u);
  EXPECT_EQ(count, 4u);
}

// The tail register names the first descriptor to fill, so one outside the
// ring is refused; a packet that would run past the data starts it over.
TEST_P(ZorbRings, ThePacketListKeepsToTheRingAndToItsData) {
  ASSERT_NO_FATAL_FAILURE(startRunning(false));
  ASSERT_EQ(OxlSetTransmitUnit(handle, FALSE), 0u);
  const ZORB_TX_CONTROL_STRUCT t = tx();
  const std::vector<UINT8> data = frame(160, 9);
  UINT32 count = 3;
  // The device layer passes only whole multiples of the packet size: the
  // module's own bound is reached through its slot.
  ASSERT_EQ(handle->NdiFunctions.OxlFuncLoadPackets(handle, 0, const_cast<UINT8*>(data.data()), 160, 64, &count), 0u);
  EXPECT_EQ(count, 3u);
  const UINT32 offsets[] = {0, 64, 0};
  for (UINT32 i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const uint8_t* d = descriptor(t.TxDescPhysical, i);
    EXPECT_EQ(dword(d, 8), kDataEop | 64);
    EXPECT_EQ(quad(d, 0), t.TxBuffersPhysical[i]);
    EXPECT_TRUE(std::equal(data.begin() + offsets[i], data.begin() + offsets[i] + 64, buffer(quad(d, 0))));
  }
  EXPECT_EQ(registers().value(kTdt), 0u);  // loading moves no tail

  registers().set(kTdt, kRing);
  const uint64_t tailWrites = registers().writes(kTdt);
  count = 1;
  EXPECT_EQ(OxlLoadPackets(handle, 0, const_cast<UINT8*>(data.data()), 128, 64, &count), kUnavailable);
  EXPECT_EQ(OxlTransmitPackets(handle, 0, const_cast<UINT8*>(data.data()), 128, 64, &count), kUnavailable);
  EXPECT_EQ(registers().writes(kTdt), tailWrites);
  registers().set(kTdt, 0);
}

TEST_P(ZorbRings, StatisticsAccumulateInBothRecordsUntilCleared) {
  ASSERT_NO_FATAL_FAILURE(startRunning());
  for (UINT32 length : {60u, 100u, 200u}) {
    ASSERT_EQ(sendAndConfirm(frame(length, 1)), 0u);
    std::vector<UINT8> got;
    ASSERT_EQ(receive(got), 0u);
  }
  registers().set(0x2128, 0x10);  // a 64-bit pair: Stats 22
  registers().set(0x212C, 0x1);
  registers().set(0x21D8, 7);  // the last 32-bit counter

  std::array<UINT64, 60> out{};
  EXPECT_EQ(OxlGetAdapterStatistics(handle, out.data(), 400), OxlCodeValue(OXL_CODE_NOT_ENOUGH_SPACE));
  EXPECT_EQ(registers().value(0x21D8), 0u);  // read all the same

  std::array<UINT64, 42> stats{};
  stats[0] = 3;    // packets received
  stats[1] = 360;  // octets received
  stats[17] = 3;   // packets sent
  stats[18] = 360;
  stats[22] = 0x100000010;
  stats[41] = 7;
  EXPECT_EQ(OxlGetAdapterStatistics(handle, out.data(), 336), 0u);
  EXPECT_TRUE(std::equal(stats.begin(), stats.end(), out.begin()));
  std::array<UINT64, 60> perRegister{};
  perRegister[0] = 3;
  perRegister[2] = 360;
  perRegister[26] = 3;
  perRegister[28] = 360;
  perRegister[36] = 0x10;
  perRegister[37] = 0x1;
  perRegister[59] = 7;
  EXPECT_EQ(OxlGetAdapterStatistics(handle, out.data(), 480), 0u);
  EXPECT_EQ(out, perRegister);
  EXPECT_EQ(OxlGetAdapterStatistics(handle, nullptr, 336), 1u);

  registers().set(0x2068, 4);
  EXPECT_EQ(OxlGetHwStatFailures(handle), 4u);
  registers().set(0x2068, 2);
  EXPECT_EQ(OxlGetHwStatFailures(handle), 6u);

  // The packet counters alone, by direction.
  ASSERT_EQ(sendAndConfirm(frame(60, 1)), 0u);
  EXPECT_EQ(OxlUpdateTxRxStatistics(handle, TRUE, FALSE), 0u);
  const OXL_ZORB_INTERFACE* zorb = _OxlZxmInterface(handle);
  EXPECT_EQ(zorb->Stats[17], 4u);
  EXPECT_EQ(zorb->Stats[0], 3u);
  EXPECT_EQ(zorb->Stats[18], 360u);
  EXPECT_EQ(OxlUpdateTxRxStatistics(handle, FALSE, TRUE), 0u);
  EXPECT_EQ(zorb->Stats[0], 4u);

  registers().set(0x2050, 9);
  EXPECT_EQ(OxlClearAdapterStatistics(handle), 0u);
  EXPECT_EQ(registers().value(0x2050), 0u);  // cleared in the MAC too
  EXPECT_TRUE(std::all_of(std::begin(zorb->Stats), std::end(zorb->Stats), [](UINT64 v) { return v == 0; }));
  EXPECT_TRUE(
      std::all_of(std::begin(zorb->RegisterStats), std::end(zorb->RegisterStats), [](UINT64 v) { return v == 0; }));
}

INSTANTIATE_TEST_SUITE_P(DriverModes, ZorbRings, ZORB_DRIVER_MODES);

}  // namespace
}  // namespace oxltest
