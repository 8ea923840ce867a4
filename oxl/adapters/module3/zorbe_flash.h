// Module 3's flash: the bit-banged and FLSW register set-up, mapping and
// identification of the flash behind the window, the flash queries, write
// enable, the fourth generation's register-set erase, programming mode,
// protected slots and firmware version, and the flash modules of the third
// and fourth generations (offsets, sizes, reads, replacement, combo images,
// protected and shared image writes).
//
// Statuses are the library's codes (oxl/os/oxl_status.h); 1 is a bad
// parameter.
#pragma once

#include "oxl/adapters/module3/zorbe/zorbe_type.h"
#include "oxl/device/oxl_adapter.h"

// Flash registers of the family.
inline constexpr OXL_REGISTER ZORBE_FLOP = 0x1013C;
inline constexpr OXL_REGISTER ZORBE_FLASH_WINDOW_CONTROL = 0x110F4;      // qxb and qxc
inline constexpr OXL_REGISTER ZORBE_FLASH_WINDOW_CONTROL_QXD = 0x11048;  // qxd
inline constexpr OXL_REGISTER ZORBE_FLFWUPDATE = 0x15F54;
inline constexpr OXL_REGISTER ZORBE_SRAMREL = 0x10210;
// How much of the window is probed for the chip's identification.
inline constexpr UINT32 ZORBE_FLASH_PROBE_BYTES = 0x5555;

// FLA as the flash code reads it.
struct ZorbeFla {
  UINT32 raw;
  static constexpr UINT32 kSck = 1u << 0;
  static constexpr UINT32 kCs = 1u << 1;
  static constexpr UINT32 kSi = 1u << 2;
  static constexpr UINT32 kSo = 1u << 3;
  static constexpr UINT32 kSoPosition = 3;
  static constexpr UINT32 kRequest = 1u << 4;
  static constexpr UINT32 kGrant = 1u << 5;
  static constexpr UINT32 kBusy = 1u << 30;
  static constexpr UINT32 kDeviceErase = 1u << 31;
  constexpr bool granted() const { return (raw & kGrant) != 0; }
  constexpr bool protectedFlash() const { return (raw >> 6 & 1) != 0; }
  constexpr UINT32 sizeCodeLow() const { return raw >> 12 & 7; }
  constexpr UINT32 sizeCodeHigh() const { return raw >> 17 & 7; }
  constexpr bool busy() const { return (raw & kBusy) != 0; }
};

// FLFWUPDATE: the firmware's module update.
struct ZorbeFlFwUpdate {
  UINT32 raw;
  static constexpr UINT32 kModuleMask = 0xFFFF;
  static constexpr UINT32 kStart = 1u << 31;
  constexpr bool done() const { return (raw >> 29 & 1) != 0; }
  constexpr bool failed() const { return (raw >> 30 & 1) != 0; }
};

// ---- Bring-up

// The bit-banged interface on FLA (SCK 1, CS 2, SI 4, SO 8 at bit 3) with
// this module's enable and disable hooks.
void _OxlZorbeSetFlashDetectRegisters(OXL_ADAPTER_STRUCTURE* adapter);
// The FLSW registers on the fourth generation; cleared on the others.
void _OxlZorbeSetFlswFlashRegisters(OXL_ADAPTER_STRUCTURE* adapter);
// Requests the pins (waiting for the grant, but going on without it), then
// chip select high, data in and clock low; the disable drops the request.
void _OxlZorbeSerialFlashEnableBitInterface(OXL_ADAPTER_STRUCTURE* adapter);
void _OxlZorbeSerialFlashDisableBitInterface(OXL_ADAPTER_STRUCTURE* adapter);
// FLOP from the chip's erase opcodes, written only when it changes.
void _OxlZorbeSetFlashOpcodesInRegisterSet(OXL_ADAPTER_STRUCTURE* adapter);
// The window's size the adapter decodes; 0 when it decodes none (a
// fourth-generation size code that leaves nothing after the reserved part).
UINT32 _OxlZorbeGetFlashWindowSize(OXL_ADAPTER_STRUCTURE* adapter);
// Maps and identifies the flash:
//   0 once mapped (or, fourth generation protected, sized), also when no
//   chip answered (the record then says no flash);
//   "Flash does not exist" without the map flag, without a window address,
//   or when the adapter decodes no window (nothing mapped, the record says
//   no flash); the probe mapping's failure.
OXL_STATUS _OxlZorbeMapAndIdFlash(OXL_ADAPTER_STRUCTURE* adapter);
// The protected flash's id 0xFAFA and its size from FLA's size codes: 0.
OXL_STATUS _OxlQxdGetSecuredFlashId(OXL_ADAPTER_STRUCTURE* adapter);
// In protected mode, the FLSW driver and the fourth generation's module
// slots; otherwise nothing changes.
void _OxlQxdInitFlashFunctions(OXL_ADAPTER_STRUCTURE* adapter);

// ---- Queries and switches

// After the mapping: the record's answer and the chip-id check's status
// ("Flash does not exist" for the no-flash ids); 1 for NULL.
OXL_STATUS _OxlZorbeGetFlashChipId(OXL_ADAPTER_HANDLE handle, UINT16* id);
OXL_STATUS _OxlZorbeGetFlashSize(OXL_ADAPTER_HANDLE handle, UINT32* size);
OXL_STATUS _OxlZorbeGetFlashInfoStructure(OXL_ADAPTER_HANDLE handle, OXL_FLASH_INFORMATION* info);
// The mapped and physical addresses: 0; "Adapter handle is invalid"; 1 for
// a NULL virtual-address output; "Flash does not exist" when nothing is
// mapped or identified.
OXL_STATUS _OxlZorbeGetFlashAddress(OXL_ADAPTER_HANDLE handle, void** mapped, OXL_PHYSICAL_ADDRESS* physical);
// EEC bits 5:4 to 10 (enable) or 01 (disable): 0.
OXL_STATUS _OxlZorbeEnableFlashWrites(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlZorbeDisableFlashWrites(OXL_ADAPTER_HANDLE handle);
// Device erase through FLA, polled 1 ms apart up to 100000 times with EEC's
// write field cleared: 0; "Flash write failed" when busy never clears. EEC
// is restored either way.
OXL_STATUS _OxlZorbeRegisterSetEraseFlashImage(OXL_ADAPTER_HANDLE handle);
// No NVM present (EEC bit 8): no flash; FLA bit 6: protected; else unprotected.
OXL_FLASH_MODE _OxlQxdGetFlashProgrammingMode(OXL_ADAPTER_HANDLE handle);
// "REV:%d.%d" from the flash word at the firmware image + 0x290: 0; "Flash
// does not exist" without flash; the offset's or the read's failure.
OXL_STATUS _OxlQxdGetFirmwareVersion(OXL_ADAPTER_HANDLE handle, CHAR* version);

// ---- Flash modules (third generation, fourth in protected mode)

// Modules 0, 7, 9, 10 and 13.
BOOLEAN _OxlQxcIsFlashModuleSupported(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module);
BOOLEAN _OxlQxdIsFlashModuleSupported(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module);
// The module's pointer word (1 for a module without one).
UINT16 _OxlQxcGetFlashModulePointer(OXL_FLASH_MODULES module);
UINT16 _OxlQxdGetFlashModulePointer(OXL_FLASH_MODULES module);
// The module's byte offset: 0; "Pointers in Shadow RAM are corrupted" (qxc:
// pointer 0 or 0xFFFF; qxd: 0xFFFF); the NVM read's failure; 1 for a
// module without a place.
OXL_STATUS _OxlQxcGetFlashModuleOffset(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32* offset);
OXL_STATUS _OxlQxdGetFlashModuleOffset(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32* offset);
// The module's size: 0; "Pointers in Shadow RAM are corrupted" for a qxd
// free-area size word of 0 or 0xFFFF; the offset's (qxc option ROM) or the
// flash size's (qxd) failure; 1 for an unsupported module or NULL.
OXL_STATUS _OxlQxcGetFlashModuleSize(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32* size);
OXL_STATUS _OxlQxdGetFlashModuleSize(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32* size);
// The firmware's update id of a module (0xFFFF for none).
UINT16 _OxlQxdGetModuleId(OXL_FLASH_MODULES module);
// `size` bytes of the module from `offset` (0xFF past the module's end):
//   0; 1 for an unsupported module, a failed size query, an offset at or
//   past the module's end or a read past the flash; the offset's failure;
//   the read ownership's failure; "Flash read failed".
OXL_STATUS _OxlQxcReadFlashModule(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32 offset, UINT8* buffer,
                                  UINT32 size);
OXL_STATUS _OxlQxdReadFlashModule(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32 offset, UINT8* buffer,
                                  UINT32 size);
// Replaces a module. qxc: written to the free area (the option ROM in
// place), then the module's and the free area's pointers swapped. qxd: the
// firmware installs it from the free area after authenticating it.
//   0; 1 for an unsupported module, NULL or a size of 0; "Flash device is
//   too small for this image" (nothing written); the offsets', sizes',
//   writes' and checksum's failures; qxd: "Current firmware authentication
//   failed - try performing full power cycle", "FLASH image authentication
//   failed", "Firmware authentication timeout".
OXL_STATUS _OxlQxcWriteFlashModule(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT8* buffer, UINT32* size);
OXL_STATUS _OxlQxdWriteFlashModule(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT8* buffer, UINT32* size);
// The module with `size` bytes replaced from `offset`: 0; 1 for an
// unsupported module or bytes past the module; the size query's, the
// module read's or write's failure; "Resource allocation failed".
OXL_STATUS _OxlQxcUpdateFlashModule(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32 offset, UINT8* buffer,
                                    UINT32 size);
OXL_STATUS _OxlQxdUpdateFlashModule(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32 offset, UINT8* buffer,
                                    UINT32 size);
// Where a module lies in a combo image (a pointer into it, no copy) and its
// size: 0; "Flash region empty" for an empty pointer (qxd option ROM: image
// byte 33 bit 3); "Flash image is bad" for an image too small or a module
// past its end; the size query's failure; 1 for NULL or an unsupported module.
OXL_STATUS _OxlQxcGetModuleFromComboImage(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT8* image,
                                          UINT32 imageSize, UINT8** moduleData, UINT32* moduleSize);
OXL_STATUS _OxlQxdGetModuleFromComboImage(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT8* image,
                                          UINT32 imageSize, UINT8** moduleData, UINT32* moduleSize);
// The combo image's modules 1 to 11 one by one (empty ones skipped), with
// progress 0, then 100 × module / 12 after each: the last module's status.
OXL_STATUS _OxlQxcWriteProtectedFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size,
                                           OXL_WRITE_FLASH_CALLBACK progress);
OXL_STATUS _OxlQxdWriteProtectedFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size,
                                           OXL_WRITE_FLASH_CALLBACK progress);
// The modules, then the image's shadow RAM as an NVM image keeping the
// device's addresses and firmware pointers (qxd: and its free-area words);
// qxc with a corrupted firmware pointer hands the whole image to the
// library's shared writer; qxd unprotected writes the image whole.
OXL_STATUS _OxlQxcWriteSharedFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size,
                                        OXL_WRITE_FLASH_CALLBACK progress);
OXL_STATUS _OxlQxdWriteSharedFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size,
                                        OXL_WRITE_FLASH_CALLBACK progress);
