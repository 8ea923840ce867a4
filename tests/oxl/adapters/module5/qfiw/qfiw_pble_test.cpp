// The PBLE pool on the driver's DMA memory, in both modes: its layout by
// PBLE count, chunks backed by PD pages (the 2 MB direct SD the driver
// cannot give falls back to a paged one), the first chunk's move off an
// unaligned base, a full pool, the look-ups' bounds, the pages given back,
// and the VF side and the PF's work for a VF.
#include <vector>

#include "oxl/adapters/module5/qfiw/qfiw_pble.h"
#include "tests/oxl/adapters/module5/qfiw/qfiw_test.h"

namespace oxltest {
namespace {

// Drives the PBLE pool through a device whose HMC tables live in the test, so a test can choose
// the object's size and base and then compare chunk tables, SD and PD entries and the register
// model. Tests of the device's own pool call pool() first, because it points the device at these
// tables, and then the driver's init, which splits the object between the two chunk sizes.
// Allocation after that backs chunks page by page, while on the VF side the test hands in the
// backing page itself. TearDown deletes the pool while the tables it works on still exist.
class QfiwPble : public QfiwTest {
 public:
  // A PF device whose own info has `pbles` PBLEs at `base` in `sds` SDs.
  void pool(UINT32 pbles, UINT64 base, UINT32 sds = 4) {
    // A failed ASSERT returns from this helper only, not from the test that called it, so later
    // failures in the same test may just follow from this one.
    ASSERT_EQ(initDevice(), QFE_SUCCESS);
    ownHmcInfo(sds);
    hmcObjects[QFIW_HMC_IW_PBLE] = {base, pbles, pbles, 8};
    pble = {};
    // Each type gets half the PBLEs, in chunks of 512 or of 32, which gives pbles / 1024 and pbles
    // / 64 chunks. For 0x2000 PBLEs that is 8 and 128; the extra entry keeps the arrays from being
    // empty for small pools and lets a test look one past the last chunk.
    chunks4k.assign(pbles / 1024 + 1, {});
    chunks256.assign(pbles / 64 + 1, {});
    pble.type_info[QFIW_PBLE_4K].chunk_info = chunks4k.data();
    pble.type_info[QFIW_PBLE_256].chunk_info = chunks256.data();
    dev.pble_info = &pble;
  }
  // The pool's pages go back before the harness counts what is left.
  void TearDown() override {
    // The pointer is still null if device initialisation failed early, and then there is no pool
    // to delete.
    if (dev.hmc_info != nullptr) qfiw_pf_hmc_delete_pble_objects(&dev);
    QfiwTest::TearDown();
  }
  qfiw_pble_type_info& type(UINT32 t) { return pble.type_info[t]; }
  // Reads the paged side of the SD entry; `rel` counts 4 KB pages from the start of that SD.
  qfe_hmc_pd_entry& pd(UINT32 sd, UINT32 rel) { return sdEntries[sd].u.pd_table.pd_entry[rel]; }
  sim::HmcRegisters& model() { return *platform.pf0.hmc; }

  qfiw_hmc_pble_info pble{};
  std::vector<qfiw_pble_chunk_info> chunks4k, chunks256;
};

TEST_P(QfiwPble, ThePoolSplitsItsObjectBetweenTheTwoChunkSizes) {
  // Half of 0x80000 is 0x40000 PBLEs: 512 chunks of 512, then 8192 chunks of 32 starting at index
  // 0x40000.
  pool(0x80000, 0);
  ASSERT_EQ(qfiw_hmc_init_pble(&dev), QFE_SUCCESS);
  EXPECT_EQ(pble.signature, 0x50495347u);
  EXPECT_EQ(type(QFIW_PBLE_4K).max_chunk_cnt, 512u);
  EXPECT_EQ(type(QFIW_PBLE_4K).first_fpm_idx, 0u);
  EXPECT_EQ(type(QFIW_PBLE_4K).chunk_size, 512u);
  EXPECT_EQ(type(QFIW_PBLE_256).max_chunk_cnt, 8192u);
  EXPECT_EQ(type(QFIW_PBLE_256).first_fpm_idx, 0x40000u);
  EXPECT_EQ(type(QFIW_PBLE_256).chunk_size, 32u);
  EXPECT_EQ(type(QFIW_PBLE_256).last_added_chunk, 0xFFFFFFFFu);
  // Half of 0x80200 is 0x40100, which makes 512.5 large chunks, so the count cannot be split
  // evenly and init refuses it.
  hmcObjects[QFIW_HMC_IW_PBLE].cnt = 0x80200;
  EXPECT_EQ(qfiw_hmc_init_pble(&dev), QFE_ERR_INVALID_SIZE);
  EXPECT_TRUE(logged("qfiw_hmc_init_pble: wrong chunk cnt calculation"));
}

TEST_P(QfiwPble, AnAlignedObjectsFirstChunkFallsBackFromADirectSdToAPagedOne) {
  pool(0x2000, 0);
  ASSERT_EQ(qfiw_hmc_init_pble(&dev), QFE_SUCCESS);
  // Starting from 9 proves that the call wrote the 0 expected below.
  UINT32 idx = 9;
  ASSERT_EQ(qfiw_pf_hmc_allocate_pble(&dev, QFIW_PBLE_4K, &idx), QFE_SUCCESS);
  EXPECT_EQ(idx, 0u);
  EXPECT_EQ(sdEntries[0].entry_type, QFE_SD_TYPE_PAGED);
  EXPECT_EQ(type(QFIW_PBLE_4K).first_fpm_idx, 0u);
  EXPECT_EQ(type(QFIW_PBLE_4K).max_chunk_cnt, 8u);
  EXPECT_EQ(chunks4k[0].start_va, reinterpret_cast<uintptr_t>(pd(0, 0).bp.addr.va));
  EXPECT_TRUE(chunks4k[0].inuse && chunks4k[0].bp_valid);
  ASSERT_EQ(model().sds.count(0), 1u);
  EXPECT_FALSE(model().sds[0].direct);
  EXPECT_EQ(model().hostAddress(0), pd(0, 0).bp.addr.pa);
}

TEST_P(QfiwPble, TheFirstChunkMovesOffAnUnalignedBaseAndItsPageFollows) {
  pool(0x2000, 0x1000);
  ASSERT_EQ(qfiw_hmc_init_pble(&dev), QFE_SUCCESS);
  UINT32 idx = 9;
  ASSERT_EQ(qfiw_pf_hmc_allocate_pble(&dev, QFIW_PBLE_4K, &idx), QFE_SUCCESS);
  EXPECT_EQ(idx, 0u);
  // One chunk of 512 PBLEs is 4096 bytes, so the object's base of 0x1000 puts the moved chunk at
  // byte 0x2000. The chunk count drops from 8 to 6 with the move, but the index returned to the
  // caller is still 0.
  EXPECT_EQ(type(QFIW_PBLE_4K).first_fpm_idx, 512u);
  EXPECT_EQ(type(QFIW_PBLE_4K).max_chunk_cnt, 6u);
  EXPECT_EQ(chunks4k[0].first_pble_idx, 512u);
  // The chunk's host page is the one the hardware finds for its first PBLE.
  const UINT64 fpm = 0x1000 + 512 * 8;
  // Byte 0x2000 lies in the third 4 KB page of SD 0, hence page descriptor 2 and not 0.
  EXPECT_EQ(chunks4k[0].start_va, reinterpret_cast<uintptr_t>(pd(0, 2).bp.addr.va));
  EXPECT_EQ(model().hostAddress(fpm), pd(0, 2).bp.addr.pa);
}

TEST_P(QfiwPble, AMoveThatWouldTakeMoreChunksThanTheTypeHasIsRefused) {
  // 1024 PBLEs leave the large type a single chunk, fewer than the two the move costs in the test
  // above.
  pool(1024, 0x1000);
  ASSERT_EQ(qfiw_hmc_init_pble(&dev), QFE_SUCCESS);
  UINT32 idx = 0;
  EXPECT_EQ(qfiw_pf_hmc_allocate_pble(&dev, QFIW_PBLE_4K, &idx), QFE_ERR_BACKING_PAGE_ERROR);
  // The refusal must come before the bookkeeping changes: count and first index still hold what
  // init gave them.
  EXPECT_EQ(type(QFIW_PBLE_4K).max_chunk_cnt, 1u);
  EXPECT_EQ(type(QFIW_PBLE_4K).first_fpm_idx, 0u);
}

TEST_P(QfiwPble, AFullPoolRefusesAndAFreedChunkComesBack) {
  // Half of 4096 PBLEs makes four large chunks, so valid indexes are 0 to 3 and 4 is the first one
  // refused.
  pool(4096, 0);
  ASSERT_EQ(qfiw_hmc_init_pble(&dev), QFE_SUCCESS);
  for (UINT32 i = 0; i < 4; ++i) {
    UINT32 idx = 9;
    ASSERT_EQ(qfiw_pf_hmc_allocate_pble(&dev, QFIW_PBLE_4K, &idx), QFE_SUCCESS);
    EXPECT_EQ(idx, i);
  }
  UINT32 idx = 9;
  EXPECT_EQ(qfiw_pf_hmc_allocate_pble(&dev, QFIW_PBLE_4K, &idx), QFE_ERR_NO_PBLCHUNKS_AVAILABLE);
  UINT64 va = 0;
  UINT32 first = 0;
  EXPECT_EQ(qfiw_pfvf_hmc_free_pble(&dev, QFIW_PBLE_4K, 4), QFE_ERR_INVALID_PBLE_INDEX);
  EXPECT_EQ(qfiw_pf_hmc_pble_get_va(&dev, QFIW_PBLE_4K, 4, &va), QFE_ERR_INVALID_PBLE_INDEX);
  EXPECT_EQ(qfiw_pf_hmc_pble_get_first_fpm_index(&dev, QFIW_PBLE_4K, 4, &first), QFE_ERR_INVALID_PBLE_INDEX);
  EXPECT_TRUE(logged("pble_get_first_fpm_index: invalid pble index 0x4"));
  ASSERT_EQ(qfiw_pf_hmc_pble_get_va(&dev, QFIW_PBLE_4K, 3, &va), QFE_SUCCESS);
  // Chunk 3 starts at PBLE 1536, byte 12288, which is page 3 of the SD.
  EXPECT_EQ(va, reinterpret_cast<uintptr_t>(pd(0, 3).bp.addr.va));
  ASSERT_EQ(qfiw_pf_hmc_pble_get_first_fpm_index(&dev, QFIW_PBLE_4K, 3, &first), QFE_SUCCESS);
  EXPECT_EQ(first, 3u * 512);
  ASSERT_EQ(qfiw_pfvf_hmc_free_pble(&dev, QFIW_PBLE_4K, 3), QFE_SUCCESS);
  // The other three chunks are still in use, so the search has to find the freed one.
  ASSERT_EQ(qfiw_pf_hmc_allocate_pble(&dev, QFIW_PBLE_4K, &idx), QFE_SUCCESS);
  EXPECT_EQ(idx, 3u);
}

TEST_P(QfiwPble, OneFourKilobytePageHoldsSixteenSmallChunks) {
  pool(0x2000, 0);
  ASSERT_EQ(qfiw_hmc_init_pble(&dev), QFE_SUCCESS);
  UINT32 idx = 9;
  ASSERT_EQ(qfiw_pf_hmc_allocate_pble(&dev, QFIW_PBLE_256, &idx), QFE_SUCCESS);
  EXPECT_EQ(idx, 0u);
  EXPECT_EQ(type(QFIW_PBLE_256).last_added_chunk, 15u);
  // The small chunks start at PBLE 4096, byte 0x8000, which is page 8. Each takes 32 * 8 = 256
  // bytes, so the first allocation backs chunks 0 to 15 at once.
  const UINT64 page = reinterpret_cast<uintptr_t>(pd(0, 8).bp.addr.va);
  for (UINT32 c : {0u, 1u, 15u}) {
    EXPECT_EQ(chunks256[c].start_va, page + 256 * c) << c;
    EXPECT_EQ(chunks256[c].first_pble_idx, 4096 + 32 * c) << c;
  }
  // Chunk 16 would need the next page, which has not been added yet.
  EXPECT_FALSE(chunks256[16].bp_valid);
}

TEST_P(QfiwPble, DeletingThePoolInvalidatesItsPdsClearsItsSdsAndFreesThePages) {
  pool(0x2000, 0x1000);
  ASSERT_EQ(qfiw_hmc_init_pble(&dev), QFE_SUCCESS);
  UINT32 idx = 0;
  ASSERT_EQ(qfiw_pf_hmc_allocate_pble(&dev, QFIW_PBLE_4K, &idx), QFE_SUCCESS);
  ASSERT_EQ(qfiw_pf_hmc_allocate_pble(&dev, QFIW_PBLE_256, &idx), QFE_SUCCESS);
  ASSERT_EQ(qfiw_pf_hmc_delete_pble_objects(&dev), QFE_SUCCESS);
  EXPECT_FALSE(sdEntries[0].valid);
  EXPECT_FALSE(model().sds[0].valid);
  // One invalidation for each of the two pages in use. The first names page descriptor 2, at bit
  // 16, where the moved large chunk had its page.
  EXPECT_EQ(model().pdInvalidations.size(), 2u);
  EXPECT_EQ(model().pdInvalidations[0], 2u << 16);
  EXPECT_EQ(sdEntries[0].u.pd_table.pd_entry, nullptr);
  EXPECT_EQ(hmcInfo.sd_table.ref_cnt, 0u);
}

TEST_P(QfiwPble, AVfsDirectPageBacksFiveHundredTwelveChunksAndItsSearchWraps) {
  pool(0x80000, 0);
  ASSERT_EQ(qfiw_hmc_init_pble(&dev), QFE_SUCCESS);
  // The addresses are made up: the checks below use them only for arithmetic. 0x200000 bytes hold
  // 512 chunks of 4096, exactly the number this type has.
  qfe_dma_mem bp{reinterpret_cast<void*>(0x40000000), 0x12340000, 0x200000};
  UINT32 where = 9;
  ASSERT_EQ(qfiw_vf_hmc_add_bp(&dev, &bp, QFE_SD_TYPE_DIRECT, QFIW_PBLE_4K, &where), QFE_SUCCESS);
  EXPECT_EQ(where, 0u);
  EXPECT_EQ(type(QFIW_PBLE_4K).last_added_chunk, 511u);
  EXPECT_EQ(chunks4k[511].start_va, 0x40000000u + 511 * 4096);
  // The first page already backs chunks 0 to 511, so a second one has no chunk left to serve.
  EXPECT_EQ(qfiw_vf_hmc_add_bp(&dev, &bp, QFE_SD_TYPE_DIRECT, QFIW_PBLE_4K, &where), QFE_ERR_BACKING_PAGE_ERROR);
  // Starts the search at the last chunk, so the first call takes 511 and the next has to wrap
  // round to 0.
  type(QFIW_PBLE_4K).next_avail = 511;
  UINT32 first = 0;
  UINT64 va = 0;
  UINT32 idx = 0;
  ASSERT_EQ(qfiw_vf_hmc_allocate_pble(&dev, QFIW_PBLE_4K, &first, &va, &idx), QFE_SUCCESS);
  EXPECT_EQ(idx, 511u);
  ASSERT_EQ(qfiw_vf_hmc_allocate_pble(&dev, QFIW_PBLE_4K, &first, &va, &idx), QFE_SUCCESS);
  EXPECT_EQ(idx, 0u);
  EXPECT_EQ(va, 0x40000000u);
  // Unlike the PF's allocation, the VF's does not add a page of its own, and no page was given for
  // this type.
  EXPECT_EQ(qfiw_vf_hmc_allocate_pble(&dev, QFIW_PBLE_256, &first, &va, &idx), QFE_ERR_BACKING_PAGE_ERROR);
  EXPECT_TRUE(logged("qfiw_vf_hmc_allocate_pble: backing page no valid"));
  for (qfe_hmc_sd_entry& sd : sdEntries) sd.valid = false;  // the VF's pages are not ours to free
}

TEST_P(QfiwPble, ThePfSetsUpAVfsInfoAndItsPbleBackingPages) {
  bringUp();
  qfe_hmc_info vf{};
  std::array<qfe_hmc_obj_info, 15> objects{};
  std::vector<qfe_hmc_sd_entry> sds(2);
  vf.hmc_obj = objects.data();
  vf.sd_table.sd_entry = sds.data();
  dev.vf_hmc_info[4] = &vf;
  std::array<UINT32, 15> counts{};
  counts[QFIW_HMC_IW_PBLE] = 1024;
  EXPECT_EQ(qfiw_pf_init_vfhmc(&dev, 15, counts.data()), QFE_ERR_INVALID_HMCFN_ID);
  // Function ids map to slots by subtracting 16: id 20 uses slot 4 and id 47 would use slot 31.
  // Filling slot 31 shows that 47 is refused for its range and not for a null entry.
  dev.vf_hmc_info[31] = &vf;
  EXPECT_EQ(qfiw_pf_init_vfhmc(&dev, 47, counts.data()), QFE_ERR_INVALID_HMCFN_ID);
  ASSERT_EQ(qfiw_pf_init_vfhmc(&dev, 20, counts.data()), QFE_SUCCESS);
  EXPECT_EQ(objects[QFIW_HMC_IW_PBLE].cnt, 1024u);
  vf.sd_table.sd_cnt = 2;

  Dma page = dma(4096);
  // For a paged SD the index 5 counts 4 KB pages, so the page answers for HMC bytes from 5 * 4096
  // on.
  ASSERT_EQ(qfiw_pf_configure_vf_bp_for_pbles(&dev, 20, QFE_SD_TYPE_PAGED, 5, page.pa), QFE_SUCCESS);
  EXPECT_TRUE(sds[0].valid);
  EXPECT_EQ(model().hostAddress(5 * 4096 + 16), page.pa + 16);
  EXPECT_EQ(qfiw_pf_configure_vf_bp_for_pbles(&dev, 20, QFE_SD_TYPE_PAGED, 5, page.pa),
            QFE_ERR_INVALID_PAGE_DESC_INDEX);
  // For a direct SD the index names the SD itself. SD 0 is paged by now, so this one takes SD 1.
  ASSERT_EQ(qfiw_pf_configure_vf_bp_for_pbles(&dev, 20, QFE_SD_TYPE_DIRECT, 1, page.pa), QFE_SUCCESS);
  EXPECT_EQ(qfiw_pf_configure_vf_bp_for_pbles(&dev, 20, QFE_SD_TYPE_DIRECT, 1, page.pa), QFE_ERR_INVALID_SD_INDEX);
  ASSERT_EQ(qfiw_pf_unconfigure_vf_pble_bp(&dev, 20), QFE_SUCCESS);
  EXPECT_FALSE(model().sds[0].valid);
  EXPECT_FALSE(model().sds[1].valid);
  // Only the paged SD has a page descriptor to invalidate; the direct one is just cleared.
  EXPECT_EQ(model().pdInvalidations, std::vector<UINT32>{5u << 16});
  EXPECT_EQ(qfiw_pf_unconfigure_vf_pble_bp(&dev, 15), QFE_ERR_INVALID_HMCFN_ID);
}

// A TEST_P body runs only through an instantiation, so the tests above run once for each value in
// QFIW_MODES.
INSTANTIATE_TEST_SUITE_P(Modes, QfiwPble, QFIW_MODES);

}  // namespace
}  // namespace oxltest
