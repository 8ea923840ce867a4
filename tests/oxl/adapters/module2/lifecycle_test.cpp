// Opening, starting, stopping, resetting and releasing a first 10-gigabit
// adapter through the library in each of its modes: what each step does to
// the MAC, and that a refused open or start leaves nothing behind.
#include <array>
#include <cstring>

#include "oxl/adapters/module2/oxl_module2.h"
#include "oxl/adapters/module2/zorb/zorb_device_ids.h"
#include "oxl/device/oxl_branding.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_ids.h"
#include "tests/oxl/adapters/module2/zorb_test.h"

namespace oxltest {
namespace {

constexpr UINT32 kCtrl0 = 0x0000;
constexpr UINT32 kRctl = 0x0100;
constexpr UINT32 kTctl = 0x0600;
constexpr UINT32 kMfs = 0x0020;

// Identity and names are the same in every mode: one mode serves.
class ZorbIdentity : public AdapterTest {};

TEST_F(ZorbIdentity, EveryFamilyIdIsNamedAndOpensAsTheFamilysOneModel) {
  struct Case {
    UINT16 device;
    UINT16 subsystem;
    const char* name;
  } cases[] = {
      {ZORB_DEVICE_IDS[0], 0x0001, "Platform 10 Gigabit Fiber Server Adapter"},
      {ZORB_DEV_ID_CORRIN, 0x0077, "Platform 10 Gigabit CORRIN Adapter"},
      {ZORB_DEV_ID_XPAK, 0x0002, "Platform 10 Gigabit XPAK Adapter, Long Reach"},
      {ZORB_DEV_ID_ELVUN, 0x0001, "Platform 10 Gigabit ELVUN Server Adapter"},
  };
  std::vector<sim::AdapterFunction> functions;
  for (size_t i = 0; i < std::size(cases); ++i) {
    sim::ZorbAdapterDeclaration d;
    d.deviceId = cases[i].device;
    d.bus = static_cast<UINT8>(0x10 + i);
    sim::ZorbParts p = sim::addZorbAdapter(machine, d);
    p.function.function->set32(0x2C, static_cast<UINT32>(cases[i].subsystem) << 16 | OXL_PLATFORM_VENDOR_ID);
    functions.push_back(p.function);
  }
  sim::AdapterOptions outside = sim::zorbAdapter(ZORB_DEVICE_IDS[3] + 1);  // in the block, not the family's
  outside.bus = 0x18;
  const sim::AdapterFunction other = add(outside);
  ASSERT_EQ(startIn(Mode::Driverless), 0u);

  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const OXL_DEVICE_LOCATION at = location(functions[i]);
    CHAR name[64] = "";
    UINT32 length = sizeof name;
    EXPECT_EQ(OxlGetDeviceBrandingStringModule2(&at, name, &length), 0u);
    EXPECT_STREQ(name, cases[i].name);
    OXL_ADAPTER_HANDLE h = open(functions[i]);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(OxlGetMacType(h), OXL_MAC_TYPE_ZORB_QZMA);
    EXPECT_EQ(OxlGetAdapterFamily(h), 2u);
    EXPECT_EQ(OxlGetMediaType(h), OXL_MEDIA_TYPE_FIBER);
    OXL_SPEED_DUPLEX speeds = OXL_SPEED_DUPLEX_NONE;
    EXPECT_EQ(OxlGetLinkCapabilities(h, &speeds), 0u);
    EXPECT_EQ(speeds, OXL_SPEED_DUPLEX_10G_FULL);
    EXPECT_EQ(release(h), 0u);
  }
  const OXL_DEVICE_LOCATION at = location(other);
  EXPECT_FALSE(OxlIsSupportedDeviceModule2(&at));
  OXL_STATUS status = 0;
  EXPECT_EQ(open(other, 0, &status), nullptr);
  EXPECT_EQ(status, OxlCodeValue(OXL_CODE_UNSUPPORTED_DEVICE));
}

class ZorbLifecycle : public ZorbTest {};

TEST_P(ZorbLifecycle, AnOpenMapsTheWindowsAndLeavesTheMacAlone) {
  declare();
  ASSERT_NE(startAndOpen(), nullptr);
  OXL_PHYSICAL_ADDRESS physical = 0;
  EXPECT_NE(OxlGetRegisterSetAddress(handle, &physical), nullptr);
  EXPECT_EQ(physical, parts.function.registerBase);
  EXPECT_EQ(OxlGetRegisterSetIoAddress(handle), parts.function.function->resources[2].start);
  UINT32 maxPacket = 0;
  EXPECT_EQ(OxlGetMaxPacketSize(handle, &maxPacket), 0u);
  EXPECT_EQ(maxPacket, 16384u);
  EXPECT_TRUE(shared()->adapter_stopped);
  EXPECT_EQ(registers().writes(kCtrl0), 0u);  // the MAC waits for the first start
  OXL_LINK_SETTINGS settings{};
  EXPECT_EQ(OxlGetLinkSettings(handle, &settings), 0u);
  EXPECT_EQ(settings.AutoNegAdvertisedSpeedDuplex, OXL_SPEED_DUPLEX_10G_FULL);
  EXPECT_EQ(settings.AutoNegAdvertisedFlowControl, OXL_FLOW_CONTROL_NONE);
  EXPECT_EQ(settings.LoopbackMode, OXL_LOOPBACK_MODE_NONE);
}

TEST_P(ZorbLifecycle, AnOpenWithoutItsRegisterWindowFailsAndLeavesNothing) {
  declare();
  machine.memory().refuseMap = [](uint64_t, size_t) { return true; };
  driver.faults.refuseMaps = true;
  OXL_STATUS status = 0;
  EXPECT_EQ(startAndOpen(kMapsFlash, &status), nullptr);
  EXPECT_EQ(status, kInitFailed);
  // The tear-down holds the mappings; LeakSanitizer the family block.
}

TEST_P(ZorbLifecycle, PciXModeAndTheCommandSetUpAtOpen) {
  sim::ZorbAdapterDeclaration d;
  d.status = 1u << 13;
  declare(d);
  sim::PciFunction& f = *parts.function.function;
  f.set32(0x04, 0);
  f.set32(0xE4, 0x00010000);
  ASSERT_NE(startAndOpen(ZXM_INIT_COMMAND_REGISTER), nullptr);
  EXPECT_TRUE(handle->IsPciXMode);
  if (!hasDriver()) return;  // configuration writes need the driver
  EXPECT_EQ(f.get32(0x04) & 0x7, 0x7u);
  EXPECT_EQ(f.get32(0xE4), 0x002E0000u);
}

// The hardware initialisation reads the bus from the status register:
// PCI-X by bit 13 with its speed in bits 15:14, else 66 or 33 MHz by bit
// 11; 64 or 32 bits wide by bit 12.
TEST_P(ZorbLifecycle, TheBusIsReadFromTheStatusRegister) {
  struct Case {
    UINT32 status;
    zorb_bus_type type;
    zorb_bus_speed speed;
    zorb_bus_width width;
  } cases[] = {
      {0, zorb_bus_type_pci, zorb_bus_speed_33, zorb_bus_width_32},
      {1u << 11, zorb_bus_type_pci, zorb_bus_speed_66, zorb_bus_width_32},
      {1u << 12, zorb_bus_type_pci, zorb_bus_speed_33, zorb_bus_width_64},
      {1u << 13, zorb_bus_type_pcix, zorb_bus_speed_66, zorb_bus_width_32},
      {1u << 13 | 1u << 14 | 1u << 11, zorb_bus_type_pcix, zorb_bus_speed_100, zorb_bus_width_32},
      {1u << 13 | 2u << 14 | 1u << 12, zorb_bus_type_pcix, zorb_bus_speed_133, zorb_bus_width_64},
      {1u << 13 | 3u << 14, zorb_bus_type_pcix, zorb_bus_speed_reserved, zorb_bus_width_32},
  };
  const std::vector<sim::ZorbParts> adapters =
      declareEach(cases, [](const Case& c, sim::ZorbAdapterDeclaration& d) { d.status = c.status; });
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].status);
    OXL_ADAPTER_HANDLE h = open(adapters[i].function);
    ASSERT_NE(h, nullptr);
    zorb_hw* hw = _OxlZxmShared(h);
    ASSERT_TRUE(zorb_init_hw(hw));
    EXPECT_EQ(hw->bus.type, cases[i].type);
    EXPECT_EQ(hw->bus.speed, cases[i].speed);
    EXPECT_EQ(hw->bus.width, cases[i].width);
    EXPECT_EQ(release(h), 0u);
  }
}

// A start with the resource flag initialises the hardware once; a start
// after a stop re-programs the rings and the defaults without a second
// initialisation and leaves the adapter stopped; a reset initialises again.
TEST_P(ZorbLifecycle, StartStopStartInitialisesOnceAndResetAgain) {
  declare();
  if (!hasDriver()) {
    // Without the driver the start flag is refused, and start does nothing.
    ASSERT_NE(startAndOpen(), nullptr);
    EXPECT_EQ(OxlStartAdapter(handle), 0u);
    EXPECT_EQ(model().registers.resets(), 0u);
    return;
  }
  ASSERT_EQ(startAdapter(), 0u);
  EXPECT_EQ(model().registers.resets(), 1u);
  EXPECT_TRUE(handle->AdapterInitialized);
  EXPECT_FALSE(shared()->adapter_stopped);
  EXPECT_EQ(registers().value(kTctl), 5u);
  EXPECT_EQ(registers().value(kRctl) & 0x04038018, 0x04038018u);
  EXPECT_EQ(registers().value(kCtrl0) & 0x10, 0x10u);
  EXPECT_EQ(registers().value(kMfs), 0xFFFF0000u);
  EXPECT_TRUE(model().linkUp());

  const uint64_t tailWrites = registers().writes(0x0620);
  EXPECT_EQ(OxlStartAdapter(handle), 0u);  // running: nothing
  EXPECT_EQ(registers().writes(0x0620), tailWrites);

  EXPECT_EQ(OxlStopAdapter(handle), 0u);
  EXPECT_TRUE(shared()->adapter_stopped);
  EXPECT_EQ(registers().value(0x0098), 0xFFFFFFFFu);
  registers().set(kTctl, 0);
  EXPECT_EQ(OxlStartAdapter(handle), 0u);
  EXPECT_EQ(model().registers.resets(), 1u);
  EXPECT_EQ(registers().value(kTctl), 5u);
  EXPECT_EQ(registers().writes(0x0620), tailWrites + 1);
  EXPECT_TRUE(shared()->adapter_stopped);

  EXPECT_EQ(OxlResetAdapter(handle), 0u);
  EXPECT_EQ(model().registers.resets(), 2u);
  EXPECT_FALSE(shared()->adapter_stopped);
}

// A hardware initialisation that fails (an image without its signature)
// makes start fail and write none of the transmit/receive defaults.
TEST_P(ZorbLifecycle, AStartWhoseHardwareInitialisationFailsSaysSo) {
  if (!hasDriver()) GTEST_SKIP() << "start works with the driver's resource flag only";
  sim::ZorbAdapterDeclaration d;
  d.eeprom.initControl1 = 0x8000;
  declare(d);
  EXPECT_EQ(startAdapter(), kInitFailed);
  EXPECT_FALSE(handle->AdapterInitialized);
  EXPECT_EQ(registers().value(kTctl), 0u);
  EXPECT_EQ(registers().writes(0x0608), 0u);  // no ring was programmed
  // A good image lets the next start through.
  model().eeprom().words[10] = sim::kZorbSignature;
  model().eeprom().words[63] = static_cast<UINT16>(model().eeprom().words[63] + 0x4000);
  EXPECT_EQ(OxlStartAdapter(handle), 0u);
  EXPECT_EQ(registers().value(kTctl), 5u);
}

TEST_P(ZorbLifecycle, ReleaseStopsAFlaggedAdapterAndGivesEverythingBack) {
  declare();
  const UINT32 flags = hasDriver() ? kStarts | kMapsFlash : kMapsFlash;
  ASSERT_NE(startAndOpen(flags), nullptr);
  EXPECT_EQ(OxlStartAdapter(handle), 0u);
  EXPECT_NE(handle->FlashInfo.MappedFlashAddress, nullptr);
  EXPECT_FALSE(leftBehind().empty());
  EXPECT_EQ(release(handle), 0u);
  if (hasDriver()) {
    EXPECT_EQ(registers().value(0x0098), 0xFFFFFFFFu);
  }
  EXPECT_TRUE(leftBehind().empty());
}

// The MAC's counters clear whether or not the adapter runs: after open,
// and (with the driver) after a stop, the layer's stopped flag set each
// time and kept; the next statistics read finds nothing left.
TEST_P(ZorbLifecycle, StatisticsClearWhetherOrNotTheAdapterRuns) {
  declare();
  ASSERT_NE(startAndOpen(hasDriver() ? kStarts : 0), nullptr);
  auto clearsWhileStopped = [&](const char* what) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(shared()->adapter_stopped);
    registers().set(0x2050, 9);
    EXPECT_EQ(OxlClearAdapterStatistics(handle), 0u);
    EXPECT_EQ(registers().value(0x2050), 0u);
    EXPECT_TRUE(shared()->adapter_stopped);
    std::array<UINT64, 60> perRegister;
    perRegister.fill(1);
    EXPECT_EQ(OxlGetAdapterStatistics(handle, perRegister.data(), sizeof perRegister), 0u);
    EXPECT_EQ(perRegister, (std::array<UINT64, 60>{}));
  };
  clearsWhileStopped("opened");
  if (!hasDriver()) return;
  ASSERT_EQ(OxlStartAdapter(handle), 0u);
  ASSERT_EQ(OxlStopAdapter(handle), 0u);
  clearsWhileStopped("stopped");
}

INSTANTIATE_TEST_SUITE_P(Modes, ZorbLifecycle, OXL_ALL_MODES);

}  // namespace
}  // namespace oxltest
