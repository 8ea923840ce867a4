// The dual-port server LAN's own pieces on opened ports, in virtual time:
// SW_FW_SYNC per port against the firmware, the release bounded as the
// acquire is, Qygf paging with the MDIC work-around check, the cable length
// table and the link-up configuration of the interconnect.
#include <string>
#include <vector>

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/adapters/module0/gxn/gxn_qomf.h"
#include "oxl/device/oxl_forwarders.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {
namespace {

// Both ports of the fixture's card are built from this one set of options, so they differ only in
// their port number. The partner is a default one, which a test can replace through the PHY.
sim::GxnOptions qomfOptions() {
  sim::GxnOptions o = gxnOf(gxn_qomf);
  o.phy = sim::PhyKind::kQygf;
  o.phyId = GXN_PHY_ID_QYGF;
  o.partner = sim::LinkPartner{};
  return o;
}

class DualPortServer : public GxnTest {
 protected:
  // The stack starts once, after the card is in the machine, and both ports are then opened and
  // stay open for the whole test. Index 0 or 1 names the same port in `card.port`, `handles` and
  // `hw`.
  void SetUp() override {
    GxnTest::SetUp();
    card = sim::addGxnCard(machine, qomfOptions());
    ASSERT_EQ(startIn(Mode::Driverless), 0u);
    for (int port = 0; port < 2; ++port) {
      handles[port] = openGxn(card.port[port]);
      ASSERT_NE(handles[port], nullptr);
      hw[port] = hwOf(handles[port]);
      UINT32 id = 0;
      ASSERT_EQ(OxlGetPhyId(handles[port], &id), 0u);  // the PHY's parameters on the way
      hw[port]->nvm.word_size = 64;                    // short semaphore polls
    }
  }
  uint64_t now() { return machine.clock().now(); }
  // Reached through port 0 but used for both ports: a claim made through `hw[1]` shows up here
  // too.
  sim::SwFwSync& sync() { return card.port[0].server->swFwSync(); }
  sim::GxnCardDevices card;
  OXL_ADAPTER_HANDLE handles[2] = {};
  gxn_hw* hw[2] = {};
};

TEST_F(DualPortServer, PortOneWaitsForTheFirmwaresBit18AndGivesUpAfterFiftyTries) {
  // The hold starts at the present instant, and the clock is stepped past that before the first
  // acquire, so both acquires run against a hold that has begun.
  sync().firmwareHolds({now(), sim::FirmwareHold::kForever, GXN_QOMF_SWFW_PHY1});
  machine.clock().advanceBy(sim::kMicrosecond);
  // Port 0's PHY is another resource.
  EXPECT_EQ(gxn_acquire_phy_qomf(hw[0]), GXN_SUCCESS);
  EXPECT_EQ(sync().software(), GXN_QOMF_SWFW_PHY0);
  gxn_release_phy_qomf(hw[0]);
  // Counted after port 0 has released, so that its own claim and release are not in the figure.
  // The acquire that gives up must leave the count unchanged.
  const uint64_t writes = card.port[0].adapter.registers->writes(GXN_SW_FW_SYNC);
  const uint64_t before = now();
  EXPECT_EQ(gxn_acquire_phy_qomf(hw[1]), GXN_ERR_SWFW_SYNC);
  // Fifty tries 5 ms apart take 250 ms. The upper bound of 255 ms catches a 51st wait.
  EXPECT_GE(now() - before, 50 * 5 * sim::kMillisecond);
  EXPECT_LT(now() - before, 51 * 5 * sim::kMillisecond);
  EXPECT_EQ(card.port[0].adapter.registers->writes(GXN_SW_FW_SYNC), writes);
  EXPECT_EQ(sync().claimsOverFirmware, 0u);
}

TEST_F(DualPortServer, AStuckSemaphoreEndsTheReleaseAfterFiftyTries) {
  // The claim comes before the SMBI is held, since the acquire goes through the same semaphore the
  // release is going to be stuck on.
  ASSERT_EQ(gxn_acquire_swfw_sync_qomf(hw[1], GXN_QOMF_SWFW_NVM), GXN_SUCCESS);
  card.port[0].swsm->holdSmbiElsewhere();
  const uint64_t before = now();
  gxn_release_swfw_sync_qomf(hw[1], GXN_QOMF_SWFW_NVM);
  // Only a lower bound, 250 ms: each try also spends time polling for the semaphore.
  EXPECT_GE(now() - before, 50 * 5 * sim::kMillisecond);
  EXPECT_EQ(sync().software(), GXN_QOMF_SWFW_NVM);  // left as it was, not written unguarded
  card.port[0].swsm->stickSmbi();
}

TEST_F(DualPortServer, QygfAccessesSelectTheirPageFirst) {
  struct Case {
    const char* what;
    UINT32 offset;
    std::vector<std::string> frames;
  };
  // An offset is the page shifted left by five, ORed with the register: page 3, register 30 is
  // 0x7E. The page goes out through register 22, except for register 30, which pages through 29.
  const Case cases[] = {
      {"register 30 of page 3 pages through 29", (3u << 5) | 30, {"w 1.29 = 0x3", "w 1.30 = 0xabcd"}},
      {"register 29 of page 3 pages through 22", (3u << 5) | 29, {"w 1.22 = 0x3", "w 1.29 = 0xabcd"}},
      {"an offset below 32 is page 0", 16, {"w 1.22 = 0x0", "w 1.16 = 0xabcd"}},
  };
  // With the work-around on, a read-back of the page would stand between the two expected frames.
  hw[0]->dev_spec._Qomf.mdic_wa_enable = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bus log keeps growing, so each case compares just the frames added from here on.
    const size_t from = card.port[0].phys->accesses.size();
    EXPECT_EQ(gxn_write_phy_reg_qygf_qomf(hw[0], c.offset, 0xABCD), GXN_SUCCESS);
    EXPECT_EQ(card.port[0].phys->accessTexts(from), c.frames);
  }
  EXPECT_EQ(sync().software(), 0u);
}

TEST_F(DualPortServer, WithTheWorkAroundAPageThatDoesNotReadBackFailsAndReleases) {
  hw[1]->dev_spec._Qomf.mdic_wa_enable = true;
  const size_t from = card.port[1].phys->accesses.size();
  const uint64_t before = now();
  UINT16 value = 0;
  EXPECT_EQ(gxn_read_phy_reg_qygf_qomf(hw[1], (2u << 5) | 21, &value), GXN_SUCCESS);
  // The work-around's own waits show up as virtual time, so this bound fails if they are dropped
  // even when the frames are right.
  EXPECT_GE(now() - before, 600 * sim::kMicrosecond);
  EXPECT_EQ(card.port[1].phys->accessTexts(from).size(), 3u);  // select, read back, access

  // Page 5 reads back as 4 and other pages read back as written, so the access to page 5 is the
  // one that meets a mismatch.
  card.port[0].phy->pageReadBack = [](uint16_t page) { return static_cast<uint16_t>(page == 5 ? 4 : page); };
  const size_t again = card.port[1].phys->accesses.size();
  EXPECT_EQ(gxn_read_phy_reg_qygf_qomf(hw[1], (5u << 5) | 26, &value), GXN_ERR_PHY);
  EXPECT_EQ(card.port[1].phys->accessTexts(again).size(), 2u);  // the register itself is not reached
  EXPECT_EQ(sync().software(), 0u);
}

TEST_F(DualPortServer, TheCableLengthComesFromItsTable) {
  struct Case {
    UINT16 field;
    int32_t result;
    UINT16 min, max, length;
  };
  // The field indexes the table, and the length is the middle of its range, rounded down: field 2
  // gives (115 + 150) / 2 = 132, field 5 gives (60 + 255) / 2 = 157. Field 6 is refused.
  const Case cases[] = {{2, GXN_SUCCESS, 115, 150, 132}, {0, GXN_SUCCESS, 0, 60, 30}, {5, GXN_SUCCESS, 60, 255, 157},
                        {6, GXN_ERR_PHY, 0, 0, 0}};
  hw[0]->dev_spec._Qomf.mdic_wa_enable = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // Cleared for each case, so that values left by the one before cannot pass, and so that the
    // refused field shows it stored nothing.
    hw[0]->phy.min_cable_length = hw[0]->phy.max_cable_length = hw[0]->phy.cable_length = 0;
    // The field is the low three bits and the others are all ones: field 2 is stored as 0xFFFA. A
    // lookup that forgets to mask would run far past the table.
    card.port[0].phy->set(5, 26, static_cast<uint16_t>(0xFFF8 | c.field));
    EXPECT_EQ(gxn_get_cable_length_qomf(hw[0]), c.result);
    EXPECT_EQ(hw[0]->phy.min_cable_length, c.min);
    EXPECT_EQ(hw[0]->phy.max_cable_length, c.max);
    EXPECT_EQ(hw[0]->phy.cable_length, c.length);
  }
}

TEST_F(DualPortServer, LinkUpAt100HalfConfiguresTheInterconnectForIt) {
  hw[0]->dev_spec._Qomf.mdic_wa_enable = false;
  sim::Phy& phy = *card.port[0].phy;
  phy.connect(sim::LinkPartner{0x0081, 0});  // 100 half only
  // The port's own advertisement is narrowed to match the partner's, and register 9 is cleared so
  // that no gigabit mode is offered. 100 half is then the one mode both sides share.
  phy.set(0, 4, 0x0081);
  phy.set(0, 9, 0);
  // Starts at zero, so bit 11 checked at the end can only have been set by the link-up call.
  phy.set(193, 16, 0x0000);
  sim::NicRegisters& r = *card.port[0].adapter.registers;
  // All ten low bits are set beforehand. The 9 expected below therefore needs the old bits
  // cleared, not just new ones ORed in.
  r.set(0x00410, 0x3FF);
  EXPECT_EQ(gxn_cfg_on_link_up_qomf(hw[0]), GXN_SUCCESS);
  EXPECT_EQ(card.port[0].interconnect->values[16], 0x0004u);
  EXPECT_EQ(r.value(0x00410) & 0x3FF, 9u);
  EXPECT_EQ(phy.value(193, 16) & (1u << 11), 1u << 11);
}

TEST_F(DualPortServer, PortsWaitForTheirOwnConfigurationDoneBit) {
  // Only port 0's bit is taken away. Port 1 must still succeed, which it would not if it looked at
  // port 0's bit.
  card.card->configDone[0] = false;
  EXPECT_EQ(gxn_get_cfg_done_qomf(hw[1]), GXN_SUCCESS);  // bit 19
  const uint64_t before = now();
  EXPECT_EQ(gxn_get_cfg_done_qomf(hw[0]), GXN_ERR_RESET);  // bit 18, 100 ms
  // Exact equality works because the clock is virtual and the span covers port 0's call alone.
  EXPECT_EQ(now() - before, 100 * sim::kMillisecond);
}

TEST_F(GxnOneTest, TheSerdesVariantInstallsNoPhy) {
  sim::GxnOptions o = gxnOf(gxn_qomf);
  o.deviceId = GXN_DEV_ID_QOMF_SERDES;
  OXL_ADAPTER_HANDLE handle = openWith(o);
  // Starts at 1, so the 0 expected below shows that the call stored it.
  UINT32 id = 1;
  EXPECT_EQ(OxlGetPhyId(handle, &id), 0u);
  EXPECT_EQ(id, 0u);
  gxn_hw* hw = hwOf(handle);
  EXPECT_EQ(hw->phy.media_type, gxn_media_type_internal_serdes);
  EXPECT_EQ(hw->phy.type, gxn_phy_none);
  // The slot holds the null operation, not a null pointer, so calling it on this variant is
  // harmless.
  EXPECT_EQ(hw->phy.ops.cfg_on_link_up, gxn_null_ops_generic);
  EXPECT_EQ(hw->mac.ops.check_for_link, gxn_check_for_serdes_link_generic);
}

}  // namespace
}  // namespace oxltest
