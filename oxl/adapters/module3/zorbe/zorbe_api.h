// The zorbe layer's entry points for module 3: the generation set-up and the
// dispatchers, each calling one slot of the hw object's tables.
//
// A dispatcher passes its arguments through and returns the slot's result;
// an empty slot gives ZORBE_NOT_IMPLEMENTED (0x7FFFFFFF), except where a
// line says otherwise; a dispatcher of a slot without result does nothing.
#pragma once

#include "oxl/adapters/module3/zorbe/zorbe_type.h"

// ---- Set-up

// mac.type from the PCI ids: 0; -11 for another vendor (type untouched) or
// an unknown device id.
int32_t zorbe_set_mac_type(zorbe_hw* hw);
// The MAC type (its result ignored), then the generation's tables: the
// fill's result; -11 for an unknown type.
int32_t zorbe_init_shared_code(zorbe_hw* hw);
// The fills (the virtual functions' fill, zorbe_init_ops_vf, is module 3's
// and declared in zorbe_osdep.h).
int32_t zorbe_init_ops_generic(zorbe_hw* hw);
int32_t zorbe_init_phy_ops_generic(zorbe_hw* hw);
int32_t zorbe_init_ops_qxa(zorbe_hw* hw);
int32_t zorbe_init_ops_qxb(zorbe_hw* hw);
int32_t zorbe_init_ops_qxc(zorbe_hw* hw);
int32_t zorbe_init_ops_qxd(zorbe_hw* hw);

// Fields of the record.
UINT32 zorbe_get_num_of_tx_queues(zorbe_hw* hw);
UINT32 zorbe_get_num_of_rx_queues(zorbe_hw* hw);
UINT32 zorbe_get_num_rx_addrs(zorbe_hw* hw);
// The PBA number and text, without a table (zorbe_common.h).
int32_t zorbe_read_pba_num(zorbe_hw* hw, UINT32* pba_num);
int32_t zorbe_read_pba_string(zorbe_hw* hw, UINT8* pba_num, UINT32 pba_num_size);

// ---- MAC table

int32_t zorbe_init_hw(zorbe_hw* hw);
int32_t zorbe_reset_hw(zorbe_hw* hw);
int32_t zorbe_start_hw(zorbe_hw* hw);
int32_t zorbe_clear_hw_cntrs(zorbe_hw* hw);
void zorbe_enable_relaxed_ordering(zorbe_hw* hw);
// Unknown (0) for an empty slot.
zorbe_media_type zorbe_get_media_type(zorbe_hw* hw);
UINT32 zorbe_get_supported_physical_layer(zorbe_hw* hw);
int32_t zorbe_get_mac_addr(zorbe_hw* hw, UINT8* mac_addr);
int32_t zorbe_get_san_mac_addr(zorbe_hw* hw, UINT8* san_mac_addr);
int32_t zorbe_set_san_mac_addr(zorbe_hw* hw, UINT8* san_mac_addr);
int32_t zorbe_get_device_caps(zorbe_hw* hw, UINT16* device_caps);
int32_t zorbe_get_wwn_prefix(zorbe_hw* hw, UINT16* wwnn_prefix, UINT16* wwpn_prefix);
int32_t zorbe_get_fcoe_boot_status(zorbe_hw* hw, UINT16* bs);
int32_t zorbe_stop_adapter(zorbe_hw* hw);
int32_t zorbe_get_bus_info(zorbe_hw* hw);
int32_t zorbe_read_analog_reg8(zorbe_hw* hw, UINT32 reg, UINT8* val);
int32_t zorbe_write_analog_reg8(zorbe_hw* hw, UINT32 reg, UINT8 val);
int32_t zorbe_enable_rx_dma(zorbe_hw* hw, UINT32 regval);
int32_t zorbe_disable_sec_rx_path(zorbe_hw* hw);
int32_t zorbe_enable_sec_rx_path(zorbe_hw* hw);
int32_t zorbe_acquire_swfw_semaphore(zorbe_hw* hw, UINT16 mask);
void zorbe_release_swfw_semaphore(zorbe_hw* hw, UINT16 mask);
void zorbe_disable_tx_laser(zorbe_hw* hw);
void zorbe_enable_tx_laser(zorbe_hw* hw);
void zorbe_flap_tx_laser(zorbe_hw* hw);
int32_t zorbe_setup_link(zorbe_hw* hw, zorbe_link_speed speed, BOOLEAN autoneg_wait_to_complete);
int32_t zorbe_check_link(zorbe_hw* hw, zorbe_link_speed* speed, BOOLEAN* link_up, BOOLEAN link_up_wait_to_complete);
int32_t zorbe_get_link_capabilities(zorbe_hw* hw, zorbe_link_speed* speed, BOOLEAN* autoneg);
int32_t zorbe_led_on(zorbe_hw* hw, UINT32 index);
int32_t zorbe_led_off(zorbe_hw* hw, UINT32 index);
int32_t zorbe_blink_led_start(zorbe_hw* hw, UINT32 index);
int32_t zorbe_blink_led_stop(zorbe_hw* hw, UINT32 index);
int32_t zorbe_set_rar(zorbe_hw* hw, UINT32 index, UINT8* addr, UINT32 vmdq, UINT32 enable_addr);
int32_t zorbe_clear_rar(zorbe_hw* hw, UINT32 index);
int32_t zorbe_insert_mac_addr(zorbe_hw* hw, UINT8* addr, UINT32 vmdq);
int32_t zorbe_set_vmdq(zorbe_hw* hw, UINT32 rar, UINT32 vmdq);
int32_t zorbe_set_vmdq_san_mac(zorbe_hw* hw, UINT32 vmdq);
int32_t zorbe_clear_vmdq(zorbe_hw* hw, UINT32 rar, UINT32 vmdq);
int32_t zorbe_init_rx_addrs(zorbe_hw* hw);
int32_t zorbe_update_uc_addr_list(zorbe_hw* hw, UINT8* addr_list, UINT32 addr_count, zorbe_mc_addr_itr func);
int32_t zorbe_update_mc_addr_list(zorbe_hw* hw, UINT8* mc_addr_list, UINT32 mc_addr_count, zorbe_mc_addr_itr func,
                                  BOOLEAN clear);
int32_t zorbe_enable_mc(zorbe_hw* hw);
int32_t zorbe_disable_mc(zorbe_hw* hw);
int32_t zorbe_clear_vfta(zorbe_hw* hw);
int32_t zorbe_set_vfta(zorbe_hw* hw, UINT32 vlan, UINT32 vind, BOOLEAN vlan_on);
int32_t zorbe_set_vlvf(zorbe_hw* hw, UINT32 vlan, UINT32 vind, BOOLEAN vlan_on, BOOLEAN* vfta_changed);
int32_t zorbe_init_uta_tables(zorbe_hw* hw);
int32_t zorbe_fc_enable(zorbe_hw* hw);
int32_t zorbe_set_fw_drv_ver(zorbe_hw* hw, UINT8 maj, UINT8 min, UINT8 build, UINT8 sub);
int32_t zorbe_get_thermal_sensor_data(zorbe_hw* hw);
int32_t zorbe_init_thermal_sensor_thresh(zorbe_hw* hw);
int32_t zorbe_bypass_rw(zorbe_hw* hw, UINT32 cmd, UINT32* status);
// The slot takes the two words only; 0xFF (true) for an empty slot.
BOOLEAN zorbe_bypass_valid_rd(zorbe_hw* hw, UINT32 in_reg, UINT32 out_reg);
int32_t zorbe_bypass_set(zorbe_hw* hw, UINT32 cmd, UINT32 event, UINT32 action);
int32_t zorbe_bypass_rd_eep(zorbe_hw* hw, UINT32 addr, UINT8* value);
int32_t zorbe_dmac_config(zorbe_hw* hw);
int32_t zorbe_dmac_update_tcs(zorbe_hw* hw);
int32_t zorbe_dmac_config_tcs(zorbe_hw* hw);
void zorbe_dcb_get_rtrup2tc(zorbe_hw* hw, UINT8* map);

// ---- PHY table

// 0 without the slot when phy.type is already known.
int32_t zorbe_identify_phy(zorbe_hw* hw);
// Identifies an unknown PHY first; -3 (no reset) when that fails.
int32_t zorbe_reset_phy(zorbe_hw* hw);
// Identify first while phy.id is 0 (its result ignored), then the slot.
int32_t zorbe_read_phy_reg(zorbe_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16* phy_data);
int32_t zorbe_write_phy_reg(zorbe_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16 phy_data);
int32_t zorbe_setup_phy_link(zorbe_hw* hw);
int32_t zorbe_setup_phy_link_speed(zorbe_hw* hw, zorbe_link_speed speed, BOOLEAN autoneg_wait_to_complete);
int32_t zorbe_check_phy_link(zorbe_hw* hw, zorbe_link_speed* speed, BOOLEAN* link_up);
int32_t zorbe_get_phy_firmware_version(zorbe_hw* hw, UINT16* firmware_version);
int32_t zorbe_read_i2c_byte(zorbe_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8* data);
int32_t zorbe_write_i2c_byte(zorbe_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8 data);
int32_t zorbe_read_i2c_eeprom(zorbe_hw* hw, UINT8 byte_offset, UINT8* eeprom_data);
int32_t zorbe_write_i2c_eeprom(zorbe_hw* hw, UINT8 byte_offset, UINT8 eeprom_data);

// ---- NVM table

int32_t zorbe_init_eeprom_params(zorbe_hw* hw);
int32_t zorbe_read_eeprom(zorbe_hw* hw, UINT16 offset, UINT16* data);
int32_t zorbe_read_eeprom_buffer(zorbe_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
int32_t zorbe_write_eeprom(zorbe_hw* hw, UINT16 offset, UINT16 data);
int32_t zorbe_write_eeprom_buffer(zorbe_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
int32_t zorbe_validate_eeprom_checksum(zorbe_hw* hw, UINT16* checksum_val);
int32_t zorbe_update_eeprom_checksum(zorbe_hw* hw);
int32_t zorbe_get_protected_block_size(zorbe_hw* hw, zorbe_eeprom_protected_block* block, UINT16* image,
                                       UINT32 image_size);
int32_t zorbe_get_protected_blocks(zorbe_hw* hw, zorbe_eeprom_protected_block* blocks, UINT16* blocks_size,
                                   UINT32 block_type_mask, UINT16* image, UINT32 image_size);
int32_t zorbe_read_protected_blocks(zorbe_hw* hw, zorbe_eeprom_protected_block* blocks, UINT16 blocks_size,
                                    UINT16* image, UINT32 image_size);
int32_t zorbe_write_protected_blocks(zorbe_hw* hw, zorbe_eeprom_protected_block* blocks, UINT16 blocks_size,
                                     UINT16* image, UINT32 image_size);
