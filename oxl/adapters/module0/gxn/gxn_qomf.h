// The dual-port server LAN (gxn_qomf): the Qygf copper PHY behind the Qygh
// MAC-to-PHY interconnect, or an internal SerDes on one variant. Its
// SW_FW_SYNC resources (NVM, each port's PHY, the MAC control registers)
// are taken under the generic hardware semaphore; Qygf registers are paged
// on every access and, with the MDIC work-around, the page select is read
// back first.
//
// Results: 0; -2 (a page select that does not read back, a cable index out
// of range, an unknown PHY); -9 (the port's configuration never done); -13
// (the hardware semaphore or a SW_FW_SYNC resource not had); or a called
// routine's failure unchanged.
#pragma once

#include "oxl/adapters/module0/gxn/gxn_hw.h"

inline constexpr UINT16 GXN_QOMF_SWFW_NVM = 0x1;
inline constexpr UINT16 GXN_QOMF_SWFW_PHY0 = 0x2;
inline constexpr UINT16 GXN_QOMF_SWFW_PHY1 = 0x4;
inline constexpr UINT16 GXN_QOMF_SWFW_MAC_CSR = 0x8;

// Cable lengths in metres: index i gives entry i (minimum) and i + 5 (maximum).
inline constexpr UINT16 gxn_qygf_cable_length_table[11] = {0, 60, 115, 150, 150, 60, 115, 150, 180, 180, 255};

void gxn_init_function_pointers_qomf(gxn_hw* hw);
int32_t gxn_init_mac_params_qomf(gxn_hw* hw);
int32_t gxn_init_nvm_params_qomf(gxn_hw* hw);
int32_t gxn_init_phy_params_qomf(gxn_hw* hw);

// 50 tries 5 ms apart.
int32_t gxn_acquire_swfw_sync_qomf(gxn_hw* hw, UINT16 mask);
// Bounded as the acquire is; when the semaphore never comes the flags stay
// as they are and the time-out is logged.
void gxn_release_swfw_sync_qomf(gxn_hw* hw, UINT16 mask);
int32_t gxn_acquire_phy_qomf(gxn_hw* hw);
void gxn_release_phy_qomf(gxn_hw* hw);
int32_t gxn_acquire_nvm_qomf(gxn_hw* hw);
void gxn_release_nvm_qomf(gxn_hw* hw);
int32_t gxn_acquire_mac_csr_qomf(gxn_hw* hw);
void gxn_release_mac_csr_qomf(gxn_hw* hw);

int32_t gxn_read_qygh_reg_qomf(gxn_hw* hw, UINT32 offset, UINT16* data);
int32_t gxn_write_qygh_reg_qomf(gxn_hw* hw, UINT32 offset, UINT16 data);
// Page in bits 5-15 (to register 22 below register 30, else 29), register in bits 0-4.
int32_t gxn_read_phy_reg_qygf_qomf(gxn_hw* hw, UINT32 offset, UINT16* data);
int32_t gxn_write_phy_reg_qygf_qomf(gxn_hw* hw, UINT32 offset, UINT16 data);

int32_t gxn_get_cfg_done_qomf(gxn_hw* hw);
int32_t gxn_get_cable_length_qomf(gxn_hw* hw);
int32_t gxn_phy_force_speed_duplex_qomf(gxn_hw* hw);
int32_t gxn_cfg_on_link_up_qomf(gxn_hw* hw);
void gxn_power_down_phy_copper_qomf(gxn_hw* hw);
int32_t gxn_get_link_up_info_qomf(gxn_hw* hw, UINT16* speed, UINT16* duplex);
int32_t gxn_setup_copper_link_qomf(gxn_hw* hw);
int32_t gxn_reset_hw_qomf(gxn_hw* hw);
int32_t gxn_init_hw_qomf(gxn_hw* hw);
void gxn_clear_hw_cntrs_qomf(gxn_hw* hw);
int32_t gxn_read_mac_addr_qomf(gxn_hw* hw);
// The word fix-ups land in the caller's buffer before the write.
int32_t gxn_write_nvm_qomf(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
