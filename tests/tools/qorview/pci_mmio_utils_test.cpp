// PCI configuration and memory-mapped register access through the adapter
// library: addressing, the bus scans' ranges, and the register copies.
#include "tools/qorview/pci_mmio_utils.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "oxl/os/oxl_status.h"
#include "sim/models/oxl_driver.h"
#include "tests/tools/qorview/platform_fixture.h"
#include "tools/common/platform_ids.h"

namespace {

// Exercises the PCI configuration and register-copy helpers against a simulated machine and judges
// them by the returned status, by the simulated registers, and by how many or which accesses
// reached them. A test places its PCI functions or register block, starts the platform, then calls
// the helpers. The window register of the host bridge decides how far the bus searches go, so
// those tests rewrite it between calls. The copy tests run twice, once through the driver and once
// with direct user mapping, and expect the same accesses from both.
constexpr OXL_STATUS kInvalidSlot = OxlCodeValue(OXL_CODE_INVALID_PCI_SLOT);

class PciMmio : public qvtest::PlatformTest {
 protected:
  // start() is left to the tests, so that each can add its PCI functions first.
  void SetUp() override { base(); }
  // The host bridge's window register at 0:0.0 offset 0x60.
  void window(uint32_t value) { machine.pci({0, 0, 0, 0})->set32(0x60, value); }
  // The counter runs on for the life of the machine, so tests compare it with a value taken just
  // before the call.
  uint64_t requests() const { return machine.counter("oxl.requests"); }
};

TEST_F(PciMmio, AnOffsetNamesItsDwordAndAnAddressItsFunction) {
  sim::PciFunction& f = machine.addPci({0, 7, 3, 2}, kPlatformPciVendorId, 0x1234);
  f.set32(0x40, 0xCAFEF00D);
  start();
  uint32_t value = 0;
  // The low two bits of the offset are dropped: 0x41 reads the dword at 0x40.
  EXPECT_EQ(ReadPciDword(7, 3, 2, 0x41, &value), 0u);
  EXPECT_EQ(value, 0xCAFEF00Du);
  // Only the low bits of bus, device and function count.
  EXPECT_EQ(ReadPciDword(0x107, 0x23, 0xA, 0x43, &value), 0u);
  // 0x107 keeps its low 8 bits (bus 7), 0x23 its low 5 (device 3), 0xA its low 3 (function 2), and
  // offset 0x43 falls back to 0x40.
  EXPECT_EQ(value, 0xCAFEF00Du);
  // Enable bit 0x80000000, bus 7 << 16, device 3 << 11 = 0x1800, function 2 << 8 = 0x200 and
  // offset 0x40 add up to 0x80071A40.
  EXPECT_EQ(PciConfigAddress(7, 3, 2, 0x40), 0x80071A40u);
  EXPECT_EQ(ReadPCI(0x00071A40, &value), 0u);  // the enable bit is not needed
  EXPECT_EQ(value, 0xCAFEF00Du);
  EXPECT_EQ(WritePCI(PciConfigAddress(7, 3, 2, 0x44), 0x11223344), 0u);
  EXPECT_EQ(f.get32(0x44), 0x11223344u);
  EXPECT_EQ(WritePciDword(7, 3, 2, 0x48, 0x55667788), 0u);
  EXPECT_EQ(f.get32(0x48), 0x55667788u);
  EXPECT_EQ(ReadPciDword(9, 0, 0, 0, &value), kInvalidSlot);
  EXPECT_STREQ(PciMmioGetErrMsg(OxlCode(OXL_CODE_INVALID_PCI_SLOT)), "Invalid PCI Slot");
  // 1 is also the status CommonMemIo gives for an unknown direction.
  EXPECT_STREQ(PciMmioGetErrMsg(1), "A parameter was invalid");
}

TEST_F(PciMmio, TheSpaceReadStopsAtTheFirstFailingDword) {
  // A function whose configuration file holds only 40 bytes: dword 10 fails.
  sim::PciFunction& f = machine.addPci({0, 5, 0, 0}, kPlatformPciVendorId, 0x1234, 40);
  // Offset 0x24 is dword 9, the last one that fits in 40 bytes.
  f.set32(0x24, 0x99999999);
  startDriverless();
  uint32_t buffer[kPciConfigDwords];
  // The fill pattern shows which dwords the failing read left alone.
  std::fill(std::begin(buffer), std::end(buffer), 0xA5A5A5A5);
  EXPECT_EQ(ReadPciSpace(5, 0, 0, buffer), kInvalidSlot);
  // The dword at offset 0 holds the device id in its high half and the vendor id in its low half.
  EXPECT_EQ(buffer[0], 0x12341AB4u);
  EXPECT_EQ(buffer[9], 0x99999999u);
  for (unsigned i = 10; i < kPciConfigDwords; ++i) EXPECT_EQ(buffer[i], 0xA5A5A5A5u) << i;

  machine.addPci({0, 6, 0, 0}, kPlatformPciVendorId, 0x5678, 256);
  EXPECT_EQ(ReadPciSpace(6, 0, 0, buffer), 0u);
  EXPECT_EQ(buffer[0], 0x56781AB4u);
}

TEST_F(PciMmio, TheDeviceSearchCoversTheBusesTheWindowLengthGives) {
  machine.addPci({0, 100, 0, 0}, kPlatformPciVendorId, 0x4242);
  machine.addPci({0, 200, 0, 0}, kPlatformPciVendorId, 0x4242);
  machine.addPci({0, 60, 0, 0}, kPlatformPciVendorId, 0x4343);
  machine.addPci({0, 150, 0, 0}, kPlatformPciVendorId, 0x4545);  // only above bus 127
  start();
  // Bits 1 and 2 of the window give the length: 0 is 256 buses, 1 is 128, 2 is 64. With 0xE0000002
  // the search ends at bus 127, so the card at bus 150 is missed; with 0xE0000004 it ends at bus
  // 63, so bus 60 is still found and bus 100 is not.
  struct Case {
    uint32_t window;
    uint16_t device;
    uint32_t found;
  } cases[] = {
      {0xE0000000, 0x4242, PciConfigAddress(100, 0, 0)},  // 256 buses: the first bus wins
      {0xE0000002, 0x4242, PciConfigAddress(100, 0, 0)},  // 128 buses
      {0xE000000A, 0x4242, PciConfigAddress(100, 0, 0)},  // bit 3 is not the length's
      {0xE0000002, 0x4545, 0},
      {0xE0000000, 0x4545, PciConfigAddress(150, 0, 0)},
      {0xE0000004, 0x4242, 0},                            // 64 buses
      {0xE0000004, 0x4343, PciConfigAddress(60, 0, 0)},
      {0xE0000000, 0x4444, 0},
  };
  for (const Case& c : cases) {
    window(c.window);
    EXPECT_EQ(FindPciDevice(kPlatformPciVendorId, c.device), c.found) << std::hex << c.window;
  }
  // The window still holds the last case's 0xE0000000, so all 256 buses are in range and the
  // vendor alone rules out the match.
  EXPECT_EQ(FindPciDevice(0x1111, 0x4242), 0u);  // another vendor

  // Length field 3: nothing but the window register is read.
  window(0xE0000006);
  uint64_t before = requests();
  EXPECT_EQ(FindPciDevice(kPlatformPciVendorId, 0x4242), 0u);
  EXPECT_EQ(requests() - before, 1u);
}

// One scan serves every search of a lookup: each bus is read once, the lowest
// bus with the identity answers, and a bus that cannot be read matches
// nothing, while buses are still being read and after all of them are.
TEST_F(PciMmio, AScanReadsEachBusOnceAndTheLowestMatchingBusAnswers) {
  machine.addPci({0, 3, 0, 0}, kPlatformPciVendorId, 0x4242);
  machine.addPci({0, 7, 0, 0}, kPlatformPciVendorId, 0x4242);
  machine.addPci({0, 5, 0, 0}, kPlatformPciVendorId, 0x4343);
  machine.addPci({0, 255, 0, 0}, kPlatformPciVendorId, 0x4545);
  start();
  PciBusScan scan(0, 0, 256);
  uint64_t before = requests();
  EXPECT_EQ(scan.Find(kPlatformPciVendorId, 0x4343), PciConfigAddress(5, 0, 0));
  // The search stops at its match, and the buses passed on the way count as reads although they
  // did not match.
  EXPECT_EQ(requests() - before, 6u);  // buses 0 to 5
  EXPECT_EQ(scan.Find(kPlatformPciVendorId, 0x4242), PciConfigAddress(3, 0, 0));
  // Bus 3 was read during the first search, so this answer comes from what the scan kept.
  EXPECT_EQ(requests() - before, 6u);
  // A bus without a function fails its read, which leaves all ones.
  EXPECT_EQ(scan.Find(0xFFFF, 0xFFFF), 0u);
  // An identity that is not found forces the scan through the remaining 250 buses.
  EXPECT_EQ(requests() - before, 256u);
  struct Case {
    uint16_t device;
    uint32_t found;
  } cases[] = {{0x4242, PciConfigAddress(3, 0, 0)},
               {0x4343, PciConfigAddress(5, 0, 0)},
               {0x4545, PciConfigAddress(255, 0, 0)},
               {0x4444, 0}};
  for (const Case& c : cases) EXPECT_EQ(scan.Find(kPlatformPciVendorId, c.device), c.found) << std::hex << c.device;
  EXPECT_EQ(scan.Find(0xFFFF, 0xFFFF), 0u);
  EXPECT_EQ(scan.Find(0x1111, 0x4242), 0u);
  EXPECT_EQ(requests() - before, 256u);
}

TEST_F(PciMmio, TheChipsetScanLengthFollowsItsOwnRule) {
  start();
  // 0xE000000A has the same bits 1 and 2 as 0xE0000002, which the device search takes as 128
  // buses, yet the length here is 256. The two rules must not be merged.
  struct Case {
    uint32_t window;
    uint32_t buses;
  } cases[] = {{0xE0000001, 64}, {0xE0000004, 64}, {0xE0000005, 64}, {0xE000000A, 256}, {0xFFFFFFFA, 256}, {0, 256}};
  for (const Case& c : cases) {
    window(c.window);
    EXPECT_EQ(GetPciLength(), c.buses) << std::hex << c.window;
  }
  // Without the host bridge the window cannot be read; both calls then answer 0 instead of falling
  // back to a default range.
  machine.removePci({0, 0, 0, 0});
  EXPECT_EQ(GetPciLength(), 0u);
  EXPECT_EQ(FindPciDevice(kPlatformPciVendorId, 0x3E00), 0u);
}

// Registers answering from a map; each access recorded as "r4@0" or "w2@4=beef".
class RecordingRegisters : public sim::MmioDevice {
 public:
  // Builds the value low byte first from the byte map. An offset not yet in the map reads as 0,
  // because operator[] inserts it.
  uint64_t read(uint64_t offset, unsigned size) override {
    accesses.push_back("r" + std::to_string(size) + "@" + std::to_string(offset));
    uint64_t value = 0;
    for (unsigned i = 0; i < size; ++i) value |= static_cast<uint64_t>(bytes[offset + i]) << (8 * i);
    return value;
  }
  void write(uint64_t offset, unsigned size, uint64_t value) override {
    char text[64];
    // The value is printed in hex without leading zeros, so 0x01020304 is recorded as 1020304.
    std::snprintf(text, sizeof text, "w%u@%llu=%llx", size, static_cast<unsigned long long>(offset),
                  static_cast<unsigned long long>(value));
    accesses.push_back(text);
    for (unsigned i = 0; i < size; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  std::map<uint64_t, uint8_t> bytes;
  // Kept in order of arrival, so a test can check the width and sequence of accesses as well as
  // the data.
  std::vector<std::string> accesses;
};

enum class Mode { Driver, Direct };

class MemIo : public PciMmio, public testing::WithParamInterface<Mode> {
 protected:
  // The recorder sees offsets from this base: an access at kRegisters + 0x20 is logged as 32.
  static constexpr uint64_t kRegisters = 0xFED40000;
  void SetUp() override {
    PciMmio::SetUp();
    registers = std::make_shared<RecordingRegisters>();
    // Each byte gets its own value, so a misplaced or repeated byte shows in the comparison.
    for (uint8_t i = 0; i < 16; ++i) registers->bytes[0x20 + i] = static_cast<uint8_t>(0x10 + i);
    machine.memory().addDevice(kRegisters, 0x1000, registers);
    // Set before start(), so that the mode is in place when the platform comes up.
    if (GetParam() == Mode::Direct) setenv("MAP_USER_MODE", "1", 1);
    start();
  }
  std::shared_ptr<RecordingRegisters> registers;
};

INSTANTIATE_TEST_SUITE_P(Modes, MemIo, testing::Values(Mode::Driver, Mode::Direct),
                         [](const auto& info) { return info.param == Mode::Driver ? "Driver" : "Direct"; });

TEST_P(MemIo, WholeDwordsAreSingleAccessesAndNoByteBeyondTheLengthIsTouched) {
  uint8_t buffer[8];
  std::memset(buffer, 0xEE, sizeof buffer);
  ASSERT_EQ(CommonMemIoRead8(kRegisters + 0x20, 6, buffer), 0u);
  // Six bytes are one dword at 32 and then single bytes at 36 and 37. A second dword access would
  // have touched registers 38 and 39, which matters where a read has side effects.
  EXPECT_EQ(registers->accesses, (std::vector<std::string>{"r4@32", "r1@36", "r1@37"}));
  const uint8_t expected[8] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0xEE, 0xEE};
  EXPECT_EQ(std::memcmp(buffer, expected, sizeof buffer), 0);

  registers->accesses.clear();
  uint32_t words[2] = {0xDEADBEEF, 0x01020304};
  ASSERT_EQ(CommonMemIoWrite32(kRegisters + 0x40, 2, words), 0u);
  EXPECT_EQ(registers->accesses, (std::vector<std::string>{"w4@64=deadbeef", "w4@68=1020304"}));

  registers->accesses.clear();
  uint16_t half = 0xABCD;
  ASSERT_EQ(CommonMemIoWrite16(kRegisters + 0x50, 1, &half), 0u);
  // Two bytes are less than a dword, so even a 16-bit write goes out as single bytes, low byte
  // first.
  EXPECT_EQ(registers->accesses, (std::vector<std::string>{"w1@80=cd", "w1@81=ab"}));
  // Each copy has to release its mapping, in the simulated memory and, where a driver is present,
  // in the driver as well.
  EXPECT_EQ(machine.memory().liveMappings(), 0u);
  if (auto* driver = machine.find<sim::OxlDriver>()) {
    EXPECT_EQ(driver->liveMappings(), 0u);
  }
}

TEST_P(MemIo, ABadDirectionOrAFailedMapCopiesNothing) {
  uint32_t value = 0x77777777;
  EXPECT_EQ(CommonMemIo(2, kRegisters, 4, &value), 1u);
  // Each mode maps through a different layer, so the refusal is set where that mode asks for its
  // mapping.
  if (GetParam() == Mode::Driver) {
    machine.find<sim::OxlDriver>()->faults.refuseMaps = true;
  } else {
    machine.memory().refuseMap = [](uint64_t, size_t) { return true; };
  }
  EXPECT_EQ(CommonMemIoRead32(kRegisters + 0x20, 1, &value), OxlCodeValue(OXL_CODE_ADDRESS_NOT_MAPPED));
  EXPECT_EQ(value, 0x77777777u);
  // Neither the bad direction nor the refused mapping may reach a register.
  EXPECT_TRUE(registers->accesses.empty());
}

}  // namespace
