// The privileged side of an iWARP QP: initialisation and its doorbell, the
// host context byte for byte, the create, modify, destroy, flush and upload
// commands, the control WQEs on the QP's own send queue, and the refusals.
#include <functional>
#include <vector>

#include "tests/oxl/adapters/module5/qfiw/qfiw_test.h"

namespace oxltest {
namespace {

// Checks the privileged QP calls by letting the driver build its records in DMA memory and reading
// them back as qwords. SetUp builds the chain the calls depend on, device, control queue, PD and
// then QP, and sets the device's queue handles before the QP is initialised because the QP copies
// them. Commands land on the control queue's ring, while control WQEs land on the QP's own send
// queue. Table-driven tests rebuild the object whose ring they read, so the expected WQE sits in
// the first slot. A QP is unregistered before it is initialised again and before the harness tears
// the device down.
class QfiwQp : public QfiwTest {
 public:
  void SetUp() override {
    QfiwTest::SetUp();
    ASSERT_EQ(initDevice(), QFE_SUCCESS);
    ASSERT_EQ(initCqp(), QFE_SUCCESS);
    dev.qs_handle = 0x2AB;
    dev.exception_lan_queue = 0xFED;
    ASSERT_EQ(qfiw_pd_init(&dev, &pd, 7), QFE_SUCCESS);
    ASSERT_EQ(initQp(), QFE_SUCCESS);
  }
  void TearDown() override {
    qfiw_unregister_qp(&dev.dev_uk, &qp.qp_uk);
    QfiwTest::TearDown();
  }
  // A QP of 8 WQEs a ring, one receive fragment, id 0x123.
  void fillInfo() {
    // Each ring has 8 WQEs of 32 bytes, and the host context is 32 qwords, the number the context
    // test reads back.
    sqMemory = dma(32 * 8);
    rqMemory = dma(32 * 8);
    shadow = dma(64);
    context = dma(8 * 32);
    sqWrids.assign(8, 0);
    rqWrids.assign(8, 0);
    info = {};
    qfiw_qp_uk_init_info& uk = info.qp_uk_init_info;
    uk.sq = sqMemory.as();
    uk.rq = rqMemory.as();
    uk.shadow_area = shadow.as();
    uk.sq_wrid_array = sqWrids.data();
    uk.rq_wrid_array = rqWrids.data();
    uk.qp_id = 0x123;
    uk.sq_size = 8;
    uk.rq_size = 8;
    uk.max_sq_frag_cnt = 1;
    uk.max_rq_frag_cnt = 1;
    uk.dev_uk = &dev.dev_uk;
    info.pd = &pd;
    info.host_ctx = context.as();
    info.host_ctx_pa = context.pa;
    info.sq_pa = sqMemory.pa;
    info.rq_pa = rqMemory.pa;
    info.shadow_area_pa = shadow.pa;
    // A made-up address: the tests here only look for it in the host context, at qword 18.
    info.q2_pa = 0x5000;
    // The two TPH values differ so that a swap would show in qword 22 of the context.
    info.sq_tph_val = 0x11;
    info.rq_tph_val = 0x22;
    info.sq_tph_en = TRUE;
    info.rcv_tph_en = TRUE;
  }
  // Fills a fresh record and clears the QP first, so nothing a previous case changed in either
  // survives. It does not unregister an earlier QP; the caller does that.
  qfe_status_code initQp() {
    fillInfo();
    qp = {};
    return qfiw_qp_init(&qp, &info);
  }
  // `index` counts 32-byte slots and `q` the qword inside the slot, 0 to 3.
  UINT64 slot(UINT32 index, UINT32 q) const { return read(sqMemory.pa + 32 * index, q); }

  Dma sqMemory, rqMemory, shadow, context;
  std::vector<UINT64> sqWrids, rqWrids;
  qfiw_pd pd{};
  qfiw_qp qp{};
  qfiw_qp_init_info info{};
};

TEST_P(QfiwQp, InitialisationCopiesTheRecordAndSizesBothRings) {
  EXPECT_EQ(qp.qp_uk.wqe_alloc_reg, reinterpret_cast<UINT32*>(q().hw_addr + 0x4E3000));
  EXPECT_EQ(qp.qp_type, 1);
  // With no stream attached yet the handle is all ones, not null.
  EXPECT_EQ(qp.llp_stream_handle, reinterpret_cast<void*>(~uintptr_t{0}));
  EXPECT_EQ(qp.hw_sq_size, 1);  // 8 slots
  EXPECT_EQ(qp.hw_rq_size, 1);  // 8 WQEs of 32 bytes
  EXPECT_EQ(qp.hw_host_ctx_pa, context.pa);
  EXPECT_EQ(qp.dev, &dev);
  EXPECT_EQ(qp.qs_handle, 0x2AB);
  EXPECT_EQ(qp.exception_lan_queue, 0xFED);
  EXPECT_EQ(qp.srq, nullptr);

  // The doorbell depends on which side the device is: as a VF it gets another register than the PF
  // one checked above. The flag is put back so that teardown sees the PF device that SetUp made.
  dev.is_pf = FALSE;
  dev.vf_id = 3;
  EXPECT_EQ(qfiw_qp_doorbell(&dev), reinterpret_cast<UINT32*>(q().hw_addr + 0x4E0030));
  dev.is_pf = TRUE;
}

TEST_P(QfiwQp, InitialisationRefusesBrokenRecords) {
  struct Case {
    const char* name;
    std::function<qfe_status_code(QfiwQp&)> call;
    qfe_status_code status;
    const char* message;
  };
  // Static, so that the capture-free lambdas below can name them. The SRQ stays zero-filled and
  // therefore carries no signature.
  static qfiw_pd untagged{};
  static qfiw_srq badSrq{};
  const Case cases[] = {
      {"no qp", [](QfiwQp& t) { return qfiw_qp_init(nullptr, &t.info); }, QFE_ERR_BAD_PTR,
       "qfiw_qp_init: bad qp ptr"},
      {"no info", [](QfiwQp& t) { return qfiw_qp_init(&t.qp, nullptr); }, QFE_ERR_BAD_PTR,
       "qfiw_qp_init: bad info ptr"},
      {"no pd", [](QfiwQp& t) { t.info.pd = nullptr; return qfiw_qp_init(&t.qp, &t.info); }, QFE_ERR_BAD_PTR,
       "qfiw_qp_init: bad info->pd ptr"},
      {"untagged device",
       [](QfiwQp& t) {
         // A copy of the good PD with just its device pointer cleared, so the check on the PD
         // itself passes and the one on its device is reached.
         untagged = t.pd;
         untagged.dev = nullptr;
         t.info.pd = &untagged;
         return qfiw_qp_init(&t.qp, &t.info);
       },
       QFE_ERR_BAD_PTR, "qfiw_qp_init: bad info->pd->dev ptr"},
      {"untagged srq",
       [](QfiwQp& t) {
         t.info.use_srq = TRUE;
         t.info.srq = &badSrq;
         return qfiw_qp_init(&t.qp, &t.info);
       },
       QFE_ERR_BAD_PTR, "qfiw_qp_init: bad srq ptr"},
      {"send queue past the pble object",
       [](QfiwQp& t) {
         // With virtual_map set, sq_pa and rq_pa hold PBLE indexes and not addresses. A count of
         // 0x10 allows 0 to 0xF, so 0x10 is the first index refused.
         t.ownHmcInfo()->hmc_obj[QFIW_HMC_IW_PBLE].cnt = 0x10;
         t.info.virtual_map = TRUE;
         t.info.sq_pa = 0x10;
         t.info.rq_pa = 0;
         return qfiw_qp_init(&t.qp, &t.info);
       },
       QFE_ERR_INVALID_PBLE_INDEX, "qfiw_qp_init: Invalid sq first_pm_pbl_idx 0x10"},
      {"receive queue past the pble object",
       [](QfiwQp& t) {
         t.ownHmcInfo()->hmc_obj[QFIW_HMC_IW_PBLE].cnt = 0x10;
         t.info.virtual_map = TRUE;
         // 0xF is the last valid index; the send queue has to pass for the receive queue's check
         // to be reached.
         t.info.sq_pa = 0xF;
         t.info.rq_pa = 0x11;
         return qfiw_qp_init(&t.qp, &t.info);
       },
       QFE_ERR_INVALID_PBLE_INDEX, "qfiw_qp_init: Invalid rq first_pm_pbl_idx 0x11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The QP that SetUp or a previous case left must be unregistered before its memory is cleared.
    qfiw_unregister_qp(&dev.dev_uk, &qp.qp_uk);
    fillInfo();
    qp = {};
    // Without this, a message logged by an earlier case could satisfy the check below.
    clearLog();
    EXPECT_EQ(c.call(*this), c.status);
    EXPECT_TRUE(logged(c.message));
  }
}

TEST_P(QfiwQp, TheHostContextCarriesEachFieldInItsQword) {
  // The values mostly differ from one another, so that a field written to the wrong place shows up
  // in the comparison.
  qfiwarp_offload_info iw{};
  iw.rcv_mark_offset = 0x1FF;
  iw.snd_mark_offset = 0x155;
  iw.pd_id = 0x7ABC;
  iw.ddp_ver = 1;
  iw.rdmap_ver = 2;
  iw.ord_size = 0x3F;
  iw.ird_size = 3;
  iw.rd_enable = TRUE;
  iw.fast_reg_en = TRUE;
  iw.iwarp_mode = 3;  // only its bit 0 is carried
  iw.rcv_no_mpa_crc = TRUE;
  iw.use_srq = TRUE;
  iw.last_byte_sent = 0x99;
  iw.srq_id = 0x1234;
  qfiw_tcp_offload_info tcp{};
  tcp.ipv4 = TRUE;
  tcp.no_nagle = TRUE;
  tcp.cwnd_inc_limit = 3;
  tcp.dup_ack_thresh = TRUE;
  tcp.ttl = 64;
  tcp.src_mac_addr_idx = 0x45;
  tcp.tos = 0xB8;
  tcp.src_port = 0x1111;
  tcp.dst_port = 0x2222;
  tcp.dest_ip_addr0 = 1;
  tcp.dest_ip_addr1 = 2;
  tcp.dest_ip_addr2 = 3;
  tcp.dest_ip_addr3 = 0xC0A80002;
  tcp.snd_mss = 1460;
  tcp.vlan_tag = 0x123;
  tcp.arp_idx = 5;
  // This value appears in none of the qwords expected below.
  tcp.l2tag2 = 0xFFFF;
  tcp.flow_label = 0xABCDE;
  tcp.keep_alive = TRUE;
  tcp.tcp_state = 4;
  tcp.rcv_wscale = 7;
  tcp.snd_wscale = 6;
  tcp.keepalive_timer_max_probes = 9;
  tcp.keep_alive_interval = 10;
  tcp.time_stamp_recent = 0x10;
  tcp.time_stamp_age = 0x20;
  tcp.snd_nxt = 0x1000;
  tcp.snd_wnd = 0xFFFF;
  tcp.rcv_nxt = 0x2000;
  tcp.rcv_wnd = 0x8000;
  tcp.snd_max = 0x1000;
  tcp.snd_una = 0xFFF;
  tcp.srtt = 3;
  tcp.rtt_var = 4;
  tcp.ss_thresh = 0x3FFFFFFF;
  tcp.cwnd = 2920;
  tcp.snd_wl1 = 5;
  tcp.snd_wl2 = 6;
  tcp.max_snd_window = 0x10000;
  tcp.rexmit_thresh = 8;
  tcp.local_ipaddr0 = 7;
  tcp.local_ipaddr1 = 8;
  tcp.local_ipaddr2 = 9;
  tcp.local_ipaddr3 = 0xC0A80001;
  // The three flags at the end are the push enable, TCP valid and iWARP valid; the loop below sets
  // the last two for each case.
  qfiw_qp_host_ctx_info host{0x1122334455667788, &tcp, &iw, 0x31, 0x32, 0x5A, TRUE, TRUE, TRUE};

  struct Case {
    const char* name;
    BOOLEAN tcpValid, iwarpValid;
  };
  // A pattern the driver would not write, which tells a qword it left alone from one it wrote as
  // zero.
  constexpr UINT64 kUntouched = 0xA5A5A5A5A5A5A5A5;
  // The qwords that come from the TCP record alone. Qwords 0, 3 and 7 are not listed because they
  // mix TCP fields with others, and they are checked by hand.
  const std::vector<UINT32> tcpQwords = {4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 23, 24};
  for (const Case& c : {Case{"both", TRUE, TRUE}, Case{"iwarp only", FALSE, TRUE}}) {
    SCOPED_TRACE(c.name);
    std::vector<UINT64> ctx(32, kUntouched);
    for (UINT32 i = 0; i < 32; ++i) write(context.pa, i, kUntouched);
    host.tcp_info_valid = c.tcpValid;
    host.iwarp_info_valid = c.iwarpValid;
    ASSERT_EQ(qfiw_qp_setctx(&qp, context.as(), &host), QFE_SUCCESS);
    for (UINT32 i = 0; i < 32; ++i) ctx[i] = read(context.pa, i);

    // Qword 0 is put together from three sources. The iWARP part has the DDP version at bit 0, the
    // SRQ flag at bit 6 and the RDMAP version at bit 62; the QP's part has the push index 0x5A at
    // bit 32.
    const UINT64 q0iw = 1 | 1ull << 6 | 2ull << 62;
    const UINT64 q0tcp = 1ull << 3 | 1ull << 4 | 3ull << 12 | 1ull << 16;
    const UINT64 q0qp = 1ull << 28 | 1ull << 31 | 0x5Aull << 32 | 1ull << 47;  // rq wqe size 0
    EXPECT_EQ(ctx[0], q0qp | q0iw | (c.tcpValid ? q0tcp : 0));
    EXPECT_EQ(ctx[1], sqMemory.pa);
    EXPECT_EQ(ctx[2], rqMemory.pa);
    const UINT64 q3tcp = 64 | 0x45ull << 16 | 0xB8ull << 24 | 0x1111ull << 32 | 0x2222ull << 48;
    // Both ring sizes are encoded as 1, at bits 8 and 12, and are written with or without TCP
    // data.
    EXPECT_EQ(ctx[3], (1ull << 8 | 1ull << 12) | (c.tcpValid ? q3tcp : 0));
    const UINT64 q7tcp = 0xABCDE | 1ull << 21 | 4ull << 28 | 7ull << 32 | 6ull << 40;
    // The PD id is taken from the iWARP record, 0x7ABC, and not from the fixture's PD, whose id is
    // 7.
    EXPECT_EQ(ctx[7], 0x7ABCull << 48 | (c.tcpValid ? q7tcp : 0));
    EXPECT_EQ(ctx[17], 0x32ull << 32 | 0x31);
    EXPECT_EQ(ctx[18], 0x5000u);
    // The SRQ id keeps just its low 8 bits here: 0x1234 becomes 0x34 at bit 32.
    EXPECT_EQ(ctx[19], 0x99 | 0x34ull << 32);
    // iwarp_mode 3 leaves a single bit, at 28. The marker offsets 0x1FF and 0x155 fit whole at
    // bits 33 and 48.
    EXPECT_EQ(ctx[20], 0x3F | 3ull << 16 | 1ull << 21 | 1ull << 24 | 1ull << 28 | 1ull << 31 | 0x1FFull << 33 |
                           0x155ull << 48);
    EXPECT_EQ(ctx[21], 0x1122334455667788u);
    // Both TPH values, then the queue set handle and exception queue that the QP took from the
    // device in SetUp.
    EXPECT_EQ(ctx[22], 0x11 | 0x22 << 8 | 0x2ABull << 16 | 0xFEDull << 32);
    // The context ends in seven qwords that setctx does not write, so whatever the caller's memory
    // held there stays.
    for (UINT32 i = 25; i < 32; ++i) EXPECT_EQ(ctx[i], kUntouched) << i;
    if (!c.tcpValid) {
      // Without valid TCP data the old contents must stay as they are and not be zeroed.
      for (UINT32 i : tcpQwords) EXPECT_EQ(ctx[i], kUntouched) << i;
      continue;
    }
    // Listed in the order of tcpQwords, so the two lists must change together. The third entry,
    // for example, is qword 6: MSS 1460 at bit 16, VLAN tag 0x123 at bit 32 and ARP index 5 at bit
    // 48.
    const std::vector<UINT64> tcpExpected = {
        3ull << 32 | 0xC0A80002, 1ull << 32 | 2, 1460ull << 16 | 0x123ull << 32 | 5ull << 48, 9ull << 16 | 10ull << 24,
        0x20ull << 32 | 0x10, 0xFFFFull << 32 | 0x1000, 0x8000ull << 32 | 0x2000, 0xFFFull << 32 | 0x1000,
        4ull << 32 | 3, 2920ull << 32 | 0x3FFFFFFF, 6ull << 32 | 5, 0x10000 | 8ull << 48,
        9ull << 32 | 0xC0A80001, 7ull << 32 | 8};
    for (size_t i = 0; i < tcpQwords.size(); ++i) EXPECT_EQ(ctx[tcpQwords[i]], tcpExpected[i]) << tcpQwords[i];
  }

  // With the SRQ turned off its id must vanish from qword 19, though srq_id still holds 0x1234.
  iw.use_srq = FALSE;
  ASSERT_EQ(qfiw_qp_setctx(&qp, context.as(), &host), QFE_SUCCESS);
  EXPECT_EQ(read(context.pa, 19), 0x99u);

  struct Refusal {
    UINT64* ctx;
    qfiw_qp_host_ctx_info* info;
    const char* message;
  };
  // Each of these two records claims valid the very part whose pointer is null, and leaves the
  // other flag off, so the missing part is what gets reported.
  qfiw_qp_host_ctx_info noTcp{0, nullptr, &iw, 0, 0, 0, FALSE, TRUE, FALSE};
  qfiw_qp_host_ctx_info noIwarp{0, &tcp, nullptr, 0, 0, 0, FALSE, FALSE, TRUE};
  for (const Refusal& r : {Refusal{nullptr, &host, "bad qp_ctx ptr"}, Refusal{context.as(), nullptr, "bad info ptr"},
                           Refusal{context.as(), &noTcp, "bad tcp_info ptr"},
                           Refusal{context.as(), &noIwarp, "bad iwarp_info ptr"}}) {
    clearLog();
    EXPECT_EQ(qfiw_qp_setctx(&qp, r.ctx, r.info), QFE_ERR_BAD_PTR);
    EXPECT_TRUE(logged(std::string("qfiw_qp_setctx: ") + r.message)) << r.message;
  }
}

TEST_P(QfiwQp, CommandsWriteTheirWqesByteForByte) {
  struct Case {
    const char* name;
    std::function<qfe_status_code(QfiwQp&)> issue;
    std::function<Qwords(QfiwQp&)> expected;
  };
  // The id sits in the low bits and the type that initialisation gave the QP at bit 48.
  const UINT64 id = 0x123 | 1ull << 48;  // qp id and type 1
  const Case cases[] = {
      {"create",
       [](QfiwQp& t) {
         // The next state, 3, goes to bit 60 and the five flags to bits 42, 43, 47, 53 and 59. As
         // in the other commands on a QP here, the context address goes in qword 2 and the shadow
         // area's in qword 5.
         qfiw_create_qp_info c{3, TRUE, TRUE, TRUE, TRUE, TRUE};
         return qfiw_qp_create(&t.qp, &c, 0, FALSE);
       },
       [&](QfiwQp& t) -> Qwords {
         return {0, 0, t.context.pa,
                 kValid | opcode(0) | id | 1ull << 42 | 1ull << 43 | 1ull << 47 | 1ull << 53 | 1ull << 59 |
                     3ull << 60,
                 0, t.shadow.pa, 0, 0};
       }},
      {"modify to state 5 without fin and term",
       [](QfiwQp& t) {
         qfiw_modify_qp_info m{};
         m.next_iwarp_state = 5;
         m.dont_send_fin = TRUE;
         m.dont_send_term = TRUE;
         // The MSS and the terminate length share qword 1, at bits 32 and 48.
         m.new_mss = 0x3FFF;
         m.termlen = 0xF;
         m.mss_change = TRUE;
         m.cached_var_valid = TRUE;
         m.remove_hash_idx = TRUE;
         m.reset_tcp_conn = TRUE;
         return qfiw_qp_modify(&t.qp, &m, 0, FALSE);
       },
       [&](QfiwQp& t) -> Qwords {
         return {0, 0x3FFFull << 32 | 0xFull << 48, t.context.pa,
                 kValid | opcode(1) | id | 1ull << 44 | 1ull << 52 | 1ull << 55 | 1ull << 56 | 1ull << 57 |
                     1ull << 58 | 5ull << 60,
                 0, t.shadow.pa, 0, 0};
       }},
      {"modify to state 4 ignores fin and term",
       [](QfiwQp& t) {
         // Same fin and term requests as above but with state 4: the expected WQE carries the
         // state and neither flag.
         qfiw_modify_qp_info m{};
         m.next_iwarp_state = 4;
         m.dont_send_fin = TRUE;
         m.dont_send_term = TRUE;
         return qfiw_qp_modify(&t.qp, &m, 0, FALSE);
       },
       [&](QfiwQp& t) -> Qwords {
         return {0, 0, t.context.pa, kValid | opcode(1) | id | 4ull << 60, 0, t.shadow.pa, 0, 0};
       }},
      {"destroy", [](QfiwQp& t) { return qfiw_qp_destroy(&t.qp, 0, TRUE, TRUE, FALSE); },
       [&](QfiwQp& t) -> Qwords {
         return {0, 0, t.context.pa, kValid | opcode(2) | id | 1ull << 54 | 1ull << 55, 0, t.shadow.pa, 0, 0};
       }},
      {"upload",
       [](QfiwQp& t) {
         // Both ids are wider than their fields: 0x7FFFF is cut to 18 bits, 0x3FFFF, and 0x1F to 4
         // bits, 0xF. They come from the record, since this command takes a device and no QP.
         qfiw_upload_context_info u{0xABC000, TRUE, TRUE, 0x7FFFF, 0x1F};
         return qfiw_qp_upload_context(&t.dev, &u, 0, FALSE);
       },
       [](QfiwQp&) -> Qwords {
         return {0, 0, 0xABC000, kValid | opcode(0x13) | 0x3FFFF | 0xFull << 48 | 1ull << 61 | 1ull << 62, 0, 0, 0, 0};
       }},
      {"flush both with codes and an event",
       [](QfiwQp& t) {
         // The first two codes belong to the send queue and fill the upper half of qword 2, the
         // next two to the receive queue and fill the lower half. The event source 0x1F is cut to
         // 4 bits, 0xF.
         qfiw_qp_flush_info f{0x11, 0x22, 0x33, 0x44, 0x555, 0x1F, TRUE, TRUE, TRUE, TRUE};
         return qfiw_qp_flush_wqes(&t.qp, &f, 0, FALSE);
       },
       [](QfiwQp&) -> Qwords {
         return {0, 0x555 | 0xFull << 16, 0x33 | 0x44ull << 16 | 0x11ull << 32 | 0x22ull << 48,
                 kValid | opcode(0x22) | 0x123 | 1ull << 59 | 1ull << 60 | 1ull << 61 | 1ull << 62, 0, 0, 0, 0};
       }},
      {"flush the receive queue only, codes of the other ignored",
       [](QfiwQp& t) {
         // Codes 0x11 and 0x22 are filled in though the send queue is not flushed, and must not
         // reach the WQE. Compared with the case above, bits 59 and 61 are gone too, for the event
         // and the send queue.
         qfiw_qp_flush_info f{0x11, 0x22, 0x33, 0x44, 0, 0, FALSE, TRUE, TRUE, FALSE};
         return qfiw_qp_flush_wqes(&t.qp, &f, 0, FALSE);
       },
       [](QfiwQp&) -> Qwords {
         return {0, 0, 0x33 | 0x44ull << 16, kValid | opcode(0x22) | 0x123 | 1ull << 60 | 1ull << 62, 0, 0, 0, 0};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh control queue puts the WQE in its first slot, where it is read back. The QP is
    // rebuilt as well, because a flush marks it and would suppress the next one.
    ASSERT_EQ(initCqp(), QFE_SUCCESS);
    qfiw_unregister_qp(&dev.dev_uk, &qp.qp_uk);
    ASSERT_EQ(initQp(), QFE_SUCCESS);
    ASSERT_EQ(c.issue(*this), QFE_SUCCESS);
    EXPECT_EQ(readWqe(sq.pa), c.expected(*this));
    EXPECT_EQ(cqp.sq_ring.head, 1u);
  }
  // The commands were issued with their post flag FALSE, so WQEs were written but the device model
  // was not told of them.
  EXPECT_TRUE(pe->received.empty());
}

TEST_P(QfiwQp, FlushesEachQueueOnceAndARefusedFlushCanBeRetried) {
  qfiw_qp_flush_info both{};
  both.sq = TRUE;
  both.rq = TRUE;
  // Fill the four-entry ring's three usable slots.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(qfiw_cqp_nop(&cqp, 0, FALSE), QFE_SUCCESS);
  // A refused flush must leave both marks clear. If they were set, the retry below would count as
  // already done and would succeed without sending a WQE.
  EXPECT_EQ(qfiw_qp_flush_wqes(&qp, &both, 0, FALSE), QFE_ERR_RING_FULL);
  EXPECT_FALSE(qp.flush_sq);
  EXPECT_FALSE(qp.flush_rq);

  ASSERT_EQ(initCqp(), QFE_SUCCESS);
  ASSERT_EQ(qfiw_qp_flush_wqes(&qp, &both, 0, FALSE), QFE_SUCCESS);
  EXPECT_TRUE(qp.flush_sq);
  EXPECT_TRUE(qp.flush_rq);
  // A repeated flush is a success and not an error, which callers can rely on when tearing down.
  EXPECT_EQ(qfiw_qp_flush_wqes(&qp, &both, 0, FALSE), QFE_SUCCESS);
  EXPECT_EQ(cqp.sq_ring.head, 1u);  // the second sent nothing
}

TEST_P(QfiwQp, CommandsRefuseBadRecordsAndIds) {
  struct Case {
    const char* name;
    std::function<qfe_status_code(QfiwQp&)> call;
    qfe_status_code status;
    const char* message;
  };
  const Case cases[] = {
      {"create id 0",
       [](QfiwQp& t) {
         qfiw_create_qp_info c{};
         t.qp.qp_uk.qp_id = 0;
         return qfiw_qp_create(&t.qp, &c, 0, FALSE);
       },
       QFE_ERR_INVALID_QP_ID, "qfiw_qp_create: invalid qp id 0x0"},
      {"create id past the last",
       [](QfiwQp& t) {
         qfiw_create_qp_info c{};
         // 0x40000 is the first id that no longer fits in 18 bits.
         t.qp.qp_uk.qp_id = 0x40000;
         return qfiw_qp_create(&t.qp, &c, 0, FALSE);
       },
       QFE_ERR_INVALID_QP_ID, "qfiw_qp_create: invalid qp id 0x40000"},
      {"create without info", [](QfiwQp& t) { return qfiw_qp_create(&t.qp, nullptr, 0, FALSE); }, QFE_ERR_BAD_PTR,
       "qfiw_qp_create: bad info ptr"},
      {"modify untagged pd",
       [](QfiwQp& t) {
         qfiw_modify_qp_info m{};
         // The PD's signature is checked through the QP, so the message blames the QP pointer.
         t.pd.signature = 0;
         return qfiw_qp_modify(&t.qp, &m, 0, FALSE);
       },
       QFE_ERR_BAD_PTR, "qfiw_qp_modify: bad qp ptr"},
      {"destroy with the cqp gone",
       [](QfiwQp& t) {
         // Destroy reaches the control queue through the QP and reports a bad QP, while upload
         // takes the device and names the control queue.
         t.cqp.signature = 0;
         return qfiw_qp_destroy(&t.qp, 0, FALSE, FALSE, FALSE);
       },
       QFE_ERR_BAD_PTR, "qfiw_qp_destroy: bad qp ptr"},
      {"upload with the cqp gone",
       [](QfiwQp& t) {
         qfiw_upload_context_info u{};
         t.cqp.signature = 0;
         return qfiw_qp_upload_context(&t.dev, &u, 0, FALSE);
       },
       QFE_ERR_BAD_PTR, "qfiw_qp_upload_context: bad cqp ptr"},
      {"upload without info", [](QfiwQp& t) { return qfiw_qp_upload_context(&t.dev, nullptr, 0, FALSE); },
       QFE_ERR_BAD_PTR, "qfiw_qp_upload_context: bad info ptr"},
      {"lsmm without buffer", [](QfiwQp& t) { return qfiw_qp_send_lsmm(&t.qp, nullptr, 1, 2); }, QFE_ERR_BAD_PTR,
       "qfiw_qp_send_lsmm: bad lsmm_buf ptr"},
      {"fast register without info", [](QfiwQp& t) { return qfiw_mr_fast_register(&t.qp, nullptr, FALSE); },
       QFE_ERR_BAD_PTR, "qfiw_mr_fast_register: bad info ptr"},
  };
  // The QP is not rebuilt here, so the id 0x40000 set by the second case stays. Create without
  // info still reports a bad pointer, which means that the pointer is checked before the id.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts back the signatures that single cases clear; otherwise the cases after them would fail
    // for the wrong reason.
    ASSERT_EQ(initCqp(), QFE_SUCCESS);
    pd.signature = QFIW_PD_SIGNATURE;
    clearLog();
    EXPECT_EQ(c.call(*this), c.status);
    EXPECT_TRUE(logged(c.message));
    // A refusal must not use up a slot on either ring, the control queue's or the QP's own.
    EXPECT_EQ(cqp.sq_ring.head, 0u);
    EXPECT_EQ(qp.qp_uk.sq_ring.head, 0u);
  }
  ASSERT_EQ(initCqp(), QFE_SUCCESS);
  pd.signature = QFIW_PD_SIGNATURE;
  qfiw_create_qp_info c{};
  // The largest id accepted, one below the refused 0x40000.
  qp.qp_uk.qp_id = 0x3FFFF;
  EXPECT_EQ(qfiw_qp_create(&qp, &c, 0, FALSE), QFE_SUCCESS);
}

TEST_P(QfiwQp, ControlWqesGoOnTheQpsOwnSendQueue) {
  UINT8 buffer[16] = {};
  qfiw_fast_reg_stag_info va{};
  va.wr_id = 0xFEED;
  // Both an offset and a pointer are set, and addr_type picks which one goes into qword 0: the
  // buffer's address when VA based, 0x40 when zero based.
  va.fbo = 0x40;
  va.va = buffer;
  va.total_len = 0x2000;
  va.page_size = 3;
  va.chunk_size = 2;
  va.first_pm_pbl_index = 0x1ABC;
  va.addr_type = QFIW_ADDR_TYPE_VA_BASED;
  va.stag_idx = 0xFFFFFF;
  va.access_rights = 0x1F;
  va.stag_key = 0xAA;
  va.local_fence = TRUE;
  va.signaled = TRUE;
  // Differs from the first record in its address type and fences: bit 53 for the VA base goes, and
  // bit 60 for the read fence replaces bit 61 for the local one.
  qfiw_fast_reg_stag_info zero = va;
  zero.addr_type = QFIW_ADDR_TYPE_ZERO_BASED;
  zero.read_fence = TRUE;
  zero.local_fence = FALSE;
  const UINT64 polarity = kValid;  // the first pass
  struct Case {
    const char* name;
    std::function<qfe_status_code()> issue;
    std::array<UINT64, 4> expected;
    UINT64 wrid;
  };
  // The part both registrations share: key 0xAA in the low byte, the 24-bit STag index from bit 8,
  // then the opcode, chunk size 2 at bit 44, page size 3 at bit 46 and the access rights at bit
  // 48. The PBLE index 0x1ABC stands whole at bit 48 of qword 2, and qword 1 is expected to hold
  // 0xABC, equal to its low 12 bits.
  const UINT64 reg = 0xAA | 0xFFFFFFull << 8 | opcode(9) | 2ull << 44 | 3ull << 46 | 0x1Full << 48;
  const Case cases[] = {
      {"rtr write", [&] { return qfiw_qp_send_rtr(&qp, FALSE); }, {0, 0, 0, polarity}, 0},
      {"rtr read", [&] { return qfiw_qp_send_rtr(&qp, TRUE); }, {0, 0, 0, polarity | opcode(1)}, 0},
      {"lsmm", [&] { return qfiw_qp_send_lsmm(&qp, buffer, 0x30, 0x1234); },
       {address(buffer), 0x1234ull << 32 | 0x30, 0, polarity | opcode(3) | 1ull << 58 | 1ull << 59}, 0},
      {"lsmm without stag", [&] { return qfiw_qp_send_lsmm_nostag(&qp, buffer, 0x30); },
       {address(buffer), 0x30, 0, polarity | opcode(3) | 1ull << 58 | 1ull << 59}, 0},
      {"fast register, va based", [&] { return qfiw_mr_fast_register(&qp, &va, FALSE); },
       {address(buffer), 0xABC, 0x1ABCull << 48 | 0x2000, polarity | reg | 1ull << 53 | 1ull << 61 | 1ull << 62},
       0xFEED},
      {"fast register, zero based", [&] { return qfiw_mr_fast_register(&qp, &zero, FALSE); },
       {0x40, 0xABC, 0x1ABCull << 48 | 0x2000, polarity | reg | 1ull << 60 | 1ull << 62}, 0xFEED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qfiw_unregister_qp(&dev.dev_uk, &qp.qp_uk);
    ASSERT_EQ(initQp(), QFE_SUCCESS);
    // A marker in the work request id: the RTR and LSMM cases must overwrite it with 0, and the
    // registrations with 0xFEED.
    sqWrids[0] = 0x5555;
    ASSERT_EQ(c.issue(), QFE_SUCCESS);
    EXPECT_EQ((std::array<UINT64, 4>{slot(0, 0), slot(0, 1), slot(0, 2), slot(0, 3)}), c.expected);
    EXPECT_EQ(sqWrids[0], c.wrid);
  }
  // A full send queue: seven slots of eight are usable.
  qfiw_unregister_qp(&dev.dev_uk, &qp.qp_uk);
  ASSERT_EQ(initQp(), QFE_SUCCESS);
  while (qp.qp_uk.sq_ring.head != 7) ASSERT_EQ(qfiw_fill_sq_wqe_index0(&qp), QFE_SUCCESS);
  // One slot stays empty so that a full ring can be told from an empty one. The calls after this
  // one pass the same status on to their caller.
  EXPECT_EQ(qfiw_fill_sq_wqe_index0(&qp), QFE_ERR_QP_TOOMANY_WRS_POSTED);
  EXPECT_EQ(qfiw_qp_send_rtr(&qp, FALSE), QFE_ERR_QP_TOOMANY_WRS_POSTED);
  clearLog();
  EXPECT_EQ(qfiw_mr_fast_register(&qp, &va, TRUE), QFE_ERR_QP_TOOMANY_WRS_POSTED);
  EXPECT_TRUE(logged("qfiw_mr_fast_register: sq is full"));
}

}  // namespace

// The fixture sits in the unnamed namespace closed above, yet its name can still be used here
// because it is the same source file.
INSTANTIATE_TEST_SUITE_P(Modes, QfiwQp, QFIW_MODES);

}  // namespace oxltest
