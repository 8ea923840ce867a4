// qorview's default request (show every feature) on the simulated desktop,
// against a baseline that makes the same firmware exchanges (the requests the
// tool sent, replayed byte for byte) and the same number of mappings and
// register reads with no tool logic: per run, the exchanges, map and unmap
// calls, MMIO accesses, virtual time waited, CPU time and peak memory of
// each, and the ratio of the tool's cost to the baseline's.
//
//   bench_qorview_default [runs]
//
// Each side runs in a process of its own (this program again), so its peak
// resident size is its own.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support.h"
#include "platform/sys.h"
#include "sim/machine.h"
#include "sim/models/chipset.h"
#include "sim/models/host_interface.h"
#include "sim/scenarios.h"
#include "tools/common/kelto_linux.h"
#include "tools/qorview/qorview.h"

namespace {

constexpr size_t kPage = 4096;

// What the simulator counted for one side.
struct Counted {
  uint64_t exchanges = 0, maps = 0, unmaps = 0, mmio = 0, waitedNs = 0;
};

Counted Count() {
  sim::Machine& m = sim::machine();
  return {m.counter("kelto.requests"), m.counter("memory.maps"), m.counter("memory.unmaps"),
          m.counter("mmio.accesses"), m.clock().waited()};
}

void WriteCounted(const std::string& path, const Counted& c) {
  std::ofstream(path) << c.exchanges << ' ' << c.maps << ' ' << c.unmaps << ' ' << c.mmio << ' ' << c.waitedNs << '\n';
}

Counted ReadCounted(const std::string& path) {
  Counted c;
  std::ifstream(path) >> c.exchanges >> c.maps >> c.unmaps >> c.mmio >> c.waitedNs;
  return c;
}

// The requests the tool sent, one a line: the GUID's driver bytes and the
// request bytes, in hex.
std::string Hex(const uint8_t* data, size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

std::vector<uint8_t> Unhex(const std::string& text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return out;
}

GUID FromDriverBytes(const std::vector<uint8_t>& b) {
  GUID g{};
  g.Data1 = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
  g.Data2 = static_cast<uint16_t>(b[4] | b[5] << 8);
  g.Data3 = static_cast<uint16_t>(b[6] | b[7] << 8);
  std::memcpy(g.Data4, b.data() + 8, 8);
  return g;
}

int RunTool(const std::string& requestsPath) {
  std::string program = "qorview";
  char* argv[] = {program.data(), nullptr};
  QorviewMain(1, argv);
  std::ofstream out(requestsPath);
  for (const sim::HostInterface::Request& r : sim::machine().hostInterface().requests)
    out << Hex(r.guid.bytes.data(), r.guid.bytes.size()) << ' ' << Hex(r.bytes.data(), r.bytes.size()) << '\n';
  return 0;
}

// Each request as its own connection, as the tool makes them; then the
// mappings and register reads of the SPI controller's block.
int RunBaseline(const std::string& requestsPath, const Counted& tool) {
  std::ifstream in(requestsPath);
  std::string guidText, bytesText;
  std::vector<uint8_t> reply;
  while (in >> guidText >> bytesText) {
    std::vector<uint8_t> request = Unhex(bytesText);
    KELTO_CLIENT client;
    if (KeltoConnectClient(FromDriverBytes(Unhex(guidText)), &client) == 0) {
      reply.assign(GetBufferSize(&client), 0);
      unsigned length = static_cast<unsigned>(reply.size());
      if (KeltoSendMessage(&client, request.data(), static_cast<unsigned>(request.size()), 0) == 0)
        KeltoReceiveMessage(&client, reply.data(), &length, 0);
    }
    KeltoUninitialize(&client);
  }
  const off_t spiBase = static_cast<off_t>(*sim::ChipsetOptions{}.spiBar);
  int fd = sys::open("/dev/mem", O_RDONLY);
  if (fd < 0) return 1;
  uint64_t reads = 0;
  for (uint64_t i = 0; i < tool.maps; ++i) {
    void* block = sys::mmap(nullptr, kPage, PROT_READ, MAP_SHARED, fd, spiBase);
    if (block == MAP_FAILED) break;
    // The tool's register reads spread over its mappings.
    uint64_t share = tool.mmio / tool.maps + (i < tool.mmio % tool.maps ? 1 : 0);
    for (uint64_t n = 0; n < share; ++n, ++reads) sys::mmioRead32(block);
    sys::munmap(block, kPage);
  }
  sys::close(fd);
  return 0;
}

int Child(const std::string& mode, const std::string& requests, const std::string& counted) {
  int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, STDOUT_FILENO);
  ::dup2(null, STDERR_FILENO);
  bench::InstallScenario("desktop");
  int status = mode == "tool" ? RunTool(requests) : RunBaseline(requests, ReadCounted(counted));
  std::fflush(stdout);
  WriteCounted(counted + "." + mode, Count());
  return status;
}

struct Measured {
  double cpuMs = 0;
  double peakMiB = 0;
  Counted counted;
};

Measured Measure(const char* mode, const std::string& requests, const std::string& counted) {
  bench::Usage u = bench::RunChild({"--run", mode, requests, counted});
  return {u.cpuMs, u.peakMiB, ReadCounted(counted + "." + mode)};
}

void Print(const char* name, const Measured& m) {
  const Counted& c = m.counted;
  std::printf("%-10s %10llu %8llu %8llu %10llu %12.3f %10.1f %10.1f\n", name,
              static_cast<unsigned long long>(c.exchanges), static_cast<unsigned long long>(c.maps),
              static_cast<unsigned long long>(c.unmaps), static_cast<unsigned long long>(c.mmio), c.waitedNs / 1e6,
              m.cpuMs, m.peakMiB);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--run") return Child(argv[2], argv[3], argv[4]);
  int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  if (runs < 1) runs = 1;
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/qorbench.XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) return 1;
  std::string requests = dir + "/requests", counted = dir + "/counted";

  std::printf("qorview default request on the simulated desktop, %d run(s)\n", runs);
  std::printf("%-10s %10s %8s %8s %10s %12s %10s %10s\n", "", "exchanges", "maps", "unmaps", "mmio", "waited ms",
              "cpu ms", "peak MiB");
  for (int run = 0; run < runs; ++run) {
    Measured tool = Measure("tool", requests, counted);
    // The baseline learns the tool's counts from the file the tool side wrote.
    std::rename((counted + ".tool").c_str(), counted.c_str());
    Measured baseline = Measure("baseline", requests, counted);
    Print("qorview", tool);
    Print("baseline", baseline);
    std::printf("%-10s %10s %8s %8s %10s %12s %10.2f %10.2f\n", "ratio", "", "", "", "", "",
                tool.cpuMs / baseline.cpuMs, tool.peakMiB / baseline.peakMiB);
  }
  for (const std::string& f : {requests, counted, counted + ".baseline"}) std::remove(f.c_str());
  ::rmdir(dir.c_str());
  return 0;
}
