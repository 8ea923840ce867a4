// Stand-ins for what later work builds (gxm_standins.h): each says so in the
// log and fails.
#include "oxl/adapters/module0/gxm_link.h"
#include "oxl/adapters/module0/gxm_standins.h"

#include "oxl/adapters/module0/gxn_api.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"

namespace {

void notBuilt(const char* name) { OxlMaskedDebugPrint(GXM_STANDIN_DEBUG, "%s: not built yet\n", name); }

OXL_STATUS moduleFails(const char* name) {
  notBuilt(name);
  return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
}

}  // namespace

OXL_STATUS _OxlGxmVirtInitializeAdapter(OXL_DEVICE_LOCATION, OXL_DEVICE*, OXL_ADAPTER_HANDLE*, UINT32) {
  return moduleFails(__func__);
}
OXL_STATUS _OxlGxmVirtSetupRxDefaultsOnQueue(OXL_ADAPTER_HANDLE, UINT32) { return moduleFails(__func__); }
