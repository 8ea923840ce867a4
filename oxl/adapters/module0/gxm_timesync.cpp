/*
 * Drives the adapter's hardware clock through MAC registers: reads and sets the 64-bit time, trims
 * its rate, collects packet timestamps and programs a target-time output.
 * _OxlGxmSetupTimesyncOffload comes first, since it turns timestamping on and picks the timer
 * set-up for the MAC type. The type matters because the increment register holds a step below type
 * 64 and a signed correction from there on. Times and stamps are split over two 32-bit registers,
 * so the order of the two accesses counts. Other state lives in the adapter's TimesyncInfo and the
 * private block's NoTimeStampCounter.
 */
#include "oxl/adapters/module0/gxm_timesync.h"

#include <algorithm>

#include "oxl/adapters/module0/gxm_i.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_timesync.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"

namespace {

constexpr UINT32 kDebugTest = 0x00100000;

constexpr OXL_REGISTER kCtrl = 0x00000;
constexpr OXL_REGISTER kTargetOutput = 0x0003C;
constexpr OXL_REGISTER kEtherTypeFilter0 = 0x05CB0;
constexpr OXL_REGISTER kMessageRole = 0x05F50;
constexpr OXL_REGISTER kSystemTimeLow = 0x0B600;
constexpr OXL_REGISTER kSystemTimeHigh = 0x0B604;
constexpr OXL_REGISTER kIncrement = 0x0B608;
constexpr OXL_REGISTER kAdjustLow = 0x0B60C;
constexpr OXL_REGISTER kAdjustHigh = 0x0B610;
constexpr OXL_REGISTER kTxControl = 0x0B614;
constexpr OXL_REGISTER kTxStampLow = 0x0B618;
constexpr OXL_REGISTER kTxStampHigh = 0x0B61C;
constexpr OXL_REGISTER kRxControl = 0x0B620;
constexpr OXL_REGISTER kRxStampLow = 0x0B624;
constexpr OXL_REGISTER kRxStampHigh = 0x0B628;
constexpr OXL_REGISTER kRxSequenceId = 0x0B630;
constexpr OXL_REGISTER kRxMessageConfig = 0x0B634;
constexpr OXL_REGISTER kAuxControl = 0x0B640;
constexpr OXL_REGISTER kTargetLow = 0x0B644;
constexpr OXL_REGISTER kTargetHigh = 0x0B648;
constexpr OXL_REGISTER kResidue = 0x0B6F8;

// The transmit and receive control registers share this layout, which is why getStamp and
// clearStamp can take the control register as a parameter.
constexpr UINT32 kStampValid = 1u << 0;
constexpr UINT32 kStampEnable = 1u << 4;
constexpr UINT32 kAuxArmed = 1u << 0;
constexpr UINT32 kAuxHold = 1u << 31;
constexpr UINT32 kCtrlTargetParity = 1u << 18;
constexpr UINT32 kTargetOutputOn = 0x100;
constexpr UINT32 kMessageRoleMaster = 0x100;
// Sits just above the 24 bits of kIncrementValue, so the period and the increment can be ORed
// together without touching each other.
constexpr UINT32 kIncrementPeriodOne = 0x01000000;
constexpr UINT32 kIncrementValue = 0x00FFFFFF;
constexpr UINT32 kSign = 0x80000000;
constexpr UINT32 kMagnitude31 = 0x7FFFFFFF;
constexpr UINT32 kMagnitude30 = 0x3FFFFFFF;
// Below 2^30 (1073741824), so a magnitude that passes this limit loses nothing to kMagnitude30.
constexpr UINT64 kQebfLargestSlew = 999999900;
constexpr UINT32 kEtherTypeFilterPtp = 0xC40088F7;
constexpr UINT32 kMessageConfigMaster = 0x010088F7;
constexpr UINT32 kMessageConfigSlave = 0x000088F7;
constexpr UINT32 kErratumChecks = 100;
constexpr OXL_TIMESYNC_PERIOD kClockPeriod{16, OXL_TIMESYNC_NANO_SECONDS};
constexpr OXL_TIMESYNC_PERIOD kQebcResolution{1, OXL_TIMESYNC_NANO_SECONDS};

using Wide = __int128;

UINT32 rd(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg) { return _OxlReadMacReg(handle, reg); }
OXL_STATUS wr(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value) {
  return OxlWriteMacRegister32(handle, reg, value);
}
// Clears before it sets, so a bit named in both masks ends up set. The read and the write are
// separate accesses, and a change made to the register between them is lost.
void modify(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 clear, UINT32 set) {
  wr(handle, reg, (rd(handle, reg) & ~clear) | set);
}
UINT64 pair(UINT32 high, UINT32 low) { return UINT64{high} << 32 | low; }
// Negates in unsigned arithmetic, because negating the smallest INT64 as a signed value would
// overflow. That value comes out as 2^63.
UINT64 magnitudeOf(INT64 value) { return value < 0 ? 0 - static_cast<UINT64>(value) : static_cast<UINT64>(value); }

bool from64(OXL_ADAPTER_HANDLE handle) { return handle->OxlMacType >= GXM_QEBC; }
bool hasClock(OXL_ADAPTER_HANDLE handle) {
  const OXL_MAC_TYPE type = handle->OxlMacType;
  return type == GXM_QOMD || type == GXM_QOXC || type == GXM_QEBB || from64(handle);
}

OXL_STATUS getStamp(OXL_ADAPTER_HANDLE handle, OXL_REGISTER control, OXL_REGISTER low, OXL_REGISTER high,
                    UINT64* stamp) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (stamp == nullptr) return OXL_BAD_PARAMETER;
  // With nothing latched the caller gets 0 and the status, and neither half of the stamp is read.
  if (!(rd(handle, control) & kStampValid)) {
    *stamp = 0;
    return OxlCode(OXL_CODE_NO_TIMESTAMP);
  }
  // Kept in a local because C++ does not fix the order in which arguments are evaluated. With both
  // reads inside the call to pair, the high half could be read first.
  const UINT32 lowHalf = rd(handle, low);
  *stamp = pair(rd(handle, high), lowHalf);
  return OXL_SUCCESS;
}

OXL_STATUS clearStamp(OXL_ADAPTER_HANDLE handle, OXL_REGISTER control, OXL_REGISTER low, OXL_REGISTER high) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (!(rd(handle, control) & kStampValid)) return OxlCode(OXL_CODE_NO_TIMESTAMP);
  rd(handle, low);
  rd(handle, high);  // the high half releases the latch
  return OXL_SUCCESS;
}

// A sign-and-magnitude register value, its magnitude saturated to `mask`.
UINT32 signMagnitude(Wide value, UINT32 mask) {
  // The mask must leave bit 31 free for the sign. With kMagnitude31, -5 becomes 0x80000005, and a
  // value of 2^40 is held at 0x7FFFFFFF.
  const Wide magnitude = std::min<Wide>(value < 0 ? -value : value, mask);
  return static_cast<UINT32>(magnitude) | (value < 0 ? kSign : 0);
}

}  // namespace

OXL_STATUS _OxlGxmTimesyncGetSystemTime(OXL_ADAPTER_HANDLE handle, UINT64* systemTime) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (systemTime == nullptr) return OXL_BAD_PARAMETER;
  // The value is dropped: the read is there for its effect on the time registers, so it has to
  // stay ahead of both halves.
  if (from64(handle)) rd(handle, kResidue);
  const UINT32 low = rd(handle, kSystemTimeLow);
  *systemTime = pair(rd(handle, kSystemTimeHigh), low);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmTimesyncSetSystemTime(OXL_ADAPTER_HANDLE handle, UINT64 systemTime) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  const UINT32 aux = rd(handle, kAuxControl);
  // The two halves take two writes. Holding the clock keeps a carry out of the low half from
  // landing between them and leaving the time off by 2^32 units.
  wr(handle, kAuxControl, aux | kAuxHold);
  wr(handle, kSystemTimeLow, static_cast<UINT32>(systemTime));
  wr(handle, kSystemTimeHigh, static_cast<UINT32>(systemTime >> 32));
  // Puts back the value read at the start instead of clearing the hold bit, so a hold that was
  // already set stays set.
  wr(handle, kAuxControl, aux);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmTimesyncGetTxPacketTimestamp(OXL_ADAPTER_HANDLE handle, UINT64* timestamp) {
  return getStamp(handle, kTxControl, kTxStampLow, kTxStampHigh, timestamp);
}

OXL_STATUS _OxlGxmTimesyncGetRxPacketTimestamp(OXL_ADAPTER_HANDLE handle, UINT64* timestamp) {
  return getStamp(handle, kRxControl, kRxStampLow, kRxStampHigh, timestamp);
}

OXL_STATUS _OxlGxmTimesyncClearTxPacketTimestamp(OXL_ADAPTER_HANDLE handle) {
  return clearStamp(handle, kTxControl, kTxStampLow, kTxStampHigh);
}

OXL_STATUS _OxlGxmTimesyncClearRxPacketTimestamp(OXL_ADAPTER_HANDLE handle) {
  return clearStamp(handle, kRxControl, kRxStampLow, kRxStampHigh);
}

OXL_STATUS _OxlGxmTimesyncGetRxSequenceId(OXL_ADAPTER_HANDLE handle, UINT16* sequenceId) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (sequenceId == nullptr) return OXL_BAD_PARAMETER;
  *sequenceId = static_cast<UINT16>(rd(handle, kRxSequenceId) >> 16);
  return OXL_SUCCESS;
}

// Splits the magnitude over the two registers and puts the sign in bit 31 of the high one. An
// adjustment of -1 writes 1 to the low register and 0x80000000 to the high one.
OXL_STATUS _OxlGxmTimesyncWriteTimeAdjustment(OXL_ADAPTER_HANDLE handle, INT64 timeAdjustment) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  const UINT64 m = magnitudeOf(timeAdjustment);
  const UINT32 high = static_cast<UINT32>(m >> 32);
  wr(handle, kAdjustLow, static_cast<UINT32>(m));
  wr(handle, kAdjustHigh, timeAdjustment < 0 ? (high | kSign) : (high & kMagnitude31));
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQebfTimesyncWriteTimeAdjustment(OXL_ADAPTER_HANDLE handle, INT64 timeAdjustment) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  const UINT64 m = magnitudeOf(timeAdjustment);
  if (m > kQebfLargestSlew) {
    // Beyond what the one-word adjustment holds: step the time itself.
    UINT64 now = 0;
    OxlTimesyncGetSystemTime(handle, &now);
    // The cast lets a negative step wrap modulo 2^64, which makes the sum a subtraction:
    // 5000000000 with -2000000000 gives 3000000000.
    return _OxlGxmTimesyncSetSystemTime(handle, now + static_cast<UINT64>(timeAdjustment));
  }
  const UINT32 v = static_cast<UINT32>(m) & kMagnitude30;
  // Sign in bit 31, magnitude below it. An adjustment of 0 matches neither test and leaves the
  // register unwritten.
  if (timeAdjustment < 0) wr(handle, kAdjustLow, v | kSign);
  if (timeAdjustment > 0) wr(handle, kAdjustLow, v);
  return OXL_SUCCESS;
}

// Scales the current step by adjustment / timeLapsed. With a step of 16000000, an adjustment of
// 100 over 1000000 gives d = 1600 and a new step of 16001600; with -100 it is 15998400. The
// division truncates, so a very small error can leave the step as it was.
OXL_STATUS _OxlGxmTimesyncAdjustForClockRateError(OXL_ADAPTER_HANDLE handle, UINT64 timeLapsed, INT64 adjustment) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (timeLapsed == 0) return OXL_SUCCESS;
  const UINT32 increment = rd(handle, kIncrement) & kIncrementValue;
  // The product needs up to 87 bits.
  const Wide d = Wide{increment} * Wide{magnitudeOf(adjustment)} / Wide{timeLapsed};
  const Wide n = adjustment > 0 ? Wide{increment} + d : Wide{increment} - d;
  UINT32 value = 0;
  // The lower clamp is 1 and not 0, because a step of 0 would stop the clock. The upper clamp
  // keeps the step from spilling into the period bits.
  if (n <= 0)
    value = kIncrementPeriodOne | 1;
  else if (n > kIncrementValue)
    value = kIncrementPeriodOne | kIncrementValue;
  else
    value = kIncrementPeriodOne | static_cast<UINT32>(n);
  wr(handle, kIncrement, value);
  return OXL_SUCCESS;
}

// Adds to the correction already in the register, so repeated calls build on each other. With
// -40000 stored, an adjustment of 1 over 2^20 adds 2^35 / 2^20 = 32768, and the sum -7232 is
// written as 0x80001C40.
OXL_STATUS _OxlQebcTimesyncAdjustForClockRateError(OXL_ADAPTER_HANDLE handle, UINT64 timeLapsed, INT64 adjustment) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (timeLapsed == 0) return OXL_BAD_PARAMETER;
  const UINT32 raw = rd(handle, kIncrement);
  const Wide s = (raw & kSign) ? -Wide{raw & kMagnitude31} : Wide{raw & kMagnitude31};
  // adjustment x 2^35 needs up to 99 bits; the correction saturates rather than
  // wraps.
  const Wide correction = Wide{adjustment} * (Wide{1} << 35) / Wide{timeLapsed};
  return wr(handle, kIncrement, signMagnitude(s + correction, kMagnitude31));
}

OXL_STATUS _OxlGxmTimesyncSetupSystemTimer(OXL_ADAPTER_HANDLE handle, OXL_TIMESYNC_PERIOD resolution) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  OXL_TIMESYNC_PERIOD clock = kClockPeriod;
  _OxlTimesyncConvertPeriod(&resolution, &clock);
  // The division needs both periods in one unit, hence the conversion first, and the zero test
  // guards the divisor. For 1 fs against 16 ns, both in femtoseconds, the step is 16000000
  // (0xF42400) and the register gets 0x01F42400.
  if (resolution.Value != 0 && clock.Value >= resolution.Value) {
    wr(handle, kIncrement, static_cast<UINT32>(clock.Value / resolution.Value) | kIncrementPeriodOne);
    return OXL_SUCCESS;
  }
  // The clock is coarser than the request, so it counts 1 per tick and the parameters are told
  // what one count really lasts.
  OxlSetTimesyncSystemTimerResolution(handle, clock);
  wr(handle, kIncrement, kIncrementPeriodOne | 1);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQebcTimesyncSetupSystemTimer(OXL_ADAPTER_HANDLE handle, OXL_TIMESYNC_PERIOD resolution) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  OXL_TIMESYNC_PERIOD fixed = kQebcResolution;
  _OxlTimesyncConvertPeriod(&resolution, &fixed);
  if (resolution.Value != fixed.Value) OxlSetTimesyncSystemTimerResolution(handle, fixed);
  // The register holds a rate correction on these types, so 0 means the nominal rate and drops any
  // earlier trim.
  wr(handle, kIncrement, 0);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmTimesyncSetupTargetTimeClock(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  wr(handle, kTargetOutput, enable ? kTargetOutputOn : 0);
  wr(handle, kTargetLow, 0);
  wr(handle, kTargetHigh, 0);
  // Lets the clock run in case it was held. The armed bit is left as it was.
  modify(handle, kAuxControl, kAuxHold, 0);
  return OXL_SUCCESS;
}

// Keeps a target armed at a multiple of SdpDelay. With a delay of 100 and the time at 250, the
// multiple is 3 and the target 300; at exactly 300 it is 4 and 400, so the target lies after the
// time read. A delay of 0 is refused before it can be a divisor.
OXL_STATUS _OxlGxmUpdateTargetTimeClock(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  const UINT64 p = handle->TimesyncInfo.SdpDelay;
  if (p == 0) return OXL_BAD_PARAMETER;
  const UINT32 aux = rd(handle, kAuxControl);
  UINT64 t = 0;
  OxlTimesyncGetSystemTime(handle, &t);
  if (aux & kAuxArmed) {
    const UINT32 low = rd(handle, kTargetLow);
    const UINT64 target = pair(rd(handle, kTargetHigh), low);
    OxlMaskedDebugPrint(kDebugTest, "SystemTime   %08X'%08X\n", static_cast<UINT32>(t >> 32), static_cast<UINT32>(t));
    OxlMaskedDebugPrint(kDebugTest, "TargetTime   %08X'%08X\n", static_cast<UINT32>(target >> 32),
                        static_cast<UINT32>(target));
    // The first test protects the second: with the target behind the time, the unsigned difference
    // would wrap to a huge number.
    if (target >= t && target - t <= p) return OXL_SUCCESS;
  }
  OxlMaskedDebugPrint(kDebugTest, "Reset\n");
  const UINT64 multiple = t / p + 1;
  const UINT64 next = p * multiple;
  const bool odd = (multiple & 1) != 0;
  // A parity mismatch still answers success with nothing newly armed, so arming relies on a later
  // call.
  if (odd != ((rd(handle, kCtrl) & kCtrlTargetParity) != 0)) return OXL_SUCCESS;
  wr(handle, kTargetLow, static_cast<UINT32>(next));
  wr(handle, kTargetHigh, static_cast<UINT32>(next >> 32));
  // Armed last, once both halves are in place, so the hardware does not compare against half a
  // target.
  modify(handle, kAuxControl, 0, kAuxArmed);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmCheckValidTimeStamp(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  // A reference into the private block: the count has to survive from one call to the next to
  // recognise a run of missing transmit stamps.
  UINT32& counter = _OxlGxmInterface(handle)->NoTimeStampCounter;
  const OXL_STATUS failed = OxlCode(OXL_CODE_REGISTER_TEST_FAILED);
  const UINT32 rx = rd(handle, kRxControl);
  if (!(rx & kStampValid)) {
    OxlMaskedDebugPrint(kDebugTest, "Valid Bit not set for Rx 0x%X\n", rx);
    counter = 0;
    return failed;
  }
  OxlMaskedDebugPrint(kDebugTest, "TSYNCRXCTL set to Rx 0x%X\n", rx);
  const UINT32 tx = rd(handle, kTxControl);
  bool erratum = false;
  if (!(tx & kStampValid)) {
    OxlMaskedDebugPrint(kDebugTest, "Valid Bit not set for Tx %d\n", tx);
    if (handle->OxlMacType != GXM_QEBB || OxlGetMediaType(handle) != OXL_MEDIA_TYPE_INTERNAL_SERDES) {
      counter = 0;
      return failed;
    }
    ++counter;
    erratum = true;
  }
  OXL_STATUS result = OXL_SUCCESS;
  const UINT32 rxHigh = rd(handle, kRxStampHigh);
  const UINT32 rxLow = rd(handle, kRxStampLow);
  if (rxHigh == 0 && rxLow == 0) {
    OxlMaskedDebugPrint(kDebugTest, "Timestamp is 0 for Rx %d %d\n", 0, 0);
    result = failed;
  } else {
    const UINT32 txHigh = rd(handle, kTxStampHigh);
    const UINT32 txLow = rd(handle, kTxStampLow);
    if (txHigh == 0 && txLow == 0) {
      OxlMaskedDebugPrint(kDebugTest, "Timestamp is 0 for Tx %d %d\n", 0, 0);
      // A zero transmit stamp is expected when the valid bit was already found missing, so it
      // fails the check just when that bit was set.
      if (!erratum) {
        counter = 0;
        return failed;
      }
    }
  }
  if (!erratum) {
    counter = 0;
    return result;
  }
  // The run is tolerated through a count of 99 and fails from 100 on. The count is not reset here,
  // so later calls keep failing until a transmit stamp is valid or the receive one is missing.
  return counter >= kErratumChecks ? failed : result;
}

OXL_STATUS _OxlGxmSetupTimesyncDefaults(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  OXL_TIMESYNC_INFO info{};
  info.Mode = OXL_TIMESYNC_MODE_MASTER;
  info.SystemTimerResolution = from64(handle) ? kQebcResolution : OXL_TIMESYNC_PERIOD{1, OXL_TIMESYNC_FEMTO_SECONDS};
  info.EnableSdpClock = FALSE;
  return OxlSetTimesyncParams(handle, &info);
}

OXL_STATUS _OxlGxmSetupTimesyncOffload(OXL_ADAPTER_HANDLE handle, BOOLEAN useDefault, BOOLEAN enable) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (!hasClock(handle)) return OxlCode(OXL_CODE_FEATURE_NOT_SUPPORTED);
  // Has to come before the parameters are read below, and it also runs when timestamping is being
  // turned off.
  if (useDefault) _OxlGxmSetupTimesyncDefaults(handle);
  if (!enable) {
    modify(handle, kTxControl, kStampEnable, 0);
    modify(handle, kRxControl, kStampEnable, 0);
    // Reading the high halves releases stamps that were latched before the switch-off.
    rd(handle, kRxStampHigh);
    rd(handle, kTxStampHigh);
    return OXL_SUCCESS;
  }
  wr(handle, kTxControl, kStampEnable);
  wr(handle, kRxControl, kStampEnable);
  const OXL_TIMESYNC_INFO& info = handle->TimesyncInfo;
  const OXL_MAC_TYPE type = handle->OxlMacType;
  if (from64(handle)) {
    _OxlQebcTimesyncSetupSystemTimer(handle, info.SystemTimerResolution);
    _OxlGxmTimesyncSetupTargetTimeClock(handle, info.EnableSdpClock);
  } else {
    _OxlGxmTimesyncSetupSystemTimer(handle, info.SystemTimerResolution);
    if (type == GXM_QEBB) _OxlGxmTimesyncSetupTargetTimeClock(handle, info.EnableSdpClock);
  }
  const bool master = info.Mode == OXL_TIMESYNC_MODE_MASTER;
  if (type == GXM_QEBB || from64(handle)) {
    wr(handle, kEtherTypeFilter0, kEtherTypeFilterPtp);
    wr(handle, kMessageRole, master ? kMessageRoleMaster : 0);
  } else {
    const UINT32 config = master ? kMessageConfigMaster : kMessageConfigSlave;
    wr(handle, kRxMessageConfig, config);
    if (type == GXM_QOMD) wr(handle, kRxMessageConfig, config);
  }
  // The values are dropped. The reads come after set-up so that a stamp left from earlier is not
  // taken for one of the next packet.
  for (int pass = 0; pass < 2; ++pass)
    for (OXL_REGISTER reg : {kRxStampHigh, kTxStampHigh, kRxSequenceId, kTxControl, kRxControl}) rd(handle, reg);
  return OXL_SUCCESS;
}
