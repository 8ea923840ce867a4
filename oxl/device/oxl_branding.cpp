/*
 * Finds the display name of a network device from its PCI ids. A PCI header or an open adapter is
 * first reduced to a device location; the module that supports the location then names it, or the
 * generic table does when no module accepts it. Table lookups take the first matching row and fall
 * back to the last. The length argument goes in as the buffer size and comes back from a table
 * lookup as the full name length without the terminator. An open adapter's name may finally be
 * replaced according to a word in its EEPROM.
 */
#include "oxl/device/oxl_branding.h"

#include <cstring>

#include "oxl/device/oxl_dispatch.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/os/oxl_pci.h"
#include "oxl/os/oxl_status.h"

namespace {

// Vendor and device must match exactly; revision and the two subsystem ids may each hold a
// wildcard in the row.
bool rowMatches(const ADAPTER_NAME_LOOKUP_TABLE_ENTRY& row, const OXL_ADAPTER_VENDOR_INFO& ids) {
  return row.Vendor == ids.Vendor && row.Device == ids.Device &&
         (row.Revision == OXL_BRANDING_ANY_REVISION || row.Revision == ids.Revision) &&
         (row.SubVendor == OXL_BRANDING_ANY_ID || row.SubVendor == ids.SubVendor) &&
         (row.SubDevice == OXL_BRANDING_ANY_ID || row.SubDevice == ids.SubDevice);
}

// The revision is left out, so every revision of the board counts as the same.
bool sameIds(const OXL_ADAPTER_VENDOR_INFO& a, const OXL_ADAPTER_VENDOR_INFO& b) {
  return a.Vendor == b.Vendor && a.Device == b.Device && a.SubVendor == b.SubVendor && a.SubDevice == b.SubDevice;
}

// Copies at most size - 1 characters and the terminator; nothing for size 0.
void copyCut(CHAR* buffer, UINT32 size, const CHAR* text) {
  // Without this test, size - 1 would wrap around to a huge value and the copy would run past the
  // buffer.
  if (size == 0) return;
  size_t n = std::strlen(text);
  if (n > size - 1) n = size - 1;
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
}

}  // namespace

const CHAR* _OxlLookupBrandingString(const OXL_ADAPTER_VENDOR_INFO* ids, UINT32* length,
                                     const ADAPTER_NAME_LOOKUP_TABLE_ENTRY* table, UINT32 rows) {
  if (ids == nullptr || table == nullptr || rows == 0) return nullptr;
  // The last row is the default when nothing matches, so a table must end with its catch-all name.
  const ADAPTER_NAME_LOOKUP_TABLE_ENTRY* winner = &table[rows - 1];
  // The first match wins, so rows with exact subsystem ids must stand before wildcard rows for the
  // same device.
  for (UINT32 i = 0; i < rows; ++i) {
    if (!rowMatches(table[i], *ids)) continue;
    winner = &table[i];
    break;
  }
  // A matching row without a name borrows the last row's name. If that is missing too, the result
  // is NULL and length is left untouched.
  const CHAR* name = winner->AdapterName != nullptr ? winner->AdapterName : table[rows - 1].AdapterName;
  if (name != nullptr && length != nullptr) *length = static_cast<UINT32>(std::strlen(name));
  return name;
}

OXL_ADAPTER_VENDOR_INFO _OxlReadDeviceIds(const OXL_DEVICE_LOCATION* location) {
  OXL_ADAPTER_VENDOR_INFO ids{};
  if (location == nullptr) return ids;
  // A location the OS describes is read as a full device record; another one is read through its
  // PCI header. If the read fails, the ids stay zero and no error is reported.
  if (OxlIsDeviceLocationAOxlDeviceLocation(location)) {
    OXL_DEVICE device{};
    if (OxlGetDeviceInformation(*location, &device) == OXL_SUCCESS)
      ids = {device.VendorId, device.DeviceId, device.SubVendorId, device.SubSystemId, device.RevisionId};
    return ids;
  }
  PCI_DEVICE header{};
  if (OxlGetPciDeviceInformation(*location, &header, 16) == OXL_SUCCESS)
    ids = {header.VendorId, header.DeviceId, header.SubsystemVendorId, header.SubsystemId, header.RevisionId};
  return ids;
}

OXL_STATUS _OxlGetDeviceBrandingStringFromModuleTable(const OXL_DEVICE_LOCATION* location, CHAR* buffer,
                                                      UINT32* length, const ADAPTER_NAME_LOOKUP_TABLE_ENTRY* table,
                                                      UINT32 rows) {
  if (location == nullptr || buffer == nullptr || length == nullptr || table == nullptr || rows == 0)
    return OXL_BAD_PARAMETER;
  OXL_ADAPTER_VENDOR_INFO ids = _OxlReadDeviceIds(location);
  // The buffer size is saved because length is overwritten with the name's length below.
  UINT32 size = *length;
  UINT32 nameLength = 0;
  const CHAR* name = _OxlLookupBrandingString(&ids, &nameLength, table, rows);
  if (name == nullptr) {
    copyCut(buffer, size, "");
    return OXL_SUCCESS;
  }
  // A name that is too long is still delivered, cut short. With size 8 and an 8-character name,
  // the buffer gets 7 characters and the terminator, length becomes 8 and the status is not enough
  // space; 9 bytes would have been needed.
  copyCut(buffer, size, name);
  *length = nameLength;
  // The name fits only with its terminator.
  return size > nameLength ? OXL_SUCCESS : OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
}

OXL_STATUS OxlGetDeviceBrandingString(const OXL_DEVICE_LOCATION* location, CHAR* buffer, UINT32* length) {
  if (location == nullptr || buffer == nullptr || length == nullptr) return OXL_BAD_PARAMETER;
  UINT32 module = 0;
  if (OxlDoesAnyModuleSupportDevice(location, &module))
    return OxlModuleGetDeviceBrandingString(location, buffer, length, module);
  return _OxlGetDeviceBrandingStringFromModuleTable(location, buffer, length, Global_GenericAdapterLookupTable,
                                                    OXL_GENERIC_BRANDING_ROWS);
}

OXL_STATUS OxlGetPciDeviceBrandingString(const PCI_DEVICE* header, CHAR* buffer, UINT32* length) {
  if (header == nullptr || buffer == nullptr || length == nullptr) return OXL_BAD_PARAMETER;
  OXL_DEVICE_LOCATION location{};
  OXL_STATUS status = OxlGetDeviceLocationFromPciDevice(header, &location);
  if (status != OXL_SUCCESS) return status;
  return OxlGetDeviceBrandingString(&location, buffer, length);
}

OXL_STATUS OxlGetAdapterBrandingString(OXL_ADAPTER_HANDLE handle, CHAR* buffer, UINT32* length) {
  if (!OXL_IS_HANDLE_VALID(handle) || buffer == nullptr || length == nullptr) return OXL_BAD_PARAMETER;
  // Saved before the lookup changes length, since the override below needs the real buffer size.
  UINT32 size = *length;
  OXL_DEVICE_LOCATION location = handle->DeviceLocation;
  OXL_STATUS status = OxlGetDeviceBrandingString(&location, buffer, length);
  if (status != OXL_SUCCESS) return status;
  // The EEPROM is read only when both hold: the ids are those of the one overridable board and the
  // caller asked for board branding at open.
  if (!sameIds(handle->VendorInfo, OXL_BOARD_OVERRIDE_IDS) || !(handle->InitFlags & OXL_INIT_FLAG_BOARD_BRANDING))
    return status;
  UINT16 word = 0;
  // A word that cannot be read leaves the looked-up name.
  if (OxlReadEeprom16(handle, OXL_BOARD_OVERRIDE_WORD, &word) != OXL_SUCCESS) return status;
  // A clear single-port bit selects the override name, cut to the buffer if necessary; a set bit
  // keeps the looked-up name.
  if (!(word & OXL_BOARD_OVERRIDE_SINGLE_PORT)) copyCut(buffer, size, OXL_BOARD_OVERRIDE_NAME);
  return status;
}
