// Module 0's offload set-ups for the packet test path: the IPsec security
// associations, MACsec, the CM tag, the 5-tuple filters, receive-side
// scaling, the Ethernet-type filter, the MAC-address-on-queue test and the
// packet context. The parameters are the adapter record's; the offload
// switch calls the set-ups, the offload defaults the default builders.
//
// Keys and salts go to the hardware without passing the register log, and
// the built-in test keys only when the library user allowed them.
#pragma once

#include "oxl/device/oxl_adapter.h"

// IPsec control bits 0 and 1 from the two switches: the write's status.
OXL_STATUS _OxlGxmIpSecSetEnableBit(OXL_ADAPTER_HANDLE handle, BOOLEAN enableTx, BOOLEAN enableRx);
// Type 62 only ("The adapter does not support this feature" elsewhere when
// enabling, else 0). Enabling (not descriptor-only) programs the record's
// associations in order, up to NoOfSaToInit and the first all-zero key:
//   0                 programmed
//   1                 a deletion found no matching receive association
//   "Timeout Error"   the receive table stayed busy
OXL_STATUS _OxlGxmSetupIpSecOffload(OXL_ADAPTER_HANDLE handle, BOOLEAN useDefault, BOOLEAN enable);
// The record's MACsec defaults; the test key and both modes on only when the
// test keys are allowed, else zero keys and both modes off. 0.
OXL_STATUS _OxlGxmSetupMacSecDefaults(OXL_ADAPTER_HANDLE handle);
// Off (enable 0) or on from the record (enable 1, not descriptor-only). 0.
OXL_STATUS _OxlGxmSetupMacSecOffload(OXL_ADAPTER_HANDLE handle, BOOLEAN useDefault, BOOLEAN enable);
// Type 62 only, as IPsec. 0.
OXL_STATUS _OxlGxmSetupCmTagOffload(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
// Filter 0 described (disabled) and stored with DeleteAll. 0.
OXL_STATUS _OxlGxmSetupTupleDefaults(OXL_ADAPTER_HANDLE handle);
// Off (enable 0) or the record's filters on (enable 1): 0; "Initialization
// Failed" for enable 1 without filters or another enable value.
OXL_STATUS _OxlGxmSetupTupleFilters(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
OXL_STATUS _OxlGxmDisableTupleFilter(OXL_ADAPTER_HANDLE handle, UINT32 filterNumber);
// On (enable 1: table, control, key, hashing) or off: 0; 1 with nothing
// written when enabling finds no RSS queues (VMDq on).
OXL_STATUS _OxlGxmSetupRss(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
// The 128 entries round robin over the RSS queues: 0; 1 with nothing
// written when there are none.
OXL_STATUS _OxlGxmSetupRssRedirectionTable(OXL_ADAPTER_HANDLE handle);
UINT32 _OxlGxmGetQueueFromRDTable(OXL_ADAPTER_HANDLE handle, UINT32 index);
// Type 62 only ("Not Implemented" elsewhere): 0; 1 with nothing written
// when the adapter has no receive queues or filters to spread over.
OXL_STATUS _OxlGxmEnableEth2FilterRx(OXL_ADAPTER_HANDLE handle, UINT8 rxQueue, UINT8 filterNumber, UINT16 ethertype,
                                     BOOLEAN enable);
// A valid receive-address entry with the address in the queue's pool (the
// pool index alone when the adapter reports no queues per pool).
BOOLEAN _OxlGxmCheckMacAdrForQueue(OXL_ADAPTER_HANDLE handle, UINT8* macAdr, UINT32 queue);
// The new context stored, marked updated when it differs from the old one
// in more than the packet type (and payload length from type 60): 0; 1 for
// NULL.
OXL_STATUS _OxlGxmUpdatePacketContextInfo(OXL_ADAPTER_HANDLE handle, OXL_PACKET_CONTEXT_INFO* packetContextInfo);
