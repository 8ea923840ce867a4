// A desktop platform: the firmware device with its clients, the adapter
// library's helper driver installed, root user.
#include <algorithm>
#include <vector>

#include "sim/models/host_interface.h"
#include "sim/models/kernel_client.h"
#include "sim/models/programs.h"
#include "sim/models/update_client.h"
#include "sim/scenarios/builders.h"
#include "sim/scenarios/update_values.h"
#include "tools/common/platform_ids.h"

namespace sim {

namespace {

constexpr uint32_t tag(const char (&text)[5]) {
  return static_cast<uint8_t>(text[0]) | static_cast<uint8_t>(text[1]) << 8 | static_cast<uint8_t>(text[2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

// A restore point as the firmware hands it out: an FTPR code partition.
std::vector<uint8_t> restorePointBlob() {
  std::vector<uint8_t> blob(4096);
  for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<uint8_t>(0x5A + i);
  const uint8_t head[16] = {'$', 'C', 'P', 'D', 0, 0, 0, 0, 0, 0, 0, 0, 'F', 'T', 'P', 'R'};
  std::copy(std::begin(head), std::end(head), blob.begin());
  return blob;
}

}  // namespace

void buildDesktop(Machine& m) {
  m.addDevMem();
  m.memory().addRam(0, 0x100000);  // low memory: BIOS area and firmware tables
  m.addHostInterfaceNode("/dev/qzr");
  m.addProgram("modinfo", modinfoProgram({{"qzr_qor", "5.2.0.1017"}}));
  addOxlPlatform(m);

  // Register 1: normal operation, initialisation complete, on AC power.
  PciFunction& qor = addHostInterfaceFunction(m, kPlatformPciVendorId, kHostInterfaceDeviceIds[6],
                                              {kRegister1OnAc, 0x00000000, 0, 0, 0, 0});
  UpdateClientState update;
  update.running = {16, 1, 25, 1865};
  update.localUpdateInterfaces = 1;
  // The wireless microcode and the language partition, each with the
  // instance the firmware wants next in the second pair.
  update.partitions = {
      {tag("WCOD"), {5, 0, 1, 12}, 0x3A1, 0x00050000, 0x3A2, 0x00050001},
      {tag("LOCL"), {2, 0, 0, 4}, 0x1, 0x00020000, 0x1, 0x00020001},
  };
  update.restorePoint = restorePointBlob();
  m.hostInterface().addClient(kUpdateClientGuid, std::make_shared<UpdateClient>(update, &qor));

  KernelClientState kernel;
  kernel.partitions = {{tag("WCOD"), {5, 0, 1, 12}}, {tag("LOCL"), {2, 0, 0, 4}}};
  m.hostInterface().addClient(kKernelClientGuid, std::make_shared<KernelClient>(kernel));
}

}  // namespace sim
