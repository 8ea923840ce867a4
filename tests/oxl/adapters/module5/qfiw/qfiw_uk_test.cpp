// The user-kernel layer: queue sizing, every send and receive WQE form
// byte for byte, the slot accounting of larger WQEs, polarity, the
// doorbell and push page, and the polling of completions (send, receive,
// SRQ, flushed), with the registry keeping entries that name unknown
// records or indexes past a ring away from host memory.
#include <cstring>
#include <functional>
#include <vector>

#include "tests/oxl/adapters/module5/qfiw/qfiw_test.h"

namespace oxltest {
namespace {

// Both the pushPage_db pointer in initQp and the push test's doorbell check use this offset, so
// they must stay on the same value.
constexpr UINT32 kPushDoorbell = 0x20;  // in the doorbell page
// Puts an operation code at bit 32 of a WQE's header qword, so op(0x0B) is 0xB00000000. The low
// half stays free for a stag.
UINT64 op(UINT64 code) { return code << 32; }

// SetUp brings up the device and one eight-entry CQ. Each test then calls initQp or initSrq for
// the rings it needs. Completions are written by hand through complete() and read back with the
// CQ's poll call, so a test decides exactly what the hardware appears to have done.
class QfiwUk : public QfiwTest {
 public:
  // The device has to be up first, because the CQ takes its doorbell address and its dev_uk from
  // dev.
  void SetUp() override {
    QfiwTest::SetUp();
    ASSERT_EQ(initDevice(), QFE_SUCCESS);
    cqMemory = dma(64 * 16);
    cqShadow = dma(64);
    cqRing.emplace(machine, cqMemory.pa, 8, 32, 3);
    qfiw_cq_uk_init_info info{};
    info.cq_base = cqMemory.as<qfiw_cqe>();
    info.shadow_area = cqShadow.as();
    // Must equal the entry count given to cqRing above: the writer and the poller each wrap on
    // their own, and would drift apart after the first lap otherwise.
    info.cq_size = 8;
    info.cq_id = 0x21;
    info.cqe_alloc_reg = qfiw_cq_doorbell(&dev);
    info.dev_uk = &dev.dev_uk;
    ASSERT_EQ(qfiw_cq_uk_init(&cq, &info), QFE_SUCCESS);
  }
  // A QP of `depth` WQEs on each ring.
  qfe_status_code initQp(UINT32 depth = 8, UINT8 sqFrags = 7, UINT8 rqFrags = 1, bool lsmm = false) {
    // Room for four 32-byte slots per WQE, the largest size (128 bytes). With depth 8 that is 1024
    // bytes, or 32 slots.
    sqMemory = dma(32 * 4 * depth);
    rqMemory = dma(128 * depth);
    qpShadow = dma(64);
    // Work request ids are kept per slot, not per WQE, so the array is as long as the largest
    // possible slot ring.
    sqWrids.assign(4 * depth, 0);
    rqWrids.assign(depth, 0);
    // Clears head, tail and polarity from an earlier call, so a test may call initQp repeatedly.
    // The object stays at the same address, which is what completion entries name.
    qp = {};
    qfiw_qp_uk_init_info info{};
    info.sq = sqMemory.as();
    info.rq = rqMemory.as();
    info.shadow_area = qpShadow.as();
    info.sq_wrid_array = sqWrids.data();
    info.rq_wrid_array = rqWrids.data();
    info.wqe_alloc_reg = qfiw_qp_doorbell(&dev);
    info.pushPage_db = reinterpret_cast<UINT32*>(dev.db_addr + kPushDoorbell);
    info.push_page_wqe = reinterpret_cast<UINT64*>(dev.push_page_addr);
    info.qp_id = 0x123;
    info.sq_size = depth;
    info.rq_size = depth;
    info.max_sq_frag_cnt = sqFrags;
    info.max_rq_frag_cnt = rqFrags;
    info.adjust_for_lsmm = lsmm;
    info.dev_uk = &dev.dev_uk;
    // The status is returned, not asserted, so that tests can also check refused sizes.
    return qfiw_qp_uk_init(&qp, &info);
  }
  qfe_status_code initSrq(UINT32 depth, UINT8 frags) {
    srqMemory = dma(128 * depth);
    srqWrids.assign(depth, 0);
    // Sixteen qwords per entry cover the largest WQE of 128 bytes. The stride in use is
    // rq_wqe_size_multiplier, so with three fragments entry 1 starts at swWqes[8], not at
    // swWqes[16].
    swWqes.assign(16 * depth, 0);
    swInUse.assign(depth, 0);
    qfiw_srq_uk_init_info info{};
    info.rq = srqMemory.as();
    info.rq_wrid_array = srqWrids.data();
    info.sw_wqe = swWqes.data();
    info.sw_wqe_inuse = swInUse.data();
    info.rq_size = depth;
    info.max_rq_frag_cnt = frags;
    info.dev_uk = &dev.dev_uk;
    return qfiw_srq_uk_init(&srq, &info);
  }
  // Send-queue slot `slot`'s qwords, `qwords` of them.
  std::vector<UINT64> slots(UINT32 slot, UINT32 qwords) const {
    std::vector<UINT64> out;
    // The read runs on into the following slots, since a larger WQE is contiguous: slots(0, 16)
    // returns all four slots of a 128-byte one.
    for (UINT32 i = 0; i < qwords; ++i) out.push_back(read(sqMemory.pa + 32 * slot, i));
    return out;
  }
  // Qword 3 of a slot is the header, with the valid bit on top, the operation code from bit 32 and
  // a stag in the low half.
  UINT64 sqHeader(UINT32 slot) const { return read(sqMemory.pa + 32 * slot, 3); }
  UINT64 rqQword(UINT32 wqe, UINT32 q) const {
    // The multiplier counts qwords, hence the factor 8: with a multiplier of 8, WQE 1 starts 64
    // bytes in.
    return read(rqMemory.pa + 8 * UINT64{qp.rq_wqe_size_multiplier} * wqe, q);
  }
  // A completion entry on the CQ.
  void complete(UINT64 record, UINT32 index, UINT64 flags, UINT64 q0 = 0, UINT64 q2 = 0) {
    // The record's address goes in qword 1, and the index shares qword 3 with the flags from bit
    // 32 up. Callers leave the valid bit out of `flags`.
    cqRing->place({q0, record, q2, UINT64{index} << 32 | flags});
  }

  Dma cqMemory, cqShadow, sqMemory, rqMemory, qpShadow, srqMemory;
  std::optional<sim::PeEventRing> cqRing;
  qfiw_cq_uk cq{};
  qfiw_qp_uk qp{};
  qfiw_srq_uk srq{};
  // The queues hold raw pointers into these vectors, so they may be resized only together with a
  // new init of the queue that uses them.
  std::vector<UINT64> sqWrids, rqWrids, srqWrids, swWqes, swInUse;
};

// The two lookup tables are checked on their own first, then through qfiw_qp_uk_init, which has to
// refuse the same bad values and size its rings from the same results.
TEST_P(QfiwUk, QueueDepthsAndWqeSizes) {
  struct Shift {
    UINT32 depth, sge;
    qfe_status_code status;
    UINT8 shift;
  };
  // One fragment gives shift 0, two or three give 1, four give 2. The depth must be a power of two
  // of at least 4, and the shifted depth may reach 0x4000: 0x1000 << 2 just fits, 0x2000 << 2 does
  // not.
  for (const Shift& c : {Shift{4, 1, QFE_SUCCESS, 0}, Shift{6, 1, QFE_ERR_INVALID_SIZE, 0},
                         Shift{2, 1, QFE_ERR_INVALID_SIZE, 0}, Shift{0x1000, 4, QFE_SUCCESS, 2},
                         Shift{0x2000, 4, QFE_ERR_INVALID_SIZE, 2}, Shift{0x4000, 1, QFE_SUCCESS, 0},
                         Shift{0x2000, 3, QFE_SUCCESS, 1}, Shift{0x2000, 2, QFE_SUCCESS, 1}}) {
    // Starts at a value no case expects, because the shift is written even when the depth is
    // refused, as for 0x2000 with four fragments.
    UINT8 shift = 9;
    EXPECT_EQ(qfiw_get_wqe_shift(c.depth, c.sge, &shift), c.status) << c.depth << " " << c.sge;
    EXPECT_EQ(shift, c.shift) << c.depth << " " << c.sge;
  }
  struct Size {
    UINT32 n;
    qfe_status_code fragments;
    UINT8 fragmentSize;
    qfe_status_code inlined;
    UINT8 inlineSize;
  };
  // `n` serves as a fragment count for the first call and as a byte count for the second. Inline
  // data has the WQE less 16 bytes: 48 bytes fill a 64-byte WQE, 49 need 128, and 112 is the most
  // that fits.
  for (const Size& c : {Size{1, QFE_SUCCESS, 32, QFE_SUCCESS, 32}, Size{3, QFE_SUCCESS, 64, QFE_SUCCESS, 32},
                        Size{4, QFE_SUCCESS, 128, QFE_SUCCESS, 32}, Size{8, QFE_ERR_INVALID_FRAG_COUNT, 0, QFE_SUCCESS, 32},
                        Size{48, QFE_ERR_INVALID_FRAG_COUNT, 0, QFE_SUCCESS, 64},
                        Size{49, QFE_ERR_INVALID_FRAG_COUNT, 0, QFE_SUCCESS, 128},
                        Size{113, QFE_ERR_INVALID_FRAG_COUNT, 0, QFE_ERR_INVALID_IMM_DATA_SIZE, 0}}) {
    UINT8 size = 0;
    EXPECT_EQ(qfiw_fragcnt_to_wqesize(c.n, &size), c.fragments) << c.n;
    // On a refusal the size is not looked at, so the zeros in the table are only fillers.
    if (c.fragments == QFE_SUCCESS) {
      EXPECT_EQ(size, c.fragmentSize) << c.n;
    }
    EXPECT_EQ(qfiw_imm_data_size_to_wqesize(c.n, &size), c.inlined) << c.n;
    if (c.inlined == QFE_SUCCESS) {
      EXPECT_EQ(size, c.inlineSize) << c.n;
    }
  }
  EXPECT_EQ(initQp(6), QFE_ERR_INVALID_SIZE);
  EXPECT_EQ(initQp(8, 8), QFE_ERR_INVALID_FRAG_COUNT);
  EXPECT_TRUE(logged("qfiw_qp_uk_init: sq frag count 0x8 more than max 0x7"));
  ASSERT_EQ(initQp(8, 7, 2), QFE_SUCCESS);
  // Seven fragments need 128 bytes, which is shift 2, so the ring counts 8 << 2 = 32 slots.
  EXPECT_EQ(qp.sq_ring.size, 32u);
  // Two receive fragments take a 64-byte WQE, which is eight qwords.
  EXPECT_EQ(qp.rq_wqe_size_multiplier, 8u);
}

// A work request and the qwords its WQE holds from slot 0.
struct Form {
  const char* name;
  // The fixture comes in as an argument, and the info arrives with wr_id and signaled already set,
  // so an entry fills in only what its own operation needs.
  std::function<qfe_status_code(QfiwUk&, qfiw_post_sq_info&)> post;
  // The length matters too: divided by four it is the number of slots the WQE must claim, and the
  // trailing zeros check that unused qwords are cleared.
  std::vector<UINT64> expected;
};

TEST_P(QfiwUk, EverySendFormWritesItsTableByteForByte) {
  // Static storage lets the lambdas below use the fragments and the data without capturing them.
  static qfiw_sge sges[4] = {{0x1000, 0x10, 0xA}, {0x2000, 0x20, 0xB}, {0x3000, 0x30, 0xC}, {0x4000, 0x40, 0xD}};
  static UINT8 data[112];
  // No byte is zero, so one that was not copied, or one copied beyond the length, shows up against
  // the zero padding.
  for (UINT32 i = 0; i < sizeof data; ++i) data[i] = static_cast<UINT8>(i + 1);
  auto bytes = [](UINT32 at) {
    UINT64 v = 0;
    std::memcpy(&v, data + at, 8);
    return v;
  };
  // A fragment's second qword holds the length in the low half and the stag in the high half:
  // fragment 1 gives 0x0000000B00000020.
  auto frag = [](UINT32 k) { return sges[k].len | UINT64{sges[k].stag} << 32; };
  // Bit 62 asks for a completion. It is in every expected header because each form is posted
  // signaled.
  const UINT64 sig = UINT64{1} << 62;
  const Form forms[] = {
      {"send, one fragment",
       [](QfiwUk& t, qfiw_post_sq_info& i) {
         i.op_type = QFIWQP_OP_SEND;
         i.op.send = {sges, 1};
         return qfiw_send(&t.qp, &i, 0x55, FALSE);
       },
       {0x1000, frag(0), 0, kValid | sig | op(3) | 0x55}},
      {"send with solicited event, two fragments",
       [](QfiwUk& t, qfiw_post_sq_info& i) {
         // The first fragment fills qwords 0 and 1, and the others start at qword 4, after the
         // header. Bits 38 and up count only those others, so two fragments give 1. The read fence
         // is bit 60.
         i.op_type = QFIWQP_OP_SEND_SOL;
         i.read_fence = TRUE;
         i.op.send = {sges, 2};
         return qfiw_send(&t.qp, &i, 0, FALSE);
       },
       {0x1000, frag(0), 0, kValid | sig | 1ull << 60 | op(5) | 1ull << 38, 0x2000, frag(1), 0, 0}},
      {"send, four fragments",
       [](QfiwUk& t, qfiw_post_sq_info& i) {
         i.op_type = QFIWQP_OP_SEND;
         i.local_fence = TRUE;
         // A 64-byte WQE holds three fragments, in qwords 0, 4 and 6. The fourth needs qword 8, so
         // the WQE grows to 128 bytes and its last six qwords stay zero.
         i.op.send = {sges, 4};
         return qfiw_send(&t.qp, &i, 0, FALSE);
       },
       {0x1000, frag(0), 0, kValid | sig | 1ull << 61 | op(3) | 3ull << 38, 0x2000, frag(1), 0x3000, frag(2), 0x4000,
        frag(3), 0, 0, 0, 0, 0, 0}},
      {"rdma write",
       [](QfiwUk& t, qfiw_post_sq_info& i) {
         i.op.rdma_write.lo_sg_list = sges;
         i.op.rdma_write.num_lo_sges = 1;
         // The remote address takes qword 2, which a plain send leaves zero, and the remote stag
         // takes the low half of the header.
         i.op.rdma_write.rem_addr = {0xBEEF000, 0, 0x77};
         return qfiw_rdma_write(&t.qp, &i, FALSE);
       },
       {0x1000, frag(0), 0xBEEF000, kValid | sig | op(0) | 0x77}},
      {"rdma read with invalidate",
       [](QfiwUk& t, qfiw_post_sq_info& i) {
         i.op.rdma_read.lo_addr = sges[1];
         i.op.rdma_read.rem_addr = {0xCAFE000, 0, 0x66};
         // The first TRUE asks for the invalidate and selects code 0x0B; op_type is not set for
         // this form.
         return qfiw_rdma_read(&t.qp, &i, TRUE, FALSE);
       },
       {0x2000, frag(1), 0xCAFE000, kValid | sig | op(0x0B) | 0x66}},
      {"inline send of 48 bytes",
       [](QfiwUk& t, qfiw_post_sq_info& i) {
         i.op_type = QFIWQP_OP_SEND_INV;
         // Inline data goes around the header: 16 bytes in qwords 0 and 1, the other 32 in qwords
         // 4 to 7. Bit 57 marks the data as inline and the byte count starts at bit 48.
         i.op.imm_send = {data, 48};
         return qfiw_imm_send(&t.qp, &i, 0x44, FALSE, FALSE);
       },
       {bytes(0), bytes(8), 0, kValid | sig | 1ull << 57 | 48ull << 48 | op(4) | 0x44, bytes(16), bytes(24), bytes(32),
        bytes(40)}},
      {"inline send of 49 bytes",
       [](QfiwUk& t, qfiw_post_sq_info& i) {
         i.op_type = QFIWQP_OP_SEND;
         // One byte more than a 64-byte WQE holds: the last byte sits alone in qword 8 and the WQE
         // takes four slots.
         i.op.imm_send = {data, 49};
         return qfiw_imm_send(&t.qp, &i, 0, FALSE, FALSE);
       },
       {bytes(0), bytes(8), 0, kValid | sig | 1ull << 57 | 49ull << 48 | op(3), bytes(16), bytes(24), bytes(32),
        bytes(40), data[48], 0, 0, 0, 0, 0, 0, 0}},
      {"inline rdma write of 20 bytes",
       [](QfiwUk& t, qfiw_post_sq_info& i) {
         // Bytes 17 to 20 half fill qword 4. The source goes on with non-zero bytes, so the mask
         // in the expected value catches a copy rounded up to eight.
         i.op.imm_rdma_write = {data, 20, {0xD00D000, 0, 0x33}};
         return qfiw_imm_rdma_write(&t.qp, &i, FALSE);
       },
       {bytes(0), bytes(8), 0xD00D000, kValid | sig | 1ull << 57 | 20ull << 48 | op(0) | 0x33,
        bytes(16) & 0xFFFFFFFF, 0, 0, 0}},
      {"local invalidate",
       [](QfiwUk& t, qfiw_post_sq_info& i) {
         i.op.inv_local_stag.target_stag = 0x9876;
         return qfiw_stag_local_invalidate(&t.qp, &i, FALSE);
       },
       {0, 0x9876ull << 32, 0, kValid | sig | op(0x0A)}},
      {"window bind",
       [](QfiwUk& t, qfiw_post_sq_info& i) {
         // The address 0x7000 is written as a plain number and is not memory here. Bits 51 to 53
         // of the header come from the address type and the two TRUE flags.
         i.op.bind_window = {0x11, 0x2000, reinterpret_cast<void*>(0x7000), QFIW_ADDR_TYPE_VA_BASED, TRUE, TRUE, 0x22};
         return qfiw_mw_bind(&t.qp, &i, FALSE);
       },
       {0x7000, 0x11 | 0x22ull << 32, 0x2000, kValid | sig | op(8) | 1ull << 52 | 1ull << 51 | 1ull << 53}},
      {"nop", [](QfiwUk& t, qfiw_post_sq_info& i) { return qfiw_nop(&t.qp, i.wr_id, TRUE, FALSE); },
       {0, 0, 0, kValid | sig | op(0x0C)}},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    // A fresh QP for each form puts its WQE at slot 0 with the valid bit at one, which the
    // expected headers rely on.
    ASSERT_EQ(initQp(), QFE_SUCCESS);
    qfiw_post_sq_info info{};
    info.wr_id = 0xF00D;
    info.signaled = TRUE;
    ASSERT_EQ(f.post(*this, info), QFE_SUCCESS);
    EXPECT_EQ(slots(0, static_cast<UINT32>(f.expected.size())), f.expected);
    EXPECT_EQ(sqWrids[0], 0xF00Du);
    // The head counts 32-byte slots, not requests: a 16-qword form moves it to 4.
    EXPECT_EQ(qp.sq_ring.head, f.expected.size() / 4);
  }
  EXPECT_TRUE(pe->received.empty());
}

TEST_P(QfiwUk, LimitsAreRefusedBeforeASlotIsTaken) {
  ASSERT_EQ(initQp(8, 2), QFE_SUCCESS);
  static UINT8 data[113];
  // The first two lengths are each below the limit but add up to 0x7FC00001, the size named in the
  // log. The check therefore has to work on the sum.
  static qfiw_sge sges[3] = {{0, 0x40000000, 0}, {0, 0x3FC00001, 0}, {0, 1, 0}};
  qfiw_post_sq_info info{};
  info.op.imm_send = {data, 113};
  EXPECT_EQ(qfiw_imm_send(&qp, &info, 0, FALSE, FALSE), QFE_ERR_INVALID_IMM_DATA_SIZE);
  info.op.send = {sges, 3};
  EXPECT_EQ(qfiw_send(&qp, &info, 0, FALSE), QFE_ERR_INVALID_FRAG_COUNT);
  info.op.rdma_write.lo_sg_list = sges;
  info.op.rdma_write.num_lo_sges = 2;
  EXPECT_EQ(qfiw_rdma_write(&qp, &info, FALSE), QFE_ERR_QP_INVALID_MSG_SIZE);
  info.op.send = {nullptr, 1};
  EXPECT_EQ(qfiw_send(&qp, &info, 0, FALSE), QFE_ERR_BAD_PTR);
  EXPECT_EQ(qfiw_send(nullptr, &info, 0, FALSE), QFE_ERR_BAD_PTR);
  // One look at the head covers all five refusals. A slot claimed before a failed check would stay
  // in the ring without a WQE.
  EXPECT_EQ(qp.sq_ring.head, 0u);
  EXPECT_TRUE(logged("qfiw_imm_send: invalid imm data size 0x71"));
  EXPECT_TRUE(logged("qfiw_rdma_write: invalid message size 0x7fc00001"));
}

// The one-slot send leaves the head at 1, but a four-slot WQE has to begin at a multiple of four.
// Slots 1 to 3 are therefore filled with nops, the WQE takes 4 to 7 and the head ends at 8.
TEST_P(QfiwUk, ALargerWqeStartsAlignedAfterNopsAndClaimsItsSlots) {
  ASSERT_EQ(initQp(), QFE_SUCCESS);
  static qfiw_sge sges[4] = {};
  qfiw_post_sq_info info{};
  info.op.send = {sges, 1};
  ASSERT_EQ(qfiw_send(&qp, &info, 0, FALSE), QFE_SUCCESS);
  info.wr_id = 7;
  info.op.send = {sges, 4};
  ASSERT_EQ(qfiw_send(&qp, &info, 0, FALSE), QFE_SUCCESS);
  for (UINT32 slot : {1u, 2u, 3u}) {
    // The fillers do not ask for a completion (bit 62 is clear) and carry work request id 0, so
    // the caller never hears of them.
    EXPECT_EQ(sqHeader(slot), kValid | op(0x0C)) << slot;
    EXPECT_EQ(sqWrids[slot], 0u);
  }
  EXPECT_EQ(sqWrids[4], 7u);
  EXPECT_EQ(qp.sq_ring.head, 8u);
}

TEST_P(QfiwUk, TheFirstWqeCarriesValidOneAndTheNextPassZero) {
  ASSERT_EQ(initQp(4, 1), QFE_SUCCESS);
  // Three requests fill a four-slot ring, since one slot stays free to tell a full ring from an
  // empty one.
  for (UINT64 id = 1; id <= 3; ++id) ASSERT_EQ(qfiw_nop(&qp, id, TRUE, FALSE), QFE_SUCCESS);
  EXPECT_EQ(qfiw_nop(&qp, 4, TRUE, FALSE), QFE_ERR_QP_TOOMANY_WRS_POSTED);
  EXPECT_TRUE(logged("qfiw_nop: sq is full"));
  // Only the last of the three is completed. The tail moves to just past index 2, which frees the
  // earlier slots as well.
  complete(address(&qp), 2, 1ull << 62 | 0x0Cull << 56);
  qfiw_cq_poll_info poll{};
  ASSERT_EQ(qfiw_cq_poll_completion(&cq, &poll, TRUE), QFE_SUCCESS);
  EXPECT_EQ(poll.wr_id, 3u);
  EXPECT_EQ(qp.sq_ring.tail, 3u);
  ASSERT_EQ(qfiw_nop(&qp, 4, TRUE, FALSE), QFE_SUCCESS);
  // Request 4 took slot 3 and ended the first pass, so this one wraps to slot 0, where the valid
  // bit must be inverted for the hardware to tell it from the old WQE.
  ASSERT_EQ(qfiw_nop(&qp, 5, TRUE, FALSE), QFE_SUCCESS);
  EXPECT_EQ(sqHeader(3) >> 63, 1u);
  EXPECT_EQ(sqHeader(0) >> 63, 0u);

  // Slot 0 kept for the connection set-up message: the first WQE goes to
  // slot 1 in the same pass.
  ASSERT_EQ(initQp(4, 1, 1, true), QFE_SUCCESS);
  ASSERT_EQ(qfiw_nop(&qp, 1, TRUE, FALSE), QFE_SUCCESS);
  EXPECT_EQ(qp.sq_ring.head, 2u);
  EXPECT_EQ(sqHeader(1) >> 63, 1u);
}

TEST_P(QfiwUk, TheDoorbellRingsOnlyWhenTheHardwareHasReachedTheTail) {
  ASSERT_EQ(initQp(), QFE_SUCCESS);
  // Qword 0 of the shadow area is where the hardware reports its position. Nothing completes in
  // this test, so the software tail stays at 0 and the 5 does not match it.
  write(qpShadow.pa, 0, 5);
  ASSERT_EQ(qfiw_nop(&qp, 1, TRUE, TRUE), QFE_SUCCESS);
  EXPECT_EQ(registers().writes(sim::kPeQpDoorbell), 0u);
  write(qpShadow.pa, 0, 0);
  ASSERT_EQ(qfiw_nop(&qp, 2, TRUE, TRUE), QFE_SUCCESS);
  // The doorbell carries the QP's id and no slot index.
  EXPECT_EQ(registers().value(sim::kPeQpDoorbell), 0x123u);
}

TEST_P(QfiwUk, AnInlineSendInPushModeGoesThroughThePushPage) {
  ASSERT_EQ(initQp(), QFE_SUCCESS);
  static UINT8 data[20];
  for (UINT32 i = 0; i < sizeof data; ++i) data[i] = static_cast<UINT8>(0xA0 + i);
  qfiw_post_sq_info info{};
  info.signaled = TRUE;
  info.op_type = QFIWQP_OP_SEND;
  info.op.imm_send = {data, 20};
  ASSERT_EQ(qfiw_imm_send(&qp, &info, 0x31, TRUE, TRUE), QFE_SUCCESS);
  // The copy in the ring carries the push bit too, so the WQE is written both there and in the
  // push page.
  EXPECT_EQ(sqHeader(0) & (1ull << 56), 1ull << 56);
  EXPECT_EQ(pe->pushPageQword(3),
            kValid | 1ull << 62 | 1ull << 57 | 1ull << 56 | 20ull << 48 | op(4) | 0x31);
  // Cleared first, since only the last four of the 20 bytes land in qword 4 and its upper half is
  // expected to be zero.
  UINT64 tail = 0;
  std::memcpy(&tail, data + 16, 4);
  EXPECT_EQ(pe->pushPageQword(4), tail);
  EXPECT_EQ(pe->doorbell(kPushDoorbell), 0x123u);
  // A pushed WQE is announced through the push doorbell alone; the ordinary one must stay silent.
  EXPECT_EQ(registers().writes(sim::kPeQpDoorbell), 0u);
}

// Two sends of different sizes and one receive are outstanding, and each is completed by its own
// entry. Bit 62 tells a send from a receive, and so which ring's tail moves.
TEST_P(QfiwUk, CompletionsDecodeTheirEntryAndMoveTheirRing) {
  ASSERT_EQ(initQp(8, 7, 1), QFE_SUCCESS);
  static qfiw_sge sges[4] = {};
  qfiw_post_sq_info info{};
  info.wr_id = 0x51;
  info.op.send = {sges, 2};
  ASSERT_EQ(qfiw_send(&qp, &info, 0, FALSE), QFE_SUCCESS);
  info.wr_id = 0x52;
  info.op.send = {sges, 4};
  ASSERT_EQ(qfiw_send(&qp, &info, 0, FALSE), QFE_SUCCESS);
  qfiw_post_rq_info rq{0x61, sges, 1};
  ASSERT_EQ(qfiw_post_receive(&qp, &rq), QFE_SUCCESS);

  // The tail moves by the slots each WQE took: two, then four.
  complete(address(&qp), 0, 1ull << 62 | 3ull << 56 | 1ull << 51, 5ull << 32);
  qfiw_cq_poll_info poll{};
  ASSERT_EQ(qfiw_cq_poll_completion(&cq, &poll, TRUE), QFE_SUCCESS);
  EXPECT_EQ(poll.wr_id, 0x51u);
  EXPECT_EQ(poll.op_type, 3);
  EXPECT_EQ(poll.qp_handle, &qp);
  EXPECT_EQ(poll.tcp_seq_num, 5u);
  EXPECT_TRUE(poll.push_dropped);
  EXPECT_EQ(poll.comp_status, QFIW_COMPL_STATUS_SUCCESS);
  EXPECT_EQ(qp.sq_ring.tail, 2u);
  // The second send starts at index 4, because two nops were needed to align it after the first
  // one's two slots. Bit 55 flags an error, with the major code from bit 16 and the minor code
  // below it.
  complete(address(&qp), 4, 1ull << 62 | 1ull << 55 | 0x12ull << 16 | 0x34);
  ASSERT_EQ(qfiw_cq_poll_completion(&cq, &poll, TRUE), QFE_SUCCESS);
  EXPECT_EQ(poll.wr_id, 0x52u);
  EXPECT_EQ(qp.sq_ring.tail, 8u);
  EXPECT_EQ(poll.comp_status, QFIW_COMPL_STATUS_FLUSHED);
  EXPECT_EQ(poll.major_err, 0x12);
  EXPECT_EQ(poll.minor_err, 0x34);

  // With bit 62 clear this is a receive. The entry carries no operation code, so the 7 checked
  // below is supplied by the poll. Bit 53 says that qword 2 holds an invalidated stag.
  complete(address(&qp), 0, 1ull << 53, 0x5DC, 0xABCD);
  ASSERT_EQ(qfiw_cq_poll_completion(&cq, &poll, TRUE), QFE_SUCCESS);
  EXPECT_EQ(poll.wr_id, 0x61u);
  EXPECT_EQ(poll.op_type, 7);
  EXPECT_EQ(poll.bytes_xfered, 0x5DCu);
  EXPECT_TRUE(poll.stag_invalid_set);
  EXPECT_EQ(poll.inv_stag, 0xABCDu);
  EXPECT_EQ(qp.rq_ring.tail, 1u);
  // Each of the three polls gave its entry back, and the shadow area tells the hardware so.
  EXPECT_EQ(read(cqShadow.pa, 0), 3u);
  EXPECT_EQ(qfiw_cq_poll_completion(&cq, &poll, TRUE), QFE_ERR_QUEUE_EMPTY);
}

TEST_P(QfiwUk, AFlushedCompletionReportsEveryOutstandingReceive) {
  // One and two fragments make receive WQEs of 32 and 64 bytes, and the ids must come out in order
  // with either stride.
  for (UINT8 frags : {1, 2}) {
    SCOPED_TRACE(frags);
    ASSERT_EQ(initQp(8, 1, frags), QFE_SUCCESS);
    static qfiw_sge sges[2] = {};
    for (UINT64 id = 0; id < 3; ++id) {
      qfiw_post_rq_info rq{0x70 + id, sges, frags};
      ASSERT_EQ(qfiw_post_receive(&qp, &rq), QFE_SUCCESS);
    }
    // Read each time, not assumed zero: initQp renews the QP but the CQ carries on from the round
    // before.
    const UINT32 head = cq.cq_ring.head;
    // A single entry stands for all three receives. The poll must leave it in place until the last
    // one has been reported, or the rest would be lost.
    complete(address(&qp), 0, 1ull << 55);
    for (UINT64 id = 0; id < 3; ++id) {
      qfiw_cq_poll_info poll{};
      ASSERT_EQ(qfiw_cq_poll_completion(&cq, &poll, TRUE), QFE_SUCCESS);
      EXPECT_EQ(poll.wr_id, 0x70 + id);
      EXPECT_EQ(poll.comp_status, QFIW_COMPL_STATUS_FLUSHED);
      // The head stays for ids 0 and 1 and moves on only with id 2, when no receive is left.
      EXPECT_EQ(cq.cq_ring.head, id < 2 ? head : (head + 1) % 8);
    }
  }
}

TEST_P(QfiwUk, SrqReceivesUseOneWholeSoftwareWqeEach) {
  ASSERT_EQ(initSrq(4, 3), QFE_SUCCESS);
  EXPECT_EQ(srq.rq_wqe_size_multiplier, 8u);
  static qfiw_sge sges[3] = {{0x1000, 1, 2}, {0x2000, 3, 4}, {0x3000, 5, 6}};
  for (UINT64 id : {0x81, 0x82}) {
    qfiw_post_rq_info rq{id, sges, 3};
    ASSERT_EQ(qfiw_post_receive_srq(&srq, &rq), QFE_SUCCESS);
  }
  // Entry 1 begins one WQE after entry 0, which keeps all its fragments.
  EXPECT_EQ(read(srqMemory.pa + 64, 2), address(&swWqes[8]));
  // Within an entry, qwords 0 and 1 hold the first fragment, 2 the SRQ's address, 3 the header,
  // and the further fragments begin at 4.
  EXPECT_EQ(swWqes[4], 0x2000u);
  EXPECT_EQ(swWqes[6], 0x3000u);
  EXPECT_EQ(swWqes[2], address(&srq));
  EXPECT_EQ(swWqes[10], address(&srq));
  EXPECT_EQ(swWqes[3], read(srqMemory.pa, 3));
  EXPECT_EQ(swInUse, (std::vector<UINT64>{1, 1, 0, 0}));

  // The entry names the software WQE, not the SRQ, whose address is found through qword 2. Entry 1
  // completes before entry 0 and its index field is 0, so id 0x82 can come only from the address.
  complete(address(&swWqes[8]), 0, 1ull << 52, 0x40);
  qfiw_cq_poll_info poll{};
  ASSERT_EQ(qfiw_cq_poll_completion(&cq, &poll, TRUE), QFE_SUCCESS);
  EXPECT_TRUE(poll.is_srq);
  EXPECT_EQ(poll.wr_id, 0x82u);
  EXPECT_EQ(poll.bytes_xfered, 0x40u);
  EXPECT_EQ(swInUse[1], 0u);
  EXPECT_EQ(srq.rq_ring.tail, 1u);
}

TEST_P(QfiwUk, EntriesNamingNoRegisteredRecordOrAnIndexPastTheRingAreConsumedAndReported) {
  ASSERT_EQ(initQp(4, 1), QFE_SUCCESS);
  ASSERT_EQ(initSrq(4, 1), QFE_SUCCESS);
  struct Case {
    const char* name;
    UINT64 record;
    UINT32 index;
    UINT64 flags;
  };
  // Addresses the engine must never follow: any touch would fault.
  const Case cases[] = {
      {"an unregistered QP", 0xDEAD0000, 0, 1ull << 62},
      {"a send index past the ring", address(&qp), 4, 1ull << 62},
      {"a receive index past the ring", address(&qp), 4, 0},
      {"a software WQE off its entry", address(&swWqes[1]), 0, 1ull << 52},
      {"an unregistered software WQE", 0xBEEF0000, 0, 1ull << 52},
  };
  // Both rings have four slots, so index 4 is the first bad one. &swWqes[1] lies inside a known
  // array but not at the start of an entry, so a range check alone would let it pass.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UINT32 head = cq.cq_ring.head;
    complete(c.record, c.index, c.flags);
    qfiw_cq_poll_info poll{};
    EXPECT_EQ(qfiw_cq_poll_completion(&cq, &poll, TRUE), QFE_ERR_BAD_IWARP_CQE);
    // The head moves on even for a bad entry, or the same entry would block the CQ for good.
    EXPECT_EQ(cq.cq_ring.head, (head + 1) % 8);
    EXPECT_EQ(poll.qp_handle, nullptr);
  }
  EXPECT_EQ(qp.sq_ring.tail, 0u);
  EXPECT_TRUE(logged("qfiw_cq_poll_completion: bad qp ptr"));
  EXPECT_TRUE(logged("qfiw_cq_poll_completion: bad sw_wqe ptr"));
  // A QP taken out of the registry is no longer followed either.
  qfiw_unregister_qp(&dev.dev_uk, &qp);
  complete(address(&qp), 0, 1ull << 62);
  qfiw_cq_poll_info poll{};
  EXPECT_EQ(qfiw_cq_poll_completion(&cq, &poll, TRUE), QFE_ERR_BAD_IWARP_CQE);
}

TEST_P(QfiwUk, CleaningAFullCqStopsAfterOneLap) {
  ASSERT_EQ(initQp(4, 1), QFE_SUCCESS);
  qfiw_qp_uk other{};
  // All eight entries are valid, so the walk never meets an empty one to stop at and has to count
  // its steps. `other` is never initialised; its address is enough.
  for (int i = 0; i < 8; ++i) complete(i % 2 ? address(&other) : address(&qp), 0, 1ull << 62);
  ASSERT_EQ(qfiw_clean_cq(&qp, &cq), QFE_SUCCESS);
  // Cleaning zeroes the record address of the QP's own entries and leaves another QP's entries
  // untouched.
  for (UINT32 i = 0; i < 8; ++i) EXPECT_EQ(read(cqMemory.pa + 32 * i, 1), i % 2 ? address(&other) : 0u) << i;
}

TEST_P(QfiwUk, AFullRingLeavesTheCqsPolarityUntilTheEntryIsTaken) {
  ASSERT_EQ(initQp(8, 1), QFE_SUCCESS);
  ASSERT_EQ(qfiw_nop(&qp, 0x90, TRUE, FALSE), QFE_SUCCESS);
  qfiw_cq_poll_info poll{};
  // One entry given back, seven kept: a lap later the ring is full at head 0.
  for (int i = 0; i < 8; ++i) {
    complete(address(&qp), 0, 1ull << 62);
    // Only the first poll gives its entry back. The other seven stay held, which is all a ring of
    // eight can hold.
    ASSERT_EQ(qfiw_cq_poll_completion(&cq, &poll, i == 0), QFE_SUCCESS) << i;
  }
  EXPECT_EQ(cq.cq_ring.head, 0u);
  EXPECT_EQ(cq.polarity, 0);
  complete(address(&qp), 0, 1ull << 62);
  // The head is 0 before and after this failed poll. Flipping the polarity merely because the head
  // is 0 would flip it a second time and make the waiting entry look old.
  EXPECT_EQ(qfiw_cq_poll_completion(&cq, &poll, FALSE), QFE_ERR_RING_FULL);
  EXPECT_EQ(cq.cq_ring.head, 0u);
  EXPECT_EQ(cq.polarity, 0);
  // Given back, the same entry is taken as new.
  ASSERT_EQ(qfiw_cq_post_entries(&cq, 7), QFE_SUCCESS);
  // Every earlier poll returned the same id 0x90, so the result is cleared to show that this poll
  // fills it in.
  poll = {};
  ASSERT_EQ(qfiw_cq_poll_completion(&cq, &poll, TRUE), QFE_SUCCESS);
  EXPECT_EQ(poll.wr_id, 0x90u);
  EXPECT_EQ(cq.cq_ring.head, 1u);
}

TEST_P(QfiwUk, ArmingKeepsTheSelectAndTheSolicitedBitAndRingsTheCqDoorbell) {
  // The low 14 bits hold the select value, which arming must preserve. The count from bit 16 goes
  // up by one with each request: 1, then 2, then 3.
  write(cqShadow.pa, 4, 0x1234 | 1u << 16);
  ASSERT_EQ(qfiw_cq_request_notification(&cq, IW_CQ_COMPL_SOLICITED), QFE_SUCCESS);
  EXPECT_EQ(read(cqShadow.pa, 4), 0x1234u | 1u << 14 | 1u << 15 | 2u << 16);
  ASSERT_EQ(qfiw_cq_request_notification(&cq, IW_CQ_COMPL_EVENT), QFE_SUCCESS);
  EXPECT_EQ(read(cqShadow.pa, 4), 0x1234u | 1u << 14 | 1u << 15 | 3u << 16);
  EXPECT_EQ(pe->cqDoorbells, (std::vector<uint32_t>{0x21, 0x21}));
}

TEST_P(QfiwUk, ReceivesAreRefusedByTheirChecks) {
  ASSERT_EQ(initQp(4, 1, 1), QFE_SUCCESS);
  static qfiw_sge sges[2] = {};
  qfiw_post_rq_info rq{1, sges, 2};
  EXPECT_EQ(qfiw_post_receive(&qp, &rq), QFE_ERR_INVALID_FRAG_COUNT);
  rq = {1, nullptr, 1};
  EXPECT_EQ(qfiw_post_receive(&qp, &rq), QFE_ERR_BAD_PTR);
  rq = {1, sges, 1};
  // Three receives fill a ring of four, as on the send side.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(qfiw_post_receive(&qp, &rq), QFE_SUCCESS);
  EXPECT_EQ(qfiw_post_receive(&qp, &rq), QFE_ERR_QP_TOOMANY_WRS_POSTED);
  EXPECT_EQ(rqQword(0, 3), kValid);
  // The ring is still full here, so getting the SRQ status shows that this check comes before the
  // one for space.
  qp.use_srq = TRUE;
  EXPECT_EQ(qfiw_post_receive(&qp, &rq), QFE_ERR_SRQ_ENABLED);
  EXPECT_TRUE(logged("qfiw_post_receive: qp has srq assoc. wrong func"));
}

INSTANTIATE_TEST_SUITE_P(Modes, QfiwUk, QFIW_MODES);

}  // namespace
}  // namespace oxltest
