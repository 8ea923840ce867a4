/*
 * Turns requests into work-queue entries in DMA rings shared with the adapter, and completion
 * entries back into results for the caller. The init functions bind caller-supplied memory to a
 * QP, CQ or SRQ and register QPs and SRQs with their device, which must be initialised before
 * them. A builder checks its arguments, claims slots, fills the WQE and writes the qword with the
 * valid bit last, perhaps followed by a doorbell. Valid bits are not cleared between laps; their
 * expected value flips instead. Polling finds the owning queue through the registry and moves its
 * tail, which frees slots for later posts.
 */
#include "oxl/adapters/module5/qfiw/qfiw_uk.h"

#include <cstring>

#include "oxl/adapters/module5/qfiw/qfiw_dma.h"
#include "oxl/adapters/module5/qfiw/qfiw_osdep.h"
#include "oxl/adapters/module5/qfiw/qfiw_wqe.h"

// The shared-memory helpers: qwords in and out, bit fields.
using namespace qfiw;

namespace qfiw {

// The field holds the fragments beyond the first, so 0 and 1 both give 0 and 3 gives 2. wqeSlots
// adds the one back when it reads the header.
UINT64 additionalFragments(UINT32 count) { return count > 1 ? place(count - 1, 40, 38) : 0; }

// Fragment k of a WQE: 0 at its start, the others from byte 32 on.
UINT32 fragmentOffset(UINT32 k) { return k == 0 ? 0 : kFirstExtraFragmentByte + kFragmentBytes * (k - 1); }

// Fragment 0 fills qwords 0 and 1. The next one starts at byte 32, because qwords 2 and 3 in
// between belong to the header.
void putFragments(UINT64* wqe, const qfiw_sge* list, UINT32 count) {
  for (UINT32 k = 0; k < count; ++k) set_fragment(wqe, fragmentOffset(k), &list[k]);
}

// Inline data: bytes 0-15 in qwords 0 and 1, the rest from byte 32, each
// qword whole (the last one padded with zeros).
void putInline(UINT64* wqe, const void* data, UINT32 len) {
  // The zeroed copy lets the loop read whole qwords past the end of the data without touching
  // memory behind the caller's buffer. len must already be limited to QFIW_MAX_INLINE_DATA_SIZE.
  UINT8 bytes[QFIW_MAX_INLINE_DATA_SIZE + 8] = {};
  std::memcpy(bytes, data, len);
  UINT64 q[2] = {};
  std::memcpy(q, bytes, sizeof q);
  put(wqe, 0, q[0]);
  put(wqe, 1, q[1]);
  // With 20 bytes of data the loop runs once, at 16: bytes 16-19 and four zero bytes go to qword
  // (32 + 16 - 16) / 8 = 4, just behind the header.
  for (UINT32 at = kInlineHeadBytes; at < len; at += 8) {
    UINT64 value = 0;
    std::memcpy(&value, bytes + at, sizeof value);
    put(wqe, (kFirstExtraFragmentByte + at - kInlineHeadBytes) / 8, value);
  }
}

}  // namespace qfiw

namespace {

constexpr unsigned kBindReadBit = 52;
// Our choice: the window's write right sits beside its read right.
constexpr unsigned kBindWriteBit = 51;
constexpr unsigned kBindVaBasedBit = 53;

bool qpOk(const qfiw_qp_uk* qp) { return qp != nullptr && qp->signature == QFIW_QP_SIGNATURE; }
// A CQ without entry memory is refused here, because qfiw_cq_uk_init stores cq_base without
// testing it.
bool cqOk(const qfiw_cq_uk* cq) {
  return cq != nullptr && cq->signature == QFIW_CQ_SIGNATURE && cq->cq_base != nullptr;
}
bool srqOk(const qfiw_srq_uk* srq) { return srq != nullptr && srq->signature == QFIW_SRQ_SIGNATURE; }

// The stag sits in the low 32 bits: the remote one for RDMA, the one to invalidate for sends, 0
// for a bind or a local invalidate. Build the header only after claiming the slots, since the
// claim may flip the polarity that the valid bit is taken from.
UINT64 sendHeader(const qfiw_qp_uk* qp, const qfiw_post_sq_info* info, UINT8 opcode, UINT32 stag) {
  return stag | place(opcode, 37, 32) | bit(info->read_fence, kReadFenceBit) | bit(info->local_fence, kLocalFenceBit) |
         bit(info->signaled, kSignaledBit) | bit(qp->swqe_polarity, kValidBit);
}

// Claims `slots` slots from the head (the ring must have room for all).
UINT64* takeSendSlots(qfiw_qp_uk* qp, UINT32* wqe_idx, UINT32 slots) {
  qfiw_ring& ring = qp->sq_ring;
  // qfiw_ring_work_available counts the slots in use. One slot always stays empty, so that head
  // equal to tail can only mean an empty ring. With 8 slots and 5 in use, a claim of 2 passes (7
  // is not above 7) and a claim of 3 is refused.
  if (ring.size == 0 || qfiw_ring_work_available(&ring) + slots > ring.size - 1) return nullptr;
  const UINT32 index = ring.head;
  ring.head = (ring.head + slots) % ring.size;
  // Claiming slot 0 starts a new lap, and the valid bit changes meaning with it. That tells fresh
  // WQEs from those left by the previous lap without clearing the ring.
  if (index == 0) qp->swqe_polarity = !qp->swqe_polarity;
  *wqe_idx = index;
  return qp->sq_base + kSlotQwords * index;
}

// The slots a WQE on the send ring took, from its own header.
UINT32 wqeSlots(UINT64 header) {
  // These thresholds must match qfiw_fragcnt_to_wqesize and qfiw_imm_data_size_to_wqesize, or
  // polling would move the tail by the wrong amount. An inline length of 40 gives 64 bytes; a
  // fragment field of 2 means three fragments and also gives 64.
  UINT8 size = QFIW_WQE_SIZE_32;
  if (isSet(header, kInlineBit)) {
    const UINT32 len = static_cast<UINT32>(field(header, 54, 48));
    size = len <= 16 ? 32 : len <= 48 ? 64 : 128;
  } else {
    const UINT32 fragments = static_cast<UINT32>(field(header, 40, 38)) + 1;
    size = fragments <= 1 ? 32 : fragments <= 3 ? 64 : 128;
  }
  return size / kSlotBytes;
}

qfe_status_code checkSendRecords(const qfiw_qp_uk* qp, const qfiw_post_sq_info* info, const char* caller) {
  if (!qpOk(qp)) {
    qfe_debug(nullptr, 0, "%s: %s: bad qp ptr\n", caller, caller);
    return QFE_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    qfe_debug(nullptr, 0, "%s: %s: bad info ptr\n", caller, caller);
    return QFE_ERR_BAD_PTR;
  }
  return QFE_SUCCESS;
}

// A fragment list that must be there for the fragments it counts.
qfe_status_code checkList(const qfiw_sge* list, UINT32 count, const char* caller) {
  if (count == 0 || list != nullptr) return QFE_SUCCESS;
  qfe_debug(nullptr, 0, "%s: %s: bad sg_list ptr\n", caller, caller);
  return QFE_ERR_BAD_PTR;
}

// A null pointer is accepted for a zero length, so an empty inline message needs no buffer.
qfe_status_code checkData(const void* data, UINT32 len, const char* caller) {
  if (len == 0 || data != nullptr) return QFE_SUCCESS;
  qfe_debug(nullptr, 0, "%s: %s: bad data ptr\n", caller, caller);
  return QFE_ERR_BAD_PTR;
}

// The slot run for a send WQE of `size` bytes with the request's id stored
// and qword 2 written; NULL (after the full ring's message) when none.
UINT64* startSend(qfiw_qp_uk* qp, UINT64 wr_id, UINT8 size, UINT64 qword2, const char* caller,
                  UINT32* slot = nullptr) {
  // The meaning of qword 2 depends on the operation: the remote offset for RDMA, the length for a
  // window bind, and 0 for sends, NOPs and local invalidates.
  UINT32 index = 0;
  UINT64* wqe = qfiw_qp_get_next_send_wqe(qp, &index, size);
  if (wqe == nullptr) {
    qfe_debug(nullptr, 0, "%s: %s: sq is full\n", caller, caller);
    return nullptr;
  }
  // Stored under the first slot's index, which is the index a send completion reports.
  qp->sq_wrid_array[index] = wr_id;
  put(wqe, 2, qword2);
  if (slot != nullptr) *slot = index;
  return wqe;
}

// Writes qword 3 after everything else, since its valid bit hands the WQE over. With post_sq false
// the doorbell is left to a later call, so several WQEs can share one.
qfe_status_code finishSend(qfiw_qp_uk* qp, UINT64* wqe, UINT64 header, BOOLEAN post_sq) {
  put(wqe, 3, header);
  if (post_sq) qfiw_qp_post_wr(qp);
  return QFE_SUCCESS;
}

// Stricter than checkList: the list pointer must be present even when the count is 0.
qfe_status_code recvFragmentsOk(const qfiw_post_rq_info* info, UINT32 max, const char* caller) {
  if (info->sg_list == nullptr) {
    qfe_debug(nullptr, 0, "%s: %s: bad info->sg_list ptr\n", caller, caller);
    return QFE_ERR_BAD_PTR;
  }
  if (info->num_sges > max) {
    qfe_debug(nullptr, 0, "%s: %s: frag count 0x%x more than max 0x%x\n", caller, caller, info->num_sges, max);
    return QFE_ERR_INVALID_FRAG_COUNT;
  }
  return QFE_SUCCESS;
}

// The CQ's entry at its head, as qwords in DMA memory.
const UINT64* cqeAt(const qfiw_cq_uk* cq, UINT32 index) {
  // With avoid_mem_cflct set, entries lie two strides apart and just the first half of each is
  // read. The CQ memory must be laid out to match.
  const UINT32 stride = cq->avoid_mem_cflct ? 2 * kSlotQwords : kSlotQwords;
  return &cq->cq_base[0].buf[0] + stride * index;
}

}  // namespace

// ---- Initialisation

qfe_status_code qfiw_device_init_uk(qfiw_dev_uk* dev) {
  if (dev == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_cq_init: bad dev ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  dev->signature = QFIW_DEV_SIGNATURE;
  dev->ops_uk = &iw_device_uk_ops;
  // This empties the registry, so it has to run before QPs and SRQs are initialised with this
  // device. Polling could not find queues registered earlier.
  dev->registry = {};
  return QFE_SUCCESS;
}

// Gives the power of two by which a WQE exceeds the smallest size: 0 for up to one fragment, 1 for
// two or three, 2 for more. The shift is stored even when the depth is then refused.
qfe_status_code qfiw_get_wqe_shift(UINT32 wqdepth, UINT32 sge, UINT8* shift) {
  *shift = 0;
  if (sge > 1) *shift = sge < 4 ? 1 : 2;
  // The depth must be a power of two and at least 4, which keeps size-aligned WQEs from straddling
  // the end of the ring. The scaled depth is limited too: 64 entries with three fragments count as
  // 128. The shift is done in 64 bits so that a huge depth cannot wrap and pass.
  if (wqdepth < 4 || (wqdepth & (wqdepth - 1)) != 0 || (UINT64{wqdepth} << *shift) > QFIW_MAX_WQ_ENTRIES)
    return QFE_ERR_INVALID_SIZE;
  return QFE_SUCCESS;
}

// Two qwords of every WQE are header and a fragment takes 16 bytes, so 32, 64 and 128 bytes hold
// one, three and seven fragments. A zero count still takes the smallest WQE.
qfe_status_code qfiw_fragcnt_to_wqesize(UINT32 frag_cnt, UINT8* wqe_size) {
  if (frag_cnt > QFIW_MAX_WQ_FRAGMENT_COUNT) {
    qfe_debug(nullptr, 0, "%s: qfiw_fragcnt_to_wqesize: invalid frag count 0x%x\n", __func__, frag_cnt);
    return QFE_ERR_INVALID_FRAG_COUNT;
  }
  *wqe_size = frag_cnt <= 1 ? 32 : frag_cnt <= 3 ? 64 : 128;
  return QFE_SUCCESS;
}

// The same layout seen as bytes: beside the 16-byte header, a 32-byte WQE has room for 16 bytes of
// data and a 64-byte one for 48. So 16 gives 32, 17 gives 64 and 49 gives 128.
qfe_status_code qfiw_imm_data_size_to_wqesize(UINT32 data_size, UINT8* wqe_size) {
  if (data_size > QFIW_MAX_INLINE_DATA_SIZE) {
    qfe_debug(nullptr, 0, "%s: qfiw_imm_data_size_to_wqesize: invalid imm data size 0x%x\n", __func__, data_size);
    return QFE_ERR_INVALID_IMM_DATA_SIZE;
  }
  *wqe_size = data_size <= 16 ? 32 : data_size <= 48 ? 64 : 128;
  return QFE_SUCCESS;
}

// All checks come before the first write to qp, so a refused request leaves it as it was. The
// caller must set qp->use_srq beforehand, as it is read here and not taken from info.
qfe_status_code qfiw_qp_uk_init(qfiw_qp_uk* qp, qfiw_qp_uk_init_info* info) {
  if (qp == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_qp_uk_init: bad qp ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_qp_uk_init: bad info ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (info->max_sq_frag_cnt > QFIW_MAX_WQ_FRAGMENT_COUNT) {
    qfe_debug(nullptr, 0, "%s: qfiw_qp_uk_init: sq frag count 0x%x more than max 0x%x\n", __func__,
              info->max_sq_frag_cnt, QFIW_MAX_WQ_FRAGMENT_COUNT);
    return QFE_ERR_INVALID_FRAG_COUNT;
  }
  if (info->max_rq_frag_cnt > QFIW_MAX_WQ_FRAGMENT_COUNT) {
    qfe_debug(nullptr, 0, "%s: qfiw_qp_uk_init: rq frag count 0x%x more than max 0x%x\n", __func__,
              info->max_rq_frag_cnt, QFIW_MAX_WQ_FRAGMENT_COUNT);
    return QFE_ERR_INVALID_FRAG_COUNT;
  }
  UINT8 sq_shift = 0;
  UINT8 rq_shift = 0;
  qfe_status_code status = qfiw_get_wqe_shift(info->sq_size, info->max_sq_frag_cnt, &sq_shift);
  if (status != QFE_SUCCESS) return status;
  status = qfiw_get_wqe_shift(info->rq_size, info->max_rq_frag_cnt, &rq_shift);
  if (status != QFE_SUCCESS) return status;

  qp->signature = QFIW_QP_SIGNATURE;
  qp->sq_base = info->sq;
  qp->rq_base = info->rq;
  qp->wqe_alloc_reg = info->wqe_alloc_reg;
  qp->shadow_area = info->shadow_area;
  qp->sq_wrid_array = info->sq_wrid_array;
  qp->rq_wrid_array = info->rq_wrid_array;
  qp->pushPage_db = info->pushPage_db;
  qp->push_page_wqe = info->push_page_wqe;
  qp->qp_id = info->qp_id;
  qp->sq_size = info->sq_size;
  qp->max_sq_frag_cnt = info->max_sq_frag_cnt;
  qp->sq_uda_phb_mem_base = reinterpret_cast<UINT64*>(info->sq_uda_phb_mem);
  qp->rq_uda_phb_mem_base = reinterpret_cast<UINT64*>(info->rq_uda_phb_mem);
  // The send ring counts slots, not WQEs: a size of 64 with up to three fragments becomes 64 << 1
  // = 128 slots. sq_wrid_array is indexed by slot and needs that many elements.
  qfiw_ring_init(&qp->sq_ring, info->sq_size << sq_shift);
  qfe_status_code result = QFE_SUCCESS;
  if (info->adjust_for_lsmm) {
    // Slot 0 stays for the connection set-up message.
    result = qfiw_ring_move_head(&qp->sq_ring);
    qfiw_ring_move_tail(&qp->sq_ring);
    // Slot 0 is skipped, so the flip that claiming it would have caused is applied by hand. The
    // first lap then uses polarity 1 on both paths.
    qp->swqe_polarity = 1;
    qp->rwqe_polarity = 0;
  } else {
    qp->swqe_polarity = 0;
    qp->rwqe_polarity = 0;
  }
  // With a shared receive queue the QP's own receive ring is left unset. The zero multiplier
  // records this, and polling tests it before dividing.
  if (qp->use_srq) {
    qp->rq_size = 0;
    qp->rq_wqe_size = 0;
    qp->rq_wqe_size_multiplier = 0;
  } else {
    qp->rq_size = info->rq_size;
    qp->max_rq_frag_cnt = info->max_rq_frag_cnt;
    qfiw_ring_init(&qp->rq_ring, info->rq_size);
    qp->rq_wqe_size = rq_shift;
    // The distance between receive WQEs in qwords: 4 for a 32-byte WQE, 8 for 64 bytes, 16 for 128
    // bytes.
    qp->rq_wqe_size_multiplier = static_cast<UINT8>(4u << rq_shift);
  }
  qp->ops = &iw_qp_uk_ops;
  // Registered once its fields are set. Completions carry the QP's address, and polling accepts it
  // only if the lookup in the CQ's device finds it, so QP and CQ must name the same device.
  if (info->dev_uk != nullptr) qfiw_register_qp(info->dev_uk, qp);
  return result;
}

qfe_status_code qfiw_cq_uk_init(qfiw_cq_uk* cq, qfiw_cq_uk_init_info* info) {
  if (cq == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_cq_uk_init: bad cq ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_cq_uk_init: bad info ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  // A zero size would also make the modulo by the ring size elsewhere undefined.
  if (info->cq_size == 0 || info->cq_size > QFIW_MAX_CQ_SIZE) return QFE_ERR_INVALID_SIZE;
  cq->signature = QFIW_CQ_SIGNATURE;
  cq->cqe_alloc_reg = info->cqe_alloc_reg;
  cq->cq_base = info->cq_base;
  cq->shadow_area = info->shadow_area;
  cq->cq_size = info->cq_size;
  cq->cq_id = info->cq_id;
  cq->avoid_mem_cflct = info->avoid_mem_cflct;
  cq->dev_uk = info->dev_uk;
  qfiw_ring_init(&cq->cq_ring, info->cq_size);
  // Starts at 1, not 0 as on the work queues, because a consumer does not flip before its first
  // entry. Entries whose valid bit is 0 therefore read as not yet written.
  cq->polarity = 1;
  cq->ops = &iw_cq_ops;
  return QFE_SUCCESS;
}

qfe_status_code qfiw_srq_uk_init(qfiw_srq_uk* srq, qfiw_srq_uk_init_info* info) {
  if (srq == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_srq_uk_init: bad srq ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_srq_uk_init: bad info ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  UINT8 shift = 0;
  // The shift matters twice below, for the size field and for the qword distance between WQEs. It
  // applies to the hardware ring and to the software copies alike, so both need the same spacing.
  qfe_status_code status = qfiw_get_wqe_shift(info->rq_size, info->max_rq_frag_cnt, &shift);
  if (status != QFE_SUCCESS) return status;
  if (info->max_rq_frag_cnt > QFIW_MAX_WQ_FRAGMENT_COUNT) {
    qfe_debug(nullptr, 0, "%s: qfiw_srq_uk_init: rq frag count 0x%x more than max 0x%x\n", __func__,
              info->max_rq_frag_cnt, QFIW_MAX_WQ_FRAGMENT_COUNT);
    return QFE_ERR_INVALID_FRAG_COUNT;
  }
  srq->signature = QFIW_SRQ_SIGNATURE;
  srq->rq = info->rq;
  srq->rq_wrid_array = info->rq_wrid_array;
  srq->sw_wqe = info->sw_wqe;
  srq->sw_wqe_inuse = info->sw_wqe_inuse;
  srq->shadow_area = info->shadow_area;
  srq->next_avail_sw_wqe = 0;
  srq->rq_size = info->rq_size;
  qfiw_ring_init(&srq->rq_ring, info->rq_size);
  // The first claim of WQE 0 flips this to 1, as on a QP's receive ring.
  srq->polarity = 0;
  srq->max_rq_frag_cnt = info->max_rq_frag_cnt;
  srq->rq_wqe_size = shift;
  srq->rq_wqe_size_multiplier = static_cast<UINT8>(4u << shift);
  // Polling recognises a shared-queue completion by searching the registered SRQs for its software
  // WQE, so an SRQ without a device here has to be registered some other way.
  if (info->dev_uk != nullptr) qfiw_register_srq(info->dev_uk, srq);
  return QFE_SUCCESS;
}

// ---- Slots and doorbells

UINT64* qfiw_qp_get_next_send_wqe(qfiw_qp_uk* qp, UINT32* wqe_idx, UINT8 wqe_size) {
  // For a size of several slots the head is first moved to a multiple of that count: with 4 slots
  // and the head at 5, NOPs go into 5, 6 and 7 and the WQE starts at 8. qfiw_nop calls back into
  // this function, but for one slot, where the remainder is 0 and no further padding is needed.
  const UINT32 slots = wqe_size > kSlotBytes ? wqe_size / kSlotBytes : 1;
  // A larger WQE starts at a slot aligned to its size; NOPs fill the gap.
  while (qp->sq_ring.size != 0 && qp->sq_ring.head % slots != 0)
    if (qfiw_nop(qp, 0, FALSE, FALSE) != QFE_SUCCESS) return nullptr;
  // The claim can still fail after padding. The NOPs then stay in the ring as valid entries, and a
  // later attempt finds the head already aligned.
  return takeSendSlots(qp, wqe_idx, slots);
}

UINT64* qfiw_qp_get_next_recv_wqe(qfiw_qp_uk* qp, UINT32* wqe_idx) {
  qfiw_ring& ring = qp->rq_ring;
  const UINT32 index = ring.head;
  // A full ring stops the move, so neither the polarity nor the output index changes on failure.
  if (qfiw_ring_move_head(&ring) != QFE_SUCCESS) return nullptr;
  if (index == 0) qp->rwqe_polarity = !qp->rwqe_polarity;
  *wqe_idx = index;
  return qp->rq_base + UINT32{qp->rq_wqe_size_multiplier} * index;
}

// Works like the QP version, but on the shared ring and its own polarity. The index counts ring
// positions, which are separate from the software WQE indices used for request ids.
UINT64* qfiw_qp_get_next_srq_wqe(qfiw_srq_uk* srq, UINT32* wqe_idx) {
  qfiw_ring& ring = srq->rq_ring;
  const UINT32 index = ring.head;
  if (qfiw_ring_move_head(&ring) != QFE_SUCCESS) return nullptr;
  if (index == 0) srq->polarity = !srq->polarity;
  *wqe_idx = index;
  return srq->rq + UINT32{srq->rq_wqe_size_multiplier} * index;
}

// Software WQEs can be released in another order than they were claimed, hence a search through
// the in-use flags and not a ring. The claim is recorded at once; polling clears the flag when the
// completion arrives. After looking at rq_size entries without success it returns QFIW_NO_SW_WQE.
UINT32 qfiw_qp_get_next_srq_sw_wqe_idx(qfiw_srq_uk* srq) {
  const UINT32 start = srq->next_avail_sw_wqe;
  for (UINT32 n = 0; n < srq->rq_size; ++n) {
    const UINT32 i = (start + n) % srq->rq_size;
    if (srq->sw_wqe_inuse[i] == 0) {
      srq->sw_wqe_inuse[i] = 1;
      return i;
    }
  }
  return QFIW_NO_SW_WQE;
}

// Builders call this after writing qword 3, so the new WQE is complete before the doorbell
// register is touched.
void qfiw_qp_post_wr(qfiw_qp_uk* qp) {
  // While the hardware has not reached the tail it is still working
  // through the queue and will find the new WQEs itself.
  if (field(get(qp->shadow_area, 0), 13, 0) != qp->sq_ring.tail) return;
  // A doorbell is a register: one 32-bit write, never a byte copy.
  OxlWriteRegister32(qp->wqe_alloc_reg, qp->qp_id);
}

void qfiw_qp_push_page_db_ring(qfiw_qp_uk* qp) { OxlWriteRegister32(qp->pushPage_db, qp->qp_id); }

// A fragment is two qwords: the address or offset, then the length in the low half and the stag in
// the high half. offset is in bytes and must be a multiple of 8.
void set_fragment(UINT64* wqe, UINT32 offset, const qfiw_sge* sge) {
  put(wqe, offset / 8, sge->tag_off);
  put(wqe, offset / 8 + 1, sge->len | UINT64{sge->stag} << 32);
}

// ---- Builders

qfe_status_code qfiw_send(qfiw_qp_uk* qp, qfiw_post_sq_info* info, UINT32 stag_to_inv, BOOLEAN post_sq) {
  qfe_status_code status = checkSendRecords(qp, info, __func__);
  if (status != QFE_SUCCESS) return status;
  // Checks run before any slot is claimed, as a claimed slot cannot be given back and would leave
  // a gap in the ring.
  const qfiw_post_send& op = info->op.send;
  if (op.num_sges > qp->max_sq_frag_cnt) {
    qfe_debug(nullptr, 0, "%s: qfiw_send: frag cnt (0x%x) more than max  (0x%x)\n", __func__, op.num_sges,
              qp->max_sq_frag_cnt);
    return QFE_ERR_INVALID_FRAG_COUNT;
  }
  if ((status = checkList(op.sg_list, op.num_sges, __func__)) != QFE_SUCCESS) return status;
  UINT8 size = 0;
  if ((status = qfiw_fragcnt_to_wqesize(op.num_sges, &size)) != QFE_SUCCESS) return status;
  UINT64* wqe = startSend(qp, info->wr_id, size, 0, __func__);
  if (wqe == nullptr) return QFE_ERR_QP_TOOMANY_WRS_POSTED;
  putFragments(wqe, op.sg_list, op.num_sges);
  // The opcode is the caller's op_type, so the plain and the invalidating send variants share this
  // path; stag_to_inv fills the header's low half.
  return finishSend(qp, wqe, sendHeader(qp, info, info->op_type, stag_to_inv) | additionalFragments(op.num_sges),
                    post_sq);
}

qfe_status_code qfiw_rdma_write(qfiw_qp_uk* qp, qfiw_post_sq_info* info, BOOLEAN post_sq) {
  qfe_status_code status = checkSendRecords(qp, info, __func__);
  if (status != QFE_SUCCESS) return status;
  const struct qfiw_rdma_write& op = info->op.rdma_write;
  if (op.num_lo_sges > qp->max_sq_frag_cnt) {
    qfe_debug(nullptr, 0, "%s: qfiw_rdma_write: invalid frag count 0x%x\n", __func__, op.num_lo_sges);
    return QFE_ERR_INVALID_FRAG_COUNT;
  }
  if ((status = checkList(op.lo_sg_list, op.num_lo_sges, __func__)) != QFE_SUCCESS) return status;
  // Summed in 64 bits, because 32-bit lengths could wrap: two fragments of 0x80000000 bytes would
  // add up to 0 and pass the limit.
  UINT64 total = 0;
  for (UINT32 k = 0; k < op.num_lo_sges; ++k) total += op.lo_sg_list[k].len;
  if (total > QFIW_MAX_OUTBOUND_MESSAGE_SIZE) {
    qfe_debug(nullptr, 0, "%s: qfiw_rdma_write: invalid message size 0x%llx\n", __func__,
              static_cast<unsigned long long>(total));
    return QFE_ERR_QP_INVALID_MSG_SIZE;
  }
  UINT8 size = 0;
  if ((status = qfiw_fragcnt_to_wqesize(op.num_lo_sges, &size)) != QFE_SUCCESS) return status;
  // The remote address is split: its offset goes into qword 2 here, its stag into the low half of
  // the header below.
  UINT64* wqe = startSend(qp, info->wr_id, size, op.rem_addr.tag_off, __func__);
  if (wqe == nullptr) return QFE_ERR_QP_TOOMANY_WRS_POSTED;
  putFragments(wqe, op.lo_sg_list, op.num_lo_sges);
  return finishSend(
      qp, wqe,
      sendHeader(qp, info, QFIWQP_OP_RDMA_WRITE, op.rem_addr.stag) | additionalFragments(op.num_lo_sges), post_sq);
}

// A read has a single local fragment, so it always takes the smallest WQE and needs no size
// calculation. It claims the slot directly, not through startSend, so that the message for a full
// ring can include head and tail.
qfe_status_code qfiw_rdma_read(qfiw_qp_uk* qp, qfiw_post_sq_info* info, BOOLEAN inv_stag, BOOLEAN post_sq) {
  qfe_status_code status = checkSendRecords(qp, info, __func__);
  if (status != QFE_SUCCESS) return status;
  const struct qfiw_rdma_read& op = info->op.rdma_read;
  UINT32 index = 0;
  UINT64* wqe = qfiw_qp_get_next_send_wqe(qp, &index, QFIW_WQE_SIZE_32);
  if (wqe == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_rdma_read: sq is full sq tail 0x%x head 0x%x\n", __func__, qp->sq_ring.tail,
              qp->sq_ring.head);
    return QFE_ERR_QP_TOOMANY_WRS_POSTED;
  }
  qp->sq_wrid_array[index] = info->wr_id;
  put(wqe, 2, op.rem_addr.tag_off);
  set_fragment(wqe, 0, &op.lo_addr);
  // Both variants share one layout; the opcode alone asks for the local stag to be invalidated as
  // well.
  const UINT8 opcode = inv_stag ? QFIWQP_OP_RDMA_READ_LOC_INV : QFIWQP_OP_RDMA_READ;
  return finishSend(qp, wqe, sendHeader(qp, info, opcode, op.rem_addr.stag), post_sq);
}

// Sends data copied into the WQE itself, so the caller's buffer may be reused as soon as this
// returns.
qfe_status_code qfiw_imm_send(qfiw_qp_uk* qp, qfiw_post_sq_info* info, UINT32 stag_to_inv, BOOLEAN push_mode,
                              BOOLEAN post_sq) {
  qfe_status_code status = checkSendRecords(qp, info, __func__);
  if (status != QFE_SUCCESS) return status;
  const qfiw_post_imm_send& op = info->op.imm_send;
  if (op.len > QFIW_MAX_INLINE_DATA_SIZE) {
    qfe_debug(nullptr, 0, "%s: qfiw_imm_send: invalid imm data size 0x%x\n", __func__, op.len);
    return QFE_ERR_INVALID_IMM_DATA_SIZE;
  }
  if ((status = checkData(op.data, op.len, __func__)) != QFE_SUCCESS) return status;
  UINT8 size = 0;
  if ((status = qfiw_imm_data_size_to_wqesize(op.len, &size)) != QFE_SUCCESS) return status;
  UINT32 index = 0;
  UINT64* wqe = startSend(qp, info->wr_id, size, 0, __func__, &index);
  if (wqe == nullptr) return QFE_ERR_QP_TOOMANY_WRS_POSTED;
  putInline(wqe, op.data, op.len);
  const UINT64 inlineFields = place(op.len, 54, 48) | bit(true, kInlineBit);
  put(wqe, 3, sendHeader(qp, info, info->op_type, stag_to_inv) | inlineFields | bit(push_mode, kPushBit));
  // The push page is used only for data of at most kMaxPushInline bytes; otherwise the normal
  // doorbell applies, if post_sq asks for it.
  if (!(push_mode && op.len <= kMaxPushInline)) {
    if (post_sq) qfiw_qp_post_wr(qp);
    return QFE_SUCCESS;
  }
  UINT64* push = qp->push_page_wqe;
  put(push, 0, index);
  putInline(push, op.data, op.len);
  const UINT8 opcode = stag_to_inv != 0 ? QFIWQP_OP_SEND_INV : QFIWQP_OP_SEND;
  put(push, 3,
      stag_to_inv | place(opcode, 37, 32) | inlineFields | bit(true, kPushBit) | bit(info->read_fence, kReadFenceBit) |
          bit(info->signaled, kSignaledBit) | bit(qp->swqe_polarity, kValidBit));
  if (post_sq) qfiw_qp_push_page_db_ring(qp);
  return QFE_SUCCESS;
}

// Combines the two forms: local data is inline as in qfiw_imm_send, while qword 2 and the header's
// stag name the remote target as in qfiw_rdma_write. The length is bounded before putInline copies
// into its fixed buffer.
qfe_status_code qfiw_imm_rdma_write(qfiw_qp_uk* qp, qfiw_post_sq_info* info, BOOLEAN post_sq) {
  qfe_status_code status = checkSendRecords(qp, info, __func__);
  if (status != QFE_SUCCESS) return status;
  const struct qfiw_imm_rdma_write& op = info->op.imm_rdma_write;
  if (op.len > QFIW_MAX_INLINE_DATA_SIZE) {
    qfe_debug(nullptr, 0, "%s: qfiw_imm_rdma_write: invalid imm data size 0x%x\n", __func__, op.len);
    return QFE_ERR_INVALID_IMM_DATA_SIZE;
  }
  if ((status = checkData(op.data, op.len, __func__)) != QFE_SUCCESS) return status;
  UINT8 size = 0;
  if ((status = qfiw_imm_data_size_to_wqesize(op.len, &size)) != QFE_SUCCESS) return status;
  UINT64* wqe = startSend(qp, info->wr_id, size, op.rem_addr.tag_off, __func__);
  if (wqe == nullptr) return QFE_ERR_QP_TOOMANY_WRS_POSTED;
  putInline(wqe, op.data, op.len);
  return finishSend(qp, wqe,
                    sendHeader(qp, info, QFIWQP_OP_RDMA_WRITE, op.rem_addr.stag) | place(op.len, 54, 48) |
                        bit(true, kInlineBit),
                    post_sq);
}

qfe_status_code qfiw_stag_local_invalidate(qfiw_qp_uk* qp, qfiw_post_sq_info* info, BOOLEAN post_sq) {
  qfe_status_code status = checkSendRecords(qp, info, __func__);
  if (status != QFE_SUCCESS) return status;
  UINT64* wqe = startSend(qp, info->wr_id, QFIW_WQE_SIZE_32, 0, __func__);
  if (wqe == nullptr) return QFE_ERR_QP_TOOMANY_WRS_POSTED;
  put(wqe, 0, 0);
  // The target goes into the high half of qword 1, where a fragment would carry its stag. The
  // header's stag field stays 0.
  put(wqe, 1, UINT64{info->op.inv_local_stag.target_stag} << 32);
  return finishSend(qp, wqe, sendHeader(qp, info, QFIWQP_OP_LOCAL_INVALIDATE, 0), post_sq);
}

qfe_status_code qfiw_mw_bind(qfiw_qp_uk* qp, qfiw_post_sq_info* info, BOOLEAN post_sq) {
  qfe_status_code status = checkSendRecords(qp, info, __func__);
  if (status != QFE_SUCCESS) return status;
  const qfiw_bind_window& op = info->op.bind_window;
  // A bind moves no data, so the fragment area and qword 2 are reused for the window's address,
  // stags and length.
  UINT64* wqe = startSend(qp, info->wr_id, QFIW_WQE_SIZE_32, op.bind_length, __func__);
  if (wqe == nullptr) return QFE_ERR_QP_TOOMANY_WRS_POSTED;
  put(wqe, 0, qfiw::address(op.va));
  // The region's stag is in the low half, the window's in the high half.
  put(wqe, 1, op.mr_stag | UINT64{op.mw_stag} << 32);
  return finishSend(qp, wqe,
                    sendHeader(qp, info, QFIWQP_OP_BIND_MW, 0) | bit(op.enable_reads, kBindReadBit) |
                        bit(op.enable_writes, kBindWriteBit) |
                        bit(op.addressing_type == QFIW_ADDR_TYPE_VA_BASED, kBindVaBasedBit),
                    post_sq);
}

// Besides being callable directly, this is the padding that qfiw_qp_get_next_send_wqe uses. It
// does so with id 0, unsignaled and without a doorbell; the doorbell for the WQE that follows
// covers the padding too.
qfe_status_code qfiw_nop(qfiw_qp_uk* qp, UINT64 wr_id, BOOLEAN signaled, BOOLEAN post_sq) {
  if (!qpOk(qp)) {
    qfe_debug(nullptr, 0, "%s: qfiw_nop: bad qp ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  UINT64* wqe = startSend(qp, wr_id, QFIW_WQE_SIZE_32, 0, __func__);
  if (wqe == nullptr) return QFE_ERR_QP_TOOMANY_WRS_POSTED;
  // Clears what an earlier WQE may have left in this slot.
  put(wqe, 0, 0);
  put(wqe, 1, 0);
  const UINT64 header =
      place(QFIWQP_OP_NOP, 37, 32) | bit(signaled, kSignaledBit) | bit(qp->swqe_polarity, kValidBit);
  return finishSend(qp, wqe, header, post_sq);
}

// Takes one WQE from the QP's own receive ring. There is no doorbell on this path; the valid bit
// in qword 3 completes the post.
qfe_status_code qfiw_post_receive(qfiw_qp_uk* qp, qfiw_post_rq_info* info) {
  if (!qpOk(qp)) {
    qfe_debug(nullptr, 0, "%s: qfiw_post_receive: bad qp ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_post_receive: bad info ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  qfe_status_code status = recvFragmentsOk(info, qp->max_rq_frag_cnt, __func__);
  if (status != QFE_SUCCESS) return status;
  if (qp->use_srq) {
    qfe_debug(nullptr, 0, "%s: qfiw_post_receive: qp has srq assoc. wrong func", __func__);
    return QFE_ERR_SRQ_ENABLED;
  }
  UINT32 index = 0;
  UINT64* wqe = qfiw_qp_get_next_recv_wqe(qp, &index);
  if (wqe == nullptr) return QFE_ERR_QP_TOOMANY_WRS_POSTED;
  qp->rq_wrid_array[index] = info->wr_id;
  put(wqe, 2, 0);
  putFragments(wqe, info->sg_list, info->num_sges);
  // Read after the claim, since taking WQE 0 flips rwqe_polarity.
  put(wqe, 3, additionalFragments(info->num_sges) | bit(qp->rwqe_polarity, kValidBit));
  return QFE_SUCCESS;
}

// Posts to the shared ring and keeps a software copy of the WQE. Completions from a shared queue
// may arrive out of order, so they are matched by the copy's address and not by ring position.
qfe_status_code qfiw_post_receive_srq(qfiw_srq_uk* srq, qfiw_post_rq_info* info) {
  if (!srqOk(srq)) {
    qfe_debug(nullptr, 0, "%s: qfiw_post_receive_srq: bad srq ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_post_receive_srq: bad info ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  qfe_status_code status = recvFragmentsOk(info, srq->max_rq_frag_cnt, __func__);
  if (status != QFE_SUCCESS) return status;
  // The ring slot is taken last, so a refusal leaves no hole in the ring.
  if (qfiw_ring_full(&srq->rq_ring)) return QFE_ERR_QP_TOOMANY_WRS_POSTED;
  // On success the software WQE is marked in use, and it stays so until its completion is polled.
  const UINT32 sw = qfiw_qp_get_next_srq_sw_wqe_idx(srq);
  if (sw == QFIW_NO_SW_WQE) return QFE_ERR_QP_TOOMANY_WRS_POSTED;
  UINT32 index = 0;
  // The fullness test above ensures that this claim succeeds, which is why the result is used
  // without a test.
  UINT64* wqe = qfiw_qp_get_next_srq_wqe(srq, &index);
  UINT64* sw_wqe = srq->sw_wqe + UINT32{srq->rq_wqe_size_multiplier} * sw;
  // Indexed by software WQE, not by ring index, because that is what polling recovers from the
  // completion.
  srq->rq_wrid_array[sw] = info->wr_id;
  // Built after the ring claim, which may flip the polarity, and used for both the ring WQE and
  // its copy.
  const UINT64 header = additionalFragments(info->num_sges) | bit(srq->polarity, kValidBit);
  // Where a QP receive has 0, the shared form stores the address of the software copy. Polling
  // searches for that address in qword 1 of the completion.
  put(wqe, 2, qfiw::address(sw_wqe));
  putFragments(wqe, info->sg_list, info->num_sges);
  put(wqe, 3, header);
  // The software copy is host memory.
  for (UINT32 k = 0; k < info->num_sges; ++k) {
    const qfiw_sge& sge = info->sg_list[k];
    const UINT32 q = fragmentOffset(k) / 8;
    sw_wqe[q] = sge.tag_off;
    sw_wqe[q + 1] = sge.len | UINT64{sge.stag} << 32;
  }
  // In the copy, qword 2 points back to the SRQ. Polling compares it with the SRQ it found before
  // it trusts the entry.
  sw_wqe[2] = qfiw::address(srq);
  sw_wqe[3] = header;
  return QFE_SUCCESS;
}

// ---- Completion queue

qfe_status_code qfiw_cq_poll_completion(qfiw_cq_uk* cq, qfiw_cq_poll_info* info, BOOLEAN post_cq) {
  if (!cqOk(cq)) return QFE_ERR_BAD_PTR;
  if (info == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_cq_poll_completion: bad info ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  // The const is cast away because a flush entry may be rewritten in place below.
  UINT64* cqe = const_cast<UINT64*>(cqeAt(cq, cq->cq_ring.head));
  const UINT64 q3 = get(cqe, 3);
  // An entry is new only when its valid bit equals the polarity of the current lap. On an empty
  // queue nothing in info has been touched.
  if (isSet(q3, kValidBit) != (cq->polarity != 0)) return QFE_ERR_QUEUE_EMPTY;
  const UINT64 q0 = get(cqe, 0);
  const UINT64 q1 = get(cqe, 1);
  const UINT64 q2 = get(cqe, 2);

  info->error = isSet(q3, 55);
  info->push_dropped = isSet(q3, 51);
  // The error codes are filled in only for failed entries, so after a success major_err and
  // minor_err still hold whatever the caller left there.
  if (info->error) {
    info->comp_status = QFIW_COMPL_STATUS_FLUSHED;
    info->major_err = static_cast<UINT16>(field(q3, 23, 16));
    info->minor_err = static_cast<UINT16>(field(q3, 7, 0));
  } else {
    info->comp_status = QFIW_COMPL_STATUS_SUCCESS;
  }
  info->tcp_seq_num = static_cast<UINT32>(field(q0, 39, 32));
  info->is_srq = isSet(q3, 52);
  const UINT32 index = static_cast<UINT32>(field(q3, 45, 32));
  const bool flushed = info->comp_status == QFIW_COMPL_STATUS_FLUSHED;
  qfe_status_code result = QFE_SUCCESS;

  // Shared by the QP and SRQ receive paths. inv_stag is written only when stag_invalid_set is
  // true.
  auto receiveFields = [&]() {
    info->op_type = QFIWQP_OP_RECEIVE;
    info->stag_invalid_set = isSet(q3, 53);
    if (info->stag_invalid_set) info->inv_stag = static_cast<UINT32>(field(q2, 31, 0));
    info->bytes_xfered = static_cast<UINT32>(field(q0, 31, 0));
  };

  if (!info->is_srq) {
    // The entry's QP is only compared with the QPs the device registered.
    qfiw_qp_uk* qp = qfiw_find_qp(cq->dev_uk, q1);
    if (qp == nullptr || qp->signature != QFIW_QP_SIGNATURE) {
      qfe_debug(nullptr, 0, "%s: qfiw_cq_poll_completion: bad qp ptr\n", __func__);
      result = QFE_ERR_BAD_IWARP_CQE;
    } else if (isSet(q3, 62)) {
      qfiw_ring& ring = qp->sq_ring;
      // The index field has 14 bits and can name positions up to 16383, so it must be checked
      // against this ring before it selects an array element.
      if (index >= ring.size) {
        qfe_debug(nullptr, 0, "%s: qfiw_cq_poll_completion: bad sq wqe index 0x%x\n", __func__, index);
        result = QFE_ERR_BAD_IWARP_CQE;
      } else {
        info->qp_handle = qp;
        info->wr_id = qp->sq_wrid_array[index];
        info->op_type = static_cast<UINT8>(field(q3, 61, 56));
        // The completion names only the first slot, so the length of the run is read from the WQE
        // header, which stays in the ring until the tail passes it.
        const UINT32 slots = wqeSlots(get(qp->sq_base + kSlotQwords * index, 3));
        // The tail is set from the index and not stepped, so earlier WQEs that produced no
        // completion are released too. In a ring of 8, index 6 with two slots gives tail 0.
        ring.tail = (index + slots) % ring.size;
        // One flush entry stands for all the work still on the ring. While some remains, the entry
        // is left unconsumed with its index moved to the next WQE, so the next poll reports that
        // one. The valid bit is preserved by the mask.
        if (flushed && qfiw_ring_work_available(&ring) != 0) {
          put(cqe, 3, (q3 & ~place(~UINT64{0}, 45, 32)) | place(ring.tail, 45, 32));
          return QFE_SUCCESS;
        }
      }
    } else {
      qfiw_ring& ring = qp->rq_ring;
      const UINT32 multiplier = qp->rq_wqe_size_multiplier;
      // The entry counts in units of 32 bytes, or 4 qwords. With 64-byte receive WQEs the
      // multiplier is 8, so index 6 becomes 6 * 4 / 8 = 3. A zero multiplier means the QP has no
      // receive ring, and choosing ring.size makes the range check below refuse the entry.
      const UINT32 rq_index = multiplier == 0 ? ring.size : index * 4 / multiplier;
      if (rq_index >= ring.size) {
        qfe_debug(nullptr, 0, "%s: qfiw_cq_poll_completion: bad rq wqe index 0x%x\n", __func__, index);
        result = QFE_ERR_BAD_IWARP_CQE;
      } else {
        info->qp_handle = qp;
        info->wr_id = qp->rq_wrid_array[rq_index];
        receiveFields();
        ring.tail = (rq_index + 1) % ring.size;
        if (flushed && qfiw_ring_work_available(&ring) != 0) {
          // The index in the entry's own units, so the next poll names the
          // next receive WQE whatever its size.
          const UINT64 next = UINT64{ring.tail} * multiplier / 4;
          put(cqe, 3, (q3 & ~place(~UINT64{0}, 45, 32)) | place(next, 45, 32));
          return QFE_SUCCESS;
        }
      }
    }
  } else {
    UINT32 sw = 0;
    // Qword 1 holds a software WQE address here and not a queue address; the lookup returns the
    // SRQ and the index of that copy.
    qfiw_srq_uk* srq = qfiw_find_srq_sw_wqe(cq->dev_uk, q1, &sw);
    if (srq == nullptr) {
      qfe_debug(nullptr, 0, "%s: qfiw_cq_poll_completion: bad sw_wqe ptr\n", __func__);
      result = QFE_ERR_BAD_IWARP_CQE;
    } else if (srq->signature != QFIW_SRQ_SIGNATURE ||
               srq->sw_wqe[UINT32{srq->rq_wqe_size_multiplier} * sw + 2] != qfiw::address(srq)) {
      qfe_debug(nullptr, 0, "%s: qfiw_cq_poll_completion: bad srq ptr\n", __func__);
      result = QFE_ERR_BAD_IWARP_CQE;
    } else {
      info->qp_handle = srq;
      info->wr_id = srq->rq_wrid_array[sw];
      // From here the software WQE can be claimed by another post, so its request id is read
      // first.
      srq->sw_wqe_inuse[sw] = 0;
      receiveFields();
      // Moves the tail by one whichever software WQE completed: the ring only needs the number
      // outstanding, while the in-use flags track which ones.
      qfiw_ring_move_tail(&srq->rq_ring);
      if (flushed && qfiw_ring_work_available(&srq->rq_ring) != 0) return QFE_SUCCESS;
    }
  }

  // Consume the entry.
  if (qfiw_ring_move_head(&cq->cq_ring) == QFE_SUCCESS) {
    // Wrapping to entry 0 starts the lap in which new entries carry the opposite valid bit.
    // Entries rejected above are consumed as well, so a bad one does not block those behind it.
    if (cq->cq_ring.head == 0) cq->polarity = !cq->polarity;
  } else if (result == QFE_SUCCESS) {
    result = QFE_ERR_RING_FULL;
  }
  // Returns the entry to the ring and publishes the new head in the shadow area. A caller that
  // passes false gives entries back later through qfiw_cq_post_entries.
  if (post_cq) {
    qfiw_ring_move_tail(&cq->cq_ring);
    put(cq->shadow_area, 0, cq->cq_ring.head);
  }
  return result;
}

// Gives back a batch of entries polled with post_cq false: after three such polls, count is 3. The
// head is already up to date, so just the tail moves before the head is published. count must not
// exceed the entries still held.
qfe_status_code qfiw_cq_post_entries(qfiw_cq_uk* cq, UINT8 count) {
  if (!cqOk(cq)) return QFE_ERR_BAD_PTR;
  cq->cq_ring.tail = (cq->cq_ring.tail + count) % cq->cq_ring.size;
  put(cq->shadow_area, 0, cq->cq_ring.head);
  return QFE_SUCCESS;
}

// Arms the CQ for a notification. The shadow word is updated before the register write, so the
// request is in place when the doorbell is rung.
qfe_status_code qfiw_cq_request_notification(qfiw_cq_uk* cq, qfiw_completion_notify notify) {
  if (!cqOk(cq)) return QFE_ERR_BAD_PTR;
  const UINT64 old = get(cq->shadow_area, 4);
  const bool solicited = notify == IW_CQ_COMPL_SOLICITED || isSet(old, 15);
  // The low 14 bits are carried over and bit 15 stays set once it has been set. Bits 16-17 are a
  // counter that moves on with every request and wraps from 3 to 0.
  const UINT64 word =
      field(old, 13, 0) | bit(true, 14) | bit(solicited, 15) | place((field(old, 17, 16) + 1) & 3, 17, 16);
  put(cq->shadow_area, 4, word);
  OxlWriteRegister32(cq->cqe_alloc_reg, cq->cq_id);
  return QFE_SUCCESS;
}

// Detaches a queue from completions that are still unread, for use before its memory goes away. It
// works on local copies of head and polarity, so the CQ's own position does not change.
qfe_status_code qfiw_clean_cq(void* queue, qfiw_cq_uk* cq) {
  if (!cqOk(cq)) return QFE_ERR_BAD_PTR;
  UINT32 index = cq->cq_ring.head;
  UINT8 polarity = cq->polarity;
  // One lap at most: entries past the wrap are new with the other polarity.
  for (UINT32 n = 0; n < cq->cq_ring.size; ++n) {
    UINT64* cqe = const_cast<UINT64*>(cqeAt(cq, index));
    if (isSet(get(cqe, 3), kValidBit) != (polarity != 0)) break;
    // Only the queue address is cleared; the entry stays in place and keeps its valid bit, so
    // polling still steps over it in order. Shared-queue entries hold a software WQE address in
    // this qword and so do not match an SRQ's address.
    if (get(cqe, 1) == qfiw::address(queue)) put(cqe, 1, 0);
    index = (index + 1) % cq->cq_ring.size;
    if (index == 0) polarity = !polarity;
  }
  return QFE_SUCCESS;
}
