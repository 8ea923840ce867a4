/*
 * Keeps the use-counted memory behind the SD table and writes the registers that tell the
 * controller about it. Adding starts with the SD; for a paged one its descriptor page must exist
 * before qfe_add_pd_table_entry can write PDs into it. Removal runs the other way: PD uses are
 * dropped, a prep call marks the SD not valid, and the matching remove call clears the registers
 * and frees the memory. The calls share the counters in the qfe_hmc_info they are given and take
 * no lock.
 */
#include "oxl/adapters/module5/qfe_hmc.h"

#include "oxl/adapters/module5/qfe_type.h"

namespace {

// One descriptor is 8 bytes, so the 512 PDs of an SD fill exactly one 4096-byte page.
constexpr UINT32 kPdSize = sizeof(UINT64);

// The SD registers of the PF, or those of function fn.
struct SdRegisters {
  UINT32 dataHigh;
  UINT32 dataLow;
  UINT32 command;
  UINT32 pdInvalidate;
};

// The per-function registers lie 4 bytes apart: function 3 has its data-high register at 0xC81C0 +
// 12 = 0xC81CC. For the PF, hmc_info is not read.
SdRegisters sdRegisters(const qfe_hmc_info* hmc_info, bool is_pf) {
  if (is_pf) return {QFE_PFHMC_SDDATAHIGH, QFE_PFHMC_SDDATALOW, QFE_PFHMC_SDCMD, QFE_PFHMC_PDINV};
  const UINT32 fn = 4u * hmc_info->hmc_fn_id;
  return {QFE_GLHMC_VFSDDATAHIGH + fn, QFE_GLHMC_VFSDDATALOW + fn, QFE_GLHMC_VFSDCMD + fn, QFE_GLHMC_VFPDINV + fn};
}

UINT32 typeBits(qfe_sd_entry_type type) {
  return QFE_HMC_SD_BP_COUNT | (type == QFE_SD_TYPE_DIRECT ? QFE_HMC_SD_DIRECT : 0);
}

// Writes an SD with a zero address and without QFE_HMC_SD_VALID. The command goes last because it
// names the SD that the two data registers apply to.
void clearSd(qfe_hw* hw, const qfe_hmc_info* hmc_info, UINT32 idx, qfe_sd_entry_type type, bool is_pf) {
  const SdRegisters regs = sdRegisters(hmc_info, is_pf);
  qfe_wr32(hw, regs.dataHigh, 0);
  qfe_wr32(hw, regs.dataLow, typeBits(type));
  qfe_wr32(hw, regs.command, idx | QFE_HMC_SD_WRITE);
}

}  // namespace

void qfe_set_pf_sd_entry(qfe_hw* hw, UINT64 pa, UINT32 sd_index, qfe_sd_entry_type type) {
  qfe_wr32(hw, QFE_PFHMC_SDDATAHIGH, static_cast<UINT32>(pa >> 32));
  // The flags share the word with the address, so pa must be 4096-aligned. A direct page at
  // 0x123456000 gives data high 0x1 and data low 0x23456000 | 0x803 = 0x23456803.
  qfe_wr32(hw, QFE_PFHMC_SDDATALOW, static_cast<UINT32>(pa) | typeBits(type) | QFE_HMC_SD_VALID);
  qfe_wr32(hw, QFE_PFHMC_SDCMD, sd_index | QFE_HMC_SD_WRITE);
}

qfe_status_code qfe_add_sd_table_entry(qfe_hw* hw, qfe_hmc_info* hmc_info, UINT32 sd_index, qfe_sd_entry_type type,
                                       UINT64 direct_mode_sz) {
  if (hmc_info->sd_table.sd_entry == nullptr) {
    qfe_debug(hw, 0, "%s: qfe_add_sd_table_entry: bad sd_entry", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (sd_index >= hmc_info->sd_table.sd_cnt) {
    qfe_debug(hw, 0, "%s: qfe_add_sd_table_entry: bad sd_index", __func__);
    return QFE_ERR_INVALID_SD_INDEX;
  }
  qfe_hmc_sd_entry* sd = &hmc_info->sd_table.sd_entry[sd_index];
  // This function does not set valid; whoever programs the SD does so afterwards. Until then
  // another call for the same index takes the allocating path again.
  if (!sd->valid) {
    const bool paged = type == QFE_SD_TYPE_PAGED;
    // The memory is held in a local until nothing more can fail, so a refused allocation leaves
    // entry_type and the table's count as they were.
    qfe_dma_mem mem{};
    qfe_status_code status = qfe_allocate_dma_mem(hw, &mem, paged ? qfe_mem_pd : qfe_mem_bp_jumbo,
                                                  paged ? QFE_HMC_PAGED_BP_SIZE : direct_mode_sz,
                                                  QFE_HMC_PD_BP_BUF_ALIGNMENT);
    if (status != QFE_SUCCESS) return status;
    if (paged) {
      qfe_hmc_pd_table& table = sd->u.pd_table;
      // qfe_add_pd_table_entry reads a PD's valid flag and use count before it writes them, so
      // this array has to start out zeroed.
      status = qfe_allocate_virt_mem(hw, &table.pd_entry_virt_mem,
                                     sizeof(qfe_hmc_pd_entry) * QFE_HMC_PD_CNT_IN_SD);
      if (status != QFE_SUCCESS) {
        qfe_free_dma_mem(hw, &mem);
        return status;
      }
      table.pd_entry = static_cast<qfe_hmc_pd_entry*>(table.pd_entry_virt_mem.va);
      table.pd_page_addr = mem;
    } else {
      sd->u.bp.addr = mem;
      sd->u.bp.sd_pd_index = sd_index;
    }
    sd->entry_type = type;
    ++hmc_info->sd_table.ref_cnt;
  }
  // Only a direct SD counts its uses here, one per call. A paged SD is held by the count of its
  // valid PDs instead.
  if (sd->entry_type == QFE_SD_TYPE_DIRECT) ++sd->u.bp.ref_cnt;
  return QFE_SUCCESS;
}

qfe_status_code qfe_add_pd_table_entry(qfe_hw* hw, qfe_hmc_info* hmc_info, UINT32 pd_index) {
  // pd_index counts across the whole table: 1030 is PD 6 of SD 2, since 1030 = 2 * 512 + 6.
  const UINT32 sd_idx = pd_index / QFE_HMC_PD_CNT_IN_SD;
  if (sd_idx >= hmc_info->sd_table.sd_cnt) {
    qfe_debug(hw, 0, "%s: qfe_add_pd_table_entry: bad pd_index", __func__);
    return QFE_ERR_INVALID_PAGE_DESC_INDEX;
  }
  qfe_hmc_sd_entry* sd = &hmc_info->sd_table.sd_entry[sd_idx];
  // Success for another SD type lets a caller walk a range of PDs without sorting out the types
  // first.
  if (sd->entry_type != QFE_SD_TYPE_PAGED) return QFE_SUCCESS;
  qfe_hmc_pd_table* table = &sd->u.pd_table;
  // The PD array goes with the SD's last PD; it is not touched after that.
  if (table->pd_entry == nullptr) return QFE_ERR_BAD_PTR;
  const UINT32 rel = pd_index % QFE_HMC_PD_CNT_IN_SD;
  qfe_hmc_pd_entry* pd = &table->pd_entry[rel];
  if (!pd->valid) {
    qfe_dma_mem page{};
    qfe_status_code status =
        qfe_allocate_dma_mem(hw, &page, qfe_mem_bp, QFE_HMC_PAGED_BP_SIZE, QFE_HMC_PD_BP_BUF_ALIGNMENT);
    if (status != QFE_SUCCESS) return status;
    pd->bp.addr = page;
    pd->bp.sd_pd_index = pd_index;
    pd->bp.entry_type = QFE_SD_TYPE_PAGED;
    // The page is 4096-aligned, so bit 0 of its address is free for the flag. PD 6 is written at
    // byte 48 of the descriptor page.
    const UINT64 descriptor = page.pa | 1;
    qfe_memcpy_wj(static_cast<UINT8*>(table->pd_page_addr.va) + rel * kPdSize, &descriptor, kPdSize,
                  QFE_NONDMA_TO_DMA);
    pd->sd_index = sd_idx;
    pd->valid = true;
    ++table->ref_cnt;
  }
  // Two counts are kept: this one for the uses of the PD, and the table's for PDs that are valid,
  // which rises only when a page is added.
  ++pd->bp.ref_cnt;
  return QFE_SUCCESS;
}

qfe_status_code qfe_remove_pd_bp(qfe_hw* hw, qfe_hmc_info* hmc_info, UINT32 idx, bool is_pf) {
  const UINT32 sd_idx = idx / QFE_HMC_PD_CNT_IN_SD;
  const UINT32 rel = idx % QFE_HMC_PD_CNT_IN_SD;
  if (sd_idx >= hmc_info->sd_table.sd_cnt) {
    qfe_debug(hw, 0, "%s: qfe_remove_pd_bp: bad idx", __func__);
    return QFE_ERR_INVALID_PAGE_DESC_INDEX;
  }
  qfe_hmc_sd_entry* sd = &hmc_info->sd_table.sd_entry[sd_idx];
  if (sd->entry_type != QFE_SD_TYPE_PAGED) {
    qfe_debug(hw, 0, "%s: qfe_remove_pd_bp: wrong sd_entry type", __func__);
    return QFE_ERR_INVALID_SD_TYPE;
  }
  qfe_hmc_pd_table* table = &sd->u.pd_table;
  if (table->pd_entry == nullptr) return QFE_ERR_BAD_PTR;
  qfe_hmc_pd_entry* pd = &table->pd_entry[rel];
  --pd->bp.ref_cnt;
  if (pd->bp.ref_cnt != 0) return QFE_SUCCESS;

  // The descriptor is zeroed and the controller told to drop its copy before the page is freed; in
  // the other order the controller could still reach memory that has been given back.
  pd->valid = false;
  --table->ref_cnt;
  qfe_memset_wj(static_cast<UINT8*>(table->pd_page_addr.va) + rel * kPdSize, 0, kPdSize, QFE_DMA_MEM);
  qfe_wr32(hw, sdRegisters(hmc_info, is_pf).pdInvalidate, sd_idx | idx << 16);
  qfe_status_code status = qfe_free_dma_mem(hw, &pd->bp.addr);
  if (status != QFE_SUCCESS) return status;
  // The last PD takes the PD array with it, and the NULL pointer makes later PD calls return
  // QFE_ERR_BAD_PTR. The descriptor page stays until qfe_remove_pd_page_new.
  if (table->ref_cnt == 0) {
    qfe_free_virt_mem(hw, &table->pd_entry_virt_mem);
    table->pd_entry = nullptr;
  }
  return QFE_SUCCESS;
}

// QFE_ERR_NOT_READY is the normal answer while other users remain; qfe_remove_sd_bp_new may follow
// only on success. idx is not checked, so it must be below sd_cnt.
qfe_status_code qfe_prep_remove_sd_bp(qfe_hmc_info* hmc_info, UINT32 idx) {
  qfe_hmc_sd_entry* sd = &hmc_info->sd_table.sd_entry[idx];
  --sd->u.bp.ref_cnt;
  if (sd->u.bp.ref_cnt != 0) return QFE_ERR_NOT_READY;
  --hmc_info->sd_table.ref_cnt;
  sd->valid = false;
  return QFE_SUCCESS;
}

qfe_status_code qfe_prep_remove_pd_page(qfe_hmc_info* hmc_info, UINT32 idx) {
  qfe_hmc_sd_entry* sd = &hmc_info->sd_table.sd_entry[idx];
  if (sd->u.pd_table.ref_cnt != 0) return QFE_ERR_NOT_READY;
  sd->valid = false;
  --hmc_info->sd_table.ref_cnt;
  return QFE_SUCCESS;
}

qfe_status_code qfe_remove_sd_bp_new(qfe_hw* hw, qfe_hmc_info* hmc_info, UINT32 idx, bool is_pf) {
  // Hardware lets go of the SD first, then its memory is freed.
  clearSd(hw, hmc_info, idx, QFE_SD_TYPE_DIRECT, is_pf);
  return qfe_free_dma_mem(hw, &hmc_info->sd_table.sd_entry[idx].u.bp.addr);
}

qfe_status_code qfe_remove_pd_page_new(qfe_hw* hw, qfe_hmc_info* hmc_info, UINT32 idx, bool is_pf) {
  clearSd(hw, hmc_info, idx, QFE_SD_TYPE_PAGED, is_pf);
  qfe_hmc_pd_table& table = hmc_info->sd_table.sd_entry[idx].u.pd_table;
  // An SD given up before any of its PDs was added still holds its PD array.
  if (table.pd_entry != nullptr) {
    qfe_free_virt_mem(hw, &table.pd_entry_virt_mem);
    table.pd_entry = nullptr;
  }
  return qfe_free_dma_mem(hw, &table.pd_page_addr);
}
