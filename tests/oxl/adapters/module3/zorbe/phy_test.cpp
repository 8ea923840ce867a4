// The generic PHY routines on opened adapters: clause-45 access on
// MSCA/MSRWD with its argument bounds and semaphore, discovery, the generic
// and nl resets with the NVM script, the init-sequence lookup, copper
// autonegotiation, and the bit-banged I2C master against the model's bus.
#include <functional>
#include <utility>

#include "oxl/adapters/module3/zorbe/zorbe_phy.h"
#include "tests/oxl/adapters/module3/zorbe_test.h"

namespace oxltest {
namespace {

// Drives the layer's PHY and I2C routines on simulated adapters and compares the returned status
// with what the models recorded: MDIO accesses, PHY registers, semaphore bits and elapsed
// simulated time. Most tests are tables with one adapter per row; the callbacks handed to openAll
// get the row's index, Prepare to change the setup and Wire to put PHYs on the model. A test then
// sets fields of the handle's phy by hand to choose the path, calls the routine and looks only at
// accesses made since. Adapters are not shared between rows, so a held semaphore or stuck PHY
// cannot spill over.
class ZorbePhy : public ZorbeTest {
 protected:
  using ZorbeTest::openAll;
  // Puts all adapters on port 0. The using declaration above is needed because this overload would
  // otherwise hide the base's, which takes a list of id and port pairs.
  std::vector<Opened> openAll(size_t count, UINT16 id, Prepare prepare = {}, Wire wire = {},
                              Mode mode = Mode::Driver) {
    return ZorbeTest::openAll(std::vector<std::pair<UINT16, UINT8>>(count, {id, 0}), std::move(prepare), std::move(wire),
                              mode);
  }
  // Works for any case type with an id member; the second of each pair is the port, 0 here.
  template <typename Case>
  static std::vector<std::pair<UINT16, UINT8>> idsOf(const std::vector<Case>& cases) {
    std::vector<std::pair<UINT16, UINT8>> ids;
    for (const Case& c : cases) ids.emplace_back(c.id, 0);
    return ids;
  }
  // Null pointers stand for a failed open, so a test can assert on hw instead of indexing an empty
  // vector.
  Opened openOne(UINT16 id, Prepare prepare = {}, Wire wire = {}) {
    std::vector<Opened> all = openAll(1, id, std::move(prepare), std::move(wire));
    return all.empty() ? Opened{nullptr, nullptr} : all[0];
  }
  // The PMA/PMD writes the bus saw, as (register, value).
  static std::vector<std::pair<UINT16, UINT16>> pmaWrites(const sim::ZorbeModel& m, size_t from = 0) {
    std::vector<std::pair<UINT16, UINT16>> out;
    // A clause-45 write is two frames: the address frame names the register and the data frame
    // carries only the value. The last address seen is therefore kept for the writes that follow,
    // and from must not fall between the two frames.
    UINT16 address = 0;
    const auto& accesses = m.phys->accesses;
    for (size_t i = from; i < accesses.size(); ++i) {
      const sim::MdioAccess& a = accesses[i];
      // In these frames reg is the device number, and 1 is PMA/PMD. Frames to other devices must
      // not disturb the kept address.
      if (a.reg != 1) continue;
      if (a.kind == sim::MdioAccess::kAddress45) address = a.value;
      if (a.kind == sim::MdioAccess::kWrite45) out.emplace_back(address, a.value);
    }
    return out;
  }
};

// Kept apart from ZorbePhy so that only its tests run once per mode; they have to pass GetParam()
// to openAll, whose default is Mode::Driver.
class ZorbePhyModes : public ZorbePhy, public testing::WithParamInterface<Mode> {};

TEST_P(ZorbePhyModes, DiscoveryFindsTheFirstAnsweringAddressAndItsType) {
  struct Phy {
    UINT8 address;
    UINT32 id;
    UINT16 extended = 0;
  };
  struct Case {
    std::vector<Phy> phys;
    zorbe_phy_type type;
    UINT32 address;
    UINT32 revision = 0;
    int32_t status = ZORBE_SUCCESS;
  };
  // The revision is the id's low four bits: 0x00A19413 gives 3 and 0x03A1B422 gives 2. For an id
  // the layer does not know, the extended abilities decide: 0x0004 or 0x0020 makes it copper,
  // 0x0080 leaves it generic.
  const std::vector<Case> cases = {
      {{{0, 0x0043A400}}, zorbe_phy_qt, 0},
      {{{3, 0x00A19413}}, zorbe_phy_tn, 3, 3},
      {{{5, 0x01540200}}, zorbe_phy_aq, 5},
      {{{31, 0x03A1B422}}, zorbe_phy_aq, 31, 2},
      {{{1, 0x03429050}}, zorbe_phy_nl, 1},
      // An id of 0 is skipped; the next one wins even of an unknown type.
      {{{2, 0x00000000}, {4, 0x12345670, 0x0004}}, zorbe_phy_cu_unknown, 4},
      {{{6, 0x12345670, 0x0020}}, zorbe_phy_cu_unknown, 6},
      {{{7, 0x12345670, 0x0080}}, zorbe_phy_generic, 7},
      {{}, zorbe_phy_unknown, 0, 0, ZORBE_ERR_PHY_ADDR},
  };
  auto all = openAll(
      cases.size(), kQxc, {},
      [&](size_t i, sim::ZorbeModel& m) {
        for (const Phy& p : cases[i].phys) m.addPhy(p.address, p.id, 0x31, p.extended);
      },
      GetParam());
  // The rows index all below, so a short result has to end the test here.
  ASSERT_EQ(all.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    zorbe_hw* h = all[i].hw;
    EXPECT_EQ(zorbe_identify_phy(h), c.status) << i;
    EXPECT_EQ(h->phy.type, c.type) << i;
    EXPECT_EQ(h->phy.addr, c.address) << i;
    EXPECT_EQ(h->phy.revision, c.revision) << i;
    EXPECT_EQ(all[i].model->swFwSync->software(), 0u);
    // A failed search leaves the type unknown, so there is no known PHY that could spare the
    // second call its probe.
    if (c.status != ZORBE_SUCCESS) continue;
    // Known already: no probe at all.
    size_t accesses = all[i].model->phys->accesses.size();
    EXPECT_EQ(zorbe_identify_phy_generic(h), ZORBE_SUCCESS);
    EXPECT_EQ(all[i].model->phys->accesses.size(), accesses);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ZorbePhyModes, OXL_ALL_MODES);

TEST_F(ZorbePhy, MdioRefusesArgumentsOutsideTheirFieldsBeforeAnyCycle) {
  Opened o = openOne(kQxb, {}, [](size_t, sim::ZorbeModel& m) { m.addPhy(0, 0x00A19410); });
  ASSERT_NE(o.hw, nullptr);
  zorbe_hw* h = o.hw;
  h->phy.id = 1;  // no identification on the way
  struct Case {
    UINT32 reg;
    UINT32 device;
    int32_t status;
  };
  // The device field is five bits wide and the register sixteen. Cut to their fields, device 0x41
  // would address device 1 and register 0x10000 register 0, so both must be refused and not
  // masked.
  const Case cases[] = {{0xFFFF, 31, ZORBE_SUCCESS}, {0, 32, ZORBE_ERR_PARAM}, {0x10000, 1, ZORBE_ERR_PARAM},
                        {0, 0x41, ZORBE_ERR_PARAM}};
  for (const Case& c : cases) {
    unsigned commands = o.model->mdio->commands;
    UINT16 value = 0;
    EXPECT_EQ(zorbe_read_phy_reg(h, c.reg, c.device, &value), c.status) << c.device;
    EXPECT_EQ(zorbe_write_phy_reg(h, c.reg, c.device, 0x1234), c.status) << c.device;
    // Read and write each take an address cycle and a data cycle, which makes four; refused
    // arguments start none.
    EXPECT_EQ(o.model->mdio->commands - commands, c.status == ZORBE_SUCCESS ? 4u : 0u);
    EXPECT_EQ(o.model->swFwSync->software(), 0u);
  }
  // A write lands where it was addressed, a read brings it back.
  ASSERT_EQ(zorbe_write_phy_reg(h, 0xC400, 7, 0xBEEF), 0);
  EXPECT_EQ(o.model->phys->at(0)->mmd(7, 0xC400), 0xBEEF);
  UINT16 value = 0;
  ASSERT_EQ(zorbe_read_phy_reg(h, 0xC400, 7, &value), 0);
  EXPECT_EQ(value, 0xBEEF);
}

TEST_F(ZorbePhy, MdioFailsOnAStuckCycleAndOnThePortSemaphoreTheFirmwareHolds) {
  // The first two adapters sit on ports 0 and 1 and end with their semaphores held for good, so
  // the stuck cycle gets a third one.
  auto all = openAll({{kQxb, 0}, {kQxb, 1}, {kQxb, 0}}, {}, [](size_t, sim::ZorbeModel& m) { m.addPhy(0, 0x00A19410); });
  ASSERT_EQ(all.size(), 3u);
  for (size_t port = 0; port < 2; ++port) {
    zorbe_hw* h = all[port].hw;
    sim::ZorbeModel& m = *all[port].model;
    h->phy.id = 1;
    // Each port has its own PHY bit in SW_FW_SYNC. For port 0 the firmware first takes 0x6 & ~0x2
    // = 0x4, which must not matter, and then 0x2, which must.
    const UINT32 own = port == 0 ? 0x2 : 0x4;
    // The other port's semaphore does not stand in the way.
    m.swFwSync->firmwareHolds({machine.clock().now(), sim::FirmwareHold::kForever, 0x6 & ~own});
    machine.clock().advanceBy(sim::kMicrosecond);
    UINT16 value = 0;
    EXPECT_EQ(zorbe_read_phy_reg(h, 2, 1, &value), 0) << port;
    m.swFwSync->firmwareHolds({machine.clock().now(), sim::FirmwareHold::kForever, own});
    machine.clock().advanceBy(sim::kMicrosecond);
    unsigned commands = m.mdio->commands;
    EXPECT_EQ(zorbe_read_phy_reg(h, 2, 1, &value), ZORBE_ERR_SWFW_SYNC) << port;
    EXPECT_EQ(zorbe_write_phy_reg(h, 2, 1, 0), ZORBE_ERR_SWFW_SYNC) << port;
    EXPECT_EQ(m.mdio->commands, commands);
  }
  all[2].model->mdio->fail(sim::CommandFault::kNoReady);
  UINT16 value = 0;
  EXPECT_EQ(zorbe_read_phy_reg_mdi(all[2].hw, 2, 1, &value), ZORBE_ERR_PHY);
  // The address cycle never finishes, so the data cycle is not started.
  EXPECT_EQ(all[2].model->mdio->commands, 1u);
}

TEST_F(ZorbePhy, GenericResetWritesTheResetBitAndWaitsUnlessThereIsNothingToReset) {
  struct Case {
    const char* what;
    UINT16 id;
    zorbe_phy_type type;  // set before the reset
    bool overtemp;
    bool resetIfOvertemp;
    bool stuck;
    int32_t status;
    bool resets;
    // The firmware takes the port's PHY semaphore this long after the call
    // starts and keeps it: a reset not sent, or one whose end cannot be
    // read, is no success.
    int64_t firmwareAtMs = -1;
  };
  // The over-temperature state counts only on the one device id that has it checked, and there
  // only when no reset was asked for despite it; in the other rows the reset goes out.
  const std::vector<Case> cases = {
      {"identified on demand", kQxb, zorbe_phy_unknown, false, false, false, ZORBE_SUCCESS, true},
      {"no PHY", kQxb, zorbe_phy_none, false, false, false, ZORBE_SUCCESS, false},
      {"over temperature", ZORBE_QXB_OVERTEMP_DEVICE_ID, zorbe_phy_tn, true, false, false, ZORBE_SUCCESS, false},
      {"over temperature, reset asked", ZORBE_QXB_OVERTEMP_DEVICE_ID, zorbe_phy_tn, true, true, false, ZORBE_SUCCESS,
       true},
      {"over temperature elsewhere", kQxb, zorbe_phy_tn, true, false, false, ZORBE_SUCCESS, true},
      {"reset never ends", kQxb, zorbe_phy_tn, false, false, true, ZORBE_ERR_RESET, true},
      {"PHY held by the firmware", kQxb, zorbe_phy_tn, false, false, false, ZORBE_ERR_SWFW_SYNC, false, 0},
      {"PHY taken by the firmware after the reset", kQxb, zorbe_phy_tn, false, false, false, ZORBE_ERR_RESET, true,
       50},
  };
  auto all = openAll(
      idsOf(cases), {},
      [&](size_t i, sim::ZorbeModel& m) {
        sim::Phy& phy = m.addPhy(9, 0x00A19410);
        phy.setMmd(1, 0x9005, cases[i].overtemp ? 0x0008 : 0);
        // Sets the reset bit in whatever register 4.0 returns, so the poll never sees the reset
        // end.
        if (cases[i].stuck) phy.onReadMmd(4, 0, [](uint16_t v) { return static_cast<uint16_t>(v | 0x8000); });
      });
  ASSERT_EQ(all.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    zorbe_hw* h = all[i].hw;
    h->phy.type = c.type;
    h->phy.addr = 9;
    h->phy.reset_if_overtemp = c.resetIfOvertemp ? TRUE : FALSE;
    const auto& accesses = all[i].model->phys->accesses;
    // Opening the adapter may have used the bus already; only frames from here on count as the
    // reset's.
    size_t from = accesses.size();
    uint64_t start = machine.clock().now();
    // At 0 ms the semaphore is gone before the reset can be sent, which gives the semaphore error.
    // At 50 ms the write is already out and only the polling is cut off, which gives the reset
    // error.
    if (c.firmwareAtMs >= 0) {
      all[i].model->swFwSync->firmwareHolds(
          {start + static_cast<uint64_t>(c.firmwareAtMs) * sim::kMillisecond, sim::FirmwareHold::kForever, 0x2});
      machine.clock().advanceBy(sim::kMicrosecond);
    }
    EXPECT_EQ(zorbe_reset_phy_generic(h), c.status) << c.what;
    bool reset = false;
    // A reset is an address frame for register 0 of device 4 directly followed by a write of
    // 0x8000. The bound j + 1 keeps the pair inside the list.
    for (size_t j = from; j + 1 < accesses.size(); ++j)
      reset |= accesses[j].kind == sim::MdioAccess::kAddress45 && accesses[j].reg == 4 && accesses[j].value == 0 &&
               accesses[j + 1].kind == sim::MdioAccess::kWrite45 && accesses[j + 1].value == 0x8000;
    EXPECT_EQ(reset, c.resets) << c.what;
    if (c.type == zorbe_phy_none) {
      EXPECT_EQ(accesses.size(), from);
    }
    if (c.stuck) {
      // The layer must have polled for the full three seconds before it gives up.
      EXPECT_GE(machine.clock().now() - start, 3000 * sim::kMillisecond);
    }
  }
}

// The init-sequence list and the nl script, built into the NVM.
struct NvmPlan {
  using Blocks = std::vector<std::pair<UINT16, std::vector<UINT16>>>;
  // Leaving out blocks lets the lookup cases name just a pointer and a list.
  NvmPlan(UINT16 pointer, std::vector<UINT16> list, Blocks blocks = {})
      : pointer(pointer), list(std::move(list)), blocks(std::move(blocks)) {}
  UINT16 pointer;
  std::vector<UINT16> list;  // from pointer + 1
  Blocks blocks;             // at, words
};

constexpr uint32_t kPlanWords = 0x800;

// Words nobody sets read as erased. The pointer goes to word 0x2B, and blocks are written last, so
// they win over a list they overlap. at() throws on a place outside the NVM, which is why plans
// with a pointer that is zero, erased or too large carry an empty list.
std::vector<uint16_t> planWords(const NvmPlan& plan) {
  std::vector<uint16_t> nvm(kPlanWords, 0xFFFF);
  nvm[0x2B] = plan.pointer;
  for (size_t i = 0; i < plan.list.size(); ++i) nvm.at(plan.pointer + 1 + i) = plan.list[i];
  for (const auto& [at, block] : plan.blocks)
    for (size_t i = 0; i < block.size(); ++i) nvm.at(at + i) = block[i];
  return nvm;
}

// Size and contents are set together because the model needs them to agree.
void usePlan(sim::ZorbeSetup& s, const NvmPlan& plan) {
  s.model.nvmWords = kPlanWords;
  s.model.nvm = planWords(plan);
}

TEST_F(ZorbePhy, InitSequenceLookupWalksTheListWithinTheNvm) {
  struct Case {
    const char* what;
    zorbe_sfp_type sfp;
    NvmPlan plan;
    int32_t status;
    UINT16 list = 0;
    UINT16 data = 0;
    UINT16 id = kQxb;
  };
  // An entry is a module id and the offset of its data; the result is the place of the offset word
  // and its value. With the pointer at 0x100 the word there is skipped, id 5 is at 0x101, 0x200 at
  // 0x102, id 6 at 0x103 and 0x300 at 0x104, so port 1's SR/LR module, id 6, gives 0x104 and
  // 0x300. In the endless list the 15 words fill 0x7F1 to 0x7FF, and the last id has no data word
  // left.
  const std::vector<Case> cases = {
      {"second entry", zorbe_sfp_type_srlr_core1, {0x100, {5, 0x200, 6, 0x300, 0xFFFF}}, 0, 0x104, 0x300},
      {"1G SX on port 1 as SR/LR", zorbe_sfp_type_1g_sx_core1, {0x100, {6, 0x300, 0xFFFF}}, 0, 0x102, 0x300},
      {"ER on port 0 as SR/LR", zorbe_sfp_type_er_core0, {0x100, {5, 0x280, 0xFFFF}}, 0, 0x102, 0x280},
      {"empty list", zorbe_sfp_type_srlr_core0, {0x100, {0xFFFF}}, ZORBE_ERR_SFP_NOT_SUPPORTED},
      {"entry without data", zorbe_sfp_type_srlr_core0, {0x100, {5, 0x0000, 0xFFFF}}, ZORBE_ERR_SFP_NOT_SUPPORTED},
      {"entry with erased data", zorbe_sfp_type_srlr_core0, {0x100, {5, 0xFFFF}}, ZORBE_ERR_SFP_NOT_SUPPORTED},
      {"no pointer", zorbe_sfp_type_srlr_core0, {0x0000, {}}, ZORBE_ERR_SFP_NO_INIT_SEQUENCE},
      {"erased pointer", zorbe_sfp_type_srlr_core0, {0xFFFF, {}}, ZORBE_ERR_SFP_NO_INIT_SEQUENCE},
      {"pointer past the NVM", zorbe_sfp_type_srlr_core0, {0x0900, {}}, ZORBE_ERR_SFP_NO_INIT_SEQUENCE},
      // A list that never ends stops at the NVM's last word.
      {"list without its end", zorbe_sfp_type_srlr_core0,
       {0x7F0, {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1}}, ZORBE_ERR_PHY},
      {"unknown module", zorbe_sfp_type_unknown, {0x100, {5, 0x200, 0xFFFF}}, ZORBE_ERR_SFP_NOT_SUPPORTED},
      {"no module", zorbe_sfp_type_not_present, {0x100, {5, 0x200, 0xFFFF}}, ZORBE_ERR_SFP_NOT_PRESENT},
      {"direct attach where refused", zorbe_sfp_type_da_cu, {0x100, {0, 0x200, 0xFFFF}}, ZORBE_ERR_SFP_NOT_SUPPORTED,
       0, 0, ZORBE_QXA_NO_DA_MODULE_DEVICE_ID},
      {"direct attach elsewhere", zorbe_sfp_type_da_cu, {0x100, {0, 0x200, 0xFFFF}}, 0, 0x102, 0x200, kQxa},
  };
  auto all = openAll(idsOf(cases), [&](size_t i, sim::ZorbeSetup& s) { usePlan(s, cases[i].plan); });
  ASSERT_EQ(all.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    zorbe_hw* h = all[i].hw;
    h->phy.sfp_type = c.sfp;
    UINT16 list = 0;
    UINT16 data = 0;
    EXPECT_EQ(zorbe_get_sfp_init_sequence_offsets(h, &list, &data), c.status) << c.what;
    // The offsets mean something only on success, so a refusal is judged by its status alone.
    if (c.status == ZORBE_SUCCESS) {
      EXPECT_EQ(list, c.list) << c.what;
      EXPECT_EQ(data, c.data) << c.what;
    }
    EXPECT_EQ(all[i].model->swFwSync->software(), 0u);
  }
}

TEST_F(ZorbePhy, NlResetRunsTheModulesScriptWordForWord) {
  using Writes = std::vector<std::pair<UINT16, UINT16>>;
  struct Case {
    const char* what;
    std::vector<UINT16> script;  // after the leading word
    int32_t status;
    Writes writes;
    UINT16 at = 0x200;
    uint64_t delayMs = 0;
  };
  // The top four bits choose the step: 0 waits that many milliseconds, 1 writes a block, F is
  // control. 0x1002 followed by 0xC000 writes the next two words to 0xC000 and 0xC001; 0x1000 has
  // a register but no values and writes nothing. The script at 0x7FC puts 0xC000 into the last
  // word, 0x7FF, so the value to write would lie outside.
  const std::vector<Case> cases = {
      {"delay, two blocks and the end",
       {0xF000, 0x0005, 0x1002, 0xC000, 0x1111, 0x2222, 0x1000, 0xC100, 0x1001, 0xC200, 0x3333, 0xFFFF},
       0,
       {{0xC000, 0x1111}, {0xC001, 0x2222}, {0xC200, 0x3333}},
       0x200,
       5},
      {"start then end", {0xF000, 0xFFFF}, 0, {}},
      {"bad control after a write", {0x1001, 0xC000, 0x4444, 0xF123, 0x1001, 0xC001, 0x5555}, ZORBE_ERR_PHY,
       {{0xC000, 0x4444}}},
      {"bad type", {0x2000, 0xFFFF}, ZORBE_ERR_PHY, {}},
      // A script at the NVM's end without its EOL fails instead of wrapping.
      {"runs off the end", {0xF000, 0x1001, 0xC000}, ZORBE_ERR_PHY, {}, kPlanWords - 4},
  };
  auto all = openAll(
      cases.size(), kQxb,
      [&](size_t i, sim::ZorbeSetup& s) {
        // List entry 5 leads to the script and matches the SR/LR module on port 0 set below.
        // 0xABCD fills the leading word, which the reset must skip: run as a step, it would be a
        // bad type.
        NvmPlan plan{0x100, {5, cases[i].at, 0xFFFF}, {{cases[i].at, {0xABCD}}}};
        plan.blocks[0].second.insert(plan.blocks[0].second.end(), cases[i].script.begin(), cases[i].script.end());
        usePlan(s, plan);
      },
      [](size_t, sim::ZorbeModel& m) { m.addPhy(0, 0x03429050); });
  ASSERT_EQ(all.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    zorbe_hw* h = all[i].hw;
    h->phy.type = zorbe_phy_nl;
    h->phy.id = 0x03429050;
    h->phy.sfp_type = zorbe_sfp_type_srlr_core0;
    size_t from = all[i].model->phys->accesses.size();
    uint64_t start = machine.clock().now();
    EXPECT_EQ(zorbe_reset_phy_nl(h), c.status) << c.what;
    // Compares order and number too, so a write after a bad step or a register hit twice would
    // fail here.
    EXPECT_EQ(pmaWrites(*all[i].model, from), c.writes) << c.what;
    EXPECT_GE(machine.clock().now() - start, c.delayMs * sim::kMillisecond);
  }
}

TEST_F(ZorbePhy, CopperSetUpAdvertisesTheAskedSpeedsAndWaitsForAutonegotiation) {
  struct Case {
    const char* what;
    bool tnx;
    zorbe_link_speed asked;
    bool partner;
    int32_t status;
    UINT16 an10g;
    UINT16 an1g;
    UINT16 an100;
  };
  // Before: 7.32 has bit 12, the 1G registers their bit, 7.16 bits 7 and 8.
  const std::vector<Case> cases = {
      {"generic, all", false, 0x80 | 0x20 | 0x8, true, 0, 0x1000, 0x8000, 0x0100},
      {"generic, 1G only", false, 0x20, true, 0, 0x0000, 0x8000, 0x0000},
      {"generic, not a PHY speed", false, 0x2, true, 0, 0x0000, 0x0000, 0x0000},
      {"tnx, 10G and 100M", true, 0x80 | 0x8, true, 0, 0x1000, 0x0000, 0x0180},
      {"generic, no partner", false, 0x80, false, ZORBE_ERR_LINK_SETUP, 0x1000, 0x0000, 0x0000},
      {"tnx, no partner", true, 0x20, false, ZORBE_ERR_LINK_SETUP, 0x0000, 0x4000, 0x0080},
  };
  auto all = openAll(cases.size(), kQxb, {}, [&](size_t i, sim::ZorbeModel& m) {
    const Case& c = cases[i];
    sim::Phy& phy = m.addPhy(0, c.tnx ? 0x00A19410 : 0x12345670);
    phy.setMmd(7, 32, 0x1000);
    // The 1G advertisement sits in a different place per path: bit 14 of 7.23 for tnx, bit 15 of
    // 7.0xC400 for the generic one.
    phy.setMmd(7, c.tnx ? 23 : 0xC400, c.tnx ? 0x4000 : 0x8000);
    phy.setMmd(7, 16, 0x0180);
    if (c.partner) phy.connect();
  });
  ASSERT_EQ(all.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    zorbe_hw* h = all[i].hw;
    h->phy.id = 1;
    // Identification is skipped by the id above, so the link routine is chosen by hand.
    h->phy.ops.setup_link = c.tnx ? zorbe_setup_phy_link_tnx : zorbe_setup_phy_link_generic;
    // Returns success even without a partner; the time-out shows only in the status of the
    // zorbe_setup_phy_link call below. The advertisement is in the registers either way.
    EXPECT_EQ(zorbe_setup_phy_link_speed(h, c.asked, FALSE), ZORBE_SUCCESS) << c.what;
    // The mask keeps the three PHY speeds, so 0x2 leaves nothing to advertise.
    EXPECT_EQ(h->phy.autoneg_advertised, c.asked & 0xA8u) << c.what;
    EXPECT_EQ(zorbe_setup_phy_link(h), c.status) << c.what;
    const sim::Phy& phy = *all[i].model->phys->at(0);
    EXPECT_EQ(phy.mmd(7, 32), c.an10g) << c.what;
    EXPECT_EQ(phy.mmd(7, c.tnx ? 23 : 0xC400), c.an1g) << c.what;
    EXPECT_EQ(phy.mmd(7, 16), c.an100) << c.what;
  }
}

TEST_F(ZorbePhy, TnLinkCheckCapabilitiesAndFirmwareVersions) {
  Opened o = openOne(kQxb, {}, [](size_t, sim::ZorbeModel& m) {
    // Speed abilities 0x0021 are bits 0 and 5, which come back below as 10G and 100M.
    sim::Phy& phy = m.addPhy(0, 0x00A19410, 0x0021);
    phy.setMmd(30, 0x20, 0x0102);
    phy.setMmd(30, 11, 0x0304);
  });
  ASSERT_NE(o.hw, nullptr);
  zorbe_hw* h = o.hw;
  h->phy.id = 1;
  zorbe_link_speed speed = 0;
  // Starts as TRUE so that the FALSE has to come from the call. With the link down the speed still
  // reads 10G.
  BOOLEAN up = TRUE;
  EXPECT_EQ(zorbe_check_phy_link_tnx(h, &speed, &up), 0);
  EXPECT_EQ(up, FALSE);
  EXPECT_EQ(speed, ZORBE_LINK_SPEED_10GB_FULL);
  // Bits 3 and 4 together turn the result into link up at 1G.
  o.model->phys->at(0)->setMmd(30, 1, 0x0018);
  EXPECT_EQ(zorbe_check_phy_link_tnx(h, &speed, &up), 0);
  EXPECT_EQ(up, TRUE);
  EXPECT_EQ(speed, ZORBE_LINK_SPEED_1GB_FULL);
  BOOLEAN autoneg = FALSE;
  EXPECT_EQ(zorbe_get_copper_link_capabilities_generic(h, &speed, &autoneg), 0);
  EXPECT_EQ(speed, ZORBE_LINK_SPEED_10GB_FULL | ZORBE_LINK_SPEED_100_FULL);
  EXPECT_EQ(autoneg, TRUE);
  UINT16 version = 0;
  // The two version routines read different registers of device 30: the generic one 0x20, the tnx
  // one 11.
  EXPECT_EQ(zorbe_get_phy_firmware_version_generic(h, &version), 0);
  EXPECT_EQ(version, 0x0102);
  EXPECT_EQ(zorbe_get_phy_firmware_version_tnx(h, &version), 0);
  EXPECT_EQ(version, 0x0304);
}

TEST_F(ZorbePhy, I2cBytesMoveThroughAStretchingSlaveAndFailOnASilentDevice) {
  sim::EmcSensor sensor;
  Opened o = openOne(kQxb);
  ASSERT_NE(o.hw, nullptr);
  zorbe_hw* h = o.hw;
  sim::ZorbeModel& m = *o.model;
  m.i2c.attach(sim::EmcSensor::kAddress, sensor);
  // The slave holds the clock low for 200 us, so the master has to wait for the line to rise and
  // not just count its own delay.
  m.i2cSlave->clockStretchNs = 200 * sim::kMicrosecond;
  // The bus works on this sensor and not on a copy: the value set after attaching is the one read
  // back, at offset 0x23.
  sensor.setTemperature(2, 0x42);
  UINT8 byte = 0;
  ASSERT_EQ(zorbe_read_i2c_byte(h, 0x23, 0xF8, &byte), 0);
  EXPECT_EQ(byte, 0x42);
  ASSERT_EQ(zorbe_write_i2c_byte(h, 0x1A, 0xF8, 0x5A), 0);
  EXPECT_EQ(sensor.limit(2), 0x5A);
  EXPECT_EQ(m.swFwSync->software(), 0u);
  // Nothing answers at 0xA0: ten attempts 100 ms apart, each with a bus clear.
  uint64_t start = machine.clock().now();
  // A failed read does not leave the caller's byte alone but clears it, which the 0x77 makes
  // visible.
  byte = 0x77;
  EXPECT_EQ(zorbe_read_i2c_eeprom(h, 0, &byte), ZORBE_ERR_I2C);
  EXPECT_EQ(byte, 0);
  EXPECT_GE(machine.clock().now() - start, 1000 * sim::kMillisecond);
  EXPECT_EQ(zorbe_write_i2c_eeprom(h, 0, 1), ZORBE_ERR_I2C);
  EXPECT_EQ(m.swFwSync->software(), 0u);
  // The port's semaphore held by the firmware: no line moves.
  m.swFwSync->firmwareHolds({machine.clock().now(), sim::FirmwareHold::kForever, 0x2});
  machine.clock().advanceBy(sim::kMicrosecond);
  // The master moves clock and data by writing this register, so an unchanged count means that the
  // bus stayed still.
  uint64_t writes = m.registers.writes(ZORBE_I2CCTL);
  EXPECT_EQ(zorbe_read_i2c_byte(h, 0x23, 0xF8, &byte), ZORBE_ERR_SWFW_SYNC);
  EXPECT_EQ(zorbe_write_i2c_byte(h, 0x1A, 0xF8, 0), ZORBE_ERR_SWFW_SYNC);
  EXPECT_EQ(m.registers.writes(ZORBE_I2CCTL), writes);
}

}  // namespace
}  // namespace oxltest
