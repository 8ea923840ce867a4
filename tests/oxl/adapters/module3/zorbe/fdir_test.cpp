// The flow director: the two hashes against worked values, the mask
// register encodings, perfect and signature filters against the model's
// table, the modes' initialisation on the virtual clock and the tables'
// re-initialisation, on opened adapters.
#include <iterator>
#include <string>
#include <vector>

#include "oxl/adapters/module3/zorbe/zorbe_common.h"
#include "oxl/adapters/module3/zorbe/zorbe_fdir.h"
#include "oxl/os/oxl_debug.h"
#include "tests/oxl/adapters/module3/zorbe_test.h"

namespace oxltest {
namespace {

// Checks flow director hashing, filter programming and table maintenance by comparing return
// codes, register values and logged messages with fixed expectations. The hash tests call the
// functions directly on records built here, while the later tests go through a fixture that opens
// simulated adapters and points at one of them at a time. A mode is initialised before a filter is
// added, and the add leaves the masked input and its hash in the caller's record, which a later
// erase uses to find the same entry. Refused calls are judged by write and message counts taken
// before and after, because registers and log carry over between cases.
constexpr UINT32 kAll = 0xFFFFFFFF;

// Network-order values as the records keep them.
constexpr UINT16 net16(UINT16 host) { return __builtin_bswap16(host); }
constexpr UINT32 ipv4(UINT8 a, UINT8 b, UINT8 c, UINT8 d) {
  return UINT32{a} | UINT32{b} << 8 | UINT32{c} << 16 | UINT32{d} << 24;
}

// The value is set through the raw dword, so a test can feed any bit pattern without going through
// the named fields.
zorbe_atr_hash_dword hashDword(UINT32 value) {
  zorbe_atr_hash_dword d{};
  d.dword = value;
  return d;
}

// Ports are taken in host order and swapped here (80, 0x0050, is stored as 0x5000), while
// addresses must already be in network order, as ipv4() returns them. The VLAN, the flex bytes,
// the bucket hash and the upper address words stay zero.
zorbe_atr_input flow(UINT8 flowType, UINT32 src, UINT32 dst, UINT16 srcPort, UINT16 dstPort, UINT8 pool = 0) {
  zorbe_atr_input in{};
  in.vm_pool = pool;
  in.flow_type = flowType;
  in.src_ip[0] = src;
  in.dst_ip[0] = dst;
  in.src_port = net16(srcPort);
  in.dst_port = net16(dstPort);
  return in;
}

// Every field compared but the pool, the VLAN and the bucket hash: the
// module's filter set-up uses this mask.
zorbe_atr_input moduleMask(UINT8 pool = 0) {
  // A set bit means "compare". The loop fills the whole record first, so the pool, the VLAN and
  // the hash must be assigned after it. Pool 0 leaves the pool out of the comparison, and 0x7F
  // compares its seven low bits.
  zorbe_atr_input m{};
  for (UINT32& w : m.dword_stream) w = kAll;
  m.vm_pool = pool;
  m.vlan_id = 0;
  m.bkt_hash = 0;
  return m;
}

TEST(ZorbeFdirHash, SignatureHashesMatchWorkedValues) {
  struct Case {
    UINT32 input;
    UINT32 common;
    UINT32 hash;
  };
  // The row for 0x00000200 with 0x0A00010A gives 0x0A9C7A6D, which the signature filter test
  // further down expects as the table key. Change the two together.
  const Case cases[] = {
      {0, 0, 0},
      {0, 0x00000001, 0x5050788E},  // worked by hand, round by round
      {0x00000200, 0, 0x6A124A52},  // a TCP/IPv4 flow type alone
      {0x00000600, 0, 0x3E375EF7},
      {0x00000200, 0x0A00010A, 0x0A9C7A6D},
      {0x12345678, 0x9ABCDEF0, 0x19BC1B08},
      {kAll, kAll, 0x6CF82318},
  };
  for (const Case& c : cases)
    EXPECT_EQ(zorbe_atr_compute_sig_hash_qxb(hashDword(c.input), hashDword(c.common)), c.hash)
        << std::hex << c.input << " " << c.common;
}

// Linear here means over XOR: the hash of a ^ b equals the XOR of the two hashes. One input bit
// that reached the result through an AND, an OR or a carry would break this, even if the few
// worked values still matched.
TEST(ZorbeFdirHash, SignatureHashIsLinearInEachWord) {
  UINT32 x = 0x2545F491;
  // The generator starts from a fixed seed and wraps at 32 bits, so a failing pair comes back on
  // the next run.
  auto next = [&x] { return x = x * 1664525u + 1013904223u; };
  for (int i = 0; i < 64; ++i) {
    const UINT32 a = next();
    const UINT32 b = next();
    auto h = [](UINT32 in, UINT32 common) { return zorbe_atr_compute_sig_hash_qxb(hashDword(in), hashDword(common)); };
    EXPECT_EQ(h(a ^ b, 0), h(a, 0) ^ h(b, 0));
    EXPECT_EQ(h(0, a ^ b), h(0, a) ^ h(0, b));
    // Bits 15 and 31 must stay clear, as each half of the result holds a 15-bit hash.
    EXPECT_EQ(h(a, b) & 0x80008000, 0u);  // 15 bits each
  }
}

// The function ANDs the mask into the caller's record and then stores the hash in bkt_hash, so
// both effects are checked. A record therefore can't be hashed again under a wider mask, because
// the masked bits are gone.
TEST(ZorbeFdirHash, PerfectHashMasksTheInputInPlace) {
  struct Case {
    const char* what;
    zorbe_atr_input input;
    zorbe_atr_input mask;
    UINT16 hash;
  };
  zorbe_atr_input v6{};
  v6.vm_pool = 3;
  v6.flow_type = ZORBE_ATR_FLOW_TYPE_TCPV6;
  v6.vlan_id = net16(5);
  for (UINT32 i = 0; i < 4; ++i) {
    v6.dst_ip[i] = i + 1;
    v6.src_ip[i] = i + 5;
  }
  v6.src_port = net16(1);
  v6.dst_port = net16(2);
  v6.flex_bytes = 0x1234;
  // A leftover hash shows whether the old value takes part. With the field masked out the result
  // is 0x1B9B; with it kept, 0x7777 is hashed as well and the result becomes 0x1C5A.
  v6.bkt_hash = 0x7777;
  zorbe_atr_input everything{};
  for (UINT32& w : everything.dword_stream) w = kAll;
  zorbe_atr_input allButHash = everything;
  allButHash.bkt_hash = 0;
  const zorbe_atr_input tcp = flow(ZORBE_ATR_FLOW_TYPE_TCPV4, ipv4(10, 0, 0, 1), ipv4(10, 0, 0, 2), 80, 8080);
  // The first two rows share the hash 0x1755 because the pool, the VLAN and the bucket hash of
  // that flow are zero already, so masking them changes nothing.
  const Case cases[] = {
      {"TCP/IPv4, every field", tcp, everything, 0x1755},
      {"TCP/IPv4, the module's mask", tcp, moduleMask(), 0x1755},
      {"TCP/IPv6 with its upper address words", v6, allButHash, 0x1B9B},
      {"TCP/IPv6 with its old hash kept", v6, everything, 0x1C5A},
      {"nothing compared", tcp, zorbe_atr_input{}, 0},
  };
  for (const Case& c : cases) {
    // Work on a copy, since the call overwrites its input and the loop below still needs the
    // original words.
    zorbe_atr_input in = c.input;
    zorbe_atr_compute_perfect_hash_qxb(&in, &c.mask);
    EXPECT_EQ(in.bkt_hash, c.hash) << c.what;
    // The loop stops after word 9 because bkt_hash lies beyond these words and holds the new hash,
    // not input AND mask.
    for (unsigned i = 0; i < 10; ++i)
      EXPECT_EQ(in.dword_stream[i], c.input.dword_stream[i] & c.mask.dword_stream[i]) << c.what << " word " << i;
  }
}

// The destination mask fills the upper 16 bits and the source mask the lower, each with its bits
// in reverse order. Source 0x1234 reversed is 0x2C48 and destination 0x00F0 reversed is 0x0F00,
// which together give 0x0F002C48.
TEST(ZorbeFdirHash, PortMasksAreBitReversedPerHalf) {
  struct Case {
    UINT16 src;
    UINT16 dst;
    UINT32 value;
  };
  const Case cases[] = {
      {0, 0, 0},
      {0xFFFF, 0xFFFF, kAll},
      {0x0001, 0, 0x00008000},
      {0, 0x8000, 0x00010000},
      {0x1234, 0x00F0, 0x0F002C48},
  };
  for (const Case& c : cases) {
    zorbe_atr_input m{};
    m.src_port = net16(c.src);
    m.dst_port = net16(c.dst);
    EXPECT_EQ(zorbe_get_fdirtcpm_qxb(&m), c.value) << std::hex << c.src << " " << c.dst;
  }
}

class ZorbeFdir : public ZorbeTest {
 protected:
  // `count` adapters of `id` opened in `mode`, the layer's messages logged;
  // the first in use.
  void openSome(size_t count, UINT16 id = kQxb, Mode mode = Mode::Driver) {
    opened = openAll(std::vector<std::pair<UINT16, UINT8>>(count, {id, 0}), {}, {}, mode);
    ASSERT_EQ(opened.size(), count);
    OxlEnableDebugPrint(0x40);
    use(0);
  }
  void openOne(UINT16 id = kQxb, Mode mode = Mode::Driver) { openSome(1, id, mode); }
  // Call this before touching another adapter: model, h and fd stay on the earlier one until it
  // runs.
  void use(size_t i) {
    model = opened[i].model;
    h = opened[i].hw;
    fd = model->flowDirector;
    ASSERT_NE(fd, nullptr);
  }
  // Perfect mode with one TCP/IPv4 filter (soft id 5, queue 3): its hashed input.
  void addTcpFilter(zorbe_atr_input* in) {
    // A failed ASSERT returns from this helper but not from the test, which is why the callers
    // wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(zorbe_init_fdir_perfect_qxb(h, 3), 0);
    *in = flow(ZORBE_ATR_FLOW_TYPE_TCPV4, ipv4(10, 0, 0, 1), ipv4(10, 0, 0, 2), 80, 8080);
    zorbe_atr_input mask = moduleMask();
    // On return `in` holds the masked fields and the bucket hash 0x1755. With soft id 5 that makes
    // the table key 0x00051755, so an erase must be given this same record and id.
    ASSERT_EQ(zorbe_fdir_add_perfect_filter_qxb(h, in, &mask, 5, 3), 0);
  }
  // How often the layer logged `text` so far.
  size_t logCount(const std::string& text) const { return occurrences(driverLog(), text); }
  sim::NicRegisters& regs() { return model->registers; }
  bool logged(const std::string& text) const { return logCount(text) != 0; }
  uint64_t now() { return machine.clock().now(); }
  // Writes to the registers a refused call must leave alone.
  uint64_t filterWrites() {
    // Writes are counted instead of values compared, so rewriting a register with the value it
    // already holds is noticed too.
    uint64_t n = 0;
    for (UINT32 reg : {ZORBE_FDIRM, ZORBE_FDIRTCPM, ZORBE_FDIRUDPM, ZORBE_FDIRSIP4M, ZORBE_FDIRDIP4M, ZORBE_FDIRIPSA,
                       ZORBE_FDIRIPDA, ZORBE_FDIRPORT, ZORBE_FDIRVLAN, ZORBE_FDIRHASH, ZORBE_FDIRCMD})
      n += regs().writes(reg);
    return n;
  }
  // The last command written to FDIRCMD (0 when none).
  UINT32 lastCommand() const { return fd->commands.empty() ? 0 : fd->commands.back(); }

  // use() indexes this vector, so a test that opens adapters by another route must store them here
  // first.
  std::vector<Opened> opened;
  sim::ZorbeModel* model = nullptr;
  sim::ZorbeFlowDirector* fd = nullptr;
  zorbe_hw* h = nullptr;
};

// Set bits in FDIRM mean "not compared", the reverse of the mask record. The table shows 0x01 for
// the VLAN id, 0x02 for the VLAN priority, 0x04 for the pool, 0x08 for the L4 type and 0x10 for
// the flex bytes, with 0x20 set in each accepted row. Comparing just the VLAN id thus gives 0x20 |
// 0x02 = 0x22.
TEST_F(ZorbeFdir, MasksEncodeIntoTheFieldMaskRegisterOrAreRefused) {
  struct Case {
    const char* what;
    UINT8 pool;
    UINT8 flowType;
    UINT16 vlan;  // host order
    UINT16 flex;
    UINT16 srcPort;  // host order
    UINT16 dstPort;
    int32_t status;
    UINT32 fdirm;
    // The reversed port mask, inverted. Source 0x00FF and destination 0xF000 reverse to 0xFF00 and
    // 0x000F, together 0x000FFF00, whose complement is the 0xFFF000FF expected below.
    UINT32 ports;  // FDIRTCPM and FDIRUDPM
    const char* message;
  };
  const Case cases[] = {
      {"everything compared", 0x7F, 3, 0xEFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0x20, 0, nullptr},
      {"pool bit 7 ignored", 0xFF, 3, 0xEFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0x20, 0, nullptr},
      {"pool masked", 0, 3, 0xEFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0x24, 0, nullptr},
      {"part of the pool", 0x01, 3, 0xEFFF, 0xFFFF, 0xFFFF, 0xFFFF, -4, 0, 0, "Error on vm pool mask"},
      {"IPv6 bit ignored", 0x7F, 7, 0xEFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0x20, 0, nullptr},
      {"L4 type masked, ports too", 0x7F, 4, 0xEFFF, 0xFFFF, 0, 0, 0, 0x28, kAll, nullptr},
      {"L4 type masked, a port compared", 0x7F, 0, 0xEFFF, 0xFFFF, 0, 0x0001, -4, 0, 0,
       "Error on src/dst port mask"},
      {"half the L4 type", 0x7F, 1, 0xEFFF, 0xFFFF, 0xFFFF, 0xFFFF, -4, 0, 0, "Error on flow type mask"},
      {"the other half", 0x7F, 2, 0xEFFF, 0xFFFF, 0xFFFF, 0xFFFF, -4, 0, 0, "Error on flow type mask"},
      {"partial port masks", 0x7F, 3, 0xEFFF, 0xFFFF, 0x00FF, 0xF000, 0, 0x20, 0xFFF000FF, nullptr},
      {"VLAN masked", 0x7F, 3, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0x23, 0, nullptr},
      {"VLAN id only", 0x7F, 3, 0x0FFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0x22, 0, nullptr},
      {"VLAN id, bit 12 ignored", 0x7F, 3, 0x1FFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0x22, 0, nullptr},
      {"VLAN priority only", 0x7F, 3, 0xE000, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0x21, 0, nullptr},
      {"VLAN, every bit", 0x7F, 3, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0x20, 0, nullptr},
      {"part of the VLAN id", 0x7F, 3, 0x00FF, 0xFFFF, 0xFFFF, 0xFFFF, -4, 0, 0, "Error on VLAN mask"},
      {"flex bytes masked", 0x7F, 3, 0xEFFF, 0, 0xFFFF, 0xFFFF, 0, 0x30, 0, nullptr},
      {"part of the flex bytes", 0x7F, 3, 0xEFFF, 0x00FF, 0xFFFF, 0xFFFF, -4, 0, 0, "Error on flexible byte mask"},
      {"everything masked", 0, 0, 0, 0, 0, 0, 0, 0x3F, kAll, nullptr},
  };
  openOne();
  for (const Case& c : cases) {
    zorbe_atr_input m{};
    m.vm_pool = c.pool;
    m.flow_type = c.flowType;
    m.vlan_id = net16(c.vlan);
    m.flex_bytes = c.flex;
    m.src_port = net16(c.srcPort);
    m.dst_port = net16(c.dstPort);
    m.src_ip[0] = ipv4(255, 255, 255, 0);
    m.dst_ip[0] = kAll;
    const uint64_t writes = filterWrites();
    // For an accepted mask the text ends in a bare "Error", which matches any refusal that starts
    // that way, so the unchanged count below rules them out together.
    const std::string message = std::string("zorbe_fdir_set_input_mask_qxb:  ") + (c.message ? c.message : "Error");
    const size_t messages = logCount(message);
    EXPECT_EQ(zorbe_fdir_set_input_mask_qxb(h, &m), c.status) << c.what;
    EXPECT_EQ(logCount(message), messages + (c.status != 0 ? 1 : 0)) << c.what;
    // After a refusal the registers still hold the values of an earlier case, so the value checks
    // are skipped and the write count stands in for them.
    if (c.status != 0) {
      EXPECT_EQ(filterWrites(), writes) << c.what;
      continue;
    }
    EXPECT_EQ(regs().value(ZORBE_FDIRM), c.fdirm) << c.what;
    EXPECT_EQ(regs().value(ZORBE_FDIRTCPM), c.ports) << c.what;
    EXPECT_EQ(regs().value(ZORBE_FDIRUDPM), c.ports) << c.what;
    EXPECT_EQ(regs().value(ZORBE_FDIRSIP4M), ipv4(0, 0, 0, 255)) << c.what;
    EXPECT_EQ(regs().value(ZORBE_FDIRDIP4M), 0u) << c.what;
  }
  // A bucket hash in the mask is only remarked on.
  zorbe_atr_input m = moduleMask(0x7F);
  m.bkt_hash = 1;
  EXPECT_EQ(zorbe_fdir_set_input_mask_qxb(h, &m), 0);
  EXPECT_TRUE(logged("bucket hash should always be 0 in mask"));
}

TEST_F(ZorbeFdir, PerfectFiltersGoIntoTheTableAndComeOut) {
  openOne();
  ASSERT_EQ(zorbe_init_fdir_perfect_qxb(h, 3), 0);
  struct Case {
    const char* what;
    zorbe_atr_input input;
    UINT8 maskPool;
    UINT16 softId;
    UINT8 queue;
    UINT32 key;  // FDIRHASH: soft id << 16 | bucket hash
    // The queue starts at bit 16 and the pool at bit 24: queue 3 gives 0x0003...., and pool 5 with
    // queue 1 gives 0x0501..... The drop queue adds 0x0200, as 0x8A29 against 0x8829 for the other
    // UDP row shows.
    UINT32 command;
  };
  const Case cases[] = {
      {"TCP/IPv4", flow(ZORBE_ATR_FLOW_TYPE_TCPV4, ipv4(10, 0, 0, 1), ipv4(10, 0, 0, 2), 80, 8080), 0, 5, 3,
       0x00051755, 0x00038849},
      {"UDP/IPv4 to the drop queue", flow(ZORBE_ATR_FLOW_TYPE_UDPV4, ipv4(192, 168, 1, 1), ipv4(192, 168, 1, 2), 53,
                                          5353),
       0, 6, 0x7F, 0x000610DB, 0x007F8A29},
      {"UDP/IPv4 of pool 5", flow(ZORBE_ATR_FLOW_TYPE_UDPV4, ipv4(192, 168, 1, 1), ipv4(192, 168, 1, 2), 53, 5353, 5),
       0x7F, 7, 1, 0x00071C1D, 0x05018829},
      {"SCTP/IPv4 without ports", flow(ZORBE_ATR_FLOW_TYPE_SCTPV4, ipv4(10, 1, 1, 1), ipv4(10, 1, 1, 2), 0, 0), 0,
       8, 2, 0x00081D88, 0x00028869},
  };
  std::vector<zorbe_atr_input> added;
  for (const Case& c : cases) {
    zorbe_atr_input in = c.input;
    zorbe_atr_input mask = moduleMask(c.maskPool);
    ASSERT_EQ(zorbe_fdir_add_perfect_filter_qxb(h, &in, &mask, c.softId, c.queue), 0) << c.what;
    // moduleMask() sets the flow type to 0xFF and the add changes it to 7 in the caller's mask.
    // The mask is an in-out argument, hence a new one for each case.
    EXPECT_EQ(mask.flow_type, 7) << c.what;
    EXPECT_EQ(in.bkt_hash, c.key & 0xFFFF) << c.what;
    ASSERT_EQ(fd->filters.count(c.key), 1u) << c.what;
    const sim::ZorbeFdirFilter& f = fd->filters.at(c.key);
    EXPECT_EQ(f.sourceIp, c.input.src_ip[0]) << c.what;
    EXPECT_EQ(f.destIp, c.input.dst_ip[0]) << c.what;
    // The destination port goes in the upper half and both are in host order: ports 80 and 8080
    // give 0x1F900050.
    EXPECT_EQ(f.ports, UINT32{net16(c.input.dst_port)} << 16 | net16(c.input.src_port)) << c.what;
    EXPECT_EQ(f.vlan, 0u) << c.what;
    EXPECT_EQ(f.command, c.command) << c.what;
    // Keep the record as the add left it, because the erase below needs its bucket hash as half of
    // the key.
    added.push_back(in);
  }
  EXPECT_EQ(fd->commandsWithoutTable, 0u);
  // Out again: a query finds each, a remove follows.
  for (size_t i = 0; i < added.size(); ++i) {
    ASSERT_EQ(zorbe_fdir_erase_perfect_filter_qxb(h, &added[i], cases[i].softId), 0) << cases[i].what;
    EXPECT_EQ(fd->filters.count(cases[i].key), 0u) << cases[i].what;
    EXPECT_EQ(lastCommand(), ZORBE_FDIRCMD_CMD_REMOVE_FLOW) << cases[i].what;
  }
  EXPECT_TRUE(fd->filters.empty());
}

TEST_F(ZorbeFdir, ErasingAnAbsentFilterOnlyQueries) {
  openOne();
  zorbe_atr_input in{};
  ASSERT_NO_FATAL_FAILURE(addTcpFilter(&in));
  const size_t commands = fd->commands.size();
  // Soft id 9 makes the key 0x00091755, which misses the stored 0x00051755 although the flow is
  // the same. Erasing what isn't there counts as success.
  EXPECT_EQ(zorbe_fdir_erase_perfect_filter_qxb(h, &in, 9), 0);
  EXPECT_EQ(fd->commands.size(), commands + 1);
  EXPECT_EQ(lastCommand(), ZORBE_FDIRCMD_CMD_QUERY_REM_FILT);
  EXPECT_EQ(regs().value(ZORBE_FDIRCMD), 0u);  // the query's answer: done, not valid
  EXPECT_EQ(fd->filters.size(), 1u);
}

TEST_F(ZorbeFdir, AnEraseWhoseQueryNeverFinishesTimesOut) {
  openOne();
  zorbe_atr_input in{};
  ASSERT_NO_FATAL_FAILURE(addTcpFilter(&in));
  fd->commandsStall = true;
  const uint64_t start = now();
  const uint64_t polls = regs().reads(ZORBE_FDIRCMD);
  EXPECT_EQ(zorbe_fdir_erase_perfect_filter_qxb(h, &in, 5), ZORBE_ERR_FDIR_REINIT);
  // Ten polls 10 us apart.
  EXPECT_EQ(regs().reads(ZORBE_FDIRCMD) - polls, 10u);
  EXPECT_GE(now() - start, 100 * sim::kMicrosecond);
  EXPECT_EQ(lastCommand(), ZORBE_FDIRCMD_CMD_QUERY_REM_FILT);  // no remove
  // After a timed-out erase the filter is still in the table, so a caller must not take its soft
  // id as free.
  EXPECT_EQ(fd->filters.size(), 1u);
}

TEST_F(ZorbeFdir, RefusedPerfectFiltersWriteNothing) {
  struct Case {
    const char* what;
    UINT8 flowType;
    UINT16 srcPort;
    UINT16 dstPort;
    const char* message;
  };
  // The newline in the port messages matters. Without it the text would also match "Error on
  // src/dst port mask", and a refusal for the wrong reason would pass.
  const Case cases[] = {
      {"IPv4 with a source port", ZORBE_ATR_FLOW_TYPE_IPV4, 80, 0, "Error on src/dst port\n"},
      {"IPv6 with a destination port", ZORBE_ATR_FLOW_TYPE_IPV6, 0, 443, "Error on src/dst port\n"},
      {"SCTP/IPv4 with a port", ZORBE_ATR_FLOW_TYPE_SCTPV4, 1, 0, "Error on src/dst port\n"},
      {"SCTP/IPv6 with a port", ZORBE_ATR_FLOW_TYPE_SCTPV6, 0, 1, "Error on src/dst port\n"},
      {"flow type 8", 8, 0, 0, "Error on flow type input"},
      // The flow type masks the L4 type, which the mask's ports contradict.
      {"IPv4 under a mask with ports", ZORBE_ATR_FLOW_TYPE_IPV4, 0, 0, "Error on src/dst port mask"},
  };
  openOne();
  ASSERT_EQ(zorbe_init_fdir_perfect_qxb(h, 3), 0);
  for (const Case& c : cases) {
    zorbe_atr_input in = flow(c.flowType, ipv4(10, 0, 0, 1), ipv4(10, 0, 0, 2), c.srcPort, c.dstPort);
    zorbe_atr_input mask = moduleMask();
    const uint64_t writes = filterWrites();
    const size_t messages = logCount(c.message);
    EXPECT_EQ(zorbe_fdir_add_perfect_filter_qxb(h, &in, &mask, 1, 1), ZORBE_ERR_CONFIG) << c.what;
    EXPECT_EQ(filterWrites(), writes) << c.what;
    EXPECT_EQ(logCount(c.message), messages + 1) << c.what;
  }
  // Initialising the mode sends no command either, so an empty list shows that each refusal came
  // before FDIRCMD was reached.
  EXPECT_TRUE(fd->commands.empty());
}

// Mended: a queue of 128 or more ran into FDIRCMD's bit 23 and the pool,
// a pool of 64 or more past bit 29.
TEST_F(ZorbeFdir, QueuesAndPoolsFdircmdCannotHoldAreRefused) {
  struct Case {
    const char* what;
    bool perfect;
    UINT8 queue;
    UINT8 pool;
    int32_t status;
    UINT32 command;  // of the filter added
  };
  const Case cases[] = {
      {"perfect, the highest queue and pool", true, 0x7F, 63, 0, 0x3F7F8A49},
      {"perfect, queue 128", true, 0x80, 0, ZORBE_ERR_PARAM, 0},
      {"perfect, queue 255", true, 0xFF, 0, ZORBE_ERR_PARAM, 0},
      {"perfect, pool 64", true, 1, 64, ZORBE_ERR_PARAM, 0},
      {"perfect, pool 255", true, 1, 0xFF, ZORBE_ERR_PARAM, 0},
      {"signature, the highest queue", false, 0x7F, 0, 0, 0x007F8849},
      {"signature, queue 128", false, 0x80, 0, ZORBE_ERR_PARAM, 0},
  };
  // One adapter for each mode, so neither set-up runs on top of the other's registers.
  openSome(2);
  for (size_t mode = 0; mode < 2; ++mode) {
    use(mode);
    const bool perfect = mode == 0;
    ASSERT_EQ(perfect ? zorbe_init_fdir_perfect_qxb(h, 3) : zorbe_init_fdir_signature_qxb(h, 3), 0);
    for (const Case& c : cases) {
      if (c.perfect != perfect) continue;
      SCOPED_TRACE(c.what);
      // Empty the model's table directly, so that the single filter found below is the one this
      // case added.
      fd->filters.clear();
      const uint64_t writes = filterWrites();
      zorbe_atr_input in = flow(ZORBE_ATR_FLOW_TYPE_TCPV4, ipv4(10, 0, 0, 1), ipv4(10, 0, 0, 2), 80, 8080, c.pool);
      // Comparing seven pool bits keeps the refused pools out of range even after masking: 64
      // stays 64 and 255 becomes 127, both above 63.
      zorbe_atr_input mask = moduleMask(0x7F);
      zorbe_atr_hash_dword first{};
      first.formatted.flow_type = ZORBE_ATR_FLOW_TYPE_TCPV4;
      EXPECT_EQ(perfect ? zorbe_fdir_add_perfect_filter_qxb(h, &in, &mask, 5, c.queue)
                        : zorbe_fdir_add_signature_filter_qxb(h, first, hashDword(0x0A00010A), c.queue),
                c.status);
      if (c.status != 0) {
        EXPECT_EQ(filterWrites(), writes);
        EXPECT_TRUE(fd->filters.empty());
        continue;
      }
      ASSERT_EQ(fd->filters.size(), 1u);
      EXPECT_EQ(fd->filters.begin()->second.command, c.command);
    }
  }
}

TEST_F(ZorbeFdir, SignatureFiltersHashTheFlowTypeAndTheCommonWord) {
  openOne();
  ASSERT_EQ(zorbe_init_fdir_signature_qxb(h, 3), 0);
  // The VLAN id, the VLAN priority and the pool are left out: 0x01 | 0x02 | 0x04.
  EXPECT_EQ(regs().value(ZORBE_FDIRM), 7u);
  zorbe_atr_hash_dword in{};
  in.formatted.vm_pool = 3;  // neither the pool nor the VLAN takes part
  in.formatted.flow_type = ZORBE_ATR_FLOW_TYPE_TCPV4;
  in.formatted.vlan_id = net16(0x123);
  ASSERT_EQ(zorbe_fdir_add_signature_filter_qxb(h, in, hashDword(0x0A00010A), 4), 0);
  // The key is the worked hash of flow type 2 with the same common word, so a pool or VLAN that
  // leaked into the hash would land the filter elsewhere.
  ASSERT_EQ(fd->filters.count(0x0A9C7A6D), 1u);
  EXPECT_EQ(fd->filters.at(0x0A9C7A6D).command, 0x00048849u);
  // The hash is logged without its leading zero, so 0x0A9C7A6D appears as a9c7a6d.
  EXPECT_TRUE(logged("zorbe_fdir_add_signature_filter_qxb: Tx Queue=4 hash=a9c7a6d"));

  for (UINT8 type : {UINT8{ZORBE_ATR_FLOW_TYPE_IPV4}, UINT8{ZORBE_ATR_FLOW_TYPE_IPV6}, UINT8{8}}) {
    zorbe_atr_hash_dword bad{};
    bad.formatted.flow_type = type;
    const uint64_t writes = filterWrites();
    EXPECT_EQ(zorbe_fdir_add_signature_filter_qxb(h, bad, hashDword(0), 4), ZORBE_ERR_CONFIG) << int{type};
    EXPECT_EQ(filterWrites(), writes) << int{type};
  }
  EXPECT_TRUE(logged("zorbe_fdir_add_signature_filter_qxb:  Error on flow type input"));
  EXPECT_EQ(fd->filters.size(), 1u);
}

TEST_F(ZorbeFdir, EachModeProgramsItsControlKeysAndBuffers) {
  struct Case {
    const char* what;
    int32_t (*init)(zorbe_hw*, UINT32);
    UINT32 fdirctrl;
  };
  const Case cases[] = {
      {"perfect", zorbe_init_fdir_perfect_qxb, 0x4A067F33},
      {"signature", zorbe_init_fdir_signature_qxb, 0x4A060003},
  };
  openSome(std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    use(i);
    // Taken as a difference, so an initialisation made while the adapter was opened doesn't count.
    const UINT32 initialisations = fd->initialisations;
    ASSERT_EQ(c.init(h, 3), 0);
    EXPECT_EQ(fd->initialisations, initialisations + 1);
    // INIT_DONE is reported by the engine once it has finished, so it is added to the value the
    // mode itself programs.
    EXPECT_EQ(regs().value(ZORBE_FDIRCTRL), c.fdirctrl | ZORBE_FDIRCTRL_INIT_DONE);
    EXPECT_EQ(regs().value(ZORBE_FDIRHKEY), 0x3DAD14E2u);
    EXPECT_EQ(regs().value(ZORBE_FDIRSKEY), 0x174D3614u);
    // One buffer with 32 << 3 KB left to the flow director.
    EXPECT_EQ(regs().value(ZORBE_RXPBSIZE(0)), (h->mac.rx_pb_size - 256) << 10);
    EXPECT_EQ(regs().value(ZORBE_RXPBSIZE(1)), 0u);
  }
}

TEST_F(ZorbeFdir, TheModeSetUpWaitsTenMillisecondsForTheInitialisation) {
  struct Case {
    const char* what;
    uint64_t initNs;
    bool never;
    int32_t status;
  };
  // With a poll at once and then one each millisecond, the tenth falls at about 9 ms. Readiness at
  // 8.5 ms is seen there, while 9.5 ms comes too late, although the call goes on waiting until 10
  // ms have passed.
  const Case cases[] = {
      {"at once", 0, false, 0},
      {"seen at the last poll", 8500 * sim::kMicrosecond, false, 0},
      {"after the last poll", 9500 * sim::kMicrosecond, false, ZORBE_ERR_FDIR_REINIT},
      {"never", 0, true, ZORBE_ERR_FDIR_REINIT},
  };
  openSome(std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    use(i);
    fd->initNs = c.initNs;
    fd->neverInitialises = c.never;
    const uint64_t start = now();
    const uint64_t polls = regs().reads(ZORBE_FDIRCTRL);
    const size_t messages = logCount("zorbe_fdir_enable_qxb: Flow Director poll time exceeded!\n");
    EXPECT_EQ(zorbe_init_fdir_perfect_qxb(h, 3), c.status);
    // The comparison adds 1 for a failing case and 0 otherwise: one message for a timeout and none
    // for a success.
    EXPECT_EQ(logCount("zorbe_fdir_enable_qxb: Flow Director poll time exceeded!\n"), messages + (c.status != 0));
    if (c.status == 0) {
      EXPECT_LT(now() - start, 10 * sim::kMillisecond);
    } else {
      // Ten polls 1 ms apart.
      EXPECT_EQ(regs().reads(ZORBE_FDIRCTRL) - polls, 10u);
      EXPECT_GE(now() - start, 10 * sim::kMillisecond);
    }
  }
}

TEST_F(ZorbeFdir, ReinitialisationClearsTheTableAndTheStatistics) {
  openOne();
  ASSERT_EQ(zorbe_init_fdir_perfect_qxb(h, 3), 0);
  // The id serves as destination port and as soft id, which gives two filters with different keys.
  for (UINT16 id : {1, 2}) {
    zorbe_atr_input in = flow(ZORBE_ATR_FLOW_TYPE_TCPV4, ipv4(10, 0, 0, 1), ipv4(10, 0, 0, 2), 80, id);
    zorbe_atr_input mask = moduleMask();
    ASSERT_EQ(zorbe_fdir_add_perfect_filter_qxb(h, &in, &mask, id, 1), 0);
  }
  ASSERT_EQ(fd->filters.size(), 2u);
  const UINT32 stats[] = {ZORBE_FDIRLEN, ZORBE_FDIRUSTAT, ZORBE_FDIRFSTAT, ZORBE_FDIRMATCH, ZORBE_FDIRMISS};
  // Start from non-zero counters, since a zero afterwards would otherwise prove nothing.
  for (UINT32 reg : stats) regs().set(reg, 0x1234);
  regs().set(ZORBE_FDIRFREE, 100);
  const UINT32 initialisations = fd->initialisations;

  EXPECT_EQ(zorbe_reinit_fdir_tables_qxb(h), 0);
  EXPECT_TRUE(fd->filters.empty());
  EXPECT_EQ(fd->tableClears, 1u);
  // The clear bit must be lowered again after the table is emptied; tableClears shows that it was
  // raised once.
  EXPECT_EQ(regs().value(ZORBE_FDIRCMD) & ZORBE_FDIRCMD_CLEARHT, 0u);
  EXPECT_EQ(regs().value(ZORBE_FDIRFREE), 0u);
  EXPECT_EQ(regs().value(ZORBE_FDIRHASH), 0u);
  EXPECT_EQ(fd->initialisations, initialisations + 1);
  // This is the value that perfect mode set up, so re-initialisation keeps the mode and the caller
  // needn't choose it again.
  EXPECT_EQ(regs().value(ZORBE_FDIRCTRL), 0x4A067F33u | ZORBE_FDIRCTRL_INIT_DONE);
  for (UINT32 reg : stats) EXPECT_EQ(regs().value(reg), 0u) << std::hex << reg;
}

TEST_F(ZorbeFdir, ReinitialisationStopsOnABusyEngineOrALateInitialisation) {
  openOne();
  zorbe_atr_input in{};
  ASSERT_NO_FATAL_FAILURE(addTcpFilter(&in));

  // A query left running: nothing is touched.
  fd->commandsStall = true;
  // The erase gives up after its polls but leaves its query pending in FDIRCMD, which is the busy
  // state the next call must detect.
  ASSERT_EQ(zorbe_fdir_erase_perfect_filter_qxb(h, &in, 5), ZORBE_ERR_FDIR_REINIT);
  const UINT32 initialisations = fd->initialisations;
  EXPECT_EQ(zorbe_reinit_fdir_tables_qxb(h), ZORBE_ERR_FDIR_REINIT);
  EXPECT_TRUE(logged("zorbe_reinit_fdir_tables_qxb: Flow Director previous command isn't complete, aborting table "
                     "re-initialization.\n"));
  EXPECT_EQ(fd->initialisations, initialisations);
  EXPECT_EQ(fd->tableClears, 0u);
  EXPECT_EQ(fd->filters.size(), 1u);

  // The engine idle, the initialisation never done.
  regs().set(ZORBE_FDIRCMD, 0);
  fd->commandsStall = false;
  fd->neverInitialises = true;
  EXPECT_EQ(zorbe_reinit_fdir_tables_qxb(h), ZORBE_ERR_FDIR_REINIT);
  EXPECT_TRUE(logged("zorbe_reinit_fdir_tables_qxb: Flow Director Signature poll time exceeded!\n"));
  // The table is emptied before the wait for the initialisation, so here the filters are lost
  // despite the error. The busy case above returns the same code with the filter still in place,
  // so the code alone doesn't tell a caller whether filters survived.
  EXPECT_TRUE(fd->filters.empty());
  EXPECT_EQ(regs().value(ZORBE_FDIRCTRL) & ZORBE_FDIRCTRL_INIT_DONE, 0u);
}

// The register path in each library mode, on the second and fourth generations.
class ZorbeFdirModes : public ZorbeFdir, public testing::WithParamInterface<Mode> {};

TEST_P(ZorbeFdirModes, FiltersReachTheTableInEachMode) {
  auto all = openAll({{kQxb, 0}, {kQxd, 0}}, {}, {}, GetParam());
  ASSERT_EQ(all.size(), 2u);
  // addTcpFilter() and the checks work through the pointers that use() sets, and use() looks in
  // this member, not in the local vector.
  opened = all;
  for (size_t i = 0; i < opened.size(); ++i) {
    SCOPED_TRACE(i);
    use(i);
    zorbe_atr_input in{};
    ASSERT_NO_FATAL_FAILURE(addTcpFilter(&in));
    // The accepted-mask bit 0x20 plus 0x07, because the module's mask leaves out the VLAN and the
    // pool.
    EXPECT_EQ(regs().value(ZORBE_FDIRM), 0x27u);
    ASSERT_EQ(fd->filters.count(0x00051755), 1u);
    EXPECT_EQ(zorbe_fdir_erase_perfect_filter_qxb(h, &in, 5), 0);
    EXPECT_TRUE(fd->filters.empty());
    // The erase has just emptied the table, so this also covers re-initialising with no filters
    // present.
    EXPECT_EQ(zorbe_reinit_fdir_tables_qxb(h), 0);
  }
}

// A TEST_P body runs only through an instantiation such as this one, which supplies the modes that
// GetParam() returns.
INSTANTIATE_TEST_SUITE_P(Modes, ZorbeFdirModes, OXL_ALL_MODES);

}  // namespace
}  // namespace oxltest
