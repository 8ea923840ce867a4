// A controller's host-interface command RAM and the manageability firmware
// behind it, at offsets each family configures (the gigabit family: RAM
// 0x08800, control register 0x08F00; the 10-gigabit family: 0x15800 and
// 0x15F00):
// - the RAM, dword registers that also take byte and word accesses (the
//   flexible filter memory is reached bytewise); the control and page
//   registers lie inside its span and take dword accesses only;
// - the control register: bit 0 host interface enabled, bit 1 command (the
//   host sets it, the firmware clears it when done), bit 2 status valid,
//   bits 6 and 7 the firmware-load handshake, bit 9 memory base enabled;
// - the firmware stub: a handler per command id (the RAM's first byte) that
//   may rewrite the RAM as its answer and chooses the status, a delay or
//   silence (the command bit never clears); without a handler the command
//   is echoed (the RAM left as it is) with status valid; every command's RAM
//   is recorded as it stood when the command bit was set;
// - the firmware load: bits 6 and 7 set start the firmware reset, after
//   which the reset-done bit shows (after a delay, or never) and FWSM reads
//   firmware valid and ready for a load; the page register selects where
//   RAM writes land in the image; the command bit then starts the loaded
//   firmware, clearing after its delay (or never);
// - the DHCP cookie the firmware keeps in the RAM;
// - the flexible memory's busy bit in the manageability control register,
//   set for a number of reads after each byte access (or for ever).
// A device reset ends a command in flight and a load.
// A command started while the host interface is disabled, the command bit
// cleared by the host while a command runs, and a page select without the
// load handshake are violations.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <vector>

#include "sim/machine.h"
#include "sim/models/nic_registers.h"

namespace sim {

struct HostCommandRamLayout {
  uint32_t ram = 0x08800;
  uint32_t ramBytes = 2048;
  uint32_t control = 0x08F00;
  uint32_t pageSelect = 0x08F40;     // 0: no firmware load
  uint32_t resetStatus = 0x01500;    // bit 18 firmware reset done; 0: no firmware load
  uint32_t firmwareMode = 0x05B54;   // FWSM, defined by the family's model
  uint32_t manageability = 0x05820;  // bit 30 flexible memory busy; 0: no flexible memory
  uint32_t cookie = 0x6F0;           // the cookie's byte offset in the RAM
};

inline constexpr uint32_t kHicrEnable = 1u << 0;
inline constexpr uint32_t kHicrCommand = 1u << 1;
inline constexpr uint32_t kHicrStatusValid = 1u << 2;
inline constexpr uint32_t kHicrFirmwareResetEnable = 1u << 6;
inline constexpr uint32_t kHicrFirmwareReset = 1u << 7;
inline constexpr uint32_t kHicrMemoryBaseEnable = 1u << 9;

struct HostCommandRamOptions {
  uint32_t control = kHicrEnable;  // the firmware's bits at start
  uint64_t firmwareResetNs = 0;    // from the handshake to reset done
  bool firmwareResetNever = false;
  bool firmwareNeverReady = false;  // FWSM never shows ready for a load
  uint64_t firmwareStartNs = 0;     // from the start bit to the new firmware running
  bool firmwareStartNever = false;
  unsigned flexBusyReads = 0;  // reads showing busy after each flexible-memory byte
  bool flexBusyForever = false;
};

// What the firmware does with one command.
struct HostCommandAnswer {
  bool statusValid = true;
  uint64_t delayNs = 0;
  bool silent = false;  // never finishes
};
using HostCommandHandler = std::function<HostCommandAnswer(std::span<uint8_t> ram)>;

class HostCommandRam : public Model {
 public:
  HostCommandRam(Machine& machine, NicRegisters& registers, HostCommandRamLayout layout = {},
                 HostCommandRamOptions options = {});

  void handle(uint8_t commandId, HostCommandHandler handler) { handlers_[commandId] = std::move(handler); }
  // The RAM as each command found it.
  std::vector<std::vector<uint8_t>> commands;

  std::vector<uint8_t> bytes(uint32_t offset, uint32_t count) const;
  void put(uint32_t offset, std::span<const uint8_t> bytes);
  // The firmware's DHCP cookie: signature, status byte and a checksum that
  // makes its 16 bytes sum to 0, or one off when `validChecksum` is false.
  void putCookie(uint32_t signature, uint8_t status, bool validChecksum = true);

  // The loaded image by dword, and the page selects written.
  std::map<uint32_t, uint32_t> image;
  std::vector<uint32_t> pageSelects;
  bool firmwareStarted() const { return started_; }

 private:
  void command(uint32_t control);
  void finish(const HostCommandAnswer& answer);
  void handshake();
  void touched();

  Machine& machine_;
  NicRegisters& registers_;
  HostCommandRamLayout layout_;
  HostCommandRamOptions options_;
  std::map<uint8_t, HostCommandHandler> handlers_;
  uint32_t page_ = 0;
  bool loading_ = false;  // the load handshake is done
  bool running_ = false;  // a command is in flight
  bool started_ = false;
  unsigned busyReads_ = 0;
};

}  // namespace sim
