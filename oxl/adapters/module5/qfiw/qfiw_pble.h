// The PBLE pool in HMC object 14: chunks of 32 or 512 entries handed out
// by index and backed by 4 KB PD pages or 2 MB direct SDs on demand, the
// PF's operations on its own pool and those it runs for a VF, and the
// VF side's.
#pragma once

#include "oxl/adapters/module5/qfiw/qfiw_type.h"

enum qfiw_chunk_size : UINT32 {
  QFIW_PBLE_256 = 0,
  QFIW_PBLE_4K = 1,
  QFIW_PBLE_16K = 2,
  QFIW_PBLE_MAX = 3,
  QFIW_PBLE_INVALID = 3,
};

struct qfiw_pble_chunk_info {
  UINT64 start_va;
  UINT32 first_pble_idx;
  BOOLEAN inuse;
  BOOLEAN bp_valid;
};
static_assert(sizeof(qfiw_pble_chunk_info) == 16);

struct qfiw_pble_type_info {
  UINT32 first_fpm_idx;
  UINT32 max_chunk_cnt;
  UINT32 next_avail;
  UINT32 last_added_chunk;  // all ones: none backed yet
  UINT32 chunk_size;
  qfiw_pble_chunk_info* chunk_info;
};

struct qfiw_hmc_pble_info {
  UINT32 signature;
  qfiw_pble_type_info type_info[QFIW_PBLE_MAX];
};

// QFE_ERR_BAD_PTR, or QFE_ERR_INVALID_SIZE when the PBLE count is not a
// multiple of 1024.
qfe_status_code qfiw_hmc_init_pble(qfiw_dev* dev);
// The first free chunk of the type, backed first when it has no page:
// QFE_ERR_NO_PBLCHUNKS_AVAILABLE when all are in use, else the backing
// step's failure.
qfe_status_code qfiw_pf_hmc_allocate_pble(qfiw_dev* dev, UINT32 chunk_size, UINT32* idx);
// Backs the chunks that follow the last backed one: QFE_ERR_BACKING_PAGE_ERROR
// when a 4 KB page would not fit the type's chunks exactly or the first
// chunk's move would take more chunks than the type has.
qfe_status_code qfiw_pf_hmc_add_bp_for_pble(qfiw_dev* dev, UINT32 chunk_size);
// QFE_ERR_INVALID_PBLE_INDEX for an index at or past the type's count.
qfe_status_code qfiw_pfvf_hmc_free_pble(qfiw_dev* dev, UINT32 chunk_size, UINT32 idx);
qfe_status_code qfiw_pf_hmc_pble_get_va(qfiw_dev* dev, UINT32 chunk_size, UINT32 idx, UINT64* va);
qfe_status_code qfiw_pf_hmc_pble_get_first_fpm_index(qfiw_dev* dev, UINT32 chunk_size, UINT32 idx,
                                                     UINT32* first_fpm_idx);
qfe_status_code qfiw_pf_hmc_delete_pble_objects(qfiw_dev* dev);

// ---- VF side
qfe_status_code qfiw_vf_configure_vffpm(qfiw_dev* dev, UINT32* base_addr_array);
qfe_status_code qfiw_vf_hmc_allocate_pble(qfiw_dev* dev, UINT32 chunk_size, UINT32* first_fpm_idx, UINT64* va,
                                          UINT32* idx);
qfe_status_code qfiw_vf_hmc_add_bp(qfiw_dev* dev, qfe_dma_mem* bp, qfe_sd_entry_type entry_type,
                                   UINT32 chunk_size, UINT32* pd_sd_idx);
void qfiw_vf_free_pbl_chunk_bp(qfiw_dev* dev);

// ---- The PF acting for a VF
qfe_status_code qfiw_pf_init_vfhmc(qfiw_dev* dev, UINT8 vf_hmc_fn_id, UINT32* vf_cnt_array);
qfe_status_code qfiw_pf_configure_vf_bp_for_pbles(qfiw_dev* dev, UINT8 hmc_fn_id, qfe_sd_entry_type entry_type,
                                                  UINT32 sd_pd_idx, UINT64 bp_pa);
qfe_status_code qfiw_pf_unconfigure_vf_pble_bp(qfiw_dev* dev, UINT8 hmc_fn_id);
