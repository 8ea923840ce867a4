/*
 * Lays a flash part's registers over a NIC's register file. Read hooks overlay status bits from
 * the options as they stand at that moment, so a changed option shows at the next read. FlswEngine
 * and EepromWords are set up on the command registers, and a start bit in the update register sets
 * off a timed update whose result appears in that same register.
 */
#include "sim/models/qebf_flash.h"

namespace sim {

namespace {

constexpr uint32_t kEecd = 0x00010;
constexpr uint32_t kFla = 0x0001C;
constexpr uint32_t kFlashId = 0x12068;
constexpr uint32_t kFlashPresence = 0x05BFC;
constexpr uint32_t kFwsm = 0x05B54;
constexpr uint32_t kSwFwSync = 0x05B5C;
constexpr uint32_t kShadowRamWrite = 0x12018;
constexpr uint32_t kStart = 1u << 31;
constexpr uint32_t kBad = 1u << 30;
constexpr uint32_t kDone = 1u << 29;
constexpr uint16_t kFirmwareWord = 0x10;
constexpr uint16_t kFreeAreaWord = 0x40;

// FLA's size code of a protected flash: 64 KiB << n.
uint32_t sizeCode(uint32_t size) {
  // Rounds up to the next power of two: 1 MiB gives 4. It stops at 7, the largest value the
  // three-bit field at bit 17 holds.
  uint32_t n = 0;
  while ((0x10000u << n) < size && n < 7) ++n;
  return n;
}

}  // namespace

QebfFlash::QebfFlash(Machine& machine, NicRegisters& registers, std::shared_ptr<EepromStore> nvm,
                     QebfFlashOptions o)
    : options(o), machine_(machine), registers_(registers), nvm_(std::move(nvm)) {
  NicRegisters& r = registers_;
  FlswOptions engine = options.engine;
  engine.size = options.size;
  engine_ = std::make_unique<FlswEngine>(machine, r, FlswLayout{0x12048, 0x1204C, 0x12050, kSwFwSync, 0x1}, engine);

  r.onRead(kEecd, [this](uint32_t value) {
    value |= 1u << 19;
    value = options.bank1Active ? value | 1u << 25 : value & ~(1u << 25);
    return options.dumpDone ? value | 1u << 26 : value & ~(1u << 26);
  });
  r.defineIfNew(kFla);
  r.onRead(kFla, [this](uint32_t value) {
    value &= ~(0x7u << 17 | 1u << 6);
    if (options.secured) value |= 1u << 6 | sizeCode(options.size) << 17;
    return value;
  });
  // The id's two bytes go in swapped: 0x1234 makes 0x00341201.
  r.set(kFlashId, static_cast<uint32_t>(options.id >> 8) << 8 | static_cast<uint32_t>(options.id & 0xFF) << 16 | 0x01);
  r.set(kFlashPresence, 0x0100);
  r.onRead(kFwsm, [this](uint32_t value) { return options.firmwareValid ? value | 1u << 15 : value & ~(1u << 15); });
  r.defineIfNew(kArbitration, {1u << 19});
  if (!r.defined(kShadowRamWrite)) srwr_ = std::make_unique<EepromWords>(machine, r, eewrLayout(kShadowRamWrite), nvm_);

  r.defineIfNew(kUpdateControl, {options.earlierUpdateStuck ? 0u : kDone});
  r.onWrite(kUpdateControl, [this](uint32_t value) { startUpdate(value); });
}

void QebfFlash::startUpdate(uint32_t value) {
  if ((value & kStart) == 0) return;
  if (running_) {
    machine_.violation("qebf flash: an update started while one runs");
    return;
  }
  // Stays set until the timer fires, so a second start in that time is refused.
  running_ = true;
  ++updatesStarted;
  machine_.clock().after(options.authenticationNs, [this] {
    running_ = false;
    uint32_t control = registers_.value(kUpdateControl) & ~(kStart | kBad);
    control |= kDone | (options.badImage ? kBad : 0);
    registers_.set(kUpdateControl, control);
    // Done is set for a bad image as well; a good one also copies word 0x40 over word 0x10.
    if (!options.badImage) nvm_->words[kFirmwareWord] = nvm_->words[kFreeAreaWord];
  });
}

}  // namespace sim
