// Devices on an adapter's two-wire bus, by their 8-bit address (0xA0 and
// 0xA2 for a module's two pages, 0xF8 for a thermal sensor). Every front-end
// (pins driven bit by bit, a command register that runs whole transfers)
// reaches the devices through one bus, so a scenario decides who answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>

namespace sim {

class I2cTarget {
 public:
  virtual ~I2cTarget() = default;
  // One byte at `offset` of the device; false when the device does not
  // acknowledge it.
  virtual bool readByte(uint8_t offset, uint8_t& value) = 0;
  virtual bool writeByte(uint8_t offset, uint8_t value) = 0;

  // One transfer of consecutive bytes from `offset` on. A memory moves its
  // address on byte by byte, as here; a device whose registers are wider
  // than a byte (a PHY answers two bytes per register) overrides these.
  virtual bool read(uint8_t offset, std::span<uint8_t> bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
      if (!readByte(static_cast<uint8_t>(offset + i), bytes[i])) return false;
    return true;
  }
  virtual bool write(uint8_t offset, std::span<const uint8_t> bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
      if (!writeByte(static_cast<uint8_t>(offset + i), bytes[i])) return false;
    return true;
  }
};

class I2cBus {
 public:
  // `address` is the device's write address (bit 0 clear); the target is
  // not owned.
  void attach(uint8_t address, I2cTarget& target) { targets_[address & 0xFE] = &target; }
  void detach(uint8_t address) { targets_.erase(address & 0xFE); }
  // The device at the address (either direction's form), or nullptr when
  // nothing answers it.
  I2cTarget* at(uint8_t address) const {
    auto it = targets_.find(address & 0xFE);
    return it == targets_.end() ? nullptr : it->second;
  }

 private:
  std::map<uint8_t, I2cTarget*> targets_;
};

}  // namespace sim
