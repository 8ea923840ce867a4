// The platform dependency vector: the bits each platform fact sets, the
// queries it leaves out on a platform without manageability, building it
// once, the eligibility test and the names of the bits.
#include "tools/qorview/plat_dependencies.h"

#include <cstdio>
#include <string>

#include "sim/models/chipset.h"
#include "sim/models/manageability_client.h"
#include "sim/models/update_client.h"
#include "sim/scenarios/builders.h"
#include "tests/tools/qorview/platform_fixture.h"
#include "tools/qorview/plat_info.h"

namespace {

using qvtest::leWords;

// An update client answering the four cache messages with the given words.
qvtest::ScriptedClient::Answer CacheWords(uint32_t capability, uint32_t enablement, uint32_t platformType) {
  return [=](sim::ClientSession& s, std::span<const uint8_t> r) {
    switch (sim::getLe(r, 0, 4)) {
      case 0: {
        std::vector<uint8_t> reply = leWords({1, 0, 0, 0, 0x1AB4, 0, 0});
        reply.resize(56, 0);
        s.reply(reply);
        return;
      }
      case 10:
        return s.reply(leWords({11, 0, enablement}));
      case 12:
        return s.reply(leWords({13, 0, capability}));
      case 14:
        return s.reply(leWords({15, 0, platformType}));
      case 18:
        return s.reply(leWords({19, 0}));
    }
  };
}

class Dependencies : public qvtest::PlatformTest {
 protected:
  void platform(uint32_t capability, uint32_t enablement, uint32_t platformType, uint16_t lpcId = 0xA140) {
    base();
    sim::ChipsetOptions chipset;
    chipset.lpcDeviceId = lpcId;
    sim::addChipset(machine, chipset);
    update = &script(sim::kUpdateClientGuid, 4096, CacheWords(capability, enablement, platformType));
    manageability = &script(sim::kManageabilityClientGuid, 4096, nullptr);
    start();
    ASSERT_EQ(InitializePlatInfo(), 0);
  }
  static bool has(uint64_t bits) { return (gPlatformDependencies & bits) == bits; }

  qvtest::ScriptedClient* update = nullptr;
  qvtest::ScriptedClient* manageability = nullptr;
};

TEST_F(Dependencies, AConsumerSkuSetsConsAndOrvixDisabledAndAsksTheManageabilityClientNothing) {
  platform(0, 0, 0);
  GeneratePlatformDependencies();
  EXPECT_TRUE(has(dep::CONS | dep::ORVIX_DIS | dep::LAN | dep::OS_TYPE1));
  for (uint64_t bit : {dep::SOLV, dep::STD, dep::SMB, dep::CORP, dep::OS_TYPE0, dep::IPV4_LAN_HW, dep::IPV6_LAN_HW,
                       dep::WLAN_MAC_ADDR_AVAIL})
    EXPECT_FALSE(has(bit)) << std::hex << bit;
  EXPECT_TRUE(manageability->requests.empty());
}

TEST_F(Dependencies, EachCachedWordSetsItsBits) {
  // Capability: SKU bits 0, 2, 6, 8, 9, 17, 28, 29; enablement bits 2, 4, 10,
  // 31; a mobile platform.
  platform(0x30020345, 0x80000414, 0x1);
  GeneratePlatformDependencies();
  EXPECT_TRUE(has(dep::SOLV | dep::CORP | dep::Lumic | dep::H | dep::LP | dep::IPV6 | dep::Castine | dep::Bravik |
                  dep::INT_TOUCH | dep::VYQ | dep::NFC | dep::MOBILE_DEP | dep::OEM_ID_MSG));
  EXPECT_FALSE(has(dep::CONS));
  EXPECT_FALSE(has(dep::ORVIX_DIS));
  EXPECT_FALSE(has(dep::DESKTOP_DEP));
  EXPECT_FALSE(has(dep::STD));
  // A manageability SKU is asked about its interfaces.
  EXPECT_FALSE(manageability->requests.empty());
}

TEST_F(Dependencies, TheVectorIsBuiltOnceAlsoAfterAMissingInput) {
  base();
  start();
  EXPECT_NE(InitializePlatInfo(), 0);  // no update client: the cache stays empty
  EXPECT_EQ(GeneratePlatformDependencies(), 61);
  uint64_t first = gPlatformDependencies;
  EXPECT_EQ(first & (dep::CONS | dep::ORVIX_DIS), dep::CONS | dep::ORVIX_DIS);  // the words read as 0
  EXPECT_EQ(GeneratePlatformDependencies(), 0);
  EXPECT_EQ(gPlatformDependencies, first);
}

TEST_F(Dependencies, TheDesktopIsACorporatePlatformWithItsInterfaces) {
  build(sim::buildDesktop);
  start();
  ASSERT_EQ(InitializePlatInfo(), 0);
  EXPECT_EQ(GeneratePlatformDependencies(), 0);
  EXPECT_TRUE(has(dep::SOLV | dep::CORP | dep::DESKTOP_DEP | dep::IPV4_LAN_HW | dep::IPV6_LAN_HW | dep::LAN));
  EXPECT_TRUE(has(dep::EOM));  // status register 1 0x90000255 has bit 4 set
}

struct LpcCase {
  uint16_t id;
  uint64_t set;
  uint64_t clear;
};

class LpcIds : public Dependencies, public ::testing::WithParamInterface<LpcCase> {};

TEST_P(LpcIds, TheLpcDeviceIdSetsTheWorkstationBits) {
  platform(0, 0, 0, GetParam().id);
  GeneratePlatformDependencies();
  EXPECT_EQ(gPlatformDependencies & (GetParam().set | GetParam().clear), GetParam().set);
}

INSTANTIATE_TEST_SUITE_P(Chipsets, LpcIds,
                         ::testing::Values(LpcCase{0xA2D3, dep::QUELL_1SWS_DEP | dep::PESK_DEP, dep::QUELL_HEDT_DEP},
                                           LpcCase{0xA2D4, dep::QUELL_1SWS_DEP, dep::PESK_DEP | dep::QUELL_HEDT_DEP},
                                           LpcCase{0xA2D2, dep::QUELL_HEDT_DEP, dep::QUELL_1SWS_DEP | dep::PESK_DEP}),
                         [](const ::testing::TestParamInfo<LpcCase>& info) {
                           char name[16];
                           std::snprintf(name, sizeof name, "Lpc%04X", static_cast<unsigned>(info.param.id));
                           return std::string(name);
                         });

TEST(Eligibility, RequiredBitsMustBeSetAndExcludedOnesClear) {
  gPlatformDependencies = dep::CORP | dep::LAN | (1ull << 33);
  struct Case {
    uint64_t required, excluded;
    int status;
    bool eligible;
  } cases[] = {
      {0, 0, 0, true},
      {dep::CORP, dep::SMB, 0, true},
      {dep::CORP | dep::STD, 0, 0, false},
      {dep::CORP, dep::LAN, 0, false},
      {1ull << 33, 0, 0, true},  // the high half counts as the low one does
      {0, 1ull << 33, 0, false},
      {0x8000, 0x8000, 112, false},
  };
  for (const Case& c : cases) {
    // Start from the other answer, so each case shows the test wrote its own;
    // on an overlap the out is left as it was.
    bool eligible = c.status == 0 ? !c.eligible : c.eligible;
    EXPECT_EQ(CheckEligibility(c.required, c.excluded, &eligible), c.status) << std::hex << c.required;
    EXPECT_EQ(eligible, c.eligible) << std::hex << c.required << " " << c.excluded;
  }
  bool untouched = true;
  EXPECT_EQ(CheckEligibility(0x8000, 0x8000, &untouched), 112);
  EXPECT_TRUE(untouched);
}

TEST(DependencyNames, TheSetBitsAreJoinedInTheirOrder) {
  char text[256] = "old";
  EXPECT_EQ(GetPlatformDependencyStr(dep::EOM | dep::LAN, text, sizeof text), 0);
  EXPECT_STREQ(text, "EOM|LAN");
  EXPECT_EQ(GetPlatformDependencyStr(0, text, sizeof text), 0);
  EXPECT_STREQ(text, "");
  // The listing order is not the bit order: OEM_ID_MSG follows IPV6.
  EXPECT_EQ(GetPlatformDependencyStr(dep::OEM_ID_MSG | dep::IPV6 | dep::TREVL_DORVAN_DEP | dep::OS_TYPE1, text,
                                     sizeof text),
            0);
  EXPECT_STREQ(text, "IPV6|OEM_ID_MSG|TREVL_DORVAN_DEP");
  char small[6];
  EXPECT_EQ(GetPlatformDependencyStr(dep::EOM | dep::LAN, small, sizeof small), 2);
  EXPECT_EQ(GetPlatformDependencyStr(dep::EOM, nullptr, 8), 3);
}

}  // namespace
