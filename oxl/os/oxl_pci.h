// PCI and PCI Express configuration access and bus scans.
//
// With the helper driver every access is a driver request; in driverless
// mode reads come from sysfs and writes, still addressed to the driver, do
// nothing (result 0). Full header reads apply the device-id substitution.
// Statuses: 0 success, 1 a bad index, offset, count or NULL output (checked
// before any request), otherwise the failing read's or request's status.
#pragma once

#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_types.h"

inline constexpr UINT8 OXL_PCI_CAPABILITY_PCIX = 0x07;
inline constexpr UINT8 OXL_PCI_CAPABILITY_PCI_EXPRESS = 0x10;

// ---- Conventional space (dwords 0-63)

OXL_STATUS OxlReadPciConfig32(OXL_DEVICE_LOCATION location, UINT32 index, UINT32* value);
// The driver path leaves 0xFFFFFFFF in *value on failure, sysfs leaves 0.
OXL_STATUS _OxlOSReadPciConfig32(const OXL_DEVICE_LOCATION* location, UINT32 index, UINT32* value);
// Keeps only the bytes whose bit n of mask is set.
OXL_STATUS OxlReadPciConfigVariable(OXL_DEVICE_LOCATION location, UINT32 index, UINT32 mask, UINT32* value);
OXL_STATUS OxlWritePciConfig32(OXL_DEVICE_LOCATION location, UINT32 index, UINT32 value);
OXL_STATUS OxlWritePciConfigVariable(OXL_DEVICE_LOCATION location, UINT32 index, UINT8 mask, UINT32 value);
// The 16-bit value at the byte offset (0-255) of the header.
OXL_STATUS _OxlWritePciConfig16(OXL_DEVICE_LOCATION location, UINT32 offset, UINT16 value);
// Dwords 0 to count - 1, stopping at the first failure ("Invalid PCI Slot" for count 0).
OXL_STATUS _OxlOSReadPciConfigSpace(const OXL_DEVICE_LOCATION* location, UINT32 count, UINT32* buffer);
// count (1-64) dwords, zeroed first, then the substitution.
OXL_STATUS _OxlFillPciConfigSpec(const OXL_DEVICE_LOCATION* location, void* buffer, UINT32 count);
OXL_STATUS OxlGetPciDeviceInformation(OXL_DEVICE_LOCATION location, PCI_DEVICE* header, UINT32 count);

// The capability in the image, or NULL; *offset (when given) its offset.
const UINT8* OxlFindPciCapability(const PCI_DEVICE* header, UINT8 id, UINT32* offset);
const UINT8* OxlFindPciExCapability(const PCI_DEVICE* header, UINT8 id, UINT32* offset);
// TRUE when the first 64 dwords list the capability.
BOOLEAN OxlHasPciCapability(const OXL_DEVICE_LOCATION* location, UINT8 id, UINT32* offset);
BOOLEAN OxlIsPcixAdapter(const OXL_DEVICE_LOCATION* location);
// 0 when the PCI Express capability is listed, else "PCI Capability not
// found" or a read's status.
OXL_STATUS OxlIsPciExAdapter(const OXL_DEVICE_LOCATION* location);
// 0 with *offset (when given) the capability's offset; "PCI Capability not
// found"; or a failed read's status.
OXL_STATUS OxlHasPciExCapability(const OXL_DEVICE_LOCATION* location, UINT8 id, UINT32* offset);
BOOLEAN _OxlIsMultiFunctionDevice(const OXL_DEVICE_LOCATION* location);

// ---- Driverless access through sysfs

// 0 with the dword; "Invalid PCI Slot" when the config file cannot be opened
// or does not hold the whole dword.
OXL_STATUS _OxlOSReadPciConfig32Sysfs(const OXL_DEVICE_LOCATION* location, UINT32 index, UINT32* value);
OXL_STATUS _OxlOSReadPciConfigSpaceSysfs(const OXL_DEVICE_LOCATION* location, UINT32 count, UINT32* buffer);
// Lists the sysfs device directory: 0, or "Initialization Failed" (count 0).
OXL_STATUS _OxlReadPciDeviceSysfs(OXL_DEVICE_LOCATION* list, UINT16* count);
// Write 1 or 0 into the function's enable file; 0.
OXL_STATUS _OxlOsPciDeviceEnableSysfs(const OXL_DEVICE_LOCATION* location);
OXL_STATUS _OxlOsPciDeviceDisableSysfs(const OXL_DEVICE_LOCATION* location);

// ---- Extended space (dwords 0-1023, bytes 0-4095)

OXL_STATUS OxlReadPciExConfig32(OXL_DEVICE_LOCATION location, UINT32 index, UINT32* value);
OXL_STATUS _OxlOSReadPciExConfig32(const OXL_DEVICE_LOCATION* location, UINT32 index, UINT32* value);
OXL_STATUS OxlWritePciExConfig32(OXL_DEVICE_LOCATION location, UINT32 index, UINT32 value);
OXL_STATUS OxlReadPciExConfigVariable(OXL_DEVICE_LOCATION location, UINT32 index, UINT32 mask, UINT32* value);
// Mask 15 one dword write, 3 and 12 a 16-bit write of that half, else one
// byte write per set bit; the first failing write's status.
OXL_STATUS OxlWritePciExConfigVariable(OXL_DEVICE_LOCATION location, UINT32 index, UINT8 mask, UINT32 value);
// Range transfers: whole dwords, then the tail byte by byte. 1 when the
// range runs past 4096 bytes (or the buffer is NULL); the first failing
// request's status, the transfer stopping there.
OXL_STATUS OxlReadPciExConfigspace(OXL_DEVICE_LOCATION location, UINT32 offset, UINT32 count, void* buffer);
OXL_STATUS OxlWritePciExConfigSpace(OXL_DEVICE_LOCATION location, UINT32 offset, UINT32 count, const void* buffer);
OXL_STATUS OxlWritePciExConfig8(OXL_DEVICE_LOCATION location, UINT32 offset, UINT8 value);
OXL_STATUS OxlWritePciExConfig16(OXL_DEVICE_LOCATION location, UINT32 offset, UINT16 value);
// count (1-1024) dwords, zeroed first, stopping at the first failure; the
// substitution applies.
OXL_STATUS OxlGetPciExDeviceInformation(OXL_DEVICE_LOCATION location, void* buffer, UINT32 count);
// The memory-mapped configuration base (from the ACPI MCFG table).
OXL_STATUS OxlGetPciExpressBaseAddress(UINT32* base);

// ---- Memory-mapped extended access through the MCFG base: the base
// search's status, 1 for bad arguments, else the mapping's status.

OXL_STATUS _OxlGenericReadPciExConfig32(OXL_DEVICE_LOCATION location, UINT32 index, UINT32* value);
OXL_STATUS _OxlGenericWritePciExConfig32(OXL_DEVICE_LOCATION location, UINT32 index, UINT32 value);
OXL_STATUS _OxlGenericReadPciExConfigSpace(OXL_DEVICE_LOCATION location, UINT32 offset, UINT32 count, void* buffer);
OXL_STATUS _OxlGenericWritePciExConfigSpace(OXL_DEVICE_LOCATION location, UINT32 offset, UINT32 count,
                                            const void* buffer);

// ---- Bus scans

// List (list given, *count its capacity) or count the functions; 0.
OXL_STATUS _OxlReadPciDevice(OXL_DEVICE_LOCATION* list, UINT16* count);
UINT16 _OxlReadPciDeviceCount();
// 1 for a NULL count. List mode: the listing's status, the count unchanged.
// Count mode: *count the number found and "Not enough space" (the normal
// result of counting). Up to 5 attempts while nothing is found.
OXL_STATUS OxlScanPciBus(OXL_DEVICE_LOCATION* list, UINT32* count);
UINT16 _OxlReadPciExDeviceCount();
OXL_STATUS _OxlReadPciExDevice(OXL_DEVICE_LOCATION* list, UINT16* count);
OXL_STATUS OxlScanPciExBus(OXL_DEVICE_LOCATION* list, UINT32* count);
