// An adapter's EEPROM of 16-bit words and the registers that reach it.
//
// The words live in a store that every front-end of one part shares: the
// command registers here and the pins of a bit-banged serial EEPROM
// (serial_pins.h). A write keeps the part busy for its write time on the
// machine's clock; every front-end waits that out.
//
// The register front-end: a command register starts an access (START,
// self-clearing), shows DONE when it finished, and carries the word address;
// the word travels in a data register, or in the command register itself.
// Addresses wrap at the part's size, as a part that decodes fewer address
// bits does, so word size + n is word n. A command started while the
// previous one still runs is a violation (the running one goes on), except
// on a part made never to finish, which a driver can only give up on.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/machine.h"
#include "sim/models/nic_registers.h"

namespace sim {

// A serial EEPROM's write cycle: within what every adapter's writer waits
// (10 ms between pages without a status poll, the shortest).
inline constexpr uint64_t kSerialEepromWriteNs = 5 * kMillisecond;

class EepromStore {
 public:
  EepromStore(Machine& machine, uint32_t words, uint64_t writeNs = 0);

  std::vector<uint16_t> words;
  bool writeProtected = false;  // writes are dropped
  uint16_t stuckBits = 0;       // bits no write changes (worn cells)
  uint64_t writeNs;             // one write cycle
  // Write cycles started, and the virtual time they kept the part busy.
  unsigned writeCycles = 0;
  uint64_t busyNs = 0;

  uint16_t read(uint32_t index) const;
  // A word as a write cycle leaves it (nothing when protected).
  void set(uint32_t index, uint16_t value);
  void startWriteCycle();
  bool busy() const;
  uint64_t readyAt() const { return readyAt_; }

 private:
  Machine& machine_;
  uint64_t readyAt_ = 0;
};

// Which accesses the command register starts.
enum class EepromAccess { ByWriteBit, Read, Write };

struct EepromLayout {
  uint32_t command = 0;
  uint32_t data = 0;  // the command's own offset: the word travels in the command register
  int doneAfterReads = 1;  // command register reads before DONE shows
  EepromAccess access = EepromAccess::ByWriteBit;
  uint32_t start = 0x1;
  uint32_t done = 0x2;
  uint32_t write = 0x4;
  unsigned addressShift = 16;
  unsigned addressWidth = 16;
  unsigned readShift = 0;     // where a word read shows in the data register
  unsigned writeShift = 0;    // where the word to write sits in it
  bool doneWhenIdle = false;  // DONE reads set before the first command
};

inline constexpr uint32_t kEepromStart = 0x1;
inline constexpr uint32_t kEepromDone = 0x2;
inline constexpr uint32_t kEepromWrite = 0x4;
inline constexpr unsigned kEepromAddressShift = 16;

// The read register: write (address << 2) | 1; DONE is bit 1, the word
// shows in bits 16-31.
EepromLayout eerdLayout(uint32_t offset);
// The write registers of the same form (EEWR, the shadow-RAM SRWR): write
// (word << 16) | (address << 2) | 1; DONE is bit 1 and reads set when idle.
EepromLayout eewrLayout(uint32_t offset);
// The shadow-RAM control register and its data register: bit 30 START, bit
// 29 write, bits 14-28 the address, bit 31 DONE (set when idle); the word
// read shows in bits 16-31 of the data register, the word to write goes in
// its bits 0-15.
EepromLayout srctlLayout(uint32_t control, uint32_t data);

class EepromWords : public Model {
 public:
  EepromWords(Machine& machine, NicRegisters& registers, EepromLayout layout, uint32_t words);
  EepromWords(Machine& machine, NicRegisters& registers, EepromLayout layout, std::shared_ptr<EepromStore> store);

  EepromStore& store() { return *store_; }
  std::shared_ptr<EepromStore> sharedStore() const { return store_; }
  std::vector<uint16_t>& words;
  // Commands started through this front-end.
  unsigned readsDone = 0;
  unsigned writesDone = 0;

 private:
  void command(uint32_t value);
  uint32_t polled(uint32_t stored);
  void finish();

  Machine& machine_;
  NicRegisters& registers_;
  EepromLayout layout_;
  std::shared_ptr<EepromStore> store_;
  bool running_ = false;
  bool writing_ = false;
  uint32_t index_ = 0;
  int pendingReads_ = 0;
};

}  // namespace sim
