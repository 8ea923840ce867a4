// Time synchronisation of the families with a hardware clock (library MAC
// types 31, 52, 62 and 64 and above): the system time, its adjustment and
// rate trim, packet timestamps latched by the hardware and released by
// reading their high half, the target-time output, the timestamp check of
// the packet test and the switch that turns timestamping on and off.
// Times are in the units of the system-time registers.
//
// Unless a line says otherwise an operation answers 0, an invalid handle
// with "Adapter handle is invalid" and a NULL output with 1.
#pragma once

#include "oxl/device/oxl_adapter.h"

// The system time; on types 64 and above the residue read first latches it.
OXL_STATUS _OxlGxmTimesyncGetSystemTime(OXL_ADAPTER_HANDLE handle, UINT64* systemTime);
// Written with the clock held.
OXL_STATUS _OxlGxmTimesyncSetSystemTime(OXL_ADAPTER_HANDLE handle, UINT64 systemTime);
// The latched stamp, which stays latched: "No timestamp found" (and 0 out)
// when none is.
OXL_STATUS _OxlGxmTimesyncGetTxPacketTimestamp(OXL_ADAPTER_HANDLE handle, UINT64* timestamp);
OXL_STATUS _OxlGxmTimesyncGetRxPacketTimestamp(OXL_ADAPTER_HANDLE handle, UINT64* timestamp);
// Releases the latched stamp: "No timestamp found" when none is.
OXL_STATUS _OxlGxmTimesyncClearTxPacketTimestamp(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlGxmTimesyncClearRxPacketTimestamp(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlGxmTimesyncGetRxSequenceId(OXL_ADAPTER_HANDLE handle, UINT16* sequenceId);
// Trims the increment by the error `adjustment` seen over `timeLapsed`,
// computed without overflow. Below type 64 the 24-bit increment is clamped
// to 1..0xFFFFFF (period 1) and a zero interval writes nothing; from 64 the
// signed rate correction saturates at its 31-bit magnitude and a zero
// interval gives 1.
OXL_STATUS _OxlGxmTimesyncAdjustForClockRateError(OXL_ADAPTER_HANDLE handle, UINT64 timeLapsed, INT64 adjustment);
OXL_STATUS _OxlQebcTimesyncAdjustForClockRateError(OXL_ADAPTER_HANDLE handle, UINT64 timeLapsed, INT64 adjustment);
// The increment for `resolution` of the 16 ns clock (below 64) or the fixed
// 1 ns (from 64); a resolution the clock cannot give records the clock's own
// in the adapter's time-sync parameters.
OXL_STATUS _OxlGxmTimesyncSetupSystemTimer(OXL_ADAPTER_HANDLE handle, OXL_TIMESYNC_PERIOD resolution);
OXL_STATUS _OxlQebcTimesyncSetupSystemTimer(OXL_ADAPTER_HANDLE handle, OXL_TIMESYNC_PERIOD resolution);
// Steps the system time by `timeAdjustment`: a 64-bit sign and magnitude;
// on Qebf a 30-bit magnitude, a larger step setting the time instead.
OXL_STATUS _OxlGxmTimesyncWriteTimeAdjustment(OXL_ADAPTER_HANDLE handle, INT64 timeAdjustment);
OXL_STATUS _OxlQebfTimesyncWriteTimeAdjustment(OXL_ADAPTER_HANDLE handle, INT64 timeAdjustment);
// The target-time output on or off, the target cleared.
OXL_STATUS _OxlGxmTimesyncSetupTargetTimeClock(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
// Arms the target at the next multiple of SdpDelay after the time, when the
// armed one is behind or too far ahead and the multiple's parity matches
// device control bit 18: 0; 1 with SdpDelay 0.
OXL_STATUS _OxlGxmUpdateTargetTimeClock(OXL_ADAPTER_HANDLE handle);
// Both stamps latched and non-zero: 0; else "The register test for some
// value failed.". Type 62 on internal SerDes passes without a transmit
// stamp until the 100th check in a row.
OXL_STATUS _OxlGxmCheckValidTimeStamp(OXL_ADAPTER_HANDLE handle);
// Master, the family's finest resolution, no SDP clock: the status of
// storing them.
OXL_STATUS _OxlGxmSetupTimesyncDefaults(OXL_ADAPTER_HANDLE handle);
// Timestamping on (the timer, the target clock and the 0x88F7 message
// filter set up, stale latches read away) or off: 0; "The adapter does not
// support this feature" for the types without a clock.
OXL_STATUS _OxlGxmSetupTimesyncOffload(OXL_ADAPTER_HANDLE handle, BOOLEAN useDefault, BOOLEAN enable);
