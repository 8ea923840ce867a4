/*
 * Packs and unpacks little-endian integers in byte buffers, shifting byte by byte so the layout
 * does not depend on the host, with a running hash alongside.
 */
#include "sim/models/bytes.h"

#include <bit>
#include <cstring>

namespace sim {

void putLe(std::vector<uint8_t>& out, uint64_t value, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Each byte is checked on its own, so a two-byte field whose first byte is a final 0x12 reads as
// 0xFF12.
uint64_t getLeErased(std::span<const uint8_t> in, uint64_t offset, unsigned bytes) {
  uint64_t value = 0;
  for (unsigned i = 0; i < bytes; ++i) {
    const uint64_t at = offset + i;
    value |= uint64_t{at < in.size() ? in[at] : uint8_t{0xFF}} << (8 * i);
  }
  return value;
}

uint64_t getLe(std::span<const uint8_t> in, size_t offset, unsigned bytes) {
  // The common case, a whole field of a little-endian host's width, in one load.
  if constexpr (std::endian::native == std::endian::little) {
    // Comparing with the bytes left avoids a sum that could wrap for a huge offset. Fields that
    // run past the end take the loop below.
    if (offset <= in.size() && bytes <= in.size() - offset) {
      auto load = [&](auto v) -> uint64_t {
        std::memcpy(&v, in.data() + offset, sizeof v);
        return v;
      };
      switch (bytes) {
        case 1:
          return in[offset];
        case 2:
          return load(uint16_t{});
        case 4:
          return load(uint32_t{});
        case 8:
          return load(uint64_t{});
        // Other widths, such as three bytes, also use the loop.
        default:
          break;
      }
    }
  }
  uint64_t v = 0;
  for (unsigned i = 0; i < bytes && offset + i < in.size(); ++i) v |= static_cast<uint64_t>(in[offset + i]) << (8 * i);
  return v;
}

void putLeAt(std::vector<uint8_t>& out, size_t offset, uint64_t value, unsigned bytes) {
  // Only ever grows the buffer; bytes outside the field keep their values.
  if (out.size() < offset + bytes) out.resize(offset + bytes, 0);
  for (unsigned i = 0; i < bytes; ++i) out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::vector<uint8_t> leWords(std::initializer_list<uint32_t> values) {
  std::vector<uint8_t> out;
  for (uint32_t v : values) putLe(out, v, 4);
  return out;
}

uint64_t hashBytes(std::span<const uint8_t> bytes, uint64_t hash) {
  for (uint8_t b : bytes) hash = (hash ^ b) * 0x100000001B3ull;
  return hash;
}

}  // namespace sim
