// A gigabit function as module 0 and its hardware layer meet it: the
// family's BARs on the register path a test asks for, the registers the
// open, start, stop, reset and release touch, the PHY behind MDIC, the
// two-wire bus behind I2CCMD with an optional SFP module, the semaphores,
// the mPHY window and the interconnect register, the power-management word
// and, on a PF, a static SR-IOV capability.
#pragma once

#include <cstdint>
#include <optional>

#include "sim/models/dma_rings.h"
#include "sim/models/gxn_card_flash.h"
#include "sim/models/gxn_card.h"
#include "sim/models/gxn_chipset_lan.h"
#include "sim/models/gxn_invm.h"
#include "sim/models/gxn_legacy.h"
#include "sim/models/gxn_mailbox.h"
#include "sim/models/gxn_packet_buffer.h"
#include "sim/models/gxn_security.h"
#include "sim/models/gxn_server.h"
#include "sim/models/gxn_sriov.h"
#include "sim/models/gxn_windows.h"
#include "sim/models/host_command_ram.h"
#include "sim/models/hw_semaphore.h"
#include "sim/models/i2c_devices.h"
#include "sim/models/parallel_flash.h"
#include "sim/models/phy.h"
#include "sim/models/phy_commands.h"
#include "sim/models/qebf_flash.h"
#include "sim/models/system_time.h"
#include "sim/scenarios/adapters.h"

namespace sim {

// Types 13-18 beyond the server profile they reuse.
struct GxnPcieOptions {
  bool onBoardFlash = false;  // types 15-17: the NVM in flash behind EEWR
  GxnOnBoardFlashOptions flash;
  GxnSizeWordFirmwareOptions sizeWordFirmware;  // types 13-14
  bool serdesScript = false;  // 0x00180 and STATUS's link from a script
};

struct GxnOptions {
  unsigned type = 25;     // a gxn_mac_type; its first id unless deviceId is given
  uint16_t deviceId = 0;
  uint16_t vendorId = 0;  // 0: the platform vendor's
  uint8_t revision = 1;
  uint8_t bus = 0x10;
  uint8_t function = 0;
  bool ioBar = false;
  uint16_t ioBase = 0;  // the I/O BAR's first port (0: by the function)
  bool configurationWindow = false;
  uint16_t msixVectors = 0;
  uint8_t powerState = 0;  // D state in the power-management word at 0xCC
  std::optional<SriovOptions> sriov;
  // With SR-IOV: a BAR1 of this many bytes that the enable hands to the VF
  // BARs, and VFs that come and go with VF Enable (0: a static capability).
  uint64_t vfBarSpace = 0;
  PhyKind phy = PhyKind::kM88;
  uint32_t phyId = 0x01410C90;
  uint8_t phyAddress = 1;
  std::optional<SfpIdentity> sfp;
  uint32_t packetBufferKb = 48;  // receive and transmit shares of the packet buffer
  // The server family (types 25-29): its register profile, NVM and links.
  GxnServerOptions server;
  // The chipset LAN (types 19-24): its flash-held NVM, firmware and straps.
  GxnChipsetLanOptions chipset;
  // The PCI and PCI-X generations (types 1-12): their EEPROM, fibre partner
  // and bus; with pcix the function also carries a PCI-X capability whose
  // MMRBC is above the designed maximum.
  GxnLegacyOptions legacy;
  // Types 1-10: a parallel flash on the flash BAR (type 4, the SPI part of
  // cardFlash on CTRL_EXT's clock and select and CTRL's data lines).
  std::optional<ParallelFlashPart> parallelFlash;
  std::optional<LinkPartner> partner;  // plugged into the PHY
  bool sgmiiPhyOnI2c = false;          // the PHY answers on the two-wire bus instead of MDIO
  bool emcSensor = false;              // the EMC thermal sensor on the two-wire bus (0xF8)
  std::optional<uint64_t> phyResetNs;  // how long the PHY's reset runs, when not its kind's
  HostCommandRamOptions hostInterface;  // the server family's manageability firmware
  // The flash-less family (types 30-31): the shadow RAM's flash and the iNVM.
  GxnShadowRamOptions shadowRam;
  GxnInvmOptions invm;
  GxnIpSecOptions ipsec;                // type 26's SA tables
  // The card's own flash on FLA (types 13-18 and 25-29; no chip unless a part
  // is given), behind the flash BAR and, types 27-29, the register BAR's 0x20000.
  GxnCardFlashOptions cardFlash;
  // The first PCIe family and the dual-port server LAN (types 13-18).
  GxnPcieOptions pcie;
  GxnCard* card = nullptr;  // a port of a two-port card (addGxnCard)
  std::optional<QebfFlashOptions> qebfFlash;  // type 30: a flash fitted
};

inline constexpr uint16_t kGxnPorts = 0xE000;
inline constexpr uint32_t kGxnPowerManagement = 0xCC;
inline constexpr uint32_t kGxnStatus = 0x80080783;  // the LAN id in bits 3:2 follows the function

// The two-wire bus and what hangs on it, kept by the machine.
struct GxnTwoWire : Model {
  I2cBus bus;
  std::optional<SfpModule> module;
  std::optional<PhyOverI2c> sgmiiPhy;
  std::optional<EmcSensor> emc;
};

struct GxnDevice {
  AdapterFunction adapter;
  PhyBus* phys = nullptr;
  Phy* phy = nullptr;
  MdiCommand* mdic = nullptr;
  GxnTwoWire* twoWire = nullptr;
  I2cCommand* i2ccmd = nullptr;
  I2cPinSlave* i2cPins = nullptr;  // the server types' bit-banged lines on 0x0102C
  SoftwareSemaphore* swsm = nullptr;
  SoftwareFlag* swflag = nullptr;
  GxnMphyWindow* mphy = nullptr;
  GxnInterconnect* interconnect = nullptr;
  GxnServer* server = nullptr;  // types 25-31 (the flash-less ones reuse the profile)
  DmaRings* rings = nullptr;
  GxnChipsetLan* chipset = nullptr;  // types 19-24, the GbE flash window on the flash BAR
  HostCommandRam* hostInterface = nullptr;  // types 25-31
  SystemTime* systemTime = nullptr;         // the types with a hardware clock: 16, 21 and 26-31
  GxnPacketBuffer* packetBuffer = nullptr;  // types 19-31
  GxnShadowRam* shadowRam = nullptr;        // types 30-31
  GxnInvm* invm = nullptr;                  // types 30-31
  GxnIpSecTables* ipsec = nullptr;          // type 26; MACsec registers on 21-23 and 26
  GxnLegacy* legacy = nullptr;              // types 1-12
  ParallelFlashChip* parallelFlash = nullptr;   // types 1-10 with options.parallelFlash
  SpiFlashChip* pinFlash = nullptr;             // type 4 with options.cardFlash.part
  GxnCardFlash* cardFlash = nullptr;        // types 13-29
  GxnCard* card = nullptr;
  GxnSizeWordFirmware* sizeWordFirmware = nullptr;  // types 13-14
  EepromWords* eewr = nullptr;                      // types 15-17
  GxnOnBoardFlash* onBoardFlash = nullptr;          // types 15-17 with pcie.onBoardFlash
  GxnSerdesScript* serdesScript = nullptr;
  QebfFlash* qebfFlash = nullptr;
  GxnMailbox* mailbox = nullptr;  // types 26, 28 and 29 with SR-IOV: the PF side of each VF's mailbox
  GxnSriov* vfs = nullptr;        // with vfBarSpace
};

inline bool gxnServerType(unsigned type) { return type >= 25 && type <= 31; }
inline bool gxnChipsetLanType(unsigned type) { return type >= 19 && type <= 24; }
inline bool gxnFlashLessType(unsigned type) { return type == 30 || type == 31; }
inline bool gxnLegacyType(unsigned type) { return type >= 1 && type <= 12; }
// The PCI-X capability of a legacy function with `pcix` set.
inline constexpr uint32_t kGxnPcixCapability = 0xE4;
inline bool gxnPcieType(unsigned type) { return type >= 13 && type <= 18; }

GxnDevice addGxnFunction(Machine& machine, const GxnOptions& options);
// The flash BAR a function gets: its card chip's size, or its on-board flash's (0: none).
uint64_t gxnFlashBarSize(const GxnOptions& options);
// A Qebb PF whose VFs come and go (up to 7, the VF id of the family, a 1 MiB
// BAR1 for their BARs) on an NVM whose size word (0x0F bits 8-10, code 2)
// leaves room for 4 VFs.
inline constexpr uint16_t kGxnVfNvmSizeWord = 0x0200;
GxnOptions gxnQebbWithVfs(uint8_t bus = 0x10, uint8_t function = 0);
// Types 13-18: the registers and models beyond the server profile (gxn_card.cpp).
void addGxnPcieParts(Machine& machine, NicRegisters& registers, const GxnOptions& options, unsigned type,
                     GxnDevice& device);
// A two-port card (types 13, 14 and 18): functions 0 and 1 of `options`'s
// bus and device, one card between them (gxn_card.cpp).
struct GxnCardDevices {
  GxnCard* card = nullptr;
  GxnDevice port[2];
};
GxnCardDevices addGxnCard(Machine& machine, const GxnOptions& options);
// The family's descriptor rings on the function's registers (gxn_rings.cpp).
DmaRings& addGxnRings(Machine& machine, NicRegisters& registers, unsigned type);

}  // namespace sim
