// The operations with logic of their own around their slot: events, reset
// delays, flash ownership, record fallbacks, EEPROM fallbacks on the
// simulated EEPROM, the software LED blink, offloads, DMA memory and the
// command register.
#include "oxl/device/oxl_flash_chips.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_debug.h"
#include "tests/oxl/device/nic_fixture.h"

namespace oxltest {
namespace {

constexpr OXL_STATUS kInvalid = OxlCodeValue(OXL_CODE_INVALID_ADAPTER_HANDLE);
constexpr OXL_STATUS kNotImplemented = OxlCodeValue(OXL_CODE_NOT_IMPLEMENTED);
constexpr OXL_STATUS kNoFlash = OxlCodeValue(OXL_CODE_FLASH_DOES_NOT_EXIST);
constexpr OXL_STATUS kTimeout = OxlCodeValue(OXL_CODE_TIMEOUT_ERROR);

// Holds the contexts in the order the callbacks ran. It is global because callbacks are plain
// functions and cannot carry state of their own.
std::vector<void*> g_callbacks;
void callback(void* context) { g_callbacks.push_back(context); }
// Records the context moved on by one byte, so the list reveals which of the two callbacks ran.
void otherCallback(void* context) { g_callbacks.push_back(static_cast<char*>(context) + 1); }

class Operations : public NicTest {
 protected:
  // The list is shared by the whole file, so it is emptied before each test.
  void SetUp() override {
    g_callbacks.clear();
    ASSERT_EQ(startWithDriver(), 0u);
  }
  // The NIC with recorders in the given slots and what `fill` adds.
  OXL_ADAPTER_HANDLE openWith(std::vector<UINT32> slots, std::function<void(OXL_ADAPTER_STRUCTURE&)> fill = {}) {
    // The recorders go in first, so `fill` has the last word on a slot that both set. Both
    // arguments are copied into the function because the module keeps it.
    return openNic([slots, fill](OXL_ADAPTER_STRUCTURE& record) {
      for (UINT32 slot : slots) fillSlot(record.NdiFunctions, slot);
      if (fill) fill(record);
    });
  }
  // Reads the simulated clock, rounded down to whole milliseconds, so measured waits do not depend
  // on how fast the test runs.
  UINT64 nowMs() const { return machine.clock().now() / sim::kMillisecond; }
  char context[4] = {};
};

TEST_F(Operations, CallbacksRunAfterTheirOperationSucceeds) {
  // Slots 2, 51 and 52 are the ones the three operations in the table below reach; setSlotAnswer
  // chooses the status they give.
  ASSERT_NE(openWith({2, 51, 52}), nullptr);
  // Event 4 is refused both here and when unregistering, as is a null callback, all with status 1.
  // A null handle has a status of its own.
  EXPECT_EQ(OxlRegisterEventCallback(handle, callback, 4, context), 1u);
  EXPECT_EQ(OxlRegisterEventCallback(handle, nullptr, 1, context), 1u);
  EXPECT_EQ(OxlRegisterEventCallback(nullptr, callback, 1, context), kInvalid);
  EXPECT_EQ(OxlUnregisterEventCallback(handle, 4), 1u);

  struct Case {
    UINT32 event, slot;
    OXL_STATUS (*run)(OXL_ADAPTER_HANDLE);
  };
  const Case cases[] = {
      {OXL_EVENT_START, 2, OxlStartAdapter},
      {OXL_EVENT_TRANSMIT_UNIT, 51, [](OXL_ADAPTER_HANDLE h) { return OxlSetTransmitUnit(h, TRUE); }},
      {OXL_EVENT_RECEIVE_UNIT, 52, [](OXL_ADAPTER_HANDLE h) { return OxlSetReceiveUnit(h, FALSE); }},
  };
  for (const Case& c : cases) {
    g_callbacks.clear();
    ASSERT_EQ(OxlRegisterEventCallback(handle, callback, c.event, context), 0u);
    setSlotAnswer(c.slot, 0x55);  // a failing module raises nothing
    // The module's own failure status has to come through unchanged.
    EXPECT_EQ(c.run(handle), 0x55u);
    EXPECT_TRUE(g_callbacks.empty()) << c.event;
    setSlotAnswer(c.slot, 0);
    EXPECT_EQ(c.run(handle), 0u);
    // Comparing the whole list checks two things at once: the callback ran exactly once, and it
    // was given the registered context.
    EXPECT_EQ(g_callbacks, std::vector<void*>{context}) << c.event;
    ASSERT_EQ(OxlUnregisterEventCallback(handle, c.event), 0u);
    EXPECT_EQ(c.run(handle), 0u);
    // The operation succeeded again after the callback was removed, so the list must still hold
    // the single entry from before.
    EXPECT_EQ(g_callbacks.size(), 1u) << c.event;
  }
  // A second registration replaces the first.
  g_callbacks.clear();
  ASSERT_EQ(OxlRegisterEventCallback(handle, callback, OXL_EVENT_START, context), 0u);
  ASSERT_EQ(OxlRegisterEventCallback(handle, otherCallback, OXL_EVENT_START, context), 0u);
  EXPECT_EQ(OxlStartAdapter(handle), 0u);
  // The shifted address can only come from otherCallback, and the single entry shows that the
  // first callback was not run as well.
  EXPECT_EQ(g_callbacks, std::vector<void*>{context + 1});
  // This fixture does not close its adapter in a TearDown, so a test that opens one closes it
  // itself.
  closeNic();
}

TEST_F(Operations, ResetsWaitTheResetDelayAsEachOneShould) {
  ASSERT_NE(openWith({4, 5, 69}), nullptr);
  EXPECT_EQ(OxlSetResetDelay(nullptr, 5), 1u);
  ASSERT_EQ(OxlSetResetDelay(handle, 250), 0u);
  ASSERT_EQ(OxlRegisterEventCallback(handle, callback, OXL_EVENT_RESET, context), 0u);
  OxlEnableDebugPrint(0x10800);

  struct Case {
    const char* what;
    UINT32 slot;
    UINT64 answer;
    OXL_STATUS (*run)(OXL_ADAPTER_HANDLE);
    UINT64 waitMs;
  };
  // Adapter and link resets wait the full delay even when the module fails, whereas a phy reset
  // waits only after success. The link reset is tried with a failing answer alone.
  const Case cases[] = {
      {"reset", 4, 0, OxlResetAdapter, 250},
      {"failed reset", 4, 0x66, OxlResetAdapter, 250},
      {"phy reset", 5, 0, OxlResetPhy, 250},
      {"failed phy reset", 5, 0x66, OxlResetPhy, 0},
      {"link reset", 69, 0x66, [](OXL_ADAPTER_HANDLE h) { return OxlResetLink(h, nullptr, nullptr); }, 250},
  };
  for (const Case& c : cases) {
    setSlotAnswer(c.slot, c.answer);
    UINT64 before = nowMs();
    EXPECT_EQ(c.run(handle), c.answer) << c.what;
    UINT64 waited = nowMs() - before;
    EXPECT_GE(waited, c.waitMs) << c.what;
    // Up to a tenth more is allowed, so 250 ms may take 250 to 275. For the failed phy reset both
    // bounds are 0, which leaves no room for a wait.
    EXPECT_LE(waited, c.waitMs + c.waitMs / 10) << c.what;
  }
  EXPECT_EQ(g_callbacks.size(), 1u);  // only the successful adapter reset
  EXPECT_NE(driverLog().find("Calling user-registered reset event callback."), std::string::npos);
  // The failed adapter reset logs its completion as well as the successful one, hence two.
  EXPECT_EQ(occurrences(driverLog(), "OxlResetAdapter completed"), 2u);

  // Without a delay a link reset does not wait at all.
  ASSERT_EQ(OxlSetResetDelay(handle, 0), 0u);
  // Uses the raw clock and not nowMs, because rounding to milliseconds would hide a short wait.
  UINT64 before = machine.clock().now();
  EXPECT_EQ(OxlResetLink(handle, nullptr, nullptr), 0x66u);
  EXPECT_EQ(machine.clock().now(), before);
  EXPECT_EQ(OxlResetAdapter(nullptr), kInvalid);
  closeNic();
}

TEST_F(Operations, FlashOwnershipIsBookedAndNeverTakenTwice) {
  // Slot 127 acquires the ownership and slot 128 releases it. Both must answer 0, since the record
  // books ownership only on success.
  ASSERT_NE(openWith({127, 128}), nullptr);
  setSlotAnswer(127, 0);
  setSlotAnswer(128, 0);
  // Counts the recorded calls to one slot; the comparison adds 1 for a match and 0 otherwise.
  auto calls = [](UINT32 slot) {
    unsigned n = 0;
    for (const SlotCall& call : slotCalls()) n += call.slot == slot;
    return n;
  };
  EXPECT_EQ(OxlReleaseFlashOwnership(handle), 0u);  // nothing held: no module call
  EXPECT_EQ(calls(128), 0u);
  EXPECT_EQ(OxlAcquireFlashOwnership(handle, TRUE), 0u);
  EXPECT_EQ(OxlAcquireFlashOwnership(handle, TRUE), 0u);
  // The second request finds write ownership already booked and is answered from the record, so
  // the module was asked once.
  EXPECT_EQ(calls(127), 1u);
  EXPECT_TRUE(handle->FlashInfo.FlashWriteOwnership);
  // Read ownership gives up write ownership first.
  EXPECT_EQ(OxlAcquireFlashOwnership(handle, FALSE), 0u);
  EXPECT_EQ(calls(128), 1u);
  // Changing from write to read is a release followed by a new acquisition, which takes this count
  // from 1 to 2.
  EXPECT_EQ(calls(127), 2u);
  EXPECT_FALSE(handle->FlashInfo.FlashWriteOwnership);
  EXPECT_TRUE(handle->FlashInfo.FlashReadOwnership);
  // Argument 0 is the handle and argument 1 the access flag, so the module was really asked for
  // read access.
  EXPECT_EQ(lastCallOf(127)->arguments[1], 0u);
  EXPECT_EQ(OxlReleaseFlashOwnership(handle), 0u);
  EXPECT_FALSE(handle->FlashInfo.FlashReadOwnership);
  // A refused acquisition books nothing.
  setSlotAnswer(127, 0x77);
  EXPECT_EQ(OxlAcquireFlashOwnership(handle, TRUE), 0x77u);
  EXPECT_FALSE(handle->FlashInfo.FlashWriteOwnership);
  closeNic();
}

TEST_F(Operations, FlashQueriesFallBackOnTheRecord) {
  // Opened without any flash slots, so the answers below have to come from FlashInfo in the
  // record.
  ASSERT_NE(openNic(), nullptr);
  handle->FlashInfo.FlashId = 0xFFFF;
  handle->FlashInfo.UsableFlashSize = 0x40000;
  OXL_FLASH_INFORMATION info{};
  info.FlashId = 0x1234;
  EXPECT_EQ(OxlGetFlashInfoStructure(handle, &info), kNoFlash);
  EXPECT_EQ(info.FlashId, 0x1234);  // untouched
  UINT32 size = 0;
  // Unlike the information structure, the size is still handed out together with the failing
  // status.
  EXPECT_EQ(OxlGetFlashSize(handle, &size), kNoFlash);
  EXPECT_EQ(size, 0x40000u);
  // These ids count as no flash too, yet the caller receives the id beside the error. `read`
  // starts at 1, which is none of them.
  for (UINT16 id : {0x0000, 0x9090, 0x9292, 0xE700}) {
    handle->FlashInfo.FlashId = id;
    UINT16 read = 1;
    EXPECT_EQ(OxlGetFlashChipId(handle, &read), kNoFlash) << id;
    EXPECT_EQ(read, id);
  }
  handle->FlashInfo.FlashId = 0x1F45;
  EXPECT_EQ(OxlGetFlashInfoStructure(handle, &info), 0u);
  EXPECT_EQ(info.FlashId, 0x1F45);
  EXPECT_EQ(info.UsableFlashSize, 0x40000u);
  EXPECT_EQ(OxlGetFlashSize(handle, nullptr), 1u);
  EXPECT_EQ(OxlGetFlashSize(nullptr, &size), kInvalid);
  closeNic();

  // A module's answer, success or failure, is returned as it is.
  ASSERT_NE(openWith({100, 101}), nullptr);
  setSlotAnswer(101, 0x88);
  UINT16 id = 0;
  EXPECT_EQ(OxlGetFlashChipId(handle, &id), 0x88u);
  // No answer was set for slot 100, so the expectation asks for the one it already has.
  EXPECT_EQ(OxlGetFlashSize(handle, &size), slotAnswer(100));
  closeNic();
}

// An EEPROM write slot that fails at one word.
UINT32 g_failingWord = 0;
std::vector<UINT32> g_writtenWords;
OXL_STATUS failingWrite(OXL_ADAPTER_HANDLE, UINT32 offset, UINT16) {
  // The offset is noted before the status is decided, so the list shows attempts, including the
  // one that fails.
  g_writtenWords.push_back(offset);
  return offset == g_failingWord ? 0x99 : OXL_SUCCESS;
}

TEST_F(Operations, TheEepromIsErasedGenericallyReportingTheFirstFailure) {
  sim::EepromWords& eeprom = attachEeprom(64);
  // The words start as 0 to 63, none of them 0xFFFF, so a word that the erase skipped would stand
  // out.
  for (UINT32 w = 0; w < 64; ++w) eeprom.words[w] = static_cast<UINT16>(w);
  ASSERT_NE(openNic([](OXL_ADAPTER_STRUCTURE& r) { useEepromSlots(r.NdiFunctions, 64); }), nullptr);
  OxlEnableDebugPrint(OXL_DEBUG_EEPROM);
  EXPECT_EQ(OxlEraseEepromImage(handle), 0u);
  EXPECT_EQ(eeprom.words, std::vector<UINT16>(64, 0xFFFF));
  EXPECT_NE(driverLog().find("Erasing EEPROM generically"), std::string::npos);
  closeNic();

  // Every word is tried; the first failure is the answer, not the last write's.
  g_failingWord = 1;
  g_writtenWords.clear();
  ASSERT_NE(openNic([](OXL_ADAPTER_STRUCTURE& r) {
              useEepromSlots(r.NdiFunctions, 4);
              // Must follow useEepromSlots, which installs a write slot of its own. Words 2 and 3
              // succeed after word 1 fails, so an erase that returned its last status would answer
              // 0.
              r.NdiFunctions.OxlFuncWriteEeprom16 = failingWrite;
            }),
            nullptr);
  EXPECT_EQ(OxlEraseEepromImage(handle), 0x99u);
  EXPECT_EQ(g_writtenWords, (std::vector<UINT32>{0, 1, 2, 3}));
  closeNic();

  // A size of 0 leaves nothing to erase, and that is reported as not implemented and not as
  // success.
  ASSERT_NE(openNic([](OXL_ADAPTER_STRUCTURE& r) { useEepromSlots(r.NdiFunctions, 0); }), nullptr);
  EXPECT_EQ(OxlEraseEepromImage(handle), kNotImplemented);
  closeNic();
}

TEST_F(Operations, MacAddressAndPartNumberLiveInEepromWords) {
  sim::EepromWords& eeprom = attachEeprom(64);
  // The part number lies in words 8 and 9, high half first, which makes 0x12345678 below.
  eeprom.words[8] = 0x1234;
  eeprom.words[9] = 0x5678;
  ASSERT_NE(openNic([](OXL_ADAPTER_STRUCTURE& r) { useEepromSlots(r.NdiFunctions, 64); }), nullptr);
  UINT8 address[6] = {0x00, 0x1B, 0x21, 0xAA, 0xBB, 0xCC};
  EXPECT_EQ(OxlWriteMacAddressToEeprom(handle, OXL_MAC_ADDRESS_TYPE_LAN, address), 0u);
  // Two address bytes share a word, the first in the low half: 0x00 and 0x1B become 0x1B00.
  EXPECT_EQ(eeprom.words[0], 0x1B00);
  EXPECT_EQ(eeprom.words[1], 0xAA21);
  EXPECT_EQ(eeprom.words[2], 0xCCBB);
  UINT8 read[6] = {};
  EXPECT_EQ(OxlReadMacAddressFromEeprom(handle, OXL_MAC_ADDRESS_TYPE_LAN, read), 0u);
  EXPECT_EQ(std::vector<UINT8>(read, read + 6), std::vector<UINT8>(address, address + 6));
  UINT32 number = 0;
  EXPECT_EQ(OxlReadPartNumber(handle, &number), 0u);
  EXPECT_EQ(number, 0x12345678u);

  // Reading tells the two other address types apart by status: SAN is an unsupported feature and
  // BMC is not implemented. Writing a SAN address gives the latter.
  EXPECT_EQ(OxlReadMacAddressFromEeprom(handle, OXL_MAC_ADDRESS_TYPE_SAN, read),
            OxlCodeValue(OXL_CODE_FEATURE_NOT_SUPPORTED));
  EXPECT_EQ(OxlReadMacAddressFromEeprom(handle, OXL_MAC_ADDRESS_TYPE_BMC, read), kNotImplemented);
  EXPECT_EQ(OxlWriteMacAddressToEeprom(handle, OXL_MAC_ADDRESS_TYPE_SAN, address), kNotImplemented);
  EXPECT_EQ(OxlWriteMacAddressToEeprom(handle, OXL_MAC_ADDRESS_TYPE_LAN, nullptr), 1u);
  EXPECT_EQ(OxlReadPartNumber(handle, nullptr), 1u);
  closeNic();
}

TEST_F(Operations, AFailedEepromWordEndsTheMacAddressAndPartNumberWithItsStatus) {
  // An EEPROM whose commands never finish: every access times out.
  sim::EepromWords& eeprom = attachEeprom(64, sim::RegisterTraits::kNever);
  // The EEPROM slots poll up to 100 times for the DONE bit and then return the timeout that the
  // checks below expect.
  ASSERT_NE(openNic([](OXL_ADAPTER_STRUCTURE& r) { useEepromSlots(r.NdiFunctions, 64); }), nullptr);
  UINT8 address[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(OxlWriteMacAddressToEeprom(handle, OXL_MAC_ADDRESS_TYPE_LAN, address), kTimeout);
  // The model counts the command although it never shows the DONE bit, so a single attempt reads
  // as 1.
  EXPECT_EQ(eeprom.writesDone, 1u);  // words 1 and 2 were not written after word 0 failed
  UINT8 read[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_EQ(OxlReadMacAddressFromEeprom(handle, OXL_MAC_ADDRESS_TYPE_LAN, read), kTimeout);
  EXPECT_EQ(eeprom.readsDone, 1u);
  // Byte 2 would come from word 1, which was not requested, so it keeps its old value.
  EXPECT_EQ(read[2], 9);
  UINT32 number = 0;
  EXPECT_EQ(OxlReadPartNumber(handle, &number), kTimeout);
  closeNic();
}

TEST_F(Operations, TheSoftwareBlinkTogglesTheLedAndEndsWithItOff) {
  std::vector<std::pair<UINT64, UINT32>> led;
  // Notes the time and value of each write to the LED register; installed before the blink so that
  // the first write is caught.
  registers.onWrite(kLedControl, [&](uint32_t value) { led.emplace_back(nowMs(), value); });
  ASSERT_NE(openNic([](OXL_ADAPTER_STRUCTURE& r) { useLedSlot(r.NdiFunctions); }), nullptr);
  const UINT64 start = nowMs();
  EXPECT_EQ(OxlBlinkAdapterLed(handle, 2, 500), 0u);
  // Two seconds at 500 ms make four steps, and a final write switches the LED off: the writes fall
  // at 0, 500, 1000, 1500 and 2000 ms.
  ASSERT_EQ(led.size(), 5u);
  const UINT32 expected[] = {0, 1, 0, 1, 0};
  for (size_t i = 0; i < led.size(); ++i) {
    EXPECT_EQ(led[i].second, expected[i]) << i;
    EXPECT_GE(led[i].first - start, 500 * i) << i;
    // Each write may come less than 5 ms late, and the allowance does not grow with the number of
    // steps.
    EXPECT_LT(led[i].first - start, 500 * i + 5) << i;
  }
  // An interval that does not divide the time still covers it: 3 steps.
  led.clear();
  EXPECT_EQ(OxlBlinkAdapterLed(handle, 1, 400), 0u);
  // 1000 / 400 rounds up to 3 steps, and the final off write makes 4.
  EXPECT_EQ(led.size(), 4u);
  led.clear();
  EXPECT_EQ(OxlBlinkAdapterLed(handle, 3, 0), kNotImplemented);
  // An interval of 0 cannot be stepped through, so the LED is switched off once and no toggling
  // takes place.
  EXPECT_EQ(led, (std::vector<std::pair<UINT64, UINT32>>{{nowMs(), 0}}));
  EXPECT_EQ(OxlBlinkAdapterLed(nullptr, 1, 1), 1u);
  closeNic();
  // The module's own blink is used when it has one.
  ASSERT_NE(openWith({163}), nullptr);
  // The status is the recorder's own, which shows that the module's slot answered in place of the
  // software loop.
  EXPECT_EQ(OxlBlinkAdapterLed(handle, 2, 500), slotAnswer(163));
  closeNic();
}

TEST_F(Operations, OffloadModeTracksWhatTheModuleEnabled) {
  ASSERT_NE(openWith({189, 193}, [](OXL_ADAPTER_STRUCTURE& r) {
              r.OffloadInfo.SupportedOffload = OXL_OFFLOAD_TSO | OXL_OFFLOAD_IPSEC | OXL_OFFLOAD_DBC;
            }),
            nullptr);
  setSlotAnswer(189, 0);
  // One unsupported bit refuses the whole request, the supported TSO included, before the module
  // is asked.
  EXPECT_EQ(OxlSetOffloadMode(handle, OXL_OFFLOAD_TSO | OXL_OFFLOAD_RSS), 1u);  // RSS is not supported
  EXPECT_EQ(lastCallOf(189), nullptr);
  EXPECT_EQ(OxlSetOffloadMode(handle, OXL_OFFLOAD_TSO | OXL_OFFLOAD_IPSEC), 0u);
  EXPECT_EQ(OxlGetOffloadMode(handle), OXL_OFFLOAD_TSO | OXL_OFFLOAD_IPSEC);
  // Emptied so that the check after the next call speaks of that call alone.
  slotCalls().clear();
  EXPECT_EQ(OxlSetOffloadMode(handle, OXL_OFFLOAD_TSO | OXL_OFFLOAD_IPSEC), 0u);  // unchanged: no call
  EXPECT_TRUE(slotCalls().empty());

  // The arbiter adds and removes DBC and keeps the rest of the set.
  setSlotAnswer(193, 0);
  UINT32 configuration = 0;
  EXPECT_EQ(OxlSetHwDceArbiterConfiguration(handle, TRUE, &configuration), 0u);
  EXPECT_EQ(OxlGetOffloadMode(handle), OXL_OFFLOAD_TSO | OXL_OFFLOAD_IPSEC | OXL_OFFLOAD_DBC);
  EXPECT_EQ(OxlSetHwDceArbiterConfiguration(handle, FALSE, &configuration), 0u);
  EXPECT_EQ(OxlGetOffloadMode(handle), OXL_OFFLOAD_TSO | OXL_OFFLOAD_IPSEC);
  setSlotAnswer(193, 0x44);
  EXPECT_EQ(OxlSetHwDceArbiterConfiguration(handle, TRUE, &configuration), 0x44u);
  EXPECT_EQ(OxlSetHwDceArbiterConfiguration(handle, TRUE, nullptr), 1u);

  // A module that fails leaves nothing enabled.
  setSlotAnswer(189, 0x33);
  EXPECT_EQ(OxlSetOffloadMode(handle, OXL_OFFLOAD_TSO), 0x33u);
  // TSO and IPSEC were enabled before this request, so the failure clears the old set and does not
  // restore it.
  EXPECT_EQ(OxlGetOffloadMode(handle), OXL_OFFLOAD_NONE);
  EXPECT_EQ(OxlSetOffloadMode(nullptr, 0), 1u);
  closeNic();
}

TEST_F(Operations, DeviceDmaMemoryComesFromTheDriverWithATrail) {
  ASSERT_NE(openNic(), nullptr);
  OxlEnableDebugPrint(OXL_DEBUG_DMA);
  // Taken after opening, so allocations made by the open itself are left out of the count.
  const size_t before = driver.liveAllocations();
  OXL_PHYSICAL_ADDRESS physical = 0;
  void* first = _OxlAllocateDeviceDmaMemory(handle, 0x1000, 0x1000, &physical, "ring.cpp", 41);
  // Repeats the first call's file and line on purpose, for the single caller line expected below.
  // The null pointer shows that the physical address is optional.
  void* second = _OxlAllocateDeviceDmaMemory(handle, 0x800, 0x100, nullptr, "ring.cpp", 41);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(physical % 0x1000, 0u);
  EXPECT_GE(physical, 0x10000000u);  // the platform's DMA pool
  EXPECT_EQ(driver.liveAllocations(), before + 2);
  // One line names the caller, however often it calls from there.
  EXPECT_EQ(occurrences(driverLog(), "Device DMA memory allocation called from file ring.cpp line 41"), 1u);
  // The second request is for 0x800 bytes, which is 2048, so this line belongs to the first alone.
  EXPECT_EQ(occurrences(driverLog(), "bytes: 4096, Alignment: 4096"), 1u);
  _OxlFreeDeviceDmaMemory(handle, first, "ring.cpp", 50);
  _OxlFreeDeviceDmaMemory(handle, second, "ring.cpp", 51);
  // Freeing null is accepted and must not disturb the count of live allocations.
  _OxlFreeDeviceDmaMemory(handle, nullptr, "ring.cpp", 52);
  EXPECT_EQ(driver.liveAllocations(), before);
  EXPECT_NE(driverLog().find("File ring.cpp, Line 50, Freeing virtual address"), std::string::npos);
  EXPECT_EQ(_OxlAllocateDeviceDmaMemory(nullptr, 0x1000, 0, nullptr, "ring.cpp", 60), nullptr);
  // Stays on for the rest of the test, so it comes after the allocations that have to succeed.
  driver.faults.refuseMemory = true;
  EXPECT_EQ(_OxlAllocateDeviceDmaMemory(handle, 0x1000, 0, nullptr, "ring.cpp", 61), nullptr);
  EXPECT_NE(driverLog().find("Allocation failed"), std::string::npos);
  closeNic();
}

TEST_F(Operations, TheCommandRegisterGainsBitsAndLosesNone) {
  sim::PciFunction& card = *machine.pci(portAddress(0));
  unsigned writes = 0;
  // Counts writes to the command register, to show that it is left alone when the wanted bits are
  // already set.
  card.onWrite(0x04, [&](uint32_t, uint32_t) { ++writes; });
  OXL_DEVICE_LOCATION location = port(0);
  struct Case {
    UINT16 before;
    BOOLEAN io;
    UINT16 after;
    unsigned writes;
  };
  // In the PCI command register bit 0 enables I/O, bit 1 memory and bit 2 bus mastering. The call
  // adds 0x6, and bit 0 as well when I/O is wanted: 0x0400 becomes 0x0406.
  const Case cases[] = {
      {0x0400, FALSE, 0x0406, 1},  // interrupt disable stays
      {0x0000, TRUE, 0x0007, 1},
      {0x0006, FALSE, 0x0006, 0},
      {0x0007, TRUE, 0x0007, 0},
  };
  for (const Case& c : cases) {
    card.set16(0x04, c.before);
    // Reset after the register is prepared, so the count covers the library's writes and nothing
    // from the setup.
    writes = 0;
    EXPECT_EQ(OxlSetUpCommandRegister(&location, c.io), 0u) << c.before;
    EXPECT_EQ(card.read(0x04, 2), c.after) << c.before;
    EXPECT_EQ(writes, c.writes) << c.before;
  }
  EXPECT_EQ(OxlSetUpCommandRegister(nullptr, TRUE), 1u);
  // A register that cannot be read is not written back.
  OXL_DEVICE_LOCATION missing = OxlPciLocation(0, 9, 0, 0);
  // No function was placed at this address. The test asks for a failure without fixing which
  // status it is.
  EXPECT_NE(OxlSetUpCommandRegister(&missing, TRUE), 0u);
}

}  // namespace
}  // namespace oxltest
