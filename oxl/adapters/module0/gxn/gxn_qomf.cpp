/*
 * Fills the operation tables for one dual-function, PCIe gigabit MAC family and supplies the
 * routines they point to: locking, PHY and Qygh register access, link setup, reset, init and NVM
 * writes. The MAC parameters must be set first, because they choose the media type that the PHY
 * parameters, link code and init branch on. PHY, Qygh and NVM accesses each take their own
 * software/firmware resource, through one bounded acquire routine. Reset and init program the MAC,
 * and init then decides whether paged PHY access needs the slow, verified page select. Link-up
 * later retunes the Qygh side and packet gap to the negotiated speed.
 */
#include "oxl/adapters/module0/gxn/gxn_qomf.h"

#include <algorithm>

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_device_ids.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_manage.h"
#include "oxl/adapters/module0/gxn/gxn_nvm.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/adapters/module0/gxn/gxn_phy.h"
#include "oxl/adapters/module0/gxn/gxn_phy_generic.h"
#include "oxl/os/oxl_debug.h"

namespace {

#define GXN_LOG(...) OxlMaskedDebugPrint(GXN_DEBUG, __VA_ARGS__)

constexpr UINT32 kSwfwTries = 50;
// Waited three times in a verified access: after the page select, after its read-back and after
// the register access, so each such access costs at least 600 microseconds.
constexpr UINT32 kPageSettleUs = 200;
constexpr UINT32 kFwsmModeMask = 0x0000000E;
constexpr UINT32 kEecdSizeShift = 11;
constexpr UINT32 kEecdSizeMask = 0xFu << kEecdSizeShift;
constexpr UINT32 kMngConfig = 0x01010;
constexpr UINT32 kCtrlSlu = 1u << 6;
constexpr UINT32 kCtrlForceSpeed = 1u << 11;
constexpr UINT32 kCtrlForceDuplex = 1u << 12;
constexpr UINT32 kCtrlDeviceReset = 1u << 26;
constexpr UINT32 kTxPacing = 0x00410;
constexpr UINT32 kTipgMask = 0x3FF;

// Qygf offsets: page in bits 5-15, register in bits 0-4.
constexpr UINT32 kQygfPage2Reg21 = 0x55;
// Page 5, register 26: 0xBA >> 5 is 5 and 0xBA & 0x1F is 26.
constexpr UINT32 kQygfCableLength = 0xBA;
constexpr UINT32 kQygfPage193Reg16 = 0x1830;
constexpr UINT32 kQygfPage193Reg20 = 0x1834;
constexpr UINT32 kQygfPage194Reg18 = 0x1852;

// Counters beyond the generic base set; gxn_clear_hw_cntrs_qomf reads each one and drops the
// value.
constexpr UINT32 kQomfCounters[] = {
    0x0405C, 0x04060, 0x04064, 0x04068, 0x0406C, 0x04070, 0x040D8, 0x040DC, 0x040E0, 0x040E4,
    0x040E8, 0x040EC, 0x04004, 0x0400C, 0x04034, 0x0403C, 0x040F8, 0x040FC, 0x040B4, 0x040B8,
    0x040BC, 0x04100, 0x04124, 0x04104, 0x04108, 0x0410C, 0x04110, 0x04118, 0x0411C, 0x04120,
};

// Function 0 owns PHY0 and any other function number gets PHY1, so bus.func must be right before
// the first PHY access.
UINT16 phyResource(const gxn_hw* hw) { return hw->bus.func == 0 ? GXN_QOMF_SWFW_PHY0 : GXN_QOMF_SWFW_PHY1; }

// Plain read-modify-write with no lock of its own; two callers on the same register could lose
// each other's bits.
void setBits(gxn_hw* hw, UINT32 reg, UINT32 bits) { gxn_write_reg(hw, reg, gxn_read_reg(hw, reg) | bits); }
void clearBits(gxn_hw* hw, UINT32 reg, UINT32 bits) { gxn_write_reg(hw, reg, gxn_read_reg(hw, reg) & ~bits); }
// The value is not masked here, so it must already be shifted into place and lie inside the mask,
// or it would set neighbouring bits.
void setField(gxn_hw* hw, UINT32 reg, UINT32 mask, UINT32 value) {
  gxn_write_reg(hw, reg, (gxn_read_reg(hw, reg) & ~mask) | value);
}

// One paged Qygf access on MDIC; the PHY resource is the caller's.
int32_t qygfAccess(gxn_hw* hw, UINT32 offset, UINT16* data, bool read) {
  // For offset 0x1834 the page is 0x1834 >> 5 = 193 and the register is 0x1834 & 0x1F = 20.
  const UINT16 page = static_cast<UINT16>((offset >> 5) & 0x7FF);
  const UINT32 reg = offset & 0x1F;
  // Registers 30 and 31 are paged through register 29 and the lower ones through register 22, so
  // the choice must follow the register being accessed.
  const UINT32 select = reg < 30 ? 22 : 29;
  int32_t ret = gxn_write_phy_reg_mdic(hw, select, page);
  if (ret) return ret;
  if (hw->dev_spec._Qomf.mdic_wa_enable) {
    gxn_usec_delay(kPageSettleUs);
    // Starting from zero means a read that stores nothing counts as a mismatch for any page other
    // than 0, and the access stops before touching a register on the wrong page.
    UINT16 readBack = 0;
    gxn_read_phy_reg_mdic(hw, select, &readBack);
    if (readBack != page) return GXN_ERR_PHY;
    gxn_usec_delay(kPageSettleUs);
    ret = read ? gxn_read_phy_reg_mdic(hw, reg, data) : gxn_write_phy_reg_mdic(hw, reg, *data);
    gxn_usec_delay(kPageSettleUs);
    return ret;
  }
  return read ? gxn_read_phy_reg_mdic(hw, reg, data) : gxn_write_phy_reg_mdic(hw, reg, *data);
}

// The page select and the register access must happen under one hold of the PHY resource,
// otherwise another holder could change the page between them. The resource is released on failure
// too.
int32_t qygfPaged(gxn_hw* hw, UINT32 offset, UINT16* data, bool read) {
  int32_t ret = gxn_acquire_phy_qomf(hw);
  if (ret) return ret;
  ret = qygfAccess(hw, offset, data, read);
  gxn_release_phy_qomf(hw);
  return ret;
}

// Qygh registers are guarded by the MAC CSR resource, not the PHY one, so this may be called while
// the PHY resource is free or held. An error from here means the resource was not obtained and no
// register was touched.
int32_t qyghAccess(gxn_hw* hw, UINT32 offset, UINT16* data, bool read) {
  const int32_t ret = gxn_acquire_mac_csr_qomf(hw);
  if (ret) return ret;
  if (read)
    __gxn_read_qygh_reg(hw, offset, data, true);
  else
    __gxn_write_qygh_reg(hw, offset, *data, true);
  gxn_release_mac_csr_qomf(hw);
  return GXN_SUCCESS;
}

// If the read fails the value stays 0 and the write is still tried; both results are dropped, so
// this suits only best-effort settings.
void qyghSetBits(gxn_hw* hw, UINT32 reg, UINT16 bits) {
  UINT16 value = 0;
  gxn_read_qygh_reg_qomf(hw, reg, &value);
  gxn_write_qygh_reg_qomf(hw, reg, static_cast<UINT16>(value | bits));
}

// Offset 0x1830 as two reads that agree (up to five pairs).
int32_t readSettled1830(gxn_hw* hw, UINT16* value) {
  UINT16 first = 0;
  UINT16 second = 0;
  for (int i = 0; i < 5; ++i) {
    int32_t ret = gxn_read_phy_reg(hw, kQygfPage193Reg16, &first);
    if (ret) return ret;
    ret = gxn_read_phy_reg(hw, kQygfPage193Reg16, &second);
    if (ret) return ret;
    if (first == second) break;
  }
  *value = second;
  return GXN_SUCCESS;
}

// Shared by both link speeds: the Qygh register 16 value, then the packet gap in the low 10 bits
// of the pacing register, then bit 11 of offset 0x1830, which is set for half duplex and cleared
// otherwise. A failure stops the sequence, leaving the earlier steps in place.
int32_t cfgQygh(gxn_hw* hw, UINT16 qygh16, UINT32 tipg, bool halfDuplex) {
  int32_t ret = gxn_write_qygh_reg_qomf(hw, 16, qygh16);
  if (ret) return ret;
  setField(hw, kTxPacing, kTipgMask, tipg);
  UINT16 value = 0;
  if ((ret = readSettled1830(hw, &value))) return ret;
  value = halfDuplex ? value | 1u << 11 : value & ~(1u << 11);
  return gxn_write_phy_reg(hw, kQygfPage193Reg16, value);
}

// Clearing happens before setting, so a bit given in both masks ends up set. Nothing is written if
// the read fails.
int32_t rmwPhy(gxn_hw* hw, UINT32 offset, UINT16 clear, UINT16 set) {
  UINT16 value = 0;
  int32_t ret = gxn_read_phy_reg(hw, offset, &value);
  if (ret) return ret;
  return gxn_write_phy_reg(hw, offset, static_cast<UINT16>((value & ~clear) | set));
}

}  // namespace

// ---- Filler and parameters

void gxn_init_function_pointers_qomf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  hw->mac.ops.init_params = gxn_init_mac_params_qomf;
  hw->nvm.ops.init_params = gxn_init_nvm_params_qomf;
  hw->phy.ops.init_params = gxn_init_phy_params_qomf;
}

int32_t gxn_init_mac_params_qomf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_mac_info& mac = hw->mac;
  gxn_mac_operations& ops = mac.ops;
  const bool serdes = hw->device_id == GXN_DEV_ID_QOMF_SERDES;
  // The PHY parameters, link routines and init all branch on this field, so it has to be settled
  // before any of them runs.
  hw->phy.media_type = serdes ? gxn_media_type_internal_serdes : gxn_media_type_copper;
  mac.mta_reg_count = 128;
  mac.rar_entry_count = 15;
  mac.asf_firmware_present = true;
  mac.has_fwsm = true;
  // Any nonzero mode in bits 1 to 3 of the firmware register counts as an active management
  // subsystem.
  mac.arc_subsystem_valid = (gxn_read_reg(hw, GXN_FWSM) & kFwsmModeMask) != 0;
  mac.adaptive_ifs = false;
  ops.check_for_link = serdes ? gxn_check_for_serdes_link_generic : gxn_check_for_copper_link_generic;
  ops.setup_physical_interface = serdes ? gxn_setup_fiber_serdes_link_generic : gxn_setup_copper_link_qomf;
  ops.get_bus_info = gxn_get_bus_info_pcie_generic;
  ops.reset_hw = gxn_reset_hw_qomf;
  ops.init_hw = gxn_init_hw_qomf;
  ops.clear_hw_cntrs = gxn_clear_hw_cntrs_qomf;
  ops.get_link_up_info = gxn_get_link_up_info_qomf;
  ops.read_mac_addr = gxn_read_mac_addr_qomf;
  ops.setup_link = gxn_setup_link_generic;
  ops.check_mng_mode = gxn_check_mng_mode_generic;
  ops.update_mc_addr_list = gxn_update_mc_addr_list_generic;
  ops.write_vfta = gxn_write_vfta_generic;
  ops.clear_vfta = gxn_clear_vfta_generic;
  ops.id_led_init = gxn_id_led_init_generic;
  ops.blink_led = gxn_blink_led_generic;
  ops.setup_led = gxn_setup_led_generic;
  ops.cleanup_led = gxn_cleanup_led_generic;
  ops.led_on = gxn_led_on_generic;
  ops.led_off = gxn_led_off_generic;
  // This hook is optional and is left to whoever filled the table earlier.
  if (ops.set_lan_id) ops.set_lan_id(hw);
  return GXN_SUCCESS;
}

int32_t gxn_init_nvm_params_qomf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_nvm_info& nvm = hw->nvm;
  const UINT32 eecd = gxn_read_reg(hw, GXN_EECD);
  nvm.type = gxn_nvm_eeprom_spi;
  gxn_init_nvm_spi_access(hw, eecd);
  // The size field plus 6 is the power of two of the word count: field 0 gives 2^6 = 64 words and
  // field 4 gives 2^10 = 1024. The cap of 14 turns field 15, which would be 2^21, into 16384, so
  // the result fits the 16-bit word_size.
  const UINT32 exponent = std::min<UINT32>(((eecd & kEecdSizeMask) >> kEecdSizeShift) + 6, 14);
  nvm.word_size = static_cast<UINT16>(1u << exponent);
  gxn_nvm_operations& ops = nvm.ops;
  ops.acquire = gxn_acquire_nvm_qomf;
  ops.release = gxn_release_nvm_qomf;
  ops.write = gxn_write_nvm_qomf;
  ops.read = gxn_read_nvm_eerd;
  ops.update = gxn_update_nvm_checksum_generic;
  ops.valid_led_default = gxn_valid_led_default_generic;
  ops.validate = gxn_validate_nvm_checksum_generic;
  return GXN_SUCCESS;
}

int32_t gxn_init_phy_params_qomf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_phy_info& phy = hw->phy;
  // On SerDes parts the PHY operations are not filled in here, which is why later routines test
  // read_reg or the media type before using the PHY.
  if (phy.media_type != gxn_media_type_copper) {
    phy.type = gxn_phy_none;
    return GXN_SUCCESS;
  }
  phy.addr = 1;
  phy.autoneg_mask = 0x2F;
  phy.reset_delay_us = 100;
  phy.type = gxn_phy_qygf;
  gxn_phy_operations& ops = phy.ops;
  ops.acquire = gxn_acquire_phy_qomf;
  ops.release = gxn_release_phy_qomf;
  ops.read_reg = gxn_read_phy_reg_qygf_qomf;
  ops.write_reg = gxn_write_phy_reg_qygf_qomf;
  ops.get_cfg_done = gxn_get_cfg_done_qomf;
  ops.get_cable_length = gxn_get_cable_length_qomf;
  ops.force_speed_duplex = gxn_phy_force_speed_duplex_qomf;
  ops.cfg_on_link_up = gxn_cfg_on_link_up_qomf;
  ops.power_down = gxn_power_down_phy_copper_qomf;
  ops.power_up = gxn_power_up_phy_copper;
  ops.check_polarity = gxn_check_polarity_m88;
  ops.check_reset_block = gxn_check_reset_block_generic;
  ops.commit = gxn_phy_sw_reset_generic;
  ops.get_info = gxn_get_phy_info_m88;
  ops.reset = gxn_phy_hw_reset_generic;
  ops.set_d3_lplu_state = gxn_set_d3_lplu_state_generic;
  const int32_t ret = gxn_get_phy_id(hw);
  // An unexpected ID gives GXN_ERR_PHY even if the ID read itself failed with another code; the
  // read's own result is returned only when the ID matches.
  return phy.id == GXN_PHY_ID_QYGF ? ret : GXN_ERR_PHY;
}

// ---- Semaphores

int32_t gxn_acquire_swfw_sync_qomf(gxn_hw* hw, UINT16 mask) {
  gxn_trace_entry(__func__);
  return gxn_acquire_swfw_sync_tries(hw, mask, kSwfwTries, gxn_get_hw_semaphore_generic, __func__);
}

void gxn_release_swfw_sync_qomf(gxn_hw* hw, UINT16 mask) {
  gxn_trace_entry(__func__);
  // Bounded as the acquire is (the hardware semaphore would otherwise be retried for ever).
  gxn_release_swfw_sync_tries(hw, mask, kSwfwTries, gxn_get_hw_semaphore_generic, __func__);
}

int32_t gxn_acquire_phy_qomf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  return gxn_acquire_swfw_sync_qomf(hw, phyResource(hw));
}

void gxn_release_phy_qomf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_release_swfw_sync_qomf(hw, phyResource(hw));
}

int32_t gxn_acquire_nvm_qomf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // The resource shared with firmware is taken before the generic NVM grant and, if the grant
  // fails, handed back here, so a failed acquire leaves nothing for the caller to release.
  int32_t ret = gxn_acquire_swfw_sync_qomf(hw, GXN_QOMF_SWFW_NVM);
  if (ret) return ret;
  ret = gxn_acquire_nvm_generic(hw);
  if (ret) gxn_release_swfw_sync_qomf(hw, GXN_QOMF_SWFW_NVM);
  return ret;
}

void gxn_release_nvm_qomf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Released in the reverse of the acquire order, so the NVM grant is gone before another agent
  // can win the shared resource.
  gxn_release_nvm_generic(hw);
  gxn_release_swfw_sync_qomf(hw, GXN_QOMF_SWFW_NVM);
}

int32_t gxn_acquire_mac_csr_qomf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  return gxn_acquire_swfw_sync_qomf(hw, GXN_QOMF_SWFW_MAC_CSR);
}

void gxn_release_mac_csr_qomf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_release_swfw_sync_qomf(hw, GXN_QOMF_SWFW_MAC_CSR);
}

// ---- Register access

int32_t gxn_read_qygh_reg_qomf(gxn_hw* hw, UINT32 offset, UINT16* data) {
  gxn_trace_entry(__func__);
  return qyghAccess(hw, offset, data, true);
}

int32_t gxn_write_qygh_reg_qomf(gxn_hw* hw, UINT32 offset, UINT16 data) {
  gxn_trace_entry(__func__);
  return qyghAccess(hw, offset, &data, false);
}

int32_t gxn_read_phy_reg_qygf_qomf(gxn_hw* hw, UINT32 offset, UINT16* data) {
  gxn_trace_entry(__func__);
  return qygfPaged(hw, offset, data, true);
}

int32_t gxn_write_phy_reg_qygf_qomf(gxn_hw* hw, UINT32 offset, UINT16 data) {
  gxn_trace_entry(__func__);
  return qygfPaged(hw, offset, &data, false);
}

// ---- PHY

int32_t gxn_get_cfg_done_qomf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Each port has its own done bit: 19 for function 1, 18 otherwise.
  const UINT32 done = hw->bus.func == 1 ? 1u << 19 : 1u << 18;
  // Polls up to 100 times with 1 ms between, so a configuration that never finishes costs about
  // 100 ms before GXN_ERR_RESET.
  for (int i = 0; i < 100; ++i) {
    if (gxn_read_reg(hw, kMngConfig) & done) return GXN_SUCCESS;
    gxn_msec_delay(1);
  }
  GXN_LOG("%s: MNG configuration cycle has not completed.\n", __func__);
  return GXN_ERR_RESET;
}

int32_t gxn_get_cable_length_qomf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (!hw->phy.ops.read_reg) return GXN_SUCCESS;
  UINT16 value = 0;
  const int32_t ret = gxn_read_phy_reg(hw, kQygfCableLength, &value);
  if (ret) return ret;
  const UINT32 index = value & 0x7;
  // The table holds minimum lengths at the index and maximum lengths five entries further on.
  // Index 2 uses entries 2 and 7; index 5, the largest accepted, uses 5 and 10. A reading of 6 or
  // 7 is refused before the stored lengths change.
  if (index > 5) return GXN_ERR_PHY;
  hw->phy.min_cable_length = gxn_qygf_cable_length_table[index];
  hw->phy.max_cable_length = gxn_qygf_cable_length_table[index + 5];
  hw->phy.cable_length = static_cast<UINT16>((hw->phy.min_cable_length + hw->phy.max_cable_length) / 2);
  return GXN_SUCCESS;
}

int32_t gxn_phy_force_speed_duplex_qomf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (!hw->phy.ops.read_reg) return GXN_SUCCESS;
  UINT16 value = 0;
  int32_t ret = gxn_read_phy_reg(hw, 16, &value);
  if (ret) return ret;
  // Clears the two-bit crossover field, the same setting that gxn_setup_copper_link_qomf writes
  // for mdix 1, so automatic crossover is off while speed is forced.
  value &= ~(0x3u << 5);
  if ((ret = gxn_write_phy_reg(hw, 16, value))) return ret;
  GXN_LOG("%s: Qygf PSCR: %X\n", __func__, static_cast<unsigned>(value));
  if ((ret = gxn_read_phy_reg(hw, 0, &value))) return ret;
  gxn_phy_force_speed_duplex_setup(hw, &value);
  // The reset bit goes out in the same write as the forced speed and duplex, so the PHY restarts
  // with the new settings.
  value |= 1u << 15;
  if ((ret = gxn_write_phy_reg(hw, 0, value))) return ret;
  gxn_usec_delay(1);
  if (hw->phy.autoneg_wait_to_complete) {
    GXN_LOG("%s: Waiting for forced speed/duplex link on Qygf phy.\n", __func__);
    bool link = false;
    if ((ret = gxn_phy_has_link_generic(hw, 20, 100000, &link))) return ret;
    // The DSP is reset only if the first wait saw no link. The second wait can end without a link
    // and still not fail the call; only an access error does.
    if (!link && (ret = gxn_phy_reset_dsp_generic(hw))) return ret;
    if ((ret = gxn_phy_has_link_generic(hw, 20, 100000, &link))) return ret;
  }
  // The reset above comes first, so the clock bits are written to a PHY that has already
  // restarted. The low three bits become 4 when either of the two lowest forced-mode bits is set
  // and 5 otherwise, and bit 4 is set in both cases.
  if ((ret = gxn_read_phy_reg(hw, kQygfPage2Reg21, &value))) return ret;
  value &= ~0x7u;
  value |= (hw->mac.forced_speed_duplex & 0x03) ? 0x4 : 0x5;
  value |= 1u << 4;
  return gxn_write_phy_reg(hw, kQygfPage2Reg21, value);
}

int32_t gxn_cfg_on_link_up_qomf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (hw->phy.media_type != gxn_media_type_copper) return GXN_SUCCESS;
  UINT16 speed = 0;
  UINT16 duplex = 0;
  const int32_t ret = gxn_get_speed_and_duplex_copper_generic(hw, &speed, &duplex);
  if (ret) return ret;
  // Gigabit uses Qygh value 0 and a gap of 8 with the half-duplex bit cleared; 10 and 100 use
  // value 4 and a gap of 9, with that bit following the negotiated duplex, where 1 is half.
  if (speed == 1000) return cfgQygh(hw, 0x0000, 8, false);  // gxn_cfg_qygh_1000_qomf
  return cfgQygh(hw, 0x0004, 9, duplex == 1);                // gxn_cfg_qygh_10_100_qomf
}

void gxn_power_down_phy_copper_qomf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // The PHY stays powered while management firmware is using it or while a PHY reset is blocked.
  if (!gxn_check_mng_mode(hw) && gxn_check_reset_block(hw) == GXN_SUCCESS) gxn_power_down_phy_copper(hw);
}

// ---- MAC

int32_t gxn_get_link_up_info_qomf(gxn_hw* hw, UINT16* speed, UINT16* duplex) {
  gxn_trace_entry(__func__);
  if (hw->phy.media_type != gxn_media_type_copper)
    return gxn_get_speed_and_duplex_fiber_serdes_generic(hw, speed, duplex);
  const int32_t ret = gxn_get_speed_and_duplex_copper_generic(hw, speed, duplex);
  // The retuning is run whatever the speed query returned, and its own result is dropped; the
  // caller sees only the outcome of the query.
  gxn_cfg_on_link_up(hw);
  return ret;
}

int32_t gxn_setup_copper_link_qomf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Sets link-up and removes forced speed and duplex in one write, so the MAC follows what the PHY
  // negotiates.
  gxn_write_reg(hw, GXN_CTRL,
                (gxn_read_reg(hw, GXN_CTRL) | kCtrlSlu) & ~(kCtrlForceSpeed | kCtrlForceDuplex));
  int32_t ret = gxn_write_qygh_reg_qomf(hw, 4, 0xFFFF);
  if (ret) return ret;
  UINT16 value = 0;
  if ((ret = gxn_read_qygh_reg_qomf(hw, 9, &value))) return ret;
  if ((ret = gxn_write_qygh_reg_qomf(hw, 9, static_cast<UINT16>(value | 0x3F)))) return ret;
  if ((ret = gxn_read_qygh_reg_qomf(hw, 2, &value))) return ret;
  if ((ret = gxn_write_qygh_reg_qomf(hw, 2, static_cast<UINT16>(value | 1u << 4)))) return ret;
  // With reset_disable set, the crossover, polarity and clock changes are skipped together, since
  // they take effect only through the commit at the end of this block.
  if (!hw->phy.reset_disable) {
    // gxn_copper_link_setup_qygf_qomf
    if ((ret = rmwPhy(hw, kQygfPage2Reg21, 0, 0x17))) return ret;
    if ((ret = gxn_read_phy_reg(hw, 16, &value))) return ret;
    value &= ~(0x3u << 5 | 1u << 1);
    // The crossover field in bits 5 and 6 becomes 00 for mdix 1, 01 for mdix 2 and 11 for anything
    // else, including the automatic setting 0.
    value |= hw->phy.mdix == 1 ? 0 : hw->phy.mdix == 2 ? 1u << 5 : 0x3u << 5;
    if (hw->phy.disable_polarity_correction) value |= 1u << 1;
    if ((ret = gxn_write_phy_reg(hw, 16, value))) return ret;
    if ((ret = gxn_phy_commit(hw))) {
      GXN_LOG("%s: Error Resetting the PHY\n", "gxn_copper_link_setup_qygf_qomf");
      return ret;
    }
  }
  if ((ret = gxn_write_qygh_reg_qomf(hw, 0, 0x0808))) return ret;
  if ((ret = gxn_read_qygh_reg_qomf(hw, 31, &value))) return ret;
  if ((ret = gxn_write_qygh_reg_qomf(hw, 31, static_cast<UINT16>(value | 1u << 13)))) return ret;
  if ((ret = rmwPhy(hw, 26, 1u << 13, 0))) return ret;
  clearBits(hw, GXN_CTRL_EXT, 0x3u << 22);
  if ((ret = gxn_read_phy_reg(hw, kQygfPage193Reg20, &value))) return ret;
  // With management firmware active, these two settings are left as found, so the driver does not
  // alter PHY behaviour the firmware may depend on.
  if (!gxn_check_mng_mode(hw)) {
    if ((ret = gxn_write_phy_reg(hw, kQygfPage193Reg20, static_cast<UINT16>(value | 1u)))) return ret;
    if ((ret = rmwPhy(hw, kQygfPage193Reg16, 1u << 11, 0))) return ret;
  }
  if ((ret = rmwPhy(hw, kQygfPage194Reg18, 0, 1u << 4))) return ret;
  // Autonegotiation or forced speed starts only here, after the Qygh and PHY settings are all in
  // place.
  return gxn_setup_copper_link_generic(hw);
}

int32_t gxn_reset_hw_qomf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (gxn_disable_pcie_master_generic(hw)) GXN_LOG("%s: PCI-E Master disable polling has failed.\n", __func__);
  GXN_LOG("%s: Masking off all interrupts\n", __func__);
  // Interrupts, receive and transmit are stopped and flushed, then given 10 ms to drain, so that
  // no traffic is in flight when the reset is issued. A failed master disable is logged and does
  // not stop the reset.
  gxn_write_reg(hw, GXN_IMC, 0xFFFFFFFF);
  gxn_write_reg(hw, GXN_RCTL, 0);
  gxn_write_reg(hw, GXN_TCTL, 8);
  gxn_write_flush(hw);
  gxn_msec_delay(10);
  const UINT32 ctrl = gxn_read_reg(hw, GXN_CTRL);
  // The PHY resource is held across the reset write so that no other holder is in the middle of a
  // PHY access when the MAC resets. If it cannot be had, the function returns without resetting,
  // with receive and transmit already off.
  int32_t ret = gxn_acquire_phy_qomf(hw);
  if (ret) return ret;
  GXN_LOG("%s: Issuing a global reset to MAC\n", __func__);
  gxn_write_reg(hw, GXN_CTRL, ctrl | kCtrlDeviceReset);
  gxn_release_phy_qomf(hw);
  qyghSetBits(hw, 9, 1u << 9);
  if ((ret = gxn_get_auto_rd_done_generic(hw))) return ret;
  // The reset may have restored the interrupt mask, so it is written again, and the cause register
  // is read to discard anything pending.
  gxn_write_reg(hw, GXN_IMC, 0xFFFFFFFF);
  gxn_read_reg(hw, GXN_ICR);
  return gxn_check_alt_mac_addr_generic(hw);
}

int32_t gxn_init_hw_qomf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_mac_info& mac = hw->mac;
  if (!mac.disable_hw_init_bits) {
    // gxn_initialize_hw_bits_qomf
    setBits(hw, 0x03828, 1u << 22);
    setBits(hw, 0x03928, 1u << 22);
    // Bits 27 to 30 are cleared for all media, and bit 20 as well when the port is not copper.
    UINT32 clear = 0xFu << 27;
    if (hw->phy.media_type != gxn_media_type_copper) clear |= 1u << 20;
    clearBits(hw, 0x03840, clear);
    // Bit 28 of 0x03940 is kept as the inverse of bit 28 in the transmit control register.
    if (gxn_read_reg(hw, GXN_TCTL) & (1u << 28))
      clearBits(hw, 0x03940, 1u << 28);
    else
      setBits(hw, 0x03940, 1u << 28);
    setBits(hw, 0x05008, 0x3u << 16);
  }
  if (gxn_id_led_init(hw)) GXN_LOG("%s: Error initializing identification LED\n", __func__);
  GXN_LOG("%s: Initializing the IEEE VLAN\n", __func__);
  gxn_clear_vfta(hw);
  gxn_init_rx_addrs_generic(hw, mac.rar_entry_count);
  GXN_LOG("%s: Zeroing the MTA\n", __func__);
  // Every multicast table entry is zeroed one by one, so mta_reg_count must match the hardware
  // table size set in the MAC parameters.
  for (UINT32 i = 0; i < mac.mta_reg_count; ++i) gxn_write_reg_array(hw, GXN_MTA, i, 0);
  // A link setup failure returns at once, so the transmit tuning, the workaround choice and the
  // counter clearing below are all skipped.
  int32_t ret = gxn_setup_link(hw);
  if (ret) return ret;
  qyghSetBits(hw, 9, 1u << 9);
  // Replaces bits 16 to 22 with 0x41 and sets bit 24 for both queues; bit 22, set earlier in the
  // init bits, is part of 0x41 and so survives.
  for (UINT32 reg : {0x03828u, 0x03928u}) setField(hw, reg, 0x017F0000, 0x01410000);
  setBits(hw, GXN_TCTL, 1u << 24);
  setField(hw, GXN_TCTL_EXT, 0x3FFu << 10, 0x40u << 10);
  // Starts with the gigabit packet gap; cfgQygh changes it to 9 once a slower link comes up.
  setField(hw, kTxPacing, kTipgMask, 8);
  clearBits(hw, 0x05F04, 1u << 20);
  // The verified page select is assumed necessary until register 31 proves otherwise. Only a
  // successful read with bits 2 and 3 equal to 01 turns it off, for example 0x0004, while 0x0008
  // or a failed read leaves it on.
  hw->dev_spec._Qomf.mdic_wa_enable = true;
  UINT16 value = 0;
  ret = gxn_read_qygh_reg_qomf(hw, 31, &value);
  if (ret == GXN_SUCCESS && ((value >> 2) & 0x3) == 0x1) hw->dev_spec._Qomf.mdic_wa_enable = false;
  // Runs last, so counts gathered while the link was being set up are discarded, and it runs even
  // if the register 31 read failed; that read's result is what the caller gets.
  gxn_clear_hw_cntrs_qomf(hw);
  return ret;
}

void gxn_clear_hw_cntrs_qomf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_clear_hw_cntrs_base_generic(hw);
  for (UINT32 reg : kQomfCounters) gxn_read_reg(hw, reg);
}

int32_t gxn_read_mac_addr_qomf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // The alternate address check comes before the generic read so that the read picks up its
  // effect; an error there leaves the address unread.
  const int32_t ret = gxn_check_alt_mac_addr_generic(hw);
  if (ret) return ret;
  return gxn_read_mac_addr_generic(hw);
}

int32_t gxn_write_nvm_qomf(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  gxn_trace_entry(__func__);
  // gxn_validate_nvm_bits_qomf
  for (UINT32 i = 0; data && i < words; ++i) {
    if (offset + i == 0x19) data[i] |= 1u << 12;
    if (offset + i == 0x1B) data[i] &= ~(0xFu << 6);
  }
  return gxn_write_nvm_spi(hw, offset, words, data);
}
