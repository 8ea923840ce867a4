// Module 0's flash: finding, mapping and identifying the flash, its
// getters and the chipset LAN's flash slots over the hardware layer.
//
// Statuses: 0; "Flash does not exist" for no flash, a flash not mapped by
// the open's flags, an unknown id (0x0000, 0x9090, 0x9292, 0xE700, 0xFFFF)
// and a chipset flash region whose limit is below its base; the mapping's
// own failure; "Adapter handle is invalid"; 1 for a NULL pointer or bad
// handle where the slot says so; "Flash read failed"/"Flash write failed"
// for a failing hardware-layer flash call.
#pragma once

#include "oxl/device/oxl_adapter.h"

// FlashAddress from the device's BARs (and, type 68 and up, FlashId).
OXL_STATUS _OxlGxmDetectFlash(OXL_ADAPTER_STRUCTURE* adapter, OXL_DEVICE* device);
// Maps and identifies once; later calls return at once while mapped. Type
// 68 keeps no mapping and identifies again while its size is 0.
OXL_STATUS _OxlGxmMapAndIdFlash(OXL_ADAPTER_STRUCTURE* adapter);
// TRUE when the NVM's checksum holds (the on-board NVM flash of types
// 30-31: EECD bit 8).
BOOLEAN _OxlGxmIsEepromValid(OXL_ADAPTER_STRUCTURE* adapter);
// The flash size the NVM allows, in bytes (0x10000 for an invalid NVM).
UINT32 _OxlGxmGetEepromFlashSize(OXL_ADAPTER_HANDLE handle);

OXL_STATUS _OxlGxmGetFlashChipId(OXL_ADAPTER_HANDLE handle, UINT16* id);
OXL_STATUS _OxlGxmGetFlashSize(OXL_ADAPTER_HANDLE handle, UINT32* size);
OXL_STATUS _OxlGxmGetFlashInfoStructure(OXL_ADAPTER_HANDLE handle, OXL_FLASH_INFORMATION* info);
OXL_STATUS OxlGxmGetFlashAddress(OXL_ADAPTER_HANDLE handle, void** mapped, OXL_PHYSICAL_ADDRESS* physical);

// The chipset LAN's flash slots, by byte offset in the GbE region.
OXL_STATUS _OxlWexaReadFlash8(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8* value);
OXL_STATUS _OxlWexaReadFlash16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16* value);
OXL_STATUS _OxlWexaReadFlash32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32* value);
OXL_STATUS _OxlWexaWriteFlash8(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8 value);
OXL_STATUS _OxlWexaWriteFlash16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16 value);
OXL_STATUS _OxlWexaWriteFlash32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 value);
// Both NVM banks; "Flash write failed" when a bank erase fails.
OXL_STATUS _OxlWexaEraseFlashImage(OXL_ADAPTER_HANDLE handle);
// The NVM banks the region covers (1 for a region beyond the flash);
// "Flash write failed" when a bank erase fails.
OXL_STATUS _OxlWexaEraseFlashRegion(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 size);

// The on-board NVM flash of type 30: "Flash write failed" for the shared,
// protected flash; the register set's whole-part erase (3 s) for the parts
// that have one; otherwise the generic serial erase's status. 1 for a bad
// handle. (The fill gives type 30 the serial erase.)
OXL_STATUS _OxlGxmQuarroEraseFlashImage(OXL_ADAPTER_HANDLE handle);
// Type 31: all but the first 8 KiB; "Flash does not exist" for a flash of
// 8 KiB or less; else the sector-range erase's status.
OXL_STATUS _OxlGxmDunmarEraseFlashImage(OXL_ADAPTER_HANDLE handle);
