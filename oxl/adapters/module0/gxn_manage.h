// Manageability: whether the controller's firmware passes traffic through
// to the management controller, which keeps the family from powering the
// PHY or the SerDes down.
#pragma once

#include "oxl/adapters/module0/gxn_hw.h"

inline constexpr UINT32 GXN_FACTPS = 0x05B30;

bool gxn_enable_mng_pass_thru(gxn_hw* hw);
