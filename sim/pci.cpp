/*
 * Keeps a function's configuration space as bytes, with a parallel read-only flag for each. The
 * raw setters and get32 work on the bytes directly, while read() and write() act as the device
 * would: they check that it responds and that the access fits, then go dword by dword through the
 * hooks. The BAR helpers fill the registers and the resource list together.
 */
#include "sim/pci.h"

#include <cstdio>

namespace sim {

std::string PciAddress::name() const {
  char text[16];
  std::snprintf(text, sizeof text, "%04x:%02x:%02x.%x", segment, bus, device, function);
  return text;
}

PciFunction::PciFunction(PciAddress a, uint16_t vendorId, uint16_t deviceId, size_t configSize)
    : address(a), config_(configSize, 0), readOnly_(configSize, false) {
  set16(0, vendorId);
  set16(2, deviceId);
  readOnly(0, 4);
  readOnly(8, 4);  // revision and class
}

void PciFunction::set16(uint32_t offset, uint16_t value) {
  set8(offset, static_cast<uint8_t>(value));
  set8(offset + 1, static_cast<uint8_t>(value >> 8));
}

void PciFunction::set32(uint32_t offset, uint32_t value) {
  set16(offset, static_cast<uint16_t>(value));
  set16(offset + 2, static_cast<uint16_t>(value >> 16));
}

uint32_t PciFunction::get32(uint32_t offset) const {
  return config_.at(offset) | config_.at(offset + 1) << 8 | config_.at(offset + 2) << 16 |
         static_cast<uint32_t>(config_.at(offset + 3)) << 24;
}

// A range running past the end is cut short here, whereas the raw setters throw on a bad offset.
void PciFunction::readOnly(uint32_t offset, uint32_t length, bool on) {
  for (uint32_t i = offset; i < offset + length && i < readOnly_.size(); ++i) readOnly_[i] = on;
}

uint32_t PciFunction::read(uint32_t offset, unsigned size) {
  // Testing the offset first keeps the subtraction from wrapping. Size 4 has its own case because
  // shifting a 32-bit one by 32 is undefined; size 2 gives 0xFFFF.
  if (!responding || offset >= config_.size() || size > config_.size() - offset)
    return size == 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1;
  uint32_t result = 0;
  // Each dword the access touches is read once, so a hook with a side
  // effect sees one read per register.
  for (uint32_t dword = offset & ~3u; dword < offset + size; dword += 4) {
    uint32_t value = get32(dword);
    if (auto hook = readHooks_.find(dword); hook != readHooks_.end()) value = hook->second(value);
    for (unsigned b = 0; b < 4; ++b) {
      uint32_t at = dword + b;
      // A one-byte read at 0x0E takes byte 2 of dword 0x0C and moves it to bits 0-7.
      if (at >= offset && at < offset + size) result |= ((value >> (8 * b)) & 0xFF) << (8 * (at - offset));
    }
  }
  return result;
}

void PciFunction::write(uint32_t offset, unsigned size, uint32_t value) {
  if (!responding || offset >= config_.size() || size > config_.size() - offset) return;
  for (uint32_t dword = offset & ~3u; dword < offset + size; dword += 4) {
    uint32_t mask = 0;
    for (unsigned b = 0; b < 4; ++b) {
      uint32_t at = dword + b;
      if (at < offset || at >= offset + size) continue;
      mask |= 0xFFu << (8 * b);
      if (!readOnly_[at]) config_[at] = static_cast<uint8_t>(value >> (8 * (at - offset)));
    }
    // The hook runs once the bytes are stored. Its mask counts read-only bytes too, so a two-byte
    // write at 0x06 passes 0xFFFF0000 even if nothing changed.
    if (auto hook = writeHooks_.find(dword); hook != writeHooks_.end()) hook->second(get32(dword), mask);
  }
}

void PciFunction::setMemoryBar(int index, uint64_t address, uint64_t size, bool is64) {
  uint32_t offset = 0x10 + 4 * index;
  set32(offset, static_cast<uint32_t>(address) | (is64 ? 0x4u : 0u));
  // A 64-bit BAR also uses the next register, so index + 1 must stay free.
  if (is64) set32(offset + 4, static_cast<uint32_t>(address >> 32));
  resources.at(index) = {address, address + size - 1, is64 ? 0x140204ull : 0x40200ull};
}

void PciFunction::setIoBar(int index, uint16_t port, uint16_t size) {
  set32(0x10 + 4 * index, static_cast<uint32_t>(port) | 0x1u);
  resources.at(index) = {port, static_cast<uint64_t>(port) + size - 1, 0x40101ull};
}

}  // namespace sim
