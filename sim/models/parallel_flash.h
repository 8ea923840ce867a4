// An older parallel flash chip in an adapter's flash window, reached byte by
// byte. Two command sets:
//   JEDEC: unlock (0xAA at 0x5555, 0x55 at 0x2AAA) followed by 0x90 (id mode:
//   offsets 0 and 1 read the ids), 0xF0 (back to reading), 0xA0 (program a
//   byte, or load a page that is programmed once no byte came for a while)
//   or 0x80 and a second unlock with 0x10 (chip erase). While it programs or
//   erases, every read returns a status whose bit 6 toggles from read to read.
//   Two-byte: 0x90 id mode, 0x20 0x20 chip erase, 0xA0 erase verify at an
//   offset, 0x40 and a byte program it, 0xC0 program verify; 0x00 or 0xFF read.
// Programming only clears bits (a page program writes its page whole). The
// chip takes writes only while its write-enable line is on; a write outside a
// command sequence, a page load that leaves its page, or a write while it is
// disabled is a violation.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "sim/memory.h"

namespace sim {

struct ParallelFlashPart {
  uint8_t manufacturer = 0;
  uint8_t device = 0;
  uint32_t size = 0x10000;
  enum class Commands { Jedec, TwoByte } commands = Commands::Jedec;
  uint32_t pageSize = 0;  // JEDEC page parts; 0 programs single bytes
  uint64_t byteProgramNs = 20 * 1000;
  uint64_t pageProgramNs = 2 * 1000 * 1000;
  uint64_t pageLoadWindowNs = 30 * 1000;  // a pause this long ends a page load
  uint64_t eraseNs = 10 * 1000 * 1000;
  std::set<uint32_t> stuckBytes;  // offsets that never program
  bool eraseFails = false;        // the chip erase leaves byte 0 as it was
};

class ParallelFlashChip : public MmioDevice {
 public:
  ParallelFlashChip(Machine& machine, ParallelFlashPart part);

  uint64_t read(uint64_t offset, unsigned size) override;
  void write(uint64_t offset, unsigned size, uint64_t value) override;

  // The write-enable line; on when unset.
  std::function<bool()> writeEnabled;

  std::vector<uint8_t> contents;
  // "id", "exit", "erase", "program 0x10", "page 0x80 128", in order.
  std::vector<std::string> log;
  unsigned commandWrites = 0;
  bool busy() const;
  uint64_t busyNs = 0;  // virtual time its programs and erases kept it busy

 private:
  enum class Mode { Read, Unlock1, Unlock2, Program, PageLoad, EraseSetup, Erase1, Erase2, Id, EraseVerify,
                    TwoByteProgram, ProgramVerify, TwoByteErase };
  void settle();
  uint8_t readByte(uint32_t offset);
  void writeByte(uint32_t offset, uint8_t value);
  void jedecWrite(uint32_t offset, uint8_t value);
  void twoByteWrite(uint32_t offset, uint8_t value);
  void programByte(uint32_t offset, uint8_t value);
  void eraseChip();
  void startBusy(uint64_t ns);

  Machine& machine_;
  ParallelFlashPart part_;
  Mode mode_ = Mode::Read;
  bool idMode_ = false;
  uint64_t busyUntil_ = 0;
  bool toggle_ = false;
  // The page being loaded.
  uint32_t pageStart_ = 0;
  std::vector<std::pair<uint32_t, uint8_t>> page_;
  uint64_t lastLoad_ = 0;
};

}  // namespace sim
