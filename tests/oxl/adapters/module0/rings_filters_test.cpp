// Module 0's receive filters: the promiscuous and bad-packet bits and what
// the ring engine then takes, VLAN filtering and its table, receive address
// entries (the second block from entry 16), the VMDq shapes, MAC-address
// classification into pools, and the receive checksum engines of the
// offload switch.
#include "tests/oxl/adapters/module0/rings_test.h"

namespace oxltest {
namespace {

// Checks receive filtering from two sides. The first suite starts real rings, sets a filter
// through the library, offers frames to the simulated DMA engine and compares what it takes with
// the register bits; frames taken are drained through the library's receive call. The second suite
// opens adapters without the driver and compares registers only, seeding them first so that a
// change, or the lack of one, can be told apart. Several tests add two or more adapter types
// before the library starts, because the same call gives different results by type.
constexpr OXL_REGISTER kCtrl = 0x00000;
constexpr OXL_REGISTER kRctl = 0x00100;
constexpr OXL_REGISTER kTctl = 0x00400;
constexpr OXL_REGISTER kRxChecksum = 0x05000;
constexpr OXL_REGISTER kMrqc = 0x05818;

// The hardware layer's entry count, whose slot another part of the module fills.
UINT32 thirtyTwoEntries(OXL_ADAPTER_HANDLE) { return 32; }

// Lays the destination over the first bytes of a test frame. `length` must be at least the
// destination's size, or the copy would run past the end.
std::vector<UINT8> frameTo(std::initializer_list<UINT8> destination, UINT32 length = 64) {
  std::vector<UINT8> bytes = testFrame(length);
  std::copy(destination.begin(), destination.end(), bytes.begin());
  return bytes;
}

class RingsFilters : public RingsTest {};

TEST_P(RingsFilters, PromiscuousBitsAndBadPacketsDecideWhatIsTaken) {
  sim::GxnDevice d;
  OXL_ADAPTER_HANDLE h = startOne(gxn_qeba, &d, false);
  ASSERT_NE(h, nullptr);
  UINT8 own[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x01};
  // Entry 0 makes the first frame the adapter's own, so it is taken in every mode below, even with
  // no promiscuous bit set.
  ASSERT_EQ(OxlSetRarEntry(h, own, 0), 0u);
  const std::vector<UINT8> unicast = frameTo({0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x01});
  const std::vector<UINT8> stranger = frameTo({0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x02});
  const std::vector<UINT8> multicast = frameTo({0x01, 0x00, 0x5E, 0x00, 0x00, 0x01});
  const std::vector<UINT8> broadcast = frameTo({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  struct Case {
    OXL_PROMISCUOUS_MODE mode;
    UINT32 bits;  // receive control bits 3, 4 and 15
    bool stranger, multicast, broadcast;
  };
  const Case cases[] = {
      {OXL_PROMISCUOUS_MODE_NONE, 0, false, false, false},
      {OXL_PROMISCUOUS_MODE_UPE, 1u << 3, true, false, false},
      {OXL_PROMISCUOUS_MODE_MPE, 1u << 4, false, true, false},
      {OXL_PROMISCUOUS_MODE_BAM, 1u << 15, false, false, true},
      {static_cast<OXL_PROMISCUOUS_MODE>(7), 1u << 3 | 1u << 4 | 1u << 15, true, true, true},
  };
  sim::DmaRings& rings = *d.rings;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(OxlSetPromiscuousMode(h, c.mode), 0u);
    EXPECT_EQ(d.adapter.registers->value(kRctl) & (1u << 3 | 1u << 4 | 1u << 15), c.bits);
    EXPECT_TRUE(rings.receive(unicast));
    EXPECT_EQ(rings.receive(stranger), c.stranger);
    EXPECT_EQ(rings.receive(multicast), c.multicast);
    EXPECT_EQ(rings.receive(broadcast), c.broadcast);
    // Empties the ring, so that frames taken in this case do not pile up in the next.
    while (receive(h).status == 0) {
    }
  }
  // Enabling receive stores bad packets (bit 2 of its 0x801E).
  sim::DmaReceiveResult bad;
  bad.errors = 0x01;
  EXPECT_TRUE(rings.receive(unicast, bad));
  // The frame is still addressed to the adapter; with bit 2 clear, its error alone must keep it
  // out.
  ASSERT_EQ(OxlSetStoreBadPacket(h, FALSE), 0u);
  EXPECT_EQ(d.adapter.registers->value(kRctl) & (1u << 2), 0u);
  EXPECT_FALSE(rings.receive(unicast, bad));
  ASSERT_EQ(OxlSetStoreBadPacket(h, TRUE), 0u);
  EXPECT_EQ(d.adapter.registers->value(kRctl) & (1u << 2), 1u << 2);
  EXPECT_TRUE(rings.receive(unicast, bad));
}

// Enabling VLAN filtering leaves VLANs 32-63 filtered and only the odd VLANs
// of 4064-4095 taken; tagged frames the table refuses are not received.
TEST_P(RingsFilters, VlanFilteringFollowsItsTable) {
  const sim::GxnDevice d = addGxn(gxnAt(0, gxn_qeba));
  const sim::GxnDevice chipset = addGxn(gxnAt(1, gxn_qoxc));
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = startRings(d, false);
  ASSERT_NE(h, nullptr);
  const sim::NicRegisters& r = *d.adapter.registers;
  ASSERT_EQ(OxlSetupVlanFiltering(h, TRUE), 0u);
  EXPECT_EQ(r.value(kCtrl) & (1u << 30), 1u << 30);
  EXPECT_EQ(r.value(kRctl) & (3u << 18), 1u << 18);
  struct Id {
    UINT32 id;
    bool taken;
  };
  // The ids sit on the edges of the special blocks of 32. In the last block the lowest bit
  // decides: 4094 is even and refused, 4095 is odd and taken.
  const Id ids[] = {{0, true}, {31, true}, {32, false}, {63, false}, {64, true}, {4063, true},
                    {4064, false}, {4065, true}, {4094, false}, {4095, true}};
  for (const Id& v : ids) {
    EXPECT_EQ(OxlIsVlanIdEnabled(h, v.id) == TRUE, v.taken) << v.id;
    sim::DmaReceiveResult tagged;
    tagged.vlan = static_cast<uint16_t>(v.id);
    EXPECT_EQ(d.rings->receive(testFrame(64), tagged), v.taken) << v.id;
    if (v.taken) {
      // The VLAN id comes back in the upper half and bit 0 is set: 65 would give 0x00410001, and
      // VLAN 0 still gives 1. Reading here also removes the frame, so the next id meets an empty
      // ring.
      EXPECT_EQ(receive(h).flags, v.id << 16 | 1u);
    }
  }
  ASSERT_EQ(OxlSetupVlanFiltering(h, FALSE), 0u);
  EXPECT_EQ(r.value(kCtrl) & (1u << 30), 0u);
  EXPECT_EQ(r.value(kRctl) & (1u << 18), 0u);
  // With filtering off the query answers FALSE even for 64, which was enabled a moment ago; FALSE
  // does not mean that the table refuses the id.
  EXPECT_FALSE(OxlIsVlanIdEnabled(h, 64));

  // The chipset LAN takes every VLAN and keeps its receive control.
  OXL_ADAPTER_HANDLE c = openGxn(chipset, GXM_INIT_TXRX);
  ASSERT_NE(c, nullptr);
  const UINT32 rctl = chipset.adapter.registers->value(kRctl);
  ASSERT_EQ(OxlSetupVlanFiltering(c, TRUE), 0u);
  EXPECT_EQ(chipset.adapter.registers->value(kRctl), rctl);
  // 40 lies in the block 32-63, which the other adapter filters out.
  EXPECT_TRUE(OxlIsVlanIdEnabled(c, 40));
}

// These tests move frames through rings, so they run in the driver mode only.
INSTANTIATE_TEST_SUITE_P(Modes, RingsFilters, testing::Values(Mode::Driver), modeName);

// Register-level filters, which need no DMA memory.
class Filters : public GxnTest {};

// An entry is two dwords: the low one holds address bytes 0 to 3, the high one bytes 4 and 5, the
// pool bits from bit 18 and the valid bit 31. Entry 3 starts at 0x5400 + 3 * 8 = 0x5418, while
// entry 16 starts the second block at 0x54E0. Pool bits 0x08 are returned as they are on qeba, but
// as pool 3 on qebb. An entry that is not valid still returns its address and pool.
TEST_F(Filters, ReceiveAddressEntriesFromBothBlocks) {
  const sim::GxnDevice server = addGxn(gxnAt(0, gxn_qeba));
  const sim::GxnDevice pools = addGxn(gxnAt(1, gxn_qebb));
  ASSERT_EQ(startIn(Mode::Driverless), 0u);
  struct Case {
    const sim::GxnDevice* d;
    UINT32 entry;
    OXL_REGISTER low;
    UINT32 high;
    UINT64 pool;
  };
  const Case cases[] = {
      {&server, 16, 0x054E0, 0x80000000u | 0x08u << 18 | 0x6655, 0x08},  // the raw pool bits below type 62
      {&pools, 16, 0x054E0, 0x80000000u | 0x08u << 18 | 0x6655, 3},      // the highest pool set
      {&pools, 3, 0x05418, 0x00000000u | 0x01u << 18 | 0x6655, 0},       // only the first pool: 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    OXL_ADAPTER_HANDLE h = openGxn(*c.d);
    ASSERT_NE(h, nullptr);
    // Sets the bound for the entry index: 16 becomes reachable, and 32 is the first one refused.
    h->NdiFunctions.OxlFuncGetNumberOfRarEntries = thirtyTwoEntries;
    c.d->adapter.registers->set(c.low, 0x44332211);
    c.d->adapter.registers->set(c.low + 4, c.high);
    UINT8 mac[6] = {};
    UINT64 pool = 99;
    BOOLEAN valid = FALSE;
    ASSERT_EQ(OxlGetRarEntry(h, c.entry, mac, &pool, &valid), 0u);
    const UINT8 expected[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    EXPECT_TRUE(std::equal(mac, mac + 6, expected));
    EXPECT_EQ(pool, c.pool);
    EXPECT_EQ(valid == TRUE, (c.high & 0x80000000u) != 0);
    EXPECT_EQ(OxlGetRarEntry(h, 32, mac, &pool, &valid), OXL_BAD_PARAMETER);
    // The last two cases open the same function, so each handle is released before the next open.
    EXPECT_EQ(OxlReleaseAdapter(h), 0u);
  }
}

// Turning classification on makes the receive address entries valid and gives them pools. On the
// types with eight pools, entry 5 goes to pool 5, bit 18 + 5 = 23, so its high dword is
// 0x80800000; on qoxc and qeba it is 0x80040000.
TEST_F(Filters, VmdqShapesAndClassificationIntoPools) {
  struct Case {
    unsigned type;
    UINT32 pools, queuesPerPool;
    BOOLEAN contiguous;
    UINT32 mrqc;                // bits 0-2 once classification is on
    UINT32 entry5;              // receive address 5's high dword after it
  };
  const Case cases[] = {
      {gxn_qoxc, 2, 2, FALSE, 0x2, 0x80000000u | 1u << 18},
      {gxn_qoxe, 1, 1, TRUE, 0, 0},
      {gxn_qeba, 4, 1, TRUE, 0x3, 0x80000000u | 1u << 18},
      {gxn_qebb, 8, 2, FALSE, 0x3, 0x80000000u | 1u << (18 + 5)},
      {gxn_qebc, 8, 1, TRUE, 0x3, 0x80000000u | 1u << (18 + 5)},
      {gxn_qebd, 8, 1, TRUE, 0x3, 0x80000000u | 1u << (18 + 5)},
  };
  std::vector<sim::GxnDevice> devices;
  for (const Case& c : cases) devices.push_back(addGxn(gxnAt(devices.size(), c.type)));
  ASSERT_EQ(startIn(Mode::Driverless), 0u);
  for (size_t i = 0; i < devices.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.type);
    OXL_ADAPTER_HANDLE h = openGxn(devices[i]);
    ASSERT_NE(h, nullptr);
    UINT32 pools = 0;
    UINT32 perPool = 0;
    // Neither TRUE nor FALSE, so a call that leaves it unwritten fails the comparison.
    BOOLEAN contiguous = 2;
    ASSERT_EQ(OxlGetNoOfVmdqPoolsSupported(h, &pools, &perPool, &contiguous), 0u);
    EXPECT_EQ(pools, c.pools);
    EXPECT_EQ(perPool, c.queuesPerPool);
    EXPECT_EQ(contiguous, c.contiguous);
    if (c.mrqc == 0) continue;  // no classification slot on this type
    sim::NicRegisters& r = *devices[i].adapter.registers;
    h->NdiFunctions.OxlFuncGetNumberOfRarEntries = thirtyTwoEntries;
    // Bit 2 starts set to show that the mode bits are replaced, not added to: 0x4 has to become
    // 0x3, not 0x7. On qoxc only bits 0 and 1 are compared.
    r.set(kMrqc, 0x4);
    r.set(0x0581C, 0x55);
    // Clears the high dwords of both blocks, so valid bits found later come from the call. Entry
    // 16 is at 0x5464 + 128 = 0x54E4, past the gap after entry 15.
    for (UINT32 n = 0; n < 32; ++n) r.set(n < 16 ? 0x05404 + 8 * n : 0x05464 + 8 * n, 0);
    ASSERT_EQ(OxlSetHwMacAddressPacketClassification(h, TRUE), 0u);
    EXPECT_EQ(r.value(kMrqc) & (c.type == gxn_qoxc ? 0x3u : 0x7u), c.mrqc);
    EXPECT_EQ(r.value(0x0581C), c.type == gxn_qoxc ? 0x55u : 0u);
    EXPECT_EQ(r.value(0x05404 + 8 * 5), c.entry5);
    EXPECT_EQ(r.value(0x05464 + 8 * 16) & 0x80000000u, 0x80000000u);  // the second block too
    ASSERT_EQ(OxlSetHwMacAddressPacketClassification(h, FALSE), 0u);
    EXPECT_EQ(r.value(kMrqc) & (c.type == gxn_qoxc ? 0x3u : 0x7u), 0u);
    // The call above has just cleared the mode bits, so they are set by hand first. Of 0x801E only
    // bits 1 and 2 may then remain, which is 0x6.
    if (c.type == gxn_qebb) {
      // With VMDq on, enabling receive drops the promiscuous bits again.
      r.set(kMrqc, 0x3);
      ASSERT_EQ(OxlSetReceiveUnit(h, TRUE), 0u);
      EXPECT_EQ(r.value(kRctl) & 0x801E, 0x6u);
    }
  }
}

TEST_F(Filters, TheOffloadSwitchDrivesTheReceiveChecksumEngines) {
  const sim::GxnDevice d = addGxn(gxnAt(0, gxn_qebc));
  const sim::GxnDevice security = addGxn(gxnAt(1, gxn_qebb));
  ASSERT_EQ(startIn(Mode::Driverless), 0u);
  OXL_ADAPTER_HANDLE h = openGxn(d);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->NdiFunctions.OxlFuncInitializeOffloadCapabilities(h), 0u);
  const sim::NicRegisters& r = *d.adapter.registers;
  const OXL_OFFLOAD_CAPABILITIES receive = OXL_OFFLOAD_IPV4_RX_CHECKSUM | OXL_OFFLOAD_TCP_RX_CHECKSUM |
                                           OXL_OFFLOAD_SCTP_RX_CHECKSUM;
  ASSERT_EQ(OxlSetOffloadMode(h, receive | OXL_OFFLOAD_TSO), 0u);
  // The whole register is compared: the three receive flags give 0xB00 and no other bit. TCP alone
  // then gives 0x200, so each call replaces the earlier choice.
  EXPECT_EQ(r.value(kRxChecksum), 1u << 8 | 1u << 9 | 1u << 11);
  EXPECT_EQ(r.value(kTctl) & (1u << 3), 1u << 3);
  ASSERT_EQ(OxlSetOffloadMode(h, OXL_OFFLOAD_TCP_RX_CHECKSUM), 0u);
  EXPECT_EQ(r.value(kRxChecksum), 1u << 9);
  EXPECT_EQ(r.value(kTctl) & (1u << 3), 1u << 3);  // turning segmentation off leaves it on
  // Reports the mode last set, without segmentation, although its transmit control bit is still
  // on.
  EXPECT_EQ(OxlGetOffloadMode(h), OXL_OFFLOAD_TCP_RX_CHECKSUM);

  OXL_ADAPTER_HANDLE s = openGxn(security);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->NdiFunctions.OxlFuncInitializeOffloadCapabilities(s), 0u);
  EXPECT_EQ(OxlSetOffloadMode(s, OXL_OFFLOAD_MACSEC | OXL_OFFLOAD_IPSEC), kNotSupported);
}

}  // namespace
}  // namespace oxltest
