/*
 * Moves frames between descriptor rings in simulated memory, driven by register writes. A write to
 * the transmit tail or control register runs the transmit ring up to its tail within that same
 * call. Buffer bytes gather in a member that outlives the call, so a frame may span several tail
 * writes. A finished frame is either kept on the wire list or passed straight to the receive side,
 * which drops it unless the whole frame fits. Ring placement is read afresh from the registers on
 * each run.
 */
#include "sim/models/zorb_rings.h"

#include <algorithm>

#include "sim/models/hex_text.h"

namespace sim {

namespace {

constexpr uint32_t kDescriptorBytes = 16;
constexpr uint32_t kLengthMask = 0xFFFFF;
constexpr unsigned kTypeShift = 20;
constexpr uint32_t kTypeMask = 0xF;
constexpr uint32_t kEndOfPacket = 1u << 24;
constexpr uint32_t kReportStatus = 1u << 27;
constexpr uint8_t kDone = 0x1;
constexpr uint8_t kReceiveEndOfPacket = 0x2;
constexpr uint32_t kStatusByte = 12;
constexpr uint32_t kCommandDword = 8;

}  // namespace

ZorbRings::ZorbRings(Machine& machine, NicRegisters& registers) : machine_(machine), registers_(registers) {
  for (const ZorbRingRegisters& r : {kZorbTransmitRing, kZorbReceiveRing})
    for (uint32_t offset : {r.baseLow, r.baseHigh, r.length, r.head, r.tail}) registers_.define(offset);
  // Control triggers a run as well as tail, so descriptors queued while the unit was off go out
  // once it is enabled. The handlers capture this, so the object must stay at its address while
  // they can be called.
  registers_.onWrite(kZorbTransmitRing.tail, [this](uint32_t) { transmit(); });
  registers_.onWrite(kZorbTransmitRing.control, [this](uint32_t) { transmit(); });
}

// A zero length passes without a memory lookup, so its address is not checked.
bool ZorbRings::readable(uint64_t physical, uint64_t length) {
  return length == 0 || machine_.memory().ram(physical, length) != nullptr;
}

bool ZorbRings::placed(const ZorbRingRegisters& r, Ring& ring, const char* name) {
  ring.base = uint64_t{registers_.value(r.baseHigh)} << 32 | registers_.value(r.baseLow);
  const uint32_t length = registers_.value(r.length);
  ring.count = length / kDescriptorBytes;
  // The zero count test also protects the later modulo by ring.count. A length of 0x1008 gives 256
  // descriptors with 8 bytes over and is refused.
  if (ring.count == 0 || length % kDescriptorBytes != 0 || !readable(ring.base, length)) {
    machine_.violation(std::string("zorb rings: the ") + name + " ring at " + hexText(ring.base) + " of " +
                       hexText(length) + " bytes is not in memory");
    return false;
  }
  if (registers_.value(r.head) >= ring.count || registers_.value(r.tail) >= ring.count) {
    machine_.violation(std::string("zorb rings: the ") + name + " head or tail lies outside its ring of " +
                       std::to_string(ring.count));
    return false;
  }
  return true;
}

void ZorbRings::transmit() {
  if ((registers_.value(kZorbTransmitRing.control) & kZorbUnitEnable) == 0) return;
  uint32_t head = registers_.value(kZorbTransmitRing.head);
  const uint32_t tail = registers_.value(kZorbTransmitRing.tail);
  Ring ring;
  // Testing for an empty ring first means one not yet programmed raises no violation.
  if (head == tail || !placed(kZorbTransmitRing, ring, "transmit")) return;
  PhysicalMemory& memory = machine_.memory();
  // Ends within one lap, since placed() has shown both indexes to be below the count.
  while (head != tail) {
    const uint64_t at = ring.base + uint64_t{head} * kDescriptorBytes;
    uint64_t buffer = 0;
    uint32_t command = 0;
    memory.readBytes(at, &buffer, sizeof buffer);
    memory.readBytes(at + kCommandDword, &command, sizeof command);
    // Type 0 skips the buffer and end of packet, but can still report status and uses up its slot.
    if ((command >> kTypeShift & kTypeMask) != 0) {
      const uint32_t length = command & kLengthMask;
      if (!readable(buffer, length)) {
        machine_.violation("zorb rings: transmit buffer " + hexText(buffer) + " of " + hexText(length) +
                           " bytes is not in memory");
      } else {
        const uint8_t* bytes = memory.ram(buffer, length);
        frame_.insert(frame_.end(), bytes, bytes + length);
      }
      if ((command & kEndOfPacket) != 0) {
        // Taken out before the callbacks run, so the next frame starts empty.
        const std::vector<uint8_t> frame = std::move(frame_);
        frame_.clear();
        if (sent) sent(static_cast<uint32_t>(frame.size()));
        if (loopback && loopback())
          deliver(frame);
        else
          wire.push_back(frame);
      }
    }
    if ((command & kReportStatus) != 0) {
      uint8_t status = 0;
      // Read first so that the other status bits survive.
      memory.readBytes(at + kStatusByte, &status, 1);
      status |= kDone;
      memory.writeBytes(at + kStatusByte, &status, 1);
    }
    head = (head + 1) % ring.count;
    registers_.set(kZorbTransmitRing.head, head);
  }
}

void ZorbRings::deliver(const std::vector<uint8_t>& frame) {
  Ring ring;
  if ((registers_.value(kZorbReceiveRing.control) & kZorbUnitEnable) == 0 ||
      !placed(kZorbReceiveRing, ring, "receive")) {
    ++dropped;
    return;
  }
  uint32_t head = registers_.value(kZorbReceiveRing.head);
  const uint32_t tail = registers_.value(kZorbReceiveRing.tail);
  // Adding the count keeps the subtraction from going below zero: head 6, tail 2, count 8 gives 4.
  // Equal indexes give 0, so at most count - 1 descriptors are owned.
  const uint32_t owned = (tail + ring.count - head) % ring.count;
  // Rounds up: 40000 bytes need 3 buffers, the last holding 7232. An empty frame still takes one
  // descriptor.
  const auto needed = static_cast<uint32_t>(std::max<size_t>(1, (frame.size() + kZorbReceiveBufferBytes - 1) /
                                                                    kZorbReceiveBufferBytes));
  if (needed > owned) {
    ++dropped;
    return;
  }
  PhysicalMemory& memory = machine_.memory();
  size_t done = 0;
  for (uint32_t part = 0; part < needed; ++part) {
    const uint64_t at = ring.base + uint64_t{head} * kDescriptorBytes;
    uint64_t buffer = 0;
    memory.readBytes(at, &buffer, sizeof buffer);
    const auto length = static_cast<uint16_t>(std::min<size_t>(frame.size() - done, kZorbReceiveBufferBytes));
    // Checks the full buffer size even when the last piece is shorter.
    if (!readable(buffer, kZorbReceiveBufferBytes)) {
      machine_.violation("zorb rings: receive buffer " + hexText(buffer) + " is not in memory");
      return;
    }
    memory.writeBytes(buffer, frame.data() + done, length);
    done += length;
    const uint8_t status = kDone | (part + 1 == needed ? kReceiveEndOfPacket : 0);
    // Covers descriptor bytes 8 to 15, low length byte first, and zeroes those not named. A final
    // piece of 7232 (0x1C40) gives 0x40, 0x1C, 0, 0, 3.
    const uint8_t writeBack[8] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), 0, 0, status};
    memory.writeBytes(at + kCommandDword, writeBack, sizeof writeBack);
    head = (head + 1) % ring.count;
    registers_.set(kZorbReceiveRing.head, head);
  }
  if (received) received(static_cast<uint32_t>(frame.size()));
}

}  // namespace sim
