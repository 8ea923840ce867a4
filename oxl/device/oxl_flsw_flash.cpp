/*
 * Reads, writes and erases flash through a register-driven engine: a command with the flash
 * address starts a step, the control register tells when it is done, and data passes up to a dword
 * at a time through one data register. The engine must be idle before an operation starts and is
 * waited for again after each step, or the data register would still belong to the previous one.
 * Single transfers and bursts set a byte count first and share one command path. Writes and erases
 * also hold flash ownership, taken after the checks and given up after each transfer, burst or
 * erase batch, so that the firmware gets its turn; reads do not take it.
 */
#include "oxl/device/oxl_flsw_flash.h"

#include <algorithm>
#include <cstring>

#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_time.h"

namespace {

constexpr UINT32 kErasePauseMs = 10;

// Dereferences the handle, so callers test it for null first.
const OXL_FLSW_FLASH_OFFSETS& registers(OXL_ADAPTER_HANDLE handle) { return handle->FlashInfo.FlswFlashOffsets; }

OXL_STATUS waitDone(OXL_ADAPTER_HANDLE handle) { return _OxlGetFlswFlashOperationDone(handle, nullptr); }

// Flash ownership for the length of one scope. The flash is shared with the
// adapter's firmware: when the module could not take it, nothing may be
// written or erased (a module without an ownership slot has nothing to take).
class WriteOwnership {
 public:
  explicit WriteOwnership(OXL_ADAPTER_HANDLE handle)
      : handle_(handle), status_(OxlAcquireFlashOwnership(handle_, TRUE)) {
    // Turned into success, so the write goes ahead and the destructor calls the release for such a
    // module too. After any other failure nothing was taken and nothing is released.
    if (status_ == OxlCodeValue(OXL_CODE_NOT_IMPLEMENTED)) status_ = OXL_SUCCESS;
  }
  ~WriteOwnership() {
    if (status_ == OXL_SUCCESS) OxlReleaseFlashOwnership(handle_);
  }
  // A copy would release the same ownership a second time.
  WriteOwnership(const WriteOwnership&) = delete;
  WriteOwnership& operator=(const WriteOwnership&) = delete;
  // 0 when the flash may be written.
  OXL_STATUS status() const { return status_; }

 private:
  OXL_ADAPTER_HANDLE handle_;
  OXL_STATUS status_;
};

// The flash size, and whether [offset, offset + length) lies inside it.
OXL_STATUS flashRange(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT64 length, bool* inside) {
  UINT32 size = 0;
  // The length is 64 bits wide so that the sum is too: offset 0xFFFFFFF0 with length 0x20 gives
  // 0x100000010 and lies outside, where a 32-bit sum would give 0x10 and pass.
  OXL_STATUS status = OxlGetFlashSize(handle, &size);
  *inside = status == OXL_SUCCESS && offset + length <= size;
  return status;
}

// The engine must be idle before a new operation starts.
OXL_STATUS engineReady(OXL_ADAPTER_HANDLE handle) {
  OXL_STATUS status = waitDone(handle);
  if (status != OXL_SUCCESS) OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Flash not ready!\n");
  return status;
}

// The checks of a burst (refused: 1), then the engine idle: 0 to go on.
OXL_STATUS burstReady(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 length, bool refused) {
  // The handle comes first because the later steps use it, and the idle wait comes last, so a
  // refused request does not wait for the engine.
  if (handle == nullptr) return OXL_BAD_PARAMETER;
  bool inside = false;
  OXL_STATUS status = flashRange(handle, offset, length, &inside);
  if (status != OXL_SUCCESS) return status;
  if (refused || !inside) return OXL_BAD_PARAMETER;
  return engineReady(handle);
}

// Sets the count and issues the command.
OXL_STATUS startCommand(OXL_ADAPTER_HANDLE handle, UINT32 count, UINT32 opcode, UINT32 offset) {
  // The count goes in before the command, because the command starts the transfer. When the count
  // is refused, no command is sent.
  OXL_STATUS status = _OxlSetFlswFlashBurstCounter(handle, count);
  if (status == OXL_SUCCESS) status = _OxlWriteFlswFlashCommand(handle, opcode, offset);
  return status;
}

// The checks of a single transfer, then the engine idle: 0 to go on.
OXL_STATUS singleTransferReady(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8 count, bool noValue) {
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  // The data register carries at most 4 bytes a step; longer transfers go through the burst
  // functions.
  if (noValue || count == 0 || count > 4) return OXL_BAD_PARAMETER;
  bool inside = false;
  OXL_STATUS status = flashRange(handle, offset, count, &inside);
  if (status != OXL_SUCCESS) return status;
  if (!inside) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Error: Trying to write beyond Flash Size");
    return OXL_BAD_PARAMETER;
  }
  return waitDone(handle);
}

// The scaled value is the dwords done times 100: 64 of 128 dwords give 6400 / 128 = 50. A total of
// 0 gives 0 instead of a division by zero.
UINT8 progressOf(UINT64 scaled, UINT32 total) { return static_cast<UINT8>(total != 0 ? scaled / total : 0); }

template <typename Value, typename Cut>
OXL_STATUS readNarrow(OXL_ADAPTER_HANDLE handle, UINT32 offset, Value* value, UINT8 count, Cut cut) {
  if (value == nullptr) return OXL_BAD_PARAMETER;
  // Starts as 0, so a transfer that is refused or times out hands the caller 0 along with the
  // error. On success the cut keeps the low bits: 0xDD of 0xAABBCCDD for a byte.
  UINT32 dword = 0;
  OXL_STATUS status = _OxlFlswReadData(handle, offset, count, &dword);
  *value = cut(dword);
  return status;
}

}  // namespace

OXL_STATUS _OxlSetFlswFlashBurstCounter(OXL_ADAPTER_HANDLE handle, UINT32 count) {
  // The count is in bytes: the burst functions pass 4 times their dwords.
  if (handle == nullptr || count > OXL_FLSW_MAX_COUNT) return OXL_BAD_PARAMETER;
  return OxlWriteMacRegister32(handle, registers(handle).FlashFlswCntRegister.RegisterOffset, count);
}

OXL_STATUS _OxlWriteFlswFlashCommand(OXL_ADAPTER_HANDLE handle, UINT32 opcode, UINT32 address) {
  if (handle == nullptr) return OXL_BAD_PARAMETER;
  // Opcode and address are ORed into one register word, so a bit of either outside its mask could
  // alter the other's field. Such values are refused before the register is written.
  if ((address & ~OxlFlswControl::kAddressMask) != 0 || (opcode & ~OxlFlswControl::kOpcodeMask) != 0)
    return OXL_BAD_PARAMETER;
  const OXL_REGISTER control = registers(handle).FlashFlswCtlRegister.RegisterOffset;
  OxlWriteMacRegister32(handle, control, address | opcode);
  UINT32 readBack = 0;
  // The read-back shows whether the engine took the command. Without it a rejected command would
  // look started, and the waits that follow would say nothing about it.
  OxlReadMacRegister32(handle, control, &readBack);
  if (OxlFlswControl{readBack}.accepted()) return OXL_SUCCESS;
  OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Hardware rejected opcode=%x, addr=%x\n", opcode, address);
  return OXL_BAD_PARAMETER;
}

OXL_STATUS _OxlGetFlswFlashOperationDone(OXL_ADAPTER_HANDLE handle, BOOLEAN* flag) {
  if (handle == nullptr) return OXL_BAD_PARAMETER;
  const OXL_REGISTER control = registers(handle).FlashFlswCtlRegister.RegisterOffset;
  // The polls are 1 microsecond apart, so the limit is at least OXL_FLSW_DONE_POLLS microseconds.
  // Sector erases wait through this loop too and must fit in it.
  for (UINT32 poll = 0; poll < OXL_FLSW_DONE_POLLS; ++poll) {
    UINT32 raw = 0;
    OxlReadMacRegister32(handle, control, &raw);
    OxlFlswControl value{raw};
    // Stored before the done test, so on success the flag comes from the same read that showed
    // done, and on a timeout from the last poll.
    if (flag != nullptr) *flag = value.flag() ? TRUE : FALSE;
    if (value.done()) return OXL_SUCCESS;
    OxlDelayMicroseconds(1);
  }
  return OxlCode(OXL_CODE_TIMEOUT_ERROR);
}

OXL_STATUS _OxlFlswReadData(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8 count, UINT32* value) {
  OXL_STATUS status = singleTransferReady(handle, offset, count, value == nullptr);
  if (status != OXL_SUCCESS) return status;
  // A refused command leaves nothing in the data register worth reading.
  status = startCommand(handle, count, OXL_FLSW_READ, offset);
  if (status != OXL_SUCCESS) return status;
  // Until the step is done the data register holds the last transfer's bytes.
  status = waitDone(handle);
  if (status != OXL_SUCCESS) return status;
  return OxlReadMacRegister32(handle, registers(handle).FlashFlswDataRegister.RegisterOffset, value);
}

OXL_STATUS _OxlFlswWriteData(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8 count, UINT32 value) {
  OXL_STATUS status = singleTransferReady(handle, offset, count, false);
  if (status != OXL_SUCCESS) return status;
  // Taken only after the checks and the idle wait, so a refused request does not take the flash
  // from the firmware. The final wait is evaluated before the destructor releases it.
  WriteOwnership ownership(handle);
  if (ownership.status() != OXL_SUCCESS) return ownership.status();
  status = startCommand(handle, count, OXL_FLSW_WRITE, offset);
  // The data register is filled only once the command step is done; the wait at the end then
  // covers the transfer itself.
  if (status == OXL_SUCCESS) status = waitDone(handle);
  if (status != OXL_SUCCESS) return status;
  status = OxlWriteMacRegister32(handle, registers(handle).FlashFlswDataRegister.RegisterOffset, value);
  if (status != OXL_SUCCESS) return status;
  return waitDone(handle);
}

OXL_STATUS OxlFlswReadFlash8(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8* value) {
  return readNarrow(handle, offset, value, 1, [](UINT32 dword) { return static_cast<UINT8>(dword); });
}

OXL_STATUS OxlFlswReadFlash16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16* value) {
  return readNarrow(handle, offset, value, 2, [](UINT32 dword) { return static_cast<UINT16>(dword); });
}

OXL_STATUS OxlFlswReadFlash32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32* value) {
  if (value == nullptr) return OXL_BAD_PARAMETER;
  return _OxlFlswReadData(handle, offset, 4, value);
}

OXL_STATUS OxlFlswWriteFlash8(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8 value) {
  return _OxlFlswWriteData(handle, offset, 1, value);
}

OXL_STATUS OxlFlswWriteFlash16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16 value) {
  return _OxlFlswWriteData(handle, offset, 2, value);
}

OXL_STATUS OxlFlswWriteFlash32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 value) {
  return _OxlFlswWriteData(handle, offset, 4, value);
}

// Neither this nor the disable touches a register: the write functions here take and release
// ownership themselves, so bracketing them with these two changes nothing.
OXL_STATUS _OxlFlswFlashWriteEnable(OXL_ADAPTER_HANDLE) { return OXL_SUCCESS; }

OXL_STATUS _OxlFlswFlashWriteDisable(OXL_ADAPTER_HANDLE) { return OXL_SUCCESS; }

OXL_STATUS _OxlFlswWriteFlashData(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 length, UINT32* data,
                                  OXL_WRITE_FLASH_CALLBACK callback) {
  OxlMaskedDebugPrint(OXL_DEBUG_ENTRY, "Entering _OxlFlswWriteFlashData\n");
  OXL_STATUS status = burstReady(handle, offset, length, data == nullptr);
  if (status != OXL_SUCCESS) return status;

  // The caller's bytes need not be dword aligned.
  const auto* bytes = reinterpret_cast<const UINT8*>(data);
  const OXL_REGISTER dataRegister = registers(handle).FlashFlswDataRegister.RegisterOffset;
  // A length of 10 gives 2 dwords and a tail of 2: bytes 0 to 7 go through the engine, bytes 8 and
  // 9 through OxlWriteFlash8.
  const UINT32 dwords = length / 4;
  UINT64 progress = 0;
  for (UINT32 first = 0; first < dwords;) {
    // The last burst may be shorter. Only a full one advances the progress, so a short one reports
    // the figure reached before it.
    const UINT32 burst = std::min(OXL_FLSW_WRITE_BURST_DWORDS, dwords - first);
    if (burst == OXL_FLSW_WRITE_BURST_DWORDS) progress += 100 * OXL_FLSW_WRITE_BURST_DWORDS;
    {
      // The command goes to the engine only once the flash is ours.
      WriteOwnership ownership(handle);
      // Ownership lasts for one burst. The block ends before the callback, so the firmware can
      // have the flash between bursts and a slow callback does not hold it.
      if (ownership.status() != OXL_SUCCESS) return ownership.status();
      status = startCommand(handle, 4 * burst, OXL_FLSW_WRITE, offset + 4 * first);
      if (status == OXL_SUCCESS) status = waitDone(handle);
      if (status != OXL_SUCCESS) return status;
      for (UINT32 i = 0; i < burst && status == OXL_SUCCESS; ++i) {
        UINT32 dword = 0;
        std::memcpy(&dword, bytes + 4 * (first + i), 4);
        OxlWriteMacRegister32(handle, dataRegister, dword);
        // The next dword may go into the register only once the engine has finished with this one.
        // A timeout ends the burst, and its status is returned after the release and the callback.
        status = waitDone(handle);
      }
    }
    if (callback != nullptr) callback(progressOf(progress, dwords));
    if (status != OXL_SUCCESS) return status;
    first += burst;
  }
  const UINT32 tail = length % 4;
  if (tail == 0) return status;
  for (UINT32 i = 0; i < tail && status == OXL_SUCCESS; ++i)
    status = OxlWriteFlash8(handle, offset + 4 * dwords + i, bytes[4 * dwords + i]);
  if (callback != nullptr) callback(100);
  return status;
}

OXL_STATUS _OxlFlswReadFlashData(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 length, UINT32* buffer,
                                 OXL_WRITE_FLASH_CALLBACK callback) {
  OxlMaskedDebugPrint(OXL_DEBUG_ENTRY, "Entering _OxlFlswReadFlashData\n");
  // Unlike the write, this refuses a length that is not a multiple of 4, since the loop below
  // stores whole dwords only.
  OXL_STATUS status = burstReady(handle, offset, length, buffer == nullptr || length % 4 != 0);
  if (status != OXL_SUCCESS) return status;

  auto* bytes = reinterpret_cast<UINT8*>(buffer);
  const OXL_REGISTER dataRegister = registers(handle).FlashFlswDataRegister.RegisterOffset;
  const UINT32 dwords = length / 4;
  UINT64 progress = 0;
  for (UINT32 first = 0; first < dwords;) {
    const UINT32 burst = std::min(OXL_FLSW_READ_BURST_DWORDS, dwords - first);
    if (burst == OXL_FLSW_READ_BURST_DWORDS) progress += 100 * OXL_FLSW_READ_BURST_DWORDS;
    status = startCommand(handle, 4 * burst, OXL_FLSW_READ, offset + 4 * first);
    if (status != OXL_SUCCESS) return status;
    for (UINT32 i = 0; i < burst && status == OXL_SUCCESS; ++i) {
      // Here the wait comes before the register access, the reverse of the write loop: a dword can
      // be fetched only once its step is done.
      status = waitDone(handle);
      if (status != OXL_SUCCESS) break;
      UINT32 dword = 0;
      OxlReadMacRegister32(handle, dataRegister, &dword);
      std::memcpy(bytes + 4 * (first + i), &dword, 4);
    }
    if (callback != nullptr) callback(progressOf(progress, dwords));
    if (status != OXL_SUCCESS) return status;
    first += burst;
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlFlswReadFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* buffer, UINT32* size,
                                  OXL_WRITE_FLASH_CALLBACK callback) {
  if (handle == nullptr || size == nullptr) return OXL_BAD_PARAMETER;
  UINT32 flashSize = 0;
  OXL_STATUS status = OxlGetFlashSize(handle, &flashSize);
  if (status != OXL_SUCCESS) return status;
  // A null buffer is the way to ask for the size needed; *size is changed on this path alone.
  if (buffer == nullptr || *size < flashSize) {
    *size = flashSize;
    return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  }
  // The flash size has to be a multiple of 4, or the read refuses it.
  return _OxlFlswReadFlashData(handle, 0, flashSize, reinterpret_cast<UINT32*>(buffer), callback);
}

OXL_STATUS _OxlFlswWriteFlashRegion(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size, UINT32 offset,
                                    OXL_WRITE_FLASH_CALLBACK callback) {
  constexpr UINT32 kMask = OXL_DEBUG_ERROR | OXL_DEBUG_FLASH;
  OxlMaskedDebugPrint(OXL_DEBUG_ENTRY, "Entering _OxlFlswWriteFlashRegion\n");
  if (handle == nullptr) return OXL_BAD_PARAMETER;
  UINT32 flashSize = 0;
  OXL_STATUS status = OxlGetFlashSize(handle, &flashSize);
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(kMask, "Flash size cannot be defined\n");
    return status;
  }
  // The image is checked before the erase, so a refusal here keeps the old contents. The 64-bit
  // sum keeps offset + size from wrapping.
  if (image == nullptr || size == 0 || static_cast<UINT64>(offset) + size > flashSize) {
    OxlMaskedDebugPrint(kMask, "Flash image doesn't fit flash device\n");
    return OxlCode(OXL_CODE_FLASH_BAD_IMAGE);
  }
  status = OxlEraseFlashRegion(handle, offset, size);
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(kMask, "Flash region cannot be erased\n");
    return status;
  }
  // The old contents are gone by now: a failed write leaves the region erased or partly written.
  status = _OxlFlswWriteFlashData(handle, offset, size, reinterpret_cast<UINT32*>(image), callback);
  if (status != OXL_SUCCESS) OxlMaskedDebugPrint(kMask, "Flash region cannot be written\n");
  return status;
}

OXL_STATUS OxlFlswEraseFlashRegion(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 size) {
  OxlMaskedDebugPrint(OXL_DEBUG_ENTRY, "Entering OxlFlswEraseFlashRegion\n");
  if (handle == nullptr) return OXL_BAD_PARAMETER;
  // Every sector the region touches, its unaligned tail included.
  const UINT64 start = offset & ~static_cast<UINT64>(OXL_FLSW_SECTOR_SIZE - 1);
  // Rounds up to a sector edge, which needs a power-of-two sector size. If sectors were 0x1000
  // bytes, offset 0x1800 and size 0x1000 would become 0x1000 to 0x3000: two sectors, erased with
  // the neighbouring bytes they hold.
  const UINT64 end = (static_cast<UINT64>(offset) + size + OXL_FLSW_SECTOR_SIZE - 1) & ~UINT64{OXL_FLSW_SECTOR_SIZE - 1};
  UINT32 flashSize = 0;
  OXL_STATUS status = OxlGetFlashSize(handle, &flashSize);
  if (status != OXL_SUCCESS) return status;
  // Compares the rounded end, so the last sector must lie wholly inside the flash.
  if (end > flashSize) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Region offset: %08x + Region Size: %08x exceeded FlashSize: %08x\n", offset,
                        size, flashSize);
    return OXL_BAD_PARAMETER;
  }
  status = engineReady(handle);
  if (status != OXL_SUCCESS) return status;
  for (UINT64 batch = start; batch < end; batch += OXL_FLSW_ERASE_BATCH) {
    {
      WriteOwnership ownership(handle);
      // When ownership is refused the sector loop does not run, and the status is returned after
      // the block.
      status = ownership.status();
      const UINT64 batchEnd = std::min(end, batch + OXL_FLSW_ERASE_BATCH);
      for (UINT64 sector = batch; sector < batchEnd && status == OXL_SUCCESS; sector += OXL_FLSW_SECTOR_SIZE) {
        const auto address = static_cast<UINT32>(sector);
        status = _OxlWriteFlswFlashCommand(handle, OXL_FLSW_ERASE_SECTOR, address);
        if (status != OXL_SUCCESS) {
          OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Cannot erase sector %08x\n", address);
          break;
        }
        // One sector at a time: the engine must be idle again before the next command.
        status = waitDone(handle);
        if (status != OXL_SUCCESS) OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Sector erase timed out for sector %08x\n", address);
      }
    }
    if (status != OXL_SUCCESS) return status;
    // Ownership is already released here, so the pause leaves the flash free for the firmware. No
    // pause follows the last batch.
    if (batch + OXL_FLSW_ERASE_BATCH < end) OxlDelayMilliseconds(kErasePauseMs);
  }
  return status;
}
