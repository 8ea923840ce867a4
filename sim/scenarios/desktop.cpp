// A desktop platform: the firmware device with its clients, the adapter
// library's helper driver installed, root user.
#include "sim/models/host_interface.h"
#include "sim/models/programs.h"
#include "sim/scenarios/builders.h"

namespace sim {

void buildDesktop(Machine& m) {
  m.addDevMem();
  m.memory().addRam(0, 0x100000);  // low memory: BIOS area and firmware tables
  m.addHostInterfaceNode("/dev/qzr");
  m.addProgram("modinfo", modinfoProgram({{"qzr_qor", "5.2.0.1017"}}));
  addOxlPlatform(m);
}

}  // namespace sim
