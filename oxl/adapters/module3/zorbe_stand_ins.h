// Calls into parts of the family that are not built yet: each keeps the name
// and signature of the routine that will replace it, writes "<name>: not
// built yet" to the debug log and fails (the layer's empty-slot code, or
// "Not Implemented"), so no caller ever takes it for work done. Where a
// caller ignores the result, what the routine would have filled stays empty.
#pragma once

#include "oxl/adapters/module3/zorbe_type.h"
#include "oxl/device/oxl_adapter.h"

// ---- Module 3

void _OxlZorbeIcspDetectRegister(OXL_ADAPTER_STRUCTURE* adapter);
// Offload set-ups the offload switch calls (enable or disable).
OXL_STATUS _OxlZorbeSetupMacSecOffload(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
OXL_STATUS _OxlZorbeSetupIpSecOffload(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
// The MACsec defaults the offload defaults call.
OXL_STATUS _OxlZorbeSetupMacSecDefaults(OXL_ADAPTER_HANDLE handle);
