// The RDMA engine's device level: device initialisation, the control QP
// (host context, send-queue WQEs, doorbell, completion wait), its
// completion queue, the completion and asynchronous event queues,
// protection domains, and the FPM commands with the set-up of a function's
// host-memory-cache info from them.
//
// Unless said otherwise an operation returns 0, QFE_ERR_BAD_PTR for a null
// or wrongly tagged record (or one whose device or control QP fails its
// check), and QFE_ERR_RING_FULL when the control QP's send ring has no free
// WQE. Commands with post_sq ring the doorbell at once.
#pragma once

#include "oxl/adapters/module5/qfiw/qfiw_type.h"

// CQP opcodes (WQE header bits 37:32) of this level.
inline constexpr UINT8 QFIW_CQP_OP_CREATE_QP = 0x00;
inline constexpr UINT8 QFIW_CQP_OP_MODIFY_QP = 0x01;
inline constexpr UINT8 QFIW_CQP_OP_DESTROY_QP = 0x02;
inline constexpr UINT8 QFIW_CQP_OP_CREATE_CQ = 0x03;
inline constexpr UINT8 QFIW_CQP_OP_MODIFY_CQ = 0x04;
inline constexpr UINT8 QFIW_CQP_OP_CREATE_SRQ = 0x06;
inline constexpr UINT8 QFIW_CQP_OP_MODIFY_SRQ = 0x07;
inline constexpr UINT8 QFIW_CQP_OP_DESTROY_SRQ = 0x08;
inline constexpr UINT8 QFIW_CQP_OP_ALLOC_STAG = 0x09;
inline constexpr UINT8 QFIW_CQP_OP_REG_MR = 0x0A;
inline constexpr UINT8 QFIW_CQP_OP_QUERY_STAG = 0x0B;
inline constexpr UINT8 QFIW_CQP_OP_REG_SMR = 0x0C;
inline constexpr UINT8 QFIW_CQP_OP_DEALLOC_STAG = 0x0D;
inline constexpr UINT8 QFIW_CQP_OP_UPLOAD_CONTEXT = 0x13;
inline constexpr UINT8 QFIW_CQP_OP_FLUSH_WQES = 0x22;
inline constexpr UINT8 QFIW_CQP_OP_DESTROY_CQ = 0x05;
inline constexpr UINT8 QFIW_CQP_OP_MANAGE_HMC_PM_FUNC_TABLE = 0x15;
inline constexpr UINT8 QFIW_CQP_OP_CREATE_CEQ = 0x16;
inline constexpr UINT8 QFIW_CQP_OP_DESTROY_CEQ = 0x18;
inline constexpr UINT8 QFIW_CQP_OP_CREATE_AEQ = 0x19;
inline constexpr UINT8 QFIW_CQP_OP_DESTROY_AEQ = 0x1B;
inline constexpr UINT8 QFIW_CQP_OP_QUERY_FPM_VALUES = 0x20;
inline constexpr UINT8 QFIW_CQP_OP_COMMIT_FPM_VALUES = 0x21;
inline constexpr UINT8 QFIW_CQP_OP_STATIC_HMC_PAGES_ALLOCATED = 0x2B;
inline constexpr UINT8 QFIW_CQP_OP_MANAGE_LOC_MAC_IP_TABLE = 0x0E;
inline constexpr UINT8 QFIW_CQP_OP_MANAGE_ARP = 0x0F;
inline constexpr UINT8 QFIW_CQP_OP_MANAGE_PUSH_PAGES = 0x11;
inline constexpr UINT8 QFIW_CQP_OP_ALLOCATE_LOC_MAC_IP_TABLE_ENTRY = 0x14;
inline constexpr UINT8 QFIW_CQP_OP_UPDATE_PE_SDS = 0x1F;
inline constexpr UINT8 QFIW_CQP_OP_MANAGE_APBVT = 0x23;
inline constexpr UINT8 QFIW_CQP_OP_NOP = 0x24;
inline constexpr UINT8 QFIW_CQP_OP_SUSPEND_QP = 0x29;
inline constexpr UINT8 QFIW_CQP_OP_RESUME_QP = 0x2A;

// Registers: PF offsets, and the VF forms (base + 4 x vf).
inline constexpr UINT32 QFIW_PFPE_CQPTAIL = 0x8000;
inline constexpr UINT32 QFIW_PFPE_CQPDB = 0x8080;
inline constexpr UINT32 QFIW_PFPE_CCQPSTATUS = 0x8100;
inline constexpr UINT32 QFIW_PFPE_CCQPLOW = 0x8180;
inline constexpr UINT32 QFIW_PFPE_CCQPHIGH = 0x8200;
inline constexpr UINT32 QFIW_PFPE_CQPERRCODES = 0x8880;
inline constexpr UINT32 QFIW_PFPE_CQARM = 0x131080;
inline constexpr UINT32 QFIW_PFPE_CQACK = 0x131100;
inline constexpr UINT32 QFIW_PFPE_AEQALLOC = 0x131180;
inline constexpr UINT32 QFIW_VFPE_CQPTAIL = 0x0000;
inline constexpr UINT32 QFIW_VFPE_CQPDB = 0x0400;
inline constexpr UINT32 QFIW_VFPE_CCQPSTATUS = 0x0800;
inline constexpr UINT32 QFIW_VFPE_CCQPLOW = 0x0C00;
inline constexpr UINT32 QFIW_VFPE_CCQPHIGH = 0x1000;
inline constexpr UINT32 QFIW_VFPE_CQARM = 0x130400;
inline constexpr UINT32 QFIW_VFPE_CQACK = 0x130800;
inline constexpr UINT32 QFIW_VFPE_AEQALLOC = 0x130C00;
inline constexpr UINT32 QFIW_PCI_BAR_CONTROL = 0xBE484;
inline constexpr UINT32 QFIW_DB_AREA_OFFSET = 0x3F0000;
inline constexpr UINT32 QFIW_PUSH_PAGE_OFFSET = 0x3F1000;

enum class qfiw_register { CqpTail, CqpDoneCount, CqpStatus, CqpContextLow, CqpContextHigh, CqArm, CqAck, AeqAlloc };
// The register's PF or VF form for the device.
UINT32 qfiw_reg(const qfiw_dev* dev, qfiw_register reg);

// ---- Device

// QFE_ERR_PE_DOORBELL_NOT_ENABLED when the BAR control register's doorbell
// size code is neither 1 nor 2: the copied fields stay, no table is set.
qfe_status_code qfiw_device_init(qfiw_dev* dev, qfiw_device_init_info* info);
qfe_status_code qfiw_pd_init(qfiw_dev* dev, qfiw_pd* pd, UINT16 pd_id);
UINT8 qfiw_get_encoded_wqe_size(UINT32 wqsize, BOOLEAN cqpsq);
// The HMC info of the device's own function (NULL for a VF device whose id
// lies below the VF range).
qfe_hmc_info* qfiw_device_hmc_info(qfiw_dev* dev);

// ---- Control QP

// QFE_ERR_INVALID_SIZE for a send queue that is not a power of two from 4
// to 2048.
qfe_status_code qfiw_cqp_init(qfiw_cqp* cqp, qfiw_cqp_init_info* info);
// QFE_ERR_TIMEOUT (major and minor codes from the error register) when the
// status register stays 0.
qfe_status_code qfiw_cqp_create(qfiw_cqp* cqp, UINT16* mj_err, UINT16* min_err);
qfe_status_code qfiw_cqp_create_done(qfiw_cqp* cqp);
qfe_status_code qfiw_cqp_destroy(qfiw_cqp* cqp);
qfe_status_code qfiw_cqp_destroy_done(qfiw_cqp* cqp);
UINT64* qfiw_cqp_get_next_send_wqe(qfiw_cqp* cqp, UINT32* wqe_idx);
qfe_status_code qfiw_cqp_post_sq(qfiw_cqp* cqp);
// QFE_ERR_TIMEOUT after 1001 empty polls; QFE_ERR_CQP_COMPL_ERROR when the
// completion reports an error (it is still copied out).
qfe_status_code qfiw_poll_for_cqp_op_done(qfiw_cqp* cqp, UINT8 op_code, qfiw_ccq_cqe_info* compl_info);

// The CQP check of every control command: tagged, with its send queue and
// a tagged device.
bool qfiw_cqp_ok(const qfiw_cqp* cqp);

// The common steps of a CQP command: a WQE taken (ring_full_message, with
// the caller's name as its argument, when none), the scratch stored, the
// payload written and the header (opcode, fields, valid bit) last.
qfe_status_code qfiw_cqp_write_wqe(qfiw_cqp* cqp, UINT64 scratch, const UINT64 (&payload)[8], UINT64 header,
                                   UINT8 opcode, const char* ring_full_message, const char* caller);

// ---- Control completion queue

// QFE_ERR_INVALID_SIZE for 0 or more than 0x3FFFF entries,
// QFE_ERR_INVALID_CEQ_ID for a CEQ id of 256 or more,
// QFE_ERR_INVALID_PBLE_INDEX for a virtual map past the PBLE object.
qfe_status_code qfiw_ccq_init(qfiw_cq* ccq, qfiw_ccq_init_info* info);
qfe_status_code qfiw_ccq_create(qfiw_cq* ccq, UINT64 scratch, BOOLEAN check_overflow, BOOLEAN post_sq);
qfe_status_code qfiw_ccq_destroy(qfiw_cq* ccq, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_ccq_create_done(qfiw_cq* ccq);
qfe_status_code qfiw_ccq_destroy_done(qfiw_cq* ccq);
// The completion at the head: QFE_ERR_QUEUE_EMPTY when none is new;
// QFE_ERR_BAD_PTR, the entry left where it is, when it names another
// record than the device's control QP or a WQE index past its ring.
qfe_status_code qfiw_ccq_get_cqe_info(qfiw_cq* ccq, qfiw_ccq_cqe_info* info);
void qfiw_ccq_arm(qfiw_cq* ccq);

// ---- Completion event queues

qfe_status_code qfiw_ceq_init(qfiw_ceq* ceq, qfiw_ceq_init_info* info);
qfe_status_code qfiw_ceq_create(qfiw_ceq* ceq, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_cceq_create(qfiw_ceq* ceq, UINT64 scratch);
qfe_status_code qfiw_cceq_create_done(qfiw_ceq* ceq);
qfe_status_code qfiw_ceq_destroy(qfiw_ceq* ceq, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_cceq_destroy_done(qfiw_ceq* ceq);
// The CQ of the entry at the tail, or NULL (nothing new, or an entry that
// names no CQ registered with the device, which then stays).
qfiw_cq* qfiw_process_ceq(qfiw_dev* dev, qfiw_ceq* ceq);

// ---- Asynchronous event queue

qfe_status_code qfiw_aeq_init(qfiw_aeq* aeq, qfiw_aeq_init_info* info);
qfe_status_code qfiw_aeq_create(qfiw_aeq* aeq, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_aeq_destroy(qfiw_aeq* aeq, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_aeq_create_done(qfiw_aeq* aeq);
qfe_status_code qfiw_aeq_destroy_done(qfiw_aeq* aeq);
// QFE_ERR_QUEUE_EMPTY when the entry at the tail is not new.
qfe_status_code qfiw_get_next_aeqe(qfiw_aeq* aeq, qfiw_aeqe_info* info);
// QFE_ERR_INVALID_SIZE above 255.
qfe_status_code qfiw_repost_aeq_entries(qfiw_dev* dev, UINT32 count);

// ---- FPM values and the function's HMC info

// The command, then (post_sq) the wait: through the done-count register with
// poll_registers, else through the CCQ. QFE_ERR_CQP_COMPL_ERROR when the
// done count shows an error before the command (not posted) or while it
// runs; QFE_ERR_TIMEOUT when the count does not move.
qfe_status_code qfiw_query_fpm_values(qfiw_cqp* cqp, UINT64 scratch, UINT8 hmc_fn_id, BOOLEAN post_sq,
                                      BOOLEAN poll_registers);
qfe_status_code qfiw_commit_fpm_values(qfiw_cqp* cqp, UINT64 scratch, UINT8 hmc_fn_id, BOOLEAN post_sq,
                                       BOOLEAN poll_registers);
qfe_status_code qfiw_static_hmc_pages_allocated(qfiw_cqp* cqp, UINT64 scratch, UINT8 hmc_fn_id, BOOLEAN post_sq,
                                                BOOLEAN poll_registers);
qfe_status_code qfiw_query_fpm_values_done(qfiw_cqp* cqp);
qfe_status_code qfiw_commit_fpm_values_done(qfiw_cqp* cqp);
// QFE_ERR_INVALID_VF_ID above 126.
qfe_status_code qfiw_manage_hmc_pm_func_table(qfiw_cqp* cqp, UINT64 scratch, UINT8 vf_index, BOOLEAN free_pm_fcn,
                                              BOOLEAN post_sq);
qfe_status_code qfiw_manage_hmc_pm_func_table_done(qfiw_cqp* cqp);
qfe_status_code qfiw_parse_fpm_qry_buf(UINT64* buf, qfe_hmc_info* hmc_info, UINT32* max_ceqs);
qfe_status_code qfiw_parse_fpm_cmt_buf(UINT64* buf, qfe_hmc_obj_info* hmc_obj);
// QFE_ERR_INVALID_HMCFN_ID for an id the device may not set up.
qfe_status_code qfiw_init_iw_hmc(qfiw_dev* dev, UINT8 hmc_fn_id);
qfe_status_code qfiw_configure_iw_fpm(qfiw_dev* dev, UINT8 hmc_fn_id);
// The HMC info an FPM operation of the device uses for `hmc_fn_id`: NULL
// for an id it refuses or a VF slot that is empty.
qfe_hmc_info* qfiw_hmc_info_for(qfiw_dev* dev, UINT8 hmc_fn_id);
bool qfiw_hmc_fn_id_accepted(const qfiw_dev* dev, UINT32 hmc_fn_id);

// ---- Address tables and small control commands
//
// None waits for its completion. QFE_ERR_INVALID_ARP_INDEX for an ARP index
// above 4095; QFE_ERR_INVALID_PUSH_PAGE_INDEX for a push-page index the
// 10-bit header field cannot carry (above 1023). Suspend and resume carry
// the QP id in header bits 31:0, as the QP commands do.

qfe_status_code qfiw_add_arp_cache_entry(qfiw_cqp* cqp, qfiw_add_arp_cache_entry_info* info, UINT64 scratch,
                                         BOOLEAN post_sq);
qfe_status_code qfiw_delete_arp_cache_entry(qfiw_cqp* cqp, UINT64 scratch, UINT16 arp_index, BOOLEAN post_sq);
qfe_status_code qfiw_query_arp_cache_entry(qfiw_cqp* cqp, UINT64 scratch, UINT16 arp_index, BOOLEAN post_sq);
qfe_status_code qfiw_manage_apbvt_entry(qfiw_cqp* cqp, qfiw_apbvt_info* info, UINT64 scratch, BOOLEAN post_sq);
// The engine answers the allocated index as the completion's op_ret_val.
qfe_status_code qfiw_alloc_local_mac_ipaddr_entry(qfiw_cqp* cqp, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_add_local_mac_ipaddr_entry(qfiw_cqp* cqp, qfiw_local_mac_ipaddr_entry_info* info,
                                                UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_delete_local_mac_ipaddr_entry(qfiw_cqp* cqp, UINT64 scratch, UINT8 entry_idx, BOOLEAN post_sq);
qfe_status_code qfiw_manage_push_page(qfiw_cqp* cqp, qfiw_cqp_manage_push_page_info* info, UINT64 scratch,
                                      BOOLEAN post_sq);
qfe_status_code qfiw_cqp_nop(qfiw_cqp* cqp, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_suspend_qp(qfiw_cqp* cqp, UINT64 scratch, UINT32 qp_id, BOOLEAN post_sq);
qfe_status_code qfiw_resume_qp(qfiw_cqp* cqp, UINT64 scratch, UINT32 qp_id, UINT16 qs_handle, BOOLEAN post_sq);
qfe_status_code qfiw_update_pe_sds(qfiw_cqp* cqp, UINT64 scratch, UINT64 sddata, UINT32 sdcmd, UINT8 hmc_fn_id,
                                   BOOLEAN post_sq);

// ---- QP control
//
// The QP commands and send-queue WQEs check the QP, its PD, the PD's device
// and its CQP. Create refuses a QP id of 0 or above 0x3FFFF
// (QFE_ERR_INVALID_QP_ID); a flush sends nothing for queues already flushed
// and marks a queue only once its command is written; destroy takes the QP
// out of the device's registry once its command is written. The send-queue
// WQEs answer QFE_ERR_QP_TOOMANY_WRS_POSTED when the send queue is full.

// The QP doorbell of the device: BAR 0 + 0x4E3000 on a PF, + 0x4E0000 +
// 16 x vf_id on a VF; NULL without a register base.
UINT32* qfiw_qp_doorbell(const qfiw_dev* dev);
qfe_status_code qfiw_qp_init(qfiw_qp* qp, qfiw_qp_init_info* info);
qfe_status_code qfiw_qp_setctx(qfiw_qp* qp, UINT64* qp_ctx, qfiw_qp_host_ctx_info* info);
qfe_status_code qfiw_qp_create(qfiw_qp* qp, qfiw_create_qp_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_qp_modify(qfiw_qp* qp, qfiw_modify_qp_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_qp_destroy(qfiw_qp* qp, UINT64 scratch, BOOLEAN remove_hash_idx, BOOLEAN ignore_mw_bnd,
                                BOOLEAN post_sq);
qfe_status_code qfiw_qp_flush_wqes(qfiw_qp* qp, qfiw_qp_flush_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_qp_upload_context(qfiw_dev* dev, qfiw_upload_context_info* info, UINT64 scratch,
                                       BOOLEAN post_sq);
qfe_status_code qfiw_qp_send_rtr(qfiw_qp* qp, BOOLEAN read);
qfe_status_code qfiw_qp_send_lsmm(qfiw_qp* qp, void* lsmm_buf, UINT32 size, UINT32 stag);
qfe_status_code qfiw_qp_send_lsmm_nostag(qfiw_qp* qp, void* lsmm_buf, UINT32 size);
qfe_status_code qfiw_mr_fast_register(qfiw_qp* qp, qfiw_fast_reg_stag_info* info, BOOLEAN post_sq);
qfe_status_code qfiw_fill_sq_wqe_index0(qfiw_qp* qp);

// ---- Ordinary CQs
//
// Initialisation registers the CQ with its device; destroy takes it out
// once its command is written. Create refuses a CQ id above 0x1FFFF
// (QFE_ERR_INVALID_CQ_ID); create and modify refuse a CEQ id of 256 or more
// (QFE_ERR_INVALID_CEQ_ID). A modify whose WQE is taken updates the record
// before the command completes.

// The CQ doorbell of the device: BAR 0 + 0x4C4200 on a PF, + 0x4C1000 +
// 16 x vf_id on a VF; NULL without a register base.
UINT32* qfiw_cq_doorbell(const qfiw_dev* dev);
qfe_status_code qfiw_cq_init(qfiw_cq* cq, qfiw_cq_init_info* info);
qfe_status_code qfiw_cq_create(qfiw_cq* cq, UINT64 scratch, BOOLEAN check_overflow, BOOLEAN post_sq);
qfe_status_code qfiw_cq_destroy(qfiw_cq* cq, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_cq_modify(qfiw_cq* cq, qfiw_modify_cq_info* info, UINT64 scratch, BOOLEAN post_sq);

// ---- SRQs
//
// Initialisation answers QFE_ERR_INVALID_PD_ID for a PD or device that is
// missing or untagged; modify QFE_ERR_INVALID_SRQ_ARM_LIMIT for a limit at
// or above the ring's size. Destroy takes the SRQ out of the device's
// registry once its command is written.

qfe_status_code qfiw_srq_init(qfiw_srq* srq, qfiw_srq_init_info* info);
qfe_status_code qfiw_srq_create(qfiw_srq* srq, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_srq_modify(qfiw_srq* srq, qfiw_srq_modify_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_srq_destroy(qfiw_srq* srq, UINT64 scratch, BOOLEAN post_sq);

// ---- Steering tags: region and window tags, registrations, query, free

qfe_status_code qfiw_alloc_stag(qfiw_dev* dev, qfiw_allocate_stag_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_mw_alloc(qfiw_dev* dev, UINT64 scratch, UINT32 mw_stag_index, UINT16 pd_id, BOOLEAN post_sq);
qfe_status_code qfiw_mr_reg_non_shared(qfiw_dev* dev, qfiw_reg_ns_stag_info* info, UINT64 scratch,
                                       BOOLEAN post_sq);
qfe_status_code qfiw_mr_reg_shared(qfiw_dev* dev, qfiw_register_shared_stag* info, UINT64 scratch,
                                   BOOLEAN post_sq);
qfe_status_code qfiw_query_stag(qfiw_dev* dev, UINT64 scratch, UINT32 stag_index, BOOLEAN post_sq);
qfe_status_code qfiw_dealloc_stag(qfiw_dev* dev, qfiw_dealloc_stag_info* info, UINT64 scratch, BOOLEAN post_sq);

// ---- Registry of CQs (the CCQ included) that CEQ entries may name

void qfiw_register_cq(qfiw_dev* dev, qfiw_cq* cq);
void qfiw_unregister_cq(qfiw_dev* dev, qfiw_cq* cq);
qfiw_cq* qfiw_find_cq(const qfiw_dev* dev, UINT64 address);
