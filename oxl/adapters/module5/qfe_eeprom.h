// The shadow-RAM (EEPROM) slots of the 40-gigabit module: size, words,
// checksum and whole-image writes that keep the device's pointers and MAC
// address.
#pragma once

#include "oxl/adapters/module5/qfe_type.h"
#include "oxl/device/oxl_adapter.h"

// The shadow-RAM words that hold pointers.
inline constexpr UINT32 QFE_SR_POINTER_WORDS = 29;
extern const UINT16 Global_QfeShadowRamPointers[QFE_SR_POINTER_WORDS];

// Without InitFlags bit 29 these slots are not installed; where one is
// called all the same it answers as its line says.
// 0 with the size (0 without bit 29, which also leaves the record's EEPROM
// information alone); 1 for NULL.
OXL_STATUS _OxlQfeGetShadowRamSize(OXL_ADAPTER_HANDLE adapter, UINT32* size);
// 1 for a word beyond the shadow RAM or NULL; "Failed to read EEPROM or
// EEPROM image." when the word cannot be read.
OXL_STATUS _OxlQfeReadShadowRam16(OXL_ADAPTER_HANDLE adapter, UINT32 word, UINT16* value);
// 1 for NULL data, no words, or words beyond the shadow RAM; "Not
// Implemented" when the layer does not support it; "Failed to read EEPROM or
// EEPROM image." for another failure.
OXL_STATUS _OxlQfeReadShadowRamBuffer16(OXL_ADAPTER_HANDLE adapter, UINT32 word, UINT32 count, UINT16* data);
// Directly through SRCTL in blank-NVM mode, else through the firmware under
// write ownership and waited for:
//   1                                  a word beyond the shadow RAM
//   "EEPROM write failure"             no ownership, a refused or timed-out write
//   "Attempt to write RO word failed"  the firmware keeps the word read-only
//   "Admin Queue command failed"       no completion event came
OXL_STATUS _OxlQfeWriteShadowRam16(OXL_ADAPTER_HANDLE adapter, UINT32 word, UINT16 value);
// "Resource is unavailable" without bit 29, without ownership or when a
// word cannot be read; 1 for NULL.
OXL_STATUS _OxlQfeCalculateShadowRamSwChecksum(OXL_ADAPTER_HANDLE adapter, UINT16* checksum);
// The checksum into word 0x3F: "Resource is unavailable" without bit 29;
// "EEPROM write failure" without ownership or a refused update; else the
// completion's status (blank mode: the word write's).
OXL_STATUS _OxlQfeUpdateShadowRamSwChecksum(OXL_ADAPTER_HANDLE adapter);
// The family keeps no manageability CRCs: 0.
OXL_STATUS _OxlQfeEvaluateShadowRamManageabilityCrcs(OXL_ADAPTER_HANDLE adapter, UINT16* image, UINT32 size,
                                                     BOOLEAN update);
BOOLEAN _OxlQfeIsShadowRamWordAPointer(OXL_ADAPTER_HANDLE adapter, UINT32 word);
// Every word of the image (up to the shadow RAM's size) that differs from
// `current` (all when NULL) written; read-only words are passed over:
//   "Resource is unavailable" without bit 29; "EEPROM image is bad" for NULL;
//   the first failure that is not a read-only word; "Attempt to write RO
//   word failed" when the last word written was one; else the checksum's
//   update. Unless writePointers, the image first takes the device's pointers.
OXL_STATUS _OxlQfeWriteSharedShadowRamImage(OXL_ADAPTER_HANDLE adapter, UINT16* image, UINT32 size,
                                            BOOLEAN writeMac, BOOLEAN writePointers, UINT16* current);
OXL_STATUS _OxlQfeWriteShadowRamImage(OXL_ADAPTER_HANDLE adapter, UINT16* image, UINT32 size, BOOLEAN writeMac,
                                      UINT16* current);
// The image into the buffer (the smaller of both sizes), after taking the
// device's MAC-address blocks unless writeMac: 0; "EEPROM image is bad" for NULL.
OXL_STATUS _OxlQfeWriteShadowRamImageToBuffer(OXL_ADAPTER_HANDLE adapter, UINT16* image, UINT32 size,
                                              BOOLEAN writeMac, UINT16* buffer, UINT32 bufferSize);
// The device's pointer words below `size` into the image.
void _OxlQfeWritePointersToImage(OXL_ADAPTER_HANDLE adapter, UINT16* image, UINT32 size);
// The device's three-word MAC-address blocks (pointers 55, 39, 40) into the
// image where both the device and the image point to one and the block
// lies inside the image's `size` words.
void _OxlQfeWriteMacAddressToImage(OXL_ADAPTER_HANDLE adapter, UINT16* image, UINT32 size);
// TRUE when the checksum does not validate; FALSE without bit 29.
BOOLEAN _OxlQfeVerifyShadowRamSwChecksum(OXL_ADAPTER_HANDLE adapter);
// Ownership is taken per operation: these do nothing (0).
OXL_STATUS _OxlQfeAcquireNvm(OXL_ADAPTER_HANDLE adapter);
void _OxlQfeReleaseNvm(OXL_ADAPTER_HANDLE adapter);
