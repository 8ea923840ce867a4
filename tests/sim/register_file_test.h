// A register file at an adapter BAR for tests that drive the serial models
// the way a driver of the adapter would, waiting on the virtual clock.
#pragma once

#include <cstdint>

#include "sim/models/nic_registers.h"
#include "tests/support/sim_test.h"

namespace simtest {

inline constexpr uint64_t kRegisterBar = 0xF7000000;

class RegisterFileTest : public qortest::SimTest {
 protected:
  RegisterFileTest() : registers(sim::addNicRegisters(machine, kRegisterBar, 0x200000)) {}

  uint32_t read(uint32_t offset) { return static_cast<uint32_t>(machine.memory().read(kRegisterBar + offset, 4)); }
  void write(uint32_t offset, uint32_t value) { machine.memory().write(kRegisterBar + offset, 4, value); }
  void waitUs(uint64_t us) { machine.clock().advanceBy(us * sim::kMicrosecond); }
  // Polls `offset` until `bit` reads set, `limit` reads `us` apart; false
  // when it never did.
  bool pollSet(uint32_t offset, uint32_t bit, int limit, uint64_t us) {
    for (int i = 0; i < limit; ++i) {
      if ((read(offset) & bit) != 0) return true;
      waitUs(us);
    }
    return false;
  }
  bool violated(const std::string& text) const {
    for (const std::string& v : machine.violations())
      if (v.find(text) != std::string::npos) return true;
    return false;
  }

  sim::NicRegisters& registers;
};

}  // namespace simtest
