// The 40-gigabit module's tests: the family's platform (two physical
// functions of a card, a virtual function, a generic device) on the
// harness, the library's messages in the driver log, and the module's
// record and hardware object of an open adapter.
#pragma once

#include <string>
#include <vector>

#include "oxl/adapters/module5/qfe_device_ids.h"
#include "oxl/adapters/module5/qfe_i.h"
#include "oxl/os/oxl_status.h"
#include "sim/scenarios/qfe.h"
#include "tests/oxl/adapters/adapter_test.h"

namespace oxltest {

// The debug-log areas the module's messages use (not the per-access ones).
inline constexpr UINT32 kQfeMessages = 0x8 | 0x10 | 0x20 | 0x40 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x10000 |
                                       0x40000 | 0x80000 | 0x200000 | 0x800000 | 0x4000000;

inline constexpr OXL_STATUS kNotImplemented = OxlCodeValue(OXL_CODE_NOT_IMPLEMENTED);
inline constexpr OXL_STATUS kInitFailed = OxlCodeValue(OXL_CODE_ADAPTER_INIT_FAILED);
inline constexpr OXL_STATUS kUnsupported = OxlCodeValue(OXL_CODE_UNSUPPORTED_DEVICE);
inline constexpr OXL_STATUS kAqFailed = OxlCodeValue(OXL_CODE_AQ_COMMAND_FAILED);
inline constexpr OXL_STATUS kAqTimeout = OxlCodeValue(OXL_CODE_AQ_COMMAND_TIMEOUT);
inline constexpr OXL_STATUS kAqInitFailed = OxlCodeValue(OXL_CODE_AQ_INIT_FAILED);
inline constexpr OXL_STATUS kNotEnabled = OxlCodeValue(OXL_CODE_FEATURE_NOT_ENABLED);
inline constexpr OXL_STATUS kResetFailed = OxlCodeValue(OXL_CODE_ADAPTER_RESET_FAILED);

// The firmware answering every command of an opcode with `retval`.
inline sim::AqBehaviour answering(UINT16 retval) {
  sim::AqBehaviour b;
  b.retval = retval;
  return b;
}

class QfeTest : public AdapterTest {
 protected:
  QfeTest() : platform(sim::addQfePlatform(machine)) {}

  // The library started in `mode`, the module's messages going to the log.
  OXL_STATUS startLogged(Mode mode = Mode::Driver);
  // PF 0 opened with `flags`; NULL (status in *status) when refused.
  OXL_ADAPTER_HANDLE openPf0(UINT32 flags, OXL_STATUS* status = nullptr) {
    return open(platform.pf0.adapter, flags, status);
  }

  static OXL_QFE_INTERFACE& qfe(OXL_ADAPTER_HANDLE handle) { return *_OxlQfeInterface(handle); }
  static qfe_hw& hw(OXL_ADAPTER_HANDLE handle) { return *_OxlQfeHw(handle); }
  sim::AdminQueueFirmware& firmware() { return *platform.pf0.firmware; }
  sim::NicRegisters& registers() { return *platform.pf0.adapter.registers; }

  bool logged(const std::string& text) const { return driverLog().find(text) != std::string::npos; }
  // Leaves `pages` 4 KiB blocks of the DMA pool free: those are taken
  // first, the rest of the pool in ever smaller blocks, then the pages
  // given back. giveDmaBack returns the rest.
  void leaveDmaPages(unsigned pages);
  void giveDmaBack();
  // Lines logged from now on.
  void clearLog();

  sim::QfePlatform platform;
  std::vector<UINT64> heldDma;
};

// The same in each library mode.
class QfeModeTest : public QfeTest, public testing::WithParamInterface<Mode> {};

// Both modes with the helper driver: only the driver has DMA memory for the
// firmware's and the queues' rings.
#define QFE_DRIVER_MODES testing::Values(Mode::Driver, Mode::DirectWithDriver), modeName

}  // namespace oxltest
