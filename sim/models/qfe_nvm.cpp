#include "sim/models/qfe_nvm.h"

namespace sim {

namespace {

constexpr uint32_t kAutoloadDone = 1u << 0 | 1u << 25;
constexpr uint64_t kTimerTick = 2 * kMicrosecond;

uint32_t wordsOf(unsigned sizeCode) { return 512u << (sizeCode & 0x7); }

EepromLayout layoutOf(const NvmOptions& options) {
  EepromLayout layout = srctlLayout(kNvmSrctl, kNvmSrdata);
  if (options.srctlStuck) layout.doneAfterReads = RegisterTraits::kNever;
  return layout;
}

}  // namespace

NvmShadowRam::NvmShadowRam(Machine& machine, NicRegisters& registers, NvmOptions options)
    : machine_(machine),
      srctl_(machine, registers, layoutOf(options), wordsOf(options.sizeCode)),
      timerStart_(options.timerStart),
      timerStuck_(options.timerStuck) {
  registers.define(kNvmGens, {(options.sizeCode & 0x7) << 5 | (options.autoloaded ? kAutoloadDone : 0), 0xFFFFFFFF});
  registers.define(kNvmFlashAccess, {options.programmed ? kNvmProgrammed : 0, kNvmProgrammed});
  registers.define(kGlobalTimer, {0, 0xFFFFFFFF});
  registers.onRead(kGlobalTimer, [this](uint32_t) { return timer(); });
}

uint32_t NvmShadowRam::timer() const {
  if (timerStuck_) return timerStart_;
  return static_cast<uint32_t>(timerStart_ + machine_.clock().now() / kTimerTick);
}

void NvmShadowRam::stopTimer() {
  timerStart_ = timer();
  timerStuck_ = true;
}

}  // namespace sim
