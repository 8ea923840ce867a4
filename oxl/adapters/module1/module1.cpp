/*
 * Recognises the fast-Ethernet family's devices and passes them on to its branding table or its
 * initialisation. Branding and initialisation both begin with the same support check, which reads
 * the device's configuration header and hands it to the vendor and device id match. A device that
 * fails the check gets the unsupported-device code before the table or the adapter code is
 * reached.
 */
#include "oxl/adapters/module1/module1.h"

#include "oxl/adapters/module1/fxm_i.h"
#include "oxl/os/oxl_ids.h"
#include "oxl/os/oxl_status.h"

BOOLEAN OxlIsActiveModule1() { return TRUE; }

UINT32 OxlGetValidityCodeModule1() { return OXL_MODULE1_VALIDITY_CODE; }

OXL_STATUS OxlModuleScanForVirtualDevicesModule1(OXL_DEVICE_LOCATION*, UINT32*) { return OXL_SUCCESS; }

OXL_STATUS OxlModuleGetDeviceInformationModule1(OXL_DEVICE_LOCATION, OXL_DEVICE*) { return OXL_SUCCESS; }

// The null test comes first because the vendor id is read through the pointer. The device id then
// counts only if the chipset table has a row for it.
BOOLEAN OxlIsTalmo100Device(const PCI_DEVICE* header) {
  if (header == nullptr || header->VendorId != OXL_PLATFORM_VENDOR_ID) return FALSE;
  return _OxlFxmLookupDeviceIdInfo(header->DeviceId) != nullptr ? TRUE : FALSE;
}

BOOLEAN OxlIsSupportedDeviceModule1(const OXL_DEVICE_LOCATION* location) {
  PCI_DEVICE header{};
  // A header that cannot be read makes the device unsupported; the read's own status is not passed
  // on.
  if (_OxlReadModuleDeviceHeader(location, &header) != OXL_SUCCESS) return FALSE;
  return OxlIsTalmo100Device(&header);
}

OXL_STATUS OxlGetDeviceBrandingStringModule1(const OXL_DEVICE_LOCATION* location, CHAR* branding, UINT32* length) {
  if (!OxlIsSupportedDeviceModule1(location)) return OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);
  return _OxlGetDeviceBrandingStringFromModuleTable(location, branding, length, Global_Module1AdapterLookupTable,
                                                    OXL_MODULE1_BRANDING_ROWS);
}

OXL_STATUS OxlInitializeAdapterModule1(OXL_DEVICE_LOCATION location, OXL_DEVICE* device, OXL_ADAPTER_HANDLE* handle,
                                       UINT32 initFlags) {
  if (!OxlIsSupportedDeviceModule1(&location)) return OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);
  return _OxlFxmInitializeAdapter(location, device, handle, initFlags);
}
