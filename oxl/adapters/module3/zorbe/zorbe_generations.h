// The routines each MAC generation installs in place of, or beside, the
// common ones: media and physical layer, link capabilities, set-up and
// checks, resets, starts, the analog windows, the qxb module set-up,
// pipeline reset and firmware checks, the shared QSFP bus, the qxc LED
// blink and the qxd DMA coalescing. Results are the layer's status codes.
#pragma once

#include "oxl/adapters/module3/zorbe/zorbe_type.h"

inline constexpr UINT32 ZORBE_ESDP = 0x00020;
inline constexpr UINT32 ZORBE_AUTOC2 = 0x042A8;
inline constexpr UINT32 ZORBE_MACC = 0x04330;
inline constexpr UINT32 ZORBE_ATLASCTL = 0x04800;
inline constexpr UINT32 ZORBE_GCR = 0x11000;
inline constexpr UINT32 ZORBE_GHECCR = 0x110B0;
inline constexpr UINT32 ZORBE_CORECTL = 0x14F00;
inline constexpr UINT32 ZORBE_DMACR = 0x02400;
inline constexpr UINT32 ZORBE_DMCTH_BASE = 0x03300;
inline constexpr UINT32 ZORBE_DMAC_COMPANION = 0x15F20;
inline constexpr UINT32 ZORBE_QXB_REV0_START = 0x02F08;
constexpr UINT32 ZORBE_DCA_TXCTRL_QXA(UINT32 i) { return 0x07200 + 4 * i; }
constexpr UINT32 ZORBE_VFTAVIND(UINT32 bank, UINT32 i) { return 0x0A200 + 0x200 * bank + 4 * i; }

// AUTOC fields.
struct ZorbeAutoc {
  UINT32 raw;
  static constexpr UINT32 LMS_SHIFT = 13;
  static constexpr UINT32 LMS_MASK = 0x7u << LMS_SHIFT;
  static constexpr UINT32 PMA_1G_KX = 1u << 9;  // clear: BX (qxa), SFI (qxb)
  static constexpr UINT32 PMA_10G_SHIFT = 7;
  static constexpr UINT32 AN_RESTART = 1u << 12;
  static constexpr UINT32 PIPELINE_TOGGLE = 1u << 14;
  static constexpr UINT32 KR_SUPP = 1u << 16;
  static constexpr UINT32 KX_SUPP = 1u << 30;
  static constexpr UINT32 KX4_SUPP = 1u << 31;
  constexpr UINT32 lms() const { return (raw & LMS_MASK) >> LMS_SHIFT; }
  constexpr UINT32 pma10g() const { return (raw >> PMA_10G_SHIFT) & 0x3; }
  static constexpr UINT32 withLms(UINT32 value, UINT32 lms) { return (value & ~LMS_MASK) | lms << LMS_SHIFT; }
};

// ---- Shared steps

// The analog window at `window` (ATLASCTL, CORECTL): register in bits 15:8,
// data in 7:0, bit 16 a read.
int32_t zorbe_read_analog_window(zorbe_hw* hw, UINT32 window, UINT32 reg, UINT8* val);
int32_t zorbe_write_analog_window(zorbe_hw* hw, UINT32 window, UINT32 reg, UINT8 val);
// Sets `kind` in CTRL and polls until the `polled` bits clear, 10 times 1 µs
// apart: false (logged for `caller`) when they stay set.
bool zorbe_ctrl_reset(zorbe_hw* hw, UINT32 kind, UINT32 polled, const char* caller);

// ---- First generation

zorbe_media_type zorbe_get_media_type_qxa(zorbe_hw* hw);
UINT32 zorbe_get_supported_physical_layer_qxa(zorbe_hw* hw);
int32_t zorbe_get_link_capabilities_qxa(zorbe_hw* hw, zorbe_link_speed* speed, BOOLEAN* autoneg);
int32_t zorbe_setup_mac_link_qxa(zorbe_hw* hw, zorbe_link_speed speed, BOOLEAN autoneg_wait_to_complete);
int32_t zorbe_start_mac_link_qxa(zorbe_hw* hw, BOOLEAN autoneg_wait_to_complete);
int32_t zorbe_check_mac_link_qxa(zorbe_hw* hw, zorbe_link_speed* speed, BOOLEAN* link_up,
                                 BOOLEAN link_up_wait_to_complete);
int32_t zorbe_validate_link_ready(zorbe_hw* hw);
int32_t zorbe_setup_copper_link_qxa(zorbe_hw* hw, zorbe_link_speed speed, BOOLEAN autoneg_wait_to_complete);
int32_t zorbe_reset_hw_qxa(zorbe_hw* hw);
int32_t zorbe_reset_hw_rev_0_qxa(zorbe_hw* hw);
int32_t zorbe_start_hw_qxa(zorbe_hw* hw);
void zorbe_enable_relaxed_ordering_qxa(zorbe_hw* hw);
void zorbe_set_pcie_completion_timeout(zorbe_hw* hw);
int32_t zorbe_read_analog_reg8_qxa(zorbe_hw* hw, UINT32 reg, UINT8* val);
int32_t zorbe_write_analog_reg8_qxa(zorbe_hw* hw, UINT32 reg, UINT8 val);
// -3 without an nl PHY, -20 when the PHY's module read does not pass.
int32_t zorbe_read_i2c_phy_qxa(zorbe_hw* hw, UINT8 dev_addr, UINT8 byte_offset, UINT8* eeprom_data);
int32_t zorbe_read_i2c_eeprom_qxa(zorbe_hw* hw, UINT8 byte_offset, UINT8* eeprom_data);
int32_t zorbe_read_i2c_sff8472_qxa(zorbe_hw* hw, UINT8 byte_offset, UINT8* sff8472_data);
int32_t zorbe_set_vmdq_qxa(zorbe_hw* hw, UINT32 rar, UINT32 vmdq);
int32_t zorbe_clear_vmdq_qxa(zorbe_hw* hw, UINT32 rar, UINT32 vmdq);
int32_t zorbe_set_vfta_qxa(zorbe_hw* hw, UINT32 vlan, UINT32 vind, BOOLEAN vlan_on);
int32_t zorbe_clear_vfta_qxa(zorbe_hw* hw);
void zorbe_set_rxpba_qxa(zorbe_hw* hw, int num_pb, UINT32 headroom, int strategy);
int32_t zorbe_fc_enable_qxa(zorbe_hw* hw);
void zorbe_set_lan_id_multi_port_pcie_qxa(zorbe_hw* hw);

// ---- Second generation

zorbe_media_type zorbe_get_media_type_qxb(zorbe_hw* hw);
UINT32 zorbe_get_supported_physical_layer_qxb(zorbe_hw* hw);
int32_t zorbe_get_link_capabilities_qxb(zorbe_hw* hw, zorbe_link_speed* speed, BOOLEAN* autoneg);
int32_t zorbe_identify_phy_qxb(zorbe_hw* hw);
int32_t zorbe_reset_hw_qxb(zorbe_hw* hw);
int32_t zorbe_start_hw_qxb(zorbe_hw* hw);
int32_t zorbe_start_hw_rev_0_qxb(zorbe_hw* hw);
int32_t zorbe_enable_rx_dma_qxb(zorbe_hw* hw, UINT32 regval);
int32_t zorbe_read_analog_reg8_qxb(zorbe_hw* hw, UINT32 reg, UINT8* val);
int32_t zorbe_write_analog_reg8_qxb(zorbe_hw* hw, UINT32 reg, UINT8 val);
// 0 without a sequence for the module; -3 for an unreadable word or a
// sequence that runs past the NVM (the resource given back), -16, -30.
int32_t zorbe_setup_sfp_modules_qxb(zorbe_hw* hw);
int32_t zorbe_setup_mac_link_qxb(zorbe_hw* hw, zorbe_link_speed speed, BOOLEAN autoneg_wait_to_complete);
int32_t zorbe_start_mac_link_qxb(zorbe_hw* hw, BOOLEAN autoneg_wait_to_complete);
int32_t zorbe_setup_mac_link_smartspeed(zorbe_hw* hw, zorbe_link_speed speed, BOOLEAN autoneg_wait_to_complete);
int32_t zorbe_setup_mac_link_multispeed_fiber(zorbe_hw* hw, zorbe_link_speed speed,
                                              BOOLEAN autoneg_wait_to_complete);
int32_t zorbe_setup_copper_link_qxb(zorbe_hw* hw, zorbe_link_speed speed, BOOLEAN autoneg_wait_to_complete);
void zorbe_set_fiber_fixed_speed(zorbe_hw* hw, zorbe_link_speed speed);
void zorbe_disable_tx_laser_multispeed_fiber(zorbe_hw* hw);
void zorbe_enable_tx_laser_multispeed_fiber(zorbe_hw* hw);
void zorbe_flap_tx_laser_multispeed_fiber(zorbe_hw* hw);
// -18 when the other port keeps the shared bus.
int32_t zorbe_read_i2c_byte_qxb(zorbe_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8* data);
int32_t zorbe_write_i2c_byte_qxb(zorbe_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8 data);
// -15 when the pipeline does not answer the toggle.
int32_t zorbe_reset_pipeline_qxb(zorbe_hw* hw);
BOOLEAN zorbe_verify_lesm_fw_enabled_qxb(zorbe_hw* hw);
int32_t zorbe_verify_fw_version_qxb(zorbe_hw* hw);
void zorbe_stop_mac_link_on_d3_qxb(zorbe_hw* hw);
// The permanent address, the receive addresses and the storage MAC in the
// last entry, and the WWN prefixes: the end of the qxb and qxc resets.
void zorbe_reload_addresses(zorbe_hw* hw);

// ---- Third and fourth generation

zorbe_media_type zorbe_get_media_type_qxc(zorbe_hw* hw);
UINT32 zorbe_get_supported_physical_layer_qxc(zorbe_hw* hw);
int32_t zorbe_get_link_capabilities_qxc(zorbe_hw* hw, zorbe_link_speed* speed, BOOLEAN* autoneg);
int32_t zorbe_setup_mac_link_qxc(zorbe_hw* hw, zorbe_link_speed speed, BOOLEAN autoneg_wait_to_complete);
int32_t zorbe_blink_led_start_qxc(zorbe_hw* hw, UINT32 index);
int32_t zorbe_blink_led_stop_qxc(zorbe_hw* hw, UINT32 index);
int32_t zorbe_start_hw_qxc(zorbe_hw* hw);
int32_t zorbe_reset_hw_qxc(zorbe_hw* hw);
int32_t zorbe_dmac_config_qxd(zorbe_hw* hw);
int32_t zorbe_dmac_update_tcs_qxd(zorbe_hw* hw);
int32_t zorbe_dmac_config_tcs_qxd(zorbe_hw* hw);
