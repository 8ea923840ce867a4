// Named scenarios: whole platforms the sim programs and the end-to-end tests
// run on, modifiers that change one fact of a scenario, and settings that
// give one fact a value. A scenario is named in QOR_SIM_SCENARIO as "name"
// or "name,modifier,setting=value,..."; "help" lists them all.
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

// A setting's apply answers false, with *error, for a value it cannot take.
struct Setting {
  const char* name;
  const char* summary;
  bool (*apply)(Machine& machine, std::string_view value, std::string* error);
};

inline constexpr const char* kDefaultScenario = "desktop";

std::span<const Scenario> scenarios();
std::span<const Scenario> modifiers();
std::span<const Setting> settings();

// The scenarios, modifiers and settings with a line each, the default named.
std::string scenarioHelp();

// The machine a scenario text names (one trailing comma allowed); nullptr
// and *error for an unknown name (followed by scenarioHelp) or a value a
// setting refuses.
std::unique_ptr<Machine> buildScenario(std::string_view request, std::string* error);

}  // namespace sim
