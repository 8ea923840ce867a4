// The device DMA blocks and host arrays a family's rings are built from,
// with the pointers and physical addresses cleared once they are given back.
#pragma once

#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_memory.h"

namespace oxl_rings {

// Device DMA memory; `*physical` is 0 when none could be had.
inline void* dma(OXL_ADAPTER_HANDLE h, UINT32 bytes, UINT32 alignment, OXL_PHYSICAL_ADDRESS* physical) {
  OXL_PHYSICAL_ADDRESS p = 0;
  void* v = _OxlAllocateDeviceDmaMemory(h, bytes, alignment, &p, __FILE__, __LINE__);
  *physical = v != nullptr ? p : 0;
  return v;
}

template <typename T>
void freeDma(OXL_ADAPTER_HANDLE h, T** memory, OXL_PHYSICAL_ADDRESS* physical) {
  if (*memory != nullptr) _OxlFreeDeviceDmaMemory(h, *memory, __FILE__, __LINE__);
  *memory = nullptr;
  if (physical != nullptr) *physical = 0;
}

// `count` zeroed elements, or null for none or more than 4 GiB.
template <typename T>
T* hostArray(UINT32 count) {
  const UINT64 bytes = UINT64{count} * sizeof(T);
  if (count == 0 || bytes > 0xFFFFFFFFull) return nullptr;
  return static_cast<T*>(_OxlAllocateMemory(static_cast<UINT32>(bytes), __FILE__, __LINE__));
}

template <typename T>
void freeHost(T** memory) {
  if (*memory != nullptr) _OxlFreeMemory(*memory, __FILE__, __LINE__);
  *memory = nullptr;
}

}  // namespace oxl_rings
