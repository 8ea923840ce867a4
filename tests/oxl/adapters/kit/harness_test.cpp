// The harness tried on the one family module the real table holds today,
// the switch controller: its functions are found by dispatch and named,
// their open fails on the module's validity code and leaves nothing behind
// in any mode; and a
// fixture that leaks a mapping shows the tear-down catching it.
#include <gtest/gtest-spi.h>

#include "oxl/adapters/module0/gxn/gxn_device_ids.h"
#include "oxl/adapters/module6/swz_hw.h"
#include "oxl/device/oxl_dispatch.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/adapter_test.h"

namespace oxltest {
namespace {

constexpr OXL_STATUS kUnsupported = OxlCodeValue(OXL_CODE_UNSUPPORTED_DEVICE);
constexpr OXL_STATUS kInvalidModule = OxlCodeValue(OXL_CODE_INVALID_MODULE);
constexpr UINT32 kSwitchModule = 6;

sim::AdapterOptions switchController(UINT16 deviceId, UINT8 function) {
  sim::AdapterOptions o;
  o.deviceId = deviceId;
  o.function = function;
  return o;
}

class Harness : public AdapterModeTest {};

TEST_P(Harness, TheSwitchControllerIsDispatchedAndNamedAndItsOpenLeavesNothing) {
  const sim::AdapterFunction pf = add(switchController(SWZ_DEV_ID_PF, 0));
  const sim::AdapterFunction vf = add(switchController(SWZ_DEV_ID_VF, 1));
  // An id of the gigabit block that no row holds: no module takes it.
  sim::AdapterOptions unknownOptions = sim::gxnAdapter(GXN_LAST_DEVICE_ID);
  unknownOptions.bus = 0x11;
  const sim::AdapterFunction unknown = add(unknownOptions);
  ASSERT_EQ(startInMode(), 0u);
  struct Case {
    const sim::AdapterFunction* function;
    const char* name;   // NULL: no module names it
    OXL_STATUS opened;  // what the open answers
  };
  const Case cases[] = {
      {&pf, "Platform Switch Controller", kInvalidModule},
      {&vf, "Platform Switch Controller Virtual Function", kInvalidModule},
      {&unknown, nullptr, kUnsupported},
  };
  for (const Case& c : cases) {
    const OXL_DEVICE_LOCATION at = location(*c.function);
    UINT32 module = 0;
    ASSERT_EQ(OxlDoesAnyModuleSupportDevice(&at, &module), c.name != nullptr ? TRUE : FALSE);
    if (c.name != nullptr) {
      EXPECT_EQ(module, kSwitchModule);
      CHAR name[64] = "";
      UINT32 length = sizeof name;
      EXPECT_EQ(OxlModuleGetDeviceBrandingString(&at, name, &length, module), 0u);
      EXPECT_STREQ(name, c.name);
    }
    // Refused after the device layer took its record: the clean-up is what
    // the tear-down checks.
    OXL_STATUS status = 0;
    EXPECT_EQ(open(*c.function, 0, &status), nullptr);
    EXPECT_EQ(status, c.opened) << c.name;
  }
  EXPECT_TRUE(leftBehind().empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, Harness, OXL_ALL_MODES);

// Maps the function's register BAR and never unmaps it; its tear-down
// runs the harness's and expects exactly that mapping to be reported.
class LeakingFixture : public AdapterModeTest {
 protected:
  void SetUp() override {
    const sim::AdapterFunction f = add(sim::gxnAdapter());
    ASSERT_EQ(startInMode(), 0u);
    UINT32 length = 0x20000;
    ASSERT_EQ(OxlMmapAddress(&leaked_, f.registerBase, &length), 0u);
  }
  void TearDown() override {
    testing::TestPartResultArray failures;
    {
      testing::ScopedFakeTestPartResultReporter reporter(
          testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
      AdapterModeTest::TearDown();
    }
    ASSERT_EQ(failures.size(), 1);
    const std::string expected = GetParam() == Mode::Driver ? "driver mappings left behind: 1"
                                                            : "mappings of /dev/mem left behind: 1";
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find(expected), std::string::npos)
        << failures.GetTestPartResult(0).message();
  }
  void* leaked_ = nullptr;
};

TEST_P(LeakingFixture, TheTearDownCatchesAMappingLeftBehind) { EXPECT_NE(leaked_, nullptr); }

INSTANTIATE_TEST_SUITE_P(Modes, LeakingFixture, OXL_ALL_MODES);

}  // namespace
}  // namespace oxltest
