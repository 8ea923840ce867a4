// A register file reached through an I/O BAR: the product writes a
// register's offset to the address port (the BAR's first dword) and moves
// the value through the data port (the second), each a 32-bit access. The
// rest of the BAR is reserved; touching it, or a narrower access, is a
// violation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "sim/models/nic_registers.h"

namespace sim {

class PortWindow : public PortDevice {
 public:
  static constexpr uint16_t kAddressPort = 0;
  static constexpr uint16_t kDataPort = 4;

  PortWindow(Machine& machine, NicRegisters& registers) : machine_(machine), registers_(registers) {}

  uint32_t read(uint16_t offset, unsigned size) override;
  void write(uint16_t offset, unsigned size, uint32_t value) override;

  uint32_t address() const { return address_; }
  // Addresses from kFlashAddresses on reach these flash bytes, a dword at a
  // time, through the data port's byte lanes (1-, 2- and 4-byte accesses).
  static constexpr uint32_t kFlashAddresses = 0x80000;
  std::vector<uint8_t>* flash = nullptr;
  // "a 0x5800", "r 0x5800 = 0x12", "w 0x5800 = 0x34", in order.
  std::vector<std::string> log;

 private:
  bool check(uint16_t offset, unsigned size, const char* what);
  // The flash byte a data-port lane reaches, or nothing for a register access.
  std::optional<uint32_t> flashByte(uint16_t offset, unsigned size, const char* what);

  Machine& machine_;
  NicRegisters& registers_;
  uint32_t address_ = 0;
};

// A register file reached directly through an I/O BAR: port base + n is the
// register byte at offset n, in the widths the register file allows there
// (the fast-Ethernet CSR window).
class PortRegisters : public PortDevice {
 public:
  explicit PortRegisters(NicRegisters& registers) : registers_(registers) {}

  uint32_t read(uint16_t offset, unsigned size) override {
    return static_cast<uint32_t>(registers_.read(offset, size));
  }
  void write(uint16_t offset, unsigned size, uint32_t value) override { registers_.write(offset, size, value); }

 private:
  NicRegisters& registers_;
};

PortRegisters& addPortRegisters(Machine& machine, PciFunction& function, int bar, uint16_t base, uint16_t size,
                                NicRegisters& registers);

// Claims `size` ports from `base` for a window onto `registers` and makes
// them the function's I/O BAR `bar`.
PortWindow& addPortWindow(Machine& machine, PciFunction& function, int bar, uint16_t base, uint16_t size,
                          NicRegisters& registers);

}  // namespace sim
