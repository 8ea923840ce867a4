// Little-endian fields of the byte layouts the models build and read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace sim {

void putLe(std::vector<uint8_t>& out, uint64_t value, unsigned bytes);
// Bytes past the end of `in` read as zero.
uint64_t getLe(std::span<const uint8_t> in, size_t offset, unsigned bytes);
// Bytes past the end of `in` read as 0xFF, as erased flash does.
uint64_t getLeErased(std::span<const uint8_t> in, uint64_t offset, unsigned bytes);
// Writes `value` at `offset`, growing `out` with zeros as needed.
void putLeAt(std::vector<uint8_t>& out, size_t offset, uint64_t value, unsigned bytes);

// The values as consecutive 32-bit little-endian words.
std::vector<uint8_t> leWords(std::initializer_list<uint32_t> values);

// A running 64-bit FNV-1a hash: the bytes of a stream hashed in pieces give
// the hash of the whole.
inline constexpr uint64_t kHashStart = 0xCBF29CE484222325ull;
uint64_t hashBytes(std::span<const uint8_t> bytes, uint64_t hash = kHashStart);

}  // namespace sim
