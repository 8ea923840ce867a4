/*
 * Plays, for each port, the firmware end of rings in machine memory. A context written through the
 * indexed registers brings up the control QP; doorbells then make it read WQEs that create or
 * destroy the event queue, the CQs and the NIC QP. The work is done inside the register write
 * itself, and just the ready bits arrive later, on the machine's clock. Completions, from
 * complete() or nicCompletion(), spend a credit of their CQ and lead to postEvent(). A new CQ has
 * no credits, so the control CQ needs its doorbell rung before other objects are made, or their
 * completions are lost.
 */
#include "sim/models/pvx_queues.h"

#include <algorithm>

#include "sim/memory.h"
#include "sim/models/bytes.h"
#include "sim/models/hex_text.h"

namespace sim {

namespace {

constexpr uint32_t kWqeDoorbell = 0x40;
constexpr uint32_t kCqDoorbell = 0x44;
constexpr uint32_t kQueueStatus = 0x40;  // indexed, + 8 x port
constexpr uint32_t kCqpReadyBit = 1u << 8;
constexpr uint32_t kControlCqReadyBit = 1u << 9;
constexpr uint32_t kCeqReadyBit = 1u << 11;
constexpr uint32_t kWqeBytes = 64;
constexpr uint32_t kCqpWqes = 32;
constexpr uint32_t kNicWqes = 32;
constexpr uint32_t kCeqEntries = 32;
constexpr uint32_t kValid = 0x80000000;
constexpr uint32_t kSendCompletion = 1u << 24;
constexpr uint32_t kControlDone = 1u << 8;

// Control-QP opcodes.
constexpr uint32_t kCreateQp = 0;
constexpr uint32_t kDestroyQp = 2;
constexpr uint32_t kCreateCq = 3;
constexpr uint32_t kDestroyCq = 5;
constexpr uint32_t kCreateCeq = 22;
constexpr uint32_t kDestroyCeq = 24;

// Statistics of a port's block.
constexpr uint32_t kGotc = 0x2100;
constexpr uint32_t kGptc = 0x2108;
constexpr uint32_t kTpc = 0x2118;
constexpr uint32_t kGorc = 0x213C;
constexpr uint32_t kGprc = 0x2144;
constexpr uint32_t kRpc = 0x2154;

}  // namespace

PvxQueueFirmware::PvxQueueFirmware(Machine& machine, PvxController& controller)
    : machine_(machine), controller_(controller) {}

uint32_t PvxQueueFirmware::read32(uint64_t physical) {
  uint8_t bytes[4] = {};
  machine_.memory().readBytes(physical, bytes, sizeof bytes);
  return static_cast<uint32_t>(getLe(bytes, 0, 4));
}

uint64_t PvxQueueFirmware::read64(uint64_t physical) {
  return read32(physical) | static_cast<uint64_t>(read32(physical + 4)) << 32;
}

// The handlers keep a reference to the port's entry in ports_. That holds because a std::map does
// not move its elements when others are added, and because contextGiven() overwrites the entry in
// place.
void PvxQueueFirmware::attach(NicRegisters& window, uint8_t number) {
  Port& port = ports_[number];
  port.number = number;
  port.nicId = number == 0 ? 16 : 18;
  NicRegisters& indexed = controller_.indexed();
  indexed.onWrite(0x0004 + 8u * number, [&port](uint32_t) { port.cqpHighGiven = true; });
  indexed.onWrite(0x0000 + 8u * number, [this, &port](uint32_t) { contextGiven(port); });
  window.onWrite(kWqeDoorbell, [this, &port](uint32_t value) { doorbell(port, value); });
  window.onWrite(kCqDoorbell, [this, &port](uint32_t value) { cqDoorbell(port, value); });
}

// Drops the bit at once and, if it is to come, raises it readyNs later. The callback reads the
// register again at that time, so bits that changed in between are kept.
void PvxQueueFirmware::showReady(Port& port, uint32_t bit, bool comes) {
  NicRegisters& indexed = controller_.indexed();
  const uint32_t reg = kQueueStatus + 8u * port.number;
  indexed.set(reg, indexed.value(reg) & ~bit);
  if (!comes) return;
  machine_.clock().after(readyNs, [&indexed, reg, bit] { indexed.set(reg, indexed.value(reg) | bit); });
}

// Runs on the write of the low dword, so the address is put together from both registers, for port
// 1 0x8 and 0xC. The context holds 0x400 in its first dword and the ring's address at + 8.
void PvxQueueFirmware::contextGiven(Port& port) {
  NicRegisters& indexed = controller_.indexed();
  const uint64_t context = indexed.value(8u * port.number) | static_cast<uint64_t>(indexed.value(8u * port.number + 4)) << 32;
  if (read32(context) != 0x400) machine_.violation("pvx firmware: control-QP context without size/enable 0x400");
  // The low dword takes the context: its high dword must already be there.
  if (!port.cqpHighGiven) machine_.violation("pvx firmware: control-QP context low dword before its high dword");
  // A new control QP: what the old one made is gone with it.
  const uint8_t number = port.number;
  // The number and NIC id belong to the port, not to the control QP, so they survive the reset.
  // cqpHighGiven does not, which makes the next context give its high dword again.
  const uint32_t nicId = port.nicId;
  port = Port{};
  port.number = number;
  port.nicId = nicId;
  port.cqpRing = read64(context + 8);
  port.cqpLive = true;
  // Clears the ready bits of the control CQ and event queue as well, as both went with the old
  // control QP.
  indexed.set(kQueueStatus + 8u * port.number, 0);
  log.push_back("cqp " + std::to_string(port.number));
  showReady(port, kCqpReadyBit, cqpReady);
}

// Bits 17:0 name the queue pair, bit 23 picks the send queue and bits 31:24 count the new WQEs.
// For port 0, 0x01800010 is one send on QP 16 and 0x04000010 is four receive WQEs for it; the
// control QP's id is the port number.
void PvxQueueFirmware::doorbell(Port& port, uint32_t value) {
  const uint32_t id = value & 0x3FFFF;
  const bool sendQueue = (value & 0x800000) != 0;
  const uint32_t count = value >> 24;
  if (id == port.number && sendQueue) {
    if (!port.cqpLive) {
      machine_.violation("pvx firmware: control WQE without a control QP");
      return;
    }
    for (uint32_t i = 0; i < count; ++i) controlWqe(port);
    return;
  }
  if (id != port.nicId || !port.qpLive) {
    machine_.violation("pvx firmware: doorbell " + hexText(value) + " for no queue pair");
    return;
  }
  if (sendQueue) {
    // Each send looks for a receive WQE straight away, so these must be posted beforehand: two
    // sends against one posted WQE drop the second frame.
    for (uint32_t i = 0; i < count; ++i) send(port);
    return;
  }
  port.rqPosted += count;
  if (port.rqPosted > kNicWqes) {
    machine_.violation("pvx firmware: " + std::to_string(port.rqPosted) + " receive WQEs posted on a ring of 32");
    port.rqPosted = kNicWqes;
  }
}

// Adds room to a CQ: bits 14:0 are its id and bits 28:16 the number of entries given, so
// 0x20200000 gives 32 to CQ 0.
void PvxQueueFirmware::cqDoorbell(Port& port, uint32_t value) {
  if ((value & 0x20000000) == 0) machine_.violation("pvx firmware: CQ doorbell " + hexText(value) + " without bit 29");
  const uint32_t id = value & 0x7FFF;
  const uint32_t count = value >> 16 & 0x1FFF;
  Cq* cq = id == port.number ? &port.control : id == port.nicId ? &port.nic : nullptr;
  if (cq == nullptr || !cq->live) {
    machine_.violation("pvx firmware: CQ doorbell " + hexText(value) + " for no CQ");
    return;
  }
  cq->credits = std::min(cq->credits + count, cq->entries);
}

// The consumer moves on before the WQE is decoded, so a refused WQE is used up too. The dword at +
// 4 is an id or a count, + 8 the cookie that the completion returns, and + 24 a ring or, for a QP,
// its context.
void PvxQueueFirmware::controlWqe(Port& port) {
  const uint64_t at = port.cqpRing + port.cqpConsumer * kWqeBytes;
  port.cqpConsumer = (port.cqpConsumer + 1) % kCqpWqes;
  const uint32_t first = read32(at);
  const uint32_t second = read32(at + 4);
  const uint64_t cookie = read64(at + 8);
  const uint64_t ring = read64(at + 24);
  const uint32_t opcode = first & 0x3F;
  switch (opcode) {
    case kCreateCq:
    case kDestroyCq: {
      if (read64(at + 32) != cookie >> 1) machine_.violation("pvx firmware: CQ WQE whose context value is not cookie >> 1");
      const uint32_t id = second & 0xFFFF;
      Cq* cq = id == port.number ? &port.control : id == port.nicId ? &port.nic : nullptr;
      if (cq == nullptr || (second >> 16) != port.number) {
        machine_.violation("pvx firmware: CQ WQE for CQ " + std::to_string(id));
        return;
      }
      const bool control = cq == &port.control;
      if (opcode == kCreateCq) {
        const uint32_t entries = first >> 16;
        // The upper half is the entry count, so the control CQ expects 0x00200403 and the NIC CQ,
        // with 66 entries, 0x00420403.
        if (entries != (control ? 32u : 66u) || (first & 0xFFFF) != 0x403)
          machine_.violation("pvx firmware: create-CQ word " + hexText(first));
        *cq = Cq{true, id, ring, entries, control ? 32u : 16u, cookie, 0, 0};
        log.push_back("create cq " + std::to_string(id));
        // A new control CQ has no credits to hold a completion of its own, so its ready bit
        // announces it. The NIC CQ's creation is reported in the control CQ.
        if (control)
          showReady(port, kControlCqReadyBit, controlCqReady);
        else
          complete(port, opcode, cookie, 0);
        return;
      }
      if (first != 0x00200405) machine_.violation("pvx firmware: destroy-CQ word " + hexText(first));
      log.push_back("destroy cq " + std::to_string(id));
      if (!control) complete(port, opcode, cookie, 0);
      cq->live = false;
      if (control) showReady(port, kControlCqReadyBit, false);
      return;
    }
    case kCreateCeq:
    case kDestroyCeq: {
      const uint32_t id = first >> 8 & 0x3F;
      if (id != port.number || second != kCeqEntries)
        machine_.violation("pvx firmware: event-queue WQE " + hexText(first) + " of " + std::to_string(second));
      if (opcode == kDestroyCeq) {
        port.ceqLive = false;
        showReady(port, kCeqReadyBit, false);
        log.push_back("destroy ceq " + std::to_string(id));
        return;
      }
      port.ceqRing = ring;
      port.ceqProducer = 0;
      log.push_back("create ceq " + std::to_string(id));
      showReady(port, kCeqReadyBit, ceqReady);
      // Its own completion comes before the queue takes events.
      complete(port, opcode, cookie, 0);
      port.ceqLive = true;
      return;
    }
    case kCreateQp:
    case kDestroyQp: {
      if (second != port.nicId) {
        machine_.violation("pvx firmware: QP WQE for QP " + std::to_string(second));
        return;
      }
      if (opcode == kDestroyQp) {
        if (first != 0x00050002) machine_.violation("pvx firmware: destroy-QP word " + hexText(first));
        port.qpLive = false;
        log.push_back("destroy qp " + std::to_string(second));
        complete(port, opcode, cookie, second);
        return;
      }
      if (first != 0x00258000) machine_.violation("pvx firmware: create-QP word " + hexText(first));
      const uint64_t context = ring;  // the QP context's address
      if (read32(context) != (static_cast<uint32_t>(port.number) << 12 | 0x500))
        machine_.violation("pvx firmware: NIC QP context with size/enable " + hexText(read32(context)));
      port.sq = read64(context + 8);
      port.rq = read64(context + 16);
      // Receive WQEs posted to an earlier QP are forgotten, so they have to be posted again after
      // each creation.
      port.sqConsumer = port.rqConsumer = port.rqPosted = 0;
      port.qpLive = true;
      log.push_back("create qp " + std::to_string(second));
      complete(port, opcode, cookie, second);
      return;
    }
    default:
      machine_.violation("pvx firmware: control WQE with opcode " + std::to_string(opcode));
  }
}

// A fault set by fail() is removed as soon as its opcode comes by, so it strikes once, even if the
// CQ then turns out to be full. The last dword repeats the opcode: creating a CQ ends in
// 0x80000103.
void PvxQueueFirmware::complete(Port& port, uint32_t opcode, uint64_t cookie, uint32_t qpId) {
  PvxWqeFault* fault = nullptr;
  auto it = faults_.find(opcode);
  PvxWqeFault taken{};
  if (it != faults_.end()) {
    taken = it->second;
    fault = &taken;
    faults_.erase(it);
  }
  if (fault != nullptr && *fault == PvxWqeFault::kSilent) return;
  Cq& cq = port.control;
  if (!cq.live || cq.credits == 0) {
    ++overflows;
    return;
  }
  std::vector<uint8_t> cqe(32);
  putLeAt(cqe, 8, cookie, 8);
  putLeAt(cqe, 20, qpId, 4);
  putLeAt(cqe, 24, fault != nullptr && *fault == PvxWqeFault::kError ? 0x11u : 0u, 4);
  putLeAt(cqe, 28, kValid | kControlDone | opcode, 4);
  machine_.memory().writeBytes(cq.ring + cq.producer * cq.entrySize, cqe.data(), cqe.size());
  cq.producer = (cq.producer + 1) % cq.entries;
  --cq.credits;
  // The completion itself stays correct and just the event points elsewhere: cookie 0x1000 gives
  // 0x800, or 0x840 with the fault.
  const bool foreign = fault != nullptr && *fault == PvxWqeFault::kForeignCookie;
  postEvent(port, foreign ? (cq.cookie >> 1) ^ 0x40 : cq.cookie >> 1);
}

// Without a live event queue the completion still stands in its CQ, but nothing announces it. The
// value is a cookie shifted right by one, which leaves bit 63 free for the valid flag.
void PvxQueueFirmware::postEvent(Port& port, uint64_t value) {
  if (!port.ceqLive) return;
  std::vector<uint8_t> entry(8);
  putLeAt(entry, 0, value & 0xFFFFFFFF, 4);
  putLeAt(entry, 4, (value >> 32 & 0x7FFFFFFF) | kValid, 4);
  machine_.memory().writeBytes(port.ceqRing + port.ceqProducer * entry.size(), entry.data(), entry.size());
  port.ceqProducer = (port.ceqProducer + 1) % kCeqEntries;
}

void PvxQueueFirmware::nicCompletion(Port& port, uint32_t word, uint32_t index) {
  Cq& cq = port.nic;
  if (!cq.live) {
    machine_.violation("pvx firmware: NIC completion without a NIC CQ");
    return;
  }
  if (cq.credits == 0) {
    ++overflows;
    return;
  }
  std::vector<uint8_t> cqe(16);
  putLeAt(cqe, 4, index, 4);
  putLeAt(cqe, 12, word, 4);
  machine_.memory().writeBytes(cq.ring + cq.producer * cq.entrySize, cqe.data(), cqe.size());
  cq.producer = (cq.producer + 1) % cq.entries;
  --cq.credits;
  postEvent(port, cq.cookie >> 1);
}

// For a wide counter the carry goes into the next dword: 0xFFFFFFF0 plus 0x20 leaves 0x10 and adds
// 1 at reg + 4. A narrow one wraps.
void PvxQueueFirmware::count(uint32_t reg, uint64_t add, bool wide) {
  NicRegisters& indexed = controller_.indexed();
  const uint64_t low = indexed.value(reg) + add;
  indexed.set(reg, static_cast<uint32_t>(low));
  if (wide) indexed.set(reg + 4, indexed.value(reg + 4) + static_cast<uint32_t>(low >> 32));
}

void PvxQueueFirmware::send(Port& port) {
  const uint32_t slot = port.sqConsumer;
  const uint64_t at = port.sq + slot * kWqeBytes;
  port.sqConsumer = (port.sqConsumer + 1) % kNicWqes;
  const uint32_t control = read32(at);
  const uint32_t total = read32(at + 4);
  const uint32_t length = read32(at + 12) >> 16;
  const uint64_t address = read64(at + 24);
  if (length != total) machine_.violation("pvx firmware: send WQE of " + std::to_string(total) + " bytes in a fragment of " + std::to_string(length));
  std::vector<uint8_t> frame(length);
  machine_.memory().readBytes(address, frame.data(), frame.size());
  sent.push_back(frame);
  const uint32_t block = port.number * 0x200u;
  count(block + kGptc, 1, true);
  count(block + kGotc, length, true);
  count(block + kTpc, 1, false);
  // Comes before the receive side, so a dropped frame still completes its send, and the slot tells
  // which WQE is done.
  if ((control & kValid) != 0) nicCompletion(port, kValid | kSendCompletion, slot);
  if (port.rqPosted == 0) {
    ++dropped;
    return;
  }
  const uint64_t wqe = port.rq + port.rqConsumer * kWqeBytes;
  const uint32_t room = read32(wqe) & 0xFFFF;
  const uint64_t buffer = read64(wqe + 8);
  if (room == 0 || buffer == 0) {
    machine_.violation("pvx firmware: receive WQE " + std::to_string(port.rqConsumer) + " without a buffer");
    return;
  }
  port.rqConsumer = (port.rqConsumer + 1) % kNicWqes;
  --port.rqPosted;
  // A frame longer than the buffer is cut: 1514 bytes into room for 1024 write, count and report
  // 1024, although the send side counted 1514.
  const uint32_t received = std::min(room, length);
  machine_.memory().writeBytes(buffer, frame.data(), received);
  count(block + kGprc, 1, true);
  count(block + kGorc, received, true);
  count(block + kRpc, 1, false);
  nicCompletion(port, kValid | received, 0);
}

}  // namespace sim
