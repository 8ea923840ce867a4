// FPM values and the RDMA objects of the host memory cache: the query and
// commit commands waited for through the done-count register (its error
// bit before and during the wait, its time-out) or the CCQ, the buffers
// parsed into a function's HMC info, the function ids a device may set up,
// and object ranges backed by paged SDs, programmed, undone and released.
#include <vector>

#include "oxl/adapters/module5/qfiw/qfe_iw_hmc.h"
#include "tests/oxl/adapters/module5/qfiw/qfiw_test.h"

namespace oxltest {
namespace {

using QfiwFpm = QfiwTest;

// Each finished command moves the done count and the ring tail by one. The failed query still
// moves the tail to 2, so its ring entry is given back although the caller gets an error.
TEST_P(QfiwFpm, ARegisterPolledQueryCountsDoneAndReportsAnErrorRaisedWhileItRuns) {
  ASSERT_EQ(initDevice(), QFE_SUCCESS);
  ASSERT_EQ(initCqp(), QFE_SUCCESS);
  ASSERT_EQ(createCqp(), QFE_SUCCESS);
  EXPECT_EQ(qfiw_query_fpm_values(&cqp, 0, 0, TRUE, TRUE), QFE_SUCCESS);
  EXPECT_EQ(pe->doneCount(), 1u);
  EXPECT_EQ(cqp.sq_ring.tail, 1u);

  // Raising the error bit from inside the command's handler means it is still clear when the query
  // is posted. The error can then be noticed only by the wait that follows, not by the check made
  // beforehand.
  pe->on(0x20, [&](const sim::PeCommand&, sim::PeCompletion&) { pe->setDoneCountError(true); });
  EXPECT_EQ(qfiw_query_fpm_values(&cqp, 0, 0, TRUE, TRUE), QFE_ERR_CQP_COMPL_ERROR);
  EXPECT_EQ(cqp.sq_ring.tail, 2u);

  // With the error bit standing the next command is written but not posted.
  EXPECT_EQ(qfiw_commit_fpm_values(&cqp, 0, 0, TRUE, TRUE), QFE_ERR_CQP_COMPL_ERROR);
  EXPECT_TRUE(logged("qfiw_commit_fpm_values: error from prev op"));
  // The head has moved to 3 because the entry was claimed and written before the error bit was
  // looked at, while the zero count of 0x21 shows that the device was not told of it.
  EXPECT_EQ(cqp.sq_ring.head, 3u);
  EXPECT_EQ(pe->count(0x21), 0u);
}

// The polling wait runs on the simulated clock, so the test can measure it: at least 999 waits of
// 10 microseconds, or 9.99 ms, must pass before the time-out is returned. The tail stays at 0
// because no completion arrived to move it.
TEST_P(QfiwFpm, ACommandTheFirmwareNeverCompletesTimesOut) {
  ASSERT_EQ(initDevice(), QFE_SUCCESS);
  ASSERT_EQ(initCqp(), QFE_SUCCESS);
  ASSERT_EQ(createCqp(), QFE_SUCCESS);
  pe->behave(0x20, {std::nullopt, 0, true});
  const uint64_t before = machine.clock().now();
  EXPECT_EQ(qfiw_query_fpm_values(&cqp, 0, 0, TRUE, TRUE), QFE_ERR_TIMEOUT);
  EXPECT_GE(machine.clock().now() - before, 999 * 10 * sim::kMicrosecond);
  EXPECT_TRUE(logged("qfiw_query_fpm_values: timeout"));
  EXPECT_EQ(cqp.sq_ring.tail, 0u);
}

// The options are set before the device is brought up, and the values must then travel through the
// query buffer into the info. For types 4 and 6 the second number is an exponent: 9 gives 512
// bytes and 7 gives 128.
TEST_P(QfiwFpm, TheQueryBufferFillsTheFunctionsInfo) {
  pe->options.fpm.firstSd = 3;
  pe->options.fpm.sdCount = 10;
  pe->options.fpm.maxCeqs = 0x2A;
  pe->options.fpm.objects[4] = {77, 9};
  pe->options.fpm.objects[5] = {5, 5};  // has no place in the buffer
  pe->options.fpm.objects[6] = {66, 7};
  pe->options.fpm.objects[8] = {88, 12};
  ASSERT_EQ(initDevice(), QFE_SUCCESS);
  ASSERT_EQ(initCqp(), QFE_SUCCESS);
  ASSERT_EQ(createCqp(), QFE_SUCCESS);
  qfe_hmc_info* info = ownHmcInfo();
  // Cleared first, so that the signature found afterwards must have been written by the init call.
  info->signature = 0;
  ASSERT_EQ(qfiw_init_iw_hmc(&dev, 0), QFE_SUCCESS);
  EXPECT_EQ(info->signature, QFE_HMC_INFO_SIGNATURE);
  EXPECT_EQ(info->first_sd_index, 3);
  // The table is sized to reach the end of the function's range, counted from SD 0: first index 3
  // plus 10 SDs gives 13.
  EXPECT_EQ(info->sd_table.sd_cnt, 13u);
  EXPECT_EQ(dev.max_ceqs, 0x2A);
  EXPECT_EQ(hmcObjects[4].max_cnt, 77u);
  EXPECT_EQ(hmcObjects[4].size, 512u);
  EXPECT_EQ(hmcObjects[6].max_cnt, 66u);
  EXPECT_EQ(hmcObjects[6].size, 128u);
  // The model's 5 objects with exponent 5 must not show up here. Type 5 gets a fixed single object
  // of 8192 bytes instead.
  EXPECT_EQ(hmcObjects[5].max_cnt, 1u);
  EXPECT_EQ(hmcObjects[5].size, 8192u);
  EXPECT_EQ(hmcObjects[8].max_cnt, 88u);
  // The 12 given for type 8 is not used as an exponent, which would give 4096. The size stays at 4
  // bytes, just as types 10 and 14 have sizes although no option was set for them here.
  EXPECT_EQ(hmcObjects[8].size, 4u);
  EXPECT_EQ(hmcObjects[10].size, 4u);
  EXPECT_EQ(hmcObjects[14].size, 8u);
  EXPECT_EQ(pe->last(0x20)->qwords[4], fpmQuery.pa);
}

TEST_P(QfiwFpm, ACommitSendsTheCountsWithQwordFiveZeroAndTakesTheBases) {
  std::array<uint64_t, 15> bases{};
  // The bases differ for every type and are multiples of 512, so a base stored under the wrong
  // type is caught. Type 5, for example, gets 0x5000 + 1024 = 0x5400.
  for (UINT32 i = 0; i < 15; ++i) bases[i] = 0x1000 * i + 512 * (i % 3);
  pe->options.fpm.bases = bases;
  ASSERT_EQ(initDevice(), QFE_SUCCESS);
  ASSERT_EQ(initCqp(), QFE_SUCCESS);
  ASSERT_EQ(createCqp(), QFE_SUCCESS);
  qfe_hmc_info* info = ownHmcInfo();
  ASSERT_EQ(qfiw_init_iw_hmc(&dev, 0), QFE_SUCCESS);
  for (UINT32 i = 0; i < 15; ++i) info->hmc_obj[i].cnt = 10 + i;
  info->hmc_obj[5].cnt = 1;
  ASSERT_EQ(qfiw_configure_iw_fpm(&dev, 0), QFE_SUCCESS);
  // Only the low 32 bits are compared, and they are read after the commit has completed. Type 5
  // has a count of 1 but its qword carries 0, while type 6 carries its real count, 10 + 6 = 16.
  EXPECT_EQ(static_cast<UINT32>(read(fpmCommit.pa, 5)), 0u);
  EXPECT_EQ(static_cast<UINT32>(read(fpmCommit.pa, 6)), 16u);
  for (UINT32 i = 0; i < 15; ++i) EXPECT_EQ(info->hmc_obj[i].base, bases[i]) << i;
}

// The VF ids are 16 to 46, so 15 and 47 are the nearest ones outside. An id in that range passes
// the check but still needs a filled slot in the device's VF table.
TEST_P(QfiwFpm, AnIdIsAcceptedWhenItIsTheDevicesOwnOrAVfsUpToFortySix) {
  ASSERT_EQ(initDevice(), QFE_SUCCESS);
  ASSERT_EQ(initCqp(), QFE_SUCCESS);
  ASSERT_EQ(createCqp(), QFE_SUCCESS);
  ownHmcInfo();
  for (UINT8 id : {15, 47, 200}) {
    EXPECT_EQ(qfiw_init_iw_hmc(&dev, id), QFE_ERR_INVALID_HMCFN_ID) << int{id};
    EXPECT_EQ(qfiw_configure_iw_fpm(&dev, id), QFE_ERR_INVALID_HMCFN_ID) << int{id};
  }
  EXPECT_TRUE(logged("qfiw_init_iw_hmc: invalid hmc_fn_id 0x2f"));
  // A VF slot left empty has no info.
  EXPECT_EQ(qfiw_init_iw_hmc(&dev, 16), QFE_ERR_BAD_PTR);
  // The id 15 refused above is accepted once it is the device's own, so the own id is compared
  // separately from the VF range.
  dev.hmc_fn_id = 15;
  EXPECT_EQ(qfiw_init_iw_hmc(&dev, 15), QFE_SUCCESS);
  // A VF device whose own id lies below the VF range has no slot to use.
  dev.is_pf = FALSE;
  dev.hmc_fn_id = 5;
  EXPECT_EQ(qfiw_init_iw_hmc(&dev, 5), QFE_ERR_INVALID_HMCFN_ID);
  // The one command received belongs to the accepted id. All the refusals happen before anything
  // is sent to the device.
  EXPECT_TRUE(pe->received.size() == 1);
}

TEST_P(QfiwFpm, APfSettingUpAnotherFunctionWaitsThroughTheCcq) {
  bringUp();
  qfe_hmc_info vf{};
  std::array<qfe_hmc_obj_info, 15> objects{};
  vf.hmc_obj = objects.data();
  for (UINT8 id : {16, 46}) {
    // Slots are indexed by the id less 16, so the two ids use slot 0 and slot 30, the ends of the
    // VF range.
    dev.vf_hmc_info[id - 16] = &vf;
    ASSERT_EQ(qfiw_init_iw_hmc(&dev, id), QFE_SUCCESS) << int{id};
    EXPECT_EQ(vf.hmc_fn_id, id);
    EXPECT_EQ(pe->doneCount(), 0u);  // completed on the CCQ
    EXPECT_EQ(pe->last(0x20)->qwords[2], id);
  }
}

// Fixture for the two-step object calls: a create or delete changes the SD and PD records in
// memory and lists the SDs concerned, then a finish call writes the registers, or skips them, and
// frees that list.
class QfiwHmcObjects : public QfiwTest {
 public:
  void SetUp() override {
    QfiwTest::SetUp();
    ASSERT_EQ(initDevice(), QFE_SUCCESS);
    // Eight SDs of 2 MB each make a table that ends at 0x1000000, the limit the range tests work
    // against.
    ownHmcInfo(8);
  }
  // A paged range of `count` objects of type 1 (`size` bytes at `base`).
  qfe_hmc_iw_create_obj_info request(UINT64 base, UINT64 size, UINT32 count, BOOLEAN is_pf = TRUE) {
    // Creation and release both take the base and object size from this record, so a new request
    // also changes what a later release() refers to.
    hmcObjects[1] = {base, count, count, size};
    qfe_hmc_iw_create_obj_info info{};
    info.hmc_info = &hmcInfo;
    info.rsrc_type = 1;
    info.count = count;
    info.entry_type = QFE_SD_TYPE_PAGED;
    info.is_pf = is_pf;
    return info;
  }
  // Releases from object 0 up. If the delete fails, its status is returned and the finish step is
  // skipped.
  qfe_status_code release(UINT32 count, BOOLEAN is_pf = TRUE) {
    qfe_hmc_iw_del_obj_info info{};
    info.hmc_info = &hmcInfo;
    info.rsrc_type = 1;
    info.count = count;
    info.is_pf = is_pf;
    qfe_status_code status = qfe_del_iw_hmc_obj(&q(), &info);
    return status != QFE_SUCCESS ? status : qfe_iw_finish_del_sd_reg(&q(), &info);
  }
  sim::HmcRegisters& model() { return *platform.pf0.hmc; }
  // Pages held back by leaveDmaPages() are returned here too, so a test that stops at a failed
  // assertion still hands them back before the base fixture is torn down.
  void TearDown() override {
    giveDmaBack();
    QfiwTest::TearDown();
  }
};

TEST_P(QfiwHmcObjects, APagedRangeIsBackedProgrammedAndReleased) {
  // 40000 contexts of 64 bytes: SD 0 whole and part of SD 1.
  qfe_hmc_iw_create_obj_info info = request(0, 64, 40000);
  ASSERT_EQ(qfe_create_iw_hmc_obj(&q(), &info), QFE_SUCCESS);
  ASSERT_EQ(info.add_sd_cnt, 2u);
  EXPECT_TRUE(sdEntries[0].valid && sdEntries[1].valid);
  // The objects fill 2,560,000 bytes, or 625 pages. SD 0 holds 512 of them, which leaves 113 PDs
  // in SD 1.
  EXPECT_EQ(sdEntries[1].u.pd_table.ref_cnt, 40000u * 64 / 4096 - 512);
  EXPECT_TRUE(model().sds.empty());  // programmed only when finished
  ASSERT_EQ(qfe_hmc_iw_finish_add_sd_reg(&q(), &info), QFE_SUCCESS);
  EXPECT_EQ(info.add_sd_virt_mem.va, nullptr);
  for (UINT32 j : {0u, 1u}) {
    ASSERT_EQ(model().sds.count(j), 1u);
    EXPECT_TRUE(model().sds[j].valid);
    EXPECT_FALSE(model().sds[j].direct);
    EXPECT_EQ(model().sds[j].address, sdEntries[j].u.pd_table.pd_page_addr.pa);
  }
  // Follows an address through the programmed registers and the PD page: page 600 is PD 600 - 512
  // = 88 of SD 1, and the offset of 8 bytes is kept.
  EXPECT_EQ(model().hostAddress(4096 * 600 + 8), sdEntries[1].u.pd_table.pd_entry[88].bp.addr.pa + 8);

  ASSERT_EQ(release(40000), QFE_SUCCESS);
  EXPECT_FALSE(sdEntries[0].valid || sdEntries[1].valid);
  EXPECT_FALSE(model().sds[0].valid || model().sds[1].valid);
  EXPECT_EQ(hmcInfo.sd_table.ref_cnt, 0u);
}

TEST_P(QfiwHmcObjects, AVfFunctionsRangeIsProgrammedInItsOwnRegisters) {
  // With is_pf false, the function id in the info picks the register set, so the SD appears under
  // {15, 0} and the PF's own SDs stay untouched.
  hmcInfo.hmc_fn_id = 15;
  qfe_hmc_iw_create_obj_info info = request(0, 64, 10, FALSE);
  ASSERT_EQ(qfe_create_iw_hmc_obj(&q(), &info), QFE_SUCCESS);
  ASSERT_EQ(qfe_hmc_iw_finish_add_sd_reg(&q(), &info), QFE_SUCCESS);
  EXPECT_TRUE(model().sds.empty());
  ASSERT_EQ(model().functionSds.count({15, 0}), 1u);
  EXPECT_TRUE((model().functionSds[{15, 0}].valid));
  ASSERT_EQ(release(10, FALSE), QFE_SUCCESS);
  EXPECT_FALSE((model().functionSds[{15, 0}].valid));
}

TEST_P(QfiwHmcObjects, ARangeMayEndAtTheTablesLastByteAndNotOneBeyond) {
  struct Case {
    UINT64 base;
    UINT32 start;
    UINT32 count;
    qfe_status_code status;
    UINT64 size = 64;
    UINT32 objects = 1;
  };
  // The first range ends exactly at 0x1000000 and the second one byte later, in SD 8, which does
  // not exist. In the last two, 2 * 2^63 wraps to 0, and 2^53 / 2^21 gives SD 2^32, which cut to
  // 32 bits would look like SD 0.
  const Case cases[] = {
      {0x1000000 - 64, 0, 1, QFE_SUCCESS},
      {0x1000000 - 63, 0, 1, QFE_ERR_INVALID_SD_INDEX},
      {0, 1, 1, QFE_ERR_INVALID_HMC_OBJ_INDEX},
      {0, 0, 2, QFE_ERR_INVALID_HMC_OBJ_COUNT},
      // Sizes from the firmware whose extent wraps 64 bits, or whose SD
      // number needs more than 32.
      {0, 0, 2, QFE_ERR_INVALID_SD_INDEX, UINT64{1} << 63, 2},
      {0, 1, 1, QFE_ERR_INVALID_SD_INDEX, UINT64{1} << 53, 2},
  };
  for (const Case& c : cases) {
    qfe_hmc_iw_create_obj_info info = request(c.base, c.size, c.objects);
    info.start_idx = c.start;
    // The requested count is set apart from the table's count, so that a case can ask for more
    // objects than exist.
    info.count = c.count;
    EXPECT_EQ(qfe_create_iw_hmc_obj(&q(), &info), c.status) << c.base;
    if (c.status == QFE_SUCCESS) {
      EXPECT_TRUE(sdEntries[7].valid);
      ASSERT_EQ(qfe_hmc_iw_finish_add_sd_reg(&q(), &info), QFE_SUCCESS);
      // Releasing the range leaves the table empty again for the cases after it.
      ASSERT_EQ(release(1), QFE_SUCCESS);
    }
  }
  EXPECT_TRUE(logged("qfe_create_iw_hmc_obj: returns error -50"));
}

TEST_P(QfiwHmcObjects, ARangeInSdsAlreadyValidListsNoneAndProgramsNothing) {
  qfe_hmc_iw_create_obj_info first = request(0, 64, 64);
  ASSERT_EQ(qfe_create_iw_hmc_obj(&q(), &first), QFE_SUCCESS);
  ASSERT_EQ(qfe_hmc_iw_finish_add_sd_reg(&q(), &first), QFE_SUCCESS);
  const unsigned writes = model().sdWrites;
  qfe_hmc_iw_create_obj_info again = request(0, 64, 64);
  ASSERT_EQ(qfe_create_iw_hmc_obj(&q(), &again), QFE_SUCCESS);
  EXPECT_EQ(again.add_sd_virt_mem.va, nullptr);
  EXPECT_EQ(again.add_sd_cnt, 0u);
  ASSERT_EQ(qfe_hmc_iw_finish_add_sd_reg(&q(), &again), QFE_SUCCESS);
  EXPECT_EQ(model().sdWrites, writes);
  // 64 objects of 64 bytes fill exactly one page, so both ranges share PD 0, and the second
  // creation adds a reference instead of a new page.
  EXPECT_EQ(sdEntries[0].u.pd_table.pd_entry[0].bp.ref_cnt, 2u);
  // The second use goes first; the SD stays until the first goes too.
  ASSERT_EQ(release(64), QFE_SUCCESS);
  EXPECT_TRUE(sdEntries[0].valid);
  ASSERT_EQ(release(64), QFE_SUCCESS);
  EXPECT_FALSE(sdEntries[0].valid);
}

TEST_P(QfiwHmcObjects, ACreationThatRunsOutOfDmaMemoryUndoesTheSdsBeforeTheFailingOne) {
  // PD 511 in SD 0 and PD 512 in SD 1: SD 0 takes its PD page and one
  // backing page, SD 1 finds no page left for its PD page.
  qfe_hmc_iw_create_obj_info info = request(0x200000 - 4096, 4096, 2);
  leaveDmaPages(2);
  EXPECT_EQ(qfe_create_iw_hmc_obj(&q(), &info), QFE_ERR_NO_MEMORY);
  EXPECT_FALSE(sdEntries[0].valid);
  EXPECT_FALSE(sdEntries[1].valid);
  EXPECT_EQ(hmcInfo.sd_table.ref_cnt, 0u);
  // When an SD cannot be set up, creation frees the list itself, so the caller has nothing to
  // finish.
  EXPECT_EQ(info.add_sd_virt_mem.va, nullptr);
  EXPECT_EQ(info.add_sd_cnt, 0u);
  EXPECT_EQ(sdEntries[0].u.pd_table.pd_page_addr.va, nullptr);
}

// Unlike a failing SD, a failing PD undoes the PDs already added but leaves the SD valid and
// listed. The caller must therefore still call a finish after the error, or the list would not be
// freed.
TEST_P(QfiwHmcObjects, APdThatCannotBeHadIsReportedAndItsSdsSiblingsGoBack) {
  // PDs 0 and 1 of SD 0: the PD page and PD 0 take the two pages left.
  qfe_hmc_iw_create_obj_info info = request(0, 4096, 2);
  leaveDmaPages(2);
  EXPECT_EQ(qfe_create_iw_hmc_obj(&q(), &info), QFE_ERR_NO_MEMORY);
  EXPECT_EQ(sdEntries[0].u.pd_table.ref_cnt, 0u);
  // The SD stays listed for the caller's finish, as does its PD page.
  EXPECT_TRUE(sdEntries[0].valid);
  EXPECT_EQ(info.add_sd_cnt, 1u);
  ASSERT_EQ(qfe_hmc_iw_finish_add_sd_noreg(&q(), &info), QFE_SUCCESS);
  giveDmaBack();
  // The release succeeds although none of its PDs is valid any more, and it takes down the SD left
  // behind.
  ASSERT_EQ(release(2), QFE_SUCCESS);
  EXPECT_FALSE(sdEntries[0].valid);
}

TEST_P(QfiwHmcObjects, RequestsWithoutTheirRecordsAreRefused) {
  qfe_hmc_iw_create_obj_info info = request(0, 64, 1);
  info.rsrc_type = 15;  // past the 15 object types
  EXPECT_EQ(qfe_create_iw_hmc_obj(&q(), &info), QFE_ERR_INVALID_HMC_OBJ_INDEX);
  EXPECT_EQ(qfe_create_iw_hmc_obj(&q(), nullptr), QFE_ERR_BAD_PTR);
  hmcInfo.signature = 0;
  // The type is made valid again so that the cleared signature is the one thing wrong with the
  // request.
  info.rsrc_type = 1;
  EXPECT_EQ(qfe_create_iw_hmc_obj(&q(), &info), QFE_ERR_BAD_PTR);
  EXPECT_TRUE(logged("qfe_create_iw_hmc_obj: bad hmc_info->signature"));
  qfe_hmc_iw_del_obj_info del{};
  EXPECT_EQ(qfe_iw_finish_del_sd_reg(&q(), &del), QFE_ERR_BAD_PTR);
  EXPECT_TRUE(logged("qfe_iw_finish_del_sd_reg: bad hmc_info ptr"));
}

TEST_P(QfiwHmcObjects, ADeletionPastTheTableIsRefusedBeforeItsPdsAreLookedAt) {
  // Two objects do exist, so the index and count are in order. The second one starts at 0x1000000,
  // in SD 8, and the delete must stop there without building a list.
  hmcObjects[1] = {0x1000000 - 64, 2, 2, 64};
  qfe_hmc_iw_del_obj_info del{};
  del.hmc_info = &hmcInfo;
  del.rsrc_type = 1;
  del.count = 2;
  del.is_pf = TRUE;
  EXPECT_EQ(qfe_del_iw_hmc_obj(&q(), &del), QFE_ERR_INVALID_SD_INDEX);
  EXPECT_EQ(del.del_sd_virt_mem.va, nullptr);
}

TEST_P(QfiwHmcObjects, TheFinishesWithoutRegistersOnlyFreeTheirLists) {
  qfe_hmc_iw_create_obj_info info = request(0, 64, 10);
  ASSERT_EQ(qfe_create_iw_hmc_obj(&q(), &info), QFE_SUCCESS);
  ASSERT_EQ(qfe_hmc_iw_finish_add_sd_noreg(&q(), &info), QFE_SUCCESS);
  EXPECT_EQ(info.add_sd_virt_mem.va, nullptr);
  qfe_hmc_iw_del_obj_info del{};
  del.hmc_info = &hmcInfo;
  del.rsrc_type = 1;
  del.count = 10;
  del.is_pf = TRUE;
  ASSERT_EQ(qfe_del_iw_hmc_obj(&q(), &del), QFE_SUCCESS);
  ASSERT_EQ(qfe_iw_finish_del_sd_noreg(&q(), &del), QFE_SUCCESS);
  // The PD page is already freed by the delete, while the register model has seen no SD at all
  // from either finish.
  EXPECT_EQ(sdEntries[0].u.pd_table.pd_page_addr.va, nullptr);
  EXPECT_TRUE(model().sds.empty());
}

// A TEST_P body runs only through an instantiation, so each of the two suites needs its own line.
INSTANTIATE_TEST_SUITE_P(Modes, QfiwFpm, QFIW_MODES);
INSTANTIATE_TEST_SUITE_P(Modes, QfiwHmcObjects, QFIW_MODES);

}  // namespace
}  // namespace oxltest
