/*
 * Keeps 32-bit registers by offset and applies their traits and hooks to each access. read and
 * write check size and alignment, turn a narrow access into a mask of byte lanes, and hand over to
 * readLanes and writeLanes, which read32 and write32 call directly for whole dwords. A write can
 * start a command, which finishes at once, on a later read, through the machine's clock or by
 * finishCommand. It can also reset the device, and counters on registers and resets keep outdated
 * timers from acting.
 */
#include "sim/models/nic_registers.h"

#include <memory>

#include "sim/models/hex_text.h"

namespace sim {

namespace {

constexpr uint32_t kAllLanes = 0xFFFFFFFF;

// Gives 0xFF for 1 byte and 0xFFFF for 2. Four bytes are handled apart because shifting a 32-bit
// value by 32 is undefined.
uint32_t sizeMask(unsigned size) { return size >= 4 ? kAllLanes : (1u << (8 * size)) - 1; }

}  // namespace

void NicRegisters::define(uint32_t offset, RegisterTraits traits) {
  // Widened to 64 bits so that an offset near the top of the range can't wrap past the check.
  if (size_ != 0 && uint64_t{offset} + 4 > size_) {
    machine_.violation("register file: register " + hexText(offset) + " defined beyond the BAR");
    return;
  }
  // Defining a register again replaces its traits and values but keeps its hooks and access
  // counts.
  Register& r = registers_[offset];
  r.traits = traits;
  r.value = traits.reset;
  r.resetValue = traits.reset;
}

void NicRegisters::defineArray(uint32_t first, uint32_t count, RegisterTraits traits, uint32_t stride) {
  for (uint32_t i = 0; i < count; ++i) define(first + i * stride, traits);
}

NicRegisters::Register* NicRegisters::find(uint32_t offset, const char* what) {
  auto it = registers_.find(offset);
  if (it != registers_.end()) return &it->second;
  machine_.violation(std::string("register file: ") + what + " of undefined register " + hexText(offset));
  return nullptr;
}

uint32_t NicRegisters::value(uint32_t offset) const {
  auto it = registers_.find(offset);
  return it != registers_.end() ? it->second.value : 0;
}

void NicRegisters::set(uint32_t offset, uint32_t value) {
  auto it = registers_.find(offset);
  if (it != registers_.end()) it->second.value = value;
}

// Adding a hook at an offset with no register creates one with default traits; a later define
// keeps the hook.
void NicRegisters::onRead(uint32_t offset, ReadHook hook) { registers_[offset].readHooks.push_back(std::move(hook)); }

void NicRegisters::onWrite(uint32_t offset, WriteHook hook) {
  registers_[offset].writeHooks.push_back(std::move(hook));
}

void NicRegisters::onCommand(uint32_t offset, WriteHook hook) {
  registers_[offset].commandHooks.push_back(std::move(hook));
}

void NicRegisters::complete(Register& r) {
  r.running = false;
  r.value = (r.value & ~r.traits.command) | r.traits.done;
}

void NicRegisters::finishCommand(uint32_t offset) {
  auto it = registers_.find(offset);
  if (it != registers_.end() && it->second.running) complete(it->second);
}

bool NicRegisters::running(uint32_t offset) const {
  auto it = registers_.find(offset);
  return it != registers_.end() && it->second.running;
}

// Any one request bit brings up all the grant bits. This must be called again whenever the value,
// the request or the withholding changes.
void NicRegisters::updateGrant(Register& r) {
  if (r.traits.grant == 0) return;
  if ((r.value & r.traits.request) != 0 && !r.grantWithheld)
    r.value |= r.traits.grant;
  else
    r.value &= ~r.traits.grant;
}

void NicRegisters::withholdGrant(uint32_t offset, bool withheld) {
  auto it = registers_.find(offset);
  if (it == registers_.end()) return;
  it->second.grantWithheld = withheld;
  updateGrant(it->second);
}

// Takes effect at the next reset; the current value stays.
void NicRegisters::resetTo(uint32_t offset, uint32_t value) {
  auto it = registers_.find(offset);
  if (it != registers_.end()) it->second.resetValue = value;
}

void NicRegisters::resetDevice() {
  // Counted first, so that the timers of an earlier reset find themselves outdated.
  ++resets_;
  for (auto& [offset, r] : registers_) {
    if (r.traits.sticky) continue;
    r.value = r.resetValue;
    r.running = false;
    r.pendingReads = 0;
    // Disarms a timed completion that is still scheduled for the stopped command.
    ++r.generation;
    updateGrant(r);
  }
  for (const auto& hook : resetHooks_) hook();
}

void NicRegisters::resetBy(uint32_t offset, uint32_t bits, uint64_t duration) {
  resetTriggers_[offset] = {bits, duration};
}

uint32_t NicRegisters::readLanes(uint32_t offset, uint32_t lanes) {
  Register* r = find(offset, "read");
  if (r == nullptr) return 0;
  ++r->reads;
  uint32_t value = r->value;
  for (const ReadHook& hook : r->readHooks) value = hook(value);
  // A running command is seen running by its first reads.
  if (r->running && r->traits.doneAfter == 0 && r->traits.doneAfterReads != RegisterTraits::kNever) {
    // With doneAfterReads at 2, the first two reads see the command running and the third finishes
    // it and returns the done bits. The read hooks then run again on the new value.
    if (r->pendingReads > 0) {
      --r->pendingReads;
    } else {
      complete(*r);
      value = r->value;
      for (const ReadHook& hook : r->readHooks) value = hook(value);
    }
  }
  // Cleared after the value was taken, so this read still returns the bits. A narrow read clears
  // only the lanes it covers.
  r->value &= ~(r->traits.clearOnRead & lanes);
  return value;
}

void NicRegisters::writeLanes(uint32_t offset, uint32_t value, uint32_t lanes) {
  Register* r = find(offset, "write");
  if (r == nullptr) return;
  ++r->writes;
  const RegisterTraits& traits = r->traits;
  const uint32_t old = r->value;
  // Done and grant bits belong to the hardware, and write-one-to-clear bits are handled
  // separately: if 0x0F holds such bits, writing 0x05 leaves 0x0A.
  const uint32_t writable = ~(traits.readOnly | traits.writeOneToClear | traits.done | traits.grant) & lanes;
  uint32_t next = (old & ~writable) | (value & writable);
  next &= ~(value & traits.writeOneToClear & lanes);
  const uint32_t guardedChange = (next ^ old) & traits.guarded;
  // Judged on the value before the write, so one write can't both request the grant and use it.
  // All grant bits must show.
  const bool granted = traits.grant != 0 && (old & traits.grant) == traits.grant;
  if (guardedChange != 0 && !granted) {
    machine_.violation("register file: bits " + hexText(guardedChange) + " of " + hexText(offset) +
                       " changed without the grant");
    // Only the guarded bits go back; the rest of the write stands.
    next = (next & ~guardedChange) | (old & guardedChange);
  }
  r->value = next;
  updateGrant(*r);
  const uint32_t started = value & traits.command & lanes;
  if (started != 0) {
    r->value &= ~traits.done;
    r->running = true;
    r->pendingReads = traits.doneAfterReads;
    // Each start gets a new number, so a timer left from an earlier start does not finish the
    // restarted command early.
    const uint64_t generation = ++r->generation;
    // A narrow write starts the command as the whole dword it leaves.
    const uint32_t written = (old & ~lanes) | (value & lanes);
    for (const WriteHook& hook : r->commandHooks) hook(written);
    if (traits.doneAfter != 0) {
      machine_.clock().after(traits.doneAfter, [this, offset, generation] {
        auto it = registers_.find(offset);
        if (it != registers_.end() && it->second.running && it->second.generation == generation)
          complete(it->second);
      });
    } else if (traits.doneAfterReads == 0) {
      // With neither a time nor reads to wait for, the command finishes within the write, after
      // its command hooks.
      complete(*r);
    }
  }
  // These hooks get the value left after masks and any completion, while command hooks get the
  // bits as written.
  for (const WriteHook& hook : r->writeHooks) hook(r->value);
  // The reset comes last, so the hooks of the triggering write see the device before it.
  auto trigger = resetTriggers_.find(offset);
  if (trigger != resetTriggers_.end() && (value & lanes & trigger->second.bits) != 0) {
    // A copy, as the reset hooks may change the trigger table.
    const ResetTrigger t = trigger->second;
    resetDevice();
    if (t.duration != 0) {
      // Set after resetDevice, which would otherwise wipe the bits.
      r->value |= t.bits;
      const unsigned which = resets_;
      machine_.clock().after(t.duration, [this, offset, t, which] {
        // If another reset came meanwhile, the bits are left for that one to clear.
        if (resets_ == which) registers_[offset].value &= ~t.bits;
      });
    }
  }
}

uint32_t NicRegisters::read32(uint32_t offset) { return readLanes(offset, kAllLanes); }

void NicRegisters::write32(uint32_t offset, uint32_t value) { writeLanes(offset, value, kAllLanes); }

bool NicRegisters::checkAccess(uint64_t offset, unsigned size, const char* what) {
  // An undefined register passes here and is reported by find. Narrow accesses need natural
  // alignment: two bytes at offset 2 pass, at offset 1 they don't.
  if (size == 4 && offset % 4 == 0) return true;
  if ((size == 1 || size == 2) && offset % size == 0) {
    auto it = registers_.find(static_cast<uint32_t>(offset & ~3ull));
    if (it != registers_.end() && it->second.traits.narrow) return true;
  }
  machine_.violation("register file: " + std::to_string(size) + "-byte " + what + " at " + hexText(offset));
  return false;
}

uint64_t NicRegisters::read(uint64_t offset, unsigned size) {
  if (readCount_ == nullptr) readCount_ = &machine_.counterSlot("nic.reads");
  // Counted before the check, so refused accesses are included.
  ++*readCount_;
  if (!checkAccess(offset, size, "read")) return 0;
  const unsigned shift = 8 * static_cast<unsigned>(offset & 3);
  // A 1-byte read at offset 1 of 0x12345678 uses lanes 0xFF00 and a shift of 8, and returns 0x56.
  const uint32_t value = readLanes(static_cast<uint32_t>(offset & ~3ull), sizeMask(size) << shift);
  return (value >> shift) & sizeMask(size);
}

void NicRegisters::write(uint64_t offset, unsigned size, uint64_t value) {
  if (writeCount_ == nullptr) writeCount_ = &machine_.counterSlot("nic.writes");
  ++*writeCount_;
  if (!checkAccess(offset, size, "write")) return;
  const unsigned shift = 8 * static_cast<unsigned>(offset & 3);
  const uint32_t lane = static_cast<uint32_t>(value) & sizeMask(size);
  // Two bytes 0xABCD written at offset 2 become 0xABCD0000 with lanes 0xFFFF0000.
  writeLanes(static_cast<uint32_t>(offset & ~3ull), lane << shift, sizeMask(size) << shift);
}

uint64_t NicRegisters::reads(uint32_t offset) const {
  auto it = registers_.find(offset);
  return it != registers_.end() ? it->second.reads : 0;
}

uint64_t NicRegisters::writes(uint32_t offset) const {
  auto it = registers_.find(offset);
  return it != registers_.end() ? it->second.writes : 0;
}

NicRegisters& addNicRegisters(Machine& machine, uint64_t base, uint64_t size) {
  // The size serves both as the mapped length and as the bound that define checks.
  auto registers = std::make_shared<NicRegisters>(machine, size);
  machine.memory().addDevice(base, size, registers);
  return *registers;
}

}  // namespace sim
