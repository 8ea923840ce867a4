/*
 * Keeps the time-sync settings in the adapter's TimesyncInfo and derives a clock period and delay
 * from a frequency. The get and set calls share one helper that checks before it copies. The clock
 * setup turns the frequency into a period, brings it and the system-timer resolution to one unit,
 * then divides. It reads the stored SystemTimerResolution, so that must be set first.
 */
#include "oxl/device/oxl_timesync.h"

#include "oxl/device/oxl_forward.h"
#include "oxl/os/oxl_debug.h"

namespace {

constexpr UINT64 kUnitStep = 1000;

// value × 1000 per step; a value that has wrapped to 0 stays 0, so a large
// step count ends at once.
UINT64 finer(UINT64 value, UINT32 steps) {
  // 1000 holds three factors of two, so any value wraps to 0 within 22 steps.
  for (UINT32 i = 0; i < steps && value != 0; ++i) value *= kUnitStep;
  return value;
}

UINT64 coarser(UINT64 value, UINT32 steps) {
  for (UINT32 i = 0; i < steps && value != 0; ++i) value /= kUnitStep;
  return value;
}

// The callback runs only after both checks, so it may dereference the caller's pointer. Setters
// that take their argument by value pass its own address, so only the handle can fail them.
template <typename Store>
OXL_STATUS withRecord(OXL_ADAPTER_HANDLE handle, const void* pointer, Store store) {
  if (!OXL_IS_HANDLE_VALID(handle) || pointer == nullptr) return OXL_BAD_PARAMETER;
  store(handle->TimesyncInfo);
  return OXL_SUCCESS;
}

}  // namespace

OXL_STATUS OxlSetTimesyncMode(OXL_ADAPTER_HANDLE handle, OXL_TIMESYNC_MODE mode) {
  return withRecord(handle, &mode, [&](OXL_TIMESYNC_INFO& info) { info.Mode = mode; });
}

OXL_STATUS OxlGetTimesyncMode(OXL_ADAPTER_HANDLE handle, OXL_TIMESYNC_MODE* mode) {
  return withRecord(handle, mode, [&](OXL_TIMESYNC_INFO& info) { *mode = info.Mode; });
}

OXL_STATUS OxlSetTimesyncSystemTimerResolution(OXL_ADAPTER_HANDLE handle, OXL_TIMESYNC_PERIOD resolution) {
  return withRecord(handle, &resolution,
                    [&](OXL_TIMESYNC_INFO& info) { info.SystemTimerResolution = resolution; });
}

OXL_STATUS OxlGetTimesyncSystemTimerResolution(OXL_ADAPTER_HANDLE handle, OXL_TIMESYNC_PERIOD* resolution) {
  return withRecord(handle, resolution, [&](OXL_TIMESYNC_INFO& info) { *resolution = info.SystemTimerResolution; });
}

OXL_STATUS OxlSetTimesyncParams(OXL_ADAPTER_HANDLE handle, OXL_TIMESYNC_INFO* info) {
  return withRecord(handle, info, [&](OXL_TIMESYNC_INFO& record) { record = *info; });
}

OXL_STATUS OxlGetTimesyncParams(OXL_ADAPTER_HANDLE handle, OXL_TIMESYNC_INFO* info) {
  return withRecord(handle, info, [&](OXL_TIMESYNC_INFO& record) { *info = record; });
}

OXL_STATUS OxlTimesyncSetupTargetTimeClock(OXL_ADAPTER_HANDLE handle, UINT64 frequency, UINT32 unit, BOOLEAN enable) {
  if (!OXL_IS_HANDLE_VALID(handle)) {
    OxlMaskedDebugPrint(OXL_DEBUG_TIMESYNC, "Sdp Delay = %d\n", 0);
    return OXL_BAD_PARAMETER;
  }
  OXL_TIMESYNC_INFO& info = handle->TimesyncInfo;
  OXL_TIMESYNC_PERIOD period{};
  _OxlTimesyncConvertFrequency(frequency, unit, &period);
  // A copy, because the conversion may rewrite it and the stored resolution must stay unchanged.
  OXL_TIMESYNC_PERIOD tick = info.SystemTimerResolution;
  // Afterwards both values share the finer unit, so the plain comparison below is valid. Frequency
  // 8000 in unit 3 gives a period of 125 in unit 3; against a tick of 8 in unit 1 it becomes
  // 125000000, and the delay is 15625000 / 2 = 7812500.
  _OxlTimesyncConvertPeriod(&period, &tick);
  // Half a period, in system-timer ticks.
  UINT64 delay = _OxlTimesyncCalculateDelay(tick.Value, tick.Unit, period.Value, period.Unit) >> 1;
  OXL_STATUS status = OXL_SUCCESS;
  if (period.Value >= tick.Value) {
    info.SdpPeriod = period;
    info.SdpDelay = delay;
    info.EnableSdpClock = enable;
  } else {
    info.SdpDelay = 0;
    info.EnableSdpClock = FALSE;
    status = OXL_BAD_PARAMETER;
  }
  OxlMaskedDebugPrint(OXL_DEBUG_TIMESYNC, "Sdp Delay = %d\n", static_cast<int>(delay));
  return status;
}

OXL_STATUS _OxlTimesyncConvertPeriod(OXL_TIMESYNC_PERIOD* first, OXL_TIMESYNC_PERIOD* second) {
  if (first == nullptr || second == nullptr) return OXL_BAD_PARAMETER;
  OXL_TIMESYNC_PERIOD* coarse = first->Unit > second->Unit ? first : second;
  const OXL_TIMESYNC_PERIOD* fine = coarse == first ? second : first;
  const UINT32 steps = coarse->Unit - fine->Unit;
  // Going to the finer unit multiplies, so no remainder is dropped; equal units give 0 steps.
  coarse->Value = finer(coarse->Value, steps);
  coarse->Unit = fine->Unit;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlTimesyncConvertFrequency(UINT64 frequency, UINT32 unit, OXL_TIMESYNC_PERIOD* out) {
  if (out == nullptr) return OXL_BAD_PARAMETER;
  UINT32 outUnit = unit + 1;
  if (frequency == 0) {
    *out = {0, static_cast<OXL_TIMESYNC_PERIOD_UNIT>(outUnit)};
    return OXL_BAD_PARAMETER;
  }
  UINT64 numerator = kUnitStep;
  // Frequency 3 never divides evenly: from unit 3 the numerator grows to 10^15 at unit 0, and the
  // result is truncated to 333333333333333.
  while (outUnit > 0 && numerator % frequency != 0) {
    numerator *= kUnitStep;
    --outUnit;
  }
  *out = {numerator / frequency, static_cast<OXL_TIMESYNC_PERIOD_UNIT>(outUnit)};
  return OXL_SUCCESS;
}

UINT64 _OxlTimesyncCalculateDelay(UINT64 divisor, UINT32 targetUnit, UINT64 value, UINT32 valueUnit) {
  if (targetUnit < valueUnit) value = finer(value, valueUnit - targetUnit);
  if (targetUnit > valueUnit) value = coarser(value, targetUnit - valueUnit);
  return divisor != 0 ? value / divisor : 0;
}
