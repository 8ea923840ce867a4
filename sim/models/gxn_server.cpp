#include "sim/models/gxn_server.h"

#include <cstdio>

namespace sim {

namespace {

constexpr uint32_t kCtrlMasterDisable = 1u << 2;
constexpr uint32_t kCtrlDeviceReset = 1u << 26;
constexpr uint32_t kCtrlGlobalReset = 1u << 29;
constexpr uint32_t kCtrlPhyReset = 1u << 31;
constexpr uint32_t kCtrlExtReload = 1u << 13;
constexpr uint32_t kStatusMasterEnabled = 1u << 19;
constexpr uint32_t kStatusLinkBits = 0x000000C3;  // full duplex, link, 100, 1000
constexpr uint32_t kEecdAutoReadDone = 1u << 9;
constexpr uint32_t kEecdPresent = 1u << 8;
constexpr uint32_t kEecdWide = 1u << 10;
constexpr uint32_t kEecdErrors = 0x00038000;  // bits 15-17
constexpr uint32_t kEecdErrorClear = 1u << 18;
constexpr uint32_t kReady = 0x80000000;

// EECD's size field: words = 1 << (field + 6).
uint32_t sizeField(uint32_t words) {
  uint32_t field = 0;
  while ((1u << (field + 6)) < words && field < 15) ++field;
  return field;
}

}  // namespace

uint32_t gxnCopperLinkStatus(const Phy& phy, uint32_t value) {
  value &= ~kStatusLinkBits;
  if (!phy.linkUp()) return value;
  const LinkPartner partner = phy.partner().value_or(LinkPartner{});
  const uint16_t adv = phy.value(0, 4);
  const uint16_t gig = phy.value(0, 9);
  const uint16_t control = phy.value(0, 0);
  value |= 0x2;
  if (!(control & 0x1000)) {  // forced
    if (control & 0x0100) value |= 0x1;
    if (control & 0x0040) value |= 0x80;
    else if (control & 0x2000) value |= 0x40;
    return value;
  }
  if ((gig & 0x0200) && (partner.gigabit & 0x0200)) return value | 0x80 | 0x1;
  const uint16_t common = adv & partner.abilities;
  if (common & 0x0100) return value | 0x40 | 0x1;
  if (common & 0x0080) return value | 0x40;
  if (common & 0x0040) return value | 0x1;
  return value;
}

GxnServer::GxnServer(Machine& machine, NicRegisters& registers, GxnServerOptions options, Phy* phy,
                     SoftwareSemaphore* swsm)
    : serdes(options.serdes), machine_(machine), registers_(registers), options_(std::move(options)), phy_(phy) {
  NicRegisters& r = registers_;
  store_ = options_.store ? options_.store
                          : std::make_shared<EepromStore>(machine, options_.eepromWords, kSerialEepromWriteNs);
  if (!options_.store)
    for (size_t i = 0; i < options_.nvm.size() && i < store_->words.size(); ++i) store_->words[i] = options_.nvm[i];

  // Filters, counters and the plain registers of the family.
  r.defineArray(0x05200, 128);          // multicast table
  if (!r.defined(0x05400)) r.defineArray(0x05400, 32);  // receive addresses 0-15
  r.defineArray(0x054E0, 32);           // receive addresses 16-31
  r.defineArray(0x05600, 128);          // VLAN filter table
  r.defineArray(0x0A000, 128);          // unicast table
  RegisterTraits counter;
  counter.clearOnRead = 0xFFFFFFFF;
  r.defineArray(0x04000, 0x13C / 4 + 1, counter);  // 0x04000-0x0413C
  r.define(0x04228, counter);
  r.define(0x000C0, counter);  // interrupt cause
  for (uint32_t offset : {0x00028u, 0x0002Cu, 0x00030u, 0x00100u, 0x00170u, 0x00178u, 0x00180u, 0x00400u, 0x00404u,
                          0x00458u, 0x00E00u, 0x00E14u, 0x02160u, 0x02168u, 0x04200u, 0x04218u, 0x05B00u, 0x05B30u})
    r.defineIfNew(offset);
  for (uint32_t queue = 0; queue < 4; ++queue) r.defineIfNew(0x02828 + 0x100 * queue);
  // The thermal sensor's status and thresholds, EEE, the VMDq switch
  // controls, the LED multiplexer, the chip identity fuses, the IPsec SA
  // usage and the ECC switch (0 unless a test writes them).
  for (uint32_t offset : {0x08100u, 0x08104u, 0x08108u, 0x0810Cu, 0x08110u, 0x00E30u, 0x00E34u, 0x00E38u, 0x0581Cu,
                          0x03500u, 0x05ACCu, 0x08130u, 0x05B7Cu, 0x05B80u, 0x0B408u, 0x0100Cu})
    r.defineIfNew(offset);
  // The offloads' tables: RSS redirection and key, the 5-tuple and
  // Ethernet-type filters, and the CM tag's receive and Ethernet-type words.
  for (uint32_t offset = 0x05C00; offset <= 0x05CA4; offset += 4) r.defineIfNew(offset);
  for (uint32_t n = 0; n < 8; ++n)
    for (uint32_t base : {0x059E0u, 0x05A80u, 0x05AA0u, 0x05CB0u}) r.defineIfNew(base + 4 * n);
  r.defineIfNew(0x035A4);
  r.defineIfNew(0x0B200);
  r.defineIfNew(0x05004);
  r.defineIfNew(0x05008);
  r.defineIfNew(0x0421C);
  r.onRead(0x0421C, [this](uint32_t) { return serdes ? serdes->abilities : 0u; });
  r.defineIfNew(0x0420C, {0, 0xFFFFFFFF});
  r.onRead(0x0420C, [this](uint32_t) { return pcsStatus(); });
  r.defineIfNew(0x05B54, {options_.fwsm});
  // The flash-less family's flash identity register: no flash.
  if (options_.type >= 30) r.defineIfNew(0x12068, {0xFFFFFFFF, 0xFFFFFFFF});
  r.defineIfNew(0x00E04, {options_.mdicnfg});
  r.defineIfNew(0x01010, {0x003C0000, 0xFFFFFFFF});  // configuration done for every function
  r.defineIfNew(0x00018);
  r.resetTo(0x00018, options_.linkMode << 22);
  r.set(0x00018, options_.linkMode << 22);

  // The 8-bit control registers: ready at once, every write logged.
  std::vector<uint32_t> controls = {0x05B44, 0x05B48, 0x05B4C};
  if (options_.type <= 28) controls.push_back(0x00024);
  for (uint32_t offset : controls) {
    r.defineIfNew(offset, {kReady, kReady});
    r.onWrite(offset, [this, offset](uint32_t value) {
      char text[32];
      std::snprintf(text, sizeof text, "0x%05x %02x %02x", offset, (value >> 8) & 0xFF, value & 0xFF);
      controlWrites.push_back(text);
    });
  }

  // SW_FW_SYNC keeps its claims across a device reset.
  RegisterTraits sticky;
  sticky.sticky = true;
  r.defineIfNew(0x05B5C, sticky);
  if (options_.ownSwFwSync) swFwSync_ = std::make_unique<SwFwSync>(machine, r, kGigabitSwFwSync, swsm);

  // EECD: the request/grant handshake, presence, width, size and auto-read.
  RegisterTraits eecd;
  eecd.request = 0x40;
  eecd.grant = 0x80;
  eecd.guarded = 0x07;  // the lines the product drives; data out is the part's
  eecd.readOnly = kEecdAutoReadDone | kEecdPresent | kEecdWide | 0x7800;
  eecd.reset = (options_.eepromPresent ? kEecdPresent : 0) | (options_.eecdAddressBits.value_or(options_.spiAddressBits) == 16 ? kEecdWide : 0) |
               sizeField(options_.eepromWords) << 11;
  r.define(kEecd, eecd);
  r.onRead(kEecd, [this](uint32_t stored) {
    const bool done = !options_.autoReadNever && machine_.clock().now() >= autoReadAt_;
    return done ? stored | kEecdAutoReadDone : stored & ~kEecdAutoReadDone;
  });
  // Below the server family bits 15-16 tell the flash in use, not errors.
  if (options_.type >= 25) {
    r.onWrite(kEecd, [this](uint32_t value) {
      // Written back, the error bits (or bit 18) clear them.
      if (value & (kEecdErrors | kEecdErrorClear))
        registers_.set(kEecd, registers_.value(kEecd) & ~(kEecdErrors | kEecdErrorClear));
    });
  }
  EepromLayout eerd = eerdLayout(kEerd);
  if (options_.eerdNeverDone) eerd.doneAfterReads = RegisterTraits::kNever;
  eerd_ = std::make_unique<EepromWords>(machine, r, eerd, store_);
  const SerialPins pins{kEecd, 0x1, 0x2, kEecd, 0x4, 0x8, 0x80};
  if (options_.pins == GxnEepromPins::kSpi)
    spi_ = std::make_unique<SpiEeprom>(machine, r, pins,
                                       SpiEepromPart{options_.spiAddressBits, options_.spiPageBytes, true}, store_);
  else
    microwire_ = std::make_unique<MicrowireEeprom>(machine, r, pins, MicrowirePart{options_.microwireAddressBits, true},
                                                   store_);

  // Resets and bus mastering through device control.
  r.resetBy(kCtrl, kCtrlDeviceReset | kCtrlGlobalReset, 1 * kMicrosecond);
  r.onReset([this] { deviceReset(); });
  r.onWrite(kCtrl, [this](uint32_t value) {
    if (value & kCtrlPhyReset) {
      ++phyResets;
      if (phy_) phy_->reset();
    }
  });
  r.onRead(kStatus, [this](uint32_t stored) { return status(stored); });
  r.onWrite(kCtrlExt, [this](uint32_t value) {
    if (value & kCtrlExtReload) {
      ++nvmReloads;
      registers_.set(kCtrlExt, value & ~kCtrlExtReload);
    }
  });
  deviceReset();
  autoReadAt_ = 0;  // loaded at power-on
}

void GxnServer::deviceReset() {
  autoReadAt_ = machine_.clock().now() + options_.autoReadNs;
  const std::vector<uint16_t>& w = store_->words;
  if (w.size() < 3) return;
  registers_.set(0x05400, w[0] | w[1] << 16);
  registers_.set(0x05404, w[2] | 0x80000000u);
}

uint32_t GxnServer::status(uint32_t stored) const {
  uint32_t value = stored;
  if (registers_.value(kCtrl) & kCtrlMasterDisable) value &= ~kStatusMasterEnabled;
  if (!options_.followLink) return value;
  if (!phy_ || (registers_.value(kCtrlExt) >> 22 & 0x3) == 0x3 || (registers_.value(kCtrlExt) >> 22 & 0x3) == 0x1) {
    if (!serdes) return value;
    value &= ~kStatusLinkBits;
    if (serdes->link) value |= 0x2 | (serdes->fullDuplex ? 0x1 : 0) | (serdes->speed == 1000 ? 0x80 : 0);
    return value;
  }
  return gxnCopperLinkStatus(*phy_, value);
}

uint32_t GxnServer::pcsStatus() const {
  if (!serdes || !serdes->link) return 0;
  uint32_t value = 0x1;
  if (serdes->speed == 1000) value |= 0x4;
  else if (serdes->speed == 100) value |= 0x2;
  if (serdes->fullDuplex) value |= 0x8;
  if (serdes->autonegComplete) value |= 0x10000;
  return value;
}

}  // namespace sim
