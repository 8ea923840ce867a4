/*
 * Fills a machine's PCI configuration space and CPUID leaves from one set of options. Optional
 * functions are added only when their option is set, and BARs are paired with the RAM or
 * controller that answers at the same address.
 */
#include "sim/models/chipset.h"

#include "tools/common/platform_ids.h"

namespace sim {

namespace {

constexpr uint16_t kVendor = kPlatformPciVendorId;
// Device ids of our own choosing for the chipset's other functions.
constexpr uint16_t kHostBridgeDevice = 0x3E00;
constexpr uint16_t kSpiDevice = 0x3E31;
constexpr uint16_t kGbeDevice = 0x3E19;
constexpr uint16_t kGraphicsDevice = 0x3E92;
constexpr uint16_t kServerUtilityDevice = 0x3E82;
constexpr uint16_t kServerWindowDevice = 0x3E9D;
constexpr uint32_t kConsumerCardBit = 1u << 28;

}  // namespace

void addChipset(Machine& m, const ChipsetOptions& o) {
  // A bridge the scenario already added keeps its identity, but its window registers are still
  // overwritten.
  PciFunction* host = m.pci({0, 0, 0, 0});
  if (host == nullptr) {
    host = &m.addPci({0, 0, 0, 0}, kVendor, kHostBridgeDevice);
    host->set32(0x08, 0x06000000);
  }
  host->set32(0x60, o.windowLow);
  host->set32(0x64, o.windowHigh);

  PciFunction& lpc = m.addPci({0, 0, 31, 0}, kVendor, o.lpcDeviceId);
  // The class code fills the upper three bytes and the revision the lowest.
  lpc.set32(0x08, 0x06010000 | o.lpcRevision);  // ISA bridge
  lpc.set32(0xF8, o.lpcDwordF8);
  if (o.spiBar) {
    PciFunction& spi = m.addPci({0, 0, 31, 5}, kVendor, kSpiDevice);
    spi.set32(0x08, 0x0C800000);  // serial bus controller
    spi.setMemoryBar(0, *o.spiBar, 0x1000);
    addSpiController(m, *o.spiBar, o.spi);
  }
  if (o.gbeRegisters) {
    PciFunction& gbe = m.addPci({0, 0, 25, 0}, kVendor, kGbeDevice);
    gbe.set32(0x08, 0x02000000);
    gbe.setMemoryBar(1, *o.gbeRegisters, 0x1000);
    // The register block is plain RAM, so it simply holds what was last written. The default first
    // register is stored as 48 02 10 58.
    uint8_t* registers = m.memory().addRam(*o.gbeRegisters, 0x1000);
    for (unsigned i = 0; i < 4; ++i) registers[i] = static_cast<uint8_t>(o.gbeFirstRegister >> (8 * i));
  }
  if (o.graphics) m.addPci({0, 0, 2, 0}, kVendor, kGraphicsDevice).set32(0x08, 0x03000000);
  if (o.serverBus) {
    // The bus number sits in bits 8 to 15: bus 0x10 is stored as 0x1000.
    m.addPci({0, 0, 8, 2}, kVendor, kServerUtilityDevice).set32(0xCC, static_cast<uint32_t>(*o.serverBus) << 8);
    m.addPci({0, *o.serverBus, 29, 1}, kVendor, kServerWindowDevice).set32(0xC0, o.serverWindow);
  }
  if (o.wireless) {
    PciFunction& card = m.addPci({0, o.wireless->bus, 0, 0}, kVendor, o.wireless->deviceId);
    card.set32(0x08, 0x02800000);  // network controller, other
    uint32_t subsystem = static_cast<uint32_t>(0x0010) << 16 | kVendor;
    // Bit 28 of the dword is bit 12 of the subsystem id in its upper half, turning 0x0010 into
    // 0x1010.
    if (!o.wireless->businessClass) subsystem |= kConsumerCardBit;
    card.set32(0x2C, subsystem);
  }
  m.setCpuid(0, 0, {o.highestCpuidLeaf, 0, 0, 0});
  m.setCpuid(1, 0, {o.processorSignature, 0, 0, 0});
}

}  // namespace sim
