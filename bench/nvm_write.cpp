// The whole EEPROM of a server-family gigabit adapter written word by word
// through OxlWriteEeprom16, in virtual time, against what the part needs:
// its busy time for each write cycle. A ratio above 1 is time spent in the
// writer's own waits beyond that.
//
//   bench_nvm_write
//
// The simulator's clock makes the figures the same on every run: one run.
#include <cstdio>
#include <memory>
#include <vector>

#include "oxl/adapters/module0/gxm_i.h"
#include "oxl/adapters/oxl_module_table.h"
#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_os.h"
#include "sim/machine.h"
#include "sim/scenarios/builders.h"
#include "sim/scenarios/gxn.h"

namespace {

constexpr double kGoal = 1.1;

// A stored image the detection trusts: its first 64 words sum to 0xBABA.
std::vector<uint16_t> TrustedImage(uint32_t words) {
  std::vector<uint16_t> image(words);
  uint16_t sum = 0;
  for (uint32_t i = 0; i < 0x3F; ++i) sum = static_cast<uint16_t>(sum + (image[i] = static_cast<uint16_t>(i * 7)));
  image[0x3F] = static_cast<uint16_t>(0xBABA - sum);
  return image;
}

}  // namespace

int main() {
  auto owned = std::make_unique<sim::Machine>();
  sim::Machine& machine = *owned;
  machine.addDevMem();
  machine.memory().addRam(0, 0x100000);
  sim::addOxlPlatform(machine);
  sim::modNoOxlDriver(machine);
  sim::GxnOptions options;
  options.type = 25;  // the server family's first generation, a SPI EEPROM on its pins
  options.server.nvm = TrustedImage(options.server.eepromWords);
  sim::GxnDevice device = sim::addGxnFunction(machine, options);
  sim::install(std::move(owned));

  OXL_ADAPTER_HANDLE handle = nullptr;
  const sim::PciAddress& at = device.adapter.function->address;
  const OXL_STATUS started = OxlInitializeOs();
  OxlInstallAdapterModules();
  const OXL_STATUS opened =
      started == 0 ? OxlInitializeAdapter(OxlPciLocation(at.segment, at.bus, at.device, at.function), nullptr,
                                          &handle, GXM_INIT_NVM)
                   : started;
  UINT32 words = 0;
  if (opened != 0 || OxlGetEepromSize(handle, &words) != 0 || words == 0) {
    std::fprintf(stderr, "the adapter did not open with its EEPROM (status 0x%08x)\n", opened);
    return 1;
  }

  sim::EepromStore& part = device.server->store();
  const uint64_t start = machine.clock().now();
  const uint64_t busyBefore = part.busyNs;
  const unsigned cyclesBefore = part.writeCycles;
  for (UINT32 word = 0; word < words; ++word) {
    const UINT16 value = static_cast<UINT16>(word * 0x9E37 + 1);
    if (OxlWriteEeprom16(handle, word, value) != 0 || part.words[word] != value) {
      std::fprintf(stderr, "word %u was not written\n", word);
      return 1;
    }
  }
  const double virtualMs = static_cast<double>(machine.clock().now() - start) / 1e6;
  const double busyMs = static_cast<double>(part.busyNs - busyBefore) / 1e6;
  const unsigned cycles = part.writeCycles - cyclesBefore;
  const double ratio = virtualMs / busyMs;
  const UINT32 semaphoreDelay = _OxlGxmHw(handle)->nvm.semaphore_delay;
  OxlReleaseAdapter(handle);
  OxlExitOs();

  std::printf("SPI EEPROM of the server family written through OxlWriteEeprom16 (virtual time)\n");
  std::printf("%-8s %8s %12s %12s %12s\n", "words", "cycles", "virtual ms", "busy ms", "per word ms");
  std::printf("%-8u %8u %12.1f %12.1f %12.3f\n", words, cycles, virtualMs, busyMs, virtualMs / words);
  std::printf("ratio      virtual time / busy time %.3f (goal <= %.1f)\n", ratio, kGoal);
  // Each word is a page of its own: the writer's wait comes before the frame
  // ends, so it adds to the part's cycle instead of covering it.
  if (ratio > kGoal)
    std::printf("above the goal: the SPI writer's semaphore_delay (%u ms) after every page, waited before the write "
                "cycle starts, and the 100 us after every word\n",
                semaphoreDelay);
  return 0;
}
