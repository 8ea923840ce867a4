// Operations of the 40-gigabit module that later work builds: shadow-RAM
// and flash slots, link and PHY, the transmit/receive path and statistics,
// offloads, time sync, wake-up and FCoE, the virtual-function slots, the
// MAC/VLAN filter commands and the RDMA engine's teardown. Each has its
// final name and signature, writes "<name>: not built yet" to the debug log
// and fails: "Not Implemented" (3), QFE_ERR_NOT_IMPLEMENTED (-60), or FALSE,
// 0 or an empty value where the slot returns one.
#pragma once

#include "oxl/adapters/module5/qfe_adminq_cmd.h"
#include "oxl/adapters/module5/qfe_type.h"
#include "oxl/device/oxl_adapter.h"

// ---- Offloads, time sync, wake-up and FCoE
OXL_STATUS _OxlQfeInitOffloadCapabilities(OXL_ADAPTER_HANDLE adapter);
OXL_STATUS _OxlQfeSetOffloadMode(OXL_ADAPTER_HANDLE adapter, OXL_OFFLOAD_CAPABILITIES offloads);
OXL_STATUS _OxlQfeInitOffloadDefaults(OXL_ADAPTER_HANDLE adapter);
OXL_STATUS _OxlQfeSetHwDcbArbiterConfiguration(OXL_ADAPTER_HANDLE adapter, BOOLEAN enable, UINT32* configuration);
OXL_STATUS _OxlQfeEnableEth2FilterRx(OXL_ADAPTER_HANDLE adapter, UINT8 filter, UINT8 queue, UINT16 etherType,
                                     BOOLEAN enable);
OXL_STATUS _OxlQfeEnableRxFcoeFiltering(OXL_ADAPTER_HANDLE adapter, BOOLEAN enable);
OXL_STATUS _OxlQfeTimesyncGetSystemTime(OXL_ADAPTER_HANDLE adapter, UINT64* time);
OXL_STATUS _OxlQfeTimesyncGetTxPacketTimestamp(OXL_ADAPTER_HANDLE adapter, UINT64* stamp);
OXL_STATUS _OxlQfeTimesyncGetRxPacketTimestamp(OXL_ADAPTER_HANDLE adapter, UINT64* stamp);
OXL_STATUS _OxlQfeTimesyncClearTxPacketTimestamp(OXL_ADAPTER_HANDLE adapter);
OXL_STATUS _OxlQfeTimesyncClearRxPacketTimestamp(OXL_ADAPTER_HANDLE adapter);
OXL_STATUS _OxlQfeTimesyncAdjustForClockRateError(OXL_ADAPTER_HANDLE adapter, UINT64 timeLapsed, INT64 adjustment);
OXL_STATUS _OxlQfeTimesyncSetupSystemTimer(OXL_ADAPTER_HANDLE adapter, OXL_TIMESYNC_PERIOD period);
OXL_STATUS _OxlQfeTimesyncWriteTimeAdjustment(OXL_ADAPTER_HANDLE adapter, INT64 adjustment);
OXL_STATUS _OxlQfeSetWakeUpFilters(OXL_ADAPTER_HANDLE adapter, OXL_WAKEUP_FILTERS filters);
OXL_STATUS _OxlQfeClearWakeUpStatus(OXL_ADAPTER_HANDLE adapter);
OXL_STATUS _OxlQfeGetWakeUpStatus(OXL_ADAPTER_HANDLE adapter, OXL_WAKEUP_STATUS* status);

// ---- Virtual-function slots
OXL_STATUS _OxlQfeVfInitializeAdapter(OXL_ADAPTER_HANDLE pfAdapter, UINT32 vfId, OXL_ADAPTER_HANDLE* vfHandle,
                                      UINT32 initFlags);
OXL_STATUS _OxlQfeVfReleaseAdapter(OXL_ADAPTER_HANDLE vfHandle);
OXL_STATUS _OxlQfeVfInitializeAdminQ(OXL_VF_ADAPTER_HANDLE vf, UINT32 entries);
OXL_STATUS _OxlQfeVfShutdownAdminQ(OXL_VF_ADAPTER_HANDLE vf);
OXL_STATUS _OxlQfeVfSendAdminQCmd(OXL_VF_ADAPTER_HANDLE vf, UINT8* desc, UINT32 descSize, UINT8* buffer,
                                  UINT32 bufferSize, BOOLEAN postpone);
OXL_STATUS _OxlQfeVfClearSendAdminQ(OXL_VF_ADAPTER_HANDLE vf);
OXL_STATUS _OxlQfeVfReceiveAdminQCmd(OXL_VF_ADAPTER_HANDLE vf, UINT8* desc, UINT32 descSize, UINT8* buffer,
                                     UINT32 bufferSize, UINT32* pending);
OXL_STATUS _OxlQfeVfReset(OXL_VF_ADAPTER_HANDLE vf);
OXL_STATUS _OxlQfeVfEnableQueue(OXL_VF_ADAPTER_HANDLE vf, UINT32 queue, OXL_QUEUE_TYPE type);
OXL_STATUS _OxlQfeVfDisableQueue(OXL_VF_ADAPTER_HANDLE vf, UINT32 queue, OXL_QUEUE_TYPE type);
OXL_STATUS _OxlQfeVfAllocateTransmitResources(OXL_ADAPTER_HANDLE vfHandle, UINT32 amount, void* custom);
OXL_STATUS _OxlQfeVfAllocateTransmitResourcesPerQueue(OXL_ADAPTER_HANDLE vfHandle, UINT32 amount, void* custom,
                                                      UINT32 queue);
OXL_STATUS _OxlQfeVfAllocateReceiveResources(OXL_ADAPTER_HANDLE vfHandle, UINT32 amount, void* custom);
OXL_STATUS _OxlQfeVfAllocateReceiveResourcesPerQueue(OXL_VF_ADAPTER_HANDLE vf, UINT32 amount, void* custom,
                                                     UINT32 queue);
OXL_STATUS _OxlQfeVfFreeTransmitResources(OXL_VF_ADAPTER_HANDLE vf);
OXL_STATUS _OxlQfeVfFreeTransmitResourcesPerQueue(OXL_VF_ADAPTER_HANDLE vf, UINT32 queue);
OXL_STATUS _OxlQfeVfFreeReceiveResources(OXL_VF_ADAPTER_HANDLE vf);
OXL_STATUS _OxlQfeVfFreeReceiveResourcesPerQueue(OXL_VF_ADAPTER_HANDLE vf, UINT32 queue);

// ---- RDMA engine
OXL_STATUS _OxlQfeDestroyPeControlQueuePair(OXL_ADAPTER_HANDLE adapter);
