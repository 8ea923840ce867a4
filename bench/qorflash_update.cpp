// Full updates of images of 4, 16, 32 and 64 MiB on the simulated desktop,
// each against a baseline that does the same platform work with no tool
// logic: a recording run of the tool notes every firmware-client request
// and reply read, the reads of the status registers and everything else it
// asks of the platform, and checks that the DATA messages carry the image's
// partitions in the order the firmware asks for; the baseline replays that
// on a fresh machine, holding the image as the tool does (read once into
// one allocation) and gathering each message's bytes from it. A third
// child builds the same scenario and does nothing else, so that each
// side's own cost can be told apart.
//
//   bench_qorflash_update [pairs] [MiB]
//
// For each image size (only the one given, if one is) prints the CPU time
// and peak memory of each child over at least 10 rounds of child processes
// in turning order (min and median), each side's with the scenario child's
// subtracted, the ratio of the tool's CPU time to the baseline's and the
// tool's peak memory beyond the baseline's, and the own-cost line. For
// instruction counts, run one child alone under callgrind after a recording
// run (PIECES as the benchmark passes them to its children):
//   bench_qorflash_update --image IMAGE MiB        (prints PIECES)
//   bench_qorflash_update --record IMAGE PIECES TRACE
//   valgrind --tool=callgrind bench_qorflash_update --run update|baseline|scenario IMAGE PIECES TRACE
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
#include "tools/qorflash/fwu_image.h"

namespace {

constexpr size_t kMiB = 1024 * 1024;
constexpr size_t kSizes[] = {4, 16, 32, 64};

// FTPR, NFTP and the desktop's WCOD and LOCL, a quarter of the image each,
// padded to the exact size; `pieces` gets where each partition lies, in the
// order the desktop's firmware wants them sent.
std::vector<uint8_t> Image(size_t size, std::vector<bench::PayloadStream::Piece>* pieces = nullptr) {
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
  sim::ImageLayout layout;
  std::vector<uint8_t> image = sim::buildImage(decl, &layout);
  if (image.size() < size) image.resize(size, 0xFF);
  if (pieces != nullptr)
    for (const sim::Placed& p : layout.partitions) pieces->push_back({p.offset, p.length});
  return image;
}

// "offset:length,..." and back.
std::string PiecesText(const std::vector<bench::PayloadStream::Piece>& pieces) {
  std::string text;
  for (const auto& p : pieces)
    text += (text.empty() ? "" : ",") + std::to_string(p.offset) + ":" + std::to_string(p.length);
  return text;
}

// Writes the image of `mib` MiB; *pieces gets its payload pieces as text.
bool WriteImage(const std::string& path, size_t mib, std::string* pieces) {
  std::vector<bench::PayloadStream::Piece> layout;
  std::vector<uint8_t> image = Image(mib * kMiB, &layout);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  *pieces = PiecesText(layout);
  return static_cast<bool>(out);
}

std::vector<bench::PayloadStream::Piece> ParsePieces(const std::string& text) {
  std::vector<bench::PayloadStream::Piece> pieces;
  for (const char* at = text.c_str(); *at != '\0';) {
    char* end = nullptr;
    size_t offset = std::strtoull(at, &end, 10);
    size_t length = std::strtoull(end + 1, &end, 10);
    pieces.push_back({offset, length});
    at = *end == ',' ? end + 1 : end;
  }
  return pieces;
}

// The whole program's full update, its console thrown away.
int RunUpdate(const std::string& path) {
  std::string program = "qorflash", f = "-f", file = path, yes = "-y";
  char* argv[] = {program.data(), f.data(), file.data(), yes.data(), nullptr};
  return QorflashRun(4, argv) == 0 ? 0 : 1;
}

// A DATA message is its head, the payload's bytes and one pad byte.
constexpr size_t kDataHead = sizeof(FWU_DATA_MSG_HEAD);
constexpr size_t kDataTail = FWU_DATA_MSG_OVERHEAD - sizeof(FWU_DATA_MSG_HEAD);

int Child(const std::string& mode, const std::string& image, const std::string& pieces, const std::string& trace) {
  int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, STDOUT_FILENO);
  bench::InstallScenario("desktop");
  int status = 0;
  if (mode == "record") {
    // The image as the tool holds it: read once into one block.
    ImageFile held;
    if (held.Open(image.c_str()) != 0) return 1;
    bench::TraceRecorder recorder;
    recorder.streamAfter(FWU_DATA, kDataHead, kDataTail, bench::PayloadStream(held.data(), ParsePieces(pieces)));
    recorder.start();
    status = RunUpdate(image);
    sim::machine().observer = nullptr;
    if (!recorder.matched()) {
      std::fprintf(stderr, "the update did not send the image's partitions in the order given\n");
      status = 1;
    }
    if (!recorder.write(trace)) status = 1;
  } else if (mode == "update") {
    status = RunUpdate(image);
  } else if (mode == "baseline") {
    // The image as the tool holds it: read once into one block.
    ImageFile held;
    if (held.Open(image.c_str()) != 0) return 1;
    bench::TraceReplay replay(kDataHead, bench::PayloadStream(held.data(), ParsePieces(pieces)));
    status = replay.run(bench::ReadWhole(trace)) ? 0 : 1;
  }  // "scenario": only the machine built above
  std::fflush(stdout);
  return status;
}

void Measure(int pairs, size_t mib) {
  bench::ScratchDirectory dir;
  std::string image = dir.file("upd.bin"), trace = dir.file("trace");
  std::string pieces;
  if (!WriteImage(image, mib, &pieces)) std::exit(1);
  bench::RunChild({"--record", image, pieces, trace});
  std::vector<bench::Pair> runs =
      bench::RunPairs(pairs, [&] { return bench::RunChild({"--run", "update", image, pieces, trace}); },
                      [&] { return bench::RunChild({"--run", "baseline", image, pieces, trace}); },
                      [&] { return bench::RunChild({"--run", "scenario", image, pieces, trace}); });

  std::printf("full update of a %zu MiB image on the simulated desktop, %d rounds\n", mib, pairs);
  bench::PrintSides("qorflash", runs);
  bench::Spread cpu = bench::SpreadOf(runs, [](const bench::Pair& p) { return p.tool.cpuMs / p.baseline.cpuMs; });
  bench::Spread memory = bench::SpreadOf(runs, [](const bench::Pair& p) { return p.tool.peakMiB - p.baseline.peakMiB; });
  std::printf("ratio      cpu min %.3f median %.3f (goal <= 1.1); memory beyond the baseline min %.1f median %.1f MiB "
              "(goal <= the image + 2 = %zu MiB)\n",
              cpu.min, cpu.median, memory.min, memory.median, mib + 2);
  bench::PrintOwnCost("qorflash", runs);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "--image") {
    std::string pieces;
    if (!WriteImage(args[1], std::strtoul(args[2].c_str(), nullptr, 10), &pieces)) return 1;
    std::printf("%s\n", pieces.c_str());
    return 0;
  }
  if (args.size() == 4 && args[0] == "--record") return Child("record", args[1], args[2], args[3]);
  if (args.size() == 5 && args[0] == "--run") return Child(args[1], args[2], args[3], args[4]);
  int pairs = bench::PairCount(argc, argv, 1);
  size_t mib = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 0;
  if (mib != 0) {
    Measure(pairs, mib);
    return 0;
  }
  for (size_t size : kSizes) Measure(pairs, size);
  return 0;
}
