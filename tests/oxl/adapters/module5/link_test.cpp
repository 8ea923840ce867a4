// Link and PHY through the device API: the link state from the firmware's
// link byte and speed, capabilities and physical layers from the PHY's
// abilities, link-change events, the link reset with MAC loopback, PHY
// registers over clause 22 and clause 45 within their bounds, the
// link-less platform's fixed answers, and the filters and MAC address the
// firmware keeps for the main VSI.
#include <vector>

#include "oxl/adapters/module5/qfe_phy.h"
#include "oxl/adapters/module5/qfe_txrx.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "tests/oxl/adapters/module5/qfe_test.h"

namespace oxltest {
namespace {

// The tests drive link, PHY and filter calls of the device API against a simulated port, and check
// both what the caller gets back and what the firmware or the MDIO bus was asked to do. Most open
// the first function on the tools queue through opened(), then change the port or make a chosen
// firmware command fail. What the port reports reaches the driver's link record through
// OxlGetLinkState, and the PHY register tests depend on this, as the recorded PHY type decides how
// a register is reached. Behaviours set on the firmware stay until they are cleared, so each
// failure is removed before the next step.
constexpr OXL_STATUS kTimeoutError = OxlCodeValue(OXL_CODE_TIMEOUT_ERROR);
constexpr OXL_STATUS kHardwareFailure = OxlCodeValue(OXL_CODE_HARDWARE_FAILURE);

class QfeLink : public QfeTest {
 protected:
  // Opens the first function and empties the list of received commands, so that a test sees only
  // its own. The start is checked with EXPECT because ASSERT cannot be used in a function that
  // returns a value; callers must test the handle for null themselves.
  OXL_ADAPTER_HANDLE opened(UINT32 flags = QFE_INIT_SHADOW_RAM, Mode mode = Mode::Driver) {
    EXPECT_EQ(startLogged(mode), 0u);
    OXL_ADAPTER_HANDLE h = openPf0(flags);
    firmware().received.clear();
    return h;
  }
  sim::QfePort& port() { return *platform.pf0.port; }
  // The PHY type the firmware reports, taken into the link record.
  void phyType(OXL_ADAPTER_HANDLE h, UINT8 type) {
    // Setting the port alone is not enough, because the register calls go by the type in the link
    // record. Asking for the link state makes the driver take it over. A failed ASSERT here ends
    // only this helper, not the test that called it.
    port().phyType = type;
    OXL_LINK_STATE state{};
    ASSERT_EQ(OxlGetLinkState(h, &state), 0u);
    ASSERT_EQ(hw(h).phy.link_info.phy_type, type);
  }
};

// One link report and the state expected from it. In these rows 0x01 in the info byte goes with an
// established link, 0x20 with transmit pause and 0x40 with receive pause, so 0x61 is an
// established link with full pause.
struct StateCase {
  const char* name;
  UINT8 phyType;
  UINT8 speed;
  UINT8 info;
  BOOLEAN established;
  BOOLEAN mediaPresent;
  OXL_SPEED_DUPLEX speedDuplex;
  OXL_FLOW_CONTROL flowControl;
  OXL_MEDIA_TYPE media;
};

std::string stateName(const testing::TestParamInfo<StateCase>& info) { return info.param.name; }

class QfeLinkStates : public QfeLink, public testing::WithParamInterface<StateCase> {};

TEST_P(QfeLinkStates, TheLinkByteAndSpeedGiveTheState) {
  const StateCase& c = GetParam();
  OXL_ADAPTER_HANDLE h = opened();
  ASSERT_NE(h, nullptr);
  // The port changes after the open, so the call has to ask the firmware anew; values remembered
  // from the open would not match.
  port().phyType = c.phyType;
  port().linkSpeed = c.speed;
  port().linkInfo = c.info;
  OXL_LINK_STATE state{};
  ASSERT_EQ(OxlGetLinkState(h, &state), 0u);
  // The structure went in zeroed, so the size of 28 was filled in by the call and need not be set
  // by the caller.
  EXPECT_EQ(state.Size, 28u);
  EXPECT_EQ(state.LinkEstablished, c.established);
  EXPECT_EQ(state.MediaPresent, c.mediaPresent);
  EXPECT_EQ(state.LinkSpeedDuplex, c.speedDuplex);
  EXPECT_EQ(state.LinkFlowControl, c.flowControl);
  EXPECT_EQ(state.MediaType, c.media);
  EXPECT_EQ(OxlGetMediaType(h), c.media);
  EXPECT_TRUE(port().eventsEnabled);  // the state asks for link events
}

// TwentyGigabitIsNone is an established link whose speed byte, 0x20, has no counterpart in the API
// and gives NONE. Down shows that speed and pause are still translated when the link is not
// established, so a caller must look at LinkEstablished before trusting the speed.
INSTANTIATE_TEST_SUITE_P(
    Links, QfeLinkStates,
    testing::Values(
        StateCase{"FortyGigabitFullPause", 25, 0x10, 0x61, TRUE, TRUE, OXL_SPEED_DUPLEX_40G_FULL, OXL_FLOW_CONTROL_FULL,
                  OXL_MEDIA_TYPE_FIBER},
        StateCase{"TenGigabitTxPause", 22, 0x08, 0x21, TRUE, FALSE, OXL_SPEED_DUPLEX_10G_FULL,
                  OXL_FLOW_CONTROL_TX_PAUSE, OXL_MEDIA_TYPE_COPPER},
        StateCase{"GigabitRxPause", 3, 0x04, 0x41, TRUE, TRUE, OXL_SPEED_DUPLEX_1000_FULL, OXL_FLOW_CONTROL_RX_PAUSE,
                  OXL_MEDIA_TYPE_INTERNAL_SERDES},
        StateCase{"HundredMegabit", 17, 0x02, 0x01, TRUE, FALSE, OXL_SPEED_DUPLEX_100_FULL, OXL_FLOW_CONTROL_NONE,
                  OXL_MEDIA_TYPE_COPPER},
        StateCase{"TwentyGigabitIsNone", 9, 0x20, 0x61, TRUE, TRUE, OXL_SPEED_DUPLEX_NONE, OXL_FLOW_CONTROL_FULL,
                  OXL_MEDIA_TYPE_NONE},
        StateCase{"Down", 25, 0x10, 0x40, FALSE, TRUE, OXL_SPEED_DUPLEX_40G_FULL, OXL_FLOW_CONTROL_RX_PAUSE,
                  OXL_MEDIA_TYPE_FIBER}),
    stateName);

class QfeLinkModes : public QfeLink, public testing::WithParamInterface<Mode> {};

TEST_P(QfeLinkModes, CapabilitiesAndLayersComeFromThePhysAbilities) {
  OXL_ADAPTER_HANDLE h = opened(QFE_INIT_SHADOW_RAM, GetParam());
  ASSERT_NE(h, nullptr);
  // 0x1E is 0x02 + 0x04 + 0x08 + 0x10, the speed bytes for 100 megabit, 1, 10 and 40 gigabit in
  // the state table above. Each adds one bit to the capabilities expected below.
  port().abilitySpeeds = 0x1E;
  port().abilityPhyTypes = 1u << 1 | 1u << 2 | 1u << 3 | 1u << 17 | 1u << 9;
  OXL_SPEED_DUPLEX caps = OXL_SPEED_DUPLEX_NONE;
  ASSERT_EQ(OxlGetLinkCapabilities(h, &caps), 0u);
  EXPECT_EQ(caps, 0x8u | 0x20u | 0x80u | 0x800u);
  OXL_PHYSICAL_LAYER_TYPE layers = OXL_PHYSICAL_LAYER_TYPE_UNKNOWN;
  ASSERT_EQ(OxlGetSupportedPhysicalLayerType(h, &layers), 0u);
  EXPECT_EQ(layers, 0x200u | 0x80u | 0x800u | 0x4u);
  // Both calls ask for the abilities with this command, so one refusal fails both. The layers must
  // then read 0 and not keep the value from the successful call.
  firmware().behave(0x0600, answering(5));
  EXPECT_EQ(OxlGetLinkCapabilities(h, &caps), kAqFailed);
  EXPECT_EQ(OxlGetSupportedPhysicalLayerType(h, &layers), kAqFailed);
  EXPECT_EQ(layers, 0u);
  OXL_LINK_SETTINGS settings{};
  // The settings come from the adapter record alone: the read succeeds although command 0x0600 is
  // still being refused.
  h->LinkSettings.ForcedSpeedDuplex = OXL_SPEED_DUPLEX_10G_FULL;
  ASSERT_EQ(OxlGetLinkSettings(h, &settings), 0u);
  EXPECT_EQ(settings.ForcedSpeedDuplex, OXL_SPEED_DUPLEX_10G_FULL);
  EXPECT_FALSE(_OxlQfeIsRscCapable(h));
  EXPECT_EQ(_OxlQfeGetFilterCount(h, OXL_HW_FILTER_TYPE{}), 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, QfeLinkModes, QFE_DRIVER_MODES);

TEST_F(QfeLink, ALinkEventTellsOfAChange) {
  OXL_ADAPTER_HANDLE h = opened();
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(OxlHasLinkChanged(h));
  OXL_LINK_STATE state{};
  ASSERT_EQ(OxlGetLinkState(h, &state), 0u);  // events on
  port().changeLink(0x08, 0x01);
  // The event has to go to the tools queue because opened() uses QFE_INIT_SHADOW_RAM, which runs
  // the admin queue there.
  firmware().postEvent(sim::kAqToolsRegisters, 0x0703, std::array<UINT32, 2>{0, 0});
  EXPECT_TRUE(OxlHasLinkChanged(h));
  EXPECT_FALSE(OxlHasLinkChanged(h));  // taken
  // An event by itself is not a change. The port still has the link that the previous event
  // reported, so this one must give FALSE.
  firmware().postEvent(sim::kAqToolsRegisters, 0x0703, std::array<UINT32, 2>{0, 0});
  EXPECT_FALSE(OxlHasLinkChanged(h));
  ASSERT_EQ(OxlGetLinkState(h, &state), 0u);
  EXPECT_EQ(state.LinkSpeedDuplex, OXL_SPEED_DUPLEX_10G_FULL);
}

// Settings for one reset and the PHY configuration expected from them. The fields abilities and
// linkSpeed are what the firmware must receive, not input to the call.
struct ResetCase {
  const char* name;
  BOOLEAN autoneg;
  OXL_SPEED_DUPLEX advertised;
  OXL_SPEED_DUPLEX forced;
  UINT8 abilities;
  UINT8 linkSpeed;
  const char* message;
};

std::string resetName(const testing::TestParamInfo<ResetCase>& info) { return info.param.name; }

class QfeLinkResets : public QfeLink, public testing::WithParamInterface<ResetCase> {};

TEST_P(QfeLinkResets, TheSettingsBecomeThePhysConfiguration) {
  const ResetCase& c = GetParam();
  OXL_ADAPTER_HANDLE h = opened();
  ASSERT_NE(h, nullptr);
  OXL_LINK_SETTINGS settings{};
  settings.Size = sizeof settings;
  settings.AutoNegEnabled = c.autoneg;
  settings.AutoNegAdvertisedSpeedDuplex = c.advertised;
  settings.ForcedSpeedDuplex = c.forced;
  settings.LoopbackMode = OXL_LOOPBACK_MODE_MAC;
  OXL_LINK_STATE state{};
  // Bit 19 is set beforehand so that the check after the reset can tell clearing it from leaving
  // it alone.
  registers().set(0x1E2000, 1u << 19);
  ASSERT_EQ(OxlResetLink(h, &settings, &state), 0u);
  ASSERT_EQ(port().phyConfigs.size(), 1u);
  EXPECT_EQ(port().phyConfigs[0].abilities, c.abilities);
  EXPECT_EQ(port().phyConfigs[0].linkSpeed, c.linkSpeed);
  EXPECT_EQ(port().phyConfigs[0].phyType, 0u);
  EXPECT_EQ(port().restarts, 1u);
  EXPECT_TRUE(logged(c.message));
  EXPECT_EQ(registers().value(0x1E2000), 1u << 15);  // MAC loopback: bit 15 on, bit 19 off
  EXPECT_TRUE(platform.pf0.lan->macLoopback());
  EXPECT_EQ(h->LinkSettings.ForcedSpeedDuplex, c.forced);
  // Only ForcedGigabit sends 0x04, so the speed in the returned state is checked for that row
  // alone.
  if (c.linkSpeed == 0x04) {
    EXPECT_EQ(state.LinkSpeedDuplex, OXL_SPEED_DUPLEX_1000_FULL);
  }
  // Without settings the record's are used again.
  ASSERT_EQ(OxlResetLink(h, nullptr, nullptr), 0u);
  ASSERT_EQ(port().phyConfigs.size(), 2u);
  EXPECT_EQ(port().phyConfigs[1].linkSpeed, c.linkSpeed);
}

// The autonegotiation rows expect the ability 0x02 and the forced rows 0. AutonegAnySpeed
// advertises nothing and sends speed 0, so its forced 10 gigabit must be ignored.
// ForcedHundredHalf still sends the 100 megabit byte 0x02, together with the message about an
// unsupported speed.
INSTANTIATE_TEST_SUITE_P(
    Settings, QfeLinkResets,
    testing::Values(ResetCase{"ForcedGigabit", FALSE, OXL_SPEED_DUPLEX_NONE, OXL_SPEED_DUPLEX_1000_FULL, 0, 0x04,
                              "Forced link reset"},
                    ResetCase{"ForcedHundredHalf", FALSE, OXL_SPEED_DUPLEX_NONE, OXL_SPEED_DUPLEX_100_HALF, 0, 0x02,
                              "Forcing an unsupported speed"},
                    ResetCase{"AutonegForty", TRUE, OXL_SPEED_DUPLEX_40G_FULL, OXL_SPEED_DUPLEX_NONE, 0x02, 0x10,
                              "Autoneg link reset"},
                    ResetCase{"AutonegAnySpeed", TRUE, OXL_SPEED_DUPLEX_NONE, OXL_SPEED_DUPLEX_10G_FULL, 0x02, 0,
                              "Autoneg link reset"}),
    resetName);

TEST_F(QfeLink, ARefusedResetFailsAtItsStep) {
  OXL_ADAPTER_HANDLE h = opened();
  ASSERT_NE(h, nullptr);
  OXL_LINK_SETTINGS settings{};
  // Command 0x0601 sets the PHY configuration and 0x0605 restarts the link. A refusal of the first
  // must stop the reset before any restart is counted.
  firmware().behave(0x0601, answering(14));
  EXPECT_EQ(OxlResetLink(h, &settings, nullptr), kAqFailed);
  EXPECT_TRUE(logged("AQ set link setings failed"));
  EXPECT_EQ(port().restarts, 0u);
  // The first refusal has to be lifted, or the second reset would fail at 0x0601 again and never
  // get to the restart.
  firmware().clearBehaviours();
  firmware().behave(0x0605, answering(14));
  EXPECT_EQ(OxlResetLink(h, &settings, nullptr), kAqFailed);
  EXPECT_TRUE(logged("AQ Link reset failed"));
}

// The link-less platform answers the link slots without the firmware.
TEST_F(QfeLink, TheLinklessPlatformAnswersFixedValues) {
  sim::QfeFunction f = sim::addQfeFunction(machine, sim::qfeLinklessOptions(0x14, 0));
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = open(f.adapter, QFE_INIT_SHADOW_RAM);
  ASSERT_NE(h, nullptr);
  // Opening sends commands of its own even on this platform. They are dropped here so that the
  // empty list at the end speaks for the link calls only.
  f.firmware->received.clear();
  OXL_LINK_STATE state{};
  // The state call must let at least 100 ms pass, measured on the simulated clock.
  const UINT64 start = machine.clock().now();
  ASSERT_EQ(OxlGetLinkState(h, &state), 0u);
  EXPECT_GE(machine.clock().now() - start, 100 * sim::kMillisecond);
  EXPECT_TRUE(state.LinkEstablished && state.MediaPresent);
  EXPECT_EQ(state.LinkSpeedDuplex, OXL_SPEED_DUPLEX_1000_FULL);
  EXPECT_EQ(state.LoopbackMode, OXL_LOOPBACK_MODE_MAC);
  EXPECT_EQ(state.MediaType, OXL_MEDIA_TYPE_FIBER);
  OXL_SPEED_DUPLEX caps = OXL_SPEED_DUPLEX_NONE;
  EXPECT_EQ(OxlGetLinkCapabilities(h, &caps), kNotImplemented);
  EXPECT_EQ(caps, OXL_SPEED_DUPLEX_10_FULL);
  // The layers start from a real value to show that the call clears them even though it returns
  // kNotImplemented. The capabilities above are likewise written, with 10_FULL, despite that
  // status.
  OXL_PHYSICAL_LAYER_TYPE layers = OXL_PHYSICAL_LAYER_TYPE_1000BASE_T;
  EXPECT_EQ(OxlGetSupportedPhysicalLayerType(h, &layers), kNotImplemented);
  EXPECT_EQ(layers, 0u);
  EXPECT_FALSE(OxlHasLinkChanged(h));
  OXL_LINK_SETTINGS settings{};
  ASSERT_EQ(OxlResetLink(h, &settings, &state), 0u);
  EXPECT_TRUE(f.firmware->received.empty());
  EXPECT_TRUE(f.port->phyConfigs.empty());
}

// Clause 45: the page is the MMD, the register its address, each bounded
// by five bits.
TEST_F(QfeLink, Clause45PhysAreReachedByPageAndRegister) {
  OXL_ADAPTER_HANDLE h = opened();
  ASSERT_NE(h, nullptr);
  // Type 9 makes the register calls use clause 45; the type has to be in the link record before
  // the first access.
  phyType(h, 9);
  sim::Phy& phy = *platform.pf0.phy;
  phy.setMmd(1, 5, 0x1234);
  phy.setMmd(31, 31, 0x4321);
  UINT16 value = 0;
  ASSERT_EQ(OxlReadPhyRegister16(h, 5, &value), 0u);  // page 1
  EXPECT_EQ(value, 0x1234u);
  ASSERT_EQ(OxlReadPhyRegister16Ex(h, 31, 31, &value), 0u);
  EXPECT_EQ(value, 0x4321u);
  ASSERT_EQ(OxlWritePhyRegister16Ex(h, 3, 7, 0xBEEF), 0u);
  EXPECT_EQ(phy.mmd(3, 7), 0xBEEFu);
  // The calls without a page use page 1 for writes as well as reads, so the value must turn up in
  // MMD 1, register 8.
  ASSERT_EQ(OxlWritePhyRegister16(h, 8, 0x0F0F), 0u);
  EXPECT_EQ(phy.mmd(1, 8), 0x0F0Fu);
  EXPECT_EQ(OxlReadPhyRegister16Ex(h, 31, 32, &value), 1u);
  EXPECT_EQ(OxlReadPhyRegister16Ex(h, 32, 31, &value), 1u);
  // Page and register may each be at most 31, the largest five-bit number. With 32 in either place
  // the call returns 1, for reads and writes alike.
  EXPECT_EQ(OxlWritePhyRegister16Ex(h, 1, 32, 0), 1u);
  // The first bus access must be the address cycle, here port 0, MMD 1, register 5: in clause 45
  // the register address is sent ahead of the data.
  const std::vector<std::string> seen = platform.pf0.phys->accessTexts();
  EXPECT_EQ(seen.front(), "a 0.1 = 0x5");
}

TEST_F(QfeLink, Clause22PhysTakeTheirRegistersDirectly) {
  OXL_ADAPTER_HANDLE h = opened();
  ASSERT_NE(h, nullptr);
  phyType(h, 18);  // 1000BASE-T
  UINT16 value = 0;
  ASSERT_EQ(OxlReadPhyRegister16(h, 2, &value), 0u);
  EXPECT_EQ(value, 0x5A40u);
  // Page 7 is passed on purpose. The write must land in register 4 of port 0 all the same, and the
  // bus record shows a single direct write with no address cycle.
  ASSERT_EQ(OxlWritePhyRegister16Ex(h, 7, 4, 0x0DE1), 0u);  // the page has no part
  EXPECT_EQ(platform.pf0.phy->value(0, 4), 0x0DE1u);
  EXPECT_EQ(platform.pf0.phys->accessTexts().back(), "w 0.4 = 0xde1");
  // A register of 32 or more would run into the port field.
  EXPECT_EQ(OxlReadPhyRegister16(h, 32, &value), 1u);
  EXPECT_EQ(OxlWritePhyRegister16(h, 33, 0), 1u);
  // Type 13 belongs to neither clause, so both directions return 1. The messages carry the names
  // of the Ex functions although the plain calls were made, because the plain calls pass through
  // them.
  phyType(h, 13);
  EXPECT_EQ(OxlReadPhyRegister16(h, 2, &value), 1u);
  EXPECT_EQ(OxlWritePhyRegister16(h, 2, 0), 1u);
  EXPECT_TRUE(logged("_OxlQfeReadPhyRegister16Ex: unidentified phy type."));
  EXPECT_TRUE(logged("_OxlQfeWritePhyRegister16Ex: unidentified phy type."));
}

// A command that never finishes reads nothing, and an MDIO port above 3
// is refused by both clauses.
TEST_F(QfeLink, MdioTimeoutsAndPortsAreReported) {
  OXL_ADAPTER_HANDLE h = opened();
  ASSERT_NE(h, nullptr);
  // The two types take the same checks through clause 45 and clause 22 in turn.
  for (UINT8 type : {UINT8{9}, UINT8{18}}) {
    phyType(h, type);
    platform.pf0.mdio->fail(sim::CommandFault::kNoReady, sim::CommandFaults::kEvery);
    // A recognisable start value shows that a timed-out read leaves the caller's variable
    // untouched.
    UINT16 value = 0x7777;
    EXPECT_EQ(OxlReadPhyRegister16(h, 2, &value), kTimeoutError) << int(type);
    EXPECT_EQ(value, 0x7777u);
    EXPECT_EQ(OxlWritePhyRegister16(h, 2, 1), kTimeoutError) << int(type);
    // A count of 0 takes the fault away, so that the failures below come from the port check and
    // not from another timeout.
    platform.pf0.mdio->fail(sim::CommandFault::kNoReady, 0);
    hw(h).func_caps.mdio_port_num = 4;
    EXPECT_EQ(OxlReadPhyRegister16(h, 2, &value), 1u) << int(type);
    EXPECT_EQ(OxlWritePhyRegister16(h, 2, 1), 1u) << int(type);
    // The port is put back for the next round, whose timeout checks need a port that is accepted.
    hw(h).func_caps.mdio_port_num = 0;
  }
}

// The start puts the MAC and broadcast filters on the main VSI and the stop
// takes them off; promiscuous flags and the VLAN range go the same way.
TEST_F(QfeLink, TheFirmwareKeepsTheVsisFilters) {
  OXL_ADAPTER_HANDLE h = opened(QFE_INIT_FULL | QFE_INIT_SHADOW_RAM);
  ASSERT_NE(h, nullptr);
  UINT8 mac[6] = {};
  ASSERT_EQ(OxlReadAdapterMacAddress(h, mac), 0u);
  EXPECT_EQ(std::vector<UINT8>(mac, mac + 6), (std::vector<UINT8>{0x02, 0, 0, 0, 0, 0x01}));
  ASSERT_EQ(OxlStartAdapter(h), 0u);
  // 512 is the number of the main VSI. This is a reference into the port's table, and two filters
  // are expected in it after the start: the adapter's own address first, then broadcast.
  const auto& filters = port().macFilters[512];
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters.begin()->mac, port().mac);
  EXPECT_EQ(filters.begin()->flags, 5u);

  // Combining two enumerators gives an integer, which C++ does not convert back to the enumeration
  // without a cast.
  ASSERT_EQ(OxlSetPromiscuousMode(h, static_cast<OXL_PROMISCUOUS_MODE>(OXL_PROMISCUOUS_MODE_MPE |
                                                                        OXL_PROMISCUOUS_MODE_BAM)),
            0u);
  EXPECT_EQ(port().promiscuous[0], 0x1u | 0x4u);
  // Each call replaces the whole set of flags: after 0x5 from the call before, only 0x2 may
  // remain.
  ASSERT_EQ(OxlSetPromiscuousMode(h, OXL_PROMISCUOUS_MODE_UPE), 0u);
  EXPECT_EQ(port().promiscuous[0], 0x2u);
  ASSERT_EQ(OxlSetupVlanFiltering(h, TRUE), 0u);
  EXPECT_EQ(port().vlans[512].size(), 127u);
  EXPECT_TRUE(qfe(h).VlanRangeEnabled);
  EXPECT_FALSE(OxlIsVlanIdEnabled(h, 5));
  ASSERT_EQ(OxlSetupVlanFiltering(h, FALSE), 0u);
  EXPECT_TRUE(port().vlans[512].empty());
  EXPECT_FALSE(qfe(h).VlanRangeEnabled);
  EXPECT_EQ(OxlSetStoreBadPacket(h, TRUE), 0u);

  // Turning VLAN filtering on needs both 0x0253 and 0x0252. They are refused one at a time, and
  // each must fail the call with its own message.
  firmware().behave(0x0253, answering(14));
  EXPECT_EQ(OxlSetupVlanFiltering(h, TRUE), kAqFailed);
  EXPECT_TRUE(logged("Unable to disable VLAN tagging"));
  firmware().clearBehaviours();
  firmware().behave(0x0252, answering(14));
  EXPECT_EQ(OxlSetupVlanFiltering(h, TRUE), kAqFailed);
  EXPECT_TRUE(logged("Unable to enable VLAN tagging"));
  firmware().clearBehaviours();
  firmware().behave(0x0254, answering(14));
  EXPECT_EQ(OxlSetPromiscuousMode(h, OXL_PROMISCUOUS_MODE_BAM), kAqFailed);
  firmware().clearBehaviours();
  // A refused MAC address read is reported as a hardware failure, unlike the VLAN and promiscuous
  // calls, which return kAqFailed.
  firmware().behave(0x0106, answering(14));
  EXPECT_EQ(OxlReadAdapterMacAddress(h, mac), kHardwareFailure);
  firmware().clearBehaviours();

  // The stop must remove both filters that the start added, leaving the main VSI with none.
  ASSERT_EQ(OxlStopAdapter(h), 0u);
  EXPECT_TRUE(port().macFilters[512].empty());
}

}  // namespace
}  // namespace oxltest
