// A fixture for the device layer: the OS layer's machine (helper driver,
// the dual-port card on bus 1 with its network interfaces, DMA memory, low
// memory), the test modules reset and installed, and helpers to open
// adapters of the test module on the card's ports.
#pragma once

#include <gtest/gtest.h>

#include "oxl/device/oxl_adapter.h"
#include "sim/models/net_interfaces.h"
#include "tests/oxl/device/test_module.h"
#include "tests/oxl/os/oxl_modes.h"
#include "tests/oxl/os/oxl_test.h"

namespace oxltest {

class DeviceTest : public OxlTest {
 protected:
  DeviceTest() : interfaces(*machine.find<sim::NetworkInterfaces>()) {
    resetTestModules();
    installTestModules();
  }

  // Port 0 or 1 of the card.
  static OXL_DEVICE_LOCATION port(UINT8 function) { return OxlPciLocation(0, 1, 0, function); }
  static sim::PciAddress portAddress(UINT8 function) { return {0, 1, 0, function}; }

  // Module 0 of the test programs takes the card's functions.
  TestModule& cardModule() {
    TestModule& m = testModule(0);
    m.supports = onBus(1);
    return m;
  }

  // Opens a port through the test module: the handle, NULL when the open failed.
  OXL_ADAPTER_HANDLE open(UINT8 function, UINT32 flags = 0, OXL_STATUS* status = nullptr) {
    cardModule();
    OXL_ADAPTER_HANDLE handle = nullptr;
    OXL_STATUS result = OxlInitializeAdapter(port(function), nullptr, &handle, flags);
    if (status != nullptr) *status = result;
    return handle;
  }

  sim::NetworkInterfaces& interfaces;
};

// The same in both library modes.
class DeviceModeTest : public DeviceTest, public testing::WithParamInterface<Mode> {
 protected:
  OXL_STATUS startInMode() { return GetParam() == Mode::Driverless ? startDriverless() : startWithDriver(); }
  bool hasDriver() const { return GetParam() != Mode::Driverless; }
};

#define OXL_DEVICE_MODES testing::Values(oxltest::Mode::Driver, oxltest::Mode::Driverless), oxltest::modeName

}  // namespace oxltest
