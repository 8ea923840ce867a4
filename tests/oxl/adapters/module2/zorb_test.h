// A first 10-gigabit adapter on the harness: the scenario's declaration
// added to the machine, the library started in the test's mode, the
// adapter opened through OxlInitializeAdapter with the flags the test asks,
// and the module's hardware state and the model at hand.
#pragma once

#include <string>
#include <vector>

#include "oxl/adapters/module2/zxm_i.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_status.h"
#include "sim/scenarios/zorb.h"
#include "tests/oxl/adapters/adapter_test.h"

namespace oxltest {

inline constexpr UINT32 kStarts = ZXM_INIT_RESOURCES;  // start brings hardware and rings up
inline constexpr UINT32 kMapsFlash = ZXM_INIT_MAP_FLASH;
inline constexpr UINT32 kPortWindow = ZXM_INIT_PORT_MODE;

inline constexpr OXL_STATUS kInvalidHandle = OxlCodeValue(OXL_CODE_INVALID_ADAPTER_HANDLE);
inline constexpr OXL_STATUS kInitFailed = OxlCodeValue(OXL_CODE_ADAPTER_INIT_FAILED);
inline constexpr OXL_STATUS kUnavailable = OxlCodeValue(OXL_CODE_RESOURCE_UNAVAILABLE);

class ZorbTest : public AdapterModeTest {
 protected:
  // The adapter the declaration gives; call before the library starts.
  void declare(const sim::ZorbAdapterDeclaration& declaration = {}) {
    parts = sim::addZorbAdapter(machine, declaration);
  }
  // One adapter for each case, each on a bus of its own, with what `fill`
  // puts into its declaration; call before the library starts.
  template <typename Case, size_t N, typename Fill>
  std::vector<sim::ZorbParts> declareEach(const Case (&cases)[N], Fill fill) {
    std::vector<sim::ZorbParts> all;
    for (size_t i = 0; i < N; ++i) {
      sim::ZorbAdapterDeclaration d;
      fill(cases[i], d);
      d.bus = static_cast<UINT8>(0x10 + i);
      all.push_back(sim::addZorbAdapter(machine, d));
    }
    return all;
  }
  // The library in the test's mode, then the adapter opened: the handle,
  // or NULL with the status in *status.
  OXL_ADAPTER_HANDLE startAndOpen(UINT32 flags = 0, OXL_STATUS* status = nullptr) {
    if (startInMode() != 0) return nullptr;
    handle = open(parts.function, flags, status);
    return handle;
  }
  // Opened with the start flag and started.
  OXL_STATUS startAdapter() {
    OXL_STATUS status = 0;
    if (startAndOpen(kStarts, &status) == nullptr) return status;
    return OxlStartAdapter(handle);
  }

  zorb_hw* shared() const { return _OxlZxmShared(handle); }
  sim::ZorbAdapter& model() { return *parts.model; }
  sim::NicRegisters& registers() { return *parts.function.registers; }

  sim::ZorbParts parts;
  OXL_ADAPTER_HANDLE handle = nullptr;
};

// DMA memory, and so the rings, only with the driver.
#define ZORB_DRIVER_MODES \
  testing::Values(oxltest::Mode::Driver, oxltest::Mode::DirectWithDriver), oxltest::modeName

}  // namespace oxltest
