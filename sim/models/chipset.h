// The chipset's PCI functions and processor facts a platform scenario puts
// together: the host bridge's PCI Express window registers (0:0.0, 0x60 and
// 0x64), the LPC/eSPI bridge (0:31.0) with the chipset's device id, the SPI
// function (0:31.5) with its register BAR and the SPI controller with its
// flash behind it, the integrated GbE function
// (0:25.0) with its register block, integrated graphics (0:2.0), the path
// server chipsets find their SPI base through (0:8.2 naming a bus whose
// 29.1 holds the window base), a wireless card, and CPUID leaves 0 and 1.
#pragma once

#include <cstdint>
#include <optional>

#include "sim/machine.h"
#include "sim/models/spi_controller.h"

namespace sim {

struct WirelessCard {
  uint16_t deviceId = 0;
  uint8_t bus = 3;            // device 0 function 0 of this bus
  bool businessClass = true;  // bit 12 of the subsystem id clear
};

struct ChipsetOptions {
  uint16_t lpcDeviceId = 0;
  uint8_t lpcRevision = 0;
  // 0:31.0 offset 0xF8; byte 2 at 0x40 or above marks a re-key capable part.
  uint32_t lpcDwordF8 = 0;
  // 0:0.0 offset 0x60: window base | size field << 1 | enable; 0x64: high dword.
  uint32_t windowLow = 0xE0000001;
  uint32_t windowHigh = 0;
  // 0:31.5's BAR 0; nullopt: no SPI function (and no SPI controller).
  std::optional<uint32_t> spiBar = 0xFE010000;
  // The SPI controller at that BAR and its flash.
  SpiControllerOptions spi;
  // 0:25.0's register block (BAR 1) and its first register; nullopt: no GbE.
  std::optional<uint32_t> gbeRegisters = 0xFE100000;
  uint32_t gbeFirstRegister = 0x58100248;
  bool graphics = true;
  // Server chipsets: 0:8.2 names this bus, whose 29.1 gives the window base.
  std::optional<uint8_t> serverBus;
  uint32_t serverWindow = 0xE0000001;
  uint32_t highestCpuidLeaf = 0x16;
  uint32_t processorSignature = 0x000A0671;  // CPUID leaf 1 EAX
  std::optional<WirelessCard> wireless;
};

// Adds what the options name; the host bridge is the one the scenario
// already has at 0:0.0, else a new one.
void addChipset(Machine& machine, const ChipsetOptions& options);

}  // namespace sim
