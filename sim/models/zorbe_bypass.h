// The bypass controller of a 10-gigabit bypass adapter, on three ESDP pins:
// a 32-bit command clocked in on SDI, most significant bit first, between
// a start (SDI falls while SCK is high) and a stop (SDI rises while SCK is
// high), each bit sampled on SCK's rising edge, and the reply bit driven on
// SDO after each falling edge. Bits 31:30 pick the page, bit 29 enables a
// write: page 0 holds the control state (the current mode's action in bits
// 1:0, event actions in bits 13:4, the watchdog's enable in bit 14 and its
// time-out in 18:16, its status in bits 3:2), page
// 1 the time and valid flag (bits 25:0), page 2 reaches the controller's
// EEPROM (address in bits 15:8, the byte back in 7:0, the event log's head
// entry in bits 27:20; a write-enabled command with bit 16 writes bits 7:0
// there), page 3 nothing here. A command takes effect at its stop.
// Clocking with the pins' directions wrong, or a command cut short, is a
// violation.
//
// The event log is a ring of 44 entries of five bytes in the EEPROM from
// the base its byte 1 holds; an entry's first four bytes are a little-
// endian word (bit 26 valid, bit 27 end of log).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/machine.h"
#include "sim/models/nic_registers.h"
#include "sim/models/serial_pins.h"

namespace sim {

struct BypassPins {
  uint32_t sdi, sdiDir, sck, sckDir, sdo, sdoDir;
};
// The pins of the second generation and of the third.
inline constexpr BypassPins kQxbBypassPins{1u << 0, 1u << 8, 1u << 7, 1u << 15, 1u << 6, 1u << 14};
inline constexpr BypassPins kQxcBypassPins{1u << 0, 1u << 8, 1u << 2, 1u << 10, 1u << 1, 1u << 9};

class ZorbeBypass : public Model {
 public:
  ZorbeBypass(Machine& machine, NicRegisters& registers, uint32_t esdp, BypassPins pins);

  uint32_t control = 0;  // page 0's event and action bits
  uint32_t status = 1;   // page 0 bits 3:2
  uint32_t time = 0;     // page 1 bits 25:0
  // A controller that does not take control writes never confirms them.
  bool takesControlWrites = true;
  std::array<uint8_t, 256> eeprom{};  // its event log
  std::vector<uint32_t> commands;     // every command completed, in order

  static constexpr unsigned kLogEntries = 44;
  static constexpr unsigned kLogEntryBytes = 5;
  static constexpr uint8_t kLogBaseAddress = 1;
  static constexpr uint32_t kLogValid = 1u << 26;
  static constexpr uint32_t kLogEnd = 1u << 27;
  uint8_t logHead = 0;  // the newest entry
  uint8_t logBase() const { return eeprom[kLogBaseAddress]; }
  // Entry n's address, word and fifth byte.
  uint8_t logAddress(unsigned n) const { return static_cast<uint8_t>(logBase() + kLogEntryBytes * n); }
  uint32_t logWord(unsigned n) const;
  void setLogEntry(unsigned n, uint32_t word, uint8_t fifth = 0);

 private:
  void changed();
  uint32_t reply() const;

  Machine& machine_;
  uint32_t esdp_;
  BypassPins pins_;
  PinWatch watch_;
  bool sck_ = false;
  bool sdi_ = false;
  bool active_ = false;
  unsigned bits_ = 0;
  uint32_t shift_ = 0;
  bool sdo_ = true;
  uint8_t address_ = 0;  // the EEPROM address a write-enabled page-2 command latched
};

// The controller's programming pins on function 1 as the product drives
// them (a line counts only while its direction bit is set): every change
// of their levels, in order, bit 0 MCLR, bit 1 clock, bit 2 data.
struct IcspPins {
  uint32_t mclr, mclrDir, clock, clockDir, data, dataDir;
};
inline constexpr IcspPins kQxbIcspPins{0x1, 0x100, 0x40, 0x4000, 0x80, 0x8000};
inline constexpr IcspPins kQxcIcspPins{0x8, 0x800, 0x1, 0x100, 0x2, 0x200};

class ZorbeIcsp : public Model {
 public:
  ZorbeIcsp(NicRegisters& registers, uint32_t esdp, IcspPins pins);
  std::vector<uint8_t> levels;

 private:
  uint8_t now() const;

  uint32_t esdp_;
  IcspPins pins_;
  PinWatch watch_;
};

}  // namespace sim
