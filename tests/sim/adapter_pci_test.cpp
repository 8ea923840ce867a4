// The PCI side of an adapter function: the I/O BAR with its port window
// onto the register file, and the static SR-IOV capability, each driven the
// way the gigabit and 10-gigabit modules drive them.
#include "sim/models/pcie.h"
#include "sim/models/port_window.h"
#include "tests/support/sim_test.h"

namespace {

constexpr uint16_t kPorts = 0xE000;

class AdapterPci : public qortest::SimTest {
 protected:
  AdapterPci()
      : function(machine.addPci({0, 3, 0, 0}, 0x1AB4, 0x8000)),
        registers(sim::addNicRegisters(machine, 0xF0000000, 0x20000)) {}
  bool violated(const std::string& what) const {
    for (const std::string& v : machine.violations())
      if (v.find(what) != std::string::npos) return true;
    return false;
  }
  sim::PciFunction& function;
  sim::NicRegisters& registers;
};

TEST_F(AdapterPci, ThePortWindowReachesTheRegisterFileThroughTheIoBar) {
  registers.define(0x1FFFC);
  registers.define(0x00008, {0x80080783, 0xFFFFFFFF});
  sim::PortWindow& window = sim::addPortWindow(machine, function, 2, kPorts, 0x20, registers);
  EXPECT_EQ(function.read(0x18, 4), kPorts | 0x1u);
  EXPECT_EQ(function.resources[2].start, kPorts);
  EXPECT_EQ(function.resources[2].end, kPorts + 0x1Fu);
  EXPECT_NE(function.resources[2].flags & 0x100, 0u);  // an I/O resource

  // Offset to the base, data at base + 4.
  machine.ports().write(kPorts, 4, 0x1FFFC);
  machine.ports().write(kPorts + 4, 4, 0xCAFEF00D);
  EXPECT_EQ(registers.value(0x1FFFC), 0xCAFEF00Du);
  machine.ports().write(kPorts, 4, 0x00008);
  EXPECT_EQ(machine.ports().read(kPorts + 4, 4), 0x80080783u);
  EXPECT_EQ(machine.ports().read(kPorts, 4), 0x8u);
  const std::vector<std::string> log = {"a 0x1fffc", "w 0x1fffc = 0xcafef00d", "a 0x8", "r 0x8 = 0x80080783"};
  EXPECT_EQ(window.log, log);
}

TEST_F(AdapterPci, ThePortWindowTakesOnlyWholeDwordsOnItsTwoPorts) {
  expectNoViolations = false;
  registers.define(0x0);
  sim::addPortWindow(machine, function, 2, kPorts, 0x20, registers);
  machine.ports().write(kPorts, 2, 0x10);     // half an address
  machine.ports().read(kPorts + 5, 1);        // a byte of the data
  machine.ports().write(kPorts + 8, 4, 0x1);  // reserved
  ASSERT_EQ(machine.violations().size(), 3u);
  EXPECT_TRUE(violated("2-byte write at port offset 0x0"));
  EXPECT_TRUE(violated("read of reserved port offset 0x5"));
  EXPECT_TRUE(violated("write of reserved port offset 0x8"));
  machine.ports().write(kPorts + 4, 4, 0x5);  // the address never moved off register 0
  EXPECT_EQ(registers.value(0x0), 0x5u);
}

class Sriov : public AdapterPci {
 protected:
  Sriov() : sriov(machine.own(std::make_shared<sim::SriovCapability>(machine, function, options()))) {}
  static sim::SriovOptions options() {
    sim::SriovOptions o;
    o.totalVfs = 7;
    o.initialVfs = 7;
    o.firstVfOffset = 0x80;
    o.vfStride = 2;
    o.vfDeviceId = 0x80FE;
    return o;
  }
  uint32_t config(uint32_t offset) { return function.read(offset, 4); }
  void setConfig(uint32_t offset, uint32_t value) { function.write(offset, 4, value); }
  sim::SriovCapability& sriov;
};

// The physical function's enable and disable as the gigabit module writes
// them, each configuration dword rewritten from the copy read before.
TEST_F(Sriov, TheModulesEnableAndDisableSequencesTakeEffect) {
  EXPECT_EQ(config(0x100), 0x16000000u);  // a null capability leads to it
  EXPECT_EQ(config(0x160) & 0xFFFF, 0x0010u);
  EXPECT_EQ(config(0x16C) >> 16, 7u);
  EXPECT_EQ(config(0x174), 0x00020080u);
  EXPECT_EQ(config(0x178) >> 16, 0x80FEu);
  const uint32_t control = config(0x168);
  const uint32_t count = config(0x170);
  setConfig(0x184, 0xF1000000);
  setConfig(0x190, 0xF1004000);
  setConfig(0x170, count | 4);
  setConfig(0x168, control | 0x18);
  machine.clock().advanceBy(5 * sim::kMillisecond);
  setConfig(0x168, control | 0x19);
  EXPECT_TRUE(sriov.vfEnabled());
  EXPECT_EQ(sriov.numVfs(), 4u);
  EXPECT_EQ(sriov.vfBar(0), 0xF1000000u);
  EXPECT_EQ(sriov.vfBar(3), 0xF1004000u);
  setConfig(0x16C, 0);  // the counts are the hardware's
  EXPECT_EQ(config(0x16C), 0x00070007u);

  setConfig(0x168, (control | 0x19) & ~1u);
  setConfig(0x170, (count | 4) & ~0xFu);
  EXPECT_FALSE(sriov.vfEnabled());
  EXPECT_EQ(sriov.numVfs(), 0u);
  ASSERT_EQ(sriov.enableChanges.size(), 2u);
  EXPECT_EQ(sriov.enableChanges[0], std::make_pair(5 * sim::kMillisecond, true));
  EXPECT_FALSE(sriov.enableChanges[1].second);
}

TEST_F(Sriov, TheVfCountIsFixedWhileEnabledAndBoundedByTheTotal) {
  expectNoViolations = false;
  setConfig(0x170, 8);
  setConfig(0x168, 0x1);  // more than TotalVFs
  EXPECT_TRUE(violated("VF Enable with NumVFs 8 above TotalVFs 7"));
  EXPECT_FALSE(sriov.vfEnabled());
  setConfig(0x170, 2);
  setConfig(0x168, 0x1);
  setConfig(0x170, 3);  // while enabled
  EXPECT_TRUE(violated("NumVFs changed while VF Enable is set"));
  EXPECT_EQ(sriov.numVfs(), 2u);
  EXPECT_EQ(machine.violations().size(), 2u);
}

}  // namespace
