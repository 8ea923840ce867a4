// Module 3's windows into the adapter: the accumulated statistics, the
// packet buffers (FIFOs) and descriptor caches, the second generation's
// receive DMA memories, the manufacturing (ULT) data, the part number, the
// MAC address and receive-address slots, the identification LED, the
// thermal sensor and the firmware's health and version.
//
// Statuses are the library's codes; 1 is a bad parameter. "(H)" marks the
// routines that answer "Adapter handle is invalid" for an invalid handle.
#pragma once

#include "oxl/adapters/module3/oxl_zorbe_adapter.h"
#include "oxl/device/oxl_device_types.h"

// ---- Statistics

// The counters added into HwStats, then the 1600 bytes copied: 0; "Not
// enough space" for a smaller buffer (checked first, nothing counted); 1
// for a NULL buffer. (H)
OXL_STATUS _OxlZorbeGetAdapterStatistics(OXL_ADAPTER_HANDLE handle, void* buffer, UINT32 size);
// The same with the first generation's registers and corrections.
OXL_STATUS _OxlZorbeQxaGetAdapterStatistics(OXL_ADAPTER_HANDLE handle, void* buffer, UINT32 size);
// The hardware counters read (so cleared), then HwStats zeroed: 0. (H)
OXL_STATUS _OxlZorbeClearAdapterStatistics(OXL_ADAPTER_HANDLE handle);

// ---- Packet buffers

// Receive then transmit buffer, in bytes; 0 without a record.
UINT32 _OxlZorbeGetFifoSize(OXL_ADAPTER_HANDLE handle);
// The dword range [*first, *end) of a buffer: 0; "Not Implemented" for the
// management buffers; 1 for a NULL output or no record.
OXL_STATUS _OxlZorbeGetFifoRange(OXL_ADAPTER_HANDLE handle, OXL_FIFO_TYPE type, UINT32* first, UINT32* end);
// One dword of the packet-buffer space through its line registers: 0; 1 for
// an invalid handle, a NULL value or an offset past both buffers (nothing
// touched).
OXL_STATUS _OxlZorbeReadFifo32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 rxLineBytes, UINT32 txLineBytes,
                               UINT32* value);
OXL_STATUS _OxlZorbeWriteFifo32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 rxLineBytes, UINT32 txLineBytes,
                                UINT32 value);
OXL_STATUS _OxlZorbeQxaReadFifo32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32* value);
OXL_STATUS _OxlZorbeQxaWriteFifo32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 value);
OXL_STATUS _OxlZorbeQxbReadFifo32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32* value);
OXL_STATUS _OxlZorbeQxbWriteFifo32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 value);

// ---- Descriptor caches and receive DMA memories

// Receive then transmit cache, in bytes; 0 without a record.
UINT32 _OxlZorbeGetDescriptorCacheSize(OXL_ADAPTER_HANDLE handle);
// The dword range of a cache: 0; 1 for a NULL output or no record.
OXL_STATUS _OxlZorbeGetDescriptorCacheRange(OXL_ADAPTER_HANDLE handle, OXL_DESCRIPTOR_CACHE_TYPE type, UINT32* first,
                                            UINT32* end);
// One dword of the cache space: 0; 1 for an invalid handle, a NULL value or
// an index past both caches (nothing touched). A poll that runs out still
// reads the data.
OXL_STATUS _OxlQxaReadDescriptorCache32(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32* value);
OXL_STATUS _OxlQxbReadDescriptorCache32(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32* value);
// The dwords of a receive DMA memory (0 for types without one).
UINT32 _OxlQxbGetReceiveDmaMemorySize(OXL_ADAPTER_HANDLE handle, UINT32 type);
// The dword read; 0 for an index past the memory.
UINT32 _OxlQxbReadReceiveDmaMemory(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32 type);

// ---- Identification

// Raw and fields filled: 0 with Valid set; "Not Implemented" when the raw
// value is 0 or the year lies outside 6..12. 1 for a NULL record.
OXL_STATUS _OxlZorbeGetUltData(OXL_ADAPTER_HANDLE handle, OXL_ULT_DATA* data);
OXL_STATUS _OxlZorbeQxbGetUltData(OXL_ADAPTER_HANDLE handle, OXL_ULT_DATA* data);
// The new MaxPacketSize: the generation's largest, capped by the largest
// contiguous allocation.
UINT32 _OxlZorbeCalculateMaxPacketSize(OXL_ADAPTER_HANDLE handle);
// 0; 1 for NULL; "Failed to read EEPROM or EEPROM image." when the NVM has
// no number or cannot be read. (H)
OXL_STATUS _OxlZorbeReadPartNumber(OXL_ADAPTER_HANDLE handle, UINT32* number);
// The text into a buffer of *size bytes: 0; 1 for a NULL size; "Not
// Implemented"; "Not enough space" with *size set to the bytes the text
// needs (terminator included); "Failed to read EEPROM or EEPROM image.". (H)
OXL_STATUS _OxlZorbeReadPartNumberString(OXL_ADAPTER_HANDLE handle, CHAR* text, UINT32* size);
// The layer's answer; 1 for NULL. (H)
OXL_STATUS _OxlZorbeReadAdapterMacAddress(OXL_ADAPTER_HANDLE handle, UINT8* address);
UINT32 _OxlZorbeGetNumberOfRarEntries(OXL_ADAPTER_HANDLE handle);
// The address into receive-address slot `index` (pool 0, enabled): 0; 1 for
// an index not below the slot count or a NULL address.
OXL_STATUS _OxlZorbeSetMacAddress(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT8* address);

// ---- LED, thermal sensor, firmware

// LED 2 on or off: 0.
OXL_STATUS _OxlZorbeToggleAdapterLed(OXL_ADAPTER_HANDLE handle, BOOLEAN on);
// Toggles every intervalMs for `seconds` (at most 0xFFFFFFFF ms in all),
// then switches the LED off and puts the LED control register back: the
// switch-off's status.
OXL_STATUS _OxlZorbeBlinkAdapterLed(OXL_ADAPTER_HANDLE handle, UINT32 seconds, UINT32 intervalMs);
// A blink's length in milliseconds: seconds × 1000, held to 0xFFFFFFFF.
UINT32 _OxlZorbeBlinkMilliseconds(UINT32 seconds);
// 0 when the layer read its sensors, else "Not Implemented". The record is
// left as it is.
OXL_STATUS _OxlZorbeReadThermalData(OXL_ADAPTER_HANDLE handle, OXL_THERMAL_DATA* data);
// FWSM bit 0 with STATUS bit 20: 0.
OXL_STATUS _OxlZorbeCheckOverheating(OXL_ADAPTER_HANDLE handle, BOOLEAN* overheated);
// FWSM bit 15: 0 with valid or invalid; the failed read's status; 1 for NULL.
OXL_STATUS _OxlQxdGetFirmwareStatus(OXL_ADAPTER_HANDLE handle, OXL_FIRMWARE_STATUS* status);
// "DATE:a-b-c REV:d.e" (at most 28 characters) from the firmware module the
// NVM's word 0x0F points at: 0; "EEPROM image is bad" when that word is 0
// or 0xFFFF (no module, nothing read from the flash); or the failing NVM or
// flash read's status.
OXL_STATUS _OxlZorbeGetFirmwareVersion(OXL_ADAPTER_HANDLE handle, CHAR* version);

inline constexpr size_t ZORBE_FIRMWARE_VERSION_SIZE = sizeof("DATE:255-255-255 REV:255.255");
