// A full update of a 32 MiB image on the simulated desktop, against a
// baseline that does the same platform work with no tool logic: a recording
// run of the tool notes every firmware-client request and reply read (the
// bytes after each request's head go to a file of their own), the reads of
// the status registers and everything else it asks of the platform; the
// baseline replays that on a fresh machine, streaming the requests' bytes
// from their file, so it never holds the payload whole.
//
//   bench_qorflash_update [pairs] [MiB]
//
// Prints the CPU time and peak memory of each side over at least 10
// alternating pairs of child processes (min and median), and last the ratio
// of the tool's CPU time to the baseline's and the tool's peak memory beyond
// the baseline's over the image size. For instruction counts, run one side
// alone under callgrind after a recording run:
//   bench_qorflash_update --image IMAGE MiB
//   bench_qorflash_update --record IMAGE TRACE SPILL
//   valgrind --tool=callgrind bench_qorflash_update --run update IMAGE
//   valgrind --tool=callgrind bench_qorflash_update --run baseline TRACE SPILL
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/platform_trace.h"
#include "bench/support.h"
#include "sim/images/image_builder.h"
#include "sim/machine.h"
#include "tools/common/fwu_messages.h"
#include "tools/qorflash/fw_update_lcl.h"

namespace {

constexpr size_t kMiB = 1024 * 1024;

// FTPR, NFTP and the desktop's WCOD and LOCL, a quarter of the image each,
// padded to the exact size.
std::vector<uint8_t> Image(size_t size) {
  auto partition = [size](const std::string& tag, uint32_t instance, uint32_t word, uint8_t pattern) {
    sim::PartitionDecl p;
    p.tag = tag;
    p.manifest.version = {16, 1, 30, 2000};
    p.manifest.info = sim::PartitionInfo{word, 0, instance, {}, {}};
    p.pattern = pattern;
    p.payloadBytes = size / 4 - 2 * 4096;
    return p;
  };
  sim::ImageDecl decl;
  decl.partitions = {partition("FTPR", 1, 1, 0x11), partition("NFTP", 1, 1, 0x22),
                     partition("WCOD", 0x3A2, 0x50001, 0x33), partition("LOCL", 1, 0x20001, 0x44)};
  std::vector<uint8_t> image = sim::buildImage(decl);
  if (image.size() < size) image.resize(size, 0xFF);
  return image;
}

int WriteImage(const std::string& path, size_t mib) {
  std::vector<uint8_t> image = Image(mib * kMiB);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  return out ? 0 : 1;
}

// The whole program's full update, its console thrown away.
int RunUpdate(const std::string& path) {
  std::string program = "qorflash", f = "-f", file = path, yes = "-y";
  char* argv[] = {program.data(), f.data(), file.data(), yes.data(), nullptr};
  return QorflashRun(4, argv) == 0 ? 0 : 1;
}

int Child(const std::string& mode, const std::vector<std::string>& files) {
  int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, STDOUT_FILENO);
  bench::InstallScenario("desktop");
  int status = 0;
  if (mode == "record") {
    bench::TraceRecorder recorder;
    if (!recorder.spillAfter(sizeof(FWU_DATA_MSG_HEAD), files[2])) return 1;
    recorder.start();
    status = RunUpdate(files[0]);
    sim::machine().observer = nullptr;
    if (!recorder.write(files[1])) status = 1;
  } else if (mode == "update") {
    status = RunUpdate(files[0]);
  } else {
    bench::TraceReplay replay(files[1]);
    status = replay.run(bench::ReadWhole(files[0])) ? 0 : 1;
  }
  std::fflush(stdout);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "--image") return WriteImage(args[1], std::strtoul(args[2].c_str(), nullptr, 10));
  if (args.size() == 4 && args[0] == "--record") return Child("record", {args[1], args[2], args[3]});
  if (args.size() >= 3 && args[0] == "--run") return Child(args[1], {args.begin() + 2, args.end()});
  int pairs = bench::PairCount(argc, argv, 1);
  size_t mib = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 32;
  if (mib == 0) mib = 32;

  bench::ScratchDirectory dir;
  std::string image = dir.file("upd.bin"), trace = dir.file("trace"), spill = dir.file("spill");
  if (WriteImage(image, mib) != 0) return 1;
  bench::RunChild({"--record", image, trace, spill});
  std::vector<bench::Pair> runs =
      bench::RunPairs(pairs, [&] { return bench::RunChild({"--run", "update", image}); },
                      [&] { return bench::RunChild({"--run", "baseline", trace, spill}); });

  std::printf("full update of a %zu MiB image on the simulated desktop, %d alternating pairs\n", mib, pairs);
  bench::PrintSidesHead();
  bench::PrintSide("qorflash", runs, true);
  bench::PrintSide("baseline", runs, false);
  bench::Spread cpu = bench::SpreadOf(runs, [](const bench::Pair& p) { return p.tool.cpuMs / p.baseline.cpuMs; });
  const double imageMiB = static_cast<double>(mib);
  bench::Spread memory = bench::SpreadOf(
      runs, [&](const bench::Pair& p) { return (p.tool.peakMiB - p.baseline.peakMiB) / imageMiB; });
  std::printf("ratio      cpu min %.3f median %.3f (goal <= 1.1); memory beyond the baseline / image min %.3f "
              "median %.3f (goal <= 0.25)\n",
              cpu.min, cpu.median, memory.min, memory.median);
  return 0;
}
