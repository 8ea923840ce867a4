/*
 * Models memory that can only gain 1 bits: a write passes the bounds check, then the lock of its
 * group, and is then ORed in byte by byte, low byte first, while counters record what happened.
 */
#include "sim/models/otp_store.h"

namespace sim {

OtpStore::OtpStore(Machine& machine, uint32_t size, uint32_t unitsPerLockBit)
    : bytes(size, 0), locks(size / (4 * unitsPerLockBit), false), machine_(machine), unitsPerLockBit_(unitsPerLockBit) {}

bool OtpStore::check(uint32_t offset, bool aligned, const char* what) {
  if ((!aligned || offset % 4 == 0) && offset < bytes.size()) return true;
  machine_.violation("otp: " + std::string(what) + " at " + std::to_string(offset));
  return false;
}

uint32_t OtpStore::read32(uint32_t offset) {
  if (!check(offset, true, "read")) return 0;
  uint32_t value = 0;
  for (uint32_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
  return value;
}

void OtpStore::write32(uint32_t offset, uint32_t value) {
  if (!check(offset, true, "write")) return;
  if (locked(offset)) {
    ++writesRefused;
    return;
  }
  ++writes;
  // Finds programmed bits that the new word has as 0. Old 0x0F with value 0x05 leaves 0x0A, so the
  // attempt is counted, and the OR below still keeps 0x0F.
  if ((read32(offset) & ~value) != 0) ++clearAttempts;
  for (uint32_t i = 0; i < 4; ++i) bytes[offset + i] |= static_cast<uint8_t>(value >> (8 * i));
}

bool OtpStore::locked(uint32_t offset) {
  if (!check(offset, false, "lock read")) return false;
  return group(offset) < locks.size() && locks[group(offset)];
}

void OtpStore::lock(uint32_t offset) {
  if (!check(offset, false, "lock write")) return;
  if (group(offset) < locks.size()) locks[group(offset)] = true;
}

}  // namespace sim
