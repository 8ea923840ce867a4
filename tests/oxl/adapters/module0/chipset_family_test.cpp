// The chipset LAN's layer on an opened adapter: the software flag and the
// firmware's checks in virtual time, the LANPHYPC toggle, the work after a
// PHY reset as the PHY saw it, the reset's register work, K1 and the
// platform-power, LPLU and receive-address operations.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "oxl/adapters/module0/gxn_mac.h"
#include "oxl/adapters/module0/gxn_osdep.h"
#include "oxl/adapters/module0/gxn_phy_generic.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_time.h"
#include "tests/oxl/adapters/module0/chipset_test.h"

namespace oxltest {
namespace {

// The software flag lives in this register, so the test writes 0 here to let another driver's hold
// go. Bit 0x80 is read further down as the gate on the PHY configuration.
constexpr UINT32 kExtcnf = 0x00F00;
constexpr UINT32 kFwsm = 0x05B54;

bool contains(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// Whether `inner` appears in `outer` in order (other entries between).
bool inOrder(const std::vector<std::string>& outer, const std::vector<std::string>& inner) {
  // Counts the entries of `inner` matched so far. One entry of `outer` advances it by at most one,
  // so a write listed twice must also have happened twice. For outer {a, x, b} and inner {a, b} it
  // goes 1, 1, 2 and the answer is true; an empty `inner` is found in anything.
  size_t at = 0;
  for (const std::string& entry : outer)
    if (at < inner.size() && entry == inner[at]) ++at;
  return at == inner.size();
}

// ---- The software flag

TEST_F(ChipsetLayer, TheSoftwareFlagWaitsForItsOwnersInVirtualTime) {
  // `minMs` and `maxMs` bound the wait in virtual time. A null `message` leaves the log unchecked,
  // and an empty `firmwareHoldNs` means the firmware stays out of the case.
  struct Case {
    const char* what;
    bool elsewhere;
    std::optional<uint64_t> firmwareHoldNs;
    int32_t result;
    uint64_t minMs, maxMs;
    const char* message;
  };
  // The two failures differ in their wait: a flag that software holds is given up after 100 ms, a
  // request the firmware never grants after 1000 ms. The endless hold has to stay last, because
  // nothing in the loop ends it and the rows share one adapter.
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.elsewhere) d.swflag->holdElsewhere();
    if (c.firmwareHoldNs) {
      // The hold starts before the measured call and the clock then moves on, so slightly less
      // than the full 30 ms is left to wait. That is why the row's lower bound is 29.
      d.swflag->firmwareHolds({now(), *c.firmwareHoldNs});
      machine.clock().advanceBy(1);
    }
    uint64_t start = 0;
    uint64_t end = 0;
    int32_t result = 0;
    // Both times are taken inside the callback, which keeps anything the log capture does around
    // it out of the measured wait.
    const std::string log = layerLog([&] {
      start = now();
      result = gxn_acquire_swflag_qoxa(hw);
      end = now();
    });
    EXPECT_EQ(result, c.result);
    EXPECT_GE(end - start, c.minMs * sim::kMillisecond);
    EXPECT_LE(end - start, c.maxMs * sim::kMillisecond);
    if (c.message != nullptr) EXPECT_TRUE(contains(log, c.message)) << log;
    // A failed acquire must leave the other driver's flag standing, so the flag is expected set in
    // that case too.
    EXPECT_EQ(d.swflag->set(), c.result == GXN_SUCCESS || c.elsewhere);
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
  // Counted after the open, so that writes made while opening do not matter. Releasing a flag that
  // is already clear must not touch the register.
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
  // Bit 0x40 permits a PHY reset unless `reset_disable` overrides it, as the first and third rows
  // show. Both management checks need bit 0x8000, so 0x0004 fails them. The qoxa check also wants
  // the mode to match exactly: 0x8004 passes, 0x800C does not, while the qoxd check takes both.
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
  struct Case {
    const char* what;
    unsigned type;
    UINT32 fwsm;
    bool asleep;
    unsigned toggles;
    int32_t result;
  };
  // In `fwsm`, 0x8000 marks valid firmware and 0x40 permits a reset. On qoxd missing firmware is
  // enough to call for the toggle; on qoxe and qoxf it is a PHY that does not answer. Where the
  // toggle is needed but 0x40 is clear, as with 0x0000 or 0x8000, the count stays 0 and the result
  // is GXN_ERR_PHY.
  const Case cases[] = {
      {"qoxd, firmware valid", gxn_qoxd, 0x8040, false, 0, GXN_SUCCESS},
      {"qoxd, no firmware", gxn_qoxd, 0x0040, false, 1, GXN_SUCCESS},
      {"qoxd, no firmware, reset blocked", gxn_qoxd, 0x0000, false, 0, GXN_ERR_PHY},
      {"qoxe, PHY answers", gxn_qoxe, 0x0040, false, 0, GXN_SUCCESS},
      {"qoxe, PHY asleep", gxn_qoxe, 0x8040, true, 1, GXN_SUCCESS},
      {"qoxf, PHY asleep", gxn_qoxf, 0x8040, true, 1, GXN_SUCCESS},
      {"qoxf, PHY asleep, reset blocked", gxn_qoxf, 0x8000, true, 0, GXN_ERR_PHY},
  };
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
    // Called directly rather than judged by the open, so that its own result and log can be
    // checked.
    const std::string log = layerLog([&] { result = gxn_init_phy_params(hw); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(dev.chipset->lanphypcToggles, c.toggles);
    // Compared in both directions: the message must appear when the toggle was blocked and be
    // absent otherwise.
    EXPECT_EQ(contains(log, "gxn_init_phy_workarounds_qoxd: Required LANPHYPC toggle blocked by Qor\n"),
              c.result == GXN_ERR_PHY);
    // Holds for the blocked rows as well: an error return must still give the flag back.
    EXPECT_FALSE(dev.swflag->set());
    // The low four bits carry the PHY's revision and are not part of the stored id.
    if (c.result == GXN_SUCCESS) EXPECT_EQ(hw->phy.id, kindOf(c.type).phyId & ~0xFu);
    // Qoxe and Qoxf gate the PHY configuration; only Qoxe without firmware
    // lifts the gate again.
    EXPECT_EQ((dev.adapter.registers->value(kExtcnf) & 0x80) != 0,
              c.type == gxn_qoxf || (c.type == gxn_qoxe && (c.fwsm & 0x8000)));
    EXPECT_EQ(release(h), 0u);
  }
}

// ---- After a PHY reset

TEST_F(ChipsetLayer, APhyResetRunsEachGenerationsWorkaroundsInOrder) {
  struct Case {
    const char* what;
    unsigned type;
    sim::PhyKind kind;
    UINT32 phyId;
    uint8_t revision;
    std::vector<std::string> writes;
  };
  // Writes to 2.16 and 2.17 come in pairs, the first choosing an address and the second carrying
  // its value: 0x887 then 0x34 stores 0x34 at EMI 0x887. Swapping the two would send the value to
  // whatever address was chosen before.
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
  std::vector<sim::GxnDevice> devices;
  for (const Case& c : cases) {
    sim::GxnOptions o = chipsetOf({c.what, c.type, c.kind, c.phyId, 2}, devices.size());
    o.revision = c.revision;
    devices.push_back(addGxn(o));
  }
  ASSERT_EQ(startIn(Mode::Driverless), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    // The fixture's helpers work on `d`; phyWritesFrom gets just an index, so `d` must be the
    // device under test before it is called.
    d = devices[i];
    OXL_ADAPTER_HANDLE h = openChipset(d);
    ASSERT_NE(h, nullptr);
    // Marks the end of the accesses made by the open, so the list below holds what the reset
    // itself wrote.
    const size_t from = d.phys->accesses.size();
    EXPECT_EQ(gxn_phy_hw_reset_qoxa(hwOf(h)), GXN_SUCCESS);
    const std::vector<std::string> writes = phyWritesFrom(from);
    // Other writes may lie between the expected ones, but their order must hold; on failure the
    // whole list is printed.
    EXPECT_TRUE(inOrder(writes, c.writes)) << testing::PrintToString(writes);
    EXPECT_FALSE(d.swflag->set());
    EXPECT_EQ(release(h), 0u);
  }
}

}  // namespace
}  // namespace oxltest
