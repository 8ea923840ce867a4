#include "oxl/adapters/module8/oxl_module8.h"

#include "oxl/os/oxl_status.h"

// clang-format off
const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module8AdapterLookupTable[OXL_MODULE8_BRANDING_ROWS] = {
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, "Unknown Device", ""},
};
// clang-format on

BOOLEAN OxlIsActiveModule8() { return FALSE; }

UINT32 OxlGetValidityCodeModule8() { return 0; }

OXL_STATUS OxlModuleScanForVirtualDevicesModule8(OXL_DEVICE_LOCATION*, UINT32*) { return OXL_SUCCESS; }

OXL_STATUS OxlModuleGetDeviceInformationModule8(OXL_DEVICE_LOCATION, OXL_DEVICE*) { return OXL_SUCCESS; }

BOOLEAN OxlIsSupportedDeviceModule8(const OXL_DEVICE_LOCATION*) { return FALSE; }

OXL_STATUS OxlGetDeviceBrandingStringModule8(const OXL_DEVICE_LOCATION* location, CHAR* branding, UINT32* length) {
  if (!OxlIsSupportedDeviceModule8(location)) return OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);
  return _OxlGetDeviceBrandingStringFromModuleTable(location, branding, length, Global_Module8AdapterLookupTable,
                                                    OXL_MODULE8_BRANDING_ROWS);
}

OXL_STATUS OxlInitializeAdapterModule8(OXL_DEVICE_LOCATION location, OXL_DEVICE*, OXL_ADAPTER_HANDLE*, UINT32) {
  OxlIsSupportedDeviceModule8(&location);
  return OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);
}
