/*
 * Builds NVM images in two stages: helpers append words and blocks to a declaration or return
 * blocks for it, and buildZorbeNvm then lays everything over words of 0xFFFF. Words go first,
 * blocks next and the checksum last, so where declarations overlap the later one wins. Words past
 * the image's end are dropped. buildZorbeFlashImage uses the same builder for the firmware area
 * and copies the result into a two-bank flash image.
 */
#include "sim/models/zorbe_nvm_image.h"

#include <algorithm>

namespace sim {

namespace {

constexpr uint16_t kPba0 = 0x15;
constexpr uint16_t kPba1 = 0x16;
constexpr uint16_t kLastSummed = 0x3E;
constexpr uint32_t kFirmwareWordEnd = 16;

// 0xFFFF is what an unset word reads, so it counts as absent just as 0 does, for pointers and
// lengths alike.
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
  // The length word counts itself: "AB12" becomes 3, 0x4142, 0x3132. An odd last character would
  // be left out.
  block.words.push_back(static_cast<uint16_t>(text.size() / 2 + 1));
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    block.words.push_back(static_cast<uint16_t>(static_cast<uint8_t>(text[i]) << 8 | static_cast<uint8_t>(text[i + 1])));
  image.words.push_back({kPba0, kZorbePbaStringMark});
  image.blocks.push_back(block);
}

// Sums words 0 to 0x3E, then the contents of each block that a followed pointer names, modulo
// 0x10000. A block's length word is not summed: pointer 0x100 with length 3 adds words 0x101 to
// 0x103. Word 0x3F is not part of the fixed range, so the result can be stored there.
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
    // The rules differ for a block that overruns. In 0x800 words, pointer 0x7FE with length 3 ends
    // at 0x801: Qxc skips the block, while Generic cuts it short and adds word 0x7FF alone.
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
  // Must stay last, because the sum covers the pointers and block contents placed above.
  if (image.checksum) put(words, kZorbeChecksumWord, zorbeNvmChecksum(words, image.rule));
  return words;
}

std::array<uint16_t, 3> zorbeMacWords(const ZorbeMacAddress& mac) {
  std::array<uint16_t, 3> words{};
  for (size_t k = 0; k < 3; ++k) words[k] = static_cast<uint16_t>(mac[2 * k] | mac[2 * k + 1] << 8);
  return words;
}

ZorbeNvmBlock zorbeLanMacBlock(unsigned port, uint16_t at, const ZorbeMacAddress& mac) {
  ZorbeNvmBlock block{kZorbeLanMacWord[port & 1], at, {3}};
  for (uint16_t word : zorbeMacWords(mac)) block.words.push_back(word);
  return block;
}

ZorbeNvmBlock zorbePcieBlock(uint16_t at, uint16_t control, const ZorbeMacAddress* port0Copy) {
  ZorbeNvmBlock block{kZorbePcieBlockWord, at, std::vector<uint16_t>(port0Copy != nullptr ? 20 : 6, 0)};
  // The length leaves out its own word, giving 5 for the short block and 19 with the address copy.
  block.words[0] = static_cast<uint16_t>(block.words.size() - 1);
  block.words[5] = control;
  if (port0Copy != nullptr) {
    const auto words = zorbeMacWords(*port0Copy);
    std::copy(words.begin(), words.end(), block.words.begin() + 17);
  }
  return block;
}

ZorbeNvmBlock zorbeAddressBlock(uint16_t pointerWord, uint16_t at, uint16_t first,
                                const std::vector<ZorbeMacAddress>& ports) {
  // The words before `first` are written as 0, not left unset, so they replace whatever was
  // declared at those addresses.
  ZorbeNvmBlock block{pointerWord, at, std::vector<uint16_t>(first, 0)};
  for (const ZorbeMacAddress& mac : ports)
    for (uint16_t word : zorbeMacWords(mac)) block.words.push_back(word);
  return block;
}

// Shifts each byte in from the top bit, with no final inversion. The single word 0x0001 goes in as
// bytes 0x01 and 0x00 and gives 0x15.
uint8_t zorbeCrc8(const std::vector<uint16_t>& words) {
  uint8_t crc = 0;
  auto step = [&](uint8_t byte) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint8_t>((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
  };
  for (uint16_t word : words) {
    step(static_cast<uint8_t>(word));
    step(static_cast<uint8_t>(word >> 8));
  }
  return crc;
}

void zorbeAsf2Module(ZorbeNvmImage& image, uint16_t pointerWord, uint16_t at, const std::vector<uint16_t>& data) {
  // Masking to the low byte leaves the high byte 0 while the CRC is computed; the CRC is put there
  // only afterwards.
  std::vector<uint16_t> covered{static_cast<uint16_t>((data.size() + 1) & 0xFF)};
  covered.insert(covered.end(), data.begin(), data.end());
  // The pointer as a word: word 0 may be the one that points.
  image.words.push_back({pointerWord, at});
  ZorbeNvmBlock block{0, at, covered};
  block.words[0] = static_cast<uint16_t>(covered[0] | zorbeCrc8(covered) << 8);
  image.blocks.push_back(block);
}

void zorbeFirmwareSection(ZorbeNvmImage& image, uint16_t at, const std::vector<uint16_t>& data) {
  std::vector<uint16_t> words{static_cast<uint16_t>(data.size() + 1)};
  words.insert(words.end(), data.begin(), data.end());
  // The length does not count this CRC word: three data words give length 4, and the CRC lands at
  // `at` + 4. The CRC covers the length word too.
  words.push_back(static_cast<uint16_t>(zorbeCrc8(words) << 8));
  image.blocks.push_back(ZorbeNvmBlock{0, at, words});
}

std::vector<uint16_t> buildZorbeFlashImage(const ZorbeFlashImage& image) {
  constexpr uint32_t kBank = 2048;
  std::vector<uint16_t> words(image.words, 0xFFFF);
  for (unsigned bank = 0; bank < 2; ++bank) {
    const uint32_t base = bank * kBank;
    if (base + kFirmwareWordEnd > words.size()) break;
    const bool valid = bank == image.validBank;
    // With area field 4 the valid bank's word 0 is 0x0440 and the other's 0x04C0.
    words[base] = static_cast<uint16_t>((image.areaField & 7) << 8 | (valid ? 0x40 : 0xC0));
    words[base + kZorbeFirmwareWord] = static_cast<uint16_t>(0x8000 | image.firmwareUnits);
  }
  ZorbeNvmImage area = image.area;
  area.size = 0x20000;
  // The area is built without a checksum, since one would overwrite its word 0x3F.
  area.checksum = false;
  const std::vector<uint16_t> areaWords = buildZorbeNvm(area);
  // Bit 15 vanishes in the modulo: 0x8002 * 2048 is 0x4001000, which leaves 0x1000, the first word
  // after the two banks.
  const uint32_t start = (static_cast<uint32_t>(0x8000 | image.firmwareUnits) * kBank) % 0x10000;
  for (uint32_t i = 0; i < areaWords.size() && start + i < words.size(); ++i)
    if (areaWords[i] != 0xFFFF) words[start + i] = areaWords[i];
  return words;
}

}  // namespace sim
