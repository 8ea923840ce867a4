// Module 4, the queue-pair 10-gigabit family: its seven entry points, its
// validity constant and its branding rows.
#pragma once

#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_branding.h"
#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_types.h"

// Row 4 of the validity table.
inline constexpr UINT32 OXL_MODULE4_VALIDITY_CODE = 0x0A7C3E14;

// One row per board, told apart by subsystem ids; no default row.
inline constexpr UINT32 OXL_MODULE4_BRANDING_ROWS = 6;
extern const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module4AdapterLookupTable[OXL_MODULE4_BRANDING_ROWS];

// TRUE.
BOOLEAN OxlIsActiveModule4();
UINT32 OxlGetValidityCodeModule4();
// Touch nothing; 0.
OXL_STATUS OxlModuleScanForVirtualDevicesModule4(OXL_DEVICE_LOCATION* location, UINT32* count);
OXL_STATUS OxlModuleGetDeviceInformationModule4(OXL_DEVICE_LOCATION location, OXL_DEVICE* device);
// Whether the device's configuration header names one of the family's two
// devices; FALSE for NULL.
BOOLEAN OxlIsSupportedDeviceModule4(const OXL_DEVICE_LOCATION* location);
// The board's name from the module's rows (the branding lookup's statuses);
// "This module does not support this device" for another device.
OXL_STATUS OxlGetDeviceBrandingStringModule4(const OXL_DEVICE_LOCATION* location, CHAR* branding, UINT32* length);
// The family's initialisation; "This module does not support this device"
// for another device.
OXL_STATUS OxlInitializeAdapterModule4(OXL_DEVICE_LOCATION location, OXL_DEVICE* device, OXL_ADAPTER_HANDLE* handle,
                                       UINT32 initFlags);

// Whether the header's ids are the family's; FALSE for NULL.
BOOLEAN _OxlIsTalmoPvxDevice(const PCI_DEVICE* header);
