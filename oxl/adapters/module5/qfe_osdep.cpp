/*
 * Gives the qfe layer its memory, copy, delay, debug and register services by passing each request
 * on to the library. The layer knows only its qfe_hw, so calls that need the adapter get it
 * through qfe_adapter(hw). Allocation and free pair up through the caller's memory descriptor,
 * whose va is null after a failed allocation or a free.
 */
#include "oxl/adapters/module5/qfe_osdep.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "oxl/adapters/module5/qfe_type.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_time.h"

namespace {

// The allocators' debug trail names this source.
constexpr const char kSource[] = "qfe_osdep";
// Includes the terminating zero, so 511 characters of text fit.
constexpr UINT32 kDebugTextSize = 512;

}  // namespace

qfe_status_code qfe_allocate_virt_mem(qfe_hw* hw, qfe_virt_mem* mem, UINT32 size) {
  if (mem == nullptr || size == 0 || hw == nullptr || hw->back == nullptr) return QFE_ERR_PARAM;
  mem->va = _OxlAllocateMemory(size, kSource, __LINE__);
  if (mem->va == nullptr) return QFE_ERR_NO_MEMORY;
  // Written only on success; after a failed allocation the descriptor's size still holds its
  // earlier value, so va is the field to test.
  mem->size = size;
  return QFE_SUCCESS;
}

qfe_status_code qfe_free_virt_mem(qfe_hw* hw, qfe_virt_mem* mem) {
  if (mem == nullptr || hw == nullptr || hw->back == nullptr) return QFE_ERR_PARAM;
  _OxlFreeMemory(mem->va, kSource, __LINE__);
  mem->va = nullptr;
  return QFE_SUCCESS;
}

qfe_status_code qfe_allocate_dma_mem(qfe_hw* hw, qfe_dma_mem* mem, qfe_memory_type, UINT64 size, UINT32 alignment) {
  if (mem == nullptr || size == 0 || hw == nullptr || hw->back == nullptr) return QFE_ERR_PARAM;
  // The library allocates at most 4 GiB at a time; a larger block is none.
  if (size > 0xFFFFFFFFu) return QFE_ERR_NO_MEMORY;
  // The device address is taken in a local and reaches mem->pa only once the allocation has
  // succeeded.
  OXL_PHYSICAL_ADDRESS physical = 0;
  mem->va = _OxlAllocateDeviceDmaMemory(qfe_adapter(hw), static_cast<UINT32>(size), alignment, &physical, kSource,
                                        __LINE__);
  if (mem->va == nullptr) return QFE_ERR_NO_MEMORY;
  mem->pa = physical;
  mem->size = size;
  return QFE_SUCCESS;
}

qfe_status_code qfe_free_dma_mem(qfe_hw* hw, qfe_dma_mem* mem) {
  if (mem == nullptr || hw == nullptr || hw->back == nullptr) return QFE_ERR_PARAM;
  _OxlFreeDeviceDmaMemory(qfe_adapter(hw), mem->va, kSource, __LINE__);
  mem->va = nullptr;
  return QFE_SUCCESS;
}

// The kind decides which side goes through the library's DMA copy services; plain memcpy serves
// only host-to-host copies. An unknown kind copies nothing and reports nothing.
void qfe_memcpy_wj(void* dest, const void* src, UINT32 n, UINT32 kind) {
  if (dest == nullptr || src == nullptr) return;
  switch (kind) {
    case QFE_NONDMA_TO_NONDMA:
      std::memcpy(dest, src, n);
      break;
    case QFE_NONDMA_TO_DMA:
      OxlUtoKMemcpy(dest, src, n);
      break;
    case QFE_DMA_TO_DMA:
      OxlKtoKMemcpy(dest, src, n);
      break;
    case QFE_DMA_TO_NONDMA:
      OxlKtoUMemcpy(dest, src, n);
      break;
    default:
      break;
  }
}

void qfe_memset_wj(void* p, UINT8 value, UINT32 n, UINT32 kind) {
  if (p == nullptr) return;
  if (kind == QFE_NONDMA_MEM) {
    std::memset(p, value, n);
  } else if (kind == QFE_DMA_MEM) {
    OxlKMemset(p, value, n);
  }
}

// The layer's lock calls resolve to these empty bodies, so they give no exclusion between threads;
// the header's rule of one thread per adapter has to hold.
void qfe_init_spinlock_wj(qfe_spinlock*) {}
void qfe_acquire_spinlock_wj(qfe_spinlock*) {}
void qfe_release_spinlock_wj(qfe_spinlock*) {}
void qfe_destroy_spinlock_wj(qfe_spinlock*) {}

void qfe_debug(qfe_hw*, UINT32, const char* format, ...) {
  char text[kDebugTextSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The finished text is passed as an argument, not as the format, so a percent sign in it is not
  // interpreted again.
  OxlMaskedDebugPrint(OXL_DEBUG_HARDWARE, "%s", text);
}

UINT32 qfe_rd32(qfe_hw* hw, UINT32 reg) { return _OxlReadMacReg(qfe_adapter(hw), reg); }

void qfe_wr32(qfe_hw* hw, UINT32 reg, UINT32 value) { OxlWriteMacRegister32(qfe_adapter(hw), reg, value); }

void qfe_modify32(qfe_hw* hw, UINT32 reg, UINT32 clear, UINT32 set) {
  // A separate read and write: a change made to the register in between is lost. A bit in both
  // masks ends up set.
  qfe_wr32(hw, reg, (qfe_rd32(hw, reg) & ~clear) | set);
}

void qfe_usec_delay(UINT32 microseconds) { OxlDelayMicroseconds(microseconds); }

void qfe_msec_delay(UINT32 milliseconds) { OxlDelayMilliseconds(milliseconds); }
