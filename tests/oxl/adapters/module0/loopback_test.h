// Module 0's loopback modes through the link reset, as the families' tables
// run them: the mode set, what the adapter and the caller's record then
// say, what the hardware loops, in driver modes a frame round the rings
// (which the ring engine loops back only while the hardware loops), and
// leaving the mode, after which nothing comes back.
#pragma once

#include <functional>
#include <vector>

#include "oxl/device/oxl_operations.h"
#include "tests/oxl/adapters/module0/rings_test.h"

namespace oxltest {

inline constexpr OXL_STATUS kResetFailed = OxlCodeValue(OXL_CODE_ADAPTER_RESET_FAILED);
inline constexpr OXL_STATUS kNotImplemented = OxlCodeValue(OXL_CODE_NOT_IMPLEMENTED);

// What the hardware loops: the MAC or transceiver loop of the receive
// control, the PHY's loopback bit, or the chipset interconnect's loop field.
inline bool looped(const sim::GxnDevice& d) {
  if (d.adapter.registers->value(0x00100) & 0xC0) return true;
  if (d.phy != nullptr && (d.phy->value(0, 0) & 0x4000)) return true;
  return d.interconnect != nullptr && (d.interconnect->values[3] & 0x3000) != 0;
}

inline OXL_LINK_SETTINGS loopbackSettings(OXL_LOOPBACK_MODE mode, OXL_SPEED_DUPLEX speed) {
  OXL_LINK_SETTINGS s{};
  s.Size = sizeof s;
  s.AutoNegEnabled = FALSE;
  s.ForcedSpeedDuplex = speed;
  s.LoopbackMode = mode;
  return s;
}

// A copper function of the first PCIe family or the dual-port server LAN
// (types 13-18) with the PHY its type expects.
inline sim::GxnOptions pcieCopperOf(unsigned type) {
  sim::GxnOptions o = gxnOf(type);
  o.partner = sim::LinkPartner{};
  switch (type) {
    case gxn_qoma:
      o.phy = sim::PhyKind::kQyga;
      o.phyId = GXN_PHY_ID_QYGA_2;
      break;
    case gxn_qomc:
      o.phyId = 0x01410CC0;
      break;
    case gxn_qomd:
      o.phy = sim::PhyKind::kQygc2;
      o.phyId = 0x01410CB1;
      break;
    default:
      o.phy = sim::PhyKind::kQygf;
      o.phyId = GXN_PHY_ID_QYGF;
      break;
  }
  return o;
}

class LoopbackModeTest : public RingsTest {
 protected:
  struct Expected {
    OXL_STATUS status;
    OXL_LOOPBACK_MODE reported;  // by the link state, the private block and the caller's record
    bool loops;
  };
  // Opened for a loopback case: rings running with the driver, plain without.
  OXL_ADAPTER_HANDLE openForLoopback(const sim::GxnDevice& d) {
    OXL_ADAPTER_HANDLE h = hasDriver() ? startRings(d, false) : openGxn(d);
    if (h == nullptr) return nullptr;
    UINT32 id = 0;
    EXPECT_EQ(OxlGetPhyId(h, &id), 0u);
    return h;
  }
  // `mode` at `speed` through the link reset, then left; `loops` is what
  // the ring engine takes for the hardware's loop (looped() when empty).
  void setThenLeave(OXL_ADAPTER_HANDLE h, const sim::GxnDevice& d, OXL_LOOPBACK_MODE mode, OXL_SPEED_DUPLEX speed,
                    const Expected& e, std::function<bool()> loops = {}) {
    if (!loops) loops = [&d] { return looped(d); };
    d.rings->loopback = loops;
    OXL_LINK_SETTINGS settings = loopbackSettings(mode, speed);
    OXL_LINK_STATE state{};
    state.Size = sizeof state;
    const OXL_STATUS status = OxlResetLink(h, &settings, &state);
    EXPECT_EQ(status, e.status) << std::hex << status;
    EXPECT_EQ(state.LoopbackMode, e.reported);
    EXPECT_EQ(_OxlGxmInterface(h)->LoopbackMode, e.reported);
    if (e.reported != OXL_LOOPBACK_MODE_NONE) {  // a mode that took
      EXPECT_EQ(settings.LoopbackMode, e.reported);
    }
    EXPECT_EQ(loops(), e.loops);
    if (hasDriver()) {
      std::vector<UINT8> sent = testFrame(100, ++number_);
      ASSERT_EQ(OxlTransmitDataOnQueueAndConfirm(h, 0, sent.data(), 100, 100, nullptr), 0u);
      const Received got = receive(h);
      if (e.loops) {
        EXPECT_EQ(got.status, 0u);
        EXPECT_EQ(got.bytes, sent);
      } else {
        EXPECT_EQ(got.status, kUnavailable);
      }
    }
    OXL_LINK_SETTINGS none = loopbackSettings(OXL_LOOPBACK_MODE_NONE, OXL_SPEED_DUPLEX_1000_FULL);
    none.AutoNegEnabled = TRUE;
    none.AutoNegAdvertisedSpeedDuplex = OXL_SPEED_DUPLEX_1000_FULL;
    OxlResetLink(h, &none, &state);
    EXPECT_EQ(state.LoopbackMode, OXL_LOOPBACK_MODE_NONE);
    EXPECT_FALSE(loops());
    if (hasDriver()) {
      std::vector<UINT8> sent = testFrame(100, ++number_);
      ASSERT_EQ(OxlTransmitDataOnQueueAndConfirm(h, 0, sent.data(), 100, 100, nullptr), 0u);
      EXPECT_EQ(receive(h).status, kUnavailable);
    }
  }

 private:
  UINT8 number_ = 0;
};

}  // namespace oxltest
