/*
 * Builds the register file of an older gigabit MAC from its type number and options, then keeps it
 * current with hooks. The constructor picks the EEPROM part, the EECD bits and the quirks of the
 * type; afterwards link and signal bits are computed at read time from the fibre partner, the PHY
 * and the control registers, so a partner changed between two reads shows in the second. A device
 * reset, which the constructor also runs once, loads the receive address from the word store
 * shared with the EEPROM pins.
 */
#include "sim/models/gxn_legacy.h"

#include "oxl/adapters/module0/gxn/gxn_osdep.h"

namespace sim {

namespace {

constexpr unsigned kQapc = 1;
constexpr unsigned kQapd = 2;
constexpr unsigned kQape = 3;
constexpr unsigned kQapa = 4;
constexpr unsigned kQapfRev3 = 6;
constexpr unsigned kQapgRev3 = 8;
constexpr unsigned kQapb = 9;

constexpr uint32_t kCtrlAlias = 0x00004;
constexpr uint32_t kCtrlSetLinkUp = 1u << 6;
constexpr uint32_t kCtrlSignalDetect = 1u << 19;
constexpr uint32_t kCtrlDeviceReset = 1u << 26;
constexpr uint32_t kCtrlPhyReset = 1u << 31;
constexpr uint32_t kCtrlExtPhyResetPin = 1u << 4;
constexpr uint32_t kCtrlExtPhyResetDirection = 1u << 8;
constexpr uint32_t kCtrlExtReload = 1u << 13;
constexpr uint32_t kStatusLinkBits = 0x000000C3;
constexpr uint32_t kStatusPcix = 1u << 13;
constexpr uint32_t kTxcw = 0x00178;
constexpr uint32_t kTxcwAutoneg = 0x80000000;
constexpr uint32_t kRxcwConfigWords = 1u << 29;
constexpr uint32_t kRxcwSynced = 1u << 30;
constexpr uint32_t kEecdLargeMicrowire = 1u << 9;  // types 4-8
constexpr uint32_t kEecdWide = 1u << 10;           // types 9-12
constexpr uint32_t kEecdSpi = 1u << 13;            // types 9-12
constexpr uint32_t kEecdPresent = 1u << 8;
constexpr uint32_t kMta = 0x05200;
constexpr uint32_t kRctl = 0x00100;
constexpr uint32_t kRctlTransceiverLoop = 0xC0;
constexpr uint32_t kReceiveAddresses = 0x05400;

}  // namespace

// The fibre member is copied from the argument before options is moved from; it is declared ahead
// of options_, so it is also initialised first.
GxnLegacy::GxnLegacy(Machine& machine, NicRegisters& registers, GxnLegacyOptions options, Phy* phy, PhyBus* bus)
    : fibre(options.fibre), registers_(registers), options_(std::move(options)), phy_(phy) {
  NicRegisters& r = registers_;
  const unsigned type = options_.type;
  const bool spi = options_.pins == GxnEepromPins::kSpi;
  const unsigned addressBits = spi ? options_.spiAddressBits : options_.microwireAddressBits;
  // Microwire parts hold two to the power of the address width, so 6 bits give 64 words; SPI parts
  // hold 32768 words with 16-bit addresses and 256 otherwise.
  const uint32_t words = spi ? (addressBits == 16 ? 32768u : 256u) : 1u << addressBits;
  store_ = std::make_shared<EepromStore>(machine, words, kSerialEepromWriteNs);
  for (size_t i = 0; i < options_.nvm.size() && i < store_->words.size(); ++i) store_->words[i] = options_.nvm[i];

  // Filters, counters and the registers the families name.
  r.defineArray(at(kMta), 128);
  for (uint32_t i = 0; i < 32; ++i) r.defineIfNew(at(kReceiveAddresses) + 4 * i);
  r.defineArray(at(kVfta), 128);
  RegisterTraits counter;
  counter.clearOnRead = 0xFFFFFFFF;
  // The block holds 0x13C / 4 + 1 = 80 counters, the last at 0x0413C.
  r.defineArray(0x04000, 0x13C / 4 + 1, counter);
  r.defineIfNew(0x000C0, counter);
  for (uint32_t offset : {0x00028u, 0x0002Cu, 0x00030u, 0x00038u, 0x000C8u, 0x00170u, 0x00178u, 0x00E00u,
                          at(0x02160), at(0x02168), 0x03828u, 0x03410u, 0x03418u, 0x03420u, 0x03428u})
    r.defineIfNew(offset);
  r.defineIfNew(kRxcw, {0, 0xFFFFFFFF});
  r.onRead(kRxcw, [this](uint32_t) {
    if (!fibre || !fibre->signal) return 0u;
    return kRxcwSynced | (fibre->configWords ? kRxcwConfigWords : 0u);
  });

  // EECD: the pins, the grant from type 4 on, and the size bits.
  RegisterTraits eecd;
  const bool grant = type >= kQapa;
  if (grant) {
    eecd.request = 0x40;
    eecd.grant = 0x80;
    eecd.guarded = 0x07;
  }
  eecd.readOnly = kEecdPresent | kEecdLargeMicrowire | kEecdWide | kEecdSpi;
  eecd.reset = kEecdPresent;
  // The size bits are part of the reset value: type 5 with 8 address bits starts at 0x100 | 0x200
  // = 0x300, and type 9 with a 16-bit SPI part at 0x100 | 0x2000 | 0x400 = 0x2500.
  if (type >= kQapa && type < kQapb && addressBits == 8) eecd.reset |= kEecdLargeMicrowire;
  if (type >= kQapb) {
    if (spi) eecd.reset |= kEecdSpi;
    if ((spi && addressBits == 16) || (!spi && addressBits == 8)) eecd.reset |= kEecdWide;
  }
  r.define(kEecd, eecd);
  const SerialPins pins{kEecd, 0x1, 0x2, kEecd, 0x4, 0x8, grant ? 0x80u : 0u};
  if (spi)
    spi_ = std::make_unique<SpiEeprom>(machine, r, pins, SpiEepromPart{addressBits, addressBits == 16 ? 32u : 8u, true},
                                       store_);
  else
    microwire_ = std::make_unique<MicrowireEeprom>(machine, r, pins, MicrowirePart{addressBits, true, options_.widthTrials}, store_);

  // Resets, the PHY's reset lines and the EEPROM reload.
  r.resetBy(kCtrl, kCtrlDeviceReset, kMicrosecond);
  if (type == kQapfRev3 || type == kQapgRev3) {
    r.define(kCtrlAlias);
    r.resetBy(kCtrlAlias, kCtrlDeviceReset, kMicrosecond);
  }
  r.onReset([this] { deviceReset(); });
  // The PHY reset line acts on its rising edge.
  r.onWrite(kCtrl, [this](uint32_t value) {
    const bool asserted = (value & kCtrlPhyReset) != 0;
    // A write that keeps the bit set resets nothing again; the line has to be written low, or the
    // device reset, before the next edge counts.
    if (asserted && !phyResetLine_) resetPhy();
    phyResetLine_ = asserted;
  });
  r.onWrite(kCtrlExt, [this](uint32_t value) {
    if (value & kCtrlExtReload) {
      ++nvmReloads;
      registers_.set(kCtrlExt, value & ~kCtrlExtReload);
    }
    // This pin is judged by level, so two writes with the direction bit set and the pin low reset
    // the PHY twice.
    if ((value & kCtrlExtPhyResetDirection) && !(value & kCtrlExtPhyResetPin)) resetPhy();
  });
  if (fibre) {
    const bool lowOnSignal = type == kQapd || type == kQape;
    r.onRead(kCtrl, [this, lowOnSignal](uint32_t stored) {
      const bool signal = fibre && fibre->signal;
      // Types 2 and 3 invert the bit: with a signal present both sides are true and bit 19 reads
      // clear, and without one it reads set.
      return signal != lowOnSignal ? stored | kCtrlSignalDetect : stored & ~kCtrlSignalDetect;
    });
  }
  r.onRead(kStatus, [this](uint32_t stored) { return status(stored); });

  // The management pins of the type without MDIC.
  if (type == kQapd && bus != nullptr)
    mdio_ = std::make_unique<MdioPinFrames>(machine, r, MdioPins{kCtrl, 1u << 20, 1u << 21, 1u << 24, 1u << 25}, *bus);

  // An odd VLAN entry's write lands on the entry below too.
  if (type == kQape)
    for (uint32_t entry = 1; entry < 128; entry += 2)
      r.onWrite(kVfta + 4 * entry, [this, entry](uint32_t value) { registers_.set(kVfta + 4 * (entry - 1), value); });
  deviceReset();
}

uint32_t GxnLegacy::at(uint32_t offset) const {
  return options_.type == kQapc ? gxn_qapc_register(offset) : offset;
}

void GxnLegacy::resetPhy() {
  ++phyResets;
  if (phy_) phy_->reset();
}

void GxnLegacy::deviceReset() {
  phyResetLine_ = false;
  const std::vector<uint16_t>& w = store_->words;
  if (w.size() < 3) return;
  // The lower word goes into the lower half: 0x1100, 0x3322 and 0x5544 give 0x33221100 and, with
  // bit 31 added, 0x80005544.
  registers_.set(at(kReceiveAddresses), w[0] | w[1] << 16);
  registers_.set(at(kReceiveAddresses) + 4, w[2] | 0x80000000u);
}

bool GxnLegacy::fibreLink() const {
  // The transceiver loop feeds the receiver from the device's own transmitter.
  if ((registers_.value(kRctl) & kRctlTransceiverLoop) == kRctlTransceiverLoop) return true;
  if (!fibre || !fibre->signal) return false;
  const bool negotiating = (registers_.value(kTxcw) & kTxcwAutoneg) != 0;
  const bool forced = (registers_.value(kCtrl) & kCtrlSetLinkUp) != 0;
  // A partner that sends no configuration words cannot complete autonegotiation, so only the
  // forced link bit brings the link up; one that sends them is met by either setting.
  return fibre->configWords ? (negotiating || forced) : forced;
}

uint32_t GxnLegacy::status(uint32_t stored) const {
  uint32_t value = options_.pcix ? stored | kStatusPcix : stored & ~kStatusPcix;
  if (fibre) {
    // Bit 6 is cleared with the others and not set again, since 0x83 holds only bits 0, 1 and 7.
    value &= ~kStatusLinkBits;
    return fibreLink() ? value | 0x83 : value;
  }
  return phy_ ? gxnCopperLinkStatus(*phy_, value) : value;
}

}  // namespace sim
