// Builders for network-adapter functions: a function behind a root port of
// its own, with its register BAR (a register file of the family's size) and
// what else the family has: flash and MSI-X BARs, an I/O BAR with its port
// window, the configuration window, an SR-IOV capability; and the DMA pool
// the driver hands out. One file per family gives the family's shape;
// none of them is in the named scenarios.
#pragma once

#include <cstdint>
#include <optional>

#include "sim/machine.h"
#include "sim/models/nic_registers.h"
#include "sim/models/pcie.h"
#include "sim/models/port_window.h"
#include "sim/models/register_window.h"
#include "tools/common/platform_ids.h"

namespace sim {

// Where the driver's DMA memory lies; size 0 keeps the machine's pool.
struct DmaPool {
  uint64_t base = 0;
  uint64_t size = 0;
};
inline constexpr uint64_t kDmaAbove4GiB = 0x100000000ull;
inline constexpr uint64_t kLargeDmaPool = 64ull << 20;

struct AdapterOptions {
  uint16_t vendorId = kPlatformPciVendorId;
  uint16_t deviceId = 0;
  uint16_t subsystemVendorId = 0;  // 0: the vendor id
  uint16_t subsystemId = 0;        // 0: the device id
  uint8_t revision = 1;
  // The function is bus:00.function, behind the root port 00:rootPort.0,
  // which is added once per bus (0: the bus number's low five bits).
  uint8_t bus = 0x10;
  uint8_t function = 0;
  uint8_t rootPort = 0;
  // Register BAR; base 0 places the function's BARs in a 64 MiB slot of
  // its own below the configuration window (buses 0x10-0x1B, functions 0
  // and 1).
  uint64_t registerBase = 0;
  uint64_t registerSize = 128 << 10;
  bool registers64 = false;
  uint64_t flashSize = 0;    // a flash BAR after the registers (0: none)
  uint16_t ioBase = 0;       // an I/O BAR with the port window (0: none)
  uint16_t ioSize = 0x20;
  bool ioRegisters = false;    // the I/O BAR reaches the registers themselves, not the port window
  bool ioBeforeFlash = false;  // the I/O BAR is the one after the registers, the flash BAR follows it
  uint16_t msixVectors = 0;  // an MSI-X BAR and capability (0: none)
  uint64_t msixSize = 0x4000;
  // Where the PCI Express and MSI-X capabilities sit in configuration space.
  uint8_t pcieCapabilityAt = 0x40;
  uint8_t msixCapabilityAt = 0x70;
  // Register access through configuration dwords 0x98 (address, bit 31
  // enables) and 0x9C (data).
  bool configurationWindow = false;
  std::optional<SriovOptions> sriov;
  DmaPool dma;
};

struct AdapterFunction {
  PciFunction* function = nullptr;
  NicRegisters* registers = nullptr;
  PcieCapability* pcie = nullptr;
  uint64_t registerBase = 0;
  uint64_t flashBase = 0;  // a flash model is attached here by the test
  uint64_t msixBase = 0;
  NicRegisters* msix = nullptr;
  PortWindow* ports = nullptr;
  PortRegisters* ioRegisters = nullptr;
  RegisterWindow* window = nullptr;
  SriovCapability* sriov = nullptr;
};

// The configuration window's offsets and enable bit.
inline constexpr uint32_t kAdapterWindowAddress = 0x98;
inline constexpr uint32_t kAdapterWindowData = 0x9C;
inline constexpr uint32_t kAdapterWindowEnable = 0x80000000;

AdapterFunction addAdapterFunction(Machine& machine, const AdapterOptions& options);
// Moves the driver's DMA pool (new RAM; the old pool's memory stays).
void setDmaPool(Machine& machine, DmaPool pool);

// The families' shapes, each for one of its device ids (the family's
// first id when none is given).
AdapterOptions gxnAdapter(uint16_t deviceId = 0);    // gigabit
AdapterOptions fxnAdapter(uint16_t deviceId = 0);    // fast Ethernet
AdapterOptions zorbAdapter(uint16_t deviceId = 0);   // first 10-gigabit
AdapterOptions zorbeAdapter(uint16_t deviceId = 0);  // 10-gigabit
AdapterOptions pvxAdapter(uint16_t deviceId = 0);    // queue-pair 10-gigabit
AdapterOptions qfeAdapter(uint16_t deviceId = 0);    // 40-gigabit

}  // namespace sim
