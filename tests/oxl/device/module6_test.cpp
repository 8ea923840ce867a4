// Module 6, the switch controller, with its hardware layer and its fixed
// answers, and the empty modules 7 to 9.
#include "oxl/adapters/module6/oxl_module6.h"
#include "oxl/adapters/module6/oxl_swz_adapter.h"
#include "oxl/adapters/module6/swz_hw.h"
#include "oxl/adapters/module7/oxl_module7.h"
#include "oxl/adapters/module8/oxl_module8.h"
#include "oxl/adapters/module9/oxl_module9.h"
#include "oxl/device/oxl_link_mode.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/os/oxl_debug.h"
#include "tests/oxl/device/device_test.h"

namespace oxltest {
namespace {

constexpr OXL_STATUS kUnsupported = OxlCodeValue(OXL_CODE_UNSUPPORTED_DEVICE);

// The structure is value-initialised first, so the two ids are the one thing a test supplies and
// everything else it finds was put there by the call under test.
swz_hw withIds(UINT16 vendor, UINT16 device) {
  swz_hw hw{};
  hw.vendor_id = vendor;
  hw.device_id = device;
  return hw;
}

TEST(SwzHardware, TheMacTypeComesFromTheIds) {
  struct Case {
    UINT16 vendor;
    UINT16 device;
    int32_t result;
    swz_mac_type type;
  };
  // Vendor and device both have to match: an unknown device of the platform's vendor fails just as
  // a known device id under another vendor does.
  const Case cases[] = {
      {OXL_PLATFORM_VENDOR_ID, SWZ_DEV_ID_PF, 0, swz_mac_pf},
      {OXL_PLATFORM_VENDOR_ID, SWZ_DEV_ID_VF, 0, swz_mac_vf},
      {OXL_PLATFORM_VENDOR_ID, 0x1234, -1, swz_num_macs},  // the type is what it was
      {0x1234, SWZ_DEV_ID_PF, -1, swz_num_macs},
  };
  for (const Case& c : cases) {
    swz_hw hw = withIds(c.vendor, c.device);
    // Plants a marker type before the call. The failing rows expect to find it again, which proves
    // that a refused id leaves the field alone; the passing rows must see it replaced.
    hw.mac.type = swz_num_macs;
    EXPECT_EQ(swz_set_mac_type(&hw), c.result) << c.device;
    EXPECT_EQ(hw.mac.type, c.type) << c.device;
  }
}

TEST(SwzHardware, EachTypeGetsItsOperations) {
  swz_hw pf = withIds(OXL_PLATFORM_VENDOR_ID, SWZ_DEV_ID_PF);
  ASSERT_EQ(swz_init_shared_code(&pf), 0);
  EXPECT_EQ(pf.mac.ops.init_hw, swz_init_hw_pf);
  EXPECT_EQ(pf.mac.ops.start_hw, swz_start_hw_pf);
  EXPECT_EQ(pf.mac.ops.stop_hw, swz_stop_hw_pf);
  EXPECT_EQ(pf.mac.max_msix_vectors, 1);
  // Stores a fast link beforehand to show that the query overwrites all three fields: speed and
  // width become unknown and the payload falls from 2048 to 128.
  pf.bus = {swz_bus_speed_8000, swz_bus_width_pcie_x8, swz_bus_payload_2048};
  EXPECT_EQ(swz_get_bus_info(&pf), 0);
  EXPECT_EQ(pf.bus.speed, swz_bus_speed_unknown);
  EXPECT_EQ(pf.bus.width, swz_bus_width_unknown);
  EXPECT_EQ(pf.bus.payload, swz_bus_payload_128);

  swz_hw vf = withIds(OXL_PLATFORM_VENDOR_ID, SWZ_DEV_ID_VF);
  ASSERT_EQ(swz_init_shared_code(&vf), 0);
  // Stopping is also how the virtual function is initialised: both slots hold swz_stop_hw_vf,
  // while the physical function has a separate routine for each.
  EXPECT_EQ(vf.mac.ops.init_hw, swz_stop_hw_vf);
  EXPECT_EQ(vf.mac.ops.start_hw, swz_start_hw_vf);
  EXPECT_EQ(vf.mac.ops.stop_hw, swz_stop_hw_vf);

  swz_hw other{};
  EXPECT_EQ(swz_init_shared_code(&other), -1);
  EXPECT_EQ(swz_get_bus_info(&other), SWZ_NOT_IMPLEMENTED);
}

// Puts a physical and a virtual switch function on the simulated machine beside the card at port
// 0, so a test has two devices the module must claim and one it must refuse.
class Module6 : public DeviceTest {
 protected:
  // The functions are added before the library starts, so they are present from its first look at
  // the machine. A fatal failure here makes the test framework skip the test body.
  void SetUp() override {
    machine.addPci({0, 2, 0, 0}, OXL_PLATFORM_VENDOR_ID, SWZ_DEV_ID_PF);
    machine.addPci({0, 2, 0, 1}, OXL_PLATFORM_VENDOR_ID, SWZ_DEV_ID_VF);
    ASSERT_EQ(startDriverless(), 0u);
  }
  // The numbers repeat the addresses given to addPci in SetUp and have to change together with
  // them.
  OXL_DEVICE_LOCATION pf = OxlPciLocation(0, 2, 0, 0);
  OXL_DEVICE_LOCATION vf = OxlPciLocation(0, 2, 0, 1);
  OXL_DEVICE_LOCATION card = port(0);
};

TEST_F(Module6, ItSupportsAndNamesTheSwitchControllerOnly) {
  EXPECT_TRUE(OxlIsSupportedDeviceModule6(&pf));
  EXPECT_TRUE(OxlIsSupportedDeviceModule6(&vf));
  EXPECT_FALSE(OxlIsSupportedDeviceModule6(&card));
  EXPECT_FALSE(OxlIsSupportedDeviceModule6(nullptr));
  CHAR name[64];
  UINT32 length = sizeof name;
  ASSERT_EQ(OxlGetDeviceBrandingStringModule6(&pf, name, &length), 0u);
  EXPECT_STREQ(name, "Platform Switch Controller");
  EXPECT_EQ(OxlGetDeviceBrandingStringModule6(&card, name, &length), kUnsupported);

  PCI_DEVICE header{};
  // One header variable serves both functions, so each read is asserted: after a failed second
  // read the next check would still judge the physical function's ids.
  ASSERT_EQ(_OxlReadModuleDeviceHeader(&pf, &header), 0u);
  EXPECT_EQ(_OxlSwzGetMacTypeFromPci(&header), OXL_MAC_TYPE_SWZ_PF);
  ASSERT_EQ(_OxlReadModuleDeviceHeader(&vf, &header), 0u);
  EXPECT_EQ(_OxlSwzGetMacTypeFromPci(&header), OXL_MAC_TYPE_SWZ_VF);
  EXPECT_EQ(_OxlSwzGetMacTypeFromPci(nullptr), 0u);
}

TEST_F(Module6, ItsInitialisationFillsNoSlot) {
  OXL_ADAPTER_STRUCTURE record{};
  // The handle points at a record on the stack, which lets the test inspect directly what the
  // module wrote.
  OXL_ADAPTER_HANDLE handle = &record;
  EXPECT_EQ(OxlInitializeAdapterModule6(pf, nullptr, &handle, 0), 0u);
  const OXL_NDI_FUNCTION_TABLE empty{};
  // Compares the whole table byte by byte with an empty one, so a function placed in any slot
  // would show without naming the slots.
  EXPECT_EQ(std::memcmp(&record.NdiFunctions, &empty, sizeof empty), 0);
  EXPECT_EQ(OxlInitializeAdapterModule6(card, nullptr, &handle, 0), kUnsupported);
  EXPECT_TRUE(OxlIsActiveModule6());
  // Starts at 5 so that a scan which stored a result, even zero, would be noticed; success here
  // comes with the count left alone.
  UINT32 count = 5;
  EXPECT_EQ(OxlModuleScanForVirtualDevicesModule6(&pf, &count), 0u);
  EXPECT_EQ(count, 5u);
}

TEST_F(Module6, ItsHardwareLayerReportsThroughTheDebugLog) {
  OxlEnableDebugPrint(OXL_DEBUG_HARDWARE);
  swz_hw other = withIds(0x1234, SWZ_DEV_ID_VF);
  swz_set_mac_type(&other);
  swz_hw vf = withIds(OXL_PLATFORM_VENDOR_ID, SWZ_DEV_ID_VF);
  swz_set_mac_type(&vf);
  std::string log = driverLog();
  // The vendor id is printed in hexadecimal without a prefix, so 0x1234 appears as 1234.
  EXPECT_NE(log.find("swz_set_mac_type: Unsupported vendor id: 1234"), std::string::npos) << log;
  // The type is logged as a number, and the virtual function's is 2.
  EXPECT_NE(log.find("swz_set_mac_type: swz_set_mac_type found mac: 2, returns: 0"), std::string::npos) << log;
  EXPECT_EQ(log.find("Entering"), std::string::npos);  // entry lines have a mask of their own
}

TEST_F(Module6, ItsOperationsGiveFixedAnswers) {
  // This handle belongs to the card at port 0, not to a switch function; the operations are called
  // directly and not through its slots.
  OXL_ADAPTER_HANDLE handle = open(0);
  ASSERT_NE(handle, nullptr);
  UINT32 value = 0xAAAA;
  EXPECT_EQ(_OxlSwzReadMacRegister32(handle, 0x10, &value), 0u);
  EXPECT_EQ(value, 0xAAAAu);  // nothing written
  EXPECT_EQ(_OxlSwzStartAdapter(handle), 0u);
  EXPECT_EQ(_OxlSwzHasLinkChanged(handle), FALSE);
  EXPECT_EQ(_OxlSwzGetFifoSize(handle), 0u);
  EXPECT_EQ(_OxlSwzGetAdapterFamily(handle), 6u);
  EXPECT_EQ(_OxlSwzGetMsixMemorySize(handle), 0x8000u);
  EXPECT_EQ(_OxlSwzGetAdapterMsiXInterruptMask(handle), 0xFFFFFFFFu);
  // Starts from a mode other than the expected one, so NONE must have been written by the call.
  OXL_LOOPBACK_MODE loopback = OXL_LOOPBACK_MODE_MAC;
  EXPECT_EQ(_OxlSwzGetLoopbackMode(handle, &loopback), 0u);
  EXPECT_EQ(loopback, OXL_LOOPBACK_MODE_NONE);
  EXPECT_EQ(_OxlSwzGetLinkMode(handle), 0u);
  EXPECT_STREQ(OxlGetLinkModeString(0), "Unknown");

  EXPECT_EQ(_OxlSwzIsRscCapable(handle), FALSE);
  // The capability comes from the record's offload set. TSO is set along with RSC to show that the
  // one bit is tested and not the whole value.
  handle->OffloadInfo.SupportedOffload = OXL_OFFLOAD_RSC | OXL_OFFLOAD_TSO;
  EXPECT_EQ(_OxlSwzIsRscCapable(handle), TRUE);

  // An invented pointer that this test merely compares; the query hands it back and stores the
  // physical address through its second argument.
  handle->RegisterSet = reinterpret_cast<void*>(0x1000);
  handle->HardwarePhysicalAddress = 0xF7000000;
  OXL_PHYSICAL_ADDRESS physical = 1;
  EXPECT_EQ(_OxlSwzGetRegisterSetAddress(handle, &physical), reinterpret_cast<void*>(0x1000));
  EXPECT_EQ(physical, 0xF7000000u);
  EXPECT_EQ(OxlReleaseAdapter(handle), 0u);
  // Seeded again with 1, because after the release the query must both return null and write a
  // zero. The RSC answer turns FALSE too, although the bit was set above.
  physical = 1;
  EXPECT_EQ(_OxlSwzGetRegisterSetAddress(handle, &physical), nullptr);
  EXPECT_EQ(physical, 0u);
  EXPECT_EQ(_OxlSwzIsRscCapable(handle), FALSE);
}

TEST_F(Module6, TheEmptyModulesAcceptNothing) {
  // The entry points the three modules share, as plain function pointers, so one loop can hold
  // them all to the same behaviour.
  struct EmptyModule {
    BOOLEAN (*isActive)();
    UINT32 (*validity)();
    BOOLEAN (*isSupported)(const OXL_DEVICE_LOCATION*);
    OXL_STATUS (*branding)(const OXL_DEVICE_LOCATION*, CHAR*, UINT32*);
    OXL_STATUS (*initialize)(OXL_DEVICE_LOCATION, OXL_DEVICE*, OXL_ADAPTER_HANDLE*, UINT32);
    const ADAPTER_NAME_LOOKUP_TABLE_ENTRY* table;
  };
  const EmptyModule modules[] = {
      {OxlIsActiveModule7, OxlGetValidityCodeModule7, OxlIsSupportedDeviceModule7, OxlGetDeviceBrandingStringModule7,
       OxlInitializeAdapterModule7, Global_Module7AdapterLookupTable},
      {OxlIsActiveModule8, OxlGetValidityCodeModule8, OxlIsSupportedDeviceModule8, OxlGetDeviceBrandingStringModule8,
       OxlInitializeAdapterModule8, Global_Module8AdapterLookupTable},
      {OxlIsActiveModule9, OxlGetValidityCodeModule9, OxlIsSupportedDeviceModule9, OxlGetDeviceBrandingStringModule9,
       OxlInitializeAdapterModule9, Global_Module9AdapterLookupTable},
  };
  for (const EmptyModule& m : modules) {
    EXPECT_FALSE(m.isActive());
    EXPECT_EQ(m.validity(), 0u);
    EXPECT_FALSE(m.isSupported(&card));
    // The text is a marker: a refused branding call must leave the caller's buffer as it was.
    CHAR name[32] = "x";
    UINT32 length = sizeof name;
    EXPECT_EQ(m.branding(&card, name, &length), kUnsupported);
    EXPECT_STREQ(name, "x");
    // The device and handle pointers are null, so the refusal has to come before either is used.
    EXPECT_EQ(m.initialize(card, nullptr, nullptr, 0), kUnsupported);
    // The row for unknown devices is already the first, so no adapter name comes before it.
    EXPECT_STREQ(m.table[0].AdapterName, "Unknown Device");
  }
}

}  // namespace
}  // namespace oxltest
