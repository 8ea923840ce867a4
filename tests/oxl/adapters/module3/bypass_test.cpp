// Bypass control on the bypass adapters' function 0 against the simulated
// bypass controller (event actions, watchdog, the event log's ring), and
// the programming pins of their function 1.
#include <memory>
#include <vector>

#include "oxl/adapters/module3/zorbe_bypass.h"
#include "oxl/device/oxl_forwarders.h"
#include "sim/models/zorbe_bypass.h"
#include "tests/oxl/adapters/module3/zorbe_test.h"

namespace oxltest {
namespace {

// Drives bypass control through the function table of an opened adapter and compares the outcome
// with a simulated controller attached to the adapter's register 0x20. The first three tests call
// openBoth first, which fills the opened adapters and their controllers in step, so one index
// serves both. They then plant state straight into the controller, call a slot, and check the
// status, the controller's state or the commands it recorded. The last test opens its own
// adapters, because it compares functions 0 and 1 and replays the programming pins by hand.
constexpr UINT32 kEsdp = 0x00020;

class ZorbeBypassTest : public ZorbeTest {
 protected:
  // The qxb and the qxc bypass adapter's function 0, each with its controller.
  bool openBoth() {
    opened_ = openAll({{ZORBE_BYPASS_DEVICE_IDS[0], 0}, {ZORBE_BYPASS_DEVICE_IDS[1], 0}});
    // The loop below indexes opened_ and pins together up to 2, so a short list has to stop here;
    // the tests assert on the result.
    if (opened_.size() != 2) return false;
    const sim::BypassPins pins[] = {sim::kQxbBypassPins, sim::kQxcBypassPins};
    // The machine takes ownership through the shared pointer; controllers_ keeps plain pointers
    // that must not be used after the machine is gone.
    for (size_t i = 0; i < 2; ++i)
      controllers_.push_back(
          &machine.own(std::make_shared<sim::ZorbeBypass>(machine, opened_[i].model->registers, kEsdp, pins[i])));
    return true;
  }
  // The handle is recovered from the shared code's back pointer, so this and slots() work only
  // once openBoth has succeeded.
  OXL_ADAPTER_HANDLE handle(size_t i) { return static_cast<OXL_ADAPTER_HANDLE>(opened_[i].hw->back); }
  const OXL_NDI_FUNCTION_TABLE& slots(size_t i) { return handle(i)->NdiFunctions; }

  std::vector<Opened> opened_;
  std::vector<sim::ZorbeBypass*> controllers_;
};

TEST_F(ZorbeBypassTest, ModesSetAndReadBackPerEvent) {
  ASSERT_TRUE(openBoth());
  struct Case {
    UINT32 event, mode;
    OXL_STATUS status;
    UINT32 bits;  // the controller's action bits after it (none: untouched)
    UINT32 readBack;
  };
  // For events 1 to 5 the two action bits start at bit 2 * event + 2: event 3 with mode 2 gives 2
  // << 8. Event 0 uses bits 0 and 1. Modes 0 and 4 both leave zero bits, which read back as 4 for
  // events 2 and 4 but as 0 for event 0. Event 6 and mode 5 are the first values refused.
  const Case cases[] = {
      {3, 2, 0, 2u << 8, 2},  {1, 1, 0, 1u << 4, 1},   {5, 3, 0, 3u << 12, 3}, {2, 4, 0, 0, 4},
      {4, 0, 0, 0, 4},        {0, 2, 0, 2u << 0, 2},   {0, 0, 0, 0, 0},        {6, 1, 1, 0, 0},
      {0, 5, 1, 0, 0},
  };
  for (size_t a = 0; a < 2; ++a) {
    OXL_ADAPTER_HANDLE h = handle(a);
    sim::ZorbeBypass& controller = *controllers_[a];
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "adapter " << a << " event " << c.event << " mode " << c.mode);
      // Starting from zero keeps the previous case's action bits out of the exact comparison
      // below, and the emptied command list shows what this call alone sends.
      controller.control = 0;
      controller.commands.clear();
      const auto event = static_cast<OXL_BYPASS_EVENT>(c.event);
      ASSERT_EQ(slots(a).OxlFuncSetBypassMode(h, event, static_cast<OXL_BYPASS_MODE>(c.mode)), c.status);
      if (c.status != 0) {
        // Bad arguments must be turned away before anything is sent to the controller.
        EXPECT_TRUE(controller.commands.empty());
        continue;
      }
      EXPECT_EQ(controller.control, c.bits);
      OXL_BYPASS_MODE mode = OXL_BYPASS_MODE_BYPASS;
      ASSERT_EQ(slots(a).OxlFuncGetBypassMode(h, event, &mode), 0u);
      EXPECT_EQ(mode, c.readBack);
    }
    OXL_BYPASS_MODE mode{};
    EXPECT_EQ(slots(a).OxlFuncGetBypassMode(h, static_cast<OXL_BYPASS_EVENT>(6), &mode), 1u);
    // A controller that does not take the write.
    controller.takesControlWrites = false;
    // The arguments are valid here, so status 1 can come only from noticing that the control write
    // did not take.
    EXPECT_EQ(slots(a).OxlFuncSetBypassMode(h, OXL_BYPASS_EVENT_MAIN_ON, OXL_BYPASS_MODE_BYPASS), 1u);
    controller.takesControlWrites = true;
  }
}

TEST_F(ZorbeBypassTest, WatchdogOnOffAndItsTimeout) {
  ASSERT_TRUE(openBoth());
  OXL_ADAPTER_HANDLE h = handle(1);
  sim::ZorbeBypass& controller = *controllers_[1];
  // An action already set for event 3; the watchdog calls must carry it along when they rewrite
  // the control word.
  controller.control = 2u << 8;
  ASSERT_EQ(slots(1).OxlFuncEnableBypassWatchdogTimer(h, TRUE), 0u);
  ASSERT_EQ(slots(1).OxlFuncSetBypassWatchdogTimer(h, OXL_BYPASS_WD_TIMEOUT_8S), 0u);
  // Bit 14 is the enable and the timeout sits from bit 16 up, where 8 seconds is coded as 5.
  EXPECT_EQ(controller.control, 2u << 8 | 1u << 14 | 5u << 16);
  BOOLEAN enabled = FALSE;
  OXL_BYPASS_WD_TIMEOUT timeout{};
  ASSERT_EQ(slots(1).OxlFuncGetBypassWatchdogSettings(h, &enabled, &timeout), 0u);
  EXPECT_EQ(enabled, TRUE);
  EXPECT_EQ(timeout, OXL_BYPASS_WD_TIMEOUT_8S);
  controller.commands.clear();
  // A timeout code of 8 is refused with status 1 before any command goes out.
  EXPECT_EQ(slots(1).OxlFuncSetBypassWatchdogTimer(h, static_cast<OXL_BYPASS_WD_TIMEOUT>(8)), 1u);
  EXPECT_TRUE(controller.commands.empty());
  ASSERT_EQ(slots(1).OxlFuncEnableBypassWatchdogTimer(h, FALSE), 0u);
  ASSERT_EQ(slots(1).OxlFuncGetBypassWatchdogSettings(h, &enabled, &timeout), 0u);
  EXPECT_EQ(enabled, FALSE);
  EXPECT_EQ(timeout, OXL_BYPASS_WD_TIMEOUT_8S);
  // Switching off drops bit 14 alone: the timeout code and event 3's action survive.
  EXPECT_EQ(controller.control, 2u << 8 | 5u << 16);
  EXPECT_EQ(slots(1).OxlFuncGetBypassWatchdogSettings(h, nullptr, &timeout), 1u);
}

TEST_F(ZorbeBypassTest, TheLogIsWalkedBackFromItsHeadAndCleared) {
  ASSERT_TRUE(openBoth());
  constexpr UINT32 kValid = sim::ZorbeBypass::kLogValid;
  constexpr UINT32 kEnd = sim::ZorbeBypass::kLogEnd;
  struct Case {
    const char* what;
    uint8_t head;
    std::vector<std::pair<unsigned, uint32_t>> entries;  // ring index, word
    std::vector<unsigned> cleared;                      // ring indexes, oldest first
  };
  std::vector<std::pair<unsigned, uint32_t>> full;
  std::vector<unsigned> walked;
  for (unsigned n = 0; n < 44; ++n) full.push_back({n, kValid | n});
  // Builds the expected order for a head at 10, oldest first: k = 42 gives index 12, then 13 to
  // 43, then 0 to 10, which is 43 entries. Index 11 is left out. The condition ends the unsigned
  // countdown when k wraps below 0 and k + 1 becomes 0.
  for (unsigned k = 42; k + 1 > 0; --k) walked.push_back((10 + 44 - k) % 44);
  const Case cases[] = {
      {"three valid entries back from the head, then one without the bit", 5,
       {{5, kValid | 0x50}, {4, kValid | 0x40}, {3, kValid | 0x30}, {2, 0x20}}, {3, 4, 5}},
      {"the head without the valid bit: nothing", 5, {{5, 0x50}, {4, kValid | 0x40}}, {}},
      {"an end mark stops the walk", 1, {{1, kValid | 0x10}, {0, kValid | 0x01}, {43, kValid | kEnd}, {42, kValid}},
       {0, 1}},
      {"a full ring: 43 entries back from the head, round its start", 10, full, walked},
  };
  for (size_t a = 0; a < 2; ++a) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "adapter " << a << ": " << c.what);
      sim::ZorbeBypass& controller = *controllers_[a];
      controller.eeprom = {};
      controller.eeprom[sim::ZorbeBypass::kLogBaseAddress] = 0x10;
      controller.logHead = c.head;
      for (const auto& [n, word] : c.entries) controller.setLogEntry(n, word, static_cast<uint8_t>(0xE0 + n));
      // Copied after the entries are loaded, so it is the baseline for both the expected writes
      // and the bytes that must not change.
      const std::array<uint8_t, 256> before = controller.eeprom;
      controller.commands.clear();
      ASSERT_EQ(slots(a).OxlFuncClearBypassLog(handle(a)), 0u);
      // The writes, oldest entry first, each to its fourth byte.
      std::vector<UINT32> writes;
      // A byte write is recognised by its upper half 0xA001; below it come the address byte and
      // the data byte, so 0x80 to address 0x27 is 0xA0012780.
      for (UINT32 command : controller.commands)
        if ((command & 0xFFFF0000) == 0xA0010000) writes.push_back(command);
      ASSERT_EQ(writes.size(), c.cleared.size());
      std::array<uint8_t, 256> expected = before;
      for (size_t i = 0; i < writes.size(); ++i) {
        const uint8_t fourth = static_cast<uint8_t>(controller.logAddress(c.cleared[i]) + 3);
        // Clearing takes out bits 2 and 3 of the entry's fourth byte and writes its other six bits
        // back as they were.
        const uint8_t byte = static_cast<uint8_t>(before[fourth] & ~0x0C);
        EXPECT_EQ(writes[i], 0xA0010000u | UINT32{fourth} << 8 | byte) << i;
        expected[fourth] = byte;
      }
      // Comparing the whole memory catches a stray write to a neighbouring entry or to the log's
      // base address.
      EXPECT_EQ(controller.eeprom, expected);
      // Cleared entries are no longer valid: a second walk finds nothing.
      controller.commands.clear();
      ASSERT_EQ(slots(a).OxlFuncClearBypassLog(handle(a)), 0u);
      for (UINT32 command : controller.commands) EXPECT_NE(command & 0xFFFF0000, 0xA0010000u);
    }
  }
}

TEST_F(ZorbeBypassTest, SlotsOnFunctionZeroAndProgrammingPinsOnFunctionOne) {
  const UINT16 qxbBypass = ZORBE_BYPASS_DEVICE_IDS[0];
  const UINT16 qxcBypass = ZORBE_BYPASS_DEVICE_IDS[1];
  // Position matters below: 0 is a bypass adapter's function 0, 1 and 2 are function 1 of the two
  // bypass adapters, and 3 and 4 are an ordinary adapter that must get neither the slots nor the
  // pins.
  std::vector<Opened> all = openAll({{qxbBypass, 0}, {qxbBypass, 1}, {qxcBypass, 1}, {kQxb, 0}, {kQxb, 1}});
  ASSERT_EQ(all.size(), 5u);
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(i);
    const OXL_ADAPTER_STRUCTURE& a = *static_cast<OXL_ADAPTER_HANDLE>(all[i].hw->back);
    const bool slots = i == 0;
    EXPECT_EQ(a.NdiFunctions.OxlFuncSetBypassMode != nullptr, slots);
    EXPECT_EQ(a.NdiFunctions.OxlFuncGetBypassMode != nullptr, slots);
    EXPECT_EQ(a.NdiFunctions.OxlFuncEnableBypassWatchdogTimer != nullptr, slots);
    EXPECT_EQ(a.NdiFunctions.OxlFuncSetBypassWatchdogTimer != nullptr, slots);
    EXPECT_EQ(a.NdiFunctions.OxlFuncGetBypassWatchdogSettings != nullptr, slots);
    EXPECT_EQ(a.NdiFunctions.OxlFuncClearBypassLog != nullptr, slots);
    EXPECT_EQ(a.IcspInformation.IcspCapable, i == 1 || i == 2 ? TRUE : FALSE);
  }
  struct Case {
    size_t adapter;
    sim::IcspPins pins;
  };
  const Case cases[] = {{1, sim::kQxbIcspPins}, {2, sim::kQxcIcspPins}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.adapter);
    OXL_ADAPTER_HANDLE h = static_cast<OXL_ADAPTER_HANDLE>(all[c.adapter].hw->back);
    const OXL_ICSP_OFFSETS& o = h->IcspInformation.IcspOffsets;
    // The three lines share one register, so a single write sets them together.
    for (const OXL_ICSP_PIN* pin : {&o.Mclr, &o.Data, &o.Clock}) EXPECT_EQ(pin->RegisterOffset, kEsdp);
    auto& icsp = machine.own(std::make_shared<sim::ZorbeIcsp>(all[c.adapter].model->registers, kEsdp, c.pins));
    // Drive the lines by the offsets: MCLR, then a clock pulse with data high.
    const UINT32 directions = o.Mclr.DirectionMask | o.Data.DirectionMask | o.Clock.DirectionMask;
    // The direction bits are repeated in each value because a write replaces the whole register
    // and would otherwise turn the lines back to inputs.
    for (UINT32 value : {directions, directions | o.Mclr.Mask, directions | o.Mclr.Mask | o.Data.Mask,
                         directions | o.Mclr.Mask | o.Data.Mask | o.Clock.Mask, directions | o.Mclr.Mask | o.Data.Mask})
      ASSERT_EQ(OxlWriteMacRegister32(h, kEsdp, value), 0u);
    // One level per write, with MCLR as 1, clock as 2 and data as 4: nothing, MCLR, MCLR with data
    // (5), the clock raised (7), the clock lowered again (5).
    EXPECT_EQ(icsp.levels, (std::vector<uint8_t>{0, 1, 5, 7, 5}));
  }
}

}  // namespace
}  // namespace oxltest
