// The first 10-gigabit family's MAC as its registers show it, on the kit's
// register file:
// - control 0: a write of any of bits 20-26 (the global reset value
//   0x07F40000) resets the device; bit 3 starts a link reset;
// - control 1 bit 13 (EEPROM reset) loads receive address 0 from EEPROM
//   words 0-2, as a reset of the part would;
// - status: the bus bits the scenario gives (bit 11 66 MHz, bit 12 64-bit,
//   bit 13 PCI-X, bits 15:14 PCI-X speed) and the link bit 1; XPCS status
//   bit 12 lanes aligned. Both show a link some time after a link reset, or
//   never; the interrupt cause's bit 2 (clear on read) marks each change;
// - the EEPROM/flash control register: the Microwire lines of a 64-word
//   part (bit 0 SK, 1 CS, 2 DI, 3 DO), and written 0x20 / 0x10 the flash
//   chip's write enable on / off;
// - the clause-45 management pair at 0x758/0x760 (read opcode 10) to the
//   optics at port 0, which name their vendor in MMD 1 registers
//   0x803A-0x803E;
// - the statistics 0x2000-0x21D8, clear on read, counting the packets and
//   octets the rings move;
// - the FIFOs through their page registers (4 KiB pages) and windows;
// - the rings (zorb_rings.h) and a parallel flash chip in the flash BAR.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "sim/models/eeprom_words.h"
#include "sim/models/nic_registers.h"
#include "sim/models/parallel_flash.h"
#include "sim/models/phy.h"
#include "sim/models/phy_commands.h"
#include "sim/models/serial_pins.h"
#include "sim/models/zorb_rings.h"

namespace sim {

// Statistics the model counts (64-bit counters, low half first).
inline constexpr uint32_t kZorbReceivedPackets = 0x2000;
inline constexpr uint32_t kZorbReceivedOctets = 0x2008;
inline constexpr uint32_t kZorbSentPackets = 0x2100;
inline constexpr uint32_t kZorbSentOctets = 0x2108;
inline constexpr uint32_t kZorbReceiveFifoBytes = 0x40000;
inline constexpr uint32_t kZorbTransmitFifoBytes = 0x8000;
inline constexpr uint32_t kZorbEepromWords = 64;
inline constexpr uint8_t kZorbOpticsPort = 0;

enum class ZorbLink {
  kAligns,  // up and aligned a while after each link reset
  kNever,
};

struct ZorbAdapterOptions {
  std::vector<uint16_t> eeprom;  // the part's words (padded to 64 with 0xFFFF)
  uint64_t eepromWriteNs = kSerialEepromWriteNs;
  uint32_t status = 0;  // the status register's bus bits
  ZorbLink link = ZorbLink::kAligns;
  uint64_t alignNs = 40 * kMicrosecond;
  std::string opticsVendor;  // the five characters of MMD 1 0x803A-0x803E
  std::optional<ParallelFlashPart> flash;
  uint64_t flashBase = 0;  // where the flash BAR lies
  uint64_t flashBarSize = 0;
};

class ZorbAdapter : public Model {
 public:
  ZorbAdapter(Machine& machine, NicRegisters& registers, ZorbAdapterOptions options);

  NicRegisters& registers;
  EepromStore& eeprom() { return *store_; }
  MicrowireEeprom& microwire() { return *microwire_; }
  PhyBus& phys() { return *phys_; }
  Phy& optics() { return *optics_; }
  Clause45Command& mdio() { return *mdio_; }
  ZorbRings& rings() { return *rings_; }
  ParallelFlashChip* flash() { return flash_.get(); }

  bool linkUp() const { return aligned_; }
  unsigned linkResets = 0;
  bool flashWritesEnabled = false;
  std::vector<uint8_t> receiveFifo;
  std::vector<uint8_t> transmitFifo;
  // A 64-bit counter moved by the hardware.
  void count(uint32_t low, uint64_t by);

 private:
  void defineRegisters();
  void linkReset();
  void changeLink(bool aligned);
  void addFifo(uint32_t page, uint32_t window, std::vector<uint8_t>& fifo, const char* name);
  void loadReceiveAddress();

  Machine& machine_;
  ZorbAdapterOptions options_;
  std::shared_ptr<EepromStore> store_;
  std::shared_ptr<MicrowireEeprom> microwire_;
  std::shared_ptr<PhyBus> phys_;
  Phy* optics_ = nullptr;
  std::shared_ptr<Clause45Command> mdio_;
  std::shared_ptr<ZorbRings> rings_;
  std::shared_ptr<ParallelFlashChip> flash_;
  bool aligned_ = false;
  uint64_t linkGeneration_ = 0;  // tells a pending alignment it is still due
};

}  // namespace sim
