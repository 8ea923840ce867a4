// The single-port PCI MACs gxn_qapb to gxn_qaph_rev_2 with their Qyga PHY:
// an SPI or Microwire EEPROM by EECD or the override, reset (I/O-port
// window on the Qapb types), the PHY init script with its analog fuse
// adjustment, the DSP and FFE moves that follow link changes by cable
// length and idle errors, the cable length from the four channels, speed
// and duplex after a downshift, LEDs, D3 low-power link-up, the TTL
// workaround, and the Qaph transmit-FIFO bookkeeping and wrap workaround.
//
// Results: 0; -2 (another PHY id, a channel value out of range); -3 (link
// check without autonegotiation); -8 (FIFO workaround with the transmit
// path busy); or a PHY or EEPROM failure passed on unchanged.
#pragma once

#include <array>

#include "oxl/adapters/module0/gxn/gxn_hw.h"

// Metres by the averaged channel value.
extern const std::array<UINT16, 128> gxn_qyga_cable_length_table;

void gxn_init_function_pointers_qapb(gxn_hw* hw);
int32_t gxn_init_mac_params_qapb(gxn_hw* hw);
int32_t gxn_init_nvm_params_qapb(gxn_hw* hw);
int32_t gxn_init_phy_params_qapb(gxn_hw* hw);
int32_t gxn_reset_hw_qapb(gxn_hw* hw);
int32_t gxn_init_hw_qapb(gxn_hw* hw);
int32_t gxn_setup_copper_link_qapb(gxn_hw* hw);
int32_t gxn_check_for_link_qapb(gxn_hw* hw);
int32_t gxn_get_link_up_info_qapb(gxn_hw* hw, UINT16* speed, UINT16* duplex);
int32_t gxn_setup_led_qapb(gxn_hw* hw);
int32_t gxn_cleanup_led_qapb(gxn_hw* hw);
void gxn_clear_hw_cntrs_qapb(gxn_hw* hw);
int32_t gxn_phy_hw_reset_qapb(gxn_hw* hw);
int32_t gxn_get_cable_length_qyga_qapb(gxn_hw* hw);
int32_t gxn_set_d3_lplu_state_qapb(gxn_hw* hw, bool active);
void gxn_power_down_phy_copper_qapb(gxn_hw* hw);
void gxn_set_dsp_config_qapb(gxn_hw* hw, gxn_dsp_config config);
void gxn_get_dsp_config_qapb(gxn_hw* hw, gxn_dsp_config* config);
void gxn_set_ffe_config_qapb(gxn_hw* hw, gxn_ffe_config config);
void gxn_get_ffe_config_qapb(gxn_hw* hw, gxn_ffe_config* config);
void gxn_init_script_state_qapb(gxn_hw* hw, bool state);
void gxn_set_ttl_workaround_state_qapb(gxn_hw* hw, bool state);
bool gxn_ttl_workaround_enabled_qapb(gxn_hw* hw);
int32_t gxn_qyga_ttl_workaround_qaph(gxn_hw* hw);
void gxn_update_tx_fifo_head_qaph(gxn_hw* hw, UINT32 length);
int32_t gxn_fifo_workaround_qaph(gxn_hw* hw, UINT16 length);
int32_t gxn_phy_init_script_qapb(gxn_hw* hw);
int32_t gxn_config_dsp_after_link_change_qapb(gxn_hw* hw, bool link_up);
