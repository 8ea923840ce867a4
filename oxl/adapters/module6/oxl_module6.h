// Module 6, the switch controller: it recognises and names the family's
// physical and virtual functions but offers no adapter operation, and its
// validity constant is not its row's, so none of its devices opens.
#pragma once

#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_branding.h"
#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_types.h"

// The module's validity constant; unlike modules 0 to 5 it differs from its
// row of the validity table.
inline constexpr UINT32 OXL_MODULE6_VALIDITY_CODE = 0x5357A006;

// Library MAC types of the family.
inline constexpr OXL_MAC_TYPE OXL_MAC_TYPE_SWZ_PF = 0x60001;
inline constexpr OXL_MAC_TYPE OXL_MAC_TYPE_SWZ_VF = 0x60002;

inline constexpr UINT32 OXL_MODULE6_BRANDING_ROWS = 3;
extern const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module6AdapterLookupTable[OXL_MODULE6_BRANDING_ROWS];

// TRUE.
BOOLEAN OxlIsActiveModule6();
UINT32 OxlGetValidityCodeModule6();
// Touch nothing; 0.
OXL_STATUS OxlModuleScanForVirtualDevicesModule6(OXL_DEVICE_LOCATION* location, UINT32* count);
OXL_STATUS OxlModuleGetDeviceInformationModule6(OXL_DEVICE_LOCATION location, OXL_DEVICE* device);
// Whether the device's configuration header names a switch controller.
BOOLEAN OxlIsSupportedDeviceModule6(const OXL_DEVICE_LOCATION* location);
// The name from the module's table; "This module does not support this
// device" for another device.
OXL_STATUS OxlGetDeviceBrandingStringModule6(const OXL_DEVICE_LOCATION* location, CHAR* branding, UINT32* length);
// 0 without filling any slot; "This module does not support this device"
// for another device.
OXL_STATUS OxlInitializeAdapterModule6(OXL_DEVICE_LOCATION location, OXL_DEVICE* device, OXL_ADAPTER_HANDLE* handle,
                                       UINT32 initFlags);

// The family's MAC type for the header's ids (0 when they are not the
// family's, or for NULL).
OXL_MAC_TYPE _OxlSwzGetMacTypeFromPci(const PCI_DEVICE* header);
BOOLEAN _OxlIsTalmoSwzDevice(const PCI_DEVICE* header);
// 0; the family fills no slot.
OXL_STATUS _OxlSwzInitializeAdapter(OXL_DEVICE_LOCATION location, OXL_DEVICE* device, OXL_ADAPTER_HANDLE* handle,
                                    UINT32 initFlags);
void _OxlSwzInitAdapterFunctions(OXL_ADAPTER_STRUCTURE* adapter, UINT32 mode);
