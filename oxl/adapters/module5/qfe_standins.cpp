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

template <typename T>
T emptyValue(const char* name, T value) {
  notBuiltYet(name);
  return value;
}

}  // namespace

#define QFE_STANDIN(name, ...) \
  OXL_STATUS name(__VA_ARGS__) { return notImplemented(#name); }
#define QFE_STANDIN_VALUE(type, value, name, ...) \
  type name(__VA_ARGS__) { return emptyValue<type>(#name, value); }

// clang-format off
// Offloads, time sync, wake-up and FCoE
QFE_STANDIN(_OxlQfeInitOffloadCapabilities, OXL_ADAPTER_HANDLE)
QFE_STANDIN(_OxlQfeSetOffloadMode, OXL_ADAPTER_HANDLE, OXL_OFFLOAD_CAPABILITIES)
QFE_STANDIN(_OxlQfeInitOffloadDefaults, OXL_ADAPTER_HANDLE)
QFE_STANDIN(_OxlQfeSetHwDcbArbiterConfiguration, OXL_ADAPTER_HANDLE, BOOLEAN, UINT32*)
QFE_STANDIN(_OxlQfeEnableEth2FilterRx, OXL_ADAPTER_HANDLE, UINT8, UINT8, UINT16, BOOLEAN)
QFE_STANDIN(_OxlQfeEnableRxFcoeFiltering, OXL_ADAPTER_HANDLE, BOOLEAN)
QFE_STANDIN(_OxlQfeTimesyncGetSystemTime, OXL_ADAPTER_HANDLE, UINT64*)
QFE_STANDIN(_OxlQfeTimesyncGetTxPacketTimestamp, OXL_ADAPTER_HANDLE, UINT64*)
QFE_STANDIN(_OxlQfeTimesyncGetRxPacketTimestamp, OXL_ADAPTER_HANDLE, UINT64*)
QFE_STANDIN(_OxlQfeTimesyncClearTxPacketTimestamp, OXL_ADAPTER_HANDLE)
QFE_STANDIN(_OxlQfeTimesyncClearRxPacketTimestamp, OXL_ADAPTER_HANDLE)
QFE_STANDIN(_OxlQfeTimesyncAdjustForClockRateError, OXL_ADAPTER_HANDLE, UINT64, INT64)
QFE_STANDIN(_OxlQfeTimesyncSetupSystemTimer, OXL_ADAPTER_HANDLE, OXL_TIMESYNC_PERIOD)
QFE_STANDIN(_OxlQfeTimesyncWriteTimeAdjustment, OXL_ADAPTER_HANDLE, INT64)
QFE_STANDIN(_OxlQfeSetWakeUpFilters, OXL_ADAPTER_HANDLE, OXL_WAKEUP_FILTERS)
QFE_STANDIN(_OxlQfeClearWakeUpStatus, OXL_ADAPTER_HANDLE)
QFE_STANDIN(_OxlQfeGetWakeUpStatus, OXL_ADAPTER_HANDLE, OXL_WAKEUP_STATUS*)

// Virtual-function slots
QFE_STANDIN(_OxlQfeVfInitializeAdapter, OXL_ADAPTER_HANDLE, UINT32, OXL_ADAPTER_HANDLE*, UINT32)
QFE_STANDIN(_OxlQfeVfReleaseAdapter, OXL_ADAPTER_HANDLE)
QFE_STANDIN(_OxlQfeVfInitializeAdminQ, OXL_VF_ADAPTER_HANDLE, UINT32)
QFE_STANDIN(_OxlQfeVfShutdownAdminQ, OXL_VF_ADAPTER_HANDLE)
QFE_STANDIN(_OxlQfeVfSendAdminQCmd, OXL_VF_ADAPTER_HANDLE, UINT8*, UINT32, UINT8*, UINT32, BOOLEAN)
QFE_STANDIN(_OxlQfeVfClearSendAdminQ, OXL_VF_ADAPTER_HANDLE)
QFE_STANDIN(_OxlQfeVfReceiveAdminQCmd, OXL_VF_ADAPTER_HANDLE, UINT8*, UINT32, UINT8*, UINT32, UINT32*)
QFE_STANDIN(_OxlQfeVfReset, OXL_VF_ADAPTER_HANDLE)
QFE_STANDIN(_OxlQfeVfEnableQueue, OXL_VF_ADAPTER_HANDLE, UINT32, OXL_QUEUE_TYPE)
QFE_STANDIN(_OxlQfeVfDisableQueue, OXL_VF_ADAPTER_HANDLE, UINT32, OXL_QUEUE_TYPE)
QFE_STANDIN(_OxlQfeVfAllocateTransmitResources, OXL_ADAPTER_HANDLE, UINT32, void*)
QFE_STANDIN(_OxlQfeVfAllocateTransmitResourcesPerQueue, OXL_ADAPTER_HANDLE, UINT32, void*, UINT32)
QFE_STANDIN(_OxlQfeVfAllocateReceiveResources, OXL_ADAPTER_HANDLE, UINT32, void*)
QFE_STANDIN(_OxlQfeVfAllocateReceiveResourcesPerQueue, OXL_VF_ADAPTER_HANDLE, UINT32, void*, UINT32)
QFE_STANDIN(_OxlQfeVfFreeTransmitResources, OXL_VF_ADAPTER_HANDLE)
QFE_STANDIN(_OxlQfeVfFreeTransmitResourcesPerQueue, OXL_VF_ADAPTER_HANDLE, UINT32)
QFE_STANDIN(_OxlQfeVfFreeReceiveResources, OXL_VF_ADAPTER_HANDLE)
QFE_STANDIN(_OxlQfeVfFreeReceiveResourcesPerQueue, OXL_VF_ADAPTER_HANDLE, UINT32)

// RDMA engine
QFE_STANDIN(_OxlQfeDestroyPeControlQueuePair, OXL_ADAPTER_HANDLE)
// clang-format on
