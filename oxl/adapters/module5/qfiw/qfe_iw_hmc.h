// The RDMA objects of a function's host memory cache: ranges of an object
// type backed by SDs and PDs (create, then finish with or without the SD
// register writes) and released again (delete, then finish).
#pragma once

#include "oxl/adapters/module5/qfiw/qfiw_osdep.h"

struct qfe_hmc_iw_add_sd_info {
  UINT32 sd_idx;
};

struct qfe_hmc_iw_del_sd_info {
  UINT32 sd_idx;
};

struct qfe_hmc_iw_create_obj_info {
  qfe_hmc_info* hmc_info;
  qfe_virt_mem add_sd_virt_mem;  // the SDs this creation marked valid
  UINT32 rsrc_type;
  UINT32 start_idx;
  UINT32 count;
  UINT32 add_sd_cnt;
  qfe_sd_entry_type entry_type;
  BOOLEAN is_pf;
};

struct qfe_hmc_iw_del_obj_info {
  qfe_hmc_info* hmc_info;
  qfe_virt_mem del_sd_virt_mem;  // the SDs to clear and free
  UINT32 rsrc_type;
  UINT32 start_idx;
  UINT32 count;
  UINT32 del_sd_cnt;
  BOOLEAN is_pf;
};

// QFE_ERR_BAD_PTR (no info, no HMC info or its tag, no SD array),
// QFE_ERR_INVALID_HMC_OBJ_INDEX / _COUNT for a range past the object's
// count, QFE_ERR_INVALID_SD_INDEX for SDs past the table, else the SD or PD
// step's failure (what this call set up before it undone).
qfe_status_code qfe_create_iw_hmc_obj(qfe_hw* hw, qfe_hmc_iw_create_obj_info* info);
// Programs the listed SDs (PF registers, or the VF form of the info's
// function) and frees the list.
qfe_status_code qfe_hmc_iw_finish_add_sd_reg(qfe_hw* hw, qfe_hmc_iw_create_obj_info* info);
qfe_status_code qfe_hmc_iw_finish_add_sd_noreg(qfe_hw* hw, qfe_hmc_iw_create_obj_info* info);
qfe_status_code qfe_del_iw_hmc_obj(qfe_hw* hw, qfe_hmc_iw_del_obj_info* info);
// Clears the listed SDs in the registers and frees their pages and the list.
qfe_status_code qfe_iw_finish_del_sd_reg(qfe_hw* hw, qfe_hmc_iw_del_obj_info* info);
qfe_status_code qfe_iw_finish_del_sd_noreg(qfe_hw* hw, qfe_hmc_iw_del_obj_info* info);

// SD data-low words: a paged SD (its page is a PD page), a direct SD, and
// the clearing ones.
inline constexpr UINT32 QFE_IW_SD_PAGED = 0x801;
inline constexpr UINT32 QFE_IW_SD_DIRECT = 0x803;
inline constexpr UINT32 QFE_IW_SD_CLEAR_PAGED = 0x800;
inline constexpr UINT32 QFE_IW_SD_CLEAR_DIRECT = 0x802;

// An SD written through the PF registers or those of HMC function fn:
// data high, data low (pa | low_bits), then the command.
void qfe_iw_program_sd(qfe_hw* hw, bool is_pf, UINT32 fn, UINT64 pa, UINT32 sd, UINT32 low_bits);
// PD `pd` (its number within the SD) of SD `sd` invalidated, PF or VF form.
void qfe_iw_invalidate_pd(qfe_hw* hw, bool is_pf, UINT32 fn, UINT32 sd, UINT32 pd);
