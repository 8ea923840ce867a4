// Module 3's NVM slots: sizing and detection of the part, word and buffer
// access, checksum and size word, the LAN port, MAC addresses kept in the
// NVM, the version text, the manageability CRCs, whole-image writes that
// keep what the device must keep, and the e-track id.
//
// Statuses are the library's codes (oxl/os/oxl_status.h); 1 is a bad
// parameter. A word index is bounded by the size OxlGetEepromSize reports.
#pragma once

#include "oxl/adapters/module3/zorbe/zorbe_type.h"
#include "oxl/device/oxl_adapter.h"

// ---- Size and detection

// The NVM size in words: 0 with size 0 for an adapter opened without NVM
// access; detection runs first while the part is not known (and was not
// detected by hand). 1 for a NULL size.
OXL_STATUS _OxlZorbeGetEepromSize(OXL_ADAPTER_HANDLE handle, UINT32* words);
// Probes 16-bit, then 8-bit SPI addressing and sizes the part by aliasing:
// 0; "EEPROM image is bad" when no addressing works; "Adapter handle is
// invalid".
OXL_STATUS _OxlZorbeManuallyDetectEeprom(OXL_ADAPTER_HANDLE handle);
// The layer's parameters, then the stored settings tested against the
// checksum, then detection by hand where they fail (first two generations).
OXL_STATUS _OxlZorbeDetectEeprom(OXL_ADAPTER_HANDLE handle);
// EepromInfo from the hw object's NVM parameters.
void _OxlZorbeFillEepromInfo(OXL_ADAPTER_HANDLE handle);
// TRUE when the checksum holds, at the stored address width or the other
// one (which then stays in place).
BOOLEAN _OxlZorbeAreStoredSettingsWorkable(OXL_ADAPTER_HANDLE handle);
// Sets EepromInfo.ManuallyDetected when an addressing mode works.
void _OxlZorbeDetermineEepromType(OXL_ADAPTER_HANDLE handle);
// SPI at 8 or 16 address bits: 256 or 0x8000 words.
void _OxlZorbeSetEepromMode(OXL_ADAPTER_HANDLE handle, UINT16 addressBits);
// TRUE when 0xA5A5 written to the last word reads back; the word is
// restored either way.
BOOLEAN _OxlZorbeDoesEepromAccessWork(OXL_ADAPTER_HANDLE handle);

// ---- Words and buffers

// 0; "EEPROM index is bad or out of range" past the size (nothing done);
// "Failed to read EEPROM or EEPROM image." / "EEPROM write failure" when
// the hardware fails; the size query's failure.
OXL_STATUS _OxlZorbeReadEeprom16(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT16* value);
OXL_STATUS _OxlZorbeWriteEeprom16(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT16 value);
// 1 for count 0, a NULL buffer or a run past the size; "Not Implemented"
// without a layer routine; a write into a protected area counts as done;
// otherwise as the word forms.
OXL_STATUS _OxlZorbeReadEepromBuffer16(OXL_ADAPTER_HANDLE handle, UINT32 first, UINT32 count, UINT16* buffer);
OXL_STATUS _OxlZorbeWriteEepromBuffer16(OXL_ADAPTER_HANDLE handle, UINT32 first, UINT32 count, UINT16* buffer);

// ---- Checksum and size word

// The stored checksum word: 0; "EEPROM image is bad" when it does not hold.
OXL_STATUS _OxlZorbeCalculateEepromChecksum(OXL_ADAPTER_HANDLE handle, UINT16* checksum);
// 0; "EEPROM write failure".
OXL_STATUS _OxlZorbeUpdateEepromChecksum(OXL_ADAPTER_HANDLE handle);
// TRUE when the checksum holds.
BOOLEAN _OxlZorbeVerifyEepromChecksum(OXL_ADAPTER_HANDLE handle);
// Word 0 (of the image when one with words is given) with bits 8-11 the
// size field, log2(words) - 6 (0 below 64 words).
OXL_STATUS _OxlZorbeCalculateEepromSizeWordEx(OXL_ADAPTER_HANDLE handle, UINT16* sizeWord, const UINT16* image,
                                              UINT32 imageWords);
OXL_STATUS _OxlZorbeCalculateEepromSizeWord(OXL_ADAPTER_HANDLE handle, UINT16* sizeWord);
// SPI parts only (else 0, nothing done): word 0 of the image, or of the
// device, given the size field; *updated TRUE when it changed.
OXL_STATUS _OxlZorbeUpdateEepromSizeWord(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN* updated);
// SPI parts only (else 0): "EEPROM size is incorrect" when word 0's size
// field differs.
OXL_STATUS _OxlZorbeVerifyEepromSizeWord(OXL_ADAPTER_HANDLE handle);

// ---- Port, addresses, version

// The PCI function, swapped when the PCIe control word says so.
UINT32 _OxlZorbeGetLanPort(OXL_ADAPTER_HANDLE handle);
// LAN: the port's MAC block, "EEPROM image is bad" when its pointer is 0 or
// 0xFFFF (nothing read or written), else the first word that fails (a read
// that fails leaves the address alone; a write that fails writes no copy).
// SAN: the layer's storage address, "The adapter does not support this
// feature" when it has none (on write after the alternate block took it).
// Other types: that too.
OXL_STATUS _OxlZorbeReadMacAddressFromEeprom(OXL_ADAPTER_HANDLE handle, OXL_MAC_ADDRESS_TYPE type, UINT8* address);
OXL_STATUS _OxlZorbeWriteMacAddressToEeprom(OXL_ADAPTER_HANDLE handle, OXL_MAC_ADDRESS_TYPE type, UINT8* address);
// "%04x.%04x" (first two generations) or "%.1x.%02x.%.1x" into a buffer of
// at least 10 bytes: 0; the first failing read (nothing written); 1 for a
// NULL handle or buffer.
OXL_STATUS _OxlZorbeGetEepromVersion(OXL_ADAPTER_HANDLE handle, CHAR* version);
// Words 3-15 and 43.
BOOLEAN _OxlZorbeIsEepromWordPointer(OXL_ADAPTER_HANDLE handle, UINT32 word);

// ---- Manageability CRCs

// Checks (update TRUE: rewrites) the manageability sections' CRCs of the
// image, or of the device for a NULL image: the last evaluation's status;
// "EEPROM image is bad" for a third-generation flash image without a valid
// bank or firmware pointer; "Flash image is bad" when its firmware area
// does not fit.
OXL_STATUS _OxlZorbeEvaluateEepromManageabilityCrcs(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
                                                    BOOLEAN update);
OXL_ASF_SUPPORT _OxlZorbeGetAsfEepromSupport(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords);

// ---- Image writes

// The device's MAC, storage and alternate addresses into the image (only
// words below its size, only between valid pointers).
void _OxlZorbeWriteMacAddressToImage(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords);
// A flash-backed NVM's firmware pointers and word 0's bits 8-10 into the image.
void _OxlZorbeWriteFirmwarePointersToImage(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords);
// Writes the image (addresses and firmware pointers kept unless asked),
// word by word where the buffer write fails, skipping words equal to
// `current` (the device's words, as many as the image; may be NULL), then
// the CRCs and checksum:
//   that update's status; "Adapter handle is invalid"; "EEPROM image is bad"
//   for a NULL image; the first failed word write (no checksum then).
OXL_STATUS _OxlZorbeWriteSharedEepromImage(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
                                           BOOLEAN writeMac, BOOLEAN writeFirmwarePointers, UINT16* current);
OXL_STATUS _OxlZorbeWriteEepromImage(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN writeMac,
                                     UINT16* current);
// The image (addresses kept unless asked, size word fixed) into the buffer,
// as many words as both hold: 0; 1 for a NULL handle; "EEPROM image is bad"
// for a NULL image or buffer.
OXL_STATUS _OxlZorbeWriteEepromImageToBuffer(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
                                             BOOLEAN writeMac, UINT16* buffer, UINT32 bufferWords);
// Carries the protected blocks of `blockMask` from the current words (as
// many as the image) into the image, then writes it when asked. With the
// caller's `blocks` (`count` of them) those are the current blocks, and the
// buffers read into them stay theirs to free:
//   0 or the write's status; "Cannot merge EEPROM images" for block counts
//   or sizes that differ; "Failed to read EEPROM or EEPROM image." when a
//   block cannot be read or written; "Not enough space"; "Not Implemented"
//   when the blocks cannot be counted.
OXL_STATUS OxlZorbeWriteEepromImageKeepConfig(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
                                              BOOLEAN writeToNvm, UINT16* current, UINT32 count, void* blocks,
                                              UINT16 blockMask);

// ---- E-track id

// Words 45 (low) and 46 (high): 0.
OXL_STATUS _OxlZorbeReadETrackId(OXL_ADAPTER_HANDLE handle, UINT32* id);
// 0; the first failed write ("EEPROM write failure"); word 46 only after
// word 45 was written.
OXL_STATUS _OxlZorbeWriteETrackId(OXL_ADAPTER_HANDLE handle, UINT32 id);
