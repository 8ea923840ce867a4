/*
 * Gives the time sync, wake-up and FCoE registers their behaviour through read and write hooks.
 * Nearly all state lives in the registers themselves; only the high half of the system time, saved
 * when the low half is read, is kept beside them. The system time does not run with the virtual
 * clock: it moves when it is set, adjusted or written. stampTransmit and stampReceive latch a
 * stamp, and the host's read of its high half frees the latch, so the low half has to be read
 * first.
 */
#include "sim/models/qfe_offloads.h"

#include "sim/models/hex_text.h"

namespace sim {

namespace {

constexpr uint32_t kEnable = 1u << 31;
constexpr uint32_t kTxLatched = 1u << 4;
constexpr uint32_t kRxSlots = 4;
constexpr uint32_t kAdjustMagnitude = 0x7FFFFFFF;
constexpr uint32_t kVsiCount = 1024;

}  // namespace

QfeOffloads::QfeOffloads(Machine& machine, NicRegisters& registers, QfeOffloadsOptions o)
    : machine_(machine), registers_(registers) {
  const RegisterTraits fixed{0, 0xFFFFFFFF};
  for (uint32_t reg : {kQfeTimeIncrementLow, kQfeSystemTimeLow, kQfeSystemTimeHigh, kQfeTxTimeSyncControl,
                       kQfeRxTimeSyncControl, kQfeTimeAdjustment, kQfeWakeUpControl})
    registers_.define(reg);
  registers_.define(kQfeTimeIncrementHigh, {0, ~0x3Fu});
  for (uint32_t reg : {kQfeTxStampStatus, kQfeTxStampLow, kQfeTxStampHigh, kQfeRxStampStatus})
    registers_.define(reg, fixed);
  for (uint32_t slot = 0; slot < kRxSlots; ++slot) {
    // The slots lie 0x20 apart: slot 2 has its low half at 0x85100 and its high half at 0x85080.
    registers_.define(kQfeRxStampLow + 0x20 * slot, fixed);
    registers_.define(kQfeRxStampHigh + 0x20 * slot, fixed);
    registers_.onRead(kQfeRxStampHigh + 0x20 * slot, [this, slot](uint32_t stored) {
      registers_.set(kQfeRxStampStatus, registers_.value(kQfeRxStampStatus) & ~(1u << slot));
      return stored;
    });
  }
  registers_.onRead(kQfeTxStampHigh, [this](uint32_t stored) {
    registers_.set(kQfeTxStampStatus, registers_.value(kQfeTxStampStatus) & ~kTxLatched);
    return stored;
  });
  // Saving the high half here keeps the pair consistent if the time changes between the two reads.
  registers_.onRead(kQfeSystemTimeLow, [this](uint32_t stored) {
    heldHigh_ = registers_.value(kQfeSystemTimeHigh);
    return stored;
  });
  // A high read with no new low read before it repeats the saved half, which is 0 at the start.
  registers_.onRead(kQfeSystemTimeHigh, [this](uint32_t) { return heldHigh_; });
  registers_.onWrite(kQfeTimeAdjustment, [this](uint32_t value) {
    // Bit 31 is the sign here: 0x80000005 takes 5 off the time, 0x00000005 adds 5.
    const uint64_t magnitude = value & kAdjustMagnitude;
    setSystemTime((value & kEnable) ? systemTime() - magnitude : systemTime() + magnitude);
  });

  registers_.define(kQfeApm, {o.apm, 0});
  registers_.define(kQfeWakeUpStatus, {0, 0, 0xFFFFFFFF});
  registers_.onWrite(kQfeWakeUpControl, [this](uint32_t value) {
    if (registers_.value(kQfeApm) & 0x1)
      machine_.violation("wake-up: filters " + hexText(value) + " written with APM enabled");
  });
  registers_.define(kQfeFcoeControl, {o.fcoeControl});
  registers_.define(kQfeFcoeFilter, {o.fcoeFilter});
  registers_.define(kQfeFcoeContext, {o.fcoeContext});
  registers_.defineArray(kQfeVsiFcoe, kVsiCount);
}

uint64_t QfeOffloads::systemTime() const {
  return uint64_t{registers_.value(kQfeSystemTimeHigh)} << 32 | registers_.value(kQfeSystemTimeLow);
}

// heldHigh_ is left alone, so a host that has just read the low half still gets the high half that
// belongs to it.
void QfeOffloads::setSystemTime(uint64_t time) {
  registers_.set(kQfeSystemTimeLow, static_cast<uint32_t>(time));
  registers_.set(kQfeSystemTimeHigh, static_cast<uint32_t>(time >> 32));
}

uint64_t QfeOffloads::increment() const {
  return uint64_t{registers_.value(kQfeTimeIncrementHigh) & 0x3F} << 32 | registers_.value(kQfeTimeIncrementLow);
}

bool QfeOffloads::txLatched() const { return (registers_.value(kQfeTxStampStatus) & kTxLatched) != 0; }

unsigned QfeOffloads::rxLatched() const { return registers_.value(kQfeRxStampStatus) & 0xF; }

// While a stamp is latched, later frames get none and the first stamp stays intact.
bool QfeOffloads::stampTransmit(uint64_t stamp) {
  if ((registers_.value(kQfeTxTimeSyncControl) & kEnable) == 0 || txLatched()) return false;
  registers_.set(kQfeTxStampLow, static_cast<uint32_t>(stamp));
  registers_.set(kQfeTxStampHigh, static_cast<uint32_t>(stamp >> 32));
  // The status goes up last, when both halves of the stamp are in place.
  registers_.raise(kQfeTxStampStatus, kTxLatched);
  return true;
}

// Takes the lowest free slot: with slots 0 and 2 in use (status 0x5) the stamp goes to slot 1.
bool QfeOffloads::stampReceive(uint64_t stamp) {
  if ((registers_.value(kQfeRxTimeSyncControl) & kEnable) == 0) return false;
  for (uint32_t slot = 0; slot < kRxSlots; ++slot) {
    if (rxLatched() & (1u << slot)) continue;
    registers_.set(kQfeRxStampLow + 0x20 * slot, static_cast<uint32_t>(stamp));
    registers_.set(kQfeRxStampHigh + 0x20 * slot, static_cast<uint32_t>(stamp >> 32));
    registers_.raise(kQfeRxStampStatus, 1u << slot);
    return true;
  }
  return false;
}

}  // namespace sim
