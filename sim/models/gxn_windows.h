// Two register windows of the gigabit family beyond the PHY's management
// bus, each on registers of the adapter's register file:
// - the chipset LAN's mPHY window: a control register (address in bits
//   0-15, busy bit 16, bit 31 set while the window is locked, bit 30
//   written to unlock it) and a 32-bit data register. The data register may
//   only be used while the window is unlocked and not busy; writing bit 31
//   alone locks it again. The address field reads as 0.
// - the MAC-to-PHY interconnect register: a write names one of 32 16-bit
//   registers in bits 16-20 and gives its data in bits 0-15, or with bit 21
//   (read enable) asks for it, and the next read has it in bits 0-15.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "sim/models/nic_registers.h"

namespace sim {

class GxnMphyWindow : public Model {
 public:
  static constexpr uint32_t kControl = 0x00024;
  static constexpr uint32_t kData = 0x00E10;
  static constexpr uint32_t kBusy = 0x00010000;
  static constexpr uint32_t kUnlock = 0x40000000;
  static constexpr uint32_t kLocked = 0x80000000;

  // Defines the two registers; the window starts locked.
  GxnMphyWindow(Machine& machine, NicRegisters& registers);

  bool locked() const { return locked_; }
  // The next `reads` reads of the control register show busy.
  void busyFor(unsigned reads) { busyReads_ = reads; }
  // mPHY registers by their 16-bit address.
  std::map<uint16_t, uint32_t> values;
  // "w 0x15 = 0x13061a20", "r 0x15 = 0x13061a20", "lock", "unlock", in order.
  std::vector<std::string> log;

 private:
  uint32_t readControl(uint32_t stored);
  void writeControl(uint32_t value);
  bool usable(const char* what);

  Machine& machine_;
  bool locked_ = true;
  unsigned busyReads_ = 0;
  uint16_t address_ = 0;
};

class GxnInterconnect : public Model {
 public:
  static constexpr uint32_t kControl = 0x00034;
  static constexpr uint32_t kReadEnable = 0x00200000;

  GxnInterconnect(Machine& machine, NicRegisters& registers);

  uint16_t values[32] = {};
  // "w 3 = 0x1234", "r 3", in order.
  std::vector<std::string> log;

 private:
  void written(uint32_t value);

  NicRegisters& registers_;
};

}  // namespace sim
