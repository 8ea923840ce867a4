// Module 3's packet paths over the rings of zorbe_i: single-packet and
// descriptor transmits with their completion wait, free-descriptor counts
// and reclaim, ring preload and ring send, blast, and receive with its
// flags; the first-silicon (qxa revision 0) forms keep the rings inverted.
//
// Statuses: 0; 1 for a NULL argument, a queue not below the count or data
// larger than its buffer; "Resource is unavailable" for too few descriptors
// or pool buffers, or no completed receive; "Transmit packet timed out";
// "Hardware Failure" for a head or tail register at or past the ring's end
// and "Head Writeback failed" for such a head word (nothing walked or
// written).
#pragma once

#include "oxl/adapters/module3/oxl_zorbe_adapter.h"

OXL_STATUS _OxlZorbeTransmitDataOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 size,
                                        UINT32* flags);
OXL_STATUS _OxlZorbeTransmitDataOnQueueAndConfirm(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 size,
                                                  UINT32 timeout, UINT32* sent);
OXL_STATUS _OxlZorbeTransmitDataAndDescriptorOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data,
                                                     UINT32 size, UINT32* flags, void* descriptor);
OXL_STATUS _OxlZorbeTransmitDataAndDescOnQueueAndConfirm(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data,
                                                         UINT32 size, UINT32 timeout, UINT32* sent, void* descriptor);
OXL_STATUS _OxlZorbeTransmitDescriptorOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* descriptor);
OXL_STATUS _OxlZorbeGetTransmitDescriptorCountOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, UINT32* count);
OXL_STATUS _OxlZorbeLoadPackets(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* buffer, UINT32 bufferSize,
                                UINT32 packetSize, UINT32* count);
OXL_STATUS _OxlZorbeTransmitPackets(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* packets, UINT32 bufferSize,
                                    UINT32 packetSize, UINT32* count);
// 1 without a blast allocation or for a packet larger than its slot.
OXL_STATUS _OxlZorbeLoadBlastPacket(OXL_ADAPTER_HANDLE handle, UINT8* packet, UINT32 size);
OXL_STATUS _OxlZorbeBlastTransmitPackets(OXL_ADAPTER_HANDLE handle, UINT32 queue, UINT32* count);
OXL_STATUS _OxlZorbeGetReceiveResourceCountOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, UINT32* count);
OXL_STATUS _OxlZorbeReceiveDataAndDescriptorOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* buffer,
                                                    UINT32* size, UINT32* flags, void* descriptor);
OXL_STATUS _OxlZorbeReceiveDataOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* buffer, UINT32* size,
                                       UINT32* flags);
OXL_STATUS _OxlZorbeGiveRxDescToHardware(OXL_ADAPTER_HANDLE handle, UINT32 queue, UINT32 index);
OXL_STATUS _OxlZorbeConfirmTransmit(OXL_ADAPTER_HANDLE handle, ZORBE_TX_CONTROL_STRUCT* tx, UINT32 timeout);
// Fills the data and context descriptors for the enabled offloads.
OXL_STATUS _OxlZorbeSetupHwOffloadInDesc(OXL_ADAPTER_HANDLE handle, UINT32 queue, OXL_GENERIC_DESCRIPTOR* data,
                                         OXL_GENERIC_DESCRIPTOR* context, BOOLEAN* contextUsed);
// Receive checks of the second generation on: 0; "Feature not enabled in HW".
OXL_STATUS _OxlZorbeCheckRssInRxDesc(OXL_ADAPTER_HANDLE handle, const OXL_GENERIC_DESCRIPTOR* d, UINT32* flags);
OXL_STATUS _OxlZorbeCheckIpSecInRxDesc(OXL_ADAPTER_HANDLE handle, const OXL_GENERIC_DESCRIPTOR* d, UINT32* flags);
OXL_STATUS _OxlZorbeCheckLinkSecInRxDesc(OXL_ADAPTER_HANDLE handle, const OXL_GENERIC_DESCRIPTOR* d, UINT32* flags);

// ---- First silicon
OXL_STATUS _OxlZorbeQxaRev0TransmitDataOnQueueAndConfirm(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data,
                                                         UINT32 size, UINT32 timeout, UINT32* sent);
OXL_STATUS _OxlZorbeQxaRev0TransmitDataAndDescriptorOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data,
                                                            UINT32 size, UINT32* flags, void* descriptor);
OXL_STATUS _OxlZorbeQxaRev0GetTransmitDescriptorCountOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue,
                                                             UINT32* count);
OXL_STATUS _OxlZorbeQxaRev0LoadPackets(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* buffer, UINT32 bufferSize,
                                       UINT32 packetSize, UINT32* count);
OXL_STATUS _OxlZorbeQxaRev0TransmitPackets(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* packets,
                                           UINT32 bufferSize, UINT32 packetSize, UINT32* count);
OXL_STATUS _OxlZorbeQxaRev0GetReceiveResourceCountOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, UINT32* count);
OXL_STATUS _OxlZorbeQxaRev0ReceiveDataAndDescriptorOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* buffer,
                                                           UINT32* size, UINT32* flags, void* descriptor);
OXL_STATUS _OxlZorbeQxaRev0ConfirmTransmit(OXL_ADAPTER_HANDLE handle, ZORBE_TX_CONTROL_STRUCT* tx, UINT32 timeout);
OXL_STATUS _OxlZorbeQxaRev0GiveRxDescToHardware(OXL_ADAPTER_HANDLE handle, UINT32 queue, UINT32 index);
OXL_STATUS _OxlZorbeQxaRev0SetupReceiveStructuresPerQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue);
