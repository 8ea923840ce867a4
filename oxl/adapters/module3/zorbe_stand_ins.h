// Calls into parts of the family that are not built yet: each keeps the name
// and signature of the routine that will replace it, writes "<name>: not
// built yet" to the debug log and fails (the layer's empty-slot code, or
// "Not Implemented"), so no caller ever takes it for work done. Where a
// caller ignores the result, what the routine would have filled stays empty.
#pragma once

#include "oxl/adapters/module3/zorbe_type.h"
#include "oxl/device/oxl_adapter.h"

// ---- Hardware layer

// Installs no mailbox routine.
void zorbe_init_mbx_params_pf(zorbe_hw* hw);
// The plain mailbox read and write, with no mailbox: ZORBE_ERR_MBX.
int32_t zorbe_read_mbx(zorbe_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id);
int32_t zorbe_write_mbx(zorbe_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id);

// ---- Module 3

// Virtual functions: no record is filled and no adapter opens.
OXL_STATUS _OxlZorbeGetVirtualDeviceInformation(OXL_DEVICE_LOCATION location, OXL_DEVICE* device);
OXL_STATUS _OxlZorbeVirtInitializeAdapter(OXL_DEVICE_LOCATION location, OXL_DEVICE* device, OXL_ADAPTER_HANDLE* handle,
                                          UINT32 initFlags);
