// The security engine of the 10-gigabit family from the second generation
// on: the IPsec association tables behind their index registers and the
// MACsec channel registers (plain, read back by the tests).
//
// Transmit: 0x08900 selects an entry (bits 3-12); written with bit 31 the
// entry takes the key (0x08908-0x08914) and salt (0x08904), with bit 30 it
// loads them back. Receive: 0x08E00 picks the table in bits 1-2 (2 the IP
// addresses, 4 the SPIs, 6 the keys) and the entry in bits 3-12; bit 31
// stores the table's registers into the entry (addresses 0x08E04-0x08E10;
// SPI 0x08E14 and IP index 0x08E18; key 0x08E1C-0x08E28, salt 0x08E2C and
// mode 0x08E30), bit 30 loads them from it. Bit 0 of each index register
// is its direction's enable. A command finishes at once, or with
// txCommandsStall a transmit command takes effect and never shows done. A
// command with both bits, without a table, or past the table's end is a
// violation.
#pragma once

#include <array>
#include <cstdint>

#include "sim/machine.h"
#include "sim/models/nic_registers.h"

namespace sim {

inline constexpr uint32_t kZorbeIpSecTxIndex = 0x08900;
inline constexpr uint32_t kZorbeIpSecRxIndex = 0x08E00;
inline constexpr uint32_t kZorbeIpSecAddresses = 128;
inline constexpr uint32_t kZorbeIpSecEntries = 1024;

struct ZorbeTxSa {
  std::array<uint32_t, 4> key{};
  uint32_t salt = 0;
  bool operator==(const ZorbeTxSa&) const = default;
};
// Words as the registers held them (addresses and SPIs byte-swapped).
struct ZorbeRxSpi {
  uint32_t spi = 0;
  uint32_t ipIndex = 0;
  bool operator==(const ZorbeRxSpi&) const = default;
};
struct ZorbeRxKey {
  std::array<uint32_t, 4> key{};
  uint32_t salt = 0;
  uint32_t mode = 0;
  bool operator==(const ZorbeRxKey&) const = default;
};

class ZorbeIpSec : public Model {
 public:
  ZorbeIpSec(Machine& machine, NicRegisters& registers);

  std::array<ZorbeTxSa, kZorbeIpSecEntries> tx{};
  std::array<std::array<uint32_t, 4>, kZorbeIpSecAddresses> addresses{};
  std::array<ZorbeRxSpi, kZorbeIpSecEntries> spis{};
  std::array<ZorbeRxKey, kZorbeIpSecEntries> keys{};
  bool txCommandsStall = false;
  // Stores taken, by direction.
  unsigned txStores = 0;
  unsigned rxStores = 0;

 private:
  void txCommand(uint32_t value);
  void rxCommand(uint32_t value);

  Machine& machine_;
  NicRegisters& registers_;
};

// The security registers on `registers`; the machine keeps the tables.
ZorbeIpSec& addZorbeSecurity(Machine& machine, NicRegisters& registers);

}  // namespace sim
