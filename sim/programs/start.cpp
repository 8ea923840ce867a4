// Linked into the sim builds of the programs only: the machine is built from
// QOR_SIM_SCENARIO before main runs, so a wrong scenario name stops the run
// even when the command touches nothing of the platform (help, version).
// The simulator keeps no state that needs dynamic initialisation, so
// building it this early is safe.
#include "sim/machine.h"

namespace {
[[maybe_unused]] const bool kMachineBuilt = (sim::machine(), true);
}  // namespace
