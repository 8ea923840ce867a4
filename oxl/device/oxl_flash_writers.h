// The whole-image, region and shared-image flash writers and the verifier.
// They reach the chip only through the adapter's public flash operations;
// every writer brackets its programming with OxlFlashWriteEnable and
// OxlFlashWriteDisable and reads flash byte 0 once between erasing and
// programming. Erases are tried up to 10 times.
#pragma once

#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_device_types.h"

inline constexpr UINT32 OXL_FLASH_ERASE_TRIES = 10;
inline constexpr UINT32 OXL_SHARED_IMAGE_MINIMUM = 0x100000;
inline constexpr UINT32 OXL_SHARED_EEPROM_BYTES = 0x1000;
inline constexpr UINT32 OXL_SHARED_EEPROM_WORDS = 2048;
inline constexpr UINT32 OXL_SHARED_FLASH_OFFSET = 0x2000;

// Erases and programs the whole image from offset 0 (parallel chips by their
// id's method, serial ones through _OxlWriteFlashVerifiedImage):
//   0; "Adapter handle is invalid"; "Flash image is bad" for a NULL image or
//   one larger than the flash; the erase's failure after the 10th try; the
//   programming's failure.
OXL_STATUS OxlGenericWriteFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size,
                                     OXL_WRITE_FLASH_CALLBACK callback);
// Erases and programs a sector-aligned region of a serial flash:
//   0; "Adapter handle is invalid"; "Not Implemented" for a flash that is not
//   serial; "Flash index is bad or our of range" for an offset past the chip
//   or not on a sector; "Flash image is bad" for a NULL image or one running
//   past the chip; the erase's or the programming's failure.
OXL_STATUS OxlGenericWriteFlashRegion(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 length, UINT32 offset,
                                      OXL_WRITE_FLASH_CALLBACK callback);
// Programs a serial flash byte by byte with read-back when the range lies in
// the usable size, falling back to the bit-banged writer of the chip's
// strategy: 0; "Flash ID is unknown" for a flash that is not serial or a chip
// without bit-banged programming; the fallback's failure.
OXL_STATUS _OxlWriteFlashVerifiedImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 length, UINT32 offset,
                                       OXL_WRITE_FLASH_CALLBACK callback);
// Byte by byte through OxlWriteFlash8, each written up to 25 times until it
// reads back: 0; "Flash write failed".
OXL_STATUS _OxlSerialFlashUsingBarsWriteImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 length, UINT32 offset,
                                              OXL_WRITE_FLASH_CALLBACK callback);
// An image holding both the EEPROM (its first or second 4 KiB, whichever is
// marked valid) and the flash contents: the manageability checksums fixed in
// the caller's image, the flash from 0x2000 on written at 0x2000, then the
// EEPROM part (with the fixed checksums):
//   0; "Adapter handle is invalid"; 1 for a NULL image; "Not Implemented"
//   when the EEPROM is not flash-emulated; "Flash image is bad" for an image
//   below 1 MiB or larger than the flash; "EEPROM image is bad" when neither
//   half is valid; "Resource allocation failed"; the first failing step.
OXL_STATUS OxlGenericWriteSharedFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 length,
                                           OXL_WRITE_FLASH_CALLBACK callback);
// Compares the buffer with the flash from `start` on (the module's verify
// start offset skips that many leading bytes of the buffer): 0 when equal; 1
// with the buffer index of the first difference in *failOffset; "Flash read
// failed" with the index of the failed read; "Flash device is too small for
// this image"; the module's start-offset failure; 1 for NULL pointers.
OXL_STATUS _OxlVerifyFlash(OXL_ADAPTER_HANDLE handle, UINT32 start, UINT8* buffer, UINT32 length, UINT32* failOffset,
                           OXL_WRITE_FLASH_CALLBACK callback);
