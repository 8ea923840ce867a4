/*
 * Drives the RDMA engine's control path: init calls check and fill software records, and create,
 * modify and destroy calls turn those records into eight-qword commands on the control QP's send
 * ring. A command takes a ring slot through qfiw_cqp_write_wqe, becomes visible to the engine when
 * qfiw_cqp_post_sq writes the ring head, and is retired when its completion is read from the
 * control completion queue or, for the FPM commands, when a done counter moves. The device record
 * ties it together: it holds the CQP, CCQ, CEQ and AEQ pointers, the HMC infos and the lists of
 * registered queues. The device must be initialised first, then the CQP, and the CCQ before any
 * wait that reads completions. Queues end in the reverse order, because their destroy completions
 * also arrive through the CCQ.
 */
#include "oxl/adapters/module5/qfiw/qfiw.h"

#include "oxl/adapters/module5/qfiw/qfiw_dma.h"
#include "oxl/adapters/module5/qfiw/qfiw_osdep.h"

// The shared-memory helpers: qwords in and out, bit fields.
using namespace qfiw;

namespace {

// Together with kPollDelayUs this bounds a CQP or completion wait: 1001 polls with a delay of 10
// microseconds each, so about 10 ms before a timeout is reported.
constexpr UINT32 kCqpPolls = 1001;
constexpr UINT32 kPollDelayUs = 10;
// FPM query and commit get 1000 polls, about 10 ms, while the static-pages command gets 10 polls,
// about 100 microseconds.
constexpr UINT32 kFpmRegisterPolls = 1000;
constexpr UINT32 kStaticPagesRegisterPolls = 10;
// The done count is the low 11 bits of its register and wraps from 2047 to 0. Bit 31 of the same
// register is the error flag, so the count must be masked before it is compared.
constexpr UINT32 kDoneCountMask = 0x7FF;
constexpr UINT32 kDoneCountError = 0x80000000;
// The three element limits are the largest values of 18, 17 and 19 bits, for the CCQ, a CEQ and
// the AEQ in that order.
constexpr UINT32 kCcqMaxElements = 0x3FFFF;
constexpr UINT32 kCeqMaxElements = 0x1FFFF;
constexpr UINT32 kAeqMaxElements = 0x7FFFF;
constexpr UINT32 kMaxAeqRepost = 255;
constexpr UINT32 kMaxPmVfIndex = 126;
// Control ring sizes run from 4 to 2048 entries and must be powers of two; qfiw_cqp_init enforces
// both.
constexpr UINT32 kCqpMinSq = 4;
constexpr UINT32 kCqpMaxSq = 2048;
// Eight qwords make a command slot of 64 bytes, so slot n starts at qword 8n.
constexpr UINT32 kCqpWqeQwords = 8;
// A control completion holds four qwords of data. With avoid_mem_cflct set, entries sit eight
// qwords apart, so the reader must choose the stride from the CQ record and not from the entry
// size.
constexpr UINT32 kCcqCqeQwords = 4;
constexpr UINT32 kCcqCqeStrideQwords = 8;  // avoid_mem_cflct
constexpr UINT32 kAeqeQwords = 2;
constexpr UINT8 kCcqType = 3;
constexpr UINT32 kPushPageSmall = 0x3FF000;
constexpr UINT32 kPushPageLarge = 0x7FF000;

// The signature is what tells an initialised record from a blank one. The pointer is still read to
// find out, so it must be null or point at readable memory.
bool devOk(const qfiw_dev* dev) { return dev != nullptr && dev->dev_uk.signature == QFIW_DEV_SIGNATURE; }

// Follows the CQP to its device as well, so code that passes this test may use cqp->dev without
// another check. The signature is the one ordinary QPs carry too.
bool cqpOk(const qfiw_cqp* cqp) {
  return cqp != nullptr && cqp->signature == QFIW_QP_SIGNATURE && cqp->sq_base != nullptr && devOk(cqp->dev);
}

// Walks CQ, device and CQP in one go. The CQ commands rely on it before they use cq->dev->cqp,
// which they do not test again.
bool cqChainOk(const qfiw_cq* cq) {
  return cq != nullptr && cq->cq_uk.signature == QFIW_CQ_SIGNATURE && devOk(cq->dev) && cqpOk(cq->dev->cqp);
}

// The same walk for a CEQ, with the entry buffer added because qfiw_process_ceq reads through it
// directly.
bool ceqChainOk(const qfiw_ceq* ceq) {
  return ceq != nullptr && ceq->signature == QFIW_CEQ_SIGNATURE && ceq->ceqe_base != nullptr && devOk(ceq->dev) &&
         cqpOk(ceq->dev->cqp);
}

// As for the CEQ: signature, entry buffer, device and CQP must all hold before an AEQ command or
// an entry read goes on.
bool aeqChainOk(const qfiw_aeq* aeq) {
  return aeq != nullptr && aeq->signature == QFIW_AEQ_SIGNATURE && aeq->aeqe_base != nullptr && devOk(aeq->dev) &&
         cqpOk(aeq->dev->cqp);
}

// Both register helpers go through qfiw_reg, so callers name a register once and get the PF or VF
// offset that fits the device.
void wr32(const qfiw_dev* dev, qfiw_register reg, UINT32 value) { qfe_wr32(dev->hw, qfiw_reg(dev, reg), value); }
UINT32 rd32(const qfiw_dev* dev, qfiw_register reg) { return qfe_rd32(dev->hw, qfiw_reg(dev, reg)); }

// Polls the CQP status register until it is nonzero (or zero).
bool waitCqpStatus(const qfiw_dev* dev, bool nonzero) {
  // The delay comes before each read, so even an engine that answers at once costs one delay. The
  // test compares "status is nonzero" with the wanted state, which lets create and destroy share
  // the loop.
  for (UINT32 i = 0; i < kCqpPolls; ++i) {
    qfe_usec_delay(kPollDelayUs);
    if ((rd32(dev, qfiw_register::CqpStatus) != 0) == nonzero) return true;
  }
  return false;
}

// The PBLE object count of the device's own HMC info; false when the device
// has no such info.
bool pbleCount(qfiw_dev* dev, UINT32* count) {
  qfe_hmc_info* info = qfiw_device_hmc_info(dev);
  // A missing info is reported as false and not as a count of zero, so that the caller can tell
  // "no HMC info" from "index out of range".
  if (info == nullptr || info->hmc_obj == nullptr) return false;
  *count = info->hmc_obj[QFIW_HMC_IW_PBLE].cnt;
  return true;
}

// The index test of the init operations for a virtually mapped queue.
qfe_status_code checkPbleIndex(qfiw_dev* dev, BOOLEAN virtual_map, UINT32 first_pm_pbl_idx, const char* message,
                               const char* caller) {
  // A physically contiguous queue has no PBL, so its index is ignored whatever it holds.
  if (!virtual_map) return QFE_SUCCESS;
  UINT32 count = 0;
  if (!pbleCount(dev, &count)) {
    qfe_debug(nullptr, 0, "%s: %s: no HMC info for hmc_fn_id 0x%x\n", caller, caller, dev->hmc_fn_id);
    return QFE_ERR_INVALID_HMCFN_ID;
  }
  // Valid indexes run from 0 to count - 1. With a count of 0, as before any PBLE objects are
  // configured, even index 0 is refused.
  if (first_pm_pbl_idx >= count) {
    // The message is used as a format string: it must take one string and then one unsigned value.
    qfe_debug(nullptr, 0, message, caller, first_pm_pbl_idx);
    return QFE_ERR_INVALID_PBLE_INDEX;
  }
  return QFE_SUCCESS;
}

// A command's WQE and, when asked, the doorbell.
qfe_status_code writeAndPost(qfiw_cqp* cqp, UINT64 scratch, const UINT64 (&payload)[8], UINT64 header, UINT8 opcode,
                             const char* ring_full, BOOLEAN post_sq, const char* caller) {
  qfe_status_code status = qfiw_cqp_write_wqe(cqp, scratch, payload, header, opcode, ring_full, caller);
  // An unposted WQE still occupies its slot and has moved the ring head. The next doorbell, from
  // whichever command, publishes it too, because the doorbell carries the head and not a single
  // entry.
  if (status != QFE_SUCCESS || !post_sq) return status;
  return qfiw_cqp_post_sq(cqp);
}

// The wait of a register-polled FPM command: the done count moving past
// `start`, remembering an error bit seen on the way.
qfe_status_code waitDoneCount(qfiw_cqp* cqp, UINT32 start, UINT32 polls, const char* timeout, const char* caller) {
  // The error is remembered but not returned at once: the result is handed back when the count
  // moves, so the command's slot is retired in the failing case as well.
  qfe_status_code result = QFE_SUCCESS;
  for (UINT32 i = 0; i < polls; ++i) {
    const UINT32 value = rd32(cqp->dev, qfiw_register::CqpDoneCount);
    if (value & kDoneCountError) result = QFE_ERR_CQP_COMPL_ERROR;
    // The test is for a different count, not a larger one, so the wrap counts as progress: with a
    // start of 0x7FF, a new value of 0 ends the wait.
    if ((value & kDoneCountMask) != start) {
      // The register path consumes the WQE itself.
      qfiw_ring_move_tail(&cqp->sq_ring);
      return result;
    }
    qfe_usec_delay(kPollDelayUs);
  }
  // On a timeout the tail stays where it is, so the slot still counts as in use.
  qfe_debug(nullptr, 0, timeout, caller);
  return QFE_ERR_TIMEOUT;
}

// What sets the three register-pollable FPM commands apart: opcode, buffer, id mask, poll limit
// and messages. The messages are format strings that take the caller's name as their one argument.
struct FpmCommand {
  UINT8 opcode;
  UINT64 buffer_pa;
  // Cuts the function id down before it goes into the WQE. Under a mask of 0x3F an id of 0x45 goes
  // out as 0x05; under 0xFF it passes unchanged.
  UINT64 fn_id_mask;
  UINT32 polls;
  const char* bad_cqp;
  const char* ring_full;
  const char* prev_error;
  const char* timeout;
};

// Query, commit and static pages: the command sequence with the done-count
// check before the doorbell and either wait.
qfe_status_code fpmCommand(qfiw_cqp* cqp, UINT64 scratch, UINT8 hmc_fn_id, BOOLEAN post_sq, BOOLEAN poll_registers,
                           const FpmCommand& command, const char* caller) {
  // This test must come before anything else here, since the callers build their command table
  // without having refused a bad CQP.
  if (!cqpOk(cqp)) {
    qfe_debug(nullptr, 0, command.bad_cqp, caller);
    return QFE_ERR_BAD_PTR;
  }
  UINT64 payload[kCqpWqeQwords] = {};
  payload[2] = hmc_fn_id & command.fn_id_mask;
  payload[4] = command.buffer_pa;
  qfe_status_code status = qfiw_cqp_write_wqe(cqp, scratch, payload, 0, command.opcode, command.ring_full, caller);
  if (status != QFE_SUCCESS) return status;
  // The count is sampled before the doorbell. Sampled afterwards, a fast command could already
  // have moved it, and the wait would then look for a second change that never comes.
  const UINT32 done = rd32(cqp->dev, qfiw_register::CqpDoneCount);
  if (done & kDoneCountError) {
    qfe_debug(nullptr, 0, command.prev_error, caller);
    return QFE_ERR_CQP_COMPL_ERROR;
  }
  // Without a doorbell there is nothing to wait for: the caller posts later and uses the matching
  // done call.
  if (!post_sq) return QFE_SUCCESS;
  status = qfiw_cqp_post_sq(cqp);
  if (status != QFE_SUCCESS) return status;
  // The completion path retires the send slot inside qfiw_ccq_get_cqe_info, whereas the register
  // path does it in waitDoneCount. Just one of the two may run for a command, or the tail would
  // move twice.
  if (!poll_registers) return qfiw_poll_for_cqp_op_done(cqp, command.opcode, nullptr);
  return waitDoneCount(cqp, done & kDoneCountMask, command.polls, command.timeout, caller);
}

// A registered record in one of the device's lists, by address.
template <typename T>
T* findIn(T* list, UINT64 address) {
  // The wanted address is compared as a number and never followed, so a value read back from a
  // queue entry can be looked up before anything is known about it.
  for (T* at = list; at != nullptr; at = at->registry_next)
    if (qfiw::address(at) == address) return at;
  return nullptr;
}

// A null record or one already in the list is left alone. Linking a record a second time would
// make its registry_next point back into the chain and could turn the walk in findIn into an
// endless loop.
template <typename T>
void addTo(T** list, T* record) {
  if (record == nullptr || findIn(*list, qfiw::address(record)) != nullptr) return;
  // New records go to the front, so the link must be set before the list head is moved onto the
  // record.
  record->registry_next = *list;
  *list = record;
}

// Walks the links and not the records, so the first entry needs no special case. A record that is
// not in the list changes nothing.
template <typename T>
void removeFrom(T** list, T* record) {
  for (T** at = list; *at != nullptr; at = &(*at)->registry_next) {
    if (*at == record) {
      *at = record->registry_next;
      // Clearing the link leaves no stale pointer into the list in a record that may be freed or
      // registered again.
      record->registry_next = nullptr;
      return;
    }
  }
}

}  // namespace

// ---- Rings

UINT32 qfiw_ring_work_available(const qfiw_ring* ring) {
  // Adding the size before the subtraction keeps the unsigned result right after a wrap: size 8,
  // head 2 and tail 6 give (2 + 8 - 6) % 8 = 4 entries in use. A size of 0 answers 0 and avoids a
  // division by zero.
  return ring->size == 0 ? 0 : (ring->head + ring->size - ring->tail) % ring->size;
}

// One slot always stays free, since head equal to tail has to mean empty: a ring of 4 holds at
// most 3 entries. A ring of size 0 does not count as full here.
bool qfiw_ring_full(const qfiw_ring* ring) { return qfiw_ring_work_available(ring) == ring->size - 1; }

// The size is tested on its own because a ring of size 0 does not read as full, and the remainder
// below would then divide by zero. A refused move leaves the head unchanged.
qfe_status_code qfiw_ring_move_head(qfiw_ring* ring) {
  if (ring->size == 0 || qfiw_ring_full(ring)) return QFE_ERR_RING_FULL;
  ring->head = (ring->head + 1) % ring->size;
  return QFE_SUCCESS;
}

// Does not check that an entry is there to retire. Moving the tail of an empty ring makes it look
// full: size 4 with head 0 and tail 1 gives 3 entries in use. Call it once for each consumed
// entry.
void qfiw_ring_move_tail(qfiw_ring* ring) {
  if (ring->size != 0) ring->tail = (ring->tail + 1) % ring->size;
}

// Equal indexes make the ring empty. Entry memory and polarity are the caller's business, and the
// polarity has to be reset along with the ring.
void qfiw_ring_init(qfiw_ring* ring, UINT32 size) {
  ring->head = 0;
  ring->tail = 0;
  ring->size = size;
}

// ---- Registers

UINT32 qfiw_reg(const qfiw_dev* dev, qfiw_register reg) {
  struct Forms {
    UINT32 pf;
    UINT32 vf;
  };
  // The table is indexed by the enumerator's value, so its rows must stay in the order of
  // qfiw_register. A row inserted in one place but not the other would redirect every later
  // register.
  static constexpr Forms kForms[] = {
      {QFIW_PFPE_CQPTAIL, QFIW_VFPE_CQPTAIL},     {QFIW_PFPE_CQPDB, QFIW_VFPE_CQPDB},
      {QFIW_PFPE_CCQPSTATUS, QFIW_VFPE_CCQPSTATUS}, {QFIW_PFPE_CCQPLOW, QFIW_VFPE_CCQPLOW},
      {QFIW_PFPE_CCQPHIGH, QFIW_VFPE_CCQPHIGH},   {QFIW_PFPE_CQARM, QFIW_VFPE_CQARM},
      {QFIW_PFPE_CQACK, QFIW_VFPE_CQACK},         {QFIW_PFPE_AEQALLOC, QFIW_VFPE_AEQALLOC},
  };
  const Forms& f = kForms[static_cast<int>(reg)];
  // The VF form of a register repeats every 4 bytes, one per VF: vf_id 3 adds 12 to the base
  // offset. The PF form has a single instance.
  return dev->is_pf ? f.pf : f.vf + 4u * dev->vf_id;
}

// ---- Device

qfe_hmc_info* qfiw_device_hmc_info(qfiw_dev* dev) {
  if (dev->is_pf) return dev->hmc_info;
  // A VF's own id names its slot among the VF infos; an id outside the VF
  // range has none.
  if (dev->hmc_fn_id < QFIW_FIRST_VF_FPM_ID || dev->hmc_fn_id - QFIW_FIRST_VF_FPM_ID >= QFIW_MAX_VF_HMC_INFOS)
    return nullptr;
  // Slots count from the first VF id, which therefore maps to slot 0. The entry itself may be
  // null, and callers test for that.
  return dev->vf_hmc_info[dev->hmc_fn_id - QFIW_FIRST_VF_FPM_ID];
}

// Checks its inputs, copies the caller's description, and then asks the hardware whether the
// doorbell area is usable. When that last check fails, the copied fields stay in the record but
// the doorbell address and operation tables have not been set.
qfe_status_code qfiw_device_init(qfiw_dev* dev, qfiw_device_init_info* info) {
  if (dev == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_device_init: bad dev ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_device_init: bad info ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (info->bar0 == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_device_init: bad bar0 ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  // Every register access goes through the hardware object.
  if (info->hw == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_device_init: bad hw ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  qfe_status_code status = qfiw_device_init_uk(&dev->dev_uk);
  if (status != QFE_SUCCESS) {
    qfe_debug(nullptr, 0, "%s: qfiw_device_init: qfiw_device_init_uk failed\n", __func__);
    return status;
  }
  dev->hmc_fn_id = info->hmc_fn_id;
  dev->qs_handle = info->qs_handle;
  dev->exception_lan_queue = info->exception_lan_queue;
  dev->is_pf = info->is_pf;
  dev->fpm_qry_buf_pa = info->fpm_qry_buf_pa;
  dev->fpm_commit_buf_pa = info->fpm_commit_buf_pa;
  dev->fpm_qry_buf = info->fpm_qry_buf;
  dev->fpm_commit_buf = info->fpm_commit_buf;
  dev->hw = info->hw;
  // The BAR is stored in the shared hardware object and must be set before the register read
  // below, which goes through that object.
  dev->hw->hw_addr = static_cast<UINT8*>(info->bar0);

  const UINT32 control = qfe_rd32(dev->hw, QFIW_PCI_BAR_CONTROL);
  // Bits 5:4 of the BAR control value decide: 1 gives the smaller push-page area, 2 the larger,
  // and 0 or 3 is refused. A value of 0x20, for instance, yields code 2.
  const UINT32 code = static_cast<UINT32>(field(control, 5, 4));
  if (code != 1 && code != 2) {
    qfe_debug(nullptr, 0, "%s: qfiw_device_init: PE doorbell is not enabled in CSR val 0x%x\n", __func__, control);
    return QFE_ERR_PE_DOORBELL_NOT_ENABLED;
  }
  dev->db_addr = dev->hw->hw_addr + QFIW_DB_AREA_OFFSET;
  dev->push_page_addr = dev->hw->hw_addr + QFIW_PUSH_PAGE_OFFSET;
  dev->push_page_size = code == 1 ? kPushPageSmall : kPushPageLarge;

  // The tables are attached last, so a device whose doorbell check failed does not receive them
  // from this call.
  dev->cqp_ops = &iw_cqp_ops;
  dev->ccq_ops = &iw_ccq_ops;
  dev->ceq_ops = &iw_ceq_ops;
  dev->aeq_ops = &iw_aeq_ops;
  dev->iw_pd_ops = &iw_pd_ops;
  dev->iw_priv_qp_ops = &iw_priv_qp_ops;
  dev->iw_priv_cq_ops = &iw_priv_cq_ops;
  dev->mr_ops = &iw_mr_ops;
  dev->cqp_misc_ops = &iw_cqp_misc_ops;
  dev->hmc_ops = &iw_hmc_ops;
  dev->srq_ops = &iw_srq_ops;
  dev->iw_uda_ops = &iw_uda_ops;
  dev->iw_uda_qp_ops = &iw_uda_qp_ops;
  return QFE_SUCCESS;
}

// A protection domain is a software tag here: no command is posted and no memory is taken. The
// domain keeps a pointer to the device, which must therefore outlive it.
qfe_status_code qfiw_pd_init(qfiw_dev* dev, qfiw_pd* pd, UINT16 pd_id) {
  if (!devOk(dev)) {
    qfe_debug(nullptr, 0, "%s: qfiw_pd_init: bad dev ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (pd == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_pd_init: bad pd ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  // pdOk looks for this signature, and QP and SRQ commands refuse a domain without it.
  pd->signature = QFIW_PD_SIGNATURE;
  pd->size = sizeof *pd;
  pd->pd_id = pd_id;
  pd->dev = dev;
  return QFE_SUCCESS;
}

// Encodes a queue size as its power of two, counted from 8; control queues come out one higher. A
// control ring of 4 gives 1 and one of 2048 gives 10, while an ordinary queue of 8 gives 1.
UINT8 qfiw_get_encoded_wqe_size(UINT32 wqsize, BOOLEAN cqpsq) {
  UINT8 encoded = cqpsq ? 1 : 0;
  // Dropping three bits and then counting the shifts until zero is a base-2 logarithm for powers
  // of two. Any other size is rounded down to the power below.
  for (wqsize >>= 3; wqsize != 0; wqsize >>= 1) ++encoded;
  return encoded;
}

// ---- Control QP

qfe_status_code qfiw_cqp_init(qfiw_cqp* cqp, qfiw_cqp_init_info* info) {
  if (cqp == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_cqp_init: bad cqp ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_cqp_init: bad info ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (!devOk(info->dev)) {
    qfe_debug(nullptr, 0, "%s: qfiw_cqp_init: bad info->dev ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  const UINT32 size = info->sq_size;
  // The AND is zero just for a power of two: 8 & 7 is 0, while 12 & 11 is 8. The size is limited
  // here because the encoded form above can express nothing in between.
  if (size < kCqpMinSq || size > kCqpMaxSq || (size & (size - 1)) != 0) return QFE_ERR_INVALID_SIZE;
  cqp->signature = QFIW_QP_SIGNATURE;
  cqp->size = sizeof *cqp;
  cqp->hw_sq_size = qfiw_get_encoded_wqe_size(size, TRUE);
  cqp->sq_size = size;
  // The ring address is taken as given. A null one shows up later, when cqpOk refuses the record.
  cqp->sq_base = info->sq;
  cqp->host_ctx = info->host_ctx;
  cqp->sq_pa = info->sq_pa;
  cqp->host_ctx_pa = info->host_ctx_pa;
  cqp->dev = info->dev;
  cqp->struct_ver = info->struct_ver;
  cqp->scratch_array = info->scratch_array;
  cqp->en_datacenter_tcp = info->en_datacenter_tcp;
  // Starts at 0 because handing out slot 0 flips it first, so the commands of the first lap carry
  // a valid bit of 1.
  cqp->polarity = 0;
  // From here on the device's commands find the control QP through dev->cqp, which makes this init
  // a precondition for all of them.
  info->dev->cqp = cqp;
  qfiw_ring_init(&cqp->sq_ring, size);
  return QFE_SUCCESS;
}

// Builds the host context, gives the engine its address and waits for the status register to
// become nonzero. The error outputs are written on a timeout alone, and either pointer may be
// null.
qfe_status_code qfiw_cqp_create(qfiw_cqp* cqp, UINT16* mj_err, UINT16* min_err) {
  if (!cqpOk(cqp)) {
    qfe_debug(nullptr, 0, "%s: qfiw_cqp_create: bad cqp ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  // Qword 0 packs flags, encoded ring size and structure version; then come the ring's physical
  // address, the FPM query buffer and this record's own address. That last value is what
  // completions carry back, and qfiw_ccq_get_cqe_info compares it with dev->cqp, so the record
  // must not move.
  const UINT64 context[kCqpWqeQwords] = {
      bit(cqp->en_datacenter_tcp, 0) | place(cqp->hw_sq_size, 11, 8) | place(cqp->struct_ver, 31, 24),
      cqp->sq_pa,
      cqp->dev->fpm_qry_buf_pa,
      qfiw::address(cqp),
      0,
      0,
      0,
      0,
  };
  // The context must be complete in memory before the register writes below, because those hand
  // its address to the engine.
  for (UINT32 i = 0; i < kCqpWqeQwords; ++i) put(cqp->host_ctx, i, context[i]);
  wr32(cqp->dev, qfiw_register::CqpContextHigh, static_cast<UINT32>(cqp->host_ctx_pa >> 32));
  wr32(cqp->dev, qfiw_register::CqpContextLow, static_cast<UINT32>(cqp->host_ctx_pa));
  if (waitCqpStatus(cqp->dev, true)) return QFE_SUCCESS;
  // The code register holds both halves: a value of 0x00020005 gives major code 2 and minor code
  // 5.
  const UINT32 codes = qfe_rd32(cqp->dev->hw, QFIW_PFPE_CQPERRCODES);
  if (mj_err != nullptr) *mj_err = static_cast<UINT16>(codes >> 16);
  if (min_err != nullptr) *min_err = static_cast<UINT16>(codes);
  qfe_debug(nullptr, 0, "%s: qfiw_cqp_create: cqp create timeout\n", __func__);
  return QFE_ERR_TIMEOUT;
}

// Repeats just the wait of the create: it writes neither context nor registers, so it can follow a
// create that is still under way.
qfe_status_code qfiw_cqp_create_done(qfiw_cqp* cqp) {
  if (!cqpOk(cqp)) {
    qfe_debug(nullptr, 0, "%s: qfiw_cqp_create_done: bad cqp ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (waitCqpStatus(cqp->dev, true)) return QFE_SUCCESS;
  qfe_debug(nullptr, 0, "%s: qfiw_cqp_create_done: timeout\n", __func__);
  return QFE_ERR_TIMEOUT;
}

// Writing a context address of zero tells the engine to let go, and the status register returning
// to zero confirms it. The record keeps its signature and dev->cqp keeps pointing at it, so
// whoever releases the record has to clear that pointer.
qfe_status_code qfiw_cqp_destroy(qfiw_cqp* cqp) {
  if (!cqpOk(cqp)) {
    qfe_debug(nullptr, 0, "%s: qfiw_cqp_destroy: bad cqp ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  wr32(cqp->dev, qfiw_register::CqpContextHigh, 0);
  wr32(cqp->dev, qfiw_register::CqpContextLow, 0);
  return waitCqpStatus(cqp->dev, false) ? QFE_SUCCESS : QFE_ERR_TIMEOUT;
}

// The waiting half of the destroy on its own, with the timeout logged.
qfe_status_code qfiw_cqp_destroy_done(qfiw_cqp* cqp) {
  if (!cqpOk(cqp)) {
    qfe_debug(nullptr, 0, "%s: qfiw_cqp_destroy_done: bad cqp ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (waitCqpStatus(cqp->dev, false)) return QFE_SUCCESS;
  qfe_debug(nullptr, 0, "%s: qfiw_cqp_destroy_done: timeout\n", __func__);
  return QFE_ERR_TIMEOUT;
}

// Reserves the next slot and returns its address, or null when the ring is full. It takes no lock,
// so callers must not reserve from two threads at once. The slot is committed at once: there is no
// way to give it back other than by completing it.
UINT64* qfiw_cqp_get_next_send_wqe(qfiw_cqp* cqp, UINT32* wqe_idx) {
  qfiw_ring& ring = cqp->sq_ring;
  if (qfiw_ring_full(&ring)) {
    qfe_debug(nullptr, 0, "%s: qfiw_cqp_get_next_send_wqe: ring is full head %x tail %x size %x\n", __func__,
              ring.head, ring.tail, ring.size);
    return nullptr;
  }
  // The index is saved before the head moves, since the head names the following slot afterwards.
  const UINT32 index = ring.head;
  if (qfiw_ring_move_head(&ring) != QFE_SUCCESS) return nullptr;
  *wqe_idx = index;
  // Flipping the polarity at slot 0 gives each lap the opposite valid bit from the one before.
  // That is how a fresh entry differs from what the previous lap left in the same slot: 1 on the
  // first lap, 0 on the second, and so on.
  if (index == 0) cqp->polarity = !cqp->polarity;
  return cqp->sq_base + kCqpWqeQwords * index;
}

qfe_status_code qfiw_cqp_post_sq(qfiw_cqp* cqp) {
  if (!cqpOk(cqp)) {
    qfe_debug(nullptr, 0, "%s: qfiw_cqp_post_sq: bad cqp ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  // The tail register takes the software head, meaning the slot after the last one written. One
  // write therefore publishes everything queued since the previous doorbell.
  wr32(cqp->dev, qfiw_register::CqpTail, cqp->sq_ring.head);
  return QFE_SUCCESS;
}

bool qfiw_cqp_ok(const qfiw_cqp* cqp) { return cqpOk(cqp); }

// Common end of the control commands: takes a slot, remembers the scratch value and writes payload
// and header. It does not test the CQP, so callers do that first, and it does not ring the
// doorbell.
qfe_status_code qfiw_cqp_write_wqe(qfiw_cqp* cqp, UINT64 scratch, const UINT64 (&payload)[8], UINT64 header,
                                   UINT8 opcode, const char* ring_full_message, const char* caller) {
  UINT32 index = 0;
  UINT64* wqe = qfiw_cqp_get_next_send_wqe(cqp, &index);
  if (wqe == nullptr) {
    qfe_debug(nullptr, 0, ring_full_message, caller);
    return QFE_ERR_RING_FULL;
  }
  // Scratch values live beside the ring, by slot number. The completion names the slot, and
  // qfiw_ccq_get_cqe_info hands the value back from there.
  cqp->scratch_array[index] = scratch;
  // Clears the whole slot first, so nothing from the command that used it a lap earlier remains.
  for (UINT32 i = 0; i < kCqpWqeQwords; ++i) put(wqe, i, 0);
  // payload[3] is ignored: qword 3 belongs to the header argument, with opcode and polarity added
  // here.
  for (UINT32 i = 0; i < kCqpWqeQwords; ++i)
    if (i != 3) put(wqe, i, payload[i]);
  // The header with its valid bit goes out last.
  put(wqe, 3, header | place(opcode, 37, 32) | bit(cqp->polarity, kValidBit));
  return QFE_SUCCESS;
}

// Waits for the next control completion and checks that it reports no error. It depends on
// dev->ccq being set up, and it consumes the completion it finds, so each posted command needs one
// wait of this kind.
qfe_status_code qfiw_poll_for_cqp_op_done(qfiw_cqp* cqp, UINT8 op_code, qfiw_ccq_cqe_info* compl_info) {
  qfiw_ccq_cqe_info info{};
  if (!cqpOk(cqp)) {
    qfe_debug(nullptr, 0, "%s: qfiw_poll_for_cqp_op_done: bad cqp ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  qfiw_cq* ccq = cqp->dev->ccq;
  UINT32 poll = 0;
  for (; poll < kCqpPolls; ++poll) {
    // Any status other than success counts as "not yet", so a queue that cannot be read ends in
    // the same timeout as a silent engine, about 10 ms later.
    if (qfiw_ccq_get_cqe_info(ccq, &info) == QFE_SUCCESS) break;
    qfe_usec_delay(kPollDelayUs);
  }
  if (poll == kCqpPolls) {
    qfe_debug(nullptr, 0, "%s: qfiw_poll_for_cqp_op_done: timeout\n", __func__);
    return QFE_ERR_TIMEOUT;
  }
  qfe_status_code result = QFE_SUCCESS;
  if (info.error) {
    qfe_debug(nullptr, 0, "%s: qfiw_poll_for_cqp_op_done: hw returned cqp error\n", __func__);
    result = QFE_ERR_CQP_COMPL_ERROR;
  } else if (info.op_code != op_code) {
    // A different opcode is logged but does not fail the wait: the first completion found ends it,
    // whichever command it belongs to. Commands should therefore be posted and waited for one at a
    // time.
    qfe_debug(nullptr, 0,
              "%s: qfiw_poll_for_cqp_op_done: opcode mismatch for my op code 0x%x, returned opcode %x\n", __func__,
              op_code, info.op_code);
  }
  // Copied for failed completions too, so the caller can read the major and minor codes. After a
  // timeout the output is untouched.
  if (compl_info != nullptr) *compl_info = info;
  return result;
}

// ---- Control completion queue

qfe_status_code qfiw_ccq_init(qfiw_cq* ccq, qfiw_ccq_init_info* info) {
  if (ccq == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_ccq_init: bad cq ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_ccq_init: bad info ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (info->cq_base == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_ccq_init: bad info->cq_base ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (!devOk(info->dev)) {
    qfe_debug(nullptr, 0, "%s: qfiw_ccq_init: bad info->dev ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  // The count must lie between 1 and 0x3FFFF. It becomes the ring size and goes unchanged into
  // qword 0 of the create command.
  if (info->num_elem < 1 || info->num_elem > kCcqMaxElements) {
    qfe_debug(nullptr, 0, "%s: qfiw_ccq_init: invalid num_elem 0x%x\n", __func__, info->num_elem);
    return QFE_ERR_INVALID_SIZE;
  }
  // A CEQ id the device cannot hold would spill out of the header's field.
  if (info->ceq_id >= QFIW_MAX_CEQS) {
    qfe_debug(nullptr, 0, "%s: qfiw_ccq_init: invalid ceq_id 0x%x\n", __func__, info->ceq_id);
    return QFE_ERR_INVALID_CEQ_ID;
  }
  qfe_status_code status = checkPbleIndex(info->dev, info->virtual_map, info->first_pm_pbl_idx,
                                          "%s: qfiw_ccq_init: Invalid first_pm_pbl_idx 0x%x\n", __func__);
  if (status != QFE_SUCCESS) return status;

  ccq->cq_uk.signature = QFIW_CQ_SIGNATURE;
  ccq->cq_pa = info->cq_pa;
  ccq->cq_uk.cq_base = info->cq_base;
  ccq->shadow_area_pa = info->shadow_area_pa;
  ccq->cq_uk.shadow_area = info->shadow_area;
  ccq->shadow_read_threshold = info->shadow_read_threshold;
  ccq->dev = info->dev;
  ccq->ceq_id = info->ceq_id;
  ccq->ceqe_mask = info->ceqe_mask;
  ccq->ceq_id_valid = info->ceq_id_valid;
  ccq->tph_en = info->tph_en;
  ccq->tph_val = info->tph_val;
  ccq->cq_uk.avoid_mem_cflct = info->avoid_mem_cflct;
  ccq->pbl_list = info->pbl_list;
  ccq->virtual_map = info->virtual_map;
  ccq->pbl_chunk_size = info->pbl_chunk_size;
  ccq->first_pm_pbl_idx = info->first_pm_pbl_idx;
  // Type 3 marks the control queue; ordinary CQs get type 1 in qfiw_cq_init.
  ccq->cq_type = kCcqType;
  ccq->cq_uk.cq_size = info->num_elem;
  qfiw_ring_init(&ccq->cq_uk.cq_ring, info->num_elem);
  // The control completion queue always takes CQ id 0, whatever the caller describes.
  ccq->cq_uk.cq_id = 0;
  // The first lap expects a valid bit of 1, so a zeroed entry buffer reads as empty until the
  // engine writes to it.
  ccq->cq_uk.polarity = 1;
  // There is no direct doorbell pointer for this queue: qfiw_ccq_arm goes through the register
  // helper instead.
  ccq->cq_uk.cqe_alloc_reg = nullptr;
  ccq->cq_uk.dev_uk = &info->dev->dev_uk;
  // qfiw_poll_for_cqp_op_done reads completions from this pointer, so every completion wait needs
  // this step to have run.
  info->dev->ccq = ccq;
  // Event queue entries carry the CQ's address, and qfiw_process_ceq follows one only if it is on
  // the registered list.
  qfiw_register_cq(info->dev, ccq);
  return QFE_SUCCESS;
}

namespace {

// The header fields the CCQ's create and destroy share.
UINT64 ccqHeader(const qfiw_cq* ccq) {
  // The CEQ id is placed at bit 24 only when the binding is valid, and bit 49 says so: an id of 2
  // adds 0x2000000 together with that flag.
  return ccq->cq_uk.cq_id | (ccq->ceq_id_valid ? UINT64{ccq->ceq_id} << 24 : 0) | bit(ccq->ceqe_mask, 48) |
         bit(ccq->ceq_id_valid, 49) | bit(ccq->tph_en, 60) | bit(ccq->cq_uk.avoid_mem_cflct, 61);
}

}  // namespace

// Unlike the other create calls, this one also waits for the completion when it posts. With
// post_sq false it stops after writing the WQE, and the caller must post and then call
// qfiw_ccq_create_done.
qfe_status_code qfiw_ccq_create(qfiw_cq* ccq, UINT64 scratch, BOOLEAN check_overflow, BOOLEAN post_sq) {
  if (!cqChainOk(ccq)) {
    qfe_debug(nullptr, 0, "%s: qfiw_ccq_create: bad ccq ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  ccq->check_overflow = check_overflow;
  UINT64 payload[kCqpWqeQwords] = {};
  payload[0] = ccq->cq_uk.cq_size;
  // The record's address travels halved, and qfiw_process_ceq doubles it again: 0x1000 goes out as
  // 0x800. This works because the record is aligned to an even address.
  payload[1] = qfiw::address(ccq) >> 1;
  payload[2] = field(ccq->shadow_read_threshold, 17, 0);
  // Either the physical base or the first PBL index is sent, and the other qword is zero; the
  // virtual_map bit in the header says which one counts.
  payload[4] = ccq->virtual_map ? 0 : ccq->cq_pa;
  payload[5] = ccq->shadow_area_pa;
  payload[6] = ccq->virtual_map ? ccq->first_pm_pbl_idx : 0;
  payload[7] = ccq->tph_val;
  const UINT64 header = ccqHeader(ccq) | place(ccq->pbl_chunk_size, 45, 44) | bit(check_overflow, 46) |
                        bit(ccq->virtual_map, 47);
  qfe_status_code status = qfiw_cqp_write_wqe(ccq->dev->cqp, scratch, payload, header, QFIW_CQP_OP_CREATE_CQ,
                                              "%s: qfiw_ccq_create: cqp sq ring full\n", __func__);
  if (status != QFE_SUCCESS || !post_sq) return status;
  status = qfiw_cqp_post_sq(ccq->dev->cqp);
  // The completion arrives in the very queue this command creates, so a successful wait also shows
  // that the queue delivers.
  return status != QFE_SUCCESS ? status : qfiw_ccq_create_done(ccq);
}

// Identifies the queue by size, record address and shadow area, without buffer or PBL details. It
// returns once the command is posted and does not wait.
qfe_status_code qfiw_ccq_destroy(qfiw_cq* ccq, UINT64 scratch, BOOLEAN post_sq) {
  if (!cqChainOk(ccq)) {
    qfe_debug(nullptr, 0, "%s: qfiw_ccq_destroy: bad ccq ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  UINT64 payload[kCqpWqeQwords] = {};
  payload[0] = ccq->cq_uk.cq_size;
  payload[1] = qfiw::address(ccq) >> 1;
  payload[5] = ccq->shadow_area_pa;
  qfe_status_code status = qfiw_cqp_write_wqe(ccq->dev->cqp, scratch, payload, ccqHeader(ccq),
                                              QFIW_CQP_OP_DESTROY_CQ, "%s: qfiw_ccq_destroy: cqp sq ring full\n",
                                              __func__);
  if (status != QFE_SUCCESS || !post_sq) return status;
  return qfiw_cqp_post_sq(ccq->dev->cqp);
}

qfe_status_code qfiw_ccq_create_done(qfiw_cq* ccq) {
  if (!cqChainOk(ccq)) {
    qfe_debug(nullptr, 0, "%s: qfiw_ccq_create_done: bad ccq ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  return qfiw_poll_for_cqp_op_done(ccq->dev->cqp, QFIW_CQP_OP_CREATE_CQ, nullptr);
}

// Reports success without looking at the hardware, because the ordinary wait reads completions
// from the CCQ, which is the queue being destroyed.
qfe_status_code qfiw_ccq_destroy_done(qfiw_cq*) { return QFE_SUCCESS; }

// Reads one control completion without blocking. An entry passes three tests: valid bit, CQP
// address and slot index. It then yields its result fields, and both the completion entry and the
// command's send slot are retired.
qfe_status_code qfiw_ccq_get_cqe_info(qfiw_cq* ccq, qfiw_ccq_cqe_info* info) {
  if (!cqChainOk(ccq)) {
    qfe_debug(nullptr, 0, "%s: qfiw_ccq_get_cqe_info: bad ccq ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  qfiw_cq_uk& uk = ccq->cq_uk;
  // The stride has to match the layout announced in bit 61 of the create header, or every entry
  // after the first would be read from the wrong place.
  const UINT32 stride = uk.avoid_mem_cflct ? kCcqCqeStrideQwords : kCcqCqeQwords;
  const UINT64* cqe = &uk.cq_base[0].buf[0] + stride * uk.cq_ring.head;
  const UINT64 q3 = get(cqe, 3);
  // An entry is new when its valid bit equals the current polarity. A mismatch means the engine
  // has not written this slot on the present lap.
  if (isSet(q3, kValidBit) != (uk.polarity != 0)) return QFE_ERR_QUEUE_EMPTY;

  // The completion context is only compared with the device's own CQP.
  qfiw_cqp* cqp = ccq->dev->cqp;
  if (get(cqe, 1) != qfiw::address(cqp)) {
    qfe_debug(nullptr, 0, "%s: qfiw_ccq_get_cqe_info: bad cqp ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  // The slot index comes from the entry and is used on two arrays below, scratch_array and the
  // send ring, so it is bounded by the ring size first.
  const UINT32 wqe_idx = static_cast<UINT32>(field(q3, 45, 32));
  if (wqe_idx >= cqp->sq_size) {
    qfe_debug(nullptr, 0, "%s: qfiw_ccq_get_cqe_info: bad wqe index 0x%x\n", __func__, wqe_idx);
    return QFE_ERR_BAD_PTR;
  }
  info->error = isSet(q3, 55);
  // The error codes are filled in for failed commands alone; otherwise the caller's fields keep
  // their values. The poll loop passes in a zeroed record for that reason.
  if (info->error) {
    info->mj_err_code = static_cast<UINT16>(field(q3, 31, 16));
    info->mn_err_code = static_cast<UINT16>(field(q3, 15, 0));
  }
  info->scratch = cqp->scratch_array[wqe_idx];
  info->op_ret_val = static_cast<UINT32>(field(get(cqe, 2), 31, 0));
  // The completion does not carry the opcode, so it is read back from the command's own slot. That
  // has to happen before the send tail moves, since the slot may be reused from then on.
  info->op_code = static_cast<UINT8>(field(get(cqp->sq_base + kCqpWqeQwords * wqe_idx, 3), 37, 32));
  info->cqp = cqp;

  // Head and tail advance together, so the software ring stays empty and the head is simply the
  // read position.
  qfe_status_code result = qfiw_ring_move_head(&uk.cq_ring);
  // Wrapping to slot 0 starts a new lap, on which the engine writes the opposite valid bit.
  if (uk.cq_ring.head == 0) uk.polarity = !uk.polarity;
  qfiw_ring_move_tail(&uk.cq_ring);
  // Qword 0 of the shadow area holds the read position, which makes the consumed entry known to
  // the engine.
  put(uk.shadow_area, 0, uk.cq_ring.head);
  // One completion frees one command slot. Without this step the control ring would fill up after
  // sq_size - 1 commands.
  qfiw_ring_move_tail(&cqp->sq_ring);
  return result;
}

// Requests the next event from the control queue. It makes no checks, so it needs a CCQ that has
// been through qfiw_ccq_init.
void qfiw_ccq_arm(qfiw_cq* ccq) {
  const UINT64 old = get(ccq->cq_uk.shadow_area, 4);
  // Keeps bits 13:0 and bit 15, sets bit 14 and steps the two-bit counter in 17:16, which wraps
  // from 3 to 0. An old word of 0x30005 becomes 0x4005.
  const UINT64 word =
      field(old, 13, 0) | (old & bit(true, 15)) | bit(true, 14) | place((field(old, 17, 16) + 1) & 3, 17, 16);
  // The shadow word must be in place before the register write that makes the engine look at it.
  put(ccq->cq_uk.shadow_area, 4, word);
  wr32(ccq->dev, qfiw_register::CqArm, ccq->cq_uk.cq_id);
}

// ---- Completion event queues

qfe_status_code qfiw_ceq_init(qfiw_ceq* ceq, qfiw_ceq_init_info* info) {
  if (ceq == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_ceq_init: bad ceq ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_ceq_init: bad info ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (!devOk(info->dev)) {
    qfe_debug(nullptr, 0, "%s: qfiw_ceq_init: bad info->dev ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (info->ceqe_base == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_ceq_init: bad info->ceqe_base ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (info->elem_cnt < 1 || info->elem_cnt > kCeqMaxElements) {
    qfe_debug(nullptr, 0, "%s: qfiw_ceq_init: invalid elem_cnt 0x%x\n", __func__, info->elem_cnt);
    return QFE_ERR_INVALID_SIZE;
  }
  // The id is used as an index into dev->ceq at the end, so it must be checked before that store.
  if (info->ceq_id >= QFIW_MAX_CEQS) {
    qfe_debug(nullptr, 0, "%s: qfiw_ceq_init: invalid ceq id 0x%x\n", __func__, info->ceq_id);
    return QFE_ERR_INVALID_CEQ_ID;
  }
  qfe_status_code status = checkPbleIndex(info->dev, info->virtual_map, info->first_pm_pbl_idx,
                                          "%s: qfiw_ceq_init: Invalid first_pm_pbl_idx 0x%x\n", __func__);
  if (status != QFE_SUCCESS) return status;
  ceq->signature = QFIW_CEQ_SIGNATURE;
  ceq->size = sizeof *ceq;
  ceq->ceqe_base = info->ceqe_base;
  ceq->ceq_id = info->ceq_id;
  ceq->dev = info->dev;
  ceq->elem_cnt = info->elem_cnt;
  ceq->ceq_elem_pa = info->ceqe_pa;
  ceq->virtual_map = info->virtual_map;
  // For a contiguous queue the PBL fields are cleared here, so the header builder and the destroy
  // command can send them without asking which kind of queue it is.
  ceq->pbl_chunk_size = info->virtual_map ? info->pbl_chunk_size : 0;
  ceq->first_pm_pbl_idx = info->virtual_map ? info->first_pm_pbl_idx : 0;
  ceq->pbl_list = info->virtual_map ? info->pbl_list : nullptr;
  ceq->tph_en = info->tph_en;
  ceq->tph_val = info->tph_val;
  qfiw_ring_init(&ceq->ceq_ring, info->elem_cnt);
  // As with the CCQ, a zeroed buffer reads as empty under a starting polarity of 1.
  ceq->polarity = 1;
  // The device keeps one pointer per CEQ id, so a second init with the same id replaces the first.
  info->dev->ceq[info->ceq_id] = ceq;
  return QFE_SUCCESS;
}

namespace {

// Create and destroy send the same header. The chunk size needs no condition because init stores 0
// for a contiguous queue.
UINT64 ceqHeader(const qfiw_ceq* ceq) {
  return ceq->ceq_id | place(ceq->pbl_chunk_size, 45, 44) | bit(ceq->virtual_map, 47) | bit(ceq->tph_en, 60);
}

}  // namespace

// Writes the command and, if asked, rings the doorbell, but does not wait. The completion still
// has to be collected, either through qfiw_cceq_create_done or by way of qfiw_cceq_create, which
// does both.
qfe_status_code qfiw_ceq_create(qfiw_ceq* ceq, UINT64 scratch, BOOLEAN post_sq) {
  if (!ceqChainOk(ceq)) {
    qfe_debug(nullptr, 0, "%s: qfiw_ceq_create: bad ceq ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  UINT64 payload[kCqpWqeQwords] = {};
  payload[2] = ceq->elem_cnt;
  payload[4] = ceq->virtual_map ? 0 : ceq->ceq_elem_pa;
  payload[6] = ceq->virtual_map ? ceq->first_pm_pbl_idx : 0;
  payload[7] = ceq->tph_val;
  qfe_status_code status = qfiw_cqp_write_wqe(ceq->dev->cqp, scratch, payload, ceqHeader(ceq),
                                              QFIW_CQP_OP_CREATE_CEQ, "%s: qfiw_ceq_create: cqp sq ring full\n",
                                              __func__);
  if (status != QFE_SUCCESS || !post_sq) return status;
  return qfiw_cqp_post_sq(ceq->dev->cqp);
}

// Create, doorbell and wait in one call. The wait reads dev->ccq, so the control completion queue
// must already exist.
qfe_status_code qfiw_cceq_create(qfiw_ceq* ceq, UINT64 scratch) {
  if (!ceqChainOk(ceq)) {
    qfe_debug(nullptr, 0, "%s: qfiw_cceq_create: bad ceq ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  qfe_status_code status = qfiw_ceq_create(ceq, scratch, TRUE);
  return status != QFE_SUCCESS ? status : qfiw_cceq_create_done(ceq);
}

qfe_status_code qfiw_cceq_create_done(qfiw_ceq* ceq) {
  if (!ceqChainOk(ceq)) {
    qfe_debug(nullptr, 0, "%s: qfiw_cceq_create_done: bad ceq ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  return qfiw_poll_for_cqp_op_done(ceq->dev->cqp, QFIW_CQP_OP_CREATE_CEQ, nullptr);
}

// Posts the destroy without waiting; qfiw_cceq_destroy_done collects the result. Both need the
// CCQ, so CEQs go before it in a teardown.
qfe_status_code qfiw_ceq_destroy(qfiw_ceq* ceq, UINT64 scratch, BOOLEAN post_sq) {
  if (!ceqChainOk(ceq)) {
    qfe_debug(nullptr, 0, "%s: qfiw_ceq_destroy: bad ceq ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  UINT64 payload[kCqpWqeQwords] = {};
  payload[2] = ceq->elem_cnt;
  // Sent without a condition, since init stored 0 here for a queue that is not virtually mapped.
  payload[6] = ceq->first_pm_pbl_idx;
  qfe_status_code status = qfiw_cqp_write_wqe(ceq->dev->cqp, scratch, payload, ceqHeader(ceq),
                                              QFIW_CQP_OP_DESTROY_CEQ, "%s: qfiw_ceq_destroy: cqp sq ring full\n",
                                              __func__);
  if (status != QFE_SUCCESS || !post_sq) return status;
  return qfiw_cqp_post_sq(ceq->dev->cqp);
}

qfe_status_code qfiw_cceq_destroy_done(qfiw_ceq* ceq) {
  if (!ceqChainOk(ceq)) {
    qfe_debug(nullptr, 0, "%s: qfiw_cceq_destroy_done: bad ceq ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  return qfiw_poll_for_cqp_op_done(ceq->dev->cqp, QFIW_CQP_OP_DESTROY_CEQ, nullptr);
}

// Takes at most one event and returns the CQ it names, or null when no event is waiting or the
// entry names no usable CQ. An interrupt handler would call it repeatedly until null.
qfiw_cq* qfiw_process_ceq(qfiw_dev* dev, qfiw_ceq* ceq) {
  if (!ceqChainOk(ceq) || !devOk(dev)) return nullptr;
  qfiw_ring& ring = ceq->ceq_ring;
  // Each event is a single qword, so the tail is the qword index. Just the tail of this ring is
  // used; new entries are recognised by their valid bit.
  const UINT64 entry = get(ceq->ceqe_base, ring.tail);
  if (isSet(entry, kValidBit) != (ceq->polarity != 0)) return nullptr;
  // The entry is only compared with the CQs the device registered.
  qfiw_cq* cq = qfiw_find_cq(dev, entry << 1);
  if (cq == nullptr || cq->cq_uk.signature != QFIW_CQ_SIGNATURE || !devOk(cq->dev) || !cqpOk(cq->dev->cqp)) {
    qfe_debug(nullptr, 0, "%s: qfiw_process_ceq: bad cq ptr\n", __func__);
    return nullptr;
  }
  qfiw_ring_move_tail(&ring);
  // The expected valid bit changes with each lap. Without the flip, the first entry of the second
  // lap would read as empty.
  if (ring.tail == 0) ceq->polarity = !ceq->polarity;
  // Acknowledges the event with the CQ's id, after the entry has been accepted and consumed.
  wr32(dev, qfiw_register::CqAck, cq->cq_uk.cq_id);
  return cq;
}

// ---- Asynchronous event queue

qfe_status_code qfiw_aeq_init(qfiw_aeq* aeq, qfiw_aeq_init_info* info) {
  if (aeq == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_aeq_init: bad aeq ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_aeq_init: bad info ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (!devOk(info->dev)) {
    qfe_debug(nullptr, 0, "%s: qfiw_aeq_init: bad info->dev ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (info->aeqe_base == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_aeq_init: bad info->aeqe_base ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  // Between 1 and 0x7FFFF entries. Both this test and the PBLE test run before the record is
  // touched, so a refused init leaves it unchanged.
  if (info->elem_cnt < 1 || info->elem_cnt > kAeqMaxElements) {
    qfe_debug(nullptr, 0, "%s: qfiw_aeq_init: invalid elem_cnt 0x%x\n", __func__, info->elem_cnt);
    return QFE_ERR_INVALID_SIZE;
  }
  qfe_status_code status = checkPbleIndex(info->dev, info->virtual_map, info->first_pm_pbl_idx,
                                          "%s: qfiw_aeq_init: Invalid first_pm_pbl_idx 0x%x\n", __func__);
  if (status != QFE_SUCCESS) return status;
  aeq->signature = QFIW_AEQ_SIGNATURE;
  aeq->size = sizeof *aeq;
  aeq->polarity = 1;
  aeq->aeqe_base = info->aeqe_base;
  aeq->dev = info->dev;
  aeq->elem_cnt = info->elem_cnt;
  qfiw_ring_init(&aeq->aeq_ring, info->elem_cnt);
  aeq->aeq_elem_pa = info->aeq_elem_pa;
  aeq->virtual_map = info->virtual_map;
  // The PBL fields are cleared for a contiguous queue, as for a CEQ, so that header and destroy
  // need no condition.
  aeq->pbl_list = info->virtual_map ? info->pbl_list : nullptr;
  aeq->pbl_chunk_size = info->virtual_map ? info->pbl_chunk_size : 0;
  aeq->first_pm_pbl_idx = info->virtual_map ? info->first_pm_pbl_idx : 0;
  // A device has one asynchronous event queue; a later init replaces the pointer.
  info->dev->aeq = aeq;
  return QFE_SUCCESS;
}

namespace {

// Mapping details alone: the command has no id field because there is a single AEQ per device.
UINT64 aeqHeader(const qfiw_aeq* aeq) { return place(aeq->pbl_chunk_size, 45, 44) | bit(aeq->virtual_map, 47); }

}  // namespace

// Queues the create without waiting for it. qfiw_aeq_create_done is the second half and must
// follow the doorbell.
qfe_status_code qfiw_aeq_create(qfiw_aeq* aeq, UINT64 scratch, BOOLEAN post_sq) {
  if (!aeqChainOk(aeq)) {
    qfe_debug(nullptr, 0, "%s: qfiw_aeq_create: bad aeq ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  UINT64 payload[kCqpWqeQwords] = {};
  payload[2] = aeq->elem_cnt;
  payload[4] = aeq->virtual_map ? 0 : aeq->aeq_elem_pa;
  payload[6] = aeq->virtual_map ? aeq->first_pm_pbl_idx : 0;
  qfe_status_code status = qfiw_cqp_write_wqe(aeq->dev->cqp, scratch, payload, aeqHeader(aeq),
                                              QFIW_CQP_OP_CREATE_AEQ, "%s: qfiw_aeq_create: cqp sq ring full\n",
                                              __func__);
  if (status != QFE_SUCCESS || !post_sq) return status;
  return qfiw_cqp_post_sq(aeq->dev->cqp);
}

// Sends element count and PBL index but not the physical base. The entry buffer must stay
// allocated until qfiw_aeq_destroy_done has reported success, because the engine may write events
// until then.
qfe_status_code qfiw_aeq_destroy(qfiw_aeq* aeq, UINT64 scratch, BOOLEAN post_sq) {
  if (!aeqChainOk(aeq)) {
    qfe_debug(nullptr, 0, "%s: qfiw_aeq_destroy: bad aeq ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  UINT64 payload[kCqpWqeQwords] = {};
  payload[2] = aeq->elem_cnt;
  payload[6] = aeq->first_pm_pbl_idx;
  qfe_status_code status = qfiw_cqp_write_wqe(aeq->dev->cqp, scratch, payload, aeqHeader(aeq),
                                              QFIW_CQP_OP_DESTROY_AEQ, "%s: qfiw_aeq_destroy: cqp sq ring full\n",
                                              __func__);
  if (status != QFE_SUCCESS || !post_sq) return status;
  return qfiw_cqp_post_sq(aeq->dev->cqp);
}

qfe_status_code qfiw_aeq_create_done(qfiw_aeq* aeq) {
  if (!aeqChainOk(aeq)) {
    qfe_debug(nullptr, 0, "%s: qfiw_aeq_create_done: bad aeq ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  return qfiw_poll_for_cqp_op_done(aeq->dev->cqp, QFIW_CQP_OP_CREATE_AEQ, nullptr);
}

// The result comes through the CCQ, so the AEQ has to be destroyed while that queue and the CQP
// are still working.
qfe_status_code qfiw_aeq_destroy_done(qfiw_aeq* aeq) {
  if (!aeqChainOk(aeq)) {
    qfe_debug(nullptr, 0, "%s: qfiw_aeq_destroy_done: bad aeq ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  return qfiw_poll_for_cqp_op_done(aeq->dev->cqp, QFIW_CQP_OP_DESTROY_AEQ, nullptr);
}

// Takes one event, splits it into fields and moves on. An empty queue answers QFE_ERR_QUEUE_EMPTY
// and leaves info untouched.
qfe_status_code qfiw_get_next_aeqe(qfiw_aeq* aeq, qfiw_aeqe_info* info) {
  if (!aeqChainOk(aeq) || info == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_get_next_aeqe: bad aeq ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  qfiw_ring& ring = aeq->aeq_ring;
  // An event is two qwords, so with the tail at 3 the entry starts at qword 6.
  const UINT64* entry = aeq->aeqe_base + kAeqeQwords * ring.tail;
  const UINT64 q0 = get(entry, 0);
  const UINT64 q1 = get(entry, 1);
  if (isSet(q1, kValidBit) != (aeq->polarity != 0)) return QFE_ERR_QUEUE_EMPTY;
  // All the descriptive fields come from qword 1; qword 0 is a context value and is passed on
  // further down for known sources alone.
  info->qp_cq_id = static_cast<UINT32>(field(q1, 17, 0));
  info->ae_id = static_cast<UINT16>(field(q1, 49, 34));
  info->tcp_state = static_cast<UINT8>(field(q1, 60, 57));
  info->iwarp_state = static_cast<UINT8>(field(q1, 56, 54));
  info->q2_data_written = static_cast<UINT8>(field(q1, 62, 61));
  info->aeqe_overflow = isSet(q1, 33);
  const UINT16 wqe_idx = static_cast<UINT16>(field(q1, 31, 18));
  bool known = true;
  // Bits 53:50 say where the event came from: 2 is a CQ, while 1, 5, 9 and 12 are QP events, 5
  // being the one that concerns the send queue.
  switch (field(q1, 53, 50)) {
    case 1:
      info->qp = TRUE, info->cq = FALSE, info->sq = FALSE, info->wqe_idx = wqe_idx;
      break;
    case 5:
      info->qp = TRUE, info->cq = FALSE, info->sq = TRUE, info->wqe_idx = wqe_idx;
      break;
    case 2:
      // A CQ event sets no wqe_idx, so the caller must not read that field here.
      info->qp = FALSE, info->cq = TRUE, info->sq = FALSE;
      break;
    case 9:
      info->qp = TRUE, info->cq = FALSE, info->sq = FALSE, info->wqe_idx = 0;
      break;
    case 12:
      info->qp = TRUE, info->cq = FALSE, info->sq = FALSE, info->wqe_idx = 0;
      break;
    // For an unlisted source the flags and the context keep what the caller passed in. The entry
    // is still consumed, so the caller should clear info before each call.
    default:
      known = false;
      break;
  }
  if (known) {
    const UINT64 source = field(q1, 53, 50);
    // Sources 9 and 12 are told apart by these two flags, since the branches above give them
    // identical QP settings and an index of 0.
    info->in_rdrsp_wr = source == 9;
    info->out_rdrsp = source == 12;
    info->compl_ctx = q0;
  }
  // Consumed in software alone: the engine learns of freed entries when the caller passes their
  // number to qfiw_repost_aeq_entries.
  qfiw_ring_move_tail(&ring);
  if (ring.tail == 0) aeq->polarity = !aeq->polarity;
  return QFE_SUCCESS;
}

// Returns up to 255 consumed entries per call. A larger batch is refused as a whole, not split, so
// the caller has to send it in parts.
qfe_status_code qfiw_repost_aeq_entries(qfiw_dev* dev, UINT32 count) {
  if (!devOk(dev)) {
    qfe_debug(nullptr, 0, "%s: qfiw_repost_aeq_entries: bad dev ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (count > kMaxAeqRepost) {
    qfe_debug(nullptr, 0, "%s: qfiw_repost_aeq_entries:count 0x%x is > MAX\n", __func__, count);
    return QFE_ERR_INVALID_SIZE;
  }
  wr32(dev, qfiw_register::AeqAlloc, count);
  return QFE_SUCCESS;
}

// ---- FPM values and the function's HMC info

qfe_status_code qfiw_query_fpm_values(qfiw_cqp* cqp, UINT64 scratch, UINT8 hmc_fn_id, BOOLEAN post_sq,
                                      BOOLEAN poll_registers) {
  // The buffer address is picked while the table is built, before fpmCommand tests the CQP. Hence
  // the check inside the initialiser, without which a null CQP would be followed here.
  const FpmCommand command{QFIW_CQP_OP_QUERY_FPM_VALUES,
                           cqpOk(cqp) ? cqp->dev->fpm_qry_buf_pa : 0,
                           0xFF,
                           kFpmRegisterPolls,
                           "%s: qfiw_query_fpm_values: bad cqp ptr\n",
                           "%s: qfiw_query_fpm_values: cqp sq ring full\n",
                           "%s: qfiw_query_fpm_values: error from prev op\n",
                           "%s: qfiw_query_fpm_values: timeout\n"};
  return fpmCommand(cqp, scratch, hmc_fn_id, post_sq, poll_registers, command, __func__);
}

qfe_status_code qfiw_commit_fpm_values(qfiw_cqp* cqp, UINT64 scratch, UINT8 hmc_fn_id, BOOLEAN post_sq,
                                       BOOLEAN poll_registers) {
  // The same sequence as the query with the commit buffer. The counts must already be in that
  // buffer, as qfiw_configure_iw_fpm arranges.
  const FpmCommand command{QFIW_CQP_OP_COMMIT_FPM_VALUES,
                           cqpOk(cqp) ? cqp->dev->fpm_commit_buf_pa : 0,
                           0xFF,
                           kFpmRegisterPolls,
                           "%s: qfiw_commit_fpm_values: bad cqp ptr\n",
                           "%s: qfiw_commit_fpm_values: cqp sq ring full\n",
                           "%s: qfiw_commit_fpm_values: error from prev op\n",
                           "%s: qfiw_commit_fpm_values: timeout\n"};
  return fpmCommand(cqp, scratch, hmc_fn_id, post_sq, poll_registers, command, __func__);
}

qfe_status_code qfiw_static_hmc_pages_allocated(qfiw_cqp* cqp, UINT64 scratch, UINT8 hmc_fn_id, BOOLEAN post_sq,
                                                BOOLEAN poll_registers) {
  // No buffer goes with this command, the function id is cut to six bits and the register wait is
  // a hundredth of the others'.
  const FpmCommand command{QFIW_CQP_OP_STATIC_HMC_PAGES_ALLOCATED,
                           0,
                           0x3F,
                           kStaticPagesRegisterPolls,
                           "%s: qfiw_static_hmc_pages_allocated: bad cqp ptr\n",
                           "%s: qfiw_static_hmc_pages_allocated: sq ring full\n",
                           "%s: static_hmc_pages_allocated: error from prev op\n",
                           "%s: qfiw_static_hmc_pages_allocated: timeout\n"};
  return fpmCommand(cqp, scratch, hmc_fn_id, post_sq, poll_registers, command, __func__);
}

// For a query posted without register polling: the result comes through the CCQ, and a bad CQP is
// caught inside the poll. After a register-polled query there may be no completion left to
// collect.
qfe_status_code qfiw_query_fpm_values_done(qfiw_cqp* cqp) {
  return qfiw_poll_for_cqp_op_done(cqp, QFIW_CQP_OP_QUERY_FPM_VALUES, nullptr);
}

qfe_status_code qfiw_commit_fpm_values_done(qfiw_cqp* cqp) {
  return qfiw_poll_for_cqp_op_done(cqp, QFIW_CQP_OP_COMMIT_FPM_VALUES, nullptr);
}

qfe_status_code qfiw_manage_hmc_pm_func_table_done(qfiw_cqp* cqp) {
  return qfiw_poll_for_cqp_op_done(cqp, QFIW_CQP_OP_MANAGE_HMC_PM_FUNC_TABLE, nullptr);
}

// Adds or, with free_pm_fcn set in bit 62, frees a VF's entry by the same opcode. VF indexes run
// from 0 to 126, and the index fills header bits 6:0.
qfe_status_code qfiw_manage_hmc_pm_func_table(qfiw_cqp* cqp, UINT64 scratch, UINT8 vf_index, BOOLEAN free_pm_fcn,
                                              BOOLEAN post_sq) {
  if (!cqpOk(cqp)) {
    qfe_debug(nullptr, 0, "%s: qfiw_manage_hmc_pm_func_table: bad cqp ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (vf_index > kMaxPmVfIndex) {
    qfe_debug(nullptr, 0, "%s: qfiw_manage_hmc_pm_func_table: vf_index\n", __func__);
    return QFE_ERR_INVALID_VF_ID;
  }
  const UINT64 payload[kCqpWqeQwords] = {};
  qfe_status_code status =
      qfiw_cqp_write_wqe(cqp, scratch, payload, place(vf_index, 6, 0) | bit(free_pm_fcn, 62),
                         QFIW_CQP_OP_MANAGE_HMC_PM_FUNC_TABLE,
                         "%s: qfiw_manage_hmc_pm_func_table: cqp sq ring full\n", __func__);
  if (status != QFE_SUCCESS || !post_sq) return status;
  return qfiw_cqp_post_sq(cqp);
}

// Turns the answer of a query command into segment range, object limits and object sizes. Object
// counts and bases are not set here: counts are chosen by the caller, and bases come from the
// commit.
qfe_status_code qfiw_parse_fpm_qry_buf(UINT64* buf, qfe_hmc_info* hmc_info, UINT32* max_ceqs) {
  if (buf == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_parse_fpm_qry_buf: bad buf ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (hmc_info == nullptr || hmc_info->hmc_obj == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_parse_fpm_qry_buf: bad info ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  const UINT64 q0 = get(buf, 0);
  hmc_info->first_sd_index = static_cast<UINT16>(field(q0, 13, 0));
  // Stores an end position and not a length: a reported count of 8 with a first index of 4 gives
  // 12. Loops over segment descriptors can then run from the first index up to sd_cnt.
  hmc_info->sd_table.sd_cnt = static_cast<UINT32>(field(q0, 45, 32)) + hmc_info->first_sd_index;
  if (max_ceqs != nullptr) *max_ceqs = static_cast<UINT32>(field(get(buf, 15), 7, 0));
  for (UINT32 q = 1; q < QFIW_HMC_IW_MAX; ++q) {
    // Object 5 has no entry: qwords 1 to 5 are objects 0 to 4.
    qfe_hmc_obj_info& obj = hmc_info->hmc_obj[q <= 5 ? q - 1 : q];
    const UINT64 value = get(buf, q);
    // The low half is the largest object count. The size arrives as a power of two in bits 37:32,
    // so a value of 5 means 32 bytes.
    obj.max_cnt = static_cast<UINT32>(field(value, 31, 0));
    obj.size = UINT64{1} << field(value, 37, 32);
  }
  return QFE_SUCCESS;
}

// Reads the bases that a commit wrote back. Each sits in the upper half of its qword in units of
// 512 bytes: a value of 3 becomes byte offset 1536. The array must have QFIW_HMC_IW_MAX entries.
qfe_status_code qfiw_parse_fpm_cmt_buf(UINT64* buf, qfe_hmc_obj_info* hmc_obj) {
  if (buf == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_parse_fpm_cmt_buf: bad buf ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (hmc_obj == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_parse_fpm_cmt_buf: bad info ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  for (UINT32 i = 0; i < QFIW_HMC_IW_MAX; ++i) hmc_obj[i].base = field(get(buf, i), 63, 32) * 512;
  return QFE_SUCCESS;
}

// A device may act for itself or for ids in the VF range, up to the maximum. Acceptance alone does
// not guarantee an info record; qfiw_hmc_info_for settles that.
bool qfiw_hmc_fn_id_accepted(const qfiw_dev* dev, UINT32 hmc_fn_id) {
  return hmc_fn_id <= QFIW_MAX_HMC_FN_ID && (hmc_fn_id == dev->hmc_fn_id || hmc_fn_id >= QFIW_FIRST_VF_FPM_ID);
}

qfe_hmc_info* qfiw_hmc_info_for(qfiw_dev* dev, UINT8 hmc_fn_id) {
  // The PF's own id is the one case served from dev->hmc_info. A VF device finds even its own info
  // in the VF slots.
  if (dev->is_pf && hmc_fn_id == dev->hmc_fn_id) return dev->hmc_info;
  // Every other id names a VF slot; an id below the VF range has none.
  if (hmc_fn_id < QFIW_FIRST_VF_FPM_ID || hmc_fn_id - QFIW_FIRST_VF_FPM_ID >= QFIW_MAX_VF_HMC_INFOS) return nullptr;
  return dev->vf_hmc_info[hmc_fn_id - QFIW_FIRST_VF_FPM_ID];
}

namespace {

// An id the FPM operations accept and that has a slot; -41 otherwise.
bool hmcFnIdUsable(const qfiw_dev* dev, UINT8 hmc_fn_id) {
  // The two tests differ for a VF device whose own id lies below the VF range: the first accepts
  // that id, the second refuses it because no slot could hold its info.
  if (!qfiw_hmc_fn_id_accepted(dev, hmc_fn_id)) return false;
  return (dev->is_pf && hmc_fn_id == dev->hmc_fn_id) || hmc_fn_id >= QFIW_FIRST_VF_FPM_ID;
}

}  // namespace

// Asks the engine what a function may use and records it: marks the info, runs the query, parses
// the buffer and then corrects the entries the buffer does not describe. Object counts are then to
// be chosen before qfiw_configure_iw_fpm.
qfe_status_code qfiw_init_iw_hmc(qfiw_dev* dev, UINT8 hmc_fn_id) {
  if (!devOk(dev)) {
    qfe_debug(nullptr, 0, "%s: qfiw_init_iw_hmc: bad dev ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (!hmcFnIdUsable(dev, hmc_fn_id)) {
    qfe_debug(nullptr, 0, "%s: qfiw_init_iw_hmc: invalid hmc_fn_id 0x%x\n", __func__, hmc_fn_id);
    return QFE_ERR_INVALID_HMCFN_ID;
  }
  qfe_hmc_info* info = qfiw_hmc_info_for(dev, hmc_fn_id);
  if (info == nullptr || info->hmc_obj == nullptr) return QFE_ERR_BAD_PTR;
  // Registers are polled unless a PF acts for another function. In that case the result is read
  // from the CCQ, which must exist by then; a function's own set-up works before there is one.
  const BOOLEAN poll_registers = !(dev->is_pf && hmc_fn_id != dev->hmc_fn_id);
  info->hmc_fn_id = hmc_fn_id;
  // qfiw_configure_iw_fpm refuses an info without this signature, which ties the two calls to this
  // order.
  info->signature = QFE_HMC_INFO_SIGNATURE;
  qfe_status_code status = qfiw_query_fpm_values(dev->cqp, 0, hmc_fn_id, TRUE, poll_registers);
  if (status != QFE_SUCCESS) return status;
  UINT32 max_ceqs = 0;
  // The buffer is valid just after the query has finished, so it must not be parsed when the
  // command failed or timed out.
  status = qfiw_parse_fpm_qry_buf(dev->fpm_qry_buf, info, &max_ceqs);
  if (status != QFE_SUCCESS) return status;
  // These fixed sizes have to come after the parse, which writes a size for each of these objects
  // and would overwrite them.
  info->hmc_obj[8].size = 4;
  info->hmc_obj[10].size = 4;
  info->hmc_obj[QFIW_HMC_IW_PBLE].size = 8;
  // Object 5 has no qword in the query buffer, so its limit and size are filled in by hand.
  info->hmc_obj[5].max_cnt = 1;
  info->hmc_obj[5].size = 8192;
  // The cast loses nothing: the parser took this value from an eight-bit field.
  dev->max_ceqs = static_cast<UINT8>(max_ceqs);
  return QFE_SUCCESS;
}

// Sends the chosen object counts to the engine and stores the bases it assigns. Run it after
// qfiw_init_iw_hmc and after the counts in hmc_obj are final, since the bases follow from them.
qfe_status_code qfiw_configure_iw_fpm(qfiw_dev* dev, UINT8 hmc_fn_id) {
  if (!devOk(dev)) {
    qfe_debug(nullptr, 0, "%s: qfiw_configure_iw_fpm: bad dev ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (!hmcFnIdUsable(dev, hmc_fn_id)) {
    qfe_debug(nullptr, 0, "%s: qfiw_configure_iw_fpm:invalid hmc_fn_id 0x%x\n", __func__, hmc_fn_id);
    return QFE_ERR_INVALID_HMCFN_ID;
  }
  qfe_hmc_info* info = qfiw_hmc_info_for(dev, hmc_fn_id);
  if (info == nullptr || info->signature != QFE_HMC_INFO_SIGNATURE || info->hmc_obj == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_configure_iw_fpm: bad hmc_info->signature\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  for (UINT32 i = 0; i < QFIW_HMC_IW_MAX; ++i) put(dev->fpm_commit_buf, i, info->hmc_obj[i].cnt);
  // Overwrites what the loop put in qword 5, so a count held in object 5 is never committed.
  put(dev->fpm_commit_buf, 5, 0);
  qfe_status_code status = qfiw_commit_fpm_values(dev->cqp, 0, info->hmc_fn_id, TRUE, TRUE);
  if (status != QFE_SUCCESS) return status;
  // The commit buffer serves both ways: counts go out in it, and after the command the base
  // addresses are read from the same qwords.
  return qfiw_parse_fpm_cmt_buf(dev->fpm_commit_buf, info->hmc_obj);
}

// ---- Registry

void qfiw_register_cq(qfiw_dev* dev, qfiw_cq* cq) { addTo(&dev->dev_uk.registry.cqs, cq); }
// Must happen before the CQ record is freed, because every later lookup walks through
// registry_next of the records still in the list.
void qfiw_unregister_cq(qfiw_dev* dev, qfiw_cq* cq) { removeFrom(&dev->dev_uk.registry.cqs, cq); }
qfiw_cq* qfiw_find_cq(const qfiw_dev* dev, UINT64 address) { return findIn(dev->dev_uk.registry.cqs, address); }

// QPs are kept on the device's dev_uk part and are looked up by the address of their own qp_uk
// part, not by that of the enclosing record.
void qfiw_register_qp(qfiw_dev_uk* dev, qfiw_qp_uk* qp) { addTo(&dev->registry.qps, qp); }
void qfiw_unregister_qp(qfiw_dev_uk* dev, qfiw_qp_uk* qp) { removeFrom(&dev->registry.qps, qp); }
// A null device simply finds nothing, so callers may pass on a pointer they have not tested.
qfiw_qp_uk* qfiw_find_qp(const qfiw_dev_uk* dev, UINT64 address) {
  return dev == nullptr ? nullptr : findIn(dev->registry.qps, address);
}

void qfiw_register_srq(qfiw_dev_uk* dev, qfiw_srq_uk* srq) { addTo(&dev->registry.srqs, srq); }
void qfiw_unregister_srq(qfiw_dev_uk* dev, qfiw_srq_uk* srq) { removeFrom(&dev->registry.srqs, srq); }

// Finds which SRQ's software array an address lies in, and at which entry. The address is only
// compared and measured until it has matched, and index is written on success alone.
qfiw_srq_uk* qfiw_find_srq_sw_wqe(const qfiw_dev_uk* dev, UINT64 address, UINT32* index) {
  if (dev == nullptr) return nullptr;
  for (qfiw_srq_uk* srq = dev->registry.srqs; srq != nullptr; srq = srq->registry_next) {
    // An entry is the size multiplier times 8 bytes. With a multiplier of 4 entries are 32 bytes
    // apart, so an address 96 bytes past the base is entry 3.
    const UINT64 stride = UINT64{8} * srq->rq_wqe_size_multiplier;
    const UINT64 base = qfiw::address(srq->sw_wqe);
    // Each of the three tests guards the arithmetic below: no array means no range, a stride of 0
    // would divide by zero, and an address below the base would wrap to a huge offset.
    if (srq->sw_wqe == nullptr || stride == 0 || address < base) continue;
    const UINT64 offset = address - base;
    // The address must hit the start of an entry and lie inside the array; one that points into
    // the middle of an entry is not taken for it.
    if (offset % stride != 0 || offset / stride >= srq->rq_size) continue;
    *index = static_cast<UINT32>(offset / stride);
    return srq;
  }
  return nullptr;
}

// ---- Address tables and small control commands

namespace {

// The largest valid index, whereas kArpTableSize is the number of entries and is used in the error
// text.
constexpr UINT32 kMaxArpIndex = 4095;
constexpr UINT32 kArpTableSize = 4096;
constexpr UINT32 kMaxPushPageIndex = 1023;  // header bits 9:0

// A MAC address as one qword: byte 0 in bits 47:40 down to byte 5 in 7:0.
UINT64 macQword(const UINT8* mac) {
  // Shifting before each byte puts the first one highest: bytes 1 to 6 give 0x010203040506. The
  // caller must supply six readable bytes.
  UINT64 value = 0;
  for (int i = 0; i < 6; ++i) value = value << 8 | mac[i];
  return value;
}

// The CQP check with the caller's message, the WQE, and the doorbell.
qfe_status_code miscCommand(qfiw_cqp* cqp, const char* bad_cqp, UINT64 scratch, const UINT64 (&payload)[8],
                            UINT64 header, UINT8 opcode, const char* ring_full, BOOLEAN post_sq,
                            const char* caller) {
  // Callers that read their info record first repeat this check themselves, so that a bad CQP is
  // reported ahead of a bad info pointer.
  if (!cqpOk(cqp)) {
    qfe_debug(nullptr, 0, bad_cqp, caller);
    return QFE_ERR_BAD_PTR;
  }
  return writeAndPost(cqp, scratch, payload, header, opcode, ring_full, post_sq, caller);
}

// An ARP command after its index check.
struct ArpMessages {
  // The name goes into the index message as an argument, while the other two are complete format
  // strings for the caller's name.
  const char* name;
  const char* bad_cqp;
  const char* ring_full;
};

qfe_status_code arpCommand(qfiw_cqp* cqp, const ArpMessages& m, UINT64 scratch, UINT16 arp_index,
                           const UINT64 (&payload)[8], UINT64 flags, BOOLEAN post_sq, const char* caller) {
  // Checked here although miscCommand checks again, so that a bad CQP is reported before a bad
  // index.
  if (!cqpOk(cqp)) {
    qfe_debug(nullptr, 0, m.bad_cqp, caller);
    return QFE_ERR_BAD_PTR;
  }
  // The index ends up in a 16-bit header field, which would carry values past the 4096-entry table
  // without complaint.
  if (arp_index > kMaxArpIndex) {
    qfe_debug(nullptr, 0, "%s: %s: arp index 0x%x >= max 0x%x\n", caller, m.name, arp_index, kArpTableSize);
    return QFE_ERR_INVALID_ARP_INDEX;
  }
  // Add, delete and query share one opcode and differ in their flags: bit 42 for an add, bit 44
  // for a query, neither for a delete.
  return miscCommand(cqp, m.bad_cqp, scratch, payload, place(arp_index, 15, 0) | flags, QFIW_CQP_OP_MANAGE_ARP,
                     m.ring_full, post_sq, caller);
}

constexpr ArpMessages kAddArp = {"qfiw_add_arp_cache_entry", "%s: qfiw_add_arp_cache_entry: bad cqp ptr\n",
                                 "%s: qfiw_add_arp_cache_entry: cqp sq ring full\n"};
constexpr ArpMessages kDeleteArp = {"qfiw_delete_arp_cache_entry", "%s: qfiw_delete_arp_cache_entry: bad cqp ptr\n",
                                    "%s: qfiw_delete_arp_cache_entry: cqp sq ring full\n"};
constexpr ArpMessages kQueryArp = {"qfiw_query_arp_cache_entry", "%s: qfiw_query_arp_cache_entry: bad cqp ptr\n",
                                   "%s: qfiw_query_arp_cache_entry: cqp sq ring full\n"};

}  // namespace

qfe_status_code qfiw_add_arp_cache_entry(qfiw_cqp* cqp, qfiw_add_arp_cache_entry_info* info, UINT64 scratch,
                                         BOOLEAN post_sq) {
  if (!cqpOk(cqp)) {
    qfe_debug(nullptr, 0, "%s: qfiw_add_arp_cache_entry: bad cqp ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_add_arp_cache_entry: bad info ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (info->mac_addr == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_add_arp_cache_entry: bad mac_addr ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  // Qword 1 takes reach_max and qword 2 the packed MAC; the five qwords not listed are zero.
  const UINT64 payload[kCqpWqeQwords] = {0, info->reach_max, macQword(info->mac_addr)};
  return arpCommand(cqp, kAddArp, scratch, info->arp_index, payload,
                    bit(true, 42) | bit(info->permanent, 43), post_sq, __func__);
}

// The absence of flags is what makes this a delete, so a flag added by mistake would change the
// operation.
qfe_status_code qfiw_delete_arp_cache_entry(qfiw_cqp* cqp, UINT64 scratch, UINT16 arp_index, BOOLEAN post_sq) {
  const UINT64 payload[kCqpWqeQwords] = {};
  return arpCommand(cqp, kDeleteArp, scratch, arp_index, payload, 0, post_sq, __func__);
}

qfe_status_code qfiw_query_arp_cache_entry(qfiw_cqp* cqp, UINT64 scratch, UINT16 arp_index, BOOLEAN post_sq) {
  const UINT64 payload[kCqpWqeQwords] = {};
  return arpCommand(cqp, kQueryArp, scratch, arp_index, payload, bit(true, 44), post_sq,
                    __func__);
}

// One opcode covers both directions: bit 62 set adds the port in qword 2, and bit 62 clear removes
// it.
qfe_status_code qfiw_manage_apbvt_entry(qfiw_cqp* cqp, qfiw_apbvt_info* info, UINT64 scratch, BOOLEAN post_sq) {
  if (!cqpOk(cqp)) {
    qfe_debug(nullptr, 0, "%s: qfiw_manage_apbvt_entry: bad cqp ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_manage_apbvt_entry: bad info ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  const UINT64 payload[kCqpWqeQwords] = {0, 0, info->port};
  return miscCommand(cqp, "%s: qfiw_manage_apbvt_entry: bad cqp ptr\n", scratch, payload, bit(info->add, 62),
                     QFIW_CQP_OP_MANAGE_APBVT, "%s: qfiw_manage_apbvt_entry: cqp sq ring full\n", post_sq,
                     __func__);
}

// Carries no operands: the engine picks the entry. The index to use in the add and delete calls is
// therefore known only after this command completes.
qfe_status_code qfiw_alloc_local_mac_ipaddr_entry(qfiw_cqp* cqp, UINT64 scratch, BOOLEAN post_sq) {
  const UINT64 payload[kCqpWqeQwords] = {};
  return miscCommand(cqp, "%s: qfiw_alloc_local_mac_ipaddr_entry: bad cqp ptr\n", scratch, payload, 0,
                     QFIW_CQP_OP_ALLOCATE_LOC_MAC_IP_TABLE_ENTRY,
                     "%s: qfiw_alloc_local_mac_ipaddr_entry: sq ring full\n", post_sq, __func__);
}

qfe_status_code qfiw_add_local_mac_ipaddr_entry(qfiw_cqp* cqp, qfiw_local_mac_ipaddr_entry_info* info,
                                                UINT64 scratch, BOOLEAN post_sq) {
  if (!cqpOk(cqp)) {
    qfe_debug(nullptr, 0, "%s: qfiw_add_local_mac_ipaddr_entry: bad cqp ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (info == nullptr || info->mac_addr == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_add_local_mac_ipaddr_entry: bad info ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  UINT64 payload[kCqpWqeQwords] = {};
  // Either address family may be absent. Its qwords then stay zero, and its header flag, bit 42
  // for IPv4 or bit 43 for IPv6, stays clear, so stale values in info are not sent.
  if (info->ipv6_valid) {
    payload[0] = info->ipv6_lo;
    payload[1] = info->ipv6_hi;
  }
  if (info->ipv4_valid) payload[2] = info->ipv4;
  payload[4] = macQword(info->mac_addr);
  const UINT64 header = place(info->entry_idx, 5, 0) | bit(info->ipv4_valid, 42) | bit(info->ipv6_valid, 43);
  return miscCommand(cqp, "%s: qfiw_add_local_mac_ipaddr_entry: bad cqp ptr\n", scratch, payload, header,
                     QFIW_CQP_OP_MANAGE_LOC_MAC_IP_TABLE, "%s: qfiw_add_local_mac_ipaddr_entry:cqp sq ring full\n",
                     post_sq, __func__);
}

// Uses the opcode of the add, and bit 62 turns it into a removal. No address is needed, since the
// index alone names the entry.
qfe_status_code qfiw_delete_local_mac_ipaddr_entry(qfiw_cqp* cqp, UINT64 scratch, UINT8 entry_idx, BOOLEAN post_sq) {
  const UINT64 payload[kCqpWqeQwords] = {};
  return miscCommand(cqp, "%s: qfiw_delete_local_mac_ipaddr_entry: bad cqp ptr\n", scratch, payload,
                     place(entry_idx, 5, 0) | bit(true, 62), QFIW_CQP_OP_MANAGE_LOC_MAC_IP_TABLE,
                     "%s: qfiw_delete_local_mac_ipaddr_entry: sq ring full\n", post_sq, __func__);
}

qfe_status_code qfiw_manage_push_page(qfiw_cqp* cqp, qfiw_cqp_manage_push_page_info* info, UINT64 scratch,
                                      BOOLEAN post_sq) {
  if (!cqpOk(cqp)) {
    qfe_debug(nullptr, 0, "%s: qfiw_manage_push_page: bad cqp ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    qfe_debug(nullptr, 0, "%s: qfiw_manage_push_page: bad info ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  // The header field is 10 bits wide: a larger index would name another page.
  if (info->push_page_idx > kMaxPushPageIndex) {
    qfe_debug(nullptr, 0, "%s: qfiw_manage_push_page: push page index (0x%x) is more than max 0x%x\n", __func__,
              info->push_page_idx, kMaxPushPageIndex + 1);
    return QFE_ERR_INVALID_PUSH_PAGE_INDEX;
  }
  const UINT64 payload[kCqpWqeQwords] = {0, 0, info->qs_handle};
  return miscCommand(cqp, "%s: qfiw_manage_push_page: bad cqp ptr\n", scratch, payload,
                     place(info->push_page_idx, 9, 0), QFIW_CQP_OP_MANAGE_PUSH_PAGES,
                     "%s: qfiw_manage_push_page: cqp sq ring full\n", post_sq, __func__);
}

qfe_status_code qfiw_cqp_nop(qfiw_cqp* cqp, UINT64 scratch, BOOLEAN post_sq) {
  const UINT64 payload[kCqpWqeQwords] = {};
  return miscCommand(cqp, "%s: qfiw_cqp_nop: bad cqp ptr\n", scratch, payload, 0, QFIW_CQP_OP_NOP,
                     "%s: qfiw_cqp_nop: cqp sq ring full\n", post_sq, __func__);
}

qfe_status_code qfiw_suspend_qp(qfiw_cqp* cqp, UINT64 scratch, UINT32 qp_id, BOOLEAN post_sq) {
  const UINT64 payload[kCqpWqeQwords] = {};
  return miscCommand(cqp, "%s: qfiw_suspend_qp: bad cqp ptr\n", scratch, payload, place(qp_id, 31, 0),
                     QFIW_CQP_OP_SUSPEND_QP, "%s: qfiw_suspend_qp: cqp sq ring full\n", post_sq, __func__);
}

// Unlike the suspend, the resume also names a queue-set handle, so a QP may come back under
// another one than before.
qfe_status_code qfiw_resume_qp(qfiw_cqp* cqp, UINT64 scratch, UINT32 qp_id, UINT16 qs_handle, BOOLEAN post_sq) {
  const UINT64 payload[kCqpWqeQwords] = {0, 0, qs_handle};
  return miscCommand(cqp, "%s: qfiw_resume_qp: bad cqp ptr\n", scratch, payload, place(qp_id, 31, 0),
                     QFIW_CQP_OP_RESUME_QP, "%s: qfiw_resume_qp: cqp sq ring full\n", post_sq, __func__);
}

qfe_status_code qfiw_update_pe_sds(qfiw_cqp* cqp, UINT64 scratch, UINT64 sddata, UINT32 sdcmd, UINT8 hmc_fn_id,
                                   BOOLEAN post_sq) {
  if (!cqpOk(cqp)) {
    qfe_debug(nullptr, 0, "%s: qfiw_update_pe_sds: bad cqp ptr\n", __func__);
    return QFE_ERR_BAD_PTR;
  }
  // Qword 0 has the command in its low 16 bits, qword 1 the descriptor data, and qword 2 the
  // function id in six bits.
  const UINT64 payload[kCqpWqeQwords] = {place(sdcmd, 15, 0), sddata, place(hmc_fn_id, 5, 0)};
  // A full ring is reported by the result alone.
  if (qfiw_ring_full(&cqp->sq_ring)) return QFE_ERR_RING_FULL;
  return miscCommand(cqp, "%s: qfiw_update_pe_sds: bad cqp ptr\n", scratch, payload, 0, QFIW_CQP_OP_UPDATE_PE_SDS,
                     "", post_sq, __func__);
}

// ---- QP control

namespace {

constexpr UINT32 kMaxQpId = 0x3FFFF;
constexpr UINT32 kPfQpDoorbell = 0x4E3000;
constexpr UINT32 kVfQpDoorbell = 0x4E0000;
// VF doorbells lie 16 bytes apart, in contrast to the 4-byte spacing of the registers in qfiw_reg.
constexpr UINT32 kVfQpDoorbellStride = 16;
constexpr UINT8 kSqControlWqeSize = 32;
// These opcodes go on a QP's own send queue and form a different number space from the QFIW_CQP_OP
// values.
constexpr UINT8 kOpRtrWrite = 0;
constexpr UINT8 kOpRtrRead = 1;
constexpr UINT8 kOpLsmm = 3;
constexpr UINT8 kOpFastRegister = 9;
constexpr UINT8 kIwarpQpType = 1;
constexpr UINT8 kStateClosing = 5;

// A protection domain counts as valid only together with its device, so code may go on to pd->dev
// after this.
bool pdOk(const qfiw_pd* pd) { return pd != nullptr && pd->signature == QFIW_PD_SIGNATURE && devOk(pd->dev); }

// Follows QP, protection domain, device and CQP. The commands below reach the control ring by that
// same path, so what is checked is exactly what they use.
bool qpChainOk(const qfiw_qp* qp) {
  return qp != nullptr && qp->qp_uk.signature == QFIW_QP_SIGNATURE && qp->qp_uk.sq_base != nullptr &&
         pdOk(qp->pd) && cqpOk(qp->pd->dev->cqp);
}

// Logs and returns the bad-pointer status in one expression. It serves CQs, SRQs and tags as well
// as QPs; the message must have a single string placeholder, for the caller's name.
qfe_status_code badQp(const char* message, const char* caller) {
  qfe_debug(nullptr, 0, message, caller);
  return QFE_ERR_BAD_PTR;
}

// The fields create, modify and destroy share: the QP, its type, and the
// host context and shadow area in qwords 2 and 5.
UINT64 qpHeader(const qfiw_qp* qp) { return place(qp->qp_uk.qp_id, 31, 0) | place(qp->qp_type, 49, 48); }

// One 32-byte control WQE on the QP's own send queue: the WR id, qwords 0-2,
// and the header with the send polarity last.
qfe_status_code sqControlWqe(qfiw_qp* qp, UINT64 wr_id, UINT64 q0, UINT64 q1, UINT64 q2, UINT64 header) {
  // Writes the request but rings no doorbell, so the engine may not see it until the caller posts.
  // A null slot is reported as too many posted requests.
  UINT32 index = 0;
  UINT64* wqe = qfiw_qp_get_next_send_wqe(&qp->qp_uk, &index, kSqControlWqeSize);
  if (wqe == nullptr) return QFE_ERR_QP_TOOMANY_WRS_POSTED;
  // The id is stored by slot, beside the ring, in the same way as the scratch values of the
  // control QP.
  qp->qp_uk.sq_wrid_array[index] = wr_id;
  put(wqe, 0, q0);
  put(wqe, 1, q1);
  put(wqe, 2, q2);
  // The valid bit goes out with the last qword, so an engine reading early does not find a valid
  // entry with missing contents.
  put(wqe, 3, header | bit(qp->qp_uk.swqe_polarity != 0, kValidBit));
  return QFE_SUCCESS;
}

}  // namespace

// Null while the BAR is not mapped. A PF has one address, and VFs get one each: vf_id 2 gives
// 0x4E0020.
UINT32* qfiw_qp_doorbell(const qfiw_dev* dev) {
  if (dev->hw == nullptr || dev->hw->hw_addr == nullptr) return nullptr;
  const UINT32 offset = dev->is_pf ? kPfQpDoorbell : kVfQpDoorbell + kVfQpDoorbellStride * dev->vf_id;
  return reinterpret_cast<UINT32*>(dev->hw->hw_addr + offset);
}

// Fills the software record of a QP; nothing reaches the engine until qfiw_qp_create. A failure
// part of the way leaves some fields set, so the record must not be used then.
qfe_status_code qfiw_qp_init(qfiw_qp* qp, qfiw_qp_init_info* info) {
  if (qp == nullptr) return badQp("%s: qfiw_qp_init: bad qp ptr\n", __func__);
  if (info == nullptr) return badQp("%s: qfiw_qp_init: bad info ptr\n", __func__);
  if (info->pd == nullptr) return badQp("%s: qfiw_qp_init: bad info->pd ptr\n", __func__);
  if (!devOk(info->pd->dev)) return badQp("%s: qfiw_qp_init: bad info->pd->dev ptr\n", __func__);
  // An SRQ must be fully initialised, and belong to a valid protection domain, before a QP can
  // share it.
  if (info->use_srq) {
    const qfiw_srq* srq = info->srq;
    if (srq == nullptr || srq->srq_uk.signature != QFIW_SRQ_SIGNATURE || srq->srq_uk.rq == nullptr ||
        !pdOk(srq->pd))
      return badQp("%s: qfiw_qp_init: bad srq ptr\n", __func__);
  }
  qfiw_dev* dev = info->pd->dev;
  // With virtual_map set, these two hold first PBL indexes in place of physical addresses, and the
  // range checks below treat them so.
  qp->sq_pa = info->sq_pa;
  qp->rq_pa = info->rq_pa;
  qp->hw_host_ctx_pa = info->host_ctx_pa;
  qp->q2_pa = info->q2_pa;
  qp->shadow_area_pa = info->shadow_area_pa;
  qp->q2_buf = info->q2;
  qp->pd = info->pd;
  qp->dev = dev;
  qp->hw_host_ctx = info->host_ctx;

  // Writes into the caller's init info: any doorbell pointer the caller put there is replaced.
  info->qp_uk_init_info.wqe_alloc_reg = qfiw_qp_doorbell(dev);
  // Must run before the encodings further down, which read the ring size and fragment count from
  // qp_uk.
  qfe_status_code status = qfiw_qp_uk_init(&qp->qp_uk, &info->qp_uk_init_info);
  if (status != QFE_SUCCESS) {
    qfe_debug(nullptr, 0, "%s: qfiw_qp_init:qfiw_qp_uk_init failed status 0x%x\n", __func__, status);
    return status;
  }
  qp->virtual_map = info->virtual_map;
  if (info->virtual_map) {
    UINT32 count = 0;
    // No HMC info counts as no PBLEs, so every index is then refused by the tests below.
    if (!pbleCount(dev, &count)) count = 0;
    if (info->sq_pa >= count) {
      qfe_debug(nullptr, 0, "%s: qfiw_qp_init: Invalid sq first_pm_pbl_idx 0x%llx\n", __func__,
                static_cast<unsigned long long>(info->sq_pa));
      return QFE_ERR_INVALID_PBLE_INDEX;
    }
    if (info->rq_pa >= count) {
      qfe_debug(nullptr, 0, "%s: qfiw_qp_init: Invalid rq first_pm_pbl_idx 0x%llx\n", __func__,
                static_cast<unsigned long long>(info->rq_pa));
      return QFE_ERR_INVALID_PBLE_INDEX;
    }
  }
  qp->llp_stream_handle = reinterpret_cast<void*>(~uintptr_t{0});
  qp->qp_type = kIwarpQpType;
  qp->hw_sq_size = qfiw_get_encoded_wqe_size(qp->qp_uk.sq_ring.size, FALSE);
  qp->use_srq = info->use_srq;
  if (info->use_srq) {
    // With a shared queue the QP has no receive ring of its own, so no receive size is encoded.
    qp->srq = info->srq;
  } else {
    qp->srq = nullptr;
    UINT8 wqe_size = 0;
    status = qfiw_fragcnt_to_wqesize(qp->qp_uk.max_rq_frag_cnt, &wqe_size);
    if (status != QFE_SUCCESS) return status;
    // The receive ring is measured in 32-byte units: 64-byte entries in a queue of 128 make 256
    // units, and that encodes as 6.
    qp->hw_rq_size = qfiw_get_encoded_wqe_size(wqe_size / 32u * qp->qp_uk.rq_size, FALSE);
  }
  qp->sq_tph_val = info->sq_tph_val;
  qp->rq_tph_val = info->rq_tph_val;
  qp->sq_tph_en = info->sq_tph_en;
  qp->rq_tph_en = info->rq_tph_en;
  qp->rcv_tph_en = info->rcv_tph_en;
  qp->xmit_tph_en = info->xmit_tph_en;
  // The queue set and exception queue come from the device and not from the caller, so the device
  // must have been initialised with the right ones.
  qp->qs_handle = dev->qs_handle;
  qp->exception_lan_queue = dev->exception_lan_queue;
  return QFE_SUCCESS;
}

// Fills the host context image in memory and posts nothing. The engine gets the image's address
// with the create or modify command, so this has to run before either. Qwords of a part marked
// invalid are not written, so the buffer should be cleared beforehand.
qfe_status_code qfiw_qp_setctx(qfiw_qp* qp, UINT64* qp_ctx, qfiw_qp_host_ctx_info* info) {
  if (qp_ctx == nullptr) return badQp("%s: qfiw_qp_setctx: bad qp_ctx ptr\n", __func__);
  if (info == nullptr) return badQp("%s: qfiw_qp_setctx: bad info ptr\n", __func__);
  // A part's pointer may be null as long as its valid flag is clear; the flag, not the pointer,
  // decides whether the part is used.
  if (info->iwarp_info_valid && info->iwarp_info == nullptr)
    return badQp("%s: qfiw_qp_setctx: bad iwarp_info ptr\n", __func__);
  if (info->tcp_info_valid && info->tcp_info == nullptr)
    return badQp("%s: qfiw_qp_setctx: bad tcp_info ptr\n", __func__);
  if (qp == nullptr) return badQp("%s: qfiw_qp_setctx: bad qp ptr\n", __func__);

  put(qp_ctx, 1, qp->sq_pa);
  put(qp_ctx, 2, qp->rq_pa);
  put(qp_ctx, 17, place(info->rcv_cq_num, 63, 32) | place(info->send_cq_num, 15, 0));
  put(qp_ctx, 21, info->qp_compl_ctx);
  put(qp_ctx, 22, place(qp->sq_tph_val, 7, 0) | place(qp->rq_tph_val, 15, 8) | place(qp->qs_handle, 25, 16) |
                      place(qp->exception_lan_queue, 43, 32));

  // Qwords 0, 3 and 7 mix bits from the QP, the iWARP part and the TCP part, so they are gathered
  // in variables and stored once at the end.
  UINT64 q0 = place(qp->qp_uk.rq_wqe_size, 9, 8) | bit(qp->rcv_tph_en, 28) | bit(qp->xmit_tph_en, 29) |
              bit(qp->rq_tph_en, 30) | bit(qp->sq_tph_en, 31) | place(info->push_page_idx, 39, 32) |
              bit(info->push_mode_en, 47);
  UINT64 q3 = place(qp->hw_rq_size, 11, 8) | place(qp->hw_sq_size, 15, 12);
  UINT64 q7 = 0;
  if (info->iwarp_info_valid) {
    const qfiwarp_offload_info& iw = *info->iwarp_info;
    put(qp_ctx, 18, qp->q2_pa);
    // The SRQ id is included just when use_srq is set, so a leftover id is not passed on.
    put(qp_ctx, 19, place(iw.last_byte_sent, 7, 0) | (iw.use_srq ? place(iw.srq_id, 39, 32) : 0));
    put(qp_ctx, 20, place(iw.ord_size, 5, 0) | place(iw.ird_size, 17, 16) | bit(iw.wr_rdresp_en, 20) |
                        bit(iw.rd_enable, 21) | bit(iw.snd_mark_en, 22) | bit(iw.bind_en, 23) |
                        bit(iw.fast_reg_en, 24) | bit(iw.priv_mode_en, 25) | bit(iw.lsmm_present, 26) |
                        bit(iw.adjust_for_lsmm, 27) | place(iw.iwarp_mode, 28, 28) | bit(iw.rcv_mark_en, 29) |
                        bit(iw.align_hdrs, 30) | bit(iw.rcv_no_mpa_crc, 31) | place(iw.rcv_mark_offset, 41, 33) |
                        place(iw.snd_mark_offset, 56, 48));
    q0 |= place(iw.ddp_ver, 1, 0) | bit(iw.use_srq, 6) | place(iw.rdmap_ver, 63, 62);
    q7 |= place(iw.pd_id, 62, 48);
  }
  if (info->tcp_info_valid) {
    const qfiw_tcp_offload_info& t = *info->tcp_info;
    // The four words of an IP address take two qwords, words 0 and 1 in the later one. Local
    // addresses follow the same pattern in qwords 23 and 24.
    put(qp_ctx, 4, UINT64{t.dest_ip_addr2} << 32 | t.dest_ip_addr3);
    put(qp_ctx, 5, UINT64{t.dest_ip_addr0} << 32 | t.dest_ip_addr1);
    put(qp_ctx, 6, place(t.snd_mss, 29, 16) | place(t.vlan_tag, 47, 32) | place(t.arp_idx, 59, 48));
    put(qp_ctx, 8, place(t.keepalive_timer_max_probes, 23, 16) | place(t.keep_alive_interval, 31, 24));
    put(qp_ctx, 9, UINT64{t.time_stamp_age} << 32 | t.time_stamp_recent);
    put(qp_ctx, 10, UINT64{t.snd_wnd} << 32 | t.snd_nxt);
    put(qp_ctx, 11, UINT64{t.rcv_wnd} << 32 | t.rcv_nxt);
    put(qp_ctx, 12, UINT64{t.snd_una} << 32 | t.snd_max);
    put(qp_ctx, 13, UINT64{t.rtt_var} << 32 | t.srtt);
    put(qp_ctx, 14, UINT64{t.cwnd} << 32 | t.ss_thresh);
    put(qp_ctx, 15, UINT64{t.snd_wl2} << 32 | t.snd_wl1);
    put(qp_ctx, 16, place(t.max_snd_window, 31, 0) | place(t.rexmit_thresh, 53, 48));
    put(qp_ctx, 23, UINT64{t.local_ipaddr2} << 32 | t.local_ipaddr3);
    put(qp_ctx, 24, UINT64{t.local_ipaddr0} << 32 | t.local_ipaddr1);
    q0 |= bit(t.snap, 2) | bit(t.ipv4, 3) | bit(t.no_nagle, 4) | bit(t.insert_vlan_tag, 5) | bit(t.time_stamp, 7) |
          bit(t.insert_l2tag2, 11) | place(t.cwnd_inc_limit, 13, 12) | bit(t.drop_ooo_seg, 15) |
          place(t.dup_ack_thresh, 18, 16) | place(t.dis_vlan_checks, 21, 19);
    q3 |= place(t.ttl, 7, 0) | place(t.src_mac_addr_idx, 22, 16) | bit(t.avoid_stretch_ack, 23) |
          place(t.tos, 31, 24) | place(t.src_port, 47, 32) | place(t.dst_port, 63, 48);
    q7 |= place(t.flow_label, 19, 0) | bit(t.wscale, 20) | bit(t.keep_alive, 21) | bit(t.ignore_tcp_opt, 22) |
          bit(t.ignore_tcp_uns_opt, 23) | place(t.tcp_state, 31, 28) | place(t.rcv_wscale, 35, 32) |
          place(t.snd_wscale, 43, 40);
  }
  // Stored last, after both optional parts have added their bits; an earlier store would lose
  // them.
  put(qp_ctx, 0, q0);
  put(qp_ctx, 3, q3);
  put(qp_ctx, 7, q7);
  return QFE_SUCCESS;
}

qfe_status_code qfiw_qp_create(qfiw_qp* qp, qfiw_create_qp_info* info, UINT64 scratch, BOOLEAN post_sq) {
  if (!qpChainOk(qp)) return badQp("%s: qfiw_qp_create: bad qp ptr\n", __func__);
  if (info == nullptr) return badQp("%s: qfiw_qp_create: bad info ptr\n", __func__);
  // Id 0 is refused, and ids run up to 0x3FFFF, the largest 18-bit value.
  if (qp->qp_uk.qp_id == 0 || qp->qp_uk.qp_id > kMaxQpId) {
    qfe_debug(nullptr, 0, "%s: qfiw_qp_create: invalid qp id 0x%x\n", __func__, qp->qp_uk.qp_id);
    return QFE_ERR_INVALID_QP_ID;
  }
  // The context goes by physical address, so qfiw_qp_setctx must have filled it before the command
  // is posted, and it has to stay in place while the engine uses it.
  const UINT64 payload[kCqpWqeQwords] = {0, 0, qp->hw_host_ctx_pa, 0, 0, qp->shadow_area_pa};
  const UINT64 header = qpHeader(qp) | bit(info->ord_valid, 42) | bit(info->tcp_ctx_valid, 43) |
                        bit(qp->virtual_map, 45) | bit(info->cq_num_valid, 47) | bit(info->static_rsrc, 53) |
                        bit(info->arp_cache_idx_valid, 59) | place(info->next_iwarp_state, 62, 60);
  return writeAndPost(qp->pd->dev->cqp, scratch, payload, header, QFIW_CQP_OP_CREATE_QP,
                      "%s: qfiw_qp_create: cqp sq ring full\n", post_sq, __func__);
}

qfe_status_code qfiw_qp_modify(qfiw_qp* qp, qfiw_modify_qp_info* info, UINT64 scratch, BOOLEAN post_sq) {
  if (!qpChainOk(qp)) return badQp("%s: qfiw_qp_modify: bad qp ptr\n", __func__);
  if (info == nullptr) return badQp("%s: qfiw_qp_modify: bad info ptr\n", __func__);
  // The two "don't send" requests count only on a move to the closing state, number 5. On any
  // other transition they are dropped silently.
  const bool closing = info->next_iwarp_state == kStateClosing;
  // Qword 1 carries the new MSS and the terminate length even if they are unused; mss_change in
  // bit 52 says whether the MSS applies.
  const UINT64 payload[kCqpWqeQwords] = {
      0, place(info->new_mss, 45, 32) | place(info->termlen, 51, 48), qp->hw_host_ctx_pa, 0, 0, qp->shadow_area_pa};
  const UINT64 header = qpHeader(qp) | bit(info->ord_valid, 42) | bit(info->tcp_ctx_valid, 43) |
                        bit(info->cached_var_valid, 44) | bit(qp->virtual_map, 45) | bit(info->cq_num_valid, 47) |
                        bit(info->mss_change, 52) | bit(info->static_rsrc, 53) | bit(info->remove_hash_idx, 55) |
                        bit(closing && info->dont_send_fin, 56) | bit(closing && info->dont_send_term, 57) |
                        bit(info->reset_tcp_conn, 58) | bit(info->arp_cache_idx_valid, 59) |
                        place(info->next_iwarp_state, 62, 60);
  return writeAndPost(qp->pd->dev->cqp, scratch, payload, header, QFIW_CQP_OP_MODIFY_QP,
                      "%s: qfiw_qp_modify: cqp sq ring full\n", post_sq, __func__);
}

qfe_status_code qfiw_qp_destroy(qfiw_qp* qp, UINT64 scratch, BOOLEAN remove_hash_idx, BOOLEAN ignore_mw_bnd,
                                BOOLEAN post_sq) {
  if (!qpChainOk(qp)) return badQp("%s: qfiw_qp_destroy: bad qp ptr\n", __func__);
  const UINT64 payload[kCqpWqeQwords] = {0, 0, qp->hw_host_ctx_pa, 0, 0, qp->shadow_area_pa};
  const UINT64 header = qpHeader(qp) | bit(ignore_mw_bnd, 54) | bit(remove_hash_idx, 55);
  // A written command counts as success even when the doorbell is left to the caller, so the QP
  // leaves the registry at that point and not on completion.
  qfe_status_code status = writeAndPost(qp->pd->dev->cqp, scratch, payload, header, QFIW_CQP_OP_DESTROY_QP,
                                        "%s: qfiw_qp_destroy: cqp sq ring full\n", post_sq, __func__);
  // On its way out: completions that still name it are no longer followed.
  if (status == QFE_SUCCESS) qfiw_unregister_qp(&qp->pd->dev->dev_uk, &qp->qp_uk);
  return status;
}

qfe_status_code qfiw_qp_flush_wqes(qfiw_qp* qp, qfiw_qp_flush_info* info, UINT64 scratch, BOOLEAN post_sq) {
  if (!qpChainOk(qp)) return badQp("%s: qfiw_qp_flush_wqes: bad qp ptr\n", __func__);
  if (info == nullptr) return badQp("%s: qfiw_qp_flush_wqes: bad info ptr\n", __func__);
  // Each queue is flushed at most once. If both are asked for and the receive queue was done
  // before, just the send queue goes out. With nothing left to do, the call succeeds without a
  // command.
  const bool flush_rq = info->rq && !qp->flush_rq;
  const bool flush_sq = info->sq && !qp->flush_sq;
  if (!flush_rq && !flush_sq) return QFE_SUCCESS;
  UINT64 codes = 0;
  // The caller's codes are sent just for the queues flushed this time: the receive pair in the low
  // half, the send pair in the high half.
  if (info->userflushcode) {
    if (flush_rq) codes |= place(info->rq_minor_code, 15, 0) | place(info->rq_major_code, 31, 16);
    if (flush_sq) codes |= place(info->sq_minor_code, 47, 32) | place(info->sq_major_code, 63, 48);
  }
  // The event code and source are meaningful only with generate_ae, which header bit 59 repeats.
  const UINT64 ae = info->generate_ae ? place(info->ae_code, 15, 0) | place(info->ae_source, 19, 16) : 0;
  const UINT64 payload[kCqpWqeQwords] = {0, ae, codes};
  const UINT64 header = place(qp->qp_uk.qp_id, 31, 0) | bit(info->generate_ae, 59) | bit(info->userflushcode, 60) |
                        bit(flush_sq, 61) | bit(flush_rq, 62);
  qfe_status_code status = writeAndPost(qp->pd->dev->cqp, scratch, payload, header, QFIW_CQP_OP_FLUSH_WQES,
                                        "%s: qfiw_qp_flush_wqes: cqp sq ring full\n", post_sq, __func__);
  // Marked only once the command is written: a refused flush may be retried.
  if (status == QFE_SUCCESS) {
    if (flush_rq) qp->flush_rq = TRUE;
    if (flush_sq) qp->flush_sq = TRUE;
  }
  return status;
}

// Works from a QP number and needs no QP record. The context lands at info->buf_pa, so that buffer
// has to stay valid until the command completes.
qfe_status_code qfiw_qp_upload_context(qfiw_dev* dev, qfiw_upload_context_info* info, UINT64 scratch,
                                       BOOLEAN post_sq) {
  if (dev == nullptr) return QFE_ERR_BAD_PTR;
  if (info == nullptr) return badQp("%s: qfiw_qp_upload_context: bad info ptr\n", __func__);
  if (!cqpOk(dev->cqp)) return badQp("%s: qfiw_qp_upload_context: bad cqp ptr\n", __func__);
  const UINT64 payload[kCqpWqeQwords] = {0, 0, info->buf_pa};
  const UINT64 header = place(info->qp_id, 17, 0) | place(info->qp_type, 51, 48) | bit(info->raw_format, 61) |
                        bit(info->freeze_qp, 62);
  return writeAndPost(dev->cqp, scratch, payload, header, QFIW_CQP_OP_UPLOAD_CONTEXT,
                      "%s: qfiw_qp_upload_context: cqp sq ring full\n", post_sq, __func__);
}

// Queues an empty request: a read with opcode 1 or a write with opcode 0. The caller rings the
// QP's doorbell afterwards.
qfe_status_code qfiw_qp_send_rtr(qfiw_qp* qp, BOOLEAN read) {
  if (!qpChainOk(qp)) return badQp("%s: qfiw_qp_send_rtr: bad qp ptr\n", __func__);
  return sqControlWqe(qp, 0, 0, 0, 0, place(read ? kOpRtrRead : kOpRtrWrite, 37, 32));
}

// The request names the buffer by address and does not copy it, so the buffer must remain until
// the send is done. Qword 1 holds the tag in its upper half and the size in its lower half.
qfe_status_code qfiw_qp_send_lsmm(qfiw_qp* qp, void* lsmm_buf, UINT32 size, UINT32 stag) {
  if (!qpChainOk(qp)) return badQp("%s: qfiw_qp_send_lsmm: bad qp ptr\n", __func__);
  if (lsmm_buf == nullptr) return badQp("%s: qfiw_qp_send_lsmm: bad lsmm_buf ptr\n", __func__);
  return sqControlWqe(qp, 0, address(lsmm_buf), UINT64{stag} << 32 | size, 0,
                      place(kOpLsmm, 37, 32) | bit(true, 59) | bit(true, 58));
}

// Like the call above with the tag half of qword 1 left zero.
qfe_status_code qfiw_qp_send_lsmm_nostag(qfiw_qp* qp, void* lsmm_buf, UINT32 size) {
  if (!qpChainOk(qp)) return badQp("%s: qfiw_qp_send_lsmm_nostag: bad qp ptr\n", __func__);
  if (lsmm_buf == nullptr) return badQp("%s: qfiw_qp_send_lsmm_nostag: bad lsmm_buf ptr\n", __func__);
  return sqControlWqe(qp, 0, address(lsmm_buf), size, 0, place(kOpLsmm, 37, 32) | bit(true, 59) | bit(true, 58));
}

// Registers memory through the QP's own send queue, so it is ordered with the QP's other work and
// completes there, not through the CQP.
qfe_status_code qfiw_mr_fast_register(qfiw_qp* qp, qfiw_fast_reg_stag_info* info, BOOLEAN post_sq) {
  if (!qpChainOk(qp)) return badQp("%s: qfiw_mr_fast_register: bad qp ptr\n", __func__);
  if (info == nullptr) return badQp("%s: qfiw_mr_fast_register: bad info ptr\n", __func__);
  // Tags based on a virtual address start at that address, others at a byte offset. The header
  // carries the same choice in bit 53.
  const UINT64 base = info->addr_type == QFIW_ADDR_TYPE_VA_BASED ? address(info->va) : info->fbo;
  const UINT64 header = place(info->stag_key, 7, 0) | place(info->stag_idx, 31, 8) |
                        place(kOpFastRegister, 37, 32) | place(info->chunk_size, 45, 44) |
                        place(info->page_size, 47, 46) | place(info->access_rights, 52, 48) |
                        place(info->addr_type, 53, 53) | bit(info->read_fence, 60) | bit(info->local_fence, 61) |
                        bit(info->signaled, 62);
  qfe_status_code status =
      sqControlWqe(qp, info->wr_id, base, place(info->first_pm_pbl_index, 11, 0),
                   UINT64{info->first_pm_pbl_index} << 48 | info->total_len, header);
  if (status != QFE_SUCCESS) {
    qfe_debug(nullptr, 0, "%s: qfiw_mr_fast_register: sq is full\n", __func__);
    return status;
  }
  // Leaving the doorbell out lets the caller queue further requests and publish them together.
  if (post_sq) qfiw_qp_post_wr(&qp->qp_uk);
  return QFE_SUCCESS;
}

// Uses up one send slot and clears its four qwords. No WR id is stored and no valid bit is added
// here; the QP is not checked either, so the caller must pass an initialised one.
qfe_status_code qfiw_fill_sq_wqe_index0(qfiw_qp* qp) {
  UINT32 index = 0;
  UINT64* wqe = qfiw_qp_get_next_send_wqe(&qp->qp_uk, &index, kSqControlWqeSize);
  if (wqe == nullptr) return QFE_ERR_QP_TOOMANY_WRS_POSTED;
  for (UINT32 i = 0; i < 4; ++i) put(wqe, i, 0);
  return QFE_SUCCESS;
}

// ---- Ordinary CQs

namespace {

constexpr UINT32 kMaxCqId = 0x1FFFF;
constexpr UINT32 kPfCqDoorbell = 0x4C4200;
constexpr UINT32 kVfCqDoorbell = 0x4C1000;
constexpr UINT32 kVfCqDoorbellStride = 16;
constexpr UINT8 kOrdinaryCqType = 1;

// The fields every CQ command carries: record, shadow area, CEQ binding.
UINT64 cqHeader(const qfiw_cq* cq, UINT32 ceq_id, bool ceq_valid, bool virtual_map, UINT8 chunk) {
  // The CEQ binding and mapping are arguments so that modify can pass the values it has just
  // worked out, while create and destroy pass what the record holds.
  return place(cq->cq_uk.cq_id, 31, 0) | (ceq_valid ? place(ceq_id, 30, 24) : 0) | place(chunk, 45, 44) |
         bit(virtual_map, 47) | bit(cq->ceqe_mask, 48) | bit(ceq_valid, 49) | bit(cq->tph_en, 60) |
         bit(cq->cq_uk.avoid_mem_cflct, 61);
}

}  // namespace

// The same rule as for the QP doorbell, with its own offsets: vf_id 1 gives 0x4C1010, and an
// unmapped BAR gives null.
UINT32* qfiw_cq_doorbell(const qfiw_dev* dev) {
  if (dev->hw == nullptr || dev->hw->hw_addr == nullptr) return nullptr;
  const UINT32 offset = dev->is_pf ? kPfCqDoorbell : kVfCqDoorbell + kVfCqDoorbellStride * dev->vf_id;
  return reinterpret_cast<UINT32*>(dev->hw->hw_addr + offset);
}

qfe_status_code qfiw_cq_init(qfiw_cq* cq, qfiw_cq_init_info* info) {
  if (cq == nullptr) return badQp("%s: qfiw_cq_init: bad cq ptr\n", __func__);
  if (info == nullptr) return badQp("%s: qfiw_cq_init: bad info ptr\n", __func__);
  if (!devOk(info->dev)) return badQp("%s: qfiw_cq_init: bad info->dev ptr\n", __func__);
  // Checked before the record is touched, so a bad index leaves the CQ as it was.
  qfe_status_code status = checkPbleIndex(info->dev, info->virtual_map, info->first_pm_pbl_idx,
                                          "%s: qfiw_cq_init: Invalid first_pm_pbl_idx 0x%x\n", __func__);
  if (status != QFE_SUCCESS) return status;
  cq->cq_pa = info->cq_base_pa;
  cq->dev = info->dev;
  cq->ceq_id = info->ceq_id;
  // Doorbell and device pointer are written into the caller's info, over whatever it held, because
  // qfiw_cq_uk_init takes them from there.
  info->cq_uk_init_info.cqe_alloc_reg = qfiw_cq_doorbell(info->dev);
  // Entries the CEQ reads back may name this CQ only once it is registered.
  info->cq_uk_init_info.dev_uk = &info->dev->dev_uk;
  status = qfiw_cq_uk_init(&cq->cq_uk, &info->cq_uk_init_info);
  if (status != QFE_SUCCESS) {
    qfe_debug(nullptr, 0, "%s: qfiw_cq_init: qfiw_cq_uk_init failed status x%x\n", __func__, status);
    return status;
  }
  cq->virtual_map = info->virtual_map;
  cq->pbl_chunk_size = info->pbl_chunk_size;
  cq->ceqe_mask = info->ceqe_mask;
  cq->shadow_area_pa = info->shadow_area_pa;
  cq->shadow_read_threshold = info->shadow_read_threshold;
  cq->ceq_id_valid = info->ceq_id_valid;
  cq->tph_en = info->tph_en;
  cq->tph_val = info->tph_val;
  cq->first_pm_pbl_idx = info->first_pm_pbl_idx;
  cq->cq_type = kOrdinaryCqType;
  cq->pbl_list = nullptr;
  // Registered last: a CQ whose init failed never gets on the list from here, so no event can lead
  // to a half-filled record.
  qfiw_register_cq(info->dev, cq);
  return QFE_SUCCESS;
}

qfe_status_code qfiw_cq_create(qfiw_cq* cq, UINT64 scratch, BOOLEAN check_overflow, BOOLEAN post_sq) {
  if (!cqChainOk(cq)) return badQp("%s: qfiw_cq_create: bad cq ptr\n", __func__);
  if (cq->cq_uk.cq_id > kMaxCqId) {
    qfe_debug(nullptr, 0, "%s: qfiw_cq_create: invalid cq_id 0x%x\n", __func__, cq->cq_uk.cq_id);
    return QFE_ERR_INVALID_CQ_ID;
  }
  // CEQ ids run 0 to 255: 256 would name a queue past the device's table.
  if (cq->ceq_id >= QFIW_MAX_CEQS) {
    qfe_debug(nullptr, 0, "%s: qfiw_cq_create: invalid ceq_id 0x%x\n", __func__, cq->ceq_id);
    return QFE_ERR_INVALID_CEQ_ID;
  }
  // The halved record address in qword 1 is what events carry back to qfiw_process_ceq. Qword 4 or
  // qword 6 locates the buffer, depending on virtual_map, and the other one is zero.
  const UINT64 payload[kCqpWqeQwords] = {cq->cq_uk.cq_size,
                                         address(cq) >> 1,
                                         place(cq->shadow_read_threshold, 17, 0),
                                         0,
                                         cq->virtual_map ? 0 : cq->cq_pa,
                                         cq->shadow_area_pa,
                                         cq->virtual_map ? cq->first_pm_pbl_idx : 0,
                                         cq->tph_val};
  const UINT64 header = cqHeader(cq, cq->ceq_id, cq->ceq_id_valid, cq->virtual_map, cq->pbl_chunk_size) |
                        bit(check_overflow, 46);
  return writeAndPost(cq->dev->cqp, scratch, payload, header, QFIW_CQP_OP_CREATE_CQ,
                      "%s: qfiw_cq_create: cqp sq ring full\n", post_sq, __func__);
}

// Once the destroy is written, the CQ leaves the registry, and events that still name it are
// refused by qfiw_process_ceq. Keep the record's memory until the completion has been seen.
qfe_status_code qfiw_cq_destroy(qfiw_cq* cq, UINT64 scratch, BOOLEAN post_sq) {
  if (!cqChainOk(cq)) return badQp("%s: qfiw_cq_destroy: bad cq ptr\n", __func__);
  const UINT64 payload[kCqpWqeQwords] = {cq->cq_uk.cq_size, address(cq) >> 1, 0, 0, 0, cq->shadow_area_pa,
                                         cq->virtual_map ? cq->first_pm_pbl_idx : 0};
  const UINT64 header = cqHeader(cq, cq->ceq_id, cq->ceq_id_valid, cq->virtual_map, cq->pbl_chunk_size);
  qfe_status_code status = writeAndPost(cq->dev->cqp, scratch, payload, header, QFIW_CQP_OP_DESTROY_CQ,
                                        "%s: qfiw_cq_destroy: cqp sq ring full\n", post_sq, __func__);
  if (status == QFE_SUCCESS) qfiw_unregister_cq(cq->dev, cq);
  return status;
}

// Works out the CQ's new settings from what the caller changes and what the record holds, stores
// them in the record and sends the whole set, changed or not.
qfe_status_code qfiw_cq_modify(qfiw_cq* cq, qfiw_modify_cq_info* info, UINT64 scratch, BOOLEAN post_sq) {
  if (!cqChainOk(cq)) return badQp("%s: qfiw_cq_modify: bad cq ptr\n", __func__);
  if (info == nullptr) return badQp("%s: qfiw_cq_modify: bad info ptr\n", __func__);
  if (info->ceq_valid && info->ceq_id >= QFIW_MAX_CEQS) {
    qfe_debug(nullptr, 0, "%s: qfiw_cq_modify: invalid ceq_id 0x%x\n", __func__, info->ceq_id);
    return QFE_ERR_INVALID_CEQ_ID;
  }
  // The index is examined for a resize only, since otherwise no new PBL is announced.
  if (info->cq_resize) {
    qfe_status_code status = checkPbleIndex(cq->dev, info->virtual_map, info->first_pm_pbl_idx,
                                            "%s: qfiw_cq_modify: Invalid first_pm_pbl_idx 0x%x\n", __func__);
    if (status != QFE_SUCCESS) return status;
  }
  // A full ring leaves the CQ as it was.
  if (qfiw_ring_full(&cq->dev->cqp->sq_ring)) {
    qfe_debug(nullptr, 0, "%s: qfiw_cq_modify: cqp sq ring full\n", __func__);
    return QFE_ERR_RING_FULL;
  }
  // These three come from info even without a resize, so the caller has to fill in the present
  // values when it does not want to change them.
  cq->pbl_list = info->pbl_list;
  cq->cq_pa = info->cq_pa;
  cq->first_pm_pbl_idx = info->first_pm_pbl_idx;

  const UINT32 size = info->cq_resize ? info->cq_size : cq->cq_uk.cq_size;
  UINT32 ceq_id = 0;
  bool ceq_valid = false;
  // A change with ceq_valid clear detaches the CQ from its event queue. Without a change the
  // present binding, if there is one, is repeated.
  if (info->ceq_change) {
    ceq_id = info->ceq_id;
    ceq_valid = info->ceq_valid;
  } else if (cq->ceq_id_valid) {
    ceq_id = cq->ceq_id;
    ceq_valid = true;
  }
  const bool virtual_map = info->cq_resize ? info->virtual_map : cq->virtual_map;
  UINT8 chunk = 0;
  UINT32 first = 0;
  // For a contiguous buffer both PBL values stay 0, even if info holds others.
  if (virtual_map) {
    chunk = info->cq_resize ? info->pbl_chunk_size : cq->pbl_chunk_size;
    first = info->cq_resize ? info->first_pm_pbl_idx : cq->first_pm_pbl_idx;
  }
  const bool check_overflow = info->check_overflow_change ? info->check_overflow : cq->check_overflow;

  // The record is updated before the command is written. The ring was found to have room above, so
  // the write does not fail for lack of a slot, and record and command agree.
  cq->virtual_map = virtual_map;
  cq->ceq_id_valid = ceq_valid;
  cq->ceq_id = ceq_id;
  cq->cq_uk.cq_size = size;
  cq->pbl_chunk_size = chunk;
  cq->first_pm_pbl_idx = first;
  cq->check_overflow = check_overflow;

  const UINT64 payload[kCqpWqeQwords] = {size,
                                         address(cq) >> 1,
                                         place(info->shadow_read_threshold, 17, 0),
                                         0,
                                         virtual_map ? 0 : cq->cq_pa,
                                         cq->shadow_area_pa,
                                         virtual_map ? first : 0,
                                         cq->tph_val};
  // Bit 43 tells the engine to take the new size and buffer.
  const UINT64 header = cqHeader(cq, ceq_id, ceq_valid, virtual_map, chunk) | bit(info->cq_resize, 43) |
                        bit(check_overflow, 46);
  return writeAndPost(cq->dev->cqp, scratch, payload, header, QFIW_CQP_OP_MODIFY_CQ,
                      "%s: qfiw_cq_modify: cqp sq ring full\n", post_sq, __func__);
}

// ---- SRQs

namespace {

// Reaches the CQP through the SRQ's protection domain, the same path the SRQ commands use.
bool srqChainOk(const qfiw_srq* srq) {
  return srq != nullptr && srq->srq_uk.signature == QFIW_SRQ_SIGNATURE && srq->srq_uk.rq != nullptr &&
         pdOk(srq->pd) && cqpOk(srq->pd->dev->cqp);
}

}  // namespace

qfe_status_code qfiw_srq_init(qfiw_srq* srq, qfiw_srq_init_info* info) {
  if (srq == nullptr) return badQp("%s: qfiw_srq_init: bad srq ptr\n", __func__);
  if (info == nullptr) return badQp("%s: qfiw_srq_init: bad info ptr\n", __func__);
  // A bad domain has its own status here, not the bad-pointer one used for QPs.
  if (!pdOk(info->pd)) {
    qfe_debug(nullptr, 0, "%s: qfiw_srq_init: invalid info->pd\n", __func__);
    return QFE_ERR_INVALID_PD_ID;
  }
  qfe_status_code status = qfiw_srq_uk_init(&srq->srq_uk, &info->srq_uk_init_info);
  if (status != QFE_SUCCESS) return status;
  srq->srq_id = info->srq_id;
  srq->shadow_area_pa = info->shadow_area_pa;
  srq->srq_ctx = info->srq_ctx;
  srq->pd = info->pd;
  srq->srq_limit = info->srq_limit;
  srq->tph_val = info->tph_val;
  srq->tph_en = info->tph_en;
  srq->arm_limit_event = info->arm_limit_event;
  srq->virtual_map = info->virtual_map;
  // Exactly one of PBL index and physical address survives and the other is set to zero, which
  // lets the create command send both without a condition.
  if (info->virtual_map) {
    srq->leaf_pbl_size = info->leaf_pbl_size;
    srq->first_pm_pbl_idx = info->first_pm_pbl_idx;
    srq->rq_pa = 0;
    // Runs after the fields are stored, so a refused index leaves a partly filled record that must
    // not be used.
    status = checkPbleIndex(info->pd->dev, TRUE, info->first_pm_pbl_idx,
                            "%s: qfiw_srq_init: Invalid first_pm_pbl_idx 0x%x\n", __func__);
    if (status != QFE_SUCCESS) return status;
  } else {
    srq->leaf_pbl_size = 0;
    srq->first_pm_pbl_idx = 0;
    srq->rq_pa = info->rq_pa;
  }
  // Encodes the queue's element count as a power of two: 64 entries give 4.
  srq->hw_rq_size = qfiw_get_encoded_wqe_size(srq->srq_uk.rq_size, FALSE);
  return QFE_SUCCESS;
}

qfe_status_code qfiw_srq_create(qfiw_srq* srq, UINT64 scratch, BOOLEAN post_sq) {
  if (!srqChainOk(srq)) return badQp("%s: qfiw_srq_create: bad srq ptr\n", __func__);
  // Qword 0 packs the encoded queue size, the entry size in bits 6:4 and the limit in bits 43:32.
  // The protection domain id goes in qword 2, not in the header.
  const UINT64 payload[kCqpWqeQwords] = {
      srq->hw_rq_size | place(srq->srq_uk.rq_wqe_size, 6, 4) | place(srq->srq_limit, 43, 32),
      srq->srq_ctx,
      place(srq->pd->pd_id, 30, 16),
      0,
      srq->rq_pa,
      srq->shadow_area_pa,
      srq->first_pm_pbl_idx,
      srq->tph_val};
  const UINT64 header = place(srq->srq_id, 31, 0) | place(srq->leaf_pbl_size, 45, 44) | bit(srq->virtual_map, 47) |
                        bit(srq->tph_en, 60) | bit(srq->arm_limit_event, 61);
  return writeAndPost(srq->pd->dev->cqp, scratch, payload, header, QFIW_CQP_OP_CREATE_SRQ,
                      "%s: qfiw_srq_create: cqp sq ring full\n", post_sq, __func__);
}

qfe_status_code qfiw_srq_modify(qfiw_srq* srq, qfiw_srq_modify_info* info, UINT64 scratch, BOOLEAN post_sq) {
  if (!srqChainOk(srq)) return badQp("%s: qfiw_srq_modify: bad srq ptr\n", __func__);
  if (info == nullptr) return badQp("%s: qfiw_srq_modify: bad info ptr\n", __func__);
  if (info->modify_srq_limit) {
    // The limit must stay below the queue size: with 64 entries, 0 to 63 are allowed.
    if (info->new_srq_limit >= srq->srq_uk.rq_size) {
      qfe_debug(nullptr, 0, "%s: qfiw_srq_modify: new_srq_limit 0x%x is more than rq_size 0x%x\n", __func__,
                info->new_srq_limit, srq->srq_uk.rq_size);
      return QFE_ERR_INVALID_SRQ_ARM_LIMIT;
    }
    srq->srq_limit = info->new_srq_limit;
  }
  // A limit of 0 never arms the event, whatever the caller asks. The flag is taken afresh on each
  // call, so it has to be requested again to stay armed.
  srq->arm_limit_event = srq->srq_limit != 0 ? info->rearm_srq_limit_event : FALSE;
  const UINT64 payload[kCqpWqeQwords] = {place(srq->srq_limit, 43, 32)};
  return writeAndPost(srq->pd->dev->cqp, scratch, payload, place(srq->srq_id, 31, 0) | bit(srq->arm_limit_event, 61),
                      QFIW_CQP_OP_MODIFY_SRQ, "%s: qfiw_srq_modify: cqp sq ring full\n", post_sq, __func__);
}

// The SRQ leaves the registry as soon as the command is written, and from then on
// qfiw_find_srq_sw_wqe no longer matches addresses in its array.
qfe_status_code qfiw_srq_destroy(qfiw_srq* srq, UINT64 scratch, BOOLEAN post_sq) {
  if (!srqChainOk(srq)) return badQp("%s: qfiw_srq_destroy: bad srq ptr\n", __func__);
  const UINT64 payload[kCqpWqeQwords] = {};
  qfe_status_code status = writeAndPost(srq->pd->dev->cqp, scratch, payload, place(srq->srq_id, 31, 0),
                                        QFIW_CQP_OP_DESTROY_SRQ, "%s: qfiw_srq_destroy: cqp sq ring full\n", post_sq,
                                        __func__);
  if (status == QFE_SUCCESS) qfiw_unregister_srq(&srq->pd->dev->dev_uk, &srq->srq_uk);
  return status;
}

// ---- Steering tags

namespace {

// A tag index in bits 31:8, shifted as a 32-bit value.
UINT64 stagIndex(UINT32 index) { return static_cast<UINT32>(index << 8); }

// Bits 2 and 3 are the remote rights: 0x5 includes one of them and 0x3 does not.
bool remoteRights(UINT32 access_rights) { return (access_rights & 0xC) != 0; }

struct StagMessages {
  const char* bad_dev;
  const char* bad_cqp;
  const char* bad_info;
  const char* ring_full;
};

// The device and CQP checks, and the info check when the command has one.
qfe_status_code stagChecks(qfiw_dev* dev, const void* info, bool has_info, const StagMessages& m,
                           const char* caller) {
  // Device first, then its CQP, then info, so each step relies on the one before. Commands without
  // an info record pass has_info as false, and their null pointer is then not an error.
  if (!devOk(dev)) return badQp(m.bad_dev, caller);
  if (!cqpOk(dev->cqp)) return badQp(m.bad_cqp, caller);
  if (has_info && info == nullptr) return badQp(m.bad_info, caller);
  return QFE_SUCCESS;
}

// Joins the command's name into the four messages at compile time, so the argument must be a
// string literal. The initialisers follow the field order of StagMessages.
#define QFIW_STAG_MESSAGES(name)                                                                 \
  StagMessages {                                                                                 \
    "%s: " name ": bad dev ptr\n", "%s: " name ": bad dev->cqp ptr\n", "%s: " name ": bad info ptr\n", \
        "%s: " name ": cqp sq ring full\n"                                                       \
  }

}  // namespace

// Reserves a tag without describing memory yet. Header bit 43 marks it as a memory region;
// qfiw_mw_alloc sends the same opcode without that bit.
qfe_status_code qfiw_alloc_stag(qfiw_dev* dev, qfiw_allocate_stag_info* info, UINT64 scratch, BOOLEAN post_sq) {
  const StagMessages m = QFIW_STAG_MESSAGES("qfiw_alloc_stag");
  qfe_status_code status = stagChecks(dev, info, true, m, __func__);
  if (status != QFE_SUCCESS) return status;
  // The length has 45 bits and shares qword 1 with the protection domain id. The tag goes out as
  // its index alone, with the key byte left zero.
  const UINT64 payload[kCqpWqeQwords] = {
      0, place(info->total_len, 44, 0) | place(info->pd_id, 62, 48), stagIndex(info->stag_idx), 0, 0,
      place(info->hmc_fcn_index, 5, 0)};
  const UINT64 header = bit(true, 43) | place(info->chunk_size, 45, 44) | place(info->page_size, 46, 46) |
                        bit(info->remote_access, 53) | bit(info->use_hmc_fcn_index, 60) | bit(info->use_pf_rid, 61);
  return writeAndPost(dev->cqp, scratch, payload, header, QFIW_CQP_OP_ALLOC_STAG, m.ring_full, post_sq, __func__);
}

// The zero header is deliberate to the format: bit 43 clear tells a memory window from the region
// that qfiw_alloc_stag asks for with this opcode.
qfe_status_code qfiw_mw_alloc(qfiw_dev* dev, UINT64 scratch, UINT32 mw_stag_index, UINT16 pd_id, BOOLEAN post_sq) {
  const StagMessages m = QFIW_STAG_MESSAGES("qfiw_mw_alloc");
  qfe_status_code status = stagChecks(dev, nullptr, false, m, __func__);
  if (status != QFE_SUCCESS) return status;
  const UINT64 payload[kCqpWqeQwords] = {0, place(pd_id, 62, 48), stagIndex(mw_stag_index)};
  return writeAndPost(dev->cqp, scratch, payload, 0, QFIW_CQP_OP_ALLOC_STAG, m.ring_full, post_sq, __func__);
}

// Registers a memory range under a tag with its access rights. The rights also set a separate
// remote-access bit, derived here so that the two cannot disagree.
qfe_status_code qfiw_mr_reg_non_shared(qfiw_dev* dev, qfiw_reg_ns_stag_info* info, UINT64 scratch,
                                       BOOLEAN post_sq) {
  const StagMessages m = QFIW_STAG_MESSAGES("qfiw_mr_reg_non_shared");
  qfe_status_code status = stagChecks(dev, info, true, m, __func__);
  if (status != QFE_SUCCESS) return status;
  // A chunk size of 0 means one contiguous range given by its physical address; any other value
  // means the range is described by PBLEs starting at first_pm_pbl_index.
  const bool pbles = info->chunk_size != 0;
  status = checkPbleIndex(dev, pbles, info->first_pm_pbl_index,
                          "%s: qfiw_mr_reg_non_shared:Invalid first_pm_pbl_idx 0x%x\n", __func__);
  if (status != QFE_SUCCESS) return status;
  const bool va_based = info->addr_type == QFIW_ADDR_TYPE_VA_BASED;
  // Qword 2 is the full tag, index above an eight-bit key: index 0x12 with key 0x34 gives 0x1234.
  // Qwords 4 and 6 exclude each other, as in the queue commands.
  const UINT64 payload[kCqpWqeQwords] = {va_based ? address(info->va) : info->fbo,
                                         info->total_len | place(info->pd_id, 62, 48),
                                         stagIndex(info->stag_idx) | info->stag_key,
                                         0,
                                         pbles ? 0 : info->reg_addr_pa,
                                         info->hmc_fcn_index,
                                         pbles ? info->first_pm_pbl_index : 0,
                                         0};
  const UINT64 header = bit(true, 43) | place(info->chunk_size, 45, 44) | place(info->page_size, 46, 46) |
                        place(info->access_rights, 52, 48) | bit(remoteRights(info->access_rights), 53) |
                        bit(va_based, 59) | bit(info->use_hmc_fcn_index, 60) | bit(info->use_pf_rid, 61);
  return writeAndPost(dev->cqp, scratch, payload, header, QFIW_CQP_OP_REG_MR, m.ring_full, post_sq, __func__);
}

// Gives an already registered region a second tag. No length or buffer is sent: the parent's index
// in bits 55:32 of qword 2 stands for them.
qfe_status_code qfiw_mr_reg_shared(qfiw_dev* dev, qfiw_register_shared_stag* info, UINT64 scratch,
                                   BOOLEAN post_sq) {
  const StagMessages m = QFIW_STAG_MESSAGES("qfiw_mr_reg_shared");
  qfe_status_code status = stagChecks(dev, info, true, m, __func__);
  if (status != QFE_SUCCESS) return status;
  const bool va_based = info->addr_type == QFIW_ADDR_TYPE_VA_BASED;
  // A tag that is not based on a virtual address sends just the offset within a 4096-byte page:
  // 0x12345678 becomes 0x678.
  const UINT64 payload[kCqpWqeQwords] = {
      va_based ? address(info->va) : field(address(info->va), 11, 0), place(info->pd_id, 62, 48),
      place(info->new_stag_key, 7, 0) | place(info->new_stag_idx, 31, 8) | place(info->parent_stag_idx, 55, 32)};
  const UINT64 header = bit(true, 43) | place(info->access_rights, 52, 48) |
                        bit(remoteRights(info->access_rights), 53) | bit(va_based, 59);
  return writeAndPost(dev->cqp, scratch, payload, header, QFIW_CQP_OP_REG_SMR, m.ring_full, post_sq, __func__);
}

// Names the tag by index alone, without key or protection domain.
qfe_status_code qfiw_query_stag(qfiw_dev* dev, UINT64 scratch, UINT32 stag_index, BOOLEAN post_sq) {
  const StagMessages m = QFIW_STAG_MESSAGES("qfiw_query_stag");
  qfe_status_code status = stagChecks(dev, nullptr, false, m, __func__);
  if (status != QFE_SUCCESS) return status;
  const UINT64 payload[kCqpWqeQwords] = {0, 0, stagIndex(stag_index)};
  return writeAndPost(dev->cqp, scratch, payload, 0, QFIW_CQP_OP_QUERY_STAG, m.ring_full, post_sq, __func__);
}

// Bit 43 must say whether the tag is a region or a window, in line with how it was allocated. The
// protection domain id goes along with the index.
qfe_status_code qfiw_dealloc_stag(qfiw_dev* dev, qfiw_dealloc_stag_info* info, UINT64 scratch, BOOLEAN post_sq) {
  const StagMessages m = QFIW_STAG_MESSAGES("qfiw_dealloc_stag");
  qfe_status_code status = stagChecks(dev, info, true, m, __func__);
  if (status != QFE_SUCCESS) return status;
  const UINT64 payload[kCqpWqeQwords] = {0, place(info->pd_id, 62, 48), stagIndex(info->stag_idx)};
  return writeAndPost(dev->cqp, scratch, payload, bit(info->mr, 43), QFIW_CQP_OP_DEALLOC_STAG, m.ring_full, post_sq,
                      __func__);
}
