// Ordinary CQs: initialisation and its registration, the create, destroy
// and modify WQEs byte for byte, the id and CEQ refusals, and a modify
// refused for a full ring leaving the record as it was.
#include <functional>

#include "tests/oxl/adapters/module5/qfiw/qfiw_test.h"

namespace oxltest {
namespace {

class QfiwCqControl : public QfiwTest {
 public:
  void SetUp() override {
    QfiwTest::SetUp();
    ASSERT_EQ(initDevice(), QFE_SUCCESS);
    ASSERT_EQ(initCqp(), QFE_SUCCESS);
    ownHmcInfo()->hmc_obj[QFIW_HMC_IW_PBLE].cnt = 0x100;
    ring = dma(32 * 16);
    shadow = dma(64);
  }
  void TearDown() override {
    qfiw_unregister_cq(&dev, &cq);
    QfiwTest::TearDown();
  }
  // A CQ of 16 entries, id 0x21, bound to CEQ 3.
  qfe_status_code initCq(bool virtualMap = false) {
    qfiw_unregister_cq(&dev, &cq);
    cq = {};
    info = {};
    info.dev = &dev;
    info.cq_base_pa = ring.pa;
    info.shadow_area_pa = shadow.pa;
    info.ceq_id = 3;
    info.ceq_id_valid = TRUE;
    info.shadow_read_threshold = 0x3FFFF;
    info.virtual_map = virtualMap;
    info.pbl_chunk_size = virtualMap ? 2 : 0;
    info.first_pm_pbl_idx = virtualMap ? 0x40 : 0;
    info.ceqe_mask = TRUE;
    info.tph_en = TRUE;
    info.tph_val = 0x5A;
    info.cq_uk_init_info.cq_base = ring.as<qfiw_cqe>();
    info.cq_uk_init_info.shadow_area = shadow.as();
    info.cq_uk_init_info.cq_size = 16;
    info.cq_uk_init_info.cq_id = 0x21;
    info.cq_uk_init_info.avoid_mem_cflct = TRUE;
    return qfiw_cq_init(&cq, &info);
  }

  Dma ring, shadow;
  qfiw_cq cq{};
  qfiw_cq_init_info info{};
};

TEST_P(QfiwCqControl, InitialisationSetsTheDoorbellAndRegistersTheCqUntilItsDestroy) {
  ASSERT_EQ(initCq(), QFE_SUCCESS);
  EXPECT_EQ(cq.cq_uk.cqe_alloc_reg, reinterpret_cast<UINT32*>(q().hw_addr + 0x4C4200));
  EXPECT_EQ(cq.cq_type, 1);
  EXPECT_EQ(qfiw_find_cq(&dev, address(&cq)), &cq);
  dev.is_pf = FALSE;
  dev.vf_id = 3;
  EXPECT_EQ(qfiw_cq_doorbell(&dev), reinterpret_cast<UINT32*>(q().hw_addr + 0x4C1030));
  dev.is_pf = TRUE;

  ASSERT_EQ(qfiw_cq_destroy(&cq, 0, FALSE), QFE_SUCCESS);
  EXPECT_EQ(qfiw_find_cq(&dev, address(&cq)), nullptr);
}

TEST_P(QfiwCqControl, CommandsWriteTheirWqesByteForByte) {
  struct Case {
    const char* name;
    bool virtualMap;
    std::function<qfe_status_code(QfiwCqControl&)> issue;
    std::function<Qwords(QfiwCqControl&)> expected;
  };
  const UINT64 common = 0x21 | 3ull << 24 | 1ull << 48 | 1ull << 49 | 1ull << 60 | 1ull << 61;
  const Case cases[] = {
      {"create", false, [](QfiwCqControl& t) { return qfiw_cq_create(&t.cq, 0, TRUE, FALSE); },
       [&](QfiwCqControl& t) -> Qwords {
         return {16, address(&t.cq) >> 1, 0x3FFFF, kValid | opcode(3) | common | 1ull << 46, t.ring.pa, t.shadow.pa, 0,
                 0x5A};
       }},
      {"create, virtually mapped", true, [](QfiwCqControl& t) { return qfiw_cq_create(&t.cq, 0, FALSE, FALSE); },
       [&](QfiwCqControl& t) -> Qwords {
         return {16, address(&t.cq) >> 1, 0x3FFFF, kValid | opcode(3) | common | 2ull << 44 | 1ull << 47, 0,
                 t.shadow.pa, 0x40, 0x5A};
       }},
      {"destroy, virtually mapped", true, [](QfiwCqControl& t) { return qfiw_cq_destroy(&t.cq, 0, FALSE); },
       [&](QfiwCqControl& t) -> Qwords {
         return {16, address(&t.cq) >> 1, 0, kValid | opcode(5) | common | 2ull << 44 | 1ull << 47, 0, t.shadow.pa,
                 0x40, 0};
       }},
      {"modify keeps the CEQ and the mapping", true,
       [](QfiwCqControl& t) {
         qfiw_modify_cq_info m{};
         m.cq_pa = 0x9000;
         m.first_pm_pbl_idx = 0x41;
         m.shadow_read_threshold = 0x10;
         m.cq_size = 64;  // not resized: ignored
         return qfiw_cq_modify(&t.cq, &m, 0, FALSE);
       },
       [&](QfiwCqControl& t) -> Qwords {
         return {16, address(&t.cq) >> 1, 0x10, kValid | opcode(4) | common | 2ull << 44 | 1ull << 47, 0, t.shadow.pa,
                 0x41, 0x5A};
       }},
      {"modify clears the mapping and moves to CEQ 127", true,
       [](QfiwCqControl& t) {
         qfiw_modify_cq_info m{};
         m.cq_pa = 0x9000;
         m.cq_resize = TRUE;
         m.cq_size = 64;
         m.pbl_chunk_size = 3;  // no mapping: not carried
         m.ceq_change = TRUE;
         m.ceq_valid = TRUE;
         m.ceq_id = 127;
         m.check_overflow_change = TRUE;
         m.check_overflow = TRUE;
         return qfiw_cq_modify(&t.cq, &m, 0, FALSE);
       },
       [&](QfiwCqControl& t) -> Qwords {
         return {64, address(&t.cq) >> 1, 0,
                 kValid | opcode(4) | (common & ~(3ull << 24)) | 127ull << 24 | 1ull << 43 | 1ull << 46, 0x9000,
                 t.shadow.pa, 0, 0x5A};
       }},
      {"modify drops the CEQ binding", false,
       [](QfiwCqControl& t) {
         qfiw_modify_cq_info m{};
         m.cq_pa = t.ring.pa;
         m.ceq_change = TRUE;
         return qfiw_cq_modify(&t.cq, &m, 0, FALSE);
       },
       [&](QfiwCqControl& t) -> Qwords {
         return {16, address(&t.cq) >> 1, 0, kValid | opcode(4) | 0x21 | 1ull << 48 | 1ull << 60 | 1ull << 61,
                 t.ring.pa,
                 t.shadow.pa, 0, 0x5A};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(initCqp(), QFE_SUCCESS);
    ASSERT_EQ(initCq(c.virtualMap), QFE_SUCCESS);
    ASSERT_EQ(c.issue(*this), QFE_SUCCESS);
    EXPECT_EQ(readWqe(sq.pa), c.expected(*this));
    EXPECT_EQ(cqp.sq_ring.head, 1u);
  }
  EXPECT_TRUE(pe->received.empty());
}

TEST_P(QfiwCqControl, RefusalsTakeNoWqe) {
  struct Case {
    const char* name;
    std::function<qfe_status_code(QfiwCqControl&)> call;
    qfe_status_code status;
    const char* message;
  };
  const Case cases[] = {
      {"cq id past the last",
       [](QfiwCqControl& t) {
         t.cq.cq_uk.cq_id = 0x20000;
         return qfiw_cq_create(&t.cq, 0, FALSE, FALSE);
       },
       QFE_ERR_INVALID_CQ_ID, "qfiw_cq_create: invalid cq_id 0x20000"},
      {"create on CEQ 256, one past the last",
       [](QfiwCqControl& t) {
         t.cq.ceq_id = 256;
         return qfiw_cq_create(&t.cq, 0, FALSE, FALSE);
       },
       QFE_ERR_INVALID_CEQ_ID, "qfiw_cq_create: invalid ceq_id 0x100"},
      {"modify to CEQ 256",
       [](QfiwCqControl& t) {
         qfiw_modify_cq_info m{};
         m.ceq_change = TRUE;
         m.ceq_valid = TRUE;
         m.ceq_id = 256;
         return qfiw_cq_modify(&t.cq, &m, 0, FALSE);
       },
       QFE_ERR_INVALID_CEQ_ID, "qfiw_cq_modify: invalid ceq_id 0x100"},
      {"modify without info", [](QfiwCqControl& t) { return qfiw_cq_modify(&t.cq, nullptr, 0, FALSE); },
       QFE_ERR_BAD_PTR, "qfiw_cq_modify: bad info ptr"},
      {"resize past the pble object",
       [](QfiwCqControl& t) {
         qfiw_modify_cq_info m{};
         m.cq_resize = TRUE;
         m.virtual_map = TRUE;
         m.first_pm_pbl_idx = 0x100;
         return qfiw_cq_modify(&t.cq, &m, 0, FALSE);
       },
       QFE_ERR_INVALID_PBLE_INDEX, "qfiw_cq_modify: Invalid first_pm_pbl_idx 0x100"},
      {"destroy with the cqp gone",
       [](QfiwCqControl& t) {
         t.cqp.signature = 0;
         return qfiw_cq_destroy(&t.cq, 0, FALSE);
       },
       QFE_ERR_BAD_PTR, "qfiw_cq_destroy: bad cq ptr"},
      {"init without device",
       [](QfiwCqControl& t) {
         qfiw_unregister_cq(&t.dev, &t.cq);
         t.info.dev = nullptr;
         return qfiw_cq_init(&t.cq, &t.info);
       },
       QFE_ERR_BAD_PTR, "qfiw_cq_init: bad info->dev ptr"},
      {"init past the pble object",
       [](QfiwCqControl& t) {
         qfiw_unregister_cq(&t.dev, &t.cq);
         t.info.virtual_map = TRUE;
         t.info.first_pm_pbl_idx = 0x100;
         return qfiw_cq_init(&t.cq, &t.info);
       },
       QFE_ERR_INVALID_PBLE_INDEX, "qfiw_cq_init: Invalid first_pm_pbl_idx 0x100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(initCqp(), QFE_SUCCESS);
    ASSERT_EQ(initCq(), QFE_SUCCESS);
    clearLog();
    EXPECT_EQ(c.call(*this), c.status);
    EXPECT_TRUE(logged(c.message));
    EXPECT_EQ(cqp.sq_ring.head, 0u);
  }
  ASSERT_EQ(initCqp(), QFE_SUCCESS);
  ASSERT_EQ(initCq(), QFE_SUCCESS);
  cq.cq_uk.cq_id = 0x1FFFF;
  cq.ceq_id = 255;
  EXPECT_EQ(qfiw_cq_create(&cq, 0, FALSE, FALSE), QFE_SUCCESS);
}

TEST_P(QfiwCqControl, AModifyRefusedForAFullRingLeavesTheCqAsItWas) {
  ASSERT_EQ(initCq(true), QFE_SUCCESS);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(qfiw_cqp_nop(&cqp, 0, FALSE), QFE_SUCCESS);
  qfiw_modify_cq_info m{};
  m.cq_pa = 0x9000;
  m.cq_resize = TRUE;
  m.cq_size = 64;
  const qfiw_cq before = cq;
  EXPECT_EQ(qfiw_cq_modify(&cq, &m, 0, FALSE), QFE_ERR_RING_FULL);
  EXPECT_TRUE(logged("qfiw_cq_modify: cqp sq ring full"));
  EXPECT_EQ(cq.cq_pa, before.cq_pa);
  EXPECT_EQ(cq.cq_uk.cq_size, 16u);
  EXPECT_TRUE(cq.virtual_map);
  EXPECT_EQ(cq.first_pm_pbl_idx, 0x40u);
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Modes, QfiwCqControl, QFIW_MODES);

}  // namespace oxltest
