/*
 * Turns I/O port accesses into register or flash accesses through a latched address. A write to
 * the address port sets address_, and data port accesses use it until the next such write. With
 * flash attached, addresses from kFlashAddresses on go to flash bytes instead of the register
 * file. The two add functions claim the ports and set the function's I/O BAR.
 */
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

std::optional<uint32_t> PortWindow::flashByte(uint16_t offset, unsigned size, const char* what) {
  if (flash == nullptr || address_ < kFlashAddresses || offset < kDataPort || offset >= kDataPort + 4) return {};
  const uint32_t lane = offset - kDataPort;
  // The low two address bits are dropped and the port's lane takes their place: address 0x80006
  // through port offset 5 gives (6 & ~3) + 1, flash byte 5.
  const uint32_t first = ((address_ - kFlashAddresses) & ~3u) + lane;
  // An access must stay inside its dword, so two bytes at lane 3 are refused, as is anything past
  // the end of the flash.
  if (lane + size > 4 || first + size > flash->size()) {
    machine_.violation("port window: " + std::to_string(size) + "-byte flash " + what + " at lane " +
                       std::to_string(lane) + " of " + hexText(address_));
    return std::nullopt;
  }
  return first;
}

uint32_t PortWindow::read(uint16_t offset, unsigned size) {
  // The address port is left out, or the window could never be pointed away from flash again.
  if (flash != nullptr && address_ >= kFlashAddresses && offset != kAddressPort) {
    const std::optional<uint32_t> first = flashByte(offset, size, "read");
    if (!first) return 0xFFFFFFFF;
    uint32_t value = 0;
    // Lowest flash byte in the lowest bits: bytes 0x34, 0x12 read as 0x1234.
    for (unsigned i = 0; i < size; ++i) value |= static_cast<uint32_t>((*flash)[*first + i]) << (8 * i);
    log.push_back("r flash " + hexText(*first) + " = " + hexText(value));
    return value;
  }
  if (!check(offset, size, "read")) return 0xFFFFFFFF;
  // Returned without a log entry; only data reads are logged.
  if (offset == kAddressPort) return address_;
  uint32_t value = registers_.read32(address_);
  log.push_back("r " + hexText(address_) + " = " + hexText(value));
  return value;
}

void PortWindow::write(uint16_t offset, unsigned size, uint32_t value) {
  if (flash != nullptr && address_ >= kFlashAddresses && offset != kAddressPort) {
    const std::optional<uint32_t> first = flashByte(offset, size, "write");
    if (!first) return;
    for (unsigned i = 0; i < size; ++i) (*flash)[*first + i] = static_cast<uint8_t>(value >> (8 * i));
    log.push_back("w flash " + hexText(*first) + " = " + hexText(value));
    return;
  }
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
  // The port space receives the shared pointer, and the returned reference does not keep the
  // window alive.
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
