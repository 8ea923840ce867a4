#include "oxl/adapters/module3/zorbe_stand_ins.h"

#include "oxl/adapters/module3/zorbe_common.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"

namespace {

constexpr UINT32 kStandInMask = 0x00000040;

void notBuilt(const char* name) { OxlMaskedDebugPrint(kStandInMask, "%s: not built yet\n", name); }

OXL_STATUS notImplemented(const char* name) {
  notBuilt(name);
  return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
}

}  // namespace

void _OxlZorbeIcspDetectRegister(OXL_ADAPTER_STRUCTURE*) { notBuilt(__func__); }
OXL_STATUS _OxlZorbeSetupMacSecOffload(OXL_ADAPTER_HANDLE, BOOLEAN) { return notImplemented(__func__); }
OXL_STATUS _OxlZorbeSetupIpSecOffload(OXL_ADAPTER_HANDLE, BOOLEAN) { return notImplemented(__func__); }
OXL_STATUS _OxlZorbeSetupMacSecDefaults(OXL_ADAPTER_HANDLE) { return notImplemented(__func__); }
