// Module 0's test traffic on the rings: free and completed descriptor
// counts, single transmits with their confirmation, bursts loaded and
// started, receives and the give-back of receive descriptors, and the two
// statistics slots of the path.
#include <cstring>

#include "oxl/adapters/module0/gxm_txrx_internal.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_tx_buffers.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_os.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

using namespace gxm_txrx;

namespace {

// Moves test packets through the rings, with BufferIndex recording which pool buffer each transmit
// slot holds. A send counts free slots, takes a buffer, stores the descriptor at TxNextAvailDesc
// and then moves the tail register; counting and confirming release the buffers of finished slots.
// A burst is first laid out from the tail onwards and starts when _OxlGxmTransmitPackets moves the
// tail. A receive reads the slot at RxDescTailIndex, copies the packet out and gives the slot
// back, which advances that index. This code takes no lock of its own around these indexes.
constexpr UINT32 kDebugDescriptor = 32;
// Keeps bit 29 and bits 20-23, which tell the four kinds below apart. The legacy descriptors built
// here have bit 29 clear and match none of them.
constexpr UINT32 kContextMask = 0x20F00000;
constexpr UINT32 kExtendedContext = 0x20000000;
constexpr UINT32 kExtendedData = 0x20100000;
constexpr UINT32 kAdvancedContext = 0x20200000;
constexpr UINT32 kAdvancedData = 0x20300000;
constexpr UINT32 kTxDone = 0x1;  // byte 12 bit 0
// The top byte of dword 2, so its bit 0 is bit 24 of that dword.
constexpr UINT32 kEndOfPacketByte = 11;
constexpr UINT32 kStatusByte = 12;
constexpr UINT32 kMinimumFree = 3;
constexpr UINT32 kCurrentQueue = 0xFFFFFFFF;

// Statistics registers.
constexpr OXL_REGISTER kCrcErrors = 0x04000;
constexpr OXL_REGISTER kAlignmentErrors = 0x04004;
constexpr OXL_REGISTER kPacketsReceived = 0x040D0;
constexpr UINT32 kPacketsSent = 0x040D4;

OXL_STATUS unavailable() { return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE); }

// Steps back with wrap-around: in a ring of 8, the slot before 0 is 7. count must not be zero.
UINT32 previous(UINT32 index, UINT32 count) { return index == 0 ? count - 1 : index - 1; }
UINT32 next(UINT32 index, UINT32 count) { return index + 1 == count ? 0 : index + 1; }

bool isContext(OXL_ADAPTER_HANDLE h, UINT32 dword2) {
  const OXL_MAC_TYPE type = typeOf(h);
  if (type >= 60) return (dword2 & kContextMask) == kAdvancedContext;
  if (type >= 21) return (dword2 & kContextMask) == kExtendedContext;
  return false;
}

// The pool buffer of descriptor `index` goes back to the pool.
void releaseBufferOf(OXL_ADAPTER_HANDLE h, GXN_TX_CONTROL_STRUCT* tx, UINT32 queue, UINT32 index) {
  if (tx->BufferIndex[index] != kNoBuffer) _OxlReleaseTransmitBufferAt(h, &tx->BufferIndex[index], queue);
}

UINT32 headWriteBack(const GXN_TX_CONTROL_STRUCT* tx) {
  // The value changes without this program writing it, so the volatile read makes a polling loop
  // fetch it each time. A process without the mapping copies it across instead.
  if (OxlCanMapMemoryToUserSpace()) return *static_cast<volatile UINT32*>(tx->TxHeadVirtual);
  UINT32 head = 0;
  OxlKtoUMemcpy(&head, tx->TxHeadVirtual, sizeof head);
  return head;
}

// The write-back walk: free descriptors from the next one on.
UINT32 countWrittenBack(OXL_ADAPTER_HANDLE h, GXN_TX_CONTROL_STRUCT* tx, UINT32 queue) {
  // Counting has a side effect: slots found done hand their pool buffers back on the way.
  UINT32 free = 0;
  UINT32 index = tx->TxNextAvailDesc;
  // The bound ends the walk after one full turn; a ring that is entirely clean would otherwise
  // never stop it.
  for (UINT32 seen = 0; seen < tx->TxDescCount; ++seen) {
    RingDescriptor d(tx->TxDescVirtual, index, OXL_GENERIC_DESC_ALL_QUADWORDS);
    const bool clean = d->LowPart.QuadWord == 0 && d->HighPart.QuadWord == 0;
    const bool done = (d.byte(kStatusByte) & kTxDone) != 0;
    // A slot is free when it is all zero, is a context descriptor or has its done bit set. The
    // first slot that is none of these ends the count, even if later ones are free.
    if (!clean && !isContext(h, d->HighPart.LowDword) && !done) {
      OxlMaskedDebugPrint(kDebugDescriptor, "Desc index %d not clean, TX resources available: %d\n", index, free);
      break;
    }
    if (done) releaseBufferOf(h, tx, queue, index);
    ++free;
    index = next(index, tx->TxDescCount);
  }
  // One slot is held back, because a completely filled ring would bring the tail round to the head
  // and look empty. Eight free slots are reported as 7, and 0 stays 0 instead of wrapping.
  return free == 0 ? 0 : free - 1;
}

// The head/tail arithmetic, releasing the buffers of the slots behind the head.
UINT32 countByHead(OXL_ADAPTER_HANDLE h, GXN_TX_CONTROL_STRUCT* tx, UINT32 queue, UINT32 head) {
  // Reads the tail from the register, not from TxNextAvailDesc, so the result reflects what the
  // hardware has been given.
  const UINT32 tail = readMac(h, tx->TailOffset);
  const UINT32 count = tx->TxDescCount;
  UINT32 free = 0;
  if (tail < head) {
    free = head - tail - 1;
    OxlMaskedDebugPrint(kDebugDescriptor, "Head > Tail. Tail = %d, Head = %d, Count = %d, returning %d resources\n",
                        tail, head, count, free);
  } else {
    // The free stretch wraps past the end of the ring: with 8 slots, tail 5 and head 2 it is 2 + 8
    // - 5 - 1 = 4.
    free = head + count - tail - 1;
    OxlMaskedDebugPrint(kDebugDescriptor, "Tail >= Head. Tail = %d, Head = %d, Count = %d, returning %d resources\n",
                        tail, head, count, free);
  }
  // Starts at the slot the hardware finished last and walks backwards. The modulo keeps the first
  // index on the ring even if the head value is not.
  UINT32 index = previous(head % count, count);
  // The second bound matters when an out-of-range head makes free larger than the ring: no slot is
  // visited twice. A slot without a buffer also ends the walk.
  for (UINT32 n = 0; n < free && n < count; ++n) {
    if (tx->BufferIndex[index] == kNoBuffer) break;
    releaseBufferOf(h, tx, queue, index);
    index = previous(index, count);
  }
  return free;
}

GXN_RX_CONTROL_STRUCT* rxQueueOf(OXL_ADAPTER_HANDLE h, UINT32* queue) {
  // The placeholder is replaced in the caller's own variable, so later calls there use the real
  // queue number.
  if (*queue == kCurrentQueue) *queue = _OxlGxmInterface(h)->CurrentRxQueue;
  return rxOf(h, *queue);
}

}  // namespace

// ---- Counts

OXL_STATUS _OxlGxmGetTransmitDescriptorCountOnQueue(OXL_ADAPTER_HANDLE h, UINT32 queue, UINT32* count) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  if (count == nullptr) return OXL_BAD_PARAMETER;
  GXN_TX_CONTROL_STRUCT* tx = txOf(h, queue);
  if (tx == nullptr) return OXL_BAD_PARAMETER;
  // The choice is stored in the adapter, so it also holds for later calls and for the
  // confirmation, not just for this count.
  if ((typeOf(h) == GXM_QOMC || typeOf(h) == GXM_QOMD) && h->TxResourceMethod == OXL_RESOURCE_DEFAULT)
    h->TxResourceMethod = OXL_RESOURCE_WRITEBACK;
  // A ring that is not set up has no free descriptors, which is reported as a valid answer rather
  // than an error.
  if (tx->TxDescVirtual == nullptr || tx->TxDescCount == 0) {
    *count = 0;
    return OXL_SUCCESS;
  }
  switch (h->TxResourceMethod) {
    case OXL_RESOURCE_WRITEBACK:
      *count = countWrittenBack(h, tx, queue);
      return OXL_SUCCESS;
    case OXL_RESOURCE_HEAD_WRITEBACK: {
      OxlMaskedDebugPrint(kDebugDescriptor, "Using Head-Writeback to calculate TX resource count\n");
      const UINT32 head = tx->TxHeadVirtual != nullptr ? headWriteBack(tx) : 0;
      // A ring of 8 has heads 0 to 7. Anything else is not usable for the arithmetic, so it is
      // reported as a failure with a count of 0.
      if (head >= tx->TxDescCount) {
        OxlMaskedDebugPrint(kDebugDescriptor, "Invalid value read from head writeback: Head = 0x%x, Descriptors 0x%x\n",
                            head, tx->TxDescCount);
        *count = 0;
        return OxlCode(OXL_CODE_HEAD_WRITEBACK_FAILED);
      }
      *count = countByHead(h, tx, queue, head);
      return OXL_SUCCESS;
    }
    default:
      OxlMaskedDebugPrint(kDebugDescriptor, "Using Head/Tail position for TX resource count\n");
      *count = countByHead(h, tx, queue, readMac(h, tx->HeadOffset));
      return OXL_SUCCESS;
  }
}

OXL_STATUS _OxlGxmGetReceiveResourceCountOnQueue(OXL_ADAPTER_HANDLE h, UINT32 queue, UINT32* count) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  GXN_RX_CONTROL_STRUCT* rx = rxOf(h, queue);
  if (rx == nullptr) return OXL_BAD_PARAMETER;
  UINT32 done = 0;
  if (rx->RxDescVirtual == nullptr || rx->RxDescCount == 0) {
    done = 0;
  } else if (h->RxResourceMethod == OXL_RESOURCE_HEAD_TAIL_MATH) {
    const UINT32 head = readMac(h, rx->HeadOffset);
    const UINT32 tail = readMac(h, rx->TailOffset);
    // Counts the slots strictly between tail and head: in a ring of 8, tail 2 and head 5 give 2,
    // tail 6 and head 1 give 1 + 8 - 6 - 1 = 2.
    done = head > tail ? head - tail - 1 : head + rx->RxDescCount - tail - 1;
  } else {
    // The done bit lies in dword 2 of an advanced descriptor but in dword 3 of a legacy one, so
    // testing the wrong byte would read part of another field.
    const UINT32 doneByte = rx->DescriptorType == OXL_DESC_ADVANCED ? 8 : kStatusByte;
    UINT32 index = rx->RxDescTailIndex;
    while (done < rx->RxDescCount) {
      RingDescriptor d(rx->RxDescVirtual, index, OXL_GENERIC_DESC_ALL_QUADWORDS);
      if ((d.byte(doneByte) & 0x1) == 0) break;
      ++done;
      index = next(index, rx->RxDescCount);
    }
  }
  // Stored before count is checked, so a call with a null count still refreshes this value
  // although it returns an error.
  rx->RxDescDoneCount = done;
  if (count == nullptr) return OXL_BAD_PARAMETER;
  *count = done;
  return OXL_SUCCESS;
}

OXL_STATUS OxlGxmGetTransmitResourceCount(OXL_ADAPTER_HANDLE h, UINT32* count) {
  // The handle has to be checked here as well, because the current queue is read through it before
  // the inner call makes its own check.
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  return _OxlGxmGetTransmitDescriptorCountOnQueue(h, _OxlGxmInterface(h)->CurrentTxQueue, count);
}

OXL_STATUS OxlGxmGetReceiveResourceCount(OXL_ADAPTER_HANDLE h, UINT32* count) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  return _OxlGxmGetReceiveResourceCountOnQueue(h, _OxlGxmInterface(h)->CurrentRxQueue, count);
}

// ---- Transmit

OXL_STATUS _OxlGxmTransmitDataAndDescriptorOnQueue(OXL_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32 length,
                                                   UINT32*, void* descriptor) {
  OxlMaskedDebugPrint(kDebugDescriptor, "In OxlTransmitDataAndDescriptorOnQueue function\n");
  if (!OXL_IS_HANDLE_VALID(h) || descriptor == nullptr) return OxlInvalidHandleStatus();
  GXN_TX_CONTROL_STRUCT* tx = txOf(h, queue);
  if (tx == nullptr || tx->TxDescVirtual == nullptr) return unavailable();
  OXL_GENERIC_DESCRIPTOR d{};
  // Works on a copy: the address, length and status edits below do not reach the caller's
  // descriptor.
  std::memcpy(&d, descriptor, sizeof d);
  const UINT32 kind = d.HighPart.LowDword & kContextMask;
  const bool context = kind == kExtendedContext || kind == kAdvancedContext;
  const bool nonLegacyData = kind == kExtendedData || kind == kAdvancedData;
  // A data descriptor starts with a 64-bit buffer address, moved as one unit, whereas a context
  // descriptor is made of 32-bit fields throughout.
  const OXL_GENERIC_DESC_ACCESS_TYPE access =
      context ? OXL_GENERIC_DESC_ALL_DWORDS : OXL_GENERIC_DESC_LOWPART_AS_QUADWORD_HIGHPART_AS_DWORDS;
  // Data passed along with a context descriptor is ignored, as a context has no buffer address to
  // point at it.
  const bool attach = !context && data != nullptr;

  UINT32 free = 0;
  // A descriptor without data takes no pool buffer, so counting descriptors is enough for it.
  const OXL_STATUS counted = attach ? _OxlGetTransmitResourceCountOnQueue(h, queue, &free)
                                    : _OxlGxmGetTransmitDescriptorCountOnQueue(h, queue, &free);
  if (counted != OXL_SUCCESS) return counted;
  tx->TxNumDescAvail = free;
  const bool endOfPacket = (byteOf(d, kEndOfPacketByte) & 0x1) != 0;
  // Keeps a reserve in the ring: with exactly 3 free, only a descriptor that ends a packet is
  // accepted, and with 2 or fewer none is. A context without the end mark therefore needs at least
  // 4.
  if (!(free > kMinimumFree || (free == kMinimumFree && endOfPacket))) return unavailable();

  if (attach) {
    // A pool buffer holds at most its size: a longer packet would run past it.
    if (length > h->TxControl.Size) return OxlCode(OXL_CODE_PACKET_TOO_LARGE);
    // The buffer is taken after the other checks; once it is held, no return comes before the
    // descriptor is queued, so a refused send leaves no buffer behind.
    const UINT32 buffer = _OxlGetNextAvailableTransmitBuffer(h, queue);
    if (buffer == OXL_NO_TX_BUFFER) return unavailable();
    // From here the slot owns the buffer, and the count or the confirmation releases it through
    // this entry.
    tx->BufferIndex[tx->TxNextAvailDesc] = buffer;
    OxlMaskedDebugPrint(kDebugDescriptor, "Copying buffer - transmit flags = NULL\n");
    const OXL_TX_BUFFER& pooled = h->TxControl.Buffers[buffer];
    if (length != 0) OxlUtoKMemcpy(pooled.VirtualAddress, data, length);
    d.LowPart.QuadWord = pooled.PhysicalAddress;
    // ORed into the low half, so the caller's descriptor must come with a length of zero there.
    d.HighPart.LowDword |= length & 0xFFFF;
    const bool segmented =
        (h->OffloadInfo.EnabledOffload & OXL_OFFLOAD_TSO) != 0 && (h->PacketContextInfo.PacketType & 0x10) != 0;
    // An advanced descriptor carries the length a second time from bit 14: 64 bytes become
    // 0x100000. A segmented packet keeps the payload length that the offload set-up wrote.
    if (nonLegacyData && advancedGroup(h) && !segmented)
      d.HighPart.HighDword = (d.HighPart.HighDword & 0x3FFF) | length << 14;
    const bool narrowStatus = typeOf(h) == GXM_QOMD || typeOf(h) > 51;
    // Drops an old done bit, which the count and the confirmation would take for a finished send.
    // The narrow mask spares bits 4-7, among them the time-sync request in bit 4 on GXM_QOMD.
    d.HighPart.HighDword &= narrowStatus ? ~0xFu : ~0xFFu;
  }
  OxlMaskedDebugPrint(kDebugDescriptor, "Transmitting with: Tx Desc: Lower: 0x%08x'%08x  Upper: 0x%08x'%08x\n",
                      d.LowPart.HighDword, d.LowPart.LowDword, d.HighPart.HighDword, d.HighPart.LowDword);
  // The descriptor must be complete in the ring before the tail moves, since the tail write is
  // what hands it to the hardware.
  storeDescriptor(tx->TxDescVirtual, tx->TxNextAvailDesc, d, access);
  tx->TxNextAvailDesc = next(tx->TxNextAvailDesc, tx->TxDescCount);
  OxlMaskedDebugPrint(kDebugDescriptor, "Tailoffset = 0x%08X and NextAvailDesc = %08X\n", tx->TailOffset,
                      tx->TxNextAvailDesc);
  // The transmit tail names the slot after the last valid one, which is why the index is advanced
  // first.
  writeMac(h, tx->TailOffset, tx->TxNextAvailDesc);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmTransmitDescriptorOnQueue(OXL_ADAPTER_HANDLE h, UINT32 queue, void* descriptor) {
  // With null data no buffer is attached, and the descriptor goes into the ring as given.
  return _OxlGxmTransmitDataAndDescriptorOnQueue(h, queue, nullptr, 0, nullptr, descriptor);
}

OXL_STATUS _OxlGxmTransmitDataOnQueue(OXL_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32 length, UINT32* flags) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  const GXN_TX_CONTROL_STRUCT* tx = txOf(h, queue);
  if (tx == nullptr) return OXL_BAD_PARAMETER;
  // Without flags the data counts as a whole packet; with flags, bit 0 has to say so.
  const bool endOfPacket = flags == nullptr || (*flags & 0x1) != 0;
  OXL_GENERIC_DESCRIPTOR data_{};
  OXL_GENERIC_DESCRIPTOR context{};
  if (tx->DescriptorType == OXL_DESC_LEGACY) {
    data_.HighPart.LowDword = endOfPacket ? 0x0B000000 : 0x0A000000;
    // Flag 0x4 puts the upper half of the flags into the upper half of dword 3, the same place
    // where a legacy receive finds its VLAN tag.
    if (flags != nullptr && (*flags & 0x4) != 0) {
      data_.HighPart.LowDword |= 0x40000000;
      data_.HighPart.HighDword |= *flags & 0xFFFF0000;
    }
  } else {
    // Bits 20-21 give the data kind that the send routine recognises, 3 for advanced and 1 for
    // extended. 0x2B differs from 0x2A by the end-of-packet bit.
    data_.HighPart.LowDword = (endOfPacket ? 0x2B000000u : 0x2A000000u) | (advancedGroup(h) ? 0x00300000u : 0x00100000u);
    BOOLEAN contextUsed = FALSE;
    OXL_STATUS status = _OxlGxmSetupHwOffloadInDesc(h, queue, &data_, &context, &contextUsed);
    if (status != OXL_SUCCESS) return status;
    if (contextUsed) {
      // The context has to enter the ring before the data descriptor it applies to. It takes a
      // slot of its own and passes the free-slot check separately.
      status = _OxlGxmTransmitDescriptorOnQueue(h, queue, &context);
      if (status != OXL_SUCCESS) return status;
    }
  }
  return _OxlGxmTransmitDataAndDescriptorOnQueue(h, queue, data, length, flags, &data_);
}

OXL_STATUS _OxlGxmConfirmTransmit(OXL_ADAPTER_HANDLE h, UINT32 queue, UINT32 timeout) {
  GXN_TX_CONTROL_STRUCT* tx = txOf(h, queue);
  if (tx == nullptr || tx->TxDescVirtual == nullptr) return OXL_BAD_PARAMETER;
  const OXL_STATUS timedOut = OxlCode(OXL_CODE_TRANSMIT_TIMEOUT);
  // The slot written last is the one before the next free one; its completion stands for the whole
  // send.
  const UINT32 confirmed = previous(tx->TxNextAvailDesc, tx->TxDescCount);
  const UINT32 tail = readMac(h, tx->TailOffset);
  // A timeout of 0 fails without looking at the ring, even if the packet has already gone out.
  if (timeout == 0) return timedOut;
  const bool byHead = h->TxResourceMethod == OXL_RESOURCE_HEAD_WRITEBACK && tx->TxHeadVirtual != nullptr;
  for (UINT32 attempt = 0; attempt < timeout; ++attempt) {
    bool finished = false;
    if (byHead) {
      // The hardware has caught up once its head equals the tail read before the loop.
      finished = headWriteBack(tx) == tail;
    } else {
      // Fetched anew on each pass, because a process that does not map the ring works on a copy
      // that would never show the done bit.
      RingDescriptor d(tx->TxDescVirtual, confirmed, OXL_GENERIC_DESC_ALL_QUADWORDS);
      finished = (d.byte(kStatusByte) & kTxDone) != 0;
    }
    if (finished) {
      // Releases the buffer of this one slot. Earlier slots keep theirs until a later count finds
      // them finished.
      releaseBufferOf(h, tx, queue, confirmed);
      return OXL_SUCCESS;
    }
    OxlDelayMicroseconds(1);
  }
  // The packet is not withdrawn: its descriptor stays in the ring and its slot keeps the buffer.
  return timedOut;
}

OXL_STATUS _OxlGxmTransmitDataOnQueueAndConfirm(OXL_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32 length,
                                                UINT32 timeout, UINT32* flags) {
  const OXL_STATUS status = _OxlGxmTransmitDataOnQueue(h, queue, data, length, flags);
  if (status != OXL_SUCCESS) return status;
  return _OxlGxmConfirmTransmit(h, queue, timeout);
}

OXL_STATUS _OxlGxmTransmitDataAndDescOnQueueAndConfirm(OXL_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32 length,
                                                       UINT32 timeout, UINT32* flags, void* descriptor) {
  const OXL_STATUS status = _OxlGxmTransmitDataAndDescriptorOnQueue(h, queue, data, length, flags, descriptor);
  if (status != OXL_SUCCESS) return status;
  return _OxlGxmConfirmTransmit(h, queue, timeout);
}

// ---- Bursts

OXL_STATUS _OxlGxmLoadPackets(OXL_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32 bufferSize, UINT32 packetSize,
                              UINT32* count) {
  GXN_TX_CONTROL_STRUCT* tx = txOf(h, queue);
  if (tx == nullptr || tx->TxDescVirtual == nullptr || data == nullptr || count == nullptr || packetSize == 0)
    return OXL_BAD_PARAMETER;
  // The number of whole packets in the source data: 4096 bytes at 1500 each give 2, and the
  // remainder is not sent.
  UINT32 inBuffer = bufferSize / packetSize;
  if (inBuffer == 0) inBuffer = 1;
  // The tail names where the burst goes; off the ring it would write past it.
  const UINT32 start = readMac(h, tx->TailOffset);
  if (start >= tx->TxDescCount) {
    OxlMaskedDebugPrint(kDebugDescriptor,
                        "Tail value is incorrect (out of the Tx descriptor count range), Index = %d\n", start);
    return OxlCode(OXL_CODE_HARDWARE_FAILURE);
  }
  UINT32 free = 0;
  const OXL_STATUS counted = _OxlGetTransmitResourceCountOnQueue(h, queue, &free);
  if (counted != OXL_SUCCESS) return counted;
  if (free == 0) return unavailable();
  auto* buffers = static_cast<UINT32*>(_OxlAllocateMemory(inBuffer * sizeof(UINT32), __FILE__, __LINE__));
  if (buffers == nullptr) return OxlCode(OXL_CODE_NO_MEMORY);
  // 0xFFFFFFFF asks for as many packets as the ring has descriptors. Any other request is cut to
  // what is free: 100 wanted with 60 free gives 60.
  const UINT32 packets = *count == 0xFFFFFFFF ? tx->TxDescCount : (*count < free ? *count : free);
  UINT32 taken = 0;
  for (; taken < inBuffer; ++taken) {
    const UINT32 buffer = _OxlGetNextAvailableTransmitBuffer(h, queue);
    if (buffer == OXL_NO_TX_BUFFER) break;
    buffers[taken] = buffer;
    // The offset is multiplied in 64 bits, so a large burst cannot wrap it back to the start of
    // the data.
    OxlUtoKMemcpy(h->TxControl.Buffers[buffer].VirtualAddress, static_cast<UINT8*>(data) + UINT64{taken} * packetSize,
                  packetSize);
  }
  // Running short of buffers is an error only when there is not even one; otherwise the buffers
  // obtained are used repeatedly.
  if (taken == 0) {
    OxlMaskedDebugPrint(kDebugDescriptor, "Not enough buffers (%d) to transmit any of the requested packets (%d)\n",
                        taken, inBuffer);
    _OxlFreeMemory(buffers, __FILE__, __LINE__);
    return unavailable();
  }
  if (taken < inBuffer)
    OxlMaskedDebugPrint(kDebugDescriptor,
                        "Not enough buffers (%d) to transmit all packets (%d).Only pakets that have assigned buffer "
                        "will be transmited\n",
                        taken, inBuffer);
  OXL_GENERIC_DESCRIPTOR templ{};
  templ.HighPart.LowDword = packetSize & 0xFFFF;
  if (tx->DescriptorType == OXL_DESC_LEGACY)
    templ.HighPart.LowDword |= 0x0B000000;
  else
    templ.HighPart.LowDword |= 0x2B000000u | (advancedGroup(h) ? 0x00300000u : 0x00100000u);
  // Loaded slots go in with the done bit already set, so they do not look busy before the burst
  // starts. _OxlGxmTransmitPackets clears it on the slots it starts.
  templ.HighPart.HighDword |= kTxDone;
  UINT32 index = start;
  for (UINT32 n = 0; n < packets; ++n) {
    // The buffers are used in rotation: with 3 taken, packets 0 to 7 use buffers 0, 1, 2, 0, 1, 2,
    // 0, 1.
    const UINT32 buffer = buffers[n % taken];
    OxlMaskedDebugPrint(kDebugDescriptor, "Copying buffer offset %d to descriptor index %d for packetsize %d\n",
                        n % taken, index, packetSize);
    // Each slot releases its buffer once, so every use after the first needs one more reference.
    // Without it, the first finished slot would give away a buffer that others still point to.
    if (n >= taken) _OxlIncrementTransmitBufferReferenceAt(h, buffer, queue);
    tx->BufferIndex[index] = buffer;
    templ.LowPart.QuadWord = h->TxControl.Buffers[buffer].PhysicalAddress;
    storeDescriptor(tx->TxDescVirtual, index, templ, OXL_GENERIC_DESC_LOWPART_AS_QUADWORD_HIGHPART_AS_DWORDS);
    // Only this local index moves. The tail register and TxNextAvailDesc stay put, so nothing is
    // sent yet.
    index = next(index, tx->TxDescCount);
  }
  *count = packets;
  _OxlFreeMemory(buffers, __FILE__, __LINE__);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmTransmitPackets(OXL_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32 bufferSize,
                                  UINT32 packetSize, UINT32* count) {
  GXN_TX_CONTROL_STRUCT* tx = txOf(h, queue);
  if (tx == nullptr || tx->TxDescVirtual == nullptr || count == nullptr) return OXL_BAD_PARAMETER;
  // With data the ring is filled first; with null data the descriptors already lying from the tail
  // onwards are sent again.
  if (data != nullptr) {
    const OXL_STATUS loaded = OxlLoadPackets(h, queue, data, bufferSize, packetSize, count);
    OxlMaskedDebugPrint(kDebugDescriptor, "Packet Count from OxlLoadPackets = %d\n", *count);
    if (loaded != OXL_SUCCESS) return loaded;
  } else {
    UINT32 free = 0;
    if (_OxlGetTransmitResourceCountOnQueue(h, queue, &free) == OXL_SUCCESS && *count > free) *count = free;
    OxlMaskedDebugPrint(kDebugDescriptor, "Packet Count = %d\n", *count);
  }
  // A move by the full ring size would bring the tail back to its old value and start nothing.
  // With 8 slots and tail 3, seven packets move it to 2 instead.
  if (*count == tx->TxDescCount) --*count;
  // Begins at the tail register, just as the load does, so the slots started are the ones that
  // were filled.
  UINT32 index = readMac(h, tx->TailOffset);
  if (index >= tx->TxDescCount) {
    OxlMaskedDebugPrint(kDebugDescriptor,
                        "Tail value is incorrect (out of the Tx descriptor count range), Index = %d\n", index);
    return OxlCode(OXL_CODE_HARDWARE_FAILURE);
  }
  for (UINT32 n = 0; n < *count && n < tx->TxDescCount; ++n) {
    RingDescriptor d(tx->TxDescVirtual, index, OXL_GENERIC_DESC_LOWPART_AS_QUADWORD_HIGHPART_AS_DWORDS);
    // Needed so that a later count or confirmation sees the hardware's own done bit and not the
    // one put in by the load or left from an earlier run.
    d->HighPart.HighDword &= ~kTxDone;
    d.put();
    index = next(index, tx->TxDescCount);
  }
  writeMac(h, tx->TailOffset, index);
  // Keeps the software index level with the tail, so that a following single send continues after
  // the burst.
  tx->TxNextAvailDesc = index;
  return OXL_SUCCESS;
}

// ---- Receive

OXL_STATUS _OxlGxmGiveRxDescToHardware(OXL_ADAPTER_HANDLE h, UINT32 queue, UINT32 index) {
  GXN_RX_CONTROL_STRUCT* rx = rxOf(h, queue);
  if (rx == nullptr || rx->RxDescVirtual == nullptr || index >= rx->RxDescCount) return OXL_BAD_PARAMETER;
  RingDescriptor d(rx->RxDescVirtual, index, OXL_GENERIC_DESC_ALL_QUADWORDS);
  // Saves the completed descriptor before the lines below overwrite it with a fresh buffer
  // address.
  rx->RxDescStored[index] = *d;
  const OXL_PHYSICAL_ADDRESS buffer = rx->RxBuffersPhysical[index];
  if (advancedGroup(h) && rx->DescriptorType == OXL_DESC_ADVANCED) {
    d->LowPart.QuadWord = buffer;
    // The done bit shares its place with bit 0 of this address, so the buffer has to start at an
    // even address or the slot would look finished at once.
    d->HighPart.QuadWord = buffer;
    OxlMaskedDebugPrint(kDebugDescriptor, "Setting desc %d buffer address to 0x%08x'%08x\n", index, high(buffer),
                        low(buffer));
  } else {
    // Clears the status byte, so the slot does not read as done again. The address is restored for
    // the non-legacy form alone; a legacy slot keeps the low half it has.
    d->HighPart.QuadWord = 0;
    if (rx->DescriptorType == OXL_DESC_ADVANCED) d->LowPart.QuadWord = buffer;
  }
  d.put();
  // The receive tail names the returned slot itself, not the one after it as in transmit. The
  // descriptor is put back first so that the hardware finds it ready.
  writeMac(h, rx->TailOffset, index);
  rx->RxDescTailIndex = next(index, rx->RxDescCount);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmReceiveDataAndDescriptorOnQueue(OXL_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32* length,
                                                  UINT32* flags, void* descriptor) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  GXN_RX_CONTROL_STRUCT* rx = rxOf(h, queue);
  if (rx == nullptr || rx->RxDescVirtual == nullptr) return unavailable();
  const UINT32 index = rx->RxDescTailIndex;
  RingDescriptor ring(rx->RxDescVirtual, index, OXL_GENERIC_DESC_ALL_DWORDS);
  // All decoding below uses this one snapshot, so the length, the status and the copy handed to
  // the caller belong together.
  OXL_GENERIC_DESCRIPTOR d = *ring;
  bool done = false;
  UINT32 packetLength = 0;
  if (rx->DescriptorType == OXL_DESC_LEGACY) {
    const UINT32 status = byteOf(d, 12);
    const UINT32 errors = byteOf(d, 13);
    packetLength = d.HighPart.LowDword & 0xFFFF;
    if (flags != nullptr) {
      if (status & 0x2) {
        *flags = 0x1;
        OxlMaskedDebugPrint(kDebugDescriptor, "Legacy Descriptor Rx Error byte = 0x%08x\n", errors);
        // Error bit 3 is left out and the rest close up: bits 0, 1, 2, 4, 5, 6, 7 become flags 0x2
        // to 0x80. An error byte of 0x10 gives flag 0x10.
        static constexpr UINT32 kErrorBits[] = {0, 1, 2, 4, 5, 6, 7};
        for (UINT32 i = 0; i < 7; ++i)
          if (errors & (1u << kErrorBits[i])) *flags |= 0x2u << i;
      }
      if (status & 0x8) {
        const UINT32 tag = d.HighPart.HighDword >> 16;
        *flags |= tag << 16;
        OxlMaskedDebugPrint(kDebugDescriptor, "Vlan packet is identified.  VLAN Tag = 0x%04X\n", tag);
      }
    }
    done = (status & 0x1) != 0;
  } else if (rx->DescriptorType == OXL_DESC_ADVANCED) {
    const UINT32 word = d.HighPart.LowDword;
    packetLength = d.HighPart.HighDword & 0xFFFF;
    done = (word & 0x1) != 0;
    if (flags != nullptr) {
      if (word & 0x2) {
        *flags = 0x1;
        // The same flags as in the legacy case, taken from bits 24-31 of the status dword with bit
        // 27 left out: bit 31 gives flag 0x80.
        static constexpr UINT32 kErrorBits[] = {24, 25, 26, 28, 29, 30, 31};
        for (UINT32 i = 0; i < 7; ++i)
          if (word & (1u << kErrorBits[i])) *flags |= 0x2u << i;
        if (word & (1u << 24)) *flags |= 0x3;
      } else if (typeOf(h) < 60) {
        *flags = 0;
      }
      OXL_GENERIC_DESCRIPTOR* view = &d;
      if (*flags & 0x1) {
        // IPsec is asked first because its test is the stricter one. The link-security check
        // follows only if that found nothing, so a packet does not get both kinds of result.
        if (_OxlGxmCheckIpSecInRxDesc(h, queue, &view, flags) == OxlCode(OXL_CODE_FEATURE_NOT_ENABLED))
          _OxlGxmCheckLinkSecInRxDesc(h, queue, &view, flags);
      }
      const UINT32 first = d.LowPart.LowDword & 0xFFFF;
      // Moves bits 4-6 to flag bits 20-22 when bit 15 is set: 0x8030 gives 0x300000. The hash type
      // follows directly above, from bit 23.
      if (typeOf(h) == GXM_QEBB && (first & 0x8000) != 0) *flags |= ((first >> 4) & 0x7) << 20;
      if (typeOf(h) > 63) _OxlGxmCheckRssInRxDesc(h, queue, &view, flags);
    }
  }
  // The index has not moved and the slot is not given back, so the caller can simply try again
  // later.
  if (!done) {
    OxlMaskedDebugPrint(kDebugDescriptor, "OxlGxmReceiveDataAndDescriptor: Resource not available\n");
    OxlMaskedDebugPrint(kDebugDescriptor, "Descriptor:\n");
    OxlMaskedDebugPrint(kDebugDescriptor, "  Buffer Address: %08X'%08X\n", d.LowPart.HighDword, d.LowPart.LowDword);
    OxlMaskedDebugPrint(kDebugDescriptor, "  Length: 0x%X\n", d.HighPart.LowDword & 0xFFFF);
    OxlMaskedDebugPrint(kDebugDescriptor, "  Status: 0x%X\n", byteOf(d, 12));
    OxlMaskedDebugPrint(kDebugDescriptor, "  Errors: 0x%X\n", byteOf(d, 13));
    OxlMaskedDebugPrint(kDebugDescriptor, "Descriptor V-Address: %08X\n",
                        static_cast<UINT32>(reinterpret_cast<UINT64>(rx->RxDescVirtual + index)));
    OxlMaskedDebugPrint(kDebugDescriptor, "Descriptor Physical:  %08X\n",
                        low(rx->RxDescPhysical + UINT64{index} * kDescriptorBytes));
    return unavailable();
  }
  // Without a destination or with a length of 0 nothing is copied, yet the slot is still returned
  // below, which drops the packet.
  if (data != nullptr && length != nullptr && *length != 0) {
    // The copy stops at the packet and at the end of its buffer, whatever
    // length the descriptor claims.
    UINT32 copy = packetLength < *length ? packetLength : *length;
    if (copy > bufferSize()) copy = bufferSize();
    *length = copy;
    const OXL_PHYSICAL_ADDRESS buffer = rx->RxBuffersPhysical[index];
    OxlMaskedDebugPrint(kDebugDescriptor, "%d) Length of packet = %d\n", index, packetLength);
    OxlMaskedDebugPrint(kDebugDescriptor, "%d) Buffer Address: %08X'%08X\n", index, d.LowPart.HighDword,
                        d.LowPart.LowDword);
    OxlMaskedDebugPrint(kDebugDescriptor, "%d) RX Ctrls Buffer Address: %08X'%08X\n", index, high(buffer),
                        low(buffer));
    if (copy != 0) OxlKtoUMemcpy(data, rx->RxBuffersVirtual[index], copy);
  }
  if (descriptor != nullptr) std::memcpy(descriptor, &d, sizeof d);
  // Must come last: once the slot is returned, the hardware may fill the buffer with the next
  // packet.
  return _OxlGxmGiveRxDescToHardware(h, queue, index);
}

OXL_STATUS _OxlGxmReceiveDataOnQueue(OXL_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32* length, UINT32* flags) {
  return _OxlGxmReceiveDataAndDescriptorOnQueue(h, queue, data, length, flags, nullptr);
}

OXL_STATUS _OxlGxmGiveCurrentRxResourceBackToHw(OXL_ADAPTER_HANDLE h, UINT32 queue) {
  GXN_RX_CONTROL_STRUCT* rx = rxQueueOf(h, &queue);
  if (rx == nullptr) return OXL_BAD_PARAMETER;
  // Discards whatever the current slot holds and moves on to the next, without testing whether a
  // packet has arrived.
  return _OxlGxmGiveRxDescToHardware(h, queue, rx->RxDescTailIndex);
}

void* _OxlGxmGetCurrentTxHwBuffer(OXL_ADAPTER_HANDLE h, UINT32 queue) {
  if (queue == kCurrentQueue) queue = _OxlGxmInterface(h)->CurrentTxQueue;
  const GXN_TX_CONTROL_STRUCT* tx = txOf(h, queue);
  if (tx == nullptr || tx->BufferIndex == nullptr) return nullptr;
  // Looks at the slot the next send will use, not at the packet sent last.
  const UINT32 buffer = tx->BufferIndex[tx->TxNextAvailDesc];
  // An entry beyond the pool is treated like an empty slot, so the lookup below stays within the
  // buffer array.
  if (buffer == kNoBuffer || buffer >= h->TxControl.Count) return nullptr;
  return h->TxControl.Buffers[buffer].VirtualAddress;
}

void* _OxlGxmGetCurrentRxHwBuffer(OXL_ADAPTER_HANDLE h, UINT32 queue) {
  const GXN_RX_CONTROL_STRUCT* rx = rxQueueOf(h, &queue);
  if (rx == nullptr || rx->RxBuffersVirtual == nullptr) return nullptr;
  // The buffer of the slot that the next receive will examine; it may not hold a packet yet.
  return rx->RxBuffersVirtual[rx->RxDescTailIndex];
}

// ---- Statistics

OXL_STATUS OxlGxmUpdateTxRxStatistics(OXL_ADAPTER_HANDLE h, BOOLEAN transmit, BOOLEAN receive) {
  gxn_hw_stats& stats = _OxlGxmInterface(h)->HwStats;
  // Readings are added to the running totals, which therefore keep growing from call to call.
  if (receive) stats.tpr += readMac(h, kPacketsReceived);
  if (transmit) stats.tpt += readMac(h, kPacketsSent);
  return OXL_SUCCESS;
}

UINT32 _OxlGxmGetHwStatFailures(OXL_ADAPTER_HANDLE h) {
  gxn_hw_stats& stats = _OxlGxmInterface(h)->HwStats;
  stats.crcerrs += readMac(h, kCrcErrors);
  // Types below 3 stop here and do not read the alignment register. Either way the result is the
  // total gathered so far, cut to 32 bits, not the change since the last call.
  if (typeOf(h) < 3) return static_cast<UINT32>(stats.crcerrs);
  stats.algnerrc += readMac(h, kAlignmentErrors);
  return static_cast<UINT32>(stats.crcerrs + stats.algnerrc);
}
