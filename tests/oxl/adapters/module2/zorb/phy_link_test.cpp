// The optics and the link: identification by the image's device id (and an
// XPAK module's vendor name), clause-45 PHY access by MDIO device, flow
// control, the multicast hash, loopback, link resets that align or never
// do, the link state and settings, and the LED.
#include <string>

#include "oxl/adapters/module2/zorb/zorb_device_ids.h"
#include "oxl/adapters/module2/zorb/zorb_ee.h"
#include "oxl/device/oxl_forwarders.h"
#include "tests/oxl/adapters/module2/zorb_test.h"

namespace oxltest {
namespace {

constexpr UINT32 kCtrl0 = 0x0000;
constexpr UINT32 kFlowControlBits = 1u << 7 | 1u << 27 | 1u << 28;
constexpr UINT32 kXpcs = 0x0720;

class ZorbLink : public ZorbTest {
 protected:
  // A word of the part's image, its checksum kept.
  void setImageWord(UINT32 word, UINT16 value) {
    std::vector<uint16_t>& w = model().eeprom().words;
    w[63] = static_cast<UINT16>(w[63] + w[word] - value);
    w[word] = value;
  }
  void nameOptics(const std::string& vendor) {
    for (UINT16 i = 0; i < 5; ++i) model().optics().setMmd(1, static_cast<UINT16>(0x803A + i), vendor[i]);
  }
  OXL_LINK_SETTINGS settingsWith(OXL_FLOW_CONTROL flowControl, UINT32 loopback) {
    OXL_LINK_SETTINGS s{};
    s.Size = sizeof s;
    s.AutoNegAdvertisedFlowControl = flowControl;
    s.LoopbackMode = static_cast<OXL_LOOPBACK_MODE>(loopback);
    return s;
  }
};

TEST_P(ZorbLink, TheOpticsAreTheImagesDeviceIdAndAnXpakModulesVendor) {
  declare();
  ASSERT_NE(startAndOpen(), nullptr);
  struct Case {
    UINT16 deviceId;
    const char* vendor;
    zorb_phy_type optics;
    size_t nameReads;
  } cases[] = {
      {ZORB_DEV_ID_CORRIN, "KORVA", zorb_phy_type_corrin, 0},
      {ZORB_DEV_ID_XPAK, "KORVA", zorb_phy_type_dastel, 5},
      {ZORB_DEV_ID_XPAK, "KORVB", zorb_phy_type_bellam, 5},
      {ZORB_DEV_ID_ELVUN, "KORVA", zorb_phy_type_elvun, 0},
      {ZORB_DEVICE_IDS[0], "KORVA", zorb_phy_type_unknown, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deviceId);
    setImageWord(13, c.deviceId);
    nameOptics(c.vendor);
    const size_t before = model().phys().accesses.size();
    ASSERT_TRUE(zorb_init_hw(shared()));
    EXPECT_EQ(shared()->phy_type, c.optics);
    EXPECT_EQ(shared()->device_id, c.deviceId);
    size_t nameReads = 0;
    for (size_t i = before; i < model().phys().accesses.size(); ++i) {
      const sim::MdioAccess& a = model().phys().accesses[i];
      if (a.kind == sim::MdioAccess::kAddress45 && a.value >= 0x803A && a.value <= 0x803E) ++nameReads;
    }
    EXPECT_EQ(nameReads, c.nameReads);
  }
  // ELVUN optics are reset with the MAC.
  setImageWord(13, ZORB_DEV_ID_ELVUN);
  ASSERT_TRUE(zorb_init_hw(shared()));
  const size_t before = model().phys().accesses.size();
  zorb_mac_reset(shared());
  EXPECT_EQ(model().phys().accessTexts(before),
            (std::vector<std::string>{"a 0.1 = 0x0", "w45 0.1 = 0x8000", "a 0.1 = 0x0", "r45 0.1 = 0x8000"}));
}

// Registers go to port 0 of the MDIO device set for them: 1, 3 or 4.
TEST_P(ZorbLink, PhyRegistersAreReachedThroughTheDeviceSetForThem) {
  declare();
  ASSERT_NE(startAndOpen(), nullptr);
  ASSERT_EQ(OxlSetPhyDevice(handle, 1), 0u);
  for (UINT32 device : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(device);
    model().optics().setMmd(static_cast<uint8_t>(device), 0x20, static_cast<UINT16>(0x1000 + device));
    const UINT32 used = device == 2 ? 1 : device;
    EXPECT_EQ(OxlSetPhyDevice(handle, device), device == 2 ? 1u : 0u);
    EXPECT_EQ(OxlGetPhyAddress(handle), used);
    UINT16 value = 0;
    EXPECT_EQ(OxlReadPhyRegister16(handle, 0x20, &value), 0u);
    EXPECT_EQ(value, 0x1000 + used);
    EXPECT_EQ(OxlWritePhyRegister16(handle, 0x21, static_cast<UINT16>(0x2000 + device)), 0u);
    EXPECT_EQ(model().optics().mmd(static_cast<uint8_t>(used), 0x21), 0x2000 + device);
  }
  UINT16 value = 0;
  EXPECT_EQ(OxlReadPhyRegister16(handle, 0x10000, &value), 1u);
  EXPECT_EQ(OxlWritePhyRegister16(handle, 0x10000, 0), 1u);
  UINT32 id = 1;
  EXPECT_EQ(OxlGetPhyId(handle, &id), 0u);
  EXPECT_EQ(id, 0u);  // nothing sets it
  EXPECT_TRUE(machine.violations().empty());
}

// An address cycle whose busy bit never clears leaves the PHY pointing at
// the register before: the data cycle would read or write that one. The
// access is reported and goes no further, and the next one works again.
TEST_P(ZorbLink, AnMdioCycleThatNeverEndsIsReportedAndGoesNoFurther) {
  declare();
  ASSERT_NE(startAndOpen(), nullptr);
  ASSERT_EQ(OxlSetPhyDevice(handle, 1), 0u);
  model().optics().setMmd(1, 0x20, 0x1111);
  model().optics().setMmd(1, 0x21, 0x2222);
  UINT16 value = 0;
  ASSERT_EQ(OxlReadPhyRegister16(handle, 0x21, &value), 0u);
  ASSERT_EQ(value, 0x2222u);

  model().mdio().fail(sim::CommandFault::kNoReady);
  value = 0x7777;
  EXPECT_EQ(OxlReadPhyRegister16(handle, 0x20, &value), OxlCodeValue(OXL_CODE_TIMEOUT_ERROR));
  EXPECT_EQ(value, 0x7777u);
  model().mdio().fail(sim::CommandFault::kNoReady);
  EXPECT_EQ(OxlWritePhyRegister16(handle, 0x20, 0x5555), OxlCodeValue(OXL_CODE_TIMEOUT_ERROR));
  EXPECT_EQ(model().optics().mmd(1, 0x20), 0x1111u);
  EXPECT_EQ(model().optics().mmd(1, 0x21), 0x2222u);  // not the register the PHY still pointed at

  EXPECT_EQ(OxlReadPhyRegister16(handle, 0x20, &value), 0u);
  EXPECT_EQ(value, 0x1111u);
  EXPECT_TRUE(machine.violations().empty());
}

// The link reset's flow-control step: control 0's pause bits, the pause
// time (when not 0, for transmit pause) and the thresholds (for transmit
// pause, else zero).
TEST_P(ZorbLink, FlowControlTypesSetControlPauseTimeAndThresholds) {
  declare();
  ASSERT_NE(startAndOpen(), nullptr);
  shared()->fc.low_water = 0x1000;
  shared()->fc.high_water = 0x2000;
  shared()->fc.send_xon = TRUE;
  struct Case {
    UINT32 type;
    UINT32 pauseTime;
    UINT32 control;  // bits 7, 27 and 28
    UINT32 pauseRegister;
    bool thresholds;
  } cases[] = {
      {OXL_FLOW_CONTROL_NONE, 0x100, 1u << 7, 0, false},
      {OXL_FLOW_CONTROL_RX_PAUSE, 0x100, 1u << 27, 0, false},
      {OXL_FLOW_CONTROL_TX_PAUSE, 0x100, 1u << 28, 0x100, true},
      {OXL_FLOW_CONTROL_FULL, 0x200, 1u << 27 | 1u << 28, 0x200, true},
      {OXL_FLOW_CONTROL_FULL, 0, 1u << 27 | 1u << 28, 0, true},
      {0xFF, 0x100, 0, 0, true},  // refused by the layer, but its bit 1 asks for thresholds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    registers().set(kCtrl0, 0);
    registers().set(0x0640, 0);
    registers().set(0x0108, 0xDEAD);
    registers().set(0x0110, 0xDEAD);
    EXPECT_EQ(OxlSetFlowControlPauseTime(handle, c.pauseTime), 0u);
    OXL_LINK_SETTINGS s = settingsWith(static_cast<OXL_FLOW_CONTROL>(c.type), 255);
    EXPECT_EQ(OxlResetLink(handle, &s, nullptr), 0u);
    EXPECT_EQ(registers().value(kCtrl0) & kFlowControlBits, c.control);
    UINT32 pause = 1;
    EXPECT_EQ(OxlGetFlowControlPauseTime(handle, &pause), 0u);
    EXPECT_EQ(pause, c.pauseRegister);
    EXPECT_EQ(registers().value(0x0108), c.thresholds ? 0x80001000u : 0u);
    EXPECT_EQ(registers().value(0x0110), c.thresholds ? 0x2000u : 0u);
  }
}

// One link reset after another, control 0 kept: each leaves the bits of
// its own type only, whatever the one before set.
TEST_P(ZorbLink, EachFlowControlSetUpReplacesTheBitsOfTheOneBefore) {
  declare();
  ASSERT_NE(startAndOpen(), nullptr);
  struct Step {
    OXL_FLOW_CONTROL type;
    UINT32 control;
  } steps[] = {
      {OXL_FLOW_CONTROL_NONE, 1u << 7},         {OXL_FLOW_CONTROL_FULL, 1u << 27 | 1u << 28},
      {OXL_FLOW_CONTROL_NONE, 1u << 7},         {OXL_FLOW_CONTROL_RX_PAUSE, 1u << 27},
      {OXL_FLOW_CONTROL_TX_PAUSE, 1u << 28},    {OXL_FLOW_CONTROL_NONE, 1u << 7},
  };
  registers().set(kCtrl0, 1u << 18);  // the LED's bit, which no step touches
  for (const Step& step : steps) {
    SCOPED_TRACE(step.type);
    OXL_LINK_SETTINGS s = settingsWith(step.type, 255);
    EXPECT_EQ(OxlResetLink(handle, &s, nullptr), 0u);
    EXPECT_EQ(registers().value(kCtrl0) & kFlowControlBits, step.control);
    EXPECT_EQ(registers().value(kCtrl0) & (1u << 18), 1u << 18);
  }
}

// The first two addresses take receive addresses 1 and 2; the rest set
// the multicast-table bit their filter type hashes from bytes 4 and 5.
TEST_P(ZorbLink, MulticastAddressesFillTheReceiveAddressesThenTheHashTable) {
  declare();
  ASSERT_NE(startAndOpen(), nullptr);
  const UINT8 list[3][8] = {{0x01, 0x00, 0x5E, 0x00, 0x00, 0x01},
                            {0x01, 0x00, 0x5E, 0x00, 0x00, 0x02},
                            {0x01, 0x00, 0x5E, 0x00, 0x12, 0x34}};
  struct Case {
    UINT32 filterType;
    UINT32 hash;
  } cases[] = {{0, 0x341}, {1, 0x682}, {2, 0xD04}, {3, 0x412}, {4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filterType);
    shared()->mc_filter_type = c.filterType;
    zorb_mc_addr_list_update(shared(), &list[0][0], 3, 2);
    EXPECT_EQ(registers().value(0x0188), 0x005E0001u);
    EXPECT_EQ(registers().value(0x018C), 0x80000100u);
    EXPECT_EQ(registers().value(0x0194), 0x80000200u);
    for (UINT32 entry = 0; entry < 128; ++entry)
      EXPECT_EQ(registers().value(0x0200 + 4 * entry), entry == c.hash >> 5 ? 1u << (c.hash & 0x1F) : 0u) << entry;
  }
  EXPECT_EQ(shared()->num_mc_addrs, 3u);
}

TEST(ZorbAddresses, MulticastAndAllZeroAddressesAreNotValid) {
  const UINT8 multicast[6] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};
  const UINT8 zeros[6] = {};
  const UINT8 local[6] = {0x02, 0x00, 0x5A, 0x0B, 0x00, 0x01};
  EXPECT_FALSE(mac_addr_valid(multicast));
  EXPECT_FALSE(mac_addr_valid(zeros));
  EXPECT_TRUE(mac_addr_valid(local));
}

TEST_P(ZorbLink, LoopbackModesAndTheOnesRefused) {
  declare();
  ASSERT_NE(startAndOpen(), nullptr);
  EXPECT_TRUE(zorb_set_loopback_mode(shared(), zorb_lbm_mac));
  EXPECT_EQ(registers().value(kCtrl0) & 0x20, 0x20u);
  EXPECT_EQ(registers().value(0x4050), 0x400u);
  const uint64_t writes = registers().writes(kCtrl0);
  EXPECT_FALSE(zorb_set_loopback_mode(shared(), zorb_lbm_invalid));
  EXPECT_FALSE(zorb_set_loopback_mode(shared(), 2));
  EXPECT_EQ(registers().writes(kCtrl0), writes);  // nothing changed
  EXPECT_TRUE(zorb_set_loopback_mode(shared(), zorb_lbm_none));
  EXPECT_EQ(registers().value(kCtrl0) & 0x20, 0u);
}

// A link reset answers the link: 0 with it, "Adapter has no link" without;
// a loopback mode the layer refuses answers 1.
TEST_P(ZorbLink, LinkResetsAnswerTheLinkAndTheLoopbackStep) {
  declare();
  ASSERT_NE(startAndOpen(), nullptr);
  OXL_LINK_STATE state{};
  EXPECT_EQ(OxlResetLink(handle, nullptr, &state), 0u);
  EXPECT_TRUE(state.LinkEstablished);
  EXPECT_EQ(state.LinkSpeedDuplex, OXL_SPEED_DUPLEX_10G_FULL);
  EXPECT_EQ(state.MediaType, OXL_MEDIA_TYPE_FIBER);
  EXPECT_TRUE(shared()->adapter_stopped);  // restored after the check
  EXPECT_TRUE(OxlHasLinkChanged(handle));
  EXPECT_FALSE(OxlHasLinkChanged(handle));

  OXL_LINK_SETTINGS mac = settingsWith(OXL_FLOW_CONTROL_FULL, OXL_LOOPBACK_MODE_MAC);
  EXPECT_EQ(OxlResetLink(handle, &mac, &state), 0u);
  EXPECT_EQ(state.LoopbackMode, OXL_LOOPBACK_MODE_MAC);
  EXPECT_EQ(state.LinkFlowControl, OXL_FLOW_CONTROL_FULL);
  OXL_LINK_SETTINGS settings{};
  EXPECT_EQ(OxlGetLinkSettings(handle, &settings), 0u);
  EXPECT_EQ(settings.LoopbackMode, OXL_LOOPBACK_MODE_MAC);
  EXPECT_EQ(settings.AutoNegAdvertisedFlowControl, OXL_FLOW_CONTROL_FULL);
  EXPECT_TRUE(settings.AutoNegEnabled);

  OXL_LINK_SETTINGS refused = settingsWith(OXL_FLOW_CONTROL_NONE, OXL_LOOPBACK_MODE_INVALID);
  EXPECT_EQ(OxlResetLink(handle, &refused, nullptr), 1u);
  refused.LoopbackMode = OXL_LOOPBACK_MODE_PHY;
  EXPECT_EQ(OxlResetLink(handle, &refused, nullptr), 1u);
}

// A link that never aligns: eight link resets, the first followed by 8
// polls and each other by 256 (the poll counter wraps), 13 µs apart.
TEST_P(ZorbLink, ALinkThatNeverAlignsGivesUpAfterEightResets) {
  sim::ZorbAdapterDeclaration d;
  d.link = sim::ZorbLink::kNever;
  declare(d);
  ASSERT_NE(startAndOpen(), nullptr);
  const uint64_t xpcsReads = registers().reads(kXpcs);
  const uint64_t start = machine.clock().now();
  EXPECT_FALSE(zorb_link_reset(shared()));
  EXPECT_EQ(model().linkResets, 8u);
  EXPECT_EQ(registers().reads(kXpcs) - xpcsReads, 8u + 7u * 256u);
  EXPECT_GE(machine.clock().now() - start, (8u + 7u * 256u) * 13 * sim::kMicrosecond);

  OXL_LINK_STATE state{};
  EXPECT_EQ(OxlResetLink(handle, nullptr, &state), OxlCodeValue(OXL_CODE_NO_LINK));
  EXPECT_FALSE(state.LinkEstablished);
  EXPECT_EQ(state.LinkSpeedDuplex, OXL_SPEED_DUPLEX_INVALID);
  EXPECT_FALSE(shared()->link_up);
}

TEST_P(ZorbLink, TheLedFollowsControlBit18) {
  declare();
  ASSERT_NE(startAndOpen(), nullptr);
  EXPECT_EQ(OxlToggleAdapterLed(handle, FALSE), 0u);
  EXPECT_EQ(registers().value(kCtrl0) & (1u << 18), 1u << 18);
  EXPECT_EQ(OxlToggleAdapterLed(handle, TRUE), 0u);
  EXPECT_EQ(registers().value(kCtrl0) & (1u << 18), 0u);
  EXPECT_TRUE(shared()->adapter_stopped);
}

INSTANTIATE_TEST_SUITE_P(Modes, ZorbLink, OXL_ALL_MODES);

}  // namespace
}  // namespace oxltest
