// The firmware's answers to qorflash, in every flow: the update client and
// the firmware-kernel client answer each request with messages from the fuzz
// bytes, and each read of the host-interface function's identity and status
// registers (the platform check, the power source, the progress polling)
// takes its value from them too. The first byte picks the command line; the
// images the update flows name lie in the working directory.
//
// The machine is built once: the clients and registers keep no state of
// their own, so an input changes only what the program leaves behind (the
// restore point it saved, its connection).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "sim/models/update_client.h"
#include "sim/scenarios.h"
#include "sim/scenarios/update_values.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/qorflash_fuzz.h"
#include "tests/fuzz/targets.h"
#include "tests/support/arguments.h"
#include "tests/support/tool_tables.h"
#include "tests/tools/qorflash/option_state.h"
#include "tools/common/platform_ids.h"
#include "tools/qorflash/command_line_syntax.h"
#include "tools/qorflash/fw_update_lcl.h"
#include "tools/qorflash/fwupdatelib.h"

namespace qorfuzz {

namespace {

constexpr sim::PciAddress kHostFunction{0, 0, 0x16, 0};
// The identity dword and the six status registers.
constexpr uint32_t kHostRegisters[] = {0x00, 0x40, 0x48, 0x60, 0x64, 0x68, 0x6C};
constexpr const char* kSaved = "saved.bin";

const std::vector<std::string> kFlows[] = {
    {"-fwver"},
    {"-fwver", "upd.bin"},
    {"-partver", "wcod"},
    {"-save", kSaved},
    {"-f", "upd.bin", "-y"},
    {"-f", "upd.bin", "-y", "-verbose", "-allowsv", "-pass", "secret", "-oemid", sim::kScenarioOemId},
    {"-f", "restore.bin", "-y"},
    {"-f", "upd.bin", "-partid", "wcod", "-y"},
    {"-f", "wcod.bin", "-partid", "locl", "-y", "-verbose"},
    {"-f", "upd.bin", "-partid", "wcod", "-instid", "3a2", "-y", "-forcereset"},
};
constexpr size_t kFlowCount = std::size(kFlows);

Script g_script;
sim::Machine* g_machine = nullptr;
qortest::TablesAtStart* g_tables = nullptr;

void WriteFile(const char* name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The working directory's images and the tables, for the fuzz run and the recordings alike.
void Prepare() {
  WriteFile("upd.bin", DesktopFullImage());
  WriteFile("wcod.bin", DesktopWcodPartition());
  WriteFile("restore.bin", DesktopRestorePoint());
  if (g_tables == nullptr)
    g_tables = new qortest::TablesAtStart({"qorflash", ParamList, SubParamList, RuleSequences, kExecutableName,
                                           HelpStartLines(), HelpEndLines(), DefaultExampleLines()});
}

// One run of the flow, and what the run leaves behind put away.
void RunFlow(uint8_t selector) {
  ResetQorflashOptions();
  g_ignore = 0;
  g_tables->restore();
  qortest::Arguments arguments("qorflash", kFlows[selector % kFlowCount]);
  QorflashRun(arguments.argc(), arguments.argv());
  FwuDisconnect();
  RemoveFile(kSaved);
  CloseLogs();
}

void SetUp() {
  Prepare();
  auto machine = std::make_unique<sim::Machine>();
  machine->addHostInterfaceNode("/dev/qzr");
  // What the registers read once the script has run out: on AC power, and an
  // update at 100 %, so that polling ends soon rather than at its time-out.
  sim::PciFunction& function = sim::addHostInterfaceFunction(*machine, kPlatformPciVendorId,
                                                             kHostInterfaceDeviceIds[0], {0x90000255, 0x70640000});
  ScriptRegisters(function, kHostRegisters, g_script);
  ScriptEveryClient(machine->hostInterface(), g_script);
  g_machine = &sim::install(std::move(machine));
}

int Run(std::span<const uint8_t> input) {
  Reader reader(input);
  uint8_t selector = reader.u8();
  g_script.start(reader.rest());
  RunFlow(selector);
  Settle(*g_machine);
  Check(*g_machine);
  return 0;
}

// A flow on a named platform with the simulator's own models answering,
// recorded as an input of this target; the end-status message may be given
// another length.
void Record(const std::string& directory, const std::string& scenario, uint8_t selector, size_t endStatusLength = 28,
            std::string name = "") {
  std::string error;
  std::unique_ptr<sim::Machine> built = sim::buildScenario(scenario, &error);
  if (!built) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  sim::Machine& machine = sim::install(std::move(built));
  auto* update = dynamic_cast<sim::UpdateClient*>(machine.hostInterface().client(sim::Guid::parse(sim::kUpdateClientGuid)));
  // The end-status message goes with END, where a script holds it.
  update->state.sendEndStatus = false;
  std::vector<uint8_t> endStatus = sim::leWords({0, update->state.endStatus, update->state.endResetType});
  endStatus.resize(endStatusLength, 0);
  Recorder recorder;
  recorder.out.u8(selector);
  RecordEveryClient(machine.hostInterface(), recorder, [&](const sim::Guid& guid) -> LaterMessages {
    if (!(guid == sim::Guid::parse(sim::kUpdateClientGuid))) return nullptr;
    return [endStatus](std::span<const uint8_t> request) {
      return sim::getLe(request, 0, 4) == 6 ? std::vector<std::vector<uint8_t>>{endStatus}
                                            : std::vector<std::vector<uint8_t>>{};
    };
  });
  RecordRegisters(*machine.pci(kHostFunction), kHostRegisters, recorder);
  RunFlow(selector);
  if (name.empty()) name = scenario + "-" + std::to_string(selector);
  for (char& c : name)
    if (c == ',' || c == '=') c = '_';
  WriteSeed(directory, name, recorder.out.data);
}

void WriteSeeds(const std::string& directory) {
  Prepare();
  for (uint8_t selector = 0; selector < kFlowCount; ++selector) Record(directory, "desktop", selector);
  Record(directory, "laptop", 4);
  Record(directory, "desktop,update-in-progress", 4);
  Record(directory, "desktop,password-protected", 5);
  Record(directory, "desktop,oem-id", 5);
  Record(directory, "desktop,max-message=455", 0);
  // Found: an end-status message longer than 28 bytes was read cut to 28.
  Record(directory, "desktop", 9, 100, "regression-long-end-status");
}

}  // namespace

const Target kQorflashReplies{"qorflash_replies", SetUp, Run, WriteSeeds};

}  // namespace qorfuzz
