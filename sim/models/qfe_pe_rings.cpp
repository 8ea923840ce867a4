/*
 * Writes entries into a ring in DMA memory and keeps the head and polarity that let a reader tell
 * new entries from those of the previous lap.
 */
#include "sim/models/qfe_pe_rings.h"

#include "sim/models/hex_text.h"

namespace sim {

namespace {

constexpr uint64_t kValid = uint64_t{1} << 63;

}  // namespace

PeEventRing::PeEventRing(Machine& machine, uint64_t base, uint32_t count, uint32_t stride, uint32_t validQword)
    : machine_(machine), base_(base), count_(count), stride_(stride), validQword_(validQword) {
  if (count == 0 || machine.memory().ram(base, uint64_t{count} * stride) == nullptr)
    machine.violation("protocol engine: a ring of " + std::to_string(count) + " entries at " + hexText(base) +
                      " outside DMA memory");
}

void PeEventRing::place(const std::vector<uint64_t>& qwords, std::optional<bool> valid) {
  // The constructor reports an empty ring but still builds it, so this keeps the modulo below from
  // dividing by zero.
  if (count_ == 0) return;
  std::vector<uint64_t> entry = qwords;
  if (entry.size() <= validQword_) entry.resize(validQword_ + 1);
  const bool bit = valid.value_or(polarity_);
  entry[validQword_] = (entry[validQword_] & ~kValid) | (bit ? kValid : 0);
  const uint64_t at = base_ + uint64_t{head_} * stride_;
  // Cut to the stride so that a long entry cannot spill into the next one; a short entry leaves
  // the rest of its slot as it was.
  if (entry.size() * 8 > stride_) entry.resize(stride_ / 8);
  machine_.memory().writeBytes(at, entry.data(), entry.size() * 8);
  ++placed_;
  head_ = (head_ + 1) % count_;
  if (head_ == 0) polarity_ = !polarity_;
}

uint64_t PeEventRing::qword(uint32_t index, uint32_t q) const {
  uint64_t value = 0;
  machine_.memory().readBytes(base_ + uint64_t{index} * stride_ + 8 * q, &value, sizeof value);
  return value;
}

}  // namespace sim
