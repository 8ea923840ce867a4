// Mapping, copies, registers, ports, kernel and DMA memory, atomics, time,
// the interval timer and locks, in each access mode.
#include <signal.h>
#include <sys/time.h>

#include <cstring>

#include "oxl/os/oxl_driver.h"
#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_os.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"
#include "platform/sys.h"
#include "tests/oxl/os/oxl_modes.h"

namespace {

using oxltest::Mode;
using oxltest::OxlModeTest;
using oxltest::OxlTest;
using oxltest::RecordingRegisters;

// What a refused mapping answers, as opposed to the plain 1 given for missing arguments.
constexpr OXL_STATUS kNotMapped = OxlCodeValue(OXL_CODE_ADDRESS_NOT_MAPPED);
constexpr uint64_t kRegisters = 0xFE000000;
// Lies above the first megabyte of RAM that the fixture adds at address 0, so the two ranges do
// not overlap.
constexpr uint64_t kRam = 0x300000;
// Kernel allocations are expected at or above this physical address.
constexpr uint64_t kDmaPool = 0x10000000;

// Offsets are in bytes, which a void pointer can't be advanced by.
UINT8* at(void* base, size_t offset) { return static_cast<UINT8*>(base) + offset; }

class Memory : public OxlModeTest {};
// Runs each TEST_P of this suite once per access mode. A test calls startInMode() and reads
// GetParam() or hasDriver() where the modes differ.
INSTANTIATE_TEST_SUITE_P(Modes, Memory, OXL_ALL_MODES);

// The device is added before start-up and then used through one mapping. Each library call must
// arrive as one access of its own width, because splitting or merging accesses changes what real
// registers do.
TEST_P(Memory, RegistersReachTheDeviceOneAccessEach) {
  auto registers = std::make_shared<RecordingRegisters>();
  machine.memory().addDevice(kRegisters, 0x1000, registers);
  ASSERT_EQ(startInMode(), 0u);
  void* base = nullptr;
  UINT32 length = 0x1000;
  ASSERT_EQ(OxlMmapAddress(&base, kRegisters, &length), 0u);
  EXPECT_EQ(length, 0x1000u);
  uint64_t physical = 0;
  // In driver mode the address is the driver's: the process cannot touch it.
  EXPECT_EQ(machine.memory().translate(base, 4, &physical), GetParam() != Mode::Driver);
  EXPECT_EQ(OxlWriteRegister32(at(base, 0x10), 0xDEADBEEF), 0u);
  EXPECT_EQ(OxlWriteRegister16(at(base, 0x4), 0xBEEF), 0u);
  EXPECT_EQ(OxlWriteRegister8(at(base, 0x1), 0x5A), 0u);
  // Set directly in the model, so no write is recorded for it.
  registers->values[0x20] = 0x12345678;
  EXPECT_EQ(OxlReadRegister32(at(base, 0x20)), 0x12345678u);
  // The model returns the full 0x12345678 whatever the size, so the narrower results 0x5678 and
  // 0x78 also show that the value is cut to the width of the read.
  EXPECT_EQ(OxlReadRegister16(at(base, 0x20)), 0x5678u);
  EXPECT_EQ(OxlReadRegister8(at(base, 0x20)), 0x78u);
  // Entries are kind, size in bytes, hexadecimal offset and, for writes, the value. A 32-bit write
  // done in two halves would show here as two w2 entries.
  EXPECT_EQ(registers->accesses, (std::vector<std::string>{"w4@10=deadbeef", "w2@4=beef", "w1@1=5a", "r4@20",
                                                           "r2@20", "r1@20"}));
  EXPECT_EQ(OxlGetPhysicalMemoryAddress(base), kRegisters);
  EXPECT_EQ(OxlUnmapAddress(base, kRegisters, 0x1000), 0u);
  // One counter belongs to the driver and the other to the process. Both must return to 0,
  // whichever of them the mode used.
  EXPECT_EQ(driver.liveMappings(), 0u);
  EXPECT_EQ(machine.memory().liveMappings(), 0u);
}

TEST_P(Memory, CopiesToAndFromMappedMemory) {
  UINT8* ram = machine.memory().addRam(kRam, 0x2000);
  ASSERT_EQ(startInMode(), 0u);
  void* mapped = nullptr;
  UINT32 length = 0x400;
  // The mapping begins 0x10 into the RAM, so offset n of the mapping is ram[n + 0x10] in the
  // checks that follow.
  ASSERT_EQ(OxlMmapAddress(&mapped, kRam + 0x10, &length), 0u);
  EXPECT_EQ(OxlUtoKMemcpy(mapped, "hello", 5), mapped);
  EXPECT_EQ(std::memcmp(ram + 0x10, "hello", 5), 0);
  // Fills offsets 0x100 to 0x10F of the mapping, which are ram[0x110] to ram[0x11F]; ram[0x120] is
  // the first byte that must stay untouched. Like memset, the call returns its destination.
  EXPECT_EQ(OxlKMemset(at(mapped, 0x100), 0xAB, 16), at(mapped, 0x100));
  EXPECT_EQ(ram[0x110], 0xAB);
  EXPECT_EQ(ram[0x11F], 0xAB);
  EXPECT_EQ(ram[0x120], 0x00);
  EXPECT_EQ(OxlKtoKMemcpy(at(mapped, 0x200), mapped, 5), at(mapped, 0x200));
  EXPECT_EQ(std::memcmp(ram + 0x210, "hello", 5), 0);
  // One byte longer than the copy and zeroed, which leaves the terminator that the string
  // comparison needs.
  char back[6] = {};
  EXPECT_EQ(OxlKtoUMemcpy(back, at(mapped, 0x200), 5), back);
  EXPECT_STREQ(back, "hello");
  EXPECT_EQ(OxlGetPhysicalMemoryAddress(mapped), kRam + 0x10);
  EXPECT_EQ(OxlUnmapAddress(mapped, kRam + 0x10, 0x400), 0u);
}

TEST_P(Memory, AFailedMapGivesNoAddress) {
  ASSERT_EQ(startInMode(), 0u);
  // Refuses mappings made in the process, and the next line those made by the driver, so that the
  // test fails the map in every mode. Both are set after start-up, which is meant to succeed.
  machine.memory().refuseMap = [](uint64_t, size_t) { return true; };
  driver.faults.refuseMaps = true;
  // Starts as a non-null value to prove that the failed call clears it.
  void* mapped = reinterpret_cast<void*>(1);
  UINT32 length = 16;
  EXPECT_EQ(OxlMmapAddress(&mapped, 0xF0000, &length), kNotMapped);
  EXPECT_EQ(mapped, nullptr);
  EXPECT_EQ(OxlMmapAddress(nullptr, 0xF0000, &length), 1u);
  EXPECT_EQ(OxlMmapAddress(&mapped, 0xF0000, nullptr), 1u);
}

TEST_P(Memory, KernelMemoryIsUsableFromTheProcess) {
  ASSERT_EQ(startInMode(), 0u);
  OXL_PHYSICAL_ADDRESS physical = 0;
  // Asks for 256 bytes aligned to 64, and the alignment is checked on the physical address.
  void* memory = _OxlAllocateMemoryNonPaged(256, 64, &physical, __FILE__, __LINE__);
  if (!hasDriver()) {
    EXPECT_EQ(memory, nullptr);  // only the driver has kernel memory
    return;
  }
  ASSERT_NE(memory, nullptr);
  EXPECT_GE(physical, kDmaPool);
  EXPECT_EQ(physical % 64, 0u);
  // Written through the library's copy, since in driver mode the process can't touch the address
  // itself. The bytes are then checked in the machine's RAM at the physical address.
  OxlUtoKMemcpy(memory, "dma", 3);
  EXPECT_EQ(std::memcmp(machine.memory().ram(physical, 3), "dma", 3), 0);
  EXPECT_EQ(OxlGetPhysicalMemoryAddress(memory), physical);
  _OxlFreeMemoryNonPaged(memory, __FILE__, __LINE__);
  EXPECT_EQ(driver.liveAllocations(), 0u);
  EXPECT_EQ(machine.memory().liveMappings(), 0u);
  // One byte more than the largest contiguous allocation of 0x20000, so it is refused even with a
  // driver present.
  EXPECT_EQ(_OxlAllocateMemoryNonPaged(0x20001, 0, nullptr, __FILE__, __LINE__), nullptr);
}

TEST_P(Memory, PortsGoThroughTheDriver) {
  class Latch : public sim::PortDevice {
   public:
    // The shift binds tighter than the &, so the addressed bytes move to the bottom first and are
    // then cut to the access size.
    uint32_t read(uint16_t offset, unsigned size) override { return value >> (8 * offset) & mask(size); }
    void write(uint16_t offset, unsigned size, uint32_t v) override {
      // Clears only the bytes the access covers and puts the new ones in their place, so
      // neighbouring bytes of the latch survive a narrow write.
      value = (value & ~(mask(size) << (8 * offset))) | (v & mask(size)) << (8 * offset);
    }
    // Four bytes are a case of their own because shifting a 32-bit value by 32 is undefined.
    static uint32_t mask(unsigned size) { return size == 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1; }
    uint32_t value = 0;
  };
  auto latch = std::make_shared<Latch>();
  machine.ports().addDevice(0xCF8, 4, latch);
  ASSERT_EQ(startInMode(), 0u);
  if (!hasDriver()) {
    // Nothing reaches the ports: I/O mode is not offered and a write says so.
    EXPECT_FALSE(OxlOsSupportsIoMode());
    const OXL_STATUS ioFailure = OxlCodeValue(OXL_CODE_IO_FAILURE);
    EXPECT_EQ(OxlWritePort32(0xCF8, 0x80001234), ioFailure);
    EXPECT_EQ(OxlWritePort16(0xCF8, 0xABCD), ioFailure);
    EXPECT_EQ(OxlWritePort8(0xCFB, 0x7F), ioFailure);
    EXPECT_EQ(latch->value, 0u);
    // Without a driver a read gives 0, unlike the 0xFF that an unclaimed port answers when there
    // is one.
    EXPECT_EQ(OxlReadPort32(0xCF8), 0u);
    return;
  }
  EXPECT_TRUE(OxlOsSupportsIoMode());
  EXPECT_EQ(OxlWritePort32(0xCF8, 0x80001234), 0u);
  EXPECT_EQ(OxlWritePort16(0xCF8, 0xABCD), 0u);
  EXPECT_EQ(OxlWritePort8(0xCFB, 0x7F), 0u);
  // The 16-bit write turns 0x80001234 into 0x8000ABCD, and the byte at 0xCFB, offset 3, then
  // replaces the top byte with 0x7F.
  EXPECT_EQ(latch->value, 0x7F00ABCDu);
  EXPECT_EQ(OxlReadPort32(0xCF8), 0x7F00ABCDu);
  EXPECT_EQ(OxlReadPort16(0xCF8), 0xABCDu);
  EXPECT_EQ(OxlReadPort8(0xCFB), 0x7Fu);
  EXPECT_EQ(OxlReadPort8(0x1234), 0xFFu);  // nobody there
}

TEST_P(Memory, DelaysWaitWithOrWithoutTheDriver) {
  ASSERT_EQ(startInMode(), 0u);
  uint64_t before = machine.clock().now();
  OxlDelayMicroseconds(250);
  // The machine's clock is simulated, so the wait can be compared exactly instead of within a
  // tolerance.
  EXPECT_EQ(machine.clock().now() - before, 250 * sim::kMicrosecond);
  EXPECT_EQ(driver.requests(OXL_IOCTL_OS_SERVICES, OXL_FN_DELAY_MICROSECONDS), hasDriver() ? 1u : 0u);
  before = machine.clock().now();
  OxlDelayMilliseconds(0);
  EXPECT_EQ(machine.clock().now(), before);
  OxlDelayMilliseconds(3);
  EXPECT_EQ(machine.clock().now() - before, 3 * sim::kMillisecond);
  // One time stamp is one nanosecond: 1000 to the microsecond and 1000000 to the millisecond.
  EXPECT_EQ(OxlGetTimeStampsPerMillisecond(), 1000000u);
  EXPECT_EQ(OxlGetTimeStampsPerMicrosecond(), 1000u);
  EXPECT_EQ(OxlGetTimeStamp(), machine.clock().now());
  // A driver that refuses the request has not waited: the wait happens here.
  driver.faults.failing.insert({OXL_IOCTL_OS_SERVICES, OXL_FN_DELAY_MICROSECONDS});
  before = machine.clock().now();
  OxlDelayMicroseconds(250);
  // Exactly one delay has passed: the refused request added none, and the fallback neither skipped
  // nor doubled it.
  EXPECT_EQ(machine.clock().now() - before, 250 * sim::kMicrosecond);
}

TEST_F(OxlTest, DirectMappingStartsAtThePage) {
  machine.memory().addRam(kRam, 0x3000);
  ASSERT_EQ(startDriverless(), 0u);
  void* mapped = nullptr;
  UINT32 length = 16;
  // Offset 0x1010 is 0x10 into a page. The mapping has to start at the page, while the caller gets
  // the address of the byte asked for and an unchanged length of 16.
  ASSERT_EQ(OxlMmapAddress(&mapped, kRam + 0x1010, &length), 0u);
  EXPECT_EQ(length, 16u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(mapped) % 4096, 16u);
  uint64_t physical = 0;
  // Steps back 16 bytes to the page start to show that the part before the returned address is
  // mapped too.
  ASSERT_TRUE(machine.memory().translate(at(mapped, -16), 32, &physical));
  EXPECT_EQ(physical, kRam + 0x1000);
  EXPECT_EQ(machine.memory().liveMappings(), 1u);
  EXPECT_EQ(OxlUnmapAddress(mapped, kRam + 0x1010, 16), 0u);
  EXPECT_EQ(machine.memory().liveMappings(), 0u);
  // The first unmap removed the mapping from the library's records, so a repeated one is refused.
  EXPECT_EQ(OxlUnmapAddress(mapped, kRam + 0x1010, 16), 1u);
}

TEST_F(OxlTest, DmaMemoryIsAskedForOnce) {
  ASSERT_EQ(startWithDriver(), 0u);
  OXL_OS_DEVICE_CONTEXT context{};
  OXL_DEVICE device{};
  OXL_DEVICE_LOCATION card = OxlPciLocation(0, 1, 0, 0);
  // Supplies the KernelDevice handle that the DMA calls below need, hence the check that it isn't
  // 0.
  ASSERT_EQ(_OxlRequestDeviceResourceIoctl(&context, &card, &device), 0u);
  ASSERT_NE(context.KernelDevice, 0u);

  OXL_PHYSICAL_ADDRESS physical = 0;
  void* memory = _OxlAllocateMemoryNonPagedPci(context.KernelDevice, 4096, 4096, &physical, __FILE__, __LINE__);
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(physical % 4096, 0u);
  OxlUtoKMemcpy(memory, "ring", 4);
  EXPECT_EQ(std::memcmp(machine.memory().ram(physical, 4), "ring", 4), 0);
  _OxlFreeMemoryNonPagedPci(context.KernelDevice, memory);
  EXPECT_EQ(driver.requests(OXL_IOCTL_ADAPTER, OXL_FN_FREE_DMA), 1u);
  EXPECT_EQ(driver.liveAllocations(), 0u);
  _OxlFreeMemoryNonPagedPci(context.KernelDevice, memory);  // no longer known: nothing sent
  EXPECT_EQ(driver.requests(OXL_IOCTL_ADAPTER, OXL_FN_FREE_DMA), 1u);

  // A refusal is not repeated for every free row of the table.
  driver.faults.refuseMemory = true;
  EXPECT_EQ(_OxlAllocateMemoryNonPagedPci(context.KernelDevice, 4096, 0, nullptr, __FILE__, __LINE__), nullptr);
  // Two requests in total: the successful allocation at the start and this single refused one.
  EXPECT_EQ(driver.requests(OXL_IOCTL_ADAPTER, OXL_FN_ALLOCATE_DMA), 2u);
  EXPECT_EQ(_OxlAllocateMemoryNonPagedPci(context.KernelDevice, 0x20001, 0, nullptr, __FILE__, __LINE__), nullptr);
  // The oversized request is turned down before it reaches the driver, so the count does not move.
  EXPECT_EQ(driver.requests(OXL_IOCTL_ADAPTER, OXL_FN_ALLOCATE_DMA), 2u);
}

// A device's DMA memory is reached by the copies of the mode it was given
// in: through the driver, or through a process mapping that goes with it.
TEST_P(Memory, DeviceDmaMemoryTakesTheCopiesOfEitherDriverMode) {
  if (GetParam() == Mode::Driverless) GTEST_SKIP() << "only the driver has DMA memory";
  ASSERT_EQ(startInMode(), 0u);
  OXL_OS_DEVICE_CONTEXT context{};
  OXL_DEVICE device{};
  OXL_DEVICE_LOCATION card = OxlPciLocation(0, 1, 0, 0);
  ASSERT_EQ(_OxlRequestDeviceResourceIoctl(&context, &card, &device), 0u);
  // Taken after start-up and the device request, so mappings they may hold are not counted against
  // the allocation.
  const size_t mappings = machine.memory().liveMappings();
  OXL_PHYSICAL_ADDRESS physical = 0;
  void* memory = _OxlAllocateMemoryNonPagedPci(context.KernelDevice, 4096, 4096, &physical, __FILE__, __LINE__);
  ASSERT_NE(memory, nullptr);
  OxlUtoKMemcpy(memory, "ring", 4);
  EXPECT_EQ(std::memcmp(machine.memory().ram(physical, 4), "ring", 4), 0);
  char back[4] = {};
  OxlKtoUMemcpy(back, memory, 4);
  EXPECT_EQ(std::memcmp(back, "ring", 4), 0);
  // Direct mode adds one process mapping for the memory; in driver mode the copies go through the
  // driver and none is added.
  EXPECT_EQ(machine.memory().liveMappings(), mappings + (GetParam() == Mode::DirectWithDriver ? 1 : 0));
  _OxlFreeMemoryNonPagedPci(context.KernelDevice, memory);
  EXPECT_EQ(machine.memory().liveMappings(), mappings);
  EXPECT_EQ(driver.liveAllocations(), 0u);
}

TEST_F(OxlTest, AtomicsWorkOnKernelMemory) {
  ASSERT_EQ(startWithDriver(), 0u);
  OXL_PHYSICAL_ADDRESS physical = 0;
  void* word = _OxlAllocateMemoryNonPaged(4, 4, &physical, __FILE__, __LINE__);
  ASSERT_NE(word, nullptr);
  // Reads the word at its physical address in the machine, independently of the atomic calls being
  // tested.
  auto value = [&] { return static_cast<UINT32>(machine.memory().read(physical, 4)); };
  // Increment and decrement return the new value, and a first result of 1 means that the memory
  // started at 0.
  EXPECT_EQ(OxlAtomicIncrement32(word), 1u);
  EXPECT_EQ(OxlAtomicIncrement32(word), 2u);
  EXPECT_EQ(OxlAtomicDecrement32(word), 1u);
  // A compare and exchange that returns the old value. The word is 1 as expected, so 7 is stored;
  // the next call finds 7 instead of 1 and leaves it alone.
  EXPECT_EQ(OxlAtomicTestSet32(word, 1, 7), 1u);
  EXPECT_EQ(value(), 7u);
  EXPECT_EQ(OxlAtomicTestSet32(word, 1, 9), 7u);
  EXPECT_EQ(value(), 7u);
}

int g_ticks = 0;

TEST_F(OxlTest, TheIntervalTimerCallsBackUntilStopped) {
  ASSERT_EQ(startDriverless(), 0u);
  UINT32 interval = 1500;
  UINT32 id = 0;
  // Captures nothing, so it converts to the plain function pointer the library takes. The counter
  // arrives through the context argument.
  auto tick = [](void* context) { ++*static_cast<int*>(context); };
  EXPECT_EQ(OxlRegisterTimerCallback(nullptr, &interval, &g_ticks, &id), 1u);
  ASSERT_EQ(OxlRegisterTimerCallback(tick, &interval, &g_ticks, &id), 0u);
  EXPECT_EQ(id, 1u);
  itimerval armed{};
  // Reads the current setting back. The interval of 1500 milliseconds must appear as 1 second and
  // 500000 microseconds, both for the first expiry and for the repeats.
  sys::setitimer(ITIMER_REAL, nullptr, &armed);
  EXPECT_EQ(armed.it_interval.tv_sec, 1);
  EXPECT_EQ(armed.it_interval.tv_usec, 500000);
  EXPECT_EQ(armed.it_value.tv_sec, 1);
  EXPECT_EQ(armed.it_value.tv_usec, 500000);
  // Only one timer can be registered at a time, and the refused attempt leaves the running one in
  // place.
  EXPECT_EQ(OxlRegisterTimerCallback(tick, &interval, &g_ticks, &id), OxlCodeValue(OXL_CODE_TIMER_CALLBACK_FAILED));

  // 4.5 seconds hold three periods of 1.5 seconds, the last of which ends exactly with the sleep
  // and still counts.
  sys::sleepFor({4, 500000000});
  EXPECT_EQ(g_ticks, 3);
  EXPECT_EQ(OxlUnregisterTimerCallback(2), OxlCodeValue(OXL_CODE_TIMER_CALLBACK_FAILED));
  uint64_t before = machine.clock().now();
  EXPECT_EQ(OxlUnregisterTimerCallback(id), 0u);
  // Stopping is not immediate: the call itself spends 511 milliseconds of simulated time before it
  // returns.
  EXPECT_EQ(machine.clock().now() - before, 511 * sim::kMillisecond);
  EXPECT_EQ(OxlUnregisterTimerCallback(id), OxlCodeValue(OXL_CODE_TIMER_CALLBACK_FAILED));
  // Long enough for six more periods, so a timer still running would raise the count.
  sys::sleepFor({10, 0});
  EXPECT_EQ(g_ticks, 3);
  struct sigaction current {};
  sigaction(SIGALRM, nullptr, &current);
  // A do-nothing handler stays installed because the default action of SIGALRM would end the
  // process if a late signal arrived.
  EXPECT_EQ(current.sa_handler, &_OxlLinuxDoNothingTimerCallback);
}

TEST(OxlThreads, RunAtOnceAndLocksAreMutexes) {
  int counter = 0;
  EXPECT_EQ(OxlCreateThread([](void* c) { ++*static_cast<int*>(c); }, &counter), 0u);
  // The function has already run when the call returns, so the counter can be read without any
  // waiting or joining.
  EXPECT_EQ(counter, 1);
  // A missing thread function is accepted and nothing is run.
  EXPECT_EQ(OxlCreateThread(nullptr, &counter), 0u);
  EXPECT_EQ(OxlTerminateThread(), 0u);
  EXPECT_EQ(OxlIsThreadRunning(), 0u);
  OXL_SPIN_LOCK lock;
  EXPECT_EQ(OxlInitializeSpinLock(&lock), 0);
  EXPECT_EQ(OxlAcquireSpinLock(&lock), 0);
  EXPECT_EQ(OxlReleaseSpinLock(&lock), 0);
  EXPECT_EQ(OxlFreeSpinLock(&lock), 0);
  void* zeroed = _OxlAllocateMemory(64, __FILE__, __LINE__);
  ASSERT_NE(zeroed, nullptr);
  // Checks the last of the 64 bytes, since the memory is expected to be cleared to its end.
  EXPECT_EQ(static_cast<UINT8*>(zeroed)[63], 0);
  _OxlFreeMemory(zeroed, __FILE__, __LINE__);
  _OxlFreeMemory(nullptr, __FILE__, __LINE__);
  // This is the limit that the allocations of 0x20001 bytes in the tests above exceed by one.
  EXPECT_EQ(OxlGetMaximumContiguousAllocationSize(), 0x20000u);
}

}  // namespace
