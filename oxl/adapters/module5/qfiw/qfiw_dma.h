// The engine's view of memory it shares with the hardware: little-endian
// qwords moved one at a time through the library's copy services, never
// by plain loads or stores, and the bit fields of those qwords.
#pragma once

#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_types.h"

namespace qfiw {

inline void put(UINT64* base, UINT32 index, UINT64 value) { OxlUtoKMemcpy(base + index, &value, sizeof value); }

inline UINT64 get(const UINT64* base, UINT32 index) {
  UINT64 value = 0;
  OxlKtoUMemcpy(&value, base + index, sizeof value);
  return value;
}

// Bits hi..lo of v, and a value placed at them.
constexpr UINT64 field(UINT64 v, unsigned hi, unsigned lo) {
  const unsigned width = hi - lo + 1;
  const UINT64 mask = width >= 64 ? ~UINT64{0} : (UINT64{1} << width) - 1;
  return (v >> lo) & mask;
}
constexpr UINT64 place(UINT64 v, unsigned hi, unsigned lo) {
  const unsigned width = hi - lo + 1;
  const UINT64 mask = width >= 64 ? ~UINT64{0} : (UINT64{1} << width) - 1;
  return (v & mask) << lo;
}
constexpr UINT64 bit(bool set, unsigned at) { return set ? UINT64{1} << at : 0; }
constexpr bool isSet(UINT64 v, unsigned at) { return ((v >> at) & 1) != 0; }

inline constexpr unsigned kValidBit = 63;

// The address of a host record as the hardware carries it.
inline UINT64 address(const void* record) { return static_cast<UINT64>(reinterpret_cast<uintptr_t>(record)); }

}  // namespace qfiw
