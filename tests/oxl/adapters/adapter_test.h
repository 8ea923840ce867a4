// The adapter families' harness: the OS layer's machine with adapter
// functions added by the family builders, the real module table installed
// and the library started in one of its modes, adapters opened through
// OxlInitializeAdapter, and a tear-down that releases what the test left open and
// then fails on every mapping, driver allocation and DMA block still live
// beyond what start-up left, and on any simulator violation.
#pragma once

#include <string>
#include <vector>

#include "oxl/adapters/oxl_module_table.h"
#include "oxl/device/oxl_adapter.h"
#include "sim/scenarios/adapters.h"
#include "tests/oxl/os/oxl_modes.h"
#include "tests/oxl/os/oxl_test.h"

namespace oxltest {

class AdapterTest : public OxlTest {
 protected:
  // As a program that opens adapters does when it starts the library.
  AdapterTest() { OxlInstallAdapterModules(); }
  void TearDown() override;

  // A function of the family's shape, added to the machine.
  sim::AdapterFunction add(const sim::AdapterOptions& options) { return sim::addAdapterFunction(machine, options); }

  // OxlInitializeOs in `mode`; what is live then is what the tear-down
  // allows.
  OXL_STATUS startIn(Mode mode);
  static OXL_DEVICE_LOCATION location(const sim::AdapterFunction& a);

  // OxlInitializeAdapter on the function: the handle, or NULL with the
  // status in *status.
  OXL_ADAPTER_HANDLE open(const sim::AdapterFunction& a, UINT32 flags = 0, OXL_STATUS* status = nullptr);
  OXL_STATUS release(OXL_ADAPTER_HANDLE handle);

  // What is live beyond start-up ("1 mapping of /dev/mem", ...), each
  // named; empty when nothing is.
  std::vector<std::string> leftBehind() const;

 private:
  size_t baseMappings_ = 0;
  size_t baseDriverMappings_ = 0;
  size_t baseDriverAllocations_ = 0;
  size_t baseDmaBlocks_ = 0;
  std::vector<OXL_ADAPTER_HANDLE> open_;
};

// The same test in each library mode.
class AdapterModeTest : public AdapterTest, public testing::WithParamInterface<Mode> {
 protected:
  OXL_STATUS startInMode() { return startIn(GetParam()); }
  bool hasDriver() const { return GetParam() != Mode::Driverless; }
};

}  // namespace oxltest
