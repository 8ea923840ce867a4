// Adapter operations with logic of their own around their slot: user event
// callbacks, the reset delay, flash-ownership bookkeeping, answers from the
// record when the module gives none, the EEPROM fallbacks, the software LED
// blink, the offload mode, device DMA memory and the PCI command register.
//
// Unless its line says otherwise an operation answers an invalid handle with
// "Adapter handle is invalid" (0x2001) and an empty slot with "Not
// Implemented" (3); a module's own answer is returned unchanged.
#pragma once

#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_device_types.h"
#include "oxl/os/oxl_time.h"

// Events of OxlRegisterEventCallback.
inline constexpr UINT32 OXL_EVENT_RESET = 0;
inline constexpr UINT32 OXL_EVENT_START = 1;
inline constexpr UINT32 OXL_EVENT_TRANSMIT_UNIT = 2;
inline constexpr UINT32 OXL_EVENT_RECEIVE_UNIT = 3;

// Stores (replacing) the event's callback and context: 0; 1 for a NULL
// callback or an event above 3.
OXL_STATUS OxlRegisterEventCallback(OXL_ADAPTER_HANDLE handle, OXL_TIMER_CALLBACK callback, UINT32 event,
                                    void* context);
// Clears the event's callback: 0; 1 for an event above 3.
OXL_STATUS OxlUnregisterEventCallback(OXL_ADAPTER_HANDLE handle, UINT32 event);
// The milliseconds waited after resets: 0; 1 for an invalid handle.
OXL_STATUS OxlSetResetDelay(OXL_ADAPTER_HANDLE handle, UINT32 milliseconds);

// The slot's status; after success the event's callback (start, transmit
// unit, receive unit) runs with its context.
OXL_STATUS OxlStartAdapter(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlSetTransmitUnit(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
OXL_STATUS OxlSetReceiveUnit(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
// The slot's status; the reset callback runs after success, and the reset
// delay is waited whatever the slot answered.
OXL_STATUS OxlResetAdapter(OXL_ADAPTER_HANDLE handle);
// The slot's status, returned at once when it fails; the reset delay is
// waited only after success.
OXL_STATUS OxlResetPhy(OXL_ADAPTER_HANDLE handle);
// The slot's status; a non-zero reset delay is waited whatever it answered.
OXL_STATUS OxlResetLink(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings, OXL_LINK_STATE* state);

// Flash ownership as the device layer books it (the module's slots do the
// hardware part). Acquiring the kind already held answers 0 without the
// module; acquiring one kind gives up the other first. Else the slot's status,
// the kind booked on 0.
OXL_STATUS OxlAcquireFlashOwnership(OXL_ADAPTER_HANDLE handle, BOOLEAN write);
// 0 without the module when nothing is held; else the slot's status, both
// kinds cleared on 0.
OXL_STATUS OxlReleaseFlashOwnership(OXL_ADAPTER_HANDLE handle);

// Flash queries answered from the flash record when the module answers "Not
// Implemented": 1 for a NULL output; then "Flash does not exist" for the ids
// that mean no flash is fitted (0, 0x9090, 0x9292, 0xE700, 0xFFFF) and 0 for
// any other. OxlGetFlashInfoStructure copies nothing when no flash exists.
OXL_STATUS OxlGetFlashChipId(OXL_ADAPTER_HANDLE handle, UINT16* id);
OXL_STATUS OxlGetFlashSize(OXL_ADAPTER_HANDLE handle, UINT32* size);
OXL_STATUS OxlGetFlashInfoStructure(OXL_ADAPTER_HANDLE handle, OXL_FLASH_INFORMATION* info);

// EEPROM fallbacks when the module answers "Not Implemented":
// Every word written 0xFFFF (going on after a failed word): 0, the first
// failed write's status, or "Not Implemented" when the EEPROM has no words.
OXL_STATUS OxlEraseEepromImage(OXL_ADAPTER_HANDLE handle);
// The LAN address in words 0-2, first byte in the low half: 1 for a NULL
// address; 0 or the first failed word's status (later words are not
// touched); "Not Implemented" for other types (reading SAN answers "The
// adapter does not support this feature").
OXL_STATUS OxlWriteMacAddressToEeprom(OXL_ADAPTER_HANDLE handle, OXL_MAC_ADDRESS_TYPE type, UINT8* address);
OXL_STATUS OxlReadMacAddressFromEeprom(OXL_ADAPTER_HANDLE handle, OXL_MAC_ADDRESS_TYPE type, UINT8* address);
// Word 8 in the high half, word 9 in the low half: 1 for a NULL number; 0 or
// the first failed read's status.
OXL_STATUS OxlReadPartNumber(OXL_ADAPTER_HANDLE handle, UINT32* number);

// The module's blink, else a software blink through OxlToggleAdapterLed:
// toggles every interval (off first) for the seconds asked and ends with the
// LED off: 0; "Not Implemented" (LED off) for seconds or interval 0; 1 for an
// invalid handle.
OXL_STATUS OxlBlinkAdapterLed(OXL_ADAPTER_HANDLE handle, UINT32 seconds, UINT32 intervalMs);

// Enables exactly `mode`: 0 without the module when nothing changes; 1 for an
// invalid handle or a bit the adapter does not support; else the slot's
// status (the enabled set becomes mode on 0, nothing on failure).
OXL_STATUS OxlSetOffloadMode(OXL_ADAPTER_HANDLE handle, OXL_OFFLOAD_CAPABILITIES mode);
// The module's arbiter set-up; on success the DBC offload is added to or
// taken from the enabled set (the rest of the set kept). 1 for an invalid
// handle or a NULL configuration; the slot's failure; else 0.
OXL_STATUS OxlSetHwDceArbiterConfiguration(OXL_ADAPTER_HANDLE handle, BOOLEAN enable, UINT32* configuration);

// Physically contiguous memory the adapter reaches by DMA, with its physical
// address in *physical when given; NULL for a NULL handle or when none is
// left. The caller's file and line go into the debug trail.
void* _OxlAllocateDeviceDmaMemory(OXL_ADAPTER_HANDLE handle, UINT32 bytes, UINT32 alignment,
                                  OXL_PHYSICAL_ADDRESS* physical, const char* file, UINT32 line);
void _OxlFreeDeviceDmaMemory(OXL_ADAPTER_HANDLE handle, void* address, const char* file, UINT32 line);
#define OxlAllocateDeviceDmaMemory(handle, bytes, alignment, physical) \
  _OxlAllocateDeviceDmaMemory((handle), (bytes), (alignment), (physical), __FILE__, __LINE__)
#define OxlFreeDeviceDmaMemory(handle, address) _OxlFreeDeviceDmaMemory((handle), (address), __FILE__, __LINE__)

// Sets memory space and bus master (and I/O space when asked) in the PCI
// command register, clearing nothing: 0; 1 for a NULL location; the failed
// read's status (nothing written) or the failed write's.
OXL_STATUS OxlSetUpCommandRegister(OXL_DEVICE_LOCATION* location, BOOLEAN enableIo);
