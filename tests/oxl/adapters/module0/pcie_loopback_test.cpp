// Module 0's loopback scripts on the first PCIe family and the dual-port
// server LAN: the PHY writes of each library type's script, and line
// loopback where its PHY has one.
#include <string>
#include <vector>

#include "oxl/adapters/module0/gxm_loopback.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/module0/loopback_test.h"

namespace oxltest {
namespace {

// Adds one helper that opens a table of cases on copper adapters, each with its PHY in the model.
class PcieLoopback : public LoopbackSideBySideTest {
 protected:
  // Works with any case struct that has a `type`. The options keep the order of the table, so
  // index i names the same adapter in the cases, the handles and `devices`.
  template <typename Case, size_t N>
  std::vector<OXL_ADAPTER_HANDLE> openCases(const Case (&cases)[N]) {
    std::vector<sim::GxnOptions> options;
    for (const Case& c : cases) options.push_back(pcieCopperOf(c.type));
    return openWithPhys(options);
  }
};

// The whole list of writes is compared, so a missing, extra or reordered write fails.
TEST_F(PcieLoopback, EachTypeWritesItsPhyScript) {
  struct Case {
    const char* what;
    unsigned type;
    OXL_SPEED_DUPLEX speed;
    // Each string gives PHY address, register and value. Register 0 is the standard control
    // register: 0x6100 is loopback 0x4000, 100 Mb/s 0x2000 and full duplex 0x0100, and 0x4140 is
    // loopback, full duplex and 1000 Mb/s. On the Qygf, register 22 selects the page for the
    // writes that follow.
    std::vector<std::string> writes;
  };
  const Case cases[] = {
      {"qoma (20): the Qyga script at 100", gxn_qoma, OXL_SPEED_DUPLEX_100_FULL, {"w 1.0 = 0x6100"}},
      {"qomc (30): the integrated m88 script at 1000, its reset sequence first", gxn_qomc,
       OXL_SPEED_DUPLEX_1000_FULL,
       {"w 1.16 = 0x808", "w 1.0 = 0x9140", "w 1.0 = 0x8140", "w 1.0 = 0x4140", "w 1.29 = 0x1f", "w 1.30 = 0x8ffc",
        "w 1.29 = 0x1a", "w 1.30 = 0x8ff0"}},
      {"qomf (40) on its Qygf: the Ostrum script at 1000", gxn_qomf, OXL_SPEED_DUPLEX_1000_FULL,
       {"w 1.22 = 0xc1", "w 1.16 = 0x1cc", "w 1.22 = 0x2", "w 1.21 = 0x1046", "w 1.22 = 0x0", "w 1.0 = 0x4140",
        "w 1.22 = 0x0"}},  // the last, the page of the read of PHY 0 that ends the script
  };
  std::vector<OXL_ADAPTER_HANDLE> handles = openCases(cases);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    EXPECT_EQ(phyLoopbackWrites(i, handles[i], c.speed), c.writes);
  }
}

TEST_F(PcieLoopback, LineLoopbackSetsBit14OfTheRegisterItsPhyHasForIt) {
  struct Case {
    const char* what;
    unsigned type;
    OXL_STATUS status;
    uint16_t page, reg;  // where bit 14 lands (status 0)
  };
  const Case cases[] = {
      {"qomc's m88: page 0 register 20", gxn_qomc, 0, 0, 20},
      {"qomf's Qygf: page 2 register 21", gxn_qomf, 0, 2, 21},
      {"qoma's Qyga has none", gxn_qoma, kNotImplemented, 0, 0},
  };
  std::vector<OXL_ADAPTER_HANDLE> handles = openCases(cases);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    // Marks the end of the access log, so writes made while opening aren't counted.
    const size_t from = devices[i].phys->accesses.size();
    EXPECT_EQ(OxlSetLineLoopback(handles[i], TRUE), c.status);
    if (c.status != 0) {
      // A PHY without line loopback must be left untouched, and the refusal alone isn't enough to
      // show that.
      EXPECT_EQ(phyWritesFrom(i, from), std::vector<std::string>{});
      continue;
    }
    EXPECT_EQ(devices[i].phy->value(c.page, c.reg) & 0x4000, 0x4000);
    // Turning it off must clear the same bit, so a routine that can only set it fails here.
    EXPECT_EQ(OxlSetLineLoopback(handles[i], FALSE), 0u);
    EXPECT_EQ(devices[i].phy->value(c.page, c.reg) & 0x4000, 0);
  }
}

}  // namespace
}  // namespace oxltest
