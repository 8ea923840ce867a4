// The 40-gigabit models driven as the module drives them: the admin-queue
// firmware's rings in DMA memory, the host memory cache's SD programming
// and decoder, the shadow RAM's timer, the device's resets, the time-sync
// latches and the VF admin-queue registers, and the protocol breaches each
// reports.
#include <cstring>

#include "sim/models/bytes.h"
#include "sim/models/qfe_admin_queue.h"
#include "sim/models/qfe_device.h"
#include "sim/models/qfe_hmc.h"
#include "sim/models/qfe_nvm.h"
#include "sim/models/qfe_offloads.h"
#include "sim/models/qfe_vf.h"
#include "tests/sim/register_file_test.h"

namespace {

constexpr uint64_t kBar = 0xE0000000;
constexpr uint64_t kRam = 0x40000000;
constexpr uint64_t kSendRing = kRam;
constexpr uint64_t kReceiveRing = kRam + 0x1000;
// Send slots use buffers 0 to 7 and receive slots buffers 8 to 15, so the two rings never share
// one.
constexpr uint64_t kBuffers = kRam + 0x2000;  // 4 KiB each
constexpr uint32_t kEntries = 8;

// The tests reach the models the way a driver would, with register accesses at the BAR and
// structures in RAM, and use the model references to set failures or look at internal state.
class QfeModels : public qortest::SimTest {
 protected:
  QfeModels()
      : registers(sim::addNicRegisters(machine, kBar, 32 << 20)),
        firmware(machine.own(std::make_shared<sim::AdminQueueFirmware>(machine, registers))),
        hmc(machine.own(std::make_shared<sim::HmcRegisters>(machine, registers))) {
    // This is the DMA memory of these tests, 1 MiB from kRam. Addresses such as 0x10000000 lie
    // outside it and serve as the bad ones.
    machine.memory().addRam(kRam, 0x100000);
  }

  uint32_t read(uint32_t offset) { return static_cast<uint32_t>(machine.memory().read(kBar + offset, 4)); }
  void write(uint32_t offset, uint32_t value) { machine.memory().write(kBar + offset, 4, value); }
  sim::AqDescriptor descriptorAt(uint64_t address) {
    uint8_t raw[32];
    machine.memory().readBytes(address, raw, sizeof raw);
    return sim::AqDescriptor::from(raw);
  }
  void putDescriptor(uint64_t address, const sim::AqDescriptor& d) {
    const auto raw = d.bytes();
    machine.memory().writeBytes(address, raw.data(), raw.size());
  }
  // Both PF rings programmed as the module's queue start does.
  void startRings() {
    const sim::AqRegisterSet& s = sim::kAqPfRegisters;
    write(s.asqBal, static_cast<uint32_t>(kSendRing));
    // The base is in place before the length register's enable bit switches the ring on.
    write(s.asqLen, kEntries | sim::kAqEnable);
    for (uint32_t i = 0; i < kEntries; ++i) {
      sim::AqDescriptor d;
      d.flags = sim::kAqFlagBuffer;
      d.datalen = 4096;
      // Receive slot 0 gets the buffer at kBuffers + 8 * 0x1000 = 0x4000A000. The address fits one
      // 32-bit parameter because the RAM lies below 4 GiB.
      d.params[3] = static_cast<uint32_t>(kBuffers + (kEntries + i) * 0x1000);
      putDescriptor(kReceiveRing + 32 * i, d);
    }
    write(s.arqBal, static_cast<uint32_t>(kReceiveRing));
    write(s.arqLen, kEntries | sim::kAqEnable);
    // The tail comes last, once the descriptors are in memory. At 7 it hands slots 0 to 6 to the
    // firmware.
    write(s.arqTail, kEntries - 1);
  }
  // One command in slot `slot` with an optional buffer, then the doorbell.
  void send(uint32_t slot, sim::AqDescriptor d, const std::vector<uint8_t>& buffer = {}) {
    if (!buffer.empty()) {
      d.flags |= sim::kAqFlagBuffer;
      d.datalen = static_cast<uint16_t>(buffer.size());
      d.params[3] = static_cast<uint32_t>(kBuffers + slot * 0x1000);
      machine.memory().writeBytes(kBuffers + slot * 0x1000, buffer.data(), buffer.size());
    }
    putDescriptor(kSendRing + 32 * slot, d);
    // The doorbell is written after the descriptor and its buffer, as the model may take the
    // command during this write. From slot 7 the tail wraps to 0.
    write(sim::kAqPfRegisters.asqTail, (slot + 1) % kEntries);
  }

  // Members are initialised in this order, and the firmware and cache models are built from
  // `registers`, so it has to stay first.
  sim::NicRegisters& registers;
  sim::AdminQueueFirmware& firmware;
  sim::HmcRegisters& hmc;
};

TEST_F(QfeModels, TheFirmwareAnswersInPlaceAndRecordsWhatItTook) {
  startRings();
  sim::AqDescriptor version;
  version.opcode = 0x0001;
  version.cookieLow = 0x1234;
  send(0, version);
  EXPECT_EQ(read(sim::kAqPfRegisters.asqHead), 1u);
  const sim::AqDescriptor answered = descriptorAt(kSendRing);
  EXPECT_EQ(answered.params[2], 4u | 33u << 16);  // firmware 4.33
  EXPECT_EQ(answered.params[3], 1u);              // API 1.0
  // The cookie comes back unchanged, which lets a sender match an answer to its command.
  EXPECT_EQ(answered.cookieLow, 0x1234u);
  ASSERT_EQ(firmware.received.size(), 1u);
  EXPECT_EQ(firmware.received[0].desc.opcode, 0x0001);

  // A list that does not fit comes back with the length it needs.
  firmware.functionCapabilities = {{1, 2}, {65, 16, 0, 0}, {66, 16}};
  sim::AqDescriptor list;
  list.opcode = 0x000A;
  send(1, list, std::vector<uint8_t>(64));
  EXPECT_EQ(descriptorAt(kSendRing + 32).retval, sim::kAqRcEnomem);
  EXPECT_EQ(descriptorAt(kSendRing + 32).datalen, 96);
  send(2, list, std::vector<uint8_t>(96));
  EXPECT_EQ(descriptorAt(kSendRing + 64).retval, 0);
  std::vector<uint8_t> elements(96);
  machine.memory().readBytes(kBuffers + 2 * 0x1000, elements.data(), elements.size());
  // The second element starts at 32, with its id in the first two bytes and its number four bytes
  // further on.
  EXPECT_EQ(sim::getLe(elements, 32, 2), 65u);
  EXPECT_EQ(sim::getLe(elements, 36, 4), 16u);
}

TEST_F(QfeModels, InjectedAnswersComeLateWrongOrNever) {
  startRings();
  sim::AqDescriptor echo;
  echo.opcode = 0x0702;
  // In the order used here, a behaviour sets the return code, then the delay as third member,
  // silence as fourth and a false head as fifth.
  firmware.behave(0x0702, {{0x0105}, {}, 5 * sim::kMillisecond, false, {}});
  send(0, echo);
  EXPECT_EQ(read(sim::kAqPfRegisters.asqHead), 0u);  // still working
  // Advancing by exactly the delay is enough for the answer to appear.
  machine.clock().advanceBy(5 * sim::kMillisecond);
  EXPECT_EQ(read(sim::kAqPfRegisters.asqHead), 1u);
  EXPECT_EQ(descriptorAt(kSendRing).retval, 0x0105);
  EXPECT_TRUE(descriptorAt(kSendRing).flags & sim::kAqFlagError);

  firmware.behave(0x0702, {{}, {}, 0, true, {}});
  send(1, echo);
  machine.clock().advanceBy(60 * sim::kSecond);
  EXPECT_EQ(read(sim::kAqPfRegisters.asqHead), 1u);  // silent, and everything after it waits
  // Restarting the ring gives up on it.
  write(sim::kAqPfRegisters.asqLen, kEntries | sim::kAqEnable);
  // The silent behaviour is dropped before the next one is set for the same opcode.
  firmware.clearBehaviours();
  firmware.behave(0x0702, {{}, {}, 0, false, {40}});
  send(0, echo);
  // The head is reported as set although 40 lies far outside a ring of eight, so a driver's range
  // check can be tried.
  EXPECT_EQ(read(sim::kAqPfRegisters.asqHead), 40u);
}

TEST_F(QfeModels, EventsFillTheSlotsTheHostHandedOver) {
  startRings();
  const std::vector<uint8_t> data = {1, 2, 3, 4, 5};
  ASSERT_TRUE(firmware.postEvent(sim::kAqPfRegisters, 0x0703, data));
  EXPECT_EQ(read(sim::kAqPfRegisters.arqHead), 1u);
  const sim::AqDescriptor event = descriptorAt(kReceiveRing);
  EXPECT_EQ(event.opcode, 0x0703);
  EXPECT_EQ(event.datalen, 5);
  uint8_t first = 0;
  // Receive buffers follow the eight send buffers, so the event in slot 0 is found in buffer 8.
  machine.memory().readBytes(kBuffers + kEntries * 0x1000, &first, 1);
  EXPECT_EQ(first, 1);
  // The host owns a slot until it moves the tail past it: with the tail at
  // the last slot, the ring takes one less than its size.
  for (uint32_t i = 1; i < kEntries - 1; ++i) ASSERT_TRUE(firmware.postEvent(sim::kAqPfRegisters, 0x0703, data));
  // Seven events have filled slots 0 to 6. The eighth is turned down through the return value and
  // not as a violation.
  EXPECT_FALSE(firmware.postEvent(sim::kAqPfRegisters, 0x0703, data));
}

TEST_F(QfeModels, BrokenRingsAreViolations) {
  expectNoViolations = false;
  const sim::AqRegisterSet& s = sim::kAqPfRegisters;
  // The cases share one machine and lean on their order: the third moves only the base and the
  // tail, because the second has left the ring enabled.
  simtest::expectEachReported(machine, {
      {"doorbell with the queue disabled", [&] { write(s.asqTail, 1); }, "doorbell on a disabled queue"},
      {"tail off the ring",
       [&] {
         write(s.asqLen, kEntries | sim::kAqEnable);
         write(s.asqBal, static_cast<uint32_t>(kSendRing));
         // Valid tails are 0 to 7, so the ring size itself is the first bad one.
         write(s.asqTail, kEntries);
       },
       "beyond a ring of 8"},
      {"ring outside DMA memory",
       [&] {
         write(s.asqBal, 0x10000000);
         write(s.asqTail, 2);
       },
       "send ring outside DMA memory"},
      {"buffer outside DMA memory",
       [&] {
         write(s.asqBal, static_cast<uint32_t>(kSendRing));
         // Writing the length again restarts the ring, so that tail 1 offers slot 0 once more.
         write(s.asqLen, kEntries | sim::kAqEnable);
         sim::AqDescriptor d;
         d.opcode = 0x0200;
         d.flags = sim::kAqFlagBuffer;
         d.datalen = 512;
         d.params[3] = 0x10000000;
         putDescriptor(kSendRing, d);
         write(s.asqTail, 1);
       },
       "buffer outside DMA memory"},
      {"release of a lock not held",
       [&] {
         write(s.asqLen, kEntries | sim::kAqEnable);
         sim::AqDescriptor d;
         // No earlier case took a lock, so this release has nothing to match.
         d.opcode = 0x0009;
         putDescriptor(kSendRing, d);
         write(s.asqTail, 1);
       },
       "not held"},
  });
}

TEST_F(QfeModels, TheCacheDecoderWalksDirectAndPagedSegments) {
  // A direct SD 0 of one page and a paged SD 1 whose PD 513 backs FPM 2 MB + 4 KB.
  const uint64_t direct = kRam + 0x10000;
  const uint64_t pdPage = kRam + 0x20000;
  const uint64_t backing = kRam + 0x21000;
  write(sim::kHmcSdDataHigh, 0);
  // Bit 0 marks the segment valid, bit 1 makes it direct, and 0x800 carries the page count. The
  // paged segment below uses 0x801, the same without bit 1.
  write(sim::kHmcSdDataLow, static_cast<uint32_t>(direct) | 0x803);
  // The command takes over the data registers, so they are written first. Its top bit asks for a
  // write and the low bits name the segment, here 0.
  write(sim::kHmcSdCommand, 0x80000000);
  const uint64_t pd = backing | 1;
  // Segment 1 covers PDs 512 to 1023, so PD 513 is entry 1 of its page, at eight bytes per entry.
  // Bit 0 of the entry marks it valid.
  machine.memory().writeBytes(pdPage + 8 * 1, &pd, sizeof pd);
  write(sim::kHmcSdDataLow, static_cast<uint32_t>(pdPage) | 0x801);
  write(sim::kHmcSdCommand, 0x80000001);
  EXPECT_EQ(hmc.hostAddress(0x123), direct + 0x123);
  // 0x201000 divided by 4096 is 513, and the remaining 0x10 is carried over into the backing page.
  EXPECT_EQ(hmc.hostAddress(0x201000 + 0x10), backing + 0x10);
  EXPECT_EQ(hmc.hostAddress(0x200000), std::nullopt);  // PD 512 is empty

  // A receive context at queue 1 of objects based at FPM 0.
  write(0xC6400, 0);
  write(0xC6500, 4);
  std::vector<uint8_t> context(32);
  sim::putLeAt(context, 0, 0x1ABC, 2);     // head 13 bits: 0x1ABC
  // Byte 14 starts at bit 112, and 0x20 is its bit 5: 112 + 5 = 117.
  context[14] = 0x20;                      // bit 117: crcstrip
  // Contexts are 32 bytes each, so queue 1 starts 32 bytes into the page behind the direct
  // segment.
  machine.memory().writeBytes(direct + 32, context.data(), context.size());
  const auto rx = hmc.rxContext(1);
  EXPECT_EQ(rx.at("head"), 0x1ABCu);
  EXPECT_EQ(rx.at("crcstrip"), 1u);
  EXPECT_EQ(rx.at("dsize"), 0u);
}

TEST_F(QfeModels, BadSegmentProgrammingIsAViolation) {
  expectNoViolations = false;
  const uint64_t page = kRam + 0x30000;
  struct Case {
    const char* name;
    uint32_t low;
    uint32_t command;
    const char* violation;
  };
  // Each row breaks one rule and keeps the others, so that exactly one violation can be expected
  // from it.
  const Case cases[] = {
      {"no write bit", static_cast<uint32_t>(page) | 0x801, 0x2, "without the write bit"},
      {"no page count", static_cast<uint32_t>(page) | 0x1, 0x80000002, "without the page count"},
      {"outside DMA memory", 0x10000000 | 0x803, 0x80000002, "outside DMA memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = machine.violations().size();
    write(sim::kHmcSdDataLow, c.low);
    // The violation is raised by the command and not by the data write before it.
    write(sim::kHmcSdCommand, c.command);
    ASSERT_EQ(machine.violations().size(), before + 1);
    EXPECT_NE(machine.violations().back().find(c.violation), std::string::npos) << machine.violations().back();
  }
  // A PD invalidated while its page still names it.
  const uint64_t pd = (kRam + 0x31000) | 1;
  machine.memory().writeBytes(page, &pd, sizeof pd);
  write(sim::kHmcSdDataLow, static_cast<uint32_t>(page) | 0x801);
  write(sim::kHmcSdCommand, 0x80000000);
  // This names PD 0 of segment 0, whose entry in memory still has bit 0 set. A driver has to clear
  // the entry first and invalidate afterwards, or the cache could load it again.
  write(sim::kHmcPdInvalidate, 0);
  EXPECT_NE(machine.violations().back().find("still valid"), std::string::npos);
}

TEST_F(QfeModels, TheGlobalTimerCountsTwoMicrosecondTicksStandsStillOrWraps) {
  sim::NvmShadowRam& nvm = machine.own(
      std::make_shared<sim::NvmShadowRam>(machine, registers, sim::NvmOptions{3, true, true, false, 0xFFFFFFF0}));
  // The shift binds tighter than the mask, so this reads the three bits from bit 5 on. Their value
  // 3 stands for 512 << 3 = 4096 words.
  EXPECT_EQ(read(sim::kNvmGens) >> 5 & 7, 3u);
  EXPECT_EQ(nvm.words().size(), 4096u);
  EXPECT_EQ(read(sim::kGlobalTimer), 0xFFFFFFF0u);
  // At two microseconds a tick, 40 microseconds are 20 ticks, and 0xFFFFFFF0 + 20 leaves 4 in 32
  // bits.
  machine.clock().advanceBy(40 * sim::kMicrosecond);
  EXPECT_EQ(read(sim::kGlobalTimer), 4u);  // 20 ticks later it wrapped
  nvm.stopTimer();
  machine.clock().advanceBy(sim::kSecond);
  EXPECT_EQ(read(sim::kGlobalTimer), 4u);
}

TEST_F(QfeModels, ResetsRunTheirTimeAndClearWhatTheyCover) {
  sim::QfeDevice& device = machine.own(std::make_shared<sim::QfeDevice>(machine, registers, firmware, hmc));
  startRings();
  // The tools queue is enabled as a witness: the function's reset must leave it running, the
  // global one must clear it.
  write(sim::kAqToolsRegisters.asqLen, 4 | sim::kAqEnable);
  write(sim::kHmcSdDataLow, static_cast<uint32_t>(kRam + 0x40000) | 0x803);
  write(sim::kHmcSdCommand, 0x80000000);

  write(0x92400, 1);  // the function's reset
  EXPECT_EQ(read(0x92400) & 1, 1u);
  // The request bit stays set for the whole reset time, so a driver that polls it sees it fall
  // only after the clock has moved this far.
  machine.clock().advanceBy(device.options.functionResetTime);
  EXPECT_EQ(read(0x92400) & 1, 0u);
  EXPECT_EQ(read(sim::kAqPfRegisters.asqLen), 0u);
  EXPECT_NE(read(sim::kAqToolsRegisters.asqLen), 0u);  // another function's queue
  EXPECT_TRUE(hmc.sds.empty());

  // The status holds the kind of reset while it runs, and the done bit is down for as long. Both
  // are back once the reset time has passed.
  write(sim::kQfeResetTrigger, 2);  // global
  EXPECT_EQ(read(sim::kQfeResetStatus) & 3, 2u);
  EXPECT_EQ(read(sim::kQfeNvmUld) & sim::kQfeCoreResetDone, 0u);
  machine.clock().advanceBy(device.options.resetTime);
  EXPECT_EQ(read(sim::kQfeResetStatus), 0u);
  EXPECT_EQ(read(sim::kAqToolsRegisters.asqLen), 0u);
  EXPECT_EQ(read(sim::kQfeNvmUld) & sim::kQfeCoreResetDone, sim::kQfeCoreResetDone);
  // The function's reset before it is not counted.
  EXPECT_EQ(device.globalResets, 1u);
}

TEST_F(QfeModels, TimeSyncLatchesHoldOneStampUntilItsHighHalfIsRead) {
  sim::QfeOffloads& offloads = machine.own(std::make_shared<sim::QfeOffloads>(machine, registers));
  EXPECT_FALSE(offloads.stampTransmit(1));  // time sync off
  // Bit 31 switches stamping on, separately for each direction; until then a stamp is turned down.
  write(sim::kQfeTxTimeSyncControl, 1u << 31);
  write(sim::kQfeRxTimeSyncControl, 1u << 31);
  ASSERT_TRUE(offloads.stampTransmit(0x500000006ull));
  EXPECT_FALSE(offloads.stampTransmit(7));  // the latch is taken
  EXPECT_EQ(read(sim::kQfeTxStampStatus) & 0x10, 0x10u);
  // Reading the low half leaves the latch taken and reading the high half frees it, so the low
  // half must be read first or the stamp may be replaced in between.
  EXPECT_EQ(read(sim::kQfeTxStampLow), 6u);
  EXPECT_TRUE(offloads.txLatched());
  EXPECT_EQ(read(sim::kQfeTxStampHigh), 5u);
  EXPECT_FALSE(offloads.txLatched());

  for (uint64_t stamp = 1; stamp <= 4; ++stamp) ASSERT_TRUE(offloads.stampReceive(stamp));
  EXPECT_FALSE(offloads.stampReceive(5));
  EXPECT_EQ(read(sim::kQfeRxStampStatus), 0xFu);
  // The four receive latches lie 0x20 apart, so + 0x40 is latch 2, holding the third stamp.
  // Reading its high half clears bit 2, and 0xF becomes 0xB.
  EXPECT_EQ(read(sim::kQfeRxStampLow + 0x40), 3u);
  EXPECT_EQ(read(sim::kQfeRxStampHigh + 0x40), 0u);
  EXPECT_EQ(offloads.rxLatched(), 0xBu);

  // The low half holds the high one; the adjustment moves the time.
  offloads.setSystemTime(0x1FFFFFFFFull);
  EXPECT_EQ(read(sim::kQfeSystemTimeLow), 0xFFFFFFFFu);
  // The time rolls over between the two reads. Because the low read kept the high half of its
  // moment, the result is 0x1FFFFFFFF; a fresh high half of 2 would give 0x2FFFFFFFF.
  offloads.setSystemTime(0x200000000ull);
  EXPECT_EQ(read(sim::kQfeSystemTimeHigh), 1u);
  // Bit 31 makes the adjustment a subtraction, here of 1. The later write without it adds 2.
  write(sim::kQfeTimeAdjustment, 0x80000001);
  EXPECT_EQ(offloads.systemTime(), 0x1FFFFFFFFull);
  write(sim::kQfeTimeAdjustment, 2);
  EXPECT_EQ(offloads.systemTime(), 0x200000001ull);
}

TEST_F(QfeModels, WakeUpAndVfRingBreachesAreViolations) {
  expectNoViolations = false;
  machine.own(std::make_shared<sim::QfeOffloads>(machine, registers));
  sim::QfeVfAdminQueues& vfs = machine.own(std::make_shared<sim::QfeVfAdminQueues>(machine, registers));
  const sim::QfeVfRingRegisters& send = sim::kQfeVfSendRing;
  simtest::expectEachReported(machine, {
      {"filters with APM on", [&] { write(sim::kQfeWakeUpControl, 2); }, "APM enabled"},
      {"ring outside DMA memory",
       [&] {
         // Ring registers are four bytes apart, so + 4 * 9 addresses the set of ring 9.
         write(send.bal + 4 * 9, 0x10000000);
         // The ring is checked when the length register enables it, so the base has to be written
         // before.
         write(send.len + 4 * 9, 16 | 0x80000000);
       },
       "outside DMA memory"},
      {"ring of no slots",
       [&] {
         write(send.bal + 4 * 9, static_cast<uint32_t>(kSendRing));
         // The enable bit stands alone here, which leaves a length of zero.
         write(send.len + 4 * 9, 0x80000000);
       },
       "ring of 0 slots"},
  });
  // Within DMA memory and with APM off, nothing is reported.
  const size_t before = machine.violations().size();
  // The base is still the good one from the last case, so a length of 16 is all the ring lacks.
  write(send.len + 4 * 9, 16 | 0x80000000);
  write(sim::kQfeApm, 0);
  write(sim::kQfeWakeUpControl, 2);
  EXPECT_EQ(machine.violations().size(), before);
  const auto ring = vfs.ring(9, send);
  EXPECT_TRUE(ring.enabled);
  EXPECT_EQ(ring.entries, 16u);
  EXPECT_EQ(ring.base, kSendRing);
}

}  // namespace
