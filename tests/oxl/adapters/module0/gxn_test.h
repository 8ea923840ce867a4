// Module 0's tests: gigabit functions built by the family's scenario
// builder, opened through the real module table by the adapter harness.
#pragma once

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "oxl/adapters/module0/gxm_i.h"
#include "oxl/adapters/module0/gxn/gxn_device_ids.h"
#include "oxl/adapters/module0/gxn/gxn_hw.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/os/oxl_status.h"
#include "sim/scenarios/gxn.h"
#include "tests/oxl/adapters/adapter_test.h"

namespace oxltest {

// Every open or parent lookup through the driver scans the whole PCI bus
// (the device layer's search for a plain location), about a second each
// under the sanitizers. So tables run all their cases driverless and, in a
// mode with the driver, only the cases marked for it; tests of the layer's
// own routines, which do not depend on the mode, run driverless.
#define GXN_DRIVER_AND_DRIVERLESS \
  testing::Values(oxltest::Mode::Driver, oxltest::Mode::Driverless), oxltest::modeName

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

// The library-made location of virtual function `index` of a physical
// function at `pf`, as a scan of its SR-IOV capability builds it.
inline OXL_DEVICE_LOCATION vfLocationOf(const OXL_DEVICE_LOCATION& pf, UINT32 index, UINT32 firstVfOffset = 0x80,
                                        UINT32 stride = 2) {
  const UINT32 parent = OxlSlotIdOf(pf);
  OXL_DEVICE_LOCATION vf{};
  vf.Vf.SlotId.Bus = parent & 0xFF;
  vf.Vf.SlotId.Device = ((firstVfOffset >> 3) + index * stride) & 0x7F;
  vf.Vf.SlotId.Function = (pf.Pci.Function & 1);
  vf.Vf.ReservedForSignature = OXL_DEVICE_SIGNATURE;
  std::memcpy(&vf.Vf.ParentSlotId, &parent, sizeof parent);
  vf.Vf.SupportedModule = 0;
  vf.Vf.IsVirtualDevice = 1;
  return vf;
}

// The link state the device API reports, expected up at `speed`.
inline OXL_LINK_STATE expectLinkUp(OXL_ADAPTER_HANDLE handle, OXL_SPEED_DUPLEX speed) {
  OXL_LINK_STATE state{};
  state.Size = sizeof state;
  EXPECT_EQ(OxlGetLinkState(handle, &state), 0u);
  EXPECT_TRUE(state.LinkEstablished);
  EXPECT_EQ(state.LinkSpeedDuplex, speed);
  return state;
}

// The station address 00-1B-21-3C-4D-5E that the families' test images hold.
inline void expectStationAddress(OXL_ADAPTER_HANDLE handle) {
  UINT8 address[6] = {};
  EXPECT_EQ(OxlReadAdapterMacAddress(handle, address), 0u);
  EXPECT_EQ(address[1], 0x1B);
  EXPECT_EQ(address[4], 0x4D);
  EXPECT_EQ(address[5], 0x5E);
}

// The flash verifier through the public call on `image`, the flash's own
// bytes from 0: it passes, and with byte `changed` altered it fails naming it.
inline void expectFlashVerifies(OXL_ADAPTER_HANDLE handle, std::vector<UINT8> image, UINT32 changed) {
  const UINT32 size = static_cast<UINT32>(image.size());
  UINT32 failed = 0xDEAD;
  EXPECT_EQ(OxlVerifyFlash(handle, 0, image.data(), size, &failed, nullptr), 0u);
  EXPECT_EQ(failed, 0xDEADu);
  image[changed] ^= 0x10;
  EXPECT_EQ(OxlVerifyFlash(handle, 0, image.data(), size, &failed, nullptr), OXL_BAD_PARAMETER);
  EXPECT_EQ(failed, changed);
}

// A serial part of the table's W25Q family row (chip erase 0xC7, 4 KiB
// sectors 0x20, 64 KiB blocks 0xD8) of `size` bytes.
inline sim::SpiFlashPart w25q(uint32_t size = 0x10000) {
  sim::SpiFlashPart part;
  part.size = size;
  uint8_t capacity = 0;
  while ((1u << capacity) < size) ++capacity;
  part.jedecId = std::array<uint8_t, 3>{0xEF, 0x40, capacity};
  part.eraseOpcodes = {{0x20, 0x1000}, {0xD8, 0x10000}, {0xC7, 0}};
  part.sectorEraseNs = 1 * sim::kMillisecond;
  part.chipEraseNs = 10 * sim::kMillisecond;
  part.pageProgramNs = 10 * sim::kMicrosecond;
  return part;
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

// One function opened driverless, its registers and the virtual clock at hand.
class GxnOneTest : public GxnTest {
 protected:
  OXL_ADAPTER_HANDLE openWith(sim::GxnOptions o, UINT32 flags = 0) {
    d = addGxn(o);
    EXPECT_EQ(startIn(Mode::Driverless), 0u);
    OXL_ADAPTER_HANDLE handle = openGxn(d, flags);
    EXPECT_NE(handle, nullptr);
    return handle;
  }
  sim::NicRegisters& regs() { return *d.adapter.registers; }
  uint64_t now() { return machine.clock().now(); }
  sim::GxnDevice d;
};

// A table's cases side by side: one function per case (the n-th at the
// n-th place, so odd places are functions 1), all opened driverless.
class GxnSideBySideTest : public GxnOneTest {
 protected:
  std::vector<OXL_ADAPTER_HANDLE> openEach(const std::vector<sim::GxnOptions>& options, UINT32 flags = 0) {
    for (size_t i = 0; i < options.size(); ++i) {
      sim::GxnOptions o = options[i];
      const sim::GxnOptions placed = gxnAt(i, o.type);
      o.bus = placed.bus;
      o.function = placed.function;
      devices.push_back(addGxn(o));
    }
    EXPECT_EQ(startIn(Mode::Driverless), 0u);
    std::vector<OXL_ADAPTER_HANDLE> handles;
    for (const sim::GxnDevice& device : devices) {
      handles.push_back(openGxn(device, flags));
      EXPECT_NE(handles.back(), nullptr);
    }
    return handles;
  }
  std::vector<sim::GxnDevice> devices;
};

}  // namespace oxltest
