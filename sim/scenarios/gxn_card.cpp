// The first PCIe family and the dual-port server LAN on the server profile:
// the registers their set-up touches, the size-word firmware, the on-board
// flash, the scripted SerDes partner, and two-port cards.
#include <memory>

#include "sim/scenarios/gxn.h"

namespace sim {

namespace {

// Registers the family's reset and initialisation touch beyond the profile.
constexpr uint32_t kPcieRegisters[] = {
    0x01100,                      // bit 0 set at initialisation (Qoma)
    0x03828, 0x03928,             // transmit descriptor control, queues 0 and 1
    0x03840, 0x03940,             // transmit arbitration, queues 0 and 1
    0x05B64,                      // bit 0 set at initialisation (Qomd, Qome)
    0x05F04, 0x00410,             // the dual-port server LAN's extras
};
constexpr unsigned kQoma = 13, kQomb = 14, kQomc = 15, kQome = 17;

}  // namespace

void addGxnPcieParts(Machine& m, NicRegisters& r, const GxnOptions& g, unsigned type, GxnDevice& d) {
  for (uint32_t offset : kPcieRegisters) r.defineIfNew(offset);
  const bool secondPort = g.card != nullptr && g.card->store != nullptr;
  if (g.card != nullptr) {
    d.card = g.card;
    if (!secondPort) g.card->store = d.server->sharedStore();
    g.card->attach(r, g.function);
  } else {
    r.defineIfNew(GxnCard::kInterPortLock);
  }
  if (type == kQoma || type == kQomb) {
    if (secondPort)
      r.defineIfNew(GxnSizeWordFirmware::kHicr);  // the card's firmware listens on the first port
    else
      d.sizeWordFirmware =
          &m.own(std::make_shared<GxnSizeWordFirmware>(m, r, d.server->sharedStore(), g.pcie.sizeWordFirmware));
  }
  // FLA's pins, with the card's serial chip when one is given; an NVM in
  // on-board flash is committed by the on-board model, not the chip's.
  GxnCardFlashOptions fo = g.cardFlash;
  const bool onBoard = type >= kQomc && type <= kQome && g.pcie.onBoardFlash;
  if (onBoard) fo.commits = false;
  d.cardFlash = &m.own(std::make_shared<GxnCardFlash>(m, r, fo, &d.server->store()));
  SpiFlashChip* chip = d.cardFlash->chip();
  std::shared_ptr<MmioDevice> bar = d.cardFlash->barDevice();
  if (type >= kQomc && type <= kQome) {
    d.eewr = &m.own(std::make_shared<EepromWords>(m, r, eewrLayout(GxnOnBoardFlash::kEewr), d.server->sharedStore()));
    if (onBoard) {
      d.onBoardFlash = &m.own(std::make_shared<GxnOnBoardFlash>(m, r, g.pcie.flash, &d.server->store(),
                                                                chip != nullptr ? &chip->contents : nullptr));
      if (!bar) bar = d.onBoardFlash->barDevice();
    }
  }
  if (bar) m.memory().addDevice(d.adapter.flashBase, gxnFlashBarSize(g), bar);
  if (g.pcie.serdesScript) d.serdesScript = &m.own(std::make_shared<GxnSerdesScript>(r));
}

GxnCardDevices addGxnCard(Machine& m, const GxnOptions& options) {
  GxnCardDevices card;
  card.card = &m.own(std::make_shared<GxnCard>());
  for (uint8_t function = 0; function < 2; ++function) {
    GxnOptions o = options;
    o.function = function;
    o.card = card.card;
    card.port[function] = addGxnFunction(m, o);
  }
  card.port[1].swsm = card.port[0].swsm;
  return card;
}

}  // namespace sim
