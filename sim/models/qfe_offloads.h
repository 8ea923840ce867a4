// The 40-gigabit controller's offload registers beyond the queues: time
// sync, wake-up and the FCoE receive filter.
//
// Time sync: the system time (0x1E4100 low, 0x1E4120 high; reading the low
// half holds the high half for the read that follows), its increment
// (0x1E4040, bits 0-5 of 0x1E4060) and the time adjustment (0x1E4280, bits
// 0-30 added to the time, subtracted with bit 31). With transmit time sync
// enabled (bit 31 of 0x1E4200) one transmit timestamp is latched at a time
// (bit 4 of 0x1E4220, the stamp in 0x1E41C0 / 0x1E41E0); with receive time
// sync enabled (bit 31 of 0x85020) each of four slots holds one (bit i of
// 0x85140, the stamp in 0x850C0 + 0x20 i / 0x85040 + 0x20 i). Reading a
// stamp's high half frees its latch.
//
// Wake-up: the filter control (0x6B400), the status (0x6B600, written ones
// clear it) and the APM register (0xB8080), whose bit 0 must be clear when
// the filters are written. FCoE: plain registers (0x245980, 0x269BA4,
// 0x245700 and one per VSI from 0x205800).
//
// Writing the wake-up filters with APM bit 0 set is a violation.
#pragma once

#include <cstdint>

#include "sim/machine.h"
#include "sim/models/nic_registers.h"

namespace sim {

inline constexpr uint32_t kQfeTimeIncrementLow = 0x1E4040;
inline constexpr uint32_t kQfeTimeIncrementHigh = 0x1E4060;
inline constexpr uint32_t kQfeSystemTimeLow = 0x1E4100;
inline constexpr uint32_t kQfeSystemTimeHigh = 0x1E4120;
inline constexpr uint32_t kQfeTxTimeSyncControl = 0x1E4200;
inline constexpr uint32_t kQfeTxStampStatus = 0x1E4220;
inline constexpr uint32_t kQfeTxStampLow = 0x1E41C0;
inline constexpr uint32_t kQfeTxStampHigh = 0x1E41E0;
inline constexpr uint32_t kQfeTimeAdjustment = 0x1E4280;
inline constexpr uint32_t kQfeRxTimeSyncControl = 0x85020;
inline constexpr uint32_t kQfeRxStampStatus = 0x85140;
inline constexpr uint32_t kQfeRxStampLow = 0x850C0;
inline constexpr uint32_t kQfeRxStampHigh = 0x85040;
inline constexpr uint32_t kQfeWakeUpControl = 0x6B400;
inline constexpr uint32_t kQfeWakeUpStatus = 0x6B600;
inline constexpr uint32_t kQfeApm = 0xB8080;
inline constexpr uint32_t kQfeFcoeControl = 0x245980;
inline constexpr uint32_t kQfeFcoeFilter = 0x269BA4;
inline constexpr uint32_t kQfeFcoeContext = 0x245700;
inline constexpr uint32_t kQfeVsiFcoe = 0x205800;

struct QfeOffloadsOptions {
  uint32_t apm = 0x1;  // APM enabled at reset
  uint32_t fcoeControl = 0;
  uint32_t fcoeFilter = 0x4;
  uint32_t fcoeContext = 0xFF;
};

class QfeOffloads : public Model {
 public:
  QfeOffloads(Machine& machine, NicRegisters& registers, QfeOffloadsOptions options = {});

  uint64_t systemTime() const;
  void setSystemTime(uint64_t time);
  uint64_t increment() const;
  bool txLatched() const;
  unsigned rxLatched() const;  // the slots holding a stamp, as bits
  // A frame's timestamp: false when its direction's time sync is off or no
  // latch is free.
  bool stampTransmit(uint64_t stamp);
  bool stampReceive(uint64_t stamp);

 private:
  Machine& machine_;
  NicRegisters& registers_;
  uint32_t heldHigh_ = 0;
};

}  // namespace sim
