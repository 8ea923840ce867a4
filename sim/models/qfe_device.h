// The 40-gigabit controller's device frame: the registers of BAR 0 that the
// module's bring-up, configuration and resets use (queue range, port,
// function count, multi-function mode, LED pins, filter control, the flash
// window's BAR control), and its resets. A global or core reset (0xB8190)
// shows in bits 0-1 of 0xB8188 while it runs and, when over, has cleared
// every admin queue, the host memory cache's SDs and the filter control,
// and sets the core-reset-done bit of 0xB6008; a function reset (bit 0 of
// 0x92400, which reads set while it runs) clears the function's own admin
// queue and SDs. Either can be made never to finish.
#pragma once

#include <cstdint>

#include "sim/machine.h"
#include "sim/models/nic_registers.h"
#include "sim/models/qfe_admin_queue.h"
#include "sim/models/qfe_hmc.h"

namespace sim {

inline constexpr uint32_t kQfeResetTrigger = 0xB8190;
inline constexpr uint32_t kQfeResetStatus = 0xB8188;
inline constexpr uint32_t kQfeResetControl = 0xB8180;
inline constexpr uint32_t kQfeFunctionReset = 0x92400;
inline constexpr uint32_t kQfeNvmUld = 0xB6008;
inline constexpr uint32_t kQfeQueueAllocation = 0x1C0400;
inline constexpr uint32_t kQfePort = 0x1C0480;
inline constexpr uint32_t kQfeFunctionCount = 0x1C0AB4;
inline constexpr uint32_t kQfeMfpControl = 0xBE4C0;
inline constexpr uint32_t kQfeFilterControl = 0x1C0AC0;
inline constexpr uint32_t kQfeBarControl = 0xBE484;
inline constexpr uint32_t kQfeLedPins = 0x88100;
inline constexpr uint32_t kQfeCoreResetDone = 1u << 3;

struct QfeDeviceOptions {
  uint32_t functions = 2;  // 0x1C0AB4 bits 0-4
  bool flex10 = false;     // 0xBE4C0 bit 1
  uint16_t firstQueue = 0;
  uint16_t lastQueue = 63;
  uint32_t port = 0;
  // The flash window present (bit 3) at BAR 0 + 8 MB (bits 4-5 = 1), of
  // 64 KB << 5 (bits 6-8): 2 MiB.
  uint32_t barControl = 1u << 3 | 1u << 4 | 5u << 6;
  uint64_t resetTime = 20 * kMillisecond;
  bool resetStuck = false;
  uint64_t functionResetTime = 1 * kMillisecond;
  bool functionResetStuck = false;
};

class QfeDevice : public Model {
 public:
  QfeDevice(Machine& machine, NicRegisters& registers, AdminQueueFirmware& firmware, HmcRegisters& hmc,
            QfeDeviceOptions options = {});

  unsigned globalResets = 0;
  unsigned coreResets = 0;
  unsigned functionResets = 0;
  QfeDeviceOptions options;

 private:
  void trigger(uint32_t value);
  void functionReset(uint32_t value);

  Machine& machine_;
  NicRegisters& registers_;
  AdminQueueFirmware& firmware_;
  HmcRegisters& hmc_;
  bool functionResetRunning_ = false;
};

}  // namespace sim
