// The 40-gigabit family's offload slots: the supported offloads and their
// switching (transmit checksums, TSO, time sync), the time-sync registers
// (system time, its increment and adjustment, transmit and receive
// timestamps), the wake-up filters and status, the FCoE receive filter, and
// the operations the family does not implement.
#pragma once

#include "oxl/device/oxl_adapter.h"

// ---- Offloads
// The supported offloads 0x08E120DD: 0.
OXL_STATUS _OxlQfeInitOffloadCapabilities(OXL_ADAPTER_HANDLE adapter);
// Switches what differs from the enabled offloads: TSO and transmit
// checksums in the offload control (each followed by 100 ms), time sync
// through its offload set-up. 8230 "The adapter does not support this
// feature" when nothing of these changed, else 0 or the time-sync result.
OXL_STATUS _OxlQfeSetOffloadMode(OXL_ADAPTER_HANDLE adapter, OXL_OFFLOAD_CAPABILITIES offloads);
// TSO and time-sync defaults for a capable adapter: 0.
OXL_STATUS _OxlQfeInitOffloadDefaults(OXL_ADAPTER_HANDLE adapter);

// ---- Time sync
// Master, a 1600-ps system timer, no SDP clock: OxlSetTimesyncParams's result.
OXL_STATUS _OxlQfeSetupTimeSyncDefaults(OXL_ADAPTER_HANDLE adapter);
// Transmit and receive time sync on or off (off also empties both latches),
// the defaults set first when asked: 0.
OXL_STATUS _OxlQfeSetupTimesyncOffload(OXL_ADAPTER_HANDLE adapter, BOOLEAN useDefaults, BOOLEAN enable);
OXL_STATUS _OxlQfeTimesyncGetSystemTime(OXL_ADAPTER_HANDLE adapter, UINT64* time);
// The latched stamp (its latch freed); 8240 "No timestamp found" with 0
// stored when none is. Receive answers the last of its four slots that held one.
OXL_STATUS _OxlQfeTimesyncGetTxPacketTimestamp(OXL_ADAPTER_HANDLE adapter, UINT64* stamp);
OXL_STATUS _OxlQfeTimesyncGetRxPacketTimestamp(OXL_ADAPTER_HANDLE adapter, UINT64* stamp);
OXL_STATUS _OxlQfeTimesyncClearTxPacketTimestamp(OXL_ADAPTER_HANDLE adapter);
OXL_STATUS _OxlQfeTimesyncClearRxPacketTimestamp(OXL_ADAPTER_HANDLE adapter);
// The increment moved by adjustment / timeLapsed (signed), kept at most at
// the increment of 1.5 x the system-timer resolution; timeLapsed 0 changes
// nothing. 0.
OXL_STATUS _OxlQfeTimesyncAdjustForClockRateError(OXL_ADAPTER_HANDLE adapter, UINT64 timeLapsed, INT64 adjustment);
// The increment of a period within half the resolution of it: 0; 1 for one
// outside or in a unit the resolution's does not convert to.
OXL_STATUS _OxlQfeTimesyncSetupSystemTimer(OXL_ADAPTER_HANDLE adapter, OXL_TIMESYNC_PERIOD period);
// Up to 0x7FFFFFFF through the adjustment register, beyond it by writing
// the system time: 0.
OXL_STATUS _OxlQfeTimesyncWriteTimeAdjustment(OXL_ADAPTER_HANDLE adapter, INT64 adjustment);

// ---- Wake-up
OXL_STATUS _OxlQfeSetWakeUpFilters(OXL_ADAPTER_HANDLE adapter, OXL_WAKEUP_FILTERS filters);
OXL_STATUS _OxlQfeClearWakeUpStatus(OXL_ADAPTER_HANDLE adapter);
// 1 for a NULL status.
OXL_STATUS _OxlQfeGetWakeUpStatus(OXL_ADAPTER_HANDLE adapter, OXL_WAKEUP_STATUS* status);

// ---- FCoE receive filter: the status of the last register step.
OXL_STATUS _OxlQfeEnableRxFcoeFiltering(OXL_ADAPTER_HANDLE adapter, BOOLEAN enable);

// ---- Not implemented by the family: 3 "Not Implemented".
OXL_STATUS _OxlQfeSetHwDcbArbiterConfiguration(OXL_ADAPTER_HANDLE adapter, BOOLEAN enable, UINT32* configuration);
OXL_STATUS _OxlQfeEnableEth2FilterRx(OXL_ADAPTER_HANDLE adapter, UINT8 queue, UINT8 filter, UINT16 etherType,
                                     BOOLEAN enable);
// Not in the function table.
OXL_STATUS _OxlQfeSetInterrupts(OXL_ADAPTER_HANDLE adapter, BOOLEAN enable);
