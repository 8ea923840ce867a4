// The 40-gigabit module's driver of the RDMA engine: bring-up for one VSI
// (engine device record, per-VSI enables and loopback, control QP, the
// engine's host-memory-cache objects and PBLE pool, control completion
// queue, completion-event queue, asynchronous event queue), the teardown
// the release path runs, and a one-connection test path over the engine's
// operation tables.
//
// Statuses: 0; 1 for a bad argument; "Adapter handle is invalid"; "Not
// enough space" when memory cannot be had; "Initialization Failed" when an
// engine call or its wait fails (the engine's code is logged with the
// call's name); "Failed to enable the queue" without the control QP or the
// queue an operation needs; "Failed to disable the queue" when a queue's
// destroy fails; "Feature not enabled in HW" for a test connection whose
// queues do not exist; "Protection Domain Mismatch" for a region of
// another PD.
#pragma once

#include "oxl/adapters/module5/qfiw/qfiw_osdep.h"
#include "oxl/adapters/module5/qfiw/qfiw_uda.h"
#include "oxl/device/oxl_adapter.h"

inline constexpr UINT32 QFE_PE_MAX_VSI = 384;

struct OXL_PE_INIT_IWARP_RESOURCES_INFO {
  UINT8* SourceMacAddress;  // 6 bytes
  UINT16 ArpTableIndex;
  UINT32 SourceIpv4Address;
  UINT32 DestinationIpv4Address;
  UINT16 SourcePort;
  UINT16 DestinationPort;
  UINT16 ProtectionDomainId;
  UINT32 QueuePairId;
  UINT32 CompletionQueueId;
  qfiw_tcp_offload_info* TcpOffloadInfo;   // optional: defaults when NULL
  qfiwarp_offload_info* IwarpOffloadInfo;  // optional: defaults when NULL
};

struct OXL_PE_IWARP_RESOURCES_INFO {
  UINT8 SourceMacAddress[6];
  UINT32 SourceIpv4Address;
  UINT32 DestinationIpv4Address;
  UINT16 SourcePort;
  UINT16 DestinationPort;
  UINT16 ArpTableIndex;
  UINT8 IpTableIndex;
  qfiw_pd ProtectionDomain;
  qfiw_qp QueuePair;
  qfiw_cq CompletionQueue;
};

struct OXL_PE_MEMORY_REGION_WITH_STAG {
  UINT64 VirtualAddress;
  UINT64 PhysicalAddress;
  UINT32 Size;
  qfiw_pd* ProtectionDomain;
  UINT32 STagId;
  UINT16 AccessRights;
  qfiw_addressing_type AddressType;
};

enum OXL_PE_IP_TABLE_OPERATIONS : UINT32 {
  OXL_PE_IP_TABLE_ALLOCATE_ENTRY = 0,
  OXL_PE_IP_TABLE_ADD_ENTRY = 1,
  OXL_PE_IP_TABLE_DELETE_ENTRY = 2,
};

// ---- Bring-up and teardown

// The steps in order; the first that fails ends the call with its status
// (1 for a VSI of 384 or more, before anything is touched). An engine that
// reports itself disabled (always so for a VF) stops the bring-up with
// "Initialization Failed".
OXL_STATUS _OxlQfeInitializeProtocolEngine(OXL_ADAPTER_HANDLE handle, UINT32 vsi, BOOLEAN is_pf);
// Destroys the queues from the AEQ back to the control QP (those that
// exist), then frees the engine's cache and its device record; every
// record pointer is cleared as its record goes.
OXL_STATUS _OxlQfeDestroyPeControlQueuePair(OXL_ADAPTER_HANDLE handle);

BOOLEAN _OxlQfeIsProtocolEngineEnabled(OXL_ADAPTER_HANDLE handle, BOOLEAN is_pf);
OXL_STATUS _OxlQfeInitializeProtocolEngineSharedCodeDevice(OXL_ADAPTER_HANDLE handle, BOOLEAN is_pf);
OXL_STATUS _OxlQfeEnableProtocolEngineForVsi(OXL_ADAPTER_HANDLE handle, UINT32 vsi, BOOLEAN iwarp_enable,
                                             BOOLEAN uda_enable);
OXL_STATUS _OxlQfeEnableVsiLoopback(OXL_ADAPTER_HANDLE handle, UINT32 vsi, BOOLEAN enable, BOOLEAN local_enable);
OXL_STATUS _OxlQfeInitializePeControlQueuePair(OXL_ADAPTER_HANDLE handle);
// The cache bounds its SD count by the engine's 8-entry SD array.
OXL_STATUS _OxlQfeAllocateHmcForProtocolEngine(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlQfeInitializePeControlCompletionQueue(OXL_ADAPTER_HANDLE handle);
// 1 for 0 or more than 0x1FFFF elements.
OXL_STATUS _OxlQfeInitializePeControlCompletionEventQueue(OXL_ADAPTER_HANDLE handle, UINT32 elements);
// 1 for 0 or more than 0x7FFFF elements.
OXL_STATUS _OxlQfeInitializePeAsynchronousEventQueue(OXL_ADAPTER_HANDLE handle, UINT32 elements);
OXL_STATUS _OxlQfeDestroyPeAsynchronousEventQueue(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlQfeDestroyPeControlCompletionEventQueue(OXL_ADAPTER_HANDLE handle);
// Deletes the objects the bring-up created (the CQ objects last) and the
// PBLE pool; 1 without the engine's cache.
OXL_STATUS _OxlQfeFreeHmcForProtocolEngine(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlQfeFreeProtocolEngineSharedCodeDevice(OXL_ADAPTER_HANDLE handle);

// ---- Test connection

// ARP, IP table, port, PD, CQ, QP and quad hash in turn; a failing step
// ends the set-up with what it built kept for _OxlQfeFreeIwarpResources.
// The QP's completions name its record.
OXL_STATUS _OxlQfeInitializeIwarpResources(OXL_ADAPTER_HANDLE handle, OXL_PE_INIT_IWARP_RESOURCES_INFO* init_info,
                                           OXL_PE_IWARP_RESOURCES_INFO* resources);
OXL_STATUS _OxlQfeFreeIwarpResources(OXL_ADAPTER_HANDLE handle, OXL_PE_IWARP_RESOURCES_INFO* resources);

// A NULL MAC deletes the entry.
OXL_STATUS _OxlQfeManagePeArpTable(OXL_ADAPTER_HANDLE handle, UINT8* mac, UINT16 arp_index);
OXL_STATUS _OxlQfeAllocatePeIpTableEntry(OXL_ADAPTER_HANDLE handle, UINT8* index);
OXL_STATUS _OxlQfeManagePeIpTable(OXL_ADAPTER_HANDLE handle, UINT8* mac, UINT32 ipv4, UINT64 ipv6_hi, UINT64 ipv6_lo,
                                  OXL_PE_IP_TABLE_OPERATIONS operation, UINT8* index);
OXL_STATUS _OxlQfeManageAcceleratedPortBitVectorTable(OXL_ADAPTER_HANDLE handle, UINT16 port, BOOLEAN add);
OXL_STATUS _OxlQfeCreateProtectionDomain(OXL_ADAPTER_HANDLE handle, UINT16 pd_id, qfiw_pd* pd);
OXL_STATUS _OxlQfeInitializePeCompletionQueue(OXL_ADAPTER_HANDLE handle, UINT32 cq_id, qfiw_cq* cq);
OXL_STATUS _OxlQfeDestroyPeCompletionQueue(OXL_ADAPTER_HANDLE handle, qfiw_cq* cq);
// The create is posted and waited for like every other command.
OXL_STATUS _OxlQfeInitializePeQueuePair(OXL_ADAPTER_HANDLE handle, qfiw_pd* pd, qfiw_qp_host_ctx_info* host_ctx_info,
                                        UINT32 qp_id, qfiw_qp* qp);
OXL_STATUS _OxlQfeDestroyPeQueuePair(OXL_ADAPTER_HANDLE handle, qfiw_qp* qp);
// 1 for an entry type outside 1..4, without a command.
OXL_STATUS _OxlQfeManageQuadHashTable(OXL_ADAPTER_HANDLE handle, qfiw_quad_entry_type entry_type, UINT32 qp_id,
                                      UINT32 multicast_group, UINT32 src_ipv4, UINT32 dst_ipv4, UINT16 src_port,
                                      UINT16 dst_port, BOOLEAN add);

OXL_STATUS _OxlQfeRegisterPeSteeringTag(OXL_ADAPTER_HANDLE handle, qfiw_pd* pd, UINT32 stag_id, UINT32 size,
                                        UINT16 access_rights, OXL_PE_MEMORY_REGION_WITH_STAG* region);
// The region's buffer is freed and the record zeroed in every case; a
// failed deallocation or wait still answers "Initialization Failed".
OXL_STATUS _OxlQfeFreePeSteeringTag(OXL_ADAPTER_HANDLE handle, OXL_PE_MEMORY_REGION_WITH_STAG* region);

// One send or receive of the whole region; "Initialization Failed" when
// the builder refuses it.
OXL_STATUS _OxlQfePostWorkRequestToIwarpSendQueue(OXL_PE_MEMORY_REGION_WITH_STAG* region,
                                                  OXL_PE_IWARP_RESOURCES_INFO* resources, UINT64 wr_id);
OXL_STATUS _OxlQfePostWorkRequestToIwarpReceiveQueue(OXL_PE_MEMORY_REGION_WITH_STAG* region,
                                                     OXL_PE_IWARP_RESOURCES_INFO* resources, UINT64 wr_id);
OXL_STATUS _OxlQfeGetWorkQueueCompletion(OXL_PE_IWARP_RESOURCES_INFO* resources, qfiw_cq_poll_info* poll_info);

void _OxlQfeSetDefaultIwarpTcpOffloadInfo(qfiw_tcp_offload_info* tcp_info);
void _OxlQfeSetDefaultIwarpOffloadInfo(qfiwarp_offload_info* iwarp_info);
