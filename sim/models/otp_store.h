// An adapter's one-time-programmable memory: bytes whose bits only go from 0
// to 1, in 4-byte access units, with one lock bit per group of units; a
// locked group takes no more writes. The adapter's module reaches it
// through its OTP slots. A misaligned or out-of-range access is a violation.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/machine.h"

namespace sim {

class OtpStore : public Model {
 public:
  OtpStore(Machine& machine, uint32_t bytes, uint32_t unitsPerLockBit);

  uint32_t read32(uint32_t offset);
  // ORs the value in (a bit already 1 stays 1); nothing for a locked group.
  void write32(uint32_t offset, uint32_t value);
  bool locked(uint32_t offset);
  void lock(uint32_t offset);

  std::vector<uint8_t> bytes;
  std::vector<bool> locks;
  unsigned writes = 0;
  unsigned writesRefused = 0;  // to a locked group
  unsigned clearAttempts = 0;  // writes that would have cleared a programmed bit

 private:
  bool check(uint32_t offset, bool aligned, const char* what);
  uint32_t group(uint32_t offset) const { return offset / (4 * unitsPerLockBit_); }

  Machine& machine_;
  uint32_t unitsPerLockBit_;
};

}  // namespace sim
