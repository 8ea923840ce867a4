/*
 * Models PHYs on a management bus: a frame enters through PhyBus, which finds the answering PHY,
 * hands the access over and logs it with its outcome. Within a PHY, a clause-22 access is tried in
 * turn as a page select, a common register, a wake-up page register, a window register and finally
 * plain paged storage. Clause-45 frames and registers 13/14 share the MMD registers and one
 * address pointer per MMD. Link and reset state is computed from the clock at each read, so no
 * events are scheduled. Changes that can drop the link run through changeLink, which latches the
 * loss for register 1.
 */
#include "sim/models/phy.h"

#include <algorithm>

#include "sim/models/hex_text.h"

namespace sim {

namespace {

// Clause-22 registers and bits the PHY itself acts on.
constexpr uint8_t kControl = 0;
constexpr uint8_t kStatus = 1;
constexpr uint8_t kIdHigh = 2;
constexpr uint8_t kIdLow = 3;
constexpr uint8_t kPartnerAbility = 5;
constexpr uint8_t kGigabitStatus = 10;
constexpr uint8_t kMmdControl = 13;
constexpr uint8_t kMmdData = 14;
constexpr uint8_t kPageNumber = 22;
constexpr uint8_t kHighPageNumber = 29;  // kRegister22And29: the page of registers 30 and 31
constexpr uint8_t kPageShifted = 31;
constexpr uint8_t kWakeupAddress = 17;
constexpr uint8_t kWakeupData = 18;
constexpr uint8_t kFirstPagedRegister = 16;

constexpr uint16_t kReset = 0x8000;
constexpr uint16_t kAutonegEnable = 0x1000;
constexpr uint16_t kPowerDown = 0x0800;
constexpr uint16_t kRestartAutoneg = 0x0200;
constexpr uint16_t kLinkStatus = 0x0004;
constexpr uint16_t kAutonegComplete = 0x0020;
constexpr uint16_t kPartnerAcknowledge = 0x4000;
constexpr uint16_t kGigabitAbilities = 0x0300;  // register 9's bits; register 10 shows the partner's two higher
constexpr uint16_t kUpperPages = 768;

// Register 13: the function in bits 14-15, the MMD in bits 0-4.
constexpr uint16_t kMmdFunction = 0xC000;
constexpr uint16_t kMmdAddressFunction = 0x0000;
// The fourth pattern of bits 14-15, 0x4000, needs no constant: it falls through the comparisons as
// a data access that leaves the address where it is.
constexpr uint16_t kMmdPostIncrement = 0x8000;
constexpr uint16_t kMmdPostIncrementWrites = 0xC000;
constexpr uint16_t kMmdDevice = 0x001F;

constexpr uint8_t kPmaMmd = 1;
constexpr uint8_t kAutonegMmd = 7;

}  // namespace

// Sets just the fields in which a kind differs from the PhyOptions defaults, so a caller can still
// adjust the result before building a PHY from it.
PhyOptions phyOptions(PhyKind kind, uint32_t id) {
  PhyOptions options;
  options.id = id;
  switch (kind) {
    case PhyKind::kPlain:
      break;
    case PhyKind::kM88:
      options.pages = PageRule::kRegister22;
      break;
    case PhyKind::kQyga:
      options.pages = PageRule::kRegister31;
      break;
    case PhyKind::kQygc2:
      options.pages = PageRule::kRegister22Or31;
      options.wakeupPage = true;
      break;
    case PhyKind::kChipsetLan:
      options.pages = PageRule::kSplitAt768;
      options.wakeupPage = true;
      options.windows = {{16, 17}};  // EMI and debug registers share the pair
      break;
    case PhyKind::kQypd:
      options.pages = PageRule::kSplitAt768;
      options.wakeupPage = true;
      options.windows = {{16, 17}, {29, 30}};  // EMI, then the debug port
      break;
    case PhyKind::kQygg:
      options.pages = PageRule::kRegister22;
      options.xmdio = true;
      break;
    case PhyKind::kQygf:
      options.pages = PageRule::kRegister22And29;
      break;
    case PhyKind::kClause45:
      // Without clause 22, autonegEnabled() looks at MMD 7's control register and poweredDown() is
      // always false.
      options.clause22 = false;
      options.clause45 = true;
      break;
  }
  return options;
}

// Builds the reset images first and copies them into the live registers, so a fresh PHY holds the
// same register values that a later reset restores. No reset time runs at construction.
Phy::Phy(Machine& machine, uint8_t address, PhyOptions options)
    : machine_(machine), address_(address), options_(std::move(options)) {
  const auto idHigh = static_cast<uint16_t>(options_.id >> 16);
  const auto idLow = static_cast<uint16_t>(options_.id);
  resetRegisters_ = {{{0, kControl}, 0x1140}, {{0, kStatus}, 0x7949}, {{0, kIdHigh}, idHigh},
                     {{0, kIdLow}, idLow},    {{0, 4}, 0x01E1},       {{0, 9}, kGigabitAbilities}};
  // Assigned after the built-in values, so an option for the same key replaces the built-in one;
  // an entry for {0, 1}, for example, overrides status 0x7949.
  for (const auto& [key, value] : options_.registers) resetRegisters_[key] = value;
  resetMmd_ = {{{kPmaMmd, kIdHigh}, idHigh}, {{kPmaMmd, kIdLow}, idLow}, {{kAutonegMmd, kControl}, kAutonegEnable}};
  for (const auto& [key, value] : options_.mmdRegisters) resetMmd_[{key.first, key.second}] = value;
  registers_ = resetRegisters_;
  mmdRegisters_ = resetMmd_;
  for (const PhyWindow& w : options_.windows) windows_.push_back({w, 0, {}});
  // The view at the upper address must not rest on page 0, since the pages below 768 belong to the
  // other address.
  if (options_.pages == PageRule::kSplitAt768) views_[1].page = kUpperPages;
}

std::string Phy::name() const { return "PHY " + std::to_string(address_); }

bool Phy::answersAt(uint8_t address) const {
  if (asleep) return false;
  return address == address_ || (options_.pages == PageRule::kSplitAt768 && address == options_.upperAddress);
}

uint16_t Phy::page(uint8_t address) const { return views_[view(address)].page; }

// A register that was neither given a reset value nor written reads as 0. The lookup uses find so
// that reading adds no entry to the map.
uint16_t Phy::value(uint16_t page, uint16_t reg) const {
  auto it = registers_.find({page, reg});
  return it != registers_.end() ? it->second : 0;
}

uint16_t Phy::mmd(uint8_t device, uint16_t reg) const {
  auto it = mmdRegisters_.find({device, reg});
  return it != mmdRegisters_.end() ? it->second : 0;
}

void Phy::onReadMmd(uint8_t device, uint16_t reg, ReadHook hook) {
  mmdReadHooks_[{device, reg}].push_back(std::move(hook));
}

void Phy::onWriteMmd(uint8_t device, uint16_t reg, WriteHook hook) {
  mmdWriteHooks_[{device, reg}].push_back(std::move(hook));
}

// Hooks run in the order they were registered, each receiving the result of the one before; the
// stored register is not changed by this.
uint16_t Phy::hooked(const std::map<Key, std::vector<ReadHook>>& hooks, Key key, uint16_t value) const {
  auto it = hooks.find(key);
  if (it != hooks.end())
    for (const ReadHook& hook : it->second) value = hook(value);
  return value;
}

void Phy::wrote(const std::map<Key, std::vector<WriteHook>>& hooks, Key key, uint16_t value) const {
  auto it = hooks.find(key);
  if (it != hooks.end())
    for (const WriteHook& hook : it->second) hook(value);
}

uint16_t Phy::load(Key key) { return hooked(readHooks_, key, value(key.first, key.second)); }

// Stores before running the hooks, so a hook that looks at value() sees the new content and one
// that calls set() has the last word.
void Phy::store(Key key, uint16_t value) {
  registers_[key] = value;
  wrote(writeHooks_, key, value);
}

// ---- Pages

bool Phy::selects(size_t view, uint8_t reg) const {
  switch (options_.pages) {
    case PageRule::kNone:
      return false;
    case PageRule::kRegister22:
      return reg == kPageNumber;
    case PageRule::kRegister31:
      return reg == kPageShifted;
    case PageRule::kRegister22Or31:
      return reg == kPageNumber || reg == kPageShifted;
    case PageRule::kSplitAt768:
      // Each address has one select register here. Register 31 at the lower address and register
      // 22 at the upper one are ordinary paged registers.
      return view == 0 ? options_.lowerPageSelect && reg == kPageNumber : reg == kPageShifted;
    case PageRule::kRegister22And29:
      return reg == kPageNumber || reg == kHighPageNumber;
  }
  return false;
}

// Under the usual rules registers 0-15 map to page 0 whatever is selected: with page 2 chosen,
// register 20 is {2, 20} but register 4 stays {0, 4}. With kRegister22And29, register 4 would be
// {2, 4}, and registers 30 and 31 follow select29 instead.
uint16_t Phy::pageOf(size_t view, uint8_t reg) const {
  if (options_.pages != PageRule::kRegister22And29) return reg < kFirstPagedRegister ? 0 : views_[view].page;
  return reg > kHighPageNumber ? views_[view].select29 : views_[view].page;
}

void Phy::select(size_t view, uint8_t reg, uint16_t value) {
  View& v = views_[view];
  // Reached for register 29 only under kRegister22And29, because callers ask selects() first. It
  // leaves the page of registers 0-29 alone.
  if (reg == kHighPageNumber) {
    v.select29 = value;
    return;
  }
  // The raw value is kept for reading the select back, while the page is derived from it. Register
  // 31 drops its low five bits: 0x6020 >> 5 is 769.
  uint16_t page;
  if (reg == kPageNumber) {
    v.select22 = value;
    page = value;
  } else {
    v.select31 = value;
    page = value >> 5;
  }
  if (options_.pages == PageRule::kSplitAt768) {
    const uint8_t address = view == 0 ? address_ : options_.upperAddress;
    if (view == 1 && page == 0) page = kUpperPages;
    // A page on the wrong side of 768 is reported but still becomes the current page, so the
    // accesses that follow act on it.
    if ((view == 0) != (page < kUpperPages))
      machine_.violation(name() + ": page " + std::to_string(page) + " selected at address " + std::to_string(address) +
                         ", which holds the pages " + (view == 0 ? "below 768" : "from 768 on"));
  }
  v.page = page;
}

bool Phy::wakeupAccess(uint8_t reg) {
  if (reg != kWakeupAddress && reg != kWakeupData) {
    machine_.violation(name() + ": register " + std::to_string(reg) +
                       " of the wake-up page, which is reached only through registers 17 and 18");
    return false;
  }
  // The enable bit is taken from the stored register, not through load(), so read hooks on page
  // 769 register 17 do not influence the check.
  if ((value(kPortControlPage, kWakeupAddress) & kWakeupAccessEnable) != 0) return true;
  machine_.violation(name() + ": register " + std::to_string(reg) + " of the wake-up page while wake-up access is off");
  return false;
}

// Windows exist only on page 0 at the PHY's own address; on another page the same register numbers
// are plain storage. If two windows share a register, the earlier one in the options wins.
Phy::Window* Phy::windowAt(size_t view, uint16_t page, uint8_t reg) {
  if (view != 0 || page != 0) return nullptr;
  for (Window& w : windows_)
    if (reg == w.registers.addressRegister || reg == w.registers.dataRegister) return &w;
  return nullptr;
}

// ---- Clause 22

bool Phy::read22(uint8_t address, uint8_t reg, uint16_t& value) {
  if (!options_.clause22) return false;
  const size_t v = view(address);
  // Page selects are tested before the page is worked out, so they stay reachable from every page,
  // including the wake-up page.
  if (selects(v, reg)) {
    value = reg == kPageNumber ? views_[v].select22 : reg == kHighPageNumber ? views_[v].select29 : views_[v].select31;
    if (pageReadBack) value = pageReadBack(value);
    return true;
  }
  const uint16_t page = pageOf(v, reg);
  // The page test matters for kRegister22And29, where registers 0-15 of a nonzero page are plain
  // storage without the live control and status bits.
  if (page == 0 && reg < kFirstPagedRegister) {
    value = readCommon(reg);
    return true;
  }
  if (options_.wakeupPage && page == kWakeupPage) {
    value = 0;
    // A refused access counts as answered and reads 0; the violation is what reports it. Register
    // 18 reads the register whose number was last written to register 17.
    if (wakeupAccess(reg)) value = reg == kWakeupAddress ? wakeupAddress_ : load({kWakeupPage, wakeupAddress_});
    return true;
  }
  if (Window* w = windowAt(v, page, reg)) {
    uint16_t held = w->address;
    if (reg == w->registers.dataRegister) {
      auto it = w->space.find(w->address);
      held = it != w->space.end() ? it->second : 0;
    }
    // Hooks belong to the pair's page-0 register, whatever address the window points at. A read of
    // the address register passes through them too.
    value = hooked(readHooks_, {0, reg}, held);
    return true;
  }
  value = load({page, reg});
  return true;
}

bool Phy::write22(uint8_t address, uint8_t reg, uint16_t value) {
  if (!options_.clause22) return false;
  const size_t v = view(address);
  if (selects(v, reg)) {
    select(v, reg, value);
    return true;
  }
  const uint16_t page = pageOf(v, reg);
  if (page == 0 && reg < kFirstPagedRegister) {
    writeCommon(reg, value);
    return true;
  }
  if (options_.wakeupPage && page == kWakeupPage) {
    // The frame is still acknowledged when the access is refused, but nothing is stored and no
    // write hook runs.
    if (!wakeupAccess(reg)) return true;
    if (reg == kWakeupAddress)
      wakeupAddress_ = value;
    else
      store({kWakeupPage, wakeupAddress_}, value);
    return true;
  }
  if (Window* w = windowAt(v, page, reg)) {
    if (reg == w->registers.addressRegister)
      w->address = value;
    else
      w->space[w->address] = value;
    wrote(writeHooks_, {0, reg}, value);
    return true;
  }
  store({page, reg}, value);
  return true;
}

// Overlays the live bits on a copy of the stored value, so reset, link and partner state is never
// written back. Read hooks come last and can override the overlay.
uint16_t Phy::readCommon(uint8_t reg) {
  uint16_t v = value(0, reg);
  switch (reg) {
    case kControl:
      if (resetting()) v |= kReset;
      break;
    case kStatus:
      v &= ~(kLinkStatus | kAutonegComplete);
      // After a loss the first read shows the link down even if it has already returned; that read
      // drops the latch, so the next one shows the present state.
      if (linkUp() && !linkLost_) v |= kLinkStatus;
      if (autonegComplete()) v |= kAutonegComplete;
      linkLost_ = false;
      break;
    case kPartnerAbility:
      // Partner fields are touched only once autonegComplete() holds, which implies that a partner
      // is present. The default abilities 0x05E1 read as 0x45E1.
      v = autonegComplete() ? partner_->abilities | kPartnerAcknowledge : 0;
      break;
    case kGigabitStatus:
      // The partner's bits 8-9 move to bits 10-11, so 0x0300 appears as 0x0C00.
      v &= ~(kGigabitAbilities << 2);
      if (autonegComplete()) v |= (partner_->gigabit & kGigabitAbilities) << 2;
      break;
    case kMmdData:
      if (options_.xmdio) v = readXmdioData();
      break;
    default:
      break;
  }
  return hooked(readHooks_, {0, reg}, v);
}

void Phy::writeCommon(uint8_t reg, uint16_t value) {
  switch (reg) {
    case kControl:
      writeControl(value);
      break;
    case kStatus:
    case kIdHigh:
    case kIdLow:
    case kPartnerAbility:
    case kGigabitStatus:
      // The write is dropped, yet the hooks below still run with the value that was written.
      break;  // read-only
    case kMmdData:
      if (options_.xmdio)
        writeXmdioData(value);
      else
        registers_[{0, reg}] = value;
      break;
    default:
      registers_[{0, reg}] = value;
      break;
  }
  wrote(writeHooks_, {0, reg}, value);
}

void Phy::writeControl(uint16_t value) {
  if ((value & kReset) != 0) {
    reset();
    // Must follow reset(), which has just put the control register back to its reset value.
    // Writing 0xA100 leaves 0x2100 stored, since the reset and restart bits are not kept.
    if (options_.resetKeepsControl) registers_[{0, kControl}] = value & ~(kReset | kRestartAutoneg);
    return;
  }
  changeLink([&] {
    const uint16_t before = this->value(0, kControl);
    registers_[{0, kControl}] = value & ~kRestartAutoneg;
    // Only a change from off to on restarts negotiation, as does leaving power-down. Rewriting
    // 0x1140 over 0x1140 leaves a running link alone, while 0x1340 restarts it and is stored as
    // 0x1140.
    const bool enabled = (value & kAutonegEnable) != 0 && (before & kAutonegEnable) == 0;
    const bool poweredUp = (value & kPowerDown) == 0 && (before & kPowerDown) != 0;
    if ((value & kRestartAutoneg) != 0 || enabled || poweredUp) restartAutoneg();
  });
}

void Phy::reset() {
  changeLink([&] {
    // Replacing the whole map also forgets registers without a reset value, which then read 0. The
    // MMD registers and the contents of the windows are not touched; the windows just lose their
    // addresses.
    registers_ = resetRegisters_;
    for (View& v : views_) v = View{};
    if (options_.pages == PageRule::kSplitAt768) views_[1].page = kUpperPages;
    for (Window& w : windows_) w.address = 0;
    wakeupAddress_ = 0;
    // Set before restartAutoneg(), which counts from the end of the reset. With resetNs of 1 ms
    // and autonegNs of 2 ms, negotiation completes 3 ms from now.
    resetUntil_ = machine_.clock().now() + options_.resetNs;
    restartAutoneg();
  });
}

// ---- Clause 45 and registers 13/14

uint16_t Phy::readXmdioData() {
  // Register 13 chooses the MMD and what register 14 means. Writing 0x0007 to 13 and 0x003C to 14
  // sets MMD 7's address to 0x3C; writing 0x4007 to 13 then makes register 14 access that
  // register.
  const uint16_t control = value(0, kMmdControl);
  const uint8_t device = control & kMmdDevice;
  // A reference into the map, so the increment below persists for the next access. An MMD
  // addressed for the first time starts at 0.
  uint16_t& address = mmdAddress_[device];
  if ((control & kMmdFunction) == kMmdAddressFunction) return address;
  const uint16_t v = loadMmd(device, address);
  if ((control & kMmdFunction) == kMmdPostIncrement) ++address;
  return v;
}

void Phy::writeXmdioData(uint16_t value) {
  const uint16_t control = this->value(0, kMmdControl);
  const uint8_t device = control & kMmdDevice;
  uint16_t& address = mmdAddress_[device];
  const uint16_t function = control & kMmdFunction;
  if (function == kMmdAddressFunction) {
    address = value;
    return;
  }
  storeMmd(device, address, value);
  // Both increment functions step after a write, whereas a read steps only for 0x8000. The 16-bit
  // address wraps from 0xFFFF to 0.
  if (function == kMmdPostIncrement || function == kMmdPostIncrementWrites) ++address;
}

uint16_t Phy::read45(uint8_t device) { return loadMmd(device, mmdAddress_[device]); }

void Phy::write45(uint8_t device, uint16_t value) { storeMmd(device, mmdAddress_[device], value); }

uint16_t Phy::loadMmd(uint8_t device, uint16_t reg) {
  uint16_t v = mmd(device, reg);
  if (reg == kControl && machine_.clock().now() < mmdResetUntil_[device]) v |= kReset;
  // The link bits of MMDs 1 and 7 show the present state. Unlike register 1 in readCommon, they
  // neither show nor clear the latched loss.
  if (reg == kStatus && (device == kPmaMmd || device == kAutonegMmd)) {
    v &= ~(kLinkStatus | kAutonegComplete);
    if (linkUp()) v |= kLinkStatus;
    if (device == kAutonegMmd && autonegComplete()) v |= kAutonegComplete;
  }
  return hooked(mmdReadHooks_, {device, reg}, v);
}

void Phy::storeMmd(uint8_t device, uint16_t reg, uint16_t value) {
  if (reg == kControl && (value & kReset) != 0) {
    // The MMD's entries are erased before its reset values are copied in; otherwise registers
    // without a reset value would keep what was written. Other MMDs are unaffected.
    for (auto it = mmdRegisters_.begin(); it != mmdRegisters_.end();)
      it = it->first.first == device ? mmdRegisters_.erase(it) : std::next(it);
    for (const auto& [key, reset] : resetMmd_)
      if (key.first == device) mmdRegisters_[key] = reset;
    mmdResetUntil_[device] = machine_.clock().now() + options_.resetNs;
  } else if (device == kAutonegMmd && reg == kControl) {
    // MMD 7's control register restarts negotiation on the restart bit or on enabling, and like
    // register 0 it does not keep the restart bit.
    changeLink([&] {
      const uint16_t before = mmd(device, reg);
      mmdRegisters_[{device, reg}] = value & ~kRestartAutoneg;
      const bool enabled = (value & kAutonegEnable) != 0 && (before & kAutonegEnable) == 0;
      if ((value & kRestartAutoneg) != 0 || enabled) restartAutoneg();
    });
  } else {
    mmdRegisters_[{device, reg}] = value;
  }
  wrote(mmdWriteHooks_, {device, reg}, value);
}

// ---- Link

bool Phy::autonegEnabled() const {
  return ((options_.clause22 ? value(0, kControl) : mmd(kAutonegMmd, kControl)) & kAutonegEnable) != 0;
}

bool Phy::poweredDown() const { return options_.clause22 && (value(0, kControl) & kPowerDown) != 0; }

bool Phy::resetting() const { return machine_.clock().now() < resetUntil_; }

// Negotiation cannot start while a clause-22 reset is running, so the later of now and the reset's
// end is the starting point.
void Phy::restartAutoneg() {
  autonegDoneAt_ = std::max(machine_.clock().now(), resetUntil_) + options_.autonegNs;
}

// Evaluated against the clock on each call, so the link comes up simply by time passing. With
// auto-negotiation off, a partner is enough once the PHY is powered and out of reset.
bool Phy::linkUp() const {
  if (!partner_ || poweredDown() || resetting()) return false;
  return !autonegEnabled() || machine_.clock().now() >= autonegDoneAt_;
}

bool Phy::autonegComplete() const { return autonegEnabled() && linkUp(); }

// Compares the link before and after the change, so a restart that completes at once (autonegNs of
// 0) latches nothing, while one that takes time records a loss. Nested use inside the change is
// not needed because the outer comparison covers it.
void Phy::changeLink(const std::function<void()>& change) {
  const bool was = linkUp();
  change();
  if (was && !linkUp()) linkLost_ = true;
}

// Also replaces a partner already plugged in, restarting negotiation with the new one. An earlier
// loss stays latched until register 1 is read.
void Phy::connect(LinkPartner partner) {
  changeLink([&] {
    partner_ = partner;
    restartAutoneg();
  });
}

void Phy::disconnect() {
  changeLink([&] { partner_.reset(); });
}

// ---- The bus

std::string MdioAccess::text() const {
  // Indexed by MdioAccess::Kind, so the order must match the enumerators.
  static constexpr const char* kNames[] = {"r", "w", "a", "r45", "w45"};
  std::string out = std::string(kNames[kind]) + " " + std::to_string(phy) + "." + std::to_string(reg) + " = " +
                    hexText(value);
  if (!answered) out += " (no PHY)";
  return out;
}

Phy& PhyBus::add(uint8_t address, PhyOptions options) {
  // Held by pointer so that the reference returned here stays valid when the vector grows.
  phys_.push_back(std::make_unique<Phy>(machine_, address, std::move(options)));
  return *phys_.back();
}

// If two PHYs answer at one address, the one added first gets the frame.
Phy* PhyBus::at(uint8_t address) const {
  for (const auto& phy : phys_)
    if (phy->answersAt(address)) return phy.get();
  return nullptr;
}

Phy* PhyBus::clause45At(uint8_t port) const {
  for (const auto& phy : phys_)
    if (phy->address() == port && phy->clause45()) return phy.get();
  return nullptr;
}

bool PhyBus::logged(MdioAccess::Kind kind, uint8_t phy, uint8_t reg, uint16_t value, bool answered) {
  accesses.push_back({kind, phy, reg, value, answered});
  return answered;
}

bool PhyBus::read22(uint8_t phy, uint8_t reg, uint16_t& value) {
  Phy* p = at(phy);
  const bool answered = p != nullptr && p->read22(phy, reg, value);
  // An unanswered read gives all ones, as an undriven management bus does, and the log records
  // that value.
  if (!answered) value = 0xFFFF;
  return logged(MdioAccess::kRead22, phy, reg, value, answered);
}

bool PhyBus::write22(uint8_t phy, uint8_t reg, uint16_t value) {
  Phy* p = at(phy);
  // The PHY handles the write before the entry is logged, so accesses a write hook makes on this
  // bus appear ahead of it.
  return logged(MdioAccess::kWrite22, phy, reg, value, p != nullptr && p->write22(phy, reg, value));
}

bool PhyBus::address45(uint8_t port, uint8_t device, uint16_t address) {
  Phy* p = clause45At(port);
  if (p != nullptr) p->address45(device, address);
  return logged(MdioAccess::kAddress45, port, device, address, p != nullptr);
}

bool PhyBus::read45(uint8_t port, uint8_t device, uint16_t& value) {
  Phy* p = clause45At(port);
  value = p != nullptr ? p->read45(device) : 0xFFFF;
  return logged(MdioAccess::kRead45, port, device, value, p != nullptr);
}

bool PhyBus::write45(uint8_t port, uint8_t device, uint16_t value) {
  Phy* p = clause45At(port);
  if (p != nullptr) p->write45(device, value);
  return logged(MdioAccess::kWrite45, port, device, value, p != nullptr);
}

std::vector<std::string> PhyBus::accessTexts(size_t from) const {
  std::vector<std::string> out;
  for (size_t i = from; i < accesses.size(); ++i) out.push_back(accesses[i].text());
  return out;
}

// ---- Over the two-wire bus

bool PhyOverI2c::read(uint8_t offset, std::span<uint8_t> bytes) {
  // Each pair of bytes is one register, counting up from the offset: offset 2 with four bytes
  // reads registers 2 and 3. An odd length ends with a register's high byte alone, though the
  // whole register is read, with its side effects.
  for (size_t i = 0; i < bytes.size(); i += 2) {
    const size_t reg = offset + i / 2;
    uint16_t value = 0;
    if (reg > 31 || !phy_.read22(phy_.address(), static_cast<uint8_t>(reg), value)) return false;
    bytes[i] = static_cast<uint8_t>(value >> 8);
    if (i + 1 < bytes.size()) bytes[i + 1] = static_cast<uint8_t>(value);
  }
  return true;
}

bool PhyOverI2c::write(uint8_t offset, std::span<const uint8_t> bytes) {
  if (bytes.size() % 2 != 0) return false;  // half a register
  for (size_t i = 0; i < bytes.size(); i += 2) {
    const size_t reg = offset + i / 2;
    const auto value = static_cast<uint16_t>(bytes[i] << 8 | bytes[i + 1]);
    // Running past register 31 fails the transfer only when that register is reached; the
    // registers before it have already been written.
    if (reg > 31 || !phy_.write22(phy_.address(), static_cast<uint8_t>(reg), value)) return false;
  }
  return true;
}

}  // namespace sim
