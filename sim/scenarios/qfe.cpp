// The 40-gigabit family: a sparse 32 MiB 64-bit register BAR and a 32 KiB
// MSI-X BAR; the device models on the register file; a platform of two
// physical functions, a virtual function and a generic device of the block.
#include "sim/scenarios/qfe.h"

#include "oxl/adapters/module5/qfe_device_ids.h"

namespace sim {

namespace {

// Used for the MSI-X table and again for the reported capabilities, so both agree. At 16 bytes an
// entry, 129 vectors take 2064 bytes of the 0x8000-byte BAR.
constexpr uint16_t kMsixVectors = 129;
// The two physical functions share this bus; the virtual function and the generic device take the
// next two.
constexpr uint8_t kCardBus = 0x10;
constexpr uint16_t kQueuesPerFunction = 64;
constexpr uint32_t kQfePhyId = 0x5A400C10;  // our own
// This word holds the index of the first word of the 1024 that the checksum skips.
constexpr uint32_t kQfeAreaWord = 0x2F;
constexpr uint32_t kQfeChecksumWord = 0x3F;

}  // namespace

AdapterOptions qfeAdapter(uint16_t deviceId) {
  AdapterOptions o;
  o.deviceId = deviceId != 0 ? deviceId : kQfeCardDeviceId;
  o.registerSize = 32 << 20;
  o.registers64 = true;
  o.msixSize = 0x8000;
  o.msixVectors = kMsixVectors;
  return o;
}

// The function number also serves as the port number and selects the queue range, so functions of
// one card do not overlap.
QfeOptions qfeFunctionOptions(uint16_t deviceId, uint8_t bus, uint8_t function) {
  QfeOptions o;
  o.adapter = qfeAdapter(deviceId);
  o.adapter.bus = bus;
  o.adapter.function = function;
  o.device.port = function;
  // Function 0 gets queues 0 to 63 and function 1 gets 64 to 127; both ends are inclusive.
  o.device.firstQueue = static_cast<uint16_t>(function * kQueuesPerFunction);
  o.device.lastQueue = static_cast<uint16_t>(o.device.firstQueue + kQueuesPerFunction - 1);
  return o;
}

// What the firmware of a function reports: its queues, vectors and RSS, the
// device's functions, and a switch of MAC, PF and main VSI.
void describe(AdminQueueFirmware& firmware, const QfeDeviceOptions& device) {
  // The queue range is inclusive, hence the extra 1: 127 - 64 + 1 = 64.
  const uint32_t queues = device.lastQueue - device.firstQueue + 1u;
  firmware.functionCapabilities = {{1, 1},
                                   {64, 512, 7},
                                   {65, queues, 0, device.firstQueue},
                                   {66, queues, 0, device.firstQueue},
                                   {67, kMsixVectors},
                                   {99, 1, 0, device.port}};
  firmware.deviceCapabilities = {{1, 1}, {5, 3}, {97, 1, 0, 2}, {98, 1, 0, 4}};
  const auto seid = static_cast<uint16_t>(16 + device.port);
  // Port 1 gets seid 17 and VSI 513. The VSI number must match the one addQfeFunction gives the
  // LAN queues.
  const auto vsi = static_cast<uint16_t>(512 + device.port);
  firmware.switchElements = {{1, 2, 0, seid}, {2, seid, vsi, 2}, {19, vsi, seid, 0}};
  firmware.vsis[vsi] = AdminQueueFirmware::Vsi{static_cast<uint16_t>(device.port), 1, 383, {}};
}

// Builds the models in dependency order: the register file first, then the firmware and NVM, and
// later the models that take references to these. The machine owns each one, and the returned
// struct holds plain pointers into it.
QfeFunction addQfeFunction(Machine& machine, const QfeOptions& options) {
  QfeFunction f;
  f.adapter = addAdapterFunction(machine, options.adapter);
  NicRegisters& registers = *f.adapter.registers;
  f.firmware = &machine.own(std::make_shared<AdminQueueFirmware>(machine, registers));
  describe(*f.firmware, options.device);
  f.nvm = &machine.own(std::make_shared<NvmShadowRam>(machine, registers, options.nvm));
  f.nvm->serve(*f.firmware);
  if (options.shadowRam) {
    std::vector<uint16_t> image = buildQfeShadowRam(*options.shadowRam);
    // Pads a short image with 0xFFFF or cuts a long one, so the model's word count stays as it
    // was.
    image.resize(f.nvm->words().size(), 0xFFFF);
    f.nvm->words() = image;
  }
  const uint32_t bar = options.device.barControl;
  // Bits 4-5 of the BAR control word choose where the flash window starts in the register BAR: 1
  // means 0x800000, anything else 0x400000. Bits 6-8 give its size as a shift of 64 KiB, so 0 is
  // 64 KiB and 7 is 8 MiB.
  const uint64_t window = f.adapter.registerBase + ((bar >> 4 & 3) == 1 ? 0x800000 : 0x400000);
  f.flash = &machine.own(std::make_shared<QfeFlash>(machine, registers, *f.nvm, !options.nvm.programmed, window,
                                                     0x10000u << (bar >> 6 & 7), options.flash));
  // The flash is constructed from the NVM, so the link back can only be set once both exist.
  f.nvm->setModules(f.flash);
  if (options.flashImage) f.flash->contents() = buildQfeFlash(options.flash.size);
  f.hmc = &machine.own(std::make_shared<HmcRegisters>(machine, registers, options.hmc));
  f.device = &machine.own(std::make_shared<QfeDevice>(machine, registers, *f.firmware, *f.hmc, options.device));
  LanOptions lan;
  lan.queues = options.device.lastQueue - options.device.firstQueue + 1u;
  lan.function = options.device.port;
  lan.port = options.device.port;
  lan.vsi = static_cast<uint16_t>(512 + options.device.port);
  f.lan = &machine.own(std::make_shared<LanQueues>(machine, registers, *f.hmc, lan));
  QfePortOptions port = options.port;
  // Works on a copy, leaving the caller's options unchanged. Only the last byte moves, without a
  // carry: 0xFF plus 1 becomes 0x00.
  port.mac[5] = static_cast<uint8_t>(port.mac[5] + options.device.port);
  f.port = &machine.own(std::make_shared<QfePort>(machine, *f.firmware, port));
  f.phys = &machine.own(std::make_shared<PhyBus>(machine));
  PhyOptions phy = phyOptions(PhyKind::kPlain, kQfePhyId);
  phy.clause45 = true;
  f.phy = &f.phys->add(static_cast<uint8_t>(options.device.port), phy);
  Clause45Layout mdio;
  // Each port has its own pair of registers, 4 bytes apart: port 1 uses 0x88190 and 0x881A0. Ports
  // must stay within 0 to 3, as port 4's command address would be port 0's data register.
  mdio.command = 0x8818C + 4 * options.device.port;
  mdio.data = 0x8819C + 4 * options.device.port;
  mdio.clause22 = true;
  f.mdio = &machine.own(std::make_shared<Clause45Command>(machine, registers, *f.phys, mdio));
  f.offloads = &machine.own(std::make_shared<QfeOffloads>(machine, registers, options.offloads));
  f.vfQueues = &machine.own(std::make_shared<QfeVfAdminQueues>(machine, registers));
  return f;
}

// Builds the image in layers where later writes win: fill, signature and area, layout pointers,
// the declared words, then the checksum. Each write is checked against the word count, so short
// images and even an empty one work.
std::vector<uint16_t> buildQfeShadowRam(const QfeShadowRamDeclaration& d) {
  std::vector<uint16_t> words(d.words);
  // The odd multiplier keeps the values distinct over 65536 words: word 0 is 0x1234 and word 1 is
  // 0xB06B.
  for (uint32_t i = 0; i < d.words; ++i) words[i] = static_cast<uint16_t>(i * 0x9E37u + 0x1234u);
  if (d.words > 0) words[0] = d.signature;
  if (d.words > kQfeAreaWord) words[kQfeAreaWord] = d.area;
  if (d.flashPointers) {
    // The shadow RAM's own row has pointer word 0, meaning none; without the first test it would
    // overwrite the signature in word 0.
    for (const QfeFlashModuleRow& row : kQfeFlashLayout)
      if (row.pointerWord != 0 && row.pointerWord < d.words) words[row.pointerWord] = row.pointer;
    // The first two areas get 16 pages of 4 KB each, which is the 0x10000 bytes their layout rows
    // span.
    for (unsigned i = 0; i < 4; ++i)
      if (kQfeFreeAreaSizeWords[i] < d.words) words[kQfeFreeAreaSizeWords[i]] = kQfeFreeAreaPages[i];
  }
  for (const auto& [word, value] : d.set)
    if (word < d.words) words[word] = value;
  // Must come last because it sums the finished words. It also replaces a declared word 0x3F, so a
  // deliberately wrong checksum needs d.checksum to be false.
  if (d.checksum && d.words > kQfeChecksumWord) words[kQfeChecksumWord] = qfeShadowRamChecksum(words);
  return words;
}

uint16_t qfeShadowRamChecksum(const std::vector<uint16_t>& words) {
  const uint32_t area = words.size() > kQfeAreaWord ? words[kQfeAreaWord] : 0;
  uint16_t sum = 0;
  // With the default area 0x100, words 256 to 1279 are skipped, so a 1024-word image sums only
  // words 0 to 255 without word 63. The area end is computed in 32 bits and does not wrap.
  for (uint32_t i = 0; i < words.size(); ++i)
    if (i != kQfeChecksumWord && (i < area || i >= area + 1024)) sum = static_cast<uint16_t>(sum + words[i]);
  return static_cast<uint16_t>(0xBABA - sum);
}

std::vector<uint8_t> buildQfeFlash(uint32_t size) {
  std::vector<uint8_t> bytes(size, 0xFF);
  for (const QfeFlashModuleRow& row : kQfeFlashLayout)
    for (uint32_t at = row.offset; at < row.offset + row.size && at < size; ++at) bytes[at] = qfeFlashFill(at);
  return bytes;
}

QfeOptions qfeLinklessOptions(uint8_t bus, uint8_t function) {
  return qfeFunctionOptions(QFE_DEV_ID_LINKLESS, bus, function);
}

// Builds on the unprotected options and removes both images, so the flash stays open to the host
// as well as empty.
QfeOptions qfeBlankOptions(uint8_t bus, uint8_t function) {
  QfeOptions o = qfeUnprotectedOptions(bus, function);
  o.shadowRam.reset();
  o.flashImage = false;
  return o;
}

QfeOptions qfeUnprotectedOptions(uint8_t bus, uint8_t function) {
  QfeOptions o = qfeFunctionOptions(kQfeCardDeviceId, bus, function);
  o.nvm.programmed = false;
  return o;
}

QfePlatform addQfePlatform(Machine& machine) {
  QfePlatform p;
  p.pf0 = addQfeFunction(machine, qfeFunctionOptions(kQfeCardDeviceId, kCardBus, 0));
  p.pf1 = addQfeFunction(machine, qfeFunctionOptions(kQfeCardDeviceId, kCardBus, 1));
  p.vf = addQfeFunction(machine, qfeFunctionOptions(QFE_DEV_ID_VF, kCardBus + 1, 0));
  p.generic = addQfeFunction(machine, qfeFunctionOptions(QFE_DEV_ID_GENERIC, kCardBus + 2, 0));
  setDmaPool(machine, {kDmaAbove4GiB, kLargeDmaPool});
  return p;
}

}  // namespace sim
