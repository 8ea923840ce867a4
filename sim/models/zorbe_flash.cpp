/*
 * Models the adapter's serial flash and the ways software reaches it: pins in the FLA register, a
 * memory window, a device erase and a firmware update. Pins and erase go through the flash chip,
 * while the window works directly on the chip's contents. An update moves no data: after a delay
 * it swaps pointer words in the EEPROM store. Without a fitted chip, contents() falls back to
 * none_.
 */
#include "sim/models/zorbe_flash.h"

#include <algorithm>

#include "sim/models/bytes.h"
#include "sim/models/hex_text.h"

namespace sim {

namespace {

constexpr uint32_t kFla = 0x1001C;
constexpr uint32_t kEec = 0x10010;
constexpr uint32_t kEecWriteField = 0x30;
constexpr uint32_t kEecWritesEnabled = 0x20;
constexpr uint32_t kSck = 1u << 0;
constexpr uint32_t kCs = 1u << 1;
constexpr uint32_t kSi = 1u << 2;
constexpr uint32_t kSo = 1u << 3;
constexpr uint32_t kPins = kSck | kCs | kSi;
constexpr uint32_t kRequest = 1u << 4;
constexpr uint32_t kGrant = 1u << 5;
constexpr uint32_t kProtected = 1u << 6;
constexpr uint32_t kSizeCodes = 0x7u << 12 | 0x7u << 17;
constexpr uint32_t kSramrelPhyReload = 1u << 6;
constexpr uint8_t kWriteEnable = 0x06;
constexpr uint16_t kFreeAreaPointer = 64;
constexpr uint16_t kFreeAreaSize = 65;
constexpr uint16_t kLanMacPointers[2] = {9, 10};

// The firmware's update ids and the pointer words of their modules.
struct UpdateTarget {
  uint16_t id;
  uint16_t pointer;
};
// An id is not its pointer's word number: id 5 swaps word 4, while word 5 belongs to id 254.
constexpr UpdateTarget kTargets[] = {{254, 5}, {1, 58}, {5, 4}};

// The smallest code whose 64 KiB << code holds the size: 1 MiB gives 4 and 4 MiB gives 6. It stops
// at 7, the most a three-bit field can hold.
uint32_t sizeCode(uint32_t size) {
  uint32_t code = 0;
  while ((0x10000u << code) < size && code < 7) ++code;
  return code;
}

// Bit 15 marks a count of 4 KiB sectors: 0x8003 becomes 0x3000. Other values come back as they
// stand.
uint32_t pointerBytes(uint16_t value) {
  return (value & 0x8000) != 0 ? static_cast<uint32_t>(value & 0x7FFF) << 12 : value;
}

}  // namespace

SpiFlashPart zorbeFlashPart(uint32_t size) {
  SpiFlashPart part;
  part.size = size;
  // Sizes other than 1 MiB and 4 MiB share type 0x46.
  const uint8_t type = size == (1u << 20) ? 0x45 : size == (4u << 20) ? 0x47 : 0x46;
  part.jedecId = {{0x1F, type, 0x01}};
  part.eraseOpcodes = {{0xC7, 0}, {0x20, 0x1000}, {0xD8, 0x10000}};
  return part;
}

class ZorbeFlash::Window : public MmioDevice {
 public:
  explicit Window(ZorbeFlash& flash) : flash_(flash) {}
  uint64_t read(uint64_t offset, unsigned size) override {
    return getLeErased(flash_.contents(), offset, size);
  }
  void write(uint64_t offset, unsigned size, uint64_t value) override {
    std::vector<uint8_t>& bytes = flash_.contents();
    // Writes need the enable field in EEC to read exactly 0x20 and must fit the contents; others
    // are counted and dropped without a violation. Reads have no such gate.
    if ((flash_.registers_.value(kEec) & kEecWriteField) != kEecWritesEnabled || offset + size > bytes.size()) {
      ++flash_.droppedWindowWrites;
      return;
    }
    // Programming flash can clear bits but not set them: writing 0xF0 over 0x3C leaves 0x30. An
    // erase is needed to get ones back.
    for (unsigned i = 0; i < size; ++i) bytes[offset + i] &= static_cast<uint8_t>(value >> (8 * i));
    ++flash_.windowPrograms;
  }

 private:
  ZorbeFlash& flash_;
};

ZorbeFlash::ZorbeFlash(Machine& machine, NicRegisters& registers, bool protectedFlash,
                       std::shared_ptr<EepromStore> nvm, uint8_t lanPort, ZorbeFlashOptions options)
    : machine_(machine), registers_(registers), nvm_(std::move(nvm)), options_(options), lanPort_(lanPort & 1) {
  RegisterTraits fla;
  fla.reset = kCs;
  if (protectedFlash) {
    // A missing chip reports code 0. The code goes to bits 14:12 or 19:17, as sizeCodeLow says.
    const uint32_t code = options_.fitted ? sizeCode(options_.part.size) : 0;
    fla.reset |= kProtected | code << (options_.sizeCodeLow ? 12 : 17);
  }
  fla.readOnly = kSo | kGrant | kProtected | kSizeCodes | kZorbeFlaBusy;
  fla.request = kRequest;
  fla.grant = kGrant;
  registers_.define(kFla, fla);
  pins_ = fla.reset & kPins;
  // Before the chip's own watch: a device erase leaves the pins alone.
  registers_.onWrite(kFla, [this](uint32_t value) {
    if ((value & kZorbeFlaErase) != 0) {
      // The pin bits that came with the erase bit are ignored: the register gets the levels from
      // before the write, and the erase bit drops by itself.
      registers_.set(kFla, (registers_.value(kFla) & ~(kZorbeFlaErase | kPins)) | pins_);
      deviceErase();
    }
    // Read back from the register and not taken from value, since the two can differ after an
    // erase.
    pins_ = registers_.value(kFla) & kPins;
  });
  registers_.onRead(kFla, [this](uint32_t stored) {
    // Worked out at each read, so the busy bit follows the chip's state; with no chip it reads
    // clear.
    return chip != nullptr && chip->busy() ? stored | kZorbeFlaBusy : stored & ~kZorbeFlaBusy;
  });
  registers_.define(kZorbeFlop, {options_.flop});
  registers_.define(kZorbeFlFwUpdate, {options_.previousUpdateDone ? kZorbeFlFwDone : 0u,
                                       kZorbeFlFwDone | kZorbeFlFwFailed});
  registers_.onWrite(kZorbeFlFwUpdate, [this](uint32_t value) {
    if ((value & kZorbeFlFwStart) != 0) startUpdate(value);
  });
  registers_.define(kZorbeSramrel);
  auto last = std::make_shared<uint32_t>(0);
  registers_.onWrite(kZorbeSramrel, [this, last](uint32_t value) {
    // Counts the falling edge of the bit: writing 0x40 and then 0 is one reload, while a first
    // write of 0 is none.
    if ((*last & kSramrelPhyReload) != 0 && (value & kSramrelPhyReload) == 0) ++phyReloads;
    *last = value;
  });
  if (options_.fitted) {
    SerialPins pins{kFla, kSck, kCs, kFla, kSi, kSo, kGrant};
    chip_ = std::make_shared<SpiFlashChip>(machine, registers, pins, options_.part);
    chip = chip_.get();
  }
  window_ = std::make_shared<Window>(*this);
}

std::vector<uint8_t>& ZorbeFlash::contents() { return chip_ ? chip_->contents : none_; }

void ZorbeFlash::deviceErase() {
  ++deviceErases;
  // Kept even when no chip is fitted, as is the count.
  eecAtErase = registers_.value(kEec);
  if (!chip_) return;
  // The erase opcode is in bits 15:8 of FLOP: 0xC700 gives 0xC7.
  const uint8_t opcode = static_cast<uint8_t>(registers_.value(kZorbeFlop) >> 8);
  // Serial flash ignores an erase unless a write enable came before it as a command of its own,
  // hence two exchanges in this order.
  chip_->exchange({kWriteEnable});
  chip_->exchange({opcode});
}

uint8_t ZorbeFlash::flashByte(uint32_t address) const {
  const std::vector<uint8_t>& bytes = chip_ ? chip_->contents : none_;
  // The EEPROM store covers the start of the flash, low byte first: address 5 is the high byte of
  // word 2. Addresses beyond both read 0xFF, like erased flash.
  if (address / 2 < nvm_->words.size()) return static_cast<uint8_t>(nvm_->words[address / 2] >> (8 * (address % 2)));
  return address < bytes.size() ? bytes[address] : 0xFF;
}

// An image counts as good if the free area holds at least one byte other than 0xFF. The area's
// size is in 4 KiB units, so 2 means 0x2000 bytes, and a size of 0 fails.
bool ZorbeFlash::authenticates() const {
  if (options_.answer == ZorbeUpdateAnswer::Bad) return false;
  const uint32_t start = pointerBytes(nvm_->read(kFreeAreaPointer));
  const uint32_t size = static_cast<uint32_t>(nvm_->read(kFreeAreaSize)) << 12;
  for (uint32_t i = 0; i < size; ++i)
    if (flashByte(start + i) != 0xFF) return true;
  return false;
}

void ZorbeFlash::startUpdate(uint32_t value) {
  const uint16_t id = static_cast<uint16_t>(value);
  // Results of the previous update go first, so that software polling for done does not take them
  // for this one's.
  registers_.set(kZorbeFlFwUpdate, value & ~(kZorbeFlFwDone | kZorbeFlFwFailed));
  // The verdict is fixed here, when the update starts; what is written to the free area during the
  // delay does not change it.
  const bool good = authenticates();
  const bool slow = options_.answer == ZorbeUpdateAnswer::Slow;
  // Slow hides the verdict in this text, but the outcome still follows good.
  updates.push_back("update " + std::to_string(id) + (slow ? " slow" : good ? " good" : " bad"));
  const uint64_t after = slow ? options_.slowAuthenticationNs : options_.authenticationNs;
  machine_.clock().after(after, [this, id, good] {
    if (good) install(id);
    // Reads the register afresh to keep what it holds by now. Start drops and done appears in the
    // same store, so software does not see one without the other.
    const uint32_t now = registers_.value(kZorbeFlFwUpdate) & ~kZorbeFlFwStart;
    registers_.set(kZorbeFlFwUpdate, now | kZorbeFlFwDone | (good ? 0 : kZorbeFlFwFailed));
  });
}

void ZorbeFlash::install(uint16_t moduleId) {
  const auto target = std::find_if(std::begin(kTargets), std::end(kTargets),
                                   [moduleId](const UpdateTarget& t) { return t.id == moduleId; });
  if (target == std::end(kTargets)) {
    machine_.violation("zorbe firmware: update of unknown module " + hexText(moduleId));
    return;
  }
  const uint16_t module = nvm_->read(target->pointer);
  // The free area becomes the module and the old module's area becomes free, ready to take the
  // next image. Word pointer must be read before it is overwritten.
  nvm_->set(target->pointer, nvm_->read(kFreeAreaPointer));
  nvm_->set(kFreeAreaPointer, module);
  const uint16_t block = nvm_->read(kLanMacPointers[lanPort_]);
  // 0 and 0xFFFF both stand for no block, so there is nothing to blank.
  if (block == 0 || block == 0xFFFF) return;
  // Blanks the three words after the block's first: for a block at 0x100, words 0x101 to 0x103.
  for (uint32_t k = 1; k <= 3; ++k) nvm_->set(block + k, 0xFFFF);
}

}  // namespace sim
