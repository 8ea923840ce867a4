// The first 10-gigabit family's four PCI device ids (platform vendor), our
// own values from 0x81C0, three of them naming the optics module.
#pragma once

#include "oxl/os/oxl_types.h"

inline constexpr UINT16 ZORB_FIRST_DEVICE_ID = 0x81C0;
inline constexpr UINT16 ZORB_LAST_DEVICE_ID = 0x81CF;

inline constexpr UINT16 ZORB_DEV_ID_CORRIN = 0x81C1;
inline constexpr UINT16 ZORB_DEV_ID_XPAK = 0x81C2;
inline constexpr UINT16 ZORB_DEV_ID_ELVUN = 0x81C3;
inline constexpr UINT16 ZORB_DEVICE_IDS[4] = {0x81C0, ZORB_DEV_ID_CORRIN, ZORB_DEV_ID_XPAK, ZORB_DEV_ID_ELVUN};
