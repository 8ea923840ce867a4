// An adapter's software-sequenced flash engine over a flash image, in three
// registers of its register file. The control register takes a byte
// address (bits 0-23) and an opcode (bits 24-27: 0 read, 1 write, 2 erase a
// 4 KiB sector, 3 erase the whole device); it reads back with bit 28 set when the engine took the
// command, bit 29 while it works and bit 30 when it is done. The count
// register gives the command's byte count; the data register moves one dword
// per step, and each step keeps the engine working for a few reads of the
// control register.
//
// Writes and erases need the software's flash ownership (a bit of another
// register); a command without it, a data access outside a transfer or while
// the engine works, and a command over an open transfer are violations.
// Writes only clear bits, unless the engine reaches an EEPROM's words, whose
// writes take the bytes as they come. A write or erase of a protected range
// is taken and ends at once with bit 29 beside the done bit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "sim/models/eeprom_words.h"
#include "sim/models/nic_registers.h"

namespace sim {

struct FlswLayout {
  uint32_t control = 0;
  uint32_t data = 0;
  uint32_t count = 0;
  uint32_t ownershipRegister = 0;  // defined by whoever models the ownership
  uint32_t ownershipBit = 0;
};

struct FlswOptions {
  uint32_t size = 0x40000;
  int stepReads = 1;   // control reads a data step keeps the engine working
  int eraseReads = 3;  // the same for a sector erase
  int deviceEraseReads = 20;
  bool refuseDeviceErase = false;  // the part has no device erase
  bool stuck = false;  // a started command never finishes
  bool refuseAll = false;
  bool flag = false;   // bit 31 when idle
  // The words the engine reaches instead of its own contents (byte 2n is
  // the low byte of word n).
  std::shared_ptr<EepromStore> words = nullptr;
  // Bytes [protectedStart, protectedEnd) no write or erase may touch.
  uint32_t protectedStart = 0;
  uint32_t protectedEnd = 0;
  // A flash of another model the engine reaches instead of its own contents
  // (past the words, when it has them too); writes and erases beyond the
  // words need no ownership then, which guards only the words.
  std::vector<uint8_t>* flash = nullptr;
};

class FlswEngine : public Model {
 public:
  FlswEngine(Machine& machine, NicRegisters& registers, FlswLayout layout, FlswOptions options);

  std::vector<uint8_t> contents;
  // "read 0x100 4", "write 0x0 256", "erase 0x1000", "erase device",
  // "refused 0x3000000 0x0",
  // "protected 0x1000000 0x20".
  std::vector<std::string> log;

 private:
  enum class State { Idle, Working, Ready };
  enum class Transfer { None, Read, Write };

  uint32_t controlValue(uint32_t stored);
  void command(uint32_t value);
  uint32_t readData(uint32_t stored);
  void writeData(uint32_t value);
  void work(int reads);
  bool owned(uint32_t address) const;
  void refuse(uint32_t value);
  void loadDword();
  uint32_t size() const;
  uint32_t wordBytes() const;
  std::vector<uint8_t>& bytes();
  const std::vector<uint8_t>& bytes() const;
  uint8_t byteAt(uint32_t address) const;
  void eraseByte(uint32_t address);
  void writeByte(uint32_t address, uint8_t value);
  bool touchesProtected(uint32_t address, uint32_t count) const;

  Machine& machine_;
  NicRegisters& registers_;
  FlswLayout layout_;
  FlswOptions options_;
  State state_ = State::Idle;
  Transfer transfer_ = Transfer::None;
  int pending_ = 0;
  bool accepted_ = false;
  bool protected_ = false;  // the last command met the protected range
  uint32_t cursor_ = 0;
  uint32_t remaining_ = 0;
  uint32_t dword_ = 0;
};

}  // namespace sim
