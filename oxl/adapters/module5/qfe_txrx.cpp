/*
 * Moves packets between host memory and the hardware's descriptor rings, and keeps the port
 * counters, promiscuous mode and VLAN filters. A queue's control structure holds its ring, buffers
 * and positions; it is allocated, then set up, which writes the queue context and enables the
 * queue, and it must be disabled before it is freed. Transmit copies data into a buffer of the
 * adapter-wide pool, writes a descriptor and moves the tail register; finished slots later give
 * their buffers back. Receive polls the next descriptor, copies the packet out and returns the
 * slot. Counters are reported as differences from a stored base.
 */
#include "oxl/adapters/module5/qfe_txrx.h"

#include <algorithm>
#include <cstring>

#include "oxl/adapters/module5/qfe_common.h"
#include "oxl/adapters/module5/qfe_lan_hmc.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/device/oxl_tx_buffers.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_time.h"

namespace {

constexpr UINT32 kResourceMask = 0x200000;
constexpr UINT32 kDataMask = 32;
constexpr UINT32 kQueueMask = 24;
constexpr UINT32 kOffloadMask = 8;
constexpr UINT32 kStartupMask = 2048;
constexpr UINT32 kTailMask = 0x800000;

constexpr UINT32 kReceive = 0;
constexpr UINT32 kTransmit = 1;
constexpr UINT32 kDescriptorBytes = 16;
// The queue contexts take a ring's address in units of 128 bytes, so the seven low bits are
// dropped. A ring aligned to 4096 loses nothing by that.
constexpr UINT32 kRingAlignment = 4096;
constexpr UINT32 kHeadAlignment = 16;
constexpr UINT32 kDefaultTxDescriptors = 32;
constexpr UINT32 kDefaultRxDescriptorsQueue0 = 64;
constexpr UINT32 kDefaultRxDescriptors = 32;
constexpr UINT32 kMinPoolBuffers = 32;
// Enable and disable share this pair: the status bit is looked at every 5 ms, and the wait is
// given up once about 500 ms have passed.
constexpr UINT32 kQueuePollMs = 5;
constexpr UINT32 kQueueWaitMs = 500;
// Counts the repeats only. With the first read, a tail is read at most 21 times before it is given
// up.
constexpr UINT32 kTailReads = 20;
constexpr UINT32 kRxSetupWord = 0x38480;
constexpr UINT32 kRxPerQueueWord = 0x3A000;
constexpr UINT32 kNoBuffer = OXL_NO_TX_BUFFER;

// Transmit descriptor bits (qword 1).
constexpr UINT64 kTypeMask = 0xF;
// The type field of a descriptor the hardware has finished with. Software writes descriptors with
// other types, so finding this value in a slot means its buffer can be released.
constexpr UINT64 kTypeDone = 0xF;
// The context type. Such a descriptor carries no buffer, and the write-back count treats its slot
// as free without waiting for a done mark.
constexpr UINT64 kTypeContext = 0x1;
constexpr UINT64 kEndOfPacket = 0x10;
constexpr UINT64 kReportStatus = 0x20;
constexpr UINT64 kInsertCrc = 0x40;
constexpr UINT64 kInsertTag = 0x80;
// The buffer size sits in bits 34 to 47 of the second quadword; the 14-bit mask below limits it to
// 16383 bytes.
constexpr unsigned kSizeShift = 34;
constexpr UINT64 kSizeMask = 0x3FFF;
// Covers bits 16 to 33, so a header length shifted into place cannot spill into the size field
// that starts at bit 34.
constexpr UINT64 kHeaderLengthMask = 0x3FFFF0000ull;
// Has the same value as the end-of-packet bit but belongs to context descriptors; which meaning
// applies depends on the descriptor type.
constexpr UINT64 kSegment = 0x10;
constexpr UINT64 kSegmentFlag = 1ull << 60;
constexpr UINT64 kSwitchToVsi = 0x300;
constexpr unsigned kVsiShift = 50;
// Receive write-back bits (qword 1).
constexpr UINT64 kRxDone = 0x1;
constexpr UINT64 kRxEndOfPacket = 0x2;
constexpr unsigned kRxLengthShift = 38;

constexpr OXL_OFFLOAD_CAPABILITIES kTxChecksums = OXL_OFFLOAD_IPV4_TX_CHECKSUM | OXL_OFFLOAD_TCP_TX_CHECKSUM |
                                                  OXL_OFFLOAD_UDP_TX_CHECKSUM | OXL_OFFLOAD_SCTP_TX_CHECKSUM;

// The two quadwords of a 16-byte descriptor as plain numbers. The transmit ring's host cache is an
// array of these, and the assertion below keeps the size equal to the stride used for ring
// offsets.
struct Desc {
  UINT64 q0;
  UINT64 q1;
};
static_assert(sizeof(Desc) == kDescriptorBytes);

OXL_QFE_INTERFACE* qfeOf(OXL_ADAPTER_HANDLE adapter) { return _OxlQfeInterface(adapter); }

// Doubles as the argument check of the transmit functions: null for a missing interface, a missing
// control array or a queue number outside it. The pointer leads into the live array, so changes
// through it are changes to the queue.
QFE_TX_CONTROL_STRUCT* txOf(OXL_ADAPTER_HANDLE adapter, UINT32 queue) {
  OXL_QFE_INTERFACE* qfe = qfeOf(adapter);
  if (qfe == nullptr || qfe->TxControl == nullptr || queue >= qfe->NumberOfTxQueues) return nullptr;
  return &qfe->TxControl[queue];
}

// The receive counterpart, with the same three reasons for null. An index inside the array says
// nothing about a ring being allocated; callers test RxDescVirtual for that.
QFE_RX_CONTROL_STRUCT* rxOf(OXL_ADAPTER_HANDLE adapter, UINT32 queue) {
  OXL_QFE_INTERFACE* qfe = qfeOf(adapter);
  if (qfe == nullptr || qfe->RxControl == nullptr || queue >= qfe->NumberOfRxQueues) return nullptr;
  return &qfe->RxControl[queue];
}

// The single source of the buffer size: the transmit pool, the receive buffers, the size told to
// the hardware in the receive context and MaxPacketSize are taken from here. They have to agree,
// or the hardware could write past the end of a buffer.
UINT32 poolBufferSize() { return std::min(OxlGetMaximumContiguousAllocationSize(), QFE_PACKET_BUFFER_SIZE); }

void* dma(OXL_ADAPTER_HANDLE adapter, UINT32 bytes, UINT32 alignment, OXL_PHYSICAL_ADDRESS* physical) {
  return _OxlAllocateDeviceDmaMemory(adapter, bytes, alignment, physical, __FILE__, __LINE__);
}

// Clears the caller's pointer after the release, so a second call on the same field does nothing
// and the allocation functions see that the memory is gone.
void freeDma(OXL_ADAPTER_HANDLE adapter, void** memory) {
  if (*memory != nullptr) _OxlFreeDeviceDmaMemory(adapter, *memory, __FILE__, __LINE__);
  *memory = nullptr;
}

template <typename T>
T* hostArray(UINT32 count) {
  return static_cast<T*>(_OxlAllocateMemory(static_cast<UINT32>(UINT64{count} * sizeof(T)), __FILE__, __LINE__));
}

template <typename T>
void freeHost(T** memory) {
  _OxlFreeMemory(*memory, __FILE__, __LINE__);
  *memory = nullptr;
}

void printAddress(UINT32 mask, const char* format, OXL_PHYSICAL_ADDRESS physical) {
  OxlMaskedDebugPrint(mask, format, static_cast<UINT32>(physical >> 32), static_cast<UINT32>(physical));
}

// Takes a snapshot of one slot, so the tests that follow work on a steady copy while the hardware
// may still be writing to the ring. The size argument is the distance between slots; 16 bytes are
// copied whatever it is.
Desc readDesc(const void* ring, UINT32 index, UINT32 size = kDescriptorBytes) {
  Desc d{};
  OxlKtoUMemcpy(&d, static_cast<const UINT8*>(ring) + UINT64{index} * size, sizeof d);
  return d;
}

// Goes through a local descriptor, so the ring slot is written by the one routine that returns
// descriptors to the device. Slot 3 lies 48 bytes into the ring.
void writeDesc(void* ring, UINT32 index, const Desc& d) {
  OXL_DESCRIPTOR local{};
  std::memcpy(&local, &d, sizeof d);
  auto* device = reinterpret_cast<OXL_DESCRIPTOR*>(static_cast<UINT8*>(ring) + UINT64{index} * kDescriptorBytes);
  _OxlReturnGenericDescriptor(device, &local, OXL_GENERIC_DESC_ALL_QUADWORDS, FALSE);
}

// The enable registers of each direction are four bytes apart: queue 2 is found 8 bytes above the
// base.
UINT32 enableRegister(UINT32 queue, UINT32 type) { return (type == kTransmit ? QFE_QTX_ENA : QFE_QRX_ENA) + 4 * queue; }

// The head word is DMA memory that the hardware updates, so it is copied afresh on each call and
// not kept in the control structure.
UINT32 readTxHead(const QFE_TX_CONTROL_STRUCT& tx) {
  UINT32 head = 0;
  OxlKtoUMemcpy(&head, tx.TxHeadVirtual, sizeof head);
  return head;
}

// Gives 0 without an interface, so a range check of the form queue >= count then refuses even
// queue 0.
UINT32 queueCount(OXL_ADAPTER_HANDLE adapter, bool transmit) {
  OXL_QFE_INTERFACE* qfe = qfeOf(adapter);
  if (qfe == nullptr) return 0;
  return transmit ? qfe->NumberOfTxQueues : qfe->NumberOfRxQueues;
}

// The transmit tail as the hardware holds it; false when it keeps reading
// off the ring.
bool readTxTail(qfe_hw* hw, const QFE_TX_CONTROL_STRUCT& tx, UINT32 queue, UINT32* tail) {
  *tail = qfe_rd32(hw, QFE_QTX_TAIL + 4 * queue);
  for (UINT32 read = 0; *tail >= tx.TxDescCount; ++read) {
    if (read == kTailReads) return false;
    OxlMaskedDebugPrint(kTailMask, "Index was invalid at %d re-reading Tail Offset", static_cast<int>(*tail));
    *tail = qfe_rd32(hw, QFE_QTX_TAIL + 4 * queue);
  }
  return true;
}

// The checksum fields of a data descriptor by the offloads in `enabled`.
OXL_STATUS checksumFields(OXL_ADAPTER_HANDLE adapter, OXL_OFFLOAD_CAPABILITIES enabled, OXL_GENERIC_DESCRIPTOR* data) {
  // The packet description comes from the adapter and not from the descriptor, so
  // PacketContextInfo must describe this very packet before the call.
  const OXL_PACKET_CONTEXT_INFO& packet = adapter->PacketContextInfo;
  const UINT16 type = packet.PacketType;
  const bool proceed = ((enabled & OXL_OFFLOAD_TCP_TX_CHECKSUM) && (type & 0x10)) ||
                       ((enabled & OXL_OFFLOAD_UDP_TX_CHECKSUM) && (type & 0x20)) ||
                       ((enabled & OXL_OFFLOAD_SCTP_TX_CHECKSUM) && (type & 0x30)) ||
                       ((enabled & OXL_OFFLOAD_IPV4_TX_CHECKSUM) && (type & 0x3));
  // Tested ahead of the null check: a packet with no matching enabled checksum gets "Not
  // Implemented" even when no descriptor was passed, and the descriptor stays untouched.
  if (!proceed) return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  if (data == nullptr) return OXL_BAD_PARAMETER;
  UINT64& q1 = data->HighPart.QuadWord;
  // Both values contain 0x40, the CRC insertion bit, so a descriptor from a caller that did not
  // set it gets it here. The other bit tells IP packet type 0 from the rest.
  q1 |= packet.IpPacketType == 0 ? 0x240 : 0x440;
  // Fields are only ORed in, so the descriptor must arrive with these bits clear. A length of 5
  // becomes 0x2800000, which lies inside the header-length mask.
  q1 |= (UINT64{packet.IpHeaderLength} << 23) & kHeaderLengthMask;
  if (packet.L4PacketType == 0) q1 |= 0x3000;
  if (packet.L4PacketType == 1 || packet.L4PacketType == 2) q1 |= 0x1000;
  // Only bits 30 to 33 remain under the mask at this position, so the largest length that fits is
  // 15; 5 becomes 0x140000000.
  q1 |= (UINT64{packet.L4HeaderLength} << 30) & kHeaderLengthMask;
  OxlMaskedDebugPrint(kOffloadMask, "Checksum offload fields 0x%08X'%08X", static_cast<UINT32>(q1 >> 32),
                      static_cast<UINT32>(q1));
  return OXL_SUCCESS;
}

// The checksum kinds a segmented packet uses: its IP type's and its L4
// type's, as far as they are enabled. The adapter's enabled set stays.
OXL_OFFLOAD_CAPABILITIES segmentChecksums(const OXL_ADAPTER_STRUCTURE& adapter) {
  const OXL_PACKET_CONTEXT_INFO& packet = adapter.PacketContextInfo;
  const OXL_OFFLOAD_CAPABILITIES enabled = adapter.OffloadInfo.EnabledOffload;
  // Collects what the packet could use, starting with the IPv4 header checksum for IP type 1
  // alone; the switch adds one L4 kind at most.
  OXL_OFFLOAD_CAPABILITIES kinds = packet.IpPacketType == 1 ? OXL_OFFLOAD_IPV4_TX_CHECKSUM : 0;
  switch (packet.L4PacketType) {
    case 0:
      kinds |= OXL_OFFLOAD_UDP_TX_CHECKSUM;
      break;
    case 1:
      kinds |= OXL_OFFLOAD_TCP_TX_CHECKSUM;
      break;
    case 2:
      kinds |= OXL_OFFLOAD_SCTP_TX_CHECKSUM;
      break;
    default:
      break;
  }
  // Kinds that are not enabled drop out. A packet that could use the IPv4 and TCP checksums, with
  // just TCP enabled, gives TCP alone. An empty result makes checksumFields refuse the packet.
  return enabled & kinds;
}

// Brings a queue back to the state the allocation function starts from, and works on a partly
// built queue too, which is why the failure paths use it. The hardware must have stopped using the
// ring. The descriptor type is kept, so a new allocation continues with it.
void freeRxQueue(OXL_ADAPTER_HANDLE adapter, QFE_RX_CONTROL_STRUCT& rx) {
  if (rx.RxDescVirtual != nullptr) OxlMaskedDebugPrint(kResourceMask, "Freeing RX descriptors.");
  freeDma(adapter, &rx.RxDescVirtual);
  rx.RxDescPhysical = 0;
  if (rx.RxBuffersVirtual != nullptr) {
    OxlMaskedDebugPrint(kResourceMask, "Freeing RX buffers.");
    // The buffers go before the array that holds their pointers. The bound is RxNumBuffers, which
    // is set once that array exists, and not the descriptor count.
    for (UINT32 i = 0; i < rx.RxNumBuffers; ++i) freeDma(adapter, &rx.RxBuffersVirtual[i]);
  }
  freeHost(&rx.RxBuffersVirtual);
  freeHost(&rx.RxBuffersPhysical);
  freeHost(&rx.RxDescStored);
  rx.RxNumBuffers = 0;
}

// Releases what the queue itself owns: the ring, its host copy, the head word and the
// slot-to-buffer table. The packet buffers named in that table belong to the adapter's pool and
// are not freed here.
void freeTxQueue(OXL_ADAPTER_HANDLE adapter, QFE_TX_CONTROL_STRUCT& tx) {
  if (tx.TxDescVirtual != nullptr) OxlMaskedDebugPrint(kResourceMask, "Freeing TX descriptors.");
  freeDma(adapter, &tx.TxDescVirtual);
  tx.TxDescPhysical = 0;
  freeHost(&tx.TxDescCache);
  if (tx.TxHeadVirtual != nullptr) OxlMaskedDebugPrint(kResourceMask, "Freeing TX Head write-back memory.");
  freeDma(adapter, &tx.TxHeadVirtual);
  tx.TxHeadPhysical = 0;
  freeHost(&tx.BufferIndex);
}

// The receive descriptors of a queue: 16 bytes each, or 32 with every
// second buffer.
struct RxGeometry {
  // The distance in bytes from one descriptor to the next, which is also the number of bytes one
  // descriptor fills.
  UINT32 size;
  UINT32 count;
  // How far to go in the buffer arrays for each descriptor: descriptor n uses buffer n * step.
  UINT32 step;
};
// Both layouts fill the same memory. A ring of 64 slots is 1024 bytes: 64 descriptors of 16 bytes
// with buffers 0, 1, 2 and so on, or 32 of 32 bytes with buffers 0, 2, 4. The type can therefore
// change without a new allocation, but loops and wraps must use this count and not RxDescCount.
RxGeometry geometryOf(const QFE_RX_CONTROL_STRUCT& rx) {
  if (rx.DescriptorType == OXL_DESC_ADVANCED) return {32, rx.RxDescCount / 2, 2};
  return {kDescriptorBytes, rx.RxDescCount, 1};
}

// Hands a slot back empty. The second quadword doubles as the write-back status, whose lowest bit
// means done; the buffer address put there is aligned to 4096, so that bit reads as clear until
// the hardware writes the slot. The two further words of a 32-byte descriptor become zero.
void writeReadFormat(const QFE_RX_CONTROL_STRUCT& rx, const RxGeometry& g, UINT32 index) {
  UINT64 words[4] = {};
  words[0] = words[1] = rx.RxBuffersPhysical[index * g.step];
  OxlUtoKMemcpy(static_cast<UINT8*>(rx.RxDescVirtual) + UINT64{index} * g.size, words, g.size);
}

}  // namespace

// ---- Queue bookkeeping

UINT32 _OxlQfeGetTxQueueCount(OXL_ADAPTER_HANDLE adapter) { return queueCount(adapter, true); }
UINT32 _OxlQfeGetRxQueueCount(OXL_ADAPTER_HANDLE adapter) { return queueCount(adapter, false); }

UINT32 _OxlQfeGetCurrentTxQueue(OXL_ADAPTER_HANDLE adapter) {
  OXL_QFE_INTERFACE* qfe = qfeOf(adapter);
  return qfe != nullptr ? qfe->CurrentTxQueue : 0;
}

UINT32 _OxlQfeGetCurrentRxQueue(OXL_ADAPTER_HANDLE adapter) {
  OXL_QFE_INTERFACE* qfe = qfeOf(adapter);
  return qfe != nullptr ? qfe->CurrentRxQueue : 0;
}

// Looks at the status bit and not at the request bit, so a queue that was asked to stop but is
// still running counts as enabled. The functions that free rings rely on this. A queue out of
// range gives FALSE.
BOOLEAN _OxlQfeIsQueueEnabled(OXL_ADAPTER_HANDLE adapter, UINT32 queue, BOOLEAN transmit) {
  qfe_hw* hw = _OxlQfeHw(adapter);
  if (hw == nullptr || queue >= queueCount(adapter, transmit)) return FALSE;
  return (qfe_rd32(hw, enableRegister(queue, transmit ? kTransmit : kReceive)) & QFE_QENA_STAT) != 0 ? TRUE : FALSE;
}

// Sets the request bit, keeps the other bits of the register, and waits until the hardware shows
// the queue as running. The queue context has to be in place first, since the hardware starts from
// it.
OXL_STATUS _OxlQfeEnableQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue, UINT32 type) {
  qfe_hw* hw = _OxlQfeHw(adapter);
  if (hw == nullptr || queue >= queueCount(adapter, type == kTransmit)) return OXL_BAD_PARAMETER;
  const UINT32 reg = enableRegister(queue, type);
  qfe_wr32(hw, reg, qfe_rd32(hw, reg) | QFE_QENA_REQ);
  const UINT64 start = OxlGetTimeStamp();
  // At least 1, so the division that turns time stamps into milliseconds cannot be a division by
  // zero.
  const UINT64 perMs = std::max<UINT64>(OxlGetTimeStampsPerMillisecond(), 1);
  for (;;) {
    qfe_msec_delay(kQueuePollMs);
    if (qfe_rd32(hw, reg) & QFE_QENA_STAT) break;
    const UINT64 elapsed = (OxlGetTimeStamp() - start) / perMs;
    // The time is checked after the status bit, so a queue that comes up during the last delay
    // still counts as enabled. The test holds from 500 elapsed milliseconds on.
    if (elapsed > kQueueWaitMs - 1) {
      OxlMaskedDebugPrint(kQueueMask,
                          "Error in the _OxlQfeEnableQueue: Could not enable the %s queue no %d, (global queue index "
                          "%d), although tried for %d milliseconds",
                          type == kTransmit ? "Tx" : "Rx", static_cast<int>(queue),
                          static_cast<int>(_OxlQfeGetQueueGlobalIndex(adapter, queue)), static_cast<int>(elapsed));
      return OxlCode(OXL_CODE_ENABLE_QUEUE_FAILED);
    }
  }
  // Reached only once a receive queue is running; transmit queues skip it. Both registers are read
  // first with the value unused, then written whole, so earlier contents are not merged in. The
  // second one exists per queue, four bytes apart.
  if (type == kReceive) {
    qfe_rd32(hw, kRxSetupWord);
    qfe_wr32(hw, kRxSetupWord, 25);
    qfe_rd32(hw, kRxPerQueueWord + 4 * queue);
    qfe_wr32(hw, kRxPerQueueWord + 4 * queue, 0x48001800);
  }
  return OXL_SUCCESS;
}

// The reverse handshake: drop the request bit, then wait for the status bit to clear. Only then
// has the hardware let go of the ring, so the memory must not be freed on any other answer than
// success.
OXL_STATUS _OxlQfeDisableQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue, UINT32 type) {
  qfe_hw* hw = _OxlQfeHw(adapter);
  if (hw == nullptr || queue >= queueCount(adapter, type == kTransmit)) return OXL_BAD_PARAMETER;
  const UINT32 reg = enableRegister(queue, type);
  UINT32 value = qfe_rd32(hw, reg);
  // A queue that is not running is a success with nothing written, so callers can disable queues
  // without asking for their state first.
  if ((value & QFE_QENA_STAT) == 0) return OXL_SUCCESS;
  qfe_wr32(hw, reg, value & ~QFE_QENA_REQ);
  const UINT64 start = OxlGetTimeStamp();
  const UINT64 perMs = std::max<UINT64>(OxlGetTimeStampsPerMillisecond(), 1);
  for (;;) {
    qfe_msec_delay(kQueuePollMs);
    if ((qfe_rd32(hw, reg) & QFE_QENA_STAT) == 0) return OXL_SUCCESS;
    const UINT64 elapsed = (OxlGetTimeStamp() - start) / perMs;
    if (elapsed >= kQueueWaitMs) {
      OxlMaskedDebugPrint(kQueueMask,
                          "Error in the _OxlQfeDisableQueue: Could not disable the %s queue no %d, (global queue "
                          "index %d), although tried for %d milliseconds",
                          type == kTransmit ? "Tx" : "Rx", static_cast<int>(queue),
                          static_cast<int>(_OxlQfeGetQueueGlobalIndex(adapter, queue)), static_cast<int>(elapsed));
      return OxlCode(OXL_CODE_DISABLE_QUEUE_FAILED);
    }
  }
}

OXL_STATUS _OxlQfeDisableRxQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue) {
  return _OxlQfeDisableQueue(adapter, queue, kReceive);
}

OXL_STATUS _OxlQfeGetTxControlStructure(OXL_ADAPTER_HANDLE adapter, void* structure) {
  return _OxlQfeGetTxControlStructureForQueue(adapter, _OxlQfeGetCurrentTxQueue(adapter), structure);
}

OXL_STATUS _OxlQfeGetRxControlStructure(OXL_ADAPTER_HANDLE adapter, void* structure) {
  return _OxlQfeGetRxControlStructureForQueue(adapter, _OxlQfeGetCurrentRxQueue(adapter), structure);
}

OXL_STATUS _OxlQfeGetTxControlStructureForQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue, void* structure) {
  QFE_TX_CONTROL_STRUCT* tx = txOf(adapter, queue);
  if (tx == nullptr || structure == nullptr) return OXL_BAD_PARAMETER;
  // Copies the whole structure, so the caller's memory must have room for a QFE_TX_CONTROL_STRUCT;
  // no size is passed that could be checked. The pointers in the copy still lead to the queue's
  // own ring and become stale when it is freed.
  std::memcpy(structure, tx, sizeof *tx);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeGetRxControlStructureForQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue, void* structure) {
  QFE_RX_CONTROL_STRUCT* rx = rxOf(adapter, queue);
  if (rx == nullptr || structure == nullptr) return OXL_BAD_PARAMETER;
  // A snapshot as on the transmit side: positions in it do not follow later receives, and its ring
  // and buffer pointers stay owned by the queue.
  std::memcpy(structure, rx, sizeof *rx);
  return OXL_SUCCESS;
}

// ---- Resources

OXL_STATUS _OxlQfeAllocateTransmitResources(OXL_ADAPTER_HANDLE adapter, UINT32 amount, void* custom) {
  OXL_QFE_INTERFACE* qfe = qfeOf(adapter);
  if (qfe == nullptr) return OXL_BAD_PARAMETER;
  // The pool serves the whole adapter, so it is built once; a later call leaves it as it is and
  // goes on to the ring.
  if (adapter->TxControl.Count == 0) {
    // Both 0 and 0xFFFFFFFF ask for the default: one buffer per transmit queue but at least 32.
    // Eight queues give 32 buffers, 64 queues give 64.
    const UINT32 count = amount != 0 && amount != 0xFFFFFFFF ? amount : std::max(qfe->NumberOfTxQueues, kMinPoolBuffers);
    const OXL_STATUS status = _OxlAllocateTransmitBuffers(adapter, count, poolBufferSize(), kRingAlignment);
    // A pool smaller than requested is good enough to go on with; sending then has to wait for
    // buffers sooner.
    if (status != OXL_SUCCESS && status != OxlCode(OXL_CODE_PARTIAL_ALLOCATION)) return status;
  }
  if (qfe->TxControl == nullptr) return OXL_SUCCESS;
  // Only queue 0 gets its ring here. The others get theirs when _OxlQfeSetCurrentTxQueue first
  // selects them.
  return _OxlQfeAllocateTransmitResourcesPerQueue(adapter, amount, custom, 0);
}

OXL_STATUS _OxlQfeAllocateTransmitResourcesPerQueue(OXL_ADAPTER_HANDLE adapter, UINT32 amount, void*, UINT32 queue) {
  QFE_TX_CONTROL_STRUCT* tx = txOf(adapter, queue);
  if (tx == nullptr) return OXL_BAD_PARAMETER;
  // A queue that has a ring keeps it, and the amount asked for is ignored then. To change the
  // size, the queue must be freed first.
  if (tx->TxDescVirtual == nullptr) {
    if (amount == 0 || amount == 0xFFFFFFFF) amount = kDefaultTxDescriptors;
    OxlMaskedDebugPrint(kResourceMask, "_OxlQfeAllocateTransmitResourcesPerQueue: AllocationAmount is %d",
                        static_cast<int>(amount));
    // Rounded up to a multiple of 8: 33 becomes 40 and 100 becomes 104. The sum is done in 64
    // bits, so an amount close to the 32-bit limit cannot wrap to a small ring.
    const UINT64 rounded = (UINT64{amount} + 7) / 8 * 8;
    tx->TxDescCount = rounded <= QFE_MAX_DESCRIPTORS ? static_cast<UINT32>(rounded) : 0;
    // An amount of 0 was replaced by the default above, so a zero count here means that more than
    // QFE_MAX_DESCRIPTORS were asked for.
    if (tx->TxDescCount == 0) {
      OxlMaskedDebugPrint(kResourceMask, "TX descriptor count is zero - skipping allocation.");
      freeTxQueue(adapter, *tx);
      return OxlCode(OXL_CODE_NO_MEMORY);
    }
    const UINT32 bytes = tx->TxDescCount * kDescriptorBytes;
    tx->TxDescVirtual = dma(adapter, bytes, kRingAlignment, &tx->TxDescPhysical);
    printAddress(kResourceMask, "TX descriptor ring at physical addr: 0x%08X'%08X", tx->TxDescPhysical);
    tx->TxDescCache = _OxlAllocateMemory(bytes, __FILE__, __LINE__);
    tx->BufferIndex = hostArray<UINT32>(tx->TxDescCount);
    // A ring without its DMA memory is no ring: the next call would
    // allocate the host copies again over these.
    if (tx->TxDescVirtual == nullptr || tx->TxDescCache == nullptr || tx->BufferIndex == nullptr) {
      freeTxQueue(adapter, *tx);
      return OxlCode(OXL_CODE_NO_MEMORY);
    }
    // An entry must read as "no buffer" until a descriptor with data takes its slot, because the
    // counting code releases buffers by this table.
    std::fill_n(tx->BufferIndex, tx->TxDescCount, kNoBuffer);
  }
  // Checked apart from the ring, and allocated whatever the resource method is, so head write-back
  // can be chosen later without a new allocation.
  if (tx->TxHeadVirtual == nullptr) {
    tx->TxHeadVirtual = dma(adapter, 4, kHeadAlignment, &tx->TxHeadPhysical);
    printAddress(kResourceMask, "TX head writeback at physical addr: 0x%08X'%08X", tx->TxHeadPhysical);
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeAllocateReceiveResources(OXL_ADAPTER_HANDLE adapter, UINT32 amount, void* custom) {
  OXL_QFE_INTERFACE* qfe = qfeOf(adapter);
  if (qfe == nullptr) return OXL_BAD_PARAMETER;
  // An interface without receive control structures has nothing to allocate, which counts as
  // success. Otherwise only queue 0 is served, as on the transmit side.
  if (qfe->RxControl == nullptr) return OXL_SUCCESS;
  return _OxlQfeAllocateReceiveResourcesPerQueue(adapter, amount, custom, 0);
}

OXL_STATUS _OxlQfeAllocateReceiveResourcesPerQueue(OXL_ADAPTER_HANDLE adapter, UINT32 amount, void*, UINT32 queue) {
  QFE_RX_CONTROL_STRUCT* rx = rxOf(adapter, queue);
  if (rx == nullptr) return OXL_BAD_PARAMETER;
  // The default depends on the queue: 64 descriptors for queue 0, 32 for the others.
  if (amount == 0 || amount == 0xFFFFFFFF) amount = queue == 0 ? kDefaultRxDescriptorsQueue0 : kDefaultRxDescriptors;
  if (rx->RxDescVirtual == nullptr) {
    // Above 32 the count is rounded up to a multiple of 32, so 33 becomes 64 and 100 becomes 128.
    // Up to 32 it is taken as given, unlike the transmit ring's rounding to 8.
    const UINT64 rounded = amount > 32 ? (UINT64{amount} + 31) / 32 * 32 : amount;
    rx->RxDescCount = rounded <= QFE_MAX_DESCRIPTORS ? static_cast<UINT32>(rounded) : 0;
    if (rx->RxDescCount != 0) {
      const UINT32 bytes = rx->RxDescCount * kDescriptorBytes;
      rx->RxDescVirtual = dma(adapter, bytes, kRingAlignment, &rx->RxDescPhysical);
      printAddress(kResourceMask, "RX descriptor ring at physical addr: 0x%08X'%08X", rx->RxDescPhysical);
      rx->RxDescStored = _OxlAllocateMemory(bytes, __FILE__, __LINE__);
    }
  }
  if (rx->RxBuffersVirtual == nullptr || rx->RxBuffersPhysical == nullptr) {
    const UINT32 count = rx->RxDescCount;
    if (count != 0) {
      rx->RxBuffersPhysical = hostArray<OXL_PHYSICAL_ADDRESS>(count);
      rx->RxBuffersVirtual = hostArray<void*>(count);
    }
    if (count == 0 || rx->RxBuffersPhysical == nullptr || rx->RxBuffersVirtual == nullptr || rx->RxDescStored == nullptr) {
      OxlMaskedDebugPrint(kResourceMask, "RX buffers count is zero - skipping allocation.");
      freeRxQueue(adapter, *rx);
      return OxlCode(OXL_CODE_NO_MEMORY);
    }
    // Set before the loop because freeRxQueue walks the buffer array by this number; a failure
    // halfway would otherwise leave the buffers already obtained behind.
    rx->RxNumBuffers = count;
    const UINT32 size = poolBufferSize();
    // One buffer for each 16-byte slot, also for a queue with 32-byte descriptors that uses every
    // second one. A later switch of the descriptor type then finds its buffers ready.
    for (UINT32 i = 0; i < count; ++i) {
      rx->RxBuffersVirtual[i] = dma(adapter, size, kRingAlignment, &rx->RxBuffersPhysical[i]);
      if (rx->RxBuffersVirtual[i] == nullptr) {
        OxlMaskedDebugPrint(kResourceMask, "_OxlQfeAllocateReceiveResourcesPerQueue: Rx Buffer Alloc Failed");
        freeRxQueue(adapter, *rx);
        return OxlCode(OXL_CODE_NO_MEMORY);
      }
      OxlKMemset(rx->RxBuffersVirtual[i], 0, size);
    }
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeFreeTransmitResourcesPerQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue) {
  QFE_TX_CONTROL_STRUCT* tx = txOf(adapter, queue);
  qfe_hw* hw = _OxlQfeHw(adapter);
  if (tx == nullptr) return OXL_BAD_PARAMETER;
  // A queue still enabled may still read its ring: it is kept, as a
  // receive ring is.
  if (_OxlQfeIsQueueEnabled(adapter, queue, TRUE)) {
    OxlMaskedDebugPrint(kResourceMask,
                        "Error in _OxlQfeFreeTransmitResourcesPerQueue: Tx queue no %d (global queue index: %d) is "
                        "still enabled. Disable queue prior to freeing its resources. ",
                        static_cast<int>(queue), static_cast<int>(_OxlQfeGetQueueGlobalIndex(adapter, queue)));
    return OxlCode(OXL_CODE_DISABLE_QUEUE_FAILED);
  }
  // The context holds the ring's physical address, so it is cleared while that memory still
  // belongs to the queue. Without host memory cache objects there is no context to clear.
  if (hw->hmc.hmc_obj != nullptr) qfe_clear_lan_tx_queue_context(hw, static_cast<UINT16>(queue));
  freeTxQueue(adapter, *tx);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeFreeReceiveResourcesPerQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue) {
  QFE_RX_CONTROL_STRUCT* rx = rxOf(adapter, queue);
  qfe_hw* hw = _OxlQfeHw(adapter);
  if (rx == nullptr) return OXL_BAD_PARAMETER;
  // The hardware writes received packets into these buffers by itself, so memory freed under a
  // running queue could be overwritten after it has a new owner.
  if (_OxlQfeIsQueueEnabled(adapter, queue, FALSE)) {
    OxlMaskedDebugPrint(kResourceMask,
                        "Error in _OxlQfeFreeReceiveResourcesPerQueue: Rx queue no %d (global queue index: %d) is "
                        "still enabled. Disable queue prior to freeing its resources. ",
                        static_cast<int>(queue), static_cast<int>(_OxlQfeGetQueueGlobalIndex(adapter, queue)));
    return OxlCode(OXL_CODE_DISABLE_QUEUE_FAILED);
  }
  if (hw->hmc.hmc_obj != nullptr) qfe_clear_lan_rx_queue_context(hw, static_cast<UINT16>(queue));
  freeRxQueue(adapter, *rx);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeFreeTransmitResources(OXL_ADAPTER_HANDLE adapter) {
  OXL_QFE_INTERFACE* qfe = qfeOf(adapter);
  if (qfe == nullptr) return OXL_BAD_PARAMETER;
  OXL_STATUS result = OXL_SUCCESS;
  for (UINT32 queue = 0; qfe->TxControl != nullptr && queue < qfe->NumberOfTxQueues; ++queue) {
    // A queue that does not stop is only logged here. The per-queue call below looks at the status
    // bit again, refuses to free such a ring and supplies the error.
    if (_OxlQfeDisableQueue(adapter, queue, kTransmit) != OXL_SUCCESS)
      OxlMaskedDebugPrint(kResourceMask, "Error in _OxlQfeFreeTransmitResources: Could not disable Tx queue no %d",
                          static_cast<int>(queue));
    const OXL_STATUS status = _OxlQfeFreeTransmitResourcesPerQueue(adapter, queue);
    // One failing queue does not end the loop, so the rings of the others are still given back.
    // With several failures the last one is returned.
    if (status != OXL_SUCCESS) result = status;
  }
  _OxlFreeTransmitBuffers(adapter);
  return result;
}

OXL_STATUS _OxlQfeFreeReceiveResources(OXL_ADAPTER_HANDLE adapter) {
  OXL_QFE_INTERFACE* qfe = qfeOf(adapter);
  // Having nothing to free is a success here, even without an interface; the transmit counterpart
  // calls a missing interface a bad parameter.
  if (qfe == nullptr || qfe->RxControl == nullptr || qfe->NumberOfRxQueues == 0) return OXL_SUCCESS;
  OXL_STATUS result = OXL_SUCCESS;
  for (UINT32 queue = 0; queue < qfe->NumberOfRxQueues; ++queue) {
    // The ring is freed only after a successful stop. A queue that does not stop keeps its ring
    // and buffers, and the loop goes on with the next one.
    if (_OxlQfeDisableQueue(adapter, queue, kReceive) == OXL_SUCCESS) {
      _OxlQfeFreeReceiveResourcesPerQueue(adapter, queue);
      continue;
    }
    OxlMaskedDebugPrint(kResourceMask, "Error in _OxlQfeFreeReceiveResources: Could not disable Rx queue no %d",
                        static_cast<int>(queue));
    result = OxlCode(OXL_CODE_DISABLE_QUEUE_FAILED);
  }
  return result;
}

OXL_STATUS _OxlQfeMoveAndSetupRxResourcesToQueue(OXL_ADAPTER_HANDLE adapter, UINT32 allocateQueue,
                                                 UINT32 releaseQueue) {
  OXL_QFE_INTERFACE* qfe = qfeOf(adapter);
  if (qfe == nullptr) return OXL_BAD_PARAMETER;
  QFE_RX_CONTROL_STRUCT* target = rxOf(adapter, allocateQueue);
  if (target == nullptr) return OXL_SUCCESS;
  QFE_RX_CONTROL_STRUCT* source = rxOf(adapter, releaseQueue);
  if (source == nullptr) return OXL_BAD_PARAMETER;
  // With the same queue named twice there is nothing to move; its buffers are cleared and it is
  // set up again in place.
  if (target != source) {
    // The released queue gives up its ring, so it must have stopped reading
    // it; a target with a ring of its own gives that back first.
    OXL_STATUS status = _OxlQfeDisableQueue(adapter, releaseQueue, kReceive);
    if (status == OXL_SUCCESS && target->RxDescVirtual != nullptr)
      status = _OxlQfeFreeReceiveResourcesPerQueue(adapter, allocateQueue);
    // Nothing has moved up to here, so after a failure each ring still has its old owner, though
    // the released queue may already be stopped. After this point the structure is copied and the
    // source blanked, so that the pointers have one owner and cannot be freed twice.
    if (status != OXL_SUCCESS) return status;
    *target = *source;
    *source = QFE_RX_CONTROL_STRUCT{};
  }
  bool moved = target->RxBuffersVirtual != nullptr && target->RxBuffersPhysical != nullptr && target->RxNumBuffers != 0;
  if (!moved) OxlMaskedDebugPrint(kResourceMask, "RX buffers count is zero - skipping allocation.");
  for (UINT32 i = 0; moved && i < target->RxNumBuffers; ++i) {
    if (target->RxBuffersVirtual[i] == nullptr) {
      OxlMaskedDebugPrint(kResourceMask, "OxlQfeAllocateReceiveResources: Rx Buffer Alloc Failed");
      moved = false;
      break;
    }
    OxlKMemset(target->RxBuffersVirtual[i], 0, poolBufferSize());
  }
  // The target owns the moved resources by now, so they are released through it, and it is left
  // blank for a new allocation.
  if (!moved) {
    freeRxQueue(adapter, *target);
    *target = QFE_RX_CONTROL_STRUCT{};
    return OxlCode(OXL_CODE_NO_MEMORY);
  }
  // Receiving follows the ring to its new queue. The set-up after it is needed because the
  // context, the tail register and the enable register belong to a queue number and do not move
  // with the memory.
  qfe->CurrentRxQueue = allocateQueue;
  return _OxlQfeSetupReceiveStructuresPerQueue(adapter, allocateQueue);
}

OXL_STATUS _OxlQfeGetTxResourceAllocationAmount(OXL_ADAPTER_HANDLE adapter, UINT32* count) {
  if (count == nullptr) return OXL_BAD_PARAMETER;
  // Answers for the current transmit queue only. The count is zeroed before the ring is looked
  // for, so the caller reads 0 together with "resource unavailable".
  QFE_TX_CONTROL_STRUCT* tx = txOf(adapter, _OxlQfeGetCurrentTxQueue(adapter));
  *count = 0;
  if (tx == nullptr || tx->TxDescVirtual == nullptr) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  *count = tx->TxDescCount;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeGetRxResourceAllocationAmount(OXL_ADAPTER_HANDLE adapter, UINT32* count) {
  if (count == nullptr) return OXL_BAD_PARAMETER;
  QFE_RX_CONTROL_STRUCT* rx = rxOf(adapter, _OxlQfeGetCurrentRxQueue(adapter));
  *count = 0;
  if (rx == nullptr || rx->RxDescVirtual == nullptr) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  *count = rx->RxDescCount;
  return OXL_SUCCESS;
}

UINT32 _OxlQfeGetSupportedResourceMethods(OXL_ADAPTER_HANDLE, BOOLEAN transmit) {
  // Head write-back exists for transmit only. _OxlQfeSetResourceCalculationMethod refuses it for
  // receive, so the two functions must change together.
  return transmit ? OXL_RESOURCE_WRITEBACK | OXL_RESOURCE_HEAD_WRITEBACK : OXL_RESOURCE_WRITEBACK;
}

OXL_STATUS _OxlQfeSetResourceCalculationMethod(OXL_ADAPTER_HANDLE adapter, OXL_RESOURCE_METHOD method,
                                               BOOLEAN transmit) {
  const char* direction = transmit ? "transmit" : "receive";
  // Picks the direction's field once. It is written only after the switch has accepted the method,
  // so a refused call leaves the old method in force.
  OXL_RESOURCE_METHOD& stored = transmit ? adapter->TxResourceMethod : adapter->RxResourceMethod;
  switch (method) {
    case OXL_RESOURCE_DEFAULT:
      OxlMaskedDebugPrint(kStartupMask, "Setting %s resource calculation method to default", direction);
      break;
    case OXL_RESOURCE_WRITEBACK:
      OxlMaskedDebugPrint(kStartupMask, "Setting %s resource calculation method to descriptor writeback", direction);
      break;
    case OXL_RESOURCE_HEAD_WRITEBACK:
      if (!transmit) return OXL_BAD_PARAMETER;
      OxlMaskedDebugPrint(kStartupMask, "Setting %s resource calculation method to head writeback", direction);
      break;
    default:
      return OXL_BAD_PARAMETER;
  }
  stored = method;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeSetRxDescriptorType(OXL_ADAPTER_HANDLE adapter, OXL_DESCRIPTOR_TYPE type) {
  OXL_QFE_INTERFACE* qfe = qfeOf(adapter);
  if (qfe == nullptr || type > OXL_DESC_ADVANCED || qfe->RxControl == nullptr || qfe->NumberOfRxQueues == 0)
    return OXL_BAD_PARAMETER;
  for (UINT32 queue = 0; queue < qfe->NumberOfRxQueues; ++queue) {
    QFE_RX_CONTROL_STRUCT& rx = qfe->RxControl[queue];
    // Queues that already have the type are left alone, so repeating a call does not reset their
    // rings or lose their read position.
    if (rx.DescriptorType == type) continue;
    OxlMaskedDebugPrint(kStartupMask, "Setting descriptor type %d in queue %d", static_cast<int>(type),
                        static_cast<int>(queue));
    rx.DescriptorType = type;
    // The stride, the descriptor count and the buffer step change with the type, so an existing
    // ring is written anew and its context rebuilt. A queue without a ring just remembers the type
    // for its set-up.
    if (rx.RxDescVirtual != nullptr) _OxlQfeSetupReceiveStructuresPerQueue(adapter, queue);
  }
  return OXL_SUCCESS;
}

OXL_DESCRIPTOR_TYPE _OxlQfeGetRxDescriptorType(OXL_ADAPTER_HANDLE adapter) {
  const UINT32 queue = _OxlQfeGetCurrentRxQueue(adapter);
  QFE_RX_CONTROL_STRUCT* rx = rxOf(adapter, queue);
  const OXL_DESCRIPTOR_TYPE type = rx != nullptr ? rx->DescriptorType : OXL_DESC_LEGACY;
  OxlMaskedDebugPrint(kStartupMask, "Getting RX descriptor type %d for queue %d", static_cast<int>(type),
                      static_cast<int>(queue));
  return type;
}

UINT32 _OxlQfeCalculateMaxPacketSize(OXL_ADAPTER_HANDLE adapter) {
  // Stored as well as returned: the receive path takes MaxPacketSize as a bound for its copy and
  // calls this function itself while the field is still 0.
  adapter->MaxPacketSize = poolBufferSize();
  return adapter->MaxPacketSize;
}

// ---- Set-up

OXL_STATUS _OxlQfeSetupTransmitStructuresPerQueue(OXL_ADAPTER_HANDLE adapter, QFE_TX_CONTROL_STRUCT* tx,
                                                  UINT32 queue) {
  OXL_QFE_INTERFACE* qfe = qfeOf(adapter);
  if (qfe == nullptr || tx == nullptr) return OXL_BAD_PARAMETER;
  if (tx->TxDescVirtual == nullptr) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  qfe_hw* hw = &qfe->Shared;
  // Zeroed slots are what the write-back count takes for free ones, so a fresh ring of 64 reports
  // 63 available.
  OxlKMemset(tx->TxDescVirtual, 0, tx->TxDescCount * kDescriptorBytes);
  // The function's index goes in above the two low bits: index 3 writes 14. It is written before
  // the queue is enabled.
  qfe_wr32(hw, QFE_QTX_CTL + 4 * queue, qfe->PFIndex * 4 + 2);
  tx->TxNextAvailDesc = 0;
  tx->TxNumDescAvail = tx->TxDescCount;
  std::fill_n(tx->BufferIndex, tx->TxDescCount, kNoBuffer);
  tx->TxOldestUsedDesc = 0;
  tx->TailOffset = 0;
  qfe_hmc_obj_txq context{};
  context.new_context = 1;
  context.head = 0;
  // In units of 128 bytes: a ring at 0x12345000 is given as 0x2468A0.
  context.base = tx->TxDescPhysical >> 7;
  context.qlen = static_cast<UINT16>(tx->TxDescCount);
  context.qena_req = 1;
  context.qena_stat = 1;
  context.rdylist = qfe->VsiCtx.info.qs_handle[0];
  context.timesync_ena = (adapter->OffloadInfo.EnabledOffload & OXL_OFFLOAD_TIMESYNC) != 0 ? 1 : 0;
  // The method is read at set-up time only. Choosing head write-back later changes how free slots
  // are counted, but the hardware starts to write the head word only after the queue is set up
  // again.
  if (adapter->TxResourceMethod == OXL_RESOURCE_HEAD_WRITEBACK) {
    OxlMaskedDebugPrint(kStartupMask, "Turning on head write-back feature.");
    context.head_wb_ena = 1;
    context.head_wb_addr = tx->TxHeadPhysical;
  }
  // The context lives in the function's own area of the host memory cache,
  // which holds its queues by their own numbers.
  const auto index = static_cast<UINT16>(queue);
  OXL_STATUS status = OXL_SUCCESS;
  // The old context is cleared before the new one is written, so no field of an earlier set-up
  // survives. The second call is skipped when the first one fails.
  if (qfe_clear_lan_tx_queue_context(hw, index) != QFE_SUCCESS ||
      qfe_set_lan_tx_queue_context(hw, index, &context) != QFE_SUCCESS)
    status = OxlCode(OXL_CODE_CONFIGURATION_FAILED);
  _OxlQfeEnableQueue(adapter, queue, kTransmit);
  return status;
}

OXL_STATUS _OxlQfeSetupTransmitStructures(OXL_ADAPTER_HANDLE adapter) {
  OXL_QFE_INTERFACE* qfe = qfeOf(adapter);
  if (qfe == nullptr || qfe->TxControl == nullptr) return OXL_BAD_PARAMETER;
  OXL_STATUS status = OXL_SUCCESS;
  // Queues whose ring was never allocated are passed over: the per-queue function returns before
  // it touches a register.
  for (UINT32 queue = 0; queue < qfe->NumberOfTxQueues; ++queue)
    status = _OxlQfeSetupTransmitStructuresPerQueue(adapter, &qfe->TxControl[queue], queue);
  return status;
}

OXL_STATUS _OxlQfeSetupReceiveStructuresPerQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue) {
  OXL_QFE_INTERFACE* qfe = qfeOf(adapter);
  QFE_RX_CONTROL_STRUCT* rx = rxOf(adapter, queue);
  if (qfe == nullptr || rx == nullptr) return OXL_BAD_PARAMETER;
  if (rx->RxDescVirtual == nullptr) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  qfe_hw* hw = &qfe->Shared;
  rx->RxDescDoneCount = 0;
  const RxGeometry g = geometryOf(*rx);
  // Each descriptor gets its buffer address before the queue is enabled, since the hardware may
  // use the ring from that moment on.
  for (UINT32 n = 0; n < g.count; ++n) writeReadFormat(*rx, g, n);
  std::memset(rx->RxDescStored, 0, rx->RxDescCount * kDescriptorBytes);
  const UINT32 bufferSize = poolBufferSize();
  qfe_hmc_obj_rxq context{};
  context.head = 0;
  // Counted in descriptors and not in 16-byte slots: a ring of 64 slots with 32-byte descriptors
  // has a length of 32.
  context.qlen = static_cast<UINT16>(g.count);
  context.base = rx->RxDescPhysical >> 7;
  // Also in units of 128 bytes: a 2048-byte buffer is given as 16. It must describe the buffers as
  // they were allocated, hence the shared size function.
  context.dbuff = static_cast<UINT8>(bufferSize >> 7);
  context.hbuff = 0;
  context.dtype = 0;
  context.dsize = rx->DescriptorType == OXL_DESC_ADVANCED ? 1 : 0;
  context.crcstrip = 1;
  context.fc_ena = 0;
  context.hsplit_0 = 0;
  // A packet may spread over up to five buffers: with buffers of 2048 bytes the limit is 10240.
  context.rxmax = static_cast<UINT16>(5 * bufferSize);
  context.lrxqthresh = 0;
  const auto index = static_cast<UINT16>(queue);
  qfe_clear_lan_rx_queue_context(hw, index);
  qfe_set_lan_rx_queue_context(hw, index, &context);
  // The tail stops one descriptor short of the full ring: 63 for a ring of 64. It is set before
  // the queue is enabled, so the hardware finds descriptors as soon as it starts.
  rx->TailOffset = g.count - 1;
  qfe_wr32(hw, QFE_QRX_TAIL + 4 * queue, 0);
  qfe_wr32(hw, QFE_QRX_TAIL + 4 * queue, rx->TailOffset);
  const OXL_STATUS status = _OxlQfeEnableQueue(adapter, queue, kReceive);
  // Software starts reading at the first descriptor, which is where the hardware, told head 0 in
  // the context, begins to fill.
  rx->RxDescTailIndex = 0;
  return status;
}

OXL_STATUS _OxlQfeSetupReceiveStructures(OXL_ADAPTER_HANDLE adapter) {
  // Sets up queue 0 alone, the one queue that _OxlQfeAllocateReceiveResources allocates. Others
  // are set up when they are selected, or when a ring is moved to them.
  return _OxlQfeSetupReceiveStructuresPerQueue(adapter, 0);
}

OXL_STATUS _OxlQfeSetupTxRxResources(OXL_ADAPTER_HANDLE adapter) {
  _OxlQfeSetupTransmitStructures(adapter);
  _OxlQfeSetupReceiveStructures(adapter);
  return OXL_SUCCESS;
}

// ---- Current queue

OXL_STATUS _OxlQfeSetCurrentTxQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue) {
  OXL_QFE_INTERFACE* qfe = qfeOf(adapter);
  QFE_TX_CONTROL_STRUCT* tx = txOf(adapter, queue);
  if (qfe == nullptr || tx == nullptr) return OXL_BAD_PARAMETER;
  qfe->CurrentTxQueue = queue;
  OXL_STATUS status = OXL_BAD_PARAMETER;
  // The first selection of a queue builds it: 0xFFFFFFFF asks for the default 32 descriptors, and
  // the set-up then enables the queue.
  if (tx->TxDescVirtual == nullptr) {
    status = _OxlQfeAllocateTransmitResourcesPerQueue(adapter, 0xFFFFFFFF, nullptr, queue);
    if (status == OXL_SUCCESS) _OxlQfeSetupTransmitStructuresPerQueue(adapter, tx, queue);
  }
  if (OxlIsQueueEnabled(adapter, queue, TRUE)) return status;
  // A queue that has a ring but is stopped is only started again. Its descriptors, positions and
  // context stay as they were.
  return _OxlQfeEnableQueue(adapter, queue, kTransmit);
}

OXL_STATUS _OxlQfeSetCurrentRxQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue) {
  OXL_QFE_INTERFACE* qfe = qfeOf(adapter);
  QFE_RX_CONTROL_STRUCT* rx = rxOf(adapter, queue);
  if (qfe == nullptr || rx == nullptr) return OXL_BAD_PARAMETER;
  qfe->CurrentRxQueue = queue;
  OXL_STATUS status = OXL_BAD_PARAMETER;
  // Works as for transmit: a queue without a ring gets the default number of descriptors, 64 for
  // queue 0 and 32 for another, and is set up before use.
  if (rx->RxDescVirtual == nullptr) {
    status = _OxlQfeAllocateReceiveResourcesPerQueue(adapter, 0xFFFFFFFF, nullptr, queue);
    if (status == OXL_SUCCESS) _OxlQfeSetupReceiveStructuresPerQueue(adapter, queue);
  }
  if (OxlIsQueueEnabled(adapter, queue, FALSE)) return status;
  return _OxlQfeEnableQueue(adapter, queue, kReceive);
}

// ---- Transmit

OXL_STATUS _OxlQfeSetupChecksumOffloadInDesc(OXL_ADAPTER_HANDLE adapter, OXL_GENERIC_DESCRIPTOR* data) {
  // Passes the full enabled set. The segmentation path passes a narrowed set instead, and the
  // shared helper leaves the adapter's setting alone in both cases.
  return checksumFields(adapter, adapter->OffloadInfo.EnabledOffload, data);
}

OXL_STATUS _OxlQfeSetupHwOffloadInDesc(OXL_ADAPTER_HANDLE adapter, OXL_GENERIC_DESCRIPTOR* data,
                                       OXL_GENERIC_DESCRIPTOR* context, BOOLEAN* contextUsed) {
  // Set before anything is decided, so once offloads are tried the caller sends a context
  // descriptor ahead of the data, for plain checksums as well as for segmentation.
  if (contextUsed != nullptr) *contextUsed = TRUE;
  const OXL_OFFLOAD_CAPABILITIES enabled = adapter->OffloadInfo.EnabledOffload;
  const OXL_PACKET_CONTEXT_INFO& packet = adapter->PacketContextInfo;
  if ((enabled & OXL_OFFLOAD_TSO) && (packet.PacketType & 0x10)) {
    // A segmented packet needs both descriptors: checksum fields in the data descriptor and the
    // segmentation request in the context. If either cannot be filled, the packet is refused.
    if (checksumFields(adapter, segmentChecksums(*adapter), data) != OXL_SUCCESS || context == nullptr)
      return OXL_BAD_PARAMETER;
    context->HighPart.QuadWord |= kSegment | kSegmentFlag | UINT64{packet.PayLength} << 30;
    return OXL_SUCCESS;
  }
  if (enabled & kTxChecksums) return _OxlQfeSetupChecksumOffloadInDesc(adapter, data);
  // With neither segmentation nor a transmit checksum to apply, this status makes
  // _OxlQfeTransmitDataOnQueue give up before it has written a descriptor.
  return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
}

OXL_STATUS _OxlQfeTransmitDataOnQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue, void* data, UINT32 length,
                                      UINT32* flags) {
  OXL_QFE_INTERFACE* qfe = qfeOf(adapter);
  if (qfe == nullptr || txOf(adapter, queue) == nullptr) return OXL_BAD_PARAMETER;
  OXL_GENERIC_DESCRIPTOR dataDesc{};
  UINT64& command = dataDesc.HighPart.QuadWord;
  command = kInsertCrc;
  // These two methods find finished slots by the done mark in the descriptor, so the hardware must
  // be asked to write it. With head write-back the head word tells the same.
  if (adapter->TxResourceMethod == OXL_RESOURCE_DEFAULT || adapter->TxResourceMethod == OXL_RESOURCE_WRITEBACK)
    command |= kReportStatus;
  // No flags means a whole packet in one piece. A caller that sends a packet in several pieces
  // passes flags and sets bit 0 on the last one.
  if (flags == nullptr || (*flags & 0x1)) command |= kEndOfPacket;
  // Bit 2 asks for tag insertion, and the upper half of the flags is the tag. Flags of 0x00640005
  // send tag 100 on the last piece of a packet.
  if (flags != nullptr && (*flags & 0x4)) command |= kInsertTag | UINT64{*flags >> 16} << 48;
  // Context descriptors carry no buffer: they are of the context type.
  OXL_GENERIC_DESCRIPTOR context{};
  context.HighPart.QuadWord = kTypeContext;
  BOOLEAN contextUsed = FALSE;
  // Offloads need an enabled set and a described packet. With a packet type of 0 the data goes out
  // plain, even while offloads are enabled.
  if (adapter->OffloadInfo.EnabledOffload != 0 && adapter->PacketContextInfo.PacketType != 0) {
    adapter->PacketContextInfo.UpdatedContext = FALSE;
    OXL_STATUS status = _OxlQfeSetupHwOffloadInDesc(adapter, &dataDesc, &context, &contextUsed);
    if (status != OXL_SUCCESS) {
      OxlMaskedDebugPrint(kOffloadMask, "ERROR: Failed to configure offloads.");
      return status;
    }
  }
  if (qfe->IsVsiLbEnabled) {
    // Segmentation and VSI loopback both need the context descriptor for their own command, so a
    // packet that asks for both is refused before anything reaches the ring.
    if (context.HighPart.QuadWord & kSegment) {
      OxlMaskedDebugPrint(0, "ERROR: TSO Offload is mutually exclusive with VSI Loopback.");
      return OXL_BAD_PARAMETER;
    }
    context.HighPart.QuadWord |= kSwitchToVsi | UINT64{qfe->VsiSeid} << kVsiShift;
  }
  // The context applies to the data that follows, so it takes the slot right before the data
  // descriptor. Nothing else may be queued between the two calls.
  if (contextUsed || qfe->IsVsiLbEnabled) {
    OXL_STATUS status = _OxlQfeTransmitDescriptorOnQueue(adapter, queue, &context);
    if (status != OXL_SUCCESS) {
      OxlMaskedDebugPrint(kDataMask, "ERROR: Failed to trensmit context descriptor.");
      return status;
    }
  }
  return OxlTransmitDataAndDescriptorOnQueue(adapter, queue, data, length, flags, &dataDesc);
}

OXL_STATUS _OxlQfeTransmitDescriptorOnQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue, void* descriptor) {
  // Without data the descriptor goes out as the caller built it: no pool buffer is taken, and its
  // address and size are left alone.
  return OxlTransmitDataAndDescriptorOnQueue(adapter, queue, nullptr, 0, nullptr, descriptor);
}

OXL_STATUS _OxlQfeTransmitDataAndDescriptorOnQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue, void* data,
                                                   UINT32 length, UINT32*, void* descriptor) {
  QFE_TX_CONTROL_STRUCT* tx = txOf(adapter, queue);
  if (tx == nullptr || descriptor == nullptr) return OXL_BAD_PARAMETER;
  if (tx->TxDescVirtual == nullptr) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  Desc desc;
  // Works on a copy, so the buffer address and the size filled in below do not appear in the
  // caller's descriptor.
  std::memcpy(&desc, descriptor, sizeof desc);
  // A context descriptor has no address field to fill, so data passed along with one is not sent.
  const bool carriesBuffer = (desc.q1 & kTypeMask) != kTypeContext;
  const bool withData = carriesBuffer && data != nullptr;
  // The data goes into one pool buffer: none takes more.
  if (withData && length > adapter->TxControl.Size) return OxlCode(OXL_CODE_PACKET_TOO_LARGE);
  UINT32 free = 0;
  // Counting is also what reclaims finished slots: it releases their buffers, so buffers become
  // free again without a separate clean-up call.
  const OXL_STATUS counted = data != nullptr ? _OxlGetTransmitResourceCountOnQueue(adapter, queue, &free)
                                             : _OxlQfeGetTransmitDescriptorCountOnQueue(adapter, queue, &free);
  if (counted != OXL_SUCCESS) return counted;
  tx->TxNumDescAvail = free;
  // Keeps slots in reserve: with 3 free, only a descriptor that ends a packet is accepted, while
  // from 4 on any is. A packet that has begun can thus still be finished on a nearly full ring.
  if (free < 3 || (free == 3 && (desc.q1 & kEndOfPacket) == 0)) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  if (withData) {
    const UINT32 buffer = _OxlGetNextAvailableTransmitBuffer(adapter, queue);
    if (buffer == kNoBuffer) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
    // Ties the buffer to the slot. This entry is how the confirming and counting functions later
    // find the buffer to release.
    tx->BufferIndex[tx->TxNextAvailDesc] = buffer;
    const OXL_TX_BUFFER& pool = adapter->TxControl.Buffers[buffer];
    OxlUtoKMemcpy(pool.VirtualAddress, data, length);
    desc.q0 = pool.PhysicalAddress;
    // The length goes in at bit 34: 60 bytes add 0xF000000000.
    desc.q1 |= (UINT64{length} & kSizeMask) << kSizeShift;
  }
  writeDesc(tx->TxDescVirtual, tx->TxNextAvailDesc, desc);
  tx->TxNextAvailDesc = (tx->TxNextAvailDesc + 1) % tx->TxDescCount;
  // The tail names the slot after the last valid one, and writing it lets the hardware go. It must
  // follow the descriptor write, or a half-written slot could be fetched.
  qfe_wr32(_OxlQfeHw(adapter), QFE_QTX_TAIL + 4 * queue, tx->TxNextAvailDesc);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeConfirmTransmit(OXL_ADAPTER_HANDLE adapter, QFE_TX_CONTROL_STRUCT* tx, UINT32 timeout,
                                  UINT32 queue) {
  const OXL_STATUS timedOut = OxlCode(OXL_CODE_TRANSMIT_TIMEOUT);
  if (tx == nullptr || tx->TxDescVirtual == nullptr) return timedOut;
  // The slot written last lies just before the next free one; when that is slot 0, it is the last
  // slot of the ring.
  const UINT32 last = tx->TxNextAvailDesc == 0 ? tx->TxDescCount - 1 : tx->TxNextAvailDesc - 1;
  const UINT32 tail = qfe_rd32(_OxlQfeHw(adapter), QFE_QTX_TAIL + 4 * queue);
  const bool headWriteBack = adapter->TxResourceMethod == OXL_RESOURCE_HEAD_WRITEBACK;
  // The timeout counts attempts with a microsecond between them, not exact time. With 0 nothing is
  // looked at and the answer is the timeout status.
  for (UINT32 attempt = 0; attempt < timeout; ++attempt) {
    // With head write-back the transmit is done once the head has caught up with the tail as read
    // on entry; otherwise the last descriptor must carry the done type.
    const bool done = headWriteBack ? readTxHead(*tx) == tail
                                    : (readDesc(tx->TxDescVirtual, last).q1 & kTypeMask) == kTypeDone;
    if (done) {
      // Releases the buffer of the last slot only. Those of earlier slots are given back when free
      // descriptors are counted next.
      _OxlReleaseTransmitBufferAt(adapter, &tx->BufferIndex[last], queue);
      return OXL_SUCCESS;
    }
    OxlDelayMicroseconds(1);
  }
  return timedOut;
}

OXL_STATUS _OxlQfeTransmitDataOnQueueAndConfirm(OXL_ADAPTER_HANDLE adapter, UINT32 queue, void* data, UINT32 length,
                                                UINT32 timeout, UINT32* flags) {
  OXL_STATUS status = _OxlQfeTransmitDataOnQueue(adapter, queue, data, length, flags);
  if (status != OXL_SUCCESS) return status;
  return _OxlQfeConfirmTransmit(adapter, txOf(adapter, queue), timeout, queue);
}

OXL_STATUS _OxlQfeTransmitDataAndDescOnQueueAndConfirm(OXL_ADAPTER_HANDLE adapter, UINT32 queue, void* data,
                                                       UINT32 length, UINT32 timeout, UINT32* flags,
                                                       void* descriptor) {
  OXL_STATUS status = _OxlQfeTransmitDataAndDescriptorOnQueue(adapter, queue, data, length, flags, descriptor);
  if (status != OXL_SUCCESS) return status;
  return _OxlQfeConfirmTransmit(adapter, txOf(adapter, queue), timeout, queue);
}

OXL_STATUS _OxlQfeGetTransmitDescriptorCountOnQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue, UINT32* count) {
  QFE_TX_CONTROL_STRUCT* tx = txOf(adapter, queue);
  if (tx == nullptr || count == nullptr) return OXL_BAD_PARAMETER;
  if (tx->TxDescVirtual == nullptr) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  const UINT32 ring = tx->TxDescCount;
  UINT32 free = 0;
  if (adapter->TxResourceMethod == OXL_RESOURCE_HEAD_WRITEBACK) {
    OxlMaskedDebugPrint(kDataMask, "Using Head-Writeback to calculate TX resource count");
    const UINT32 head = readTxHead(*tx);
    // A head outside the ring cannot be used for arithmetic, so the count stays 0 and senders see
    // a full ring until a sensible value arrives.
    if (head >= ring) {
      OxlMaskedDebugPrint(kDataMask, "Invalid value read from head writeback: Head = 0x%X, Descriptor count = 0x%X",
                          head, ring);
    } else if (UINT32 tail = 0; !readTxTail(_OxlQfeHw(adapter), *tx, queue, &tail)) {
      // A tail off the ring would make the free count wrap: none is free.
      OxlMaskedDebugPrint(kDataMask, "Invalid value read from tail: Tail = 0x%X, Descriptor count = 0x%X", tail,
                          ring);
    } else {
      // The slots from tail up to head are free, less one. With a ring of 64, head 10 and tail 5
      // leave 4 free.
      if (tail < head) {
        free = head - tail - 1;
        OxlMaskedDebugPrint(kDataMask, "Head > Tail. Tail = %d, Head = %d, Count = %d, returning %d resources",
                            static_cast<int>(tail), static_cast<int>(head), static_cast<int>(ring),
                            static_cast<int>(free));
      } else {
        // Here the free part wraps round the end: head 5 and tail 10 in a ring of 64 give 5 + 64 -
        // 10 - 1 = 58. Equal values mean an idle ring with 63 free; the slot held back keeps a
        // full ring from looking the same.
        free = head + ring - tail - 1;
        OxlMaskedDebugPrint(kDataMask, "Tail >= Head. Tail = %d, Head = %d, Count = %d, returning %d resources",
                            static_cast<int>(tail), static_cast<int>(head), static_cast<int>(ring),
                            static_cast<int>(free));
      }
      // Goes backwards from the head over slots the hardware is finished with and releases their
      // buffers. It ends at the first slot without a buffer, and the free count as bound keeps it
      // from reaching slots still in flight.
      UINT32 index = head;
      for (UINT32 n = 0; n < free; ++n) {
        index = index == 0 ? ring - 1 : index - 1;
        if (tx->BufferIndex[index] == kNoBuffer) break;
        _OxlReleaseTransmitBufferAt(adapter, &tx->BufferIndex[index], queue);
      }
    }
  } else {
    OxlMaskedDebugPrint(kDataMask, "Using Writeback for TX resource count");
    UINT32 walked = 0;
    // Starts at the next slot to be written, because in a used ring that is the oldest one, and
    // goes on until a slot is still pending or the whole ring has been seen.
    for (UINT32 index = tx->TxNextAvailDesc; walked < ring; index = (index + 1) % ring) {
      const Desc d = readDesc(tx->TxDescVirtual, index);
      const UINT64 type = d.q1 & kTypeMask;
      if (type == kTypeDone) {
        _OxlReleaseTransmitBufferAt(adapter, &tx->BufferIndex[index], queue);
      } else if (!(d.q0 == 0 && d.q1 == 0) && type != kTypeContext) {
        OxlMaskedDebugPrint(kDataMask,
                            "Desc index %d not clean,                                                 TX resources "
                            "available: %d, 0x%08x'0x%08x 0x%08x'0x%08x",
                            static_cast<int>(index), static_cast<int>(walked), static_cast<UINT32>(d.q0 >> 32),
                            static_cast<UINT32>(d.q0), static_cast<UINT32>(d.q1 >> 32), static_cast<UINT32>(d.q1));
        break;
      }
      ++walked;
    }
    // One slot is held back here too: a ring found entirely free, 64 slots, reports 63.
    free = walked == 0 ? 0 : walked - 1;
  }
  OxlMaskedDebugPrint(kDataMask, "%d TX resources available", static_cast<int>(free));
  tx->TxNumDescAvail = free;
  *count = free;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeLoadPackets(OXL_ADAPTER_HANDLE adapter, UINT32 queue, void* data, UINT32 bufferSize,
                              UINT32 packetSize, UINT32* packetCount) {
  OXL_QFE_INTERFACE* qfe = qfeOf(adapter);
  QFE_TX_CONTROL_STRUCT* tx = txOf(adapter, queue);
  if (qfe == nullptr || tx == nullptr || data == nullptr || packetCount == nullptr || packetSize == 0)
    return OXL_BAD_PARAMETER;
  if (tx->TxDescVirtual == nullptr) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  if (packetSize > adapter->TxControl.Size) return OxlCode(OXL_CODE_PACKET_TOO_LARGE);
  // Only whole packets count: a buffer of 1000 bytes with packets of 300 holds three, and the last
  // 100 bytes are not sent.
  const UINT32 packets = bufferSize / packetSize;
  UINT32 available = 0;
  OxlGetTransmitResourceCountOnQueue(adapter, queue, &available);
  if (packets == 0) return OXL_BAD_PARAMETER;
  if (available == 0) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  UINT32* loaded = hostArray<UINT32>(packets);
  if (loaded == nullptr) return OxlCode(OXL_CODE_NO_MEMORY);
  const bool vsiLoopback = qfe->IsVsiLbEnabled;
  // This value asks for the whole ring to be filled, whatever is free at the moment. Any other
  // count is limited to the free resources.
  if (*packetCount == 0xFFFFFFFF) {
    *packetCount = tx->TxDescCount;
  } else {
    *packetCount = std::min(*packetCount, available);
    // In loopback each packet takes two slots, a context and its data. Rounding 7 down to 6 avoids
    // a context without data at the end.
    if (vsiLoopback) *packetCount &= ~1u;
  }
  UINT32 buffers = 0;
  // Each packet is copied once into a pool buffer of its own. Running out of buffers is no failure
  // as long as one was obtained: the loaded ones are then repeated.
  for (; buffers < packets; ++buffers) {
    const UINT32 index = _OxlGetNextAvailableTransmitBuffer(adapter, queue);
    if (index == kNoBuffer) break;
    loaded[buffers] = index;
    OxlUtoKMemcpy(adapter->TxControl.Buffers[index].VirtualAddress,
                  static_cast<const UINT8*>(data) + UINT64{buffers} * packetSize, packetSize);
  }
  if (buffers == 0) {
    OxlMaskedDebugPrint(kDataMask, "Not enough buffers (%d) to transmit any of the requested packets (%d)", 0,
                        static_cast<int>(packets));
    freeHost(&loaded);
    return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  }
  if (buffers < packets)
    OxlMaskedDebugPrint(kDataMask,
                        "Not enough buffers (%d) to transmit all packets (%d).Only pakets that have assigned buffer "
                        "will be transmited",
                        static_cast<int>(buffers), static_cast<int>(packets));
  UINT32 tail = 0;
  // No slot refers to the loaded buffers yet, so after a failure here they have to be released by
  // hand.
  if (!readTxTail(_OxlQfeHw(adapter), *tx, queue, &tail)) {
    for (UINT32 i = 0; i < buffers; ++i) _OxlReleaseTransmitBufferAt(adapter, &loaded[i], queue);
    freeHost(&loaded);
    return OxlCode(OXL_CODE_HARDWARE_FAILURE);
  }
  // 0x70 is end of packet, status report and CRC insertion together: each descriptor is a whole
  // packet. The address is filled in per slot.
  Desc dataTemplate{0, 0x70 | (UINT64{packetSize} & kSizeMask) << kSizeShift};
  Desc contextTemplate{0, kTypeContext | kSwitchToVsi | UINT64{qfe->VsiSeid} << kVsiShift};
  auto* cache = static_cast<Desc*>(tx->TxDescCache);
  UINT32 next = 0;  // the loaded buffer the next data descriptor takes
  UINT32 uses = 0;
  // Fills the host copy only; the hardware sees nothing before _OxlQfeTransmitPackets copies it to
  // the ring. Both start at the hardware's tail, so no other transmit on this queue may come in
  // between.
  for (UINT32 entry = 0; entry < *packetCount; ++entry) {
    const UINT32 index = (tail + entry) % tx->TxDescCount;
    if (vsiLoopback && entry % 2 == 0) {
      cache[index] = contextTemplate;
      tx->BufferIndex[index] = kNoBuffer;
      continue;
    }
    const UINT32 buffer = loaded[next];
    // Buffers repeat when there are more descriptors than packets. With 3 buffers and 8 data
    // descriptors the order is 0, 1, 2, 0, 1, 2, 0, 1. The first round uses the reference each
    // buffer came with; each later use adds one, because every slot releases its buffer once.
    if (uses >= buffers) _OxlIncrementTransmitBufferReferenceAt(adapter, buffer, queue);
    ++uses;
    next = (next + 1) % buffers;
    OxlMaskedDebugPrint(kDataMask, "Copying buffer offset %d to descriptor index %d for packetsize %d",
                        static_cast<int>(buffer), static_cast<int>(index), static_cast<int>(packetSize));
    tx->BufferIndex[index] = buffer;
    cache[index] = dataTemplate;
    cache[index].q0 = adapter->TxControl.Buffers[buffer].PhysicalAddress;
  }
  freeHost(&loaded);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeTransmitPackets(OXL_ADAPTER_HANDLE adapter, UINT32 queue, void* data, UINT32 bufferSize,
                                  UINT32 packetSize, UINT32* packetCount) {
  QFE_TX_CONTROL_STRUCT* tx = txOf(adapter, queue);
  if (tx == nullptr || packetCount == nullptr) return OXL_BAD_PARAMETER;
  if (tx->TxDescVirtual == nullptr) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  // With data the packets are loaded first. Without data the host copy from an earlier load is
  // sent again, limited to the descriptors that are free now.
  if (data != nullptr) {
    OXL_STATUS status = OxlLoadPackets(adapter, queue, data, bufferSize, packetSize, packetCount);
    OxlMaskedDebugPrint(kDataMask, "Packet Count from OxlLoadPackets = %d", static_cast<int>(*packetCount));
    if (status != OXL_SUCCESS) return status;
  } else {
    UINT32 free = 0;
    _OxlQfeGetTransmitDescriptorCountOnQueue(adapter, queue, &free);
    *packetCount = std::min(*packetCount, free);
    OxlMaskedDebugPrint(kDataMask, "Packet Count = %d", static_cast<int>(*packetCount));
  }
  const UINT32 ring = tx->TxDescCount;
  // A full ring would bring the tail back to where it started, which looks the same as no new
  // descriptors, so one is left out: 64 becomes 63.
  if (*packetCount == ring) --*packetCount;
  UINT32 index = 0;
  // A tail that keeps reading off the ring would take the copy off it.
  if (!readTxTail(_OxlQfeHw(adapter), *tx, queue, &index)) return OxlCode(OXL_CODE_HARDWARE_FAILURE);
  const auto* cache = static_cast<const Desc*>(tx->TxDescCache);
  const UINT32 count = std::min(*packetCount, ring);
  for (UINT32 n = 0; n < count; ++n) {
    writeDesc(tx->TxDescVirtual, index, cache[index]);
    index = (index + 1) % ring;
  }
  // One tail write after the last copy releases the whole batch. The software position is then set
  // to the same slot, so single transmits continue behind it.
  qfe_wr32(_OxlQfeHw(adapter), QFE_QTX_TAIL + 4 * queue, index);
  tx->TxNextAvailDesc = index;
  return OXL_SUCCESS;
}

// ---- Receive

void _OxlQfeGiveRxDescToHardware(OXL_ADAPTER_HANDLE adapter, UINT32 queue, UINT32 index) {
  QFE_RX_CONTROL_STRUCT* rx = rxOf(adapter, queue);
  if (rx == nullptr || rx->RxDescVirtual == nullptr) return;
  const RxGeometry g = geometryOf(*rx);
  // The stored copy keeps the 16-byte slot the descriptor lands in.
  OxlKtoUMemcpy(static_cast<UINT8*>(rx->RxDescStored) + UINT64{index} * kDescriptorBytes,
                static_cast<UINT8*>(rx->RxDescVirtual) + UINT64{index} * g.size, kDescriptorBytes);
  // The received status is overwritten here, so the stored copy has to be taken first. The rewrite
  // also clears the done bit; without that the same packet would be read again on the next round.
  writeReadFormat(*rx, g, index);
  // The tail moves to the slot just returned and not past it, so it stays one behind the read
  // position: after slot 0 the tail is 0 and the next read is at 1.
  qfe_wr32(_OxlQfeHw(adapter), QFE_QRX_TAIL + 4 * queue, index);
  rx->RxDescTailIndex = (index + 1) % g.count;
}

OXL_STATUS _OxlQfeReceiveDataAndDescriptorOnQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue, void* data,
                                                  UINT32* length, UINT32* flags, void* descriptor) {
  QFE_RX_CONTROL_STRUCT* rx = rxOf(adapter, queue);
  if (rx == nullptr) return OXL_BAD_PARAMETER;
  OxlMaskedDebugPrint(kDataMask, "In _OxlQfeReceiveDataAndDescriptorOnQueue function (RX Queue = %d)",
                      static_cast<int>(queue));
  if (rx->RxDescVirtual == nullptr) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  const RxGeometry g = geometryOf(*rx);
  const UINT32 index = rx->RxDescTailIndex;
  UINT64 words[4] = {};
  OxlKtoUMemcpy(words, static_cast<UINT8*>(rx->RxDescVirtual) + UINT64{index} * g.size, g.size);
  const UINT64 status = words[1];
  // Not an error but the normal answer when polling an idle queue. The position is unchanged, so
  // the next call looks at the same slot.
  if ((status & kRxDone) == 0) {
    OxlMaskedDebugPrint(kDataMask, "_OxlQfeReceiveDataAndDescriptorOnQueue: Resource not available.  Queue = %X",
                        queue);
    printAddress(kDataMask, "Descriptor Physical:  %08X'%08X", rx->RxDescPhysical + UINT64{index} * g.size);
    return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  }
  if (flags != nullptr) {
    UINT32 f = 0;
    // Status is translated only for the last piece of a packet; an earlier piece reports flags of
    // 0, which tells the caller to go on reading. End of packet with status bit 19 set, for
    // example, gives 0x100001.
    if (status & kRxEndOfPacket) {
      f = (status >> 19 & 1) ? 0x100001 : 1;
      if (status >> 20 & 1) f |= 0x200000;
      if (status >> 21 & 1) f |= 0x400000;
      if (status >> 22 & 1) f |= 0x40;
      if (status >> 23 & 1) f |= 0x800000;
      if (status >> 24 & 1) f |= 0x1000000;
    }
    *flags = f;
  }
  // Data is optional: with no buffer or a length of 0 the packet is dropped, yet its descriptor is
  // still returned to the hardware below.
  if (data != nullptr && length != nullptr && *length != 0) {
    // The bound is the packet size the pool allows, known or not yet asked.
    const UINT32 maxPacket = adapter->MaxPacketSize != 0 ? adapter->MaxPacketSize : _OxlQfeCalculateMaxPacketSize(adapter);
    const UINT64 received = status >> kRxLengthShift;
    // The smallest of caller's room, received length and buffer size: with room for 2048 and 60
    // bytes received, 60 are copied. A longer piece is cut to the caller's room and the rest is
    // lost, since the slot is recycled.
    const auto copied = static_cast<UINT32>(std::min<UINT64>({*length, received, maxPacket}));
    OxlKtoUMemcpy(data, rx->RxBuffersVirtual[index * g.step], copied);
    *length = copied;
    OxlMaskedDebugPrint(kDataMask, "%d) Length of packet = %d", static_cast<int>(index), static_cast<int>(copied));
    printAddress(kDataMask, "Buffer Address: %08X'%08X", rx->RxBuffersPhysical[index * g.step]);
    OxlMaskedDebugPrint(kDataMask, "%d) Raw Fields: %08X'%08X", static_cast<int>(index),
                        static_cast<UINT32>(status >> 32), static_cast<UINT32>(status));
  }
  // Copies 16 or 32 bytes by the queue's descriptor type, so the caller's memory must suit the
  // type that is set.
  if (descriptor != nullptr) std::memcpy(descriptor, words, g.size);
  // Comes last, because the hardware may overwrite the buffer and the descriptor once the slot is
  // returned.
  _OxlQfeGiveRxDescToHardware(adapter, queue, index);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeReceiveDataOnQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue, void* data, UINT32* length,
                                     UINT32* flags) {
  return OxlReceiveDataAndDescriptorOnQueue(adapter, queue, data, length, flags, nullptr);
}

OXL_STATUS _OxlQfeGetReceiveResourceCountOnQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue, UINT32* count) {
  QFE_RX_CONTROL_STRUCT* rx = rxOf(adapter, queue);
  if (rx == nullptr || count == nullptr) return OXL_BAD_PARAMETER;
  UINT32 done = 0;
  if (rx->RxDescVirtual != nullptr) {
    // Walked as the receive path addresses its descriptors.
    const RxGeometry g = geometryOf(*rx);
    // Counts finished descriptors in a row from the read position and takes none. The bound ends
    // the walk after one round when the whole ring is filled.
    for (UINT32 index = rx->RxDescTailIndex; done < g.count; index = (index + 1) % g.count) {
      UINT64 words[2] = {};
      OxlKtoUMemcpy(words, static_cast<UINT8*>(rx->RxDescVirtual) + UINT64{index} * g.size, sizeof words);
      if ((words[1] & kRxDone) == 0) break;
      ++done;
    }
  }
  rx->RxDescDoneCount = done;
  *count = done;
  return OXL_SUCCESS;
}

// ---- Statistics

namespace {

// The port counters, low register of each (a pair's high half is 4 above).
constexpr UINT32 kTxSizes = 0x3006A0;
constexpr UINT32 kRxSizes = 0x300480;

struct StatRow {
  // A pointer to a member, so one table row picks the same counter in the current values and in
  // the base.
  UINT64 qfe_hw_port_stats::*field;
  UINT32 reg;
  // TRUE for a counter with an upper half in the register four bytes above; otherwise the upper
  // register is passed as 0, which means none.
  bool pair;
};

// Each port has its copy of a counter 8 bytes after the previous one's: port 2 is read 16 bytes
// above the listed register.
UINT32 portOffset(OXL_ADAPTER_HANDLE adapter) { return 8 * _OxlQfeGetLanPort(adapter); }

void refresh(OXL_ADAPTER_HANDLE adapter, UINT64* stat, const UINT64* base, UINT32 reg, bool pair) {
  const UINT32 at = reg + portOffset(adapter);
  _OxlQfeComputeStat(adapter, at, pair ? at + 4 : 0, stat, *base);
}

void refreshGroup(OXL_ADAPTER_HANDLE adapter, OXL_QFE_INTERFACE* qfe, bool transmit) {
  qfe_hw_port_stats& s = qfe->HwStats;
  const qfe_hw_port_stats& b = qfe->HwStatsBase;
  UINT64 qfe_hw_port_stats::*sizes[2][6] = {
      {&qfe_hw_port_stats::rx_size_64, &qfe_hw_port_stats::rx_size_127, &qfe_hw_port_stats::rx_size_255,
       &qfe_hw_port_stats::rx_size_511, &qfe_hw_port_stats::rx_size_1023, &qfe_hw_port_stats::rx_size_big},
      {&qfe_hw_port_stats::tx_size_64, &qfe_hw_port_stats::tx_size_127, &qfe_hw_port_stats::tx_size_255,
       &qfe_hw_port_stats::tx_size_511, &qfe_hw_port_stats::tx_size_1023, &qfe_hw_port_stats::tx_size_big}};
  // The six size classes lie 32 bytes apart in the order of the table: for transmit from 0x3006A0
  // for the smallest to 0x300740 for the largest. Reordering the fields would mix up the classes.
  for (UINT32 i = 0; i < 6; ++i) {
    auto field = sizes[transmit ? 1 : 0][i];
    refresh(adapter, &(s.*field), &(b.*field), (transmit ? kTxSizes : kRxSizes) + 32 * i, true);
  }
  if (transmit) {
    refresh(adapter, &s.eth.tx_bytes, &b.eth.tx_bytes, 0x300680, true);
    refresh(adapter, &s.eth.tx_unicast, &b.eth.tx_unicast, 0x3009C0, true);
    refresh(adapter, &s.eth.tx_multicast, &b.eth.tx_multicast, 0x3009E0, true);
    refresh(adapter, &s.eth.tx_broadcast, &b.eth.tx_broadcast, 0x300A00, true);
    refresh(adapter, &s.eth.tx_discards, &b.eth.tx_discards, 0x375400, false);
  } else {
    refresh(adapter, &s.eth.rx_unicast, &b.eth.rx_unicast, 0x3005A0, true);
    refresh(adapter, &s.eth.rx_multicast, &b.eth.rx_multicast, 0x3005C0, true);
    refresh(adapter, &s.eth.rx_broadcast, &b.eth.rx_broadcast, 0x3005E0, true);
    refresh(adapter, &s.eth.rx_discards, &b.eth.rx_discards, 0x300600, false);
  }
}

// The counters outside the two groups.
const StatRow kOtherCounters[] = {
    {&qfe_hw_port_stats::link_xon_tx, 0x300980, false},    {&qfe_hw_port_stats::link_xoff_tx, 0x3009A0, false},
    {&qfe_hw_port_stats::crc_errors, 0x300080, false},     {&qfe_hw_port_stats::illegal_bytes, 0x3000E0, false},
    {&qfe_hw_port_stats::error_bytes, 0x3000C0, false},    {&qfe_hw_port_stats::mac_short_packet_dropped, 0x300060, false},
    {&qfe_hw_port_stats::mac_local_faults, 0x300020, false}, {&qfe_hw_port_stats::mac_remote_faults, 0x300040, false},
    {&qfe_hw_port_stats::rx_length_errors, 0x3000A0, false}, {&qfe_hw_port_stats::rx_undersize, 0x300100, false},
    {&qfe_hw_port_stats::rx_fragments, 0x300560, false},   {&qfe_hw_port_stats::rx_oversize, 0x300120, false},
    {&qfe_hw_port_stats::rx_jabber, 0x300580, false},      {&qfe_hw_port_stats::link_xon_rx, 0x300140, false},
    {&qfe_hw_port_stats::link_xoff_rx, 0x300160, false},
};

// The per-priority counters: eight registers 32 bytes apart each.
const struct {
  // Points to an array of eight, one entry per priority; entry p is read from 32 * p bytes above
  // the listed register.
  UINT64 (qfe_hw_port_stats::*field)[8];
  UINT32 reg;
} kPriorityCounters[] = {
    {&qfe_hw_port_stats::priority_xon_rx, 0x300180},     {&qfe_hw_port_stats::priority_xoff_rx, 0x300280},
    {&qfe_hw_port_stats::priority_xon_2_xoff, 0x300380}, {&qfe_hw_port_stats::priority_xon_tx, 0x300780},
    {&qfe_hw_port_stats::priority_xoff_tx, 0x300880},
};

}  // namespace

void _OxlQfeComputeStat(OXL_ADAPTER_HANDLE adapter, UINT32 low, UINT32 high, UINT64* stat, UINT64 base) {
  qfe_hw* hw = _OxlQfeHw(adapter);
  if (hw == nullptr || stat == nullptr) return;
  // Gives the count since the base was taken: a base of 1000 and a reading of 1500 give 500. A
  // reading below the base means the register started again, so it is reported as it stands: 200
  // gives 200, not a huge wrapped number.
  UINT64 value = qfe_rd32(hw, low);
  if (high != 0) value |= UINT64{qfe_rd32(hw, high)} << 32;
  *stat = value >= base ? value - base : value;
}

OXL_STATUS _OxlQfeUpdateTxRxStatistics(OXL_ADAPTER_HANDLE adapter, BOOLEAN transmit, BOOLEAN receive) {
  OXL_QFE_INTERFACE* qfe = qfeOf(adapter);
  if (qfe == nullptr) return OXL_BAD_PARAMETER;
  // Refreshes the chosen groups in the interface's record and returns no numbers. The error, pause
  // and per-priority counters are read only by _OxlQfeGetAdapterStatistics.
  if (transmit) refreshGroup(adapter, qfe, true);
  if (receive) refreshGroup(adapter, qfe, false);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeGetAdapterStatistics(OXL_ADAPTER_HANDLE adapter, void* buffer, UINT32 size) {
  // The size is judged before the pointer and the handle, so a short buffer gets "not enough
  // space" whatever else is wrong. The copy at the end fills exactly one qfe_hw_port_stats.
  if (size < sizeof(qfe_hw_port_stats)) return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  if (buffer == nullptr) return OXL_BAD_PARAMETER;
  if (!OXL_IS_HANDLE_VALID(adapter)) return OxlInvalidHandleStatus();
  OXL_QFE_INTERFACE* qfe = qfeOf(adapter);
  if (qfe == nullptr) return OXL_BAD_PARAMETER;
  refreshGroup(adapter, qfe, true);
  refreshGroup(adapter, qfe, false);
  qfe_hw_port_stats& s = qfe->HwStats;
  const qfe_hw_port_stats& b = qfe->HwStatsBase;
  for (const StatRow& row : kOtherCounters) refresh(adapter, &(s.*row.field), &(b.*row.field), row.reg, row.pair);
  for (const auto& run : kPriorityCounters)
    for (UINT32 p = 0; p < 8; ++p) refresh(adapter, &(s.*run.field)[p], &(b.*run.field)[p], run.reg + 32 * p, false);
  // The caller gets a copy; the refreshed record stays in the interface.
  std::memcpy(buffer, &s, sizeof s);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeClearAdapterStatistics(OXL_ADAPTER_HANDLE adapter) {
  OXL_QFE_INTERFACE* qfe = qfeOf(adapter);
  if (qfe == nullptr) return OXL_BAD_PARAMETER;
  qfe->HwStats = qfe_hw_port_stats{};
  // The base must be zero before the next call, so that the counters come back as raw register
  // values. Those become the new base, and later readings start from 0. The hardware registers are
  // not reset.
  qfe->HwStatsBase = qfe_hw_port_stats{};
  _OxlQfeGetAdapterStatistics(adapter, &qfe->HwStatsBase, sizeof qfe->HwStatsBase);
  // The read above left the raw values in the current record too, so it is cleared again to agree
  // with the new base.
  qfe->HwStats = qfe_hw_port_stats{};
  return OXL_SUCCESS;
}

UINT32 _OxlQfeGetHwStatFailures(OXL_ADAPTER_HANDLE adapter) {
  OXL_QFE_INTERFACE* qfe = qfeOf(adapter);
  if (qfe == nullptr) return 0;
  // The counter is read against its base, not added on each call.
  refresh(adapter, &qfe->HwStats.crc_errors, &qfe->HwStatsBase.crc_errors, 0x300080, false);
  return static_cast<UINT32>(qfe->HwStats.crc_errors);
}

// ---- Filters and the MAC address

OXL_STATUS _OxlQfeSetPromiscuousMode(OXL_ADAPTER_HANDLE adapter, OXL_PROMISCUOUS_MODE mode) {
  qfe_hw* hw = _OxlQfeHw(adapter);
  if (hw == nullptr) return OXL_BAD_PARAMETER;
  // Each mode bit is passed on as on or off, so a mode without a bit turns that kind of reception
  // off again. If the broadcast command fails, the second one is not sent.
  if (qfe_aq_set_vsi_broadcast(hw, 0, (mode & OXL_PROMISCUOUS_MODE_BAM) != 0, nullptr) != QFE_SUCCESS ||
      qfe_aq_set_vsi_promiscuous(hw, 0, (mode & OXL_PROMISCUOUS_MODE_MPE) != 0, (mode & OXL_PROMISCUOUS_MODE_UPE) != 0,
                                 nullptr) != QFE_SUCCESS)
    return OxlCode(OXL_CODE_AQ_COMMAND_FAILED);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeSetupVlanFiltering(OXL_ADAPTER_HANDLE adapter, BOOLEAN enable) {
  OXL_QFE_INTERFACE* qfe = qfeOf(adapter);
  if (qfe == nullptr) return OXL_BAD_PARAMETER;
  qfe_hw* hw = &qfe->Shared;
  const auto seid = static_cast<UINT16>(qfe->VsiSeid);
  // One pass: the filter of tag 0 removed, then the range put back.
  qfe_aqc_add_remove_vlan_element_data removal{};
  removal.vlan_flags = 1;
  if (qfe_aq_remove_vlan(hw, seid, &removal, 1, nullptr) != QFE_SUCCESS) {
    OxlMaskedDebugPrint(kQueueMask, "Unable to disable VLAN tagging");
    return OxlCode(OXL_CODE_AQ_COMMAND_FAILED);
  }
  // Cleared as soon as the removal has worked and set again only after the range is in, so the
  // flag does not claim a range when adding it fails.
  qfe->VlanRangeEnabled = false;
  if (!enable) return OXL_SUCCESS;
  qfe_aqc_add_remove_vlan_element_data range[127] = {};
  // Tags 1 to 127, one element each and sent in a single command; tag 0 is not among them.
  for (UINT16 i = 0; i < 127; ++i) {
    range[i].vlan_tag = static_cast<UINT16>(i + 1);
    range[i].vlan_flags = 1;
  }
  if (qfe_aq_add_vlan(hw, seid, range, 127, nullptr) != QFE_SUCCESS) {
    OxlMaskedDebugPrint(kQueueMask, "Unable to enable VLAN tagging");
    return OxlCode(OXL_CODE_AQ_COMMAND_FAILED);
  }
  qfe->VlanRangeEnabled = true;
  return OXL_SUCCESS;
}

// The answer is fixed and does not depend on what _OxlQfeSetupVlanFiltering has set.
BOOLEAN _OxlQfeIsVlanIdEnabled(OXL_ADAPTER_HANDLE, UINT32) { return FALSE; }

// Accepted without any effect, so a caller that sets this on different adapters needs no special
// case here.
OXL_STATUS _OxlQfeSetStoreBadPacket(OXL_ADAPTER_HANDLE, BOOLEAN) { return OXL_SUCCESS; }

OXL_STATUS _OxlQfeReadAdapterMacAddress(OXL_ADAPTER_HANDLE adapter, UINT8* mac) {
  qfe_hw* hw = _OxlQfeHw(adapter);
  if (hw == nullptr || mac == nullptr) return OXL_BAD_PARAMETER;
  // The shared code's status is reduced to one error, so a caller cannot tell why the address
  // could not be read.
  return qfe_get_mac_addr(hw, mac) == QFE_SUCCESS ? OXL_SUCCESS : OxlCode(OXL_CODE_HARDWARE_FAILURE);
}

// Refused without touching the hardware, as is setting the MAC address below.
OXL_STATUS _OxlQfeReadDescriptorCache32(OXL_ADAPTER_HANDLE) { return OxlCode(OXL_CODE_NOT_IMPLEMENTED); }

OXL_STATUS _OxlQfeSetMacAddress(OXL_ADAPTER_HANDLE) { return OxlCode(OXL_CODE_NOT_IMPLEMENTED); }
