/*
 * Decides whether sent frames come back, by hooking three places: writes of the analog control
 * register, the PHYs' external-loopback register, and the rings' loopback callback. The first two
 * hooks keep the paged analog bank and the PHY state up to date. The rings' callback then asks
 * looped(), which works out the answer from current register values at each call, so no separate
 * on/off flag can go stale.
 */
#include "sim/models/zorbe_loopback.h"

#include <memory>

namespace sim {

namespace {

constexpr uint32_t kAnalogRead = 0x10000;
constexpr uint8_t kPageSelect = 1;
constexpr uint16_t kPcsLoopback = 1u << 14;
constexpr uint16_t kExternalLoopback = 0x8000;
constexpr uint16_t kExternalRegister = 0xE400;
constexpr uint16_t kStateRegister = 0xC810;
constexpr uint16_t kStateMask = 0x1Fu << 9;
constexpr uint16_t kStateAutoneg = 2u << 9;
constexpr uint16_t kStateExternal = 4u << 9;

void setState(Phy& phy, uint16_t state) {
  phy.setMmd(7, kStateRegister, static_cast<uint16_t>((phy.mmd(7, kStateRegister) & ~kStateMask) | state));
}

}  // namespace

ZorbeLoopbacks::ZorbeLoopbacks(Machine& machine, ZorbeModel& model, DmaRings& rings)
    : machine_(machine), model_(model) {
  NicRegisters& r = model.registers;
  for (uint32_t offset : {kZorbeLineLoopback, kZorbeMmngc})
    r.defineIfNew(offset);
  // After the bank's own hook: a read gives the selected page's register.
  r.onWrite(kZorbeCoreCtl, [this, &r](uint32_t value) {
    // The cast drops the read bit 16: 0x18600 is a read of register 0x86, and the page's byte
    // replaces the low eight bits.
    const uint8_t reg = static_cast<uint8_t>(value >> 8);
    if (value & kAnalogRead) {
      r.set(kZorbeCoreCtl, (value & ~0xFFu) | pages_[page_][reg]);
      return;
    }
    // The page changes before the store, so the page-select value itself lands in the newly
    // selected page.
    if (reg == kPageSelect) page_ = static_cast<uint8_t>(value & 0xF);
    pages_[page_][reg] = static_cast<uint8_t>(value);
  });
  model.phyAdded = [this](Phy& phy) { watch(phy); };
  // The earlier callback is kept and asked first; it may be empty, so it is tested before the
  // call.
  auto macLoopback = rings.loopback;
  rings.loopback = [this, macLoopback] { return (macLoopback && macLoopback()) || looped(); };
}

void ZorbeLoopbacks::watch(Phy& phy) {
  phy.onWriteMmd(1, kExternalRegister, [this, &phy](uint16_t value) {
    if (value & kExternalLoopback) {
      setState(phy, kStateExternal);
      return;
    }
    setState(phy, 0);
    // The bit is checked again when the time is up, so a loopback switched on meanwhile keeps its
    // state 4 and is not moved to autonegotiation.
    machine_.clock().after(autonegNs, [&phy] {
      if ((phy.mmd(1, kExternalRegister) & kExternalLoopback) == 0) setState(phy, kStateAutoneg);
    });
  });
}

bool ZorbeLoopbacks::transceiverLooped() const {
  switch (model_.options().mac) {
    case ZorbeMac::Qxa:
      // Qxa reads the model's own unpaged bank, while Qxb needs two bits from page 4 of the bank
      // kept here.
      return (model_.analog[0x24] & 0x01) != 0;
    case ZorbeMac::Qxb:
      return (pages_[4][0x86] & 0x02) != 0 && (pages_[4][0x00] & 0x01) != 0;
    default:
      return false;
  }
}

bool ZorbeLoopbacks::looped() const {
  if (transceiverLooped()) return true;
  for (uint8_t address = 0; address < 32; ++address) {
    const Phy* phy = model_.phys->at(address);
    if (phy == nullptr) continue;
    if (phy->mmd(3, 0) & kPcsLoopback) return true;
    // The PCS bit is enough by itself, but the external loopback counts only while the state field
    // also reads 4.
    if ((phy->mmd(1, kExternalRegister) & kExternalLoopback) != 0 &&
        (phy->mmd(7, kStateRegister) & kStateMask) == kStateExternal)
      return true;
  }
  return false;
}

ZorbeLoopbacks& addZorbeLoopbacks(Machine& machine, ZorbeModel& model, DmaRings& rings) {
  return machine.own(std::make_shared<ZorbeLoopbacks>(machine, model, rings));
}

}  // namespace sim
