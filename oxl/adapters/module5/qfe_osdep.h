// The 40-gigabit layer's OS services: host and DMA memory through the
// library's allocators, copies into and out of DMA memory, the ring locks
// (empty here) and the layer's debug output. The RDMA engine uses the same.
#pragma once

#include "oxl/adapters/module5/qfe_status.h"
#include "oxl/os/oxl_types.h"

struct qfe_hw;

// Ordinary host memory.
struct qfe_virt_mem {
  void* va;
  UINT32 size;
};

// Device-DMA memory: va is what the library's copy services take.
struct qfe_dma_mem {
  void* va;
  UINT64 pa;
  UINT64 size;
};

// What a DMA block is for; passed to the allocator and not otherwise used.
enum qfe_memory_type : UINT32 {
  qfe_mem_arq_buf = 0,
  qfe_mem_asq_buf = 1,
  qfe_mem_atq_buf = 2,
  qfe_mem_arq_ring = 3,
  qfe_mem_atq_ring = 4,
  qfe_mem_pd = 5,
  qfe_mem_bp = 6,
  qfe_mem_bp_jumbo = 7,
  qfe_mem_reserved = 8,
};

// Where the memory of a copy or fill lives.
enum qfe_copy_kind : UINT32 {
  QFE_NONDMA_TO_NONDMA = 0,
  QFE_NONDMA_TO_DMA = 1,
  QFE_DMA_TO_DMA = 2,
  QFE_DMA_TO_NONDMA = 3,
};
inline constexpr UINT32 QFE_NONDMA_MEM = 0;
inline constexpr UINT32 QFE_DMA_MEM = 1;

// A ring lock; its operations do nothing (one thread per adapter).
struct qfe_spinlock {
  OXL_SPIN_LOCK spinlock;
};

// Zero-filled host memory: QFE_ERR_PARAM for size 0 or a NULL hw->back or
// mem, QFE_ERR_NO_MEMORY when the allocator has none.
qfe_status_code qfe_allocate_virt_mem(qfe_hw* hw, qfe_virt_mem* mem, UINT32 size);
// Frees mem->va and clears it: QFE_ERR_PARAM for a NULL mem or hw->back.
qfe_status_code qfe_free_virt_mem(qfe_hw* hw, qfe_virt_mem* mem);
// Device-DMA memory of the adapter (type is not used): QFE_ERR_PARAM for
// size 0 or a NULL hw->back or mem, QFE_ERR_NO_MEMORY when none is left.
qfe_status_code qfe_allocate_dma_mem(qfe_hw* hw, qfe_dma_mem* mem, qfe_memory_type type, UINT64 size,
                                     UINT32 alignment);
// Frees mem->va and clears it (pa and size stay): QFE_ERR_PARAM for a NULL
// mem or hw->back.
qfe_status_code qfe_free_dma_mem(qfe_hw* hw, qfe_dma_mem* mem);

// Copy of n bytes by kind (qfe_copy_kind); a NULL pointer or another kind
// does nothing.
void qfe_memcpy_wj(void* dest, const void* src, UINT32 n, UINT32 kind);
// Fill of n bytes in host (QFE_NONDMA_MEM) or DMA memory (QFE_DMA_MEM); a
// NULL pointer or another kind does nothing.
void qfe_memset_wj(void* p, UINT8 value, UINT32 n, UINT32 kind);

void qfe_init_spinlock_wj(qfe_spinlock* lock);
void qfe_acquire_spinlock_wj(qfe_spinlock* lock);
void qfe_release_spinlock_wj(qfe_spinlock* lock);
void qfe_destroy_spinlock_wj(qfe_spinlock* lock);

// The layer's debug line: at most 511 characters, written under the
// hardware layers' mask (64) whatever `mask` says.
void qfe_debug(qfe_hw* hw, UINT32 mask, const char* format, ...) __attribute__((format(printf, 3, 4)));
