// The branding lookup: a device's PCI ids matched against a module's table
// of product names, and the copy of the name into the caller's buffer.
#pragma once

#include "oxl/device/oxl_adapter.h"
#include "oxl/os/oxl_ids.h"
#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_types.h"

// One row of a branding table. Vendor and device are compared exactly; a
// subsystem id of 0xFFFF and a revision of 0xFF match any.
struct ADAPTER_NAME_LOOKUP_TABLE_ENTRY {
  UINT16 Vendor;
  UINT16 Device;
  UINT16 SubVendor;
  UINT16 SubDevice;
  UINT8 Revision;
  UINT8 HeaderType;       // not consulted
  UINT8 ServerBitEeprom;  // not consulted
  const CHAR* AdapterName;
  const CHAR* MacTypeString;  // not consulted
};
static_assert(sizeof(ADAPTER_NAME_LOOKUP_TABLE_ENTRY) == 32);

inline constexpr UINT16 OXL_BRANDING_ANY_ID = 0xFFFF;
inline constexpr UINT8 OXL_BRANDING_ANY_REVISION = 0xFF;
inline constexpr const CHAR* OXL_UNKNOWN_DEVICE_NAME = "Unknown Device";

// Platform-vendor functions that no module drives, then the default row.
inline constexpr UINT32 OXL_GENERIC_BRANDING_ROWS = 6;
extern const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_GenericAdapterLookupTable[OXL_GENERIC_BRANDING_ROWS];

// The board whose EEPROM can give it another name (InitFlags bit 29), and
// that name.
inline constexpr OXL_ADAPTER_VENDOR_INFO OXL_BOARD_OVERRIDE_IDS = {OXL_PLATFORM_VENDOR_ID, 0x7A21, OXL_PLATFORM_VENDOR_ID, 0x0021, 0};
inline constexpr UINT32 OXL_BOARD_OVERRIDE_WORD = 3;
inline constexpr UINT16 OXL_BOARD_OVERRIDE_SINGLE_PORT = 1u << 11;  // set: keep the looked-up name
extern const CHAR* const OXL_BOARD_OVERRIDE_NAME;

// The name of the first matching row, or of the last row when none matches
// or the match has no name; its length (without the terminator) into
// *length. NULL, *length untouched, when that row has no name either.
const CHAR* _OxlLookupBrandingString(const OXL_ADAPTER_VENDOR_INFO* ids, UINT32* length,
                                     const ADAPTER_NAME_LOOKUP_TABLE_ENTRY* table, UINT32 rows);
// The ids of the device at the location (from its record when the OS
// describes it, else from its first 16 configuration dwords); all zero when
// they cannot be read.
OXL_ADAPTER_VENDOR_INFO _OxlReadDeviceIds(const OXL_DEVICE_LOCATION* location);
// Looks the device up and copies the name, cut to the buffer and always
// terminated; *length becomes the name's length without its terminator.
//   0                    the whole name and its terminator fitted
//   "Not enough space"   the buffer (of *length bytes on entry) holds less,
//                        nothing at all when *length was 0
//   1                    a NULL pointer or no rows
OXL_STATUS _OxlGetDeviceBrandingStringFromModuleTable(const OXL_DEVICE_LOCATION* location, CHAR* buffer,
                                                      UINT32* length, const ADAPTER_NAME_LOOKUP_TABLE_ENTRY* table,
                                                      UINT32 rows);

// The device's name from the first module that supports it, else from the
// generic table: the statuses above, 1 for a NULL pointer.
OXL_STATUS OxlGetDeviceBrandingString(const OXL_DEVICE_LOCATION* location, CHAR* buffer, UINT32* length);
// The same for the scanned device with the header's ids and revision: 1 for
// a NULL pointer; "Not a valid PCI slot" when no scanned device has them.
OXL_STATUS OxlGetPciDeviceBrandingString(const PCI_DEVICE* header, CHAR* buffer, UINT32* length);
// The open adapter's name, with the board override: 1 for an invalid handle
// or a NULL pointer, else OxlGetDeviceBrandingString's status.
OXL_STATUS OxlGetAdapterBrandingString(OXL_ADAPTER_HANDLE handle, CHAR* buffer, UINT32* length);
