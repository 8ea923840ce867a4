// What module 3's queue and packet files share: ring registers by queue,
// register access, and descriptors moved between a ring and a local copy
// (complemented on first silicon, which keeps its rings bit-inverted).
#pragma once

#include "oxl/adapters/module3/oxl_module3.h"
#include "oxl/adapters/module3/oxl_zorbe_adapter.h"
#include "oxl/device/oxl_descriptors.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"

namespace zorbe_txrx {

// This is also the span of the four 32-bit words that complement() flips and of the Desc16Bytes
// moved by loadDescriptor() and storeDescriptor().
inline constexpr UINT32 kDescriptorBytes = 16;
inline constexpr UINT32 kNoBuffer = 0xFFFFFFFF;
inline constexpr UINT32 kQueueEnable = 1u << 25;

inline constexpr OXL_REGISTER kRxCtrl = 0x03000;
inline constexpr OXL_REGISTER kDmaTxCtl = 0x04A80;
inline constexpr OXL_REGISTER kHlreg0 = 0x04240;
inline constexpr OXL_REGISTER kFctrl = 0x05080;

inline OXL_REGISTER rxRing(UINT32 q) { return q < 64 ? 0x01000 + 0x40 * q : 0x0C000 + 0x40 * (q - 64); }
inline OXL_REGISTER txRing(UINT32 q) { return 0x06000 + 0x40 * q; }
// Offsets inside one queue's register block, to be added to rxRing() or txRing(). The tail of
// transmit queue 2, for example, is 0x06000 + 0x80 + 0x18 = 0x06098.
inline constexpr UINT32 kBaseLow = 0x00;
inline constexpr UINT32 kBaseHigh = 0x04;
inline constexpr UINT32 kLength = 0x08;
inline constexpr UINT32 kHead = 0x10;
inline constexpr UINT32 kTail = 0x18;
inline constexpr UINT32 kQueueControl = 0x28;
inline constexpr UINT32 kHeadWriteBackLow = 0x38;
inline constexpr UINT32 kHeadWriteBackHigh = 0x3C;

// Queues 0 to 15 have this register in a packed array with a 4-byte step, so queue 15 is at
// 0x0213C. Queue 16 leaves that array and uses offset 0x14 of its own ring block, 0x01414.
inline OXL_REGISTER srrctl(UINT32 q) {
  if (q <= 15) return 0x02100 + 4 * q;
  return q < 64 ? 0x01014 + 0x40 * q : 0x0C014 + 0x40 * (q - 64);
}

inline bool qxa(OXL_ADAPTER_HANDLE h) { return h->OxlMacType == OXL_MAC_TYPE_ZORBE_QXA; }
// A range test, so it depends on the order of the MAC type enumerators: a type added between QXB
// and VF counts as second generation here, while VF itself does not.
inline bool secondOn(OXL_ADAPTER_HANDLE h) {
  return h->OxlMacType >= OXL_MAC_TYPE_ZORBE_QXB && h->OxlMacType < OXL_MAC_TYPE_ZORBE_VF;
}
inline bool isVf(OXL_ADAPTER_HANDLE h) { return h->VirtualAdapter.IsVirtualDevice != FALSE; }
// Revision 0 alone proves nothing, since another MAC type may report it too; the type has to match
// as well.
inline bool revision0(OXL_ADAPTER_HANDLE h) { return qxa(h) && h->VendorInfo.Revision == 0; }

inline UINT32 readMac(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg) { return _OxlReadMacReg(h, reg); }
inline void writeMac(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg, UINT32 value) { OxlWriteMacRegister32(h, reg, value); }
// Clearing comes before setting, so a bit given in both masks ends up set. To replace a multi-bit
// field, pass its whole mask as `clear` and the new value as `set`.
inline void setBits(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg, UINT32 set, UINT32 clear = 0) {
  writeMac(h, reg, (readMac(h, reg) & ~clear) | set);
}

// Null when there is no interface, no control array, or the queue is not below the configured
// count. The result has to be tested before use, because this is the bounds check for the array.
inline ZORBE_TX_CONTROL_STRUCT* txOf(OXL_ADAPTER_HANDLE h, UINT32 q) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  return z != nullptr && z->TxControl != nullptr && q < z->NumberOfTxQueues ? &z->TxControl[q] : nullptr;
}
inline ZORBE_RX_CONTROL_STRUCT* rxOf(OXL_ADAPTER_HANDLE h, UINT32 q) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  return z != nullptr && z->RxControl != nullptr && q < z->NumberOfRxQueues ? &z->RxControl[q] : nullptr;
}

// Split a 64-bit address for a low and high register pair: 0x123456000 gives 0x23456000 and 1.
inline UINT32 low(UINT64 a) { return static_cast<UINT32>(a); }
inline UINT32 high(UINT64 a) { return static_cast<UINT32>(a >> 32); }

inline OXL_GENERIC_DESC_ACCESS_TYPE access16() { return OXL_GENERIC_DESC_ALL_DWORDS; }

// Applying it twice restores the original, so the same routine serves for writing an inverted ring
// and for reading it back.
inline void complement(OXL_GENERIC_DESCRIPTOR& d) {
  UINT32* w = reinterpret_cast<UINT32*>(&d);
  for (int i = 0; i < 4; ++i) w[i] = ~w[i];
}

// The descriptor at `index`, as a local copy.
inline OXL_GENERIC_DESCRIPTOR loadDescriptor(OXL_GENERIC_DESCRIPTOR* ring, UINT32 index) {
  // Zeroed first, so that a null result from the fetch still leaves defined contents to return.
  OXL_DESCRIPTOR local{};
  OXL_DESCRIPTOR* device = reinterpret_cast<OXL_DESCRIPTOR*>(ring + index);
  OXL_DESCRIPTOR* d = _OxlFetchGenericDescriptor(device, &local, access16(), TRUE);
  return d != nullptr ? d->Desc16Bytes : local.Desc16Bytes;
}
// The fetch here is made for the pointer it yields, not for the old contents: all 16 bytes are
// replaced, so a caller changing one field must load the descriptor first.
inline void storeDescriptor(OXL_GENERIC_DESCRIPTOR* ring, UINT32 index, const OXL_GENERIC_DESCRIPTOR& value) {
  OXL_DESCRIPTOR local{};
  OXL_DESCRIPTOR* device = reinterpret_cast<OXL_DESCRIPTOR*>(ring + index);
  // In place when the process maps the ring; else the copy goes back.
  OXL_DESCRIPTOR* d = _OxlFetchGenericDescriptor(device, &local, access16(), TRUE);
  (d != nullptr ? d : &local)->Desc16Bytes = value;
  _OxlReturnGenericDescriptor(device, &local, access16(), TRUE);
}

inline UINT32 dword(const OXL_GENERIC_DESCRIPTOR& d, int n) { return reinterpret_cast<const UINT32*>(&d)[n]; }
inline UINT32& dword(OXL_GENERIC_DESCRIPTOR& d, int n) { return reinterpret_cast<UINT32*>(&d)[n]; }

// First silicon: a descriptor whose D1 starts with 0xFF is stored inverted.
inline bool looksInverted(const OXL_GENERIC_DESCRIPTOR& d) { return dword(d, 1) > 0xFEFFFFFF; }

// With `inverted` set, the flip still depends on the stored D1: 0xFFFFFFFE is flipped to 1, but
// 0x00000003 is returned as it stands. A value passed through writeRing() therefore comes back
// unchanged only if the top byte of its D1 was zero, because only then is the stored top byte
// 0xFF.
inline OXL_GENERIC_DESCRIPTOR readRing(OXL_GENERIC_DESCRIPTOR* ring, UINT32 index, bool inverted) {
  OXL_GENERIC_DESCRIPTOR d = loadDescriptor(ring, index);
  if (inverted && looksInverted(d)) complement(d);
  return d;
}
// The descriptor is taken by value, so the flip does not touch the caller's copy. Unlike
// readRing(), this one inverts whatever the contents are.
inline void writeRing(OXL_GENERIC_DESCRIPTOR* ring, UINT32 index, OXL_GENERIC_DESCRIPTOR d, bool inverted) {
  if (inverted) complement(d);
  storeDescriptor(ring, index, d);
}

}  // namespace zorbe_txrx

namespace zorbe_txrx {

// The generic paths and first silicon's differ in these places only.
struct Variant {
  bool rev0 = false;  // inverted rings, no VF statistics, no payload-length rule
};

// The bodies shared by both families of entry points; the first-silicon ones forward here with
// rev0 set. A change in one of them reaches both families unless it is made conditional on the
// variant.
OXL_STATUS transmitDataAndDescriptor(OXL_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32 size, UINT32* flags,
                                     void* descriptor, Variant v);
// Takes the control structure rather than a queue number, so the caller resolves it, for example
// with txOf(), which can yield null.
OXL_STATUS confirmTransmit(OXL_ADAPTER_HANDLE h, ZORBE_TX_CONTROL_STRUCT* tx, UINT32 timeout, Variant v);
OXL_STATUS transmitDescriptorCount(OXL_ADAPTER_HANDLE h, UINT32 queue, UINT32* count, Variant v);
OXL_STATUS loadPackets(OXL_ADAPTER_HANDLE h, UINT32 queue, void* buffer, UINT32 bufferSize, UINT32 packetSize,
                       UINT32* count, Variant v);
OXL_STATUS transmitPackets(OXL_ADAPTER_HANDLE h, UINT32 queue, void* packets, UINT32 bufferSize, UINT32 packetSize,
                           UINT32* count, Variant v);
OXL_STATUS receiveResourceCount(OXL_ADAPTER_HANDLE h, UINT32 queue, UINT32* count, Variant v);
OXL_STATUS receiveDataAndDescriptor(OXL_ADAPTER_HANDLE h, UINT32 queue, void* buffer, UINT32* size, UINT32* flags,
                                    void* descriptor, Variant v);
OXL_STATUS giveRxDescToHardware(OXL_ADAPTER_HANDLE h, UINT32 queue, UINT32 index, Variant v);

}  // namespace zorbe_txrx
