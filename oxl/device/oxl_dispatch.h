// Module dispatch: the adapter modules 0 to 9 reached by number through the
// installed table of their entry points (oxl_modules.h), the rule that gives
// a device to the first module that accepts it, and the validity check a
// module passes before it may open an adapter.
#pragma once

#include "oxl/device/oxl_modules.h"
#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_types.h"

// Row N is the constant module N must answer from its validity entry point.
// No row is 0; the switch controller (6) and the empty modules (7 to 9)
// answer other values, so they never open an adapter.
inline constexpr UINT32 Global_DeviceValidityTable[OXL_MODULE_COUNT] = {
    0x0A7C3E10, 0x0A7C3E11, 0x0A7C3E12, 0x0A7C3E13, 0x0A7C3E14,
    0x0A7C3E15, 0x0A7C3E16, 0x0A7C3E17, 0x0A7C3E18, 0x0A7C3E19,
};

// Makes `modules` the table dispatch reaches, and installs the OS layer's
// hook through which a virtual-function location's record comes from the
// module it names (OxlGetDeviceInformation). Until a table is installed every
// module answers as OXL_ABSENT_MODULE does. The table must outlive its use.
void _OxlInstallModuleTable(const OXL_MODULE_ENTRY_POINTS (&modules)[OXL_MODULE_COUNT]);

// Module `module`'s entry points; a number above 9 reaches no module and is
// answered with FALSE, 0 or "This module does not support this device".
BOOLEAN OxlModuleIsActive(UINT32 module);
UINT32 OxlModuleGetValidityCode(UINT32 module);
BOOLEAN OxlModuleIsSupportedDevice(const OXL_DEVICE_LOCATION* location, UINT32 module);
OXL_STATUS OxlModuleGetDeviceBrandingString(const OXL_DEVICE_LOCATION* location, CHAR* buffer, UINT32* length,
                                            UINT32 module);

// Asks modules 0, 1, ... 9 and stops at the first that supports the device:
// TRUE with its number in *module (when given); FALSE, *module untouched.
BOOLEAN OxlDoesAnyModuleSupportDevice(const OXL_DEVICE_LOCATION* location, UINT32* module);
// TRUE when some module both supports the device and answers its row's
// validity constant.
BOOLEAN OxlIsAdaptersModuleValid(const OXL_DEVICE_LOCATION* location);
// Module `module`'s initialisation after the validity check; the handle
// holds the record the device layer took for this open.
//   "This module does not support this device"    a number above 9
//   "Module does not contain validity signature"  the module's constant is not its row's
//   another status                                the module's own answer
OXL_STATUS OxlModuleInitializeAdapter(OXL_DEVICE_LOCATION location, OXL_DEVICE* device, OXL_ADAPTER_HANDLE* handle,
                                      UINT32 initFlags, UINT32 module);
// The first supporting module's device information; "This module does not
// support this device" when none supports the location.
OXL_STATUS OxlModuleGetDeviceInformation(OXL_DEVICE_LOCATION location, OXL_DEVICE* device);
// Every module's virtual-device scan with the same pointers; their statuses
// are not kept; 0.
OXL_STATUS OxlModuleScanForVirtualDevices(OXL_DEVICE_LOCATION* location, UINT32* count);

// The configuration header a module's support test reads: the first 16
// dwords of the location, or, for a location the OS describes, those of the
// device its record names. 0, 1 for NULL, or the read's status (the header
// is then zero).
OXL_STATUS _OxlReadModuleDeviceHeader(const OXL_DEVICE_LOCATION* location, PCI_DEVICE* header);
