// Packet-buffer FIFO and descriptor-cache diagnostics: buffer sizes, their
// ranges in one linear dword space, and dword access by the method each
// family's hardware offers (a mapped window, paged on type 60, or 16-byte
// lines through 0x03100), plus the receive-address load and the chicken
// bits of types 20-59.
//
// Sizes are in bytes, ranges half-open in dwords. Reads, writes and
// selected reads answer raw 1 for a null handle or output pointer and for
// an offset at or beyond the FIFO size; otherwise the status of the last
// register access (the type-68 routines: 0).
#pragma once

#include "oxl/device/oxl_adapter.h"

UINT32 OxlGxmGetFifoSize(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlGxmGetFifoRange(OXL_ADAPTER_HANDLE handle, OXL_FIFO_TYPE type, UINT32* start, UINT32* end);
OXL_STATUS _OxlGxmReadFifo32(OXL_ADAPTER_HANDLE handle, UINT32 dwordOffset, UINT32* value);
OXL_STATUS _OxlGxmWriteFifo32(OXL_ADAPTER_HANDLE handle, UINT32 dwordOffset, UINT32 data);

// Type 62: receive, transmit and switch buffers.
UINT32 _OxlFennikGetFifoSize(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlFennikGetFifoRange(OXL_ADAPTER_HANDLE handle, OXL_FIFO_TYPE type, UINT32* start, UINT32* end);
OXL_STATUS _OxlFennikReadFifo32(OXL_ADAPTER_HANDLE handle, UINT32 dwordOffset, UINT32* value);
OXL_STATUS _OxlFennikWriteFifo32(OXL_ADAPTER_HANDLE handle, UINT32 dwordOffset, UINT32 data);

// Types 64-67: encoded buffer sizes; type 4 is every port's receive buffer.
UINT32 _OxlQebcGetTxFifoSize(OXL_ADAPTER_HANDLE handle);
UINT32 _OxlQebcGetRxFifoSize(OXL_ADAPTER_HANDLE handle);
UINT32 _OxlQebcDecodeRxFifoSizeFromEeprom(OXL_ADAPTER_HANDLE handle, UINT32 port);
UINT32 _OxlQebcGetCombinedRxFifoSize(OXL_ADAPTER_HANDLE handle);
UINT32 _OxlQebcGetFifoSize(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlQebcGetFifoRange(OXL_ADAPTER_HANDLE handle, OXL_FIFO_TYPE type, UINT32* start, UINT32* end);
OXL_STATUS _OxlQebcReadSelectedFifo32(OXL_ADAPTER_HANDLE handle, UINT32 dwordOffset, OXL_FIFO_TYPE type,
                                      UINT32* value);
OXL_STATUS _OxlQebcReadFifo32(OXL_ADAPTER_HANDLE handle, UINT32 dwordOffset, UINT32* value);
OXL_STATUS _OxlQebcWriteFifo32(OXL_ADAPTER_HANDLE handle, UINT32 dwordOffset, UINT32 data);

// Types 68 and above: receive, management receive (type 4), transmit and
// management transmit buffers in that order; any other type is an empty
// range at their end.
UINT32 _OxlQebfGetRxFifoSize(OXL_ADAPTER_HANDLE handle);
UINT32 _OxlQebfGetMngRxFifoSize(OXL_ADAPTER_HANDLE handle);
UINT32 _OxlQebfGetTxFifoSize(OXL_ADAPTER_HANDLE handle);
UINT32 _OxlQebfGetMngTxFifoSize(OXL_ADAPTER_HANDLE handle);
UINT32 _OxlQebfGetFifoSize(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlQebfGetFifoRange(OXL_ADAPTER_HANDLE handle, OXL_FIFO_TYPE type, UINT32* start, UINT32* end);
OXL_STATUS _OxlQebfReadFifo32(OXL_ADAPTER_HANDLE handle, UINT32 dwordOffset, UINT32* value);
OXL_STATUS _OxlQebfWriteFifo32(OXL_ADAPTER_HANDLE handle, UINT32 dwordOffset, UINT32 data);
OXL_STATUS _OxlQebfReadSelectedFifo32(OXL_ADAPTER_HANDLE handle, UINT32 dwordOffset, OXL_FIFO_TYPE type,
                                      UINT32* value);

// Descriptor caches of types 60 and above (size 0 and "Not Implemented"
// below). The read answers 1 for an index at or beyond the cache.
UINT32 _OxlGxmGetDescriptorCacheSize(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlGxmGetDescriptorCacheRange(OXL_ADAPTER_HANDLE handle, OXL_DESCRIPTOR_CACHE_TYPE type, UINT32* start,
                                          UINT32* end);
OXL_STATUS _OxlGxmReadDescriptorCache32(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32* value);

// 0, or 1 for an index beyond the receive-address table (24 entries on 62
// and from 64, 8 otherwise).
OXL_STATUS _OxlGxmSetMacAddress(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT8* address);

void _OxlGxmInitializeChickenBits(OXL_ADAPTER_HANDLE handle);
