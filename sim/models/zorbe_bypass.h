// The bypass controller of a 10-gigabit bypass adapter, on three ESDP pins:
// a 32-bit command clocked in on SDI, most significant bit first, between
// a start (SDI falls while SCK is high) and a stop (SDI rises while SCK is
// high), each bit sampled on SCK's rising edge, and the reply bit driven on
// SDO after each falling edge. Bits 31:30 pick the page, bit 29 enables a
// write: page 0 holds the control state (event actions in bits 13:4 and
// 18:16, its status in bits 3:2), page 1 the time and valid flag (bits
// 25:0), page 2 reaches the controller's EEPROM (address in bits 15:8, the
// byte back in 7:0), page 3 nothing here. A command takes effect at its
// stop. Clocking with the pins' directions wrong, or a command cut short,
// is a violation.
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

}  // namespace sim
