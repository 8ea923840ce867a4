// Identifiers of our own choosing that the library compares with.
#pragma once

#include "oxl/os/oxl_types.h"

// The platform vendor's PCI vendor id, which device-id substitution writes.
inline constexpr UINT16 OXL_PLATFORM_VENDOR_ID = 0x1AB4;
// The vendor id of the queue-pair 10-gigabit family, which substitution keeps.
inline constexpr UINT16 OXL_PVX_VENDOR_ID = 0x1AB6;
