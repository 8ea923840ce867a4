/*
 * Models a network controller's descriptor rings, moving frames between DMA memory and the
 * simulated wire. A write to a transmit tail register schedules transmit(), which walks from head
 * to tail, gathers buffers into a frame and either passes it to receive() or puts it on the wire.
 * receive() filters a frame, spreads it over the descriptors between head and tail and writes
 * their status back. Both check the ring through placed() before touching it and report misplaced
 * memory as machine violations. The head registers carry progress from one run to the next, and
 * gathering_ holds a transmit frame whose end has not been reached.
 */
#include "sim/models/dma_rings.h"

#include <algorithm>
#include <cstring>

#include "sim/models/hex_text.h"

namespace sim {

namespace {

constexpr uint32_t kDescriptorBytes = 16;
constexpr uint32_t kExtendedBit = 1u << 29;
constexpr unsigned kKindShift = 20;
constexpr uint32_t kEndOfPacket = 1u << 24;
constexpr uint32_t kReportStatus = 1u << 27;
constexpr uint32_t kInsertVlan = 1u << 30;
constexpr uint8_t kDone = 0x1;
constexpr uint8_t kReceiveEndOfPacket = 0x2;
constexpr uint8_t kVlanPresent = 0x8;

uint32_t dwordOf(const DmaRings::Descriptor& d, unsigned n) {
  uint32_t v = 0;
  std::memcpy(&v, d.data() + 4 * n, 4);
  return v;
}

void putDword(uint8_t* bytes, unsigned n, uint32_t v) { std::memcpy(bytes + 4 * n, &v, 4); }

// Context descriptors carry settings instead of frame bytes. Command 0x20200000 has the extended
// bit and kind 2, so it is one; 0x20300000 has kind 3 and is treated as data. Without the extended
// bit the kind field is not looked at.
bool isContext(uint32_t command) {
  if ((command & kExtendedBit) == 0) return false;
  const uint32_t kind = command >> kKindShift & 0xF;
  return kind == 0 || kind == 2;
}

}  // namespace

DmaRings::DmaRings(Machine& machine, NicRegisters& registers, DmaRingsOptions options)
    : machine_(machine), registers_(registers), options_(std::move(options)) {
  // Offset 0 stands for a register the options leave out. One already defined is left alone, since
  // rings and options may name the same offset.
  auto define = [this](uint32_t offset) {
    if (offset != 0 && !registers_.defined(offset)) registers_.define(offset);
  };
  for (const DmaRingRegisters& r : options_.transmit)
    for (uint32_t o :
         {r.baseLow, r.baseHigh, r.length, r.head, r.tail, r.headWriteBackLow, r.headWriteBackHigh, r.control})
      define(o);
  for (const DmaRingRegisters& r : options_.receive)
    for (uint32_t o : {r.baseLow, r.baseHigh, r.length, r.head, r.tail, r.control}) define(o);
  auto defineControl = [this](uint32_t offset) {
    if (offset != 0 && !control().defined(offset)) control().define(offset);
  };
  defineControl(options_.transmitControl);
  defineControl(options_.receiveControl);
  defineControl(options_.filterControl);
  defineControl(options_.vlanControl);
  const DmaReceiveFilter& f = options_.filter;
  // An address entry is a low and a high dword, hence two registers per entry; addressKnown()
  // reads them with the same spacing.
  for (unsigned i = 0; i < 2 * f.addressCount; ++i) defineControl(f.addresses + 4 * i);
  for (unsigned i = 0; i < 2 * f.moreAddressCount; ++i) defineControl(f.moreAddresses + 4 * i);
  // One bit for each of the 4096 VLAN ids makes 128 dwords.
  if (f.vlanTable != 0)
    for (unsigned i = 0; i < 128; ++i) defineControl(f.vlanTable + 4 * i);
  RegisterTraits counter;
  counter.clearOnRead = 0xFFFFFFFF;
  for (uint32_t c : {options_.packetsSent, options_.packetsReceived})
    if (c != 0 && !registers_.defined(c)) registers_.define(c, counter);

  pending_.assign(options_.transmit.size(), false);
  gathering_.resize(options_.transmit.size());
  for (unsigned q = 0; q < options_.transmit.size(); ++q) {
    gathering_[q].queue = q;
    registers_.onWrite(options_.transmit[q].tail, [this, q](uint32_t) {
      // Tail writes during the delay merge into one run, which reads the tail as it stands by
      // then. The flag is cleared before transmit() so that a tail write made during the run
      // schedules another. These callbacks hold `this`, so the object must stay in place while
      // they can fire.
      if (pending_[q]) return;
      pending_[q] = true;
      machine_.clock().after(options_.completionNs, [this, q] {
        pending_[q] = false;
        transmit(q);
      });
    });
  }
}

// Fills `ring` from the registers; its values may be used only when this returns true. The whole
// ring must lie in one DMA block. A length of 0x1000 gives 256 descriptors, so head and tail must
// be at most 255.
bool DmaRings::placed(const DmaRingRegisters& r, Ring& ring, const char* what, unsigned queue) {
  ring.base = uint64_t{registers_.value(r.baseHigh)} << 32 | registers_.value(r.baseLow);
  const uint32_t length = registers_.value(r.length);
  ring.count = length / kDescriptorBytes;
  const std::string name = std::string("dma rings: ") + what + " ring " + std::to_string(queue);
  if (ring.count == 0 || length % kDescriptorBytes != 0 || !machine_.memory().inDmaBlock(ring.base, length)) {
    machine_.violation(name + " at " + hexText(ring.base) + " of " + hexText(length) + " bytes is not DMA memory");
    return false;
  }
  if (registers_.value(r.tail) >= ring.count || registers_.value(r.head) >= ring.count) {
    machine_.violation(name + ": tail " + std::to_string(registers_.value(r.tail)) + " or head " +
                       std::to_string(registers_.value(r.head)) + " lies past its " + std::to_string(ring.count) +
                       " descriptors");
    return false;
  }
  return true;
}

// Without an enable bit in the options, or a control register for this ring, the ring counts as
// running.
bool DmaRings::running(const DmaRingRegisters& r) const {
  return options_.queueEnable == 0 || r.control == 0 || (registers_.value(r.control) & options_.queueEnable) != 0;
}

// Undoes the inversion that store() applies, so the rest of the code handles descriptors in plain
// form only.
DmaRings::Descriptor DmaRings::fetch(uint64_t at) const {
  Descriptor d{};
  machine_.memory().readBytes(at, d.data(), d.size());
  if (options_.invertedDescriptors)
    for (uint8_t& b : d) b = static_cast<uint8_t>(~b);
  return d;
}

// Takes the descriptor by value, so inverting it leaves the caller's copy plain; receive() records
// that copy afterwards.
void DmaRings::store(uint64_t at, Descriptor d) {
  if (options_.invertedDescriptors)
    for (uint8_t& b : d) b = static_cast<uint8_t>(~b);
  machine_.memory().writeBytes(at, d.data(), d.size());
}

void DmaRings::count(uint32_t counter) {
  if (counter != 0) registers_.set(counter, registers_.value(counter) + 1);
}

// When a gate or enable bit stops the run, head does not move and the descriptors wait for a later
// call.
void DmaRings::transmit(unsigned queue) {
  if (options_.transmitEnable != 0 && (control().value(options_.transmitControl) & options_.transmitEnable) == 0)
    return;
  if (options_.unitGate && !options_.unitGate(FrameDirection::kTransmit)) return;
  const DmaRingRegisters& r = options_.transmit[queue];
  // Nothing between head and tail: nothing is fetched.
  if (!running(r) || registers_.value(r.head) == registers_.value(r.tail)) return;
  Ring ring;
  if (!placed(r, ring, "transmit", queue)) return;
  PhysicalMemory& memory = machine_.memory();
  uint32_t head = registers_.value(r.head);
  const uint32_t tail = registers_.value(r.tail);
  // A reference into gathering_, so a frame whose last descriptor has not been posted yet
  // continues in the next run.
  SentFrame& frame = gathering_[queue];
  // Tail is one past the last descriptor to send. With 8 descriptors, head 6 and tail 1, the loop
  // handles 6, 7 and 0.
  while (head != tail) {
    const uint64_t at = ring.base + uint64_t{head} * kDescriptorBytes;
    Descriptor d = fetch(at);
    frame.descriptors.push_back(d);
    const uint32_t command = dwordOf(d, 2);
    if (!isContext(command)) {
      uint64_t buffer = 0;
      std::memcpy(&buffer, d.data(), 8);
      const uint32_t length = command & 0xFFFF;
      if (length != 0 && !memory.inDmaBlock(buffer, length)) {
        machine_.violation("dma rings: transmit buffer " + hexText(buffer) + " of " + hexText(length) +
                           " bytes is not DMA memory");
      } else if (length != 0) {
        const uint8_t* bytes = memory.ram(buffer, length);
        frame.bytes.insert(frame.bytes.end(), bytes, bytes + length);
      }
      // Only descriptors without the extended bit supply the tag here, from the upper half of
      // dword 3.
      if ((command & kExtendedBit) == 0 && (command & kInsertVlan) != 0)
        frame.vlan = static_cast<uint16_t>(dwordOf(d, 3) >> 16);
      if (command & kEndOfPacket) {
        // The frame is moved out and the slot reset before any callback runs, so the next
        // descriptor starts an empty frame. The fresh slot needs its queue number again.
        SentFrame done = std::move(frame);
        frame = SentFrame{};
        frame.queue = queue;
        count(options_.packetsSent);
        if (observer) observer(FrameDirection::kTransmit, done.bytes);
        sent.push_back(done);
        if (loopback && loopback()) {
          DmaReceiveResult result;
          result.vlan = done.vlan;
          receive(done.bytes, loopResult ? loopResult(done) : result, loopbackQueue ? loopbackQueue(queue) : 0);
        }
        else {
          wire.push_back(done.bytes);
        }
      }
    }
    // Applies to context descriptors too. The copy in the gathered frame was taken earlier and
    // does not show the done bit.
    if (command & kReportStatus) {
      d[12] |= kDone;
      store(at, d);
    }
    head = (head + 1) % ring.count;
    registers_.set(r.head, head);
  }
  if (r.headWriteBackLow == 0) return;
  // Bit 0 enables the write-back and the low two bits are not part of the address: 0x1001 means
  // enabled, at 0x1000. The word is written once per run, with the final head.
  const uint32_t low = registers_.value(r.headWriteBackLow);
  if ((low & 1u) == 0) return;
  const uint64_t word = uint64_t{registers_.value(r.headWriteBackHigh)} << 32 | (low & ~3u);
  if (!memory.inDmaBlock(word, 4)) {
    machine_.violation("dma rings: head write-back word " + hexText(word) + " is not DMA memory");
    return;
  }
  memory.writeBytes(word, &head, 4);
}

// Bytes are stored lowest first: low 0x44332211 with high 0x80006655 matches 11:22:33:44:55:66.
// Bit 31 of the high dword marks an entry as in use. The frame must have at least six bytes, which
// accepted() checks first.
bool DmaRings::addressKnown(const std::vector<uint8_t>& frame) const {
  const DmaReceiveFilter& f = options_.filter;
  auto match = [&](uint32_t table, unsigned entries) {
    for (unsigned n = 0; n < entries; ++n) {
      const uint32_t low = control().value(table + 8 * n);
      const uint32_t high = control().value(table + 8 * n + 4);
      if ((high & 0x80000000u) == 0) continue;
      const uint8_t mac[6] = {static_cast<uint8_t>(low),        static_cast<uint8_t>(low >> 8),
                              static_cast<uint8_t>(low >> 16),  static_cast<uint8_t>(low >> 24),
                              static_cast<uint8_t>(high),       static_cast<uint8_t>(high >> 8)};
      if (std::equal(mac, mac + 6, frame.begin())) return true;
    }
    return false;
  };
  return match(f.addresses, f.addressCount) || match(f.moreAddresses, f.moreAddressCount);
}

bool DmaRings::accepted(const std::vector<uint8_t>& frame, const DmaReceiveResult& result) {
  const DmaReceiveFilter& f = options_.filter;
  NicRegisters& unit = this->control();
  if ((unit.value(options_.receiveControl) & options_.receiveEnable) == 0 || frame.size() < 6) return false;
  if (options_.unitGate && !options_.unitGate(FrameDirection::kReceive)) return false;
  const uint32_t control = unit.value(options_.filterControl != 0 ? options_.filterControl : options_.receiveControl);
  const uint32_t vlanControl = options_.vlanControl != 0 ? unit.value(options_.vlanControl) : control;
  // Tested before the multicast bit, because a broadcast address has that bit set as well.
  const bool broadcast = std::all_of(frame.begin(), frame.begin() + 6, [](uint8_t b) { return b == 0xFF; });
  bool pass = false;
  if (broadcast)
    pass = (control & f.broadcast) != 0;
  else if (frame[0] & 1)
    pass = (control & f.multicastPromiscuous) != 0;
  else
    pass = (control & f.unicastPromiscuous) != 0 || addressKnown(frame);
  if (!pass) return false;
  // A tag supplied with the result wins over one in the frame, which is read after an 0x8100 type
  // at byte 12. Frames with neither skip the VLAN filter.
  std::optional<uint16_t> tag = result.vlan;
  if (!tag && frame.size() >= 16 && frame[12] == 0x81 && frame[13] == 0x00)
    tag = static_cast<uint16_t>(frame[14] << 8 | frame[15]);
  if (tag && f.vlanFilter != 0 && (vlanControl & f.vlanFilter) != 0) {
    const uint32_t id = *tag & 0xFFF;
    // Id 100 is bit 4 of table dword 3, at byte offset 12.
    if ((unit.value(f.vlanTable + 4 * (id >> 5)) >> (id & 0x1F) & 1u) == 0) return false;
  }
  return result.errors == 0 || (control & f.storeBad) != 0;
}

// Frames refused by the filters count as filtered; those with no usable queue, ring or buffer
// count as dropped.
bool DmaRings::receive(const std::vector<uint8_t>& frame, DmaReceiveResult result, unsigned queue) {
  if (queue >= options_.receive.size()) {
    ++dropped;
    return false;
  }
  if (!accepted(frame, result)) {
    ++filtered;
    return false;
  }
  const DmaRingRegisters& r = options_.receive[queue];
  Ring ring;
  if (!running(r) || !placed(r, ring, "receive", queue)) {
    ++dropped;
    return false;
  }
  uint32_t head = registers_.value(r.head);
  const uint32_t tail = registers_.value(r.tail);
  // Descriptors from head up to, but not including, tail may be filled. With 8 descriptors, head 6
  // and tail 1 this is 3; equal head and tail give 0, so nothing can be received.
  const uint32_t owned = (tail + ring.count - head) % ring.count;
  const uint32_t bufferBytes = std::max<uint32_t>(1, options_.receiveBufferBytes ? options_.receiveBufferBytes(queue)
                                                                                 : 2048);
  // Rounds up: 3000 bytes in 2048-byte buffers need 2 descriptors. Checking the total before any
  // write means a frame that does not fit leaves the ring untouched.
  const auto needed = static_cast<uint32_t>(std::max<size_t>(1, (frame.size() + bufferBytes - 1) / bufferBytes));
  if (needed > owned) {
    ++dropped;
    return false;
  }
  const DmaReceiveFormat format =
      options_.receiveFormat ? options_.receiveFormat(queue) : DmaReceiveFormat::kLegacy;
  PhysicalMemory& memory = machine_.memory();
  ReceivedFrame taken;
  taken.queue = queue;
  taken.bytes = frame;
  size_t done = 0;
  for (uint32_t part = 0; part < needed; ++part) {
    const uint64_t at = ring.base + uint64_t{head} * kDescriptorBytes;
    Descriptor d = fetch(at);
    uint64_t buffer = 0;
    std::memcpy(&buffer, d.data(), sizeof buffer);
    const auto length = static_cast<uint16_t>(std::min<size_t>(frame.size() - done, bufferBytes));
    // Parts stored before a bad buffer stay written back, with head already past them.
    if (!memory.inDmaBlock(buffer, std::max<uint32_t>(length, 1))) {
      machine_.violation("dma rings: a frame part of " + std::to_string(length) + " bytes at " + hexText(buffer) +
                         " lies beyond its receive buffer");
      ++dropped;
      return false;
    }
    memory.writeBytes(buffer, frame.data() + done, length);
    done += length;
    const bool last = part + 1 == needed;
    // This layout keeps the buffer address in the first eight bytes and changes only the second
    // half. End-of-packet and errors appear on the last part alone.
    if (format == DmaReceiveFormat::kLegacy) {
      putDword(d.data(), 2, length);
      d[12] = static_cast<uint8_t>(kDone | (last ? kReceiveEndOfPacket : 0) | (result.vlan ? kVlanPresent : 0));
      d[13] = last ? result.errors : 0;
      const uint16_t tag = result.vlan.value_or(0);
      d[14] = static_cast<uint8_t>(tag);
      d[15] = static_cast<uint8_t>(tag >> 8);
    } else {
      // Here the write-back covers the whole descriptor, buffer address included, so the address
      // must be written again before the descriptor is reused. In dword 3, length 60 with tag 5
      // gives 0x0005003C.
      putDword(d.data(), 0, result.dword0);
      putDword(d.data(), 1, result.rssHash);
      putDword(d.data(), 2,
               kDone | (last ? kReceiveEndOfPacket | result.status | uint32_t{result.errors} << 24 : 0u));
      putDword(d.data(), 3, length | uint32_t{result.vlan.value_or(0)} << 16);
    }
    store(at, d);
    taken.writeBacks.push_back(d);
    head = (head + 1) % ring.count;
    registers_.set(r.head, head);
  }
  // Reached only once every part is stored, so a frame dropped midway is neither counted nor
  // recorded as received.
  count(options_.packetsReceived);
  if (observer) observer(FrameDirection::kReceive, frame);
  received.push_back(std::move(taken));
  return true;
}

}  // namespace sim
