// The builders behind the scenario registry, one file each.
#pragma once

#include "sim/machine.h"

namespace sim {

void buildDesktop(Machine& machine);
// The helper driver, PCI Express hierarchy, network interfaces, DMA memory
// and low-memory tables the adapter library reaches.
void addOxlPlatform(Machine& machine);

void modNonRoot(Machine& machine);
void modI686(Machine& machine);
void modNoHostInterface(Machine& machine);
void modQzr0(Machine& machine);
void modNoModinfo(Machine& machine);
void modNoOxlDriver(Machine& machine);

}  // namespace sim
