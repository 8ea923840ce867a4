// Register access through a PCI function's configuration space: the product
// writes the register's offset with the enable bits into the address dword,
// moves the value through the data dword, then writes the address dword
// again with the enable bits cleared. The window checks that the data dword
// is only used while the window is enabled on a register it knows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "sim/models/nic_registers.h"

namespace sim {

class RegisterWindow : public Model {
 public:
  RegisterWindow(Machine& machine, PciFunction& function, NicRegisters& registers, uint32_t addressOffset,
                 uint32_t dataOffset, uint32_t enableMask);

  bool enabled() const { return (address_ & enableMask_) != 0; }
  // "a 0x5800", "r 0x5800 = 0x12", "w 0x5800 = 0x34", "c" (cleared), in order.
  std::vector<std::string> log;

 private:
  Machine& machine_;
  NicRegisters& registers_;
  uint32_t enableMask_;
  uint32_t address_ = 0;
};

}  // namespace sim
