// Module 3's queues: descriptor rings, receive buffers, head write-back
// words and buffer maps, the ring registers, current queues, the units,
// the packet-buffer partition, receive filters, pools, the offload switch,
// blast allocation and the transmit and receive statistics.
//
// Statuses are the library's codes; 1 is a bad parameter (or, where noted,
// a queue number not below the count).
#pragma once

#include "oxl/adapters/module3/oxl_zorbe_adapter.h"

// ---- Allocation and release

// Every queue's ring and head word, and the transmit-buffer pool when there
// is none: 0; "Resource allocation failed" (a count whose ring would pass
// the largest contiguous allocation or 32 bits is refused before anything is
// allocated); the pool's failure. 0 and 0xFFFFFFFF mean the default amount.
OXL_STATUS _OxlZorbeAllocateTransmitResources(OXL_ADAPTER_HANDLE handle, UINT32 amount, void* resources);
// Receive queue 0's ring and buffers: 0; "Resource allocation failed".
OXL_STATUS _OxlZorbeAllocateReceiveResources(OXL_ADAPTER_HANDLE handle, UINT32 amount, void* resources);
OXL_STATUS _OxlZorbeAllocateTransmitResourcesPerQueue(OXL_ADAPTER_HANDLE handle, UINT32 amount,
                                                      ZORBE_TX_CONTROL_STRUCT* tx);
OXL_STATUS _OxlZorbeAllocateReceiveResourcesPerQueue(OXL_ADAPTER_HANDLE handle, UINT32 amount, UINT32 queue);
// The blast layout: "Not enough space" for too many descriptors a queue or
// a slot larger than a pool buffer (the default resources come back).
OXL_STATUS _OxlZorbeAllocateTxBlastResources(OXL_ADAPTER_HANDLE handle, UINT32 maxPacketSize, UINT32* packets);
// 0.
OXL_STATUS _OxlZorbeFreeTransmitResources(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlZorbeFreeReceiveResources(OXL_ADAPTER_HANDLE handle);
void _OxlZorbeFreeTransmitResourcesPerQueue(OXL_ADAPTER_HANDLE handle, ZORBE_TX_CONTROL_STRUCT* tx);
// 0; 1 for a queue not below the count.
OXL_STATUS _OxlZorbeFreeReceiveResourcesPerQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue);
// Moves the source's ring and buffers to the target and sets it up:
//   0; "Adapter handle is invalid" for a target not below the count or
//   holding a ring, or a source not below the count or equal to the target;
//   "Resource allocation failed" for a source without buffers.
OXL_STATUS _OxlZorbeMoveAndSetupRxResourcesToQueue(OXL_ADAPTER_HANDLE handle, UINT32 target, UINT32 source);

// ---- Ring set-up and defaults

// Receive queue 0, then every transmit queue: 0 or the first failure.
OXL_STATUS _OxlZorbeSetupTxRxResources(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlZorbeSetupTransmitStructures(OXL_ADAPTER_HANDLE handle);
// "Resource is unavailable" without a ring.
OXL_STATUS _OxlZorbeSetupTransmitStructuresPerQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue);
OXL_STATUS _OxlZorbeSetupReceiveStructures(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlZorbeSetupReceiveStructuresPerQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue);
OXL_STATUS _OxlZorbeSetupReceiveStructuresPerQueueEx(OXL_ADAPTER_HANDLE handle, UINT32 queue);
void _OxlZorbeWriteTransmitRegisterDefaults(OXL_ADAPTER_HANDLE handle, UINT32 queue);
OXL_STATUS _OxlZorbeSetupRxDefaults(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlZorbeSetupRxDefaultsOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue);
OXL_STATUS _OxlZorbeSetupTxDefaults(OXL_ADAPTER_HANDLE handle);
// The receive buffer size: 0x4000, or the largest contiguous allocation.
UINT32 _OxlZorbeBufferSize();

// ---- Queues and units

UINT32 _OxlZorbeGetTxQueueCount(OXL_ADAPTER_HANDLE handle);
UINT32 _OxlZorbeGetRxQueueCount(OXL_ADAPTER_HANDLE handle);
UINT32 _OxlZorbeGetCurrentTxQueue(OXL_ADAPTER_HANDLE handle);
UINT32 _OxlZorbeGetCurrentRxQueue(OXL_ADAPTER_HANDLE handle);
// 0 after allocating and setting up in this call, the allocation's failure,
// 1 for a bad queue or a queue that already had its ring.
OXL_STATUS _OxlZorbeSetCurrentTxQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue);
// 0; "Adapter handle is invalid" for a bad queue; the allocation's failure.
OXL_STATUS _OxlZorbeSetCurrentRxQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue);
BOOLEAN _OxlZorbeIsQueueEnabled(OXL_ADAPTER_HANDLE handle, UINT32 queue, BOOLEAN transmit);
OXL_STATUS _OxlZorbeSetTransmitUnit(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
OXL_STATUS _OxlZorbeSetReceiveUnit(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
OXL_STATUS _OxlZorbeDisableRxQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue);
// The current queue's count: 0; "Resource is unavailable" (count 0) without a ring.
OXL_STATUS _OxlZorbeGetTxResourceAllocationAmount(OXL_ADAPTER_HANDLE handle, UINT32* amount);
OXL_STATUS _OxlZorbeGetRxResourceAllocationAmount(OXL_ADAPTER_HANDLE handle, UINT32* amount);
OXL_STATUS _OxlZorbeSetResourceCalculationMethod(OXL_ADAPTER_HANDLE handle, OXL_RESOURCE_METHOD method,
                                                 BOOLEAN transmit);
UINT32 _OxlZorbeGetSupportedResourceMethods(OXL_ADAPTER_HANDLE handle, BOOLEAN transmit);
OXL_STATUS _OxlZorbeSetTxDescriptorType(OXL_ADAPTER_HANDLE handle, OXL_DESCRIPTOR_TYPE type);
OXL_STATUS _OxlZorbeSetRxDescriptorType(OXL_ADAPTER_HANDLE handle, OXL_DESCRIPTOR_TYPE type);
OXL_DESCRIPTOR_TYPE _OxlZorbeGetTxDescriptorType(OXL_ADAPTER_HANDLE handle);
OXL_DESCRIPTOR_TYPE _OxlZorbeGetRxDescriptorType(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlZorbeGetTxControlStructure(OXL_ADAPTER_HANDLE handle, void* structure);
OXL_STATUS _OxlZorbeGetRxControlStructure(OXL_ADAPTER_HANDLE handle, void* structure);
// 1 for a queue not below the count, nothing copied.
OXL_STATUS _OxlZorbeGetTxControlStructureForQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* structure);
OXL_STATUS _OxlZorbeGetRxControlStructureForQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* structure);
// 1 for a NULL output, "Adapter handle is invalid".
OXL_STATUS _OxlZorbeGetTxControlPointer(OXL_ADAPTER_HANDLE handle, ZORBE_TX_CONTROL_STRUCT** control);

// ---- Packet buffers and arbitration

// 0; 1 for a transmit configuration other than 0, 1 and 2.
OXL_STATUS _OxlZorbeSetNumberOfTxPB(OXL_ADAPTER_HANDLE handle, UINT32 configuration);
OXL_STATUS _OxlZorbeSetNumberOfRxPB(OXL_ADAPTER_HANDLE handle, UINT32 configuration);
UINT32 _OxlZorbeGetNumberOfTxPB(OXL_ADAPTER_HANDLE handle);
UINT32 _OxlZorbeGetNumberOfRxPB(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlZorbeQxaEnableRoundRobinTxQueue(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlZorbeQxbEnableRoundRobinTxQueue(OXL_ADAPTER_HANDLE handle);

// ---- Filters and pools

OXL_STATUS _OxlZorbeSetPromiscuousMode(OXL_ADAPTER_HANDLE handle, OXL_PROMISCUOUS_MODE mode);
OXL_STATUS _OxlZorbeSetStoreBadPacket(OXL_ADAPTER_HANDLE handle, BOOLEAN store);
BOOLEAN _OxlZorbeIsVlanIdEnabled(OXL_ADAPTER_HANDLE handle, UINT32 vlanId);
OXL_STATUS _OxlZorbeSetupVlanFiltering(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
// 0; 1 for an entry not below the entry count or a NULL output.
OXL_STATUS _OxlZorbeGetRarEntry(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT8* address, UINT64* pools,
                                BOOLEAN* valid);
OXL_STATUS _OxlZorbeSetRarEntry(OXL_ADAPTER_HANDLE handle, UINT8* address, UINT32 index);
OXL_STATUS _OxlZorbeSetHwMacAddressPacketClassification(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
OXL_STATUS _OxlZorbeQxaRev0SetHwMacAddressPacketClassification(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
OXL_STATUS _OxlZorbeGetNoOfVmdqPoolsSupported(OXL_ADAPTER_HANDLE handle, UINT32* pools, UINT32* queuesPerPool,
                                              BOOLEAN* contiguous);

// ---- Offloads and statistics

// The status of the last step that ran; "The adapter does not support this
// feature" when nothing changes.
OXL_STATUS _OxlZorbeSetOffloadMode(OXL_ADAPTER_HANDLE handle, OXL_OFFLOAD_CAPABILITIES wanted);
OXL_STATUS _OxlZorbeEnableRscOffloadMode(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
UINT32 _OxlZorbeGetHwStatFailures(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlZorbeUpdateTxRxStatistics(OXL_ADAPTER_HANDLE handle, BOOLEAN transmit, BOOLEAN receive);
