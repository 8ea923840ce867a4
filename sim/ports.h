// The I/O port space: device models claim port ranges; a port nobody claims
// reads as all ones and drops writes, as an open bus does.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace sim {

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  // offset is from the first port of the device's range; size is 1, 2 or 4.
  virtual uint32_t read(uint16_t offset, unsigned size) = 0;
  virtual void write(uint16_t offset, unsigned size, uint32_t value) = 0;
};

class PortSpace {
 public:
  void addDevice(uint16_t base, uint16_t count, std::shared_ptr<PortDevice> device);
  uint32_t read(uint16_t port, unsigned size);
  void write(uint16_t port, unsigned size, uint32_t value);

 private:
  struct Range {
    uint16_t base;
    uint16_t count;
    std::shared_ptr<PortDevice> device;
  };
  Range* rangeAt(uint16_t port);
  std::vector<Range> ranges_;
};

}  // namespace sim
