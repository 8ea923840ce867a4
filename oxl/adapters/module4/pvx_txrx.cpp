// Module 4's queues: the control queue pair and the control WQEs that
// create and destroy the completion queues, the event queue and the NIC
// queue pair; the completion polling; and the transmit/receive test path
// over the NIC queue pair with the library's transmit-buffer pool.
#include <algorithm>
#include <cstring>

#include "oxl/adapters/module4/pvx_i.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/device/oxl_tx_buffers.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

namespace {

// Ten looks at 10 ms each give a queue status bit about 100 ms to appear.
constexpr UINT32 kReadyPolls = 10;
constexpr UINT32 kReadyPollMs = 10;
// At 10 us an attempt, a send is awaited for at least 100 ms and a receive for at least 5 ms;
// scanning the ring adds to both.
constexpr UINT32 kTransmitAttempts = 10000;
constexpr UINT32 kReceiveAttempts = 500;
constexpr UINT32 kAttemptUs = 10;
constexpr UINT32 kCqpRingBytes = PVX_CQP_RING_WQES * PVX_WQE_SIZE;
constexpr UINT32 kNicRingBytes = PVX_NIC_RING_WQES * PVX_WQE_SIZE;
// Control and NIC completions have different layouts, so each completion queue must be sized and
// stepped with its own constant.
constexpr UINT32 kControlCqeSize = sizeof(pvx_toe_cqe);
constexpr UINT32 kNicCqeSize = sizeof(pvx_sq_cqe);
constexpr UINT32 kNicCqeWord = 12;  // the valid, error and length word of a NIC completion
constexpr UINT32 kBadQpMask = 0x900000;

UINT32 port(OXL_ADAPTER_HANDLE handle) { return _OxlPvxHw(handle)->lan_id; }

// The size of each packet buffer, at most 4096 bytes. Allocation, the receive WQEs, the clearing
// of buffers and the packet limit in _OxlPvxLoadPackets call this same function, so they agree.
UINT32 bufferSize() { return std::min<UINT32>(OxlGetMaximumContiguousAllocationSize(), 4096); }

// The physical address may be left out: the contexts of the completion and event queues pass
// nullptr because the controller is given just their other addresses.
void* allocateDma(OXL_ADAPTER_HANDLE handle, UINT32 bytes, UINT64* physical) {
  return OxlAllocateDeviceDmaMemory(handle, bytes, PVX_DMA_ALIGNMENT, physical);
}

// Takes the pointer by reference and sets it to null, so a second teardown finds nothing to free
// and tests for null tell whether an object exists.
template <typename T>
void freeDma(OXL_ADAPTER_HANDLE handle, T*& block) {
  if (block != nullptr) OxlFreeDeviceDmaMemory(handle, block);
  block = nullptr;
}

template <typename T>
void freeHost(T*& block) {
  _OxlFreeMemory(block, __FILE__, __LINE__);
  block = nullptr;
}

template <typename T>
T* allocateHost(UINT32 count = 1) {
  return static_cast<T*>(_OxlAllocateMemory(static_cast<UINT32>(sizeof(T) * count), __FILE__, __LINE__));
}

// A completion queue is known to the controller by the virtual address of its context block.
// Events bring it back shifted right by one, sharing the high word with the valid flag. Without a
// context block the cookie is 0.
UINT64 cookieOf(const PVX_SW_CQ_CONTEXT& cq) { return reinterpret_cast<uintptr_t>(cq.CompletionCtx); }
// Slot 0 is the control queue, slot 1 the NIC queue. CqSwContext must be allocated before this is
// called.
PVX_SW_CQ_CONTEXT& controlCq(OXL_ADAPTER_HANDLE handle) { return _OxlPvxInterface(handle)->CqSwContext[0]; }

void* at(void* base, UINT32 offset) { return static_cast<UINT8*>(base) + offset; }

// One control WQE into the CQP ring and the control QP's doorbell; false
// when there is no ring to post on.
bool postControlWqe(OXL_ADAPTER_HANDLE handle, const void* wqe) {
  OXL_PVX_INTERFACE* pvx = _OxlPvxInterface(handle);
  if (pvx->CqpBaseVirtual == nullptr) return false;
  // The WQE has to be complete in the ring before the doorbell below tells the controller to fetch
  // it.
  OxlUtoKMemcpy(at(pvx->CqpBaseVirtual, pvx->Cqptail * PVX_WQE_SIZE), wqe, PVX_WQE_SIZE);
  // The tail moves one slot for the one WQE that the doorbell announces and wraps at the end of
  // the ring.
  pvx->Cqptail = (pvx->Cqptail + 1) % PVX_CQP_RING_WQES;
  _OxlPvxWriteMacRegister32(handle, PVX_WQE_DOORBELL, PVX_DOORBELL_CONTROL_QP | port(handle));
  return true;
}

// Ports have their status registers 8 apart, so port 2 reads offset 16. Returns as soon as the bit
// shows and false after the last look.
bool pollQueueStatus(OXL_ADAPTER_HANDLE handle, UINT32 bit) {
  for (UINT32 i = 0; i < kReadyPolls; ++i) {
    if ((_OxlPvxReadIndexed(handle, PVX_IDX_QUEUE_STATUS + 8 * port(handle)) & bit) != 0) return true;
    OxlDelayMilliseconds(kReadyPollMs);
  }
  return false;
}

// Copies the entry at the tail without consuming it. A caller that accepts it clears it and then
// advances the tail.
pvx_ceq_entry readCeqEntry(const PVX_SW_CEQ_CONTEXT& ceq) {
  pvx_ceq_entry entry{};
  OxlKtoUMemcpy(&entry, at(ceq.BaseVirt, ceq.Tail * sizeof entry), sizeof entry);
  return entry;
}
// Writes the entry back at the current tail with the valid flag off, so it must run before the
// tail is advanced; afterwards it would overwrite the next entry.
void clearCeqEntry(PVX_SW_CEQ_CONTEXT& ceq, pvx_ceq_entry entry) {
  entry.cq_context_high &= ~PVX_CEQE_VALID;
  OxlUtoKMemcpy(at(ceq.BaseVirt, ceq.Tail * sizeof entry), &entry, sizeof entry);
}
bool ceqValid(const pvx_ceq_entry& entry) { return (entry.cq_context_high & PVX_CEQE_VALID) != 0; }
// Joins the two halves without the valid flag; the result is compared with cookieOf(cq) >> 1. A
// context at 0x200001000 is 0x100000800 once shifted: high word 1, low word 0x800.
UINT64 ceqCookie(const pvx_ceq_entry& entry) {
  return static_cast<UINT64>(entry.cq_context_high & ~PVX_CEQE_VALID) << 32 | entry.cq_context_low;
}
// A ring that was never made has size 0; the index then stays 0 and no division by zero takes
// place.
void advance(UINT32& index, UINT32 size) { index = size == 0 ? 0 : (index + 1) % size; }

UINT32 nicCqeWord(const PVX_SW_CQ_CONTEXT& cq, UINT32 index) {
  UINT32 word = 0;
  OxlKtoUMemcpy(&word, at(cq.BaseVirt, index * kNicCqeSize + kNicCqeWord), sizeof word);
  return word;
}
// A completion with an error bit is not good, so the send and receive scans pass over it;
// _OxlPvxReturnAllCqeToHw tests the valid bit alone and hands it back.
bool goodNicCqe(UINT32 word) { return (word & PVX_CQE_VALID) != 0 && (word & PVX_NIC_CQE_ERROR_MASK) == 0; }
// Scans look through the whole ring for the valid bit, so a consumed entry must be wiped or the
// next scan would report it again.
void zeroNicCqe(const PVX_SW_CQ_CONTEXT& cq, UINT32 index) {
  OxlKMemset(at(cq.BaseVirt, index * kNicCqeSize), 0, kNicCqeSize);
}

// Resetting the whole structure also brings Size, Head and Tail back to 0, and the send and
// receive paths see the null base and refuse to work.
void freeRing(OXL_ADAPTER_HANDLE handle, PVX_SW_WQ_CONTEXT& ring) {
  freeDma(handle, ring.BaseVirtual);
  ring = PVX_SW_WQ_CONTEXT{};
}

// Size is set after the memory exists, so a ring that failed to allocate keeps size 0. The same
// completion queue may serve both rings of a pair.
bool makeRing(OXL_ADAPTER_HANDLE handle, PVX_SW_WQ_CONTEXT& ring, PVX_SW_CQ_CONTEXT* cq) {
  ring = PVX_SW_WQ_CONTEXT{};
  ring.BaseVirtual = allocateDma(handle, kNicRingBytes, &ring.BasePhysical);
  if (ring.BaseVirtual == nullptr) return false;
  OxlKMemset(ring.BaseVirtual, 0, kNicRingBytes);
  ring.Size = PVX_NIC_RING_WQES;
  ring.CQPtr = cq;
  return true;
}

// Frees what _OxlPvxCreateQueuePair made. The transmit index array and the receive buffers hang
// off the same structure but belong to the resource functions and stay.
void freeQpObjects(OXL_ADAPTER_HANDLE handle, PVX_SW_QP_CONTEXT& qp) {
  freeRing(handle, qp.SQ);
  freeRing(handle, qp.RQ);
  freeDma(handle, qp.QpContext);
  qp.QpCtxPhysicalAddress = 0;
}

// With the context block gone, the queue's cookie becomes 0 and _OxlPvxHasQueueObjects no longer
// counts it. Anything that still needs the cookie must take it first.
void freeCqObjects(OXL_ADAPTER_HANDLE handle, PVX_SW_CQ_CONTEXT& cq) {
  freeDma(handle, cq.BaseVirt);
  freeDma(handle, cq.CompletionCtx);
  cq.BasePhysical = 0;
}

// The one NIC queue pair; NULL for any other queue id.
PVX_SW_QP_CONTEXT* queuePair(OXL_ADAPTER_HANDLE handle, UINT32 qpId) {
  OXL_PVX_INTERFACE* pvx = _OxlPvxInterface(handle);
  if (qpId != _OxlPvxNicStartQueue(handle)) return nullptr;
  // May still be null when the software contexts are not allocated, so a caller's one null test
  // covers both cases.
  return pvx->QpSwContext;
}

PVX_SW_CQ_CONTEXT* completionQueue(OXL_ADAPTER_HANDLE handle, UINT32 cqId) {
  OXL_PVX_INTERFACE* pvx = _OxlPvxInterface(handle);
  // Ids below the NIC start queue map to slot 0, the start queue itself to slot 1; higher ids have
  // no context and give null.
  const UINT32 slot = _OxlPvxGetIndexfromQueue(handle, cqId);
  if (pvx->CqSwContext == nullptr || slot > 1) return nullptr;
  return &pvx->CqSwContext[slot];
}

}  // namespace

UINT32 _OxlPvxGetIndexfromQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue) {
  // If the NIC queues started at 16, id 5 would give 0, id 16 would give 1 and id 17 would give 2.
  // Slot 0 stands for all the ids below the start.
  const UINT32 nic = _OxlPvxNicStartQueue(handle);
  return queue < nic ? 0 : queue - nic + 1;
}

// ---- Doorbells

void _OxlPvxPostTransmitWorktoHw(OXL_ADAPTER_HANDLE handle, UINT32 queueId, UINT32 count) {
  // The count sits from bit 24 up, so it must stay below 256; the queue id has the low 18 bits.
  // The send flag is what tells this from a receive doorbell.
  _OxlPvxWriteMacRegister32(handle, PVX_WQE_DOORBELL, count << 24 | PVX_DOORBELL_SEND | (queueId & 0x3FFFF));
}

void _OxlPvxPostReceiveWorktoHw(OXL_ADAPTER_HANDLE handle, UINT32 queueId, UINT32 count) {
  _OxlPvxWriteMacRegister32(handle, PVX_WQE_DOORBELL, count << 24 | (queueId & 0x3FFFF));
}

void _OxlPvxPostCompletionEntriestoHw(OXL_ADAPTER_HANDLE handle, UINT32 cqId, UINT32 count) {
  // Gives completion entries back to the controller. Code that consumes an entry must ring this
  // for it, or the controller runs out of room to report in.
  _OxlPvxWriteMacRegister32(handle, PVX_CQ_DOORBELL, count << 16 | PVX_CQ_DOORBELL_POST | (cqId & 0x7FFF));
}

// ---- Software contexts

OXL_STATUS _OxlPvxCreateSwQueueContextAndResource(OXL_ADAPTER_HANDLE handle, UINT32) {
  OXL_PVX_INTERFACE* pvx = _OxlPvxInterface(handle);
  // The event queue's software context and its ring are made together. The ring lives until the
  // software contexts are destroyed and is reused when the hardware queue is created again.
  pvx->CeqSwContext = allocateHost<PVX_SW_CEQ_CONTEXT>();
  if (pvx->CeqSwContext != nullptr) {
    PVX_SW_CEQ_CONTEXT& ceq = *pvx->CeqSwContext;
    ceq.BaseVirt = allocateDma(handle, PVX_CEQ_ENTRIES * sizeof(pvx_ceq_entry), &ceq.BasePhysical);
    if (ceq.BaseVirt != nullptr) OxlKMemset(ceq.BaseVirt, 0, PVX_CEQ_ENTRIES * sizeof(pvx_ceq_entry));
    ceq.Size = PVX_CEQ_ENTRIES;
  }
  pvx->CqSwContext = allocateHost<PVX_SW_CQ_CONTEXT>(2);
  pvx->QpSwContext = allocateHost<PVX_SW_QP_CONTEXT>();
  // One test covers the allocations above, so whatever did succeed is released together. The ring
  // goes before the structure that holds its address.
  if (pvx->CeqSwContext == nullptr || pvx->CeqSwContext->BaseVirt == nullptr || pvx->CqSwContext == nullptr ||
      pvx->QpSwContext == nullptr) {
    if (pvx->CeqSwContext != nullptr) freeDma(handle, pvx->CeqSwContext->BaseVirt);
    freeHost(pvx->CeqSwContext);
    freeHost(pvx->CqSwContext);
    freeHost(pvx->QpSwContext);
    return OxlCode(OXL_CODE_INITIALIZATION_FAILED);
  }
  // Needs QpSwContext in place, since the index array and the receive buffers are stored there. If
  // this or the receive step fails, the contexts remain for _OxlPvxDestroyAllSwContextAndResource
  // to release.
  OXL_STATUS status = _OxlPvxAllocateTransmitResources(handle, PVX_DEFAULT_AMOUNT, nullptr);
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(OXL_DEBUG_RESET, "OxlPvxStartAdapter failed to allocate TX resources\n");
    return status;
  }
  status = _OxlPvxAllocateReceiveResources(handle, PVX_DEFAULT_AMOUNT, nullptr);
  if (status != OXL_SUCCESS) OxlMaskedDebugPrint(OXL_DEBUG_RESET, "OxlPvxStartAdapter failed to allocate RX resources\n");
  return status;
}

// Forgets the hardware objects without freeing them, so they must have been destroyed beforehand
// or their memory is lost. The event ring, the transmit index array and the receive buffers are
// kept. The three software contexts must exist.
void _OxlPvxReinitializeSwQueueContext(OXL_ADAPTER_HANDLE handle) {
  OXL_PVX_INTERFACE* pvx = _OxlPvxInterface(handle);
  PVX_SW_CEQ_CONTEXT& ceq = *pvx->CeqSwContext;
  OxlKMemset(ceq.BaseVirt, 0, ceq.Size * sizeof(pvx_ceq_entry));
  ceq.Tail = 0;
  ceq.CeqContext = nullptr;
  pvx->CqSwContext[0] = PVX_SW_CQ_CONTEXT{};
  pvx->CqSwContext[1] = PVX_SW_CQ_CONTEXT{};
  PVX_SW_QP_CONTEXT& qp = *pvx->QpSwContext;
  qp.HeadUnackedSqWqe = 0;
  qp.QpContext = nullptr;
  qp.QpCtxPhysicalAddress = 0;
  qp.ReceiveDataPending = FALSE;
  qp.UnackedSqWqes = 0;
  qp.SQ = PVX_SW_WQ_CONTEXT{};
  qp.RQ = PVX_SW_WQ_CONTEXT{};
}

void _OxlPvxDestroyAllSwContextAndResource(OXL_ADAPTER_HANDLE handle) {
  OXL_PVX_INTERFACE* pvx = _OxlPvxInterface(handle);
  // The resources go first because their pointers are in QpSwContext, freed below. Hardware queues
  // have to be torn down before this call, since their addresses are in these contexts too.
  _OxlPvxFreeTransmitResources(handle);
  _OxlPvxFreeReceiveResources(handle);
  if (pvx->CeqSwContext != nullptr) freeDma(handle, pvx->CeqSwContext->BaseVirt);
  freeHost(pvx->CeqSwContext);
  freeHost(pvx->CqSwContext);
  freeHost(pvx->QpSwContext);
}

// ---- Control completions and pending events

OXL_STATUS _OxlPvxCheckCompletionForControlWqe(OXL_ADAPTER_HANDLE handle, UINT32 cqId, UINT32 opcode,
                                               BOOLEAN skipCeq, UINT64* cookie) {
  // The controller gets 1 ms and then there is a single look, not a poll: a completion that comes
  // later counts as a failure.
  OxlDelayMilliseconds(1);
  const OXL_STATUS failure = OxlCode(OXL_CODE_INITIALIZATION_FAILED);
  OXL_PVX_INTERFACE* pvx = _OxlPvxInterface(handle);
  PVX_SW_CQ_CONTEXT* cq = completionQueue(handle, cqId);
  if (cq == nullptr || cq->BaseVirt == nullptr || pvx->CeqSwContext == nullptr) return failure;
  // Creation of the event queue skips this part and goes straight to the completion. Elsewhere the
  // event must name this completion queue; it is then consumed even if the completion turns out
  // bad.
  if (!skipCeq) {
    PVX_SW_CEQ_CONTEXT& ceq = *pvx->CeqSwContext;
    const pvx_ceq_entry entry = readCeqEntry(ceq);
    if (!ceqValid(entry)) return failure;
    // Another queue's event stays for its owner.
    if (ceqCookie(entry) != cookieOf(*cq) >> 1) return failure;
    clearCeqEntry(ceq, entry);
    advance(ceq.Tail, ceq.Size);
  }
  // Entries are stepped by the control completion size, so cqId has to be the control queue's, as
  // it is for the callers in this code.
  pvx_toe_cqe cqe{};
  OxlKtoUMemcpy(&cqe, at(cq->BaseVirt, cq->Tail * kControlCqeSize), sizeof cqe);
  // One word carries the valid, done and opcode bits. The opcode must be that of the WQE just
  // posted, and a mismatch or an error leaves the tail where it was.
  const UINT32 word = cqe.cqevalid_opcode;
  if ((word & PVX_CQE_VALID) == 0 || cqe.error_code != 0 || (word & PVX_CQE_CONTROL_DONE) == 0 ||
      (word & PVX_CQE_OPCODE_MASK) != opcode)
    return failure;
  advance(cq->Tail, cq->Size);
  OxlMaskedDebugPrint(PVX_DEBUG_QUEUES, "QP ID in check completion for Control WQE %d\n", cqe.qp_id);
  OxlMaskedDebugPrint(PVX_DEBUG_QUEUES, "Completion context in the CQE for Create Completion NIC QP  HIGH %x  LOW %x\n",
                      static_cast<UINT32>(cqe.completion_ctx >> 32), static_cast<UINT32>(cqe.completion_ctx));
  if (cookie != nullptr) *cookie = cqe.completion_ctx;
  _OxlPvxPostCompletionEntriestoHw(handle, cqId, 1);
  return OXL_SUCCESS;
}

void _OxlPvxClearAllCeqe(OXL_ADAPTER_HANDLE handle, UINT32) {
  PVX_SW_CEQ_CONTEXT* ceq = _OxlPvxInterface(handle)->CeqSwContext;
  if (ceq == nullptr || ceq->BaseVirt == nullptr) return;
  // One lap of the ring at most: a controller that keeps posting cannot hold us.
  for (UINT32 i = 0; i < ceq->Size; ++i) {
    // Each look is preceded by 1 ms for late events. The first entry that is not valid ends the
    // drain, and events are dropped whichever queue they belong to.
    OxlDelayMilliseconds(1);
    const pvx_ceq_entry entry = readCeqEntry(*ceq);
    if (!ceqValid(entry)) return;
    clearCeqEntry(*ceq, entry);
    advance(ceq->Tail, ceq->Size);
  }
}

OXL_STATUS _OxlPvxReturnAllCqeToHw(OXL_ADAPTER_HANDLE handle, UINT32 cqId) {
  PVX_SW_CQ_CONTEXT* cq = completionQueue(handle, cqId);
  if (cq == nullptr || cq->BaseVirt == nullptr) return OXL_SUCCESS;
  // Goes through all slots regardless of the tail, and returns one credit for each valid entry,
  // errors included. Entries are read as NIC completions, so this suits the NIC queue and not the
  // control queue.
  for (UINT32 i = 0; i < cq->Size; ++i) {
    if ((nicCqeWord(*cq, i) & PVX_CQE_VALID) == 0) continue;
    zeroNicCqe(*cq, i);
    _OxlPvxPostCompletionEntriestoHw(handle, cqId, 1);
  }
  return OXL_SUCCESS;
}

// ---- Creation

OXL_STATUS _OxlPvxCreateControlQueue(OXL_ADAPTER_HANDLE handle, UINT32 portNumber) {
  OXL_PVX_INTERFACE* pvx = _OxlPvxInterface(handle);
  // Both blocks are needed, the context for the controller to read and the ring it points to, so
  // the loss of either releases the other.
  pvx->CqpContext = allocateDma(handle, sizeof(pvx_control_qp_context), &pvx->CqpContextPhysical);
  pvx->CqpBaseVirtual = allocateDma(handle, kCqpRingBytes, &pvx->CqpBasePhysical);
  pvx->Cqptail = 0;
  if (pvx->CqpContext == nullptr || pvx->CqpBaseVirtual == nullptr) {
    freeDma(handle, pvx->CqpContext);
    freeDma(handle, pvx->CqpBaseVirtual);
    return OxlCode(OXL_CODE_NO_MEMORY);
  }
  OxlKMemset(pvx->CqpBaseVirtual, 0, kCqpRingBytes);
  // Built locally and copied in one go; it must be complete in DMA memory before the registers
  // below give the controller its address.
  const pvx_control_qp_context context{PVX_CQP_CONTEXT_SIZE_ENABLE, 0, pvx->CqpBasePhysical};
  OxlUtoKMemcpy(pvx->CqpContext, &context, sizeof context);
  // The high half is written before the low half, and the status is polled after both. The
  // registers are 8 apart per port.
  _OxlPvxWriteIndexedMacRegister32(handle, PVX_IDX_CQP_CONTEXT_HIGH + 8 * portNumber,
                                   static_cast<UINT32>(pvx->CqpContextPhysical >> 32));
  _OxlPvxWriteIndexedMacRegister32(handle, PVX_IDX_CQP_CONTEXT_LOW + 8 * portNumber,
                                   static_cast<UINT32>(pvx->CqpContextPhysical));
  if (pollQueueStatus(handle, PVX_QUEUE_STATUS_CQP)) return OXL_SUCCESS;
  // The addresses are cleared along with the memory, so postControlWqe finds no ring and refuses
  // to post.
  freeDma(handle, pvx->CqpContext);
  freeDma(handle, pvx->CqpBaseVirtual);
  pvx->CqpContextPhysical = 0;
  pvx->CqpBasePhysical = 0;
  return OxlCode(OXL_CODE_TIMEOUT_ERROR);
}

OXL_STATUS _OxlPvxCreateCompletionQueue(OXL_ADAPTER_HANDLE handle, UINT32 cqId, UINT32 ceqId) {
  OXL_PVX_INTERFACE* pvx = _OxlPvxInterface(handle);
  PVX_SW_CQ_CONTEXT* cq = completionQueue(handle, cqId);
  if (cq == nullptr) return OxlCode(OXL_CODE_INITIALIZATION_FAILED);
  // Slot 0 is treated differently three times below: in its entry count, its entry size and the
  // way its creation is confirmed.
  const bool control = cq == &pvx->CqSwContext[0];
  const UINT32 entries = control ? PVX_CONTROL_CQ_ENTRIES : PVX_NIC_CQ_ENTRIES;
  const UINT32 bytes = entries * (control ? kControlCqeSize : kNicCqeSize);
  cq->BaseVirt = allocateDma(handle, bytes, &cq->BasePhysical);
  if (cq->BaseVirt == nullptr) return OxlCode(OXL_CODE_NO_MEMORY);
  cq->Size = entries;
  cq->Ceq = pvx->CeqSwContext;
  cq->Id = cqId;
  cq->Tail = 0;
  OxlKMemset(cq->BaseVirt, 0, bytes);
  // The block's address doubles as the queue's cookie, so it must exist before the WQE is built;
  // one that is already there is kept.
  if (cq->CompletionCtx == nullptr) cq->CompletionCtx = allocateDma(handle, sizeof(pvx_cq_context), nullptr);
  if (cq->CompletionCtx == nullptr) {
    freeCqObjects(handle, *cq);
    return OxlCode(OXL_CODE_NO_MEMORY);
  }
  const UINT64 cookie = cookieOf(*cq);
  pvx_cq_context context{};
  context.cq_bitmask = static_cast<UINT16>(1 | cqId << 8);
  context.cq_size = static_cast<UINT16>(entries);
  context.cq_base = cq->BasePhysical;
  // Events return this value. It has to be the cookie shifted right by one, the form that
  // ceqCookie is compared with.
  context.cq_context_value = cookie >> 1;
  OxlUtoKMemcpy(cq->CompletionCtx, &context, sizeof context);
  pvx_cq_cq_operation_wqe wqe{};
  // The entry count goes in the upper half of the word, above the opcode; in the next word the
  // event queue id sits above the completion queue id in the same way.
  wqe.opcode_cfgbits = entries << 16 | PVX_WQE_CREATE_CQ;
  wqe.cq_ceq_id = ceqId << 16 | (cqId & 0xFFFF);
  wqe.completion_ctx_address = cookie;
  wqe.pbl_address = cq->BasePhysical;
  wqe.cq_context_val = cookie >> 1;
  postControlWqe(handle, &wqe);
  // The control queue cannot report its own creation, so the status bit confirms it. Other queues
  // complete on the control queue, which therefore has to be created first.
  if (control) return pollQueueStatus(handle, PVX_QUEUE_STATUS_CCQ) ? OXL_SUCCESS : OxlCode(OXL_CODE_TIMEOUT_ERROR);
  const OXL_STATUS status = _OxlPvxCheckCompletionForControlWqe(handle, port(handle), create_cq, FALSE, nullptr);
  if (status != OXL_SUCCESS) freeCqObjects(handle, *cq);
  return status;
}

OXL_STATUS _OxlPvxCreateCEQueue(OXL_ADAPTER_HANDLE handle, UINT32 ceqId) {
  PVX_SW_CEQ_CONTEXT& ceq = *_OxlPvxInterface(handle)->CeqSwContext;
  // Just the context is made here; the ring came with the software context and its physical
  // address is passed on in both the context and the WQE.
  if (ceq.CeqContext == nullptr) ceq.CeqContext = allocateDma(handle, sizeof(pvx_ceq_context), nullptr);
  if (ceq.CeqContext == nullptr) return OxlCode(OXL_CODE_NO_MEMORY);
  const pvx_ceq_context context{PVX_CEQ_CONTEXT_SIZE_VALID, 0, ceq.BasePhysical};
  OxlUtoKMemcpy(ceq.CeqContext, &context, sizeof context);
  pvx_cq_ceq_operation_wqe wqe{};
  wqe.opcode_cfgbits = ceqId << 8 | PVX_WQE_CREATE_CEQ;
  wqe.ceqe_count = PVX_CEQ_ENTRIES;
  // The completion arrives on the control completion queue, so that queue must already exist.
  wqe.completion_ctx_address = cookieOf(controlCq(handle));
  wqe.pbl_address = ceq.BasePhysical;
  postControlWqe(handle, &wqe);
  // The ready bit may lag; the completion decides.
  pollQueueStatus(handle, PVX_QUEUE_STATUS_CEQ);
  // skipCeq is TRUE because the event queue is the very thing being created; the completion is
  // read directly from the control queue.
  const OXL_STATUS status = _OxlPvxCheckCompletionForControlWqe(handle, port(handle), create_ceq, TRUE, nullptr);
  // After a failure the null context lets _OxlPvxDestroyCEQueue skip this queue.
  if (status != OXL_SUCCESS) freeDma(handle, ceq.CeqContext);
  return status;
}

OXL_STATUS _OxlPvxCreateQueuePair(OXL_ADAPTER_HANDLE handle, UINT32 qpId) {
  PVX_SW_QP_CONTEXT* qp = queuePair(handle, qpId);
  // Ids below the port's NIC queue are the control queues'; above it there
  // is no queue pair to hold them.
  if (qp == nullptr) {
    OxlMaskedDebugPrint(kBadQpMask, "Bad QP id %d\n", qpId);
    return OxlCode(OXL_CODE_INITIALIZATION_FAILED);
  }
  // The pair and its completion queue have the same id, and both rings report to that one queue.
  // It must be created first, because its cookie goes into the WQE below.
  PVX_SW_CQ_CONTEXT* cq = completionQueue(handle, qpId);
  // The second ring is not tried when the first fails; the clean-up copes with either half because
  // it tests each pointer.
  if (!makeRing(handle, qp->SQ, cq) || !makeRing(handle, qp->RQ, cq)) {
    freeQpObjects(handle, *qp);
    return OxlCode(OXL_CODE_NO_MEMORY);
  }
  qp->PciFunc = handle->DeviceLocation.Pci.Function;
  qp->QpId = qpId;
  if (qp->QpContext == nullptr) qp->QpContext = allocateDma(handle, sizeof(pvx_nic_qp_context), &qp->QpCtxPhysicalAddress);
  if (qp->QpContext == nullptr) {
    freeQpObjects(handle, *qp);
    return OxlCode(OXL_CODE_NO_MEMORY);
  }
  // Carries the port number above bit 12 and the physical bases of the two rings, which is why the
  // rings are made before the context.
  const pvx_nic_qp_context context{port(handle) << 12 | PVX_NIC_QP_CONTEXT_SIZE_ENABLE, 0, qp->SQ.BasePhysical,
                                   qp->RQ.BasePhysical};
  OxlUtoKMemcpy(qp->QpContext, &context, sizeof context);
  pvx_cq_qp_operation_wqe wqe{};
  wqe.qptype_opcode_cfgbits = PVX_WQE_CREATE_NIC_QP;
  wqe.qp_id = qpId;
  wqe.completion_ctx_address = cookieOf(*cq);
  wqe.qp_context_address = qp->QpCtxPhysicalAddress;
  postControlWqe(handle, &wqe);
  // The NIC queue's cookie is in the WQE, but the result is looked for on the control queue, whose
  // id is the port number.
  const OXL_STATUS status = _OxlPvxCheckCompletionForControlWqe(handle, port(handle), create_qp, FALSE, nullptr);
  if (status != OXL_SUCCESS) freeQpObjects(handle, *qp);
  return status;
}

// ---- Teardown

OXL_STATUS _OxlPvxDestroyQueuePair(OXL_ADAPTER_HANDLE handle, UINT32 qpId) {
  OXL_PVX_INTERFACE* pvx = _OxlPvxInterface(handle);
  if (qpId < _OxlPvxNicStartQueue(handle)) {
    OxlMaskedDebugPrint(kBadQpMask, "Bad QP id %d\n", qpId);
    return OXL_SUCCESS;
  }
  PVX_SW_QP_CONTEXT* qp = queuePair(handle, qpId);
  // Nothing was created, or it is already destroyed: that counts as success, so teardown may be
  // repeated or may follow a creation that stopped halfway.
  if (pvx->CqSwContext == nullptr || qp == nullptr || qp->QpContext == nullptr) return OXL_SUCCESS;
  pvx_cq_qp_operation_wqe wqe{};
  wqe.qptype_opcode_cfgbits = PVX_WQE_DESTROY_NIC_QP;
  wqe.qp_id = qpId;
  // Unlike at creation, the control queue's cookie is used here; the queue must therefore outlive
  // the pair.
  wqe.completion_ctx_address = cookieOf(controlCq(handle));
  wqe.qp_context_address = qp->QpCtxPhysicalAddress;
  postControlWqe(handle, &wqe);
  const OXL_STATUS status = _OxlPvxCheckCompletionForControlWqe(handle, port(handle), destroy_qp, FALSE, nullptr);
  // A failed completion is logged and returned, but the memory is released all the same and the
  // pair counts as gone.
  if (status != OXL_SUCCESS) OxlMaskedDebugPrint(OXL_DEBUG_RESET, "Completion for Destroy QP WQE errored out\n");
  freeQpObjects(handle, *qp);
  return status;
}

OXL_STATUS _OxlPvxDestroyCompletionQueue(OXL_ADAPTER_HANDLE handle, UINT32 cqId, UINT32 ceqId) {
  OXL_PVX_INTERFACE* pvx = _OxlPvxInterface(handle);
  PVX_SW_CQ_CONTEXT* cq = completionQueue(handle, cqId);
  if (cq == nullptr || cq->CompletionCtx == nullptr) return OXL_SUCCESS;
  // Taken before the context block is freed below, since the cookie is that block's address.
  const UINT64 cookie = cookieOf(*cq);
  pvx_cq_cq_operation_wqe wqe{};
  wqe.opcode_cfgbits = PVX_WQE_DESTROY_CQ;
  wqe.cq_ceq_id = ceqId << 16 | (cqId & 0xFFFF);
  wqe.completion_ctx_address = cookie;
  wqe.pbl_address = cq->BasePhysical;
  wqe.cq_context_val = cookie >> 1;
  postControlWqe(handle, &wqe);
  OXL_STATUS status = OXL_SUCCESS;
  // The control CQ takes no completion of its own destruction.
  if (cq != &pvx->CqSwContext[0])
    status = _OxlPvxCheckCompletionForControlWqe(handle, port(handle), destroy_cq, FALSE, nullptr);
  freeCqObjects(handle, *cq);
  return status;
}

OXL_STATUS _OxlPvxDestroyCEQueue(OXL_ADAPTER_HANDLE handle, UINT32 ceqId) {
  PVX_SW_CEQ_CONTEXT* ceq = _OxlPvxInterface(handle)->CeqSwContext;
  if (ceq == nullptr || ceq->CeqContext == nullptr) return OXL_SUCCESS;
  pvx_cq_ceq_operation_wqe wqe{};
  wqe.opcode_cfgbits = ceqId << 8 | PVX_WQE_DESTROY_CEQ;
  wqe.ceqe_count = PVX_CEQ_ENTRIES;
  // In a full teardown the control queue's context is already freed by now, so the cookie is 0.
  // The null test covers a call made without any completion queue contexts.
  wqe.completion_ctx_address = _OxlPvxInterface(handle)->CqSwContext != nullptr ? cookieOf(controlCq(handle)) : 0;
  wqe.pbl_address = ceq->BasePhysical;
  postControlWqe(handle, &wqe);
  // No completion is awaited; the fixed 10 ms give the controller time to let go of the context
  // before it is freed. The event ring itself stays with the software context.
  OxlDelayMilliseconds(10);
  freeDma(handle, ceq->CeqContext);
  return OXL_SUCCESS;
}

void _OxlPvxDestroyAllQueueAndHWContext(OXL_ADAPTER_HANDLE handle) {
  OXL_PVX_INTERFACE* pvx = _OxlPvxInterface(handle);
  const UINT32 nic = _OxlPvxNicStartQueue(handle);
  // Reverse order of dependence: the pair uses the NIC queue, both report their destruction on the
  // control queue, and all four steps post on the control ring, which is freed last. Steps whose
  // object is missing do nothing, so a partial creation is handled too.
  _OxlPvxDestroyQueuePair(handle, nic);
  _OxlPvxDestroyCompletionQueue(handle, nic, port(handle));
  _OxlPvxDestroyCompletionQueue(handle, port(handle), port(handle));
  _OxlPvxDestroyCEQueue(handle, port(handle));
  freeDma(handle, pvx->CqpBaseVirtual);
  pvx->CqpBasePhysical = 0;
  pvx->Cqptail = 0;
  freeDma(handle, pvx->CqpContext);
  pvx->CqpContextPhysical = 0;
}

BOOLEAN _OxlPvxHasQueueObjects(OXL_ADAPTER_HANDLE handle) {
  const OXL_PVX_INTERFACE* pvx = _OxlPvxInterface(handle);
  // Looks at the context blocks, which the destroy functions set to null. Software contexts and
  // packet buffers alone do not count as queue objects.
  if (pvx->CqpContext != nullptr || pvx->CqpBaseVirtual != nullptr) return TRUE;
  if (pvx->CqSwContext != nullptr && (pvx->CqSwContext[0].CompletionCtx != nullptr ||
                                      pvx->CqSwContext[1].CompletionCtx != nullptr))
    return TRUE;
  if (pvx->CeqSwContext != nullptr && pvx->CeqSwContext->CeqContext != nullptr) return TRUE;
  return pvx->QpSwContext != nullptr && pvx->QpSwContext->QpContext != nullptr ? TRUE : FALSE;
}

// ---- NIC completions

OXL_STATUS _OxlPvxCheckCompletionForNICWqe(OXL_ADAPTER_HANDLE handle, UINT32 cqId, BOOLEAN send, UINT32, UINT32) {
  // The length and timeout arguments are unnamed and unused: the wait is bounded by
  // kTransmitAttempts, whatever the caller passes.
  const OXL_STATUS failure = OxlCode(OXL_CODE_INITIALIZATION_FAILED);
  OXL_PVX_INTERFACE* pvx = _OxlPvxInterface(handle);
  PVX_SW_CQ_CONTEXT* cq = completionQueue(handle, cqId);
  PVX_SW_QP_CONTEXT* qp = pvx->QpSwContext;
  if (cq == nullptr || cq->BaseVirt == nullptr || qp == nullptr || pvx->CeqSwContext == nullptr) return failure;
  PVX_SW_CEQ_CONTEXT& ceq = *pvx->CeqSwContext;
  bool found = false;
  UINT32 index = 0;
  UINT32 attempt = 0;
  for (; attempt < kTransmitAttempts && !found; ++attempt) {
    OxlDelayMicroseconds(kAttemptUs);
    if (send) {
      // For a send, the ring is scanned only after an event for this queue has been consumed. An
      // empty slot means another attempt; another queue's event is left in place and ends the
      // wait.
      const pvx_ceq_entry entry = readCeqEntry(ceq);
      if (!ceqValid(entry)) continue;
      if (ceqCookie(entry) != cookieOf(*cq) >> 1) break;
      clearCeqEntry(ceq, entry);
      advance(ceq.Tail, ceq.Size);
    }
    // Scans from slot 0 and not from the tail, so a send completion is found wherever it sits
    // among receive completions, which are passed over.
    for (UINT32 i = 0; i < cq->Size; ++i) {
      const UINT32 word = nicCqeWord(*cq, i);
      if (goodNicCqe(word) && (word & PVX_NIC_CQE_SEND) != 0) {
        found = true;
        index = i;
        break;
      }
    }
  }
  // The oldest send is retired whether or not its completion came.
  if (qp->TxBufferIndex != nullptr && qp->HeadUnackedSqWqe < qp->TxBufferIndexEntries)
    _OxlReleaseTransmitBufferAt(handle, &qp->TxBufferIndex[qp->HeadUnackedSqWqe], 0);
  // Moves to the next send slot in step with the release above, so the head keeps pointing at the
  // oldest slot whose buffer is still held. With nothing outstanding it stays put.
  if (qp->UnackedSqWqes != 0) {
    --qp->UnackedSqWqes;
    advance(qp->HeadUnackedSqWqe, qp->SQ.Size);
  }
  if (!found) {
    OxlMaskedDebugPrint(PVX_DEBUG_QUEUES, "Failed to recieve CQE after Attempt %d in check for NIC completion WQE \n",
                        attempt);
    return failure;
  }
  zeroNicCqe(*cq, index);
  // Records where the entry was found. The scans for NIC completions do not start from it.
  cq->Tail = index;
  _OxlPvxPostCompletionEntriestoHw(handle, cqId, 1);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxCheckCompletionForReceiveWqe(OXL_ADAPTER_HANDLE handle, UINT32 cqId, UINT32* length) {
  OXL_PVX_INTERFACE* pvx = _OxlPvxInterface(handle);
  PVX_SW_CQ_CONTEXT* cq = completionQueue(handle, cqId);
  const OXL_STATUS failure = OxlCode(OXL_CODE_INITIALIZATION_FAILED);
  if (cq == nullptr || cq->BaseVirt == nullptr || pvx->CeqSwContext == nullptr) return failure;
  PVX_SW_CEQ_CONTEXT& ceq = *pvx->CeqSwContext;
  bool advancing = true;
  // Returns on the first receive completion found; otherwise it fails after 500 rounds, about 5
  // ms, which callers see when no packet has come.
  for (UINT32 attempt = 0; attempt < kReceiveAttempts; ++attempt) {
    const pvx_ceq_entry entry = readCeqEntry(ceq);
    clearCeqEntry(ceq, entry);
    if (!ceqValid(entry))
      advancing = false;
    else if (advancing)
      advance(ceq.Tail, ceq.Size);
    // The scan runs whether or not an event was seen, so a completion whose event was consumed
    // earlier, for example by the send check, is still found.
    for (UINT32 i = 0; i < cq->Size; ++i) {
      const UINT32 word = nicCqeWord(*cq, i);
      if (!goodNicCqe(word)) continue;
      // Left in the ring and not returned to the controller here; it belongs to the send check.
      if ((word & PVX_NIC_CQE_SEND) != 0) {
        OxlMaskedDebugPrint(8, "Transmit CQE found\n");
        continue;
      }
      OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "receive CQE found\n");
      // The low bits of the same word hold the received length. It must be taken before the entry
      // is wiped.
      if (length != nullptr) *length = word & PVX_NIC_CQE_LENGTH_MASK;
      zeroNicCqe(*cq, i);
      _OxlPvxPostCompletionEntriestoHw(handle, cqId, 1);
      return OXL_SUCCESS;
    }
    OxlDelayMicroseconds(kAttemptUs);
  }
  return failure;
}

// ---- Queues and resources

UINT32 _OxlPvxGetTxQueueCount(OXL_ADAPTER_HANDLE handle) { return _OxlPvxInterface(handle)->NumberOfTxQueues; }
UINT32 _OxlPvxGetRxQueueCount(OXL_ADAPTER_HANDLE handle) { return _OxlPvxInterface(handle)->NumberOfRxQueues; }
UINT32 _OxlPvxGetCurrentTxQueue(OXL_ADAPTER_HANDLE handle) { return _OxlPvxInterface(handle)->CurrentTxQueue; }
UINT32 _OxlPvxGetCurrentRxQueue(OXL_ADAPTER_HANDLE handle) { return _OxlPvxInterface(handle)->CurrentRxQueue; }

OXL_STATUS _OxlPvxAllocateTransmitResources(OXL_ADAPTER_HANDLE handle, UINT32 amount, void*) {
  // Zero and PVX_DEFAULT_AMOUNT both ask for the defaults.
  const bool byDefault = amount == 0 || amount == PVX_DEFAULT_AMOUNT;
  OXL_STATUS status = OXL_SUCCESS;
  // An existing pool is kept and the amount then has no effect on it, so repeated calls are
  // harmless. The index array below is treated the same way.
  if (handle->TxControl.Buffers == nullptr)
    status = _OxlAllocateTransmitBuffers(handle, byDefault ? PVX_DEFAULT_TX_BUFFERS : amount, bufferSize(), 0);
  PVX_SW_QP_CONTEXT* qp = _OxlPvxInterface(handle)->QpSwContext;
  if (qp != nullptr && qp->TxBufferIndex == nullptr) {
    // Indexed by send slot: never fewer entries than the ring has slots.
    const UINT32 entries = std::max(byDefault ? PVX_DEFAULT_TX_INDEX_ENTRIES : amount, PVX_NIC_RING_WQES);
    qp->TxBufferIndex = allocateHost<UINT32>(entries);
    if (qp->TxBufferIndex == nullptr) return OxlCode(OXL_CODE_NO_MEMORY);
    // Marks the slots as holding no buffer; an entry of 0 could be taken for the pool's buffer 0.
    std::fill(qp->TxBufferIndex, qp->TxBufferIndex + entries, OXL_NO_TX_BUFFER);
    qp->TxBufferIndexEntries = entries;
  }
  return status;
}

OXL_STATUS _OxlPvxFreeReceiveResources(OXL_ADAPTER_HANDLE handle) {
  PVX_SW_QP_CONTEXT* qp = _OxlPvxInterface(handle)->QpSwContext;
  if (qp == nullptr) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  if (qp->RxNumBuffers != 0) OxlMaskedDebugPrint(PVX_DEBUG_RX_BUFFERS, "Freeing RX buffers.\n");
  // The DMA blocks go before the two arrays, which hold the addresses needed to free them.
  if (qp->RxBuffersVirtual != nullptr)
    for (UINT32 i = 0; i < qp->RxNumBuffers; ++i) freeDma(handle, qp->RxBuffersVirtual[i]);
  freeHost(qp->RxBuffersVirtual);
  freeHost(qp->RxBuffersPhysical);
  qp->RxNumBuffers = 0;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxAllocateReceiveResources(OXL_ADAPTER_HANDLE handle, UINT32 amount, void*) {
  OXL_PVX_INTERFACE* pvx = _OxlPvxInterface(handle);
  PVX_SW_QP_CONTEXT* qp = pvx->QpSwContext;
  // There is one set of buffers, for receive queue 0; with another queue selected the call is
  // refused.
  if (qp == nullptr || pvx->CurrentRxQueue != 0) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  // A nonzero count marks the buffers as present, so a second call keeps them, whatever amount it
  // asks for.
  if (qp->RxNumBuffers != 0) return OXL_SUCCESS;
  const UINT32 count = amount == 0 || amount == PVX_DEFAULT_AMOUNT ? PVX_DEFAULT_RX_BUFFERS : amount;
  qp->RxBuffersPhysical = allocateHost<UINT64>(count);
  qp->RxBuffersVirtual = allocateHost<void*>(count);
  if (qp->RxBuffersPhysical == nullptr || qp->RxBuffersVirtual == nullptr) {
    OxlMaskedDebugPrint(PVX_DEBUG_RX_BUFFERS, "RX buffers count is zero - skipping allocation.\n");
    _OxlPvxFreeReceiveResources(handle);
    return OxlCode(OXL_CODE_NO_MEMORY);
  }
  qp->RxNumBuffers = count;
  for (UINT32 i = 0; i < count; ++i) {
    qp->RxBuffersVirtual[i] = allocateDma(handle, bufferSize(), &qp->RxBuffersPhysical[i]);
    if (qp->RxBuffersVirtual[i] == nullptr) {
      OxlMaskedDebugPrint(PVX_DEBUG_RX_BUFFERS, "OxlPvxAllocateReceiveResources: Rx Buffer Alloc Failed\n");
      _OxlPvxFreeReceiveResources(handle);
      return OxlCode(OXL_CODE_NO_MEMORY);
    }
    OxlKMemset(qp->RxBuffersVirtual[i], 0, bufferSize());
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxFreeTransmitResources(OXL_ADAPTER_HANDLE handle) {
  PVX_SW_QP_CONTEXT* qp = _OxlPvxInterface(handle)->QpSwContext;
  if (qp != nullptr) {
    // The index array refers to pool buffers by number, so it goes together with the pool. Without
    // a queue pair context the pool is still freed.
    freeHost(qp->TxBufferIndex);
    qp->TxBufferIndexEntries = 0;
  }
  _OxlFreeTransmitBuffers(handle);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxSetCurrentTxQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue) {
  OXL_PVX_INTERFACE* pvx = _OxlPvxInterface(handle);
  if (queue >= pvx->NumberOfTxQueues || pvx->QpSwContext == nullptr) return OXL_BAD_PARAMETER;
  pvx->CurrentTxQueue = queue;
  // Makes the resources if they are missing and otherwise changes nothing. The answer covers the
  // choice of queue, not this allocation.
  _OxlPvxAllocateTransmitResources(handle, PVX_DEFAULT_AMOUNT, nullptr);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxSetCurrentRxQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue) {
  OXL_PVX_INTERFACE* pvx = _OxlPvxInterface(handle);
  if (queue >= pvx->NumberOfRxQueues || pvx->QpSwContext == nullptr) return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE);
  pvx->CurrentRxQueue = queue;
  return _OxlPvxAllocateReceiveResources(handle, PVX_DEFAULT_AMOUNT, nullptr);
}

OXL_STATUS _OxlPvxGetTxResourceAllocationAmount(OXL_ADAPTER_HANDLE handle, UINT32* amount) {
  if (amount == nullptr) return OXL_BAD_PARAMETER;
  *amount = 0;
  PVX_SW_QP_CONTEXT* qp = _OxlPvxInterface(handle)->QpSwContext;
  if (qp == nullptr) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  *amount = qp->SQ.Size;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxGetRxResourceAllocationAmount(OXL_ADAPTER_HANDLE handle, UINT32* amount) {
  if (amount == nullptr) return OXL_BAD_PARAMETER;
  *amount = 0;
  PVX_SW_QP_CONTEXT* qp = _OxlPvxInterface(handle)->QpSwContext;
  if (qp == nullptr) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  *amount = qp->RQ.Size;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxGetTransmitDescriptorCountOnQueue(OXL_ADAPTER_HANDLE, UINT32, UINT32* count) {
  if (count == nullptr) return OXL_BAD_PARAMETER;
  *count = PVX_NIC_RING_WQES;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxSetTransmitUnit(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  // The register is in the port's own block and is written whole, 1 or 0, with no other bits kept.
  _OxlPvxWriteIndexedMacRegister32(handle, port(handle) * PVX_PORT_BLOCK + PVX_IDX_TX_ENABLE, enable ? 1 : 0);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxSetReceiveUnit(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  _OxlPvxWriteIndexedMacRegister32(handle, port(handle) * PVX_PORT_BLOCK + PVX_IDX_RX_ENABLE, enable ? 1 : 0);
  return OXL_SUCCESS;
}

// ---- Receive set-up and receive

OXL_STATUS _OxlPvxSetupTxRxResources(OXL_ADAPTER_HANDLE handle) {
  PVX_SW_QP_CONTEXT& qp = *_OxlPvxInterface(handle)->QpSwContext;
  qp.ReceiveDataPending = FALSE;
  // Slot i takes buffer i; slots without a buffer get no WQE.
  const UINT32 posted = std::min(qp.RQ.Size, qp.RxNumBuffers);
  // Writes the WQEs into the receive ring, so the queue pair must exist and the buffers be
  // allocated. The slot number equals the buffer number, which the receive path relies on.
  for (UINT32 i = 0; i < posted; ++i) {
    pvx_rq_wqe wqe{};
    // The first fragment's length has the low half of the word; the largest buffer, 4096 bytes, is
    // 0x1000 and fits.
    wqe.frag1_frag0_len = bufferSize() & 0xFFFF;
    wqe.frag0_addr = qp.RxBuffersPhysical[i];
    OxlUtoKMemcpy(at(qp.RQ.BaseVirtual, i * PVX_WQE_SIZE), &wqe, sizeof wqe);
  }
  qp.RQ.Tail = 0;
  // Not all written slots need be handed over at once; _OxlPvxReceiveDataOnQueue gives one more
  // for each packet taken.
  const UINT32 handed = std::min(PVX_RX_POSTED_AT_START, posted);
  // Head is the next slot to hand over. With 16 slots, handing over 5 leaves it at 5, and handing
  // over all 16 wraps it to 0.
  qp.RQ.Head = qp.RQ.Size == 0 ? 0 : handed % qp.RQ.Size;
  if (handed != 0) _OxlPvxPostReceiveWorktoHw(handle, _OxlPvxNicStartQueue(handle), handed);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxReceiveDataOnQueue(OXL_ADAPTER_HANDLE handle, UINT32, void* buffer, UINT32* length, UINT32*) {
  OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "In OxlReceiveDataAndDescriptorOnQueue function\n");
  PVX_SW_QP_CONTEXT* qp = _OxlPvxInterface(handle)->QpSwContext;
  if (qp == nullptr || qp->RQ.BaseVirtual == nullptr) return OxlCode(OXL_CODE_INITIALIZATION_FAILED);
  const UINT32 nic = _OxlPvxNicStartQueue(handle);
  UINT32 received = 0;
  // Waits for a packet here; on a timeout neither the ring nor the caller's buffer and length have
  // been touched.
  if (OXL_STATUS status = _OxlPvxCheckCompletionForReceiveWqe(handle, nic, &received); status != OXL_SUCCESS)
    return status;
  // The completion names no slot, so packets are matched to slots in order: the oldest slot handed
  // over is the one just filled.
  const UINT32 slot = qp->RQ.Tail;
  pvx_rq_wqe wqe{};
  OxlKtoUMemcpy(&wqe, at(qp->RQ.BaseVirtual, slot * PVX_WQE_SIZE), sizeof wqe);
  advance(qp->RQ.Tail, qp->RQ.Size);
  // Without a buffer or a nonzero length the packet is dropped, yet its slot is still consumed and
  // another handed over, so a caller can drain the queue this way.
  if (buffer != nullptr && length != nullptr && *length != 0 && slot < qp->RxNumBuffers) {
    // The smallest of the caller's room, the packet and the adapter's maximum: room for 1514 and a
    // packet of 60 copies 60, which is also the length reported.
    const UINT32 copied = std::min({*length, received, handle->MaxPacketSize});
    OxlKtoUMemcpy(buffer, qp->RxBuffersVirtual[slot], copied);
    // The whole buffer is cleared, so a shorter packet later leaves nothing of this one behind it.
    OxlKMemset(qp->RxBuffersVirtual[slot], 0, bufferSize());
    *length = copied;
    OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "%d) Length of packet = %d\n", slot, copied);
  }
  // Hand the controller the next slot, when that slot has a buffer.
  if (qp->RQ.Head < qp->RxNumBuffers) {
    // The doorbell is enough: set-up wrote this slot's WQE, and its buffer address has not changed
    // since.
    _OxlPvxPostReceiveWorktoHw(handle, nic, 1);
    advance(qp->RQ.Head, qp->RQ.Size);
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxGetReceiveResourceCountOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, UINT32* count) {
  if (count == nullptr) return OXL_BAD_PARAMETER;
  OXL_PVX_INTERFACE* pvx = _OxlPvxInterface(handle);
  // Queue 0's completions are the NIC CQ's, slot 1; no other queue exists.
  if (pvx->CqSwContext == nullptr || queue != 0) return OXL_SUCCESS;
  const PVX_SW_CQ_CONTEXT& cq = pvx->CqSwContext[1];
  if (cq.BaseVirt == nullptr) return OXL_SUCCESS;
  for (UINT32 i = 0; i < cq.Size; ++i) {
    const UINT32 word = nicCqeWord(cq, i);
    if (!goodNicCqe(word)) continue;
    if ((word & PVX_NIC_CQE_SEND) == 0) {
      OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "Receive CQE found\n");
      // Adds to the caller's number without resetting it, so it must start at 0 for a plain count.
      // The completion stays in the ring for the receive path to take.
      ++*count;
    } else {
      OxlMaskedDebugPrint(PVX_DEBUG_QUEUES, "Transmit CQE found\n");
    }
  }
  return OXL_SUCCESS;
}

// ---- Transmit

OXL_STATUS _OxlPvxTransmitDataOnQueueBase(OXL_ADAPTER_HANDLE handle, void* data, UINT32 length, UINT32 flags) {
  // A pool buffer holds MaxPacketSize bytes at most.
  if (length > handle->MaxPacketSize) return OxlCode(OXL_CODE_PACKET_TOO_LARGE);
  // A null pointer is accepted for a length of 0, and then nothing is copied.
  if (data == nullptr && length != 0) return OXL_BAD_PARAMETER;
  PVX_SW_QP_CONTEXT* qp = _OxlPvxInterface(handle)->QpSwContext;
  if (qp == nullptr || qp->SQ.BaseVirtual == nullptr || qp->TxBufferIndex == nullptr)
    return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  UINT32 resources = 0;
  OxlGetTransmitResourceCountOnQueue(handle, 0, &resources);
  const UINT32 index = _OxlGetNextAvailableTransmitBuffer(handle, 0);
  OXL_TX_BUFFER* buffer = OxlGetTxBuffer(handle, index);
  // The pool has no buffer to give; nothing has been written to the ring, so the caller can try
  // again later.
  if (buffer == nullptr) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  pvx_sq_wqe wqe{};
  // Bit 3 of the flags becomes the top bit of the control word;
  // _OxlPvxTransmitDataOnQueueAndConfirm forces it on before waiting for the completion.
  wqe.checksum_lso_ctrl = (flags & 8) != 0 ? 0x80000000 : 0;
  wqe.total_payload_len = length;
  // The first fragment's length goes in the upper half: 60 bytes give 0x003C0000. There is one
  // fragment, so it equals the total length.
  wqe.tag_val_frag0_len = length << 16;
  wqe.frag0_addr = buffer->PhysicalAddress;
  if (length != 0) OxlUtoKMemcpy(buffer->VirtualAddress, data, length);
  // Remembers which buffer this slot uses, so that the completion check can release it when the
  // head reaches the slot.
  qp->TxBufferIndex[qp->SQ.Tail] = index;
  OxlUtoKMemcpy(at(qp->SQ.BaseVirtual, qp->SQ.Tail * PVX_WQE_SIZE), &wqe, sizeof wqe);
  // Rung last: the packet and its WQE have to be in memory before the controller is told of them.
  _OxlPvxPostTransmitWorktoHw(handle, _OxlPvxNicStartQueue(handle), 1);
  advance(qp->SQ.Tail, qp->SQ.Size);
  // The completion check counts this down as it retires sends; a send left out here would keep the
  // head from moving past it.
  ++qp->UnackedSqWqes;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxTransmitDataOnQueueAndConfirm(OXL_ADAPTER_HANDLE handle, UINT32, void* data, UINT32 length,
                                                UINT32 timeout, UINT32* flags) {
  const UINT32 sendFlags = 8 | (flags != nullptr ? *flags : 0);
  if (OXL_STATUS status = _OxlPvxTransmitDataOnQueueBase(handle, data, length, sendFlags); status != OXL_SUCCESS)
    return status;
  // Releases the send's buffer even when no completion arrives, so a failed confirmation does not
  // drain the pool.
  return _OxlPvxCheckCompletionForNICWqe(handle, _OxlPvxNicStartQueue(handle), TRUE, length, timeout);
}

OXL_STATUS _OxlPvxTransmitDataOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 length,
                                      UINT32* flags) {
  // Goes through the general entry point and not straight to the function above, so whatever
  // operation the adapter has installed is used.
  return OxlTransmitDataOnQueueAndConfirm(handle, queue, data, length, 500, flags);
}

OXL_STATUS _OxlPvxLoadPackets(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 dataSize,
                              UINT32 packetSize, UINT32* count) {
  // Fills send slots without ringing the doorbell; _OxlPvxTransmitPackets does that. The data must
  // hold at least one whole packet, or the loop below would read past its end.
  if (count == nullptr || data == nullptr || packetSize == 0 || packetSize > dataSize) return OXL_BAD_PARAMETER;
  if (packetSize > bufferSize()) return OxlCode(OXL_CODE_PACKET_TOO_LARGE);
  PVX_SW_QP_CONTEXT* qp = _OxlPvxInterface(handle)->QpSwContext;
  UINT32 resources = 0;
  OxlGetTransmitResourceCountOnQueue(handle, queue, &resources);
  // Having no room or no ring is not an error here: the caller gets a count of 0 with success.
  if (resources == 0 || qp == nullptr || qp->SQ.BaseVirtual == nullptr || qp->TxBufferIndex == nullptr) {
    *count = 0;
    return OXL_SUCCESS;
  }
  UINT32 index = _OxlGetNextAvailableTransmitBuffer(handle, queue);
  OXL_TX_BUFFER* buffer = OxlGetTxBuffer(handle, index);
  if (buffer == nullptr) {
    *count = 0;
    return OXL_SUCCESS;
  }
  // A full ring cannot be rung: one slot stays free.
  const UINT32 wanted = *count == PVX_DEFAULT_AMOUNT ? qp->SQ.Size : *count;
  // With 128 slots, a wish for 128 and 200 resources give 127; 100 resources give 100.
  const UINT32 loadable = std::min({wanted, resources, qp->SQ.Size - 1});
  // A buffer has been taken by now but no slot will refer to it, so it is given back at once.
  if (loadable == 0) _OxlReleaseTransmitBufferAt(handle, &index, queue);
  pvx_sq_wqe wqe{};
  wqe.checksum_lso_ctrl = 0x80000000;
  wqe.total_payload_len = packetSize;
  wqe.tag_val_frag0_len = packetSize << 16;
  wqe.frag0_addr = buffer->PhysicalAddress;
  UINT32 offset = 0;
  for (UINT32 i = 0; i < loadable; ++i) {
    // Start the data again when the next packet would run past it.
    if (offset + packetSize > dataSize) offset = 0;
    OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "Copying buffer offset %d to descriptor index %d for packetsize %d\n",
                        offset, qp->SQ.Tail, packetSize);
    OxlUtoKMemcpy(buffer->VirtualAddress, static_cast<UINT8*>(data) + offset, packetSize);
    // The slots share one pool buffer. Taking it covers the first slot and each further slot adds
    // a reference, so it returns to the pool after the last slot has been retired.
    if (i != 0) _OxlIncrementTransmitBufferReferenceAt(handle, index, queue);
    qp->TxBufferIndex[qp->SQ.Tail] = index;
    OxlUtoKMemcpy(at(qp->SQ.BaseVirtual, qp->SQ.Tail * PVX_WQE_SIZE), &wqe, sizeof wqe);
    advance(qp->SQ.Tail, qp->SQ.Size);
    // With 150 bytes of data and packets of 60, the offsets run 0, 60, 0, 60: a third packet at
    // 120 would end at 180, past the data.
    offset += packetSize;
  }
  *count = loadable;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxTransmitPackets(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 dataSize,
                                  UINT32 packetSize, UINT32* count) {
  if (count == nullptr) return OXL_BAD_PARAMETER;
  PVX_SW_QP_CONTEXT* qp = _OxlPvxInterface(handle)->QpSwContext;
  if (qp == nullptr) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  // Null data means the slots were loaded earlier: nothing is copied, and the count is merely
  // limited to the resources available.
  if (data != nullptr) {
    const OXL_STATUS status = OxlLoadPackets(handle, queue, data, dataSize, packetSize, count);
    OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "Packet Count from OxlLoadPackets = %d\n", *count);
    if (status != OXL_SUCCESS) return status;
  } else {
    UINT32 resources = 0;
    OxlGetTransmitResourceCountOnQueue(handle, queue, &resources);
    *count = std::min(resources, *count);
    OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "Packet Count = %d\n", *count);
  }
  // Applies the one-free-slot rule to the second path too, where the count did not come from the
  // loader.
  if (*count == qp->SQ.Size) --*count;
  for (UINT32 i = 0; i < *count; ++i) {
    // One doorbell for each packet, so the count never nears the doorbell field's limit. Each is
    // also counted as outstanding, for the completion check to retire one by one.
    _OxlPvxPostTransmitWorktoHw(handle, _OxlPvxNicStartQueue(handle), 1);
    ++qp->UnackedSqWqes;
  }
  return OXL_SUCCESS;
}

// ---- Operations no slot installs

OXL_STATUS _OxlPvxSetupTxDefaults(OXL_ADAPTER_HANDLE) { return OXL_SUCCESS; }
OXL_DESCRIPTOR_TYPE _OxlPvxGetTxDescriptorType(OXL_ADAPTER_HANDLE) { return OXL_DESC_LEGACY; }
OXL_DESCRIPTOR_TYPE _OxlPvxGetRxDescriptorType(OXL_ADAPTER_HANDLE) { return OXL_DESC_LEGACY; }

OXL_STATUS _OxlPvxSetPromiscuousMode(OXL_ADAPTER_HANDLE handle, UINT32 mode) {
  // All four switches go off first, so the mode replaces the earlier one and does not add to it.
  // Mode 6 then sets 0x6030, 0x6020 and 0x6028 and leaves 0x6018 at 0; mode 0 leaves all off.
  for (UINT32 reg : {0x6020u, 0x6028u, 0x6018u, 0x6030u}) _OxlPvxWriteIndexedMacRegister32(handle, reg, 0);
  if ((mode & 4) != 0) _OxlPvxWriteIndexedMacRegister32(handle, 0x6030, 1);
  if ((mode & 2) != 0) {
    _OxlPvxWriteIndexedMacRegister32(handle, 0x6020, 1);
    _OxlPvxWriteIndexedMacRegister32(handle, 0x6028, 1);
  }
  if ((mode & 1) != 0) _OxlPvxWriteIndexedMacRegister32(handle, 0x6018, 1);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxSetStoreBadPacket(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  // Overwrites the whole register, including the 0x10002 that _OxlPvxSetupRxDefaults puts there,
  // so the order of the two calls matters.
  _OxlPvxWriteIndexedMacRegister32(handle, PVX_IDX_STORE_BAD_PACKET, enable ? 1 : 0);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxSetupRxDefaults(OXL_ADAPTER_HANDLE handle) {
  // Switches on the same four registers as _OxlPvxSetPromiscuousMode does for mode 7; a narrower
  // mode has to be set after this call, not before it.
  for (UINT32 reg : {0x6020u, 0x6028u, 0x6018u, 0x6030u}) _OxlPvxWriteIndexedMacRegister32(handle, reg, 1);
  _OxlPvxWriteIndexedMacRegister32(handle, PVX_IDX_STORE_BAD_PACKET, 0x10002);
  return OXL_SUCCESS;
}
