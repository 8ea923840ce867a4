// The SMBIOS reader: finds the 2.x entry point (through the EFI system-table
// file, else in the BIOS area), copies the structure table out of physical
// memory read-only, and walks it for the BIOS information (type 0), the
// firmware extension's version (type 131) and the firmware status record
// that the "$QZR" group (type 14) names.
//
// Copies are heap blocks from malloc that the caller frees with free().
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kSmBiosWalkEnd = 0xFFFFFFFF;
inline constexpr int kStatusSmBiosNotFound = 7;
// The BIOS area scanned when the EFI system table names no SMBIOS entry point.
inline constexpr uint32_t kBiosAreaStart = 0xF0000;
inline constexpr uint32_t kBiosAreaEnd = 0x100000;
// How far past the address the EFI system table gives the entry point is searched.
inline constexpr uint32_t kEfiScanLength = 0x10000;
inline constexpr unsigned kSmBiosEntryPointLength = 31;

enum SmBiosType : uint8_t {
  SMBIOS_TYPE_BIOS = 0,
  SMBIOS_TYPE_GROUP = 14,
  SMBIOS_TYPE_EXTENSION = 131,
  SMBIOS_TYPE_END = 127,
};

// Field selector of GetSmBiosData for type 0 (type 131 ignores it).
enum _TYPEX_FIELDS : uint32_t {
  SMBIOS_BIOS_VENDOR = 0,
  SMBIOS_BIOS_VERSION = 1,
  SMBIOS_BIOS_RELEASE_DATE = 2,
  SMBIOS_EXTENSION_VERSION = 3,
};

// A copy of physical memory [start, end) through a read-only mapping of
// /dev/mem; null when start >= end or anything fails.
uint8_t* SmBiosMemMap(uint32_t start, uint32_t end);
// Finds "_SM_" in [start, end) (the whole 31-byte entry point inside the
// range) and copies the structure table it names; *tableLength its length.
// With print, lists the entry point. Null when there is none.
uint8_t* ScanSmBiosTableEntryPoint(uint32_t start, uint32_t end, uint16_t* tableLength, int print);
// The same from the address the EFI system table gives, else from the BIOS area.
uint8_t* smBiosGetSmTableFromEFI(uint16_t* tableLength, int print);

// The next structure of the table: a non-null tableStart starts a walk,
// null continues it. *type and *formattedLength come in as the previous
// structure's (0 at the start) and go out as this one's, *totalLength
// likewise with the string set included.
//   0 a structure; 0xFFFFFFFF none, a null out, or a structure that does
//   not lie within the table's tableLength bytes.
uint32_t GetNextTableType(const uint8_t* tableStart, uint8_t* type, const uint8_t** structure, uint32_t* totalLength,
                          uint32_t* formattedLength, uint16_t tableLength);

// A type-0 text (vendor, BIOS version, release date) or the type-131
// version into text.
//   0 found; 3 null text or size 0; 7 no table, or the field not found.
int GetSmBiosData(uint32_t type, uint32_t field, char* text, size_t size);
// The selected string of a type-0 structure (both lengths above 21) into
// text when it fits with its NUL: the bytes written with the NUL, else 0.
uint32_t GetSmBiosTableType0Data(const uint8_t* structure, uint32_t totalLength, uint32_t formattedLength,
                                 uint32_t selector, char* text, size_t size);
// "major.minor.hotfix.build" (the build with four digits) of a type-131
// structure signed "Solv", cut to size - 1 characters: its length, else 0.
uint32_t GetSmBiosTableType131Data(const uint8_t* structure, uint32_t totalLength, uint32_t formattedLength,
                                   uint32_t selector, char* text, size_t size);
// The member type (byte 5) of a type-14 structure named "$QZR"; else 0xFFFFFFFF.
uint32_t GetSmBiosTableType14QorFwstsData(const uint8_t* structure, uint32_t totalLength);
// The six firmware status registers of the "QZR1" entry of the record the
// "$QZR" group names, into out (24 bytes).
//   0; 3 null out or size 0; 7 no table, no group or no such entry.
int GetFwStsFromSmBios(uint8_t* out, size_t size);
