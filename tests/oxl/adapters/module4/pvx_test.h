// A queue-pair adapter on the simulator, opened through the real module
// table: the board (both ports of one controller) and the family block of
// an open port.
#pragma once

#include "oxl/adapters/module4/pvx_i.h"
#include "oxl/os/oxl_status.h"
#include "sim/scenarios/pvx.h"
#include "tests/oxl/adapters/adapter_test.h"

namespace oxltest {

// Open flags: queues (through the driver), the flash identified, the PHY started.
inline constexpr UINT32 kQueues = PVX_INIT_CREATE_QUEUES;
inline constexpr UINT32 kFlash = PVX_INIT_MAP_FLASH;
inline constexpr UINT32 kPhy = PVX_INIT_PHY;

inline constexpr OXL_STATUS kTimeout = OxlCodeValue(OXL_CODE_TIMEOUT_ERROR);
inline constexpr OXL_STATUS kInitFailed = OxlCodeValue(OXL_CODE_INITIALIZATION_FAILED);
inline constexpr OXL_STATUS kAdapterInitFailed = OxlCodeValue(OXL_CODE_ADAPTER_INIT_FAILED);
inline constexpr OXL_STATUS kNotEnoughSpace = OxlCodeValue(OXL_CODE_NOT_ENOUGH_SPACE);
inline constexpr OXL_STATUS kBadImage = OxlCodeValue(OXL_CODE_EEPROM_BAD_IMAGE);

class PvxTest : public AdapterModeTest {
 protected:
  void build(const sim::PvxScenario& scenario = {}) { board = sim::addPvxBoard(machine, scenario); }
  // Builds the board, starts the library in the test's mode and opens `port`.
  OXL_ADAPTER_HANDLE up(const sim::PvxScenario& scenario = {}, UINT32 flags = 0, UINT8 port = 0) {
    build(scenario);
    if (startInMode() != 0) return nullptr;
    return open(board.ports[port], flags);
  }
  static OXL_PVX_INTERFACE& pvx(OXL_ADAPTER_HANDLE h) { return *_OxlPvxInterface(h); }

  sim::PvxBoard board;
};

// Queues and data need device DMA memory: the modes with the helper driver.
inline const auto kDriverModes = testing::Values(Mode::Driver, Mode::DirectWithDriver);

}  // namespace oxltest
