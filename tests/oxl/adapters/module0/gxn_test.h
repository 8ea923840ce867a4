// Module 0's tests: gigabit functions built by the family's scenario
// builder, opened through the real module table by the adapter harness.
#pragma once

#include <string>
#include <vector>

#include "oxl/adapters/module0/gxm_i.h"
#include "oxl/adapters/module0/gxn_device_ids.h"
#include "oxl/adapters/module0/gxn_hw.h"
#include "sim/scenarios/gxn.h"
#include "tests/oxl/adapters/adapter_test.h"

namespace oxltest {

// A function of hardware-layer type `type` on `bus`.
inline sim::GxnOptions gxnOf(unsigned type, uint8_t bus = 0x10) {
  sim::GxnOptions o;
  o.type = type;
  o.bus = bus;
  return o;
}

// The n-th of a test's functions: two a bus, so the builder's BAR slots
// hold 24 of them.
inline sim::GxnOptions gxnAt(size_t n, unsigned type) {
  sim::GxnOptions o = gxnOf(type, static_cast<uint8_t>(0x10 + n / 2));
  o.function = static_cast<uint8_t>(n % 2);
  return o;
}

template <typename Base>
class GxnFixture : public Base {
 protected:
  sim::GxnDevice addGxn(const sim::GxnOptions& options) { return sim::addGxnFunction(this->machine, options); }
  OXL_ADAPTER_HANDLE openGxn(const sim::GxnDevice& d, UINT32 flags = 0, OXL_STATUS* status = nullptr) {
    return this->open(d.adapter, flags, status);
  }
  static OXL_DEVICE_LOCATION locationOf(const sim::GxnDevice& d) { return AdapterTest::location(d.adapter); }
  static gxn_hw* hwOf(OXL_ADAPTER_HANDLE handle) { return _OxlGxmHw(handle); }
};

using GxnTest = GxnFixture<AdapterTest>;
using GxnModeTest = GxnFixture<AdapterModeTest>;

}  // namespace oxltest
