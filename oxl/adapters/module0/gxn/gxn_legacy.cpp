/*
 * Carries out the reset and setup steps that several adapter families share, working on device
 * registers through the handle it is given and keeping no state of its own. The quiesce step masks
 * interrupts before it stops receive and transmit, and statistics are cleared simply by reading
 * them. Only the address read reports a failure.
 */
#include "oxl/adapters/module0/gxn/gxn_legacy.h"

#include <iterator>

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/os/oxl_debug.h"

namespace {

constexpr UINT32 kTctlPadShortPackets = 0x8;
constexpr UINT32 kTxdctlThresholdBits = 0x003F0000 | 1u << 24;
constexpr UINT32 kTxdctlThresholds = 1u << 16 | 1u << 24;

}  // namespace

void gxn_legacy_quiesce(gxn_hw* hw, const char* caller) {
  OxlMaskedDebugPrint(GXN_DEBUG, "%s: Masking off all interrupts\n", caller);
  gxn_write_reg(hw, GXN_IMC, 0xFFFFFFFF);
  gxn_write_reg(hw, GXN_RCTL, 0);
  gxn_write_reg(hw, GXN_TCTL, kTctlPadShortPackets);
  gxn_write_flush(hw);
}

void gxn_legacy_mask_interrupts(gxn_hw* hw) {
  gxn_write_reg(hw, GXN_IMC, 0xFFFFFFFF);
  gxn_read_reg(hw, GXN_ICR);
}

void gxn_legacy_zero_mta(gxn_hw* hw, const char* caller, bool flush) {
  OxlMaskedDebugPrint(GXN_DEBUG, "%s: Zeroing the MTA\n", caller);
  for (UINT32 i = 0; i < hw->mac.mta_reg_count; ++i) {
    gxn_write_reg_array(hw, GXN_MTA, i, 0);
    if (flush) gxn_write_flush(hw);
  }
}

void gxn_legacy_clear_counters(gxn_hw* hw, UINT32 count) {
  gxn_clear_hw_cntrs_base_generic(hw);
  // The values read are dropped. A count above the table's 21 entries stops at the end of the
  // table.
  for (UINT32 i = 0; i < count && i < std::size(GXN_LEGACY_COUNTERS); ++i) gxn_read_reg(hw, GXN_LEGACY_COUNTERS[i]);
}

void gxn_legacy_set_tx_descriptor_thresholds(gxn_hw* hw) {
  const UINT32 value = gxn_read_reg(hw, GXN_TXDCTL) & ~kTxdctlThresholdBits;
  gxn_write_reg(hw, GXN_TXDCTL, value | kTxdctlThresholds);
}

int32_t gxn_legacy_read_perm_addr(gxn_hw* hw, const char* caller) {
  // Word 0x3412 is stored as 0x12, then 0x34. A failure at word 1 leaves the first two bytes of
  // perm_addr already replaced.
  for (UINT16 i = 0; i < 3; ++i) {
    UINT16 word = 0;
    const int32_t ret = gxn_read_nvm(hw, i, 1, &word);
    if (ret) {
      OxlMaskedDebugPrint(GXN_DEBUG, "%s: NVM Read Error\n", caller);
      return ret;
    }
    hw->mac.perm_addr[2 * i] = static_cast<UINT8>(word);
    hw->mac.perm_addr[2 * i + 1] = static_cast<UINT8>(word >> 8);
  }
  return GXN_SUCCESS;
}
