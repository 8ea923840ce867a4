// Pieces of the first PCIe gigabit family and the dual-port server LAN
// beyond the register profile they share with the server family:
// - GxnCard: what the two ports of one card share, on both register files:
//   SWSM and SW_FW_SYNC (held in port 0's file, port 1's accesses reach
//   them there), the inter-port lock 0x05B58, the configuration-done bits
//   18 (port 0) and 19 (port 1) of 0x01010, one EEPROM store and one PHY
//   management bus;
// - GxnSizeWordFirmware: the firmware that rewrites the locked size word
//   0x12 from a patch: HICR 0xC0 with SWSM bit 2 makes FWSM bit 0 busy; when
//   word 0xF8 points at the patch (0x200) word 0x12 takes word 0x3F, the
//   checksum is made good again and FWSM bit 0 clears;
// - GxnOnBoardFlash: the NVM held in on-board flash (written word by word
//   through EEWR, whatever holds the NVM): EECD bits 15-16 show it, EECD
//   bit 19 starts a flash update that finishes on the clock, FLOP holds the
//   flash's opcodes, EECD bit 25 says the flash is the card's own. With
//   flash bytes (its own, or a chip's on FLA), a finished update erases
//   the first `commitBytes` and programs the NVM words from offset 0, when
//   the part knows FLOP's sector-erase opcode with the sector size FLOP
//   gives (bit 16: 4 KiB); with any other opcode it leaves the bytes alone;
// - GxnSerdesScript: a SerDes partner whose receive configuration word
//   (0x00180: bit 27 invalid, 29 configuration, 30 synchronised) and link
//   follow a script, one reading a step.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "sim/machine.h"
#include "sim/models/eeprom_words.h"
#include "sim/models/nic_registers.h"
#include "sim/models/phy.h"

namespace sim {

class GxnCard : public Model {
 public:
  static constexpr uint32_t kSwsm = 0x05B50;
  static constexpr uint32_t kInterPortLock = 0x05B58;
  static constexpr uint32_t kSwFwSync = 0x05B5C;
  static constexpr uint32_t kConfigDone = 0x01010;

  // Port 0 first: its register file keeps the semaphores.
  void attach(NicRegisters& port, unsigned function);

  uint32_t interPortLock = 0;
  bool configDone[2] = {true, true};
  std::shared_ptr<EepromStore> store;
  PhyBus* phys = nullptr;

 private:
  NicRegisters* owner_ = nullptr;
};

struct GxnSizeWordFirmwareOptions {
  uint64_t busyNs = 40 * kMillisecond;
  bool staysBusy = false;  // never lets go of FWSM bit 0
};

class GxnSizeWordFirmware : public Model {
 public:
  static constexpr uint32_t kHicr = 0x08F00;
  static constexpr uint32_t kFwsm = 0x05B54;

  GxnSizeWordFirmware(Machine& machine, NicRegisters& registers, std::shared_ptr<EepromStore> store,
                      GxnSizeWordFirmwareOptions options = {});
  unsigned requests = 0;
  unsigned patchesApplied = 0;

 private:
  void finish();

  Machine& machine_;
  NicRegisters& registers_;
  std::shared_ptr<EepromStore> store_;
  GxnSizeWordFirmwareOptions options_;
};

struct GxnOnBoardFlashOptions {
  uint64_t updateNs = 30 * kMillisecond;
  uint8_t flopOpcode = 0;    // FLOP bits 8-15
  uint8_t deviceOpcode = 0;  // FLOP bits 0-7
  bool unprotected = false;  // EECD bit 25
  uint32_t flashBytes = 0;   // its own flash behind the flash BAR (0: none)
  std::map<uint8_t, uint32_t> sectorOpcodes = {{0x20, 4096}};  // what the part erases with
  uint32_t commitBytes = 0x2000;
};

class GxnOnBoardFlash : public Model {
 public:
  static constexpr uint32_t kEecd = 0x00010;
  static constexpr uint32_t kEewr = 0x0102C;
  static constexpr uint32_t kFlop = 0x0103C;
  static constexpr uint32_t kHicr = 0x08F00;
  static constexpr uint32_t kFlashInUse = 0x3u << 15;
  static constexpr uint32_t kUpdate = 1u << 19;

  static constexpr uint32_t kUnprotected = 1u << 25;

  // `nvm` is what a commit programs; `chip`, when given, the bytes of the
  // chip on FLA that holds the NVM (in place of flashBytes of its own).
  GxnOnBoardFlash(Machine& machine, NicRegisters& registers, GxnOnBoardFlashOptions options = {},
                  EepromStore* nvm = nullptr, std::vector<uint8_t>* chip = nullptr);
  unsigned updates = 0;  // flash updates that ran to their end
  unsigned commits = 0;         // updates that erased and programmed the flash
  unsigned refusedCommits = 0;  // updates with an opcode the part does not know
  std::vector<uint8_t>* flash() { return bytes_; }
  // The flash BAR over its own bytes (NULL when a chip's BAR serves or there are none).
  std::shared_ptr<MmioDevice> barDevice();
  // HICR writes in order ("0x40", "0x80").
  std::vector<uint32_t> hicrWrites;

 private:
  Machine& machine_;
  NicRegisters& registers_;
  void commit();

  GxnOnBoardFlashOptions options_;
  EepromStore* nvm_;
  std::vector<uint8_t> own_;
  std::vector<uint8_t>* bytes_ = nullptr;
  std::shared_ptr<MmioDevice> bar_;
  bool updating_ = false;
};

class GxnSerdesScript : public Model {
 public:
  static constexpr uint32_t kRxcw = 0x00180;
  static constexpr uint32_t kStatus = 0x00008;
  static constexpr uint32_t kInvalid = 1u << 27;
  static constexpr uint32_t kConfiguration = 1u << 29;
  static constexpr uint32_t kSynchronised = 1u << 30;

  GxnSerdesScript(NicRegisters& registers);
  // Each read of 0x00180 shows the next value; the last one stays.
  void play(std::vector<uint32_t> readings);
  bool link = true;  // STATUS bit 1
  unsigned readings() const { return reads_; }

 private:
  std::vector<uint32_t> script_;
  size_t next_ = 0;
  unsigned reads_ = 0;
};

}  // namespace sim
