/*
 * Models a flash controller's register window over a flash image held in memory. Register writes
 * latch address, data and control; a control write with the go bit starts a cycle, and the
 * machine's clock calls complete later to carry it out. Completion reads the same latched
 * registers again, which is why writes to them are refused while a cycle runs. A driver clears the
 * old status, sets the address and any data, starts the cycle, and polls the status until done.
 * Misuse is reported as a violation, while a cycle that fails shows it in the status bits.
 */
#include "sim/models/spi_controller.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace sim {

namespace {

// The ends are exclusive: the data window is the 64 bytes from 0x10 to 0x4F, and the next register
// starts at 0x50.
constexpr uint64_t kHsfsts = 0x04, kGoByte = 0x06, kFaddr = 0x08, kFdata = 0x10, kFdataEnd = 0x50;
constexpr uint64_t kFrap = 0x50, kFreg0 = 0x54, kPr0 = 0x84, kPrEnd = 0x98, kPrefixTypes = 0xA4, kOpMenu = 0xA8,
                   kLowerVscc = 0xC4, kUpperVscc = 0xC8;
constexpr uint32_t kRead = 0, kWrite = 2, kErase4K = 3, kErase64K = 4, kReadId = 6;
constexpr uint32_t kAddressMask = 0x07FFFFFF;
constexpr uint16_t kGo = 0x0001;
constexpr uint16_t kInterruptEnable = 0x8000;
constexpr uint32_t kReadIdCount = 5;  // the byte count field the identification is written with, plus one

// Little-endian and without a bounds check: the image must hold four bytes from `at`.
uint32_t get32(const std::vector<uint8_t>& image, uint32_t at) {
  uint32_t v = 0;
  for (unsigned i = 0; i < 4; ++i) v |= static_cast<uint32_t>(image[at + i]) << (8 * i);
  return v;
}

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// The first matching entry wins; a part without an entry gets 0.
uint32_t vsccFor(const SpiControllerOptions& o, uint32_t jedecId) {
  for (const VsccTableEntry& e : o.flash.vsccTable)
    if (e.jedecId == jedecId) return e.vscc;
  return 0;
}

}  // namespace

// The image is built from options_, as the argument has been moved from by then; options_ must
// therefore be declared before flash_ in the class.
SpiController::SpiController(Machine& machine, SpiControllerOptions options)
    : machine_(machine), options_(std::move(options)), flash_(buildFlashImage(options_.flash)) {
  reset();
}

// Derives the registers again from the flash as it now stands, so a descriptor changed by earlier
// cycles takes effect here. The flash contents are not restored.
void SpiController::reset() {
  done_ = cycleError_ = accessError_ = running_ = false;
  control_ = 0;
  data_.fill(0);
  descriptorValid_ = get32(flash_, kDescriptorSignatureAt) == kFlashSignature;
  if (descriptorValid_) {
    uint32_t map0 = get32(flash_, kDescriptorSignatureAt + 4), map1 = get32(flash_, kDescriptorSignatureAt + 8);
    // The map words give table positions in 16-byte units: a field of 0x04 means offset 0x40.
    uint32_t regionBase = (map0 >> 16 & 0xFF) * 16, masterBase = (map1 & 0xFF) * 16;
    for (unsigned r = 0; r < kFlashRegionRecords; ++r) regions_[r] = get32(flash_, regionBase + 4 * r);
    uint32_t host = get32(flash_, masterBase);
    // Packs read permissions into bits 0-7 and write permissions into bits 8-15, one bit per
    // region. A host word of 0x00300F00 becomes 0x030F: regions 0-3 readable, 0 and 1 writable.
    permissions_ = (host >> 8 & 0xFF) | (host >> 20 & 0xFF) << 8;
  } else {
    regions_.fill(regionWord(std::nullopt));
  }
  if (options_.accessPermissions) permissions_ = *options_.accessPermissions;
  const std::vector<FlashDescriptorPart>& parts = options_.flash.parts;
  uint32_t first = parts.empty() ? 0 : vsccFor(options_, parts[0].jedecId);
  upperVscc_ = options_.upperVscc.value_or(first);
  // A missing second part, or one with the same identification, shares the first part's value.
  uint32_t second = parts.size() > 1 && parts[1].jedecId != parts[0].jedecId ? vsccFor(options_, parts[1].jedecId) : first;
  lowerVscc_ = options_.lowerVscc.value_or(second);
  // Bits 27-31 are preset so that software can read them and write them back; write() reports an
  // address that changes them.
  address_ = options_.addressHighBits << 27;
}

void SpiController::refuse(const std::string& what) { machine_.violation("SPI controller: " + what); }

uint32_t SpiController::regionRegister(unsigned index) const {
  return index < regions_.size() ? regions_[index] : 0;
}

// The low half is status, the high half the control word. Bit 0x2000 is inverted: it is set when
// the override jumper is absent.
uint32_t SpiController::statusWord() const {
  uint32_t low = (done_ ? 1u : 0) | (cycleError_ ? 2u : 0) | (accessError_ ? 4u : 0) |
                 (running_ || busyElsewhere ? 0x20u : 0) | (options_.saf ? 0x80u : 0) |
                 (options_.overrideJumper ? 0 : 0x2000u) | (descriptorValid_ ? 0x4000u : 0) |
                 (options_.lockedDown ? 0x8000u : 0);
  return low | static_cast<uint32_t>(control_) << 16;
}

// The slot is looked up on the first access only and its pointer kept, so the counter must not
// move afterwards.
void SpiController::countAccess() {
  if (accesses_ == nullptr) accesses_ = &machine_.counterSlot("spi.accesses");
  ++*accesses_;
}

uint64_t SpiController::read(uint64_t offset, unsigned size) {
  // Counted before the clock advances, so a cycle that ends during the advance still counts here
  // but is no longer running for the checks below.
  if (running_) ++accessesWhileRunning;
  machine_.clock().advanceBy(options_.timings.access);
  countAccess();
  if (offset >= kFdata && offset < kFdataEnd) {
    if (running_) refuse("data window read while a cycle runs");
    uint64_t value = 0;
    // Stops at the end of the data; an 8-byte read at 0x4C returns four data bytes with zeros
    // above them.
    for (unsigned i = 0; i < size && offset - kFdata + i < data_.size(); ++i)
      value |= static_cast<uint64_t>(data_[offset - kFdata + i]) << (8 * i);
    return value;
  }
  uint64_t aligned = offset & ~3ull;
  // Offsets that match no register below read as all ones.
  uint32_t word = 0xFFFFFFFF;
  if (aligned == 0x04) {
    word = statusWord();
  } else if (aligned == kFaddr) {
    word = address_;
  } else if (aligned == kFrap) {
    word = permissions_;
  } else if (aligned >= kFreg0 && aligned < kPr0) {
    word = regionRegister(static_cast<unsigned>((aligned - kFreg0) / 4));
  } else if (aligned >= kPr0 && aligned < kPrEnd) {
    word = options_.protectedRanges[(aligned - kPr0) / 4];
  } else if (aligned == kPrefixTypes) {
    word = options_.prefixAndTypes;
  } else if (aligned == kOpMenu || aligned == kOpMenu + 4) {
    word = 0;
    for (unsigned i = 0; i < 4; ++i) word |= static_cast<uint32_t>(options_.opMenu[aligned - kOpMenu + i]) << (8 * i);
  } else if (aligned == kLowerVscc) {
    word = lowerVscc_;
  } else if (aligned == kUpperVscc) {
    word = upperVscc_;
  }
  // Narrow reads take their part of the aligned word: two bytes at 0x06 are the word at 0x04
  // shifted right by 16, which is the control half.
  unsigned shift = static_cast<unsigned>(offset - aligned) * 8;
  uint64_t value = static_cast<uint64_t>(word) >> shift;
  if (size < 8) value &= (1ull << (8 * size)) - 1;
  return value;
}

void SpiController::write(uint64_t offset, unsigned size, uint64_t value) {
  if (running_) ++accessesWhileRunning;
  machine_.clock().advanceBy(options_.timings.access);
  countAccess();
  // Other widths, and writes running past the window, fall through to the refusal at the end.
  if (offset >= kFdata && offset + size <= kFdataEnd && (size == 1 || size == 4)) {
    if (running_) return refuse("data window written while a cycle runs");
    for (unsigned i = 0; i < size; ++i) data_[offset - kFdata + i] = static_cast<uint8_t>(value >> (8 * i));
    return;
  }
  if (offset == kHsfsts && size == 4) {
    if (running_) return refuse("cycle control written while a cycle runs");
    return writeStatusWord(static_cast<uint32_t>(value));
  }
  if (offset == kGoByte && size == 1) {
    if (running_) return refuse("go byte written while a cycle runs");
    // Only the low byte is replaced, so the byte count in the high byte must have been written
    // earlier.
    return writeControl(static_cast<uint16_t>((control_ & 0xFF00) | (value & 0xFF)));
  }
  if (offset == kFaddr && size == 4) {
    if (running_) return refuse("flash address written while a cycle runs");
    // This is only reported; the address is still taken as written.
    if ((value >> 27) != options_.addressHighBits) refuse("flash address bits 27-31 not kept as read");
    address_ = static_cast<uint32_t>(value);
    return;
  }
  refuse("write of " + std::to_string(size) + " bytes at register offset " + hex(offset));
}

void SpiController::writeStatusWord(uint32_t value) {
  // Done and the two error bits clear when written with ones; the other
  // status bits are read-only.
  if (value & 1) done_ = false;
  if (value & 2) cycleError_ = false;
  if (value & 4) accessError_ = false;
  // Runs after the clears, so one 32-bit write can both clear the old status and start the next
  // cycle.
  writeControl(static_cast<uint16_t>(value >> 16));
}

void SpiController::writeControl(uint16_t control) {
  uint32_t type = control >> 1 & 0xF;
  // The type field, bits 1-4, is replaced before it is stored, and startCycle and complete both
  // decode the stored value. With eraseReadback 4, a written 0x0007 becomes 0x0009 and runs as a
  // 64 KiB erase.
  if (type == kErase4K) control = static_cast<uint16_t>((control & ~0x1Eu) | (options_.eraseReadback & 0xF) << 1);
  control_ = control;
  if (control & kGo) startCycle();
}

// Every region the span touches must permit the access; addresses in no region are allowed. Base
// and limit are page numbers, both inclusive: 0x00030001 covers 0x1000 to 0x3FFF. A limit below
// its base marks an unused region.
bool SpiController::inRegionDenied(uint32_t first, uint32_t last, bool write) const {
  if (!descriptorValid_) return false;
  for (unsigned r = 0; r < 8; ++r) {
    uint32_t word = regions_[r], base = (word & 0x7FFF) * kFlashPageSize, limit = (word >> 16 & 0x7FFF);
    if (limit < (word & 0x7FFF)) continue;
    uint32_t end = (limit + 1) * kFlashPageSize - 1;
    if (last < base || first > end) continue;
    bool allowed = write ? (permissions_ >> (8 + r) & 1) : (permissions_ >> r & 1);
    if (!allowed) return true;
  }
  return false;
}

bool SpiController::inProtectedRange(uint32_t first, uint32_t last, bool write) const {
  for (uint32_t pr : options_.protectedRanges) {
    // Bit 31 guards against writes and erases, bit 15 against reads. 0x801F0010 blocks writes from
    // 0x10000 to 0x1FFFF and leaves reads alone.
    bool on = write ? (pr >> 31 & 1) : (pr >> 15 & 1);
    uint32_t base = (pr & 0x7FFF) * kFlashPageSize, end = ((pr >> 16 & 0x7FFF) + 1) * kFlashPageSize - 1;
    if (on && (pr >> 16 & 0x7FFF) >= (pr & 0x7FFF) && last >= base && first <= end) return true;
  }
  return false;
}

void SpiController::startCycle() {
  // Refusals in this method only report, and the cycle still runs, except for an unknown type.
  if (done_ || cycleError_ || accessError_) refuse("cycle started without clearing the last cycle's status");
  uint32_t type = control_ >> 1 & 0xF;
  // The field holds the count less one, so 0x3F means 64 bytes, the whole data window.
  uint32_t count = (control_ >> 8 & 0x3F) + 1;
  uint32_t address = address_ & kAddressMask;
  uint64_t duration = 0;
  // The tools poll for completion; an interrupt would go to no one.
  if (control_ & kInterruptEnable) refuse("cycle started with its interrupt enabled");
  switch (type) {
    case kRead:
      // Sixteen bytes at 0xFF0 end at 0xFFF and pass; a seventeenth would cross.
      if (address / kFlashPageSize != (address + count - 1) / kFlashPageSize) refuse("read cycle crosses a 4 KiB boundary");
      duration = options_.timings.read;
      break;
    case kWrite:
      if (address / 256 != (address + count - 1) / 256) refuse("write cycle crosses a 256-byte page");
      duration = options_.timings.write;
      break;
    case kErase4K:
      duration = options_.timings.erase4K;
      break;
    case kErase64K:
      duration = options_.timings.erase64K;
      break;
    case kReadId:
      if (count != kReadIdCount) refuse("identification of " + std::to_string(count) + " bytes, expected 5");
      duration = options_.timings.readId;
      break;
    default:
      refuse("unknown cycle type " + std::to_string(type));
      // The cycle never runs, so go is dropped without setting done.
      control_ &= static_cast<uint16_t>(~kGo);
      return;
  }
  running_ = true;
  // The exchange zeroes the option, so the clock moves back in one cycle only, halfway through it.
  if (uint64_t back = std::exchange(options_.clockSetBackInFirstCycle, 0); back != 0) {
    // Long enough for the tool to be waiting when the clock moves.
    duration = std::max(duration, kSecond);
    machine_.clock().after(duration / 2, [this, back] {
      Clock& clock = machine_.clock();
      clock.setEpochAtStart(clock.epochAtStart() - back);
    });
  }
  // With no completion scheduled, running_ stays set and the status keeps showing busy.
  if (stuck) return;
  machine_.clock().after(duration, [this] { complete(); });
}

void SpiController::complete() {
  uint32_t type = control_ >> 1 & 0xF;
  uint32_t count = (control_ >> 8 & 0x3F) + 1;
  uint32_t address = address_ & kAddressMask;
  uint32_t size = static_cast<uint32_t>(flash_.size());
  SpiCycle cycle{type, address, 0, 0};
  bool erase = type == kErase4K || type == kErase64K;
  // Identification needs just its address inside the image, hence a span of 1. Erases round down
  // to their block: a 64 KiB erase at 0x12345 covers 0x10000 to 0x1FFFF.
  uint32_t span = type == kErase4K ? 4096 : type == kErase64K ? 65536 : type == kReadId ? 1 : count;
  uint32_t first = erase ? address / span * span : address;
  uint32_t last = first + span - 1;
  bool writes = type == kWrite || erase;

  bool faulted = faultType_ == kAnyCycle || faultType_ == type;
  // Skips are used up only by matching cycles while errors are pending: with a skip of 2 and one
  // error, the first two such cycles proceed and the third fails.
  if (faulted && faultSkip_ > 0 && cycleErrors_ + accessErrors_ > 0) {
    --faultSkip_;
    faulted = false;
  }
  // Pending cycle errors are spent before access errors. A failed cycle leaves flash and data
  // untouched and is recorded with 0 bytes.
  if (cycleErrors_ > 0 && faulted) {
    --cycleErrors_;
    cycleError_ = true;
  } else if (accessErrors_ > 0 && faulted) {
    --accessErrors_;
    accessError_ = true;
  } else if (static_cast<uint64_t>(first) + span > size) {
    cycleError_ = true;
  } else if (type != kReadId && inProtectedRange(first, last, writes)) {
    // Tested before region permissions, so a span that is both protected and denied shows a cycle
    // error, not an access error.
    cycleError_ = true;
  } else if (type != kReadId && inRegionDenied(first, last, writes)) {
    accessError_ = true;
  } else if (type == kRead) {
    std::copy_n(flash_.begin() + address, count, data_.begin());
    cycle.bytes = count;
  } else if (type == kWrite) {
    // Programming can only clear bits: 0x3C written over 0xF0 leaves 0x30. Setting them again
    // takes an erase.
    for (uint32_t i = 0; i < count; ++i) flash_[address + i] &= data_[i];
    cycle.bytes = count;
  } else if (erase) {
    std::fill_n(flash_.begin() + first, span, 0xFF);
    cycle.address = first;
    cycle.bytes = span;
  } else {
    // The part that answers is the one the address selects.
    const std::vector<FlashDescriptorPart>& parts = options_.flash.parts;
    uint32_t id = 0;
    if (!parts.empty()) id = (parts.size() > 1 && address >= parts[0].size ? parts[1] : parts[0]).jedecId;
    data_.fill(0);
    // The identification goes out most significant byte first: 0x112233 fills the window with 11
    // 22 33.
    data_[0] = static_cast<uint8_t>(id >> 16);
    data_[1] = static_cast<uint8_t>(id >> 8);
    data_[2] = static_cast<uint8_t>(id);
    cycle.bytes = 3;
  }
  running_ = false;
  // Done is set after failures too, so polling ends either way. The flags are updated before
  // statusWord() so that the record holds the final status.
  done_ = true;
  control_ &= static_cast<uint16_t>(~kGo);
  cycle.endStatus = static_cast<uint16_t>(statusWord());
  cycles.push_back(cycle);
}

SpiController& addSpiController(Machine& machine, uint64_t bar, SpiControllerOptions options) {
  // The memory map and the machine are both given the pointer. Scheduled completions capture a
  // plain `this`, so the controller must outlive them.
  auto controller = std::make_shared<SpiController>(machine, std::move(options));
  machine.memory().addDevice(bar, SpiController::kWindowSize, controller);
  return machine.own(controller);
}

}  // namespace sim
