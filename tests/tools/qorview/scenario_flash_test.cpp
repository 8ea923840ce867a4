// The SPI start-up, the flash facts and the firmware variables on each named
// platform, as the information tool's later layers will ask for them.
#include <cstring>
#include <string>

#include "sim/models/spi_controller.h"
#include "sim/scenarios/builders.h"
#include "tests/tools/qorview/platform_fixture.h"
#include "tools/qorview/lpc_dev_id.h"
#include "tools/qorview/nvar_support.h"
#include "tools/qorview/spi_flash_utils.h"

namespace {

// One row of expectations per named platform. Sizes are in MiB and are shifted by 20 where they
// are compared, so 24 stands for 0x1800000 bytes. A platform with a single part has 0 as its
// second id.
struct PlatformCase {
  const char* name;
  void (*build)(sim::Machine&);
  int parts;
  uint32_t firstId, secondId;
  uint32_t totalMiB;
  uint16_t gbeVersion;
  int biosLocked;
  int jumper;
};

class Platforms : public qvtest::PlatformTest, public ::testing::WithParamInterface<PlatformCase> {};

TEST_P(Platforms, TheSpiStartUpFindsTheirFlash) {
  const PlatformCase& c = GetParam();
  build(c.build);
  start();
  // Has to succeed before the rest: the globals and the lock, address and version queries below
  // are checked in the state it leaves.
  ASSERT_EQ(InitializeSpiFlashUsage(), 0);
  EXPECT_EQ(gSpiInit, 1);
  EXPECT_EQ(g_NumInstalledDevices, c.parts);
  EXPECT_EQ(g_InstalledDevices[0].Id, c.firstId);
  EXPECT_EQ(g_InstalledDevices[1].Id, c.secondId);
  EXPECT_EQ(g_TotalFlashMemorySize, c.totalMiB << 20);
  EXPECT_EQ(IsBiosFlashLockedDown(0), c.biosLocked);
  // The same expected value serves both locks, so a platform that locked only one of them would
  // need a new field.
  EXPECT_EQ(IsGbeFlashLockedDown(0), c.biosLocked);
  uint32_t base = 0;
  ASSERT_EQ(RetrieveSpiAddress(&base), 0);
  EXPECT_EQ(IsManufactureJmpInstalled(base), c.jumper);
  // Starts at 0xFFFF so that Mobile's expected 0 has to be written by the call.
  uint16_t version = 0xFFFF;
  EXPECT_EQ(RetrieveGbeVersion(&version), 0);
  EXPECT_EQ(version, c.gbeVersion);
  uint32_t id = 0, vscc = 0, descriptorVscc = 0;
  EXPECT_EQ(GetInstalledDeviceVsccValById(1, &id, &vscc, &descriptorVscc), 1);
  // Only the low 24 bits of the id are given back: 0xE05A4019 becomes 0x5A4019.
  EXPECT_EQ(id, c.firstId & 0xFFFFFF);
  uint8_t read = 9, write = 9;
  EXPECT_EQ(CheckHost2QorAccessPermission(&read, &write, 16), 0);
  EXPECT_EQ(read, 0);

  // The variables the feature rows read.
  NVAR_RESULT r{};
  EXPECT_EQ(RetrieveNvarValue("Korva(R) BRAVIK Supported", &r, NVAR_MODE_RETRIEVE, 0), 0);
  EXPECT_EQ(r.Value[0], 1);
  // The result is reused, so it is cleared to keep the first variable's value out of the second
  // check.
  std::memset(&r, 0, sizeof r);
  EXPECT_EQ(RetrieveNvarValue("NFC Reset GPIO Select", &r, NVAR_MODE_RETRIEVE, 0), 0);
  EXPECT_STREQ(r.Text, "GPP_B_14");
  uint8_t km[2] = {};
  EXPECT_EQ(RetrieveNvarValueSize("Key Manifest ID", km, 2), 0);
  EXPECT_EQ(km[0], 0x14);
  EXPECT_EQ(printed(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Named, Platforms,
    ::testing::Values(PlatformCase{"Desktop", sim::buildDesktop, 1, 0xE05A4019, 0, 32, 0x0D21, 1, 0},
                      PlatformCase{"Laptop", sim::buildLaptop, 1, 0x80000000, 0, 32, 0x0D21, 1, 0},
                      PlatformCase{"Mobile", sim::buildMobile, 1, 0xE03C6018, 0, 16, 0, 1, 0},
                      PlatformCase{"Workstation", sim::buildWorkstation, 2, 0xE05A4018, 0xE05A4018, 32, 0x0E05, 0, 1},
                      PlatformCase{"HiddenHostInterface", sim::buildHiddenHostInterface, 2, 0xE05A4018, 0xE05A4017, 24,
                                   0x0D21, 1, 0}),
    [](const ::testing::TestParamInfo<PlatformCase>& info) { return std::string(info.param.name); });

class DesktopFlash : public qvtest::PlatformTest {};

// The range registers count in 4 KiB steps: 0x1FF0 to 0x1FFF covers 0x1FF0000 to 0x1FFFFFF. That
// is the last 64 KiB of the BIOS region, which starts at 0x1000000 and is 0x1000000 bytes long.
TEST_F(DesktopFlash, ProtectsTheTopOfItsBios) {
  build(sim::buildDesktop);
  start();
  ASSERT_EQ(InitializeSpiFlashUsage(), 0);
  uint32_t base = 0, limit = 0;
  EXPECT_EQ(GetProtectedRangeRegisterVals(1, &base, &limit), 1);
  EXPECT_EQ(base, 0x1FF0u);
  EXPECT_EQ(limit, 0x1FFFu);
  const uint8_t data[4] = {};
  // 0x1FF8000 lies inside that range, so the write is refused with the status for protected
  // ranges.
  EXPECT_EQ(SpiWrite(0x1FF8000, data, 4, 0), kStatusProtectedRange);
  uint32_t regionBase = 0, size = 0;
  EXPECT_EQ(SpiGetRegionLocation(SPI_REGION_BIOS, &regionBase, &size, 0), 0);
  EXPECT_EQ(regionBase, 0x1000000u);
  EXPECT_EQ(size, 0x1000000u);
}

}  // namespace
