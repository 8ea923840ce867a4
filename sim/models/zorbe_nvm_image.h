// NVM images of the 10-gigabit family built from declarations: words set by
// address, blocks placed at an address with their pointer word set to it,
// the printed-board assembly number in either form, and the checksum word
// made by the generation's rule. The rule is the simulator's own reading of
// the NVM layout, so a product's checksum is checked against it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// Which pointer words the checksum follows: the first two generations walk
// words 3 to 14 to the block's end; the later ones skip 4 and 5 (firmware
// pointers) and blocks that reach the end of the NVM.
enum class ZorbeChecksumRule { Generic, Qxc };

inline constexpr uint16_t kZorbeChecksumWord = 0x3F;
inline constexpr uint16_t kZorbeChecksumSum = 0xBABA;
inline constexpr uint16_t kZorbePbaStringMark = 0xFAFA;

struct ZorbeNvmBlock {
  uint16_t pointerWord = 0;    // the word that points at the block (0: none)
  uint16_t at = 0;             // where the block's first word lies
  std::vector<uint16_t> words;  // from the first word (a length word where the layout has one)
};

struct ZorbeNvmImage {
  uint32_t size = 0x800;  // words; unset words read 0xFFFF
  std::vector<std::pair<uint16_t, uint16_t>> words;  // (address, value), in order
  std::vector<ZorbeNvmBlock> blocks;                 // placed after the words
  ZorbeChecksumRule rule = ZorbeChecksumRule::Generic;
  bool checksum = true;  // word 0x3F made to the rule
};

// The words of word 0x15/0x16 for a PBA number (0x15 = high half).
void zorbePbaNumber(ZorbeNvmImage& image, uint32_t number);
// A PBA text in a block at `at` (an even number of characters): 0x15 the
// string mark, 0x16 the pointer, the block a length word and two characters
// a word, high byte first.
void zorbePbaString(ZorbeNvmImage& image, const std::string& text, uint16_t at);

std::vector<uint16_t> buildZorbeNvm(const ZorbeNvmImage& image);
// The checksum word the rule gives the words (0xBABA minus the covered sum).
uint16_t zorbeNvmChecksum(const std::vector<uint16_t>& words, ZorbeChecksumRule rule);

}  // namespace sim
