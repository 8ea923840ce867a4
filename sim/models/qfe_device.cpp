/*
 * Sets up the controller's device-level registers and plays its resets on the virtual clock. The
 * constructor publishes the configured values and hooks the two reset registers. A write there
 * marks the reset as running, and a timed callback later clears the admin queues and hmc_.sds,
 * then reports completion in the registers the host polls.
 */
#include "sim/models/qfe_device.h"

namespace sim {

namespace {

constexpr RegisterTraits kFixed{0, 0xFFFFFFFF};
constexpr uint32_t kFunctions = 16;
constexpr uint32_t kLedPinCount = 30;
constexpr uint32_t kGlobal = 0x2;
constexpr uint32_t kCore = 0x1;

// `stride` is in bytes: {0x38000, 3, 0x80} covers 0x38000, 0x38080 and 0x38100.
struct DiagnosticRun {
  uint32_t first;
  uint32_t count;
  uint32_t stride;
};
constexpr DiagnosticRun kDiagnosticRuns[] = {
    {0x104000, 64, 4}, {0x38000, 3, 0x80}, {0x30000, 64, 4},   {0x30800, 64, 4},    {0x31000, 64, 4}, {0x38400, 1, 4},
    {0x38500, 1, 4},   {0x35000, 511, 4},  {0x3C000, 1536, 4}, {0x3A000, 1536, 4}, {0x38800, 1, 4},
};

}  // namespace

QfeDevice::QfeDevice(Machine& machine, NicRegisters& registers, AdminQueueFirmware& firmware, HmcRegisters& hmc,
                     QfeDeviceOptions o)
    : options(o), machine_(machine), registers_(registers), firmware_(firmware), hmc_(hmc) {
  auto fixed = [&](uint32_t offset, uint32_t value) {
    registers_.define(offset, kFixed);
    registers_.set(offset, value);
  };
  // Last queue 127 and first queue 0 give 0x807F0000, bit 31 included.
  fixed(kQfeQueueAllocation, 1u << 31 | uint32_t{o.lastQueue} << 16 | o.firstQueue);
  fixed(kQfePort, o.port);
  fixed(kQfeFunctionCount, o.functions & 0x1F);
  fixed(kQfeMfpControl, o.flex10 ? 0x2 : 0);
  fixed(kQfeBarControl, o.barControl);
  fixed(kQfeResetStatus, 0);
  fixed(kQfeNvmUld, kQfeCoreResetDone);
  for (uint32_t reg : {kQfeResetControl, 0xB81A0u, 0x78E8Cu, 0x12A500u, 0x246280u, 0x442F0u, 0xAE080u,
                       kQfeFilterControl, 0x256CE0u})
    registers_.define(reg);
  for (uint32_t pf = 0; pf < kFunctions; ++pf)
    for (uint32_t reg : {0xC0800u, 0xC0C00u, 0xC0B00u}) registers_.define(reg + 4 * pf);
  for (uint32_t pin = 0; pin < kLedPinCount; ++pin) registers_.define(kQfeLedPins + 4 * pin);
  // The registers of the family's register self-test, plain storage.
  for (const DiagnosticRun& run : kDiagnosticRuns) registers_.defineArray(run.first, run.count, {}, run.stride);
  registers_.define(kQfeResetTrigger);
  registers_.onWrite(kQfeResetTrigger, [this](uint32_t value) { trigger(value); });
  registers_.define(kQfeFunctionReset);
  registers_.onWrite(kQfeFunctionReset, [this](uint32_t value) { functionReset(value); });
}

void QfeDevice::trigger(uint32_t value) {
  // With both bits set the reset counts as global only, though the status register shows both.
  const uint32_t kind = value & (kGlobal | kCore);
  if (kind == 0) return;
  (kind & kGlobal) ? ++globalResets : ++coreResets;
  registers_.set(kQfeResetStatus, kind);
  registers_.set(kQfeNvmUld, registers_.value(kQfeNvmUld) & ~kQfeCoreResetDone);
  // Status stays set and the done bit clear, so a polling host runs into its timeout.
  if (options.resetStuck) return;
  machine_.clock().after(options.resetTime, [this] {
    firmware_.reset();
    hmc_.sds.clear();
    registers_.set(kQfeFilterControl, 0);
    registers_.set(kQfeResetTrigger, 0);
    registers_.set(kQfeResetStatus, 0);
    // Comes last, so a host that sees the done bit finds the queues and registers already reset.
    registers_.set(kQfeNvmUld, registers_.value(kQfeNvmUld) | kQfeCoreResetDone);
  });
}

void QfeDevice::functionReset(uint32_t value) {
  if ((value & 0x1) == 0 || functionResetRunning_) return;
  ++functionResets;
  // Set before the stuck test, so after a stuck reset further requests are ignored and not
  // counted.
  functionResetRunning_ = true;
  if (options.functionResetStuck) return;
  machine_.clock().after(options.functionResetTime, [this] {
    // Only the PF queues restart here; the tools and VF sets keep their rings.
    firmware_.reset(kAqPfRegisters);
    hmc_.sds.clear();
    registers_.set(kQfeFunctionReset, registers_.value(kQfeFunctionReset) & ~0x1u);
    functionResetRunning_ = false;
  });
}

}  // namespace sim
