// The three ways the library reaches the hardware, for tests that must hold
// in each, and a register model that records what reaches it.
#pragma once

#include <string>
#include <vector>

#include "sim/memory.h"
#include "tests/oxl/os/oxl_test.h"

namespace oxltest {

enum class Mode { Driver, DirectWithDriver, Driverless };

inline std::string modeName(const testing::TestParamInfo<Mode>& info) {
  switch (info.param) {
    case Mode::Driver:
      return "Driver";
    case Mode::DirectWithDriver:
      return "DirectWithDriver";
    case Mode::Driverless:
      return "Driverless";
  }
  return "";
}

class OxlModeTest : public OxlTest, public testing::WithParamInterface<Mode> {
 protected:
  OXL_STATUS startInMode() {
    switch (GetParam()) {
      case Mode::Driver:
        return startWithDriver();
      case Mode::DirectWithDriver:
        return startDirectWithDriver();
      case Mode::Driverless:
        return startDriverless();
    }
    return 1;
  }
  bool hasDriver() const { return GetParam() != Mode::Driverless; }
};

#define OXL_ALL_MODES \
  testing::Values(oxltest::Mode::Driver, oxltest::Mode::DirectWithDriver, oxltest::Mode::Driverless), oxltest::modeName

// Registers answering from a map, each access recorded as "r4@10" or "w2@4=beef".
class RecordingRegisters : public sim::MmioDevice {
 public:
  uint64_t read(uint64_t offset, unsigned size) override {
    accesses.push_back("r" + std::to_string(size) + "@" + hex(offset));
    auto it = values.find(offset);
    return it == values.end() ? 0 : it->second;
  }
  void write(uint64_t offset, unsigned size, uint64_t value) override {
    accesses.push_back("w" + std::to_string(size) + "@" + hex(offset) + "=" + hex(value));
    values[offset] = value;
  }
  std::map<uint64_t, uint64_t> values;
  std::vector<std::string> accesses;

 private:
  static std::string hex(uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(v));
    return text;
  }
};

}  // namespace oxltest
