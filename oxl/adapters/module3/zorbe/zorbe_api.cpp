/*
 * Routes calls on a zorbe_hw object to the function pointers in its MAC, PHY and EEPROM tables, so
 * that callers need not know which generation of the adapter they drive. Set-up comes first:
 * zorbe_init_shared_code derives mac.type from the PCI ids and runs the matching fill, which gives
 * the slots their targets. After that a dispatcher tests its slot for null and forwards the
 * arguments. PHY reset and PHY register access add a step of their own and identify the PHY first.
 * All state lives in the hw object; nothing is kept here between calls.
 */
#include "oxl/adapters/module3/zorbe/zorbe_api.h"

#include "oxl/adapters/module3/zorbe/zorbe_common.h"
#include "oxl/adapters/module3/zorbe/zorbe_device_ids.h"
#include "oxl/adapters/module3/zorbe/zorbe_osdep.h"
#include "oxl/os/oxl_ids.h"

namespace {

// The slot's result, or `empty` when the slot is empty.
template <typename Slot, typename Result, typename... Args>
Result callOr(Slot slot, Result empty, Args... args) {
  // Result is deduced from `empty` alone, so the type of the fallback decides the return type:
  // UINT32{0} yields UINT32, where a plain 0 would make it int. The arguments travel by value,
  // which suits the scalars and pointers passed here.
  return slot != nullptr ? slot(args...) : empty;
}

// The fallback is a positive number, so a caller that tests for `< 0` does not notice an empty
// slot, while a comparison with ZORBE_SUCCESS does.
template <typename Slot, typename... Args>
int32_t call(Slot slot, Args... args) {
  return callOr(slot, ZORBE_NOT_IMPLEMENTED, args...);
}

// An empty slot is skipped silently, so a caller cannot tell whether anything ran.
template <typename Slot, typename... Args>
void callVoid(Slot slot, Args... args) {
  if (slot != nullptr) slot(args...);
}

}  // namespace

// Looks the device id up in Global_ZorbeDeviceIds and copies the row's type into mac.type. The
// vendor is tested first because the table is searched by device id alone.
int32_t zorbe_set_mac_type(zorbe_hw* hw) {
  ZORBE_ENTER();
  if (hw->vendor_id != OXL_PLATFORM_VENDOR_ID) {
    zorbe_dbg("%s: Unsupported vendor id: %x", __func__, hw->vendor_id);
    return ZORBE_ERR_DEVICE_NOT_SUPPORTED;
  }
  int32_t status = ZORBE_SUCCESS;
  // Each id's row type is its zorbe_mac_type.
  if (const OXL_DEVICE_ID_ROW* row = OxlFindDeviceId(Global_ZorbeDeviceIds, hw->device_id)) {
    // The row's value is taken as it stands; a type without a case in zorbe_init_shared_code ends
    // in the default branch there.
    hw->mac.type = static_cast<zorbe_mac_type>(row->Type);
  } else {
    zorbe_dbg("%s: Unsupported device id: %x", __func__, hw->device_id);
    // mac.type is not written on this path and keeps the value it had before the call.
    status = ZORBE_ERR_DEVICE_NOT_SUPPORTED;
  }
  zorbe_dbg("%s: zorbe_set_mac_type found mac: %d, returns: %d\n", __func__, hw->mac.type, status);
  return status;
}

// Has to run before the dispatchers below are of use, since the fill it selects sets the table
// slots. vendor_id and device_id must already be in hw.
int32_t zorbe_init_shared_code(zorbe_hw* hw) {
  ZORBE_ENTER();
  // The status can be dropped because the switch judges by mac.type. When the ids are not
  // recognised the earlier type stands, and it alone decides which fill runs.
  zorbe_set_mac_type(hw);
  switch (hw->mac.type) {
    case zorbe_mac_QxaEB:
      return zorbe_init_ops_qxa(hw);
    case zorbe_mac_QxbEB:
      return zorbe_init_ops_qxb(hw);
    case zorbe_mac_qxc:
      return zorbe_init_ops_qxc(hw);
    case zorbe_mac_qxd:
      return zorbe_init_ops_qxd(hw);
    // The three virtual-function types share one fill, so whatever differs between them has to be
    // settled inside zorbe_init_ops_vf.
    case zorbe_mac_qxb_vf:
    case zorbe_mac_qxc_vf:
    case zorbe_mac_qxd_vf:
      return zorbe_init_ops_vf(hw);
    default:
      return ZORBE_ERR_DEVICE_NOT_SUPPORTED;
  }
}

// These three return what the record holds and touch no register. The same fields bound the queue
// and receive-address loops of the generic MAC operations.
UINT32 zorbe_get_num_of_tx_queues(zorbe_hw* hw) { return hw->mac.max_tx_queues; }
UINT32 zorbe_get_num_of_rx_queues(zorbe_hw* hw) { return hw->mac.max_rx_queues; }
UINT32 zorbe_get_num_rx_addrs(zorbe_hw* hw) { return hw->mac.num_rar_entries; }

// Both PBA readers call the generic code directly, so a generation cannot replace them through a
// table slot.
int32_t zorbe_read_pba_num(zorbe_hw* hw, UINT32* pba_num) { return zorbe_read_pba_num_generic(hw, pba_num); }
int32_t zorbe_read_pba_string(zorbe_hw* hw, UINT8* pba_num, UINT32 pba_num_size) {
  return zorbe_read_pba_string_generic(hw, pba_num, pba_num_size);
}

// ---- MAC table

int32_t zorbe_init_hw(zorbe_hw* hw) { return call(hw->mac.ops.init_hw, hw); }
// zorbe_init_hw_generic comes back through this dispatcher and then zorbe_start_hw, so a
// generation's own reset is used even under the generic init.
int32_t zorbe_reset_hw(zorbe_hw* hw) { return call(hw->mac.ops.reset_hw, hw); }
int32_t zorbe_start_hw(zorbe_hw* hw) { return call(hw->mac.ops.start_hw, hw); }
int32_t zorbe_clear_hw_cntrs(zorbe_hw* hw) { return call(hw->mac.ops.clear_hw_cntrs, hw); }
void zorbe_enable_relaxed_ordering(zorbe_hw* hw) { callVoid(hw->mac.ops.enable_relaxed_ordering, hw); }
// zorbe_start_hw_generic stores this result in phy.media_type and zorbe_setup_fc branches on it;
// with the unknown value it reads neither AUTOC nor the PHY's advertisement.
zorbe_media_type zorbe_get_media_type(zorbe_hw* hw) {
  return callOr(hw->mac.ops.get_media_type, zorbe_media_type_unknown, hw);
}
UINT32 zorbe_get_supported_physical_layer(zorbe_hw* hw) {
  return callOr(hw->mac.ops.get_supported_physical_layer, UINT32{0}, hw);
}
int32_t zorbe_get_mac_addr(zorbe_hw* hw, UINT8* mac_addr) { return call(hw->mac.ops.get_mac_addr, hw, mac_addr); }
int32_t zorbe_get_san_mac_addr(zorbe_hw* hw, UINT8* san_mac_addr) {
  return call(hw->mac.ops.get_san_mac_addr, hw, san_mac_addr);
}
int32_t zorbe_set_san_mac_addr(zorbe_hw* hw, UINT8* san_mac_addr) {
  return call(hw->mac.ops.set_san_mac_addr, hw, san_mac_addr);
}
int32_t zorbe_get_device_caps(zorbe_hw* hw, UINT16* device_caps) {
  return call(hw->mac.ops.get_device_caps, hw, device_caps);
}
int32_t zorbe_get_wwn_prefix(zorbe_hw* hw, UINT16* wwnn_prefix, UINT16* wwpn_prefix) {
  return call(hw->mac.ops.get_wwn_prefix, hw, wwnn_prefix, wwpn_prefix);
}
int32_t zorbe_get_fcoe_boot_status(zorbe_hw* hw, UINT16* bs) { return call(hw->mac.ops.get_fcoe_boot_status, hw, bs); }
int32_t zorbe_stop_adapter(zorbe_hw* hw) { return call(hw->mac.ops.stop_adapter, hw); }
int32_t zorbe_get_bus_info(zorbe_hw* hw) { return call(hw->mac.ops.get_bus_info, hw); }
int32_t zorbe_read_analog_reg8(zorbe_hw* hw, UINT32 reg, UINT8* val) {
  return call(hw->mac.ops.read_analog_reg8, hw, reg, val);
}
int32_t zorbe_write_analog_reg8(zorbe_hw* hw, UINT32 reg, UINT8 val) {
  return call(hw->mac.ops.write_analog_reg8, hw, reg, val);
}
int32_t zorbe_enable_rx_dma(zorbe_hw* hw, UINT32 regval) { return call(hw->mac.ops.enable_rx_dma, hw, regval); }
int32_t zorbe_disable_sec_rx_path(zorbe_hw* hw) { return call(hw->mac.ops.disable_sec_rx_path, hw); }
int32_t zorbe_enable_sec_rx_path(zorbe_hw* hw) { return call(hw->mac.ops.enable_sec_rx_path, hw); }
// A caller must see ZORBE_SUCCESS before it touches the guarded register, and must pair that
// success with zorbe_release_swfw_semaphore under the same mask, as the AUTOC writers in
// zorbe_common.cpp do. An empty slot therefore counts as not acquired.
int32_t zorbe_acquire_swfw_semaphore(zorbe_hw* hw, UINT16 mask) {
  return call(hw->mac.ops.acquire_swfw_sync, hw, mask);
}
void zorbe_release_swfw_semaphore(zorbe_hw* hw, UINT16 mask) { callVoid(hw->mac.ops.release_swfw_sync, hw, mask); }
void zorbe_disable_tx_laser(zorbe_hw* hw) { callVoid(hw->mac.ops.disable_tx_laser, hw); }
void zorbe_enable_tx_laser(zorbe_hw* hw) { callVoid(hw->mac.ops.enable_tx_laser, hw); }
void zorbe_flap_tx_laser(zorbe_hw* hw) { callVoid(hw->mac.ops.flap_tx_laser, hw); }
int32_t zorbe_setup_link(zorbe_hw* hw, zorbe_link_speed speed, BOOLEAN autoneg_wait_to_complete) {
  return call(hw->mac.ops.setup_link, hw, speed, autoneg_wait_to_complete);
}
// speed and link_up are outputs that an empty slot leaves alone. Callers such as zorbe_fc_autoneg
// start with link_up FALSE, so that case reads as no link.
int32_t zorbe_check_link(zorbe_hw* hw, zorbe_link_speed* speed, BOOLEAN* link_up, BOOLEAN link_up_wait_to_complete) {
  return call(hw->mac.ops.check_link, hw, speed, link_up, link_up_wait_to_complete);
}
int32_t zorbe_get_link_capabilities(zorbe_hw* hw, zorbe_link_speed* speed, BOOLEAN* autoneg) {
  return call(hw->mac.ops.get_link_capabilities, hw, speed, autoneg);
}
int32_t zorbe_led_on(zorbe_hw* hw, UINT32 index) { return call(hw->mac.ops.led_on, hw, index); }
int32_t zorbe_led_off(zorbe_hw* hw, UINT32 index) { return call(hw->mac.ops.led_off, hw, index); }
int32_t zorbe_blink_led_start(zorbe_hw* hw, UINT32 index) { return call(hw->mac.ops.blink_led_start, hw, index); }
int32_t zorbe_blink_led_stop(zorbe_hw* hw, UINT32 index) { return call(hw->mac.ops.blink_led_stop, hw, index); }
// vmdq is a pool number, not a mask. The generic slot only asks whether enable_addr is non-zero,
// so 1 and the valid bit itself work alike.
int32_t zorbe_set_rar(zorbe_hw* hw, UINT32 index, UINT8* addr, UINT32 vmdq, UINT32 enable_addr) {
  return call(hw->mac.ops.set_rar, hw, index, addr, vmdq, enable_addr);
}
int32_t zorbe_clear_rar(zorbe_hw* hw, UINT32 index) { return call(hw->mac.ops.clear_rar, hw, index); }
// Success is not just 0 here: the generic slot returns the index of the receive-address entry it
// used, so entry 5 gives 5 and a comparison with ZORBE_SUCCESS would misread it.
int32_t zorbe_insert_mac_addr(zorbe_hw* hw, UINT8* addr, UINT32 vmdq) {
  return call(hw->mac.ops.insert_mac_addr, hw, addr, vmdq);
}
int32_t zorbe_set_vmdq(zorbe_hw* hw, UINT32 rar, UINT32 vmdq) { return call(hw->mac.ops.set_vmdq, hw, rar, vmdq); }
int32_t zorbe_set_vmdq_san_mac(zorbe_hw* hw, UINT32 vmdq) { return call(hw->mac.ops.set_vmdq_san_mac, hw, vmdq); }
int32_t zorbe_clear_vmdq(zorbe_hw* hw, UINT32 rar, UINT32 vmdq) {
  return call(hw->mac.ops.clear_vmdq, hw, rar, vmdq);
}
int32_t zorbe_init_rx_addrs(zorbe_hw* hw) { return call(hw->mac.ops.init_rx_addrs, hw); }
// The generic slot calls func addr_count times; func moves the list pointer on and supplies the
// pool, so the layout of the list is known to func alone.
int32_t zorbe_update_uc_addr_list(zorbe_hw* hw, UINT8* addr_list, UINT32 addr_count, zorbe_mc_addr_itr func) {
  return call(hw->mac.ops.update_uc_addr_list, hw, addr_list, addr_count, func);
}
int32_t zorbe_update_mc_addr_list(zorbe_hw* hw, UINT8* mc_addr_list, UINT32 mc_addr_count, zorbe_mc_addr_itr func,
                                  BOOLEAN clear) {
  return call(hw->mac.ops.update_mc_addr_list, hw, mc_addr_list, mc_addr_count, func, clear);
}
int32_t zorbe_enable_mc(zorbe_hw* hw) { return call(hw->mac.ops.enable_mc, hw); }
int32_t zorbe_disable_mc(zorbe_hw* hw) { return call(hw->mac.ops.disable_mc, hw); }
int32_t zorbe_clear_vfta(zorbe_hw* hw) { return call(hw->mac.ops.clear_vfta, hw); }
// vind is a pool number; the generic slot uses it only while VT_CTL has its enable bit set.
int32_t zorbe_set_vfta(zorbe_hw* hw, UINT32 vlan, UINT32 vind, BOOLEAN vlan_on) {
  return call(hw->mac.ops.set_vfta, hw, vlan, vind, vlan_on);
}
int32_t zorbe_set_vlvf(zorbe_hw* hw, UINT32 vlan, UINT32 vind, BOOLEAN vlan_on, BOOLEAN* vfta_changed) {
  return call(hw->mac.ops.set_vlvf, hw, vlan, vind, vlan_on, vfta_changed);
}
int32_t zorbe_init_uta_tables(zorbe_hw* hw) { return call(hw->mac.ops.init_uta_tables, hw); }
int32_t zorbe_fc_enable(zorbe_hw* hw) { return call(hw->mac.ops.fc_enable, hw); }
int32_t zorbe_set_fw_drv_ver(zorbe_hw* hw, UINT8 maj, UINT8 min, UINT8 build, UINT8 sub) {
  return call(hw->mac.ops.set_fw_drv_ver, hw, maj, min, build, sub);
}
int32_t zorbe_get_thermal_sensor_data(zorbe_hw* hw) { return call(hw->mac.ops.get_thermal_sensor_data, hw); }
int32_t zorbe_init_thermal_sensor_thresh(zorbe_hw* hw) { return call(hw->mac.ops.init_thermal_sensor_thresh, hw); }
int32_t zorbe_bypass_rw(zorbe_hw* hw, UINT32 cmd, UINT32* status) { return call(hw->mac.ops.bypass_rw, hw, cmd, status); }
BOOLEAN zorbe_bypass_valid_rd(zorbe_hw* hw, UINT32 in_reg, UINT32 out_reg) {
  return callOr(hw->mac.ops.bypass_valid_rd, BOOLEAN{0xFF}, in_reg, out_reg);
}
int32_t zorbe_bypass_set(zorbe_hw* hw, UINT32 cmd, UINT32 event, UINT32 action) {
  return call(hw->mac.ops.bypass_set, hw, cmd, event, action);
}
int32_t zorbe_bypass_rd_eep(zorbe_hw* hw, UINT32 addr, UINT8* value) {
  return call(hw->mac.ops.bypass_rd_eep, hw, addr, value);
}
int32_t zorbe_dmac_config(zorbe_hw* hw) { return call(hw->mac.ops.dmac_config, hw); }
int32_t zorbe_dmac_update_tcs(zorbe_hw* hw) { return call(hw->mac.ops.dmac_update_tcs, hw); }
int32_t zorbe_dmac_config_tcs(zorbe_hw* hw) { return call(hw->mac.ops.dmac_config_tcs, hw); }
void zorbe_dcb_get_rtrup2tc(zorbe_hw* hw, UINT8* map) { callVoid(hw->mac.ops.get_rtrup2tc, hw, map); }

// ---- PHY table

int32_t zorbe_identify_phy(zorbe_hw* hw) {
  // phy.type doubles as the mark that identification is done. Setting it back to zorbe_phy_unknown
  // makes the next call run the slot again.
  if (hw->phy.type != zorbe_phy_unknown) return ZORBE_SUCCESS;
  return call(hw->phy.ops.identify, hw);
}

int32_t zorbe_reset_phy(zorbe_hw* hw) {
  // Any status but success counts as failure, including ZORBE_NOT_IMPLEMENTED from an empty
  // identify slot, so the reset slot is not reached after a failed identification.
  if (hw->phy.type == zorbe_phy_unknown && zorbe_identify_phy(hw) != ZORBE_SUCCESS) return ZORBE_ERR_PHY;
  return call(hw->phy.ops.reset, hw);
}

int32_t zorbe_read_phy_reg(zorbe_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16* phy_data) {
  // The test is on phy.id, while zorbe_identify_phy tests phy.type: with the type known and the id
  // still 0, that call returns at once. The access goes ahead in either case, and the result is
  // the slot's.
  if (hw->phy.id == 0) zorbe_identify_phy(hw);
  return call(hw->phy.ops.read_reg, hw, reg_addr, device_type, phy_data);
}

int32_t zorbe_write_phy_reg(zorbe_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16 phy_data) {
  // Same order as in the read, so that a slot relying on what identification stores can find it.
  if (hw->phy.id == 0) zorbe_identify_phy(hw);
  return call(hw->phy.ops.write_reg, hw, reg_addr, device_type, phy_data);
}

int32_t zorbe_setup_phy_link(zorbe_hw* hw) { return call(hw->phy.ops.setup_link, hw); }
int32_t zorbe_setup_phy_link_speed(zorbe_hw* hw, zorbe_link_speed speed, BOOLEAN autoneg_wait_to_complete) {
  return call(hw->phy.ops.setup_link_speed, hw, speed, autoneg_wait_to_complete);
}
// This is the PHY table's view of the link; zorbe_check_link asks the MAC table instead.
int32_t zorbe_check_phy_link(zorbe_hw* hw, zorbe_link_speed* speed, BOOLEAN* link_up) {
  return call(hw->phy.ops.check_link, hw, speed, link_up);
}
int32_t zorbe_get_phy_firmware_version(zorbe_hw* hw, UINT16* firmware_version) {
  return call(hw->phy.ops.get_firmware_version, hw, firmware_version);
}
// byte_offset comes before dev_addr and both are UINT8, so swapped arguments compile without
// complaint.
int32_t zorbe_read_i2c_byte(zorbe_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8* data) {
  return call(hw->phy.ops.read_i2c_byte, hw, byte_offset, dev_addr, data);
}
int32_t zorbe_write_i2c_byte(zorbe_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8 data) {
  return call(hw->phy.ops.write_i2c_byte, hw, byte_offset, dev_addr, data);
}
int32_t zorbe_read_i2c_eeprom(zorbe_hw* hw, UINT8 byte_offset, UINT8* eeprom_data) {
  return call(hw->phy.ops.read_i2c_eeprom, hw, byte_offset, eeprom_data);
}
int32_t zorbe_write_i2c_eeprom(zorbe_hw* hw, UINT8 byte_offset, UINT8 eeprom_data) {
  return call(hw->phy.ops.write_i2c_eeprom, hw, byte_offset, eeprom_data);
}

// ---- NVM table

int32_t zorbe_init_eeprom_params(zorbe_hw* hw) { return call(hw->eeprom.ops.init_params, hw); }
// offset counts 16-bit words, not bytes: the storage-MAC code reads three consecutive offsets for
// the six bytes of an address.
int32_t zorbe_read_eeprom(zorbe_hw* hw, UINT16 offset, UINT16* data) {
  return call(hw->eeprom.ops.read, hw, offset, data);
}
int32_t zorbe_read_eeprom_buffer(zorbe_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  return call(hw->eeprom.ops.read_buffer, hw, offset, words, data);
}
int32_t zorbe_write_eeprom(zorbe_hw* hw, UINT16 offset, UINT16 data) {
  return call(hw->eeprom.ops.write, hw, offset, data);
}
int32_t zorbe_write_eeprom_buffer(zorbe_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  return call(hw->eeprom.ops.write_buffer, hw, offset, words, data);
}
int32_t zorbe_validate_eeprom_checksum(zorbe_hw* hw, UINT16* checksum_val) {
  return call(hw->eeprom.ops.validate_checksum, hw, checksum_val);
}
int32_t zorbe_update_eeprom_checksum(zorbe_hw* hw) { return call(hw->eeprom.ops.update_checksum, hw); }
int32_t zorbe_get_protected_block_size(zorbe_hw* hw, zorbe_eeprom_protected_block* block, UINT16* image,
                                       UINT32 image_size) {
  return call(hw->eeprom.ops.get_protected_block_size, hw, block, image, image_size);
}
// blocks_size is a pointer here and a plain value in the read and write calls below, so this is
// the call that can change the count.
int32_t zorbe_get_protected_blocks(zorbe_hw* hw, zorbe_eeprom_protected_block* blocks, UINT16* blocks_size,
                                   UINT32 block_type_mask, UINT16* image, UINT32 image_size) {
  return call(hw->eeprom.ops.get_protected_blocks, hw, blocks, blocks_size, block_type_mask, image, image_size);
}
int32_t zorbe_read_protected_blocks(zorbe_hw* hw, zorbe_eeprom_protected_block* blocks, UINT16 blocks_size,
                                    UINT16* image, UINT32 image_size) {
  return call(hw->eeprom.ops.read_protected_blocks, hw, blocks, blocks_size, image, image_size);
}
int32_t zorbe_write_protected_blocks(zorbe_hw* hw, zorbe_eeprom_protected_block* blocks, UINT16 blocks_size,
                                     UINT16* image, UINT32 image_size) {
  return call(hw->eeprom.ops.write_protected_blocks, hw, blocks, blocks_size, image, image_size);
}
