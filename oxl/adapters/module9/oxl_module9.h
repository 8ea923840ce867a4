// Module 9, an empty slot: it takes no part in dispatch and accepts no device.
#pragma once

#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_branding.h"
#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_types.h"

// The default row only.
inline constexpr UINT32 OXL_MODULE9_BRANDING_ROWS = 1;
extern const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module9AdapterLookupTable[OXL_MODULE9_BRANDING_ROWS];

// FALSE.
BOOLEAN OxlIsActiveModule9();
// 0, which no row of the validity table holds.
UINT32 OxlGetValidityCodeModule9();
// Touch nothing; 0.
OXL_STATUS OxlModuleScanForVirtualDevicesModule9(OXL_DEVICE_LOCATION* location, UINT32* count);
OXL_STATUS OxlModuleGetDeviceInformationModule9(OXL_DEVICE_LOCATION location, OXL_DEVICE* device);
// FALSE.
BOOLEAN OxlIsSupportedDeviceModule9(const OXL_DEVICE_LOCATION* location);
// "This module does not support this device", as the module supports none.
OXL_STATUS OxlGetDeviceBrandingStringModule9(const OXL_DEVICE_LOCATION* location, CHAR* branding, UINT32* length);
OXL_STATUS OxlInitializeAdapterModule9(OXL_DEVICE_LOCATION location, OXL_DEVICE* device, OXL_ADAPTER_HANDLE* handle,
                                       UINT32 initFlags);
