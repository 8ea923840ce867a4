// The first PCIe family (gxn_qoma to gxn_qome): the dual-port Qoma and Qomb
// with an SPI EEPROM and copper, fibre or internal SerDes media, and the
// single-port Qomc to Qome whose NVM is an SPI EEPROM or on-board flash
// written through EEWR, their PHY and NVM guarded by the EXTCNF_CTRL flag.
//
// Results: 0; -1 (NVM: semaphore, flash update not finished, bounds,
// unsupported type); -2 (PHY semaphore, unknown PHY); -9 (manageability
// configuration not done); or a called operation's failure unchanged.
#pragma once

#include "oxl/adapters/module0/gxn/gxn_hw.h"

inline constexpr UINT32 GXN_QOMA_INTERPORT_LOCK = 0x05B58;  // bit 1: the first port came
inline constexpr UINT32 GXN_FLOP = 0x0103C;
inline constexpr UINT32 GXN_QOMA_LPLU = 0x00F10;

void gxn_init_function_pointers_qoma(gxn_hw* hw);
int32_t gxn_init_mac_params_qoma(gxn_hw* hw);
int32_t gxn_init_nvm_params_qoma(gxn_hw* hw);
int32_t gxn_init_phy_params_qoma(gxn_hw* hw);
int32_t gxn_get_phy_id_qoma(gxn_hw* hw);

// SMBI (cut to one try after three time-outs) then SWESMBI: 0 or -1.
int32_t gxn_get_hw_semaphore_qoma(gxn_hw* hw);
void gxn_put_hw_semaphore_qoma(gxn_hw* hw);
// The EXTCNF_CTRL flag, 10 tries 2 ms apart: 0 or -2.
int32_t gxn_get_hw_semaphore_qomc(gxn_hw* hw);
void gxn_put_hw_semaphore_qomc(gxn_hw* hw);
int32_t gxn_get_hw_semaphore_qomd(gxn_hw* hw);
void gxn_put_hw_semaphore_qomd(gxn_hw* hw);
int32_t gxn_acquire_nvm_qoma(gxn_hw* hw);
void gxn_release_nvm_qoma(gxn_hw* hw);

// The word fix-ups land in the caller's buffer before the write.
int32_t gxn_write_nvm_qoma(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
int32_t gxn_write_nvm_eewr_qoma(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
void gxn_validate_nvm_bits_qoma(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
int32_t gxn_update_nvm_checksum_qoma(gxn_hw* hw);
int32_t gxn_validate_nvm_checksum_qoma(gxn_hw* hw);
int32_t gxn_valid_led_default_qoma(gxn_hw* hw, UINT16* data);

int32_t gxn_reset_hw_qoma(gxn_hw* hw);
int32_t gxn_init_hw_qoma(gxn_hw* hw);
int32_t gxn_setup_link_qoma(gxn_hw* hw);
int32_t gxn_setup_copper_link_qoma(gxn_hw* hw);
int32_t gxn_setup_fiber_serdes_link_qoma(gxn_hw* hw);
// The SerDes link state machine over register 0x00180: 0, or the flow
// control failure (the state then kept).
int32_t gxn_check_for_serdes_link_qoma(gxn_hw* hw);
int32_t gxn_get_cfg_done_qoma(gxn_hw* hw);
void gxn_set_laa_state_qoma(gxn_hw* hw, bool state);
bool gxn_get_laa_state_qoma(gxn_hw* hw);
int32_t gxn_read_mac_addr_qoma(gxn_hw* hw);
void gxn_clear_vfta_qoma(gxn_hw* hw);
void gxn_clear_hw_cntrs_qoma(gxn_hw* hw);
bool gxn_check_mng_mode_qomd(gxn_hw* hw);
int32_t gxn_led_on_qomd(gxn_hw* hw);
bool gxn_check_phy_qomd(gxn_hw* hw);
int32_t gxn_set_d0_lplu_state_qoma(gxn_hw* hw, bool active);
int32_t gxn_set_d0_lplu_state_qomd(gxn_hw* hw, bool active);
int32_t gxn_set_d3_lplu_state_qomd(gxn_hw* hw, bool active);
void gxn_power_down_phy_copper_qoma(gxn_hw* hw);
