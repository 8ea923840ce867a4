// Resets of each source through the module's slot: the stop, the admin
// queue taken down and brought back, the reset's own handshake with its
// waits on virtual time, and the resets that do not complete.
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "tests/oxl/adapters/module5/qfe_test.h"

namespace oxltest {
namespace {

// `waits` is a lower bound only. `counter` points to the device's count for the expected kind of
// reset and is null where no reset is issued.
struct ResetCase {
  const char* name;
  OXL_QFE_RESET_SOURCE source;
  OXL_STATUS status;
  UINT64 waits;  // virtual time the reset takes (at least)
  unsigned sim::QfeDevice::*counter;
  bool queueBack;
};

// The name becomes part of the test's name, so it has to be unique and made of letters and digits.
std::string resetName(const testing::TestParamInfo<ResetCase>& info) { return info.param.name; }

class QfeResets : public QfeTest, public testing::WithParamInterface<ResetCase> {};

// The stop and the taking down of the queue come before the source is looked at. A source that is
// refused therefore still leaves the adapter stopped with its queue down, as the last two cases
// expect.
TEST_P(QfeResets, TheSourceResetsAndTheQueueComesBack) {
  const ResetCase& c = GetParam();
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = openPf0(QFE_INIT_SHADOW_RAM);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(OxlStartAdapter(h), 0u);
  // Opening the adapter already asked for the version, so the record is emptied to count only what
  // the reset sends.
  firmware().received.clear();
  clearLog();
  const UINT64 start = machine.clock().now();
  EXPECT_EQ(_OxlQfeResetAdapterWithSourceSelection(h, c.source), c.status);
  EXPECT_GE(machine.clock().now() - start, c.waits);
  if (c.counter != nullptr) {
    EXPECT_EQ(platform.pf0.device->*c.counter, 1u);
  }
  EXPECT_EQ(qfe(h).IsAqEnabled, c.queueBack);
  // Brought back: the version is asked again on a fresh ring.
  EXPECT_EQ(firmware().count(0x0001), c.queueBack ? 1u : 0u);
  // The adapter counts as stopped exactly when the queue did not come back.
  EXPECT_EQ(hw(h).adapter_stopped, !c.queueBack);
  if (c.source == OXL_QFE_RESET_SOURCE_VM_RESET) {
    EXPECT_TRUE(logged("VF reset currently not supported."));
  }
  if (c.source == OXL_QFE_RESET_SOURCE_PF_RESET) {
    EXPECT_EQ(registers().value(0x12A500) & 1, 1u);
    EXPECT_EQ(registers().value(0xB8180) & 0x3F, 8u);
    EXPECT_EQ(registers().value(0x78E8C) & 2, 2u);
  }
}

// A global reset whose status clears at once still waits 2.5 s, then 500 ms.
INSTANTIATE_TEST_SUITE_P(
    Sources, QfeResets,
    testing::Values(
        ResetCase{"Global", OXL_QFE_RESET_SOURCE_GLOBAL_RESET, 0, 3020 * sim::kMillisecond,
                  &sim::QfeDevice::globalResets, true},
        ResetCase{"Core", OXL_QFE_RESET_SOURCE_CORE_RESET, 0, 3020 * sim::kMillisecond, &sim::QfeDevice::coreResets,
                  true},
        ResetCase{"Function", OXL_QFE_RESET_SOURCE_PF_RESET, 0, 2500 * sim::kMillisecond,
                  &sim::QfeDevice::functionResets, true},
        ResetCase{"VirtualMachine", OXL_QFE_RESET_SOURCE_VM_RESET, kNotImplemented, 0, nullptr, false},
        ResetCase{"Unknown", static_cast<OXL_QFE_RESET_SOURCE>(4), 1, 0, nullptr, false}),
    resetName);

struct StuckCase {
  const char* name;
  OXL_QFE_RESET_SOURCE source;
  UINT64 waited;  // before the module gives up
  const char* message;
};

std::string stuckName(const testing::TestParamInfo<StuckCase>& info) { return info.param.name; }

class QfeStuckResets : public QfeTest, public testing::WithParamInterface<StuckCase> {};

// Both kinds of stuck reset are switched on, so one body serves all three sources. Opening must
// still succeed with them set.
TEST_P(QfeStuckResets, AResetThatDoesNotCompleteFails) {
  const StuckCase& c = GetParam();
  platform.pf0.device->options.resetStuck = true;
  platform.pf0.device->options.functionResetStuck = true;
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = openPf0(QFE_INIT_SHADOW_RAM);
  ASSERT_NE(h, nullptr);
  clearLog();
  const UINT64 start = machine.clock().now();
  EXPECT_EQ(_OxlQfeResetAdapterWithSourceSelection(h, c.source), kResetFailed);
  EXPECT_GE(machine.clock().now() - start, c.waited);
  // The upper bound shows that polling ends at its limit: a function reset has to give up between
  // 5 and 6 seconds, a global or core reset between 60 and 61.
  EXPECT_LT(machine.clock().now() - start, c.waited + sim::kSecond);
  EXPECT_TRUE(logged(c.message));
  EXPECT_FALSE(qfe(h).IsAqEnabled);  // left down after a failed reset
  EXPECT_TRUE(hw(h).adapter_stopped);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, QfeStuckResets,
    testing::Values(StuckCase{"Global", OXL_QFE_RESET_SOURCE_GLOBAL_RESET, 60 * sim::kSecond,
                              "Global reset polling failed to complete."},
                    StuckCase{"Core", OXL_QFE_RESET_SOURCE_CORE_RESET, 60 * sim::kSecond,
                              "Core reset polling failed to complete."},
                    StuckCase{"Function", OXL_QFE_RESET_SOURCE_PF_RESET, 5 * sim::kSecond,
                              "qfe_pf_reset: PF reset polling failed to complete."}),
    stuckName);

class QfeResetSlot : public QfeTest {};

// Opened without flags, the adapter has no admin queue to restore. The reset succeeds all the
// same, and the firmware hears nothing.
TEST_F(QfeResetSlot, TheSlotResetsTheFunctionAndAnAdapterWithoutFlagsKeepsItsQueueDown) {
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = openPf0(0);
  ASSERT_NE(h, nullptr);
  // Any value but zero will do, so that the check at the end proves the reset cleared it.
  qfe(h).CurrentTxQueue = 3;
  EXPECT_EQ(OxlResetAdapter(h), 0u);
  EXPECT_EQ(platform.pf0.device->functionResets, 1u);
  EXPECT_FALSE(qfe(h).IsAqEnabled);
  EXPECT_TRUE(firmware().received.empty());
  EXPECT_EQ(qfe(h).CurrentTxQueue, 0u);
}

TEST_F(QfeResetSlot, AQueueThatWillNotRestartFailsTheReset) {
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = openPf0(QFE_INIT_SHADOW_RAM);
  ASSERT_NE(h, nullptr);
  // Set only after the open, so the first start of the queue passes and just the restart meets the
  // changed version. The function reset itself completes, and the error comes from the queue.
  firmware().apiMinor = 2;
  EXPECT_EQ(_OxlQfeResetAdapterWithSourceSelection(h, OXL_QFE_RESET_SOURCE_PF_RESET), kAqInitFailed);
  EXPECT_FALSE(qfe(h).IsAqEnabled);
  EXPECT_TRUE(logged("Failed to initialize Admin Queue"));
}

}  // namespace
}  // namespace oxltest
