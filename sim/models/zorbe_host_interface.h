// The 10-gigabit family's host interface: the command RAM of the kit
// (host_command_ram.h) at 0x15800, 1792 bytes below its control register at
// 0x15F00, and the management firmware's answer to the driver-version
// command 0xDD: its header with no data and status 1. A driver-version
// command with another length, or whose nine bytes do not sum to 0, is a
// violation and answered with status 0.
#pragma once

#include <cstdint>

#include "sim/machine.h"
#include "sim/models/host_command_ram.h"
#include "sim/models/nic_registers.h"

namespace sim {

inline constexpr uint32_t kZorbeHostRam = 0x15800;
inline constexpr uint32_t kZorbeHostRamBytes = 1792;
inline constexpr uint32_t kZorbeHicr = 0x15F00;
inline constexpr uint8_t kZorbeDriverVersionCommand = 0xDD;

// The RAM and its firmware on the adapter's registers; the machine keeps it.
HostCommandRam& addZorbeHostInterface(Machine& machine, NicRegisters& registers);

}  // namespace sim
