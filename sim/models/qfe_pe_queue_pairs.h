// The protocol engine's queue pairs in loopback: on the control queue it
// learns each ordinary CQ (its ring) and each QP (its host context, read
// from DMA memory at creation) and forgets them on their destroys; it
// learns the memory regions registered. On the QP doorbell (BAR 0 +
// 0x4E3000) it takes the new send WQEs of every QP by their valid bits,
// loops each send into the QP's next posted receive WQE (copying the bytes
// when both fragments name registered regions), writes the QP's consumed
// send index to its shadow area, and places a send CQE on the send CQ and
// a receive CQE on the receive CQ, qword 1 of each being the completion
// context of the QP's host context.
//
// A QP whose host context or queues are outside DMA memory, a send with no
// receive posted and a completion for a CQ that does not exist are
// violations.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "sim/machine.h"
#include "sim/models/nic_registers.h"
#include "sim/models/qfe_pe_control_queue.h"
#include "sim/models/qfe_pe_rings.h"

namespace sim {

class PeQueuePairs : public Model {
 public:
  PeQueuePairs(Machine& machine, NicRegisters& registers, PeControlQueue& control);

  struct Qp {
    uint64_t sq = 0;
    uint64_t rq = 0;
    uint64_t shadow = 0;
    uint32_t sqSlots = 0;
    uint32_t rqEntries = 0;
    unsigned rqShift = 0;  // 32-byte slots per receive WQE, as a shift
    uint32_t sendCq = 0;
    uint32_t receiveCq = 0;
    uint64_t context = 0;  // qword 21 of the host context
    uint32_t sqNext = 0;
    bool sqPolarity = true;
    uint32_t rqNext = 0;
    bool rqPolarity = true;
  };
  std::map<uint32_t, Qp> qps;
  std::map<uint32_t, PeEventRing> cqs;
  // Sends looped and receives filled, in all.
  uint64_t looped = 0;

 private:
  void run();
  void loop(uint32_t id, Qp& qp);
  uint64_t regionAddress(uint32_t stag) const;

  Machine& machine_;
  std::map<uint32_t, std::pair<uint64_t, uint32_t>> regions_;  // tag -> address, length
};

}  // namespace sim
