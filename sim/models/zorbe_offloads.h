// The 10-gigabit family's offload registers: the IEEE 1588 system timer
// (a time that advances by the increment every period of 16-ns ticks while
// the auxiliary control does not stop it; reading the low half latches the
// high half) with the transmit and receive timestamps the hardware latches
// for a time-sync packet and a read of their high half releases; and as
// plain registers the Ethernet-type, 5-tuple and FCoE filters, the RSS
// table (four times as long on the fourth generation) and key, the DCB,
// CM-tag and header-insertion controls, wake-up filters and their
// write-one-to-clear status, the interrupt masks and throttles and the
// mailbox interrupt causes. The function's extended configuration dword 91
// (the SR-IOV VF counts) reports 64 VFs.
#pragma once

#include <cstdint>

#include "sim/machine.h"
#include "sim/models/nic_registers.h"
#include "sim/pci.h"

namespace sim {

inline constexpr uint32_t kZorbeTxStampControl = 0x08C00;
inline constexpr uint32_t kZorbeTxStampLow = 0x08C04;
inline constexpr uint32_t kZorbeTxStampHigh = 0x08C08;
inline constexpr uint32_t kZorbeSystemTimeLow = 0x08C0C;
inline constexpr uint32_t kZorbeSystemTimeHigh = 0x08C10;
inline constexpr uint32_t kZorbeTimeIncrement = 0x08C14;
inline constexpr uint32_t kZorbeTimeAdjustLow = 0x08C18;
inline constexpr uint32_t kZorbeTimeAdjustHigh = 0x08C1C;
inline constexpr uint32_t kZorbeTimeAuxControl = 0x08C20;
inline constexpr uint32_t kZorbeRxStampControl = 0x05188;
inline constexpr uint32_t kZorbeRxStampLow = 0x051E8;
inline constexpr uint32_t kZorbeRxStampHigh = 0x051A4;
inline constexpr uint32_t kZorbeRxSequenceId = 0x051A8;
inline constexpr uint32_t kZorbeStampValid = 0x1;
inline constexpr uint32_t kZorbeStampEnable = 0x10;
inline constexpr uint32_t kZorbeTimerStopped = 0x80000000;
inline constexpr uint32_t kZorbeWakeUpControl = 0x05808;
inline constexpr uint32_t kZorbeWakeUpStatus = 0x05810;
inline constexpr uint32_t kZorbeMailboxCause = 0x00710;
inline constexpr uint32_t kZorbeSriovVfCounts = 0x16C;
inline constexpr uint16_t kZorbeTotalVfs = 64;

class ZorbeTimesync : public Model {
 public:
  ZorbeTimesync(Machine& machine, NicRegisters& registers);

  // The timer's time now.
  uint64_t systemTime() const;
  // A time-sync packet sent (received): with that direction's stamping
  // enabled and nothing latched, the time and (receive) its sequence id are
  // latched and the valid bit set. Whether a stamp was latched.
  bool stampTransmit();
  bool stampReceive(uint16_t sequenceId);

 private:
  // Brings the stored time up to now under the settings in force.
  void advance();
  uint64_t tickNs() const;
  uint64_t increment() const;

  Machine& machine_;
  NicRegisters& registers_;
  uint64_t time_ = 0;    // at anchor_
  uint64_t anchor_ = 0;  // virtual ns
  uint32_t incrementRegister_ = 0;
  bool stopped_ = false;
  uint32_t latchedHigh_ = 0;
};

// The offload registers on `registers` (the RSS table's upper part on
// `qxd` only), dword 91 of `function`; the machine keeps the timer.
ZorbeTimesync& addZorbeOffloads(Machine& machine, NicRegisters& registers, PciFunction& function, bool qxd);

}  // namespace sim
