// Flash mapped into a memory BAR, and the older parallel flash chips behind
// it: identification, chip erase and programming through JEDEC-style command
// sequences written at fixed byte offsets. Everything reaches the chip
// through the adapter's public flash operations (OxlReadFlash8,
// OxlWriteFlash8, OxlFlashWriteEnable, ...), so the same code serves any
// module whose slots lead to such a chip.
#pragma once

#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_device_types.h"

enum OXL_PARALLEL_ERASE : UINT32 {
  OXL_PARALLEL_ERASE_SIX_BYTE = 0,
  OXL_PARALLEL_ERASE_TWO_BYTE = 1,
};

enum OXL_PARALLEL_PROGRAM : UINT32 {
  OXL_PARALLEL_PROGRAM_POLLING = 0,
  OXL_PARALLEL_PROGRAM_PAGE = 1,
  OXL_PARALLEL_PROGRAM_NON_POLLING = 2,
};

// One parallel chip: its id (manufacturer byte high), size and methods.
struct OXL_PARALLEL_FLASH_CHIP {
  UINT16 FlashId;
  UINT32 Size;
  OXL_PARALLEL_ERASE Erase;
  OXL_PARALLEL_PROGRAM Program;
  UINT32 PageSize;  // for the page method
};

inline constexpr UINT32 OXL_PARALLEL_FLASH_CHIP_COUNT = 24;
extern const OXL_PARALLEL_FLASH_CHIP Global_ParallelFlashChipTable[OXL_PARALLEL_FLASH_CHIP_COUNT];
// The platform vendor's parallel parts carry this manufacturer code (one of
// even parity, which no JEDEC manufacturer has).
inline constexpr UINT8 OXL_PLATFORM_FLASH_MANUFACTURER = 0xB4;

// The chip's row; NULL for an id the table does not hold.
const OXL_PARALLEL_FLASH_CHIP* _OxlFindParallelFlashChip(UINT16 id);

// ---- The flash window (MappedFlashAddress)

// 0 with the value read; "Adapter handle is invalid"; 1 for a NULL value, an
// unmapped flash or an access that would end past the flash size.
OXL_STATUS OxlMemReadFlash8(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8* value);
OXL_STATUS OxlMemReadFlash16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16* value);
OXL_STATUS OxlMemReadFlash32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32* value);
// The same checks, 2 µs, then the write: its status.
OXL_STATUS OxlMemWriteFlash8(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8 value);
OXL_STATUS OxlMemWriteFlash16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16 value);
OXL_STATUS OxlMemWriteFlash32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 value);

// ---- Parallel chips

// The chip's id (byte 0 high, byte 1 low) read in id mode, and its size
// (0 for an unknown id): 0; 1 for NULL.
OXL_STATUS _OxlGetFlashIdAndSize(OXL_ADAPTER_HANDLE handle, UINT32* size, UINT16* id);
// The table's size; 0 (logged) for an unknown id.
UINT32 _OxlGetFlashSizeById(UINT16 id);
// Chip erase by the id's method; 0 at once for a blank flash. "Adapter handle
// is invalid"; the method's failure.
OXL_STATUS OxlGenericEraseFlashImage(OXL_ADAPTER_HANDLE handle);
// Parallel flash has no region erase: "Timeout Error".
OXL_STATUS _OxlGenericEraseFlashRegion(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 size);
// TRUE when a byte of the first UsableFlashSize bytes is not 0xFF (or cannot
// be read), and for an invalid handle.
BOOLEAN _OxlCheckFlashFilled(OXL_ADAPTER_HANDLE handle);
// Bit 6 of byte 0 stops toggling: 0; "Flash write failed" after 1000 rounds.
OXL_STATUS _OxlFlashWaitBit6Toggle(OXL_ADAPTER_HANDLE handle);
// The erase methods: 0; "Flash write failed" (six-byte) or "IO Failure"
// (two-byte) when the flash does not read back blank.
OXL_STATUS _OxlSixByteCommandErase(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlTwoByteCommandErase(OXL_ADAPTER_HANDLE handle);
// The programming methods, from flash offset 0 with progress every 1 KiB:
// 0; "Flash write failed" for a byte or page that does not read back.
OXL_STATUS _OxlNonPollingFlashWriteImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 length,
                                         OXL_WRITE_FLASH_CALLBACK callback);
OXL_STATUS _OxlPollingFlashWriteImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 length,
                                      OXL_WRITE_FLASH_CALLBACK callback);
OXL_STATUS _OxlPageFlashWriteImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 length,
                                   OXL_WRITE_FLASH_CALLBACK callback);
// Progress of the byte and page writers: before the byte or page at each
// multiple of 1024, (bytes done × 100) / length, low 8 bits.
void _OxlReportFlashProgress(OXL_WRITE_FLASH_CALLBACK callback, UINT32 done, UINT32 length);
