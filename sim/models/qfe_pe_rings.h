// The rings the 40-gigabit controller's protocol engine writes into host
// DMA memory for the RDMA engine to read: completion queues (the control
// QP's included), completion event queues and the asynchronous event
// queue. Entries go in at the ring's head with the valid bit (bit 63 of one
// of their qwords) set to the ring's polarity, which flips each time the
// head wraps; a test can place entries of any content, stale ones too.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/machine.h"

namespace sim {

class PeEventRing {
 public:
  // `count` entries `stride` bytes apart from physical `base`; the valid
  // bit is bit 63 of qword `validQword` of each entry.
  PeEventRing(Machine& machine, uint64_t base, uint32_t count, uint32_t stride, uint32_t validQword);

  // Writes the qwords at the head (the valid bit set to the polarity unless
  // `valid` says otherwise) and moves the head on.
  void place(const std::vector<uint64_t>& qwords, std::optional<bool> valid = std::nullopt);
  // Reads qword q of entry `index`.
  uint64_t qword(uint32_t index, uint32_t q) const;

  uint64_t base() const { return base_; }
  uint32_t count() const { return count_; }
  uint32_t stride() const { return stride_; }
  uint32_t head() const { return head_; }
  bool polarity() const { return polarity_; }
  // Entries placed in all.
  uint64_t placed() const { return placed_; }

 private:
  Machine& machine_;
  uint64_t base_;
  uint32_t count_;
  uint32_t stride_;
  uint32_t validQword_;
  uint32_t head_ = 0;
  bool polarity_ = true;
  uint64_t placed_ = 0;
};

}  // namespace sim
