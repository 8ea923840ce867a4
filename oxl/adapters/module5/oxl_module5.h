// Module 5, the 40-gigabit family: its seven exports, the branding table and
// the validity constant.
#pragma once

#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_branding.h"
#include "oxl/device/oxl_dispatch.h"
#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_types.h"

inline constexpr UINT32 OXL_MODULE5_VALIDITY_CODE = Global_DeviceValidityTable[5];

inline constexpr UINT32 OXL_MODULE5_BRANDING_ROWS = 6;
extern const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module5AdapterLookupTable[OXL_MODULE5_BRANDING_ROWS];

// TRUE.
BOOLEAN OxlIsActiveModule5();
UINT32 OxlGetValidityCodeModule5();
// Touch nothing; 0.
OXL_STATUS OxlModuleScanForVirtualDevicesModule5(OXL_DEVICE_LOCATION* location, UINT32* count);
OXL_STATUS OxlModuleGetDeviceInformationModule5(OXL_DEVICE_LOCATION location, OXL_DEVICE* device);
// Whether the configuration header names a 40-gigabit physical or virtual
// function; FALSE for NULL or a header that cannot be read.
BOOLEAN OxlIsSupportedDeviceModule5(const OXL_DEVICE_LOCATION* location);
// The name from the module's table; "This module does not support this
// device" for another device.
OXL_STATUS OxlGetDeviceBrandingStringModule5(const OXL_DEVICE_LOCATION* location, CHAR* branding, UINT32* length);
// The family's bring-up; "This module does not support this device" for
// another device.
OXL_STATUS OxlInitializeAdapterModule5(OXL_DEVICE_LOCATION location, OXL_DEVICE* device, OXL_ADAPTER_HANDLE* handle,
                                       UINT32 initFlags);
