// A network adapter's register file behind a memory BAR: 32-bit registers
// defined one by one with their behaviour (read/write bits, read-only bits,
// write-one-to-clear status bits, self-clearing command bits that finish
// after a number of reads or never), and hooks through which device models
// (flash chips on pins, engines, EEPROM and OTP stores) take part.
//
// Only defined registers may be touched, and only with 32-bit accesses; any
// other access is a violation (it reads as 0 and is dropped).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "sim/memory.h"

namespace sim {

struct RegisterTraits {
  uint32_t reset = 0;            // the value at start
  uint32_t readOnly = 0;         // bits a write leaves alone
  uint32_t writeOneToClear = 0;  // status bits a written 1 clears
  uint32_t command = 0;          // bits that start a command when written 1
  uint32_t done = 0;             // bits set when the command finishes
  // Reads that see the command still running (its bits set, done clear);
  // kNever keeps it running.
  int doneAfterReads = 0;
  static constexpr int kNever = -1;
};

class NicRegisters : public MmioDevice {
 public:
  explicit NicRegisters(Machine& machine) : machine_(machine) {}

  void define(uint32_t offset, RegisterTraits traits = {});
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

  // The product's accesses, as the BAR and the configuration window see them.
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
    int pendingReads = 0;  // reads left before a running command is done
    bool running = false;
    std::vector<ReadHook> readHooks;
    std::vector<WriteHook> writeHooks;
    std::vector<WriteHook> commandHooks;
    uint64_t reads = 0;
    uint64_t writes = 0;
  };
  Register* find(uint32_t offset, const char* what);
  void complete(Register& r);

  Machine& machine_;
  std::map<uint32_t, Register> registers_;
};

// Makes a register file, maps it at `base` (a BAR of the machine) and keeps it.
NicRegisters& addNicRegisters(Machine& machine, uint64_t base, uint64_t size);

}  // namespace sim
