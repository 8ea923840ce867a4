// The gigabit family: a 128 KiB register BAR; the flash, I/O and MSI-X
// (16 KiB) BARs and the configuration window as the test asks.
#include "sim/scenarios/gxn.h"

#include <algorithm>
#include <memory>

#include "oxl/adapters/module0/gxn/gxn_device_ids.h"
#include "sim/scenarios/adapters.h"

namespace sim {

namespace {

// Registers the open, start, stop, reset and release of every type touch,
// beside those the models define.
constexpr uint32_t kPlainRegisters[] = {
    0x00000,  // device control
    0x00018,  // extended device control
    0x000D0, 0x000D8,  // interrupt mask set and clear
    0x00E0C,           // mPHY mode
    0x00F10,           // gigabit disable
    0x01514, 0x01528, 0x01700, 0x01704, 0x01740,
    0x02008,  // early receive
    0x04208,  // PCS link control
    0x05820,  // manageability control
    0x05B68,
    0x05BBC, 0x05BFC,  // flash presence in the register BAR (none unless a card flash part is fitted)
    0x0C028, 0x0E028,
    0x00100, 0x00400,  // receive and transmit control
    0x02814,           // receive queue 0 control
    0x05800,           // wake-up control
};
constexpr uint32_t kReceiveAddresses = 0x05400;  // 16 entries of two dwords
constexpr uint32_t kPacketBufferAllocation = 0x01000;
constexpr uint32_t kQbzaFifo = 0x10000;
constexpr uint32_t kQbzaFifoDwords = 0x8000 / 4;
constexpr unsigned kQomf = 18;
constexpr unsigned kQapc = 1;
constexpr unsigned kQapa = 4;
constexpr unsigned kLegacyParallelLast = 8;  // library types up to 10
constexpr uint32_t kGxnI2cParams = 0x0102C;
constexpr uint32_t kGxnSwFwSync = 0x05B5C;

// The MAC type the layer gives the function: by its device id when one is given.
unsigned typeOf(const GxnOptions& g) {
  if (g.deviceId == 0) return g.type;
  if (g.deviceId == GXN_DEV_ID_ALIAS_OF_QEBA) return 25;
  const OXL_DEVICE_ID_ROW* row = OxlFindDeviceId(Global_GxnDeviceIds, g.deviceId);
  return row != nullptr ? row->Type : g.type;
}

// The hardware clock of the types that have one, and from type 27 on the
// EEE and wake-up registers.
void addGxnTimeSyncAndWakeUp(Machine& m, NicRegisters& r, unsigned type, GxnDevice& d) {
  constexpr unsigned kQomd = 16, kQoxc = 21, kQebb = 26, kQebc = 27, kQebf = 30;
  if (type != kQomd && type != kQoxc && (type < kQebb || !gxnServerType(type))) return;
  SystemTimeOptions o;
  if (type >= kQebc) o.generation = SystemTimeGeneration::kRateCorrection;
  if (type >= kQebf) o.adjustment = TimeAdjustmentForm::kOneWord;
  d.systemTime = &m.own(std::make_shared<SystemTime>(m, r, o));
  if (type < kQebc) return;
  for (uint32_t reg : {0x00E30u, 0x00E34u, 0x05808u})
    r.defineIfNew(reg);
  r.defineIfNew(0x05810, {0, 0, 0xFFFFFFFF});  // written ones clear the status
}

// The PCI and PCI-X generations' model and, on PCI-X, the capability whose
// MMRBC (2048 bytes) is above the designed maximum (1024 bytes).
void addGxnLegacy(Machine& m, GxnDevice& d, const GxnOptions& g, unsigned type) {
  GxnLegacyOptions lo = g.legacy;
  lo.type = type;
  const bool copper = !lo.fibre;
  d.legacy = &m.own(std::make_shared<GxnLegacy>(m, *d.adapter.registers, lo, copper ? d.phy : nullptr, d.phys));
  PciFunction& f = *d.adapter.function;
  // Dual-port cards: the port is the function, which the multi-function header tells.
  f.set8(0x0E, static_cast<uint8_t>(f.get32(0x0C) >> 16 | 0x80));
  // The flash BAR: a parallel part, or type 4's SPI part on the pins
  // (chip select idles high), its bytes read through the BAR.
  NicRegisters& r = *d.adapter.registers;
  if (g.parallelFlash && type <= kLegacyParallelLast) {
    auto chip = std::make_shared<ParallelFlashChip>(m, *g.parallelFlash);
    chip->writeEnabled = [&r] { return (r.value(GxnLegacy::kEecd) & 0x30) == 0x20; };
    m.memory().addDevice(d.adapter.flashBase, gxnFlashBarSize(g), chip);
    d.parallelFlash = chip.get();
  }
  if (g.cardFlash.part && type == kQapa) {
    r.resetTo(GxnLegacy::kCtrlExt, r.value(GxnLegacy::kCtrlExt) | 0x80);
    r.set(GxnLegacy::kCtrlExt, r.value(GxnLegacy::kCtrlExt) | 0x80);
    const SpiPins pins{GxnLegacy::kCtrlExt, 0x40, 0x80, GxnLegacy::kCtrl, 0x80000, 0x40000, 0};
    d.pinFlash = &m.own(std::make_shared<SpiFlashChip>(m, r, pins, *g.cardFlash.part));
    m.memory().addDevice(d.adapter.flashBase, gxnFlashBarSize(g), makeGxnFlashBar(m, r, d.pinFlash->contents));
  }
  if (!lo.pcix) return;
  f.set16(0x06, static_cast<uint16_t>(f.get32(0x04) >> 16 | 0x0010));
  f.set8(0x34, kGxnPcixCapability);
  f.set32(kGxnPcixCapability, 0x07 | 2u << 18);  // id 7, no next; command: MMRBC 2 (2048 bytes)
  f.set32(kGxnPcixCapability + 4, 1u << 21);     // status: designed MMRBC 1 (1024 bytes)
}

}  // namespace

uint64_t gxnFlashBarSize(const GxnOptions& g) {
  if (g.cardFlash.part) return std::max<uint64_t>(g.cardFlash.part->size, 0x10000);
  if (g.parallelFlash) return std::max<uint64_t>(g.parallelFlash->size, 0x10000);
  return g.pcie.onBoardFlash ? g.pcie.flash.flashBytes : 0;
}

AdapterOptions gxnAdapter(uint16_t deviceId) {
  AdapterOptions o;
  o.deviceId = deviceId != 0 ? deviceId : Global_GxnDeviceIds[0].DeviceId;
  o.registerSize = 128 << 10;
  o.msixSize = 0x4000;
  return o;
}

GxnDevice addGxnFunction(Machine& m, const GxnOptions& g) {
  const unsigned type = typeOf(g);
  AdapterOptions o = gxnAdapter(g.deviceId != 0 ? g.deviceId : GxnDeviceId(g.type, 0));
  if (gxnChipsetLanType(type)) o.flashSize = GbeFlashWindow::kSize;
  if ((gxnServerType(type) && !gxnFlashLessType(type)) || gxnPcieType(type) || gxnLegacyType(type))
    o.flashSize = gxnFlashBarSize(g);
  if (g.vendorId != 0) o.vendorId = g.vendorId;
  o.revision = g.revision;
  o.bus = g.bus;
  o.function = g.function;
  if (g.ioBar) o.ioBase = g.ioBase != 0 ? g.ioBase : static_cast<uint16_t>(kGxnPorts + 0x20 * g.function);
  o.configurationWindow = g.configurationWindow;
  o.msixVectors = g.msixVectors;
  o.sriov = g.sriov;
  if (o.sriov && o.sriov->vfDeviceId == 0) o.sriov->vfDeviceId = GXN_DEV_ID_QEBB_VF;
  if (g.sriov && g.vfBarSpace != 0 && o.flashSize == 0) o.flashSize = g.vfBarSpace;

  GxnDevice d;
  d.adapter = addAdapterFunction(m, o);
  NicRegisters& r = *d.adapter.registers;
  d.adapter.function->set32(kGxnPowerManagement, g.powerState & 0x3);
  r.define(0x00008, {kGxnStatus | static_cast<uint32_t>(g.function & 0x3) << 2, 0xFFFFFFFF});
  for (uint32_t offset : kPlainRegisters) r.define(offset);
  if (type != kQapc) r.defineArray(kReceiveAddresses, 32);  // the oldest MAC has them elsewhere
  // The transmit share is what the receive share leaves of the buffer.
  r.define(kPacketBufferAllocation, {g.packetBufferKb / 2 | (g.packetBufferKb - g.packetBufferKb / 2) << 16});
  const uint32_t total = g.packetBufferKb;
  r.onWrite(kPacketBufferAllocation, [&r, total](uint32_t value) {
    const uint32_t rx = value & 0xFFFF;
    r.set(kPacketBufferAllocation, rx | (rx < total ? total - rx : 0) << 16);
  });
  if (type == kQomf) r.defineArray(kQbzaFifo, kQbzaFifoDwords);

  // The second port of a card reaches the first port's PHY on the card's one bus.
  const bool secondPort = g.card != nullptr && g.card->phys != nullptr;
  d.phys = secondPort ? g.card->phys : &m.own(std::make_shared<PhyBus>(m));
  if (g.card != nullptr) g.card->phys = d.phys;
  d.twoWire = &m.own(std::make_shared<GxnTwoWire>());
  PhyOptions phy = phyOptions(g.phy, g.phyId);
  if (g.phyResetNs) phy.resetNs = *g.phyResetNs;
  // The chipset LAN reaches the pages below 768 through the debug port; its
  // register 22 is the PHY's own.
  if (gxnChipsetLanType(type)) phy.lowerPageSelect = false;
  // The legacy generations' m88 PHYs reach their extended registers through 29/30.
  if (gxnLegacyType(type) && g.phy == PhyKind::kM88) {
    phy.windows = {{29, 30}};
    phy.resetKeepsControl = true;
  }
  if (g.sgmiiPhyOnI2c) {
    // Off the management bus: the PHY answers on the two-wire bus only.
    auto& spare = m.own(std::make_shared<PhyBus>(m));
    d.phy = &spare.add(g.phyAddress, phy);
    d.twoWire->sgmiiPhy.emplace(*d.phy);
    d.twoWire->bus.attach(static_cast<uint8_t>(0xA0 + 2 * g.phyAddress), *d.twoWire->sgmiiPhy);
  } else if (secondPort) {
    d.phy = d.phys->at(g.phyAddress);
  } else {
    d.phy = &d.phys->add(g.phyAddress, phy);
  }
  if (g.partner && !secondPort) d.phy->connect(*g.partner);
  d.mdic = &m.own(std::make_shared<MdiCommand>(m, r, *d.phys));
  if (g.sfp) {
    d.twoWire->module.emplace(*g.sfp);
    d.twoWire->module->plug(d.twoWire->bus);
  }
  d.i2ccmd = &m.own(std::make_shared<I2cCommand>(m, r, d.twoWire->bus));
  if (g.emcSensor) {
    d.twoWire->emc.emplace();
    d.twoWire->bus.attach(EmcSensor::kAddress, *d.twoWire->emc);
  }
  // A card's semaphores are the first port's.
  if (!secondPort) d.swsm = &m.own(std::make_shared<SoftwareSemaphore>(m, r));
  d.swflag = &m.own(std::make_shared<SoftwareFlag>(m, r));
  if (gxnChipsetLanType(type)) {
    GxnChipsetLanOptions co = g.chipset;
    co.type = type;
    if (g.partner) co.followLink = true;
    d.chipset = &m.own(std::make_shared<GxnChipsetLan>(m, r, co, d.phy, d.swflag));
    m.memory().addDevice(d.adapter.flashBase, GbeFlashWindow::kSize, d.chipset->windowDevice());
  }
  if (gxnServerType(type) || gxnPcieType(type)) {
    GxnServerOptions so = g.server;
    so.type = type;
    if (g.partner || so.serdes) so.followLink = true;
    if (g.card != nullptr && g.card->store) {
      so.store = g.card->store;
      so.ownSwFwSync = false;
    }
    d.server = &m.own(std::make_shared<GxnServer>(m, r, so, d.phy, d.swsm));
    if (gxnPcieType(type)) addGxnPcieParts(m, r, g, type, d);
  }
  if (gxnServerType(type)) {
    // The bit-banged two-wire lines, usable only while software holds
    // SW_FW_SYNC bit 1; both lines idle high.
    const I2cPins pins{kGxnI2cParams, 1u << 9, 1u << 14, 1u << 10, 1u << 11, 1u << 12, {kGxnSwFwSync, 0x2}};
    r.define(kGxnI2cParams, {pins.clockOut | pins.dataOut | pins.dataRelease, pins.clockIn | pins.dataIn});
    d.i2cPins = &m.own(std::make_shared<I2cPinSlave>(m, r, pins, d.twoWire->bus));
  }
  if (gxnFlashLessType(type)) {
    d.server->store().writeNs = 2 * kMicrosecond;  // a shadow-RAM word, not an EEPROM cycle
    d.shadowRam = &m.own(std::make_shared<GxnShadowRam>(m, r, d.server->eerd().sharedStore(), g.shadowRam));
    d.invm = &m.own(std::make_shared<GxnInvm>(m, r, GXN_OTP_UNLOCK_VALUE, g.invm));
    r.define(0x0001C);  // FLA: flash security off unless a fitted flash says otherwise
  }
  if (gxnServerType(type) && !gxnFlashLessType(type)) {
    d.cardFlash = &m.own(std::make_shared<GxnCardFlash>(m, r, g.cardFlash, &d.server->store()));
    if (auto bar = d.cardFlash->barDevice()) {
      m.memory().addDevice(d.adapter.flashBase, o.flashSize, bar);
      // Types 27-29 read their chip in the register BAR, and say so.
      constexpr unsigned kQebc = 27;
      constexpr uint32_t kPresence[] = {0x05BBC, 0x05BFC, 0x05BFC};
      constexpr uint64_t kFlashInRegisters = 0x20000;
      constexpr uint32_t kPresent = 0x0100;
      if (type >= kQebc) {
        r.set(kPresence[type - kQebc], kPresent);
        m.memory().addDevice(d.adapter.registerBase + kFlashInRegisters, o.flashSize, bar);
      }
    }
  }
  // The chipset LAN's FLA answers the pin request; no chip is behind it.
  if (gxnChipsetLanType(type)) d.cardFlash = &m.own(std::make_shared<GxnCardFlash>(m, r, GxnCardFlashOptions{}));
  if (g.qebfFlash && d.server)
    d.qebfFlash = &m.own(std::make_shared<QebfFlash>(m, r, d.server->eerd().sharedStore(), *g.qebfFlash));
  if (gxnServerType(type))
    d.hostInterface = &m.own(std::make_shared<HostCommandRam>(m, r, HostCommandRamLayout{}, g.hostInterface));
  addGxnTimeSyncAndWakeUp(m, r, type, d);
  // The first four server types have an 8-bit control register where the others' mPHY window is.
  if ((!gxnServerType(type) && !gxnPcieType(type)) || type >= 29) d.mphy = &m.own(std::make_shared<GxnMphyWindow>(m, r));
  d.interconnect = &m.own(std::make_shared<GxnInterconnect>(m, r));
  if (gxnLegacyType(type)) addGxnLegacy(m, d, g, type);
  d.rings = &addGxnRings(m, r, type);
  // The clock sees every frame the rings send and receive, to latch its stamps.
  if (SystemTime* clock = d.systemTime)
    d.rings->observer = [clock](FrameDirection direction, const std::vector<uint8_t>& frame) {
      clock->onFrame(direction, frame);
    };
  constexpr unsigned kQoxc = 21, kQoxe = 23, kQebb = 26;
  if ((type >= kQoxc && type <= kQoxe) || type == kQebb) defineGxnMacSecRegisters(r);
  if (type == kQebb) d.ipsec = &m.own(std::make_shared<GxnIpSecTables>(m, r, g.ipsec));
  constexpr unsigned kQebd = 28, kQebe = 29;
  if (g.sriov && (type == kQebb || type == kQebd || type == kQebe)) {
    // One mailbox for each VF the capability may enable, at least the eight the PF's pools have.
    const unsigned vfs = std::clamp<unsigned>(g.sriov->totalVfs, 8, kGxnMailboxMaxVfs);
    d.mailbox = &m.own(std::make_shared<GxnMailbox>(m, r, vfs));
  }
  if (gxnChipsetLanType(type) || type >= 25) d.packetBuffer = &m.own(std::make_shared<GxnPacketBuffer>(m, r, type));
  if (d.adapter.sriov != nullptr && g.vfBarSpace != 0)
    d.vfs = &m.own(std::make_shared<GxnSriov>(m, *d.adapter.function, r, *d.adapter.sriov, o.sriov->vfDeviceId));
  if (d.vfs != nullptr && d.mailbox != nullptr) {
    GxnMailbox* mailbox = d.mailbox;
    d.vfs->onAdded = [mailbox](GxnSriov::Vf& vf) { mailbox->attachVf(vf.index, *vf.registers); };
    d.vfs->onRemoved = [mailbox](GxnSriov::Vf& vf) { mailbox->detachVf(vf.index); };
  }
  return d;
}

GxnOptions gxnQebbWithVfs(uint8_t bus, uint8_t function) {
  constexpr unsigned kQebb = 26;
  constexpr uint32_t kNvmWords = 1024;
  constexpr uint16_t kSizeWord = 0x0F;
  constexpr uint16_t kChecksumWord = 0x3F;
  GxnOptions g;
  g.type = kQebb;
  g.bus = bus;
  g.function = function;
  g.sriov = SriovOptions{};
  g.sriov->initialVfs = 0;
  g.vfBarSpace = 1u << 20;
  std::vector<uint16_t> nvm(kNvmWords);
  nvm[kSizeWord] = kGxnVfNvmSizeWord;
  nvm[kChecksumWord] = static_cast<uint16_t>(0xBABA - kGxnVfNvmSizeWord);
  g.server.nvm = std::move(nvm);
  return g;
}

}  // namespace sim
