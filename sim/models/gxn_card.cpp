/*
 * Four separate models that attach behaviour to register files through read and write hooks.
 * GxnCard joins the two ports by sending port 1's semaphore accesses to port 0's file; the
 * size-word firmware and the on-board flash answer a register write with work that finishes later
 * on the machine clock; the SerDes script replays readings.
 */
#include "sim/models/gxn_card.h"

#include "sim/models/gxn_card_flash.h"

namespace sim {

namespace {

constexpr uint32_t kSwsmFirmwareRequest = 1u << 2;
constexpr uint32_t kFwsmBusy = 1u << 0;
constexpr uint32_t kHicrApplyPatch = 0xC0;
constexpr uint16_t kPatchPointer = 0x200;
constexpr uint32_t kDoneBits = 0x3u << 18;

}  // namespace

// ---- The card

void GxnCard::attach(NicRegisters& port, unsigned function) {
  port.defineIfNew(kInterPortLock);
  // The value lives in the card, not in a register file, so both ports see the same lock.
  port.onRead(kInterPortLock, [this](uint32_t) { return interPortLock; });
  port.onWrite(kInterPortLock, [this](uint32_t value) { interPortLock = value; });
  port.defineIfNew(kConfigDone, {0, 0xFFFFFFFF});
  port.onRead(kConfigDone, [this](uint32_t stored) {
    // Both ports show both bits, whatever was stored: {true, false} reads as bit 18 set and bit 19
    // clear.
    return (stored & ~kDoneBits) | (configDone[0] ? 1u << 18 : 0) | (configDone[1] ? 1u << 19 : 0);
  });
  // Port 0 must be attached first: a port that finds no owner becomes the owner itself and gets no
  // forwarding.
  if (function == 0 || owner_ == nullptr) {
    owner_ = &port;
    return;
  }
  NicRegisters* owner = owner_;
  for (uint32_t offset : {kSwsm, kSwFwSync}) {
    port.defineIfNew(offset);
    port.onRead(offset, [owner, offset](uint32_t) { return owner->read32(offset); });
    port.onWrite(offset, [owner, offset](uint32_t value) { owner->write32(offset, value); });
  }
}

// ---- The size-word firmware

GxnSizeWordFirmware::GxnSizeWordFirmware(Machine& machine, NicRegisters& registers,
                                         std::shared_ptr<EepromStore> store, GxnSizeWordFirmwareOptions options)
    : machine_(machine), registers_(registers), store_(std::move(store)), options_(options) {
  registers_.defineIfNew(kHicr);
  registers_.defineIfNew(kFwsm);
  registers_.onWrite(kHicr, [this](uint32_t value) {
    // SWSM bit 2 must be set before HICR is written; otherwise the write is ignored and does not
    // count as a request.
    if (value != kHicrApplyPatch || (registers_.value(GxnCard::kSwsm) & kSwsmFirmwareRequest) == 0) return;
    ++requests;
    registers_.raise(kFwsm, kFwsmBusy);
    if (!options_.staysBusy) machine_.clock().after(options_.busyNs, [this] { finish(); });
  });
}

void GxnSizeWordFirmware::finish() {
  std::vector<uint16_t>& w = store_->words;
  // The size check also covers words 0x12 and 0x3F used below.
  if (w.size() > 0xF8 && w[0xF8] == kPatchPointer) {
    // Word 0x3F carries the new size word until the checksum overwrites it, so it has to be copied
    // first.
    w[0x12] = w[0x3F];
    uint16_t sum = 0;
    for (size_t i = 0; i < 0x3F; ++i) sum = static_cast<uint16_t>(sum + w[i]);
    // Makes words 0 to 0x3F add up to 0xBABA modulo 65536: a sum of 0xBBBB gives 0xFEFF.
    w[0x3F] = static_cast<uint16_t>(0xBABA - sum);
    ++patchesApplied;
  }
  // Busy and request bits clear whether or not a patch was found.
  registers_.set(kFwsm, registers_.value(kFwsm) & ~kFwsmBusy);
  registers_.set(GxnCard::kSwsm, registers_.value(GxnCard::kSwsm) & ~kSwsmFirmwareRequest);
}

// ---- On-board flash behind EEWR

GxnOnBoardFlash::GxnOnBoardFlash(Machine& machine, NicRegisters& registers, GxnOnBoardFlashOptions options,
                                 EepromStore* nvm, std::vector<uint8_t>* chip)
    : machine_(machine), registers_(registers), options_(std::move(options)), nvm_(nvm) {
  // A chip's bytes win over flashBytes; with neither, bytes_ stays null and updates program
  // nothing.
  if (chip != nullptr) {
    bytes_ = chip;
  } else if (options_.flashBytes != 0) {
    own_.assign(options_.flashBytes, 0xFF);
    bytes_ = &own_;
  }
  // Software programs FLOP; the model holds it even when a chip's model defined it first.
  const uint32_t flop = static_cast<uint32_t>(options_.flopOpcode) << 8 | options_.deviceOpcode;
  registers_.defineIfNew(kFlop);
  registers_.resetTo(kFlop, flop);
  registers_.set(kFlop, flop);
  registers_.defineIfNew(kHicr);
  registers_.onWrite(kHicr, [this](uint32_t value) { hicrWrites.push_back(value); });
  const uint32_t eecd = kFlashInUse | (options_.unprotected ? kUnprotected : 0);
  registers_.resetTo(kEecd, registers_.value(kEecd) | eecd);
  registers_.set(kEecd, registers_.value(kEecd) | eecd);
  registers_.onWrite(kEecd, [this](uint32_t value) {
    // A request made while an update runs is dropped and does not restart the timer.
    if ((value & kUpdate) == 0 || updating_) return;
    updating_ = true;
    machine_.clock().after(options_.updateNs, [this] {
      updating_ = false;
      ++updates;
      // The commit comes before the update bit clears, so software polling EECD sees the bit drop
      // only once the flash is done.
      commit();
      registers_.set(kEecd, registers_.value(kEecd) & ~kUpdate);
    });
  });
}

std::shared_ptr<MmioDevice> GxnOnBoardFlash::barDevice() {
  if (bytes_ != &own_ || own_.empty()) return nullptr;
  // Built on first use and then shared, so later calls return the same device.
  if (!bar_) bar_ = makeGxnFlashBar(machine_, registers_, own_);
  return bar_;
}

void GxnOnBoardFlash::commit() {
  if (bytes_ == nullptr) return;
  // FLOP is read when the update ends, so the opcode it holds then decides.
  if (!gxnFlopFitsPart(options_.sectorOpcodes, registers_.value(kFlop))) {
    ++refusedCommits;
    return;
  }
  gxnCommitNvm(*bytes_, options_.commitBytes, nvm_);
  ++commits;
}

// ---- The scripted SerDes partner

GxnSerdesScript::GxnSerdesScript(NicRegisters& registers) {
  registers.defineIfNew(kRxcw);
  registers.onRead(kRxcw, [this](uint32_t stored) {
    ++reads_;
    if (script_.empty()) return stored;
    const uint32_t value = script_[next_];
    // Stops at the last entry: a script of two values reads as first, second, second.
    if (next_ + 1 < script_.size()) ++next_;
    return value;
  });
  registers.onRead(kStatus, [this](uint32_t stored) { return link ? stored | 0x2u : stored & ~0x2u; });
}

// Restarts from the first value without resetting the read count; an empty script brings back the
// stored register value.
void GxnSerdesScript::play(std::vector<uint32_t> readings) {
  script_ = std::move(readings);
  next_ = 0;
}

}  // namespace sim
