// Module 0's EEPROM: which NVM an adapter has and how large it is, the
// word access of the function table, and the checksum, manageability CRCs,
// version text and ETrack id over it.
//
// Unless a line says otherwise an operation answers an invalid handle with
// "Adapter handle is invalid" and a NULL output with 1.
#pragma once

#include "oxl/device/oxl_adapter.h"

// ---- Type and size

// The first request on an opened adapter detects the part (without pattern
// trials); 0 with the size, 0 words when the adapter was opened without
// flag bit 29.
OXL_STATUS OxlGxmGetEepromSize(OXL_ADAPTER_HANDLE handle, UINT32* words);
// Detection again with force: the type may be found by writing a test
// pattern into the last word, which is written back whatever the trial
// found. 0.
OXL_STATUS _OxlGxmManuallyDetectEeprom(OXL_ADAPTER_HANDLE handle);
// The part's type and size into EepromInfo; pattern trials only with force.
void _OxlGxmDetectAndIdEeprom(OXL_ADAPTER_STRUCTURE* adapter, BOOLEAN force);
// The hardware layer's NVM parameters with no semaphore delay: its result.
int32_t _OxlGxmInitNvmParams(OXL_ADAPTER_STRUCTURE* adapter);

// ---- Words
//   "EEPROM index is bad or out of range"  an index not below the size
//   "EEPROM write failure"                 the layer's write failed
//   another status                         the layer's read result as it is
OXL_STATUS OxlGxmReadEeprom16(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT16* value);
OXL_STATUS OxlGxmWriteEeprom16(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT16 value);
// One cycle of the read register (not in any slot); "Timeout Error" when it
// does not finish, the word read then stored all the same.
OXL_STATUS _OxlGxmEerdReadEeprom16(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT16* value);
// Type 20: EECD bit 8; FALSE for every other type.
BOOLEAN OxlGxmIsEepromSizeWordReadOnly(OXL_ADAPTER_HANDLE handle);
// The size word of types 13-20 (only for an SPI EEPROM; anything else
// succeeds with nothing done). The calculation detects the part again with
// force and answers the word the detected size wants.
OXL_STATUS OxlGxmCalculateEepromSizeWord(OXL_ADAPTER_HANDLE handle, UINT16* word);
// Into the image when one holding the word is given, else into the EEPROM
// (type 20 through the firmware when the word is locked); *updated TRUE only
// when a store happened without error.
OXL_STATUS OxlGxmUpdateEepromSizeWord(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
                                      BOOLEAN* updated);
// With EECD bit 13 set: "EEPROM size is incorrect" when word 0x12 is not
// the wanted one; else the EECD read's status.
OXL_STATUS OxlGxmVerifyEepromSizeWord(OXL_ADAPTER_HANDLE handle);
// Word 0x12 := value: a plain write unless EECD bit 8 locks it, then the
// firmware's rewrite from a patch at words 0x200-0x243 (restored after):
// "EEPROM index is bad or out of range" for an EEPROM of 580 words or
// fewer, "Writing of EEPROM size failed" when the firmware stays busy (the
// patch then left in place), or a word call's failure.
OXL_STATUS _OxlQomaWriteWord12h(OXL_ADAPTER_HANDLE handle, UINT16 value, UINT32 eepromWords);
// 0xFFFF into every word (0xFFEF into word 0x12), then a reload: the first
// failed word's status; "Adapter handle is invalid" for an EEPROM of 0 words.
OXL_STATUS _OxlQomaEraseEepromImage(OXL_ADAPTER_HANDLE handle);
// The size-word slots of the types outside 13-20: nothing to do, 0.
OXL_STATUS _OxlGxmGenericCalculateEepromSizeWord(OXL_ADAPTER_HANDLE handle, UINT16* word);
OXL_STATUS _OxlGxmGenericUpdateEepromSizeWord(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
                                              BOOLEAN* updated);
OXL_STATUS _OxlGxmGenericVerifyEepromSizeWord(OXL_ADAPTER_HANDLE handle);
// CTRL_EXT bit 13, then 100 ms: 0.
OXL_STATUS _OxlGxmReloadEeprom(OXL_ADAPTER_HANDLE handle);

// ---- Checksum, manageability CRCs, version and ETrack

// 0xBABA less the sum of words 0x00-0x3E (unreadable words count as 0): 0.
OXL_STATUS OxlGxmCalculateEepromChecksum(OXL_ADAPTER_HANDLE handle, UINT16* checksum);
// Word 0x3F holds that checksum.
BOOLEAN _OxlGxmVerifyEepromChecksum(OXL_ADAPTER_STRUCTURE* adapter);
// The layer's checksum check: 0, or "Failed to read EEPROM or EEPROM image.".
OXL_STATUS _OxlGxmValidateEepromChecksum(OXL_ADAPTER_HANDLE handle);
// The family's fix-ups, then the layer's checksum rewrite: 0, or the first
// failure ("EEPROM write failure" for the rewrite, "Failed to read EEPROM or
// EEPROM image." for the read after it, a word call's own status).
OXL_STATUS OxlGxmUpdateEepromChecksum(OXL_ADAPTER_HANDLE handle);
// The manageability generation by MAC type (the image is not looked at).
OXL_ASF_SUPPORT _OxlGxmGetAsfEepromSupport(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords);
// The family's CRCs checked (update FALSE) or rewritten (TRUE), over the
// image or, for a NULL image, the EEPROM: 0 or the generic helpers' status.
OXL_STATUS _OxlGxmEvaluateManageabilityCrcs(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
                                            BOOLEAN update);
OXL_STATUS _OxlQapbEvaluateEepromAsfCrc(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN update);
OXL_STATUS _OxlQomaEvaluateEepromAsfCrc(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN update);
OXL_STATUS _OxlQomcEvaluateEepromAsfCrc(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN update);
OXL_STATUS _OxlQbzaEvaluateEepromAsfCrc(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN update);
OXL_STATUS _OxlQebaEvaluateEepromAsfCrc(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN update);
OXL_STATUS _OxlQebcEvaluateEepromAsfCrc(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN update);
OXL_STATUS _OxlQebdEvaluateEepromAsfCrc(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN update);

// The longest version text ("15.255.15") and its terminator.
inline constexpr UINT32 GXM_EEPROM_VERSION_TEXT_SIZE = 10;
// The NVM version words as text, at most GXM_EEPROM_VERSION_TEXT_SIZE bytes
// written: 0; 1 for a NULL handle or text; a failed word read's status;
// "Not Implemented" for types up to 10 and where word 5 is blank.
OXL_STATUS _OxlGxmGetEepromVersion(OXL_ADAPTER_HANDLE handle, CHAR* text);
// The layer's ETrack id: 0, or "Failed to read EEPROM or EEPROM image." when
// words 0x42-0x43 cannot be read.
OXL_STATUS _OxlGxmReadETrackId(OXL_ADAPTER_HANDLE handle, UINT32* id);
// Low half into word 0x42, then the high half into 0x43: 0 or the first
// failed write's status.
OXL_STATUS _OxlGxmWriteETrackId(OXL_ADAPTER_HANDLE handle, UINT32 id);
