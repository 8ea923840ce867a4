// The chipset LAN's layer on an opened adapter: the software flag and the
// firmware's checks in virtual time, the LANPHYPC toggle, the work after a
// PHY reset as the PHY saw it, the reset's register work, K1 and the
// platform-power, LPLU and receive-address operations.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/adapters/module0/gxn/gxn_phy_generic.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_time.h"
#include "tests/oxl/adapters/module0/chipset_test.h"

namespace oxltest {
namespace {

constexpr UINT32 kExtcnf = 0x00F00;
// In the values the tests below use, bit 0x40 permits a PHY reset, bit 0x8000 marks the firmware
// as valid and the low bits carry its manageability mode. So 0x8040 is running firmware that
// allows resets, and 0x8000 is firmware that blocks them.
constexpr UINT32 kFwsm = 0x05B54;

bool contains(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// Whether `inner` appears in `outer` in order (other entries between).
bool inOrder(const std::vector<std::string>& outer, const std::vector<std::string>& inner) {
  // Index of the next wanted entry. Each outer entry can match at most one wanted entry, so a
  // value listed twice in `inner` must also occur twice in `outer`. An empty `inner` matches
  // everything.
  size_t at = 0;
  for (const std::string& entry : outer)
    if (at < inner.size() && entry == inner[at]) ++at;
  return at == inner.size();
}

// ---- The software flag

TEST_F(ChipsetLayer, TheSoftwareFlagWaitsForItsOwnersInVirtualTime) {
  // The bounds are virtual milliseconds spent inside the acquire call. An unset firmwareHoldNs
  // means the firmware does not compete for the flag, and a null message means that the log is not
  // checked.
  struct Case {
    const char* what;
    bool elsewhere;
    std::optional<uint64_t> firmwareHoldNs;
    int32_t result;
    uint64_t minMs, maxMs;
    const char* message;
  };
  // The two failures differ in how long they wait: about 100 ms while another driver holds the
  // flag, about 1000 ms while the firmware does. The 30 ms row accepts 29 to 32 ms, because the
  // hold begins just before the timed call and the driver may notice its end a little late.
  const Case cases[] = {
      {"free", false, std::nullopt, GXN_SUCCESS, 0, 1, nullptr},
      {"another driver keeps it", true, std::nullopt, GXN_ERR_CONFIG, 100, 101,
       "gxn_acquire_swflag_qoxa: SW has already locked the resource.\n"},
      {"the firmware gives it back after 30 ms", false, 30 * sim::kMillisecond, GXN_SUCCESS, 29, 32, nullptr},
      {"the firmware never gives it back", false, sim::FirmwareHold::kForever, GXN_ERR_CONFIG, 1000, 1001,
       "gxn_acquire_swflag_qoxa: Failed to acquire the semaphore, FW or HW has it: FWSM=0x00008040 "
       "EXTCNF_CTRL=0x00000000)\n"},
  };
  gxn_hw* hw = openOne(gxn_qoxd);
  ASSERT_NE(hw, nullptr);
  // The cases share one adapter, so each must leave the flag free for the next one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.elsewhere) d.swflag->holdElsewhere();
    if (c.firmwareHoldNs) {
      d.swflag->firmwareHolds({now(), *c.firmwareHoldNs});
      // The hold starts at the current time. Moving the clock one step puts that start in the past
      // before the driver asks for the flag.
      machine.clock().advanceBy(1);
    }
    uint64_t start = 0;
    uint64_t end = 0;
    int32_t result = 0;
    // The times are taken inside the callback, so virtual time spent by the log capture itself
    // cannot count towards the bounds.
    const std::string log = layerLog([&] {
      start = now();
      result = gxn_acquire_swflag_qoxa(hw);
      end = now();
    });
    EXPECT_EQ(result, c.result);
    EXPECT_GE(end - start, c.minMs * sim::kMillisecond);
    EXPECT_LE(end - start, c.maxMs * sim::kMillisecond);
    if (c.message != nullptr) {
      EXPECT_TRUE(contains(log, c.message)) << log;
    }
    // The flag reads as set both when this driver won it and when the other driver still has it,
    // so a failed acquire must not clear a flag that belongs to someone else.
    EXPECT_EQ(d.swflag->set(), c.result == GXN_SUCCESS || c.elsewhere);
    // Releasing after a failed acquire would be wrong here: in the second case it would take the
    // flag away from the other driver.
    if (c.result == GXN_SUCCESS) gxn_release_swflag_qoxa(hw);
    if (c.elsewhere) regs().write32(kExtcnf, 0);  // the other driver lets go
    if (c.firmwareHoldNs == sim::FirmwareHold::kForever) {
      // The withdrawn request is not granted when the firmware lets go.
      EXPECT_FALSE(d.swflag->set());
    }
  }
}

TEST_F(ChipsetLayer, ReleasingAClearFlagOnlyLogs) {
  gxn_hw* hw = openOne(gxn_qoxe);
  ASSERT_NE(hw, nullptr);
  // Counting writes catches what comparing values would miss: clearing a flag that is already
  // clear leaves the register's value unchanged.
  const uint64_t writes = regs().writes(kExtcnf);
  const std::string log = layerLog([&] { gxn_release_swflag_qoxa(hw); });
  EXPECT_EQ(regs().writes(kExtcnf), writes);
  EXPECT_TRUE(contains(log, "gxn_release_swflag_qoxa: Semaphore unexpectedly released by sw/fw/hw\n"));
}

TEST_F(ChipsetLayer, FirmwareChecksFollowFwsmAndTheResetDisable) {
  struct Case {
    UINT32 fwsm;
    bool resetDisable;
    int32_t block;
    bool mngHub, mngPch;
  };
  // The 0x8004 and 0x800C rows separate the two mode checks: the qoxa check accepts just the
  // first, the qoxd check accepts both. Without bit 0x8000, as in 0x0004, neither reports
  // manageability. The third row shows that reset_disable blocks a reset even when the firmware
  // would allow it.
  const Case cases[] = {
      {0x0040, false, GXN_SUCCESS, false, false}, {0x0000, false, GXN_BLK_PHY_RESET, false, false},
      {0x0040, true, GXN_BLK_PHY_RESET, false, false}, {0x8004, false, GXN_BLK_PHY_RESET, true, true},
      {0x800C, false, GXN_BLK_PHY_RESET, false, true}, {0x0004, false, GXN_BLK_PHY_RESET, false, false},
  };
  gxn_hw* hw = openOne(gxn_qoxc);
  ASSERT_NE(hw, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fwsm);
    regs().set(kFwsm, c.fwsm);
    hw->phy.reset_disable = c.resetDisable;
    EXPECT_EQ(gxn_check_reset_block_qoxa(hw), c.block);
    EXPECT_EQ(gxn_check_mng_mode_qoxa(hw), c.mngHub);
    EXPECT_EQ(gxn_check_mng_mode_qoxd(hw), c.mngPch);
  }
}

// ---- PHY reachability

TEST_F(ChipsetLayer, TheLanphypcToggleRunsOnlyWhereThePhyNeedsItAndMayRun) {
  // `toggles` is the expected number of LANPHYPC toggles and `asleep` makes the simulated PHY
  // unreachable at first. GXN_ERR_PHY marks the rows where a toggle is needed but the firmware
  // blocks it.
  struct Case {
    const char* what;
    unsigned type;
    UINT32 fwsm;
    bool asleep;
    unsigned toggles;
    int32_t result;
  };
  // On qoxd the missing firmware alone calls for the toggle, even with a PHY that is awake. On
  // qoxe and qoxf it is the sleeping PHY that calls for it.
  const Case cases[] = {
      {"qoxd, firmware valid", gxn_qoxd, 0x8040, false, 0, GXN_SUCCESS},
      {"qoxd, no firmware", gxn_qoxd, 0x0040, false, 1, GXN_SUCCESS},
      {"qoxd, no firmware, reset blocked", gxn_qoxd, 0x0000, false, 0, GXN_ERR_PHY},
      {"qoxe, PHY answers", gxn_qoxe, 0x0040, false, 0, GXN_SUCCESS},
      {"qoxe, PHY asleep", gxn_qoxe, 0x8040, true, 1, GXN_SUCCESS},
      {"qoxf, PHY asleep", gxn_qoxf, 0x8040, true, 1, GXN_SUCCESS},
      {"qoxf, PHY asleep, reset blocked", gxn_qoxf, 0x8000, true, 0, GXN_ERR_PHY},
  };
  // All devices are added before the start and opened one at a time afterwards, so the vector
  // keeps the handles to them in case order.
  std::vector<sim::GxnDevice> devices;
  for (const Case& c : cases) {
    sim::GxnOptions o = chipsetOf(kindOf(c.type), devices.size());
    o.chipset.fwsm = c.fwsm;
    o.chipset.phyAsleep = c.asleep;
    devices.push_back(addGxn(o));
  }
  ASSERT_EQ(startIn(Mode::Driverless), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const sim::GxnDevice& dev = devices[i];
    OXL_ADAPTER_HANDLE h = openGxn(dev, kChipsetHardwareInit);
    ASSERT_NE(h, nullptr);
    attachFlashWindow(h, dev);
    gxn_hw* hw = hwOf(h);
    int32_t result = 0;
    const std::string log = layerLog([&] { result = gxn_init_phy_params(hw); });
    EXPECT_EQ(result, c.result);
    // This is the device's whole count, not a difference, so a toggle made while the adapter was
    // being opened would fail the check too.
    EXPECT_EQ(dev.chipset->lanphypcToggles, c.toggles);
    EXPECT_EQ(contains(log, "gxn_init_phy_workarounds_qoxd: Required LANPHYPC toggle blocked by Qor\n"),
              c.result == GXN_ERR_PHY);
    // The flag has to be free again on the failing paths as well, or later PHY accesses could not
    // take it.
    EXPECT_FALSE(dev.swflag->set());
    if (c.result == GXN_SUCCESS) {
      // The low four bits of the id are the PHY's revision and are masked off before the
      // comparison.
      EXPECT_EQ(hw->phy.id, kindOf(c.type).phyId & ~0xFu);
    }
    // Qoxe and Qoxf gate the PHY configuration; only Qoxe without firmware
    // lifts the gate again.
    EXPECT_EQ((dev.adapter.registers->value(kExtcnf) & 0x80) != 0,
              c.type == gxn_qoxf || (c.type == gxn_qoxe && (c.fwsm & 0x8000)));
    EXPECT_EQ(release(h), 0u);
  }
}

TEST_F(ChipsetLayer, AQoxdPhyThatAnswersOnlyInSlowModeIsReadAgainInIt) {
  openOne(gxn_qoxd);
  ASSERT_NE(handle, nullptr);
  gxn_hw* hw = hwOf(handle);
  sim::Phy& phy = *d.phy;
  // Registers 2 and 3 hold the PHY's identifier. The hook answers 0xFFFF, as if no PHY were there,
  // until bit 0x0400 of page 769 register 16 is set, so the id can be read in slow mode alone.
  for (uint16_t reg : {2, 3})
    phy.onRead(0, reg, [&phy](uint16_t stored) {
      return (phy.value(769, 16) & 0x0400) ? stored : uint16_t{0xFFFF};
    });
  phy.set(769, 16, 0);
  // With the id cleared, the value checked below must have been read by this call and cannot be
  // left over from opening the adapter.
  hw->phy.id = 0;
  EXPECT_EQ(gxn_init_phy_params(hw), GXN_SUCCESS);
  EXPECT_EQ(hw->phy.id, GXN_PHY_IDS_QYPC[0]);
  EXPECT_EQ(hw->phy.type, gxn_phy_qypc);
  // The driver must stay in slow mode after finding the id, since this PHY would not answer the id
  // registers outside it.
  EXPECT_NE(phy.value(769, 16) & 0x0400, 0);
}

TEST_F(ChipsetLayer, TheLockLossWorkaroundResetsThePhyTenTimesThenGivesUp) {
  gxn_hw* hw = openOne(gxn_qoxa);
  ASSERT_NE(hw, nullptr);
  gxn_init_mac_params(hw);
  bool losing = true;  // the interconnect keeps losing lock, resets or not
  // The hook adds bit 0x0002 to each read of page 770 register 19 while `losing` is true. It
  // captures the variable by reference, so clearing the variable later ends the fault without a
  // new hook.
  d.phy->onRead(770, 19, [&losing](uint16_t stored) { return losing ? uint16_t(stored | 0x0002) : stored; });
  // Starting from zero proves that the 0x48 found below was set by the workaround when it gave up.
  regs().set(GXN_LPLU, 0);
  UINT16 speed = 0;
  UINT16 duplex = 0;
  const unsigned resets = d.chipset->phyResets;
  EXPECT_EQ(gxn_get_link_up_info_qoxa(hw, &speed, &duplex), GXN_ERR_PHY);
  // The speed is filled in although the call fails, so a caller must go by the result and not by
  // the speed.
  EXPECT_EQ(speed, 1000);
  EXPECT_EQ(d.chipset->phyResets, resets + 10);
  // Giving up turns gigabit off in both power states. Bit 0x08 is among the D3 bits and 0x40 among
  // the D0 bits that the OEM bits test below also uses.
  EXPECT_EQ(regs().value(GXN_LPLU) & 0x48, 0x48u);
  losing = false;
  EXPECT_EQ(gxn_get_link_up_info_qoxa(hw, &speed, &duplex), GXN_SUCCESS);
}

TEST_F(ChipsetLayer, ThePhyPowersDownOnlyWithoutManageabilityOrABlock) {
  struct Case {
    const char* what;
    UINT32 fwsm;
    bool down;
  };
  // Each of the last two rows changes one condition: 0x8044 still allows resets but has a
  // manageability mode, while 0x8000 has no mode but blocks resets.
  const Case cases[] = {
      {"no manageability", 0x8040, true}, {"manageability", 0x8044, false}, {"reset blocked", 0x8000, false}};
  gxn_hw* hw = openOne(gxn_qoxe);
  ASSERT_NE(hw, nullptr);
  gxn_init_mac_params(hw);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    regs().set(kFwsm, c.fwsm);
    // 0x1140 has the power-down bit 0x0800 clear. It is written again for each case because the
    // first one sets that bit.
    d.phy->set(0, 0, 0x1140);
    gxn_power_down_phy_copper_qoxa(hw);
    EXPECT_EQ((d.phy->value(0, 0) & 0x0800) != 0, c.down);
  }
}

// ---- After a PHY reset

TEST_F(ChipsetLayer, APhyResetRunsEachGenerationsWorkaroundsInOrder) {
  // `writes` lists the expected PHY writes in order, in the text form of the access log. Other
  // writes may come between them. A write to 2.16 selects an address and the following write to
  // 2.17 carries its data, so the order within a pair matters.
  struct Case {
    const char* what;
    unsigned type;
    sim::PhyKind kind;
    UINT32 phyId;
    uint8_t revision;
    std::vector<std::string> writes;
  };
  const Case cases[] = {
      {"qoxd qypc, revision 2: the ten tuning pairs, the OEM writes, MDIC page 0 and EMI 0x887",
       gxn_qoxd,
       sim::PhyKind::kChipsetLan,
       GXN_PHY_IDS_QYPC[0] | 2,
       2,
       {"w 2.16 = 0x8823", "w 2.17 = 0x18", "w 2.16 = 0x8824", "w 2.17 = 0x16", "w 2.16 = 0x8825", "w 2.17 = 0x1a",
        "w 2.16 = 0x888c", "w 2.17 = 0x7", "w 2.16 = 0x888d", "w 2.17 = 0x7", "w 2.16 = 0x888e", "w 2.17 = 0x7",
        "w 2.16 = 0x8827", "w 2.17 = 0x1", "w 2.16 = 0x8835", "w 2.17 = 0x1", "w 2.16 = 0x8834", "w 2.17 = 0x1",
        "w 2.16 = 0x8833", "w 2.17 = 0x2", "w 1.25 = 0x400", "w 1.25 = 0x400", "w 1.31 = 0x0", "w 2.16 = 0x887",
        "w 2.17 = 0x34"}},
      {"qoxe qype: EMI 0x84f and 0x2411, then 0x4805",
       gxn_qoxe,
       sim::PhyKind::kChipsetLan,
       GXN_PHY_ID_QYPE,
       1,
       {"w 2.16 = 0x84f", "w 2.17 = 0x34", "w 2.16 = 0x2411", "w 2.17 = 0x5", "w 2.16 = 0x4805", "w 2.17 = 0x1387"}},
  };
  for (const Case& c : cases) {
    // The kind is built from the case itself rather than looked up with kindOf, since the PHY id
    // and revision decide which workarounds run.
    sim::GxnOptions o = chipsetOf({c.what, c.type, c.kind, c.phyId, 2}, devices_.size());
    o.revision = c.revision;
    devices_.push_back(addGxn(o));
  }
  forEachCase(cases, [&](const Case& c, OXL_ADAPTER_HANDLE h) {
    // Marks the end of the access log before the reset, so writes made while opening the adapter
    // cannot satisfy the expected sequence.
    const size_t from = d.phys->accesses.size();
    EXPECT_EQ(gxn_phy_hw_reset_qoxa(hwOf(h)), GXN_SUCCESS);
    const std::vector<std::string> writes = phyWritesFrom(from);
    EXPECT_TRUE(inOrder(writes, c.writes)) << testing::PrintToString(writes);
    EXPECT_FALSE(d.swflag->set());
  });
}


// ---- The software LCD configuration, OEM bits and SMBus address

TEST_F(ChipsetLayer, TheExtendedConfigurationIsCopiedIntoThePhyPageByPage) {
  // The region pointer counts double words and the image is indexed in words, so 0x040 becomes
  // word 0x80. The size of 3 means three entries of two words each, words 0x80 to 0x85, which is
  // why the image is resized to 0x86.
  gxn_hw* hw = openOne(gxn_qoxf, [](sim::GxnOptions& o) {
    o.chipset.swConfig = 1u << 27;
    o.chipset.extcnfCtrl = 0x040u << 16;  // the region at word 0x80
    o.chipset.extcnfSize = 3u << 16;
    o.chipset.strap = 0x42u << 17 | 2u << 12;
    o.chipset.nvm.resize(0x86, 0);
    // Each entry is a data word followed by a register number. Register 0x1F selects the page:
    // 0x6020 is 769 shifted left by 5. The next entries then put 0xABCD into register 25 and
    // 0x5555 into register 26 of that page.
    const uint16_t entries[] = {0x6020, 0x001F, 0xABCD, 0x0019, 0x5555, 0x001A};  // page 769, then two registers
    for (size_t i = 0; i < std::size(entries); ++i) o.chipset.nvm[0x80 + i] = entries[i];
  });
  ASSERT_NE(hw, nullptr);
  // The value is set after opening so that the check of page 768 register 30 sees this value
  // copied and not one from the initialisation.
  regs().set(GXN_LEDCTL, 0x0000784E);
  const size_t from = d.phys->accesses.size();
  EXPECT_EQ(gxn_sw_lcd_config_qoxa(hw), GXN_SUCCESS);
  EXPECT_EQ(d.phy->value(769, 25), 0xABCD);
  EXPECT_EQ(d.phy->value(769, 26), 0x5555);
  EXPECT_EQ(d.phy->value(768, 30), 0x784E);  // the LED configuration
  for (const std::string& write : phyWritesFrom(from)) EXPECT_EQ(write.find(" = 0x6020 "), std::string::npos);
  EXPECT_FALSE(d.swflag->set());
}

TEST_F(ChipsetLayer, TheSmbusAddressTakesTheStrapsAddressAndFrequency) {
  struct Case {
    const char* what;
    UINT32 frequency;
    UINT16 before, after;
    bool unsupported;
  };
  // The address 0x42 plus the bits 0x0280 gives 0x02C2 in every row. Frequency 2 adds bit 8 and
  // makes 0x03C2, frequency 3 adds bit 12 and makes 0x12C2. Frequency 0 cannot be expressed, so
  // the old 0x1100 stays and the result is 0x13C2.
  const Case cases[] = {
      {"frequency 0 keeps bits 8 and 12", 0, 0x1100, 0x13C2, true},
      {"frequency 2 sets bit 8, clears bit 12", 2, 0x1000, 0x03C2, false},
      {"frequency 3 sets bit 12 only", 3, 0x0000, 0x12C2, false},
  };
  gxn_hw* hw = openOne(gxn_qoxf);
  ASSERT_NE(hw, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The strap register carries the address from bit 17 and the frequency from bit 12.
    regs().set(0x0000C, 0x42u << 17 | c.frequency << 12);
    d.phy->set(768, 26, c.before);
    // The test holds the software flag around the call and gives it back straight after. Without
    // the release the next case's acquire would fail.
    ASSERT_EQ(gxn_acquire_swflag_qoxa(hw), GXN_SUCCESS);
    int32_t result = 0;
    const std::string log = layerLog([&] { result = gxn_write_smbus_addr(hw); });
    gxn_release_swflag_qoxa(hw);
    // An unsupported frequency is logged but is not an error: the address is still written and the
    // call succeeds.
    EXPECT_EQ(result, GXN_SUCCESS);
    EXPECT_EQ(d.phy->value(768, 26), c.after);
    EXPECT_EQ(log.find("gxn_write_smbus_addr: Unsupported SMB frequency in PHY\n") != std::string::npos,
              c.unsupported);
  }
}

TEST_F(ChipsetLayer, TheOemBitsFollowTheLpluRegister) {
  struct Case {
    const char* what;
    bool d0;
    UINT32 lplu;
    UINT16 oem;
  };
  // Bit 0x0400 is set in each row. 0x0040 and 0x0004 follow the LPLU register, from its bits 0x42
  // in D0 and from 0x0C in D3. The third row has the D3 bits set while in D0, so both must end up
  // clear.
  const Case cases[] = {
      {"D0, nothing", true, 0x00, 0x0400},
      {"D0, gigabit off and LPLU", true, 0x42, 0x0444},
      {"D0 ignores the D3 bits", true, 0x0C, 0x0400},
      {"D3 takes them", false, 0x0C, 0x0444},
  };
  gxn_hw* hw = openOne(gxn_qoxe, [](sim::GxnOptions& o) { o.chipset.swConfig = 1u << 27; });
  ASSERT_NE(hw, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    regs().set(GXN_LPLU, c.lplu);
    // Both bits start out set, so the rows that expect 0x0400 prove that the call clears them and
    // does not merely leave them alone.
    d.phy->set(768, 25, 0x0044);
    EXPECT_EQ(gxn_oem_bits_config_qoxa(hw, c.d0), GXN_SUCCESS);
    EXPECT_EQ(d.phy->value(768, 25), c.oem);
  }
}

// ---- Reset

TEST_F(ChipsetLayer, TheResetSkipsThePhyOnlyWhenTheFirmwareBlocksIt) {
  struct Case {
    const char* what;
    UINT32 fwsm;
    unsigned phyResets;
  };
  // The two rows differ in bit 0x40 alone, the one that allows a PHY reset. The device reset is
  // expected in both.
  const Case cases[] = {{"reset allowed", 0x8040, 1}, {"reset blocked", 0x8000, 0}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    sim::GxnOptions o = chipsetOf(kindOf(gxn_qoxd), i);
    o.chipset.fwsm = cases[i].fwsm;
    // This NVM word is the source of nvm_k1_enabled, which is checked after the reset.
    o.chipset.nvm[0x1B] = 0x0001;
    devices_.push_back(addGxn(o));
  }
  ASSERT_EQ(startIn(Mode::Driverless), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    // regs() and the other fixture helpers work on `d`, so it has to point to this case's device
    // before they are used.
    d = devices_[i];
    OXL_ADAPTER_HANDLE h = openGxn(d, kChipsetHardwareInit);
    ASSERT_NE(h, nullptr);
    attachFlashWindow(h, d);
    gxn_hw* hw = hwOf(h);
    gxn_init_mac_params(hw);
    gxn_init_phy_params(hw);
    // The counts are taken after the two init calls, so that a reset made by those does not count
    // towards the one under test.
    const unsigned phyResets = d.chipset->phyResets;
    const unsigned resets = d.chipset->deviceResets;
    EXPECT_EQ(gxn_reset_hw_qoxa(hw), GXN_SUCCESS);
    EXPECT_EQ(d.chipset->deviceResets, resets + 1);
    EXPECT_EQ(d.chipset->phyResets, phyResets + c.phyResets);
    EXPECT_TRUE(hw->dev_spec.qoxa.nvm_k1_enabled);
    EXPECT_EQ(regs().value(0x05F50), 0x65656565u);
    EXPECT_EQ(regs().value(GXN_IMC), 0xFFFFFFFFu);
    EXPECT_EQ(regs().value(0x03004) & 0x50000, 0x50000u);
    EXPECT_FALSE(d.swflag->set());  // taken for the reset, cleared by it
    EXPECT_EQ(release(h), 0u);
  }
}

// ---- K1

TEST_F(ChipsetLayer, K1FollowsTheNvmAndThePhysLinkState) {
  struct Case {
    const char* what;
    bool nvmK1;
    UINT16 reg26;
    bool link;
    bool k1;
    UINT16 page770Reg19;
  };
  // Rows two and three have the same register 26 value. With link it keeps K1 off. Without link it
  // is not considered, K1 stays on and page 770 register 19 gets 0x4100 instead of 0x0100. In the
  // last row the NVM setting wins, whatever the link.
  const Case cases[] = {
      {"enabled, link", true, 0x0000, true, true, 0x0100},
      {"enabled, link at a speed that cannot take it", true, 0x1240, true, false, 0x0100},
      {"enabled, no link", true, 0x1240, false, true, 0x4100},
      {"disabled", false, 0x0000, true, false, 0x0100},
  };
  gxn_hw* hw = openOne(gxn_qoxd, {}, gxn_phy_qypc);
  ASSERT_NE(hw, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set directly, so one adapter can serve all rows without a new NVM image.
    hw->dev_spec.qoxa.nvm_k1_enabled = c.nvmK1;
    d.phy->set(0, 26, c.reg26);
    const UINT32 ctrl = regs().value(GXN_CTRL);
    EXPECT_EQ(gxn_k1_gig_workaround_qygd(hw, c.link), GXN_SUCCESS);
    // Bit 0x2 of interconnect register 7 is the K1 enable.
    EXPECT_EQ((d.interconnect->values[7] & 0x2) != 0, c.k1);
    EXPECT_EQ(d.phy->value(770, 19), c.page770Reg19);
    EXPECT_EQ(regs().value(GXN_CTRL), ctrl);  // the forced speed is undone
    EXPECT_FALSE(d.swflag->set());
  }
}

TEST_F(ChipsetLayer, K1IsSwitchedThroughThePublicCall) {
  openOne(gxn_qoxe);
  ASSERT_NE(handle, nullptr);
  const UINT32 ctrl = regs().value(GXN_CTRL);
  // Switching on first and off second means that the second check sees a bit that was really
  // cleared.
  EXPECT_EQ(OxlConfigureK1(handle, TRUE), 0u);
  EXPECT_NE(d.interconnect->values[7] & 0x2, 0);
  EXPECT_EQ(OxlConfigureK1(handle, FALSE), 0u);
  EXPECT_EQ(d.interconnect->values[7] & 0x2, 0);
  EXPECT_EQ(regs().value(GXN_CTRL), ctrl);
}

// ---- Platform power

TEST_F(ChipsetLayer, LtrEncodesTheLatencyTheBufferAllowsWithinThePlatformsMaximum) {
  struct Case {
    const char* what;
    bool link;
    UINT32 rxa, maxFrame;
    UINT16 platformMax;
    int32_t result;
    UINT32 encoded;
    UINT32 hwm;
  };
  // One KiB of buffer less two frames of 449 bytes leaves 126 bytes, which last 1008 ns at 1 Gb/s
  // and fit the ten-bit value as 0x3F0. With 448 bytes it is 1024 ns, one too many, so the value
  // becomes 32 with scale 1: 0x20 plus 0x400. A platform maximum of 0x0402 means 2 times 32 ns,
  // which is less and replaces it.
  const Case cases[] = {
      {"1008 ns keeps scale 0", true, 1, 449, 0x1FFF, GXN_SUCCESS, 0x03F0, 1},
      {"1024 ns is 32 at scale 1", true, 1, 448, 0x1FFF, GXN_SUCCESS, 0x0420, 1},
      {"the platform's maximum replaces both", true, 1, 448, 0x0402, GXN_SUCCESS, 0x0402, 1},
      {"no link", false, 1, 448, 0x1FFF, GXN_SUCCESS, 0, 0},
      {"no frame size", true, 1, 0, 0x1FFF, GXN_ERR_CONFIG, 0, 0},
      {"a high-water mark below 0", true, 48, 0, 0x1FFF, GXN_ERR_CONFIG, 0, 0},
  };
  gxn_hw* hw = openOne(gxn_qoxf);
  ASSERT_NE(hw, nullptr);
  gxn_init_mac_params(hw);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same maximum goes into both halves of the configuration dword, one for snooped and one
    // for non-snooped latency.
    d.adapter.function->set32(0xA8, c.platformMax | static_cast<UINT32>(c.platformMax) << 16);
    regs().set(0x01000, c.rxa);
    // A marker value: if it is still there after a rejected case, the call failed before writing
    // the register.
    regs().set(0x000F8, 0xDEAD);
    hw->mac.max_frame_size = c.maxFrame;
    EXPECT_EQ(gxn_platform_pm_qoxf(hw, c.link), c.result);
    if (c.result != GXN_SUCCESS) {
      EXPECT_EQ(regs().value(0x000F8), 0xDEADu);  // nothing written
      continue;
    }
    // Both halves of the register carry the same encoded latency. Bits 15 and 31 mark each half as
    // a requirement and are expected with link, while bit 30 is expected either way.
    const UINT32 flags = (1u << 30) | (c.link ? (1u << 15) | (1u << 31) : 0);
    EXPECT_EQ(regs().value(0x000F8), (c.encoded | c.encoded << 16) | flags);
    EXPECT_EQ(regs().value(0x000F4) & 0x1F, c.hwm);
    EXPECT_EQ(regs().value(0x000F0) & 0x1001, 0x1001u);
  }
  for (UINT32 itr : {0u, 1000u}) {
    // The timer is the upper half of the register and the lower half must survive. An interval of
    // 1000 gives 256, so the result is 0x01001234. An interval of 0 must clear the old 0xFFFF and
    // gives 0x00001234.
    regs().set(0x000F0, 0xFFFF1234);
    EXPECT_EQ(gxn_set_obff_timer_qoxf(hw, itr), GXN_SUCCESS);
    EXPECT_EQ(regs().value(0x000F0), (itr * 256 / 1000) << 16 | 0x1234);
  }
}

TEST_F(ChipsetLayer, D3LowPowerLinkUpNeedsAnAdvertisementItCanFallBackFrom) {
  gxn_hw* hw = openOne(gxn_qoxa);
  ASSERT_NE(hw, nullptr);
  regs().set(GXN_LPLU, 0);
  hw->phy.autoneg_advertised = 0x01;
  // An advertisement of 0x01 makes the call succeed without doing anything. The write count shows
  // this more strictly than the unchanged value would.
  const uint64_t writes = regs().writes(GXN_LPLU);
  EXPECT_EQ(gxn_set_d3_lplu_state_qoxa(hw, true), GXN_SUCCESS);
  EXPECT_EQ(regs().writes(GXN_LPLU), writes);
  hw->phy.autoneg_advertised = 0x2F;
  EXPECT_EQ(gxn_set_d3_lplu_state_qoxa(hw, true), GXN_SUCCESS);
  EXPECT_EQ(regs().value(GXN_LPLU) & 0x4, 0x4u);
  EXPECT_EQ(gxn_set_d3_lplu_state_qoxa(hw, false), GXN_SUCCESS);
  EXPECT_EQ(regs().value(GXN_LPLU) & 0x4, 0u);
}

// ---- LEDs and the multicast mirror

TEST_F(ChipsetLayer, LedOnInvertsModeTwoFieldsOnlyWithoutLink) {
  gxn_hw* hw = openOne(gxn_qoxd);
  ASSERT_NE(hw, nullptr);
  // The fields are five bits wide, so 0x0042 is the value 2 in fields 0 and 1.
  hw->mac.ledctl_mode2 = 0x0042;  // fields 0 and 1 in mode 2, field 2 off
  EXPECT_EQ(gxn_led_on_qoxd(hw), GXN_SUCCESS);
  EXPECT_EQ(d.phy->value(768, 30), 0x0042);
  d.phy->disconnect();
  EXPECT_EQ(gxn_led_on_qoxd(hw), GXN_SUCCESS);
  // Without link the invert bit 0x8 is flipped in each field that is in mode 2: 0x0042 plus 0x0008
  // plus 0x0100 is 0x014A. Field 2 is not in that mode and stays zero.
  EXPECT_EQ(d.phy->value(768, 30), 0x014A);
}

TEST_F(ChipsetLayer, TheMulticastTableIsMirroredIntoTheWakeUpPage) {
  gxn_hw* hw = openOne(gxn_qoxe);
  ASSERT_NE(hw, nullptr);
  gxn_init_mac_params(hw);
  UINT8 list[6] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};
  gxn_update_mc_addr_list_qoxe(hw, list, 1);
  // A table entry has 32 bits and a PHY register 16, so entry i takes two registers of page 800:
  // the low half at 128 + 2i and the high half at 129 + 2i. The whole table is compared, including
  // the entries this address does not touch.
  for (UINT32 i = 0; i < hw->mac.mta_reg_count; ++i) {
    EXPECT_EQ(d.phy->value(800, 128 + 2 * i), hw->mac.mta_shadow[i] & 0xFFFF) << i;
    EXPECT_EQ(d.phy->value(800, 129 + 2 * i), hw->mac.mta_shadow[i] >> 16) << i;
  }
  EXPECT_FALSE(d.swflag->set());
}

// ---- Receive addresses

TEST(ChipsetCrc, TheReceiveAddressCrcIsIeee8023) {
  UINT8 zeros[6] = {};
  // The same station address is loaded into the receive address registers by the jumbo test below,
  // which expects the same CRC.
  UINT8 station[6] = {0x00, 0x1B, 0x21, 0x3C, 0x4D, 0x5E};
  EXPECT_EQ(gxn_calc_rx_da_crc(zeros), 0xB1C2A1A3u);
  EXPECT_EQ(gxn_calc_rx_da_crc(station), 0x5A099E24u);
}

TEST_F(ChipsetLayer, TheJumboWorkaroundSetsTheCrcsAndThePhyAndUndoesThem) {
  gxn_hw* hw = openOne(gxn_qoxe);
  ASSERT_NE(hw, nullptr);
  gxn_init_mac_params(hw);
  // The address bytes are stored lowest first: 0x3C211B00 holds 00-1B-21-3C and the low half of
  // the next register holds 4D-5E. Bit 31 there marks the entry as valid.
  regs().set(GXN_RAL0, 0x3C211B00);
  regs().set(GXN_RAH0, 0x80005E4D);
  EXPECT_EQ(gxn_qyge_jumbo_workaround_qoxa(hw, true), GXN_SUCCESS);
  EXPECT_EQ(regs().value(GXN_RA_CRC), 0x5A099E24u);  // of 00-1B-21-3C-4D-5E
  EXPECT_EQ(regs().value(GXN_RCTL) & (1u << 26), 1u << 26);
  EXPECT_EQ(regs().value(0x05F04) & 0x3C000, 0x38000u);
  EXPECT_EQ(d.phy->value(776, 23), 0xF100);
  EXPECT_EQ(d.phy->value(800, 16), 0x1B00);  // the address copied into the wake-up page
  EXPECT_EQ(d.phy->value(800, 19), 0x8000);
  EXPECT_EQ(d.interconnect->values[1] & 0x1, 0x1);
  EXPECT_EQ(d.phy->value(769, 20) & 0x4000, 0);
  // Switching off runs on the device that was just switched on, so the checks below prove that the
  // bits set above are taken back.
  EXPECT_EQ(gxn_qyge_jumbo_workaround_qoxa(hw, false), GXN_SUCCESS);
  EXPECT_EQ(regs().value(GXN_RCTL) & (1u << 26), 0u);
  EXPECT_EQ(regs().value(0x05F04) & 0x3C000, 0u);
  EXPECT_EQ(d.phy->value(776, 23), 0x7E00);
  EXPECT_EQ(d.interconnect->values[1] & 0x1, 0);
  EXPECT_FALSE(d.swflag->set());
}

TEST_F(ChipsetLayer, ReceiveAddressWritesRespectTheFirmwaresLocks) {
  struct Case {
    const char* what;
    unsigned type;
    UINT32 lock;
    UINT32 index;
    bool kept;
    const char* message;
  };
  // On qoxf, lock 0 locks nothing, lock 1 locks all these addresses, and a larger lock leaves the
  // indexes up to its own value writable: with lock 3, index 3 is kept and index 4 is not.
  const Case cases[] = {
      {"qoxf, no lock", gxn_qoxf, 0, 5, true, nullptr},
      {"qoxf, lock 3, index 3", gxn_qoxf, 3, 3, true, nullptr},
      {"qoxf, lock 3, index 4", gxn_qoxf, 3, 4, false, "gxn_rar_set_qoxf: Failed to write receive address at index 4\n"},
      {"qoxf, lock 1", gxn_qoxf, 1, 1, false, "gxn_rar_set_qoxf: Failed to write receive address at index 1\n"},
      {"qoxe, no lock", gxn_qoxe, 0, 2, true, nullptr},
      {"qoxe, locked", gxn_qoxe, 1, 2, false, "gxn_rar_set_qoxe: SHRA[1] might be locked by Qor - FWSM=0x000080c0\n"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) devices_.push_back(addGxn(chipsetOf(kindOf(cases[i].type), i)));
  forEachCase(cases, [&](const Case& c, OXL_ADAPTER_HANDLE h) {
    gxn_hw* hw = hwOf(h);
    gxn_init_mac_params(hw);
    // The lock field starts at bit 7 of FWSM. Lock 1 therefore gives 0x80C0, the value in the qoxe
    // message.
    regs().set(kFwsm, 0x8040 | c.lock << 7);
    // The two generations keep these address pairs at different bases. Each pair takes 8 bytes,
    // with the low four address bytes first.
    const UINT32 low = (c.type == gxn_qoxe ? 0x05430 : 0x05400) + 8 * c.index;
    const uint64_t writes = regs().writes(low);
    // The index is also the last address byte, so a write that lands at the wrong index does not
    // give the expected high register.
    UINT8 address[6] = {0x02, 0x11, 0x22, 0x33, 0x44, static_cast<UINT8>(c.index)};
    // The call goes through the operations table, so each type runs its own rar_set, as the
    // function names in the messages confirm.
    const std::string log = layerLog([&] { hw->mac.ops.rar_set(hw, address, c.index); });
    EXPECT_EQ(regs().value(low) == 0x33221102u, c.kept);
    EXPECT_EQ(regs().value(low + 4) == (0x80000000u | 0x44 | c.index << 8), c.kept);
    if (c.lock == 1 && c.type == gxn_qoxf) {
      EXPECT_EQ(regs().writes(low), writes);  // not even tried
    }
    if (c.message != nullptr) {
      EXPECT_NE(log.find(c.message), std::string::npos) << log;
    }
    EXPECT_FALSE(d.swflag->set());
  });
}

}  // namespace
}  // namespace oxltest
