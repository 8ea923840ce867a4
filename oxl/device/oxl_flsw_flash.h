// Flash through the adapter's software-sequencing engine: a command (read,
// write or 4 KiB sector erase) with a byte address goes to the control
// register, the byte count to the count register, and the data moves a dword
// at a time through the data register (FlashInfo.FlswFlashOffsets). Writes
// and erases hold the adapter's flash ownership for one burst, one single
// transfer or one 16 KiB erase batch at a time, so the firmware can reach
// the flash in between. When the module cannot take the ownership (the
// firmware holds the flash), a write or erase ends with the module's status
// before the engine is commanded; a module without the ownership slots has
// nothing to take.
#pragma once

#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_device_types.h"

// The control register.
struct OxlFlswControl {
  UINT32 raw;
  static constexpr UINT32 kAddressMask = 0x00FFFFFF;
  static constexpr UINT32 kOpcodeMask = 0x0F000000;
  constexpr UINT32 address() const { return raw & kAddressMask; }
  constexpr UINT32 opcode() const { return (raw & kOpcodeMask) >> 24; }
  constexpr bool accepted() const { return (raw >> 28 & 1) != 0; }
  constexpr bool busy() const { return (raw >> 29 & 1) != 0; }
  constexpr bool done() const { return (raw >> 30 & 1) != 0 && !busy(); }
  constexpr bool flag() const { return (raw >> 31 & 1) != 0 && !busy(); }
};

// Opcodes as they stand in the control register.
inline constexpr UINT32 OXL_FLSW_READ = 0x0u << 24;
inline constexpr UINT32 OXL_FLSW_WRITE = 0x1u << 24;
inline constexpr UINT32 OXL_FLSW_ERASE_SECTOR = 0x2u << 24;
inline constexpr UINT32 OXL_FLSW_SECTOR_SIZE = 0x1000;
inline constexpr UINT32 OXL_FLSW_MAX_COUNT = 4095;
inline constexpr UINT32 OXL_FLSW_WRITE_BURST_DWORDS = 64;
inline constexpr UINT32 OXL_FLSW_READ_BURST_DWORDS = 1023;
inline constexpr UINT32 OXL_FLSW_ERASE_BATCH = 0x4000;
inline constexpr UINT32 OXL_FLSW_DONE_POLLS = 10000000;

// Writes the byte count of the next command: the write's status; 1 (nothing
// written) for a count above 4095.
OXL_STATUS _OxlSetFlswFlashBurstCounter(OXL_ADAPTER_HANDLE handle, UINT32 count);
// Issues a command: 0 when the hardware took it; 1 when the address does not
// fit in 24 bits, the opcode has bits outside 24-27 (nothing written) or the
// hardware refused it.
OXL_STATUS _OxlWriteFlswFlashCommand(OXL_ADAPTER_HANDLE handle, UINT32 opcode, UINT32 address);
// Polls until the engine is done (1 µs apart, 10,000,000 times at most): 0;
// "Timeout Error". *flag (when given) follows bit 31.
OXL_STATUS _OxlGetFlswFlashOperationDone(OXL_ADAPTER_HANDLE handle, BOOLEAN* flag);

// One transfer of 1 to 4 bytes (a write under flash ownership):
//   0; "Adapter handle is invalid"; 1 for a count of 0 or above 4, bytes past
//   the flash or a refused command; the flash size's failure; "Timeout Error"
//   (the engine not ready, or the transfer not finished). A read stores the
//   value only on success.
OXL_STATUS _OxlFlswReadData(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8 count, UINT32* value);
OXL_STATUS _OxlFlswWriteData(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8 count, UINT32 value);
// Slot functions over the single transfers; the 8- and 16-bit reads store
// the low part of a zeroed dword, also when the read fails. 1 for NULL.
OXL_STATUS OxlFlswReadFlash8(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8* value);
OXL_STATUS OxlFlswReadFlash16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16* value);
OXL_STATUS OxlFlswReadFlash32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32* value);
OXL_STATUS OxlFlswWriteFlash8(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8 value);
OXL_STATUS OxlFlswWriteFlash16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16 value);
OXL_STATUS OxlFlswWriteFlash32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 value);
// The engine needs no write enable: 0.
OXL_STATUS _OxlFlswFlashWriteEnable(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlFlswFlashWriteDisable(OXL_ADAPTER_HANDLE handle);

// Bursts of 64 dwords (the rest 1 to 3 bytes through OxlWriteFlash8), with
// progress: 0; 1 for bytes past the flash, NULL data or a refused command;
// the flash size's failure; "Timeout Error" (the engine not ready, or a
// step that did not finish).
OXL_STATUS _OxlFlswWriteFlashData(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 length, UINT32* data,
                                  OXL_WRITE_FLASH_CALLBACK callback);
// Bursts of 1023 dwords: 0; 1 for a length not a multiple of 4, bytes past
// the flash, a NULL buffer or a refused command; as for writing otherwise.
OXL_STATUS _OxlFlswReadFlashData(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 length, UINT32* buffer,
                                 OXL_WRITE_FLASH_CALLBACK callback);
// The whole flash: the read's status; "Not enough space" with *size the
// flash size for a NULL buffer or a smaller *size; 1 for a NULL size.
OXL_STATUS _OxlFlswReadFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* buffer, UINT32* size,
                                  OXL_WRITE_FLASH_CALLBACK callback);
// Erases (through OxlEraseFlashRegion) and writes a region: 0; "Flash image
// is bad" for a NULL or empty image or one past the flash; the first failure.
OXL_STATUS _OxlFlswWriteFlashRegion(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size, UINT32 offset,
                                    OXL_WRITE_FLASH_CALLBACK callback);
// Erases every 4 KiB sector the region touches, in 16 KiB batches 10 ms
// apart: 0; 1 when they run past the flash; "Timeout Error"; 1 for a refused
// command; the flash size's failure.
OXL_STATUS OxlFlswEraseFlashRegion(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 size);
