// The second generation's physical layer by link mode and module, its
// firmware-version check, its first-silicon start and the rule that
// disables the link in D3, on opened adapters.
#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "oxl/adapters/module3/zorbe/zorbe_common.h"
#include "oxl/adapters/module3/zorbe/zorbe_generations.h"
#include "tests/oxl/adapters/module3/zorbe_test.h"

namespace oxltest {
namespace {

using ZorbeQxb = ZorbeTest;

// Puts a link mode into the AUTOC field that starts at bit 13: mode 3 becomes 0x6000.
constexpr UINT32 kLms(UINT32 mode) { return mode << 13; }

TEST_F(ZorbeQxb, ThePhysicalLayerFollowsTheLinkModeOrTheModule) {
  struct Mode {
    UINT32 autoc;
    UINT32 autoc2;
    UINT32 layer;
  };
  // In mode 1 the field at bit 7 picks the layer: 2 gives 0x100, 1 gives 0x80 and 0 gives 0x1000.
  // The answers are bit sets, so the mode 6 row expects 0x800 and 0x80 together, while 0 means no
  // layer.
  const Mode modes[] = {
      {kLms(0) | 1u << 9, 0, 0x600},     {kLms(2) | 1u << 9, 0, 0x600},
      {kLms(1) | 2u << 7, 0, 0x100},     {kLms(1) | 1u << 7, 0, 0x80},
      {kLms(1), 0, 0x1000},              {kLms(3), 0, 0x800},
      {kLms(4) | 1u << 30, 0, 0x200},    {kLms(6) | 1u << 31 | 1u << 16, 0, 0x880},
      {kLms(5), 0, 0},                   {kLms(7) | 1u << 31, 0, 0},
  };
  // An SFI link mode asks the module.
  struct Module {
    const char* what;
    bool plugged;
    sim::SfpIdentity module;
    UINT32 layer;
  };
  const std::array<uint8_t, 3> korva{0x02, 0x5A, 0x45};
  const std::array<uint8_t, 3> other{0x00, 0x11, 0x22};
  // The SR and unsupported rows differ only in their last three bytes, korva against other, and
  // expect 0x40 and 0: those bytes decide whether the module is accepted. The 1G modules and the
  // passive cable keep their layer with the other bytes.
  const std::vector<Module> modules = {
      {"SR", true, {0x03, 0x10, 0, 0, korva}, 0x40},
      {"LR", true, {0x03, 0x20, 0, 0, korva}, 0x10},
      {"1G copper", true, {0x03, 0, 0x08, 0, other}, 0x2},
      {"1G SX", true, {0x03, 0, 0x01, 0, other}, 0x4000},
      {"passive cable", true, {0x03, 0, 0, 0x04, other}, 0x8},
      {"active limiting cable", true, {0x03, 0, 0, 0x08, {0x00, 0x90, 0x65}, 0x04}, 0x2000},
      {"unsupported", true, {0x03, 0x10, 0, 0, other}, 0},
      {"none", false, {}, 0},
  };
  // One fiber adapter per module row, at the same index, and a single backplane adapter at the end
  // for the link modes.
  std::vector<std::pair<UINT16, UINT8>> ids(modules.size(), {ZORBE_QXB_SFP_DEVICE_ID, 0});
  ids.emplace_back(kQxb, 0);
  auto all = openAll(ids, [](size_t, sim::ZorbeSetup& s) {
    s.model.nvm.assign(0x40, 0xFFFF);
    s.model.nvm[0x2C] = 0;  // the device capabilities allow no other module
  });
  // openAll gives an empty vector when an open fails, so the test must stop here before back() is
  // called on it.
  ASSERT_EQ(all.size(), ids.size());
  zorbe_hw* backplane = all.back().hw;
  backplane->phy.type = zorbe_phy_none;
  for (const Mode& m : modes) {
    all.back().model->registers.set(ZORBE_AUTOC, m.autoc);
    all.back().model->registers.set(ZORBE_AUTOC2, m.autoc2);
    EXPECT_EQ(zorbe_get_supported_physical_layer(backplane), m.layer) << std::hex << m.autoc;
  }
  for (size_t i = 0; i < modules.size(); ++i) {
    SCOPED_TRACE(modules[i].what);
    if (modules[i].plugged) all[i].model->plugModule(modules[i].module);
    // Mode 3 with AUTOC2 at 0 gave 0x800 on the backplane adapter. On fiber, with 2 in the field
    // at bit 16 of AUTOC2, the answer follows the module, and an empty cage gives 0.
    all[i].model->registers.set(ZORBE_AUTOC, kLms(3));
    all[i].model->registers.set(ZORBE_AUTOC2, 2u << 16);
    EXPECT_EQ(zorbe_get_supported_physical_layer(all[i].hw), modules[i].layer);
  }
}

TEST_F(ZorbeQxb, TheFirmwareVersionCheckWantsAPatchNewerThanFiveOnFiberOnly) {
  struct Case {
    const char* what;
    UINT16 id;
    UINT16 modules;  // NVM word 0x0F
    UINT16 patch;    // at +4 of the modules' block
    UINT16 version;  // at +7 of the patch block
    int32_t status;
  };
  const UINT16 fiber = ZORBE_QXB_SFP_DEVICE_ID;
  // Word 0x0F leads to 0x100, word 0x104 leads to 0x200 and word 0x207 holds the version. A
  // modules' pointer of 0 or 0xFFFF gives the version error, and so does 0x7FFE, whose entry at
  // 0x8002 lies beyond the 0x400 words. The last row would fail on its pointer if its adapter were
  // checked.
  const Case cases[] = {
      {"version 6", fiber, 0x100, 0x200, 6, ZORBE_SUCCESS},
      {"version 5", fiber, 0x100, 0x200, 5, ZORBE_ERR_NVM_VERSION},
      {"no modules' block", fiber, 0x0000, 0x200, 6, ZORBE_ERR_NVM_VERSION},
      {"an erased modules' pointer", fiber, 0xFFFF, 0x200, 6, ZORBE_ERR_NVM_VERSION},
      {"no patch block", fiber, 0x100, 0xFFFF, 6, ZORBE_ERR_NVM_VERSION},
      {"a patch pointer past the NVM", fiber, 0x7FFE, 0x200, 6, ZORBE_ERR_NVM_VERSION},
      {"not fiber: no check", kQxb, 0x0000, 0x200, 0, ZORBE_SUCCESS},
  };
  std::vector<std::pair<UINT16, UINT8>> ids;
  for (const Case& c : cases) ids.emplace_back(c.id, 0);
  auto all = openAll(ids, [&](size_t i, sim::ZorbeSetup& s) {
    s.model.nvm.assign(0x400, 0xFFFF);
    // The two later words are written even where word 0x0F does not lead to them, so in the rows
    // with a bad modules' pointer only that pointer can cause the failure.
    s.model.nvm[0x0F] = cases[i].modules;
    s.model.nvm[0x104] = cases[i].patch;
    s.model.nvm[0x207] = cases[i].version;
  });
  ASSERT_EQ(all.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(zorbe_verify_fw_version_qxb(all[i].hw), cases[i].status) << cases[i].what;
}

TEST_F(ZorbeQxb, FirstSiliconStartsWithoutTheGenericStart) {
  constexpr UINT32 kCtrlExtNsDis = 1u << 16;
  auto all = openAll({{kQxb, 0}, {kQxb, 0}},
                     [](size_t i, sim::ZorbeSetup& s) { s.function.revision = i == 0 ? 0 : 1; });
  ASSERT_EQ(all.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const bool first = i == 0;
    SCOPED_TRACE(first ? "revision 0" : "revision 1");
    zorbe_hw* h = all[i].hw;
    sim::ZorbeModel& m = *all[i].model;
    sim::NicRegisters& regs = m.registers;
    // This register and the VFTA entry start nonzero, so that a clearing write can be told from no
    // write at all.
    regs.set(ZORBE_QXB_REV0_START, 0xFFFFFFFF);
    regs.set(ZORBE_VFTA(5), 0xFF);
    m.pcie.function().set16(0xC8, 0x0010);
    h->adapter_stopped = TRUE;
    h->mac.autotry_restart = FALSE;
    const uint64_t limiterWrites = regs.writes(ZORBE_RTTDT1C);
    ASSERT_EQ(zorbe_start_hw(h), ZORBE_SUCCESS);
    EXPECT_EQ(h->adapter_stopped, FALSE);
    EXPECT_EQ(regs.value(ZORBE_VFTA(5)), 0u);
    EXPECT_EQ(regs.value(ZORBE_CTRL_EXT) & kCtrlExtNsDis, kCtrlExtNsDis);
    EXPECT_EQ(regs.value(ZORBE_QXB_REV0_START), first ? 0u : 0xFFFFFFFFu);
    // Each transmit queue's rate limiter zeroed, queue by queue.
    if (first) {
      EXPECT_EQ(regs.writes(ZORBE_RTTDT1C) - limiterWrites, h->mac.max_tx_queues);
      // The select register keeps the last queue reached: with qxb's 128 queues that is 127.
      EXPECT_EQ(regs.value(ZORBE_RTTDQSEL), h->mac.max_tx_queues - 1);
      // The word held 0x0010 before the start. Bit 4 has to survive while the low four bits, 0
      // before, come to read 5.
      EXPECT_EQ(m.pcie.function().get32(0xC8) & 0xFFFF, 0x0015u);
    }
    // Only the normal start arms the laser's retry.
    EXPECT_EQ(h->mac.autotry_restart, first ? FALSE : TRUE);
  }
}

TEST_F(ZorbeQxb, TheLinkIsDisabledInD3OnlyWhenTheNvmAsksAndNothingNeedsIt) {
  struct Case {
    UINT16 control;  // NVM word 1
    BOOLEAN manageability;
    BOOLEAN wakeUp;
    bool disabled;
  };
  // Bit 1 of the control word asks for the disabling: 0x0002 has it, and 0xFFFD has every bit but
  // that one. Manageability or wake-up alone overrides the request.
  const Case cases[] = {
      {0x0002, FALSE, FALSE, true},
      {0x0000, FALSE, FALSE, false},
      {0x0002, TRUE, FALSE, false},
      {0x0002, FALSE, TRUE, false},
      {0xFFFD, FALSE, FALSE, false},
  };
  auto all = openAll(std::vector<std::pair<UINT16, UINT8>>(std::size(cases), {kQxb, 0}),
                     [&](size_t i, sim::ZorbeSetup& s) {
                       s.model.nvm.assign(0x40, 0xFFFF);
                       s.model.nvm[1] = cases[i].control;
                     });
  ASSERT_EQ(all.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    zorbe_hw* h = all[i].hw;
    sim::NicRegisters& regs = all[i].model->registers;
    // Bit 17 is set beforehand to show that the routine keeps what is there and only adds bits 28
    // and 30.
    regs.set(ZORBE_AUTOC2, 0x00020000);
    // Set after opening, because opening itself decides this flag on qxb and would replace an
    // earlier value.
    h->mng_fw_enabled = c.manageability;
    h->wol_enabled = c.wakeUp;
    zorbe_stop_mac_link_on_d3_qxb(h);
    EXPECT_EQ(regs.value(ZORBE_AUTOC2), c.disabled ? 0x50020000u : 0x00020000u) << i;
  }
}

}  // namespace
}  // namespace oxltest
