// A fast-Ethernet adapter assembled from the kit's pieces: the function (CSR
// window in memory BAR 0 and the I/O BAR, flash BAR, DMA pool), the MAC, the
// Microwire EEPROM on the EEPROM control byte, the PHY behind the MDI
// control register, and a parallel flash chip behind the flash-write bits.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sim/models/eeprom_words.h"
#include "sim/models/fxn_mac.h"
#include "sim/models/parallel_flash.h"
#include "sim/models/phy.h"
#include "sim/models/phy_commands.h"
#include "sim/models/serial_pins.h"
#include "sim/scenarios/adapters.h"

namespace sim {

struct FxnOptions {
  AdapterOptions function = fxnAdapter();
  unsigned eepromWords = 64;  // 64 or 256; 0: no EEPROM answers
  std::vector<uint16_t> eeprom;  // the first words (the rest erased)
  uint32_t phyId = 0;            // 0: the plain PHY
  bool integratedPhy = false;
  bool virrel = false;
  bool linkPartner = true;
  std::optional<ParallelFlashPart> flash;  // on the flash BAR
};

// The family's shapes the tests use.
FxnOptions fxnDiscrete(uint8_t revision);  // a discrete adapter
FxnOptions fxnChipset();                   // a chipset-integrated MAC
FxnOptions fxnFiber();                     // the fiber card: PHY at address 0
FxnOptions fxnMiniPci();                   // a mini-PCI combination card with its flash
// The options' function with its DMA pool above 4 GiB.
FxnOptions fxnDmaAbove4GiB(FxnOptions options);

struct FxnAdapter {
  AdapterFunction function;
  FxnMac* mac = nullptr;
  std::shared_ptr<EepromStore> eeprom;
  MicrowireEeprom* microwire = nullptr;
  PhyBus* bus = nullptr;
  Phy* phy = nullptr;
  MdiCommand* mdi = nullptr;
  ParallelFlashChip* flash = nullptr;
};

FxnAdapter addFxnAdapter(Machine& machine, const FxnOptions& options);

// An EEPROM image whose words sum to 0xBABA: the MAC address in words 0-2,
// `words` long, the checksum in the last word.
std::vector<uint16_t> fxnEepromImage(unsigned words, const std::vector<uint16_t>& first);

}  // namespace sim
