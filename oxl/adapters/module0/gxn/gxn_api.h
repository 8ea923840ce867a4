// The hardware layer's set-up and entry points: the MAC type from the PCI
// device id, the generic defaults of the four operation tables and the one
// family filler of the adapter's generation, the null operations the
// defaults use, and the thin entry points through which module 0 and the
// family code call a slot that may be empty.
#pragma once

#include "oxl/adapters/module0/gxn/gxn_hw.h"

// ---- Set-up (module 0 fills back, hw_addr, flash_address, io_base and the
// PCI ids first)

// mac.type from device_id: 0; -5 for an id the layer does not know, the
// type left as it was. The vendor is not examined.
int32_t gxn_set_mac_type(gxn_hw* hw);
// The MAC type, the generic defaults, then the family filler; with
// init_device the family's parameter operations fill the rest.
//   0    done
//   -5   unknown device id (nothing installed)
//   -3   registers not mapped (type set, tables untouched), or a type the
//        layer does not drive
//   else the first failing parameter operation's result
int32_t gxn_setup_init_funcs(gxn_hw* hw, bool init_device);
// Each runs its table's init_params slot: its result; -3 when the slot is empty.
int32_t gxn_init_mac_params(gxn_hw* hw);
int32_t gxn_init_nvm_params(gxn_hw* hw);  // sets nvm.semaphore_delay to 10 first
int32_t gxn_init_phy_params(gxn_hw* hw);
int32_t gxn_init_mbx_params(gxn_hw* hw);

// The generic defaults of each table; slots they do not name are left alone.
void gxn_init_mac_ops_generic(gxn_hw* hw);
void gxn_init_phy_ops_generic(gxn_hw* hw);
void gxn_init_nvm_ops_generic(gxn_hw* hw);
void gxn_init_mbx_ops_generic(gxn_hw* hw);

// ---- Null operations: each only logs its entry. Results are 0 (false for
// the manageability mode); outputs are left untouched.
int32_t gxn_null_ops_generic(gxn_hw* hw);
void gxn_null_mac_generic(gxn_hw* hw);
int32_t gxn_null_link_info(gxn_hw* hw, UINT16* speed, UINT16* duplex);
bool gxn_null_mng_mode(gxn_hw* hw);
void gxn_null_update_mc(gxn_hw* hw, UINT8* list, UINT32 count);
void gxn_null_write_vfta(gxn_hw* hw, UINT32 offset, UINT32 value);
int32_t gxn_null_set_obff_timer(gxn_hw* hw, UINT32 itr);
void gxn_null_mac_addr(gxn_hw* hw, UINT8* address);
void gxn_null_rar_set(gxn_hw* hw, UINT8* address, UINT32 index);
int32_t gxn_null_set_page(gxn_hw* hw, UINT16 page);
int32_t gxn_null_read_reg(gxn_hw* hw, UINT32 offset, UINT16* data);
int32_t gxn_null_write_reg(gxn_hw* hw, UINT32 offset, UINT16 data);
int32_t gxn_null_lplu_state(gxn_hw* hw, bool active);
void gxn_null_phy_generic(gxn_hw* hw);
int32_t gxn_read_i2c_byte_null(gxn_hw* hw, UINT8 offset, UINT8 address, UINT8* data);
int32_t gxn_write_i2c_byte_null(gxn_hw* hw, UINT8 offset, UINT8 address, UINT8 data);
int32_t gxn_null_read_nvm(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
int32_t gxn_null_write_nvm(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
void gxn_null_nvm_generic(gxn_hw* hw);
int32_t gxn_null_led_default(gxn_hw* hw, UINT16* data);
int32_t gxn_null_mbx_transact(gxn_hw* hw, UINT32* message, UINT16 size, UINT16 mailbox);
int32_t gxn_null_mbx_check_for_flag(gxn_hw* hw, UINT16 mailbox);

// ---- Slot entry points: the slot's result; an empty slot answers as each
// group says.

// -3 when empty.
int32_t gxn_check_for_link(gxn_hw* hw);
int32_t gxn_reset_hw(gxn_hw* hw);
int32_t gxn_init_hw(gxn_hw* hw);
int32_t gxn_setup_link(gxn_hw* hw);
int32_t gxn_get_speed_and_duplex(gxn_hw* hw, UINT16* speed, UINT16* duplex);
int32_t gxn_validate_nvm_checksum(gxn_hw* hw);
int32_t gxn_update_nvm_checksum(gxn_hw* hw);
int32_t gxn_read_nvm(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
int32_t gxn_get_protected_block_size(gxn_hw* hw, gxn_nvm_protected_block* block, UINT16* image, UINT32 imageWords);
int32_t gxn_get_protected_blocks(gxn_hw* hw, gxn_nvm_protected_block* blocks, UINT16* count, UINT32 typeMask,
                                 UINT16* image, UINT32 imageWords);
int32_t gxn_read_protected_blocks(gxn_hw* hw, gxn_nvm_protected_block* blocks, UINT16 count, UINT16* image,
                                  UINT32 imageWords);
int32_t gxn_write_protected_blocks(gxn_hw* hw, gxn_nvm_protected_block* blocks, UINT16 count, UINT16* image,
                                   UINT32 imageWords);
// 0 when empty (false for the manageability mode).
int32_t gxn_get_bus_info(gxn_hw* hw);
bool gxn_check_mng_mode(gxn_hw* hw);
int32_t gxn_setup_led(gxn_hw* hw);
int32_t gxn_cleanup_led(gxn_hw* hw);
int32_t gxn_blink_led(gxn_hw* hw);
int32_t gxn_id_led_init(gxn_hw* hw);
int32_t gxn_led_on(gxn_hw* hw);
int32_t gxn_led_off(gxn_hw* hw);
int32_t gxn_validate_mdi_setting(gxn_hw* hw);
int32_t gxn_set_obff_timer(gxn_hw* hw, UINT32 itr);
int32_t gxn_get_thermal_sensor_data(gxn_hw* hw);
int32_t gxn_init_thermal_sensor_thresh(gxn_hw* hw);
int32_t gxn_read_phy_reg(gxn_hw* hw, UINT32 offset, UINT16* data);
int32_t gxn_write_phy_reg(gxn_hw* hw, UINT32 offset, UINT16 data);
int32_t gxn_acquire_phy(gxn_hw* hw);
int32_t gxn_cfg_on_link_up(gxn_hw* hw);
int32_t gxn_check_polarity(gxn_hw* hw);
int32_t gxn_check_reset_block(gxn_hw* hw);
int32_t gxn_get_cable_length(gxn_hw* hw);
int32_t gxn_get_phy_info(gxn_hw* hw);
int32_t gxn_phy_hw_reset(gxn_hw* hw);
int32_t gxn_phy_commit(gxn_hw* hw);
int32_t gxn_set_d0_lplu_state(gxn_hw* hw, bool active);
int32_t gxn_set_d3_lplu_state(gxn_hw* hw, bool active);
int32_t gxn_write_nvm(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
// Nothing when empty.
void gxn_clear_vfta(gxn_hw* hw);
void gxn_write_vfta(gxn_hw* hw, UINT32 offset, UINT32 value);
void gxn_update_mc_addr_list(gxn_hw* hw, UINT8* list, UINT32 count);
void gxn_config_collision_dist(gxn_hw* hw);
void gxn_rar_set(gxn_hw* hw, UINT8* address, UINT32 index);
void gxn_get_mac_addr(gxn_hw* hw, UINT8* address);
void gxn_clear_hw_cntrs(gxn_hw* hw);
void gxn_power_up_fiber_serdes_link(gxn_hw* hw);
void gxn_shutdown_fiber_serdes_link(gxn_hw* hw);
void gxn_release_phy(gxn_hw* hw);
void gxn_power_down_phy(gxn_hw* hw);
void gxn_reload_nvm(gxn_hw* hw);
// The slot, or the generic station-address read when it is empty.
int32_t gxn_read_mac_addr(gxn_hw* hw);
// The PHY's power_up when set, then always gxn_setup_link: the latter's result.
int32_t gxn_power_up_phy(gxn_hw* hw);

// ---- Fixed forwarders: one generic routine each, whatever the family.
int32_t gxn_write_8bit_ctrl_reg(gxn_hw* hw, UINT32 reg, UINT32 offset, UINT8 data);
int32_t gxn_disable_pcie_master(gxn_hw* hw);
UINT32 gxn_hash_mc_addr(gxn_hw* hw, UINT8* address);
void gxn_update_adaptive(gxn_hw* hw);
void gxn_reset_adaptive(gxn_hw* hw);
int32_t gxn_force_mac_fc(gxn_hw* hw);
int32_t gxn_read_pba_num(gxn_hw* hw, UINT32* number);
int32_t gxn_read_pba_length(gxn_hw* hw, UINT32* length);
int32_t gxn_read_pba_string(gxn_hw* hw, UINT8* buffer, UINT32 size);
int32_t gxn_mng_enable_host_if(gxn_hw* hw);
int32_t gxn_mng_write_cmd_header(gxn_hw* hw, gxn_host_mng_command_header* header);
int32_t gxn_mng_host_if_write(gxn_hw* hw, UINT8* data, UINT16 length, UINT16 offset, UINT8* sum);
int32_t gxn_mng_write_dhcp_info(gxn_hw* hw, UINT8* payload, UINT16 length);
bool gxn_enable_tx_pkt_filtering(gxn_hw* hw);
int32_t gxn_check_downshift(gxn_hw* hw);
int32_t gxn_read_qygh_reg(gxn_hw* hw, UINT32 offset, UINT16* data);
int32_t gxn_write_qygh_reg(gxn_hw* hw, UINT32 offset, UINT16 data);
