#include <vector>

#include "sim/scenarios.h"
#include "sim/scenarios/builders.h"

namespace sim {

namespace {

constexpr Scenario kScenarios[] = {
    {"desktop", "desktop platform with the firmware device, every firmware client and the adapter library's helper driver installed",
     buildDesktop},
    {"mobile", "mobile platform with a consumer firmware: no manageability client, no GbE or wireless card, SMBIOS in the BIOS area only",
     buildMobile},
    {"hidden-host-interface", "server platform whose host-interface function is hidden, so the firmware status comes from SMBIOS",
     buildHiddenHostInterface},
    {"workstation", "workstation platform of the chipset generation that reads its SPI base from the SPI function",
     buildWorkstation},
};

constexpr Scenario kModifiers[] = {
    {"nonroot", "the programs run as an ordinary user (uid 1000)", modNonRoot},
    {"i686", "the machine reports itself as a 32-bit x86 (i686)", modI686},
    {"no-host-interface", "no host-interface device node", modNoHostInterface},
    {"qzr0", "the host-interface device only at its second node name", modQzr0},
    {"no-modinfo", "the module-information program is not installed", modNoModinfo},
    {"no-oxl-driver", "the adapter library's helper driver is not installed (driverless mode)", modNoOxlDriver},
};

const Scenario* findIn(std::span<const Scenario> table, std::string_view name) {
  for (const Scenario& s : table)
    if (name == s.name) return &s;
  return nullptr;
}

std::string known(std::span<const Scenario> table) {
  std::string names;
  for (const Scenario& s : table) names += std::string(names.empty() ? "" : ", ") + s.name;
  return names;
}

}  // namespace

std::span<const Scenario> scenarios() { return kScenarios; }
std::span<const Scenario> modifiers() { return kModifiers; }

std::unique_ptr<Machine> buildScenario(std::string_view spec, std::string* error) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t comma = spec.find(',', start);
    parts.push_back(spec.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  const Scenario* base = findIn(kScenarios, parts[0]);
  if (base == nullptr) {
    *error = "unknown scenario '" + std::string(parts[0]) + "' (known: " + known(kScenarios) + ")";
    return nullptr;
  }
  auto machine = std::make_unique<Machine>();
  base->build(*machine);
  for (size_t i = 1; i < parts.size(); ++i) {
    const Scenario* mod = findIn(kModifiers, parts[i]);
    if (mod == nullptr) {
      *error = "unknown scenario modifier '" + std::string(parts[i]) + "' (known: " + known(kModifiers) + ")";
      return nullptr;
    }
    mod->build(*machine);
  }
  return machine;
}

}  // namespace sim
