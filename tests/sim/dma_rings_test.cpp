// The DMA ring engine on a register layout of its own (not a family's):
// transmit descriptors of the three formats walked by physical address with
// their done bits, head and head write-back, frames sent or looped back,
// receive write-backs in both formats with frames split over buffers, the
// filter, the counters, and each protocol violation.
#include <cstring>

#include "sim/models/dma_rings.h"
#include "tests/sim/register_file_test.h"

namespace simtest {
namespace {

constexpr uint64_t kDma = 0x20000000;
constexpr uint32_t kTxBase = 0x100, kRxBase = 0x200;
constexpr uint32_t kTxControl = 0x300, kRxControl = 0x304, kSent = 0x308, kTaken = 0x30C;
constexpr uint32_t kFormat = 0x310, kAddresses = 0x400;
constexpr uint32_t kOn = 1u << 0;

// Sets up one transmit and one receive queue, both switched on, over a 1 MiB DMA pool at kDma.
// Tests build descriptors by hand, start transmission by writing the tail or pass a frame to
// receive(), and read the outcome from descriptors, registers and the rings object.
class DmaRingsTest : public RegisterFileTest {
 protected:
  DmaRingsTest() {
    machine.memory().addDmaPool(kDma, 1 << 20);
    sim::DmaRingsOptions o;
    // In order: ring address low and high, length in bytes, head, tail, then the head write-back
    // address low and high.
    o.transmit.push_back({kTxBase, kTxBase + 4, kTxBase + 8, kTxBase + 12, kTxBase + 16, kTxBase + 20, kTxBase + 24});
    o.receive.push_back({kRxBase, kRxBase + 4, kRxBase + 8, kRxBase + 12, kRxBase + 16});
    o.transmitControl = kTxControl;
    o.transmitEnable = kOn;
    o.receiveControl = kRxControl;
    o.receiveEnable = kOn;
    // The filter bits share the receive control register with kOn, so a write that sets them must
    // repeat kOn or reception stops.
    o.filter.broadcast = 1u << 1;
    o.filter.storeBad = 1u << 2;
    o.filter.addresses = kAddresses;
    o.filter.addressCount = 1;
    o.packetsSent = kSent;
    o.packetsReceived = kTaken;
    registers.define(kFormat);
    // Looks at kFormat when called, so a test can change the write-back format after the rings are
    // attached; zero selects the legacy one.
    o.receiveFormat = [this](unsigned) {
      return registers.value(kFormat) ? sim::DmaReceiveFormat::kExtended : sim::DmaReceiveFormat::kLegacy;
    };
    o.receiveBufferBytes = [](unsigned) { return 256u; };
    rings = &attach<sim::DmaRings>(std::move(o));
    write(kTxControl, kOn);
    write(kRxControl, kOn);
    // Address bytes go in low byte first: 02 is bits 7:0 here, and the final 01 is bits 15:8 of
    // the next register, whose bit 31 marks the entry valid.
    write(kAddresses, 0x00000002);  // 02-00-00-00-00-01, valid
    write(kAddresses + 4, 0x80000100);
  }
  uint64_t dma(uint64_t bytes) { return machine.memory().allocateDma(bytes, 256); }
  // The length register takes bytes, so 8 descriptors give 128. Head and tail are left as they
  // were, which matters when a test moves a ring.
  void place(uint32_t base, uint64_t ring, uint32_t count) {
    write(base, static_cast<uint32_t>(ring));
    write(base + 4, static_cast<uint32_t>(ring >> 32));
    write(base + 8, count * 16);
  }
  void putDescriptor(uint64_t ring, uint32_t index, uint64_t q0, uint32_t d2, uint32_t d3) {
    uint8_t d[16];
    std::memcpy(d, &q0, 8);
    std::memcpy(d + 8, &d2, 4);
    std::memcpy(d + 12, &d3, 4);
    machine.memory().writeBytes(ring + 16 * index, d, 16);
  }
  std::array<uint32_t, 4> descriptorAt(uint64_t ring, uint32_t index) {
    std::array<uint32_t, 4> d{};
    machine.memory().readBytes(ring + 16 * index, d.data(), 16);
    return d;
  }
  uint64_t bufferWith(const std::vector<uint8_t>& bytes) {
    const uint64_t at = dma(bytes.size());
    machine.memory().writeBytes(at, bytes.data(), bytes.size());
    return at;
  }
  // The payload counts up from 7 so that misplaced bytes show; the destination is the one address
  // the fixture's filter knows.
  static std::vector<uint8_t> unicast(size_t length) {
    std::vector<uint8_t> f(length);
    for (size_t i = 0; i < length; ++i) f[i] = static_cast<uint8_t>(i + 7);
    const uint8_t to[6] = {0x02, 0, 0, 0, 0, 0x01};
    std::memcpy(f.data(), to, 6);
    return f;
  }
  sim::DmaRings* rings = nullptr;
};

TEST_F(DmaRingsTest, TransmitWalksEachFormatAndWritesBack) {
  const uint64_t ring = dma(8 * 16);
  const uint64_t head = dma(4);
  place(kTxBase, ring, 8);
  // Bit 0 switches the write-back on; the word is 256-byte aligned, so that bit is free in its
  // address.
  write(kTxBase + 20, static_cast<uint32_t>(head) | 1u);
  write(kTxBase + 24, static_cast<uint32_t>(head >> 32));
  const std::vector<uint8_t> a = unicast(60), b = unicast(40), c = unicast(30);
  putDescriptor(ring, 0, bufferWith(a), 0x4B000000 | 60, 0x0ABC0000);  // legacy, VLAN inserted
  putDescriptor(ring, 1, 0x1C14, 0x20200C00, 0);                       // advanced context
  // 0x2A has bit 27, which asks for status, but not bit 24, the end of the frame; 0x21 on the next
  // descriptor is the reverse. The two buffers therefore make one frame of 40 + 30 = 70 bytes.
  putDescriptor(ring, 2, bufferWith(b), 0x2A300000 | 40, 0);           // advanced data, no end
  putDescriptor(ring, 3, bufferWith(c), 0x21100000 | 30, 0);           // extended data, end, no status
  write(kTxBase + 16, 4);
  EXPECT_TRUE(rings->sent.empty());  // completion takes virtual time
  waitUs(2);
  ASSERT_EQ(rings->sent.size(), 2u);
  EXPECT_EQ(rings->sent[0].bytes, a);
  EXPECT_EQ(rings->sent[0].vlan, 0x0ABC);
  std::vector<uint8_t> bc = b;
  bc.insert(bc.end(), c.begin(), c.end());
  EXPECT_EQ(rings->sent[1].bytes, bc);
  ASSERT_EQ(rings->sent[1].descriptors.size(), 3u);  // the context travels with its frame
  EXPECT_EQ(rings->wire.size(), 2u);
  EXPECT_EQ(descriptorAt(ring, 0)[3] & 0xFF, 1u);  // report status: done
  EXPECT_EQ(descriptorAt(ring, 2)[3] & 0xFF, 1u);
  EXPECT_EQ(descriptorAt(ring, 3)[3] & 0xFF, 0u);
  EXPECT_EQ(read(kTxBase + 12), 4u);
  uint32_t word = 0;
  machine.memory().readBytes(head, &word, 4);
  EXPECT_EQ(word, 4u);
  EXPECT_EQ(registers.value(kSent), 2u);

  // Looped back, a frame lands in the receive ring as a legacy write-back.
  const uint64_t rxRing = dma(4 * 16);
  const uint64_t rxBuffer = dma(256);
  place(kRxBase, rxRing, 4);
  putDescriptor(rxRing, 0, rxBuffer, 0, 0);
  write(kRxBase + 16, 1);
  rings->loopback = [] { return true; };
  putDescriptor(ring, 4, bufferWith(a), 0x4B000000 | 60, 0x00120000);
  write(kTxBase + 16, 5);
  waitUs(2);
  // The buffer address stays in the first two dwords and 60 is the length. The last dword holds
  // VLAN tag 0x0012 above the status, whose two low bits are done and end of frame.
  const std::array<uint32_t, 4> expected = {static_cast<uint32_t>(rxBuffer), static_cast<uint32_t>(rxBuffer >> 32),
                                            60, 0x0012000B};
  EXPECT_EQ(descriptorAt(rxRing, 0), expected);
  EXPECT_EQ(rings->received.size(), 1u);
  EXPECT_EQ(registers.value(kTaken), 1u);
}

TEST_F(DmaRingsTest, ReceiveSplitsOverBuffersInTheQueuesFormat) {
  const uint64_t ring = dma(4 * 16);
  place(kRxBase, ring, 4);
  uint64_t buffers[3];
  for (uint32_t i = 0; i < 3; ++i) putDescriptor(ring, i, buffers[i] = dma(256), 0, 0);
  write(kRxBase + 16, 3);
  write(kFormat, 1);
  sim::DmaReceiveResult r;
  r.errors = 0x01;
  r.dword0 = 0x1;
  r.rssHash = 0xCAFEF00D;
  r.status = 1u << 17;
  write(kRxControl, kOn | 1u << 2);  // bad frames stored
  const std::vector<uint8_t> frame = unicast(300);
  ASSERT_TRUE(rings->receive(frame, r));
  // 300 bytes fill one 256-byte buffer and leave 44. The first descriptor reports only done; the
  // last adds the end bit and the result's status and errors: 0x01 << 24 | 1 << 17 | 3 =
  // 0x01020003.
  const std::array<uint32_t, 4> first = {0x1, 0xCAFEF00D, 0x1, 256};
  const std::array<uint32_t, 4> last = {0x1, 0xCAFEF00D, 0x01020003, 44};
  EXPECT_EQ(descriptorAt(ring, 0), first);
  EXPECT_EQ(descriptorAt(ring, 1), last);
  std::vector<uint8_t> got(300);
  machine.memory().readBytes(buffers[0], got.data(), 256);
  machine.memory().readBytes(buffers[1], got.data() + 256, 44);
  EXPECT_EQ(got, frame);
  EXPECT_EQ(read(kRxBase + 12), 2u);
  // One descriptor left: a frame that needs two is dropped.
  EXPECT_FALSE(rings->receive(frame));
  EXPECT_EQ(rings->dropped, 1u);
}

TEST_F(DmaRingsTest, TheFilterTakesKnownAddressesBroadcastsAndBadFramesAsTold) {
  const uint64_t ring = dma(8 * 16);
  place(kRxBase, ring, 8);
  // Equal head and tail mean an empty ring, so 8 descriptors can offer only 7 at once.
  for (uint32_t i = 0; i < 7; ++i) putDescriptor(ring, i, dma(256), 0, 0);
  write(kRxBase + 16, 7);
  std::vector<uint8_t> stranger = unicast(64);
  stranger[5] = 0x09;
  std::vector<uint8_t> broadcast = unicast(64);
  std::fill(broadcast.begin(), broadcast.begin() + 6, 0xFF);
  sim::DmaReceiveResult bad;
  bad.errors = 0x2;
  EXPECT_TRUE(rings->receive(unicast(64)));
  EXPECT_FALSE(rings->receive(stranger));
  EXPECT_FALSE(rings->receive(broadcast));
  EXPECT_FALSE(rings->receive(unicast(64), bad));
  write(kRxControl, kOn | 1u << 1 | 1u << 2);
  EXPECT_TRUE(rings->receive(broadcast));
  EXPECT_TRUE(rings->receive(unicast(64), bad));
  write(kRxControl, 0);
  EXPECT_FALSE(rings->receive(unicast(64)));
  // The stranger, the first broadcast, the first bad frame and the frame that came while reception
  // was off.
  EXPECT_EQ(rings->filtered, 4u);
}

// The order of the cases matters: the third and fourth reuse the ring placed by the second, and
// the fourth continues at descriptor 1 after the third has used descriptor 0.
TEST_F(DmaRingsTest, EachBreachIsAViolation) {
  const uint64_t ring = dma(4 * 16);
  const uint64_t edge = dma(256);  // the last bytes of its block
  expectEachReported({
      {"a ring outside DMA memory",
       [&] {
         place(kTxBase, 0x30000000, 4);
         write(kTxBase + 16, 1);
         waitUs(2);
       },
       "is not DMA memory"},
      {"a tail past the ring",
       [&] {
         place(kTxBase, ring, 4);
         write(kTxBase + 12, 0);
         write(kTxBase + 16, 4);
         waitUs(2);
       },
       "lies past its 4 descriptors"},
      {"a transmit buffer outside DMA memory",
       [&] {
         write(kTxBase + 12, 0);
         putDescriptor(ring, 0, 0x30000000, 0x0B000040, 0);
         write(kTxBase + 16, 1);
         waitUs(2);
       },
       "transmit buffer"},
      {"a head write-back word outside DMA memory",
       [&] {
         // The type bits are those of a context descriptor, which has no buffer to fetch, so the
         // write-back word is the only bad address.
         putDescriptor(ring, 1, 0, 0x20200000, 0);
         write(kTxBase + 20, 0x30000001);
         write(kTxBase + 16, 2);
         waitUs(2);
       },
       "head write-back word"},
      {"a frame beyond its buffer",
       [&] {
         const uint64_t rxRing = dma(4 * 16);
         place(kRxBase, rxRing, 4);
         // Only 56 bytes of the 256-byte block remain after offset 200, too few for the 100-byte
         // frame.
         putDescriptor(rxRing, 0, edge + 200, 0, 0);
         write(kRxBase + 16, 1);
         rings->receive(unicast(100));
       },
       "lies beyond its receive buffer"},
  });
}

}  // namespace
}  // namespace simtest
