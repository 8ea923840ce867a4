// Opening and releasing module 3's adapters in each library mode: the
// generations, the register paths, the init flags and what a failed open
// leaves behind.
#include "oxl/adapters/module3/oxl_module3.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "tests/oxl/adapters/module3/zorbe_test.h"

namespace oxltest {
namespace {

class Opens : public ZorbeModeTest {};

TEST_P(Opens, EachGenerationOpensReachesItsRegistersAndReleases) {
  struct Case {
    UINT16 id;
    OXL_MAC_TYPE type;
  };
  const Case cases[] = {{kQxa, OXL_MAC_TYPE_ZORBE_QXA},
                        {kQxb, OXL_MAC_TYPE_ZORBE_QXB},
                        {kQxc, OXL_MAC_TYPE_ZORBE_QXC},
                        {kQxd, OXL_MAC_TYPE_ZORBE_QXD}};
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) adapters.push_back(addZorbe(c.id));
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < adapters.size(); ++i) {
    adapters[i].model->registers.set(0x5010, 0x1234);
    OXL_STATUS status = 1;
    OXL_ADAPTER_HANDLE handle = open(adapters[i], 0, &status);
    ASSERT_EQ(status, 0u) << cases[i].id;
    EXPECT_EQ(OxlGetMacType(handle), cases[i].type);
    UINT32 value = 0;
    EXPECT_EQ(OxlReadMacRegister32(handle, 0x5010, &value), 0u);
    EXPECT_EQ(value, 0x1234u);
    EXPECT_EQ(release(handle), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, Opens, OXL_ALL_MODES);

}  // namespace
}  // namespace oxltest
