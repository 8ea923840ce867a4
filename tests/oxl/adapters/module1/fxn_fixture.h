// A fast-Ethernet adapter on the simulated platform, opened through
// OxlInitializeAdapter with the real module table, and the small steps the
// module's tests share: start with loopback, frames, the family block.
#pragma once

#include <string>
#include <vector>

#include "oxl/adapters/module1/fxm_i.h"
#include "oxl/adapters/module1/fxn_device_ids.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_status.h"
#include "sim/scenarios/fxn.h"
#include "tests/oxl/adapters/adapter_test.h"

namespace oxltest {

inline constexpr UINT32 kResources = FXM_INIT_RESOURCES;
inline constexpr UINT32 kMapFlash = FXM_INIT_MAP_FLASH;
inline constexpr UINT32 kEeprom = FXM_INIT_EEPROM;
inline constexpr UINT32 kPciCommand = FXM_INIT_PCI_COMMAND;
inline constexpr UINT32 kPortIo = FXM_FILL_PORT_IO;

constexpr OXL_STATUS code(const OXL_CODE& c) { return OxlCodeValue(c); }

// The MAC address the scenarios' EEPROMs hold, as words 0-2.
inline const std::vector<UINT16> kAddressWords = {0x1B00, 0x0A21, 0x0C0B};

// The helpers; FxnTest runs them in each library mode, FxnCaseTest over a
// table of cases in a mode of the test's choice (an open through the driver
// scans the bus, so tables of many adapters are one open each).
class FxnBase : public AdapterTest {
 protected:
  sim::FxnAdapter build(sim::FxnOptions options = sim::fxnDiscrete(8)) {
    if (options.eeprom.empty()) options.eeprom = kAddressWords;
    return sim::addFxnAdapter(machine, options);
  }
  OXL_ADAPTER_HANDLE openFxn(const sim::FxnAdapter& a, UINT32 flags, OXL_STATUS* status = nullptr) {
    return open(a.function, flags, status);
  }
  // Opened with rings and started: the command unit suspended on the
  // configure block.
  OXL_ADAPTER_HANDLE started(const sim::FxnAdapter& a, UINT32 flags = kResources | kEeprom) {
    OXL_ADAPTER_HANDLE h = openFxn(a, flags);
    if (h != nullptr) {
      EXPECT_EQ(OxlStartAdapter(h), 0u);
    }
    return h;
  }
  // A link reset to `loopback` with the receive unit running.
  void loopBack(OXL_ADAPTER_HANDLE h, OXL_LOOPBACK_MODE loopback = OXL_LOOPBACK_MODE_MAC) {
    OXL_LINK_SETTINGS s{};
    ASSERT_EQ(OxlGetLinkSettings(h, &s), 0u);
    s.LoopbackMode = loopback;
    OxlResetLink(h, &s, nullptr);
    ASSERT_EQ(OxlSetReceiveUnit(h, TRUE), 0u);
  }
  static OXL_FXN_INTERFACE* fxn(OXL_ADAPTER_HANDLE h) {
    return static_cast<OXL_FXN_INTERFACE*>(OxlGetAdapterInterface(h));
  }
  static std::vector<UINT8> frame(size_t length, UINT8 seed = 0) {
    std::vector<UINT8> f(length);
    for (size_t i = 0; i < length; ++i) f[i] = static_cast<UINT8>(seed + i * 7);
    return f;
  }
  void settle(uint64_t ns = sim::kMillisecond) { machine.clock().advanceBy(ns); }
};

class FxnTest : public FxnBase, public testing::WithParamInterface<Mode> {
 protected:
  OXL_STATUS startInMode() { return startIn(GetParam()); }
};

template <typename Case>
class FxnCaseTest : public FxnBase, public testing::WithParamInterface<Case> {};

// A case table's test names: each case's `name`.
template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

// Modes with the helper driver, the only ones with port I/O and DMA memory.
#define FXN_DRIVER_MODES testing::Values(oxltest::Mode::Driver, oxltest::Mode::DirectWithDriver), oxltest::modeName

}  // namespace oxltest
