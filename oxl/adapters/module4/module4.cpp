/*
 * Answers the module-level calls for one adapter family, using the device's PCI configuration
 * header to decide whether a device belongs to it. The branding and initialisation calls first
 * pass through that check, and only then hand over to the shared branding lookup or the PVX
 * initialisation. The two virtual-device calls report success without writing to their arguments,
 * so callers must set their own starting values.
 */
#include "oxl/adapters/module4/module4.h"

#include "oxl/adapters/module4/pvx_i.h"
#include "oxl/device/oxl_dispatch.h"
#include "oxl/os/oxl_status.h"

BOOLEAN OxlIsActiveModule4() { return TRUE; }

UINT32 OxlGetValidityCodeModule4() { return OXL_MODULE4_VALIDITY_CODE; }

OXL_STATUS OxlModuleScanForVirtualDevicesModule4(OXL_DEVICE_LOCATION*, UINT32*) { return OXL_SUCCESS; }

OXL_STATUS OxlModuleGetDeviceInformationModule4(OXL_DEVICE_LOCATION, OXL_DEVICE*) { return OXL_SUCCESS; }

BOOLEAN OxlIsSupportedDeviceModule4(const OXL_DEVICE_LOCATION* location) {
  if (location == nullptr) return FALSE;
  PCI_DEVICE header{};
  // A failed header read counts as an unsupported device, so callers never see the read status
  // itself.
  if (_OxlReadModuleDeviceHeader(location, &header) != OXL_SUCCESS) return FALSE;
  return _OxlIsTalmoPvxDevice(&header);
}

BOOLEAN _OxlIsTalmoPvxDevice(const PCI_DEVICE* header) {
  if (header == nullptr) return FALSE;
  const OXL_ADAPTER_VENDOR_INFO info{header->VendorId, header->DeviceId, header->SubsystemVendorId,
                                     header->SubsystemId, header->RevisionId};
  // A MAC type of 0 means the five ids matched nothing.
  return _OxlPvxGetMacTypeFromVendorInfo(&info) != 0 ? TRUE : FALSE;
}

OXL_STATUS OxlGetDeviceBrandingStringModule4(const OXL_DEVICE_LOCATION* location, CHAR* branding, UINT32* length) {
  // A null location also ends here, before the table lookup.
  if (!OxlIsSupportedDeviceModule4(location)) return OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);
  return _OxlGetDeviceBrandingStringFromModuleTable(location, branding, length, Global_Module4AdapterLookupTable,
                                                    OXL_MODULE4_BRANDING_ROWS);
}

OXL_STATUS OxlInitializeAdapterModule4(OXL_DEVICE_LOCATION location, OXL_DEVICE* device, OXL_ADAPTER_HANDLE* handle,
                                       UINT32 initFlags) {
  if (!OxlIsSupportedDeviceModule4(&location)) return OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);
  return _OxlPvxInitializeAdapter(location, device, handle, initFlags);
}
