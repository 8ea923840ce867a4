/*
 * Lets software reach one serial flash chip by three routes: bit-banged pins in FLA, a memory BAR,
 * and EECD's commit bit. The constructor hangs write hooks on FLA and EECD; the erase hook, the
 * commit and the BAR device all change the same byte vector, the chip's `contents`. The whole-part
 * erase finishes later on the machine's virtual clock, while a commit and a BAR write take effect
 * at once.
 */
#include "sim/models/gxn_card_flash.h"

#include <algorithm>

namespace sim {

namespace {

constexpr uint32_t kPins = 0xF;  // SCK 0x1, CS 0x2, SI 0x4, SO 0x8
constexpr uint32_t kSo = 0x8;
constexpr uint32_t kRequest = 1u << 4;
constexpr uint32_t kGrant = 1u << 5;
constexpr uint32_t kEraseBusy = 1u << 30;
constexpr uint32_t kEraseStart = 1u << 31;
constexpr uint32_t kCommit = 1u << 19;
constexpr uint32_t kFlop4KiB = 1u << 16;

// EECD bits 5:4 at 10b let writes through the BAR program the chip.
constexpr uint32_t kWriteControl = 0x30;
constexpr uint32_t kWritesEnabled = 0x20;

class FlashBar : public MmioDevice {
 public:
  FlashBar(Machine& machine, NicRegisters& registers, std::vector<uint8_t>& bytes)
      : machine_(machine), registers_(registers), bytes_(bytes) {}
  uint64_t read(uint64_t offset, unsigned size) override {
    uint64_t value = 0;
    // Bytes are gathered lowest address first, and those past the end of the chip read 0xFF like
    // erased cells.
    for (unsigned i = 0; i < size; ++i)
      value |= static_cast<uint64_t>(offset + i < bytes_.size() ? bytes_[offset + i] : 0xFF) << (8 * i);
    return value;
  }
  void write(uint64_t offset, unsigned size, uint64_t value) override {
    // Both bits are compared, so 11b is refused just as 00b and 01b are.
    if ((registers_.value(GxnCardFlash::kEecd) & kWriteControl) != kWritesEnabled) {
      machine_.violation("card flash: a write through the flash BAR at " + std::to_string(offset) +
                         " with flash writes disabled");
      return;
    }
    // The AND gives flash behaviour: 0xF0 written over 0x3C leaves 0x30. Bytes past the end are
    // dropped.
    for (unsigned i = 0; i < size && offset + i < bytes_.size(); ++i)
      bytes_[offset + i] &= static_cast<uint8_t>(value >> (8 * i));
  }

 private:
  Machine& machine_;
  NicRegisters& registers_;
  std::vector<uint8_t>& bytes_;
};

}  // namespace

std::shared_ptr<MmioDevice> makeGxnFlashBar(Machine& machine, NicRegisters& registers, std::vector<uint8_t>& bytes) {
  return std::make_shared<FlashBar>(machine, registers, bytes);
}

std::shared_ptr<MmioDevice> GxnCardFlash::barDevice() {
  if (!chip_) return nullptr;
  // Built once and shared by later calls. It keeps a reference to `contents`, so the chip must
  // outlive its use.
  if (!bar_) bar_ = makeGxnFlashBar(machine_, registers_, chip_->contents);
  return bar_;
}

GxnCardFlash::GxnCardFlash(Machine& machine, NicRegisters& registers, GxnCardFlashOptions options, EepromStore* nvm)
    : machine_(machine), registers_(registers), options_(std::move(options)), nvm_(nvm) {
  NicRegisters& r = registers_;
  RegisterTraits fla;
  // Bits this model drives are stripped from the caller's value.
  fla.reset = (options_.fla & ~(kPins | kRequest | kGrant | kEraseBusy | kEraseStart)) | 0x2 | kSo;  // deselected
  fla.readOnly = kGrant | kEraseBusy | kSo;
  fla.request = kRequest;
  fla.grant = kGrant;
  r.define(kFla, fla);
  r.defineIfNew(kFlop, {options_.flop});  // the on-board flash model may hold it
  // Without the grant the pins stay as software last drove them (the
  // register set's erase start writes them with the rest of FLA).
  r.onWrite(kFla, [this](uint32_t value) {
    if (registers_.value(kFla) & kGrant)
      pins_ = value & (kPins & ~kSo);
    else
      registers_.set(kFla, (registers_.value(kFla) & ~(kPins & ~kSo)) | pins_);
  });
  if (options_.part)
    chip_ = std::make_unique<SpiFlashChip>(machine, r, SpiPins{kFla, 0x1, 0x2, kFla, 0x4, kSo, kGrant},
                                           *options_.part);
  r.onWrite(kFla, [this](uint32_t value) {
    if (!(value & kEraseStart)) return;
    // The start bit drops even when the erase is then refused.
    registers_.set(kFla, registers_.value(kFla) & ~kEraseStart);
    if (registers_.value(kFla) & kEraseBusy) {
      machine_.violation("card flash: an erase started while one runs");
      return;
    }
    registers_.raise(kFla, kEraseBusy);
    if (options_.eraseStuck) return;
    // The bytes change only when the span ends; until then the old contents stay readable.
    machine_.clock().after(options_.eraseNs, [this] {
      ++erases;
      if (chip_) chip_->contents.assign(chip_->contents.size(), 0xFF);
      registers_.set(kFla, registers_.value(kFla) & ~kEraseBusy);
    });
  });
  r.onWrite(kEecd, [this](uint32_t value) {
    // Past this test `chip_` is set, and so is `options_.part`, which commit() dereferences.
    if (!(value & kCommit) || !chip_ || !options_.commits) return;
    registers_.set(kEecd, registers_.value(kEecd) & ~kCommit);  // the bit clears once taken
    commit();
  });
}

bool gxnFlopFitsPart(const std::map<uint8_t, uint32_t>& opcodes, uint32_t flop) {
  // The opcode sits in bits 15:8. FLOP 0x00012000 asks for opcode 0x20 with 4096 bytes; 0x00002000
  // asks for the same opcode with 256, which a part listing 0x20 as 4096 fails.
  const auto known = opcodes.find(static_cast<uint8_t>(flop >> 8));
  return known != opcodes.end() && known->second == (flop & kFlop4KiB ? 4096u : 256u);
}

void gxnCommitNvm(std::vector<uint8_t>& bytes, uint32_t commitBytes, const EepromStore* nvm) {
  const uint32_t end = std::min<uint32_t>(commitBytes, static_cast<uint32_t>(bytes.size()));
  for (uint32_t i = 0; i < end; ++i) bytes[i] = 0xFF;
  // Words go in low byte first, and a word whose two bytes do not both fit below `end` is left
  // out. Bytes after the last word stay 0xFF.
  if (nvm)
    for (uint32_t w = 0; w < nvm->words.size() && 2 * w + 1 < end; ++w) {
      bytes[2 * w] = static_cast<uint8_t>(nvm->words[w]);
      bytes[2 * w + 1] = static_cast<uint8_t>(nvm->words[w] >> 8);
    }
}

void GxnCardFlash::commit() {
  if (!gxnFlopFitsPart(options_.part->eraseOpcodes, registers_.value(kFlop))) {
    ++refusedCommits;
    return;
  }
  gxnCommitNvm(chip_->contents, options_.commitBytes, nvm_);
  ++commits;
}

}  // namespace sim
