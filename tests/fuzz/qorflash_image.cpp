// The image target: an update image from the fuzz bytes goes through every
// operation of the image code, on the simulated desktop so that the update
// operations reach its update client. A read outside the image, a walk that
// does not end, or a message the firmware finds malformed stops the run.
// The desktop (with its 32 MiB flash) is built once; an input changes only
// the update client and the status registers its progress drives, which are
// renewed after each.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "sim/images/firmware_images.h"
#include "sim/models/update_client.h"
#include "sim/scenarios.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/qorflash_fuzz.h"
#include "tests/fuzz/targets.h"
#include "tools/qorflash/fwu_image.h"
#include "tools/qorflash/fwupdatelib.h"

namespace qorfuzz {

namespace {

constexpr sim::PciAddress kHostFunction{0, 0, 0x16, 0};

sim::Machine* g_machine = nullptr;
sim::PciFunction* g_function = nullptr;
std::vector<uint8_t> g_config;
sim::UpdateClientState g_updateState;

void SetUp() {
  std::string error;
  std::unique_ptr<sim::Machine> built = sim::buildScenario("desktop", &error);
  if (!built) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::abort();
  }
  g_machine = &sim::install(std::move(built));
  g_function = g_machine->pci(kHostFunction);
  g_config = g_function->snapshot();
  g_updateState = dynamic_cast<sim::UpdateClient&>(
                      *g_machine->hostInterface().client(sim::Guid::parse(sim::kUpdateClientGuid)))
                      .state;
}

void Renew() {
  Settle(*g_machine);
  Check(*g_machine);
  g_machine->hostInterface().addClient(sim::kUpdateClientGuid,
                                       std::make_shared<sim::UpdateClient>(g_updateState, g_function));
  g_function->restore(g_config);
  g_fwuError = 0;
}

int Run(std::span<const uint8_t> input) {
  if (input.size() > 1u << 20) return 0;
  static const uint8_t kEmpty[1] = {};
  const uint8_t* image = input.empty() ? kEmpty : input.data();
  auto length = static_cast<uint32_t>(input.size());
  const uint8_t oemId[16] = {};
  uint32_t type = 0, end = 0, versionWord = 0;
  FWU_VERSION version{};

  DetermineImageType(image, length, &type);
  ParsingImageForFPT(image, length, &end);
  FreeFptCopy();
  GetImageVersion(image, length, &version);
  FreeFptCopy();
  DisplayBufferContent(image, length);
  FWU_PARTITION_INFO info{};
  GetUpvAndInstanceID(image, length, 0, &info);
  FWU_PARTITION_ITEM items[2] = {};
  uint32_t count = 0;
  int found = 0;
  LoadUpvAndInstanceID(image, length, 0, FwuTag("WCOD"), 0x3A2, 0x50001, items, &count, 2, &found, FWU_WALK_SELECT);

  CheckPolicyBuffer(image, length, 1, &type, &version);
  FreeFptCopy();
  FwUpdateFullBuffer(image, length, nullptr, 0, 0, oemId, 0, nullptr);
  FreeFptCopy();
  FwUpdatePartialBuffer(image, length, FwuTag("WCOD"), 0, &versionWord, nullptr, 0, oemId, 0, nullptr);
  FreeFptCopy();
  FwUpdatePartialWithInstanceIdBuffer(image, length, FwuTag("LOCL"), 1, 0, nullptr, 0, nullptr);
  FreeFptCopy();
  FwUpdateRestoreBuffer(image, length, nullptr, 0, 0, oemId, 1, nullptr);
  FwuDisconnect();
  CloseLogs();
  Renew();
  return 0;
}

void WriteSeeds(const std::string& directory) {
  for (const auto& [name, bytes] : SeedImages()) WriteSeed(directory, name, bytes);
  // And the sample images the simulator writes for the desktop's firmware.
  SetUp();
  for (const sim::SampleImage& image : sim::sampleImages(g_updateState))
    WriteSeed(directory, "sample-" + image.name, image.bytes);
}

}  // namespace

const Target kQorflashImage{"qorflash_image", SetUp, Run, WriteSeeds};

}  // namespace qorfuzz
