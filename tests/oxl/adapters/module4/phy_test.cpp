// Module 4's PHY: identification from the SW section, the MDIO command
// word on pair 0, the PHY firmware's heartbeat and readiness, the resets
// and PHY loopback.
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "tests/oxl/adapters/module4/pvx_test.h"

namespace oxltest {
namespace {

// One write as the PHY saw it: the MMD (kClause22 for a clause-22 write,
// which names none), the register and the value.
inline constexpr uint8_t kClause22 = 0xFF;
struct MdioWrite {
  uint8_t device;
  uint16_t reg;
  uint16_t value;
  bool operator==(const MdioWrite&) const = default;
};
std::ostream& operator<<(std::ostream& out, const MdioWrite& w) {
  out << "{";
  if (w.device == kClause22)
    out << "clause 22";
  else
    out << int(w.device);
  return out << std::hex << ", 0x" << w.reg << ", 0x" << w.value << "}" << std::dec;
}
using MdioWrites = std::vector<MdioWrite>;

MdioWrites operator+(MdioWrites a, const MdioWrites& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The 10-gigabit PHY firmware start; three values differ for types 4 and 8.
MdioWrites tenGigabitStart(bool type4or8) {
  const auto pick = [type4or8](uint16_t those, uint16_t others) { return type4or8 ? those : others; };
  return {
      {1, 0x0000, 0x8000},
      {1, 0xC300, 0x0000},
      {1, 0xC316, 0x000A},
      {1, 0xC318, 0x0052},
      {1, 0xC302, pick(0x000C, 0x0004)},
      {1, 0xC319, pick(0x0008, 0x0038)},
      {3, 0x0027, pick(0x0001, 0x0013)},
      {1, 0xC31A, 0x0098},
      {3, 0x0026, 0x0E00},
      {1, 0xD006, 0x0007},
      {1, 0xD007, 0x000A},
      {1, 0xD008, 0x0009},
      {3, 0x0028, 0xA528},
      {1, 0xC300, 0x0002},
  };
}

// A first readiness read of 0 kicks the firmware.
const MdioWrites kReadinessKick = {
    {3, 0xE854, 0x00C0},
    {3, 0xE854, 0x0040},
};

// Once the firmware is ready.
const MdioWrites kAfterReady = {
    {1, 0xD003, 0x0000},
    {1, 0xF00D, 0x00FE},
    {1, 0xF00E, 0x0032},
    {1, 0xF00F, 0x0002},
    {1, 0xC314, 0x0063},
};

// The holvi-KR reset; PHY loopback changes one value.
MdioWrites krReset(bool loopback) {
  return {
      {1, 0x0000, 0x8000},
      {1, 0xC300, 0x0000},
      {1, 0xC302, 0x000C},
      {1, 0xC316, 0x000A},
      {1, 0xC318, 0x0052},
      {1, 0xC31A, 0x0080},
      {3, 0x0026, static_cast<uint16_t>(loopback ? 0x0E03 : 0x0E00)},
      {1, 0xC319, 0x0010},
      {3, 0x0027, 0x0013},
      {1, 0xD006, 0x0007},
      {1, 0xD007, 0x000A},
      {1, 0xD008, 0x0009},
      {3, 0x0028, 0xA528},
      {3, 0x0022, 0x406D},
      {3, 0x0023, 0x0020},
      {1, 0xC300, 0x0002},
      {1, 0xD006, 0x000B},
      {1, 0xD007, 0x0003},
      {1, 0xD008, 0x0004},
  };
}

// The 1-gigabit start, with registers 0 (bit 15 aside), 4 and 9 reading all
// ones or all zeros, so that both the kept and the set bits show.
MdioWrites gigabitStart(bool ones) {
  const auto pick = [ones](uint16_t withOnes, uint16_t withZeros) { return ones ? withOnes : withZeros; };
  return {
      {kClause22, 23, 0xB000},
      {kClause22, 0, 0x8000},
      {kClause22, 0, pick(0x3FFF, 0x1140)},  // (value AND NOT 0x4000) OR 0x1140
      {kClause22, 25, 0xFFEE},
      {kClause22, 4, pick(0xFC1F, 0xC000)},  // (value AND 0x3C1F) OR 0xC000
      {kClause22, 9, pick(0xFEFF, 0x0000)},  // value AND 0xFEFF
  };
}

// The writes on the bus from access `from` on, a clause-45 one paired with
// the register its MMD was last addressed at, and the PHY addresses reached.
std::pair<MdioWrites, std::set<unsigned>> writesSince(const sim::PhyBus& bus, size_t from) {
  std::map<std::pair<uint8_t, uint8_t>, uint16_t> addressed;
  MdioWrites writes;
  std::set<unsigned> phys;
  for (size_t i = from; i < bus.accesses.size(); ++i) {
    const sim::MdioAccess& a = bus.accesses[i];
    if (a.kind == sim::MdioAccess::kAddress45) addressed[{a.phy, a.reg}] = a.value;
    if (a.kind == sim::MdioAccess::kWrite45)
      writes.push_back({a.reg, addressed[{a.phy, a.reg}], a.value});
    else if (a.kind == sim::MdioAccess::kWrite22)
      writes.push_back({kClause22, a.reg, a.value});
    else
      continue;
    phys.insert(a.phy);
  }
  return {writes, phys};
}

class PvxPhy : public PvxTest {
 protected:
  sim::PvxScenario with(sim::PvxPhyKind kind) {
    sim::PvxScenario s;
    s.phy = kind;
    return s;
  }
  bool accessed(const std::string& text) const {
    for (const std::string& a : board.controller->phys().accessTexts())
      if (a.rfind(text, 0) == 0) return true;
    return false;
  }
};
INSTANTIATE_TEST_SUITE_P(AllModes, PvxPhy, OXL_ALL_MODES);

TEST_P(PvxPhy, IdentifiesThePhyFromItsPortsTypeByte) {
  OXL_ADAPTER_HANDLE h = up();
  ASSERT_NE(h, nullptr);
  struct Case {
    UINT8 byte;
    pvx_eep_phy_type type;
    BOOLEAN loopback;
    BOOLEAN clause22;
  };
  const Case cases[] = {
      {0x01, pvx_phy_type_cx4, FALSE, FALSE},    {0x02, pvx_phy_type_1g, FALSE, TRUE},
      {0x04, pvx_phy_type_morvo, TRUE, FALSE},   {0x05, pvx_phy_type_tiral_1g, FALSE, TRUE},
      {0x08, pvx_phy_type_sfp_d, TRUE, FALSE},   {0x09, pvx_phy_type_holvi_kr, TRUE, FALSE},
      {0x20, pvx_phy_unknown, TRUE, FALSE},
  };
  const UINT16 sw = _OxlPvxGetEepromSectionStartOffset(h, PVX_SECTION_SW);
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.byte));
    board.controller->eeprom().words[sw + 12] = static_cast<UINT16>(c.byte << 8 | 0x77);
    pvx(h).Hw.phy = pvx_phy_info{};
    EXPECT_EQ(_OxlPvxIdentifyPhy(h), 0u);
    EXPECT_EQ(pvx(h).Hw.phy.type, c.type);
    EXPECT_EQ(pvx(h).Hw.phy.loopback_supported, c.loopback);
    EXPECT_EQ(pvx(h).Hw.phy.clause22, c.clause22);
    EXPECT_EQ(OxlGetPhyAddress(h), 0u);
  }
}

TEST_P(PvxPhy, AddsThePortIntoThePhyAddressOfAClause45Page) {
  sim::PvxScenario s = with(sim::PvxPhyKind::kFirmware10G);
  s.eeprom.phyAddress = {0, 2, 0, 0};
  build(s);
  board.controller->addFirmwarePhy(3, {});
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = open(board.ports[1]);
  ASSERT_NE(h, nullptr);
  UINT16 value = 0;
  EXPECT_EQ(OxlWritePhyRegister16Ex(h, 35, 0xC300, 0x0001), 0u);
  EXPECT_TRUE(accessed("a 3.3 = 0xc300"));
  EXPECT_TRUE(accessed("w45 3.3 = 0x1"));
  EXPECT_EQ(OxlReadPhyRegister16(h, 2, &value), 0u);  // the plain form: MMD 1 of the PHY's own address
  EXPECT_TRUE(accessed("r45 2.1 = 0x143"));
  EXPECT_EQ(value, 0x0143);
}

// Only the done bit ends an operation: another status bit standing (0x2)
// used to pass for it.
TEST_P(PvxPhy, ReportsAnMdioOperationThatNeverCompletes) {
  OXL_ADAPTER_HANDLE h = up(with(sim::PvxPhyKind::kFirmware10G), kPhy);
  ASSERT_NE(h, nullptr);
  for (uint32_t standing : {0x0u, 0x2u}) {
    SCOPED_TRACE(standing);
    board.controller->indexed().set(PVX_IDX_MDIO_STATUS, standing);
    board.controller->mdio().fail(sim::CommandFault::kNoReady);
    UINT16 value = 0xAAAA;
    EXPECT_EQ(OxlReadPhyRegister16Ex(h, 1, 2, &value), kTimeout);
    EXPECT_EQ(value, 0xAAAA);
    EXPECT_EQ(OxlReadPhyRegister16Ex(h, 1, 2, &value), 0u);
    EXPECT_EQ(value, 0x0143);
  }
}

// The EEPROM's address byte went into the command word unmasked: 0x21 set
// bit 28 and turned a read into a write of the register number to PHY 1.
// A page above 10 bits spilled the same way; registers beyond their field
// were cut to another register.
TEST_P(PvxPhy, RefusesWhatDoesNotFitTheMdioCommandWord) {
  OXL_ADAPTER_HANDLE h = up();
  ASSERT_NE(h, nullptr);
  const UINT16 sw = _OxlPvxGetEepromSectionStartOffset(h, PVX_SECTION_SW);
  const OXL_STATUS badAddress = kBadImage;
  struct Case {
    const char* name;
    UINT8 type;
    UINT8 address;
    UINT32 page;
    OXL_REGISTER reg;
    OXL_STATUS identified;
    OXL_STATUS refused;
  };
  const Case cases[] = {
      {"clause-45 address 0x21", 0x01, 0x21, 1, 2, badAddress, badAddress},
      {"clause-22 address 0x21", 0x02, 0x21, 1, 2, badAddress, badAddress},
      {"address 32", 0x01, 32, 1, 2, badAddress, badAddress},
      {"page 0x401", 0x01, 0, 0x401, 2, 0, OXL_BAD_PARAMETER},
      {"clause-45 register 0x10000", 0x01, 0, 1, 0x10000, 0, OXL_BAD_PARAMETER},
      {"clause-22 register 32", 0x02, 0, 1, 32, 0, OXL_BAD_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board.controller->eeprom().words[sw + 12] = static_cast<UINT16>(c.type << 8);
    board.controller->eeprom().words[sw + 56] = static_cast<UINT16>(c.address << 8);
    pvx(h).Hw.phy = pvx_phy_info{};
    const unsigned commands = board.controller->mdio().commands;
    UINT16 value = 0xAAAA;
    EXPECT_EQ(_OxlPvxIdentifyPhy(h), c.identified);
    EXPECT_EQ(OxlReadPhyRegister16Ex(h, c.page, c.reg, &value), c.refused);
    EXPECT_EQ(OxlWritePhyRegister16Ex(h, c.page, c.reg, 0x1234), c.refused);
    if (c.page == 1) {
      EXPECT_EQ(OxlReadPhyRegister16(h, c.reg, &value), c.refused);
      EXPECT_EQ(OxlWritePhyRegister16(h, c.reg, 0x1234), c.refused);
    }
    EXPECT_EQ(value, 0xAAAA);
    EXPECT_EQ(board.controller->mdio().commands, commands);
  }
}

TEST_P(PvxPhy, FindsTheHeartbeatOnlyWhileThePhyFirmwareRuns) {
  sim::PvxScenario s = with(sim::PvxPhyKind::kFirmware10G);
  std::vector<sim::PvxBoard> boards;
  for (bool running : {true, false}) {
    s.firmware.running = running;
    boards.push_back(sim::addPvxBoard(machine, s));
    ++s.bus;
  }
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < boards.size(); ++i) {
    OXL_ADAPTER_HANDLE h = open(boards[i].ports[0], kPhy);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(_OxlPvxCheckPhyFwHeartbeat(h), i == 0 ? TRUE : FALSE) << i;
    release(h);
  }
}

TEST_P(PvxPhy, StartsStoppedPhyFirmwareAndWaitsForItToBeReady) {
  sim::PvxScenario s = with(sim::PvxPhyKind::kFirmware10G);
  s.firmware.running = false;
  OXL_ADAPTER_HANDLE h = up(s, kPhy);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(_OxlPvxCheckPhyFwHeartbeat(h), FALSE);
  EXPECT_EQ(_OxlPvxResetPhy(h), 0u);
  EXPECT_EQ(_OxlPvxCheckPhyFwHeartbeat(h), TRUE);
  EXPECT_TRUE(accessed("w45 0.1 = 0x63"));  // the last write after readiness
}

TEST_P(PvxPhy, GivesUpWhenThePhyFirmwareCannotStartOrIsNeverReady) {
  struct Case {
    const char* name;
    bool startable;
    uint16_t notReady;  // what the readiness register shows
    unsigned reads;     // readiness reads
  };
  // A first read of 0 is read again after a kick; that read counts too.
  const Case cases[] = {{"no heartbeat after the start", false, 0x10, 0},
                        {"never ready", true, 0x10, 600},
                        {"never ready, reading 0", true, 0, 600}};
  sim::PvxScenario s = with(sim::PvxPhyKind::kFirmware10G);
  s.firmware.running = false;
  s.firmware.readyAfter.reset();
  std::vector<sim::PvxBoard> boards;
  for (const Case& c : cases) {
    s.firmware.startable = c.startable;
    s.firmware.notReady = c.notReady;
    boards.push_back(sim::addPvxBoard(machine, s));
    ++s.bus;
  }
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    OXL_ADAPTER_HANDLE h = open(boards[i].ports[0], kPhy);
    ASSERT_NE(h, nullptr);
    const uint64_t before = machine.clock().now();
    EXPECT_EQ(_OxlPvxResetPhy(h), kAdapterInitFailed);
    EXPECT_EQ(boards[i].controller->readinessReads, cases[i].reads);
    if (cases[i].reads != 0) {
      EXPECT_GE(machine.clock().now() - before, 5990 * sim::kMillisecond);
    }
    release(h);
  }
}

// Every write of each PHY type's reset and start sequences, in order. Port
// 1's PHY sits at the even address 2, so its port's writes reach 3; a write
// that lost the port would reach 2.
TEST_P(PvxPhy, WritesEachPhyStartSequenceInOrder) {
  struct Case {
    const char* name;
    UINT8 type;
    UINT8 port = 0;
    unsigned phy = 0;             // where every write lands
    bool running = true;          // the PHY firmware's heartbeat before the reset
    bool readsZeroFirst = false;  // the readiness register reads 0 until ready
    bool loopback = false;        // PHY loopback requested
    uint16_t reads = 0;           // what a 1-gigabit PHY's registers 0, 4 and 9 read
    MdioWrites writes;
  };
  const Case cases[] = {
      {.name = "type 4 stopped, reads 0",
       .type = 4,
       .running = false,
       .readsZeroFirst = true,
       .writes = tenGigabitStart(true) + kReadinessKick + kAfterReady},
      {.name = "type 8 stopped", .type = 8, .running = false, .writes = tenGigabitStart(true) + kAfterReady},
      {.name = "type 3 stopped", .type = 3, .running = false, .writes = tenGigabitStart(false) + kAfterReady},
      {.name = "type 4 running", .type = 4, .writes = kAfterReady},
      {.name = "type 9", .type = 9, .writes = krReset(false)},
      {.name = "type 9 with PHY loopback", .type = 9, .loopback = true, .writes = krReset(true)},
      {.name = "type 9 on port 1", .type = 9, .port = 1, .phy = 3, .writes = krReset(false)},
      {.name = "type 2 reading ones", .type = 2, .reads = 0xFFFF, .writes = gigabitStart(true)},
      {.name = "type 2 reading zeros", .type = 2, .reads = 0x0000, .writes = gigabitStart(false)},
  };
  sim::PvxScenario s;
  s.eeprom.phyAddress = {0, 2, 0, 0};
  std::vector<sim::PvxBoard> boards;
  for (const Case& c : cases) {
    s.phy = c.type == 2 ? sim::PvxPhyKind::kGigabit : sim::PvxPhyKind::kFirmware10G;
    s.firmware.running = c.running;
    s.firmware.notReady = c.readsZeroFirst ? 0 : 0x10;
    s.firmware.readyAfter = (c.readsZeroFirst ? 1000 : 50) * sim::kMillisecond;
    sim::PvxBoard& board = boards.emplace_back(sim::addPvxBoard(machine, s));
    if (c.port == 1) board.controller->addFirmwarePhy(3, s.firmware);
    if (c.type == 2) {
      const uint16_t reads = c.reads;
      board.phys[0]->onRead(0, 0, [reads](uint16_t) { return static_cast<uint16_t>(reads & 0x7FFF); });
      for (uint16_t reg : {4, 9}) board.phys[0]->onRead(0, reg, [reads](uint16_t) { return reads; });
    }
    ++s.bus;
  }
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    sim::PvxController& controller = *boards[i].controller;
    OXL_ADAPTER_HANDLE h = open(boards[i].ports[c.port], kPhy);
    ASSERT_NE(h, nullptr);
    const UINT16 sw = _OxlPvxGetEepromSectionStartOffset(h, PVX_SECTION_SW);
    controller.eeprom().words[sw + 12] = static_cast<UINT16>(c.type << 8 | c.type);
    pvx(h).Hw.phy = pvx_phy_info{};
    ASSERT_EQ(_OxlPvxIdentifyPhy(h), 0u);
    pvx(h).Hw.phy.autoneg_advertised = c.loopback ? 1 : 0;
    const size_t from = controller.phys().accesses.size();
    EXPECT_EQ(_OxlPvxResetPhy(h), 0u);
    const auto [writes, phys] = writesSince(controller.phys(), from);
    EXPECT_EQ(writes, c.writes);
    EXPECT_EQ(phys, std::set<unsigned>{c.phy});
    release(h);
  }
}

TEST_P(PvxPhy, AppliesAndRemovesPhyLoopbackOnAKrPhy) {
  OXL_ADAPTER_HANDLE h = up(with(sim::PvxPhyKind::kHolviKr), kPhy);
  ASSERT_NE(h, nullptr);
  LastPhyLoopback = FALSE;
  OXL_LINK_SETTINGS settings = h->LinkSettings;
  settings.LoopbackMode = OXL_LOOPBACK_MODE_PHY;
  EXPECT_EQ(_OxlPvxSetLoopbackMode(h, &settings), FALSE);  // applied all the same
  EXPECT_EQ(LastPhyLoopback, TRUE);
  EXPECT_EQ(board.phys[0]->mmd(4, 0xC000) & 0x4000, 0x4000);
  OXL_LOOPBACK_MODE mode = OXL_LOOPBACK_MODE_NONE;
  EXPECT_EQ(_OxlPvxGetLoopbackMode(h, &mode), 0u);
  EXPECT_EQ(mode, OXL_LOOPBACK_MODE_PHY);
  settings.LoopbackMode = OXL_LOOPBACK_MODE_NONE;
  EXPECT_EQ(_OxlPvxSetLoopbackMode(h, &settings), TRUE);
  EXPECT_EQ(LastPhyLoopback, FALSE);
  EXPECT_EQ(board.phys[0]->mmd(4, 0xC000) & 0x4000, 0);
  // A KR reset asks the PHY for loopback while that is requested.
  pvx(h).Hw.phy.autoneg_advertised = 1;
  EXPECT_EQ(_OxlPvxResetPhy(h), 0u);
  EXPECT_EQ(board.phys[0]->mmd(3, 0x0026), 0x0E03);
}

TEST_P(PvxPhy, StartsTheGigabitPhyAndReportsItsStuckReset) {
  OXL_ADAPTER_HANDLE h = up(with(sim::PvxPhyKind::kGigabit), kPhy);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(pvx(h).Hw.phy.clause22, TRUE);
  EXPECT_EQ(board.phys[0]->value(0, 25), 0xFFEE);
  EXPECT_EQ(board.controller->indexed().value(0x2004) & 0x1C, 0x04u);
  board.phys[0]->onRead(0, 0, [](uint16_t v) { return static_cast<uint16_t>(v | 0x8000); });
  EXPECT_EQ(_OxlPvxInit1gbPhyFw(h), kTimeout);
  EXPECT_EQ(_OxlPvxSet1gbPhyLoopback(h, TRUE), OxlCodeValue(OXL_CODE_NOT_IMPLEMENTED));
}

// An id read that timed out used to be answered 0 with an id of 0.
TEST_P(PvxPhy, ReadsThePhyIdOfA10GigabitPhy) {
  OXL_ADAPTER_HANDLE h = up(with(sim::PvxPhyKind::kFirmware10G), kPhy);
  ASSERT_NE(h, nullptr);
  UINT32 id = 0xAAAA;
  board.controller->mdio().fail(sim::CommandFault::kNoReady);
  EXPECT_EQ(OxlGetPhyId(h, &id), kTimeout);
  EXPECT_EQ(id, 0xAAAAu);
  EXPECT_EQ(OxlGetPhyId(h, &id), 0u);
  EXPECT_EQ(id, 0x01430C00u);
  EXPECT_EQ(_OxlPvxGetMediaType(h), OXL_MEDIA_TYPE_FIBER);
}

}  // namespace
}  // namespace oxltest
