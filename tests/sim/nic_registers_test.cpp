// The register file's declared behaviours as a driver meets them through
// the BAR: arrays in a large sparse BAR, narrow lanes, clear-on-read, timed
// commands, the request/grant handshake and the device reset.
#include "sim/models/nic_registers.h"
#include "tests/support/sim_test.h"

namespace {

constexpr uint64_t kBar = 0x4000000000;  // above 4 GiB, as a 64-bit BAR may be
constexpr uint64_t kBarSize = 32 << 20;

class NicRegistersTest : public qortest::SimTest {
 protected:
  NicRegistersTest() : registers(sim::addNicRegisters(machine, kBar, kBarSize)) {}
  uint64_t read(uint32_t offset, unsigned size = 4) { return machine.memory().read(kBar + offset, size); }
  void write(uint32_t offset, uint64_t value, unsigned size = 4) { machine.memory().write(kBar + offset, size, value); }
  bool violated(const std::string& what) const {
    for (const std::string& v : machine.violations())
      if (v.find(what) != std::string::npos) return true;
    return false;
  }
  sim::NicRegisters& registers;
};

TEST_F(NicRegistersTest, ArraysFillASparseBarAndTheGapsStayUndefined) {
  expectNoViolations = false;
  registers.defineArray(0x1000, 4, {}, 0x40);      // one register per queue
  registers.defineArray(0x1FFFFF0, 4, {0xA5});     // four in a row at the top of 32 MiB
  registers.define(0x2000000);                     // just past the BAR
  EXPECT_TRUE(violated("0x2000000 defined beyond the BAR"));
  write(0x10C0, 0x1234);
  EXPECT_EQ(read(0x10C0), 0x1234u);
  EXPECT_EQ(read(0x1000), 0u);
  EXPECT_EQ(read(0x1FFFFFC), 0xA5u);
  EXPECT_EQ(machine.violations().size(), 1u);
  read(0x1004);  // between two queues' registers
  EXPECT_TRUE(violated("undefined register 0x1004"));
}

// The machine counts the accesses of all its register files together,
// refused ones too.
TEST_F(NicRegistersTest, EveryAccessIsCountedByTheMachine) {
  expectNoViolations = false;
  registers.define(0x0);
  sim::NicRegisters& second = sim::addNicRegisters(machine, kBar + kBarSize, 0x1000);
  second.define(0x10);
  read(0x0);
  read(0x2, 2);  // not a narrow register
  write(0x0, 1);
  machine.memory().read(kBar + kBarSize + 0x10, 4);
  machine.memory().write(kBar + kBarSize + 0x10, 4, 2);
  machine.memory().write(kBar + kBarSize + 0x10, 4, 3);
  EXPECT_EQ(machine.counter("nic.reads"), 3u);
  EXPECT_EQ(machine.counter("nic.writes"), 3u);
}

// Byte and word accesses reach registers declared narrow, each lane on its own.
TEST_F(NicRegistersTest, NarrowLanesMergeIntoTheirRegister) {
  expectNoViolations = false;
  sim::RegisterTraits narrow;
  narrow.reset = 0x44332211;
  narrow.narrow = true;
  narrow.writeOneToClear = 0x00FF0000;
  narrow.clearOnRead = 0xFF000000;
  registers.define(0x0, narrow);
  registers.define(0x4, {0x11223344});
  struct Case {
    const char* what;
    bool isWrite;
    uint32_t offset;
    unsigned size;
    uint32_t value;   // written, or expected back
    uint32_t stored;  // the register afterwards
  };
  const Case cases[] = {
      {"byte read of lane 1", false, 0x1, 1, 0x22, 0x44332211},
      {"word write of the low half", true, 0x0, 2, 0xBEEF, 0x4433BEEF},
      {"byte write of lane 1 keeps lane 0", true, 0x1, 1, 0x00, 0x443300EF},
      {"a one to a clear bit of lane 2 clears only it", true, 0x2, 1, 0x01, 0x443200EF},
      {"a word read of the high half clears its clear-on-read lane", false, 0x2, 2, 0x4432, 0x003200EF},
  };
  for (const Case& c : cases) {
    if (c.isWrite)
      write(c.offset, c.value, c.size);
    else
      EXPECT_EQ(read(c.offset, c.size), c.value) << c.what;
    EXPECT_EQ(registers.value(0x0), c.stored) << c.what;
  }
  EXPECT_TRUE(machine.violations().empty());
  read(0x6, 2);      // not narrow
  read(0x1, 2);      // misaligned
  write(0x0, 0, 8);  // wider than a register
  EXPECT_EQ(machine.violations().size(), 3u);
  EXPECT_EQ(registers.value(0x0), 0x003200EFu);
}

TEST_F(NicRegistersTest, ATimedCommandFinishesOnTheVirtualClockOnly) {
  sim::RegisterTraits timed;
  timed.command = 0x1;
  timed.done = 0x2;
  timed.doneAfter = 10 * sim::kMicrosecond;
  registers.define(0x10, timed);
  write(0x10, 0x1);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(read(0x10), 0x1u);  // reads do not hurry it
  machine.clock().advanceBy(6 * sim::kMicrosecond);
  write(0x10, 0x1);  // started again: the first start's time no longer counts
  machine.clock().advanceBy(6 * sim::kMicrosecond);
  EXPECT_TRUE(registers.running(0x10));
  machine.clock().advanceBy(4 * sim::kMicrosecond);
  EXPECT_EQ(read(0x10), 0x2u);
}

// The grant follows the request unless someone else holds it, and the pins
// it guards move only while it shows.
TEST_F(NicRegistersTest, GuardedBitsMoveOnlyWhileTheGrantShows) {
  expectNoViolations = false;
  sim::RegisterTraits eecd;
  eecd.request = 0x40;
  eecd.grant = 0x80;
  eecd.guarded = 0x7;
  registers.define(0x10, eecd);
  write(0x10, 0x1);  // a clock edge without the grant
  EXPECT_TRUE(violated("bits 0x1 of 0x10 changed without the grant"));
  EXPECT_EQ(read(0x10), 0x0u);
  registers.withholdGrant(0x10, true);
  write(0x10, 0x40);
  EXPECT_EQ(read(0x10), 0x40u);  // requested, not granted
  registers.withholdGrant(0x10, false);
  EXPECT_EQ(read(0x10), 0xC0u);
  write(0x10, 0x43);
  EXPECT_EQ(read(0x10), 0xC3u);
  write(0x10, 0x03);  // the request dropped: the grant goes, the pins stay
  EXPECT_EQ(read(0x10), 0x03u);
  write(0x10, 0x83);  // the grant is not the product's to write
  EXPECT_EQ(read(0x10), 0x03u);
  EXPECT_EQ(machine.violations().size(), 1u);
}

TEST_F(NicRegistersTest, ADeviceResetPutsBackTheResetProfile) {
  sim::RegisterTraits ctrl;
  registers.define(0x0, ctrl);
  registers.define(0x8, {0x80080783});
  sim::RegisterTraits sticky;
  sticky.sticky = true;
  registers.define(0xC, sticky);
  sim::RegisterTraits command;
  command.command = 0x1;
  command.done = 0x2;
  command.doneAfterReads = sim::RegisterTraits::kNever;
  registers.define(0x14, command);
  registers.resetTo(0x8, 0x80080787);  // what the NVM loads at each reset
  registers.resetBy(0x0, 1u << 26, sim::kMillisecond);
  unsigned hooks = 0;
  registers.onReset([&] { ++hooks; });

  write(0x8, 0);
  write(0xC, 0x55);
  write(0x14, 0x1);
  write(0x0, 1u << 26 | 0x40);
  EXPECT_EQ(registers.resets(), 1u);
  EXPECT_EQ(hooks, 1u);
  EXPECT_EQ(read(0x8), 0x80080787u);
  EXPECT_EQ(read(0xC), 0x55u);
  EXPECT_FALSE(registers.running(0x14));
  EXPECT_EQ(read(0x0), 1u << 26);  // the reset bit shows until the reset is over
  machine.clock().advanceBy(sim::kMillisecond);
  EXPECT_EQ(read(0x0), 0u);
}

}  // namespace
