#include "sim/models/zorbe_nvm_image.h"

#include <algorithm>

namespace sim {

namespace {

constexpr uint16_t kPba0 = 0x15;
constexpr uint16_t kPba1 = 0x16;
constexpr uint16_t kLastSummed = 0x3E;

bool valid(uint16_t word) { return word != 0 && word != 0xFFFF; }

void put(std::vector<uint16_t>& words, uint32_t at, uint16_t value) {
  if (at < words.size()) words[at] = value;
}

}  // namespace

void zorbePbaNumber(ZorbeNvmImage& image, uint32_t number) {
  image.words.push_back({kPba0, static_cast<uint16_t>(number >> 16)});
  image.words.push_back({kPba1, static_cast<uint16_t>(number)});
}

void zorbePbaString(ZorbeNvmImage& image, const std::string& text, uint16_t at) {
  ZorbeNvmBlock block;
  block.pointerWord = kPba1;
  block.at = at;
  block.words.push_back(static_cast<uint16_t>(text.size() / 2 + 1));
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    block.words.push_back(static_cast<uint16_t>(static_cast<uint8_t>(text[i]) << 8 | static_cast<uint8_t>(text[i + 1])));
  image.words.push_back({kPba0, kZorbePbaStringMark});
  image.blocks.push_back(block);
}

uint16_t zorbeNvmChecksum(const std::vector<uint16_t>& words, ZorbeChecksumRule rule) {
  const uint32_t size = static_cast<uint32_t>(words.size());
  auto at = [&](uint32_t i) -> uint16_t { return i < size ? words[i] : 0xFFFF; };
  uint16_t sum = 0;
  for (uint32_t i = 0; i <= kLastSummed; ++i) sum = static_cast<uint16_t>(sum + at(i));
  for (uint32_t p = 3; p <= 14; ++p) {
    if (rule == ZorbeChecksumRule::Qxc && (p == 4 || p == 5)) continue;
    const uint16_t pointer = at(p);
    if (!valid(pointer) || pointer >= size) continue;
    const uint16_t length = at(pointer);
    if (!valid(length)) continue;
    uint32_t end = static_cast<uint32_t>(pointer) + length;
    if (rule == ZorbeChecksumRule::Qxc && end >= size) continue;
    end = std::min(end, size - 1);
    for (uint32_t i = pointer + 1u; i <= end; ++i) sum = static_cast<uint16_t>(sum + at(i));
  }
  return static_cast<uint16_t>(kZorbeChecksumSum - sum);
}

std::vector<uint16_t> buildZorbeNvm(const ZorbeNvmImage& image) {
  std::vector<uint16_t> words(image.size, 0xFFFF);
  for (const auto& [address, value] : image.words) put(words, address, value);
  for (const ZorbeNvmBlock& block : image.blocks) {
    if (block.pointerWord != 0) put(words, block.pointerWord, block.at);
    for (size_t i = 0; i < block.words.size(); ++i) put(words, block.at + static_cast<uint32_t>(i), block.words[i]);
  }
  if (image.checksum) put(words, kZorbeChecksumWord, zorbeNvmChecksum(words, image.rule));
  return words;
}

}  // namespace sim
