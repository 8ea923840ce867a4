// The first generation's own routines on opened adapters against the model:
// module bytes through the nl PHY and the identification built on them,
// flow control with its 1 Gb/s rule, receive-address pools, VLAN pools,
// packet buffers and the LAN-id rule of the PCI Express block.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "oxl/adapters/module3/zorbe/zorbe_common.h"
#include "oxl/adapters/module3/zorbe/zorbe_generations.h"
#include "oxl/adapters/module3/zorbe/zorbe_phy.h"
#include "sim/models/nl_module_window.h"
#include "tests/oxl/adapters/module3/zorbe_test.h"

namespace oxltest {
namespace {

// The identification test gives this id to both the model's PHY and the layer's own record, then
// checks that reading a module leaves the record's copy as it was.
constexpr UINT32 kNlPhyId = 0x03429050;
// A fiber device whose physical layer no override fixes.
constexpr UINT16 kQxaFiber = ZorbeDeviceId(1, 7);
constexpr UINT32 kRmcs = 0x3D00;
// The link mode sits in AUTOC bits 15:13, so kLms(4) is 0x8000 and kLms(6) is 0xC000.
constexpr UINT32 kLms(UINT32 mode) { return mode << 13; }
// The low marks of the eight buffers lie 8 bytes apart. Buffer 7's is at 0x3258, just below the
// first high mark at 0x3260, so the two runs do not overlap.
constexpr UINT32 qxaFcrtl(UINT32 i) { return 0x3220 + 8 * i; }
constexpr UINT32 qxaFcrth(UINT32 i) { return 0x3260 + 8 * i; }

class ZorbeQxa : public ZorbeTest {
 protected:
  // Opens a single adapter on function 0, letting the caller change its setup first. A failed open
  // comes back as an empty Opened, so each caller asserts on hw before using it.
  Opened openOne(UINT16 id = kQxa, std::function<void(sim::ZorbeSetup&)> prepare = {}) {
    auto all = openAll({{id, 0}}, [&](size_t, sim::ZorbeSetup& s) {
      if (prepare) prepare(s);
    });
    return all.empty() ? Opened{} : all[0];
  }
};

// The adapters are opened first and get their module window afterwards, so the result checked
// comes from the explicit identify_sfp call. A module is multispeed here when it has both the 10G
// code 0x10 and the 1G code 0x01; the 1G code alone succeeds but leaves the type unknown and the
// layer 0.
TEST_F(ZorbeQxa, ModulesAreReadAndIdentifiedThroughTheNlPhy) {
  struct Case {
    const char* what;
    UINT8 function;
    bool plugged;
    sim::SfpIdentity module;
    int32_t status;
    zorbe_sfp_type sfp;
    BOOLEAN multispeed;
    UINT32 layer;
  };
  const std::array<uint8_t, 3> anyVendor{0x00, 0x11, 0x22};
  const std::vector<Case> cases = {
      {"passive cable", 0, true, {0x03, 0x10, 0, 0x04, anyVendor}, 0, zorbe_sfp_type_da_cu, FALSE, 0x8},
      {"SR and SX, port 1", 1, true, {0x03, 0x10, 0x01, 0, anyVendor}, 0, zorbe_sfp_type_sr, TRUE, 0x40},
      {"LR", 0, true, {0x03, 0x20, 0, 0, anyVendor}, 0, zorbe_sfp_type_lr, FALSE, 0x10},
      {"1G SX only", 0, true, {0x03, 0, 0x01, 0, anyVendor}, 0, zorbe_sfp_type_unknown, FALSE, 0},
      {"not an SFP", 0, true, {0x0D, 0x10, 0, 0, anyVendor}, ZORBE_ERR_SFP_NOT_SUPPORTED, zorbe_sfp_type_unknown,
       FALSE, 0},
      {"nothing in the cage", 0, false, {}, ZORBE_ERR_SFP_NOT_PRESENT, zorbe_sfp_type_not_present, FALSE, 0},
  };
  std::vector<std::pair<UINT16, UINT8>> ids;
  for (const Case& c : cases) ids.emplace_back(kQxaFiber, c.function);
  std::vector<sim::Phy*> phys;
  // PHY pointers are stored in callback order and read back by case index, so each PHY must belong
  // to the adapter opened for the same row.
  auto all = openAll(ids, {}, [&](size_t, sim::ZorbeModel& m) { phys.push_back(&m.addPhy(0, kNlPhyId)); });
  ASSERT_EQ(all.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    zorbe_hw* h = all[i].hw;
    auto& window = machine.own(std::make_shared<sim::NlModuleWindow>(machine, *phys[i]));
    if (c.plugged) machine.own(std::make_shared<sim::SfpModule>(c.module)).plug(window.cage);
    // The type is set by hand because the byte reads go through the PHY only for this type;
    // another type gets ZORBE_ERR_PHY.
    h->phy.type = zorbe_phy_nl;
    h->phy.id = kNlPhyId;
    EXPECT_EQ(h->phy.ops.identify_sfp(h), c.status);
    EXPECT_EQ(h->phy.sfp_type, c.sfp);
    EXPECT_EQ(h->phy.multispeed_fiber, c.multispeed);
    // The PHY keeps its own identity whatever the module is.
    EXPECT_EQ(h->phy.type, c.status == ZORBE_ERR_SFP_NOT_SUPPORTED ? zorbe_phy_sfp_unsupported : zorbe_phy_nl);
    EXPECT_EQ(h->phy.id, kNlPhyId);
    // An unsupported module has just changed the PHY type, so the layer checks that follow do not
    // apply. An empty cage keeps the type and still goes through them, expecting layer 0.
    if (c.status == ZORBE_ERR_SFP_NOT_SUPPORTED) continue;
    EXPECT_EQ(zorbe_get_supported_physical_layer(h), c.layer);
    EXPECT_EQ(all[i].model->swFwSync->software(), 0u);
    // Every request asks the serial id's read address for one byte.
    for (UINT16 request : window.requests) EXPECT_EQ(request >> 8, 0xA1);
  }
}

// A failed read must leave the caller's byte at its initial 0, and a PHY of another type must be
// turned down before any request reaches the window.
TEST_F(ZorbeQxa, AModuleByteThroughThePhyPassesFailsOrNeedsAnNlPhy) {
  struct Case {
    const char* what;
    zorbe_phy_type type;
    bool stuck;
    bool diagnostics;
    UINT8 address;
    int32_t status;
    UINT8 byte;
    uint64_t waitedMs;  // at least; the MDIO cycles add a little
  };
  const Case cases[] = {
      {"serial id byte 60", zorbe_phy_nl, false, false, 0xA0, 0, 0x3C, 30},
      {"diagnostics page byte 60", zorbe_phy_nl, false, true, 0xA2, 0, 0x5A, 30},
      {"the page does not answer", zorbe_phy_nl, false, false, 0xA2, ZORBE_ERR_SFP_NOT_PRESENT, 0, 30},
      {"the read never ends", zorbe_phy_nl, true, false, 0xA0, ZORBE_ERR_SFP_NOT_PRESENT, 0, 1000},
      {"another PHY", zorbe_phy_tn, false, false, 0xA0, ZORBE_ERR_PHY, 0, 0},
  };
  auto all = openAll(std::vector<std::pair<UINT16, UINT8>>(std::size(cases), {kQxaFiber, 0}));
  ASSERT_EQ(all.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    zorbe_hw* h = all[i].hw;
    sim::Phy& phy = all[i].model->addPhy(0, kNlPhyId);
    // The window needs 25 ms to finish a read. The expected wait is at least 30 ms and under 40,
    // as polling in 10 ms steps gives, while a stuck read is abandoned after about 1000 ms.
    auto& window = machine.own(std::make_shared<sim::NlModuleWindow>(machine, phy, 25 * sim::kMillisecond, c.stuck));
    sim::SfpIdentity identity;
    identity.diagnostics = c.diagnostics;
    auto& module = machine.own(std::make_shared<sim::SfpModule>(identity));
    // Byte 60 differs between the two pages, so the value returned shows which page was read.
    module.serialId[60] = 0x3C;
    module.diagnostics[60] = 0x5A;
    module.plug(window.cage);
    h->phy.type = c.type;
    UINT8 byte = 0;
    // Time is taken from the simulated clock after all the setup, so only the read itself is
    // measured.
    const uint64_t start = machine.clock().now();
    EXPECT_EQ(zorbe_read_i2c_phy_qxa(h, c.address, 60, &byte), c.status);
    EXPECT_EQ(byte, c.byte);
    const uint64_t waited = (machine.clock().now() - start) / sim::kMillisecond;
    EXPECT_GE(waited, c.waitedMs);
    EXPECT_LT(waited, c.waitedMs + 10);
    EXPECT_EQ(window.requests.size(), c.type == zorbe_phy_nl ? 1u : 0u);
    if (!window.requests.empty()) {
      // The high byte is the address with its read bit set and the low byte is the offset: 0xA0
      // and 60 give 0xA13C, 0xA2 and 60 give 0xA33C.
      EXPECT_EQ(window.requests[0], (c.address | 1) << 8 | 60);
    }
    EXPECT_EQ(all[i].model->swFwSync->software(), 0u);
  }
}

// In link mode 1, AUTOC bits 8:7 pick the layer, and in mode 4 the KX and KX4 bits add up: speeds
// 0x20 and 0x80 give 0xA0, layers 0x200 and 0x80 give 0x280. Modes 3 and 5 are refused, with speed
// and layer 0.
TEST_F(ZorbeQxa, AutocsLinkModeGivesTheCapabilitiesAndThePhysicalLayer) {
  struct Case {
    UINT32 autoc;
    int32_t status;
    zorbe_link_speed speed;
    BOOLEAN autoneg;
    UINT32 layer;
  };
  constexpr UINT32 kx = 1u << 30, kx4 = 1u << 31, pmaKx = 1u << 9;
  const Case cases[] = {
      {kLms(0) | pmaKx, 0, 0x20, FALSE, 0x200},
      {kLms(0), 0, 0x20, FALSE, 0x400},
      {kLms(1) | 2u << 7, 0, 0x80, FALSE, 0x100},
      {kLms(1) | 1u << 7, 0, 0x80, FALSE, 0x80},
      {kLms(1), 0, 0x80, FALSE, 0},
      {kLms(2) | pmaKx, 0, 0x20, TRUE, 0x200},
      {kLms(4) | kx | kx4, 0, 0xA0, TRUE, 0x280},
      {kLms(6) | kx4, 0, 0x80, TRUE, 0x80},
      {kLms(3), ZORBE_ERR_LINK_SETUP, 0, FALSE, 0},
      {kLms(5), ZORBE_ERR_LINK_SETUP, 0, FALSE, 0},
  };
  Opened o = openOne();
  ASSERT_NE(o.hw, nullptr);
  zorbe_hw* h = o.hw;
  // Without stored settings the capabilities are taken from the live register, which each case
  // rewrites. A stored copy would give every case the same answer.
  h->mac.orig_link_settings_stored = FALSE;
  h->phy.type = zorbe_phy_none;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.autoc);
    o.model->registers.set(ZORBE_AUTOC, c.autoc);
    zorbe_link_speed speed = 0;
    BOOLEAN autoneg = FALSE;
    EXPECT_EQ(zorbe_get_link_capabilities(h, &speed, &autoneg), c.status);
    EXPECT_EQ(speed, c.speed);
    EXPECT_EQ(autoneg, c.autoneg);
    EXPECT_EQ(zorbe_get_supported_physical_layer(h), c.layer);
  }
}

TEST_F(ZorbeQxa, LinkSetUpKeepsToTheCapabilitiesAndLinksWithThePartner) {
  constexpr UINT32 kx = 1u << 30, kx4 = 1u << 31, restart = 1u << 12;
  Opened o = openOne(kQxa, [](sim::ZorbeSetup& s) { s.model.partnerSpeed = 0x80; });
  ASSERT_NE(o.hw, nullptr);
  zorbe_hw* h = o.hw;
  sim::NicRegisters& regs = o.model->registers;
  // The capabilities come from AUTOC as the reset kept it.
  h->mac.orig_autoc = kLms(4) | kx | kx4;
  h->mac.orig_link_settings_stored = TRUE;
  regs.set(ZORBE_AUTOC, kLms(4) | kx | kx4);
  const uint64_t writes = regs.writes(ZORBE_AUTOC);
  // Speed 0x8 is outside the 0xA0 that KX and KX4 allow, so the call must fail without writing
  // AUTOC, not even the restart bit.
  EXPECT_EQ(zorbe_setup_link(h, 0x8, FALSE), ZORBE_ERR_LINK_SETUP);
  EXPECT_EQ(regs.writes(ZORBE_AUTOC), writes);
  // One gigabit alone drops KX4 and keeps KX: 0x40008000 plus the restart bit gives 0x40009000.
  ASSERT_EQ(zorbe_setup_link(h, 0x20, FALSE), ZORBE_SUCCESS);
  EXPECT_EQ(regs.value(ZORBE_AUTOC), kLms(4) | kx | restart);
  // Both speeds, waiting for autonegotiation; the partner answers at 10 Gb/s.
  ASSERT_EQ(zorbe_setup_link(h, 0xA0, TRUE), ZORBE_SUCCESS);
  // KX4 returns although the previous call cleared it in the register, because the choice is made
  // from orig_autoc. Working from the live register would narrow the link for good.
  EXPECT_EQ(regs.value(ZORBE_AUTOC), kLms(4) | kx | kx4 | restart);
  struct Case {
    UINT32 partner;
    BOOLEAN up;
    zorbe_link_speed speed;
  };
  for (const Case& c : {Case{0x80, TRUE, 0x80}, Case{0x20, TRUE, 0x20}}) {
    o.model->partnerSpeed = c.partner;
    zorbe_link_speed speed = 0;
    BOOLEAN up = FALSE;
    ASSERT_EQ(zorbe_check_link(h, &speed, &up, FALSE), ZORBE_SUCCESS);
    EXPECT_EQ(up, c.up) << c.partner;
    EXPECT_EQ(speed, c.speed) << c.partner;
  }
}

TEST_F(ZorbeQxa, TheFiberLinkOfAnNlPhyNeedsItsLinkBitAndNoFault) {
  struct Case {
    const char* what;
    UINT16 link;   // 1.0xC79F
    UINT16 fault;  // 1.0xC00C
    BOOLEAN wait;
    BOOLEAN up;
    uint64_t waitedMs;
  };
  const Case cases[] = {
      {"link, no fault", 0x1, 0x0, FALSE, TRUE, 0},
      {"no link", 0x0, 0x0, FALSE, FALSE, 0},
      {"a fault", 0x1, 0x1, FALSE, FALSE, 0},
      {"no link in 90 rounds", 0x0, 0x0, TRUE, FALSE, 9000},
  };
  Opened o = openOne(kQxaFiber);
  ASSERT_NE(o.hw, nullptr);
  zorbe_hw* h = o.hw;
  sim::Phy& phy = o.model->addPhy(0, kNlPhyId);
  h->phy.type = zorbe_phy_nl;
  h->phy.addr = 0;
  // The MAC reports link up at 10 Gb/s in every case, so only the two PHY registers can make the
  // result down.
  o.model->registers.set(ZORBE_LINKS, 3u << 29);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    phy.setMmd(1, 0xC79F, c.link);
    phy.setMmd(1, 0xC00C, c.fault);
    zorbe_link_speed speed = 0x8;
    // Starting from the opposite value proves that the call writes the link state itself.
    BOOLEAN up = !c.up;
    const uint64_t start = machine.clock().now();
    ASSERT_EQ(zorbe_check_link(h, &speed, &up, c.wait), ZORBE_SUCCESS);
    EXPECT_EQ(up, c.up);
    EXPECT_EQ(speed, c.up ? 0x80u : 0x8u);  // untouched without a link
    // The waiting case runs 90 rounds of 100 ms, hence at least 9000 ms; the others have no
    // minimum.
    EXPECT_GE((machine.clock().now() - start) / sim::kMillisecond, c.waitedMs);
  }
}

// Link speed alters the mode only when the link is up at 1 Gb/s: receive pause is dropped, so full
// becomes transmit only and receive only becomes none. With the link down the requested mode
// stands.
TEST_F(ZorbeQxa, FlowControlFollowsTheModeAndAOneGigabitLinkOnlySends) {
  struct Case {
    const char* what;
    zorbe_fc_mode requested;
    UINT32 links;  // up (bit 30), 10 Gb/s (bit 29)
    zorbe_fc_mode result;
    UINT32 fctrl;  // bits 15:13
    UINT32 rmcs;   // bits 4:3
  };
  const Case cases[] = {
      {"full at 1 Gb/s only sends", zorbe_fc_full, 1u << 30, zorbe_fc_tx_pause, 0x2000, 0x08},
      {"receive pause at 1 Gb/s is none", zorbe_fc_rx_pause, 1u << 30, zorbe_fc_none, 0x2000, 0},
      {"full at 10 Gb/s", zorbe_fc_full, 3u << 29, zorbe_fc_full, 0xA000, 0x08},
      {"receive pause with the link down", zorbe_fc_rx_pause, 0, zorbe_fc_rx_pause, 0xA000, 0},
  };
  Opened o = openOne();
  ASSERT_NE(o.hw, nullptr);
  zorbe_hw* h = o.hw;
  sim::NicRegisters& regs = o.model->registers;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    regs.set(ZORBE_LINKS, c.links);
    regs.set(ZORBE_FCTRL, 0x4402);  // a stale receive-pause bit and others of its own
    regs.set(kRmcs, 0x11);  // bit 4 of the pair it clears, and one of its own
    // Clearing the whole structure leaves marks only on buffers 0 and 5, so the other six must end
    // with both registers at 0.
    h->fc = {};
    h->fc.requested_mode = c.requested;
    h->fc.pause_time = 0x680;
    h->fc.high_water[0] = 20;
    h->fc.low_water[0] = 10;
    h->fc.high_water[5] = 40;
    h->fc.low_water[5] = 30;
    ASSERT_EQ(zorbe_fc_enable(h), ZORBE_SUCCESS);
    EXPECT_EQ(h->fc.current_mode, c.result);
    EXPECT_EQ(regs.value(ZORBE_FCTRL), 0x0402u | c.fctrl);
    EXPECT_EQ(regs.value(kRmcs), 0x01u | c.rmcs);
    // Marks are programmed only if the resulting mode sends pause frames and the buffer's high
    // mark is not zero. A high mark of 20 becomes 20 << 10 with bit 31 set, 0x80005000.
    const bool marks = (c.result & zorbe_fc_tx_pause) != 0;
    for (UINT32 i = 0; i < 8; ++i) {
      const UINT32 low = i == 0 ? 10 : i == 5 ? 30 : 0;
      const UINT32 high = i == 0 ? 20 : i == 5 ? 40 : 0;
      EXPECT_EQ(regs.value(qxaFcrtl(i)), marks && high ? low << 10 | 0x80000000u : 0u) << i;
      EXPECT_EQ(regs.value(qxaFcrth(i)), marks && high ? high << 10 | 0x80000000u : 0u) << i;
    }
    // Each timer register holds the pause time twice, once per half word, and the refresh value
    // below is half of it: 0x680 gives 0x340.
    for (UINT32 i = 0; i < 4; ++i) EXPECT_EQ(regs.value(ZORBE_FCTTV(i)), 0x06800680u);
    EXPECT_EQ(regs.value(ZORBE_FCRTV), 0x340u);
  }

  struct Refusal {
    const char* what;
    zorbe_fc_mode mode;
    UINT16 pause;
    UINT32 low;
    int32_t status;
  };
  const Refusal refusals[] = {
      {"no pause time", zorbe_fc_full, 0, 10, ZORBE_ERR_FC_SETTINGS},
      {"a low water mark at the high one", zorbe_fc_tx_pause, 0x680, 20, ZORBE_ERR_FC_SETTINGS},
      {"no mode of the four", zorbe_fc_default, 0x680, 10, ZORBE_ERR_CONFIG},
  };
  // With the link down, the 1 Gb/s rule cannot change the mode before the settings are judged.
  regs.set(ZORBE_LINKS, 0);
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    h->fc = {};
    h->fc.requested_mode = h->fc.current_mode = r.mode;
    h->fc.pause_time = r.pause;
    h->fc.high_water[0] = 20;
    h->fc.low_water[0] = r.low;
    // Write counts are compared because rewriting the same value would not show in the register.
    // Bad settings must be refused before either register is touched.
    const uint64_t fctrl = regs.writes(ZORBE_FCTRL), rmcs = regs.writes(kRmcs);
    EXPECT_EQ(zorbe_fc_enable(h), r.status);
    EXPECT_EQ(regs.writes(ZORBE_FCTRL), fctrl);
    EXPECT_EQ(regs.writes(kRmcs), rmcs);
  }
}

TEST_F(ZorbeQxa, PoolsOfAddressesAndVlansSitInTheirFields) {
  Opened o = openOne();
  ASSERT_NE(o.hw, nullptr);
  zorbe_hw* h = o.hw;
  sim::NicRegisters& regs = o.model->registers;
  // A receive address's pool in RAH bits 21:18; clearing ignores the pool named.
  regs.set(ZORBE_RAH(3), 0x8000ABCD);
  // Only the low four bits of the pool fit the field: 0x1A is stored as 0xA, making the register
  // 0x8028ABCD.
  ASSERT_EQ(zorbe_set_vmdq(h, 3, 0x1A), ZORBE_SUCCESS);
  EXPECT_EQ(regs.value(ZORBE_RAH(3)), 0x8000ABCDu | 0xAu << 18);
  ASSERT_EQ(zorbe_clear_vmdq(h, 3, 7), ZORBE_SUCCESS);
  EXPECT_EQ(regs.value(ZORBE_RAH(3)), 0x8000ABCDu);
  // Entries run from 0 to num_rar_entries - 1, so the count itself is the first index refused.
  const UINT32 last = h->mac.num_rar_entries;
  EXPECT_EQ(zorbe_set_vmdq(h, last, 1), ZORBE_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(zorbe_clear_vmdq(h, last, 1), ZORBE_ERR_INVALID_ARGUMENT);

  // A VLAN's pool is a nibble of VFTAVIND, its filter a bit of VFTA.
  struct Case {
    UINT32 vlan;
    UINT32 pool;
    BOOLEAN on;
    UINT32 vftavind;  // the register and the nibble's shift
    unsigned shift;
    UINT32 vfta;
    UINT32 bit;
  };
  const Case cases[] = {
      {0x123, 5, TRUE, ZORBE_VFTAVIND(0, 9), 12, ZORBE_VFTA(9), 1u << 3},
      {4095, 0xC, TRUE, ZORBE_VFTAVIND(3, 127), 28, ZORBE_VFTA(127), 1u << 31},
      {4095, 2, FALSE, ZORBE_VFTAVIND(3, 127), 28, ZORBE_VFTA(127), 0},
      {0x01A, 0x17, TRUE, ZORBE_VFTAVIND(3, 0), 8, ZORBE_VFTA(0), 1u << 26},
  };
  // The order of the cases matters: VLAN 4095 is added and then removed. For 0x123, the upper bits
  // give word 9, the low five give filter bit 3, bits 4:3 give table 0 and the low three give
  // shift 3 * 4 = 12.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vlan);
    ASSERT_EQ(zorbe_set_vfta(h, c.vlan, c.pool, c.on), ZORBE_SUCCESS);
    // Removing a VLAN still writes the pool passed with it, so the nibble holds 2 after the third
    // case.
    EXPECT_EQ(regs.value(c.vftavind) >> c.shift & 0xF, c.pool & 0xF);
    // After an add only the VLAN's own bit is tested; after a removal the whole word must be 0,
    // which works because no other VLAN here shares word 127.
    EXPECT_EQ(regs.value(c.vfta) & (c.on ? c.bit : ~0u), c.bit);
  }
  // VLAN ids have 12 bits, so 4096 is the first one out of range.
  EXPECT_EQ(zorbe_set_vfta(h, 4096, 1, TRUE), ZORBE_ERR_PARAM);
  ASSERT_EQ(zorbe_clear_vfta(h), ZORBE_SUCCESS);
  for (const Case& c : cases) {
    EXPECT_EQ(regs.value(c.vftavind), 0u);
    EXPECT_EQ(regs.value(c.vfta), 0u);
  }
}

TEST_F(ZorbeQxa, PacketBuffersAreEqualOrWeightedAndNoneMeansNoWrite) {
  Opened o = openOne();
  ASSERT_NE(o.hw, nullptr);
  zorbe_hw* h = o.hw;
  sim::NicRegisters& regs = o.model->registers;
  std::vector<uint64_t> writes;
  for (UINT32 i = 0; i < 8; ++i) writes.push_back(regs.writes(ZORBE_RXPBSIZE(i)) + regs.writes(ZORBE_TXPBSIZE(i)));
  // Asking for zero buffers must leave the sizes alone, which the write counts taken beforehand
  // reveal.
  h->mac.ops.setup_rxpba(h, 0, 0, 1);
  for (UINT32 i = 0; i < 8; ++i)
    EXPECT_EQ(regs.writes(ZORBE_RXPBSIZE(i)) + regs.writes(ZORBE_TXPBSIZE(i)), writes[i]) << i;
  struct Case {
    int strategy;
    UINT32 low, high;  // buffers 0-3 and 4-7
  };
  // Both strategies share out the same 0x80000 bytes: eight times 0x10000, or four times 0x14000
  // plus four times 0xC000.
  for (const Case& c : {Case{0, 0x10000, 0x10000}, Case{1, 0x14000, 0xC000}}) {
    h->mac.ops.setup_rxpba(h, 8, 0x40, c.strategy);
    for (UINT32 i = 0; i < 8; ++i) {
      EXPECT_EQ(regs.value(ZORBE_RXPBSIZE(i)), i < 4 ? c.low : c.high) << c.strategy << " " << i;
      EXPECT_EQ(regs.value(ZORBE_TXPBSIZE(i)), 0xA000u) << i;
    }
  }
}

// Word 6 points to the block, so pointer 0x40 puts the control word at 0x45. A pointer of 0 or
// 0xFFFF means no block, and the control word is ignored. Of the values tried only 0x0002 makes
// the port function 0; adding bit 0 or bit 3 keeps it at 1.
TEST_F(ZorbeQxa, LanZeroDisabledWithoutTheSwapMakesThisPortFunctionZero) {
  struct Case {
    UINT16 pointer;  // NVM word 6
    UINT16 control;  // the PCI Express block's word 5
    UINT16 func;
  };
  const Case cases[] = {
      {0x0000, 0x0002, 1}, {0xFFFF, 0x0002, 1}, {0x0040, 0x0002, 0}, {0x0040, 0x000A, 1},
      {0x0040, 0x0001, 1}, {0x0040, 0x0003, 1},
  };
  auto all = openAll(std::vector<std::pair<UINT16, UINT8>>(std::size(cases), {kQxa, 1}),
                     [&](size_t i, sim::ZorbeSetup& s) {
                       s.model.nvm.assign(0x80, 0xFFFF);
                       s.model.nvm[6] = cases[i].pointer;
                       s.model.nvm[0x45] = cases[i].control;
                     });
  ASSERT_EQ(all.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    zorbe_hw* h = all[i].hw;
    // The stale 7 shows that set_lan_id replaces the function number in every case, including
    // those that end at 1.
    h->bus.func = 7;
    h->mac.ops.set_lan_id(h);
    // The LAN id stays 1 even where the function number becomes 0, so the two must not be used
    // interchangeably.
    EXPECT_EQ(h->bus.lan_id, 1u) << i;
    EXPECT_EQ(h->bus.func, cases[i].func) << i;
  }
}

}  // namespace
}  // namespace oxltest
