#include "sim/models/port_window.h"

#include <memory>

#include "sim/models/hex_text.h"

namespace sim {

bool PortWindow::check(uint16_t offset, unsigned size, const char* what) {
  if (offset != kAddressPort && offset != kDataPort) {
    machine_.violation(std::string("port window: ") + what + " of reserved port offset " + hexText(offset));
    return false;
  }
  if (size != 4) {
    machine_.violation("port window: " + std::to_string(size) + "-byte " + what + " at port offset " +
                       hexText(offset));
    return false;
  }
  return true;
}

uint32_t PortWindow::read(uint16_t offset, unsigned size) {
  if (!check(offset, size, "read")) return 0xFFFFFFFF;
  if (offset == kAddressPort) return address_;
  uint32_t value = registers_.read32(address_);
  log.push_back("r " + hexText(address_) + " = " + hexText(value));
  return value;
}

void PortWindow::write(uint16_t offset, unsigned size, uint32_t value) {
  if (!check(offset, size, "write")) return;
  if (offset == kAddressPort) {
    address_ = value;
    log.push_back("a " + hexText(value));
    return;
  }
  registers_.write32(address_, value);
  log.push_back("w " + hexText(address_) + " = " + hexText(value));
}

PortWindow& addPortWindow(Machine& machine, PciFunction& function, int bar, uint16_t base, uint16_t size,
                          NicRegisters& registers) {
  auto window = std::make_shared<PortWindow>(machine, registers);
  machine.ports().addDevice(base, size, window);
  function.setIoBar(bar, base, size);
  return *window;
}

PortRegisters& addPortRegisters(Machine& machine, PciFunction& function, int bar, uint16_t base, uint16_t size,
                                NicRegisters& registers) {
  auto ports = std::make_shared<PortRegisters>(registers);
  machine.ports().addDevice(base, size, ports);
  function.setIoBar(bar, base, size);
  return *ports;
}

}  // namespace sim
