// The hardware semaphores as oracles: SWSM, SW_FW_SYNC (with the SWSM or
// its own REGSMP bit as guard) and the chipset LAN's software flag, each
// taken by a driver that does what the product does, against a scripted
// firmware, and by one that breaks a rule.
#include <string>

#include "sim/models/hw_semaphore.h"
#include "tests/sim/register_file_test.h"

namespace {

using sim::kMicrosecond;
using sim::kMillisecond;

constexpr uint32_t kGigabitSwsm = 0x05B50;
constexpr uint32_t kZorbeSwsm = 0x10140;
constexpr uint32_t kExtcnfCtrl = 0x00F00;

class Semaphores : public simtest::RegisterFileTest {
 protected:
  void wait(uint64_t ns) { machine.clock().advanceBy(ns); }
  uint64_t now() const { return machine.clock().now(); }
  // A register file of its own for each case of a table.
  sim::NicRegisters& anotherRegisterFile() {
    return sim::addNicRegisters(machine, simtest::kRegisterBar + ++files_ * simtest::kRegisterBarSize,
                                simtest::kRegisterBarSize);
  }

 private:
  unsigned files_ = 0;
};

// The software semaphore and the SW_FW_SYNC claim as the product takes
// them: SMBI, then SWESMBI, each up to `tries` times 50 us apart; the claim
// up to 200 times 5 ms apart.
class SwFwSyncDriver {
 public:
  SwFwSyncDriver(sim::Machine& machine, sim::NicRegisters& registers, uint32_t swsm, uint32_t sync, unsigned shift,
                 unsigned tries, int timeout)
      : machine_(machine), r_(registers), swsm_(swsm), sync_(sync), shift_(shift), tries_(tries), timeout_(timeout) {}

  int getSemaphore() {
    unsigned i = 0;
    while (i < tries_ && (r_.read32(swsm_) & sim::kSmbi) != 0) {
      pause(50 * kMicrosecond);
      ++i;
    }
    if (i == tries_) return -1;
    for (i = 0; i < tries_; ++i) {
      r_.write32(swsm_, r_.read32(swsm_) | sim::kSwesmbi);
      if ((r_.read32(swsm_) & sim::kSwesmbi) != 0) return 0;
      pause(50 * kMicrosecond);
    }
    putSemaphore();
    return -1;
  }
  void putSemaphore() { r_.write32(swsm_, r_.read32(swsm_) & ~(sim::kSmbi | sim::kSwesmbi)); }
  int acquire(uint32_t mask) {
    for (int attempt = 0; attempt < 200; ++attempt) {
      if (getSemaphore() != 0) return timeout_;
      const uint32_t value = r_.read32(sync_);
      if ((value & (mask | mask << shift_)) == 0) {
        r_.write32(sync_, value | mask);
        putSemaphore();
        return 0;
      }
      putSemaphore();
      pause(5 * kMillisecond);
    }
    return timeout_;
  }
  void release(uint32_t mask) {
    while (getSemaphore() != 0) {
    }
    r_.write32(sync_, r_.read32(sync_) & ~mask);
    putSemaphore();
  }

 private:
  void pause(uint64_t ns) { machine_.clock().advanceBy(ns); }

  sim::Machine& machine_;
  sim::NicRegisters& r_;
  uint32_t swsm_;
  uint32_t sync_;
  unsigned shift_;
  unsigned tries_;
  int timeout_;
};

class SwFwSyncTest : public Semaphores {
 protected:
  // The gigabit pair over a 64-word NVM.
  SwFwSyncDriver gigabit() { return {machine, registers, kGigabitSwsm, sim::kGigabitSwFwSync.offset, 16, 65, -13}; }
};

TEST_F(SwFwSyncTest, ClaimsWaitForTheFirmwaresClaimOfTheSameResource) {
  struct Case {
    const char* name;
    bool zorbe;
    uint32_t firmware;  // held from the start
    uint64_t firmwareFor;
    uint32_t mask;
    int result;
    uint64_t time;
    uint32_t shown;  // SW_FW_SYNC afterwards
  } cases[] = {
      {"free", false, 0, 0, 0x2, 0, 0, 0x00000002},
      {"firmware holds the resource", false, 0x2, sim::FirmwareHold::kForever, 0x2, -13, sim::kSecond, 0x00020000},
      {"firmware holds another", false, 0x2, sim::FirmwareHold::kForever, 0x4, 0, 0, 0x00020004},
      {"firmware gives it back", false, 0x2, 12 * kMillisecond, 0x2, 0, 15 * kMillisecond, 0x00000002},
      {"10-gigabit: firmware at mask << 5", true, 0x1, sim::FirmwareHold::kForever, 0x1, -16, sim::kSecond,
       0x00000020},
      {"10-gigabit: free", true, 0x2, sim::FirmwareHold::kForever, 0x1, 0, 0, 0x00000041},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::NicRegisters& own = anotherRegisterFile();
    const uint32_t swsm = c.zorbe ? kZorbeSwsm : kGigabitSwsm;
    const sim::SwFwSyncLayout layout = c.zorbe ? sim::kZorbeSwFwSync : sim::kGigabitSwFwSync;
    auto& guard = machine.own(std::make_shared<sim::SoftwareSemaphore>(machine, own, swsm));
    auto& sync = machine.own(std::make_shared<sim::SwFwSync>(machine, own, layout, &guard));
    if (c.firmware != 0) sync.firmwareHolds({now(), c.firmwareFor, c.firmware});
    wait(0);
    SwFwSyncDriver driver(machine, own, swsm, layout.offset, layout.firmwareShift, c.zorbe ? 2000 : 65,
                          c.zorbe ? -16 : -13);
    const uint64_t start = now();
    EXPECT_EQ(driver.acquire(c.mask), c.result);
    EXPECT_EQ(now() - start, c.time);
    EXPECT_EQ(own.value(layout.offset), c.shown);
    EXPECT_EQ(own.value(swsm), 0u);  // the software semaphore given back
  }
}

TEST_F(SwFwSyncTest, TheFirmwareWaitsForSoftwareAndGivesBackOnTime) {
  auto& guard = attach<sim::SoftwareSemaphore>();
  auto& sync = attach<sim::SwFwSync>(sim::kGigabitSwFwSync, &guard);
  SwFwSyncDriver driver = gigabit();
  ASSERT_EQ(driver.acquire(0x1), 0);
  sync.firmwareHolds({1 * kMillisecond, 5 * kMillisecond, 0x1});
  wait(10 * kMillisecond);
  EXPECT_EQ(sync.firmwareTakes, 0u);
  driver.release(0x1);
  wait(sync.retryNs);
  EXPECT_EQ(sync.firmwareTakes, 1u);
  EXPECT_EQ(sync.firmware(), 0x1u);
  // Software asks again at once: the firmware's 5 ms run out between its
  // attempts.
  const uint64_t start = now();
  ASSERT_EQ(driver.acquire(0x1), 0);
  EXPECT_EQ(now() - start, 5 * kMillisecond);
  EXPECT_EQ(sync.software(), 0x1u);
  EXPECT_EQ(sync.firmware(), 0u);
}

TEST_F(SwFwSyncTest, TheSoftwareSemaphoreHasTwoSidesAndAnOrder) {
  expectNoViolations = false;
  auto& swsm = attach<sim::SoftwareSemaphore>();
  SwFwSyncDriver driver = gigabit();
  // The read that finds SMBI clear takes it and still shows it clear.
  EXPECT_EQ(registers.read32(kGigabitSwsm), 0u);
  EXPECT_EQ(registers.read32(kGigabitSwsm), sim::kSmbi);
  driver.putSemaphore();
  EXPECT_EQ(swsm.smbiTakes, 1u);

  // The firmware's side held: SWESMBI never sticks, and SMBI is given back.
  swsm.firmwareHolds({now(), 10 * kMillisecond});
  wait(0);
  uint64_t start = now();
  EXPECT_EQ(driver.getSemaphore(), -1);
  EXPECT_EQ(now() - start, 65 * 50 * kMicrosecond);
  EXPECT_EQ(registers.value(kGigabitSwsm), 0u);
  wait(10 * kMillisecond);

  // Another driver's SMBI: 65 polls, then a clear write frees it.
  swsm.holdSmbiElsewhere();
  start = now();
  EXPECT_EQ(driver.getSemaphore(), -1);
  EXPECT_EQ(now() - start, 65 * 50 * kMicrosecond);
  driver.putSemaphore();
  EXPECT_EQ(driver.getSemaphore(), 0);
  driver.putSemaphore();
  EXPECT_TRUE(machine.violations().empty());

  registers.write32(kGigabitSwsm, sim::kSwesmbi);  // SWESMBI first
  EXPECT_EQ(registers.value(kGigabitSwsm), 0u);
  ASSERT_EQ(machine.violations().size(), 1u);
  EXPECT_NE(machine.violations()[0].find("SWSM: SWESMBI set without holding SMBI"), std::string::npos);
}

TEST_F(SwFwSyncTest, ChangesWithoutTheGuardOrToTheFirmwaresClaimsAreViolations) {
  expectNoViolations = false;
  auto& guard = attach<sim::SoftwareSemaphore>();
  auto& sync = attach<sim::SwFwSync>(sim::kGigabitSwFwSync, &guard);
  sync.firmwareHolds({now(), sim::FirmwareHold::kForever, 0x8});
  wait(0);
  const uint32_t sw = sim::kGigabitSwFwSync.offset;
  registers.write32(sw, registers.read32(sw) | 0x1);
  EXPECT_EQ(sync.software(), 0u);
  SwFwSyncDriver driver = gigabit();
  ASSERT_EQ(driver.getSemaphore(), 0);
  registers.write32(sw, 0x1);  // drops the firmware's claim
  driver.putSemaphore();
  EXPECT_EQ(registers.value(sw), 0x00080001u);
  ASSERT_EQ(machine.violations().size(), 2u);
  EXPECT_NE(machine.violations()[0].find("SW_FW_SYNC: 0x80001 written without its semaphore"), std::string::npos);
  EXPECT_NE(machine.violations()[1].find("changes the firmware's or the hardware's claims 0x80000"),
            std::string::npos);
}

TEST_F(Semaphores, RegsmpIsTakenByTheReadThatFindsItClear) {
  expectNoViolations = false;
  attach<sim::SoftwareSemaphore>(kZorbeSwsm);
  auto& sync = attach<sim::SwFwSync>(sim::kZorbeRegsmpSwFwSync, nullptr);
  const uint32_t sw = sim::kZorbeRegsmpSwFwSync.offset;
  // The register semaphore as the product takes it: SMBI, then REGSMP.
  auto take = [&] {
    for (int i = 0; i < 2000 && (registers.read32(kZorbeSwsm) & sim::kSmbi) != 0; ++i) wait(50 * kMicrosecond);
    for (int i = 0; i < 2000; ++i) {
      if ((registers.read32(sw) & sim::kRegsmp) == 0) return 0;
      wait(50 * kMicrosecond);
    }
    return -1;
  };
  auto give = [&] {
    registers.write32(kZorbeSwsm, registers.read32(kZorbeSwsm) & ~sim::kSmbi);
    registers.write32(sw, registers.read32(sw) & ~sim::kRegsmp);
  };
  // A claim of the NVM waits while the hardware's own NVM bit is set.
  sync.setHardwareClaims(0x10);
  machine.clock().after(12 * kMillisecond, [&] { sync.setHardwareClaims(0); });
  const uint64_t start = now();
  int result = -16;
  for (int round = 0; round < 200 && result != 0; ++round) {
    ASSERT_EQ(take(), 0);
    const uint32_t value = registers.read32(sw);
    EXPECT_EQ(value & sim::kRegsmp, sim::kRegsmp);
    if ((value & (0x1 | 0x1 << 5 | 0x10)) == 0) {
      registers.write32(sw, value | 0x1);
      result = 0;
    }
    give();
    if (result != 0) wait(5 * kMillisecond);
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(now() - start, 15 * kMillisecond);
  EXPECT_EQ(registers.value(sw), 0x1u);
  EXPECT_TRUE(machine.violations().empty());

  registers.write32(sw, 0x00000003);  // REGSMP given back: not guarded
  EXPECT_EQ(sync.software(), 0x1u);
  ASSERT_EQ(machine.violations().size(), 1u);
  EXPECT_NE(machine.violations()[0].find("SW_FW_SYNC: 0x3 written without its semaphore"), std::string::npos);
}

// The chipset LAN's software flag as the product takes it: up to 100 reads
// 1 ms apart for the flag to be clear, the flag written, then up to 1000
// reads 1 ms apart for it to show; either run out is -3 and leaves the flag
// clear.
TEST_F(Semaphores, TheSoftwareFlagShowsOnlyOnceTheFirmwareLetsGo) {
  struct Case {
    const char* name;
    bool elsewhere;
    uint64_t firmwareFor;  // 0: the firmware never takes it
    int result;
    uint64_t time;
  } cases[] = {
      {"free", false, 0, 0, 0},
      {"another agent holds it", true, 0, -3, 100 * kMillisecond},
      {"firmware holds it a while", false, 20 * kMillisecond, 0, 20 * kMillisecond},
      {"firmware keeps it", false, 5 * sim::kSecond, -3, 1000 * kMillisecond},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::NicRegisters& own = anotherRegisterFile();
    own.define(kExtcnfCtrl, {0x00C30000});  // the extended-configuration pointer stays
    auto& flag = machine.own(std::make_shared<sim::SoftwareFlag>(machine, own, kExtcnfCtrl));
    if (c.elsewhere) flag.holdElsewhere();
    if (c.firmwareFor != 0) flag.firmwareHolds({now(), c.firmwareFor});
    wait(0);
    const uint64_t start = now();
    int result = -3;
    uint32_t value = 0;
    int reads = 0;
    for (; reads < 100; ++reads) {
      value = own.read32(kExtcnfCtrl);
      if ((value & sim::kSoftwareFlag) == 0) break;
      wait(kMillisecond);
    }
    if (reads < 100) {
      own.write32(kExtcnfCtrl, value | sim::kSoftwareFlag);
      for (int poll = 0; poll < 1000 && result != 0; ++poll) {
        value = own.read32(kExtcnfCtrl);
        if ((value & sim::kSoftwareFlag) != 0)
          result = 0;
        else
          wait(kMillisecond);
      }
      if (result != 0) own.write32(kExtcnfCtrl, value & ~sim::kSoftwareFlag);
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(now() - start, c.time);
    EXPECT_EQ(own.value(kExtcnfCtrl) & ~sim::kSoftwareFlag, 0x00C30000u);
    if (result != 0 && !c.elsewhere) {
      wait(5 * sim::kSecond);  // the request went with the clear write
      EXPECT_FALSE(flag.set());
    }
  }
}

}  // namespace
