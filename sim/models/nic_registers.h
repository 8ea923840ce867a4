// A network adapter's register file behind a memory BAR: 32-bit registers
// defined one by one or as arrays with their behaviour (read/write bits,
// read-only bits, write-one-to-clear and clear-on-read status bits,
// self-clearing command bits that finish after a number of reads, after a
// span of virtual time or never, request bits whose grant follows them),
// a device reset that puts every register back to its reset profile, and
// hooks through which device models (flash chips on pins, engines, EEPROM
// and OTP stores) take part.
//
// Only defined registers may be touched, with 32-bit accesses, or 8- and
// 16-bit ones on registers declared narrow; any other access is a
// violation (it reads as 0 and is dropped). Only defined registers take
// memory, so a large BAR (32 MiB) with a few registers costs nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/machine.h"
#include "sim/memory.h"

namespace sim {

struct RegisterTraits {
  uint32_t reset = 0;            // the value at start and after a device reset
  uint32_t readOnly = 0;         // bits a write leaves alone
  uint32_t writeOneToClear = 0;  // status bits a written 1 clears
  uint32_t command = 0;          // bits that start a command when written 1
  uint32_t done = 0;             // bits set when the command finishes
  // Reads that see the command still running (its bits set, done clear);
  // kNever keeps it running.
  int doneAfterReads = 0;
  static constexpr int kNever = -1;
  // Virtual time the command runs before it finishes by itself; when not 0
  // reads do not finish it.
  uint64_t doneAfter = 0;
  uint32_t clearOnRead = 0;  // status bits a read returns and then clears
  // A request bit stays as written; its grant bits show while it is set and
  // the grant is not held elsewhere (withholdGrant). Guarded bits may only
  // change while the grant shows.
  uint32_t request = 0;
  uint32_t grant = 0;
  uint32_t guarded = 0;
  bool narrow = false;  // 8- and 16-bit accesses reach it too
  bool sticky = false;  // a device reset keeps its value
};

class NicRegisters : public MmioDevice {
 public:
  // `size` bounds the offsets a definition may use (0: unbounded).
  explicit NicRegisters(Machine& machine, uint64_t size = 0) : machine_(machine), size_(size) {}

  void define(uint32_t offset, RegisterTraits traits = {});
  // A definition only where none stands yet (models that share a file each
  // define what they touch).
  void defineIfNew(uint32_t offset, RegisterTraits traits = {}) {
    if (!defined(offset)) define(offset, traits);
  }
  // `count` registers from `first`, `stride` bytes apart (a table, or a
  // range of consecutive registers with the default stride).
  void defineArray(uint32_t first, uint32_t count, RegisterTraits traits = {}, uint32_t stride = 4);
  bool defined(uint32_t offset) const { return registers_.count(offset) != 0; }

  // The value as the hardware holds it; set() is the hardware's own change
  // (no masks, no hooks), raise() sets status bits.
  uint32_t value(uint32_t offset) const;
  void set(uint32_t offset, uint32_t value);
  void raise(uint32_t offset, uint32_t bits) { set(offset, value(offset) | bits); }

  // A model's part in a register. A read hook gives the value the product
  // reads from the stored one; write hooks run after a write took effect; a
  // command hook runs when command bits are written (before they finish).
  using ReadHook = std::function<uint32_t(uint32_t stored)>;
  using WriteHook = std::function<void(uint32_t value)>;
  void onRead(uint32_t offset, ReadHook hook);
  void onWrite(uint32_t offset, WriteHook hook);
  void onCommand(uint32_t offset, WriteHook hook);
  // Makes a running command finish now.
  void finishCommand(uint32_t offset);
  bool running(uint32_t offset) const;

  // While withheld (firmware holds the resource) a request gets no grant;
  // the grant shows as soon as it is given back, if still requested.
  void withholdGrant(uint32_t offset, bool withheld);

  // Device reset: every register but the sticky ones goes back to its reset
  // profile (its traits' reset value unless resetTo changed it), running
  // commands stop, and the reset hooks run, in the order added, so models
  // re-apply what the hardware loads at reset.
  void resetTo(uint32_t offset, uint32_t value);
  void onReset(std::function<void()> hook) { resetHooks_.push_back(std::move(hook)); }
  void resetDevice();
  // Writing any of `bits` to the register resets the device; the bits read
  // back set until the reset is over `duration` of virtual time later (at
  // once for 0), when they clear.
  void resetBy(uint32_t offset, uint32_t bits, uint64_t duration = 0);
  unsigned resets() const { return resets_; }

  // The product's accesses, as the BAR, the configuration window and the
  // port window see them.
  uint32_t read32(uint32_t offset);
  void write32(uint32_t offset, uint32_t value);

  uint64_t read(uint64_t offset, unsigned size) override;
  void write(uint64_t offset, unsigned size, uint64_t value) override;

  // Accesses to each register, reads and writes.
  uint64_t reads(uint32_t offset) const;
  uint64_t writes(uint32_t offset) const;

 private:
  struct Register {
    RegisterTraits traits;
    uint32_t value = 0;
    uint32_t resetValue = 0;
    int pendingReads = 0;  // reads left before a running command is done
    bool running = false;
    uint64_t generation = 0;  // tells a timed completion it is still due
    bool grantWithheld = false;
    std::vector<ReadHook> readHooks;
    std::vector<WriteHook> writeHooks;
    std::vector<WriteHook> commandHooks;
    uint64_t reads = 0;
    uint64_t writes = 0;
  };
  Register* find(uint32_t offset, const char* what);
  void complete(Register& r);
  void updateGrant(Register& r);
  // One access of `lanes` (a byte mask of the dword) to the register.
  uint32_t readLanes(uint32_t offset, uint32_t lanes);
  void writeLanes(uint32_t offset, uint32_t value, uint32_t lanes);
  bool checkAccess(uint64_t offset, unsigned size, const char* what);

  Machine& machine_;
  uint64_t size_;
  // The machine's access counters, looked up once rather than on every access.
  uint64_t* readCount_ = nullptr;
  uint64_t* writeCount_ = nullptr;
  // Hashed: every access of the product looks its register up. Elements stay
  // where they are when the table grows, so a Register* outlives a define().
  std::unordered_map<uint32_t, Register> registers_;
  std::vector<std::function<void()>> resetHooks_;
  struct ResetTrigger {
    uint32_t bits;
    uint64_t duration;
  };
  std::map<uint32_t, ResetTrigger> resetTriggers_;
  unsigned resets_ = 0;
};

// Makes a register file, maps it at `base` (a BAR of the machine) and keeps it.
NicRegisters& addNicRegisters(Machine& machine, uint64_t base, uint64_t size);

}  // namespace sim
