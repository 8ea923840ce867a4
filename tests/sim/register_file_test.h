// A register file at an adapter BAR for tests that drive the serial models
// the way a driver of the adapter would, waiting on the virtual clock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/models/nic_registers.h"
#include "tests/support/sim_test.h"

namespace simtest {

inline constexpr uint64_t kRegisterBar = 0xF7000000;
inline constexpr uint64_t kRegisterBarSize = 0x200000;

// A way to break a model's protocol and the violation it must bring.
struct Breach {
  const char* name;
  std::function<void()> drive;
  const char* violation;
};
// Each breach is reported once with its text; `after` runs after each.
inline void expectEachReported(sim::Machine& machine, const std::vector<Breach>& breaches,
                               const std::function<void()>& after = {}) {
  for (const Breach& b : breaches) {
    SCOPED_TRACE(b.name);
    const size_t before = machine.violations().size();
    b.drive();
    ASSERT_EQ(machine.violations().size(), before + 1);
    EXPECT_NE(machine.violations().back().find(b.violation), std::string::npos) << machine.violations().back();
    if (after) after();
  }
}

class RegisterFileTest : public qortest::SimTest {
 protected:
  RegisterFileTest() : registers(sim::addNicRegisters(machine, kRegisterBar, kRegisterBarSize)) {}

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
  using Breach = simtest::Breach;
  void expectEachReported(const std::vector<Breach>& breaches, const std::function<void()>& after = {}) {
    expectNoViolations = false;
    simtest::expectEachReported(machine, breaches, after);
  }
  bool violated(const std::string& text) const {
    for (const std::string& v : machine.violations())
      if (v.find(text) != std::string::npos) return true;
    return false;
  }

  // A model on the machine and the register file (and `args`), kept by the
  // machine.
  template <typename T, typename... Args>
  T& attach(Args&&... args) {
    return machine.own(std::make_shared<T>(machine, registers, std::forward<Args>(args)...));
  }

  sim::NicRegisters& registers;
};

}  // namespace simtest
