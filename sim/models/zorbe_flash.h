// The 10-gigabit family's flash: a SPI flash chip on FLA's pins (clock bit
// 0, chip select bit 1, data in bit 2, data out bit 3), reachable while
// FLA's grant (bit 5) follows its request (bit 4); the flash window over the
// chip's bytes, where a write programs its bytes (clearing bits only) while
// EEC's write field (bits 5:4) is 10 and is dropped otherwise; the device
// erase of FLA bit 31, which sends the chip a write enable and FLOP's
// chip-erase opcode (bits 15:8) and shows FLA bit 30 while the chip works,
// leaving FLA's pins as they were.
//
// On the fourth generation FLA bit 6 marks the flash protected, with its
// size code (0x10000 << code) at bits 19:17, or 14:12; the firmware behind
// FLFWUPDATE installs a module from the free area: a write with bit 31 and a
// module's update id clears bits 29 and 30, and once the firmware has
// authenticated the free area it sets bit 29 (with bit 30 when the module is
// refused). A good module swaps places with the free area (its pointer word
// and word 64 trade values) and the firmware's reload leaves the port's LAN
// MAC address blank (0xFFFF); a free area that was never written (all 0xFF)
// is refused. SRAMREL bit 6 pulses are counted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/clock.h"
#include "sim/machine.h"
#include "sim/models/eeprom_words.h"
#include "sim/models/nic_registers.h"
#include "sim/models/spi_flash.h"

namespace sim {

inline constexpr uint32_t kZorbeFlop = 0x1013C;
inline constexpr uint32_t kZorbeFlFwUpdate = 0x15F54;
inline constexpr uint32_t kZorbeSramrel = 0x10210;
inline constexpr uint32_t kZorbeFlaBusy = 1u << 30;
inline constexpr uint32_t kZorbeFlaErase = 1u << 31;
inline constexpr uint32_t kZorbeFlFwDone = 1u << 29;
inline constexpr uint32_t kZorbeFlFwFailed = 1u << 30;
inline constexpr uint32_t kZorbeFlFwStart = 1u << 31;

// How the firmware answers a module update.
enum class ZorbeUpdateAnswer { Good, Bad, Slow };

// A part of the library's table (JEDEC 1F 46, 2 MiB; 1F 47 for 4 MiB), with
// 4 KiB and 64 KiB sector erases and the chip erase.
SpiFlashPart zorbeFlashPart(uint32_t size = 2u << 20);

struct ZorbeFlashOptions {
  bool fitted = false;     // a chip on the pins, behind the window
  SpiFlashPart part = zorbeFlashPart();
  uint32_t flop = 0;       // FLOP at reset
  bool sizeCodeLow = false;  // the protected size code in bits 14:12
  // The firmware's module update.
  bool previousUpdateDone = true;  // FLFWUPDATE bit 29 at reset
  ZorbeUpdateAnswer answer = ZorbeUpdateAnswer::Good;
  uint64_t authenticationNs = kSecond;
  uint64_t slowAuthenticationNs = 60 * kSecond;
};

class ZorbeFlash : public Model {
 public:
  // `protectedFlash` sets FLA bit 6 (fourth generation), `nvm` is the
  // shadow RAM the firmware's update reads and changes.
  ZorbeFlash(Machine& machine, NicRegisters& registers, bool protectedFlash, std::shared_ptr<EepromStore> nvm,
             uint8_t lanPort, ZorbeFlashOptions options);

  // The window, for the scenario to place over the flash's addresses.
  std::shared_ptr<MmioDevice> window() const { return window_; }
  SpiFlashChip* chip = nullptr;  // when fitted
  std::vector<uint8_t>& contents();

  unsigned deviceErases = 0;
  uint32_t eecAtErase = 0;  // EEC as the last device erase found it
  unsigned windowPrograms = 0;
  unsigned droppedWindowWrites = 0;
  // "update 1 good", "update 5 bad", "update 254 slow".
  std::vector<std::string> updates;
  unsigned phyReloads = 0;

 private:
  class Window;
  void deviceErase();
  void startUpdate(uint32_t value);
  bool authenticates() const;
  void install(uint16_t moduleId);
  uint8_t flashByte(uint32_t address) const;

  Machine& machine_;
  NicRegisters& registers_;
  std::shared_ptr<EepromStore> nvm_;
  ZorbeFlashOptions options_;
  std::shared_ptr<SpiFlashChip> chip_;
  std::shared_ptr<MmioDevice> window_;
  std::vector<uint8_t> none_;
  uint32_t pins_ = 0;
  uint8_t lanPort_ = 0;
};

}  // namespace sim
