/*
 * Passes register access, delays and entry log lines on to the library. Register calls go through
 * hw->back, so that must be set first, and a write's status is not returned.
 */
#include "oxl/adapters/module2/zorb/zorb_osdep.h"

#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/os/oxl_time.h"

UINT32 zorb_read_reg(zorb_hw* hw, UINT32 reg) { return _OxlReadMacReg(hw->back, reg); }

void zorb_write_reg(zorb_hw* hw, UINT32 reg, UINT32 value) { OxlWriteMacRegister32(hw->back, reg, value); }

void zorb_usec_delay(UINT32 microseconds) { OxlDelayMicroseconds(microseconds); }

void zorb_msec_delay(UINT32 milliseconds) { OxlDelayMilliseconds(milliseconds); }

void zorb_entering(const char* name) { OxlMaskedDebugPrint(OXL_DEBUG_ENTRY, "Entering %s\n", name); }
