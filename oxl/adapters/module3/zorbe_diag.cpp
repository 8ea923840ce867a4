// Module 3's packet-buffer, descriptor-cache and receive-DMA windows, the
// identification reads, the LED, the thermal sensor and the firmware.
#include "oxl/adapters/module3/zorbe_diag.h"

#include <algorithm>
#include <cstdio>

#include "oxl/adapters/module3/oxl_module3.h"
#include "oxl/adapters/module3/zorbe/zorbe_api.h"
#include "oxl/adapters/module3/zorbe/zorbe_common.h"
#include "oxl/adapters/module3/zorbe/zorbe_device_ids.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

namespace {

// Gives diagnostic access to a 10-gigabit adapter's internal memories and reads its identity,
// sensors and firmware state. The memories are reached through register windows: a row or line is
// selected in a control register, the hardware is given time where needed, and a data register is
// read or written. These steps belong together, so two accesses to the same window must not
// interleave. Packet buffers and descriptor caches are each numbered as one run of dwords, receive
// part first, with the sizes taken from the adapter's interface. The rest goes through the shared
// zorbe_ calls or plain register, EEPROM and flash reads.
constexpr UINT32 kDebugEntry = 0x00010000;
constexpr UINT32 kDebugFirmware = 0x00080000;
constexpr UINT32 kDebugFirmwareNvm = 0x00840000;
constexpr UINT32 kDebugFirmwareFlash = 0x00880000;

OXL_STATUS invalidHandle() { return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE); }
OXL_STATUS notImplemented() { return OxlCode(OXL_CODE_NOT_IMPLEMENTED); }

// Validity is tested before the lookup, so callers need one null check for both a bad handle and a
// missing interface.
OXL_ZORBE_INTERFACE* interfaceOf(OXL_ADAPTER_HANDLE h) {
  return OXL_IS_HANDLE_VALID(h) ? _OxlZorbeInterface(h) : nullptr;
}
UINT32 readMac(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg) { return _OxlReadMacReg(h, reg); }
void writeMac(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg, UINT32 value) { OxlWriteMacRegister32(h, reg, value); }
// Both ends are inclusive: bits(0xABCD, 4, 7) is 0xC. The result is cut to 32 bits, so a field may
// be at most 32 bits wide.
constexpr UINT32 bits(UINT64 value, unsigned low, unsigned high) {
  return static_cast<UINT32>((value >> low) & ((UINT64{1} << (high - low + 1)) - 1));
}

// ---- Packet buffers

constexpr OXL_REGISTER kFifoAccess = 0x03600;
constexpr OXL_REGISTER kFifoData = 0x03610;
constexpr OXL_REGISTER kTxFifoBank = 0x9000;  // the transmit pair lies this far above
// Keeps bits 18:4 of the byte address, so a line number is a multiple of 16.
constexpr UINT32 kFifoLineMask = 0x7FFF0;
constexpr UINT32 kFifoRead = 0x40000000;
constexpr UINT32 kFifoWrite = 0x80000000;

struct FifoLine {
  OXL_REGISTER access;
  OXL_REGISTER data;
  UINT32 line;
};

// Where a byte of the packet-buffer space is reached; false past both buffers.
bool fifoLine(OXL_ADAPTER_HANDLE h, UINT32 offset, UINT32 rxLineBytes, UINT32 txLineBytes, FifoLine* out) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  // Wide, so a large dword offset cannot wrap into the buffers.
  UINT64 byte = UINT64{offset} * 4;
  // The sizes are in bytes and the caller's offset in dwords, hence the factor of 4 above. The sum
  // is widened too, so two large sizes cannot wrap it.
  if (z == nullptr || byte >= UINT64{z->RxFifoSize} + z->TxFifoSize) return false;
  if (byte < z->RxFifoSize) {
    *out = {kFifoAccess, kFifoData + static_cast<UINT32>(byte % rxLineBytes), static_cast<UINT32>(byte) & kFifoLineMask};
    return true;
  }
  // Transmit lines count from 0 again, so the receive part is taken off before the line and
  // register are worked out.
  byte -= z->RxFifoSize;
  UINT32 line = static_cast<UINT32>(byte) & kFifoLineMask;
  if (h->OxlMacType == OXL_MAC_TYPE_ZORBE_QXB) line *= 2;
  *out = {kFifoAccess + kTxFifoBank, kFifoData + kTxFifoBank + static_cast<UINT32>(byte % txLineBytes), line};
  return true;
}

// A line size also says how many data registers the remainder can select: four for 16 bytes, eight
// for 32.
constexpr UINT32 kQxaLineBytes = 16;
constexpr UINT32 kQxbRxLineBytes = 32;
constexpr UINT32 kQxbTxLineBytes = 16;

// ---- Descriptor caches

constexpr OXL_REGISTER kQxaRxCacheControl = 0x02F08;
constexpr OXL_REGISTER kQxaRxCacheData = 0x02F10;
constexpr OXL_REGISTER kQxaTxCacheControl = 0x07F08;
constexpr OXL_REGISTER kQxaTxCacheData = 0x07F10;
constexpr UINT32 kCacheRowShift = 11;
constexpr UINT32 kQxaRxRowMask = 0xFFFu << kCacheRowShift;  // bits 22:11
constexpr UINT32 kQxaTxRowMask = 0x7FFu << kCacheRowShift;  // bits 21:11
// Set by the read request and polled until it clears; kQxbTxCacheReady works the other way round
// and is polled until it is set.
constexpr UINT32 kQxaCacheBusy = 1u << 23;
constexpr OXL_REGISTER kQxbTxCacheControl = 0x082CC;
constexpr OXL_REGISTER kQxbTxCacheData = 0x082B0;
constexpr UINT32 kQxbTxCacheReady = 1u << 31;
constexpr UINT32 kCacheRowDwords = 4;

// One row of a first-generation cache into its data registers.
UINT32 qxaCacheRead(OXL_ADAPTER_HANDLE h, OXL_REGISTER control, OXL_REGISTER data, UINT32 rowMask, UINT32 index) {
  // Dword 9 is in row 2 at position 1, so the row field becomes 2 << 11 = 0x1000 and the value is
  // read from data + 4.
  const UINT32 row = ((index / kCacheRowDwords) << kCacheRowShift) & rowMask;
  // Only the row field is replaced and the busy bit raised; the register's other bits go back as
  // they were read.
  writeMac(h, control, (readMac(h, control) & ~rowMask) | row | kQxaCacheBusy);
  // Waits at most ten polls of 10 microseconds each, then goes on to the data register whatever
  // the bit shows.
  for (int i = 0; i < 10 && (readMac(h, control) & kQxaCacheBusy) != 0; ++i) OxlDelayMicroseconds(10);
  return readMac(h, data + 4 * (index % kCacheRowDwords));
}

// ---- Receive DMA memories

struct RxDmaMemory {
  UINT32 dwords;
  UINT32 dwordsPerRow;
};
// Indexed by memory type. Types 0 and 9 hold no dwords, so each index into them is refused by the
// size check. The largest row count is 2560 / 5 = 512 and the longest row 9 dwords, which still
// fit the fields of ZorbeRxDmaAccess; a new row here must fit as well.
constexpr RxDmaMemory kRxDmaMemories[] = {
    {0, 1}, {540, 4}, {336, 7}, {128, 4}, {2304, 9}, {32, 4}, {256, 4}, {2560, 5}, {128, 4}, {0, 1}, {1024, 8}, {256, 8},
};
constexpr UINT32 kRxDescriptorCacheMemory = 1;
constexpr OXL_REGISTER kRxDmaAccess = 0x02F30;
constexpr OXL_REGISTER kRxDmaData = 0x02F34;

// The access word of 0x2F30, our layout: the row in bits 8:0 (512 rows, the
// most any memory has), the memory type in bits 12:9 and the dword within
// the row in bits 16:13, so neither field covers the other.
struct ZorbeRxDmaAccess {
  static constexpr UINT32 kTypeShift = 9;
  static constexpr UINT32 kDwordShift = 13;
  // Dword 20 of type 4, which has 9 dwords a row, is row 2, dword 2: 0x2 | 0x800 | 0x4000 =
  // 0x4802.
  static constexpr UINT32 make(UINT32 row, UINT32 type, UINT32 dword) {
    return (row & 0x1FF) | (type & 0xF) << kTypeShift | (dword & 0xF) << kDwordShift;
  }
};

// ---- ULT

constexpr OXL_REGISTER kQxaUlt = 0x16004;
constexpr OXL_REGISTER kQxbUlt = 0x1603C;
constexpr UINT32 kLocationNegative = 1u << 6;

// A field of the raw value, bit-reversed within its width.
UINT32 ultField(UINT64 raw, unsigned low, unsigned high) {
  // The width goes along so that the reversal stays inside the field: a four-bit 0101 becomes
  // 1010, that is 10, with no shift up to bit 31.
  return _OxlBitSwap(bits(raw, low, high), high - low + 1);
}
// The two dwords as Raw, the fields both layouts open with, then the
// generation's own; Valid and 0 only for a plausible year.
OXL_STATUS getUlt(OXL_ADAPTER_HANDLE h, OXL_ULT_DATA* data, OXL_REGISTER first,
                  void (*decode)(UINT64 raw, OXL_ULT_FIELDS& fields)) {
  if (data == nullptr) return OXL_BAD_PARAMETER;
  const UINT64 low = readMac(h, first);
  // The second register supplies the high half and is widened before the shift. Fields such as the
  // lot numbers cross bit 32, so decoding needs the joined value.
  const UINT64 raw = low | UINT64{readMac(h, first + 4)} << 32;
  OXL_ULT_FIELDS& u = data->Ult;
  data->Raw = raw;
  u.Fab = static_cast<UINT8>(ultField(raw, 0, 1));
  u.Year = static_cast<UINT8>(ultField(raw, 2, 5));
  u.WorkWeek = static_cast<UINT8>(ultField(raw, 6, 11));
  decode(raw, u);
  // The fields and Raw are already stored at this point, so a caller can still look at them when
  // the year falls outside 6 to 12 and the call reports "not implemented".
  const bool plausible = raw != 0 && u.Year >= 6 && u.Year <= 12;
  data->Valid = plausible ? TRUE : FALSE;
  return plausible ? OXL_SUCCESS : notImplemented();
}

// A first-generation location: bit 6 of its reversed value is the sign.
void qxaLocation(UINT32 value, UINT8* location, BOOLEAN* negative) {
  *negative = (value & kLocationNegative) != 0 ? TRUE : FALSE;
  *location = static_cast<UINT8>(value & ~kLocationNegative);
}

// ---- LED, thermal, firmware

constexpr UINT32 kIdLed = 2;
constexpr OXL_REGISTER kLedControl = 0x00200;
constexpr UINT32 kLedBlinkMode = 0x4E;
// The largest value a UINT32 of milliseconds can hold, kept in 64 bits so it can be compared with
// the wide product.
constexpr UINT64 kBlinkLimitMs = 0xFFFFFFFF;
constexpr OXL_REGISTER kFwsm = 0x10148;
constexpr UINT32 kFwsmThermalValid = 1u << 0;
constexpr UINT32 kFwsmFirmwareValid = 1u << 15;
constexpr OXL_REGISTER kStatus = 0x00008;
constexpr UINT32 kStatusOverheated = 1u << 20;
constexpr UINT32 kFirmwareModuleWord = 0x0F;

}  // namespace

// ---- Packet buffers

UINT32 _OxlZorbeGetFifoSize(OXL_ADAPTER_HANDLE handle) {
  // The size is in bytes, unlike the ranges and offsets of the functions below, which count
  // dwords.
  OXL_ZORBE_INTERFACE* z = interfaceOf(handle);
  return z != nullptr ? z->TxFifoSize + z->RxFifoSize : 0;
}

// Gives a half-open range in the dword numbering that the FIFO read and write functions take. With
// 0x80000 receive and 0x28000 transmit bytes, receive is 0 to 0x20000 and transmit 0x20000 to
// 0x2A000. The management types are refused; whatever else is not receive is answered as transmit.
OXL_STATUS _OxlZorbeGetFifoRange(OXL_ADAPTER_HANDLE handle, OXL_FIFO_TYPE type, UINT32* first, UINT32* end) {
  OXL_ZORBE_INTERFACE* z = interfaceOf(handle);
  if (z == nullptr || first == nullptr || end == nullptr) return OXL_BAD_PARAMETER;
  if (type == OXL_FIFO_TYPE_TX_MNG || type == OXL_FIFO_TYPE_RX_MNG) return notImplemented();
  if (type == OXL_FIFO_TYPE_RX) {
    *first = 0;
    *end = z->RxFifoSize / 4;
  } else {
    *first = z->RxFifoSize / 4;
    *end = (z->RxFifoSize + z->TxFifoSize) / 4;
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeReadFifo32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 rxLineBytes, UINT32 txLineBytes,
                               UINT32* value) {
  FifoLine at{};
  // The handle is tested here because fifoLine looks up the interface without testing it.
  if (!OXL_IS_HANDLE_VALID(handle) || value == nullptr) return OXL_BAD_PARAMETER;
  if (!fifoLine(handle, offset, rxLineBytes, txLineBytes, &at)) return OXL_BAD_PARAMETER;
  // The request must go out first: it names the line whose contents the data register then shows.
  writeMac(handle, at.access, at.line | kFifoRead);
  *value = readMac(handle, at.data);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeWriteFifo32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 rxLineBytes, UINT32 txLineBytes,
                                UINT32 value) {
  FifoLine at{};
  if (!OXL_IS_HANDLE_VALID(handle)) return OXL_BAD_PARAMETER;
  if (!fifoLine(handle, offset, rxLineBytes, txLineBytes, &at)) return OXL_BAD_PARAMETER;
  // The line is selected with neither flag set, then the dword is loaded, and the write flag goes
  // out last so that the data is in its register by then.
  writeMac(handle, at.access, at.line);
  writeMac(handle, at.data, value);
  writeMac(handle, at.access, at.line | kFifoWrite);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeQxaReadFifo32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32* value) {
  return _OxlZorbeReadFifo32(handle, offset, kQxaLineBytes, kQxaLineBytes, value);
}
OXL_STATUS _OxlZorbeQxaWriteFifo32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 value) {
  return _OxlZorbeWriteFifo32(handle, offset, kQxaLineBytes, kQxaLineBytes, value);
}
OXL_STATUS _OxlZorbeQxbReadFifo32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32* value) {
  return _OxlZorbeReadFifo32(handle, offset, kQxbRxLineBytes, kQxbTxLineBytes, value);
}
OXL_STATUS _OxlZorbeQxbWriteFifo32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 value) {
  return _OxlZorbeWriteFifo32(handle, offset, kQxbRxLineBytes, kQxbTxLineBytes, value);
}

// ---- Descriptor caches

UINT32 _OxlZorbeGetDescriptorCacheSize(OXL_ADAPTER_HANDLE handle) {
  OXL_ZORBE_INTERFACE* z = interfaceOf(handle);
  return z != nullptr ? z->TxDescriptorCacheSize + z->RxDescriptorCacheSize : 0;
}

// The same layout as the packet-buffer range: half-open, in dwords, receive first, and any type
// but receive is taken as transmit.
OXL_STATUS _OxlZorbeGetDescriptorCacheRange(OXL_ADAPTER_HANDLE handle, OXL_DESCRIPTOR_CACHE_TYPE type, UINT32* first,
                                            UINT32* end) {
  OXL_ZORBE_INTERFACE* z = interfaceOf(handle);
  if (z == nullptr || first == nullptr || end == nullptr) return OXL_BAD_PARAMETER;
  if (type == OXL_DESCRIPTOR_CACHE_TYPE_RX) {
    *first = 0;
    *end = z->RxDescriptorCacheSize / 4;
  } else {
    *first = z->RxDescriptorCacheSize / 4;
    *end = (z->RxDescriptorCacheSize + z->TxDescriptorCacheSize) / 4;
  }
  return OXL_SUCCESS;
}

// Picks the cache by the index and has qxaCacheRead do the window access. Each cache has its own
// registers and rows from 0, so the receive dwords are subtracted for a transmit index.
OXL_STATUS _OxlQxaReadDescriptorCache32(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32* value) {
  OXL_ZORBE_INTERFACE* z = interfaceOf(handle);
  if (z == nullptr || value == nullptr) return OXL_BAD_PARAMETER;
  const UINT32 rxDwords = z->RxDescriptorCacheSize / 4;
  if (index >= (z->RxDescriptorCacheSize + z->TxDescriptorCacheSize) / 4) return OXL_BAD_PARAMETER;
  if (index < rxDwords)
    *value = qxaCacheRead(handle, kQxaRxCacheControl, kQxaRxCacheData, kQxaRxRowMask, index);
  else
    *value = qxaCacheRead(handle, kQxaTxCacheControl, kQxaTxCacheData, kQxaTxRowMask, index - rxDwords);
  return OXL_SUCCESS;
}

// The receive part is read as receive DMA memory type 1, and only the transmit part has a window
// of its own here. The split is at that memory's 540 dwords while the transmit index counts from
// the interface's receive size, so the two meet when that size is 2160 bytes.
OXL_STATUS _OxlQxbReadDescriptorCache32(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32* value) {
  OXL_ZORBE_INTERFACE* z = interfaceOf(handle);
  if (z == nullptr || value == nullptr) return OXL_BAD_PARAMETER;
  if (index >= (z->RxDescriptorCacheSize + z->TxDescriptorCacheSize) / 4) return OXL_BAD_PARAMETER;
  if (index < kRxDmaMemories[kRxDescriptorCacheMemory].dwords) {
    *value = _OxlQxbReadReceiveDmaMemory(handle, index, kRxDescriptorCacheMemory);
    return OXL_SUCCESS;
  }
  const UINT32 tx = index - z->RxDescriptorCacheSize / 4;
  // The row number is written alone, unshifted, in contrast to the first generation's
  // read-modify-write.
  writeMac(handle, kQxbTxCacheControl, tx / kCacheRowDwords);
  // Polls up to 100 times, 1 microsecond apart, for the ready bit to be set, then reads the data
  // either way.
  for (int i = 0; i < 100 && (readMac(handle, kQxbTxCacheControl) & kQxbTxCacheReady) == 0; ++i)
    OxlDelayMicroseconds(1);
  *value = readMac(handle, kQxbTxCacheData + 4 * (tx % kCacheRowDwords));
  return OXL_SUCCESS;
}

UINT32 _OxlQxbGetReceiveDmaMemorySize(OXL_ADAPTER_HANDLE, UINT32 type) {
  // An unknown type has size 0, which makes this the bounds check for the table as well.
  return type < std::size(kRxDmaMemories) ? kRxDmaMemories[type].dwords : 0;
}

UINT32 _OxlQxbReadReceiveDmaMemory(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32 type) {
  // Also rejects unknown types before the table is indexed below. The 0 returned looks the same as
  // a stored 0, so callers should check the size first.
  if (index >= _OxlQxbGetReceiveDmaMemorySize(handle, type)) return 0;
  const UINT32 perRow = kRxDmaMemories[type].dwordsPerRow;
  writeMac(handle, kRxDmaAccess, ZorbeRxDmaAccess::make(index / perRow, type, index % perRow));
  // No ready bit is polled for this window; the fixed wait stands between the request and the
  // data.
  OxlDelayMicroseconds(10);
  return readMac(handle, kRxDmaData);
}

// ---- Identification

OXL_STATUS _OxlZorbeGetUltData(OXL_ADAPTER_HANDLE handle, OXL_ULT_DATA* data) {
  return getUlt(handle, data, kQxaUlt, [](UINT64 raw, OXL_ULT_FIELDS& u) {
    u.WaferLot = static_cast<UINT16>(ultField(raw, 12, 21));
    // Fourteen bits carry two values: a reversed 0x1234 is lot number 0x123 and run 4.
    const UINT32 lot = ultField(raw, 22, 35);
    u.LotNumber = lot >> 4;
    u.LotRun = static_cast<UINT8>(lot & 0xF);
    // The seven-bit value holds sign and distance together: 0x45 has bit 6 set and becomes 5,
    // negative.
    qxaLocation(ultField(raw, 36, 42), &u.XLocation, &u.XLocationNegative);
    qxaLocation(ultField(raw, 43, 49), &u.YLocation, &u.YLocationNegative);
    u.Parity = static_cast<UINT8>(ultField(raw, 50, 50));
  });
}

OXL_STATUS _OxlZorbeQxbGetUltData(OXL_ADAPTER_HANDLE handle, OXL_ULT_DATA* data) {
  return getUlt(handle, data, kQxbUlt, [](UINT64 raw, OXL_ULT_FIELDS& u) {
    // In this layout the sign is a bit of its own in front of the location, so the location has
    // six bits and does not pass through qxaLocation.
    u.XLocationNegative = bits(raw, 12, 12) != 0 ? TRUE : FALSE;
    u.XLocation = static_cast<UINT8>(ultField(raw, 13, 18));
    u.YLocationNegative = bits(raw, 19, 19) != 0 ? TRUE : FALSE;
    u.YLocation = static_cast<UINT8>(ultField(raw, 20, 25));
    u.WaferLot = static_cast<UINT16>(ultField(raw, 26, 30));
    u.LotNumber = ultField(raw, 31, 56);
    u.Parity = static_cast<UINT8>(ultField(raw, 63, 63));
  });
}

// Besides returning the size, stores it in the adapter's MaxPacketSize. It is the generation's
// limit, 8128 or 15872 bytes, or less when the system cannot allocate that much in one piece. An
// invalid handle gives 0 and stores nothing.
UINT32 _OxlZorbeCalculateMaxPacketSize(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return 0;
  const UINT32 largest = handle->OxlMacType == OXL_MAC_TYPE_ZORBE_QXA ? 8128 : 0x3E00;
  handle->MaxPacketSize = std::min(largest, OxlGetMaximumContiguousAllocationSize());
  return handle->MaxPacketSize;
}

OXL_STATUS _OxlZorbeReadPartNumber(OXL_ADAPTER_HANDLE handle, UINT32* number) {
  OXL_ZORBE_INTERFACE* z = interfaceOf(handle);
  if (z == nullptr) return invalidHandle();
  if (number == nullptr) return OXL_BAD_PARAMETER;
  if (zorbe_read_pba_num(&z->Shared, number) != ZORBE_SUCCESS) return OxlCode(OXL_CODE_EEPROM_READ_FAILED);
  return OXL_SUCCESS;
}

// Works as a two-step call: *size goes in as the buffer's capacity, and when that is too small it
// comes back as the size needed with a "not enough space" status. On the other paths *size is left
// unchanged.
OXL_STATUS _OxlZorbeReadPartNumberString(OXL_ADAPTER_HANDLE handle, CHAR* text, UINT32* size) {
  static constexpr UINT32 kNumberTextBytes = 11;  // "123456-078" and its terminator
  OXL_ZORBE_INTERFACE* z = interfaceOf(handle);
  if (z == nullptr) return invalidHandle();
  if (size == nullptr) return OXL_BAD_PARAMETER;
  const int32_t status = zorbe_read_pba_string(&z->Shared, reinterpret_cast<UINT8*>(text), *size);
  if (status == ZORBE_SUCCESS) return OXL_SUCCESS;
  if (status == ZORBE_NOT_IMPLEMENTED) return notImplemented();
  if (status != ZORBE_ERR_NO_SPACE) return OxlCode(OXL_CODE_EEPROM_READ_FAILED);
  // The text form needs two bytes a word after its length word, and the
  // terminator; the number form always 11.
  UINT16 blockWords = 0;
  // A block of 6 words is one length word and 5 words of text: 10 characters and the terminator, 6
  // * 2 - 1 = 11 bytes. A block size of 0 stands for the number form.
  if (zorbe_get_pba_block_size(&z->Shared, nullptr, 0, &blockWords) != ZORBE_SUCCESS)
    return OxlCode(OXL_CODE_EEPROM_READ_FAILED);
  *size = blockWords == 0 ? kNumberTextBytes : UINT32{blockWords} * 2 - 1;
  return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
}

OXL_STATUS _OxlZorbeReadAdapterMacAddress(OXL_ADAPTER_HANDLE handle, UINT8* address) {
  OXL_ZORBE_INTERFACE* z = interfaceOf(handle);
  if (z == nullptr) return invalidHandle();
  if (address == nullptr) return OXL_BAD_PARAMETER;
  // The shared call's status is handed on as it is, without being mapped to a library code.
  return zorbe_get_mac_addr(&z->Shared, address);
}

UINT32 _OxlZorbeGetNumberOfRarEntries(OXL_ADAPTER_HANDLE handle) {
  OXL_ZORBE_INTERFACE* z = interfaceOf(handle);
  return z != nullptr ? zorbe_get_num_rx_addrs(&z->Shared) : 0;
}

OXL_STATUS _OxlZorbeSetMacAddress(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT8* address) {
  OXL_ZORBE_INTERFACE* z = interfaceOf(handle);
  // The order matters: the number of entries can only be asked for once the interface is known to
  // exist.
  if (z == nullptr || address == nullptr || index >= zorbe_get_num_rx_addrs(&z->Shared)) return OXL_BAD_PARAMETER;
  zorbe_set_rar(&z->Shared, index, address, 0, TRUE);
  return OXL_SUCCESS;
}

// ---- LED, thermal sensor, firmware

OXL_STATUS _OxlZorbeToggleAdapterLed(OXL_ADAPTER_HANDLE handle, BOOLEAN on) {
  OXL_ZORBE_INTERFACE* z = interfaceOf(handle);
  // Without an interface there is no LED to switch, and the call still reports success.
  if (z == nullptr) return OXL_SUCCESS;
  if (on)
    zorbe_led_on(&z->Shared, kIdLed);
  else
    zorbe_led_off(&z->Shared, kIdLed);
  return OXL_SUCCESS;
}

// Toggles the LED for about the given time, then leaves it off and puts the control register back.
// The caller is blocked throughout. Two device kinds need their LED's mode byte replaced first:
// the lowest byte on one, the second byte on the other.
OXL_STATUS _OxlZorbeBlinkAdapterLed(OXL_ADAPTER_HANDLE handle, UINT32 seconds, UINT32 intervalMs) {
  if (!OXL_IS_HANDLE_VALID(handle)) return invalidHandle();
  // Taken before any mode change, as this value is what gets restored at the end.
  const UINT32 saved = readMac(handle, kLedControl);
  if (handle->OxlMacType == OXL_MAC_TYPE_ZORBE_QXC)
    writeMac(handle, kLedControl, (saved & ~0xFFu) | kLedBlinkMode);
  else if (handle->OxlMacType == OXL_MAC_TYPE_ZORBE_QXB && handle->VendorInfo.Device == ZORBE_QXB_SECOND_LED_DEVICE_ID)
    writeMac(handle, kLedControl, (saved & ~0xFF00u) | kLedBlinkMode << 8);
  const UINT64 totalMs = _OxlZorbeBlinkMilliseconds(seconds);
  // A zero interval would never advance the elapsed time, so the loop is skipped and only the
  // switch-off remains.
  if (seconds != 0 && intervalMs != 0) {
    // Counted wide: the last interval may pass the 32-bit limit.
    BOOLEAN on = TRUE;
    // One second at 300 ms runs at 0, 300, 600 and 900: on, off, on, off, 1200 ms in all, as the
    // last interval is always waited out in full.
    for (UINT64 elapsed = 0; elapsed < totalMs; elapsed += intervalMs) {
      _OxlZorbeToggleAdapterLed(handle, on);
      OxlDelayMilliseconds(intervalMs);
      on = on ? FALSE : TRUE;
    }
  }
  const OXL_STATUS status = _OxlZorbeToggleAdapterLed(handle, FALSE);
  // Comes after the switch-off, so the saved setting has the last word.
  writeMac(handle, kLedControl, saved);
  return status;
}

// 4294967 seconds still fit as 4294967000 ms; from 4294968 seconds on the result stays at
// 4294967295.
UINT32 _OxlZorbeBlinkMilliseconds(UINT32 seconds) {
  // Wide, so a long duration wraps neither to a short one nor to none.
  return static_cast<UINT32>(std::min(UINT64{seconds} * 1000, kBlinkLimitMs));
}

OXL_STATUS _OxlZorbeReadThermalData(OXL_ADAPTER_HANDLE handle, OXL_THERMAL_DATA* data) {
  OxlMaskedDebugPrint(kDebugEntry, "Entering _OxlZorbeReadThermalData");
  if (data == nullptr) return OXL_BAD_PARAMETER;
  OXL_ZORBE_INTERFACE* z = interfaceOf(handle);
  // The shared call fills the sensor records inside the interface, so it must succeed before they
  // are copied out below.
  if (z == nullptr || zorbe_get_thermal_sensor_data(&z->Shared) != ZORBE_SUCCESS) return notImplemented();
  // The readings go to the caller; a failed read leaves the record alone.
  for (unsigned i = 0; i < ZORBE_MAX_SENSORS; ++i) {
    const zorbe_thermal_diode_data& from = z->Shared.mac.thermal_sensor_data.sensor[i];
    data->Sensors[i] = {from.location, from.temp, from.caution_thresh, from.max_op_thresh};
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeCheckOverheating(OXL_ADAPTER_HANDLE handle, BOOLEAN* overheated) {
  OxlMaskedDebugPrint(kDebugEntry, "Entering _OxlZorbeCheckOverheating");
  if (overheated == nullptr) return OXL_BAD_PARAMETER;
  *overheated = FALSE;
  // The overheat bit counts only while the thermal-valid bit is set; otherwise the status register
  // is not even read and the answer stays FALSE.
  if ((readMac(handle, kFwsm) & kFwsmThermalValid) != 0 && (readMac(handle, kStatus) & kStatusOverheated) != 0)
    *overheated = TRUE;
  return OXL_SUCCESS;
}

// The return value tells only whether the register could be read. Corrupted firmware is therefore
// a success with *status set to invalid, and after a failed read *status is unchanged.
OXL_STATUS _OxlQxdGetFirmwareStatus(OXL_ADAPTER_HANDLE handle, OXL_FIRMWARE_STATUS* status) {
  static constexpr const char* kError = "Error: _OxlQebfGetFirmwareStatus returned %x";
  if (status == nullptr) {
    OxlMaskedDebugPrint(kDebugFirmware, kError, OXL_BAD_PARAMETER);
    return OXL_BAD_PARAMETER;
  }
  UINT32 fwsm = 0;
  const OXL_STATUS read = OxlReadMacRegister32(handle, kFwsm, &fwsm);
  if (read != OXL_SUCCESS) {
    OxlMaskedDebugPrint(kDebugFirmware, kError, read);
    return read;
  }
  if ((fwsm & kFwsmFirmwareValid) != 0) {
    *status = OXL_FIRMWARE_STATUS_VALID;
    OxlMaskedDebugPrint(kDebugFirmware, "Firmware is valid.");
  } else {
    *status = OXL_FIRMWARE_STATUS_INVALID;
    OxlMaskedDebugPrint(kDebugFirmware, "Firmware is corrupted!.");
  }
  return OXL_SUCCESS;
}

// Follows a pointer in the EEPROM to the firmware module in flash and formats its version words.
// The buffer must hold ZORBE_FIRMWARE_VERSION_SIZE bytes; it is written only when each read has
// succeeded.
OXL_STATUS _OxlZorbeGetFirmwareVersion(OXL_ADAPTER_HANDLE handle, CHAR* version) {
  if (version == nullptr) return OXL_BAD_PARAMETER;
  UINT16 pointer = 0;
  OXL_STATUS status = OxlReadEeprom16(handle, kFirmwareModuleWord, &pointer);
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(kDebugFirmwareNvm, "Error reading eeprom");
    return status;
  }
  // Without a module, base 0 would show whatever the first sector holds as its version.
  if (pointer == 0 || pointer == 0xFFFF) {
    OxlMaskedDebugPrint(kDebugFirmwareNvm, "No firmware module");
    return OxlCode(OXL_CODE_EEPROM_BAD_IMAGE);
  }
  // The low 15 bits count 4096-byte sectors and the top bit is dropped: 0x8012 gives base 0x12000.
  const UINT32 base = UINT32{pointer & 0x7FFFu} * 4096;
  UINT16 words[4] = {};  // the skip, then A, B and C
  status = OxlReadFlash16(handle, base + 8, &words[0]);
  // The skip is in words and is doubled to bytes within 16 bits. If its read failed the word is
  // still 0, and the status check keeps the loop from running.
  const UINT32 skip = (2u * words[0]) & 0xFFFE;
  // With base 0x12000 and a skip word of 0x10, the reads are at 0x1202A, 0x1202C and 0x1202E. The
  // first failure ends the loop and keeps its status.
  for (UINT32 i = 1; i < 4 && status == OXL_SUCCESS; ++i) status = OxlReadFlash16(handle, base + skip + 8 + 2 * i, &words[i]);
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(kDebugFirmwareFlash, "Error reading flash");
    return status;
  }
  const UINT16 a = words[1];
  const UINT16 b = words[2];
  const UINT16 c = words[3];
  // With A 0x0C1F, B 0x000E and C 0x0103 the text is "DATE:12-31-14 REV:1.3"; the high byte of B
  // is not shown.
  std::snprintf(version, ZORBE_FIRMWARE_VERSION_SIZE, "DATE:%d-%d-%d REV:%d.%d", a >> 8, a & 0xFF, b & 0xFF, c >> 8,
                c & 0xFF);
  return OXL_SUCCESS;
}
