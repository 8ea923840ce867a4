// What the zorb layer needs of the library: register access through the
// adapter record (so the module's memory or port path applies), delays and
// its log lines.
#pragma once

#include "oxl/adapters/module2/zorb/zorb_hw.h"
#include "oxl/os/oxl_debug.h"

inline constexpr UINT32 ZORB_DEBUG = 0x40;

// The register through the adapter's read slot; 0 when that fails.
UINT32 zorb_read_reg(zorb_hw* hw, UINT32 reg);
void zorb_write_reg(zorb_hw* hw, UINT32 reg, UINT32 value);
void zorb_usec_delay(UINT32 microseconds);
void zorb_msec_delay(UINT32 milliseconds);
// "Entering <name>" under the entry mask.
void zorb_entering(const char* name);

// A layer log line; the format begins with "%s: " for the function's name.
#define ZORB_LOG(...) OxlMaskedDebugPrint(ZORB_DEBUG, __VA_ARGS__)
