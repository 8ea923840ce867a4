/*
 * Backs a range of RDMA objects in a function's host memory cache with SDs and PDs, and releases
 * it again. Both directions run in two phases that share one request structure: the first phase
 * updates the SD table and leaves a list of SD indices in the request, and the finish works
 * through that list and frees it. Each finish has a form that goes through the registers and one
 * that leaves them alone. The SD table in hmc_info is the shared state, and its valid flags decide
 * which SDs a creation lists as new and which a deletion tries to retire. The same request must
 * therefore go from the first phase to its finish.
 */
#include "oxl/adapters/module5/qfiw/qfe_iw_hmc.h"

#include "oxl/adapters/module5/qfiw/qfiw_osdep.h"
#include "oxl/adapters/module5/qfiw/qfiw_type.h"

namespace {

// Both list entry structures hold a single UINT32. This size must grow with them, because the
// lists are allocated by it and then indexed as arrays of those structures.
constexpr UINT32 kSdListEntryBytes = 4;

// The object range of a request in SDs and PDs.
struct Range {
  // Both ranges are half-open, so the End fields are one past the last index. PD numbers run
  // across the whole table and are not restarted in each SD.
  UINT32 sdFirst;
  UINT32 sdEnd;
  UINT32 pdFirst;
  UINT32 pdEnd;
};

// The sizes come from the firmware: an extent past 64 bits, or an index
// past 32, is kept whole so that the table's bound refuses it.
Range rangeOf(const qfe_hmc_obj_info& obj, UINT32 start, UINT32 count) {
  using Wide = unsigned __int128;
  // Widening start before the multiplication keeps the product from wrapping. With start 2, size
  // 64 and base 4096, the first byte is 2 * 64 + 4096 = 4224.
  const Wide first = Wide{start} * obj.size + obj.base;
  // This is the last byte itself, not the one after it: with count 3 in the same example it is
  // 4224 + 192 - 1 = 4415. An extent that ends exactly on an SD or PD boundary thus does not claim
  // the next one. The count must not be 0, which both callers settle beforehand.
  const Wide last = first + Wide{count} * obj.size - 1;
  const auto index = [](Wide at, unsigned shift, unsigned plus) {
    const Wide i = (at >> shift) + plus;
    // Saturates rather than truncates. An index of 0x100000002 cut to 32 bits would become 2 and
    // could pass the table check.
    return i > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<UINT32>(i);
  };
  // First indices are taken as they are, while the ends get 1 added to turn the last index used
  // into an exclusive bound.
  return {index(first, QFE_HMC_SD_SHIFT, 0), index(last, QFE_HMC_SD_SHIFT, 1), index(first, QFE_HMC_PD_SHIFT, 0),
          index(last, QFE_HMC_PD_SHIFT, 1)};
}

// The tag and object checks that create, delete and finish-create share.
qfe_status_code checkRequest(const qfe_hmc_info* hmc_info, UINT32 rsrc_type, UINT32 start, UINT32 count,
                             const char* caller) {
  // The type is checked against the array's length before the array is indexed. A missing array is
  // reported with the same code as a bad type.
  if (hmc_info->hmc_obj == nullptr || rsrc_type >= QFIW_HMC_IW_MAX) {
    qfe_debug(nullptr, 0, "%s: %s: bad rsrc_type %u\n", caller, caller, rsrc_type);
    return QFE_ERR_INVALID_HMC_OBJ_INDEX;
  }
  const qfe_hmc_obj_info& obj = hmc_info->hmc_obj[rsrc_type];
  // A start equal to the count is refused even when the request is for no objects, so an object
  // type whose count is 0 fails here for every request.
  if (start >= obj.cnt) {
    qfe_debug(nullptr, 0, "%s: %s: returns error %d\n", caller, caller, QFE_ERR_INVALID_HMC_OBJ_INDEX);
    return QFE_ERR_INVALID_HMC_OBJ_INDEX;
  }
  // The sum is made in 64 bits, since 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32. For an object
  // count of 512, start 500 with count 12 passes and with count 13 does not.
  if (UINT64{start} + count > obj.cnt) {
    qfe_debug(nullptr, 0, "%s: %s: returns error %d\n", caller, caller, QFE_ERR_INVALID_HMC_OBJ_COUNT);
    return QFE_ERR_INVALID_HMC_OBJ_COUNT;
  }
  return QFE_SUCCESS;
}

// Takes the request as an untyped pointer so that the create and delete structures can share it.
// It looks at that pointer only for NULL, and the caller passes the HMC info separately.
qfe_status_code checkInfo(const void* info, const qfe_hmc_info* hmc_info, const char* caller) {
  if (info == nullptr) {
    qfe_debug(nullptr, 0, "%s: %s: bad info ptr\n", caller, caller);
    return QFE_ERR_BAD_PTR;
  }
  if (hmc_info == nullptr) {
    qfe_debug(nullptr, 0, "%s: %s: bad info->hmc_info ptr\n", caller, caller);
    return QFE_ERR_BAD_PTR;
  }
  if (hmc_info->signature != QFE_HMC_INFO_SIGNATURE) {
    qfe_debug(nullptr, 0, "%s: %s: bad hmc_info->signature\n", caller, caller);
    return QFE_ERR_BAD_PTR;
  }
  return QFE_SUCCESS;
}

// The checks of a creation and of its finish.
qfe_status_code checkCreate(const qfe_hmc_iw_create_obj_info* info, const char* caller) {
  // The request is tested for NULL here as well, because its hmc_info is read before checkInfo
  // gets to run.
  qfe_status_code status = checkInfo(info, info != nullptr ? info->hmc_info : nullptr, caller);
  if (status != QFE_SUCCESS) return status;
  return checkRequest(info->hmc_info, info->rsrc_type, info->start_idx, info->count, caller);
}

// The union's PD table has meaning only for a paged SD, so the entry type is tested before the
// union is read. The table-wide PD number is reduced to its slot within the SD.
bool pdValid(const qfe_hmc_sd_entry& sd, UINT32 pd) {
  return sd.entry_type == QFE_SD_TYPE_PAGED && sd.u.pd_table.pd_entry != nullptr &&
         sd.u.pd_table.pd_entry[pd % QFE_HMC_PD_CNT_IN_SD].valid;
}

// The PDs of the range that lie in SD j.
UINT32 pdFrom(const Range& r, UINT32 j) { return r.pdFirst > QFE_HMC_PD_CNT_IN_SD * j ? r.pdFirst : QFE_HMC_PD_CNT_IN_SD * j; }
// Together with pdFrom this cuts the PD range to the part inside SD j. If an SD held 512 PDs, the
// range 500 to 1030 would split into 500-512 for SD 0, 512-1024 for SD 1 and 1024-1030 for SD 2,
// each end exclusive.
UINT32 pdTo(const Range& r, UINT32 j) {
  const UINT32 end = QFE_HMC_PD_CNT_IN_SD * (j + 1);
  return r.pdEnd < end ? r.pdEnd : end;
}

// Walks from to - 1 down to from. The decrement sits in the test, so the unsigned counter ends
// correctly when from is 0, and an empty range does nothing. Failures are ignored because this
// serves only to back out.
void removePds(qfe_hw* hw, qfe_hmc_info* hmc_info, UINT32 from, UINT32 to, bool is_pf) {
  for (UINT32 pd = to; pd-- > from;) qfe_remove_pd_bp(hw, hmc_info, pd, is_pf);
}

// Returns an SD this creation made valid to its earlier state.
void undoSd(qfe_hw* hw, qfe_hmc_info* hmc_info, UINT32 j, bool is_pf) {
  qfe_hmc_sd_entry& sd = hmc_info->sd_table.sd_entry[j];
  // The entry type picks the matching pair of calls. The second call of a pair runs only when the
  // prepare step succeeded; otherwise the SD is left as it is.
  if (sd.entry_type == QFE_SD_TYPE_PAGED) {
    if (qfe_prep_remove_pd_page(hmc_info, j) == QFE_SUCCESS) qfe_remove_pd_page_new(hw, hmc_info, j, is_pf);
  } else if (qfe_prep_remove_sd_bp(hmc_info, j) == QFE_SUCCESS) {
    qfe_remove_sd_bp_new(hw, hmc_info, j, is_pf);
  }
}

// No list is a normal outcome, as when a creation found every SD already valid, and it counts as
// success.
qfe_status_code freeList(qfe_hw* hw, qfe_virt_mem* list) {
  if (list->va == nullptr) return QFE_SUCCESS;
  return qfe_free_virt_mem(hw, list);
}

}  // namespace

void qfe_iw_program_sd(qfe_hw* hw, bool is_pf, UINT32 fn, UINT64 pa, UINT32 sd, UINT32 low_bits) {
  // The VF registers form an array of 32-bit words indexed by function, so function 3 lies 12
  // bytes on. For the PF the function number is ignored.
  const UINT32 at = is_pf ? 0 : 4 * fn;
  qfe_wr32(hw, (is_pf ? QFE_PFHMC_SDDATAHIGH : QFE_GLHMC_VFSDDATAHIGH) + at, static_cast<UINT32>(pa >> 32));
  // The low address word shares its register with the flag bits, so the page address must have
  // those bits clear. Address 0x123400000 with flags 0x801 gives 1 in the high word and 0x23400801
  // here.
  qfe_wr32(hw, (is_pf ? QFE_PFHMC_SDDATALOW : QFE_GLHMC_VFSDDATALOW) + at, static_cast<UINT32>(pa) | low_bits);
  // The command carries the SD index and applies the two data words, so it has to be written last.
  qfe_wr32(hw, (is_pf ? QFE_PFHMC_SDCMD : QFE_GLHMC_VFSDCMD) + at, sd | QFE_HMC_SD_WRITE);
}

void qfe_iw_invalidate_pd(qfe_hw* hw, bool is_pf, UINT32 fn, UINT32 sd, UINT32 pd) {
  // The function offset belongs to the VF register alone. The SD index fills the low half and the
  // PD slot starts at bit 16: SD 2 with PD 5 writes 0x50002.
  qfe_wr32(hw, is_pf ? QFE_PFHMC_PDINV : QFE_GLHMC_VFPDINV + 4 * fn, sd | pd << 16);
}

// Enters the range in the SD and PD tables and marks new SDs valid, but does not program them;
// that is left to the finish. The request should come in zeroed, because the exits before the list
// is set up leave add_sd_virt_mem as the caller passed it.
qfe_status_code qfe_create_iw_hmc_obj(qfe_hw* hw, qfe_hmc_iw_create_obj_info* info) {
  qfe_status_code status = checkCreate(info, __func__);
  if (status != QFE_SUCCESS) return status;
  qfe_hmc_info* hmc_info = info->hmc_info;
  info->add_sd_cnt = 0;
  if (info->count == 0) return QFE_SUCCESS;
  const Range r = rangeOf(hmc_info->hmc_obj[info->rsrc_type], info->start_idx, info->count);
  qfe_hmc_sd_table& table = hmc_info->sd_table;
  // The bound is checked before the loops below, which index the SD array without testing again.
  if (r.sdFirst >= table.sd_cnt || r.sdEnd > table.sd_cnt) return QFE_ERR_INVALID_SD_INDEX;
  if (table.sd_entry == nullptr) return QFE_ERR_BAD_PTR;

  // Counting the invalid SDs first sizes the list exactly, since the main loop appends one entry
  // for each SD it turns valid. When there are none, the list pointer stays NULL.
  UINT32 invalid = 0;
  for (UINT32 j = r.sdFirst; j < r.sdEnd; ++j) invalid += table.sd_entry[j].valid ? 0 : 1;
  info->add_sd_virt_mem = {};
  if (invalid != 0) {
    status = qfe_allocate_virt_mem(hw, &info->add_sd_virt_mem, kSdListEntryBytes * invalid);
    if (status != QFE_SUCCESS) return status;
  }
  auto* list = static_cast<qfe_hmc_iw_add_sd_info*>(info->add_sd_virt_mem.va);
  const bool is_pf = info->is_pf != 0;

  // Holds the first PD failure. The loop still visits the remaining SDs after it, but takes the
  // PDs of the failing SD and of the later ones out again.
  qfe_status_code pdError = QFE_SUCCESS;
  // The end of the range stands for no PD failure. The undo below uses it to leave alone the SDs
  // whose PDs have already been taken out.
  UINT32 pdErrorSd = r.sdEnd;
  for (UINT32 j = r.sdFirst; j < r.sdEnd; ++j) {
    status = qfe_add_sd_table_entry(hw, hmc_info, j, info->entry_type, QFE_HMC_DIRECT_BP_SIZE);
    if (status != QFE_SUCCESS) {
      // Undo what this call set up in the SDs before j, newest first: the
      // PDs it added, and the SDs it made valid.
      for (UINT32 k = j; k-- > r.sdFirst;) {
        if (table.sd_entry[k].entry_type == QFE_SD_TYPE_PAGED && k < pdErrorSd)
          removePds(hw, hmc_info, pdFrom(r, k), pdTo(r, k), is_pf);
        // Being in the list tells an SD this call made valid from one that was valid before. The
        // first kind is dismantled, while a direct SD of the second kind only loses one reference.
        bool added = false;
        for (UINT32 n = 0; n < info->add_sd_cnt; ++n) added = added || list[n].sd_idx == k;
        if (added) undoSd(hw, hmc_info, k, is_pf);
        else if (table.sd_entry[k].entry_type == QFE_SD_TYPE_DIRECT)
          --table.sd_entry[k].u.bp.ref_cnt;
      }
      // The count goes to 0 along with the list, so a finish called after this failure finds
      // nothing to program.
      freeList(hw, &info->add_sd_virt_mem);
      info->add_sd_cnt = 0;
      return status;
    }
    qfe_hmc_sd_entry& sd = table.sd_entry[j];
    if (sd.entry_type == QFE_SD_TYPE_PAGED) {
      const UINT32 from = pdFrom(r, j);
      const UINT32 to = pdTo(r, j);
      UINT32 pd = from;
      // On a failure pd stays at the entry that could not be added. That makes pd < to the sign of
      // failure, and [from, pd) exactly the PDs to take out.
      for (; pd < to; ++pd) {
        status = qfe_add_pd_table_entry(hw, hmc_info, pd);
        if (status != QFE_SUCCESS) break;
      }
      if (pd < to && pdError == QFE_SUCCESS) {
        pdError = status;
        pdErrorSd = j;
      }
      if (pdError != QFE_SUCCESS) removePds(hw, hmc_info, from, pd, is_pf);
    }
    // The flag is still clear here for an SD that is new to the table, and setting it after the
    // test is what limits the list to the SDs this call brought in.
    if (!sd.valid) {
      if (list != nullptr) list[info->add_sd_cnt++].sd_idx = j;
      sd.valid = true;
    }
  }
  // A PD that could not be had is reported, not hidden behind a later SD.
  return pdError;
}

// Writes each listed SD to the hardware and then drops the list. The request is checked in full
// again, so its object type, start and count must be unchanged since the creation.
qfe_status_code qfe_hmc_iw_finish_add_sd_reg(qfe_hw* hw, qfe_hmc_iw_create_obj_info* info) {
  qfe_status_code status = checkCreate(info, __func__);
  if (status != QFE_SUCCESS) return status;
  qfe_hmc_info* hmc_info = info->hmc_info;
  if (info->add_sd_virt_mem.va == nullptr || info->add_sd_cnt == 0) return QFE_SUCCESS;
  const auto* list = static_cast<const qfe_hmc_iw_add_sd_info*>(info->add_sd_virt_mem.va);
  for (UINT32 n = 0; n < info->add_sd_cnt; ++n) {
    const UINT32 j = list[n].sd_idx;
    const qfe_hmc_sd_entry& sd = hmc_info->sd_table.sd_entry[j];
    // A paged SD points the hardware at its page of PDs and a direct one at the backing memory
    // itself. The low bits passed along tell the two apart.
    if (sd.entry_type == QFE_SD_TYPE_PAGED)
      qfe_iw_program_sd(hw, info->is_pf, hmc_info->hmc_fn_id, sd.u.pd_table.pd_page_addr.pa, j, QFE_IW_SD_PAGED);
    else if (sd.entry_type == QFE_SD_TYPE_DIRECT)
      qfe_iw_program_sd(hw, info->is_pf, hmc_info->hmc_fn_id, sd.u.bp.addr.pa, j, QFE_IW_SD_DIRECT);
  }
  return qfe_free_virt_mem(hw, &info->add_sd_virt_mem);
}

// Drops the list without touching the registers. The SDs stay valid in the table, and only the
// request pointer is checked.
qfe_status_code qfe_hmc_iw_finish_add_sd_noreg(qfe_hw* hw, qfe_hmc_iw_create_obj_info* info) {
  if (info == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfe_hmc_iw_finish_add_sd_noreg: bad info ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  return freeList(hw, &info->add_sd_virt_mem);
}

// Takes the range's PDs out first, then prepares its SDs for removal and lists those for the
// finish. Memory behind the listed SDs is still held when this returns.
qfe_status_code qfe_del_iw_hmc_obj(qfe_hw* hw, qfe_hmc_iw_del_obj_info* info) {
  qfe_status_code status = checkInfo(info, info != nullptr ? info->hmc_info : nullptr, __func__);
  if (status != QFE_SUCCESS) return status;
  qfe_hmc_info* hmc_info = info->hmc_info;
  qfe_hmc_sd_table& table = hmc_info->sd_table;
  if (table.sd_entry == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfe_del_iw_hmc_obj: bad sd_entry\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if ((status = checkRequest(hmc_info, info->rsrc_type, info->start_idx, info->count, __func__)) != QFE_SUCCESS)
    return status;
  info->del_sd_cnt = 0;
  info->del_sd_virt_mem = {};
  if (info->count == 0) return QFE_SUCCESS;
  const Range r = rangeOf(hmc_info->hmc_obj[info->rsrc_type], info->start_idx, info->count);
  // The range is checked before its PDs are walked, so no PD past the
  // table is looked at.
  if (r.sdFirst >= table.sd_cnt || r.sdEnd > table.sd_cnt) return QFE_ERR_INVALID_SD_INDEX;
  for (UINT32 pd = r.pdFirst; pd < r.pdEnd; ++pd) {
    // PDs that were never added, and the whole of a direct SD, are passed over, so a range that
    // was only partly created can be deleted too.
    if (!pdValid(table.sd_entry[pd / QFE_HMC_PD_CNT_IN_SD], pd)) continue;
    status = qfe_remove_pd_bp(hw, hmc_info, pd, info->is_pf);
    if (status != QFE_SUCCESS) return status;
  }
  UINT32 valid = 0;
  for (UINT32 j = r.sdFirst; j < r.sdEnd; ++j) valid += table.sd_entry[j].valid ? 1 : 0;
  if (valid == 0) return QFE_SUCCESS;
  // Sized for every valid SD, although fewer may be entered, because an SD whose prepare step
  // fails is left out.
  status = qfe_allocate_virt_mem(hw, &info->del_sd_virt_mem, kSdListEntryBytes * valid);
  if (status != QFE_SUCCESS) return status;
  auto* list = static_cast<qfe_hmc_iw_del_sd_info*>(info->del_sd_virt_mem.va);
  for (UINT32 j = r.sdFirst; j < r.sdEnd; ++j) {
    qfe_hmc_sd_entry& sd = table.sd_entry[j];
    if (!sd.valid) continue;
    const qfe_status_code prepared = sd.entry_type == QFE_SD_TYPE_PAGED ? qfe_prep_remove_pd_page(hmc_info, j)
                                                                        : qfe_prep_remove_sd_bp(hmc_info, j);
    // A failed prepare is not an error of the deletion: the SD stays out of the list, and the
    // finish does not touch it.
    if (prepared == QFE_SUCCESS) list[info->del_sd_cnt++].sd_idx = j;
  }
  return QFE_SUCCESS;
}

namespace {

// The finishes work from the list alone, so the object type and range are not checked again. The
// SD array is, because the listed indices are looked up in it.
qfe_status_code checkDelete(const qfe_hmc_iw_del_obj_info* info, const char* caller) {
  if (info == nullptr) {
    qfe_debug(nullptr, 0, "%s: %s: bad info ptr\n", caller, caller);
    return QFE_ERR_BAD_PTR;
  }
  if (info->hmc_info == nullptr) {
    qfe_debug(nullptr, 0, "%s: %s: bad hmc_info ptr\n", caller, caller);
    return QFE_ERR_BAD_PTR;
  }
  if (info->hmc_info->signature != QFE_HMC_INFO_SIGNATURE) {
    qfe_debug(nullptr, 0, "%s: %s: bad signature\n", caller, caller);
    return QFE_ERR_BAD_PTR;
  }
  if (info->hmc_info->sd_table.sd_entry == nullptr) {
    qfe_debug(nullptr, 0, "%s: %s: bad sd_entry\n", caller, caller);
    return QFE_ERR_BAD_PTR;
  }
  return QFE_SUCCESS;
}

}  // namespace

qfe_status_code qfe_iw_finish_del_sd_reg(qfe_hw* hw, qfe_hmc_iw_del_obj_info* info) {
  qfe_status_code status = checkDelete(info, __func__);
  if (status != QFE_SUCCESS) return status;
  qfe_hmc_info* hmc_info = info->hmc_info;
  const auto* list = static_cast<const qfe_hmc_iw_del_sd_info*>(info->del_sd_virt_mem.va);
  for (UINT32 n = 0; list != nullptr && n < info->del_sd_cnt; ++n) {
    const UINT32 j = list[n].sd_idx;
    status = hmc_info->sd_table.sd_entry[j].entry_type == QFE_SD_TYPE_PAGED
                 ? qfe_remove_pd_page_new(hw, hmc_info, j, info->is_pf)
                 : qfe_remove_sd_bp_new(hw, hmc_info, j, info->is_pf);
    // A failure is logged and the remaining SDs are still handled. When there is a list, the
    // caller gets the status of freeing it, not that of the SDs.
    if (status != QFE_SUCCESS) qfe_debug(nullptr, 0, "%s: qfe_iw_finish_del_sd_reg: failure\n", __func__);
  }
  if (list == nullptr) return status;
  return qfe_free_virt_mem(hw, &info->del_sd_virt_mem);
}

// Releases the listed SDs' memory directly, without the removal calls of the register form.
// Failures are logged and do not stop the loop.
qfe_status_code qfe_iw_finish_del_sd_noreg(qfe_hw* hw, qfe_hmc_iw_del_obj_info* info) {
  qfe_status_code status = checkDelete(info, __func__);
  if (status != QFE_SUCCESS) return status;
  qfe_hmc_info* hmc_info = info->hmc_info;
  const auto* list = static_cast<const qfe_hmc_iw_del_sd_info*>(info->del_sd_virt_mem.va);
  for (UINT32 n = 0; list != nullptr && n < info->del_sd_cnt; ++n) {
    qfe_hmc_sd_entry& sd = hmc_info->sd_table.sd_entry[list[n].sd_idx];
    if (sd.entry_type == QFE_SD_TYPE_PAGED) {
      // A paged SD whose PDs never came still holds its PD array.
      if (sd.u.pd_table.pd_entry != nullptr) {
        qfe_free_virt_mem(hw, &sd.u.pd_table.pd_entry_virt_mem);
        // Cleared because pdValid takes a non-NULL array as one it may read.
        sd.u.pd_table.pd_entry = nullptr;
      }
      status = qfe_free_dma_mem(hw, &sd.u.pd_table.pd_page_addr);
    } else {
      status = qfe_free_dma_mem(hw, &sd.u.bp.addr);
    }
    if (status != QFE_SUCCESS) qfe_debug(nullptr, 0, "%s: qfe_iw_finish_del_sd_noreg: free dma mem failed\n", __func__);
  }
  if (list == nullptr) return status;
  return qfe_free_virt_mem(hw, &info->del_sd_virt_mem);
}
