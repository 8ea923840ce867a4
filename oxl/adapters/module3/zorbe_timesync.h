// Module 3's IEEE 1588 time sync: the system timer, the latched packet
// timestamps, time and clock-rate adjustments, and the offload set-up.
//
// Statuses are the library's codes; 1 is a bad parameter (a NULL output).
#pragma once

#include "oxl/adapters/module3/oxl_zorbe_adapter.h"

// Increment register values: the period in bits 24-31, the increment in 0-23.
inline constexpr UINT32 ZORBE_TIMINCA_PERIOD_ONE = 0x01000000;
inline constexpr UINT32 ZORBE_TIMINCA_INCREMENT = 0x00FFFFFF;
inline constexpr UINT32 ZORBE_TIMINCA_SLOWEST = 0x01000001;
inline constexpr UINT32 ZORBE_TIMINCA_FASTEST = 0x01FFFFFF;

// 0.
OXL_STATUS _OxlZorbeTimesyncGetSystemTime(OXL_ADAPTER_HANDLE handle, UINT64* time);
// Written with the timer stopped: 0.
OXL_STATUS _OxlZorbeTimesyncSetSystemTime(OXL_ADAPTER_HANDLE handle, UINT64 time);
// The latched timestamp: 0; "No timestamp found" (*timestamp 0) when none
// is latched.
OXL_STATUS _OxlZorbeTimesyncGetTxPacketTimestamp(OXL_ADAPTER_HANDLE handle, UINT64* timestamp);
OXL_STATUS _OxlZorbeTimesyncGetRxPacketTimestamp(OXL_ADAPTER_HANDLE handle, UINT64* timestamp);
// Releases the latch: 0; "No timestamp found" when none is latched.
OXL_STATUS _OxlZorbeTimesyncClearTxPacketTimestamp(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlZorbeTimesyncClearRxPacketTimestamp(OXL_ADAPTER_HANDLE handle);
// The latched receive packet's sequence id: 0.
OXL_STATUS _OxlZorbeTimesyncGetRxTimestampSequenceId(OXL_ADAPTER_HANDLE handle, UINT16* sequenceId);
// The increment corrected by increment × |adjustment| / lapsed, computed
// without wrapping and held between 1 and 0xFFFFFF (period 1): 0.
OXL_STATUS _OxlZorbeTimesyncAdjustForClockRateError(OXL_ADAPTER_HANDLE handle, UINT64 lapsed, INT64 adjustment);
// The signed adjustment into the adjustment registers (on qxd a large one
// into the system time): 0.
OXL_STATUS _OxlZorbeTimesyncWriteTimeAdjustment(OXL_ADAPTER_HANDLE handle, INT64 adjustment);
// Both timestamps latched and non-zero: 0; else "The register test for
// some value failed.".
OXL_STATUS _OxlZorbeCheckValidTimeStamp(OXL_ADAPTER_HANDLE handle);
// The increment for a timer counting in `value` of `unit` per 16-ns tick:
// 0.
OXL_STATUS _OxlZorbeTimesyncSetupSystemTimer(OXL_ADAPTER_HANDLE handle, UINT64 value, UINT32 unit);
// Time sync on (the defaults first when asked) or off: 0; "The adapter does
// not support this feature" on qxa.
OXL_STATUS _OxlZorbeSetupTimeSyncOffload(OXL_ADAPTER_HANDLE handle, BOOLEAN useDefaults, BOOLEAN enable);
