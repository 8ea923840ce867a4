// Module 2's test path: the two descriptor rings in DMA memory, transmit
// and receive, the free and pending counts, the packet list and the two
// statistics records.
#include <algorithm>
#include <cstring>

#include "oxl/adapters/module2/zorb/zorb_hw.h"
#include "oxl/adapters/module2/zxm_i.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_time.h"

namespace {

constexpr UINT32 kDescriptorBytes = sizeof(OXL_GENERIC_DESCRIPTOR);
constexpr UINT32 kRingAlignment = 4096;
constexpr UINT32 kBufferAlignment = 4096;
// Descriptor counts are rounded up to a multiple of this, so a request for 100 gives a ring of
// 104.
constexpr UINT32 kCountRounding = 8;
// The single-packet transmit path refuses to send with fewer free descriptors than this. At least
// two are still free after each send, so the tail it writes cannot catch up with the head.
constexpr UINT32 kMinimumFree = 3;
constexpr UINT32 kStatusDone = 0x1;
constexpr UINT32 kStatusEndOfPacket = 0x2;
// On receive, the low 16 bits of the dword that commandOf returns hold the packet length; on
// transmit the same dword carries the command.
constexpr UINT32 kReceivedLengthMask = 0xFFFF;
// Bits 20 to 23 of the command dword hold the descriptor type. Zero selects the all-dwords access
// and a descriptor sent as given; any other value is treated as a data descriptor.
constexpr UINT32 kTypeShift = 20;
constexpr UINT32 kTypeMask = 0xF;
// One poll per microsecond, which makes a confirm timeout a number of polls and roughly a number
// of microseconds.
constexpr UINT32 kConfirmPollUs = 1;
constexpr UINT32 kTransmitStat = 17;  // packets transmitted, 0x2100/0x2104
constexpr UINT32 kReceiveStat = 0;    // packets received, 0x2000/0x2004
constexpr UINT32 kFailureStat = 13;   // 0x2068

constexpr auto kDataAccess = OXL_GENERIC_DESC_LOWPART_AS_QUADWORD_HIGHPART_AS_DWORDS;
constexpr auto kDwordAccess = OXL_GENERIC_DESC_ALL_DWORDS;

// One direction's ring and buffers, whichever control structure holds them.
struct Ring {
  const char* name;
  // The members are references into the adapter's control structure. A function that takes a const
  // Ring& can therefore still change the adapter's pointers, addresses and counts, and
  // allocateRing and freeRing rely on that.
  OXL_PHYSICAL_ADDRESS& descPhysical;
  OXL_GENERIC_DESCRIPTOR*& descVirtual;
  UINT32& descCount;
  OXL_PHYSICAL_ADDRESS*& buffersPhysical;
  UINT8**& buffersVirtual;
  // Length of both buffer arrays. It is set only once the two arrays exist, so it can be zero
  // while descCount is not.
  UINT32& buffersCount;
};

// Binds the shared ring code to the transmit fields. The interface must exist, because its members
// are bound without a check, and the result must not outlive it.
Ring transmitRing(OXL_ZORB_INTERFACE* zorb) {
  ZORB_TX_CONTROL_STRUCT& t = zorb->TxControl;
  return {"TX", t.TxDescPhysical, t.TxDescVirtual, t.TxDescCount, t.TxBuffersPhysical, t.TxBuffersVirtual,
          t.TxBuffersCount};
}

Ring receiveRing(OXL_ZORB_INTERFACE* zorb) {
  ZORB_RX_CONTROL_STRUCT& r = zorb->RxControl;
  return {"RX", r.RxDescPhysical, r.RxDescVirtual, r.RxDescCount, r.RxBuffersPhysical, r.RxBuffersVirtual,
          r.RxNumBuffers};
}

OXL_DESCRIPTOR* asDescriptor(OXL_GENERIC_DESCRIPTOR* d) { return reinterpret_cast<OXL_DESCRIPTOR*>(d); }

// Reads through the pointer the fetch returns, which need not be the local copy, and returns the
// descriptor by value so that the caller holds a snapshot the device cannot change.
OXL_GENERIC_DESCRIPTOR readDescriptor(OXL_GENERIC_DESCRIPTOR* ring, UINT32 index) {
  OXL_DESCRIPTOR local{};
  const OXL_DESCRIPTOR* at = _OxlFetchGenericDescriptor(asDescriptor(&ring[index]), &local, kDataAccess, TRUE);
  return at->Desc16Bytes;
}

// Replaces the whole descriptor: the fetch supplies the place to fill and the return call puts it
// back in the ring. Both get the same access type, which the caller picks by the kind of
// descriptor.
void writeDescriptor(OXL_GENERIC_DESCRIPTOR* ring, UINT32 index, const OXL_GENERIC_DESCRIPTOR& value,
                     OXL_GENERIC_DESC_ACCESS_TYPE access) {
  OXL_DESCRIPTOR local{};
  OXL_DESCRIPTOR* at = _OxlFetchGenericDescriptor(asDescriptor(&ring[index]), &local, access, TRUE);
  at->Desc16Bytes = value;
  _OxlReturnGenericDescriptor(asDescriptor(&ring[index]), at, access, TRUE);
}

UINT32 commandOf(const OXL_GENERIC_DESCRIPTOR& d) { return d.HighPart.LowDword; }
// The status is the low byte of the top dword; the done and end-of-packet bits are tested in it.
UINT32 statusOf(const OXL_GENERIC_DESCRIPTOR& d) { return d.HighPart.HighDword & 0xFF; }

// A transmit descriptor can be reused if it is all zero, as setup leaves it, or if its done bit is
// set. One that has been filled and not yet reported done is neither, and that ends the free
// count.
bool clean(const OXL_GENERIC_DESCRIPTOR& d) {
  return (d.LowPart.QuadWord == 0 && d.HighPart.QuadWord == 0) || (statusOf(d) & kStatusDone) != 0;
}

UINT32 readReg(OXL_ADAPTER_HANDLE handle, UINT32 reg) { return _OxlReadMacReg(handle, reg); }
void writeReg(OXL_ADAPTER_HANDLE handle, UINT32 reg, UINT32 value) { OxlWriteMacRegister32(handle, reg, value); }

// Expects three registers in a row from baseLow: the low address half, the high half, and the ring
// length in bytes rather than in descriptors.
void programBase(OXL_ADAPTER_HANDLE handle, UINT32 baseLow, const Ring& ring) {
  writeReg(handle, baseLow, static_cast<UINT32>(ring.descPhysical));
  writeReg(handle, baseLow + 4, static_cast<UINT32>(ring.descPhysical >> 32));
  writeReg(handle, baseLow + 8, ring.descCount * kDescriptorBytes);
}

// Returns the ring and its buffers and resets the fields to null and zero, so that a later
// allocateRing starts afresh. It also serves as the cleanup when allocateRing fails on a buffer.
void freeRing(OXL_ADAPTER_HANDLE handle, const Ring& ring) {
  OxlMaskedDebugPrint(OXL_DEBUG_DMA, "Freeing %s Resources\n", ring.name);
  OxlFreeDeviceDmaMemory(handle, ring.descVirtual);
  ring.descVirtual = nullptr;
  ring.descPhysical = 0;
  // The loop needs the count and the array, so both are reset only after it. The null test covers
  // a ring whose arrays were not allocated.
  for (UINT32 i = 0; i < ring.buffersCount && ring.buffersVirtual != nullptr; ++i) {
    OxlFreeDeviceDmaMemory(handle, ring.buffersVirtual[i]);
    ring.buffersVirtual[i] = nullptr;
    if (ring.buffersPhysical != nullptr) ring.buffersPhysical[i] = 0;
  }
  _OxlFreeMemory(ring.buffersVirtual, __FILE__, __LINE__);
  _OxlFreeMemory(ring.buffersPhysical, __FILE__, __LINE__);
  ring.buffersVirtual = nullptr;
  ring.buffersPhysical = nullptr;
  ring.buffersCount = 0;
  ring.descCount = 0;
}

// The descriptor ring, once; then the buffers, unless they exist.
OXL_STATUS allocateRing(OXL_ADAPTER_HANDLE handle, const Ring& ring, UINT32 count, bool transmit) {
  // Zero and all ones both ask for the default size.
  if (count == 0 || count == 0xFFFFFFFF) count = ZXM_DEFAULT_DESCRIPTORS;
  OxlMaskedDebugPrint(OXL_DEBUG_DMA, transmit ? "Allocating %d TX resources\n" : "Allocating %d receive resources\n",
                      static_cast<int>(count));
  // An existing ring keeps its size, and a different count in a later call has no effect until the
  // ring is freed.
  if (ring.descVirtual == nullptr) {
    // Worked out in 64 bits because the rounding could wrap in 32: 0xFFFFFFFE plus 7 would become
    // 5. Here it rounds to 0x100000000, and the size test below refuses it. For 100 the sum is 107
    // / 8 = 13, times 8 = 104.
    const UINT64 rounded = (UINT64{count} + kCountRounding - 1) / kCountRounding * kCountRounding;
    const UINT64 bytes = rounded * kDescriptorBytes;
    if (transmit)
      OxlMaskedDebugPrint(OXL_DEBUG_DMA, "Adjusted TxDescCount %d\n", static_cast<int>(rounded));
    else
      OxlMaskedDebugPrint(OXL_DEBUG_DMA, "Allocating rx descriptor ring\n");
    // A ring whose size does not fit the allocator's length is not to be had.
    if (bytes > 0xFFFFFFFF) return OxlCode(OXL_CODE_NO_MEMORY);
    ring.descVirtual = static_cast<OXL_GENERIC_DESCRIPTOR*>(
        OxlAllocateDeviceDmaMemory(handle, static_cast<UINT32>(bytes), kRingAlignment, &ring.descPhysical));
    if (ring.descVirtual == nullptr) return OxlCode(OXL_CODE_NO_MEMORY);
    // Set only after the allocation succeeds, so a failed attempt leaves no count without a ring.
    // The cast loses nothing, since the byte size has already been shown to fit 32 bits.
    ring.descCount = static_cast<UINT32>(rounded);
  }
  if (ring.buffersVirtual != nullptr) return OXL_SUCCESS;
  // The arrays are sized by the ring's own count and not by the argument, because the ring may
  // come from an earlier call that failed at this point.
  ring.buffersVirtual = static_cast<UINT8**>(
      _OxlAllocateMemory(ring.descCount * static_cast<UINT32>(sizeof(UINT8*)), __FILE__, __LINE__));
  ring.buffersPhysical = static_cast<OXL_PHYSICAL_ADDRESS*>(
      _OxlAllocateMemory(ring.descCount * static_cast<UINT32>(sizeof(OXL_PHYSICAL_ADDRESS)), __FILE__, __LINE__));
  if (ring.buffersVirtual == nullptr || ring.buffersPhysical == nullptr) {
    // The two arrays go together; the ring stays for the free operation.
    _OxlFreeMemory(ring.buffersVirtual, __FILE__, __LINE__);
    _OxlFreeMemory(ring.buffersPhysical, __FILE__, __LINE__);
    ring.buffersVirtual = nullptr;
    ring.buffersPhysical = nullptr;
    return OxlCode(OXL_CODE_NO_MEMORY);
  }
  // Set before the loop so that freeRing can find the buffers already made if a later one fails.
  ring.buffersCount = ring.descCount;
  if (transmit) OxlMaskedDebugPrint(OXL_DEBUG_DMA, "Allocating TX Buffers\n");
  const UINT32 size = _OxlZxmBufferSize();
  for (UINT32 i = 0; i < ring.buffersCount; ++i) {
    void* buffer = OxlAllocateDeviceDmaMemory(handle, size, kBufferAlignment, &ring.buffersPhysical[i]);
    if (buffer == nullptr) {
      // A missing buffer gives up the descriptor ring as well, unlike the failure of the arrays
      // above, which keeps it.
      freeRing(handle, ring);
      return OxlCode(OXL_CODE_NO_MEMORY);
    }
    OxlKMemset(buffer, 0, size);
    ring.buffersVirtual[i] = static_cast<UINT8*>(buffer);
  }
  return OXL_SUCCESS;
}

// ---- Statistics: the registers in five groups, as Stats and
// RegisterStats count them.
struct StatsGroup {
  // First and last index in Stats, both inclusive. The groups follow one another without a gap
  // from 0 to 41.
  UINT32 firstStat;
  UINT32 lastStat;
  UINT32 firstRegister;  // of the group's first counter; counters are 8 bytes apart
  bool pairs;            // low and high halves of 64-bit counters
  // Index in RegisterStats of the group's first slot. A paired counter takes two slots and a
  // single one takes one, which is why group two starts at 18, after nine pairs.
  UINT32 firstRegisterStat;
};

// clang-format off
constexpr StatsGroup kStatsGroups[] = {
    {0, 8, 0x2000, true, 0},
    {9, 16, 0x2048, false, 18},
    {17, 25, 0x2100, true, 26},
    {26, 27, 0x2148, false, 44},
    {28, 41, 0x2170, false, 46},
};
// clang-format on
static_assert(kStatsGroups[4].lastStat + 1 == ZXM_STATS);
// The last group has 14 single counters, 28 to 41, so its slots run from 46 to 59 and the record
// has 60.
static_assert(kStatsGroups[4].firstRegisterStat + 14 == ZXM_REGISTER_STATS);

// Reads the counter behind Stats[stat] and adds it to both records.
void readStat(OXL_ADAPTER_HANDLE handle, OXL_ZORB_INTERFACE* zorb, UINT32 stat) {
  for (const StatsGroup& g : kStatsGroups) {
    if (stat < g.firstStat || stat > g.lastStat) continue;
    // Stat 18 lies in the group that starts at 17, so n is 1, the register is 0x2108 and the slots
    // are 28 and 29. Stat 13 has n = 4, register 0x2068 and the one slot 22.
    const UINT32 n = stat - g.firstStat;
    const UINT32 reg = g.firstRegister + 8 * n;
    const UINT32 slot = g.firstRegisterStat + (g.pairs ? 2 : 1) * n;
    const UINT32 lowHalf = readReg(handle, reg);
    // Values are added and not stored, so both records hold the sum of what was read since the
    // last clear. For a pair, each half is summed in its own slot here, while Stats adds the
    // joined 64-bit value.
    zorb->RegisterStats[slot] += lowHalf;
    UINT64 value = lowHalf;
    if (g.pairs) {
      const UINT32 highHalf = readReg(handle, reg + 4);
      zorb->RegisterStats[slot + 1] += highHalf;
      value |= UINT64{highHalf} << 32;
    }
    zorb->Stats[stat] += value;
    return;
  }
}

// Builds the data descriptor for callers that bring none. Bit 0 of the flags marks the end of a
// packet, and null flags count as set: null, 1 and 3 give the end-of-packet command, 0 and 2 the
// plain one. Address and length are filled in by the function it calls.
OXL_STATUS sendDescriptor(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 length, UINT32* flags) {
  OXL_GENERIC_DESCRIPTOR d{};
  d.HighPart.LowDword = flags == nullptr || (*flags & 1) != 0 ? ZXM_TX_DATA_EOP : ZXM_TX_DATA;
  return _OxlZxmTransmitDataAndDescriptorOnQueue(handle, queue, data, length, flags, &d);
}

}  // namespace

// ---- Allocation

OXL_STATUS OxlZxmAllocateTransmitResources(OXL_ADAPTER_HANDLE handle, UINT32 count, void*) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  return allocateRing(handle, transmitRing(_OxlZxmInterface(handle)), count, true);
}

OXL_STATUS OxlZxmAllocateReceiveResources(OXL_ADAPTER_HANDLE handle, UINT32 count, void*) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  return allocateRing(handle, receiveRing(_OxlZxmInterface(handle)), count, false);
}

// Reports success even for an invalid handle or an adapter without an interface, where there is
// nothing to free. Teardown code can call it without checking first.
OXL_STATUS OxlZxmFreeTransmitResources(OXL_ADAPTER_HANDLE handle) {
  if (OXL_IS_HANDLE_VALID(handle) && _OxlZxmInterface(handle) != nullptr)
    freeRing(handle, transmitRing(_OxlZxmInterface(handle)));
  return OXL_SUCCESS;
}

OXL_STATUS OxlZxmFreeReceiveResources(OXL_ADAPTER_HANDLE handle) {
  if (OXL_IS_HANDLE_VALID(handle) && _OxlZxmInterface(handle) != nullptr)
    freeRing(handle, receiveRing(_OxlZxmInterface(handle)));
  return OXL_SUCCESS;
}

// Brings the software indexes, the descriptors in memory and the ring registers to one common
// starting state. It runs after the allocation, skips a direction whose ring does not exist, and
// needs a valid handle with an interface, since it checks neither.
OXL_STATUS _OxlZxmSetupTxRxResources(OXL_ADAPTER_HANDLE handle) {
  OXL_ZORB_INTERFACE* zorb = _OxlZxmInterface(handle);
  ZORB_RX_CONTROL_STRUCT& rx = zorb->RxControl;
  rx.RxDescTailIndex = 0;
  rx.RxDescDoneCount = 0;
  if (rx.RxDescVirtual != nullptr && rx.RxBuffersPhysical != nullptr) {
    for (UINT32 i = 0; i < rx.RxDescCount; ++i) {
      // The high part stays zero, so no descriptor looks done before a packet arrives.
      OXL_GENERIC_DESCRIPTOR d{};
      d.LowPart.QuadWord = rx.RxBuffersPhysical[i];
      writeDescriptor(rx.RxDescVirtual, i, d, kDataAccess);
    }
    programBase(handle, ZORB_RDBAL, receiveRing(zorb));
    writeReg(handle, ZORB_RDH, 0);
    // The tail starts on the last descriptor, one place behind head 0: 103 in a ring of 104. From
    // then on the receive path moves it to each descriptor it hands back.
    writeReg(handle, ZORB_RDT, rx.RxDescCount - 1);
  }
  ZORB_TX_CONTROL_STRUCT& tx = zorb->TxControl;
  tx.TxNextAvailDesc = 0;
  tx.TxOldestUsedDesc = 0;
  tx.TxNumDescAvail = tx.TxDescCount;
  if (tx.TxDescVirtual != nullptr) {
    // Zeroed descriptors pass the test in clean(), so the write-back count finds the whole ring
    // free.
    for (UINT32 i = 0; i < tx.TxDescCount; ++i) writeDescriptor(tx.TxDescVirtual, i, {}, kDwordAccess);
    programBase(handle, ZORB_TDBAL, transmitRing(zorb));
    writeReg(handle, ZORB_TDH, 0);
    // Head equal to tail means an empty transmit ring, which the register method counts as
    // entirely free.
    writeReg(handle, ZORB_TDT, 0);
  }
  return OXL_SUCCESS;
}

// ---- Transmit

OXL_STATUS _OxlZxmGetTransmitResourceCountOnQueue(OXL_ADAPTER_HANDLE handle, UINT32, UINT32* count) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (count == nullptr) return OXL_BAD_PARAMETER;
  const ZORB_TX_CONTROL_STRUCT& tx = _OxlZxmInterface(handle)->TxControl;
  // The write-back method trusts the descriptors in memory: it walks from the next one to fill and
  // stops at the first still in use, so free descriptors beyond that one are not counted. With no
  // ring or a zero count the loop ends before its modulo is reached.
  if (handle->TxResourceMethod == OXL_RESOURCE_WRITEBACK) {
    UINT32 free = 0;
    for (UINT32 i = tx.TxNextAvailDesc; tx.TxDescVirtual != nullptr && free < tx.TxDescCount;
         i = (i + 1) % tx.TxDescCount) {
      if (!clean(readDescriptor(tx.TxDescVirtual, i))) {
        OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "Desc index %d not clean, TX resources available: %d\n",
                            static_cast<int>(i), static_cast<int>(free));
        break;
      }
      ++free;
    }
    *count = free;
    return OXL_SUCCESS;
  }
  // The other method derives the count from the registers. In a ring of 8, head 5 and tail 2 leave
  // 5 - 2 = 3 free, head 2 and tail 5 leave 8 - 3 = 5, and equal values leave all 8.
  const UINT32 head = readReg(handle, ZORB_TDH);
  const UINT32 tail = readReg(handle, ZORB_TDT);
  // Head and tail come from the MAC: outside the ring (a device that reads
  // all ones among them) they would count more descriptors than there are.
  if (head >= tx.TxDescCount || tail >= tx.TxDescCount) {
    OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "Transmit head %u or tail %u is outside the ring of %u\n", head, tail,
                        tx.TxDescCount);
    *count = 0;
    // Reported as success with no room, so callers hold back as they do for a full ring.
    return OXL_SUCCESS;
  }
  *count = head > tail ? head - tail : tx.TxDescCount - (tail - head);
  return OXL_SUCCESS;
}

OXL_STATUS OxlZxmGetTransmitResourceCount(OXL_ADAPTER_HANDLE handle, UINT32* count) {
  return _OxlZxmGetTransmitResourceCountOnQueue(handle, 0, count);
}

// The one path for single descriptors, to which the other transmit calls lead. The order matters:
// buffer first, then descriptor, then tail register, since the tail write is what hands the
// descriptor to the device.
OXL_STATUS _OxlZxmTransmitDataAndDescriptorOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data,
                                                   UINT32 length, UINT32*, void* descriptor) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (descriptor == nullptr) return OXL_BAD_PARAMETER;
  ZORB_TX_CONTROL_STRUCT& tx = _OxlZxmInterface(handle)->TxControl;
  OXL_GENERIC_DESCRIPTOR d{};
  // Works on a copy, so the address and length added below do not show up in the caller's
  // descriptor.
  std::memcpy(&d, descriptor, sizeof d);
  const bool dataDescriptor = (commandOf(d) >> kTypeShift & kTypeMask) != 0;
  UINT32 free = 0;
  // The status can be ignored: if the count fails, free stays zero and the test below refuses the
  // send.
  _OxlZxmGetTransmitResourceCountOnQueue(handle, queue, &free);
  tx.TxNumDescAvail = free;
  const UINT32 next = tx.TxNextAvailDesc;
  if (free < kMinimumFree || tx.TxBuffersVirtual == nullptr || next >= tx.TxBuffersCount ||
      tx.TxBuffersVirtual[next] == nullptr)
    return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  // A descriptor of type zero, or one sent without data, goes into the ring exactly as the caller
  // built it.
  if (dataDescriptor && data != nullptr) {
    // A frame is one descriptor's buffer at most.
    if (length > _OxlZxmBufferSize()) return OxlCode(OXL_CODE_PACKET_TOO_LARGE);
    OxlUtoKMemcpy(tx.TxBuffersVirtual[next], data, length);
    // The length is ORed into the command, so a caller's descriptor must leave those bits clear or
    // the two values mix. The address, by contrast, is overwritten with that of the ring's own
    // buffer.
    d.HighPart.LowDword |= length;
    d.LowPart.QuadWord = tx.TxBuffersPhysical[next];
  }
  writeDescriptor(tx.TxDescVirtual, next, d, dataDescriptor ? kDataAccess : kDwordAccess);
  tx.TxNextAvailDesc = (next + 1) % tx.TxDescCount;
  // The tail names the descriptor after the last one filled, the same value as TxNextAvailDesc.
  writeReg(handle, ZORB_TDT, tx.TxNextAvailDesc);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZxmTransmitDescriptorOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* descriptor) {
  return _OxlZxmTransmitDataAndDescriptorOnQueue(handle, queue, nullptr, 0, nullptr, descriptor);
}

OXL_STATUS OxlZxmTransmitDescriptor(OXL_ADAPTER_HANDLE handle, void* descriptor) {
  return _OxlZxmTransmitDescriptorOnQueue(handle, 0, descriptor);
}

OXL_STATUS OxlZxmTransmitDataAndDescriptor(OXL_ADAPTER_HANDLE handle, void* data, UINT32 length, UINT32* flags,
                                           void* descriptor) {
  return _OxlZxmTransmitDataAndDescriptorOnQueue(handle, 0, data, length, flags, descriptor);
}

OXL_STATUS _OxlZxmTransmitDataOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 length,
                                      UINT32* flags) {
  return sendDescriptor(handle, queue, data, length, flags);
}

OXL_STATUS OxlZxmTransmitData(OXL_ADAPTER_HANDLE handle, void* data, UINT32 length, UINT32* flags) {
  return sendDescriptor(handle, 0, data, length, flags);
}

OXL_STATUS _OxlZxmTransmitDataOnQueueAndConfirm(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data,
                                                UINT32 length, UINT32 timeout, UINT32* flags) {
  if (OXL_STATUS status = sendDescriptor(handle, queue, data, length, flags); status != OXL_SUCCESS) return status;
  const ZORB_TX_CONTROL_STRUCT& tx = _OxlZxmInterface(handle)->TxControl;
  // The send has already moved the index on, so the packet's descriptor is one step back: index 0
  // in a ring of 8 means 7. This holds only if nothing else transmits on the adapter in between.
  const UINT32 sent = tx.TxNextAvailDesc == 0 ? tx.TxDescCount - 1 : tx.TxNextAvailDesc - 1;
  // A timeout of zero makes no poll and reports a timeout, although the packet has been queued.
  for (UINT32 poll = 0; poll < timeout; ++poll) {
    if ((statusOf(readDescriptor(tx.TxDescVirtual, sent)) & kStatusDone) != 0) return OXL_SUCCESS;
    OxlDelayMicroseconds(kConfirmPollUs);
  }
  // The packet is not withdrawn. Its descriptor stays in the ring and may still be sent after this
  // return.
  return OxlCode(OXL_CODE_TRANSMIT_TIMEOUT);
}

OXL_STATUS OxlZxmTransmitDataAndConfirm(OXL_ADAPTER_HANDLE handle, void* data, UINT32 length, UINT32 timeout,
                                        UINT32* flags) {
  return _OxlZxmTransmitDataOnQueueAndConfirm(handle, 0, data, length, timeout, flags);
}

// ---- Receive

OXL_STATUS _OxlZxmReceiveDataAndDescriptorOnQueue(OXL_ADAPTER_HANDLE handle, UINT32, void* buffer, UINT32* length,
                                                  UINT32* flags, void* descriptor) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  ZORB_RX_CONTROL_STRUCT& rx = _OxlZxmInterface(handle)->RxControl;
  if (rx.RxDescVirtual == nullptr || rx.RxBuffersVirtual == nullptr || rx.RxDescCount == 0)
    return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  // Despite its name this is the next descriptor to read, one place ahead of what the tail
  // register holds.
  const UINT32 index = rx.RxDescTailIndex;
  const OXL_GENERIC_DESCRIPTOR d = readDescriptor(rx.RxDescVirtual, index);
  // Flags and descriptor are written before the done test, so the caller gets them even when no
  // packet is waiting.
  if (flags != nullptr) *flags = (statusOf(d) & kStatusEndOfPacket) != 0 ? 1 : 0;
  if (descriptor != nullptr) std::memcpy(descriptor, &d, sizeof d);
  if ((statusOf(d) & kStatusDone) == 0) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  // Without a buffer or a length the packet is dropped, but its descriptor still goes back to the
  // device below.
  if (buffer != nullptr && length != nullptr && *length != 0) {
    const UINT32 received = commandOf(d) & kReceivedLengthMask;
    OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "Packet length: %d\n", static_cast<int>(received));
    // The length the descriptor claims is bounded by the buffer it owns.
    *length = std::min({*length, received, _OxlZxmBufferSize()});
    // On return the length is the number of bytes copied. With room for 1500 and a packet of 60 it
    // is 60; with room for 40 it is 40, and the rest is lost because the descriptor is given back.
    OxlKtoUMemcpy(buffer, rx.RxBuffersVirtual[index], *length);
  }
  OXL_GENERIC_DESCRIPTOR given = d;
  // Clears the done bit. Left set, it would make this descriptor pass for a new packet when the
  // index comes round again. The low part goes back as it was read.
  given.HighPart.QuadWord = 0;
  writeDescriptor(rx.RxDescVirtual, index, given, kDataAccess);
  // The tail moves to the descriptor just emptied, and only after that descriptor has been
  // rewritten, since the write returns it to the device.
  writeReg(handle, ZORB_RDT, index);
  rx.RxDescTailIndex = (index + 1) % rx.RxDescCount;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZxmReceiveDataOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* buffer, UINT32* length,
                                     UINT32* flags) {
  return _OxlZxmReceiveDataAndDescriptorOnQueue(handle, queue, buffer, length, flags, nullptr);
}

OXL_STATUS OxlZxmReceiveData(OXL_ADAPTER_HANDLE handle, void* buffer, UINT32* length, UINT32* flags) {
  return _OxlZxmReceiveDataAndDescriptorOnQueue(handle, 0, buffer, length, flags, nullptr);
}

OXL_STATUS OxlZxmReceiveDataAndDescriptor(OXL_ADAPTER_HANDLE handle, void* buffer, UINT32* length, UINT32* flags,
                                          void* descriptor) {
  return _OxlZxmReceiveDataAndDescriptorOnQueue(handle, 0, buffer, length, flags, descriptor);
}

OXL_STATUS _OxlZxmGetReceiveResourceCountOnQueue(OXL_ADAPTER_HANDLE handle, UINT32, UINT32* count) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (count == nullptr) return OXL_BAD_PARAMETER;
  ZORB_RX_CONTROL_STRUCT& rx = _OxlZxmInterface(handle)->RxControl;
  UINT32 done = 0;
  // Counts finished descriptors from the next one to read up to the first unfinished one, at most
  // once round the ring. Nothing is consumed, so a following receive still gets the same packets.
  for (UINT32 i = rx.RxDescTailIndex; rx.RxDescVirtual != nullptr && done < rx.RxDescCount;
       i = (i + 1) % rx.RxDescCount) {
    if ((statusOf(readDescriptor(rx.RxDescVirtual, i)) & kStatusDone) == 0) break;
    ++done;
  }
  rx.RxDescDoneCount = done;
  *count = done;
  return OXL_SUCCESS;
}

OXL_STATUS OxlZxmGetReceiveResourceCount(OXL_ADAPTER_HANDLE handle, UINT32* count) {
  return _OxlZxmGetReceiveResourceCountOnQueue(handle, 0, count);
}

// ---- The packet list

OXL_STATUS _OxlZxmLoadPackets(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 dataSize,
                              UINT32 packetSize, UINT32* count) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (data == nullptr || count == nullptr) return OXL_BAD_PARAMETER;
  ZORB_TX_CONTROL_STRUCT& tx = _OxlZxmInterface(handle)->TxControl;
  UINT32 free = 0;
  _OxlZxmGetTransmitResourceCountOnQueue(handle, queue, &free);
  *count = std::min({*count, free, tx.TxDescCount});
  UINT32 index = readReg(handle, ZORB_TDT);
  // The tail register names the first descriptor to fill: it must be one.
  if (index >= tx.TxDescCount || tx.TxBuffersVirtual == nullptr) {
    OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "Transmit tail %u is outside the ring of %u\n", index, tx.TxDescCount);
    return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  }
  // A packet must fit the data it is taken from and the buffer it goes to.
  if (packetSize > dataSize || packetSize > _OxlZxmBufferSize()) return OXL_BAD_PARAMETER;
  const auto* bytes = static_cast<const UINT8*>(data);
  UINT32 offset = 0;
  for (UINT32 loaded = 0; loaded < *count; ++loaded) {
    if (offset + packetSize > dataSize) offset = 0;
    OxlUtoKMemcpy(tx.TxBuffersVirtual[index], bytes + offset, packetSize);
    OXL_GENERIC_DESCRIPTOR d{};
    d.LowPart.QuadWord = tx.TxBuffersPhysical[index];
    d.HighPart.LowDword = packetSize | ZXM_TX_DATA_EOP;
    writeDescriptor(tx.TxDescVirtual, index, d, kDataAccess);
    offset += packetSize;
    index = (index + 1) % tx.TxDescCount;
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZxmTransmitPackets(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 dataSize,
                                  UINT32 packetSize, UINT32* count) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (count == nullptr) return OXL_BAD_PARAMETER;
  ZORB_TX_CONTROL_STRUCT& tx = _OxlZxmInterface(handle)->TxControl;
  if (tx.TxDescCount == 0) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  if (data != nullptr) {
    const OXL_STATUS status = OxlLoadPackets(handle, queue, data, dataSize, packetSize, count);
    OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "Packet Count from OxlLoadPackets = %d\n", static_cast<int>(*count));
    if (status != OXL_SUCCESS) return status;
  } else {
    UINT32 free = 0;
    OxlGetTransmitResourceCount(handle, &free);
    *count = std::min(*count, free);
  }
  // A tail that went round the whole ring would show it empty.
  if (*count == tx.TxDescCount) --*count;
  tx.TxNextAvailDesc = (readReg(handle, ZORB_TDT) + *count) % tx.TxDescCount;
  writeReg(handle, ZORB_TDT, tx.TxNextAvailDesc);
  return OXL_SUCCESS;
}

// ---- Control structures

OXL_STATUS OxlZxmGetTxControlStructure(OXL_ADAPTER_HANDLE handle, void* buffer) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (buffer == nullptr) return OXL_BAD_PARAMETER;
  std::memcpy(buffer, &_OxlZxmInterface(handle)->TxControl, sizeof(ZORB_TX_CONTROL_STRUCT));
  return OXL_SUCCESS;
}

OXL_STATUS OxlZxmGetRxControlStructure(OXL_ADAPTER_HANDLE handle, void* buffer) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (buffer == nullptr) return OXL_BAD_PARAMETER;
  std::memcpy(buffer, &_OxlZxmInterface(handle)->RxControl, sizeof(ZORB_RX_CONTROL_STRUCT));
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZxmGetTxResourceAllocationAmount(OXL_ADAPTER_HANDLE handle, UINT32* count) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (count == nullptr) return OXL_BAD_PARAMETER;
  *count = _OxlZxmInterface(handle)->TxControl.TxDescCount;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZxmGetRxResourceAllocationAmount(OXL_ADAPTER_HANDLE handle, UINT32* count) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (count == nullptr) return OXL_BAD_PARAMETER;
  *count = _OxlZxmInterface(handle)->RxControl.RxDescCount;
  return OXL_SUCCESS;
}

// ---- Statistics

OXL_STATUS OxlZxmUpdateTxRxStatistics(OXL_ADAPTER_HANDLE handle, BOOLEAN transmit, BOOLEAN receive) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  OXL_ZORB_INTERFACE* zorb = _OxlZxmInterface(handle);
  if (transmit) readStat(handle, zorb, kTransmitStat);
  if (receive) readStat(handle, zorb, kReceiveStat);
  return OXL_SUCCESS;
}

UINT32 _OxlZxmGetHwStatFailures(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return 0;
  OXL_ZORB_INTERFACE* zorb = _OxlZxmInterface(handle);
  readStat(handle, zorb, kFailureStat);
  return static_cast<UINT32>(zorb->Stats[kFailureStat]);
}

OXL_STATUS OxlZxmGetAdapterStatistics(OXL_ADAPTER_HANDLE handle, void* buffer, UINT32 size) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  OXL_ZORB_INTERFACE* zorb = _OxlZxmInterface(handle);
  OxlZxmUpdateTxRxStatistics(handle, TRUE, TRUE);
  readStat(handle, zorb, kFailureStat);
  for (UINT32 stat = 0; stat < ZXM_STATS; ++stat)
    if (stat != kTransmitStat && stat != kReceiveStat && stat != kFailureStat) readStat(handle, zorb, stat);
  const void* record = nullptr;
  if (size == sizeof zorb->Stats) record = zorb->Stats;
  if (size == sizeof zorb->RegisterStats) record = zorb->RegisterStats;
  if (record == nullptr) return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  if (buffer == nullptr) return OXL_BAD_PARAMETER;
  std::memcpy(buffer, record, size);
  return OXL_SUCCESS;
}

OXL_STATUS OxlZxmClearAdapterStatistics(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  OXL_ZORB_INTERFACE* zorb = _OxlZxmInterface(handle);
  // The layer's clear does nothing while the adapter is stopped, which it
  // is from open to start and after a stop: the counters clear all the same.
  _OxlZxmWithLayerRunning(&zorb->Shared, [&] { zorb_clear_hw_cntrs(&zorb->Shared); });
  std::memset(zorb->RegisterStats, 0, sizeof zorb->RegisterStats);
  std::memset(zorb->Stats, 0, sizeof zorb->Stats);
  return OXL_SUCCESS;
}
