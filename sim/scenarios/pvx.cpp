// The queue-pair 10-gigabit family: its own vendor id and a 4 KiB register
// BAR per port, both ports on one controller.
#include "sim/scenarios/pvx.h"

#include <memory>

#include "oxl/adapters/module4/pvx_device_ids.h"

namespace sim {

namespace {

// Indexed in the order FW, SW, MA, RO, FN, which must stay the order of the starts and sections
// arrays in pvxEepromWords.
constexpr uint16_t kSignatures[5] = {0x5746, 0x5753, 0x414D, 0x4F52, 0x464E};
// Span of the SW section covered by its checksum, with the sum in the last word. It equals the
// default 16 units of 4 words and does not follow the units a declaration gives.
constexpr uint32_t kSwWords = 64;

// Further copies go in the high byte and units in the low byte, so 16 units with no further copy
// give 0x0010.
uint16_t header(PvxSection s) { return static_cast<uint16_t>(s.extraCopies << 8 | s.units); }
uint16_t words(PvxSection s) { return static_cast<uint16_t>(4 * s.units); }

}  // namespace

AdapterOptions pvxAdapter(uint16_t deviceId) {
  AdapterOptions o;
  o.vendorId = OXL_PVX_VENDOR_ID;
  o.deviceId = deviceId != 0 ? deviceId : PVX_DEVICE_IDS[0];
  o.registerSize = 4 << 10;
  return o;
}

// With the default image n is 3, so FW starts at 13, SW at 13 + 16 = 29, MA at 29 + 64 = 93 and RO
// at 93 + 16 = 109. FN follows at 109 + 16 + 16 + 64 + 16 = 221.
PvxSectionStarts pvxSectionStarts(const PvxEepromImage& image) {
  PvxSectionStarts s;
  uint16_t n = image.word0 & 0x7F;
  // Word 0 of 0x83 doubles n from 3 to 6 and moves the FW start from 13 to 25.
  if ((image.word0 & 0x80) != 0) n = static_cast<uint16_t>(2 * n);
  s.fw = static_cast<uint16_t>(4 * n + 1);
  s.sw = static_cast<uint16_t>(s.fw + words(image.fw) * (image.fw.extraCopies + 1));
  s.ma = static_cast<uint16_t>(s.sw + words(image.sw) * (image.sw.extraCopies + 1));
  s.ro = static_cast<uint16_t>(s.ma + words(image.ma) * (image.ma.extraCopies + 1));
  s.fn = static_cast<uint16_t>(s.ro + words(image.ro) + words(image.fw) + words(image.sw) + words(image.ma));
  return s;
}

std::vector<uint16_t> pvxEepromWords(const PvxEepromImage& image) {
  std::vector<uint16_t> w(kPvxEepromWords, 0);
  w[0] = image.word0;
  const PvxSectionStarts s = pvxSectionStarts(image);
  const uint16_t starts[5] = {s.fw, s.sw, s.ma, s.ro, s.fn};
  const PvxSection sections[5] = {image.fw, image.sw, image.ma, image.ro, image.fn};
  for (int i = 0; i < 5; ++i) {
    // The start word itself is not written here. A section whose signature word would lie past the
    // image is left out whole, header included.
    if (starts[i] + 2u >= w.size()) continue;
    w[starts[i] + 1u] = header(sections[i]);
    if (image.sign) w[starts[i] + 2u] = kSignatures[i];
  }
  const uint32_t sw = s.sw;
  // The fields below use fixed offsets from the SW start, so without room for all 64 words none of
  // them is written.
  if (sw + kSwWords > w.size()) return w;
  // Each word takes the earlier byte as its high half: 02:1A:B6:40:00:10 becomes 0x021A, 0xB640,
  // 0x0010.
  for (uint32_t i = 0; i < 3; ++i) w[sw + 5 + i] = static_cast<uint16_t>(image.mac[2 * i] << 8 | image.mac[2 * i + 1]);
  w[sw + 12] = static_cast<uint16_t>(image.phyType[0] << 8 | image.phyType[1]);
  w[sw + 13] = static_cast<uint16_t>(image.phyType[2] << 8 | image.phyType[3]);
  w[sw + 56] = static_cast<uint16_t>(image.phyAddress[0] << 8 | image.phyAddress[1]);
  w[sw + 57] = static_cast<uint16_t>(image.phyAddress[2] << 8 | image.phyAddress[3]);
  // Sums the first 63 words, header and signature among them, so this must come after every other
  // write to the section.
  uint16_t sum = 0;
  for (uint32_t i = 0; i < kSwWords - 1; ++i) sum = static_cast<uint16_t>(sum + w[sw + i]);
  w[sw + kSwWords - 1] = sum;
  return w;
}

std::vector<uint8_t> pvxFlashPattern() {
  std::vector<uint8_t> bytes(kPvxFlashSize);
  // The i >> 8 term makes successive 256-byte blocks differ: byte 0 is 0 and byte 256 is 1.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  return bytes;
}

uint8_t pvxPhyType(PvxPhyKind kind) {
  switch (kind) {
    case PvxPhyKind::kCx4:
      return 1;
    case PvxPhyKind::kFirmware10G:
      return 4;
    case PvxPhyKind::kHolviKr:
      return 9;
    case PvxPhyKind::kGigabit:
      return 2;
  }
  return 0;
}

PvxBoard addPvxBoard(Machine& machine, const PvxScenario& scenario) {
  PvxEepromImage image = scenario.eeprom;
  // Changes a copy, so the type bytes follow scenario.phy whatever the declaration held, while its
  // PHY addresses are kept.
  image.phyType[0] = image.phyType[1] = pvxPhyType(scenario.phy);
  PvxControllerOptions options;
  if (!scenario.blank) {
    options.eeprom = pvxEepromWords(image);
    options.flash = pvxFlashPattern();
  }
  options.resetStatus = scenario.resetStatus;
  PvxBoard board;
  // The machine owns the models and the board only points at them. The controller comes first
  // because the queue firmware is built on it.
  board.controller = &machine.own(std::make_shared<PvxController>(machine, options));
  board.firmware = &machine.own(std::make_shared<PvxQueueFirmware>(machine, *board.controller));
  for (uint8_t port = 0; port < 2; ++port) {
    AdapterOptions o = pvxAdapter(scenario.deviceId);
    o.subsystemId = scenario.subsystemId;
    o.bus = scenario.bus;
    o.function = port;
    board.ports[port] = addAdapterFunction(machine, o);
    board.controller->attach(*board.ports[port].registers, port);
    board.firmware->attach(*board.ports[port].registers, port);
    board.controller->setLink(port, scenario.link);
    const uint8_t address = image.phyAddress[port];
    // The last branch serves both kFirmware10G and kHolviKr.
    if (scenario.phy == PvxPhyKind::kGigabit)
      board.phys[port] = &board.controller->phys().add(address, phyOptions(PhyKind::kPlain, 0x01410CC0));
    else if (scenario.phy == PvxPhyKind::kCx4)
      board.phys[port] = &board.controller->phys().add(address, phyOptions(PhyKind::kClause45, 0x01430C00));
    else
      board.phys[port] = &board.controller->addFirmwarePhy(address, scenario.firmware);
  }
  return board;
}

}  // namespace sim
