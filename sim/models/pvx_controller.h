// The queue-pair 10-gigabit controller: one controller behind both ports'
// 4 KiB windows. Each window has the EEPROM command and data registers,
// the flash engine's command and data registers, the port control
// register, the two doorbells and two index/data pairs; the pairs reach
// the controller's indexed registers, a register file of its own. The
// pair is the port's, except for the MDIO command register, which only
// pair 0 reaches; any other use of a pair is a violation.
//
// Behind the registers: an EEPROM controller that runs each word access as
// SPI frames to a SPI EEPROM, a flash engine that hands its opcodes to a SPI
// flash chip as frames (a dword a time: the low two address bits are not
// decoded; reads come from a 256-byte line it reads ahead),
// an MDIO front-end onto the PHY bus with its completion bit, the PHY
// firmware's heartbeat and readiness registers, the link and lane status,
// and clear-on-read statistics the queue firmware counts into.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "sim/models/eeprom_words.h"
#include "sim/models/nic_registers.h"
#include "sim/models/phy.h"
#include "sim/models/phy_commands.h"
#include "sim/models/serial_pins.h"
#include "sim/models/spi_flash.h"

namespace sim {

inline constexpr uint32_t kPvxEepromWords = 1024;
inline constexpr uint32_t kPvxFlashSize = 0x100000;
inline constexpr uint32_t kPvxFlashSector = 0x10000;
// The EEPROM part's write cycle: short, so a test writes a whole image.
inline constexpr uint64_t kPvxEepromWriteNs = 100 * kMicrosecond;
// The flash part: a 1 MiB chip with 64 KiB sectors, quick enough that a
// test programs it dword by dword.
SpiFlashPart pvxFlashPart();

struct PvxControllerOptions {
  std::vector<uint16_t> eeprom;  // kPvxEepromWords words (blank when empty)
  std::vector<uint8_t> flash;    // kPvxFlashSize bytes (blank when empty)
  uint32_t resetStatus = 0x80;   // indexed 0xA0: the MAC wants its pre-queue script
  uint64_t eepromReadNs = 20 * kMicrosecond;
  bool eepromStuck = false;  // the command bits never clear
};

// The PHY firmware of a port's 10-gigabit PHY, as the controller's MDIO
// bus sees it in MMD 3: a heartbeat counter (0xD7EE) that ticks every
// millisecond while the firmware runs, and a readiness register (0xD7FD)
// that reaches 0x30 some time after the firmware starts and 0x70 once the
// link is up.
struct PvxPhyFirmware {
  bool running = true;   // a heartbeat from the start
  bool startable = true; // the start sequence (MMD 1 0xC300 <- 2) starts it
  std::optional<uint64_t> readyAfter = 50 * kMillisecond;  // none: never ready
  uint16_t notReady = 0x0010;  // what 0xD7FD reads until then
  bool link = false;     // 0xD7FD reads 0x70 and MMD 3 0x0021 bit 15 once ready
  uint16_t speed = 0x0019;  // MMD 7 0x0030
};

class PvxController : public Model {
 public:
  PvxController(Machine& machine, PvxControllerOptions options);
  ~PvxController() override;

  // A port's window: the function's register file.
  void attach(NicRegisters& window, uint8_t port);

  NicRegisters& indexed() { return indexed_; }
  PhyBus& phys() { return phyBus_; }
  SpiFlashChip& flash() { return *flash_; }
  EepromStore& eeprom() { return *eepromStore_; }
  SpiEeprom& eepromPart() { return *eepromPart_; }
  // The MDIO front-end, for faults (CommandFault::kNoReady: no completion).
  BusCommand& mdio();

  // A 10-gigabit PHY with its firmware, clause 45 at `address`.
  Phy& addFirmwarePhy(uint8_t address, PvxPhyFirmware firmware, uint32_t id = 0x01430C00);
  // The link and lane status a port shows (a loss latches until read).
  void setLink(uint8_t port, bool up);

  // An EEPROM word whose commands never end, and one whose writes alone never do.
  std::optional<uint32_t> stuckWord;
  std::optional<uint32_t> stuckWrite;
  // The flash engine stuck: busy for ever from its next command on, or its FIFO
  // not ready (bits 2:1 not reading 01b) until the engine next writes the
  // part's status register, as the product's recovery does.
  bool stuckBusy = false;
  bool fifoNotReady = false;

  // Flash engine commands taken, as "06", "0b 000004", "02 000100 = 12345678".
  std::vector<std::string> flashCommands;
  // Reads of each PHY's readiness register.
  unsigned readinessReads = 0;

 private:
  class MdioFrontEnd;
  uint32_t pairRead(uint8_t port, unsigned pair);
  void pairWrite(uint8_t port, unsigned pair, uint32_t value);
  bool pairAllowed(uint8_t port, unsigned pair, uint32_t reg);
  void defineIndexed();
  void eepromCommand(NicRegisters& window, uint32_t value);
  void eepromWritePoll(NicRegisters& window);
  void flashCommand(NicRegisters& window, uint32_t value);
  uint32_t flashStatus(uint32_t stored) const;

  Machine& machine_;
  PvxControllerOptions options_;
  NicRegisters indexed_;
  NicRegisters pins_;  // the controller's own lines to its EEPROM and flash
  std::shared_ptr<EepromStore> eepromStore_;
  std::unique_ptr<SpiEeprom> eepromPart_;
  std::unique_ptr<SpiFlashChip> flash_;
  PhyBus phyBus_;
  std::unique_ptr<MdioFrontEnd> mdio_;
  struct Window {
    NicRegisters* registers;
    uint8_t port;
  };
  std::vector<Window> windows_;
  std::vector<uint8_t> readAhead_;
  uint32_t readAheadBase_ = 0;
  bool readAheadValid_ = false;
  uint32_t flashData_ = 0;   // what 0x2C reads
  uint32_t flashProgram_ = 0;  // what 0x2C was given
  uint64_t flashBusyUntil_ = 0;
  bool linkLost_[2] = {false, false};
  bool linkUp_[2] = {false, false};
};

}  // namespace sim
