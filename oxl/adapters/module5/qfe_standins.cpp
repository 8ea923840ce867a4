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
// Link and PHY
QFE_STANDIN(_OxlQfeReadPhyRegister16, OXL_ADAPTER_HANDLE, OXL_REGISTER, UINT16*)
QFE_STANDIN(_OxlQfeReadPhyRegister16Ex, OXL_ADAPTER_HANDLE, UINT32, OXL_REGISTER, UINT16*)
QFE_STANDIN(_OxlQfeWritePhyRegister16, OXL_ADAPTER_HANDLE, OXL_REGISTER, UINT16)
QFE_STANDIN(_OxlQfeWritePhyRegister16Ex, OXL_ADAPTER_HANDLE, UINT32, OXL_REGISTER, UINT16)
QFE_STANDIN(_OxlQfeResetLink, OXL_ADAPTER_HANDLE, OXL_LINK_SETTINGS*, OXL_LINK_STATE*)
QFE_STANDIN(_OxlQfeGetLinkState, OXL_ADAPTER_HANDLE, OXL_LINK_STATE*)
QFE_STANDIN(_OxlQfeGetLinkSettings, OXL_ADAPTER_HANDLE, OXL_LINK_SETTINGS*)
QFE_STANDIN(_OxlQfeGetLinkCapabilities, OXL_ADAPTER_HANDLE, OXL_SPEED_DUPLEX*)
QFE_STANDIN_VALUE(BOOLEAN, FALSE, _OxlQfeHasLinkChanged, OXL_ADAPTER_HANDLE)
QFE_STANDIN_VALUE(OXL_MEDIA_TYPE, OXL_MEDIA_TYPE_NONE, _OxlQfeGetMediaType, OXL_ADAPTER_HANDLE)
QFE_STANDIN(_OxlQfeGetSupportedPhyLayerType, OXL_ADAPTER_HANDLE, OXL_PHYSICAL_LAYER_TYPE*)

// Transmit, receive and statistics
QFE_STANDIN(_OxlQfeAllocateTransmitResources, OXL_ADAPTER_HANDLE, UINT32, void*)
QFE_STANDIN(_OxlQfeAllocateReceiveResources, OXL_ADAPTER_HANDLE, UINT32, void*)
QFE_STANDIN(_OxlQfeFreeTransmitResources, OXL_ADAPTER_HANDLE)
QFE_STANDIN(_OxlQfeFreeReceiveResources, OXL_ADAPTER_HANDLE)
QFE_STANDIN(_OxlQfeFreeReceiveResourcesPerQueue, OXL_ADAPTER_HANDLE, UINT32)
QFE_STANDIN(_OxlQfeMoveAndSetupRxResourcesToQueue, OXL_ADAPTER_HANDLE, UINT32, UINT32)
QFE_STANDIN(_OxlQfeDisableRxQueue, OXL_ADAPTER_HANDLE, UINT32)
QFE_STANDIN(_OxlQfeTransmitDataOnQueue, OXL_ADAPTER_HANDLE, UINT32, void*, UINT32, UINT32*)
QFE_STANDIN(_OxlQfeTransmitDataOnQueueAndConfirm, OXL_ADAPTER_HANDLE, UINT32, void*, UINT32, UINT32, UINT32*)
QFE_STANDIN(_OxlQfeTransmitDataAndDescOnQueueAndConfirm, OXL_ADAPTER_HANDLE, UINT32, void*, UINT32, UINT32, UINT32*, void*)
QFE_STANDIN(_OxlQfeTransmitDescriptorOnQueue, OXL_ADAPTER_HANDLE, UINT32, void*)
QFE_STANDIN(_OxlQfeReceiveDataOnQueue, OXL_ADAPTER_HANDLE, UINT32, void*, UINT32*, UINT32*)
QFE_STANDIN(_OxlQfeReceiveDataAndDescriptorOnQueue, OXL_ADAPTER_HANDLE, UINT32, void*, UINT32*, UINT32*, void*)
QFE_STANDIN(_OxlQfeGetReceiveResourceCountOnQueue, OXL_ADAPTER_HANDLE, UINT32, UINT32*)
QFE_STANDIN(_OxlQfeTransmitDataAndDescriptorOnQueue, OXL_ADAPTER_HANDLE, UINT32, void*, UINT32, UINT32*, void*)
QFE_STANDIN(_OxlQfeSetRxDescriptorType, OXL_ADAPTER_HANDLE, OXL_DESCRIPTOR_TYPE)
QFE_STANDIN_VALUE(OXL_DESCRIPTOR_TYPE, OXL_DESC_LEGACY, _OxlQfeGetRxDescriptorType, OXL_ADAPTER_HANDLE)
QFE_STANDIN(_OxlQfeSetResourceCalculationMethod, OXL_ADAPTER_HANDLE, OXL_RESOURCE_METHOD, BOOLEAN)
QFE_STANDIN_VALUE(UINT32, 0, _OxlQfeGetSupportedResourceMethods, OXL_ADAPTER_HANDLE, BOOLEAN)
QFE_STANDIN(_OxlQfeGetAdapterStatistics, OXL_ADAPTER_HANDLE, void*, UINT32)
QFE_STANDIN(_OxlQfeClearAdapterStatistics, OXL_ADAPTER_HANDLE)
QFE_STANDIN(_OxlQfeUpdateTxRxStatistics, OXL_ADAPTER_HANDLE, BOOLEAN, BOOLEAN)
QFE_STANDIN_VALUE(UINT32, 0, _OxlQfeGetHwStatFailures, OXL_ADAPTER_HANDLE)
QFE_STANDIN(_OxlQfeGetRxControlStructure, OXL_ADAPTER_HANDLE, void*)
QFE_STANDIN(_OxlQfeGetRxControlStructureForQueue, OXL_ADAPTER_HANDLE, UINT32, void*)
QFE_STANDIN(_OxlQfeGetTxControlStructure, OXL_ADAPTER_HANDLE, void*)
QFE_STANDIN(_OxlQfeGetTxControlStructureForQueue, OXL_ADAPTER_HANDLE, UINT32, void*)
QFE_STANDIN(_OxlQfeSetCurrentTxQueue, OXL_ADAPTER_HANDLE, UINT32)
QFE_STANDIN(_OxlQfeSetCurrentRxQueue, OXL_ADAPTER_HANDLE, UINT32)
QFE_STANDIN_VALUE(UINT32, 0, _OxlQfeGetCurrentTxQueue, OXL_ADAPTER_HANDLE)
QFE_STANDIN_VALUE(UINT32, 0, _OxlQfeGetCurrentRxQueue, OXL_ADAPTER_HANDLE)
QFE_STANDIN_VALUE(UINT32, 0, _OxlQfeGetTxQueueCount, OXL_ADAPTER_HANDLE)
QFE_STANDIN_VALUE(UINT32, 0, _OxlQfeGetRxQueueCount, OXL_ADAPTER_HANDLE)
QFE_STANDIN_VALUE(UINT32, 0, _OxlQfeGetFilterCount, OXL_ADAPTER_HANDLE, OXL_HW_FILTER_TYPE)
QFE_STANDIN_VALUE(BOOLEAN, FALSE, _OxlQfeIsQueueEnabled, OXL_ADAPTER_HANDLE, UINT32, BOOLEAN)
QFE_STANDIN(_OxlQfeGetTxResourceAllocationAmount, OXL_ADAPTER_HANDLE, UINT32*)
QFE_STANDIN(_OxlQfeGetRxResourceAllocationAmount, OXL_ADAPTER_HANDLE, UINT32*)
QFE_STANDIN(_OxlQfeLoadPackets, OXL_ADAPTER_HANDLE, UINT32, void*, UINT32, UINT32, UINT32*)
QFE_STANDIN(_OxlQfeTransmitPackets, OXL_ADAPTER_HANDLE, UINT32, void*, UINT32, UINT32, UINT32*)
QFE_STANDIN_VALUE(UINT32, 0, _OxlQfeCalculateMaxPacketSize, OXL_ADAPTER_HANDLE)
QFE_STANDIN(_OxlQfeGetTransmitDescriptorCountOnQueue, OXL_ADAPTER_HANDLE, UINT32, UINT32*)
QFE_STANDIN(_OxlQfeSetPromiscuousMode, OXL_ADAPTER_HANDLE, OXL_PROMISCUOUS_MODE)
QFE_STANDIN(_OxlQfeSetupVlanFiltering, OXL_ADAPTER_HANDLE, BOOLEAN)
QFE_STANDIN_VALUE(BOOLEAN, FALSE, _OxlQfeIsVlanIdEnabled, OXL_ADAPTER_HANDLE, UINT32)
QFE_STANDIN(_OxlQfeSetStoreBadPacket, OXL_ADAPTER_HANDLE, BOOLEAN)
QFE_STANDIN(_OxlQfeReadAdapterMacAddress, OXL_ADAPTER_HANDLE, UINT8*)
QFE_STANDIN(_OxlQfeSetupTxRxResources, OXL_ADAPTER_HANDLE)
QFE_STANDIN(_OxlQfeDisableQueue, OXL_ADAPTER_HANDLE, UINT32, UINT32)
QFE_STANDIN_VALUE(BOOLEAN, FALSE, _OxlQfeIsRscCapable, OXL_ADAPTER_HANDLE)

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

// MAC/VLAN filter commands
QFE_STANDIN_VALUE(qfe_status_code, QFE_ERR_NOT_IMPLEMENTED, qfe_aq_add_macvlan, qfe_hw*, UINT16, qfe_aqc_add_macvlan_element_data*, UINT16, qfe_asq_cmd_details*)
QFE_STANDIN_VALUE(qfe_status_code, QFE_ERR_NOT_IMPLEMENTED, qfe_aq_remove_macvlan, qfe_hw*, UINT16, qfe_aqc_remove_macvlan_element_data*, UINT16, qfe_asq_cmd_details*)

// RDMA engine
QFE_STANDIN(_OxlQfeDestroyPeControlQueuePair, OXL_ADAPTER_HANDLE)
// clang-format on
