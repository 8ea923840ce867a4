// A machine with an adapter's register file at a BAR, for the tests that
// drive the adapter models on it directly.
#pragma once

#include <memory>
#include <utility>

#include "sim/models/nic_registers.h"
#include "tests/support/sim_test.h"

namespace qortest {

inline constexpr uint64_t kRegisterFileBar = 0xF7000000;
inline constexpr uint64_t kRegisterFileSize = 0x20000;

class RegisterFileTest : public SimTest {
 protected:
  RegisterFileTest() : registers(sim::addNicRegisters(machine, kRegisterFileBar, kRegisterFileSize)) {}

  // A model on the machine and the register file (and `args`), kept by the
  // machine.
  template <typename T, typename... Args>
  T& attach(Args&&... args) {
    return machine.own(std::make_shared<T>(machine, registers, std::forward<Args>(args)...));
  }

  sim::NicRegisters& registers;
};

}  // namespace qortest
