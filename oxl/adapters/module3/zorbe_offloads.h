// Module 3's offload features for tests: the offload capabilities and their
// defaults, the 5-tuple, flow-director, Ethernet-type and FCoE receive
// filters, the receive-address check, receive-side scaling, the DCB
// arbiter, the CM-tag and CTS/SIA header insertion, double VLAN, wake-up,
// interrupt masks and throttling, the packet context and the physical
// function's side of the VF mailbox.
//
// Statuses are the library's codes (oxl/os/oxl_status.h); 1 is a bad
// parameter. Register write failures inside the set-ups are not checked
// unless a line says so.
#pragma once

#include "oxl/adapters/module3/oxl_zorbe_adapter.h"
#include "oxl/adapters/module3/zorbe/zorbe_fdir.h"

// ---- Capabilities and defaults

// SupportedOffload by generation (qxa and virtual functions 0x10205D, the
// others 0x0FFFE05D, with the three header insertions 0x7FFFE05D on qxd and
// on qxb revision 2): 0; "Adapter handle is invalid".
OXL_STATUS _OxlZorbeInitializeOffloadCapabilities(OXL_ADAPTER_HANDLE handle);
// The TSO, MACsec, IPsec, tuple and time-sync defaults the adapter supports:
// the status of the last that ran (0 when none ran).
OXL_STATUS _OxlZorbeInitOffloadDefaults(OXL_ADAPTER_HANDLE handle);
// One 5-tuple filter that is disabled, in a list that deletes all: 0 (also
// when the list cannot be had).
OXL_STATUS _OxlZorbeSetupTupleDefaults(OXL_ADAPTER_HANDLE handle);
// Master mode, a 1-femtosecond resolution, the SDP clock off:
// OxlSetTimesyncParams's status.
OXL_STATUS _OxlZorbeSetupTimeSyncDefaults(OXL_ADAPTER_HANDLE handle);
// TRUE when RSC is supported.
BOOLEAN _OxlZorbeIsRscCapable(OXL_ADAPTER_HANDLE handle);
// 0xFFFF.
UINT32 _OxlZorbeGetAdapterMsiXInterruptMask(OXL_ADAPTER_HANDLE handle);
// Newer than qxa: 8 Ethernet-type, 128 5-tuple and 8191 flow-director
// filters; 0 otherwise.
UINT32 _OxlZorbeGetFilterCount(OXL_ADAPTER_HANDLE handle, OXL_HW_FILTER_TYPE type);

// ---- Filters

// The record's 5-tuple list into the hardware (enable TRUE) or every filter
// disabled (FALSE): 0; "Initialization Failed" without a list or for
// another enable value.
OXL_STATUS _OxlZorbeSetupTupleFilters(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
// Filter n's registers cleared: 0.
OXL_STATUS _OxlZorbeDisable5TupleFilter(OXL_ADAPTER_HANDLE handle, UINT32 filter);
// The record's flow-director list into the hardware in perfect-match or
// signature mode (enable TRUE), or the tables re-initialised (FALSE): 0;
// "Initialization Failed" without a list, for another enable value, or
// when the mode's initialisation does not finish (no filter written).
OXL_STATUS _OxlZorbeSetupFDFilters(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
// Removes the filter of the flow (perfect: by the bucket hash under the
// set-up's mask and the soft id; signature: by its signature hash), the
// flow left as it was: 0; 1 for NULL.
OXL_STATUS _OxlZorbeDisableFDFilter(OXL_ADAPTER_HANDLE handle, const zorbe_atr_input* input, UINT16 softId,
                                    BOOLEAN perfect);
// Ethernet-type filter (n mod 8) steering `type` to the queue (or off):
// 0; "Not Implemented" on qxa.
OXL_STATUS _OxlZorbeEnableEth2FilterRx(OXL_ADAPTER_HANDLE handle, UINT8 queue, UINT8 filter, UINT16 type,
                                       BOOLEAN enable);
// FCoE redirection over eight queues: the last redirection write's status;
// 1 after turning it off and for an invalid handle.
OXL_STATUS _OxlZorbeEnableRxFcoeFiltering(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
// The FCoE control in legacy (3) or normal (1) mode: 0.
OXL_STATUS _OxlZorbeSetLegacyRxFcoeFiltering(OXL_ADAPTER_HANDLE handle, BOOLEAN legacy);
// TRUE when a valid receive-address entry of the queue's pool holds the
// six bytes.
BOOLEAN _OxlZorbeCheckMacAdrForQueue(OXL_ADAPTER_HANDLE handle, UINT8* address, UINT32 queue);

// ---- Receive-side scaling

// Queues and table entries: 0 (qxa: 0 queues, entries untouched); 1 for a
// NULL output or a VMDq pool size other than 0, 2 and 4.
OXL_STATUS _OxlZorbeGetRssHwSpecs(OXL_ADAPTER_HANDLE handle, UINT32* queueCount, UINT32* tableEntries);
// Entry k of the table gets queue k mod the queue count: 0.
OXL_STATUS _OxlZorbeSetupRssRedirectionTable(OXL_ADAPTER_HANDLE handle);
// The table, the library's key and the RSS enables (or RSS off): 0.
OXL_STATUS _OxlZorbeSetupRss(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
// The queue of table entry `index`.
UINT32 _OxlZorbeGetQueueFromRDTable(OXL_ADAPTER_HANDLE handle, UINT32 index);

// ---- DCB

// Eight packet buffers and a queue pair per user priority (or back to one
// buffer): the last queue selection's status (0 when turning it off);
// *priorities 8.
OXL_STATUS _OxlZorbeQxaSetHwDcbArbiterConfiguration(OXL_ADAPTER_HANDLE handle, BOOLEAN enable, UINT32* priorities);
OXL_STATUS _OxlZorbeQxbSetHwDcbArbiterConfiguration(OXL_ADAPTER_HANDLE handle, BOOLEAN enable, UINT32* priorities);

// ---- Header offloads

// 0; qxa "The adapter does not support this feature" when enabling.
OXL_STATUS _OxlZorbeSetupCmTagOffload(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
// Disarms the three insertions, then arms the first of `offload`'s CTS L2,
// CTS L3 and SIA bits with random lengths when enabling: 0.
OXL_STATUS _OxlZorbeEnableCtsSiaHeader(OXL_ADAPTER_HANDLE handle, OXL_OFFLOAD_CAPABILITIES offload, BOOLEAN enable);
// The insertion's two registers and its field offsets (any output may be
// NULL; another bit gives low and high 0): 0.
OXL_STATUS _OxlZorbeGetCtsSiaHeaderInfo(OXL_ADAPTER_HANDLE handle, OXL_OFFLOAD_CAPABILITIES offload, UINT32* low,
                                        UINT32* high, UINT32* skipOffset, UINT32* greOffset, UINT32* nibbleOffset);
// The SIA registers rewritten where they differ: 0.
OXL_STATUS _OxlZorbeUpdateSiaHeaderInfo(OXL_ADAPTER_HANDLE handle, UINT32 low, UINT32 high);
// Double VLAN in the transmit DMA and extended control: 0.
OXL_STATUS _OxlZorbeEnableDoubleVlanTag(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);

// ---- Wake-up, interrupts, packet context

// The register write's or read's status; 1 for a NULL status.
OXL_STATUS _OxlZorbeSetWakeUpFilters(OXL_ADAPTER_HANDLE handle, OXL_WAKEUP_FILTERS filters);
OXL_STATUS _OxlZorbeClearWakeUpStatus(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlZorbeGetWakeUpStatus(OXL_ADAPTER_HANDLE handle, OXL_WAKEUP_STATUS* status);
// Every interrupt unmasked, or all masked and cleared: 0.
OXL_STATUS _OxlZorbeSetInterrupts(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
// The vector's throttle interval: 0; 1 for a vector past the 64 throttles
// (nothing written).
OXL_STATUS _OxlZorbeStartInterruptThrottleTimer(OXL_ADAPTER_HANDLE handle, UINT32 vector, UINT32 value);
// Stores the context, marked updated when more than its type and payload
// length changed: 0; 1 for NULL.
OXL_STATUS _OxlZorbeUpdatePacketContextInfo(OXL_ADAPTER_HANDLE handle, OXL_PACKET_CONTEXT_INFO* context);

// ---- PF mail

// Virtual functions 0 to 63 have mailboxes.
inline constexpr UINT16 ZORBE_MAX_VF_MAILBOXES = 64;
// The message to (from) VfNumber's mailbox, a reception waiting up to 5 s
// for it: 0; "Timeout Error" when the mailbox fails or nothing arrives; 1
// for NULL or a VfNumber of 64 and above.
OXL_STATUS _OxlZorbeSendPhysicalFunctionMail(OXL_ADAPTER_HANDLE handle, OXL_VIRTUAL_MAIL_MSG* message);
OXL_STATUS _OxlZorbeRcvPhysicalFunctionMail(OXL_ADAPTER_HANDLE handle, OXL_VIRTUAL_MAIL_MSG* message);
// The SR-IOV total from the extended configuration space; 0 on qxa.
UINT32 _OxlZorbeGetNumOfSupportedVfs(OXL_ADAPTER_HANDLE handle);
