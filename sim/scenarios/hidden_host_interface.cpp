// A server platform whose host-interface function is hidden from the PCI
// bus (its configuration space answers all ones), so the firmware status
// registers come from the SMBIOS record of the "$QZR" group. Its 1S
// workstation chipset finds its SPI base through the server path. The
// firmware has standard and small-business manageability (which hides the
// manageability network rows), BRAVIK and the Fenwold capability.
#include "sim/models/chipset.h"
#include "sim/models/smbios.h"
#include "sim/scenarios/builders.h"
#include "sim/scenarios/platform_parts.h"
#include "tools/common/platform_ids.h"
#include "tools/qorview/lpc_device_ids.h"

namespace sim {

namespace {

constexpr uint64_t kEfiSmbiosRam = 0x6F000000;
constexpr uint64_t kSmbiosEntry = 0x6F000000;
constexpr uint64_t kSmbiosTable = 0x6F000040;
constexpr FirmwareVersion kFirmware{14, 5, 3, 1440};
// Register 2: micro-kernel, host wake; register 3 and 4: secondary FPF bank
// in use after the patch, SPI flash log present; register 6: match.
constexpr std::array<uint32_t, 6> kRegisters = {0x00000245, 0x20090000, 0x00000030, 0x00C00004, 0x00000010, 0x40000000};

}  // namespace

void buildHiddenHostInterface(Machine& m) {
  addPlatformBase(m);

  ChipsetOptions chipset;
  chipset.lpcDeviceId = LPC_ID_1SWS_A;
  chipset.graphics = false;
  chipset.serverBus = 0x64;
  chipset.processorSignature = 0x00050654;  // family 6, model 0x55
  // Two parts of different kinds, 16 and 8 MiB.
  chipset.spi.flash.parts = {simFlashPart(QS25L128), simFlashPart(QS25L064)};
  addChipset(m, chipset);
  PciFunction& qor = addHostInterfaceFunction(m, kPlatformPciVendorId, kHostInterfaceDeviceIds[5], kRegisters);
  qor.responding = false;

  m.memory().addRam(kEfiSmbiosRam, 0x10000);
  addEfiSystemTable(m, "ACPI20=0x6effe014\nSMBIOS=0x6f000000\n");
  publishSmbios(m, {kSmbiosEntry}, kSmbiosTable,
                {biosInformation(0x0000, "Qorsim Firmware Works", "QSSV.14.0007.2025", "07/01/2025"),
                 firmwareExtension(0x0010, kFirmware),
                 groupAssociation(0x0020, "$QZR", 0xDB, 0x0030),
                 firmwareStatusRecord(0xDB, 0x0030, {{"QZR3", {}}, {"QZR2", {}}, {"QZR1", kRegisters}}),
                 endOfTable(0x00FF)});

  // Standard and small-business manageability, BRAVIK and Fenwold; manageability
  // and BRAVIK enabled; a server, processor type 3, chipset type 4.
  addUpdateClient(m, runningFirmware(kFirmware, 0x20000004, 0x2200000E, 0x00430004), &qor);

  ManageabilityState manageability;
  manageability.wired.ipv4 = 0x0A000105;  // 10.0.1.5
  manageability.wired.mac = {0x00, 0x1A, 0xB4, 0x7E, 0x10, 0x01};
  manageability.wireless.lanStatus = kManageabilityNotSupported;
  manageability.wireless.ipv6Status = kManageabilityNotSupported;
  manageability.provisioningState = 0;
  addManageabilityClient(m, manageability);
  addFirmwareKernelClient(m, standardFirmwareKernel());
  addKeyboxClient(m, false);
  addReKeyClient(m, kHiddenReKey);
}

}  // namespace sim
