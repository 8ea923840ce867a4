// The server family of the gigabit adapters as its hardware layer meets it,
// on the function's register file:
// - the register profile of the family: filters (receive addresses, the
//   multicast, VLAN and unicast tables, the RSS, 5-tuple, Ethernet-type and
//   CM-tag words of the offloads), clear-on-read counters and the
//   interrupt cause, flow-control, LED, link and PCS registers, FWSM,
//   MDICNFG, the configuration-done bits of 0x01010 and the 8-bit control
//   registers (bit 31 ready; their writes are logged);
// - resets: CTRL bit 26 (and the global bit 29) resets the device, loads
//   receive address 0 from the NVM and shows EECD's auto-read done after a
//   delay; CTRL bit 31 resets the PHY; CTRL bit 2 stops bus mastering
//   (STATUS bit 19 clears); CTRL_EXT bit 13 reloads the NVM;
// - EECD (present, size, width, request/grant, error bits that a write of
//   bit 18 or of the bits themselves clears) with EERD and a SPI or
//   Microwire EEPROM on its pins, over one word store;
// - STATUS's link, speed and duplex from the copper PHY and its partner,
//   PCS link status from a SerDes partner;
// - SW_FW_SYNC with a firmware owner, guarded by the SWSM model.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "sim/models/eeprom_words.h"
#include "sim/models/hw_semaphore.h"
#include "sim/models/nic_registers.h"
#include "sim/models/phy.h"
#include "sim/models/serial_pins.h"

namespace sim {

// The far end of a SerDes link as the PCS sees it.
struct SerdesPartner {
  bool link = true;
  uint16_t speed = 1000;
  bool fullDuplex = true;
  bool autonegComplete = true;
  uint32_t abilities = 0x0180;  // PCS partner ability: bit 7 pause, bit 8 asymmetric pause
};

// STATUS's link, speed and duplex bits (0x000000C3) as the copper PHY and
// its partner give them, the other bits of `value` kept.
uint32_t gxnCopperLinkStatus(const Phy& phy, uint32_t value);

enum class GxnEepromPins { kSpi, kMicrowire };

struct GxnServerOptions {
  unsigned type = 25;
  std::vector<uint16_t> nvm;  // the image; sized up to the part's words
  uint32_t eepromWords = 1024;
  unsigned spiAddressBits = 16;  // EECD bit 10 set for 16
  std::optional<unsigned> eecdAddressBits;  // the width EECD claims, when not the part's
  bool eerdNeverDone = false;               // a read register that never shows DONE
  uint32_t spiPageBytes = 32;
  GxnEepromPins pins = GxnEepromPins::kSpi;
  unsigned microwireAddressBits = 6;
  bool eepromPresent = true;       // EECD bit 8
  uint32_t linkMode = 0;           // CTRL_EXT bits 22-23
  uint32_t mdicnfg = 0;            // destination bit 31, PHY address 21-25
  uint32_t fwsm = 0;
  uint64_t autoReadNs = 500 * kMicrosecond;  // after a device reset
  bool autoReadNever = false;
  std::optional<SerdesPartner> serdes;
  // STATUS's link bits follow the PHY or the SerDes partner (else they stay
  // the profile's: link up at 1000 full).
  bool followLink = false;
  // The second port of a two-port card: the first port's EEPROM, and no
  // SW_FW_SYNC of its own (the card's is reached through the first port).
  std::shared_ptr<EepromStore> store;
  bool ownSwFwSync = true;
};

class GxnServer : public Model {
 public:
  static constexpr uint32_t kEecd = 0x00010;
  static constexpr uint32_t kEerd = 0x00014;
  static constexpr uint32_t kCtrl = 0x00000;
  static constexpr uint32_t kStatus = 0x00008;
  static constexpr uint32_t kCtrlExt = 0x00018;

  GxnServer(Machine& machine, NicRegisters& registers, GxnServerOptions options, Phy* phy,
            SoftwareSemaphore* swsm);

  EepromStore& store() { return *store_; }
  std::shared_ptr<EepromStore> sharedStore() const { return store_; }
  std::vector<uint16_t>& nvm() { return store_->words; }
  SwFwSync& swFwSync() { return *swFwSync_; }
  SpiEeprom* spi() { return spi_.get(); }
  MicrowireEeprom* microwire() { return microwire_.get(); }
  EepromWords& eerd() { return *eerd_; }
  // "0x00024 00 0c": every write to an 8-bit control register.
  std::vector<std::string> controlWrites;
  std::optional<SerdesPartner> serdes;
  unsigned phyResets = 0;
  unsigned nvmReloads = 0;

 private:
  void deviceReset();
  uint32_t status(uint32_t stored) const;
  uint32_t pcsStatus() const;

  Machine& machine_;
  NicRegisters& registers_;
  GxnServerOptions options_;
  Phy* phy_;
  std::shared_ptr<EepromStore> store_;
  std::unique_ptr<EepromWords> eerd_;
  std::unique_ptr<SpiEeprom> spi_;
  std::unique_ptr<MicrowireEeprom> microwire_;
  std::unique_ptr<SwFwSync> swFwSync_;
  uint64_t autoReadAt_ = 0;
};

}  // namespace sim
