// A desktop platform: the firmware device with its clients, the adapter
// library's helper driver installed, root user.
#include "sim/models/host_interface.h"
#include "sim/models/programs.h"
#include "sim/models/update_client.h"
#include "sim/scenarios/builders.h"
#include "tools/common/platform_ids.h"

namespace sim {

void buildDesktop(Machine& m) {
  m.addDevMem();
  m.memory().addRam(0, 0x100000);  // low memory: BIOS area and firmware tables
  m.addHostInterfaceNode("/dev/qzr");
  m.addProgram("modinfo", modinfoProgram({{"qzr_qor", "5.2.0.1017"}}));
  addOxlPlatform(m);

  // Register 1: normal operation, initialisation complete, on AC power.
  PciFunction& qor = addHostInterfaceFunction(m, kPlatformPciVendorId, kHostInterfaceDeviceIds[6],
                                              {0x90000255, 0x00000000, 0, 0, 0, 0});
  UpdateClientState update;
  update.running = {16, 1, 25, 1865};
  update.localUpdateInterfaces = 1;
  m.hostInterface().addClient(kUpdateClientGuid, std::make_shared<UpdateClient>(update, &qor));
}

}  // namespace sim
