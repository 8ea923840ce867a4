// The server family's media detection, SW_FW_SYNC in virtual time, its NVM
// (per-function checksums, the part number through the API) and the
// dual-media swap.
#include <string>
#include <vector>

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_nvm.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/adapters/module0/gxn/gxn_qeba.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {
namespace {

using ServerFamily = GxnOneTest;

// The media type is determined during the open, so each case describes a function, opens it and
// looks at the resulting state. The link mode is the two-bit field at bits 22 and 23 of
// GXN_CTRL_EXT, and the last column shows whether detection rewrote it.
TEST_F(ServerFamily, MediaFollowsTheLinkModeAndTheModule) {
  struct Case {
    const char* what;
    UINT32 linkMode;
    bool mdio;
    std::optional<sim::SfpIdentity> sfp;
    gxn_media_type media;
    bool sgmii;
    bool plugged;
    UINT32 linkModeAfter;
  };
  auto module = [](uint8_t identifier, uint8_t compliance) {
    sim::SfpIdentity s;
    s.identifier = identifier;
    s.ethernetCompliance = compliance;
    return std::optional<sim::SfpIdentity>(s);
  };
  // The copper module traced: mode 3 says SerDes, but compliance 0x08 marks 1000BASE-T, so the
  // media becomes copper, SGMII is switched on and the mode is rewritten to 2. Compliance 0x01
  // counts only with an accepted identifier: with 3 the module is plugged, with 1 it is not. An
  // accepted module of unknown compliance stays plugged and falls back to internal SerDes.
  const Case cases[] = {
      {"copper", 0, false, std::nullopt, gxn_media_type_copper, false, false, 0},
      {"1000BASE-KX", 1, false, std::nullopt, gxn_media_type_internal_serdes, false, false, 1},
      {"SGMII over MDIO", 2, true, std::nullopt, gxn_media_type_copper, true, false, 2},
      {"SFP 1000BASE-SX", 3, false, module(3, 0x01), gxn_media_type_internal_serdes, false, true, 3},
      {"SFP 1000BASE-T in SerDes mode", 3, false, module(3, 0x08), gxn_media_type_copper, true, true, 2},
      {"SFP 100BASE-FX keeps the mode", 2, false, module(2, 0x20), gxn_media_type_internal_serdes, true, true, 2},
      {"SFP of another identifier", 3, false, module(1, 0x01), gxn_media_type_internal_serdes, false, false, 3},
      {"SFP unrecognised", 3, false, module(3, 0x00), gxn_media_type_internal_serdes, false, true, 3},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    sim::GxnOptions o = gxnAt(i, gxn_qebd);
    o.server.linkMode = c.linkMode;
    // Bit 31 selects external MDIO. In mode 2 it makes the function copper without a module being
    // asked.
    o.server.mdicnfg = c.mdio ? 0x80000000u : 0;
    o.sfp = c.sfp;
    sim::GxnDevice dev = addGxn(o);
    // The start needs a function to be present, so it follows the first addGxn. The later
    // functions join the running library.
    if (i == 0) {
      ASSERT_EQ(startIn(Mode::Driverless), 0u);
    }
    OXL_ADAPTER_HANDLE handle = openGxn(dev);
    ASSERT_NE(handle, nullptr);
    gxn_hw* hw = hwOf(handle);
    EXPECT_EQ(hw->phy.media_type, c.media);
    EXPECT_EQ(hw->dev_spec._Qeba.sgmii_active, c.sgmii);
    EXPECT_EQ(hw->dev_spec._Qeba.module_plugged, c.plugged);
    const UINT32 ctrlExt = dev.adapter.registers->value(GXN_CTRL_EXT);
    EXPECT_EQ((ctrlExt >> 22) & 0x3, c.linkModeAfter);
    // Bit 7 must be clear after detection in each case, whether or not a module was looked at.
    EXPECT_EQ(ctrlExt & 0x80, 0u);
  }
}

TEST_F(ServerFamily, ASilentModuleIsTriedThreeTimesAHundredMillisecondsApart) {
  sim::GxnOptions o = gxnOf(gxn_qebd);
  o.server.linkMode = 3;  // no module plugged: nothing answers
  OXL_ADAPTER_HANDLE handle = openWith(o);
  gxn_hw* hw = hwOf(handle);
  // Sets bit 7 beforehand, so that finding it clear at the end is the work of the detection called
  // here and not left over from the open.
  regs().set(GXN_CTRL_EXT, regs().value(GXN_CTRL_EXT) | 0x80);
  const uint64_t before = now();
  EXPECT_NE(gxn_get_media_type_qeba(hw), GXN_SUCCESS);
  // Three tries with 100 ms each make 300 ms. The upper limit of 400 ms rules out a fourth.
  EXPECT_GE(now() - before, 300 * sim::kMillisecond);
  EXPECT_LT(now() - before, 400 * sim::kMillisecond);
  // The media type still gets a usable value although the call reports an error.
  EXPECT_EQ(hw->phy.media_type, gxn_media_type_internal_serdes);
  EXPECT_EQ(regs().value(GXN_CTRL_EXT) & 0x80, 0u);       // restored with bit 7 clear
  EXPECT_EQ(regs().value(GXN_CTRL_EXT) & 0x02000000, 0u);  // the I2C enable as before
}

TEST_F(ServerFamily, SwFwSyncWaitsForTheFirmwareAndGivesUpAfterTwoHundredTries) {
  OXL_ADAPTER_HANDLE handle = openWith(gxnOf(gxn_qebd));
  gxn_hw* hw = hwOf(handle);
  // The software semaphore takes its poll limit from word_size, so a fixed value keeps the waiting
  // times predictable.
  hw->nvm.word_size = 64;
  sim::SwFwSync& sync = d.server->swFwSync();
  // The firmware holds the PHY of function 0 for 20 ms: software waits though its own bit is free.
  sync.firmwareHolds({now(), 20 * sim::kMillisecond, GXN_SWFW_PHY0_SM});
  machine.clock().advanceBy(sim::kMicrosecond);
  uint64_t before = now();
  EXPECT_EQ(gxn_acquire_swfw_sync_qeba(hw, GXN_SWFW_PHY0_SM), GXN_SUCCESS);
  // The firmware's hold lasts 20 ms and the tries are 5 ms apart. The limit of 15 ms leaves one
  // step of room and still proves that the acquire waited.
  EXPECT_GE(now() - before, 15 * sim::kMillisecond);
  // The simulated register counts claims made while the firmware held the same resource.
  // Software's own bit being free is not enough to claim it.
  EXPECT_EQ(sync.claimsOverFirmware, 0u);
  gxn_release_swfw_sync_qeba(hw, GXN_SWFW_PHY0_SM);
  EXPECT_EQ(sync.software(), 0u);

  // Held for good: 200 tries 5 ms apart, nothing written.
  sync.firmwareHolds({now(), sim::FirmwareHold::kForever, GXN_SWFW_EEP_SM});
  machine.clock().advanceBy(sim::kMicrosecond);
  const uint64_t writes = regs().writes(GXN_SW_FW_SYNC);
  before = now();
  EXPECT_EQ(gxn_acquire_swfw_sync_qeba(hw, GXN_SWFW_EEP_SM), GXN_ERR_SWFW_SYNC);
  EXPECT_GE(now() - before, 200 * 5 * sim::kMillisecond);
  // The giving-up acquire, 200 times 5 ms or one second long, must not have touched the register,
  // or a software bit could be left behind that nobody releases.
  EXPECT_EQ(regs().writes(GXN_SW_FW_SYNC), writes);
}

TEST_F(ServerFamily, AStuckSoftwareSemaphoreFailsTheAcquireAndEndsTheRelease) {
  OXL_ADAPTER_HANDLE handle = openWith(gxnOf(gxn_qebd));
  gxn_hw* hw = hwOf(handle);
  hw->nvm.word_size = 64;
  // From here on the software semaphore that guards GXN_SW_FW_SYNC cannot be obtained, so neither
  // routine may change that register.
  d.swsm->holdSmbiElsewhere();
  uint64_t before = now();
  EXPECT_EQ(gxn_acquire_swfw_sync_qeba(hw, GXN_SWFW_PHY1_SM), GXN_ERR_SWFW_SYNC);
  // 65 polls of 50 us are 3250 us. The exact match shows that the acquire gives up after one
  // round, unlike the firmware's hold, which is tried 200 times.
  EXPECT_EQ(now() - before, 65 * 50 * sim::kMicrosecond);  // one try: word_size + 1 polls
  // The release gives up as the acquire would, instead of spinning for ever.
  const uint64_t writes = regs().writes(GXN_SW_FW_SYNC);
  before = now();
  gxn_release_swfw_sync_qeba(hw, GXN_SWFW_PHY1_SM);
  EXPECT_GE(now() - before, 200 * 5 * sim::kMillisecond);
  // The release returns nothing, so the unchanged write count is what shows that it ended without
  // having reached the register.
  EXPECT_EQ(regs().writes(GXN_SW_FW_SYNC), writes);
}

// Bit 15 of NVM word 3 says whether the other functions have blocks of their own. With it clear,
// block 0 alone is checked; with it set, the blocks at 0x080, 0x0C0 and 0x100 count too. The test
// goes from one state to the other and then repairs all four through the update.
TEST_F(ServerFamily, PerFunctionChecksumsFollowWordThreeBitFifteen) {
  OXL_ADAPTER_HANDLE handle = openWith(gxnOf(gxn_qebc));
  gxn_hw* hw = hwOf(handle);
  ASSERT_EQ(gxn_init_nvm_params(hw), GXN_SUCCESS);
  EXPECT_EQ(hw->nvm.ops.validate, gxn_validate_nvm_checksum_qebc);
  std::vector<uint16_t>& nvm = d.server->nvm();
  for (UINT16 block : {0x000, 0x080, 0x0C0, 0x100}) nvm[block + 63] = 0;  // every block wrong
  nvm[3] = 0x0000;
  for (UINT16 i = 0; i < 63; ++i) nvm[i] = static_cast<UINT16>(nvm[i] + 0);
  UINT16 sum = 0;
  for (UINT16 i = 0; i < 63; ++i) sum = static_cast<UINT16>(sum + nvm[i]);
  // The 64 words of a block must add up to 0xBABA in 16 bits, so the last word is the difference.
  // The cast lets it wrap when the sum is already larger.
  nvm[63] = static_cast<UINT16>(0xBABA - sum);
  EXPECT_EQ(gxn_validate_nvm_checksum(hw), GXN_SUCCESS);  // only function 0's block
  // Word 3 is itself part of block 0. Setting the bit moves that block's sum from 0xBABA to
  // 0x3ABA, so block 0 no longer passes either.
  nvm[3] = 0x8000;
  EXPECT_EQ(gxn_validate_nvm_checksum(hw), GXN_ERR_NVM);  // now all four, the first fails on bit 15's change
  EXPECT_EQ(gxn_update_nvm_checksum(hw), GXN_SUCCESS);
  EXPECT_EQ(gxn_validate_nvm_checksum(hw), GXN_SUCCESS);
  EXPECT_EQ(nvm[3] & 0x8000, 0x8000);
  // The sums are taken here by hand as well, so the update is not judged by the driver's own
  // validation alone.
  for (UINT16 block : {0x080, 0x0C0, 0x100}) {
    UINT16 s = 0;
    for (UINT16 i = 0; i < 64; ++i) s = static_cast<UINT16>(s + nvm[block + i]);
    EXPECT_EQ(s, 0xBABA) << block;
  }
}

TEST_F(ServerFamily, ThePartNumberComesThroughTheApiInBothFormats) {
  struct Case {
    const char* what;
    std::vector<std::pair<UINT16, UINT16>> words;
    UINT32 size;
    OXL_STATUS status;
    UINT32 sizeAfter;
    const char* text;
  };
  const OXL_STATUS noSpace = OxlCodeValue(OXL_CODE_NOT_ENOUGH_SPACE);
  // Numeric: words 0x0A1B and 0x2C3D give 0A1B2C, a dash, a 0 and 3D, ten characters and a
  // terminator, so a size of 10 is refused and 11 reported. String: 0xFAFA in word 8 makes word 9
  // a pointer. The length at 0x60 counts itself, so 3 leaves two words, ABCD, and 1 leaves an
  // empty string. On success the size stays as given.
  const Case cases[] = {
      {"numeric", {{8, 0x0A1B}, {9, 0x2C3D}}, 16, 0, 16, "0A1B2C-03D"},
      {"numeric, too small", {{8, 0x0A1B}, {9, 0x2C3D}}, 10, noSpace, 11, "xxxxxxx"},
      {"string", {{8, 0xFAFA}, {9, 0x60}, {0x60, 3}, {0x61, 0x4142}, {0x62, 0x4344}}, 16, 0, 16, "ABCD"},
      {"string, length word 1", {{8, 0xFAFA}, {9, 0x60}, {0x60, 1}}, 16, 0, 16, ""},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    sim::GxnDevice dev = addGxn(gxnAt(i, gxn_qebb));
    if (i == 0) {
      ASSERT_EQ(startIn(Mode::Driverless), 0u);
    }
    OXL_ADAPTER_HANDLE handle = openGxn(dev);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(gxn_init_nvm_params(hwOf(handle)), GXN_SUCCESS);
    for (const auto& [at, value] : c.words) dev.server->nvm()[at] = value;
    // A known text, so that the refused case can show that the buffer was left alone.
    CHAR text[16] = "xxxxxxx";
    UINT32 size = c.size;
    EXPECT_EQ(OxlReadPartNumberString(handle, text, &size), c.status);
    EXPECT_EQ(size, c.sizeAfter);
    EXPECT_STREQ(text, c.text);
  }
  // A string section longer than the buffer: refused, nothing written past it.
  d = addGxn(gxnAt(std::size(cases), gxn_qebb));
  OXL_ADAPTER_HANDLE handle = openGxn(d);
  ASSERT_NE(handle, nullptr);
  gxn_hw* hw = hwOf(handle);
  ASSERT_EQ(gxn_init_nvm_params(hw), GXN_SUCCESS);
  // Uses the string case by its index, so keep that case third. ABCD needs five bytes with its
  // terminator, one more than the buffer has.
  for (const auto& [at, value] : cases[2].words) d.server->nvm()[at] = value;
  UINT8 small[4] = {};
  EXPECT_EQ(gxn_read_pba_string_generic(hw, small, 4), GXN_ERR_NO_SPACE);
}

TEST_F(ServerFamily, TheDualMediaSwapAnswersWhatItsLinkCheckSaid) {
  OXL_ADAPTER_HANDLE handle = openWith(gxnOf(gxn_qebd), 0x18000000);
  // The mode sits in bits 7 to 9 of page 2 register 16. It is set before OxlGetPhyId, after which
  // the link check must be the media swap's.
  d.phy->set(2, 16, 2 << 7);  // a dual-media mode
  UINT32 id = 0;
  ASSERT_EQ(OxlGetPhyId(handle, &id), 0u);
  gxn_hw* hw = hwOf(handle);
  EXPECT_EQ(hw->mac.ops.check_for_link, gxn_check_for_link_media_swap);
  d.phy->connect();
  // Port 0 stands for no port known yet, so the first check has a change to report. After it port
  // 2 is remembered, and the second check finds the same port and goes on to the copper routine.
  hw->dev_spec._Qeba.media_port = 0;
  EXPECT_EQ(gxn_check_for_link(hw), GXN_SUCCESS);  // a new port: remembered
  EXPECT_EQ(hw->dev_spec._Qeba.media_port, 2);  // the fibre page shows link too: it wins
  EXPECT_TRUE(hw->dev_spec._Qeba.media_changed);
  // Same port: the inner copper check runs, and its failure is the answer.
  hw->mac.get_link_status = true;
  hw->mac.autoneg = false;  // forced: the copper check answers -3 once link is seen
  EXPECT_EQ(gxn_check_for_link(hw), GXN_ERR_CONFIG);
}

}  // namespace
}  // namespace oxltest
