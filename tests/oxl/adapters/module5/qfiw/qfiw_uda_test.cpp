// The engine's datagram side: the address-vector, quad-hash and multicast
// commands byte for byte in both address forms, the refusals that take no
// WQE, a group's members and its context, the datagram QP's init and host
// context, and the datagram builders.
#include <cstring>
#include <functional>
#include <vector>

#include "oxl/adapters/module5/qfiw/qfiw_uda.h"
#include "tests/oxl/adapters/module5/qfiw/qfiw_test.h"

namespace oxltest {
namespace {

constexpr UINT32 kPushDoorbell = 0x20;  // in the doorbell page

// Fixture with the engine fully brought up and a tagged PD. Creating the CCQ has already gone
// through the CQP ring, so a test reads `sq_ring.head` before a command to learn which WQE it will
// use, instead of assuming entry 0.
class QfiwUda : public QfiwTest {
 public:
  void SetUp() override {
    QfiwTest::SetUp();
    bringUp(8);
    ASSERT_EQ(qfiw_pd_init(&dev, &pd, 0x1ABC), QFE_SUCCESS);
  }
  void TearDown() override {
    // Runs before the base TearDown, while the device is still there, and also after tests that
    // never called initQp, where the record is still zeroed.
    qfiw_unregister_qp(&dev.dev_uk, &qp.common.qp_uk);
    QfiwTest::TearDown();
  }
  // A datagram QP of 8 WQEs a ring, up to four fragments each, id 0x55.
  qfe_status_code initQp(bool use_srq = false) {
    // 128 bytes for each of the 8 WQEs, on both rings.
    sqMemory = dma(128 * 8);
    rqMemory = dma(128 * 8);
    shadow = dma(64);
    context = dma(8 * 32);
    // Send work ids are kept per 32-byte slot, and 1024 bytes of ring make 32 slots. Receive work
    // ids are kept per WQE, so 8 are enough.
    sqWrids.assign(32, 0);
    rqWrids.assign(8, 0);
    // Drops whatever a test put in `uda` earlier; a test that wants its own settings has to copy
    // them first and put them back into `qp.uda`.
    uda = {};
    qfiw_qp_uk_init_info& uk = uda.common.qp_uk_init_info;
    uk.sq = sqMemory.as();
    uk.rq = rqMemory.as();
    uk.shadow_area = shadow.as();
    uk.sq_wrid_array = sqWrids.data();
    uk.rq_wrid_array = rqWrids.data();
    uk.pushPage_db = reinterpret_cast<UINT32*>(dev.db_addr + kPushDoorbell);
    uk.push_page_wqe = reinterpret_cast<UINT64*>(dev.push_page_addr);
    uk.qp_id = 0x55;
    uk.sq_size = 8;
    uk.rq_size = 8;
    uk.max_sq_frag_cnt = 4;
    uk.max_rq_frag_cnt = 4;
    uk.dev_uk = &dev.dev_uk;
    uda.common.pd = &pd;
    uda.common.host_ctx = context.as();
    uda.common.host_ctx_pa = context.pa;
    uda.common.sq_pa = sqMemory.pa;
    uda.common.rq_pa = rqMemory.pa;
    uda.common.shadow_area_pa = shadow.pa;
    uda.common.sq_tph_val = 0x11;
    uda.common.rq_tph_val = 0x22;
    uda.common.sq_tph_en = TRUE;
    uda.common.rcv_tph_en = TRUE;
    qp = {};
    qfe_status_code status = qfiw_uda_qp_init(&qp, &uda, &l2);
    if (status == QFE_SUCCESS) {
      // The doorbell register and the SRQ flag are set by hand on the finished record, and only
      // when init has succeeded.
      qp.common.qp_uk.wqe_alloc_reg = qfiw_qp_doorbell(&dev);
      qp.common.qp_uk.use_srq = use_srq;
    }
    return status;
  }
  Qwords cqpWqe(UINT32 index) const { return readWqe(sq.pa + 64 * index); }
  // Reads `qwords` qwords from a 32-byte slot on. A range may run over several slots: slots(4, 16)
  // returns the 128 bytes that start at byte 128.
  std::vector<UINT64> slots(UINT32 slot, UINT32 qwords) const {
    std::vector<UINT64> out;
    for (UINT32 i = 0; i < qwords; ++i) out.push_back(read(sqMemory.pa + 32 * slot, i));
    return out;
  }

  qfiw_pd pd{};
  qfiw_uda uda{};
  qfiw_l2_tag_info l2{TRUE, 0x123, FALSE};
  qfiw_uda_qp qp{};
  Dma sqMemory, rqMemory, shadow, context;
  std::vector<UINT64> sqWrids, rqWrids;
};

// An IPv4 vector with some values too wide for their fields: the 21-bit flow label 0x1FFFFF is
// expected as 0xFFFFF, which shows that 20 bits are kept.
qfiw_addr_vect_info ipv4Vector() {
  qfiw_addr_vect_info v{};
  v.pd_idx = 0x1234;
  v.arp_idx = 0xABC;
  v.ip.ipv4 = {0x5A, 0x40, 0xC0A80102};
  v.ipv4_valid = TRUE;
  v.do_lpbk = TRUE;
  v.av_idx = 0x77;
  v.insert_vlan_tag = 3;  // only bit 0 counts
  v.vlan_tag = 0x0BCD;
  v.l2tag2 = 0x8100;
  v.flow_label = 0x1FFFFF;
  return v;
}

// An IPv6 vector with its flow label split over two members: 0x10000 in the address part and
// 0x00001 outside it are expected together as 0x10001. `addr0` holds 0xDEAD, which must not turn
// up in the WQE.
qfiw_addr_vect_info ipv6Vector() {
  qfiw_addr_vect_info v{};
  v.pd_idx = 2;
  v.arp_idx = 9;
  v.ip.ipv6.tos = 0x12;
  v.ip.ipv6.hop_limit = 0x34;
  v.ip.ipv6.flow_label = 0x10000;
  v.ip.ipv6.addr0 = 0xDEAD;
  v.ip.ipv6.addr[0] = 0xFE800000;
  v.ip.ipv6.addr[1] = 0x11111111;
  v.ip.ipv6.addr[2] = 0x22222222;
  v.ip.ipv6.addr[3] = 0x33333333;
  v.av_idx = 0xFFFF;
  v.insert_l2tag2 = 1;
  v.flow_label = 0x00001;
  return v;
}

// The input records are built first and captured by reference; the expected qwords are constants,
// as no address of the test's memory goes into these WQEs.
TEST_P(QfiwUda, AddressVectorsAndQuadHashEntriesWriteTheirWqesByteForByte) {
  qfiw_addr_vect_info v4 = ipv4Vector();
  qfiw_addr_vect_info v6 = ipv6Vector();
  qfiw_manage_qhash_table_info established{};
  established.manage = QFIW_QHASH_MANAGE_TYPE_ADD;
  established.entry_type = QFIW_QHASH_TYPE_TCP_ESTABLISHED;
  established.ipv4_valid = TRUE;
  // 18 bits, all set, to fill the QP number field that starts at bit 32 of qword 1.
  established.etype.tcp_est.qpn = 0x3FFFF;
  established.etype.tcp_est.src_port = 0x1234;
  established.etype.tcp_est.dest_port = 0x4321;
  established.etype.tcp_est.src_ip.ip.ipv4.addr = 0x0A000001;
  established.etype.tcp_est.dest_ip.ip.ipv4.addr = 0x0A000002;
  // Shows as bit 59 of the header, which the multicast and SYN entries leave clear.
  established.lan_fwd = TRUE;
  qfiw_manage_qhash_table_info established6 = established;
  established6.ipv4_valid = FALSE;
  // The action sits at bit 61 of the header: add is 1, modify is 2, and the delete of the
  // multicast entry below leaves it 0.
  established6.manage = QFIW_QHASH_MANAGE_TYPE_MODIFY;
  // Different values in each word reveal their order in the WQE: destination words 0x200 to 0x203
  // fill qwords 4 and 5, source words 0x100 to 0x103 fill qwords 6 and 7, with the lower index in
  // the lower half. The address vector does the reverse and puts the lower index in the upper
  // half.
  for (UINT32 i = 0; i < 4; ++i) {
    established6.etype.tcp_est.src_ip.ip.ipv6.addr[i] = 0x100 + i;
    established6.etype.tcp_est.dest_ip.ip.ipv6.addr[i] = 0x200 + i;
  }
  qfiw_manage_qhash_table_info multicast{};
  multicast.manage = QFIW_QHASH_MANAGE_TYPE_DELETE;
  multicast.entry_type = QFIW_QHASH_TYPE_UDP_MULTICAST;
  multicast.ipv4_valid = TRUE;
  // The highest group number accepted; 4097 is refused in the next test. It takes the place the QP
  // number has in the other entry types.
  multicast.etype.udp_multi.mgn = 4096;
  multicast.etype.udp_multi.dest_ip.ip.ipv4.addr = 0xE0000001;
  qfiw_manage_qhash_table_info syn{};
  syn.manage = QFIW_QHASH_MANAGE_TYPE_ADD;
  syn.entry_type = QFIW_QHASH_TYPE_TCP_SYN;
  syn.ipv4_valid = TRUE;
  syn.etype.tcp_syn.qpn = 7;
  syn.etype.tcp_syn.dest_port = 80;
  syn.etype.tcp_syn.dest_ip.ip.ipv4.addr = 0x0A000003;

  struct Case {
    const char* name;
    std::function<qfe_status_code(qfiw_cqp*)> issue;
    Qwords expected;
  };
  // The av index 0x77 with the IPv4, loopback and VLAN bits. `insert_vlan_tag` was 3, but it adds
  // a single bit and does not spill into its neighbour.
  const UINT64 v4Header = 0x77 | 1ull << 59 | 1ull << 60 | 1ull << 62;
  const Case cases[] = {
      {"IPv4 vector", [&](qfiw_cqp* c) { return qfiw_create_addr_vect(c, &v4, 0, FALSE); },
       {0, 0x5Aull << 32 | 0x1234ull << 48, 0xFFFFF | 0x40ull << 32 | 0xABCull << 48, kValid | opcode(0x1C) | v4Header,
        0xC0A80102, 0, 0x0BCD | 0x8100ull << 16, 0}},
      {"IPv4 vector modified", [&](qfiw_cqp* c) { return qfiw_modify_addr_vect(c, &v4, 0, FALSE); },
       {0, 0x5Aull << 32 | 0x1234ull << 48, 0xFFFFF | 0x40ull << 32 | 0xABCull << 48, kValid | opcode(0x1D) | v4Header,
        0xC0A80102, 0, 0x0BCD | 0x8100ull << 16, 0}},
      {"IPv6 vector deleted", [&](qfiw_cqp* c) { return qfiw_delete_addr_vect(c, &v6, 0, FALSE); },
       {0, 0x12ull << 32 | 2ull << 48, 0x10001 | 0x34ull << 32 | 9ull << 48,
        kValid | opcode(0x1E) | 0xFFFF | 1ull << 61, 0x22222222ull << 32 | 0x33333333,
        0xFE800000ull << 32 | 0x11111111, 0, 0}},
      {"established, IPv4", [&](qfiw_cqp* c) { return qfiw_manage_quad_hash_table_entry(c, &established, 0, FALSE); },
       {0, 0x4321 | 0x1234ull << 16 | 0x3FFFFull << 32, 0,
        kValid | opcode(0x25) | 1ull << 42 | 1ull << 59 | 1ull << 60 | 1ull << 61, 0, 0x0A000002ull << 32, 0,
        0x0A000001ull << 32}},
      {"established, IPv6", [&](qfiw_cqp* c) { return qfiw_manage_quad_hash_table_entry(c, &established6, 0, FALSE); },
       {0, 0x4321 | 0x1234ull << 16 | 0x3FFFFull << 32, 0, kValid | opcode(0x25) | 1ull << 42 | 1ull << 59 | 2ull << 61,
        0x201ull << 32 | 0x200, 0x203ull << 32 | 0x202, 0x101ull << 32 | 0x100, 0x103ull << 32 | 0x102}},
      {"multicast", [&](qfiw_cqp* c) { return qfiw_manage_quad_hash_table_entry(c, &multicast, 0, FALSE); },
       {0, 4096ull << 32, 0, kValid | opcode(0x25) | 4ull << 42 | 1ull << 60, 0, 0xE0000001ull << 32, 0, 0}},
      {"syn", [&](qfiw_cqp* c) { return qfiw_manage_quad_hash_table_entry(c, &syn, 0, FALSE); },
       {0, 80 | 7ull << 32, 0, kValid | opcode(0x25) | 2ull << 42 | 1ull << 60 | 1ull << 61, 0, 0x0A000003ull << 32, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before the command, which moves the head on.
    const UINT32 at = cqp.sq_ring.head;
    EXPECT_EQ(c.issue(&cqp), QFE_SUCCESS);
    EXPECT_EQ(cqpWqe(at), c.expected);
    // Consumed at once so that the ring never fills.
    qfiw_ring_move_tail(&cqp.sq_ring);
  }
}

// The cases share `hash` and `group` and change them step by step, so their order matters: a case
// relies on what earlier ones left behind.
TEST_P(QfiwUda, RefusalsTakeNoWqe) {
  qfiw_manage_qhash_table_info hash{};
  hash.ipv4_valid = TRUE;
  qfiw_mcast_grp_ctx_info group{};
  Dma groupMemory = dma(64);
  group.dma_mem_mc = {groupMemory.va, groupMemory.pa, 64};
  struct Case {
    const char* name;
    std::function<void()> set;
    std::function<qfe_status_code()> call;
    qfe_status_code status;
    const char* message;
  };
  const Case cases[] = {
      {"entry type 0", [&] { hash.entry_type = static_cast<qfiw_quad_entry_type>(0); },
       [&] { return qfiw_manage_quad_hash_table_entry(&cqp, &hash, 0, TRUE); }, QFE_ERR_PARAM,
       "qfiw_manage_quad_hash_table_entry:unknown qhash entry type"},
      {"entry type 5", [&] { hash.entry_type = static_cast<qfiw_quad_entry_type>(5); },
       [&] { return qfiw_manage_quad_hash_table_entry(&cqp, &hash, 0, TRUE); }, QFE_ERR_PARAM,
       "qfiw_manage_quad_hash_table_entry:unknown qhash entry type"},
      {"manage 3",
       [&] {
         // The entry type is made valid again, so that the refusal can only come from the manage
         // value 3.
         hash.entry_type = QFIW_QHASH_TYPE_TCP_SYN;
         hash.manage = static_cast<qfiw_quad_hash_manage_type>(3);
       },
       [&] { return qfiw_manage_quad_hash_table_entry(&cqp, &hash, 0, TRUE); }, QFE_ERR_PARAM,
       "qfiw_manage_quad_hash_table_entry:unknown qhash entry manage"},
      {"group 4097 in the hash",
       [&] {
         // Action and type are both valid now, which leaves the group number as the one thing
         // wrong.
         hash.manage = QFIW_QHASH_MANAGE_TYPE_ADD;
         hash.entry_type = QFIW_QHASH_TYPE_UDP_MULTICAST;
         hash.etype.udp_multi.mgn = 4097;
       },
       [&] { return qfiw_manage_quad_hash_table_entry(&cqp, &hash, 0, TRUE); }, QFE_ERR_PARAM,
       "qfiw_manage_quad_hash_table_entry:mgn out of range"},
      {"null hash info", [] {}, [&] { return qfiw_manage_quad_hash_table_entry(&cqp, nullptr, 0, TRUE); },
       QFE_ERR_BAD_PTR, "qfiw_uda_qp_init: bad info ptr"},
      {"group 4097", [&] { group.mg_idx = 4097; }, [&] { return qfiw_create_mcast_grp(&cqp, &group, 0, TRUE); },
       QFE_ERR_PARAM, "qfiw_access_mcast_grp: mg_id out of range"},
      {"group without context memory",
       [&] {
         // Index 1 is in range and gets past the check that stopped 4097, so the missing memory is
         // what gets reported.
         group.mg_idx = 1;
         group.dma_mem_mc.va = nullptr;
       },
       [&] { return qfiw_modify_mcast_grp(&cqp, &group, 0, TRUE); }, QFE_ERR_BAD_PTR,
       "qfiw_create_mg_ctx: bad info ptr"},
      {"vector without info", [] {}, [&] { return qfiw_create_addr_vect(&cqp, nullptr, 0, TRUE); }, QFE_ERR_BAD_PTR,
       "qfiw_create_addr_vect: bad info ptr"},
      {"vector without CQP", [] {},
       [&] {
         qfiw_addr_vect_info v = ipv4Vector();
         return qfiw_create_addr_vect(nullptr, &v, 0, TRUE);
       },
       QFE_ERR_BAD_PTR, "qfiw_create_addr_vect: bad cqp ptr"},
  };
  // Read once for the whole table: as no case may take a WQE, the head has to stay here
  // throughout.
  const UINT32 head = cqp.sq_ring.head;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearLog();
    c.set();
    EXPECT_EQ(c.call(), c.status);
    EXPECT_TRUE(logged(c.message));
    EXPECT_EQ(cqp.sq_ring.head, head);
  }
  // The last group index is accepted.
  group.mg_idx = 4096;
  // Restores the pointer that an earlier case set to null.
  group.dma_mem_mc.va = groupMemory.va;
  EXPECT_EQ(qfiw_destroy_mcast_grp(&cqp, &group, 0, FALSE), QFE_SUCCESS);
}

// Follows a group through its life: members counted and removed, the table filled to its limit,
// and what remains packed into the context that the create command points at.
TEST_P(QfiwUda, AGroupKeepsItsMembersAndHandsThemToTheEngine) {
  qfiw_mcast_grp_ctx_info group{};
  Dma groupMemory = dma(64);
  // A pattern in the context memory, so that the zeros expected in qwords 3 to 7 must have been
  // written and were not there before.
  for (UINT32 q = 0; q < 8; ++q) write(groupMemory.pa, q, 0xEEEEEEEE);
  group.dma_mem_mc = {groupMemory.va, groupMemory.pa, 64};
  group.mg_idx = 0x321;
  qfiw_mcast_grp_info member{};
  member.dest_port = 0x1F90;
  member.qp_id = 0x3FFFF;

  ASSERT_EQ(qfiw_add_mcast_grp(&group, &member), QFE_SUCCESS);
  // Adding the same port and QP again does not take a second entry; it raises `use_cnt` to 2.
  ASSERT_EQ(qfiw_add_mcast_grp(&group, &member), QFE_SUCCESS);
  EXPECT_EQ(group.no_of_mgs, 1u);
  EXPECT_EQ(group.mgs[0].use_cnt, 2u);
  EXPECT_TRUE(group.mgs[0].valid_entry);
  // One delete undoes one add: the entry stays valid while the count is 1 and is given up with the
  // next delete. A third delete finds no such member and fails.
  ASSERT_EQ(qfiw_del_mcast_grp(&group, &member), QFE_SUCCESS);
  EXPECT_TRUE(group.mgs[0].valid_entry);
  EXPECT_EQ(group.mgs[0].use_cnt, 1u);
  ASSERT_EQ(qfiw_del_mcast_grp(&group, &member), QFE_SUCCESS);
  EXPECT_FALSE(group.mgs[0].valid_entry);
  EXPECT_EQ(group.no_of_mgs, 0u);
  EXPECT_EQ(qfiw_del_mcast_grp(&group, &member), QFE_ERR_PARAM);

  // Fills the 8 entries in order, so port n sits in entry n - 1.
  for (UINT16 port = 1; port <= 8; ++port) {
    qfiw_mcast_grp_info m{};
    m.dest_port = port;
    m.qp_id = port;
    ASSERT_EQ(qfiw_add_mcast_grp(&group, &m), QFE_SUCCESS);
  }
  // A copy of the full table, to prove that the refused ninth member changes nothing in the
  // record.
  const qfiw_mcast_grp_ctx_info full = group;
  qfiw_mcast_grp_info ninth{};
  ninth.dest_port = 9;
  EXPECT_EQ(qfiw_add_mcast_grp(&group, &ninth), QFE_ERR_NO_MEMORY);
  EXPECT_EQ(std::memcmp(&full, &group, sizeof group), 0);

  // Members left in entries 0, 3 and 5 pack into qwords 0 to 2.
  for (UINT16 port : {2, 3, 5, 7, 8}) {
    // Ports 1, 4 and 6 remain.
    qfiw_mcast_grp_info m{};
    m.dest_port = port;
    m.qp_id = port;
    ASSERT_EQ(qfiw_del_mcast_grp(&group, &m), QFE_SUCCESS);
  }
  const UINT32 at = cqp.sq_ring.head;
  ASSERT_EQ(qfiw_create_mcast_grp(&cqp, &group, 0x99, FALSE), QFE_SUCCESS);
  const Qwords context = readWqe(groupMemory.pa);
  // A member's qword has bit 31 as its valid bit, between the two numbers. Port and QP id were
  // given the same value, so that value appears both at bit 0 and at bit 32.
  const Qwords expectedContext = {1 | 1ull << 31 | 1ull << 32, 4 | 1ull << 31 | 4ull << 32,
                                  6 | 1ull << 31 | 6ull << 32, 0, 0, 0, 0, 0};
  EXPECT_EQ(context, expectedContext);
  // The WQE holds no members itself, just the group index in the header and the physical address
  // of the context in qword 2.
  const Qwords expectedWqe = {0, 0, groupMemory.pa, kValid | opcode(0x26) | 0x321, 0, 0, 0, 0};
  EXPECT_EQ(cqpWqe(at), expectedWqe);
  EXPECT_EQ(scratch[at], 0x99u);
}

// Fills the settings with distinct or full-width values, writes the host context and checks its 32
// qwords: those in the table for their value, the others for having been left alone.
TEST_P(QfiwUda, TheDatagramQpCarriesItsSettingsInItsHostContext) {
  uda.use_srq = TRUE;
  uda.push_page_idx = 0x3FF;
  uda.push_mode_en = TRUE;
  uda.src_mc_addr_idx = 0x7F;
  uda.snd_mss = 0x3FFF;
  uda.priv_hdr_gen_en = uda.privilege_en = uda.sq_hdr_ring_buf_en = uda.rq_hdr_ring_buf_en = TRUE;
  uda.rq_hdr_split_en = uda.fast_reg_en = uda.lpbk_disable = TRUE;
  uda.sq_hdr_ring_buf_size = 3;
  uda.rq_hdr_ring_buf_size = 0;
  uda.sq_hdr_ring_pa = 0x9000;
  uda.rq_hdr_ring_pa = 0xA000;
  uda.send_cq_num = 0x1111;
  uda.rcv_cq_num = 0x2222;
  uda.srq_id = 0x1234;
  uda.local_ip_addr_3 = 0xC0A80009;
  uda.qp_compl_ctx = 0x5555;  // replaced by the QP's own address
  // initQp resets the settings: keep these.
  const qfiw_uda settings = uda;
  // Run for its rings and its registration; the settings are put into `qp.uda` afterwards, since
  // setctx takes them from the QP.
  ASSERT_EQ(initQp(), QFE_SUCCESS);
  qp.uda = settings;
  // The saved copy predates initQp, so its `common` part lacks the ring addresses and the PD; the
  // fresh one takes its place.
  qp.uda.common = uda.common;
  // The saved settings carry 0x5555 here, so the address that init had stored is put back.
  qp.uda.qp_compl_ctx = address(&qp);
  // Marks the whole 256-byte context, so that a qword setctx does not write can be told from one
  // it sets to 0.
  for (UINT32 q = 0; q < 32; ++q) write(context.pa, q, 0xA5A5A5A5A5A5A5A5ull);
  ASSERT_EQ(qfiw_uda_qp_setctx(&qp), QFE_SUCCESS);

  const qfiw_qp& c = qp.common;
  // Pairs of qword index and expected value. The ring and WQE size codes are taken from the QP
  // record, so this checks where they are placed, not how they are computed.
  const std::pair<UINT32, UINT64> written[] = {
      {0, 1ull << 6 | UINT64{c.qp_uk.rq_wqe_size} << 8 | 1ull << 28 | 1ull << 31 | 0x3FFull << 32 | 1ull << 47},
      {1, sqMemory.pa},
      {2, rqMemory.pa},
      {3, UINT64{c.hw_rq_size} << 8 | UINT64{c.hw_sq_size} << 12 | 0x7Full << 16},
      {6, 0x3FFFull << 16},
      {8, 0x7F | 3ull << 32 | 0x1ABCull << 48},
      {9, 0x9000},
      {10, 0xA000},
      {17, 0x1111 | 0x2222ull << 32},
      {19, 0x1234ull << 32},
      {21, address(&qp)},
      {22, 0x11 | 0x22 << 8 | UINT64{dev.qs_handle} << 16},
      {24, 0xC0A80009ull << 32},
  };
  std::vector<bool> carried(32, false);
  for (const auto& [q, value] : written) {
    SCOPED_TRACE(q);
    EXPECT_EQ(read(context.pa, q), value);
    carried[q] = true;
  }
  for (UINT32 q = 0; q < 32; ++q) {
    // The remaining qwords must still hold the pattern: setctx neither clears the context nor
    // touches anything outside the table.
    if (carried[q]) continue;
    EXPECT_EQ(read(context.pa, q), 0xA5A5A5A5A5A5A5A5ull) << "qword " << q;
  }
}

// Checks that init sets the QP's type, context, L2 tag and builders, then sends create, flush and
// destroy through the CQP and reads the type back from the headers.
TEST_P(QfiwUda, InitMakesAType2QpWhoseCommandsGoThroughTheIwarpOnes) {
  ASSERT_EQ(initQp(), QFE_SUCCESS);
  EXPECT_EQ(qp.common.qp_type, QFIW_UDA_QP_TYPE);
  EXPECT_EQ(qp.uda.qp_compl_ctx, address(&qp));
  EXPECT_EQ(qp.l2_info.vlan_tag, 0x123);
  EXPECT_EQ(qp.common.qp_uk.uda_ops, &udaqp_uk_ops);
  qfiw_create_qp_info create{};
  const UINT32 at = cqp.sq_ring.head;
  ASSERT_EQ(qfiw_uda_qp_create(&qp, &create, 0, FALSE), QFE_SUCCESS);
  // Create has opcode 0, so the header shows only the valid bit, the QP id 0x55 and the type 2 at
  // bit 48.
  EXPECT_EQ(cqpHeader(at), kValid | opcode(0x00) | 0x55 | 2ull << 48);
  qfiw_qp_flush_info flush{};
  flush.sq = TRUE;
  ASSERT_EQ(qfiw_uda_qp_flush_wqes(&qp, &flush, 0, FALSE), QFE_SUCCESS);
  ASSERT_EQ(qfiw_uda_qp_destroy(&qp, 0, FALSE), QFE_SUCCESS);
  // Create took entry `at` and the flush the one after it, so destroy is two further on. The
  // remainder wraps the index on the ring of 8.
  EXPECT_EQ(cqpHeader((at + 2) % 8), kValid | opcode(0x02) | 0x55 | 2ull << 48);
  // Destroy also removes the QP from the device's lookup, where it was known by its own address.
  EXPECT_EQ(qfiw_find_qp(&dev.dev_uk, address(&qp)), nullptr);

  clearLog();
  // A zeroed QP has no PD, and create refuses it for that.
  qfiw_uda_qp broken{};
  EXPECT_EQ(qfiw_uda_qp_create(&broken, &create, 0, FALSE), QFE_ERR_BAD_PTR);
  EXPECT_TRUE(logged("qfiw_uda_qp_create: bad info->pd ptr"));
  EXPECT_EQ(qfiw_uda_qp_flush_wqes(nullptr, &flush, 0, FALSE), QFE_ERR_BAD_PTR);
  EXPECT_TRUE(logged("qfiw_uda_qp_flush_wqe: bad qp ptr"));
  EXPECT_EQ(qfiw_uda_qp_init(&broken, nullptr, &l2), QFE_ERR_BAD_PTR);
  EXPECT_TRUE(logged("qfiw_uda_qp_init: bad info ptr"));
}

// Covers a send with a fragment list, then one with inline data, and for both the input that is
// refused without moving the ring.
TEST_P(QfiwUda, TheDatagramBuildersWriteTheirWqes) {
  ASSERT_EQ(initQp(), QFE_SUCCESS);
  qfiw_qp_uk* uk = &qp.common.qp_uk;
  qfiw_sge list[2] = {{0x1000, 0x40, 0x11}, {0x2000, 0x80, 0x22}};
  // Several fields are filled to their full width, such as 0x1FF in 9 bits and 0x7F in 7, so that
  // an overlap or a wrong shift in qword 2 or the header would show.
  qfiw_uda_post_send send{};
  send.opcode = 0x3F;
  send.local_fence = 1;
  send.extended_hdr_len = 0x1FF;
  send.protocol = 0x11;
  send.av_idx = 0xBEEF;
  send.avidx_valid = 1;
  send.no_checksum = 1;
  send.ip_frag_flags = 3;
  send.signaled = 1;
  send.wr_id = 0x77;
  send.op.send = {list, 2};
  send.maclen = 0x7F;
  send.iplen = 0x7F;
  send.l4t = 3;
  send.iipt = 3;
  send.l4len = 0xF;
  send.do_loopback = 1;
  send.fwd_prog_confirm = 1;
  ASSERT_EQ(qfiw_uda_send(uk, &send, FALSE), QFE_SUCCESS);
  const UINT64 qword2 = 0xBEEF | 0x11ull << 16 | 0xFull << 24 | 3ull << 28 | 3ull << 30 | 0x1FFull << 32 |
                        0x7Full << 48 | 0x7Full << 56;
  // The 1 at bit 38 counts the fragments beyond the first: two fragments give 1.
  const UINT64 header = kValid | 1ull << 62 | 1ull << 61 | 1ull << 46 | 1ull << 45 | 1ull << 44 | 3ull << 42 |
                        1ull << 41 | 1ull << 38 | opcode(0x3F);
  // The first fragment fills qwords 0 and 1, ahead of qword 2 and the header, and the second
  // follows in qwords 4 and 5. Length and tag share a qword, so 0x40 and 0x11 become 0x40 | 0x11
  // << 32. The rest of the 64 bytes must be 0.
  EXPECT_EQ(slots(0, 8), (std::vector<UINT64>{0x1000, 0x40 | 0x11ull << 32, qword2, header, 0x2000,
                                               0x80 | 0x22ull << 32, 0, 0}));
  EXPECT_EQ(sqWrids[0], 0x77u);

  // Fragment 0 is written from the list: none, or no list, is refused.
  const UINT32 head = uk->sq_ring.head;
  send.op.send = {list, 0};
  EXPECT_EQ(qfiw_uda_send(uk, &send, FALSE), QFE_ERR_INVALID_FRAG_COUNT);
  send.op.send = {nullptr, 1};
  EXPECT_EQ(qfiw_uda_send(uk, &send, FALSE), QFE_ERR_BAD_PTR);
  // One more than the QP's maximum of four. The list holds only two, so the count has to be
  // refused before the list is read.
  send.op.send = {list, 5};
  EXPECT_EQ(qfiw_uda_send(uk, &send, FALSE), QFE_ERR_INVALID_FRAG_COUNT);
  EXPECT_EQ(uk->sq_ring.head, head);

  // 112 inline bytes take a 128-byte WQE; 113 are refused.
  std::vector<UINT8> data(113);
  // Byte i holds the value i, so a chunk copied from the wrong offset is noticed.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<UINT8>(i);
  qfiw_uda_post_send imm{};
  imm.opcode = 3;
  imm.wr_id = 0x88;
  imm.av_idx = 0xFFFF;  // not carried inline
  imm.maclen = 0x10;
  imm.op.imm_send = {data.data(), 113};
  EXPECT_EQ(qfiw_uda_imm_send(uk, &imm, FALSE), QFE_ERR_INVALID_IMM_DATA_SIZE);
  imm.op.imm_send = {nullptr, 8};  // nothing to copy the bytes from
  EXPECT_EQ(qfiw_uda_imm_send(uk, &imm, FALSE), QFE_ERR_BAD_PTR);
  imm.op.imm_send = {data.data(), 112};
  ASSERT_EQ(qfiw_uda_imm_send(uk, &imm, FALSE), QFE_SUCCESS);
  const UINT32 immSlot = 4;  // after the first send's two slots, aligned to four
  const std::vector<UINT64> wqe = slots(immSlot, 16);
  // Only `maclen` 0x10 at bit 56 is left in qword 2; the av index 0xFFFF is gone.
  EXPECT_EQ(wqe[2], 0x10ull << 56);
  // Bit 57 marks inline data, the length 112 stands at bit 48, and the field at bit 38 is 112 / 16
  // = 7.
  EXPECT_EQ(wqe[3], kValid | 1ull << 57 | 112ull << 48 | 7ull << 38 | opcode(3));
  UINT64 first = 0;
  std::memcpy(&first, data.data(), 8);
  EXPECT_EQ(wqe[0], first);
  // The inline bytes are split around qwords 2 and 3: bytes 0 to 15 go in qwords 0 and 1, and byte
  // 16 starts qword 4.
  UINT64 seventeenth = 0;
  std::memcpy(&seventeenth, data.data() + 16, 8);
  EXPECT_EQ(wqe[4], seventeenth);
  EXPECT_EQ(sqWrids[immSlot], 0x88u);
}

// The limit for a push is 96 bytes: 96 go through the push page and 97 take the normal way. The
// simulator's write counters tell the two apart.
TEST_P(QfiwUda, PushSendsUseThePushPageOnlyForShortData) {
  ASSERT_EQ(initQp(), QFE_SUCCESS);
  qfiw_qp_uk* uk = &qp.common.qp_uk;
  std::vector<UINT8> data(112, 0x5C);
  qfiw_uda_post_send imm{};
  imm.opcode = 3;
  imm.op.imm_send = {data.data(), 96};
  // Only the change in the counter matters, so its value is read before the call.
  const UINT64 doorbells = pe->doorbellWrites(kPushDoorbell);
  // The last argument is FALSE, yet the push doorbell is still written.
  ASSERT_EQ(qfiw_uda_imm_send_push(uk, &imm, TRUE, FALSE), QFE_SUCCESS);
  EXPECT_GT(pe->doorbellWrites(kPushDoorbell), doorbells);
  EXPECT_EQ(pe->pushPageQword(3), kValid | 1ull << 57 | 1ull << 56 | 96ull << 48 | 6ull << 38 | opcode(3));

  // Longer data marks the WQE but posts it normally.
  const UINT64 pushes = pe->doorbellWrites(kPushDoorbell);
  // Both counters are read again here, so that the first push does not count towards the second
  // send.
  const UINT64 posts = registers().writes(sim::kPeQpDoorbell);
  imm.op.imm_send.len = 97;
  ASSERT_EQ(qfiw_uda_imm_send_push(uk, &imm, TRUE, TRUE), QFE_SUCCESS);
  EXPECT_EQ(pe->doorbellWrites(kPushDoorbell), pushes);
  EXPECT_GT(registers().writes(sim::kPeQpDoorbell), posts);
  // The first WQE took 128 bytes, so this one starts at slot 4. Bit 56 is set as in a real push,
  // and the field at bit 38 stays 6, because 97 / 16 rounds down.
  EXPECT_EQ(slots(4, 4)[3], kValid | 1ull << 57 | 1ull << 56 | 97ull << 48 | 6ull << 38 | opcode(3));
}

// Fills the receive ring, then checks the two refusals, of which one is logged and the other is
// not.
TEST_P(QfiwUda, ReceivesAreRefusedOnAnSrqQpAndOnAFullRing) {
  ASSERT_EQ(initQp(), QFE_SUCCESS);
  qfiw_qp_uk* uk = &qp.common.qp_uk;
  qfiw_sge list[1] = {{0x3000, 0x100, 0x33}};
  struct qfiw_uda_post_recv recv{list, 1, 0x99};
  // A ring of 8 takes 7 receives; one entry stays empty, so that a full ring can be told from an
  // empty one.
  for (UINT32 n = 0; n < 7; ++n) ASSERT_EQ(qfiw_uda_post_recv(uk, &recv), QFE_SUCCESS);
  EXPECT_EQ(read(rqMemory.pa, 0), 0x3000u);
  EXPECT_EQ(read(rqMemory.pa, 1), 0x100 | 0x33ull << 32);
  EXPECT_EQ(read(rqMemory.pa, 2), 0u);
  // A receive with one fragment has a header of just the valid bit, as there are no further
  // fragments to count.
  EXPECT_EQ(read(rqMemory.pa, 3), kValid);
  EXPECT_EQ(rqWrids[6], 0x99u);
  clearLog();
  EXPECT_EQ(qfiw_uda_post_recv(uk, &recv), QFE_ERR_QP_TOOMANY_WRS_POSTED);
  // A full ring is a normal condition for the caller to handle, so it returns an error but leaves
  // no message.
  EXPECT_FALSE(logged("qfiw_uda_post_recv"));
  // The ring is still full here, so getting the SRQ error instead shows that this check comes
  // before the one for space.
  uk->use_srq = TRUE;
  EXPECT_EQ(qfiw_uda_post_recv(uk, &recv), QFE_ERR_SRQ_ENABLED);
  EXPECT_TRUE(logged("qfiw_uda_post_recv: qp has srq assoc. wrong func"));
}

INSTANTIATE_TEST_SUITE_P(Modes, QfiwUda, QFIW_MODES);

}  // namespace
}  // namespace oxltest
