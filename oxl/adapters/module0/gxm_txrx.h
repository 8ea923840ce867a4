// Module 0's per-queue ring records, one per transmit and one per receive
// queue, kept in arrays of the private block.
#pragma once

#include "oxl/device/oxl_descriptors.h"
#include "oxl/device/oxl_device_types.h"

struct GXN_TX_CONTROL_STRUCT {
  OXL_PHYSICAL_ADDRESS TxDescPhysical;  // 0: no ring
  OXL_GENERIC_DESCRIPTOR* TxDescVirtual;
  UINT32 TxDescCount;  // a multiple of 8
  UINT32 TxOldestUsedDesc;
  UINT32 TxNextAvailDesc;  // the value last written to the tail register
  UINT32 TxNumDescAvail;
  UINT32 HeadOffset;
  UINT32 TailOffset;
  OXL_PHYSICAL_ADDRESS TxHeadPhysical;  // the head write-back word
  UINT32* TxHeadVirtual;
  OXL_DESCRIPTOR_TYPE DescriptorType;
  UINT32* BufferIndex;  // per descriptor: the pooled buffer attached, 0xFFFFFFFF none
};

struct GXN_RX_CONTROL_STRUCT {
  OXL_PHYSICAL_ADDRESS RxDescPhysical;  // 0: no ring
  OXL_GENERIC_DESCRIPTOR* RxDescVirtual;
  OXL_GENERIC_DESCRIPTOR* RxDescStored;  // the last completed copy per descriptor
  UINT32 RxDescCount;                    // a multiple of 8
  UINT32 RxDescTailIndex;
  UINT32 RxDescDoneCount;
  OXL_PHYSICAL_ADDRESS* RxBuffersPhysical;
  UINT8** RxBuffersVirtual;
  UINT32 RxNumBuffers;
  UINT32 HeadOffset;
  UINT32 TailOffset;
  OXL_DESCRIPTOR_TYPE DescriptorType;
};

struct OXL_ADAPTER_STRUCTURE;
using OXL_ADAPTER_HANDLE = OXL_ADAPTER_STRUCTURE*;

// ---- Rings and resources
//
// Unless a line says otherwise an operation answers an invalid handle with
// "Adapter handle is invalid", a NULL output or a queue not below the count
// with 1. Allocation failures are "Resource allocation failed" and leave the
// queue with nothing allocated.

// Every queue's ring (amount 0 or 0xFFFFFFFF: 32 descriptors on queue 0, 8
// on the others, 64 pool buffers) and the shared pool: the last queue's
// status, or the pool's failure.
OXL_STATUS OxlGxmAllocateTransmitResources(OXL_ADAPTER_HANDLE handle, UINT32 amount, void* custom);
// Queue 0's ring and buffers (default 64): 0 also without a record array.
OXL_STATUS OxlGxmAllocateReceiveResources(OXL_ADAPTER_HANDLE handle, UINT32 amount, void* custom);
OXL_STATUS _OxlGxmAllocateTransmitResourcesPerQueue(OXL_ADAPTER_HANDLE handle, UINT32 amount, void* custom,
                                                     GXN_TX_CONTROL_STRUCT* record);
OXL_STATUS _OxlGxmAllocateReceiveResourcesPerQueue(OXL_ADAPTER_HANDLE handle, UINT32 amount, void* custom,
                                                    UINT32 queue);
// Frees every ring, then the pool: 0.
OXL_STATUS OxlGxmFreeTransmitResources(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlGxmFreeReceiveResources(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlGxmFreeTransmitResourcesPerQueue(OXL_ADAPTER_HANDLE handle, GXN_TX_CONTROL_STRUCT* record);
OXL_STATUS _OxlGxmFreeReceiveResourcesPerQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue);

// Ring set-up: receive rings, then transmit rings; a queue without a ring is
// skipped. 0.
OXL_STATUS _OxlGxmSetupTxRxResources(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlGxmSetupTransmitStructures(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlGxmSetupTransmitStructuresPerQueue(OXL_ADAPTER_HANDLE handle, GXN_TX_CONTROL_STRUCT* record,
                                                   UINT32 queue);
OXL_STATUS _OxlGxmSetupReceiveStructures(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlGxmSetupReceiveStructuresPerQueue(OXL_ADAPTER_HANDLE handle, GXN_RX_CONTROL_STRUCT* record,
                                                  UINT32 queue);
// The register programming of a receive ring by generation: 0.
OXL_STATUS _OxlGxmSetupReceiveRegistersPerQueue(OXL_ADAPTER_HANDLE handle, GXN_RX_CONTROL_STRUCT* record,
                                                 UINT32 queue);
OXL_STATUS _OxlQomaSetupReceiveRegistersPerQueue(OXL_ADAPTER_HANDLE handle, GXN_RX_CONTROL_STRUCT* record,
                                                  UINT32 queue);
OXL_STATUS _OxlQebaSetupReceiveRegistersPerQueue(OXL_ADAPTER_HANDLE handle, GXN_RX_CONTROL_STRUCT* record,
                                                  UINT32 queue);
OXL_STATUS _OxlQebcSetupReceiveRegistersPerQueue(OXL_ADAPTER_HANDLE handle, GXN_RX_CONTROL_STRUCT* record,
                                                  UINT32 queue);
// Receive control, buffer sizes and descriptor type for a queue (queue 0):
// 0, or the virtual function's answer.
OXL_STATUS _OxlGxmSetupRxDefaults(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlGxmSetupRxDefaultsOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue);
OXL_STATUS _OxlGxmSetupTxDefaults(OXL_ADAPTER_HANDLE handle);

// Queue selection. Selecting a queue of a multi-queue adapter that has no
// ring allocates and sets it up; on a single-queue adapter the transmit
// form answers 1 after switching queue 0 on.
OXL_STATUS _OxlGxmSetCurrentTxQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue);
OXL_STATUS _OxlGxmSetCurrentRxQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue);
UINT32 _OxlGxmGetCurrentTxQueue(OXL_ADAPTER_HANDLE handle);
UINT32 _OxlGxmGetCurrentRxQueue(OXL_ADAPTER_HANDLE handle);
UINT32 _OxlGxmGetTxQueueCount(OXL_ADAPTER_HANDLE handle);
UINT32 _OxlGxmGetRxQueueCount(OXL_ADAPTER_HANDLE handle);
BOOLEAN _OxlGxmIsQueueEnabled(OXL_ADAPTER_HANDLE handle, UINT32 queue, BOOLEAN transmit);
// 1 for a queue not below the count or a type below 60.
OXL_STATUS _OxlGxmDisableRxQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue);

// Descriptor types: "The adapter does not support this feature" below type
// 20, 1 for a type above 1.
OXL_STATUS _OxlGxmSetRxDescriptorType(OXL_ADAPTER_HANDLE handle, OXL_DESCRIPTOR_TYPE type);
OXL_STATUS _OxlGxmSetTxDescriptorType(OXL_ADAPTER_HANDLE handle, OXL_DESCRIPTOR_TYPE type);
OXL_DESCRIPTOR_TYPE _OxlGxmGetRxDescriptorType(OXL_ADAPTER_HANDLE handle);
OXL_DESCRIPTOR_TYPE _OxlGxmGetTxDescriptorType(OXL_ADAPTER_HANDLE handle);
// Methods 0, 1, 2, and 4 for transmit on types 60 and above; else 1.
OXL_STATUS _OxlGxmSetResourceCalculationMethod(OXL_ADAPTER_HANDLE handle, OXL_RESOURCE_METHOD method,
                                               BOOLEAN transmit);
UINT32 _OxlGxmGetSupportedResourceMethods(OXL_ADAPTER_HANDLE handle, BOOLEAN transmit);

// Copies of the ring records.
OXL_STATUS OxlGxmGetTxControlStructure(OXL_ADAPTER_HANDLE handle, void* record);
OXL_STATUS OxlGxmGetRxControlStructure(OXL_ADAPTER_HANDLE handle, void* record);
OXL_STATUS _OxlGxmGetTxControlStructureForQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* record);
OXL_STATUS _OxlGxmGetRxControlStructureForQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* record);
OXL_STATUS OxlGxmGetTxControlPointer(OXL_ADAPTER_HANDLE handle, GXN_TX_CONTROL_STRUCT** record);
// The current queue's descriptor count; "Resource is unavailable" (count 0)
// without a ring.
OXL_STATUS _OxlGxmGetTxResourceAllocationAmount(OXL_ADAPTER_HANDLE handle, UINT32* count);
OXL_STATUS _OxlGxmGetRxResourceAllocationAmount(OXL_ADAPTER_HANDLE handle, UINT32* count);
// Type 62: the FIFO split, VMDq and descriptor types for two user
// priorities; otherwise the receive resources freed and queue 0 selected.
OXL_STATUS _OxlGxmSetHwDceArbiterConfiguration(OXL_ADAPTER_HANDLE handle, BOOLEAN enable, UINT32* priorities);

// ---- Descriptors, offloads and receive filtering

// The offload fields of one transmit into its data and context descriptors:
// the last routine's status (0 when none ran or the ring is legacy).
OXL_STATUS _OxlGxmSetupHwOffloadInDesc(OXL_ADAPTER_HANDLE handle, UINT32 queue, OXL_GENERIC_DESCRIPTOR* data,
                                       OXL_GENERIC_DESCRIPTOR* context, BOOLEAN* contextUsed);
OXL_STATUS _OxlGxmSetupTxOffloadInDesc(OXL_ADAPTER_HANDLE handle, UINT32 queue, OXL_GENERIC_DESCRIPTOR* data,
                                       OXL_GENERIC_DESCRIPTOR* context, BOOLEAN* contextUsed);
OXL_STATUS _OxlGxmSetupExtDescTxOffload(OXL_ADAPTER_HANDLE handle, UINT32 queue, OXL_GENERIC_DESCRIPTOR* data,
                                        OXL_GENERIC_DESCRIPTOR* context);
OXL_STATUS _OxlGxmSetupAdvDescTxOffload(OXL_ADAPTER_HANDLE handle, UINT32 queue, OXL_GENERIC_DESCRIPTOR* data,
                                        OXL_GENERIC_DESCRIPTOR* context, BOOLEAN* contextUsed);
OXL_STATUS _OxlGxmSetupTimeSyncInDesc(OXL_ADAPTER_HANDLE handle, UINT32 queue, OXL_GENERIC_DESCRIPTOR* data);
OXL_STATUS _OxlGxmSetupMacSecInDesc(OXL_ADAPTER_HANDLE handle, UINT32 queue, OXL_GENERIC_DESCRIPTOR* data);
OXL_STATUS _OxlGxmSetupIpSecInDesc(OXL_ADAPTER_HANDLE handle, UINT32 queue, OXL_GENERIC_DESCRIPTOR* data,
                                   OXL_GENERIC_DESCRIPTOR* context);
OXL_STATUS _OxlGxmSetupCmTagOffloadInDesc(OXL_ADAPTER_HANDLE handle, UINT32 queue, OXL_GENERIC_DESCRIPTOR* data,
                                          OXL_GENERIC_DESCRIPTOR* context);
// Receive results into the status flags: 0 when found, "Feature not enabled
// in HW" when not.
OXL_STATUS _OxlGxmCheckRssInRxDesc(OXL_ADAPTER_HANDLE handle, UINT32 queue, OXL_GENERIC_DESCRIPTOR** descriptor,
                                   UINT32* flags);
OXL_STATUS _OxlGxmCheckIpSecInRxDesc(OXL_ADAPTER_HANDLE handle, UINT32 queue, OXL_GENERIC_DESCRIPTOR** descriptor,
                                     UINT32* flags);
OXL_STATUS _OxlGxmCheckLinkSecInRxDesc(OXL_ADAPTER_HANDLE handle, UINT32 queue,
                                       OXL_GENERIC_DESCRIPTOR** descriptor, UINT32* flags);

// The supported-offload set by MAC type: 0; "Not Implemented" below type 20.
OXL_STATUS _OxlGxmInitializeOffloadCapabilities(OXL_ADAPTER_HANDLE handle);
// Turns offloads on and off: the last step's status; "The adapter does not
// support this feature" below type 20.
OXL_STATUS _OxlGxmSetOffloadMode(OXL_ADAPTER_HANDLE handle, OXL_OFFLOAD_CAPABILITIES mode);
OXL_STATUS _OxlGxmEnableIpVer4RxChecksumOffloadMode(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlGxmDisableIpVer4RxChecksumOffloadMode(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlGxmEnableIpVer6RxChecksumOffloadMode(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlGxmDisableIpVer6RxChecksumOffloadMode(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlGxmEnableTcpUdpRxChecksumOffloadMode(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlGxmDisableTcpUdpRxChecksumOffloadMode(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlGxmEnableSctpRxChecksumOffloadMode(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlGxmDisableSctpRxChecksumOffloadMode(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlGxmEnableTsoOffloadMode(OXL_ADAPTER_HANDLE handle);

// Receive filters: 0.
OXL_STATUS _OxlGxmSetPromiscuousMode(OXL_ADAPTER_HANDLE handle, OXL_PROMISCUOUS_MODE mode);
OXL_STATUS _OxlGxmSetStoreBadPacket(OXL_ADAPTER_HANDLE handle, BOOLEAN store);
BOOLEAN _OxlGxmIsVlanIdEnabled(OXL_ADAPTER_HANDLE handle, UINT32 vlanId);
OXL_STATUS _OxlGxmSetupVlanFiltering(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
OXL_STATUS _OxlGxmSetRarEntry(OXL_ADAPTER_HANDLE handle, UINT8* address, UINT32 entry);
// 1 for an entry not below the adapter's count.
OXL_STATUS _OxlGxmGetRarEntry(OXL_ADAPTER_HANDLE handle, UINT32 entry, UINT8* address, UINT64* pool,
                              BOOLEAN* valid);
OXL_STATUS _OxlGxmGetNoOfVmdqPoolsSupported(OXL_ADAPTER_HANDLE handle, UINT32* pools, UINT32* queuesPerPool,
                                            BOOLEAN* contiguous);
OXL_STATUS _OxlGxmSetHwMacAddressPacketClassification(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);

// ---- Packets on the rings
//
// Transmit flags: bit 0 end of packet (a NULL pointer means it), bit 2 a
// VLAN tag from bits 16-31 (legacy rings). Receive status flags: 0x1
// complete, 0x2-0x80 the error bits, bits 16-31 the VLAN tag, 20-22 the
// packet information of type 62, 0x1000-0x8000 LinkSec and 0x10000-0x80000
// IPsec results, bits 23-26 the RSS type.

// Free transmit descriptors (buffers of completed ones released): 0;
// "Head Writeback failed" (0 free) for a head write-back word off the ring.
OXL_STATUS _OxlGxmGetTransmitDescriptorCountOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, UINT32* count);
OXL_STATUS _OxlGxmGetReceiveResourceCountOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, UINT32* count);
OXL_STATUS OxlGxmGetTransmitResourceCount(OXL_ADAPTER_HANDLE handle, UINT32* count);
OXL_STATUS OxlGxmGetReceiveResourceCount(OXL_ADAPTER_HANDLE handle, UINT32* count);
// Places one descriptor (with data attached to a data descriptor):
// "Resource is unavailable" without room or a pool buffer; "The packet size
// is too large for this adapter" for data longer than a pool buffer.
OXL_STATUS _OxlGxmTransmitDataAndDescriptorOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data,
                                                   UINT32 length, UINT32* flags, void* descriptor);
OXL_STATUS _OxlGxmTransmitDescriptorOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* descriptor);
OXL_STATUS _OxlGxmTransmitDataOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 length,
                                      UINT32* flags);
// The transmit, then up to `timeout` 1 us polls for its completion:
// "Transmit packet timed out" when it does not come.
OXL_STATUS _OxlGxmTransmitDataOnQueueAndConfirm(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data,
                                                UINT32 length, UINT32 timeout, UINT32* flags);
OXL_STATUS _OxlGxmTransmitDataAndDescOnQueueAndConfirm(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data,
                                                       UINT32 length, UINT32 timeout, UINT32* flags,
                                                       void* descriptor);
OXL_STATUS _OxlGxmConfirmTransmit(OXL_ADAPTER_HANDLE handle, UINT32 queue, UINT32 timeout);
// A burst: loaded into the ring marked done, then started with one tail
// write. "Hardware Failure" for a tail off the ring at the start.
OXL_STATUS _OxlGxmLoadPackets(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 bufferSize,
                              UINT32 packetSize, UINT32* count);
OXL_STATUS _OxlGxmTransmitPackets(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 bufferSize,
                                  UINT32 packetSize, UINT32* count);
// One received packet, copied up to the smaller of *length and the packet
// (and never beyond its buffer): "Resource is unavailable" when none is done.
OXL_STATUS _OxlGxmReceiveDataAndDescriptorOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data,
                                                  UINT32* length, UINT32* flags, void* descriptor);
OXL_STATUS _OxlGxmReceiveDataOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32* length,
                                     UINT32* flags);
OXL_STATUS _OxlGxmGiveRxDescToHardware(OXL_ADAPTER_HANDLE handle, UINT32 queue, UINT32 index);
OXL_STATUS _OxlGxmGiveCurrentRxResourceBackToHw(OXL_ADAPTER_HANDLE handle, UINT32 queue);
void* _OxlGxmGetCurrentTxHwBuffer(OXL_ADAPTER_HANDLE handle, UINT32 queue);
void* _OxlGxmGetCurrentRxHwBuffer(OXL_ADAPTER_HANDLE handle, UINT32 queue);
OXL_STATUS OxlGxmUpdateTxRxStatistics(OXL_ADAPTER_HANDLE handle, BOOLEAN transmit, BOOLEAN receive);
UINT32 _OxlGxmGetHwStatFailures(OXL_ADAPTER_HANDLE handle);
