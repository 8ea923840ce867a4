// The 10-gigabit family's windows into its internal memories, as a
// diagnostic tool reaches them:
// - the packet buffers behind a line access register and its data
//   registers (receive 0x3600 and 0x3610.., transmit 0x9000 above): bit 30
//   loads the addressed line into the data registers, bit 31 stores into it
//   the data registers written since the address was set; the receive line
//   is 32 bytes from the second generation on (16 before), the transmit line
//   16, and the second generation's transmit address counts half bytes;
// - the first generation's descriptor caches: 0x2F08 (receive, row in bits
//   22:11) and 0x7F08 (transmit, row in bits 21:11) load a row of four
//   dwords into 0x2F10.. / 0x7F10.. when bit 23 is written, which reads set
//   for a few reads more;
// - the later generations' transmit descriptor cache: a row number written
//   to 0x82CC loads 0x82B0.., and bit 31 reads set a few reads later;
// - the second generation's receive DMA memories: an access word written to
//   0x2F30 (row in bits 8:0, memory type in bits 12:9, dword in the row in
//   bits 16:13) shows the dword in 0x2F34 10 µs later;
// - the manufacturing (ULT) dwords, read-only.
#pragma once

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "sim/machine.h"
#include "sim/models/nic_registers.h"
#include "sim/models/zorbe_adapter.h"

namespace sim {

class ZorbeDiagnostics : public Model {
 public:
  ZorbeDiagnostics(Machine& machine, NicRegisters& registers, ZorbeMac mac);

  std::vector<uint8_t> rxFifo;
  std::vector<uint8_t> txFifo;
  // Descriptor caches in dwords: both on the first generation, the
  // transmit one on the others.
  std::vector<uint32_t> rxCache;
  std::vector<uint32_t> txCache;
  // Reads that still see a cache row loading (kNever: it never finishes).
  int cacheBusyReads = 2;
  // Receive DMA memories by (memory type, row, dword in the row); others read 0.
  std::map<std::tuple<uint32_t, uint32_t, uint32_t>, uint32_t> rxDma;
  // The two ULT dwords, first dword low.
  void setUlt(uint64_t raw);

  uint32_t fifoDword(bool transmit, uint32_t byte) const;

 private:
  struct LineWindow {
    uint32_t access;
    uint32_t data;
    uint32_t lineBytes;
    bool transmit;
    uint32_t dirty = 0;  // data registers written since the address was set
  };
  void defineFifo(LineWindow window);
  void defineQxaCache(uint32_t control, uint32_t data, uint32_t rowMask, bool transmit);
  void defineTxCache();
  void defineRxDma();
  std::vector<uint8_t>& fifo(bool transmit) { return transmit ? txFifo : rxFifo; }

  Machine& machine_;
  NicRegisters& registers_;
  ZorbeMac mac_;
  std::vector<LineWindow> windows_;
  int txCacheReadsLeft_ = 0;
};

}  // namespace sim
