// Module 1, the fast-Ethernet family: the seven exports the module
// dispatcher calls. Everything else the family does arrives through the
// function-table slots its initialisation fills (fxm_i.h).
#pragma once

#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_branding.h"
#include "oxl/device/oxl_dispatch.h"
#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_types.h"

inline constexpr UINT32 OXL_MODULE1_VALIDITY_CODE = Global_DeviceValidityTable[1];

// Our product names; the last row matches any device and names "Unknown Device".
inline constexpr UINT32 OXL_MODULE1_BRANDING_ROWS = 254;
extern const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module1AdapterLookupTable[OXL_MODULE1_BRANDING_ROWS];

// TRUE.
BOOLEAN OxlIsActiveModule1();
// Row 1 of the validity table.
UINT32 OxlGetValidityCodeModule1();
// The family has no virtual devices: 0, nothing touched.
OXL_STATUS OxlModuleScanForVirtualDevicesModule1(OXL_DEVICE_LOCATION* location, UINT32* count);
OXL_STATUS OxlModuleGetDeviceInformationModule1(OXL_DEVICE_LOCATION location, OXL_DEVICE* device);
// Whether the configuration header names a device of the chipset table; FALSE for NULL.
BOOLEAN OxlIsSupportedDeviceModule1(const OXL_DEVICE_LOCATION* location);
// The name from the module's table; "This module does not support this
// device" for another device.
OXL_STATUS OxlGetDeviceBrandingStringModule1(const OXL_DEVICE_LOCATION* location, CHAR* branding, UINT32* length);
// The family's initialisation (_OxlFxmInitializeAdapter); "This module does
// not support this device" for another device.
OXL_STATUS OxlInitializeAdapterModule1(OXL_DEVICE_LOCATION location, OXL_DEVICE* device, OXL_ADAPTER_HANDLE* handle,
                                       UINT32 initFlags);

// Whether the header is a fast-Ethernet device: the platform vendor's id and
// a device id of the chipset table.
BOOLEAN OxlIsTalmo100Device(const PCI_DEVICE* header);
