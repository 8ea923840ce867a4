// Module 3, the 10-gigabit family: the seven entry points module dispatch
// calls, and the family's library MAC types.
#pragma once

#include "oxl/adapters/module3/zorbe/zorbe_type.h"
#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_branding.h"
#include "oxl/device/oxl_dispatch.h"
#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_types.h"

// The module's validity constant: its row of the validity table.
inline constexpr UINT32 OXL_MODULE3_VALIDITY_CODE = Global_DeviceValidityTable[3];

// Library MAC types; comparisons use their numeric order (qxb and older is
// at most QXB, newer than qxa above QXA).
inline constexpr OXL_MAC_TYPE OXL_MAC_TYPE_ZORBE_QXA = 0x30001;
inline constexpr OXL_MAC_TYPE OXL_MAC_TYPE_ZORBE_QXB = 0x30002;
inline constexpr OXL_MAC_TYPE OXL_MAC_TYPE_ZORBE_QXC = 0x30003;
inline constexpr OXL_MAC_TYPE OXL_MAC_TYPE_ZORBE_QXD = 0x30004;
inline constexpr OXL_MAC_TYPE OXL_MAC_TYPE_ZORBE_VF = 0x30064;

inline constexpr UINT32 OXL_MODULE3_BRANDING_ROWS = 144;
extern const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module3AdapterLookupTable[OXL_MODULE3_BRANDING_ROWS];

// TRUE.
BOOLEAN OxlIsActiveModule3();
UINT32 OxlGetValidityCodeModule3();
// Touches nothing; 0.
OXL_STATUS OxlModuleScanForVirtualDevicesModule3(OXL_DEVICE_LOCATION* location, UINT32* count);
// The record of a virtual-function location.
OXL_STATUS OxlModuleGetDeviceInformationModule3(OXL_DEVICE_LOCATION location, OXL_DEVICE* device);
// Whether the device's configuration header names one of the family's MAC
// types; FALSE for NULL or an unreadable header.
BOOLEAN OxlIsSupportedDeviceModule3(const OXL_DEVICE_LOCATION* location);
// The name from the module's table; "This module does not support this
// device" for another device.
OXL_STATUS OxlGetDeviceBrandingStringModule3(const OXL_DEVICE_LOCATION* location, CHAR* branding, UINT32* length);
// Opens the device: a virtual-function location through its parent, any
// other through the physical-function bring-up; "This module does not
// support this device" for another device.
OXL_STATUS OxlInitializeAdapterModule3(OXL_DEVICE_LOCATION location, OXL_DEVICE* device, OXL_ADAPTER_HANDLE* handle,
                                       UINT32 initFlags);

// ---- MAC types

// The library MAC type of the hw object's ids (its mac.type set on the
// way): 0 for another vendor, an unknown id and the qxd virtual function.
OXL_MAC_TYPE _OxlZorbeGetMacTypeFromSharedCode(zorbe_hw* hw);
// The same for a configuration header; 0 for NULL or when no work record
// can be had.
OXL_MAC_TYPE _OxlZorbeGetMacTypeFromPci(const PCI_DEVICE* header);
BOOLEAN _OxlIsTalmoZorbeDevice(const PCI_DEVICE* header);
// OxlMacType from the record's ids: TRUE; FALSE when no work record can be had.
BOOLEAN _OxlZorbeSetMacTypeFromPci(OXL_ADAPTER_STRUCTURE* adapter);
// TRUE for the family's four virtual-function device ids.
BOOLEAN _OxlZorbeIsVirtualFunction(UINT16 deviceId);
// TRUE for a library-made virtual-function location (byte 14 is 1).
BOOLEAN _OxlZorbeVirtIsVirtualDevice(const OXL_DEVICE_LOCATION* location);
