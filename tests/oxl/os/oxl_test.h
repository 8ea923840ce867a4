// A fixture for the OS layer: a fresh desktop machine (helper driver
// installed, PCI Express hierarchy with a hot-plug slot, DMA memory,
// low-memory tables), a temporary working directory for the library's log
// files, and start-up helpers for each access mode.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "oxl/os/oxl_types.h"
#include "sim/models/oxl_driver.h"
#include "tests/support/sim_test.h"

namespace oxltest {

// How often `what` stands in `text`.
inline size_t occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

class OxlTest : public qortest::SimTest {
 protected:
  OxlTest();
  ~OxlTest() override;

  // OxlInitializeOs with what it prints kept in `printed`.
  OXL_STATUS start();
  // With the helper driver (the scenario's normal case).
  OXL_STATUS startWithDriver() { return start(); }
  // Without the driver module file: driverless mode.
  OXL_STATUS startDriverless();
  // With the driver and MAP_USER_MODE=1: mapping and copies in the process.
  OXL_STATUS startDirectWithDriver();

  // The driver log as the machine holds it ("" when never written).
  std::string driverLog() const;
  // A file of the working directory ("" when absent).
  std::string workFile(const std::string& name) const;

  sim::OxlDriver& driver;
  std::string printed;
  std::string workDir;

 private:
  std::string previousDir_;
};

}  // namespace oxltest
