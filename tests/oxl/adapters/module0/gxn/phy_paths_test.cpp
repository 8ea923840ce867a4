// Every PHY register path of the hardware layer, on the state of an opened
// adapter against the simulated PHYs: the frames each paged family puts on
// the management bus, the semaphore around them, the MDIC cycle's faults and
// timing, the interconnect, the mPHY window and I2CCMD.
#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_phy.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {
namespace {

using sim::PhyKind;
using Read = int32_t (*)(gxn_hw*, UINT32, UINT16*);
using Write = int32_t (*)(gxn_hw*, UINT32, UINT16);

// A semaphore that counts its calls, and one that is never obtained.
unsigned g_acquires = 0;
unsigned g_releases = 0;
// Stands in for the adapter's own PHY semaphore once openWith has installed it. It grants at once,
// so a test can tell from the two counters how often an access took the semaphore and gave it
// back. The counters are globals because the operation is a plain function pointer that gets
// nothing but the hardware state.
int32_t countedAcquire(gxn_hw*) {
  ++g_acquires;
  return GXN_SUCCESS;
}
void countedRelease(gxn_hw*) { ++g_releases; }
// Counts the attempt before refusing it. The code returned here is the one the access must hand on
// unchanged.
int32_t refusedAcquire(gxn_hw*) {
  ++g_acquires;
  return GXN_ERR_SWFW_SYNC;
}

// The routines do not depend on the library's mode: they run driverless.
class PhyPaths : public GxnTest {
 protected:
  // A function with one PHY of `kind` at `address`, opened with the layer's
  // defaults; its PHY semaphore counts.
  gxn_hw* openWith(PhyKind kind, UINT32 phyId, uint8_t address, unsigned type = gxn_qeba) {
    // The number of functions opened so far picks the place of the next one, so a table test can
    // open a fresh function for each case: the first call uses 0, the second 1.
    sim::GxnOptions o = gxnAt(devices_.size(), type);
    o.phy = kind;
    o.phyId = phyId;
    o.phyAddress = address;
    devices_.push_back(addGxn(o));
    // The library is started once, after the first function exists. Functions from later calls are
    // added while it is already running.
    if (!started_) {
      EXPECT_EQ(startIn(Mode::Driverless), 0u);
      started_ = true;
    }
    OXL_ADAPTER_HANDLE handle = openGxn(devices_.back());
    EXPECT_NE(handle, nullptr);
    gxn_hw* hw = hwOf(handle);
    // The counting operations go in after the open, and the counters are zeroed last. Whatever the
    // open itself did on the bus therefore counts for nothing, and neither do the calls of an
    // earlier case.
    hw->phy.ops.acquire = countedAcquire;
    hw->phy.ops.release = countedRelease;
    hw->phy.addr = address;
    g_acquires = g_releases = 0;
    return hw;
  }
  // The function opened last. The reference points into a vector that openWith extends, so do not
  // keep it across another openWith.
  sim::GxnDevice& device() { return devices_.back(); }
  std::vector<std::string> frames() const { return devices_.back().phys->accessTexts(); }
  void clearFrames() { devices_.back().phys->accesses.clear(); }

 private:
  std::vector<sim::GxnDevice> devices_;
  bool started_ = false;
};

// Each case opens its own function, makes one access through a family's routine and compares the
// complete list of bus frames, so an extra, missing or reordered frame fails. A frame reads as
// direction, PHY address, register and value: r 1.4 = 0x1e1 is a read of register 4 at address 1
// that returned 0x1e1.
TEST_F(PhyPaths, PagedFamiliesPutTheirFramesOnTheBus) {
  struct Case {
    const char* what;
    PhyKind kind;
    uint8_t address;
    gxn_phy_type type;
    UINT32 revision;
    Read read;   // one of read and write
    Write write;
    UINT32 offset;
    UINT16 data;
    std::vector<std::string> frames;
  };
  constexpr UINT32 page0Reg25 = 25;
  // For most of the families here an offset is the page shifted left by five with the register in
  // the low five bits: page 5, register 31 is 160 + 31 = 191. The qygg routine takes its page from
  // bit 16 up instead.
  constexpr UINT32 page5Reg31 = 5 << 5 | 31;
  // Some values traced: 0x2E4 goes whole into register 31, and its low five bits leave register 4.
  // Where qygc and qygd select through register 31 they write the page shifted by five, so page
  // 800 appears as 0x6400 and 0x6020 is page 769. The wake-up access brackets its work with page
  // 769: it reads register 17 there, changes it, goes to page 800, puts the register number in 17,
  // moves the data through 18, then returns to page 769 and writes back the 0x0 it had read.
  const Case cases[] = {
      {"m88 keeps the register bits", PhyKind::kM88, 1, gxn_phy_m88, 0, gxn_read_phy_reg_m88, nullptr, 0x24, 0,
       {"r 1.4 = 0x1e1"}},
      {"qyga: a high offset selects its page whole", PhyKind::kQyga, 1, gxn_phy_qyga, 0, gxn_read_phy_reg_qyga, nullptr,
       0x2E4, 0, {"w 1.31 = 0x2e4", "r 1.4 = 0x1e1"}},
      {"qyga: a low one does not", PhyKind::kQyga, 1, gxn_phy_qyga, 0, nullptr, gxn_write_phy_reg_qyga, 4, 0x0DE1,
       {"w 1.4 = 0xde1"}},
      {"qygc: page 0 register 25 at address 1", PhyKind::kChipsetLan, 2, gxn_phy_qygc, 0, gxn_read_phy_reg_qygc,
       nullptr, page0Reg25, 0, {"w 1.31 = 0x0", "r 1.25 = 0x0"}},
      {"qygc: page 0 register 16 at address 2", PhyKind::kChipsetLan, 2, gxn_phy_qygc, 0, nullptr,
       gxn_write_phy_reg_qygc, 16, 0x1234, {"w 2.22 = 0x0", "w 2.16 = 0x1234"}},
      {"qygc: register 31 of page 5 at address 2", PhyKind::kChipsetLan, 2, gxn_phy_qygc, 0, gxn_read_phy_reg_qygc,
       nullptr, page5Reg31, 0, {"w 2.22 = 0x5", "r 2.31 = 0x0"}},
      {"qygc: register 15 in one cycle", PhyKind::kChipsetLan, 2, gxn_phy_qygc, 0, gxn_read_phy_reg_qygc, nullptr, 15, 0,
       {"r 2.15 = 0x0"}},
      {"qygc: the wake-up page", PhyKind::kChipsetLan, 2, gxn_phy_qygc, 0, gxn_read_phy_reg_qygc, nullptr,
       800 << 5 | 1, 0,
       {"w 1.31 = 0x6020", "r 1.17 = 0x0", "w 1.17 = 0x4", "w 1.31 = 0x6400", "w 1.17 = 0x1", "r 1.18 = 0xbeef",
        "w 1.31 = 0x6020", "w 1.17 = 0x0"}},
      {"qygc2: a page at address 1 through register 22", PhyKind::kQygc2, 1, gxn_phy_qygc, 0, gxn_read_phy_reg_qygc2,
       nullptr, 2 << 5 | 17, 0, {"w 1.22 = 0x2", "r 1.17 = 0x0"}},
      {"qygc2: register 3 in one cycle", PhyKind::kQygc2, 1, gxn_phy_qygc, 0, gxn_read_phy_reg_qygc2, nullptr, 3, 0,
       {"r 1.3 = 0xc10"}},
      {"qygd: page 5 is a debug register", PhyKind::kChipsetLan, 2, gxn_phy_qypc, 0, gxn_read_phy_reg_qygd, nullptr,
       5 << 5 | 3, 0, {"w 2.16 = 0x23", "r 2.17 = 0x0"}},
      {"qygd: on a qypd through registers 29 and 30", PhyKind::kQypd, 2, gxn_phy_qypd, 0, gxn_read_phy_reg_qygd, nullptr,
       5 << 5 | 3, 0, {"w 2.29 = 0x23", "r 2.30 = 0x0"}},
      {"qygd: power-down prepared on a qypd of revision 1", PhyKind::kQypd, 2, gxn_phy_qypd, 1, nullptr,
       gxn_write_phy_reg_qygd, 0, 0x0800, {"w 2.29 = 0x3", "w 2.30 = 0x7eff", "w 2.0 = 0x800"}},
      {"qygd: not on revision 0", PhyKind::kQypd, 2, gxn_phy_qypd, 0, nullptr, gxn_write_phy_reg_qygd, 0, 0x0800,
       {"w 2.0 = 0x800"}},
      {"qygd: not without bit 11", PhyKind::kQypd, 2, gxn_phy_qypd, 1, nullptr, gxn_write_phy_reg_qygd, 0, 0x1140,
       {"w 2.0 = 0x1140"}},
      {"qygd: register 16 of page 768 selects page 0 at address 1", PhyKind::kChipsetLan, 2, gxn_phy_qypc, 0,
       gxn_read_phy_reg_qygd, nullptr, 768 << 5 | 16, 0, {"w 1.31 = 0x0", "r 1.16 = 0x0"}},
      {"qygd: register 4 of page 768 in one cycle", PhyKind::kChipsetLan, 2, gxn_phy_qypc, 0, gxn_read_phy_reg_qygd,
       nullptr, 768 << 5 | 4, 0, {"r 1.4 = 0x1e1"}},
      {"qygd: page 0 register 20 selects through address 1", PhyKind::kChipsetLan, 2, gxn_phy_qypc, 0,
       gxn_read_phy_reg_qygd, nullptr, 20, 0, {"w 1.31 = 0x0", "r 2.20 = 0x0"}},
      {"qygg: the page in the upper half", PhyKind::kQygg, 1, gxn_phy_qygc, 0, gxn_read_phy_reg_qygg, nullptr,
       3 << 16 | 18, 0, {"w 1.22 = 0x3", "r 1.18 = 0x0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gxn_hw* hw = openWith(c.kind, 0x01410C10, c.address);
    // Type and revision are set by hand after the open because the routines choose their path by
    // them. The same simulated PHY serves as qygc in some cases and as qypc in others, and the two
    // qypd power-down cases with data 0x0800 differ in nothing but the revision.
    hw->phy.type = c.type;
    hw->phy.revision = c.revision;
    device().phy->set(800, 1, 0xBEEF);  // the wake-up register of the one case that reads it
    // Drops the frames of the open, so that the list compared below belongs to the one call.
    clearFrames();
    UINT16 data = c.data;
    EXPECT_EQ(c.read != nullptr ? c.read(hw, c.offset, &data) : c.write(hw, c.offset, c.data), GXN_SUCCESS);
    EXPECT_EQ(frames(), c.frames);
    // One acquire and one release even for the wake-up access with its eight frames. The page
    // selection and the access after it must share one hold, or another user of the bus could
    // change the page between them.
    EXPECT_EQ(g_acquires, 1u);
    EXPECT_EQ(g_releases, 1u);
  }
}

// These forms are for callers that already hold the semaphore. The counters run from the open to
// the end of the test without being cleared, so the two zeros at the end cover all three calls.
TEST_F(PhyPaths, TheLockedAndPageFormsLeaveTheSemaphoreToTheCaller) {
  gxn_hw* hw = openWith(PhyKind::kChipsetLan, 0x01410C10, 2);
  hw->phy.type = gxn_phy_qypc;
  UINT16 data = 0;
  EXPECT_EQ(gxn_read_phy_reg_qygd_locked(hw, 4, &data), GXN_SUCCESS);
  EXPECT_EQ(data, 0x01E1);
  EXPECT_EQ(gxn_write_phy_reg_qyga_locked(hw, 4, 0x0C01), GXN_SUCCESS);
  // A page already selected: no page handling at all, even above register 15.
  clearFrames();
  // The full form writes the page to register 31 first for a register this high, as the case with
  // register 16 of page 768 shows. Here a single frame goes out, and it goes to address 1 although
  // phy.addr is 2, so the page still decides the address.
  EXPECT_EQ(gxn_read_phy_reg_page_qygd(hw, 768 << 5 | 17, &data), GXN_SUCCESS);
  EXPECT_EQ(frames(), std::vector<std::string>{"r 1.17 = 0x0"});
  EXPECT_EQ(g_acquires, 0u);
  EXPECT_EQ(g_releases, 0u);
}

// The acquire slot is either emptied or made to refuse, while the release slot keeps the counting
// routine throughout. The expected count adds the management bus frames and the interconnect's
// log, because one of the routines works on the interconnect and not on the bus.
TEST_F(PhyPaths, AnEmptyOrFailingSemaphoreDecidesWhetherTheAccessRuns) {
  struct Case {
    const char* what;
    PhyKind kind;
    Read read;
    int32_t (*acquire)(gxn_hw*);
    int32_t result;
    size_t frames;
  };
  // Each case reads offset 4. For qygc and qygd that is one cycle, while qygg selects its page
  // even when it is page 0 and so needs two frames.
  const Case cases[] = {
      // Without a semaphore operation these answer 0 and touch nothing.
      {"m88 without acquire", PhyKind::kM88, gxn_read_phy_reg_m88, nullptr, GXN_SUCCESS, 0},
      {"qyga without acquire", PhyKind::kQyga, gxn_read_phy_reg_qyga, nullptr, GXN_SUCCESS, 0},
      {"interconnect without acquire", PhyKind::kM88, gxn_read_qygh_reg_generic, nullptr, GXN_SUCCESS, 0},
      // These test the slot too, and run unguarded.
      {"qygc without acquire", PhyKind::kChipsetLan, gxn_read_phy_reg_qygc, nullptr, GXN_SUCCESS, 1},
      {"qygd without acquire", PhyKind::kChipsetLan, gxn_read_phy_reg_qygd, nullptr, GXN_SUCCESS, 1},
      {"qygg without acquire", PhyKind::kQygg, gxn_read_phy_reg_qygg, nullptr, GXN_SUCCESS, 2},
      // A refused semaphore is the result, and nothing is accessed or released.
      {"m88 refused", PhyKind::kM88, gxn_read_phy_reg_m88, refusedAcquire, GXN_ERR_SWFW_SYNC, 0},
      {"qygc refused", PhyKind::kChipsetLan, gxn_read_phy_reg_qygc, refusedAcquire, GXN_ERR_SWFW_SYNC, 0},
      {"qygd refused", PhyKind::kChipsetLan, gxn_read_phy_reg_qygd, refusedAcquire, GXN_ERR_SWFW_SYNC, 0},
      {"qygg refused", PhyKind::kQygg, gxn_read_phy_reg_qygg, refusedAcquire, GXN_ERR_SWFW_SYNC, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gxn_hw* hw = openWith(c.kind, 0x01410C10, c.kind == PhyKind::kChipsetLan ? 2 : 1);
    hw->phy.ops.acquire = c.acquire;
    clearFrames();
    device().interconnect->log.clear();
    UINT16 data = 0x5A5A;
    EXPECT_EQ(c.read(hw, 4, &data), c.result);
    EXPECT_EQ(frames().size() + device().interconnect->log.size(), c.frames);
    // An access that did not run must leave the caller's value alone, also where it answers
    // GXN_SUCCESS. With an empty slot, success is therefore no proof that data was filled.
    if (c.frames == 0) {
      EXPECT_EQ(data, 0x5A5A);
    }
    // Holds for the unguarded cases too: the release operation is present there, but it must not
    // be called for a semaphore that was not taken.
    EXPECT_EQ(g_releases, 0u);
  }
}

TEST_F(PhyPaths, AFailedCycleIsReturnedAndTheSemaphoreStillReleased) {
  gxn_hw* hw = openWith(PhyKind::kQyga, 0x01410C10, 1);
  // Makes one command fail. Offset 0x2E4 needs a page selection, so the failing command is that
  // selection and not the write itself. Carrying on would put the value into a register of
  // whatever page was selected before.
  device().mdic->fail(sim::CommandFault::kError, 1);
  EXPECT_EQ(gxn_write_phy_reg_qyga(hw, 0x2E4, 1), GXN_ERR_PHY);  // the page select fails: no access follows
  EXPECT_EQ(device().mdic->commands, 1u);
  EXPECT_EQ(g_acquires, 1u);
  EXPECT_EQ(g_releases, 1u);
}

TEST_F(PhyPaths, AnMdicCycleFailsOnErrorSilenceOrAnotherRegister) {
  struct Case {
    const char* what;
    sim::CommandFault fault;
    uint64_t atLeastNs;  // virtual time the failing cycle took
  };
  // The last case traced: 1920 polls of 50 us are 96 ms of virtual time before the routine gives
  // up. The other two faults are seen when the cycle completes, so no minimum time is asked of
  // them.
  const Case cases[] = {
      {"error bit", sim::CommandFault::kError, 0},
      {"another register named back, ready and no error", sim::CommandFault::kWrongRegister, 0},
      {"never ready: 1920 polls of 50 us", sim::CommandFault::kNoReady, 1920 * 50 * sim::kMicrosecond},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gxn_hw* hw = openWith(PhyKind::kM88, 0x01410C10, 1);
    device().mdic->fail(c.fault, 1);
    const uint64_t before = machine.clock().now();
    UINT16 data = 0x5A5A;
    EXPECT_EQ(gxn_read_phy_reg_mdic(hw, 2, &data), GXN_ERR_PHY);
    // The marker must survive, so a failed cycle never passes the register's contents on to the
    // caller.
    EXPECT_EQ(data, 0x5A5A);
    EXPECT_GE(machine.clock().now() - before, c.atLeastNs);
  }
}

// The delay depends on the PHY type together with the adapter's revision_id, which is a different
// field from phy.revision. Revisions 2 and 3 are the two sides of the limit.
TEST_F(PhyPaths, OldQypcPhysTakeTenMillisecondsACycle) {
  struct Case {
    UINT8 revision;
    bool slow;
  };
  for (const Case c : {Case{2, true}, Case{3, false}}) {
    SCOPED_TRACE(c.revision);
    gxn_hw* hw = openWith(PhyKind::kM88, 0x01410C10, 1);
    hw->phy.type = gxn_phy_qypc;
    hw->revision_id = c.revision;
    const uint64_t before = machine.clock().now();
    UINT16 data = 0;
    EXPECT_EQ(gxn_read_phy_reg_mdic(hw, 2, &data), GXN_SUCCESS);
    // Register 2 holds the upper half of the PHY identifier, and 0x01410C10 gives 0x0141.
    EXPECT_EQ(data, 0x0141);
    EXPECT_EQ(machine.clock().now() - before >= 10 * sim::kMillisecond, c.slow);
  }
}

TEST_F(PhyPaths, TheInterconnectRegisterMovesOneOfItsRegisters) {
  gxn_hw* hw = openWith(PhyKind::kM88, 0x01410C10, 1);
  EXPECT_EQ(gxn_write_qygh_reg(hw, 3, 0x1234), GXN_SUCCESS);
  UINT16 data = 0;
  EXPECT_EQ(gxn_read_qygh_reg(hw, 3, &data), GXN_SUCCESS);
  EXPECT_EQ(data, 0x1234);
  // 0x23 is binary 100011. Its low five bits are 3, so this write lands on the register that the
  // first write filled.
  EXPECT_EQ(gxn_write_qygh_reg_locked(hw, 0x23, 0x0042), GXN_SUCCESS);  // offsets keep five bits
  EXPECT_EQ(device().interconnect->values[3], 0x0042);
  // The unlocked write and read took the semaphore once each. The locked write adds nothing to
  // either counter.
  EXPECT_EQ(g_acquires, 2u);
  EXPECT_EQ(g_releases, 2u);
}

TEST_F(PhyPaths, TheMphyWindowIsUnlockedForAnAccessAndAlwaysLockedAfter) {
  struct Case {
    const char* what;
    bool startsLocked;
    unsigned busyReads;
    int32_t result;
    std::vector<std::string> log;
  };
  // A window that starts locked logs two unlocks before the read, and one that starts open logs
  // none, yet both end with the lock. One busy answer is tolerated. A second one ends the access
  // before anything reaches the log.
  const Case cases[] = {
      {"locked", true, 0, GXN_SUCCESS, {"unlock", "unlock", "r 0x15 = 0x13061a20", "lock"}},
      {"unlocked", false, 0, GXN_SUCCESS, {"r 0x15 = 0x13061a20", "lock"}},
      {"busy once: the second look finds it ready", true, 1, GXN_SUCCESS,
       {"unlock", "unlock", "r 0x15 = 0x13061a20", "lock"}},
      {"busy twice", true, 2, GXN_ERR_PHY, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gxn_hw* hw = openWith(PhyKind::kM88, 0x01410C10, 1, gxn_qebe);
    sim::GxnMphyWindow& window = *device().mphy;
    // Unlocking goes through the control register and may itself be logged, so it has to come
    // before the log is cleared.
    if (!c.startsLocked) device().adapter.registers->write32(sim::GxnMphyWindow::kControl, sim::GxnMphyWindow::kUnlock);
    window.log.clear();
    window.values[0x15] = 0x13061A20;
    window.busyFor(c.busyReads);
    UINT32 data = 0;
    // The log names register 0x15 for this address: the high bit does not reach the window as part
    // of the register number.
    EXPECT_EQ(gxn_read_phy_reg_mphy(hw, 0x40000015, &data), c.result);
    EXPECT_EQ(window.log, c.log);
    if (c.result == GXN_SUCCESS) {
      EXPECT_EQ(data, 0x13061A20u);
      EXPECT_TRUE(window.locked());
    }
  }
}

TEST_F(PhyPaths, PhyRegistersOverI2cSwapTheirBytesAndCheckTheAddressOnWrites) {
  gxn_hw* hw = openWith(PhyKind::kPlain, 0x01410CC0, 1);
  sim::Phy& sgmii = device().phys->add(5, sim::phyOptions(PhyKind::kPlain, 0x01410DD0));
  sim::PhyOverI2c onTwoWire(sgmii);
  // A two-wire address byte keeps its lowest bit for the direction, hence the factor of two: PHY 5
  // answers at 0xA0 + 10 = 0xAA.
  device().twoWire->bus.attach(0xA0 + 2 * 5, onTwoWire);
  hw->phy.addr = 5;
  UINT16 data = 0;
  EXPECT_EQ(gxn_read_phy_reg_i2c(hw, 2, &data), GXN_SUCCESS);
  // The value arrives in the usual order, not as 0x4101. Both PHYs have this upper identifier
  // half, so it is the write below, looked up in sgmii itself, that shows which PHY was reached.
  EXPECT_EQ(data, 0x0141);
  EXPECT_EQ(gxn_write_phy_reg_i2c(hw, 4, 0x0DE1), GXN_SUCCESS);
  EXPECT_EQ(sgmii.value(0, 4), 0x0DE1);
  const unsigned commands = device().i2ccmd->commands;
  // Addresses 0 and 8 are refused as a configuration error while 5 was accepted above. The
  // unchanged command count shows that the refusal comes before the I2C command register is used.
  for (UINT32 address : {0u, 8u}) {
    hw->phy.addr = address;
    EXPECT_EQ(gxn_write_phy_reg_i2c(hw, 4, 0x01E1), GXN_ERR_CONFIG);
  }
  EXPECT_EQ(device().i2ccmd->commands, commands);
  // onTwoWire is a local object that dies with this test body, while the bus belongs to the
  // fixture's device. It must be detached before it goes.
  device().twoWire->bus.detach(0xA0 + 2 * 5);
}

// Offsets 0 to 255 reach the module's identity bytes and 256 to 511 its diagnostics, so 511 is
// diagnostics byte 255 and 256 + 20 is byte 20. Writing one byte takes a read first, because its
// neighbour travels in the same transfer and must be sent back as it was.
TEST_F(PhyPaths, SfpBytesUpTo511AreReadAndWrittenInPlace) {
  sim::SfpIdentity identity;
  identity.ethernetCompliance = 0x01;
  identity.diagnostics = true;
  sim::GxnOptions o = gxnAt(0, gxn_qeba);
  o.sfp = identity;
  const sim::GxnDevice d = addGxn(o);
  ASSERT_EQ(startIn(Mode::Driverless), 0u);
  OXL_ADAPTER_HANDLE handle = openGxn(d);
  ASSERT_NE(handle, nullptr);
  gxn_hw* hw = hwOf(handle);
  d.twoWire->module->diagnostics[255] = 0x77;
  UINT8 byte = 0;
  EXPECT_EQ(gxn_read_sfp_data_byte(hw, 6, &byte), GXN_SUCCESS);
  EXPECT_EQ(byte, 0x01);
  EXPECT_EQ(gxn_read_sfp_data_byte(hw, 511, &byte), GXN_SUCCESS);
  EXPECT_EQ(byte, 0x77);
  d.twoWire->module->diagnostics[21] = 0x99;
  EXPECT_EQ(gxn_write_sfp_data_byte(hw, 256 + 20, 0x42), GXN_SUCCESS);
  EXPECT_EQ(d.twoWire->module->diagnostics[20], 0x42);
  EXPECT_EQ(d.twoWire->module->diagnostics[21], 0x99);  // its neighbour as it was
  // A read that ends in error writes nothing, so the neighbour is not lost.
  unsigned commands = d.i2ccmd->commands;
  d.i2ccmd->fail(sim::CommandFault::kError);
  EXPECT_EQ(gxn_write_sfp_data_byte(hw, 256 + 20, 0x55), GXN_ERR_PHY);
  // Exactly one more command: the failed read. The write that would have followed was not started.
  EXPECT_EQ(d.i2ccmd->commands, commands + 1);
  EXPECT_EQ(d.twoWire->module->diagnostics[20], 0x42);
  EXPECT_EQ(d.twoWire->module->diagnostics[21], 0x99);
  commands = d.i2ccmd->commands;
  EXPECT_EQ(gxn_read_sfp_data_byte(hw, 512, &byte), GXN_ERR_PHY);
  EXPECT_EQ(gxn_write_sfp_data_byte(hw, 512, 0), GXN_ERR_PHY);
  // 512 is the first offset out of range, and both directions refuse it without a command.
  EXPECT_EQ(d.i2ccmd->commands, commands);
  d.twoWire->module->unplug(d.twoWire->bus);
  EXPECT_EQ(gxn_read_sfp_data_byte(hw, 6, &byte), GXN_ERR_PHY);
  EXPECT_EQ(gxn_write_sfp_data_byte(hw, 6, 0), GXN_ERR_PHY);
}

}  // namespace
}  // namespace oxltest
