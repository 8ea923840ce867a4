// Module 4's flash: the command engine that hands serial-flash opcodes to
// the 1 MiB part one dword at a time, erase by sector or chip, and whole
// image reads and writes.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "oxl/adapters/module4/pvx_i.h"
#include "oxl/device/oxl_block.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

namespace {

// With a delay of one microsecond after each poll that fails, a wait lasts at least ten seconds
// before it gives up.
constexpr UINT32 kPolls = 10000000;
constexpr UINT8 kWriteStatus = 0x01;
constexpr UINT8 kPageProgram = 0x02;
constexpr UINT8 kReadStatus = 0x05;
constexpr UINT8 kWriteEnable = 0x06;
constexpr UINT8 kFastRead = 0x0B;
constexpr UINT8 kChipErase = 0xC7;
constexpr UINT8 kSectorErase = 0xD8;
// _OxlPvxWriteFlashCommand refuses opcodes that are not in this list. The erase and program
// opcodes taken from FlashChipInfo pass through the same check, so a new one must be added here
// too.
constexpr UINT8 kAccepted[] = {kWriteStatus, kPageProgram, kReadStatus, kWriteEnable, kFastRead, kChipErase, kSectorErase};

constexpr UINT16 kFlashId = 0x2020;
constexpr UINT32 kFlashSize = 0x100000;
// The 1 MiB part divides into 0x100000 / 0x10000 = 16 of these sectors.
constexpr UINT32 kSectorSize = 0x10000;
constexpr UINT32 kSteps = 100;

UINT32 readRegister(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg) {
  UINT32 value = 0;
  _OxlPvxReadMacRegister32(handle, reg, &value);
  return value;
}

bool fifoReady(OXL_ADAPTER_HANDLE handle) {
  for (UINT32 i = 0; i < kPolls; ++i) {
    if ((readRegister(handle, PVX_FLASH_COMMAND) & PVX_FLASH_FIFO_MASK) == PVX_FLASH_FIFO_READY) return true;
    OxlDelayMicroseconds(1);
  }
  return false;
}

OXL_STATUS writeEnable(OXL_ADAPTER_HANDLE handle) {
  // A serial flash drops its write enable after each program, erase or status write, so this has
  // to come before every one of them.
  const OXL_STATUS status = _OxlPvxWriteFlashCommand(handle, kWriteEnable, 0);
  if (status != OXL_SUCCESS) OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Failed to enable flash for write\n");
  return status;
}

// The 100-step pattern of the image transfers: `dwords` dwords in steps of
// size / 400 (one dword a step when that is 0), the last step taking the
// rest; the callback hears each step.
template <typename Step>
OXL_STATUS inSteps(UINT32 size, OXL_WRITE_FLASH_CALLBACK progress, Step step) {
  const UINT32 dwords = size / 4;
  // For 0x100000 bytes there are 262144 dwords and perStep is 1048576 / 400 = 2621. The first 99
  // steps move 259479 dwords, and the last takes the remaining 2665.
  UINT32 perStep = size / (4 * kSteps);
  UINT32 steps = kSteps;
  // Sizes below 400 bytes end up here: 40 bytes become 10 steps of one dword. Below 4 bytes there
  // are no steps at all, and the callers deal with the leftover bytes themselves.
  if (perStep == 0) {
    perStep = 1;
    steps = dwords;
  }
  UINT32 done = 0;
  for (UINT32 i = 0; i < steps; ++i) {
    const UINT32 count = i + 1 == steps ? dwords - done : perStep;
    if (OXL_STATUS status = step(done * 4, count); status != OXL_SUCCESS) return status;
    done += count;
    // Reported only after the step has succeeded. The last step gives 99 whatever the number of
    // steps: 100 steps report 0 to 99, 10 steps report 90 to 99.
    if (progress != nullptr) progress(kSteps - (steps - i - 1) - 1);
  }
  return OXL_SUCCESS;
}

// The dwords of the largest step: the last, which takes the rest.
UINT32 largestStep(UINT32 size) {
  // The transfer buffers are sized by this result, so the arithmetic must stay in line with
  // inSteps. The last step can be far larger than the rest: 1000 bytes are 250 dwords at 2 a step,
  // which leaves 250 - 198 = 52 for the last.
  const UINT32 dwords = size / 4;
  const UINT32 perStep = size / (4 * kSteps);
  return perStep == 0 ? std::min<UINT32>(dwords, 1) : dwords - perStep * (kSteps - 1);
}

// One step's dwords from the library's allocator: NULL only when they were
// wanted and could not be had.
bool stepBufferMissing(const OxlBlock<UINT32>& buffer, UINT32 dwords) {
  // A transfer of under four bytes needs no buffer, so a null pointer is not a failure then.
  if (dwords == 0 || buffer.data() != nullptr) return false;
  OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "No memory for a flash step of %u dwords\n", dwords);
  return true;
}

}  // namespace

// ---- The command engine

OXL_STATUS _OxlPvxPollFlashCmdNotBusy(OXL_ADAPTER_HANDLE handle) {
  for (UINT32 i = 0; i < kPolls; ++i) {
    if ((readRegister(handle, PVX_FLASH_COMMAND) & PVX_FLASH_BUSY) == 0) return OXL_SUCCESS;
    OxlDelayMicroseconds(1);
  }
  OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Flash command register busy timeout. Fatal flash controller error\n");
  return OxlCode(OXL_CODE_TIMEOUT_ERROR);
}

OXL_STATUS _OxlPvxWriteFlashCommand(OXL_ADAPTER_HANDLE handle, UINT8 opcode, UINT32 data) {
  // The command register must not be written while the engine is still busy with an earlier
  // command.
  if (OXL_STATUS status = _OxlPvxPollFlashCmdNotBusy(handle); status != OXL_SUCCESS) return status;
  if (std::find(std::begin(kAccepted), std::end(kAccepted), opcode) == std::end(kAccepted))
    return PVX_FLASH_OPCODE_REFUSED;
  // The opcode takes the top byte and the address the lower 24 bits: a sector erase at 0x030000 is
  // written as 0xD8030000. The mask keeps a larger address from spilling into the opcode.
  _OxlPvxWriteMacRegister32(handle, PVX_FLASH_COMMAND, static_cast<UINT32>(opcode) << 24 | (data & 0xFFFFFF));
  // Success means the engine has taken the command, not that the part has finished. After an erase
  // or a program, _OxlPvxPollFlashCmdWorkDone has to follow.
  return _OxlPvxPollFlashCmdNotBusy(handle);
}

OXL_STATUS _OxlPvxPollFlashCmdWorkDone(OXL_ADAPTER_HANDLE handle) {
  // Returned as it is when the status reads work but the part never becomes idle; otherwise the
  // last command failure replaces it.
  OXL_STATUS last = OxlCode(OXL_CODE_TIMEOUT_ERROR);
  for (UINT32 i = 0; i < kPolls; ++i) {
    // Each round sends a fresh read-status command, which puts the part's status in the data
    // register for the test below. A failed command is remembered and polling goes on.
    const OXL_STATUS status = _OxlPvxWriteFlashCommand(handle, kReadStatus, 0);
    if (status == OXL_SUCCESS) {
      if ((readRegister(handle, PVX_FLASH_DATA) & PVX_FLASH_WIP) == 0) return OXL_SUCCESS;
    } else {
      last = status;
    }
    OxlDelayMicroseconds(1);
  }
  OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Flash command is in progress. Fatal flash controller error\n");
  return last;
}

OXL_STATUS _OxlPvxPollFlashFifoStatus(OXL_ADAPTER_HANDLE handle) {
  if (fifoReady(handle)) return OXL_SUCCESS;
  // Recover once: clear the status register's protection, then try again.
  if (OXL_STATUS status = writeEnable(handle); status != OXL_SUCCESS) return status;
  if (OXL_STATUS status = _OxlPvxWriteFlashCommand(handle, kWriteStatus, 0); status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Failed to write flash status register\n");
    return status;
  }
  fifoReady(handle);
  _OxlPvxWriteMacRegister32(handle, PVX_FLASH_DATA, 0);
  if (OXL_STATUS status = _OxlPvxPollFlashCmdWorkDone(handle); status != OXL_SUCCESS) return status;
  // The first status write used up the write enable, so the second needs its own.
  if (OXL_STATUS status = writeEnable(handle); status != OXL_SUCCESS) return status;
  if (OXL_STATUS status = _OxlPvxWriteFlashCommand(handle, kWriteStatus, 0); status != OXL_SUCCESS) return status;
  // The part writes its status register a while; a write enable before
  // that ends is lost, and with it the next dword.
  return _OxlPvxPollFlashCmdWorkDone(handle);
}

OXL_STATUS _OxlPvxWriteFlashData(OXL_ADAPTER_HANDLE handle, const UINT32* source, UINT32 destination, UINT32 dwords) {
  // The FIFO is checked once, ahead of the first dword. If that fails the loop does not run and
  // the failure is returned.
  OXL_STATUS status = _OxlPvxPollFlashFifoStatus(handle);
  const UINT8 program = handle->FlashInfo.FlashChipInfo.BulkWrite;
  for (UINT32 i = 0; i < dwords && status == OXL_SUCCESS; ++i) {
    // The order for each dword is data register, write enable, then the program command that
    // carries the address.
    _OxlPvxWriteMacRegister32(handle, PVX_FLASH_DATA, source[i]);
    if ((status = writeEnable(handle)) != OXL_SUCCESS) break;
    // The destination is rounded down to a dword boundary within 24 bits: 0x1236 becomes 0x1234,
    // and the third dword goes to 0x123C.
    _OxlPvxWriteFlashCommand(handle, program, (destination & 0xFFFFFC) + 4 * i);
    // The part ignores a write enable while it is programming, so the next dword has to wait for
    // this one to end.
    status = _OxlPvxPollFlashCmdWorkDone(handle);
  }
  return status;
}

// ---- Identity

OXL_STATUS _OxlPvxMapAndIdFlash(OXL_ADAPTER_STRUCTURE* adapter) {
  // Other MAC types count as success and keep their flash fields unchanged.
  if (adapter->OxlMacType != OXL_MAC_TYPE_PVX) return OXL_SUCCESS;
  OXL_FLASH_INFORMATION& flash = adapter->FlashInfo;
  // The identity is fixed data; nothing is read from the part.
  flash.FlashId = kFlashId;
  flash.ActualFlashSize = kFlashSize;
  flash.UsableFlashSize = kFlashSize;
  flash.SerialFlash = TRUE;
  // The values are positional, so they must follow the member order of OXL_FLASH_CHIP_INFORMATION.
  // The opcodes listed are all in kAccepted.
  flash.FlashChipInfo = {kFlashId,         kFlashSize,  0, kSectorSize, "Numonyx M25P080", OXL_FLASH_WRITE_STRATEGY_ATMEL,
                         kChipErase,       0,           kSectorErase, kFastRead, kPageProgram, kWriteEnable, FALSE};
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxGetFlashSize(OXL_ADAPTER_HANDLE handle, UINT32* size) {
  if (size == nullptr) return OXL_BAD_PARAMETER;
  *size = handle->FlashInfo.FlashChipInfo.FlashSize;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxGetFlashChipId(OXL_ADAPTER_HANDLE handle, UINT16* id) {
  if (id == nullptr) return OXL_BAD_PARAMETER;
  *id = handle->FlashInfo.FlashId;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxGetFlashChipIdString(OXL_ADAPTER_HANDLE handle, CHAR* text, UINT32* length) {
  if (length == nullptr) return OXL_BAD_PARAMETER;
  const CHAR* name = handle->FlashInfo.FlashChipInfo.StringName;
  if (name == nullptr) {
    *length = 0;
    return OxlCode(OXL_CODE_FLASH_ID_UNKNOWN);
  }
  // For the name set by _OxlPvxMapAndIdFlash this is 15 characters plus the terminator, 16. A
  // caller can pass a null text to learn the size and then call again.
  const UINT32 needed = static_cast<UINT32>(std::strlen(name)) + 1;
  // The name goes with its terminator; the size that takes is stored.
  if (text == nullptr || *length < needed) {
    *length = needed;
    return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  }
  std::memcpy(text, name, needed);
  return OXL_SUCCESS;
}

// ---- Reads

OXL_STATUS _OxlPvxReadFlash32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32* value) {
  if (value == nullptr) return OXL_BAD_PARAMETER;
  // The command carries the address, and the dword is in the data register once the command
  // returns. On failure the caller's value is not touched.
  if (OXL_STATUS status = _OxlPvxWriteFlashCommand(handle, kFastRead, offset); status != OXL_SUCCESS) return status;
  *value = readRegister(handle, PVX_FLASH_DATA);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxReadFlash16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16* value) {
  if (value == nullptr) return OXL_BAD_PARAMETER;
  UINT32 dword = 0;
  // If the dword at 0x100 is 0x44332211, offset 0x100 gives 0x2211 and 0x102 gives 0x4433. Bit 0
  // of the offset is ignored, so 0x101 gives 0x2211 as well.
  if (OXL_STATUS status = _OxlPvxReadFlash32(handle, offset, &dword); status != OXL_SUCCESS) return status;
  // The engine answers the whole dword the offset lies in: the half that
  // holds the offset, as the byte reads take theirs.
  *value = static_cast<UINT16>((offset & 2) != 0 ? dword >> 16 : dword);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxReadFlash8(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8* value) {
  if (value == nullptr) return OXL_BAD_PARAMETER;
  UINT32 dword = 0;
  if (OXL_STATUS status = _OxlPvxReadFlash32(handle, offset, &dword); status != OXL_SUCCESS) return status;
  // Bit 1 of the offset picks the half and bit 0 the byte in it: from 0x44332211, offset 1 gives
  // 0x22 and offset 3 gives 0x44.
  const UINT16 half = static_cast<UINT16>((offset & 3) >= 2 ? dword >> 16 : dword);
  *value = static_cast<UINT8>((offset & 1) != 0 ? half >> 8 : half);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxReadFlashData(OXL_ADAPTER_HANDLE handle, UINT32 start, UINT32 dwords, UINT32* out) {
  if (out == nullptr) return OXL_BAD_PARAMETER;
  // The start is rounded down to a dword boundary. If a read fails, the dwords before it are
  // already in out.
  for (UINT32 i = 0; i < dwords; ++i)
    if (OXL_STATUS status = _OxlPvxReadFlash32(handle, (start & 0xFFFFFC) + 4 * i, &out[i]); status != OXL_SUCCESS)
      return status;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxReadFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* buffer, UINT32* size,
                                 OXL_WRITE_FLASH_CALLBACK progress) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE);
  if (size == nullptr) return OXL_BAD_PARAMETER;
  UINT32 flashSize = 0;
  OxlGetFlashSize(handle, &flashSize);
  // A null buffer or one too small gets the needed size back, so a caller can ask first and
  // allocate afterwards.
  if (buffer == nullptr || *size < flashSize) {
    *size = flashSize;
    return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  }
  // The whole flash and no more, whatever room the caller has.
  const UINT32 stepDwords = largestStep(flashSize);
  // One buffer serves all the steps. The caller's buffer is made of bytes and need not be aligned
  // for dwords, so the data goes through here and is copied.
  const OxlBlock<UINT32> dwords(stepDwords);
  if (stepBufferMissing(dwords, stepDwords)) return OxlCode(OXL_CODE_NO_MEMORY);
  OXL_STATUS status = inSteps(flashSize, progress, [&](UINT32 offset, UINT32 count) {
    const OXL_STATUS read = _OxlPvxReadFlashData(handle, offset, count, dwords.data());
    if (read == OXL_SUCCESS) std::memcpy(buffer + offset, dwords.data(), 4 * count);
    return read;
  });
  // Covers a size that is not a multiple of four: for 1026 bytes the steps end at 1024, and the
  // last two come from one more dword.
  if (status == OXL_SUCCESS && flashSize % 4 != 0) {
    UINT32 tail = 0;
    status = _OxlPvxReadFlash32(handle, flashSize & ~3u, &tail);
    if (status == OXL_SUCCESS) std::memcpy(buffer + (flashSize & ~3u), &tail, flashSize % 4);
  }
  // Set only on success; after a failure the buffer may be partly filled while the size is still
  // the caller's.
  if (status == OXL_SUCCESS) *size = flashSize;
  return status;
}

// ---- Erase and write

OXL_STATUS _OxlPvxEraseEntireFlashImage(OXL_ADAPTER_HANDLE handle) {
  OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Entering _OxlPvxEraseEntireFlashImage ...\n");
  if (OXL_STATUS status = writeEnable(handle); status != OXL_SUCCESS) return status;
  if (OXL_STATUS status = _OxlPvxWriteFlashCommand(handle, handle->FlashInfo.FlashChipInfo.ChipErase, 0);
      status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Failed to erase entire flash\n");
    return status;
  }
  // The erase goes on in the part after the command is accepted, so success is reported only once
  // the part is idle.
  return _OxlPvxPollFlashCmdWorkDone(handle);
}

OXL_STATUS _OxlPvxEraseFlashSectors(OXL_ADAPTER_STRUCTURE* adapter, UINT32 size, UINT8 opcode, UINT32 sectorSize) {
  OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Entering _OxlPvxEraseFlashSectors...\n");
  // A partly covered sector counts as a whole one: 0x18000 bytes with sectors of 0x10000 erase
  // two, so data behind the image in the last sector is lost too. The test for 0 avoids a division
  // by zero.
  const UINT32 sectors = sectorSize == 0 ? 0 : size / sectorSize + (size % sectorSize != 0 ? 1 : 0);
  OXL_STATUS status = OxlCode(OXL_CODE_TIMEOUT_ERROR);
  for (UINT32 i = 0; i < sectors; ++i) {
    const UINT32 start = i * sectorSize;
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Erasing Sector cmd(%x) range %d-%d\n", opcode, start, start + sectorSize);
    if ((status = writeEnable(adapter)) != OXL_SUCCESS) break;
    if ((status = _OxlPvxWriteFlashCommand(adapter, opcode, start)) != OXL_SUCCESS) {
      OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Failed to erase Sector range %d-%d\n", start, start + sectorSize);
      break;
    }
    // The next sector's write enable would be ignored while this erase is still running.
    if ((status = _OxlPvxPollFlashCmdWorkDone(adapter)) != OXL_SUCCESS) break;
  }
  return status;
}

OXL_STATUS _OxlPvxWriteFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size,
                                  OXL_WRITE_FLASH_CALLBACK progress) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE);
  const OXL_FLASH_CHIP_INFORMATION& chip = handle->FlashInfo.FlashChipInfo;
  const UINT8 opcode = chip.LargeSectorErase;
  const UINT32 sectorSize = chip.LargeSectorSize;
  UINT32 flashSize = 0;
  OxlGetFlashSize(handle, &flashSize);
  if (image == nullptr || size > flashSize) return OxlCode(OXL_CODE_FLASH_BAD_IMAGE);
  // Only a part not marked serial has to pass this test; _OxlPvxMapAndIdFlash marks this family's
  // part as serial.
  if (!handle->FlashInfo.SerialFlash && (opcode == 0 || size <= chip.SmallSectorSize))
    return OxlCode(OXL_CODE_FLASH_ID_UNKNOWN);
  // Taken before the erase: without it the flash would be left blank.
  const UINT32 stepDwords = largestStep(size);
  const OxlBlock<UINT32> dwords(stepDwords);
  if (stepBufferMissing(dwords, stepDwords)) return OxlCode(OXL_CODE_NO_MEMORY);
  // Programming can only turn ones into zeros, so the sectors must be erased before the first
  // dword is written.
  if (OXL_STATUS status = _OxlPvxEraseFlashSectors(handle, size, opcode, sectorSize); status != OXL_SUCCESS)
    return status;
  OXL_STATUS status = inSteps(size, progress, [&](UINT32 offset, UINT32 count) {
    // The image is made of bytes and may be unaligned, so each step is copied into real dwords
    // before it is programmed.
    std::memcpy(dwords.data(), image + offset, 4 * count);
    return _OxlPvxWriteFlashData(handle, dwords.data(), offset, count);
  });
  // The bytes after the last whole dword go in a dword of their own, the
  // rest of it left erased.
  if (status == OXL_SUCCESS && size % 4 != 0) {
    // Bytes left at 0xFF program nothing. With a size of 1026, two image bytes replace the first
    // two here and the other two stay as the erase left them.
    UINT32 tail = 0xFFFFFFFF;
    std::memcpy(&tail, image + (size & ~3u), size % 4);
    status = _OxlPvxWriteFlashData(handle, &tail, size & ~3u, 1);
  }
  return status;
}
