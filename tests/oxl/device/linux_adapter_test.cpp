// The Linux side of an open adapter: the network interface of a location,
// its state, the set-up and release with the helper driver and without it,
// the kernel-mode block and interrupts, DMA memory and the iSCSI boot test.
#include <net/if.h>
#include <sys/socket.h>

#include <cstring>

#include "oxl/device/oxl_linux_adapter.h"
#include "oxl/os/oxl_driver.h"
#include "platform/sys.h"
#include "sim/models/firmware_tables.h"
#include "tests/oxl/adapters/module0/allocation_faults.h"
#include "tests/oxl/device/device_test.h"

namespace oxltest {
namespace {

// Tests the Linux part of the device layer on a simulated machine with its own interfaces, files,
// PCI functions and helper driver. The Interfaces tests call the lookup and the up and down
// functions directly. The set-up and interrupt tests go through an open and a release and read the
// effects from the driver's request counts, the interface log and the adapter's Linux context.
// Whether a port has a network interface decides much of the path: with one the set-up leaves the
// device to its OS driver, without one it claims or enables the device itself. The IscsiBoot tests
// place firmware tables in low memory and ask whether a port is named there.
constexpr OXL_STATUS kInvalidSlot = OxlCodeValue(OXL_CODE_INVALID_PCI_SLOT);
constexpr OXL_STATUS kIoctlFailed = OxlCodeValue(OXL_CODE_IOCTL_FAILED);
constexpr OXL_STATUS kInUse = OxlCodeValue(OXL_CODE_ADAPTER_IN_USE);

// The record holds the context as an untyped pointer. The tests read it only while the adapter is
// open.
OXL_OS_DEVICE_CONTEXT* contextOf(OXL_ADAPTER_HANDLE handle) {
  return static_cast<OXL_OS_DEVICE_CONTEXT*>(handle->OsDeviceDetails);
}

TEST(LinuxAsciiToHex, ReadsUpToSixteenDigitsInPlace) {
  struct Case {
    const char* text;
    UINT32 value;
  };
  // Each digit is shifted to its place by its distance from the end and then added. In "1g" the 1
  // lands one place up, giving 0x10. In "123456789" the leading 1 would move by 32 bits, which
  // becomes 0, so it is added to the last digit: 9 + 1 = 0xA, hence 0x2345678A.
  const Case cases[] = {
      {"", 0},          {"1f", 0x1F},           {"FF", 0xFF},
      {"0003", 3},      {"1g", 0x10},  // a character that is no digit adds nothing but keeps its place
      {"123456789", 0x2345678A},       // shifts are taken modulo 32
      {"00000000000000001", 0},        // the seventeenth character is not read
  };
  for (const Case& c : cases) EXPECT_EQ(_OxlLinuxAsciiToHex(c.text), c.value) << c.text;
  EXPECT_EQ(_OxlLinuxAsciiToHex(nullptr), 0u);
}

class Interfaces : public DeviceTest {};

TEST_F(Interfaces, ABusTextIsReadOnlyWhenItIsAPciAddress) {
  struct Case {
    const char* bus;
    OXL_STATUS status;
    UINT8 segment, bus_, device, function;
  };
  const Case cases[] = {
      {"0000:03:00.1", 0, 0x00, 3, 0, 1},
      {"03:00.1", 0, 0x77, 3, 0, 1},  // no segment: the caller's stays
      {"0001:1f:1f.7", 0, 0x01, 0x1F, 0x1F, 7},
      {"", kInvalidSlot, 0, 0, 0, 0},
      {"usb-0000:00:14.0-2", kInvalidSlot, 0, 0, 0, 0},
      {"0000:00:20.0", kInvalidSlot, 0, 0, 0, 0},  // device 0x20 does not exist
      {"0100:00:00.0", kInvalidSlot, 0, 0, 0, 0},  // nor does a segment above 255 in a location
      {"N/A", kInvalidSlot, 0, 0, 0, 0},
  };
  // The name comes from the row's index, so the first row becomes if0. The loop below builds the
  // same names again to look them up.
  for (const Case& c : cases) interfaces.add({std::string("if") + std::to_string(&c - cases), c.bus});
  // The bus text is a good PCI address, so the refusal at the end of the test can come only from
  // the false, not from the text.
  interfaces.add({"nodrv", "0000:05:00.0", false});
  int socket = sys::socket(AF_INET, SOCK_DGRAM, 0);
  for (const Case& c : cases) {
    OXL_DEVICE_LOCATION location{};
    // A preset that no row writes, which tells a segment left alone from one set to 0.
    location.Pci.Segment = 0x77;
    std::string name = std::string("if") + std::to_string(&c - cases);
    EXPECT_EQ(_OxlGetDeviceFromName(name.c_str(), socket, &location), c.status) << c.bus;
    // The fields are compared after a success only; the test asks nothing of the location after a
    // refusal.
    if (c.status != 0) continue;
    EXPECT_EQ(location.Pci.Segment, c.segment) << c.bus;
    EXPECT_EQ(location.Pci.Bus, c.bus_) << c.bus;
    EXPECT_EQ(location.Pci.Device, c.device) << c.bus;
    EXPECT_EQ(location.Pci.Function, c.function) << c.bus;
  }
  OXL_DEVICE_LOCATION location{};
  EXPECT_EQ(_OxlGetDeviceFromName("nodrv", socket, &location), kInvalidSlot);
  sys::close(socket);
}

TEST_F(Interfaces, TheLookupComparesSegmentBusDeviceAndFunction) {
  CHAR name[OXL_INTERFACE_NAME_SIZE];
  OXL_DEVICE_LOCATION location = port(1);
  location.Pci.Dword = 0x3F;  // the register part is not compared
  location.Pci._Byte = 3;
  ASSERT_EQ(_OxlScanDevicesForMatchingLocation(location, name), 0u);
  EXPECT_STREQ(name, "enp1s0f1");
  EXPECT_EQ(_OxlScanDevicesForMatchingLocation(port(0), nullptr), 0u);  // found without a name buffer too
  // Bus, device and function still match, so the segment alone makes the lookup fail. The buffer
  // still held enp1s0f1 and has to come back empty.
  location.Pci.Segment = 1;
  EXPECT_EQ(_OxlScanDevicesForMatchingLocation(location, name), kInvalidSlot);
  EXPECT_STREQ(name, "");
  // The loopback's empty bus text is not 0000:00:00.0.
  EXPECT_EQ(_OxlScanDevicesForMatchingLocation(OxlPciLocation(0, 0, 0, 0), name), kInvalidSlot);
}

TEST_F(Interfaces, WithoutTheClassDirectoryTheEthNamesAreTried) {
  // Shares port 0's address with enp1s0f0, but has a name that the fallback can guess.
  interfaces.add({"eth5", "0000:01:00.0"});
  machine.files().remove("/sys/class/net");
  CHAR name[OXL_INTERFACE_NAME_SIZE];
  ASSERT_EQ(_OxlScanDevicesForMatchingLocation(port(0), name), 0u);
  EXPECT_STREQ(name, "eth5");
  // Forgets the names tried for port 0, so that the count below belongs to port 1 alone.
  interfaces.asked.clear();
  // Port 1's interface is enp1s0f1, which is not among the guessed names, so the search goes
  // through all 128 and fails.
  EXPECT_EQ(_OxlScanDevicesForMatchingLocation(port(1), name), kInvalidSlot);
  ASSERT_EQ(interfaces.asked.size(), 128u);
  EXPECT_EQ(interfaces.asked.front(), "eth0");
  EXPECT_EQ(interfaces.asked.back(), "eth127");
}

TEST_F(Interfaces, TheConnectionNameNeedsRoomForItsTerminator) {
  OXL_DEVICE_LOCATION location = port(0);
  CHAR buffer[16];
  std::memset(buffer, 'x', sizeof buffer);
  UINT32 length = 8;  // "enp1s0f0" without its terminator
  EXPECT_EQ(OxlGetDeviceConnectionName(&location, buffer, &length), OxlCodeValue(OXL_CODE_NOT_ENOUGH_SPACE));
  EXPECT_EQ(length, 9u);
  length = sizeof buffer;
  ASSERT_EQ(OxlGetDeviceConnectionName(&location, buffer, &length), 0u);
  // Compares the whole buffer: the seven bytes after the terminator held x and must now be zero.
  EXPECT_EQ(std::string(buffer, sizeof buffer), std::string("enp1s0f0\0\0\0\0\0\0\0\0", 16));
  interfaces.asked.clear();
  // A zero length is refused before any interface is asked for, which is why the list of questions
  // is cleared first.
  length = 0;
  EXPECT_EQ(OxlGetDeviceConnectionName(&location, buffer, &length), 1u);
  EXPECT_TRUE(interfaces.asked.empty());
  EXPECT_EQ(OxlGetDeviceConnectionName(nullptr, buffer, &length), 1u);
  interfaces.remove("enp1s0f0");
  length = sizeof buffer;
  EXPECT_EQ(OxlGetDeviceConnectionName(&location, buffer, &length), kInvalidSlot);
}

TEST_F(Interfaces, AnInterfaceIsTakenDownAndUpThroughItsFlags) {
  EXPECT_TRUE(_OxlIsLinuxDriverUp("enp1s0f0"));
  EXPECT_EQ(_OxlDownLinuxDriver("enp1s0f0"), 0u);
  EXPECT_FALSE(_OxlIsLinuxDriverUp("enp1s0f0"));
  EXPECT_EQ(_OxlUpLinuxDriver("enp1s0f0"), 0u);
  EXPECT_EQ(interfaces.find("enp1s0f0")->flags & (IFF_UP | IFF_RUNNING), IFF_UP | IFF_RUNNING);
  EXPECT_EQ(interfaces.log, (std::vector<std::string>{"down enp1s0f0", "up enp1s0f0"}));
  // The flags could be changed through the socket, so no command was needed.
  EXPECT_TRUE(machine.runs.empty());
  // The flags can still be read but no longer written, and the failed write is reported to the
  // caller.
  interfaces.find("enp1s0f0")->flagsWritable = false;
  EXPECT_EQ(_OxlDownLinuxDriver("enp1s0f0"), kIoctlFailed);
}

TEST_F(Interfaces, WithoutReadableFlagsIfconfigIsRunAndItsStatusCounts) {
  interfaces.find("enp1s0f0")->flagsReadable = false;
  EXPECT_TRUE(_OxlIsLinuxDriverUp("enp1s0f0"));  // the driver is there: assume it is up
  EXPECT_EQ(_OxlDownLinuxDriver("enp1s0f0"), 0u);
  ASSERT_EQ(machine.runs.size(), 1u);
  EXPECT_EQ(machine.runs[0], (std::vector<std::string>{"/sbin/ifconfig", "enp1s0f0", "down"}));
  EXPECT_FALSE(interfaces.up("enp1s0f0"));
  // The command still runs, but its failing exit status becomes the failure of the call.
  interfaces.ifconfigStatus = 1;
  EXPECT_EQ(_OxlUpLinuxDriver("enp1s0f0"), kIoctlFailed);

  // Names ifconfig could take for an option or that are longer than any
  // interface's are not given to it.
  interfaces.add({"-v", "", true, 0, false});
  EXPECT_EQ(_OxlUpLinuxDriver("-v"), kIoctlFailed);
  // Sixteen characters: an interface name has room for 15 and its terminator.
  EXPECT_EQ(_OxlUpLinuxDriver("abcdefghijklmnop"), kIoctlFailed);
  // One run for the down and one for the failed up; the two refused names added none.
  EXPECT_EQ(machine.runs.size(), 2u);
}

TEST_F(Interfaces, WithoutASocketNothingIsFoundOrChanged) {
  machine.refuseSockets = true;
  // Unreadable flags count as up in the test above, but without a socket the answer is down.
  EXPECT_FALSE(_OxlIsLinuxDriverUp("enp1s0f0"));
  EXPECT_EQ(_OxlDownLinuxDriver("enp1s0f0"), kIoctlFailed);
  EXPECT_EQ(_OxlUpLinuxDriver("enp1s0f0"), kIoctlFailed);
  EXPECT_EQ(_OxlScanDevicesForMatchingLocation(port(0), nullptr), kInvalidSlot);
  EXPECT_TRUE(interfaces.log.empty());
}

class LinuxSetUp : public DeviceTest {};

TEST_F(LinuxSetUp, AnAdapterTakenFromTheOsIsMarkedAndGivenBack) {
  ASSERT_EQ(startWithDriver(), 0u);
  // The start may already have sent such requests, so later checks compare with these counts.
  // Request 3 claims the resources, request 8 only reports them.
  uint64_t claims = driver.requests(0x804, 3), fills = driver.requests(0x804, 8);
  OXL_ADAPTER_HANDLE handle = open(0, OXL_INIT_FLAG_TAKE_FROM_OS);
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(driver.inUse(portAddress(0)));
  EXPECT_EQ(interfaces.log, (std::vector<std::string>{"down enp1s0f0"}));
  EXPECT_EQ(contextOf(handle)->DriverTakenDown, TRUE);
  EXPECT_EQ(contextOf(handle)->MarkedInUse, TRUE);
  // The OS driver holds the device: its resources are only reported.
  EXPECT_EQ(driver.requests(0x804, 3), claims);
  EXPECT_EQ(driver.requests(0x804, 8), fills + 1);

  EXPECT_EQ(OxlReleaseAdapter(handle), 0u);
  EXPECT_FALSE(driver.inUse(portAddress(0)));
  // The open added the first down. The release adds the other three: it brings the interface up,
  // then takes it down and up once more.
  EXPECT_EQ(interfaces.log,
            (std::vector<std::string>{"down enp1s0f0", "up enp1s0f0", "down enp1s0f0", "up enp1s0f0"}));
  // The resources were reported and not claimed, so there is no claim to release.
  EXPECT_TRUE(driver.releases.empty());
}

TEST_F(LinuxSetUp, AnInterfaceThatWasDownStaysDown) {
  ASSERT_EQ(startWithDriver(), 0u);
  // Down before the open, so there is nothing to take down. DriverTakenDown stays FALSE, and the
  // release does not raise an interface that the set-up did not lower.
  interfaces.find("enp1s0f0")->flags = 0;
  OXL_ADAPTER_HANDLE handle = open(0, OXL_INIT_FLAG_TAKE_FROM_OS);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(contextOf(handle)->DriverTakenDown, FALSE);
  EXPECT_EQ(OxlReleaseAdapter(handle), 0u);
  EXPECT_TRUE(interfaces.log.empty());
  EXPECT_FALSE(interfaces.up("enp1s0f0"));
}

TEST_F(LinuxSetUp, ADeviceWithoutAnInterfaceIsClaimedAndReleased) {
  ASSERT_EQ(startWithDriver(), 0u);
  interfaces.remove("enp1s0f0");
  uint64_t claims = driver.requests(0x804, 3);
  OXL_ADAPTER_HANDLE handle = open(0);
  ASSERT_NE(handle, nullptr);
  // With no interface no OS driver holds the port, so the set-up claims it even though the caller
  // passed no flag.
  EXPECT_EQ(driver.requests(0x804, 3), claims + 1);
  EXPECT_TRUE(machine.pci(portAddress(0))->enabled);
  EXPECT_EQ(OxlReleaseAdapter(handle), 0u);
  EXPECT_EQ(driver.releases, (std::vector<sim::PciAddress>{portAddress(0)}));
  // The open enabled the function, so the release has to disable it again.
  EXPECT_FALSE(machine.pci(portAddress(0))->enabled);
}

TEST_F(LinuxSetUp, DriverlessTheSetUpEnablesOnlyAFunctionWithoutAnInterface) {
  ASSERT_EQ(startDriverless(), 0u);
  interfaces.remove("enp1s0f0");
  OXL_ADAPTER_HANDLE withoutInterface = open(0);
  OXL_ADAPTER_HANDLE withInterface = open(1);
  ASSERT_NE(withoutInterface, nullptr);
  ASSERT_NE(withInterface, nullptr);
  EXPECT_TRUE(machine.pci(portAddress(0))->enabled);
  EXPECT_FALSE(machine.pci(portAddress(1))->enabled);
  // The kernel-mode block belongs to the helper driver, so a driverless open has none.
  EXPECT_EQ(contextOf(withoutInterface)->KernelModeContext, nullptr);
  machine.pci(portAddress(1))->enabled = true;  // as its OS driver would hold it
  EXPECT_EQ(OxlReleaseAdapter(withoutInterface), 0u);
  EXPECT_EQ(OxlReleaseAdapter(withInterface), 0u);
  EXPECT_FALSE(machine.pci(portAddress(0))->enabled);
  // The set-up did not enable port 1, so the release must leave it enabled; disabling it would cut
  // off the OS driver that uses it.
  EXPECT_TRUE(machine.pci(portAddress(1))->enabled);
}

TEST_F(LinuxSetUp, AFailedBringDownOrARefusedMarkUndoesTheSetUp) {
  ASSERT_EQ(startWithDriver(), 0u);
  size_t allocations = driver.liveAllocations();
  // The interface cannot be taken down, so the whole open fails with that error, and neither a
  // mark nor an allocation may stay.
  interfaces.find("enp1s0f0")->flagsWritable = false;
  OXL_STATUS status = 0;
  EXPECT_EQ(open(0, OXL_INIT_FLAG_TAKE_FROM_OS, &status), nullptr);
  EXPECT_EQ(status, kIoctlFailed);
  EXPECT_FALSE(driver.inUse(portAddress(0)));
  EXPECT_EQ(driver.liveAllocations(), allocations);

  // Now the mark itself is refused. Port 1 is used so that the fault set on port 0's interface
  // plays no part.
  driver.faults.refuseInUseMarks = true;
  EXPECT_EQ(open(1, OXL_INIT_FLAG_DRIVER_IN_USE, &status), nullptr);
  EXPECT_EQ(status, kInUse);
  EXPECT_EQ(driver.liveAllocations(), allocations);
  // Neither open came as far as the module: the Linux set-up runs before it.
  EXPECT_TRUE(testModule(0).initCalls.empty());
}

TEST_F(LinuxSetUp, AResourceClaimRefusedAfterTheMarkDropsTheMark) {
  ASSERT_EQ(startWithDriver(), 0u);
  interfaces.remove("enp1s0f0");  // no OS driver: the resources are claimed
  driver.faults.refuseResources = true;
  OXL_STATUS status = 0;
  EXPECT_EQ(open(0, OXL_INIT_FLAG_DRIVER_IN_USE, &status), nullptr);
  // Only the failure is checked here, not which code it gives.
  EXPECT_NE(status, 0u);
  EXPECT_FALSE(driver.inUse(portAddress(0)));
  // The device is free again: the next open takes it.
  driver.faults.refuseResources = false;
  OXL_ADAPTER_HANDLE handle = open(0, OXL_INIT_FLAG_DRIVER_IN_USE);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(OxlReleaseAdapter(handle), 0u);
}

class Interrupts : public DeviceModeTest {};

TEST_P(Interrupts, TheDriverReportsThemThroughTheKernelModeBlock) {
  ASSERT_EQ(startInMode(), 0u);
  cardModule().fill = [](OXL_ADAPTER_STRUCTURE& record) {
    // Values that are easy to recognize, put into the record during the open to show that the
    // kernel-mode block is built from what the module left there.
    record.RegisterSet = reinterpret_cast<void*>(0x5000);
    record.OxlMacType = 0x1234567890ull;
  };
  OXL_ADAPTER_HANDLE handle = open(0);
  ASSERT_NE(handle, nullptr);
  // Without the driver the adapter still opens and releases, but starting and stopping interrupts
  // both answer 1 and none is reported.
  if (!hasDriver()) {
    EXPECT_EQ(OxlInitializeInterrupts(handle), 1u);
    EXPECT_FALSE(OxlHasInterruptOccurred(handle));
    EXPECT_EQ(OxlUninitializeInterrupts(handle), 1u);
    EXPECT_EQ(OxlReleaseAdapter(handle), 0u);
    return;
  }
  OXL_KERNEL_MODE_CONTEXT block{};
  // The block is fetched as a copy through the driver; the process does not follow the pointer
  // itself.
  OxlKtoUMemcpyIoctl(&block, contextOf(handle)->KernelModeContext, sizeof block);
  EXPECT_EQ(block.Signature, OXL_KERNEL_MODE_SIGNATURE);
  EXPECT_EQ(block.InterruptOccurred, 0);
  UINT64 registers = block.RegisterSet;
  EXPECT_EQ(registers, 0x5000u);
  EXPECT_EQ(block.InterruptLine, 11u);
  // The record's value is wider than the block's field: of 0x1234567890 only the low 32 bits,
  // 0x34567890, arrive.
  EXPECT_EQ(block.MacType, 0x34567890u);

  EXPECT_EQ(OxlInitializeInterrupts(handle), 0u);
  EXPECT_EQ(driver.connectedInterrupts(), 1u);
  EXPECT_FALSE(OxlHasInterruptOccurred(handle));
  // Raised only after a check that answered false, so the true that follows must come from this
  // interrupt.
  driver.raiseInterrupt();
  EXPECT_TRUE(OxlHasInterruptOccurred(handle));
  EXPECT_TRUE(OxlHasInterruptOccurred(handle));  // reading does not clear it
  EXPECT_EQ(OxlUninitializeInterrupts(handle), 0u);
  EXPECT_EQ(driver.connectedInterrupts(), 0u);
  EXPECT_EQ(OxlReleaseAdapter(handle), 0u);
  // The handle is stale after the release, and the answers are the same as without the driver:
  // false and 1.
  EXPECT_FALSE(OxlHasInterruptOccurred(handle));
  EXPECT_EQ(OxlInitializeInterrupts(handle), 1u);
}

TEST_F(LinuxSetUp, InterruptsWorkWhenTheProcessMapsMemoryItself) {
  // The driver is loaded, but the process maps memory itself. Interrupts still have to work, as
  // they need the driver and not its mappings.
  ASSERT_EQ(startDirectWithDriver(), 0u);
  OXL_ADAPTER_HANDLE handle = open(1);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(OxlInitializeInterrupts(handle), 0u);
  driver.raiseInterrupt();
  EXPECT_TRUE(OxlHasInterruptOccurred(handle));
  EXPECT_EQ(OxlUninitializeInterrupts(handle), 0u);
  EXPECT_EQ(OxlReleaseAdapter(handle), 0u);
}

TEST_F(LinuxSetUp, DmaMemoryIsTheDriversForTheDevice) {
  ASSERT_EQ(startWithDriver(), 0u);
  OXL_ADAPTER_HANDLE handle = open(1);
  ASSERT_NE(handle, nullptr);
  // Counted after the open, so the DMA block alone accounts for the one allocation more and for
  // its return.
  size_t before = driver.liveAllocations();
  OXL_PHYSICAL_ADDRESS physical = 0;
  void* memory = _OxlAllocateMemoryNonPagedOs(handle, 4096, 64, &physical);
  ASSERT_NE(memory, nullptr);
  EXPECT_NE(physical, 0u);
  EXPECT_EQ(physical % 64, 0u);
  EXPECT_EQ(driver.liveAllocations(), before + 1);
  // The free takes the handle, so it has to come before the release.
  _OxlFreeMemoryNonPagedOs(handle, memory);
  EXPECT_EQ(driver.liveAllocations(), before);
  EXPECT_EQ(OxlReleaseAdapter(handle), 0u);
}

class IscsiBoot : public DeviceTest {
 protected:
  // Offsets count from 0xA0000, so 0x5FE20 puts a table at 0xFFE20. A table stays in memory when
  // another is added at a different offset.
  void table(UINT32 offset, const char* oemId, uint16_t nic1, uint16_t nic2) {
    sim::FirmwareTables(machine.memory()).ibft(0xA0000 + offset, oemId, "QORBOOT", nic1, nic2);
  }
};

TEST_F(IscsiBoot, TablesUpToTheLastExaminedOffsetAreRead) {
  using sim::FirmwareTables;
  table(0x5FE20, "KORVA", FirmwareTables::bdf(1, 0, 0), FirmwareTables::bdf(9, 9, 1));
  table(0x30000, "OTHER", FirmwareTables::bdf(1, 0, 1), 0);  // not this vendor's table
  OXL_DEVICE_LOCATION port0 = port(0), port1 = port(1);
  // The first NIC of the table at the last examined offset is port 0. Port 1 is named only in the
  // other vendor's table so far, so it is not found.
  EXPECT_TRUE(_LinuxOxlIsAdapterIscsiBoot(&port0));
  EXPECT_FALSE(_LinuxOxlIsAdapterIscsiBoot(&port1));
  // Its first NIC is on another bus, so port 1 can match only through the second one.
  table(0x10000, "KORVA", FirmwareTables::bdf(3, 0, 0), FirmwareTables::bdf(1, 0, 1));
  EXPECT_TRUE(_LinuxOxlIsAdapterIscsiBoot(&port1));  // its second NIC
  port1.Pci.Segment = 4;  // the segment is not compared
  EXPECT_TRUE(_LinuxOxlIsAdapterIscsiBoot(&port1));
  EXPECT_FALSE(_LinuxOxlIsAdapterIscsiBoot(nullptr));
}

TEST_F(IscsiBoot, ATableAboveTheLastOffsetOrNoMemoryDeviceFindsNothing) {
  // Sixteen bytes above 0x5FE20, the last offset examined: the table is in memory, but the search
  // does not reach it.
  table(0x5FE30, "KORVA", sim::FirmwareTables::bdf(1, 0, 0), 0);
  OXL_DEVICE_LOCATION port0 = port(0);
  EXPECT_FALSE(_LinuxOxlIsAdapterIscsiBoot(&port0));
  // This table would be found, so the false below comes from the missing /dev/mem.
  table(0x5FE20, "KORVA", sim::FirmwareTables::bdf(1, 0, 0), 0);
  machine.files().remove("/dev/mem");
  EXPECT_FALSE(_LinuxOxlIsAdapterIscsiBoot(&port0));
}

// The copy of low memory the search reads comes from the library's
// allocator: when it cannot be had, nothing is found and the mapping and the
// descriptor go back.
TEST_F(IscsiBoot, ALowMemoryCopyThatCannotBeHadFindsNothing) {
  table(0x5FE20, "KORVA", sim::FirmwareTables::bdf(1, 0, 0), 0);
  OXL_DEVICE_LOCATION port0 = port(0);
  const size_t mappings = machine.memory().liveMappings();
  {
    // 0x60000 is the span from 0xA0000 to 0x100000. The inner block ends the failures before the
    // last call, which needs its copy.
    FailingAllocations noCopy(0x60000);
    EXPECT_FALSE(_LinuxOxlIsAdapterIscsiBoot(&port0));
    EXPECT_EQ(noCopy.attempts(), 1u);
  }
  EXPECT_EQ(machine.memory().liveMappings(), mappings);
  // The same table is found once memory can be had, so the earlier false was due to the missing
  // copy.
  EXPECT_TRUE(_LinuxOxlIsAdapterIscsiBoot(&port0));
}

// Runs the interrupt test in each mode; hasDriver() then picks the branch inside it.
INSTANTIATE_TEST_SUITE_P(Modes, Interrupts, OXL_DEVICE_MODES);

}  // namespace
}  // namespace oxltest
