/*
 * Runs EEPROM accesses behind a command register, against a word store that can be shared. A write
 * to the command register enters command(), which changes the store at once for a write but only
 * notes the address for a read. Reads of that register enter polled(), which decides when finish()
 * delivers the word and ends the command. Both directions wait until the store's write cycle is
 * over.
 */
#include "sim/models/eeprom_words.h"

#include <algorithm>
#include <string>

#include "sim/models/hex_text.h"

namespace sim {

namespace {

constexpr uint32_t kWordBits = 0xFFFF;

// Shifting a 32-bit value by 32 is undefined, so full width is a case of its own; width 14 gives
// 0x3FFF.
uint32_t fieldMask(unsigned width) { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1; }

}  // namespace

EepromStore::EepromStore(Machine& machine, uint32_t size, uint64_t writeNs)
    : words(size, 0xFFFF), writeNs(writeNs), machine_(machine) {}

uint16_t EepromStore::read(uint32_t index) const { return words.empty() ? 0xFFFF : words[index % words.size()]; }

void EepromStore::set(uint32_t index, uint16_t value) {
  if (writeProtected || words.empty()) return;
  uint16_t& word = words[index % words.size()];
  // Stuck bits keep what the cell held: with stuckBits 0x000F, writing 0x1234 over 0xFFFF leaves
  // 0x123F.
  word = static_cast<uint16_t>((value & ~stuckBits) | (word & stuckBits));
}

void EepromStore::startWriteCycle() {
  ++writeCycles;
  busyNs += writeNs;
  // A cycle started while another runs queues behind it: at 5 ms, with the part ready at 8 ms and
  // 5 ms per write, it becomes ready at 13 ms.
  readyAt_ = std::max(readyAt_, machine_.clock().now()) + writeNs;
}

bool EepromStore::busy() const { return machine_.clock().now() < readyAt_; }

EepromLayout eerdLayout(uint32_t offset) {
  EepromLayout layout;
  layout.command = offset;
  layout.data = offset;
  layout.access = EepromAccess::Read;
  // The default write bit 0x4 would overlap the address, which starts at bit 2.
  layout.write = 0;
  layout.addressShift = 2;
  layout.addressWidth = 14;
  layout.readShift = 16;
  return layout;
}

EepromLayout eewrLayout(uint32_t offset) {
  EepromLayout layout = eerdLayout(offset);
  layout.access = EepromAccess::Write;
  layout.writeShift = 16;
  layout.doneWhenIdle = true;
  return layout;
}

EepromLayout srctlLayout(uint32_t control, uint32_t data) {
  EepromLayout layout;
  layout.command = control;
  layout.data = data;
  layout.start = 1u << 30;
  layout.done = 1u << 31;
  layout.write = 1u << 29;
  layout.addressShift = 14;
  layout.addressWidth = 15;
  layout.readShift = 16;
  layout.writeShift = 0;
  layout.doneWhenIdle = true;
  return layout;
}

EepromWords::EepromWords(Machine& machine, NicRegisters& registers, EepromLayout layout, uint32_t size)
    : EepromWords(machine, registers, layout, std::make_shared<EepromStore>(machine, size)) {}

// `store` must not be null; `words` is a reference into it, which store_ keeps alive.
EepromWords::EepromWords(Machine& machine, NicRegisters& registers, EepromLayout layout,
                         std::shared_ptr<EepromStore> store)
    : words(store->words), machine_(machine), registers_(registers), layout_(layout), store_(std::move(store)) {
  const bool oneRegister = layout_.data == layout_.command;
  RegisterTraits traits;
  traits.command = layout_.start;
  traits.done = layout_.done;
  traits.reset = layout_.doneWhenIdle ? layout_.done : 0;
  // Completion is ours to decide: it waits for reads and for the part.
  traits.doneAfterReads = RegisterTraits::kNever;
  // Where the register also carries words to write, these bits are the driver's input and stay
  // writable.
  if (oneRegister && layout_.access != EepromAccess::Write) traits.readOnly = kWordBits << layout_.readShift;
  registers_.define(layout_.command, traits);
  if (!oneRegister) registers_.define(layout_.data, {0, ~(kWordBits << layout_.writeShift)});
  registers_.onCommand(layout_.command, [this](uint32_t value) { command(value); });
  registers_.onRead(layout_.command, [this](uint32_t stored) { return polled(stored); });
}

void EepromWords::command(uint32_t value) {
  // On a part that never finishes, a new command simply replaces the pending one.
  if (running_ && layout_.doneAfterReads != RegisterTraits::kNever) {
    machine_.violation("eeprom: command " + hexText(value) + " at " + hexText(layout_.command) +
                       " while the previous one runs");
    return;
  }
  const bool write = layout_.access == EepromAccess::Write ||
                     (layout_.access == EepromAccess::ByWriteBit && (value & layout_.write) != 0);
  index_ = value >> layout_.addressShift & fieldMask(layout_.addressWidth);
  writing_ = write;
  running_ = true;
  pendingReads_ = layout_.doneAfterReads;
  if (write) {
    const uint32_t source = layout_.data == layout_.command ? value : registers_.value(layout_.data);
    store_->set(index_, static_cast<uint16_t>(source >> layout_.writeShift));
    // The part goes busy even when write protection dropped the word.
    store_->startWriteCycle();
    ++writesDone;
  } else {
    ++readsDone;
  }
  if (pendingReads_ == 0 && !store_->busy()) finish();
}

uint32_t EepromWords::polled(uint32_t stored) {
  if (!running_ || layout_.doneAfterReads == RegisterTraits::kNever) return stored;
  if (pendingReads_ > 0) {
    --pendingReads_;
    return stored;
  }
  if (store_->busy()) return stored;
  finish();
  // finish() has changed the register, so `stored` is out of date.
  return registers_.value(layout_.command);
}

void EepromWords::finish() {
  running_ = false;
  // The word is fetched at completion, so a write made meanwhile through another front-end shows.
  if (!writing_) {
    const uint32_t lane = kWordBits << layout_.readShift;
    const uint32_t word = static_cast<uint32_t>(store_->read(index_)) << layout_.readShift;
    registers_.set(layout_.data, (registers_.value(layout_.data) & ~lane) | word);
  }
  registers_.finishCommand(layout_.command);
}

}  // namespace sim
