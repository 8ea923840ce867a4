// Module 3's queues: allocation and release, ring set-up, defaults,
// current queues, units, packet buffers, filters, pools, the offload switch,
// blast allocation and statistics.
#include "oxl/adapters/module3/zorbe_i.h"

#include <cstring>

#include "oxl/adapters/module3/zorbe/zorbe_api.h"
#include "oxl/adapters/module3/zorbe_offloads.h"
#include "oxl/adapters/module3/zorbe_security.h"
#include "oxl/adapters/module3/zorbe_timesync.h"
#include "oxl/adapters/module3/zorbe_txrx.h"
#include "oxl/adapters/module3/zorbe_txrx_internal.h"
#include "oxl/adapters/module3/zorbe_virt.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/device/oxl_ring_memory.h"
#include "oxl/device/oxl_tx_buffers.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

using namespace zorbe_txrx;

namespace {

constexpr UINT32 kDebugMemory = 0x00200000;
constexpr UINT32 kDebugQueues = 0x18;
// This value and 0 both ask for the default sizes (see isDefault). It must be replaced by a real
// count before it reaches roundedCount, which would turn it into 0 as too large.
constexpr UINT32 kDefaultAmount = 0xFFFFFFFF;
constexpr UINT32 kBufferCeiling = 0x4000;
constexpr UINT32 kRingAlignment = 4096;
// The 16-byte alignment keeps the low four bits of the head cell's address zero.
// _OxlZorbeWriteTransmitRegisterDefaults relies on this when it puts a flag into bit 0 of that
// address.
constexpr UINT32 kHeadAlignment = 16;
constexpr UINT32 kMinPoolBuffers = 64;

constexpr OXL_REGISTER kVlnctrl = 0x05088;
constexpr OXL_REGISTER kVfta = 0x0A000;
constexpr OXL_REGISTER kMhadd = 0x04268;
constexpr OXL_REGISTER kRxPbSize = 0x03C00;
constexpr OXL_REGISTER kTxPbSize = 0x0CC00;
constexpr OXL_REGISTER kMrqc = 0x05818;
constexpr OXL_REGISTER kQxaVmdq = 0x0581C;
constexpr OXL_REGISTER kRxDmaCtl = 0x02F00;
constexpr OXL_REGISTER kPoolControl = 0x051B0;
constexpr OXL_REGISTER kPoolEnable = 0x051E0;
constexpr OXL_REGISTER kCrcErrors = 0x04000;
constexpr OXL_REGISTER kTotalReceived = 0x040D0;
constexpr OXL_REGISTER kTotalSent = 0x040D4;
// Bits 10 to 19, so a packet buffer size is held in whole kilobytes and can be at most 0xFFC00
// bytes (1023 KB).
constexpr UINT32 kPbSizeField = 0x000FFC00;
constexpr UINT32 kVlanFilterRx = 1u << 30;

OXL_STATUS noMemory() { return OxlCode(OXL_CODE_NO_MEMORY); }
OXL_STATUS unavailable() { return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE); }
OXL_STATUS invalidHandle() { return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE); }
bool isDefault(UINT32 amount) { return amount == 0 || amount == kDefaultAmount; }

// The registers lie in two banks, and the second base is indexed with the full i, not with i - 16.
// Entry 15 is at 0x05478 and entry 16 at 0x0A280.
OXL_REGISTER ral(UINT32 i) { return i <= 15 ? 0x05400 + 8 * i : 0x0A200 + 8 * i; }
OXL_REGISTER rah(UINT32 i) { return ral(i) + 4; }
// Split into two banks like ral, again with the full index in the second: 15 gives 0x054BC and 16
// gives 0x0EA40.
OXL_REGISTER poolQueues(UINT32 i) { return i <= 15 ? 0x05480 + 4 * i : 0x0EA00 + 4 * i; }
OXL_REGISTER vmolr(UINT32 q) { return 0x0F000 + 4 * q; }

// The count rounded up to whole groups of 8; 0 when its ring would not fit
// one contiguous allocation (or 32 bits).
UINT32 roundedCount(UINT32 amount) {
  // The sum and the byte count are formed in 64 bits, so a huge request is caught by the check
  // below instead of wrapping to a small ring. A request for 9 becomes 16, 8 stays 8 and 0 stays
  // 0, which callers treat as a failure.
  const UINT64 rounded = (UINT64{amount} + 7) & ~UINT64{7};
  const UINT64 bytes = rounded * kDescriptorBytes;
  if (bytes > 0xFFFFFFFFull || bytes > OxlGetMaximumContiguousAllocationSize()) return 0;
  return static_cast<UINT32>(rounded);
}

void printPhysical(const char* format, UINT64 physical) {
  OxlMaskedDebugPrint(kDebugMemory, format, high(physical), low(physical));
}

using oxl_rings::dma;
using oxl_rings::freeDma;
using oxl_rings::freeHost;
using oxl_rings::hostArray;

// DMA memory is reached through the copy service, not written in place.
void zeroDma(void* memory, UINT32 bytes) {
  static const UINT8 kZeros[1024] = {};
  for (UINT32 done = 0; done < bytes; done += sizeof kZeros) {
    // The last piece may be shorter than the block of zeros: a 4-byte head cell takes one copy of
    // 4 bytes, a 16384-byte buffer 16 copies of 1024.
    const UINT32 n = bytes - done < sizeof kZeros ? bytes - done : static_cast<UINT32>(sizeof kZeros);
    OxlUtoKMemcpy(static_cast<UINT8*>(memory) + done, kZeros, n);
  }
}

// The DMA buffers go first, because the host array released after them holds the only pointers
// through which they are reached. RxNumBuffers must match the length of that array.
void freeRxBuffers(OXL_ADAPTER_HANDLE h, ZORBE_RX_CONTROL_STRUCT* rx) {
  if (rx->RxBuffersVirtual != nullptr) {
    OxlMaskedDebugPrint(kDebugMemory, "Freeing RX buffers.\n");
    for (UINT32 i = 0; i < rx->RxNumBuffers; ++i) freeDma(h, &rx->RxBuffersVirtual[i], nullptr);
  }
  freeHost(&rx->RxBuffersVirtual);
  freeHost(&rx->RxBuffersPhysical);
  rx->RxNumBuffers = 0;
}

// Releases whatever the queue holds, so it serves both the normal release and the clean-up after a
// half-finished allocation. DescriptorType is left alone, so the choice is still in place when the
// queue gets a new ring.
void freeRxQueue(OXL_ADAPTER_HANDLE h, ZORBE_RX_CONTROL_STRUCT* rx) {
  if (rx->RxDescVirtual != nullptr) OxlMaskedDebugPrint(kDebugMemory, "Freeing RX descriptors.\n");
  freeDma(h, &rx->RxDescVirtual, &rx->RxDescPhysical);
  freeRxBuffers(h, rx);
  freeHost(&rx->RxDescStored);
  rx->RxDescCount = 0;
}

// One zeroed DMA buffer per descriptor.
OXL_STATUS allocateRxBuffers(OXL_ADAPTER_HANDLE h, ZORBE_RX_CONTROL_STRUCT* rx) {
  // Needs the ring's count to be set already, since it decides the number of buffers. On failure
  // nothing is released here; the caller does that through freeRxQueue.
  if (rx->RxDescCount == 0) {
    OxlMaskedDebugPrint(kDebugMemory, "RX buffers count is zero - skipping allocation.\n");
    return noMemory();
  }
  rx->RxBuffersPhysical = hostArray<UINT64>(rx->RxDescCount);
  rx->RxBuffersVirtual = hostArray<UINT8*>(rx->RxDescCount);
  if (rx->RxBuffersPhysical == nullptr || rx->RxBuffersVirtual == nullptr) {
    OxlMaskedDebugPrint(kDebugMemory, "OxlZorbeAllocateReceiveResources: Rx Buffer Alloc Failed\n");
    return noMemory();
  }
  // Set before the loop, so that after a failure part-way through freeRxBuffers still reaches the
  // buffers already obtained.
  rx->RxNumBuffers = rx->RxDescCount;
  const UINT32 size = _OxlZorbeBufferSize();
  for (UINT32 i = 0; i < rx->RxNumBuffers; ++i) {
    rx->RxBuffersVirtual[i] = static_cast<UINT8*>(dma(h, size, kRingAlignment, &rx->RxBuffersPhysical[i]));
    if (rx->RxBuffersVirtual[i] == nullptr) {
      OxlMaskedDebugPrint(kDebugMemory, "OxlZorbeAllocateReceiveResources: Rx Buffer Alloc Failed\n");
      return noMemory();
    }
    zeroDma(rx->RxBuffersVirtual[i], size);
  }
  return OXL_SUCCESS;
}

bool vmdqEnabled(OXL_ADAPTER_HANDLE) { return false; }

}  // namespace

// Allocation, clearing and the size programmed into SRRCTL all call this, so they agree on one
// size: 16384 bytes, or the largest contiguous allocation if that is smaller. A change here
// reaches all of them.
UINT32 _OxlZorbeBufferSize() {
  const UINT32 most = OxlGetMaximumContiguousAllocationSize();
  return most < kBufferCeiling ? most : kBufferCeiling;
}

// ---- Allocation

OXL_STATUS _OxlZorbeAllocateTransmitResourcesPerQueue(OXL_ADAPTER_HANDLE h, UINT32 amount,
                                                      ZORBE_TX_CONTROL_STRUCT* tx) {
  // The amount is used as given: the default codes are resolved by
  // _OxlZorbeAllocateTransmitResources, and passing 0 here fails with the out-of-memory code.
  if (tx == nullptr) return 1;
  OXL_STATUS status = OXL_SUCCESS;
  // An existing ring is kept with its old count, and the amount is then ignored. To change the
  // size, the queue has to be released first.
  if (tx->TxDescVirtual == nullptr) {
    tx->TxDescCount = roundedCount(amount);
    if (tx->TxDescCount == 0) {
      OxlMaskedDebugPrint(kDebugMemory, "TX descriptor count is zero - skipping allocation.\n");
      status = noMemory();
    } else {
      tx->TxDescVirtual = static_cast<OXL_GENERIC_DESCRIPTOR*>(
          dma(h, tx->TxDescCount * kDescriptorBytes, kRingAlignment, &tx->TxDescPhysical));
      if (tx->TxDescVirtual == nullptr) {
        status = noMemory();
      } else {
        printPhysical("TX descriptor ring at physical addr: 0x%08X'%08X\n", tx->TxDescPhysical);
        tx->BufferIndex = hostArray<UINT32>(tx->TxDescCount);
        if (tx->BufferIndex == nullptr) status = noMemory();
      }
    }
  }
  // The head cell is checked apart from the ring, so a queue that has a ring but no cell gets just
  // the cell. It is allocated whatever the resource method is, so head write-back can be chosen
  // later without a new allocation.
  if (status == OXL_SUCCESS && tx->TxHeadVirtual == nullptr) {
    tx->TxHeadVirtual = static_cast<UINT32*>(dma(h, sizeof(UINT32), kHeadAlignment, &tx->TxHeadPhysical));
    if (tx->TxHeadVirtual == nullptr)
      status = noMemory();
    else
      printPhysical("TX head writeback at physical addr: 0x%08X'%08X\n", tx->TxHeadPhysical);
  }
  // The release takes everything the queue has, including a ring that was there before this call,
  // so a failed call leaves the queue with no ring and a count of 0.
  if (status != OXL_SUCCESS) _OxlZorbeFreeTransmitResourcesPerQueue(h, tx);
  return status;
}

// Gets the packet buffers shared by the queues first, then a ring for each queue. Parts that
// already exist are kept, so it can be called again to fill in what is absent, as
// _OxlZorbeSetCurrentTxQueue does. Ring registers are not programmed here; the set-up functions do
// that afterwards.
OXL_STATUS _OxlZorbeAllocateTransmitResources(OXL_ADAPTER_HANDLE h, UINT32 amount, void*) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  if (z == nullptr) return invalidHandle();
  const bool defaults = isDefault(amount);
  if (h->TxControl.Buffers == nullptr) {
    // By default there is at least one buffer for each queue and no fewer than 64: 8 queues get 64
    // buffers, 128 queues get 128.
    const UINT32 buffers = defaults ? (z->NumberOfTxQueues > kMinPoolBuffers ? z->NumberOfTxQueues : kMinPoolBuffers)
                                    : amount;
    const OXL_STATUS status = _OxlAllocateTransmitBuffers(h, buffers, _OxlZorbeBufferSize(), 0);
    // A partial allocation is accepted, so the adapter may run with fewer buffers than were asked
    // for.
    if (status != OXL_SUCCESS && status != OxlCode(OXL_CODE_PARTIAL_ALLOCATION)) return status;
  }
  if (z->TxControl == nullptr) return OXL_SUCCESS;
  for (UINT32 q = 0; q < z->NumberOfTxQueues; ++q) {
    // By default queue 0 gets 32 descriptors and the others 8 each. An explicit amount applies to
    // each queue alike.
    const UINT32 count = defaults ? (q == 0 ? 32 : 8) : amount;
    const OXL_STATUS status = _OxlZorbeAllocateTransmitResourcesPerQueue(h, count, &z->TxControl[q]);
    // Stops at the first queue that fails. Queues before it keep their rings, and the packet
    // buffers stay, until _OxlZorbeFreeTransmitResources is called.
    if (status != OXL_SUCCESS) {
      OxlMaskedDebugPrint(kDebugMemory,
                          "Error in _OxlZorbeTransmitResources: Cannot allocate so many queus stopped at Q %i\n", q);
      return status;
    }
  }
  return OXL_SUCCESS;
}

// Unlike its transmit counterpart it resolves the default codes itself: 64 descriptors for queue
// 0, 8 for another queue. An existing ring keeps its count whatever amount is passed.
OXL_STATUS _OxlZorbeAllocateReceiveResourcesPerQueue(OXL_ADAPTER_HANDLE h, UINT32 amount, UINT32 queue) {
  ZORBE_RX_CONTROL_STRUCT* rx = rxOf(h, queue);
  if (rx == nullptr) return 1;
  OXL_STATUS status = OXL_SUCCESS;
  if (rx->RxDescVirtual == nullptr) {
    rx->RxDescCount = roundedCount(isDefault(amount) ? (queue == 0 ? 64 : 8) : amount);
    if (rx->RxDescCount == 0) {
      OxlMaskedDebugPrint(kDebugMemory, "RX descriptor count is zero - skipping allocation.\n");
      return noMemory();
    }
    rx->RxDescVirtual = static_cast<OXL_GENERIC_DESCRIPTOR*>(
        dma(h, rx->RxDescCount * kDescriptorBytes, kRingAlignment, &rx->RxDescPhysical));
    if (rx->RxDescVirtual == nullptr) {
      status = noMemory();
    } else {
      printPhysical("RX descriptor ring at physical addr: 0x%08X'%08X\n", rx->RxDescPhysical);
      rx->RxDescStored = hostArray<OXL_GENERIC_DESCRIPTOR>(rx->RxDescCount);
      if (rx->RxDescStored == nullptr) status = noMemory();
    }
  }
  // Runs for an existing ring that has no buffers as well as for a new one. The buffer count
  // follows RxDescCount, which the set-up relies on when it reads one address for each descriptor.
  if (status == OXL_SUCCESS && rx->RxBuffersVirtual == nullptr) status = allocateRxBuffers(h, rx);
  if (status != OXL_SUCCESS) freeRxQueue(h, rx);
  return status;
}

OXL_STATUS _OxlZorbeAllocateReceiveResources(OXL_ADAPTER_HANDLE h, UINT32 amount, void*) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  if (z == nullptr) return invalidHandle();
  if (z->RxControl == nullptr) return OXL_SUCCESS;
  // Only queue 0 gets its ring here. Another queue gets one when _OxlZorbeSetCurrentRxQueue first
  // selects it, or takes one over through _OxlZorbeMoveAndSetupRxResourcesToQueue.
  return _OxlZorbeAllocateReceiveResourcesPerQueue(h, amount, 0);
}

void _OxlZorbeFreeTransmitResourcesPerQueue(OXL_ADAPTER_HANDLE h, ZORBE_TX_CONTROL_STRUCT* tx) {
  if (tx == nullptr) return;
  if (tx->TxDescVirtual != nullptr) OxlMaskedDebugPrint(kDebugMemory, "Freeing TX descriptors.\n");
  freeDma(h, &tx->TxDescVirtual, &tx->TxDescPhysical);
  if (tx->TxHeadVirtual != nullptr) OxlMaskedDebugPrint(kDebugMemory, "Freeing TX Head write-back memory.\n");
  freeDma(h, &tx->TxHeadVirtual, &tx->TxHeadPhysical);
  freeHost(&tx->BufferIndex);
  tx->TxDescCount = 0;
}

OXL_STATUS _OxlZorbeFreeTransmitResources(OXL_ADAPTER_HANDLE h) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  if (z == nullptr) return OXL_SUCCESS;
  if (z->TxControl != nullptr)
    for (UINT32 q = 0; q < z->NumberOfTxQueues; ++q) _OxlZorbeFreeTransmitResourcesPerQueue(h, &z->TxControl[q]);
  // The packet buffers belong to the adapter and not to a queue, so they are released once, after
  // the loop, and also when there are no transmit control structures.
  _OxlFreeTransmitBuffers(h);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeFreeReceiveResourcesPerQueue(OXL_ADAPTER_HANDLE h, UINT32 queue) {
  ZORBE_RX_CONTROL_STRUCT* rx = rxOf(h, queue);
  if (rx == nullptr) return 1;
  freeRxQueue(h, rx);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeFreeReceiveResources(OXL_ADAPTER_HANDLE h) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  if (z == nullptr || z->RxControl == nullptr) return OXL_SUCCESS;
  for (UINT32 q = 0; q < z->NumberOfRxQueues; ++q) freeRxQueue(h, &z->RxControl[q]);
  return OXL_SUCCESS;
}

// Hands the source's ring, stored descriptors and DMA buffers to a target that has no ring yet,
// without allocating new DMA memory. Only the two host arrays that list the buffers are made anew.
// After success the source is an empty queue and the target is the current one.
OXL_STATUS _OxlZorbeMoveAndSetupRxResourcesToQueue(OXL_ADAPTER_HANDLE h, UINT32 target, UINT32 source) {
  ZORBE_RX_CONTROL_STRUCT* to = rxOf(h, target);
  ZORBE_RX_CONTROL_STRUCT* from = rxOf(h, source);
  // A source that is not a queue, or the target itself, would be read past
  // the array or freed while in use.
  if (to == nullptr || to->RxDescVirtual != nullptr || from == nullptr || source == target) return invalidHandle();
  *to = *from;
  // The structure copy made these two point at the source's arrays. They are cleared before
  // anything can fail, or the clean-up below would free arrays the source still uses.
  to->RxBuffersPhysical = nullptr;
  to->RxBuffersVirtual = nullptr;
  OXL_STATUS status = OXL_SUCCESS;
  if (from->RxBuffersVirtual == nullptr || from->RxNumBuffers == 0) {
    OxlMaskedDebugPrint(kDebugMemory, "RX buffers count is zero - skipping allocation.\n");
    status = noMemory();
  } else {
    to->RxBuffersPhysical = hostArray<UINT64>(from->RxNumBuffers);
    to->RxBuffersVirtual = hostArray<UINT8*>(from->RxNumBuffers);
    if (to->RxBuffersPhysical == nullptr || to->RxBuffersVirtual == nullptr) {
      OxlMaskedDebugPrint(kDebugMemory, "Rx Buffer Alloc Failed");
      status = noMemory();
    } else {
      for (UINT32 i = 0; i < from->RxNumBuffers && status == OXL_SUCCESS; ++i) {
        if (from->RxBuffersVirtual[i] == nullptr) {
          OxlMaskedDebugPrint(kDebugMemory, "Rx Buffer Alloc Failed");
          status = noMemory();
          break;
        }
        to->RxBuffersVirtual[i] = from->RxBuffersVirtual[i];
        to->RxBuffersPhysical[i] = from->RxBuffersPhysical[i];
        // The buffers may hold frames received on the source queue, so they are cleared before the
        // target uses them.
        zeroDma(to->RxBuffersVirtual[i], _OxlZorbeBufferSize());
      }
    }
  }
  if (status != OXL_SUCCESS) {
    // What the source still owns stays the source's.
    freeHost(&to->RxBuffersVirtual);
    freeHost(&to->RxBuffersPhysical);
    // Clears the copied ring pointers too, so that just one queue, the source, still owns the
    // ring. The target's descriptor type is reset along with the rest.
    std::memset(to, 0, sizeof *to);
    return status;
  }
  // Only the lists are freed, not the DMA buffers they name, since the target's new lists now hold
  // those.
  freeHost(&from->RxBuffersVirtual);
  freeHost(&from->RxBuffersPhysical);
  // Without this both queues would hold the same ring pointers, and releasing both would free the
  // ring twice.
  std::memset(from, 0, sizeof *from);
  // Rebuilds the descriptors from the target's buffer list and programs the ring into the target's
  // own registers. The register offsets copied from the source are replaced on the way.
  _OxlZorbeSetupReceiveStructuresPerQueue(h, target);
  _OxlZorbeInterface(h)->CurrentRxQueue = target;
  return OXL_SUCCESS;
}

// ---- Ring set-up

void _OxlZorbeWriteTransmitRegisterDefaults(OXL_ADAPTER_HANDLE h, UINT32 queue) {
  ZORBE_TX_CONTROL_STRUCT* tx = txOf(h, queue);
  if (tx == nullptr) return;
  const OXL_REGISTER ring = txRing(queue);
  writeMac(h, ring + kBaseLow, low(tx->TxDescPhysical));
  writeMac(h, ring + kBaseHigh, high(tx->TxDescPhysical));
  // The length register takes bytes, not descriptors.
  writeMac(h, ring + kLength, tx->TxDescCount * kDescriptorBytes);
  // The offsets are kept in the control structure so that other code can reach this queue's head
  // and tail without working them out again. Writing 0 to both gives an empty ring.
  tx->HeadOffset = ring + kHead;
  tx->TailOffset = ring + kTail;
  writeMac(h, tx->HeadOffset, 0);
  writeMac(h, tx->TailOffset, 0);
  if (h->TxResourceMethod == OXL_RESOURCE_HEAD_WRITEBACK) {
    OxlMaskedDebugPrint(kDebugQueues, "Turning on head write-back feature.\n");
    // Bit 0 is the switch and the remaining bits are the address. The two can share the register
    // because the cell is 16-byte aligned: an address ending in 0x40 is written as 0x41.
    writeMac(h, ring + kHeadWriteBackLow, low(tx->TxHeadPhysical) | 1);
    writeMac(h, ring + kHeadWriteBackHigh, high(tx->TxHeadPhysical));
    OxlMaskedDebugPrint(kDebugQueues, "Wrote 0x%X'0x%X to TDWBAH'TDWBAL \n", high(tx->TxHeadPhysical),
                        low(tx->TxHeadPhysical) | 1);
  }
}

// Puts the ring into its empty starting state in memory first and in the registers after that. The
// transmit indices and the buffer list are reset as well, so descriptors still waiting to be sent
// are forgotten.
OXL_STATUS _OxlZorbeSetupTransmitStructuresPerQueue(OXL_ADAPTER_HANDLE h, UINT32 queue) {
  ZORBE_TX_CONTROL_STRUCT* tx = txOf(h, queue);
  if (tx == nullptr || tx->TxDescVirtual == nullptr) return unavailable();
  const bool inverted = revision0(h);
  for (UINT32 i = 0; i < tx->TxDescCount; ++i) writeRing(tx->TxDescVirtual, i, OXL_GENERIC_DESCRIPTOR{}, inverted);
  tx->TxNextAvailDesc = 0;
  tx->TxNumDescAvail = tx->TxDescCount;
  tx->TxOldestUsedDesc = 0;
  // Each descriptor starts without a packet buffer. An index left from earlier use would tie the
  // descriptor to a buffer it no longer holds.
  for (UINT32 i = 0; i < tx->TxDescCount; ++i) tx->BufferIndex[i] = kNoBuffer;
  // The old head value is cleared to match the head register, which restarts at 0.
  if (tx->TxHeadVirtual != nullptr) zeroDma(tx->TxHeadVirtual, sizeof(UINT32));
  // A virtual function's rings are programmed through its own registers.
  if (isVf(h)) return _OxlZorbeVirtWriteTransmitRegisterDefaults(h, tx, queue);
  _OxlZorbeWriteTransmitRegisterDefaults(h, queue);
  return OXL_SUCCESS;
}

// Goes on after a failure, so each queue that has a ring is set up, and reports the first failure.
// One queue without a ring is therefore enough to make the result an error.
OXL_STATUS _OxlZorbeSetupTransmitStructures(OXL_ADAPTER_HANDLE h) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  if (z == nullptr) return invalidHandle();
  OXL_STATUS first = OXL_SUCCESS;
  for (UINT32 q = 0; q < z->NumberOfTxQueues; ++q) {
    const OXL_STATUS status = _OxlZorbeSetupTransmitStructuresPerQueue(h, q);
    if (first == OXL_SUCCESS) first = status;
  }
  return first;
}

OXL_STATUS _OxlZorbeSetupReceiveStructuresPerQueueEx(OXL_ADAPTER_HANDLE h, UINT32 queue) {
  ZORBE_RX_CONTROL_STRUCT* rx = rxOf(h, queue);
  // The ring and the buffer addresses are both needed, because each descriptor is filled with the
  // address of its own buffer.
  if (rx == nullptr || rx->RxDescVirtual == nullptr || rx->RxBuffersPhysical == nullptr) return unavailable();
  if (isVf(h)) return _OxlZorbeVirtSetupReceiveStructuresPerQueue(h, queue);
  const bool inverted = revision0(h);
  const OXL_REGISTER ring = rxRing(queue);
  rx->TailOffset = ring + kTail;
  rx->HeadOffset = ring + kHead;
  rx->RxDescDoneCount = 0;
  for (UINT32 i = 0; i < rx->RxDescCount; ++i) {
    OXL_GENERIC_DESCRIPTOR d{};
    d.LowPart.QuadWord = rx->RxBuffersPhysical[i];
    // An advanced descriptor gets the same buffer address in its upper half too; for the legacy
    // type that half stays 0. A change of type therefore calls for the descriptors to be written
    // again.
    if (rx->DescriptorType == OXL_DESC_ADVANCED) d.HighPart.QuadWord = rx->RxBuffersPhysical[i];
    writeRing(rx->RxDescVirtual, i, d, inverted);
    // The stored copy is cleared together with the ring, so nothing from the frames received
    // before the set-up is taken for a new one.
    rx->RxDescStored[i] = OXL_GENERIC_DESCRIPTOR{};
  }
  setBits(h, ring + kQueueControl, kQueueEnable);
  _OxlZorbeSetupRxDefaultsOnQueue(h, queue);
  writeMac(h, ring + kBaseLow, low(rx->RxDescPhysical));
  writeMac(h, ring + kBaseHigh, high(rx->RxDescPhysical));
  writeMac(h, ring + kLength, rx->RxDescCount * kDescriptorBytes);
  writeMac(h, rx->HeadOffset, 0);
  // The tail is set to the last descriptor: a ring of 64 starts with head 0 and tail 63. Equal
  // head and tail mark an empty ring, as in the transmit set-up, so the tail must stay short of a
  // full turn.
  writeMac(h, rx->TailOffset, rx->RxDescCount - 1);
  rx->RxDescTailIndex = 0;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeSetupReceiveStructuresPerQueue(OXL_ADAPTER_HANDLE h, UINT32 queue) {
  if (revision0(h)) return _OxlZorbeQxaRev0SetupReceiveStructuresPerQueue(h, queue);
  return _OxlZorbeSetupReceiveStructuresPerQueueEx(h, queue);
}

// Sets up queue 0 only, the one for which _OxlZorbeAllocateReceiveResources obtains a ring.
OXL_STATUS _OxlZorbeSetupReceiveStructures(OXL_ADAPTER_HANDLE h) { return _OxlZorbeSetupReceiveStructuresPerQueue(h, 0); }

// Both sides need their memory allocated beforehand. If receive fails, transmit is not set up at
// all.
OXL_STATUS _OxlZorbeSetupTxRxResources(OXL_ADAPTER_HANDLE h) {
  OXL_STATUS status = _OxlZorbeSetupReceiveStructures(h);
  if (status != OXL_SUCCESS) return status;
  return _OxlZorbeSetupTransmitStructures(h);
}

OXL_STATUS _OxlZorbeSetupRxDefaultsOnQueue(OXL_ADAPTER_HANDLE h, UINT32 queue) {
  ZORBE_RX_CONTROL_STRUCT* rx = rxOf(h, queue);
  if (rx == nullptr) return 1;
  // These are the bits that _OxlZorbeSetPromiscuousMode (0x700) and _OxlZorbeSetStoreBadPacket
  // (0x2) control. Each receive ring set-up that comes through here turns them on again, so a
  // narrower filter has to be chosen after it.
  setBits(h, kFctrl, 0x702);
  const UINT32 size = _OxlZorbeBufferSize();
  // The register takes the buffer size in kilobytes: 16384 gives 16. A size that is not a whole
  // number of kilobytes falls back to 2.
  const UINT32 kb = size % 1024 == 0 ? size / 1024 : 2;
  // Clears the two size fields (bits 0 to 5 and 8 to 13) and the descriptor type (bits 25 and 26),
  // so old values do not mix with the new ones. Other bits are kept, and the second size field
  // stays 0.
  UINT32 value = readMac(h, srrctl(queue)) & ~(0x3Fu | 0x3F00u | 0x06000000u);
  value |= (kb & 0x3F) | (static_cast<UINT32>(rx->DescriptorType) & 0x3) << 25;
  writeMac(h, srrctl(queue), value);
  OxlMaskedDebugPrint(kDebugQueues, "Wrote 0x%08x to the SRRCTL%d\n", value, queue);
  if (secondOn(h)) {
    setBits(h, vmolr(queue), 0x19000000);
    OxlMaskedDebugPrint(kDebugQueues, "Wrote 0x%08x to the VMOLR\n", readMac(h, vmolr(queue)));
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeSetupRxDefaults(OXL_ADAPTER_HANDLE h) { return _OxlZorbeSetupRxDefaultsOnQueue(h, 0); }

OXL_STATUS _OxlZorbeSetupTxDefaults(OXL_ADAPTER_HANDLE h) {
  setBits(h, kHlreg0, 0x404);
  const UINT32 most = OxlGetMaximumContiguousAllocationSize();
  // The limit is the buffer size plus 4. With 16384 or more available it is 0x4004, with 8192 it
  // is 0x2004. It goes into the upper half of the register and the lower half is kept.
  const UINT32 frame = most >= kBufferCeiling ? 0x4004 : most + 4;
  const UINT32 value = (readMac(h, kMhadd) & 0xFFFF) | frame << 16;
  writeMac(h, kMhadd, value);
  OxlMaskedDebugPrint(kDebugQueues, "Wrote 0x%08x to MHADD reg\n", value);
  return OXL_SUCCESS;
}

// ---- Current queues and units

namespace {

// Reads one count or index through a pointer to the member. Without an interface it gives 0, which
// looks the same as queue 0, so callers still check the queue through txOf or rxOf.
UINT32 field(OXL_ADAPTER_HANDLE h, UINT32 OXL_ZORBE_INTERFACE::*member) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  return z != nullptr ? z->*member : 0;
}

}  // namespace

UINT32 _OxlZorbeGetTxQueueCount(OXL_ADAPTER_HANDLE h) { return field(h, &OXL_ZORBE_INTERFACE::NumberOfTxQueues); }
UINT32 _OxlZorbeGetRxQueueCount(OXL_ADAPTER_HANDLE h) { return field(h, &OXL_ZORBE_INTERFACE::NumberOfRxQueues); }
UINT32 _OxlZorbeGetCurrentTxQueue(OXL_ADAPTER_HANDLE h) { return field(h, &OXL_ZORBE_INTERFACE::CurrentTxQueue); }
UINT32 _OxlZorbeGetCurrentRxQueue(OXL_ADAPTER_HANDLE h) { return field(h, &OXL_ZORBE_INTERFACE::CurrentRxQueue); }

OXL_STATUS _OxlZorbeSetCurrentRxQueue(OXL_ADAPTER_HANDLE h, UINT32 queue) {
  ZORBE_RX_CONTROL_STRUCT* rx = rxOf(h, queue);
  if (rx == nullptr) return invalidHandle();
  // The selection is made before the allocation, so the new queue stays current even when the call
  // then fails.
  _OxlZorbeInterface(h)->CurrentRxQueue = queue;
  // A queue that already has a ring is only selected. Its descriptors and registers are not
  // touched, so frames waiting in it are kept.
  if (rx->RxDescVirtual != nullptr) return OXL_SUCCESS;
  const OXL_STATUS status = _OxlZorbeAllocateReceiveResourcesPerQueue(h, kDefaultAmount, queue);
  if (status != OXL_SUCCESS) return status;
  _OxlZorbeSetupReceiveStructuresPerQueue(h, queue);
  return OXL_SUCCESS;
}

// Selects the queue, makes sure it has a ring and turns it on. A result of 1 can mean either a bad
// queue number or a queue that already had its ring, so it is not proof of failure.
OXL_STATUS _OxlZorbeSetCurrentTxQueue(OXL_ADAPTER_HANDLE h, UINT32 queue) {
  ZORBE_TX_CONTROL_STRUCT* tx = txOf(h, queue);
  if (tx == nullptr) return 1;
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  z->CurrentTxQueue = queue;
  OXL_STATUS status = 1;  // the queue already had its ring
  if (tx->TxDescVirtual == nullptr) {
    // Fills in rings for all the queues that lack one, not just for this queue, but only this
    // queue is then set up. Another queue gets its set-up when it is selected or through
    // _OxlZorbeSetupTransmitStructures.
    status = _OxlZorbeAllocateTransmitResources(h, kDefaultAmount, nullptr);
    if (status == OXL_SUCCESS) _OxlZorbeSetupTransmitStructuresPerQueue(h, queue);
  }
  if ((readMac(h, txRing(queue) + kQueueControl) & kQueueEnable) == 0) {
    setBits(h, txRing(queue) + kQueueControl, kQueueEnable);
    // On an FPGA the queue is given 100 microseconds after it has been switched on.
    if (z->Shared.mac.is_fpga) OxlDelayMicroseconds(100);
  }
  if (h->OffloadInfo.EnabledOffload == OXL_OFFLOAD_DBC) OxlEnableTxRoundRobinQueue(h);
  return status;
}

// The queue number goes straight into the register offset without a check, so the caller must pass
// a valid one.
BOOLEAN _OxlZorbeIsQueueEnabled(OXL_ADAPTER_HANDLE h, UINT32 queue, BOOLEAN transmit) {
  const OXL_REGISTER reg = (transmit ? txRing(queue) : rxRing(queue)) + kQueueControl;
  return (readMac(h, reg) & kQueueEnable) != 0 ? TRUE : FALSE;
}

OXL_STATUS _OxlZorbeSetReceiveUnit(OXL_ADAPTER_HANDLE h, BOOLEAN enable) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  if (z == nullptr) return invalidHandle();
  if (!enable) {
    // Only the unit's master bit is cleared. The queues keep their own enable bits and rings, so
    // receiving can resume later.
    setBits(h, kRxCtrl, 0, 1);
    return OXL_SUCCESS;
  }
  ZORBE_RX_CONTROL_STRUCT* rx = rxOf(h, z->CurrentRxQueue);
  if (rx != nullptr) {
    // The current queue is switched on and given its tail before the unit starts, so that
    // descriptors are available when the first frame comes in.
    setBits(h, rxRing(z->CurrentRxQueue) + kQueueControl, kQueueEnable);
    if (rx->RxDescCount != 0) writeMac(h, rxRing(z->CurrentRxQueue) + kTail, rx->RxDescCount - 1);
  }
  // The whole register value is built here because the shared routine used on qxb also takes the
  // full value, not just the enable bit.
  const UINT32 value = readMac(h, kRxCtrl) | 1;
  if (h->OxlMacType == OXL_MAC_TYPE_ZORBE_QXB)
    zorbe_enable_rx_dma(&z->Shared, value);
  else
    writeMac(h, kRxCtrl, value);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeSetTransmitUnit(OXL_ADAPTER_HANDLE h, BOOLEAN enable) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  if (z == nullptr) return invalidHandle();
  if (enable) {
    // The result is ignored because it is 1 in the normal case where the queue already has its
    // ring.
    _OxlZorbeSetCurrentTxQueue(h, z->CurrentTxQueue);
    if (secondOn(h)) setBits(h, kDmaTxCtl, 1);
    return OXL_SUCCESS;
  }
  // Enabling turns on just the current queue, but queues selected earlier may still be running, so
  // disabling goes through all of them. The master bit, where the MAC has one, is cleared after
  // the queues.
  for (UINT32 q = 0; q < z->NumberOfTxQueues; ++q)
    if (_OxlZorbeIsQueueEnabled(h, q, TRUE)) setBits(h, txRing(q) + kQueueControl, 0, kQueueEnable);
  if (secondOn(h)) setBits(h, kDmaTxCtl, 0, 1);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeDisableRxQueue(OXL_ADAPTER_HANDLE h, UINT32 queue) {
  if (rxOf(h, queue) == nullptr) return 1;
  setBits(h, rxRing(queue) + kQueueControl, 0, kQueueEnable);
  return OXL_SUCCESS;
}

// Gives the descriptor count of the current queue, which is the rounded count and may exceed the
// amount requested. Without a ring it stores 0 and returns the resource-unavailable code.
OXL_STATUS _OxlZorbeGetTxResourceAllocationAmount(OXL_ADAPTER_HANDLE h, UINT32* amount) {
  if (amount == nullptr) return 1;
  ZORBE_TX_CONTROL_STRUCT* tx = txOf(h, _OxlZorbeGetCurrentTxQueue(h));
  *amount = tx != nullptr && tx->TxDescVirtual != nullptr ? tx->TxDescCount : 0;
  return *amount != 0 ? OXL_SUCCESS : unavailable();
}

OXL_STATUS _OxlZorbeGetRxResourceAllocationAmount(OXL_ADAPTER_HANDLE h, UINT32* amount) {
  if (amount == nullptr) return 1;
  ZORBE_RX_CONTROL_STRUCT* rx = rxOf(h, _OxlZorbeGetCurrentRxQueue(h));
  *amount = rx != nullptr && rx->RxDescVirtual != nullptr ? rx->RxDescCount : 0;
  return *amount != 0 ? OXL_SUCCESS : unavailable();
}

// Only stores the choice. Head write-back reaches the registers when
// _OxlZorbeWriteTransmitRegisterDefaults next runs, so the rings have to be set up again after
// switching to it.
OXL_STATUS _OxlZorbeSetResourceCalculationMethod(OXL_ADAPTER_HANDLE h, OXL_RESOURCE_METHOD method, BOOLEAN transmit) {
  const char* side = transmit ? "transmit" : "receive";
  const char* text = nullptr;
  switch (method) {
    case OXL_RESOURCE_DEFAULT:
      text = "Setting %s resource calculation method to default\n";
      break;
    case OXL_RESOURCE_WRITEBACK:
      text = "Setting %s resource calculation method to descriptor writeback\n";
      break;
    case OXL_RESOURCE_HEAD_TAIL_MATH:
      text = "Setting %s resource calculation method to head/tail math\n";
      break;
    case OXL_RESOURCE_HEAD_WRITEBACK:
      // Receive has no head write-back, so for it the text stays null and the call returns 1 with
      // the old method kept.
      if (transmit) text = "Setting %s resource calculation method to head writeback\n";
      break;
  }
  if (text == nullptr) return 1;
  OxlMaskedDebugPrint(kDebugQueues, text, side);
  (transmit ? h->TxResourceMethod : h->RxResourceMethod) = method;
  return OXL_SUCCESS;
}

UINT32 _OxlZorbeGetSupportedResourceMethods(OXL_ADAPTER_HANDLE, BOOLEAN transmit) { return transmit ? 7 : 3; }

// Only records the type for each queue; rings are not rebuilt, since the transmit set-up writes
// blank descriptors whatever the type. Without control structures it still succeeds, whereas the
// receive version returns 1.
OXL_STATUS _OxlZorbeSetTxDescriptorType(OXL_ADAPTER_HANDLE h, OXL_DESCRIPTOR_TYPE type) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  if (z == nullptr || type > OXL_DESC_ADVANCED) return 1;
  for (UINT32 q = 0; z->TxControl != nullptr && q < z->NumberOfTxQueues; ++q) {
    OxlMaskedDebugPrint(kDebugQueues, "Setting TX descriptor type %d for queue %d\n", type, q);
    z->TxControl[q].DescriptorType = type;
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeSetRxDescriptorType(OXL_ADAPTER_HANDLE h, OXL_DESCRIPTOR_TYPE type) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  if (z == nullptr || type > OXL_DESC_ADVANCED || z->RxControl == nullptr || z->NumberOfRxQueues == 0) return 1;
  for (UINT32 q = 0; q < z->NumberOfRxQueues; ++q) {
    ZORBE_RX_CONTROL_STRUCT& rx = z->RxControl[q];
    if (rx.DescriptorType == type) continue;
    OxlMaskedDebugPrint(kDebugQueues, "Setting descriptor type %d in queue %d\n", type, q);
    rx.DescriptorType = type;
    // The type is part of both the receive descriptors and SRRCTL, so a live ring has to be
    // rebuilt. That restarts the ring, and frames not yet taken from it are lost. Queues already
    // of this type are skipped above and keep theirs.
    if (rx.RxDescVirtual != nullptr) _OxlZorbeSetupReceiveStructuresPerQueue(h, q);
  }
  return OXL_SUCCESS;
}

namespace {

// The current queue's type, logged with `format`.
template <typename Control>
OXL_DESCRIPTOR_TYPE currentType(UINT32 queue, const Control* control, const char* format) {
  const OXL_DESCRIPTOR_TYPE type = control != nullptr ? control->DescriptorType : OXL_DESC_LEGACY;
  OxlMaskedDebugPrint(kDebugQueues, format, type, queue);
  return type;
}

}  // namespace

OXL_DESCRIPTOR_TYPE _OxlZorbeGetTxDescriptorType(OXL_ADAPTER_HANDLE h) {
  const UINT32 q = _OxlZorbeGetCurrentTxQueue(h);
  return currentType(q, txOf(h, q), "Getting TX descriptor type %d for queue %d\n");
}

OXL_DESCRIPTOR_TYPE _OxlZorbeGetRxDescriptorType(OXL_ADAPTER_HANDLE h) {
  const UINT32 q = _OxlZorbeGetCurrentRxQueue(h);
  return currentType(q, rxOf(h, q), "Getting RX descriptor type %d for queue %d\n");
}

OXL_STATUS _OxlZorbeGetTxControlStructureForQueue(OXL_ADAPTER_HANDLE h, UINT32 queue, void* structure) {
  ZORBE_TX_CONTROL_STRUCT* tx = txOf(h, queue);
  if (tx == nullptr || structure == nullptr) return 1;
  // The destination must have room for the whole structure. The copy is shallow: its ring and
  // buffer pointers still belong to the queue, must not be freed through the copy, and go stale
  // when the queue is released or set up anew.
  std::memcpy(structure, tx, sizeof *tx);
  return OXL_SUCCESS;
}
OXL_STATUS _OxlZorbeGetRxControlStructureForQueue(OXL_ADAPTER_HANDLE h, UINT32 queue, void* structure) {
  ZORBE_RX_CONTROL_STRUCT* rx = rxOf(h, queue);
  if (rx == nullptr || structure == nullptr) return 1;
  std::memcpy(structure, rx, sizeof *rx);
  return OXL_SUCCESS;
}
OXL_STATUS _OxlZorbeGetTxControlStructure(OXL_ADAPTER_HANDLE h, void* structure) {
  return _OxlZorbeGetTxControlStructureForQueue(h, _OxlZorbeGetCurrentTxQueue(h), structure);
}
OXL_STATUS _OxlZorbeGetRxControlStructure(OXL_ADAPTER_HANDLE h, void* structure) {
  return _OxlZorbeGetRxControlStructureForQueue(h, _OxlZorbeGetCurrentRxQueue(h), structure);
}

// Gives the live structure instead of a copy, so changes made through it act on the queue. The
// pointer stored may be null even on success, when the current queue has no control structure.
OXL_STATUS _OxlZorbeGetTxControlPointer(OXL_ADAPTER_HANDLE h, ZORBE_TX_CONTROL_STRUCT** control) {
  if (control == nullptr) return 1;
  if (!OXL_IS_HANDLE_VALID(h) || _OxlZorbeInterface(h) == nullptr) return invalidHandle();
  *control = txOf(h, _OxlZorbeGetCurrentTxQueue(h));
  return OXL_SUCCESS;
}

// ---- Packet buffers and arbitration

namespace {

// Writes the size field of each of the eight registers that differs.
void writePbSizes(OXL_ADAPTER_HANDLE h, OXL_REGISTER base, const UINT32 (&sizes)[8]) {
  // Registers whose size is already right are not written, so asking again for the current layout
  // changes nothing. Bits outside the size field are kept.
  for (UINT32 i = 0; i < 8; ++i) {
    const UINT32 now = readMac(h, base + 4 * i);
    const UINT32 want = sizes[i] & kPbSizeField;
    if ((now & kPbSizeField) != want) writeMac(h, base + 4 * i, (now & ~kPbSizeField) | want);
  }
}

// Divides the total between the eight buffers. With a total of 0x80000 (512 KB), layout 0 puts it
// all in the first buffer, 1 gives each of the eight 64 KB, and 2 gives the first four 128 KB each
// and the rest 0. Another value returns false with the sizes all 0.
bool pbLayout(UINT32 configuration, UINT32 total, UINT32 (&sizes)[8]) {
  for (UINT32& s : sizes) s = 0;
  switch (configuration) {
    case 0:
      sizes[0] = total;
      return true;
    case 1:
      for (UINT32& s : sizes) s = total / 8;
      return true;
    case 2:
      for (UINT32 i = 0; i < 4; ++i) sizes[i] = total / 4;
      return true;
  }
  return false;
}

void logPb(const char* side, UINT32 configuration, UINT32 total) {
  if (configuration == 1)
    OxlMaskedDebugPrint(kDebugQueues, side[0] == 'R' ? "Setting RX FIFO size to 8 buffers of %dK\n"
                                                     : "Setting TX FIFO size to 8 buffers of %dK\n", total / 8 / 1024);
  else if (configuration == 2)
    OxlMaskedDebugPrint(kDebugQueues, side[0] == 'R' ? "Setting RX FIFO size to 4 buffers of %dK\n"
                                                     : "Setting TX FIFO size to 4 buffers of %dK\n", total / 4 / 1024);
  else
    OxlMaskedDebugPrint(kDebugQueues, side[0] == 'R' ? "Setting RX FIFO size to %dK\n" : "Setting TX FIFO size to %dK\n",
                        total / 1024);
}

}  // namespace

OXL_STATUS _OxlZorbeSetNumberOfTxPB(OXL_ADAPTER_HANDLE h, UINT32 configuration) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  if (z == nullptr) return invalidHandle();
  UINT32 sizes[8];
  // An unknown layout is refused before a register or the stored configuration changes.
  if (!pbLayout(configuration, z->TxFifoSize, sizes)) return 1;
  logPb("TX", configuration, z->TxFifoSize);
  writePbSizes(h, kTxPbSize, sizes);
  z->TxFifoCfg = static_cast<ZORBE_TX_FIFO_CONFIG>(configuration);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeSetNumberOfRxPB(OXL_ADAPTER_HANDLE h, UINT32 configuration) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  if (z == nullptr) return invalidHandle();
  UINT32 sizes[8];
  if (pbLayout(configuration, z->RxFifoSize, sizes)) {
    logPb("RX", configuration, z->RxFifoSize);
    writePbSizes(h, kRxPbSize, sizes);
  }
  z->RxFifoCfg = static_cast<ZORBE_RX_FIFO_CONFIG>(configuration);
  return OXL_SUCCESS;
}

UINT32 _OxlZorbeGetNumberOfTxPB(OXL_ADAPTER_HANDLE h) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  return z != nullptr ? static_cast<UINT32>(z->TxFifoCfg) : 0;
}
UINT32 _OxlZorbeGetNumberOfRxPB(OXL_ADAPTER_HANDLE h) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  return z != nullptr ? static_cast<UINT32>(z->RxFifoCfg) : 0;
}

namespace {

OXL_STATUS roundRobin(OXL_ADAPTER_HANDLE h, OXL_REGISTER arbiter) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  if (z == nullptr) return invalidHandle();
  // The arbiter register, whose address depends on the MAC, has its bit 0 cleared. The second
  // register is changed only in the eight-buffer layout, so the layout should be chosen before
  // this call.
  if (readMac(h, arbiter) & 1) setBits(h, arbiter, 0, 1);
  if (z->TxFifoCfg == ZORBE_TX_8_FIFO && (readMac(h, 0x0CD00) & 0x20) != 0) writeMac(h, 0x0CD00, 0);
  return OXL_SUCCESS;
}

}  // namespace

OXL_STATUS _OxlZorbeQxaEnableRoundRobinTxQueue(OXL_ADAPTER_HANDLE h) { return roundRobin(h, 0x07F40); }
OXL_STATUS _OxlZorbeQxbEnableRoundRobinTxQueue(OXL_ADAPTER_HANDLE h) { return roundRobin(h, 0x04900); }

// ---- Filters and pools

OXL_STATUS _OxlZorbeSetPromiscuousMode(OXL_ADAPTER_HANDLE h, OXL_PROMISCUOUS_MODE mode) {
  // The three mode bits are cleared first, so the mode replaces the old one and does not add to
  // it. A mode with none of the flags leaves all three off. Other bits, among them the
  // store-bad-packet bit, are kept.
  UINT32 value = readMac(h, kFctrl) & ~0x700u;
  if (mode & OXL_PROMISCUOUS_MODE_BAM) value |= 1u << 10;
  if (mode & OXL_PROMISCUOUS_MODE_MPE) value |= 1u << 8;
  if (mode & OXL_PROMISCUOUS_MODE_UPE) value |= 1u << 9;
  writeMac(h, kFctrl, value);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeSetStoreBadPacket(OXL_ADAPTER_HANDLE h, BOOLEAN store) {
  if (store)
    setBits(h, kFctrl, 0x2);
  else
    setBits(h, kFctrl, 0, 0x2);
  return OXL_SUCCESS;
}

BOOLEAN _OxlZorbeIsVlanIdEnabled(OXL_ADAPTER_HANDLE h, UINT32 vlanId) {
  // The table has 128 registers of 32 bits, one bit for each of the 4096 VLAN ids. Id 100 is bit 4
  // of register 3. The mask folds ids above 4095 back into the table, so 4096 reads as id 0.
  return (readMac(h, kVfta + 4 * ((vlanId / 32) & 0x7F)) >> (vlanId % 32) & 1) != 0 ? TRUE : FALSE;
}

OXL_STATUS _OxlZorbeSetupVlanFiltering(OXL_ADAPTER_HANDLE h, BOOLEAN enable) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  if (z == nullptr) return invalidHandle();
  if (enable) {
    // Clears bits 29 and 30 and the lower half, then sets bit 30 and the EtherType 0x8100 that
    // marks 802.1Q frames. Bit 31 is added for qxa, while other MACs have a bit for each queue,
    // set below.
    UINT32 value = (readMac(h, kVlnctrl) & 0x9FFF0000) | 0x40008100;
    if (qxa(h)) value |= 0x80000000;
    writeMac(h, kVlnctrl, value);
    if (secondOn(h))
      for (UINT32 q = 0; q < z->NumberOfRxQueues; ++q) setBits(h, rxRing(q) + kQueueControl, kVlanFilterRx);
    // Opens all ids first and then narrows two registers, so this loop has to come before them.
    // Ids 32 to 63 end up closed, and of ids 4064 to 4095 only the odd ones pass.
    for (UINT32 i = 0; i < 128; ++i) writeMac(h, kVfta + 4 * i, 0xFFFFFFFF);
    writeMac(h, kVfta + 4, 0);
    writeMac(h, kVfta + 4 * 127, 0xAAAAAAAA);
    return OXL_SUCCESS;
  }
  // Clears bits 29 and 30, and bit 31 as well on qxa. The lower half with the EtherType stays as
  // it is.
  setBits(h, kVlnctrl, 0, qxa(h) ? 0xE0000000 : 0x60000000);
  if (secondOn(h))
    for (UINT32 q = 0; q < z->NumberOfRxQueues; ++q) setBits(h, rxRing(q) + kQueueControl, 0, kVlanFilterRx);
  zorbe_clear_vfta(&z->Shared);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeGetRarEntry(OXL_ADAPTER_HANDLE h, UINT32 index, UINT8* address, UINT64* pools, BOOLEAN* valid) {
  zorbe_hw* hw = _OxlZorbeHw(h);
  if (hw == nullptr) return invalidHandle();
  if (index >= hw->mac.num_rar_entries || address == nullptr || pools == nullptr || valid == nullptr) return 1;
  const UINT32 lo = readMac(h, ral(index));
  const UINT32 hi = readMac(h, rah(index));
  // The address is stored with its first byte in the lowest bits: a low word of 0x04030201 gives
  // the bytes 01 02 03 04, and the last two come from the low half of the high word.
  for (int i = 0; i < 4; ++i) address[i] = static_cast<UINT8>(lo >> (8 * i));
  address[4] = static_cast<UINT8>(hi);
  address[5] = static_cast<UINT8>(hi >> 8);
  *valid = (hi & 0x80000000) != 0 ? TRUE : FALSE;
  // The result differs by MAC. On qxa it is a pool number from 0 to 15, held in bits 18 to 21 of
  // the high word; on the others it is a 64-bit mask with one bit for each pool. Pool 3 reads as 3
  // on qxa and as 8 elsewhere.
  if (qxa(h))
    *pools = hi >> 18 & 0xF;
  else
    *pools = UINT64{readMac(h, 0x0A604 + 8 * index)} << 32 | readMac(h, 0x0A600 + 8 * index);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeSetRarEntry(OXL_ADAPTER_HANDLE h, UINT8* address, UINT32 index) {
  zorbe_hw* hw = _OxlZorbeHw(h);
  if (hw == nullptr) return invalidHandle();
  if (address == nullptr) return 1;
  // Assigns the address to pool 0 and marks the entry valid, using the same bit 31 that
  // _OxlZorbeGetRarEntry tests.
  zorbe_set_rar(hw, index, address, 0, 0x80000000);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeGetNoOfVmdqPoolsSupported(OXL_ADAPTER_HANDLE h, UINT32* pools, UINT32* queuesPerPool,
                                              BOOLEAN* contiguous) {
  if (pools == nullptr || queuesPerPool == nullptr || contiguous == nullptr) return 1;
  // The first two layouts both come to 128 queues, as 16 pools of 8 or 64 pools of 2. A MAC in
  // neither group counts as one pool with one queue, so the pool count is never 0 and can be used
  // as a divisor.
  if (qxa(h)) {
    *pools = 16;
    *queuesPerPool = 8;
    *contiguous = FALSE;
  } else if (secondOn(h)) {
    *pools = 64;
    *queuesPerPool = 2;
    *contiguous = TRUE;
  } else {
    *pools = 1;
    *queuesPerPool = 1;
    *contiguous = TRUE;
  }
  return OXL_SUCCESS;
}

// Switches on sorting of received frames into pools by their MAC address and spreads the address
// entries over the pools. Switching it off clears the control bits only; the pool assignments stay
// in the entries.
OXL_STATUS _OxlZorbeSetHwMacAddressPacketClassification(OXL_ADAPTER_HANDLE h, BOOLEAN enable) {
  zorbe_hw* hw = _OxlZorbeHw(h);
  if (hw == nullptr) return invalidHandle();
  UINT32 pools = 0, perPool = 0;
  BOOLEAN contiguous = FALSE;
  _OxlZorbeGetNoOfVmdqPoolsSupported(h, &pools, &perPool, &contiguous);
  if (qxa(h)) {
    if (!enable) {
      setBits(h, kQxaVmdq, 0, 1);
      setBits(h, kRxDmaCtl, 0, 0x20);
      return OXL_SUCCESS;
    }
    // The two-bit field is cleared and set to 1, so the mode is the same whatever was there
    // before.
    setBits(h, kQxaVmdq, 1, 0x3);
    setBits(h, kRxDmaCtl, 0x20);
  } else {
    if (!enable) {
      setBits(h, kMrqc, 0, 0x8);
      writeMac(h, kPoolControl, 0);
      writeMac(h, kPoolEnable, 0);
      writeMac(h, kPoolEnable + 4, 0);
      return OXL_SUCCESS;
    }
    setBits(h, kMrqc, 0x8);
    writeMac(h, kPoolControl, 1);
    // Two registers of 32 bits turn on all 64 pools.
    writeMac(h, kPoolEnable, 0xFFFFFFFF);
    writeMac(h, kPoolEnable + 4, 0xFFFFFFFF);
  }
  for (UINT32 i = 0; i < hw->mac.num_rar_entries; ++i) {
    // Entries are dealt out in turn: with 16 pools entry 17 goes to pool 1, with 64 pools entry 70
    // goes to pool 6.
    const UINT32 pool = i % pools;
    if (qxa(h)) {
      setBits(h, rah(i), pool << 18, 0xFu << 18);
    } else {
      // Both halves of the mask are written, so the entry ends up in exactly one pool and an
      // earlier assignment is wiped. Pool 40 gives 0 in the first register and bit 8 in the
      // second.
      writeMac(h, 0x0A600 + 8 * i, pool < 32 ? 1u << pool : 0);
      writeMac(h, 0x0A604 + 8 * i, pool >= 32 ? 1u << (pool - 32) : 0);
    }
  }
  if (vmdqEnabled(h))
    for (UINT32 p = 0; p < pools; ++p) writeMac(h, poolQueues(p), perPool << 29);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeQxaRev0SetHwMacAddressPacketClassification(OXL_ADAPTER_HANDLE h, BOOLEAN enable) {
  if (enable) {
    // Turns off the MPE and UPE modes of _OxlZorbeSetPromiscuousMode. Disabling does not bring
    // them back, so a caller that wants them must set the mode again. The address entries get no
    // pools on this revision.
    setBits(h, kFctrl, 0, 0x300);
    setBits(h, kQxaVmdq, 1, 0x3);
    setBits(h, kRxDmaCtl, 0x20);
  } else {
    setBits(h, kQxaVmdq, 0, 1);
    setBits(h, kRxDmaCtl, 0, 0x20);
  }
  return OXL_SUCCESS;
}

// ---- Offload switch

OXL_STATUS _OxlZorbeEnableRscOffloadMode(OXL_ADAPTER_HANDLE h, BOOLEAN enable) {
  // Turning the mode off succeeds without touching a register, so the bits set below stay until
  // something else changes them.
  if (!enable) return OXL_SUCCESS;
  if (!secondOn(h)) return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  // Interrupts are switched off before the receive path is changed and are not switched on again
  // here.
  OxlSetInterrupts(h, FALSE);
  setBits(h, 0x00900, 1u << 7);
  setBits(h, 0x0102C, 1);
  setBits(h, 0x12000, 1, 2);
  setBits(h, kHlreg0, 2);
  // The low bit of the descriptor type field that _OxlZorbeSetupRxDefaultsOnQueue writes. This
  // acts on queue 0 only, and setting that queue up again writes the field anew from its stored
  // type.
  setBits(h, srrctl(0), 1u << 25);
  setBits(h, kRxDmaCtl, 0, 1u << 7);
  setBits(h, poolQueues(0), (1u << 4) | (1u << 8));
  return OXL_SUCCESS;
}

namespace {

constexpr OXL_OFFLOAD_CAPABILITIES kTxChecksums = OXL_OFFLOAD_IPV4_TX_CHECKSUM | OXL_OFFLOAD_TCP_TX_CHECKSUM |
                                                  OXL_OFFLOAD_UDP_TX_CHECKSUM | OXL_OFFLOAD_SCTP_TX_CHECKSUM;
constexpr OXL_OFFLOAD_CAPABILITIES kRxChecksums =
    OXL_OFFLOAD_IPV4_RX_CHECKSUM | OXL_OFFLOAD_IPV6_RX_CHECKSUM | OXL_OFFLOAD_TCP_RX_CHECKSUM |
    OXL_OFFLOAD_UDP_RX_CHECKSUM | OXL_OFFLOAD_CRC32_RX_CHECKSUM | OXL_OFFLOAD_IPV4_PAYLOAD_RX_CHECKSUM |
    OXL_OFFLOAD_PACKET_RX_CHECKSUM | OXL_OFFLOAD_SCTP_RX_CHECKSUM;
constexpr OXL_OFFLOAD_CAPABILITIES kTuples = OXL_OFFLOAD_5TUPLE | OXL_OFFLOAD_TUPLE;
constexpr OXL_OFFLOAD_CAPABILITIES kCtsSia = OXL_OFFLOAD_CTS_L2 | OXL_OFFLOAD_CTS_L3 | OXL_OFFLOAD_SIA;

// Sets the bits and gives the MAC 100 ms to settle. With no bits to set it leaves the register's
// value as it was and still waits.
OXL_STATUS hlreg0AndWait(OXL_ADAPTER_HANDLE h, UINT32 bits) {
  setBits(h, kHlreg0, bits);
  OxlDelayMilliseconds(100);
  return OXL_SUCCESS;
}

OXL_STATUS tupleFilters(OXL_ADAPTER_HANDLE h, BOOLEAN enable) {
  OXL_STATUS status = _OxlZorbeSetupTupleFilters(h, enable);
  if (!enable) return status;
  // The filters are set up a second time after the adapter reset, and it is this second result
  // that the caller gets.
  OxlResetAdapter(h);
  return _OxlZorbeSetupTupleFilters(h, enable);
}

}  // namespace

// Compares the wanted set with the enabled one and acts only on the differences, turning things on
// before turning others off. The result is that of the last step run. If no step applies, because
// nothing changes or only transmit checksums are dropped, the not-supported code set at the start
// is returned. EnabledOffload is read here but not updated by this function itself.
OXL_STATUS _OxlZorbeSetOffloadMode(OXL_ADAPTER_HANDLE h, OXL_OFFLOAD_CAPABILITIES wanted) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  const OXL_OFFLOAD_CAPABILITIES now = h->OffloadInfo.EnabledOffload;
  const OXL_OFFLOAD_CAPABILITIES on = wanted & ~now;
  const OXL_OFFLOAD_CAPABILITIES off = now & ~wanted;
  OXL_STATUS status = OxlCode(OXL_CODE_FEATURE_NOT_SUPPORTED);
  if (on & OXL_OFFLOAD_TSO) status = hlreg0AndWait(h, 0x401);
  if (on & kTxChecksums) status = hlreg0AndWait(h, 1);
  if (on & OXL_OFFLOAD_RSC) status = _OxlZorbeEnableRscOffloadMode(h, TRUE);
  // Receive checksums need no register work, so they count as a success only when nothing else is
  // being turned on. In a mixed request the other steps decide the result.
  if ((on & kRxChecksums) != 0 && (on & ~kRxChecksums) == 0) status = OXL_SUCCESS;
  if (on & OXL_OFFLOAD_MACSEC) status = _OxlZorbeSetupMacSecOffload(h, FALSE, TRUE);
  // IPsec is refused when MACsec is in the wanted set, even if MACsec was already on, so the two
  // are not enabled together through this call.
  if (on & OXL_OFFLOAD_IPSEC)
    status = (wanted & OXL_OFFLOAD_MACSEC) != 0 ? OxlCode(OXL_CODE_INITIALIZATION_FAILED)
                                                : _OxlZorbeSetupIpSecOffload(h, FALSE, TRUE);
  if (on & kTuples) status = tupleFilters(h, TRUE);
  if (on & OXL_OFFLOAD_CMTAG) status = _OxlZorbeSetupCmTagOffload(h, TRUE);
  if (on & OXL_OFFLOAD_FCOE_TX_CRC) status = hlreg0AndWait(h, secondOn(h) ? 1 : 0);
  // An exact match and not a bit test: DBC succeeds when it is the only thing being turned on.
  if (on == OXL_OFFLOAD_DBC) status = OXL_SUCCESS;
  if (on & OXL_OFFLOAD_TIMESYNC) status = _OxlZorbeSetupTimeSyncOffload(h, FALSE, TRUE);
  if (on & OXL_OFFLOAD_RSS) status = _OxlZorbeSetupRss(h, TRUE);
  if (on & OXL_OFFLOAD_FLOWDIRECTOR) status = _OxlZorbeSetupFDFilters(h, TRUE);
  if (on & kCtsSia) status = _OxlZorbeEnableCtsSiaHeader(h, on & kCtsSia, TRUE);
  // Transmit checksums and segmentation stay on once turned on.
  if (off & OXL_OFFLOAD_RSC) status = _OxlZorbeEnableRscOffloadMode(h, FALSE);
  if (off & OXL_OFFLOAD_MACSEC) status = _OxlZorbeSetupMacSecOffload(h, FALSE, FALSE);
  if (off & OXL_OFFLOAD_IPSEC) status = _OxlZorbeSetupIpSecOffload(h, FALSE, FALSE);
  if (off & OXL_OFFLOAD_TIMESYNC) status = _OxlZorbeSetupTimeSyncOffload(h, FALSE, FALSE);
  if (off & kTuples) status = tupleFilters(h, FALSE);
  if (off & OXL_OFFLOAD_CMTAG) status = _OxlZorbeSetupCmTagOffload(h, FALSE);
  if (off & OXL_OFFLOAD_RSS) status = _OxlZorbeSetupRss(h, FALSE);
  if (off & OXL_OFFLOAD_FLOWDIRECTOR) status = _OxlZorbeSetupFDFilters(h, FALSE);
  if (off & kCtsSia) status = _OxlZorbeEnableCtsSiaHeader(h, off & kCtsSia, FALSE);
  return status;
}

// ---- Blast

OXL_STATUS _OxlZorbeAllocateTxBlastResources(OXL_ADAPTER_HANDLE h, UINT32 maxPacketSize, UINT32* packets) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  if (z == nullptr) return invalidHandle();
  if (packets == nullptr) return 1;
  // The old rings and buffers must go first, because the per-queue allocation keeps an existing
  // ring whatever size is asked for.
  _OxlZorbeFreeTransmitResources(h);
  // Taken as at least 1, so the divisions below are never by 0.
  const UINT32 queues = z->NumberOfTxQueues != 0 ? z->NumberOfTxQueues : 1;
  // The packets are shared out rounding up, then rounded to whole groups of 8. For 1000 packets on
  // 4 queues, 250 for each becomes 256.
  const UINT64 perQueue = ((UINT64{*packets} + queues - 1) / queues + 7) & ~UINT64{7};
  // Packets are placed in slots of a multiple of 64 bytes: a size of 1514 takes 1536, so a
  // 16384-byte buffer holds 10.
  const UINT64 slot = (UINT64{maxPacketSize} + 63) & ~UINT64{63};
  const UINT32 size = _OxlZorbeBufferSize();
  const UINT64 perBuffer = slot != 0 ? size / slot : 0;
  const UINT64 limit = qxa(h) ? 0x10000 : 8192;
  // A slot larger than a buffer leaves no packet per buffer to divide by.
  if (perQueue > limit || perQueue * kDescriptorBytes > OxlGetMaximumContiguousAllocationSize() || perBuffer == 0) {
    OxlMaskedDebugPrint(kDebugMemory,
                        "Error in _OxlZorbeAllocateTxBlastResources: Cannot allocate so many desriptors (%d) in a Q\n",
                        static_cast<UINT32>(perQueue));
    // The normal rings were released above, so they are allocated again before the error is
    // returned. The caller's packet count is unchanged on this path.
    _OxlZorbeAllocateTransmitResources(h, kDefaultAmount, nullptr);
    return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  }
  const UINT32 q = static_cast<UINT32>(perQueue);
  const UINT32 p = static_cast<UINT32>(perBuffer);
  // Each queue gets enough whole buffers for all its descriptors. With 256 descriptors and 10
  // packets to a buffer that is 26, so 4 queues need 104, and the caller is told 1024 packets
  // instead of 1000.
  const UINT32 buffers = queues * ((q + p - 1) / p);
  *packets = q * queues;
  OxlMaskedDebugPrint(kDebugMemory,
                      "In _OxlZorbeAllocateTxBlastResources: Going to allocate (%d) Buffers for (%d) Descriptor Per "
                      "(%d)for custom Blasting Q\n",
                      buffers, q, queues);
  OXL_STATUS status = OXL_SUCCESS;
  // A request for 0 packets fails here, since a ring of 0 descriptors is refused, and goes through
  // the clean-up below.
  for (UINT32 n = 0; n < z->NumberOfTxQueues && status == OXL_SUCCESS; ++n)
    status = _OxlZorbeAllocateTransmitResourcesPerQueue(h, q, &z->TxControl[n]);
  if (status == OXL_SUCCESS) {
    status = _OxlAllocateTransmitBuffers(h, buffers, size, 0);
    if (status == OxlCode(OXL_CODE_PARTIAL_ALLOCATION)) status = OXL_SUCCESS;
  }
  if (status == OXL_SUCCESS) {
    h->TxControl.BlastAllocInfo =
        static_cast<OXL_BLAST_INFO*>(_OxlAllocateMemory(sizeof(OXL_BLAST_INFO), __FILE__, __LINE__));
    if (h->TxControl.BlastAllocInfo == nullptr) status = noMemory();
  }
  // Releases whatever part of the blast set was obtained and goes back to the default sizes. The
  // caller's packet count already holds the rounded figure here, so it means something only on
  // success.
  if (status != OXL_SUCCESS) {
    _OxlZorbeFreeTransmitResources(h);
    _OxlZorbeAllocateTransmitResources(h, kDefaultAmount, nullptr);
    return status;
  }
  *h->TxControl.BlastAllocInfo = {0, p, static_cast<UINT32>(slot)};
  // As after an ordinary allocation, the ring registers are not programmed yet. The transmit
  // set-up must run before anything is sent.
  z->CurrentTxQueue = 0;
  return OXL_SUCCESS;
}

// ---- Statistics

UINT32 _OxlZorbeGetHwStatFailures(OXL_ADAPTER_HANDLE h) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  if (z == nullptr) return 0;
  // The register value is added as read, with no earlier reading subtracted, so the total relies
  // on the counter starting afresh after each read. The sum is kept in the interface and cut to 32
  // bits for the caller.
  z->HwStats.crcerrs += readMac(h, kCrcErrors);
  return static_cast<UINT32>(z->HwStats.crcerrs);
}

OXL_STATUS _OxlZorbeUpdateTxRxStatistics(OXL_ADAPTER_HANDLE h, BOOLEAN transmit, BOOLEAN receive) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  if (z == nullptr) return invalidHandle();
  // A direction that was not asked for is not read, so its count stays in the register for a later
  // call.
  if (transmit) z->HwStats.tpt += readMac(h, kTotalSent);
  if (receive) z->HwStats.tpr += readMac(h, kTotalReceived);
  return OXL_SUCCESS;
}
