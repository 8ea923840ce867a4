// Module 8, an empty slot: it takes no part in dispatch and accepts no device.
#pragma once

#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_branding.h"
#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_types.h"

// The default row only.
inline constexpr UINT32 OXL_MODULE8_BRANDING_ROWS = 1;
extern const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module8AdapterLookupTable[OXL_MODULE8_BRANDING_ROWS];

// FALSE.
BOOLEAN OxlIsActiveModule8();
// 0, which no row of the validity table holds.
UINT32 OxlGetValidityCodeModule8();
// Touch nothing; 0.
OXL_STATUS OxlModuleScanForVirtualDevicesModule8(OXL_DEVICE_LOCATION* location, UINT32* count);
OXL_STATUS OxlModuleGetDeviceInformationModule8(OXL_DEVICE_LOCATION location, OXL_DEVICE* device);
// FALSE.
BOOLEAN OxlIsSupportedDeviceModule8(const OXL_DEVICE_LOCATION* location);
// "This module does not support this device", as the module supports none.
OXL_STATUS OxlGetDeviceBrandingStringModule8(const OXL_DEVICE_LOCATION* location, CHAR* branding, UINT32* length);
OXL_STATUS OxlInitializeAdapterModule8(OXL_DEVICE_LOCATION location, OXL_DEVICE* device, OXL_ADAPTER_HANDLE* handle,
                                       UINT32 initFlags);
