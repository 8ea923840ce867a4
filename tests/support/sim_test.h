// A test fixture that installs a fresh simulated machine and fails the test
// when a model saw the product break its protocol.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "sim/machine.h"

namespace qortest {

class SimTest : public ::testing::Test {
 protected:
  SimTest() : machine(sim::install(std::make_unique<sim::Machine>())) {}
  void TearDown() override {
    if (expectNoViolations) {
      for (const std::string& v : machine.violations()) ADD_FAILURE() << "simulator violation: " << v;
    }
  }

  sim::Machine& machine;
  // A test that provokes a violation on purpose clears this.
  bool expectNoViolations = true;
};

}  // namespace qortest
