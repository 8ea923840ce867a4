// Combined flash images ("combo images") of the 10-gigabit family's third
// and fourth generations built from declarations: the shadow RAM's words in
// one of its two banks (the bank's first byte marked valid with bits 7:6 =
// 01, the other bank's marked 10), pointer words in the first bank, and
// modules placed at a byte offset with their pointer word set to it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace sim {

struct ZorbeComboModule {
  uint16_t pointerWord = 0;
  uint32_t at = 0;
  std::vector<uint8_t> bytes;
  bool inUnits = true;  // the pointer in 4 KiB units with bit 15, else in bytes
};

struct ZorbeComboImage {
  uint32_t size = 0;
  uint32_t bankBytes = 0x1000;  // 0x4000 on the fourth generation
  unsigned validBank = 0;       // 0 or 1; 2: neither bank is valid
  std::vector<uint16_t> shadowRam;                      // the valid bank's words from word 0
  std::vector<std::pair<uint16_t, uint16_t>> pointers;  // raw (word, value) in the first bank
  std::vector<ZorbeComboModule> modules;                // placed after the pointers
};

// The pointer word of a module at `at` (bit 15 and 4 KiB units, or bytes).
uint16_t zorbeModulePointer(uint32_t at, bool inUnits = true);
std::vector<uint8_t> buildZorbeComboImage(const ZorbeComboImage& image);
// `size` bytes that differ from their neighbours and from another seed's.
std::vector<uint8_t> zorbePattern(uint32_t size, uint8_t seed);

}  // namespace sim
