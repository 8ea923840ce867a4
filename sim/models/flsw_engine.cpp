/*
 * Models the engine as a small state machine driven entirely by register accesses. A control write
 * goes to command, which refuses it, ends it at once or starts work; reads of the control register
 * then count the work down, and no other access advances it. Reads and writes open a transfer
 * whose data accesses each move up to four bytes and start another wait, so software must poll
 * control before touching data. Memory changes happen immediately, and only the reported
 * completion is delayed.
 */
#include "sim/models/flsw_engine.h"

#include <algorithm>

#include "sim/models/hex_text.h"

namespace sim {

namespace {

constexpr uint32_t kAddressMask = 0x00FFFFFF;
constexpr uint32_t kAccepted = 1u << 28;
constexpr uint32_t kBusy = 1u << 29;
constexpr uint32_t kDone = 1u << 30;
constexpr uint32_t kFlag = 1u << 31;
constexpr uint32_t kSector = 0x1000;
constexpr uint32_t kCountMask = 0xFFF;

}  // namespace

FlswEngine::FlswEngine(Machine& machine, NicRegisters& registers, FlswLayout layout, FlswOptions options)
    : contents(options.words || options.flash ? 0 : options.size, 0xFF),
      machine_(machine),
      registers_(registers),
      layout_(layout),
      options_(options) {
  registers_.define(layout_.control);
  registers_.define(layout_.data);
  registers_.define(layout_.count, {0, ~kCountMask});
  // The handlers capture this, so the engine must stay at its address and outlive any access to
  // these registers.
  registers_.onRead(layout_.control, [this](uint32_t stored) { return controlValue(stored); });
  registers_.onWrite(layout_.control, [this](uint32_t value) { command(value); });
  registers_.onRead(layout_.data, [this](uint32_t stored) { return readData(stored); });
  registers_.onWrite(layout_.data, [this](uint32_t value) { writeData(value); });
}

uint32_t FlswEngine::wordBytes() const {
  return options_.words ? static_cast<uint32_t>(options_.words->words.size() * 2) : 0;
}

std::vector<uint8_t>& FlswEngine::bytes() { return options_.flash ? *options_.flash : contents; }
const std::vector<uint8_t>& FlswEngine::bytes() const { return options_.flash ? *options_.flash : contents; }

// Words and flash share one address space from 0 rather than following each other, so the size is
// the larger of the two and the words hide the flash bytes below wordBytes.
uint32_t FlswEngine::size() const {
  return std::max(wordBytes(), static_cast<uint32_t>(bytes().size()));
}

uint8_t FlswEngine::byteAt(uint32_t address) const {
  if (address >= wordBytes()) return bytes()[address];
  // Even addresses take the low byte of a word: address 5 is the high byte of word 2.
  return static_cast<uint8_t>(options_.words->read(address / 2) >> (8 * (address % 2)));
}

// Flash has to be set directly, because writeByte can only clear bits there and would leave the
// byte unchanged.
void FlswEngine::eraseByte(uint32_t address) {
  if (address >= wordBytes())
    bytes()[address] = 0xFF;
  else
    writeByte(address, 0xFF);
}

void FlswEngine::writeByte(uint32_t address, uint8_t value) {
  if (address >= wordBytes()) {
    // Programming ANDs the new value in: 0xF0 written over 0x3C leaves 0x30.
    bytes()[address] &= value;
    return;
  }
  const uint32_t index = address / 2;
  const unsigned shift = 8 * (address % 2);
  const uint16_t word = options_.words->read(index);
  // Only the addressed half is replaced: 0x12 written to the odd byte of 0xABCD gives 0x12CD.
  options_.words->set(index, static_cast<uint16_t>((word & ~(0xFFu << shift)) | static_cast<uint32_t>(value) << shift));
}

// Both ranges are half-open, and a start not below the end means no protection. With 0x2000 to
// 0x3000 protected, 8 bytes at 0x1FFC end at 0x2004 and touch it, while 4 bytes do not. The 64-bit
// sum keeps a high address from wrapping.
bool FlswEngine::touchesProtected(uint32_t address, uint32_t count) const {
  return options_.protectedStart < options_.protectedEnd && address < options_.protectedEnd &&
         static_cast<uint64_t>(address) + count > options_.protectedStart;
}

bool FlswEngine::owned(uint32_t address) const {
  if (options_.flash && address >= wordBytes()) return true;
  return (registers_.value(layout_.ownershipRegister) & layout_.ownershipBit) != 0;
}

void FlswEngine::work(int reads) {
  state_ = State::Working;
  // A negative count is never decremented, so a stuck engine reports busy on every later control
  // read.
  pending_ = options_.stuck ? -1 : reads;
}

uint32_t FlswEngine::controlValue(uint32_t stored) {
  // A count of 3 shows busy on three reads and done on the fourth. With a transfer still open the
  // engine becomes Ready for data, otherwise Idle.
  if (state_ == State::Working && pending_ >= 0) {
    if (pending_ > 0) {
      --pending_;
    } else {
      state_ = transfer_ == Transfer::None ? State::Idle : State::Ready;
    }
  }
  // The top four bits are status, so whatever software wrote there is dropped before the real
  // state is added.
  uint32_t value = stored & 0x0FFFFFFF;
  if (accepted_) value |= kAccepted;
  if (protected_) return value | kDone | kBusy;
  if (state_ == State::Working) {
    value |= kBusy;
  } else {
    value |= kDone;
    if (options_.flag) value |= kFlag;
  }
  return value;
}

// A refusal leaves the state and any running transfer alone; it only clears the accepted bit and
// logs the command.
void FlswEngine::refuse(uint32_t value) {
  accepted_ = false;
  log.push_back("refused " + hexText(value & ~kAddressMask) + " " + hexText(value & kAddressMask));
}

void FlswEngine::command(uint32_t value) {
  const uint32_t opcode = value >> 24 & 0xF;
  const uint32_t address = value & kAddressMask;
  const uint32_t count = registers_.value(layout_.count) & kCountMask;
  // Tested before anything is reset, so a command sent while the engine works cannot disturb the
  // one in progress.
  if (state_ == State::Working || options_.refuseAll) return refuse(value);
  protected_ = false;
  if (transfer_ != Transfer::None) {
    machine_.violation("flsw engine: command over an open transfer");
    transfer_ = Transfer::None;
  }
  if (opcode == 3 && options_.refuseDeviceErase) return refuse(value);
  const bool changes = opcode >= 1 && opcode <= 3;
  // A device erase reaches the shadow-RAM words too.
  if (changes && !owned(opcode == 3 ? 0 : address)) {
    machine_.violation("flsw engine: " + std::string(opcode == 1 ? "write" : "erase") + " without flash ownership");
    return refuse(value);
  }
  // The range is widened to what the command would really touch: a sector erase at 0x1234 covers
  // 0x1000 to 0x1FFF. A write with count 0 is tested as one byte.
  const uint32_t first = opcode == 3 ? 0 : opcode == 2 ? address / kSector * kSector : address;
  const uint32_t bytes = opcode == 3 ? size() : opcode == 2 ? kSector : std::max<uint32_t>(count, 1);
  // One overlapping byte blocks the whole command. No transfer is opened, so a data write after it
  // is a violation.
  if (changes && touchesProtected(first, bytes)) {
    accepted_ = true;
    protected_ = true;
    log.push_back("protected " + hexText(value & ~kAddressMask) + " " + hexText(address));
    return;
  }
  if (opcode == 3) {
    for (uint32_t i = 0; i < size(); ++i) {
      if (options_.words)
        writeByte(i, 0xFF);
      else
        contents[i] = 0xFF;
    }
    log.push_back("erase device");
    accepted_ = true;
    return work(options_.deviceEraseReads);
  }
  if (opcode == 2) {
    if (address >= size()) return refuse(value);
    const uint32_t start = address / kSector * kSector;
    // The end is clipped for a device whose size is not a multiple of the sector.
    for (uint32_t i = start; i < std::min(start + kSector, size()); ++i) eraseByte(i);
    log.push_back("erase " + hexText(start));
    accepted_ = true;
    return work(options_.eraseReads);
  }
  // Opcodes above 3, a zero count and a range running past the end are all refused before any
  // transfer state changes.
  if (opcode > 1 || count == 0 || static_cast<uint64_t>(address) + count > size()) return refuse(value);
  accepted_ = true;
  cursor_ = address;
  remaining_ = count;
  log.push_back(std::string(opcode == 0 ? "read " : "write ") + hexText(address) + " " + std::to_string(count));
  transfer_ = opcode == 0 ? Transfer::Read : Transfer::Write;
  // The first dword is fetched now but can be read only once polling has brought the engine to
  // Ready.
  if (transfer_ == Transfer::Read) loadDword();
  work(options_.stepReads);
}

void FlswEngine::loadDword() {
  dword_ = 0;
  // A short tail leaves the upper bytes zero: with two bytes remaining, only bits 0-15 are filled.
  for (uint32_t i = 0; i < 4 && i < remaining_; ++i) dword_ |= static_cast<uint32_t>(byteAt(cursor_ + i)) << (8 * i);
}

uint32_t FlswEngine::readData(uint32_t stored) {
  if (transfer_ != Transfer::Read || state_ != State::Ready) {
    machine_.violation("flsw engine: data read outside a finished read step");
    return stored;
  }
  // Saved first, because loadDword below replaces it with the next step's data.
  const uint32_t value = dword_;
  const uint32_t moved = std::min<uint32_t>(4, remaining_);
  cursor_ += moved;
  remaining_ -= moved;
  // The last dword ends the transfer without another wait; a 6-byte read returns four bytes,
  // waits, then returns two and goes idle.
  if (remaining_ == 0) {
    transfer_ = Transfer::None;
    state_ = State::Idle;
  } else {
    loadDword();
    work(options_.stepReads);
  }
  return value;
}

void FlswEngine::writeData(uint32_t value) {
  if (transfer_ != Transfer::Write || state_ != State::Ready) {
    machine_.violation("flsw engine: data write outside a finished write step");
    return;
  }
  const uint32_t moved = std::min<uint32_t>(4, remaining_);
  for (uint32_t i = 0; i < moved; ++i) writeByte(cursor_ + i, static_cast<uint8_t>(value >> (8 * i)));
  cursor_ += moved;
  remaining_ -= moved;
  // Unlike a read, the final write step still works for stepReads; with the transfer closed, that
  // wait ends in Idle, and a command sent before then is refused.
  if (remaining_ == 0) transfer_ = Transfer::None;
  work(options_.stepReads);
}

}  // namespace sim
