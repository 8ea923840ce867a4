// The 40-gigabit controller's LAN queues: per queue a transmit and a receive
// enable register (bit 0 request, bit 2 status, which follows the request
// after a span of virtual time), the transmit and receive tails, and the
// queue's context in the host memory cache, which the queue reads when it
// is enabled and again whenever it is enabled anew.
//
// A transmit tail moved forward hands the descriptors from the queue's head
// up to it: data descriptors (type 0) carry a buffer of bits 34-47 bytes and
// end a frame with bit 4; a context descriptor (type 1) with bits 8-9 = 3
// switches the next frame to the VSI of bits 50 and up. Each descriptor that
// asks for a report (bit 5) is written back with type 0xF, or, when the
// context enables head write-back, the head goes to its address instead.
// A frame goes to the wire, or, with MAC loopback (0x1E2000 bit 15 set, bit
// 19 clear) or switched to the function's own VSI, to the first enabled
// receive queue: into the next descriptor the host handed over (head up to
// the receive tail), written back with done, end of packet and its length.
// The port counters count both directions.
//
// A tail on a queue that is not enabled or beyond its ring, a ring, buffer
// or write-back address outside DMA memory, a queue enabled without a
// context, or a descriptor of another type is a violation.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "sim/machine.h"
#include "sim/models/nic_registers.h"
#include "sim/models/qfe_hmc.h"

namespace sim {

inline constexpr uint32_t kQfeTxEnable = 0x100000;
inline constexpr uint32_t kQfeRxEnable = 0x120000;
inline constexpr uint32_t kQfeTxControl = 0x104000;
inline constexpr uint32_t kQfeTxTail = 0x108000;
inline constexpr uint32_t kQfeRxTail = 0x128000;
inline constexpr uint32_t kQfeOffloadControl = 0x1E2000;

struct LanOptions {
  uint32_t queues = 64;
  uint32_t function = 0;  // whose objects in the host memory cache the contexts are
  uint32_t port = 0;      // the port counters lie 8 x port above their base
  uint16_t vsi = 512;     // the function's own VSI
  uint64_t enableNs = kMillisecond;
};

struct LanFrame {
  uint32_t queue = 0;  // the queue it left or arrived on
  std::vector<uint8_t> bytes;
};

class LanQueues : public Model {
 public:
  LanQueues(Machine& machine, NicRegisters& registers, HmcRegisters& hmc, LanOptions options = {});

  bool macLoopback() const;
  // A port counter as the registers hold it (both halves of a pair).
  uint64_t counter(uint32_t base, bool pair = true) const;
  void setCounter(uint32_t base, uint64_t value, bool pair = true);

  std::vector<LanFrame> wire;      // frames that left the port
  std::vector<LanFrame> received;  // frames put in a receive queue
  unsigned dropped = 0;            // frames no receive descriptor was there for
  unsigned descriptorsDone = 0;    // transmit descriptors taken
  // Queues whose enable or disable never takes effect.
  std::set<uint32_t> txStuck;
  std::set<uint32_t> rxStuck;
  // Transmit queues that take their tail but hold the descriptors, as a
  // port without a link partner would.
  std::set<uint32_t> txHeld;

 private:
  struct Queue {
    bool running = false;
    uint32_t head = 0;
    bool switched = false;  // the next frame goes to the VSI
    std::vector<uint8_t> frame;
  };
  void enable(bool transmit, uint32_t queue, uint32_t value);
  void transmit(uint32_t queue);
  void deliver(uint32_t queue, std::vector<uint8_t> frame, bool switched);
  bool receive(std::vector<uint8_t>& frame);
  void countFrame(bool transmit, const std::vector<uint8_t>& frame);
  uint32_t at(uint32_t base) const { return base + 8 * options_.port; }

  Machine& machine_;
  NicRegisters& registers_;
  HmcRegisters& hmc_;
  LanOptions options_;
  std::vector<Queue> tx_;
  std::vector<Queue> rx_;
};

}  // namespace sim
