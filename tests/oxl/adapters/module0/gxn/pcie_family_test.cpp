// The first PCIe family's own pieces on opened adapters, in virtual time:
// the SMBI stage that a stuck bit cuts to one try, the inter-port lock that
// leaves SMBI to the port that came first, the SerDes link state machine,
// the NVM write fix-ups in the caller's buffer, the flash update handshake
// and the manageability configuration wait.
#include <string>
#include <vector>

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_nvm.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/adapters/module0/gxn/gxn_qoma.h"
#include "oxl/adapters/module0/gxn/gxn_qomf.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {
namespace {

constexpr UINT32 kHardwareInit = 0x18000000;
// Bits of the scripted 0x00180 readings, combined by the cases below: kSynch | kConfig, for
// example, is 0x60000000.
constexpr UINT32 kSynch = 1u << 30;
constexpr UINT32 kConfig = 1u << 29;
constexpr UINT32 kInvalid = 1u << 27;

using PcieFamily = GxnOneTest;

TEST_F(PcieFamily, AfterThreeSmbiTimeOutsTheFourthAcquireLooksOnce) {
  OXL_ADAPTER_HANDLE handle = openWith(gxnOf(gxn_qoma));
  gxn_hw* hw = hwOf(handle);
  // The number of SMBI polls follows the NVM size: word_size + 1, here 65, which at 50 us each
  // makes 3.25 ms for an acquire that times out.
  hw->nvm.word_size = 64;
  d.swsm->stickSmbi();
  for (UINT32 attempt = 1; attempt <= 4; ++attempt) {
    SCOPED_TRACE(attempt);
    const uint64_t before = now();
    EXPECT_EQ(gxn_get_hw_semaphore_qoma(hw), GXN_SUCCESS);  // a stuck SMBI is not fatal
    // smb_counter decides between the two: once three acquires have timed out, the next one looks
    // a single time, so a stuck bit costs 50 us instead of 3.25 ms.
    const uint64_t polls = attempt <= 3 ? 65 : 1;
    EXPECT_EQ(now() - before, polls * 50 * sim::kMicrosecond);
    EXPECT_EQ(hw->dev_spec._Qoma.smb_counter, attempt);
    // The release does not clear smb_counter; the count goes on to 4 over the whole loop.
    gxn_put_hw_semaphore_qoma(hw);
  }
}

TEST_F(PcieFamily, TheSecondPortFindsTheInterPortLockAndLeavesSmbiAlone) {
  // Both ports share one card and with it the inter-port lock. The card is added before the start,
  // and the ports are opened one by one because their order is what the test is about.
  sim::GxnCardDevices card = sim::addGxnCard(machine, gxnOf(gxn_qoma));
  ASSERT_EQ(startIn(Mode::Driverless), 0u);
  sim::NicRegisters& first = *card.port[0].adapter.registers;
  sim::NicRegisters& second = *card.port[1].adapter.registers;
  // An old boot agent left SMBI set: the first port clears it.
  card.port[0].swsm->holdSmbiElsewhere();
  ASSERT_NE(openGxn(card.port[0]), nullptr);
  EXPECT_EQ(card.card->interPortLock, 0x2u);
  EXPECT_EQ(first.value(GXN_SWSM) & 0x1, 0u);

  // SMBI is set again, now while the inter-port lock is already taken. The second port must
  // conclude from the lock that the bit may belong to a live owner and leave it.
  card.port[0].swsm->holdSmbiElsewhere();
  // Writes are summed over both ports, so a clearing write through either port's register would
  // show.
  const uint64_t writes = first.writes(GXN_SWSM) + second.writes(GXN_SWSM);
  OXL_ADAPTER_HANDLE handle = openGxn(card.port[1]);
  ASSERT_NE(handle, nullptr);
  // A count of 0 shows that opening the second port did not run into an SMBI time-out.
  EXPECT_EQ(hwOf(handle)->dev_spec._Qoma.smb_counter, 0u);
  EXPECT_EQ(first.writes(GXN_SWSM) + second.writes(GXN_SWSM), writes);
  EXPECT_EQ(first.value(GXN_SWSM) & 0x1, 0x1u);  // still the other agent's
  // The family goes on past an SMBI it cannot have (the releases' PHY work
  // does): as a stuck bit, which the part lets it.
  card.port[0].swsm->stickSmbi();
}

// (state, 0x00180 readings, STATUS link) -> (state, link, transmit
// configuration word's autonegotiation bit, link forced up in CTRL).
TEST_F(PcieFamily, TheSerdesMachineMovesAsItsReadingsSay) {
  struct Case {
    const char* what;
    gxn_serdes_link_state from;
    std::vector<uint32_t> readings;
    bool statusLink;
    gxn_serdes_link_state to;
    bool link;
    bool forced;  // CTRL bits 0 and 6 set, TXCW bit 31 clear
  };
  // The two cases with kInvalid share their first two readings and part at the third: kSynch |
  // kInvalid takes the link down, while the same with kConfig added leads to autonegotiation. The
  // starting states differ too.
  const Case cases[] = {
      {"no synchronisation: down from anywhere", gxn_serdes_link_autoneg_complete, {0}, true,
       gxn_serdes_link_down, false, false},
      {"down starts autonegotiation", gxn_serdes_link_down, {kSynch}, false, gxn_serdes_link_autoneg_progress,
       false, false},
      {"autonegotiation completes", gxn_serdes_link_autoneg_progress, {kSynch | kConfig}, true,
       gxn_serdes_link_autoneg_complete, true, false},
      {"configuration without link: down", gxn_serdes_link_autoneg_progress, {kSynch | kConfig}, false,
       gxn_serdes_link_down, false, false},
      {"no configuration from the partner: forced up", gxn_serdes_link_autoneg_progress, {kSynch}, false,
       gxn_serdes_link_forced_up, true, true},
      {"complete stays with link", gxn_serdes_link_autoneg_complete, {kSynch}, true,
       gxn_serdes_link_autoneg_complete, true, false},
      {"complete loses the link", gxn_serdes_link_autoneg_complete, {kSynch}, false,
       gxn_serdes_link_autoneg_progress, false, false},
      {"forced up stays", gxn_serdes_link_forced_up, {kSynch}, false, gxn_serdes_link_forced_up, true, false},
      {"forced up sees configuration", gxn_serdes_link_forced_up, {kSynch | kConfig}, false,
       gxn_serdes_link_autoneg_progress, false, false},
      {"invalid words in a follow-up reading: down", gxn_serdes_link_forced_up,
       {kSynch | kInvalid, kSynch | kInvalid, kSynch | kInvalid}, true, gxn_serdes_link_down, false, false},
      {"five follow-up readings without that: autonegotiation", gxn_serdes_link_autoneg_complete,
       {kSynch | kInvalid, kSynch | kInvalid, kSynch | kConfig | kInvalid}, true, gxn_serdes_link_autoneg_progress,
       false, false},
  };
  sim::GxnOptions o = gxnOf(gxn_qoma);
  o.deviceId = GXN_QOMA_SERDES_DEVICE_IDS[1];
  o.pcie.serdesScript = true;
  gxn_hw* hw = hwOf(openWith(o, kHardwareInit));
  // The register is set to 0 before each case, so the 0x000001A0 expected after forcing can only
  // come from this word with bit 31 cleared.
  hw->mac.txcw = 0x800001A0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The machine keeps its state in hw between calls, so each case overwrites what the one before
    // it left.
    hw->mac.serdes_link_state = c.from;
    // Entering autonegotiation drops the link; elsewhere start from the opposite.
    hw->mac.serdes_has_link = c.from == gxn_serdes_link_autoneg_progress ? false : !c.link;
    // Cleared so that forced link bits from an earlier case cannot show. This is also why "forced
    // up stays" expects 0: staying in that state does not write them again.
    regs().set(GXN_CTRL, 0);
    regs().set(GXN_TXCW, 0);
    d.serdesScript->link = c.statusLink;
    d.serdesScript->play(c.readings);
    // Losing the link is a normal outcome of the check, not an error, so the result is the same
    // for every case.
    EXPECT_EQ(gxn_check_for_serdes_link_qoma(hw), GXN_SUCCESS);
    EXPECT_EQ(hw->mac.serdes_link_state, c.to);
    EXPECT_EQ(hw->mac.serdes_has_link, c.link);
    EXPECT_EQ(regs().value(GXN_CTRL) & 0x41, c.forced ? 0x41u : 0u);
    if (c.forced) {
      EXPECT_EQ(regs().value(GXN_TXCW), 0x000001A0u);
    }
  }
}

TEST_F(PcieFamily, AFlowControlFailureKeepsTheSerdesMachineInAutonegotiation) {
  sim::GxnOptions o = gxnOf(gxn_qoma);
  o.deviceId = GXN_QOMA_SERDES_DEVICE_IDS[0];
  o.pcie.serdesScript = true;
  gxn_hw* hw = hwOf(openWith(o, kHardwareInit));
  hw->mac.serdes_link_state = gxn_serdes_link_autoneg_progress;
  hw->mac.autoneg_failed = true;
  // The same state and reading end in forced up in the table above. Here setting flow control
  // fails, the error is returned, and neither the state nor the link flag moves on.
  hw->fc.current_mode = static_cast<gxn_fc_mode>(7);  // no mode the MAC can force
  d.serdesScript->play({kSynch});
  EXPECT_EQ(gxn_check_for_serdes_link_qoma(hw), GXN_ERR_CONFIG);
  EXPECT_EQ(hw->mac.serdes_link_state, gxn_serdes_link_autoneg_progress);
  EXPECT_FALSE(hw->mac.serdes_has_link);
}

// The caller's words after a write of `words` at `offset`, per family.
TEST_F(GxnSideBySideTest, NvmWritesFixTheirWordsInTheCallersBuffer) {
  struct Case {
    const char* what;
    unsigned type;
    bool onBoardFlash;
    UINT16 offset;
    std::vector<UINT16> words;
    std::vector<UINT16> written;
  };
  // Words are fixed by their NVM address, not by their place in the buffer. A write of three at
  // 0x19 covers 0x19 to 0x1B: 0x0000 with bit 12 set is 0x1000, and 0xFFFF without bits 6 to 9 is
  // 0xFC3F. The middle word passes unchanged.
  const std::vector<Case> cases = {
      {"qoma sets word 0x19 bit 12 and clears 0x1B bits 6-9", gxn_qoma, false, 0x19, {0x0000, 0xFFFF, 0xFFFF},
       {0x1000, 0xFFFF, 0xFC3F}},
      {"qomd clears only bit 6 of word 0x1B", gxn_qomd, false, 0x1B, {0xFFFF}, {0xFFBF}},
      {"qomc in flash clears word 0x4A bit 5", gxn_qomc, true, 0x4A, {0xFFFF}, {0xFFDF}},
      {"qomc with an EEPROM keeps word 0x4A", gxn_qomc, false, 0x4A, {0xFFFF}, {0xFFFF}},
      {"qomf: three words at 0x19", gxn_qomf, false, 0x19, {0x0000, 0x1234, 0xFFFF}, {0x1000, 0x1234, 0xFC3F}},
  };
  // One adapter for each case, opened together, so options, handles and devices all share the
  // case's index.
  std::vector<sim::GxnOptions> options;
  for (const Case& c : cases) {
    sim::GxnOptions o = gxnOf(c.type);
    o.pcie.onBoardFlash = c.onBoardFlash;
    o.server.eepromWords = 2048;
    options.push_back(o);
  }
  std::vector<OXL_ADAPTER_HANDLE> handles = openEach(options);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    gxn_hw* hw = hwOf(handles[i]);
    ASSERT_EQ(gxn_init_nvm_params(hw), GXN_SUCCESS);
    EXPECT_EQ(hw->nvm.type, c.onBoardFlash ? gxn_nvm_flash_hw : gxn_nvm_eeprom_spi);
    // A copy, because the write changes the caller's buffer and the case's own words are const.
    std::vector<UINT16> buffer = c.words;
    EXPECT_EQ(gxn_write_nvm(hw, c.offset, static_cast<UINT16>(buffer.size()), buffer.data()), GXN_SUCCESS);
    EXPECT_EQ(buffer, c.written);
    // The stored words equal the changed buffer, so the fix-ups happen before the words go out,
    // not only in memory.
    const std::vector<uint16_t>& nvm = devices[i].server->nvm();
    EXPECT_EQ(std::vector<UINT16>(nvm.begin() + c.offset, nvm.begin() + c.offset + buffer.size()), c.written);
  }
}

TEST_F(PcieFamily, EewrRefusesWordsBeyondTheNvm) {
  sim::GxnOptions o = gxnOf(gxn_qome);
  o.pcie.onBoardFlash = true;
  o.server.eepromWords = 2048;
  gxn_hw* hw = hwOf(openWith(o));
  ASSERT_EQ(gxn_init_nvm_params(hw), GXN_SUCCESS);
  UINT16 words[2] = {1, 2};
  // The valid offsets are 0 to 2047. Two words from 2047 would end one past the last, and the
  // whole write is refused: writesDone stays 0, so not even word 2047 is written. A count of 0 is
  // refused as well.
  EXPECT_EQ(gxn_write_nvm_eewr_qoma(hw, 2047, 2, words), GXN_ERR_NVM);
  EXPECT_EQ(gxn_write_nvm_eewr_qoma(hw, 2048, 1, words), GXN_ERR_NVM);
  EXPECT_EQ(gxn_write_nvm_eewr_qoma(hw, 0, 0, words), GXN_ERR_NVM);
  EXPECT_EQ(d.eewr->writesDone, 0u);
}

TEST_F(PcieFamily, AFlashNvmCommitsItsChecksumThroughTheFlashUpdate) {
  sim::GxnOptions o = gxnOf(gxn_qomc);
  o.pcie.onBoardFlash = true;
  o.pcie.flash.flopOpcode = 0xDB;  // the part wants the host-interface step first
  o.server.eepromWords = 2048;
  gxn_hw* hw = hwOf(openWith(o));
  ASSERT_EQ(gxn_init_nvm_params(hw), GXN_SUCCESS);
  EXPECT_EQ(regs().value(GXN_EECD) & (1u << 20), 0u);
  EXPECT_EQ(gxn_update_nvm_checksum(hw), GXN_SUCCESS);
  // The order matters: 0x40 is written before 0x80, and the pair leads to a single flash update.
  EXPECT_EQ(d.onBoardFlash->hicrWrites, (std::vector<uint32_t>{0x40, 0x80}));
  EXPECT_EQ(d.onBoardFlash->updates, 1u);
  EXPECT_EQ(gxn_validate_nvm_checksum_generic(hw), GXN_SUCCESS);
}

TEST_F(PcieFamily, ALocallyAdministeredAddressKeepsTheLastReceiveAddressThroughInitialisation) {
  sim::GxnOptions o = gxnOf(gxn_qoma);
  o.phy = sim::PhyKind::kQyga;
  o.phyId = GXN_PHY_ID_QYGA_2;
  // NVM words hold the address with the lower byte first: 0x1B00 and 0x3C21 are the bytes 00 1B 21
  // 3C, which the low receive address register shows as 0x3C211B00.
  o.server.nvm = {0x1B00, 0x3C21, 0x5E4D};
  o.partner = sim::LinkPartner{};
  gxn_hw* hw = hwOf(openWith(o, kHardwareInit));
  ASSERT_EQ(gxn_init_phy_params(hw), GXN_SUCCESS);
  // The address has to be in hw before the initialisation, which takes the receive entries from
  // there.
  ASSERT_EQ(gxn_read_mac_addr(hw), GXN_SUCCESS);
  ASSERT_EQ(gxn_reset_hw(hw), GXN_SUCCESS);
  EXPECT_TRUE(hw->dev_spec._Qoma.laa_is_present);
  // A marker in entry 13, the last one that should be cleared. Entries are 8 bytes apart; if the
  // initialisation stopped early, the marker would survive.
  regs().set(GXN_RAL0 + 8 * 13, 0x12345678);
  ASSERT_EQ(gxn_init_hw(hw), GXN_SUCCESS);
  EXPECT_EQ(regs().value(GXN_RAL0 + 8 * 13), 0u);           // 14 entries initialised
  EXPECT_EQ(regs().value(GXN_RAL0 + 8 * 14), 0x3C211B00u);  // the 15th keeps the address
}

TEST_F(GxnSideBySideTest, TheSmallerQomaOperationsFollowTheirWords) {
  struct Case {
    const char* what;
    unsigned type;
    UINT16 ledWord;    // NVM word 0x04
    UINT16 ledAfter;   // the LED default answered
    UINT16 mngWord;    // NVM word 0x0F
    bool manageability;
  };
  // A blank LED word, 0x0000 or 0xFFFF, gets the default on qoma and qomb, but qomd keeps 0xFFFF
  // and replaces only 0xF746. For manageability either bit 13 or bit 14 of word 0x0F is enough;
  // 0x9FFF has every bit except those two.
  const std::vector<Case> cases = {
      {"qoma: a blank LED word takes the default", gxn_qoma, 0xFFFF, 0x8911, 0x6000, false},
      {"qomb: so does 0", gxn_qomb, 0x0000, 0x8911, 0x0000, false},
      {"qomd: 0xF746 becomes 0x1811; word 0x0F bit 13 is manageability", gxn_qomd, 0xF746, 0x1811, 0x2000, true},
      {"qome: bit 14 too", gxn_qome, 0x1234, 0x1234, 0x4000, true},
      {"qomd: neither bit", gxn_qomd, 0xFFFF, 0xFFFF, 0x9FFF, false},
  };
  std::vector<sim::GxnOptions> options;
  for (const Case& c : cases) {
    sim::GxnOptions o = gxnOf(c.type);
    // 0x10 words reach just to index 0x0F, the higher of the two that are filled in.
    o.server.nvm = std::vector<uint16_t>(0x10, 0);
    o.server.nvm[0x04] = c.ledWord;
    o.server.nvm[0x0F] = c.mngWord;
    options.push_back(o);
  }
  std::vector<OXL_ADAPTER_HANDLE> handles = openEach(options);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    gxn_hw* hw = hwOf(handles[i]);
    ASSERT_EQ(gxn_init_nvm_params(hw), GXN_SUCCESS);
    UINT16 led = 0;
    EXPECT_EQ(gxn_valid_led_default_qoma(hw, &led), GXN_SUCCESS);
    EXPECT_EQ(led, c.ledAfter);
    // Manageability is checked only for these two types, so the false beside qoma's 0x6000 says
    // nothing about qoma.
    if (c.type == gxn_qomd || c.type == gxn_qome) {
      EXPECT_EQ(gxn_check_mng_mode_qomd(hw), c.manageability);
    }
  }
}

TEST_F(PcieFamily, QomdsLedOnBlinksTheLinkLedsWhileTheLinkIsDown) {
  gxn_hw* hw = hwOf(openWith(gxnOf(gxn_qomd)));
  hw->mac.ledctl_mode2 = 0x0E070E0F;
  regs().set(GXN_STATUS, regs().value(GXN_STATUS) & ~0x2u);
  EXPECT_EQ(gxn_led_on_qomd(hw), GXN_SUCCESS);
  // Bit 6 is added in the bytes that hold 0x0E, which become 0x4E; the bytes 0x0F and 0x07 stay as
  // they are.
  EXPECT_EQ(regs().value(GXN_LEDCTL), 0x4E074E0Fu);
  regs().set(GXN_STATUS, regs().value(GXN_STATUS) | 0x2u);
  // With the link up the plain word is written again, so the blink bits went only to the register
  // and not into ledctl_mode2.
  EXPECT_EQ(gxn_led_on_qomd(hw), GXN_SUCCESS);
  EXPECT_EQ(regs().value(GXN_LEDCTL), 0x0E070E0Fu);
}

TEST_F(PcieFamily, TheVlanFilterKeepsOnlyTheManageabilityVlanOnTheSinglePortTypes) {
  gxn_hw* hw = hwOf(openWith(gxnOf(gxn_qomc)));
  // All ones to start with, so a register that the function skips would stand out.
  for (UINT32 i = 0; i < 128; ++i) regs().set(GXN_VFTA + 4 * i, 0xFFFFFFFF);
  // 100 / 32 is 3 and 100 % 32 is 4, hence the single bit left in register 3; the other 127
  // registers become 0.
  hw->mng_cookie.vlan_id = 100;  // register 3, bit 4
  gxn_clear_vfta_qoma(hw);
  for (UINT32 i = 0; i < 128; ++i) EXPECT_EQ(regs().value(GXN_VFTA + 4 * i), i == 3 ? 1u << 4 : 0u) << i;
}

TEST_F(PcieFamily, TheLargestSizeFieldGivesSixteenThousandWords) {
  sim::GxnOptions o = gxnOf(gxn_qoma);
  o.server.eepromWords = 1u << 16;  // EECD's size field 10
  gxn_hw* hw = hwOf(openWith(o));
  ASSERT_EQ(gxn_init_nvm_params(hw), GXN_SUCCESS);
  // Size field 10 stands for 65536 words, or 2^16, but the size kept is capped at 2^14 = 16384.
  EXPECT_EQ(hw->nvm.word_size, 16384u);
}

TEST_F(PcieFamily, ConfigurationDoneIsAwaitedAHundredMilliseconds) {
  sim::GxnCardDevices card = sim::addGxnCard(machine, gxnOf(gxn_qoma));
  ASSERT_EQ(startIn(Mode::Driverless), 0u);
  OXL_ADAPTER_HANDLE handle = openGxn(card.port[0]);
  ASSERT_NE(handle, nullptr);
  gxn_hw* hw = hwOf(handle);
  EXPECT_EQ(gxn_get_cfg_done_qoma(hw), GXN_SUCCESS);
  // The flag is kept per port, and index 0 is the port opened above. The call before this shows
  // that the same port succeeds while the flag is set.
  card.card->configDone[0] = false;
  const uint64_t before = machine.clock().now();
  EXPECT_EQ(gxn_get_cfg_done_qoma(hw), GXN_ERR_RESET);
  // Virtual time makes the wait exact, so the limit is compared for equality.
  EXPECT_EQ(machine.clock().now() - before, 100 * sim::kMillisecond);
}

}  // namespace
}  // namespace oxltest
