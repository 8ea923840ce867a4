// A platform with a supported client chipset and the simulated SPI
// controller, whose flash a test declares; the scan runs on request.
#pragma once

#include <string>

#include "sim/models/chipset.h"
#include "sim/models/spi_controller.h"
#include "tests/tools/qorview/platform_fixture.h"
#include "tools/qorview/lpc_device_ids.h"
#include "tools/qorview/spi_flash_utils.h"

namespace qvtest {

class SpiPlatformTest : public PlatformTest {
 protected:
  static constexpr uint32_t kBar = 0xFE010000;
  static constexpr uint32_t kDescriptorOffset = 16;

  // The chipset of a generation and its SPI controller; the library started.
  sim::SpiController& platform(sim::SpiControllerOptions options = {}, int32_t generation = 15) {
    base();
    sim::ChipsetOptions o;
    o.lpcDeviceId = FirstLpcRow(generation, generation == 16 ? LPC_PLATFORM_SERVER : LPC_PLATFORM_DESKTOP)->DeviceId;
    o.spiBar = kBar;
    o.spi = std::move(options);
    sim::addChipset(machine, o);
    start();
    return *machine.find<sim::SpiController>();
  }
  // The start-up scan; its installed count.
  int scan() { return ScanForInstalledDevices(kBar, &boundary, &firstSize, kDescriptorOffset); }
  // The platform with the scan run; fails the test when it found no part.
  sim::SpiController& scanned(sim::SpiControllerOptions options = {}, int32_t generation = 15) {
    sim::SpiController& spi = platform(std::move(options), generation);
    EXPECT_GT(scan(), 0);
    spi.cycles.clear();
    out.text();
    return spi;
  }

  uint32_t boundary = 0xDEAD, firstSize = 0xDEAD;
};

}  // namespace qvtest
