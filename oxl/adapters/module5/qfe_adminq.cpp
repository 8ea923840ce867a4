/*
 * Runs the admin queue between driver and firmware: a send ring for commands and a receive ring
 * for events, each a descriptor array in DMA memory with one buffer per slot. Entry counts and
 * buffer sizes must be set before qfe_init_adminq, which allocates both rings and programs their
 * registers; a count of zero marks a ring as down. A command goes into the slot at next_to_use,
 * the tail register announces it, and the head register shows how far the firmware has come.
 * Events are taken at next_to_clean until it meets the head. The adapter-level functions at the
 * end check the handle and translate status codes.
 */
#include "oxl/adapters/module5/qfe_adminq.h"

#include <algorithm>
#include <iterator>
#include <cstring>

#include "oxl/adapters/module5/qfe_common.h"
#include "oxl/adapters/module5/qfe_device_ids.h"
#include "oxl/adapters/module5/qfe_i.h"
#include "oxl/adapters/module5/qfe_nvm.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/os/oxl_bytes.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"

namespace {

constexpr UINT32 kDescSize = sizeof(qfe_aq_desc);
constexpr UINT32 kRingAlignment = 4096;
// Sixty seconds in the unit of pollStepUs: 6,000,000 polls at 10 us or 60,000 at 1000 us. The wait
// adds up the steps alone, so time spent reading the register comes on top.
constexpr UINT32 kSendWaitLimitUs = 60000000;
// Spent on each command between filling the slot and writing the tail, with asq_spinlock held,
// which limits the queue to about 100 commands a second.
constexpr UINT32 kDoorbellDelayMs = 10;

void* slotOf(const qfe_adminq_ring& ring, UINT32 index) { return static_cast<UINT8*>(ring.desc) + index * kDescSize; }

// Hands out a private copy, so the caller's later tests and dumps all see the same values whatever
// happens to the slot.
qfe_aq_desc readDesc(const qfe_adminq_ring& ring, UINT32 index) {
  qfe_aq_desc desc{};
  qfe_memcpy_wj(&desc, slotOf(ring, index), kDescSize, QFE_DMA_TO_NONDMA);
  return desc;
}

void writeDesc(const qfe_adminq_ring& ring, UINT32 index, const qfe_aq_desc& desc) {
  qfe_memcpy_wj(slotOf(ring, index), &desc, kDescSize, QFE_NONDMA_TO_DMA);
}

// Splits the address into two 32-bit halves: 0x123456000 becomes high 0x1 and low 0x23456000.
void setBufferAddress(qfe_aq_desc* desc, UINT64 pa) {
  desc->params.external.addr_high = static_cast<UINT32>(pa >> 32);
  desc->params.external.addr_low = static_cast<UINT32>(pa);
}

// The mask strips the other bits of the register but does not bound the index, so callers still
// compare the result with the ring's count.
UINT32 headOf(qfe_hw* hw, UINT32 reg) { return qfe_rd32(hw, reg) & QFE_AQ_HEAD_MASK; }

// The poll step of the family's devices: 1000 us for the slow ones.
UINT32 pollStepUs(const qfe_hw* hw) {
  const auto& slow = QFE_SLOW_POLL_DEVICE_IDS;
  return std::find(std::begin(slow), std::end(slow), hw->device_id) != std::end(slow) ? 1000 : 10;
}

// With onlyAllocated set, records whose physical address is 0 are passed over. The first count
// records must be initialised either way.
void freeBuffers(qfe_hw* hw, qfe_adminq_ring* ring, UINT32 count, bool onlyAllocated) {
  for (UINT32 i = 0; i < count; ++i)
    if (!onlyAllocated || ring->r[i].pa != 0) qfe_free_dma_mem(hw, &ring->r[i]);
}

// Ring memory, buffer records and one buffer per slot; on a failure what
// was made is freed again.
qfe_status_code allocateRing(qfe_hw* hw, qfe_adminq_ring* ring, qfe_dma_mem* ringMem, qfe_memory_type ringType,
                             qfe_memory_type bufferType, UINT16 entries, UINT16 bufferSize) {
  qfe_status_code status = qfe_allocate_dma_mem(hw, ringMem, ringType, UINT64{entries} * kDescSize, kRingAlignment);
  if (status != QFE_SUCCESS) return status;
  ring->desc = ringMem->va;
  ring->dma_addr = ringMem->pa;
  // The records remember address and size of each slot's buffer; without them the buffers could be
  // neither refilled nor freed.
  status = qfe_allocate_virt_mem(hw, &ring->dma_head, entries * static_cast<UINT32>(sizeof(qfe_dma_mem)));
  if (status != QFE_SUCCESS) {
    qfe_free_dma_mem(hw, ringMem);
    ring->desc = nullptr;
    return status;
  }
  ring->r = static_cast<qfe_dma_mem*>(ring->dma_head.va);
  for (UINT32 i = 0; i < entries; ++i) {
    status = qfe_allocate_dma_mem(hw, &ring->r[i], bufferType, bufferSize, kRingAlignment);
    if (status == QFE_SUCCESS) continue;
    // Only slots before i own a buffer: a failure at i = 3 frees 0, 1 and 2. The records go after
    // the buffers they describe, and the descriptor memory last.
    freeBuffers(hw, ring, i, false);
    qfe_free_virt_mem(hw, &ring->dma_head);
    ring->r = nullptr;
    qfe_free_dma_mem(hw, ringMem);
    ring->desc = nullptr;
    return status;
  }
  return QFE_SUCCESS;
}

// The length goes last because it carries the enable bit, and by then the base address has to be
// in place. The register offsets come from the ring itself, so qfe_adminq_init_regs must have
// filled them.
void programRing(qfe_hw* hw, const qfe_adminq_ring& ring, UINT16 entries) {
  qfe_wr32(hw, ring.bah, static_cast<UINT32>(ring.dma_addr >> 32));
  qfe_wr32(hw, ring.bal, static_cast<UINT32>(ring.dma_addr));
  qfe_wr32(hw, ring.len, entries | QFE_AQ_LEN_ENABLE);
}

qfe_status_code initAsq(qfe_hw* hw) {
  qfe_adminq_ring& asq = hw->aq.asq;
  // A nonzero count means the ring is live; setting it up again would overwrite the only pointers
  // to its memory.
  if (asq.count > 0) return QFE_ERR_NOT_READY;
  return qfe_adminq_setup_send_ring(hw, &asq, &hw->aq.asq_mem, hw->aq.num_asq_entries, hw->aq.asq_buf_size);
}

qfe_status_code initArq(qfe_hw* hw) {
  qfe_adminq_ring& arq = hw->aq.arq;
  if (arq.count > 0) return QFE_ERR_NOT_READY;
  return qfe_adminq_setup_receive_ring(hw, &arq, &hw->aq.arq_mem, hw->aq.num_arq_entries, hw->aq.arq_buf_size,
                                       true);
}

// Takes the length register of the ring down and frees its memory.
qfe_status_code shutdownRing(qfe_hw* hw, qfe_adminq_ring* ring, qfe_dma_mem* ringMem, qfe_spinlock* lock,
                             bool sendRing) {
  if (ring->count == 0) return QFE_ERR_NOT_READY;
  // Clearing the length register also clears the enable bit, so the ring is disabled before its
  // memory is released.
  qfe_wr32(hw, ring->len, 0);
  qfe_acquire_spinlock_wj(lock);
  // The count is saved first because the buffers still have to be walked after the ring is marked
  // as down.
  const UINT16 entries = ring->count;
  ring->count = 0;
  freeBuffers(hw, ring, entries, sendRing);
  qfe_free_virt_mem(hw, &ring->dma_head);
  ring->r = nullptr;
  qfe_free_dma_mem(hw, ringMem);
  // Only the send ring keeps per-command details, allocated by qfe_adminq_setup_send_ring.
  if (sendRing) {
    qfe_free_virt_mem(hw, &ring->cmd_buf);
    ring->details = nullptr;
  }
  ring->desc = nullptr;
  ring->dma_addr = 0;
  qfe_release_spinlock_wj(lock);
  return QFE_SUCCESS;
}

// Error and Event use up a slot; the other four outcomes leave the ring position unchanged, so the
// same slot is looked at again next time.
enum class EventKind { NotReady, BadHead, Empty, NoMemory, Error, Event };

// Outcome of one takeEvent call. The head is filled in for every kind but NotReady, pending for
// Error and Event, and copied for Event alone.
struct TakenEvent {
  EventKind kind = EventKind::Empty;
  qfe_aq_desc desc{};
  UINT32 copied = 0;
  UINT32 pending = 0;
  UINT32 head = 0;
};

// The receive walk both the layer and slot 12 make: the event at
// next_to_clean (its buffer into `buffer`, bounded by the firmware's
// length, the slot's buffer and `capacity`), the slot handed back to the
// firmware and the pending count.
TakenEvent takeEvent(qfe_hw* hw, UINT32 headReg, UINT32 tailReg, UINT8* buffer, UINT32 capacity) {
  qfe_adminq_ring& arq = hw->aq.arq;
  TakenEvent taken;
  if (arq.count == 0) {
    taken.kind = EventKind::NotReady;
    return taken;
  }
  const UINT16 ntc = arq.next_to_clean;
  taken.head = headOf(hw, headReg);
  // A head off the ring would never meet next_to_clean.
  if (taken.head >= arq.count) {
    taken.kind = EventKind::BadHead;
    return taken;
  }
  if (taken.head == ntc) {
    taken.kind = EventKind::Empty;
    return taken;
  }
  qfe_aq_desc desc = readDesc(arq, ntc);
  const qfe_dma_mem& slotBuffer = arq.r[ntc];
  // The length comes from the descriptor, so it is capped by the real buffer: a datalen of 5000
  // with a 4096-byte buffer gives 4096.
  const UINT32 available = std::min<UINT64>(desc.datalen, slotBuffer.size);
  if (hw->debug_mask & QFE_DEBUG_AQ_COMMAND) {
    // Without room for the dump the event stays on the ring for a later take.
    UINT8* bounce = nullptr;
    if (available != 0) {
      bounce = static_cast<UINT8*>(_OxlAllocateMemory(available, __FILE__, __LINE__));
      if (bounce == nullptr) {
        taken.kind = EventKind::NoMemory;
        return taken;
      }
      // The dump reads its buffer with plain memcpy, so the message is first brought out of DMA
      // memory.
      qfe_memcpy_wj(bounce, slotBuffer.va, available, QFE_DMA_TO_NONDMA);
    }
    qfe_debug_aq_bounded(hw, QFE_DEBUG_AQ_COMMAND, &desc, bounce, available);
    _OxlFreeMemory(bounce, __FILE__, __LINE__);
  }
  // Saved before the descriptor is rewritten below, so the caller sees the firmware's own datalen
  // and retval.
  taken.desc = desc;
  if (desc.flags & QFE_AQ_FLAG_ERR) {
    taken.kind = EventKind::Error;
  } else {
    taken.kind = EventKind::Event;
    // The descriptor keeps the full length even when the copy is shorter: datalen 600 with a
    // capacity of 512 gives copied 512 and desc.datalen 600.
    taken.copied = std::min(available, capacity);
    if (buffer != nullptr && taken.copied != 0)
      qfe_memcpy_wj(buffer, slotBuffer.va, taken.copied, QFE_DMA_TO_NONDMA);
  }
  // The slot goes back to the firmware with its buffer.
  desc.datalen = static_cast<UINT16>(slotBuffer.size);
  // The local descriptor still holds what was read from the ring, so the buffer's length and
  // address are put back before it is reused.
  setBufferAddress(&desc, slotBuffer.pa);
  writeDesc(arq, ntc, desc);
  // Written after the descriptor and after the message was copied out, since from here on the
  // firmware may fill the slot again.
  qfe_wr32(hw, tailReg, ntc);
  UINT16 next = static_cast<UINT16>(ntc + 1);
  if (next == hw->aq.num_arq_entries) next = 0;
  arq.next_to_clean = next;
  arq.next_to_use = static_cast<UINT16>(taken.head);
  // Counts the events still waiting after this one, across the wrap. With 32 entries, ntc 29 and
  // head 2, next is 30 and the sum is 2 - 30 + 32 = 4: slots 30, 31, 0 and 1.
  taken.pending = taken.head - next + (next > taken.head ? arq.count : 0);
  return taken;
}

}  // namespace

// A virtual function gets its own set whatever aq_dbg_ena says; the flag chooses between the tools
// and the physical-function set for the other types.
const qfe_adminq_registers& qfe_adminq_regs(const qfe_hw* hw) {
  if (hw->mac.type == QFE_MAC_VF) return QFE_VF_ADMINQ_REGISTERS;
  return hw->aq_dbg_ena ? QFE_TOOLS_ADMINQ_REGISTERS : QFE_PF_ADMINQ_REGISTERS;
}

// Copies the chosen offsets into the rings, so the ring code need not know which set is in use. If
// mac.type or aq_dbg_ena changes, the rings keep the old offsets until this runs again.
void qfe_adminq_init_regs(qfe_hw* hw) {
  const qfe_adminq_registers& regs = qfe_adminq_regs(hw);
  qfe_adminq_ring& asq = hw->aq.asq;
  qfe_adminq_ring& arq = hw->aq.arq;
  asq.head = regs.asq_head;
  asq.tail = regs.asq_tail;
  asq.len = regs.asq_len;
  asq.bal = regs.asq_bal;
  asq.bah = regs.asq_bah;
  arq.head = regs.arq_head;
  arq.tail = regs.arq_tail;
  arq.len = regs.arq_len;
  arq.bal = regs.arq_bal;
  arq.bah = regs.arq_bah;
}

// Brings up the send ring, then the receive ring, then queries the firmware version. A failure
// undoes the finished steps in reverse order and destroys both spinlocks. Zero sizes are refused
// before anything is created.
qfe_status_code qfe_init_adminq(qfe_hw* hw) {
  qfe_adminq_info& aq = hw->aq;
  if (aq.num_arq_entries == 0 || aq.num_asq_entries == 0 || aq.arq_buf_size == 0 || aq.asq_buf_size == 0)
    return QFE_ERR_CONFIG;
  qfe_init_spinlock_wj(&aq.asq_spinlock);
  qfe_init_spinlock_wj(&aq.arq_spinlock);
  qfe_adminq_init_regs(hw);

  qfe_status_code status = initAsq(hw);
  if (status == QFE_SUCCESS) {
    status = initArq(hw);
    if (status == QFE_SUCCESS) {
      status = qfe_aq_get_firmware_version(hw, &aq.fw_maj_ver, &aq.fw_min_ver, &aq.api_maj_ver, &aq.api_min_ver,
                                           nullptr);
      // Any interface version other than 1.0 fails the whole bring-up, even though the query
      // itself succeeded.
      if (status == QFE_SUCCESS && (aq.api_maj_ver != 1 || aq.api_min_ver != 0))
        status = QFE_ERR_FIRMWARE_API_VERSION;
      if (status == QFE_SUCCESS) {
        // The result is ignored, so a failed read of this word does not fail the initialisation.
        qfe_read_nvm_word(hw, QFE_SR_NVM_DEV_STARTER_VERSION, &hw->nvm.version);
        return QFE_SUCCESS;
      }
      qfe_shutdown_arq(hw);
    }
    qfe_shutdown_asq(hw);
  }
  qfe_destroy_spinlock_wj(&aq.asq_spinlock);
  qfe_destroy_spinlock_wj(&aq.arq_spinlock);
  return status;
}

// Allocates the per-command details first and the ring second, and releases the details if the
// ring fails. The ring must be down on entry, because its pointers are overwritten without a
// check.
qfe_status_code qfe_adminq_setup_send_ring(qfe_hw* hw, qfe_adminq_ring* ring, qfe_dma_mem* mem, UINT16 entries,
                                           UINT16 bufferSize) {
  ring->next_to_use = 0;
  ring->next_to_clean = 0;
  qfe_status_code status = qfe_allocate_virt_mem(hw, &ring->cmd_buf, entries * sizeof(qfe_asq_cmd_details));
  if (status != QFE_SUCCESS) return status;
  ring->details = static_cast<qfe_asq_cmd_details*>(ring->cmd_buf.va);
  status = allocateRing(hw, ring, mem, qfe_mem_atq_ring, qfe_mem_asq_buf, entries, bufferSize);
  if (status != QFE_SUCCESS) {
    qfe_free_virt_mem(hw, &ring->cmd_buf);
    ring->details = nullptr;
    return status;
  }
  programRing(hw, *ring, entries);
  // Set last: sending and shutdown treat a nonzero count as proof that all the memory exists.
  ring->count = entries;
  return QFE_SUCCESS;
}

// Builds a ring whose slots all start out with an empty buffer for the firmware to fill. The
// descriptors are written before programRing enables the ring, so the firmware finds valid
// addresses from the start.
qfe_status_code qfe_adminq_setup_receive_ring(qfe_hw* hw, qfe_adminq_ring* ring, qfe_dma_mem* mem, UINT16 entries,
                                              UINT16 bufferSize, bool writeTail) {
  ring->next_to_use = 0;
  ring->next_to_clean = 0;
  qfe_status_code status = allocateRing(hw, ring, mem, qfe_mem_arq_ring, qfe_mem_arq_buf, entries, bufferSize);
  if (status != QFE_SUCCESS) return status;
  ring->rx_buf_len = bufferSize;
  // Every buffer is handed to the firmware.
  for (UINT32 i = 0; i < entries; ++i) {
    qfe_aq_desc desc{};
    // Buffers above QFE_AQ_LARGE_BUF need the extra flag; one of exactly that size does not.
    desc.flags = QFE_AQ_FLAG_BUF | (bufferSize > QFE_AQ_LARGE_BUF ? QFE_AQ_FLAG_LB : 0);
    desc.datalen = bufferSize;
    setBufferAddress(&desc, ring->r[i].pa);
    writeDesc(*ring, i, desc);
  }
  programRing(hw, *ring, entries);
  // Points at the last slot, for example 31 on a ring of 32. A caller passing false has to write
  // the tail itself.
  if (writeTail) qfe_wr32(hw, ring->tail, entries - 1u);
  ring->count = entries;
  return QFE_SUCCESS;
}

// The lock here is local and shuts out nobody else, so the caller must have the ring to itself.
qfe_status_code qfe_adminq_shutdown_ring(qfe_hw* hw, qfe_adminq_ring* ring, qfe_dma_mem* mem, bool sendRing) {
  qfe_spinlock lock{};
  return shutdownRing(hw, ring, mem, &lock, sendRing);
}

qfe_status_code qfe_shutdown_asq(qfe_hw* hw) {
  return shutdownRing(hw, &hw->aq.asq, &hw->aq.asq_mem, &hw->aq.asq_spinlock, true);
}

qfe_status_code qfe_shutdown_arq(qfe_hw* hw) {
  return shutdownRing(hw, &hw->aq.arq, &hw->aq.arq_mem, &hw->aq.arq_spinlock, false);
}

// A ring that is already down reports not ready, which is dropped here, so shutting down a
// half-built or stopped queue still succeeds.
qfe_status_code qfe_shutdown_adminq(qfe_hw* hw) {
  qfe_shutdown_asq(hw);
  qfe_shutdown_arq(hw);
  return QFE_SUCCESS;
}

// Zeroing first matters because senders fill in only the fields their command needs.
void qfe_fill_default_direct_cmd_desc(qfe_aq_desc* desc, UINT16 opcode) {
  std::memset(desc, 0, sizeof *desc);
  desc->opcode = opcode;
  desc->flags = QFE_AQ_FLAG_DEFAULT;
}

// Reclaims slots the firmware has finished, from next_to_clean up to the head, and returns how
// many slots are free. It returns 0 for a head off the ring too, so qfe_asq_send_command then
// reports a full queue.
UINT16 qfe_clean_asq(qfe_hw* hw) {
  qfe_adminq_ring& asq = hw->aq.asq;
  UINT16 ntc = asq.next_to_clean;
  // One lap at most, and never towards a head that lies off the ring.
  for (UINT32 lap = 0; lap < asq.count; ++lap) {
    const UINT32 head = headOf(hw, asq.head);
    if (head >= asq.count) {
      qfe_debug(hw, QFE_DEBUG_AQ_MESSAGE, "AQTX: Head %u beyond the ring of %u entries.\n", head, asq.count);
      asq.next_to_clean = ntc;
      return 0;
    }
    if (head == ntc) break;
    qfe_asq_cmd_details* details = &asq.details[ntc];
    // The callback gets a copy of the completed descriptor. When the cleaning comes from
    // qfe_asq_send_command it runs with asq_spinlock held.
    if (details->callback != 0) {
      qfe_aq_desc copy = readDesc(asq, ntc);
      reinterpret_cast<qfe_asq_callback>(details->callback)(hw, &copy);
    }
    // Wiped so that a later command in this slot cannot set off an old callback.
    std::memset(details, 0, sizeof *details);
    qfe_memset_wj(slotOf(asq, ntc), 0, kDescSize, QFE_DMA_MEM);
    ++ntc;
    if (ntc == asq.count) ntc = 0;
  }
  asq.next_to_clean = ntc;
  // One slot stays unused so that a full ring differs from an empty one. With 32 entries, both
  // indexes at 5 give 32 + 5 - 5 - 1 = 31 free; next_to_clean 6 and next_to_use 5 give 0.
  return static_cast<UINT16>((ntc > asq.next_to_use ? 0 : asq.count) + ntc - asq.next_to_use - 1);
}

// Puts one command on the ring and, unless it is async or postponed, polls until the firmware has
// consumed it. On completion desc and buffer are overwritten with the answer, so buffer must have
// room for size bytes and stay writable.
qfe_status_code qfe_asq_send_command(qfe_hw* hw, qfe_aq_desc* desc, void* buffer, UINT16 size,
                                     qfe_asq_cmd_details* details) {
  qfe_adminq_ring& asq = hw->aq.asq;
  if (asq.count == 0) {
    qfe_debug(hw, QFE_DEBUG_AQ_MESSAGE, "AQTX: Admin queue not initialized.\n");
    return QFE_ERR_QUEUE_EMPTY;
  }
  // Settings live beside the slot because qfe_clean_asq needs the callback long after this call
  // has returned.
  qfe_asq_cmd_details* slotDetails = &asq.details[asq.next_to_use];
  if (details != nullptr) {
    *slotDetails = *details;
    if (slotDetails->cookie != 0) {
      desc->cookie_high = static_cast<UINT32>(slotDetails->cookie >> 32);
      desc->cookie_low = static_cast<UINT32>(slotDetails->cookie);
    }
  } else {
    std::memset(slotDetails, 0, sizeof *slotDetails);
  }
  // Bits are disabled before others are enabled, so a bit named in both masks ends up set.
  desc->flags = static_cast<UINT16>((desc->flags & ~slotDetails->flags_dis) | slotDetails->flags_ena);

  qfe_acquire_spinlock_wj(&hw->aq.asq_spinlock);
  qfe_status_code status = QFE_SUCCESS;
  if (size > hw->aq.asq_buf_size) {
    qfe_debug(hw, QFE_DEBUG_AQ_MESSAGE, "AQTX: Invalid buffer size: %d.\n", size);
    status = QFE_ERR_INVALID_SIZE;
  } else if (slotDetails->postpone && !slotDetails->async) {
    qfe_debug(hw, QFE_DEBUG_AQ_MESSAGE, "AQTX: Async flag not set along with postpone flag");
    status = QFE_ERR_PARAM;
  } else if (qfe_clean_asq(hw) == 0) {
    qfe_debug(hw, QFE_DEBUG_AQ_MESSAGE, "AQTX: Error queue is full.\n");
    status = QFE_ERR_ADMIN_QUEUE_FULL;
  }
  if (status != QFE_SUCCESS) {
    qfe_release_spinlock_wj(&hw->aq.asq_spinlock);
    return status;
  }

  const UINT16 slot = asq.next_to_use;
  // The buffer address and length go into a copy, so the caller's descriptor never receives the
  // slot's address before completion.
  qfe_aq_desc onRing = *desc;
  const qfe_dma_mem& slotBuffer = asq.r[slot];
  if (buffer != nullptr) {
    qfe_memcpy_wj(slotBuffer.va, buffer, size, QFE_NONDMA_TO_DMA);
    onRing.datalen = size;
    setBufferAddress(&onRing, slotBuffer.pa);
  }
  writeDesc(asq, slot, onRing);
  qfe_debug_aq_bounded(hw, QFE_DEBUG_AQ_COMMAND, &onRing, buffer, buffer != nullptr ? size : 0);
  qfe_msec_delay(kDoorbellDelayMs);

  ++asq.next_to_use;
  if (asq.next_to_use == asq.count) asq.next_to_use = 0;
  // A postponed command stays unannounced until a later one writes the tail. With commands
  // postponed in slots 4 and 5, a normal send in slot 6 writes 7 and releases all three.
  if (!slotDetails->postpone) qfe_wr32(hw, asq.tail, asq.next_to_use);

  const bool waited = !slotDetails->async && !slotDetails->postpone;
  if (waited) {
    const UINT32 step = pollStepUs(hw);
    for (UINT32 total = 0; headOf(hw, asq.head) != asq.next_to_use && total < kSendWaitLimitUs; total += step)
      qfe_usec_delay(step);
  }

  // Head meeting next_to_use means that everything queued, this command included, has been
  // consumed. An async or postponed command still in progress takes neither branch and returns
  // success; its result reaches the callback through qfe_clean_asq.
  if (headOf(hw, asq.head) == asq.next_to_use) {
    *desc = readDesc(asq, slot);
    if (buffer != nullptr) qfe_memcpy_wj(buffer, slotBuffer.va, size, QFE_DMA_TO_NONDMA);
    if (desc->retval != 0) {
      qfe_debug(hw, QFE_DEBUG_AQ_MESSAGE, "AQTX: Command completed with error 0x%X.\n", desc->retval);
      qfe_debug_aq_bounded(hw, QFE_DEBUG_AQ_COMMAND, desc, buffer, buffer != nullptr ? size : 0);
    }
    // Only the low byte of retval decides the outcome: 0x0105 is stored as 5.
    hw->aq.asq_last_status = static_cast<qfe_admin_queue_err>(desc->retval & 0xFF);
    status = hw->aq.asq_last_status == QFE_AQ_RC_OK ? QFE_SUCCESS : QFE_ERR_ADMIN_QUEUE_ERROR;
  } else if (waited) {
    // The slot is not taken back after a timeout. next_to_use has already moved on, and
    // qfe_clean_asq reclaims the slot once the head passes it.
    qfe_debug(hw, QFE_DEBUG_AQ_MESSAGE, "AQTX: Writeback timeout.\n");
    status = QFE_ERR_ADMIN_QUEUE_TIMEOUT;
  }
  qfe_release_spinlock_wj(&hw->aq.asq_spinlock);
  return status;
}

// On entry event->msg_size is the capacity of msg_buf, on success the number of bytes copied. A
// caller reusing the structure must restore the capacity before each call, or later messages are
// cut to the length of an earlier one.
qfe_status_code qfe_clean_arq_element(qfe_hw* hw, qfe_arq_event_info* event, UINT16* pending) {
  if (event == nullptr) return QFE_ERR_PARAM;
  qfe_acquire_spinlock_wj(&hw->aq.arq_spinlock);
  const TakenEvent taken = takeEvent(hw, hw->aq.arq.head, hw->aq.arq.tail, event->msg_buf, event->msg_size);
  qfe_release_spinlock_wj(&hw->aq.arq_spinlock);
  // Written for every outcome; it is 0 when no slot was consumed.
  if (pending != nullptr) *pending = static_cast<UINT16>(taken.pending);
  switch (taken.kind) {
    case EventKind::NotReady:
      qfe_debug(hw, QFE_DEBUG_AQ_MESSAGE, "AQRX: Admin queue not initialized.\n");
      return QFE_ERR_QUEUE_EMPTY;
    case EventKind::BadHead:
      qfe_debug(hw, QFE_DEBUG_AQ_MESSAGE, "AQRX: Head %u beyond the ring of %u entries.\n", taken.head,
                hw->aq.arq.count);
      return QFE_ERR_ADMIN_QUEUE_ERROR;
    case EventKind::Empty:
      qfe_debug(hw, QFE_DEBUG_AQ_MESSAGE, "AQRX: Queue is empty.\n");
      return QFE_ERR_ADMIN_QUEUE_NO_WORK;
    case EventKind::NoMemory:
      return QFE_ERR_NO_MEMORY;
    case EventKind::Error:
      hw->aq.arq_last_status = static_cast<qfe_admin_queue_err>(taken.desc.retval);
      qfe_debug(hw, QFE_DEBUG_AQ_MESSAGE, "AQRX: Event received with error 0x%X.\n", taken.desc.retval);
      return QFE_ERR_ADMIN_QUEUE_ERROR;
    case EventKind::Event:
      break;
  }
  event->desc = taken.desc;
  event->msg_size = static_cast<UINT16>(taken.copied);
  return QFE_SUCCESS;
}

// Disables both rings but keeps their memory and counts, so qfe_resume_aq can restart them without
// allocating. The software still regards the rings as up, so callers must not send in between.
qfe_status_code qfe_idle_aq(qfe_hw* hw) {
  qfe_wr32(hw, hw->aq.asq.len, 0);
  qfe_wr32(hw, hw->aq.arq.len, 0);
  qfe_msec_delay(2);
  return QFE_SUCCESS;
}

// Both indexes return to 0 along with the reprogrammed rings. It relies on the memory and DMA
// addresses from the earlier setup, so the queue must have been initialised and not shut down.
qfe_status_code qfe_resume_aq(qfe_hw* hw) {
  qfe_adminq_info& aq = hw->aq;
  aq.asq.next_to_use = aq.asq.next_to_clean = 0;
  aq.arq.next_to_use = aq.arq.next_to_clean = 0;
  programRing(hw, aq.asq, aq.num_asq_entries);
  programRing(hw, aq.arq, aq.num_arq_entries);
  qfe_wr32(hw, aq.arq.tail, aq.num_arq_entries - 1u);
  // The last enabling write goes to the function's own set.
  const qfe_adminq_registers& own = hw->mac.type == QFE_MAC_VF ? QFE_VF_ADMINQ_REGISTERS : QFE_PF_ADMINQ_REGISTERS;
  qfe_wr32(hw, own.asq_len, aq.num_asq_entries | QFE_AQ_LEN_ENABLE);
  qfe_wr32(hw, own.arq_len, aq.num_arq_entries | QFE_AQ_LEN_ENABLE);
  return QFE_SUCCESS;
}

// Prints a descriptor and at most length bytes of its buffer, less if datalen is smaller. The
// descriptor is copied out first, so the pointer needs no particular alignment.
void qfe_debug_aq_bounded(qfe_hw* hw, UINT32 mask, const void* descriptor, const void* buffer, UINT32 length) {
  if ((hw->debug_mask & mask) == 0 || descriptor == nullptr) return;
  qfe_aq_desc desc;
  std::memcpy(&desc, descriptor, sizeof desc);
  qfe_debug(hw, mask, "AQ CMD: opcode 0x%04X, flags 0x%04X, datalen 0x%04X, retval 0x%04X\n", desc.opcode,
            desc.flags, desc.datalen, desc.retval);
  qfe_debug(hw, mask, "\tcookie (h,l) 0x%08X 0x%08X\n", desc.cookie_high, desc.cookie_low);
  qfe_debug(hw, mask, "\tparam (0,1)  0x%08X 0x%08X\n", desc.params.internal.param0, desc.params.internal.param1);
  qfe_debug(hw, mask, "\taddr (h,l)   0x%08X 0x%08X\n", desc.params.external.addr_high,
            desc.params.external.addr_low);
  const UINT32 bytes = std::min<UINT32>(desc.datalen, length);
  if (buffer == nullptr || bytes == 0) return;
  qfe_debug(hw, mask, "AQ CMD Buffer:\n");
  const auto* data = static_cast<const UINT8*>(buffer);
  for (UINT32 line = 0; line < bytes; line += 16) {
    // The zeroed chunk pads the last line and avoids reading past the buffer: 20 bytes give two
    // lines, the second with 4 real bytes and 12 zeros.
    UINT8 chunk[16] = {};
    std::memcpy(chunk, data + line, std::min<UINT32>(16, bytes - line));
    qfe_debug(hw, mask, "\t0x%04X  %08X %08X %08X %08X\n", line, OxlLe32(chunk), OxlLe32(chunk + 4),
              OxlLe32(chunk + 8), OxlLe32(chunk + 12));
  }
}

// Uses the descriptor's own datalen as the limit, so the buffer must really hold that many bytes;
// where that is uncertain, call the bounded form with the known size.
void qfe_debug_aq(qfe_hw* hw, UINT32 mask, const void* desc, const void* buffer) {
  if (desc == nullptr) return;
  qfe_aq_desc copy;
  std::memcpy(&copy, desc, sizeof copy);
  qfe_debug_aq_bounded(hw, mask, desc, buffer, copy.datalen);
}

// ---- Slots 8 to 12

OXL_STATUS _OxlQfeInitializeAdminQ(OXL_ADAPTER_HANDLE adapter, UINT32 entries) {
  OXL_QFE_INTERFACE* qfe = _OxlQfeInterface(adapter);
  if (qfe == nullptr) return OXL_BAD_PARAMETER;
  qfe_hw* hw = &qfe->Shared;
  // Asking for the size already in use is answered with the failure code and leaves the running
  // queue untouched; a different size shuts it down and rebuilds it.
  if (qfe->IsAqEnabled && hw->aq.asq.count == entries) return OxlCode(OXL_CODE_AQ_INIT_FAILED);
  if (qfe->IsAqEnabled) {
    OXL_STATUS status = OxlShutdownAdminQ(adapter);
    // The flag decides, not the status: as long as the old queue is still enabled, its rings must
    // not be replaced.
    if (qfe->IsAqEnabled) return status;
  }
  hw->aq.num_arq_entries = static_cast<UINT16>(entries);
  hw->aq.num_asq_entries = static_cast<UINT16>(entries);
  if (qfe_init_adminq(hw) != QFE_SUCCESS) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Failed to initialize Admin Queue\n");
    return OxlCode(OXL_CODE_AQ_INIT_FAILED);
  }
  qfe->IsAqEnabled = true;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeShutdownAdminQ(OXL_ADAPTER_HANDLE adapter) {
  OXL_QFE_INTERFACE* qfe = _OxlQfeInterface(adapter);
  if (qfe == nullptr) return OXL_BAD_PARAMETER;
  if (!qfe->IsAqEnabled) return OxlCode(OXL_CODE_AQ_COMMAND_FAILED);
  if (qfe_shutdown_adminq(&qfe->Shared) != QFE_SUCCESS) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Failed to stop Admin Queue\n");
    return OxlCode(OXL_CODE_AQ_COMMAND_FAILED);
  }
  qfe->IsAqEnabled = false;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeSendAdminQCmd(OXL_ADAPTER_HANDLE adapter, UINT8* desc, UINT32 descSize, UINT8* buffer,
                                UINT32 bufferSize, BOOLEAN postpone) {
  OXL_QFE_INTERFACE* qfe = _OxlQfeInterface(adapter);
  if (qfe == nullptr || desc == nullptr) return OXL_BAD_PARAMETER;
  qfe_hw* hw = &qfe->Shared;
  const UINT32 length = qfe_rd32(hw, hw->aq_dbg_ena ? QFE_TOOLS_ASQ_LEN : QFE_PF_ASQ_LEN);
  if (descSize != sizeof(qfe_aq_desc)) return OXL_BAD_PARAMETER;
  // Both the driver's flag and the enable bit in the hardware are required, since the ring may
  // have been disabled behind the flag, as qfe_idle_aq does.
  if (!qfe->IsAqEnabled || (length & QFE_AQ_LEN_ENABLE) == 0) return OxlCode(OXL_CODE_FEATURE_NOT_ENABLED);

  qfe_aq_desc command;
  std::memcpy(&command, desc, sizeof command);
  qfe_asq_cmd_details details{};
  if (postpone) {
    // The transport refuses postpone without async, so both are set. The cookie is carried over
    // from the caller's descriptor: high 0x1 and low 0x2 make 0x100000002.
    details.async = true;
    details.postpone = true;
    details.cookie = UINT64{command.cookie_high} << 32 | command.cookie_low;
  }
  // A size the ring cannot carry is refused by the transport, not cut short.
  const auto size = static_cast<UINT16>(std::min<UINT32>(bufferSize, 0xFFFF));
  // Capping keeps an oversized request large: 0x10010 becomes 0xFFFF, where a bare cast would
  // leave 0x10 and could pass the size check.
  qfe_status_code status = qfe_asq_send_command(hw, &command, buffer, size, postpone ? &details : nullptr);
  // Copied back on failure too, so the caller also sees the firmware's retval when the command
  // completed with an error.
  std::memcpy(desc, &command, sizeof command);
  if (status == QFE_SUCCESS) return OXL_SUCCESS;
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Failed to send Admin Queue command\n");
  return status == QFE_ERR_ADMIN_QUEUE_TIMEOUT ? OxlCode(OXL_CODE_AQ_COMMAND_TIMEOUT)
                                               : OxlCode(OXL_CODE_AQ_COMMAND_FAILED);
}

// Reclaims finished send slots on request. The free-slot count is dropped, so success says nothing
// about room on the ring.
OXL_STATUS _OxlQfeClearSendAdminQ(OXL_ADAPTER_HANDLE adapter) {
  qfe_hw* hw = _OxlQfeHw(adapter);
  if (hw == nullptr) return OXL_BAD_PARAMETER;
  qfe_clean_asq(hw);
  return OXL_SUCCESS;
}

// Takes one event for the adapter-level caller. The number of copied bytes is not returned, and
// desc's datalen may be larger than bufferSize when the message was cut.
OXL_STATUS _OxlQfeReceiveAdminQCmd(OXL_ADAPTER_HANDLE adapter, UINT8* desc, UINT32, UINT8* buffer,
                                   UINT32 bufferSize, UINT32* pending) {
  qfe_hw* hw = _OxlQfeHw(adapter);
  if (hw == nullptr || desc == nullptr) return OXL_BAD_PARAMETER;
  const qfe_adminq_registers& regs = hw->aq_dbg_ena ? QFE_TOOLS_ADMINQ_REGISTERS : QFE_PF_ADMINQ_REGISTERS;
  const TakenEvent taken = takeEvent(hw, regs.arq_head, regs.arq_tail, buffer, bufferSize);
  if (pending != nullptr) *pending = taken.pending;
  switch (taken.kind) {
    case EventKind::NotReady:
    case EventKind::Empty:
      OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Receive Admin Queue empty\n");
      return OxlCode(OXL_CODE_AQ_COMMAND_FAILED);
    case EventKind::BadHead:
      OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Receive Admin Queue head %u beyond the ring\n", taken.head);
      return OxlCode(OXL_CODE_AQ_COMMAND_FAILED);
    case EventKind::NoMemory:
      return OxlCode(OXL_CODE_NO_MEMORY);
    case EventKind::Error:
      // An event flagged as an error still delivers its descriptor, so the caller can read retval,
      // but nothing is copied into buffer.
      std::memcpy(desc, &taken.desc, sizeof taken.desc);
      OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Receive Admin Queue command error\n");
      return OxlCode(OXL_CODE_AQ_COMMAND_FAILED);
    case EventKind::Event:
      break;
  }
  std::memcpy(desc, &taken.desc, sizeof taken.desc);
  return OXL_SUCCESS;
}
