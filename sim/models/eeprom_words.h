// An adapter's EEPROM of 16-bit words behind two registers of its register
// file. The command register starts an access: bit 0 START (self-clearing),
// bit 1 DONE, bit 2 WRITE, bits 16-31 the word address; the data register
// (bits 0-15) holds the word to write before the command and the word read
// after it. Addresses wrap at the part's size, as a part that decodes fewer
// address bits does, so word size + n is word n.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/machine.h"
#include "sim/models/nic_registers.h"

namespace sim {

struct EepromLayout {
  uint32_t command = 0;
  uint32_t data = 0;
  int doneAfterReads = 1;  // command register reads before DONE shows
};

inline constexpr uint32_t kEepromStart = 0x1;
inline constexpr uint32_t kEepromDone = 0x2;
inline constexpr uint32_t kEepromWrite = 0x4;
inline constexpr unsigned kEepromAddressShift = 16;

class EepromWords : public Model {
 public:
  EepromWords(Machine& machine, NicRegisters& registers, EepromLayout layout, uint32_t words);

  std::vector<uint16_t> words;
  bool writeProtected = false;  // writes are dropped
  unsigned readsDone = 0;
  unsigned writesDone = 0;

 private:
  void command(uint32_t value);

  NicRegisters& registers_;
  EepromLayout layout_;
};

}  // namespace sim
