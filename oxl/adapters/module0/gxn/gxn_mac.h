// The MAC operations most generations share: the LAN port and bus, the
// receive-address, multicast and VLAN tables, statistics clearing, bus
// mastering, the indirect 8-bit control registers, adaptive inter-frame
// spacing and the collision distance; then flow control, the link checks of
// copper, fibre and SerDes, speed and duplex, and the identification LEDs.
//
// Results are the layer's: 0, -2 (8-bit register not ready), -3 (invalid
// flow-control mode or MDI setting, setup_led not installed), -9 (NVM
// auto-read not done), -10 (bus-master requests pending), or a PHY or NVM
// failure passed on unchanged.
#pragma once

#include "oxl/adapters/module0/gxn/gxn_hw.h"

// MAC registers the generic operations and the families name.
inline constexpr UINT32 GXN_CTRL = 0x00000;
inline constexpr UINT32 GXN_EECD = 0x00010;
inline constexpr UINT32 GXN_EERD = 0x00014;
inline constexpr UINT32 GXN_CTRL_EXT = 0x00018;
inline constexpr UINT32 GXN_FCAL = 0x00028;
inline constexpr UINT32 GXN_FCAH = 0x0002C;
inline constexpr UINT32 GXN_FCT = 0x00030;
inline constexpr UINT32 GXN_ICR = 0x000C0;
inline constexpr UINT32 GXN_IMC = 0x000D8;
inline constexpr UINT32 GXN_RCTL = 0x00100;
inline constexpr UINT32 GXN_FCTTV = 0x00170;
inline constexpr UINT32 GXN_TXCW = 0x00178;
inline constexpr UINT32 GXN_RXCW = 0x00180;
inline constexpr UINT32 GXN_TCTL = 0x00400;
inline constexpr UINT32 GXN_TCTL_EXT = 0x00404;
inline constexpr UINT32 GXN_AIT = 0x00458;
inline constexpr UINT32 GXN_LEDCTL = 0x00E00;
inline constexpr UINT32 GXN_FCRTL = 0x02160;
inline constexpr UINT32 GXN_FCRTH = 0x02168;
inline constexpr UINT32 GXN_PCS_CFG = 0x04200;
inline constexpr UINT32 GXN_PCS_LCTL = 0x04208;
inline constexpr UINT32 GXN_PCS_LSTAT = 0x0420C;
inline constexpr UINT32 GXN_PCS_ANADV = 0x04218;
inline constexpr UINT32 GXN_PCS_LPAB = 0x0421C;
inline constexpr UINT32 GXN_MTA = 0x05200;
inline constexpr UINT32 GXN_RAL0 = 0x05400;
inline constexpr UINT32 GXN_RAH0 = 0x05404;
inline constexpr UINT32 GXN_VFTA = 0x05600;
inline constexpr UINT32 GXN_MANC = 0x05820;
inline constexpr UINT32 GXN_GCR = 0x05B00;
inline constexpr UINT32 GXN_FWSM = 0x05B54;
inline constexpr UINT32 GXN_SW_FW_SYNC = 0x05B5C;
inline constexpr UINT32 GXN_VFTA_ENTRIES = 128;

// Statistics counters the base clearing reads, in its order.
inline constexpr UINT32 GXN_BASE_COUNTERS[] = {
    0x04000, 0x04008, 0x04010, 0x04014, 0x04018, 0x0401C, 0x04020, 0x04028, 0x04030, 0x04038,
    0x04040, 0x04048, 0x0404C, 0x04050, 0x04054, 0x04058, 0x04074, 0x04078, 0x0407C, 0x04080,
    0x04088, 0x0408C, 0x04090, 0x04094, 0x040A0, 0x040A4, 0x040A8, 0x040AC, 0x040B0, 0x040C0,
    0x040C4, 0x040C8, 0x040CC, 0x040D0, 0x040D4, 0x040F0, 0x040F4,
};

// ---- Addresses, filters, bus and counters
void gxn_set_lan_id_single_port(gxn_hw* hw);
void gxn_set_lan_id_multi_port_pcie(gxn_hw* hw);
void gxn_set_lan_id_multi_port_pci(gxn_hw* hw);
int32_t gxn_get_bus_info_pci_generic(gxn_hw* hw);
int32_t gxn_get_bus_info_pcie_generic(gxn_hw* hw);
void gxn_pcix_mmrbc_workaround_generic(gxn_hw* hw);
// Entry `index` (16 and up from 0x054E0); an all-zero address writes it invalid.
void gxn_rar_set_generic(gxn_hw* hw, UINT8* address, UINT32 index);
void gxn_init_rx_addrs_generic(gxn_hw* hw, UINT16 count);
void gxn_get_mac_addr_generic(gxn_hw* hw, UINT8* address);
// 0 also when there is no alternate address; an NVM failure as it came.
int32_t gxn_check_alt_mac_addr_generic(gxn_hw* hw);
UINT32 gxn_hash_mc_addr_generic(gxn_hw* hw, UINT8* address);
void gxn_update_mc_addr_list_generic(gxn_hw* hw, UINT8* list, UINT32 count);
void gxn_write_vfta_generic(gxn_hw* hw, UINT32 offset, UINT32 value);
void gxn_clear_vfta_generic(gxn_hw* hw);
void gxn_clear_hw_cntrs_base_generic(gxn_hw* hw);
// -10 when mastering did not stop within 800 x 100 us.
int32_t gxn_disable_pcie_master_generic(gxn_hw* hw);
int32_t gxn_enable_pcie_master_generic(gxn_hw* hw);
void gxn_set_pcie_no_snoop_generic(gxn_hw* hw, UINT32 no_snoop);
// -2 when the register did not show ready within 640 x 5 us.
int32_t gxn_write_8bit_ctrl_reg_generic(gxn_hw* hw, UINT32 reg, UINT32 offset, UINT8 data);
void gxn_stop_adapter(gxn_hw* hw, bool* stopped);
// -9 when EECD bit 9 did not set within 10 x 1 ms.
int32_t gxn_get_auto_rd_done_generic(gxn_hw* hw);
void gxn_config_collision_dist_generic(gxn_hw* hw);
void gxn_reset_adaptive_generic(gxn_hw* hw);
void gxn_update_adaptive_generic(gxn_hw* hw);

// ---- Link, flow control and LEDs
int32_t gxn_validate_mdi_setting_generic(gxn_hw* hw);
int32_t gxn_validate_mdi_setting_crossover_generic(gxn_hw* hw);
// Speed (10, 100, 1000) and duplex (1 half, 2 full) from a device status
// value, logged under `name`.
void gxn_speed_and_duplex_from_status(const char* name, UINT32 status, UINT16* speed, UINT16* duplex);
int32_t gxn_get_speed_and_duplex_copper_generic(gxn_hw* hw, UINT16* speed, UINT16* duplex);
int32_t gxn_get_speed_and_duplex_fiber_serdes_generic(gxn_hw* hw, UINT16* speed, UINT16* duplex);
int32_t gxn_set_default_fc_generic(gxn_hw* hw);
int32_t gxn_set_fc_watermarks_generic(gxn_hw* hw);
int32_t gxn_commit_fc_settings_generic(gxn_hw* hw);
int32_t gxn_force_mac_fc_generic(gxn_hw* hw);
int32_t gxn_config_fc_after_link_up_generic(gxn_hw* hw);
int32_t gxn_setup_link_generic(gxn_hw* hw);
int32_t gxn_check_for_copper_link_generic(gxn_hw* hw);
int32_t gxn_check_for_fiber_link_generic(gxn_hw* hw);
int32_t gxn_check_for_serdes_link_generic(gxn_hw* hw);
int32_t gxn_setup_fiber_serdes_link_generic(gxn_hw* hw);
int32_t gxn_poll_fiber_serdes_link_generic(gxn_hw* hw);
int32_t gxn_valid_led_default_generic(gxn_hw* hw, UINT16* data);
int32_t gxn_id_led_init_generic(gxn_hw* hw);
int32_t gxn_setup_led_generic(gxn_hw* hw);
int32_t gxn_cleanup_led_generic(gxn_hw* hw);
int32_t gxn_led_on_generic(gxn_hw* hw);
int32_t gxn_led_off_generic(gxn_hw* hw);
int32_t gxn_blink_led_generic(gxn_hw* hw);
