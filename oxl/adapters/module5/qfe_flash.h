// Flash access of the 40-gigabit module: the window in the register BAR,
// the firmware's NVM module commands under ownership (protected mode), the
// bit-banged and register-driven access of a blank NVM (unprotected mode),
// and modules cut out of a combined image.
#pragma once

#include "oxl/adapters/module5/qfe_type.h"
#include "oxl/device/oxl_adapter.h"

inline constexpr UINT32 QFE_GLNVM_FLASHID = 0xB6104;
inline constexpr UINT32 QFE_GLNVM_FLA_CLOCK = 1u << 0;
inline constexpr UINT32 QFE_GLNVM_FLA_SELECT = 1u << 1;
inline constexpr UINT32 QFE_GLNVM_FLA_DATA_IN = 1u << 2;
inline constexpr UINT32 QFE_GLNVM_FLA_DATA_OUT = 1u << 3;
inline constexpr UINT32 QFE_GLNVM_FLA_REQUEST = 1u << 4;
inline constexpr UINT32 QFE_GLNVM_FLA_GRANT = 1u << 5;
inline constexpr UINT32 QFE_GLNVM_FLA_BUSY = 1u << 30;
inline constexpr UINT32 QFE_GLNVM_FLA_ERASE = 1u << 31;
inline constexpr UINT32 QFE_GLNVM_FLASHCTL = 0xB6120;
inline constexpr UINT32 QFE_GLNVM_FLASHDATA = 0xB6124;
inline constexpr UINT32 QFE_GLNVM_FLASHREAD = 0xB6128;
inline constexpr UINT32 QFE_GLGEN_BAR_CONTROL = 0xBE484;
inline constexpr UINT32 QFE_FLASH_MODULE_MASK = 0x6BFF;
inline constexpr UINT32 QFE_FLASH_PAGE = 4096;

// Takes receive-queue events until the NVM-update event of the module
// pointer, byte offset and length comes: 0; "Admin Queue command failed"
// when none came within 200 s (no-work waits and other queue errors alike
// count 100 ms each) and none is pending.
OXL_STATUS _OxlQfeWaitForNvmUpdateCompletion(OXL_ADAPTER_HANDLE adapter, UINT8 modulePointer, UINT32 offset,
                                             UINT16 length);

// ---- Start-up (bit 30)

// The window's physical address (BAR 0 + 8 or 4 MB) when the BAR control
// shows one or the flash is unprotected, else 0: 0.
OXL_STATUS _OxlQfeStoreFlashAddress(OXL_ADAPTER_HANDLE adapter);
// The access register's pins for the generic serial-flash code: 0.
OXL_STATUS _OxlQfeSetFlashDetectRegisters(OXL_ADAPTER_HANDLE adapter);
// Identifies the part and maps the window (the window's size when the part's
// is unknown or larger): 0; "Flash does not exist" without a window; the
// mapping's failure.
OXL_STATUS _OxlQfeMapAndIdFlash(OXL_ADAPTER_HANDLE adapter);

// ---- Slots

// "Flash does not exist" without a mapped window; 1 for NULL.
OXL_STATUS _OxlQfeGetFlashSize(OXL_ADAPTER_HANDLE adapter, UINT32* size);
// "Flash is not mapped in the memory BAR" without a mapped window; 1 for NULL.
OXL_STATUS _OxlQfeGetFlashChipId(OXL_ADAPTER_HANDLE adapter, UINT16* id);
// NVM ownership outside the unprotected mode ("Admin Queue command failed"
// when refused); nothing to do in it.
OXL_STATUS _OxlQfeAcquireFlashOwnership(OXL_ADAPTER_HANDLE adapter, BOOLEAN write);
OXL_STATUS _OxlQfeReleaseFlashOwnership(OXL_ADAPTER_HANDLE adapter);
// One location: through the window; without one, bit-banged when
// unprotected ("Flash read failed" without the grant), "Not Implemented"
// when protected. 1 for NULL.
OXL_STATUS _OxlQfeReadFlash8(OXL_ADAPTER_HANDLE adapter, UINT32 offset, UINT8* value);
OXL_STATUS _OxlQfeReadFlash16(OXL_ADAPTER_HANDLE adapter, UINT32 offset, UINT16* value);
OXL_STATUS _OxlQfeReadFlash32(OXL_ADAPTER_HANDLE adapter, UINT32 offset, UINT32* value);
// Bit-banged when unprotected ("Flash write failed" without the grant, else
// the write's status); "Not Implemented" when protected.
OXL_STATUS _OxlQfeWriteFlash8(OXL_ADAPTER_HANDLE adapter, UINT32 offset, UINT8 value);
OXL_STATUS _OxlQfeWriteFlash16(OXL_ADAPTER_HANDLE adapter, UINT32 offset, UINT16 value);
OXL_STATUS _OxlQfeWriteFlash32(OXL_ADAPTER_HANDLE adapter, UINT32 offset, UINT32 value);
// The whole flash through the register-driven reads:
//   "Not enough space" with *size the flash's for a NULL or short buffer;
//   "Flash read failed" without a window, or at the first word that fails;
//   1 for a NULL size.
OXL_STATUS _OxlQfeReadFlashImage(OXL_ADAPTER_HANDLE adapter, UINT8* buffer, UINT32* size,
                                 OXL_WRITE_FLASH_CALLBACK progress);
// Whole-flash erase: "Flash write failed" when busy stays set for 400 s.
OXL_STATUS _OxlQfeEraseFlashImage(OXL_ADAPTER_HANDLE adapter);
// Erase, then every byte that is not 0xFF programmed through the flash
// control register: "Flash image is bad" for an image larger than the flash
// (nothing is erased); the erase's failure after ten tries; "Flash read
// failed" when a byte does not complete.
OXL_STATUS _OxlQfeEmpWriteFlashImage(OXL_ADAPTER_HANDLE adapter, UINT8* image, UINT32 size,
                                     OXL_WRITE_FLASH_CALLBACK progress);
BOOLEAN _OxlQfeIsFlashModuleSupported(OXL_ADAPTER_HANDLE adapter, OXL_FLASH_MODULES module);
// 1 for a module without a size or NULL; the shadow-RAM read's failure for
// the free areas, and "Flash image is bad" for a free area larger than the
// flash (the 16 MiB the flash addresses reach when its size is unknown).
OXL_STATUS _OxlQfeGetFlashModuleSize(OXL_ADAPTER_HANDLE adapter, OXL_FLASH_MODULES module, UINT32* size);
// The module inside a combined image, by the image's own pointer word: 1 for
// NULL, an unsupported module, a pointer word the image does not hold or a
// module that runs past its end; the size lookup's failure.
OXL_STATUS _OxlQfeGetModuleFromComboImage(OXL_ADAPTER_HANDLE adapter, OXL_FLASH_MODULES module, UINT8* image,
                                          UINT32 imageSize, UINT8** moduleData, UINT32* moduleSize);
// Up to `size` bytes from `offset` of the module under read ownership (the
// rest of the buffer 0xFF): 0 (also for an offset past the module); 1 for an
// unsupported module; "Flash read failed".
OXL_STATUS _OxlQfeReadFlashModule(OXL_ADAPTER_HANDLE adapter, OXL_FLASH_MODULES module, UINT32 offset,
                                  UINT8* buffer, UINT32 size);
// The module's free area erased (but for the shadow RAM), then the data
// written; a non-zero offset merges the data into the module as read:
//   1 for an unsupported module or a range past the module;
//   "Resource allocation failed"; the read's, erase's or write's failure.
OXL_STATUS _OxlQfeUpdateFlashModule(OXL_ADAPTER_HANDLE adapter, OXL_FLASH_MODULES module, UINT32 offset,
                                    UINT8* buffer, UINT32 size);

// ---- Internal

// The shadow-RAM word that points to the module: 1 for an unsupported one.
OXL_STATUS _OxlQfeGetFlashModulePointer(OXL_ADAPTER_HANDLE adapter, OXL_FLASH_MODULES module, UINT8* pointer);
// Waits while the unprotected flash is busy under the grant (at most 400 s).
BOOLEAN _OxlQfeIsFlashBusy(OXL_ADAPTER_HANDLE adapter);
// "Resource is unavailable" outside the unprotected mode or without the grant.
OXL_STATUS _OxlQfeRequestSerialFlashAccess(OXL_ADAPTER_HANDLE adapter);
OXL_STATUS _OxlQfeReleaseSerialFlashAccess(OXL_ADAPTER_HANDLE adapter);
void _OxlQfeSerialFlashEnableBitInterface(OXL_ADAPTER_STRUCTURE* adapter);
void _OxlQfeSerialFlashDisableBitInterface(OXL_ADAPTER_STRUCTURE* adapter);
// One dword through the flash control and data registers.
OXL_STATUS _OxlQfeEmpReadFlash32(OXL_ADAPTER_HANDLE adapter, UINT32 offset, UINT32* value);
OXL_STATUS _OxlQfeReadFlash(OXL_ADAPTER_HANDLE adapter, UINT32 offset, void* value, OXL_FLASH_ACCESS_LENGTH length);
OXL_STATUS _OxlQfeWriteFlash(OXL_ADAPTER_HANDLE adapter, UINT32 offset, UINT32 value,
                             OXL_FLASH_ACCESS_LENGTH length);
// The data in 4 KB NVM updates under write ownership, each waited for.
OXL_STATUS _OxlQfeWriteFlashModule(OXL_ADAPTER_HANDLE adapter, OXL_FLASH_MODULES module, UINT8* buffer,
                                   UINT32* size);
// The free area the module is staged in, erased by the firmware: "Flash
// write failed" when refused or when its event reports a failure or never
// comes; 1 for a module without an area.
OXL_STATUS _OxlQfeEraseFlashModule(OXL_ADAPTER_HANDLE adapter, OXL_FLASH_MODULES module);

// ---- Present in no slot

OXL_STATUS _OxlQfeWriteFlashAdminq(OXL_ADAPTER_HANDLE adapter);
OXL_STATUS _OxlQfeGetFlashAddress(OXL_ADAPTER_HANDLE adapter, void** mapped, OXL_PHYSICAL_ADDRESS* physical);
OXL_STATUS _OxlQfeGetFlashInfoStructure(OXL_ADAPTER_HANDLE adapter, OXL_FLASH_INFORMATION* info);
OXL_STATUS _OxlQfeGetFlashModuleOffset(OXL_ADAPTER_HANDLE adapter, OXL_FLASH_MODULES module, UINT32* offset);
// Every supported module of modules 0 to 11 cut out of the combined image and
// updated (the shared form leaves the shadow RAM out): the first failure.
OXL_STATUS _OxlQfeWriteFlashImage(OXL_ADAPTER_HANDLE adapter, UINT8* image, UINT32 size,
                                  OXL_WRITE_FLASH_CALLBACK progress);
OXL_STATUS _OxlQfeWriteSharedFlashImage(OXL_ADAPTER_HANDLE adapter, UINT8* image, UINT32 size,
                                        OXL_WRITE_FLASH_CALLBACK progress);
