/*
 * Fails each call with a fixed code after logging the called function's name; arguments are
 * neither read nor written. The mailbox and hardware-layer routines return layer codes, the
 * adapter-level ones a library status.
 */
#include "oxl/adapters/module3/zorbe_stand_ins.h"

#include "oxl/adapters/module3/zorbe_common.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"

namespace {

constexpr UINT32 kStandInMask = 0x00000040;

void notBuilt(const char* name) { OxlMaskedDebugPrint(kStandInMask, "%s: not built yet\n", name); }

// The caller passes its own __func__; taken here, it would name this helper instead.
OXL_STATUS notImplemented(const char* name) {
  notBuilt(name);
  return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
}

}  // namespace

void zorbe_init_mbx_params_pf(zorbe_hw*) { notBuilt(__func__); }

int32_t zorbe_read_mbx(zorbe_hw*, UINT32*, UINT16, UINT16) {
  notBuilt(__func__);
  return ZORBE_ERR_MBX;
}

int32_t zorbe_write_mbx(zorbe_hw*, UINT32*, UINT16, UINT16) {
  notBuilt(__func__);
  return ZORBE_ERR_MBX;
}

int32_t zorbe_init_ops_vf(zorbe_hw*) {
  notBuilt(__func__);
  return ZORBE_NOT_IMPLEMENTED;
}

OXL_STATUS _OxlZorbeGetVirtualDeviceInformation(OXL_DEVICE_LOCATION, OXL_DEVICE*) { return notImplemented(__func__); }
OXL_STATUS _OxlZorbeVirtInitializeAdapter(OXL_DEVICE_LOCATION, OXL_DEVICE*, OXL_ADAPTER_HANDLE*, UINT32) {
  return notImplemented(__func__);
}
