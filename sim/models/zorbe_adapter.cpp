#include "sim/models/zorbe_adapter.h"

#include <algorithm>

#include "sim/models/zorbe_diagnostics.h"
#include "sim/models/zorbe_host_interface.h"
#include "sim/models/zorbe_ipsec.h"

namespace sim {

namespace {

constexpr uint32_t kAll = 0xFFFFFFFF;
constexpr uint32_t kSoftwareNvmClaim = 0x1;
constexpr uint32_t kCtrlLinkAndDeviceReset = kZorbeCtrlDeviceReset | (1u << 26);
constexpr uint32_t kSecRxReady = 0x1;

// A run of registers: `count` from `first`, `stride` bytes apart.
struct Run {
  uint32_t first;
  uint32_t count;
  uint32_t stride;
  RegisterTraits traits;
};

constexpr RegisterTraits kPlain{};
constexpr RegisterTraits kReadOnly{0, kAll};
// The statistics: the hardware counts, a read takes the count and clears it.
constexpr RegisterTraits kCounter{0, kAll, 0, 0, 0, 0, 0, kAll};

// clang-format off
// Registers the common MAC operations and the module's bring-up reach.
const Run kRuns[] = {
    {0x00018, 1, 4, kPlain},            // CTRL_EXT
    {0x00200, 1, 4, kPlain},            // LEDCTL
    {0x00800, 1, 4, {0, kAll, 0, 0, 0, 0, 0, kAll}},  // EICR
    {0x00888, 1, 4, kPlain},            // EIMC
    {0x03000, 1, 4, kPlain},            // RXCTRL
    {0x03020, 1, 4, kPlain},            // RTRUP2TC
    {0x03200, 4, 4, kPlain},            // FCTTV
    {0x03220, 8, 4, kPlain},            // FCRTL
    {0x03260, 8, 4, kPlain},            // FCRTH
    {0x032A0, 1, 4, kPlain},            // FCRTV
    {0x03C04, 7, 4, kPlain},            // RXPBSIZE 1-7 (0 has the whole buffer)
    {0x03D00, 1, 4, kPlain},            // FCCFG
    {0x04208, 1, 4, kPlain},            // PCS1GLCTL
    {0x0420C, 1, 4, kReadOnly},         // PCS1GLSTA
    {0x04218, 1, 4, kPlain},            // PCS1GANA
    {0x0421C, 1, 4, kReadOnly},         // PCS1GANLP
    {0x04240, 1, 4, kPlain},            // HLREG0
    {0x04294, 1, 4, kPlain},            // MFLCN
    {0x042A8, 1, 4, kPlain},            // AUTOC2
    {0x04330, 1, 4, kPlain},            // MACC
    {0x02400, 1, 4, kPlain},            // DMACR
    {0x03300, 8, 4, kPlain},            // DMCTH
    {0x15F20, 1, 4, kPlain},            // DMA-coalescing companion
    {0x02F08, 1, 4, kPlain},            // qxb first-silicon start register
    {0x110B0, 1, 4, kPlain},            // GHECCR
    {0x11000, 1, 4, kPlain},            // GCR
    {0x07200, 16, 4, kPlain},           // qxa DCA_TXCTRL
    {0x03280, 8, 4, kPlain},            // qxa FCRTH 4-7 (stride 8)
    {0x04324, 1, 4, kReadOnly},         // LINKS2
    {0x04904, 1, 4, kPlain},            // RTTDQSEL
    {0x04950, 8, 4, kPlain},            // TXPBTHRESH
    {0x04984, 1, 4, kPlain},            // RTTDT1C
    {0x05080, 1, 4, kPlain},            // FCTRL
    {0x05090, 1, 4, kPlain},            // MCSTCTRL
    {0x051B0, 1, 4, kPlain},            // VT_CTL
    {0x05200, 128, 4, kPlain},          // MTA
    {0x05400, 32, 4, kPlain},           // RAL/RAH 0-15
    {0x0A280, 224, 4, kPlain},          // RAL/RAH 16-127
    {0x02200, 16, 4, kPlain},           // DCA_RXCTRL 0-15
    {0x0140C, 48, 0x40, kPlain},        // DCA_RXCTRL 16-63
    {0x0D00C, 64, 0x40, kPlain},        // DCA_RXCTRL 64-127
    {0x0600C, 128, 0x40, kPlain},       // DCA_TXCTRL
    {0x06028, 128, 0x40, kPlain},       // TXDCTL
    {0x01028, 64, 0x40, kPlain},        // RXDCTL 0-63
    {0x0D028, 64, 0x40, kPlain},        // RXDCTL 64-127
    {0x08200, 8, 4, kPlain},            // PFVFSPOOF
    {0x08D00, 1, 4, kPlain},            // SECRXCTRL
    {0x0A000, 128, 4, kPlain},          // VFTA
    {0x0A600, 256, 4, kPlain},          // MPSAR
    {0x0CC00, 8, 4, kPlain},            // TXPBSIZE
    {0x0F100, 64, 4, kPlain},           // VLVF
    {0x0F200, 128, 4, kPlain},          // VLVFB
    {0x0F400, 128, 4, kPlain},          // UTA
    {0x11050, 1, 4, kPlain},            // GCR_EXT
    // Counters the statistics clear reads.
    {0x04000, 5, 4, kCounter},          // crcerrs ... mspdc
    {0x03FA0, 8, 4, kCounter},          // mpc
    {0x03FC0, 8, 4, kCounter},          // rnbc
    {0x04034, 4, 4, kCounter},          // mlfc, mrfc, rlec
    {0x03F00, 16, 4, kCounter},         // pxontxc, pxofftxc
    {0x03F60, 3, 4, kCounter},          // lxontxc, lxofftxc
    {0x04140, 16, 4, kCounter},         // pxonrxc, pxoffrxc
    {0x041A4, 2, 4, kCounter},          // lxonrxc, lxoffrxc
    {0x0CF00, 16, 4, kCounter},         // qxa pxonrxc, pxoffrxc
    {0x0CF60, 3, 4, kCounter},          // qxa lxonrxc, lxoffrxc
    {0x0CF90, 1, 4, kCounter},          // mngptc
    {0x03240, 8, 4, kCounter},          // pxon2offc
    {0x0405C, 15, 4, kCounter},         // prc64 ... gotc
    {0x040A4, 6, 4, kCounter},          // ruc ... mngpdc
    {0x040C0, 2, 4, kCounter},          // tor
    {0x040D0, 10, 4, kCounter},         // tpr ... bptc
    {0x04120, 1, 4, kCounter},          // xec
    {0x01030, 16, 0x40, kCounter},      // qprc (and qprdc 0-15 from queue 16)
    {0x01034, 16, 0x40, kCounter},      // qbrc low
    {0x01038, 16, 0x40, kCounter},      // qbrc high
    {0x01430, 16, 0x40, kCounter},      // qprdc
    {0x06030, 16, 0x40, kCounter},      // qptc
    {0x06034, 16, 0x40, kCounter},      // qxa qbtc
    {0x08700, 32, 4, kCounter},         // qbtc
};
// clang-format on

// The first two generations read and write their NVM on EEC's pins.
bool spiGeneration(ZorbeMac mac) { return mac == ZorbeMac::Qxa || mac == ZorbeMac::Qxb; }
bool shadowGeneration(ZorbeMac mac) { return mac == ZorbeMac::Qxc || mac == ZorbeMac::Qxd; }

}  // namespace

uint32_t zorbeEecSizeField(uint32_t words) {
  uint32_t field = 0;
  while ((1u << (field + 6)) < words && field < 15) ++field;
  return field;
}

ZorbeModel::ZorbeModel(Machine& machine, NicRegisters& registers, PciFunction& function, PcieCapability& pcie,
                       const ZorbeModelOptions& options)
    : registers(registers), pcie(pcie), machine_(machine), function_(function), options_(options) {
  if (pcie.offset() != kZorbePcieCapabilityAt)
    machine_.violation("zorbe model: the PCI Express capability is not at 0xA0");
  defineRegisters();
  defineNvm();
  defineBuses();
  defineLink();
  hostInterface = &addZorbeHostInterface(machine_, registers);
  diagnostics = &machine_.own(std::make_shared<ZorbeDiagnostics>(machine_, registers, options_.mac));
  timesync = &addZorbeOffloads(machine_, registers, function_, options_.mac == ZorbeMac::Qxd);
  if (options_.mac != ZorbeMac::Qxa) flowDirector = &addZorbeFlowDirector(machine_, registers);
  if (options_.mac != ZorbeMac::Qxa) security = &addZorbeSecurity(machine_, registers);
  function_.set16(pcie.offset() + 0x12u, options_.linkStatus);     // link status, word 0xB2
  function_.set16(pcie.offset() + 0x28u, options_.deviceControl2); // device control 2, word 0xC8
}

void ZorbeModel::defineRegisters() {
  for (const Run& run : kRuns) registers.defineArray(run.first, run.count, run.traits, run.stride);
  const bool qxd = options_.mac == ZorbeMac::Qxd;
  registers.define(kZorbeCtrl);
  if (options_.mac == ZorbeMac::Qxa) {
    // VFTAVIND's banks where no other register lies.
    registers.defineArray(0x0A200, 32);
    registers.defineArray(0x0A800, 128);
    // FCRTL 4-7, 8 bytes apart, where later generations count.
    registers.defineArray(0x03240, 4, kPlain, 8);
  }
  registers.resetBy(kZorbeCtrl, kCtrlLinkAndDeviceReset, options_.deviceResetNs);
  registers.define(kZorbeStatus, {static_cast<uint32_t>(options_.lanId & 3) << 2, kAll});
  registers.define(0x03C00, {(shadowGeneration(options_.mac) ? 384u : 512u) << 10});  // RXPBSIZE 0
  registers.define(0x08D04, {kSecRxReady, kAll});                                      // SECRXSTAT
  registers.define(kZorbeWriteProbe, {0, options_.writeProbeSticks ? 0 : kAll});
  registers.define(0x05820, {options_.manc});  // MANC
  registers.define(kZorbeFwsm, {options_.fwsm, kAll});
  registers.define(kZorbeFactps, {options_.factps, kAll});
  registers.define(qxd ? kZorbeBarControlQxd : kZorbeBarControl, {options_.barControl, kAll});
}

void ZorbeModel::defineNvm() {
  const ZorbeMac mac = options_.mac;
  std::vector<uint16_t> words = options_.nvm;
  words.resize(options_.nvmWords, 0xFFFF);
  nvm = std::make_shared<EepromStore>(machine_, options_.nvmWords, spiGeneration(mac) ? options_.spiWriteNs
                                                                                      : options_.nvmWriteNs);
  nvm->words = words;
  nvm->writeProtected = options_.nvmWriteProtected;

  // EEC: the part's size and address width, the pins, request and grant,
  // and the flash update.
  RegisterTraits eec;
  const uint32_t eecWords = options_.eecWords != 0 ? options_.eecWords : options_.nvmWords;
  const unsigned eecBits = options_.eecAddressBits != 0 ? options_.eecAddressBits : options_.spiAddressBits;
  eec.reset = zorbeEecSizeField(eecWords) << kZorbeEecSizeShift | kZorbeEecCs |
              (options_.nvmPresent && options_.eecShowsPart ? kZorbeEecPresent : 0) |
              (eecBits == 16 ? kZorbeEecAddressSize : 0) |
              (options_.sector1Valid ? kZorbeEecSec1Val : 0);
  eec.readOnly = kZorbeEecDo | kZorbeEecPresent | kZorbeEecAddressSize | 0x7800u | kZorbeEecSec1Val |
                 kZorbeEecFludone;
  eec.request = kZorbeEecReq;
  eec.grant = kZorbeEecGnt;
  if (spiGeneration(mac)) eec.guarded = kZorbeEecSk | kZorbeEecCs | kZorbeEecDi;
  if (shadowGeneration(mac)) {
    eec.reset |= kZorbeEecFludone;
    eec.command = kZorbeEecFlup;
    eec.done = kZorbeEecFludone;
    if (options_.flashUpdateStuck)
      eec.doneAfterReads = RegisterTraits::kNever;
    else
      eec.doneAfter = options_.flashUpdateNs;
  }
  registers.define(kZorbeEec, eec);
  if (shadowGeneration(mac)) {
    // The update commits the words as they stand when it starts.
    registers.onCommand(kZorbeEec, [this](uint32_t) {
      flash = nvm->words;
      ++flashUpdates;
    });
  }

  EepromLayout read = eerdLayout(kZorbeEerd);
  EepromLayout write = eewrLayout(kZorbeEewr);
  read.doneAfterReads = options_.nvmStuck ? RegisterTraits::kNever : 0;
  write.doneAfterReads = options_.nvmStuck ? RegisterTraits::kNever : 0;
  eerd = &machine_.own(std::make_shared<EepromWords>(machine_, registers, read, nvm));
  eewr = &machine_.own(std::make_shared<EepromWords>(machine_, registers, write, nvm));
  if (spiGeneration(mac)) {
    SerialPins pins{kZorbeEec, kZorbeEecSk, kZorbeEecCs, kZorbeEec, kZorbeEecDi, kZorbeEecDo, kZorbeEecGnt};
    SpiEepromPart part{options_.spiAddressBits, options_.spiPageBytes, options_.nvmPresent};
    spi = &machine_.own(std::make_shared<SpiEeprom>(machine_, registers, pins, part, nvm));
  }

  flashMemory = &machine_.own(std::make_shared<ZorbeFlash>(machine_, registers, mac == ZorbeMac::Qxd && options_.flswNvm,
                                                          nvm, options_.lanId, options_.flash));
  RegisterTraits semaphore;
  semaphore.sticky = true;
  registers.define(kZorbeSwsm, semaphore);
  registers.define(kZorbeSwFwSyncRegister, semaphore);
  swsm = &machine_.own(std::make_shared<SoftwareSemaphore>(machine_, registers, kZorbeSwsm));
  swFwSync = &machine_.own(std::make_shared<SwFwSync>(
      machine_, registers, shadowGeneration(mac) ? kZorbeRegsmpSwFwSync : kZorbeSwFwSync, swsm));

  if (mac == ZorbeMac::Qxd) {
    FlswLayout layout{kZorbeFlswControl, kZorbeFlswData, kZorbeFlswCount, kZorbeSwFwSyncRegister, kSoftwareNvmClaim};
    FlswOptions flswOptions;
    flswOptions.words = nvm;
    flswOptions.protectedStart = options_.flswProtectedStart;
    flswOptions.protectedEnd = options_.flswProtectedEnd;
    if (options_.flash.fitted) flswOptions.flash = &flashMemory->contents();
    flsw = &machine_.own(std::make_shared<FlswEngine>(machine_, registers, layout, flswOptions));
  }
}

void ZorbeModel::defineLink() {
  static constexpr uint32_t kAnRestart = 1u << 12;
  static constexpr uint32_t kPipelineToggle = 1u << 14;
  static constexpr uint32_t kAnlp1State = 0x3u << 16;
  static constexpr uint32_t kLinksUp = 1u << 30;
  static constexpr uint32_t kLinksKxAnComplete = 1u << 31;
  static constexpr uint32_t kAnalogRead = 0x10000;
  partnerSpeed = options_.partnerSpeed;
  registers.define(kZorbeAutoc);
  registers.define(kZorbeAnlp1, {0, kAll});
  // AUTOC: a restart brings the link up with the partner; a toggle of bit
  // 14 resets the pipeline, which answers in ANLP1.
  auto lastAutoc = std::make_shared<uint32_t>(0);
  registers.onWrite(kZorbeAutoc, [this, lastAutoc](uint32_t value) {
    if (((value ^ *lastAutoc) & kPipelineToggle) != 0) {
      ++pipelineResets;
      registers.set(kZorbeAnlp1, 0);
      if (!options_.pipelineStuck)
        machine_.clock().after(options_.pipelineNs, [this] { registers.raise(kZorbeAnlp1, kAnlp1State); });
    }
    if ((value & kAnRestart) != 0) linkResetting_ = false;
    *lastAutoc = value;
  });
  // After a reset the link comes back with the partner by itself.
  registers.onReset([this] {
    linkResetting_ = true;
    const uint64_t generation = ++linkGeneration_;
    machine_.clock().after(options_.linkUpNs, [this, generation] {
      if (generation == linkGeneration_) linkResetting_ = false;
    });
  });
  registers.define(kZorbeLinks, {0, kAll});
  // Without a partner LINKS shows what a test set in it.
  registers.onRead(kZorbeLinks, [this](uint32_t stored) -> uint32_t {
    if (partnerSpeed == 0) return stored;
    if (linkResetting_) return 0;
    // Bits 29:28: 3 for 10 Gb/s, 2 for 1 Gb/s; on the first generation
    // bit 29 alone, set for 10 Gb/s.
    uint32_t speed = partnerSpeed == 0x80 ? 0x30000000u : 0x20000000u;
    if (options_.mac == ZorbeMac::Qxa) speed = partnerSpeed == 0x80 ? 0x20000000u : 0;
    return kLinksUp | kLinksKxAnComplete | speed;
  });
  // The analog windows: a write with bit 16 reads the register into bits
  // 7:0, one without writes bits 7:0 to it.
  for (uint32_t window : {kZorbeAtlasCtl, kZorbeCoreCtl}) {
    registers.define(window);
    registers.onWrite(window, [this, window](uint32_t value) {
      const uint8_t reg = static_cast<uint8_t>(value >> 8);
      if (window == kZorbeCoreCtl) coreWrites.push_back(value);
      if (value & kAnalogRead)
        registers.set(window, (value & ~0xFFu) | analog[reg]);
      else
        analog[reg] = static_cast<uint8_t>(value);
    });
  }
  // ESDP: the shared QSFP bus, requested on bit 0 and granted on bit 1
  // once the other port lets go.
  static constexpr uint32_t kRequest = 0x1;
  static constexpr uint32_t kGrant = 0x2;
  registers.define(kZorbeEsdp, {0, options_.qsfpBus ? kGrant : 0});
  if (!options_.qsfpBus) return;
  const uint64_t freeAt = machine_.clock().now() + options_.otherPortHoldsBusNs;
  registers.onRead(kZorbeEsdp, [this, freeAt](uint32_t stored) {
    const bool granted = (stored & kRequest) != 0 && machine_.clock().now() >= freeAt;
    return granted ? stored | kGrant : stored & ~kGrant;
  });
}

void ZorbeModel::defineBuses() {
  phys = &machine_.own(std::make_shared<PhyBus>(machine_));
  mdio = &machine_.own(std::make_shared<Clause45Command>(machine_, registers, *phys));
  // Both lines idle high; their input bits are the bus's.
  registers.define(kZorbeI2cCtl, {kZorbeI2cClockOut | kZorbeI2cDataOut, kZorbeI2cClockIn | kZorbeI2cDataIn});
  I2cPins pins{kZorbeI2cCtl, kZorbeI2cClockOut, kZorbeI2cClockIn, kZorbeI2cDataOut, 0, kZorbeI2cDataIn, {}};
  i2cSlave = &machine_.own(std::make_shared<I2cPinSlave>(machine_, registers, pins, i2c));
}

Phy& ZorbeModel::addPhy(uint8_t address, uint32_t id, uint16_t speedAbility, uint16_t extendedAbility) {
  PhyOptions options = phyOptions(PhyKind::kClause45, id);
  options.mmdRegisters[{1, 4}] = speedAbility;
  options.mmdRegisters[{1, 11}] = extendedAbility;
  for (uint8_t device : {3, 4, 30}) options.mmdRegisters[{device, 0}] = 0;
  Phy& phy = phys->add(address, options);
  if (phyAdded) phyAdded(phy);
  return phy;
}

SfpModule& ZorbeModel::plugModule(const SfpIdentity& identity) {
  auto& module = machine_.own(std::make_shared<SfpModule>(identity));
  module.plug(i2c);
  return module;
}

}  // namespace sim
