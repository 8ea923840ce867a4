/*
 * Reads, writes and checksums the adapter's shadow RAM, one word, a run of words or a whole image
 * at a time. A word write takes one of two paths, chosen by the flash programming mode: straight
 * through the SRCTL register, or as a firmware command under NVM ownership whose completion event
 * is awaited before ownership is given back. Image writes first copy words the device must keep
 * into the caller's image, then send the differing words through the single-word write and finish
 * with the checksum update.
 */
#include "oxl/adapters/module5/qfe_eeprom.h"

#include <algorithm>
#include <iterator>

#include "oxl/adapters/module5/qfe_flash.h"
#include "oxl/adapters/module5/qfe_i.h"
#include "oxl/adapters/module5/qfe_nvm.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/os/oxl_debug.h"

namespace {

// 500 polls of 10 us bound one wait at about 5 ms; a blank-mode write waits twice, so it gives up
// after about 10 ms.
constexpr UINT32 kBlankWritePolls = 500;
constexpr UINT32 kBlankWritePollUs = 10;
constexpr UINT32 kBlankWriteCommand = QFE_GLNVM_SRCTL_START | QFE_GLNVM_SRCTL_WRITE;
// Bits 14 to 28, a 15-bit field: the mask keeps a shifted word address from spilling into the bits
// around it.
constexpr UINT32 kSrctlAddressMask = 0x1FFFC000;
// The pointers of the three MAC-address blocks, in the order they are taken.
constexpr UINT16 kMacBlockPointers[] = {55, 39, 40};
constexpr UINT32 kMacBlockWords = 3;

void log(const char* format, const char* name) { OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, format, name); }

// Gate shared by the slots that depend on the init level. It logs the refusal under the caller's
// name and leaves the choice of status to the caller.
bool shadowRamOpen(OXL_ADAPTER_HANDLE adapter, const char* name) {
  if (adapter->InitFlags & QFE_INIT_SHADOW_RAM) return true;
  OxlMaskedDebugPrint(OXL_DEBUG_EEPROM,
                      "%s: Access to the Shadow RAM (aka EEPROM) was not initialized. Use the proper init level.\n",
                      name);
  return false;
}

// Used on both sides of a command: before it, to see that the previous one has finished, and after
// it, to see that this one has.
bool srctlDone(qfe_hw* hw) {
  for (UINT32 poll = 0; poll < kBlankWritePolls; ++poll) {
    if (qfe_rd32(hw, QFE_GLNVM_SRCTL) & QFE_GLNVM_SRCTL_DONE) return true;
    qfe_usec_delay(kBlankWritePollUs);
  }
  return false;
}

// A blank NVM takes the word straight through SRCTL. The command is made of
// the word's address alone: what SRCTL last held (done bit, the previous
// address) stays out of it.
OXL_STATUS writeBlankWord(qfe_hw* hw, UINT32 word, UINT16 value) {
  log("%s: working in the blank NVM programming mode", "_OxlQfeWriteShadowRam16");
  bool done = srctlDone(hw);
  if (done) {
    // The data register is loaded before SRCTL, because the write to SRCTL carries the start bit
    // and sets the transfer going.
    qfe_wr32(hw, QFE_GLNVM_SRDATA, value);
    qfe_wr32(hw, QFE_GLNVM_SRCTL, kBlankWriteCommand | ((word << QFE_GLNVM_SRCTL_ADDR_SHIFT) & kSrctlAddressMask));
    done = srctlDone(hw);
  }
  if (done) return OXL_SUCCESS;
  OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "%s: Failed to write the Shadow RAM word (timeout) 0x%x",
                      "_OxlQfeWriteShadowRam16", word);
  return OxlCode(OXL_CODE_EEPROM_WRITE_FAILURE);
}

// Ownership is held from before the command until its completion event has been seen or given up
// on. The failures after the acquire set a status instead of returning, so they all reach the
// release at the end.
OXL_STATUS writeWordThroughFirmware(OXL_ADAPTER_HANDLE adapter, qfe_hw* hw, UINT32 word, UINT16 value) {
  log("%s: working in the normal NVM programming mode", "_OxlQfeWriteShadowRam16");
  if (qfe_acquire_nvm(hw, QFE_RESOURCE_WRITE) != QFE_SUCCESS) {
    log("%s: Failed to aquire NVM ownership", "_OxlQfeWriteShadowRam16");
    return OxlCode(OXL_CODE_EEPROM_WRITE_FAILURE);
  }
  OXL_STATUS status;
  if (qfe_write_nvm_word(hw, word, &value) == QFE_SUCCESS) {
    // The completion is matched by byte offset and byte length, while the shadow RAM is addressed
    // in 16-bit words: word 0x3F is awaited as offset 126, length 2.
    status = _OxlQfeWaitForNvmUpdateCompletion(adapter, 0, 2 * word, 2);
  } else if (hw->aq.asq_last_status == QFE_AQ_RC_EPERM) {
    OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "%s: Failed to write the Shadow RAM RO word 0x%x",
                        "_OxlQfeWriteShadowRam16", word);
    status = OxlCode(OXL_CODE_RO_WORD_WRITE_FAILED);
  } else {
    OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "%s: Failed to write the Shadow RAM word 0x%x",
                        "_OxlQfeWriteShadowRam16", word);
    status = OxlCode(OXL_CODE_EEPROM_WRITE_FAILURE);
  }
  qfe_release_nvm(hw);
  return status;
}

// A device word through the device API; false when it cannot be read.
bool deviceWord(OXL_ADAPTER_HANDLE adapter, UINT32 word, UINT16* value) {
  return OxlReadEeprom16(adapter, word, value) == OXL_SUCCESS;
}

// 0 and 0xFFFF both count as "no block", so neither is followed as an address.
bool pointsSomewhere(UINT16 pointer) { return pointer != 0 && pointer != 0xFFFF; }

}  // namespace

// clang-format off
const UINT16 Global_QfeShadowRamPointers[QFE_SR_POINTER_WORDS] = {
    3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 22, 23, 39, 40, 47, 48, 49, 55, 56, 58, 59, 60, 64, 66, 68, 70,
};
// clang-format on

OXL_STATUS _OxlQfeGetShadowRamSize(OXL_ADAPTER_HANDLE adapter, UINT32* size) {
  if (size == nullptr) return OXL_BAD_PARAMETER;
  if (!shadowRamOpen(adapter, "_OxlQfeGetShadowRamSize")) {
    *size = 0;
    return OXL_SUCCESS;
  }
  *size = _OxlQfeHw(adapter)->nvm.sr_size;
  // The size query also refreshes the adapter's EEPROM record, so the record is filled in as a
  // side effect of asking.
  OXL_EEPROM_INFORMATION& info = adapter->EepromInfo;
  info.SizeInWords = *size;
  info.Type = OXL_EEPROM_EMULATED;
  info.Present = TRUE;
  info.Detected = TRUE;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeReadShadowRam16(OXL_ADAPTER_HANDLE adapter, UINT32 word, UINT16* value) {
  qfe_hw* hw = _OxlQfeHw(adapter);
  if (hw == nullptr || value == nullptr) return OXL_BAD_PARAMETER;
  if (word >= hw->nvm.sr_size) {
    log("%s: Offset is beyond Shadow RAM limit.\n", "_OxlQfeReadShadowRam16");
    return OXL_BAD_PARAMETER;
  }
  // The bound check above has to come first: it refuses a large word number before the cast cuts
  // it to 16 bits.
  if (qfe_read_nvm_word(hw, static_cast<UINT16>(word), value) != QFE_SUCCESS) {
    OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "_OxlQfeReadShadowRam16: Failed to read the Shadow RAM word 0x%x", word);
    return OxlCode(OXL_CODE_EEPROM_READ_FAILED);
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeReadShadowRamBuffer16(OXL_ADAPTER_HANDLE adapter, UINT32 word, UINT32 count, UINT16* data) {
  qfe_hw* hw = _OxlQfeHw(adapter);
  UINT32 size = 0;
  OxlGetEepromSize(adapter, &size);
  // The size starts at 0, so if the lookup leaves it alone each request is refused. The sum is
  // made in 64 bits: word 0xFFFFFFFF with count 2 gives 0x100000000 and is refused, where 32 bits
  // would wrap to 0 and pass. Count 0 is tested before it, as word 0 would otherwise give -1.
  if (hw == nullptr || data == nullptr || count == 0 || UINT64{word} + count - 1 >= size) return OXL_BAD_PARAMETER;
  auto words = static_cast<UINT16>(count);
  switch (qfe_read_nvm_buffer(hw, static_cast<UINT16>(word), &words, data)) {
    case QFE_SUCCESS:
      return OXL_SUCCESS;
    case QFE_NOT_SUPPORTED:
      return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
    default:
      return OxlCode(OXL_CODE_EEPROM_READ_FAILED);
  }
}

OXL_STATUS _OxlQfeWriteShadowRam16(OXL_ADAPTER_HANDLE adapter, UINT32 word, UINT16 value) {
  qfe_hw* hw = _OxlQfeHw(adapter);
  if (hw == nullptr) return OXL_BAD_PARAMETER;
  if (word >= hw->nvm.sr_size) {
    log("%s: word offset ", "_OxlQfeWriteShadowRam16");
    return OXL_BAD_PARAMETER;
  }
  // Each mode other than the protected one takes the direct register path, which asks for no NVM
  // ownership.
  if (_OxlQfeGetFlashProgrammingMode(adapter) != OXL_PROTECTED_FLASH_MODE) return writeBlankWord(hw, word, value);
  return writeWordThroughFirmware(adapter, hw, word, value);
}

OXL_STATUS _OxlQfeCalculateShadowRamSwChecksum(OXL_ADAPTER_HANDLE adapter, UINT16* checksum) {
  if (!shadowRamOpen(adapter, "_OxlQfeCalculateShadowRamSwChecksum"))
    return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  if (checksum == nullptr) return OXL_BAD_PARAMETER;
  qfe_hw* hw = _OxlQfeHw(adapter);
  // Read ownership covers just the calculation and is given back before the status is looked at,
  // so a failed calculation does not keep it.
  if (qfe_acquire_nvm(hw, QFE_RESOURCE_READ) != QFE_SUCCESS) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  const qfe_status_code status = qfe_calc_nvm_checksum(hw, checksum);
  qfe_release_nvm(hw);
  return status == QFE_SUCCESS ? OXL_SUCCESS : OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
}

OXL_STATUS _OxlQfeUpdateShadowRamSwChecksum(OXL_ADAPTER_HANDLE adapter) {
  if (!shadowRamOpen(adapter, "_OxlQfeUpdateShadowRamSwChecksum")) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  // Outside protected mode the checksum is computed first, under its own short read ownership, and
  // then stored as an ordinary word. In protected mode one call computes and stores it, under
  // write ownership that lasts until the completion has been awaited.
  if (_OxlQfeGetFlashProgrammingMode(adapter) != OXL_PROTECTED_FLASH_MODE) {
    UINT16 checksum = 0;
    OXL_STATUS status = _OxlQfeCalculateShadowRamSwChecksum(adapter, &checksum);
    if (status != OXL_SUCCESS) return status;
    return _OxlQfeWriteShadowRam16(adapter, QFE_SR_SW_CHECKSUM_WORD, checksum);
  }
  qfe_hw* hw = _OxlQfeHw(adapter);
  if (qfe_acquire_nvm(hw, QFE_RESOURCE_WRITE) != QFE_SUCCESS) {
    log("%s: Failed to aquire NVM ownership", "_OxlQfeUpdateShadowRamSwChecksum");
    return OxlCode(OXL_CODE_EEPROM_WRITE_FAILURE);
  }
  OXL_STATUS status;
  if (qfe_update_nvm_checksum(hw) == QFE_SUCCESS) {
    status = _OxlQfeWaitForNvmUpdateCompletion(adapter, 0, 2 * QFE_SR_SW_CHECKSUM_WORD, 2);
  } else {
    log("%s: Failed to update checksum", "_OxlQfeUpdateShadowRamSwChecksum");
    status = OxlCode(OXL_CODE_EEPROM_WRITE_FAILURE);
  }
  qfe_release_nvm(hw);
  return status;
}

OXL_STATUS _OxlQfeEvaluateShadowRamManageabilityCrcs(OXL_ADAPTER_HANDLE, UINT16*, UINT32, BOOLEAN) {
  OxlMaskedDebugPrint(OXL_DEBUG_ENTRY, "Entering %s.\n", "_OxlQfeEvaluateShadowRamManageabilityCrcs");
  return OXL_SUCCESS;
}

BOOLEAN _OxlQfeIsShadowRamWordAPointer(OXL_ADAPTER_HANDLE, UINT32 word) {
  const auto& pointers = Global_QfeShadowRamPointers;
  return std::find(std::begin(pointers), std::end(pointers), word) != std::end(pointers) ? TRUE : FALSE;
}

void _OxlQfeWritePointersToImage(OXL_ADAPTER_HANDLE adapter, UINT16* image, UINT32 size) {
  for (UINT16 pointer : Global_QfeShadowRamPointers) {
    UINT16 value = 0;
    // A pointer word outside the image is skipped, and one the device cannot deliver leaves the
    // image's own value in place.
    if (pointer < size && deviceWord(adapter, pointer, &value)) image[pointer] = value;
  }
}

OXL_STATUS _OxlQfeWriteSharedShadowRamImage(OXL_ADAPTER_HANDLE adapter, UINT16* image, UINT32 size, BOOLEAN,
                                            BOOLEAN writePointers, UINT16* current) {
  if (!shadowRamOpen(adapter, "_OxlQfeWriteSharedShadowRamImage")) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  if (image == nullptr) return OxlCode(OXL_CODE_EEPROM_BAD_IMAGE);
  // This alters the caller's image, and does so before the comparison below, so the pointers that
  // are compared and written are the device's.
  if (!writePointers) _OxlQfeWritePointersToImage(adapter, image, size);
  const UINT32 words = std::min<UINT32>(size, _OxlQfeHw(adapter)->nvm.sr_size);
  const OXL_STATUS readOnly = OxlCode(OXL_CODE_RO_WORD_WRITE_FAILED);
  OXL_STATUS last = OXL_SUCCESS;
  for (UINT32 word = 0; word < words; ++word) {
    // With `current` given, equal words cost no write. If nothing differs, `last` stays
    // OXL_SUCCESS and the checksum update still runs.
    if (current != nullptr && current[word] == image[word]) continue;
    last = _OxlQfeWriteShadowRam16(adapter, word, image[word]);
    if (last != OXL_SUCCESS && last != readOnly) return last;
  }
  if (last == readOnly) return last;
  return OxlUpdateEepromChecksumAndCrc(adapter);
}

OXL_STATUS _OxlQfeWriteShadowRamImage(OXL_ADAPTER_HANDLE adapter, UINT16* image, UINT32 size, BOOLEAN writeMac,
                                      UINT16* current) {
  return _OxlQfeWriteSharedShadowRamImage(adapter, image, size, writeMac, FALSE, current);
}

// Device and image may keep a block at different places, so each side's own pointer is followed.
// If word 55 holds 0x100 on the device and 0x200 in the image, device words 0x100 to 0x102 go to
// image words 0x200 to 0x202.
void _OxlQfeWriteMacAddressToImage(OXL_ADAPTER_HANDLE adapter, UINT16* image, UINT32 size) {
  for (UINT16 pointer : kMacBlockPointers) {
    UINT16 device = 0;
    if (pointer >= size || !deviceWord(adapter, pointer, &device)) continue;
    const UINT16 mine = image[pointer];
    // Only a block the image holds whole is written into it.
    if (!pointsSomewhere(device) || !pointsSomewhere(mine) || UINT32{mine} + kMacBlockWords > size) continue;
    for (UINT32 i = 0; i < kMacBlockWords; ++i) {
      UINT16 value = 0;
      if (deviceWord(adapter, device + i, &value)) image[mine + i] = value;
    }
  }
}

OXL_STATUS _OxlQfeWriteShadowRamImageToBuffer(OXL_ADAPTER_HANDLE adapter, UINT16* image, UINT32 size,
                                              BOOLEAN writeMac, UINT16* buffer, UINT32 bufferSize) {
  if (image == nullptr || buffer == nullptr) return OxlCode(OXL_CODE_EEPROM_BAD_IMAGE);
  // The caller's image is changed in place, not just the copy: afterwards it holds the device's
  // MAC blocks too.
  if (!writeMac) _OxlQfeWriteMacAddressToImage(adapter, image, size);
  // An image of 8 words and a buffer of 6 copies 6; a larger buffer keeps its old content past the
  // image's end.
  std::copy_n(image, std::min(size, bufferSize), buffer);
  return OXL_SUCCESS;
}

BOOLEAN _OxlQfeVerifyShadowRamSwChecksum(OXL_ADAPTER_HANDLE adapter) {
  if (!shadowRamOpen(adapter, "_OxlQfeVerifyShadowRamSwChecksum")) return FALSE;
  return qfe_validate_nvm_checksum(_OxlQfeHw(adapter), nullptr) != QFE_SUCCESS ? TRUE : FALSE;
}

OXL_STATUS _OxlQfeAcquireNvm(OXL_ADAPTER_HANDLE) { return OXL_SUCCESS; }

void _OxlQfeReleaseNvm(OXL_ADAPTER_HANDLE) {}
