// A controller's system time as the time-sync registers show it, at offsets
// each family configures (the gigabit family's below):
// - the time counts in virtual time: on the older generation the increment
//   register's bits 0-23 are added every (bits 24-31) ticks of a 16 ns
//   clock (period 0 stops it); on the newer one it counts nanoseconds, the
//   increment register a signed rate correction (bit 31 sign, bits 0-30 in
//   2^-32 ns per 8 ns);
// - reading the low half holds the high half for the read that follows
//   (on the newer generation the residue read holds both halves); writing a
//   half sets it; auxiliary control bit 31 holds the time while set;
// - adjustments: a 64-bit sign and magnitude applied when the high word is
//   written, or (the one-word form) bits 0-29 with the sign in bit 31;
// - transmit and receive latches: a frame of Ethernet type 0x88F7 (after an
//   optional VLAN tag) passing in a direction whose enable bit (4) is set
//   and whose latch is free stores the time and sets the valid bit (0); a
//   received one also stores its sequence id (bytes 30-31 of the message)
//   in bits 16-31 of the sequence register; reading a stamp's high half
//   releases the latch;
// - the target time, armed by auxiliary bit 0: reached() tells when the
//   time has passed it (the armed bit stays as written).
// A device reset starts the time again from 0.
#pragma once

#include <cstdint>
#include <span>

#include "sim/machine.h"
#include "sim/models/dma_rings.h"  // FrameDirection, as the ring engine reports frames
#include "sim/models/nic_registers.h"

namespace sim {

enum class SystemTimeGeneration { kIncrementPerPeriod, kRateCorrection };
enum class TimeAdjustmentForm { kTwoWords, kOneWord };

struct SystemTimeLayout {
  uint32_t timeLow = 0x0B600;
  uint32_t timeHigh = 0x0B604;
  uint32_t residue = 0x0B6F8;
  uint32_t increment = 0x0B608;
  uint32_t adjustLow = 0x0B60C;
  uint32_t adjustHigh = 0x0B610;
  uint32_t txControl = 0x0B614;
  uint32_t txLow = 0x0B618;
  uint32_t txHigh = 0x0B61C;
  uint32_t rxControl = 0x0B620;
  uint32_t rxLow = 0x0B624;
  uint32_t rxHigh = 0x0B628;
  uint32_t rxSequence = 0x0B630;
  uint32_t rxMessage = 0x0B634;
  uint32_t aux = 0x0B640;
  uint32_t targetLow = 0x0B644;
  uint32_t targetHigh = 0x0B648;
  // Plain registers the set-up writes beside the clock.
  uint32_t targetOutput = 0x0003C;
  uint32_t etherTypeFilter = 0x05CB0;
  uint32_t messageRole = 0x05F50;
};

struct SystemTimeOptions {
  SystemTimeGeneration generation = SystemTimeGeneration::kIncrementPerPeriod;
  TimeAdjustmentForm adjustment = TimeAdjustmentForm::kTwoWords;
  uint32_t increment = 0;  // the register at reset
};

class SystemTime : public Model {
 public:
  SystemTime(Machine& machine, NicRegisters& registers, SystemTimeOptions options = {}, SystemTimeLayout layout = {});

  uint64_t now();
  void set(uint64_t time);
  // A frame passing the MAC: true when it latched a stamp.
  bool onFrame(FrameDirection direction, std::span<const uint8_t> frame);
  bool txLatched() const;
  bool rxLatched() const;
  bool reached();

 private:
  // Brings the counted time up to the virtual clock.
  void catchUp();
  bool latch(uint32_t control, uint32_t low, uint32_t high);

  Machine& machine_;
  NicRegisters& registers_;
  SystemTimeOptions options_;
  SystemTimeLayout layout_;
  uint64_t time_ = 0;
  uint64_t countedTo_ = 0;  // the virtual time time_ stands for
  __int128 fraction_ = 0;   // the correction not yet a whole nanosecond, in 2^-35 ns
  uint32_t rate_ = 0;       // the increment register the count runs on
  bool holding_ = false;    // auxiliary bit 31
  uint64_t snapshot_ = 0;   // the time a read holds
};

}  // namespace sim
