/*
 * Sends calls addressed to a module number through one shared table pointer, which starts at a
 * table of absent modules and changes when _OxlInstallModuleTable runs. The public functions that
 * take a number reject one outside the table, while those that find the module themselves index it
 * directly. Calls that start from a device ask the modules in ascending order, and opening an
 * adapter also needs the module's validity code to equal its row's constant.
 */
#include "oxl/device/oxl_dispatch.h"

#include <array>
#include <cstring>

#include "oxl/os/oxl_pci.h"
#include "oxl/os/oxl_status.h"

namespace {

// Every row is filled because the functions below call entry points without testing them for null.
constexpr std::array<OXL_MODULE_ENTRY_POINTS, OXL_MODULE_COUNT> kNoModules = [] {
  std::array<OXL_MODULE_ENTRY_POINTS, OXL_MODULE_COUNT> rows{};
  rows.fill(OXL_ABSENT_MODULE);
  return rows;
}();

// Never null, so a caller has to check only the module number.
const OXL_MODULE_ENTRY_POINTS* s_modules = kNoModules.data();

const OXL_MODULE_ENTRY_POINTS* moduleAt(UINT32 module) {
  return module < OXL_MODULE_COUNT ? &s_modules[module] : nullptr;
}

// The OS layer's hook; it asks only for modules 0 and 3.
OXL_STATUS moduleDeviceInformation(UINT32 module, OXL_DEVICE_LOCATION location, OXL_DEVICE* device) {
  // Indexes without moduleAt's range check, so it depends on being asked only for numbers inside
  // the table.
  return s_modules[module].GetDeviceInformation(location, device);
}

}  // namespace

void _OxlInstallModuleTable(const OXL_MODULE_ENTRY_POINTS (&modules)[OXL_MODULE_COUNT]) {
  s_modules = modules;
  _OxlSetModuleDeviceInformation(moduleDeviceInformation);
}

BOOLEAN OxlModuleIsActive(UINT32 module) {
  const OXL_MODULE_ENTRY_POINTS* m = moduleAt(module);
  return m != nullptr ? m->IsActive() : FALSE;
}

UINT32 OxlModuleGetValidityCode(UINT32 module) {
  const OXL_MODULE_ENTRY_POINTS* m = moduleAt(module);
  return m != nullptr ? m->GetValidityCode() : 0;
}

BOOLEAN OxlModuleIsSupportedDevice(const OXL_DEVICE_LOCATION* location, UINT32 module) {
  const OXL_MODULE_ENTRY_POINTS* m = moduleAt(module);
  return m != nullptr ? m->IsSupportedDevice(location) : FALSE;
}

OXL_STATUS OxlModuleGetDeviceBrandingString(const OXL_DEVICE_LOCATION* location, CHAR* buffer, UINT32* length,
                                            UINT32 module) {
  const OXL_MODULE_ENTRY_POINTS* m = moduleAt(module);
  if (m == nullptr) return OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);
  return m->GetDeviceBrandingString(location, buffer, length);
}

BOOLEAN OxlDoesAnyModuleSupportDevice(const OXL_DEVICE_LOCATION* location, UINT32* module) {
  for (UINT32 n = 0; n < OXL_MODULE_COUNT; ++n) {
    if (!OxlModuleIsSupportedDevice(location, n)) continue;
    // The lowest number wins: if modules 2 and 4 both accept the device, the answer is 2.
    if (module != nullptr) *module = n;
    return TRUE;
  }
  return FALSE;
}

BOOLEAN OxlIsAdaptersModuleValid(const OXL_DEVICE_LOCATION* location) {
  for (UINT32 n = 0; n < OXL_MODULE_COUNT; ++n) {
    // A supporting module with the wrong code does not end the search, so a later module than the
    // one OxlDoesAnyModuleSupportDevice picks can still give TRUE.
    if (OxlModuleIsSupportedDevice(location, n) && OxlModuleGetValidityCode(n) == Global_DeviceValidityTable[n])
      return TRUE;
  }
  return FALSE;
}

OXL_STATUS OxlModuleInitializeAdapter(OXL_DEVICE_LOCATION location, OXL_DEVICE* device, OXL_ADAPTER_HANDLE* handle,
                                      UINT32 initFlags, UINT32 module) {
  const OXL_MODULE_ENTRY_POINTS* m = moduleAt(module);
  if (m == nullptr) return OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);
  // Checked before the call, so a module with the wrong code never receives the handle pointer.
  // The index is in range because moduleAt has accepted it.
  if (m->GetValidityCode() != Global_DeviceValidityTable[module]) return OxlCode(OXL_CODE_INVALID_MODULE);
  return m->InitializeAdapter(location, device, handle, initFlags);
}

OXL_STATUS OxlModuleGetDeviceInformation(OXL_DEVICE_LOCATION location, OXL_DEVICE* device) {
  UINT32 module = 0;
  if (!OxlDoesAnyModuleSupportDevice(&location, &module)) return OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);
  return s_modules[module].GetDeviceInformation(location, device);
}

OXL_STATUS OxlModuleScanForVirtualDevices(OXL_DEVICE_LOCATION* location, UINT32* count) {
  for (UINT32 n = 0; n < OXL_MODULE_COUNT; ++n) s_modules[n].ScanForVirtualDevices(location, count);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlReadModuleDeviceHeader(const OXL_DEVICE_LOCATION* location, PCI_DEVICE* header) {
  if (location == nullptr || header == nullptr) return OXL_BAD_PARAMETER;
  std::memset(header, 0, sizeof *header);
  OXL_STATUS status;
  if (OxlIsDeviceLocationAOxlDeviceLocation(location)) {
    OXL_DEVICE device{};
    status = OxlGetDeviceInformation(*location, &device);
    if (status == OXL_SUCCESS) status = OxlGetPciDeviceFromOxlDevice(&device, header);
  } else {
    status = OxlGetPciDeviceInformation(*location, header, 16);
  }
  // A failed read may have filled part of the header, so it is cleared again.
  if (status != OXL_SUCCESS) std::memset(header, 0, sizeof *header);
  return status;
}
