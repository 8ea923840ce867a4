/*
 * Plays the mailbox between a PF and its VFs: one box per VF holds the message words, both
 * ownership flags and the latched status, and hooks on the two register files act on it. A request
 * written by an attached VF raises an event for the PF; if a responder is set, the model also
 * answers in the PF's place after a number of control reads, so delay is counted in polls and not
 * on the clock. A side has to own the box before writing its words through the registers, and the
 * two cannot own it together.
 */
#include "sim/models/gxn_mailbox.h"

#include <string>

namespace sim {

namespace {

constexpr uint32_t kPfSend = 0x01;
constexpr uint32_t kPfAck = 0x02;
constexpr uint32_t kPfOwns = 0x08;
constexpr uint32_t kVfRequest = 0x01;
constexpr uint32_t kVfAck = 0x02;
constexpr uint32_t kVfOwns = 0x04;
constexpr uint32_t kPfSent = 0x10;
constexpr uint32_t kPfAcked = 0x20;
constexpr uint32_t kResetInProgress = 0x40;
constexpr uint32_t kResetDone = 0x80;
constexpr uint32_t kClearedByRead = kPfSent | kPfAcked | kResetDone;
// Acknowledge events sit 16 bits above the requests in the same word: VF 18 uses the second word,
// bit 2 for requests and bit 18 for acknowledges.
constexpr uint32_t kVfAckEvent = 1u << 16;

// Word 0 of a message: the id and the answer's flags.
constexpr uint32_t kIdMask = 0xFFFF;
constexpr uint32_t kAck = 0x80000000;
constexpr uint32_t kNack = 0x40000000;
constexpr uint32_t kReady = 0x20000000;
constexpr uint32_t kReset = 1, kSetAddress = 2, kFirstRequest = 3;

std::string vfText(unsigned v) { return "VF " + std::to_string(v); }

}  // namespace

GxnMailbox::GxnMailbox(Machine& machine, NicRegisters& pf, unsigned vfs, const GxnMailboxLayout& layout)
    : machine_(machine), pf_(pf), layout_(layout) {
  // The layout is capped first, since the VF count is then limited by it and box() accepts no
  // index beyond the constant. Too many VFs are reported, and the model goes on with the capped
  // count.
  if (layout_.maxVfs > kMailboxLayoutMaxVfs) layout_.maxVfs = kMailboxLayoutMaxVfs;
  vfs_ = vfs <= layout_.maxVfs ? vfs : layout_.maxVfs;
  if (vfs > layout_.maxVfs)
    machine_.violation("mailbox: " + std::to_string(vfs) + " VFs, at most " + std::to_string(layout_.maxVfs));
  for (unsigned v = 0; v < vfs_; ++v) {
    const uint32_t control = layout_.pfControl + layout_.pfControlStride * v;
    pf_.define(control);
    pf_.onRead(control, [this, v](uint32_t) { return box(v).pfOwns ? kPfOwns : 0u; });
    pf_.onWrite(control, [this, v](uint32_t value) { pfControlWritten(v, value); });
    for (uint32_t i = 0; i < kGxnMailboxWords; ++i) {
      const uint32_t word = layout_.pfMemory + layout_.pfMemoryStride * v + 4 * i;
      pf_.define(word);
      pf_.onRead(word, [this, v, i](uint32_t) { return box(v).words[i]; });
      pf_.onWrite(word, [this, v, i](uint32_t value) {
        Box& b = box(v);
        // Where the VF reaches these very words, its lock lets it write them.
        if (!b.pfOwns && !(b.sharedMemory && b.vfOwns)) {
          machine_.violation("mailbox: the PF wrote word " + std::to_string(i) + " of " + vfText(v) +
                             "'s buffer without owning it");
          return;
        }
        b.words[i] = value;
      });
    }
  }
  for (unsigned k = 0; k * 16 < vfs_; ++k) pf_.define(layout_.events + 4 * k, {.writeOneToClear = 0xFFFFFFFF});
  for (unsigned half = 0; half < 2; ++half) {
    const uint32_t events = layout_.resetEvents[half];
    const uint32_t clear = layout_.resetClear[half];
    // A register defined before, for instance by the first half, keeps its traits and gets no
    // second clearing hook.
    if (pf_.defined(events)) continue;
    if (events == clear) {
      pf_.define(events, {.writeOneToClear = 0xFFFFFFFF});
      continue;
    }
    pf_.define(events);
    pf_.defineIfNew(clear);
    pf_.onWrite(clear, [this, events](uint32_t value) { pf_.set(events, pf_.value(events) & ~value); });
  }
}

// An index out of range lands on box 0, which keeps the read accessors inside the array; public
// methods that change a box check against the VF count first.
GxnMailbox::Box& GxnMailbox::box(unsigned v) { return boxes_[v < kMailboxLayoutMaxVfs ? v : 0]; }
const GxnMailbox::Box& GxnMailbox::box(unsigned v) const { return boxes_[v < kMailboxLayoutMaxVfs ? v : 0]; }

void GxnMailbox::attachVf(unsigned v, NicRegisters& vf) {
  if (v >= vfs_) {
    machine_.violation("mailbox: " + vfText(v) + " attached to a PF of " + std::to_string(vfs_));
    return;
  }
  Box& b = box(v);
  if (b.vf != nullptr) detachVf(v);
  b.vf = &vf;
  // Detaching advances the number too, so the hooks of an earlier attachment no longer match.
  // Comparing the pointer alone would let old and new hooks on the same file both act, and one
  // read could use up two polls.
  const unsigned generation = ++b.generation;
  // Hooks of an earlier attachment of the same file stay in it; only the
  // current one's act.
  auto current = [this, v, generation, &vf] { return box(v).vf == &vf && box(v).generation == generation; };
  const uint32_t control = layout_.vfControl + layout_.vfControlStride * v;
  const uint32_t memory = layout_.vfMemory + layout_.vfMemoryStride * v;
  const uint32_t deviceControl = layout_.vfDeviceControl + layout_.vfDeviceControlStride * v;
  // When the VF works through the PF's own file and its words lie at the same offsets, the PF's
  // word hooks are already in place and must not be doubled.
  b.sharedMemory = &vf == &pf_ && memory == layout_.pfMemory + layout_.pfMemoryStride * v;
  vf.defineIfNew(control);
  vf.onRead(control, [this, v, current](uint32_t stored) { return current() ? vfControlRead(v) : stored; });
  vf.onWrite(control, [this, v, current](uint32_t value) {
    if (current()) vfControlWritten(v, value);
  });
  // The PF's hooks on shared words serve both sides.
  for (uint32_t i = 0; i < kGxnMailboxWords && !b.sharedMemory; ++i) {
    const uint32_t word = memory + 4 * i;
    vf.defineIfNew(word);
    vf.onRead(word, [this, v, i, current](uint32_t stored) { return current() ? box(v).words[i] : stored; });
    vf.onWrite(word, [this, v, i, current](uint32_t value) {
      if (!current()) return;
      Box& b = box(v);
      if (!b.vfOwns) {
        machine_.violation("mailbox: " + vfText(v) + " wrote word " + std::to_string(i) +
                           " of its buffer without owning it");
        return;
      }
      b.words[i] = value;
    });
  }
  vf.defineIfNew(deviceControl);
  vf.onWrite(deviceControl, [this, v, current, &vf, deviceControl](uint32_t value) {
    if (!current() || (value & kGxnVfFunctionReset) == 0) return;
    vf.set(deviceControl, value & ~kGxnVfFunctionReset);  // the reset bit clears itself
    functionReset(v);
  });
}

void GxnMailbox::detachVf(unsigned v) {
  if (v >= vfs_) return;
  Box& b = box(v);
  b.vf = nullptr;
  b.sharedMemory = false;
  ++b.generation;
  // The request log and the responder are left alone, so a VF attached later is answered by the
  // same script.
  b.words = {};
  b.pfOwns = b.vfOwns = false;
  b.vfStatus = 0;
  b.resetReads = 0;
  b.pollsLeft = -1;
  b.ready = false;
}

bool GxnMailbox::attached(unsigned v) const { return v < vfs_ && box(v).vf != nullptr; }

void GxnMailbox::functionReset(unsigned v) {
  if (v >= vfs_) return;
  Box& b = box(v);
  b.vfOwns = false;
  b.vfStatus |= kResetDone;
  b.resetReads = kGxnVfResetReads;
  b.pollsLeft = -1;
  b.ready = false;
  // Each reset register covers 32 VFs: VF 37 raises bit 5 of the second.
  pf_.raise(layout_.resetEvents[v / 32], 1u << (v % 32));
}

void GxnMailbox::respond(unsigned v, const GxnMailboxResponder& responder) {
  if (v >= vfs_) return;
  Box& b = box(v);
  b.responding = true;
  b.responder = responder;
  // The answer comes when the count falls from 1 to 0, so a count of 0 would never be answered.
  if (b.responder.polls == 0) b.responder.polls = 1;
}

void GxnMailbox::stopResponding(unsigned v) {
  if (v >= vfs_) return;
  box(v).responding = false;
  box(v).pollsLeft = -1;
}

bool GxnMailbox::pfSend(unsigned v, const std::vector<uint32_t>& words) {
  if (v >= vfs_) return false;
  Box& b = box(v);
  if (b.vfOwns) return false;
  if (words.size() > kGxnMailboxWords) machine_.violation("mailbox: a PF message of more than 16 words");
  // Words beyond the message keep their old contents, and of a longer one the first 16 are still
  // sent.
  for (size_t i = 0; i < words.size() && i < kGxnMailboxWords; ++i) b.words[i] = words[i];
  b.vfStatus |= kPfSent;
  return true;
}

bool GxnMailbox::linkMessage(unsigned v, uint32_t flags) {
  if (v >= vfs_ || box(v).vfOwns) return false;
  box(v).words[0] = kReady | flags;
  box(v).vfStatus |= kPfSent;
  return true;
}

uint32_t GxnMailbox::eventsOf(unsigned v) const { return layout_.events + 4 * (v / 16); }

const std::array<uint32_t, kGxnMailboxWords>& GxnMailbox::buffer(unsigned v) const { return box(v).words; }
bool GxnMailbox::pfOwns(unsigned v) const { return box(v).pfOwns; }
bool GxnMailbox::vfOwns(unsigned v) const { return box(v).vfOwns; }
const std::vector<std::vector<uint32_t>>& GxnMailbox::requests(unsigned v) const { return box(v).requests; }

void GxnMailbox::pfControlWritten(unsigned v, uint32_t value) {
  Box& b = box(v);
  // Ownership is as last written, granted only while the VF does not hold it.
  b.pfOwns = (value & kPfOwns) != 0 && !b.vfOwns;
  // Because ownership follows the same write, sending with 0x01 alone also gives up the box, while
  // 0x09 sends and keeps it.
  if (value & kPfSend) b.vfStatus |= kPfSent;
  if (value & kPfAck) b.vfStatus |= kPfAcked;
}

void GxnMailbox::vfControlWritten(unsigned v, uint32_t value) {
  Box& b = box(v);
  b.vfOwns = (value & kVfOwns) != 0 && !b.pfOwns;
  if (value & kVfRequest) {
    pf_.raise(eventsOf(v), 1u << (v % 16));
    if (b.responding) b.pollsLeft = static_cast<int>(b.responder.polls);
  }
  if (value & kVfAck) pf_.raise(eventsOf(v), kVfAckEvent << (v % 16));
}

uint32_t GxnMailbox::vfControlRead(unsigned v) {
  Box& b = box(v);
  // The answer is made before the value is put together, so the read that ends the count already
  // shows it: with polls at 3, two reads show neither bit and the third carries 0x30, acknowledged
  // and sent.
  if (b.pollsLeft > 0 && --b.pollsLeft == 0) answer(v);
  const uint32_t value = b.vfStatus | (b.vfOwns ? kVfOwns : 0u) | (b.resetReads > 0 ? kResetInProgress : 0u);
  if (b.resetReads > 0) --b.resetReads;
  b.vfStatus &= ~kClearedByRead;
  return value;
}

void GxnMailbox::answer(unsigned v) {
  Box& b = box(v);
  if (b.vfOwns) {  // the PF cannot take the buffer yet: at the next read
    b.pollsLeft = 1;
    return;
  }
  // The log takes the whole buffer, and must do so before the reply overwrites word 0.
  b.requests.emplace_back(b.words.begin(), b.words.end());
  pf_.set(eventsOf(v), pf_.value(eventsOf(v)) & ~(1u << (v % 16)));  // the PF driver's check took it
  b.vfStatus |= kPfAcked;
  const uint32_t request = b.words[0];
  const uint32_t id = request & kIdMask;
  const GxnMailboxResponder& r = b.responder;
  const uint32_t ready = b.ready ? kReady : 0u;
  if (id == kReset) {
    if (r.refuseReset) {
      b.words[0] = kReset | kNack;
    } else {
      const auto& a = r.permanentAddress;
      b.words[0] = (r.resetReplyType & kIdMask) | kAck;
      // Address bytes go in lowest first: bytes 1 to 6 give 0x04030201 here and 0x0605 in the next
      // word.
      b.words[1] = a[0] | a[1] << 8 | a[2] << 16 | static_cast<uint32_t>(a[3]) << 24;
      b.words[2] = a[4] | a[5] << 8;
      if (layout_.filterTypeWord) b.words[3] = r.filterType;
      b.ready = true;  // the PF takes requests from now on
    }
  } else if (id == kSetAddress) {
    b.words[0] = request | (r.refuseAddress ? kNack : kAck) | ready;
  } else if (id >= kFirstRequest && id <= layout_.lastRequest) {
    // The reply echoes the request with its flags: 0x00010003 accepted while ready becomes
    // 0xA0010003.
    b.words[0] = request | (r.refuseRequests ? kNack : kAck) | ready;
  } else {
    return;  // not a request the PF answers: acknowledged only
  }
  b.vfStatus |= kPfSent;
}

}  // namespace sim
