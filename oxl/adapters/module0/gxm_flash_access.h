// Module 0's flash access through the I/O BAR.
#pragma once

#include "oxl/device/oxl_adapter.h"

// Byte offset + 0x80000 to the address port, the value through the data
// port's lane (offset & 3 for bytes, offset & 2 for words): 0; "Adapter
// handle is invalid"; 1 for a NULL value.
OXL_STATUS OxlGxmReadFlashIo8(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8* value);
OXL_STATUS OxlGxmReadFlashIo16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16* value);
OXL_STATUS OxlGxmReadFlashIo32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32* value);
OXL_STATUS OxlGxmWriteFlashIo8(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8 value);
OXL_STATUS OxlGxmWriteFlashIo16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16 value);
OXL_STATUS OxlGxmWriteFlashIo32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 value);
