// The nl PHY's window onto the module in its cage, three PMA/PMD registers:
// a request written to 0xC30A (bits 15:8 the module's I2C address with the
// read bit set, bits 7:0 the byte offset) reads that byte over the PHY's
// own two-wire bus; 0xC30C bits 1:0 read 3 while the read runs, then 1 with
// the byte in bits 15:8 of 0xC30B, or 2 when no device answers. A request
// without the read bit, or while one runs, is a violation.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/clock.h"
#include "sim/machine.h"
#include "sim/models/i2c_bus.h"
#include "sim/models/phy.h"

namespace sim {

inline constexpr uint16_t kNlModuleRequest = 0xC30A;
inline constexpr uint16_t kNlModuleAnswer = 0xC30B;
inline constexpr uint16_t kNlModuleStatus = 0xC30C;

class NlModuleWindow : public Model {
 public:
  // `readNs`: how long one byte takes; `stuck`: no read ever ends.
  NlModuleWindow(Machine& machine, Phy& phy, uint64_t readNs = 25 * kMillisecond, bool stuck = false);

  I2cBus cage;
  std::vector<uint16_t> requests;

 private:
  void request(uint16_t value);

  Machine& machine_;
  Phy& phy_;
  uint64_t readNs_;
  bool stuck_;
  bool running_ = false;
};

}  // namespace sim
