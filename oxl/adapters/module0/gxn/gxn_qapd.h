// The PCI-X MACs gxn_qapd and gxn_qape: the management interface bit-banged
// on device-control pins (Qapd), the TBI compatibility state and its
// statistics correction, the polarity reversal of forced 10 Mb/s links, the
// PHY reset on a CTRL_EXT pin, copper and fibre link set-up and checks
// (a fibre link is forced only on the second check without /C/ words), the
// odd VLAN entries of Qape, LEDs, reset, initialisation and counters.
//
// Results: 0; -1 (EEPROM word 0x0F unreadable at link set-up); -2 (an
// unexpected PHY identifier); -3 (copper link check without
// autonegotiation); -4 (bit-banged register 32 or above); or a PHY or
// generic failure passed on unchanged.
#pragma once

#include "oxl/adapters/module0/gxn/gxn_hw.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"

inline constexpr UINT32 GXN_PHY_ID_M88_QAPD = 0x01410C50;
inline constexpr UINT32 GXN_PHY_ID_M88_QAPE = 0x01410C30;

void gxn_init_function_pointers_qapd(gxn_hw* hw);
int32_t gxn_init_mac_params_qapd(gxn_hw* hw);
int32_t gxn_init_nvm_params_qapd(gxn_hw* hw);
int32_t gxn_init_phy_params_qapd(gxn_hw* hw);
int32_t gxn_reset_hw_qapd(gxn_hw* hw);
int32_t gxn_init_hw_qapd(gxn_hw* hw);
int32_t gxn_setup_link_qapd(gxn_hw* hw);
int32_t gxn_setup_copper_link_qapd(gxn_hw* hw);
int32_t gxn_setup_fiber_link_qapd(gxn_hw* hw);
int32_t gxn_check_for_copper_link_qapd(gxn_hw* hw);
int32_t gxn_check_for_fiber_link_qapd(gxn_hw* hw);
int32_t gxn_led_on_qapd(gxn_hw* hw);
int32_t gxn_led_off_qapd(gxn_hw* hw);
void gxn_write_vfta_qapd(gxn_hw* hw, UINT32 offset, UINT32 value);
void gxn_clear_hw_cntrs_qapd(gxn_hw* hw);
int32_t gxn_read_phy_reg_qapd(gxn_hw* hw, UINT32 offset, UINT16* data);
int32_t gxn_write_phy_reg_qapd(gxn_hw* hw, UINT32 offset, UINT16 data);
int32_t gxn_phy_hw_reset_qapd(gxn_hw* hw);
int32_t gxn_phy_force_speed_duplex_qapd(gxn_hw* hw);
void gxn_set_tbi_compatibility_qapd(gxn_hw* hw, bool state);
bool gxn_tbi_compatibility_enabled_qapd(gxn_hw* hw);
void gxn_set_tbi_sbp_qapd(gxn_hw* hw, bool state);
bool gxn_tbi_sbp_enabled_qapd(gxn_hw* hw);
// One accepted bad frame recounted as good: only while store-bad-packets is
// on; a counter already at 0 is not taken below it and an empty frame is
// left alone.
void gxn_tbi_adjust_stats_qapd(gxn_hw* hw, gxn_hw_stats* stats, UINT32 frame_len, UINT8* mac_addr,
                               UINT32 max_frame_size);
void gxn_disable_init_phy_qapd(gxn_hw* hw, bool state);
int32_t gxn_config_mac_to_phy_qapd(gxn_hw* hw);
int32_t gxn_polarity_reversal_workaround_qapd(gxn_hw* hw);
void gxn_raise_mdi_clk_qapd(gxn_hw* hw, UINT32 ctrl);
void gxn_lower_mdi_clk_qapd(gxn_hw* hw, UINT32 ctrl);
void gxn_shift_out_mdi_bits_qapd(gxn_hw* hw, UINT32 data, UINT16 count);
UINT16 gxn_shift_in_mdi_bits_qapd(gxn_hw* hw);
