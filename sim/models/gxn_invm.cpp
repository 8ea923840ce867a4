/*
 * Models two memories of one NIC function through read and write hooks on its register file. Word
 * writes land in the shared store, and a flash update copies that store into the committed words;
 * one-time-programmable dwords and lock bits go through a common gate that checks the unlock state
 * and starts the busy time. No completion event exists: the done, ready and busy bits are worked
 * out from the machine clock when a register is read. The hooks capture this, so the objects must
 * stay in place while the registers are in use.
 */
#include "sim/models/gxn_invm.h"

#include <string>

namespace sim {

namespace {

constexpr uint32_t kReady = 1u << 0;
constexpr uint32_t kBusy = 1u << 2;
constexpr uint32_t kUnitsPerLockBit = 2;

}  // namespace

GxnShadowRam::GxnShadowRam(Machine& machine, NicRegisters& registers, std::shared_ptr<EepromStore> store,
                           GxnShadowRamOptions options)
    : machine_(machine), registers_(registers), store_(std::move(store)), options_(options) {
  committed = store_->words;
  EepromLayout layout = eewrLayout(kSrwr);
  if (options_.writesNeverDone) layout.doneAfterReads = RegisterTraits::kNever;
  srwr_ = std::make_unique<EepromWords>(machine_, registers_, layout, store_);
  constexpr uint32_t kOwned = kFlashDetected | kFlashUpdate | kFlashUpdateDone;
  // The owned bits are rebuilt at each read, and the remaining EECD bits pass through as stored.
  // With no flash and no update running, the read adds only bit 26.
  registers_.onRead(kEecd, [this](uint32_t stored) {
    uint32_t value = stored & ~kOwned;
    if (options_.flash) value |= kFlashDetected;
    if (!updating()) value |= kFlashUpdateDone;
    return value;
  });
  registers_.onWrite(kEecd, [this](uint32_t value) {
    registers_.set(kEecd, registers_.value(kEecd) & ~kOwned);
    if (!(value & kFlashUpdate)) return;
    if (updating()) {
      machine_.violation("gxn shadow RAM: flash update started while one runs");
      return;
    }
    ++flashUpdates;
    updateStarted_ = true;
    updateDoneAt_ = machine_.clock().now() + options_.updateNs;
    // The copy is taken when the update starts, so words stored while it runs reach the committed
    // set only with the next update.
    committed = store_->words;
  });
}

bool GxnShadowRam::updating() const {
  if (!updateStarted_) return false;
  return options_.updateNever || machine_.clock().now() < updateDoneAt_;
}

GxnInvm::GxnInvm(Machine& machine, NicRegisters& registers, uint32_t unlockValue, GxnInvmOptions options)
    : machine_(machine), registers_(registers), unlockValue_(unlockValue), options_(std::move(options)) {
  otp_ = std::make_unique<OtpStore>(machine_, kDwords * 4, kUnitsPerLockBit);
  for (uint32_t k = 0; k < options_.dwords.size() && k < kDwords; ++k) otp_->write32(4 * k, options_.dwords[k]);
  otp_->writes = 0;
  // A lock covers two dwords: group 3 becomes byte offset 3 * 4 * 2 = 24, the start of dword 6.
  for (uint32_t group : options_.lockedGroups) otp_->lock(group * 4 * kUnitsPerLockBit);

  registers_.defineArray(kData, kDwords);
  registers_.defineArray(kLocks, kLockBits);
  registers_.define(kProtection, {options_.protection ? 1u : 0u, 0xFFFFFFFF});
  registers_.define(kControl);
  for (uint32_t k = 0; k < kDwords; ++k) {
    const uint32_t offset = 4 * k;
    registers_.onRead(kData + offset, [this, offset](uint32_t) { return otp_->read32(offset); });
    registers_.onWrite(kData + offset, [this, offset](uint32_t value) {
      program("dword");
      if (unlocked_) otp_->write32(offset, value);
    });
  }
  for (uint32_t i = 0; i < kLockBits; ++i) {
    const uint32_t offset = i * 4 * kUnitsPerLockBit;
    registers_.onRead(kLocks + 4 * i, [this, offset](uint32_t) { return otp_->locked(offset) ? 1u : 0u; });
    registers_.onWrite(kLocks + 4 * i, [this, offset](uint32_t value) {
      program("lock bit");
      // An unlocked write with bit 0 clear still counts as programming and starts the busy time,
      // but sets no lock.
      if (unlocked_ && (value & 1)) otp_->lock(offset);
    });
  }
  registers_.onRead(kControl, [this](uint32_t) { return busy() ? kBusy : kReady; });
  registers_.onWrite(kControl, [this](uint32_t value) {
    if (value == unlockValue_) {
      unlocked_ = true;
      ++unlocks;
    } else if (value == 0) {
      unlocked_ = false;
    } else {
      machine_.violation("gxn iNVM: control written with " + std::to_string(value));
    }
  });
}

void GxnInvm::program(const char* what) {
  if (!unlocked_) {
    machine_.violation(std::string("gxn iNVM: ") + what + " programmed while locked");
    return;
  }
  ++programmed;
  busyUntil_ = machine_.clock().now() + options_.programNs;
}

}  // namespace sim
