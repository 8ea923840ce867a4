// The operation of the 40-gigabit module that later work builds: the RDMA
// engine's teardown. It has its final name and signature, writes "<name>:
// not built yet" to the debug log and fails with "Not Implemented" (3).
#pragma once

#include "oxl/device/oxl_adapter.h"

// ---- RDMA engine
OXL_STATUS _OxlQfeDestroyPeControlQueuePair(OXL_ADAPTER_HANDLE adapter);
