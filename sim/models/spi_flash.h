// A serial SPI flash chip on four pins of an adapter's register file: chip
// select (active low), clock, data in and data out. The chip samples data
// in on the rising clock edge and shifts data out on the falling edge
// (mode 0); a command executes when chip select rises.
//
// It keeps a status register (busy, write-enable latch, block protection),
// programs only by clearing bits, erases by the opcodes its part lists,
// stays busy for the part's program and erase times on the machine's clock,
// reads with 0x03 and with 0x0B (fast read: a dummy byte after the
// address), answers its JEDEC and legacy ids, and can be absent (nothing drives data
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
#include "sim/models/serial_pins.h"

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

class SpiFlashChip : public Model, private SpiTarget {
 public:
  SpiFlashChip(Machine& machine, NicRegisters& registers, SpiPins pins, SpiFlashPart part);

  // A frame from the adapter's own flash engine (SpiSlave::exchange).
  std::vector<uint8_t> exchange(const std::vector<uint8_t>& out, size_t in = 0) { return slave_.exchange(out, in); }

  std::vector<uint8_t> contents;
  uint8_t status() const;
  bool busy() const;
  std::vector<SpiFrame> frames;
  // The frames as text, from index `from` on.
  std::vector<std::string> frameTexts(size_t from = 0) const;
  unsigned ignoredWrites = 0;  // programs and erases the chip did not do
  unsigned programs = 0;
  unsigned erases = 0;
  uint64_t busyNs = 0;  // virtual time its programs and erases kept it busy

 private:
  unsigned answerAfter(const std::vector<uint8_t>& in) const override;
  void answerStarts(const std::vector<uint8_t>& in) override;
  uint8_t answerByte(const std::vector<uint8_t>& in, size_t index) const override;
  void frameEnded(const std::vector<uint8_t>& in, unsigned bits) override;
  void execute(const std::vector<uint8_t>& bytes);
  bool acceptsWrite(const char* what);
  void startBusy(uint64_t ns);
  void program(uint32_t address, const uint8_t* data, size_t count);
  uint32_t address(const std::vector<uint8_t>& bytes) const;

  Machine& machine_;
  SpiFlashPart part_;
  uint8_t statusBits_ = 0;  // block protection and the top bit
  bool writeEnabled_ = false;
  bool statusWriteEnabled_ = false;
  bool autoIncrementActive_ = false;
  uint32_t autoIncrementAddress_ = 0;
  uint64_t busyUntil_ = 0;
  SpiSlave slave_;
};

}  // namespace sim
