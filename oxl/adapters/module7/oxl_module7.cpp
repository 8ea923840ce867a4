#include "oxl/adapters/module7/oxl_module7.h"

#include "oxl/os/oxl_status.h"

// clang-format off
const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module7AdapterLookupTable[OXL_MODULE7_BRANDING_ROWS] = {
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, "Unknown Device", ""},
};
// clang-format on

BOOLEAN OxlIsActiveModule7() { return FALSE; }

UINT32 OxlGetValidityCodeModule7() { return 0; }

OXL_STATUS OxlModuleScanForVirtualDevicesModule7(OXL_DEVICE_LOCATION*, UINT32*) { return OXL_SUCCESS; }

OXL_STATUS OxlModuleGetDeviceInformationModule7(OXL_DEVICE_LOCATION, OXL_DEVICE*) { return OXL_SUCCESS; }

BOOLEAN OxlIsSupportedDeviceModule7(const OXL_DEVICE_LOCATION*) { return FALSE; }

OXL_STATUS OxlGetDeviceBrandingStringModule7(const OXL_DEVICE_LOCATION* location, CHAR* branding, UINT32* length) {
  if (!OxlIsSupportedDeviceModule7(location)) return OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);
  return _OxlGetDeviceBrandingStringFromModuleTable(location, branding, length, Global_Module7AdapterLookupTable,
                                                    OXL_MODULE7_BRANDING_ROWS);
}

OXL_STATUS OxlInitializeAdapterModule7(OXL_DEVICE_LOCATION location, OXL_DEVICE*, OXL_ADAPTER_HANDLE*, UINT32) {
  OxlIsSupportedDeviceModule7(&location);
  return OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);
}
