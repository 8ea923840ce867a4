// libFuzzer target: an update image from the fuzzer goes through every
// operation of the image code, on the simulated desktop so that the update
// operations reach the update client. A read outside the image, a walk that
// does not end, or a message the firmware finds malformed stops the run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "sim/machine.h"
#include "sim/scenarios.h"
#include "tools/qorflash/fwu_image.h"
#include "tools/qorflash/fwupdatelib.h"

namespace {

// Every input gets a desktop of its own, so nothing one input left in the
// firmware's models changes what the next one sees.
sim::Machine& FreshDesktop() {
  std::string error;
  std::unique_ptr<sim::Machine> built = sim::buildScenario("desktop", &error);
  if (!built) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::abort();
  }
  return sim::install(std::move(built));
}

void CheckTheFirmwareSawNothingMalformed(sim::Machine& machine) {
  FwuDisconnect();
  if (machine.violations().empty()) return;
  std::fprintf(stderr, "simulator violation: %s\n", machine.violations().front().c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  sim::Machine& machine = FreshDesktop();
  auto length = static_cast<uint32_t>(size);
  static const uint8_t kEmpty[1] = {};
  const uint8_t* image = size == 0 ? kEmpty : data;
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
  CheckTheFirmwareSawNothingMalformed(machine);
  return 0;
}
