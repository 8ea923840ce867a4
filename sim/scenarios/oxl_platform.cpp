// The parts of a platform the adapter library reaches: the helper driver
// installed (not loaded), a PCI Express hierarchy with a hot-plug slot
// holding a dual-function card whose ports have network interfaces, the
// memory-mapped configuration window, DMA memory and the firmware tables in
// low memory.
#include "sim/models/firmware_tables.h"
#include "sim/models/net_interfaces.h"
#include "sim/models/oxl_driver.h"
#include "sim/models/pcie.h"
#include "sim/scenarios/builders.h"
#include "tools/common/platform_ids.h"

namespace sim {

namespace {

// Values of our own choosing for the simulated platform.
constexpr uint16_t kPlatformVendor = kPlatformPciVendorId;
constexpr uint16_t kHostBridgeDevice = 0x3E00;
constexpr uint16_t kRootPortDevice = 0x3E10;
constexpr uint16_t kCardDevice = 0x7A01;
constexpr PciAddress kHostBridge{0, 0, 0x00, 0};
constexpr PciAddress kRootPort{0, 0, 0x1C, 0};
constexpr PciAddress kCardPort0{0, 1, 0x00, 0};
constexpr PciAddress kCardPort1{0, 1, 0x00, 1};
constexpr unsigned kSlotNumber = 3;
constexpr uint64_t kConfigWindow = 0xE0000000;
constexpr uint64_t kConfigWindowSize = 0x10000000;
constexpr uint64_t kCardRegisters = 0xF7000000;
constexpr uint64_t kDmaPool = 0x10000000;
constexpr uint64_t kDmaPoolSize = 16 << 20;
constexpr uint64_t kIrqRoutingTable = 0xFDF00;
constexpr uint64_t kSmbiosEntry = 0xF0000;
constexpr uint64_t kSmbiosTable = 0xF1000;
constexpr uint64_t kRsdp = 0xF0100;
constexpr uint64_t kRsdt = 0xF2000;
constexpr uint64_t kMcfg = 0xF2100;
constexpr uint64_t kAsf = 0xF2200;

void addCard(Machine& m, PciAddress address, uint64_t registers) {
  PciFunction& f = m.addPci(address, kPlatformVendor, kCardDevice);
  f.set32(0x08, 0x02000001);  // network controller, revision 1
  f.set32(0x2C, static_cast<uint32_t>(kCardDevice) << 16 | kPlatformVendor);
  f.setMemoryBar(0, registers, 0x20000, true);
  f.set8(0x3C, 11);
  f.set8(0x3D, 1);
  makeMultiFunction(f);
  m.own(std::make_shared<PcieCapability>(f, 0x40, PcieCapability::kEndpoint, 2));
}

}  // namespace

void addOxlPlatform(Machine& m) {
  addOxlDriver(m);

  PciFunction& host = m.addPci(kHostBridge, kPlatformVendor, kHostBridgeDevice);
  host.set32(0x08, 0x06000000);
  PciFunction& port = m.addPci(kRootPort, kPlatformVendor, kRootPortDevice);
  makeBridgeHeader(port, 0, 1, 1);
  PcieCapability& portCap = m.own(std::make_shared<PcieCapability>(port, 0x40, PcieCapability::kRootPort, 1));
  SlotOptions slot;
  slot.slotNumber = kSlotNumber;
  HotPlugSlot& hotPlug = m.own(std::make_shared<HotPlugSlot>(m, portCap, slot));
  addCard(m, kCardPort0, kCardRegisters);
  addCard(m, kCardPort1, kCardRegisters + 0x20000);
  hotPlug.plug({kCardPort0, kCardPort1});
  // The card's ports have their OS driver's interfaces, beside the loopback.
  NetworkInterfaces& interfaces = addNetworkInterfaces(m);
  interfaces.add({"lo", "", true, IFF_UP | IFF_LOOPBACK | IFF_RUNNING});
  interfaces.add({"enp1s0f0", kCardPort0.name()});
  interfaces.add({"enp1s0f1", kCardPort1.name()});
  m.memory().addDevice(kConfigWindow, kConfigWindowSize, std::make_shared<PciConfigWindow>(m));
  m.memory().addDmaPool(kDmaPool, kDmaPoolSize);

  FirmwareTables tables(m.memory());
  tables.irqRoutingTable(kIrqRoutingTable, 4);
  tables.smbios(kSmbiosEntry, kSmbiosTable, {127, 4, 0xFF, 0xFE, 0, 0});
  tables.mcfg(kMcfg, kConfigWindow);
  tables.acpiTable(kAsf, "ASF!", std::vector<uint8_t>(16, 0));
  tables.rsdt(kRsdt, {kMcfg, kAsf});
  tables.rsdp(kRsdp, kRsdt);
}

void modNoOxlDriver(Machine& m) {
  if (OxlDriver* driver = m.find<OxlDriver>()) m.files().remove(driver->modulePath());
}

}  // namespace sim
