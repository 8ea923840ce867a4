// The host memory cache's segment-descriptor table: SDs of 2 MB of FPM
// space, each direct (one backing page) or paged (a page-descriptor page of
// 512 PDs, each with a 4 KB backing page), and the operations that add,
// remove and program them. The LAN cache and the RDMA engine share these.
#pragma once

#include "oxl/adapters/module5/qfe_osdep.h"
#include "oxl/adapters/module5/qfe_status.h"
#include "oxl/os/oxl_types.h"

enum qfe_sd_entry_type : UINT32 {
  QFE_SD_TYPE_INVALID = 0,
  QFE_SD_TYPE_PAGED = 1,
  QFE_SD_TYPE_DIRECT = 2,
};

struct qfe_hmc_bp {
  qfe_sd_entry_type entry_type;
  qfe_dma_mem addr;
  UINT32 sd_pd_index;  // SD index of a direct page, absolute PD index of a paged one
  UINT32 ref_cnt;
};

struct qfe_hmc_pd_entry {
  qfe_hmc_bp bp;
  UINT32 sd_index;
  bool valid;
};

struct qfe_hmc_pd_table {
  qfe_dma_mem pd_page_addr;  // the page of 512 descriptors the controller reads
  qfe_hmc_pd_entry* pd_entry;
  qfe_virt_mem pd_entry_virt_mem;
  UINT32 ref_cnt;  // valid PDs
  UINT32 sd_index;
};

struct qfe_hmc_sd_entry {
  qfe_sd_entry_type entry_type;
  bool valid;  // programmed in hardware
  union {
    qfe_hmc_pd_table pd_table;
    qfe_hmc_bp bp;
  } u;
};

struct qfe_hmc_sd_table {
  qfe_virt_mem addr;
  UINT32 sd_cnt;
  UINT32 ref_cnt;  // entries that hold memory
  qfe_hmc_sd_entry* sd_entry;
};

struct qfe_hmc_obj_info {
  UINT64 base;  // byte offset in FPM space
  UINT32 max_cnt;
  UINT32 cnt;
  UINT64 size;  // bytes per object
};

struct qfe_hmc_info {
  UINT32 signature;
  UINT8 hmc_fn_id;
  UINT16 first_sd_index;
  qfe_hmc_obj_info* hmc_obj;
  qfe_virt_mem hmc_obj_virt_mem;
  qfe_hmc_sd_table sd_table;
};

// "GSMH" in memory order.
inline constexpr UINT32 QFE_HMC_INFO_SIGNATURE = 0x484D5347;
inline constexpr UINT32 QFE_HMC_PD_CNT_IN_SD = 512;
inline constexpr UINT64 QFE_HMC_DIRECT_BP_SIZE = 0x200000;  // 2 MB
inline constexpr UINT32 QFE_HMC_PAGED_BP_SIZE = 4096;
inline constexpr UINT32 QFE_HMC_PD_BP_BUF_ALIGNMENT = 4096;
inline constexpr UINT32 QFE_HMC_SD_SHIFT = 21;
inline constexpr UINT32 QFE_HMC_PD_SHIFT = 12;

// The SD programming registers, PF form and VF form (by function).
inline constexpr UINT32 QFE_PFHMC_SDDATAHIGH = 0xC0200;
inline constexpr UINT32 QFE_PFHMC_SDDATALOW = 0xC0100;
inline constexpr UINT32 QFE_PFHMC_SDCMD = 0xC0000;
inline constexpr UINT32 QFE_PFHMC_PDINV = 0xC0300;
inline constexpr UINT32 QFE_GLHMC_VFSDDATAHIGH = 0xC81C0;
inline constexpr UINT32 QFE_GLHMC_VFSDDATALOW = 0xC80C0;
inline constexpr UINT32 QFE_GLHMC_VFSDCMD = 0xC7FC0;
inline constexpr UINT32 QFE_GLHMC_VFPDINV = 0xC82C0;
inline constexpr UINT32 QFE_HMC_SD_VALID = 0x1;
inline constexpr UINT32 QFE_HMC_SD_DIRECT = 0x2;
inline constexpr UINT32 QFE_HMC_SD_BP_COUNT = 0x800;  // always present in data low
inline constexpr UINT32 QFE_HMC_SD_WRITE = 0x80000000;

struct qfe_hw;

// The SD's memory (when it has none yet) and its use count.
//   QFE_ERR_BAD_PTR          no SD array
//   QFE_ERR_INVALID_SD_INDEX index not below the SD count
//   the allocator's failure
qfe_status_code qfe_add_sd_table_entry(qfe_hw* hw, qfe_hmc_info* hmc_info, UINT32 sd_index, qfe_sd_entry_type type,
                                       UINT64 direct_mode_sz);
// A PD's backing page in a paged SD (nothing for another SD type) and its
// use count; QFE_ERR_INVALID_PAGE_DESC_INDEX for an SD out of range.
qfe_status_code qfe_add_pd_table_entry(qfe_hw* hw, qfe_hmc_info* hmc_info, UINT32 pd_index);
// One use of a PD dropped; at none the descriptor is cleared, invalidated
// (PF or VF register) and its page freed.
//   QFE_ERR_INVALID_PAGE_DESC_INDEX  SD out of range
//   QFE_ERR_INVALID_SD_TYPE          the SD is not paged
qfe_status_code qfe_remove_pd_bp(qfe_hw* hw, qfe_hmc_info* hmc_info, UINT32 idx, bool is_pf);
// One use of a direct SD dropped: QFE_ERR_NOT_READY while it is still used.
qfe_status_code qfe_prep_remove_sd_bp(qfe_hmc_info* hmc_info, UINT32 idx);
// A paged SD given up: QFE_ERR_NOT_READY while it holds valid PDs.
qfe_status_code qfe_prep_remove_pd_page(qfe_hmc_info* hmc_info, UINT32 idx);
// The SD cleared in hardware (PF or VF registers), then its memory freed.
qfe_status_code qfe_remove_sd_bp_new(qfe_hw* hw, qfe_hmc_info* hmc_info, UINT32 idx, bool is_pf);
qfe_status_code qfe_remove_pd_page_new(qfe_hw* hw, qfe_hmc_info* hmc_info, UINT32 idx, bool is_pf);
// Programs an SD: data high, data low (with the type bits), then the command.
void qfe_set_pf_sd_entry(qfe_hw* hw, UINT64 pa, UINT32 sd_index, qfe_sd_entry_type type);
