// A full update of a 32 MiB image on the simulated desktop, against a
// baseline that only reads the file and writes the same chunks to the
// device: CPU time and peak memory of each, and their ratio.
//
//   bench_qorflash_update [MiB]
//
// Each side runs in a process of its own (this program again), so its peak
// resident size is its own.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/support.h"
#include "sim/machine.h"
#include "sim/scenarios.h"
#include "sim/images/image_builder.h"
#include "tools/common/fwu_messages.h"
#include "tools/common/kelto_linux.h"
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

// The whole program's full update, its console thrown away.
int RunUpdate(const char* path) {
  std::string program = "qorflash", f = "-f", file = path, yes = "-y";
  char* argv[] = {program.data(), f.data(), file.data(), yes.data(), nullptr};
  return QorflashRun(4, argv) == 0 ? 0 : 1;
}

// START, the file in chunks of the size the update sends, END.
int RunBaseline(const char* path) {
  KELTO_CLIENT client;
  if (KeltoConnectClient(GuidList[KELTO_FWU_CLIENT], &client) != 0) return 1;
  unsigned max = GetBufferSize(&client);
  std::vector<uint8_t> message(max), reply(max);
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return 1;
  std::fseek(file, 0, SEEK_END);
  auto total = static_cast<uint32_t>(std::ftell(file));
  std::rewind(file);
  FWU_START_MSG start{};
  start.MessageId = FWU_START;
  start.FirstLength = total;
  unsigned length = max;
  if (KeltoSendMessage(&client, &start, sizeof start, 0) != 0 || KeltoReceiveMessage(&client, reply.data(), &length, 0))
    return 1;
  const size_t chunk = max - FWU_DATA_MSG_OVERHEAD;
  for (size_t n; (n = std::fread(message.data() + sizeof(FWU_DATA_MSG_HEAD), 1, chunk, file)) > 0;) {
    uint32_t head[2] = {FWU_DATA, static_cast<uint32_t>(n)};
    std::memcpy(message.data(), head, sizeof head);
    length = max;
    if (KeltoSendMessage(&client, message.data(), static_cast<unsigned>(n + FWU_DATA_MSG_OVERHEAD), 0) != 0 ||
        KeltoReceiveMessage(&client, reply.data(), &length, 0) != 0)
      return 1;
  }
  std::fclose(file);
  uint32_t end = FWU_END;
  KeltoSendMessage(&client, &end, sizeof end, 0);
  KeltoUninitialize(&client);
  return 0;
}

int Child(const std::string& mode, const char* path) {
  int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, STDOUT_FILENO);
  bench::InstallScenario("desktop");
  int status = mode == "update" ? RunUpdate(path) : RunBaseline(path);
  std::fflush(stdout);
  return status;
}

struct Measured {
  double cpuMs = 0;
  double peakMiB = 0;
};

Measured Measure(const char* mode, const std::string& path) {
  bench::Usage u = bench::RunChild({"--run", mode, path});
  return {u.cpuMs, u.peakMiB};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--run") return Child(argv[2], argv[3]);
  size_t size = (argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 32) * kMiB;
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/qorbench.XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) return 1;
  std::string path = dir + "/upd.bin";
  {
    std::vector<uint8_t> image = Image(size);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  Measured baseline = Measure("baseline", path);
  Measured update = Measure("update", path);
  std::remove(path.c_str());
  ::rmdir(dir.c_str());

  std::printf("full update of a %zu MiB image on the simulated desktop\n", size / kMiB);
  std::printf("%-10s %12s %12s\n", "", "cpu ms", "peak MiB");
  std::printf("%-10s %12.1f %12.1f\n", "baseline", baseline.cpuMs, baseline.peakMiB);
  std::printf("%-10s %12.1f %12.1f\n", "qorflash", update.cpuMs, update.peakMiB);
  std::printf("%-10s %12.2f %12.2f\n", "ratio", update.cpuMs / baseline.cpuMs, update.peakMiB / baseline.peakMiB);
  return 0;
}
