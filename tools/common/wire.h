// Little-endian access to message bytes, bounded by the bytes at hand.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the wire layouts are read as little-endian structures");

// The little-endian unsigned value of `width` bytes at `offset`; 0 when they
// do not all lie within the `size` bytes of `data`.
inline uint32_t WireGet(const void* data, size_t size, size_t offset, unsigned width) {
  if (data == nullptr || width > 4 || offset > size || width > size - offset) return 0;
  uint32_t value = 0;
  std::memcpy(&value, static_cast<const uint8_t*>(data) + offset, width);
  return value;
}

// Stores the `width` low bytes of value at `offset` when they fit.
inline bool WirePut(void* data, size_t size, size_t offset, unsigned width, uint32_t value) {
  if (data == nullptr || width > 4 || offset > size || width > size - offset) return false;
  std::memcpy(static_cast<uint8_t*>(data) + offset, &value, width);
  return true;
}

// A 32-bit register or word read as named bit fields.
constexpr uint32_t Bits(uint32_t raw, unsigned low, unsigned high) {
  return (raw >> low) & (high - low >= 31 ? 0xFFFFFFFFu : ((1u << (high - low + 1)) - 1));
}
