// The oldest MAC's revision 2 through the driver, where configuration
// writes land: memory-write-and-invalidate switched off around the reset
// and the receive-address table and back on only where the command word
// had it; and the station address read that stops at a failed word.
#include <cstring>
#include <vector>

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_nvm.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "tests/oxl/adapters/module0/legacy_test.h"

namespace oxltest {
namespace {

constexpr uint32_t kCommand = 0x04;
constexpr UINT16 kMwi = 0x0010;
constexpr UINT16 kMemoryAndMaster = 0x0006;

class QapcRevision : public GxnModeTest {};

TEST_P(QapcRevision, RevisionTwoSwitchesWriteAndInvalidateOffAroundResetAndAddressTable) {
  struct Case {
    const char* what;
    uint8_t revision;
    UINT16 command;              // as the function starts
    std::vector<UINT16> writes;  // to the command register from the start on
  };
  const Case cases[] = {
      {"revision 2 with MWI: off and on again around the reset, then the table", 2, kMemoryAndMaster | kMwi,
       {kMemoryAndMaster, kMemoryAndMaster | kMwi, kMemoryAndMaster, kMemoryAndMaster | kMwi}},
      {"revision 2 without MWI: off twice, never on", 2, kMemoryAndMaster, {kMemoryAndMaster, kMemoryAndMaster}},
      {"revision 1: the command register left alone", 1, kMemoryAndMaster | kMwi, {}},
  };
  std::vector<sim::GxnDevice> devices;
  for (const Case& c : cases) {
    sim::GxnOptions o = legacyOf(gxn_qapc, 0, true);
    const sim::GxnOptions placed = gxnAt(devices.size(), gxn_qapc);
    o.bus = placed.bus;
    o.function = placed.function;
    o.revision = c.revision;
    devices.push_back(addGxn(o));
    devices.back().adapter.function->set16(kCommand, c.command);
  }
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    sim::PciFunction& f = *devices[i].adapter.function;
    OXL_ADAPTER_HANDLE h = openGxn(devices[i], kLegacyHardwareInit);
    ASSERT_NE(h, nullptr);
    std::vector<UINT16> writes;
    f.onWrite(kCommand, [&writes](uint32_t value, uint32_t mask) {
      if (mask & 0xFFFF) writes.push_back(static_cast<UINT16>(value));
    });
    EXPECT_EQ(OxlStartAdapter(h), 0u);
    EXPECT_EQ(writes, c.writes);
    // Every other bit as the command word had it: the function still decodes and masters.
    EXPECT_EQ(f.get32(kCommand) & 0xFFFF, c.command);
    expectLinkUp(h, OXL_SPEED_DUPLEX_1000_FULL);
    EXPECT_EQ(release(h), 0u);
    f.onWrite(kCommand, [](uint32_t, uint32_t) {});
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, QapcRevision, testing::Values(oxltest::Mode::Driver), oxltest::modeName);

// ---- The station address

int32_t failWordOne(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  if (offset == 1) return GXN_ERR_NVM;
  return gxn_read_nvm_microwire(hw, offset, words, data);
}

class QapcAddress : public LegacyTest {};

TEST_F(QapcAddress, AFailedWordOneKeepsTheFirstTwoBytesAndLeavesTheAddressAlone) {
  gxn_hw* hw = openLegacy(legacyOf(gxn_qapc, 0, true));
  ASSERT_NE(hw, nullptr);
  const UINT8 before[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  std::memcpy(hw->mac.addr, before, sizeof before);
  std::memset(hw->mac.perm_addr, 0xEE, sizeof hw->mac.perm_addr);
  hw->nvm.ops.read = failWordOne;
  EXPECT_NE(gxn_read_mac_addr(hw), 0);
  const UINT8 perm[6] = {0x00, 0x1B, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(std::memcmp(hw->mac.perm_addr, perm, sizeof perm), 0);
  EXPECT_EQ(std::memcmp(hw->mac.addr, before, sizeof before), 0);
}

}  // namespace
}  // namespace oxltest
