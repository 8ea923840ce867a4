// The fast-Ethernet family's PCI device ids (platform vendor), our own
// values from 0x8180: the 41 rows of the chipset table, by the generation
// of the chipset that integrates the MAC (0 for a discrete adapter).
#pragma once

#include "oxl/adapters/oxl_device_ids.h"

inline constexpr UINT16 FXN_FIRST_DEVICE_ID = 0x8180;
inline constexpr UINT16 FXN_LAST_DEVICE_ID = 0x81BF;

// Rows per chipset generation 0 to 7 (generation 1 has none).
inline constexpr UINT8 FXN_ROWS_PER_GENERATION[8] = {5, 0, 2, 5, 6, 8, 8, 7};
inline constexpr UINT32 FXN_DEVICE_ID_COUNT = 41;
static_assert(OxlDeviceIdTotal(FXN_ROWS_PER_GENERATION) == FXN_DEVICE_ID_COUNT);

inline constexpr auto Global_FxnDeviceIds =
    OxlDeviceIdRows<FXN_DEVICE_ID_COUNT>(FXN_FIRST_DEVICE_ID, FXN_ROWS_PER_GENERATION);

constexpr UINT16 FxnDeviceId(UINT32 generation, UINT32 row) {
  return OxlDeviceIdOf(FXN_FIRST_DEVICE_ID, FXN_ROWS_PER_GENERATION, generation, row);
}
