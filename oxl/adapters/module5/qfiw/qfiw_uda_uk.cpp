// The datagram work-request builders beside the user-kernel ones.
#include "oxl/adapters/module5/qfiw/qfiw_dma.h"
#include "oxl/adapters/module5/qfiw/qfiw_uda.h"
#include "oxl/adapters/module5/qfiw/qfiw_wqe.h"

using namespace qfiw;

namespace {

constexpr unsigned kFwdProgConfirmBit = 41;
constexpr unsigned kDoLoopbackBit = 44;
constexpr unsigned kNoChecksumBit = 45;
constexpr unsigned kAvIdxValidBit = 46;

// The signature is written by qfiw_qp_uk_init, so a QP that has not been through it is refused
// here before its rings are used. The null test has to come first.
bool qpOk(const qfiw_qp_uk* qp) { return qp != nullptr && qp->signature == QFIW_QP_SIGNATURE; }

// The public function passes its own __func__ as caller, so a message logged from a shared helper
// still names the function that was called.
qfe_status_code checkRecords(const qfiw_qp_uk* qp, const void* info, const char* name, const char* caller) {
  if (!qpOk(qp)) {
    qfe_debug(nullptr, 0, "%s: %s: bad qp ptr\n", caller, name);
    return QFE_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    qfe_debug(nullptr, 0, "%s: %s: bad info ptr\n", caller, name);
    return QFE_ERR_BAD_PTR;
  }
  return QFE_SUCCESS;
}

// Qword 2's header description fields both send forms carry.
UINT64 headerFields(const qfiw_uda_post_send* info) {
  // These bit ranges overlap neither one another nor bits 0-23 and 32-40, which qfiw_uda_send
  // fills with its own fields. That is what lets the two parts be joined with a plain OR.
  return place(info->l4len, 27, 24) | place(info->iipt, 29, 28) | place(info->l4t, 31, 30) |
         place(info->iplen, 54, 48) | place(info->maclen, 62, 56);
}

// Qword 3 but for the fragment count or inline length.
UINT64 sendHeader(const qfiw_qp_uk* qp, const qfiw_uda_post_send* info) {
  // Call this after takeSlots: claiming slot 0 flips swqe_polarity, and the valid bit must carry
  // the value for the new lap. Bits 38-40 and 48-54 stay clear here so that the callers can OR in
  // a fragment count or an inline length.
  return place(info->opcode, 37, 32) | place(info->fwd_prog_confirm, kFwdProgConfirmBit, kFwdProgConfirmBit) |
         place(info->ip_frag_flags, 43, 42) | place(info->do_loopback, kDoLoopbackBit, kDoLoopbackBit) |
         place(info->no_checksum, kNoChecksumBit, kNoChecksumBit) |
         place(info->avidx_valid, kAvIdxValidBit, kAvIdxValidBit) |
         place(info->local_fence, kLocalFenceBit, kLocalFenceBit) |
         place(info->signaled, kSignaledBit, kSignaledBit) | bit(qp->swqe_polarity != 0, kValidBit);
}

// A send slot run of `size` bytes with the request's id stored; NULL after
// the full ring's message.
UINT64* takeSlots(qfiw_qp_uk* qp, UINT8 size, UINT64 wr_id, const char* full, const char* caller, UINT32* index) {
  UINT64* wqe = qfiw_qp_get_next_send_wqe(qp, index, size);
  if (wqe == nullptr) {
    // The text in full is itself the format string, so it must contain exactly one %s, for caller.
    qfe_debug(nullptr, 0, full, caller);
    return nullptr;
  }
  // The id is filed under the first slot of the run, because a completion names a WQE by that slot
  // and polling reads the id back from there.
  qp->sq_wrid_array[*index] = wr_id;
  return wqe;
}

// Shared by the plain and the push entry points; the plain one passes FALSE for push_mode. Every
// check on the request comes before the slots are claimed, because a claimed run is not handed
// back.
qfe_status_code immSend(qfiw_qp_uk* qp, qfiw_uda_post_send* info, BOOLEAN push_mode, BOOLEAN post_sq,
                        const char* caller) {
  qfe_status_code status = checkRecords(qp, info, "qfiw_uda_imm_send", caller);
  if (status != QFE_SUCCESS) return status;
  const auto& op = info->op.imm_send;
  // putInline copies into a fixed buffer dimensioned by this same limit, so the length must be
  // bounded before the copy.
  if (op.len > QFIW_MAX_INLINE_DATA_SIZE) {
    qfe_debug(nullptr, 0, "%s: qfiw_uda_imm_send: invalid imm data size 0x%x\n", caller, op.len);
    return QFE_ERR_INVALID_IMM_DATA_SIZE;
  }
  // The data is copied from: none for a length is a missing record.
  if (op.len != 0 && op.data == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_uda_imm_send: bad data ptr\n", caller);
    return QFE_ERR_BAD_PTR;
  }
  UINT8 size = 0;
  // Rounds up to a WQE size: 40 bytes of data, for example, need a 64-byte WQE.
  if ((status = qfiw_imm_data_size_to_wqesize(op.len, &size)) != QFE_SUCCESS) return status;
  UINT32 index = 0;
  UINT64* wqe = takeSlots(qp, size, info->wr_id, "%s: qfiw_uda_imm_send: sq is full\n", caller, &index);
  if (wqe == nullptr) return QFE_ERR_QP_TOOMANY_WRS_POSTED;
  putInline(wqe, op.data, op.len);
  // Kept in variables because the push page below repeats the same header qwords.
  const UINT64 qword2 = headerFields(info);
  const UINT64 header =
      sendHeader(qp, info) | place(op.len / 16, 40, 38) | place(op.len, 54, 48) | bit(true, kInlineBit);
  // Qword 3 carries the valid bit, so it follows the data and qword 2.
  put(wqe, 2, qword2);
  put(wqe, 3, header | bit(push_mode, kPushBit));
  // Data longer than kMaxPushInline goes through the send ring and its ordinary doorbell, even
  // when push was asked for.
  if (push_mode && op.len <= kMaxPushInline) {
    UINT64* push = qp->push_page_wqe;
    put(push, 0, index);
    putInline(push, op.data, op.len);
    put(push, 2, qword2);
    put(push, 3, header | bit(true, kPushBit));
    qfiw_qp_push_page_db_ring(qp);
    return QFE_SUCCESS;
  }
  if (post_sq) qfiw_qp_post_wr(qp);
  return QFE_SUCCESS;
}

}  // namespace

// Attaches just the datagram operation table. The rings and the signature that the builders check
// come from qfiw_qp_uk_init, and qp must not be null here.
qfe_status_code qfiw_uda_qp_uk_init(qfiw_qp_uk* qp) {
  qp->uda_ops = &udaqp_uk_ops;
  return QFE_SUCCESS;
}

qfe_status_code qfiw_uda_send(qfiw_qp_uk* qp, qfiw_uda_post_send* info, BOOLEAN post_sq) {
  qfe_status_code status = checkRecords(qp, info, "qfiw_uda_send", __func__);
  if (status != QFE_SUCCESS) return status;
  const auto& op = info->op.send;
  // The limit is the QP's own, fixed at init, when the send ring was scaled for WQEs of that many
  // fragments.
  if (op.num_sges > qp->max_sq_frag_cnt) {
    qfe_debug(nullptr, 0, "%s: qfiw_uda_send: frag cnt (0x%x) more than max  (0x%x)\n", __func__, op.num_sges,
              qp->max_sq_frag_cnt);
    return QFE_ERR_INVALID_FRAG_COUNT;
  }
  // Fragment 0 is always written: it must come from a list entry.
  if (op.num_sges == 0) {
    qfe_debug(nullptr, 0, "%s: qfiw_uda_send: no fragment\n", __func__);
    return QFE_ERR_INVALID_FRAG_COUNT;
  }
  if (op.sg_list == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_uda_send: bad sg_list ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  UINT8 size = 0;
  if ((status = qfiw_fragcnt_to_wqesize(op.num_sges, &size)) != QFE_SUCCESS) return status;
  UINT32 index = 0;
  UINT64* wqe = takeSlots(qp, size, info->wr_id, "%s: qfiw_send: sq is full\n", __func__, &index);
  if (wqe == nullptr) return QFE_ERR_QP_TOOMANY_WRS_POSTED;
  putFragments(wqe, op.sg_list, op.num_sges);
  put(wqe, 2,
      place(info->av_idx, 15, 0) | place(info->protocol, 23, 16) | place(info->extended_hdr_len, 40, 32) |
          headerFields(info));
  // The header counts the fragments beyond the first: three fragments are stored as 2. Being the
  // qword with the valid bit, it is written last.
  put(wqe, 3, sendHeader(qp, info) | additionalFragments(op.num_sges));
  if (post_sq) qfiw_qp_post_wr(qp);
  return QFE_SUCCESS;
}

qfe_status_code qfiw_uda_imm_send(qfiw_qp_uk* qp, qfiw_uda_post_send* info, BOOLEAN post_sq) {
  return immSend(qp, info, FALSE, post_sq, __func__);
}

qfe_status_code qfiw_uda_imm_send_push(qfiw_qp_uk* qp, qfiw_uda_post_send* info, BOOLEAN push_mode,
                                       BOOLEAN post_sq) {
  return immSend(qp, info, push_mode, post_sq, __func__);
}

// Posts one receive buffer list to the QP's own receive ring. No doorbell is rung; setting the
// valid bit is the last step.
qfe_status_code qfiw_uda_post_recv(qfiw_qp_uk* qp, struct qfiw_uda_post_recv* info) {
  qfe_status_code status = checkRecords(qp, info, "qfiw_uda_post_recv", __func__);
  if (status != QFE_SUCCESS) return status;
  if (info->sg_list == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_uda_post_recv: bad info->sg_list ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (info->num_sges > qp->max_rq_frag_cnt) {
    qfe_debug(nullptr, 0, "%s: qfiw_uda_post_recv: frag count 0x%x more than max 0x%x\n", __func__,
              static_cast<UINT32>(info->num_sges), qp->max_rq_frag_cnt);
    return QFE_ERR_INVALID_FRAG_COUNT;
  }
  // A QP attached to a shared receive queue has no receive ring of its own, since qfiw_qp_uk_init
  // leaves that ring unset.
  if (qp->use_srq) {
    qfe_debug(nullptr, 0, "%s: qfiw_uda_post_recv: qp has srq assoc. wrong func", __func__);
    return QFE_ERR_SRQ_ENABLED;
  }
  UINT32 index = 0;
  UINT64* wqe = qfiw_qp_get_next_recv_wqe(qp, &index);
  if (wqe == nullptr) return QFE_ERR_QP_TOOMANY_WRS_POSTED;
  const auto count = static_cast<UINT32>(info->num_sges);
  // Filed by WQE index, not by 32-byte unit; polling converts the completion's index before it
  // looks here.
  qp->rq_wrid_array[index] = info->wr_id;
  put(wqe, 2, 0);
  putFragments(wqe, info->sg_list, count);
  // The polarity is read after the claim, which flips it whenever WQE 0 is taken.
  put(wqe, 3, additionalFragments(count) | bit(qp->rwqe_polarity != 0, kValidBit));
  return QFE_SUCCESS;
}
