// Module 0's loopback modes through the link reset, as the families' tables
// run them: the mode set, what the adapter and the caller's record then
// say, what the hardware loops, in driver modes a frame round the rings
// (which the ring engine loops back only while the hardware loops), and
// leaving the mode, after which nothing comes back.
#pragma once

#include <string>
#include <vector>

#include "oxl/adapters/module0/gxm_loopback.h"
#include "oxl/device/oxl_operations.h"
#include "tests/oxl/adapters/module0/rings_test.h"

namespace oxltest {

inline constexpr OXL_STATUS kResetFailed = OxlCodeValue(OXL_CODE_ADAPTER_RESET_FAILED);
inline constexpr OXL_STATUS kNotImplemented = OxlCodeValue(OXL_CODE_NOT_IMPLEMENTED);

// What the hardware loops: the MAC or transceiver loop of the receive
// control, the PHY's loopback bit, the chipset interconnect's loop field, or
// an internal SerDes on its control word 0x410 (an 8-bit control register
// of the first PCIe family, which shows the word in its low half).
inline bool looped(const sim::GxnDevice& d) {
  const sim::NicRegisters& r = *d.adapter.registers;
  if (r.value(0x00100) & 0xC0) return true;
  if (d.phy != nullptr && (d.phy->value(0, 0) & 0x4000)) return true;
  if (d.serdesScript != nullptr && (r.value(0x00024) & 0xFFFF) == 0x410) return true;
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

// One row of a loopback table: the mode set on a function of `type` (on
// `deviceId` where the table's builder reads one), and what comes of it.
struct ModeCase {
  const char* what;
  unsigned type;
  OXL_LOOPBACK_MODE mode;
  OXL_SPEED_DUPLEX speed;
  OXL_STATUS status;
  OXL_LOOPBACK_MODE reported;
  bool loops;
  bool driver;  // also run in the driver modes
  UINT16 deviceId = 0;
};

class LoopbackModeTest : public RingsTest {
 protected:
  // Every case (with the driver, those marked for it) on a function of its
  // own that `options` builds for the case at the n-th place.
  template <size_t N>
  void runModeCases(const ModeCase (&table)[N], sim::GxnOptions (*options)(const ModeCase& c, size_t n)) {
    std::vector<const ModeCase*> cases;
    for (const ModeCase& c : table)
      if (!hasDriver() || c.driver) cases.push_back(&c);
    std::vector<sim::GxnDevice> devices;
    for (const ModeCase* c : cases) devices.push_back(addGxn(options(*c, devices.size())));
    ASSERT_EQ(startInMode(), 0u);
    for (size_t i = 0; i < cases.size(); ++i) {
      const ModeCase& c = *cases[i];
      SCOPED_TRACE(c.what);
      OXL_ADAPTER_HANDLE h = openForLoopback(devices[i]);
      ASSERT_NE(h, nullptr);
      setThenLeave(h, devices[i], c.mode, c.speed, {c.status, c.reported, c.loops});
      EXPECT_EQ(release(h), 0u);
    }
  }
  struct Expected {
    OXL_STATUS status;
    OXL_LOOPBACK_MODE reported;  // by the link state, the private block and the caller's record
    bool loops;
  };
  // Opened for a loopback case: rings running with the driver, plain without.
  OXL_ADAPTER_HANDLE openForLoopback(const sim::GxnDevice& d) {
    // A looped SerDes receives its own configuration words.
    if (d.serdesScript != nullptr)
      d.serdesScript->play({sim::GxnSerdesScript::kSynchronised | sim::GxnSerdesScript::kConfiguration});
    OXL_ADAPTER_HANDLE h = hasDriver() ? startRings(d, false) : openGxn(d);
    if (h == nullptr) return nullptr;
    UINT32 id = 0;
    EXPECT_EQ(OxlGetPhyId(h, &id), 0u);
    return h;
  }
  // `mode` at `speed` through the link reset, then left; the ring engine
  // loops frames while looped() says so.
  void setThenLeave(OXL_ADAPTER_HANDLE h, const sim::GxnDevice& d, OXL_LOOPBACK_MODE mode, OXL_SPEED_DUPLEX speed,
                    const Expected& e) {
    auto loops = [&d] { return looped(d); };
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

// Functions side by side, opened driverless with their PHY parameters read;
// the PHY writes since a mark.
class LoopbackSideBySideTest : public GxnSideBySideTest {
 protected:
  std::vector<OXL_ADAPTER_HANDLE> openWithPhys(const std::vector<sim::GxnOptions>& options) {
    std::vector<OXL_ADAPTER_HANDLE> handles = openEach(options);
    for (OXL_ADAPTER_HANDLE h : handles) {
      UINT32 id = 0;
      EXPECT_EQ(OxlGetPhyId(h, &id), 0u);
    }
    return handles;
  }
  // The PHY writes of the i-th function's PHY loopback script at `speed`.
  std::vector<std::string> phyLoopbackWrites(size_t i, OXL_ADAPTER_HANDLE h, OXL_SPEED_DUPLEX speed) {
    OXL_LINK_SETTINGS settings = loopbackSettings(OXL_LOOPBACK_MODE_PHY, speed);
    const size_t from = devices[i].phys->accesses.size();
    EXPECT_TRUE(_OxlGxmSetLoopbackMode(h, &settings));
    return phyWritesFrom(i, from);
  }
  std::vector<std::string> phyWritesFrom(size_t i, size_t from) const {
    std::vector<std::string> writes;
    for (const std::string& text : devices[i].phys->accessTexts(from))
      if (text.rfind("w ", 0) == 0) writes.push_back(text);
    return writes;
  }
};

}  // namespace oxltest
