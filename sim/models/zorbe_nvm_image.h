// NVM images of the 10-gigabit family built from declarations: words set by
// address, blocks placed at an address with their pointer word set to it,
// the printed-board assembly number in either form, and the checksum word
// made by the generation's rule. The rule is the simulator's own reading of
// the NVM layout, so a product's checksum is checked against it.
#pragma once

#include <array>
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

// ---- What an image write keeps, and the manageability sections

// Words of the layout the module keeps or checks.
inline constexpr uint16_t kZorbePcieBlockWord = 6;
inline constexpr uint16_t kZorbeLanMacWord[2] = {9, 10};
inline constexpr uint16_t kZorbeFirmwareWord = 15;
inline constexpr uint16_t kZorbeAltSanWord = 39;
inline constexpr uint16_t kZorbeSanWord = 40;
inline constexpr uint16_t kZorbeAltMacWord = 55;
inline constexpr uint16_t kZorbeFreeSpaceWord = 62;

using ZorbeMacAddress = std::array<uint8_t, 6>;
// Three words, little-endian per word: word k = byte 2k | byte 2k+1 << 8.
std::array<uint16_t, 3> zorbeMacWords(const ZorbeMacAddress& mac);

// A LAN port's MAC block at `at` (word 9 or 10 points to it): a length
// word of 3, then the address.
ZorbeNvmBlock zorbeLanMacBlock(unsigned port, uint16_t at, const ZorbeMacAddress& mac);
// The PCIe general configuration block at `at` (word 6): a length word,
// the control word at +5 and, when given, the second generation's copy of
// port 0's address at +17..+19.
ZorbeNvmBlock zorbePcieBlock(uint16_t at, uint16_t control, const ZorbeMacAddress* port0Copy = nullptr);
// An address block of `pointerWord` at `at`: the ports' addresses one
// after the other from `at` + `first` (word 40: first 0; word 39: first 1;
// word 55: first 0).
ZorbeNvmBlock zorbeAddressBlock(uint16_t pointerWord, uint16_t at, uint16_t first,
                                const std::vector<ZorbeMacAddress>& ports);

// CRC-8 (polynomial 0x07, from 0) over words, each low byte first.
uint8_t zorbeCrc8(const std::vector<uint16_t>& words);
// An ASF2 module at `at`, word `pointerWord` pointing to it: word `at`
// holds the length (1 + data) in its low byte and the CRC in its high
// byte, which counts as 0; the data follows.
void zorbeAsf2Module(ZorbeNvmImage& image, uint16_t pointerWord, uint16_t at, const std::vector<uint16_t>& data);
// A firmware section at `at`: word `at` its length N (1 + data), the data,
// and word `at` + N the CRC of words at … at + N − 1 in its high byte.
void zorbeFirmwareSection(ZorbeNvmImage& image, uint16_t at, const std::vector<uint16_t>& data);

// A third-generation flash image: two 2048-word shadow-RAM banks, the one
// marked valid (word 0 bits 7:6 = 01; the other 11) with word 15 pointing
// to the firmware area in 4 KB units and word 0 bits 8-10 its size (4:
// 0x10000 words, else 0x20000), and the area's words after them.
struct ZorbeFlashImage {
  unsigned validBank = 0;      // 0 or 1; 2: neither
  uint16_t firmwareUnits = 2;  // word 15 = 0x8000 | units
  uint16_t areaField = 4;      // word 0 bits 8-10
  uint32_t words = 2 * 2048 + 0x10000;
  ZorbeNvmImage area;          // the area's words (its size is ignored)
};
std::vector<uint16_t> buildZorbeFlashImage(const ZorbeFlashImage& image);
// The checksum word the rule gives the words (0xBABA minus the covered sum).
uint16_t zorbeNvmChecksum(const std::vector<uint16_t>& words, ZorbeChecksumRule rule);

}  // namespace sim
