/*
 * Sets up and runs a fibre-only MAC that has no PHY. The three init_params hooks fill the
 * operation tables in hw, partly with functions from here and partly with the generic ones, and
 * later work goes through those tables. Initialisation loads the filter tables first, then brings
 * up the link, then clears the counters. Reset and initialisation share the handling of revision
 * 2: memory-write-and-invalidate (MWI) is switched off before the sensitive steps and restored
 * from the saved PCI command word after them.
 */
#include "oxl/adapters/module0/gxn/gxn_qapc.h"

#include <cstring>

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_legacy.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_nvm.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/os/oxl_debug.h"

namespace {

#define GXN_LOG(...) OxlMaskedDebugPrint(GXN_DEBUG, __VA_ARGS__)

constexpr UINT32 kCtrlDmaFairness = 1u << 2;
constexpr UINT32 kCtrlLedPin = 1u << 18;
constexpr UINT32 kCtrlLedDirection = 1u << 22;
constexpr UINT32 kCtrlDeviceReset = 1u << 26;
constexpr UINT32 kRahValid = 0x80000000;
constexpr UINT32 kRctlReceiverReset = 0x1;
constexpr UINT32 kVet = 0x00038;
constexpr UINT8 kRevisionWithoutMwi = 2;
constexpr UINT16 kCommandMwi = 0x0010;
constexpr UINT32 kQapcCounters = 12;

bool mwiFlaw(const gxn_hw* hw) { return hw->revision_id == kRevisionWithoutMwi; }
// Decides by the saved command word, not by the device, so a system that was configured without
// MWI stays without it. Each gxn_pci_clear_mwi below needs this call on the way out.
void restoreMwi(gxn_hw* hw) {
  if (hw->bus.pci_cmd_word & kCommandMwi) gxn_pci_set_mwi(hw);
}

}  // namespace

void gxn_init_function_pointers_qapc(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  hw->mac.ops.init_params = gxn_init_mac_params_qapc;
  hw->nvm.ops.init_params = gxn_init_nvm_params_qapc;
  hw->phy.ops.init_params = gxn_init_phy_params_qapc;
}

int32_t gxn_init_mac_params_qapc(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_mac_info& mac = hw->mac;
  hw->phy.media_type = gxn_media_type_fiber;
  mac.mta_reg_count = 128;
  mac.rar_entry_count = 15;
  gxn_mac_operations& ops = mac.ops;
  ops.get_bus_info = gxn_get_bus_info_qapc;
  ops.set_lan_id = gxn_set_lan_id_multi_port_pci;
  ops.reset_hw = gxn_reset_hw_qapc;
  ops.init_hw = gxn_init_hw_qapc;
  ops.setup_link = gxn_setup_link_qapc;
  ops.setup_physical_interface = gxn_setup_fiber_serdes_link_generic;
  ops.check_for_link = gxn_check_for_fiber_link_generic;
  ops.get_link_up_info = gxn_get_speed_and_duplex_fiber_serdes_generic;
  ops.update_mc_addr_list = gxn_update_mc_addr_list_generic;
  ops.write_vfta = gxn_write_vfta_generic;
  ops.clear_vfta = gxn_clear_vfta_generic;
  ops.read_mac_addr = gxn_read_mac_addr_qapc;
  ops.rar_set = gxn_rar_set_qapc;
  ops.led_on = gxn_led_on_qapc;
  ops.led_off = gxn_led_off_qapc;
  ops.clear_hw_cntrs = gxn_clear_hw_cntrs_qapc;
  return GXN_SUCCESS;
}

int32_t gxn_init_nvm_params_qapc(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_nvm_info& nvm = hw->nvm;
  nvm.type = gxn_nvm_eeprom_microwire;
  // The word count and the address width belong together: 6 address bits reach 2^6 = 64 words.
  // Change one and the other must follow.
  nvm.word_size = 64;
  nvm.address_bits = 6;
  nvm.opcode_bits = 3;
  nvm.delay_usec = 50;
  nvm.ops.read = gxn_read_nvm_microwire;
  nvm.ops.write = gxn_write_nvm_microwire;
  nvm.ops.release = gxn_stop_nvm;
  nvm.ops.update = gxn_update_nvm_checksum_generic;
  nvm.ops.validate = gxn_validate_nvm_checksum_generic;
  return GXN_SUCCESS;
}

int32_t gxn_init_phy_params_qapc(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  hw->phy.type = gxn_phy_none;
  return GXN_SUCCESS;
}

int32_t gxn_get_bus_info_qapc(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  hw->bus.type = gxn_bus_type_pci;
  hw->bus.speed = gxn_bus_speed_unknown;
  hw->bus.width = gxn_bus_width_unknown;
  return GXN_SUCCESS;
}

int32_t gxn_read_mac_addr_qapc(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // The permanent address is read first and copied afterwards, so a failed read returns before
  // mac.addr is touched.
  const int32_t ret = gxn_legacy_read_perm_addr(hw, __func__);
  if (ret) return ret;
  std::memcpy(hw->mac.addr, hw->mac.perm_addr, sizeof hw->mac.addr);
  return GXN_SUCCESS;
}

// Packs the address low byte first into a pair of registers at 2 * index and 2 * index + 1, so
// entry 3 uses slots 6 and 7. For 00:1B:21:0A:0B:0C the low word is 0x0A211B00 and the high word
// 0x80000C0B, valid bit included. The cast on byte 3 keeps a value of 0x80 or more from being
// shifted into the sign bit of an int.
void gxn_rar_set_qapc(gxn_hw* hw, UINT8* address, UINT32 index) {
  gxn_trace_entry(__func__);
  const UINT32 low = address[0] | address[1] << 8 | address[2] << 16 | static_cast<UINT32>(address[3]) << 24;
  UINT32 high = address[4] | address[5] << 8;
  // An all-zero address leaves the valid bit clear, which is how an entry is emptied.
  if (low || high) high |= kRahValid;
  gxn_write_reg_array(hw, GXN_RAL0, 2 * index, low);
  gxn_write_reg_array(hw, GXN_RAL0, 2 * index + 1, high);
}

int32_t gxn_led_on_qapc(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_write_reg(hw, GXN_CTRL, gxn_read_reg(hw, GXN_CTRL) | kCtrlLedPin | kCtrlLedDirection);
  return GXN_SUCCESS;
}

int32_t gxn_led_off_qapc(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_write_reg(hw, GXN_CTRL, (gxn_read_reg(hw, GXN_CTRL) & ~kCtrlLedPin) | kCtrlLedDirection);
  return GXN_SUCCESS;
}

void gxn_clear_hw_cntrs_qapc(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_legacy_clear_counters(hw, kQapcCounters);
}

// Settles the flow-control mode before the physical interface is set up, because the fibre
// negotiation advertises current_mode. The pause registers and watermarks are written only once
// that step has succeeded.
int32_t gxn_setup_link_qapc(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  int32_t ret = gxn_set_default_fc_generic(hw);
  if (ret) return ret;
  gxn_fc_info& fc = hw->fc;
  // This MAC sends no pause frames.
  if (fc.requested_mode == gxn_fc_full)
    fc.requested_mode = gxn_fc_rx_pause;
  else if (fc.requested_mode == gxn_fc_tx_pause)
    fc.requested_mode = gxn_fc_none;
  // Early transmit reporting rules out receive pause as well, so the mode ends as none whatever
  // was requested.
  if (hw->mac.report_tx_early) fc.requested_mode = gxn_fc_none;
  fc.current_mode = fc.requested_mode;
  GXN_LOG("%s: After fix-ups FlowControl is now = %x\n", __func__, static_cast<unsigned>(fc.current_mode));
  // A missing hook counts as a configuration error, not as a link that needs no set-up.
  ret = hw->mac.ops.setup_physical_interface ? hw->mac.ops.setup_physical_interface(hw) : GXN_ERR_CONFIG;
  if (ret) return ret;
  GXN_LOG("%s: Initializing Flow Control address, type and timer regs\n", __func__);
  gxn_write_reg(hw, GXN_FCAL, 0x00C28001);
  gxn_write_reg(hw, GXN_FCAH, 0x0100);
  gxn_write_reg(hw, GXN_FCT, 0x8808);
  gxn_write_reg(hw, GXN_FCTTV, fc.pause_time);
  return gxn_set_fc_watermarks_generic(hw);
}

int32_t gxn_reset_hw_qapc(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (mwiFlaw(hw)) {
    GXN_LOG("%s: Disabling MWI on Qapc rev 2\n", __func__);
    gxn_pci_clear_mwi(hw);
  }
  gxn_legacy_quiesce(hw, __func__);
  // Gives outstanding bus transactions time to finish before the device is reset.
  gxn_msec_delay(10);
  const UINT32 ctrl = gxn_read_reg(hw, GXN_CTRL);
  GXN_LOG("%s: Issuing a global reset to Qapc/Qapd MAC\n", __func__);
  gxn_write_reg(hw, GXN_CTRL, ctrl | kCtrlDeviceReset);
  gxn_reload_nvm(hw);
  gxn_msec_delay(2);
  gxn_legacy_mask_interrupts(hw);
  if (mwiFlaw(hw)) restoreMwi(hw);
  return GXN_SUCCESS;
}

int32_t gxn_init_hw_qapc(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_write_reg(hw, kVet, 0);
  gxn_clear_vfta(hw);
  // On revision 2 the address table is written while the receiver is held in reset with MWI off.
  // The flush pushes the posted write to the device, so that the 5 ms count from the real start of
  // the reset. The second block undoes this in order: receiver released, 1 ms wait, MWI restored.
  if (mwiFlaw(hw)) {
    GXN_LOG("%s: Disabling MWI on Qapc rev 2.0\n", __func__);
    gxn_pci_clear_mwi(hw);
    gxn_write_reg(hw, GXN_RCTL, kRctlReceiverReset);
    gxn_write_flush(hw);
    gxn_msec_delay(5);
  }
  gxn_init_rx_addrs_generic(hw, hw->mac.rar_entry_count);
  if (mwiFlaw(hw)) {
    gxn_write_reg(hw, GXN_RCTL, 0);
    gxn_write_flush(hw);
    gxn_msec_delay(1);
    restoreMwi(hw);
  }
  gxn_legacy_zero_mta(hw, __func__, false);
  if (hw->dev_spec._Qapc.dma_fairness) gxn_write_reg(hw, GXN_CTRL, gxn_read_reg(hw, GXN_CTRL) | kCtrlDmaFairness);
  const int32_t ret = gxn_setup_link(hw);
  // Runs even when the link set-up failed, so the counters are cleared in both cases; the link
  // result is what the caller gets.
  gxn_clear_hw_cntrs(hw);
  return ret;
}
