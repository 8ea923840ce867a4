// qorview's default request (show every feature) on the simulated desktop,
// against a baseline that does the same platform work with no tool logic: a
// recording run of the tool notes every firmware-client request and reply
// read, every helper-driver request (the PCI configuration reads among them)
// and every mapping and MMIO access; the baseline replays them on a fresh
// machine. Both sides build the same scenario, and a third child builds it
// and does nothing else, so that each side's own cost can be told apart.
//
//   bench_qorview_default [pairs]
//
// Prints what the simulator counted for each side, the CPU time and peak
// memory of each child over at least 10 rounds of child processes in
// turning order (min and median), each side's with the scenario child's
// subtracted, the ratio of the tool's CPU time to the baseline's and the
// tool's peak memory beyond the baseline's, and last the own-cost line. For
// instruction counts, run one child alone under callgrind after a recording
// run:
//   bench_qorview_default --record TRACE COUNTS
//   valgrind --tool=callgrind bench_qorview_default --run tool|baseline|scenario TRACE COUNTS
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench/platform_trace.h"
#include "bench/support.h"
#include "sim/machine.h"
#include "tools/qorview/qorview.h"

namespace {

// What the simulator counted for one side.
struct Counted {
  uint64_t exchanges = 0, driver = 0, maps = 0, mmio = 0, waitedNs = 0;
};

void WriteCounted(const std::string& path) {
  sim::Machine& m = sim::machine();
  std::ofstream(path) << m.counter("kelto.requests") << ' ' << m.counter("oxl.requests") << ' '
                      << m.counter("memory.maps") << ' ' << m.counter("mmio.accesses") << ' ' << m.clock().waited()
                      << '\n';
}

Counted ReadCounted(const std::string& path) {
  Counted c;
  std::ifstream(path) >> c.exchanges >> c.driver >> c.maps >> c.mmio >> c.waitedNs;
  return c;
}

void RunTool() {
  std::string program = "qorview";
  char* argv[] = {program.data(), nullptr};
  QorviewMain(1, argv);
}

int Child(const std::string& mode, const std::string& trace, const std::string& counted) {
  int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, STDOUT_FILENO);
  ::dup2(null, STDERR_FILENO);
  bench::InstallScenario("desktop");
  int status = 0;
  if (mode == "record") {
    bench::TraceRecorder recorder;
    recorder.start();
    RunTool();
    sim::machine().observer = nullptr;
    status = recorder.write(trace) ? 0 : 1;
  } else if (mode == "tool") {
    RunTool();
  } else if (mode == "baseline") {
    bench::TraceReplay replay;
    status = replay.run(bench::ReadWhole(trace)) ? 0 : 1;
  }  // "scenario": only the machine built above
  std::fflush(stdout);
  WriteCounted(counted);
  return status;
}

void PrintCounted(const char* name, const Counted& c) {
  std::printf("%-10s %10llu %10llu %10llu %10llu %12.3f\n", name, static_cast<unsigned long long>(c.exchanges),
              static_cast<unsigned long long>(c.driver), static_cast<unsigned long long>(c.maps),
              static_cast<unsigned long long>(c.mmio), c.waitedNs / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--run") return Child(argv[2], argv[3], argv[4]);
  if (argc == 4 && std::string(argv[1]) == "--record") return Child("record", argv[2], argv[3]);
  int pairs = bench::PairCount(argc, argv, 1);
  bench::ScratchDirectory dir;
  std::string trace = dir.file("trace"), toolCounts = dir.file("tool"), baselineCounts = dir.file("baseline"),
              scenarioCounts = dir.file("scenario");
  bench::RunChild({"--record", trace, toolCounts});

  std::vector<bench::Pair> runs = bench::RunPairs(
      pairs, [&] { return bench::RunChild({"--run", "tool", trace, toolCounts}); },
      [&] { return bench::RunChild({"--run", "baseline", trace, baselineCounts}); },
      [&] { return bench::RunChild({"--run", "scenario", trace, scenarioCounts}); });

  std::printf("qorview default request on the simulated desktop, %d rounds\n", pairs);
  std::printf("%-10s %10s %10s %10s %10s %12s\n", "", "exchanges", "driver", "maps", "mmio", "waited ms");
  PrintCounted("qorview", ReadCounted(toolCounts));
  PrintCounted("baseline", ReadCounted(baselineCounts));
  bench::PrintSides("qorview", runs);
  bench::Spread cpu = bench::SpreadOf(runs, [](const bench::Pair& p) { return p.tool.cpuMs / p.baseline.cpuMs; });
  bench::Spread memory =
      bench::SpreadOf(runs, [](const bench::Pair& p) { return p.tool.peakMiB - p.baseline.peakMiB; });
  std::printf("ratio      cpu min %.3f median %.3f (goal <= 1.05); peak beyond the baseline min %.1f median %.1f MiB "
              "(goal <= 4)\n",
              cpu.min, cpu.median, memory.min, memory.median);
  bench::PrintOwnCost("qorview", runs);
  return 0;
}
