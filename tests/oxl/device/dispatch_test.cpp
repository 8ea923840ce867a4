// Module dispatch: the first module that accepts a device gets it, and only
// a module whose validity constant is its row's opens an adapter.
#include "oxl/adapters/module6/oxl_module6.h"
#include "oxl/adapters/module6/swz_hw.h"
#include "oxl/device/oxl_branding.h"
#include "oxl/device/oxl_dispatch.h"
#include "tests/oxl/device/device_test.h"

namespace oxltest {
namespace {

// No module takes the device, or the module number is out of range.
constexpr OXL_STATUS kUnsupported = OxlCodeValue(OXL_CODE_UNSUPPORTED_DEVICE);
// A module was found, but its validity constant is not the one in its row.
constexpr OXL_STATUS kNoSignature = OxlCodeValue(OXL_CODE_INVALID_MODULE);

// Modules 0 to 5 are test modules, whose answers a test can set and whose calls are counted. The
// switch controller on bus 2 belongs to the real module 6, so the tests can also see a module that
// accepts a device but cannot open it.
class Dispatch : public DeviceTest {
 protected:
  // The switch controller's physical and virtual functions on bus 2.
  void addSwitchController() {
    // Tests call this before they start the library, so that both functions are present from the
    // start.
    machine.addPci({0, 2, 0, 0}, OXL_PLATFORM_VENDOR_ID, SWZ_DEV_ID_PF);
    machine.addPci({0, 2, 0, 1}, OXL_PLATFORM_VENDOR_ID, SWZ_DEV_ID_VF);
  }
  static OXL_DEVICE_LOCATION switchPf() { return OxlPciLocation(0, 2, 0, 0); }
  static OXL_DEVICE_LOCATION switchVf() { return OxlPciLocation(0, 2, 0, 1); }
};

TEST_F(Dispatch, TheValidityTableLetsOnlyModulesZeroToFiveOpen) {
  // An absent module answers with constant 0. As no row of the table is 0, such a module can never
  // match.
  for (UINT32 row = 0; row < OXL_MODULE_COUNT; ++row) EXPECT_NE(Global_DeviceValidityTable[row], 0u) << row;
  EXPECT_NE(OXL_MODULE6_VALIDITY_CODE, Global_DeviceValidityTable[6]);
  for (UINT32 module = 6; module < OXL_MODULE_COUNT; ++module)
    EXPECT_NE(OxlModuleGetValidityCode(module), Global_DeviceValidityTable[module]) << module;
  EXPECT_EQ(OxlModuleGetValidityCode(0), Global_DeviceValidityTable[0]);
  // 10 is past the last module and answers as an absent one does.
  EXPECT_EQ(OxlModuleGetValidityCode(10), 0u);
  // Module 6 is active although its constant does not match: being active lets it name devices,
  // not open them.
  EXPECT_TRUE(OxlModuleIsActive(6));
  for (UINT32 module : {7u, 8u, 9u, 10u}) EXPECT_FALSE(OxlModuleIsActive(module)) << module;
}

TEST_F(Dispatch, TheFirstModuleThatAcceptsTheDeviceGetsIt) {
  addSwitchController();
  ASSERT_EQ(startDriverless(), 0u);
  OXL_DEVICE_LOCATION pf = switchPf();
  // A number no module has, so the test can tell whether the search wrote a result.
  UINT32 module = 99;
  EXPECT_TRUE(OxlDoesAnyModuleSupportDevice(&pf, &module));
  EXPECT_EQ(module, 6u);
  EXPECT_EQ(testModule(0).supportQueries, 1u);  // modules 0 to 5 were asked first
  EXPECT_EQ(testModule(5).supportQueries, 1u);

  // The later module is set up first to show that the module number decides, not the order of
  // these lines.
  testModule(2).supports = onBus(2);
  testModule(0).supports = onBus(2);
  EXPECT_TRUE(OxlDoesAnyModuleSupportDevice(&pf, &module));
  EXPECT_EQ(module, 0u);
  EXPECT_EQ(testModule(2).supportQueries, 1u);  // not asked once module 0 took it
  // A caller who needs only the yes or no may pass NULL for the number.
  EXPECT_TRUE(OxlDoesAnyModuleSupportDevice(&pf, nullptr));

  OXL_DEVICE_LOCATION nothing = OxlPciLocation(0, 0, 0, 0);
  module = 99;
  EXPECT_FALSE(OxlDoesAnyModuleSupportDevice(&nothing, &module));
  // A search that finds nothing leaves the caller's number alone.
  EXPECT_EQ(module, 99u);
}

TEST_F(Dispatch, ASwitchControllerIsNamedButNeverOpened) {
  addSwitchController();
  ASSERT_EQ(startDriverless(), 0u);
  OXL_ADAPTER_HANDLE handle = nullptr;
  // Module 6 does accept the device. The open fails at the validity constant, so the status is not
  // the one for an unsupported device.
  EXPECT_EQ(OxlInitializeAdapter(switchPf(), nullptr, &handle, 0), kNoSignature);
  EXPECT_EQ(handle, nullptr);
  CHAR name[64] = {};
  UINT32 length = sizeof name;
  OXL_DEVICE_LOCATION vf = switchVf();
  // Naming a device does not check the constant.
  EXPECT_EQ(OxlGetDeviceBrandingString(&vf, name, &length), 0u);
  EXPECT_STREQ(name, "Platform Switch Controller Virtual Function");
  EXPECT_FALSE(OxlIsAdaptersModuleValid(&vf));
}

// The module is chosen by its number here. Numbers 7 to 9 have a row but answer with constant 0,
// so they fail the comparison, while 10 has no row at all and gives the other status.
TEST_F(Dispatch, ModuleInitialisationChecksTheConstantAndTheNumber) {
  ASSERT_EQ(startDriverless(), 0u);
  OXL_DEVICE_LOCATION card = port(0);
  for (UINT32 module : {7u, 8u, 9u})
    EXPECT_EQ(OxlModuleInitializeAdapter(card, nullptr, nullptr, 0, module), kNoSignature) << module;
  EXPECT_EQ(OxlModuleInitializeAdapter(card, nullptr, nullptr, 0, 10), kUnsupported);
  // Once the constant matches, the module's own status is passed on unchanged.
  testModule(3).initStatus = 0xC86A1234;
  testModule(3).supports = onBus(1);
  EXPECT_EQ(OxlModuleInitializeAdapter(card, nullptr, nullptr, 0, 3), 0xC86A1234u);
  testModule(3).validityCode = 7;
  EXPECT_EQ(OxlModuleInitializeAdapter(card, nullptr, nullptr, 0, 3), kNoSignature);
  // Still the one call from before: with the wrong constant the module is not entered at all.
  EXPECT_EQ(testModule(3).initCalls.size(), 1u);
}

// The search for a valid module differs from the search for a supporting one, which ends at the
// first module that accepts. Here module 1 accepts the card with a wrong constant, and the search
// still goes on to find module 4.
TEST_F(Dispatch, AModuleWithAWrongConstantDoesNotEndTheValiditySearch) {
  ASSERT_EQ(startDriverless(), 0u);
  OXL_DEVICE_LOCATION card = port(0);
  testModule(1).supports = onBus(1);
  testModule(1).validityCode = 3;
  EXPECT_FALSE(OxlIsAdaptersModuleValid(&card));
  testModule(4).supports = onBus(1);
  EXPECT_TRUE(OxlIsAdaptersModuleValid(&card));
}

TEST_F(Dispatch, DeviceInformationScansAndBrandingGoByModule) {
  ASSERT_EQ(startDriverless(), 0u);
  OXL_DEVICE_LOCATION card = port(0);
  OXL_DEVICE device{};
  // No module takes the card yet.
  EXPECT_EQ(OxlModuleGetDeviceInformation(card, &device), kUnsupported);
  testModule(2).supports = onBus(1);
  testModule(2).deviceInformationStatus = 0xC86A4002;
  EXPECT_EQ(OxlModuleGetDeviceInformation(card, &device), 0xC86A4002u);

  UINT32 count = 0;
  EXPECT_EQ(OxlModuleScanForVirtualDevices(&card, &count), 0u);
  // Every module is asked to scan, although only module 2 accepts the card.
  for (UINT32 row = 0; row < kTestModuleRows; ++row) EXPECT_EQ(testModule(row).scans, 1u) << row;

  CHAR name[64] = {};
  UINT32 length = sizeof name;
  EXPECT_EQ(OxlModuleGetDeviceBrandingString(&card, name, &length, 2), 0u);
  EXPECT_STREQ(name, "Test Module Adapter");
  // The module is addressed by number, so module 6 is really asked and refuses a card that is not
  // its own.
  EXPECT_EQ(OxlModuleGetDeviceBrandingString(&card, name, &length, 6), kUnsupported);
  EXPECT_EQ(OxlModuleGetDeviceBrandingString(&card, name, &length, 10), kUnsupported);
}

// The entry points are called directly, without a machine or a module table. Each must refuse
// without touching the caller's results.
TEST(OxlModules, AnAbsentModuleSupportsNoDevice) {
  OXL_DEVICE_LOCATION location = OxlPciLocation(0, 1, 0, 0);
  {
    const OXL_MODULE_ENTRY_POINTS& module = OXL_ABSENT_MODULE;
    EXPECT_FALSE(module.IsActive());
    EXPECT_EQ(module.GetValidityCode(), 0u);
    EXPECT_FALSE(module.IsSupportedDevice(&location));
    UINT32 count = 3;
    // A scan that finds nothing is no failure, so the status is success and the count keeps its 3.
    EXPECT_EQ(module.ScanForVirtualDevices(&location, &count), 0u);
    EXPECT_EQ(count, 3u);
    CHAR name[8] = "x";
    UINT32 length = sizeof name;
    EXPECT_EQ(module.GetDeviceBrandingString(&location, name, &length), OxlCodeValue(OXL_CODE_UNSUPPORTED_DEVICE));
    EXPECT_STREQ(name, "x");
    EXPECT_EQ(module.InitializeAdapter(location, nullptr, nullptr, 0), OxlCodeValue(OXL_CODE_UNSUPPORTED_DEVICE));
    OXL_DEVICE device{};
    device.Signature = 0x5A;
    EXPECT_EQ(module.GetDeviceInformation(location, &device), OxlCodeValue(OXL_CODE_UNSUPPORTED_DEVICE));
    EXPECT_EQ(device.Signature, 0x5Au);
  }
}

// The OS layer's machine without a module table installed.
class NoModuleTable : public OxlTest {
 protected:
  // A virtual function's location that carries the number of its module, so no search by PCI
  // address is needed.
  static OXL_DEVICE_LOCATION vfOf(UINT16 module) {
    OXL_DEVICE_LOCATION vf{};
    vf.Vf.ReservedForSignature = OXL_DEVICE_SIGNATURE;
    vf.Vf.IsVirtualDevice = 1;
    vf.Vf.SupportedModule = module;
    return vf;
  }
};

// The modules are set up to accept the card but left out of the library, so every refusal in the
// first half comes from the missing table.
TEST_F(NoModuleTable, EveryModuleIsAbsentUntilATableIsInstalled) {
  resetTestModules();
  for (UINT32 row = 0; row < kTestModuleRows; ++row) {
    testModule(row).supports = onBus(1);
    // Each module gets its own status, which later shows which one answered. Module 3, for
    // example, gives 0xC86A4003.
    testModule(row).deviceInformationStatus = 0xC86A4000 + row;
  }
  ASSERT_EQ(startDriverless(), 0u);
  OXL_DEVICE_LOCATION card = OxlPciLocation(0, 1, 0, 0);
  for (UINT32 module = 0; module < OXL_MODULE_COUNT; ++module) {
    EXPECT_FALSE(OxlModuleIsActive(module)) << module;
    EXPECT_EQ(OxlModuleGetValidityCode(module), 0u) << module;
  }
  EXPECT_FALSE(OxlDoesAnyModuleSupportDevice(&card, nullptr));
  OXL_ADAPTER_HANDLE handle = nullptr;
  EXPECT_EQ(OxlInitializeAdapter(card, nullptr, &handle, 0), kUnsupported);
  OXL_DEVICE device{};
  EXPECT_EQ(OxlGetDeviceInformation(vfOf(3), &device), kUnsupported);
  // The search above ended without reaching the test modules.
  EXPECT_EQ(testModule(3).supportQueries, 0u);

  // Installed, the table also answers for the OS layer's VF records.
  installTestModules();
  // The table takes effect at once, without restarting the library.
  EXPECT_TRUE(OxlDoesAnyModuleSupportDevice(&card, nullptr));
  testModule(3).deviceInformation = [](OXL_DEVICE& d) { d.DeviceId = 0x0F03; };
  for (UINT16 module : {0, 3}) {
    OXL_DEVICE filled{};
    EXPECT_EQ(OxlGetDeviceInformation(vfOf(module), &filled), 0xC86A4000u + module) << module;
    // Only module 3 has a hook that writes the ID. Module 0 leaves the 0 of the empty structure.
    EXPECT_EQ(filled.DeviceId, module == 3 ? 0x0F03 : 0) << module;
  }
}

}  // namespace
}  // namespace oxltest
