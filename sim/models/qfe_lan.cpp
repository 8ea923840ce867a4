/*
 * Moves frames through the transmit and receive rings that the host describes in its queue
 * contexts. An enable write takes effect after a delay and loads the ring head from the context. A
 * transmit tail write then walks the descriptors at once, within that register write, and hands
 * each finished frame either to the wire list or, for loopback and switched frames, to the first
 * running receive queue. Contexts are read again from the host memory cache for each operation,
 * while head, partial frame and running state live in the queue objects. Port counters are updated
 * on the way.
 */
#include "sim/models/qfe_lan.h"

#include <algorithm>
#include <string>

#include "sim/models/hex_text.h"

namespace sim {

namespace {

// The host owns the request bit. The status bit is read-only to it and follows only when the
// delayed enable or disable has gone through.
constexpr uint32_t kRequest = 1u << 0;
constexpr uint32_t kStatus = 1u << 2;
constexpr uint32_t kLoopbackOn = 1u << 15;
constexpr uint32_t kLoopbackOff = 1u << 19;
constexpr uint64_t kDone = 0xF;
constexpr uint64_t kTypeMask = 0xF;
constexpr uint64_t kEndOfPacket = 1u << 4;
constexpr uint64_t kReportStatus = 1u << 5;
constexpr uint64_t kSwitchToVsi = 0x300;
constexpr uint32_t kDescriptor = 16;

// The port counters: a pair gives the low and high halves.
constexpr uint32_t kTxSizes = 0x3006A0;
constexpr uint32_t kRxSizes = 0x300480;
constexpr uint32_t kTxBytes = 0x300680;
constexpr uint32_t kTxUnicast = 0x3009C0;
constexpr uint32_t kTxMulticast = 0x3009E0;
constexpr uint32_t kTxBroadcast = 0x300A00;
constexpr uint32_t kRxUnicast = 0x3005A0;
constexpr uint32_t kRxMulticast = 0x3005C0;
constexpr uint32_t kRxBroadcast = 0x3005E0;
constexpr uint32_t kRxDiscards = 0x300600;
// These are 64-bit counters with the high half in the register 4 bytes above; the singles below
// have one 32-bit register.
constexpr uint32_t kPairs[] = {kTxBytes, kTxUnicast, kTxMulticast, kTxBroadcast, kRxUnicast, kRxMulticast, kRxBroadcast};
constexpr uint32_t kSingles[] = {0x375400, kRxDiscards, 0x300980, 0x3009A0, 0x300080, 0x3000E0, 0x3000C0, 0x300060,
                                 0x300020, 0x300040, 0x3000A0, 0x300100, 0x300560, 0x300120, 0x300580, 0x300140,
                                 0x300160};
// Each of these starts a run of eight registers, 32 bytes apart.
constexpr uint32_t kPriorityRuns[] = {0x300180, 0x300280, 0x300380, 0x300780, 0x300880};

uint64_t le64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

void put64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Picks the index of the size counter, which countFrame multiplies by 32: 64 bytes gives 0, 65
// gives 1, 1023 gives 4. Everything from 1024 bytes up shares bucket 5.
unsigned sizeBucket(size_t length) {
  if (length <= 64) return 0;
  if (length <= 127) return 1;
  if (length <= 255) return 2;
  if (length <= 511) return 3;
  if (length <= 1023) return 4;
  return 5;
}

}  // namespace

LanQueues::LanQueues(Machine& machine, NicRegisters& registers, HmcRegisters& hmc, LanOptions options)
    : machine_(machine),
      registers_(registers),
      hmc_(hmc),
      options_(options),
      tx_(options.queues),
      rx_(options.queues) {
  for (uint32_t q = 0; q < options.queues; ++q) {
    const uint32_t at = 4 * q;
    registers_.define(kQfeTxEnable + at, {0, kStatus});
    registers_.define(kQfeRxEnable + at, {0, kStatus});
    registers_.onWrite(kQfeTxEnable + at, [this, q](uint32_t v) { enable(true, q, v); });
    registers_.onWrite(kQfeRxEnable + at, [this, q](uint32_t v) { enable(false, q, v); });
    registers_.defineIfNew(kQfeTxControl + at);
    registers_.define(kQfeTxTail + at);
    registers_.onWrite(kQfeTxTail + at, [this, q](uint32_t) { transmit(q); });
    registers_.define(kQfeRxTail + at);
    // A receive tail write only checks the range; the value is looked up again when a frame
    // arrives. Without a backed context there is no ring length to check against.
    registers_.onWrite(kQfeRxTail + at, [this, q](uint32_t tail) {
      const auto ctx = hmc_.rxContext(q, options_.function);
      if (!ctx.empty() && tail >= ctx.at("qlen"))
        machine_.violation("LAN queues: receive tail " + std::to_string(tail) + " of queue " + std::to_string(q) +
                           " beyond its ring of " + std::to_string(ctx.at("qlen")));
    });
  }
  registers_.defineIfNew(0x38480);
  registers_.defineIfNew(kQfeOffloadControl);
  const RegisterTraits counter{0, 0xFFFFFFFF};
  for (uint32_t i = 0; i < 6; ++i)
    for (uint32_t base : {kTxSizes, kRxSizes}) {
      registers_.define(at(base + 32 * i), counter);
      registers_.define(at(base + 32 * i) + 4, counter);
    }
  for (uint32_t base : kPairs) {
    registers_.define(at(base), counter);
    registers_.define(at(base) + 4, counter);
  }
  for (uint32_t base : kSingles) registers_.define(at(base), counter);
  for (uint32_t base : kPriorityRuns)
    for (uint32_t p = 0; p < 8; ++p) registers_.define(at(base + 32 * p), counter);
}

// The off bit wins when both are set.
bool LanQueues::macLoopback() const {
  const uint32_t control = registers_.value(kQfeOffloadControl);
  return (control & kLoopbackOn) != 0 && (control & kLoopbackOff) == 0;
}

uint64_t LanQueues::counter(uint32_t base, bool pair) const {
  const uint64_t low = registers_.value(at(base));
  return pair ? uint64_t{registers_.value(at(base) + 4)} << 32 | low : low;
}

// A single counter keeps only the low 32 bits, so it wraps to zero after 0xFFFFFFFF.
void LanQueues::setCounter(uint32_t base, uint64_t value, bool pair) {
  registers_.set(at(base), static_cast<uint32_t>(value));
  if (pair) registers_.set(at(base) + 4, static_cast<uint32_t>(value >> 32));
}

void LanQueues::enable(bool transmit, uint32_t queue, uint32_t value) {
  const uint32_t reg = (transmit ? kQfeTxEnable : kQfeRxEnable) + 4 * queue;
  const bool stuck = (transmit ? txStuck : rxStuck).count(queue) != 0;
  const bool on = (value & kRequest) != 0;
  const std::string name = std::string(transmit ? "transmit" : "receive") + " queue " + std::to_string(queue);
  // The outcome is decided when the delay ends. If the host enables and then disables within the
  // delay, the first callback finds the request bit changed and does nothing, and the second
  // clears the status. Whether the queue is stuck was settled at the time of the write.
  machine_.clock().after(options_.enableNs, [this, transmit, queue, reg, stuck, on, name] {
    Queue& q = (transmit ? tx_ : rx_)[queue];
    if (stuck || ((registers_.value(reg) & kRequest) != 0) != on) return;
    if (!on) {
      q.running = false;
      registers_.set(reg, registers_.value(reg) & ~kStatus);
      return;
    }
    // The context must be in place by the time the delay ends; otherwise the status bit stays
    // clear and the queue does not run.
    const auto ctx = transmit ? hmc_.txContext(queue, options_.function) : hmc_.rxContext(queue, options_.function);
    if (ctx.empty()) {
      machine_.violation("LAN queues: " + name + " enabled without a context in the host memory cache");
      return;
    }
    // Starting from a fresh queue drops any half-gathered frame and switch mark left from before
    // the last disable.
    q = Queue{};
    q.running = true;
    q.head = static_cast<uint32_t>(ctx.at("head"));
    registers_.set(reg, registers_.value(reg) | kStatus);
  });
}

void LanQueues::transmit(uint32_t queue) {
  Queue& q = tx_[queue];
  const uint32_t tail = registers_.value(kQfeTxTail + 4 * queue);
  const std::string name = "LAN queues: transmit queue " + std::to_string(queue);
  if (!q.running) {
    machine_.violation(name + " tail " + std::to_string(tail) + " while not enabled");
    return;
  }
  const auto ctx = hmc_.txContext(queue, options_.function);
  const uint32_t count = static_cast<uint32_t>(ctx.at("qlen"));
  // The context gives the ring address in units of 128 bytes: 0x2000 means 0x100000.
  const uint64_t base = ctx.at("base") << 7;
  if (tail >= count) {
    machine_.violation(name + " tail " + std::to_string(tail) + " beyond its ring of " + std::to_string(count));
    return;
  }
  // A held queue keeps its head, so the first tail write after the hold ends works through
  // everything that has piled up.
  if (txHeld.count(queue) != 0) return;
  uint8_t* ring = machine_.memory().ram(base, uint64_t{count} * kDescriptor);
  if (ring == nullptr) {
    machine_.violation(name + " ring outside DMA memory at " + hexText(base));
    return;
  }
  // Equal head and tail mean nothing to do. With a ring of 8, head 6 and tail 1, descriptors 6, 7
  // and 0 are handled. The loop relies on the tail check above: a tail outside the ring would
  // never be met. An error return leaves the head on the failing descriptor, with the earlier ones
  // already done.
  while (q.head != tail) {
    uint8_t* desc = ring + q.head * kDescriptor;
    const uint64_t address = le64(desc);
    uint64_t command = le64(desc + 8);
    ++descriptorsDone;
    switch (command & kTypeMask) {
      case 0: {
        // The buffer size is the 14 bits from bit 34. A descriptor of size zero adds no bytes but
        // can still end the packet.
        const uint32_t size = static_cast<uint32_t>(command >> 34 & 0x3FFF);
        const uint8_t* bytes = size != 0 ? machine_.memory().ram(address, size) : nullptr;
        if (size != 0 && bytes == nullptr) {
          machine_.violation(name + " buffer outside DMA memory at " + hexText(address));
          return;
        }
        // Pieces collect in the queue itself, so a packet may be spread over several tail writes.
        if (bytes != nullptr) q.frame.insert(q.frame.end(), bytes, bytes + size);
        if (command & kEndOfPacket) {
          deliver(queue, std::move(q.frame), q.switched);
          q.frame.clear();
          q.switched = false;
        }
        break;
      }
      // A type 1 descriptor carries no data. With bits 8 and 9 both set and this VSI in the top 14
      // bits, it marks the packet being gathered for delivery inside the device; the mark is
      // cleared once that packet ends.
      case 1:
        if ((command & kSwitchToVsi) == kSwitchToVsi && (command >> 50) == options_.vsi) q.switched = true;
        break;
      default:
        machine_.violation(name + " descriptor " + std::to_string(q.head) + " of type " +
                           std::to_string(command & kTypeMask));
        return;
    }
    // Completion is reported one way or the other. Without head write-back, the type bits of the
    // descriptor become 0xF and the rest is kept, so a low byte of 0x30 turns into 0x3F.
    if ((command & kReportStatus) && ctx.at("head_wb_ena") == 0) {
      command = (command & ~kTypeMask) | kDone;
      put64(desc + 8, command);
    }
    q.head = (q.head + 1) % count;
  }
  // The head is written once, after the whole batch, as a little-endian dword.
  if (ctx.at("head_wb_ena") != 0) {
    uint8_t* word = machine_.memory().ram(ctx.at("head_wb_addr"), 4);
    if (word == nullptr) {
      machine_.violation(name + " head write-back outside DMA memory at " + hexText(ctx.at("head_wb_addr")));
      return;
    }
    for (int i = 0; i < 4; ++i) word[i] = static_cast<uint8_t>(q.head >> (8 * i));
  }
}

// The frame counts as transmitted whichever way it goes. One that comes back inside but finds no
// receive buffer is also counted as a discard.
void LanQueues::deliver(uint32_t queue, std::vector<uint8_t> frame, bool switched) {
  countFrame(true, frame);
  if (!macLoopback() && !switched) {
    wire.push_back({queue, std::move(frame)});
    return;
  }
  if (!receive(frame)) {
    ++dropped;
    setCounter(kRxDiscards, counter(kRxDiscards, false) + 1, false);
  }
}

// Only the first running queue is tried: if it has no free buffer the frame is refused, even when
// a later queue has room. The frame is moved away only on success.
bool LanQueues::receive(std::vector<uint8_t>& frame) {
  for (uint32_t r = 0; r < rx_.size(); ++r) {
    Queue& q = rx_[r];
    if (!q.running) continue;
    const auto ctx = hmc_.rxContext(r, options_.function);
    const uint32_t count = static_cast<uint32_t>(ctx.at("qlen"));
    const uint32_t tail = registers_.value(kQfeRxTail + 4 * r);
    // The zero test must come first, since the remainder by a zero ring length is undefined. Head
    // equal to tail means that the host has left no descriptor to fill.
    if (count == 0 || q.head == tail % count) return false;
    const uint32_t size = ctx.at("dsize") != 0 ? 32 : 16;
    const uint64_t base = ctx.at("base") << 7;
    uint8_t* ring = machine_.memory().ram(base, uint64_t{count} * size);
    if (ring == nullptr) {
      machine_.violation("LAN queues: receive queue " + std::to_string(r) + " ring outside DMA memory");
      return false;
    }
    uint8_t* desc = ring + q.head * size;
    const uint64_t address = le64(desc);
    // The buffer size is in units of 128 bytes, so 16 means 2048. A frame takes exactly one
    // descriptor, and what does not fit is cut off.
    const size_t room = static_cast<size_t>(ctx.at("dbuff") << 7);
    const size_t length = std::min(frame.size(), room);
    uint8_t* buffer = machine_.memory().ram(address, length);
    if (buffer == nullptr) {
      machine_.violation("LAN queues: receive buffer outside DMA memory at " + hexText(address));
      return false;
    }
    std::copy_n(frame.begin(), length, buffer);
    // Overwrites the second half of the descriptor with the stored length from bit 38 and the two
    // low bits set: 60 bytes give 0xF0000000003. The first half, the buffer address, stays.
    put64(desc + 8, uint64_t{length} << 38 | 0x3);
    q.head = (q.head + 1) % count;
    // Counting has to come before the move, which empties the frame. It uses the full length, even
    // if the buffer took less.
    countFrame(false, frame);
    received.push_back({r, std::move(frame)});
    return true;
  }
  return false;
}

void LanQueues::countFrame(bool transmit, const std::vector<uint8_t>& frame) {
  // Broadcast is tested first because its first byte also has the multicast bit set. A frame
  // shorter than six bytes is never broadcast, and an empty one counts as unicast.
  const bool broadcast = frame.size() >= 6 && std::all_of(frame.begin(), frame.begin() + 6, [](uint8_t b) { return b == 0xFF; });
  const bool multicast = !broadcast && !frame.empty() && (frame[0] & 1) != 0;
  const uint32_t kind = transmit ? (broadcast ? kTxBroadcast : multicast ? kTxMulticast : kTxUnicast)
                                 : (broadcast ? kRxBroadcast : multicast ? kRxMulticast : kRxUnicast);
  setCounter(kind, counter(kind) + 1);
  // A sent frame of 1500 bytes is in bucket 5, so its counter is at base 0x3006A0 + 160 =
  // 0x300740.
  const uint32_t sizes = (transmit ? kTxSizes : kRxSizes) + 32 * sizeBucket(frame.size());
  setCounter(sizes, counter(sizes) + 1);
  if (transmit) setCounter(kTxBytes, counter(kTxBytes) + frame.size());
}

}  // namespace sim
