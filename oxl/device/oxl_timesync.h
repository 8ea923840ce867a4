// Time-sync parameters of the adapter record and the period arithmetic from
// which the SDP clock settings are derived. Periods count in units that are
// each 1000 times the one below; all values are 64-bit and wrap.
#pragma once

#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_device_types.h"

// Record accessors: 0; 1 for an invalid handle or a NULL pointer.
OXL_STATUS OxlSetTimesyncMode(OXL_ADAPTER_HANDLE handle, OXL_TIMESYNC_MODE mode);
OXL_STATUS OxlGetTimesyncMode(OXL_ADAPTER_HANDLE handle, OXL_TIMESYNC_MODE* mode);
OXL_STATUS OxlSetTimesyncSystemTimerResolution(OXL_ADAPTER_HANDLE handle, OXL_TIMESYNC_PERIOD resolution);
OXL_STATUS OxlGetTimesyncSystemTimerResolution(OXL_ADAPTER_HANDLE handle, OXL_TIMESYNC_PERIOD* resolution);
OXL_STATUS OxlSetTimesyncParams(OXL_ADAPTER_HANDLE handle, OXL_TIMESYNC_INFO* info);
OXL_STATUS OxlGetTimesyncParams(OXL_ADAPTER_HANDLE handle, OXL_TIMESYNC_INFO* info);

// The SDP clock of `frequency` (in hertz with unit 3): the period of one
// cycle and half of it in system-timer ticks. 0 with SdpPeriod, SdpDelay and
// EnableSdpClock set; 1 with the clock off (SdpDelay 0) when the period is
// shorter than one tick, and for an invalid handle.
OXL_STATUS OxlTimesyncSetupTargetTimeClock(OXL_ADAPTER_HANDLE handle, UINT64 frequency, UINT32 unit, BOOLEAN enable);

// Brings the period with the coarser unit (the second when they are equal)
// to the other's unit: 0; 1 for a NULL pointer.
OXL_STATUS _OxlTimesyncConvertPeriod(OXL_TIMESYNC_PERIOD* first, OXL_TIMESYNC_PERIOD* second);
// The period of one cycle: 1000 / frequency in unit + 1, refined a unit at
// a time until it divides or unit 0 is reached: 0; 1 for a NULL out or a
// frequency of 0 (value 0).
OXL_STATUS _OxlTimesyncConvertFrequency(UINT64 frequency, UINT32 unit, OXL_TIMESYNC_PERIOD* out);
// value (in valueUnit) in targetUnit, divided by divisor; 0 for divisor 0.
UINT64 _OxlTimesyncCalculateDelay(UINT64 divisor, UINT32 targetUnit, UINT64 value, UINT32 valueUnit);
