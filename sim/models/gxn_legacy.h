// The PCI and PCI-X gigabit generations (MAC types 1-12) as their hardware
// layer meets them, on the function's register file:
// - the register profile: filters, clear-on-read counters, flow-control,
//   LED and TBI registers; on the oldest MAC (type 1) the moved registers
//   only at the offsets its map gives, so an untranslated access is a
//   violation;
// - resets: CTRL bit 26 (also at 0x00004 on types 6 and 8, and through the
//   I/O window where the type has one) resets the device and loads receive
//   address 0 from the EEPROM; CTRL bit 31 and the CTRL_EXT pin (bit 4
//   driven low with bit 8) reset the PHY; CTRL_EXT bit 13 reloads the
//   EEPROM;
// - EECD with a Microwire or SPI EEPROM on its pins (the grant handshake
//   from type 4 on) and the size bits each generation reads;
// - STATUS's link from the copper PHY and its partner, or on fibre from a
//   partner that sends /C/ words or not (RXCW bits 29 and 30, CTRL bit 19
//   as signal detect, set on signal or, on types 2 and 3, on loss of it),
//   and from the device itself while the receive control loops the
//   transceiver (bits 6-7);
// - MDIO bit-banged on CTRL bits 20/21/24/25 on type 2;
// - type 3's VLAN-table flaw: writing an odd entry also writes the entry
//   below.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sim/machine.h"
#include "sim/models/eeprom_words.h"
#include "sim/models/gxn_server.h"
#include "sim/models/nic_registers.h"
#include "sim/models/phy.h"
#include "sim/models/serial_pins.h"

namespace sim {

// The far end of a fibre link.
struct FibrePartner {
  bool signal = true;
  bool configWords = true;  // it autonegotiates (sends /C/ words)
};

struct GxnLegacyOptions {
  unsigned type = 1;
  std::vector<uint16_t> nvm;  // the image; sized up to the part's words
  GxnEepromPins pins = GxnEepromPins::kMicrowire;
  unsigned microwireAddressBits = 6;
  unsigned spiAddressBits = 8;
  bool widthTrials = false;  // the Microwire part drops instructions of another width
  std::optional<FibrePartner> fibre;  // fibre or SerDes media
  bool pcix = false;                  // STATUS bit 13
};

class GxnLegacy : public Model {
 public:
  static constexpr uint32_t kCtrl = 0x00000;
  static constexpr uint32_t kStatus = 0x00008;
  static constexpr uint32_t kEecd = 0x00010;
  static constexpr uint32_t kCtrlExt = 0x00018;
  static constexpr uint32_t kRxcw = 0x00180;
  static constexpr uint32_t kVfta = 0x05600;

  GxnLegacy(Machine& machine, NicRegisters& registers, GxnLegacyOptions options, Phy* phy, PhyBus* bus);

  // Where this generation keeps the register at `offset`.
  uint32_t at(uint32_t offset) const;
  EepromStore& store() { return *store_; }
  std::vector<uint16_t>& nvm() { return store_->words; }
  MicrowireEeprom* microwire() { return microwire_.get(); }
  SpiEeprom* spi() { return spi_.get(); }
  MdioPinFrames* mdioPins() { return mdio_.get(); }
  std::optional<FibrePartner> fibre;
  unsigned phyResets = 0;
  unsigned nvmReloads = 0;

 private:
  void deviceReset();
  uint32_t status(uint32_t stored) const;
  bool fibreLink() const;
  void resetPhy();

  NicRegisters& registers_;
  GxnLegacyOptions options_;
  Phy* phy_;
  std::shared_ptr<EepromStore> store_;
  std::unique_ptr<MicrowireEeprom> microwire_;
  std::unique_ptr<SpiEeprom> spi_;
  std::unique_ptr<MdioPinFrames> mdio_;
  bool phyResetLine_ = false;
};

}  // namespace sim
