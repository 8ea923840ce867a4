// The SPI flash cycles through qorview's own code on the simulated desktop,
// in virtual time, against what the part needs: the chip's busy time for
// each cycle plus the register accesses the cycle's steps make (set-up,
// status, data), while the polls made during a cycle are covered by its busy
// time. A ratio above 1 is time spent polling or waiting beyond that. Then
// the library's brute-force PCI scan of every segment through the helper
// driver, in CPU time.
//
//   bench_flash_timing [runs]
//
// Each run is a child process of its own; the figures are min and median
// over at least 10 runs, and the ratio line comes last.
#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support.h"
#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_pci.h"
#include "sim/machine.h"
#include "sim/models/spi_controller.h"
#include "tools/qorview/lpc_dev_id.h"
#include "tools/qorview/spi_flash_utils.h"
#include "tools/qorview/tool_init.h"

namespace {

constexpr uint32_t kBlock = 4096;

struct Cycle {
  double virtualUs = 0, neededUs = 0;
  uint64_t cycles = 0, accesses = 0, polls = 0;
};

uint64_t BusyTime(const sim::SpiTimings& t, const sim::SpiCycle& c) {
  switch (c.type) {
    case 0: return t.read;
    case 2: return t.write;
    case 3: return t.erase4K;
    case 4: return t.erase64K;
    default: return t.readId;
  }
}

// One operation's virtual time against the part's needs.
template <typename Operation>
Cycle Measure(sim::SpiController& spi, Operation operation) {
  sim::Machine& m = sim::machine();
  uint64_t start = m.clock().now(), accesses = m.counter("spi.accesses"), polls = spi.accessesWhileRunning;
  size_t first = spi.cycles.size();
  if (int status = operation(); status != 0) {
    std::fprintf(stderr, "a flash operation failed with status %d\n", status);
    std::exit(1);
  }
  Cycle c;
  c.accesses = m.counter("spi.accesses") - accesses;
  c.polls = spi.accessesWhileRunning - polls;
  c.cycles = spi.cycles.size() - first;
  uint64_t busy = 0;
  for (size_t i = first; i < spi.cycles.size(); ++i) busy += BusyTime(spi.options().timings, spi.cycles[i]);
  c.virtualUs = static_cast<double>(m.clock().now() - start) / 1000.0;
  c.neededUs = static_cast<double>(busy + (c.accesses - c.polls) * spi.options().timings.access) / 1000.0;
  return c;
}

double CpuMs() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

int Child(const std::string& results) {
  int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, STDOUT_FILENO);
  bench::InstallScenario("desktop");
  if (ToolInit() != 0 || InitializeSpiFlashUsage() != 0) return 1;
  sim::SpiController* spi = sim::machine().find<sim::SpiController>();
  // The first region the host may write.
  uint32_t base = 0, size = 0;
  bool found = false;
  for (uint32_t region = 0; region < kMaxFlashRegions && !found; ++region)
    found = SpiGetRegionLocation(region, &base, &size, 0) == 0 && size >= kBlock &&
            SpiCheckAccess(base, kBlock, 1, 1) == 0;
  if (spi == nullptr || !found) return 1;
  // The scan leaves the erase block to a parts file; this is the one it would give.
  for (SPI_FLASH_DEVICE& part : g_InstalledDevices) part.EraseBlock = kBlock;
  std::vector<uint8_t> data(kBlock), back(kBlock);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + 7);
  Cycle erase = Measure(*spi, [&] { return SpiEraseBlock(base); });
  Cycle write = Measure(*spi, [&] { return SpiWrite(base, data.data(), kBlock, 0); });
  Cycle read = Measure(*spi, [&] { return SpiRead(base, back.data(), kBlock, 0, 0, 1); });
  if (back != data) return 1;

  UINT32 count = 0;
  double before = CpuMs();
  OXL_STATUS status = OxlScanPciBus(nullptr, &count);
  double scanMs = CpuMs() - before;
  if (count == 0) return 1;
  (void)status;

  std::ofstream out(results);
  for (const Cycle& c : {erase, write, read})
    out << c.virtualUs << ' ' << c.neededUs << ' ' << c.cycles << ' ' << c.accesses << ' ' << c.polls << '\n';
  out << scanMs << ' ' << count << '\n';
  ToolCleanUp();
  return out ? 0 : 1;
}

struct Run {
  Cycle cycles[3];
  double scanMs = 0;
  unsigned functions = 0;
};

Run ReadRun(const std::string& path) {
  Run r;
  std::ifstream in(path);
  for (Cycle& c : r.cycles) in >> c.virtualUs >> c.neededUs >> c.cycles >> c.accesses >> c.polls;
  in >> r.scanMs >> r.functions;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--run") return Child(argv[2]);
  int runs = bench::PairCount(argc, argv, 1);
  bench::ScratchDirectory dir;
  std::string results = dir.file("results");
  std::vector<Run> all;
  for (int i = 0; i < runs; ++i) {
    bench::RunChild({"--run", results});
    all.push_back(ReadRun(results));
  }
  const char* names[3] = {"erase 4 KiB", "write 4 KiB", "read 4 KiB"};
  std::printf("SPI flash cycles through qorview's code on the simulated desktop, %d runs (virtual time)\n", runs);
  std::printf("%-12s %8s %10s %8s %12s %12s %10s %8s\n", "", "cycles", "accesses", "polls", "virtual us",
              "needed us", "ratio min", "median");
  double worst = 0;
  for (int k = 0; k < 3; ++k) {
    std::vector<double> ratios;
    for (const Run& r : all) ratios.push_back(r.cycles[k].virtualUs / r.cycles[k].neededUs);
    bench::Spread ratio = bench::SpreadOf(ratios);
    worst = std::max(worst, ratio.median);
    const Cycle& c = all.back().cycles[k];
    std::printf("%-12s %8llu %10llu %8llu %12.1f %12.1f %10.3f %8.3f\n", names[k],
                static_cast<unsigned long long>(c.cycles), static_cast<unsigned long long>(c.accesses),
                static_cast<unsigned long long>(c.polls), c.virtualUs, c.neededUs, ratio.min, ratio.median);
  }
  std::vector<double> scans;
  for (const Run& r : all) scans.push_back(r.scanMs);
  bench::Spread scan = bench::SpreadOf(scans);
  std::printf("brute-force PCI scan of every segment through the helper driver: %u functions, cpu ms min %.2f "
              "median %.2f\n",
              all.back().functions, scan.min, scan.median);
  std::printf("ratio      flash virtual time / needed, worst median %.3f (goal <= 1.1); PCI scan min %.2f median "
              "%.2f ms (goal < 10)\n",
              worst, scan.min, scan.median);
  return 0;
}
