// Module 2, the first 10-gigabit family: one single-port MAC with XPAK
// optics over MDIO, a 64-word Microwire EEPROM, an optional parallel flash
// and one transmit and one receive ring. Its exports, device match and
// branding; the adapter code is in zxm_i.h over the zorb layer (zorb/:
// zorb_hw.h, zorb_ee.h).
#pragma once

#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_branding.h"
#include "oxl/device/oxl_dispatch.h"
#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_types.h"

inline constexpr UINT32 OXL_MODULE2_VALIDITY_CODE = 0x0A7C3E12;
static_assert(OXL_MODULE2_VALIDITY_CODE == Global_DeviceValidityTable[2]);

inline constexpr UINT32 OXL_MODULE2_BRANDING_ROWS = 12;
extern const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module2AdapterLookupTable[OXL_MODULE2_BRANDING_ROWS];

// TRUE.
BOOLEAN OxlIsActiveModule2();
UINT32 OxlGetValidityCodeModule2();
// The family has no virtual devices: 0, nothing touched.
OXL_STATUS OxlModuleScanForVirtualDevicesModule2(OXL_DEVICE_LOCATION* location, UINT32* count);
OXL_STATUS OxlModuleGetDeviceInformationModule2(OXL_DEVICE_LOCATION location, OXL_DEVICE* device);
// Whether the device's configuration header is one of the family's.
BOOLEAN OxlIsSupportedDeviceModule2(const OXL_DEVICE_LOCATION* location);
// The name from the module's table; "This module does not support this
// device" for another device.
OXL_STATUS OxlGetDeviceBrandingStringModule2(const OXL_DEVICE_LOCATION* location, CHAR* branding, UINT32* length);
// _OxlZxmInitializeAdapter's status; "This module does not support this
// device" for another device.
OXL_STATUS OxlInitializeAdapterModule2(OXL_DEVICE_LOCATION location, OXL_DEVICE* device, OXL_ADAPTER_HANDLE* handle,
                                       UINT32 initFlags);

// TRUE for the platform vendor's id and one of the four family device ids;
// FALSE for NULL.
BOOLEAN OxlIsTalmo10GbeDevice(const PCI_DEVICE* header);
