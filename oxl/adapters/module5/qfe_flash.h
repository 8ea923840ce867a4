// Flash access of the 40-gigabit module: the window in the register BAR,
// the firmware's NVM module commands under ownership (protected mode), the
// bit-banged and register-driven access of a blank NVM (unprotected mode),
// and modules cut out of a combined image.
#pragma once

#include "oxl/adapters/module5/qfe_type.h"
#include "oxl/device/oxl_adapter.h"

// Takes receive-queue events until the NVM-update event of the module
// pointer, byte offset and length comes: 0; "Admin Queue command failed"
// when none came within 200 s (no-work waits and other queue errors alike
// count 100 ms each) and none is pending.
OXL_STATUS _OxlQfeWaitForNvmUpdateCompletion(OXL_ADAPTER_HANDLE adapter, UINT8 modulePointer, UINT32 offset,
                                             UINT16 length);
