// Module 3's packet paths: transmit, completion, free counts and reclaim,
// ring preload and send, blast, receive and its flags.
#include "oxl/adapters/module3/zorbe_txrx.h"

#include <cstring>

#include "oxl/adapters/module3/zorbe_i.h"
#include "oxl/adapters/module3/zorbe_txrx_internal.h"
#include "oxl/adapters/module3/zorbe_virt.h"
#include "oxl/device/oxl_tx_buffers.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_os.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

using namespace zorbe_txrx;

namespace {

constexpr UINT32 kDebugDescriptor = 32;
constexpr UINT32 kDebugTx = 0x00000800;
constexpr UINT32 kDebugOffload = 0x00000400;
// Bit 24 of dword 2 is the one bit that separates the end and non-end templates used below:
// 0x2B300000 against 0x2A300000, and 0x0B000000 against 0x0A000000.
constexpr UINT32 kEndOfPacket = 1u << 24;
// Bit 0 marks completion, but its dword depends on the descriptor: dword 3 for transmit and legacy
// receive, dword 2 for advanced receive.
constexpr UINT32 kDone = 1;
constexpr UINT32 kTailRereads = 20;
// As a count passed to loadPackets this asks for the whole ring, whatever the free count says.
constexpr UINT32 kAllDescriptors = 0xFFFFFFFF;

OXL_STATUS unavailable() { return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE); }
OXL_STATUS hardwareFailure() { return OxlCode(OXL_CODE_HARDWARE_FAILURE); }
OXL_STATUS notImplemented() { return OxlCode(OXL_CODE_NOT_IMPLEMENTED); }

enum class Kind { Legacy, Context, Data };

// The mask keeps bit 29 and bits 20-23 of dword 2. A data template 0x2B300000 reduces to
// 0x20300000 and is Data; a legacy 0x0B000000 reduces to 0 and falls through to Legacy, as does
// any other unmatched pattern.
Kind kindOf(const OXL_GENERIC_DESCRIPTOR& d) {
  const UINT32 type = dword(d, 2) & 0x20F00000;
  if (type == 0x20200000) return Kind::Context;
  if (type == 0x20300000) return Kind::Data;
  return Kind::Legacy;
}

// Reads the head that the device writes into memory. The volatile access makes the polling loop in
// confirmTransmit load it afresh on each pass; where memory cannot be mapped to user space, the
// four bytes are copied out instead.
UINT32 headWord(const ZORBE_TX_CONTROL_STRUCT* tx) {
  if (OxlCanMapMemoryToUserSpace()) return *static_cast<volatile UINT32*>(tx->TxHeadVirtual);
  UINT32 head = 0;
  OxlKtoUMemcpy(&head, tx->TxHeadVirtual, sizeof head);
  return head;
}

// True when at least one of the given bits is enabled, so a combined mask such as TSO | RSC means
// "either", not "both".
bool offloadOn(OXL_ADAPTER_HANDLE h, OXL_OFFLOAD_CAPABILITIES bits) { return (h->OffloadInfo.EnabledOffload & bits) != 0; }

// Storing kNoBuffer after the release makes a second call for the same slot do nothing. Completion
// and reclaim can therefore both visit a slot without dropping its reference twice.
void releaseAt(OXL_ADAPTER_HANDLE h, ZORBE_TX_CONTROL_STRUCT* tx, UINT32 queue, UINT32 index) {
  if (tx->BufferIndex[index] == kNoBuffer) return;
  _OxlReleaseTransmitBufferAt(h, &tx->BufferIndex[index], queue);
  tx->BufferIndex[index] = kNoBuffer;
}

// The queue number is the distance from the start of the TxControl array, so tx must point at an
// element of that array and not at a copy.
UINT32 queueOf(OXL_ADAPTER_HANDLE h, const ZORBE_TX_CONTROL_STRUCT* tx) {
  return static_cast<UINT32>(tx - _OxlZorbeInterface(h)->TxControl);
}

void writeTail(OXL_ADAPTER_HANDLE h, ZORBE_TX_CONTROL_STRUCT* tx, UINT32 value) { writeMac(h, tx->TailOffset, value); }

// Software transmit counters, kept for a virtual function; on other adapters the call changes
// nothing.
void addVfTransmit(OXL_ADAPTER_HANDLE h, UINT32 length) {
  if (!isVf(h)) return;
  zorbe_hw_stats& s = _OxlZorbeInterface(h)->HwStats;
  s.gotc += length;
  s.gptc += 1;
}

}  // namespace

// ---- Offloads in descriptors

namespace {

UINT32& D(OXL_GENERIC_DESCRIPTOR* d, int n) { return dword(*d, n); }

// The IP header length goes into bits 0-7 and the MAC length in from bit 9. Lengths 20 and 14 give
// 0x14 | 0x1C00 = 0x1C14. The values are ORed in, so those bits must still be zero or already hold
// the same lengths.
void headerLengths(const OXL_PACKET_CONTEXT_INFO& p, OXL_GENERIC_DESCRIPTOR* context) {
  D(context, 0) |= UINT32{p.MacLength} << 9 | (p.IpHeaderLength & 0xFFu);
}

// Checks secondOn before touching either descriptor, so a refusal leaves both as they were. The
// 0x300 choice adds the IPv4 checksum bit 0x100 to the 0x200 used for the L4 checksum.
OXL_STATUS sctpInDesc(OXL_ADAPTER_HANDLE h, OXL_GENERIC_DESCRIPTOR* data, OXL_GENERIC_DESCRIPTOR* context) {
  if (!secondOn(h)) return notImplemented();
  const OXL_PACKET_CONTEXT_INFO& p = h->PacketContextInfo;
  if (p.IpPacketType == 1) D(context, 2) |= 0x400;
  D(context, 2) |= 0x20201000;
  headerLengths(p, context);
  D(data, 3) |= offloadOn(h, OXL_OFFLOAD_IPV4_TX_CHECKSUM) ? 0x300 : 0x200;
  D(data, 2) |= 0x2000000;
  return OXL_SUCCESS;
}

// Runs after the checksum or segmentation step on the same two descriptors, so it has to replace
// some of the bits that step may have set and not merely add to them.
OXL_STATUS ipsecInDesc(OXL_ADAPTER_HANDLE h, OXL_GENERIC_DESCRIPTOR* data, OXL_GENERIC_DESCRIPTOR* context) {
  if (data == nullptr || context == nullptr) return 1;
  if (!secondOn(h)) return notImplemented();
  const OXL_PACKET_CONTEXT_INFO& p = h->PacketContextInfo;
  D(data, 3) |= 0x400;
  // Bits 10 and 11 are cleared before being set, because the earlier step may have filled them in
  // already; a plain OR could not take a stale bit away.
  D(context, 2) = (D(context, 2) & ~0xC00u) | (p.IpPacketType == 1 ? 0x400u : 0) | (p.L4PacketType == 1 ? 0x800u : 0);
  D(context, 2) |= 0x20200000;
  headerLengths(p, context);
  // Starts zeroed because ProtocolType is read after the call below: if it stays 0, the last
  // branch clears both protocol bits.
  OXL_IPSEC_SA_INFO sa{};
  D(context, 1) |= _OxlGetCurrentIpSecSa(h, &sa);
  D(context, 2) |= p.EspTrailerLength;
  // Two bits encode the protocol: type 2 sets 0x6000, type 1 leaves just 0x2000, and any other
  // value clears both. The clearing matters because the CTS_L3 step may already have set 0x2000.
  if (sa.ProtocolType == 2)
    D(context, 2) |= 0x6000;
  else if (sa.ProtocolType == 1)
    D(context, 2) = (D(context, 2) | 0x2000) & ~0x4000u;
  else
    D(context, 2) &= ~0x6000u;
  return OXL_SUCCESS;
}

}  // namespace

// Builds the offload bits in two descriptors and reports through used whether the caller should
// queue the context one ahead of the data. The status starts as not implemented and later blocks
// overwrite it, so the result belongs to the last enabled offload handled. Bits already ORed into
// data stay there even when a failure is returned.
OXL_STATUS _OxlZorbeSetupHwOffloadInDesc(OXL_ADAPTER_HANDLE h, UINT32 queue, OXL_GENERIC_DESCRIPTOR* data,
                                         OXL_GENERIC_DESCRIPTOR* context, BOOLEAN* used) {
  if (used == nullptr) return 1;
  *used = TRUE;
  ZORBE_TX_CONTROL_STRUCT* tx = txOf(h, queue);
  if (tx == nullptr || tx->DescriptorType != OXL_DESC_ADVANCED) return notImplemented();
  const OXL_PACKET_CONTEXT_INFO& p = h->PacketContextInfo;
  const UINT32 type = p.PacketType;
  OXL_STATUS status = notImplemented();
  const bool tcpU = offloadOn(h, OXL_OFFLOAD_TCP_TX_CHECKSUM), udpU = offloadOn(h, OXL_OFFLOAD_UDP_TX_CHECKSUM);
  const bool ipv4 = offloadOn(h, OXL_OFFLOAD_IPV4_TX_CHECKSUM), cts3 = offloadOn(h, OXL_OFFLOAD_CTS_L3);
  // Segmentation is tested first because the SCTP and checksum branches below also accept packet
  // type bit 0x10 and would otherwise take the packet.
  if (offloadOn(h, OXL_OFFLOAD_TSO | OXL_OFFLOAD_RSC) && (type & 0x10) != 0) {
    D(data, 2) |= 0x82000000;
    // The payload length starts at bit 14: 1460 bytes become 0x016D0000, and with the checksum
    // bits the dword gains 0x016D0300. transmitDataAndDescriptor must keep this total when TSO is
    // on.
    D(data, 3) |= 0x300 | UINT32{p.PayLength} << 14;
    // The segment size fills the upper half and the L4 header length starts at bit 8, so an Mss of
    // 1460 with a 20-byte header gives 0x05B41400.
    D(context, 3) |= (p.Mss & 0xFFFF) << 16 | UINT32{p.L4HeaderLength} << 8;
    if (p.IpPacketType == 1) D(context, 2) |= 0x400;
    if (p.L4PacketType == 1) D(context, 2) |= 0x800;
    D(context, 2) |= 0x20200000;
    headerLengths(p, context);
    status = OXL_SUCCESS;
  } else if (offloadOn(h, OXL_OFFLOAD_SCTP_TX_CHECKSUM) && (type & 0x30) != 0) {
    status = sctpInDesc(h, data, context);
  } else if ((cts3 && (type & 0x200)) || (tcpU && (type & 0x10)) || (udpU && (type & 0x20)) || (ipv4 && (type & 3))) {
    if (tcpU || udpU) D(data, 3) |= 0x200;
    if (ipv4) D(data, 3) |= 0x100;
    D(data, 2) |= 0x2000000;
    if (cts3) D(data, 3) |= 0x400;
    if (p.IpPacketType == 1) D(context, 2) |= 0x400;
    // L4 type 1 selects 0x800, any other non-zero type selects 0x1000, and type 0 leaves both bits
    // clear.
    if (p.L4PacketType == 1)
      D(context, 2) |= 0x800;
    else if (p.L4PacketType != 0)
      D(context, 2) |= 0x1000;
    D(context, 2) |= 0x20200000;
    headerLengths(p, context);
    if (cts3) {
      OxlMaskedDebugPrint(kDebugOffload, "Setting up IPSec in descriptor for CTSL3 header\n");
      D(context, 2) |= p.EspTrailerLength | 0x2000u;
    }
    status = OXL_SUCCESS;
  }
  // MACsec takes precedence over IPsec: when it is enabled and transmit is switched on, the IPsec
  // branch is not tried. With the transmit switch off, IPsec still gets its turn.
  if (offloadOn(h, OXL_OFFLOAD_MACSEC) && h->MacSecInfo.EnableTxMacSec != 0) {
    OxlMaskedDebugPrint(kDebugOffload, "Enabling MacSec in Hw\n");
    *used = FALSE;
    if (secondOn(h)) {
      D(data, 2) |= 0x40000;
      status = OXL_SUCCESS;
    } else {
      status = notImplemented();
    }
  } else if (offloadOn(h, OXL_OFFLOAD_IPSEC)) {
    OxlMaskedDebugPrint(kDebugOffload, "Setting up Ipsec offload in descriptor\n");
    status = ipsecInDesc(h, data, context);
  }
  if (offloadOn(h, OXL_OFFLOAD_TIMESYNC)) {
    *used = FALSE;
    OxlMaskedDebugPrint(kDebugOffload, "Setting up Timesync offload in descriptor\n");
    if (secondOn(h)) D(data, 2) |= 0x80000;
    status = secondOn(h) ? OXL_SUCCESS : notImplemented();
  }
  if (offloadOn(h, OXL_OFFLOAD_CMTAG)) {
    D(context, 2) |= 0x20200000;
    if (secondOn(h)) D(data, 3) |= 0x80;
    status = secondOn(h) ? OXL_SUCCESS : notImplemented();
  }
  if (offloadOn(h, OXL_OFFLOAD_FCOE_TX_CRC)) {
    OxlMaskedDebugPrint(kDebugOffload, "Setting up Fcoe CRC offload in descriptor\n");
    if (!secondOn(h)) {
      status = notImplemented();
    } else {
      // Eight bytes are taken off the frame length before it is used in both descriptors; a length
      // of 2120 leaves 2112, which shifted by 14 is 0x02100000.
      const UINT32 frame = UINT32{p.FcoeFrameLength} - 8;
      D(context, 2) |= 0x20208000;
      D(context, 1) |= 0x05400;
      D(context, 0) |= 0x3800 | (frame & 0x1FF);
      D(data, 2) |= 0x23300000;
      if (p.PayLength != 0) D(data, 2) |= 1;
      D(data, 3) |= 0x80 | frame << 14;
      status = OXL_SUCCESS;
    }
  }
  return status;
}

// ---- Transmit

OXL_STATUS _OxlZorbeTransmitDataOnQueue(OXL_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32 size, UINT32* flags) {
  ZORBE_TX_CONTROL_STRUCT* tx = txOf(h, queue);
  if (tx == nullptr) return 1;
  const bool end = flags == nullptr || (*flags & 1) != 0;
  OXL_GENERIC_DESCRIPTOR d{};
  if (tx->DescriptorType == OXL_DESC_ADVANCED) {
    dword(d, 2) = end ? 0x2B300000 : 0x2A300000;
    // Offloads need both an enabled capability and a known packet type; with PacketType 0 the
    // plain data descriptor is sent.
    if (h->OffloadInfo.EnabledOffload != 0 && h->PacketContextInfo.PacketType != 0) {
      h->PacketContextInfo.UpdatedContext = FALSE;
      OXL_GENERIC_DESCRIPTOR context{};
      BOOLEAN used = FALSE;
      // The context descriptor must enter the ring before the data it describes. Its own send
      // status is not examined, and the data is sent whether or not a context was queued.
      if (_OxlZorbeSetupHwOffloadInDesc(h, queue, &d, &context, &used) == OXL_SUCCESS && used)
        _OxlZorbeTransmitDescriptorOnQueue(h, queue, &context);
    }
  } else {
    dword(d, 2) = end ? 0x0B000000 : 0x0A000000;
    // Flag bit 2 asks for a VLAN tag taken from the upper 16 bits. Flags 0x00050005 give dword 2 =
    // 0x4B000000 and dword 3 = 0x00050000, which the legacy path below keeps because it clears
    // just the low byte.
    if (flags != nullptr && (*flags & 4) != 0) {
      dword(d, 2) |= 1u << 30;
      dword(d, 3) |= *flags & 0xFFFF0000;
    }
  }
  return OxlTransmitDataAndDescriptorOnQueue(h, queue, data, size, flags, &d);
}

namespace zorbe_txrx {

// Reclaims finished slots, checks for room, claims and fills a pool buffer, writes the descriptor
// and last moves the tail. Failures return before the ring position or tail changes, so the caller
// can try again.
OXL_STATUS transmitDataAndDescriptor(OXL_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32 size, UINT32*,
                                     void* descriptor, Variant v) {
  ZORBE_TX_CONTROL_STRUCT* tx = txOf(h, queue);
  if (descriptor == nullptr || tx == nullptr || tx->TxDescVirtual == nullptr) return 1;
  OXL_GENERIC_DESCRIPTOR d;
  // Works on a local copy, so the address and length filled in below do not change the caller's
  // descriptor.
  std::memcpy(&d, descriptor, sizeof d);
  const Kind kind = kindOf(d);
  // A context descriptor carries no buffer, so data passed along with one is ignored.
  const bool withData = data != nullptr && kind != Kind::Context;
  // A copy past the pool buffer would overrun it.
  if (withData && size > h->TxControl.Size) return 1;
  UINT32 count = 0;
  // Counting also releases the buffers of completed slots, which is why it comes before a buffer
  // is claimed. A failed count is treated as no room.
  if (transmitDescriptorCount(h, queue, &count, v) != OXL_SUCCESS) count = 0;
  if (data != nullptr) {
    const UINT32 buffers = _OxlGetTransmitBufferCount(h);
    if (buffers < count) count = buffers;
  }
  tx->TxNumDescAvail = count;
  // At least three free descriptors are required, and the third-last is kept for one that ends a
  // packet. With four free, a context can still go in, and the closing data descriptor then fits
  // at three.
  if (count < 3 || (count == 3 && (dword(d, 2) & kEndOfPacket) == 0)) return unavailable();
  const UINT32 at = tx->TxNextAvailDesc;
  tx->BufferIndex[at] = kNoBuffer;
  if (withData) {
    const UINT32 buffer = _OxlGetNextAvailableTransmitBuffer(h, queue);
    if (buffer == OXL_NO_TX_BUFFER) return unavailable();
    // Recording the buffer in the slot is what lets confirmTransmit or a later count release it
    // once the hardware has finished.
    tx->BufferIndex[at] = buffer;
    const OXL_TX_BUFFER& pooled = h->TxControl.Buffers[buffer];
    if (size != 0) OxlUtoKMemcpy(pooled.VirtualAddress, data, size);
    d.LowPart.QuadWord = pooled.PhysicalAddress;
    if (kind == Kind::Legacy) {
      // The size is ORed in, so a caller's legacy descriptor must arrive with those length bits
      // clear; the advanced branch replaces its low 16 bits instead.
      dword(d, 2) |= size;
      dword(d, 3) &= ~0xFFu;
    } else {
      dword(d, 2) = (dword(d, 2) & ~0xFFFFu) | (size & 0xFFFF);
      // The total length above bit 14 is left alone on rev0, for segmentation, where it covers the
      // whole payload and not this buffer, and for FCoE without a frame length. Elsewhere it is
      // rebuilt from size: 60 bytes over 0x300 give 0x000F0300.
      const bool keep = v.rev0 || (offloadOn(h, OXL_OFFLOAD_TSO) && (h->PacketContextInfo.PacketType & 0x10) != 0) ||
                        (offloadOn(h, OXL_OFFLOAD_FCOE_TX_CRC) && h->PacketContextInfo.FcoeFrameLength == 0);
      if (!keep) dword(d, 3) = (dword(d, 3) & 0x3FFF) | size << 14;
      dword(d, 3) &= ~0xFu;
    }
  }
  // The descriptor has to be in memory before the tail write below, since moving the tail hands
  // the slot to the hardware.
  writeRing(tx->TxDescVirtual, at, d, v.rev0);
  tx->TxNextAvailDesc = at + 1 == tx->TxDescCount ? 0 : at + 1;
  writeTail(h, tx, tx->TxNextAvailDesc);
  if (!v.rev0) addVfTransmit(h, size);
  return OXL_SUCCESS;
}

// Waits for the most recently queued descriptor, polling up to timeout times with a
// one-microsecond delay between tries. Success releases that slot's buffer alone; earlier slots
// are left to the descriptor count, and a time-out leaves the buffer recorded for it as well.
OXL_STATUS confirmTransmit(OXL_ADAPTER_HANDLE h, ZORBE_TX_CONTROL_STRUCT* tx, UINT32 timeout, Variant v) {
  if (tx == nullptr || tx->TxDescVirtual == nullptr) return 1;
  // TxNextAvailDesc points one past the last queued slot, so 0 wraps back: in a ring of 256 the
  // slot to watch is 255.
  const UINT32 index = tx->TxNextAvailDesc == 0 ? tx->TxDescCount - 1 : tx->TxNextAvailDesc - 1;
  const UINT32 tail = readMac(h, tx->TailOffset);
  // A wait that never saw completion is a time-out on every silicon.
  if (timeout == 0) return OxlCode(OXL_CODE_TRANSMIT_TIMEOUT);
  const bool headWriteBack = h->TxResourceMethod == OXL_RESOURCE_HEAD_WRITEBACK && tx->TxHeadVirtual != nullptr;
  for (UINT32 i = 0; i < timeout; ++i) {
    // With head write-back the queue is finished when the head has caught up with the tail read
    // above; otherwise the done bit of the last descriptor decides.
    const bool done = headWriteBack ? headWord(tx) == tail
                                    : (dword(readRing(tx->TxDescVirtual, index, v.rev0), 3) & kDone) != 0;
    if (done) {
      releaseAt(h, tx, queueOf(h, tx), index);
      return OXL_SUCCESS;
    }
    OxlDelayMicroseconds(1);
  }
  return OxlCode(OXL_CODE_TRANSMIT_TIMEOUT);
}

// Returns how many descriptors may be queued and, on the way, releases buffers of finished ones,
// so it is not a pure query. One slot stays unused, because a completely full ring would have head
// equal to tail and look empty. An idle ring of 8 therefore reports 7.
OXL_STATUS transmitDescriptorCount(OXL_ADAPTER_HANDLE h, UINT32 queue, UINT32* count, Variant v) {
  if (count == nullptr) return 1;
  ZORBE_TX_CONTROL_STRUCT* tx = txOf(h, queue);
  if (tx == nullptr || tx->TxDescVirtual == nullptr) return 1;
  const UINT32 n = tx->TxDescCount;
  const OXL_RESOURCE_METHOD method = h->TxResourceMethod;
  if (method == OXL_RESOURCE_HEAD_TAIL_MATH || method == OXL_RESOURCE_HEAD_WRITEBACK) {
    UINT32 head = 0;
    if (method == OXL_RESOURCE_HEAD_WRITEBACK) {
      head = tx->TxHeadVirtual != nullptr ? headWord(tx) : 0;
      if (head >= n) {
        OxlMaskedDebugPrint(kDebugTx, "Invalid value read from head writeback: Head = 0x%X, Descriptor count = 0x%X\n",
                            head, n);
        *count = 0;
        return OxlCode(OXL_CODE_HEAD_WRITEBACK_FAILED);
      }
    } else {
      head = readMac(h, tx->HeadOffset);
    }
    const UINT32 tail = readMac(h, tx->TailOffset);
    // Registers past the ring would walk and release outside it.
    if (head >= n || tail >= n) {
      *count = 0;
      return hardwareFailure();
    }
    UINT32 free = 0;
    if (tail < head) {
      // Ring of 8 with tail 2 and head 5: slots 5, 6, 7, 0 and 1 are in flight, and 5 - 2 - 1
      // leaves 2 free.
      free = head - tail - 1;
      OxlMaskedDebugPrint(kDebugTx, "Head > Tail. Tail = %d, Head = %d, Count = %d, returning %d resources\n", tail,
                          head, n, free);
    } else {
      // Ring of 8 with tail 5 and head 2: slots 2 to 4 are in flight, and 8 + 2 - 5 - 1 leaves 4.
      // Adding n first keeps the unsigned result from wrapping.
      free = n + head - tail - 1;
      OxlMaskedDebugPrint(kDebugTx, "Tail >= Head. Tail = %d, Head = %d, Count = %d, returning %d resources\n", tail,
                          head, n, free);
    }
    // Walks backwards from the newest finished slot, just before the head, and ends at the first
    // slot without a buffer. The limit of free steps keeps it out of the slots still in flight.
    UINT32 at = head;
    for (UINT32 i = 0; i < free; ++i) {
      at = at == 0 ? n - 1 : at - 1;
      if (tx->BufferIndex[at] == kNoBuffer) break;
      releaseAt(h, tx, queue, at);
    }
    *count = free;
  } else {
    UINT32 counted = 0;
    // The next slot to fill is also the oldest in the ring, so the scan meets descriptors in the
    // order they were queued and can stop at the first unfinished one.
    UINT32 at = tx->TxNextAvailDesc;
    for (UINT32 i = 0; i < n; ++i) {
      const OXL_GENERIC_DESCRIPTOR d = readRing(tx->TxDescVirtual, at, v.rev0);
      // An all-zero slot has not been used yet, and a context descriptor is not checked for a done
      // bit; both count as free.
      const bool empty = d.LowPart.QuadWord == 0 && d.HighPart.QuadWord == 0;
      if (empty || kindOf(d) == Kind::Context) {
        ++counted;
      } else if (dword(d, 3) & kDone) {
        ++counted;
        releaseAt(h, tx, queue, at);
      } else {
        OxlMaskedDebugPrint(kDebugTx, "Descriptor %d not done: %08X %08X %08X %08X\n", at, dword(d, 0), dword(d, 1),
                            dword(d, 2), dword(d, 3));
        break;
      }
      at = at + 1 == n ? 0 : at + 1;
    }
    *count = counted == 0 ? 0 : counted - 1;
  }
  OxlMaskedDebugPrint(kDebugTx, "%d TX resources available\n", *count);
  return OXL_SUCCESS;
}

// Copies the packets into pool buffers and repeats them over n ring slots without moving the tail,
// so nothing is sent until transmitPackets does so. On success count holds the number of
// descriptors written.
OXL_STATUS loadPackets(OXL_ADAPTER_HANDLE h, UINT32 queue, void* buffer, UINT32 bufferSize, UINT32 packetSize,
                       UINT32* count, Variant v) {
  ZORBE_TX_CONTROL_STRUCT* tx = txOf(h, queue);
  if (tx == nullptr || tx->TxDescVirtual == nullptr || buffer == nullptr || count == nullptr || packetSize == 0)
    return 1;
  // A trailing partial packet is dropped: 1000 bytes at 300 per packet make 3 packets.
  const UINT32 packets = bufferSize / packetSize;
  // A packet the pool buffer cannot hold would overrun it.
  if (packets == 0 || packetSize > h->TxControl.Size) return 1;
  UINT32 free = 0;
  if (_OxlGetTransmitResourceCountOnQueue(h, queue, &free) != OXL_SUCCESS || free == 0) return unavailable();
  UINT32* list = static_cast<UINT32*>(_OxlAllocateMemory(packets * sizeof(UINT32), __FILE__, __LINE__));
  if (list == nullptr) return OxlCode(OXL_CODE_NO_MEMORY);
  UINT32 n = *count == kAllDescriptors ? tx->TxDescCount : (*count < free ? *count : free);
  *count = n;
  UINT32 claimed = 0;
  // Running out of pool buffers ends the loop early; the ring is then filled from the packets that
  // did get one, and none at all is an error.
  for (; claimed < packets; ++claimed) {
    const UINT32 b = _OxlGetNextAvailableTransmitBuffer(h, queue);
    if (b == OXL_NO_TX_BUFFER) break;
    list[claimed] = b;
    OxlUtoKMemcpy(h->TxControl.Buffers[b].VirtualAddress, static_cast<UINT8*>(buffer) + UINT64{claimed} * packetSize,
                  packetSize);
  }
  if (claimed == 0) {
    OxlMaskedDebugPrint(kDebugTx, "Not enough buffers (%d) to transmit any of the requested packets (%d)\n", claimed,
                        packets);
    _OxlFreeMemory(list, __FILE__, __LINE__);
    return unavailable();
  }
  if (claimed < packets)
    OxlMaskedDebugPrint(kDebugTx,
                        "Not enough buffers (%d) to transmit all packets (%d).Only pakets that have assigned buffer "
                        "will be transmited\n",
                        claimed, packets);
  OXL_GENERIC_DESCRIPTOR t{};
  dword(t, 2) = tx->DescriptorType == OXL_DESC_ADVANCED ? 0x2B300000 + (packetSize & 0xFFFF)
                                                        : 0x0B000000 | (packetSize & 0xFFFF);
  // Loaded descriptors are marked done from the start, so they look finished to a scan until
  // transmitPackets clears the bit.
  dword(t, 3) = kDone;
  UINT32 at = readMac(h, tx->TailOffset);
  if (at >= tx->TxDescCount) {
    _OxlFreeMemory(list, __FILE__, __LINE__);
    return hardwareFailure();
  }
  for (UINT32 i = 0; i < n; ++i) {
    const UINT32 b = list[i % claimed];
    // Slots share buffers in rotation. With 3 packets over 8 slots the order is 0, 1, 2, 0, 1, 2,
    // 0, 1; from the fourth slot on, each reuse adds a reference, matching the one release every
    // slot will later make.
    if (i >= claimed) _OxlIncrementTransmitBufferReferenceAt(h, b, queue);
    t.LowPart.QuadWord = h->TxControl.Buffers[b].PhysicalAddress;
    writeRing(tx->TxDescVirtual, at, t, v.rev0);
    tx->BufferIndex[at] = b;
    at = at + 1 == tx->TxDescCount ? 0 : at + 1;
  }
  // Frees just the temporary index list; the buffers themselves now belong to the ring slots
  // through BufferIndex.
  _OxlFreeMemory(list, __FILE__, __LINE__);
  return OXL_SUCCESS;
}

// Sends descriptors already in the ring, loading them first when packets is given. It clears their
// done bits from the current tail onwards, then moves the tail once for the whole batch.
OXL_STATUS transmitPackets(OXL_ADAPTER_HANDLE h, UINT32 queue, void* packets, UINT32 bufferSize, UINT32 packetSize,
                           UINT32* count, Variant v) {
  ZORBE_TX_CONTROL_STRUCT* tx = txOf(h, queue);
  if (tx == nullptr || tx->TxDescVirtual == nullptr || count == nullptr) return 1;
  UINT32 n = *count;
  if (packets != nullptr) {
    const OXL_STATUS status = loadPackets(h, queue, packets, bufferSize, packetSize, &n, v);
    if (status != OXL_SUCCESS) return status;
  } else {
    UINT32 free = 0;
    const OXL_STATUS status = v.rev0 ? _OxlGetTransmitResourceCountOnQueue(h, queue, &free)
                                     : transmitDescriptorCount(h, queue, &free, v);
    // A failed count is treated as nothing free, so the call still succeeds, with a count of 0 and
    // the tail unmoved.
    if (status != OXL_SUCCESS) free = 0;
    if (free < n) n = free;
  }
  // Moving the tail by the full ring size would bring it back to where it started and hand over
  // nothing, so a ring of 8 sends at most 7.
  if (n == tx->TxDescCount) --n;
  UINT32 at = readMac(h, tx->TailOffset);
  for (UINT32 i = 0; !v.rev0 && at >= tx->TxDescCount && i < kTailRereads; ++i) {
    OxlMaskedDebugPrint(kDebugTx, "Index was invalid at %d re-reading Tail Offset\n", at);
    at = readMac(h, tx->TailOffset);
  }
  // No valid start: nothing is sent.
  if (at >= tx->TxDescCount) return hardwareFailure();
  for (UINT32 i = 0; i < n && i < tx->TxDescCount; ++i) {
    OXL_GENERIC_DESCRIPTOR d = loadDescriptor(tx->TxDescVirtual, at);
    if (v.rev0) {
      if (dword(d, 1) < 0x01000000) complement(d);  // found uninverted: store it inverted
      dword(d, 3) |= kDone;                         // the inverted done bit cleared
    } else {
      // The mark left by loadPackets or an earlier pass must go, or a completion check would take
      // the descriptor as finished before the hardware has sent it.
      dword(d, 3) &= ~kDone;
      if (isVf(h)) addVfTransmit(h, dword(d, 2) & 0xFFFF);
    }
    storeDescriptor(tx->TxDescVirtual, at, d);
    at = at + 1 == tx->TxDescCount ? 0 : at + 1;
  }
  *count = n;
  writeTail(h, tx, at);
  tx->TxNextAvailDesc = at;
  return OXL_SUCCESS;
}

}  // namespace zorbe_txrx

OXL_STATUS _OxlZorbeTransmitDataAndDescriptorOnQueue(OXL_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32 size,
                                                     UINT32* flags, void* descriptor) {
  return transmitDataAndDescriptor(h, queue, data, size, flags, descriptor, {});
}

OXL_STATUS _OxlZorbeTransmitDescriptorOnQueue(OXL_ADAPTER_HANDLE h, UINT32 queue, void* descriptor) {
  return OxlTransmitDataAndDescriptorOnQueue(h, queue, nullptr, 0, nullptr, descriptor);
}

OXL_STATUS _OxlZorbeConfirmTransmit(OXL_ADAPTER_HANDLE h, ZORBE_TX_CONTROL_STRUCT* tx, UINT32 timeout) {
  return confirmTransmit(h, tx, timeout, {});
}

// Passes null flags, so the data is sent as a complete packet, then waits on the same queue. A
// send failure is returned without waiting.
OXL_STATUS _OxlZorbeTransmitDataOnQueueAndConfirm(OXL_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32 size,
                                                  UINT32 timeout, UINT32*) {
  const OXL_STATUS status = OxlTransmitDataOnQueue(h, queue, data, size, nullptr);
  if (status != OXL_SUCCESS) return status;
  return _OxlZorbeConfirmTransmit(h, txOf(h, queue), timeout);
}

OXL_STATUS _OxlZorbeTransmitDataAndDescOnQueueAndConfirm(OXL_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32 size,
                                                         UINT32 timeout, UINT32*, void* descriptor) {
  const OXL_STATUS status = OxlTransmitDataAndDescriptorOnQueue(h, queue, data, size, nullptr, descriptor);
  if (status != OXL_SUCCESS) return status;
  return _OxlZorbeConfirmTransmit(h, txOf(h, queue), timeout);
}

OXL_STATUS _OxlZorbeGetTransmitDescriptorCountOnQueue(OXL_ADAPTER_HANDLE h, UINT32 queue, UINT32* count) {
  return transmitDescriptorCount(h, queue, count, {});
}

OXL_STATUS _OxlZorbeLoadPackets(OXL_ADAPTER_HANDLE h, UINT32 queue, void* buffer, UINT32 bufferSize,
                                UINT32 packetSize, UINT32* count) {
  return loadPackets(h, queue, buffer, bufferSize, packetSize, count, {});
}

OXL_STATUS _OxlZorbeTransmitPackets(OXL_ADAPTER_HANDLE h, UINT32 queue, void* packets, UINT32 bufferSize,
                                    UINT32 packetSize, UINT32* count) {
  return transmitPackets(h, queue, packets, bufferSize, packetSize, count, {});
}

// ---- Blast

OXL_STATUS _OxlZorbeLoadBlastPacket(OXL_ADAPTER_HANDLE h, UINT8* packet, UINT32 size) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  if (z == nullptr || packet == nullptr) return 1;
  OXL_BLAST_INFO* blast = h->TxControl.BlastAllocInfo;
  ZORBE_TX_CONTROL_STRUCT* tx = txOf(h, z->CurrentTxQueue);
  // Without the blast layout, or past the slot, the copy has no place.
  if (blast == nullptr || size > blast->MaxPacketSize || tx == nullptr || tx->TxDescVirtual == nullptr ||
      h->TxControl.Buffers == nullptr || h->TxControl.Index >= h->TxControl.Count)
    return 1;
  const OXL_TX_BUFFER& pooled = h->TxControl.Buffers[h->TxControl.Index];
  // Packet 3 with a 2048-byte maximum starts at byte 6144; the same offset is applied to the
  // virtual and the physical address so both name the same bytes.
  const UINT32 offset = blast->PacketIndex * blast->MaxPacketSize;
  OxlUtoKMemcpy(pooled.VirtualAddress + offset, packet, size);
  OXL_GENERIC_DESCRIPTOR d{};
  d.LowPart.QuadWord = pooled.PhysicalAddress + offset;
  dword(d, 2) = tx->DescriptorType == OXL_DESC_ADVANCED ? 0x2B300000 + (size & 0xFFFF) : 0x0B000000 | (size & 0xFFFF);
  dword(d, 3) = kDone;
  const UINT32 at = tx->TxNextAvailDesc;
  storeDescriptor(tx->TxDescVirtual, at, d);
  tx->BufferIndex[at] = at;
  if (++blast->PacketIndex >= blast->PacketsPerBuffer) {
    blast->PacketIndex = 0;
    h->TxControl.Index = h->TxControl.Index + 1 >= h->TxControl.Count ? 0 : h->TxControl.Index + 1;
  }
  // A queue's ring is filled to its end before loading moves on to the next queue, and the last
  // queue wraps to the first.
  if (++tx->TxNextAvailDesc >= tx->TxDescCount) {
    tx->TxNextAvailDesc = 0;
    z->CurrentTxQueue = z->CurrentTxQueue + 1 >= z->NumberOfTxQueues ? 0 : z->CurrentTxQueue + 1;
  }
  return OXL_SUCCESS;
}

// Hands the hardware all but one descriptor by placing the tail just behind the written-back head.
// The ring must have been loaded beforehand, as no descriptor is checked or changed here.
OXL_STATUS _OxlZorbeBlastTransmitPackets(OXL_ADAPTER_HANDLE h, UINT32 queue, UINT32* count) {
  ZORBE_TX_CONTROL_STRUCT* tx = txOf(h, queue);
  if (tx == nullptr || tx->TxDescVirtual == nullptr || tx->TxHeadVirtual == nullptr || count == nullptr) return 1;
  const UINT32 n = tx->TxDescCount;
  const UINT32 head = headWord(tx);
  if (head >= n) return OxlCode(OXL_CODE_HEAD_WRITEBACK_FAILED);
  // Adding n before subtracting avoids an unsigned wrap at head 0. In a ring of 8, head 0 gives
  // tail 7 and head 3 gives tail 2; the count is 7 both times.
  const UINT32 tail = (head + n - 1) % n;
  writeTail(h, tx, tail);
  tx->TxNextAvailDesc = tail;
  *count = (n + tail - head) % n;
  return OXL_SUCCESS;
}

// ---- Receive

namespace {

// Translates status and error bits into the library's receive flags. The error bits are looked at
// when the end-of-packet bit is set, so a middle fragment reports neither bit 0 nor errors.
UINT32 receiveFlags(OXL_ADAPTER_HANDLE h, const OXL_GENERIC_DESCRIPTOR& d, bool advanced) {
  const UINT32 status = advanced ? dword(d, 2) : dword(d, 3);
  // Error bits by their place: legacy D3 8-15, advanced D2 24-31.
  const UINT32 shift = advanced ? 24 : 8;
  UINT32 flags = 0;
  if (status & 2) {
    flags = 1;
    if (status >> shift & 0x01) flags = 3;
    if (status >> shift & 0x02) flags |= 0x100;
    if (status >> shift & 0x08) flags |= 0x200;
    if (status >> shift & 0x10) flags |= 0x400;
    if (status >> shift & 0x20) flags |= 0x800;
    if (status >> shift & 0x40) flags |= 0x20;
    if (status >> shift & 0x80) flags |= 0x40;
    // A legacy VLAN tag is passed up in the top half: status 0x0005000B yields flags 0x00050001.
    if (!advanced && (status & 0x8) != 0) flags |= status & 0xFFFF0000;
  }
  // Moves bits 4-6 of dword 0 to flag bits 20-22, whether or not the descriptor ends a packet.
  if (advanced && secondOn(h) && (dword(d, 0) & 0x8000) != 0) flags |= (dword(d, 0) >> 4 & 0x7) << 20;
  return flags;
}

}  // namespace

// Puts the four-bit hash type into flags from bit 23, so type 1 becomes 0x00800000. The hash is
// kept on the adapter and the next hashed packet replaces it; type 0 leaves the previous hash in
// place.
OXL_STATUS _OxlZorbeCheckRssInRxDesc(OXL_ADAPTER_HANDLE h, const OXL_GENERIC_DESCRIPTOR* d, UINT32* flags) {
  if (!secondOn(h)) return OxlCode(OXL_CODE_FEATURE_NOT_ENABLED);
  const UINT32 type = dword(*d, 0) & 0xF;
  if (type != 0) {
    *flags |= type << 23;
    h->RssInfo.CurrentRssHash = dword(*d, 1);
  }
  return OXL_SUCCESS;
}

namespace {

// Reports one of three outcomes relative to base: base itself, base << 1 for error bit 27, or base
// << 2 for bit 28, with bit 27 winning if both are set. A packet not marked by bit 17 returns
// success with flags untouched.
OXL_STATUS securityCheck(OXL_ADAPTER_HANDLE h, const OXL_GENERIC_DESCRIPTOR* d, UINT32* flags, UINT32 base,
                         bool needType) {
  if (!secondOn(h)) return OxlCode(OXL_CODE_FEATURE_NOT_ENABLED);
  const UINT32 s = dword(*d, 2);
  if ((s & (1u << 17)) == 0 || (needType && (dword(*d, 0) >> 12 & 3) == 0)) return OXL_SUCCESS;
  if (s & (1u << 27))
    *flags |= base << 1;
  else if (s & (1u << 28))
    *flags |= base << 2;
  else
    *flags |= base;
  return OXL_SUCCESS;
}

}  // namespace

OXL_STATUS _OxlZorbeCheckIpSecInRxDesc(OXL_ADAPTER_HANDLE h, const OXL_GENERIC_DESCRIPTOR* d, UINT32* flags) {
  return securityCheck(h, d, flags, 0x10000, true);
}

OXL_STATUS _OxlZorbeCheckLinkSecInRxDesc(OXL_ADAPTER_HANDLE h, const OXL_GENERIC_DESCRIPTOR* d, UINT32* flags) {
  const OXL_STATUS status = securityCheck(h, d, flags, 0x1000, false);
  if (status == OXL_SUCCESS && (dword(*d, 2) & (1u << 17)) != 0)
    OxlMaskedDebugPrint(kDebugDescriptor, "LowPart: %08X, %08X\n", dword(*d, 0), dword(*d, 1));
  return status;
}

namespace zorbe_txrx {

OXL_STATUS receiveResourceCount(OXL_ADAPTER_HANDLE h, UINT32 queue, UINT32* count, Variant v) {
  if (count == nullptr) return 1;
  ZORBE_RX_CONTROL_STRUCT* rx = rxOf(h, queue);
  if (rx == nullptr || rx->RxDescVirtual == nullptr) return 1;
  const UINT32 n = rx->RxDescCount;
  UINT32 done = 0;
  if (h->RxResourceMethod == OXL_RESOURCE_HEAD_TAIL_MATH) {
    const UINT32 head = readMac(h, rx->HeadOffset);
    const UINT32 tail = readMac(h, rx->TailOffset);
    if (head >= n || tail >= n) return hardwareFailure();
    // The tail names the last descriptor the hardware owns: a ring just set
    // up (head 0, tail count - 1) has none completed.
    done = (head + n - tail - 1) % n;
  } else {
    UINT32 at = rx->RxDescTailIndex;
    const bool advanced = rx->DescriptorType == OXL_DESC_ADVANCED;
    // The bound on done ends the scan after one lap when the entire ring has completed.
    while (done < n) {
      const OXL_GENERIC_DESCRIPTOR d = readRing(rx->RxDescVirtual, at, v.rev0);
      if ((dword(d, advanced ? 2 : 3) & kDone) == 0) break;
      ++done;
      at = at + 1 == n ? 0 : at + 1;
    }
  }
  rx->RxDescDoneCount = done;
  *count = done;
  return OXL_SUCCESS;
}

// Rearms one slot after its contents have been consumed. The old descriptor is saved in
// RxDescStored first, then rewritten with the buffer address, and the tail is moved last so the
// hardware does not get a stale descriptor.
OXL_STATUS giveRxDescToHardware(OXL_ADAPTER_HANDLE h, UINT32 queue, UINT32 index, Variant v) {
  ZORBE_RX_CONTROL_STRUCT* rx = rxOf(h, queue);
  if (rx == nullptr || rx->RxDescVirtual == nullptr || index >= rx->RxDescCount) return 1;
  if (!v.rev0 && isVf(h)) {
    _OxlZorbeVirtGiveRxDescToHardware(h, queue, index);
    return OXL_SUCCESS;
  }
  rx->RxDescStored[index] = readRing(rx->RxDescVirtual, index, v.rev0);
  OXL_GENERIC_DESCRIPTOR d{};
  d.LowPart.QuadWord = rx->RxBuffersPhysical[index];
  // For advanced descriptors this also overwrites the dword holding the done bit, so the buffer
  // address must have bit 0 clear or the slot would read as completed at once.
  if (rx->DescriptorType == OXL_DESC_ADVANCED) d.HighPart.QuadWord = rx->RxBuffersPhysical[index];
  writeRing(rx->RxDescVirtual, index, d, v.rev0);
  // The tail is the returned slot itself, not the one after it, which is the convention
  // receiveResourceCount relies on; the software index moves one further, to the next slot to
  // read.
  writeMac(h, rx->TailOffset, index);
  rx->RxDescTailIndex = index + 1 == rx->RxDescCount ? 0 : index + 1;
  return OXL_SUCCESS;
}

// Takes the next completed descriptor, derives the flags, copies the data and gives the slot back
// to the hardware. When nothing has completed it returns before changing the ring or the outputs.
OXL_STATUS receiveDataAndDescriptor(OXL_ADAPTER_HANDLE h, UINT32 queue, void* buffer, UINT32* size, UINT32* flags,
                                    void* descriptor, Variant v) {
  ZORBE_RX_CONTROL_STRUCT* rx = rxOf(h, queue);
  if (rx == nullptr || rx->RxDescVirtual == nullptr) return 1;
  const UINT32 index = rx->RxDescTailIndex;
  OXL_GENERIC_DESCRIPTOR d = loadDescriptor(rx->RxDescVirtual, index);
  // Rev0 stores descriptors inverted, so one that looks inverted is turned back before its bits
  // are read.
  if (v.rev0 && looksInverted(d)) {
    OxlMaskedDebugPrint(kDebugDescriptor, "Inverting RX descriptor because buffer address starting in FF detected.");
    complement(d);
  }
  const bool advanced = rx->DescriptorType == OXL_DESC_ADVANCED;
  const bool known = advanced || rx->DescriptorType == OXL_DESC_LEGACY;
  if (v.rev0) {
    OxlMaskedDebugPrint(kDebugDescriptor, "Receive Descriptor (Queue %X):\n", queue);
    OxlMaskedDebugPrint(kDebugDescriptor, "  Lower (Buffer Address): %08X'%08X\n", dword(d, 1), dword(d, 0));
    OxlMaskedDebugPrint(kDebugDescriptor, "  Upper: %08X'%08X\n", dword(d, 3), dword(d, 2));
  }
  const UINT64 physical = rx->RxDescPhysical + UINT64{index} * kDescriptorBytes;
  // A descriptor type that is neither advanced nor legacy is reported the same way as an empty
  // queue, since the place of its done bit is not known.
  if (!known || (dword(d, advanced ? 2 : 3) & kDone) == 0) {
    OxlMaskedDebugPrint(kDebugDescriptor, "OxlZorbeReceiveDataAndDescriptor: Resource not available.  Queue = %X\n",
                        queue);
    if (v.rev0) {
      OxlMaskedDebugPrint(kDebugDescriptor, "Descriptor V-Address: %08X\n",
                          static_cast<UINT32>(reinterpret_cast<UINT64>(rx->RxDescVirtual + index)));
      OxlMaskedDebugPrint(kDebugDescriptor, "Descriptor Physical:  %08X\n", low(physical));
    } else {
      OxlMaskedDebugPrint(kDebugDescriptor, "Descriptor Physical:  %08X'%08X\n", high(physical), low(physical));
    }
    return unavailable();
  }
  if (flags != nullptr) {
    UINT32 f = receiveFlags(h, d, advanced);
    if (advanced && (f & 1) != 0) {
      if (_OxlZorbeCheckIpSecInRxDesc(h, &d, &f) == OxlCode(OXL_CODE_FEATURE_NOT_ENABLED))
        _OxlZorbeCheckLinkSecInRxDesc(h, &d, &f);
      _OxlZorbeCheckRssInRxDesc(h, &d, &f);
    }
    *flags = f;
  }
  if (!advanced && (dword(d, 3) & 0x8) != 0)
    OxlMaskedDebugPrint(kDebugDescriptor, "Vlan packet is identified.  VLAN Tag = 0x%04X\n", dword(d, 3) >> 16);
  if (advanced && offloadOn(h, OXL_OFFLOAD_FLOWDIRECTOR) && (dword(d, 2) & 4) == 0) {
    OxlMaskedDebugPrint(kDebugDescriptor, "RxDescriptor: \n");
    OxlMaskedDebugPrint(kDebugDescriptor, "LowPart: %08X, %08X\n", dword(d, 0), dword(d, 1));
    OxlMaskedDebugPrint(kDebugDescriptor, "HighPart: %08X, %08X\n", dword(d, 2), dword(d, 3));
    OxlMaskedDebugPrint(kDebugDescriptor, "StatusError = %08X\n", dword(d, 2));
  }
  const UINT32 length = advanced ? dword(d, 3) & 0xFFFF : dword(d, 2) & 0xFFFF;
  // With no buffer or a zero size nothing is copied, yet the packet is still consumed and its slot
  // returned below.
  if (buffer != nullptr && size != nullptr && *size != 0) {
    // The length comes from the device: the copy stops at the queue's buffer.
    UINT32 copy = *size < length ? *size : length;
    if (!v.rev0 && copy > h->MaxPacketSize) copy = h->MaxPacketSize;
    if (copy > _OxlZorbeBufferSize()) copy = _OxlZorbeBufferSize();
    *size = copy;
    if (copy != 0) OxlKtoUMemcpy(buffer, rx->RxBuffersVirtual[index], copy);
  }
  if (descriptor != nullptr) std::memcpy(descriptor, &d, sizeof d);
  // Has to follow the copies above, because the hardware may reuse the buffer as soon as the tail
  // moves.
  giveRxDescToHardware(h, queue, index, v);
  if (!v.rev0 && isVf(h)) {
    zorbe_hw_stats& s = _OxlZorbeInterface(h)->HwStats;
    s.gprc += 1;
    // Counts the length the descriptor reports, even when the copy was shorter; tor simply mirrors
    // the same total.
    s.gorc += length;
    s.tor = s.gorc;
  }
  return OXL_SUCCESS;
}

}  // namespace zorbe_txrx

OXL_STATUS _OxlZorbeGetReceiveResourceCountOnQueue(OXL_ADAPTER_HANDLE h, UINT32 queue, UINT32* count) {
  return receiveResourceCount(h, queue, count, {});
}

OXL_STATUS _OxlZorbeReceiveDataAndDescriptorOnQueue(OXL_ADAPTER_HANDLE h, UINT32 queue, void* buffer, UINT32* size,
                                                    UINT32* flags, void* descriptor) {
  return receiveDataAndDescriptor(h, queue, buffer, size, flags, descriptor, {});
}

OXL_STATUS _OxlZorbeReceiveDataOnQueue(OXL_ADAPTER_HANDLE h, UINT32 queue, void* buffer, UINT32* size, UINT32* flags) {
  return OxlReceiveDataAndDescriptorOnQueue(h, queue, buffer, size, flags, nullptr);
}

OXL_STATUS _OxlZorbeGiveRxDescToHardware(OXL_ADAPTER_HANDLE h, UINT32 queue, UINT32 index) {
  return giveRxDescToHardware(h, queue, index, {});
}
