// The 10-gigabit family's PCI device ids (platform vendor), our own values
// from 0x8100: the 47 ids of the MAC-type switch, by `zorbe_mac_type`
// number, and the ids the module names by role.
#pragma once

#include "oxl/adapters/oxl_device_ids.h"

inline constexpr UINT16 ZORBE_FIRST_DEVICE_ID = 0x8100;
inline constexpr UINT16 ZORBE_LAST_DEVICE_ID = 0x813F;

// Rows per zorbe_mac_type 0 to 7: qxa, qxb, qxb VF, qxc, qxc VF, qxd, qxd VF.
inline constexpr UINT8 ZORBE_ROWS_PER_MAC_TYPE[8] = {0, 12, 20, 2, 5, 2, 4, 2};
inline constexpr UINT32 ZORBE_DEVICE_ID_COUNT = 47;
static_assert(OxlDeviceIdTotal(ZORBE_ROWS_PER_MAC_TYPE) == ZORBE_DEVICE_ID_COUNT);

inline constexpr auto Global_ZorbeDeviceIds =
    OxlDeviceIdRows<ZORBE_DEVICE_ID_COUNT>(ZORBE_FIRST_DEVICE_ID, ZORBE_ROWS_PER_MAC_TYPE);

constexpr UINT16 ZorbeDeviceId(UINT32 type, UINT32 row) {
  return OxlDeviceIdOf(ZORBE_FIRST_DEVICE_ID, ZORBE_ROWS_PER_MAC_TYPE, type, row);
}

// The FPGA builds: the last id of qxb and of qxc, the last two of qxd.
inline constexpr UINT16 ZORBE_FPGA_DEVICE_IDS[4] = {ZorbeDeviceId(2, 19), ZorbeDeviceId(4, 4), ZorbeDeviceId(6, 2),
                                                     ZorbeDeviceId(6, 3)};
// The virtual functions the module recognises at an ordinary location (two
// of the second generation, two of the third), and the one a scan gives
// each generation's VFs.
inline constexpr UINT16 ZORBE_VF_DEVICE_IDS[4] = {ZorbeDeviceId(3, 0), ZorbeDeviceId(3, 1), ZorbeDeviceId(5, 0),
                                                   ZorbeDeviceId(5, 1)};
inline constexpr UINT16 ZORBE_DEV_ID_QXB_VF = ZORBE_VF_DEVICE_IDS[0];
inline constexpr UINT16 ZORBE_DEV_ID_QXC_VF = ZORBE_VF_DEVICE_IDS[2];
// The adapters with a bypass controller, one qxb and one qxc.
inline constexpr UINT16 ZORBE_BYPASS_DEVICE_IDS[2] = {ZorbeDeviceId(2, 18), ZorbeDeviceId(4, 3)};
// The qxb QSFP device.
inline constexpr UINT16 ZORBE_DEV_ID_QXB_QSFP = ZorbeDeviceId(2, 17);
// The fourth-generation device whose register writes are followed by a read.
inline constexpr UINT16 ZORBE_DEV_ID_QXD_FLUSHED_WRITES = ZorbeDeviceId(6, 0);
