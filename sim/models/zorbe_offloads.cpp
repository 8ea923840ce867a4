#include "sim/models/zorbe_offloads.h"

#include <memory>

namespace sim {

namespace {

constexpr uint32_t kAll = 0xFFFFFFFF;
constexpr uint64_t kTickNs = 16;
constexpr uint32_t kIncrementField = 0x00FFFFFF;

struct Table {
  uint32_t first;
  uint32_t count;
};

// clang-format off
// Plain registers the offload set-ups program.
constexpr Table kPlainTables[] = {
    {0x05120, 1},    // receive timestamp configuration
    {0x05128, 8},    // Ethernet-type filters
    {0x0EC00, 8},    // their queues
    {0x0E000, 128},  // 5-tuple source addresses
    {0x0E200, 128},  // destination addresses
    {0x0E400, 128},  // ports
    {0x0E600, 128},  // controls
    {0x0E800, 128},  // queues
    {0x0ED00, 1},    // FCoE control
    {0x0ED10, 8},    // FCoE redirection
    {0x05C00, 32},   // RSS redirection table
    {0x05C80, 10},   // RSS key
    {0x05818, 1},    // multiple-receive-queue control
    {0x05000, 1},    // receive checksum control
    {0x05B00, 2},    // SIA header
    {0x05B80, 4},    // CTS L2 and L3 headers
    {0x04A90, 1},    // CM-tag control
    {0x08B00, 1},    // CM-tag Ethernet type
    {0x02430, 1},    // DCB arbiter control
    {0x08120, 1},    // DCB transmit control
    {0x03020, 1},    // receive user-priority map
    {0x0C800, 1},    // transmit user-priority map
    {0x03D00, 1},    // first-generation DCB control
    {0x050A0, 1},    // first-generation DCB receive control
    {0x05808, 1},    // wake-up filter control
    {0x00810, 1},    // interrupt auto-mask
    {0x00880, 1},    // interrupt mask set
    {0x00888, 1},    // interrupt mask clear
    {0x11068, 1},    // PF interrupt mask clear
    {0x00820, 24},   // throttles of vectors 0-23
    {0x12300, 40},   // throttles of vectors 24-63
    {0x08C18, 2},    // time adjustment
};
// clang-format on

}  // namespace

ZorbeTimesync::ZorbeTimesync(Machine& machine, NicRegisters& registers) : machine_(machine), registers_(registers) {
  for (uint32_t control : {kZorbeTxStampControl, kZorbeRxStampControl})
    registers_.define(control, {0, kZorbeStampValid});
  for (uint32_t stamp : {kZorbeTxStampLow, kZorbeTxStampHigh, kZorbeRxStampLow, kZorbeRxStampHigh, kZorbeRxSequenceId})
    registers_.define(stamp, {0, kAll});
  // Reading a stamp's high half releases its latch.
  registers_.onRead(kZorbeTxStampHigh, [this](uint32_t stored) {
    registers_.set(kZorbeTxStampControl, registers_.value(kZorbeTxStampControl) & ~kZorbeStampValid);
    return stored;
  });
  registers_.onRead(kZorbeRxStampHigh, [this](uint32_t stored) {
    registers_.set(kZorbeRxStampControl, registers_.value(kZorbeRxStampControl) & ~kZorbeStampValid);
    return stored;
  });

  for (uint32_t offset : {kZorbeSystemTimeLow, kZorbeSystemTimeHigh, kZorbeTimeIncrement, kZorbeTimeAuxControl})
    registers_.define(offset);
  registers_.onRead(kZorbeSystemTimeLow, [this](uint32_t) {
    const uint64_t now = systemTime();
    latchedHigh_ = static_cast<uint32_t>(now >> 32);
    return static_cast<uint32_t>(now);
  });
  registers_.onRead(kZorbeSystemTimeHigh, [this](uint32_t) { return latchedHigh_; });
  registers_.onWrite(kZorbeSystemTimeLow, [this](uint32_t value) {
    advance();
    time_ = (time_ & ~uint64_t{0xFFFFFFFF}) | value;
  });
  registers_.onWrite(kZorbeSystemTimeHigh, [this](uint32_t value) {
    advance();
    time_ = (time_ & 0xFFFFFFFF) | uint64_t{value} << 32;
  });
  registers_.onWrite(kZorbeTimeIncrement, [this](uint32_t value) {
    advance();
    incrementRegister_ = value;
  });
  registers_.onWrite(kZorbeTimeAuxControl, [this](uint32_t value) {
    advance();
    stopped_ = (value & kZorbeTimerStopped) != 0;
  });
  registers_.onReset([this] {
    time_ = 0;
    anchor_ = machine_.clock().now();
    incrementRegister_ = 0;
    stopped_ = false;
  });
}

uint64_t ZorbeTimesync::tickNs() const { return kTickNs * (incrementRegister_ >> 24); }
uint64_t ZorbeTimesync::increment() const { return incrementRegister_ & kIncrementField; }

uint64_t ZorbeTimesync::systemTime() const {
  const uint64_t tick = tickNs();
  if (stopped_ || tick == 0) return time_;
  return time_ + (machine_.clock().now() - anchor_) / tick * increment();
}

void ZorbeTimesync::advance() {
  const uint64_t now = machine_.clock().now();
  const uint64_t tick = tickNs();
  if (stopped_ || tick == 0) {
    anchor_ = now;
    return;
  }
  const uint64_t ticks = (now - anchor_) / tick;
  time_ += ticks * increment();
  anchor_ += ticks * tick;
}

bool ZorbeTimesync::stampTransmit() {
  const uint32_t control = registers_.value(kZorbeTxStampControl);
  if ((control & kZorbeStampEnable) == 0 || (control & kZorbeStampValid) != 0) return false;
  const uint64_t now = systemTime();
  registers_.set(kZorbeTxStampLow, static_cast<uint32_t>(now));
  registers_.set(kZorbeTxStampHigh, static_cast<uint32_t>(now >> 32));
  registers_.set(kZorbeTxStampControl, control | kZorbeStampValid);
  return true;
}

bool ZorbeTimesync::stampReceive(uint16_t sequenceId) {
  const uint32_t control = registers_.value(kZorbeRxStampControl);
  if ((control & kZorbeStampEnable) == 0 || (control & kZorbeStampValid) != 0) return false;
  const uint64_t now = systemTime();
  registers_.set(kZorbeRxStampLow, static_cast<uint32_t>(now));
  registers_.set(kZorbeRxStampHigh, static_cast<uint32_t>(now >> 32));
  registers_.set(kZorbeRxSequenceId, uint32_t{sequenceId} << 16);
  registers_.set(kZorbeRxStampControl, control | kZorbeStampValid);
  return true;
}

ZorbeTimesync& addZorbeOffloads(Machine& machine, NicRegisters& registers, PciFunction& function, bool qxd) {
  for (const Table& t : kPlainTables)
    for (uint32_t i = 0; i < t.count; ++i) registers.defineIfNew(t.first + 4 * i);
  // The fourth generation's table goes on from entry 128 at 0xEE80.
  if (qxd)
    for (uint32_t i = 32; i < 128; ++i) registers.defineIfNew(0x0EE00 + 4 * i);
  registers.defineIfNew(kZorbeWakeUpStatus, {0, 0, kAll});
  for (uint32_t i = 0; i < 4; ++i) registers.defineIfNew(kZorbeMailboxCause + 4 * i, {0, 0, kAll});
  function.set32(kZorbeSriovVfCounts, uint32_t{kZorbeTotalVfs} << 16 | kZorbeTotalVfs);
  return machine.own(std::make_shared<ZorbeTimesync>(machine, registers));
}

}  // namespace sim
