// The chipset LAN brought up through the public API: every generation with
// its PHY opens with hardware initialisation, starts (device and PHY reset,
// the post-reset work, initialisation, link set-up), reports the partner's
// link and the NVM's station address, resets and is released.
#include <string>
#include <vector>

#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "tests/oxl/adapters/module0/chipset_test.h"

namespace oxltest {
namespace {

class ChipsetBringUp : public ChipsetModeTest {};

TEST_P(ChipsetBringUp, EveryGenerationStartsToTheLinkResetsAndReleases) {
  std::vector<sim::GxnDevice> devices;
  for (const ChipsetKind& kind : kChipsetKinds) devices.push_back(addGxn(chipsetOf(kind, devices.size())));
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(kChipsetKinds); ++i) {
    const ChipsetKind& kind = kChipsetKinds[i];
    // Each open with the driver scans the bus: one generation of each family there.
    if (hasDriver() && kind.type != gxn_qoxa && kind.type != gxn_qoxf) continue;
    SCOPED_TRACE(kind.what);
    const sim::GxnDevice& d = devices[i];
    OXL_ADAPTER_HANDLE handle = openChipset(d);
    ASSERT_NE(handle, nullptr);
    UINT32 id = 0;
    EXPECT_EQ(OxlGetPhyId(handle, &id), 0u);
    EXPECT_EQ(id, kind.phyId & ~0xFu);
    const unsigned resets = d.chipset->deviceResets;
    EXPECT_EQ(OxlStartAdapter(handle), 0u);
    EXPECT_TRUE(handle->AdapterInitialized);
    EXPECT_GT(d.chipset->deviceResets, resets);
    EXPECT_FALSE(d.swflag->set());  // the reset cleared it and every owner gave it back
    expectLinkUp(handle, OXL_SPEED_DUPLEX_1000_FULL);
    expectStationAddress(handle);
    // An NVM word through the shadow, committed into the other bank.
    gxn_hw* hw = hwOf(handle);
    UINT16 word = 0x0A5A;
    EXPECT_EQ(gxn_write_nvm(hw, 0x30, 1, &word), GXN_SUCCESS);
    EXPECT_EQ(gxn_update_nvm_checksum(hw), GXN_SUCCESS);
    EXPECT_EQ(d.chipset->validBank(), 1);
    EXPECT_EQ(d.chipset->bankWord(1, 0x30), 0x0A5A);
    EXPECT_EQ(gxn_validate_nvm_checksum(hw), GXN_SUCCESS);
    EXPECT_EQ(OxlResetAdapter(handle), 0u);
    expectLinkUp(handle, OXL_SPEED_DUPLEX_1000_FULL);
    EXPECT_EQ(release(handle), 0u);
    EXPECT_FALSE(d.swflag->set());
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ChipsetBringUp, GXN_DRIVER_AND_DRIVERLESS);

}  // namespace
}  // namespace oxltest
