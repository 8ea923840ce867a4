/*
 * Drives a serial flash chip by toggling its chip select, clock and data lines through adapter
 * registers, and builds identification, reading, erasing and programming on top. Data passes from
 * the public routines through whole frames down to single bits, each bit being several register
 * accesses. Identification comes first: it fills handle->FlashInfo with the chip's row and size,
 * and the erase, unprotect and status-write routines take their opcodes, sector sizes and strategy
 * from there. Programming and erasing send a write enable, then the command, then poll the status
 * register until the busy flag clears. The low-level helpers expect their caller to hold a
 * SoftwarePins object meanwhile.
 */
#include "oxl/device/oxl_serial_flash.h"

#include <algorithm>

#include "oxl/device/oxl_flash_chips.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_time.h"

namespace {

// One erase may take 100 polls of 100 ms, about 10 seconds plus the status reads. The limit
// applies to each sector separately, and to a whole-chip erase as one operation.
constexpr UINT32 kErasePolls = 100;
constexpr UINT32 kErasePollMs = 100;
// 1000 polls of 5 µs give a page or a single byte at least 5 ms; the bit-by-bit status reads
// between the pauses lengthen the real limit.
constexpr UINT32 kProgramPolls = 1000;
constexpr UINT32 kProgramPollUs = 5;
constexpr UINT32 kAutoIncrementPauseUs = 2;
constexpr UINT32 kUnprotectPauseMs = 10;
constexpr UINT32 kProgressStep = 1024;
constexpr UINT8 kAtmelManufacturer = 0x1F;
constexpr UINT16 kM25pFamily = 0x2020;
constexpr UINT16 kM25peFamily = 0x2080;
constexpr UINT64 kAddressLimit = 0x1000000;  // the frames carry 24 address bits

// The handle is dereferenced without a test, so it must be checked before the first pin access.
const OXL_SERIAL_FLASH_OFFSETS& pins(OXL_ADAPTER_HANDLE handle) { return handle->FlashInfo.SerialFlashOffsets; }

// The module's hooks around an operation that needs the pins.
class SoftwarePins {
 public:
  // Both hooks are optional, and a null one is skipped. They are not counted here: a nested object
  // would call the disable hook while the outer operation still needs the pins, so an operation
  // opens one object and the helpers below it open none.
  explicit SoftwarePins(OXL_ADAPTER_HANDLE handle) : handle_(handle) {
    if (auto enable = pins(handle_)._OxlEnableSerialFlashInterface) enable(handle_);
  }
  // Runs on early returns too, so the pins are also given back after a timeout.
  ~SoftwarePins() {
    if (auto disable = pins(handle_)._OxlDisableSerialFlashInterface) disable(handle_);
  }
  // A copy would call the disable hook a second time when destroyed.
  SoftwarePins(const SoftwarePins&) = delete;
  SoftwarePins& operator=(const SoftwarePins&) = delete;

 private:
  OXL_ADAPTER_HANDLE handle_;
};

// Read-modify-write of a pin register's bits by level.
void setBits(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 bits, UINT32 level) {
  UINT32 value = 0;
  OxlReadMacRegister32(handle, reg, &value);
  // The other bits go back as they were read, which matters because chip select and clock share
  // one register. A level other than 0 or 1 changes no bit, though the register is still written.
  if (level == 1) value |= bits;
  if (level == 0) value &= ~bits;
  OxlWriteMacRegister32(handle, reg, value);
}

// Chip select is active low: 0 starts a frame and 1 ends it.
void select(OXL_ADAPTER_HANDLE handle) { _OxlSerialFlashSetCS(handle, 0); }
void deselect(OXL_ADAPTER_HANDLE handle) { _OxlSerialFlashSetCS(handle, 1); }

void clockOutAddress(OXL_ADAPTER_HANDLE handle, UINT32 address) {
  // Sends the high byte first: address 0x012345 goes out as 0x01, 0x23, 0x45. Bits above the low
  // 24 are dropped by the cast.
  for (int shift = 16; shift >= 0; shift -= 8) _OxlSerialFlashClockOutCommand(handle, static_cast<UINT8>(address >> shift));
}

// Bytes after a command: the chip already drives the first bit of the first
// byte, so it is read without a clock.
void clockInBytes(OXL_ADAPTER_HANDLE handle, UINT8* bytes, UINT32 count) {
  for (UINT32 n = 0; n < count; ++n) {
    UINT8 value = 0;
    int bit = 7;
    // The falling clock edge that ended the previous command or address bit has already put this
    // bit on the line. The first byte therefore takes one plain sample and seven clocks, and each
    // later byte eight clocks; an extra clock here would shift the whole answer by one bit.
    if (n == 0) value = static_cast<UINT8>((_OxlSerialFlashGetSO(handle) & 1) << bit--);
    for (; bit >= 0; --bit) value = static_cast<UINT8>(value | (_OxlSerialFlashClockInBit(handle) & 1) << bit);
    bytes[n] = value;
  }
}

// One whole frame: the opcode, the address when given, and `count` bytes read.
void frame(OXL_ADAPTER_HANDLE handle, UINT8 opcode, const UINT32* address, UINT8* bytes = nullptr, UINT32 count = 0) {
  select(handle);
  _OxlSerialFlashClockOutCommand(handle, opcode);
  // The address comes as a pointer because 0 is a valid address, so null can mean that the opcode
  // takes none. With a count of 0 the read loop does not run and bytes may be null.
  if (address != nullptr) clockOutAddress(handle, *address);
  clockInBytes(handle, bytes, count);
  // The rising chip select completes the command; write enables, erases and page programs take
  // effect on this edge, so it must come before any status poll.
  deselect(handle);
}

// Polls the status register (waiting before each read) until the chip is
// not busy: TRUE when it became ready. *last gets the last status.
bool waitReady(OXL_ADAPTER_HANDLE handle, UINT32 polls, UINT32 waitUs, UINT8* last) {
  for (UINT32 poll = 0; poll < polls; ++poll) {
    OxlDelayMicroseconds(waitUs);
    *last = _OxlSerialFlashReadStatusRegister(handle);
    if (!OxlSerialFlashStatus{*last}.busy()) return true;
  }
  // The caller can still print *last, which holds the final busy status.
  return false;
}

// The same polling with millisecond pauses, used for erases, which take far longer than page
// programs.
bool waitReadyMs(OXL_ADAPTER_HANDLE handle, UINT32 polls, UINT32 waitMs, UINT8* last) {
  for (UINT32 poll = 0; poll < polls; ++poll) {
    OxlDelayMilliseconds(waitMs);
    *last = _OxlSerialFlashReadStatusRegister(handle);
    if (!OxlSerialFlashStatus{*last}.busy()) return true;
  }
  return false;
}

// A sector opcode erases the sector that holds the address; the step is the
// row's size taken down to a power of two, so a size listed as 65546 does
// not drift across sectors.
UINT32 sectorStep(UINT32 size) {
  if (size == 0) return 0;
  // For 65546, half is 32773, so step doubles up to 32768 and once more to 65536, then stops.
  // Comparing with size / 2 keeps the shift from overflowing for large sizes.
  UINT32 step = 1;
  while (step <= size / 2) step <<= 1;
  return step;
}

OXL_STATUS eraseSectors(OXL_ADAPTER_HANDLE handle, UINT64 first, UINT64 end, UINT8 opcode, UINT32 size) {
  const UINT32 step = sectorStep(size);
  // A zero size or opcode means the row has no such erase. Without this test a zero step would
  // keep the loop below from advancing.
  if (step == 0 || opcode == 0) return OxlCode(OXL_CODE_FLASH_ERASE_FAILED);
  // An empty range is an error with the timeout code, not a success, so a zero length reaches the
  // caller as a failure.
  if (first >= end) return OxlCode(OXL_CODE_TIMEOUT_ERROR);
  // A chip takes only the low bits of an address it does not have: a sector
  // past its end, or past the 24-bit address, would erase one at its start.
  const UINT32 chipSize = handle->FlashInfo.ActualFlashSize;
  // The bounds are 64-bit so that a sum cannot wrap: offset 0xFFFFF000 with length 0x2000 ends at
  // 0x100001000 and is refused, where 32 bits would give 0x1000.
  if (end > (chipSize != 0 ? chipSize : kAddressLimit)) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Erase range %llx-%llx lies beyond the flash\n",
                        static_cast<unsigned long long>(first), static_cast<unsigned long long>(end));
    return OXL_BAD_PARAMETER;
  }
  // The start is rounded down and whole sectors are erased, so data beside the range is lost too.
  // With a step of 0x10000, the range 0x11000 to 0x21000 erases the sectors at 0x10000 and
  // 0x20000.
  for (UINT64 sector = first & ~static_cast<UINT64>(step - 1); sector < end; sector += step) {
    const auto address = static_cast<UINT32>(sector);
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Erasing Sector cmd(%x) range %d-%d\n", opcode, static_cast<int>(address),
                        static_cast<int>(address + step));
    // The chip drops its write-enable state after an erase, so each sector needs a new enable.
    _OxlSerialFlashWriteEnable(handle);
    frame(handle, opcode, &address);
    UINT8 status = 0;
    bool ready = waitReadyMs(handle, kErasePolls, kErasePollMs, &status);
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Status Register = %08X\n", status);
    if (!ready) {
      OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Timeout error on erase\n");
      // The sectors before this one stay erased; nothing is restored.
      return OxlCode(OXL_CODE_TIMEOUT_ERROR);
    }
  }
  return OXL_SUCCESS;
}

// Looks the id up; the row, its size and whether it was known.
BOOLEAN lookUp(UINT16* id, const OXL_FLASH_CHIP_INFORMATION** row) { return _OxlGetFlashChipInformationById(id, row); }

// The legacy id frames: the command (with three zero address bytes when
// asked) and two id bytes.
UINT16 legacyId(OXL_ADAPTER_HANDLE handle, UINT8 opcode, bool withAddress) {
  const UINT32 zero = 0;
  UINT8 bytes[2] = {};
  frame(handle, opcode, withAddress ? &zero : nullptr, bytes, 2);
  // The first byte read becomes the high half, matching the layout of the JEDEC id, so one lookup
  // serves both.
  return static_cast<UINT16>(bytes[0] << 8 | bytes[1]);
}

// The page walk of both image writers: pages that end at chip page
// boundaries, progress before the page that reaches each 1 KiB of the image.
template <typename Program>
OXL_STATUS writePages(OXL_ADAPTER_HANDLE handle, UINT8* data, UINT32 length, UINT32 flashOffset,
                      OXL_WRITE_FLASH_CALLBACK callback, const char* failure, bool reportImageOffset,
                      Program program) {
  // The handle must be tested before the SoftwarePins object, whose constructor dereferences it.
  if (handle == nullptr || data == nullptr) return OXL_BAD_PARAMETER;
  SoftwarePins software(handle);
  UINT32 nextReport = 0;
  for (UINT32 at = 0; at < length;) {
    const UINT32 address = flashOffset + at;
    // A page program that runs past a page end wraps to the start of the same page, so a piece
    // stops at the boundary or at the end of the image. If the page size is 256, address 0x1F0
    // gives a first piece of 16 bytes and full pages follow. The result is at least 1, so the
    // program callable may read its first byte.
    const UINT32 page = std::min(OXL_SPI_PAGE_SIZE - address % OXL_SPI_PAGE_SIZE, length - at);
    if (at >= nextReport) {
      // The product is 64-bit because at * 100 would overflow 32 bits beyond about 42 MB. At 1024
      // of 4096 bytes it reports 25; 100 is never reported, since at stays below length.
      if (callback != nullptr) callback(static_cast<UINT32>(static_cast<UINT64>(at) * 100 / length));
      // Moves to the next multiple of 1024 above at, even when pages do not line up with it: at
      // 1040 the next report is due from 2048.
      nextReport = (at / kProgressStep + 1) * kProgressStep;
    }
    program(address, data + at, page);
    UINT8 status = 0;
    // The next page must not start while the chip is busy, since it would ignore the command. On a
    // timeout the pages already written remain.
    if (!waitReady(handle, kProgramPolls, kProgramPollUs, &status)) {
      OxlMaskedDebugPrint(OXL_DEBUG_FLASH, failure, reportImageOffset ? at : address);
      return OxlCode(OXL_CODE_FLASH_WRITE_FAILED);
    }
    at += page;
  }
  return OXL_SUCCESS;
}

}  // namespace

void _OxlSerialFlashSetCS(OXL_ADAPTER_HANDLE handle, UINT32 level) {
  const OXL_SERIAL_FLASH_CLOCK_REGISTER& clock = pins(handle).FlashClockRegister;
  setBits(handle, clock.RegisterOffset, clock.Cs, level);
}

void _OxlSerialFlashSetSI(OXL_ADAPTER_HANDLE handle, UINT32 level) {
  const OXL_SERIAL_FLASH_DATA_REGISTER& data = pins(handle).FlashDataRegister;
  setBits(handle, data.RegisterOffset, data.Si, level);
}

UINT8 _OxlSerialFlashGetSO(OXL_ADAPTER_HANDLE handle) {
  const OXL_SERIAL_FLASH_DATA_REGISTER& data = pins(handle).FlashDataRegister;
  UINT32 value = 0;
  OxlReadMacRegister32(handle, data.RegisterOffset, &value);
  // Reduces the masked bit to 0 or 1: with mask 0x8 and position 3, a register value of 0xA gives
  // 1.
  return static_cast<UINT8>((value & data.So) >> data.SoPosition);
}

void _OxlSerialFlashRaiseClock(OXL_ADAPTER_HANDLE handle) {
  const OXL_SERIAL_FLASH_CLOCK_REGISTER& clock = pins(handle).FlashClockRegister;
  setBits(handle, clock.RegisterOffset, clock.Sck, 1);
  // The pause after each edge sets the pace of the bus and gives the line time to settle.
  OxlDelayMicroseconds(1);
}

void _OxlSerialFlashLowerClock(OXL_ADAPTER_HANDLE handle) {
  const OXL_SERIAL_FLASH_CLOCK_REGISTER& clock = pins(handle).FlashClockRegister;
  setBits(handle, clock.RegisterOffset, clock.Sck, 0);
  OxlDelayMicroseconds(1);
}

void _OxlSerialFlashClockOutBit(OXL_ADAPTER_HANDLE handle, UINT8 bit) {
  // Data is set while the clock is low because the chip samples it on the rising edge. Ending with
  // the clock low leaves the line ready for the next bit or for the first sample of an answer.
  _OxlSerialFlashSetSI(handle, bit);
  _OxlSerialFlashRaiseClock(handle);
  _OxlSerialFlashLowerClock(handle);
}

UINT8 _OxlSerialFlashClockInBit(OXL_ADAPTER_HANDLE handle) {
  _OxlSerialFlashRaiseClock(handle);
  _OxlSerialFlashLowerClock(handle);
  // The chip shifts its next bit out on the falling edge, so the sample comes after a full clock
  // pulse.
  return _OxlSerialFlashGetSO(handle);
}

void _OxlSerialFlashClockOutCommand(OXL_ADAPTER_HANDLE handle, UINT8 byte) {
  // The most significant bit goes first: 0x9F is sent as 1, 0, 0, 1, 1, 1, 1, 1.
  for (int bit = 7; bit >= 0; --bit) _OxlSerialFlashClockOutBit(handle, static_cast<UINT8>(byte >> bit & 1));
}

void _OxlSerialFlashWriteEnable(OXL_ADAPTER_HANDLE handle) {
  // Two complete frames, each with its own chip select; repeating the command leaves the chip
  // write-enabled just the same.
  frame(handle, OXL_SPI_WRITE_ENABLE, nullptr);
  frame(handle, OXL_SPI_WRITE_ENABLE, nullptr);
}

void _OxlSerialFlashWriteDisable(OXL_ADAPTER_HANDLE handle) { frame(handle, OXL_SPI_WRITE_DISABLE, nullptr); }

UINT8 _OxlSerialFlashReadStatusRegister(OXL_ADAPTER_HANDLE handle) {
  UINT8 status = 0;
  frame(handle, OXL_SPI_READ_STATUS, nullptr, &status, 1);
  return status;
}

OXL_STATUS _OxlSerialFlashWriteStatusRegister(OXL_ADAPTER_HANDLE handle, BOOLEAN unprotect) {
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  OxlMaskedDebugPrint(OXL_DEBUG_ENTRY | OXL_DEBUG_ADAPTER_INIT,
                      "Entering _OxlSerialFlashWriteStatusRegister - writing status register\n");
  // The strategy comes from the stored chip row, so FlashInfo must be filled before this runs.
  const bool sst = handle->FlashInfo.FlashChipInfo.Strategy == OXL_FLASH_WRITE_STRATEGY_SST;
  frame(handle, sst ? OXL_SPI_ENABLE_STATUS_WRITE : OXL_SPI_WRITE_ENABLE, nullptr);
  select(handle);
  _OxlSerialFlashClockOutCommand(handle, OXL_SPI_WRITE_STATUS);
  // Only an exact TRUE unprotects; other values write the protected status. The routine does not
  // wait for the chip to finish, so the caller must.
  _OxlSerialFlashClockOutCommand(handle, unprotect == TRUE ? OXL_SPI_STATUS_UNPROTECTED : OXL_SPI_STATUS_PROTECTED);
  deselect(handle);
  return OXL_SUCCESS;
}

void OxlUnprotectFlash(OXL_ADAPTER_HANDLE handle) {
  if (handle == nullptr || !handle->FlashInfo.FlashChipInfo.NeedsUnprotect) return;
  {
    // The inner block gives the pins back before the long pause, which stands in for polling the
    // status register.
    SoftwarePins software(handle);
    _OxlSerialFlashWriteStatusRegister(handle, TRUE);
  }
  OxlDelayMilliseconds(kUnprotectPauseMs);
}

BOOLEAN _OxlSerialGetFlashIdAndSizeJedec(OXL_ADAPTER_HANDLE handle, UINT16* id, UINT32* size,
                                         const OXL_FLASH_CHIP_INFORMATION** row) {
  if (handle == nullptr || id == nullptr || size == nullptr || row == nullptr) return FALSE;
  UINT8 bytes[3] = {};
  {
    SoftwarePins software(handle);
    frame(handle, OXL_SPI_JEDEC_ID, nullptr, bytes, 3);
  }
  const UINT8 manufacturer = bytes[0];
  const UINT8 capacity = bytes[2];
  *id = static_cast<UINT16>(manufacturer << 8 | bytes[1]);
  // Keeps the id as the chip sent it, because the lookup receives id by pointer and the family
  // test must not depend on what it leaves there.
  const UINT16 read = *id;
  // The row is read below even when this returns FALSE, so the code relies on the lookup setting a
  // row for unknown ids as well.
  BOOLEAN found = lookUp(id, row);
  // Family ids tell the part by their capacity byte.
  UINT16 part = 0;
  // For example, id 0x2020 with capacity 0x14 becomes 0x20FE and is looked up again; the second
  // result then replaces the first. A capacity outside these ranges keeps the first result.
  if (read == kM25pFamily) {
    if (capacity == 0x10) part = 0x20FC;
    if (capacity == 0x11) part = 0x20FD;
    if (capacity >= 0x12 && capacity <= 0x17) part = 0x20FE;
  } else if (read == kM25peFamily && capacity == 0x15) {
    part = 0x20FB;
  }
  if (part != 0) {
    *id = part;
    found = lookUp(id, row);
  }
  *size = (*row)->FlashSize;
  // A row without a size leaves it to the capacity byte. For most makers this is a power of two,
  // so 0x14 gives 0x100000 bytes; for manufacturer 0x1F it counts units of 128 KiB, so 8 gives the
  // same size. Exponents of 32 and more would be undefined shifts and yield 0.
  if (*size == 0) {
    if (manufacturer == kAtmelManufacturer) {
      *size = static_cast<UINT32>(capacity) << 17;
    } else {
      *size = capacity < 32 ? UINT32{1} << capacity : 0;
    }
  }
  return found;
}

BOOLEAN _OxlSerialGetFlashIdAndSizeLegacy(OXL_ADAPTER_HANDLE handle, UINT16* id, UINT32* size,
                                          const OXL_FLASH_CHIP_INFORMATION** row) {
  if (handle == nullptr || id == nullptr || size == nullptr || row == nullptr) return FALSE;
  SoftwarePins software(handle);
  const struct {
    UINT8 opcode;
    bool withAddress;
  } tries[] = {{OXL_SPI_LEGACY_ID, true}, {OXL_SPI_SIGNATURE_ID, true}, {OXL_SPI_SHORT_ID, false}};
  // The first command whose answer is a known id wins. If none is known, id keeps the last answer
  // and size is not written. These answers carry no capacity byte, so the size comes from the row
  // alone.
  for (const auto& attempt : tries) {
    *id = legacyId(handle, attempt.opcode, attempt.withAddress);
    if (!lookUp(id, row)) continue;
    *size = (*row)->FlashSize;
    return TRUE;
  }
  return FALSE;
}

OXL_STATUS _OxlSerialGetFlashInformation(OXL_ADAPTER_HANDLE handle) {
  const OXL_STATUS none = OxlCode(OXL_CODE_FLASH_DOES_NOT_EXIST);
  if (handle == nullptr) return none;
  UINT16 id = 0;
  UINT32 size = 0;
  const OXL_FLASH_CHIP_INFORMATION* row = nullptr;
  // The legacy commands are tried only when the JEDEC id is unknown, and they overwrite id and row
  // from that attempt.
  if (_OxlSerialGetFlashIdAndSizeJedec(handle, &id, &size, &row) ||
      _OxlSerialGetFlashIdAndSizeLegacy(handle, &id, &size, &row))
    return _OxlSerialPopulateFlashInformation(handle, row, size);
  // No known chip: the record says no flash is fitted, not a generic part.
  OXL_FLASH_INFORMATION& flash = handle->FlashInfo;
  flash.FlashId = OXL_NO_FLASH_ID;
  flash.FlashChipInfo = OXL_FLASH_CHIP_INFORMATION{};
  flash.FlashChipInfo.FlashId = OXL_NO_FLASH_ID;
  flash.SerialFlash = FALSE;
  return none;
}

OXL_STATUS _OxlSerialPopulateFlashInformation(OXL_ADAPTER_HANDLE handle, const OXL_FLASH_CHIP_INFORMATION* row,
                                              UINT32 size) {
  if (handle == nullptr || row == nullptr) return OXL_BAD_PARAMETER;
  OXL_FLASH_INFORMATION& flash = handle->FlashInfo;
  flash.ActualFlashSize = size;
  flash.SerialFlash = TRUE;
  flash.FlashId = row->FlashId;
  flash.FlashChipInfo = *row;
  // Replaces the row's size in the handle's copy, since the row may hold 0 where the size was
  // worked out from the capacity byte.
  flash.FlashChipInfo.FlashSize = size;
  // Must come last: the unprotect step reads NeedsUnprotect and the write strategy from the record
  // filled above.
  if (row->NeedsUnprotect) OxlUnprotectFlash(handle);
  return OXL_SUCCESS;
}

OXL_STATUS OxlSerialReadFlash8(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8* value) {
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  if (value == nullptr) return OXL_BAD_PARAMETER;
  *value = 0;
  SoftwarePins software(handle);
  frame(handle, OXL_SPI_READ, &offset, value, 1);
  return OXL_SUCCESS;
}

OXL_STATUS OxlSerialReadFlash16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16* value) {
  if (value == nullptr) return OXL_BAD_PARAMETER;
  UINT8 low = 0;
  UINT8 high = 0;
  OxlSerialReadFlash8(handle, offset, &low);
  // Flash holds the low byte first: 0x12 followed by 0x34 reads as 0x3412. The first status can be
  // dropped because a byte read fails here only for an invalid handle, which fails the second call
  // as well.
  OXL_STATUS status = OxlSerialReadFlash8(handle, offset + 1, &high);
  *value = static_cast<UINT16>(high << 8 | low);
  return status;
}

OXL_STATUS OxlSerialReadFlash32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32* value) {
  if (value == nullptr) return OXL_BAD_PARAMETER;
  UINT16 low = 0;
  UINT16 high = 0;
  OxlSerialReadFlash16(handle, offset, &low);
  OXL_STATUS status = OxlSerialReadFlash16(handle, offset + 2, &high);
  *value = static_cast<UINT32>(high) << 16 | low;
  return status;
}

OXL_STATUS OxlSerialWriteFlash8(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8 value) {
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  SoftwarePins software(handle);
  // A chip programs only after a write enable, and is busy afterwards.
  _OxlSerialFlashWriteEnable(handle);
  // Sends a one-byte page program whatever the chip's strategy, and leaves the chip selected; the
  // deselect that follows starts the programming. Nothing is erased, and programming can only turn
  // 1 bits into 0, so the byte should be blank beforehand.
  _OxlAtmelSerialWriteFlashFirst8(handle, offset, value);
  deselect(handle);
  UINT8 status = 0;
  return waitReady(handle, kProgramPolls, kProgramPollUs, &status) ? OXL_SUCCESS
                                                                     : OxlCode(OXL_CODE_FLASH_WRITE_FAILED);
}

OXL_STATUS OxlSerialWriteFlash16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16 value) {
  OXL_STATUS status = OxlSerialWriteFlash8(handle, offset, static_cast<UINT8>(value));
  // Stops at the first failure, so the low byte may be written without the high one.
  if (status != OXL_SUCCESS) return status;
  return OxlSerialWriteFlash8(handle, offset + 1, static_cast<UINT8>(value >> 8));
}

OXL_STATUS OxlSerialWriteFlash32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 value) {
  OXL_STATUS status = OxlSerialWriteFlash16(handle, offset, static_cast<UINT16>(value));
  if (status != OXL_SUCCESS) return status;
  return OxlSerialWriteFlash16(handle, offset + 2, static_cast<UINT16>(value >> 16));
}

OXL_STATUS OxlSerialReadFlashImage(OXL_ADAPTER_HANDLE handle, UINT32 length, UINT8* buffer) {
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  if (buffer == nullptr) return OXL_BAD_PARAMETER;
  std::fill_n(buffer, length, UINT8{0});
  const UINT32 start = 0;
  SoftwarePins software(handle);
  // One read command covers the whole length, because the chip advances the address itself while
  // it stays selected.
  frame(handle, OXL_SPI_READ, &start, buffer, length);
  return OXL_SUCCESS;
}

OXL_STATUS OxlEraseFlashSectorRange(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 length) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlCode(OXL_CODE_TIMEOUT_ERROR);
  const OXL_FLASH_CHIP_INFORMATION& chip = handle->FlashInfo.FlashChipInfo;
  // Small sectors are preferred here to keep the loss around the range low, unlike the image
  // erase, which prefers large ones for speed.
  const bool small = chip.SmallSectorSize != 0;
  SoftwarePins software(handle);
  return eraseSectors(handle, offset, static_cast<UINT64>(offset) + length,
                      small ? chip.SmallSectorErase : chip.LargeSectorErase,
                      small ? chip.SmallSectorSize : chip.LargeSectorSize);
}

OXL_STATUS _OxlSerialEraseFlashRegion(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 length) {
  return OxlEraseFlashSectorRange(handle, offset, length);
}

// Erases from address 0 and does not enable the pins itself, so the caller must hold them.
OXL_STATUS _OxlEraseFlashSectors(OXL_ADAPTER_HANDLE handle, UINT32 length, UINT8 opcode, UINT32 sectorSize) {
  if (handle == nullptr) return OxlCode(OXL_CODE_TIMEOUT_ERROR);
  return eraseSectors(handle, 0, length, opcode, sectorSize);
}

namespace {

// The sectors an image needs, erased over the pins.
OXL_STATUS eraseSerialSectorsForImage(OXL_ADAPTER_HANDLE handle, UINT32 imageSize) {
  const OXL_FLASH_CHIP_INFORMATION& chip = handle->FlashInfo.FlashChipInfo;
  // Large sectors are used when there is no small erase, or when the image exceeds one small
  // sector and a large erase exists. With 4096-byte small sectors, an image of 4096 bytes uses the
  // small erase and one of 4097 the large.
  const bool large = chip.SmallSectorErase == 0 || (chip.LargeSectorErase != 0 && chip.SmallSectorSize < imageSize);
  OxlMaskedDebugPrint(OXL_DEBUG_FLASH, large ? "Running large sector erase\n" : "Running small sector erase\n");
  SoftwarePins software(handle);
  return _OxlEraseFlashSectors(handle, imageSize, large ? chip.LargeSectorErase : chip.SmallSectorErase,
                               large ? chip.LargeSectorSize : chip.SmallSectorSize);
}

}  // namespace

OXL_STATUS OxlEraseSectorsForImage(OXL_ADAPTER_HANDLE handle, UINT32 imageSize) {
  if (handle == nullptr) return OXL_BAD_PARAMETER;
  if (!handle->FlashInfo.SerialFlash) return OxlEraseFlashImage(handle);
  return eraseSerialSectorsForImage(handle, imageSize);
}

OXL_STATUS _OxlSerialEraseFlashImage(OXL_ADAPTER_HANDLE handle) {
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  const UINT8 chipErase = handle->FlashInfo.FlashChipInfo.ChipErase;
  // Straight to the sectors: the image erase of a flash not marked serial is
  // this routine again on the types whose slot holds it.
  if (chipErase == 0) return eraseSerialSectorsForImage(handle, handle->FlashInfo.ActualFlashSize);
  // Opened only after the sector branch has returned, since that path holds its own SoftwarePins
  // object.
  SoftwarePins software(handle);
  _OxlSerialFlashWriteEnable(handle);
  frame(handle, chipErase, nullptr);
  UINT8 status = 0;
  return waitReadyMs(handle, kErasePolls, kErasePollMs, &status) ? OXL_SUCCESS : OxlCode(OXL_CODE_TIMEOUT_ERROR);
}

void _OxlAtmelSerialWriteFlashFirst8(OXL_ADAPTER_HANDLE handle, UINT32 address, UINT8 value) {
  // Leaves the chip selected on return so that further data bytes can follow in the same frame;
  // the caller must deselect to start the programming.
  select(handle);
  _OxlSerialFlashClockOutCommand(handle, OXL_SPI_PAGE_PROGRAM);
  clockOutAddress(handle, address);
  _OxlSerialFlashClockOutCommand(handle, value);
}

void _OxlAtmelSerialWriteFlashNext8(OXL_ADAPTER_HANDLE handle, UINT8 value) {
  _OxlSerialFlashClockOutCommand(handle, value);
}

void _OxlSstSerialWriteFlashFirst8(OXL_ADAPTER_HANDLE handle, UINT32 address, UINT8 value) {
  select(handle);
  _OxlSerialFlashClockOutCommand(handle, OXL_SPI_AUTO_INCREMENT_PROGRAM);
  clockOutAddress(handle, address);
  _OxlSerialFlashClockOutCommand(handle, value);
  // Each byte is a frame of its own here, and the chip programs it once deselected. The short
  // pause stands in for a status poll between bytes.
  deselect(handle);
  OxlDelayMicroseconds(kAutoIncrementPauseUs);
}

void _OxlSstSerialWriteFlashNext8(OXL_ADAPTER_HANDLE handle, UINT8 value) {
  select(handle);
  // No address is sent: the chip continues from the address of the first frame, so this is valid
  // only after _OxlSstSerialWriteFlashFirst8 and before the write disable.
  _OxlSerialFlashClockOutCommand(handle, OXL_SPI_AUTO_INCREMENT_PROGRAM);
  _OxlSerialFlashClockOutCommand(handle, value);
  deselect(handle);
  OxlDelayMicroseconds(kAutoIncrementPauseUs);
}

OXL_STATUS _OxlAtmelSerialFlashWriteImage(OXL_ADAPTER_HANDLE handle, UINT8* data, UINT32 length, UINT32 flashOffset,
                                          OXL_WRITE_FLASH_CALLBACK callback) {
  return writePages(handle, data, length, flashOffset, callback,
                    "_OxlAtmelSerialFlashWriteImage: Flash write failed for offset 0x%x\n", true,
                    [&](UINT32 address, const UINT8* bytes, UINT32 count) {
                      _OxlSerialFlashWriteEnable(handle);
                      _OxlAtmelSerialWriteFlashFirst8(handle, address, bytes[0]);
                      for (UINT32 i = 1; i < count; ++i) _OxlAtmelSerialWriteFlashNext8(handle, bytes[i]);
                      // Ends the single frame that carried the whole page, which starts the
                      // programming that writePages then polls for.
                      deselect(handle);
                    });
}

OXL_STATUS _OxlSstSerialFlashWriteImage(OXL_ADAPTER_HANDLE handle, UINT8* data, UINT32 length, UINT32 flashOffset,
                                        OXL_WRITE_FLASH_CALLBACK callback) {
  return writePages(handle, data, length, flashOffset, callback,
                    "_OxlSstSerialFlashWriteImage: Flash write failed for offset 0x%x\n", false,
                    [&](UINT32 address, const UINT8* bytes, UINT32 count) {
                      _OxlSerialFlashWriteEnable(handle);
                      _OxlSstSerialWriteFlashFirst8(handle, address, bytes[0]);
                      for (UINT32 i = 1; i < count; ++i) _OxlSstSerialWriteFlashNext8(handle, bytes[i]);
                      // Ends the auto-increment mode. Until then the chip would not take the next
                      // page's new address as an ordinary command, so this must precede the status
                      // poll and the next page.
                      _OxlSerialFlashWriteDisable(handle);
                    });
}
