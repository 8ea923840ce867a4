// What the chipset LAN's files share among themselves.
#pragma once

#include "oxl/adapters/module0/gxn/gxn_hw.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/os/oxl_debug.h"

#define GXN_QOXA_LOG(...) OxlMaskedDebugPrint(GXN_DEBUG, __VA_ARGS__)

// The PHY reset slot reports a block (the firmware's, or reset_disable).
bool gxn_qoxa_reset_blocked(gxn_hw* hw);
// Reads a PHY register, changes bits and writes it back, results ignored: a
// failed read skips the write.
void gxn_qoxa_modify_phy(gxn_hw* hw, int32_t (*read)(gxn_hw*, UINT32, UINT16*),
                         int32_t (*write)(gxn_hw*, UINT32, UINT16), UINT32 reg, UINT16 clear, UINT16 set);
