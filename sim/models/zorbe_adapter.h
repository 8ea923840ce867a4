// A 10-gigabit adapter of one MAC generation, built on an adapter function
// from the kit's pieces: the register file with each register the family's
// code reaches (reset profile, read-only bits, clear-on-read counters, a
// device reset in CTRL), the NVM behind EEC, EERD and EEWR over one word
// store (with a SPI EEPROM on EEC's pins on the first two generations, and
// on the fourth the software-sequenced FLSW engine over the same words),
// the SWSM and SW_FW_SYNC semaphores (REGSMP from the third generation
// on), the flash update of EEC, the BAR control register and the PCI Express
// words the family reads; the clause-45 PHYs behind MSCA/MSRWD and the
// two-wire bus on I2CCTL's pins (a module's pages, the thermal sensor); the
// host interface with its management firmware.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "sim/clock.h"
#include "sim/machine.h"
#include "sim/models/eeprom_words.h"
#include "sim/models/flsw_engine.h"
#include "sim/models/host_command_ram.h"
#include "sim/models/hw_semaphore.h"
#include "sim/models/i2c_bus.h"
#include "sim/models/i2c_devices.h"
#include "sim/models/nic_registers.h"
#include "sim/models/pcie.h"
#include "sim/models/phy.h"
#include "sim/models/phy_commands.h"
#include "sim/models/serial_pins.h"
#include "sim/models/zorbe_fdir.h"
#include "sim/models/zorbe_flash.h"
#include "sim/models/zorbe_offloads.h"

namespace sim {

enum class ZorbeMac { Qxa, Qxb, Qxc, Qxd };
class ZorbeDiagnostics;
class ZorbeIpSec;

// Registers and bits the model gives meaning to.
inline constexpr uint32_t kZorbeCtrl = 0x00000;
inline constexpr uint32_t kZorbeCtrlDeviceReset = 0x8;
inline constexpr uint32_t kZorbeStatus = 0x00008;
inline constexpr uint32_t kZorbeStatusMasterPending = 1u << 19;
inline constexpr uint32_t kZorbeCtrlExt = 0x00018;
inline constexpr uint32_t kZorbeDriverLoaded = 0x10000000;
inline constexpr uint32_t kZorbeWriteProbe = 0x05010;
inline constexpr uint32_t kZorbeEec = 0x10010;
inline constexpr uint32_t kZorbeEerd = 0x10014;
inline constexpr uint32_t kZorbeEewr = 0x10018;
inline constexpr uint32_t kZorbeFla = 0x1001C;
inline constexpr uint32_t kZorbeI2cCtl = 0x00028;
inline constexpr uint32_t kZorbeEsdp = 0x00020;
inline constexpr uint32_t kZorbeAutoc = 0x042A0;
inline constexpr uint32_t kZorbeLinks = 0x042A4;
inline constexpr uint32_t kZorbeAutoc2 = 0x042A8;
inline constexpr uint32_t kZorbeAnlp1 = 0x042B0;
inline constexpr uint32_t kZorbeMacc = 0x04330;
inline constexpr uint32_t kZorbeAtlasCtl = 0x04800;
inline constexpr uint32_t kZorbeCoreCtl = 0x14F00;
inline constexpr uint32_t kZorbeI2cClockIn = 0x1;
inline constexpr uint32_t kZorbeI2cClockOut = 0x2;
inline constexpr uint32_t kZorbeI2cDataIn = 0x4;
inline constexpr uint32_t kZorbeI2cDataOut = 0x8;
inline constexpr uint32_t kZorbeSwsm = 0x10140;
inline constexpr uint32_t kZorbeFwsm = 0x10148;
inline constexpr uint32_t kZorbeFactps = 0x10150;
inline constexpr uint32_t kZorbeSwFwSyncRegister = 0x10160;
inline constexpr uint32_t kZorbeBarControl = 0x110F4;
inline constexpr uint32_t kZorbeBarControlQxd = 0x11048;
inline constexpr uint32_t kZorbeFlswControl = 0x15F48;
inline constexpr uint32_t kZorbeFlswData = 0x15F4C;
inline constexpr uint32_t kZorbeFlswCount = 0x15F50;
// EEC: the SPI pins, the request and grant, what the part is, the flash update.
inline constexpr uint32_t kZorbeEecSk = 0x1;
inline constexpr uint32_t kZorbeEecCs = 0x2;
inline constexpr uint32_t kZorbeEecDi = 0x4;
inline constexpr uint32_t kZorbeEecDo = 0x8;
inline constexpr uint32_t kZorbeEecReq = 0x40;
inline constexpr uint32_t kZorbeEecGnt = 0x80;
inline constexpr uint32_t kZorbeEecPresent = 0x100;
inline constexpr uint32_t kZorbeEecAddressSize = 0x400;
inline constexpr unsigned kZorbeEecSizeShift = 11;
inline constexpr uint32_t kZorbeEecFlup = 1u << 23;
inline constexpr uint32_t kZorbeEecSec1Val = 1u << 25;
inline constexpr uint32_t kZorbeEecFludone = 1u << 26;
inline constexpr uint32_t kZorbeFlaFlswNvm = 0x40;
// The PCI Express capability the family's words 0xAA, 0xB2 and 0xC8 belong to.
inline constexpr uint8_t kZorbePcieCapabilityAt = 0xA0;

struct ZorbeModelOptions {
  ZorbeMac mac = ZorbeMac::Qxb;
  uint8_t lanId = 0;  // STATUS bits 3:2
  // The NVM: a power of two of at least 64 words (EEC's size field).
  uint32_t nvmWords = 0x800;
  bool nvmPresent = true;
  std::vector<uint16_t> nvm;  // the words (missing ones 0xFFFF)
  // What EEC reports of the part, where it differs from the part itself
  // (0: as the part is): its size and address width; and whether its
  // present bit shows a part that is there.
  uint32_t eecWords = 0;
  unsigned eecAddressBits = 0;
  bool eecShowsPart = true;
  // The first two generations' SPI part: nvmWords of them, an address past
  // the end wrapping to the start; its writes dropped when protected.
  unsigned spiAddressBits = 16;
  bool nvmWriteProtected = false;
  uint32_t spiPageBytes = 32;
  uint64_t spiWriteNs = kSerialEepromWriteNs;
  // EERD and EEWR never finish.
  bool nvmStuck = false;
  uint64_t nvmWriteNs = 2 * kMicrosecond;  // one EEWR word
  // The fourth generation writes its NVM through FLSW (FLA bit 6), and the
  // byte range [start, end) of it is protected.
  bool flswNvm = true;
  uint32_t flswProtectedStart = 0;
  uint32_t flswProtectedEnd = 0;
  // The flash on FLA's pins, its window and the firmware's module update.
  ZorbeFlashOptions flash;
  // The flash update of the third and fourth generations.
  uint64_t flashUpdateNs = 100 * kMicrosecond;
  bool flashUpdateStuck = false;
  bool sector1Valid = false;  // EEC bit 25
  bool writeProbeSticks = true;
  uint32_t barControl = 0;  // the flash bits of the BAR control register
  uint32_t fwsm = 0;
  uint32_t manc = 0;
  uint32_t factps = 0;
  // PCI Express words: link status (0xB2) and device control 2 (0xC8).
  uint16_t linkStatus = 0x0081;
  uint16_t deviceControl2 = 0;
  // How long a CTRL reset bit reads set.
  uint64_t deviceResetNs = 5 * kMicrosecond;
  // The link partner: the speed LINKS shows once autonegotiation is
  // restarted or a while after a reset, but not before the first of these
  // (0x80 10 Gb/s, 0x20 1 Gb/s; 0 no partner: LINKS as a test sets it).
  uint32_t partnerSpeed = 0;
  // How long after a device or link reset the link is back.
  uint64_t linkUpNs = kMillisecond;
  // The pipeline answers a toggle of AUTOC bit 14 this much later with a
  // non-zero state in ANLP1 (never when it is stuck).
  uint64_t pipelineNs = 2 * kMillisecond;
  bool pipelineStuck = false;
  // ESDP bits 0 and 1 request and grant the QSFP cage's bus shared with the
  // other port, which owns it from the start for otherPortHoldsBusNs.
  bool qsfpBus = false;
  // The other port owns the shared QSFP bus from the start for this long.
  uint64_t otherPortHoldsBusNs = 0;
};

class ZorbeModel : public Model {
 public:
  // `pcie` is the function's PCI Express capability, which the family reads
  // at fixed words: it must lie at 0xA0.
  ZorbeModel(Machine& machine, NicRegisters& registers, PciFunction& function, PcieCapability& pcie,
             const ZorbeModelOptions& options);

  const ZorbeModelOptions& options() const { return options_; }
  NicRegisters& registers;
  PcieCapability& pcie;
  std::shared_ptr<EepromStore> nvm;  // the words every NVM path reaches
  EepromWords* eerd = nullptr;
  EepromWords* eewr = nullptr;
  SpiEeprom* spi = nullptr;     // the first two generations
  FlswEngine* flsw = nullptr;   // the fourth
  ZorbeFlash* flashMemory = nullptr;
  SoftwareSemaphore* swsm = nullptr;
  SwFwSync* swFwSync = nullptr;
  // The management bus behind MSCA/MSRWD, and the two-wire bus on I2CCTL.
  PhyBus* phys = nullptr;
  Clause45Command* mdio = nullptr;
  I2cBus i2c;
  I2cPinSlave* i2cSlave = nullptr;
  HostCommandRam* hostInterface = nullptr;
  // The packet buffers, descriptor caches, receive DMA memories and ULT dwords.
  ZorbeDiagnostics* diagnostics = nullptr;
  ZorbeTimesync* timesync = nullptr;  // and the other offload registers
  ZorbeFlowDirector* flowDirector = nullptr;  // from the second generation on
  ZorbeIpSec* security = nullptr;             // from the second generation on
  // A clause-45 PHY of the family at `address`: MMDs 1, 3, 4, 7 and 30, the
  // id in 1.2/1.3, speed abilities in 1.4 and extended abilities in 1.11.
  Phy& addPhy(uint8_t address, uint32_t id, uint16_t speedAbility = 0x0031, uint16_t extendedAbility = 0x0024);
  // Told of each PHY added.
  std::function<void(Phy&)> phyAdded;
  // A module plugged into the cage (the model keeps it).
  SfpModule& plugModule(const SfpIdentity& identity);
  // The analog banks behind ATLASCTL (qxa) and CORECTL (qxb), by register,
  // and the words written to CORECTL that were not analog accesses' reads.
  std::array<uint8_t, 256> analog{};
  std::vector<uint32_t> coreWrites;
  // The partner's speed, which a scenario may change (0 unplugs it).
  uint32_t partnerSpeed = 0;
  unsigned pipelineResets = 0;
  // What the last flash update committed, and how many ran.
  std::vector<uint16_t> flash;
  unsigned flashUpdates = 0;

 private:
  void defineRegisters();
  void defineNvm();
  void defineBuses();
  void defineLink();
  bool linkResetting_ = true;
  uint64_t linkGeneration_ = 0;

  Machine& machine_;
  PciFunction& function_;
  ZorbeModelOptions options_;
};

// The EEC size field for a word count (1 << (field + 6) words).
uint32_t zorbeEecSizeField(uint32_t words);

}  // namespace sim
