// The fast-Ethernet family: its 32-byte control/status window in a 4 KiB
// memory BAR, and the adapters assembled on it.
#include "sim/scenarios/fxn.h"

#include "oxl/adapters/module1/fxn_device_ids.h"

namespace sim {

namespace {

constexpr uint16_t kPorts = 0xD000;
constexpr uint64_t kFlashBar = 0x10000;
constexpr uint16_t kFiberSubVendor = 0x0E11;
constexpr uint16_t kFiberSubDevice = 0xB0E1;
constexpr uint16_t kEepromChecksum = 0xBABA;

}  // namespace

AdapterOptions fxnAdapter(uint16_t deviceId) {
  AdapterOptions o;
  o.deviceId = deviceId != 0 ? deviceId : Global_FxnDeviceIds[0].DeviceId;
  o.registerSize = 4 << 10;
  return o;
}

// Words beyond the given ones stay 0xFFFF, and extra ones are cut off. The last word is always
// overwritten by the checksum, so words must be at least 1. With 64 words and nothing given, 63
// words of 0xFFFF sum to 0xFFC1 modulo 65536, and the last word becomes 0xBABA - 0xFFC1 = 0xBAF9.
std::vector<uint16_t> fxnEepromImage(unsigned words, const std::vector<uint16_t>& first) {
  std::vector<uint16_t> image(words, 0xFFFF);
  for (size_t i = 0; i < first.size() && i < image.size(); ++i) image[i] = first[i];
  uint16_t sum = 0;
  for (unsigned i = 0; i + 1 < words; ++i) sum = static_cast<uint16_t>(sum + image[i]);
  image[words - 1] = static_cast<uint16_t>(kEepromChecksum - sum);
  return image;
}

// Puts the I/O BAR at index 1 and a flash BAR, if there is one, at index 2. The other shapes build
// on this one and keep its bus and port base, so two adapters on one machine need different values
// for both.
FxnOptions fxnDiscrete(uint8_t revision) {
  FxnOptions o;
  o.function = fxnAdapter(FxnDeviceId(0, 0));
  o.function.revision = revision;
  o.function.ioBase = kPorts;
  o.function.ioRegisters = true;
  o.function.ioBeforeFlash = true;
  return o;
}

FxnOptions fxnChipset() {
  FxnOptions o = fxnDiscrete(0x10);
  o.function.deviceId = FxnDeviceId(5, 0);
  o.eepromWords = 256;
  return o;
}

// addFxnAdapter recognises the fiber card by this pair of subsystem ids and then puts the PHY at
// address 0; changing just one of them moves it to address 1.
FxnOptions fxnFiber() {
  FxnOptions o = fxnDiscrete(8);
  o.function.subsystemVendorId = kFiberSubVendor;
  o.function.subsystemId = kFiberSubDevice;
  return o;
}

FxnOptions fxnMiniPci() {
  FxnOptions o = fxnDiscrete(8);
  o.function.subsystemId = FXN_MINI_PCI_SUBSYSTEM_IDS[0];
  // The BAR size and the part below are set separately and both are needed: without a flash BAR,
  // addFxnAdapter fits no chip.
  o.function.flashSize = kFlashBar;
  ParallelFlashPart part;
  part.manufacturer = 0x1F;
  part.device = 0x03;
  part.size = 0x10000;
  o.flash = part;
  return o;
}

FxnOptions fxnDmaAbove4GiB(FxnOptions options) {
  options.function.dma = {kDmaAbove4GiB, kLargeDmaPool};
  return options;
}

FxnAdapter addFxnAdapter(Machine& machine, const FxnOptions& o) {
  FxnAdapter a;
  a.function = addAdapterFunction(machine, o.function);
  FxnMacOptions macOptions;
  // An id missing from the table counts as not discrete, and the null test has to come before Type
  // is read. Revision 7 of a type 0 device gets the 22-byte limit, while revision 8 keeps the
  // model's default.
  const bool discrete = OxlFindDeviceId(Global_FxnDeviceIds, o.function.deviceId) != nullptr &&
                        OxlFindDeviceId(Global_FxnDeviceIds, o.function.deviceId)->Type == 0;
  if (discrete && o.function.revision < 8) macOptions.maxConfigureBytes = 22;
  a.mac = &machine.own(std::make_shared<FxnMac>(machine, *a.function.registers, macOptions));

  // With eepromWords 0 a 64-word store is still built, as the image needs a last word for its
  // checksum; the part is then marked absent.
  const unsigned words = o.eepromWords != 0 ? o.eepromWords : 64;
  a.eeprom = std::make_shared<EepromStore>(machine, words, kSerialEepromWriteNs);
  const std::vector<uint16_t> image = fxnEepromImage(words, o.eeprom);
  a.eeprom->words = image;
  MicrowirePart part;
  // Six address bits reach 2^6 = 64 words and eight reach 256. Any count other than 64 gets eight.
  part.addressBits = words == 64 ? 6 : 8;
  part.present = o.eepromWords != 0;
  a.microwire = &machine.own(
      std::make_shared<MicrowireEeprom>(machine, *a.function.registers, FxnMac::eepromPins(), part, a.eeprom));

  a.bus = &machine.own(std::make_shared<PhyBus>(machine));
  const bool fiber = o.function.subsystemVendorId == kFiberSubVendor && o.function.subsystemId == kFiberSubDevice;
  const uint32_t id = o.phyId != 0 ? o.phyId : FXN_PHY_ID_PLAIN;
  a.phy = &a.bus->add(fiber ? 0 : 1, phyOptions(PhyKind::kPlain, id));
  addFxnPhyRegisters(*a.phy, o.integratedPhy, o.virrel);
  if (o.linkPartner) a.phy->connect();
  // The callback copies this pointer because a is a local that is returned by value; a reference
  // to it would dangle after the return.
  Phy* phy = a.phy;
  a.mac->phyReset = [phy] { phy->reset(); };
  a.mdi = &machine.own(std::make_shared<MdiCommand>(machine, *a.function.registers, *a.bus, kFastEthernetMdiLayout));

  // A flashBase of 0 means the function was built without a flash BAR, so there is no address to
  // map the chip at.
  if (o.flash && a.function.flashBase != 0) {
    auto chip = std::make_shared<ParallelFlashChip>(machine, *o.flash);
    FxnMac* mac = a.mac;
    chip->writeEnabled = [mac] { return mac->flashWritesEnabled(); };
    machine.memory().addDevice(a.function.flashBase, o.function.flashSize, chip);
    a.flash = chip.get();
  }
  return a;
}

}  // namespace sim
