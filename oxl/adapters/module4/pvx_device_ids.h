// The queue-pair 10-gigabit family's two PCI device ids, our own values
// under the family's own vendor id (OXL_PVX_VENDOR_ID).
#pragma once

#include "oxl/os/oxl_ids.h"

inline constexpr UINT16 PVX_DEVICE_IDS[2] = {0x0E01, 0x0E02};
