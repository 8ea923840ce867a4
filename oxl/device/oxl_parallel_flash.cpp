/*
 * Identifies, erases and programs parallel flash chips by command sequences sent as single-byte
 * flash writes, and offers direct 8, 16 and 32-bit access through the mapped flash window. The
 * chip table, looked up by flash id, decides size, erase method and page size. Completion is
 * judged from the flash itself, by toggle polling, by reading data back or by both. Identification
 * and the erases switch flash writing on and off themselves; the three image writers make no such
 * call and start at offset 0. Image writers stop at the first byte or page that fails, leaving
 * what was programmed before it.
 */
#include "oxl/device/oxl_parallel_flash.h"

#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_time.h"

namespace {

// Command addresses and values of the JEDEC-style sequences.
constexpr UINT32 kUnlockFirst = 0x5555;
constexpr UINT32 kUnlockSecond = 0x2AAA;
constexpr UINT8 kUnlockFirstValue = 0xAA;
constexpr UINT8 kUnlockSecondValue = 0x55;
constexpr UINT8 kReadId = 0x90;
constexpr UINT8 kExitId = 0xF0;
constexpr UINT8 kProgram = 0xA0;
constexpr UINT8 kEraseSetup = 0x80;
constexpr UINT8 kChipErase = 0x10;
// The two-byte command set.
constexpr UINT8 kTwoByteErase = 0x20;
// Same value as kProgram, but in this command set it asks for an erase check, so the two are not
// interchangeable.
constexpr UINT8 kEraseVerify = 0xA0;
constexpr UINT8 kTwoByteProgram = 0x40;
constexpr UINT8 kProgramVerify = 0xC0;

// Mask of bit 6, the bit the toggle wait compares.
constexpr UINT8 kToggleBit = 0x40;
constexpr UINT32 kToggleRounds = 1000;
constexpr UINT32 kToggleRoundUs = 10;
// The pauses alone add up to 100000 x 50 us = 5 s; the toggle wait inside each round comes on top.
constexpr UINT32 kSixByteEraseRounds = 100000;
constexpr UINT32 kSixByteEraseRoundUs = 50;
constexpr UINT32 kTwoByteEraseTries = 10;
constexpr UINT32 kTwoByteEraseWaitMs = 20;
constexpr UINT32 kByteTries = 25;
constexpr UINT32 kPollingToggleWaits = 200;
constexpr UINT32 kPageToggleWaits = 100;
constexpr UINT32 kPageVerifyPasses = 10;
constexpr UINT32 kDefaultPageSize = 128;
constexpr UINT32 kProgressStep = 1024;
constexpr UINT32 kMemWritePauseUs = 2;

// Drops the write's status; the erase and programming routines judge success by what the flash
// reads afterwards.
void write(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8 value) { OxlWriteFlash8(handle, offset, value); }

// A failed read that leaves the value alone gives 0, which a blank check does not mistake for an
// erased 0xFF.
UINT8 read(OXL_ADAPTER_HANDLE handle, UINT32 offset) {
  UINT8 value = 0;
  OxlReadFlash8(handle, offset, &value);
  return value;
}

void unlock(OXL_ADAPTER_HANDLE handle) {
  write(handle, kUnlockFirst, kUnlockFirstValue);
  write(handle, kUnlockSecond, kUnlockSecondValue);
}

// Three writes: the two unlock cycles, then the command at the first unlock address. The unlock
// has to come directly before each command.
void command(OXL_ADAPTER_HANDLE handle, UINT8 value) {
  unlock(handle);
  write(handle, kUnlockFirst, value);
}

// A mapped-window access of the value's width: the mapped address, or NULL
// when the window cannot take it. The size counts also when the flash id is
// not known yet (the record's size comes with "Flash does not exist"), so a
// chip can be identified through the window.
template <typename Value>
UINT8* windowAt(OXL_ADAPTER_HANDLE handle, UINT32 offset) {
  UINT32 size = 0;
  OxlGetFlashSize(handle, &size);
  // The sum is made in 64 bits so that an offset near 4 GB cannot wrap past the test. With a size
  // of 0x20000, a dword at 0x1FFFC ends exactly at the limit and is allowed; one at 0x1FFFD is
  // refused. A size still 0 refuses every access.
  if (handle->FlashInfo.MappedFlashAddress == nullptr || static_cast<UINT64>(offset) + sizeof(Value) > size)
    return nullptr;
  return static_cast<UINT8*>(handle->FlashInfo.MappedFlashAddress) + offset;
}

template <typename Value, typename Read>
OXL_STATUS memRead(OXL_ADAPTER_HANDLE handle, UINT32 offset, Value* value, Read reader) {
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  // The window is looked up only after the handle check, because windowAt reads FlashInfo through
  // the handle. A NULL output skips the lookup and gets the same answer as an offset outside the
  // window.
  UINT8* at = value != nullptr ? windowAt<Value>(handle, offset) : nullptr;
  if (at == nullptr) return OXL_BAD_PARAMETER;
  *value = reader(at);
  return OXL_SUCCESS;
}

template <typename Value, typename Write>
OXL_STATUS memWrite(OXL_ADAPTER_HANDLE handle, UINT32 offset, Value value, Write writer) {
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  UINT8* at = windowAt<Value>(handle, offset);
  if (at == nullptr) return OXL_BAD_PARAMETER;
  // Pauses before each write, so back-to-back callers are spaced out without delays of their own.
  OxlDelayMicroseconds(kMemWritePauseUs);
  return writer(at, value);
}

// Reads a byte back up to `tries` times, `pauseUs` apart.
bool readsBack(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8 expected, UINT32 tries, UINT32 pauseUs) {
  // The pause also follows the last failed try, so a complete failure takes at least tries x
  // pauseUs.
  for (UINT32 t = 0; t < tries; ++t) {
    if (read(handle, offset) == expected) return true;
    OxlDelayMicroseconds(pauseUs);
  }
  return false;
}

// Byte-by-byte programming with progress; `program` answers whether the
// byte took.
template <typename Program>
OXL_STATUS programBytes(UINT8* image, UINT32 length, OXL_WRITE_FLASH_CALLBACK callback, Program program) {
  for (UINT32 i = 0; i < length; ++i) {
    // Reports before the byte is programmed: a 4096-byte image gives 0, 25, 50 and 75 percent. The
    // final 100 is not reported here; the polling writer adds it itself.
    if (i % kProgressStep == 0) _OxlReportFlashProgress(callback, i, length);
    if (!program(i, image[i])) return OxlCode(OXL_CODE_FLASH_WRITE_FAILED);
  }
  return OXL_SUCCESS;
}

}  // namespace

// NULL for an unknown id is an ordinary result: callers then use size 0, the six-byte erase or the
// default page size.
const OXL_PARALLEL_FLASH_CHIP* _OxlFindParallelFlashChip(UINT16 id) {
  for (const OXL_PARALLEL_FLASH_CHIP& chip : Global_ParallelFlashChipTable)
    if (chip.FlashId == id) return &chip;
  return nullptr;
}

// A zero length is ignored to avoid dividing by zero. The product is made in 64 bits because done
// x 100 overflows 32 bits from about 43 million bytes on.
void _OxlReportFlashProgress(OXL_WRITE_FLASH_CALLBACK callback, UINT32 done, UINT32 length) {
  if (callback == nullptr || length == 0) return;
  callback(static_cast<UINT8>(static_cast<UINT64>(done) * 100 / length));
}

OXL_STATUS OxlMemReadFlash8(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8* value) {
  return memRead(handle, offset, value, [](UINT8* at) { return OxlReadRegister8(at); });
}

OXL_STATUS OxlMemReadFlash16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16* value) {
  return memRead(handle, offset, value, [](UINT8* at) { return OxlReadRegister16(at); });
}

OXL_STATUS OxlMemReadFlash32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32* value) {
  return memRead(handle, offset, value, [](UINT8* at) { return OxlReadRegister32(at); });
}

OXL_STATUS OxlMemWriteFlash8(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8 value) {
  return memWrite(handle, offset, value, [](UINT8* at, UINT8 v) { return OxlWriteRegister8(at, v); });
}

OXL_STATUS OxlMemWriteFlash16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16 value) {
  return memWrite(handle, offset, value, [](UINT8* at, UINT16 v) { return OxlWriteRegister16(at, v); });
}

OXL_STATUS OxlMemWriteFlash32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 value) {
  return memWrite(handle, offset, value, [](UINT8* at, UINT32 v) { return OxlWriteRegister32(at, v); });
}

OXL_STATUS _OxlGetFlashIdAndSize(OXL_ADAPTER_HANDLE handle, UINT32* size, UINT16* id) {
  OxlMaskedDebugPrint(OXL_DEBUG_ENTRY | OXL_DEBUG_ADAPTER_INIT,
                      "Entering _OxlGetFlashIdAndSize - Issuing Parallel Flash ID Command\n");
  if (size == nullptr || id == nullptr) return OXL_BAD_PARAMETER;
  OxlFlashWriteEnable(handle);
  // From here until the exit command the chip answers reads with its identity instead of its
  // contents: manufacturer at address 0, device at address 1. Bytes 0x12 and 0x34 make the id
  // 0x1234.
  command(handle, kReadId);
  OxlDelayMicroseconds(10);
  const UINT8 manufacturer = read(handle, 0);
  const UINT8 device = read(handle, 1);
  *id = static_cast<UINT16>(manufacturer << 8 | device);
  // The exit command is itself made of flash writes, so it has to go out before writing is
  // disabled; without it, later reads would still return id bytes.
  command(handle, kExitId);
  OxlDelayMicroseconds(10);
  OxlFlashWriteDisable(handle);
  *size = _OxlGetFlashSizeById(*id);
  return OXL_SUCCESS;
}

UINT32 _OxlGetFlashSizeById(UINT16 id) {
  if (const OXL_PARALLEL_FLASH_CHIP* chip = _OxlFindParallelFlashChip(id)) return chip->Size;
  OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Flash ID 0x%04x not recognized\n", id);
  return 0;
}

// Erases only when some usable byte is not 0xFF, which saves time and an erase cycle on a blank
// chip. A usable size of 0 counts as blank and answers 0 without an erase.
OXL_STATUS OxlGenericEraseFlashImage(OXL_ADAPTER_HANDLE handle) {
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  if (!_OxlCheckFlashFilled(handle)) return OXL_SUCCESS;
  const OXL_PARALLEL_FLASH_CHIP* chip = _OxlFindParallelFlashChip(handle->FlashInfo.FlashId);
  if (chip != nullptr && chip->Erase == OXL_PARALLEL_ERASE_TWO_BYTE) return _OxlTwoByteCommandErase(handle);
  return _OxlSixByteCommandErase(handle);
}

OXL_STATUS _OxlGenericEraseFlashRegion(OXL_ADAPTER_HANDLE, UINT32, UINT32) { return OxlCode(OXL_CODE_TIMEOUT_ERROR); }

// Doubt counts as filled: an invalid handle or a failed read answers TRUE, so an erase is not
// skipped by mistake. It therefore calls OxlReadFlash8 directly, whose status the local read
// helper would drop.
BOOLEAN _OxlCheckFlashFilled(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return TRUE;
  for (UINT32 offset = 0; offset < handle->FlashInfo.UsableFlashSize; ++offset) {
    UINT8 value = 0;
    if (OxlReadFlash8(handle, offset, &value) != OXL_SUCCESS || value != 0xFF) return TRUE;
  }
  return FALSE;
}

// While busy, the chip flips bit 6 on each read, so two reads in a row differ: 0x40 then 0x00
// means busy, 0xFF twice means finished. Gives up after 1000 rounds, at least 10 ms. Success says
// the operation ended, not that the data is right.
OXL_STATUS _OxlFlashWaitBit6Toggle(OXL_ADAPTER_HANDLE handle) {
  for (UINT32 round = 0; round < kToggleRounds; ++round) {
    UINT8 first = read(handle, 0);
    UINT8 second = read(handle, 0);
    if (((first ^ second) & kToggleBit) == 0) return OXL_SUCCESS;
    OxlDelayMicroseconds(kToggleRoundUs);
  }
  return OxlCode(OXL_CODE_FLASH_WRITE_FAILED);
}

OXL_STATUS _OxlSixByteCommandErase(OXL_ADAPTER_HANDLE handle) {
  OxlFlashWriteEnable(handle);
  // Together the two commands are the six-byte sequence: unlock, 0x80, unlock again, 0x10. Nothing
  // may come between them.
  command(handle, kEraseSetup);
  command(handle, kChipErase);
  for (UINT32 round = 0; round < kSixByteEraseRounds; ++round) {
    OxlDelayMicroseconds(kSixByteEraseRoundUs);
    // A wait that runs out only starts the next round; the erase counts as failed only after all
    // rounds and the byte check below.
    if (_OxlFlashWaitBit6Toggle(handle) != OXL_SUCCESS) continue;
    OxlFlashWriteDisable(handle);
    return OXL_SUCCESS;
  }
  OxlFlashWriteDisable(handle);
  OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Flash polling didnt work. Checking flash manually\n");
  // Polling ran out, so the contents decide: a chip that reads 0xFF throughout its usable size
  // still counts as erased.
  for (UINT32 offset = 0; offset < handle->FlashInfo.UsableFlashSize; ++offset) {
    UINT8 value = read(handle, offset);
    if (value == 0xFF) continue;
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Byte %d did not erase. Contains: %02x\n", static_cast<int>(offset), value);
    return OxlCode(OXL_CODE_FLASH_WRITE_FAILED);
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlTwoByteCommandErase(OXL_ADAPTER_HANDLE handle) {
  OxlFlashWriteEnable(handle);
  for (UINT32 attempt = 0; attempt < kTwoByteEraseTries; ++attempt) {
    // This command set has no unlock cycles: erase is written twice, as set-up and confirmation,
    // and the wait is a fixed time instead of polling.
    write(handle, 0, kTwoByteErase);
    write(handle, 0, kTwoByteErase);
    OxlDelayMilliseconds(kTwoByteEraseWaitMs);
    bool blank = true;
    for (UINT32 offset = 0; offset < handle->FlashInfo.UsableFlashSize && blank; ++offset) {
      // The verify command goes to the address about to be read, so it is repeated for each byte.
      // The first byte that is not 0xFF ends the scan and the next attempt erases again.
      write(handle, offset, kEraseVerify);
      OxlDelayMicroseconds(10);
      blank = read(handle, offset) == 0xFF;
    }
    if (!blank) continue;
    OxlFlashWriteDisable(handle);
    return OXL_SUCCESS;
  }
  OxlFlashWriteDisable(handle);
  return OxlCode(OXL_CODE_IO_FAILURE);
}

OXL_STATUS _OxlNonPollingFlashWriteImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 length,
                                         OXL_WRITE_FLASH_CALLBACK callback) {
  // Tested before the image, so a NULL image with length 0 is a success.
  if (length == 0) return OXL_SUCCESS;
  if (image == nullptr) return OXL_BAD_PARAMETER;
  return programBytes(image, length, callback, [&](UINT32 offset, UINT8 value) {
    for (UINT32 t = 0; t < kByteTries; ++t) {
      // Each try sends the whole cycle again: program command at offset 0, data at its own offset,
      // a fixed wait, then program-verify before the read. There is no toggle polling; 25
      // mismatches fail the image.
      write(handle, 0, kTwoByteProgram);
      write(handle, offset, value);
      OxlDelayMicroseconds(20);
      write(handle, 0, kProgramVerify);
      OxlDelayMicroseconds(10);
      if (read(handle, offset) == value) return true;
    }
    return false;
  });
}

// The range has to be erased beforehand, because programming turns 1 bits into 0 and bytes of 0xFF
// are passed over without being written or read. A zero length programs nothing but still reports
// 100 percent.
OXL_STATUS _OxlPollingFlashWriteImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 length,
                                      OXL_WRITE_FLASH_CALLBACK callback) {
  if (image == nullptr && length != 0) return OXL_BAD_PARAMETER;
  OXL_STATUS status = programBytes(image, length, callback, [&](UINT32 offset, UINT8 value) {
    // An erased byte already holds 0xFF.
    if (value == 0xFF) return true;
    // One program command covers one byte, so the unlock sequence is repeated for each byte
    // written.
    command(handle, kProgram);
    write(handle, offset, value);
    OxlDelayMicroseconds(50);
    // Running out of waits is not an error by itself; the read-back below decides whether the byte
    // took.
    for (UINT32 wait = 0; wait < kPollingToggleWaits && _OxlFlashWaitBit6Toggle(handle) != OXL_SUCCESS; ++wait)
      OxlDelayMicroseconds(50);
    if (readsBack(handle, offset, value, kByteTries, 50)) return true;
    read(handle, 0);
    return false;
  });
  if (status != OXL_SUCCESS) return status;
  if (callback != nullptr) callback(100);
  read(handle, 0);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPageFlashWriteImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 length,
                                   OXL_WRITE_FLASH_CALLBACK callback) {
  if (length == 0) return OXL_SUCCESS;
  if (image == nullptr) return OXL_BAD_PARAMETER;
  const OXL_PARALLEL_FLASH_CHIP* chip = _OxlFindParallelFlashChip(handle->FlashInfo.FlashId);
  const UINT32 pageSize = chip != nullptr && chip->PageSize != 0 ? chip->PageSize : kDefaultPageSize;
  for (UINT32 page = 0; page < length; page += pageSize) {
    // The last page may be short: 300 bytes with a page size of 128 go out as 128, 128 and 44.
    // Starting from offset 0 keeps each chunk on a page boundary.
    const UINT32 count = length - page < pageSize ? length - page : pageSize;
    // Tests the page's start offset, so 128-byte pages report at every eighth page.
    if (page % kProgressStep == 0) _OxlReportFlashProgress(callback, page, length);
    command(handle, kProgram);
    OxlDelayMicroseconds(10);
    // One program command covers the page. Page-write chips take bytes as one load only while they
    // follow closely, so no delay or read belongs in this loop.
    for (UINT32 i = 0; i < count; ++i) write(handle, page + i, image[page + i]);
    OxlDelayMicroseconds(50);
    // The loop works through its condition alone. As in the polling writer, a time-out is left for
    // the comparison below to judge.
    for (UINT32 wait = 0; wait < kPageToggleWaits && _OxlFlashWaitBit6Toggle(handle) != OXL_SUCCESS; ++wait) {
    }
    // A byte that still differs starts the page's check again.
    bool same = false;
    // Up to ten passes give a slow page time to settle; the page is only read again, not
    // reprogrammed.
    for (UINT32 pass = 0; pass < kPageVerifyPasses && !same; ++pass) {
      same = true;
      for (UINT32 i = 0; i < count && same; ++i) same = read(handle, page + i) == image[page + i];
    }
    if (!same) return OxlCode(OXL_CODE_FLASH_WRITE_FAILED);
  }
  return OXL_SUCCESS;
}
