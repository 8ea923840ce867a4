/*
 * Builds a pool of DMA buffers and hands them to transmit queues by index. A claim marks a free
 * buffer with its queue and one reference; further references can be added, and the buffer is free
 * again when the last is released. UseCount decides whether a buffer is free, while
 * OwnedByQueuePlusOne decides who may add or drop references. The pool must be allocated before
 * claims can succeed, and a reset returns all buffers at once without freeing memory.
 */
#include "oxl/device/oxl_tx_buffers.h"

#include <algorithm>

#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_lock.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_time.h"

namespace {

// The buffer the index names when the queue holds it; NULL otherwise.
OXL_TX_BUFFER* heldBuffer(OXL_TX_CONTROL& pool, UINT32 index, UINT32 queue) {
  // The range test comes before the array access, so a stale or cleared index is refused. The
  // owner is stored as queue + 1 so that 0 can mean no owner: queue 0 is held as 1.
  if (pool.Count == 0 || pool.Buffers == nullptr || index >= pool.Count) return nullptr;
  OXL_TX_BUFFER& buffer = pool.Buffers[index];
  return buffer.OwnedByQueuePlusOne == queue + 1 ? &buffer : nullptr;
}

// Takes the number of buffers made instead of reading pool.Count, because a build that fails part
// way has not set Count yet and later entries have no memory to give back.
void freeBuffers(OXL_ADAPTER_HANDLE handle, OXL_TX_CONTROL& pool, UINT32 made) {
  for (UINT32 i = 0; i < made; ++i) OxlFreeDeviceDmaMemory(handle, pool.Buffers[i].VirtualAddress);
  _OxlFreeMemory(pool.Buffers, __FILE__, __LINE__);
  pool.Buffers = nullptr;
  pool.Count = 0;
  pool.Index = 0;
}

}  // namespace

OXL_STATUS _OxlAllocateTransmitBuffers(OXL_ADAPTER_HANDLE handle, UINT32 count, UINT32 size, UINT32 alignment) {
  if (handle == nullptr) return OXL_BAD_PARAMETER;
  OXL_TX_CONTROL& pool = handle->TxControl;
  // A pool built again gives back what it held; its array may be too small.
  if (pool.Buffers != nullptr) freeBuffers(handle, pool, pool.Count);
  const UINT64 arrayBytes = static_cast<UINT64>(count) * sizeof(OXL_TX_BUFFER);
  // The allocator takes a 32-bit size, so the product is formed in 64 bits and refused before the
  // cast could cut it short.
  if (arrayBytes > UINT32{0xFFFFFFFF}) return OxlCode(OXL_CODE_NO_MEMORY);
  pool.Buffers = static_cast<OXL_TX_BUFFER*>(_OxlAllocateMemory(static_cast<UINT32>(arrayBytes), __FILE__, __LINE__));
  if (pool.Buffers == nullptr) return OxlCode(OXL_CODE_NO_MEMORY);
  // Must precede the loop, which stores the addresses into these entries.
  std::fill_n(pool.Buffers, count, OXL_TX_BUFFER{});

  UINT32 made = 0;
  for (; made < count; ++made) {
    OXL_TX_BUFFER& buffer = pool.Buffers[made];
    void* memory = OxlAllocateDeviceDmaMemory(handle, size, alignment, &buffer.PhysicalAddress);
    if (memory == nullptr) {
      OxlMaskedDebugPrint(OXL_DEBUG_DMA, "_OxlAllocateTransmitBuffers: Buffer allocation Failed\n");
      break;
    }
    buffer.VirtualAddress = static_cast<UINT8*>(memory);
    OxlKMemset(memory, 0, size);
  }
  pool.Size = size;
  pool.Index = 0;
  if (made == count) {
    pool.Count = count;
    return OXL_SUCCESS;
  }
  // With 64 requested, 20 made leaves a working pool with Count 20 and the partial status; 5 made
  // are all freed.
  if (made >= OXL_MIN_TX_BUFFERS) {
    pool.Count = made;
    OxlMaskedDebugPrint(OXL_DEBUG_DMA,
                        "_OxlAllocateTransmitBuffers: Buffer allocation partially failed. Only allocated %d "
                        "buffers\n",
                        static_cast<int>(made));
    return OxlCode(OXL_CODE_PARTIAL_ALLOCATION);
  }
  // Too few to be of use: the ones made go back.
  freeBuffers(handle, pool, made);
  return OxlCode(OXL_CODE_NO_MEMORY);
}

void _OxlFreeTransmitBuffers(OXL_ADAPTER_HANDLE handle) {
  OxlMaskedDebugPrint(OXL_DEBUG_DMA, "_OxlFreeTransmitBuffers Freeing TX buffers.\n");
  if (handle == nullptr) return;
  OXL_TX_CONTROL& pool = handle->TxControl;
  if (pool.Buffers != nullptr) freeBuffers(handle, pool, pool.Count);
  // Checked apart from the buffers, so it is freed even when no pool exists.
  if (pool.BlastAllocInfo != nullptr) {
    _OxlFreeMemory(pool.BlastAllocInfo, __FILE__, __LINE__);
    pool.BlastAllocInfo = nullptr;
  }
  pool.Buffers = nullptr;
  pool.Count = 0;
  pool.Index = 0;
}

UINT32 _OxlGetNextAvailableTransmitBuffer(OXL_ADAPTER_HANDLE handle, UINT32 queue) {
  if (handle == nullptr) return OXL_NO_TX_BUFFER;
  OXL_TX_CONTROL& pool = handle->TxControl;
  // Held across both search and claim, so two threads cannot take the same free buffer.
  OxlLockGuard lock(pool.SpinLock);
  if (pool.Count == 0 || pool.Buffers == nullptr) return OXL_NO_TX_BUFFER;
  // An Index beyond the pool restarts at 0. With Count 4 and Index 3 the search visits 3, 0, 1, 2.
  const UINT32 start = pool.Index < pool.Count ? pool.Index : 0;
  for (UINT32 step = 0; step < pool.Count; ++step) {
    UINT32 index = (start + step) % pool.Count;
    OXL_TX_BUFFER& buffer = pool.Buffers[index];
    if (buffer.UseCount != 0) continue;
    buffer.OwnedByQueuePlusOne = queue + 1;
    ++buffer.UseCount;
    pool.Index = (start + 1) % pool.Count;
    return index;
  }
  return OXL_NO_TX_BUFFER;
}

// The owner is left as it is, and each reference added here needs its own release before the
// buffer becomes free.
UINT32 _OxlIncrementTransmitBufferReferenceAt(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32 queue) {
  if (handle == nullptr) return 1;
  OXL_TX_CONTROL& pool = handle->TxControl;
  OXL_TX_BUFFER* buffer = heldBuffer(pool, index, queue);
  if (buffer == nullptr) return 1;
  OxlLockGuard lock(pool.SpinLock);
  ++buffer->UseCount;
  return 0;
}

// With UseCount 2 the first release leaves 1 and the owner in place; the second clears both.
// Overwriting the caller's index makes a repeated release through the same variable fail the range
// test.
BOOLEAN _OxlReleaseTransmitBufferAt(OXL_ADAPTER_HANDLE handle, UINT32* index, UINT32 queue) {
  if (handle == nullptr || index == nullptr) return TRUE;
  OXL_TX_CONTROL& pool = handle->TxControl;
  OXL_TX_BUFFER* buffer = heldBuffer(pool, *index, queue);
  if (buffer == nullptr) return TRUE;
  OxlLockGuard lock(pool.SpinLock);
  // Keeps the unsigned count from wrapping below 0.
  if (buffer->UseCount == 0) return TRUE;
  // Descriptors that share a buffer release it one by one; the queue keeps it
  // until the last one has.
  if (--buffer->UseCount == 0) buffer->OwnedByQueuePlusOne = 0;
  *index = OXL_NO_TX_BUFFER;
  return FALSE;
}

OXL_STATUS _OxlResetAllTransmitBuffers(OXL_ADAPTER_HANDLE handle) {
  if (handle == nullptr) return OXL_BAD_PARAMETER;
  OXL_TX_CONTROL& pool = handle->TxControl;
  pool.Index = 0;
  if (pool.Count == 0 || pool.Buffers == nullptr) return OxlCode(OXL_CODE_ADAPTER_START_REQUIRED);
  // References are dropped whoever holds them, so an index claimed earlier no longer passes the
  // owner check until its buffer is claimed again.
  for (UINT32 i = 0; i < pool.Count; ++i) {
    pool.Buffers[i].UseCount = 0;
    pool.Buffers[i].OwnedByQueuePlusOne = 0;
  }
  return OXL_SUCCESS;
}

UINT32 _OxlGetTransmitBufferCount(OXL_ADAPTER_HANDLE handle) {
  if (handle == nullptr) return 0;
  const OXL_TX_CONTROL& pool = handle->TxControl;
  if (pool.Buffers == nullptr) return 0;
  UINT32 free = 0;
  for (UINT32 i = 0; i < pool.Count; ++i)
    if (pool.Buffers[i].UseCount == 0) ++free;
  return free;
}

OXL_STATUS _OxlGetTransmitResourceCountOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, UINT32* count) {
  if (handle == nullptr || count == nullptr) return OXL_BAD_PARAMETER;
  UINT32 descriptors = 0;
  OXL_STATUS status = _OxlGetTransmitDescriptorCountOnQueue(handle, queue, &descriptors);
  if (status != OXL_SUCCESS) return status;
  *count = std::min(descriptors, _OxlGetTransmitBufferCount(handle));
  return OXL_SUCCESS;
}
