/*
 * Models RDMA queue pairs that send to themselves. Handlers put on the control queue keep tables
 * of completion rings, queue pairs and memory regions, and a doorbell write works through them.
 * The doorbell runs loop over every QP, which takes send WQEs, feeds them to the same QP's receive
 * queue and places completions. A QP's CQs are looked up when something completes, so they must
 * exist by then, not at QP creation.
 */
#include "sim/models/qfe_pe_queue_pairs.h"

#include <algorithm>
#include <initializer_list>

#include "sim/models/hex_text.h"

namespace sim {

namespace {

constexpr uint8_t kCreateQp = 0x00;
constexpr uint8_t kDestroyQp = 0x02;
constexpr uint8_t kCreateCq = 0x03;
constexpr uint8_t kDestroyCq = 0x05;
constexpr uint8_t kRegisterRegion = 0x0A;
constexpr uint8_t kDeallocateTag = 0x0D;
constexpr uint8_t kSendFirst = 0x03;
constexpr uint8_t kSendLast = 0x06;
constexpr uint8_t kNop = 0x0C;
constexpr uint32_t kSlotBytes = 32;
constexpr uint32_t kHostContextQwords = 25;

constexpr bool bit(uint64_t v, unsigned at) { return (v >> at & 1) != 0; }
// The width hi - lo + 1 must stay below 64, since a shift by 64 is undefined.
constexpr uint64_t field(uint64_t v, unsigned hi, unsigned lo) { return v >> lo & ((uint64_t{1} << (hi - lo + 1)) - 1); }

// The slots a send WQE takes, from its header.
uint32_t wqeSlots(uint64_t header) {
  // A WQE takes 1, 2 or 4 slots, never 3. Bit 57 selects sizing by the byte length, so 17 bytes
  // take 2 slots; otherwise bits 40:38 hold the fragment count less one, so a field of 3 means 4
  // fragments and 4 slots.
  uint32_t bytes = 0;
  if (bit(header, 57)) {
    const auto len = field(header, 54, 48);
    bytes = len <= 16 ? 32 : len <= 48 ? 64 : 128;
  } else {
    const auto fragments = field(header, 40, 38) + 1;
    bytes = fragments <= 1 ? 32 : fragments <= 3 ? 64 : 128;
  }
  return bytes / kSlotBytes;
}

}  // namespace

PeQueuePairs::PeQueuePairs(Machine& machine, NicRegisters& registers, PeControlQueue& control) : machine_(machine) {
  registers.define(kPeQpDoorbell);
  registers.onWrite(kPeQpDoorbell, [this](uint32_t) { run(); });

  // Fetched before control.on replaces it, because the new handler passes creates on to it while
  // control.ccq is empty.
  const PeHandler createCq = control.handler(kCreateCq);
  control.on(kCreateCq, [this, &control, createCq](const PeCommand& c, PeCompletion& done) {
    if (!control.ccq) {
      if (createCq) createCq(c, done);
      return;
    }
    if (done.error) return;
    const auto id = static_cast<uint32_t>(field(c.qwords[3], 17, 0));
    // emplace leaves an existing key alone, so a reused id needs this erase to get a ring that
    // starts again at head 0.
    cqs.erase(id);
    cqs.emplace(id, PeEventRing(machine_, c.qwords[4], static_cast<uint32_t>(c.qwords[0]),
                                bit(c.qwords[3], 61) ? 64 : 32, 3));
  });
  const PeHandler destroyCq = control.handler(kDestroyCq);
  control.on(kDestroyCq, [this, &control, destroyCq](const PeCommand& c, PeCompletion& done) {
    if (control.ccq && c.qwords[1] == control.ccqContext) {
      if (destroyCq) destroyCq(c, done);
      return;
    }
    cqs.erase(static_cast<uint32_t>(field(c.qwords[3], 17, 0)));
  });
  control.on(kCreateQp, [this](const PeCommand& c, PeCompletion& done) {
    if (done.error) return;
    const uint64_t address = c.qwords[2];
    if (machine_.memory().ram(address, kHostContextQwords * 8) == nullptr) {
      machine_.violation("protocol engine: QP host context outside DMA memory at " + hexText(address));
      return;
    }
    std::vector<uint64_t> ctx(kHostContextQwords);
    machine_.memory().readBytes(address, ctx.data(), kHostContextQwords * 8);
    Qp qp;
    qp.sq = ctx[1];
    qp.rq = ctx[2];
    qp.shadow = c.qwords[5];
    // Ring sizes are encoded as 4 << n slots. The receive size is then divided by the slots per
    // WQE: n = 4 gives 64 slots, which with rqShift 1 are 32 entries.
    qp.sqSlots = 4u << field(ctx[3], 15, 12);
    qp.rqShift = static_cast<unsigned>(field(ctx[0], 9, 8));
    qp.rqEntries = (4u << field(ctx[3], 11, 8)) >> qp.rqShift;
    qp.sendCq = static_cast<uint32_t>(field(ctx[17], 15, 0));
    qp.receiveCq = static_cast<uint32_t>(field(ctx[17], 47, 32));
    qp.context = ctx[21];
    if (machine_.memory().ram(qp.sq, uint64_t{qp.sqSlots} * kSlotBytes) == nullptr ||
        machine_.memory().ram(qp.rq, (uint64_t{qp.rqEntries} * kSlotBytes) << qp.rqShift) == nullptr) {
      machine_.violation("protocol engine: QP queues outside DMA memory");
      return;
    }
    qps[static_cast<uint32_t>(c.qwords[3])] = qp;
  });
  control.on(kDestroyQp, [this](const PeCommand& c, PeCompletion&) { qps.erase(static_cast<uint32_t>(c.qwords[3])); });
  control.on(kRegisterRegion, [this](const PeCommand& c, PeCompletion&) {
    regions_[static_cast<uint32_t>(c.qwords[2])] = {c.qwords[4], static_cast<uint32_t>(c.qwords[1])};
  });
  control.on(kDeallocateTag, [this](const PeCommand& c, PeCompletion&) {
    regions_.erase(static_cast<uint32_t>(c.qwords[2]));
  });
}

uint64_t PeQueuePairs::regionAddress(uint32_t stag) const {
  // A fragment names a region by its tag or by the index the tag carries.
  for (const uint32_t tag : {stag, stag << 8}) {
    // A region stored under 0x1200 is found by 0x1200 directly and by 0x12 through the shift.
    const auto it = regions_.find(tag);
    if (it != regions_.end()) return it->second.first;
  }
  // 0 stands for no region; loop then skips the copy but still completes.
  return 0;
}

void PeQueuePairs::run() {
  for (auto& [id, qp] : qps) loop(id, qp);
}

void PeQueuePairs::loop(uint32_t id, Qp& qp) {
  auto& memory = machine_.memory();
  auto qword = [&](uint64_t base, uint32_t q) {
    uint64_t v = 0;
    memory.readBytes(base + 8 * q, &v, sizeof v);
    return v;
  };
  auto complete = [&](uint32_t cq, const std::vector<uint64_t>& entry) {
    const auto it = cqs.find(cq);
    if (it == cqs.end()) {
      machine_.violation("protocol engine: QP " + std::to_string(id) + " completes to CQ " + std::to_string(cq) +
                         ", which does not exist");
      return;
    }
    it->second.place(entry);
  };
  for (;;) {
    const uint64_t wqe = qp.sq + uint64_t{qp.sqNext} * kSlotBytes;
    const uint64_t header = qword(wqe, 3);
    // A WQE left from the previous lap carries the opposite valid bit, so the mismatch marks the
    // end of the new work.
    if (bit(header, 63) != qp.sqPolarity) break;
    const uint32_t index = qp.sqNext;
    const auto opcode = static_cast<uint8_t>(field(header, 37, 32));
    const uint32_t slots = opcode == kNop ? 1 : wqeSlots(header);
    qp.sqNext = index + slots;
    // With 16 slots, a 2-slot WQE at 14 gives 16, which wraps to 0 and flips the valid bit
    // expected on the next lap.
    if (qp.sqNext >= qp.sqSlots) {
      qp.sqNext -= qp.sqSlots;
      qp.sqPolarity = !qp.sqPolarity;
    }
    if (opcode == kNop) continue;
    if (opcode >= kSendFirst && opcode <= kSendLast) {
      const uint64_t rwqe = qp.rq + (uint64_t{qp.rqNext} * kSlotBytes << qp.rqShift);
      if (bit(qword(rwqe, 3), 63) != qp.rqPolarity) {
        machine_.violation("protocol engine: QP " + std::to_string(id) + " sends with no receive posted");
        return;
      }
      uint32_t bytes = 0;
      const uint32_t fragments = static_cast<uint32_t>(field(header, 40, 38)) + 1;
      for (uint32_t k = 0; k < fragments; ++k) {
        // Fragment 0 has its length in the low half of qword 1; later ones come after the header
        // in qword 3, at qwords 5, 7 and so on.
        const uint32_t q = k == 0 ? 1 : 4 + 2 * (k - 1) + 1;
        bytes += static_cast<uint32_t>(qword(wqe, q));
      }
      const uint64_t sendFragment = qword(wqe, 1);
      const uint64_t receiveFragment = qword(rwqe, 1);
      const uint64_t from = regionAddress(static_cast<uint32_t>(sendFragment >> 32));
      const uint64_t to = regionAddress(static_cast<uint32_t>(receiveFragment >> 32));
      const uint32_t length = std::min(static_cast<uint32_t>(sendFragment), static_cast<uint32_t>(receiveFragment));
      if (from != 0 && to != 0 && length != 0) {
        std::vector<uint8_t> data(length);
        memory.readBytes(from + qword(wqe, 0), data.data(), length);
        memory.writeBytes(to + qword(rwqe, 0), data.data(), length);
      }
      // Reported in 32-byte slots, not entries: entry 3 with rqShift 2 gives 12.
      const uint32_t receiveIndex = qp.rqNext << qp.rqShift;
      qp.rqNext = (qp.rqNext + 1) % qp.rqEntries;
      if (qp.rqNext == 0) qp.rqPolarity = !qp.rqPolarity;
      ++looped;
      complete(qp.receiveCq, {bytes, qp.context, 0, uint64_t{receiveIndex} << 32});
    }
    // Only a header with bit 62 set gets a send completion. It carries the WQE's first slot, which
    // is why index was saved before sqNext moved on.
    if (bit(header, 62))
      complete(qp.sendCq, {0, qp.context, 0, uint64_t{1} << 62 | uint64_t{opcode} << 56 | uint64_t{index} << 32});
  }
  memory.writeBytes(qp.shadow, &qp.sqNext, sizeof qp.sqNext);
}

}  // namespace sim
