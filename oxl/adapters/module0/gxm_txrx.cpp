// Module 0's transmit and receive rings: their records, allocation and
// release, ring set-up by generation, the receive and transmit defaults,
// queue selection, descriptor types and resource methods.
#include <cstring>

#include "oxl/adapters/module0/gxm_txrx_internal.h"
#include "oxl/adapters/module0/gxm_virt.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/device/oxl_ring_memory.h"
#include "oxl/device/oxl_tx_buffers.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

using namespace gxm_txrx;

namespace {

constexpr UINT32 kDebugMemory = 0x00200000;
constexpr UINT32 kDebugDescriptor = 32;
constexpr UINT32 kDebugStart = 0x00000800;
constexpr UINT32 kDebugQueues = 0x18;
constexpr UINT32 kDebugSizes = 0x00100800;

// Callers can ask for the default sizes with this value or with 0; isDefault treats the two alike.
constexpr UINT32 kDefaultAmount = 0xFFFFFFFF;
constexpr UINT32 kTxDescriptorsQueue0 = 32;
constexpr UINT32 kTxDescriptorsOther = 8;
constexpr UINT32 kTxPoolBuffers = 64;
// Used when the per-queue allocator itself is asked for the default.
// OxlGxmAllocateTransmitResources resolves the default beforehand, to 32 or 8, so this value does
// not apply on that path.
constexpr UINT32 kTxDescriptorsDirect = 64;
constexpr UINT32 kRxDescriptorsQueue0 = 64;
constexpr UINT32 kRxDescriptorsOther = 16;
constexpr UINT32 kRingAlignment = 4096;
constexpr UINT32 kHeadAlignment = 16;
constexpr UINT32 kRxBufferAlignment = 256;

// Receive control bits.
constexpr UINT32 kRctlEnable = 1u << 1;
constexpr UINT32 kRctlSizeBits = 0x00030000;
// Works together with the two size bits: the codes for 4096 bytes and above carry it, so a change
// of size has to clear all three.
constexpr UINT32 kRctlSizeExtension = 1u << 25;
constexpr UINT32 kRctlDescriptorMinimum = 0x00000C00;  // bits 10-11
constexpr UINT32 kExtendedStatus = 1u << 15;           // 0x05008: extended receive descriptors

OXL_STATUS noMemory() { return OxlCode(OXL_CODE_NO_MEMORY); }
bool isDefault(UINT32 amount) { return amount == 0 || amount == kDefaultAmount; }

// The amount rounded up to whole groups of 8; 0 when it does not fit.
UINT32 roundedCount(UINT32 amount) {
  // Widened to 64 bits first, so an amount near 0xFFFFFFFF cannot wrap round to a tiny ring. An
  // amount of 1 becomes 8, 8 stays 8 and 9 becomes 16.
  const UINT64 rounded = (UINT64{amount} + 7) & ~UINT64{7};
  return rounded * kDescriptorBytes > 0xFFFFFFFFull ? 0 : static_cast<UINT32>(rounded);
}

void printPhysical(UINT32 mask, const char* format, OXL_PHYSICAL_ADDRESS physical) {
  OxlMaskedDebugPrint(mask, format, high(physical), low(physical));
}

using oxl_rings::dma;
using oxl_rings::freeDma;
using oxl_rings::freeHost;
using oxl_rings::hostArray;

UINT32 rxDefaultAmount(UINT32 queue) { return queue == 0 ? kRxDescriptorsQueue0 : kRxDescriptorsOther; }

// setBits takes the bits to set and then the bits to clear, so the second call switches the
// extended format off for any type other than advanced.
void setExtendedStatus(OXL_ADAPTER_HANDLE h, OXL_DESCRIPTOR_TYPE type) {
  if (type == OXL_DESC_ADVANCED)
    setBits(h, kRxFilterControl, kExtendedStatus);
  else
    setBits(h, kRxFilterControl, 0, kExtendedStatus);
}

// The receive size code for a buffer of `bytes`.
UINT32 rctlSizeCode(UINT32 bytes) {
  // A size outside the list gets both size bits without the extension. The codes are made to be
  // ORed into a register whose size bits are already clear.
  switch (bytes) {
    case 512:
      return 0x00020000;
    case 1024:
      return 0x00010000;
    case 2048:
      return 0;
    case 4096:
      return 0x02030000;
    case 8192:
      return 0x02020000;
    case 16384:
      return 0x02010000;
    default:
      return 0x00030000;
  }
}

// Writes the ring's base, length and head, and the tail unless `tail` is false.
void placeRxRing(OXL_ADAPTER_HANDLE h, GXN_RX_CONTROL_STRUCT* rx, UINT32 queue, bool base, bool headAndTail,
                 bool tail) {
  // The three flags let a caller split the work, as the type 64 set-up does: base and length
  // before the queue is on, head and tail after. HeadOffset and TailOffset must already be filled
  // in, which _OxlGxmSetupReceiveStructuresPerQueue does.
  const OXL_REGISTER ring = rxRing(queue);
  if (base) {
    writeMac(h, ring + kBaseLow, low(rx->RxDescPhysical));
    writeMac(h, ring + kBaseHigh, high(rx->RxDescPhysical));
    writeMac(h, ring + kLength, rx->RxDescCount * kDescriptorBytes);
  }
  if (headAndTail) {
    writeMac(h, rx->HeadOffset, 0);
    // An equal head and tail mean an empty ring, so one descriptor is held back: with 64
    // descriptors the tail is 63 and the hardware may use 63 of them.
    if (tail) writeMac(h, rx->TailOffset, rx->RxDescCount - 1);
  }
}

void enableRxQueueIfOff(OXL_ADAPTER_HANDLE h, UINT32 queue) {
  if (!OxlIsQueueEnabled(h, queue, FALSE)) setBits(h, rxRing(queue) + kQueueControl, kQueueEnable);
}

void setReceiveEnableIfClear(OXL_ADAPTER_HANDLE h) {
  const UINT32 rctl = readMac(h, kRctl);
  if ((rctl & kRctlEnable) == 0) writeMac(h, kRctl, rctl | kRctlEnable);
}

}  // namespace

// ---- Allocation

OXL_STATUS _OxlGxmAllocateTransmitResourcesPerQueue(OXL_ADAPTER_HANDLE h, UINT32 amount, void*,
                                                     GXN_TX_CONTROL_STRUCT* tx) {
  // Builds whatever the record lacks and keeps what it has, so a second call with another amount
  // does not resize an existing ring. It is all or nothing: a failure at any step releases the
  // whole record, even a ring that was there before the call.
  if (tx == nullptr) return OXL_BAD_PARAMETER;
  OXL_STATUS status = OXL_SUCCESS;
  if (tx->TxDescVirtual == nullptr) {
    const UINT32 count = roundedCount(isDefault(amount) ? kTxDescriptorsDirect : amount);
    OxlMaskedDebugPrint(kDebugMemory, "OxlGxmAllocateTransmitResources: AllocationAmount is %d", count);
    // Stored before the memory is obtained, so a count alone does not prove that a ring exists;
    // the ring's addresses do.
    tx->TxDescCount = count;
    if (count == 0) {
      OxlMaskedDebugPrint(kDebugMemory, "TX descriptor count is zero - skipping allocation.\n");
      status = noMemory();
    } else {
      tx->TxDescVirtual = static_cast<OXL_GENERIC_DESCRIPTOR*>(
          dma(h, count * kDescriptorBytes, kRingAlignment, &tx->TxDescPhysical));
      // A ring the OS layer could not give is a failure, not an absent queue.
      if (tx->TxDescVirtual == nullptr) {
        tx->TxDescPhysical = 0;
        status = noMemory();
      } else {
        printPhysical(kDebugMemory, "TX descriptor ring at physical addr: 0x%08X'%08X\n", tx->TxDescPhysical);
        // One entry per descriptor, ring slot to transmit buffer. Set-up writes every entry, so a
        // ring without this array must not get that far.
        tx->BufferIndex = hostArray<UINT32>(count);
        if (tx->BufferIndex == nullptr) status = noMemory();
      }
    }
  }
  // A single 32-bit word for the hardware to write its head position to. It is allocated whatever
  // resource method is chosen now, so the method can change later without a new allocation.
  if (status == OXL_SUCCESS && advancedGroup(h) && tx->TxHeadVirtual == nullptr) {
    tx->TxHeadVirtual = static_cast<UINT32*>(dma(h, sizeof(UINT32), kHeadAlignment, &tx->TxHeadPhysical));
    if (tx->TxHeadVirtual == nullptr) {
      tx->TxHeadPhysical = 0;
      status = noMemory();
    } else {
      printPhysical(kDebugMemory, "TX head writeback at physical addr: 0x%08X'%08X\n", tx->TxHeadPhysical);
    }
  }
  // The release function copes with a partly built record, which is what lets every failure above
  // end here.
  if (status != OXL_SUCCESS) {
    _OxlGxmFreeTransmitResourcesPerQueue(h, tx);
    return status;
  }
  return OXL_SUCCESS;
}

OXL_STATUS OxlGxmAllocateTransmitResources(OXL_ADAPTER_HANDLE h, UINT32 amount, void* custom) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  const bool defaults = isDefault(amount);
  OXL_STATUS status = OXL_SUCCESS;
  // The buffer pool belongs to the adapter and is shared by the queues, so it is created once and
  // kept on later calls.
  if (h->TxControl.Buffers == nullptr) {
    status = _OxlAllocateTransmitBuffers(h, defaults ? kTxPoolBuffers : amount, bufferSize(), 0);
    // A partly filled pool is enough to go on with; any other failure stops before a ring is
    // touched.
    if (status != OXL_SUCCESS && status != OxlCode(OXL_CODE_PARTIAL_ALLOCATION)) return status;
  }
  OXL_GXN_INTERFACE* block = _OxlGxmInterface(h);
  if (block->TxControl == nullptr || block->NumberOfTxQueues == 0) return status;
  // The first queue that fails is the answer: a later one that works must not
  // hide it.
  OXL_STATUS first = OXL_SUCCESS;
  // Goes on after a failure, so the remaining queues still get their rings. By default queue 0
  // gets 32 descriptors and the others 8 each.
  for (UINT32 q = 0; q < block->NumberOfTxQueues; ++q) {
    const UINT32 count = defaults ? (q == 0 ? kTxDescriptorsQueue0 : kTxDescriptorsOther) : amount;
    const OXL_STATUS one = _OxlGxmAllocateTransmitResourcesPerQueue(h, count, custom, &block->TxControl[q]);
    if (first == OXL_SUCCESS) first = one;
  }
  return first;
}

// Builds the ring, then a host copy of its descriptors, then one buffer for each descriptor. As on
// the transmit side, existing parts are kept and a failure releases the whole queue.
OXL_STATUS _OxlGxmAllocateReceiveResourcesPerQueue(OXL_ADAPTER_HANDLE h, UINT32 amount, void*, UINT32 queue) {
  GXN_RX_CONTROL_STRUCT* rx = rxOf(h, queue);
  if (rx == nullptr) return OXL_BAD_PARAMETER;
  const UINT32 wanted = isDefault(amount) ? rxDefaultAmount(queue) : amount;
  OXL_STATUS status = OXL_SUCCESS;
  if (rx->RxDescVirtual == nullptr) {
    rx->RxDescCount = roundedCount(wanted);
    if (rx->RxDescCount == 0) {
      OxlMaskedDebugPrint(kDebugMemory, "RX descriptor count is zero - skipping allocation.\n");
      status = noMemory();
    } else {
      rx->RxDescVirtual = static_cast<OXL_GENERIC_DESCRIPTOR*>(
          dma(h, rx->RxDescCount * kDescriptorBytes, kRingAlignment, &rx->RxDescPhysical));
      if (rx->RxDescVirtual == nullptr) {
        rx->RxDescPhysical = 0;
        status = noMemory();
      } else {
        printPhysical(kDebugMemory, "RX descriptor ring at physical addr: 0x%08X'%08X\n", rx->RxDescPhysical);
        rx->RxDescStored = hostArray<OXL_GENERIC_DESCRIPTOR>(rx->RxDescCount);
        if (rx->RxDescStored == nullptr) status = noMemory();
      }
    }
  }
  if (status == OXL_SUCCESS && rx->RxBuffersVirtual == nullptr) {
    rx->RxBuffersPhysical = hostArray<OXL_PHYSICAL_ADDRESS>(rx->RxDescCount);
    rx->RxBuffersVirtual = hostArray<UINT8*>(rx->RxDescCount);
    // Set before any buffer is allocated, because the release loop runs to this count and must
    // reach the buffers obtained before a failure.
    rx->RxNumBuffers = rx->RxDescCount;
    if (rx->RxBuffersPhysical == nullptr || rx->RxBuffersVirtual == nullptr) {
      status = noMemory();
    } else if (rx->RxNumBuffers == 0) {
      OxlMaskedDebugPrint(kDebugMemory, "RX buffers count is zero - skipping allocation.\n");
      status = noMemory();
    } else {
      const UINT32 size = bufferSize();
      for (UINT32 i = 0; i < rx->RxNumBuffers; ++i) {
        void* buffer = dma(h, size, kRxBufferAlignment, &rx->RxBuffersPhysical[i]);
        if (buffer == nullptr) {
          // The entry must not keep an address for a buffer that does not exist. The release skips
          // entries whose virtual address is null, so stopping part way is fine.
          rx->RxBuffersPhysical[i] = 0;
          OxlMaskedDebugPrint(kDebugMemory, "OxlGxmAllocateReceiveResources: Rx Buffer Alloc Failed\n");
          status = noMemory();
          break;
        }
        rx->RxBuffersVirtual[i] = static_cast<UINT8*>(buffer);
        OxlKMemset(buffer, 0, size);
      }
    }
  }
  if (status != OXL_SUCCESS) {
    _OxlGxmFreeReceiveResourcesPerQueue(h, queue);
    return status;
  }
  return OXL_SUCCESS;
}

OXL_STATUS OxlGxmAllocateReceiveResources(OXL_ADAPTER_HANDLE h, UINT32 amount, void* custom) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  if (_OxlGxmInterface(h)->RxControl == nullptr) return OXL_SUCCESS;
  // Builds queue 0 alone. The other queues get their memory when _OxlGxmSetCurrentRxQueue first
  // selects them.
  return _OxlGxmAllocateReceiveResourcesPerQueue(h, amount, custom, 0);
}

// ---- Release

OXL_STATUS _OxlGxmFreeTransmitResourcesPerQueue(OXL_ADAPTER_HANDLE h, GXN_TX_CONTROL_STRUCT* tx) {
  // Also the failure path of the allocator, so each part may be absent. TxDescCount is left as it
  // was.
  if (tx == nullptr) return OXL_BAD_PARAMETER;
  if (tx->TxDescVirtual != nullptr) OxlMaskedDebugPrint(kDebugMemory, "Freeing TX descriptors.\n");
  freeDma(h, &tx->TxDescVirtual, &tx->TxDescPhysical);
  if (tx->TxHeadVirtual != nullptr) OxlMaskedDebugPrint(kDebugMemory, "Freeing TX Head write-back memory.\n");
  freeDma(h, &tx->TxHeadVirtual, &tx->TxHeadPhysical);
  freeHost(&tx->BufferIndex);
  return OXL_SUCCESS;
}

OXL_STATUS OxlGxmFreeTransmitResources(OXL_ADAPTER_HANDLE h) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  OXL_GXN_INTERFACE* block = _OxlGxmInterface(h);
  if (block->TxControl != nullptr)
    for (UINT32 q = 0; q < block->NumberOfTxQueues; ++q) _OxlGxmFreeTransmitResourcesPerQueue(h, &block->TxControl[q]);
  // The pool goes after the rings, whose descriptors may still refer to its buffers, and it is
  // released even when there are no queue records.
  _OxlFreeTransmitBuffers(h);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmFreeReceiveResourcesPerQueue(OXL_ADAPTER_HANDLE h, UINT32 queue) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  GXN_RX_CONTROL_STRUCT* rx = rxOf(h, queue);
  if (rx == nullptr) return OXL_BAD_PARAMETER;
  if (rx->RxDescVirtual != nullptr) OxlMaskedDebugPrint(kDebugMemory, "Freeing RX descriptors.\n");
  freeDma(h, &rx->RxDescVirtual, &rx->RxDescPhysical);
  if (rx->RxBuffersVirtual != nullptr) {
    // The buffers go before the two arrays, since the arrays hold the only addresses used here to
    // free them.
    for (UINT32 i = 0; i < rx->RxNumBuffers; ++i) {
      if (rx->RxBuffersVirtual[i] == nullptr) continue;
      OxlMaskedDebugPrint(kDebugMemory, "Freeing RX buffers.\n");
      // The array of physical addresses can be missing while the other exists, when just one of
      // the two allocations failed.
      freeDma(h, &rx->RxBuffersVirtual[i], rx->RxBuffersPhysical != nullptr ? &rx->RxBuffersPhysical[i] : nullptr);
    }
  }
  freeHost(&rx->RxBuffersVirtual);
  freeHost(&rx->RxBuffersPhysical);
  freeHost(&rx->RxDescStored);
  rx->RxNumBuffers = 0;
  return OXL_SUCCESS;
}

OXL_STATUS OxlGxmFreeReceiveResources(OXL_ADAPTER_HANDLE h) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  OXL_GXN_INTERFACE* block = _OxlGxmInterface(h);
  // Covers every queue, unlike the allocation, because selecting a queue may have given it a ring
  // since.
  if (block->RxControl != nullptr)
    for (UINT32 q = 0; q < block->NumberOfRxQueues; ++q) _OxlGxmFreeReceiveResourcesPerQueue(h, q);
  return OXL_SUCCESS;
}

// ---- Ring set-up

OXL_STATUS _OxlGxmSetupTransmitStructuresPerQueue(OXL_ADAPTER_HANDLE h, GXN_TX_CONTROL_STRUCT* tx, UINT32 queue) {
  // A queue without a ring counts as success, so the loop over all queues passes over those not
  // yet allocated.
  if (tx == nullptr || tx->TxDescVirtual == nullptr) return OXL_SUCCESS;
  OxlKMemset(tx->TxDescVirtual, 0, tx->TxDescCount * kDescriptorBytes);
  tx->TxNextAvailDesc = 0;
  tx->TxNumDescAvail = tx->TxDescCount;
  for (UINT32 i = 0; i < tx->TxDescCount; ++i) tx->BufferIndex[i] = kNoBuffer;
  tx->TxOldestUsedDesc = 0;
  const OXL_REGISTER ring = txRing(queue);
  writeMac(h, ring + kBaseLow, low(tx->TxDescPhysical));
  writeMac(h, ring + kBaseHigh, high(tx->TxDescPhysical));
  writeMac(h, ring + kLength, tx->TxDescCount * kDescriptorBytes);
  // This type has its head and tail at fixed addresses that do not depend on the queue. The chosen
  // offsets are kept in the record for later use.
  const bool oldest = typeOf(h) == GXM_QAPC;
  tx->HeadOffset = oldest ? 0x00430 : ring + kHead;
  tx->TailOffset = oldest ? 0x00438 : ring + kTail;
  // Head and tail both at 0 make the ring empty, in step with the software indexes and the full
  // count of free descriptors set above.
  writeMac(h, tx->HeadOffset, 0);
  writeMac(h, tx->TailOffset, 0);
  if (advancedGroup(h) && OxlGetCurrentResourceMethod(h, TRUE) == OXL_RESOURCE_HEAD_WRITEBACK &&
      tx->TxHeadVirtual != nullptr) {
    OxlMaskedDebugPrint(8, "Turning on head write-back feature.\n");
    // Bit 0 switches the feature on. The 16-byte alignment of the word keeps the low address bits
    // zero, so the flag does not disturb the address.
    const UINT32 wbLow = low(tx->TxHeadPhysical) | 1u;
    const UINT32 wbHigh = high(tx->TxHeadPhysical);
    writeMac(h, ring + kHeadWriteBackLow, wbLow);
    writeMac(h, ring + kHeadWriteBackHigh, wbHigh);
    OxlMaskedDebugPrint(8, "Wrote 0x%X to TDWBAL\n", wbLow);
    OxlMaskedDebugPrint(8, "Wrote 0x%X to TDWBAH\n", wbHigh);
    // Gives the word the same starting position as the head register, so a value left from an
    // earlier run is not read as progress.
    OxlKMemset(tx->TxHeadVirtual, 0, sizeof(UINT32));
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmSetupTransmitStructures(OXL_ADAPTER_HANDLE h) {
  OXL_GXN_INTERFACE* block = _OxlGxmInterface(h);
  if (block->TxControl == nullptr) return OXL_SUCCESS;
  for (UINT32 q = 0; q < block->NumberOfTxQueues; ++q)
    _OxlGxmSetupTransmitStructuresPerQueue(h, &block->TxControl[q], q);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmSetupReceiveRegistersPerQueue(OXL_ADAPTER_HANDLE h, GXN_RX_CONTROL_STRUCT* rx, UINT32 queue) {
  // On a virtual function the tail is left unwritten here, so this call gives the hardware no
  // descriptors.
  placeRxRing(h, rx, queue, true, true, !isVf(h));
  if (typeOf(h) == GXM_QAPC)
    for (OXL_REGISTER reg : {0x02900u, 0x02904u, 0x02908u, 0x02910u, 0x02918u}) writeMac(h, reg, 0);
  rx->RxDescTailIndex = 0;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQomaSetupReceiveRegistersPerQueue(OXL_ADAPTER_HANDLE h, GXN_RX_CONTROL_STRUCT* rx, UINT32 queue) {
  setExtendedStatus(h, OxlGetRxDescriptorType(h));
  setBits(h, kRctl, 0, kRctlDescriptorMinimum);
  _OxlGxmSetupRxDefaultsOnQueue(h, queue);
  placeRxRing(h, rx, queue, true, true, !isVf(h));
  rx->RxDescTailIndex = 0;
  return OXL_SUCCESS;
}

// Turns on the receiver and the queue before the ring registers are written, but leaves both
// switches alone on a virtual function.
OXL_STATUS _OxlQebaSetupReceiveRegistersPerQueue(OXL_ADAPTER_HANDLE h, GXN_RX_CONTROL_STRUCT* rx, UINT32 queue) {
  if (!isVf(h)) {
    setReceiveEnableIfClear(h);
    enableRxQueueIfOff(h, queue);
  }
  _OxlGxmSetupRxDefaultsOnQueue(h, queue);
  placeRxRing(h, rx, queue, true, true, !isVf(h));
  rx->RxDescTailIndex = 0;
  return OXL_SUCCESS;
}

// The order matters: ring address and length first, then the queue and its defaults, then the
// receiver, and the head and tail last. The descriptors are thus handed over when the queue is
// already on. Unlike the older set-ups, it writes the tail on a virtual function too.
OXL_STATUS _OxlQebcSetupReceiveRegistersPerQueue(OXL_ADAPTER_HANDLE h, GXN_RX_CONTROL_STRUCT* rx, UINT32 queue) {
  placeRxRing(h, rx, queue, true, false, false);
  enableRxQueueIfOff(h, queue);
  _OxlGxmSetupRxDefaultsOnQueue(h, queue);
  setReceiveEnableIfClear(h);
  placeRxRing(h, rx, queue, false, true, true);
  rx->RxDescTailIndex = 0;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmSetupReceiveStructuresPerQueue(OXL_ADAPTER_HANDLE h, GXN_RX_CONTROL_STRUCT* rx, UINT32 queue) {
  if (rx == nullptr || rx->RxDescVirtual == nullptr) return OXL_SUCCESS;
  OxlMaskedDebugPrint(kDebugStart, "_OxlGxmSetupReceiveStructuresPerQueue: Queue Number is %d\n", queue);
  OxlMaskedDebugPrint(kDebugStart, "_OxlGxmSetupReceiveStructuresPerQueue: RxControl is %p\n",
                      static_cast<void*>(rx));
  OxlMaskedDebugPrint(kDebugStart, "_OxlGxmSetupReceiveStructuresPerQueue: Desc Type is %d\n", rx->DescriptorType);
  const OXL_REGISTER ring = rxRing(queue);
  // Filled in before the generation's set-up is called, because placeRxRing writes the head and
  // tail through these offsets.
  rx->HeadOffset = ring + kHead;
  rx->TailOffset = ring + kTail;
  rx->RxDescDoneCount = 0;
  // An advanced descriptor has a second address where the legacy one has its length and status.
  // The same buffer address goes there, while the legacy form needs zero so that no descriptor
  // looks finished.
  const bool advanced = typeOf(h) > 59 && rx->DescriptorType == OXL_DESC_ADVANCED;
  for (UINT32 i = 0; i < rx->RxDescCount; ++i) {
    OXL_GENERIC_DESCRIPTOR d{};
    d.LowPart.QuadWord = rx->RxBuffersPhysical[i];
    d.HighPart.QuadWord = advanced ? rx->RxBuffersPhysical[i] : 0;
    OxlMaskedDebugPrint(kDebugDescriptor, "Setup: setting desc %d buffer address to 0x%08x'%08x\n", i,
                        high(rx->RxBuffersPhysical[i]), low(rx->RxBuffersPhysical[i]));
    storeDescriptor(rx->RxDescVirtual, i, d, OXL_GENERIC_DESC_ALL_QUADWORDS);
    rx->RxDescStored[i] = {};
  }
  const OXL_MAC_TYPE type = typeOf(h);
  // Tested from the newest down, so each test needs just its lower bound: 64 and above, 60 to 63,
  // 20 to 59, then the rest. Type 62 fails the first test and takes the second.
  if (type > 63) return _OxlQebcSetupReceiveRegistersPerQueue(h, rx, queue);
  if (type >= 60) return _OxlQebaSetupReceiveRegistersPerQueue(h, rx, queue);
  if (type >= 20) return _OxlQomaSetupReceiveRegistersPerQueue(h, rx, queue);
  return _OxlGxmSetupReceiveRegistersPerQueue(h, rx, queue);
}

OXL_STATUS _OxlGxmSetupReceiveStructures(OXL_ADAPTER_HANDLE h) {
  OXL_GXN_INTERFACE* block = _OxlGxmInterface(h);
  if (block->RxControl == nullptr) return OXL_SUCCESS;
  for (UINT32 q = 0; q < block->NumberOfRxQueues; ++q)
    _OxlGxmSetupReceiveStructuresPerQueue(h, &block->RxControl[q], q);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmSetupTxRxResources(OXL_ADAPTER_HANDLE h) {
  _OxlGxmSetupReceiveStructures(h);
  _OxlGxmSetupTransmitStructures(h);
  return OXL_SUCCESS;
}

// ---- Defaults

OXL_STATUS _OxlGxmSetupRxDefaultsOnQueue(OXL_ADAPTER_HANDLE h, UINT32 queue) {
  if (isVf(h)) return _OxlGxmVirtSetupRxDefaultsOnQueue(h, queue);
  const UINT32 size = bufferSize();
  const OXL_MAC_TYPE type = typeOf(h);
  UINT32 rctl = readMac(h, kRctl) | (1u << 26) | (1u << 5);
  // From type 60 the size also goes into the queue's own SRRCTL below, so for 4096 bytes and more
  // the shared size bits are left as they were.
  if (type < 60 || size < 4096) {
    // The old size goes first: ORed over it, the code would name another size.
    rctl &= ~(kRctlSizeBits | kRctlSizeExtension);
    rctl |= rctlSizeCode(size);
  }
  writeMac(h, kRctl, rctl);
  // One 32-bit register per queue, so queue 3 is 12 bytes past the base. The bits are ORed in and
  // the existing ones kept.
  if (type > 61) {
    const UINT32 vmolr = readMac(h, kVmolr + 4 * queue) | 0x59010000;
    writeMac(h, kVmolr + 4 * queue, vmolr);
    OxlMaskedDebugPrint(kDebugStart, "Wrote 0x%08x to the VMOLR\n", vmolr);
  }
  if (type >= 20 && type <= 59) {
    // Works on the value just written instead of a fresh read, so the size code and the other bits
    // set above are carried along.
    rctl &= ~kRctlDescriptorMinimum;
    writeMac(h, kRctl, rctl);
    OxlMaskedDebugPrint(kDebugStart, "Wrote 0x%08x to the RCTL\n", rctl);
    setExtendedStatus(h, OxlGetRxDescriptorType(h));
  }
  if (type >= 60) {
    GXN_RX_CONTROL_STRUCT* rx = rxOf(h, queue);
    const OXL_REGISTER srrctl = rxRing(queue) + kSrrctl;
    // The descriptor type is part of the value, so this function has to run again after a change
    // of type. A queue without a record counts as type 0.
    const UINT32 value =
        srrctlFor(readMac(h, srrctl), size, rx != nullptr ? static_cast<UINT32>(rx->DescriptorType) : 0u);
    writeMac(h, srrctl, value);
    OxlMaskedDebugPrint(kDebugSizes, "Wrote 0x%08x to the SRRCTL%d\n", value, queue);
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmSetupRxDefaults(OXL_ADAPTER_HANDLE h) { return _OxlGxmSetupRxDefaultsOnQueue(h, 0); }

OXL_STATUS _OxlGxmSetupTxDefaults(OXL_ADAPTER_HANDLE h) {
  const OXL_MAC_TYPE type = typeOf(h);
  UINT32 tctl = readMac(h, kTctl) | 0x0003F0F8;
  if (type == GXM_QOXA || type == GXM_QOXB) tctl |= 1u << 28;
  writeMac(h, kTctl, tctl);
  // Replaces the whole register. From type 3 on, the value is 0x00602008 when the media type is 0
  // and 0x00602009 otherwise.
  writeMac(h, kTipg, type < 3 ? 0x00A0080Au : 0x00602008u + (OxlGetMediaType(h) != 0 ? 1u : 0u));
  return OXL_SUCCESS;
}

// ---- Queue selection

OXL_STATUS _OxlGxmSetCurrentTxQueue(OXL_ADAPTER_HANDLE h, UINT32 queue) {
  OXL_GXN_INTERFACE* block = _OxlGxmInterface(h);
  GXN_TX_CONTROL_STRUCT* tx = txOf(h, queue);
  if (tx == nullptr) return OXL_BAD_PARAMETER;
  // Recorded before any allocation, so the queue remains the selected one even if getting its ring
  // fails.
  block->CurrentTxQueue = queue;
  OXL_STATUS status = OXL_BAD_PARAMETER;
  if (block->NumberOfTxQueues >= 2) {
    status = OXL_SUCCESS;
    if (tx->TxDescVirtual == nullptr) {
      // Asks for all queues, but those that have a ring keep it. Only the selected queue is then
      // laid out.
      status = OxlGxmAllocateTransmitResources(h, kDefaultAmount, nullptr);
      if (status == OXL_SUCCESS) _OxlGxmSetupTransmitStructuresPerQueue(h, tx, queue);
    }
  }
  const OXL_MAC_TYPE type = typeOf(h);
  if (type >= 60) {
    setBits(h, txRing(queue) + kQueueControl, kQueueEnable);
  } else if (type >= 20) {
    // On this type the two lowest bits are replaced as well: both are cleared and bit 0 is set,
    // together with the enable in bit 10.
    if (type == GXM_QOXB)
      setBits(h, txQueueSwitch(queue), 1u << 10 | 0x1, 0x3);
    else
      setBits(h, txQueueSwitch(queue), 1u << 10);
  }
  return status;
}

OXL_STATUS _OxlGxmSetCurrentRxQueue(OXL_ADAPTER_HANDLE h, UINT32 queue) {
  OXL_GXN_INTERFACE* block = _OxlGxmInterface(h);
  GXN_RX_CONTROL_STRUCT* rx = rxOf(h, queue);
  if (rx == nullptr) return OXL_BAD_PARAMETER;
  block->CurrentRxQueue = queue;
  // This is where receive queues other than 0 get their memory. A queue that already has a ring is
  // just selected, and its contents are not reset.
  if (block->NumberOfRxQueues >= 2 && rx->RxDescVirtual == nullptr) {
    const OXL_STATUS status = _OxlGxmAllocateReceiveResourcesPerQueue(h, kDefaultAmount, nullptr, queue);
    if (status != OXL_SUCCESS) return status;
    _OxlGxmSetupReceiveStructuresPerQueue(h, rx, queue);
  }
  return OXL_SUCCESS;
}

UINT32 _OxlGxmGetCurrentTxQueue(OXL_ADAPTER_HANDLE h) { return _OxlGxmInterface(h)->CurrentTxQueue; }
UINT32 _OxlGxmGetCurrentRxQueue(OXL_ADAPTER_HANDLE h) { return _OxlGxmInterface(h)->CurrentRxQueue; }
UINT32 _OxlGxmGetTxQueueCount(OXL_ADAPTER_HANDLE h) { return _OxlGxmInterface(h)->NumberOfTxQueues; }
UINT32 _OxlGxmGetRxQueueCount(OXL_ADAPTER_HANDLE h) { return _OxlGxmInterface(h)->NumberOfRxQueues; }

BOOLEAN _OxlGxmIsQueueEnabled(OXL_ADAPTER_HANDLE h, UINT32 queue, BOOLEAN transmit) {
  const OXL_MAC_TYPE type = typeOf(h);
  if (transmit) {
    // The enable bit moved between generations: in the ring's own control register from type 60,
    // in bit 10 of a separate register before that. Types with neither answer yes for queue 0
    // alone.
    if (type >= 60) return (readMac(h, txRing(queue) + kQueueControl) & kQueueEnable) != 0;
    if (type >= GXM_QOXA && type <= GXM_CHIPSET_LAST) return (readMac(h, txQueueSwitch(queue)) & (1u << 10)) != 0;
    return queue == 0;
  }
  if (type >= 60) return (readMac(h, rxRing(queue) + kQueueControl) & kQueueEnable) != 0;
  // This type has no enable bit for a single receive queue, so the others count as on when either
  // of the two low MRQC bits is set.
  if (type == GXM_QOXC) return queue == 0 || (readMac(h, kMrqc) & 0x3) != 0;
  return queue == 0;
}

OXL_STATUS _OxlGxmDisableRxQueue(OXL_ADAPTER_HANDLE h, UINT32 queue) {
  // Types below 60 have no receive switch per queue, so they get the same answer as a queue number
  // out of range.
  if (queue >= _OxlGxmInterface(h)->NumberOfRxQueues || typeOf(h) < 60) return OXL_BAD_PARAMETER;
  setBits(h, rxRing(queue) + kQueueControl, 0, kQueueEnable);
  return OXL_SUCCESS;
}

// ---- Descriptor types and resource methods

OXL_DESCRIPTOR_TYPE _OxlGxmGetRxDescriptorType(OXL_ADAPTER_HANDLE h) {
  if (legacyOnly(h)) return OXL_DESC_LEGACY;
  const GXN_RX_CONTROL_STRUCT* rx = rxOf(h, _OxlGxmInterface(h)->CurrentRxQueue);
  // The type is kept per queue, so the answer follows the current queue. Without a record it falls
  // back to legacy.
  return rx != nullptr ? rx->DescriptorType : OXL_DESC_LEGACY;
}

OXL_DESCRIPTOR_TYPE _OxlGxmGetTxDescriptorType(OXL_ADAPTER_HANDLE h) {
  if (legacyOnly(h)) return OXL_DESC_LEGACY;
  const GXN_TX_CONTROL_STRUCT* tx = txOf(h, _OxlGxmInterface(h)->CurrentTxQueue);
  return tx != nullptr ? tx->DescriptorType : OXL_DESC_LEGACY;
}

// Changes the records of all queues and no registers. The null test sits in the loop condition, so
// an adapter without records answers success.
OXL_STATUS _OxlGxmSetTxDescriptorType(OXL_ADAPTER_HANDLE h, OXL_DESCRIPTOR_TYPE type) {
  if (legacyOnly(h)) return OxlCode(OXL_CODE_FEATURE_NOT_SUPPORTED);
  if (type > OXL_DESC_ADVANCED) return OXL_BAD_PARAMETER;
  OXL_GXN_INTERFACE* block = _OxlGxmInterface(h);
  for (UINT32 q = 0; block->TxControl != nullptr && q < block->NumberOfTxQueues; ++q) {
    if (block->TxControl[q].DescriptorType == type) continue;
    block->TxControl[q].DescriptorType = type;
    OxlMaskedDebugPrint(kDebugStart, "Setting TX descriptor type %d\n", type);
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmSetRxDescriptorType(OXL_ADAPTER_HANDLE h, OXL_DESCRIPTOR_TYPE type) {
  if (legacyOnly(h)) return OxlCode(OXL_CODE_FEATURE_NOT_SUPPORTED);
  if (type > OXL_DESC_ADVANCED) return OXL_BAD_PARAMETER;
  OXL_GXN_INTERFACE* block = _OxlGxmInterface(h);
  const UINT32 saved = block->CurrentRxQueue;
  for (UINT32 q = 0; block->RxControl != nullptr && q < block->NumberOfRxQueues; ++q) {
    GXN_RX_CONTROL_STRUCT& rx = block->RxControl[q];
    // A queue that already has the type is passed over, which spares its registers a rewrite.
    if (rx.DescriptorType == type) continue;
    rx.DescriptorType = type;
    if (extendedGroup(h)) setExtendedStatus(h, type);
    // A queue with a ring needs its registers changed now; one without gets them at set-up.
    // Descriptors already in the ring are not rewritten here.
    if (rx.RxDescVirtual != nullptr) _OxlGxmSetupRxDefaultsOnQueue(h, q);
  }
  // The selection belongs to the caller, so it is put back if the calls above moved it.
  if (block->CurrentRxQueue != saved) OxlSetCurrentRxQueue(h, saved);
  return OXL_SUCCESS;
}

UINT32 _OxlGxmGetSupportedResourceMethods(OXL_ADAPTER_HANDLE h, BOOLEAN transmit) {
  // One bit per method. The extra bit 2 depends on the same condition under which the setter below
  // accepts head write-back.
  return transmit && advancedGroup(h) ? 7 : 3;
}

// Stores the choice without touching the hardware. For head write-back, the registers follow when
// _OxlGxmSetupTransmitStructuresPerQueue next runs and asks for the method.
OXL_STATUS _OxlGxmSetResourceCalculationMethod(OXL_ADAPTER_HANDLE h, OXL_RESOURCE_METHOD method, BOOLEAN transmit) {
  const char* side = transmit ? "transmit" : "receive";
  const char* format = nullptr;
  switch (method) {
    case OXL_RESOURCE_DEFAULT:
      format = "Setting %s resource calculation method to default\n";
      break;
    case OXL_RESOURCE_WRITEBACK:
      format = "Setting %s resource calculation method to writeback\n";
      break;
    case OXL_RESOURCE_HEAD_TAIL_MATH:
      format = "Setting %s resource calculation method to head/tail math\n";
      break;
    case OXL_RESOURCE_HEAD_WRITEBACK:
      if (transmit && advancedGroup(h)) format = "Setting %s resource calculation method to head writeback\n";
      break;
    default:
      break;
  }
  // The format doubles as the verdict: it is still null for an unknown method, and for head
  // write-back on the receive side or on an adapter outside the advanced group.
  if (format == nullptr) return OXL_BAD_PARAMETER;
  OxlMaskedDebugPrint(kDebugQueues, format, side);
  (transmit ? h->TxResourceMethod : h->RxResourceMethod) = method;
  return OXL_SUCCESS;
}

// ---- Records and amounts

OXL_STATUS _OxlGxmGetTxControlStructureForQueue(OXL_ADAPTER_HANDLE h, UINT32 queue, void* record) {
  const GXN_TX_CONTROL_STRUCT* tx = txOf(h, queue);
  if (tx == nullptr || record == nullptr) return OXL_BAD_PARAMETER;
  // A snapshot of the record: the caller's memory must hold the full structure, and the pointers
  // in the copy still lead to the live ring, which the queue continues to own.
  std::memcpy(record, tx, sizeof *tx);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmGetRxControlStructureForQueue(OXL_ADAPTER_HANDLE h, UINT32 queue, void* record) {
  const GXN_RX_CONTROL_STRUCT* rx = rxOf(h, queue);
  if (rx == nullptr || record == nullptr) return OXL_BAD_PARAMETER;
  std::memcpy(record, rx, sizeof *rx);
  return OXL_SUCCESS;
}

OXL_STATUS OxlGxmGetTxControlStructure(OXL_ADAPTER_HANDLE h, void* record) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  return _OxlGxmGetTxControlStructureForQueue(h, _OxlGxmInterface(h)->CurrentTxQueue, record);
}

OXL_STATUS OxlGxmGetRxControlStructure(OXL_ADAPTER_HANDLE h, void* record) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  return _OxlGxmGetRxControlStructureForQueue(h, _OxlGxmInterface(h)->CurrentRxQueue, record);
}

// Hands out the live record instead of a copy, so changes made through it affect the queue. The
// pointer can be null with a success status when the current queue has no record.
OXL_STATUS OxlGxmGetTxControlPointer(OXL_ADAPTER_HANDLE h, GXN_TX_CONTROL_STRUCT** record) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  if (record == nullptr) return OXL_BAD_PARAMETER;
  *record = txOf(h, _OxlGxmInterface(h)->CurrentTxQueue);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmGetTxResourceAllocationAmount(OXL_ADAPTER_HANDLE h, UINT32* count) {
  if (count == nullptr) return OXL_BAD_PARAMETER;
  *count = 0;
  const GXN_TX_CONTROL_STRUCT* tx = txOf(h, _OxlGxmInterface(h)->CurrentTxQueue);
  // Tests the physical address and not the count, because the count is stored before the ring is
  // allocated and remains after a failure. This is why the allocator zeroes the address when it
  // gets no memory.
  if (tx == nullptr || tx->TxDescPhysical == 0) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  *count = tx->TxDescCount;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmGetRxResourceAllocationAmount(OXL_ADAPTER_HANDLE h, UINT32* count) {
  if (count == nullptr) return OXL_BAD_PARAMETER;
  *count = 0;
  const GXN_RX_CONTROL_STRUCT* rx = rxOf(h, _OxlGxmInterface(h)->CurrentRxQueue);
  // The same test as on the transmit side: a ring counts as present when it has a physical
  // address, and otherwise the caller is left with 0.
  if (rx == nullptr || rx->RxDescPhysical == 0) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  *count = rx->RxDescCount;
  return OXL_SUCCESS;
}

// ---- The DCE arbiter of type 62

OXL_STATUS _OxlGxmSetHwDceArbiterConfiguration(OXL_ADAPTER_HANDLE h, BOOLEAN enable, UINT32* priorities) {
  constexpr UINT32 kPriorities = 2;
  // Reported before anything is decided, so the caller learns the number of priorities even when
  // switching off or on another type.
  if (priorities != nullptr) *priorities = kPriorities;
  // Any other type takes the switch-off path and answers success, so the status does not tell
  // whether the arbiter is on.
  if (!enable || typeOf(h) != GXM_QEBB) {
    OxlFreeReceiveResources(h);
    OxlSetCurrentTxQueue(h, 0);
    OxlSetCurrentRxQueue(h, 0);
    return OXL_SUCCESS;
  }
  OxlMaskedDebugPrint(kDebugQueues, "Setting TX FIFO size to 2 buffers of 20K\n");
  // Each 16-bit half holds the size of one buffer in KB: 0x14 is 20, given twice. The receive
  // value below follows the same pattern with 0x20, which is 32.
  writeMac(h, kTxFifo, 0x00140014);
  OxlMaskedDebugPrint(kDebugQueues, "Setting RX FIFO size to 2 buffers of 32K\n");
  writeMac(h, kRxFifo, 0x00200020);
  setBits(h, kCtrlExt, 1u << 29);
  setBits(h, kMrqc, 1u << 0);
  // Both types are set before the queues are selected, because selecting a queue can allocate and
  // lay out its ring, and the layout depends on the type.
  OxlSetTxDescriptorType(h, OXL_DESC_ADVANCED);
  OxlSetRxDescriptorType(h, OXL_DESC_ADVANCED);
  OXL_STATUS status = OXL_SUCCESS;
  for (UINT32 i = 0; i < kPriorities; ++i) {
    // The two priorities use queues 0 and 8. Queue 8 comes last and is therefore the one selected
    // when the loop ends.
    OxlSetCurrentTxQueue(h, 8 * i);
    status = OxlSetCurrentRxQueue(h, 8 * i);
  }
  return status;
}
