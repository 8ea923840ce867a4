// The flash-less family's flash slots, modules, protected region and NVM
// ownership (type 68 with a flash).
#include "oxl/adapters/module0/gxm_flash_modules.h"

#include <algorithm>
#include <cstring>

#include "oxl/adapters/module0/gxm_flash_qebf.h"
#include "oxl/adapters/module0/gxm_i.h"
#include "oxl/adapters/module0/gxn/gxn_device_ids.h"
#include "oxl/device/oxl_flash_writers.h"
#include "oxl/device/oxl_flsw_flash.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

namespace {

// Fills the adapter's flash slots for type GXM_QEBF and answers where a flash module lies, how big
// it is and what it holds. Module positions and sizes come from pointer and size words, read from
// the adapter's NVM or from an image buffer by the same templates. A module read checks support,
// size, offset and flash limit in that order, and then takes ownership and transfers the bytes.
// Slot set-up starts from a full set and then removes or replaces entries by flash mode and device
// ID.
constexpr OXL_REGISTER kEecd = 0x00010;
constexpr OXL_REGISTER kFla = 0x0001C;
constexpr UINT32 kEecdFlashDetected = 1u << 19;
constexpr UINT32 kEecdBank1Active = 1u << 25;
constexpr UINT32 kFlaProtected = 1u << 6;

// Each failed try is followed by the pause, so a semaphore that stays busy costs about 10 * 800 ms
// = 8 s before the timeout.
constexpr UINT32 kOwnershipTries = 10;
constexpr UINT32 kOwnershipPauseMs = 800;

// FALSE has two meanings, told apart by status: a failure there means the size could not be read,
// success means the flash is too small. A flash of exactly GXM_QEBF_OPTION_ROM_FLASH bytes is
// still too small.
bool optionRomFlash(OXL_ADAPTER_HANDLE handle, OXL_STATUS* status) {
  UINT32 size = 0;
  *status = OxlGetFlashSize(handle, &size);
  return *status == OXL_SUCCESS && size > GXM_QEBF_OPTION_ROM_FLASH;
}

// The option ROM ends where the firmware or the free area begins, whichever
// is lower; neither may be below its start.
OXL_STATUS optionRomSize(UINT32 firmware, UINT32 freeArea, UINT32* size) {
  const UINT32 end = std::min(firmware, freeArea);
  // Keeps the unsigned subtraction below from wrapping to a huge size. An end equal to the start
  // passes and gives size 0.
  if (end < GXM_QEBF_OPTION_ROM_START) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Option ROM end 0x%x is below its start\n", end);
    return OxlCode(OXL_CODE_SHADOW_RAM_CORRUPTED);
  }
  *size = end - GXM_QEBF_OPTION_ROM_START;
  return OXL_SUCCESS;
}

// The count is in units, not bytes. It is tested like a pointer word: 0 and 0xFFFF (an erased
// word) are both refused, so a size returned here comes from a non-zero count.
OXL_STATUS freeAreaSize(UINT16 units, UINT32* size) {
  if (!GxmQebfPointerPresent(units)) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Shadow RAM FPA size corrupted!\n");
    return OxlCode(OXL_CODE_SHADOW_RAM_CORRUPTED);
  }
  *size = static_cast<UINT32>(units) * GXM_QEBF_UNIT;
  return OXL_SUCCESS;
}

// The firmware and free-area pointer words as read by `read` (adapter or
// image): 0 with both offsets, or the read's failure, or 0x2038.
template <typename Read>
OXL_STATUS optionRomBounds(Read read, UINT32* firmware, UINT32* freeArea) {
  struct Word {
    UINT16 index;
    UINT32* offset;
    const char* message;
  };
  const Word words[] = {{GXM_QEBF_WORD_FIRMWARE, firmware, "Could not read correct FW pointer!\n"},
                        {GXM_QEBF_WORD_FREE_AREA, freeArea, "Could not read correct Free Area pointer!\n"}};
  // The firmware word is read first, so its offset may already be stored when the free-area word
  // fails. Use the offsets only on success.
  for (const Word& w : words) {
    UINT16 value = 0;
    const OXL_STATUS status = read(w.index, &value);
    // A bad image keeps its own status, so a buffer too short to hold the word is told apart from
    // bad contents. Other read failures are reported as corruption below.
    if (status == OxlCodeValue(OXL_CODE_FLASH_BAD_IMAGE)) return status;
    if (status != OXL_SUCCESS || !GxmQebfPointerPresent(value)) {
      OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "%s", w.message);
      return OxlCode(OXL_CODE_SHADOW_RAM_CORRUPTED);
    }
    *w.offset = GxmQebfPointerOffset(value);
  }
  return OXL_SUCCESS;
}

OXL_STATUS adapterWord(OXL_ADAPTER_HANDLE handle, UINT16 index, UINT16* value) {
  return OxlReadEeprom16(handle, index, value);
}

// The size-from-buffer slot is left alone: it works on the caller's image and needs no module in
// the flash.
void emptyModuleSlots(OXL_NDI_FUNCTION_TABLE& t) {
  t.OxlFuncIsFlashModuleSupported = nullptr;
  t.OxlFuncGetFlashModuleSize = nullptr;
  t.OxlFuncReadFlashModule = nullptr;
  t.OxlFuncUpdateFlashModule = nullptr;
}

// A valid bank's signature: bits 15:14 of its word 0x12 are 01b.
bool bankValid(const UINT8* image, UINT32 size, UINT32 bank) {
  // Words are stored low byte first, so bits 15:14 sit in the top of the odd byte, at bank + 0x25
  // for word 0x12. A byte of 0x7F gives 1 and is valid; an erased 0xFF gives 3 and is not. The
  // size test comes first so that a short image is never read past its end.
  const UINT32 at = bank + 2 * GXM_QEBF_WORD_FLASH_PARAMETERS + 1;
  return at < size && (image[at] >> 6) == 0x1;
}

}  // namespace

// ---- Shared helpers of the flash-less family's flash files

UINT32 GxmQebfPointerOffset(UINT16 pointer) {
  // Bit 15 marks a pointer counted in units: 0x8010 gives 0x10 * GXM_QEBF_UNIT. With the bit clear
  // the value comes back unscaled, so 0x1000 stays 0x1000.
  if (pointer & 0x8000) return static_cast<UINT32>(pointer & 0x7FFF) * GXM_QEBF_UNIT;
  return pointer;
}

// Builds the unit form of a pointer: 0x40000 >> 12 is 0x40, giving 0x8040. The low 12 bits are
// lost, so the offset must be a multiple of 4 KiB, and it must lie below 0x8000000 or its upper
// bits run into the flag bit.
UINT16 GxmQebfPointerWord(UINT32 offset) { return static_cast<UINT16>((offset >> 12) | 0x8000); }

// 0xFFFF is what an erased word reads, and 0 is taken as unset as well.
bool GxmQebfPointerPresent(UINT16 pointer) { return pointer != 0 && pointer != 0xFFFF; }

// Takes a word index, not a byte offset: word 0x12 needs an image of at least 0x26 bytes. The sum
// is done in 64 bits so that a large index cannot wrap past the check. The word is put together
// from bytes, so the image needs no alignment and the host's byte order does not matter.
OXL_STATUS GxmQebfImageWord(const UINT8* image, UINT32 size, UINT32 word, UINT16* value) {
  if (image == nullptr || static_cast<UINT64>(2) * word + 2 > size) return OxlCode(OXL_CODE_FLASH_BAD_IMAGE);
  *value = static_cast<UINT16>(image[2 * word] | image[2 * word + 1] << 8);
  return OXL_SUCCESS;
}

// ---- Slots

namespace {

using Table = OXL_NDI_FUNCTION_TABLE;
// Each instance copies one slot. The slots have different function types, but the instances share
// one signature, which lets them stand in a single array.
template <auto Slot>
void keep(Table& table, const Table& chosen) {
  table.*Slot = chosen.*Slot;
}
// Every slot the flash set-up writes.
constexpr void (*kFlashSlots[])(Table&, const Table&) = {
    keep<&Table::OxlFuncReadFlash8>,
    keep<&Table::OxlFuncReadFlash16>,
    keep<&Table::OxlFuncReadFlash32>,
    keep<&Table::OxlFuncWriteFlash8>,
    keep<&Table::OxlFuncWriteFlash16>,
    keep<&Table::OxlFuncWriteFlash32>,
    keep<&Table::OxlFuncFlashWriteEnable>,
    keep<&Table::OxlFuncFlashWriteDisable>,
    keep<&Table::OxlFuncEraseFlashRegion>,
    keep<&Table::OxlFuncReadFlashImage>,
    keep<&Table::OxlFuncWriteFlashRegion>,
    keep<&Table::OxlFuncVerifyFlash>,
    keep<&Table::OxlFuncIsFlashModuleSupported>,
    keep<&Table::OxlFuncGetFlashModuleSize>,
    keep<&Table::OxlFuncGetFlashModuleSizeFromBuffer>,
    keep<&Table::OxlFuncReadFlashModule>,
    keep<&Table::OxlFuncAcquireFlashOwnership>,
    keep<&Table::OxlFuncReleaseFlashOwnership>,
    keep<&Table::OxlFuncEraseFlashImage>,
    keep<&Table::OxlFuncWriteFlashImage>,
    keep<&Table::OxlFuncWriteSharedFlashImage>,
    keep<&Table::OxlFuncUpdateFlashModule>,
};

}  // namespace

// Copies just the flash slots, NULL ones included, and leaves the rest of the table as it is. A
// slot newly written by _OxlQebfInitFlashFunctions must also be added to kFlashSlots, or it is not
// carried over here.
void _OxlQebfKeepFlashFunctions(OXL_NDI_FUNCTION_TABLE& table, const OXL_NDI_FUNCTION_TABLE& chosen) {
  for (auto put : kFlashSlots) put(table, chosen);
}

// The order matters: the full set goes in first, then the no-flash, device ID and protected-mode
// steps override it. Moving an override above the assignments would undo it. Other MAC types keep
// their slots untouched.
void _OxlQebfInitFlashFunctions(OXL_ADAPTER_STRUCTURE* adapter) {
  const OXL_FLASH_MODE mode = OxlGetFlashProgrammingMode(adapter);
  if (adapter->OxlMacType != GXM_QEBF) return;
  // The interface block may be absent; the slots are filled either way.
  if (OXL_GXN_INTERFACE* block = _OxlGxmInterface(adapter)) block->FlashSlotsChosen = TRUE;
  OXL_NDI_FUNCTION_TABLE& t = adapter->NdiFunctions;
  t.OxlFuncReadFlash8 = OxlFlswReadFlash8;
  t.OxlFuncReadFlash16 = OxlFlswReadFlash16;
  t.OxlFuncReadFlash32 = OxlFlswReadFlash32;
  t.OxlFuncWriteFlash8 = OxlFlswWriteFlash8;
  t.OxlFuncWriteFlash16 = OxlFlswWriteFlash16;
  t.OxlFuncWriteFlash32 = OxlFlswWriteFlash32;
  t.OxlFuncFlashWriteEnable = _OxlFlswFlashWriteEnable;
  t.OxlFuncFlashWriteDisable = _OxlFlswFlashWriteDisable;
  t.OxlFuncEraseFlashRegion = OxlFlswEraseFlashRegion;
  t.OxlFuncReadFlashImage = _OxlFlswReadFlashImage;
  t.OxlFuncWriteFlashRegion = _OxlFlswWriteFlashRegion;
  t.OxlFuncVerifyFlash = _OxlVerifyFlash;
  t.OxlFuncIsFlashModuleSupported = _OxlQebfIsFlashModuleSupported;
  t.OxlFuncGetFlashModuleSize = _OxlQebfGetFlashModuleSize;
  t.OxlFuncGetFlashModuleSizeFromBuffer = _OxlQebfGetFlashModuleSizeFromBuffer;
  t.OxlFuncReadFlashModule = _OxlQebfReadFlashModule;
  t.OxlFuncAcquireFlashOwnership = _OxlQebfAcquireFlashOwnership;
  t.OxlFuncReleaseFlashOwnership = _OxlQebfReleaseFlashOwnership;
  t.OxlFuncEraseFlashImage = _OxlQebfEraseFlashImage;
  t.OxlFuncWriteFlashImage = _OxlQebfWriteFlashImage;
  t.OxlFuncWriteSharedFlashImage = _OxlQebfWriteSharedFlashImage;
  t.OxlFuncUpdateFlashModule = _OxlQebfUpdateFlashModule;

  // Slots not named in this block, such as the two ownership slots, keep the values set above.
  if (mode == OXL_NO_FLASH_DETECTED) {
    t.OxlFuncReadFlash8 = nullptr;
    t.OxlFuncReadFlash16 = nullptr;
    t.OxlFuncReadFlash32 = nullptr;
    t.OxlFuncWriteFlash8 = nullptr;
    t.OxlFuncWriteFlash16 = nullptr;
    t.OxlFuncWriteFlash32 = nullptr;
    t.OxlFuncFlashWriteEnable = nullptr;
    t.OxlFuncFlashWriteDisable = nullptr;
    t.OxlFuncEraseFlashImage = nullptr;
    t.OxlFuncEraseFlashRegion = nullptr;
    t.OxlFuncWriteFlashImage = nullptr;
    t.OxlFuncWriteSharedFlashImage = nullptr;
    t.OxlFuncWriteFlashRegion = nullptr;
    emptyModuleSlots(t);
    t.OxlFuncVerifyFlash = nullptr;
  }
  // This device ID loses the module slots in any flash mode, while the plain read, write and erase
  // slots stay as the mode leaves them.
  if (adapter->VendorInfo.Device == GXN_DEV_ID_QEBF_BLANK_NVM) emptyModuleSlots(t);
  // A protected flash has no whole-image erase, and its image write, region write and verify go to
  // variants of their own. Module slots emptied above stay empty.
  if (mode == OXL_PROTECTED_FLASH_MODE) {
    t.OxlFuncEraseFlashImage = nullptr;
    t.OxlFuncWriteFlashImage = _OxlQebfWriteProtectedFlashImage;
    t.OxlFuncWriteFlashRegion = _OxlQebfWriteFlashRegionWithProtectionCheck;
    t.OxlFuncVerifyFlash = _OxlVerifyFlashQebf;
  }
}

// Detection is tested first, so the protection bit counts only when a flash is present. EECD
// 0x80000 with FLA 0x40 gives protected mode; the same EECD with FLA 0 gives unprotected.
OXL_FLASH_MODE _OxlQebfGetFlashProgrammingMode(OXL_ADAPTER_HANDLE handle) {
  if ((_OxlReadMacReg(handle, kEecd) & kEecdFlashDetected) == 0) return OXL_NO_FLASH_DETECTED;
  return (_OxlReadMacReg(handle, kFla) & kFlaProtected) != 0 ? OXL_PROTECTED_FLASH_MODE : OXL_UNPROTECTED_FLASH_MODE;
}

BOOLEAN _OxlQebfIsFlashModuleSupported(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module) {
  switch (module) {
    case OXL_FLASH_MODULE_SHADOW_RAM:
    case OXL_FLASH_MODULE_EMP_IMAGE:
    case OXL_FLASH_MODULE_1ST_FREE_AREA:
      return TRUE;
    // Depends on the flash size, unlike the modules above. The status is dropped here, so a failed
    // size read also makes the module unsupported.
    case OXL_FLASH_MODULE_OPTION_ROM: {
      OXL_STATUS status = OXL_SUCCESS;
      if (optionRomFlash(handle, &status)) return TRUE;
      break;
    }
    default:
      break;
  }
  OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Flash module not supported: %d\n", static_cast<int>(module));
  return FALSE;
}

// Gives the index of the NVM word that holds the module's pointer, not the pointer itself;
// _OxlQebfGetFlashModuleOffset reads that word next. The index is returned in a byte, so pointer
// words must lie below 256.
OXL_STATUS _OxlQebfGetFlashModulePointer(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT8* word) {
  if (word == nullptr || !_OxlQebfIsFlashModuleSupported(handle, module)) return OXL_BAD_PARAMETER;
  switch (module) {
    case OXL_FLASH_MODULE_SHADOW_RAM:
      *word = 0;
      return OXL_SUCCESS;
    case OXL_FLASH_MODULE_EMP_IMAGE:
      *word = GXM_QEBF_WORD_FIRMWARE;
      return OXL_SUCCESS;
    case OXL_FLASH_MODULE_1ST_FREE_AREA:
      *word = GXM_QEBF_WORD_FREE_AREA;
      return OXL_SUCCESS;
    default:
      return OXL_BAD_PARAMETER;  // the option ROM has no pointer word
  }
}

namespace {

// A module's size by the NVM words `read` gives (the adapter's or an
// image's): the same rules on either.
template <typename Read>
OXL_STATUS moduleSize(OXL_FLASH_MODULES module, Read read, UINT32* size) {
  if (size == nullptr) return OXL_BAD_PARAMETER;
  switch (module) {
    case OXL_FLASH_MODULE_SHADOW_RAM:
      *size = GXM_QEBF_BANK_SIZE;
      return OXL_SUCCESS;
    case OXL_FLASH_MODULE_EMP_IMAGE:
    case OXL_FLASH_MODULE_1ST_FREE_AREA: {
      UINT16 units = 0;
      // Firmware and free area share this one size word, so both modules report the same size.
      const OXL_STATUS status = read(GXM_QEBF_WORD_FREE_AREA_SIZE, &units);
      if (status != OXL_SUCCESS) return status;
      return freeAreaSize(units, size);
    }
    // No word holds this size, so it follows from where the neighbours begin. With the firmware
    // 0x80000 and the free area 0x100000 bytes past the option ROM's start, the size is 0x80000.
    case OXL_FLASH_MODULE_OPTION_ROM: {
      UINT32 firmware = 0, freeArea = 0;
      const OXL_STATUS status = optionRomBounds(read, &firmware, &freeArea);
      if (status != OXL_SUCCESS) return status;
      return optionRomSize(firmware, freeArea, size);
    }
    default:
      return OXL_BAD_PARAMETER;
  }
}

}  // namespace

// The lambda binds the handle, so the shared size rules read their words from the adapter's NVM.
OXL_STATUS _OxlQebfGetFlashModuleSize(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32* size) {
  return moduleSize(
      module, [&](UINT16 index, UINT16* value) { return adapterWord(handle, index, value); }, size);
}

// The handle is unused because the words come from the image. A shadow RAM query does not look at
// the image at all; for the other modules a NULL or short image ends as a bad image.
OXL_STATUS _OxlQebfGetFlashModuleSizeFromBuffer(OXL_ADAPTER_HANDLE, OXL_FLASH_MODULES module, UINT8* image,
                                                UINT32 imageSize, UINT32* size) {
  return moduleSize(
      module, [&](UINT16 index, UINT16* value) { return GxmQebfImageWord(image, imageSize, index, value); }, size);
}

namespace {

// The start is fixed, so the flash size alone decides. A failed size read returns its own status,
// while a flash that is too small reports an empty region.
OXL_STATUS optionRomOffset(OXL_ADAPTER_HANDLE handle, UINT32* offset) {
  OXL_STATUS status = OXL_SUCCESS;
  if (optionRomFlash(handle, &status)) {
    *offset = GXM_QEBF_OPTION_ROM_START;
    return OXL_SUCCESS;
  }
  return status != OXL_SUCCESS ? status : OxlCode(OXL_CODE_FLASH_REGION_EMPTY);
}

}  // namespace

OXL_STATUS _OxlQebfGetFlashModuleOffset(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32* offset) {
  if (offset == nullptr || !_OxlQebfIsFlashModuleSupported(handle, module)) return OXL_BAD_PARAMETER;
  // The shadow RAM has two banks one after the other; EECD bit 25 tells which one is active, and
  // the offset follows it.
  if (module == OXL_FLASH_MODULE_SHADOW_RAM) {
    *offset = (_OxlReadMacReg(handle, kEecd) & kEecdBank1Active) != 0 ? GXM_QEBF_BANK_SIZE : 0;
    return OXL_SUCCESS;
  }
  if (module == OXL_FLASH_MODULE_OPTION_ROM) return optionRomOffset(handle, offset);
  UINT8 word = 0;
  OXL_STATUS status = _OxlQebfGetFlashModulePointer(handle, module, &word);
  if (status != OXL_SUCCESS) return status;
  UINT16 pointer = 0;
  status = adapterWord(handle, word, &pointer);
  if (status != OXL_SUCCESS) return status;
  // An erased word would otherwise decode as 0x7FFF units and point far into the flash.
  if (pointer == 0xFFFF) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Shadow RAM FPA pointer corrupted!\n");
    return OxlCode(OXL_CODE_SHADOW_RAM_CORRUPTED);
  }
  *offset = GxmQebfPointerOffset(pointer);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQebfGetFlashModuleOffsetFromBuffer(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT8* image,
                                                  UINT32 imageSize, UINT32* offset) {
  if (offset == nullptr) return OXL_BAD_PARAMETER;
  switch (module) {
    case OXL_FLASH_MODULE_SHADOW_RAM:
      // An image has no EECD to name the active bank, so the bank signatures decide. Bank 0 is
      // tried first and wins when both are valid.
      if (image != nullptr && bankValid(image, imageSize, 0)) {
        *offset = 0;
      } else if (image != nullptr && bankValid(image, imageSize, GXM_QEBF_BANK_SIZE)) {
        *offset = GXM_QEBF_BANK_SIZE;
      } else {
        OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "No valid Shadow RAM bank found in image!\n");
        return OxlCode(OXL_CODE_FLASH_BAD_IMAGE);
      }
      return OXL_SUCCESS;
    // Taken from the adapter's flash size, not from the image, so the same image can give
    // different results on different adapters.
    case OXL_FLASH_MODULE_OPTION_ROM:
      return optionRomOffset(handle, offset);
    case OXL_FLASH_MODULE_EMP_IMAGE:
    case OXL_FLASH_MODULE_1ST_FREE_AREA: {
      const UINT16 word =
          module == OXL_FLASH_MODULE_EMP_IMAGE ? GXM_QEBF_WORD_FIRMWARE : GXM_QEBF_WORD_FREE_AREA;
      UINT16 pointer = 0;
      const OXL_STATUS status = GxmQebfImageWord(image, imageSize, word, &pointer);
      if (status != OXL_SUCCESS) return status;
      // Tested before decoding, so that an unset pointer is reported as an empty region and not as
      // an offset.
      if (!GxmQebfPointerPresent(pointer)) {
        OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Pointer for module %d is empty\n", static_cast<int>(module));
        return OxlCode(OXL_CODE_FLASH_REGION_EMPTY);
      }
      *offset = GxmQebfPointerOffset(pointer);
      return OXL_SUCCESS;
    }
    default:
      return OXL_BAD_PARAMETER;
  }
}

// On success moduleStart points into the caller's image, with nothing copied, so it lives only as
// long as that buffer. On a failure past the parameter checks it is NULL, and moduleSize should
// not be used. The size is found first, then the offset, and the fit test needs both.
OXL_STATUS _OxlQebfGetModuleFromComboImage(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT8* image,
                                           UINT32 imageSize, UINT8** moduleStart, UINT32* moduleSize) {
  if (image == nullptr || moduleStart == nullptr || moduleSize == nullptr ||
      !_OxlQebfIsFlashModuleSupported(handle, module))
    return OXL_BAD_PARAMETER;
  *moduleStart = nullptr;
  UINT32 offset = 0;
  OXL_STATUS status = _OxlQebfGetFlashModuleSizeFromBuffer(handle, module, image, imageSize, moduleSize);
  if (status == OXL_SUCCESS) {
    if (module == OXL_FLASH_MODULE_SHADOW_RAM) {
      // Both banks must be in the buffer, even though just one of them is returned.
      if (imageSize < 2 * GXM_QEBF_BANK_SIZE) {
        OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Given image is too small!\n");
        status = OxlCode(OXL_CODE_FLASH_BAD_IMAGE);
      } else {
        status = _OxlQebfGetFlashModuleOffsetFromBuffer(handle, module, image, imageSize, &offset);
      }
    } else if (module == OXL_FLASH_MODULE_OPTION_ROM) {
      status = optionRomOffset(handle, &offset);
      UINT16 firmware = 0;
      // A firmware pointer equal to the option ROM's start leaves no room for an option ROM. The
      // size worked out above is then 0, which would pass the fit test and be returned as a found
      // module, so it is turned into an empty region here.
      if (status == OXL_SUCCESS && GxmQebfImageWord(image, imageSize, GXM_QEBF_WORD_FIRMWARE, &firmware) == OXL_SUCCESS &&
          firmware == GxmQebfPointerWord(GXM_QEBF_OPTION_ROM_START))
        status = OxlCode(OXL_CODE_FLASH_REGION_EMPTY);
    } else {
      status = _OxlQebfGetFlashModuleOffsetFromBuffer(handle, module, image, imageSize, &offset);
    }
  }
  if (status == OXL_SUCCESS) {
    // Added in 64 bits: a corrupted offset and size could wrap in 32 bits and pass. A module that
    // ends exactly at the end of the image is accepted.
    if (static_cast<UINT64>(offset) + *moduleSize > imageSize) {
      *moduleSize = 0;
      OxlMaskedDebugPrint(OXL_DEBUG_FLASH,
                          "Corrupted image detected!\nModuleOffset + ModuleSize exceeds buffer size\n");
      status = OxlCode(OXL_CODE_FLASH_BAD_IMAGE);
    } else {
      *moduleStart = image + offset;
    }
  }
  if (status != OXL_SUCCESS)
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Error: _OxlQebfGetModuleFromComboImage returned %x\n", status);
  return status;
}

namespace {

// Reads `length` flash bytes from `at` into `buffer`: dwords, then bytes.
OXL_STATUS readFlashBytes(OXL_ADAPTER_HANDLE handle, UINT32 at, UINT8* buffer, UINT32 length) {
  // A length of 10 takes two dwords at 0 and 4, then single bytes at 8 and 9. Bytes read before a
  // failure stay in the buffer, and the failing call's status is replaced by the read failure.
  UINT32 done = 0;
  for (; length - done >= 4; done += 4) {
    UINT32 dword = 0;
    if (OxlReadFlash32(handle, at + done, &dword) != OXL_SUCCESS) return OxlCode(OXL_CODE_FLASH_READ_FAILED);
    // The dword's low byte belongs to the lowest address, so the buffer keeps flash order on any
    // host.
    for (UINT32 i = 0; i < 4; ++i) buffer[done + i] = static_cast<UINT8>(dword >> (8 * i));
  }
  for (; done < length; ++done)
    if (OxlReadFlash8(handle, at + done, &buffer[done]) != OXL_SUCCESS) return OxlCode(OXL_CODE_FLASH_READ_FAILED);
  return OXL_SUCCESS;
}

// The offset counts from the module's start and must lie inside the module. A size that runs past
// the module's end is cut short, not refused.
OXL_STATUS readModule(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32 offset, UINT8* buffer,
                      UINT32 size) {
  UINT32 moduleSize = 0;
  if (buffer == nullptr || !_OxlQebfIsFlashModuleSupported(handle, module) ||
      _OxlQebfGetFlashModuleSize(handle, module, &moduleSize) != OXL_SUCCESS || offset >= moduleSize)
    return OXL_BAD_PARAMETER;
  // Bytes beyond the module's end read as erased flash. The fill comes after the parameter checks,
  // so a call refused there leaves the buffer alone.
  std::memset(buffer, 0xFF, size);
  UINT32 length = size;
  // For a 0x1000-byte module, offset 0xF00 and size 0x200 read 0x100 bytes and leave the other
  // 0x100 at 0xFF. The subtraction cannot wrap because the offset was checked to be below the
  // module's size.
  if (moduleSize - offset < size) {
    length = moduleSize - offset;
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH,
                        "Warning: Requested Offset+BufferSize overlaps module size.\nRead size reduced to %d",
                        static_cast<int>(length));
  }
  UINT32 moduleOffset = 0;
  OXL_STATUS status = _OxlQebfGetFlashModuleOffset(handle, module, &moduleOffset);
  if (status != OXL_SUCCESS) return status;
  OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Requested to read Module=%d of size=0x%X from offset=0x%X",
                      static_cast<int>(module), moduleSize, moduleOffset);
  UINT32 flashSize = 0;
  // A read may end at the flash's last byte, not past it.
  if (OxlGetFlashSize(handle, &flashSize) != OXL_SUCCESS ||
      static_cast<UINT64>(offset) + moduleOffset + length > flashSize) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Error: Requested read region overlaps flash size!");
    return OXL_BAD_PARAMETER;
  }
  // Taken after the last check, so that no early return above has to give it back.
  status = OxlAcquireFlashOwnership(handle, FALSE);
  if (status != OXL_SUCCESS) return status;
  status = readFlashBytes(handle, moduleOffset + offset, buffer, length);
  OxlReleaseFlashOwnership(handle);
  return status;
}

}  // namespace

OXL_STATUS _OxlQebfReadFlashModule(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32 offset, UINT8* buffer,
                                   UINT32 size) {
  const OXL_STATUS status = readModule(handle, module, offset, buffer, size);
  if (status != OXL_SUCCESS) OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Error: _OxlQebfReadFlashModule returned %x\n", status);
  return status;
}

// Answers TRUE whenever the firmware module's place or size cannot be read, so a write is refused
// when in doubt. The area below the option ROM's start is protected without looking at the
// firmware.
BOOLEAN _OxlQebfIsFlashRegionProtected(OXL_ADAPTER_HANDLE handle, UINT32 start, UINT32 size) {
  if (start < GXM_QEBF_OPTION_ROM_START) return TRUE;
  UINT32 moduleStart = 0, moduleSize = 0;
  if (_OxlQebfGetFlashModuleOffset(handle, OXL_FLASH_MODULE_EMP_IMAGE, &moduleStart) != OXL_SUCCESS) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Error reading FLASH module offset");
    return TRUE;
  }
  if (_OxlQebfGetFlashModuleSize(handle, OXL_FLASH_MODULE_EMP_IMAGE, &moduleSize) != OXL_SUCCESS) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Error reading FLASH module size");
    return TRUE;
  }
  // Both ends are inclusive. A module at 0x100000 of 0x80000 bytes ends at 0x17FFFF: a write
  // starting at 0x180000 does not touch it, one starting at 0x17FFFF does. The module's size comes
  // from a unit count that is not 0, and a write of size 0 is judged as one byte at its start.
  const UINT64 moduleEnd = static_cast<UINT64>(moduleStart) + moduleSize - 1;
  const UINT64 end = static_cast<UINT64>(start) + (size != 0 ? size - 1 : 0);
  OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Protected module Start 0x%x, End 0x%x\n", moduleStart,
                      static_cast<UINT32>(moduleEnd));
  OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Tried to write from 0x%x to 0x%x\n", start, static_cast<UINT32>(end));
  if (end < moduleStart || start > moduleEnd) return FALSE;
  OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Tried to write to protected region!\n");
  return TRUE;
}

// Reads need no semaphore and return at once; writes try for it repeatedly and block the caller
// meanwhile.
OXL_STATUS _OxlQebfAcquireFlashOwnership(OXL_ADAPTER_HANDLE handle, BOOLEAN write) {
  if (!write) return OXL_SUCCESS;
  gxn_hw* hw = _OxlGxmHw(handle);
  for (UINT32 attempt = 0; attempt < kOwnershipTries; ++attempt) {
    // A missing acquire function counts as a failed try, so it ends in the timeout after all the
    // pauses.
    if (hw->nvm.ops.acquire != nullptr && hw->nvm.ops.acquire(hw) == GXN_SUCCESS) return OXL_SUCCESS;
    OxlDelayMilliseconds(kOwnershipPauseMs);
  }
  OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Error: Unable to acquire SW semaphore\n");
  return OxlCode(OXL_CODE_TIMEOUT_ERROR);
}

// A missing release function is passed over, and the status is success either way.
OXL_STATUS _OxlQebfReleaseFlashOwnership(OXL_ADAPTER_HANDLE handle) {
  gxn_hw* hw = _OxlGxmHw(handle);
  if (hw->nvm.ops.release != nullptr) hw->nvm.ops.release(hw);
  return OXL_SUCCESS;
}

// Leaves the caller's offset as it was, so the caller must set it before the call.
OXL_STATUS _OxlGxmGetFlashVerifyStartOffset(OXL_ADAPTER_HANDLE handle, UINT32*) {
  OxlGetMacType(handle);
  return OXL_SUCCESS;
}
