/*
 * Drives PCI and PCI-X MACs with an m88 PHY by filling the operation tables in gxn_hw.
 * gxn_init_function_pointers_qapa installs three init_params hooks; these record the media type,
 * EEPROM geometry and PHY settings, and install the remaining operations, some local and many
 * generic. Reset, initialisation and link setup are then reached through the tables, so the hooks
 * have to run first. The media type found from the device id decides between the copper and the
 * fibre or SerDes path. Tests on the MAC type switch in the extra steps of particular revisions.
 */
#include "oxl/adapters/module0/gxn/gxn_qapa.h"

#include <cstring>

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_device_ids.h"
#include "oxl/adapters/module0/gxn/gxn_legacy.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_nvm.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/adapters/module0/gxn/gxn_phy.h"
#include "oxl/adapters/module0/gxn/gxn_phy_generic.h"
#include "oxl/os/oxl_debug.h"

namespace {

#define GXN_LOG(...) OxlMaskedDebugPrint(GXN_DEBUG, __VA_ARGS__)

constexpr UINT32 kCtrlSetLinkUp = 1u << 6;
constexpr UINT32 kCtrlForceSpeed = 1u << 11;
constexpr UINT32 kCtrlForceDuplex = 1u << 12;
constexpr UINT32 kCtrlDeviceReset = 1u << 26;
constexpr UINT32 kCtrlAlias = 0x00004;  // device control's second offset on types 6 and 8
constexpr UINT32 kCtrlExtBit17 = 1u << 17;
constexpr UINT32 kEecdLarge = 1u << 9;
constexpr UINT32 kManageArpEnable = 1u << 13;
constexpr UINT32 kManageSmbusEnable = 1u << 0;
constexpr UINT32 kVet = 0x00038;
constexpr UINT16 kNvmSerdesAmplitude = 6;
constexpr UINT16 kNvmPhyMode = 7;
constexpr UINT16 kNvmAbsent = 0xFFFF;
constexpr UINT16 kPhyModeWanted = 0x8000;
constexpr UINT32 kM88SpecificControl = 16;
constexpr UINT16 kM88AssertCrsOnTransmit = 1u << 3;
constexpr UINT32 kM88ExtendedAddress = 29;
constexpr UINT32 kM88ExtendedData = 30;
constexpr UINT32 kM88Amplitude = 26;

bool revision3(const gxn_hw* hw) { return hw->mac.type == gxn_qapf_rev_3 || hw->mac.type == gxn_qapg_rev_3; }
bool firstTwo(const gxn_hw* hw) { return hw->mac.type == gxn_qapa || hw->mac.type == gxn_qapf; }

int32_t readWord(gxn_hw* hw, UINT16 offset, UINT16* word) { return gxn_read_nvm(hw, offset, 1, word); }
int32_t phyRead(gxn_hw* hw, UINT32 reg, UINT16* value) { return hw->phy.ops.read_reg(hw, reg, value); }
int32_t phyWrite(gxn_hw* hw, UINT32 reg, UINT16 value) { return hw->phy.ops.write_reg(hw, reg, value); }

}  // namespace

void gxn_init_function_pointers_qapa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  hw->mac.ops.init_params = gxn_init_mac_params_qapa;
  hw->nvm.ops.init_params = gxn_init_nvm_params_qapa;
  hw->phy.ops.init_params = gxn_init_phy_params_qapa;
}

// Settles the media type first because the link operations below are picked from it. A device id
// in neither list counts as copper.
int32_t gxn_init_mac_params_qapa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_phy_info& phy = hw->phy;
  if (gxn_legacy_listed(GXN_QAPA_FIBRE_DEVICE_IDS, hw->device_id))
    phy.media_type = gxn_media_type_fiber;
  else if (gxn_legacy_listed(GXN_QAPA_SERDES_DEVICE_IDS, hw->device_id))
    phy.media_type = gxn_media_type_internal_serdes;
  else
    phy.media_type = gxn_media_type_copper;
  gxn_mac_info& mac = hw->mac;
  mac.mta_reg_count = 128;
  mac.rar_entry_count = 15;
  gxn_mac_operations& ops = mac.ops;
  ops.get_bus_info = gxn_get_bus_info_pci_generic;
  ops.set_lan_id = gxn_set_lan_id_multi_port_pci;
  ops.reset_hw = gxn_reset_hw_qapa;
  ops.init_hw = gxn_init_hw_qapa;
  ops.setup_link = gxn_setup_link_generic;
  const bool copper = phy.media_type == gxn_media_type_copper;
  // Fibre and internal SerDes share the setup and speed routines and differ in the link check.
  ops.setup_physical_interface = copper ? gxn_setup_copper_link_qapa : gxn_setup_fiber_serdes_link_qapa;
  if (copper)
    ops.check_for_link = gxn_check_for_copper_link_generic;
  else if (phy.media_type == gxn_media_type_fiber)
    ops.check_for_link = gxn_check_for_fiber_link_generic;
  else
    ops.check_for_link = gxn_check_for_serdes_link_generic;
  ops.get_link_up_info = copper ? gxn_get_speed_and_duplex_copper_generic : gxn_get_speed_and_duplex_fiber_serdes_generic;
  ops.update_mc_addr_list = gxn_update_mc_addr_list_generic;
  ops.write_vfta = gxn_write_vfta_generic;
  ops.clear_vfta = gxn_clear_vfta_generic;
  ops.read_mac_addr = gxn_read_mac_addr_qapa;
  ops.id_led_init = gxn_id_led_init_generic;
  ops.setup_led = gxn_setup_led_generic;
  ops.cleanup_led = gxn_cleanup_led_generic;
  ops.led_on = gxn_led_on_generic;
  ops.led_off = gxn_led_off_generic;
  ops.clear_hw_cntrs = gxn_clear_hw_cntrs_qapa;
  return GXN_SUCCESS;
}

int32_t gxn_init_nvm_params_qapa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_nvm_info& nvm = hw->nvm;
  nvm.type = gxn_nvm_eeprom_microwire;
  nvm.delay_usec = 50;
  nvm.opcode_bits = 3;
  // EECD bit 9 gives the size unless one of the two Microwire overrides names it; another override
  // value leaves the hardware's answer in place.
  bool large = (gxn_read_reg(hw, GXN_EECD) & kEecdLarge) != 0;
  if (nvm.override == gxn_nvm_override_microwire_small) large = false;
  if (nvm.override == gxn_nvm_override_microwire_large) large = true;
  nvm.word_size = large ? 256 : 64;
  // The address width has to match the size: 8 bits reach 2^8 = 256 words, 6 bits reach 64.
  nvm.address_bits = large ? 8 : 6;
  nvm.ops.acquire = gxn_acquire_nvm_generic;
  nvm.ops.release = gxn_release_nvm_generic;
  nvm.ops.read = gxn_read_nvm_microwire;
  nvm.ops.write = gxn_write_nvm_microwire;
  nvm.ops.update = gxn_update_nvm_checksum_generic;
  nvm.ops.validate = gxn_validate_nvm_checksum_generic;
  nvm.ops.valid_led_default = gxn_valid_led_default_generic;
  return GXN_SUCCESS;
}

int32_t gxn_init_phy_params_qapa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_phy_info& phy = hw->phy;
  phy.addr = 1;
  phy.autoneg_mask = 0x2F;
  phy.reset_delay_us = 10000;
  phy.type = gxn_phy_m88;
  gxn_phy_operations& ops = phy.ops;
  ops.check_polarity = gxn_check_polarity_m88;
  ops.commit = gxn_phy_sw_reset_generic;
  ops.force_speed_duplex = gxn_phy_force_speed_duplex_m88;
  ops.get_cable_length = gxn_get_cable_length_m88;
  ops.get_cfg_done = gxn_get_cfg_done_generic;
  ops.read_reg = gxn_read_phy_reg_m88;
  ops.write_reg = gxn_write_phy_reg_m88;
  ops.reset = gxn_phy_hw_reset_generic;
  ops.get_info = gxn_get_phy_info_m88;
  ops.power_up = gxn_power_up_phy_copper;
  ops.power_down = gxn_power_down_phy_copper_qapa;
  // Comes last because the identifier is read with the address and accessors set above. On a
  // mismatch the caller gets GXN_ERR_PHY although the operations stay installed.
  const int32_t ret = gxn_get_phy_id(hw);
  if (ret) return ret;
  return phy.id == GXN_PHY_ID_M88_QAPA ? GXN_SUCCESS : GXN_ERR_PHY;
}

// Relies on bus.func being set beforehand. On function 1 a stored last byte of 0x10 becomes 0x11,
// and 0x11 becomes 0x10.
int32_t gxn_read_mac_addr_qapa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  const int32_t ret = gxn_legacy_read_perm_addr(hw, __func__);
  if (ret) return ret;
  // The second port answers to the first port's address with bit 0 of the last byte flipped.
  if (hw->bus.func == 1) hw->mac.perm_addr[5] ^= 0x01;
  // Copied after the flip, so the current address and the permanent one agree on both ports.
  std::memcpy(hw->mac.addr, hw->mac.perm_addr, sizeof hw->mac.addr);
  return GXN_SUCCESS;
}

int32_t gxn_reset_hw_qapa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_legacy_quiesce(hw, __func__);
  gxn_msec_delay(10);
  const UINT32 ctrl = gxn_read_reg(hw, GXN_CTRL);
  GXN_LOG("%s: Issuing a global reset to Qapa/Qapf/Qapg MAC\n", __func__);
  if (hw->mac.type == gxn_qapf_rev_3 || hw->mac.type == gxn_qapg_rev_3)
    gxn_write_reg(hw, kCtrlAlias, ctrl | kCtrlDeviceReset);
  else
    _OxlGxnWriteMacRegPortIo(hw->back, GXN_CTRL, ctrl | kCtrlDeviceReset);
  gxn_msec_delay(5);
  gxn_write_reg(hw, GXN_MANC, gxn_read_reg(hw, GXN_MANC) & ~kManageArpEnable);
  // Masked after the reset, so that it acts on the register state the reset leaves behind.
  gxn_legacy_mask_interrupts(hw);
  return GXN_SUCCESS;
}

// A failed LED initialisation is only logged. The link result is kept in ret and returned at the
// end, so the descriptor thresholds, the counters and the CTRL_EXT bit are still handled when link
// setup fails.
int32_t gxn_init_hw_qapa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (gxn_id_led_init(hw)) GXN_LOG("%s: Error initializing identification LED\n", __func__);
  GXN_LOG("%s: Initializing the IEEE VLAN\n", __func__);
  if (firstTwo(hw)) gxn_write_reg(hw, kVet, 0);
  gxn_clear_vfta(hw);
  gxn_init_rx_addrs_generic(hw, hw->mac.rar_entry_count);
  gxn_legacy_zero_mta(hw, __func__, true);
  if (firstTwo(hw)) gxn_pcix_mmrbc_workaround_generic(hw);
  const int32_t ret = gxn_setup_link(hw);
  gxn_legacy_set_tx_descriptor_thresholds(hw);
  // Cleared after link setup, so that events caused by the setup do not linger in the statistics.
  gxn_clear_hw_cntrs_qapa(hw);
  if (gxn_legacy_listed(GXN_QAPA_CTRL_EXT_BIT17_DEVICE_IDS, hw->device_id))
    gxn_write_reg(hw, GXN_CTRL_EXT, gxn_read_reg(hw, GXN_CTRL_EXT) | kCtrlExtBit17);
  return ret;
}

// Applies a PHY mode requested by the EEPROM, on gxn_qapf_rev_3 alone. An EEPROM failure is passed
// on as it is, while a failed PHY write becomes GXN_ERR_PHY.
int32_t gxn_set_phy_mode_qapa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (hw->mac.type != gxn_qapf_rev_3) return GXN_SUCCESS;
  UINT16 word = 0;
  const int32_t ret = readWord(hw, kNvmPhyMode, &word);
  if (ret) return ret;
  // A word of 0xFFFF also has bit 15 set, so without the first test it would pass for a request.
  // 0x8001 goes on to the writes; 0x0001 does not.
  if (word == kNvmAbsent || !(word & kPhyModeWanted)) return GXN_SUCCESS;
  // Register 29 selects what register 30 then reaches, so these two writes have to stay in this
  // order.
  if (phyWrite(hw, kM88ExtendedAddress, 0x000B)) return GXN_ERR_PHY;
  if (phyWrite(hw, kM88ExtendedData, 0x8104)) return GXN_ERR_PHY;
  hw->phy.reset_disable = false;
  return GXN_SUCCESS;
}

// Drops forced speed and duplex on the MAC, then adjusts the PHY, and leaves the generic link
// start to the end, when the PHY registers are in place. A failing step returns at once and the
// link is not started.
int32_t gxn_setup_copper_link_qapa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT32 ctrl = gxn_read_reg(hw, GXN_CTRL);
  ctrl |= kCtrlSetLinkUp;
  ctrl &= ~(kCtrlForceSpeed | kCtrlForceDuplex);
  gxn_write_reg(hw, GXN_CTRL, ctrl);
  int32_t ret = gxn_set_phy_mode_qapa(hw);
  if (ret) return ret;
  if (revision3(hw)) {
    UINT16 value = 0;
    ret = phyRead(hw, kM88SpecificControl, &value);
    if (ret) return ret;
    ret = phyWrite(hw, kM88SpecificControl, value | kM88AssertCrsOnTransmit);
    if (ret) return ret;
  }
  ret = gxn_copper_link_setup_m88(hw);
  if (ret) return ret;
  return gxn_setup_copper_link_generic(hw);
}

int32_t gxn_adjust_serdes_amplitude_qapa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (hw->phy.media_type != gxn_media_type_internal_serdes) return GXN_SUCCESS;
  UINT16 word = 0;
  const int32_t ret = readWord(hw, kNvmSerdesAmplitude, &word);
  if (ret) return ret;
  if (word == kNvmAbsent) return GXN_SUCCESS;
  // Replaces the whole register, so the upper twelve bits of the EEPROM word are lost: 0x1234 is
  // written as 0x0004.
  return phyWrite(hw, kM88Amplitude, word & 0x000F);
}

// Edits two registers behind the address and data pair 29/30: bit 8 is cleared at address 5 and
// bit 11 set at address 4. Each address write has to precede its data access. The last write puts
// back the address found on entry.
int32_t gxn_set_vco_speed_qapa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT16 saved = 0;
  UINT16 value = 0;
  int32_t ret = phyRead(hw, kM88ExtendedAddress, &saved);
  if (ret) return ret;
  if ((ret = phyWrite(hw, kM88ExtendedAddress, 5))) return ret;
  if ((ret = phyRead(hw, kM88ExtendedData, &value))) return ret;
  if ((ret = phyWrite(hw, kM88ExtendedData, value & ~(1u << 8)))) return ret;
  if ((ret = phyWrite(hw, kM88ExtendedAddress, 4))) return ret;
  if ((ret = phyRead(hw, kM88ExtendedData, &value))) return ret;
  if ((ret = phyWrite(hw, kM88ExtendedData, value | (1u << 11)))) return ret;
  return phyWrite(hw, kM88ExtendedAddress, saved);
}

int32_t gxn_setup_fiber_serdes_link_qapa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // The amplitude and VCO steps come before the generic setup, so the SerDes is tuned when the
  // link starts; a failure in either one prevents the start. On fibre the amplitude step returns
  // without a change.
  if (revision3(hw)) {
    int32_t ret = gxn_adjust_serdes_amplitude_qapa(hw);
    if (ret) return ret;
    ret = gxn_set_vco_speed_qapa(hw);
    if (ret) return ret;
  }
  return gxn_setup_fiber_serdes_link_generic(hw);
}

void gxn_power_down_phy_copper_qapa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // MANC bit 0 marks SMBus management as enabled; the PHY then stays powered.
  if (!(gxn_read_reg(hw, GXN_MANC) & kManageSmbusEnable)) gxn_power_down_phy_copper(hw);
}

void gxn_clear_hw_cntrs_qapa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_legacy_clear_counters(hw, 21);
}
