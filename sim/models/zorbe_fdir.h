// The 10-gigabit family's flow director, from the second generation on:
// FDIRCTRL's initialisation, which sets its done bit (bit 3) a while after
// each write; FDIRCMD's engine over a filter table keyed by FDIRHASH
// (add with the tuple registers as they stand, remove, query answering in
// the valid bit 2, bit 8 clearing the table); the hash keys, field and
// address/port masks as plain registers; the statistics clearing on read.
// A command before the initialisation is done finds no table: it is
// counted and ignored.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "sim/clock.h"
#include "sim/machine.h"
#include "sim/models/nic_registers.h"

namespace sim {

inline constexpr uint32_t kZorbeFdirCtrl = 0x0EE00;
inline constexpr uint32_t kZorbeFdirIpSa = 0x0EE18;
inline constexpr uint32_t kZorbeFdirIpDa = 0x0EE1C;
inline constexpr uint32_t kZorbeFdirPort = 0x0EE20;
inline constexpr uint32_t kZorbeFdirVlan = 0x0EE24;
inline constexpr uint32_t kZorbeFdirHash = 0x0EE28;
inline constexpr uint32_t kZorbeFdirCmd = 0x0EE2C;
inline constexpr uint32_t kZorbeFdirFree = 0x0EE38;
inline constexpr uint32_t kZorbeFdirDip4m = 0x0EE3C;
inline constexpr uint32_t kZorbeFdirSip4m = 0x0EE40;
inline constexpr uint32_t kZorbeFdirTcpm = 0x0EE44;
inline constexpr uint32_t kZorbeFdirUdpm = 0x0EE48;
inline constexpr uint32_t kZorbeFdirLen = 0x0EE4C;
inline constexpr uint32_t kZorbeFdirUstat = 0x0EE50;
inline constexpr uint32_t kZorbeFdirFstat = 0x0EE54;
inline constexpr uint32_t kZorbeFdirMatch = 0x0EE58;
inline constexpr uint32_t kZorbeFdirMiss = 0x0EE5C;
inline constexpr uint32_t kZorbeFdirHkey = 0x0EE68;
inline constexpr uint32_t kZorbeFdirSkey = 0x0EE6C;
inline constexpr uint32_t kZorbeFdirM = 0x0EE70;
inline constexpr uint32_t kZorbeFdirInitDone = 1u << 3;
inline constexpr uint32_t kZorbeFdirCmdValid = 1u << 2;

// One programmed filter: the tuple registers and the add command.
struct ZorbeFdirFilter {
  uint32_t sourceIp = 0;
  uint32_t destIp = 0;
  uint32_t ports = 0;
  uint32_t vlan = 0;
  uint32_t command = 0;
};

class ZorbeFlowDirector : public Model {
 public:
  ZorbeFlowDirector(Machine& machine, NicRegisters& registers);

  // How long an initialisation runs; one that never finishes.
  uint64_t initNs = 500 * kMicrosecond;
  bool neverInitialises = false;
  // FDIRCMD's commands take effect but never show done.
  bool commandsStall = false;

  std::map<uint32_t, ZorbeFdirFilter> filters;  // by FDIRHASH
  std::vector<uint32_t> commands;               // every FDIRCMD write with a command
  unsigned initialisations = 0;                 // FDIRCTRL writes
  unsigned tableClears = 0;
  unsigned commandsWithoutTable = 0;

 private:
  void command(uint32_t value);
  Machine& machine_;
  NicRegisters& registers_;
  uint64_t generation_ = 0;
};

// The flow director on the adapter's registers; the machine keeps it.
ZorbeFlowDirector& addZorbeFlowDirector(Machine& machine, NicRegisters& registers);

}  // namespace sim
