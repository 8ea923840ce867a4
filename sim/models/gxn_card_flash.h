// A gigabit card's own serial flash as its MAC reaches it:
// - FLA (0x0001C): a pin request (bit 4) that the grant (bit 5) follows,
//   unless another owner withholds it; the chip's clock, select, data-in and
//   data-out lines in bits 0-3, which reach the chip only under the grant;
//   the register set's whole-part erase (a written bit 31 keeps bit 30 busy
//   for a span of virtual time, or for ever when stuck);
// - FLOP (0x0103C): the device-erase and sector-erase opcodes the register
//   set uses;
// - the shadow-RAM commit of an on-board NVM flash: a written EECD bit 19
//   (clear again once taken) erases the first `commitBytes` of the chip with FLOP's
//   sector-erase opcode and programs the NVM words from offset 0, when the
//   chip knows that opcode with the sector size FLOP gives (bit 16: 4 KiB);
//   with an opcode the chip does not know the commit does nothing;
// - the flash BAR, which reads the chip's bytes and, while EECD bits 5:4
//   enable flash writes, programs them (a write otherwise is a violation).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "sim/machine.h"
#include "sim/models/eeprom_words.h"
#include "sim/models/nic_registers.h"
#include "sim/models/spi_flash.h"

namespace sim {

struct GxnCardFlashOptions {
  std::optional<SpiFlashPart> part;  // no chip on the pins when absent
  uint32_t fla = 0;                  // FLA's other bits (a size in 19:17)
  uint32_t flop = 0;
  uint64_t eraseNs = 2 * kSecond;
  bool eraseStuck = false;
  uint32_t commitBytes = 0x2000;
  bool commits = true;  // false: an on-board NVM flash model commits instead
};

// A flash BAR over `bytes`: reads them, and programs them (clears bits)
// while EECD bits 5:4 enable flash writes; a write otherwise is a violation.
// The shadow-RAM commit: TRUE when a part erasing with `opcodes` (sector
// opcode -> sector bytes) takes FLOP's sector opcode and size (bit 16: 4 KiB);
// then the first `commitBytes` are erased and the NVM words programmed from 0.
bool gxnFlopFitsPart(const std::map<uint8_t, uint32_t>& opcodes, uint32_t flop);
void gxnCommitNvm(std::vector<uint8_t>& bytes, uint32_t commitBytes, const EepromStore* nvm);
std::shared_ptr<MmioDevice> makeGxnFlashBar(Machine& machine, NicRegisters& registers, std::vector<uint8_t>& bytes);

class GxnCardFlash : public Model {
 public:
  static constexpr uint32_t kFla = 0x0001C;
  static constexpr uint32_t kFlop = 0x0103C;
  static constexpr uint32_t kEecd = 0x00010;

  // `nvm`, when given, is what a commit programs.
  GxnCardFlash(Machine& machine, NicRegisters& registers, GxnCardFlashOptions options,
               EepromStore* nvm = nullptr);

  SpiFlashChip* chip() { return chip_.get(); }
  // The flash BAR's view of the chip (NULL without one).
  std::shared_ptr<MmioDevice> barDevice();
  unsigned erases = 0;
  unsigned commits = 0;         // commits that erased and programmed
  unsigned refusedCommits = 0;  // commits with an opcode the chip does not know

 private:
  void commit();

  Machine& machine_;
  NicRegisters& registers_;
  GxnCardFlashOptions options_;
  EepromStore* nvm_;
  std::unique_ptr<SpiFlashChip> chip_;
  std::shared_ptr<MmioDevice> bar_;
  uint32_t pins_ = 0x2;  // deselected
};

}  // namespace sim
