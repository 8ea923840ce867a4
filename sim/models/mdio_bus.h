// The management bus between a MAC and its PHYs. Front-ends (a command
// register, bit-banged pins) decode the product's frames and hand each
// transaction to the bus; the PHY models behind it answer by address.
// Clause 22 names a register directly; clause 45 first sets an address in a
// device (MMD) and then reads or writes it.
#pragma once

#include <cstdint>

namespace sim {

class MdioBus {
 public:
  virtual ~MdioBus() = default;
  // false: no PHY answers at `phy` (the data line stays high, reads as
  // 0xFFFF).
  virtual bool read22(uint8_t phy, uint8_t reg, uint16_t& value) = 0;
  virtual bool write22(uint8_t phy, uint8_t reg, uint16_t value) = 0;
  virtual bool address45(uint8_t port, uint8_t device, uint16_t address) = 0;
  virtual bool read45(uint8_t port, uint8_t device, uint16_t& value) = 0;
  virtual bool write45(uint8_t port, uint8_t device, uint16_t value) = 0;
};

}  // namespace sim
