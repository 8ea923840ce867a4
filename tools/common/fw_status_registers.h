// The six firmware status registers: where they lie in the configuration
// space of the host-interface function (0000:00:16.0) and in the SMBIOS
// record, and the fields both programs read.
#pragma once

#include <cstdint>

#include "tools/common/wire.h"

constexpr unsigned FW_STATUS_REGISTER_COUNT = 6;

// Configuration offsets of registers 1 to 6 (index 0 is register 1).
constexpr uint16_t FwStatusRegisterOffsets[FW_STATUS_REGISTER_COUNT] = {0x40, 0x48, 0x60, 0x64, 0x68, 0x6C};

// The host-interface function on the PCI bus.
constexpr uint8_t FW_STATUS_PCI_BUS = 0;
constexpr uint8_t FW_STATUS_PCI_DEVICE = 22;
constexpr uint8_t FW_STATUS_PCI_FUNCTION = 0;

// Size of the SMBIOS record that carries the same six registers in order.
constexpr unsigned FW_STATUS_SMBIOS_RECORD_SIZE = 24;

struct FwStatus1 {
  uint32_t raw;
  constexpr uint32_t currentState() const { return Bits(raw, 0, 3); }
  constexpr uint32_t manufacturingMode() const { return Bits(raw, 4, 4); }
  constexpr uint32_t partitionTableInvalid() const { return Bits(raw, 5, 5); }
  constexpr uint32_t operationalState() const { return Bits(raw, 6, 8); }
  constexpr uint32_t initComplete() const { return Bits(raw, 9, 9); }
  constexpr uint32_t bringUpLoadFailure() const { return Bits(raw, 10, 10); }
  constexpr uint32_t errorCode() const { return Bits(raw, 12, 15); }
  constexpr uint32_t operationMode() const { return Bits(raw, 16, 19); }
  constexpr uint32_t powerSource() const { return Bits(raw, 28, 29); }  // 1 AC, 2 DC
};

struct FwStatus2 {
  uint32_t raw;
  constexpr uint32_t recoveryAlive() const { return Bits(raw, 0, 0); }  // looked at in the recovery state
  constexpr uint32_t iccState() const { return Bits(raw, 1, 2); }
  constexpr uint32_t fileSystemCorrupted() const { return Bits(raw, 6, 6); }
  constexpr uint32_t phaseStatus() const { return Bits(raw, 16, 23); }
  constexpr uint32_t updatePercent() const { return Bits(raw, 16, 22); }  // while phase() is 7; 127 marks the end
  constexpr uint32_t phase() const { return Bits(raw, 28, 31); }
};

struct FwStatus3 {
  uint32_t raw;
  constexpr uint32_t fpfSource() const { return Bits(raw, 4, 6); }  // 3: the FPF state is in register 4
};

struct FwStatus4 {
  uint32_t raw;
  constexpr uint32_t spiFlashLog() const { return Bits(raw, 2, 2); }
  constexpr uint32_t fpfState() const { return Bits(raw, 21, 24); }
};

struct FwStatus6 {
  uint32_t raw;
  constexpr uint32_t fpfConfigStatus() const { return Bits(raw, 30, 31); }
};

constexpr uint32_t FW_STATUS_PHASE_UPDATE = 7;
constexpr uint32_t FW_STATUS_UPDATE_END = 127;
