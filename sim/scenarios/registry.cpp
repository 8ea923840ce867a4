/*
 * Holds the tables of scenarios, modifiers and settings that a request string can name, and turns
 * such a request into a machine. buildScenario splits the request at commas, lets the first part
 * build the machine, then applies the remaining parts in the order given, so each works on what
 * the earlier ones left. The help text is generated from the same tables, so a new row is both
 * accepted and listed without further changes. An unknown name yields a null machine and an error
 * text that ends with that help.
 */
#include <vector>

#include "sim/scenarios.h"
#include "sim/scenarios/builders.h"

namespace sim {

namespace {

// Each row is a name, a summary for the help text and the function that fills an empty machine.
// Names must not contain a comma, because requests are split there.
constexpr Scenario kScenarios[] = {
    {"desktop", "desktop platform with the firmware device, every firmware client and the adapter library's helper driver installed",
     buildDesktop},
    {"laptop", "the desktop's firmware on a mobile platform running on battery", buildLaptop},
    {"mobile", "mobile platform with a consumer firmware: no manageability client, no GbE or wireless card, SMBIOS in the BIOS area only",
     buildMobile},
    {"hidden-host-interface", "server platform whose host-interface function is hidden, so the firmware status comes from SMBIOS",
     buildHiddenHostInterface},
    {"workstation", "workstation platform of the chipset generation that reads its SPI base from the SPI function",
     buildWorkstation},
};

// Uses the same row type as the scenarios, but these functions receive a machine that is already
// built and change it. A name must not contain an equals sign either, or the request part would be
// taken for a setting.
constexpr Scenario kModifiers[] = {
    {"nonroot", "the programs run as an ordinary user (uid 1000)", modNonRoot},
    {"i686", "the machine reports itself as a 32-bit x86 (i686)", modI686},
    {"no-host-interface", "no host-interface device node", modNoHostInterface},
    {"qzr0", "the host-interface device only at its second node name", modQzr0},
    {"no-modinfo", "the module-information program is not installed", modNoModinfo},
    {"no-oxl-driver", "the adapter library's helper driver is not installed (driverless mode)", modNoOxlDriver},
    {"no-touch-client", "the touch-controller client refuses connections", modNoTouchClient},
    {"no-nfc-client", "the NFC client refuses connections", modNoNfcClient},
    {"no-rekey-client", "the re-key and group-id client refuses connections", modNoReKeyClient},
    {"rekey-refused", "the re-key and group-id client answers every command with status 1", modReKeyRefused},
    {"short-rekey-reply", "the re-key and group-id client's replies end after 24 bytes", modShortReKeyReply},
    {"short-touch-reply", "the touch client's replies end after 20 bytes", modShortTouchReply},
    {"dc-power", "status register 1 reports battery (DC) power", modDcPower},
    {"unknown-power", "status register 1 reports no known power source", modUnknownPower},
    {"update-in-progress", "the last update status is 522: an update is running", modUpdateInProgress},
    {"reboot-pending", "the last update's reset type is 1: a reboot is due", modRebootPending},
    {"local-update-disabled", "local firmware update is disabled (interfaces 0)", modLocalUpdateDisabled},
    {"password-protected", "local update needs the password Qor-local-2026", modPasswordProtected},
    {"oem-id", "updates must name the OEM id 0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9", modOemId},
    {"no-end-status", "an update ends without the end-status message", modNoEndStatus},
    {"stalled-progress", "an update's progress stops at 40 % for good", modStalledProgress},
    {"unreadable-status", "status registers cannot be read once an update is sent", modUnreadableStatus},
    {"no-kernel-client", "the firmware-kernel client refuses connections", modNoKernelClient},
    {"unsupported-device", "the host-interface function has a device id off the allow-list", modUnsupportedDevice},
    {"no-host-interface-function", "no host-interface function 0000:00:16.0 in sysfs", modNoHostInterfaceFunction},
    {"reboot-refused", "the system refuses to restart (EPERM)", modRebootRefused},
    {"clock-set-back", "the first SPI cycle takes a second, and the real-time clock is set back an hour in its middle",
     modClockSetBack},
};

// Each function gets the text after the equals sign, parses it and reports failure through its
// result and a message. A value cannot contain a comma, since the request is split there first;
// the partition lists join their items with + instead.
constexpr Setting kSettings[] = {
    {"running", "the running firmware's version a.b.c.d", setRunning},
    {"data-format", "the running firmware's data format version", setDataFormat},
    {"platform-type", "the platform type word", setPlatformType},
    {"last-status", "the last update status GET_INFO reports", setLastStatus},
    {"last-reset", "the last update's reset type GET_INFO reports", setLastReset},
    {"interfaces", "local update interfaces: 0 disabled, 1 enabled, 2 password", setInterfaces},
    {"password", "the local-update password START must carry", setPassword},
    {"oem-id", "the firmware's OEM id, xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", setOemId},
    {"start-status", "the firmware status every START is answered with", setStartStatus},
    {"end-status", "the status of the end-status message", setEndStatus},
    {"end-reset", "the reset type of the end-status message", setEndReset},
    {"final-percent", "the last progress percentage before the end marker", setFinalPercent},
    {"partitions", "the partition list, TAG:instance:word:instance:word[:a.b.c.d] joined by +", setPartitions},
    {"row-count", "the row count the partition list claims", setRowCount},
    {"kernel-partitions", "the kernel client's partition versions, TAG:a.b.c.d joined by +", setKernelPartitions},
    {"expect-payload", "a file the reassembled update payload must equal", setExpectPayload},
    {"restore-point", "a file whose bytes are the restore point (default: the running firmware's FTPR partition)",
     setRestorePoint},
    {"restore-size", "the restore-point size the firmware claims", setRestoreSize},
    {"max-message", "the update client's maximum message length", setMaxMessage},
    {"unreadable-after", "status registers cannot be read from this many ms after END", setUnreadableAfter},
    {"device-id", "the host-interface function's device id", setDeviceId},
    {"empty-variable", "a firmware file (by path) that holds no bytes, so every read of it is empty",
     setEmptyVariable},
    {"variable-length", "PATH:BYTES: a firmware file (by path) that keeps only its first BYTES bytes", setVariableLength},
};

// Matches the whole name, case included, and returns a pointer into the constant table, or null
// when no row matches.
const Scenario* findIn(std::span<const Scenario> table, std::string_view name) {
  for (const Scenario& s : table)
    if (name == s.name) return &s;
  return nullptr;
}

// A listing line: the name in a column of its own, then the summary.
void line(std::string& text, const std::string& name, const char* summary) {
  constexpr size_t kColumn = 30;
  // Pads short names to 30 characters: nonroot has 7 and gets 23 spaces. A longer name gets one
  // space, and testing the size first keeps the unsigned subtraction from wrapping.
  text += "  " + name + std::string(name.size() < kColumn ? kColumn - name.size() : 1, ' ') + summary + "\n";
}

// For names that are not in a table only. A known setting with a bad value gets a short message
// without the help.
std::string unknown(const std::string& what) { return what + "\n\n" + scenarioHelp(); }

}  // namespace

// The three spans view constant tables with static lifetime, so callers may keep them.
std::span<const Scenario> scenarios() { return kScenarios; }
std::span<const Scenario> modifiers() { return kModifiers; }
std::span<const Setting> settings() { return kSettings; }

std::string scenarioHelp() {
  std::string text = std::string("QOR_SIM_SCENARIO=SCENARIO[,MODIFIER][,SETTING=VALUE]... (default: ") +
                     kDefaultScenario + ")\n\nScenarios:\n";
  // The mark becomes part of the name before padding, so the summary column still lines up.
  for (const Scenario& s : kScenarios)
    line(text, std::string(s.name) + (std::string_view(s.name) == kDefaultScenario ? " (default)" : ""), s.summary);
  text += "\nModifiers, each changing one fact of the scenario:\n";
  for (const Scenario& m : kModifiers) line(text, m.name, m.summary);
  text += "\nSettings, each giving one fact a value (numbers in decimal or 0x hexadecimal):\n";
  for (const Setting& s : kSettings) line(text, std::string(s.name) + "=VALUE", s.summary);
  return text;
}

// On failure error receives the message, so it must point to a string; on success it is left
// untouched. A machine that was partly set up when a later part fails is destroyed on return.
std::unique_ptr<Machine> buildScenario(std::string_view request, std::string* error) {
  // "desktop,nonroot," is what a list built up in a shell often leaves.
  if (request.ends_with(',')) request.remove_suffix(1);
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t comma = request.find(',', start);
    parts.push_back(request.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  const Scenario* base = findIn(kScenarios, parts[0]);
  if (base == nullptr) {
    *error = unknown("unknown scenario '" + std::string(parts[0]) + "'");
    return nullptr;
  }
  auto machine = std::make_unique<Machine>();
  // Has to run before the loop, because modifiers and settings change a machine that the scenario
  // has already filled.
  base->build(*machine);
  for (size_t i = 1; i < parts.size(); ++i) {
    // The equals sign alone decides the kind: "oem-id" is a modifier, while "oem-id=..." is a
    // setting. The split is at the first one, so a value may contain more.
    if (size_t equals = parts[i].find('='); equals != std::string_view::npos) {
      std::string_view name = parts[i].substr(0, equals);
      const Setting* setting = nullptr;
      // Has no break, so the last match would win; the names in the table are distinct, so at most
      // one row matches.
      for (const Setting& s : kSettings)
        if (name == s.name) setting = &s;
      // Doubles as the failure flag, with empty meaning success. The prefix added when apply
      // returns false keeps it non-empty even if apply gave no text; an apply function that
      // succeeds must leave it empty.
      std::string why;
      if (setting == nullptr) why = unknown("unknown scenario setting '" + std::string(name) + "'");
      else if (!setting->apply(*machine, parts[i].substr(equals + 1), &why))
        why = "setting " + std::string(name) + ": " + why;
      if (!why.empty()) {
        *error = why;
        return nullptr;
      }
      continue;
    }
    const Scenario* mod = findIn(kModifiers, parts[i]);
    if (mod == nullptr) {
      *error = unknown("unknown scenario modifier '" + std::string(parts[i]) + "'");
      return nullptr;
    }
    // Runs at its place in the list, so when two parts set the same fact the later one decides.
    mod->build(*machine);
  }
  return machine;
}

}  // namespace sim
