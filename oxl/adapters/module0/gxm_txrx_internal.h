// What the ring, descriptor and packet files of module 0 share: the ring
// registers by queue, the type groups, register access and descriptors
// edited where they lie.
#pragma once

#include "oxl/adapters/module0/gxm_i.h"
#include "oxl/device/oxl_descriptors.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/os/oxl_memory.h"

namespace gxm_txrx {

inline constexpr UINT32 kDescriptorBytes = 16;
inline constexpr UINT32 kNoBuffer = 0xFFFFFFFF;
inline constexpr UINT32 kBufferCeiling = 16384;

inline constexpr OXL_REGISTER kCtrl = 0x00000;
inline constexpr OXL_REGISTER kCtrlExt = 0x00018;
inline constexpr OXL_REGISTER kRctl = 0x00100;
inline constexpr OXL_REGISTER kTctl = 0x00400;
inline constexpr OXL_REGISTER kTipg = 0x00410;
inline constexpr OXL_REGISTER kRxFifo = 0x02404;
inline constexpr OXL_REGISTER kTxFifo = 0x03404;
inline constexpr OXL_REGISTER kRxChecksum = 0x05000;
inline constexpr OXL_REGISTER kRxFilterControl = 0x05008;
inline constexpr OXL_REGISTER kVlanTable = 0x05600;
inline constexpr OXL_REGISTER kWakeUpControl = 0x05800;
inline constexpr OXL_REGISTER kMrqc = 0x05818;
inline constexpr OXL_REGISTER kMrqcNext = 0x0581C;
inline constexpr OXL_REGISTER kVmolr = 0x05AD0;

// The ring registers of queue q: the first four queues in the low block.
inline OXL_REGISTER rxRing(UINT32 q) { return q <= 3 ? 0x02800 + 0x100 * q : 0x0C000 + 0x40 * q; }
inline OXL_REGISTER txRing(UINT32 q) { return q <= 3 ? 0x03800 + 0x100 * q : 0x0E000 + 0x40 * q; }
inline constexpr UINT32 kBaseLow = 0x0;
inline constexpr UINT32 kBaseHigh = 0x4;
inline constexpr UINT32 kLength = 0x8;
inline constexpr UINT32 kSrrctl = 0xC;
inline constexpr UINT32 kHead = 0x10;
inline constexpr UINT32 kTail = 0x18;
inline constexpr UINT32 kQueueControl = 0x28;
inline constexpr UINT32 kHeadWriteBackLow = 0x38;
inline constexpr UINT32 kHeadWriteBackHigh = 0x3C;
inline constexpr UINT32 kQueueEnable = 1u << 25;
// The transmit queue switch of types 20-59, always in the low block.
inline OXL_REGISTER txQueueSwitch(UINT32 q) { return 0x03840 + 0x100 * q; }

inline OXL_MAC_TYPE typeOf(OXL_ADAPTER_HANDLE h) { return h->OxlMacType; }
inline bool legacyOnly(OXL_ADAPTER_HANDLE h) { return typeOf(h) < 20; }
inline bool extendedGroup(OXL_ADAPTER_HANDLE h) { return typeOf(h) >= 20 && typeOf(h) <= 59; }
inline bool advancedGroup(OXL_ADAPTER_HANDLE h) { return typeOf(h) >= 60; }
inline bool isVf(OXL_ADAPTER_HANDLE h) { return h->VirtualAdapter.IsVirtualDevice; }

inline UINT32 readMac(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg) { return _OxlReadMacReg(h, reg); }
inline void writeMac(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg, UINT32 value) { OxlWriteMacRegister32(h, reg, value); }
inline void setBits(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg, UINT32 set, UINT32 clear = 0) {
  writeMac(h, reg, (readMac(h, reg) & ~clear) | set);
}

inline GXN_TX_CONTROL_STRUCT* txOf(OXL_ADAPTER_HANDLE h, UINT32 q) {
  OXL_GXN_INTERFACE* b = _OxlGxmInterface(h);
  return b->TxControl != nullptr && q < b->NumberOfTxQueues ? &b->TxControl[q] : nullptr;
}
inline GXN_RX_CONTROL_STRUCT* rxOf(OXL_ADAPTER_HANDLE h, UINT32 q) {
  OXL_GXN_INTERFACE* b = _OxlGxmInterface(h);
  return b->RxControl != nullptr && q < b->NumberOfRxQueues ? &b->RxControl[q] : nullptr;
}

inline UINT32 bufferSize() {
  const UINT32 most = OxlGetMaximumContiguousAllocationSize();
  return most < kBufferCeiling ? most : kBufferCeiling;
}

// SRRCTL as a receive set-up leaves it: the packet-buffer size in KB (bits
// 0-6; 0 leaves the size to RCTL) replaced rather than ORed over an earlier
// one, header size (bits 8-13) cleared, the descriptor type in bits 25-26
// and drop enable.
inline constexpr UINT32 kSrrctlPacketKb = 0x0000007F;
inline constexpr UINT32 kSrrctlHeaderSize = 0x00003F00;
inline constexpr UINT32 kSrrctlDescriptorType = 0x06000000;
inline constexpr UINT32 kSrrctlDropEnable = 0x80000000;
inline UINT32 srrctlFor(UINT32 old, UINT32 bufferBytes, UINT32 descriptorType) {
  UINT32 value = old & ~(kSrrctlPacketKb | kSrrctlHeaderSize | kSrrctlDescriptorType);
  if (bufferBytes > 2048) value |= bufferBytes / 1024;
  return value | descriptorType << 25 | kSrrctlDropEnable;
}

inline UINT32 low(OXL_PHYSICAL_ADDRESS a) { return static_cast<UINT32>(a); }
inline UINT32 high(OXL_PHYSICAL_ADDRESS a) { return static_cast<UINT32>(a >> 32); }

// One descriptor of a ring: the ring's own when the process maps DMA memory,
// else a copy that put() writes back.
class RingDescriptor {
 public:
  RingDescriptor(OXL_GENERIC_DESCRIPTOR* ring, UINT32 index, OXL_GENERIC_DESC_ACCESS_TYPE access)
      : device_(reinterpret_cast<OXL_DESCRIPTOR*>(ring + index)), access_(access) {
    local_ = {};
    OXL_DESCRIPTOR* d = _OxlFetchGenericDescriptor(device_, &local_, access, TRUE);
    d_ = d != nullptr ? &d->Desc16Bytes : &local_.Desc16Bytes;
  }
  OXL_GENERIC_DESCRIPTOR& operator*() { return *d_; }
  OXL_GENERIC_DESCRIPTOR* operator->() { return d_; }
  UINT8 byte(UINT32 n) const { return reinterpret_cast<const UINT8*>(d_)[n]; }
  void put() { _OxlReturnGenericDescriptor(device_, &local_, access_, TRUE); }

 private:
  OXL_DESCRIPTOR* device_;
  OXL_GENERIC_DESC_ACCESS_TYPE access_;
  OXL_DESCRIPTOR local_;
  OXL_GENERIC_DESCRIPTOR* d_;
};

// Writes a whole descriptor into the ring at `index`.
inline void storeDescriptor(OXL_GENERIC_DESCRIPTOR* ring, UINT32 index, const OXL_GENERIC_DESCRIPTOR& value,
                            OXL_GENERIC_DESC_ACCESS_TYPE access) {
  RingDescriptor d(ring, index, access);
  *d = value;
  d.put();
}

inline UINT32 byteOf(const OXL_GENERIC_DESCRIPTOR& d, UINT32 n) { return reinterpret_cast<const UINT8*>(&d)[n]; }

}  // namespace gxm_txrx
