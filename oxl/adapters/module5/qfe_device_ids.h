// The 40-gigabit family's PCI device ids (platform vendor), our own values
// from 0x8140: the physical-function group (a single id, a run of three, a
// run of seven, another single id) and the virtual-function group.
#pragma once

#include "oxl/os/oxl_types.h"

inline constexpr UINT16 QFE_FIRST_DEVICE_ID = 0x8140;
inline constexpr UINT16 QFE_LAST_DEVICE_ID = 0x817F;

inline constexpr UINT16 QFE_PF_DEVICE_IDS[12] = {
    0x8140,                                                  // single; the link-less platform
    0x8142, 0x8143, 0x8144,                                  // run of three
    0x8146, 0x8147, 0x8148, 0x8149, 0x814A, 0x814B, 0x814C,  // run of seven
    0x814E,                                                  // single
};
inline constexpr UINT16 QFE_VF_DEVICE_IDS[3] = {0x8150, 0x8151, 0x8152};

inline constexpr UINT16 QFE_DEV_ID_LINKLESS = QFE_PF_DEVICE_IDS[0];
// The id a VF adapter's hardware state carries.
inline constexpr UINT16 QFE_DEV_ID_VF = QFE_VF_DEVICE_IDS[0];
// Of the vendor but in neither group: a generic device the module refuses.
inline constexpr UINT16 QFE_DEV_ID_GENERIC = 0x817F;

// Devices whose admin-queue completion is polled in 1000-us steps (two
// physical functions and one virtual function); the others poll in 10-us steps.
inline constexpr UINT16 QFE_SLOW_POLL_DEVICE_IDS[3] = {QFE_PF_DEVICE_IDS[3], QFE_PF_DEVICE_IDS[11],
                                                       QFE_VF_DEVICE_IDS[2]};
