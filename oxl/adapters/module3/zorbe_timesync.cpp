/*
 * Drives the adapter's time-stamping clock: reading, setting and adjusting the system time, tuning
 * its rate, and fetching latched transmit and receive timestamps. The set-up call enables
 * stamping, programs the increment through the timer set-up, and drains old latches; the getters
 * then deliver one stamp per latch. Nearly all state lives in the registers, apart from the
 * resolution and mode kept in the adapter's TimesyncInfo. A stamp's high half must be read last,
 * because that read frees the latch for the next packet. qxd differs in how it takes adjustments
 * and in having its timer started and stopped here.
 */
#include "oxl/adapters/module3/zorbe_timesync.h"

#include <initializer_list>

#include "oxl/adapters/module3/oxl_module3.h"
#include "oxl/adapters/module3/zorbe_offloads.h"
#include "oxl/adapters/module3/zorbe_txrx_internal.h"
#include "oxl/device/oxl_timesync.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"

using namespace zorbe_txrx;

namespace {

constexpr UINT32 kDebugTest = 0x00100000;

constexpr OXL_REGISTER kTxStampControl = 0x08C00;
constexpr OXL_REGISTER kTxStampLow = 0x08C04;
constexpr OXL_REGISTER kTxStampHigh = 0x08C08;
constexpr OXL_REGISTER kRxStampControl = 0x05188;
constexpr OXL_REGISTER kRxStampLow = 0x051E8;
constexpr OXL_REGISTER kRxStampHigh = 0x051A4;
constexpr OXL_REGISTER kRxSequenceId = 0x051A8;
constexpr OXL_REGISTER kSystemTimeLow = 0x08C0C;
constexpr OXL_REGISTER kSystemTimeHigh = 0x08C10;
constexpr OXL_REGISTER kIncrement = 0x08C14;
constexpr OXL_REGISTER kAdjustLow = 0x08C18;
constexpr OXL_REGISTER kAdjustHigh = 0x08C1C;
constexpr OXL_REGISTER kAuxControl = 0x08C20;
constexpr OXL_REGISTER kEtherTypeFilter0 = 0x05128;
constexpr OXL_REGISTER kRxTimestampConfig = 0x05120;

constexpr UINT32 kStampValid = 1u << 0;
constexpr UINT32 kStampEnable = 1u << 4;
constexpr UINT32 kTimerStopped = 1u << 31;
// The sign sits in bit 31 of the high adjustment register, but on qxd in bit 31 of the low one,
// the only one written there.
constexpr UINT32 kAdjustNegative = 1u << 31;
// Enabled, timestamped, type 0x88F7 (the precision time protocol).
constexpr UINT32 kPtpEtherTypeFilter = 0xC00088F7;
constexpr UINT32 kRxStampMaster = 0x100;
// The largest magnitude the adjustment registers carry beside their sign.
constexpr UINT64 kMaxAdjustment = 0x7FFFFFFFFFFFFFFF;
// qxd adjusts by at most this through its register; more goes to the time.
constexpr UINT64 kQxdAdjustLimit = 0x7FFFFFF;
constexpr UINT32 kQxdAdjustMask = 0x3FFFFFFF;
// The timer ticks every 16 ns.
constexpr OXL_TIMESYNC_PERIOD kReferenceTick{16, OXL_TIMESYNC_NANO_SECONDS};

OXL_STATUS invalidHandle() { return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE); }
OXL_STATUS noTimestamp() { return OxlCode(OXL_CODE_NO_TIMESTAMP); }

bool qxd(OXL_ADAPTER_HANDLE h) { return h->OxlMacType == OXL_MAC_TYPE_ZORBE_QXD; }

// |v| without the overflow of negating INT64_MIN.
UINT64 magnitude(INT64 v) { return v < 0 ? UINT64{0} - static_cast<UINT64>(v) : static_cast<UINT64>(v); }

// The low half is read in a statement of its own: within one | expression C++ leaves the order of
// the two reads open, and a stamp's high read must come second.
UINT64 readPair(OXL_ADAPTER_HANDLE h, OXL_REGISTER low, OXL_REGISTER high) {
  const UINT64 l = readMac(h, low);
  return UINT64{readMac(h, high)} << 32 | l;
}

// A latched timestamp: the control's valid bit set, low then high read
// (the high read releases the latch).
OXL_STATUS readStamp(OXL_ADAPTER_HANDLE h, OXL_REGISTER control, OXL_REGISTER low, OXL_REGISTER high,
                     UINT64* stamp) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  // Without the valid bit neither half is read; the result is then 0 with the no-timestamp code. A
  // null stamp still performs the reads, which is how the clear calls drop a latch.
  const bool latched = (readMac(h, control) & kStampValid) != 0;
  const UINT64 value = latched ? readPair(h, low, high) : 0;
  if (stamp != nullptr) *stamp = value;
  return latched ? OXL_SUCCESS : noTimestamp();
}

}  // namespace

OXL_STATUS _OxlZorbeTimesyncGetSystemTime(OXL_ADAPTER_HANDLE h, UINT64* time) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  if (time == nullptr) return OXL_BAD_PARAMETER;
  *time = readPair(h, kSystemTimeLow, kSystemTimeHigh);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeTimesyncSetSystemTime(OXL_ADAPTER_HANDLE h, UINT64 time) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  // The timer is stopped so that it cannot advance between the two half writes. The saved value is
  // written back rather than the bit cleared, so a timer that was already stopped stays stopped.
  const UINT32 aux = readMac(h, kAuxControl);
  writeMac(h, kAuxControl, aux | kTimerStopped);
  writeMac(h, kSystemTimeLow, low(time));
  writeMac(h, kSystemTimeHigh, high(time));
  writeMac(h, kAuxControl, aux);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeTimesyncGetTxPacketTimestamp(OXL_ADAPTER_HANDLE h, UINT64* timestamp) {
  // Checked here because readStamp takes null as a request to discard: without this test the call
  // would consume the stamp and report success.
  if (timestamp == nullptr) return OXL_BAD_PARAMETER;
  return readStamp(h, kTxStampControl, kTxStampLow, kTxStampHigh, timestamp);
}

OXL_STATUS _OxlZorbeTimesyncGetRxPacketTimestamp(OXL_ADAPTER_HANDLE h, UINT64* timestamp) {
  if (timestamp == nullptr) return OXL_BAD_PARAMETER;
  return readStamp(h, kRxStampControl, kRxStampLow, kRxStampHigh, timestamp);
}

// Returns the no-timestamp code when nothing was latched, so a caller that only wants an empty
// latch can take that as done.
OXL_STATUS _OxlZorbeTimesyncClearTxPacketTimestamp(OXL_ADAPTER_HANDLE h) {
  return readStamp(h, kTxStampControl, kTxStampLow, kTxStampHigh, nullptr);
}

OXL_STATUS _OxlZorbeTimesyncClearRxPacketTimestamp(OXL_ADAPTER_HANDLE h) {
  return readStamp(h, kRxStampControl, kRxStampLow, kRxStampHigh, nullptr);
}

OXL_STATUS _OxlZorbeTimesyncGetRxTimestampSequenceId(OXL_ADAPTER_HANDLE h, UINT16* sequenceId) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  if (sequenceId == nullptr) return OXL_BAD_PARAMETER;
  *sequenceId = static_cast<UINT16>(readMac(h, kRxSequenceId) >> 16);
  return OXL_SUCCESS;
}

// Scales the current increment by 1 ± |adjustment| / lapsed, both in the same time unit. With an
// increment of 1000, an adjustment of -5 over 100 gives delta 50 and a new increment of 950; +5
// gives 1050. Each call starts from the increment in the register, so corrections compound.
OXL_STATUS _OxlZorbeTimesyncAdjustForClockRateError(OXL_ADAPTER_HANDLE h, UINT64 lapsed, INT64 adjustment) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  // Avoids dividing by zero below.
  if (lapsed == 0) lapsed = 1;
  // The mask drops the period bits, which are put back when the new value is built.
  const UINT32 inc = readMac(h, kIncrement) & ZORBE_TIMINCA_INCREMENT;
  // inc × |adjustment| passes 64 bits for large adjustments: kept wide, then
  // held to the increment's range.
  const unsigned __int128 delta = static_cast<unsigned __int128>(inc) * magnitude(adjustment) / lapsed;
  // Stays in force when the slowdown would bring the increment to zero or below, or when the
  // register held an increment of 0 and nothing speeds it up.
  UINT32 value = ZORBE_TIMINCA_SLOWEST;
  if (adjustment > 0) {
    const unsigned __int128 faster = inc + delta;
    // Compared while still 128 bits wide; narrowing first could turn a huge increment into a small
    // one.
    if (faster > ZORBE_TIMINCA_INCREMENT) value = ZORBE_TIMINCA_FASTEST;
    else if (faster > 0) value = static_cast<UINT32>(faster) | ZORBE_TIMINCA_PERIOD_ONE;
  } else if (delta < inc) {
    // An adjustment of 0 also comes here, with delta 0, and writes the same increment back.
    value = (inc - static_cast<UINT32>(delta)) | ZORBE_TIMINCA_PERIOD_ONE;
  }
  writeMac(h, kIncrement, value);
  return OXL_SUCCESS;
}

// Shifts the time by a signed amount, passed as sign and magnitude rather than two's complement.
// -5 is written as low 5 and high 0x80000000; on qxd it is the single value 0x80000005.
OXL_STATUS _OxlZorbeTimesyncWriteTimeAdjustment(OXL_ADAPTER_HANDLE h, INT64 adjustment) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  const bool negative = adjustment < 0;
  const UINT64 a = magnitude(adjustment);
  if (!qxd(h)) {
    // Bit 63 is the sign: |INT64_MIN| is held to the largest magnitude.
    const UINT64 held = a > kMaxAdjustment ? kMaxAdjustment : a;
    writeMac(h, kAdjustLow, low(held));
    writeMac(h, kAdjustHigh, negative ? high(held) | kAdjustNegative : high(held) & ~kAdjustNegative);
    return OXL_SUCCESS;
  }
  // Too large for qxd's register, so the clock is read, moved and set again; the time that passes
  // between the read and the write is not made up.
  if (a > kQxdAdjustLimit) {
    UINT64 now = 0;
    OxlTimesyncGetSystemTime(h, &now);
    // The cast makes a negative adjustment wrap modulo 2^64, so the unsigned addition subtracts
    // it.
    return _OxlZorbeTimesyncSetSystemTime(h, now + static_cast<UINT64>(adjustment));
  }
  UINT32 value = static_cast<UINT32>(a) & kQxdAdjustMask;
  // Only an adjustment of 0 ends here, as a negative one has a magnitude of at least 1.
  if (!negative && value == 0) return OXL_SUCCESS;
  if (negative) value |= kAdjustNegative;
  writeMac(h, kAdjustLow, value);
  return OXL_SUCCESS;
}

// Runs all four checks even after one fails, so the log shows every cause. The high reads release
// both latches, so a getter called afterwards needs a new stamp.
OXL_STATUS _OxlZorbeCheckValidTimeStamp(OXL_ADAPTER_HANDLE h) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  bool failed = false;
  const UINT32 rxControl = readMac(h, kRxStampControl);
  if ((rxControl & kStampValid) == 0) {
    OxlMaskedDebugPrint(kDebugTest, "Valid Bit not set for Rx: %08X\n", rxControl);
    failed = true;
  }
  const UINT32 txControl = readMac(h, kTxStampControl);
  if ((txControl & kStampValid) == 0) {
    OxlMaskedDebugPrint(kDebugTest, "Valid Bit not set for Tx: %08X\n", txControl);
    failed = true;
  }
  if (readPair(h, kRxStampLow, kRxStampHigh) == 0) {
    OxlMaskedDebugPrint(kDebugTest, "Timestamp is 0 for Rx: %08X'%08X\n", 0u, 0u);
    failed = true;
  }
  if (readPair(h, kTxStampLow, kTxStampHigh) == 0) {
    OxlMaskedDebugPrint(kDebugTest, "Timestamp is 0 for Tx: %08X'%08X\n", 0u, 0u);
    failed = true;
  }
  return failed ? OxlCode(OXL_CODE_REGISTER_TEST_FAILED) : OXL_SUCCESS;
}

// Sets how many units the clock gains per tick, the unit being the requested period. With both
// periods in nanoseconds, a period of 1 gives 16 / 1 = 16, and 5 gives 3, as the division drops
// the remainder.
OXL_STATUS _OxlZorbeTimesyncSetupSystemTimer(OXL_ADAPTER_HANDLE h, UINT64 value, UINT32 unit) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  OXL_TIMESYNC_PERIOD period{value, static_cast<OXL_TIMESYNC_PERIOD_UNIT>(unit)};
  OXL_TIMESYNC_PERIOD reference = kReferenceTick;
  _OxlTimesyncConvertPeriod(&period, &reference);
  // A zero period would divide by zero, and one longer than the tick would give an increment of 0;
  // both take the fallback below.
  if (period.Value != 0 && reference.Value >= period.Value) {
    writeMac(h, kIncrement, static_cast<UINT32>(reference.Value / period.Value) | ZORBE_TIMINCA_PERIOD_ONE);
    return OXL_SUCCESS;
  }
  // The tick itself becomes the recorded resolution, so later conversions match the rate really
  // programmed.
  OxlSetTimesyncSystemTimerResolution(h, reference);
  writeMac(h, kIncrement, ZORBE_TIMINCA_SLOWEST);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeSetupTimeSyncOffload(OXL_ADAPTER_HANDLE h, BOOLEAN useDefaults, BOOLEAN enable) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  // qxa is refused for disabling as well as for enabling.
  if (qxa(h)) return OxlCode(OXL_CODE_FEATURE_NOT_SUPPORTED);
  // Must precede the reads of TimesyncInfo below, which take the resolution and mode from it.
  if (useDefaults) _OxlZorbeSetupTimeSyncDefaults(h);
  if (enable) {
    writeMac(h, kTxStampControl, kStampEnable);
    writeMac(h, kRxStampControl, kStampEnable);
    const OXL_TIMESYNC_PERIOD& resolution = h->TimesyncInfo.SystemTimerResolution;
    _OxlZorbeTimesyncSetupSystemTimer(h, resolution.Value, resolution.Unit);
    if (qxd(h)) setBits(h, kAuxControl, 0, kTimerStopped);
    writeMac(h, kEtherTypeFilter0, kPtpEtherTypeFilter);
    writeMac(h, kRxTimestampConfig, h->TimesyncInfo.Mode == OXL_TIMESYNC_MODE_MASTER ? kRxStampMaster : 0);
    // Stale latches from before go.
    for (int pass = 0; pass < 2; ++pass)
      for (OXL_REGISTER reg : {kRxStampHigh, kTxStampHigh, kTxStampControl, kRxStampControl}) readMac(h, reg);
    return OXL_SUCCESS;
  }
  // Disabling clears just the enable bits, then reads the high halves so that no old stamp stays
  // latched.
  setBits(h, kTxStampControl, 0, kStampEnable);
  setBits(h, kRxStampControl, 0, kStampEnable);
  readMac(h, kRxStampHigh);
  readMac(h, kTxStampHigh);
  if (qxd(h)) setBits(h, kAuxControl, kTimerStopped);
  return OXL_SUCCESS;
}
