// The chipset's SPI flash controller behind the SPI function's BAR, with the
// flash parts it drives. Hardware-sequenced cycles (read, write, 4 KiB and
// 64 KiB erase, read identification) run when the go bit is written and
// complete after a virtual-time delay; every register access costs a little
// virtual time, so the tools' polling loops see time pass.
//
// What it holds, as the hardware does: HSFSTS with write-one-to-clear done
// and error bits and read-only busy, SAF, strap, descriptor-valid and
// lock-down bits; FADDR; the 64-byte data window; FRAP and FREG0-FREG11,
// loaded from the image's descriptor at reset; five protected ranges; the
// opcode menu; the VSCC registers. It enforces what hardware enforces: a
// cycle past the end of flash or into a protected range ends in a cycle
// error, one into a region the host's master record denies in an access
// error. Erased flash reads 0xFF and programming only clears bits.
//
// As an oracle it reports through Machine::violation what the tools must
// never do: write a register other than the cycle control, the go byte, the
// address and the data window (or those with another width), touch the
// cycle registers or the data window while a cycle runs, start a cycle
// without clearing the last one's status, change a reserved bit they were
// told to keep, start an unknown cycle type, an identification with a byte
// count other than 5 or any cycle with its interrupt enabled, or move data
// across a 4 KiB boundary (read) or a 256-byte page (write) in one cycle.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sim/machine.h"
#include "sim/models/flash_image.h"

namespace sim {

// Virtual time a register access (with its mapping) and each cycle take.
struct SpiTimings {
  uint64_t access = 5 * kMicrosecond;
  uint64_t read = 8 * kMicrosecond;
  uint64_t readId = 2 * kMicrosecond;
  uint64_t write = 300 * kMicrosecond;
  uint64_t erase4K = 10 * kMillisecond;
  uint64_t erase64K = 50 * kMillisecond;
};

struct SpiControllerOptions {
  FlashDeclaration flash = standardFlash();
  std::array<uint32_t, 5> protectedRanges{};
  bool lockedDown = true;
  bool overrideJumper = false;  // the descriptor-override jumper installed (HSFSTS bit 13 clear)
  bool saf = false;             // flash shared through the embedded controller
  // FRAP; default: from master record 1 (read bits 8-15, write bits 20-27).
  std::optional<uint32_t> accessPermissions;
  // Default: the VSCC table's value for part 0 in the upper register, for a
  // second part of another id in the lower one (else part 0's again).
  std::optional<uint32_t> lowerVscc, upperVscc;
  std::array<uint8_t, 8> opMenu = {0x02, 0x03, 0x20, 0x01, 0x9F, 0x05, 0xD8, 0x0B};
  uint32_t prefixAndTypes = 0x3C3C0650;
  // The cycle type a written 4 KiB erase reads back as: 3, or 4 for a
  // controller that erases 64 KiB blocks, or anything else for a broken one.
  uint32_t eraseReadback = 3;
  // Reset value of FADDR bits 27-31, which the tools must keep as read.
  uint32_t addressHighBits = 0;
  SpiTimings timings;
  // The first cycle takes a second, and halfway through it the real-time
  // clock is set back this much (0: never), as an administrator or a time
  // daemon might.
  uint64_t clockSetBackInFirstCycle = 0;
};

// One cycle as the controller ran it.
struct SpiCycle {
  uint32_t type = 0;  // 0 read, 2 write, 3 or 4 erase, 6 read identification
  uint32_t address = 0;
  uint32_t bytes = 0;  // moved or erased
  uint16_t endStatus = 0;  // HSFSTS low half at completion
};

class SpiController : public MmioDevice, public Model {
 public:
  static constexpr uint64_t kWindowSize = 0x1000;

  SpiController(Machine& machine, SpiControllerOptions options);

  uint64_t read(uint64_t offset, unsigned size) override;
  void write(uint64_t offset, unsigned size, uint64_t value) override;

  std::vector<uint8_t>& flash() { return flash_; }
  // What the hardware does at reset: the region, access and VSCC registers
  // are loaded again from the flash's descriptor, and no cycle is under way.
  void reset();
  // The options, which a test may change as it goes (locks, SAF, ranges).
  SpiControllerOptions& options() { return options_; }
  std::vector<SpiCycle> cycles;
  // Register accesses made while a cycle ran: polls, whose time the
  // cycle's own busy time covers.
  uint64_t accessesWhileRunning = 0;

  // Faults: after `skip` cycles of a type (or of any), the next `count`
  // end with a cycle error (FCERR) or an access error (AEL).
  static constexpr uint32_t kAnyCycle = 0xFF;
  void failNextCycles(unsigned count, uint32_t type = kAnyCycle, unsigned skip = 0) {
    cycleErrors_ = count;
    accessErrors_ = 0;
    faultType_ = type;
    faultSkip_ = skip;
  }
  void denyNextCycles(unsigned count, uint32_t type = kAnyCycle, unsigned skip = 0) {
    accessErrors_ = count;
    cycleErrors_ = 0;
    faultType_ = type;
    faultSkip_ = skip;
  }
  // The next cycle never completes.
  bool stuck = false;
  // Another master holds the controller: the busy bit stays set.
  bool busyElsewhere = false;
  // Changes the time one register access takes.
  void setAccessTime(uint64_t ns) { options_.timings.access = ns; }

 private:
  uint32_t statusWord() const;
  void writeStatusWord(uint32_t value);
  void writeControl(uint16_t control);
  void startCycle();
  void complete();
  bool inRegionDenied(uint32_t first, uint32_t last, bool write) const;
  bool inProtectedRange(uint32_t first, uint32_t last, bool write) const;
  uint32_t regionRegister(unsigned index) const;
  void refuse(const std::string& what);
  // Every register access is counted: the slot is kept.
  void countAccess();

  Machine& machine_;
  uint64_t* accesses_ = nullptr;
  SpiControllerOptions options_;
  std::vector<uint8_t> flash_;
  std::array<uint32_t, kFlashRegionRecords> regions_{};
  uint32_t permissions_ = 0;
  uint32_t lowerVscc_ = 0, upperVscc_ = 0;
  bool descriptorValid_ = false;

  bool done_ = false, cycleError_ = false, accessError_ = false, running_ = false;
  uint16_t control_ = 0;
  uint32_t address_ = 0;
  std::array<uint8_t, 64> data_{};
  unsigned cycleErrors_ = 0, accessErrors_ = 0;
  uint32_t faultType_ = kAnyCycle;
  unsigned faultSkip_ = 0;
};

// Puts an SPI controller with its flash at the BAR address and keeps it.
SpiController& addSpiController(Machine& machine, uint64_t bar, SpiControllerOptions options);

}  // namespace sim
