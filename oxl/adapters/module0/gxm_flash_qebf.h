// Inside module 0: the NVM words and pointer encoding the flash-less
// family's flash files share.
#pragma once

#include "oxl/device/oxl_adapter.h"

inline constexpr UINT32 GXM_QEBF_UNIT = 4096;  // pointer and size unit
inline constexpr UINT16 GXM_QEBF_WORD_FIRMWARE = 0x10;
inline constexpr UINT16 GXM_QEBF_WORD_FLASH_PARAMETERS = 0x12;
inline constexpr UINT16 GXM_QEBF_WORD_VPD = 0x2F;
inline constexpr UINT16 GXM_QEBF_WORD_ALTERNATE_MAC = 0x37;
inline constexpr UINT16 GXM_QEBF_WORD_FREE_AREA = 0x40;
inline constexpr UINT16 GXM_QEBF_WORD_FREE_AREA_SIZE = 0x41;

// A pointer word as a byte offset: bit 15 set counts 4 KiB units.
UINT32 GxmQebfPointerOffset(UINT16 pointer);
// The 4 KiB form every written pointer takes.
UINT16 GxmQebfPointerWord(UINT32 offset);
// Neither 0 nor 0xFFFF.
bool GxmQebfPointerPresent(UINT16 pointer);
// Word `word` of an image, little-endian: 0, or "Flash image is bad" when
// the image does not hold it.
OXL_STATUS GxmQebfImageWord(const UINT8* image, UINT32 size, UINT32 word, UINT16* value);
