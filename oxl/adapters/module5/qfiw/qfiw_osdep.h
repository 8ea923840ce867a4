// What the RDMA engine uses of the 40-gigabit layer, which stays in module 5:
// its status codes, its OS services (registers, delays, host and DMA memory,
// copies, the debug line), the hardware object and the host-memory-cache
// bookkeeping with its segment and page helpers; and the engine's records
// in module 5's block. The one header through which the engine reaches
// module 5.
#pragma once

#include "oxl/adapters/module5/qfe_type.h"
#include "oxl/device/oxl_adapter.h"

struct qfiw_dev;

// The hardware object and the engine's device record (PeShared) of an open
// 40-gigabit adapter; NULL for an adapter without module 5's record.
qfe_hw* _OxlQfeEngineHw(OXL_ADAPTER_HANDLE handle);
qfiw_dev* _OxlQfeEngineDevice(OXL_ADAPTER_HANDLE handle);
