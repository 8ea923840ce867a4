// A workstation platform: the workstation chipset generation, whose SPI base
// is read from the SPI function's BAR, with every client of the desktop
// except manageability networking on wireless, and a wireless card whose
// micro-code the firmware holds.
#include "sim/models/chipset.h"
#include "sim/models/smbios.h"
#include "sim/scenarios/builders.h"
#include "sim/scenarios/platform_parts.h"
#include "tools/common/platform_ids.h"
#include "tools/qorview/lpc_device_ids.h"

namespace sim {

namespace {

constexpr uint64_t kSmbiosEntry = 0xF0000;
constexpr uint64_t kSmbiosTable = 0xF1000;
constexpr FirmwareVersion kFirmware{16, 0, 15, 1700};
constexpr uint16_t kWorkstationCard = 0x5A80;  // an Airlink BE card
// Register 2: the firmware-update phase at its end.
constexpr std::array<uint32_t, 6> kRegisters = {0x00000245, 0x707F0000, 0x00000000, 0x00000000, 0x00000000, 0xC0000000};

}  // namespace

void buildWorkstation(Machine& m) {
  addPlatformBase(m);

  ChipsetOptions chipset;
  chipset.lpcDeviceId = FirstLpcRow(16, LPC_PLATFORM_SERVER)->DeviceId;
  chipset.spiBar = 0xFE020000;
  // Two 16 MiB parts of one kind with an EC and a 10GbE region; the GbE
  // region's bank 1 is the valid one. Not locked down, override jumper set.
  chipset.spi.flash.parts = {simFlashPart(QS25L128), simFlashPart(QS25L128)};
  chipset.spi.flash.regions[8] = FlashRegionSpan{0x1000000, 0x107FFFF};
  chipset.spi.flash.regions[11] = FlashRegionSpan{0x1800000, 0x18FFFFF};
  chipset.spi.flash.gbeBanks = {GbeBank{false, 0}, GbeBank{true, 0x0E05}};
  chipset.spi.flash.gbeMac = {0x00, 0x1A, 0xB4, 0x6D, 0x20, 0x0B};
  chipset.spi.lockedDown = false;
  chipset.spi.overrideJumper = true;
  chipset.wireless = WirelessCard{kWorkstationCard, 4, true};
  addChipset(m, chipset);
  PciFunction& qor = addHostInterfaceFunction(m, kPlatformPciVendorId, kHostInterfaceDeviceIds[6], kRegisters);

  publishSmbios(m, {kSmbiosEntry}, kSmbiosTable,
                {biosInformation(0x0000, "Qorsim Firmware Works", "QSWS.16.0003.2025", "09/30/2025"),
                 firmwareExtension(0x0010, kFirmware), endOfTable(0x00FF)});

  // Corporate manageability, H SKU, IPv6; a workstation. Local updates need a password.
  UpdateClientState update = runningFirmware(kFirmware, 0x00000404, 0x00020105, 0x00420008);
  update.localUpdateInterfaces = 2;
  update.password = "workstation";
  update.partitions = {wirelessMicrocodeRow(kWorkstationCard)};
  addUpdateClient(m, update, &qor);

  ManageabilityState manageability;
  manageability.wired.ipv4 = 0xAC100A0B;  // 172.16.10.11
  manageability.wired.mac = {0x00, 0x1A, 0xB4, 0x6D, 0x20, 0x0B};
  manageability.wireless.lanStatus = kManageabilityNotSupported;
  manageability.wireless.ipv6Status = kManageabilityNotSupported;
  manageability.provisioningState = 1;
  manageability.provisioningMode = 1;
  addManageabilityClient(m, manageability);
  addFirmwareKernelClient(m, standardFirmwareKernel());
  addKeyboxClient(m, true);
  addReKeyClient(m, kWorkstationReKey);
}

}  // namespace sim
