// The shadow RAM as the queue start needs it: its size and blank mode,
// ownership through the firmware's resource lock measured on the global
// timer (refused, running past a wrap, or on a timer that stands still),
// and word reads through SRCTL.
#include "oxl/adapters/module5/qfe_nvm.h"
#include "tests/oxl/adapters/module5/qfe_test.h"

namespace oxltest {
namespace {

class QfeNvm : public QfeTest {
 protected:
  // A function of its own with the shadow RAM `nvm`, opened on the tools queue.
  OXL_ADAPTER_HANDLE openWith(sim::NvmOptions nvm, sim::QfeFunction* made = nullptr) {
    sim::QfeOptions o = sim::qfeFunctionOptions(sim::kQfeCardDeviceId, 0x14, 0);
    o.nvm = nvm;
    sim::QfeFunction f = sim::addQfeFunction(machine, o);
    if (made != nullptr) *made = f;
    return open(f.adapter, QFE_INIT_SHADOW_RAM);
  }
};

struct SizeCase {
  const char* name;
  sim::NvmOptions nvm;
  UINT16 words;
  bool blank;
  OXL_FLASH_MODE mode;
};

std::string sizeName(const testing::TestParamInfo<SizeCase>& info) { return info.param.name; }

class QfeNvmSizes : public QfeNvm, public testing::WithParamInterface<SizeCase> {};

TEST_P(QfeNvmSizes, TheSizeCodeAndProgrammedBitDescribeTheShadowRam) {
  const SizeCase& c = GetParam();
  ASSERT_EQ(startLogged(), 0u);
  sim::QfeFunction f;
  OXL_ADAPTER_HANDLE h = openWith(c.nvm, &f);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(hw(h).nvm.sr_size, c.words);
  EXPECT_EQ(hw(h).nvm.blank_nvm_mode, c.blank);
  EXPECT_EQ(qfe(h).FlashMode, c.mode);
  EXPECT_EQ(_OxlQfeGetFlashProgrammingMode(h), c.mode);
  EXPECT_EQ(qfe_init_nvm(&hw(h)), c.blank ? QFE_ERR_NVM_BLANK_MODE : QFE_SUCCESS);
  EXPECT_EQ(logged("qfe_init_nvm: NVM init error: unsupported blank mode."), c.blank);
  // A blank NVM needs no ownership.
  f.firmware->received.clear();
  EXPECT_EQ(qfe_acquire_nvm(&hw(h), QFE_RESOURCE_READ), QFE_SUCCESS);
  qfe_release_nvm(&hw(h));
  EXPECT_EQ(f.firmware->count(0x0008), c.blank ? 0u : 1u);
  // No word lies beyond the shadow RAM, and an empty one has none.
  UINT16 word = 0;
  EXPECT_EQ(qfe_read_nvm_srctl(&hw(h), c.words, &word), QFE_ERR_TIMEOUT);
  EXPECT_TRUE(logged("qfe_read_nvm_srctl: NVM read error: Offset beyond Shadow RAM limit."));
}

INSTANTIATE_TEST_SUITE_P(
    Codes, QfeNvmSizes,
    testing::Values(SizeCase{"OneKiloword", {1, true}, 1024, false, OXL_PROTECTED_FLASH_MODE},
                    SizeCase{"ThirtyTwoKilowords", {6, true}, 32768, false, OXL_PROTECTED_FLASH_MODE},
                    // 65536 words do not fit the 16-bit size.
                    SizeCase{"CodeSeven", {7, true}, 0, false, OXL_PROTECTED_FLASH_MODE},
                    SizeCase{"Blank", {1, false}, 1024, true, OXL_UNPROTECTED_FLASH_MODE}),
    sizeName);

TEST_F(QfeNvm, WordsAreReadUnderReadOwnershipAndTheVersionAtQueueStart) {
  platform.pf0.nvm->words()[0x18] = 0x1234;
  platform.pf0.nvm->words()[0x3FF] = 0xBEEF;
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = openPf0(QFE_INIT_SHADOW_RAM);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(hw(h).nvm.version, 0x1234u);
  firmware().received.clear();
  UINT16 word = 0;
  ASSERT_EQ(qfe_read_nvm_word(&hw(h), 0x3FF, &word), QFE_SUCCESS);
  EXPECT_EQ(word, 0xBEEFu);
  ASSERT_EQ(firmware().received.size(), 2u);
  EXPECT_EQ(firmware().received[0].desc.opcode, 0x0008);
  EXPECT_EQ(firmware().received[0].desc.params[0], 0x00010001u);  // NVM, read
  EXPECT_EQ(firmware().received[1].desc.opcode, 0x0009);
  EXPECT_FALSE(firmware().resourceHeld);
  EXPECT_EQ(qfe_read_nvm_word(&hw(h), 0x400, &word), QFE_ERR_TIMEOUT);
  EXPECT_FALSE(firmware().resourceHeld);
}

// Direct mode, for the 100000 reads: no ownership is asked for this read.
TEST_F(QfeNvm, AnSrctlThatNeverFinishesTimesOut) {
  sim::NvmOptions stuck;
  stuck.srctlStuck = true;
  ASSERT_EQ(startLogged(Mode::DirectWithDriver), 0u);
  sim::QfeOptions o = sim::qfeFunctionOptions(sim::kQfeCardDeviceId, 0x14, 0);
  o.nvm = stuck;
  OXL_ADAPTER_HANDLE h = open(sim::addQfeFunction(machine, o).adapter, 0);
  ASSERT_NE(h, nullptr);
  UINT16 word = 0;
  const UINT64 start = machine.clock().now();
  EXPECT_EQ(qfe_read_nvm_srctl(&hw(h), 1, &word), QFE_ERR_TIMEOUT);
  EXPECT_GE(machine.clock().now() - start, 500 * sim::kMillisecond);  // 100000 reads 5 us apart
  EXPECT_TRUE(logged("qfe_poll_sr_srctl_done_bit: Done bit in GLNVM_SRCTL not set"));
  EXPECT_TRUE(logged("Couldn't access Shadow RAM address: 0x1"));
}

// A firmware that holds the NVM for 30 s is asked again every 10 ms, for
// no more than 18 s of global-timer time.
TEST_F(QfeNvm, ARefusedAcquireWaitsAtMostEighteenSecondsOfTimerTime) {
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = openPf0(QFE_INIT_SHADOW_RAM);
  ASSERT_NE(h, nullptr);
  firmware().busyUntil = ~UINT64{0};
  firmware().busyTimeoutMs = 30000;
  const UINT32 before = platform.pf0.nvm->timer();
  EXPECT_EQ(qfe_acquire_nvm(&hw(h), QFE_RESOURCE_WRITE), QFE_ERR_ADMIN_QUEUE_ERROR);
  const UINT32 elapsed = platform.pf0.nvm->timer() - before;
  EXPECT_GE(elapsed, 9000000u);      // 18 s in 2-us ticks
  EXPECT_LT(elapsed, 9000000u + 20000u);
  EXPECT_EQ(hw(h).nvm.hw_semaphore_timeout, 0u);
  EXPECT_GE(hw(h).nvm.hw_semaphore_wait, UINT64{platform.pf0.nvm->timer()} + 30000 * 500 - 20000);
  EXPECT_TRUE(logged("qfe_acquire_nvm: NVM acquire timed out, wait 30000 ms before trying again."));
}

TEST_F(QfeNvm, TheWaitRunsOnAcrossATimerWrap) {
  sim::NvmOptions wrapping;
  wrapping.timerStart = 0xFFFFFFFF - 100000;  // wraps 0.2 s from now
  sim::QfeFunction f;
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = openWith(wrapping, &f);
  ASSERT_NE(h, nullptr);
  f.firmware->busyUntil = machine.clock().now() + sim::kSecond;
  f.firmware->busyTimeoutMs = 2000;
  ASSERT_EQ(qfe_acquire_nvm(&hw(h), QFE_RESOURCE_READ), QFE_SUCCESS);
  EXPECT_GE(machine.clock().now(), f.firmware->busyUntil);
  EXPECT_LT(f.nvm->timer(), 0x80000000u);  // past the wrap
  EXPECT_NE(hw(h).nvm.hw_semaphore_timeout, 0u);
  qfe_release_nvm(&hw(h));
}

// A global timer that stands still would keep the acquire asking forever.
TEST_F(QfeNvm, AStuckTimerEndsTheWaitAfterEighteenSecondsOfWaiting) {
  sim::NvmOptions stuck;
  stuck.timerStuck = true;
  sim::QfeFunction f;
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = openWith(stuck, &f);
  ASSERT_NE(h, nullptr);
  f.firmware->busyUntil = ~UINT64{0};
  f.firmware->busyTimeoutMs = 30000;
  const UINT64 start = machine.clock().now();
  const unsigned requests = f.firmware->resourceRequests;
  EXPECT_EQ(qfe_acquire_nvm(&hw(h), QFE_RESOURCE_READ), QFE_ERR_ADMIN_QUEUE_ERROR);
  EXPECT_EQ(f.firmware->resourceRequests - requests, 1801u);  // the first and 1800 more
  EXPECT_GE(machine.clock().now() - start, 18 * sim::kSecond);
}

}  // namespace
}  // namespace oxltest
