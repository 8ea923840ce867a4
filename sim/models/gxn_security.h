// The security engines of the gigabit parts that have them, on the
// function's register file:
// - MACsec: the transmit and receive control, SCI, SA control, packet-number
//   and key-0 registers (plain registers, read back by the tests);
// - IPsec: the transmit SA table (0x0B450 selects an entry, whose salt and
//   key 0x0B454 and 0x0B460-0x0B46C then read and write) and the receive SA
//   table: key, salt, SPI and address staged in 0x0B404-0x0B42C, added by a
//   write of 0x0B408 with bit 30 (valid) set, after which bit 31 (busy)
//   reads set for a number of reads (or for ever); a write of 0x0B400 with
//   bit 31 (strobe) loads entry n (its low byte) into the staging registers,
//   and a later write of 0x0B408 with bit 30 clear removes that entry (the
//   entries after it move up); bits 8-16 of 0x0B408 count the entries.
// An add while the table is busy is a violation.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/machine.h"
#include "sim/models/nic_registers.h"

namespace sim {

void defineGxnMacSecRegisters(NicRegisters& registers);

struct GxnIpSecOptions {
  unsigned busyReads = 1;  // reads showing busy after each add
  bool busyForever = false;
};

struct GxnTxSa {
  uint32_t salt = 0;
  std::array<uint32_t, 4> key{};
};

struct GxnRxSa {
  std::array<uint32_t, 4> key{};
  uint32_t salt = 0;
  uint32_t spi = 0;                  // as written (byte-swapped)
  std::array<uint32_t, 4> address{};  // as written (byte-swapped)
  uint32_t flags = 0;                // control bits 2-4: protocol and IP type
};

class GxnIpSecTables : public Model {
 public:
  GxnIpSecTables(Machine& machine, NicRegisters& registers, GxnIpSecOptions options = {});

  std::array<GxnTxSa, 256> tx{};
  std::vector<GxnRxSa> rx;

 private:
  void loadTx();
  void loadStaging(const GxnRxSa& sa);
  void control(uint32_t value);

  Machine& machine_;
  NicRegisters& registers_;
  GxnIpSecOptions options_;
  uint32_t txIndex_ = 0;
  std::optional<size_t> selected_;
  unsigned busyReads_ = 0;
};

}  // namespace sim
