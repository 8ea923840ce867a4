/*
 * Decides from the management registers, and for two MAC types from an NVM word, whether the
 * firmware is in pass-through mode.
 */
#include "oxl/adapters/module0/gxn_manage.h"

#include "oxl/adapters/module0/gxn_api.h"
#include "oxl/adapters/module0/gxn_mac.h"
#include "oxl/adapters/module0/gxn_osdep.h"

namespace {

constexpr UINT32 kMancReceiveTcoEnable = 1u << 17;
constexpr UINT32 kFactpsManageabilityClockGated = 1u << 29;
constexpr UINT32 kFwsmModeMask = 0x0000000E;
constexpr UINT32 kFwsmPassThroughMode = 0x2u << 1;
constexpr UINT16 kNvmInitControl2 = 0x0F;

}  // namespace

bool gxn_enable_mng_pass_thru(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (!hw->mac.asf_firmware_present) return false;
  const UINT32 manc = gxn_read_reg(hw, GXN_MANC);
  if (!(manc & kMancReceiveTcoEnable)) return false;
  if (hw->mac.has_fwsm) {
    const UINT32 fwsm = gxn_read_reg(hw, GXN_FWSM);
    const UINT32 factps = gxn_read_reg(hw, GXN_FACTPS);
    // The mode field starts at bit 1, so mode 2 appears as 0x4 under the mask.
    return !(factps & kFactpsManageabilityClockGated) && (fwsm & kFwsmModeMask) == kFwsmPassThroughMode;
  }
  if (hw->mac.type == gxn_qomd || hw->mac.type == gxn_qome) {
    const UINT32 factps = gxn_read_reg(hw, GXN_FACTPS);
    // Starting at zero makes a word the read did not fill fail the mode test.
    UINT16 word = 0;
    gxn_read_nvm(hw, kNvmInitControl2, 1, &word);
    // Bits 13-14 must hold 2, as in 0x4000.
    return !(factps & kFactpsManageabilityClockGated) && ((word >> 13) & 0x3) == 0x2;
  }
  return (manc & 0x3) == 0x1;
}
