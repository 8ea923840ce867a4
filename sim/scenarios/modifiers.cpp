// Modifiers: one changed fact on top of a named scenario.
#include "sim/models/programs.h"
#include "sim/scenarios/builders.h"

namespace sim {

void modNonRoot(Machine& m) { m.identity.uid = 1000; }

void modI686(Machine& m) { m.identity.machine = "i686"; }

void modNoHostInterface(Machine& m) {
  m.files().remove("/dev/qzr");
  m.files().remove("/dev/qzr0");
}

void modQzr0(Machine& m) {
  m.files().remove("/dev/qzr");
  m.addHostInterfaceNode("/dev/qzr0");
}

void modNoModinfo(Machine& m) { m.addProgram("modinfo", nullptr); }

}  // namespace sim
