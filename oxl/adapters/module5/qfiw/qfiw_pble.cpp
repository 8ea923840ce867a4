/*
 * Hands out physical buffer list entries (PBLEs) in two chunk sizes, 4 KB and 256 bytes, and backs
 * them with host memory through the segment and page descriptors of the host memory cache.
 * qfiw_hmc_init_pble comes first, because it splits the PBLE object between the two types whose
 * counters the other steps share. On the PF, allocation adds backing when it reaches a chunk
 * without it. A VF adds its own pages with qfiw_vf_hmc_add_bp before allocating, and the PF enters
 * those pages in the hardware by physical address. Chunks gain backing strictly in index order, so
 * last_added_chunk alone tells where the next step starts.
 */
#include "oxl/adapters/module5/qfiw/qfiw_pble.h"

#include <initializer_list>

#include "oxl/adapters/module5/qfiw/qfe_iw_hmc.h"
#include "oxl/adapters/module5/qfiw/qfiw.h"
#include "oxl/adapters/module5/qfiw/qfiw_osdep.h"

namespace {

// Stands for "nothing backed yet" in last_added_chunk. Adding 1 wraps it to 0, so the first
// backing step starts at chunk 0 without a special case.
constexpr UINT32 kNoChunk = 0xFFFFFFFF;
constexpr UINT64 kPbleBytes = 8;
constexpr UINT64 kPageBytes = 4096;
constexpr UINT64 kSdBytes = 0x200000;
// 512 PBLEs of 8 bytes fill one 4096-byte page; the 32 of the small type below take 256 bytes, so
// 16 small chunks share a page.
constexpr UINT32 k4kChunkPbles = 512;
constexpr UINT32 k256ChunkPbles = 32;

bool devOk(const qfiw_dev* dev) { return dev != nullptr && dev->dev_uk.signature == QFIW_DEV_SIGNATURE; }

// The type's record, or NULL for a type the pool does not have.
qfiw_pble_type_info* typeOf(qfiw_dev* dev, UINT32 chunk_size) {
  if (dev == nullptr || dev->pble_info == nullptr || chunk_size >= QFIW_PBLE_MAX) return nullptr;
  return &dev->pble_info->type_info[chunk_size];
}

// The chunk at idx of the type; NULL (after the operation's message) when
// there is none.
qfiw_pble_chunk_info* chunkAt(qfiw_dev* dev, UINT32 chunk_size, UINT32 idx, const char* message, const char* caller) {
  // The message must be a format that takes the caller's name and then the index, since both are
  // passed to it here. The bound is max_chunk_cnt, not the number of backed chunks, so an index
  // without backing passes.
  qfiw_pble_type_info* t = typeOf(dev, chunk_size);
  if (t == nullptr || idx >= t->max_chunk_cnt || t->chunk_info == nullptr) {
    qfe_debug(nullptr, 0, message, caller, idx);
    return nullptr;
  }
  return &t->chunk_info[idx];
}

// The PBLE SD range of an HMC info, inclusive, cut at the table's end.
struct SdRange {
  UINT32 first;
  UINT32 end;  // exclusive
};

// Shared by the teardown paths, which skip the SDs in the range that are not valid.
SdRange pbleSds(const qfe_hmc_info* info) {
  const qfe_hmc_obj_info& o = info->hmc_obj[QFIW_HMC_IW_PBLE];
  const UINT64 bytes = UINT64{o.cnt} * o.size;
  // With no PBLEs the base itself serves as the last byte, as base - 1 would fall into the
  // preceding SD or wrap below zero.
  const UINT64 last = bytes == 0 ? o.base : o.base + bytes - 1;
  UINT32 end = static_cast<UINT32>((last >> QFE_HMC_SD_SHIFT) + 2);
  // The end computed above can lie past the table, so this cut is what keeps the callers' loops
  // inside sd_entry.
  if (end > info->sd_table.sd_cnt) end = info->sd_table.sd_cnt;
  return {static_cast<UINT32>(o.base >> QFE_HMC_SD_SHIFT), end};
}

// The first PBLE the next backing step of the type covers.
UINT32 nextFirstPble(const qfiw_pble_type_info* t) { return (t->last_added_chunk + 1) * t->chunk_size + t->first_fpm_idx; }

// Cuts a backing step's count to the chunks the type has left:
// QFE_ERR_BACKING_PAGE_ERROR when a 4 KB type's page does not fit exactly.
qfe_status_code fitCount(const qfiw_pble_type_info* t, UINT32 chunk_size, UINT32* count) {
  // Wraps to 0 when nothing is backed yet. Example for the 256-byte type: 64 chunks with chunk 55
  // the last added give next = 56 and rest = 8, so a page's 16 chunks are cut to 8. The same
  // shortage in the 4 KB type is an error instead.
  const UINT32 next = t->last_added_chunk + 1;
  if (next > t->max_chunk_cnt) return QFE_ERR_BACKING_PAGE_ERROR;
  const UINT32 rest = t->max_chunk_cnt - next;
  if (*count < rest) return QFE_SUCCESS;
  if (chunk_size == QFIW_PBLE_4K && *count != rest) return QFE_ERR_BACKING_PAGE_ERROR;
  *count = rest;
  return QFE_SUCCESS;
}

// Expects a count already passed through fitCount, because chunk_info is indexed here without a
// bound check. With first_fpm_idx 2048 and 32-PBLE chunks, chunk 3 gets first_pble_idx 3 * 32 +
// 2048 = 2144, and each following chunk starts 256 bytes further in host memory.
void addChunks(qfiw_pble_type_info* t, UINT64 start, UINT32 count) {
  for (UINT32 i = 0; i < count; ++i) {
    const UINT32 c = t->last_added_chunk + 1 + i;
    qfiw_pble_chunk_info& chunk = t->chunk_info[c];
    chunk.start_va = start + UINT64{i} * kPbleBytes * t->chunk_size;
    chunk.first_pble_idx = c * t->chunk_size + t->first_fpm_idx;
    chunk.bp_valid = TRUE;
    chunk.inuse = FALSE;
  }
  // Starting from kNoChunk the sum wraps as well: 0xFFFFFFFF + 16 gives 15, the index of the last
  // of 16 chunks.
  t->last_added_chunk += count;
}

UINT64 vaOf(void* va) { return static_cast<UINT64>(reinterpret_cast<uintptr_t>(va)); }

// The PD descriptor of entry `rel` in a paged SD's PD page.
void writeDescriptor(qfe_hmc_sd_entry& sd, UINT32 rel, UINT64 value) {
  // Descriptors are 8 bytes each, so entry 3 lies at byte 24 of the PD page. The copy service is
  // used because the page is DMA memory that the hardware reads.
  qfe_memcpy_wj(static_cast<UINT8*>(sd.u.pd_table.pd_page_addr.va) + rel * sizeof value, &value, sizeof value,
                QFE_NONDMA_TO_DMA);
}

// A paged SD given up: its valid PDs' descriptors cleared, then the PDs
// invalidated (with `freePages` their backing pages freed and the PDs
// dropped), the PD array and page freed, and the SD cleared in the
// registers so the hardware no longer reads the page.
void dropPagedSd(qfe_hw* hw, qfe_hmc_sd_entry& sd, UINT32 j, bool is_pf, UINT32 fn, bool freePages) {
  qfe_hmc_pd_table& table = sd.u.pd_table;
  for (UINT32 rel = 0; table.pd_entry != nullptr && rel < QFE_HMC_PD_CNT_IN_SD; ++rel) {
    qfe_hmc_pd_entry& pd = table.pd_entry[rel];
    if (!pd.valid) continue;
    // Cleared before the invalidation: were the order reversed, the hardware could fetch the old
    // descriptor again after dropping its cached copy.
    writeDescriptor(sd, rel, 0);
    qfe_iw_invalidate_pd(hw, is_pf, fn, j, rel);
    // Without freePages the backing pages belong to the VF. The PF recorded just their physical
    // addresses in qfiw_pf_configure_vf_bp_for_pbles, so it has no buffer of its own to free.
    if (!freePages) continue;
    qfe_free_dma_mem(hw, &pd.bp.addr);
    pd.valid = false;
    if (table.ref_cnt != 0) --table.ref_cnt;
  }
  // When pages are freed, the array goes once the last PD reference is dropped. Otherwise the
  // count was not lowered above, so it is not consulted and the array goes at once.
  if ((!freePages || table.ref_cnt == 0) && table.pd_entry != nullptr) {
    qfe_free_virt_mem(hw, &table.pd_entry_virt_mem);
    table.pd_entry = nullptr;
  }
  // Must precede the freeing of the PD page, which the hardware reaches through this SD until the
  // entry is cleared.
  qfe_iw_program_sd(hw, is_pf, fn, 0, j, QFE_IW_SD_CLEAR_PAGED);
  qfe_free_dma_mem(hw, &table.pd_page_addr);
}

}  // namespace

// Needs the HMC info with its object counts already set up, and dev->pble_info supplied by the
// caller. It fills in the counters of both types but not their chunk_info arrays; the allocators
// refuse a type that has chunks and no array.
qfe_status_code qfiw_hmc_init_pble(qfiw_dev* dev) {
  if (!devOk(dev)) {
    qfe_debug(nullptr, 0, "%s: qfiw_hmc_init_pble: bad dev ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  qfe_hmc_info* info = qfiw_device_hmc_info(dev);
  if (info == nullptr && !dev->is_pf) {
    qfe_debug(nullptr, 0, "%s: qfiw_hmc_init_pble: invalid hmc_fn_id 0x%x\n", __func__, dev->hmc_fn_id);
    return QFE_ERR_INVALID_HMCFN_ID;
  }
  if (info == nullptr || info->signature != QFE_HMC_INFO_SIGNATURE || info->hmc_obj == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_hmc_init_pble: bad hmc_info->signature\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (dev->pble_info == nullptr) return QFE_ERR_BAD_PTR;
  const UINT32 n = info->hmc_obj[QFIW_HMC_IW_PBLE].cnt;
  // Holds only when the count is a multiple of 1024, zero included. 4096 passes: (4 * 16 + 64) *
  // 32 = 4096. 4160 fails: (64 + 65) * 32 = 4128.
  if (n != ((n >> 10) * 16 + (n >> 6)) * 32) {
    qfe_debug(nullptr, 0, "%s: qfiw_hmc_init_pble: wrong chunk cnt calculation\n", __func__);
    return QFE_ERR_INVALID_SIZE;
  }
  qfiw_hmc_pble_info* pool = dev->pble_info;
  pool->signature = QFIW_PBLE_INFO_SIGNATURE;
  qfiw_pble_type_info& t4k = pool->type_info[QFIW_PBLE_4K];
  t4k.first_fpm_idx = 0;
  // Each 1024 PBLEs give one 4 KB chunk (512 PBLEs) and sixteen 256-byte chunks (16 * 32 = 512),
  // so each type gets half of the object. For 4096 PBLEs that is 4 large chunks at indexes 0 to
  // 2047 and 64 small ones from 2048 on.
  t4k.max_chunk_cnt = n >> 10;
  t4k.chunk_size = k4kChunkPbles;
  qfiw_pble_type_info& t256 = pool->type_info[QFIW_PBLE_256];
  t256.first_fpm_idx = (n >> 10) << 9;
  t256.max_chunk_cnt = n >> 6;
  t256.chunk_size = k256ChunkPbles;
  for (qfiw_pble_type_info* t : {&t4k, &t256}) {
    t->next_avail = 0;
    t->last_added_chunk = kNoChunk;
  }
  return QFE_SUCCESS;
}

// Takes the lowest free chunk and returns just its index; the address and the FPM index come from
// the two getters below.
qfe_status_code qfiw_pf_hmc_allocate_pble(qfiw_dev* dev, UINT32 chunk_size, UINT32* idx) {
  if (!devOk(dev)) {
    qfe_debug(nullptr, 0, "%s: qfiw_pf_hmc_allocate_pble: bad dev ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  qfiw_pble_type_info* t = typeOf(dev, chunk_size);
  if (t == nullptr || (t->max_chunk_cnt != 0 && t->chunk_info == nullptr)) return QFE_ERR_BAD_PTR;
  // A first-fit scan. A chunk is marked in use only once it is backed, and backing grows in index
  // order, so a free chunk found here without backing is the very next one that a backing step
  // adds.
  UINT32 c = 0;
  while (c < t->max_chunk_cnt && t->chunk_info[c].inuse) ++c;
  if (c == t->max_chunk_cnt) return QFE_ERR_NO_PBLCHUNKS_AVAILABLE;
  if (!t->chunk_info[c].bp_valid) {
    qfe_status_code status = qfiw_pf_hmc_add_bp_for_pble(dev, chunk_size);
    if (status != QFE_SUCCESS) return status;
    // A moved first chunk may leave fewer chunks than the one chosen.
    if (c >= t->max_chunk_cnt || !t->chunk_info[c].bp_valid) return QFE_ERR_BACKING_PAGE_ERROR;
  }
  if (idx != nullptr) *idx = c;
  t->chunk_info[c].inuse = TRUE;
  return QFE_SUCCESS;
}

// Backs the next run of chunks of one type in four steps: find the SD and PD of the first PBLE not
// yet covered, create whichever is missing, enter a new SD in the hardware, then record as many
// chunks as the page or segment still holds.
qfe_status_code qfiw_pf_hmc_add_bp_for_pble(qfiw_dev* dev, UINT32 chunk_size) {
  qfiw_pble_type_info* t = typeOf(dev, chunk_size);
  qfe_hmc_info* info = dev != nullptr ? qfiw_device_hmc_info(dev) : nullptr;
  if (t == nullptr || info == nullptr || info->hmc_obj == nullptr || info->sd_table.sd_entry == nullptr)
    return QFE_ERR_BAD_PTR;
  const qfe_hmc_obj_info& o = info->hmc_obj[QFIW_HMC_IW_PBLE];
  UINT32 first = nextFirstPble(t);
  // True at most for the type's first step. The move below makes first_fpm_idx nonzero, so a retry
  // after a later failure does not move the base a second time.
  if (first == 0 && o.base % kSdBytes != 0) {
    // The 4 KB type's first chunk moves up to the next page boundary.
    const UINT32 k = static_cast<UINT32>((kPageBytes - o.base % kPageBytes) / kPbleBytes);
    // Example: a base 4000 bytes into a page gives k = 96 / 8 = 12 and lost = 1. Every chunk then
    // starts 12 PBLEs later, and giving up a chunk at the end keeps the type from running into the
    // PBLEs of the 256-byte type.
    const UINT32 lost = (k >> 9) + 1;
    if (t->max_chunk_cnt < lost) {
      qfe_debug(nullptr, 0, "%s: pf_hmc_add_bp_for_pble: base move leaves no chunk\n", __func__);
      return QFE_ERR_BACKING_PAGE_ERROR;
    }
    t->first_fpm_idx += k;
    first = t->first_fpm_idx;
    t->max_chunk_cnt -= lost;
  }
  // The SD and PD are those of the first PBLE after any move, so the chunks'
  // host pages and FPM indexes agree.
  const UINT64 address = UINT64{first} * o.size + o.base;
  const UINT32 sd_idx = static_cast<UINT32>(address >> QFE_HMC_SD_SHIFT);
  const UINT32 pd_idx = static_cast<UINT32>(address >> QFE_HMC_PD_SHIFT);
  // Position of the PD within its SD. Zero means the step starts at the head of a segment, where
  // one direct 2 MB buffer can serve; otherwise a new SD is built from 4 KB pages.
  const UINT32 rel = pd_idx % QFE_HMC_PD_CNT_IN_SD;
  if (sd_idx >= info->sd_table.sd_cnt) return QFE_ERR_INVALID_SD_INDEX;
  qfe_hmc_sd_entry& sd = info->sd_table.sd_entry[sd_idx];
  if (!sd.valid) {
    qfe_status_code status = qfe_add_sd_table_entry(dev->hw, info, sd_idx,
                                                    rel == 0 ? QFE_SD_TYPE_DIRECT : QFE_SD_TYPE_PAGED, kSdBytes);
    // A contiguous 2 MB buffer may not be available, so a failed attempt is repeated with single
    // pages. The code below therefore goes by sd.entry_type, not by the type first asked for.
    if (status != QFE_SUCCESS) status = qfe_add_sd_table_entry(dev->hw, info, sd_idx, QFE_SD_TYPE_PAGED, kSdBytes);
    if (status != QFE_SUCCESS) {
      qfe_debug(nullptr, 0, "%s: pf_hmc_add_bp_for_pble: error\n", __func__);
      return status;
    }
  }
  UINT64 start = 0;
  UINT64 data = 0;
  UINT32 count = 0;
  if (sd.entry_type == QFE_SD_TYPE_PAGED) {
    if (sd.u.pd_table.pd_entry == nullptr || !sd.u.pd_table.pd_entry[rel].valid) {
      qfe_status_code status = qfe_add_pd_table_entry(dev->hw, info, pd_idx);
      if (status != QFE_SUCCESS) return status;
    }
    if (sd.u.pd_table.pd_entry == nullptr) return QFE_ERR_BAD_PTR;
    // Offset of the first PBLE within its page. It counts 8 bytes per PBLE while the address above
    // uses o.size, so the two agree only for an object size of 8.
    const UINT64 off = (o.base + UINT64{first} * kPbleBytes) % kPageBytes;
    start = vaOf(sd.u.pd_table.pd_entry[rel].bp.addr.va) + off;
    data = sd.u.pd_table.pd_page_addr.pa;
    // Chunks left in the page: a 256-byte step starting at offset 512 gets 16 - 2 = 14. A 4 KB
    // chunk takes the whole page.
    count = chunk_size == QFIW_PBLE_256 ? static_cast<UINT32>(16 - off / 256) : 1;
  } else {
    const UINT64 off = (o.base + UINT64{first} * kPbleBytes) % kSdBytes;
    start = vaOf(sd.u.bp.addr.va) + off;
    data = sd.u.bp.addr.pa;
    // The same count for a 2 MB segment, which holds 8192 small or 512 large chunks. Starting 1 MB
    // in leaves 8192 - 4096 = 4096 small ones, or 256 large ones.
    count = chunk_size == QFIW_PBLE_256 ? static_cast<UINT32>(8192 - off / 256) : static_cast<UINT32>(512 - off / 4096);
  }
  // A new SD reaches the registers only after its buffer or PD entry exists. Later steps in the
  // same SD find it valid and skip this; a device that is not a PF sets the flag without writing
  // registers.
  if (!sd.valid) {
    if (dev->is_pf) qfe_set_pf_sd_entry(dev->hw, data, sd_idx, sd.entry_type);
    sd.valid = true;
  }
  qfe_status_code status = fitCount(t, chunk_size, &count);
  if (status != QFE_SUCCESS) return status;
  addChunks(t, start, count);
  return QFE_SUCCESS;
}

// Returns the chunk to the pool but keeps its backing, so bp_valid and start_va stay and the next
// allocation can reuse it without a new page. Freeing a chunk that is already free changes
// nothing.
qfe_status_code qfiw_pfvf_hmc_free_pble(qfiw_dev* dev, UINT32 chunk_size, UINT32 idx) {
  qfiw_pble_chunk_info* chunk =
      chunkAt(dev, chunk_size, idx, "%s: qfiw_pfvf_hmc_free_pble: invalid pble index 0x%x\n", __func__);
  if (chunk == nullptr) return QFE_ERR_INVALID_PBLE_INDEX;
  chunk->inuse = FALSE;
  return QFE_SUCCESS;
}

// The address is meaningful only for a chunk that has been backed, such as one returned by an
// allocation; the check covers the index alone.
qfe_status_code qfiw_pf_hmc_pble_get_va(qfiw_dev* dev, UINT32 chunk_size, UINT32 idx, UINT64* va) {
  qfiw_pble_chunk_info* chunk =
      chunkAt(dev, chunk_size, idx, "%s: qfiw_pf_hmc_pble_get_va: invalid pble index 0x%x\n", __func__);
  if (chunk == nullptr) return QFE_ERR_INVALID_PBLE_INDEX;
  if (va != nullptr) *va = chunk->start_va;
  return QFE_SUCCESS;
}

qfe_status_code qfiw_pf_hmc_pble_get_first_fpm_index(qfiw_dev* dev, UINT32 chunk_size, UINT32 idx,
                                                     UINT32* first_fpm_idx) {
  qfiw_pble_chunk_info* chunk =
      chunkAt(dev, chunk_size, idx, "%s: pble_get_first_fpm_index: invalid pble index 0x%x\n", __func__);
  if (chunk == nullptr) return QFE_ERR_INVALID_PBLE_INDEX;
  if (first_fpm_idx != nullptr) *first_fpm_idx = chunk->first_pble_idx;
  return QFE_SUCCESS;
}

// Frees the backing of the whole PBLE range. The pool's chunk records are not touched, so no chunk
// address obtained earlier may be used afterwards.
qfe_status_code qfiw_pf_hmc_delete_pble_objects(qfiw_dev* dev) {
  qfe_hmc_info* info = dev != nullptr ? qfiw_device_hmc_info(dev) : nullptr;
  if (info == nullptr || info->sd_table.sd_entry == nullptr || info->hmc_obj == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_pf_hmc_delete_pble_objects: bad hmc_info->sd_table.sd_entry\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  const bool is_pf = dev->is_pf != 0;
  const SdRange range = pbleSds(info);
  for (UINT32 j = range.first; j < range.end; ++j) {
    qfe_hmc_sd_entry& sd = info->sd_table.sd_entry[j];
    if (!sd.valid) continue;
    if (sd.entry_type == QFE_SD_TYPE_PAGED) {
      // The descriptors go before their invalidations, so the hardware
      // finds no valid PD in a page about to be freed.
      dropPagedSd(dev->hw, sd, j, is_pf, info->hmc_fn_id, true);
    } else {
      // The hardware's entry is cleared first, so that it no longer maps the buffer when the
      // memory is given back.
      qfe_iw_program_sd(dev->hw, is_pf, info->hmc_fn_id, 0, j, QFE_IW_SD_CLEAR_DIRECT);
      qfe_free_dma_mem(dev->hw, &sd.u.bp.addr);
    }
    sd.valid = false;
    if (info->sd_table.ref_cnt != 0) --info->sd_table.ref_cnt;
  }
  return QFE_SUCCESS;
}

// ---- VF side

qfe_status_code qfiw_vf_configure_vffpm(qfiw_dev* dev, UINT32* base_addr_array) {
  if (!devOk(dev) || dev->hmc_info == nullptr || dev->hmc_info->hmc_obj == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_vf_configure_vffpm: bad dev ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (base_addr_array == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_vf_configure_vffpm: bad base_addr_array ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  // The array must hold QFIW_HMC_IW_MAX bases in the order of the object types. They have to be in
  // place before qfiw_vf_hmc_add_bp, which derives its SD and PD indexes from the PBLE base.
  for (UINT32 i = 0; i < QFIW_HMC_IW_MAX; ++i) dev->hmc_info->hmc_obj[i].base = base_addr_array[i];
  return QFE_SUCCESS;
}

// Unlike the PF's allocation, this one searches in a circle from next_avail, hands back address
// and FPM index together, and never adds backing itself.
qfe_status_code qfiw_vf_hmc_allocate_pble(qfiw_dev* dev, UINT32 chunk_size, UINT32* first_fpm_idx, UINT64* va,
                                          UINT32* idx) {
  if (!devOk(dev)) {
    qfe_debug(nullptr, 0, "%s: qfiw_vf_hmc_allocate_pble: bad dev ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  qfiw_pble_type_info* t = typeOf(dev, chunk_size);
  if (t == nullptr || (t->max_chunk_cnt != 0 && t->chunk_info == nullptr)) return QFE_ERR_BAD_PTR;
  // Also protects the modulo operations below from a division by zero.
  if (t->max_chunk_cnt == 0) return QFE_ERR_NO_PBLCHUNKS_AVAILABLE;
  const UINT32 start = t->next_avail % t->max_chunk_cnt;
  UINT32 c = start;
  // Example with 4 chunks and next_avail 3: if chunk 3 is in use the search goes on at 0, and
  // arriving at 3 again means that all are taken.
  while (t->chunk_info[c].inuse) {
    c = (c + 1) % t->max_chunk_cnt;
    if (c == start) return QFE_ERR_NO_PBLCHUNKS_AVAILABLE;
  }
  qfiw_pble_chunk_info& chunk = t->chunk_info[c];
  if (!chunk.bp_valid) {
    qfe_debug(nullptr, 0, "%s: qfiw_vf_hmc_allocate_pble: backing page no valid\n", __func__);
    // Nothing has been changed at this point. After qfiw_vf_hmc_add_bp has supplied a page, a
    // repeated call starts its search at the same place.
    return QFE_ERR_BACKING_PAGE_ERROR;
  }
  if (first_fpm_idx != nullptr) *first_fpm_idx = chunk.first_pble_idx;
  if (va != nullptr) *va = chunk.start_va;
  if (idx != nullptr) *idx = c;
  chunk.inuse = TRUE;
  t->next_avail = (c + 1) % t->max_chunk_cnt;
  return QFE_SUCCESS;
}

// Records a page or segment that the caller has allocated. Its chunks are laid out from bp->va
// without an offset, so the next uncovered PBLE has to lie at the start of a page, or of a 2 MB
// segment for a direct entry. The index returned has the form that
// qfiw_pf_configure_vf_bp_for_pbles takes.
qfe_status_code qfiw_vf_hmc_add_bp(qfiw_dev* dev, qfe_dma_mem* bp, qfe_sd_entry_type entry_type,
                                   UINT32 chunk_size, UINT32* pd_sd_idx) {
  if (pd_sd_idx == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_vf_hmc_add_bp: invalid pd_sd_idx 0x%x\n", __func__, 0u);
    return QFE_ERR_BAD_PTR;
  }
  if (bp == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_vf_hmc_add_bp: bad bp ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  qfiw_pble_type_info* t = typeOf(dev, chunk_size);
  qfe_hmc_info* info = dev->hmc_info;
  if (t == nullptr || t->chunk_info == nullptr || info == nullptr || info->hmc_obj == nullptr ||
      info->sd_table.sd_entry == nullptr)
    return QFE_ERR_BAD_PTR;
  const qfe_hmc_obj_info& o = info->hmc_obj[QFIW_HMC_IW_PBLE];
  const UINT64 address = UINT64{nextFirstPble(t)} * o.size + o.base;
  const UINT32 sd_idx = static_cast<UINT32>(address >> QFE_HMC_SD_SHIFT);
  if (sd_idx >= info->sd_table.sd_cnt) return QFE_ERR_INVALID_SD_INDEX;
  qfe_hmc_sd_entry& sd = info->sd_table.sd_entry[sd_idx];
  sd.entry_type = entry_type;
  UINT32 count = 0;
  if (entry_type == QFE_SD_TYPE_DIRECT) {
    if (sd.valid) {
      qfe_debug(nullptr, 0, "%s: qfiw_vf_hmc_add_bp: invalid pble idx sd\n", __func__);
      return QFE_ERR_INVALID_PBLE_INDEX;
    }
    // The buffer now belongs to the table: qfiw_vf_free_pbl_chunk_bp frees it from this record, so
    // the caller must not free it as well.
    sd.u.bp.addr = *bp;
    *pd_sd_idx = sd_idx;
    count = chunk_size == QFIW_PBLE_256 ? 8192 : 512;
  } else {
    const UINT32 pd_idx = static_cast<UINT32>(address >> QFE_HMC_PD_SHIFT);
    // The PD array of a paged SD is not created here; it must exist before the first page is
    // added.
    if (sd.u.pd_table.pd_entry == nullptr) return QFE_ERR_BAD_PTR;
    qfe_hmc_pd_entry& pd = sd.u.pd_table.pd_entry[pd_idx % QFE_HMC_PD_CNT_IN_SD];
    if (pd.valid) {
      qfe_debug(nullptr, 0, "%s: qfiw_vf_hmc_add_bp: invalid pble idx pd\n", __func__);
      return QFE_ERR_INVALID_PBLE_INDEX;
    }
    pd.bp.addr = *bp;
    pd.valid = true;
    *pd_sd_idx = pd_idx;
    count = chunk_size == QFIW_PBLE_256 ? 16 : 1;
  }
  sd.valid = true;
  qfe_status_code status = fitCount(t, chunk_size, &count);
  if (status != QFE_SUCCESS) return status;
  addChunks(t, vaOf(bp->va), count);
  return QFE_SUCCESS;
}

// Frees the VF's backing memory without writing a register. The hardware's entries are cleared by
// the PF in qfiw_pf_unconfigure_vf_pble_bp, which belongs before this call so that no descriptor
// still names a freed page.
void qfiw_vf_free_pbl_chunk_bp(qfiw_dev* dev) {
  qfe_hmc_info* info = dev != nullptr ? dev->hmc_info : nullptr;
  if (info == nullptr || info->hmc_obj == nullptr || info->sd_table.sd_entry == nullptr) return;
  const SdRange range = pbleSds(info);
  for (UINT32 j = range.first; j < range.end; ++j) {
    qfe_hmc_sd_entry& sd = info->sd_table.sd_entry[j];
    if (!sd.valid) continue;
    if (sd.entry_type == QFE_SD_TYPE_PAGED) {
      for (UINT32 rel = 0; sd.u.pd_table.pd_entry != nullptr && rel < QFE_HMC_PD_CNT_IN_SD; ++rel)
        if (sd.u.pd_table.pd_entry[rel].valid) qfe_free_dma_mem(dev->hw, &sd.u.pd_table.pd_entry[rel].bp.addr);
    } else {
      qfe_free_dma_mem(dev->hw, &sd.u.bp.addr);
    }
    sd.valid = false;
  }
}

// ---- The PF acting for a VF

qfe_status_code qfiw_pf_init_vfhmc(qfiw_dev* dev, UINT8 vf_hmc_fn_id, UINT32* vf_cnt_array) {
  if (vf_cnt_array == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_pf_init_vfhmc: invalid vf_cnt_array  0x%x\n", __func__, 0u);
    return QFE_ERR_BAD_PTR;
  }
  // Also the bound for the index into vf_hmc_info below, which starts at 0 for
  // QFIW_FIRST_VF_FPM_ID.
  if (vf_hmc_fn_id < QFIW_FIRST_VF_FPM_ID || vf_hmc_fn_id >= QFIW_FIRST_VF_FPM_ID + QFIW_MAX_VF_HMC_INFOS) {
    qfe_debug(nullptr, 0, "%s: qfiw_pf_init_vfhmc: invalid vf_hmc_fn_id  0x%x\n", __func__, vf_hmc_fn_id);
    return QFE_ERR_INVALID_HMCFN_ID;
  }
  if (dev == nullptr || dev->vf_hmc_info[vf_hmc_fn_id - QFIW_FIRST_VF_FPM_ID] == nullptr) return QFE_ERR_BAD_PTR;
  qfe_status_code status = qfiw_init_iw_hmc(dev, vf_hmc_fn_id);
  if (status != QFE_SUCCESS) return status;
  qfe_hmc_info* info = dev->vf_hmc_info[vf_hmc_fn_id - QFIW_FIRST_VF_FPM_ID];
  // Written after qfiw_init_iw_hmc, so the VF's own counts are the ones that remain. The array
  // must hold QFIW_HMC_IW_MAX entries.
  for (UINT32 i = 0; i < QFIW_HMC_IW_MAX; ++i) info->hmc_obj[i].cnt = vf_cnt_array[i];
  return QFE_SUCCESS;
}

namespace {

// The info of an id the PF acts for: its own, or a VF's; NULL when refused.
qfe_hmc_info* infoForVf(qfiw_dev* dev, UINT8 hmc_fn_id, const char* message, const char* caller,
                        qfe_status_code* status) {
  if (!devOk(dev)) {
    *status = QFE_ERR_BAD_PTR;
    return nullptr;
  }
  if (!qfiw_hmc_fn_id_accepted(dev, hmc_fn_id)) {
    qfe_debug(nullptr, 0, message, caller, hmc_fn_id);
    *status = QFE_ERR_INVALID_HMCFN_ID;
    return nullptr;
  }
  // An accepted id that is neither the device's own nor in the VF range has no info and ends as
  // QFE_ERR_BAD_PTR. The array index relies on qfiw_hmc_fn_id_accepted having refused ids that are
  // too high.
  qfe_hmc_info* info = hmc_fn_id == dev->hmc_fn_id ? dev->hmc_info
                       : hmc_fn_id >= QFIW_FIRST_VF_FPM_ID ? dev->vf_hmc_info[hmc_fn_id - QFIW_FIRST_VF_FPM_ID]
                                                           : nullptr;
  if (info == nullptr || info->sd_table.sd_entry == nullptr || info->hmc_obj == nullptr) {
    *status = QFE_ERR_BAD_PTR;
    return nullptr;
  }
  *status = QFE_SUCCESS;
  return info;
}

}  // namespace

// Enters one backing page of a VF in the hardware. For a paged entry sd_pd_idx counts PDs across
// the whole table, for a direct one it is the SD index itself.
qfe_status_code qfiw_pf_configure_vf_bp_for_pbles(qfiw_dev* dev, UINT8 hmc_fn_id, qfe_sd_entry_type entry_type,
                                                  UINT32 sd_pd_idx, UINT64 bp_pa) {
  qfe_status_code status = QFE_SUCCESS;
  qfe_hmc_info* info =
      infoForVf(dev, hmc_fn_id, "%s: qfiw_pf_configure_vf_bp_for_pbles: invalid hmc_fn_id 0x%x\n", __func__, &status);
  if (info == nullptr) return status;
  const bool is_pf = dev->is_pf != 0;
  qfe_hmc_sd_table& table = info->sd_table;
  if (entry_type == QFE_SD_TYPE_PAGED) {
    // There are 512 PDs to an SD, so PD index 1027 means SD 2 and, below, entry 3 within it.
    const UINT32 sd_idx = sd_pd_idx >> 9;
    if (sd_idx >= table.sd_cnt) return QFE_ERR_INVALID_SD_INDEX;
    qfe_hmc_sd_entry& sd = table.sd_entry[sd_idx];
    if (!sd.valid) {
      qfe_hmc_pd_table& pds = sd.u.pd_table;
      status = qfe_allocate_dma_mem(dev->hw, &pds.pd_page_addr, qfe_mem_pd, QFE_HMC_PAGED_BP_SIZE,
                                    QFE_HMC_PD_BP_BUF_ALIGNMENT);
      if (status != QFE_SUCCESS) return status;
      status = qfe_allocate_virt_mem(dev->hw, &pds.pd_entry_virt_mem,
                                     sizeof(qfe_hmc_pd_entry) * QFE_HMC_PD_CNT_IN_SD);
      if (status != QFE_SUCCESS) {
        // Gives back the PD page when the array cannot be had, so a failed call leaves the SD not
        // valid and holding no memory.
        qfe_free_dma_mem(dev->hw, &pds.pd_page_addr);
        return status;
      }
      pds.pd_entry = static_cast<qfe_hmc_pd_entry*>(pds.pd_entry_virt_mem.va);
      sd.entry_type = QFE_SD_TYPE_PAGED;
      sd.valid = true;
      qfe_iw_program_sd(dev->hw, is_pf, hmc_fn_id, pds.pd_page_addr.pa, sd_idx, QFE_IW_SD_PAGED);
      ++table.ref_cnt;
    }
    // An SD already set up as direct has no PD page, so it cannot take single pages.
    if (sd.entry_type != QFE_SD_TYPE_PAGED || sd.u.pd_table.pd_entry == nullptr) return QFE_ERR_INVALID_SD_TYPE;
    const UINT32 rel = sd_pd_idx % QFE_HMC_PD_CNT_IN_SD;
    qfe_hmc_pd_entry& pd = sd.u.pd_table.pd_entry[rel];
    // A PD in use is refused rather than overwritten, which would lose the page it describes.
    if (pd.valid) return QFE_ERR_INVALID_PAGE_DESC_INDEX;
    // Only the physical address is known to the PF. That is why the teardown for a VF clears the
    // descriptors but frees no backing page.
    pd.bp.addr.pa = bp_pa;
    // The hardware finds a paged SD's pages through its PD page.
    writeDescriptor(sd, rel, bp_pa | 1);
    // Bit 0 of the descriptor marks it valid; page addresses are 4 KB aligned, which leaves that
    // bit free. 0x12345000 is written as 0x12345001.
    ++sd.u.pd_table.ref_cnt;
    pd.valid = true;
    return QFE_SUCCESS;
  }
  if (sd_pd_idx >= table.sd_cnt) return QFE_ERR_INVALID_SD_INDEX;
  qfe_hmc_sd_entry& sd = table.sd_entry[sd_pd_idx];
  // A direct segment is set once; a second page for the same SD is refused, since it would replace
  // a mapping that may be in use.
  if (sd.valid) {
    qfe_debug(nullptr, 0, "%s: qfiw_pf_configure_vf_bp_for_pbles: invalid sd index 0x%x\n", __func__, sd_pd_idx);
    return QFE_ERR_INVALID_SD_INDEX;
  }
  sd.entry_type = QFE_SD_TYPE_DIRECT;
  sd.u.bp.addr.pa = bp_pa;
  sd.valid = true;
  qfe_iw_program_sd(dev->hw, is_pf, hmc_fn_id, bp_pa, sd_pd_idx, QFE_IW_SD_DIRECT);
  ++table.ref_cnt;
  return QFE_SUCCESS;
}

// Takes the VF's PBLE backing out of the hardware. The PF frees the PD pages and arrays it
// allocated itself, while the memory behind them stays with the VF.
qfe_status_code qfiw_pf_unconfigure_vf_pble_bp(qfiw_dev* dev, UINT8 hmc_fn_id) {
  qfe_status_code status = QFE_SUCCESS;
  qfe_hmc_info* info =
      infoForVf(dev, hmc_fn_id, "%s: qfiw_pf_unconfigure_vf_pble_bp: invalid hmc_fn_id 0x%x\n", __func__, &status);
  if (info == nullptr) return status;
  const bool is_pf = dev->is_pf != 0;
  const SdRange range = pbleSds(info);
  for (UINT32 j = range.first; j < range.end; ++j) {
    qfe_hmc_sd_entry& sd = info->sd_table.sd_entry[j];
    if (!sd.valid) continue;
    if (sd.entry_type == QFE_SD_TYPE_PAGED) {
      dropPagedSd(dev->hw, sd, j, is_pf, hmc_fn_id, false);
    } else {
      // Clearing the registers is all there is to do for a direct SD, as its 2 MB buffer was
      // allocated by the VF.
      qfe_iw_program_sd(dev->hw, is_pf, hmc_fn_id, 0, j, QFE_IW_SD_CLEAR_DIRECT);
    }
  }
  return QFE_SUCCESS;
}
