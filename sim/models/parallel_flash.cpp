/*
 * Plays a byte-wide flash chip as a state machine that advances when it is read or written. Each
 * read or write first calls settle, which commits a page load whose window has run out; there is
 * no timer, so a finished load takes effect at the next access. Accepted writes go to the handler
 * of the part's command set, which moves the mode along or starts a program or erase. Those change
 * the contents at once and then mark the chip busy, so the busy time governs what reads return and
 * which writes are refused, not when the data lands.
 */
#include "sim/models/parallel_flash.h"

#include <algorithm>

#include "sim/models/hex_text.h"

namespace sim {

namespace {

// Command addresses are compared by their low 15 bits, so an unlock write at 0xD555 matches
// 0x5555. Data offsets are used whole.
constexpr uint32_t kCommandAddressMask = 0x7FFF;
constexpr uint32_t kUnlockFirst = 0x5555;
constexpr uint32_t kUnlockSecond = 0x2AAA;

}  // namespace

ParallelFlashChip::ParallelFlashChip(Machine& machine, ParallelFlashPart part)
    : contents(part.size, 0xFF), machine_(machine), part_(std::move(part)) {}

bool ParallelFlashChip::busy() const { return machine_.clock().now() < busyUntil_; }

void ParallelFlashChip::startBusy(uint64_t ns) {
  // The end time is replaced while busyNs adds up over the chip's life.
  busyUntil_ = machine_.clock().now() + ns;
  busyNs += ns;
}

// A page load ends once no byte came for the load window.
void ParallelFlashChip::settle() {
  // A page load that has received no byte yet has no time limit: it waits in PageLoad for its
  // first one.
  if (mode_ != Mode::PageLoad || page_.empty()) return;
  if (machine_.clock().now() - lastLoad_ < part_.pageLoadWindowNs) return;
  // The page is rewritten whole: what was not loaded reads erased.
  std::fill_n(contents.begin() + pageStart_, std::min<size_t>(part_.pageSize, contents.size() - pageStart_), 0xFF);
  // Bytes go in by order of arrival, so an offset loaded twice keeps the later value. A stuck
  // offset keeps the 0xFF of the fill above.
  for (const auto& [offset, value] : page_)
    if (part_.stuckBytes.count(offset) == 0) contents[offset] = value;
  log.push_back("page " + hexText(pageStart_) + " " + std::to_string(page_.size()));
  page_.clear();
  mode_ = Mode::Read;
  startBusy(part_.pageProgramNs);
}

uint8_t ParallelFlashChip::readByte(uint32_t offset) {
  // Busy is tested before id mode, so status hides the ids too. The toggle flips with every byte
  // read and is not reset between operations, so only a change between reads has meaning, not the
  // first value.
  if (busy() && part_.commands == ParallelFlashPart::Commands::Jedec) {
    toggle_ = !toggle_;
    return toggle_ ? 0x40 : 0x00;
  }
  if (busy()) return 0x00;
  if (idMode_) return offset == 0 ? part_.manufacturer : offset == 1 ? part_.device : 0x00;
  // One read ends a verify mode, and it returns the byte at its own offset.
  if (mode_ == Mode::EraseVerify || mode_ == Mode::ProgramVerify) mode_ = Mode::Read;
  return offset < contents.size() ? contents[offset] : 0xFF;
}

uint64_t ParallelFlashChip::read(uint64_t offset, unsigned size) {
  settle();
  uint64_t value = 0;
  // Bytes are joined little-endian, the lowest offset in the lowest bits.
  for (unsigned i = 0; i < size; ++i) value |= static_cast<uint64_t>(readByte(static_cast<uint32_t>(offset + i))) << (8 * i);
  return value;
}

void ParallelFlashChip::write(uint64_t offset, unsigned size, uint64_t value) {
  // Settling comes before the busy test: a byte sent after the load window closed finds the chip
  // programming and is refused, instead of joining the finished page.
  settle();
  if (size != 1) {
    machine_.violation("parallel flash: " + std::to_string(size) + "-byte write at " + hexText(offset));
    return;
  }
  if (writeEnabled && !writeEnabled()) {
    machine_.violation("parallel flash: write at " + hexText(offset) + " while write-disabled");
    return;
  }
  if (busy()) {
    machine_.violation("parallel flash: write at " + hexText(offset) + " while busy");
    return;
  }
  ++commandWrites;
  writeByte(static_cast<uint32_t>(offset), static_cast<uint8_t>(value));
}

void ParallelFlashChip::writeByte(uint32_t offset, uint8_t value) {
  if (part_.commands == ParallelFlashPart::Commands::Jedec) {
    jedecWrite(offset, value);
  } else {
    twoByteWrite(offset, value);
  }
}

void ParallelFlashChip::programByte(uint32_t offset, uint8_t value) {
  if (offset >= contents.size()) {
    machine_.violation("parallel flash: program past the chip at " + hexText(offset));
    return;
  }
  // Programming can only turn ones into zeros: 0x3C written over 0xF0 leaves 0x30. A stuck byte
  // stays unchanged, yet is logged and takes the usual time.
  if (part_.stuckBytes.count(offset) == 0) contents[offset] &= value;
  log.push_back("program " + hexText(offset));
  startBusy(part_.byteProgramNs);
}

void ParallelFlashChip::eraseChip() {
  // Byte 0 is saved before the fill so that a failing erase can put it back; the chip must have at
  // least one byte.
  const uint8_t first = contents[0];
  std::fill(contents.begin(), contents.end(), 0xFF);
  if (part_.eraseFails) contents[0] = first;
  log.push_back("erase");
  startBusy(part_.eraseNs);
}

// Follows one sequence across calls through mode_. A byte program runs Read, Unlock1, Unlock2,
// Program and back to Read, with the fourth write carrying the data. A malformed step drops back
// to Read but leaves id mode as it was.
void ParallelFlashChip::jedecWrite(uint32_t offset, uint8_t value) {
  const uint32_t at = offset & kCommandAddressMask;
  auto malformed = [&] {
    machine_.violation("parallel flash: " + hexText(value) + " at " + hexText(offset) + " outside a command sequence");
    mode_ = Mode::Read;
  };
  switch (mode_) {
    case Mode::Read:
      if (value == 0xAA && at == kUnlockFirst) {
        mode_ = Mode::Unlock1;
      } else if (value == 0xF0) {
        idMode_ = false;
      } else {
        malformed();
      }
      return;
    case Mode::Unlock1:
      if (value == 0x55 && at == kUnlockSecond) {
        mode_ = Mode::Unlock2;
      } else {
        malformed();
      }
      return;
    case Mode::Unlock2:
      if (at != kUnlockFirst) return malformed();
      // Read is the default outcome; only 0xA0 and 0x80 replace it, because they need further
      // writes.
      mode_ = Mode::Read;
      if (value == 0x90) {
        idMode_ = true;
        log.push_back("id");
      } else if (value == 0xF0) {
        idMode_ = false;
        log.push_back("exit");
      } else if (value == 0xA0) {
        mode_ = part_.pageSize != 0 ? Mode::PageLoad : Mode::Program;
      } else if (value == 0x80) {
        mode_ = Mode::EraseSetup;
      } else {
        malformed();
      }
      return;
    case Mode::Program:
      mode_ = Mode::Read;
      programByte(offset, value);
      return;
    case Mode::PageLoad: {
      // Rounds down to the page start: with 128-byte pages, offset 0x1A5 gives 0x180. The first
      // byte fixes the page for the whole load.
      const uint32_t page = offset / part_.pageSize * part_.pageSize;
      if (page_.empty()) pageStart_ = page;
      if (page != pageStart_ || offset >= contents.size()) {
        machine_.violation("parallel flash: page load at " + hexText(offset) + " leaves the page at " + hexText(pageStart_));
        // The stray byte is dropped, but the load goes on and its window is not restarted.
        return;
      }
      page_.emplace_back(offset, value);
      lastLoad_ = machine_.clock().now();
      return;
    }
    case Mode::EraseSetup:
      if (value == 0xAA && at == kUnlockFirst) {
        mode_ = Mode::Erase1;
      } else {
        malformed();
      }
      return;
    case Mode::Erase1:
      if (value == 0x55 && at == kUnlockSecond) {
        mode_ = Mode::Erase2;
      } else {
        malformed();
      }
      return;
    case Mode::Erase2:
      mode_ = Mode::Read;
      if (value == 0x10 && at == kUnlockFirst) return eraseChip();
      return malformed();
    default:
      return malformed();
  }
}

void ParallelFlashChip::twoByteWrite(uint32_t offset, uint8_t value) {
  // A pending program or erase takes the write before it is looked at as a command, so data such
  // as 0x90 or 0xFF can be programmed. Commands themselves are accepted at any offset.
  if (mode_ == Mode::TwoByteProgram) {
    mode_ = Mode::Read;
    return programByte(offset, value);
  }
  if (mode_ == Mode::TwoByteErase) {
    mode_ = Mode::Read;
    if (value == 0x20) return eraseChip();
    machine_.violation("parallel flash: erase setup not confirmed");
    return;
  }
  switch (value) {
    case 0x90:
      idMode_ = true;
      log.push_back("id");
      return;
    case 0x00:
    case 0xFF:
    case 0xF0:
      idMode_ = false;
      mode_ = Mode::Read;
      return;
    case 0x20:
      mode_ = Mode::TwoByteErase;
      return;
    case 0xA0:
      mode_ = Mode::EraseVerify;
      return;
    case 0x40:
      mode_ = Mode::TwoByteProgram;
      return;
    case 0xC0:
      mode_ = Mode::ProgramVerify;
      return;
    case 0xAA:
    case 0x55:
      // The JEDEC unlock bytes mean nothing to this command set.
      return;
    default:
      machine_.violation("parallel flash: unknown command " + hexText(value) + " at " + hexText(offset));
  }
}

}  // namespace sim
