// Module 0, the gigabit family: the seven entry points module dispatch
// reaches it by, and its branding table.
#pragma once

#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_branding.h"
#include "oxl/device/oxl_dispatch.h"
#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_types.h"

// The module's validity constant: its row of the validity table.
inline constexpr UINT32 OXL_MODULE0_VALIDITY_CODE = Global_DeviceValidityTable[0];

// A row per id and subsystem we name, the last one matching any device.
inline constexpr UINT32 OXL_MODULE0_BRANDING_ROWS = 413;
extern const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module0AdapterLookupTable[OXL_MODULE0_BRANDING_ROWS];

// TRUE.
BOOLEAN OxlIsActiveModule0();
UINT32 OxlGetValidityCodeModule0();
// Touches nothing; 0.
OXL_STATUS OxlModuleScanForVirtualDevicesModule0(OXL_DEVICE_LOCATION* location, UINT32* count);
// The record of a virtual-function location of the family
// (_OxlGxmGetVirtualDeviceInformation).
OXL_STATUS OxlModuleGetDeviceInformationModule0(OXL_DEVICE_LOCATION location, OXL_DEVICE* device);
// A library-made virtual-function location naming module 0 (no configuration
// read), or a device whose header names a gigabit controller. FALSE for NULL
// or when the scratch records cannot be had.
BOOLEAN OxlIsSupportedDeviceModule0(const OXL_DEVICE_LOCATION* location);
// The name from the module's table; "This module does not support this
// device" for another device.
OXL_STATUS OxlGetDeviceBrandingStringModule0(const OXL_DEVICE_LOCATION* location, CHAR* branding, UINT32* length);
// The virtual-function or the physical-function open; "This module does not
// support this device" for another device.
OXL_STATUS OxlInitializeAdapterModule0(OXL_DEVICE_LOCATION location, OXL_DEVICE* device, OXL_ADAPTER_HANDLE* handle,
                                       UINT32 initFlags);
