// A desktop platform: a corporate-manageability firmware with every client
// (NFC with its controller's version, touch with a sensor attached, re-key
// due),
// a supported desktop chipset, a business-class wireless card, SMBIOS
// published through the EFI system table, the adapter library's helper
// driver installed, root user.
#include <array>

#include "sim/models/chipset.h"
#include "sim/models/smbios.h"
#include "sim/scenarios/builders.h"
#include "sim/scenarios/platform_parts.h"
#include "tools/common/platform_ids.h"
#include "tools/qorview/lpc_device_ids.h"
#include "tools/qorview/plat_info_tables.h"

namespace sim {

namespace {

constexpr uint64_t kEfiSmbiosRam = 0x7FB80000;
constexpr uint64_t kSmbiosEntry = 0x7FB81000;
constexpr uint64_t kSmbiosTable = 0x7FB81100;
constexpr uint64_t kLegacySmbiosEntry = 0xF0000;
constexpr FirmwareVersion kFirmware{16, 1, 25, 1865};
// Register 1: normal operation, initialisation complete, on AC power;
// register 3 and 4: the FPF state is in register 4 (patch not required),
// SPI flash log present; register 6: FPF and configuration match.
constexpr std::array<uint32_t, 6> kRegisters = {0x90000255, 0x00000000, 0x00000030, 0x00600004, 0x00000000, 0x40000000};

const WCOD_INSTANCE_ENTRY& kCard = WcodInstanceIds[18];  // an Airlink AX card

constexpr uint32_t tag(const char (&text)[5]) {
  return static_cast<uint8_t>(text[0]) | static_cast<uint8_t>(text[1]) << 8 | static_cast<uint8_t>(text[2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

// One 32 MiB part: descriptor, GbE (bank 0 valid), QOR, PDR and a 16 MiB BIOS region.
FlashDeclaration desktopFlash() {
  FlashDeclaration d = standardFlash();
  d.parts = {simFlashPart(QS25L256)};
  d.regions[1] = FlashRegionSpan{0x1000000, 0x1FFFFFF};
  d.regions[2] = FlashRegionSpan{0x003000, 0x7FFFFF};
  d.regions[4] = FlashRegionSpan{0x800000, 0x807FFF};
  d.gbeMac = {0x00, 0x1A, 0xB4, 0x5C, 0x01, 0x02};
  return d;
}

}  // namespace

void buildDesktop(Machine& m) {
  addPlatformBase(m);

  ChipsetOptions chipset;
  chipset.lpcDeviceId = FirstLpcRow(15, LPC_PLATFORM_DESKTOP)->DeviceId;
  chipset.lpcRevision = 0x11;
  chipset.wireless = WirelessCard{kCard.DeviceId, 3, true};
  chipset.spi.flash = desktopFlash();
  // The BIOS protects its last 64 KiB from writes.
  chipset.spi.protectedRanges[0] = 0x1FF0 | 0x1FFFu << 16 | 1u << 31;
  addChipset(m, chipset);
  PciFunction& qor = addHostInterfaceFunction(m, kPlatformPciVendorId, kHostInterfaceDeviceIds[6], kRegisters);

  m.memory().addRam(kEfiSmbiosRam, 0x20000);
  addEfiSystemTable(m, "MPS=0xfc000\nACPI20=0x7fb7e014\nACPI=0x7fb7e000\nSMBIOS3=0x7fb80000\nSMBIOS=0x7fb81000\n");
  publishSmbios(m, {kSmbiosEntry, kLegacySmbiosEntry}, kSmbiosTable,
                {biosInformation(0x0000, "Qorsim Firmware Works", "QSDT.15.0110.2025", "11/05/2025"),
                 firmwareExtension(0x0010, kFirmware),
                 groupAssociation(0x0020, "$QZR", 0xDB, 0x0030),
                 firmwareStatusRecord(0xDB, 0x0030, {{"QZR0", {}}, {"QZR1", kRegisters}}),
                 endOfTable(0x00FF)});

  // Manageability, touch, VYQ and NFC enabled; corporate manageability,
  // Lumic, H SKU, IPv6; a desktop with processor type 2 and chipset type 3.
  UpdateClientState update = runningFirmware(kFirmware, 0x80000414, 0x00020145, 0x00320002);
  update.information[16] = 2;             // BIOS boot state
  update.information[20] = 1;             // TLS
  update.oemId = {0x51, 0x4F, 0x52, 0x53, 0x49, 0x4D, 0x2D, 0x44, 0x45, 0x53, 0x4B, 0x54, 0x4F, 0x50, 0x00, 0x01};
  // The wireless microcode and the language partition, each with the
  // instance the firmware wants next in the second pair.
  update.partitions = {
      {tag("WCOD"), {5, 0, 1, 12}, 0x3A1, 0x00050000, 0x3A2, 0x00050001},
      {tag("LOCL"), {2, 0, 0, 4}, 0x1, 0x00020000, 0x1, 0x00020001},
  };
  update.securityVersion = 3;
  update.ifrRecovery = 1;
  addUpdateClient(m, update, &qor);

  ManageabilityState manageability;
  manageability.wired.ipv4 = 0xC0A80014;  // 192.168.0.20
  manageability.wired.mac = {0x00, 0x1A, 0xB4, 0x5C, 0x01, 0x02};
  manageability.wired.ipv6Addresses = {"fe80::21a:b4ff:fe5c:102"};
  manageability.wireless.ipv4 = 0xC0A80115;  // 192.168.1.21
  manageability.wireless.mac = {0x00, 0x1A, 0xB4, 0x5C, 0x01, 0x03};
  manageability.wireless.ipv6Addresses = {"fe80::21a:b4ff:fe5c:103"};
  manageability.provisioningState = 2;
  manageability.provisioningMode = 2;
  manageability.uuid = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  manageability.linkUp = kDesktopLinkUp;
  manageability.privacyLevel = kDesktopPrivacyLevel;
  addManageabilityClient(m, manageability);

  FirmwareKernelState kernel = standardFirmwareKernel();
  kernel.partitions = {{tag("WCOD"), {5, 0, 1, 12}}, {tag("LOCL"), {2, 0, 0, 4}}};
  addFirmwareKernelClient(m, kernel);

  addKeyboxClient(m, true);
  NfcState nfc;
  nfc.version = kDesktopNfcVersion;
  addNfcClient(m, nfc);
  addReKeyClient(m, kDesktopReKey);
  addTouchClient(m, kDesktopTouch);
}

}  // namespace sim
