// Module 3's windows into the adapter through the public API, in each
// library mode: statistics over clear-on-read counters, the packet buffers
// and descriptor caches with their bounds, the receive DMA memories, ULT
// decodes, part numbers, the MAC and receive-address slots, the LED and its
// blink, the thermal sensor and the firmware's health and version.
#include <cstring>
#include <string>
#include <vector>

#include "oxl/adapters/module3/zorbe_diag.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_memory.h"
#include "sim/models/zorbe_diagnostics.h"
#include "tests/oxl/adapters/module3/zorbe_nvm_fixture.h"

namespace oxltest {
namespace {

// Checks what module 3 reports about an adapter by planting values in the simulated device and
// reading them back through public calls, and in the other direction by calling a setter and
// looking into the model. The fixture adds the adapters to the machine first, then starts the
// library in the test's mode, then opens them; an empty list means one of these steps failed, so
// tests assert the count before indexing. Out-parameters are often preset to odd values such as 7
// or 0x77, so that a refused call can be seen to leave them alone. Waits are measured on the
// machine's simulated clock.
constexpr OXL_STATUS kNoSpace = OxlCodeValue(OXL_CODE_NOT_ENOUGH_SPACE);
constexpr OXL_STATUS kReadFailed = OxlCodeValue(OXL_CODE_EEPROM_READ_FAILED);
constexpr UINT32 kStatsBytes = sizeof(zorbe_hw_stats);
constexpr uint32_t kLedControl = 0x00200;

class ZorbeDiag : public ZorbeNvmSlots {
 protected:
  // Pairs the simulated adapter with its library handle, so a test can act on one side and check
  // on the other.
  struct Opened {
    sim::ZorbeAdapter adapter;
    OXL_ADAPTER_HANDLE handle = nullptr;
    sim::NicRegisters& registers() const { return adapter.model->registers; }
    sim::ZorbeDiagnostics& diag() const { return *adapter.model->diagnostics; }
  };
  // Adapters of the given setups, the library started in the test's mode,
  // each opened with `flags`; empty when one fails.
  std::vector<Opened> openSetups(const std::vector<sim::ZorbeSetup>& setups, UINT32 flags = 0) {
    std::vector<Opened> out;
    // The whole set is added before the library starts; opening follows in a second loop, once the
    // start has succeeded.
    for (const sim::ZorbeSetup& s : setups) out.push_back({addZorbe(s), nullptr});
    if (startInMode() != 0) return {};
    for (Opened& o : out) {
      o.handle = open(o.adapter, flags);
      // Dropping the whole list makes the caller's size assertion fail, instead of leaving a null
      // handle among the good ones.
      if (o.handle == nullptr) return {};
    }
    return out;
  }
  std::vector<Opened> openIds(const std::vector<UINT16>& ids) {
    std::vector<sim::ZorbeSetup> setups;
    for (UINT16 id : ids) setups.push_back(setup(id));
    return openSetups(setups);
  }
  // Takes the id through a callable because some case tables hold it as a field while others
  // derive it, as the ULT test does from its qxa flag.
  template <typename Case, size_t N, typename Id>
  static std::vector<UINT16> idsOf(const Case (&cases)[N], Id id) {
    std::vector<UINT16> ids;
    for (const Case& c : cases) ids.push_back(id(c));
    return ids;
  }
  // An adapter of each case's `id`.
  template <typename Case, size_t N>
  std::vector<Opened> openCases(const Case (&cases)[N]) {
    return openIds(idsOf(cases, [](const Case& c) { return c.id; }));
  }
  // Simulated nanoseconds, not host time, so the bounds on waits do not depend on how fast the
  // test runs.
  uint64_t now() { return machine.clock().now(); }
  // The status goes out separately so that a single field of the result can be compared in one
  // expression.
  static zorbe_hw_stats statistics(OXL_ADAPTER_HANDLE handle, OXL_STATUS* status) {
    zorbe_hw_stats stats{};
    *status = OxlGetAdapterStatistics(handle, &stats, kStatsBytes);
    return stats;
  }
};

// ---- Statistics

TEST_P(ZorbeDiag, StatisticsAddEachReadOfTheClearOnReadCountersAndTheClearZeroesThem) {
  struct Case {
    const char* what;
    UINT16 id;
    uint8_t revision;
    // The qxa values show its corrections: gprc is 50 less the 30 missed packets, so 20, and mprc
    // is 30 less bprc's 4, so 26. Its gorc is the 2 from 0x408C alone, where the others join both
    // halves into 0x211111111.
    UINT64 lxonrxc, gorc, qbtc3, gprc, mpctotal, mprc, pcrc8ec, ldpcec;
  };
  // Counters loaded below: lxonrxc 7 at 0x41A4 and 100 at 0xCF60; gorc
  // 0x11111111 low and 2 high; qbtc 3 5 at 0x8718 and 9 at 0x60F4; gprc 50,
  // bprc 4, mprc 30, missed packets 10 and 20.
  const Case cases[] = {
      {"qxb", kQxb, 1, 7, 0x211111111, 5, 50, 0, 30, 0, 0},
      {"qxa: its registers and corrections", kQxa, 1, 100, 2, 9, 20, 30, 26, 0, 0},
      {"qxa first silicon: the shared variant", kQxa, 0, 7, 0x211111111, 9, 50, 0, 30, 0, 0},
      {"qxc with the PHY's counters", kQxc, 1, 7, 0x211111111, 5, 50, 0, 30, 0x31234, 0x20005},
  };
  std::vector<sim::ZorbeSetup> setups;
  for (const Case& c : cases) {
    setups.push_back(setup(c.id));
    // Revision 0 sends qxa down the shared variant, which keeps the plain counts but still takes
    // qbtc 3 from 0x60F4.
    setups.back().function.revision = c.revision;
  }
  auto all = openSetups(setups);
  ASSERT_EQ(all.size(), std::size(cases));
  for (size_t i = 0; i < all.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    sim::NicRegisters& r = all[i].registers();
    const std::pair<uint32_t, uint32_t> loads[] = {{0x41A4, 7},  {0xCF60, 100}, {0x4088, 0x11111111},
                                                   {0x408C, 2},  {0x8718, 5},   {0x60F4, 9},
                                                   {0x4074, 50}, {0x4078, 4},   {0x407C, 30},
                                                   {0x3FA0, 10}, {0x3FA4, 20}};
    // Loaded one adapter at a time, after the open, so the first statistics call is the one that
    // finds these counts.
    for (auto [reg, value] : loads) r.set(reg, value);
    if (c.id == kQxc) {
      sim::Phy& phy = all[i].adapter.model->addPhy(0, 0x00A19410);
      // Two registers make one count: 0x1234 with the low bits of 0xFFE3 above it gives 0x31234,
      // so the upper bits of the second register must be masked off; 5 and 2 give 0x20005.
      const std::pair<uint16_t, uint16_t> counters[] = {{0xE810, 0x1234}, {0xE811, 0xFFE3}, {0xE820, 5}, {0xE821, 2}};
      for (auto [reg, value] : counters) {
        phy.setMmd(3, reg, value);
        // Makes the PHY counter clear on read: the stored value is zeroed and then handed back.
        // Without this the second statistics call would add the same corrections again and differ
        // from the first.
        phy.onReadMmd(3, reg, [&phy, reg](uint16_t stored) {
          phy.setMmd(3, reg, 0);
          return stored;
        });
      }
    }
    OXL_STATUS status = 1;
    zorbe_hw_stats first = statistics(all[i].handle, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(first.lxonrxc, c.lxonrxc);
    EXPECT_EQ(first.gorc, c.gorc);
    EXPECT_EQ(first.qbtc[3], c.qbtc3);
    EXPECT_EQ(first.gprc, c.gprc);
    // The two missed-packet counters are collected on each of these adapters, though only the
    // corrected qxa path sums them into mpctotal.
    EXPECT_EQ(first.mpc[0] + first.mpc[1], 30u);
    EXPECT_EQ(first.mpctotal, c.mpctotal);
    EXPECT_EQ(first.bprc, 4u);
    EXPECT_EQ(first.mprc, c.mprc);
    EXPECT_EQ(first.pcrc8ec, c.pcrc8ec);
    EXPECT_EQ(first.ldpcec, c.ldpcec);
    // The read has emptied the register, which is why totals have to be kept in software.
    EXPECT_EQ(r.value(0x4074), 0u);

    // Without traffic the counters stay; new counts add up.
    zorbe_hw_stats second = statistics(all[i].handle, &status);
    ASSERT_EQ(status, 0);
    // The byte comparison covers the whole structure, so a counter that was not cleared by its
    // first read would show up here.
    EXPECT_EQ(std::memcmp(&first, &second, kStatsBytes), 0);
    r.set(0x4080, 3);
    EXPECT_EQ(statistics(all[i].handle, &status).gptc, 3u);
    r.set(0x4080, 4);
    // The 3 was consumed by the previous call, so 7 is the kept 3 plus the new 4 and not a
    // register value.
    EXPECT_EQ(statistics(all[i].handle, &status).gptc, 7u);

    // Left pending on purpose: the clear must also consume counts still in the hardware, or the
    // next call would report 8.
    r.set(0x4080, 8);
    ASSERT_EQ(OxlClearAdapterStatistics(all[i].handle), 0);
    EXPECT_EQ(r.value(0x4080), 0u);
    zorbe_hw_stats cleared = statistics(all[i].handle, &status);
    ASSERT_EQ(status, 0);
    const zorbe_hw_stats zero{};
    EXPECT_EQ(std::memcmp(&cleared, &zero, kStatsBytes), 0);
  }
}

TEST_P(ZorbeDiag, AStatisticsBufferOneByteShortCountsNothing) {
  auto all = openIds({kQxa, kQxb});
  ASSERT_EQ(all.size(), 2u);
  for (const Opened& o : all) {
    o.registers().set(0x4080, 6);
    std::vector<UINT8> buffer(kStatsBytes - 1, 0xA5);
    EXPECT_EQ(OxlGetAdapterStatistics(o.handle, buffer.data(), kStatsBytes - 1), kNoSpace);
    EXPECT_EQ(buffer, std::vector<UINT8>(kStatsBytes - 1, 0xA5));
    // Reading this register clears it, so a refused call must check the size before touching the
    // hardware, or the six counts would be lost.
    EXPECT_EQ(o.registers().value(0x4080), 6u);
    OXL_STATUS status = 1;
    // The next call with a full buffer still finds them.
    EXPECT_EQ(statistics(o.handle, &status).gptc, 6u);
    EXPECT_EQ(status, 0);
  }
}

// ---- Packet buffers

TEST_P(ZorbeDiag, PacketBufferDwordsAreReadAndWrittenThroughTheirLinesUpToTheEnd) {
  struct Case {
    const char* what;
    UINT16 id;
    UINT32 rx, tx;  // bytes
  };
  const Case cases[] = {
      {"qxa", kQxa, 0x80000, 0x50000},
      {"qxb: doubled transmit lines", kQxb, 0x80000, 0x28000},
      {"qxc", kQxc, 0x60000, 0x28000},
  };
  auto all = openIds({kQxa, kQxb, kQxc});
  ASSERT_EQ(all.size(), std::size(cases));
  for (size_t i = 0; i < all.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    OXL_ADAPTER_HANDLE h = all[i].handle;
    sim::ZorbeDiagnostics& d = all[i].diag();
    EXPECT_EQ(OxlGetFifoSize(h), c.rx + c.tx);
    // Bounds are in dwords and end is one past the last. The two management types are refused, so
    // their expected bounds are the preset 7.
    struct Range {
      OXL_FIFO_TYPE type;
      OXL_STATUS status;
      UINT32 first, end;
    };
    // Transmit dwords follow directly after the receive ones: on qxb receive is 0 to 0x1FFFF and
    // transmit 0x20000 to 0x29FFF.
    const UINT32 total = (c.rx + c.tx) / 4;
    const Range ranges[] = {{OXL_FIFO_TYPE_RX, 0, 0, c.rx / 4},
                            {OXL_FIFO_TYPE_TX, 0, c.rx / 4, total},
                            {OXL_FIFO_TYPE_SWITCH, 0, c.rx / 4, total},
                            {OXL_FIFO_TYPE_TX_MNG, kNotImplemented, 7, 7},
                            {OXL_FIFO_TYPE_RX_MNG, kNotImplemented, 7, 7}};
    for (const Range& r : ranges) {
      UINT32 first = 7;
      UINT32 end = 7;
      EXPECT_EQ(OxlGetFifoRange(h, r.type, &first, &end), r.status) << r.type;
      EXPECT_EQ(first, r.first) << r.type;
      EXPECT_EQ(end, r.end) << r.type;
    }
    // Neighbouring dwords of one line each, at both ends of both buffers.
    const UINT32 offsets[] = {0, 1, 9, c.rx / 4 - 1, c.rx / 4, c.rx / 4 + 5, total - 2, total - 1};
    // The writes are finished before the first check, so one that spoils a neighbour in its line,
    // such as offset 1 over offset 0, is caught.
    for (UINT32 offset : offsets) EXPECT_EQ(OxlWriteFifo32(h, offset, 0xC0DE0000 | offset), 0) << offset;
    for (UINT32 offset : offsets) {
      const bool transmit = offset >= c.rx / 4;
      // The public offset counts through both buffers while the model addresses each from 0: on
      // qxc, offset 0x18005 is byte 0x60014 and so byte 0x14 of transmit.
      const UINT32 byte = transmit ? offset * 4 - c.rx : offset * 4;
      // Looking into the model directly catches a wrong mapping that the write and the read would
      // share.
      EXPECT_EQ(d.fifoDword(transmit, byte), 0xC0DE0000 | offset) << offset;
      UINT32 value = 0;
      EXPECT_EQ(OxlReadFifo32(h, offset, &value), 0) << offset;
      EXPECT_EQ(value, 0xC0DE0000 | offset) << offset;
    }
    // Byte 8 is dword 2, which was not written, so writing its neighbours 0 and 1 must not have
    // spilled over.
    EXPECT_EQ(d.fifoDword(false, 8), 0u);
    // Past the end, also where four times the offset wraps to the start.
    const uint64_t accesses = all[i].registers().writes(0x3600) + all[i].registers().writes(0xC600);
    // 0x40000000 times 4 is 2^32, which is 0 in 32 bits; a bound checked after the multiplication
    // would let it through to dword 0.
    for (UINT32 offset : {total, 0x40000000u, 0xFFFFFFFFu}) {
      UINT32 value = 5;
      EXPECT_EQ(OxlReadFifo32(h, offset, &value), 1) << offset;
      EXPECT_EQ(value, 5u);
      EXPECT_EQ(OxlWriteFifo32(h, offset, 1), 1) << offset;
    }
    // Neither register was written again, so the refused offsets were stopped before any line was
    // selected.
    EXPECT_EQ(all[i].registers().writes(0x3600) + all[i].registers().writes(0xC600), accesses);
  }
}

// ---- Descriptor caches and receive DMA memories

TEST_P(ZorbeDiag, DescriptorCacheDwordsComeFromTheirCachesUpToTheEnd) {
  auto all = openIds({kQxa, kQxb});
  ASSERT_EQ(all.size(), 2u);
  const Opened& qxa = all[0];
  const Opened& qxb = all[1];
  struct Sizes {
    const Opened* o;
    UINT32 rx, tx;
  };
  // Sizes are in bytes and indexes in dwords: qxa has 0x4000 receive and 0x2000 transmit dwords,
  // qxb 540 and 0x5000.
  for (const Sizes& s : {Sizes{&qxa, 64 * 1024, 32 * 1024}, Sizes{&qxb, 2160, 0x14000}}) {
    EXPECT_EQ(OxlGetDescriptorCacheSize(s.o->handle), s.rx + s.tx);
    UINT32 first = 7;
    UINT32 end = 7;
    EXPECT_EQ(OxlGetDescriptorCacheRange(s.o->handle, OXL_DESCRIPTOR_CACHE_TYPE_RX, &first, &end), 0);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(end, s.rx / 4);
    EXPECT_EQ(OxlGetDescriptorCacheRange(s.o->handle, OXL_DESCRIPTOR_CACHE_TYPE_SWITCH, &first, &end), 0);
    EXPECT_EQ(first, s.rx / 4);
    EXPECT_EQ(end, (s.rx + s.tx) / 4);
    UINT32 value = 5;
    // The index equal to the total is the first one past the end; it is refused and the caller's
    // value stays.
    EXPECT_EQ(OxlReadDescriptorCache32(s.o->handle, (s.rx + s.tx) / 4, &value), 1);
    EXPECT_EQ(value, 5u);
  }

  // qxa: a row of four loaded through 0x2F08 / 0x7F08, their other bits kept.
  sim::ZorbeDiagnostics& a = qxa.diag();
  a.rxCache[0x3FFF] = 0xAAAA3FFF;
  a.rxCache[6] = 0xAAAA0006;
  a.txCache[0] = 0xBBBB0000;
  a.txCache[0x1FFF] = 0xBBBB1FFF;
  // These bits lie below the row field at bit 11 and must survive the row selections that follow.
  qxa.registers().set(0x2F08, 0x5A5);
  qxa.registers().set(0x7F08, 0x3);
  struct Read {
    UINT32 index;
    UINT32 value;
  };
  // Transmit begins at 0x4000, so 0x5FFF is its entry 0x1FFF; together the indexes cover the last
  // dword of both caches.
  for (const Read& r : {Read{6, 0xAAAA0006}, Read{0x3FFF, 0xAAAA3FFF}, Read{0x4000, 0xBBBB0000},
                        Read{0x5FFF, 0xBBBB1FFF}}) {
    UINT32 value = 0;
    EXPECT_EQ(OxlReadDescriptorCache32(qxa.handle, r.index, &value), 0) << r.index;
    EXPECT_EQ(value, r.value) << r.index;
  }
  // The register keeps the last row asked for: 0x3FFF / 4 is row 0xFFF. In the same way transmit
  // entry 0x1FFF leaves row 0x7FF in 0x7F08.
  EXPECT_EQ(qxa.registers().value(0x2F08), 0x5A5u | 0xFFFu << 11);
  EXPECT_EQ(qxa.registers().value(0x7F08), 0x3u | 0x7FFu << 11);

  // qxb: 539 is the receive DMA memory's last dword, 540 the transmit cache's first.
  sim::ZorbeDiagnostics& b = qxb.diag();
  // The key is memory type, row and dword in the row. Type 1 has four dwords per row, so 539 = 134
  // * 4 + 3.
  b.rxDma[{1, 134, 3}] = 0xCCCC0539;
  b.txCache[0] = 0xDDDD0000;
  b.txCache[0x4FFF] = 0xDDDD4FFF;
  for (const Read& r : {Read{539, 0xCCCC0539}, Read{540, 0xDDDD0000}, Read{540 + 0x4FFF, 0xDDDD4FFF}}) {
    UINT32 value = 0;
    EXPECT_EQ(OxlReadDescriptorCache32(qxb.handle, r.index, &value), 0) << r.index;
    EXPECT_EQ(value, r.value) << r.index;
  }
}

// A row that never loads is waited for up to the bound and read anyway;
// one that loads at once is read without waiting.
TEST_P(ZorbeDiag, ACacheRowThatNeverLoadsIsWaitedForBoundedlyAndStillRead) {
  auto all = openIds({kQxa, kQxb});
  ASSERT_EQ(all.size(), 2u);
  struct Case {
    size_t adapter;
    UINT32 index;
    int busyReads;
    uint64_t fromNs, belowNs;  // the time the read takes
  };
  // Both adapters give up after 100 microseconds, qxa's bound being written as 10 times 10. The
  // upper limits are twice that, so a second full round of waiting would fail. The last two cases
  // need no wait and must finish within 10 microseconds.
  const Case cases[] = {
      {0, 1, sim::RegisterTraits::kNever, 10 * 10 * sim::kMicrosecond, 2 * 10 * 10 * sim::kMicrosecond},
      {1, 540, sim::RegisterTraits::kNever, 100 * sim::kMicrosecond, 2 * 100 * sim::kMicrosecond},
      {0, 1, 0, 0, 10 * sim::kMicrosecond},
      {1, 540, 0, 0, 10 * sim::kMicrosecond},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.adapter << " " << c.busyReads);
    sim::ZorbeDiagnostics& d = all[c.adapter].diag();
    d.cacheBusyReads = c.busyReads;
    // Index 1 is a receive entry on qxa, while 540 on qxb is the first transmit entry, so the
    // value goes into a different cache for each.
    c.adapter == 0 ? d.rxCache[1] = 0x1234 : d.txCache[0] = 0x1234;
    const uint64_t before = now();
    UINT32 value = 0;
    EXPECT_EQ(OxlReadDescriptorCache32(all[c.adapter].handle, c.index, &value), 0);
    EXPECT_EQ(value, 0x1234u);
    EXPECT_GE(now() - before, c.fromNs);
    EXPECT_LT(now() - before, c.belowNs);
  }
}

TEST_P(ZorbeDiag, ReceiveDmaMemoryDwordsAreAddressedByRowTypeAndDwordInTheRow) {
  auto all = openIds({kQxb});
  ASSERT_EQ(all.size(), 1u);
  sim::ZorbeDiagnostics& d = all[0].diag();
  struct Case {
    UINT32 type, index;
    uint32_t row, dword;  // where the memory keeps it; an index past the memory reads 0 untouched
    bool inside;
  };
  // Row and dword come from dividing by the type's row length: type 2 has seven per row, so 335 =
  // 47 * 7 + 6, and type 4 has nine, so 2303 = 255 * 9 + 8. The last four are an index past type
  // 1's end and three types without memory.
  const Case cases[] = {
      {1, 0, 0, 0, true},     {1, 539, 134, 3, true},   {2, 335, 47, 6, true},  {4, 2303, 255, 8, true},
      {7, 2559, 511, 4, true}, {10, 1023, 127, 7, true}, {11, 9, 1, 1, true},    {5, 31, 7, 3, true},
      {1, 540, 0, 0, false},   {0, 0, 0, 0, false},      {9, 0, 0, 0, false},    {12, 0, 0, 0, false},
  };
  for (const Case& c : cases)
    if (c.inside) d.rxDma[{c.type, c.row, c.dword}] = 0xD0000000 | c.type << 16 | c.index;
  for (const Case& c : cases) {
    const uint64_t writes = all[0].registers().writes(0x2F30);
    const UINT32 expected = c.inside ? 0xD0000000 | c.type << 16 | c.index : 0;
    EXPECT_EQ(_OxlQxbReadReceiveDmaMemory(all[0].handle, c.index, c.type), expected) << c.type << " " << c.index;
    // A valid read selects its dword with one write to 0x2F30; a refused one must not disturb that
    // register.
    EXPECT_EQ(all[0].registers().writes(0x2F30) - writes, c.inside ? 1u : 0u);
  }
}

// Each memory's size and rows, row by row of the table: its last dword
// reads from the last row, the dword past it reads 0 with nothing written.
TEST_P(ZorbeDiag, EachReceiveDmaMemoryEndsAtItsSizeAndRows) {
  auto all = openIds({kQxb});
  ASSERT_EQ(all.size(), 1u);
  sim::ZorbeDiagnostics& d = all[0].diag();
  struct Memory {
    UINT32 dwords, perRow;
  };
  // The position in the table is the memory type. Types 0, 9 and 12 are empty, so for them even
  // index 0 is past the end.
  const Memory memories[] = {{0, 1},   {540, 4}, {336, 7},  {128, 4}, {2304, 9}, {32, 4}, {256, 4},
                             {2560, 5}, {128, 4}, {0, 1},    {1024, 8}, {256, 8},  {0, 1}};
  for (UINT32 type = 0; type < std::size(memories); ++type) {
    SCOPED_TRACE(type);
    const Memory& m = memories[type];
    EXPECT_EQ(_OxlQxbGetReceiveDmaMemorySize(all[0].handle, type), m.dwords);
    // An empty memory has no last dword, and 0 - 1 would wrap to the largest index.
    if (m.dwords != 0) {
      const UINT32 last = m.dwords - 1;
      // For type 3 the last index is 127 with four per row, so the marker goes to row 31, dword 3.
      d.rxDma[{type, last / m.perRow, last % m.perRow}] = 0xE0000000 | type << 16 | last;
      EXPECT_EQ(_OxlQxbReadReceiveDmaMemory(all[0].handle, last, type), 0xE0000000 | type << 16 | last);
    }
    const uint64_t writes = all[0].registers().writes(0x2F30);
    EXPECT_EQ(_OxlQxbReadReceiveDmaMemory(all[0].handle, m.dwords, type), 0u);
    EXPECT_EQ(all[0].registers().writes(0x2F30), writes);
  }
}

// ---- Identification

// A field bit-reversed into raw bits [low, low + width).
UINT64 reversed(UINT64 value, unsigned low, unsigned width) {
  UINT64 out = 0;
  // Bit i lands at low + width - 1 - i, so the value 7 at low 2 and width 4 sets raw bits 5, 4 and
  // 3, which is 0x38. Bits of the value at or above the width are dropped.
  for (unsigned i = 0; i < width; ++i)
    if (value & (UINT64{1} << i)) out |= UINT64{1} << (low + width - 1 - i);
  return out;
}

TEST_P(ZorbeDiag, UltDataDecodesItsReversedFieldsAndOnlyAPlausibleYearIsValid) {
  struct Case {
    const char* what;
    bool qxa;
    OXL_ULT_FIELDS ult;
    OXL_STATUS status;
  };
  // Year 13 is refused on both generations, and year 5 and an all-zero word on qxb. LotRun is 0 in
  // the qxb cases because that layout has no place for it.
  const Case cases[] = {
      {"qxb", false, {2, 7, 30, 9, 0x1234567, 0, 5, TRUE, 12, FALSE, 1}, 0},
      {"qxb, year 13", false, {1, 13, 4, 3, 0x2AAAAAA, 0, 33, FALSE, 60, TRUE, 0}, kNotImplemented},
      {"qxb, year 5", false, {0, 5, 1, 0, 1, 0, 0, FALSE, 0, FALSE, 0}, kNotImplemented},
      {"qxb, all zero", false, {}, kNotImplemented},
      {"qxa", true, {1, 12, 52, 0x2AB, 0x155, 9, 5, TRUE, 0x21, FALSE, 1}, 0},
      {"qxa, year 6", true, {3, 6, 1, 1, 0x3FF, 0xF, 0x3F, FALSE, 2, TRUE, 0}, 0},
      {"qxa, year 13", true, {0, 13, 2, 0, 0, 0, 0, FALSE, 0, FALSE, 0}, kNotImplemented},
  };
  auto all = openIds(idsOf(cases, [](const Case& c) { return c.qxa ? kQxa : kQxb; }));
  ASSERT_EQ(all.size(), std::size(cases));
  for (size_t i = 0; i < all.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const OXL_ULT_FIELDS& u = c.ult;
    // These three fields sit in raw bits 0 to 11 on both generations; the layouts part from bit
    // 12.
    UINT64 raw = reversed(u.Fab, 0, 2) | reversed(u.Year, 2, 4) | reversed(u.WorkWeek, 6, 6);
    if (c.qxa) {
      // On qxa the lot number and the 4-bit run are reversed as one 14-bit field: 0x155 and 9
      // become 0x1559 first. The sign joins its location as bit 6, so after the reversal it is the
      // field's lowest raw bit.
      raw |= reversed(u.WaferLot, 12, 10) | reversed(UINT64{u.LotNumber} << 4 | u.LotRun, 22, 14) |
             reversed(u.XLocation | (u.XLocationNegative ? 0x40 : 0), 36, 7) |
             reversed(u.YLocation | (u.YLocationNegative ? 0x40 : 0), 43, 7) | UINT64{u.Parity} << 50;
    } else {
      // On qxb the signs are single bits of their own, 12 and 19, in front of the six-bit
      // locations.
      raw |= UINT64{u.XLocationNegative} << 12 | reversed(u.XLocation, 13, 6) | UINT64{u.YLocationNegative} << 19 |
             reversed(u.YLocation, 20, 6) | reversed(u.WaferLot, 26, 5) | reversed(u.LotNumber, 31, 26) |
             UINT64{u.Parity} << 63;
    }
    all[i].diag().setUlt(raw);
    OXL_ULT_DATA data{};
    EXPECT_EQ(OxlGetUltData(all[i].handle, &data), c.status);
    // An implausible year changes the status and Valid, but the raw word and the decoded fields
    // are still filled in and checked below.
    EXPECT_EQ(data.Valid, c.status == 0 ? TRUE : FALSE);
    EXPECT_EQ(data.Raw, raw);
    const OXL_ULT_FIELDS& got = data.Ult;
    EXPECT_EQ(got.Fab, u.Fab);
    EXPECT_EQ(got.Year, u.Year);
    EXPECT_EQ(got.WorkWeek, u.WorkWeek);
    EXPECT_EQ(got.WaferLot, u.WaferLot);
    EXPECT_EQ(got.LotNumber, u.LotNumber);
    EXPECT_EQ(got.LotRun, u.LotRun);
    EXPECT_EQ(got.XLocation, u.XLocation);
    EXPECT_EQ(got.XLocationNegative, u.XLocationNegative);
    EXPECT_EQ(got.YLocation, u.YLocation);
    EXPECT_EQ(got.YLocationNegative, u.YLocationNegative);
    EXPECT_EQ(got.Parity, u.Parity);
  }
}

TEST_P(ZorbeDiag, TheMaximumPacketSizeIsTheGenerationsLargest) {
  auto all = openIds({kQxa, kQxb, kQxd});
  ASSERT_EQ(all.size(), 3u);
  const UINT32 expected[] = {8128, 15872, 15872};
  for (size_t i = 0; i < all.size(); ++i) {
    UINT32 size = 0;
    EXPECT_EQ(OxlGetMaxPacketSize(all[i].handle, &size), 0);
    // The library also holds the size to what it can allocate in one piece, so the smaller of the
    // two limits is expected.
    EXPECT_EQ(size, std::min(expected[i], OxlGetMaximumContiguousAllocationSize()));
  }
}

TEST_P(ZorbeDiag, PartNumbersReadInBothFormsAndTooSmallABufferLearnsItsSize) {
  sim::ZorbeNvmImage number = declaration(kQxb);
  sim::zorbePbaNumber(number, 0x12345678);
  sim::ZorbeNvmImage text = declaration(kQxc);
  sim::zorbePbaString(text, "G12345-0AB", 0x200);
  std::vector<sim::ZorbeAdapter> adapters = {addNvm(kQxb, number), addNvm(kQxc, text)};
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE n = openNvm(adapters[0]);
  OXL_ADAPTER_HANDLE t = openNvm(adapters[1]);
  ASSERT_NE(n, nullptr);
  ASSERT_NE(t, nullptr);
  UINT32 value = 0;
  EXPECT_EQ(OxlReadPartNumber(n, &value), 0);
  EXPECT_EQ(value, 0x12345678u);
  // A text part number has no numeric form, so the numeric call reports a read failure.
  EXPECT_EQ(OxlReadPartNumber(t, &value), kReadFailed);
  struct Case {
    OXL_ADAPTER_HANDLE handle;
    UINT32 size;
    OXL_STATUS status;
    UINT32 sizeAfter;
    const char* text;
  };
  // The number form prints 0x12345678 as six digits, a dash, a 0 and the last two digits. That is
  // ten characters and a terminator, so 11 bytes fit and 10 do not. A refused call leaves the
  // buffer empty and still reports 11.
  const Case cases[] = {
      {n, 11, 0, 11, "123456-078"}, {n, 10, kNoSpace, 11, ""}, {n, 0, kNoSpace, 11, ""},
      {t, 11, 0, 11, "G12345-0AB"}, {t, 10, kNoSpace, 11, ""},
  };
  for (const Case& c : cases) {
    CHAR buffer[32] = {};
    UINT32 size = c.size;
    EXPECT_EQ(OxlReadPartNumberString(c.handle, buffer, &size), c.status) << c.text;
    EXPECT_EQ(size, c.sizeAfter);
    EXPECT_STREQ(buffer, c.text);
  }
  EXPECT_EQ(OxlReadPartNumberString(n, nullptr, nullptr), 1);
}

// The text form reported "no space" with the number form's 11 bytes, so a
// caller that grew its buffer to that could never read a longer text.
TEST_P(ZorbeDiag, ALongPartNumberTextReportsTheBytesItNeeds) {
  sim::ZorbeNvmImage image = declaration(kQxd);
  sim::zorbePbaString(image, "K98765-432-XY0ZQ", 0x300);  // a length word and eight of text
  sim::ZorbeAdapter a = addNvm(kQxd, image);
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE handle = openNvm(a);
  ASSERT_NE(handle, nullptr);
  CHAR buffer[32] = {};
  UINT32 size = 11;
  ASSERT_EQ(OxlReadPartNumberString(handle, buffer, &size), kNoSpace);
  // The text has 16 characters and a terminator. The reported size goes straight into the second
  // call, as a caller growing its buffer would do.
  EXPECT_EQ(size, 17u);
  EXPECT_EQ(OxlReadPartNumberString(handle, buffer, &size), 0);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test and
  // allows characters after the text.
  EXPECT_EQ(std::string(buffer).rfind("K98765-432-XY0ZQ", 0), 0u);
}

TEST_P(ZorbeDiag, TheMacAddressComesFromSlotZeroAndSlotsStopAtTheirCount) {
  auto all = openIds({kQxa, kQxb});
  ASSERT_EQ(all.size(), 2u);
  const UINT32 counts[] = {16, 128};
  for (size_t i = 0; i < all.size(); ++i) {
    OXL_ADAPTER_HANDLE h = all[i].handle;
    sim::NicRegisters& r = all[i].registers();
    r.set(0x5400, 0x44332211);
    // The low 16 bits carry the address's last two bytes; bit 31 is set beside them and must not
    // reach the result.
    r.set(0x5404, 0x80006655);
    UINT8 mac[6] = {};
    EXPECT_EQ(OxlReadAdapterMacAddress(h, mac), 0);
    EXPECT_EQ(std::vector<UINT8>(mac, mac + 6), (std::vector<UINT8>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
    EXPECT_EQ(OxlReadAdapterMacAddress(h, nullptr), 1);

    const UINT32 count = OxlGetNumberOfRarEntries(h);
    EXPECT_EQ(count, counts[i]);
    UINT8 address[6] = {0x02, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0};
    // Slots 0 to 15 start at 0x5400 and higher ones are counted from 0xA200, at 8 bytes each: slot
    // 15 is at 0x5478 and slot 127 at 0xA5F8.
    const uint32_t ral = count - 1 <= 15 ? 0x5400 + 8 * (count - 1) : 0xA200 + 8 * (count - 1);
    EXPECT_EQ(OxlSetMacAddress(h, count - 1, address), 0);
    EXPECT_EQ(r.value(ral), 0xC0B0A002u);
    // The mask keeps the last two address bytes and bit 31, which the call must set, and leaves
    // bits 16 to 30 unchecked.
    EXPECT_EQ(r.value(ral + 4) & 0x8000FFFF, 0x8000E0D0u);
    const uint64_t writes = r.writes(ral);
    EXPECT_EQ(OxlSetMacAddress(h, count, address), 1);
    EXPECT_EQ(OxlSetMacAddress(h, 0, nullptr), 1);
    EXPECT_EQ(r.writes(ral), writes);
  }
}

// ---- LED, thermal sensor, firmware

class ZorbeLed : public ZorbeDiag {
 protected:
  // The LED control words written from now on.
  void record(sim::NicRegisters& r) {
    // The hook appends to the fixture's one list, whichever adapter it is set on.
    r.onWrite(kLedControl, [this](uint32_t value) { writes.push_back(value); });
  }
  std::vector<uint32_t> writes;
};

TEST_P(ZorbeLed, TheLedTogglesLedTwoAndABlinkTogglesForItsTimeThenRestores) {
  struct Case {
    const char* what;
    UINT16 id;
    UINT32 seconds, interval;
    uint32_t mode;  // the blink mode's bits written first (0 none)
    size_t toggles;
  };
  // The toggle count is the time over the interval, rounded up: 1000 / 300 gives 4, so that blink
  // lasts 1200 ms. A zero time or interval gives no toggles, and a zero interval must not be
  // divided by.
  const Case cases[] = {
      {"qxc: first byte", kQxc, 1, 250, 0x4E, 4},
      {"qxb second-LED device: second byte", ZORBE_QXB_SECOND_LED_DEVICE_ID, 1, 300, 0x4E00, 4},
      {"qxb", kQxb, 2, 1000, 0, 2},
      {"no time", kQxb, 0, 100, 0, 0},
      {"no interval", kQxd, 5, 0, 0, 0},
  };
  auto all = openCases(cases);
  ASSERT_EQ(all.size(), std::size(cases));
  for (size_t i = 0; i < all.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    sim::NicRegisters& r = all[i].registers();
    r.set(kLedControl, 0x00010203);
    ASSERT_EQ(OxlToggleAdapterLed(all[i].handle, TRUE), 0);
    // LED two is the byte at bits 16 to 23: 0x0E is on and 0x0F is off, and the bytes beside it
    // stay.
    EXPECT_EQ(r.value(kLedControl), 0x000E0203u);
    ASSERT_EQ(OxlToggleAdapterLed(all[i].handle, FALSE), 0);
    EXPECT_EQ(r.value(kLedControl), 0x000F0203u);

    // Emptied for each adapter because the list is shared, and hooked up only now so that the two
    // toggles above are not counted.
    writes.clear();
    record(r);
    const uint64_t before = now();
    EXPECT_EQ(OxlBlinkAdapterLed(all[i].handle, c.seconds, c.interval), 0);
    EXPECT_EQ(now() - before, uint64_t{c.interval} * c.toggles * sim::kMillisecond);
    std::vector<uint32_t> expected;
    uint32_t led = 0x000F0203;
    if (c.mode != 0) {
      // The mode replaces one byte of the control word: 0x000F0203 becomes 0x000F024E on qxc and
      // 0x000F4E03 on the second-LED device.
      led = (led & ~(c.mode == 0x4E ? 0xFFu : 0xFF00u)) | c.mode;
      expected.push_back(led);
    }
    // The blink starts with on and alternates. Even without a toggle, the two writes below, off
    // and then the word found at the start, are expected.
    for (size_t t = 0; t < c.toggles; ++t) expected.push_back((led & ~0xFF0000u) | (t % 2 == 0 ? 0xE0000u : 0xF0000u));
    expected.push_back((led & ~0xFF0000u) | 0xF0000u);
    expected.push_back(0x000F0203);
    EXPECT_EQ(writes, expected);
  }
}

// The blink's time in milliseconds was seconds × 1000 in 32 bits: 2^29
// seconds gave no blink at all, 4294968 seconds one of 11 minutes. (A blink
// that long is not run here: the library's delay waits millisecond by
// millisecond.)
TEST(ZorbeBlinkTime, SecondsAreCountedWideAndHeldToTheLongestCount) {
  struct Case {
    UINT32 seconds;
    UINT32 milliseconds;
  };
  // 4294967 seconds is the largest count whose milliseconds still fit 32 bits; one more gives
  // 4294968000, past 4294967295, and is held at the maximum.
  const Case cases[] = {{0, 0},
                        {1, 1000},
                        {4294967, 4294967000u},
                        {4294968, 0xFFFFFFFF},
                        {0x20000000, 0xFFFFFFFF},
                        {0xFFFFFFFF, 0xFFFFFFFF}};
  for (const Case& c : cases) EXPECT_EQ(_OxlZorbeBlinkMilliseconds(c.seconds), c.milliseconds) << c.seconds;
}

// The readings reach the caller's record; a read the layer refuses (qxa,
// or a qxb without the sensor block) leaves the record as it was.
TEST_P(ZorbeDiag, ThermalDataFillsTheCallersRecordOnlyWhenTheSensorsWereRead) {
  sim::EmcSensor sensor;
  std::vector<sim::ZorbeSetup> setups = {setup(kQxa), setup(kQxb), setup(kQxb)};
  setups[1].model.nvm.assign(0x100, 0xFFFF);
  // Word 0x26 points at the sensor block, whose first word gives the number of sensors and the
  // delta. Each following word holds the limit in its low byte, the sensor's index from bit 8 and
  // its location from bit 10.
  setups[1].model.nvm[0x26] = 0x80;
  setups[1].model.nvm[0x80] = 2 | 3 << 6;  // two sensors, low-threshold delta 3
  setups[1].model.nvm[0x81] = 0x5A | 1 << 8 | 1 << 10;
  setups[1].model.nvm[0x82] = 0x48 | 2 << 8 | 4 << 10;
  auto all = openSetups(setups);
  ASSERT_EQ(all.size(), 3u);
  all[1].adapter.model->i2c.attach(sim::EmcSensor::kAddress, sensor);
  sensor.setTemperature(1, 41);
  sensor.setTemperature(2, 37);
  ASSERT_EQ(zorbe_init_thermal_sensor_thresh(hw(all[1].handle)), 0);
  OXL_THERMAL_DATA data{};
  std::memset(&data, 0x77, sizeof(data));
  EXPECT_EQ(OxlReadThermalData(all[1].handle, &data), 0);
  // The last column is the limit less the delta of 3, so 0x5A gives 0x57. The unused third slot
  // must be zeroed over the 0x77 fill when the read succeeds.
  const OXL_THERMAL_SENSOR expected[3] = {{1, 41, 0x5A, 0x57}, {4, 37, 0x48, 0x45}, {0, 0, 0, 0}};
  for (unsigned i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(data.Sensors[i].Location, expected[i].Location);
    EXPECT_EQ(data.Sensors[i].Temp, expected[i].Temp);
    EXPECT_EQ(data.Sensors[i].CautionThreshold, expected[i].CautionThreshold);
    EXPECT_EQ(data.Sensors[i].MaxOpThreshold, expected[i].MaxOpThreshold);
  }
  for (size_t refused : {size_t{0}, size_t{2}}) {
    OXL_THERMAL_DATA kept{};
    std::memset(&kept, 0x77, sizeof(kept));
    EXPECT_EQ(OxlReadThermalData(all[refused].handle, &kept), kNotImplemented) << refused;
    // The record is compared byte by byte, so a partly filled one is caught as well.
    const std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(&kept), reinterpret_cast<uint8_t*>(&kept + 1));
    EXPECT_EQ(bytes, std::vector<uint8_t>(sizeof(kept), 0x77)) << refused;
  }
}

// The public I2C byte calls take the byte's offset, then the device
// address: in that order they reach the sensor's registers.
TEST_P(ZorbeDiag, I2cBytesReachTheSensorInTheOrderTheHeaderGives) {
  sim::EmcSensor sensor;
  auto all = openIds({kQxb});
  ASSERT_EQ(all.size(), 1u);
  all[0].adapter.model->i2c.attach(sim::EmcSensor::kAddress, sensor);
  sensor.setTemperature(1, 41);
  UINT8 value = 0;
  EXPECT_EQ(OxlReadI2CByte(all[0].handle, sim::EmcSensor::kTemperatureRegisters[1], sim::EmcSensor::kAddress, &value),
            0u);
  EXPECT_EQ(value, 41);
  EXPECT_EQ(OxlWriteI2CByte(all[0].handle, sim::EmcSensor::kLimitRegisters[2], sim::EmcSensor::kAddress, 0x4C), 0u);
  // Read from the sensor itself, so a write that went to a wrong register could not pass
  // unnoticed.
  EXPECT_EQ(sensor.limit(2), 0x4C);
}

TEST_P(ZorbeDiag, OverheatingNeedsTheValidSensorAndTheStatusBit) {
  struct Case {
    UINT16 id;
    uint32_t fwsm, status;
    OXL_STATUS result;
    BOOLEAN overheated;
  };
  // Bit 0 of the first register and bit 20 of the second must both be set; either one missing
  // gives FALSE with status 0. On qxb the call is refused and the preset 7, which is neither TRUE
  // nor FALSE, stays.
  const Case cases[] = {
      {kQxc, 0x1, 1u << 20, 0, TRUE}, {kQxd, 0x1, 1u << 20, 0, TRUE}, {kQxc, 0x0, 1u << 20, 0, FALSE},
      {kQxc, 0x1, 0, 0, FALSE},       {kQxb, 0x1, 1u << 20, kNotImplemented, 7},
  };
  auto all = openCases(cases);
  ASSERT_EQ(all.size(), std::size(cases));
  for (size_t i = 0; i < all.size(); ++i) {
    all[i].registers().set(sim::kZorbeFwsm, cases[i].fwsm);
    all[i].registers().set(sim::kZorbeStatus, cases[i].status);
    BOOLEAN overheated = 7;
    EXPECT_EQ(OxlCheckOverheating(all[i].handle, &overheated), cases[i].result) << i;
    EXPECT_EQ(overheated, cases[i].overheated) << i;
  }
}

TEST_P(ZorbeDiag, FirmwareStatusIsFwsmBitFifteen) {
  struct Case {
    UINT16 id;
    uint32_t fwsm;
    OXL_STATUS result;
    OXL_FIRMWARE_STATUS status;
  };
  const auto unset = static_cast<OXL_FIRMWARE_STATUS>(7);
  // 0x7FFF sets each bit below 15 and still counts as invalid, so the lower bits have no say in
  // the result.
  const Case cases[] = {{kQxc, 0x8000, 0, OXL_FIRMWARE_STATUS_VALID},
                        {kQxd, 0x8000, 0, OXL_FIRMWARE_STATUS_VALID},
                        {kQxd, 0x7FFF, 0, OXL_FIRMWARE_STATUS_INVALID},
                        {kQxb, 0x8000, kNotImplemented, unset}};
  auto all = openCases(cases);
  ASSERT_EQ(all.size(), std::size(cases));
  for (size_t i = 0; i < all.size(); ++i) {
    all[i].registers().set(sim::kZorbeFwsm, cases[i].fwsm);
    OXL_FIRMWARE_STATUS status = unset;
    EXPECT_EQ(OxlGetFirmwareStatus(all[i].handle, &status), cases[i].result) << i;
    EXPECT_EQ(status, cases[i].status) << i;
  }
}

TEST_P(ZorbeDiag, TheThirdGenerationsFirmwareVersionComesFromTheModuleWordFifteenPointsAt) {
  struct Case {
    const char* what;
    uint16_t pointer;
    bool read;
    const char* text;
  };
  // The pointer counts 4 KiB units: 0x0010 is byte 0x10000, while 0x7FFF is 0x7FFF000, far beyond
  // the 2 MiB window.
  const Case cases[] = {
      {"module at 64 KiB", 0x0010, true, "DATE:12-31-23 REV:1.3"},
      {"module past the flash", 0x7FFF, false, ""},
      // No module: the flash's first sector holds no version to show.
      {"no module (pointer 0)", 0x0000, false, ""},
      {"no module (erased pointer)", 0xFFFF, false, ""},
  };
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) {
    sim::ZorbeNvmImage image = declaration(kQxc);
    image.words = {{0x0F, c.pointer}};
    adapters.push_back(addNvm(kQxc, image, [](sim::ZorbeSetup& s) {
      s.model.flash.fitted = true;
      s.model.barControl = 0x2500;  // a 2 MiB window
    }));
    std::vector<uint8_t>& flash = adapters.back().model->flashMemory->contents();
    // For pointer 0 the version words go to the start of the flash, so code that followed the
    // pointer would find a plausible version there and fail the test.
    const uint32_t base = c.pointer == 0 ? 0 : 0x10000;
    // Odd low bytes, so every byte of the text is read whole.
    const std::pair<uint32_t, uint16_t> words[] = {{8, 3}, {16, 0x0C1F}, {18, 0xAB17}, {20, 0x0103}};
    for (auto [at, word] : words) {
      // Words are stored low byte first.
      flash[base + at] = static_cast<uint8_t>(word);
      flash[base + at + 1] = static_cast<uint8_t>(word >> 8);
    }
  }
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < adapters.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    OXL_ADAPTER_HANDLE handle = open(adapters[i], ZORBE_INIT_FULL | ZORBE_INIT_NVM_ACCESS);
    ASSERT_NE(handle, nullptr);
    // Zeroed beforehand, so a failed call that writes nothing leaves the empty string the cases
    // expect.
    CHAR version[ZORBE_FIRMWARE_VERSION_SIZE + 4] = {};
    const OXL_STATUS status = OxlGetFirmwareVersion(handle, version);
    if (c.read)
      EXPECT_EQ(status, 0);
    else
      EXPECT_NE(status, 0);
    EXPECT_STREQ(version, c.text);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ZorbeDiag, OXL_ALL_MODES);
// Parameterized tests are instantiated by suite name, so the LED suite needs its own line although
// it derives from ZorbeDiag; the base suite's tests are not run again by it.
INSTANTIATE_TEST_SUITE_P(Modes, ZorbeLed, OXL_ALL_MODES);

}  // namespace
}  // namespace oxltest
