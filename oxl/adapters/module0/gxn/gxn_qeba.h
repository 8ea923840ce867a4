// The server MAC family (gxn_qeba to gxn_qebe): its filler and parameters,
// media and SFP detection, the SW_FW_SYNC resource semaphore, NVM and PHY
// ownership, per-function checksums, protected-block tables, SGMII PHY
// access over I2C; the two resets, initialisation, counters, copper, SerDes
// and SGMII link set-up, link checks with the dual-media swap, PCS speed,
// LPLU and SerDes power; and the qebd VLAN-filter writes.
//
// Results: 0; -1 (NVM checksum, parameters, NVM semaphore), -2 (PHY not
// found, unknown id, unsupported type), -4 (PHY register out of range), -13
// (SW_FW_SYNC not obtained), -16 (missing output), or a failure passed on.
#pragma once

#include "oxl/adapters/module0/gxn/gxn_hw.h"

// SW_FW_SYNC resources.
inline constexpr UINT16 GXN_SWFW_EEP_SM = 0x0001;
inline constexpr UINT16 GXN_SWFW_PHY0_SM = 0x0002;
inline constexpr UINT16 GXN_SWFW_PHY1_SM = 0x0004;
inline constexpr UINT16 GXN_SWFW_PHY2_SM = 0x0020;
inline constexpr UINT16 GXN_SWFW_PHY3_SM = 0x0040;
inline constexpr UINT16 GXN_SWFW_GLOBAL_RESET_SM = 0x0100;
inline constexpr UINT32 GXN_MDICNFG = 0x00E04;

// ---- Parameters, media, semaphores and NVM
void gxn_init_function_pointers_qeba(gxn_hw* hw);
int32_t gxn_init_mac_params_qeba(gxn_hw* hw);
int32_t gxn_init_nvm_params_qeba(gxn_hw* hw);
int32_t gxn_init_phy_params_qeba(gxn_hw* hw);
int32_t gxn_get_media_type_qeba(gxn_hw* hw);
int32_t gxn_set_sfp_media_type_qeba(gxn_hw* hw);
bool gxn_sgmii_active_qeba(gxn_hw* hw);
bool gxn_sgmii_uses_mdio_qeba(gxn_hw* hw);
int32_t gxn_acquire_swfw_sync_qeba(gxn_hw* hw, UINT16 mask);
// The SW_FW_SYNC pair's body under a family's software semaphore: 200 tries
// 5 ms apart each way; messages carry `name`.
int32_t gxn_acquire_swfw_sync_with(gxn_hw* hw, UINT16 mask, int32_t (*semaphore)(gxn_hw*), const char* name);
void gxn_release_swfw_sync_with(gxn_hw* hw, UINT16 mask, int32_t (*semaphore)(gxn_hw*), const char* name);
void gxn_release_swfw_sync_qeba(gxn_hw* hw, UINT16 mask);
int32_t gxn_acquire_phy_qeba(gxn_hw* hw);
void gxn_release_phy_qeba(gxn_hw* hw);
int32_t gxn_acquire_nvm_qeba(gxn_hw* hw);
void gxn_release_nvm_qeba(gxn_hw* hw);
int32_t gxn_validate_nvm_checksum_with_offset(gxn_hw* hw, UINT16 offset);
int32_t gxn_update_nvm_checksum_with_offset(gxn_hw* hw, UINT16 offset);
int32_t gxn_validate_nvm_checksum_qebc(gxn_hw* hw);
int32_t gxn_update_nvm_checksum_qebc(gxn_hw* hw);
int32_t gxn_validate_nvm_checksum_qebd(gxn_hw* hw);
int32_t gxn_update_nvm_checksum_qebd(gxn_hw* hw);
int32_t gxn_valid_led_default_qeba(gxn_hw* hw, UINT16* data);
int32_t gxn_get_protected_blocks_qebb(gxn_hw* hw, gxn_nvm_protected_block* blocks, UINT16* blocks_size,
                                      UINT32 block_type_mask, UINT16* eeprom_buffer, UINT32 eeprom_size);
int32_t gxn_get_protected_blocks_qebc(gxn_hw* hw, gxn_nvm_protected_block* blocks, UINT16* blocks_size,
                                      UINT32 block_type_mask, UINT16* eeprom_buffer, UINT32 eeprom_size);
UINT16 gxn_rxpbs_adjust_qebc(UINT32 data);
int32_t gxn_read_phy_reg_sgmii_qeba(gxn_hw* hw, UINT32 offset, UINT16* data);
int32_t gxn_write_phy_reg_sgmii_qeba(gxn_hw* hw, UINT32 offset, UINT16 data);
int32_t gxn_read_phy_reg_qebc(gxn_hw* hw, UINT32 offset, UINT16* data);
int32_t gxn_write_phy_reg_qebc(gxn_hw* hw, UINT32 offset, UINT16 data);
int32_t __gxn_access_emi_reg(gxn_hw* hw, UINT16 address, UINT16* data, bool read);
int32_t gxn_read_emi_reg(gxn_hw* hw, UINT16 addr, UINT16* data);
int32_t gxn_get_cfg_done_qeba(gxn_hw* hw);

// ---- Reset, initialisation and link
int32_t gxn_reset_hw_qeba(gxn_hw* hw);
int32_t gxn_reset_hw_qebc(gxn_hw* hw);
int32_t gxn_init_hw_qeba(gxn_hw* hw);
void gxn_clear_hw_cntrs_qeba(gxn_hw* hw);
int32_t gxn_setup_copper_link_qeba(gxn_hw* hw);
int32_t gxn_setup_serdes_link_qeba(gxn_hw* hw);
int32_t gxn_check_for_link_qeba(gxn_hw* hw);
int32_t gxn_check_for_link_media_swap(gxn_hw* hw);
int32_t gxn_get_link_up_info_qeba(gxn_hw* hw, UINT16* speed, UINT16* duplex);
int32_t gxn_get_pcs_speed_and_duplex_qeba(gxn_hw* hw, UINT16* speed, UINT16* duplex);
int32_t gxn_read_mac_addr_qeba(gxn_hw* hw);
void gxn_config_collision_dist_qeba(gxn_hw* hw);
void gxn_shutdown_serdes_link_qeba(gxn_hw* hw);
void gxn_power_up_serdes_link_qeba(gxn_hw* hw);
int32_t gxn_phy_hw_reset_sgmii_qeba(gxn_hw* hw);
void gxn_power_down_phy_copper_qeba(gxn_hw* hw);
int32_t gxn_set_d0_lplu_state_qeba(gxn_hw* hw, bool active);
int32_t gxn_set_d0_lplu_state_qebc(gxn_hw* hw, bool active);
int32_t gxn_set_d3_lplu_state_qebc(gxn_hw* hw, bool active);
int32_t gxn_reset_init_script_qeba(gxn_hw* hw);
int32_t gxn_reset_mdicnfg_qebc(gxn_hw* hw);
int32_t gxn_set_pcie_completion_timeout(gxn_hw* hw);
void gxn_rx_fifo_flush_qeba(gxn_hw* hw);

// ---- The qebd generation's VLAN filter table: each write ten times over.
void gxn_write_vfta_qebd(gxn_hw* hw, UINT32 offset, UINT32 value);
void gxn_clear_vfta_qebd(gxn_hw* hw);
