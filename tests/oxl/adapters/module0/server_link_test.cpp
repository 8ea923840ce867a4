// Module 0's link operations on the server family: link reset and state,
// link modes, capabilities, pause time, the PHY reset under a block and the
// EECD width before detection.
#include "oxl/adapters/module0/gxm_link.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_link_mode.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {
namespace {

using ServerFamily = GxnOneTest;

// Resets the link first without a partner, then with one, then with settings passed in, each step
// building on the state the last one left.
TEST_F(ServerFamily, ResetLinkReappliesTheSettingsAndReportsNoLink) {
  sim::GxnOptions o = gxnOf(gxn_qebd);
  o.phyId = 0x01410CC0;
  o.phyResetNs = 0;  // done within the commit's microsecond, so the advertisement stays
  OXL_ADAPTER_HANDLE handle = openWith(o, 0x18000000);
  UINT32 id = 0;
  ASSERT_EQ(OxlGetPhyId(handle, &id), 0u);
  EXPECT_EQ(OxlResetLink(handle, nullptr, nullptr), OxlCodeValue(OXL_CODE_NO_LINK));
  d.phy->connect();
  EXPECT_EQ(OxlResetLink(handle, nullptr, nullptr), 0u);
  OXL_LINK_SETTINGS settings{};
  EXPECT_EQ(OxlGetLinkSettings(handle, &settings), 0u);
  hwOf(handle)->fc.requested_mode = gxn_fc_full;
  settings.LoopbackMode = OXL_LOOPBACK_MODE_INVALID;
  settings.AutoNegAdvertisedFlowControl = OXL_FLOW_CONTROL_FULL;
  OXL_LINK_STATE state{};
  state.Size = sizeof state;
  EXPECT_EQ(OxlResetLink(handle, &settings, &state), 0u);
  EXPECT_EQ(settings.LoopbackMode, OXL_LOOPBACK_MODE_NONE);  // 0xFFFF comes back as none
  EXPECT_TRUE(state.LinkEstablished);
  EXPECT_EQ(state.LinkSpeedDuplex, OXL_SPEED_DUPLEX_1000_FULL);
  EXPECT_EQ(state.LinkFlowControl, OXL_FLOW_CONTROL_FULL);  // both sides advertise pause
  EXPECT_EQ(OxlResetLink(nullptr, nullptr, nullptr), OxlCodeValue(OXL_CODE_INVALID_ADAPTER_HANDLE));
  // A link set-up that fails is a failed reset, though the old link still shows.
  hwOf(handle)->phy.type = gxn_phy_none;
  // The PHY type is not put back, so a step added after this one would run on the changed state.
  EXPECT_EQ(OxlResetLink(handle, nullptr, nullptr), OxlCodeValue(OXL_CODE_ADAPTER_RESET_FAILED));
}

TEST_F(ServerFamily, LinkModesPerTypeAreWrittenByteForByte) {
  struct Case {
    const char* what;
    unsigned type;
    UINT32 mode;
    OXL_STATUS status;
    UINT32 ctrlExt;  // bits 22-23 after
    UINT32 ctrlSet;  // device control bits set by the mode
  };
  const Case cases[] = {
      {"SerDes on 60 writes the copper value", gxn_qeba, 4, 0, 0, 0},
      {"SGMII on 60", gxn_qeba, 3, 0, 2, 0},
      {"1000BASE-KX below 64", gxn_qebb, 5, OXL_BAD_PARAMETER, 0, 0},
      {"SerDes on 64", gxn_qebc, 4, 0, 3, 0x80},
      {"1000BASE-KX on 65", gxn_qebd, 5, 0, 1, 0xA40},
      {"copper on 67", gxn_qebe, 2, 0, 0, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    sim::GxnDevice dev = addGxn(gxnAt(i, c.type));
    // The library starts once, after the first device; the later ones are added while it runs.
    if (i == 0) {
      ASSERT_EQ(startIn(Mode::Driverless), 0u);
    }
    OXL_ADAPTER_HANDLE handle = openGxn(dev);
    ASSERT_NE(handle, nullptr);
    sim::NicRegisters& r = *dev.adapter.registers;
    // This puts 1 in bits 22-23, so rows expecting 0, 2 or 3 show a change. The 1000BASE-KX row on
    // qebd expects the 1 that is already there, and the control bits, cleared on the next line,
    // show that the mode was applied.
    r.set(GXN_CTRL_EXT, 0x00400000);  // 1000BASE-KX before
    r.set(GXN_CTRL, 0);
    const uint64_t writes = r.writes(GXN_CTRL_EXT);
    EXPECT_EQ(_OxlGxmSetLinkMode(handle, c.mode), c.status);
    if (c.status != 0) {
      // A refused mode must leave the register alone, and the write count would show even a write
      // of the same value.
      EXPECT_EQ(r.writes(GXN_CTRL_EXT), writes);
      continue;
    }
    EXPECT_EQ((r.value(GXN_CTRL_EXT) >> 22) & 0x3, c.ctrlExt);
    EXPECT_EQ(r.value(GXN_CTRL) & c.ctrlSet, c.ctrlSet);
  }
  UINT32 count = 0;
  OXL_LINK_MODE modes[4] = {};
  // Position 8 is clear of the six used in the loop. With count at 0 there is no room for a single
  // mode, so the call refuses and puts the number it has, 3, into count.
  EXPECT_EQ(_OxlGxmGetSupportedLinkMode(hwOf(openGxn(addGxn(gxnAt(8, gxn_qebb))))->back, modes, &count),
            OxlCodeValue(OXL_CODE_NOT_ENOUGH_SPACE));
  EXPECT_EQ(count, 3u);
  OXL_ADAPTER_HANDLE qebc = openGxn(addGxn(gxnAt(9, gxn_qebc)));
  count = 4;
  EXPECT_EQ(_OxlGxmGetSupportedLinkMode(qebc, modes, &count), 0u);
  // qebc has one mode more than the three of qebb, and 1000BASE-KX comes fourth in its list.
  EXPECT_STREQ(OxlGetLinkModeString(modes[3]), "1000BASE-KX");
  EXPECT_STREQ(OxlGetLinkModeString(_OxlGxmGetLinkMode(qebc)), "Copper");
}

TEST_F(ServerFamily, CapabilitiesPauseTimeAndThePhyResetUnderABlock) {
  OXL_ADAPTER_HANDLE handle = openWith(gxnOf(gxn_qebd), 0x18000000);
  UINT32 id = 0;
  ASSERT_EQ(OxlGetPhyId(handle, &id), 0u);
  gxn_hw* hw = hwOf(handle);
  OXL_SPEED_DUPLEX capabilities = OXL_SPEED_DUPLEX_NONE;
  EXPECT_EQ(OxlGetLinkCapabilities(handle, &capabilities), 0u);
  // This and the 0x0F expected below for gxn_phy_qygb differ only in bit 5, 0x20.
  EXPECT_EQ(capabilities, static_cast<OXL_SPEED_DUPLEX>(0x2F));
  hw->phy.type = gxn_phy_qygb;
  EXPECT_EQ(OxlGetLinkCapabilities(handle, &capabilities), 0u);
  EXPECT_EQ(capabilities, static_cast<OXL_SPEED_DUPLEX>(0x0F));
  hw->phy.type = gxn_phy_m88;
  // Both flags are set by hand to reach the answer of a single speed, and cleared again afterwards
  // because the steps below use the same hw.
  hw->dev_spec._Qeba.sgmii_active = true;
  hw->dev_spec._Qeba.eth_flags.fxn_base_fx = 1;
  EXPECT_EQ(OxlGetLinkCapabilities(handle, &capabilities), 0u);
  EXPECT_EQ(capabilities, OXL_SPEED_DUPLEX_100_FULL);
  hw->dev_spec._Qeba.sgmii_active = false;
  hw->dev_spec._Qeba.eth_flags.fxn_base_fx = 0;

  EXPECT_EQ(OxlSetFlowControlPauseTime(handle, 0x1234), 0u);
  EXPECT_EQ(hw->fc.pause_time, 0x1234);
  // The register gets a value other than the 0x1234 set above, so the answer 0x0680 must come from
  // the register and not from hw->fc.pause_time.
  regs().set(GXN_FCTTV, 0x0680);
  UINT32 pause = 0;
  EXPECT_EQ(OxlGetFlowControlPauseTime(handle, &pause), 0u);
  EXPECT_EQ(pause, 0x0680u);

  // A blocked PHY reset is skipped and answers success; the line is not pulsed.
  regs().set(GXN_MANC, 1u << 18);
  // A skipped reset and a performed one both answer 0, so only the simulator's count tells them
  // apart.
  const unsigned resets = d.server->phyResets;
  EXPECT_EQ(OxlResetPhy(handle), 0u);
  EXPECT_EQ(d.server->phyResets, resets);
  regs().set(GXN_MANC, 0);
  EXPECT_EQ(OxlResetPhy(handle), 0u);
  EXPECT_EQ(d.server->phyResets, resets + 1);
  hw->phy.id = 0;
  // A PHY identifier of 0 is refused with the bad-handle status, although the handle is the one
  // used above.
  EXPECT_EQ(OxlResetPhy(handle), OxlCodeValue(OXL_CODE_INVALID_ADAPTER_HANDLE));
}

TEST_F(ServerFamily, TheEecdWidthIsLeftAloneUntilThePartIsDetected) {
  OXL_ADAPTER_HANDLE handle = openWith(gxnOf(gxn_qebd));
  regs().set(GXN_EECD, regs().value(GXN_EECD) | 1u << 15);  // an 8-bit part's field
  const uint64_t writes = regs().writes(GXN_EECD);
  EXPECT_EQ(_OxlGxmUpdateEepromRegister(handle), 0u);
  EXPECT_EQ(regs().writes(GXN_EECD), writes);
  // Once the part counts as detected, its 16 address bits disagree with the 8-bit field planted
  // above, and one write follows.
  handle->EepromInfo.Detected = TRUE;
  handle->EepromInfo.AddressBits = 16;
  EXPECT_EQ(_OxlGxmUpdateEepromRegister(handle), 0u);
  EXPECT_EQ(regs().writes(GXN_EECD), writes + 1);
}

}  // namespace
}  // namespace oxltest
