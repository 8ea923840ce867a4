// A serial SPI flash driven bit by bit through two adapter registers
// (FlashInfo.SerialFlashOffsets: clock and chip select in one, data in and
// out in the other), read-modify-write through OxlReadMacRegister32 and
// OxlWriteMacRegister32. Every clock edge is followed by 1 µs; data in is set
// before the rising edge and data out sampled after the falling edge; a frame
// runs from chip select cleared to chip select set. The module's optional
// hooks hand the pins to software around each operation.
#pragma once

#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_device_types.h"

// The status register.
struct OxlSerialFlashStatus {
  UINT8 raw;
  constexpr bool busy() const { return (raw & 0x01) != 0; }
  constexpr bool writeEnabled() const { return (raw & 0x02) != 0; }
};

inline constexpr UINT8 OXL_SPI_WRITE_ENABLE = 0x06;
inline constexpr UINT8 OXL_SPI_WRITE_DISABLE = 0x04;
inline constexpr UINT8 OXL_SPI_ENABLE_STATUS_WRITE = 0x50;
inline constexpr UINT8 OXL_SPI_WRITE_STATUS = 0x01;
inline constexpr UINT8 OXL_SPI_READ_STATUS = 0x05;
inline constexpr UINT8 OXL_SPI_READ = 0x03;
inline constexpr UINT8 OXL_SPI_PAGE_PROGRAM = 0x02;
inline constexpr UINT8 OXL_SPI_AUTO_INCREMENT_PROGRAM = 0xAF;
inline constexpr UINT8 OXL_SPI_JEDEC_ID = 0x9F;
inline constexpr UINT8 OXL_SPI_LEGACY_ID = 0x90;
inline constexpr UINT8 OXL_SPI_SIGNATURE_ID = 0xAB;
inline constexpr UINT8 OXL_SPI_SHORT_ID = 0x15;
// The status bytes that clear and set the block protection.
inline constexpr UINT8 OXL_SPI_STATUS_UNPROTECTED = 0x02;
inline constexpr UINT8 OXL_SPI_STATUS_PROTECTED = 0xBE;
inline constexpr UINT32 OXL_SPI_PAGE_SIZE = 256;

// ---- Pins

// Level 1 sets the register's bits, 0 clears them, another value writes the
// register back unchanged. Chip select set means deselected.
void _OxlSerialFlashSetCS(OXL_ADAPTER_HANDLE handle, UINT32 level);
void _OxlSerialFlashSetSI(OXL_ADAPTER_HANDLE handle, UINT32 level);
// (data register & So) >> SoPosition.
UINT8 _OxlSerialFlashGetSO(OXL_ADAPTER_HANDLE handle);
void _OxlSerialFlashRaiseClock(OXL_ADAPTER_HANDLE handle);
void _OxlSerialFlashLowerClock(OXL_ADAPTER_HANDLE handle);
void _OxlSerialFlashClockOutBit(OXL_ADAPTER_HANDLE handle, UINT8 bit);
UINT8 _OxlSerialFlashClockInBit(OXL_ADAPTER_HANDLE handle);
// Eight bits, most significant first.
void _OxlSerialFlashClockOutCommand(OXL_ADAPTER_HANDLE handle, UINT8 byte);

// ---- Chip

// Two write-enable frames; one write-disable frame.
void _OxlSerialFlashWriteEnable(OXL_ADAPTER_HANDLE handle);
void _OxlSerialFlashWriteDisable(OXL_ADAPTER_HANDLE handle);
UINT8 _OxlSerialFlashReadStatusRegister(OXL_ADAPTER_HANDLE handle);
// The enabling frame (0x50 for chips of the SST strategy, else 0x06), then
// 0x01 with 0x02 (unprotect) or 0xBE (protect): 0; "Adapter handle is
// invalid".
OXL_STATUS _OxlSerialFlashWriteStatusRegister(OXL_ADAPTER_HANDLE handle, BOOLEAN unprotect);
// Clears the block protection of a chip whose row needs it, then waits 10 ms.
void OxlUnprotectFlash(OXL_ADAPTER_HANDLE handle);

// Identifies the chip by its JEDEC id, else by the legacy ids, and fills the
// flash record: 0; "Flash does not exist" with the record's ids set to the
// no-flash id 0xFFFF (and SerialFlash FALSE) when no chip is known.
OXL_STATUS _OxlSerialGetFlashInformation(OXL_ADAPTER_HANDLE handle);
// TRUE with the id, size and row when the JEDEC (legacy) ids name a known chip.
BOOLEAN _OxlSerialGetFlashIdAndSizeJedec(OXL_ADAPTER_HANDLE handle, UINT16* id, UINT32* size,
                                         const OXL_FLASH_CHIP_INFORMATION** row);
BOOLEAN _OxlSerialGetFlashIdAndSizeLegacy(OXL_ADAPTER_HANDLE handle, UINT16* id, UINT32* size,
                                          const OXL_FLASH_CHIP_INFORMATION** row);
// The record for the row's chip of `size` bytes (SerialFlash TRUE), then the
// unprotect the row asks: 0; 1 for a NULL handle or row.
OXL_STATUS _OxlSerialPopulateFlashInformation(OXL_ADAPTER_HANDLE handle, const OXL_FLASH_CHIP_INFORMATION* row,
                                              UINT32 size);

// Reads: 0; "Adapter handle is invalid"; 1 for NULL. The 16- and 32-bit forms
// are little-endian and answer their last read's status.
OXL_STATUS OxlSerialReadFlash8(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8* value);
OXL_STATUS OxlSerialReadFlash16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16* value);
OXL_STATUS OxlSerialReadFlash32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32* value);
// One byte programmed after a write enable, waited for: 0; "Adapter handle
// is invalid"; "Flash write failed" when the chip stays busy. The 16- and
// 32-bit forms write their bytes low first and stop at the first failure.
OXL_STATUS OxlSerialWriteFlash8(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8 value);
OXL_STATUS OxlSerialWriteFlash16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16 value);
OXL_STATUS OxlSerialWriteFlash32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 value);
// `length` bytes from offset 0 in one frame: 0; "Adapter handle is invalid";
// 1 for a NULL buffer.
OXL_STATUS OxlSerialReadFlashImage(OXL_ADAPTER_HANDLE handle, UINT32 length, UINT8* buffer);

// Sector erase of every sector the range touches, with the row's small
// sectors (its large ones when it has no small ones), each polled every
// 100 ms up to 100 times: 0; "Timeout Error" for an invalid handle, a range
// of length 0 or a sector still busy; "Flash could not be erased" for a chip
// without sector erase; 1, nothing erased, for a range that runs past the
// chip (ActualFlashSize; the 24-bit address space while that is unknown).
OXL_STATUS OxlEraseFlashSectorRange(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 length);
OXL_STATUS _OxlSerialEraseFlashRegion(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 length);
// The same from offset 0 with a given opcode and sector size, without hooks.
OXL_STATUS _OxlEraseFlashSectors(OXL_ADAPTER_HANDLE handle, UINT32 length, UINT8 opcode, UINT32 sectorSize);
// Sector erase sized for an image (large sectors when the small ones are
// smaller than the image, or missing); a flash that is not serial is erased
// whole through OxlEraseFlashImage. 1 for a NULL handle.
OXL_STATUS OxlEraseSectorsForImage(OXL_ADAPTER_HANDLE handle, UINT32 imageSize);
// Chip erase (sector erase of the whole chip when the row has no chip erase):
// 0; "Adapter handle is invalid"; "Timeout Error"; the sector erase's failure.
OXL_STATUS _OxlSerialEraseFlashImage(OXL_ADAPTER_HANDLE handle);

// The bit-banged image writers (page program; auto-address-increment
// program), in pages that never cross a chip page, each polled 1000 times
// 5 µs apart: 0; "Flash write failed"; 1 for NULL pointers.
OXL_STATUS _OxlAtmelSerialFlashWriteImage(OXL_ADAPTER_HANDLE handle, UINT8* data, UINT32 length, UINT32 flashOffset,
                                          OXL_WRITE_FLASH_CALLBACK callback);
OXL_STATUS _OxlSstSerialFlashWriteImage(OXL_ADAPTER_HANDLE handle, UINT8* data, UINT32 length, UINT32 flashOffset,
                                        OXL_WRITE_FLASH_CALLBACK callback);
// Frame pieces of the writers: opcode, 24-bit address and the first byte
// (the SST form's first frame ends after it); a following byte.
void _OxlAtmelSerialWriteFlashFirst8(OXL_ADAPTER_HANDLE handle, UINT32 address, UINT8 value);
void _OxlAtmelSerialWriteFlashNext8(OXL_ADAPTER_HANDLE handle, UINT8 value);
void _OxlSstSerialWriteFlashFirst8(OXL_ADAPTER_HANDLE handle, UINT32 address, UINT8 value);
void _OxlSstSerialWriteFlashNext8(OXL_ADAPTER_HANDLE handle, UINT8 value);
