// Which devices module 0 takes, what it names them and which library MAC
// type it gives them, through dispatch and the open.
#include <cstring>

#include "oxl/adapters/module0/module0.h"
#include "oxl/adapters/oxl_module_table.h"
#include "oxl/device/oxl_branding.h"
#include "oxl/device/oxl_dispatch.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {
namespace {

// Checks device identity from two sides: simulated functions found by their PCI ids, and a
// hand-built virtual function location that has no device behind it. The id test adds its
// functions before the library starts, then asks by location whether a module takes each one and
// under what name. Only without the driver does it go on to open the adapter and compare the MAC
// type and device id. Each parameterized test runs once per mode of the suite instantiated below.
class Identity : public GxnModeTest {};

TEST_P(Identity, IdsGiveSupportNamesAndLibraryMacTypes) {
  struct Case {
    const char* what;
    UINT16 vendor;  // 0: the platform vendor
    UINT16 device;
    UINT16 subsystem;  // 0: the device id
    const char* name;  // NULL: no module takes it
    OXL_MAC_TYPE type;
  };
  // Where a named row builds its id with GxnDeviceId, the number before "Gigabit" is the second
  // argument plus one: index 6 of gxn_qapg_rev_3 gives "Qapg Rev 3 7".
  const Case cases[] = {
      {"oldest MAC", 0, GxnDeviceId(gxn_qapc, 0), 0, "Qapc 1 Gigabit Controller", 1},
      {"qapd", 0, GxnDeviceId(gxn_qapd, 1), 0, "Qapd 2 Gigabit Controller", 3},
      {"qapg rev 3 shares qapf's number", 0, GxnDeviceId(gxn_qapg_rev_3, 6), 0, "Qapg Rev 3 7 Gigabit Controller", 8},
      {"qome", 0, GxnDeviceId(gxn_qome, 0), 0, "Qome 1 Gigabit Controller", 31},
      {"qoxf", 0, GxnDeviceId(gxn_qoxf, 3), 0, "Qoxf 4 Gigabit Controller", 55},
      {"a board of ours", 0, GxnDeviceId(gxn_qeba, 1), 0x0002, "Qeba 2 Gigabit Server Adapter", 60},
      {"qebb", 0, GxnDeviceId(gxn_qebb, 0), 0, "Qebb 1 Gigabit Controller", 62},
      {"qebb VF", 0, GXN_VF_DEVICE_IDS[1], 0, "Qebb Gigabit Virtual Function", 63},
      {"qebd VF shares qebe's number", 0, GXN_VF_DEVICE_IDS[2], 0, "Qebd Gigabit Virtual Function", 67},
      {"qebg", 0, GxnDeviceId(gxn_qebg, 2), 0, "Qebg 3 Gigabit Controller", 69},
      {"alias of a qoxb", 0, GXN_DEV_ID_ALIAS_OF_QOXB, 0, "Qoxb Gigabit Controller, Mobile", 51},
      {"alias of a qeba", 0, GXN_DEV_ID_ALIAS_OF_QEBA, 0, "Qeba Gigabit Controller, Embedded", 60},
      {"unknown id of the block", 0, GXN_LAST_DEVICE_ID, 0, nullptr, 0},
      {"another vendor", 0x1AB5, GxnDeviceId(gxn_qeba, 0), 0, nullptr, 0},
  };
  std::vector<sim::GxnDevice> devices;
  for (const Case& c : cases) {
    // The running index gives each function its own place on the bus and keeps devices[i] paired
    // with cases[i], which the checking loop relies on.
    sim::GxnOptions o = gxnAt(devices.size(), 0);
    o.deviceId = c.device;
    o.vendorId = c.vendor;
    sim::GxnDevice d = addGxn(o);
    // Offset 0x2C of PCI configuration space holds the subsystem vendor in the low half and the
    // subsystem id in the high half, so 0x0002 is written as 0x00021AB4.
    if (c.subsystem != 0) d.adapter.function->set32(0x2C, static_cast<UINT32>(c.subsystem) << 16 | 0x1AB4);
    devices.push_back(d);
  }
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const OXL_DEVICE_LOCATION at = locationOf(devices[i]);
    // Starts at a value no row expects, so the later check for 0 proves that dispatch wrote the
    // module number.
    UINT32 module = 9;
    ASSERT_EQ(OxlDoesAnyModuleSupportDevice(&at, &module), c.name != nullptr ? TRUE : FALSE);
    if (c.name == nullptr) {
      // The preset text shows that a refused device leaves the caller's buffer untouched.
      CHAR name[64] = "x";
      UINT32 length = sizeof name;
      EXPECT_EQ(OxlGetDeviceBrandingStringModule0(&at, name, &length), OxlCodeValue(OXL_CODE_UNSUPPORTED_DEVICE));
      EXPECT_STREQ(name, "x");
      continue;
    }
    EXPECT_EQ(module, 0u);
    CHAR name[64] = "";
    // Goes in as the buffer's capacity, 64, and comes back as the name's length without the
    // terminator, 25 for "Qebb 1 Gigabit Controller".
    UINT32 length = sizeof name;
    EXPECT_EQ(OxlGetDeviceBrandingString(&at, name, &length), 0u);
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(length, std::strlen(c.name));
    if (hasDriver()) continue;  // the opens through the driver are the lifecycle tests'
    OXL_ADAPTER_HANDLE handle = openGxn(devices[i]);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(OxlGetMacType(handle), c.type);
    // The two alias ids are replaced during the open by the id of the part they stand for; the
    // other rows keep the id they were found with.
    EXPECT_EQ(hwOf(handle)->device_id, c.device == GXN_DEV_ID_ALIAS_OF_QOXB   ? GXN_DEV_ID_QOXB_ALIAS
                                       : c.device == GXN_DEV_ID_ALIAS_OF_QEBA ? GXN_DEV_ID_QEBA_ALIAS
                                                                              : c.device);
    EXPECT_EQ(release(handle), 0u);
  }
}

TEST_P(Identity, ALibraryMadeVirtualFunctionIsTakenByItsModuleNumberAlone) {
  ASSERT_EQ(startInMode(), 0u);
  // Zero-initialised, so SupportedModule starts as 0 and names module 0 until the test changes it
  // to 3.
  OXL_DEVICE_LOCATION vf{};
  vf.Vf.ReservedForSignature = OXL_DEVICE_SIGNATURE;
  vf.Vf.IsVirtualDevice = 1;
  // Counted after the start, so an equal count later means both answers came from the location
  // record without a driver request.
  const uint64_t requests = driver.totalRequests();
  EXPECT_TRUE(OxlIsSupportedDeviceModule0(&vf));
  vf.Vf.SupportedModule = 3;
  EXPECT_FALSE(OxlIsSupportedDeviceModule0(&vf));
  EXPECT_EQ(driver.totalRequests(), requests);
  EXPECT_FALSE(OxlIsSupportedDeviceModule0(nullptr));
}

INSTANTIATE_TEST_SUITE_P(Modes, Identity, GXN_DRIVER_AND_DRIVERLESS);

// No fixture starts the library here, so the modules are installed by hand before dispatch is
// asked. The lookup table must end in its "Unknown Device" row.
TEST(Module0, AnswersDispatchAsAnActiveModuleWithItsRowsValidityCode) {
  OxlInstallAdapterModules();
  EXPECT_TRUE(OxlModuleIsActive(0));
  EXPECT_EQ(OxlModuleGetValidityCode(0), Global_DeviceValidityTable[0]);
  EXPECT_STREQ(Global_Module0AdapterLookupTable[OXL_MODULE0_BRANDING_ROWS - 1].AdapterName, "Unknown Device");
}

}  // namespace
}  // namespace oxltest
