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

// Copper devices that negotiate flow control: the two first of qxb's copper
// rows, of qxc and of qxd.
inline constexpr UINT16 ZORBE_COPPER_AUTONEG_FC_DEVICE_IDS[6] = {ZorbeDeviceId(2, 7), ZorbeDeviceId(2, 8),
                                                                  ZorbeDeviceId(4, 0), ZorbeDeviceId(4, 1),
                                                                  ZorbeDeviceId(6, 0), ZorbeDeviceId(6, 1)};

// qxa media by row: two backplane, six fiber, two copper, two CX4.
inline constexpr UINT16 ZORBE_QXA_BACKPLANE_DEVICE_IDS[2] = {ZorbeDeviceId(1, 0), ZorbeDeviceId(1, 1)};
inline constexpr UINT16 ZORBE_QXA_FIBER_DEVICE_IDS[6] = {ZorbeDeviceId(1, 2), ZorbeDeviceId(1, 3), ZorbeDeviceId(1, 4),
                                                          ZorbeDeviceId(1, 5), ZorbeDeviceId(1, 6), ZorbeDeviceId(1, 7)};
inline constexpr UINT16 ZORBE_QXA_COPPER_DEVICE_IDS[2] = {ZorbeDeviceId(1, 8), ZorbeDeviceId(1, 9)};
inline constexpr UINT16 ZORBE_QXA_CX4_DEVICE_IDS[2] = {ZorbeDeviceId(1, 10), ZorbeDeviceId(1, 11)};
// qxa devices whose physical layer is fixed: three SR, one direct attach, one LR.
inline constexpr UINT16 ZORBE_QXA_SR_LAYER_DEVICE_IDS[3] = {ZorbeDeviceId(1, 2), ZorbeDeviceId(1, 3),
                                                             ZorbeDeviceId(1, 4)};
inline constexpr UINT16 ZORBE_QXA_DA_LAYER_DEVICE_ID = ZorbeDeviceId(1, 5);
inline constexpr UINT16 ZORBE_QXA_LR_LAYER_DEVICE_ID = ZorbeDeviceId(1, 6);
// The qxa device whose link is validated as ready, the one that refuses
// direct-attach copper modules, and the two the LAN-port swap leaves alone.
inline constexpr UINT16 ZORBE_QXA_VALIDATE_LINK_DEVICE_ID = ZorbeDeviceId(1, 11);
inline constexpr UINT16 ZORBE_QXA_NO_DA_MODULE_DEVICE_ID = ZorbeDeviceId(1, 7);
inline constexpr UINT16 ZORBE_QXA_NO_LAN_SWAP_DEVICE_IDS[2] = {ZorbeDeviceId(1, 8), ZorbeDeviceId(1, 9)};

// qxb media by row: seven backplane (the FPGA build among them), one CX4,
// two copper, seven fiber, one LCO fiber, the QSFP device and the bypass
// device (fixed fiber).
inline constexpr UINT16 ZORBE_QXB_BACKPLANE_DEVICE_IDS[7] = {ZorbeDeviceId(2, 0), ZorbeDeviceId(2, 1),
                                                              ZorbeDeviceId(2, 2), ZorbeDeviceId(2, 3),
                                                              ZorbeDeviceId(2, 4), ZorbeDeviceId(2, 5),
                                                              ZorbeDeviceId(2, 19)};
inline constexpr UINT16 ZORBE_QXB_CX4_DEVICE_ID = ZorbeDeviceId(2, 6);
inline constexpr UINT16 ZORBE_QXB_COPPER_DEVICE_IDS[2] = {ZorbeDeviceId(2, 7), ZorbeDeviceId(2, 8)};
inline constexpr UINT16 ZORBE_QXB_FIBER_DEVICE_IDS[7] = {ZorbeDeviceId(2, 9),  ZorbeDeviceId(2, 10),
                                                          ZorbeDeviceId(2, 11), ZorbeDeviceId(2, 12),
                                                          ZorbeDeviceId(2, 13), ZorbeDeviceId(2, 14),
                                                          ZorbeDeviceId(2, 15)};
inline constexpr UINT16 ZORBE_QXB_FIBER_LCO_DEVICE_ID = ZorbeDeviceId(2, 16);
// The qxb XAUI and SFP+ devices the external loopback treats apart, the one
// whose PHY over-temperature is checked and the one whose LED blink drives
// the second LED byte.
inline constexpr UINT16 ZORBE_QXB_XAUI_DEVICE_ID = ZorbeDeviceId(2, 5);
inline constexpr UINT16 ZORBE_QXB_SFP_DEVICE_ID = ZorbeDeviceId(2, 9);
inline constexpr UINT16 ZORBE_QXB_OVERTEMP_DEVICE_ID = ZorbeDeviceId(2, 8);
inline constexpr UINT16 ZORBE_QXB_SECOND_LED_DEVICE_ID = ZorbeDeviceId(2, 10);

template <size_t N>
constexpr bool ZorbeIdIn(const UINT16 (&ids)[N], UINT16 id) {
  for (UINT16 each : ids)
    if (each == id) return true;
  return false;
}
