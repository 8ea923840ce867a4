// Named scenarios: whole platforms the sim programs and the end-to-end tests
// run on, and modifiers that change one fact of a scenario. A scenario is
// named in QOR_SIM_SCENARIO as "name" or "name,modifier,modifier".
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "sim/machine.h"

namespace sim {

struct Scenario {
  const char* name;
  const char* summary;
  void (*build)(Machine& machine);
};

inline constexpr const char* kDefaultScenario = "desktop";

std::span<const Scenario> scenarios();
std::span<const Scenario> modifiers();

// The machine a scenario text names; nullptr and *error for an unknown name.
std::unique_ptr<Machine> buildScenario(std::string_view spec, std::string* error);

}  // namespace sim
