// The chipset-integrated LAN of the gigabit family (types 19-24) as its
// hardware layer meets it:
// - the GbE flash window: a small register set over the flash bytes of the
//   GbE region (register 0 the region's first and last 4 KiB sector,
//   16-bit HSFSTS and control, the linear address, the data register),
//   software-sequenced read, write and erase cycles of 1 or 2 bytes that
//   run for a span of virtual time, the descriptor-valid bit, the erase
//   granule, the GbE master's rights (a cycle outside the region ends in a
//   cycle error) and injected faults (a stuck cycle, another master busy,
//   N failing cycles). Programming only clears bits: a write that would set
//   one is a violation, as is a cycle started while one runs;
// - the window's software sequencing at 0x90-0x9F: the status byte (in
//   progress, done, error), the control word above it, prefix opcodes,
//   opcode types and the eight-opcode menu; a cycle runs the menu opcode its
//   control word picks, answered from `part` (ids, read, program, status
//   write, its erase opcodes); without a valid descriptor the whole flash is
//   open to it, with one only the GbE region. Program, erase and status
//   write need the prefix bit; a cycle moving more than the data dword is a
//   violation;
// - the NVM image in two banks of the region, bank 0 or 1 valid by the
//   signature bits 15:14 of word 0x13, or neither. The chipset loads the
//   first valid bank, so a bank marked valid while bytes of its image are
//   erased and not yet written again (a mix of the old image and the new
//   one), or a write that leaves the region with no valid bank, is a
//   violation;
// - the register profile of the family: receive addresses (the firmware's
//   lock count in FWSM bits 7-9 drops writes to the entries it keeps),
//   their CRCs, the multicast table, counters, LED, LPLU, strap, software
//   configuration, the extended-configuration pointer and size, LTR/OBFF;
// - EXTCNF_CTRL's software flag, which a device reset clears; FWSM, kept
//   across a reset;
// - resets: CTRL bit 26 resets the device (STATUS bit 9, LAN init done,
//   comes back a while later; receive address 0 is loaded from the NVM),
//   bit 31 resets the PHY (STATUS bit 10 shows it), both cleared by
//   writing them 0; EECD shows the valid bank (bits 8-9, bit 22);
// - the LANPHYPC toggle (CTRL bit 16 set with 17 clear, then cleared) wakes
//   a PHY that is asleep and raises CTRL_EXT bit 2;
// - STATUS's link bits from the PHY and its partner, when asked.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "sim/machine.h"
#include "sim/memory.h"
#include "sim/models/hw_semaphore.h"
#include "sim/models/nic_registers.h"
#include "sim/models/phy.h"
#include "sim/models/spi_flash.h"

namespace sim {

struct GbeFlashTimings {
  uint64_t read = 2 * kMicrosecond;
  uint64_t write = 10 * kMicrosecond;
  uint64_t erase = 1 * kMillisecond;  // one granule
};

// One cycle as the window ran it, with the menu opcode of a
// software-sequenced one (0 for the others).
struct GbeFlashCycle {
  char kind = 'r';  // r read, w write, e erase, i identification, s status write, o any other opcode
  uint32_t address = 0;
  uint32_t bytes = 0;
  uint32_t data = 0;
  bool error = false;
  uint8_t opcode = 0;
};

// The part behind the window's software sequencing: ids for 0x9F only.
SpiFlashPart gbeFlashPart();

class GbeFlashWindow : public MmioDevice {
 public:
  static constexpr uint64_t kSize = 0x1000;
  // `flash` holds the whole flash part; `region` is register 0.
  GbeFlashWindow(Machine& machine, std::vector<uint8_t>& flash, uint32_t region, unsigned granule,
                 bool descriptorValid, GbeFlashTimings timings = {});

  uint64_t read(uint64_t offset, unsigned size) override;
  void write(uint64_t offset, unsigned size, uint64_t value) override;

  std::vector<GbeFlashCycle> cycles;
  // Called after a cycle changed flash bytes: erased (true) or programmed.
  std::function<void(uint32_t first, uint32_t bytes, bool erased)> changed;
  // Faults: the next `count` cycles end with a cycle error (after `skip`
  // good ones); the next cycle never completes; another master keeps the
  // controller busy for `ns` (kForever: always).
  void failNextCycles(unsigned count, unsigned skip = 0) {
    failures_ = count;
    failSkip_ = skip;
  }
  bool stuck = false;
  static constexpr uint64_t kForever = ~0ull;
  void busyElsewhereFor(uint64_t ns);
  uint32_t region = 0;
  unsigned granule = 1;  // berasesz
  bool descriptorValid = true;
  SpiFlashPart part = gbeFlashPart();
  uint8_t statusRegister = 0;  // the part's, as the last status write left it
  unsigned ignoredCycles = 0;  // program, erase and status writes without the prefix

 private:
  uint16_t status() const;
  uint8_t ssStatus() const;
  void start();
  void ssStart();
  void complete(uint16_t control, uint32_t address, uint32_t data);
  void ssComplete(uint32_t control, uint32_t address, uint32_t data);
  bool inRegion(uint32_t first, uint32_t bytes) const;
  bool failsNow();
  uint32_t readBytes(uint32_t first, uint32_t bytes) const;
  void program(uint32_t first, uint32_t bytes, uint32_t data);
  uint64_t menu() const { return static_cast<uint64_t>(menuHigh_) << 32 | menuLow_; }

  Machine& machine_;
  std::vector<uint8_t>& flash_;
  GbeFlashTimings timings_;
  uint16_t control_ = 0;
  uint32_t address_ = 0;
  uint32_t data_ = 0;
  bool done_ = false;
  bool error_ = false;
  bool accessError_ = false;
  bool running_ = false;
  uint64_t busyUntil_ = 0;
  unsigned failures_ = 0;
  unsigned failSkip_ = 0;
  uint32_t ssControl_ = 0;
  bool ssDone_ = false;
  bool ssError_ = false;
  uint16_t prefix_ = 0;
  uint16_t types_ = 0;
  uint32_t menuLow_ = 0;
  uint32_t menuHigh_ = 0;
};

struct GxnChipsetLanOptions {
  unsigned type = 22;
  // NVM words of the valid bank (the rest of the bank reads erased).
  std::vector<uint16_t> nvm;
  int validBank = 0;                 // 0, 1, or -1: neither signature valid
  uint32_t firstSector = 0x10;       // the GbE region in 4 KiB sectors of the flash
  uint32_t lastSector = 0x11;        // two sectors: two banks of 2048 words
  std::optional<uint32_t> regionRegister;  // register 0 as given, when not the sectors
  unsigned eraseGranule = 1;         // HSFSTS berasesz: 0 256 B, 1 4 KiB, 2 8 KiB, 3 64 KiB
  bool descriptorValid = true;
  GbeFlashTimings flashTimings;
  uint32_t fwsm = 0x8040;            // firmware valid, PHY reset allowed
  uint32_t strap = 0;
  uint32_t swConfig = 0;             // 0x00028
  uint32_t extcnfCtrl = 0;           // EXTCNF_CTRL without the flag
  uint32_t extcnfSize = 0;           // 0x00F08
  bool eecdBankValid = true;         // EECD bits 8-9
  bool phyAsleep = false;            // the PHY answers only after a LANPHYPC toggle
  uint64_t lanInitNs = 1 * kMillisecond;
  uint64_t lpcdNs = 10 * kMillisecond;  // from the toggle to CTRL_EXT bit 2
  // STATUS's link bits follow the PHY and its partner (else they stay the
  // profile's: link up at 1000 full).
  bool followLink = false;
};

class GxnChipsetLan : public Model {
 public:
  static constexpr uint32_t kCtrl = 0x00000;
  static constexpr uint32_t kStatus = 0x00008;
  static constexpr uint32_t kEecd = 0x00010;
  static constexpr uint32_t kCtrlExt = 0x00018;
  static constexpr uint32_t kFwsm = 0x05B54;

  GxnChipsetLan(Machine& machine, NicRegisters& registers, GxnChipsetLanOptions options, Phy* phy,
                SoftwareFlag* flag);

  std::vector<uint8_t>& flash() { return flash_; }
  GbeFlashWindow& window() { return *window_; }
  std::shared_ptr<GbeFlashWindow> windowDevice() { return window_; }
  // Byte offsets of the region's banks in the flash, and a word of a bank.
  uint32_t bankBase(unsigned bank) const;
  uint16_t bankWord(unsigned bank, uint32_t word) const;
  // The bank whose signature is valid (bank 0 first), or -1.
  int validBank() const;
  unsigned deviceResets = 0;
  unsigned phyResets = 0;
  unsigned lanphypcToggles = 0;

 private:
  void deviceReset();
  uint32_t status(uint32_t stored) const;
  bool rarLocked(unsigned entry) const;
  // Image bytes of each bank erased and not written since, and the check
  // that no valid bank has any and that no write takes the last valid one.
  void flashChanged(uint32_t first, uint32_t bytes, bool erased);
  void checkBanks(bool programmed);

  Machine& machine_;
  NicRegisters& registers_;
  GxnChipsetLanOptions options_;
  Phy* phy_;
  SoftwareFlag* flag_;
  std::vector<uint8_t> flash_;
  std::shared_ptr<GbeFlashWindow> window_;
  std::vector<bool> unwritten_[2];
  uint32_t unwrittenCount_[2] = {};
  bool mixed_[2] = {};
  bool hadValidBank_ = false;
  uint32_t rar_[32] = {};
  bool lanInitDone_ = true;
  bool phyResetAsserted_ = true;
  uint64_t generation_ = 0;
  bool toggling_ = false;
};

}  // namespace sim
