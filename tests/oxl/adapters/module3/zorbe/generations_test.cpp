// The per-generation routines on opened adapters against the model: qxb
// link capabilities, pipeline, resets, module set-up, the shared QSFP bus,
// the multispeed search and module identification; the qxa first-silicon
// reset; qxc blink and reset; qxd DMA coalescing.
#include <functional>
#include <utility>

#include "oxl/adapters/module3/zorbe/zorbe_common.h"
#include "oxl/adapters/module3/zorbe/zorbe_generations.h"
#include "oxl/adapters/module3/zorbe/zorbe_phy.h"
#include "tests/oxl/adapters/module3/zorbe_test.h"

namespace oxltest {
namespace {

// Runs driver routines one at a time on simulated adapters and compares status codes, register
// values and recorded writes with worked-out expectations. Each test shapes its adapters in the
// callback given to openAll, which runs per adapter with its index, and then sets registers and
// fields of the opened hardware structure by hand. Where the order of writes matters, a hook on
// the register collects them. Hooks and counters go in after the preparing writes, so that only
// the routine under test is measured. Waits are judged by the machine's simulated clock, as lower
// bounds.
constexpr UINT32 kAutoc = 0x42A0;
// The mode goes into bits 13 to 15, so kLms(3) is 0x6000. It is not masked: a mode above 7 would
// run into bit 16, which the tests use as a separate flag.
constexpr UINT32 kLms(UINT32 mode) { return mode << 13; }

class ZorbeGenerations : public ZorbeTest {
 protected:
  // An empty result stands for an adapter that did not open, so callers check hw for null before
  // using it. The prepare function is tested first because calling an empty std::function throws.
  Opened openOne(UINT16 id, std::function<void(sim::ZorbeSetup&)> prepare = {}) {
    auto all = openAll({{id, 0}}, [&](size_t, sim::ZorbeSetup& s) {
      if (prepare) prepare(s);
    });
    return all.empty() ? Opened{} : all[0];
  }
};

TEST_F(ZorbeGenerations, QxbLinkCapabilitiesFollowTheAutocMode) {
  struct Case {
    UINT32 autoc;
    zorbe_link_speed speed;
    BOOLEAN autoneg;
  };
  // Speeds are bit masks that add up. In mode 4, bit 31 or bit 16 gives 0x80 and bit 30 gives
  // 0x20, so bits 16 and 30 together give 0xA0. In mode 7 bit 31 adds 0x80 to the 0x8 of the mode,
  // which makes 0x88.
  const Case cases[] = {
      {kLms(0), 0x20, FALSE},
      {kLms(1), 0x80, FALSE},
      {kLms(2), 0x20, TRUE},
      {kLms(3), 0x80, FALSE},
      {kLms(4) | 1u << 31, 0x80, TRUE},
      {kLms(4) | 1u << 16 | 1u << 30, 0xA0, TRUE},
      {kLms(5), 0x28, FALSE},
      {kLms(6) | 1u << 30, 0x20, TRUE},
      {kLms(7) | 1u << 31, 0x88, TRUE},
  };
  Opened o = openOne(kQxb);
  ASSERT_NE(o.hw, nullptr);
  for (const Case& c : cases) {
    o.model->registers.set(kAutoc, c.autoc);
    zorbe_link_speed speed = 0;
    // Neither TRUE nor FALSE, so a routine that left the flag unwritten would fail the comparison.
    // The zero speed above serves the same end, since no row expects it.
    BOOLEAN autoneg = 2;
    ASSERT_EQ(zorbe_get_link_capabilities(o.hw, &speed, &autoneg), 0);
    EXPECT_EQ(speed, c.speed) << std::hex << c.autoc;
    EXPECT_EQ(autoneg, c.autoneg) << std::hex << c.autoc;
  }
  // A 1G module and a multispeed one override the mode.
  o.model->registers.set(kAutoc, kLms(1));
  // Mode 1 alone gave 0x80 without autonegotiation in the table, so 0x20 with autonegotiation can
  // only come from the module type.
  o.hw->phy.sfp_type = zorbe_sfp_type_1g_sx_core0;
  zorbe_link_speed speed = 0;
  BOOLEAN autoneg = FALSE;
  zorbe_get_link_capabilities(o.hw, &speed, &autoneg);
  EXPECT_EQ(speed, 0x20u);
  EXPECT_EQ(autoneg, TRUE);
  // The type moves off 1G first, so that the 0xA0 below is owed to the multispeed flag and not to
  // the earlier override.
  o.hw->phy.sfp_type = zorbe_sfp_type_srlr_core0;
  o.hw->phy.multispeed_fiber = TRUE;
  zorbe_get_link_capabilities(o.hw, &speed, &autoneg);
  EXPECT_EQ(speed, 0xA0u);
  EXPECT_EQ(autoneg, TRUE);
}

TEST_F(ZorbeGenerations, QxbPipelineResetTogglesBitFourteenAndWaitsForTheState) {
  // Only the second adapter's pipeline is stuck. Both must make the same writes and differ in the
  // returned status alone.
  auto all = openAll({{kQxb, 0}, {kQxb, 0}}, [](size_t i, sim::ZorbeSetup& s) { s.model.pipelineStuck = i == 1; });
  ASSERT_EQ(all.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    zorbe_hw* h = all[i].hw;
    sim::NicRegisters& regs = all[i].model->registers;
    // Bits 28 to 30 are set beforehand to show that the routine clears them, while bit 17 has to
    // survive: 0x70020000 ends as 0x00020000.
    regs.set(ZORBE_AUTOC2, 0x70020000);
    regs.write32(kAutoc, kLms(3));
    // The cached copy and the register hold the same mode, so the expected writes are the same
    // whichever of them the routine starts from.
    h->mac.cached_autoc = kLms(3);
    std::vector<UINT32> writes;
    regs.onWrite(kAutoc, [&](uint32_t v) { writes.push_back(v); });
    const unsigned pipelines = all[i].model->pipelineResets;
    EXPECT_EQ(zorbe_reset_pipeline_qxb(h), i == 0 ? ZORBE_SUCCESS : ZORBE_ERR_RESET);
    // Mode 3 with bit 12 is 0x7000. Toggling bit 14 makes the first write 0x3000, and the second
    // puts 0x7000 back. The model counts a pipeline reset for each of the two.
    const UINT32 value = kLms(3) | 1u << 12;
    EXPECT_EQ(writes, (std::vector<UINT32>{value ^ 1u << 14, value}));
    EXPECT_EQ(all[i].model->pipelineResets - pipelines, 2u);
    EXPECT_EQ(regs.value(ZORBE_AUTOC2), 0x00020000u);
  }
}

TEST_F(ZorbeGenerations, QxbResetKeepsTheLinkModeAndTheStorageAddress) {
  Opened o = openOne(kQxb, [](sim::ZorbeSetup& s) {
    s.model.nvm.assign(0x100, 0xFFFF);
    s.model.nvm[0x28] = 0x80;  // the storage address block
    s.model.nvm[0x80] = 0x1B00;
    s.model.nvm[0x81] = 0x3C21;
    s.model.nvm[0x82] = 0x5E4D;
    s.model.partnerSpeed = 0x80;
  });
  ASSERT_NE(o.hw, nullptr);
  zorbe_hw* h = o.hw;
  sim::NicRegisters& regs = o.model->registers;
  std::vector<UINT32> ctrl;
  // Only bits 26 and 3 tell a device reset from a link reset. Other control writes are dropped, so
  // the list holds one entry for each reset request.
  regs.onWrite(ZORBE_CTRL, [&](uint32_t v) {
    if (v & ((1u << 26) | (1u << 3))) ctrl.push_back(v & ((1u << 26) | (1u << 3)));
  });
  // What the hardware loads into AUTOC at reset.
  regs.resetTo(kAutoc, kLms(4) | 1u << 31);
  regs.set(kAutoc, kLms(4) | 1u << 31);
  // No link yet: a link reset; and the first reset keeps AUTOC as found.
  h->force_full_reset = FALSE;
  ASSERT_EQ(zorbe_reset_hw(h), 0);
  EXPECT_EQ(ctrl, std::vector<UINT32>{1u << 3});
  EXPECT_EQ(h->mac.orig_link_settings_stored, TRUE);
  EXPECT_EQ(h->mac.orig_autoc, kLms(4) | 1u << 31);
  // The storage address sits in entry 127, just past the 127 entries that remain for general use,
  // numbered 0 to 126.
  EXPECT_EQ(h->mac.num_rar_entries, 127u);
  EXPECT_EQ(h->mac.san_mac_rar_index, 127u);
  // The first NVM word of the address fills the low half and the second the high half: 0x1B00 and
  // 0x3C21 become 0x3C211B00.
  EXPECT_EQ(regs.value(ZORBE_RAL(127)), 0x3C211B00u);
  // The link is up: a device reset; AUTOC equals what was kept, so it is
  // not written, and no pipeline reset runs.
  ASSERT_EQ(zorbe_setup_link(h, 0x80, FALSE), 0);
  BOOLEAN up = FALSE;
  zorbe_link_speed speed = 0;
  // The choice of a device reset over a link reset rests on the link being up, so this is
  // confirmed before the second reset.
  ASSERT_EQ(zorbe_check_link(h, &speed, &up, FALSE), 0);
  ASSERT_EQ(up, TRUE);
  ctrl.clear();
  // Counted only now, because setting up the link may itself write AUTOC and reset the pipeline.
  const uint64_t autocWrites = regs.writes(kAutoc);
  const unsigned pipelines = o.model->pipelineResets;
  ASSERT_EQ(zorbe_reset_hw(h), 0);
  EXPECT_EQ(ctrl, std::vector<UINT32>{1u << 26});
  EXPECT_EQ(regs.writes(kAutoc), autocWrites);
  EXPECT_EQ(o.model->pipelineResets, pipelines);
  // AUTOC loads another mode: the reset writes the kept value back.
  regs.resetTo(kAutoc, kLms(1));
  h->wol_enabled = TRUE;  // the link keeps its mode
  ASSERT_EQ(zorbe_reset_hw(h), 0);
  // Bit 12 is left out of the comparison because a write of AUTOC may carry it, as the pipeline
  // reset does. The mode and bit 31 must be the kept ones, not the mode 1 loaded at reset.
  EXPECT_EQ(regs.value(kAutoc) & ~(1u << 12), kLms(4) | 1u << 31);
  EXPECT_EQ(o.model->swFwSync->software(), 0u);
}

TEST_F(ZorbeGenerations, QxbSfpSetUpCopiesTheSequenceIntoCorectlWithinTheNvm) {
  constexpr uint32_t kWords = 0x400;
  struct Case {
    const char* what;
    UINT16 data;                 // the block, after its leading word
    std::vector<UINT16> words;
    int32_t status;
    std::vector<UINT32> corectl;
    bool autocWritten;
  };
  // A sequence ends at 0xFFFF, which is not copied, while a zero word is ordinary data and is. In
  // the last row the block starts at 0x3FD, its words fill 0x3FE and 0x3FF, and the next read
  // falls at 0x400, outside the NVM.
  const std::vector<Case> cases = {
      {"three words", 0x200, {0x1234, 0x0000, 0xABCD, 0xFFFF}, 0, {0x1234, 0x0000, 0xABCD}, true},
      {"no words", 0x200, {0xFFFF}, 0, {}, true},
      // No end before the NVM's does: a failed read, the resource given back.
      {"runs off the end", kWords - 3, {0x1111, 0x2222}, ZORBE_ERR_PHY, {0x1111, 0x2222}, false},
  };
  auto all = openAll({{kQxb, 0}, {kQxb, 0}, {kQxb, 0}, {kQxb, 0}}, [&](size_t i, sim::ZorbeSetup& s) {
    s.model.nvmWords = kWords;
    s.model.nvm.assign(kWords, 0xFFFF);
    // Word 0x2B points to the module list at 0x100. After a leading word the list holds pairs of a
    // module number and the offset of its data block.
    s.model.nvm[0x2B] = 0x100;
    if (i == cases.size()) return;  // an empty list: no sequence for the module
    s.model.nvm[0x101] = 5;
    s.model.nvm[0x102] = cases[i].data;
    for (size_t j = 0; j < cases[i].words.size(); ++j) s.model.nvm.at(cases[i].data + 1 + j) = cases[i].words[j];
  });
  ASSERT_EQ(all.size(), cases.size() + 1);
  for (size_t i = 0; i <= cases.size(); ++i) {
    zorbe_hw* h = all[i].hw;
    sim::ZorbeModel& m = *all[i].model;
    h->phy.sfp_type = zorbe_sfp_type_srlr_core0;
    h->mac.orig_autoc = kLms(4) | 1u << 31;
    const uint64_t autocWrites = m.registers.writes(kAutoc);
    const int32_t status = zorbe_setup_sfp_modules_qxb(h);
    // Checked ahead of the branches, so that the failing paths too must have given the semaphore
    // back.
    EXPECT_EQ(m.swFwSync->software(), 0u);
    if (i == cases.size()) {
      EXPECT_EQ(status, ZORBE_ERR_SFP_NOT_SUPPORTED);
      EXPECT_EQ(m.registers.writes(kAutoc), autocWrites);
      continue;
    }
    const Case& c = cases[i];
    EXPECT_EQ(status, c.status) << c.what;
    // The failing row still expects both of its words: what was copied before the failed read
    // stays written, but AUTOC is left untouched.
    EXPECT_EQ(m.coreWrites, c.corectl) << c.what;
    EXPECT_EQ(m.registers.writes(kAutoc) != autocWrites, c.autocWritten) << c.what;
    if (c.autocWritten) {
      // Only the mode field changes, from 4 to 3. Bit 31 comes through from orig_autoc, so
      // 0x80008000 turns into 0x80006000.
      EXPECT_EQ(h->mac.cached_autoc, kLms(3) | 1u << 31) << c.what;
    }
  }
}

TEST_F(ZorbeGenerations, QxbSharedQsfpBusWaitsForTheOtherPortAndGivesItsRequestBack) {
  sim::EmcSensor sensor;
  auto all = openAll({{ZORBE_DEV_ID_QXB_QSFP, 0}, {ZORBE_DEV_ID_QXB_QSFP, 0}}, [](size_t i, sim::ZorbeSetup& s) {
    // The first port lets go after half a second, within the driver's wait. The second holds on
    // for two seconds, longer than the driver waits, so its read must fail.
    s.model.otherPortHoldsBusNs = i == 0 ? 500 * sim::kMillisecond : 2 * sim::kSecond;
  });
  ASSERT_EQ(all.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    zorbe_hw* h = all[i].hw;
    sim::ZorbeModel& m = *all[i].model;
    m.i2c.attach(sim::EmcSensor::kAddress, sensor);
    sensor.setTemperature(0, 0x33);
    zorbe_init_phy_ops_qxb(h);
    ASSERT_EQ(h->phy.qsfp_shared_i2c_bus, TRUE);
    UINT8 byte = 0;
    const uint64_t start = machine.clock().now();
    EXPECT_EQ(zorbe_read_i2c_byte(h, 0x00, 0xF8, &byte), i == 0 ? ZORBE_SUCCESS : ZORBE_ERR_I2C);
    if (i == 0) {
      EXPECT_EQ(byte, 0x33);
    } else {
      EXPECT_GE(machine.clock().now() - start, sim::kSecond);
      // No byte may have been clocked out of a slave while the other port still owned the bus.
      EXPECT_EQ(m.i2cSlave->bytesRead, 0u);
    }
    // Bit 0 is this port's request for the bus. It has to be clear after the timeout as well as
    // after success, or the other port would go on seeing a request.
    EXPECT_EQ(m.registers.value(ZORBE_ESDP) & 0x1, 0u);
  }
}

TEST_F(ZorbeGenerations, QxbMultispeedSearchTriesBothSpeedsThenTheFastestAgain) {
  Opened o = openOne(ZORBE_QXB_SFP_DEVICE_ID);
  ASSERT_NE(o.hw, nullptr);
  zorbe_hw* h = o.hw;
  sim::NicRegisters& regs = o.model->registers;
  h->phy.multispeed_fiber = TRUE;
  h->mac.autotry_restart = TRUE;
  regs.set(kAutoc, kLms(3));
  regs.set(ZORBE_AUTOC2, 0x00020000);
  // The rate select as it changes.
  std::vector<UINT32> rates;
  regs.onWrite(ZORBE_ESDP, [&](uint32_t v) {
    // A rate counts only while bit 13 is set, and repeats are merged, so the list shows changes of
    // bit 5: set for the fast rate, clear for 1 Gb/s.
    if ((v & (1u << 13)) && (rates.empty() || rates.back() != (v & (1u << 5)))) rates.push_back(v & (1u << 5));
  });
  const uint64_t start = machine.clock().now();
  // The mask 0xA0 asks for both 0x80 and 0x20. Zero is returned even though no link comes up, so
  // success here does not mean a link.
  EXPECT_EQ(zorbe_setup_mac_link_multispeed_fiber(h, 0xA0, FALSE), 0);
  EXPECT_EQ(rates, (std::vector<UINT32>{1u << 5, 0, 1u << 5}));
  EXPECT_EQ(h->phy.autoneg_advertised, 0xA0u);
  // The bound adds 40 ms for each of the three rate changes to waits of 500, 100 and 500 ms, 1220
  // ms in all.
  EXPECT_GE(machine.clock().now() - start, (40 + 500 + 40 + 100 + 40 + 500) * sim::kMillisecond);
  // With a partner at 1 Gb/s the search stops there.
  o.model->partnerSpeed = 0x20;
  rates.clear();
  EXPECT_EQ(zorbe_setup_mac_link_multispeed_fiber(h, 0xA0, FALSE), 0);
  BOOLEAN up = FALSE;
  zorbe_link_speed speed = 0;
  zorbe_check_link(h, &speed, &up, FALSE);
  EXPECT_EQ(up, TRUE);
  EXPECT_EQ(speed, 0x20u);
}

TEST_F(ZorbeGenerations, QxbSmartSpeedFallsBackOnceAndGivesUpWithoutAPartner) {
  Opened o = openOne(kQxb);
  ASSERT_NE(o.hw, nullptr);
  zorbe_hw* h = o.hw;
  sim::NicRegisters& regs = o.model->registers;
  const UINT32 kr = kLms(4) | 1u << 16 | 1u << 31;
  regs.set(kAutoc, kr);
  h->mac.orig_autoc = kr;  // as a reset kept it
  h->mac.orig_link_settings_stored = TRUE;
  std::vector<bool> krAsked;
  regs.onWrite(kAutoc, [&](uint32_t v) {
    // Mode 4 has bit 14 clear, so this test drops the toggled write of each pipeline reset and
    // keeps the ones that carry the real value. Bit 16 then tells whether KR was asked for.
    if ((v & (1u << 14)) == 0) krAsked.push_back((v & (1u << 16)) != 0);
  });
  const uint64_t start = machine.clock().now();
  EXPECT_EQ(zorbe_setup_mac_link_smartspeed(h, 0x80, FALSE), 0);
  EXPECT_EQ(h->phy.smart_speed_active, FALSE);
  // KR first (AUTOC and the pipeline's write; later rounds find AUTOC as
  // cached), then without KR, then KR once more.
  EXPECT_EQ(krAsked, (std::vector<bool>{true, true, false, false, true, true}));
  EXPECT_GE(machine.clock().now() - start, (3 * 500 + 600) * sim::kMillisecond);
}

TEST_F(ZorbeGenerations, ModuleIdentificationClassifiesBytesAndVendors) {
  struct Case {
    const char* what;
    UINT16 id;
    UINT8 function;
    sim::SfpIdentity module;
    zorbe_sfp_type sfp;
    zorbe_phy_type type;
    BOOLEAN multispeed;
    int32_t status;
  };
  const std::array<uint8_t, 3> korva{0x02, 0x5A, 0x45};
  const std::array<uint8_t, 3> other{0x00, 0x11, 0x22};
  const UINT16 qxb = ZORBE_QXB_SFP_DEVICE_ID;
  // The vendor matters only for some modules: an unknown one is refused for LR but accepted for 1G
  // SX. The port picks the core0 or core1 type, and the multispeed flag needs both the 10G and the
  // 1G code, as in the first row.
  const std::vector<Case> cases = {
      {"SR+SX, port 1", qxb, 1, {0x03, 0x10, 0x01, 0, korva}, zorbe_sfp_type_srlr_core1, zorbe_phy_sfp_korva, TRUE, 0},
      {"LR, port 0, unknown vendor", qxb, 0, {0x03, 0x20, 0, 0, other}, zorbe_sfp_type_srlr_core0,
       zorbe_phy_sfp_unsupported, FALSE, ZORBE_ERR_SFP_NOT_SUPPORTED},
      {"1G SX, any vendor", qxb, 0, {0x03, 0, 0x01, 0, other}, zorbe_sfp_type_1g_sx_core0, zorbe_phy_sfp_unknown,
       FALSE, 0},
      {"passive cable, port 1", qxb, 1, {0x03, 0, 0, 0x04, {0x00, 0x40, 0x76}}, zorbe_sfp_type_da_cu_core1,
       zorbe_phy_sfp_passive_tyco, FALSE, 0},
      {"active limiting cable", qxb, 0, {0x03, 0, 0, 0x08, {0x00, 0x90, 0x65}, 0x04}, zorbe_sfp_type_da_act_lmt_core0,
       zorbe_phy_sfp_ftl_active, FALSE, 0},
      {"ER", qxb, 0, {0x03, 0x80, 0, 0, {0x00, 0x17, 0x6A}}, zorbe_sfp_type_er_core0, zorbe_phy_sfp_avago, FALSE, 0},
      {"not an SFP", qxb, 0, {0x0D, 0x10, 0, 0, korva}, zorbe_sfp_type_unknown, zorbe_phy_sfp_unsupported, FALSE,
       ZORBE_ERR_SFP_NOT_SUPPORTED},
  };
  auto ids = std::vector<std::pair<UINT16, UINT8>>{};
  for (const Case& c : cases) ids.emplace_back(c.id, c.function);
  ids.emplace_back(qxb, 0);  // no module
  // The device capabilities allow no other module.
  auto all = openAll(ids, [](size_t, sim::ZorbeSetup& s) {
    s.model.nvm.assign(0x40, 0xFFFF);
    // Left at 0xFFFF, this word would have all its capability bits set, including any that admits
    // other modules, and the refusals expected above would not be tested.
    s.model.nvm[0x2C] = 0;
  });
  ASSERT_EQ(all.size(), ids.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    all[i].model->plugModule(c.module);
    zorbe_hw* h = all[i].hw;
    EXPECT_EQ(zorbe_identify_module_generic(h), c.status) << c.what;
    EXPECT_EQ(h->phy.sfp_type, c.sfp) << c.what;
    EXPECT_EQ(h->phy.type, c.type) << c.what;
    EXPECT_EQ(h->phy.multispeed_fiber, c.multispeed) << c.what;
    // Set-up is requested whenever the type was recognised, even for the LR module whose vendor is
    // refused. Only the module that is not an SFP leaves the flag clear.
    EXPECT_EQ(h->phy.sfp_setup_needed, c.sfp != zorbe_sfp_type_unknown) << c.what;
  }
  zorbe_hw* empty = all.back().hw;
  EXPECT_EQ(zorbe_identify_module_generic(empty), ZORBE_ERR_SFP_NOT_PRESENT);
  EXPECT_EQ(empty->phy.sfp_type, zorbe_sfp_type_not_present);
  EXPECT_EQ(empty->phy.type, zorbe_phy_unknown);
}

TEST_F(ZorbeGenerations, QxaFirstSiliconResetsElevenTimesWithADoubleResetPending) {
  auto all = openAll({{kQxa, 0}, {kQxa, 0}}, [](size_t i, sim::ZorbeSetup& s) { s.function.revision = i == 0 ? 0 : 1; });
  ASSERT_EQ(all.size(), 2u);
  // Revision 0 needs eleven resets and revision 1 two, the pending double reset included. The flag
  // must be gone afterwards, or the next reset would be doubled again.
  const unsigned expected[] = {11, 2};
  for (size_t i = 0; i < 2; ++i) {
    zorbe_hw* h = all[i].hw;
    h->mac.flags |= ZORBE_FLAGS_DOUBLE_RESET_REQUIRED;
    const unsigned resets = all[i].model->registers.resets();
    EXPECT_EQ(zorbe_reset_hw(h), 0);
    EXPECT_EQ(all[i].model->registers.resets() - resets, expected[i]) << i;
    EXPECT_EQ(h->mac.flags & ZORBE_FLAGS_DOUBLE_RESET_REQUIRED, 0);
  }
}

TEST_F(ZorbeGenerations, QxcBlinkForcesALinkOnlyWithoutOneAndItsResetReportsAStuckBit) {
  auto all = openAll({{kQxc, 0}, {kQxc, 0}}, [](size_t i, sim::ZorbeSetup& s) {
    // The reset bit stays set for a full simulated second, longer than the driver polls for it.
    if (i == 1) s.model.deviceResetNs = sim::kSecond;
    s.model.fwsm = 0x1;
  });
  ASSERT_EQ(all.size(), 2u);
  zorbe_hw* h = all[0].hw;
  sim::NicRegisters& regs = all[0].model->registers;
  ASSERT_EQ(zorbe_blink_led_start(h, 1), 0);
  EXPECT_EQ(regs.value(ZORBE_MACC), 0x70001u);
  // LED 1 has the second byte of the register. The mask keeps bit 7, the blink bit, and the low
  // four bits, the mode: blinking gives 0x80, and stopping restores mode 4.
  EXPECT_EQ(regs.value(ZORBE_LEDCTL) >> 8 & 0x8F, 0x80u);
  ASSERT_EQ(zorbe_blink_led_stop(h, 1), 0);
  EXPECT_EQ(regs.value(ZORBE_MACC), 0u);
  EXPECT_EQ(regs.value(ZORBE_LEDCTL) >> 8 & 0x8F, 0x04u);
  // With the link reported up, blinking needs no forced link, so MACC has to stay at zero.
  regs.set(ZORBE_LINKS, 1u << 30);
  ASSERT_EQ(zorbe_blink_led_start(h, 1), 0);
  EXPECT_EQ(regs.value(ZORBE_MACC), 0u);
  // A reset whose bit stays set still sets up the buffer and the flag.
  zorbe_hw* stuck = all[1].hw;
  EXPECT_EQ(zorbe_reset_hw(stuck), ZORBE_ERR_RESET);
  // The size is in kilobytes shifted left by 10, so 0x60000 is 384 KB.
  EXPECT_EQ(all[1].model->registers.value(ZORBE_RXPBSIZE(0)), 0x60000u);
  EXPECT_EQ(stuck->mac.thermal_sensor_enabled, TRUE);
  EXPECT_EQ(stuck->mac.num_rar_entries, 128u);
}

TEST_F(ZorbeGenerations, QxdDmaCoalescingThresholds) {
  Opened o = openOne(kQxd);
  ASSERT_NE(o.hw, nullptr);
  zorbe_hw* h = o.hw;
  sim::NicRegisters& regs = o.model->registers;
  regs.set(ZORBE_DMACR, 0x2B000000 | 1u << 31);
  // A zero timer turns coalescing off: bit 31 is cleared and the other bits are kept.
  h->mac.dmac_config.watchdog_timer = 0;
  ASSERT_EQ(zorbe_dmac_config(h), 0);
  EXPECT_EQ(regs.value(ZORBE_DMACR), 0x2B000000u);
  struct Case {
    UINT32 speed;
    UINT32 bufferKb;
    UINT32 threshold;
  };
  // The threshold is the buffer size less a headroom that depends on speed: 160 - 81 = 79, 64 - 9
  // = 55 and 64 - 1 = 63. At speed 0x80 a 64 KB buffer is smaller than the 81 KB headroom, so the
  // result is held at 0 and does not wrap.
  const Case cases[] = {{0x80, 160, 79}, {0x80, 64, 0}, {0x20, 64, 55}, {0x8, 64, 63}};
  for (const Case& c : cases) {
    regs.set(ZORBE_RXPBSIZE(0), c.bufferKb << 10);
    // The second buffer is just as large, so its zero threshold below comes from the single
    // traffic class configured and not from a lack of space.
    regs.set(ZORBE_RXPBSIZE(1), c.bufferKb << 10);
    // Starting from all ones makes cleared bits visible: bits 4 to 19 must go and the rest must
    // stay.
    regs.set(0x15F20, 0xFFFFFFFF);
    h->mac.dmac_config = {0x1000, TRUE, c.speed, 3, 1};
    ASSERT_EQ(zorbe_dmac_config(h), 0);
    EXPECT_EQ(regs.value(0x3300) & 0x1FF, c.threshold) << c.bufferKb;
    EXPECT_EQ(regs.value(0x3304) & 0x1FF, 0u);  // beyond num_tcs
    EXPECT_EQ(regs.value(ZORBE_DMACR), 0x2B000000u | 0x80 | 1u << 19 | 1u << 31 | 1u << 28);
    EXPECT_EQ(regs.value(0x15F20), 0xFFF0000Fu);
  }
}

}  // namespace
}  // namespace oxltest
