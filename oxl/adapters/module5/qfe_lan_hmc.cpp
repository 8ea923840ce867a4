/*
 * Lays out queue and FCoE context objects in one area of host memory, backs that area with memory
 * the device is pointed at, and reads, writes or clears single contexts in it. Sizing comes first,
 * since it fills the object array and SD table held in hw->hmc; configuring then creates the
 * backing memory and writes the bases and counts to registers. After that a queue call finds its
 * object's address through those tables and packs or unpacks bit fields there. Shutdown removes
 * the backing memory before it frees the two tables, and a new sizing is needed afterwards.
 */
#include "oxl/adapters/module5/qfe_lan_hmc.h"

#include <algorithm>
#include <cstring>

#include "oxl/adapters/module5/qfe_hmc.h"

namespace {

// Object bases are programmed in units of 512 bytes (the shift by 9 in qfe_configure_lan_hmc), so
// a base off this alignment would lose its low bits.
constexpr UINT64 kL2ObjectAlignment = 512;
// Fixed per-object sizes of the LAN area.
constexpr UINT32 kTxContextSize = 128;
constexpr UINT32 kRxContextSize = 32;
constexpr UINT32 kFcoeContextSize = 128;
constexpr UINT32 kFcoeFilterSize = 32;

// Both index pairs count from the start of the whole area. A PD number is therefore not relative
// to its SD; the lookups reduce it modulo QFE_HMC_PD_CNT_IN_SD.
struct ObjectRange {
  UINT32 sdFirst, sdLimit;  // [first, limit)
  UINT32 pdFirst, pdLimit;
};

// Works from the last byte of the range, not the byte after it, so objects that end exactly on an
// SD or PD boundary do not claim the next one. The limits are then that byte's index plus one.
ObjectRange rangeOf(const qfe_hmc_obj_info& obj, UINT32 start, UINT32 count) {
  const UINT64 first = obj.base + obj.size * start;
  const UINT64 last = first + obj.size * count - 1;
  return {static_cast<UINT32>(first >> QFE_HMC_SD_SHIFT), static_cast<UINT32>((last >> QFE_HMC_SD_SHIFT) + 1),
          static_cast<UINT32>(first >> QFE_HMC_PD_SHIFT), static_cast<UINT32>((last >> QFE_HMC_PD_SHIFT) + 1)};
}

// The PDs of the range that lie in SD j: [first, limit).
void pdsIn(const ObjectRange& range, UINT32 j, UINT32* first, UINT32* limit) {
  *first = std::max(range.pdFirst, j * QFE_HMC_PD_CNT_IN_SD);
  *limit = std::min(range.pdLimit, (j + 1) * QFE_HMC_PD_CNT_IN_SD);
}

// Looks at the paged form of the entry, so callers test entry_type first. The PD number is
// area-wide and is reduced to its slot in this SD's table; a table not yet allocated counts as not
// valid.
bool pdValid(const qfe_hmc_sd_entry& sd, UINT32 pd) {
  const qfe_hmc_pd_entry* entries = sd.u.pd_table.pd_entry;
  return entries != nullptr && entries[pd % QFE_HMC_PD_CNT_IN_SD].valid;
}

// Gives back what a creation added to SD j (its PDs of the range, then the
// SD itself): QFE_ERR_INVALID_SD_TYPE for an entry of another type.
qfe_status_code undoSd(qfe_hw* hw, qfe_hmc_info* hmc_info, const ObjectRange& range, UINT32 j) {
  qfe_hmc_sd_entry& sd = hmc_info->sd_table.sd_entry[j];
  if (sd.entry_type == QFE_SD_TYPE_PAGED) {
    UINT32 first = 0, limit = 0;
    pdsIn(range, j, &first, &limit);
    // The PDs have to go before the page that holds their table, because pdValid and the removal
    // still need that table. Slots that never became valid are skipped.
    for (UINT32 i = first; i < limit; ++i)
      if (pdValid(sd, i)) qfe_remove_pd_bp(hw, hmc_info, i, true);
    qfe_remove_pd_page(hw, hmc_info, j);
    return QFE_SUCCESS;
  }
  if (sd.entry_type == QFE_SD_TYPE_DIRECT) {
    qfe_remove_sd_bp(hw, hmc_info, j);
    return QFE_SUCCESS;
  }
  return QFE_ERR_INVALID_SD_TYPE;
}

// Undoes the range's SDs below `limit`, the last first; `status` unless an
// SD of another type was met.
qfe_status_code undoSds(qfe_hw* hw, qfe_hmc_info* hmc_info, const ObjectRange& range, UINT32 limit,
                        qfe_status_code status) {
  // Testing before decrementing keeps the unsigned index from wrapping, even when sdFirst is 0.
  // With sdFirst 2 and limit 5 it visits 4, 3, 2; with limit equal to sdFirst it does nothing.
  for (UINT32 j = limit; j-- > range.sdFirst;)
    if (undoSd(hw, hmc_info, range, j) != QFE_SUCCESS) status = QFE_ERR_INVALID_SD_TYPE;
  return status;
}

// An object type's maximum, count, base and size, added to the full area;
// QFE_ERR_INVALID_HMC_OBJ_COUNT when more are asked than allowed.
qfe_status_code sizeObject(qfe_hw* hw, qfe_hmc_obj_info* objects, qfe_hmc_lan_rsrc_type type, UINT32 maxRegister,
                           UINT32 sizeRegister, UINT32 count, const char* what) {
  // Each base is built on the count and size of the type before it, so the types must be sized in
  // ascending order starting with QFE_HMC_LAN_TX.
  qfe_hmc_obj_info& obj = objects[type];
  obj.max_cnt = qfe_rd32(hw, maxRegister);
  obj.cnt = count;
  if (type == QFE_HMC_LAN_TX) {
    obj.base = 0;
  } else {
    const qfe_hmc_obj_info& previous = objects[type - 1];
    // For example, 3 Tx contexts of 128 bytes end at 384, so the Rx objects start at 512.
    obj.base = qfe_align_l2obj_base(previous.base + previous.cnt * previous.size);
  }
  // The register holds the size as a power of two in its low six bits: a value of 7 gives 128
  // bytes. The mask also keeps the shift below 64, where it would be undefined.
  obj.size = UINT64{1} << (qfe_rd32(hw, sizeRegister) & 0x3F);
  // An object must fit in one backing page: a larger size from the device
  // would place objects past the memory behind them.
  if (obj.size > QFE_HMC_PAGED_BP_SIZE) {
    qfe_debug(hw, 0, "%s: qfe_init_lan_hmc: %s: object size 0x%llx is more than a page, returns error %d",
              "qfe_init_lan_hmc", what, static_cast<unsigned long long>(obj.size), QFE_ERR_INVALID_SIZE);
    return QFE_ERR_INVALID_SIZE;
  }
  if (count > obj.max_cnt) {
    qfe_debug(hw, 0, "%s: qfe_init_lan_hmc: %s: asks for 0x%x but max allowed is 0x%x, returns error %d",
              "qfe_init_lan_hmc", what, count, obj.max_cnt, QFE_ERR_INVALID_HMC_OBJ_COUNT);
    return QFE_ERR_INVALID_HMC_OBJ_COUNT;
  }
  // Reached only by a type that passed both checks. The sum in cnt is what later admits the
  // single-object request for the full area.
  objects[QFE_HMC_LAN_FULL].max_cnt += obj.max_cnt;
  objects[QFE_HMC_LAN_FULL].cnt += obj.cnt;
  return QFE_SUCCESS;
}

// Field bits as a little-endian run of bytes: the first byte, the shift
// into it and the bytes the field spans.
struct FieldSpan {
  UINT32 byte;
  UINT32 shift;
  UINT32 bytes;
  // Wider than 64 bits because a 64-bit field that starts at bit 7 of a byte reaches over 71 bits,
  // or 9 bytes.
  unsigned __int128 mask;
};

// For lsb 13 and width 10 the field starts in byte 1 at shift 5, spans (5 + 10 + 7) / 8 = 2 bytes
// and has the mask 0x3FF << 5 = 0x7FE0. Width 64 is treated apart because shifting a 64-bit one by
// 64 is undefined.
FieldSpan spanOf(const qfe_context_ele& ce) {
  const UINT32 shift = ce.lsb % 8;
  const unsigned __int128 ones = ce.width >= 64 ? ~UINT64{0} : (UINT64{1} << ce.width) - 1;
  return {ce.lsb / 8u, shift, (shift + ce.width + 7) / 8u, ones << shift};
}

// Runs from the highest byte down so that byte 0 ends up lowest: 0x34, 0x12 becomes 0x1234. The
// result does not depend on the host's byte order.
unsigned __int128 loadBytes(const UINT8* bytes, UINT32 count) {
  unsigned __int128 value = 0;
  for (UINT32 i = count; i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

// The inverse of loadBytes; value bits above the given number of bytes are dropped.
void storeBytes(UINT8* bytes, UINT32 count, unsigned __int128 value) {
  for (UINT32 i = 0; i < count; ++i, value >>= 8) bytes[i] = static_cast<UINT8>(value);
}

// Copies the member into the low bytes of a zeroed 64-bit value, which zero-extends it and relies
// on a little-endian host. A member of another size reads as 0, so qfe_set_hmc_context then writes
// zeros into its field.
UINT64 readMember(const UINT8* base, const qfe_context_ele& ce) {
  switch (ce.size_of) {
    case 1: case 2: case 4: case 8: {
      UINT64 value = 0;
      std::memcpy(&value, base + ce.offset, ce.size_of);
      return value;
    }
    default:
      return 0;
  }
}

// Whether an object of `size` bytes at `offset` of its backing page lies
// wholly inside it; logged when not.
bool insidePage(const qfe_dma_mem& page, UINT64 offset, UINT64 size, UINT32 index) {
  // The one-page limit on object size does not rule out straddling, since bases are only aligned
  // to 512. With 7 Tx objects of 512 bytes the Rx base is 3584, and a 1024-byte Rx object there
  // would end at 4608, past a 4096-byte page. An object that ends exactly at the page's end is
  // accepted.
  if (offset + size <= page.size) return true;
  qfe_debug(nullptr, 0, "%s: qfe_hmc_get_object_va: object %u reaches past its backing page, returns error %d",
            "qfe_hmc_get_object_va", index, QFE_ERR_BACKING_PAGE_ERROR);
  return false;
}

// The action on a queue's context slot; the lookup's failure unchanged.
template <typename Action>
qfe_status_code onQueueContext(qfe_hw* hw, qfe_hmc_lan_rsrc_type type, UINT16 queue, Action action) {
  // The action runs directly on the backing memory, not on a copy, and is not called at all when
  // the lookup fails.
  UINT8* context = nullptr;
  qfe_status_code status = qfe_hmc_get_object_va(&hw->hmc, &context, type, queue);
  return status != QFE_SUCCESS ? status : action(context);
}

}  // namespace

// Rounds up to the next multiple of 512 and leaves exact multiples alone: 0 stays 0, 512 stays 512
// and 513 becomes 1024.
UINT64 qfe_align_l2obj_base(UINT64 offset) {
  return (offset + kL2ObjectAlignment - 1) / kL2ObjectAlignment * kL2ObjectAlignment;
}

// Aligns the running size before each object type is added, the same way sizeObject places the
// bases. One Tx and one Rx queue without FCoE give 128, then 512 + 32 = 544, then 1024.
UINT64 qfe_calculate_l2fpm_size(UINT32 txq_num, UINT32 rxq_num, UINT32 fcoe_cntx_num, UINT32 fcoe_filt_num) {
  UINT64 size = UINT32(txq_num * kTxContextSize);
  size = qfe_align_l2obj_base(size) + UINT32(rxq_num * kRxContextSize);
  size = qfe_align_l2obj_base(size) + UINT32(fcoe_cntx_num * kFcoeContextSize);
  size = qfe_align_l2obj_base(size) + UINT32(fcoe_filt_num * kFcoeFilterSize);
  return qfe_align_l2obj_base(size);
}

// Fills the tables from the device's limits and sizes but creates no backing memory;
// qfe_configure_lan_hmc does that. When a step fails, the object array stays attached to hw->hmc,
// and the next sizing or qfe_shutdown_lan_hmc frees it.
qfe_status_code qfe_init_lan_hmc(qfe_hw* hw, UINT32 txq_num, UINT32 rxq_num, UINT32 fcoe_cntx_num,
                                 UINT32 fcoe_filt_num) {
  qfe_hmc_info& hmc = hw->hmc;
  hmc.signature = QFE_HMC_INFO_SIGNATURE;
  hmc.hmc_fn_id = hw->pf_id;
  // A second sizing replaces the object array of the first.
  if (hmc.hmc_obj != nullptr) {
    qfe_free_virt_mem(hw, &hmc.hmc_obj_virt_mem);
    hmc.hmc_obj = nullptr;
  }
  qfe_status_code status =
      qfe_allocate_virt_mem(hw, &hmc.hmc_obj_virt_mem, sizeof(qfe_hmc_obj_info) * QFE_HMC_LAN_MAX);
  if (status != QFE_SUCCESS) return status;
  hmc.hmc_obj = static_cast<qfe_hmc_obj_info*>(hmc.hmc_obj_virt_mem.va);

  struct Step {
    qfe_hmc_lan_rsrc_type type;
    UINT32 maxRegister, sizeRegister, count;
    const char* what;
  };
  // The row order is the layout order in memory and must follow the type values, because
  // sizeObject reads the entry of the previous type. Tx and Rx are checked against the same queue
  // maximum.
  const Step steps[] = {
      {QFE_HMC_LAN_TX, QFE_GLHMC_LANQMAX, QFE_GLHMC_LANTXOBJSZ, txq_num, "Tx context"},
      {QFE_HMC_LAN_RX, QFE_GLHMC_LANQMAX, QFE_GLHMC_LANRXOBJSZ, rxq_num, "Rx context"},
      {QFE_HMC_FCOE_CTX, QFE_GLHMC_FCOEDDPMAX, QFE_GLHMC_FCOEDDPOBJSZ, fcoe_cntx_num, "FCoE context"},
      {QFE_HMC_FCOE_FILT, QFE_GLHMC_FCOEFMAX, QFE_GLHMC_FCOEFOBJSZ, fcoe_filt_num, "FCoE filter"},
  };
  for (const Step& step : steps) {
    status = sizeObject(hw, hmc.hmc_obj, step.type, step.maxRegister, step.sizeRegister, step.count, step.what);
    if (status != QFE_SUCCESS) return status;
  }

  hmc.first_sd_index = 0;
  hmc.sd_table.ref_cnt = 0;
  // The objects lie at the device's sizes: the area holds them even where
  // those are larger than the fixed sizes it is reckoned with.
  const qfe_hmc_obj_info& last = hmc.hmc_obj[QFE_HMC_FCOE_FILT];
  // Since each base includes everything before it, the end of the last object type is the end of
  // the whole layout at the device's sizes.
  const UINT64 area = std::max(qfe_calculate_l2fpm_size(txq_num, rxq_num, fcoe_cntx_num, fcoe_filt_num),
                               qfe_align_l2obj_base(last.base + last.cnt * last.size));
  // An SD table from an earlier sizing is kept at its old length. qfe_create_lan_hmc_object checks
  // its range against sd_cnt, so an area that outgrew the table is refused instead of running past
  // it.
  if (hmc.sd_table.sd_entry == nullptr) {
    // Rounds up, so a partly used SD still gets an entry.
    hmc.sd_table.sd_cnt = UINT32(area + QFE_HMC_DIRECT_BP_SIZE - 1) / QFE_HMC_DIRECT_BP_SIZE;
    status = qfe_allocate_virt_mem(hw, &hmc.sd_table.addr, sizeof(qfe_hmc_sd_entry) * hmc.sd_table.sd_cnt);
    if (status != QFE_SUCCESS) return status;
    hmc.sd_table.sd_entry = static_cast<qfe_hmc_sd_entry*>(hmc.sd_table.addr.va);
  }
  // The full area is treated as one object of this size, which is why configuring and shutting
  // down ask for start 0 and count 1.
  hmc.hmc_obj[QFE_HMC_LAN_FULL].size = area;
  return QFE_SUCCESS;
}

// Needs the object array made by qfe_init_lan_hmc. The base and count registers are written only
// once the backing memory exists, so a failed creation or an unknown model leaves them untouched.
qfe_status_code qfe_configure_lan_hmc(qfe_hw* hw, qfe_hmc_model model) {
  qfe_hmc_lan_create_obj_info info{&hw->hmc, QFE_HMC_LAN_FULL, 0, 1, QFE_SD_TYPE_INVALID,
                                   hw->hmc.hmc_obj[QFE_HMC_LAN_FULL].size};
  qfe_status_code status = QFE_SUCCESS;
  switch (model) {
    case QFE_HMC_MODEL_DIRECT_PREFERRED:
    case QFE_HMC_MODEL_DIRECT_ONLY:
      info.entry_type = QFE_SD_TYPE_DIRECT;
      status = qfe_create_lan_hmc_object(hw, &info);
      // Only the preferred model goes on to paged memory after a direct failure. The failed
      // attempt has by then taken back the SDs it went through, so the second one can use the same
      // indexes with the other type.
      if (status == QFE_SUCCESS || model == QFE_HMC_MODEL_DIRECT_ONLY) break;
      [[fallthrough]];
    case QFE_HMC_MODEL_PAGED_ONLY:
      info.entry_type = QFE_SD_TYPE_PAGED;
      status = qfe_create_lan_hmc_object(hw, &info);
      break;
    default:
      qfe_debug(hw, 0, "%s: qfe_configure_lan_hmc: Unknown SD type: %d", __func__, QFE_ERR_INVALID_SD_TYPE);
      return QFE_ERR_INVALID_SD_TYPE;
  }
  if (status != QFE_SUCCESS) return status;
  for (UINT32 type = QFE_HMC_LAN_TX; type <= QFE_HMC_FCOE_FILT; ++type) {
    const qfe_hmc_obj_info& obj = hw->hmc.hmc_obj[type];
    const UINT32 base = qfe_hmc_obj_base_register(type, hw->hmc.hmc_fn_id);
    // The base goes out in units of 512 bytes: 1024 is written as 2. Bases are multiples of 512,
    // so the shift loses nothing, but only the low 24 bits of the offset are kept.
    qfe_wr32(hw, base, static_cast<UINT32>((obj.base & 0xFFFFFF) >> 9));
    qfe_wr32(hw, base + QFE_HMC_OBJ_COUNT_DISTANCE, obj.cnt);
  }
  return QFE_SUCCESS;
}

// Backs the SDs of an object range one at a time, each complete with its PDs before the device is
// told about it. The arguments, counts and SD range are checked before anything is added.
qfe_status_code qfe_create_lan_hmc_object(qfe_hw* hw, qfe_hmc_lan_create_obj_info* info) {
  if (info == nullptr) {
    qfe_debug(hw, 0, "%s: qfe_create_lan_hmc_object: bad info ptr", __func__);
    return QFE_ERR_BAD_PTR;
  }
  qfe_hmc_info* hmc_info = info->hmc_info;
  if (hmc_info == nullptr) {
    qfe_debug(hw, 0, "%s: qfe_create_lan_hmc_object: bad hmc_info ptr", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (hmc_info->signature != QFE_HMC_INFO_SIGNATURE) {
    qfe_debug(hw, 0, "%s: qfe_create_lan_hmc_object: bad signature", __func__);
    return QFE_ERR_BAD_PTR;
  }
  const qfe_hmc_obj_info& obj = hmc_info->hmc_obj[info->rsrc_type];
  if (info->start_idx >= obj.cnt) {
    qfe_debug(hw, 0, "%s: qfe_create_lan_hmc_object: returns error %d", __func__, QFE_ERR_INVALID_HMC_OBJ_INDEX);
    return QFE_ERR_INVALID_HMC_OBJ_INDEX;
  }
  // Widened to 64 bits so that the sum cannot wrap: start 1 with count 0xFFFFFFFF would come to 0
  // in 32 bits and pass.
  if (UINT64{info->start_idx} + info->count > obj.cnt) {
    qfe_debug(hw, 0, "%s: qfe_create_lan_hmc_object: returns error %d", __func__, QFE_ERR_INVALID_HMC_OBJ_COUNT);
    return QFE_ERR_INVALID_HMC_OBJ_COUNT;
  }
  const ObjectRange range = rangeOf(obj, info->start_idx, info->count);
  qfe_hmc_sd_table& table = hmc_info->sd_table;
  if (range.sdFirst >= table.sd_cnt || range.sdLimit > table.sd_cnt) return QFE_ERR_INVALID_SD_INDEX;

  const UINT64 directSize = info->direct_mode_sz != 0 ? info->direct_mode_sz : QFE_HMC_DIRECT_BP_SIZE;
  for (UINT32 j = range.sdFirst; j < range.sdLimit; ++j) {
    qfe_status_code status = qfe_add_sd_table_entry(hw, hmc_info, j, info->entry_type, directSize);
    // SD j itself was not added, so it is passed as the exclusive limit and only the SDs below it
    // are undone.
    if (status != QFE_SUCCESS) return undoSds(hw, hmc_info, range, j, status);
    qfe_hmc_sd_entry& sd = table.sd_entry[j];
    if (sd.entry_type == QFE_SD_TYPE_PAGED) {
      UINT32 first = 0, limit = 0;
      pdsIn(range, j, &first, &limit);
      for (UINT32 i = first; i < limit; ++i) {
        status = qfe_add_pd_table_entry(hw, hmc_info, i);
        if (status == QFE_SUCCESS) continue;
        // The PDs this call added to the SD go first, then the SD and the
        // call's SDs below it: no half-built object is left behind.
        for (UINT32 k = i; k-- > first;) qfe_remove_pd_bp(hw, hmc_info, k, true);
        qfe_remove_pd_page(hw, hmc_info, j);
        return undoSds(hw, hmc_info, range, j, status);
      }
    }
    // Several object ranges can share an SD, so the device entry is written only the first time.
    // It comes after the PD loop, so the device is not given an SD whose PDs for this range are
    // still missing. A paged entry points at the page holding the PD table, a direct one at the
    // memory itself.
    if (!sd.valid) {
      sd.valid = true;
      if (sd.entry_type == QFE_SD_TYPE_PAGED) {
        qfe_set_pf_sd_entry(hw, sd.u.pd_table.pd_page_addr.pa, j, QFE_SD_TYPE_PAGED);
      } else if (sd.entry_type == QFE_SD_TYPE_DIRECT) {
        qfe_set_pf_sd_entry(hw, sd.u.bp.addr.pa, j, QFE_SD_TYPE_DIRECT);
      } else {
        return QFE_ERR_INVALID_SD_TYPE;
      }
    }
  }
  return QFE_SUCCESS;
}

// Works in two passes, first the PDs of the range and then the SDs, because a PD is reached
// through its SD's table. It stops at the first failed removal and does not restore what is
// already gone.
qfe_status_code qfe_delete_lan_hmc_object(qfe_hw* hw, qfe_hmc_lan_delete_obj_info* info) {
  const char* fault = nullptr;
  // The order of the tests matters: each one dereferences only pointers that the earlier ones have
  // shown to be non-null.
  if (info == nullptr) {
    fault = "bad info ptr";
  } else if (info->hmc_info == nullptr) {
    fault = "bad info->hmc_info ptr";
  } else if (info->hmc_info->signature != QFE_HMC_INFO_SIGNATURE) {
    fault = "bad hmc_info->signature";
  } else if (info->hmc_info->sd_table.sd_entry == nullptr) {
    fault = "bad sd_entry";
  } else if (info->hmc_info->hmc_obj == nullptr) {
    fault = "bad hmc_info->hmc_obj";
  }
  if (fault != nullptr) {
    qfe_debug(hw, 0, "%s: qfe_delete_hmc_object: %s", __func__, fault);
    return QFE_ERR_BAD_PTR;
  }
  qfe_hmc_info* hmc_info = info->hmc_info;
  const qfe_hmc_obj_info& obj = hmc_info->hmc_obj[info->rsrc_type];
  if (info->start_idx >= obj.cnt) {
    qfe_debug(hw, 0, "%s: qfe_delete_hmc_object: returns error %d", __func__, QFE_ERR_INVALID_HMC_OBJ_INDEX);
    return QFE_ERR_INVALID_HMC_OBJ_INDEX;
  }
  if (UINT64{info->start_idx} + info->count > obj.cnt) {
    qfe_debug(hw, 0, "%s: qfe_delete_hmc_object: returns error %d", __func__, QFE_ERR_INVALID_HMC_OBJ_COUNT);
    return QFE_ERR_INVALID_HMC_OBJ_COUNT;
  }
  const ObjectRange range = rangeOf(obj, info->start_idx, info->count);
  qfe_hmc_sd_table& table = hmc_info->sd_table;
  for (UINT32 j = range.pdFirst; j < range.pdLimit; ++j) {
    const UINT32 sd_idx = j / QFE_HMC_PD_CNT_IN_SD;
    if (sd_idx >= table.sd_cnt) break;  // the SD check below refuses the range
    const qfe_hmc_sd_entry& sd = table.sd_entry[sd_idx];
    // Direct SDs have no PDs, and a PD that is not valid has nothing to remove, so both are passed
    // over without an error.
    if (sd.entry_type != QFE_SD_TYPE_PAGED || !pdValid(sd, j)) continue;
    qfe_status_code status = qfe_remove_pd_bp(hw, hmc_info, j, true);
    if (status != QFE_SUCCESS) return status;
  }
  if (range.sdFirst >= table.sd_cnt || range.sdLimit > table.sd_cnt) return QFE_ERR_INVALID_SD_INDEX;
  for (UINT32 j = range.sdFirst; j < range.sdLimit; ++j) {
    const qfe_hmc_sd_entry& sd = table.sd_entry[j];
    if (!sd.valid) continue;
    qfe_status_code status = QFE_SUCCESS;
    if (sd.entry_type == QFE_SD_TYPE_PAGED) {
      status = qfe_remove_pd_page(hw, hmc_info, j);
    } else if (sd.entry_type == QFE_SD_TYPE_DIRECT) {
      status = qfe_remove_sd_bp(hw, hmc_info, j);
    }
    if (status != QFE_SUCCESS) return status;
  }
  return QFE_SUCCESS;
}

// The tables are freed and their pointers cleared even when the deletion fails; the returned
// status is the deletion's. The deletion has to run first because it walks both tables. The
// cleared pointers make a later lookup return QFE_ERR_BAD_PTR and let qfe_init_lan_hmc allocate
// anew.
qfe_status_code qfe_shutdown_lan_hmc(qfe_hw* hw) {
  qfe_hmc_lan_delete_obj_info info{&hw->hmc, QFE_HMC_LAN_FULL, 0, 1};
  qfe_status_code status = qfe_delete_lan_hmc_object(hw, &info);
  qfe_hmc_info& hmc = hw->hmc;
  hmc.sd_table.sd_cnt = 0;
  qfe_free_virt_mem(hw, &hmc.sd_table.addr);
  hmc.sd_table.sd_entry = nullptr;
  qfe_free_virt_mem(hw, &hmc.hmc_obj_virt_mem);
  hmc.hmc_obj = nullptr;
  return status;
}

// A refusal by the preparing step is reported as success: the entry stays, and a caller looping
// over a range carries on with the next. Only a failure of the removal proper comes back as an
// error.
qfe_status_code qfe_remove_sd_bp(qfe_hw* hw, qfe_hmc_info* hmc_info, UINT32 idx) {
  if (qfe_prep_remove_sd_bp(hmc_info, idx) != QFE_SUCCESS) return QFE_SUCCESS;
  return qfe_remove_sd_bp_new(hw, hmc_info, idx, true);
}

// Follows the same rule as qfe_remove_sd_bp: when the preparing step refuses, the page is left in
// place and the caller sees success.
qfe_status_code qfe_remove_pd_page(qfe_hw* hw, qfe_hmc_info* hmc_info, UINT32 idx) {
  if (qfe_prep_remove_pd_page(hmc_info, idx) != QFE_SUCCESS) return QFE_SUCCESS;
  return qfe_remove_pd_page_new(hw, hmc_info, idx, true);
}

// Turns a type and index into an offset in the area, then into an address in the SD's or PD's
// memory. The pointer refers to live backing memory and is good only until that memory is removed;
// on failure *object_base is left as it was.
qfe_status_code qfe_hmc_get_object_va(qfe_hmc_info* hmc_info, UINT8** object_base, UINT32 rsrc_type,
                                      UINT32 obj_idx) {
  const char* fault = nullptr;
  if (hmc_info == nullptr) {
    fault = "bad hmc_info ptr";
  } else if (hmc_info->hmc_obj == nullptr) {
    fault = "bad hmc_info->hmc_obj ptr";
  } else if (object_base == nullptr) {
    fault = "bad object_base ptr";
  } else if (hmc_info->signature != QFE_HMC_INFO_SIGNATURE) {
    fault = "bad hmc_info->signature";
  }
  if (fault != nullptr) {
    qfe_debug(nullptr, 0, "%s: qfe_hmc_get_object_va: %s", __func__, fault);
    return QFE_ERR_BAD_PTR;
  }
  const qfe_hmc_obj_info& obj = hmc_info->hmc_obj[rsrc_type];
  if (obj_idx >= obj.cnt) {
    qfe_debug(nullptr, 0, "%s: qfe_hmc_get_object_va: returns error %d", __func__, QFE_ERR_INVALID_HMC_OBJ_INDEX);
    return QFE_ERR_INVALID_HMC_OBJ_INDEX;
  }
  // With a base of 512 and 32-byte objects, index 3 lies at 608. The upper bits of this offset
  // select the SD and PD, the lower ones the place inside the page.
  const UINT64 address = obj.base + obj.size * obj_idx;
  const UINT64 sd_idx = address >> QFE_HMC_SD_SHIFT;
  const qfe_hmc_sd_table& table = hmc_info->sd_table;
  // An object in an SD or PD without memory has no address.
  if (table.sd_entry == nullptr || sd_idx >= table.sd_cnt || !table.sd_entry[sd_idx].valid) {
    qfe_debug(nullptr, 0, "%s: qfe_hmc_get_object_va: SD %llu is not valid", __func__,
              static_cast<unsigned long long>(sd_idx));
    return QFE_ERR_INVALID_SD_INDEX;
  }
  const qfe_hmc_sd_entry& sd = table.sd_entry[sd_idx];
  if (sd.entry_type == QFE_SD_TYPE_PAGED) {
    const UINT64 pd = address >> QFE_HMC_PD_SHIFT;
    if (!pdValid(sd, static_cast<UINT32>(pd))) {
      qfe_debug(nullptr, 0, "%s: qfe_hmc_get_object_va: PD %llu is not valid", __func__,
                static_cast<unsigned long long>(pd));
      return QFE_ERR_INVALID_PAGE_DESC_INDEX;
    }
    const qfe_dma_mem& page = sd.u.pd_table.pd_entry[pd % QFE_HMC_PD_CNT_IN_SD].bp.addr;
    if (!insidePage(page, address & 0xFFF, obj.size, obj_idx)) return QFE_ERR_BACKING_PAGE_ERROR;
    *object_base = static_cast<UINT8*>(page.va) + (address & 0xFFF);
  } else {
    const qfe_dma_mem& page = sd.u.bp.addr;
    if (!insidePage(page, address & 0x1FFFFF, obj.size, obj_idx)) return QFE_ERR_BACKING_PAGE_ERROR;
    *object_base = static_cast<UINT8*>(page.va) + (address & 0x1FFFFF);
  }
  return QFE_SUCCESS;
}

// Packs each listed member into its bit field by reading, merging and writing back, so
// neighbouring bits that share a byte survive. The list ends at an entry of width 0. A member of 5
// for lsb 13 and width 10 becomes 5 << 5 = 0xA0 in bytes 1 and 2.
qfe_status_code qfe_set_hmc_context(UINT8* context_bytes, const qfe_context_ele* ce_info, const UINT8* src) {
  for (const qfe_context_ele* ce = ce_info; ce->width != 0; ++ce) {
    const FieldSpan span = spanOf(*ce);
    const unsigned __int128 value = static_cast<unsigned __int128>(readMember(src, *ce)) << span.shift;
    // Only the bytes the field occupies: the next field's or queue's bytes,
    // or those past a backing page, are never read back or written.
    UINT8 bytes[16] = {};
    qfe_memcpy_wj(bytes, context_bytes + span.byte, span.bytes, QFE_DMA_TO_NONDMA);
    // Masking the new value too keeps a member that is too large for its field from spilling into
    // the neighbours; its excess high bits are dropped.
    const unsigned __int128 merged = (loadBytes(bytes, span.bytes) & ~span.mask) | (value & span.mask);
    storeBytes(bytes, span.bytes, merged);
    qfe_memcpy_wj(context_bytes + span.byte, bytes, span.bytes, QFE_NONDMA_TO_DMA);
  }
  return QFE_SUCCESS;
}

// The reverse of qfe_set_hmc_context: bytes 0xA0, 0x00 under the mask 0x7FE0 and shift 5 give 5
// again. Members not named in the list are left alone.
qfe_status_code qfe_get_hmc_context(const UINT8* context_bytes, const qfe_context_ele* ce_info, UINT8* dest) {
  for (const qfe_context_ele* ce = ce_info; ce->width != 0; ++ce) {
    const FieldSpan span = spanOf(*ce);
    UINT8 bytes[16] = {};
    qfe_memcpy_wj(bytes, context_bytes + span.byte, span.bytes, QFE_DMA_TO_NONDMA);
    const auto value = static_cast<UINT64>((loadBytes(bytes, span.bytes) & span.mask) >> span.shift);
    // Copies the low bytes of the value, which again relies on a little-endian host. A member of
    // any other size is skipped and keeps its old content.
    if (ce->size_of == 1 || ce->size_of == 2 || ce->size_of == 4 || ce->size_of == 8)
      std::memcpy(dest + ce->offset, &value, ce->size_of);
  }
  return QFE_SUCCESS;
}

// Clears the object's full size as read from the device, not the fixed size used in
// qfe_calculate_l2fpm_size, so no stale bytes stay in a larger slot.
qfe_status_code qfe_clear_hmc_context(qfe_hw* hw, UINT8* context_bytes, qfe_hmc_lan_rsrc_type hmc_type) {
  qfe_memset_wj(context_bytes, 0, static_cast<UINT32>(hw->hmc.hmc_obj[hmc_type].size), QFE_DMA_MEM);
  return QFE_SUCCESS;
}

// Changes only the fields listed in qfe_hmc_rxq_ce_info; other bits in the slot keep their values,
// so clear the context first when it must start from zero.
qfe_status_code qfe_set_lan_rx_queue_context(qfe_hw* hw, UINT16 queue, qfe_hmc_obj_rxq* rxq) {
  return onQueueContext(hw, QFE_HMC_LAN_RX, queue, [&](UINT8* context) {
    return qfe_set_hmc_context(context, qfe_hmc_rxq_ce_info, reinterpret_cast<const UINT8*>(rxq));
  });
}

// When the lookup fails, *rxq is not written, so check the status before using it.
qfe_status_code qfe_get_lan_rx_queue_context(qfe_hw* hw, UINT16 queue, qfe_hmc_obj_rxq* rxq) {
  return onQueueContext(hw, QFE_HMC_LAN_RX, queue, [&](UINT8* context) {
    return qfe_get_hmc_context(context, qfe_hmc_rxq_ce_info, reinterpret_cast<UINT8*>(rxq));
  });
}

qfe_status_code qfe_clear_lan_rx_queue_context(qfe_hw* hw, UINT16 queue) {
  return onQueueContext(hw, QFE_HMC_LAN_RX, queue,
                        [&](UINT8* context) { return qfe_clear_hmc_context(hw, context, QFE_HMC_LAN_RX); });
}

// The queue number indexes the Tx objects and must be below the Tx count given at sizing;
// otherwise the lookup returns QFE_ERR_INVALID_HMC_OBJ_INDEX and nothing is written.
qfe_status_code qfe_set_lan_tx_queue_context(qfe_hw* hw, UINT16 queue, qfe_hmc_obj_txq* txq) {
  return onQueueContext(hw, QFE_HMC_LAN_TX, queue, [&](UINT8* context) {
    return qfe_set_hmc_context(context, qfe_hmc_txq_ce_info, reinterpret_cast<const UINT8*>(txq));
  });
}

qfe_status_code qfe_get_lan_tx_queue_context(qfe_hw* hw, UINT16 queue, qfe_hmc_obj_txq* txq) {
  return onQueueContext(hw, QFE_HMC_LAN_TX, queue, [&](UINT8* context) {
    return qfe_get_hmc_context(context, qfe_hmc_txq_ce_info, reinterpret_cast<UINT8*>(txq));
  });
}

// Zeroes the context but keeps its backing memory, so the queue can be set up again without
// creating anything.
qfe_status_code qfe_clear_lan_tx_queue_context(qfe_hw* hw, UINT16 queue) {
  return onQueueContext(hw, QFE_HMC_LAN_TX, queue,
                        [&](UINT8* context) { return qfe_clear_hmc_context(hw, context, QFE_HMC_LAN_TX); });
}
