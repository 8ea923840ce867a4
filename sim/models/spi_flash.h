// A serial SPI flash chip on four pins of an adapter's register file: chip
// select (active low), clock, data in and data out. The chip samples data
// in on the rising clock edge and shifts data out on the falling edge
// (mode 0); a command executes when chip select rises.
//
// It keeps a status register (busy, write-enable latch, block protection),
// programs only by clearing bits, erases by the opcodes its part lists,
// stays busy for the part's program and erase times on the machine's clock,
// answers its JEDEC and legacy ids, and can be absent (nothing drives data
// out, which then reads 1). What the product does wrong — a frame that is not
// whole bytes, a command while busy, a page program that crosses a page —
// is a violation; a program or erase without the write-enable latch, or on a
// protected chip, is ignored as the part would, and counted.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "sim/models/nic_registers.h"

namespace sim {

struct SpiFlashPart {
  uint32_t size = 0x80000;
  std::optional<std::array<uint8_t, 3>> jedecId;  // 0x9F: manufacturer, type, capacity
  std::vector<uint8_t> id90;                      // 0x90 with three zero address bytes
  std::vector<uint8_t> idAB;                      // 0xAB with three dummy bytes
  std::vector<uint8_t> id15;                      // 0x15
  std::map<uint8_t, uint32_t> eraseOpcodes;       // opcode -> bytes (0: the whole chip)
  uint32_t pageSize = 256;
  bool autoIncrement = false;      // 0xAF auto-address-increment byte program
  bool statusWriteEnable = false;  // 0x50 enables a status-register write
  bool powersUpProtected = false;  // block-protection bits set at start
  uint64_t pageProgramNs = 1500 * 1000;
  uint64_t byteProgramNs = 10 * 1000;
  uint64_t statusWriteNs = 5 * 1000 * 1000;
  uint64_t sectorEraseNs = 60 * 1000 * 1000;
  uint64_t chipEraseNs = 2 * 1000 * 1000 * 1000ull;
  bool present = true;
  bool stuckBusy = false;  // never finishes what it starts
};

// Where the pins are: the registers and bit masks.
struct SpiPins {
  uint32_t clockRegister = 0;
  uint32_t sck = 0;
  uint32_t cs = 0;
  uint32_t dataRegister = 0;
  uint32_t si = 0;
  uint32_t so = 0;
};

// One frame the chip saw: the bytes clocked in while it was selected.
struct SpiFrame {
  std::vector<uint8_t> bytes;
  std::string text() const;  // "06", "02 00 01 00 5a"
};

class SpiFlashChip : public Model {
 public:
  SpiFlashChip(Machine& machine, NicRegisters& registers, SpiPins pins, SpiFlashPart part);

  std::vector<uint8_t> contents;
  uint8_t status() const;
  bool busy() const;
  std::vector<SpiFrame> frames;
  // The frames as text, from index `from` on.
  std::vector<std::string> frameTexts(size_t from = 0) const;
  unsigned ignoredWrites = 0;  // programs and erases the chip did not do
  unsigned programs = 0;
  unsigned erases = 0;

 private:
  void pinsChanged();
  void risingEdge();
  void fallingEdge();
  void endFrame();
  void execute(const std::vector<uint8_t>& bytes);
  uint8_t outputByte(size_t index) const;
  bool acceptsWrite(const char* what);
  void startBusy(uint64_t ns);
  void program(uint32_t address, const uint8_t* data, size_t count);
  uint32_t address(const std::vector<uint8_t>& bytes) const;

  Machine& machine_;
  NicRegisters& registers_;
  SpiPins pins_;
  SpiFlashPart part_;
  bool sck_ = false;
  bool selected_ = false;
  // The frame being clocked.
  std::vector<uint8_t> in_;
  uint8_t shift_ = 0;
  unsigned bits_ = 0;
  unsigned fallingEdges_ = 0;
  uint8_t statusBits_ = 0;  // block protection and the top bit
  bool writeEnabled_ = false;
  bool statusWriteEnabled_ = false;
  bool autoIncrementActive_ = false;
  uint32_t autoIncrementAddress_ = 0;
  uint64_t busyUntil_ = 0;
  bool soLevel_ = true;
};

}  // namespace sim
