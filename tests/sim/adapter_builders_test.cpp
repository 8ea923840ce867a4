// The adapter builders: each family's function lands behind its own root
// port with the BARs of its shape, and the optional parts (flash, I/O and
// MSI-X BARs, configuration window, SR-IOV, DMA pool) are where the
// function's configuration space says.
#include "oxl/adapters/module3/zorbe/zorbe_device_ids.h"
#include "oxl/adapters/module4/pvx_device_ids.h"
#include "sim/scenarios/adapters.h"
#include "tests/support/sim_test.h"

namespace {

class AdapterBuilders : public qortest::SimTest {
 protected:
  uint64_t bar(const sim::PciFunction& f, int index) const {
    const sim::PciFunction::Resource& r = f.resources.at(index);
    return r.end - r.start + 1;
  }
};

TEST_F(AdapterBuilders, EachFamilyGetsItsRegisterBar) {
  struct Case {
    const char* family;
    sim::AdapterOptions options;
    uint16_t vendor;
    uint64_t size;
    bool is64;
  };
  const Case cases[] = {
      {"gigabit", sim::gxnAdapter(), 0x1AB4, 128 << 10, false},
      {"10-gigabit", sim::zorbeAdapter(), 0x1AB4, 128 << 10, false},
      {"10-gigabit, fourth generation", sim::zorbeAdapter(ZorbeDeviceId(6, 1)), 0x1AB4, 256 << 10, false},
      {"40-gigabit", sim::qfeAdapter(), 0x1AB4, 32 << 20, true},
      {"fast Ethernet", sim::fxnAdapter(), 0x1AB4, 4 << 10, false},
      {"first 10-gigabit", sim::zorbAdapter(), 0x1AB4, 128 << 10, false},
      {"queue-pair", sim::pvxAdapter(), OXL_PVX_VENDOR_ID, 4 << 10, false},
  };
  uint8_t bus = 0x10;
  for (Case c : cases) {
    c.options.bus = bus++;
    sim::AdapterFunction a = sim::addAdapterFunction(machine, c.options);
    sim::PciFunction& f = *a.function;
    EXPECT_EQ(f.vendorId(), c.vendor) << c.family;
    EXPECT_EQ(f.read(0x2C, 4), static_cast<uint32_t>(f.deviceId()) << 16 | c.vendor) << c.family;
    EXPECT_EQ(f.read(0x08, 4) >> 24, 0x02u) << c.family;  // a network controller
    EXPECT_EQ(bar(f, 0), c.size) << c.family;
    EXPECT_EQ((f.read(0x10, 4) & 0x6) != 0, c.is64) << c.family;
    EXPECT_EQ(f.resources[0].start, a.registerBase) << c.family;
    // The root port leads to the function's bus.
    const sim::PciFunction* port = machine.pci({0, 0, static_cast<uint8_t>(f.address.bus & 0x1F), 0});
    ASSERT_NE(port, nullptr) << c.family;
    EXPECT_EQ(port->get32(0x18) >> 8 & 0xFF, f.address.bus) << c.family;
    // The last register of the BAR is reachable, and only from this BAR.
    a.registers->define(static_cast<uint32_t>(c.size - 4));
    machine.memory().write(a.registerBase + c.size - 4, 4, 0x5A5A5A5A);
    EXPECT_EQ(a.registers->value(static_cast<uint32_t>(c.size - 4)), 0x5A5A5A5Au) << c.family;
  }
}

TEST_F(AdapterBuilders, OptionalPartsFollowTheRegisterBarInOrder) {
  sim::AdapterOptions o = sim::gxnAdapter();
  o.flashSize = 8 << 20;
  o.ioBase = 0xE000;
  o.msixVectors = 10;
  o.configurationWindow = true;
  o.sriov = sim::SriovOptions{};
  o.sriov->vfDeviceId = 0x80FE;
  sim::AdapterFunction a = sim::addAdapterFunction(machine, o);
  sim::PciFunction& f = *a.function;
  // BAR0 registers, BAR1 flash, BAR2 ports, BAR3 MSI-X: the table is the
  // third memory resource.
  EXPECT_EQ(f.resources[1].start, a.flashBase);
  EXPECT_EQ(bar(f, 1), 8u << 20);
  EXPECT_EQ(f.read(0x18, 4), 0xE001u);
  EXPECT_EQ(f.resources[3].start, a.msixBase);
  EXPECT_EQ(bar(f, 3), 0x4000u);
  // The MSI-X capability names ten vectors in BAR 3, masked at reset.
  EXPECT_EQ(f.read(0x72, 2), 9u);
  EXPECT_EQ(f.read(0x74, 4), 3u);
  EXPECT_EQ(machine.memory().read(a.msixBase + 9 * 16 + 12, 4), 1u);
  // The configuration window and the port window reach the same registers.
  a.registers->define(0x5800);
  f.write(0x98, 4, 0x80005800);
  f.write(0x9C, 4, 0x1234);
  f.write(0x98, 4, 0x00005800);
  machine.ports().write(0xE000, 4, 0x5800);
  EXPECT_EQ(machine.ports().read(0xE004, 4), 0x1234u);
  ASSERT_NE(a.sriov, nullptr);
  EXPECT_EQ(f.read(0x160, 2), 0x0010u);
  EXPECT_EQ(f.read(0x178, 4) >> 16, 0x80FEu);
}

// Two functions on one bus share a root port; the DMA pool moves where asked.
TEST_F(AdapterBuilders, PortsOfOneCardShareTheRootPortAndTheDmaPoolMoves) {
  sim::AdapterOptions port0 = sim::zorbeAdapter();
  sim::AdapterOptions port1 = port0;
  port1.function = 1;
  port1.dma = {sim::kDmaAbove4GiB, sim::kLargeDmaPool};
  sim::AdapterFunction a = sim::addAdapterFunction(machine, port0);
  sim::AdapterFunction b = sim::addAdapterFunction(machine, port1);
  EXPECT_NE(a.registerBase, b.registerBase);
  EXPECT_NE(b.function->read(0x0C, 4) >> 16 & 0x80, 0u);  // multi-function
  size_t rootPorts = 0;
  for (const auto& [address, function] : machine.pciFunctions()) rootPorts += address.bus == 0;
  EXPECT_EQ(rootPorts, 1u);
  const uint64_t block = machine.memory().allocateDma(sim::kLargeDmaPool - 0x1000, 0x1000);
  EXPECT_EQ(block, sim::kDmaAbove4GiB);
  EXPECT_EQ(machine.memory().allocateDma(0x2000, 0x1000), 0u);  // the rest is too small
  EXPECT_TRUE(machine.memory().freeDma(block));
}

}  // namespace
