// The table of serial flash chips the library knows, searched by id, and the
// lookups on it.
#pragma once

#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_device_types.h"

inline constexpr UINT32 OXL_FLASH_CHIP_COUNT = 56;
// Row 0 answers for any id the table does not hold.
inline constexpr UINT16 OXL_GENERIC_FLASH_ID = 0xFDFD;
// The id a flash record holds when no flash is fitted.
inline constexpr UINT16 OXL_NO_FLASH_ID = 0xFFFF;

extern const OXL_FLASH_CHIP_INFORMATION Global_FlashChipTable[OXL_FLASH_CHIP_COUNT];

// TRUE when the id means that no flash is fitted (0, 0x9090, 0x9292, 0xE700,
// 0xFFFF).
BOOLEAN _OxlIsNoFlashId(UINT16 id);
// The first row with the id: TRUE. Else row 0, the id overwritten with
// 0xFDFD, FALSE. FALSE with nothing stored for NULL pointers.
BOOLEAN _OxlGetFlashChipInformationById(UINT16* id, const OXL_FLASH_CHIP_INFORMATION** row);
// "Flash does not exist" for the no-flash ids, else 0 with the row's name (row
// 0's for an unknown id) in *name when given; *name is cleared first.
OXL_STATUS _OxlLookupFlashChipIdAndStatus(UINT16 id, const CHAR** name);
// The chip's name, cut to *length with its terminator, *length then the
// name's length: 0. The module's answer when it gives one. "Flash does not
// exist" with "No FLASH" written; "Flash ID is unknown" with "Unknown [XXXX]";
// another failure of OxlGetFlashChipId as it came. 1 for NULL pointers;
// nothing is written for a length of 0.
OXL_STATUS OxlGetFlashChipIdString(OXL_ADAPTER_HANDLE handle, CHAR* text, UINT32* length);
