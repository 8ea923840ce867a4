/*
 * Switches the adapter's offloads and drives its time-sync, wake-up and FCoE registers through the
 * device layer's register access. A wanted offload mask is compared with the current one, and only
 * the difference reaches the offload control or the time-sync set-up. The time-sync calls share
 * one increment register pair: one call writes it outright from a period, another nudges it within
 * a limit. Reading a timestamp consumes it, so the clear calls are reads whose stamp is dropped,
 * and switching time sync off ends with them.
 */
#include "oxl/adapters/module5/qfe_offloads.h"

#include <limits>

#include "oxl/adapters/module5/qfe_i.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_timesync.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

namespace {

constexpr OXL_OFFLOAD_CAPABILITIES kSupported = 0x08E120DD;
constexpr OXL_OFFLOAD_CAPABILITIES kTso = OXL_OFFLOAD_TSO;
// The four transmit checksums are tested as one group because a single control bit,
// kTxChecksumBit, stands for them all.
constexpr OXL_OFFLOAD_CAPABILITIES kTxChecksums = OXL_OFFLOAD_IPV4_TX_CHECKSUM | OXL_OFFLOAD_TCP_TX_CHECKSUM |
                                                  OXL_OFFLOAD_UDP_TX_CHECKSUM | OXL_OFFLOAD_SCTP_TX_CHECKSUM;
constexpr OXL_OFFLOAD_CAPABILITIES kTimesync = OXL_OFFLOAD_TIMESYNC;
constexpr UINT32 kSwitchWaitMs = 100;

constexpr UINT32 kOffloadControl = 0x1E2000;
constexpr UINT32 kTxChecksumBit = 0x1;
// Bit 0 here is kTxChecksumBit as well, so switching TSO on also sets the checksum bit.
constexpr UINT32 kTsoBits = 0x401;
constexpr UINT32 kIncrementLow = 0x1E4040;
constexpr UINT32 kIncrementHigh = 0x1E4060;
// The increment is 38 bits wide: 32 in the low register and these 6 in the high one.
constexpr UINT32 kIncrementHighMask = 0x3F;
constexpr UINT32 kSystemTimeLow = 0x1E4100;
constexpr UINT32 kSystemTimeHigh = 0x1E4120;
constexpr UINT32 kTxControl = 0x1E4200;
constexpr UINT32 kTxStatus = 0x1E4220;
constexpr UINT32 kTxLatched = 1u << 4;
constexpr UINT32 kTxStampLow = 0x1E41C0;
constexpr UINT32 kTxStampHigh = 0x1E41E0;
constexpr UINT32 kTimeAdjustment = 0x1E4280;
// The adjustment register holds sign and magnitude, not two's complement: bit 31 asks for
// subtraction and the 31 bits below carry the amount.
constexpr UINT32 kAdjustSubtract = 1u << 31;
constexpr UINT64 kAdjustMagnitude = 0x7FFFFFFF;
constexpr UINT32 kRxControl = 0x85020;
constexpr UINT32 kRxStatus = 0x85140;
constexpr UINT32 kRxStampLow = 0x850C0;
constexpr UINT32 kRxStampHigh = 0x85040;
constexpr UINT32 kRxSlots = 4;
// Slot n's stamp registers lie n strides above the slot-0 addresses: slot 2 has its low half at
// 0x850C0 + 0x40 = 0x85100 and its high half at 0x85040 + 0x40 = 0x85080.
constexpr UINT32 kRxSlotStride = 0x20;
constexpr UINT32 kTimesyncEnable = 1u << 31;
constexpr UINT64 kDefaultResolutionPs = 1600;

constexpr UINT32 kWakeUpControl = 0x6B400;
constexpr UINT32 kWakeUpStatus = 0x6B600;
constexpr UINT32 kApm = 0xB8080;

constexpr UINT32 kFilterControl = 0x1C0AC0;
constexpr UINT32 kFilterFcoe = 0x40000;
constexpr UINT32 kFcoeControl = 0x245980;
constexpr UINT32 kFcoeControlBits = 0x30;
constexpr UINT32 kFcoeFilter = 0x269BA4;
constexpr UINT32 kFcoeContext = 0x245700;
constexpr UINT32 kFcoeContextKeep = 0xFFFFFF11;  // bits 0 and 4 of the low byte
constexpr UINT32 kVsiFcoe = 0x205800;
constexpr UINT32 kVsiFcoeBit = 1u << 11;

OXL_STATUS featureNotSupported() { return OxlCode(OXL_CODE_FEATURE_NOT_SUPPORTED); }

UINT64 readPair(OXL_ADAPTER_HANDLE adapter, UINT32 low, UINT32 high) {
  // The low half is read in a statement of its own so that it comes before the high half; within
  // one expression C++ would leave the order of the two reads open.
  const UINT64 lowHalf = _OxlReadMacReg(adapter, low);
  return UINT64{_OxlReadMacReg(adapter, high)} << 32 | lowHalf;
}

void writeIncrement(OXL_ADAPTER_HANDLE adapter, UINT64 increment) {
  OxlWriteMacRegister32(adapter, kIncrementLow, static_cast<UINT32>(increment));
  OxlWriteMacRegister32(adapter, kIncrementHigh, static_cast<UINT32>(increment >> 32));
}

// The increment register's value for a tick of `value` resolution units.
UINT64 incrementOf(UINT64 value) { return (value << 30) / 125; }

void modify(OXL_ADAPTER_HANDLE adapter, UINT32 reg, UINT32 clear, UINT32 set) {
  // Bits are cleared before they are set, so a bit named in both masks ends up set. No status
  // comes back; steps that must report a failed read go through readModifyWrite.
  OxlWriteMacRegister32(adapter, reg, (_OxlReadMacReg(adapter, reg) & ~clear) | set);
}

// Read, change, write; skipped when the read fails. The status of the
// step that failed or of the write.
template <typename Change>
OXL_STATUS readModifyWrite(OXL_ADAPTER_HANDLE adapter, UINT32 reg, Change change) {
  UINT32 value = 0;
  const OXL_STATUS status = OxlReadMacRegister32(adapter, reg, &value);
  if (status != OXL_SUCCESS) return status;
  return OxlWriteMacRegister32(adapter, reg, change(value));
}

// The receive slots that hold a stamp, each read (and so freed); the last
// one's stamp, or none.
bool takeRxStamps(OXL_ADAPTER_HANDLE adapter, UINT64* stamp) {
  const UINT32 status = _OxlReadMacReg(adapter, kRxStatus);
  bool found = false;
  // The loop goes on after a hit, because each occupied slot has to be read to be freed. With
  // status 0b0101 it reads slots 0 and 2 and leaves the stamp of slot 2. When no bit is set the
  // stamp is not written, which is why the callers store 0 first.
  for (UINT32 slot = 0; slot < kRxSlots; ++slot) {
    if ((status & (1u << slot)) == 0) continue;
    *stamp = readPair(adapter, kRxStampLow + kRxSlotStride * slot, kRxStampHigh + kRxSlotStride * slot);
    found = true;
  }
  return found;
}

}  // namespace

OXL_STATUS _OxlQfeInitOffloadCapabilities(OXL_ADAPTER_HANDLE adapter) {
  adapter->OffloadInfo.SupportedOffload = kSupported;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeSetOffloadMode(OXL_ADAPTER_HANDLE adapter, OXL_OFFLOAD_CAPABILITIES requested) {
  const OXL_OFFLOAD_CAPABILITIES current = OxlGetOffloadMode(adapter);
  // Only differences are acted on: with TSO enabled and time sync requested, `on` holds time sync
  // and `off` holds TSO. An offload present in both masks touches no register.
  const OXL_OFFLOAD_CAPABILITIES on = requested & ~current;
  const OXL_OFFLOAD_CAPABILITIES off = current & ~requested;
  // Each later step that runs overwrites this status, so the caller sees the result of the last
  // one. It stays at "not supported" when the difference holds none of the offloads handled below.
  OXL_STATUS status = featureNotSupported();
  // A switch that took answers success; the device layer keeps the
  // requested offloads only then.
  if (on & kTso) {
    modify(adapter, kOffloadControl, 0, kTsoBits);
    OxlDelayMilliseconds(kSwitchWaitMs);
    status = OXL_SUCCESS;
  }
  if (on & kTxChecksums) {
    modify(adapter, kOffloadControl, 0, kTxChecksumBit);
    OxlDelayMilliseconds(kSwitchWaitMs);
    status = OXL_SUCCESS;
  }
  if (on & kTimesync) status = _OxlQfeSetupTimesyncOffload(adapter, FALSE, TRUE);
  if (off & kTxChecksums) {
    modify(adapter, kOffloadControl, kTxChecksumBit, 0);
    OxlDelayMilliseconds(kSwitchWaitMs);
    status = OXL_SUCCESS;
  }
  if (off & kTso) status = OXL_SUCCESS;  // nothing to switch off
  if (off & kTimesync) status = _OxlQfeSetupTimesyncOffload(adapter, FALSE, FALSE);
  return status;
}

OXL_STATUS _OxlQfeInitOffloadDefaults(OXL_ADAPTER_HANDLE adapter) {
  // The capability test reads what the adapter reports as supported, so the capabilities must be
  // set up before this call. The results of the two default set-ups are not passed on.
  if (OxlIsOffloadCapable(adapter, kTso)) _OxlSetupTsoDefaults(adapter);
  if (OxlIsOffloadCapable(adapter, kTimesync)) _OxlQfeSetupTimeSyncDefaults(adapter);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeSetupTimeSyncDefaults(OXL_ADAPTER_HANDLE adapter) {
  // Value-initialised, so a field not assigned below goes to the device layer as zero.
  OXL_TIMESYNC_INFO info{};
  info.Mode = OXL_TIMESYNC_MODE_MASTER;
  info.SystemTimerResolution = {kDefaultResolutionPs, OXL_TIMESYNC_PICO_SECONDS};
  info.SdpPeriod = {0, OXL_TIMESYNC_FEMTO_SECONDS};
  info.SdpDelay = 0;
  info.EnableSdpClock = FALSE;
  return OxlSetTimesyncParams(adapter, &info);
}

OXL_STATUS _OxlQfeSetupTimesyncOffload(OXL_ADAPTER_HANDLE adapter, BOOLEAN useDefaults, BOOLEAN enable) {
  // The defaults go in before the enable bits are touched, and their status does not stop the
  // switching.
  if (useDefaults) _OxlQfeSetupTimeSyncDefaults(adapter);
  if (enable) {
    modify(adapter, kTxControl, 0, kTimesyncEnable);
    modify(adapter, kRxControl, 0, kTimesyncEnable);
    return OXL_SUCCESS;
  }
  // Stamping is switched off in both directions before the latches are emptied; in the other order
  // a packet arriving in between could leave a stale stamp for the next enable. An empty latch is
  // normal here, so the results of the two clears are ignored.
  modify(adapter, kTxControl, kTimesyncEnable, 0);
  modify(adapter, kRxControl, kTimesyncEnable, 0);
  OxlTimesyncClearTxPacketTimestamp(adapter);
  OxlTimesyncClearRxPacketTimestamp(adapter);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeTimesyncGetSystemTime(OXL_ADAPTER_HANDLE adapter, UINT64* time) {
  *time = readPair(adapter, kSystemTimeLow, kSystemTimeHigh);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeTimesyncGetTxPacketTimestamp(OXL_ADAPTER_HANDLE adapter, UINT64* stamp) {
  *stamp = 0;
  // The latch bit is tested first because the stamp registers mean something only while it is set.
  // Reading the pair then frees the latch, so a second call without a new packet finds no
  // timestamp.
  if ((_OxlReadMacReg(adapter, kTxStatus) & kTxLatched) == 0) return OxlCode(OXL_CODE_NO_TIMESTAMP);
  *stamp = readPair(adapter, kTxStampLow, kTxStampHigh);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeTimesyncClearTxPacketTimestamp(OXL_ADAPTER_HANDLE adapter) {
  UINT64 discarded = 0;
  // Answers the "no timestamp" code when the latch was already empty, so that result does not mean
  // the clear failed.
  return _OxlQfeTimesyncGetTxPacketTimestamp(adapter, &discarded);
}

OXL_STATUS _OxlQfeTimesyncGetRxPacketTimestamp(OXL_ADAPTER_HANDLE adapter, UINT64* stamp) {
  *stamp = 0;
  return takeRxStamps(adapter, stamp) ? OXL_SUCCESS : OxlCode(OXL_CODE_NO_TIMESTAMP);
}

OXL_STATUS _OxlQfeTimesyncClearRxPacketTimestamp(OXL_ADAPTER_HANDLE adapter) {
  UINT64 discarded = 0;
  return takeRxStamps(adapter, &discarded) ? OXL_SUCCESS : OxlCode(OXL_CODE_NO_TIMESTAMP);
}

OXL_STATUS _OxlQfeTimesyncAdjustForClockRateError(OXL_ADAPTER_HANDLE adapter, UINT64 timeLapsed, INT64 adjustment) {
  // Guards the division below against a zero divisor.
  if (timeLapsed == 0) return OXL_SUCCESS;
  const UINT64 low = _OxlReadMacReg(adapter, kIncrementLow);
  const UINT64 increment = UINT64{_OxlReadMacReg(adapter, kIncrementHigh) & kIncrementHighMask} << 32 | low;
  // A slower clock has a negative error: divided as the signed value it is.
  const bool beyond = timeLapsed > static_cast<UINT64>(std::numeric_limits<INT64>::max());
  // Integer division drops the fraction toward zero: -5000 over 1000 gives -5, while 999 over 1000
  // gives 0 and leaves the increment as it was.
  const INT64 step = beyond ? 0 : adjustment / static_cast<INT64>(timeLapsed);
  // Unsigned addition of the converted step subtracts when the step is negative: 0x333333333 with
  // -5 becomes 0x33333332E.
  UINT64 updated = increment + static_cast<UINT64>(step);
  // The limit is the increment of 1.5 times the resolution, in the
  // increment's own units as the system timer writes them.
  const UINT64 resolution = adapter->TimesyncInfo.SystemTimerResolution.Value;
  // With a resolution of 1600 the limit is the increment of 2400, 0x4CCCCCCCC.
  const UINT64 limit = incrementOf(resolution + resolution / 2);
  if (updated > limit) updated = limit;
  writeIncrement(adapter, updated);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeTimesyncSetupSystemTimer(OXL_ADAPTER_HANDLE adapter, OXL_TIMESYNC_PERIOD period) {
  // Both periods are local copies, so the conversion to a common unit leaves the adapter's stored
  // resolution alone.
  OXL_TIMESYNC_PERIOD resolution = adapter->TimesyncInfo.SystemTimerResolution;
  _OxlTimesyncConvertPeriod(&period, &resolution);
  if (period.Unit != resolution.Unit) return OXL_BAD_PARAMETER;
  const UINT64 r = resolution.Value;
  // For a resolution of 1600 the accepted range is 800 to 2400, both ends included. Writing the
  // lower bound as r - r / 2 keeps it symmetric for odd values: 5 accepts 3 to 7.
  if (period.Value < r - r / 2 || period.Value > r + r / 2) return OXL_BAD_PARAMETER;
  writeIncrement(adapter, incrementOf(period.Value));
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeTimesyncWriteTimeAdjustment(OXL_ADAPTER_HANDLE adapter, INT64 adjustment) {
  // Negated as an unsigned value, since negating the smallest INT64 as signed would overflow; here
  // it yields 2^63 and takes the system-time path.
  const UINT64 magnitude = adjustment < 0 ? 0 - static_cast<UINT64>(adjustment) : static_cast<UINT64>(adjustment);
  if (magnitude > kAdjustMagnitude) {
    UINT64 time = 0;
    OxlTimesyncGetSystemTime(adapter, &time);
    // Adding the two's-complement bits moves the time back for a negative adjustment.
    time += static_cast<UINT64>(adjustment);
    OxlWriteMacRegister32(adapter, kSystemTimeLow, static_cast<UINT32>(time));
    OxlWriteMacRegister32(adapter, kSystemTimeHigh, static_cast<UINT32>(time >> 32));
    return OXL_SUCCESS;
  }
  if (magnitude == 0) return OXL_SUCCESS;
  // An adjustment of -5 is written as 0x80000005 and one of 5 as 0x00000005.
  const UINT32 sign = adjustment < 0 ? kAdjustSubtract : 0;
  OxlWriteMacRegister32(adapter, kTimeAdjustment, static_cast<UINT32>(magnitude) | sign);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeSetWakeUpFilters(OXL_ADAPTER_HANDLE adapter, OXL_WAKEUP_FILTERS filters) {
  // The filters are written even when this step fails, and its failure then takes precedence over
  // the write's status.
  const OXL_STATUS status = readModifyWrite(adapter, kApm, [](UINT32 value) { return value & ~0x1u; });
  const OXL_STATUS written = OxlWriteMacRegister32(adapter, kWakeUpControl, filters);
  return status != OXL_SUCCESS ? status : written;
}

OXL_STATUS _OxlQfeClearWakeUpStatus(OXL_ADAPTER_HANDLE adapter) {
  // Clearing is done by writing ones to all 32 bits, not zeros.
  return OxlWriteMacRegister32(adapter, kWakeUpStatus, 0xFFFFFFFF);
}

OXL_STATUS _OxlQfeGetWakeUpStatus(OXL_ADAPTER_HANDLE adapter, OXL_WAKEUP_STATUS* status) {
  if (status == nullptr) return OXL_BAD_PARAMETER;
  // Starts at 0 because the value is stored for the caller even when the read reports a failure.
  UINT32 value = 0;
  const OXL_STATUS read = OxlReadMacRegister32(adapter, kWakeUpStatus, &value);
  *status = static_cast<OXL_WAKEUP_STATUS>(value);
  return read;
}

OXL_STATUS _OxlQfeEnableRxFcoeFiltering(OXL_ADAPTER_HANDLE adapter, BOOLEAN enable) {
  // Switching off clears only the control bits; the other registers set up by an earlier enable
  // keep their contents.
  if (!enable) return readModifyWrite(adapter, kFcoeControl, [](UINT32 v) { return v & ~kFcoeControlBits; });
  readModifyWrite(adapter, kFilterControl, [](UINT32 v) { return v | kFilterFcoe; });
  readModifyWrite(adapter, kFcoeControl, [](UINT32 v) { return v | kFcoeControlBits; });
  readModifyWrite(adapter, kFcoeFilter, [](UINT32 v) { return v & ~0x4u; });
  readModifyWrite(adapter, kFcoeContext, [](UINT32 v) { return v & kFcoeContextKeep; });
  // One 32-bit register per VSI, indexed by its SEID: number 3 is at 0x205800 + 12 = 0x20580C. The
  // interface must therefore have its VSI before the filter is enabled.
  const UINT32 vsi = kVsiFcoe + 4 * _OxlQfeInterface(adapter)->VsiSeid;
  return readModifyWrite(adapter, vsi, [](UINT32 v) { return v | kVsiFcoeBit; });
}

OXL_STATUS _OxlQfeSetHwDcbArbiterConfiguration(OXL_ADAPTER_HANDLE, BOOLEAN, UINT32*) {
  return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
}

OXL_STATUS _OxlQfeEnableEth2FilterRx(OXL_ADAPTER_HANDLE, UINT8, UINT8, UINT16, BOOLEAN) {
  return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
}

OXL_STATUS _OxlQfeSetInterrupts(OXL_ADAPTER_HANDLE, BOOLEAN) { return OxlCode(OXL_CODE_NOT_IMPLEMENTED); }
