/*
 * Replaces flash contents in a fixed order: check the arguments, erase with retries, let the chip
 * settle, then program between write enable and disable. The image writer picks a parallel method
 * by flash id or else the serial path, which the region writer uses directly; that path tries
 * single bytes with read-back first and the bit-banged writer of the chip's strategy second. The
 * shared-image writer fixes the checksums and hands its two parts to the adapter's region and
 * EEPROM writers. Size and alignment are checked before the erase, so a request refused for them
 * leaves the old contents in place.
 */
#include "oxl/device/oxl_flash_writers.h"

#include "oxl/device/oxl_block.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/device/oxl_parallel_flash.h"
#include "oxl/device/oxl_serial_flash.h"
#include "oxl/os/oxl_bytes.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_time.h"

namespace {

constexpr UINT32 kSettleUs = 100;
constexpr UINT32 kByteTries = 25;
constexpr UINT32 kByteProgramUs = 25;
constexpr UINT32 kByteRetryUs = 100;
constexpr UINT32 kProgressStep = 1024;
constexpr UINT32 kVerifyProgressStep = 1000;
// The top two bits of a half's first byte must be 01: 0x5A & 0xC0 is 0x40 and counts as valid,
// while 0xFF gives 0xC0 and does not.
constexpr UINT8 kValidMarkMask = 0xC0;
constexpr UINT8 kValidMark = 0x40;

// Repeats the same erase until one try succeeds, with no delay of its own between tries. When all
// fail, the caller gets the last try's status.
OXL_STATUS eraseWithRetries(OXL_ADAPTER_HANDLE handle, OXL_STATUS (*erase)(OXL_ADAPTER_HANDLE, UINT32, UINT32),
                            UINT32 offset, UINT32 length) {
  OXL_STATUS status = OXL_SUCCESS;
  for (UINT32 attempt = 0; attempt < OXL_FLASH_ERASE_TRIES; ++attempt) {
    status = erase(handle, offset, length);
    if (status == OXL_SUCCESS) return status;
  }
  OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Flash erase error\n");
  return status;
}

// The unnamed offset is there so that the function fits the pointer eraseWithRetries takes; an
// image starts at 0. The serial erase is told the size, the parallel one is not.
OXL_STATUS eraseForImage(OXL_ADAPTER_HANDLE handle, UINT32, UINT32 size) {
  return handle->FlashInfo.SerialFlash ? OxlEraseSectorsForImage(handle, size) : OxlEraseFlashImage(handle);
}

// Between the erase and the programming: let the chip settle, read byte 0.
void settle(OXL_ADAPTER_HANDLE handle) {
  OxlDelayMicroseconds(kSettleUs);
  UINT8 first = 0;
  OxlReadFlash8(handle, 0, &first);
}

OXL_STATUS programParallel(OXL_ADAPTER_HANDLE handle, const OXL_PARALLEL_FLASH_CHIP& chip, UINT8* image, UINT32 size,
                           OXL_WRITE_FLASH_CALLBACK callback) {
  switch (chip.Program) {
    case OXL_PARALLEL_PROGRAM_NON_POLLING:
      return _OxlNonPollingFlashWriteImage(handle, image, size, callback);
    case OXL_PARALLEL_PROGRAM_PAGE:
      return _OxlPageFlashWriteImage(handle, image, size, callback);
    case OXL_PARALLEL_PROGRAM_POLLING:
      break;
  }
  return _OxlPollingFlashWriteImage(handle, image, size, callback);
}

// The EEPROM half of a shared image: 0 or 1, or -1 when neither is valid.
int validEepromHalf(const UINT8* image) {
  // The first half wins when both are marked.
  if ((image[0] & kValidMarkMask) == kValidMark) return 0;
  if ((image[OXL_SHARED_EEPROM_BYTES] & kValidMarkMask) == kValidMark) return 1;
  return -1;
}

}  // namespace

OXL_STATUS OxlGenericWriteFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size,
                                     OXL_WRITE_FLASH_CALLBACK callback) {
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  UINT32 capacity = handle->FlashInfo.ActualFlashSize;
  // A serial flash has its size in the record. For other flashes it is queried, and a failed query
  // ends the call before anything is erased.
  if (!handle->FlashInfo.SerialFlash) {
    OXL_STATUS status = OxlGetFlashSize(handle, &capacity);
    if (status != OXL_SUCCESS) return status;
  }
  if (image == nullptr || size > capacity) return OxlCode(OXL_CODE_FLASH_BAD_IMAGE);
  OXL_STATUS status = eraseWithRetries(handle, eraseForImage, 0, size);
  if (status != OXL_SUCCESS) return status;
  settle(handle);
  OxlFlashWriteEnable(handle);
  const OXL_PARALLEL_FLASH_CHIP* chip = _OxlFindParallelFlashChip(handle->FlashInfo.FlashId);
  status = chip != nullptr ? programParallel(handle, *chip, image, size, callback)
                           : _OxlWriteFlashVerifiedImage(handle, image, size, 0, callback);
  // The programming status is kept across the disable, so write access is closed after a failure
  // too.
  OxlFlashWriteDisable(handle);
  return status;
}

OXL_STATUS OxlGenericWriteFlashRegion(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 length, UINT32 offset,
                                      OXL_WRITE_FLASH_CALLBACK callback) {
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  const OXL_FLASH_INFORMATION& flash = handle->FlashInfo;
  if (!flash.SerialFlash) return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  const UINT32 capacity = flash.ActualFlashSize;
  if (offset > capacity) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Incorrect Region Offset 0x%X\n", offset);
    return OxlCode(OXL_CODE_FLASH_BAD_INDEX);
  }
  // The offset is known not to exceed the capacity here, so the subtraction cannot wrap. A 32-bit
  // sum could: offset 0x1000 plus length 0xFFFFF000 gives 0 and would pass.
  if (image == nullptr || length > capacity - offset) return OxlCode(OXL_CODE_FLASH_BAD_IMAGE);
  // The small sector is preferred and the large one is the substitute. 0 means the chip has
  // neither, and then only offset 0 is accepted.
  const UINT32 sector = flash.FlashChipInfo.SmallSectorSize != 0 ? flash.FlashChipInfo.SmallSectorSize
                                                                   : flash.FlashChipInfo.LargeSectorSize;
  if (sector == 0 && offset != 0) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH,
                        "Flash sector erase not supported on this hardware.  Unable to program flash at region offset "
                        "0x%X\n",
                        offset);
    return OxlCode(OXL_CODE_FLASH_BAD_INDEX);
  }
  // With a sector of 0x1000, offset 0x3000 passes, while 0x1800 leaves a remainder of 0x800 and is
  // refused, because the erase works in whole sectors.
  if (sector != 0 && offset % sector != 0) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH,
                        "Flash region offset does not align to Flash sector size.  Sector size = 0x%X and requested "
                        "Region Offset = 0x%X\n",
                        sector, offset);
    return OxlCode(OXL_CODE_FLASH_BAD_INDEX);
  }
  OXL_STATUS status = eraseWithRetries(handle, OxlEraseFlashSectorRange, offset, length);
  if (status != OXL_SUCCESS) return status;
  settle(handle);
  OxlFlashWriteEnable(handle);
  status = _OxlWriteFlashVerifiedImage(handle, image, length, offset, callback);
  OxlFlashWriteDisable(handle);
  return status;
}

OXL_STATUS _OxlWriteFlashVerifiedImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 length, UINT32 offset,
                                       OXL_WRITE_FLASH_CALLBACK callback) {
  if (handle == nullptr || !handle->FlashInfo.SerialFlash) return OxlCode(OXL_CODE_FLASH_ID_UNKNOWN);
  // Any failure of the byte writer falls through, and the strategy's writer then starts again at
  // the first byte. The sum is widened to 64 bits so that a range near 4 GiB cannot wrap and pass
  // as usable.
  if (static_cast<UINT64>(offset) + length <= handle->FlashInfo.UsableFlashSize &&
      _OxlSerialFlashUsingBarsWriteImage(handle, image, length, offset, callback) == OXL_SUCCESS)
    return OXL_SUCCESS;
  switch (handle->FlashInfo.FlashChipInfo.Strategy) {
    case OXL_FLASH_WRITE_STRATEGY_ATMEL:
      return _OxlAtmelSerialFlashWriteImage(handle, image, length, offset, callback);
    case OXL_FLASH_WRITE_STRATEGY_SST:
      return _OxlSstSerialFlashWriteImage(handle, image, length, offset, callback);
    case OXL_FLASH_WRITE_STRATEGY_DUMMY:
      break;
  }
  return OxlCode(OXL_CODE_FLASH_ID_UNKNOWN);
}

OXL_STATUS _OxlSerialFlashUsingBarsWriteImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 length, UINT32 offset,
                                              OXL_WRITE_FLASH_CALLBACK callback) {
  if (length == 0) return OXL_SUCCESS;
  if (image == nullptr) return OXL_BAD_PARAMETER;
  for (UINT32 i = 0; i < length; ++i) {
    if (i % kProgressStep == 0) _OxlReportFlashProgress(callback, i, length);
    const UINT32 address = offset + i;
    bool written = false;
    // Each try opens and closes writing itself, waits and reads the byte back; a failed read
    // counts like a wrong value. A byte that never matches costs 25 tries with 25 + 100
    // microseconds of delay each, just over 3 ms, before the writer gives up.
    for (UINT32 t = 0; t < kByteTries && !written; ++t) {
      OxlFlashWriteEnable(handle);
      OxlWriteFlash8(handle, address, image[i]);
      OxlDelayMicroseconds(kByteProgramUs);
      OxlFlashWriteDisable(handle);
      UINT8 value = 0;
      written = OxlReadFlash8(handle, address, &value) == OXL_SUCCESS && value == image[i];
      if (!written) OxlDelayMicroseconds(kByteRetryUs);
    }
    if (!written) {
      OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "_OxlSerialFlashUsingBarsWriteImage: Flash write failed for offset 0x%x\n",
                          address);
      return OxlCode(OXL_CODE_FLASH_WRITE_FAILED);
    }
  }
  return OXL_SUCCESS;
}

OXL_STATUS OxlGenericWriteSharedFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 length,
                                           OXL_WRITE_FLASH_CALLBACK callback) {
  OxlMaskedDebugPrint(OXL_DEBUG_ENTRY, "Entering OxlGenericWriteSharedFlashImage. \n");
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  if (image == nullptr) return OXL_BAD_PARAMETER;
  const OXL_EEPROM_INFORMATION* eeprom = OxlGetEepromInfo(handle);
  if (eeprom != nullptr && eeprom->Type != OXL_EEPROM_EMULATED) return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  UINT32 flashSize = 0;
  OXL_STATUS status = OxlGetFlashSize(handle, &flashSize);
  if (status != OXL_SUCCESS) return status;
  // The minimum also keeps the later steps in range: 0x100000 bytes are 0x80000 words, more than
  // the 4096 of the two EEPROM halves, and length - OXL_SHARED_FLASH_OFFSET cannot wrap.
  if (length < OXL_SHARED_IMAGE_MINIMUM || length > flashSize) return OxlCode(OXL_CODE_FLASH_BAD_IMAGE);
  const int half = validEepromHalf(image);
  if (half < 0) return OxlCode(OXL_CODE_EEPROM_BAD_IMAGE);

  const UINT32 imageWords = length / 2;
  OxlBlock<UINT16> words(imageWords);
  OxlBlock<UINT16> eepromWords(OXL_SHARED_EEPROM_WORDS);
  // Both blocks are obtained before the caller's image is changed, so running out of memory leaves
  // it as it was.
  if (words.data() == nullptr || eepromWords.data() == nullptr) return OxlCode(OXL_CODE_NO_MEMORY);
  // Words are built from little-endian bytes, so 0x34 0x12 becomes 0x1234 on any host. An odd last
  // byte stays out of the words but is still part of the flash write.
  for (UINT32 w = 0; w < imageWords; ++w) words[w] = OxlLe16(image + 2 * w);
  status = OxlUpdateManageabilityCrcs(handle, words.data(), imageWords);
  if (status != OXL_SUCCESS) return status;
  for (UINT32 w = 0; w < imageWords; ++w) OxlPutLe16(image + 2 * w, words[w]);
  // The EEPROM gets the same, fixed, checksums as the flash.
  const UINT32 first = static_cast<UINT32>(half) * OXL_SHARED_EEPROM_WORDS;
  // For half 1 this takes words 2048 to 4095, which are bytes 0x1000 to 0x1FFF of the image.
  for (UINT32 w = 0; w < OXL_SHARED_EEPROM_WORDS; ++w) eepromWords[w] = words[first + w];

  OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Writing Flash portion of shared flash image.\n");
  // Both EEPROM halves lie below 0x2000 and are left out here. The EEPROM part is written last, so
  // a failure of this step returns before that write starts.
  status = OxlWriteFlashRegion(handle, image + OXL_SHARED_FLASH_OFFSET, length - OXL_SHARED_FLASH_OFFSET,
                               OXL_SHARED_FLASH_OFFSET, callback);
  if (status != OXL_SUCCESS) return status;
  OxlMaskedDebugPrint(OXL_DEBUG_FLASH | OXL_DEBUG_EEPROM, "Writing EEPROM portion of shared flash image.\n");
  return OxlWriteSharedEepromImage(handle, eepromWords.data(), OXL_SHARED_EEPROM_WORDS, FALSE, TRUE, nullptr);
}

OXL_STATUS _OxlVerifyFlash(OXL_ADAPTER_HANDLE handle, UINT32 start, UINT8* buffer, UINT32 length, UINT32* failOffset,
                           OXL_WRITE_FLASH_CALLBACK callback) {
  if (handle == nullptr || buffer == nullptr || failOffset == nullptr) return OXL_BAD_PARAMETER;
  UINT32 flashSize = 0;
  OXL_STATUS status = OxlGetFlashSize(handle, &flashSize);
  if (status != OXL_SUCCESS) return status;
  if (flashSize < static_cast<UINT64>(start) + length) return OxlCode(OXL_CODE_FLASH_TOO_SMALL);
  UINT32 skip = 0;
  if (handle->NdiFunctions.OxlFuncGetFlashVerifyStartOffset != nullptr) {
    status = handle->NdiFunctions.OxlFuncGetFlashVerifyStartOffset(handle, &skip);
    if (status != OXL_SUCCESS && status != OxlCodeValue(OXL_CODE_NOT_IMPLEMENTED)) return status;
    // Not implemented means there is nothing to skip, so the comparison starts at buffer byte 0.
    if (status != OXL_SUCCESS) skip = 0;
  }
  // Buffer byte i is flash byte start + i.
  for (UINT32 i = skip; i < length; ++i) {
    // The product is 64 bits wide because i * 100 outgrows 32 bits at about 43 million bytes. Byte
    // 3000 of 12000 reports 25.
    if (i % kVerifyProgressStep == 0 && callback != nullptr)
      callback(static_cast<UINT32>(static_cast<UINT64>(i) * 100 / length));
    UINT8 value = 0;
    if (OxlReadFlash8(handle, start + i, &value) != OXL_SUCCESS) {
      *failOffset = i;
      return OxlCode(OXL_CODE_FLASH_READ_FAILED);
    }
    if (value != buffer[i]) {
      *failOffset = i;
      return OXL_BAD_PARAMETER;
    }
  }
  return OXL_SUCCESS;
}
