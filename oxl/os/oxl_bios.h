// Searches for the firmware's tables in low physical memory: the PCI
// interrupt routing table, the SMBIOS entry point, the ACPI root pointer
// with its MCFG and ASF! tables, and the iSCSI boot firmware table. Every
// read maps, copies and unmaps, so it works in every access mode; a failed
// mapping ends a search as "not found".
#pragma once

#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_types.h"

inline constexpr OXL_PHYSICAL_ADDRESS OXL_BIOS_AREA = 0xE0000;
inline constexpr UINT32 OXL_BIOS_AREA_SIZE = 0x20000;
inline constexpr UINT32 OXL_SMBIOS_ENTRY_SIZE = 31;
inline constexpr UINT32 OXL_IBFT_SIZE = 470;

extern UINT8 Global_AcpiMcfgBaseAddrValid;
extern UINT32 Global_AcpiMcfgBaseAddress;

// The u32 at a mapped address; 0 for NULL.
UINT32 _OxlReadMemoryAddress32(const void* mapped);
// A valid "$PIR" table within the mapped window at 0xE0000, or NULL.
const void* _OxlFindIrqRoutingTable(const void* window);
// Copies the routing table: 0 with *length its size; "Not enough space"
// with *length its size when the buffer is shorter; 1 for a NULL length or
// buffer; "Not Implemented" when there is none; "Resource allocation
// failed"; or the mapping's status.
OXL_STATUS OxlGetPciIrqRoutingTable(void* buffer, UINT32* length);
// Physical address of "_SM_" in 0xE0000-0xFFFFF, or 0.
OXL_PHYSICAL_ADDRESS _OxlFindSmbiosStructureTable();
// Copies the 31-byte entry point and the structure table: 0; "Not
// Implemented" without an entry point; 1 for a NULL entry buffer or a table
// buffer without a length; "Not enough space" with *length the table's
// length (also with only a length given); or a mapping's status.
OXL_STATUS OxlGetSmbiosTables(void* entry, void* table, UINT32* length);
// Physical address of "RSD PTR " in [start, start + 0x20000), or 0.
OXL_PHYSICAL_ADDRESS _OxlFindRsdPtrStructureTable(OXL_PHYSICAL_ADDRESS start);
// The MCFG base (low 32 bits) found through the RSDT, or 0. An RSDT whose
// length is above 64 KiB has no entries (nothing of it is copied).
UINT32 _OxlGetAcpiMcfgBaseAddress(OXL_PHYSICAL_ADDRESS start);
// Physical address of the ASF! table (its length into *length), or 0; the
// same walk.
OXL_PHYSICAL_ADDRESS _OxlGetAcpiAsfBaseAddress(UINT32* length, OXL_PHYSICAL_ADDRESS start);
// 0 when the RSDP and MCFG (or ASF!) are found; "RSDP BIOS Table was not
// found"; "ACPI BIOS Table was not found".
OXL_STATUS OxlTestBiosPciE();
OXL_STATUS OxlTestBiosAcpi();
// The function's configuration address in memory-mapped configuration
// space: 0, or "ACPI BIOS Table was not found". The base is searched once.
OXL_STATUS _OxlGetPciExpressBaseAddress(OXL_DEVICE_LOCATION location, UINT32* address);
// A matching iBFT in the chunk at physical (not within its last 470 bytes), or 0.
OXL_PHYSICAL_ADDRESS _OxlScanMemoryForIscsiTable(OXL_PHYSICAL_ADDRESS physical, UINT32 size);
OXL_PHYSICAL_ADDRESS _OxlFindIscsiIbftTable();
// TRUE when the iBFT names the function as one of its two NICs.
BOOLEAN OxlIsAdapterIscsiBoot(const OXL_DEVICE_LOCATION* location);
