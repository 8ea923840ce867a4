// SRQ control and steering tags: their WQEs byte for byte, the SRQ limit
// and PD refusals, and the device checks of the tag commands.
#include <functional>
#include <vector>

#include "tests/oxl/adapters/module5/qfiw/qfiw_test.h"

namespace oxltest {
namespace {

// Fixture for the SRQ and tag commands: a device, a CQP and a PD with id 0x7FFF are ready after
// SetUp, but no SRQ is. Cases that need one call initSrq themselves, and the ring memory, work
// arrays and `info` stay in the fixture so that a case can change them or name their addresses
// afterwards.
class QfiwStag : public QfiwTest {
 public:
  void SetUp() override {
    QfiwTest::SetUp();
    ASSERT_EQ(initDevice(), QFE_SUCCESS);
    ASSERT_EQ(initCqp(), QFE_SUCCESS);
    // With a count of 0x100 the last usable PBLE index is 0xFF. The tables lean on this edge: a
    // region at 0xFF is written, while a region or an SRQ at 0x100 is refused.
    ownHmcInfo()->hmc_obj[QFIW_HMC_IW_PBLE].cnt = 0x100;
    ASSERT_EQ(qfiw_pd_init(&dev, &pd, 0x7FFF), QFE_SUCCESS);
  }
  void TearDown() override {
    qfiw_unregister_srq(&dev.dev_uk, &srq.srq_uk);
    QfiwTest::TearDown();
  }
  qfe_status_code initSrq(bool virtualMap = false, qfiw_pd* owner = nullptr) {
    // The old registration has to go while `srq_uk` still describes it, because the record is
    // zeroed a few lines below. The first call of a test passes a record that was never
    // initialised.
    qfiw_unregister_srq(&dev.dev_uk, &srq.srq_uk);
    rq = dma(64 * 16);
    wrids.assign(16, 0);
    swWqes.assign(16 * 16, 0);
    inUse.assign(16, 0);
    srq = {};
    info = {};
    info.rq_pa = rq.pa;
    info.shadow_area_pa = 0x7000;
    info.srq_ctx = 0xC0FFEE;
    // The fixture's own PD is the default; the refusal test passes one that never went through
    // qfiw_pd_init.
    info.pd = owner != nullptr ? owner : &pd;
    info.srq_id = 0x33;
    // This is far above the 16 entries and init still takes it: the create cases expect 0xABC
    // unchanged from bit 32 of qword 0. The comparison with the ring size is exercised through
    // modify.
    info.srq_limit = 0xABC;
    // The index and the leaf size reach the WQE when `virtual_map` is set; the physically mapped
    // create expects zeros in their places.
    info.first_pm_pbl_idx = 0x20;
    info.leaf_pbl_size = 3;
    info.tph_val = 0x44;
    info.virtual_map = virtualMap;
    info.tph_en = TRUE;
    info.arm_limit_event = TRUE;
    qfiw_srq_uk_init_info& uk = info.srq_uk_init_info;
    uk.rq = rq.as();
    uk.rq_wrid_array = wrids.data();
    uk.sw_wqe = swWqes.data();
    uk.sw_wqe_inuse = inUse.data();
    uk.rq_size = 16;
    uk.max_rq_frag_cnt = 2;
    uk.dev_uk = &dev.dev_uk;
    return qfiw_srq_init(&srq, &info);
  }

  Dma rq;
  std::vector<UINT64> wrids, swWqes, inUse;
  qfiw_pd pd{};
  qfiw_srq srq{};
  qfiw_srq_init_info info{};
};

// A case is a pair of functions rather than a command and a constant, since `expected` may need
// addresses such as `rq.pa` that exist only once `issue` has run.
TEST_P(QfiwStag, CommandsWriteTheirWqesByteForByte) {
  UINT8 region[64] = {};
  struct Case {
    const char* name;
    std::function<qfe_status_code(QfiwStag&)> issue;
    std::function<Qwords(QfiwStag&)> expected;
  };
  const Case cases[] = {
      {"srq create",
       [](QfiwStag& t) {
         EXPECT_EQ(t.initSrq(), QFE_SUCCESS);
         return qfiw_srq_create(&t.srq, 0, FALSE);
       },
       [](QfiwStag& t) -> Qwords {
         // 16 entries encode as 2; two fragments take WQE size 1.
         return {2 | 1u << 4 | 0xABCull << 32, 0xC0FFEE, 0x7FFFull << 16,
                 kValid | opcode(6) | 0x33 | 1ull << 60 | 1ull << 61, t.rq.pa, 0x7000, 0, 0x44};
       }},
      {"srq create, virtually mapped",
       [](QfiwStag& t) {
         EXPECT_EQ(t.initSrq(true), QFE_SUCCESS);
         return qfiw_srq_create(&t.srq, 0, FALSE);
       },
       [](QfiwStag&) -> Qwords {
         // Against the physical create, the ring address in qword 4 gives way to 0, the first PBL
         // index 0x20 appears in qword 6, and the header gains the leaf size 3 at bit 44 and bit
         // 47.
         return {2 | 1u << 4 | 0xABCull << 32, 0xC0FFEE, 0x7FFFull << 16,
                 kValid | opcode(6) | 0x33 | 3ull << 44 | 1ull << 47 | 1ull << 60 | 1ull << 61, 0, 0x7000, 0x20,
                 0x44};
       }},
      {"srq modify, limit one below the size",
       [](QfiwStag& t) {
         EXPECT_EQ(t.initSrq(), QFE_SUCCESS);
         // On a ring of 16 entries, 15 is the highest limit accepted; 16 is in the refusal table.
         // The limit lands at bit 32 of qword 0 and bit 61 of the header is set.
         qfiw_srq_modify_info m{15, TRUE, TRUE};
         return qfiw_srq_modify(&t.srq, &m, 0, FALSE);
       },
       [](QfiwStag&) -> Qwords { return {15ull << 32, 0, 0, kValid | opcode(7) | 0x33 | 1ull << 61, 0, 0, 0, 0}; }},
      {"srq modify, limit 0 clears the re-arm",
       [](QfiwStag& t) {
         EXPECT_EQ(t.initSrq(), QFE_SUCCESS);
         // The flags are the same as in the case before, yet with a limit of 0 the header loses
         // bit 61.
         qfiw_srq_modify_info m{0, TRUE, TRUE};
         return qfiw_srq_modify(&t.srq, &m, 0, FALSE);
       },
       [](QfiwStag&) -> Qwords { return {0, 0, 0, kValid | opcode(7) | 0x33, 0, 0, 0, 0}; }},
      {"srq destroy",
       [](QfiwStag& t) {
         EXPECT_EQ(t.initSrq(), QFE_SUCCESS);
         return qfiw_srq_destroy(&t.srq, 0, FALSE);
       },
       [](QfiwStag&) -> Qwords { return {0, 0, 0, kValid | opcode(8) | 0x33, 0, 0, 0, 0}; }},
      {"region tag",
       [](QfiwStag& t) {
         // Some values are wider than their fields to show the masking: 0x7F near the end comes
         // back as 0x3F in qword 5, so six bits are kept.
         qfiw_allocate_stag_info a{0x1FFFFFFFFFFF, 3, 0x1ABCDEF, 3, 0x1234, TRUE, TRUE, 0x7F, TRUE};
         return qfiw_alloc_stag(&t.dev, &a, 0, FALSE);
       },
       [](QfiwStag&) -> Qwords {
         // The index's top bits fall out of the 32-bit shift.
         return {0, 0x1FFFFFFFFFFFull | 0x1234ull << 48, 0xABCDEF00, kValid | opcode(9) | 1ull << 43 | 3ull << 44 |
                 1ull << 46 | 1ull << 53 | 1ull << 60 | 1ull << 61, 0, 0x3F, 0, 0};
       }},
      {"window tag", [](QfiwStag& t) { return qfiw_mw_alloc(&t.dev, 0, 0x42, 0x55, FALSE); },
       [](QfiwStag&) -> Qwords { return {0, 0x55ull << 48, 0x4200, kValid | opcode(9), 0, 0, 0, 0}; }},
      {"non-shared region without pbles",
       [&](QfiwStag& t) {
         // With `chunk_size` left at 0 the region is physical: qword 4 carries 0xAB000 and the PBL
         // index stays 0. Being VA based, it puts `va` in qword 0, ignores `fbo` and sets bit 59.
         // Index 0x77 and key 0xEE join as 0x77EE.
         qfiw_reg_ns_stag_info r{};
         r.reg_addr_pa = 0xAB000;
         r.fbo = 0x10;
         r.va = region;
         r.total_len = 0x4000;
         r.page_size = 1;
         r.addr_type = QFIW_ADDR_TYPE_VA_BASED;
         r.stag_idx = 0x77;
         r.access_rights = 0x04;
         r.pd_id = 9;
         r.stag_key = 0xEE;
         r.hmc_fcn_index = 5;
         return qfiw_mr_reg_non_shared(&t.dev, &r, 0, FALSE);
       },
       [&](QfiwStag&) -> Qwords {
         return {address(region), 0x4000 | 9ull << 48, 0x77EE,
                 kValid | opcode(0x0A) | 1ull << 43 | 1ull << 46 | 4ull << 48 | 1ull << 53 | 1ull << 59, 0xAB000, 5, 0,
                 0};
       }},
      {"non-shared region on pbles, local rights",
       [&](QfiwStag& t) {
         // A chunk size of 1 swaps the physical address for PBL index 0xFF and sets bit 44. Zero
         // based, the region carries `fbo` 0x10 in qword 0. Rights 0x01 leave bit 53 clear, where
         // 0x04 in the previous case set it.
         qfiw_reg_ns_stag_info r{};
         r.reg_addr_pa = 0xAB000;
         r.fbo = 0x10;
         r.total_len = 0x4000;
         r.chunk_size = 1;
         r.first_pm_pbl_index = 0xFF;
         r.addr_type = QFIW_ADDR_TYPE_ZERO_BASED;
         r.stag_idx = 0x77;
         r.access_rights = 0x01;
         r.use_hmc_fcn_index = TRUE;
         return qfiw_mr_reg_non_shared(&t.dev, &r, 0, FALSE);
       },
       [&](QfiwStag&) -> Qwords {
         return {0x10, 0x4000, 0x7700, kValid | opcode(0x0A) | 1ull << 43 | 1ull << 44 | 1ull << 48 | 1ull << 60, 0, 0,
                 0xFF, 0};
       }},
      {"shared region, zero based",
       [&](QfiwStag& t) {
         qfiw_register_shared_stag r{region, QFIW_ADDR_TYPE_ZERO_BASED, 0x123456, 0xABCDEF, 0x08, 3, 0x99};
         return qfiw_mr_reg_shared(&t.dev, &r, 0, FALSE);
       },
       [&](QfiwStag&) -> Qwords {
         // A zero-based region keeps only the offset within its 4 KiB page, hence the mask 0xFFF.
         // Key, new index and parent index share qword 2 at bits 0, 8 and 32.
         return {address(region) & 0xFFF, 3ull << 48, 0x99 | 0x123456ull << 8 | 0xABCDEFull << 32,
                 kValid | opcode(0x0C) | 1ull << 43 | 8ull << 48 | 1ull << 53, 0, 0, 0, 0};
       }},
      {"query", [](QfiwStag& t) { return qfiw_query_stag(&t.dev, 0, 0x1000001, FALSE); },
       [](QfiwStag&) -> Qwords { return {0, 0, 0x100, kValid | opcode(0x0B), 0, 0, 0, 0}; }},
      {"free a window tag",
       [](QfiwStag& t) {
         qfiw_dealloc_stag_info d{0x42, 0x55, FALSE, TRUE};
         return qfiw_dealloc_stag(&t.dev, &d, 0, FALSE);
       },
       [](QfiwStag&) -> Qwords { return {0, 0x55ull << 48, 0x4200, kValid | opcode(0x0D), 0, 0, 0, 0}; }},
      {"free a region tag",
       [](QfiwStag& t) {
         qfiw_dealloc_stag_info d{0x42, 0x55, TRUE, FALSE};
         return qfiw_dealloc_stag(&t.dev, &d, 0, FALSE);
       },
       [](QfiwStag&) -> Qwords {
         // Bit 43 is the whole difference from freeing a window tag.
         return {0, 0x55ull << 48, 0x4200, kValid | opcode(0x0D) | 1ull << 43, 0, 0, 0, 0};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new CQP for each case starts with an empty ring, so the WQE is found at `sq.pa` and the
    // head must be exactly 1.
    ASSERT_EQ(initCqp(), QFE_SUCCESS);
    ASSERT_EQ(c.issue(*this), QFE_SUCCESS);
    EXPECT_EQ(readWqe(sq.pa), c.expected(*this));
    EXPECT_EQ(cqp.sq_ring.head, 1u);
  }
  // The commands pass FALSE as their last argument, so the WQEs are written to the ring but the
  // engine is not told of them.
  EXPECT_TRUE(pe->received.empty());
}

// Each case starts from a working CQP and SRQ and breaks one thing, so the status and the message
// can be traced to that check alone.
TEST_P(QfiwStag, RefusalsTakeNoWqe) {
  struct Case {
    const char* name;
    std::function<qfe_status_code(QfiwStag&)> call;
    qfe_status_code status;
    const char* message;
  };
  // Static, so that the lambda in the table can name it without a capture.
  static qfiw_pd untagged{};
  const Case cases[] = {
      {"srq limit at the size",
       [](QfiwStag& t) {
         // The limit must be below the size: 16 on a ring of 16 is refused, although the message
         // says "more than".
         qfiw_srq_modify_info m{16, TRUE, TRUE};
         return qfiw_srq_modify(&t.srq, &m, 0, FALSE);
       },
       QFE_ERR_INVALID_SRQ_ARM_LIMIT, "qfiw_srq_modify: new_srq_limit 0x10 is more than rq_size 0x10"},
      {"srq on an untagged pd", [](QfiwStag& t) { return t.initSrq(false, &untagged); }, QFE_ERR_INVALID_PD_ID,
       "qfiw_srq_init: invalid info->pd"},
      {"srq past the pble object",
       [](QfiwStag& t) {
         t.info.first_pm_pbl_idx = 0x100;
         t.info.virtual_map = TRUE;
         return qfiw_srq_init(&t.srq, &t.info);
       },
       QFE_ERR_INVALID_PBLE_INDEX, "qfiw_srq_init: Invalid first_pm_pbl_idx 0x100"},
      {"srq create with the cqp gone",
       [](QfiwStag& t) {
         // Clearing the signature makes the CQP invalid while its pointer stays good. The SRQ
         // command reports this as a bad SRQ, the tag commands as a bad `dev->cqp`. The next pass
         // of the loop initialises the CQP again.
         t.cqp.signature = 0;
         return qfiw_srq_create(&t.srq, 0, FALSE);
       },
       QFE_ERR_BAD_PTR, "qfiw_srq_create: bad srq ptr"},
      {"tag on no device", [](QfiwStag&) { return qfiw_query_stag(nullptr, 0, 1, FALSE); }, QFE_ERR_BAD_PTR,
       "qfiw_query_stag: bad dev ptr"},
      {"tag with the cqp gone",
       [](QfiwStag& t) {
         t.cqp.signature = 0;
         return qfiw_mw_alloc(&t.dev, 0, 1, 1, FALSE);
       },
       QFE_ERR_BAD_PTR, "qfiw_mw_alloc: bad dev->cqp ptr"},
      {"free without info", [](QfiwStag& t) { return qfiw_dealloc_stag(&t.dev, nullptr, 0, FALSE); },
       QFE_ERR_BAD_PTR, "qfiw_dealloc_stag: bad info ptr"},
      {"region past the pble object",
       [](QfiwStag& t) {
         qfiw_reg_ns_stag_info r{};
         // A chunk size other than 0 puts the region on PBLEs, which is what brings the index into
         // play.
         r.chunk_size = 1;
         r.first_pm_pbl_index = 0x100;
         return qfiw_mr_reg_non_shared(&t.dev, &r, 0, FALSE);
       },
       QFE_ERR_INVALID_PBLE_INDEX, "qfiw_mr_reg_non_shared:Invalid first_pm_pbl_idx 0x100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(initCqp(), QFE_SUCCESS);
    ASSERT_EQ(initSrq(), QFE_SUCCESS);
    // Cleared after the two inits, so that a message found below comes from the refused call.
    clearLog();
    EXPECT_EQ(c.call(*this), c.status);
    EXPECT_TRUE(logged(c.message));
    EXPECT_EQ(cqp.sq_ring.head, 0u);
  }
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Modes, QfiwStag, QFIW_MODES);

}  // namespace oxltest
