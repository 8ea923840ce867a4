// The 40-gigabit controller's flash as the host sees it: a read-only window
// over the flash in the register BAR, the identification register (0xB6104,
// the part's id byte-swapped in bits 0-15), the whole-flash erase of the
// access register (bit 31 starts it, bit 30 reads busy until it is done),
// the register-driven reads and byte programming of the flash control,
// data and read-enable registers (0xB6120-0xB6128), and the firmware's
// module commands, each module found through its shadow-RAM pointer word.
//
// A blank NVM leaves the flash to the host: the part then also sits on the
// access register's pins (clock bit 0, select bit 1, data in bit 2, data out
// bit 3), reachable while the grant (bit 5) follows the request (bit 4).
//
// The control register reads ready (bit 31, bits 27 and 30 clear) when
// idle. A read (command 4, with read enable set) shows bit 30 when its dword
// is in the data register, and the controller is ready again once that is
// read; a write (command 5) programs the data register's byte and shows bit
// 31 when done. Programming only clears bits. A command while not ready, a
// read without read enable, another command, an address past the flash or a
// write to the window is a violation; the firmware refuses (EINVAL) a module
// command whose pointer word names nothing or that runs past the flash.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "sim/models/nic_registers.h"
#include "sim/models/qfe_nvm.h"
#include "sim/models/spi_flash.h"

namespace sim {

inline constexpr uint32_t kQfeFlashId = 0xB6104;
inline constexpr uint32_t kQfeFlashControl = 0xB6120;
inline constexpr uint32_t kQfeFlashData = 0xB6124;
inline constexpr uint32_t kQfeFlashReadEnable = 0xB6128;
inline constexpr uint32_t kQfeFlashErase = 1u << 31;
inline constexpr uint32_t kQfeFlashBusy = 1u << 30;
inline constexpr uint32_t kQfeFlashRequest = 1u << 4;
inline constexpr uint32_t kQfeFlashGrant = 1u << 5;

struct QfeFlashOptions {
  uint32_t size = 2u << 20;
  uint16_t partId = 0x1F46;  // a part of the library's table, 2 MiB
  uint64_t eraseNs = 2 * kSecond;
  uint64_t readNs = 10 * kMicrosecond;
  uint64_t programNs = 10 * kMicrosecond;
  bool eraseStuck = false;    // busy never clears
  bool programStuck = false;  // a byte write never completes
  bool readStuck = false;     // a dword read never completes
};

class QfeFlash : public Model, public NvmModules {
 public:
  // The window at `windowBase` of `windowSize` bytes; a blank `nvm` puts the
  // part on the pins too.
  QfeFlash(Machine& machine, NicRegisters& registers, NvmShadowRam& nvm, bool blank, uint64_t windowBase,
           uint32_t windowSize, QfeFlashOptions options = {});

  std::vector<uint8_t>& contents() { return chip_ ? chip_->contents : contents_; }
  SpiFlashChip* chip() { return chip_.get(); }
  // Where the module of a pointer word lies; nothing when the word names none.
  std::optional<uint32_t> moduleOffset(uint8_t pointer) const;

  // Dword reads at these addresses are dropped: the controller goes back to
  // ready without showing a completed read.
  std::set<uint32_t> droppedReads;
  unsigned controlCommands = 0;  // commands written to the control register
  unsigned wholeErases = 0;
  unsigned windowReads = 0;
  // The firmware's module operations: "read 0x1000+16", "write 0x10000+4096",
  // "erase 0x190000+16 pages".
  std::vector<std::string> moduleLog;

  bool readModule(uint8_t pointer, uint32_t offset, std::span<uint8_t> out) override;
  bool writeModule(uint8_t pointer, uint32_t offset, std::span<const uint8_t> data) override;
  bool eraseModule(uint8_t pointer, uint32_t offset, uint32_t pages) override;

 private:
  class Window;
  void control(uint32_t value);
  void startErase();
  bool inFlash(uint64_t at, uint64_t length, const std::string& what);
  bool fits(uint64_t at, uint64_t length) const;

  Machine& machine_;
  NicRegisters& registers_;
  NvmShadowRam& nvm_;
  QfeFlashOptions options_;
  std::vector<uint8_t> contents_;
  std::shared_ptr<SpiFlashChip> chip_;
  bool readPending_ = false;
};

}  // namespace sim
