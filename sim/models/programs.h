// Models of the system programs the product runs.
#pragma once

#include <map>
#include <string>

#include "sim/machine.h"

namespace sim {

// "modinfo -F version <module>": the version of each module named here; an
// unknown module fails with an error on standard error only.
Program modinfoProgram(std::map<std::string, std::string> versions);

}  // namespace sim
