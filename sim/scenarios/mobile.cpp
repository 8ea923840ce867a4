// A mobile platform with fewer features: a consumer firmware (no
// manageability, so its client is absent) with touch, Sarnel, Tevra,
// discovery and NFC present but only touch and Sarnel enabled, a touch
// controller without a sensor, a mobile chipset without GbE or wireless card
// that is re-key capable, a legacy BIOS that publishes SMBIOS in the BIOS
// area only, no group naming a firmware status record, and no keybox
// provisioned.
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
constexpr FirmwareVersion kFirmware{15, 0, 40, 2210};
// Register 1: normal, initialisation complete; register 2: bring-up phase,
// handshaking, ICC programmed with default values; register 5: 1.
constexpr std::array<uint32_t, 6> kRegisters = {0x00000245, 0x30030002, 0x00000000, 0x00000000, 0x00000001, 0x00000000};

}  // namespace

void buildMobile(Machine& m) {
  addPlatformBase(m);

  ChipsetOptions chipset;
  chipset.lpcDeviceId = FirstLpcRow(13, LPC_PLATFORM_MOBILE)->DeviceId;
  chipset.lpcRevision = 0x03;
  chipset.lpcDwordF8 = 0x00420000;  // re-key capable
  chipset.windowLow = 0xE0000003;  // a 128 MiB window
  chipset.gbeRegisters.reset();
  chipset.processorSignature = 0x000806C1;
  // One 16 MiB part of the other vendor; no GbE region.
  chipset.spi.flash.parts = {simFlashPart(KT25F128)};
  chipset.spi.flash.regions[3].reset();
  addChipset(m, chipset);
  PciFunction& qor = addHostInterfaceFunction(m, kPlatformPciVendorId, kHostInterfaceDeviceIds[4], kRegisters);

  publishSmbios(m, {kSmbiosEntry}, kSmbiosTable,
                {biosInformation(0x0000, "Qorsim Firmware Works", "QSMB.13.0042.2024", "03/18/2024"),
                 firmwareExtension(0x0010, kFirmware, false), endOfTable(0x00FF)});

  // Touch and Sarnel enabled; a consumer LP SKU; mobile, processor and chipset type 1.
  UpdateClientState update = runningFirmware(kFirmware, 0x00001010, 0xC0101218, 0x00110001);
  update.oemIdMessageSupported = false;
  addUpdateClient(m, update, &qor);

  FirmwareKernelState kernel = standardFirmwareKernel();
  kernel.files.erase("/fpf/VorlHash");
  kernel.files.erase("/home/sarnel/vorl_hash");
  kernel.files["/fpf/BravikEnabled"] = {{}, 16};  // not readable on this part
  addFirmwareKernelClient(m, kernel);

  addKeyboxClient(m, false);
  addReKeyClient(m, kMobileReKey);
  addTouchClient(m, kMobileTouch);
}

}  // namespace sim
