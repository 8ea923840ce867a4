// The flash of the flash-less family's type 68 when a flash is fitted: its
// slots by programming mode, its modules (the active shadow-RAM bank, the
// option ROM, the firmware and the free provisioning area) on the adapter
// and in image files, the protected region, the NVM ownership, and the
// writers: the whole-part erase and image write, the module updates with the
// hardware's authenticated firmware update, the shared image write and the
// protected-mode verifier.
//
// Statuses (type 3, facility 10) unless a line says otherwise: 0; 1 for a
// bad argument or an unsupported module; "Timeout Error"; "Adapter handle is
// invalid"; "Flash image is bad" for an image too short for a position it
// names, or a module, pointer or offset + size past its end; "Flash read
// failed"; "Flash write failed" for a firmware write the hardware did not
// take; "Resource allocation failed"; "Flash region protected"; "Flash
// region empty"; "Pointers in Shadow RAM are corrupted" for pointer or size
// words of 0 or 0xFFFF or a firmware pointer below the option ROM; the three
// authentication statuses; "Flash device is too small for this image".
#pragma once

#include "oxl/device/oxl_adapter.h"

// Byte positions of the layout.
inline constexpr UINT32 GXM_QEBF_BANK_SIZE = 0x1000;
inline constexpr UINT32 GXM_QEBF_OPTION_ROM_START = 0x2000;
inline constexpr UINT32 GXM_QEBF_OPTION_ROM_FLASH = 0x100000;  // flashes larger than this hold one

// ---- Slots and geometry

// Fills the flash slots of a type-68 adapter by the mode it reports now.
void _OxlQebfInitFlashFunctions(OXL_ADAPTER_STRUCTURE* adapter);
// Puts the slots the flash set-up fills back from `chosen` into `table`.
void _OxlQebfKeepFlashFunctions(OXL_NDI_FUNCTION_TABLE& table, const OXL_NDI_FUNCTION_TABLE& chosen);
OXL_FLASH_MODE _OxlQebfGetFlashProgrammingMode(OXL_ADAPTER_HANDLE handle);
BOOLEAN _OxlQebfIsFlashModuleSupported(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module);
// The NVM word holding the module's pointer.
OXL_STATUS _OxlQebfGetFlashModulePointer(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT8* word);
OXL_STATUS _OxlQebfGetFlashModuleSize(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32* size);
OXL_STATUS _OxlQebfGetFlashModuleSizeFromBuffer(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT8* image,
                                                UINT32 imageSize, UINT32* size);
OXL_STATUS _OxlQebfGetFlashModuleOffset(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32* offset);
OXL_STATUS _OxlQebfGetFlashModuleOffsetFromBuffer(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT8* image,
                                                  UINT32 imageSize, UINT32* offset);
// *moduleStart points into the combo image (NULL on failure).
OXL_STATUS _OxlQebfGetModuleFromComboImage(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT8* image,
                                           UINT32 imageSize, UINT8** moduleStart, UINT32* moduleSize);
// The buffer is 0xFF past the module's end.
OXL_STATUS _OxlQebfReadFlashModule(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32 offset, UINT8* buffer,
                                   UINT32 size);
// Below 0x2000, or overlapping the running firmware (or not knowing where
// it is): TRUE.
BOOLEAN _OxlQebfIsFlashRegionProtected(OXL_ADAPTER_HANDLE handle, UINT32 start, UINT32 size);
// Reading needs nothing; writing takes the NVM claim, 10 tries 800 ms apart.
OXL_STATUS _OxlQebfAcquireFlashOwnership(OXL_ADAPTER_HANDLE handle, BOOLEAN write);
OXL_STATUS _OxlQebfReleaseFlashOwnership(OXL_ADAPTER_HANDLE handle);
// Every gigabit MAC: 0, *start left as it is.
OXL_STATUS _OxlGxmGetFlashVerifyStartOffset(OXL_ADAPTER_HANDLE handle, UINT32* start);

// ---- Writers

// Module 9 goes to the free area and is authenticated by the hardware.
OXL_STATUS _OxlQebfWriteFlashModule(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32 offset,
                                    UINT8* buffer, UINT32* size);
// `offset` is a position inside the module; an empty module in the image
// is success with nothing written.
OXL_STATUS _OxlQebfUpdateFlashModule(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32 offset,
                                     UINT8* image, UINT32 imageSize);
OXL_STATUS _OxlQebfWriteFlashRegionWithProtectionCheck(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size,
                                                       UINT32 offset, OXL_WRITE_FLASH_CALLBACK callback);
// The adapter's LAN address into the image's first six bytes (an all-0x00
// or all-0xFF address leaves them).
OXL_STATUS _OxlQebfProtectMacAddress(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 imageSize);
OXL_STATUS _OxlQebfWriteFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size,
                                   OXL_WRITE_FLASH_CALLBACK callback);
// Option ROM and firmware one by one: progress 0, 30, 70 (firmware first
// when the image's option ROM is the larger: 0, 40, 70).
OXL_STATUS _OxlQebfWriteProtectedFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size,
                                            OXL_WRITE_FLASH_CALLBACK callback);
// The image through the flash image slot; in protected mode then its
// shadow-RAM bank into the NVM, the pointer words 0x10, 0x40 and 0x41 kept
// as the adapter has them.
OXL_STATUS _OxlQebfWriteSharedFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size,
                                         OXL_WRITE_FLASH_CALLBACK callback);
// The device erase through FLSW, retried with the arbitration bit cleared,
// else the bit-banged erase.
OXL_STATUS _OxlQebfEraseFlashImage(OXL_ADAPTER_HANDLE handle);
// Shadow RAM (identity words left out), option ROM and firmware against the
// image; 1 for a content or option-ROM size mismatch, *failOffset the place.
OXL_STATUS _OxlVerifyFlashQebf(OXL_ADAPTER_HANDLE handle, UINT32 start, UINT8* image, UINT32 size,
                               UINT32* failOffset, OXL_WRITE_FLASH_CALLBACK callback);
