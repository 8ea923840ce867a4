/*
 * Keeps the per-VF admin-queue registers as plain stored values and checks a ring whenever its
 * length register is written. ring() decodes those registers on demand, so no ring state is held
 * beside them.
 */
#include "sim/models/qfe_vf.h"

#include <string>

#include "sim/models/hex_text.h"

namespace sim {

namespace {

constexpr uint32_t kEnable = 0x80000000;
constexpr uint32_t kCountMask = 0x3FF;
constexpr uint64_t kDescriptorBytes = 32;

}  // namespace

QfeVfAdminQueues::QfeVfAdminQueues(Machine& machine, NicRegisters& registers)
    : machine_(machine), registers_(registers) {
  for (const QfeVfRingRegisters* which : {&kQfeVfSendRing, &kQfeVfReceiveRing}) {
    for (uint32_t reg : {which->bal, which->bah, which->len, which->tail}) registers_.defineArray(reg, kQfeVfCount);
    // The heads are the firmware's.
    registers_.defineArray(which->head, kQfeVfCount, {0, 0xFFFFFFFF});
    for (uint32_t vf = 0; vf < kQfeVfCount; ++vf)
      registers_.onWrite(which->len + 4 * vf, [this, vf, which](uint32_t value) { lengthWritten(vf, *which, value); });
  }
}

// A length of 0x80000020 decodes as enabled with 32 entries; bits between the count and the enable
// bit are dropped.
QfeVfAdminQueues::Ring QfeVfAdminQueues::ring(uint32_t vf, const QfeVfRingRegisters& which) const {
  const uint32_t at = 4 * vf;
  const uint32_t length = registers_.value(which.len + at);
  return Ring{(length & kEnable) != 0, length & kCountMask,
              uint64_t{registers_.value(which.bah + at)} << 32 | registers_.value(which.bal + at)};
}

// The head returns to 0 on every length write, enabling or not. The base registers must be written
// first, since the check takes the base they hold at this moment.
void QfeVfAdminQueues::lengthWritten(uint32_t vf, const QfeVfRingRegisters& which, uint32_t value) {
  registers_.set(which.head + 4 * vf, 0);
  if ((value & kEnable) == 0) return;
  const Ring r = ring(vf, which);
  if (r.entries == 0 || machine_.memory().ram(r.base, r.entries * kDescriptorBytes) == nullptr)
    machine_.violation(std::string("VF admin queue: VF ") + std::to_string(vf) + " ring of " +
                       std::to_string(r.entries) + " slots enabled at " + hexText(r.base) + " outside DMA memory");
}

}  // namespace sim
