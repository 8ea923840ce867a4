// The PHY operations the families share: identification, reset, power,
// LPLU, master/slave, the autonegotiation advertisement, the copper set-up
// steps of each PHY family, forced speed and duplex and the link poll; then
// the read-outs once a link is up: cable length, polarity, downshift and
// the PHY information.
//
// Results: 0; -2 (an out-of-range cable-length index, AGC value or length,
// an unknown identifier), -3 (invalid flow-control mode; PHY information
// without link or, on m88, off copper), -6 (no address answered with a
// known identifier), or a register failure passed on unchanged.
#pragma once

#include "oxl/adapters/module0/gxn/gxn_hw.h"

inline constexpr UINT32 GXN_FWSM_RESET_BLOCK = 0x05820;  // bit 18: PHY reset blocked

gxn_phy_type gxn_get_phy_type_from_id(UINT32 phy_id);
int32_t gxn_get_phy_id(gxn_hw* hw);
int32_t gxn_determine_phy_address(gxn_hw* hw);
int32_t gxn_check_reset_block_generic(gxn_hw* hw);
int32_t gxn_phy_hw_reset_generic(gxn_hw* hw);
int32_t gxn_phy_sw_reset_generic(gxn_hw* hw);
int32_t gxn_get_cfg_done_generic(gxn_hw* hw);
int32_t gxn_phy_reset_dsp_generic(gxn_hw* hw);
void gxn_power_up_phy_copper(gxn_hw* hw);
void gxn_power_down_phy_copper(gxn_hw* hw);
int32_t gxn_set_d3_lplu_state_generic(gxn_hw* hw, bool active);
int32_t gxn_set_master_slave_mode(gxn_hw* hw);
int32_t gxn_phy_setup_autoneg(gxn_hw* hw);
int32_t gxn_copper_link_autoneg(gxn_hw* hw);
int32_t gxn_copper_link_setup_m88(gxn_hw* hw);
int32_t gxn_copper_link_setup_m88_gen2(gxn_hw* hw);
int32_t gxn_copper_link_setup_qyga(gxn_hw* hw);
int32_t gxn_copper_link_setup_qypc(gxn_hw* hw);
int32_t gxn_setup_copper_link_generic(gxn_hw* hw);
void gxn_phy_force_speed_duplex_setup(gxn_hw* hw, UINT16* phy_ctrl);
int32_t gxn_phy_force_speed_duplex_m88(gxn_hw* hw);
int32_t gxn_phy_force_speed_duplex_qyga(gxn_hw* hw);
int32_t gxn_phy_force_speed_duplex_qygb(gxn_hw* hw);
int32_t gxn_phy_force_speed_duplex_qypc(gxn_hw* hw);
// Polls register 1 for link; *success tells whether it came within the
// rounds (FALSE also when no read_reg operation is installed).
int32_t gxn_phy_has_link_generic(gxn_hw* hw, UINT32 iterations, UINT32 usec_interval, bool* success);
int32_t gxn_phy_init_script_qyga3(gxn_hw* hw);
int32_t gxn_link_stall_workaround_qygd(gxn_hw* hw);

// ---- Read-outs
int32_t gxn_get_cable_length_m88(gxn_hw* hw);
int32_t gxn_get_cable_length_m88_gen2(gxn_hw* hw);
int32_t gxn_get_cable_length_qyga_2(gxn_hw* hw);
int32_t gxn_get_cable_length_qypc(gxn_hw* hw);
int32_t gxn_check_polarity_m88(gxn_hw* hw);
int32_t gxn_check_polarity_qyga(gxn_hw* hw);
int32_t gxn_check_polarity_qygb(gxn_hw* hw);
int32_t gxn_check_polarity_qypc(gxn_hw* hw);
int32_t gxn_check_downshift_generic(gxn_hw* hw);
int32_t gxn_get_phy_info_m88(gxn_hw* hw);
int32_t gxn_get_phy_info_qyga(gxn_hw* hw);
int32_t gxn_get_phy_info_qygb(gxn_hw* hw);
int32_t gxn_get_phy_info_qypc(gxn_hw* hw);
