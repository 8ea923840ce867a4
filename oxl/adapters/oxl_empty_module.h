// An empty module slot: it takes no part in dispatch and accepts no device.
// Its support test answers FALSE, its validity constant is 0 (which no row
// of the validity table holds), its scan and device information touch
// nothing and answer 0, and its branding and initialisation answer "This
// module does not support this device". Its branding table is the default
// row alone.
#pragma once

#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_branding.h"
#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_types.h"

// Generates a complete module slot from its number: the ## operator pastes N into each name, so 7
// yields OxlIsActiveModule7 and Global_Module7AdapterLookupTable. N must be a literal number,
// since a macro name beside ## is pasted unexpanded. The declaring macro belongs in a header and
// the defining one in a single source file that includes it, because the functions are not inline.
// The declarations must come first: they provide the row count and the extern that gives the const
// table external linkage. This macro leaves its final semicolon to the user; the defining one ends
// in a brace and needs none.
#define OXL_DECLARE_EMPTY_MODULE(N)                                                                                \
  inline constexpr UINT32 OXL_MODULE##N##_BRANDING_ROWS = 1;                                                       \
  extern const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module##N##AdapterLookupTable[OXL_MODULE##N##_BRANDING_ROWS]; \
  BOOLEAN OxlIsActiveModule##N();                                                                                  \
  UINT32 OxlGetValidityCodeModule##N();                                                                            \
  OXL_STATUS OxlModuleScanForVirtualDevicesModule##N(OXL_DEVICE_LOCATION* location, UINT32* count);                \
  OXL_STATUS OxlModuleGetDeviceInformationModule##N(OXL_DEVICE_LOCATION location, OXL_DEVICE* device);             \
  BOOLEAN OxlIsSupportedDeviceModule##N(const OXL_DEVICE_LOCATION* location);                                      \
  OXL_STATUS OxlGetDeviceBrandingStringModule##N(const OXL_DEVICE_LOCATION* location, CHAR* branding,              \
                                                 UINT32* length);                                                  \
  OXL_STATUS OxlInitializeAdapterModule##N(OXL_DEVICE_LOCATION location, OXL_DEVICE* device,                       \
                                           OXL_ADAPTER_HANDLE* handle, UINT32 initFlags)

// The support test ignores its argument and returns FALSE, so the branding function returns the
// unsupported-device code before it reaches the table lookup, leaving branding and length
// unwritten. Initialisation gives the same code and leaves the device and handle alone. Scan and
// device information return success instead, also without writing, so a caller must set its count
// beforehand. Comments inside the body have to use the block form: the backslashes join the lines
// before comments are removed, so a line comment would swallow the rest of the macro.
#define OXL_DEFINE_EMPTY_MODULE(N)                                                                                 \
  const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module##N##AdapterLookupTable[OXL_MODULE##N##_BRANDING_ROWS] = {    \
      {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, OXL_UNKNOWN_DEVICE_NAME, ""}};                               \
  BOOLEAN OxlIsActiveModule##N() { return FALSE; }                                                                 \
  UINT32 OxlGetValidityCodeModule##N() { return 0; }                                                               \
  OXL_STATUS OxlModuleScanForVirtualDevicesModule##N(OXL_DEVICE_LOCATION*, UINT32*) { return OXL_SUCCESS; }        \
  OXL_STATUS OxlModuleGetDeviceInformationModule##N(OXL_DEVICE_LOCATION, OXL_DEVICE*) { return OXL_SUCCESS; }      \
  BOOLEAN OxlIsSupportedDeviceModule##N(const OXL_DEVICE_LOCATION*) { return FALSE; }                              \
  OXL_STATUS OxlGetDeviceBrandingStringModule##N(const OXL_DEVICE_LOCATION* location, CHAR* branding,              \
                                                 UINT32* length) {                                                 \
    if (!OxlIsSupportedDeviceModule##N(location)) return OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);                     \
    return _OxlGetDeviceBrandingStringFromModuleTable(location, branding, length,                                  \
                                                      Global_Module##N##AdapterLookupTable,                        \
                                                      OXL_MODULE##N##_BRANDING_ROWS);                              \
  }                                                                                                                \
  OXL_STATUS OxlInitializeAdapterModule##N(OXL_DEVICE_LOCATION location, OXL_DEVICE*, OXL_ADAPTER_HANDLE*,         \
                                           UINT32) {                                                               \
    /* The support test runs, and its answer is always no. */                                                     \
    OxlIsSupportedDeviceModule##N(&location);                                                                      \
    return OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);                                                                   \
  }
