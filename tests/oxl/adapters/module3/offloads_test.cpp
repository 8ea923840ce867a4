// Module 3's offloads against the adapter model's registers: capability
// sets, defaults, the 5-tuple, Ethernet-type and FCoE filters, RSS, DCB,
// header insertion, double VLAN, wake-up, interrupts, the packet context
// and PF mail.
#include <cstdlib>

#include "oxl/adapters/module3/zorbe_i.h"
#include "oxl/adapters/module3/zorbe_offloads.h"
#include "oxl/device/oxl_feature_records.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_operations.h"
#include "sim/models/zorbe_mailbox.h"
#include "tests/oxl/adapters/module3/zorbe_test.h"

namespace oxltest {
namespace {

constexpr OXL_STATUS kInitializationFailed = OxlCodeValue(OXL_CODE_INITIALIZATION_FAILED);
constexpr OXL_STATUS kFeatureNotSupported = OxlCodeValue(OXL_CODE_FEATURE_NOT_SUPPORTED);
constexpr OXL_STATUS kTimeout = OxlCodeValue(OXL_CODE_TIMEOUT_ERROR);

// Fixture for tests that run once per library mode. openOne adds the adapter, starts the library
// and opens it, in that order, so a test calls it once. Tests that need several adapters add them
// all first, start the library themselves and use the models' registers directly.
class ZorbeOffloads : public ZorbeModeTest {
 protected:
  // An adapter of `id` opened on a started library.
  OXL_ADAPTER_HANDLE openOne(UINT16 id, UINT8 revision = 1, UINT32 flags = 0) {
    sim::ZorbeSetup s = setup(id);
    s.function.revision = revision;
    adapter_ = addZorbe(s);
    // A failed start becomes a null handle, which the caller's ASSERT_NE on the handle turns into
    // a stop of the test.
    if (startInMode() != 0u) return nullptr;
    return open(adapter_, flags);
  }
  // Both register helpers go through adapter_, so they can be used only after openOne has filled
  // it.
  sim::NicRegisters& regs() { return adapter_.model->registers; }
  UINT32 reg(UINT32 offset) { return regs().value(offset); }

  sim::ZorbeAdapter adapter_;
};

TEST_P(ZorbeOffloads, CapabilitiesAndFilterCountsFollowTheGeneration) {
  struct Case {
    UINT16 id;
    UINT8 revision;
    OXL_OFFLOAD_CAPABILITIES supported;
    UINT32 tuples;
  };
  // On qxb, revision 2 adds bits 28 to 30 to revision 1: 0x0FFFE05D becomes 0x7FFFE05D. On qxc,
  // revision 2 does not bring them, and qxd has them at revision 0. The qxb virtual function has
  // qxa's small capability set but still reports 128 tuple filters, so the two answers are decided
  // separately.
  const Case cases[] = {
      {kQxa, 1, 0x0010205D, 0},   {kQxb, 1, 0x0FFFE05D, 128}, {kQxb, 2, 0x7FFFE05D, 128},
      {kQxc, 2, 0x0FFFE05D, 128}, {kQxd, 0, 0x7FFFE05D, 128}, {ZORBE_DEV_ID_QXB_VF, 1, 0x0010205D, 128},
  };
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) {
    sim::ZorbeSetup s = setup(c.id);
    s.function.revision = c.revision;
    adapters.push_back(addZorbe(s));
  }
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << std::hex << c.id << " revision " << int{c.revision});
    OXL_ADAPTER_HANDLE h = open(adapters[i]);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(OxlGetOffloadCapabilities(h), c.supported);
    // The tuple count doubles as the mark of a generation with filters: where it is 0, the
    // Ethernet-type and flow-director counts have to be 0 too.
    EXPECT_EQ(OxlGetFilterCount(h, OXL_HW_FILTER_TYPE_ETHER), c.tuples != 0 ? 8u : 0u);
    EXPECT_EQ(OxlGetFilterCount(h, OXL_HW_FILTER_TYPE_TUPLE), c.tuples);
    EXPECT_EQ(OxlGetFilterCount(h, OXL_HW_FILTER_TYPE_FLOW_DIRECTION), c.tuples != 0 ? 8191u : 0u);
    EXPECT_EQ(OxlGetAdapterMsiXInterruptMask(h), 0xFFFFu);
    release(h);
  }
}

TEST_P(ZorbeOffloads, DriverModeSetsTheTsoTupleAndTimeSyncDefaults) {
  if (!hasDriver()) GTEST_SKIP() << "driver mode needs the driver";
  // The defaults checked below belong to driver mode, hence the ZORBE_INIT_DRIVER flag. The tuple
  // test below opens without it and finds no filter list.
  OXL_ADAPTER_HANDLE h = openOne(kQxc, 1, ZORBE_INIT_DRIVER);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->TsoInfo.Mss, OXL_DEFAULT_TSO_MSS);
  const OXL_5TUPLE_INFO& tuples = h->FiveTupleInfo;
  EXPECT_EQ(tuples.DeleteAll, TRUE);
  ASSERT_NE(tuples.FilterInfo, nullptr);
  // The first default entry is completely filled in but marked disabled, so it describes a filter
  // without asking for one to match packets.
  const OXL_5TUPLE_FILTER_INFO& f = tuples.FilterInfo[0];
  EXPECT_EQ(f.SourceIpaddress, 20u);
  EXPECT_EQ(f.DestIpaddress, 21u);
  EXPECT_EQ(f.SourcePort, 20);
  EXPECT_EQ(f.DestPort, 21);
  EXPECT_EQ(f.RxQueue, 1);
  EXPECT_EQ(f.Priority, 1);
  EXPECT_EQ(f.QueueEnable, TRUE);
  EXPECT_EQ(f.Disable, TRUE);
  EXPECT_EQ(tuples.FilterInfo[1].SourceIpaddress, 0u);
  const OXL_TIMESYNC_INFO& t = h->TimesyncInfo;
  EXPECT_EQ(t.Mode, OXL_TIMESYNC_MODE_MASTER);
  EXPECT_EQ(t.SystemTimerResolution.Value, 1u);
  EXPECT_EQ(t.SystemTimerResolution.Unit, OXL_TIMESYNC_FEMTO_SECONDS);
  EXPECT_EQ(t.EnableSdpClock, FALSE);
}

TEST_P(ZorbeOffloads, TupleFiltersProgramTheTablesAndSkipOrClearEntries) {
  OXL_ADAPTER_HANDLE h = openOne(kQxc);
  ASSERT_NE(h, nullptr);
  // Opened without the driver flag, the adapter has no filter list, and the set-up has to fail
  // rather than walk a null pointer.
  EXPECT_EQ(_OxlZorbeSetupTupleFilters(h, TRUE), kInitializationFailed);  // no list yet
  std::vector<OXL_5TUPLE_FILTER_INFO> list(128);
  // These numbers come back in the register checks: 2 in the low bits of 0xE600, 4 at bit 2 and 3
  // at bit 25 of the same register, and 5 as the queue at bit 21 of 0xE800.
  list[0] = {0x0A000001, 0x0A000002, 0x1234, 0x5678, 2, 5, 3, 4, TRUE, FALSE};
  list[1] = {0, 0x0A000003, 1, 2, 1, 6, 0, 0, FALSE, FALSE};  // no source: left as it was
  list[2] = {0x0A000004, 0, 0, 0, 0, 0, 0, 0, FALSE, TRUE};   // disabled
  OXL_5TUPLE_INFO info{};
  info.FilterInfo = list.data();
  info.NoOfFilterToInit = 128;
  ASSERT_EQ(OxlSetTupleParams(h, &info, TRUE), 0u);
  // Entries 1 and 2 start out with this value in all five tables, which tells an entry that was
  // skipped from one that was cleared. Zeroed registers would look alike in both cases.
  const UINT32 sentinel = 0x5A5A5A5A;
  for (UINT32 n : {1u, 2u})
    for (UINT32 table : {0xE000u, 0xE200u, 0xE400u, 0xE600u, 0xE800u}) regs().set(table + 4 * n, sentinel);
  // Bits 21 to 27 hold the old queue number and the low byte holds unrelated bits. Programming
  // queue 5 must replace the former and keep the latter, giving 0x00A000FF.
  regs().set(0xE800, 0x0FE000FF);  // another queue and bits beside it
  // The switch accepts TRUE and FALSE; a 2 is refused and not taken for "on".
  EXPECT_EQ(_OxlZorbeSetupTupleFilters(h, 2), kInitializationFailed);
  ASSERT_EQ(_OxlZorbeSetupTupleFilters(h, TRUE), 0u);
  // Addresses and ports go into the registers byte-swapped: 0x0A000001 becomes 0x0100000A. The
  // port register has the destination in its upper half, so 0x5678 and 0x1234 combine to
  // 0x78563412.
  EXPECT_EQ(reg(0xE000), 0x0100000Au);
  EXPECT_EQ(reg(0xE200), 0x0200000Au);
  EXPECT_EQ(reg(0xE400), 0x78563412u);
  EXPECT_EQ(reg(0xE600), 2u | 4u << 2 | 3u << 25 | 1u << 30 | 1u << 31);
  EXPECT_EQ(reg(0xE800), 0x000000FFu | 5u << 21);
  for (UINT32 table : {0xE000u, 0xE200u, 0xE400u, 0xE600u, 0xE800u}) EXPECT_EQ(reg(table + 4), sentinel);
  // The disabled entry is wiped in four tables. In the fifth just the queue field is cleared,
  // since that register has other bits to keep: 0x5A5A5A5A becomes 0x501A5A5A.
  for (UINT32 table : {0xE000u, 0xE200u, 0xE400u, 0xE600u}) EXPECT_EQ(reg(table + 8), 0u);
  EXPECT_EQ(reg(0xE808), sentinel & ~(0x7Fu << 21));
  // Turning them off clears every filter.
  ASSERT_EQ(_OxlZorbeSetupTupleFilters(h, FALSE), 0u);
  // Entry 1 was skipped while the filters were being turned on, but turning them off does clear
  // it, so the off path does not consult the list's sources.
  for (UINT32 table : {0xE000u, 0xE200u, 0xE400u, 0xE600u}) EXPECT_EQ(reg(table + 4), 0u);
  EXPECT_EQ(reg(0xE800), 0xFFu);
}

TEST_P(ZorbeOffloads, EtherTypeFiltersProgramFilterModEightWithTheirQueue) {
  struct Case {
    UINT8 queue, filter;
    UINT16 type;
    BOOLEAN enable;
    UINT32 at, value, queueRegister, cmTagType, cmTagControl;
  };
  // The queue register held 0x0001FFFF; the CM-tag control 0x80001234.
  const Case cases[] = {
      {3, 9, 0x0800, TRUE, 1, 0x80008886, 0x8003FFFF, 0, 0x80001234},
      {130, 2, 0x8886, TRUE, 2, 0x90008886, 0x8002FFFF, 0x88860000, 0x000012FF},
      {0, 4, 0x8886, FALSE, 4, 0, 0x0001FFFF, 0, 0},
  };
  OXL_ADAPTER_HANDLE h = openOne(kQxc);
  ASSERT_NE(h, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.queue} << "/" << int{c.filter});
    // All eight slots are filled again before each case, so one case's result cannot pass for the
    // next one's.
    for (UINT32 n = 0; n < 8; ++n) {
      regs().set(0x5128 + 4 * n, 0x11111111);
      regs().set(0xEC00 + 4 * n, 0x0001FFFF);
    }
    regs().set(0x8B00, 0);
    regs().set(0x4A90, 0x80001234);
    ASSERT_EQ(OxlEnableEth2FilterRx(h, c.queue, c.filter, c.type, c.enable), 0u);
    EXPECT_EQ(reg(0x5128 + 4 * c.at), c.value);
    EXPECT_EQ(reg(0xEC00 + 4 * c.at), c.queueRegister);
    EXPECT_EQ(reg(0x8B00), c.cmTagType);
    EXPECT_EQ(reg(0x4A90), c.cmTagControl);
  }
}

TEST_P(ZorbeOffloads, FcoeFilteringRedirectsOverEightQueues) {
  OXL_ADAPTER_HANDLE h = openOne(kQxc);
  ASSERT_NE(h, nullptr);
  // Starting from all ones shows which bits the call clears in the queue register of filter 2:
  // 0x7BFFFFFF lacks bits 31 and 26.
  regs().set(0xEC08, 0xFFFFFFFF);
  ASSERT_EQ(OxlEnableRxFcoeFiltering(h, TRUE), 0u);
  // Redirection entry i has to point at queue i, which spreads the traffic over queues 0 to 7.
  for (UINT32 i = 0; i < 8; ++i) EXPECT_EQ(reg(0xED10 + 4 * i), i);
  EXPECT_EQ(reg(0x5130), 0x88008906u);
  EXPECT_EQ(reg(0xEC08), 0x7BFFFFFFu);
  EXPECT_EQ(reg(0xED00), 1u);
  EXPECT_EQ(_OxlSetLegacyRxFcoeFiltering(h, TRUE), 0u);
  // Legacy filtering adds bit 1 to the control register and takes just that bit away again, so the
  // redirection enable in bit 0 survives both calls.
  EXPECT_EQ(reg(0xED00), 3u);
  EXPECT_EQ(_OxlSetLegacyRxFcoeFiltering(h, FALSE), 0u);
  EXPECT_EQ(reg(0xED00), 1u);
  // Turning the filtering off returns 1, yet the registers checked below have been cleared. Do not
  // read this result as a sign that nothing was done.
  EXPECT_EQ(OxlEnableRxFcoeFiltering(h, FALSE), 1u);
  for (UINT32 i = 0; i < 8; ++i) EXPECT_EQ(reg(0xED10 + 4 * i), 0u);
  // The mask is the exact complement of the value written when filtering was enabled, so what
  // remains is 0.
  EXPECT_EQ(reg(0x5130), 0x88008906u & 0x77FF76F9u);
  EXPECT_EQ(reg(0xED00), 0u);
}

TEST_P(ZorbeOffloads, FirstGenerationRefusesEtherTypeAndCmTag) {
  OXL_ADAPTER_HANDLE h = openOne(kQxa);
  ASSERT_NE(h, nullptr);
  // The two refusals differ: the Ethernet-type filter is not implemented on qxa, while the CM tag
  // is an unsupported feature. Turning the CM tag off succeeds, since there is nothing to undo.
  EXPECT_EQ(OxlEnableEth2FilterRx(h, 1, 1, 0x0800, TRUE), kNotImplemented);
  EXPECT_EQ(_OxlZorbeSetupCmTagOffload(h, TRUE), kFeatureNotSupported);
  EXPECT_EQ(_OxlZorbeSetupCmTagOffload(h, FALSE), 0u);
  EXPECT_EQ(regs().writes(0x4A90), 0u);
  // 0x512C is the register of filter 1, the filter asked for above, so the refused call must have
  // stopped before touching it.
  EXPECT_EQ(regs().writes(0x512C), 0u);
}

// qxc's pools hold two queues each, contiguously: queue q is pool q / 2.
TEST_P(ZorbeOffloads, AddressCheckFindsAValidEntryFromTheQueuesPoolOn) {
  struct Case {
    UINT32 entry1Pools, entry2Pools;
    bool entry2Valid;
    UINT32 queue;
    BOOLEAN found;
  };
  // Queue 6 belongs to pool 6 / 2 = 3, which is bit 3 of an entry's pool word, and queue 4 to pool
  // 2. In the third case entry 2 has no pool bits and is still found, because the search began at
  // entry 1, the first with the wanted pool. The last case repeats the first without the valid
  // bit.
  const Case cases[] = {
      {0, 1u << 3, true, 6, TRUE},   // entry 2 in pool 3
      {0, 1u << 3, true, 4, FALSE},  // pool 2 has no entry
      {1u << 3, 0, true, 7, TRUE},   // entry 1 matched the pool; later entries skip the test
      {0, 1u << 3, false, 6, FALSE},
  };
  OXL_ADAPTER_HANDLE h = openOne(kQxc);
  ASSERT_NE(h, nullptr);
  UINT8 address[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queue);
    // Entry n has its address pair at 0x5400 + 8 * n and its pool word at 0xA600 + 8 * n. The low
    // register holds the first four address bytes with the first one lowest; the high register
    // holds the last two, and its bit 31 marks the entry valid.
    regs().set(0x5408, 0x0D0C0B0A);  // entry 1: another address
    regs().set(0x540C, 0x80000F0E);
    regs().set(0xA608, c.entry1Pools);
    regs().set(0x5410, 0x33221100);  // entry 2: the address
    regs().set(0x5414, (c.entry2Valid ? 0x80000000u : 0u) | 0x5544);
    regs().set(0xA610, c.entry2Pools);
    EXPECT_EQ(OxlCheckMacAdrForQueue(h, address, c.queue), c.found);
  }
}

// RSS: table entry k holds queue k mod the queue count, four 4-bit entries
// a register, one a byte; the key four bytes a register, first byte lowest.
TEST_P(ZorbeOffloads, RssProgramsTableAndKeyByteForByte) {
  struct Case {
    UINT16 id;
    BOOLEAN vmdq;
    UINT32 perPool;
    UINT32 queues;       // 0: no table written
    UINT32 registers;    // of the table
    UINT32 mrqcBefore, mrqcAfter;
  };
  // The values after the call show how the mode field is treated. A low nibble of 0 becomes 1,
  // while modes 10 and 11 are kept, and bit 5 of 0x20 survives: 0x20 gives 0x338021. The bits
  // 0x338000 are added each time. qxd has 128 table registers, or 512 entries, against 32
  // registers and 128 entries for the others.
  const Case cases[] = {
      {kQxc, FALSE, 0, 16, 32, 0, 0x338001},      {kQxc, TRUE, 4, 4, 32, 10, 0x33800A},
      {kQxd, TRUE, 2, 2, 128, 0x20, 0x338021},    {kQxd, FALSE, 0, 16, 128, 11, 0x33800B},
      {kQxa, FALSE, 0, 0, 32, 0, 0x338001},
  };
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) adapters.push_back(addZorbe(c.id));
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    sim::NicRegisters& r = adapters[i].model->registers;
    OXL_ADAPTER_HANDLE h = open(adapters[i]);
    ASSERT_NE(h, nullptr);
    OXL_RSS_INFO rss{c.vmdq, c.perPool, 0};
    ASSERT_EQ(OxlSetRssParams(h, &rss), 0u);
    // Preset after the RSS parameters and before RSS is switched on, so the call finds this mode
    // in place.
    r.set(0x5818, c.mrqcBefore);
    // The first generation offers no RSS offload; its slot still runs.
    const bool offered = c.id != kQxa;
    ASSERT_EQ(offered ? OxlSetOffloadMode(h, OxlGetOffloadMode(h) | OXL_OFFLOAD_RSS) : _OxlConfigureRssForTest(h, TRUE),
              0u);
    for (UINT32 n = 0; n < c.registers; ++n) {
      UINT32 want = 0;
      // With 16 queues register 1 covers entries 4 to 7 and holds 0x07060504. With 4 queues those
      // entries wrap to 0 to 3 and give 0x03020100, and with 2 queues 0x01000100.
      for (UINT32 j = 0; j < 4 && c.queues != 0; ++j) want |= (4 * n + j) % c.queues << (8 * j);
      // The table continues in a second block from register 32 on, which begins at 0xEE00 + 4 * 32
      // = 0xEE80.
      const UINT32 at = n < 32 ? 0x5C00 + 4 * n : 0xEE00 + 4 * n;
      EXPECT_EQ(r.value(at), want) << n;
      // Each table register is written exactly once, and not at all in the case without queues,
      // where a value of 0 alone would not prove it.
      EXPECT_EQ(r.writes(at), c.queues != 0 ? 1u : 0u) << n;
    }
    for (UINT32 n = 0; n < 10; ++n) {
      const UINT8* k = &OxlRssRandomKey[4 * n];
      EXPECT_EQ(r.value(0x5C80 + 4 * n), UINT32{k[0]} | UINT32{k[1]} << 8 | UINT32{k[2]} << 16 | UINT32{k[3]} << 24);
    }
    EXPECT_EQ(r.value(0x5818), c.mrqcAfter);
    EXPECT_NE(r.value(0x5000) & 1u << 13, 0u);
    if (c.queues != 0) {
      // Entry 127 is the last one that both table sizes have. With 16 queues it has to give 15,
      // and entry 17 has to give 1.
      for (UINT32 k : {0u, 5u, 17u, 127u}) EXPECT_EQ(_OxlGetQueueFromRDTable(h, k), k % c.queues) << k;
    }
    // Just the RSS bit is taken out of the current mode, so the other offloads stay on while RSS
    // is undone.
    ASSERT_EQ(offered ? OxlSetOffloadMode(h, OxlGetOffloadMode(h) & ~OXL_OFFLOAD_RSS) : _OxlConfigureRssForTest(h, FALSE),
              0u);
    // Turning RSS off clears the whole register, including a mode that had been there before RSS
    // was enabled.
    EXPECT_EQ(r.value(0x5818), 0u);
    EXPECT_EQ(r.value(0x5000) & 1u << 13, 0u);
    release(h);
  }
}

TEST_P(ZorbeOffloads, RssSpecsRefuseAnOddPoolSize) {
  OXL_ADAPTER_HANDLE h = openOne(kQxc);
  ASSERT_NE(h, nullptr);
  OXL_RSS_INFO rss{TRUE, 3, 0};
  ASSERT_EQ(OxlSetRssParams(h, &rss), 0u);
  // The 99 makes it visible that a refusal sets the queue count to 0 instead of leaving it
  // untouched.
  UINT32 queues = 99, entries = 0;
  EXPECT_EQ(_OxlGetRssHwSpecs(h, &queues, &entries), 1u);
  EXPECT_EQ(queues, 0u);
  // Switching RSS on still reports success with the refused pool size, but the first table
  // register stays unwritten. The status alone therefore does not say that a table is in place.
  EXPECT_EQ(_OxlConfigureRssForTest(h, TRUE), 0u);
  EXPECT_EQ(regs().writes(0x5C00), 0u);
}

TEST_P(ZorbeOffloads, DcbArbiterGivesEachPriorityItsQueuesAndUndoes) {
  if (!hasDriver()) GTEST_SKIP() << "the queues need DMA memory";
  struct Case {
    UINT16 id;
    UINT32 lastTx, lastRx;
  };
  // These are the current queues after enabling, those of the last of eight priorities. On qxa
  // they are 7 * 4 = 28 and 7 * 8 = 56, and on qxc the receive queue is 7 * 16 = 112. Transmit
  // queue 120 on qxc fits no such even step, so its priorities do not get equal shares.
  const Case cases[] = {{kQxc, 120, 112}, {kQxa, 28, 56}};
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) adapters.push_back(addZorbe(c.id));
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const sim::ZorbeAdapter& a = adapters[i];
    SCOPED_TRACE(testing::Message() << std::hex << c.id);
    OXL_ADAPTER_HANDLE h = open(a);
    ASSERT_NE(h, nullptr);
    sim::NicRegisters& r = a.model->registers;
    UINT32 priorities = 0;
    ASSERT_EQ(OxlSetHwDceArbiterConfiguration(h, TRUE, &priorities), 0u);
    EXPECT_EQ(priorities, 8u);
    EXPECT_EQ(OxlGetCurrentTxQueue(h), c.lastTx);
    EXPECT_EQ(OxlGetCurrentRxQueue(h), c.lastRx);
    // With eight priorities the receive packet buffer count has to change as well; the undo below
    // must bring it back to the single one.
    EXPECT_EQ(_OxlZorbeGetNumberOfRxPB(h), UINT32{ZORBE_RX_8_FIFO});
    EXPECT_EQ(OxlGetTxDescriptorType(h), OXL_DESC_LEGACY);
    EXPECT_EQ(OxlGetRxDescriptorType(h), OXL_DESC_ADVANCED);
    EXPECT_NE(OxlGetOffloadMode(h) & OXL_OFFLOAD_DBC, 0u);
    // The generations use different registers. Bit 6 of 0x2430 on qxc and of 0x3D00 on qxa works
    // in reverse: it is clear while the arbiter is on and set again after the undo.
    if (c.id == kQxc) {
      EXPECT_EQ(r.value(0x2430) & 1u << 6, 0u);
      EXPECT_NE(r.value(0x5818) & 1u << 1, 0u);
      EXPECT_EQ(r.value(0x8120) & 0xDu, 0xDu);
      EXPECT_EQ(r.value(0x3020), 0xFAC688u);
      EXPECT_EQ(r.value(0xC800), 0xFAC688u);
    } else {
      EXPECT_EQ(r.value(0x3D00) & 1u << 6, 0u);
      EXPECT_NE(r.value(0x50A0) & 1u << 31, 0u);
    }
    // The undo has to reset the library's bookkeeping, such as the current queues, along with the
    // registers. Otherwise later traffic would still go to the last priority's queues.
    ASSERT_EQ(OxlSetHwDceArbiterConfiguration(h, FALSE, &priorities), 0u);
    EXPECT_EQ(OxlGetCurrentTxQueue(h), 0u);
    EXPECT_EQ(OxlGetCurrentRxQueue(h), 0u);
    EXPECT_EQ(_OxlZorbeGetNumberOfRxPB(h), UINT32{ZORBE_RX_SINGLE_FIFO});
    if (c.id == kQxc) {
      EXPECT_NE(r.value(0x2430) & 1u << 6, 0u);
      EXPECT_EQ(r.value(0x3020), 0u);
      EXPECT_EQ(r.value(0xC800), 0u);
    } else {
      EXPECT_NE(r.value(0x3D00) & 1u << 6, 0u);
      EXPECT_EQ(r.value(0x50A0) & 1u << 31, 0u);
    }
    release(h);
  }
}

TEST_P(ZorbeOffloads, CmTagAndDoubleVlanSetTheirBitsOnce) {
  OXL_ADAPTER_HANDLE h = openOne(kQxc);
  ASSERT_NE(h, nullptr);
  regs().set(0x4A90, 0x80001234);
  ASSERT_EQ(_OxlZorbeSetupCmTagOffload(h, TRUE), 0u);
  // Starting from 0x80001234, enabling clears bit 31 and fills the low byte, and disabling then
  // empties that byte. The 0x1200 in between has to survive both.
  EXPECT_EQ(reg(0x4A90), 0x000012FFu);
  EXPECT_EQ(reg(0x8B00), 0x88860000u);
  ASSERT_EQ(_OxlZorbeSetupCmTagOffload(h, FALSE), 0u);
  EXPECT_EQ(reg(0x4A90), 0x00001200u);

  ASSERT_EQ(OxlEnableDoubleVlanTag(h, TRUE), 0u);
  EXPECT_NE(reg(0x4A80) & 1u << 3, 0u);
  EXPECT_NE(reg(0x18) & 1u << 26, 0u);
  // The write counts of both registers are added up, so a second enable that rewrote either of
  // them would show. The bits alone would look the same.
  const uint64_t writes = regs().writes(0x4A80) + regs().writes(0x18);
  ASSERT_EQ(OxlEnableDoubleVlanTag(h, TRUE), 0u);
  EXPECT_EQ(regs().writes(0x4A80) + regs().writes(0x18), writes);
  ASSERT_EQ(OxlEnableDoubleVlanTag(h, FALSE), 0u);
  EXPECT_EQ(reg(0x4A80) & 1u << 3, 0u);
  EXPECT_EQ(reg(0x18) & 1u << 26, 0u);
}

// The lengths come from the process's generator: the same seed gives the
// same draws.
TEST_P(ZorbeOffloads, HeaderInsertionsArmOneAndDisarmTheOthers) {
  // The second argument is the revision: this qxd adapter is opened as revision 0.
  OXL_ADAPTER_HANDLE h = openOne(kQxd, 0);
  ASSERT_NE(h, nullptr);
  struct Case {
    OXL_OFFLOAD_CAPABILITIES bit;
    UINT32 low, high, skip;
  };
  for (OXL_OFFLOAD_CAPABILITIES bit : {OXL_OFFLOAD_CTS_L2, OXL_OFFLOAD_CTS_L3, OXL_OFFLOAD_SIA}) {
    SCOPED_TRACE(testing::Message() << std::hex << bit);
    // Three numbers are drawn in advance, and the generator is then seeded again with the same 41,
    // so the library draws the same ones. This ties the test to the order of the library's draws:
    // the first gives the length, the second and third the two single bits of the SIA header.
    // Nothing else may call rand between the second seeding and the call.
    std::srand(41);
    const UINT32 r1 = static_cast<UINT32>(std::rand()), r2 = static_cast<UINT32>(std::rand()),
                 r3 = static_cast<UINT32>(std::rand());
    // The length ranges from 2 to 31 for CTS_L2, 1 to 15 for CTS_L3 and 2 to 29 for SIA. The
    // expected skip value is the bit position of that length, 18 or 19; for CTS_L3 it sits in the
    // high word, for the others in the low one.
    const Case want = bit == OXL_OFFLOAD_CTS_L2   ? Case{bit, (r1 % 30 + 2) << 18, 0x80008909, 18}
                      : bit == OXL_OFFLOAD_CTS_L3 ? Case{bit, 1, (r1 % 15 + 1) << 19 | 0x80003263, 19}
                                                  : Case{bit, (r1 % 28 + 2) << 18 | (r2 % 2) << 16 | (r3 % 2) << 17,
                                                         0x80000000, 18};
    std::srand(41);
    // SIA is requested along with each bit. For the two CTS kinds the CTS header has to win and
    // SIA has to stay disarmed.
    ASSERT_EQ(_OxlZorbeEnableCtsSiaHeader(h, bit | OXL_OFFLOAD_SIA, TRUE), 0u);
    UINT32 low = 0, high = 0, skip = 0, gre = 0, nibble = 0;
    ASSERT_EQ(OxlGetCtsSiaHeaderInfo(h, bit, &low, &high, &skip, &gre, &nibble), 0u);
    EXPECT_EQ(low, want.low);
    EXPECT_EQ(high, want.high);
    EXPECT_EQ(skip, want.skip);
    // Of the three high registers one holds the armed value with bit 31 set. Each of the others
    // must read 0x7FFFFFFF, which is every bit but that one.
    for (UINT32 other : {0x5B84u, 0x5B8Cu, 0x5B04u}) {
      if (reg(other) != want.high) {
        EXPECT_EQ(reg(other), 0x7FFFFFFFu) << std::hex << other;
      }
    }
    if (bit == OXL_OFFLOAD_SIA) {
      // 16 and 17 are the positions of the two single bits drawn for the SIA header.
      EXPECT_EQ(gre, 16u);
      EXPECT_EQ(nibble, 17u);
    }
  }
  ASSERT_EQ(_OxlZorbeEnableCtsSiaHeader(h, OXL_OFFLOAD_SIA, FALSE), 0u);
  EXPECT_EQ(reg(0x5B04), 0x7FFFFFFFu);
  UINT32 low = 1, high = 1;
  // TSO is not a header insertion, so both words are overwritten with 0. The other three result
  // pointers may be null.
  ASSERT_EQ(OxlGetCtsSiaHeaderInfo(h, OXL_OFFLOAD_TSO, &low, &high, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(low, 0u);
  EXPECT_EQ(high, 0u);
  // Only the differing register is rewritten.
  const uint64_t highWrites = regs().writes(0x5B04);
  // The high register already holds 0x7FFFFFFF from the disarming above, so just the low word
  // differs.
  ASSERT_EQ(OxlUpdateSiaHeaderInfo(h, 0x00C40000, 0x7FFFFFFF), 0u);
  EXPECT_EQ(reg(0x5B00), 0x00C40000u);
  EXPECT_EQ(regs().writes(0x5B04), highWrites);
}

TEST_P(ZorbeOffloads, WakeUpFiltersAndStatus) {
  OXL_ADAPTER_HANDLE h = openOne(kQxb);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(OxlSetWakeUpFilters(h, static_cast<OXL_WAKEUP_FILTERS>(OXL_WAKEUP_FILTERS_MAG | OXL_WAKEUP_FILTERS_BC)),
            0u);
  // The two filters are bits 1 and 4, which makes 0x12. Below, the magic filter's bit 1 and bit 17
  // make up the status 0x20002.
  EXPECT_EQ(reg(0x5808), 0x12u);
  regs().raise(0x5810, OXL_WAKEUP_FILTERS_MAG | OXL_WAKEUP_FILTERS_FLX1);
  OXL_WAKEUP_STATUS status = OXL_WAKEUP_FILTERS_NONE;
  ASSERT_EQ(OxlGetWakeUpStatus(h, &status), 0u);
  EXPECT_EQ(status, 0x20002u);
  ASSERT_EQ(OxlClearWakeUpStatus(h), 0u);
  EXPECT_EQ(reg(0x5810), 0u);
  EXPECT_EQ(OxlGetWakeUpStatus(h, nullptr), 1u);
}

TEST_P(ZorbeOffloads, InterruptMasksAndThrottles) {
  OXL_ADAPTER_HANDLE h = openOne(kQxc);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(OxlSetInterrupts(h, TRUE), 0u);
  EXPECT_EQ(reg(0x880), 0xFFFFFFFFu);
  regs().raise(0x800, 0x3);
  // Disabling has to zero this register too, so it gets a non-zero value first.
  regs().set(0x810, 0x77);
  ASSERT_EQ(OxlSetInterrupts(h, FALSE), 0u);
  EXPECT_EQ(reg(0x810), 0u);
  EXPECT_EQ(reg(0x888), 0xFFFFFFFFu);
  EXPECT_EQ(reg(0x800), 0u);  // read to clear
  EXPECT_EQ(reg(0x11068), 0xFFFFFu);

  struct Case {
    UINT32 vector, value, at, want;
    bool fpga;
  };
  // Vectors 0 to 23 have their register at 0x820 + 4 * vector, later ones at 0x12300 + 4 * (vector
  // - 24), so 63 is at 0x1239C. The value is shifted left by 3 and masked: 0x3FFF gives 0x1FFF8
  // and then 0x10FF8. With the FPGA flag it is tripled first and capped at 511, so 100 becomes 300
  // and 200 becomes 511.
  const Case cases[] = {
      {5, 0x1FF, 0x834, 0xFF8, false},       {23, 0x2001, 0x87C, 0x10008, false},
      {24, 0x2001, 0x12300, 0x10008, false}, {63, 0x3FFF, 0x1239C, 0x1FFF8 & 0xFFFF0FF8, false},
      {1, 200, 0x824, 511 << 3, true},       {2, 100, 0x828, 300 << 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vector);
    // Set for every case in both directions, so the flag of one case does not carry over to the
    // next.
    hw(h)->mac.is_fpga = c.fpga ? TRUE : FALSE;
    ASSERT_EQ(OxlStartInterruptThrottleTimer(h, c.vector, c.value), 0u);
    EXPECT_EQ(reg(c.at), c.want);
  }
  // Past the last vector's throttle lie other registers (the model reports
  // any write there): refused, nothing written.
  for (UINT32 vector : {64u, 0x40000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(vector);
    EXPECT_EQ(OxlStartInterruptThrottleTimer(h, vector, 0x100), 1u);
  }
  EXPECT_EQ(reg(0x1239C), 0x1FFF8u & 0xFFFF0FF8);
}

TEST_P(ZorbeOffloads, PacketContextIsMarkedUpdatedBeyondTypeAndPayload) {
  OXL_ADAPTER_HANDLE h = openOne(kQxc);
  ASSERT_NE(h, nullptr);
  OXL_PACKET_CONTEXT_INFO context{};
  context.PacketType = 3;
  context.PayLength = 100;
  ASSERT_EQ(OxlUpdatePacketContextInfo(h, &context), 0u);
  // Type and payload length are stored but do not count as a changed context. The second call
  // passes the same structure with a segment size added, so that field alone turns the mark on.
  EXPECT_EQ(h->PacketContextInfo.UpdatedContext, FALSE);
  EXPECT_EQ(h->PacketContextInfo.PayLength, 100);
  context.Mss = 1400;
  ASSERT_EQ(OxlUpdatePacketContextInfo(h, &context), 0u);
  EXPECT_EQ(h->PacketContextInfo.UpdatedContext, TRUE);
  EXPECT_EQ(h->PacketContextInfo.Mss, 1400u);
  EXPECT_EQ(OxlUpdatePacketContextInfo(h, nullptr), 1u);
}

// The mailbox is there, but VF 17 holds its lock throughout.
TEST_P(ZorbeOffloads, PfMailTimesOutWithoutAMailbox) {
  OXL_ADAPTER_HANDLE h = openOne(kQxc);
  ASSERT_NE(h, nullptr);
  // The machine takes ownership of the mailbox, which keeps it alive for the rest of the test. It
  // is laid over the registers of the adapter opened above.
  auto& mailbox = machine.own(std::make_shared<sim::GxnMailbox>(machine, regs(), sim::kZorbeMailboxVfs,
                                                                sim::zorbeMailboxLayout(sim::ZorbeMac::Qxc)));
  mailbox.attachVf(17, regs());
  // Written as a register access in the VF's name, so that the model sees the lock being taken. VF
  // 17's register is 0x4C00 + 4 * 17 = 0x4C44.
  regs().write32(0x4C00 + 4 * 17, 0x4);  // the VF's lock
  OXL_VIRTUAL_MAIL_MSG message{};
  message.VfNumber = 17;
  message.MsgSize = 2;
  EXPECT_EQ(OxlSendVirtualMail(h, &message), kTimeout);
  // Nothing pending: 1000 polls 5 ms apart.
  const uint64_t start = machine.clock().now();
  EXPECT_EQ(OxlReceiveVirtualMail(h, &message), kTimeout);
  EXPECT_GE(machine.clock().now() - start, 5 * sim::kSecond);
  // Each cause register covers 16 VFs: VF 17 uses register 17 / 16 = 1, which is 0x710 + 4 =
  // 0x714, and bit 17 % 16 = 1. Exactly one read per poll is allowed.
  EXPECT_EQ(regs().reads(0x714), 1000u);
  // Pending, but the mailbox read fails at once.
  regs().raise(0x714, 1u << 1);
  const uint64_t pending = machine.clock().now();
  EXPECT_EQ(OxlReceiveVirtualMail(h, &message), kTimeout);
  // The status is the same timeout as before, so the clock has to tell the two apart: this failure
  // takes less than one poll interval.
  EXPECT_LT(machine.clock().now() - pending, 5 * sim::kMillisecond);
  EXPECT_EQ(OxlGetNoOfVfsSupported(h), 64u);
}

// Mended: a VfNumber of 64 and above would address registers past the four
// cause registers (and other VFs' mailboxes); it is refused.
TEST_P(ZorbeOffloads, PfMailRefusesVfNumbersPastTheMailboxes) {
  OXL_ADAPTER_HANDLE h = openOne(kQxc);
  ASSERT_NE(h, nullptr);
  // 64 is the first number past the end: 64 / 16 = 4 would lead to 0x720, behind the last cause
  // register at 0x71C. 0xFFFF is the largest value the field can hold.
  for (UINT16 vf : {UINT16{64}, UINT16{0xFFFF}}) {
    SCOPED_TRACE(vf);
    OXL_VIRTUAL_MAIL_MSG message{};
    message.VfNumber = vf;
    message.MsgSize = 1;
    const uint64_t start = machine.clock().now();
    EXPECT_EQ(OxlSendVirtualMail(h, &message), 1u);
    EXPECT_EQ(OxlReceiveVirtualMail(h, &message), 1u);
    // An unmoved clock shows that both calls refused the number before any waiting began.
    EXPECT_EQ(machine.clock().now(), start);
  }
  for (UINT32 k = 0; k < 4; ++k) EXPECT_EQ(regs().reads(0x710 + 4 * k), 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, ZorbeOffloads, OXL_ALL_MODES);

}  // namespace
}  // namespace oxltest
