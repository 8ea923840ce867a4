/*
 * Fills the shared mailbox layout with this family's offsets and strides. Only the reset-event
 * pair depends on the MAC. Both sides get the same message memory base and stride because they
 * share one RAM.
 */
#include "sim/models/zorbe_mailbox.h"

namespace sim {

GxnMailboxLayout zorbeMailboxLayout(ZorbeMac mac) {
  const bool second = mac == ZorbeMac::Qxb;
  return {
      .maxVfs = kZorbeMailboxVfs,
      .pfControl = 0x04B00, .pfControlStride = 4,
      .pfMemory = 0x13000, .pfMemoryStride = 64,
      .events = 0x00710,
      .resetEvents = second ? std::array<uint32_t, 2>{0x00600, 0x001C0} : std::array<uint32_t, 2>{0x00700, 0x00704},
      .resetClear = {0x00700, 0x00704},
      .vfControl = 0x04C00, .vfControlStride = 4,
      .vfMemory = 0x13000, .vfMemoryStride = 64,
      .vfDeviceControl = 0x00300, .vfDeviceControlStride = 4,
      .lastRequest = 8,
      .filterTypeWord = true,
  };
}

}  // namespace sim
