// One line per operation that later work builds; each logs that it is not
// built yet and fails.
#include "oxl/adapters/module5/qfe_standins.h"

#include "oxl/device/oxl_forward.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"

namespace {

void notBuiltYet(const char* name) { OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "%s: not built yet\n", name); }

OXL_STATUS notImplemented(const char* name) {
  notBuiltYet(name);
  return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
}

}  // namespace

#define QFE_STANDIN(name, ...) \
  OXL_STATUS name(__VA_ARGS__) { return notImplemented(#name); }

// clang-format off
// RDMA engine
QFE_STANDIN(_OxlQfeDestroyPeControlQueuePair, OXL_ADAPTER_HANDLE)
// clang-format on
