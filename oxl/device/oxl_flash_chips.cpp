/*
 * Finds the name of the fitted flash chip from its id and tells ids that mean no chip from ids the
 * table merely lacks. OxlGetFlashChipIdString lets the adapter's own slot answer first; when that
 * is not implemented it reads the id and uses _OxlLookupFlashChipIdAndStatus, which filters the
 * no-flash ids before it searches Global_FlashChipTable. A serial flash skips that search, because
 * its record already carries the name.
 */
#include "oxl/device/oxl_flash_chips.h"

#include <cstdio>
#include <cstring>

#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_operations.h"

namespace {

constexpr UINT16 kNoFlashIds[] = {0x0000, 0x9090, 0x9292, 0xE700, OXL_NO_FLASH_ID};

// Copies a text cut to the caller's size with its terminator; nothing for a
// size of 0.
void copyCut(CHAR* text, UINT32 size, const CHAR* source) {
  if (size > 0) std::snprintf(text, size, "%s", source);
}

}  // namespace

BOOLEAN _OxlIsNoFlashId(UINT16 id) {
  for (UINT16 none : kNoFlashIds)
    if (id == none) return TRUE;
  return FALSE;
}

BOOLEAN _OxlGetFlashChipInformationById(UINT16* id, const OXL_FLASH_CHIP_INFORMATION** row) {
  if (id == nullptr || row == nullptr) return FALSE;
  for (const OXL_FLASH_CHIP_INFORMATION& chip : Global_FlashChipTable) {
    if (chip.FlashId != *id) continue;
    *row = &chip;
    return TRUE;
  }
  *row = &Global_FlashChipTable[0];
  *id = OXL_GENERIC_FLASH_ID;
  return FALSE;
}

OXL_STATUS _OxlLookupFlashChipIdAndStatus(UINT16 id, const CHAR** name) {
  if (name != nullptr) *name = nullptr;
  if (_OxlIsNoFlashId(id)) return OxlCode(OXL_CODE_FLASH_DOES_NOT_EXIST);
  // The status alone needs no row: flash queries ask it for every byte.
  if (name == nullptr) return OXL_SUCCESS;
  const OXL_FLASH_CHIP_INFORMATION* row = nullptr;
  // The id is this function's own copy, so its overwrite for an unknown chip does not reach the
  // caller. The answer can be ignored because a row is set either way.
  _OxlGetFlashChipInformationById(&id, &row);
  *name = row->StringName;
  return OXL_SUCCESS;
}

OXL_STATUS OxlGetFlashChipIdString(OXL_ADAPTER_HANDLE handle, CHAR* text, UINT32* length) {
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  if (text == nullptr || length == nullptr) return OXL_BAD_PARAMETER;
  OXL_STATUS status = OxlCallSlot<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetFlashChipIdString>(handle, text, length);
  if (status != OxlCodeValue(OXL_CODE_NOT_IMPLEMENTED)) return status;

  UINT16 id = 0;
  status = OxlGetFlashChipId(handle, &id);
  const CHAR* name = nullptr;
  if (status == OXL_SUCCESS) {
    if (handle->FlashInfo.SerialFlash) {
      name = handle->FlashInfo.FlashChipInfo.StringName;
      if (name == nullptr) status = OxlCode(OXL_CODE_FLASH_DOES_NOT_EXIST);
    } else {
      status = _OxlLookupFlashChipIdAndStatus(id, &name);
    }
  }
  if (status == OXL_SUCCESS && name != nullptr) {
    // The text is cut but the length is not: a 12-character name with *length 8 stores 7
    // characters and the terminator and answers 12.
    copyCut(text, *length, name);
    *length = static_cast<UINT32>(std::strlen(name));
    return OXL_SUCCESS;
  }
  if (status == OxlCodeValue(OXL_CODE_FLASH_DOES_NOT_EXIST)) {
    copyCut(text, *length, "No FLASH");
  } else if (status == OxlCodeValue(OXL_CODE_FLASH_ID_UNKNOWN)) {
    CHAR unknown[16];
    // Four digits with leading zeros: 0x1F gives "Unknown [001F]", 14 characters plus the
    // terminator, which fits the 16 bytes.
    std::snprintf(unknown, sizeof unknown, "Unknown [%-4.4X]", id);
    copyCut(text, *length, unknown);
  }
  return status;
}
