// PCI functions: configuration space with per-byte write masks and register
// hooks, the enable flag and the resource list. Machine serves each function
// as /sys/bus/pci/devices/SSSS:BB:DD.F/{config,vendor,device,...}; the same
// object answers configuration requests made through the helper driver.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sim {

struct PciAddress {
  uint16_t segment = 0;
  uint8_t bus = 0;
  uint8_t device = 0;
  uint8_t function = 0;

  // "SSSS:BB:DD.F", as sysfs names the function.
  std::string name() const;
  auto operator<=>(const PciAddress&) const = default;
};

class PciFunction {
 public:
  struct Resource {
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t flags = 0;
  };
  using ReadHook = std::function<uint32_t(uint32_t stored)>;
  // value: the dword after the write; mask: the bytes the write touched.
  using WriteHook = std::function<void(uint32_t value, uint32_t mask)>;

  // A conventional function has 256 bytes of configuration space, a PCI
  // Express function 4096.
  PciFunction(PciAddress address, uint16_t vendorId, uint16_t deviceId, size_t configSize = 4096);

  const PciAddress address;
  size_t configSize() const { return config_.size(); }

  // Accesses as the device sees them: hooks run, read-only bytes stay.
  uint32_t read(uint32_t offset, unsigned size);
  void write(uint32_t offset, unsigned size, uint32_t value);

  // Scenario set-up: raw stores that bypass masks and hooks.
  void set8(uint32_t offset, uint8_t value) { config_.at(offset) = value; }
  void set16(uint32_t offset, uint16_t value);
  void set32(uint32_t offset, uint32_t value);
  uint32_t get32(uint32_t offset) const;
  // Marks bytes read-only (the identity header is read-only from the start).
  void readOnly(uint32_t offset, uint32_t length, bool readOnly = true);
  // Hooks on one dword-aligned register.
  void onRead(uint32_t offset, ReadHook hook) { readHooks_[offset & ~3u] = std::move(hook); }
  void onWrite(uint32_t offset, WriteHook hook) { writeHooks_[offset & ~3u] = std::move(hook); }

  // A memory BAR: programs the configuration register and the resource entry.
  void setMemoryBar(int index, uint64_t address, uint64_t size, bool is64 = false);
  // An I/O BAR of `size` ports from `port`.
  void setIoBar(int index, uint16_t port, uint16_t size);

  uint16_t vendorId() const { return static_cast<uint16_t>(get32(0)); }
  uint16_t deviceId() const { return static_cast<uint16_t>(get32(0) >> 16); }

  // A function that lost power answers all ones and drops writes.
  bool responding = true;
  // The configuration bytes, to put back as a reset would.
  std::vector<uint8_t> snapshot() const { return config_; }
  void restore(const std::vector<uint8_t>& bytes) { config_ = bytes; }

  bool enabled = false;
  std::array<Resource, 7> resources{};

 private:
  std::vector<uint8_t> config_;
  std::vector<bool> readOnly_;
  std::map<uint32_t, ReadHook> readHooks_;
  std::map<uint32_t, WriteHook> writeHooks_;
};

}  // namespace sim
