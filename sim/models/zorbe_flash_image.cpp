/*
 * Paints a declared layout over an erased image of 0xFF bytes: first the shadow RAM in its bank,
 * then raw pointers, then modules with their pointer words, and last the bank marks. The order
 * matters because a later step overwrites an earlier one. Words that do not fit are dropped
 * without an error.
 */
#include "sim/models/zorbe_flash_image.h"

#include <algorithm>

namespace sim {

namespace {

constexpr uint8_t kBankMarkBits = 0xC0;
constexpr uint8_t kBankValid = 0x40;
constexpr uint8_t kBankInvalid = 0x80;

void putWord(std::vector<uint8_t>& bytes, uint32_t at, uint16_t value) {
  if (at + 1 >= bytes.size()) return;
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void markBank(std::vector<uint8_t>& bytes, uint32_t at, uint8_t mark) {
  if (at < bytes.size()) bytes[at] = static_cast<uint8_t>((bytes[at] & ~kBankMarkBits) | mark);
}

}  // namespace

// The shift binds before the OR, so `at` 0x42000 in units gives 0x8042; its low 12 bits are lost.
uint16_t zorbeModulePointer(uint32_t at, bool inUnits) {
  return inUnits ? static_cast<uint16_t>(0x8000 | at >> 12) : static_cast<uint16_t>(at);
}

std::vector<uint8_t> buildZorbeComboImage(const ZorbeComboImage& image) {
  std::vector<uint8_t> bytes(image.size, 0xFF);
  // With validBank 2 the words still go to the first bank; only the marks then show neither as
  // valid.
  const uint32_t valid = image.validBank == 1 ? image.bankBytes : 0;
  for (size_t w = 0; w < image.shadowRam.size(); ++w)
    putWord(bytes, valid + static_cast<uint32_t>(2 * w), image.shadowRam[w]);
  for (const auto& [word, value] : image.pointers) putWord(bytes, 2u * word, value);
  for (const ZorbeComboModule& m : image.modules) {
    putWord(bytes, 2u * m.pointerWord, zorbeModulePointer(m.at, m.inUnits));
    const size_t count = std::min(m.bytes.size(), bytes.size() > m.at ? bytes.size() - m.at : size_t{0});
    std::copy_n(m.bytes.begin(), count, bytes.begin() + m.at);
  }
  // Marked last because the shadow RAM's own first byte would overwrite the mark. Only bits 7:6
  // change, so an unwritten 0xFF becomes 0x7F or 0xBF.
  markBank(bytes, 0, image.validBank == 0 ? kBankValid : kBankInvalid);
  markBank(bytes, image.bankBytes, image.validBank == 1 ? kBankValid : kBankInvalid);
  return bytes;
}

std::vector<uint8_t> zorbePattern(uint32_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8) + seed * 31 + 1);
  return bytes;
}

}  // namespace sim
