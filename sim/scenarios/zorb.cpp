// The first 10-gigabit family: a 128 KiB register BAR, the flash BAR and
// an I/O BAR with the port window.
#include "sim/scenarios/zorb.h"

#include <memory>

#include "oxl/adapters/module2/zorb/zorb_device_ids.h"

namespace sim {

namespace {

// Builds a simulated adapter from its declaration: addZorbAdapter creates the PCI function first,
// then fills in the EEPROM image and attaches the MAC model to that function's registers. Fields
// left at 0 in the declaration take the ids of the function, so the image and the function agree
// by default.
constexpr uint16_t kPortsBase = 0xC000;
constexpr uint8_t kFlashManufacturer = 0xBF;
constexpr uint8_t kFlashDevice = 0xD7;

// Ports of their own for each bus and function.
uint16_t portsFor(uint8_t bus, uint8_t function) {
  // Each bus takes 0x40 ports and each function 0x20 of them: bus 0x11, function 1 gets 0xC060.
  // Only the low four bits of the bus count.
  return static_cast<uint16_t>(kPortsBase + (bus & 0x0F) * 0x40 + (function & 1) * 0x20);
}

}  // namespace

AdapterOptions zorbAdapter(uint16_t deviceId) {
  AdapterOptions o;
  o.deviceId = deviceId != 0 ? deviceId : ZORB_DEVICE_IDS[0];
  o.registerSize = 128 << 10;
  o.flashSize = kZorbFlashBarBytes;
  o.ioBase = portsFor(o.bus, o.function);
  return o;
}

std::vector<uint16_t> zorbEepromWords(const ZorbEepromImage& image) {
  std::vector<uint16_t> words(kZorbEepromWords, 0);
  // Low byte first: 02 00 5A 0B 00 01 becomes 0x0002, 0x0B5A, 0x0100.
  for (size_t i = 0; i < 3; ++i) words[i] = static_cast<uint16_t>(image.mac[2 * i] | image.mac[2 * i + 1] << 8);
  words[3] = image.compatibility;
  words[8] = static_cast<uint16_t>(image.pba);
  words[9] = static_cast<uint16_t>(image.pba >> 16);
  words[10] = image.initControl1;
  words[11] = image.subsystemId;
  words[12] = image.subvendorId;
  words[13] = image.deviceId;
  words[14] = image.vendorId;
  words[15] = static_cast<uint16_t>((image.flashWindow & 3) << 9);
  uint16_t sum = 0;
  // Stops before the last word, which holds the checksum itself.
  for (size_t i = 0; i + 1 < words.size(); ++i) sum = static_cast<uint16_t>(sum + words[i]);
  // Makes all 64 words add up to 0xBABA modulo 0x10000; a bad checksum is off by exactly one.
  words[63] = static_cast<uint16_t>(kZorbChecksumSum - sum + (image.goodChecksum ? 0 : 1));
  return words;
}

ParallelFlashPart zorbFlashPart() {
  ParallelFlashPart part;
  part.manufacturer = kFlashManufacturer;
  part.device = kFlashDevice;
  part.size = kZorbFlashBarBytes;
  return part;
}

ZorbParts addZorbAdapter(Machine& machine, const ZorbAdapterDeclaration& d) {
  AdapterOptions o = zorbAdapter(d.deviceId);
  o.bus = d.bus;
  o.function = d.function;
  o.ioBase = portsFor(d.bus, d.function);
  // Must precede addAdapterFunction, which takes the BAR sizes from these options.
  if (!d.flash) o.flashSize = 0;
  ZorbParts parts;
  parts.function = addAdapterFunction(machine, o);
  ZorbEepromImage eeprom = d.eeprom;
  // Ids are filled in before the words are built, so the checksum covers them.
  if (eeprom.deviceId == 0) eeprom.deviceId = o.deviceId;
  if (eeprom.vendorId == 0) eeprom.vendorId = o.vendorId;
  if (eeprom.subvendorId == 0) eeprom.subvendorId = o.vendorId;
  ZorbAdapterOptions model;
  model.eeprom = zorbEepromWords(eeprom);
  model.eepromWriteNs = d.eepromWriteNs;
  model.status = d.status;
  model.link = d.link;
  model.opticsVendor = d.opticsVendor;
  if (d.flash) {
    model.flash = d.flashPart;
    model.flashBase = parts.function.flashBase;
    model.flashBarSize = o.flashSize;
  }
  // The machine takes the shared pointer; parts.model is only a plain pointer to the same object.
  parts.model = &machine.own(std::make_shared<ZorbAdapter>(machine, *parts.function.registers, model));
  return parts;
}

}  // namespace sim
