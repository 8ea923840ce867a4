// The adapter modules' entry points, modules 0 to 9, in one written-out
// table: modules 0 to 6 are built, 7 to 9 are empty slots that support no
// device. Module dispatch (oxl_dispatch.h) goes through the table that is
// installed; the modules' layer above (oxl/adapters) defines the real one,
// which a program installs (OxlInstallAdapterModules).
#pragma once

#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_types.h"

inline constexpr UINT32 OXL_MODULE_COUNT = 10;

struct OXL_MODULE_ENTRY_POINTS {
  // Whether the module takes part in dispatch.
  BOOLEAN (*IsActive)();
  // The module's integrity constant, checked against the validity table.
  UINT32 (*GetValidityCode)();
  OXL_STATUS (*ScanForVirtualDevices)(OXL_DEVICE_LOCATION* location, UINT32* count);
  // Fills the record of a virtual-function location the module serves.
  OXL_STATUS (*GetDeviceInformation)(OXL_DEVICE_LOCATION location, OXL_DEVICE* device);
  BOOLEAN (*IsSupportedDevice)(const OXL_DEVICE_LOCATION* location);
  OXL_STATUS (*GetDeviceBrandingString)(const OXL_DEVICE_LOCATION* location, CHAR* branding, UINT32* length);
  // Opens the device into the adapter record the handle holds.
  OXL_STATUS (*InitializeAdapter)(OXL_DEVICE_LOCATION location, OXL_DEVICE* device, OXL_ADAPTER_HANDLE* handle,
                                  UINT32 initFlags);
};

// The row of module N, whose seven entry points end in N.
#define OXL_MODULE_ROW(N)                                                                                      \
  OXL_MODULE_ENTRY_POINTS {                                                                                    \
    OxlIsActiveModule##N, OxlGetValidityCodeModule##N, OxlModuleScanForVirtualDevicesModule##N,               \
        OxlModuleGetDeviceInformationModule##N, OxlIsSupportedDeviceModule##N,                                 \
        OxlGetDeviceBrandingStringModule##N, OxlInitializeAdapterModule##N                                     \
  }

// What every module answers while no table is installed: not active,
// validity 0, scan 0 with nothing touched, no device supported, device
// information, branding and initialisation "This module does not support
// this device".
BOOLEAN _OxlAbsentModuleIsActive();
UINT32 _OxlAbsentModuleGetValidityCode();
OXL_STATUS _OxlAbsentModuleScanForVirtualDevices(OXL_DEVICE_LOCATION* location, UINT32* count);
OXL_STATUS _OxlAbsentModuleGetDeviceInformation(OXL_DEVICE_LOCATION location, OXL_DEVICE* device);
BOOLEAN _OxlAbsentModuleIsSupportedDevice(const OXL_DEVICE_LOCATION* location);
OXL_STATUS _OxlAbsentModuleGetDeviceBrandingString(const OXL_DEVICE_LOCATION* location, CHAR* branding,
                                                   UINT32* length);
OXL_STATUS _OxlAbsentModuleInitializeAdapter(OXL_DEVICE_LOCATION location, OXL_DEVICE* device,
                                             OXL_ADAPTER_HANDLE* handle, UINT32 initFlags);

inline constexpr OXL_MODULE_ENTRY_POINTS OXL_ABSENT_MODULE = {
    _OxlAbsentModuleIsActive,
    _OxlAbsentModuleGetValidityCode,
    _OxlAbsentModuleScanForVirtualDevices,
    _OxlAbsentModuleGetDeviceInformation,
    _OxlAbsentModuleIsSupportedDevice,
    _OxlAbsentModuleGetDeviceBrandingString,
    _OxlAbsentModuleInitializeAdapter,
};
