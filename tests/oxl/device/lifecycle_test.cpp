// Opening and releasing adapters: the record an open fills, the handle
// array, the refusals before anything is taken and the clean-up of a failed
// open.
#include <cstring>
#include <tuple>

#include "oxl/device/oxl_forwarders.h"
#include "oxl/os/oxl_driver.h"
#include "oxl/os/oxl_pci.h"
#include "tests/oxl/device/device_test.h"

namespace oxltest {
namespace {

// Exercises opening and releasing adapters on a simulated machine, both with the helper driver and
// without it. A test starts the library, sets up the test module that supports the card, opens a
// port by its location and then compares four things: the returned record, the Global_OxlAdapters
// array, the calls the module recorded and the driver's live allocations. Each test that opens an
// adapter also releases it, since the array is shared by all adapters. The TEST_P cases run under
// OXL_DEVICE_MODES, the TEST_F cases choose their own start, and the key test works on a bare
// record without any start.
constexpr UINT16 kVendor = 0x1AB4;  // the card of the simulated platform
constexpr UINT16 kCardDevice = 0x7A01;

// Adds the result of each comparison as 0 or 1, so 128 open adapters give 128 and an empty array
// gives 0. The failure tests use it to show that a refused open keeps no entry.
size_t openEntries() {
  size_t n = 0;
  for (OXL_ADAPTER_HANDLE entry : Global_OxlAdapters) n += entry != nullptr;
  return n;
}

// TEST_F needs a plain fixture and TEST_P a parameterized one: cases that must hold in each mode
// go to LifecycleInMode, cases that depend on one particular start go here.
class Lifecycle : public DeviceTest {};
class LifecycleInMode : public DeviceModeTest {};

TEST_P(LifecycleInMode, AnAdapterOpensIntoTheFirstEntryAndReleasesWhateverItsModuleAnswers) {
  ASSERT_EQ(startInMode(), 0u);
  cardModule().fill = [](OXL_ADAPTER_STRUCTURE& record) { fillSlot(record.NdiFunctions, 1); };
  setSlotAnswer(1, 0xDEAD);  // the module's release fails
  // Taken after the start, so what the start itself allocated is part of the baseline and only the
  // open's own allocations have to go back.
  size_t before = driver.liveAllocations();
  // Begins at a non-zero value, so the zero checked after the open cannot be a leftover.
  OXL_STATUS status = 1;
  OXL_ADAPTER_HANDLE handle = open(1, 0x00000005, &status);
  ASSERT_EQ(status, 0u);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(Global_OxlAdapters[0], handle);

  EXPECT_EQ(handle->InitFlags, 0x00000005u);
  EXPECT_EQ(handle->VendorInfo.Vendor, kVendor);
  EXPECT_EQ(handle->VendorInfo.Device, kCardDevice);
  EXPECT_EQ(handle->VendorInfo.SubVendor, kVendor);
  EXPECT_EQ(handle->VendorInfo.SubDevice, kCardDevice);
  EXPECT_EQ(handle->VendorInfo.Revision, 1);
  // Until a caller asks for something the link settings request nothing: auto-negotiation is off,
  // and the speed and loopback fields hold their invalid values.
  EXPECT_EQ(handle->LinkSettings.Size, 28u);
  EXPECT_EQ(handle->LinkSettings.AutoNegEnabled, FALSE);
  EXPECT_EQ(handle->LinkSettings.AutoNegAdvertisedSpeedDuplex, OXL_SPEED_DUPLEX_INVALID);
  EXPECT_EQ(handle->LinkSettings.AutoNegAdvertisedFlowControl, OXL_FLOW_CONTROL_NONE);
  EXPECT_EQ(handle->LinkSettings.ForcedSpeedDuplex, OXL_SPEED_DUPLEX_INVALID);
  EXPECT_EQ(handle->LinkSettings.LoopbackMode, OXL_LOOPBACK_MODE_INVALID);
  EXPECT_EQ(OxlSlotIdOf(handle->DeviceLocation), OxlSlotIdOf(port(1)));
  EXPECT_NE(handle->Private, nullptr);
  EXPECT_NE(handle->OsDeviceDetails, nullptr);
  EXPECT_EQ(handle->AdapterInitialized, TRUE);

  const TestModule& module = testModule(0);
  ASSERT_EQ(module.initCalls.size(), 1u);
  // The module works on the very record the caller gets as its handle, not on a copy.
  EXPECT_EQ(module.initCalls[0].record, handle);
  EXPECT_EQ(module.initCalls[0].initFlags, 0x00000005u);
  ASSERT_TRUE(OxlIsDeviceAOxlDevice(module.initCalls[0].device));
  EXPECT_EQ(module.initCalls[0].device->DeviceId, kCardDevice);

  // Zero although slot 1 answers 0xDEAD: the module is called, but its failure neither reaches the
  // caller nor stops the clean-up checked below.
  EXPECT_EQ(OxlReleaseAdapter(handle), 0u);
  EXPECT_NE(lastCallOf(1), nullptr);
  EXPECT_EQ(openEntries(), 0u);
  EXPECT_EQ(driver.liveAllocations(), before);
  // The handle is stale from here on. With its entry gone, stopping it and releasing it a second
  // time are both refused.
  EXPECT_EQ(OxlStopAdapter(handle), OxlCodeValue(OXL_CODE_INVALID_ADAPTER_HANDLE));
  EXPECT_EQ(OxlReleaseAdapter(handle), OxlCodeValue(OXL_CODE_INVALID_ADAPTER_HANDLE));
}

TEST_F(Lifecycle, The129thOpenFindsNoEntryAndAReleaseFreesTheLowest) {
  ASSERT_EQ(startDriverless(), 0u);  // the sysfs listing keeps the 130 opens short
  std::vector<OXL_ADAPTER_HANDLE> handles;
  // The same port is opened 128 times, so entries are taken per open and not per device.
  for (int i = 0; i < 128; ++i) {
    OXL_ADAPTER_HANDLE handle = open(0);
    ASSERT_NE(handle, nullptr) << i;
    handles.push_back(handle);
  }
  OXL_STATUS status = 0;
  // A non-null start value shows that a failed open overwrites the caller's handle with null.
  OXL_ADAPTER_HANDLE extra = reinterpret_cast<OXL_ADAPTER_HANDLE>(1);
  status = OxlInitializeAdapter(port(0), nullptr, &extra, 0);
  EXPECT_EQ(status, OxlCodeValue(OXL_CODE_ADAPTER_INIT_FAILED));
  EXPECT_EQ(extra, nullptr);
  // Still 128: without a free entry the open fails before the module is asked to initialize.
  EXPECT_EQ(testModule(0).initCalls.size(), 128u);

  // Entries 5 and 9 are both free when the next open comes. It has to land in 5, although 9 was
  // released last.
  ASSERT_EQ(OxlReleaseAdapter(handles[5]), 0u);
  ASSERT_EQ(OxlReleaseAdapter(handles[9]), 0u);
  OXL_ADAPTER_HANDLE again = open(0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Global_OxlAdapters[5], again);
  // Walks the array and not the vector, because handles[5] and handles[9] are stale. Entry 5 now
  // holds the new adapter and entry 9 is null, so 127 adapters are released.
  for (OXL_ADAPTER_HANDLE entry : Global_OxlAdapters)
    if (entry != nullptr) {
      EXPECT_EQ(OxlReleaseAdapter(entry), 0u);
    }
}

TEST_F(Lifecycle, RefusalsComeBeforeAnythingIsTaken) {
  ASSERT_EQ(startDriverless(), 0u);
  cardModule();
  // Without a place to store the handle the answer is the plain value 1, not one of the library's
  // codes.
  EXPECT_EQ(OxlInitializeAdapter(port(0), nullptr, nullptr, 0), 1u);
  OXL_ADAPTER_HANDLE handle = nullptr;
  // The in-use mark is kept by the helper driver, so asking for it after a driverless start fails
  // as a missing driver connection.
  EXPECT_EQ(OxlInitializeAdapter(port(0), nullptr, &handle, OXL_INIT_FLAG_DRIVER_IN_USE),
            OxlCodeValue(OXL_CODE_DRIVER_CONNECTION_FAILED));
  // The host bridge is no module's.
  EXPECT_EQ(OxlInitializeAdapter(OxlPciLocation(0, 0, 0, 0), nullptr, &handle, 0),
            OxlCodeValue(OXL_CODE_UNSUPPORTED_DEVICE));
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(openEntries(), 0u);
  EXPECT_TRUE(testModule(0).initCalls.empty());
}

TEST_P(LifecycleInMode, AFailedModuleOrValidityCheckLeavesNothingBehind) {
  ASSERT_EQ(startInMode(), 0u);
  size_t before = driver.liveAllocations();
  // The module's own status has to reach the caller unchanged, and all that the open took before
  // the call has to go back.
  cardModule().initStatus = 0xC86A2002;
  OXL_STATUS status = 0;
  EXPECT_EQ(open(1, 0, &status), nullptr);
  EXPECT_EQ(status, 0xC86A2002u);
  EXPECT_EQ(openEntries(), 0u);
  EXPECT_EQ(driver.liveAllocations(), before);

  cardModule().initStatus = OXL_SUCCESS;
  // The module would now succeed, so only the changed validity code can make this open fail.
  testModule(0).validityCode = 0x12345678;
  EXPECT_EQ(open(1, 0, &status), nullptr);
  EXPECT_EQ(status, OxlCodeValue(OXL_CODE_INVALID_MODULE));
  EXPECT_EQ(testModule(0).initCalls.size(), 1u);  // only the first open reached the module
  EXPECT_EQ(openEntries(), 0u);
  EXPECT_EQ(driver.liveAllocations(), before);
}

TEST_F(Lifecycle, ADeviceInUseIsRefusedByTheLinuxSetUp) {
  ASSERT_EQ(startWithDriver(), 0u);
  // Sets the mark in the driver before any open, so the open meets a port that is already held.
  driver.setInUse(portAddress(1), true);
  size_t before = driver.liveAllocations();
  OXL_STATUS status = 0;
  EXPECT_EQ(open(1, OXL_INIT_FLAG_DRIVER_IN_USE, &status), nullptr);
  EXPECT_EQ(status, OxlCodeValue(OXL_CODE_ADAPTER_IN_USE));
  EXPECT_EQ(openEntries(), 0u);
  EXPECT_EQ(driver.liveAllocations(), before);
  EXPECT_TRUE(testModule(0).initCalls.empty());
}

// A virtual function of port 0, as its parent's module describes it.
OXL_DEVICE_LOCATION virtualFunction() {
  // Zeroed first, so the fields not set below are 0. SupportedModule names module 0, the one the
  // next test sets up, and IsVirtualDevice is the field its supports function looks at.
  OXL_DEVICE_LOCATION vf{};
  vf.Vf.SlotId.Bus = 1;
  vf.Vf.SlotId.Device = 0x10;
  vf.Vf.ReservedForSignature = OXL_DEVICE_SIGNATURE;
  vf.Vf.SupportedModule = 0;
  vf.Vf.IsVirtualDevice = 1;
  return vf;
}

TEST_F(Lifecycle, AVirtualFunctionIsNotTakenFromTheOsButKeepsTheCallersFlags) {
  ASSERT_EQ(startWithDriver(), 0u);
  TestModule& module = testModule(0);
  module.supports = [](const OXL_DEVICE_LOCATION& l) { return l.Vf.IsVirtualDevice == 1; };
  // The module supplies the ids itself. 0x7A0F differs from the card's 0x7A01, so finding it in
  // the record proves that the ids came from here.
  module.deviceInformation = [](OXL_DEVICE& device) {
    device.VendorId = kVendor;
    device.DeviceId = 0x7A0F;
  };
  // Request 3 claims resources and request 8 only reports them. The start may have sent some of
  // either, so the test compares with this count and not with zero.
  uint64_t claims = driver.requests(0x804, 3) + driver.requests(0x804, 8);
  OXL_ADAPTER_HANDLE handle = nullptr;
  ASSERT_EQ(OxlInitializeAdapter(virtualFunction(), nullptr, &handle, OXL_INIT_FLAG_TAKE_FROM_OS), 0u);
  EXPECT_EQ(handle->InitFlags, OXL_INIT_FLAG_TAKE_FROM_OS);
  // The record keeps the flag the caller gave, while the module is handed 0.
  EXPECT_EQ(module.initCalls.at(0).initFlags, 0u);
  EXPECT_EQ(handle->VendorInfo.Device, 0x7A0F);
  EXPECT_EQ(driver.requests(0x804, 2), 0u);  // no in-use mark
  EXPECT_EQ(driver.requests(0x804, 3) + driver.requests(0x804, 8), claims);
  EXPECT_EQ(OxlReleaseAdapter(handle), 0u);
  // Nothing was claimed or taken down at the open, so the release has nothing to give back.
  EXPECT_TRUE(driver.releases.empty());
  EXPECT_TRUE(interfaces.log.empty());
}

TEST_F(Lifecycle, AHeaderGivesTheRecordNoneGivesAndASignedRecordIsFilled) {
  ASSERT_EQ(startDriverless(), 0u);
  cardModule();
  PCI_DEVICE header{};
  ASSERT_EQ(OxlGetPciDeviceInformation(port(1), &header, 16), 0u);
  OXL_ADAPTER_HANDLE fromHeader = nullptr;
  ASSERT_EQ(OxlInitializeAdapter(port(1), &header, &fromHeader, 0), 0u);
  OXL_ADAPTER_HANDLE fromNothing = open(1);
  ASSERT_NE(fromNothing, nullptr);
  // Field by field: the record's padding byte holds whatever the copy left.
  auto ids = [](const OXL_ADAPTER_VENDOR_INFO& v) {
    return std::tuple(v.Vendor, v.Device, v.SubVendor, v.SubDevice, v.Revision);
  };
  EXPECT_EQ(ids(fromHeader->VendorInfo), ids(fromNothing->VendorInfo));
  EXPECT_EQ(fromHeader->VendorInfo.Device, header.DeviceId);
  // A plain header is not handed on: the module gets a different device record. The signed record
  // further down is passed by its own address.
  EXPECT_NE(testModule(0).initCalls[0].device, reinterpret_cast<OXL_DEVICE*>(&header));

  OXL_DEVICE device{};
  ASSERT_EQ(OxlGetDeviceInformation(port(1), &device), 0u);
  // Cleared so that the address read after the open must have been written by the set-up.
  device.IoResource[0].MemoryAddress = 0;
  OXL_ADAPTER_HANDLE fromRecord = nullptr;
  ASSERT_EQ(OxlInitializeAdapter(port(1), &device, &fromRecord, 0), 0u);
  EXPECT_EQ(testModule(0).initCalls.back().device, &device);
  UINT64 filled = device.IoResource[0].MemoryAddress;  // the set-up filled the resources
  EXPECT_EQ(filled, 0xF7020000u);
  // All three adapters were open on port 1 at the same time, and each is released on its own.
  for (OXL_ADAPTER_HANDLE h : {fromHeader, fromNothing, fromRecord}) EXPECT_EQ(OxlReleaseAdapter(h), 0u);
}

TEST_F(Lifecycle, SupportQueriesAskTheModules) {
  ASSERT_EQ(startDriverless(), 0u);
  cardModule();
  OXL_DEVICE_LOCATION card = port(0);
  OXL_DEVICE_LOCATION bridge = OxlPciLocation(0, 0, 0x1C, 0);
  EXPECT_TRUE(OxlIsSupportedDeviceLocation(&card));
  EXPECT_FALSE(OxlIsSupportedDeviceLocation(&bridge));
  EXPECT_FALSE(OxlIsSupportedDeviceLocation(nullptr));
  // The family is the index of the module that accepts the location, so 0 is a hit here and
  // 0xFFFFFFFF means that no module does.
  EXPECT_EQ(OxlGetDeviceFamily(&card), 0u);
  EXPECT_EQ(OxlGetDeviceFamily(&bridge), 0xFFFFFFFFu);
  EXPECT_EQ(OxlGetDeviceFamily(nullptr), 0xFFFFFFFFu);
  // Moves the card from module 0 to module 4, and the answer has to follow.
  testModule(0).supports = nullptr;
  testModule(4).supports = onBus(1);
  EXPECT_EQ(OxlGetDeviceFamily(&card), 4u);

  PCI_DEVICE header{};
  ASSERT_EQ(OxlGetPciDeviceInformation(card, &header, 16), 0u);
  // A header carries ids but no bus address, so the answer rests on a scanned device with the same
  // ids.
  EXPECT_TRUE(OxlIsSupportedDevice(&header));
  header.DeviceId = 0x1111;  // no scanned device has these ids
  EXPECT_FALSE(OxlIsSupportedDevice(&header));
  EXPECT_FALSE(OxlIsSupportedDevice(nullptr));
}

TEST_F(Lifecycle, AnAdapterCanGiveUpItsInUseMarkBeforeItsRelease) {
  ASSERT_EQ(startWithDriver(), 0u);
  OXL_ADAPTER_HANDLE handle = open(1, OXL_INIT_FLAG_DRIVER_IN_USE);
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(driver.inUse(portAddress(1)));
  EXPECT_EQ(OxlMarkAdapterNotInUse(handle), 0u);
  EXPECT_FALSE(driver.inUse(portAddress(1)));
  uint64_t marks = driver.requests(0x804, 2);
  EXPECT_EQ(OxlReleaseAdapter(handle), 0u);
  EXPECT_EQ(driver.requests(0x804, 2), marks);  // the release does not drop it again
  EXPECT_EQ(OxlMarkAdapterNotInUse(handle), OxlCodeValue(OXL_CODE_INVALID_ADAPTER_HANDLE));
}

TEST(AdapterKeys, AreWipedFromTheRecord) {
  OXL_ADAPTER_STRUCTURE record{};
  // Two different non-zero patterns, so bytes the wipe missed cannot pass for zero. AppContext
  // lies outside both blocks and shows that the wipe stays within them.
  std::memset(&record.MacSecInfo, 0xA5, sizeof record.MacSecInfo);
  std::memset(&record.IpSecInfo, 0x5A, sizeof record.IpSecInfo);
  record.AppContext = &record;
  _OxlWipeAdapterKeys(&record);
  const OXL_MACSEC_INFO zeroMacSec{};
  const OXL_IPSEC_INFO zeroIpSec{};
  // Compares whole structures byte by byte, so clearing just some of their fields would not be
  // enough.
  EXPECT_EQ(std::memcmp(&record.MacSecInfo, &zeroMacSec, sizeof zeroMacSec), 0);
  EXPECT_EQ(std::memcmp(&record.IpSecInfo, &zeroIpSec, sizeof zeroIpSec), 0);
  EXPECT_EQ(record.AppContext, &record);
}

// Supplies the modes for the TEST_P cases, which have no parameters to run with otherwise.
INSTANTIATE_TEST_SUITE_P(Modes, LifecycleInMode, OXL_DEVICE_MODES);

}  // namespace
}  // namespace oxltest
