// The adapter's pool of DMA transmit buffers that the families' transmit
// paths claim, share and release. The record's TxControl holds it; its lock
// guards claims, added references and releases, so callers must not reset or
// free a pool while another thread transmits on it. The handle is the
// caller's open adapter; these do not look it up in the adapter array.
#pragma once

#include "oxl/device/oxl_adapter.h"

// The index a failed claim answers and a successful release leaves.
inline constexpr UINT32 OXL_NO_TX_BUFFER = 0xFFFFFFFF;
// A pool that could not make all its buffers is kept from this many on.
inline constexpr UINT32 OXL_MIN_TX_BUFFERS = 8;

// Builds a pool of `count` zeroed DMA buffers of `size` bytes (a pool that
// exists is given back first):
//   0                                  all made
//   "Resource allocation succeeded but allocated less than requested."
//                                      8 or more made; the pool holds them
//   "Resource allocation failed"       the array, or fewer than 8 buffers,
//                                      could not be had; no pool is left
//   1                                  a NULL handle
OXL_STATUS _OxlAllocateTransmitBuffers(OXL_ADAPTER_HANDLE handle, UINT32 count, UINT32 size, UINT32 alignment);
// Frees every buffer, the array and the blast record; Size is kept.
void _OxlFreeTransmitBuffers(OXL_ADAPTER_HANDLE handle);
// Claims the first free buffer from Index on (round robin) for the queue:
// its index, or OXL_NO_TX_BUFFER when none is free or there is no pool.
UINT32 _OxlGetNextAvailableTransmitBuffer(OXL_ADAPTER_HANDLE handle, UINT32 queue);
// One more reference to a buffer the queue holds: 0; 1 when there is no pool,
// the index is out of range or another queue (or none) holds it.
UINT32 _OxlIncrementTransmitBufferReferenceAt(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32 queue);
// Drops one reference of the buffer *index names: FALSE on success, *index
// then OXL_NO_TX_BUFFER; the queue stays the holder until the last reference
// goes. TRUE, nothing changed, when there is no pool, the index is out of
// range, the queue does not hold it or it holds no reference.
BOOLEAN _OxlReleaseTransmitBufferAt(OXL_ADAPTER_HANDLE handle, UINT32* index, UINT32 queue);
// Every buffer free and without holder, Index 0: 0; "Adapter start required
// for this operation" when there is no pool (Index is rewound all the same).
OXL_STATUS _OxlResetAllTransmitBuffers(OXL_ADAPTER_HANDLE handle);
// The number of free buffers; 0 without a pool.
UINT32 _OxlGetTransmitBufferCount(OXL_ADAPTER_HANDLE handle);
// The smaller of the queue's free descriptors and the free buffers: 0; 1 for
// a NULL handle or count; the descriptor count's failure (count untouched).
OXL_STATUS _OxlGetTransmitResourceCountOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, UINT32* count);
