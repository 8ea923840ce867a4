// The RDMA engine's user-kernel layer: the records of a queue pair, a
// completion queue and a shared receive queue that every work request
// touches, the builders that turn a request into a WQE on its ring, the
// doorbells, and the polling that turns completion entries back into
// completion records. All rings live in DMA memory and are written and
// read 8 bytes at a time through the library's copy services.
#pragma once

#include "oxl/adapters/module5/qfiw/qfiw_osdep.h"
#include "oxl/os/oxl_types.h"

// Record tags: the little-endian words of "GSVD", "GSPQ", "GSQC", "GSRS".
inline constexpr UINT32 QFIW_DEV_SIGNATURE = 0x44565347;
inline constexpr UINT32 QFIW_QP_SIGNATURE = 0x51505347;
inline constexpr UINT32 QFIW_CQ_SIGNATURE = 0x43515347;
inline constexpr UINT32 QFIW_SRQ_SIGNATURE = 0x53525347;

inline constexpr UINT32 QFIW_MAX_WQ_FRAGMENT_COUNT = 7;
inline constexpr UINT32 QFIW_MAX_INLINE_DATA_SIZE = 112;
inline constexpr UINT32 QFIW_MAX_WQ_ENTRIES = 0x4000;
inline constexpr UINT32 QFIW_MAX_CQ_SIZE = 0x3FFFF;
inline constexpr UINT32 QFIW_MAX_OUTBOUND_MESSAGE_SIZE = 0x7FC00000;
inline constexpr UINT32 QFIW_NO_SW_WQE = 0xFFFFFFFF;

// A ring of the engine: full when head + size - tail (mod size) is size - 1.
struct qfiw_ring {
  volatile UINT32 head;
  volatile UINT32 tail;
  UINT32 size;
};

UINT32 qfiw_ring_work_available(const qfiw_ring* ring);
bool qfiw_ring_full(const qfiw_ring* ring);
// The head one on, or QFE_ERR_RING_FULL with nothing changed.
qfe_status_code qfiw_ring_move_head(qfiw_ring* ring);
void qfiw_ring_move_tail(qfiw_ring* ring);
void qfiw_ring_init(qfiw_ring* ring, UINT32 size);

struct qfiw_device_uk_ops;
struct qfiw_qp_uk_ops;
struct qfiw_cq_ops;
struct qfiw_uda_qp_uk_ops;
struct qfiw_cq;
struct qfiw_qp_uk;
struct qfiw_srq_uk;

// The records the device knows by address. A value read back from device
// memory is only ever compared with these; only a match is touched.
struct qfiw_registry {
  qfiw_cq* cqs;
  qfiw_qp_uk* qps;
  qfiw_srq_uk* srqs;
};

struct qfiw_dev_uk {
  UINT32 signature;
  const qfiw_device_uk_ops* ops_uk;
  qfiw_registry registry;
};

struct qfiw_qp_uk {
  UINT32 signature;
  UINT64* sq_base;
  UINT64* rq_base;
  UINT32* wqe_alloc_reg;
  UINT64* sq_wrid_array;
  UINT64* rq_wrid_array;
  UINT64* shadow_area;
  UINT32* pushPage_db;
  UINT64* push_page_wqe;
  qfiw_ring sq_ring;
  qfiw_ring rq_ring;
  UINT32 qp_id;
  UINT32 sq_size;
  UINT32 rq_size;
  const qfiw_qp_uk_ops* ops;
  BOOLEAN use_srq;
  UINT8 swqe_polarity;
  UINT8 rwqe_polarity;
  UINT8 rq_wqe_size;
  UINT8 rq_wqe_size_multiplier;
  UINT8 max_sq_frag_cnt;
  UINT8 max_rq_frag_cnt;
  const qfiw_uda_qp_uk_ops* uda_ops;
  UINT64* sq_uda_phb_mem_base;
  UINT64* rq_uda_phb_mem_base;
  qfiw_qp_uk* registry_next;  // the device's QP list
};

struct qfiw_qp_uk_init_info {
  UINT64* sq;
  UINT64* rq;
  UINT32* wqe_alloc_reg;
  UINT64* shadow_area;
  UINT64* sq_wrid_array;
  UINT64* rq_wrid_array;
  UINT32* pushPage_db;
  UINT64* push_page_wqe;
  UINT32 qp_id;
  UINT32 sq_size;
  UINT32 rq_size;
  UINT8 max_sq_frag_cnt;
  UINT8 max_rq_frag_cnt;
  BOOLEAN adjust_for_lsmm;
  UINT8* sq_uda_phb_mem;
  UINT8* rq_uda_phb_mem;
  qfiw_dev_uk* dev_uk;  // the device whose completions may name this QP
};

// One CQ entry as the engine reads it (32 bytes).
struct qfiw_cqe {
  UINT64 buf[4];
};
static_assert(sizeof(qfiw_cqe) == 32);

struct qfiw_cq_uk {
  UINT32 signature;
  qfiw_cqe* cq_base;
  UINT32* cqe_alloc_reg;
  UINT64* shadow_area;
  UINT32 cq_id;
  UINT32 cq_size;
  qfiw_ring cq_ring;
  UINT8 polarity;
  BOOLEAN avoid_mem_cflct;
  const qfiw_cq_ops* ops;
  qfiw_dev_uk* dev_uk;  // where the QPs and SRQs its entries name are registered
};

struct qfiw_cq_uk_init_info {
  UINT32* cqe_alloc_reg;
  qfiw_cqe* cq_base;
  UINT64* shadow_area;
  UINT32 cq_size;
  UINT32 cq_id;
  BOOLEAN avoid_mem_cflct;
  qfiw_dev_uk* dev_uk;
};

struct qfiw_srq_uk {
  UINT32 signature;
  UINT64* rq;
  UINT32* wqe_alloc_reg;
  UINT64* rq_wrid_array;
  UINT64* sw_wqe;        // host memory: rq_size WQEs of rq_wqe_size_multiplier qwords
  UINT64* sw_wqe_inuse;  // host memory: rq_size flags
  UINT64* shadow_area;
  qfiw_ring rq_ring;
  UINT32 rq_size;
  UINT8 rq_wqe_size;
  UINT8 max_rq_frag_cnt;
  UINT8 rq_wqe_size_multiplier;
  UINT8 next_avail_sw_wqe;
  UINT8 polarity;
  qfiw_srq_uk* registry_next;  // the device's SRQ list
};

struct qfiw_srq_uk_init_info {
  UINT64* rq;
  UINT64* rq_wrid_array;
  UINT64* sw_wqe;
  UINT64* sw_wqe_inuse;
  UINT64* shadow_area;
  UINT32 rq_size;
  UINT8 max_rq_frag_cnt;
  qfiw_dev_uk* dev_uk;
};

// ---- Work requests

struct qfiw_sge {
  UINT64 tag_off;
  UINT32 len;
  UINT32 stag;
};

struct qfiw_post_send {
  qfiw_sge* sg_list;
  UINT8 num_sges;
};

struct qfiw_post_send_w_inv {
  qfiw_sge* sg_list;
  UINT32 num_sges;
  UINT32 remote_stag_to_inv;
};

struct qfiw_rdma_write {
  qfiw_sge* lo_sg_list;
  UINT8 num_lo_sges;
  qfiw_sge rem_addr;
};

struct qfiw_rdma_read {
  qfiw_sge lo_addr;
  qfiw_sge rem_addr;
};

enum qfiw_addressing_type : UINT32 {
  QFIW_ADDR_TYPE_ZERO_BASED = 0,
  QFIW_ADDR_TYPE_VA_BASED = 1,
};

struct qfiw_bind_window {
  UINT32 mr_stag;
  UINT64 bind_length;
  void* va;
  qfiw_addressing_type addressing_type;
  BOOLEAN enable_reads;
  BOOLEAN enable_writes;
  UINT32 mw_stag;
};

struct qfiw_inv_local_stag {
  UINT32 target_stag;
};

struct qfiw_imm_rdma_write {
  void* data;
  UINT32 len;
  qfiw_sge rem_addr;
};

struct qfiw_post_imm_send {
  void* data;
  UINT32 len;
};

struct qfiw_post_imm_send_w_inv {
  void* data;
  UINT32 len;
  UINT32 remote_stag_to_inv;
};

struct qfiw_post_sq_info {
  UINT64 wr_id;
  UINT8 op_type;
  BOOLEAN signaled;
  BOOLEAN read_fence;
  BOOLEAN local_fence;
  BOOLEAN inline_data;
  union {
    qfiw_post_send send;
    qfiw_post_send send_w_sol;
    qfiw_post_send_w_inv send_w_inv;
    qfiw_post_send_w_inv send_w_sol_inv;
    qfiw_rdma_write rdma_write;
    qfiw_rdma_read rdma_read;
    qfiw_rdma_read rdma_read_inv;
    qfiw_bind_window bind_window;
    qfiw_inv_local_stag inv_local_stag;
    qfiw_imm_rdma_write imm_rdma_write;
    qfiw_post_imm_send imm_send;
    qfiw_post_imm_send imm_send_w_sol;
    qfiw_post_imm_send_w_inv imm_send_w_inv;
    qfiw_post_imm_send_w_inv imm_send_w_sol_inv;
  } op;
};

struct qfiw_post_rq_info {
  UINT64 wr_id;
  qfiw_sge* sg_list;
  UINT32 num_sges;
};

enum qfiw_qp_wqe_size : UINT32 {
  QFIW_WQE_SIZE_32 = 32,
  QFIW_WQE_SIZE_64 = 64,
  QFIW_WQE_SIZE_128 = 128,
};

enum qfiw_completion_notify : UINT32 {
  IW_CQ_COMPL_EVENT = 0,
  IW_CQ_COMPL_SOLICITED = 1,
};

enum qfiw_completion_status : UINT32 {
  QFIW_COMPL_STATUS_SUCCESS = 0,
  QFIW_COMPL_STATUS_FLUSHED = 1,
  QFIW_COMPL_STATUS_INVALID_WQE = 2,
  QFIW_COMPL_STATUS_QP_CATASTROPHIC = 3,
  QFIW_COMPL_STATUS_REMOTE_TERMINATION = 4,
  QFIW_COMPL_STATUS_INVALID_STAG = 5,
  QFIW_COMPL_STATUS_BASE_BOUND_VIOLATION = 6,
  QFIW_COMPL_STATUS_ACCESS_VIOLATION = 7,
  QFIW_COMPL_STATUS_INVALID_PD_ID = 8,
  QFIW_COMPL_STATUS_WRAP_ERROR = 9,
  QFIW_COMPL_STATUS_STAG_INVALID_PDID = 10,
  QFIW_COMPL_STATUS_RDMA_READ_ZERO_ORD = 11,
  QFIW_COMPL_STATUS_QP_NOT_PRIVLEDGED = 12,
  QFIW_COMPL_STATUS_STAG_NOT_INVALID = 13,
  QFIW_COMPL_STATUS_INVALID_PHYS_BUFFER_SIZE = 14,
  QFIW_COMPL_STATUS_INVALID_PHYS_BUFFER_ENTRY = 15,
  QFIW_COMPL_STATUS_INVALID_FBO = 16,
  QFIW_COMPL_STATUS_INVALID_LENGTH = 17,
  QFIW_COMPL_STATUS_INVALID_ACCESS = 18,
  QFIW_COMPL_STATUS_PHYS_BUFFER_LIST_TOO_LONG = 19,
  QFIW_COMPL_STATUS_INVALID_VIRT_ADDRESS = 20,
  QFIW_COMPL_STATUS_INVALID_REGION = 21,
  QFIW_COMPL_STATUS_INVALID_WINDOW = 22,
  QFIW_COMPL_STATUS_INVALID_TOTAL_LENGTH = 23,
};

struct qfiw_cq_poll_info {
  UINT64 wr_id;
  void* qp_handle;
  UINT32 bytes_xfered;
  UINT32 tcp_seq_num;
  UINT32 qp_id;
  UINT32 inv_stag;
  qfiw_completion_status comp_status;
  UINT16 major_err;
  UINT16 minor_err;
  UINT8 op_type;
  BOOLEAN stag_invalid_set;
  BOOLEAN push_dropped;
  BOOLEAN error;
  BOOLEAN is_srq;
};

// Send-queue operation codes (header bits 37:32).
inline constexpr UINT8 QFIWQP_OP_RDMA_WRITE = 0x00;
inline constexpr UINT8 QFIWQP_OP_RDMA_READ = 0x01;
inline constexpr UINT8 QFIWQP_OP_SEND = 0x03;
inline constexpr UINT8 QFIWQP_OP_SEND_INV = 0x04;
inline constexpr UINT8 QFIWQP_OP_SEND_SOL = 0x05;
inline constexpr UINT8 QFIWQP_OP_SEND_SOL_INV = 0x06;
inline constexpr UINT8 QFIWQP_OP_RECEIVE = 0x07;
inline constexpr UINT8 QFIWQP_OP_BIND_MW = 0x08;
inline constexpr UINT8 QFIWQP_OP_LOCAL_INVALIDATE = 0x0A;
inline constexpr UINT8 QFIWQP_OP_RDMA_READ_LOC_INV = 0x0B;
inline constexpr UINT8 QFIWQP_OP_NOP = 0x0C;

// ---- Operation tables

struct qfiw_device_uk_ops {
  qfe_status_code (*iwarp_cq_uk_init)(qfiw_cq_uk* cq, qfiw_cq_uk_init_info* info);
  qfe_status_code (*iwarp_qp_uk_init)(qfiw_qp_uk* qp, qfiw_qp_uk_init_info* info);
  qfe_status_code (*iw_srq_uk_init)(qfiw_srq_uk* srq, qfiw_srq_uk_init_info* info);
  qfe_status_code (*uda_qp_uk_init)(qfiw_qp_uk* qp);
};

struct qfiw_qp_uk_ops {
  void (*iw_qp_post_wr)(qfiw_qp_uk* qp);
  void (*iw_qp_push_page_db_ring)(qfiw_qp_uk* qp);
  qfe_status_code (*iw_rdma_write)(qfiw_qp_uk* qp, qfiw_post_sq_info* info, BOOLEAN post_sq);
  qfe_status_code (*iw_rdma_read)(qfiw_qp_uk* qp, qfiw_post_sq_info* info, BOOLEAN inv_stag, BOOLEAN post_sq);
  qfe_status_code (*iw_send)(qfiw_qp_uk* qp, qfiw_post_sq_info* info, UINT32 stag_to_inv, BOOLEAN post_sq);
  qfe_status_code (*iw_imm_rdma_write)(qfiw_qp_uk* qp, qfiw_post_sq_info* info, BOOLEAN post_sq);
  qfe_status_code (*iw_imm_send)(qfiw_qp_uk* qp, qfiw_post_sq_info* info, UINT32 stag_to_inv, BOOLEAN push_mode,
                                 BOOLEAN post_sq);
  qfe_status_code (*iw_stag_local_invalidate)(qfiw_qp_uk* qp, qfiw_post_sq_info* info, BOOLEAN post_sq);
  qfe_status_code (*iw_mw_bind)(qfiw_qp_uk* qp, qfiw_post_sq_info* info, BOOLEAN post_sq);
  qfe_status_code (*iw_post_receive)(qfiw_qp_uk* qp, qfiw_post_rq_info* info);
  qfe_status_code (*iw_post_receive_srq)(qfiw_srq_uk* srq, qfiw_post_rq_info* info);
  qfe_status_code (*iw_post_nop)(qfiw_qp_uk* qp, UINT64 wr_id, BOOLEAN signaled, BOOLEAN post_sq);
};

struct qfiw_cq_ops {
  qfe_status_code (*iw_cq_request_notification)(qfiw_cq_uk* cq, qfiw_completion_notify notify);
  qfe_status_code (*iw_cq_poll_completion)(qfiw_cq_uk* cq, qfiw_cq_poll_info* info, BOOLEAN post_cq);
  qfe_status_code (*iw_cq_post_entries)(qfiw_cq_uk* cq, UINT8 count);
  qfe_status_code (*iw_cq_clean)(void* queue, qfiw_cq_uk* cq);
};

struct qfiw_uda_post_send;
struct qfiw_uda_post_recv;

struct qfiw_uda_qp_uk_ops {
  qfe_status_code (*send)(qfiw_qp_uk* qp, qfiw_uda_post_send* info, BOOLEAN post_sq);
  qfe_status_code (*imm_send)(qfiw_qp_uk* qp, qfiw_uda_post_send* info, BOOLEAN post_sq);
  qfe_status_code (*send_push)(qfiw_qp_uk* qp, qfiw_uda_post_send* info, BOOLEAN push_mode, BOOLEAN post_sq);
  qfe_status_code (*post_recv)(qfiw_qp_uk* qp, qfiw_uda_post_recv* info);
};

extern const qfiw_device_uk_ops iw_device_uk_ops;
extern const qfiw_qp_uk_ops iw_qp_uk_ops;
extern const qfiw_cq_ops iw_cq_ops;
extern const qfiw_uda_qp_uk_ops udaqp_uk_ops;

// ---- Initialisation

// Tag "GSVD", the init table, an empty registry: QFE_ERR_BAD_PTR for NULL.
qfe_status_code qfiw_device_init_uk(qfiw_dev_uk* dev);
// QFE_ERR_BAD_PTR for NULL records, QFE_ERR_INVALID_FRAG_COUNT above seven
// fragments, QFE_ERR_INVALID_SIZE for a depth the shifts refuse,
// QFE_ERR_RING_FULL when the connection set-up slot cannot be taken. The
// QP is registered with info->dev_uk when one is given.
qfe_status_code qfiw_qp_uk_init(qfiw_qp_uk* qp, qfiw_qp_uk_init_info* info);
// QFE_ERR_BAD_PTR, or QFE_ERR_INVALID_SIZE for a size of 0 or above 0x3FFFF.
qfe_status_code qfiw_cq_uk_init(qfiw_cq_uk* cq, qfiw_cq_uk_init_info* info);
// As for a QP's receive side; the SRQ is registered with info->dev_uk.
qfe_status_code qfiw_srq_uk_init(qfiw_srq_uk* srq, qfiw_srq_uk_init_info* info);

// ---- Sizing

// shift 0 for at most one fragment, 1 for two or three, 2 above; the depth
// must be a power of two from 4 whose shifted size is at most 0x4000.
qfe_status_code qfiw_get_wqe_shift(UINT32 wqdepth, UINT32 sge, UINT8* shift);
qfe_status_code qfiw_fragcnt_to_wqesize(UINT32 frag_cnt, UINT8* wqe_size);
qfe_status_code qfiw_imm_data_size_to_wqesize(UINT32 data_size, UINT8* wqe_size);

// ---- Slots and doorbells

// The next send slot run for a WQE of wqe_size bytes (32, 64 or 128): a
// larger WQE starts at a slot aligned to its size, the slots skipped are
// filled with NOPs, and it claims size / 32 slots. NULL when full.
UINT64* qfiw_qp_get_next_send_wqe(qfiw_qp_uk* qp, UINT32* wqe_idx, UINT8 wqe_size);
UINT64* qfiw_qp_get_next_recv_wqe(qfiw_qp_uk* qp, UINT32* wqe_idx);
UINT64* qfiw_qp_get_next_srq_wqe(qfiw_srq_uk* srq, UINT32* wqe_idx);
// A free software WQE, marked in use; QFIW_NO_SW_WQE when none.
UINT32 qfiw_qp_get_next_srq_sw_wqe_idx(qfiw_srq_uk* srq);
// Rings the QP's doorbell when the hardware has caught up with the tail.
void qfiw_qp_post_wr(qfiw_qp_uk* qp);
void qfiw_qp_push_page_db_ring(qfiw_qp_uk* qp);
// One fragment (two qwords) at a byte offset of a WQE in DMA memory.
void set_fragment(UINT64* wqe, UINT32 offset, const qfiw_sge* sge);

// ---- Builders: QFE_ERR_BAD_PTR, the operation's limit codes, and
// QFE_ERR_QP_TOOMANY_WRS_POSTED on a full ring.

qfe_status_code qfiw_send(qfiw_qp_uk* qp, qfiw_post_sq_info* info, UINT32 stag_to_inv, BOOLEAN post_sq);
qfe_status_code qfiw_rdma_write(qfiw_qp_uk* qp, qfiw_post_sq_info* info, BOOLEAN post_sq);
qfe_status_code qfiw_rdma_read(qfiw_qp_uk* qp, qfiw_post_sq_info* info, BOOLEAN inv_stag, BOOLEAN post_sq);
qfe_status_code qfiw_imm_send(qfiw_qp_uk* qp, qfiw_post_sq_info* info, UINT32 stag_to_inv, BOOLEAN push_mode,
                              BOOLEAN post_sq);
qfe_status_code qfiw_imm_rdma_write(qfiw_qp_uk* qp, qfiw_post_sq_info* info, BOOLEAN post_sq);
qfe_status_code qfiw_stag_local_invalidate(qfiw_qp_uk* qp, qfiw_post_sq_info* info, BOOLEAN post_sq);
qfe_status_code qfiw_mw_bind(qfiw_qp_uk* qp, qfiw_post_sq_info* info, BOOLEAN post_sq);
qfe_status_code qfiw_nop(qfiw_qp_uk* qp, UINT64 wr_id, BOOLEAN signaled, BOOLEAN post_sq);
// QFE_ERR_SRQ_ENABLED on a QP that takes its receives from an SRQ.
qfe_status_code qfiw_post_receive(qfiw_qp_uk* qp, qfiw_post_rq_info* info);
qfe_status_code qfiw_post_receive_srq(qfiw_srq_uk* srq, qfiw_post_rq_info* info);

// ---- Completion queue

// The entry at the head into *info. QFE_ERR_QUEUE_EMPTY when none is new;
// QFE_ERR_BAD_IWARP_CQE when it names no registered QP or SRQ entry or an
// index past its ring (the entry is consumed all the same); with a flushed
// entry whose ring still holds work, 0 without consuming it.
qfe_status_code qfiw_cq_poll_completion(qfiw_cq_uk* cq, qfiw_cq_poll_info* info, BOOLEAN post_cq);
qfe_status_code qfiw_cq_post_entries(qfiw_cq_uk* cq, UINT8 count);
qfe_status_code qfiw_cq_request_notification(qfiw_cq_uk* cq, qfiw_completion_notify notify);
// Orphans the new entries that name `queue`, one lap of the ring at most.
qfe_status_code qfiw_clean_cq(void* queue, qfiw_cq_uk* cq);

// ---- Registry of the records completions may name

void qfiw_register_qp(qfiw_dev_uk* dev, qfiw_qp_uk* qp);
void qfiw_unregister_qp(qfiw_dev_uk* dev, qfiw_qp_uk* qp);
void qfiw_register_srq(qfiw_dev_uk* dev, qfiw_srq_uk* srq);
void qfiw_unregister_srq(qfiw_dev_uk* dev, qfiw_srq_uk* srq);
// The registered QP at `address`, or NULL.
qfiw_qp_uk* qfiw_find_qp(const qfiw_dev_uk* dev, UINT64 address);
// The registered SRQ whose software-WQE array has an entry at `address`
// (its index in *index), or NULL.
qfiw_srq_uk* qfiw_find_srq_sw_wqe(const qfiw_dev_uk* dev, UINT64 address, UINT32* index);
