// The 40-gigabit transmit and receive test path: descriptor rings per queue
// in DMA memory with their contexts in the host memory cache, queue enable
// and disable, single frames and bursts out, polled receive, free-resource
// counts, the port statistics, promiscuous mode and VLAN filtering.
//
// A queue number at or beyond the adapter's queue count is refused (1)
// wherever a queue is named; a queue without a ring answers "Resource is
// unavailable".
#pragma once

#include "oxl/adapters/module5/qfe_i.h"
#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_descriptors.h"

inline constexpr UINT32 QFE_QTX_ENA = 0x100000;
inline constexpr UINT32 QFE_QRX_ENA = 0x120000;
inline constexpr UINT32 QFE_QTX_CTL = 0x104000;
inline constexpr UINT32 QFE_QTX_TAIL = 0x108000;
inline constexpr UINT32 QFE_QRX_TAIL = 0x128000;
inline constexpr UINT32 QFE_QENA_REQ = 1u << 0;
inline constexpr UINT32 QFE_QENA_STAT = 1u << 2;
// The pool's and every receive buffer's size when the allocator allows it.
inline constexpr UINT32 QFE_PACKET_BUFFER_SIZE = 12144;
// The contexts carry a ring's length in 13 bits.
inline constexpr UINT32 QFE_MAX_DESCRIPTORS = 8191;

// ---- Resources

// The transmit-buffer pool when there is none, then queue 0's ring.
//   "Resource allocation failed"; the pool's failure other than a partial one.
OXL_STATUS _OxlQfeAllocateTransmitResources(OXL_ADAPTER_HANDLE adapter, UINT32 amount, void* custom);
OXL_STATUS _OxlQfeAllocateReceiveResources(OXL_ADAPTER_HANDLE adapter, UINT32 amount, void* custom);
// A ring of `amount` descriptors (0 or 0xFFFFFFFF: the default) with its
// host copies, unless it has one: "Resource allocation failed" (nothing kept)
// for a part that cannot be had or a count of 0 or above 8191.
OXL_STATUS _OxlQfeAllocateTransmitResourcesPerQueue(OXL_ADAPTER_HANDLE adapter, UINT32 amount, void* custom,
                                                    UINT32 queue);
OXL_STATUS _OxlQfeAllocateReceiveResourcesPerQueue(OXL_ADAPTER_HANDLE adapter, UINT32 amount, void* custom,
                                                   UINT32 queue);
// Every queue disabled and freed, then the pool: 0; "Failed to disable the
// queue" when one would not stop (its resources are kept).
OXL_STATUS _OxlQfeFreeTransmitResources(OXL_ADAPTER_HANDLE adapter);
OXL_STATUS _OxlQfeFreeReceiveResources(OXL_ADAPTER_HANDLE adapter);
// "Failed to disable the queue", nothing freed, while the queue is enabled.
OXL_STATUS _OxlQfeFreeTransmitResourcesPerQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue);
OXL_STATUS _OxlQfeFreeReceiveResourcesPerQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue);
// The released queue's ring and buffers go to the allocated queue, which is
// set up and made current: 0 (also for an allocated queue past the count);
// "Resource allocation failed" when the released queue has no buffers;
// "Failed to disable the queue".
OXL_STATUS _OxlQfeMoveAndSetupRxResourcesToQueue(OXL_ADAPTER_HANDLE adapter, UINT32 allocateQueue,
                                                 UINT32 releaseQueue);
OXL_STATUS _OxlQfeGetTxResourceAllocationAmount(OXL_ADAPTER_HANDLE adapter, UINT32* count);
OXL_STATUS _OxlQfeGetRxResourceAllocationAmount(OXL_ADAPTER_HANDLE adapter, UINT32* count);
UINT32 _OxlQfeGetSupportedResourceMethods(OXL_ADAPTER_HANDLE adapter, BOOLEAN transmit);
// 1 for another method, or head write-back asked for receive.
OXL_STATUS _OxlQfeSetResourceCalculationMethod(OXL_ADAPTER_HANDLE adapter, OXL_RESOURCE_METHOD method,
                                               BOOLEAN transmit);
// 1 for a type above 1 or no receive queues; queues with a ring are set up anew.
OXL_STATUS _OxlQfeSetRxDescriptorType(OXL_ADAPTER_HANDLE adapter, OXL_DESCRIPTOR_TYPE type);
OXL_DESCRIPTOR_TYPE _OxlQfeGetRxDescriptorType(OXL_ADAPTER_HANDLE adapter);
UINT32 _OxlQfeCalculateMaxPacketSize(OXL_ADAPTER_HANDLE adapter);

// ---- Queues

UINT32 _OxlQfeGetTxQueueCount(OXL_ADAPTER_HANDLE adapter);
UINT32 _OxlQfeGetRxQueueCount(OXL_ADAPTER_HANDLE adapter);
UINT32 _OxlQfeGetCurrentTxQueue(OXL_ADAPTER_HANDLE adapter);
UINT32 _OxlQfeGetCurrentRxQueue(OXL_ADAPTER_HANDLE adapter);
// The queue becomes current, with a ring and set up when it had none: 1 for
// a queue past the count; for an enabled queue the allocation's status (1
// when none was needed); else the enable's.
OXL_STATUS _OxlQfeSetCurrentTxQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue);
OXL_STATUS _OxlQfeSetCurrentRxQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue);
BOOLEAN _OxlQfeIsQueueEnabled(OXL_ADAPTER_HANDLE adapter, UINT32 queue, BOOLEAN transmit);
// type: 0 receive, 1 transmit. "Failed to enable the queue" / "Failed to
// disable the queue" when the status does not follow within 500 ms.
OXL_STATUS _OxlQfeEnableQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue, UINT32 type);
OXL_STATUS _OxlQfeDisableQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue, UINT32 type);
OXL_STATUS _OxlQfeDisableRxQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue);
OXL_STATUS _OxlQfeGetTxControlStructure(OXL_ADAPTER_HANDLE adapter, void* structure);
OXL_STATUS _OxlQfeGetRxControlStructure(OXL_ADAPTER_HANDLE adapter, void* structure);
OXL_STATUS _OxlQfeGetTxControlStructureForQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue, void* structure);
OXL_STATUS _OxlQfeGetRxControlStructureForQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue, void* structure);
// The ring zeroed and the context written ("Configuration failed"), then
// the queue enabled; the context's status.
OXL_STATUS _OxlQfeSetupTransmitStructuresPerQueue(OXL_ADAPTER_HANDLE adapter, QFE_TX_CONTROL_STRUCT* tx,
                                                  UINT32 queue);
OXL_STATUS _OxlQfeSetupTransmitStructures(OXL_ADAPTER_HANDLE adapter);
// Every descriptor handed over and the context written, then the queue
// enabled: the enable's status.
OXL_STATUS _OxlQfeSetupReceiveStructuresPerQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue);
OXL_STATUS _OxlQfeSetupReceiveStructures(OXL_ADAPTER_HANDLE adapter);
// Every transmit queue, then receive queue 0: 0.
OXL_STATUS _OxlQfeSetupTxRxResources(OXL_ADAPTER_HANDLE adapter);

// ---- Transmit

// A frame with its offloads and, with VSI loopback, a context descriptor
// in front of it:
//   1 for a segmented frame with VSI loopback; the offload set-up's failure;
//   else the queueing's status.
OXL_STATUS _OxlQfeTransmitDataOnQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue, void* data, UINT32 length,
                                      UINT32* flags);
// One descriptor (with a pool buffer for data):
//   1 for NULL; "The packet size is too large for this adapter" for data
//   that does not fit a pool buffer; "Resource is unavailable" with three
//   free descriptors or fewer (three do for one that ends a frame) or no
//   free buffer.
OXL_STATUS _OxlQfeTransmitDataAndDescriptorOnQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue, void* data,
                                                   UINT32 length, UINT32* flags, void* descriptor);
OXL_STATUS _OxlQfeTransmitDescriptorOnQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue, void* descriptor);
// The same, then up to `timeout` polls 1 us apart for the hardware to be
// done: "Transmit packet timed out".
OXL_STATUS _OxlQfeTransmitDataOnQueueAndConfirm(OXL_ADAPTER_HANDLE adapter, UINT32 queue, void* data, UINT32 length,
                                                UINT32 timeout, UINT32* flags);
OXL_STATUS _OxlQfeTransmitDataAndDescOnQueueAndConfirm(OXL_ADAPTER_HANDLE adapter, UINT32 queue, void* data,
                                                       UINT32 length, UINT32 timeout, UINT32* flags,
                                                       void* descriptor);
OXL_STATUS _OxlQfeConfirmTransmit(OXL_ADAPTER_HANDLE adapter, QFE_TX_CONTROL_STRUCT* tx, UINT32 timeout,
                                  UINT32 queue);
// The descriptors the hardware is done with, their buffers released: 1 for NULL.
OXL_STATUS _OxlQfeGetTransmitDescriptorCountOnQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue, UINT32* count);
// The burst's packets loaded into pool buffers and its descriptors prepared
// from the tail on:
//   1 for a packet size of 0 or no whole packet; "The packet size is too
//   large for this adapter"; "Resource is unavailable" without descriptors
//   or buffers; "Hardware Failure" for a tail that stays off the ring;
//   "Resource allocation failed".
OXL_STATUS _OxlQfeLoadPackets(OXL_ADAPTER_HANDLE adapter, UINT32 queue, void* data, UINT32 bufferSize,
                              UINT32 packetSize, UINT32* packetCount);
// The prepared descriptors onto the ring and the tail moved past them (never
// the whole ring): the load's failure; "Hardware Failure" for a tail that
// stays off the ring for 20 reads.
OXL_STATUS _OxlQfeTransmitPackets(OXL_ADAPTER_HANDLE adapter, UINT32 queue, void* data, UINT32 bufferSize,
                                  UINT32 packetSize, UINT32* packetCount);

// ---- Receive

// The next completed frame: "Resource is unavailable" when none is done.
OXL_STATUS _OxlQfeReceiveDataAndDescriptorOnQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue, void* data,
                                                  UINT32* length, UINT32* flags, void* descriptor);
OXL_STATUS _OxlQfeReceiveDataOnQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue, void* data, UINT32* length,
                                     UINT32* flags);
// The consecutive completed descriptors from the next one to examine.
OXL_STATUS _OxlQfeGetReceiveResourceCountOnQueue(OXL_ADAPTER_HANDLE adapter, UINT32 queue, UINT32* count);
void _OxlQfeGiveRxDescToHardware(OXL_ADAPTER_HANDLE adapter, UINT32 queue, UINT32 index);

// ---- Statistics

OXL_STATUS _OxlQfeUpdateTxRxStatistics(OXL_ADAPTER_HANDLE adapter, BOOLEAN transmit, BOOLEAN receive);
// The 664-byte record: "Not enough space" below 664 bytes; 1 for NULL.
OXL_STATUS _OxlQfeGetAdapterStatistics(OXL_ADAPTER_HANDLE adapter, void* buffer, UINT32 size);
OXL_STATUS _OxlQfeClearAdapterStatistics(OXL_ADAPTER_HANDLE adapter);
// The CRC errors since the statistics were cleared.
UINT32 _OxlQfeGetHwStatFailures(OXL_ADAPTER_HANDLE adapter);
// The register's value less the base; a value below the base (the counter
// restarted, as after a reset) is reported as it reads.
void _OxlQfeComputeStat(OXL_ADAPTER_HANDLE adapter, UINT32 low, UINT32 high, UINT64* stat, UINT64 base);

// ---- Filters and the MAC address

// Broadcast from bit 2, then promiscuous from bit 1 and all-multicast from
// bit 0: "Admin Queue command failed".
OXL_STATUS _OxlQfeSetPromiscuousMode(OXL_ADAPTER_HANDLE adapter, OXL_PROMISCUOUS_MODE mode);
// The VSI's VLAN filter removed, then (enabling) tags 1-127 added, once:
// "Admin Queue command failed".
OXL_STATUS _OxlQfeSetupVlanFiltering(OXL_ADAPTER_HANDLE adapter, BOOLEAN enable);
BOOLEAN _OxlQfeIsVlanIdEnabled(OXL_ADAPTER_HANDLE adapter, UINT32 vlanId);
OXL_STATUS _OxlQfeSetStoreBadPacket(OXL_ADAPTER_HANDLE adapter, BOOLEAN store);
// "Hardware Failure" when the firmware gives none; 1 for NULL.
OXL_STATUS _OxlQfeReadAdapterMacAddress(OXL_ADAPTER_HANDLE adapter, UINT8* mac);
OXL_STATUS _OxlQfeReadDescriptorCache32(OXL_ADAPTER_HANDLE adapter);
OXL_STATUS _OxlQfeSetMacAddress(OXL_ADAPTER_HANDLE adapter);

// ---- Offload fields of a data (and context) descriptor

OXL_STATUS _OxlQfeSetupChecksumOffloadInDesc(OXL_ADAPTER_HANDLE adapter, OXL_GENERIC_DESCRIPTOR* data);
OXL_STATUS _OxlQfeSetupHwOffloadInDesc(OXL_ADAPTER_HANDLE adapter, OXL_GENERIC_DESCRIPTOR* data,
                                       OXL_GENERIC_DESCRIPTOR* context, BOOLEAN* contextUsed);
