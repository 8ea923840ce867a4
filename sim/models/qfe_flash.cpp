/*
 * Turns host writes to the flash registers into timed changes of one byte array: a register hook
 * checks the command, and a clock callback later changes the bytes and the status bits. With a
 * blank NVM the array belongs to the chip on the pins, otherwise to the model itself. The window,
 * the controller and the module operations reach it through contents(), so each sees what the
 * others changed. Module operations take no simulated time and refuse by returning false, where
 * the register side reports a violation.
 */
#include "sim/models/qfe_flash.h"

#include <algorithm>

#include "sim/models/bytes.h"
#include "sim/models/hex_text.h"

namespace sim {

namespace {

constexpr uint32_t kProgrammed = 1u << 6;
constexpr uint32_t kSelect = 1u << 1;
constexpr uint32_t kReady = 1u << 31;
constexpr uint32_t kReadDone = 1u << 30;
constexpr uint32_t kStatusBits = 1u << 31 | 1u << 30 | 1u << 27;
constexpr uint32_t kAddressMask = 0xFFFFFF;
constexpr uint32_t kRead = 4;
constexpr uint32_t kWrite = 5;

// Finds the smallest power of two that holds the size and returns its exponent: 2 MiB (0x200000)
// gives 21, or 0x15. The 64-bit shift lets the loop end for sizes above 2 GiB too.
uint8_t capacityCode(uint32_t size) {
  uint8_t code = 0;
  while ((uint64_t{1} << code) < size) ++code;
  return code;
}

}  // namespace

// The flash as bytes of the register BAR.
class QfeFlash::Window : public MmioDevice {
 public:
  explicit Window(QfeFlash& flash) : flash_(flash) {}
  uint64_t read(uint64_t offset, unsigned size) override {
    ++flash_.windowReads;
    return getLeErased(flash_.contents(), offset, size);
  }
  void write(uint64_t offset, unsigned, uint64_t value) override {
    flash_.machine_.violation("flash: write of " + hexText(value) + " to the read-only window at " + hexText(offset));
  }

 private:
  QfeFlash& flash_;
};

QfeFlash::QfeFlash(Machine& machine, NicRegisters& registers, NvmShadowRam& nvm, bool blank, uint64_t windowBase,
                   uint32_t windowSize, QfeFlashOptions options)
    : machine_(machine), registers_(registers), nvm_(nvm), options_(options), contents_(options.size, 0xFF) {
  // The swap puts the high byte of the part id lowest: 0x1F46 reads as 0x461F.
  registers_.define(kQfeFlashId, {static_cast<uint32_t>((options.partId & 0xFF) << 8 | options.partId >> 8), 0xFFFFFFFF});
  RegisterTraits access;
  access.reset = (blank ? 0 : kProgrammed) | kSelect;
  access.readOnly = kProgrammed | kQfeFlashBusy | (1u << 3);
  access.command = kQfeFlashErase;
  // Request and grant are wired up only for a blank NVM, the same case in which a chip is put on
  // the pins below.
  if (blank) {
    access.request = kQfeFlashRequest;
    access.grant = kQfeFlashGrant;
  }
  registers_.define(kNvmFlashAccess, access);
  registers_.onCommand(kNvmFlashAccess, [this](uint32_t) { startErase(); });
  registers_.define(kQfeFlashControl, {kReady, kStatusBits});
  registers_.onWrite(kQfeFlashControl, [this](uint32_t value) { control(value); });
  registers_.define(kQfeFlashData);
  // Reading the data register is what ends a read command. The pending flag keeps other reads of
  // this register, such as one after a byte was stored for programming, from making a busy
  // controller ready.
  registers_.onRead(kQfeFlashData, [this](uint32_t stored) {
    if (readPending_) {
      readPending_ = false;
      registers_.set(kQfeFlashControl, (registers_.value(kQfeFlashControl) & ~kStatusBits) | kReady);
    }
    return stored;
  });
  registers_.define(kQfeFlashReadEnable);
  if (blank) {
    SpiFlashPart part;
    part.size = options.size;
    // The default part answers 0x1F, 0x46, 0x15: both id bytes, then the capacity code.
    part.jedecId = {{static_cast<uint8_t>(options.partId >> 8), static_cast<uint8_t>(options.partId),
                     capacityCode(options.size)}};
    part.eraseOpcodes = {{0xC7, 0}, {0x20, 0x1000}, {0xD8, 0x10000}};
    SerialPins pins{kNvmFlashAccess, 1u << 0, kSelect, kNvmFlashAccess, 1u << 2, 1u << 3, kQfeFlashGrant};
    chip_ = std::make_shared<SpiFlashChip>(machine, registers, pins, part);
  }
  machine.memory().addDevice(windowBase, windowSize, std::make_shared<Window>(*this));
}

// Busy shows at once, but the old bytes stay readable until the delay is over. A stuck erase
// leaves busy set and the contents untouched.
void QfeFlash::startErase() {
  ++wholeErases;
  registers_.raise(kNvmFlashAccess, kQfeFlashBusy);
  if (options_.eraseStuck) return;
  machine_.clock().after(options_.eraseNs, [this] {
    std::fill(contents().begin(), contents().end(), 0xFF);
    registers_.set(kNvmFlashAccess, registers_.value(kNvmFlashAccess) & ~kQfeFlashBusy);
  });
}

void QfeFlash::control(uint32_t value) {
  // The status comes from the register, not from the written value, so the host cannot pass the
  // check by writing the ready bit itself.
  const uint32_t status = registers_.value(kQfeFlashControl) & kStatusBits;
  const uint32_t command = value >> 24 & 0x7;
  const uint32_t address = value & kAddressMask;
  ++controlCommands;
  if (status != kReady) {
    machine_.violation("flash: control command " + hexText(value) + " while the controller is not ready");
    return;
  }
  if (command != kRead && command != kWrite) {
    machine_.violation("flash: control command " + hexText(value) + " is neither a read nor a write");
    return;
  }
  // A read needs its whole dword inside the flash: in 2 MiB, a read at 0x1FFFFD is refused, while
  // a write at 0x1FFFFF is accepted.
  if (!inFlash(address, command == kRead ? 4 : 1, "control command " + hexText(value))) return;
  // Storing the command without status bits makes the controller not ready. Only a callback brings
  // a status back, so the stuck options simply return before scheduling one.
  registers_.set(kQfeFlashControl, value & ~kStatusBits);
  if (command == kRead) {
    if ((registers_.value(kQfeFlashReadEnable) & 1) == 0) {
      machine_.violation("flash: read at " + hexText(address) + " without read enable");
      return;
    }
    if (options_.readStuck) return;
    if (droppedReads.count(address) != 0) {
      machine_.clock().after(options_.readNs, [this] {
        registers_.set(kQfeFlashControl, registers_.value(kQfeFlashControl) | kReady);
      });
      return;
    }
    // The dword is built lowest address first, so bytes 11 22 33 44 read as 0x44332211. Read
    // enable is used up by the read and must be set again for the next one.
    machine_.clock().after(options_.readNs, [this, address] {
      const std::vector<uint8_t>& bytes = contents();
      uint32_t word = 0;
      for (unsigned i = 0; i < 4; ++i) word |= uint32_t{bytes[address + i]} << (8 * i);
      registers_.set(kQfeFlashData, word);
      registers_.set(kQfeFlashReadEnable, registers_.value(kQfeFlashReadEnable) & ~1u);
      registers_.set(kQfeFlashControl, registers_.value(kQfeFlashControl) | kReadDone);
      readPending_ = true;
    });
    return;
  }
  if (options_.programStuck) return;
  // The byte is taken when the command is written, so a later write to the data register does not
  // change what gets programmed.
  const auto byte = static_cast<uint8_t>(registers_.value(kQfeFlashData));
  machine_.clock().after(options_.programNs, [this, address, byte] {
    // Programming 0x3C over 0xF0 leaves 0x30; an erase is needed to get ones back.
    contents()[address] &= byte;
    registers_.set(kQfeFlashControl, registers_.value(kQfeFlashControl) | kReady);
  });
}

bool QfeFlash::inFlash(uint64_t at, uint64_t length, const std::string& what) {
  if (at + length <= contents().size()) return true;
  machine_.violation("flash: " + what + " runs past the flash of " + hexText(contents().size()) + " bytes");
  return false;
}

bool QfeFlash::fits(uint64_t at, uint64_t length) const {
  const size_t size = chip_ ? chip_->contents.size() : contents_.size();
  return at + length <= size;
}

// With bit 15 set, the low 15 bits count 4 KiB units: 0x8010 gives 0x10000. Without it the word is
// the offset as it stands. A pointer beyond the shadow RAM, or a word of 0 or 0xFFFF, names no
// module.
std::optional<uint32_t> QfeFlash::moduleOffset(uint8_t pointer) const {
  const std::vector<uint16_t>& words = nvm_.words();
  if (pointer >= words.size()) return std::nullopt;
  const uint16_t word = words[pointer];
  if (word == 0 || word == 0xFFFF) return std::nullopt;
  return (word & 0x8000) != 0 ? uint32_t{word & 0x7FFFu} << 12 : uint32_t{word};
}

// The range is checked in 64 bits before anything is touched, so the 32-bit sums that follow
// cannot wrap.
bool QfeFlash::readModule(uint8_t pointer, uint32_t offset, std::span<uint8_t> out) {
  const auto base = moduleOffset(pointer);
  if (!base || !fits(uint64_t{*base} + offset, out.size())) return false;
  std::copy_n(contents().begin() + *base + offset, out.size(), out.begin());
  moduleLog.push_back("read " + hexText(*base + offset) + "+" + std::to_string(out.size()));
  return true;
}

// Replaces the bytes outright, unlike register programming, so the result does not depend on an
// erase beforehand.
bool QfeFlash::writeModule(uint8_t pointer, uint32_t offset, std::span<const uint8_t> data) {
  const auto base = moduleOffset(pointer);
  if (!base || !fits(uint64_t{*base} + offset, data.size())) return false;
  std::copy(data.begin(), data.end(), contents().begin() + *base + offset);
  moduleLog.push_back("write " + hexText(*base + offset) + "+" + std::to_string(data.size()));
  return true;
}

bool QfeFlash::eraseModule(uint8_t pointer, uint32_t offset, uint32_t pages) {
  const auto base = moduleOffset(pointer);
  const uint64_t bytes = uint64_t{pages} * kNvmPage;
  if (!base || !fits(uint64_t{*base} + offset, bytes)) return false;
  std::fill_n(contents().begin() + *base + offset, bytes, 0xFF);
  moduleLog.push_back("erase " + hexText(*base + offset) + "+" + std::to_string(pages) + " pages");
  return true;
}

}  // namespace sim
