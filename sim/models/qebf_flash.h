// The flash of a flash-less-family function that has one, as module 0's
// flash code meets it on the function's register file:
// - the FLSW engine at 0x12048/0x1204C/0x12050 over the flash bytes, its
//   writes and erases under the NVM claim (SW_FW_SYNC bit 0);
// - EECD bits 19 (flash detected), 25 (bank 1 active) and 26 (the last
//   shadow-RAM load succeeded); FLA (0x0001C) bit 6 for flash security and
//   bits 19:17 for its size code; the flash id at 0x12068 and the presence
//   bits of 0x05BFC; FWSM bit 15 (firmware valid); the arbitration register
//   0x12044;
// - the shadow-RAM write register 0x12018 over the NVM store;
// - the authenticated firmware update at 0x12108: a write of bit 31 starts
//   it and clears bit 29; after the scripted time bit 29 sets again, with
//   bit 30 for an image the test marks bad; a good image becomes the running
//   firmware (NVM word 0x10 takes the free-area pointer word 0x40). An
//   earlier update that never finished leaves bit 29 clear. A start while
//   one runs is a violation.
#pragma once

#include <cstdint>
#include <memory>

#include "sim/machine.h"
#include "sim/models/eeprom_words.h"
#include "sim/models/flsw_engine.h"
#include "sim/models/nic_registers.h"

namespace sim {

struct QebfFlashOptions {
  uint32_t size = 0x200000;
  uint16_t id = 0x1F64;  // manufacturer byte high, device byte low
  bool secured = false;  // FLA bit 6: the protected programming mode
  bool bank1Active = false;
  bool dumpDone = true;       // EECD bit 26
  bool firmwareValid = true;  // FWSM bit 15
  bool earlierUpdateStuck = false;
  bool badImage = false;
  uint64_t authenticationNs = 600 * kMillisecond;
  FlswOptions engine;  // size and contents set from here
};

class QebfFlash : public Model {
 public:
  static constexpr uint32_t kUpdateControl = 0x12108;
  static constexpr uint32_t kArbitration = 0x12044;

  QebfFlash(Machine& machine, NicRegisters& registers, std::shared_ptr<EepromStore> nvm, QebfFlashOptions options);

  FlswEngine& engine() { return *engine_; }
  std::vector<uint8_t>& contents() { return engine_->contents; }
  QebfFlashOptions options;
  unsigned updatesStarted = 0;

 private:
  void startUpdate(uint32_t value);

  Machine& machine_;
  NicRegisters& registers_;
  std::shared_ptr<EepromStore> nvm_;
  std::unique_ptr<FlswEngine> engine_;
  std::unique_ptr<EepromWords> srwr_;
  bool running_ = false;
};

}  // namespace sim
