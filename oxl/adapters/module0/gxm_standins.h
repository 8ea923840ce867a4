// Functions of module 0 and its hardware layer that later work builds, under
// their final names. Until then each logs "<name>: not built yet" and fails:
// the layer's with -3 (false, 0 or nothing where the function has no
// result), the module's with "Not Implemented" (FALSE, no medium or nothing).
// A family filler installs operations that fail the same way, so no family
// that is not built reaches a null operation's success.
#pragma once

#include "oxl/adapters/module0/gxn_hw.h"
#include "oxl/device/oxl_adapter.h"

// The log mask of a stand-in's line.
inline constexpr UINT32 GXM_STANDIN_DEBUG = 0x00800000;

// ---- Hardware layer: the family fillers
void gxn_init_function_pointers_qeba(gxn_hw* hw);
