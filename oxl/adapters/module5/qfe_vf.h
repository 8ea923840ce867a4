// The 40-gigabit family's virtual-function slots: a VF adapter on top of
// its physical function, with the VF's admin queue in the PF's register
// space. The other VF operations are not implemented by the family.
#pragma once

#include "oxl/adapters/module5/qfe_type.h"
#include "oxl/device/oxl_adapter.h"

// The handle the VF slots take (as an adapter or a VF handle).
struct OXL_VF_ADAPTER_STRUCTURE {
  void* VfAdapterInterface;  // the OXL_QFE_VF_INTERFACE
  OXL_ADAPTER_HANDLE PfHandle;
};

struct OXL_QFE_VF_INTERFACE {
  qfe_hw Shared;  // no `back`: the VF's rings are made through the PF
  UINT32 VfId;
  bool IsAqEnabled;
};

// The PF holds register sets for this many VFs.
inline constexpr UINT32 QFE_MAX_VF_COUNT = 256;

// A VF adapter of `vfId` on `pfAdapter` in *vfHandle, with an admin queue
// of 100 entries when initFlags is not 0 and the PF's firmware is up: 0; 1
// for a VF id the PF has no registers for; 2 "Not enough space" when the
// memory is not there; the admin queue's failure. On a failure nothing is
// kept and *vfHandle is NULL.
OXL_STATUS _OxlQfeVfInitializeAdapter(OXL_ADAPTER_HANDLE pfAdapter, UINT32 vfId, OXL_ADAPTER_HANDLE* vfHandle,
                                      UINT32 initFlags);
// Stops the VF, shuts its admin queue and frees it: the shutdown's status.
OXL_STATUS _OxlQfeVfReleaseAdapter(OXL_ADAPTER_HANDLE vfHandle);
// Both rings of `entries` slots: 0; 4102 "Failed to initialize admin queue"
// when they already have that count (other counts are shut down first);
// 32769 "Initialization Failed" when a ring cannot be made (nothing kept).
OXL_STATUS _OxlQfeVfInitializeAdminQ(OXL_VF_ADAPTER_HANDLE vf, UINT32 entries);
// Every ring that is up taken down and freed: 0.
OXL_STATUS _OxlQfeVfShutdownAdminQ(OXL_VF_ADAPTER_HANDLE vf);

// 3 "Not Implemented".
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
