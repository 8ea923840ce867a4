// The RDMA engine's device level against the simulated control queue:
// device initialisation and its tables, the CQP host context, the WQEs of
// the CCQ, CEQ, AEQ, FPM and PM-table commands byte for byte, the ring and
// its polarity, completions (errors, opcode mismatch, time-out), the CEQ
// and AEQ entries, and the registry that guards what device memory names.
#include <functional>
#include <string>

#include "oxl/adapters/module5/qfiw/qfe_iw_hmc.h"
#include "oxl/adapters/module5/qfiw/qfiw_uda.h"
#include "tests/oxl/adapters/module5/qfiw/qfiw_test.h"

namespace oxltest {
namespace {

using QfiwDevice = QfiwTest;

TEST_P(QfiwDevice, InitialisationTakesTheDoorbellSizeCodeAndInstallsTheTables) {
  struct Case {
    UINT32 code;
    qfe_status_code status;
    UINT32 pushPageSize;
  };
  for (const Case& c : {Case{0, QFE_ERR_PE_DOORBELL_NOT_ENABLED, 0}, Case{1, QFE_SUCCESS, 0x3FF000},
                        Case{2, QFE_SUCCESS, 0x7FF000}, Case{3, QFE_ERR_PE_DOORBELL_NOT_ENABLED, 0}}) {
    SCOPED_TRACE(c.code);
    dev = {};
    registers().set(0xBE484, (registers().value(0xBE484) & ~0x30u) | c.code << 4);
    EXPECT_EQ(initDevice(), c.status);
    EXPECT_EQ(dev.dev_uk.signature, 0x44565347u);
    EXPECT_EQ(dev.hw, &q());
    EXPECT_EQ(dev.fpm_qry_buf_pa, fpmQuery.pa);
    EXPECT_EQ(dev.push_page_size, c.pushPageSize);
    EXPECT_EQ(dev.cqp_ops != nullptr, c.status == QFE_SUCCESS);
    if (c.status != QFE_SUCCESS) {
      EXPECT_TRUE(logged("qfiw_device_init: PE doorbell is not enabled in CSR val 0x"));
      continue;
    }
    EXPECT_EQ(dev.db_addr, q().hw_addr + 0x3F0000);
    EXPECT_EQ(dev.push_page_addr, q().hw_addr + 0x3F1000);
  }
}

TEST_P(QfiwDevice, TheTablesHoldTheirOperationsInSlotOrder) {
  ASSERT_EQ(initDevice(), QFE_SUCCESS);
  EXPECT_EQ(dev.cqp_ops->cqp_init, qfiw_cqp_init);
  EXPECT_EQ(dev.cqp_ops->poll_for_cqp_op_done, qfiw_poll_for_cqp_op_done);
  EXPECT_EQ(dev.ccq_ops->ccq_arm, qfiw_ccq_arm);
  EXPECT_EQ(dev.ceq_ops->cceq_create_done, qfiw_cceq_create_done);
  EXPECT_EQ(dev.ceq_ops->process_ceq, qfiw_process_ceq);
  EXPECT_EQ(dev.aeq_ops->repost_aeq_entries, qfiw_repost_aeq_entries);
  EXPECT_EQ(dev.cqp_misc_ops->query_fpm_values, qfiw_query_fpm_values);
  EXPECT_EQ(dev.cqp_misc_ops->manage_hmc_pm_func_table_done, qfiw_manage_hmc_pm_func_table_done);
  EXPECT_EQ(dev.cqp_misc_ops->cqp_nop, qfiw_cqp_nop);
  EXPECT_EQ(dev.mr_ops->mw_alloc, qfiw_mw_alloc);
  EXPECT_EQ(dev.srq_ops->iw_srq_destroy, qfiw_srq_destroy);
  EXPECT_EQ(dev.iw_priv_cq_ops->iwarp_cq_modify, qfiw_cq_modify);
  EXPECT_EQ(dev.iw_priv_qp_ops->iw_mr_fast_register, qfiw_mr_fast_register);
  EXPECT_EQ(dev.cqp_misc_ops->update_resume_qp, qfiw_resume_qp);
  EXPECT_EQ(dev.hmc_ops->create_hmc_object, qfe_create_iw_hmc_obj);
  EXPECT_EQ(dev.dev_uk.ops_uk->iwarp_qp_uk_init, qfiw_qp_uk_init);
  EXPECT_EQ(dev.srq_ops, &iw_srq_ops);

  // The datagram slots hold the real operations, which refuse missing records.
  EXPECT_EQ(dev.iw_uda_ops->uda_mcast_add, qfiw_add_mcast_grp);
  EXPECT_EQ(dev.iw_uda_ops->manage_quad_hash_table_entry, qfiw_manage_quad_hash_table_entry);
  EXPECT_EQ(dev.iw_uda_qp_ops->uda_qp_setctx, qfiw_uda_qp_setctx);
  EXPECT_EQ(dev.dev_uk.ops_uk->uda_qp_uk_init, qfiw_uda_qp_uk_init);
  EXPECT_EQ(udaqp_uk_ops.post_recv, qfiw_uda_post_recv);
  EXPECT_EQ(dev.iw_uda_ops->uda_mcast_add(nullptr, nullptr), QFE_ERR_BAD_PTR);
  EXPECT_EQ(dev.iw_uda_qp_ops->uda_qp_setctx(nullptr), QFE_ERR_BAD_PTR);
  EXPECT_EQ(udaqp_uk_ops.post_recv(nullptr, nullptr), QFE_ERR_BAD_PTR);
  EXPECT_TRUE(pe->received.empty());
}

TEST_P(QfiwDevice, CreationWritesTheHostContextAndItsAddress) {
  struct Case {
    UINT32 entries;
    UINT8 version;
    bool dctcp;
    UINT64 word0;
  };
  for (const Case& c : {Case{4, 0, false, 1u << 8}, Case{2048, 3, true, 1 | 10u << 8 | 3u << 24}}) {
    SCOPED_TRACE(c.entries);
    ASSERT_EQ(initDevice(), QFE_SUCCESS);
    ASSERT_EQ(initCqp(c.entries, c.version, c.dctcp), QFE_SUCCESS);
    EXPECT_EQ(cqp.hw_sq_size, c.entries == 4 ? 1u : 10u);
    ASSERT_EQ(createCqp(), QFE_SUCCESS);
    const Qwords expected = {c.word0, sq.pa, fpmQuery.pa, address(&cqp), 0, 0, 0, 0};
    EXPECT_EQ(readWqe(hostContext.pa), expected);
    EXPECT_EQ(pe->hostContext, expected);
    EXPECT_EQ(registers().value(0x8180), static_cast<UINT32>(hostContext.pa));
    EXPECT_EQ(registers().value(0x8200), static_cast<UINT32>(hostContext.pa >> 32));
    EXPECT_EQ(pe->sqSize(), c.entries);
    ASSERT_EQ(qfiw_cqp_destroy(&cqp), QFE_SUCCESS);
    EXPECT_EQ(registers().value(0x8180), 0u);
    EXPECT_FALSE(pe->exists());
  }
}

TEST_P(QfiwDevice, OnlyPowersOfTwoFromFourTo2048MakeASendQueue) {
  ASSERT_EQ(initDevice(), QFE_SUCCESS);
  for (UINT32 entries : {3u, 6u, 4096u, 2u}) EXPECT_EQ(initCqp(entries), QFE_ERR_INVALID_SIZE) << entries;
  EXPECT_EQ(dev.cqp, nullptr);
  EXPECT_EQ(qfiw_get_encoded_wqe_size(8, FALSE), 1u);
}

TEST_P(QfiwDevice, ACreationTheHardwareNeverAnswersTimesOutWithItsErrorCodes) {
  pe->options.createSilent = true;
  registers().set(sim::kPeCqpErrorCodes, 0x00120034);
  ASSERT_EQ(initDevice(), QFE_SUCCESS);
  ASSERT_EQ(initCqp(), QFE_SUCCESS);
  UINT16 major = 0;
  UINT16 minor = 0;
  const uint64_t before = machine.clock().now();
  EXPECT_EQ(qfiw_cqp_create(&cqp, &major, &minor), QFE_ERR_TIMEOUT);
  EXPECT_EQ(major, 0x12);
  EXPECT_EQ(minor, 0x34);
  EXPECT_GE(machine.clock().now() - before, 1001 * 10 * sim::kMicrosecond);
  EXPECT_TRUE(logged("qfiw_cqp_create: cqp create timeout"));
  EXPECT_EQ(registers().value(0x8180), static_cast<UINT32>(hostContext.pa));
}

// One command on a fresh 4-entry CQP: its WQE at index 0, byte for byte.
struct WqeCase {
  const char* name;
  std::function<void(QfiwTest&)> prepare;
  std::function<qfe_status_code(QfiwTest&)> issue;
  std::function<Qwords(QfiwTest&)> expected;
};

class QfiwWqes : public QfiwTest {
 public:
  qfiw_ceq ceq{};
  qfiw_aeq aeq{};
  Dma events;
  qfe_status_code initCeq(bool virtual_map) {
    events = dma(4096);
    qfiw_ceq_init_info info{};
    info.ceqe_pa = events.pa;
    info.ceqe_base = events.as();
    info.dev = &dev;
    info.elem_cnt = 64;
    info.ceq_id = 7;
    info.virtual_map = virtual_map;
    info.pbl_chunk_size = 1;
    info.first_pm_pbl_idx = 0x21;
    info.tph_en = TRUE;
    info.tph_val = 0x5A;
    return qfiw_ceq_init(&ceq, &info);
  }
  qfe_status_code initAeq(bool virtual_map) {
    events = dma(4096);
    qfiw_aeq_init_info info{};
    info.aeq_elem_pa = events.pa;
    info.aeqe_base = events.as();
    info.dev = &dev;
    info.elem_cnt = 32;
    info.virtual_map = virtual_map;
    info.pbl_chunk_size = 2;
    info.first_pm_pbl_idx = 0x40;
    return qfiw_aeq_init(&aeq, &info);
  }
};

TEST_P(QfiwWqes, EachCommandWritesItsTableByteForByte) {
  auto ccqFields = [](QfiwTest& t, bool virtual_map) {
    t.ccq.ceq_id = 5;
    t.ccq.ceq_id_valid = TRUE;
    t.ccq.ceqe_mask = TRUE;
    t.ccq.tph_en = TRUE;
    t.ccq.tph_val = 0x77;
    t.ccq.shadow_read_threshold = 0x7FFFF;
    t.ccq.virtual_map = virtual_map;
    t.ccq.first_pm_pbl_idx = 0x99;
  };
  const WqeCase cases[] = {
      {"ccq create", [&](QfiwTest& t) { ccqFields(t, false); },
       [](QfiwTest& t) { return qfiw_ccq_create(&t.ccq, 0x1234, TRUE, FALSE); },
       [](QfiwTest& t) -> Qwords {
         return {4, address(&t.ccq) >> 1, 0x3FFFF, kValid | opcode(0x03) | 5u << 24 | 1ull << 44 | 1ull << 46 |
                 1ull << 48 | 1ull << 49 | 1ull << 60 | 1ull << 61,
                 t.ccqRing.pa, t.ccqShadow.pa, 0, 0x77};
       }},
      {"ccq create, virtually mapped", [&](QfiwTest& t) { ccqFields(t, true); },
       [](QfiwTest& t) { return qfiw_ccq_create(&t.ccq, 0, FALSE, FALSE); },
       [](QfiwTest& t) -> Qwords {
         return {4, address(&t.ccq) >> 1, 0x3FFFF, kValid | opcode(0x03) | 5u << 24 | 1ull << 44 | 1ull << 47 |
                 1ull << 48 | 1ull << 49 | 1ull << 60 | 1ull << 61,
                 0, t.ccqShadow.pa, 0x99, 0x77};
       }},
      {"ccq destroy", [&](QfiwTest& t) { ccqFields(t, true); },
       [](QfiwTest& t) { return qfiw_ccq_destroy(&t.ccq, 0, FALSE); },
       [](QfiwTest& t) -> Qwords {
         return {4, address(&t.ccq) >> 1, 0,
                 kValid | opcode(0x05) | 5u << 24 | 1ull << 48 | 1ull << 49 | 1ull << 60 | 1ull << 61,
                 0, t.ccqShadow.pa, 0, 0};
       }},
      {"ceq create", [&](QfiwTest& t) { ASSERT_EQ(static_cast<QfiwWqes&>(t).initCeq(false), QFE_SUCCESS); },
       [](QfiwTest& t) { return qfiw_ceq_create(&static_cast<QfiwWqes&>(t).ceq, 0, FALSE); },
       [](QfiwTest& t) -> Qwords {
         auto& w = static_cast<QfiwWqes&>(t);
         return {0, 0, 64, kValid | opcode(0x16) | 7 | 1ull << 60, w.events.pa, 0, 0, 0x5A};
       }},
      {"ceq create, virtually mapped",
       [&](QfiwTest& t) { ASSERT_EQ(static_cast<QfiwWqes&>(t).initCeq(true), QFE_SUCCESS); },
       [](QfiwTest& t) { return qfiw_ceq_create(&static_cast<QfiwWqes&>(t).ceq, 0, FALSE); },
       [](QfiwTest&) -> Qwords {
         return {0, 0, 64, kValid | opcode(0x16) | 7 | 1ull << 44 | 1ull << 47 | 1ull << 60, 0, 0, 0x21, 0x5A};
       }},
      {"ceq destroy", [&](QfiwTest& t) { ASSERT_EQ(static_cast<QfiwWqes&>(t).initCeq(false), QFE_SUCCESS); },
       [](QfiwTest& t) { return qfiw_ceq_destroy(&static_cast<QfiwWqes&>(t).ceq, 0, FALSE); },
       [](QfiwTest&) -> Qwords { return {0, 0, 64, kValid | opcode(0x18) | 7 | 1ull << 60, 0, 0, 0, 0}; }},
      {"aeq create", [&](QfiwTest& t) { ASSERT_EQ(static_cast<QfiwWqes&>(t).initAeq(false), QFE_SUCCESS); },
       [](QfiwTest& t) { return qfiw_aeq_create(&static_cast<QfiwWqes&>(t).aeq, 0, FALSE); },
       [](QfiwTest& t) -> Qwords {
         return {0, 0, 32, kValid | opcode(0x19), static_cast<QfiwWqes&>(t).events.pa, 0, 0, 0};
       }},
      {"aeq create, virtually mapped",
       [&](QfiwTest& t) { ASSERT_EQ(static_cast<QfiwWqes&>(t).initAeq(true), QFE_SUCCESS); },
       [](QfiwTest& t) { return qfiw_aeq_create(&static_cast<QfiwWqes&>(t).aeq, 0, FALSE); },
       [](QfiwTest&) -> Qwords { return {0, 0, 32, kValid | opcode(0x19) | 2ull << 44 | 1ull << 47, 0, 0, 0x40, 0}; }},
      {"aeq destroy", [&](QfiwTest& t) { ASSERT_EQ(static_cast<QfiwWqes&>(t).initAeq(true), QFE_SUCCESS); },
       [](QfiwTest& t) { return qfiw_aeq_destroy(&static_cast<QfiwWqes&>(t).aeq, 0, FALSE); },
       [](QfiwTest&) -> Qwords { return {0, 0, 32, kValid | opcode(0x1B) | 2ull << 44 | 1ull << 47, 0, 0, 0x40, 0}; }},
      {"query fpm", [](QfiwTest&) {}, [](QfiwTest& t) { return qfiw_query_fpm_values(&t.cqp, 0, 0xF3, FALSE, TRUE); },
       [](QfiwTest& t) -> Qwords { return {0, 0, 0xF3, kValid | opcode(0x20), t.fpmQuery.pa, 0, 0, 0}; }},
      {"commit fpm", [](QfiwTest&) {}, [](QfiwTest& t) { return qfiw_commit_fpm_values(&t.cqp, 0, 17, FALSE, TRUE); },
       [](QfiwTest& t) -> Qwords { return {0, 0, 17, kValid | opcode(0x21), t.fpmCommit.pa, 0, 0, 0}; }},
      {"static hmc pages", [](QfiwTest&) {},
       [](QfiwTest& t) { return qfiw_static_hmc_pages_allocated(&t.cqp, 0, 0xFF, FALSE, TRUE); },
       [](QfiwTest&) -> Qwords { return {0, 0, 0x3F, kValid | opcode(0x2B), 0, 0, 0, 0}; }},
      {"pm function table", [](QfiwTest&) {},
       [](QfiwTest& t) { return qfiw_manage_hmc_pm_func_table(&t.cqp, 0, 126, TRUE, FALSE); },
       [](QfiwTest&) -> Qwords { return {0, 0, 0, kValid | opcode(0x15) | 126 | 1ull << 62, 0, 0, 0, 0}; }},
  };
  ASSERT_EQ(initDevice(), QFE_SUCCESS);
  ownHmcInfo()->hmc_obj[QFIW_HMC_IW_PBLE].cnt = 0x100;
  for (const WqeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(initCqp(), QFE_SUCCESS);
    ASSERT_EQ(initCcq(), QFE_SUCCESS);
    c.prepare(*this);
    ASSERT_EQ(c.issue(*this), QFE_SUCCESS);
    EXPECT_EQ(readWqe(sq.pa), c.expected(*this));
    EXPECT_EQ(cqp.sq_ring.head, 1u);
  }
  EXPECT_TRUE(pe->received.empty());
}

TEST_P(QfiwDevice, AFourEntryRingTakesThreeCommandsAndRefusesTheFourth) {
  ASSERT_EQ(initDevice(), QFE_SUCCESS);
  ASSERT_EQ(initCqp(), QFE_SUCCESS);
  for (UINT64 s = 1; s <= 3; ++s) ASSERT_EQ(qfiw_manage_hmc_pm_func_table(&cqp, s, 1, FALSE, FALSE), QFE_SUCCESS);
  EXPECT_EQ(qfiw_manage_hmc_pm_func_table(&cqp, 4, 1, FALSE, FALSE), QFE_ERR_RING_FULL);
  EXPECT_TRUE(logged("qfiw_cqp_get_next_send_wqe: ring is full head 3 tail 0 size 4"));
  EXPECT_TRUE(logged("qfiw_manage_hmc_pm_func_table: cqp sq ring full"));
  EXPECT_EQ(readWqe(sq.pa + 3 * 64), Qwords{});
  EXPECT_EQ(scratch, (std::vector<UINT64>{1, 2, 3, 0}));
  EXPECT_EQ(qfiw_manage_hmc_pm_func_table(&cqp, 0, 127, FALSE, FALSE), QFE_ERR_INVALID_VF_ID);
}

TEST_P(QfiwDevice, WqesCarryValidOneInTheFirstPassAndZeroAfterTheWrap) {
  bringUp();
  EXPECT_EQ(cqpHeader(0) >> 63, 1u);  // the CCQ's creation
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(qfiw_manage_hmc_pm_func_table(&cqp, 100 + i, 2, FALSE, TRUE), QFE_SUCCESS);
    qfiw_ccq_cqe_info info{};
    ASSERT_EQ(qfiw_poll_for_cqp_op_done(&cqp, 0x15, &info), QFE_SUCCESS);
    EXPECT_EQ(info.scratch, 100u + i);
    EXPECT_EQ(info.cqp, &cqp);
  }
  // Slots 1-3 in the first pass, then 0-2 in the second.
  EXPECT_EQ(cqpHeader(3) >> 63, 1u);
  EXPECT_EQ(cqpHeader(0) >> 63, 0u);
  EXPECT_EQ(cqpHeader(2) >> 63, 0u);
  EXPECT_EQ(pe->count(0x15), 6u);
  EXPECT_EQ(read(ccqShadow.pa, 0), ccq.cq_uk.cq_ring.head);
}

TEST_P(QfiwDevice, CompletionsReportErrorsScratchAndReturnValuesAndAMismatchOnlyInTheLog) {
  bringUp();
  pe->behave(0x15, {sim::PeCompletion{0, true, 0x12, 0x34}});
  ASSERT_EQ(qfiw_manage_hmc_pm_func_table(&cqp, 0xABC, 3, FALSE, TRUE), QFE_SUCCESS);
  qfiw_ccq_cqe_info info{};
  EXPECT_EQ(qfiw_poll_for_cqp_op_done(&cqp, 0x15, &info), QFE_ERR_CQP_COMPL_ERROR);
  EXPECT_TRUE(info.error);
  EXPECT_EQ(info.mj_err_code, 0x12);
  EXPECT_EQ(info.mn_err_code, 0x34);
  EXPECT_EQ(info.scratch, 0xABCu);
  EXPECT_TRUE(logged("qfiw_poll_for_cqp_op_done: hw returned cqp error"));

  pe->behave(0x15, {sim::PeCompletion{7, false, 0, 0}});
  ASSERT_EQ(qfiw_manage_hmc_pm_func_table(&cqp, 0, 3, FALSE, TRUE), QFE_SUCCESS);
  info = {};
  EXPECT_EQ(qfiw_poll_for_cqp_op_done(&cqp, 0x16, &info), QFE_SUCCESS);
  EXPECT_EQ(info.op_code, 0x15);
  EXPECT_EQ(info.op_ret_val, 7u);
  EXPECT_TRUE(logged("opcode mismatch for my op code 0x16, returned opcode 15"));

  pe->behave(0x15, {std::nullopt, 0, true});
  ASSERT_EQ(qfiw_manage_hmc_pm_func_table(&cqp, 0, 3, FALSE, TRUE), QFE_SUCCESS);
  EXPECT_EQ(qfiw_manage_hmc_pm_func_table_done(&cqp), QFE_ERR_TIMEOUT);
  EXPECT_TRUE(logged("qfiw_poll_for_cqp_op_done: timeout"));
}

TEST_P(QfiwDevice, AWaitTakesALateCompletionUpToAboutTenMilliseconds) {
  bringUp();
  struct Case {
    uint64_t delay;
    qfe_status_code status;
  };
  for (const Case& c : {Case{5 * sim::kMillisecond, QFE_SUCCESS}, Case{20 * sim::kMillisecond, QFE_ERR_TIMEOUT}}) {
    pe->behave(0x15, {std::nullopt, c.delay, false});
    ASSERT_EQ(qfiw_manage_hmc_pm_func_table(&cqp, 0, 1, FALSE, TRUE), QFE_SUCCESS);
    EXPECT_EQ(qfiw_manage_hmc_pm_func_table_done(&cqp), c.status) << c.delay;
  }
}

TEST_P(QfiwDevice, TheControlQueuesComeUpAndGoDown) {
  bringUp();
  EXPECT_TRUE(pe->ccq.has_value());
  EXPECT_EQ(pe->ccqContext, address(&ccq) >> 1);
  qfiw_ceq ceq{};
  Dma ceqMemory = dma(64);
  qfiw_ceq_init_info ceqInfo{};
  ceqInfo.ceqe_pa = ceqMemory.pa;
  ceqInfo.ceqe_base = ceqMemory.as();
  ceqInfo.dev = &dev;
  ceqInfo.elem_cnt = 1;
  ASSERT_EQ(qfiw_ceq_init(&ceq, &ceqInfo), QFE_SUCCESS);
  ASSERT_EQ(qfiw_cceq_create(&ceq, 0), QFE_SUCCESS);
  qfiw_aeq aeq{};
  Dma aeqMemory = dma(128);
  qfiw_aeq_init_info aeqInfo{};
  aeqInfo.aeq_elem_pa = aeqMemory.pa;
  aeqInfo.aeqe_base = aeqMemory.as();
  aeqInfo.dev = &dev;
  aeqInfo.elem_cnt = 1;
  ASSERT_EQ(qfiw_aeq_init(&aeq, &aeqInfo), QFE_SUCCESS);
  ASSERT_EQ(qfiw_aeq_create(&aeq, 0, TRUE), QFE_SUCCESS);
  ASSERT_EQ(qfiw_aeq_create_done(&aeq), QFE_SUCCESS);
  EXPECT_EQ(pe->ceqs.count(0), 1u);
  EXPECT_TRUE(pe->aeq.has_value());
  EXPECT_EQ(dev.ceq[0], &ceq);
  EXPECT_EQ(dev.aeq, &aeq);

  ASSERT_EQ(qfiw_aeq_destroy(&aeq, 0, TRUE), QFE_SUCCESS);
  ASSERT_EQ(qfiw_aeq_destroy_done(&aeq), QFE_SUCCESS);
  ASSERT_EQ(qfiw_ceq_destroy(&ceq, 0, TRUE), QFE_SUCCESS);
  ASSERT_EQ(qfiw_cceq_destroy_done(&ceq), QFE_SUCCESS);
  ASSERT_EQ(qfiw_ccq_destroy(&ccq, 0, TRUE), QFE_SUCCESS);
  EXPECT_FALSE(pe->ccq.has_value());
  EXPECT_TRUE(pe->ceqs.empty());
  EXPECT_FALSE(pe->aeq.has_value());
  ASSERT_EQ(qfiw_cqp_destroy(&cqp), QFE_SUCCESS);
  EXPECT_EQ(qfiw_cqp_destroy_done(&cqp), QFE_SUCCESS);
  EXPECT_EQ(registers().value(0x8100), 0u);
}

TEST_P(QfiwDevice, InitOperationsCheckTheirSizesAndIds) {
  ASSERT_EQ(initDevice(), QFE_SUCCESS);
  ASSERT_EQ(initCqp(), QFE_SUCCESS);
  Dma memory = dma(4096);
  struct Case {
    const char* name;
    std::function<qfe_status_code()> call;
    qfe_status_code status;
  };
  // The records live as long as the device that registers them.
  qfiw_cq ccqRecord{};
  qfiw_ceq ceqRecord{};
  qfiw_aeq aeqRecord{};
  auto ccqWith = [&](UINT32 elements, UINT32 ceqId) {
    qfiw_cq& record = ccqRecord;
    qfiw_ccq_init_info info{};
    info.cq_base = memory.as<qfiw_cqe>();
    info.dev = &dev;
    info.num_elem = elements;
    info.ceq_id = ceqId;
    return qfiw_ccq_init(&record, &info);
  };
  auto ceqWith = [&](UINT32 elements, UINT32 ceqId) {
    qfiw_ceq& record = ceqRecord;
    qfiw_ceq_init_info info{};
    info.ceqe_base = memory.as();
    info.dev = &dev;
    info.elem_cnt = elements;
    info.ceq_id = ceqId;
    return qfiw_ceq_init(&record, &info);
  };
  auto aeqWith = [&](UINT32 elements) {
    qfiw_aeq& record = aeqRecord;
    qfiw_aeq_init_info info{};
    info.aeqe_base = memory.as();
    info.dev = &dev;
    info.elem_cnt = elements;
    return qfiw_aeq_init(&record, &info);
  };
  const Case cases[] = {
      {"ccq 0 entries", [&] { return ccqWith(0, 0); }, QFE_ERR_INVALID_SIZE},
      {"ccq 0x40000 entries", [&] { return ccqWith(0x40000, 0); }, QFE_ERR_INVALID_SIZE},
      {"ccq 0x3FFFF entries", [&] { return ccqWith(0x3FFFF, 0); }, QFE_SUCCESS},
      {"ccq on ceq 255", [&] { return ccqWith(4, 255); }, QFE_SUCCESS},
      // A CEQ the device cannot hold would spill into the opcode bits.
      {"ccq on ceq 256", [&] { return ccqWith(4, 256); }, QFE_ERR_INVALID_CEQ_ID},
      {"ccq on ceq 257", [&] { return ccqWith(4, 257); }, QFE_ERR_INVALID_CEQ_ID},
      {"ceq 0x20000 entries", [&] { return ceqWith(0x20000, 1); }, QFE_ERR_INVALID_SIZE},
      {"ceq 0x1FFFF entries", [&] { return ceqWith(0x1FFFF, 1); }, QFE_SUCCESS},
      {"ceq 256", [&] { return ceqWith(1, 256); }, QFE_ERR_INVALID_CEQ_ID},
      {"aeq 0x80000 entries", [&] { return aeqWith(0x80000); }, QFE_ERR_INVALID_SIZE},
      {"aeq 0x7FFFF entries", [&] { return aeqWith(0x7FFFF); }, QFE_SUCCESS},
      {"repost 255", [&] { return qfiw_repost_aeq_entries(&dev, 255); }, QFE_SUCCESS},
      {"repost 256", [&] { return qfiw_repost_aeq_entries(&dev, 256); }, QFE_ERR_INVALID_SIZE},
      {"pd", [&] {
         qfiw_pd pd{};
         return qfiw_pd_init(&dev, &pd, 9);
       }, QFE_SUCCESS},
      {"pd without a record", [&] { return qfiw_pd_init(&dev, nullptr, 9); }, QFE_ERR_BAD_PTR},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.status) << c.name;
  EXPECT_EQ(pe->aeqAllocations, std::vector<UINT32>{255});
  EXPECT_TRUE(logged("qfiw_ccq_init: invalid ceq_id 0x100"));
  EXPECT_TRUE(logged("qfiw_repost_aeq_entries:count 0x100 is > MAX"));
}

TEST_P(QfiwDevice, AVirtualMapIsCheckedAgainstTheOwnPbleCountAndAVfIdBelowSixteenHasNone) {
  ASSERT_EQ(initDevice(), QFE_SUCCESS);
  ASSERT_EQ(initCqp(), QFE_SUCCESS);
  ownHmcInfo()->hmc_obj[QFIW_HMC_IW_PBLE].cnt = 0x10;
  Dma memory = dma(4096);
  qfiw_cq record{};
  auto ccqAt = [&](UINT32 first) {
    qfiw_ccq_init_info info{};
    info.cq_base = memory.as<qfiw_cqe>();
    info.dev = &dev;
    info.num_elem = 4;
    info.virtual_map = TRUE;
    info.first_pm_pbl_idx = first;
    return qfiw_ccq_init(&record, &info);
  };
  EXPECT_EQ(ccqAt(0xF), QFE_SUCCESS);
  EXPECT_EQ(ccqAt(0x10), QFE_ERR_INVALID_PBLE_INDEX);
  // A VF device whose own id lies below the VF range has no VF slot.
  dev.is_pf = FALSE;
  dev.hmc_fn_id = 5;
  EXPECT_EQ(ccqAt(0), QFE_ERR_INVALID_HMCFN_ID);
  dev.hmc_fn_id = 17;
  dev.vf_hmc_info[1] = &hmcInfo;
  EXPECT_EQ(ccqAt(0xF), QFE_SUCCESS);
}

TEST_P(QfiwDevice, TheArmWordKeepsItsSelectAndCountsItsSequence) {
  bringUp();
  write(ccqShadow.pa, 4, 0x3ABCD | 1u << 15);
  qfiw_ccq_arm(&ccq);
  EXPECT_EQ(read(ccqShadow.pa, 4), 0x2BCDu | 1u << 14 | 1u << 15);  // sequence 3 wraps to 0
  EXPECT_EQ(pe->arms, std::vector<UINT32>{0});
}

TEST_P(QfiwDevice, CeqEntriesLeadOnlyToRegisteredCqs) {
  bringUp();
  Dma memory = dma(64);
  qfiw_ceq ceq{};
  qfiw_ceq_init_info info{};
  info.ceqe_pa = memory.pa;
  info.ceqe_base = memory.as();
  info.dev = &dev;
  info.elem_cnt = 2;
  ASSERT_EQ(qfiw_ceq_init(&ceq, &info), QFE_SUCCESS);
  ASSERT_EQ(qfiw_cceq_create(&ceq, 0), QFE_SUCCESS);
  EXPECT_EQ(qfiw_process_ceq(&dev, &ceq), nullptr);  // nothing new

  // The registered CCQ, over both passes of the two-entry ring.
  for (int i = 0; i < 3; ++i) {
    pe->placeCeqEntry(0, address(&ccq) >> 1);
    EXPECT_EQ(qfiw_process_ceq(&dev, &ceq), &ccq) << i;
  }
  EXPECT_EQ(ceq.polarity, 0);
  // An address no CQ was registered at (never followed): the entry stays.
  pe->placeCeqEntry(0, 0xDEAD0000 >> 1);
  EXPECT_EQ(qfiw_process_ceq(&dev, &ceq), nullptr);
  EXPECT_EQ(ceq.ceq_ring.tail, 1u);
  EXPECT_TRUE(logged("qfiw_process_ceq: bad cq ptr"));
  EXPECT_EQ(pe->acknowledgements, (std::vector<UINT32>{0, 0, 0}));
}

TEST_P(QfiwDevice, AeqEntriesDecodeByTheirSource) {
  bringUp();
  Dma memory = dma(4096);
  qfiw_aeq aeq{};
  qfiw_aeq_init_info info{};
  info.aeq_elem_pa = memory.pa;
  info.aeqe_base = memory.as();
  info.dev = &dev;
  info.elem_cnt = 8;
  ASSERT_EQ(qfiw_aeq_init(&aeq, &info), QFE_SUCCESS);
  ASSERT_EQ(qfiw_aeq_create(&aeq, 0, TRUE), QFE_SUCCESS);
  ASSERT_EQ(qfiw_aeq_create_done(&aeq), QFE_SUCCESS);
  struct Case {
    UINT64 source;
    bool qp, cq, sq, inRead, outRead;
    UINT16 wqe;  // 0xEEEE: left as it was
    bool context;
  };
  const Case cases[] = {
      {1, true, false, false, false, false, 0x1ABC, true}, {5, true, false, true, false, false, 0x1ABC, true},
      {2, false, true, false, false, false, 0xEEEE, true}, {9, true, false, false, true, false, 0, true},
      {12, true, false, false, false, true, 0, true},      {3, false, false, false, false, false, 0xEEEE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const UINT64 q1 = 0x2ABCD | UINT64{0x1ABC} << 18 | 1ull << 33 | UINT64{0x4321} << 34 | c.source << 50 |
                      5ull << 54 | 0xAull << 57 | 2ull << 61;
    pe->placeAeqEntry(0xC0FFEE, q1);
    qfiw_aeqe_info e{};
    e.wqe_idx = 0xEEEE;
    e.in_rdrsp_wr = e.out_rdrsp = TRUE;
    e.compl_ctx = 0x99;
    ASSERT_EQ(qfiw_get_next_aeqe(&aeq, &e), QFE_SUCCESS);
    EXPECT_EQ(e.qp_cq_id, 0x2ABCDu);
    EXPECT_EQ(e.ae_id, 0x4321);
    EXPECT_EQ(e.iwarp_state, 5);
    EXPECT_EQ(e.tcp_state, 0xA);
    EXPECT_EQ(e.q2_data_written, 2);
    EXPECT_TRUE(e.aeqe_overflow);
    EXPECT_EQ(e.wqe_idx, c.wqe);
    EXPECT_EQ(e.compl_ctx, c.context ? 0xC0FFEEu : 0x99u);
    if (!c.context) continue;
    EXPECT_EQ(e.qp, c.qp);
    EXPECT_EQ(e.cq, c.cq);
    EXPECT_EQ(e.sq, c.sq);
    EXPECT_EQ(e.in_rdrsp_wr, c.inRead);
    EXPECT_EQ(e.out_rdrsp, c.outRead);
  }
  qfiw_aeqe_info e{};
  EXPECT_EQ(qfiw_get_next_aeqe(&aeq, &e), QFE_ERR_QUEUE_EMPTY);
}

TEST_P(QfiwDevice, CcqEntriesNamingAnotherRecordOrAnIndexPastTheRingStayUnconsumed) {
  bringUp();
  struct Case {
    const char* name;
    UINT64 context;
    UINT32 index;
  };
  // An address the engine must never follow: any touch would fault.
  for (const Case& c : {Case{"another record", 0xDEAD0000, 0}, Case{"an index past the ring", address(&cqp), 4}}) {
    SCOPED_TRACE(c.name);
    const UINT32 head = ccq.cq_uk.cq_ring.head;
    pe->placeCcqEntry({0, c.context, 0, UINT64{c.index} << 32});
    qfiw_ccq_cqe_info info{};
    EXPECT_EQ(qfiw_ccq_get_cqe_info(&ccq, &info), QFE_ERR_BAD_PTR);
    EXPECT_EQ(ccq.cq_uk.cq_ring.head, head);
    EXPECT_EQ(info.cqp, nullptr);
    // A wait runs into its time-out on it.
    EXPECT_EQ(qfiw_poll_for_cqp_op_done(&cqp, 0x15, nullptr), QFE_ERR_TIMEOUT);
    // Step past it as the hardware's next lap would.
    ccq = {};
    ASSERT_EQ(initCcq(), QFE_SUCCESS);
    pe->ccq.emplace(machine, ccqRing.pa, 4, 64, 3);
  }
  EXPECT_TRUE(logged("qfiw_ccq_get_cqe_info: bad cqp ptr"));
  EXPECT_TRUE(logged("qfiw_ccq_get_cqe_info: bad wqe index 0x4"));
}

TEST_P(QfiwDevice, BadRecordsAreRefusedBeforeAnythingIsWritten) {
  ASSERT_EQ(initDevice(), QFE_SUCCESS);
  ASSERT_EQ(initCqp(), QFE_SUCCESS);
  qfiw_cq untagged{};
  EXPECT_EQ(qfiw_ccq_create(&untagged, 0, FALSE, FALSE), QFE_ERR_BAD_PTR);
  EXPECT_EQ(qfiw_ccq_create(nullptr, 0, FALSE, FALSE), QFE_ERR_BAD_PTR);
  EXPECT_EQ(qfiw_cqp_post_sq(nullptr), QFE_ERR_BAD_PTR);
  qfiw_cqp copy = cqp;
  copy.sq_base = nullptr;
  EXPECT_EQ(qfiw_manage_hmc_pm_func_table(&copy, 0, 1, FALSE, FALSE), QFE_ERR_BAD_PTR);
  EXPECT_EQ(cqp.sq_ring.head, 0u);
  EXPECT_EQ(readWqe(sq.pa), Qwords{});
  EXPECT_TRUE(logged("qfiw_ccq_create: bad ccq ptr"));
  qfiw_device_init_info info{};
  EXPECT_EQ(qfiw_device_init(&dev, &info), QFE_ERR_BAD_PTR);
  EXPECT_TRUE(logged("qfiw_device_init: bad bar0 ptr"));
  // Every register access goes through the hardware object.
  info.bar0 = q().hw_addr;
  EXPECT_EQ(qfiw_device_init(&dev, &info), QFE_ERR_BAD_PTR);
  EXPECT_TRUE(logged("qfiw_device_init: bad hw ptr"));
}

TEST_P(QfiwDevice, AVfDeviceUsesTheVfFormsOfTheControlQpsRegisters) {
  sim::PeOptions options;
  options.vfForm = true;
  options.vf = 3;
  auto& vf = machine.own(std::make_shared<sim::PeControlQueue>(machine, registers(), options));
  ASSERT_EQ(initDevice(false, 20), QFE_SUCCESS);
  dev.vf_id = 3;
  ASSERT_EQ(initCqp(), QFE_SUCCESS);
  ASSERT_EQ(createCqp(), QFE_SUCCESS);
  EXPECT_TRUE(vf.exists());
  EXPECT_FALSE(pe->exists());
  EXPECT_EQ(registers().value(0x0C00 + 12), static_cast<UINT32>(hostContext.pa));
  EXPECT_EQ(qfiw_query_fpm_values(&cqp, 0, 20, TRUE, TRUE), QFE_SUCCESS);
  EXPECT_EQ(vf.doneCount(), 1u);
  EXPECT_EQ(qfiw_repost_aeq_entries(&dev, 3), QFE_SUCCESS);
  EXPECT_EQ(vf.aeqAllocations, std::vector<UINT32>{3});
  ASSERT_EQ(qfiw_cqp_destroy(&cqp), QFE_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Modes, QfiwDevice, QFIW_MODES);
INSTANTIATE_TEST_SUITE_P(Modes, QfiwWqes, QFIW_MODES);

}  // namespace
}  // namespace oxltest
