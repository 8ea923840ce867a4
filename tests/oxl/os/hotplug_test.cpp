// The configuration store, the bridge searches, Max Payload Size alignment
// and hot-plug slot control, against a root port whose slot switches after
// a delay.
#include <cstdlib>

#include "oxl/os/oxl_driver.h"
#include "oxl/os/oxl_hotplug.h"
#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_os.h"
#include "oxl/os/oxl_pci.h"
#include "oxl/os/oxl_status.h"
#include "sim/models/oxl_driver.h"
#include "sim/models/pcie.h"
#include "tests/support/sim_test.h"

namespace {

constexpr OXL_STATUS kNotImplemented = OxlCodeValue(OXL_CODE_NOT_IMPLEMENTED);
constexpr OXL_STATUS kInvalidPciSlot = OxlCodeValue(OXL_CODE_INVALID_PCI_SLOT);
// This Slot Status bit is cleared by writing 1 to it. The status word shares a dword with Slot
// Control, so writing back a whole dword as read would clear an event nobody has handled.
constexpr uint16_t kPresenceDetectChanged = 1u << 3;
// The same holds for this bit of Device Status, which shares a dword with Device Control.
constexpr uint16_t kFatalErrorDetected = 1u << 2;

// The host bridge sits on bus 0, with no bridge above it, which makes it the failing case for the
// bridge searches below.
const OXL_DEVICE_LOCATION kHostBridge = OxlPciLocation(0, 0, 0, 0);
const OXL_DEVICE_LOCATION kRootPort = OxlPciLocation(0, 0, 0x1C, 0);
const OXL_DEVICE_LOCATION kCard = OxlPciLocation(0, 1, 0, 0);
const OXL_DEVICE_LOCATION kCardPort1 = OxlPciLocation(0, 1, 0, 1);

// A root port at 00:1c.0 with a slot holding a dual-function card on bus 1.
class Slot : public qortest::SimTest {
 protected:
  // Each test calls this first, with the slot options already changed as it needs. The machine has
  // to be complete before OxlInitializeOs runs, which is why the layer is started last.
  void build(sim::SlotOptions options = {}, bool driverless = false) {
    options.slotNumber = 3;
    driver = &sim::addOxlDriver(machine);
    // Without its module file the driver cannot be loaded, so the layer has to work through the
    // system's own files.
    if (driverless) machine.files().remove(driver->modulePath());
    machine.addPci({0, 0, 0, 0}, 0x1AB4, 0x3E00).set32(0x08, 0x06000000);
    sim::PciFunction& port = machine.addPci({0, 0, 0x1C, 0}, 0x1AB4, 0x3E10);
    // The port leads from bus 0 to bus 1, which is how a search starting from the card finds it.
    sim::makeBridgeHeader(port, 0, 1, 1);
    portCap = &machine.own(std::make_shared<sim::PcieCapability>(port, 0x40, sim::PcieCapability::kRootPort, 2));
    slot = &machine.own(std::make_shared<sim::HotPlugSlot>(machine, *portCap, options));
    for (uint8_t function = 0; function < 2; ++function) {
      sim::PciFunction& f = machine.addPci({0, 1, 0, function}, 0x1AB4, 0x7A01);
      f.set32(0x08, 0x02000001);
      // The multi-function bit in the header is what tells software to look beyond function 0.
      sim::makeMultiFunction(f);
      cardCap[function] = &machine.own(std::make_shared<sim::PcieCapability>(f, 0x40, sim::PcieCapability::kEndpoint, 2));
    }
    // Plugging both functions ties them to the slot, so they stop answering when its power goes
    // off.
    slot->plug({{0, 1, 0, 0}, {0, 1, 0, 1}});
    setenv("WJ_DEBUG_LOG", "0x00400000", 1);
    // What starting the layer prints is captured and dropped, to keep it out of the test output.
    testing::internal::CaptureStdout();
    ASSERT_EQ(OxlInitializeOs(), 0u);
    testing::internal::GetCapturedStdout();
  }
  sim::PciFunction& card(uint8_t function = 0) { return *machine.pci({0, 1, 0, function}); }
  // Before anything has been logged there may be no file, and the text is then empty.
  std::string log() const {
    auto* file = dynamic_cast<sim::MemoryFile*>(machine.files().find("/var/log/wjlinux.log"));
    return file ? file->contents : "";
  }

  sim::OxlDriver* driver = nullptr;
  sim::PcieCapability* portCap = nullptr;
  sim::PcieCapability* cardCap[2] = {};
  sim::HotPlugSlot* slot = nullptr;
};

TEST_F(Slot, PowerGoesOffAndComesBackWithTheSavedConfiguration) {
  build();
  // What the system set up after the card came up, which a power cycle loses.
  ASSERT_EQ(OxlWritePciConfig32(kCard, 1, 0x00000006), 0u);
  ASSERT_EQ(OxlWritePciConfig32(kCardPort1, 0x20, 0xABCD0000), 0u);
  slot->raiseSlotStatus(kPresenceDetectChanged);

  uint64_t start = machine.clock().now();
  // The last argument asks for the configuration to be stored before the power goes. It has to
  // happen first, since the card stops answering afterwards.
  ASSERT_EQ(OxlPowerOffSlot(kCard, 1), 0u) << log();
  // The switch takes effect after a delay, so the call has to wait before it reads the state back.
  EXPECT_GE(machine.clock().now() - start, 700 * sim::kMillisecond);
  EXPECT_FALSE(slot->powered());
  EXPECT_FALSE(card().responding);
  EXPECT_FALSE(slot->hotPlugInterruptEnabled());
  // Writing the control word left the status bits beside it alone.
  EXPECT_EQ(slot->pendingStatusCleared, 0u);
  EXPECT_EQ(slot->slotStatus() & kPresenceDetectChanged, kPresenceDetectChanged);
  EXPECT_NE(log().find("power is on!!!!!\n"), std::string::npos);
  EXPECT_NE(log().find("Multiport adapter\n"), std::string::npos);

  start = machine.clock().now();
  ASSERT_EQ(OxlPowerOnSlot(kCard, 1), 0u) << log();
  EXPECT_TRUE(slot->powered());
  // The mask keeps the Command word and leaves out the Status word in the upper half.
  EXPECT_EQ(card().get32(0x04) & 0xFFFF, 0x0006u);
  // Only function 0 was named in the calls, yet function 1 gets its register back as well.
  EXPECT_EQ(card(1).get32(0x80), 0xABCD0000u);
  EXPECT_GE(machine.clock().now() - start, 2000 * sim::kMillisecond);  // the switch, then one restore
  EXPECT_NE(log().find("power is back and on\n"), std::string::npos);
  // There was one change in each direction, off and then on, with no extra switching in between.
  ASSERT_EQ(slot->powerChanges.size(), 2u);
  EXPECT_FALSE(slot->powerChanges[0].second);
  EXPECT_TRUE(slot->powerChanges[1].second);
  EXPECT_FALSE(slot->hotPlugInterruptEnabled());
}

TEST_F(Slot, PowerOnWithoutRestoreKeepsThePowerOnConfiguration) {
  build();
  ASSERT_EQ(OxlWritePciConfig32(kCard, 1, 0x00000006), 0u);
  // With 0 as the last argument nothing is stored or restored, so the Command word written above
  // is lost and reads 0 after the power cycle.
  ASSERT_EQ(OxlPowerOffSlot(kCard, 0), 0u);
  ASSERT_EQ(OxlPowerOnSlot(kCard, 0), 0u);
  EXPECT_EQ(card().get32(0x04) & 0xFFFF, 0u);
}

TEST_F(Slot, ASlotWithoutAPowerControllerIsNotSwitched) {
  sim::SlotOptions options;
  options.powerController = false;
  build(options);
  // The refusal comes before the power is touched, though the hot-plug interrupt is still left
  // disabled.
  EXPECT_EQ(OxlPowerOffSlot(kCard, 0), kNotImplemented);
  EXPECT_FALSE(slot->hotPlugInterruptEnabled());
  EXPECT_TRUE(slot->powered());
  EXPECT_NE(log().find("The slot doesnot have Power controller present, cannot switch off power\n"), std::string::npos);
}

TEST_F(Slot, PowerThatDoesNotChangeIsReported) {
  sim::SlotOptions options;
  // The slot takes the command but its power never changes, so only reading the state back can
  // reveal the failure.
  options.stuckPower = true;
  build(options);
  EXPECT_EQ(OxlPowerOffSlot(kCard, 0), kNotImplemented);
  EXPECT_NE(log().find("power is still on!!!!!\n"), std::string::npos);
}

TEST_F(Slot, ASlotThatCannotBeReadBackIsNotReportedSwitched) {
  // Driverless, the root port's configuration file goes away while the
  // power change settles: the read-back fails, and so does the switch.
  build({}, true);
  const std::string config = "/sys/bus/pci/devices/0000:00:1c.0/config";
  // Holding the node keeps the file's contents alive after its removal, so the same file can be
  // put back for the second half.
  auto node = machine.files().shared(config);
  // 600 ms falls inside the wait of at least 700 ms in the power-off call: the command has been
  // written by then, but its result has not yet been read back.
  machine.clock().after(600 * sim::kMillisecond, [&] { machine.files().remove(config); });
  EXPECT_NE(OxlPowerOffSlot(kCard, 0), 0u);
  machine.files().add(config, node);
  // The time counts from now, so this removal lands inside the power-on call in the same way.
  machine.clock().after(500 * sim::kMillisecond, [&] { machine.files().remove(config); });
  EXPECT_NE(OxlPowerOnSlot(kCard, 0), 0u);
}

TEST_F(Slot, ACapabilityAtTheEndOfTheHeaderIsNotReadPastIt) {
  build();
  // The card's PCI Express capability moved to 0xFC: its Device Control
  // would lie beyond the 256-byte header the alignment works on.
  card().set8(0x34, 0xFC);
  // 0x34 points to the first capability, 0x10 is the PCI Express ID and the 0 after it ends the
  // list. Device Control lies 8 bytes into the capability: 0xFC + 8 is 0x104, past the last header
  // byte 0xFF.
  card().set8(0xFC, 0x10);
  card().set8(0xFD, 0x00);
  uint64_t writes = driver->requests(OXL_IOCTL_ADAPTER, OXL_FN_WRITE_PCIEX_BYTE);
  // There is nothing to align here, which counts as success, and nothing may be written.
  EXPECT_EQ(_OxlInitializePciExConfig(&kCard), 0u);
  EXPECT_EQ(driver->requests(OXL_IOCTL_ADAPTER, OXL_FN_WRITE_PCIEX_BYTE), writes);
}

TEST_F(Slot, StoringACardDriverlessStoresEachFunctionItHas) {
  build({}, true);
  // Functions 2 to 7 have no configuration file: they are absent, not failures.
  ASSERT_EQ(_OxlStoreConfigSpace(&kCard), 0u);
  // The flag starts at 1, so the 0 below has to be written by the call. An index with the flag at
  // 0 means the function is already in the store; an index with 1 is a free place.
  UINT8 isNew = 1;
  EXPECT_GE(_OxlFindStorageForConfigSpace(&kCardPort1, &isNew), 0);
  EXPECT_EQ(isNew, 0);
}

TEST_F(Slot, TheIndicatorBlinksForTenSeconds) {
  build();
  ASSERT_EQ(OxlFlashSlotLeds(&kCard), 0u);
  machine.clock().advanceBy(sim::kSecond);  // the last change takes effect after the call
  ASSERT_EQ(slot->indicatorChanges.size(), 2u);
  // In Slot Control 2 makes the power indicator blink and 3 turns it off. Each recorded change
  // pairs its time with the new value.
  EXPECT_EQ(slot->indicatorChanges[0].second, 2u);
  EXPECT_EQ(slot->indicatorChanges[1].second, 3u);
  EXPECT_EQ(slot->indicatorChanges[1].first - slot->indicatorChanges[0].first, 10 * sim::kSecond);
  EXPECT_TRUE(slot->powered());
}

TEST_F(Slot, ASlotWithoutAnIndicatorDoesNotBlink) {
  sim::SlotOptions options;
  options.powerIndicator = false;
  build(options);
  EXPECT_EQ(OxlFlashSlotLeds(&kCard), kNotImplemented);
  EXPECT_TRUE(slot->indicatorChanges.empty());
}

TEST_F(Slot, AnswersWhatTheSlotIs) {
  build();
  EXPECT_EQ(OxlGetPhysicalSlotNumber(&kCard), 3u);
  EXPECT_TRUE(OxlIsCardPresent(&kCard));
  EXPECT_FALSE(OxlIsCardPresent(nullptr));
  OXL_DEVICE_LOCATION bridge{};
  EXPECT_TRUE(OxlIsHotplugCapable(&kCard, &bridge));
  EXPECT_EQ(OxlSlotIdOf(bridge), OxlSlotIdOf(kRootPort));
  // The place for the bridge is optional and may be null.
  EXPECT_FALSE(OxlIsHotplugCapable(&kHostBridge, nullptr));  // bus 0
  OXL_DEVICE_LOCATION virtualBridge{};
  // Starting from the second function leads to the same port as starting from the first.
  EXPECT_EQ(OxlFindVirtualBridgeAssociatedWithTheSlot(&kCardPort1, &virtualBridge), 0u);
  EXPECT_EQ(OxlSlotIdOf(virtualBridge), OxlSlotIdOf(kRootPort));
  EXPECT_EQ(OxlGetPciExpParentBridge(&kHostBridge, &bridge), kInvalidPciSlot);
  // All ones stands for no slot number, since 0 could be mistaken for a real one.
  EXPECT_EQ(OxlGetPhysicalSlotNumber(&kHostBridge), 0xFFFFFFFFu);
}

TEST_F(Slot, ABridgeWithoutHotPlugIsNoSlotToSwitch) {
  sim::SlotOptions options;
  options.hotPlugCapable = false;
  build(options);
  EXPECT_FALSE(OxlIsHotplugCapable(&kCard, nullptr));
  // The code differs from that of a slot without a power controller: here no slot that can be
  // switched is found at all.
  EXPECT_EQ(OxlPowerOffSlot(kCard, 1), kInvalidPciSlot);
  EXPECT_TRUE(slot->powered());
}

TEST_F(Slot, MaxPayloadSizeIsLoweredToTheSmallerSide) {
  build();
  // The field holds a power of two times 128 bytes: 1 is 256 and 2 is 512. The card must come down
  // to 256, because a port set to 256 would not accept its larger packets.
  portCap->setMaxPayload(1);
  cardCap[0]->setMaxPayload(2);
  cardCap[0]->raiseDeviceStatus(kFatalErrorDetected);
  ASSERT_EQ(_OxlInitializePciExConfig(&kCard), 0u);
  EXPECT_EQ(cardCap[0]->maxPayload(), 1u);
  EXPECT_EQ(portCap->maxPayload(), 1u);
  // Only Device Control was written: the pending status stays.
  EXPECT_EQ(cardCap[0]->pendingStatusCleared, 0u);
  EXPECT_EQ(cardCap[0]->deviceStatus(), kFatalErrorDetected);

  // Now the port has the larger value, so the port is the side that has to be lowered.
  portCap->setMaxPayload(2);
  portCap->raiseDeviceStatus(kFatalErrorDetected);
  ASSERT_EQ(_OxlInitializePciExConfig(&kCard), 0u);
  EXPECT_EQ(portCap->maxPayload(), 1u);
  EXPECT_EQ(portCap->pendingStatusCleared, 0u);
  uint64_t writes = driver->requests(OXL_IOCTL_ADAPTER, OXL_FN_WRITE_PCIEX_BYTE);
  EXPECT_EQ(_OxlInitializePciExConfig(&kCard), 0u);  // now equal: nothing written
  EXPECT_EQ(driver->requests(OXL_IOCTL_ADAPTER, OXL_FN_WRITE_PCIEX_BYTE), writes);
}

TEST_F(Slot, TheStoreHoldsThirtyTwoFunctions) {
  build();
  // This adds 33 functions, on buses 10 to 42. The first 32 fill the store and the one on bus 42
  // is left over.
  for (uint8_t bus = 10; bus < 43; ++bus) machine.addPci({0, bus, 0, 0}, 0x1AB4, 0x1000 + bus);
  for (uint8_t bus = 10; bus < 42; ++bus) {
    OXL_DEVICE_LOCATION location = OxlPciLocation(0, bus, 0, 0);
    ASSERT_EQ(_OxlStoreConfigSpace(&location), 0u) << int(bus);
  }
  OXL_DEVICE_LOCATION last = OxlPciLocation(0, 42, 0, 0);
  EXPECT_EQ(_OxlStoreConfigSpace(&last), OxlCodeValue(OXL_CODE_NOT_ENOUGH_SPACE));
  OXL_DEVICE_LOCATION first = OxlPciLocation(0, 10, 0, 0);
  UINT8 isNew = 7;
  // The first function stored is still at index 0, so the refused one has not pushed it out.
  EXPECT_EQ(_OxlFindStorageForConfigSpace(&first, &isNew), 0);
  EXPECT_EQ(isNew, 0);
  // With no entry for the function and no free place either, the answer is -1.
  EXPECT_EQ(_OxlFindStorageForConfigSpace(&last, &isNew), -1);
}

TEST_F(Slot, OnlyStoredFunctionsAreRestored) {
  build();
  uint64_t writes = driver->requests(OXL_IOCTL_PCI, OXL_FN_PCI_WRITE_CONFIG32);
  // An empty store holds no function, not even one at 00:00.0.
  EXPECT_EQ(_OxlRestoreConfigSpace(&kHostBridge), OxlCodeValue(OXL_CODE_INVALID_ADAPTER_HANDLE));
  EXPECT_EQ(driver->requests(OXL_IOCTL_PCI, OXL_FN_PCI_WRITE_CONFIG32), writes);
  UINT8 isNew = 0;
  EXPECT_EQ(_OxlFindStorageForConfigSpace(&kHostBridge, &isNew), 0);
  EXPECT_EQ(isNew, 1);

  // Storing one function of the card stores both.
  ASSERT_EQ(_OxlStoreConfigSpace(&kCard), 0u);
  EXPECT_EQ(_OxlFindStorageForConfigSpace(&kCardPort1, &isNew), 1);
  EXPECT_EQ(isNew, 0);
  // The register is changed after the store, so finding 0 again proves that it was written back.
  card(1).set32(0x80, 0x12345678);
  ASSERT_EQ(_OxlRestoreConfigSpace(&kCard), 0u);
  EXPECT_EQ(card(1).get32(0x80), 0u);
}

TEST_F(Slot, AFunctionNotRestoredIsNotHiddenByTheNextOne) {
  build();
  // Four functions are needed: one that fails, and a later one whose success could overwrite the
  // error.
  for (uint8_t function : {2, 3}) sim::makeMultiFunction(machine.addPci({0, 1, 0, function}, 0x1AB4, 0x7A01));
  ASSERT_EQ(_OxlStoreConfigSpace(&kCard), 0u);
  machine.removePci({0, 1, 0, 2});  // its write-back now fails; function 3's after it succeeds
  card(1).set32(0x80, 0x12345678);
  // The error of function 2 has to survive the successful write-back of function 3.
  EXPECT_EQ(_OxlRestoreConfigSpace(&kCard), kInvalidPciSlot);
  EXPECT_EQ(card(1).get32(0x80), 0u);  // the others are still written back
}

}  // namespace
