// The admin-queue registers the 40-gigabit physical function holds for
// each of its 256 virtual functions: per VF v the send ring's base (low
// 0x80800 + 4v, high 0x81000 + 4v), length (0x81800 + 4v, bit 31 enable,
// bits 0-9 the slot count), head (0x82000 + 4v) and tail (0x82800 + 4v),
// and the receive ring's at 0x80C00, 0x81400, 0x81C00, 0x82400 and 0x82C00.
//
// A length enabled on a ring whose base and slots are not in DMA memory is
// a violation.
#pragma once

#include <cstdint>

#include "sim/machine.h"
#include "sim/models/nic_registers.h"

namespace sim {

inline constexpr uint32_t kQfeVfCount = 256;

struct QfeVfRingRegisters {
  uint32_t bal, bah, len, head, tail;
};
inline constexpr QfeVfRingRegisters kQfeVfSendRing{0x80800, 0x81000, 0x81800, 0x82000, 0x82800};
inline constexpr QfeVfRingRegisters kQfeVfReceiveRing{0x80C00, 0x81400, 0x81C00, 0x82400, 0x82C00};

class QfeVfAdminQueues : public Model {
 public:
  QfeVfAdminQueues(Machine& machine, NicRegisters& registers);

  struct Ring {
    bool enabled = false;
    uint32_t entries = 0;
    uint64_t base = 0;
  };
  Ring ring(uint32_t vf, const QfeVfRingRegisters& which) const;

 private:
  void lengthWritten(uint32_t vf, const QfeVfRingRegisters& which, uint32_t value);

  Machine& machine_;
  NicRegisters& registers_;
};

}  // namespace sim
