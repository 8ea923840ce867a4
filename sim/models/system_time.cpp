/*
 * Keeps a controller's clock by counting lazily: nothing ticks, and catchUp adds the virtual time
 * elapsed since countedTo_ whenever the time is needed or its rate, hold or value is about to
 * change. Hooks on the register file turn reads into held snapshots and writes into changes of the
 * count. Frames passing through onFrame stamp the transmit or receive latch, which stays taken
 * until the stamp's high half is read.
 */
#include "sim/models/system_time.h"

namespace sim {

namespace {

constexpr uint32_t kValid = 1u << 0;
constexpr uint32_t kEnable = 1u << 4;
constexpr uint32_t kArmed = 1u << 0;
constexpr uint32_t kHold = 1u << 31;
constexpr uint32_t kSign = 1u << 31;
constexpr uint64_t kTickNs = 16;
constexpr unsigned kCorrectionShift = 35;  // 2^-32 ns per 8 ns tick
constexpr uint16_t kPtpEtherType = 0x88F7;
constexpr uint16_t kVlanEtherType = 0x8100;
constexpr size_t kSequenceIdOffset = 30;

uint16_t be16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

}  // namespace

SystemTime::SystemTime(Machine& machine, NicRegisters& registers, SystemTimeOptions options, SystemTimeLayout layout)
    : machine_(machine), registers_(registers), options_(options), layout_(layout), rate_(options.increment) {
  const SystemTimeLayout& l = layout_;
  for (uint32_t reg : {l.rxMessage, l.targetLow, l.targetHigh, l.adjustLow, l.adjustHigh}) registers_.define(reg);
  for (uint32_t reg : {l.targetOutput, l.etherTypeFilter, l.messageRole})
    registers_.defineIfNew(reg);
  registers_.define(l.increment, {options.increment});
  registers_.define(l.aux);
  // The time halves store what is written (their write hooks see it); reads
  // come from the count.
  for (uint32_t reg : {l.timeLow, l.timeHigh}) registers_.define(reg);
  registers_.define(l.residue, {0, 0xFFFFFFFF});
  for (uint32_t reg : {l.txControl, l.rxControl}) registers_.define(reg, {0, kValid});
  for (uint32_t reg : {l.txLow, l.txHigh, l.rxLow, l.rxHigh, l.rxSequence}) registers_.define(reg, {0, 0xFFFFFFFF});
  // Virtual time that passed before the model was built is not counted.
  countedTo_ = machine_.clock().now();

  const bool residueHolds = options_.generation == SystemTimeGeneration::kRateCorrection;
  registers_.onRead(l.residue, [this](uint32_t) {
    // On the rate-correction generation this read must come first: the low half then returns the
    // held value and takes no new snapshot.
    snapshot_ = now();
    return 0u;
  });
  registers_.onRead(l.timeLow, [this, residueHolds](uint32_t) {
    // Without a snapshot, a carry between the two reads would tear the value: low 0xFFFFFFFF read
    // just before it and high 1 just after would give 0x1FFFFFFFF, about 4 seconds ahead.
    if (!residueHolds) snapshot_ = now();
    return static_cast<uint32_t>(snapshot_);
  });
  registers_.onRead(l.timeHigh, [this](uint32_t) { return static_cast<uint32_t>(snapshot_ >> 32); });
  registers_.onWrite(l.timeLow, [this](uint32_t value) { set((now() & ~0xFFFFFFFFull) | value); });
  registers_.onWrite(l.timeHigh, [this](uint32_t value) { set((now() & 0xFFFFFFFFull) | uint64_t{value} << 32); });
  registers_.onWrite(l.increment, [this](uint32_t value) {
    // The time so far must be counted at the old rate before the new one applies; the hold bit
    // below needs the same order.
    catchUp();
    rate_ = value;
  });
  registers_.onWrite(l.aux, [this](uint32_t value) {
    catchUp();
    holding_ = (value & kHold) != 0;
  });
  auto adjust = [this](uint64_t magnitude, bool negative) { set(negative ? now() - magnitude : now() + magnitude); };
  if (options_.adjustment == TimeAdjustmentForm::kTwoWords) {
    registers_.onWrite(l.adjustHigh, [this, adjust](uint32_t high) {
      // The high word triggers the change, so the low word must be written before it. Low 100 with
      // high 0x80000000 takes 100 off the time.
      adjust(uint64_t{high & ~kSign} << 32 | registers_.value(layout_.adjustLow), (high & kSign) != 0);
    });
  } else {
    registers_.onWrite(l.adjustLow, [adjust](uint32_t value) { adjust(value & 0x3FFFFFFF, (value & kSign) != 0); });
  }
  // Reading a stamp's high half frees its latch.
  registers_.onRead(l.txHigh, [this](uint32_t stored) {
    // While the valid bit is set, latch() turns new frames away, so the low half must be read
    // before this one or another frame could replace it.
    registers_.set(layout_.txControl, registers_.value(layout_.txControl) & ~kValid);
    return stored;
  });
  registers_.onRead(l.rxHigh, [this](uint32_t stored) {
    registers_.set(layout_.rxControl, registers_.value(layout_.rxControl) & ~kValid);
    return stored;
  });
  // A device reset starts the clock again from 0 at the reset increment.
  registers_.onReset([this] {
    time_ = 0;
    fraction_ = 0;
    rate_ = options_.increment;
    holding_ = false;
    countedTo_ = machine_.clock().now();
  });
}

void SystemTime::catchUp() {
  const uint64_t clock = machine_.clock().now();
  const uint64_t elapsed = clock - countedTo_;
  if (holding_ || elapsed == 0) {
    // Time spent on hold is dropped, not made up when the hold ends.
    countedTo_ = clock;
    return;
  }
  if (options_.generation == SystemTimeGeneration::kIncrementPerPeriod) {
    const uint32_t value = rate_ & 0x00FFFFFF;
    const uint64_t period = rate_ >> 24;
    if (value == 0 || period == 0) {
      countedTo_ = clock;
      return;
    }
    // Only whole periods count, and countedTo_ moves by just those. With period 2 and value 32,
    // 100 ns hold 3 steps of 32 ns: the time gains 96 and 4 ns wait for the next call.
    const uint64_t steps = elapsed / (kTickNs * period);
    time_ += steps * value;
    countedTo_ += steps * kTickNs * period;
    return;
  }
  const __int128 correction = (rate_ & kSign) ? -__int128{rate_ & ~kSign} : __int128{rate_ & ~kSign};
  // The product can outgrow 64 bits, hence the wide type. A correction of 2^30 over 32 ns makes
  // 2^35, one whole nanosecond, so the time gains 33. The remainder is carried over, so frequent
  // calls lose nothing to rounding.
  fraction_ += __int128{elapsed} * correction;
  const __int128 whole = fraction_ / (__int128{1} << kCorrectionShift);
  fraction_ -= whole * (__int128{1} << kCorrectionShift);
  time_ += elapsed + static_cast<uint64_t>(static_cast<int64_t>(whole));
  countedTo_ = clock;
}

uint64_t SystemTime::now() {
  catchUp();
  return time_;
}

void SystemTime::set(uint64_t time) {
  // Catching up first moves countedTo_ forward; otherwise time from before the change would be
  // added to the new value.
  catchUp();
  time_ = time;
  fraction_ = 0;
}

bool SystemTime::latch(uint32_t control, uint32_t low, uint32_t high) {
  const uint32_t c = registers_.value(control);
  // An unread stamp is kept and the later frame goes unstamped.
  if (!(c & kEnable) || (c & kValid)) return false;
  const uint64_t stamp = now();
  registers_.set(low, static_cast<uint32_t>(stamp));
  registers_.set(high, static_cast<uint32_t>(stamp >> 32));
  registers_.raise(control, kValid);
  return true;
}

bool SystemTime::onFrame(FrameDirection direction, std::span<const uint8_t> frame) {
  if (frame.size() < 14) return false;
  size_t payload = 14;
  uint16_t type = be16(frame, 12);
  // A VLAN tag moves the type from byte 12 to 16 and the message from 14 to 18. Just one tag is
  // skipped.
  if (type == kVlanEtherType && frame.size() >= 18) {
    type = be16(frame, 16);
    payload = 18;
  }
  if (type != kPtpEtherType) return false;
  if (direction == FrameDirection::kTransmit) return latch(layout_.txControl, layout_.txLow, layout_.txHigh);
  // The sequence id is stored only along with a new stamp, so it is not replaced while an earlier
  // stamp waits. A message too short to hold an id still latches and leaves the register as it
  // was.
  if (!latch(layout_.rxControl, layout_.rxLow, layout_.rxHigh)) return false;
  if (frame.size() >= payload + kSequenceIdOffset + 2)
    registers_.set(layout_.rxSequence, uint32_t{be16(frame, payload + kSequenceIdOffset)} << 16);
  return true;
}

bool SystemTime::txLatched() const { return (registers_.value(layout_.txControl) & kValid) != 0; }
bool SystemTime::rxLatched() const { return (registers_.value(layout_.rxControl) & kValid) != 0; }

bool SystemTime::reached() {
  if (!(registers_.value(layout_.aux) & kArmed)) return false;
  const uint64_t target = uint64_t{registers_.value(layout_.targetHigh)} << 32 | registers_.value(layout_.targetLow);
  // Equality counts as reached, and setting the time back below the target makes this false again.
  return now() >= target;
}

}  // namespace sim
