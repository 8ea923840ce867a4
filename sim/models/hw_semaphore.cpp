/*
 * Plays a scripted firmware against software's register accesses: clock events try to take a
 * semaphore, while the read and write hooks installed by the constructors apply what software
 * does. Claims live in the models' own fields, and the register is redrawn from them, so software
 * learns the outcome by reading back. The firmware's hold on SWSM or on the software flag has no
 * bit of its own; it shows only as a software bit that does not stick. Without REGSMP, SwFwSync
 * asks its SoftwareSemaphore whether software may write.
 */
#include "sim/models/hw_semaphore.h"

#include "sim/models/hex_text.h"

namespace sim {

namespace {

// Defines the register unless the scenario did, whose value then stays.
void defineOnce(NicRegisters& registers, uint32_t offset) {
  registers.defineIfNew(offset);
}

}  // namespace

void FirmwareSemaphore::firmwareHolds(FirmwareHold hold) {
  // The event captures `this`, so the model must still exist when it fires, and while retries or a
  // give-back are pending.
  machine_.clock().at(hold.at, [this, hold] { attempt(hold); });
}

void FirmwareSemaphore::attempt(FirmwareHold hold) {
  // A refused take is tried again without limit. With the default interval of 100 microseconds, a
  // first try at 0 and software letting go at 250, the firmware succeeds at 300, and holdNs counts
  // from there.
  if (!firmwareTake(hold.resources)) {
    machine_.clock().after(retryNs, [this, hold] { attempt(hold); });
    return;
  }
  ++firmwareTakes;
  if (hold.holdNs != FirmwareHold::kForever)
    machine_.clock().after(hold.holdNs, [this, resources = hold.resources] { firmwareGive(resources); });
}

// ---- SWSM

SoftwareSemaphore::SoftwareSemaphore(Machine& machine, NicRegisters& registers, uint32_t offset)
    : FirmwareSemaphore(machine, registers, offset) {
  defineOnce(registers_, offset_);
  sync();
  registers_.onRead(offset_, [this](uint32_t stored) {
    if (smbi_ == Holder::kNone) {
      // The read that finds SMBI clear takes it, and still shows it clear.
      smbi_ = Holder::kSoftware;
      ++smbiTakes;
      sync();
    }
    return stored;
  });
  registers_.onWrite(offset_, [this](uint32_t value) { written(value); });
}

void SoftwareSemaphore::holdSmbiElsewhere() {
  smbi_ = Holder::kElsewhere;
  sync();
}

void SoftwareSemaphore::stickSmbi() {
  smbi_ = Holder::kStuck;
  sync();
}

void SoftwareSemaphore::sync() {
  show(kSmbi | kSwesmbi, (smbi_ != Holder::kNone ? kSmbi : 0) | (swesmbi_ ? kSwesmbi : 0));
}

void SoftwareSemaphore::written(uint32_t value) {
  // A clear SMBI gives it back, whoever held it (a stuck one stays).
  if (smbi_ != Holder::kStuck) {
    if ((value & kSmbi) == 0)
      smbi_ = Holder::kNone;
    else if (smbi_ == Holder::kNone)
      smbi_ = Holder::kSoftware;
  }
  // SMBI is settled first, so writing 0x3 to a free semaphore takes both bits, while 0x2 on a free
  // one is a violation. While the firmware holds it, a proper request leaves swesmbi_ false and is
  // not remembered: software must write it again.
  if ((value & kSwesmbi) == 0) {
    swesmbi_ = false;
  } else if (!swesmbi_) {
    if (smbi_ != Holder::kSoftware && smbi_ != Holder::kStuck)
      machine_.violation("SWSM: SWESMBI set without holding SMBI (" + hexText(value) + ")");
    else if (!firmware_)
      swesmbi_ = true;
  }
  sync();
}

bool SoftwareSemaphore::firmwareTake(uint32_t) {
  if (swesmbi_) return false;
  firmware_ = true;
  return true;
}

void SoftwareSemaphore::firmwareGive(uint32_t) { firmware_ = false; }

// ---- SW_FW_SYNC

SwFwSync::SwFwSync(Machine& machine, NicRegisters& registers, SwFwSyncLayout layout, SoftwareSemaphore* guard)
    : FirmwareSemaphore(machine, registers, layout.offset), layout_(layout), guard_(guard) {
  defineOnce(registers_, offset_);
  sync();
  if (layout_.regsmp) {
    registers_.onRead(offset_, [this](uint32_t stored) {
      if (!regsmp_) {
        regsmp_ = true;
        sync();
      }
      return stored;
    });
  }
  registers_.onWrite(offset_, [this](uint32_t value) { written(value); });
}

// With a shift of 5, a firmware claim of 0x1 appears as 0x20; hardware claims are already in
// register positions.
uint32_t SwFwSync::others() const { return firmware_ << layout_.firmwareShift | hardware_; }

void SwFwSync::sync() {
  show(0xFFFFFFFF, software_ | others() | (regsmp_ ? kRegsmp : 0));
}

void SwFwSync::setHardwareClaims(uint32_t bits) {
  hardware_ = bits & layout_.hardware;
  sync();
}

// A null guard counts as not held, so without REGSMP every write is then reported.
bool SwFwSync::guarded() const { return layout_.regsmp ? regsmp_ : guard_ != nullptr && guard_->softwareHolds(); }

void SwFwSync::written(uint32_t value) {
  if (!guarded()) {
    machine_.violation("SW_FW_SYNC: " + hexText(value) + " written without its semaphore");
    // Redraws the register from the unchanged claims, so the refused value does not show.
    sync();
    return;
  }
  const uint32_t otherBits = layout_.software << layout_.firmwareShift | layout_.hardware;
  // Software must write back the other parties' bits as they stand: with firmware_ 0x1 and a shift
  // of 16, the value has to carry 0x10000.
  if ((value & otherBits) != others())
    machine_.violation("SW_FW_SYNC: " + hexText(value) + " changes the firmware's or the hardware's claims " +
                       hexText(others()));
  const uint32_t claims = value & layout_.software;
  // Looks only at newly added claims and counts once per write. Going from 0x1 to 0x3 while the
  // firmware has 0x2 leaves 0x2, so it counts.
  if ((claims & ~software_ & firmware_) != 0) ++claimsOverFirmware;
  software_ = claims;
  if (layout_.regsmp && (value & kRegsmp) == 0) regsmp_ = false;
  sync();
}

bool SwFwSync::firmwareTake(uint32_t resources) {
  // The guard keeps the firmware out even when the resource is free, since a claim appearing
  // between software's read and its write would make that write look like a change to the
  // firmware's bits.
  if (guarded() || (software_ & resources) != 0) return false;
  firmware_ |= resources & layout_.software;
  sync();
  return true;
}

void SwFwSync::firmwareGive(uint32_t resources) {
  firmware_ &= ~resources;
  sync();
}

// ---- EXTCNF_CTRL software flag

SoftwareFlag::SoftwareFlag(Machine& machine, NicRegisters& registers, uint32_t offset)
    : FirmwareSemaphore(machine, registers, offset) {
  defineOnce(registers_, offset_);
  // Adopts a flag the scenario preset, so the firmware finds it taken from the start.
  set_ = (registers_.value(offset_) & kSoftwareFlag) != 0;
  registers_.onWrite(offset_, [this](uint32_t value) { written(value); });
}

void SoftwareFlag::holdElsewhere() {
  set_ = true;
  show(kSoftwareFlag, kSoftwareFlag);
}

void SoftwareFlag::deviceReset() {
  set_ = false;
  asked_ = false;
  show(kSoftwareFlag, 0);
}

void SoftwareFlag::written(uint32_t value) {
  if ((value & kSoftwareFlag) == 0) {
    set_ = false;
    asked_ = false;
  } else if (!set_) {
    if (firmware_)
      asked_ = true;
    else
      set_ = true;
  }
  show(kSoftwareFlag, set_ ? kSoftwareFlag : 0);
}

bool SoftwareFlag::firmwareTake(uint32_t) {
  if (set_) return false;
  firmware_ = true;
  return true;
}

void SoftwareFlag::firmwareGive(uint32_t) {
  firmware_ = false;
  // A request written during the firmware's hold is granted here, without software writing again.
  if (asked_) {
    asked_ = false;
    set_ = true;
    show(kSoftwareFlag, kSoftwareFlag);
  }
}

}  // namespace sim
