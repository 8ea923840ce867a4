// Module 3's tests: the harness with the family's adapters, each with the
// model of its generation, opened through the real module table, and the
// hw object of an opened adapter for the layer's routines.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "oxl/adapters/module3/oxl_zorbe_adapter.h"
#include "oxl/adapters/module3/zorbe/zorbe_api.h"
#include "oxl/adapters/module3/zorbe/zorbe_device_ids.h"
#include "oxl/os/oxl_status.h"
#include "sim/scenarios/zorbe.h"
#include "tests/oxl/adapters/adapter_test.h"

namespace oxltest {

// The first id of each generation.
inline constexpr UINT16 kQxa = ZorbeDeviceId(1, 0);
inline constexpr UINT16 kQxb = ZorbeDeviceId(2, 0);
inline constexpr UINT16 kQxc = ZorbeDeviceId(4, 0);
inline constexpr UINT16 kQxd = ZorbeDeviceId(6, 0);

inline constexpr OXL_STATUS kNotImplemented = OxlCodeValue(OXL_CODE_NOT_IMPLEMENTED);
inline constexpr OXL_STATUS kInitFailed = OxlCodeValue(OXL_CODE_ADAPTER_INIT_FAILED);
inline constexpr OXL_STATUS kInvalidRegister = OxlCodeValue(OXL_CODE_INVALID_MAC_REGISTER);
inline constexpr OXL_STATUS kUnsupported = OxlCodeValue(OXL_CODE_UNSUPPORTED_DEVICE);

class ZorbeTest : public AdapterTest {
 protected:
  // An adapter of the setup's shape; each on a bus of its own.
  sim::ZorbeAdapter addZorbe(const sim::ZorbeSetup& setup) { return sim::addZorbeAdapter(machine, setup); }
  sim::ZorbeAdapter addZorbe(UINT16 deviceId) { return addZorbe(setup(deviceId)); }
  sim::ZorbeSetup setup(UINT16 deviceId, UINT8 function = 0) { return sim::zorbeSetup(deviceId, nextBus_++, function); }

  OXL_ADAPTER_HANDLE open(const sim::ZorbeAdapter& a, UINT32 flags = 0, OXL_STATUS* status = nullptr) {
    return AdapterTest::open(a.function, flags, status);
  }
  static zorbe_hw* hw(OXL_ADAPTER_HANDLE handle) { return _OxlZorbeHw(handle); }

  // An opened adapter's model and hw object.
  struct Opened {
    sim::ZorbeModel* model = nullptr;
    zorbe_hw* hw = nullptr;
  };
  using Prepare = std::function<void(size_t, sim::ZorbeSetup&)>;
  using Wire = std::function<void(size_t, sim::ZorbeModel&)>;
  // One adapter per (device id, function), set up and wired per index, the
  // library started once in `mode`, each opened; empty when one fails.
  std::vector<Opened> openAll(const std::vector<std::pair<UINT16, UINT8>>& ids, Prepare prepare = {}, Wire wire = {},
                              Mode mode = Mode::Driver) {
    std::vector<sim::ZorbeAdapter> adapters;
    for (size_t i = 0; i < ids.size(); ++i) {
      sim::ZorbeSetup s = setup(ids[i].first, ids[i].second);
      if (prepare) prepare(i, s);
      adapters.push_back(addZorbe(s));
      if (wire) wire(i, *adapters.back().model);
    }
    std::vector<Opened> out;
    if (startIn(mode) != 0) return out;
    for (const sim::ZorbeAdapter& a : adapters) {
      OXL_ADAPTER_HANDLE handle = open(a);
      if (handle == nullptr) return {};
      out.push_back({a.model, hw(handle)});
    }
    return out;
  }

 private:
  UINT8 nextBus_ = 0x10;
};

class ZorbeModeTest : public ZorbeTest, public testing::WithParamInterface<Mode> {
 protected:
  OXL_STATUS startInMode() { return startIn(GetParam()); }
  bool hasDriver() const { return GetParam() != Mode::Driverless; }
};

}  // namespace oxltest
