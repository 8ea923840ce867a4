// The RDMA engine's device record and the records it ties together: the
// control QP and its completion queue, the completion and asynchronous
// event queues, protection domains, the init records the engine's callers
// fill, and the operation tables the device carries. Every record begins
// with its tag; the engine allocates none of them.
#pragma once

#include "oxl/adapters/module5/qfiw/qfiw_osdep.h"
#include "oxl/adapters/module5/qfiw/qfiw_uk.h"
#include "oxl/os/oxl_types.h"

// Describes one RDMA device, its queues and the commands sent to it, as plain records plus tables
// of function pointers. A caller fills an init record and passes it with an empty queue record to
// an init slot; the create slot then takes the queue record alone or with a small info record.
// Control operations take a 64-bit scratch value, and the completion record has a field of the
// same width for matching an answer to its request. The queue records point back to the device or
// to a protection domain that does, so the device must outlive them.
struct qfe_hw;

// Tags of the privileged records ("GSEC", "GSQA", "GSDP", "GSIP"); the
// HMC info carries QFE_HMC_INFO_SIGNATURE.
inline constexpr UINT32 QFIW_CEQ_SIGNATURE = 0x43455347;
// The tag reads backwards in the constant: 0x41515347 is stored little-endian as the bytes 47 53
// 51 41, which a memory dump shows as GSQA.
inline constexpr UINT32 QFIW_AEQ_SIGNATURE = 0x41515347;
inline constexpr UINT32 QFIW_PD_SIGNATURE = 0x50445347;
inline constexpr UINT32 QFIW_PBLE_INFO_SIGNATURE = 0x50495347;

// Sizes the ceq array in qfiw_dev, so a CEQ id used as its index must lie in 0 to 255.
inline constexpr UINT32 QFIW_MAX_CEQS = 256;
// Sizes vf_hmc_info in qfiw_dev. Valid indexes are 0 to 31, so an HMC function id is not an index
// until it has been checked against this bound.
inline constexpr UINT32 QFIW_MAX_VF_HMC_INFOS = 32;
inline constexpr UINT32 QFIW_FIRST_VF_FPM_ID = 16;
inline constexpr UINT32 QFIW_MAX_HMC_FN_ID = 46;
// One more than the last object index, QFIW_HMC_IW_PBLE at 14, so a loop over the HMC objects runs
// from 0 to 14. Adding an object after the PBLEs means raising this too.
inline constexpr UINT32 QFIW_HMC_IW_MAX = 15;
inline constexpr UINT32 QFIW_HMC_IW_PBLE = 14;

struct qfiw_dev;
struct qfiw_cqp;
struct qfiw_cq;
struct qfiw_ceq;
struct qfiw_aeq;
struct qfiw_pd;
// Defined in qfiw_pble.h, which includes this header. The device therefore holds only a pointer to
// it; a member by value would need the two headers to include each other.
struct qfiw_hmc_pble_info;
struct qfe_hmc_iw_create_obj_info;
struct qfe_hmc_iw_del_obj_info;

// Records defined further down; the operation tables name them first.
struct qfiw_qp;
struct qfiw_qp_init_info;
struct qfiw_create_qp_info;
struct qfiw_modify_qp_info;
struct qfiw_qp_flush_info;
struct qfiw_upload_context_info;
struct qfiw_qp_host_ctx_info;
struct qfiw_fast_reg_stag_info;
struct qfiw_srq;
struct qfiw_cq_init_info;
struct qfiw_modify_cq_info;
struct qfiw_srq_init_info;
struct qfiw_srq_modify_info;
struct qfiw_allocate_stag_info;
struct qfiw_reg_ns_stag_info;
struct qfiw_register_shared_stag;
struct qfiw_dealloc_stag_info;
struct qfiw_add_arp_cache_entry_info;
struct qfiw_apbvt_info;
struct qfiw_local_mac_ipaddr_entry_info;
struct qfiw_cqp_manage_push_page_info;
struct qfiw_addr_vect_info;
struct qfiw_manage_qhash_table_info;
struct qfiw_mcast_grp_ctx_info;
struct qfiw_mcast_grp_info;
struct qfiw_uda_qp;
struct qfiw_uda;
struct qfiw_l2_tag_info;

// Result of one control command, filled through ccq_get_cqe_info, or through poll_for_cqp_op_done
// when the caller waits for one given op_code. The major and minor codes give the detail of a
// failure that error flags.
struct qfiw_ccq_cqe_info {
  qfiw_cqp* cqp;
  UINT64 scratch;
  UINT32 op_ret_val;
  UINT16 mj_err_code;
  UINT16 mn_err_code;
  UINT8 op_code;
  BOOLEAN error;
};

// One asynchronous event, filled through get_next_aeqe. A single qp_cq_id serves both kinds of
// queue, so the qp and cq flags must be looked at before the number is used to find a record.
struct qfiw_aeqe_info {
  UINT64 compl_ctx;
  UINT32 qp_cq_id;
  UINT16 ae_id;
  UINT16 wqe_idx;
  UINT8 tcp_state;
  UINT8 iwarp_state;
  BOOLEAN qp;
  BOOLEAN cq;
  BOOLEAN sq;
  BOOLEAN in_rdrsp_wr;
  BOOLEAN out_rdrsp;
  UINT8 q2_data_written;
  BOOLEAN aeqe_overflow;
};

// ---- Operation tables, slots in their order

struct qfiw_cqp_init_info;
struct qfiw_ccq_init_info;
struct qfiw_ceq_init_info;
struct qfiw_aeq_init_info;

// Sending a control command takes two steps: cqp_get_next_send_wqe hands out an entry and its
// index, and cqp_post_sq posts what was written. The first returns a pointer instead of a status,
// so the pointer is the caller's only sign of failure. The post_sq arguments in the other tables
// make the second step a choice of each call.
struct qfiw_cqp_ops {
  qfe_status_code (*cqp_init)(qfiw_cqp* cqp, qfiw_cqp_init_info* info);
  qfe_status_code (*cqp_create)(qfiw_cqp* cqp, UINT16* mj_err, UINT16* min_err);
  qfe_status_code (*cqp_post_sq)(qfiw_cqp* cqp);
  UINT64* (*cqp_get_next_send_wqe)(qfiw_cqp* cqp, UINT32* wqe_idx);
  qfe_status_code (*cqp_destroy)(qfiw_cqp* cqp);
  qfe_status_code (*cqp_create_done)(qfiw_cqp* cqp);
  qfe_status_code (*cqp_destroy_done)(qfiw_cqp* cqp);
  qfe_status_code (*poll_for_cqp_op_done)(qfiw_cqp* cqp, UINT8 op_code, qfiw_ccq_cqe_info* compl_info);
};

// Works on the same qfiw_cq record as the ordinary CQ table, but with its own init record.
// Creating and destroying are each split into a request and a done step, and the done steps take
// only the queue.
struct qfiw_ccq_ops {
  qfe_status_code (*ccq_init)(qfiw_cq* ccq, qfiw_ccq_init_info* info);
  qfe_status_code (*ccq_create)(qfiw_cq* ccq, UINT64 scratch, BOOLEAN check_overflow, BOOLEAN post_sq);
  qfe_status_code (*ccq_destroy)(qfiw_cq* ccq, UINT64 scratch, BOOLEAN post_sq);
  qfe_status_code (*ccq_create_done)(qfiw_cq* ccq);
  qfe_status_code (*ccq_destroy_done)(qfiw_cq* ccq);
  qfe_status_code (*ccq_get_cqe_info)(qfiw_cq* ccq, qfiw_ccq_cqe_info* info);
  void (*ccq_arm)(qfiw_cq* ccq);
};

struct qfiw_ceq_ops {
  qfe_status_code (*ceq_init)(qfiw_ceq* ceq, qfiw_ceq_init_info* info);
  qfe_status_code (*ceq_create)(qfiw_ceq* ceq, UINT64 scratch, BOOLEAN post_sq);
  qfe_status_code (*cceq_create_done)(qfiw_ceq* ceq);
  qfe_status_code (*cceq_destroy_done)(qfiw_ceq* ceq);
  // Unlike ceq_create this has no post_sq, so the caller cannot hold back the posting; the two
  // cceq done steps above go with it.
  qfe_status_code (*cceq_create)(qfiw_ceq* ceq, UINT64 scratch);
  qfe_status_code (*ceq_destroy)(qfiw_ceq* ceq, UINT64 scratch, BOOLEAN post_sq);
  // Returns a CQ instead of a status: the caller gets the queue an event belongs to, not an error
  // code.
  qfiw_cq* (*process_ceq)(qfiw_dev* dev, qfiw_ceq* ceq);
};

struct qfiw_aeq_ops {
  qfe_status_code (*aeq_init)(qfiw_aeq* aeq, qfiw_aeq_init_info* info);
  qfe_status_code (*aeq_create)(qfiw_aeq* aeq, UINT64 scratch, BOOLEAN post_sq);
  qfe_status_code (*aeq_destroy)(qfiw_aeq* aeq, UINT64 scratch, BOOLEAN post_sq);
  qfe_status_code (*get_next_aeqe)(qfiw_aeq* aeq, qfiw_aeqe_info* info);
  // Takes the device and a count instead of the AEQ, so a caller can read several events through
  // get_next_aeqe and give the entries back in one call.
  qfe_status_code (*repost_aeq_entries)(qfiw_dev* dev, UINT32 count);
  qfe_status_code (*aeq_create_done)(qfiw_aeq* aeq);
  qfe_status_code (*aeq_destroy_done)(qfiw_aeq* aeq);
};

struct qfiw_pd_ops {
  qfe_status_code (*iwarp_pd_init)(qfiw_dev* dev, qfiw_pd* pd, UINT16 pd_id);
};

struct qfiw_priv_qp_ops {
  qfe_status_code (*iwarp_qp_init)(qfiw_qp* qp, qfiw_qp_init_info* info);
  qfe_status_code (*iwarp_qp_create)(qfiw_qp* qp, qfiw_create_qp_info* info, UINT64 scratch, BOOLEAN post_sq);
  qfe_status_code (*iwarp_qp_modify)(qfiw_qp* qp, qfiw_modify_qp_info* info, UINT64 scratch, BOOLEAN post_sq);
  qfe_status_code (*iwarp_qp_destroy)(qfiw_qp* qp, UINT64 scratch, BOOLEAN remove_hash_idx, BOOLEAN ignore_mw_bnd,
                                      BOOLEAN post_sq);
  qfe_status_code (*iwarp_qp_flush_wqes)(qfiw_qp* qp, qfiw_qp_flush_info* info, UINT64 scratch, BOOLEAN post_sq);
  // Takes the device and finds the QP by the qp_id in its info record, so it needs no qfiw_qp,
  // unlike the other slots here.
  qfe_status_code (*iwarp_qp_upload_context)(qfiw_dev* dev, qfiw_upload_context_info* info, UINT64 scratch,
                                             BOOLEAN post_sq);
  qfe_status_code (*iwarp_qp_setctx)(qfiw_qp* qp, UINT64* qp_ctx, qfiw_qp_host_ctx_info* info);
  qfe_status_code (*iwarp_qp_send_lsmm)(qfiw_qp* qp, void* lsmm_buf, UINT32 size, UINT32 stag);
  qfe_status_code (*iwarp_qp_send_lsmm_nostag)(qfiw_qp* qp, void* lsmm_buf, UINT32 size);
  // The slot says rtt, but iw_priv_qp_ops fills it with qfiw_qp_send_rtr; a search for one name
  // will miss the other.
  qfe_status_code (*iwarp_qp_send_rtt)(qfiw_qp* qp, BOOLEAN read);
  // Has post_sq but no scratch, as this is a request on the QP and not a control command. The
  // wr_id in the info record identifies it instead.
  qfe_status_code (*iw_mr_fast_register)(qfiw_qp* qp, qfiw_fast_reg_stag_info* info, BOOLEAN post_sq);
};

struct qfiw_priv_cq_ops {
  qfe_status_code (*iwarp_cq_init)(qfiw_cq* cq, qfiw_cq_init_info* info);
  qfe_status_code (*iwarp_cq_create)(qfiw_cq* cq, UINT64 scratch, BOOLEAN check_overflow, BOOLEAN post_sq);
  qfe_status_code (*iwarp_cq_destroy)(qfiw_cq* cq, UINT64 scratch, BOOLEAN post_sq);
  qfe_status_code (*iwarp_cq_modify)(qfiw_cq* cq, qfiw_modify_cq_info* info, UINT64 scratch, BOOLEAN post_sq);
};

// These act on the device, since no record exists for a region or a window; a steering tag is
// known only by its index.
struct qfiw_mr_ops {
  qfe_status_code (*alloc_stag)(qfiw_dev* dev, qfiw_allocate_stag_info* info, UINT64 scratch, BOOLEAN post_sq);
  qfe_status_code (*mr_reg_non_shared)(qfiw_dev* dev, qfiw_reg_ns_stag_info* info, UINT64 scratch, BOOLEAN post_sq);
  qfe_status_code (*mr_reg_shared)(qfiw_dev* dev, qfiw_register_shared_stag* info, UINT64 scratch, BOOLEAN post_sq);
  qfe_status_code (*dealloc_stag)(qfiw_dev* dev, qfiw_dealloc_stag_info* info, UINT64 scratch, BOOLEAN post_sq);
  // Here and in mw_alloc scratch comes before the tag index, while the slots above pass an info
  // record in that place. Both arguments are integers, so exchanging them compiles and cuts the
  // 64-bit scratch down to 32 bits.
  qfe_status_code (*query_stag)(qfiw_dev* dev, UINT64 scratch, UINT32 stag_index, BOOLEAN post_sq);
  qfe_status_code (*mw_alloc)(qfiw_dev* dev, UINT64 scratch, UINT32 mw_stag_index, UINT16 pd_id, BOOLEAN post_sq);
};

struct qfiw_cqp_misc_ops {
  qfe_status_code (*manage_push_page)(qfiw_cqp* cqp, qfiw_cqp_manage_push_page_info* info, UINT64 scratch,
                                      BOOLEAN post_sq);
  // One slot serves both directions, with free_pm_fcn choosing release. It sits beside post_sq and
  // both are BOOLEAN, so the compiler will not catch them in the wrong order.
  qfe_status_code (*manage_hmc_pm_func_table)(qfiw_cqp* cqp, UINT64 scratch, UINT8 vf_index, BOOLEAN free_pm_fcn,
                                              BOOLEAN post_sq);
  qfe_status_code (*commit_fpm_values)(qfiw_cqp* cqp, UINT64 scratch, UINT8 hmc_fn_id, BOOLEAN post_sq,
                                       BOOLEAN poll_registers);
  qfe_status_code (*query_fpm_values)(qfiw_cqp* cqp, UINT64 scratch, UINT8 hmc_fn_id, BOOLEAN post_sq,
                                      BOOLEAN poll_registers);
  qfe_status_code (*static_hmc_pages_allocated)(qfiw_cqp* cqp, UINT64 scratch, UINT8 hmc_fn_id, BOOLEAN post_sq,
                                                BOOLEAN poll_registers);
  qfe_status_code (*add_arp_cache_entry)(qfiw_cqp* cqp, qfiw_add_arp_cache_entry_info* info, UINT64 scratch,
                                         BOOLEAN post_sq);
  qfe_status_code (*delete_arp_cache_entry)(qfiw_cqp* cqp, UINT64 scratch, UINT16 arp_index, BOOLEAN post_sq);
  qfe_status_code (*query_arp_cache_entry)(qfiw_cqp* cqp, UINT64 scratch, UINT16 arp_index, BOOLEAN post_sq);
  qfe_status_code (*manage_apbvt_entry)(qfiw_cqp* cqp, qfiw_apbvt_info* info, UINT64 scratch, BOOLEAN post_sq);
  // Has no output parameter, so the index of the new entry is not available from the call itself.
  // The add and delete slots below need that index, so the caller must have the command's result
  // first.
  qfe_status_code (*alloc_local_mac_ipaddr_table_entry)(qfiw_cqp* cqp, UINT64 scratch, BOOLEAN post_sq);
  qfe_status_code (*add_local_mac_ipaddr_entry)(qfiw_cqp* cqp, qfiw_local_mac_ipaddr_entry_info* info,
                                                UINT64 scratch, BOOLEAN post_sq);
  qfe_status_code (*delete_local_mac_ipaddr_entry)(qfiw_cqp* cqp, UINT64 scratch, UINT8 entry_idx, BOOLEAN post_sq);
  qfe_status_code (*cqp_nop)(qfiw_cqp* cqp, UINT64 scratch, BOOLEAN post_sq);
  qfe_status_code (*commit_fpm_values_done)(qfiw_cqp* cqp);
  qfe_status_code (*query_fpm_values_done)(qfiw_cqp* cqp);
  qfe_status_code (*manage_hmc_pm_func_table_done)(qfiw_cqp* cqp);
  // Carries one data word and one command word, so each call describes a single update; hmc_fn_id
  // says whose backing memory it concerns.
  qfe_status_code (*update_pe_sds)(qfiw_cqp* cqp, UINT64 scratch, UINT64 sddata, UINT32 sdcmd, UINT8 hmc_fn_id,
                                   BOOLEAN post_sq);
  qfe_status_code (*update_suspend_qp)(qfiw_cqp* cqp, UINT64 scratch, UINT32 qp_id, BOOLEAN post_sq);
  qfe_status_code (*update_resume_qp)(qfiw_cqp* cqp, UINT64 scratch, UINT32 qp_id, UINT16 qs_handle,
                                      BOOLEAN post_sq);
};

struct qfiw_hmc_ops {
  qfe_status_code (*init_iw_hmc)(qfiw_dev* dev, UINT8 hmc_fn_id);
  // Needs no device: it reads the raw query buffer and writes to the HMC info and a 32-bit CEQ
  // count. parse_fpm_commit_buf likewise turns a raw buffer into object entries.
  qfe_status_code (*parse_fpm_query_buf)(UINT64* buf, qfe_hmc_info* hmc_info, UINT32* max_ceqs);
  qfe_status_code (*configure_iw_fpm)(qfiw_dev* dev, UINT8 hmc_fn_id);
  qfe_status_code (*parse_fpm_commit_buf)(UINT64* buf, qfe_hmc_obj_info* hmc_obj);
  qfe_status_code (*pf_hmc_init_pble)(qfiw_dev* dev);
  // chunk_size is a qfiw_chunk_size value from 0 to 2, not a number of bytes. The index handed
  // back counts within that type alone, so the free and lookup slots must get the same pair. Index
  // 5 of type 0 and index 5 of type 1 are different chunks.
  qfe_status_code (*pf_hmc_allocate_pble)(qfiw_dev* dev, UINT32 chunk_size, UINT32* idx);
  qfe_status_code (*pfvf_hmc_free_pble)(qfiw_dev* dev, UINT32 chunk_size, UINT32 idx);
  qfe_status_code (*pf_hmc_delete_pble_objects)(qfiw_dev* dev);
  // Creation and deletion each have a finishing slot that takes the same info record, so the
  // record must stay valid and unchanged between the two calls.
  qfe_status_code (*create_hmc_object)(qfe_hw* hw, qfe_hmc_iw_create_obj_info* info);
  qfe_status_code (*finish_create_hmc_object)(qfe_hw* hw, qfe_hmc_iw_create_obj_info* info);
  qfe_status_code (*delete_hmc_object)(qfe_hw* hw, qfe_hmc_iw_del_obj_info* info);
  qfe_status_code (*finish_delete_hmc_object)(qfe_hw* hw, qfe_hmc_iw_del_obj_info* info);
  qfe_status_code (*pf_hmc_pble_get_va)(qfiw_dev* dev, UINT32 chunk_size, UINT32 idx, UINT64* va);
  qfe_status_code (*pf_hmc_pble_get_first_fpm_index)(qfiw_dev* dev, UINT32 chunk_size, UINT32 idx,
                                                     UINT32* first_fpm_idx);
};

struct qfiw_srq_ops {
  qfe_status_code (*iw_srq_init)(qfiw_srq* srq, qfiw_srq_init_info* info);
  qfe_status_code (*iw_srq_create)(qfiw_srq* srq, UINT64 scratch, BOOLEAN post_sq);
  qfe_status_code (*iw_srq_modify)(qfiw_srq* srq, qfiw_srq_modify_info* info, UINT64 scratch, BOOLEAN post_sq);
  qfe_status_code (*iw_srq_destroy)(qfiw_srq* srq, UINT64 scratch, BOOLEAN post_sq);
};

struct qfiw_uda_ops {
  qfe_status_code (*create_addr_vect)(qfiw_cqp* cqp, qfiw_addr_vect_info* info, UINT64 scratch, BOOLEAN post_sq);
  qfe_status_code (*modify_addr_vect)(qfiw_cqp* cqp, qfiw_addr_vect_info* info, UINT64 scratch, BOOLEAN post_sq);
  qfe_status_code (*delete_addr_vect)(qfiw_cqp* cqp, qfiw_addr_vect_info* info, UINT64 scratch, BOOLEAN post_sq);
  qfe_status_code (*manage_quad_hash_table_entry)(qfiw_cqp* cqp, qfiw_manage_qhash_table_info* info, UINT64 scratch,
                                                  BOOLEAN post_sq);
  qfe_status_code (*uda_mcast_create)(qfiw_cqp* cqp, qfiw_mcast_grp_ctx_info* info, UINT64 scratch, BOOLEAN post_sq);
  qfe_status_code (*uda_mcast_modify)(qfiw_cqp* cqp, qfiw_mcast_grp_ctx_info* info, UINT64 scratch, BOOLEAN post_sq);
  qfe_status_code (*uda_mcast_destroy)(qfiw_cqp* cqp, qfiw_mcast_grp_ctx_info* info, UINT64 scratch,
                                       BOOLEAN post_sq);
  // Adding and deleting a member take no control QP and no scratch, so they work only on the group
  // context in memory. The create and modify slots above are the ones that take that context
  // together with a control QP.
  qfe_status_code (*uda_mcast_add)(qfiw_mcast_grp_ctx_info* ctx, qfiw_mcast_grp_info* mg);
  qfe_status_code (*uda_mcast_del)(qfiw_mcast_grp_ctx_info* ctx, qfiw_mcast_grp_info* mg);
};

// Shares the create, modify and flush info records with the iWARP QP table, so a field added to
// one of those reaches both kinds of QP. The context setter takes the QP alone; what it needs must
// already be in the record.
struct qfiw_uda_qp_ops {
  qfe_status_code (*uda_qp_init)(qfiw_uda_qp* qp, qfiw_uda* info, qfiw_l2_tag_info* l2_info);
  qfe_status_code (*uda_qp_create)(qfiw_uda_qp* qp, qfiw_create_qp_info* info, UINT64 scratch, BOOLEAN post_sq);
  qfe_status_code (*uda_qp_modify)(qfiw_uda_qp* qp, qfiw_modify_qp_info* info, UINT64 scratch, BOOLEAN post_sq);
  qfe_status_code (*uda_qp_destroy)(qfiw_uda_qp* qp, UINT64 scratch, BOOLEAN post_sq);
  qfe_status_code (*uda_qp_flush_wqes)(qfiw_uda_qp* qp, qfiw_qp_flush_info* info, UINT64 scratch, BOOLEAN post_sq);
  qfe_status_code (*uda_qp_setctx)(qfiw_uda_qp* qp);
};

// ---- Records

struct qfiw_dev {
  qfiw_dev_uk dev_uk;
  // Both FPM buffers are described twice, by a device address and by a CPU pointer. Each pair must
  // name the same memory, since the parse slots read through the pointer while the _pa value is
  // for the hardware.
  UINT64 fpm_qry_buf_pa;
  UINT64 fpm_commit_buf_pa;
  UINT64* fpm_qry_buf;
  UINT64* fpm_commit_buf;
  void* back_dev;
  void* back;
  qfe_hw* hw;
  UINT8* db_addr;
  UINT8* push_page_addr;
  UINT32 push_page_size;
  qfe_hmc_info* hmc_info;
  qfiw_hmc_pble_info* pble_info;
  qfe_hmc_info* vf_hmc_info[QFIW_MAX_VF_HMC_INFOS];
  UINT16 qs_handle;
  UINT16 exception_lan_queue;
  UINT8 hmc_fn_id;
  UINT8 max_ceqs;
  BOOLEAN is_pf;
  UINT8 vf_id;
  qfiw_cqp* cqp;
  qfiw_aeq* aeq;
  qfiw_ceq* ceq[QFIW_MAX_CEQS];
  qfiw_cq* ccq;
  // The tables are const and can be shared by several devices, so nothing particular to one device
  // may be kept in them.
  const qfiw_cqp_ops* cqp_ops;
  const qfiw_ccq_ops* ccq_ops;
  const qfiw_ceq_ops* ceq_ops;
  const qfiw_aeq_ops* aeq_ops;
  const qfiw_pd_ops* iw_pd_ops;
  const qfiw_priv_qp_ops* iw_priv_qp_ops;
  const qfiw_priv_cq_ops* iw_priv_cq_ops;
  const qfiw_mr_ops* mr_ops;
  const qfiw_cqp_misc_ops* cqp_misc_ops;
  const qfiw_hmc_ops* hmc_ops;
  const qfiw_srq_ops* srq_ops;
  const qfiw_uda_ops* iw_uda_ops;
  const qfiw_uda_qp_ops* iw_uda_qp_ops;
};

// What a caller supplies for a new device. It has no operation tables and no queue pointers;
// initialisation installs the first, and the second are set as the queues come up.
struct qfiw_device_init_info {
  UINT64 fpm_qry_buf_pa;
  UINT64 fpm_commit_buf_pa;
  UINT64* fpm_qry_buf;
  UINT64* fpm_commit_buf;
  qfe_hw* hw;
  void* bar0;
  UINT16 qs_handle;
  UINT16 exception_lan_queue;
  UINT8 hmc_fn_id;
  BOOLEAN is_pf;
};

struct qfiw_cqp {
  UINT32 signature;
  UINT32 size;
  UINT64 sq_pa;
  UINT64 host_ctx_pa;
  void* back_cqp;
  qfiw_dev* dev;
  UINT64* sq_base;
  UINT64* host_ctx;
  // Supplied by the caller through qfiw_cqp_init_info. It has no length of its own, so sq_size is
  // the only count that goes with it, and the array must live as long as the control QP.
  UINT64* scratch_array;
  UINT32 cqp_id;
  UINT32 sq_size;
  UINT32 hw_sq_size;
  UINT8 struct_ver;
  // The sense of the valid bit for the current pass over the ring, which flips at each wrap. In a
  // ring of 4, entries 0 to 3 might be written with 1 and, on the next pass, with 0, so leftovers
  // from the earlier pass are not taken for new ones. Changing it anywhere but at the wrap breaks
  // that test.
  BOOLEAN polarity;
  BOOLEAN en_datacenter_tcp;
  qfiw_ring sq_ring;
};

struct qfiw_cqp_init_info {
  // Has no counterpart in qfiw_cqp, so cqp_init is the only step that sees it.
  UINT64 cqp_compl_ctx;
  UINT64 host_ctx_pa;
  UINT64 sq_pa;
  qfiw_dev* dev;
  UINT64* sq;
  UINT64* host_ctx;
  UINT64* scratch_array;
  UINT32 sq_size;
  UINT8 struct_ver;
  BOOLEAN en_datacenter_tcp;
};

// Serves as the control CQ and as an ordinary CQ; cq_type tells them apart. A change here
// therefore affects both qfiw_ccq_ops and qfiw_priv_cq_ops.
struct qfiw_cq {
  qfiw_cq_uk cq_uk;
  UINT64 cq_pa;
  UINT64 shadow_area_pa;
  qfiw_dev* dev;
  void* pbl_list;
  void* back_cq;
  UINT32 ceq_id;
  UINT32 shadow_read_threshold;
  BOOLEAN ceqe_mask;
  // With this set the ring is described by PBLEs, and first_pm_pbl_idx and pbl_chunk_size say
  // where they start and how they are laid out. Otherwise the ring is one contiguous block at
  // cq_pa.
  BOOLEAN virtual_map;
  UINT8 pbl_chunk_size;
  UINT8 cq_type;
  // Needed because 0 is a valid CEQ id: a ceq_id of 0 alone could mean the first CEQ or none.
  BOOLEAN ceq_id_valid;
  BOOLEAN tph_en;
  UINT8 tph_val;
  UINT32 first_pm_pbl_idx;
  BOOLEAN check_overflow;
  // The link is inside the record, so a CQ can be on one such list at a time and must be unlinked
  // before its memory is freed or used again.
  qfiw_cq* registry_next;  // the device's CQ list
};

// Gives the ring and its length directly, where qfiw_cq_init_info nests a user-kernel init record.
// Overflow checking is not set here; it is an argument of ccq_create.
struct qfiw_ccq_init_info {
  UINT64 cq_pa;
  UINT64 shadow_area_pa;
  qfiw_dev* dev;
  qfiw_cqe* cq_base;
  UINT64* shadow_area;
  void* pbl_list;
  UINT32 num_elem;
  UINT32 ceq_id;
  UINT32 shadow_read_threshold;
  BOOLEAN ceqe_mask;
  BOOLEAN ceq_id_valid;
  BOOLEAN tph_en;
  UINT8 tph_val;
  BOOLEAN avoid_mem_cflct;
  BOOLEAN virtual_map;
  UINT8 pbl_chunk_size;
  UINT32 first_pm_pbl_idx;
};

struct qfiw_ceq {
  UINT32 signature;
  UINT32 size;
  UINT64 ceq_elem_pa;
  qfiw_dev* dev;
  UINT64* ceqe_base;
  void* pbl_list;
  UINT32 ceq_id;
  UINT32 elem_cnt;
  // Tracks the position in the ceqe_base array. The ring must be set up with the same number of
  // entries as elem_cnt, or it would wrap at the wrong place.
  qfiw_ring ceq_ring;
  BOOLEAN virtual_map;
  UINT8 pbl_chunk_size;
  BOOLEAN tph_en;
  UINT8 tph_val;
  UINT32 first_pm_pbl_idx;
  BOOLEAN polarity;
};

struct qfiw_ceq_init_info {
  // The same address that qfiw_ceq keeps under the name ceq_elem_pa.
  UINT64 ceqe_pa;
  qfiw_dev* dev;
  UINT64* ceqe_base;
  void* pbl_list;
  UINT32 elem_cnt;
  UINT32 ceq_id;
  BOOLEAN virtual_map;
  UINT8 pbl_chunk_size;
  BOOLEAN tph_en;
  UINT8 tph_val;
  UINT32 first_pm_pbl_idx;
};

// Has no id, unlike a CEQ: the device holds a single AEQ pointer against an array of CEQs.
struct qfiw_aeq {
  UINT32 signature;
  UINT32 size;
  UINT64 aeq_elem_pa;
  qfiw_dev* dev;
  UINT64* aeqe_base;
  void* pbl_list;
  UINT32 elem_cnt;
  qfiw_ring aeq_ring;
  BOOLEAN virtual_map;
  UINT8 pbl_chunk_size;
  UINT32 first_pm_pbl_idx;
  BOOLEAN polarity;
};

struct qfiw_aeq_init_info {
  UINT64 aeq_elem_pa;
  qfiw_dev* dev;
  UINT64* aeqe_base;
  void* pbl_list;
  UINT32 elem_cnt;
  BOOLEAN virtual_map;
  UINT8 pbl_chunk_size;
  UINT32 first_pm_pbl_idx;
};

// QPs and SRQs keep a pointer to this record, so it must outlive them. The steering tag records
// copy only the 16-bit pd_id.
struct qfiw_pd {
  UINT32 signature;
  UINT32 size;
  qfiw_dev* dev;
  UINT16 pd_id;
};

// ---- Ordinary CQs

struct qfiw_cq_init_info {
  qfiw_dev* dev;
  UINT64 cq_base_pa;
  UINT64 shadow_area_pa;
  UINT32 ceq_id;
  UINT32 shadow_read_threshold;
  BOOLEAN virtual_map;
  BOOLEAN ceqe_mask;
  UINT8 pbl_chunk_size;
  UINT32 first_pm_pbl_idx;
  BOOLEAN ceq_id_valid;
  BOOLEAN tph_en;
  UINT8 tph_val;
  qfiw_cq_uk_init_info cq_uk_init_info;
};

// Several changes can go into one call. cq_resize goes with the new ring's address, base and size,
// ceq_change with ceq_id and ceq_valid, and check_overflow_change with check_overflow.
struct qfiw_modify_cq_info {
  UINT64 cq_pa;
  qfiw_cqe* cq_base;
  void* pbl_list;
  UINT32 ceq_id;
  UINT32 cq_size;
  UINT32 shadow_read_threshold;
  BOOLEAN virtual_map;
  UINT8 pbl_chunk_size;
  BOOLEAN check_overflow;
  BOOLEAN cq_resize;
  BOOLEAN ceq_change;
  // Separates leaving a setting alone from turning it off. With this TRUE and check_overflow
  // FALSE, checking is switched off; with this FALSE, the value of check_overflow does not count.
  BOOLEAN check_overflow_change;
  UINT32 first_pm_pbl_idx;
  BOOLEAN ceq_valid;
};

// ---- QPs

struct qfiw_srq {
  qfiw_srq_uk srq_uk;
  UINT64 rq_pa;
  UINT64 shadow_area_pa;
  UINT64 srq_ctx;
  qfiw_pd* pd;
  UINT32 srq_id;
  // Works with arm_limit_event. Both can be changed later and separately through
  // qfiw_srq_modify_info.
  UINT32 srq_limit;
  UINT32 first_pm_pbl_idx;
  UINT8 leaf_pbl_size;
  UINT8 tph_val;
  UINT8 hw_rq_size;
  BOOLEAN virtual_map;
  BOOLEAN tph_en;
  BOOLEAN arm_limit_event;
};

// An iWARP QP; its head is the user-kernel QP with its tag ("GSPQ").
struct qfiw_qp {
  qfiw_qp_uk qp_uk;
  UINT64 sq_pa;  // with virtual_map, the first PBLE index of each queue
  UINT64 rq_pa;
  UINT64 hw_host_ctx_pa;
  UINT64 shadow_area_pa;
  UINT64 q2_pa;
  qfiw_dev* dev;
  qfiw_pd* pd;
  UINT64* hw_host_ctx;
  void* llp_stream_handle;
  void* back_qp;
  // Only meaningful when use_srq is set; the QP then takes its receives from the shared queue.
  qfiw_srq* srq;
  UINT8* q2_buf;
  UINT64 qp_compl_ctx;
  UINT16 qs_handle;
  UINT16 exception_lan_queue;
  UINT8 sq_tph_val;
  UINT8 rq_tph_val;
  BOOLEAN sq_tph_en;
  BOOLEAN rq_tph_en;
  BOOLEAN rcv_tph_en;
  BOOLEAN xmit_tph_en;
  UINT8 qp_state;
  BOOLEAN virtual_map;
  BOOLEAN flush_sq;
  BOOLEAN flush_rq;
  UINT8 qp_type;
  // This and hw_rq_size are 8 bits wide and cannot hold an entry count above 255, so they must not
  // be used in place of the ring sizes.
  UINT8 hw_sq_size;
  UINT8 hw_rq_size;
  BOOLEAN use_srq;
};

// Has no dev field of its own. The device is reached through pd, so iwarp_pd_init must have run on
// that record before iwarp_qp_init.
struct qfiw_qp_init_info {
  qfiw_qp_uk_init_info qp_uk_init_info;
  qfiw_pd* pd;
  qfiw_srq* srq;
  UINT64* host_ctx;
  UINT8* q2;
  UINT64 sq_pa;
  UINT64 rq_pa;
  UINT64 host_ctx_pa;
  UINT64 q2_pa;
  UINT64 shadow_area_pa;
  UINT8 sq_tph_val;
  UINT8 rq_tph_val;
  BOOLEAN sq_tph_en;
  BOOLEAN rq_tph_en;
  BOOLEAN rcv_tph_en;
  BOOLEAN xmit_tph_en;
  BOOLEAN use_srq;
  BOOLEAN virtual_map;
};

struct qfiwarp_offload_info {
  UINT16 rcv_mark_offset;
  UINT16 snd_mark_offset;
  UINT16 pd_id;
  UINT8 ddp_ver;
  UINT8 rdmap_ver;
  UINT8 ord_size;
  UINT8 ird_size;
  BOOLEAN wr_rdresp_en;
  BOOLEAN rd_enable;
  BOOLEAN snd_mark_en;
  BOOLEAN rcv_mark_en;
  BOOLEAN bind_en;
  BOOLEAN fast_reg_en;
  BOOLEAN priv_mode_en;
  BOOLEAN adjust_for_lsmm;
  BOOLEAN lsmm_present;
  UINT8 iwarp_mode;
  BOOLEAN align_hdrs;
  // Stated in the negative: TRUE turns the receive CRC off, so a zeroed record leaves it on.
  BOOLEAN rcv_no_mpa_crc;
  BOOLEAN use_srq;
  UINT8 last_byte_sent;
  UINT16 srq_id;
};

struct qfiw_tcp_offload_info {
  BOOLEAN snap;
  BOOLEAN ipv4;
  BOOLEAN no_nagle;
  BOOLEAN insert_vlan_tag;
  BOOLEAN insert_l2tag2;
  BOOLEAN time_stamp;
  UINT8 cwnd_inc_limit;
  BOOLEAN drop_ooo_seg;
  BOOLEAN dup_ack_thresh;
  BOOLEAN dis_vlan_checks;
  UINT8 ttl;
  UINT8 src_mac_addr_idx;
  BOOLEAN avoid_stretch_ack;
  UINT8 tos;
  UINT16 src_port;
  UINT16 dst_port;
  UINT32 dest_ip_addr0;
  UINT32 dest_ip_addr1;
  UINT32 dest_ip_addr2;
  UINT32 dest_ip_addr3;
  UINT32 snd_mss;
  UINT16 vlan_tag;
  UINT16 l2tag2;  // not carried by the context
  UINT16 l2tag3;  // not carried by the context
  UINT16 arp_idx;
  UINT32 flow_label;
  BOOLEAN wscale;
  BOOLEAN keep_alive;
  UINT8 tcp_state;
  // Window scales are shift counts, at most 14 in TCP, and go with wscale. A scale of 3 turns an
  // advertised 1000 into 1000 << 3, or 8000 bytes.
  UINT8 snd_wscale;
  UINT8 rcv_wscale;
  UINT8 keepalive_timer_max_probes;
  UINT8 keep_alive_interval;
  UINT32 time_stamp_recent;
  UINT32 time_stamp_age;
  // Sequence numbers wrap at 2^32, so compare them by unsigned difference and not by size. With
  // snd_una at 0xFFFFFFF0 and snd_nxt at 0x10, the difference is 0x20, so 32 bytes are outstanding
  // although snd_nxt is the smaller number.
  UINT32 snd_nxt;
  UINT32 snd_wnd;
  UINT32 rcv_nxt;
  UINT32 rcv_wnd;
  UINT32 snd_max;
  UINT32 snd_una;
  UINT32 srtt;
  UINT32 rtt_var;
  UINT32 ss_thresh;
  UINT32 cwnd;
  // Sequence and acknowledgement numbers of the segment that last updated the send window. They
  // keep an older segment that arrives late from replacing a newer window.
  UINT32 snd_wl1;
  UINT32 snd_wl2;
  UINT32 max_snd_window;
  UINT8 rexmit_thresh;
  UINT32 local_ipaddr0;
  UINT32 local_ipaddr1;
  UINT32 local_ipaddr2;
  UINT32 local_ipaddr3;
  BOOLEAN ignore_tcp_opt;
  BOOLEAN ignore_tcp_uns_opt;
};

// Input to iwarp_qp_setctx. The two offload records are optional, and the valid flags, not the
// pointers, say whether each is to be used; a flag may be set only with its pointer filled in.
struct qfiw_qp_host_ctx_info {
  UINT64 qp_compl_ctx;
  qfiw_tcp_offload_info* tcp_info;
  qfiwarp_offload_info* iwarp_info;
  UINT16 send_cq_num;
  UINT16 rcv_cq_num;
  UINT8 push_page_idx;
  BOOLEAN push_mode_en;
  BOOLEAN tcp_info_valid;
  BOOLEAN iwarp_info_valid;
};

// The valid flags vouch for parts of the QP's host context, so that context must be written
// through the setctx slot before a create that sets them.
struct qfiw_create_qp_info {
  UINT8 next_iwarp_state;
  BOOLEAN ord_valid;
  BOOLEAN tcp_ctx_valid;
  BOOLEAN cq_num_valid;
  BOOLEAN static_rsrc;
  BOOLEAN arp_cache_idx_valid;
};

struct qfiw_modify_qp_info {
  UINT64 rx_win0;  // not carried by the command
  UINT64 rx_win1;
  // Goes with mss_change; a new value without the flag is not announced as a change.
  UINT16 new_mss;
  UINT8 next_iwarp_state;
  UINT8 termlen;
  BOOLEAN ord_valid;
  BOOLEAN tcp_ctx_valid;
  BOOLEAN cq_num_valid;
  BOOLEAN static_rsrc;
  BOOLEAN arp_cache_idx_valid;
  BOOLEAN reset_tcp_conn;
  BOOLEAN remove_hash_idx;
  // This and dont_send_fin suppress an action, so a zeroed record does not ask for silence; a
  // caller tearing down quietly has to set both.
  BOOLEAN dont_send_term;
  BOOLEAN dont_send_fin;
  BOOLEAN cached_var_valid;
  BOOLEAN mss_change;
};

// The two queues are chosen separately and each has its own pair of codes. Minor stands before
// major here, the reverse of qfiw_ccq_cqe_info and cqp_create, so fill the fields by name and not
// by position.
struct qfiw_qp_flush_info {
  UINT16 sq_minor_code;
  UINT16 sq_major_code;
  UINT16 rq_minor_code;
  UINT16 rq_major_code;
  UINT16 ae_code;
  UINT8 ae_source;
  BOOLEAN sq;
  BOOLEAN rq;
  BOOLEAN userflushcode;
  BOOLEAN generate_ae;
};

struct qfiw_upload_context_info {
  // Only the device address is passed. The caller keeps its own CPU pointer to the buffer and must
  // leave it in place until the command has completed.
  UINT64 buf_pa;
  BOOLEAN freeze_qp;
  BOOLEAN raw_format;
  UINT32 qp_id;
  UINT8 qp_type;
};

struct qfiw_fast_reg_stag_info {
  UINT64 wr_id;
  UINT64 reg_addr_pa;
  UINT64 fbo;
  void* va;
  UINT64 total_len;
  UINT32 page_size;
  UINT32 chunk_size;
  UINT32 first_pm_pbl_index;
  qfiw_addressing_type addr_type;
  UINT32 stag_idx;
  UINT16 access_rights;
  UINT16 pd_id;
  // The low 8 bits of the steering tag, below the 24-bit index: index 0x1234 with key 0x56 gives
  // 0x00123456. A new key on the same index makes a different tag, so a peer still holding the old
  // one no longer matches.
  UINT8 stag_key;
  BOOLEAN local_fence;
  BOOLEAN read_fence;
  BOOLEAN signaled;
  // Needed because 0 is a possible function index, so hmc_fcn_index cannot itself show that it is
  // unused.
  BOOLEAN use_hmc_fcn_index;
  UINT8 hmc_fcn_index;
  BOOLEAN use_pf_rid;
};

struct qfiw_srq_init_info {
  UINT64 rq_pa;
  UINT64 shadow_area_pa;
  UINT64 srq_ctx;
  // The only route to the device, as neither this record nor qfiw_srq has a dev field; the domain
  // must be initialised first.
  qfiw_pd* pd;
  UINT32 srq_id;
  UINT32 srq_limit;
  UINT32 first_pm_pbl_idx;
  UINT8 leaf_pbl_size;
  UINT8 tph_val;
  BOOLEAN virtual_map;
  BOOLEAN tph_en;
  BOOLEAN arm_limit_event;
  qfiw_srq_uk_init_info srq_uk_init_info;
};

struct qfiw_srq_modify_info {
  UINT32 new_srq_limit;
  BOOLEAN modify_srq_limit;
  BOOLEAN rearm_srq_limit_event;
};

// ---- Steering tags

struct qfiw_allocate_stag_info {
  // The record gives a length but no address: allocation only reserves a tag, and
  // qfiw_fast_reg_stag_info supplies the memory later.
  UINT64 total_len;
  UINT32 chunk_size;
  UINT32 stag_idx;
  UINT32 page_size;
  UINT16 pd_id;
  BOOLEAN remote_access;
  BOOLEAN use_hmc_fcn_index;
  UINT8 hmc_fcn_index;
  BOOLEAN use_pf_rid;
};

struct qfiw_reg_ns_stag_info {
  UINT64 reg_addr_pa;
  UINT64 fbo;
  void* va;
  // 32 bits here but 64 in the allocate and fast register records, so a length copied from those
  // must be below 4 GiB; 0x100000000 would become 0.
  UINT32 total_len;
  UINT32 page_size;
  UINT32 chunk_size;
  UINT32 first_pm_pbl_index;
  qfiw_addressing_type addr_type;
  UINT32 stag_idx;
  UINT16 access_rights;
  UINT16 pd_id;
  UINT8 stag_key;
  BOOLEAN use_hmc_fcn_index;
  UINT8 hmc_fcn_index;
  BOOLEAN use_pf_rid;
};

// Has no length, page size or PBLE index, since those belong to the parent's registration. The
// parent tag must therefore already be registered.
struct qfiw_register_shared_stag {
  void* va;
  qfiw_addressing_type addr_type;
  UINT32 new_stag_idx;
  UINT32 parent_stag_idx;
  UINT32 access_rights;
  UINT16 pd_id;
  UINT8 new_stag_key;
};

struct qfiw_dealloc_stag_info {
  UINT32 stag_idx;
  UINT16 pd_id;
  // dealloc_stag is the only release slot in qfiw_mr_ops, so tags from mw_alloc go through it as
  // well; this flag tells a region from a window.
  BOOLEAN mr;
  BOOLEAN dealloc_pbl;  // not carried by the command
};

// ---- Address tables and small control commands

struct qfiw_add_arp_cache_entry_info {
  // A pointer and not a copy, so the bytes must stay valid for the length of the call.
  UINT8* mac_addr;  // 6 bytes
  UINT32 reach_max;
  UINT16 arp_index;
  BOOLEAN permanent;
};

struct qfiw_apbvt_info {
  UINT16 port;
  // One command both adds and removes a port, and FALSE means remove; a zeroed record is therefore
  // a removal.
  BOOLEAN add;
};

struct qfiw_local_mac_ipaddr_entry_info {
  UINT64 ipv6_lo;
  UINT64 ipv6_hi;
  UINT32 ipv4;
  // Independent of ipv6_valid, so one entry can carry both addresses, either or none.
  BOOLEAN ipv4_valid;
  BOOLEAN ipv6_valid;
  UINT8* mac_addr;  // 6 bytes
  UINT8 entry_idx;
};

struct qfiw_cqp_manage_push_page_info {
  UINT32 push_page_idx;
  UINT16 qs_handle;
  UINT8 tc;  // not carried by the command
};

// The device-level tables that device initialisation installs.
extern const qfiw_cqp_ops iw_cqp_ops;
// In C++ a const object at namespace scope is private to its source file unless an extern
// declaration comes first. qfiw_tables.cpp must see these lines before its definitions, or other
// files could not link to the tables.
extern const qfiw_ccq_ops iw_ccq_ops;
extern const qfiw_ceq_ops iw_ceq_ops;
extern const qfiw_aeq_ops iw_aeq_ops;
extern const qfiw_pd_ops iw_pd_ops;
extern const qfiw_priv_qp_ops iw_priv_qp_ops;
extern const qfiw_priv_cq_ops iw_priv_cq_ops;
extern const qfiw_mr_ops iw_mr_ops;
extern const qfiw_cqp_misc_ops iw_cqp_misc_ops;
extern const qfiw_hmc_ops iw_hmc_ops;
extern const qfiw_srq_ops iw_srq_ops;
extern const qfiw_uda_ops iw_uda_ops;
extern const qfiw_uda_qp_ops iw_uda_qp_ops;
