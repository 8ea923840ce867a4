// The packet buffers of a gigabit function and their descriptor caches, on
// its register file:
// - the receive, transmit and switch buffers, sized from the allocation
//   registers the family has (0x01000; 0x02404, 0x03404 and 0x03004);
// - the mapped window at 0x10000 over receive then transmit, paged by
//   0x03400 in 4 KB steps when `paged`, on the types sized by 0x01000 (up
//   to 25) only;
// - 16-byte lines through 0x03100 (bits 19-20 the buffer, bit 30 read into
//   0x03110-0x0311C, bit 31 write back) — a line beyond its buffer is a
//   violation;
// - the receive and transmit descriptor caches behind 0x06000 and 0x07000,
//   paged by bits 0-1 of 0x025FC and 0x035FC.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/machine.h"
#include "sim/models/nic_registers.h"

namespace sim {

class GxnPacketBuffer : public Model {
 public:
  enum class Sizing { kAllocation, kSplit, kEncoded, kFields };
  static constexpr uint32_t kWindow = 0x10000;
  static constexpr uint32_t kLineAccess = 0x03100;
  static constexpr uint32_t kCacheDwords = 4 * 1024;

  // `type`: the layer's MAC type, which chooses the sizing and paging.
  GxnPacketBuffer(Machine& machine, NicRegisters& registers, unsigned type);

  // The bytes of buffer `select` (0 receive, 1 transmit, 2 switch).
  uint32_t bufferBytes(unsigned select) const;
  uint32_t dword(unsigned select, uint32_t byte) const;
  void setDword(unsigned select, uint32_t byte, uint32_t value);
  std::array<std::vector<uint32_t>, 2> caches;  // receive, transmit: 4 pages of 1024 dwords
  bool paged;  // the window is a 4 KB page
  Sizing sizing;
  // Every value written to the line register.
  std::vector<uint32_t> lineAccesses;

 private:
  bool inBuffer(unsigned select, uint32_t byte, const char* what) const;
  uint32_t windowByte(uint32_t offset) const;
  void line(uint32_t value);

  Machine& machine_;
  NicRegisters& registers_;
  std::array<std::vector<uint32_t>, 3> buffers_;
};

}  // namespace sim
