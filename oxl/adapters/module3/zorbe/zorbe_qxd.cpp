// The fourth generation's NVM parameters and its FLSW writers, which hold
// the NVM resource around the generic writer.
#include "oxl/adapters/module3/zorbe/zorbe_api.h"
#include "oxl/adapters/module3/zorbe/zorbe_common.h"
#include "oxl/adapters/module3/zorbe/zorbe_fill.h"
#include "oxl/adapters/module3/zorbe/zorbe_generations.h"
#include "oxl/adapters/module3/zorbe/zorbe_osdep.h"
#include "oxl/adapters/module3/zorbe/zorbe_phy.h"

int32_t zorbe_init_eeprom_params_qxd(zorbe_hw* hw) {
  ZORBE_ENTER();
  // Must be taken before the shared routine runs, because that routine sets the type and the first
  // call could no longer be told from later ones.
  bool fresh = hw->eeprom.type == zorbe_eeprom_uninitialized;
  int32_t status = zorbe_init_eeprom_params_qxc(hw);
  // On the first call only, and only if the register reports FLSW, the operation table gets the
  // FLSW entries. Repeated calls leave the table alone.
  if (fresh && (zorbe_read_reg(hw, ZORBE_FLA) & ZORBE_FLA_FLSW_NVM))
    zorbeApplyFill(hw->eeprom.ops, ZORBE_QXD_FLSW_NVM_FILL, ZorbeFillFacts{});
  return status;
}

int32_t zorbe_write_flsw_qxd(zorbe_hw* hw, UINT16 offset, UINT16 data) {
  // A single word is a buffer of length one; the address of the by-value parameter is valid until
  // the call returns.
  return zorbe_write_flsw_buffer_qxd(hw, offset, 1, &data);
}

int32_t zorbe_write_flsw_buffer_qxd(zorbe_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  ZORBE_ENTER();
  // Takes the resource by hand, as the helper of the third generation is local to its own file.
  // The order is the same: no grant, no write, and a release whatever the writer returns.
  if (zorbe_acquire_swfw_semaphore(hw, ZORBE_GSSR_NVM) != ZORBE_SUCCESS) return ZORBE_ERR_SWFW_SYNC;
  int32_t status = zorbe_write_eeprom_buffer_flsw_generic(hw, offset, words, data);
  zorbe_release_swfw_semaphore(hw, ZORBE_GSSR_NVM);
  return status;
}

// ---- DMA coalescing

namespace {

constexpr UINT32 kDmacEnable = 1u << 31;
constexpr UINT32 kDmacIncludeManageability = 1u << 28;
constexpr UINT32 kDmacKeepHigh = 0xFF000000;
constexpr UINT32 kDmacHighPriorityShift = 16;
// The watchdog value is written in steps of 32: 1000 becomes 31. The largest, 65535, becomes 2047
// and stays below the class bits at 16.
constexpr UINT32 kDmacWatchdogShift = 5;
constexpr UINT32 kDmcthThreshold = 0x1FF;
constexpr UINT32 kCompanionClear = 0x000FFFF0;
constexpr UINT32 kRxPbSizeKbShift = 10;
constexpr UINT32 kRxPbSizeKbMask = 0x3FF;

// One 32-bit register per class, so class 2 is at the base plus 8.
UINT32 dmcth(UINT32 tc) { return ZORBE_DMCTH_BASE + 4 * tc; }

}  // namespace

int32_t zorbe_dmac_config_tcs_qxd(zorbe_hw* hw) {
  ZORBE_ENTER();
  // The default holds for every speed other than 100 Mb and 1 Gb, an unknown one included.
  UINT32 headroom = 81;
  if (hw->mac.dmac_config.link_speed == ZORBE_LINK_SPEED_100_FULL)
    headroom = 1;
  else if (hw->mac.dmac_config.link_speed == ZORBE_LINK_SPEED_1GB_FULL)
    headroom = 9;
  for (UINT32 tc = 0; tc < ZORBE_TRAFFIC_CLASSES; ++tc) {
    // The old threshold is always cleared, so classes at or above num_tcs end up with 0.
    UINT32 reg = zorbe_read_reg(hw, dmcth(tc)) & ~kDmcthThreshold;
    if (tc < hw->mac.dmac_config.num_tcs) {
      UINT32 size = (zorbe_read_reg(hw, ZORBE_RXPBSIZE(tc)) >> kRxPbSizeKbShift) & kRxPbSizeKbMask;
      // A buffer of 384 at the default headroom gives 384 - 81 = 303. The test keeps the unsigned
      // difference from wrapping when the buffer is no larger than the headroom.
      if (size > headroom) reg |= (size - headroom) & kDmcthThreshold;
    }
    zorbe_write_reg(hw, dmcth(tc), reg);
  }
  return ZORBE_SUCCESS;
}

int32_t zorbe_dmac_update_tcs_qxd(zorbe_hw* hw) {
  ZORBE_ENTER();
  // Coalescing is off while the thresholds change. The enable bit is set at the end without regard
  // to its earlier state.
  zorbe_write_reg(hw, ZORBE_DMACR, zorbe_read_reg(hw, ZORBE_DMACR) & ~kDmacEnable);
  zorbe_dmac_config_tcs_qxd(hw);
  zorbe_write_reg(hw, ZORBE_DMACR, zorbe_read_reg(hw, ZORBE_DMACR) | kDmacEnable);
  return ZORBE_SUCCESS;
}

int32_t zorbe_dmac_config_qxd(zorbe_hw* hw) {
  ZORBE_ENTER();
  UINT32 reg = zorbe_read_reg(hw, ZORBE_DMACR) & ~kDmacEnable;
  zorbe_write_reg(hw, ZORBE_DMACR, reg);
  const zorbe_dmac_settings& config = hw->mac.dmac_config;
  // A watchdog of 0 means coalescing stays off, which the write above has already done.
  if (config.watchdog_timer == 0) return ZORBE_SUCCESS;
  zorbe_dmac_config_tcs_qxd(hw);
  zorbe_write_reg(hw, ZORBE_DMAC_COMPANION, zorbe_read_reg(hw, ZORBE_DMAC_COMPANION) & ~kCompanionClear);
  // Keeps the top byte and rebuilds the rest, so old class bits do not linger. An FCoE class of 3
  // then adds 1 << 3 << 16 = 0x00080000.
  reg = (zorbe_read_reg(hw, ZORBE_DMACR) & kDmacKeepHigh) | (config.watchdog_timer >> kDmacWatchdogShift);
  // A class beyond the eight would shift past the field.
  if (config.fcoe_en && config.fcoe_tc < ZORBE_TRAFFIC_CLASSES) reg |= (1u << config.fcoe_tc) << kDmacHighPriorityShift;
  // Enable goes in with the last write, after thresholds and watchdog are in place.
  zorbe_write_reg(hw, ZORBE_DMACR, reg | kDmacEnable | kDmacIncludeManageability);
  return ZORBE_SUCCESS;
}
