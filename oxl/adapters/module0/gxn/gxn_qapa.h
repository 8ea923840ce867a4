// The legacy PCI and PCI-X MACs gxn_qapa to gxn_qapg_rev_3 with their m88
// PHY: media by device id, a Microwire EEPROM sized by EECD bit 9 or the
// override, the station address with the second port's flip, the reset
// through the I/O-port window on types 4, 5 and 7, the revision-3 SerDes
// amplitude and VCO speed, the PHY mode word, initialisation and counters.
//
// Results: 0; -2 (a PHY identifier other than the family's, PHY-mode
// writes failed); or an EEPROM, PHY or link failure passed on unchanged.
#pragma once

#include "oxl/adapters/module0/gxn/gxn_hw.h"

inline constexpr UINT32 GXN_PHY_ID_M88_QAPA = 0x01410C20;

void gxn_init_function_pointers_qapa(gxn_hw* hw);
int32_t gxn_init_mac_params_qapa(gxn_hw* hw);
int32_t gxn_init_nvm_params_qapa(gxn_hw* hw);
int32_t gxn_init_phy_params_qapa(gxn_hw* hw);
int32_t gxn_read_mac_addr_qapa(gxn_hw* hw);
int32_t gxn_reset_hw_qapa(gxn_hw* hw);
int32_t gxn_init_hw_qapa(gxn_hw* hw);
int32_t gxn_setup_copper_link_qapa(gxn_hw* hw);
int32_t gxn_setup_fiber_serdes_link_qapa(gxn_hw* hw);
void gxn_clear_hw_cntrs_qapa(gxn_hw* hw);
void gxn_power_down_phy_copper_qapa(gxn_hw* hw);
int32_t gxn_set_phy_mode_qapa(gxn_hw* hw);
int32_t gxn_adjust_serdes_amplitude_qapa(gxn_hw* hw);
int32_t gxn_set_vco_speed_qapa(gxn_hw* hw);
