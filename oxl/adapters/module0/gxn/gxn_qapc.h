// The oldest MAC (gxn_qapc): fibre only, no PHY, a 64-word Microwire EEPROM
// without a grant handshake, and a register map the seam translates. Its
// filler, parameters, bus information, station address, receive-address
// entries, LEDs (bit 18 in the opposite sense of the generic fibre LED),
// counters, link set-up, reset and initialisation; revision 2 runs with
// memory-write-and-invalidate off around the reset and the address table.
//
// Results: 0, or an NVM or link failure passed on unchanged.
#pragma once

#include "oxl/adapters/module0/gxn/gxn_hw.h"

void gxn_init_function_pointers_qapc(gxn_hw* hw);
int32_t gxn_init_mac_params_qapc(gxn_hw* hw);
int32_t gxn_init_nvm_params_qapc(gxn_hw* hw);
int32_t gxn_init_phy_params_qapc(gxn_hw* hw);
int32_t gxn_get_bus_info_qapc(gxn_hw* hw);
int32_t gxn_read_mac_addr_qapc(gxn_hw* hw);
void gxn_rar_set_qapc(gxn_hw* hw, UINT8* address, UINT32 index);
int32_t gxn_led_on_qapc(gxn_hw* hw);
int32_t gxn_led_off_qapc(gxn_hw* hw);
void gxn_clear_hw_cntrs_qapc(gxn_hw* hw);
int32_t gxn_setup_link_qapc(gxn_hw* hw);
int32_t gxn_reset_hw_qapc(gxn_hw* hw);
int32_t gxn_init_hw_qapc(gxn_hw* hw);
