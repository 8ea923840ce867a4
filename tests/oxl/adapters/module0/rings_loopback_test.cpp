// Frames looped back on module 0's rings in both modes with the driver
// (descriptors edited in place when the process maps DMA memory, copied
// without): per MAC type, descriptor kind and offload the descriptors the
// engine fetched byte for byte, the frame that came back and its flags; the
// receive results the write-back reports; and the driverless start that
// gets no DMA memory.
#include <map>

#include "tests/oxl/adapters/module0/rings_test.h"

namespace oxltest {
namespace {

constexpr UINT32 kLength = 100;
constexpr UINT32 kIpv4Tcp = OXL_OFFLOAD_IPV4_TX_CHECKSUM | OXL_OFFLOAD_TCP_TX_CHECKSUM;

// A TCP segment over IPv4 behind a 14-byte MAC header, with its packet type
// bits (0: no packet described).
OXL_PACKET_CONTEXT_INFO tcpOverIpv4(UINT16 packetType) {
  OXL_PACKET_CONTEXT_INFO p{};
  if (packetType == 0) return p;
  p.PacketType = packetType;
  p.MacLength = 14;
  p.IpHeaderLength = 20;
  p.IpPacketType = 1;
  p.L4HeaderLength = 20;
  p.L4PacketType = 1;
  p.Ipv4ChecksumOffset = 10;
  p.TcpChecksumStart = 34;
  p.TcpChecksumOffset = 50;
  p.Mss = 1460;
  p.PayLength = 80;
  return p;
}

struct LoopCase {
  const char* what;
  unsigned type;
  OXL_DESCRIPTOR_TYPE kind;
  OXL_OFFLOAD_CAPABILITIES offloads;  // through the offload switch
  OXL_OFFLOAD_CAPABILITIES forced;    // in the record only (their set-up is another's)
  UINT16 packetType;
  UINT32 flags;  // 0: no flags
  std::vector<std::array<UINT32, 4>> descriptors;  // the data one's address dwords are the pool buffer's
  UINT32 received;
};

const LoopCase kLoopCases[] = {
    {"server legacy", gxn_qeba, OXL_DESC_LEGACY, 0, 0, 0, 0, {{0, 0, 0x0B000064, 0}}, 0x1},
    {"server advanced", gxn_qeba, OXL_DESC_ADVANCED, 0, 0, 0, 0, {{0, 0, 0x2B300064, 0x00190000}}, 0x1},
    {"server advanced checksums", gxn_qeba, OXL_DESC_ADVANCED, kIpv4Tcp, 0, 0x11, 0,
     {{0x00001C14, 0, 0x20200C00, 0}, {0, 0, 0x2B300064, 0x00190300}}, 0x1},
    {"server advanced segmentation", gxn_qeba, OXL_DESC_ADVANCED, kIpv4Tcp | OXL_OFFLOAD_TSO, 0, 0x11, 0,
     {{0x00001C14, 0, 0x20200C00, 0x05B41400}, {0, 0, 0xAB300064, 0x00140300}}, 0x1},
    {"qebb advanced time stamp", gxn_qebb, OXL_DESC_ADVANCED, 0, OXL_OFFLOAD_TIMESYNC, 0, 0,
     {{0, 0, 0x2B380064, 0x00190000}}, 0x1},
    {"server IPv4 checksum without IP bits", gxn_qeba, OXL_DESC_ADVANCED, OXL_OFFLOAD_IPV4_TX_CHECKSUM, 0, 0x10, 0,
     {{0, 0, 0x2B300064, 0x00190000}}, 0x1},
    {"qebb checksums under a time stamp: no context", gxn_qebb, OXL_DESC_ADVANCED, kIpv4Tcp, OXL_OFFLOAD_TIMESYNC,
     0x11, 0, {{0, 0, 0x2B380064, 0x00190300}}, 0x1},
    {"qebb checksums, time stamp and CM tag: the context again", gxn_qebb, OXL_DESC_ADVANCED, kIpv4Tcp,
     OXL_OFFLOAD_TIMESYNC | OXL_OFFLOAD_CMTAG, 0x11, 0,
     {{0x00001C14, 0, 0x20200C00, 0}, {0, 0, 0x2B380064, 0x00190380}}, 0x1},
    {"qebb MACsec through the switch", gxn_qebb, OXL_DESC_ADVANCED, OXL_OFFLOAD_MACSEC, 0, 0, 0,
     {{0, 0, 0x2B340064, 0x00190000}}, 0x1},
    {"qebb IPsec through the switch", gxn_qebb, OXL_DESC_ADVANCED, OXL_OFFLOAD_IPSEC, 0, 0, 0,
     {{0, 0, 0x20200000, 0}, {0, 0, 0x2B300064, 0x00190400}}, 0x1},
    {"qebb CM tag through the switch", gxn_qebb, OXL_DESC_ADVANCED, OXL_OFFLOAD_CMTAG, 0, 0, 0,
     {{0, 0, 0x20200000, 0}, {0, 0, 0x2B300064, 0x00190080}}, 0x1},
    {"qoxc extended", gxn_qoxc, OXL_DESC_ADVANCED, 0, 0, 0, 0, {{0, 0, 0x2B100064, 0}}, 0x1},
    {"qoxc extended checksums", gxn_qoxc, OXL_DESC_ADVANCED, kIpv4Tcp, 0, 0x11, 0,
     {{0x0021180E, 0x00003222, 0x23000000, 0}, {0, 0, 0x2B100064, 0x00000300}}, 0x1},
    {"qoxc extended time stamp", gxn_qoxc, OXL_DESC_ADVANCED, 0, OXL_OFFLOAD_TIMESYNC, 0, 0,
     {{0, 0, 0x2B100064, 0x00000010}}, 0x1},
    {"qoxe extended", gxn_qoxe, OXL_DESC_ADVANCED, 0, 0, 0, 0, {{0, 0, 0x2B100064, 0}}, 0x1},
    {"qapd legacy with a VLAN tag", gxn_qapd, OXL_DESC_LEGACY, 0, 0, 0, 0x01230005,
     {{0, 0, 0x4B000064, 0x01230000}}, 0x01230001},
    {"qapc legacy", gxn_qapc, OXL_DESC_LEGACY, 0, 0, 0, 0x1, {{0, 0, 0x0B000064, 0}}, 0x1},
};

class RingsLoopback : public RingsTest {};

TEST_P(RingsLoopback, DescriptorsFramesAndFlagsByTypeKindAndOffload) {
  // The security rows run on the offload defaults' test keys.
  OxlAllowIpSecTestKey(TRUE);
  std::map<unsigned, sim::GxnDevice> devices;
  for (const LoopCase& c : kLoopCases)
    if (!devices.count(c.type)) devices[c.type] = addGxn(gxnAt(devices.size(), c.type));
  ASSERT_EQ(startInMode(), 0u);
  std::map<unsigned, OXL_ADAPTER_HANDLE> handles;
  for (auto& [type, d] : devices) handles[type] = startRings(d);
  UINT8 number = 0;
  for (const LoopCase& c : kLoopCases) {
    SCOPED_TRACE(c.what);
    OXL_ADAPTER_HANDLE h = handles[c.type];
    ASSERT_NE(h, nullptr);
    sim::DmaRings& rings = *devices[c.type].rings;
    if (c.type >= gxn_qoxa) {
      ASSERT_EQ(OxlSetTxDescriptorType(h, c.kind), 0u);
      ASSERT_EQ(OxlSetRxDescriptorType(h, c.kind), 0u);
    }
    ASSERT_EQ(OxlSetOffloadMode(h, c.offloads), 0u);
    h->OffloadInfo.EnabledOffload |= c.forced;
    h->PacketContextInfo = tcpOverIpv4(c.packetType);
    const size_t before = rings.sent.size();
    // The pool hands out its buffers in turn.
    const OXL_PHYSICAL_ADDRESS buffer = h->TxControl.Buffers[before % h->TxControl.Count].PhysicalAddress;
    std::vector<UINT8> sent = testFrame(kLength, ++number);
    UINT32 flags = c.flags;
    ASSERT_EQ(OxlTransmitDataOnQueueAndConfirm(h, 0, sent.data(), kLength, 100, c.flags != 0 ? &flags : nullptr), 0u);
    ASSERT_EQ(rings.sent.size(), before + 1);
    const sim::DmaRings::SentFrame& frame = rings.sent.back();
    EXPECT_EQ(frame.bytes, sent);
    ASSERT_EQ(frame.descriptors.size(), c.descriptors.size());
    for (size_t i = 0; i < c.descriptors.size(); ++i) {
      std::array<UINT32, 4> expected = c.descriptors[i];
      if (i + 1 == c.descriptors.size()) {
        expected[0] = static_cast<UINT32>(buffer);
        expected[1] = static_cast<UINT32>(buffer >> 32);
      }
      EXPECT_EQ(dwordsOf(frame.descriptors[i]), expected) << "descriptor " << i;
    }
    const Received got = receive(h);
    ASSERT_EQ(got.status, 0u);
    EXPECT_EQ(got.bytes, sent);
    EXPECT_EQ(got.flags, c.received);
    h->OffloadInfo.EnabledOffload &= ~c.forced;
    ASSERT_EQ(OxlSetOffloadMode(h, 0), 0u);
  }
  for (auto& [type, h] : handles) {
    // Every pool buffer came back with its descriptor; nothing left over.
    EXPECT_EQ(_OxlGetTransmitBufferCount(h), h->TxControl.Count);
    EXPECT_EQ(receive(h).status, kUnavailable);
  }
}

// What a write-back reports: errors, VLAN, dword 0, RSS hash, more status.
sim::DmaReceiveResult result(uint8_t errors, std::optional<uint16_t> vlan = {}, uint32_t dword0 = 0, uint32_t hash = 0,
                             uint32_t status = 0) {
  sim::DmaReceiveResult r;
  r.errors = errors;
  r.vlan = vlan;
  r.dword0 = dword0;
  r.rssHash = hash;
  r.status = status;
  return r;
}

struct ResultCase {
  const char* what;
  unsigned type;
  OXL_DESCRIPTOR_TYPE kind;
  sim::DmaReceiveResult result;
  UINT32 flags;
};

const ResultCase kResultCases[] = {
    {"legacy error byte", gxn_qeba, OXL_DESC_LEGACY, result(0xF7), 0x000000FF},
    {"legacy VLAN", gxn_qeba, OXL_DESC_LEGACY, result(0, 0x0ABC), 0x0ABC0001},
    {"advanced error bit 24", gxn_qeba, OXL_DESC_ADVANCED, result(0x01), 0x00000003},
    {"advanced errors 25-31", gxn_qeba, OXL_DESC_ADVANCED, result(0xFE), 0x000000FD},
    {"qebb IPsec result 3 and packet information",
     gxn_qebb,
     OXL_DESC_ADVANCED,
     result(0, {}, 0x8000 | 5u << 4 | 0x1000, 0, 1u << 17 | 3u << 27),
     0x00580011},
    {"qebb LinkSec result 1", gxn_qebb, OXL_DESC_ADVANCED, result(0, {}, 0, 0, 1u << 17 | 1u << 27), 0x00002001},
    {"qebc RSS", gxn_qebc, OXL_DESC_ADVANCED, result(0, {}, 0x1, 0x12345678), 0x00800001},
    {"qoxc LinkSec result 2", gxn_qoxc, OXL_DESC_ADVANCED, result(0, {}, 1u << 24 | 2u << 29), 0x00004001},
};

TEST_P(RingsLoopback, ReceiveResultsBecomeStatusFlags) {
  std::map<unsigned, sim::GxnDevice> devices;
  for (const ResultCase& c : kResultCases)
    if (!devices.count(c.type)) devices[c.type] = addGxn(gxnAt(devices.size(), c.type));
  ASSERT_EQ(startInMode(), 0u);
  std::map<unsigned, OXL_ADAPTER_HANDLE> handles;
  for (auto& [type, d] : devices) {
    handles[type] = startRings(d, false);
    ASSERT_NE(handles[type], nullptr);
    ASSERT_EQ(OxlSetStoreBadPacket(handles[type], TRUE), 0u);
  }
  UINT8 number = 0;
  for (const ResultCase& c : kResultCases) {
    SCOPED_TRACE(c.what);
    OXL_ADAPTER_HANDLE h = handles[c.type];
    ASSERT_EQ(OxlSetRxDescriptorType(h, c.kind), c.type >= gxn_qoxa ? 0u : kNotSupported);
    const std::vector<UINT8> frame = testFrame(64, ++number);
    ASSERT_TRUE(devices[c.type].rings->receive(frame, c.result));
    const Received got = receive(h);
    ASSERT_EQ(got.status, 0u);
    EXPECT_EQ(got.bytes, frame);
    EXPECT_EQ(got.flags, c.flags);
    if (c.result.rssHash != 0) {
      EXPECT_EQ(h->RssInfo.CurrentRssHash, c.result.rssHash);
    }
  }
}

// Every frame the engine sends or takes passes its observer, the hook a
// time-stamping clock watches.
TEST_P(RingsLoopback, TheObserverSeesBothDirections) {
  sim::GxnDevice d;
  OXL_ADAPTER_HANDLE h = startOne(gxn_qebb, &d);
  ASSERT_NE(h, nullptr);
  std::vector<std::pair<sim::FrameDirection, size_t>> seen;
  d.rings->observer = [&](sim::FrameDirection direction, const std::vector<uint8_t>& bytes) {
    seen.emplace_back(direction, bytes.size());
  };
  std::vector<UINT8> sent = testFrame(90);
  ASSERT_EQ(OxlTransmitDataOnQueueAndConfirm(h, 0, sent.data(), 90, 100, nullptr), 0u);
  const std::vector<std::pair<sim::FrameDirection, size_t>> expected = {{sim::FrameDirection::kTransmit, 90},
                                                                        {sim::FrameDirection::kReceive, 90}};
  EXPECT_EQ(seen, expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, RingsLoopback, testing::Values(Mode::Driver, Mode::DirectWithDriver), modeName);

// Without the driver there is no DMA memory (nor an open with the
// transmit/receive flag, which marks the adapter through the driver): each
// allocation fails as such and leaves nothing behind (the tear-down checks).
class RingsWithoutDriver : public GxnTest {};

TEST_F(RingsWithoutDriver, AllocationsFailWithAnAllocationFailure) {
  const unsigned types[] = {gxn_qeba, gxn_qapd};
  std::vector<sim::GxnDevice> devices;
  for (unsigned type : types) devices.push_back(addGxn(gxnAt(devices.size(), type)));
  ASSERT_EQ(startIn(Mode::Driverless), 0u);
  for (const sim::GxnDevice& d : devices) {
    OXL_ADAPTER_HANDLE h = openGxn(d);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(OxlAllocateTransmitResources(h, 0, nullptr), kNoMemory);
    EXPECT_EQ(OxlAllocateReceiveResources(h, 0, nullptr), kNoMemory);
    GXN_TX_CONTROL_STRUCT sent{};
    ASSERT_EQ(OxlGetTxControlStructureForQueue(h, 0, &sent), 0u);
    EXPECT_EQ(sent.TxDescVirtual, nullptr);
    EXPECT_EQ(sent.TxDescPhysical, 0u);
    GXN_RX_CONTROL_STRUCT taken{};
    ASSERT_EQ(OxlGetRxControlStructureForQueue(h, 0, &taken), 0u);
    EXPECT_EQ(taken.RxDescVirtual, nullptr);
    EXPECT_EQ(taken.RxBuffersVirtual, nullptr);
  }
}

}  // namespace
}  // namespace oxltest
