// The firmware's answers to qorview: every firmware client of the simulated
// desktop answers each request with messages from the fuzz bytes. The first
// byte picks what runs: one getter of the feature table that asks the
// firmware (after the platform cache is filled, from the same bytes), the
// whole default feature table walk, or one of the version flows.
//
// The desktop is built and the library started once; the getters' caches
// (platform cache, dependency vector, touch data) are emptied before every
// input, and the scripted clients keep no state.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "sim/scenarios.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/targets.h"
#include "tools/qorview/feature_control.h"
#include "tools/qorview/feature_getters.h"
#include "tools/qorview/feature_info.h"
#include "tools/qorview/plat_dependencies.h"
#include "tools/qorview/plat_info.h"
#include "tools/qorview/qorview.h"
#include "tools/qorview/run_scope.h"
#include "tools/qorview/tool_init.h"

namespace qorfuzz {

namespace {

Script g_script;
sim::Machine* g_machine = nullptr;
size_t g_descriptors = 0;

// The feature table's getters that ask the firmware something on the
// desktop, each once, in table order; the others read only the platform
// (some scan every PCI address), which other targets explore.
std::vector<FeatureGetter> g_getters;

void RunGetter(FeatureGetter getter) {
  InitializePlatInfo();
  static char value[kFeatureValueSize];
  std::memset(value, 0, sizeof value);
  getter(value);
  Require(std::memchr(value, 0, sizeof value) != nullptr, "a getter left its value unterminated");
}

void EmptyCaches() {
  gPlatInfoInit = 0;
  gGenPlatDep = 0;
  gPlatformDependencies = 0;
  gTouchDataValid = 0;
}

// On the desktop with its own models.
void FindFirmwareGetters(sim::Machine& machine) {
  g_getters.clear();
  for (unsigned i = 0; i < featureListSize; ++i) {
    FeatureGetter g = featureList[i].getter;
    if (g == nullptr || std::find(g_getters.begin(), g_getters.end(), g) != g_getters.end()) continue;
    RunScope run;
    EmptyCaches();
    InitializePlatInfo();
    unsigned connects = machine.hostInterface().connects;
    RunGetter(g);
    if (machine.hostInterface().connects != connects) g_getters.push_back(g);
  }
  machine.forgetRecords();
}

// The flows after the getters' selectors.
int (*const kFlows[])() = {ExecuteRunCmd, ExecuteFitVerCmd, ExecuteIntVerCmd};

sim::Machine& StartOnDesktop() {
  std::string error;
  std::unique_ptr<sim::Machine> built = sim::buildScenario("desktop", &error);
  if (!built) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::abort();
  }
  sim::Machine& machine = sim::install(std::move(built));
  // Physical memory mapped into the process (the driver answers the rest):
  // every register access maps, copies and unmaps, and through the driver
  // each would be three requests.
  setenv("MAP_USER_MODE", "1", 1);
  if (ToolInit() != 0) {
    std::fprintf(stderr, "the library did not start on the desktop\n");
    std::abort();
  }
  return machine;
}

// One input is one run of the tool: what it reads once a run (the buses'
// devices, the SMBIOS table) is read afresh for each.
void RunSelected(uint8_t selector) {
  RunScope run;
  EmptyCaches();
  size_t choice = selector % (g_getters.size() + std::size(kFlows));
  if (choice < g_getters.size())
    RunGetter(g_getters[choice]);
  else
    kFlows[choice - g_getters.size()]();
  CloseLogs();
}

void SetUp() {
  g_machine = &StartOnDesktop();
  FindFirmwareGetters(*g_machine);
  ScriptEveryClient(g_machine->hostInterface(), g_script);
  g_descriptors = g_machine->openDescriptors();
}

int Run(std::span<const uint8_t> input) {
  Reader reader(input);
  uint8_t selector = reader.u8();
  g_script.start(reader.rest());
  RunSelected(selector);
  Settle(*g_machine);
  Check(*g_machine, g_descriptors);
  return 0;
}

// Every selector on the desktop with the simulator's own models answering.
void WriteSeeds(const std::string& directory) {
  sim::Machine& machine = StartOnDesktop();
  FindFirmwareGetters(machine);
  Recorder recorder;
  RecordEveryClient(machine.hostInterface(), recorder);
  size_t selectors = g_getters.size() + std::size(kFlows);
  for (size_t selector = 0; selector < selectors; ++selector) {
    recorder.out.data.clear();
    recorder.out.u8(static_cast<uint8_t>(selector));
    RunSelected(static_cast<uint8_t>(selector));
    machine.forgetRecords();
    WriteSeed(directory, "selector-" + std::to_string(selector), recorder.out.data);
  }
}

}  // namespace

const Target kQorviewReplies{"qorview_replies", SetUp, Run, WriteSeeds};

}  // namespace qorfuzz
