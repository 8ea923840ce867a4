/*
 * Fixed answers that match the signatures in the module table, so a row without a module still has
 * something to call. None of them reads or writes an argument.
 */
#include "oxl/device/oxl_modules.h"

#include "oxl/os/oxl_status.h"

BOOLEAN _OxlAbsentModuleIsActive() { return FALSE; }
UINT32 _OxlAbsentModuleGetValidityCode() { return 0; }
OXL_STATUS _OxlAbsentModuleScanForVirtualDevices(OXL_DEVICE_LOCATION*, UINT32*) { return OXL_SUCCESS; }
// No module fills the record, so success would hand back an unfilled one.
OXL_STATUS _OxlAbsentModuleGetDeviceInformation(OXL_DEVICE_LOCATION, OXL_DEVICE*) {
  return OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);
}
BOOLEAN _OxlAbsentModuleIsSupportedDevice(const OXL_DEVICE_LOCATION*) { return FALSE; }
OXL_STATUS _OxlAbsentModuleGetDeviceBrandingString(const OXL_DEVICE_LOCATION*, CHAR*, UINT32*) {
  return OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);
}
// The handle is left as it came, so a caller has to go by the status.
OXL_STATUS _OxlAbsentModuleInitializeAdapter(OXL_DEVICE_LOCATION, OXL_DEVICE*, OXL_ADAPTER_HANDLE*, UINT32) {
  return OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);
}
