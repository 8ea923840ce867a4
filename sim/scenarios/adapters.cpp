/*
 * Builds one simulated network-adapter function on a Machine and returns handles to its parts. The
 * root port and the function's header come first, then its capabilities and BARs, with one running
 * index numbering the BARs in the order they are added. The register file has to exist before the
 * I/O BAR and the configuration window, because both are handed a reference to it. The models
 * belong to the machine, so the pointers in the returned AdapterFunction are plain views that must
 * not outlive it.
 */
#include "sim/scenarios/adapters.h"

#include <memory>

namespace sim {

namespace {

constexpr uint16_t kRootPortDevice = 0x3E10;
constexpr uint64_t kSlotsBase = 0x80000000;
constexpr uint64_t kSlotSize = 64ull << 20;
// The MSI-X BAR starts 32 MiB into the slot and flash 33 MiB in, which leaves 1 MiB for MSI-X and
// 31 MiB for flash before the next 64 MiB slot.
constexpr uint64_t kFlashAt = 0x02100000;  // after a register BAR of up to 32 MiB and the MSI-X BAR
constexpr uint64_t kMsixAt = 0x02000000;
constexpr uint8_t kRootPortPcieAt = 0x40;
constexpr uint8_t kMsixCapabilityId = 0x11;
constexpr uint32_t kMsixVectorBytes = 16;

void addRootPort(Machine& m, uint8_t device, uint8_t bus) {
  const PciAddress address{0, 0, device, 0};
  // A second function on the same bus lands here and shares the port already present. Whatever
  // sits at that address is kept as it is, so a bus that needs its own port needs a free device
  // number.
  if (m.pci(address) != nullptr) return;
  PciFunction& port = m.addPci(address, kPlatformPciVendorId, kRootPortDevice);
  makeBridgeHeader(port, 0, bus, bus);
  m.own(std::make_shared<PcieCapability>(port, kRootPortPcieAt, PcieCapability::kRootPort, 2));
}

// The table (16 bytes a vector, masked at reset) and the pending bits in
// the BAR's second half, which only the hardware sets.
NicRegisters& addMsixTable(Machine& m, PciFunction& f, int bar, uint64_t base, const AdapterOptions& o) {
  NicRegisters& table = addNicRegisters(m, base, o.msixSize);
  for (uint32_t v = 0; v < o.msixVectors; ++v) {
    table.defineArray(v * kMsixVectorBytes, 3);
    table.define(v * kMsixVectorBytes + 12, {0x1});
  }
  // With the default 0x4000 bytes the pending bits start at 0x2000, so the table has room for 512
  // vectors of 16 bytes. Pending bits take one dword per 32 vectors, rounded up: 10 vectors need
  // one, 33 need two.
  const uint32_t pending = static_cast<uint32_t>(o.msixSize / 2);
  table.defineArray(pending, (o.msixVectors + 31) / 32, {0, 0xFFFFFFFF});
  const uint8_t at = o.msixCapabilityAt;
  addCapability(f, at, kMsixCapabilityId);
  // The capability stores the vector count minus one, so 10 vectors are written as 9. A count of
  // zero would wrap to 0xFFFF, which is why the caller skips this function then.
  f.set16(at + 2, static_cast<uint16_t>(o.msixVectors - 1));
  f.set32(at + 4, static_cast<uint32_t>(bar));
  // The low three bits of each offset dword name the BAR, so the pending offset must be a multiple
  // of 8 for the OR to work.
  f.set32(at + 8, pending | static_cast<uint32_t>(bar));
  f.readOnly(at + 4, 8);
  return table;
}

}  // namespace

void setDmaPool(Machine& m, DmaPool pool) {
  if (pool.size != 0) m.memory().addDmaPool(pool.base, pool.size);
}

AdapterFunction addAdapterFunction(Machine& m, const AdapterOptions& o) {
  AdapterFunction a;
  // A PCI device number has five bits: bus 0x10 gives device 0x10, and bus 0x21 gives device 1.
  const uint8_t rootPort = o.rootPort != 0 ? o.rootPort : static_cast<uint8_t>(o.bus & 0x1F);
  addRootPort(m, rootPort, o.bus);
  PciFunction& f = m.addPci({0, o.bus, 0, o.function}, o.vendorId, o.deviceId);
  a.function = &f;
  f.set32(0x08, 0x02000000u | o.revision);  // network controller
  const uint16_t subVendor = o.subsystemVendorId != 0 ? o.subsystemVendorId : o.vendorId;
  const uint16_t subDevice = o.subsystemId != 0 ? o.subsystemId : o.deviceId;
  f.set32(0x2C, static_cast<uint32_t>(subDevice) << 16 | subVendor);
  f.set8(0x3C, 11);
  f.set8(0x3D, 1);
  if (o.function != 0) {
    // A scan finds the card's other functions only through function 0's header.
    makeMultiFunction(f);
    // Function 0 is marked only if it is already there, so add it before the card's other
    // functions.
    if (PciFunction* first = m.pci({0, o.bus, 0, 0})) makeMultiFunction(*first);
  }
  a.pcie = &m.own(std::make_shared<PcieCapability>(f, o.pcieCapabilityAt, PcieCapability::kEndpoint, 2));

  // Bus 0x11, function 1 gives slot 1 * 2 + 1 = 3, at 0x8C000000. Only the bus's low four bits and
  // the function's lowest bit count, so functions that agree in these need an explicit
  // registerBase.
  const uint64_t slot = kSlotsBase + (static_cast<uint64_t>(o.bus & 0x0F) * 2 + (o.function & 1)) * kSlotSize;
  a.registerBase = o.registerBase != 0 ? o.registerBase : slot;
  int bar = 0;
  f.setMemoryBar(bar, a.registerBase, o.registerSize, o.registers64);
  // A 64-bit BAR uses two BAR registers, so the next one is then BAR 2 instead of BAR 1.
  bar += o.registers64 ? 2 : 1;
  a.registers = &addNicRegisters(m, a.registerBase, o.registerSize);
  // Captures by reference so that bar++ moves the shared index. It is called on exactly one side
  // of the flash BAR, and an ioBase of 0 uses up no index.
  auto addIo = [&] {
    if (o.ioBase == 0) return;
    if (o.ioRegisters)
      a.ioRegisters = &addPortRegisters(m, f, bar++, o.ioBase, o.ioSize, *a.registers);
    else
      a.ports = &addPortWindow(m, f, bar++, o.ioBase, o.ioSize, *a.registers);
  };
  if (o.ioBeforeFlash) addIo();
  if (o.flashSize != 0) {
    a.flashBase = a.registerBase + kFlashAt;
    f.setMemoryBar(bar++, a.flashBase, o.flashSize);
  }
  if (!o.ioBeforeFlash) addIo();
  if (o.msixVectors != 0) {
    a.msixBase = a.registerBase + kMsixAt;
    f.setMemoryBar(bar, a.msixBase, o.msixSize);
    a.msix = &addMsixTable(m, f, bar, a.msixBase, o);
    ++bar;
  }
  if (o.configurationWindow)
    a.window = &m.own(std::make_shared<RegisterWindow>(m, f, *a.registers, kAdapterWindowAddress, kAdapterWindowData,
                                                       kAdapterWindowEnable));
  if (o.sriov) a.sriov = &m.own(std::make_shared<SriovCapability>(m, f, *o.sriov));
  setDmaPool(m, o.dma);
  return a;
}

}  // namespace sim
