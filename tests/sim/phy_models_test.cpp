// The PHY models as oracles: PHYs on the management bus with their page
// rules and windows, reset and link, and the MAC registers that reach them
// (MDIC, the fast-Ethernet MDI control, I2CCMD, MSCA/MSRWD), each driven as
// the product drives it and by a driver that breaks a rule.
#include <array>
#include <string>
#include <vector>

#include "sim/models/phy.h"
#include "sim/models/phy_commands.h"
#include "tests/sim/register_file_test.h"

namespace {

using sim::kMicrosecond;
using sim::kMillisecond;

constexpr uint32_t kMdic = 0x00020;
constexpr uint32_t kI2ccmd = 0x01028;
constexpr uint32_t kMsca = 0x0425C;
constexpr uint32_t kMsrwd = 0x04260;
constexpr uint32_t kPhyId = 0x01410C90;

class PhyModels : public simtest::RegisterFileTest {
 protected:
  PhyModels() : bus(machine.own(std::make_shared<sim::PhyBus>(machine))) {}

  sim::PhyBus& bus;
};

// ---- MDIC

class Mdic : public PhyModels {
 protected:
  Mdic() : mdic(attach<sim::MdiCommand>(bus)) {}

  // One cycle as the product runs it: the command, then up to 1920 polls
  // 50 us apart; no ready, the error bit or another register number is -2.
  int cycle(bool write, uint8_t phy, uint8_t reg, uint16_t& data) {
    registers.write32(kMdic, phy << 21 | reg << 16 | (write ? 0x04000000u | data : 0x08000000u));
    for (int poll = 0; poll < 1920; ++poll) {
      machine.clock().advanceBy(50 * kMicrosecond);
      const uint32_t word = registers.read32(kMdic);
      if ((word & 0x10000000) == 0) continue;
      if ((word & 0x40000000) != 0 || (word >> 16 & 0x1F) != reg) return -2;
      if (!write) data = static_cast<uint16_t>(word);
      return 0;
    }
    return -2;
  }

  sim::MdiCommand& mdic;
};

TEST_F(PhyModels, MdicWordsEndWithReadyAndTheBusTransaction) {
  // The destination bit a scenario sets stays through the commands.
  registers.define(kMdic, {0x80000000});
  attach<sim::MdiCommand>(bus);
  bus.add(1, sim::phyOptions(sim::PhyKind::kPlain, kPhyId));
  struct Case {
    uint32_t command;
    uint32_t ended;
    const char* access;
  } cases[] = {
      {0x08220000, 0x98220141, "r 1.2 = 0x141"},
      {0x04240DE1, 0x94240DE1, "w 1.4 = 0xde1"},
      {0x08240000, 0x98240DE1, "r 1.4 = 0xde1"},
      {0x08A20000, 0xD8A2FFFF, "r 5.2 = 0xffff (no PHY)"},  // error bit: nobody answered
      {0x04A40001, 0x94A40001, "w 5.4 = 0x1 (no PHY)"},     // a write cannot tell
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.access);
    const size_t before = bus.accesses.size();
    registers.write32(kMdic, c.command);
    EXPECT_EQ(registers.read32(kMdic) & 0x10000000, 0u);  // the frame takes its time
    machine.clock().advanceBy(sim::kMdioFrameNs);
    EXPECT_EQ(registers.read32(kMdic), c.ended);
    EXPECT_EQ(bus.accessTexts(before), std::vector<std::string>{c.access});
  }
}

TEST_F(Mdic, FaultsAskedOfACycleFailItAndLeaveThePhyAlone) {
  bus.add(1, sim::phyOptions(sim::PhyKind::kPlain, kPhyId));
  struct Case {
    sim::CommandFault fault;
    uint64_t time;  // until the driver gives up
  } cases[] = {
      {sim::CommandFault::kError, 50 * kMicrosecond},
      {sim::CommandFault::kNoReady, 1920 * 50 * kMicrosecond},
      {sim::CommandFault::kWrongRegister, 50 * kMicrosecond},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    mdic.fail(c.fault);
    const uint64_t start = machine.clock().now();
    const size_t before = bus.accesses.size();
    uint16_t data = 0x0061;
    EXPECT_EQ(cycle(true, 1, 4, data), -2);
    EXPECT_EQ(machine.clock().now() - start, c.time);
    EXPECT_EQ(bus.accesses.size(), before);
    EXPECT_EQ(cycle(false, 1, 4, data), 0);  // the next cycle is whole again
    EXPECT_EQ(data, 0x01E1);
  }
}

TEST_F(Mdic, ACommandWhileOneRunsOrWithoutOneOpcodeIsAViolation) {
  expectNoViolations = false;
  bus.add(1, sim::phyOptions(sim::PhyKind::kPlain, kPhyId));
  registers.write32(kMdic, 0x04240061);
  registers.write32(kMdic, 0x08220000);  // not waited for
  machine.clock().advanceBy(sim::kMdioFrameNs);
  EXPECT_EQ(registers.read32(kMdic), 0x14240061u);  // the first cycle ended as started
  EXPECT_EQ(bus.accessTexts(), std::vector<std::string>{"w 1.4 = 0x61"});
  registers.write32(kMdic, 0x0C220000);
  registers.write32(kMdic, 0x00220000);
  machine.clock().advanceBy(sim::kMdioFrameNs);
  EXPECT_EQ(bus.accesses.size(), 1u);
  ASSERT_EQ(machine.violations().size(), 3u);
  EXPECT_NE(machine.violations()[0].find("MDIC: command 0x8220000 written while 0x4240061 runs"), std::string::npos);
  EXPECT_NE(machine.violations()[1].find("has not one opcode"), std::string::npos);
}

TEST_F(PhyModels, TheFastEthernetMdiControlHasNoErrorBit) {
  attach<sim::MdiCommand>(bus, sim::kFastEthernetMdiLayout);
  bus.add(1, sim::phyOptions(sim::PhyKind::kPlain, 0x7A110150));
  // Its product's transaction: up to 100 polls 20 us apart, the low 16 bits
  // whatever they are.
  auto transaction = [&](uint8_t phy, uint8_t reg) {
    registers.write32(0x10, 0x08000000u | phy << 21 | reg << 16);
    uint32_t word = 0;
    for (int poll = 0; poll < 100 && (word & 0x10000000) == 0; ++poll) {
      machine.clock().advanceBy(20 * kMicrosecond);
      word = registers.read32(0x10);
    }
    return word;
  };
  EXPECT_EQ(transaction(1, 2), 0x18220000u | 0x7A11);
  EXPECT_EQ(transaction(0, 2), 0x1802FFFFu);
}

// ---- Pages and windows

struct Write {
  uint8_t phy;
  uint8_t reg;
  uint16_t value;
};

TEST_F(PhyModels, EachPageRuleLandsAWriteOnItsPage) {
  constexpr uint16_t kValue = 0xABCD;
  struct Case {
    const char* name;
    sim::PhyKind kind;
    std::vector<Write> selects;  // then kValue to the register of the last write
    uint8_t phy;
    uint8_t reg;
    uint16_t page;
  } cases[] = {
      {"register 22 takes the page", sim::PhyKind::kM88, {{1, 22, 2}}, 1, 16, 2},
      {"registers 0-15 are on every page", sim::PhyKind::kM88, {{1, 22, 2}}, 1, 4, 0},
      {"register 31 takes the whole offset", sim::PhyKind::kQyga, {{1, 31, 0x2F5B}}, 1, 27, 0x17A},
      {"page number to register 22", sim::PhyKind::kQygc2, {{1, 22, 769}}, 1, 25, 769},
      {"or shifted to register 31", sim::PhyKind::kQygc2, {{1, 31, 0x6020}}, 1, 25, 769},
      {"a zero select at address 1 is page 768", sim::PhyKind::kChipsetLan, {{1, 31, 0}}, 1, 25, 768},
      {"page 768 shifted", sim::PhyKind::kChipsetLan, {{1, 31, 0x6000}}, 1, 25, 768},
      {"page 769 at address 1", sim::PhyKind::kChipsetLan, {{1, 31, 0x6020}}, 1, 17, 769},
      {"a low page at address 2", sim::PhyKind::kChipsetLan, {{2, 22, 2}}, 2, 30, 2},
      {"address 1's select leaves address 2", sim::PhyKind::kChipsetLan, {{1, 31, 0x6020}}, 2, 25, 0},
      {"register 22 pages registers 0-29", sim::PhyKind::kQygf, {{1, 22, 2}}, 1, 21, 2},
      {"even those below 16", sim::PhyKind::kQygf, {{1, 22, 193}}, 1, 4, 193},
      {"register 29 pages 30 and 31", sim::PhyKind::kQygf, {{1, 22, 2}, {1, 29, 3}}, 1, 30, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::PhyBus& own = machine.own(std::make_shared<sim::PhyBus>(machine));
    const bool split = c.kind == sim::PhyKind::kChipsetLan;
    sim::Phy& phy = own.add(split ? 2 : 1, sim::phyOptions(c.kind, kPhyId));
    for (const Write& w : c.selects) own.write22(w.phy, w.reg, w.value);
    own.write22(c.phy, c.reg, kValue);
    EXPECT_EQ(phy.value(c.page, c.reg), kValue);
    uint16_t back = 0;
    ASSERT_TRUE(own.read22(c.phy, c.reg, back));
    EXPECT_EQ(back, kValue);
  }
}

TEST_F(PhyModels, APageSelectedAtTheWrongAddressOfTheChipsetPhyIsAViolation) {
  expectNoViolations = false;
  bus.add(2, sim::phyOptions(sim::PhyKind::kChipsetLan, kPhyId));
  bus.write22(2, 22, 768);
  bus.write22(1, 31, 5 << 5);
  ASSERT_EQ(machine.violations().size(), 2u);
  EXPECT_NE(machine.violations()[0].find("PHY 2: page 768 selected at address 2, which holds the pages below 768"),
            std::string::npos);
  EXPECT_NE(machine.violations()[1].find("page 5 selected at address 1, which holds the pages from 768 on"),
            std::string::npos);
}

TEST_F(PhyModels, TheWakeupPageOpensThroughThePortControlRegister) {
  expectNoViolations = false;
  sim::Phy& phy = bus.add(2, sim::phyOptions(sim::PhyKind::kChipsetLan, kPhyId));
  phy.set(769, 17, 0x0030);
  // Enable, one register through the address and data opcodes, disable.
  uint16_t saved = 0;
  bus.write22(1, 31, 0x6020);
  bus.read22(1, 17, saved);
  bus.write22(1, 17, static_cast<uint16_t>((saved | 0x4) & ~0x30));
  bus.write22(1, 31, 0x6400);
  bus.write22(1, 17, 70);
  bus.write22(1, 18, 0x1234);
  bus.write22(1, 31, 0x6020);
  bus.write22(1, 17, saved);
  EXPECT_EQ(phy.value(800, 70), 0x1234);
  EXPECT_EQ(phy.value(769, 17), 0x0030);
  EXPECT_TRUE(machine.violations().empty());

  uint16_t value = 0;
  bus.write22(1, 31, 0x6400);
  bus.read22(1, 18, value);    // access is off again
  bus.write22(1, 19, 0x5555);  // never direct
  EXPECT_EQ(value, 0);
  ASSERT_EQ(machine.violations().size(), 2u);
  EXPECT_NE(machine.violations()[0].find("register 18 of the wake-up page while wake-up access is off"),
            std::string::npos);
  EXPECT_NE(machine.violations()[1].find("reached only through registers 17 and 18"), std::string::npos);
}

TEST_F(PhyModels, AddressDataPairsOnPageZeroReachTheirOwnRegisters) {
  sim::PhyBus& qypd = bus;
  sim::Phy& two = qypd.add(2, sim::phyOptions(sim::PhyKind::kQypd, kPhyId));
  qypd.write22(2, 16, 0x4805);
  qypd.write22(2, 17, 0x1387);
  qypd.write22(2, 29, 0x43 & 0x3F);
  qypd.write22(2, 30, 0x7EFF);
  EXPECT_EQ(two.window(0).at(0x4805), 0x1387);
  EXPECT_EQ(two.window(1).at(3), 0x7EFF);
  // The pair is page 0's: on another page 16 is a register again.
  qypd.write22(2, 22, 5);
  qypd.write22(2, 16, 0x0404);
  EXPECT_EQ(two.value(5, 16), 0x0404);
  EXPECT_EQ(two.window(0).size(), 1u);

  // Where EMI and the debug port share registers 16/17, debug addresses are
  // EMI addresses.
  sim::PhyBus& other = machine.own(std::make_shared<sim::PhyBus>(machine));
  sim::Phy& shared = other.add(2, sim::phyOptions(sim::PhyKind::kChipsetLan, kPhyId));
  other.write22(2, 16, 30);
  other.write22(2, 17, 0xFFFF);
  EXPECT_EQ(shared.window(0).at(30), 0xFFFF);
}

TEST_F(PhyModels, RegistersThirteenAndFourteenReachTheMmds) {
  sim::Phy& phy = bus.add(1, sim::phyOptions(sim::PhyKind::kQygg, kPhyId));
  // The product's access: MMD, address, MMD with the data function, data,
  // then register 13 cleared.
  auto access = [&](uint8_t device, uint16_t address, bool read, uint16_t& data) {
    bus.write22(1, 13, device);
    bus.write22(1, 14, address);
    bus.write22(1, 13, 0x4000 | device);
    if (read)
      bus.read22(1, 14, data);
    else
      bus.write22(1, 14, data);
    bus.write22(1, 13, 0);
  };
  uint16_t data = 0x0006;
  access(7, 0x3C, false, data);
  EXPECT_EQ(phy.mmd(7, 0x3C), 0x0006);
  data = 0;
  access(1, 2, true, data);
  EXPECT_EQ(data, kPhyId >> 16);
  uint16_t address = 0;
  bus.write22(1, 13, 7);
  bus.read22(1, 14, address);
  EXPECT_EQ(address, 0x3C);  // the address function shows the MMD's address
}

// ---- Reset and link

TEST_F(PhyModels, AResetRestoresTheRegistersAndClearsItselfAfterItsTime) {
  sim::PhyOptions options = sim::phyOptions(sim::PhyKind::kM88, kPhyId);
  options.resetNs = 5 * kMillisecond;
  options.clause45 = true;
  sim::Phy& phy = bus.add(1, options);
  bus.write22(1, 4, 0x0061);
  bus.write22(1, 22, 2);
  bus.write22(1, 16, 0x0070);
  bus.write22(1, 0, 0x9140);
  uint16_t control = 0;
  bus.read22(1, 0, control);
  EXPECT_EQ(control, 0x9140);
  machine.clock().advanceBy(5 * kMillisecond);
  bus.read22(1, 0, control);
  EXPECT_EQ(control, 0x1140);
  EXPECT_EQ(phy.value(0, 4), 0x01E1);
  EXPECT_EQ(phy.page(1), 0);
  EXPECT_EQ(phy.value(2, 16), 0);

  // An MMD's own reset, polled as the product polls it: 10 ms apart.
  phy.setMmd(4, 0x10, 0x1234);
  bus.address45(1, 4, 0);
  bus.write45(1, 4, 0x8000);
  uint16_t polled = 0;
  int polls = 0;
  for (bus.read45(1, 4, polled); (polled & 0x8000) != 0 && polls < 100; bus.read45(1, 4, polled)) {
    machine.clock().advanceBy(10 * kMillisecond);
    ++polls;
  }
  EXPECT_EQ(polls, 1);
  EXPECT_EQ(phy.mmd(4, 0x10), 0);
}

TEST_F(PhyModels, TheLinkBitsFollowThePartner) {
  sim::PhyOptions options = sim::phyOptions(sim::PhyKind::kPlain, kPhyId);
  options.autonegNs = 2 * sim::kSecond;
  sim::Phy& phy = bus.add(1, options);
  auto read = [&](uint8_t reg) {
    uint16_t value = 0;
    bus.read22(1, reg, value);
    return value;
  };
  EXPECT_EQ(read(1) & 0x24, 0);
  phy.connect({0x45E1, 0x0200});
  machine.clock().advanceBy(sim::kSecond);
  EXPECT_EQ(read(1) & 0x24, 0);  // still negotiating
  EXPECT_EQ(read(5), 0);
  machine.clock().advanceBy(sim::kSecond);
  EXPECT_EQ(read(1) & 0x24, 0x24);
  EXPECT_EQ(read(5), 0x45E1);
  EXPECT_EQ(read(10) & 0x0C00, 0x0800);

  // A loss latches in the link bit until read, hence the product's second
  // read of the status register.
  phy.disconnect();
  phy.connect();
  machine.clock().advanceBy(2 * sim::kSecond);
  EXPECT_EQ(read(1) & 0x4, 0);
  EXPECT_EQ(read(1) & 0x4, 0x4);

  bus.write22(1, 0, 0x0100);  // forced: link without negotiation
  EXPECT_EQ(read(1) & 0x24, 0x04);
  EXPECT_EQ(read(5), 0);
  bus.write22(1, 0, 0x0900);  // powered down
  read(1);
  EXPECT_EQ(read(1) & 0x4, 0);
  bus.write22(1, 0, 0x1000);  // powered up, negotiating again
  machine.clock().advanceBy(2 * sim::kSecond);
  read(1);
  EXPECT_EQ(read(1) & 0x24, 0x24);

  // A clause-45 PHY shows the same link in its PMA and auto-negotiation MMDs
  // and restarts through MMD 7 register 0.
  sim::PhyOptions c45 = sim::phyOptions(sim::PhyKind::kClause45, 0x00A19410);
  c45.autonegNs = 50 * kMicrosecond;
  sim::Phy& ten = bus.add(0, c45);
  ten.connect();
  machine.clock().advanceBy(50 * kMicrosecond);
  uint16_t status = 0;
  bus.address45(0, 7, 1);
  bus.read45(0, 7, status);
  EXPECT_EQ(status & 0x24, 0x24);
  bus.address45(0, 7, 0);
  bus.write45(0, 7, 0x1200);
  bus.address45(0, 7, 1);
  bus.read45(0, 7, status);
  EXPECT_EQ(status & 0x24, 0);
  machine.clock().advanceBy(50 * kMicrosecond);
  bus.read45(0, 7, status);
  EXPECT_EQ(status & 0x24, 0x24);
  EXPECT_EQ(ten.mmd(7, 0), 0x1000);  // the restart bit clears itself
}

TEST_F(PhyModels, HooksGivePhySpecificRegistersTheirBehaviour) {
  sim::Phy& phy = bus.add(1, sim::phyOptions(sim::PhyKind::kPlain, 0x7A110150));
  // An integrated PHY's link bit in register 17, and its LED register.
  phy.onRead(0, 17, [&](uint16_t stored) { return static_cast<uint16_t>(stored | (phy.linkUp() ? 0x0400 : 0)); });
  std::vector<uint16_t> leds;
  phy.onWrite(0, 25, [&](uint16_t value) { leds.push_back(value); });
  uint16_t value = 0;
  bus.read22(1, 17, value);
  EXPECT_EQ(value, 0);
  phy.connect();
  bus.read22(1, 17, value);
  EXPECT_EQ(value, 0x0400);
  bus.write22(1, 25, 0x55);
  bus.write22(1, 25, 0);
  EXPECT_EQ(leds, (std::vector<uint16_t>{0x55, 0}));

  // Page-0 register 17 of a chipset PHY is also the EMI data register; a
  // hook gives it the status a scenario wants read there.
  sim::PhyBus& lan = machine.own(std::make_shared<sim::PhyBus>(machine));
  sim::Phy& chipset = lan.add(2, sim::phyOptions(sim::PhyKind::kQypd, kPhyId));
  chipset.onRead(0, 17, [](uint16_t) { return uint16_t{0x8C00}; });
  lan.write22(2, 16, 0x4805);
  lan.write22(2, 17, 0x1387);
  lan.read22(2, 17, value);
  EXPECT_EQ(value, 0x8C00);
  EXPECT_EQ(chipset.window(0).at(0x4805), 0x1387);
}

// ---- I2CCMD

// The least module for these tests: two pages of bytes.
class ModulePage : public sim::I2cTarget {
 public:
  ModulePage() {
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  }
  bool readByte(uint8_t offset, uint8_t& value) override {
    value = bytes[offset];
    return true;
  }
  bool writeByte(uint8_t offset, uint8_t value) override {
    bytes[offset] = value;
    return true;
  }
  std::array<uint8_t, 256> bytes{};
};

class I2ccmd : public PhyModels {
 protected:
  I2ccmd() : command(attach<sim::I2cCommand>(i2c)) {}

  // Waits as the product does: up to 200 polls 50 us apart; -2 without
  // ready or with the error bit.
  int finish(uint32_t& word) {
    for (int poll = 0; poll < 200; ++poll) {
      machine.clock().advanceBy(50 * kMicrosecond);
      word = registers.read32(kI2ccmd);
      if ((word & 0x20000000) != 0) return (word & 0x80000000) != 0 ? -2 : 0;
    }
    return -2;
  }
  int readSfp(uint16_t offset, uint8_t& byte) {
    if (offset >= 512) return -2;
    registers.write32(kI2ccmd, static_cast<uint32_t>(offset) << 16 | 0x08000000);
    uint32_t word = 0;
    const int result = finish(word);
    if (result == 0) byte = static_cast<uint8_t>(word);
    return result;
  }
  // The read-modify-write inside one budget of polls.
  int writeSfp(uint16_t offset, uint8_t byte) {
    registers.write32(kI2ccmd, static_cast<uint32_t>(offset) << 16 | 0x08000000);
    for (int poll = 0; poll < 200; ++poll) {
      machine.clock().advanceBy(50 * kMicrosecond);
      const uint32_t word = registers.read32(kI2ccmd);
      if ((word & 0x20000000) == 0) continue;
      if ((word & 0x08000000) == 0) return (word & 0x80000000) != 0 ? -2 : 0;
      registers.write32(kI2ccmd, static_cast<uint32_t>(offset) << 16 | (word & 0xFF00) | byte);
    }
    return -2;
  }
  int readPhy(uint8_t phy, uint8_t reg, uint16_t& data) {
    registers.write32(kI2ccmd, static_cast<uint32_t>(phy) << 24 | 0x08000000 | reg << 16);
    uint32_t word = 0;
    const int result = finish(word);
    if (result == 0) data = static_cast<uint16_t>((word & 0xFF) << 8 | (word >> 8 & 0xFF));
    return result;
  }
  int writePhy(uint8_t phy, uint8_t reg, uint16_t data) {
    if (phy < 1 || phy > 7) return -3;
    registers.write32(kI2ccmd, static_cast<uint32_t>(phy) << 24 | reg << 16 | (data & 0xFF) << 8 | data >> 8);
    uint32_t word = 0;
    return finish(word);
  }

  sim::I2cBus i2c;
  sim::I2cCommand& command;
};

TEST_F(I2ccmd, ModuleBytesFromOffset256AreThePageAtA2) {
  ModulePage serialId;
  ModulePage diagnostics;
  diagnostics.bytes.fill(0xD0);
  i2c.attach(0xA0, serialId);
  i2c.attach(0xA2, diagnostics);
  uint8_t byte = 0;
  const uint64_t start = machine.clock().now();
  EXPECT_EQ(readSfp(6, byte), 0);
  EXPECT_EQ(byte, 6);
  EXPECT_EQ(machine.clock().now() - start, 500 * kMicrosecond);  // 48 bits at 100 kHz, polled every 50 us
  EXPECT_EQ(readSfp(300, byte), 0);
  EXPECT_EQ(byte, 0xD0);
  EXPECT_EQ(readSfp(511, byte), 0);
  EXPECT_EQ(readSfp(512, byte), -2);
  EXPECT_EQ(command.commands, 3u);

  // A write carries the byte after it back unchanged.
  EXPECT_EQ(writeSfp(0x7F, 0x5A), 0);
  EXPECT_EQ(serialId.bytes[0x7F], 0x5A);
  EXPECT_EQ(serialId.bytes[0x80], 0x80);
  EXPECT_EQ(writeSfp(256 + 0x10, 0x01), 0);
  EXPECT_EQ(diagnostics.bytes[0x10], 0x01);

  i2c.detach(0xA0);
  EXPECT_EQ(readSfp(0, byte), -2);  // nobody answers: the error bit
}

TEST_F(I2ccmd, APhyOverI2cAnswersWhereTheScenarioPutsIt) {
  sim::Phy& phy = bus.add(1, sim::phyOptions(sim::PhyKind::kPlain, kPhyId));
  sim::PhyOverI2c sgmii(phy);
  i2c.attach(0xA2, sgmii);  // PHY I2C address 1, where a module's second page would be
  uint16_t data = 0;
  EXPECT_EQ(readPhy(1, 2, data), 0);
  EXPECT_EQ(data, 0x0141);
  EXPECT_EQ(readPhy(1, 3, data), 0);
  EXPECT_EQ(data, 0x0C90);
  EXPECT_EQ(writePhy(1, 4, 0x0DE1), 0);
  EXPECT_EQ(phy.value(0, 4), 0x0DE1);
  EXPECT_EQ(readPhy(2, 2, data), -2);   // no PHY at I2C address 2
  EXPECT_EQ(readPhy(1, 40, data), -2);  // past its registers
  EXPECT_EQ(writePhy(0, 4, 0), -3);
  EXPECT_EQ(command.commands, 5u);
}

TEST_F(I2ccmd, FaultsAndACommandWhileOneRuns) {
  expectNoViolations = false;
  ModulePage module;
  i2c.attach(0xA0, module);
  uint8_t byte = 0;
  command.fail(sim::CommandFault::kNoReady);
  const uint64_t start = machine.clock().now();
  EXPECT_EQ(readSfp(1, byte), -2);
  EXPECT_EQ(machine.clock().now() - start, 200 * 50 * kMicrosecond);
  command.fail(sim::CommandFault::kError);
  EXPECT_EQ(readSfp(1, byte), -2);
  EXPECT_TRUE(machine.violations().empty());

  registers.write32(kI2ccmd, 0x00010000 | 0x08000000);
  registers.write32(kI2ccmd, 0x00020000 | 0x08000000);
  machine.clock().advanceBy(sim::kMillisecond);
  EXPECT_EQ(registers.read32(kI2ccmd), 0x28010201u);  // the first read, with the byte after it
  ASSERT_EQ(machine.violations().size(), 1u);
  EXPECT_NE(machine.violations()[0].find("I2CCMD: command 0x8020000 written while 0x8010000 runs"),
            std::string::npos);
}

// ---- MSCA/MSRWD

class Msca : public PhyModels {
 protected:
  Msca() : msca(attach<sim::Clause45Command>(bus)) {}

  // Up to 100 polls 10 us apart for the command bit to clear; -3 if not.
  int cycle(uint32_t command) {
    registers.write32(kMsca, command);
    for (int poll = 0; poll < 100; ++poll) {
      machine.clock().advanceBy(10 * kMicrosecond);
      if ((registers.read32(kMsca) & 0x40000000) == 0) return 0;
    }
    return -3;
  }
  int read(uint8_t port, uint8_t device, uint16_t reg, uint16_t& data) {
    const uint32_t base = reg | device << 16 | port << 21;
    if (cycle(base | 0x40000000) != 0 || cycle(base | 0x4C000000) != 0) return -3;
    data = static_cast<uint16_t>(registers.read32(kMsrwd) >> 16);
    return 0;
  }
  int write(uint8_t port, uint8_t device, uint16_t reg, uint16_t data) {
    const uint32_t base = reg | device << 16 | port << 21;
    registers.write32(kMsrwd, data);
    if (cycle(base | 0x40000000) != 0) return -3;
    return cycle(base | 0x44000000);
  }

  sim::Clause45Command& msca;
};

TEST_F(Msca, AddressThenDataCyclesReachTheMmd) {
  sim::Phy& phy = bus.add(0, sim::phyOptions(sim::PhyKind::kClause45, 0x00A19410));
  uint16_t data = 0;
  EXPECT_EQ(read(0, 1, 2, data), 0);
  EXPECT_EQ(data, 0x00A1);
  EXPECT_EQ(read(0, 1, 3, data), 0);
  EXPECT_EQ(data, 0x9410);
  EXPECT_EQ(write(0, 7, 0x20, 0x1000), 0);
  EXPECT_EQ(phy.mmd(7, 0x20), 0x1000);
  EXPECT_EQ(read(3, 1, 2, data), 0);
  EXPECT_EQ(data, 0xFFFF);  // no PHY at port 3
  EXPECT_EQ(bus.accessTexts(4), (std::vector<std::string>{"a 0.7 = 0x20", "w45 0.7 = 0x1000",
                                                          "a 3.1 = 0x2 (no PHY)", "r45 3.1 = 0xffff (no PHY)"}));
  msca.fail(sim::CommandFault::kNoReady);
  EXPECT_EQ(read(0, 1, 2, data), -3);
  EXPECT_EQ(msca.commands, 9u);
}

TEST_F(Msca, FramesTheRegisterCannotRunAreViolations) {
  expectNoViolations = false;
  bus.add(0, sim::phyOptions(sim::PhyKind::kClause45, 0x00A19410));
  struct Case {
    uint32_t command;
    const char* violation;
  } cases[] = {
      {0x50010002, "is not a clause-45 frame"},  // start bits of a clause-22 frame
      {0x48010002, "has opcode 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.violation);
    const size_t before = machine.violations().size();
    EXPECT_EQ(cycle(c.command), -3);  // it never ends
    ASSERT_EQ(machine.violations().size(), before + 1);
    EXPECT_NE(machine.violations().back().find(c.violation), std::string::npos);
    registers.write32(kMsca, 0);
  }
  registers.write32(kMsca, 0x40010002);
  registers.write32(kMsca, 0x4C010002);
  EXPECT_NE(machine.violations().back().find("written while 0x40010002 runs"), std::string::npos);
  EXPECT_TRUE(bus.accesses.empty());
}

// The first 10-gigabit family's pair sits elsewhere and reads with opcode
// 10; opcode 11 is then the one it cannot run.
TEST_F(PhyModels, TheClause45PairTakesTheReadOpcodeOfItsLayout) {
  expectNoViolations = false;
  constexpr uint32_t kCommand = 0x0758;
  constexpr uint32_t kData = 0x0760;
  sim::Clause45Command& msca = attach<sim::Clause45Command>(bus, sim::Clause45Layout{kCommand, kData, 0b10});
  bus.add(0, sim::phyOptions(sim::PhyKind::kClause45, 0x00A19410));
  auto run = [&](uint32_t command) {
    registers.write32(kCommand, command);
    machine.clock().advanceBy(sim::kMdioFrameNs);
    return registers.read32(kCommand) & 0x40000000;
  };
  EXPECT_EQ(run(0x40010003), 0u);
  EXPECT_EQ(run(0x48010003), 0u);
  EXPECT_EQ(registers.read32(kData) >> 16, 0x9410u);
  EXPECT_TRUE(machine.violations().empty());
  EXPECT_NE(run(0x4C010003), 0u);  // never ends
  ASSERT_EQ(machine.violations().size(), 1u);
  EXPECT_NE(machine.violations()[0].find("has opcode 11"), std::string::npos);
  EXPECT_EQ(msca.commands, 2u);
}

}  // namespace
