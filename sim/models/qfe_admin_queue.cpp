/*
 * Answers a host's admin commands out of DMA memory. A send tail write goes through checks, then
 * one descriptor at a time is fetched, recorded, handed to its opcode's handler and written back
 * in its own slot, and finishing one command starts the next until head meets tail. Events travel
 * the other way, into slots the host has armed on the receive ring. Each register set keeps its
 * own rings, while handlers, scripted behaviours and the data behind them are shared by all sets.
 * The host must write the ring bases and the length register before it moves a tail.
 */
#include "sim/models/qfe_admin_queue.h"

#include <algorithm>
#include <cstring>

#include "sim/models/bytes.h"
#include "sim/models/hex_text.h"

namespace sim {

namespace {

constexpr uint32_t kDescriptorBytes = 32;
constexpr uint32_t kAltRamAbsent = 0xFFFFFFFF;

// Opcodes the default handlers answer.
constexpr uint16_t kGetVersion = 0x0001;
constexpr uint16_t kRequestResource = 0x0008;
constexpr uint16_t kReleaseResource = 0x0009;
constexpr uint16_t kListFunctionCapabilities = 0x000A;
constexpr uint16_t kListDeviceCapabilities = 0x000B;
constexpr uint16_t kGetSwitchConfig = 0x0200;
constexpr uint16_t kGetVsiParameters = 0x0212;
constexpr uint16_t kAlternateWrite = 0x0900;
constexpr uint16_t kAlternateWriteIndirect = 0x0901;
constexpr uint16_t kAlternateRead = 0x0902;
constexpr uint16_t kAlternateReadIndirect = 0x0903;
constexpr uint16_t kAlternateWriteDone = 0x0904;
constexpr uint16_t kDebugReadRegister = 0xFF03;
constexpr uint16_t kDebugWriteRegister = 0xFF04;
constexpr uint16_t kDebugModifyRegister = 0xFF07;

// The host's buffer for a reply: at most the bytes it offered.
void fill(AqReply& reply, std::vector<uint8_t> bytes, uint16_t capacity) {
  // Cutting here keeps the reply within the host's buffer: 128 bytes of properties for a host that
  // offered 64 become the first 64.
  if (bytes.size() > capacity) bytes.resize(capacity);
  reply.buffer = std::move(bytes);
  reply.writesBuffer = true;
}

}  // namespace

// The fields add up to exactly 32 bytes (four of 2, two of 4, four parameters of 4), so the copy
// fills the array. Opcode 0x0902 lands as 02 09 at offsets 2 and 3.
std::array<uint8_t, 32> AqDescriptor::bytes() const {
  std::vector<uint8_t> out;
  putLe(out, flags, 2);
  putLe(out, opcode, 2);
  putLe(out, datalen, 2);
  putLe(out, retval, 2);
  putLe(out, cookieHigh, 4);
  putLe(out, cookieLow, 4);
  for (uint32_t p : params) putLe(out, p, 4);
  std::array<uint8_t, 32> raw{};
  std::copy(out.begin(), out.end(), raw.begin());
  return raw;
}

AqDescriptor AqDescriptor::from(std::span<const uint8_t> raw) {
  AqDescriptor d;
  d.flags = static_cast<uint16_t>(getLe(raw, 0, 2));
  d.opcode = static_cast<uint16_t>(getLe(raw, 2, 2));
  d.datalen = static_cast<uint16_t>(getLe(raw, 4, 2));
  d.retval = static_cast<uint16_t>(getLe(raw, 6, 2));
  d.cookieHigh = static_cast<uint32_t>(getLe(raw, 8, 4));
  d.cookieLow = static_cast<uint32_t>(getLe(raw, 12, 4));
  for (unsigned i = 0; i < 4; ++i) d.params[i] = static_cast<uint32_t>(getLe(raw, 16 + 4 * i, 4));
  return d;
}

// Offset 6 picks params[1] shifted right by 16. A field must lie within one dword, so even offsets
// from 0 to 14 are the ones to use.
uint16_t AqDescriptor::param16(unsigned offset) const {
  return static_cast<uint16_t>(params[offset / 4] >> (8 * (offset % 4)));
}

// Replaces one half of a dword and keeps the other: offset 2 clears and refills bits 31:16 of
// params[0], leaving bits 15:0 alone.
void AqDescriptor::setParam16(unsigned offset, uint16_t value) {
  const unsigned shift = 8 * (offset % 4);
  uint32_t& word = params[offset / 4];
  word = (word & ~(0xFFFFu << shift)) | uint32_t{value} << shift;
}

// The register callbacks hold `this` and references into sets_, so the object must stay at its
// address for as long as the registers can call it.
AdminQueueFirmware::AdminQueueFirmware(Machine& machine, NicRegisters& registers)
    : machine_(machine),
      registers_(registers),
      sets_{SetState{&kAqPfRegisters, {}, {}}, SetState{&kAqToolsRegisters, {}, {}},
            SetState{&kAqVfRegisters, {}, {}}} {
  for (SetState& state : sets_) defineSet(state);
  defaultHandlers();
}

void AdminQueueFirmware::defineSet(SetState& state) {
  const AqRegisterSet& s = *state.set;
  for (uint32_t reg : {s.asqBal, s.asqBah, s.arqBal, s.arqBah, s.asqTail, s.arqTail}) registers_.define(reg);
  // The heads are the firmware's.
  registers_.define(s.asqHead, {0, 0xFFFFFFFF});
  registers_.define(s.arqHead, {0, 0xFFFFFFFF});
  registers_.define(s.asqLen);
  registers_.define(s.arqLen);
  // A length write (re)starts or stops the ring at slot 0.
  registers_.onWrite(s.asqLen, [this, &state](uint32_t) {
    // The new generation disowns any answer still waiting on the clock: a command taken in
    // generation 3 finds 4 when its delay ends and is dropped. The fresh ring also ends a stuck
    // state. Whether the queue is enabled is left to the doorbell to check.
    state.send = Ring{0, false, false, state.send.generation + 1};
    registers_.set(state.set->asqHead, 0);
  });
  registers_.onWrite(s.arqLen, [this, &state](uint32_t) {
    state.receive = Ring{0, false, false, state.receive.generation + 1};
    registers_.set(state.set->arqHead, 0);
  });
  registers_.onWrite(s.asqTail, [this, &state](uint32_t) { doorbell(state); });
  // Moving the receive tail delivers nothing by itself; it hands over slots that post() uses
  // later. On a ring of 32 the highest valid tail is 31.
  registers_.onWrite(s.arqTail, [this, &state](uint32_t tail) {
    const uint32_t length = registers_.value(state.set->arqLen);
    if ((length & kAqEnable) == 0 || tail >= (length & kAqCountMask))
      machine_.violation(std::string("admin queue: ") + state.set->name + " receive tail " + std::to_string(tail) +
                         " on a ring of length register " + hexText(length));
  });
}

// Matches on the address of the send length register, not on the pointer, so a copy of a register
// set finds the same state. With no match the PF state is used.
AdminQueueFirmware::SetState& AdminQueueFirmware::stateOf(const AqRegisterSet& set) {
  for (SetState& state : sets_)
    if (state.set->asqLen == set.asqLen) return state;
  return sets_[0];
}

uint64_t AdminQueueFirmware::base(uint32_t low, uint32_t high) const {
  return uint64_t{registers_.value(high)} << 32 | registers_.value(low);
}

// Zero length passes whatever the address, so a slot or command that offers no bytes needs no
// valid buffer pointer.
bool AdminQueueFirmware::inDma(uint64_t address, uint64_t length) const {
  return length == 0 || machine_.memory().ram(address, length) != nullptr;
}

void AdminQueueFirmware::on(uint16_t opcode, AqHandler handler) { handlers_[opcode] = std::move(handler); }

// Replaces the opcode's earlier behaviour as a whole; fields left out return to their defaults.
// Silence and delay are looked up when a command is taken, the other fields when it is answered.
void AdminQueueFirmware::behave(uint16_t opcode, AqBehaviour behaviour) { behaviours_[opcode] = behaviour; }

// Includes commands that were silenced or are still waiting, since recording comes before any
// answer. A command refused for a bad buffer is not counted.
size_t AdminQueueFirmware::count(uint16_t opcode) const {
  return static_cast<size_t>(
      std::count_if(received.begin(), received.end(), [&](const AqCommand& c) { return c.desc.opcode == opcode; }));
}

// The pointer leads into the `received` vector, so use it before another command is taken: growth
// of the vector can leave it dangling.
const AqCommand* AdminQueueFirmware::last(uint16_t opcode) const {
  for (auto it = received.rbegin(); it != received.rend(); ++it)
    if (it->desc.opcode == opcode) return &*it;
  return nullptr;
}

// Checks enable, tail and ring memory in that order, and a failure returns before any descriptor
// is read. A count of 0 fails the tail check, as every tail is then at or beyond it.
void AdminQueueFirmware::doorbell(SetState& state) {
  const AqRegisterSet& s = *state.set;
  const uint32_t length = registers_.value(s.asqLen);
  const uint32_t tail = registers_.value(s.asqTail);
  if ((length & kAqEnable) == 0) {
    machine_.violation(std::string("admin queue: ") + s.name + " send doorbell on a disabled queue");
    return;
  }
  if (tail >= (length & kAqCountMask)) {
    machine_.violation(std::string("admin queue: ") + s.name + " send tail " + std::to_string(tail) +
                       " beyond a ring of " + std::to_string(length & kAqCountMask));
    return;
  }
  // The whole ring has to be in DMA memory, not just the slots in use: 32 descriptors need 1024
  // bytes.
  if (!inDma(base(s.asqBal, s.asqBah), uint64_t{length & kAqCountMask} * kDescriptorBytes)) {
    machine_.violation(std::string("admin queue: ") + s.name + " send ring outside DMA memory at " +
                       hexText(base(s.asqBal, s.asqBah)));
    return;
  }
  takeNext(state);
}

// Takes at most one command; answer() calls back here for the next. That keeps commands in ring
// order, because a pending answer blocks those behind it.
void AdminQueueFirmware::takeNext(SetState& state) {
  const AqRegisterSet& s = *state.set;
  Ring& ring = state.send;
  const uint32_t count = registers_.value(s.asqLen) & kAqCountMask;
  if (ring.stuck || ring.pending || count == 0 || ring.head >= count) return;
  // Head equal to tail means empty, so a ring of 32 holds at most 31 waiting commands.
  if (ring.head == registers_.value(s.asqTail)) return;
  const uint32_t slot = ring.head;
  std::array<uint8_t, kDescriptorBytes> raw{};
  machine_.memory().readBytes(base(s.asqBal, s.asqBah) + slot * kDescriptorBytes, raw.data(), raw.size());
  AqCommand command;
  command.set = state.set;
  command.desc = AqDescriptor::from(raw);
  // The buffer is read whichever way the data is meant to flow, so for a command that only wants a
  // reply the record holds what lay in the host's buffer beforehand.
  if ((command.desc.flags & kAqFlagBuffer) && command.desc.datalen != 0) {
    const uint64_t address = command.desc.bufferAddress();
    if (!inDma(address, command.desc.datalen)) {
      machine_.violation(std::string("admin queue: command ") + hexText(command.desc.opcode) +
                         " with a buffer outside DMA memory at " + hexText(address));
      // The head stays put and the ring is not marked stuck, so the next doorbell looks at this
      // same slot again.
      return;
    }
    command.buffer.resize(command.desc.datalen);
    machine_.memory().readBytes(address, command.buffer.data(), command.buffer.size());
  }
  received.push_back(command);
  const auto behaviour = behaviours_.find(command.desc.opcode);
  if (behaviour != behaviours_.end() && behaviour->second.silent) {
    // Blocks this send ring until a length write or a reset replaces it; further doorbells are
    // still checked but take nothing.
    ring.stuck = true;
    return;
  }
  const uint64_t delay = behaviour != behaviours_.end() ? behaviour->second.delay : 0;
  // Without a delay the answer is complete before the host's tail write returns, and several
  // queued commands are worked off by recursion between answer() and takeNext().
  if (delay == 0) {
    answer(state, slot, std::move(command), ring.generation);
    return;
  }
  ring.pending = true;
  // Slot, command and generation are captured by value because the ring may restart before the
  // delay ends; the generation is what lets answer() notice.
  machine_.clock().after(delay, [this, &state, slot, command = std::move(command), generation = ring.generation]() {
    answer(state, slot, command, generation);
  });
}

void AdminQueueFirmware::answer(SetState& state, uint32_t slot, AqCommand command, uint64_t generation) {
  Ring& ring = state.send;
  // Returning ahead of the next line matters: by now the pending flag may belong to a command of
  // the restarted ring.
  if (ring.generation != generation) return;  // the ring was restarted meanwhile
  ring.pending = false;
  const AqRegisterSet& s = *state.set;
  AqReply reply;
  // Starting from the command gives the echo: an opcode with no handler returns its own parameters
  // and cookies, and handlers change only the fields they answer.
  reply.desc = command.desc;
  const auto handler = handlers_.find(command.desc.opcode);
  // Runs when the answer is due, not when the command was taken, so a delayed write changes the
  // stored state only after its delay.
  if (handler != handlers_.end()) handler->second(command, reply);
  const auto behaviour = behaviours_.find(command.desc.opcode);
  // Applied after the handler, so a forced return code does not undo what the handler did: a
  // resource request made to fail this way can still leave the lock held.
  if (behaviour != behaviours_.end()) {
    if (behaviour->second.retval) reply.desc.retval = *behaviour->second.retval;
    if (behaviour->second.datalen) reply.desc.datalen = *behaviour->second.datalen;
  }
  reply.desc.flags |= kAqFlagDone | kAqFlagComplete;
  // Has to follow the override above, so that the error flag agrees with the final return code.
  if (reply.desc.retval != 0) reply.desc.flags |= kAqFlagError;
  // Address and length come from the command, since a handler may have put results in params[2]
  // and params[3], where the buffer address was.
  if (reply.writesBuffer && (command.desc.flags & kAqFlagBuffer)) {
    const size_t bytes = std::min<size_t>(reply.buffer.size(), command.desc.datalen);
    if (bytes != 0) machine_.memory().writeBytes(command.desc.bufferAddress(), reply.buffer.data(), bytes);
  }
  // Descriptor after buffer, head after descriptor: once the host sees the done flag or the moved
  // head, the data is already in place.
  const auto raw = reply.desc.bytes();
  machine_.memory().writeBytes(base(s.asqBal, s.asqBah) + slot * kDescriptorBytes, raw.data(), raw.size());
  const uint32_t count = registers_.value(s.asqLen) & kAqCountMask;
  // Wraps at the ring's end: on 32 slots, slot 31 is followed by 0. The zero test avoids a
  // division by zero.
  ring.head = count != 0 ? (slot + 1) % count : 0;
  uint32_t shown = ring.head;
  // Only the register shows the scripted value; the internal head keeps its true position, and
  // being stuck stops takeNext() below from going on.
  if (behaviour != behaviours_.end() && behaviour->second.head) {
    shown = *behaviour->second.head;
    ring.stuck = true;  // the firmware has lost its place
  }
  registers_.set(s.asqHead, shown);
  takeNext(state);
}

// Passes no parameters, so the slot's own four go back as the host wrote them, and a nonzero
// retval also raises the error flag.
bool AdminQueueFirmware::postEvent(const AqRegisterSet& set, uint16_t opcode, std::span<const uint8_t> data,
                                   uint16_t retval, std::optional<uint16_t> datalen) {
  return post(set, opcode, std::nullopt, data, retval, datalen, retval != 0);
}

bool AdminQueueFirmware::postEvent(const AqRegisterSet& set, uint16_t opcode, std::array<uint32_t, 2> params,
                                   std::span<const uint8_t> data, uint16_t result) {
  return post(set, opcode, params, data, result, std::nullopt, false);
}

// Uses the slot at the receive head. A ring that is down, has no free slot or has its head off the
// ring returns false quietly, while bad memory is also a violation.
bool AdminQueueFirmware::post(const AqRegisterSet& set, uint16_t opcode, std::optional<std::array<uint32_t, 2>> params,
                              std::span<const uint8_t> data, uint16_t retval, std::optional<uint16_t> datalen,
                              bool errorFlag) {
  SetState& state = stateOf(set);
  const uint32_t length = registers_.value(set.arqLen);
  const uint32_t count = length & kAqCountMask;
  if ((length & kAqEnable) == 0 || count == 0) return false;
  Ring& ring = state.receive;
  if (ring.head >= count || ring.head == registers_.value(set.arqTail)) return false;
  const uint64_t slotAddress = base(set.arqBal, set.arqBah) + ring.head * kDescriptorBytes;
  if (!inDma(slotAddress, kDescriptorBytes)) {
    machine_.violation(std::string("admin queue: ") + set.name + " receive ring outside DMA memory");
    return false;
  }
  std::array<uint8_t, kDescriptorBytes> raw{};
  machine_.memory().readBytes(slotAddress, raw.data(), raw.size());
  AqDescriptor desc = AqDescriptor::from(raw);
  // The datalen the host left in the slot is its buffer size. It is overwritten below, so the host
  // must set it again before handing the slot back.
  const uint16_t capacity = desc.datalen;
  if (!(desc.flags & kAqFlagBuffer) || !inDma(desc.bufferAddress(), capacity)) {
    machine_.violation(std::string("admin queue: ") + set.name + " receive slot " + std::to_string(ring.head) +
                       " without a buffer in DMA memory");
    return false;
  }
  const size_t bytes = std::min<size_t>(data.size(), capacity);
  if (bytes != 0) machine_.memory().writeBytes(desc.bufferAddress(), data.data(), bytes);
  desc.opcode = opcode;
  desc.retval = retval;
  // Only the first two dwords change; the other two hold the buffer address and go back intact.
  if (params) {
    desc.params[0] = (*params)[0];
    desc.params[1] = (*params)[1];
  }
  // By default reports what was stored: 100 bytes of data into a 64-byte buffer store 64 and
  // report 64. A given datalen changes the report, not the copy.
  desc.datalen = datalen.value_or(static_cast<uint16_t>(bytes));
  desc.flags |= kAqFlagDone | kAqFlagComplete;
  if (errorFlag) desc.flags |= kAqFlagError;
  const auto out = desc.bytes();
  machine_.memory().writeBytes(slotAddress, out.data(), out.size());
  ring.head = (ring.head + 1) % count;
  registers_.set(set.arqHead, ring.head);
  return true;
}

// The value is not checked. With a head at or beyond the ring's count, post() returns false until
// the head is set again or the ring restarts.
void AdminQueueFirmware::setReceiveHead(const AqRegisterSet& set, uint32_t head) {
  stateOf(set).receive.head = head;
  registers_.set(set.arqHead, head);
}

// Raises both generations instead of zeroing them, so an answer scheduled before the reset cannot
// match the new ring. With the length registers at 0 the queues are disabled until the host writes
// them.
void AdminQueueFirmware::resetState(SetState& state) {
  state.send = Ring{0, false, false, state.send.generation + 1};
  state.receive = Ring{0, false, false, state.receive.generation + 1};
  const AqRegisterSet& s = *state.set;
  for (uint32_t reg : {s.asqBal, s.asqBah, s.asqLen, s.asqHead, s.asqTail, s.arqBal, s.arqBah, s.arqLen, s.arqHead,
                       s.arqTail})
    registers_.set(reg, 0);
}

// Also frees the resource lock, which a reset of a single set leaves alone. Handlers, behaviours,
// the command record and ALT RAM survive both.
void AdminQueueFirmware::reset() {
  for (SetState& state : sets_) resetState(state);
  resourceHeld = false;
}

void AdminQueueFirmware::reset(const AqRegisterSet& set) { resetState(stateOf(set)); }

void AdminQueueFirmware::defaultHandlers() {
  // Major goes in the low half and minor in the high half: firmware 4.33 reads as 0x00210004.
  on(kGetVersion, [this](const AqCommand&, AqReply& r) {
    r.desc.params = {romVersion, fwBuild, uint32_t{fwMajor} | uint32_t{fwMinor} << 16,
                     uint32_t{apiMajor} | uint32_t{apiMinor} << 16};
  });
  on(kRequestResource, [this](const AqCommand& c, AqReply& r) {
    // Counts refused requests too, so a test can see how often the host retried.
    ++resourceRequests;
    if (resourceHeld || machine_.clock().now() < busyUntil) {
      r.desc.retval = kAqRcEbusy;
      r.desc.params[1] = busyTimeoutMs;
      return;
    }
    resourceHeld = true;
    resourceAccess = c.desc.param16(2);
    r.desc.params[1] = grantTimeoutMs;
  });
  on(kReleaseResource, [this](const AqCommand&, AqReply&) {
    if (!resourceHeld) machine_.violation("admin queue: release of the NVM resource, which is not held");
    resourceHeld = false;
    resourceAccess = 0;
  });
  // Holds the list by reference, so a test can fill it after construction; the list must therefore
  // be a member that lives as long as the handler.
  auto capabilities = [this](const std::vector<Capability>& list) {
    return [this, &list](const AqCommand& c, AqReply& r) {
      // Each record takes 32 bytes, 16 of fields and 16 of zeros, so three capabilities need 96. A
      // smaller buffer gets none of them.
      const uint32_t needed = static_cast<uint32_t>(list.size() * 32);
      r.desc.params[1] = reportedCapabilityCount.value_or(static_cast<uint32_t>(list.size()));
      r.desc.datalen = static_cast<uint16_t>(needed);
      if (c.desc.datalen < needed) {
        r.desc.retval = kAqRcEnomem;  // the length needed goes back in datalen
        return;
      }
      std::vector<uint8_t> out;
      for (const Capability& cap : list) {
        putLe(out, cap.id, 2);
        putLe(out, 0, 2);
        putLe(out, cap.number, 4);
        putLe(out, cap.logicalId, 4);
        putLe(out, cap.physId, 4);
        out.resize(out.size() + 16);
      }
      fill(r, std::move(out), c.desc.datalen);
    };
  };
  on(kListFunctionCapabilities, capabilities(functionCapabilities));
  on(kListDeviceCapabilities, capabilities(deviceCapabilities));
  on(kGetSwitchConfig, [this](const AqCommand& c, AqReply& r) {
    std::vector<uint8_t> out;
    // A 16-byte header comes first, then 16 bytes per element: a buffer of 100 has room for (100 -
    // 16) / 16 = 5. The header's second count gives the full total, which shows the host that some
    // were left out.
    const size_t fit = c.desc.datalen >= 16 ? (c.desc.datalen - 16u) / 16u : 0;
    const size_t sent = std::min(switchElements.size(), fit);
    putLe(out, reportedSwitchElements.value_or(static_cast<uint16_t>(sent)), 2);
    putLe(out, switchElements.size(), 2);
    out.resize(16);
    for (size_t i = 0; i < sent; ++i) {
      const SwitchElement& e = switchElements[i];
      putLe(out, e.type, 1);
      putLe(out, 1, 1);
      putLe(out, e.seid, 2);
      putLe(out, e.uplink, 2);
      putLe(out, e.downlink, 2);
      out.resize(out.size() + 3);
      putLe(out, e.connectionType, 1);
      putLe(out, 0, 4);
    }
    // Must be computed before `out` is moved away on the next line. With under 16 bytes offered,
    // even the header is cut.
    r.desc.datalen = static_cast<uint16_t>(std::min<size_t>(out.size(), c.desc.datalen));
    fill(r, std::move(out), c.desc.datalen);
  });
  on(kGetVsiParameters, [this](const AqCommand& c, AqReply& r) {
    const auto vsi = vsis.find(c.desc.param16(0));
    if (vsi == vsis.end()) {
      r.desc.retval = kAqRcEnoent;
      return;
    }
    // These four fields fill params[0] and params[1]; the properties go to the host's buffer.
    r.desc.setParam16(0, vsi->first);
    r.desc.setParam16(2, vsi->second.number);
    r.desc.setParam16(4, vsi->second.used);
    r.desc.setParam16(6, vsi->second.free);
    fill(r, std::vector<uint8_t>(vsi->second.properties.begin(), vsi->second.properties.end()), c.desc.datalen);
  });
  // The direct ALT RAM commands carry two address/data pairs; address
  // 0xFFFFFFFF leaves a pair out.
  auto direct = [this](bool write) {
    return [this, write](const AqCommand& c, AqReply& r) {
      for (unsigned pair = 0; pair < 2; ++pair) {
        const uint32_t address = c.desc.params[2 * pair];
        if (address == kAltRamAbsent) continue;
        // Pairs are handled in order, so when the second address is bad, a write of the first has
        // already happened. With the default 2048 dwords the last valid address is 2047.
        if (address >= altRam.size()) {
          r.desc.retval = kAqRcEinval;
          return;
        }
        if (write) {
          altRam[address] = c.desc.params[2 * pair + 1];
        } else {
          r.desc.params[2 * pair + 1] = altRam[address];
        }
      }
    };
  };
  on(kAlternateWrite, direct(true));
  on(kAlternateRead, direct(false));
  auto indirect = [this](bool write) {
    return [this, write](const AqCommand& c, AqReply& r) {
      const uint64_t address = c.desc.params[0];
      const uint64_t dwords = c.desc.params[1];
      // Both values are widened to 64 bits, so the sum of two large dwords cannot wrap past the
      // size check.
      if (address + dwords > altRam.size() || dwords * 4 > c.desc.datalen) {
        r.desc.retval = kAqRcEinval;
        return;
      }
      if (write) {
        for (uint64_t i = 0; i < dwords; ++i) altRam[address + i] = static_cast<uint32_t>(getLe(c.buffer, 4 * i, 4));
        return;
      }
      std::vector<uint8_t> out;
      for (uint64_t i = 0; i < dwords; ++i) putLe(out, altRam[address + i], 4);
      fill(r, std::move(out), c.desc.datalen);
    };
  };
  on(kAlternateWriteIndirect, indirect(true));
  on(kAlternateReadIndirect, indirect(false));
  on(kAlternateWriteDone, [this](const AqCommand&, AqReply&) { ++altRamWritesDone; });
  on(kDebugReadRegister, [this](const AqCommand& c, AqReply& r) {
    // A register never written reads as 0, and the lookup adds it to the map. The high half goes
    // back in params[2], the low half in params[3].
    const uint64_t value = debugRegisters[c.desc.params[1]];
    r.desc.params[2] = static_cast<uint32_t>(value >> 32);
    r.desc.params[3] = static_cast<uint32_t>(value);
  });
  on(kDebugWriteRegister, [this](const AqCommand& c, AqReply&) {
    debugRegisters[c.desc.params[1]] = uint64_t{c.desc.params[2]} << 32 | c.desc.params[3];
  });
  on(kDebugModifyRegister, [this](const AqCommand& c, AqReply& r) {
    uint64_t& value = debugRegisters[c.desc.params[0]];
    // Clears the bits in params[2], then sets those in params[3]: 0xF0 with clear 0x30 and set
    // 0x01 gives 0xC1. The mask is widened before inversion, so the upper 32 bits are kept.
    value = (value & ~uint64_t{c.desc.params[2]}) | c.desc.params[3];
    r.desc.params[1] = static_cast<uint32_t>(value);
  });
}

}  // namespace sim
