// PHY access through the MDI control register, the link reset with each
// loopback, forced and autonegotiated mode as the PHY's registers and the
// configure map show it, the link state, LED and link-change bit.
#include "tests/oxl/adapters/module1/fxn_fixture.h"

namespace oxltest {
namespace {

constexpr UINT16 kLoopbackBit = 0x4000;
constexpr UINT16 kAutonegBit = 0x1000;
constexpr UINT16 kRestartBit = 0x0200;
constexpr UINT16 kPauseBit = 0x0400;
constexpr UINT8 kFullDuplexForce = 0x40;
constexpr UINT8 kFlowBits = 0x1C;  // FcDisable, FcRestop, FcRestart
constexpr OXL_STATUS kNoLink = code(OXL_CODE_NO_LINK);

struct LinkCase {
  const char* name;
  BOOLEAN autoneg;
  OXL_FLOW_CONTROL flow;
  OXL_SPEED_DUPLEX forced;
  OXL_LOOPBACK_MODE loopback;
  UINT8 loopbackField;  // configure byte 10 bits 7:6
  UINT8 byte19;         // bits 2-4 and 6 of configure byte 19
  UINT16 controlSet;    // PHY control bits that must be set
  UINT16 controlClear;  // and clear
  bool pause;           // the advertisement's pause bit
  bool restart;         // autonegotiation restarted
  OXL_STATUS status;    // the pause modes wait for nothing, so the reset PHY has no link yet
};

// Autonegotiation restarts only for flow control none.
const LinkCase kLinkCases[] = {
    {"LoopbackNone", TRUE, OXL_FLOW_CONTROL_NONE, OXL_SPEED_DUPLEX_INVALID, OXL_LOOPBACK_MODE_NONE, 0, 0x04,
     kAutonegBit, kLoopbackBit, false, true, 0},
    {"MacLoopback", TRUE, OXL_FLOW_CONTROL_NONE, OXL_SPEED_DUPLEX_INVALID, OXL_LOOPBACK_MODE_MAC, 1, 0x00, 0, 0,
     false, false, 0},
    {"PhyLoopback", TRUE, OXL_FLOW_CONTROL_NONE, OXL_SPEED_DUPLEX_INVALID, OXL_LOOPBACK_MODE_PHY, 3, 0x40,
     kLoopbackBit, 0, false, false, 0},
    {"ExternalLoopback", TRUE, OXL_FLOW_CONTROL_NONE, OXL_SPEED_DUPLEX_INVALID, OXL_LOOPBACK_MODE_EXTERNAL, 0, 0x00,
     kAutonegBit, kLoopbackBit, false, true, 0},
    {"Forced100Full", FALSE, OXL_FLOW_CONTROL_NONE, OXL_SPEED_DUPLEX_100_FULL, OXL_LOOPBACK_MODE_INVALID, 0, 0x40,
     0x2100, 0x5000, false, false, 0},
    {"Forced10Half", FALSE, OXL_FLOW_CONTROL_NONE, OXL_SPEED_DUPLEX_10_HALF, OXL_LOOPBACK_MODE_INVALID, 0, 0x00, 0,
     0x7100, false, false, 0},
    {"AutonegNoPause", TRUE, OXL_FLOW_CONTROL_NONE, OXL_SPEED_DUPLEX_INVALID, OXL_LOOPBACK_MODE_INVALID, 0, 0x04,
     kAutonegBit, kLoopbackBit, false, true, 0},
    {"AutonegRxPause", TRUE, OXL_FLOW_CONTROL_RX_PAUSE, OXL_SPEED_DUPLEX_INVALID, OXL_LOOPBACK_MODE_INVALID, 0, 0x0C,
     kAutonegBit, 0, true, false, kNoLink},
    {"AutonegTxPause", TRUE, OXL_FLOW_CONTROL_TX_PAUSE, OXL_SPEED_DUPLEX_INVALID, OXL_LOOPBACK_MODE_INVALID, 0, 0x00,
     kAutonegBit, 0, true, false, kNoLink},
    {"AutonegFullPause", TRUE, OXL_FLOW_CONTROL_FULL, OXL_SPEED_DUPLEX_INVALID, OXL_LOOPBACK_MODE_INVALID, 0, 0x18,
     kAutonegBit, 0, true, false, kNoLink},
};

class FxnLinkCase : public FxnCaseTest<LinkCase> {};

TEST_P(FxnLinkCase, EachModeShowsInThePhyAndTheConfigureMap) {
  const LinkCase& c = GetParam();
  const sim::FxnAdapter a = build();
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  OXL_ADAPTER_HANDLE h = started(a);
  ASSERT_NE(h, nullptr);
  OXL_LINK_SETTINGS s{};
  ASSERT_EQ(OxlGetLinkSettings(h, &s), 0u);
  s.AutoNegEnabled = c.autoneg;
  s.AutoNegAdvertisedFlowControl = c.flow;
  s.ForcedSpeedDuplex = c.forced;
  s.LoopbackMode = c.loopback;
  s.WaitForAutoNegToComplete = TRUE;
  OXL_LINK_STATE state{};
  EXPECT_EQ(OxlResetLink(h, &s, &state), c.status);
  EXPECT_EQ(state.LinkEstablished, c.status == 0 ? TRUE : FALSE);
  settle();
  const UINT8* sent = a.mac->configuration.data();
  EXPECT_EQ(sent[10] >> 6, c.loopbackField);
  EXPECT_EQ(sent[19] & (kFlowBits | kFullDuplexForce), c.byte19);
  const UINT16 control = a.phy->value(0, 0);
  EXPECT_EQ(control & c.controlSet, c.controlSet);
  EXPECT_EQ(control & c.controlClear, 0);
  if (c.loopback == OXL_LOOPBACK_MODE_INVALID && c.autoneg) {
    EXPECT_EQ((a.phy->value(0, 4) & kPauseBit) != 0, c.pause);
  }
  bool restarted = false;
  for (const sim::MdioAccess& access : a.bus->accesses)
    restarted |= access.kind == sim::MdioAccess::kWrite22 && access.reg == 0 && (access.value & kRestartBit) != 0;
  EXPECT_EQ(restarted, c.restart);
  if (c.loopback == OXL_LOOPBACK_MODE_NONE) {
    // The caller's record comes back "not set"; the adapter's keeps none.
    EXPECT_EQ(s.LoopbackMode, OXL_LOOPBACK_MODE_INVALID);
    OXL_LINK_SETTINGS kept{};
    EXPECT_EQ(OxlGetLinkSettings(h, &kept), 0u);
    EXPECT_EQ(kept.LoopbackMode, OXL_LOOPBACK_MODE_NONE);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, FxnLinkCase, testing::ValuesIn(kLinkCases), caseName<LinkCase>);

class FxnLinkReset : public FxnTest {};

TEST_P(FxnLinkReset, WithoutARecordTheAdaptersOwnSettingsComeBackNotSetAndNoPartnerMeansNoLink) {
  sim::FxnOptions o = sim::fxnDiscrete(8);
  o.linkPartner = false;
  const sim::FxnAdapter a = build(o);
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = started(a);
  ASSERT_NE(h, nullptr);
  h->LinkSettings.LoopbackMode = OXL_LOOPBACK_MODE_NONE;
  EXPECT_EQ(OxlResetLink(h, nullptr, nullptr), code(OXL_CODE_NO_LINK));
  EXPECT_EQ(h->LinkSettings.LoopbackMode, OXL_LOOPBACK_MODE_INVALID);
}

INSTANTIATE_TEST_SUITE_P(Modes, FxnLinkReset, FXN_DRIVER_MODES);

// The hardware reset sets MDI-X from EEPROM word 3 bit 7, on MACs past
// revision 14 only.
struct MdiXCase {
  const char* name;
  UINT8 revision;
  UINT16 word3;
  bool written;
  UINT16 bit;  // register 28 bit 7 afterwards
};

class FxnMdiX : public FxnCaseTest<MdiXCase> {};

TEST_P(FxnMdiX, TheHardwareResetTakesMdiXFromTheEeprom) {
  const MdiXCase& c = GetParam();
  sim::FxnOptions o = sim::fxnDiscrete(c.revision);
  o.eeprom = {kAddressWords[0], kAddressWords[1], kAddressWords[2], c.word3};
  const sim::FxnAdapter a = build(o);
  ASSERT_EQ(startIn(Mode::Driverless), 0u);
  OXL_ADAPTER_HANDLE h = openFxn(a, kEeprom);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(OxlFxmHardwareReset(h), 0u);
  settle();
  bool written = false;
  for (const sim::MdioAccess& access : a.bus->accesses)
    written |= access.kind == sim::MdioAccess::kWrite22 && access.reg == 28;
  EXPECT_EQ(written, c.written);
  EXPECT_EQ(a.phy->value(0, 28) & 0x0080, c.bit);
}

INSTANTIATE_TEST_SUITE_P(Revisions, FxnMdiX,
                         testing::Values(MdiXCase{"EnabledPastRevision14", 15, 0x0080, true, 0x0080},
                                         MdiXCase{"DisabledPastRevision14", 15, 0x0000, true, 0},
                                         MdiXCase{"Revision14LeavesItAlone", 14, 0x0080, false, 0}),
                         caseName<MdiXCase>);

class FxnPhy : public FxnTest {};

// On the integrated PHY the link and its resolution are in register 17.
TEST_P(FxnPhy, TheLinkStateReadsTheResolutionOnlyWhenAutonegotiating) {
  sim::FxnOptions integrated = sim::fxnDiscrete(9);
  integrated.phyId = FXN_PHY_ID_INTEGRATED_A;
  integrated.integratedPhy = true;
  const sim::FxnAdapter a = build(integrated);
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = openFxn(a, kEeprom);
  ASSERT_NE(h, nullptr);
  h->LinkSettings.AutoNegEnabled = TRUE;
  fxn(h)->LoopbackMode = OXL_LOOPBACK_MODE_NONE;
  OXL_LINK_STATE state{};
  EXPECT_EQ(OxlGetLinkState(h, &state), 0u);
  EXPECT_TRUE(state.LinkEstablished);
  EXPECT_EQ(state.LinkSpeedDuplex, OXL_SPEED_DUPLEX_100_FULL);  // the partner's best
  EXPECT_EQ(state.MediaType, OXL_MEDIA_TYPE_COPPER);
  // Forced: the settings' value, without the resolution registers.
  h->LinkSettings.AutoNegEnabled = FALSE;
  h->LinkSettings.ForcedSpeedDuplex = OXL_SPEED_DUPLEX_10_FULL;
  const size_t before = a.bus->accesses.size();
  EXPECT_EQ(OxlGetLinkState(h, &state), 0u);
  EXPECT_EQ(state.LinkSpeedDuplex, OXL_SPEED_DUPLEX_10_FULL);
  size_t resolutionReads = 0;
  for (size_t i = before; i < a.bus->accesses.size(); ++i) resolutionReads += a.bus->accesses[i].reg == 17;
  EXPECT_EQ(resolutionReads, 1u);  // the link bit only
  // A loopback mode the query does not know: no link reported.
  fxn(h)->LoopbackMode = OXL_LOOPBACK_MODE_MAC;
  EXPECT_EQ(OxlGetLinkState(h, &state), code(OXL_CODE_NO_LINK));
  EXPECT_EQ(state.LoopbackMode, OXL_LOOPBACK_MODE_MAC);
  // Its LED is register 25.
  EXPECT_EQ(OxlToggleAdapterLed(h, TRUE), 0u);
  EXPECT_EQ(a.phy->value(0, 25), 0x55);
  EXPECT_EQ(OxlToggleAdapterLed(h, FALSE), 0u);
  EXPECT_EQ(a.phy->value(0, 25), 0);
  EXPECT_EQ(_OxlFxmLedOffValue(h), 5u);
}

TEST_P(FxnPhy, TheFiberCardsPhyIsAtAddressZeroAndDoes100FullOnly) {
  const sim::FxnAdapter fiber = build(sim::fxnFiber());
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = openFxn(fiber, kEeprom);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(OxlGetMediaType(h), OXL_MEDIA_TYPE_FIBER);
  EXPECT_EQ(_OxlFxmGetPhyAddress(h), 0u);
  OXL_SPEED_DUPLEX caps{};
  EXPECT_EQ(OxlGetLinkCapabilities(h, &caps), 0u);
  EXPECT_EQ(caps, OXL_SPEED_DUPLEX_100_FULL);
  UINT32 id = 0;
  EXPECT_EQ(OxlGetPhyId(h, &id), 0u);
  EXPECT_EQ(id, FXN_PHY_ID_PLAIN);
  // The fiber set-up: bit 7 set and bit 6 cleared in register 19.
  OXL_LINK_SETTINGS s = h->LinkSettings;
  EXPECT_EQ(OxlFxmSetupLink(h, &s), 0u);
  EXPECT_EQ(s.ForcedSpeedDuplex, OXL_SPEED_DUPLEX_100_FULL);
  bool fiberMode = false;
  for (const sim::MdioAccess& access : fiber.bus->accesses)
    fiberMode |= access.kind == sim::MdioAccess::kWrite22 && access.reg == 19 && (access.value & 0xC0) == 0x80;
  EXPECT_TRUE(fiberMode);
  for (const sim::MdioAccess& access : fiber.bus->accesses) EXPECT_EQ(access.phy, 0);
}

TEST_P(FxnPhy, TheLedTheLinkChangeBitAndAnMdiTimeOut) {
  const sim::FxnAdapter older = build(sim::fxnDiscrete(7));
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = openFxn(older, kEeprom);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(OxlToggleAdapterLed(h, TRUE), 0u);
  EXPECT_EQ(older.phy->value(0, 27), 4);
  EXPECT_EQ(OxlToggleAdapterLed(h, FALSE), 0u);
  EXPECT_EQ(older.phy->value(0, 27), 7);  // the older MACs' off value

  EXPECT_FALSE(OxlHasLinkChanged(h));
  older.mac->linkChanged();
  EXPECT_TRUE(OxlHasLinkChanged(h));
  EXPECT_FALSE(OxlHasLinkChanged(h));  // written back, cleared

  // A PHY transaction that never ends used to answer 0 with stale data.
  older.mdi->fail(sim::CommandFault::kNoReady, sim::CommandFaults::kEvery);
  expectNoViolations = false;
  UINT16 value = 0;
  EXPECT_EQ(OxlReadPhyRegister16(h, 2, &value), code(OXL_CODE_TIMEOUT_ERROR));
  EXPECT_EQ(OxlWritePhyRegister16(h, 4, 0x01E1), code(OXL_CODE_TIMEOUT_ERROR));
  // So did the id, made of the two stale words.
  UINT32 id = 0xAAAA;
  EXPECT_EQ(OxlGetPhyId(h, &id), code(OXL_CODE_TIMEOUT_ERROR));
  EXPECT_EQ(id, 0xAAAAu);
}

// The register number went into the MDI word cut to five bits, so a register
// above 31, or any page of the Ex forms, landed on registers 0-31: a write
// meant for page 1 register 0 reset the PHY.
TEST_P(FxnPhy, ARegisterAbove31IsRefusedBeforeAnyMdiTransaction) {
  const sim::FxnAdapter a = build();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = openFxn(a, kEeprom);
  ASSERT_NE(h, nullptr);
  const UINT16 control = a.phy->value(0, 0);
  const unsigned commands = a.mdi->commands;
  UINT16 value = 0xAAAA;
  EXPECT_EQ(OxlWritePhyRegister16(h, 32, 0x8000), OXL_BAD_PARAMETER);
  EXPECT_EQ(OxlWritePhyRegister16Ex(h, 1, 0, 0x8000), OXL_BAD_PARAMETER);
  EXPECT_EQ(OxlReadPhyRegister16(h, 33, &value), OXL_BAD_PARAMETER);
  EXPECT_EQ(OxlReadPhyRegister16Ex(h, 1, 2, &value), OXL_BAD_PARAMETER);
  EXPECT_EQ(value, 0xAAAA);
  EXPECT_EQ(a.mdi->commands, commands);
  EXPECT_EQ(a.phy->value(0, 0), control);
  // Page 0 is the PHY's only one.
  EXPECT_EQ(OxlReadPhyRegister16Ex(h, 0, 2, &value), 0u);
  EXPECT_EQ(value, a.phy->value(0, 2));
}

INSTANTIATE_TEST_SUITE_P(Modes, FxnPhy, OXL_ALL_MODES);

}  // namespace
}  // namespace oxltest
