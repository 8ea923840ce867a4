// Configuration access through the driver, through sysfs and through the
// memory-mapped window; capability walks; bus scans.
#include <cstring>
#include <vector>

#include "oxl/os/oxl_driver.h"
#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_os.h"
#include "oxl/os/oxl_pci.h"
#include "oxl/os/oxl_status.h"
#include "sim/models/pcie.h"
#include "tests/oxl/os/oxl_modes.h"

namespace {

using oxltest::Mode;
using oxltest::OxlModeTest;
using oxltest::OxlTest;

// A bare 1 in the checks below is the status for an invalid parameter, such as an index out of
// range or a null output pointer. The named codes stand for failures found while doing the work.
constexpr OXL_STATUS kInvalidPciSlot = OxlCodeValue(OXL_CODE_INVALID_PCI_SLOT);
constexpr OXL_STATUS kNotFound = OxlCodeValue(OXL_CODE_PCI_CAPABILITY_NOT_FOUND);
constexpr OXL_STATUS kNotEnoughSpace = OxlCodeValue(OXL_CODE_NOT_ENOUGH_SPACE);

// After the leading 0 come bus, device and function, so kCard is 01:00.0 and kRootPort is 00:1c.0.
const OXL_DEVICE_LOCATION kCard = OxlPciLocation(0, 1, 0, 0);
const OXL_DEVICE_LOCATION kCardPort1 = OxlPciLocation(0, 1, 0, 1);
const OXL_DEVICE_LOCATION kRootPort = OxlPciLocation(0, 0, 0x1C, 0);

// Tests on this fixture run once for each mode in OXL_ALL_MODES, so a check must hold in all of
// them or depend on writesTakeEffect().
class Pci : public OxlModeTest {
 protected:
  // Reaches the simulated registers directly, past the library, so a test can plant a value before
  // the start and see afterwards what a write really did.
  sim::PciFunction& card() { return *machine.pci({0, 1, 0, 0}); }
  // A write without the driver still returns 0, so the returned status cannot show whether it
  // worked; only the register can.
  bool writesTakeEffect() const { return hasDriver(); }
};
INSTANTIATE_TEST_SUITE_P(Modes, Pci, OXL_ALL_MODES);

// The 32-bit calls take a dword index, not a byte offset: index 0x22 is byte 0x88. Conventional
// space ends at index 63 (256 bytes) and extended space at index 1023 (4096 bytes), so 64 and 1024
// are the first indexes refused.
TEST_P(Pci, ReadsAndWritesConfigurationDwords) {
  card().set32(0x88, 0x12345678);
  ASSERT_EQ(startInMode(), 0u);
  UINT32 value = 0;
  EXPECT_EQ(OxlReadPciConfig32(kCard, 0, &value), 0u);
  EXPECT_EQ(value, 0x7A011AB4u);
  EXPECT_EQ(OxlReadPciConfig32(kCard, 64, &value), 1u);
  EXPECT_EQ(OxlReadPciConfig32(kCard, 0, nullptr), 1u);
  // Each mask bit keeps one byte. 0x6 is binary 0110, so bytes 1 and 2 of 0x12345678 stay in their
  // places and the others read as 0, giving 0x00345600.
  EXPECT_EQ(OxlReadPciConfigVariable(kCard, 0x22, 0x6, &value), 0u);
  EXPECT_EQ(value, 0x00345600u);
  // Index 64 in extended space is the first extended dword.
  card().set32(0x100, 0xCAFE0001);
  EXPECT_EQ(OxlReadPciExConfig32(kCard, 64, &value), 0u);
  EXPECT_EQ(value, 0xCAFE0001u);
  EXPECT_EQ(OxlReadPciExConfig32(kCard, 1024, &value), 1u);

  // Without the driver writes are lost, and say nothing of it.
  EXPECT_EQ(OxlWritePciConfig32(kCard, 0x22, 0xA5A5A5A5), 0u);
  EXPECT_EQ(OxlWritePciConfig32(kCard, 64, 0), 1u);
  EXPECT_EQ(card().get32(0x88), writesTakeEffect() ? 0xA5A5A5A5u : 0x12345678u);
  EXPECT_EQ(OxlWritePciExConfig32(kCard, 0x40, 0x11111111), 0u);
  EXPECT_EQ(card().get32(0x100), writesTakeEffect() ? 0x11111111u : 0xCAFE0001u);
}

// Unlike the 32-bit calls, the 16-bit write takes a byte offset. 0x8A is the upper half of the
// dword at 0x88, so 0x44332211 becomes 0xBEEF2211, and 256 is the first offset past the end.
TEST_P(Pci, WritesAWordInItsOwnByteLanes) {
  card().set32(0x88, 0x44332211);
  ASSERT_EQ(startInMode(), 0u);
  EXPECT_EQ(_OxlWritePciConfig16(kCard, 0x8A, 0xBEEF), 0u);
  EXPECT_EQ(_OxlWritePciConfig16(kCard, 0x04, 0x0006), 0u);
  EXPECT_EQ(_OxlWritePciConfig16(kCard, 256, 0), 1u);
  if (!writesTakeEffect()) return;
  EXPECT_EQ(card().get32(0x88), 0xBEEF2211u);
  // The upper half of this dword is the status register, which the write to the command register
  // must not decide, so it is masked out.
  EXPECT_EQ(card().get32(0x04) & 0xFFFF, 0x0006u);
}

// A byte mask on a write must leave the unselected bytes as they were. Mask 0x5 takes bytes 0 and
// 2 (AA and CC) from the value, so 0x44332211 becomes 0x44CC22AA; 0xC replaces the upper half and
// 0x3 the lower.
TEST_P(Pci, WritesSelectedBytesOfAnExtendedDword) {
  card().set32(0x200, 0x44332211);
  card().set32(0x204, 0x44332211);
  card().set32(0x208, 0x44332211);
  ASSERT_EQ(startInMode(), 0u);
  EXPECT_EQ(OxlWritePciExConfigVariable(kCard, 0x80, 0x5, 0xDDCCBBAA), 0u);
  EXPECT_EQ(OxlWritePciExConfigVariable(kCard, 0x81, 0xC, 0xDDCCBBAA), 0u);
  EXPECT_EQ(OxlWritePciExConfigVariable(kCard, 0x82, 0x3, 0xDDCCBBAA), 0u);
  EXPECT_EQ(OxlWritePciExConfigVariable(kCard, 1024, 0xF, 0), 1u);
  if (!writesTakeEffect()) return;
  EXPECT_EQ(card().get32(0x200), 0x44CC22AAu);
  EXPECT_EQ(card().get32(0x204), 0xDDCC2211u);
  EXPECT_EQ(card().get32(0x208), 0x4433BBAAu);
}

// The return conventions differ: OxlHasPciExCapability and OxlIsPciExAdapter give a status, where
// 0 means yes, while OxlHasPciCapability and OxlIsPcixAdapter give a truth value. Swapping one for
// the other in a condition turns its meaning round. The offset pointer may be null in both
// capability calls.
TEST_P(Pci, CapabilityWalks) {
  ASSERT_EQ(startInMode(), 0u);
  UINT32 offset = 0;
  EXPECT_EQ(OxlHasPciExCapability(&kCard, 0x10, &offset), 0u);
  EXPECT_EQ(offset, 0x40u);
  EXPECT_EQ(OxlIsPciExAdapter(&kCard), 0u);
  EXPECT_FALSE(OxlIsPcixAdapter(&kCard));
  EXPECT_EQ(OxlHasPciExCapability(&kCard, 0x05, nullptr), kNotFound);
  offset = 0;
  EXPECT_TRUE(OxlHasPciCapability(&kCard, 0x10, &offset));
  EXPECT_EQ(offset, 0x40u);
  // An OS-described location counts by its slot id alone.
  OXL_DEVICE_LOCATION described = kCard;
  described.OsDeviceLocation.Signature = OXL_DEVICE_SIGNATURE;
  // A stray byte outside the slot id must not keep the device from being found.
  described.Bytes[9] = 0x77;
  EXPECT_TRUE(OxlHasPciCapability(&described, 0x10, nullptr));
  EXPECT_TRUE(_OxlIsMultiFunctionDevice(&kCard));
  EXPECT_FALSE(_OxlIsMultiFunctionDevice(&kRootPort));
}

// Each capability holds the offset of the next one, so a walk that waits for a closing 0 would
// never end on this list. Both walks are tried: one reads the device, the other searches a copy
// already in memory.
TEST_F(OxlTest, ACapabilityListThatLoopsEnds) {
  sim::PciFunction& f = *machine.pci({0, 1, 0, 0});
  f.set8(0x41, 0x40);  // the PCI Express capability points back at itself
  ASSERT_EQ(startWithDriver(), 0u);
  EXPECT_EQ(OxlHasPciExCapability(&kCard, 0x05, nullptr), kNotFound);
  PCI_DEVICE header{};
  // The 64 counts dwords, so the copy covers all 256 bytes and includes the capability at 0x40,
  // beyond the standard header.
  ASSERT_EQ(OxlGetPciDeviceInformation(kCard, &header, 64), 0u);
  EXPECT_EQ(OxlFindPciCapability(&header, 0x05, nullptr), nullptr);
  EXPECT_NE(OxlFindPciCapability(&header, 0x10, nullptr), nullptr);
  // The capability bytes are still in the copy, but the status register now denies that there is a
  // list, and the search must go by that and not look further.
  header.StatusRegister = 0;  // no capability list at all
  EXPECT_EQ(OxlFindPciExCapability(&header, 0x10, nullptr), nullptr);
}

TEST_F(OxlTest, ExtendedRangesGoByDwordsThenBytes) {
  sim::PciFunction& f = *machine.pci({0, 1, 0, 0});
  // Fills the registers so that the byte at 0x40 + n holds n: the first dword is 0x03020100, the
  // next 0x07060504. A byte that ends up in the wrong place is then easy to spot.
  for (UINT32 i = 0; i < 8; ++i) f.set32(0x40 + 4 * i, 0x03020100 + 0x04040404 * i);
  ASSERT_EQ(startWithDriver(), 0u);
  // Both lambdas read running totals kept by the simulated driver, so the checks compare
  // differences from a value taken just before the call.
  auto dwords = [&] { return driver.requests(OXL_IOCTL_PCI, OXL_FN_PCI_READ_CONFIG32); };
  auto bytes = [&] { return driver.requests(OXL_IOCTL_ADAPTER, OXL_FN_READ_PCIEX_BYTE); };
  UINT8 buffer[28] = {};
  uint64_t d0 = dwords(), b0 = bytes();
  ASSERT_EQ(OxlReadPciExConfigspace(kCard, 0x40, 28, buffer), 0u);
  EXPECT_EQ(dwords() - d0, 7u);
  EXPECT_EQ(bytes() - b0, 0u);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[27], 27);
  d0 = dwords();
  std::memset(buffer, 0, sizeof buffer);
  // Six bytes are one whole dword and a rest of two, hence one dword request and two byte
  // requests. b0 was not taken anew, which is fine because the first read made no byte requests.
  ASSERT_EQ(OxlReadPciExConfigspace(kCard, 0x40, 6, buffer), 0u);
  EXPECT_EQ(dwords() - d0, 1u);
  EXPECT_EQ(bytes() - b0, 2u);
  EXPECT_EQ(buffer[4], 4);
  EXPECT_EQ(buffer[5], 5);
  // A range must fit as a whole: 4090 + 8 is 4098, past the 4096 bytes of extended space, though
  // it starts inside. For the same reason a 16-bit write at 4095 is refused, and a single byte at
  // 4096.
  EXPECT_EQ(OxlReadPciExConfigspace(kCard, 4090, 8, buffer), 1u);
  EXPECT_EQ(OxlWritePciExConfigSpace(kCard, 4090, 8, buffer), 1u);
  EXPECT_EQ(OxlWritePciExConfig16(kCard, 4095, 0), 1u);
  EXPECT_EQ(OxlWritePciExConfig8(kCard, 4096, 0), 1u);

  const UINT8 out[6] = {0xA0, 0xA1, 0xA2, 0xA3, 0xB4, 0xB5};
  ASSERT_EQ(OxlWritePciExConfigSpace(kCard, 0x300, 6, out), 0u);
  EXPECT_EQ(f.get32(0x300), 0xA3A2A1A0u);
  EXPECT_EQ(f.get32(0x304) & 0xFFFF, 0xB5B4u);
}

TEST_F(OxlTest, DriverlessTheBytesOfARangeComeFromTheSysfsFileToo) {
  sim::PciFunction& f = *machine.pci({0, 1, 0, 0});
  f.set32(0x40, 0x03020100);
  f.set32(0x44, 0x07060504);
  machine.addPci({0, 2, 0, 0}, 0x1AB4, 0x1111, 256);  // a conventional function
  ASSERT_EQ(startDriverless(), 0u);
  UINT8 buffer[6] = {};
  // Six bytes make the call use its dword path and then its single-byte path, so both have to work
  // without a driver to ask.
  ASSERT_EQ(OxlReadPciExConfigspace(kCard, 0x40, 6, buffer), 0u);
  const UINT8 expected[6] = {0, 1, 2, 3, 4, 5};
  EXPECT_EQ(std::memcmp(buffer, expected, sizeof buffer), 0);
  // A byte beyond what the file holds is not read as 0.
  EXPECT_EQ(OxlReadPciExConfigspace(OxlPciLocation(0, 2, 0, 0), 0x100, 1, buffer), kInvalidPciSlot);
}

// Sixteen bytes would take four dword requests if the loop went on after an error. The total of 2
// for the read and the write together shows that neither call keeps asking an absent device.
TEST_F(OxlTest, ARangeStopsAtTheFirstFailure) {
  ASSERT_EQ(startWithDriver(), 0u);
  OXL_DEVICE_LOCATION absent = OxlPciLocation(0, 9, 0, 0);
  UINT8 buffer[16] = {};
  uint64_t before = driver.totalRequests();
  EXPECT_EQ(OxlReadPciExConfigspace(absent, 0, 16, buffer), kInvalidPciSlot);
  EXPECT_EQ(OxlWritePciExConfigSpace(absent, 2, 2, buffer), kInvalidPciSlot);
  EXPECT_EQ(driver.totalRequests() - before, 2u);
}

TEST_F(OxlTest, SysfsAnswersOnlyWhatTheFileHolds) {
  machine.addPci({0, 2, 0, 0}, 0x1AB4, 0x1111, 256);  // a conventional function
  ASSERT_EQ(startDriverless(), 0u);
  OXL_DEVICE_LOCATION conventional = OxlPciLocation(0, 2, 0, 0);
  UINT32 value = 7;
  // Index 63 covers bytes 252 to 255, the last dword of the 256-byte file.
  EXPECT_EQ(OxlReadPciExConfig32(conventional, 63, &value), 0u);
  // The dword at the end of the file is not there to read.
  EXPECT_EQ(OxlReadPciExConfig32(conventional, 64, &value), kInvalidPciSlot);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(OxlReadPciConfig32(OxlPciLocation(0, 7, 0, 0), 0, &value), kInvalidPciSlot);
  PCI_DEVICE header{};
  EXPECT_EQ(OxlGetPciDeviceInformation(conventional, &header, 64), 0u);
  EXPECT_EQ(header.DeviceId, 0x1111);
  UINT32 space[1024];
  // The call fails as a whole, yet what could be read has been stored. The array starts
  // uninitialised, so the 0 at index 63 was put there by the call.
  EXPECT_EQ(OxlGetPciExDeviceInformation(conventional, space, 1024), kInvalidPciSlot);
  EXPECT_EQ(space[63], 0u);
}

TEST_F(OxlTest, SysfsEnableFileTakesAPlainWrite) {
  ASSERT_EQ(startDriverless(), 0u);
  EXPECT_EQ(_OxlOsPciDeviceEnableSysfs(&kCard), 0u);
  EXPECT_TRUE(machine.pci({0, 1, 0, 0})->enabled);
  EXPECT_EQ(_OxlOsPciDeviceDisableSysfs(&kCard), 0u);
  EXPECT_FALSE(machine.pci({0, 1, 0, 0})->enabled);
  EXPECT_TRUE(machine.runs.empty());
}

TEST_F(OxlTest, ScansListFunctionsInOrder) {
  sim::PciFunction& f0 = machine.addPci({0, 3, 0, 0}, 0x1AB4, 0x2000);
  sim::makeMultiFunction(f0);
  machine.addPci({0, 3, 0, 1}, 0x1AB4, 0x2001);
  machine.addPci({0, 3, 0, 3}, 0x1AB4, 0x2003);
  // Nothing is placed at function 0 of this device, so no header leads the scan on to function 2.
  machine.addPci({0, 3, 1, 2}, 0x1AB4, 0x2012);  // device 1 is single-function: not seen
  ASSERT_EQ(startWithDriver(), 0u);
  UINT32 count = 0;
  // A null list asks for the size: the status is kNotEnoughSpace and count receives the number
  // needed, here four functions of the base machine and three added on bus 3.
  EXPECT_EQ(OxlScanPciBus(nullptr, &count), kNotEnoughSpace);
  EXPECT_EQ(count, 7u);
  OXL_DEVICE_LOCATION list[8] = {};
  EXPECT_EQ(OxlScanPciBus(list, &count), 0u);
  EXPECT_EQ(count, 7u);
  // 00:00.0, 00:1c.0, 01:00.0, 01:00.1, 03:00.0, 03:00.1, 03:00.3
  const UINT32 expected[] = {0x00000000, 0x00001C00, 0x00000001, 0x00002001, 0x00000003, 0x00002003, 0x00006003};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(OxlSlotIdOf(list[i]), expected[i]) << i;
  // The array has eight entries but count still said 7, so the last one must be left alone.
  EXPECT_EQ(OxlSlotIdOf(list[7]), 0u);
  // A short list gets the first functions in scan order and the scan stops there.
  OXL_DEVICE_LOCATION two[2] = {};
  count = 2;
  uint64_t before = driver.totalRequests();
  EXPECT_EQ(OxlScanPciBus(two, &count), 0u);
  // Probing 32 devices on each of 256 buses would take at least 8192 requests. The second function
  // sits at device 28 of bus 0, so a scan that stops once the list is full stays far below 1000.
  EXPECT_LT(driver.totalRequests() - before, 1000u);
  EXPECT_EQ(OxlSlotIdOf(two[0]), 0x00000000u);  // 00:00.0
  EXPECT_EQ(OxlSlotIdOf(two[1]), 0x00001C00u);  // 00:1c.0
  EXPECT_EQ(OxlScanPciBus(list, nullptr), 1u);
  count = 0;
  EXPECT_EQ(OxlScanPciExBus(nullptr, &count), kNotEnoughSpace);
  EXPECT_EQ(count, 7u);
}

TEST_F(OxlTest, DriverlessScansListTheSysfsDirectory) {
  std::vector<sim::PciAddress> present;
  // The addresses are copied first because removing functions while looping over the same
  // container could invalidate the loop.
  for (const auto& entry : machine.pciFunctions()) present.push_back(entry.first);
  for (const sim::PciAddress& address : present) machine.removePci(address);
  machine.addPci({0, 0, 0, 0}, 0x1AB4, 0x1000);
  // This function has no function 0 beside it. A probing scan would miss it, but a directory
  // listing names it like any other, so it must be reported.
  machine.addPci({0, 3, 0, 1}, 0x1AB4, 0x1001);
  ASSERT_EQ(startDriverless(), 0u);
  UINT32 count = 0;
  EXPECT_EQ(OxlScanPciBus(nullptr, &count), kNotEnoughSpace);
  EXPECT_EQ(count, 2u);
  OXL_DEVICE_LOCATION list[2] = {};
  EXPECT_EQ(OxlScanPciBus(list, &count), 0u);
  EXPECT_EQ(OxlSlotIdOf(list[0]), 0u);
  EXPECT_EQ(list[1].Pci.Bus, 3u);
  EXPECT_EQ(list[1].Pci.Device, 0u);
  EXPECT_EQ(list[1].Pci.Function, 1u);
}

TEST_F(OxlTest, AListOfMoreThan65535EntriesIsStillFilled) {
  ASSERT_EQ(startDriverless(), 0u);
  // Cut to 16 bits these capacities would be 0 and 1. The first would leave the list empty and the
  // second would lose 00:1c.0, so both entries are checked.
  for (UINT32 capacity : {0x10000u, 0x10001u}) {
    std::vector<OXL_DEVICE_LOCATION> list(capacity);
    // The slot id of 00:00.0 is 0, so a zeroed list would look filled even if nothing had been
    // written.
    std::memset(list.data(), 0xEE, list.size() * sizeof list[0]);
    UINT32 count = capacity;
    ASSERT_EQ(OxlScanPciBus(list.data(), &count), 0u) << capacity;
    EXPECT_EQ(OxlSlotIdOf(list[0]), 0x00000000u) << capacity;  // 00:00.0
    EXPECT_EQ(OxlSlotIdOf(list[1]), 0x00001C00u) << capacity;  // 00:1c.0
  }
}

// An empty directory is retried before it is accepted as the answer, and the result is then
// kNotEnoughSpace with a count of 0. The debug mask is set only so that the retries can be counted
// in the driver log.
TEST_F(OxlTest, AnEmptyBusIsScannedFiveTimes) {
  machine.files().remove("/sys/bus/pci/devices");
  machine.files().addDirectory("/sys/bus/pci/devices");
  setenv("WJ_DEBUG_LOG", "0x00400000", 1);
  ASSERT_EQ(startDriverless(), 0u);
  UINT32 count = 9;
  EXPECT_EQ(OxlScanPciBus(nullptr, &count), kNotEnoughSpace);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(oxltest::occurrences(driverLog(), "Reattempting scan of PCI bus - no devices were located.\n"), 5u);
}

TEST_P(Pci, TheMemoryMappedWindowReachesConfigurationSpace) {
  ASSERT_EQ(startInMode(), 0u);
  UINT32 value = 0;
  ASSERT_EQ(_OxlGenericReadPciExConfig32(kCardPort1, 0, &value), 0u);
  EXPECT_EQ(value, 0x7A011AB4u);
  // Window writes go through mapped memory, so they take effect in every mode, unlike writes
  // through sysfs. Index 0x50 is byte 0x140; in the standard layout, with the base at 0xE0000000,
  // that register of 01:00.1 lies at 0xE0101140.
  ASSERT_EQ(_OxlGenericWritePciExConfig32(kCardPort1, 0x50, 0x600DF00D), 0u);
  EXPECT_EQ(machine.pci({0, 1, 0, 1})->get32(0x140), 0x600DF00Du);
  UINT8 bytes[6] = {};
  // An unaligned range: 0x600DF00D is stored low byte first as 0D F0 0D 60, so three bytes from
  // 0x141 are F0 0D 60.
  ASSERT_EQ(_OxlGenericReadPciExConfigSpace(kCardPort1, 0x141, 3, bytes), 0u);
  EXPECT_EQ(bytes[0], 0xF0);
  EXPECT_EQ(bytes[2], 0x60);
  UINT32 dwords[2] = {};
  ASSERT_EQ(_OxlGenericReadPciExConfigSpace(kCardPort1, 0, 8, dwords), 0u);
  EXPECT_EQ(dwords[0], 0x7A011AB4u);
  const UINT8 out[3] = {1, 2, 3};
  ASSERT_EQ(_OxlGenericWritePciExConfigSpace(kCardPort1, 0x145, 3, out), 0u);
  // Byte 0x144 lies before the range and keeps its 0, so the dword reads 0x03020100.
  EXPECT_EQ(machine.pci({0, 1, 0, 1})->get32(0x144), 0x03020100u);
  EXPECT_EQ(_OxlGenericReadPciExConfigSpace(kCardPort1, 4090, 8, bytes), 1u);
  UINT32 base = 0;
  EXPECT_EQ(OxlGetPciExpressBaseAddress(&base), 0u);
  EXPECT_EQ(base, 0xE0000000u);
  // Each access has to give its mapping back, whether it was made directly or through the driver.
  EXPECT_EQ(machine.memory().liveMappings(), 0u);
  EXPECT_EQ(driver.liveMappings(), 0u);
}

TEST_F(OxlTest, TheWindowNeedsTheMcfgTableAndAMapping) {
  std::vector<uint8_t> zeros(0x20000, 0);
  // This clears 0xE0000 to 0xFFFFF, the area where firmware leaves the pointer to the ACPI tables.
  // Without it the MCFG table, which holds the base of the window, cannot be found.
  machine.memory().writeBytes(0xE0000, zeros.data(), zeros.size());  // no firmware tables
  ASSERT_EQ(startDriverless(), 0u);
  UINT32 value = 0;
  EXPECT_EQ(_OxlGenericReadPciExConfig32(kCard, 0, &value), OxlCodeValue(OXL_CODE_ACPI_TABLE_NOT_FOUND));
}

TEST_F(OxlTest, AFailedWindowMappingCopiesNothing) {
  ASSERT_EQ(startDriverless(), 0u);
  // Only mappings at or above the window's base are refused, so the table lookup still succeeds
  // and the failure comes from mapping the window itself.
  machine.memory().refuseMap = [](uint64_t physical, size_t) { return physical >= 0xE0000000; };
  UINT32 value = 5;
  EXPECT_EQ(_OxlGenericReadPciExConfig32(kCard, 0, &value), OxlCodeValue(OXL_CODE_ADDRESS_NOT_MAPPED));
  EXPECT_EQ(value, 5u);
}

}  // namespace
