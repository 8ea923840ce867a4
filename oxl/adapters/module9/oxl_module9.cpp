#include "oxl/adapters/module9/oxl_module9.h"

#include "oxl/os/oxl_status.h"

// clang-format off
const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module9AdapterLookupTable[OXL_MODULE9_BRANDING_ROWS] = {
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, "Unknown Device", ""},
};
// clang-format on

BOOLEAN OxlIsActiveModule9() { return FALSE; }

UINT32 OxlGetValidityCodeModule9() { return 0; }

OXL_STATUS OxlModuleScanForVirtualDevicesModule9(OXL_DEVICE_LOCATION*, UINT32*) { return OXL_SUCCESS; }

OXL_STATUS OxlModuleGetDeviceInformationModule9(OXL_DEVICE_LOCATION, OXL_DEVICE*) { return OXL_SUCCESS; }

BOOLEAN OxlIsSupportedDeviceModule9(const OXL_DEVICE_LOCATION*) { return FALSE; }

OXL_STATUS OxlGetDeviceBrandingStringModule9(const OXL_DEVICE_LOCATION* location, CHAR* branding, UINT32* length) {
  if (!OxlIsSupportedDeviceModule9(location)) return OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);
  return _OxlGetDeviceBrandingStringFromModuleTable(location, branding, length, Global_Module9AdapterLookupTable,
                                                    OXL_MODULE9_BRANDING_ROWS);
}

OXL_STATUS OxlInitializeAdapterModule9(OXL_DEVICE_LOCATION location, OXL_DEVICE*, OXL_ADAPTER_HANDLE*, UINT32) {
  OxlIsSupportedDeviceModule9(&location);
  return OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);
}
