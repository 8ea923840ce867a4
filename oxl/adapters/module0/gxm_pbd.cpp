// Packet-buffer FIFO and descriptor-cache diagnostics (see gxm_pbd.h).
#include "oxl/adapters/module0/gxm_pbd.h"

#include "oxl/adapters/module0/gxm_eeprom_image.h"
#include "oxl/adapters/module0/gxm_i.h"
#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/os/oxl_status.h"

namespace {

constexpr OXL_REGISTER kPacketBufferAllocation = 0x01000;
constexpr OXL_REGISTER kRxBufferSize = 0x02404;
constexpr OXL_REGISTER kTxBufferSize = 0x03404;
constexpr OXL_REGISTER kSwitchBufferSize = 0x03004;
constexpr OXL_REGISTER kRxPortSelect = 0x05B30;
constexpr OXL_REGISTER kLineAccess = 0x03100;
constexpr OXL_REGISTER kLineData = 0x03110;
constexpr OXL_REGISTER kFifoWindow = 0x10000;
constexpr OXL_REGISTER kFifoPage = 0x03400;
constexpr OXL_REGISTER kRxCachePage = 0x025FC;
constexpr OXL_REGISTER kTxCachePage = 0x035FC;
constexpr OXL_REGISTER kRxCacheWindow = 0x06000;
constexpr OXL_REGISTER kTxCacheWindow = 0x07000;

constexpr UINT32 kLineRead = 0x40000000;
constexpr UINT32 kLineWrite = 0x80000000;
// The select bits 19 and 20 lie above the 18 address bits, so an address kept within kLineAddress
// cannot change the selected buffer.
constexpr UINT32 kSelectTx = 0x80000;
constexpr UINT32 kSelectSwitch = 0x100000;
constexpr UINT32 kLineMask = ~0xFu;
constexpr UINT32 kLineAddress = 0x3FFFF;  // the line register's byte address, bits 0-17
constexpr UINT32 kKb = 1024;
constexpr UINT32 kPageBytes = 4096;

// The answer of the FIFO accessors to a null pointer as well as to an offset beyond the buffers.
constexpr OXL_STATUS kOutOfRange = 1;

// Both ends are inclusive: bits 16 to 22 of 0x00220014 are 0x22. The full-width case is split off
// because shifting a 32-bit one by 32 is undefined.
UINT32 bits(UINT32 value, unsigned low, unsigned high) {
  return (value >> low) & ((high - low >= 31) ? 0xFFFFFFFFu : ((1u << (high - low + 1)) - 1));
}
UINT32 readMac(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg) { return _OxlReadMacReg(h, reg); }
OXL_STATUS writeMac(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg, UINT32 value) {
  return OxlWriteMacRegister32(h, reg, value);
}
OXL_MAC_TYPE typeOf(OXL_ADAPTER_HANDLE h) { return h->OxlMacType; }
OXL_STATUS notImplemented() { return OxlCode(OXL_CODE_NOT_IMPLEMENTED); }

// Takes bytes and answers dwords, with the end exclusive: 0 to 36 KB becomes 0 to 0x2400. All FIFO
// and cache ranges pass through here, so callers must not divide by 4 themselves.
OXL_STATUS setRange(UINT32* start, UINT32* end, UINT32 startBytes, UINT32 endBytes) {
  if (start == nullptr || end == nullptr) return OXL_BAD_PARAMETER;
  *start = startBytes / 4;
  *end = endBytes / 4;
  return OXL_SUCCESS;
}

// One dword of a 16-byte line: the line is read into the data registers,
// and on a write the data register is loaded and the line written back.
OXL_STATUS readLine(OXL_ADAPTER_HANDLE h, UINT32 access, UINT32 dwordOffset, UINT32* value) {
  // The line read must come first, as it fills the data registers. The low two bits of the dword
  // offset then pick one of the four: dword 6 is read from 0x03118.
  writeMac(h, kLineAccess, access | kLineRead);
  return OxlReadMacRegister32(h, kLineData + 4 * (dwordOffset & 3), value);
}
OXL_STATUS writeLine(OXL_ADAPTER_HANDLE h, UINT32 access, UINT32 dwordOffset, UINT32 data) {
  // Without this read the write-back would store whatever the other three data registers last
  // held, overwriting the target's neighbours in the line.
  writeMac(h, kLineAccess, access | kLineRead);
  writeMac(h, kLineData + 4 * (dwordOffset & 3), data);
  return writeMac(h, kLineAccess, access | kLineWrite);
}

// Type 62's buffer sizes in bytes, each the sum of two KB fields.
struct FennikSizes {
  UINT32 rx, tx, sw;
};
// A receive register of 0x00100020 means 32 + 16 = 48 KB. The registers are read anew on each
// call, so a changed split takes effect at once.
FennikSizes fennikSizes(OXL_ADAPTER_HANDLE h) {
  const UINT32 rx = readMac(h, kRxBufferSize), tx = readMac(h, kTxBufferSize), sw = readMac(h, kSwitchBufferSize);
  return {(bits(rx, 0, 6) + bits(rx, 16, 22)) * kKb, (bits(tx, 0, 5) + bits(tx, 16, 21)) * kKb,
          (bits(sw, 0, 4) + bits(sw, 16, 20)) * kKb};
}
// Line address and buffer select of a byte of type 62's FIFO; a switch
// address is not rounded to its line.
UINT32 fennikAccess(OXL_ADAPTER_HANDLE h, UINT32 byte) {
  const FennikSizes s = fennikSizes(h);
  if (byte < s.rx) return byte & kLineMask & 0xFFFF;
  if (byte < s.rx + s.tx) return kSelectTx | ((byte - s.rx) & kLineMask & 0xFFFF);
  return kSelectSwitch | ((byte - s.rx - s.tx) & 0xFFFF);
}

// Sizes in KB, indexed by the size code; the order is the code's and not ascending, so entries
// must keep their places.
constexpr UINT32 kQebcTxKb[] = {20, 40, 80, 1, 2, 4, 8, 16, 19, 38, 76};
constexpr UINT32 kQebcRxKb[] = {36, 72, 144, 1, 2, 4, 8, 16, 35, 70, 140};
// Transmit code 1 gives 40 KB. A code past the table's end gives 0 bytes instead of an access
// beyond the array.
template <size_t N>
UINT32 decode(const UINT32 (&table)[N], UINT32 code) {
  return code < N ? table[code] * kKb : 0;
}
// In bytes this is 0x24800, or 146 KB.
constexpr UINT32 kQebcRxMngEndDword = 0x9200;
constexpr UINT16 kQebcPortControlWords[] = {0x13, 0x93, 0xD3, 0x113};

// Pairs a buffer with the function that reads its size, so that the range search and the total
// size walk the same table and cannot disagree on what the space holds.
struct QebfBuffer {
  OXL_FIFO_TYPE type;
  UINT32 (*size)(OXL_ADAPTER_HANDLE);
};
// The order of the four buffers in the FIFO space.
constexpr QebfBuffer kQebfBuffers[] = {{OXL_FIFO_TYPE_RX, _OxlQebfGetRxFifoSize},
                                       {OXL_FIFO_TYPE_RX_MNG, _OxlQebfGetMngRxFifoSize},
                                       {OXL_FIFO_TYPE_TX, _OxlQebfGetTxFifoSize},
                                       {OXL_FIFO_TYPE_TX_MNG, _OxlQebfGetMngTxFifoSize}};

// The byte range of a buffer; an unknown type is the empty range at the end.
void qebfRange(OXL_ADAPTER_HANDLE h, OXL_FIFO_TYPE type, UINT32& start, UINT32& end) {
  // Each buffer starts where the previous one ended. With 34 KB of receive and 2 KB of management
  // receive, transmit starts at 36 KB.
  start = 0;
  for (const QebfBuffer& b : kQebfBuffers) {
    end = start + b.size(h);
    if (b.type == type) return;
    start = end;
  }
  end = start;
}

// A byte beyond the four buffers is in none of them: answered 1 where the
// search would otherwise run on without end.
OXL_STATUS qebfAccess(OXL_ADAPTER_HANDLE h, UINT32 dwordOffset, UINT32* value, UINT32 data) {
  // One routine for both directions: a null value pointer means write data, any other means read
  // into it. The address is linear over all four buffers, so no select bit is added.
  const UINT32 byte = 4 * dwordOffset;
  if (byte >= _OxlQebfGetFifoSize(h)) return kOutOfRange;
  const UINT32 line = byte & 0x3FFF0;
  writeMac(h, kLineAccess, line | kLineRead);
  if (value != nullptr) {
    *value = readMac(h, kLineData + (byte & 0xC));
  } else {
    // The line was read just above, so replacing one data register keeps the other three dwords
    // for the write-back.
    writeMac(h, kLineData + (byte & 0xC), data);
    writeMac(h, kLineAccess, line | kLineWrite);
  }
  return OXL_SUCCESS;
}

// The bytes per queue of the receive cache (60, 62, from 64); 0 without one.
UINT32 rxCacheBytesPerQueue(OXL_MAC_TYPE type) {
  if (type == GXM_QEBA) return 1024;
  if (type == GXM_QEBB) return 512;
  // These figures must match the receive shares in _OxlGxmGetDescriptorCacheSize, because the
  // transmit range is whatever lies between this boundary and the total.
  return type >= GXM_QEBC ? 256 : 0;
}

}  // namespace

// Generic families: receive then transmit, sized in KB by 0x01000.
UINT32 OxlGxmGetFifoSize(OXL_ADAPTER_HANDLE h) {
  const UINT32 pba = readMac(h, kPacketBufferAllocation);
  const UINT32 size = (bits(pba, 0, 9) + bits(pba, 16, 31)) * kKb;
  // For this MAC the total is limited: as sizes come in whole KB, 23 KB (23552) and more are
  // answered as 0x5800, which is 22 KB.
  if (_OxlGxmHw(h)->mac.type == gxn_qoxb && size > 23551) return 0x5800;
  return size;
}

// An allocation of 0x00140022 is 34 KB of receive and 20 KB of transmit: dwords 0 to 0x2200 and
// 0x2200 to 0x3600. Any type other than receive gets the transmit range.
OXL_STATUS _OxlGxmGetFifoRange(OXL_ADAPTER_HANDLE h, OXL_FIFO_TYPE type, UINT32* start, UINT32* end) {
  const UINT32 pba = readMac(h, kPacketBufferAllocation);
  const UINT32 rx = bits(pba, 0, 9) * kKb;
  if (type == OXL_FIFO_TYPE_RX) return setRange(start, end, 0, rx);
  return setRange(start, end, rx, rx + bits(pba, 16, 31) * kKb);
}

OXL_STATUS _OxlGxmReadFifo32(OXL_ADAPTER_HANDLE h, UINT32 dwordOffset, UINT32* value) {
  // The size is divided instead of the offset multiplied, so a huge offset cannot wrap round and
  // pass. The null test comes first because the size needs the handle.
  if (h == nullptr || value == nullptr || dwordOffset >= OxlGetFifoSize(h) / 4) return kOutOfRange;
  const UINT32 byte = 4 * dwordOffset;
  if (typeOf(h) != GXM_QEBA) return OxlReadMacRegister32(h, kFifoWindow + byte, value);
  // Type 60 shows the FIFO through a 4 KB window, so the page must be set before the access: byte
  // 0x2014 is page 2, offset 0x14. The page is left selected afterwards.
  writeMac(h, kFifoPage, byte / kPageBytes);
  return OxlReadMacRegister32(h, kFifoWindow + byte % kPageBytes, value);
}

OXL_STATUS _OxlGxmWriteFifo32(OXL_ADAPTER_HANDLE h, UINT32 dwordOffset, UINT32 data) {
  if (h == nullptr || dwordOffset >= OxlGetFifoSize(h) / 4) return kOutOfRange;
  const UINT32 byte = 4 * dwordOffset;
  if (typeOf(h) != GXM_QEBA) return writeMac(h, kFifoWindow + byte, data);
  // Type 60's window takes whole lines: the line is read and written back.
  writeMac(h, kFifoPage, byte / kPageBytes);
  const OXL_REGISTER line = kFifoWindow + (byte % kPageBytes & kLineMask);
  UINT32 dwords[4];
  // All neighbours are read before the first write, and the target dword is not read, as it is
  // replaced anyway.
  for (UINT32 i = 0; i < 4; ++i) dwords[i] = i == (dwordOffset & 3) ? data : readMac(h, line + 4 * i);
  OXL_STATUS status = OXL_SUCCESS;
  // The four dwords go out in rising order; the status returned is that of the last one.
  for (UINT32 i = 0; i < 4; ++i) status = writeMac(h, line + 4 * i, dwords[i]);
  return status;
}

UINT32 _OxlFennikGetFifoSize(OXL_ADAPTER_HANDLE h) {
  const FennikSizes s = fennikSizes(h);
  return s.rx + s.tx + s.sw;
}

// Any type other than receive and switch, the management types included, gets the transmit range.
OXL_STATUS _OxlFennikGetFifoRange(OXL_ADAPTER_HANDLE h, OXL_FIFO_TYPE type, UINT32* start, UINT32* end) {
  const FennikSizes s = fennikSizes(h);
  if (type == OXL_FIFO_TYPE_RX) return setRange(start, end, 0, s.rx);
  if (type == OXL_FIFO_TYPE_SWITCH) return setRange(start, end, s.rx + s.tx, s.rx + s.tx + s.sw);
  return setRange(start, end, s.rx, s.rx + s.tx);
}

OXL_STATUS _OxlFennikReadFifo32(OXL_ADAPTER_HANDLE h, UINT32 dwordOffset, UINT32* value) {
  // This check also guards the address calculation, which would take a byte beyond the end for a
  // switch address.
  if (h == nullptr || value == nullptr || 4 * dwordOffset >= OxlGetFifoSize(h)) return kOutOfRange;
  return readLine(h, fennikAccess(h, 4 * dwordOffset), dwordOffset, value);
}

OXL_STATUS _OxlFennikWriteFifo32(OXL_ADAPTER_HANDLE h, UINT32 dwordOffset, UINT32 data) {
  if (h == nullptr || 4 * dwordOffset >= OxlGetFifoSize(h)) return kOutOfRange;
  return writeLine(h, fennikAccess(h, 4 * dwordOffset), dwordOffset, data);
}

UINT32 _OxlQebcGetTxFifoSize(OXL_ADAPTER_HANDLE h) { return decode(kQebcTxKb, readMac(h, kTxBufferSize)); }
UINT32 _OxlQebcGetRxFifoSize(OXL_ADAPTER_HANDLE h) { return decode(kQebcRxKb, readMac(h, kRxBufferSize)); }

// The size code sits in bits 8-11 of the port's EEPROM word: 0x0300 is code 3, hence 1 KB. A port
// above 3 reads word 0, and codes 11 to 15 give 0.
UINT32 _OxlQebcDecodeRxFifoSizeFromEeprom(OXL_ADAPTER_HANDLE h, UINT32 port) {
  const UINT16 word = port < 4 ? kQebcPortControlWords[port] : 0;
  UINT16 control = 0;
  OxlReadEeprom16(h, word, &control);
  return decode(kQebcRxKb, bits(control, 8, 11));
}

// Adds up the receive buffers of the ports whose select bit is set; with bits 2 and 8 set and code
// 0 for both, that is 72 KB. The sizes come from the EEPROM because the size register read
// elsewhere gives one size and not a size per port.
UINT32 _OxlQebcGetCombinedRxFifoSize(OXL_ADAPTER_HANDLE h) {
  static constexpr UINT32 kPortBits[] = {1u << 2, 1u << 8, 1u << 12, 1u << 16};
  const UINT32 select = readMac(h, kRxPortSelect);
  UINT32 size = 0;
  for (UINT32 port = 0; port < 4; ++port)
    if (select & kPortBits[port]) size += _OxlQebcDecodeRxFifoSizeFromEeprom(h, port);
  return size;
}

UINT32 _OxlQebcGetFifoSize(OXL_ADAPTER_HANDLE h) { return _OxlQebcGetRxFifoSize(h) + _OxlQebcGetTxFifoSize(h); }

OXL_STATUS _OxlQebcGetFifoRange(OXL_ADAPTER_HANDLE h, OXL_FIFO_TYPE type, UINT32* start, UINT32* end) {
  const UINT32 rx = _OxlQebcGetRxFifoSize(h);
  if (type == OXL_FIFO_TYPE_RX) return setRange(start, end, 0, rx);
  // Management receive lies behind the receive buffers of all selected ports and has a fixed end.
  // Four ports of 36 KB put its start at dword 0x9000, which leaves 2 KB up to 0x9200.
  if (type == OXL_FIFO_TYPE_RX_MNG) return setRange(start, end, _OxlQebcGetCombinedRxFifoSize(h), 4 * kQebcRxMngEndDword);
  return setRange(start, end, rx, rx + _OxlQebcGetTxFifoSize(h));
}

// The caller's offset counts from this port's own receive buffer, with transmit following it,
// while the line register wants an address across all ports. The type decides how one is turned
// into the other, and must fit the offset.
OXL_STATUS _OxlQebcReadSelectedFifo32(OXL_ADAPTER_HANDLE h, UINT32 dwordOffset, OXL_FIFO_TYPE type, UINT32* value) {
  const UINT32 byte = 4 * dwordOffset;
  if (h == nullptr || value == nullptr || byte >= OxlGetFifoSize(h)) return kOutOfRange;
  const UINT32 port = _OxlGxmGetLanPort(h);
  UINT32 address = 0, select = 0;
  if (type == OXL_FIFO_TYPE_RX) {
    // The port's base assumes equal buffers on all ports: port 1 with 36 KB and byte 0x24 gives
    // 0x9000 + 0x20 = 0x9020.
    address = _OxlQebcGetRxFifoSize(h) * port + (byte & kLineMask);
  } else if (type == OXL_FIFO_TYPE_RX_MNG) {
    // Management offsets already count across the ports, as in the range function, so no port base
    // is added.
    address = byte & kLineMask;
  } else {
    // The transmit part starts after receive in the caller's offsets, so the byte must not be
    // below the receive size or the subtraction wraps.
    address = _OxlQebcGetTxFifoSize(h) * port + ((byte - _OxlQebcGetRxFifoSize(h)) & kLineMask);
    // The enum's own value becomes the select field, so renumbering OXL_FIFO_TYPE would change
    // which buffer is read.
    select = static_cast<UINT32>(type) << 19;
  }
  // All 18 address bits: ports 2-3 have receive bases beyond 64 KB.
  return readLine(h, select | (address & kLineAddress), dwordOffset, value);
}

OXL_STATUS _OxlQebcReadFifo32(OXL_ADAPTER_HANDLE h, UINT32 dwordOffset, UINT32* value) {
  if (h == nullptr) return kOutOfRange;
  // Choosing the type from the offset keeps the transmit subtraction in the selected read from
  // going below zero.
  const OXL_FIFO_TYPE type = 4 * dwordOffset >= _OxlQebcGetRxFifoSize(h) ? OXL_FIFO_TYPE_TX : OXL_FIFO_TYPE_RX;
  return _OxlQebcReadSelectedFifo32(h, dwordOffset, type, value);
}

OXL_STATUS _OxlQebcWriteFifo32(OXL_ADAPTER_HANDLE h, UINT32 dwordOffset, UINT32 data) {
  const UINT32 byte = 4 * dwordOffset;
  if (h == nullptr || byte >= OxlGetFifoSize(h)) return kOutOfRange;
  const UINT32 function = _OxlGxmHw(h)->bus.func;
  const UINT32 rx = _OxlQebcGetRxFifoSize(h);
  const bool receive = byte < rx;
  // The same translation as in the selected read: base of this function's buffer plus the line
  // within it, with transmit bytes counted from the end of receive.
  const UINT32 address = receive ? rx * function + (byte & kLineMask)
                                 : _OxlQebcGetTxFifoSize(h) * function + ((byte - rx) & kLineMask);
  return writeLine(h, (receive ? 0 : kSelectTx) | (address & kLineAddress), dwordOffset, data);
}

UINT32 _OxlQebfGetRxFifoSize(OXL_ADAPTER_HANDLE h) { return bits(readMac(h, kRxBufferSize), 0, 5) * kKb; }
UINT32 _OxlQebfGetMngRxFifoSize(OXL_ADAPTER_HANDLE h) { return bits(readMac(h, kRxBufferSize), 6, 11) * kKb; }
// Transmit is four 6-bit KB fields in bits 0-23, summed: 0x145145 holds 5 in each and gives 20 KB.
// Bits 24-29 are the management buffer and are counted separately.
UINT32 _OxlQebfGetTxFifoSize(OXL_ADAPTER_HANDLE h) {
  const UINT32 tx = readMac(h, kTxBufferSize);
  return (bits(tx, 0, 5) + bits(tx, 6, 11) + bits(tx, 12, 17) + bits(tx, 18, 23)) * kKb;
}
UINT32 _OxlQebfGetMngTxFifoSize(OXL_ADAPTER_HANDLE h) { return bits(readMac(h, kTxBufferSize), 24, 29) * kKb; }

UINT32 _OxlQebfGetFifoSize(OXL_ADAPTER_HANDLE h) {
  UINT32 size = 0;
  for (const QebfBuffer& b : kQebfBuffers) size += b.size(h);
  return size;
}

// A type outside the table yields an empty range, start equal to end, and still succeeds.
OXL_STATUS _OxlQebfGetFifoRange(OXL_ADAPTER_HANDLE h, OXL_FIFO_TYPE type, UINT32* start, UINT32* end) {
  UINT32 first = 0, last = 0;
  qebfRange(h, type, first, last);
  return setRange(start, end, first, last);
}

OXL_STATUS _OxlQebfReadFifo32(OXL_ADAPTER_HANDLE h, UINT32 dwordOffset, UINT32* value) {
  // A null value has to be refused here, since qebfAccess would take it as a request to write.
  if (h == nullptr || value == nullptr) return kOutOfRange;
  return qebfAccess(h, dwordOffset, value, 0);
}

OXL_STATUS _OxlQebfWriteFifo32(OXL_ADAPTER_HANDLE h, UINT32 dwordOffset, UINT32 data) {
  if (h == nullptr) return kOutOfRange;
  return qebfAccess(h, dwordOffset, nullptr, data);
}

// The type is not needed, because the linear offset alone already tells the four buffers apart.
OXL_STATUS _OxlQebfReadSelectedFifo32(OXL_ADAPTER_HANDLE h, UINT32 dwordOffset, OXL_FIFO_TYPE, UINT32* value) {
  if (h == nullptr || value == nullptr) return kOutOfRange;
  return qebfAccess(h, dwordOffset, value, 0);
}

// In bytes. With 4 transmit and 4 receive queues, types from 64 have 4 * 384 + 4 * 256 = 2560.
// Other types without a cache give 0.
UINT32 _OxlGxmGetDescriptorCacheSize(OXL_ADAPTER_HANDLE h) {
  const OXL_MAC_TYPE type = typeOf(h);
  const UINT32 tx = OxlGetTxQueueCount(h), rx = OxlGetRxQueueCount(h);
  if (type == GXM_QEBA) return (tx + rx) * 1024;
  if (type == GXM_QEBB) return (tx + rx) * 512;
  if (type >= GXM_QEBC) return tx * 384 + rx * 256;
  return 0;
}

OXL_STATUS _OxlGxmGetDescriptorCacheRange(OXL_ADAPTER_HANDLE h, OXL_DESCRIPTOR_CACHE_TYPE type, UINT32* start,
                                          UINT32* end) {
  if (start == nullptr || end == nullptr) return OXL_BAD_PARAMETER;
  const UINT32 perQueue = rxCacheBytesPerQueue(typeOf(h));
  if (perQueue == 0) return notImplemented();
  // Receive comes first: 4 queues of 256 bytes put the boundary at 1024 bytes, so receive is
  // dwords 0 to 256 and transmit goes from 256 to the total.
  const UINT32 boundary = OxlGetRxQueueCount(h) * perQueue;
  if (type == OXL_DESCRIPTOR_CACHE_TYPE_RX) return setRange(start, end, 0, boundary);
  if (type == OXL_DESCRIPTOR_CACHE_TYPE_TX) return setRange(start, end, boundary, OxlGetDescriptorCacheSize(h));
  return notImplemented();  // no switch cache on these families
}

OXL_STATUS _OxlGxmReadDescriptorCache32(OXL_ADAPTER_HANDLE h, UINT32 index, UINT32* value) {
  if (h == nullptr || value == nullptr) return OXL_BAD_PARAMETER;
  UINT32 rxStart = 0, rxEnd = 0;
  // The status is not needed: without a receive range rxEnd stays 0, and an index is then counted
  // as transmit.
  _OxlGxmGetDescriptorCacheRange(h, OXL_DESCRIPTOR_CACHE_TYPE_RX, &rxStart, &rxEnd);
  if (index >= OxlGetDescriptorCacheSize(h) / 4) return kOutOfRange;
  const bool receive = index < rxEnd;
  UINT32 i = receive ? index : index - rxEnd;
  OXL_STATUS status = notImplemented();
  if (typeOf(h) >= GXM_QEBA) {
    const OXL_REGISTER pageRegister = receive ? kRxCachePage : kTxCachePage;
    // The upper bits of the page register are kept and the low two replaced by the page number.
    const UINT32 pageBits = readMac(h, pageRegister) & ~0x3u;
    // From type 64 the ports' parts lie 768 dwords apart. Index 300 on port 1 becomes 1068, which
    // is page 1, offset 44.
    if (typeOf(h) >= GXM_QEBC) i += 768 * _OxlGxmGetLanPort(h);
    const UINT8 page = static_cast<UINT8>(i / 1024);
    i %= 1024;
    // The page must be selected before the window is read below, or the dword would come from the
    // page used last.
    writeMac(h, pageRegister, pageBits | (page & 0x3u));
    status = OXL_SUCCESS;
  }
  *value = readMac(h, (receive ? kRxCacheWindow : kTxCacheWindow) + 4 * i);
  return status;
}

OXL_STATUS _OxlGxmSetMacAddress(OXL_ADAPTER_HANDLE h, UINT32 index, UINT8* address) {
  const OXL_MAC_TYPE type = typeOf(h);
  // Index 8 is accepted on type 62 and refused on type 60, before the address registers are
  // touched.
  const UINT32 entries = (type == GXM_QEBB || type >= GXM_QEBC) ? 24 : 8;
  if (index >= entries) return OXL_BAD_PARAMETER;
  gxn_rar_set(_OxlGxmHw(h), address, index);
  return OXL_SUCCESS;
}

void _OxlGxmInitializeChickenBits(OXL_ADAPTER_HANDLE h) {
  constexpr OXL_REGISTER kT0 = 0x03828, kA0 = 0x03840, kT1 = 0x03928, kA1 = 0x03940;
  constexpr OXL_REGISTER kCtrl = 0x00000, kCtrlExt = 0x00018, kTctl = 0x00400;
  constexpr UINT32 kBit22 = 1u << 22, kBit28 = 1u << 28;
  const OXL_MAC_TYPE type = typeOf(h);
  // Other types leave with no register read or written.
  if (type < 20 || type > 59) return;
  // T0 and A0 are read here, adjusted by the branches and written once at the end. A branch must
  // therefore change t0 and a0 and not write these registers itself, or the final writes would
  // undo it.
  UINT32 t0 = readMac(h, kT0) | kBit22;
  // Clears bits 27 to 30.
  UINT32 a0 = readMac(h, kA0) & 0x87FFFFFF;
  const bool t28 = (readMac(h, kTctl) & kBit28) != 0;
  // A1's bit 28 is the inverse of the transmit control's.
  auto withInverseT28 = [t28](UINT32 value) { return t28 ? value & ~kBit28 : value | kBit28; };
  if (type == 20) {
    const UINT32 t1 = readMac(h, kT1) | kBit22;
    const UINT32 a1 = withInverseT28(readMac(h, kA1) | 0x07000000);
    // Sets bits 21, 23, 24 and 25.
    a0 |= 0x03A00000;
    writeMac(h, kT1, t1);
    writeMac(h, kA1, a1);
  } else if (type == 30 || type == 31) {
    // Bit 23 is cleared and bit 22 set in one write. These two types leave T1 and A1 alone.
    writeMac(h, kCtrlExt, (readMac(h, kCtrlExt) & ~(1u << 23)) | kBit22);
    writeMac(h, kCtrl, readMac(h, kCtrl) & ~(1u << 29));
  } else if (type == 40) {
    // Bit 20 depends on the media type and is set for any value but 0.
    if (OxlGetMediaType(h) != 0) a0 |= 1u << 20;
    writeMac(h, kA1, withInverseT28(readMac(h, kA1)));
    t0 |= 1u << 14;
    writeMac(h, kT1, readMac(h, kT1) | kBit22);
  } else if (type >= 50 && type <= 52) {
    writeMac(h, kT1, readMac(h, kT1) | kBit22);
    writeMac(h, kCtrlExt, readMac(h, kCtrlExt) | kBit22);
    a0 |= 0x05800000;
    // Bits 24 and 26 are set after the bit 28 rule; they do not overlap, so the order between them
    // does not matter.
    writeMac(h, kA1, withInverseT28(readMac(h, kA1)) | 0x05000000);
  }
  // Types in the range that match no branch still get these two writes, with bit 22 set in T0 and
  // bits 27 to 30 clear in A0.
  writeMac(h, kT0, t0);
  writeMac(h, kA0, a0);
}
