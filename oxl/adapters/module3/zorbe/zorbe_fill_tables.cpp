// The generation fills of the hw object's tables, one row a line in slot
// order. A nullptr row empties a slot the generation has no routine for (or
// one an earlier fill set that this generation does without).
#include <iterator>

#include "oxl/adapters/module3/zorbe/zorbe_api.h"
#include "oxl/adapters/module3/zorbe/zorbe_common.h"
#include "oxl/adapters/module3/zorbe/zorbe_fill.h"
#include "oxl/adapters/module3/zorbe/zorbe_fw.h"
#include "oxl/adapters/module3/zorbe/zorbe_generations.h"
#include "oxl/adapters/module3/zorbe/zorbe_phy.h"

namespace {

using M = zorbe_mac_operations;
using P = zorbe_phy_operations;
using N = zorbe_eeprom_operations;

// Holds the slot assignments of the generations as constant arrays, which the fill routines reach
// through the spans at the end. Each row is a function that stores one routine in one slot, plus
// the condition under which it runs. Rows are applied from top to bottom and one table after
// another, so the last applicable row for a slot decides it, and a slot no row names keeps its
// earlier value. The generic tables therefore go first and write nearly every slot, nullptr
// included, while a generation's tables list little more than its differences.
#define MAC(slot, routine) ZorbeMacRow{&OxlInstallSlot<&M::slot, routine>}
// The last argument is pasted after ZorbeWhen::, so a row gives the bare enumerator, as in
// NotRevision0. The plain macros leave the condition out and get Always from the row's default.
#define MAC_IF(slot, routine, when) ZorbeMacRow{&OxlInstallSlot<&M::slot, routine>, ZorbeWhen::when}
// There is no conditional form for PHY rows; what varies with the PHY found is assigned directly
// by the deferred fills.
#define PHY(slot, routine) ZorbePhyRow{&OxlInstallSlot<&P::slot, routine>}
#define NVM(slot, routine) ZorbeNvmRow{&OxlInstallSlot<&N::slot, routine>}
// Used by the generic table alone. The generations' own fills run with nvmPresent left false, so
// an NvmPresent row in one of their tables would never apply and an NvmAbsent row always would.
#define NVM_IF(slot, routine, when) ZorbeNvmRow{&OxlInstallSlot<&N::slot, routine>, ZorbeWhen::when}

// clang-format off
constexpr ZorbeMacRow kGenericMac[] = {
    MAC(init_hw, zorbe_init_hw_generic),
    MAC(reset_hw, nullptr),
    MAC(start_hw, zorbe_start_hw_generic),
    MAC(clear_hw_cntrs, zorbe_clear_hw_cntrs_generic),
    MAC(enable_relaxed_ordering, nullptr),
    MAC(get_media_type, nullptr),
    MAC(get_supported_physical_layer, nullptr),
    MAC(get_mac_addr, zorbe_get_mac_addr_generic),
    MAC(get_san_mac_addr, nullptr),
    MAC(set_san_mac_addr, nullptr),
    MAC(get_device_caps, nullptr),
    MAC(get_wwn_prefix, nullptr),
    MAC(get_fcoe_boot_status, nullptr),
    MAC(stop_adapter, zorbe_stop_adapter_generic),
    MAC(get_bus_info, zorbe_get_bus_info_generic),
    MAC(set_lan_id, zorbe_set_lan_id_multi_port_pcie),
    MAC(read_analog_reg8, nullptr),
    MAC(write_analog_reg8, nullptr),
    MAC(setup_sfp, nullptr),
    MAC(enable_rx_dma, zorbe_enable_rx_dma_generic),
    MAC(disable_sec_rx_path, nullptr),
    MAC(enable_sec_rx_path, nullptr),
    MAC(acquire_swfw_sync, zorbe_acquire_swfw_sync),
    MAC(release_swfw_sync, zorbe_release_swfw_sync),
    MAC(disable_tx_laser, nullptr),
    MAC(enable_tx_laser, nullptr),
    MAC(flap_tx_laser, nullptr),
    MAC(setup_link, nullptr),
    MAC(check_link, nullptr),
    MAC(get_link_capabilities, nullptr),
    MAC(setup_rxpba, nullptr),
    MAC(led_on, zorbe_led_on_generic),
    MAC(led_off, zorbe_led_off_generic),
    MAC(blink_led_start, zorbe_blink_led_start_generic),
    MAC(blink_led_stop, zorbe_blink_led_stop_generic),
    MAC(set_rar, zorbe_set_rar_generic),
    MAC(set_uc_addr, nullptr),
    MAC(clear_rar, zorbe_clear_rar_generic),
    MAC(insert_mac_addr, nullptr),
    MAC(set_vmdq, nullptr),
    MAC(set_vmdq_san_mac, nullptr),
    MAC(clear_vmdq, nullptr),
    MAC(init_rx_addrs, zorbe_init_rx_addrs_generic),
    MAC(update_uc_addr_list, zorbe_update_uc_addr_list_generic),
    MAC(update_mc_addr_list, zorbe_update_mc_addr_list_generic),
    MAC(enable_mc, zorbe_enable_mc_generic),
    MAC(disable_mc, zorbe_disable_mc_generic),
    MAC(clear_vfta, nullptr),
    MAC(set_vfta, nullptr),
    MAC(set_vlvf, nullptr),
    MAC(init_uta_tables, nullptr),
    MAC(set_mac_anti_spoofing, nullptr),
    MAC(set_vlan_anti_spoofing, nullptr),
    MAC(fc_enable, zorbe_fc_enable_generic),
    MAC(set_fw_drv_ver, nullptr),
    MAC(get_thermal_sensor_data, nullptr),
    MAC(init_thermal_sensor_thresh, nullptr),
    MAC(bypass_rw, nullptr),
    MAC(bypass_valid_rd, nullptr),
    MAC(bypass_set, nullptr),
    MAC(bypass_rd_eep, nullptr),
    MAC(dmac_config, nullptr),
    MAC(dmac_update_tcs, nullptr),
    MAC(dmac_config_tcs, nullptr),
    MAC(get_rtrup2tc, nullptr),
};

// Two slots start out empty. init is supplied by the qxa, qxb and qxc tables, and check_link by
// the deferred fills of qxa and qxb when they find a zorbe_phy_tn.
constexpr ZorbePhyRow kGenericPhy[] = {
    PHY(identify, zorbe_identify_phy_generic),
    PHY(identify_sfp, zorbe_identify_module_generic),
    PHY(init, nullptr),
    PHY(reset, zorbe_reset_phy_generic),
    PHY(read_reg, zorbe_read_phy_reg_generic),
    PHY(write_reg, zorbe_write_phy_reg_generic),
    PHY(read_reg_mdi, zorbe_read_phy_reg_mdi),
    PHY(write_reg_mdi, zorbe_write_phy_reg_mdi),
    PHY(setup_link, zorbe_setup_phy_link_generic),
    PHY(setup_link_speed, zorbe_setup_phy_link_speed_generic),
    PHY(check_link, nullptr),
    PHY(get_firmware_version, zorbe_get_phy_firmware_version_generic),
    PHY(read_i2c_byte, zorbe_read_i2c_byte_generic),
    PHY(write_i2c_byte, zorbe_write_i2c_byte_generic),
    PHY(read_i2c_sff8472, zorbe_read_i2c_sff8472_generic),
    PHY(read_i2c_eeprom, zorbe_read_i2c_eeprom_generic),
    PHY(write_i2c_eeprom, zorbe_write_i2c_eeprom_generic),
    PHY(i2c_bus_clear, zorbe_i2c_bus_clear),
    PHY(check_overtemp, zorbe_tn_check_overtemp),
};

// get_protected_blocks is left for the generation.
constexpr ZorbeNvmRow kGenericNvm[] = {
    NVM(init_params, zorbe_init_eeprom_params_generic),
    NVM_IF(read, zorbe_read_eerd_generic, NvmPresent),
    NVM_IF(read, zorbe_read_eeprom_bit_bang_generic, NvmAbsent),
    NVM_IF(read_buffer, zorbe_read_eerd_buffer_generic, NvmPresent),
    NVM_IF(read_buffer, zorbe_read_eeprom_buffer_bit_bang_generic, NvmAbsent),
    NVM(write, zorbe_write_eeprom_generic),
    NVM(write_buffer, zorbe_write_eeprom_buffer_bit_bang_generic),
    NVM(validate_checksum, zorbe_validate_eeprom_checksum_generic),
    NVM(update_checksum, zorbe_update_eeprom_checksum_generic),
    NVM(calc_checksum, zorbe_calc_eeprom_checksum_generic),
    NVM(get_protected_block_size, zorbe_get_protected_block_size_generic),
    NVM(read_protected_blocks, zorbe_read_protected_blocks_generic),
    NVM(write_protected_blocks, zorbe_write_protected_blocks_generic),
};

// The two reset_hw rows have opposite conditions, so exactly one applies: revision 0 skips the
// first and takes zorbe_reset_hw_rev_0_qxa, and revision 1 takes zorbe_reset_hw_qxa. The nullptr
// rows repeat what the generic fill already left. On copper, zorbe_init_phy_ops_qxa later replaces
// setup_link and get_link_capabilities, so the routines named here last only for other media.
constexpr ZorbeMacRow kQxaMac[] = {
    MAC_IF(reset_hw, zorbe_reset_hw_qxa, NotRevision0),
    MAC_IF(reset_hw, zorbe_reset_hw_rev_0_qxa, Revision0),
    MAC(start_hw, zorbe_start_hw_qxa),
    MAC(enable_relaxed_ordering, zorbe_enable_relaxed_ordering_qxa),
    MAC(get_media_type, zorbe_get_media_type_qxa),
    MAC(get_supported_physical_layer, zorbe_get_supported_physical_layer_qxa),
    MAC(set_lan_id, zorbe_set_lan_id_multi_port_pcie_qxa),
    MAC(read_analog_reg8, zorbe_read_analog_reg8_qxa),
    MAC(write_analog_reg8, zorbe_write_analog_reg8_qxa),
    MAC(flap_tx_laser, nullptr),
    MAC(setup_link, zorbe_setup_mac_link_qxa),
    MAC(check_link, zorbe_check_mac_link_qxa),
    MAC(get_link_capabilities, zorbe_get_link_capabilities_qxa),
    MAC(setup_rxpba, zorbe_set_rxpba_qxa),
    MAC(set_vmdq, zorbe_set_vmdq_qxa),
    MAC(clear_vmdq, zorbe_clear_vmdq_qxa),
    MAC(clear_vfta, zorbe_clear_vfta_qxa),
    MAC(set_vfta, zorbe_set_vfta_qxa),
    MAC(fc_enable, zorbe_fc_enable_qxa),
    MAC(set_fw_drv_ver, nullptr),
    MAC(get_rtrup2tc, nullptr),
};

// The byte-wide I2C routines stay generic; only the SFF-8472 and EEPROM reads are replaced. init
// is the deferred fill, which picks the remaining PHY routines by the type it identifies.
constexpr ZorbePhyRow kQxaPhy[] = {
    PHY(init, zorbe_init_phy_ops_qxa),
    PHY(read_i2c_sff8472, zorbe_read_i2c_sff8472_qxa),
    PHY(read_i2c_eeprom, zorbe_read_i2c_eeprom_qxa),
};

// What qxb, qxc and qxd install alike, after their own rows (no slot is in both).
constexpr ZorbeMacRow kSecondGenerationOnMac[] = {
    MAC(enable_relaxed_ordering, zorbe_enable_relaxed_ordering_gen2),
    MAC(get_san_mac_addr, zorbe_get_san_mac_addr_generic),
    MAC(set_san_mac_addr, zorbe_set_san_mac_addr_generic),
    MAC(get_device_caps, zorbe_get_device_caps_generic),
    MAC(get_wwn_prefix, zorbe_get_wwn_prefix_generic),
    MAC(get_fcoe_boot_status, zorbe_get_fcoe_boot_status_generic),
    MAC(disable_sec_rx_path, zorbe_disable_sec_rx_path_generic),
    MAC(enable_sec_rx_path, zorbe_enable_sec_rx_path_generic),
    MAC(check_link, zorbe_check_mac_link_generic),
    MAC(setup_rxpba, zorbe_set_rxpba_generic),
    MAC(insert_mac_addr, zorbe_insert_mac_addr_generic),
    MAC(set_vmdq, zorbe_set_vmdq_generic),
    MAC(set_vmdq_san_mac, zorbe_set_vmdq_san_mac_generic),
    MAC(clear_vmdq, zorbe_clear_vmdq_generic),
    MAC(clear_vfta, zorbe_clear_vfta_generic),
    MAC(set_vfta, zorbe_set_vfta_generic),
    MAC(set_vlvf, zorbe_set_vlvf_generic),
    MAC(init_uta_tables, zorbe_init_uta_tables_generic),
    MAC(set_mac_anti_spoofing, zorbe_set_mac_anti_spoofing),
    MAC(set_vlan_anti_spoofing, zorbe_set_vlan_anti_spoofing),
    MAC(set_fw_drv_ver, zorbe_set_fw_drv_ver_generic),
    MAC(bypass_rw, zorbe_bypass_rw_generic),
    MAC(bypass_valid_rd, zorbe_bypass_valid_rd_generic),
    MAC(bypass_set, zorbe_bypass_set_generic),
    MAC(bypass_rd_eep, zorbe_bypass_rd_eep_generic),
    MAC(get_rtrup2tc, zorbe_dcb_get_rtrup2tc_generic),
};

// The laser and setup_link slots are zorbe_init_mac_link_ops_qxb's.
constexpr ZorbeMacRow kQxbMac[] = {
    MAC(reset_hw, zorbe_reset_hw_qxb),
    MAC_IF(start_hw, zorbe_start_hw_qxb, NotRevision0),
    MAC_IF(start_hw, zorbe_start_hw_rev_0_qxb, Revision0),
    MAC(get_media_type, zorbe_get_media_type_qxb),
    MAC(get_supported_physical_layer, zorbe_get_supported_physical_layer_qxb),
    MAC(read_analog_reg8, zorbe_read_analog_reg8_qxb),
    MAC(write_analog_reg8, zorbe_write_analog_reg8_qxb),
    MAC(setup_sfp, zorbe_setup_sfp_modules_qxb),
    MAC(enable_rx_dma, zorbe_enable_rx_dma_qxb),
    MAC(get_link_capabilities, zorbe_get_link_capabilities_qxb),
    MAC(get_thermal_sensor_data, zorbe_get_thermal_sensor_data_generic),
    MAC(init_thermal_sensor_thresh, zorbe_init_thermal_sensor_thresh_generic),
};

// identify has to be in place before init runs, because zorbe_init_phy_ops_qxb calls it through
// the slot and then chooses the link, reset and firmware-version routines from what it found.
constexpr ZorbePhyRow kQxbPhy[] = {
    PHY(identify, zorbe_identify_phy_qxb),
    PHY(init, zorbe_init_phy_ops_qxb),
};

// These rows are unconditional, so they replace whichever read pair the EEC bit selected in the
// generic fill. Writes and checksums stay generic. get_protected_blocks has no generic row, so
// without the one here the slot would keep whatever the record held before.
constexpr ZorbeNvmRow kQxbNvm[] = {
    NVM(read, zorbe_read_eeprom_qxb),
    NVM(read_buffer, zorbe_read_eeprom_buffer_qxb),
    NVM(get_protected_blocks, zorbe_get_protected_blocks_qxb),
};

// The order of the two setup_link rows matters: the slot is emptied first and filled only when the
// FPGA flag is clear. Swapped, they would leave it empty on every device. The analog register
// slots are empty here as in the generic fill. qxd goes through this table as well, so a change
// here reaches both generations.
constexpr ZorbeMacRow kQxcMac[] = {
    MAC(reset_hw, zorbe_reset_hw_qxc),
    MAC(start_hw, zorbe_start_hw_qxc),
    MAC(get_media_type, zorbe_get_media_type_qxc),
    MAC(get_supported_physical_layer, zorbe_get_supported_physical_layer_qxc),
    MAC(read_analog_reg8, nullptr),
    MAC(write_analog_reg8, nullptr),
    MAC(acquire_swfw_sync, zorbe_acquire_swfw_sync_qxc),
    MAC(release_swfw_sync, zorbe_release_swfw_sync_qxc),
    MAC(setup_link, nullptr),
    MAC_IF(setup_link, zorbe_setup_mac_link_qxc, NotFpga),
    MAC(get_link_capabilities, zorbe_get_link_capabilities_qxc),
    MAC(blink_led_start, zorbe_blink_led_start_qxc),
    MAC(blink_led_stop, zorbe_blink_led_stop_qxc),
    MAC(get_thermal_sensor_data, zorbe_get_thermal_sensor_data_qxc),
    MAC(init_thermal_sensor_thresh, zorbe_init_thermal_sensor_thresh_qxc),
};

// Has to come after the generic PHY fill, which puts zorbe_reset_phy_generic in the slot emptied
// here. The init routine is the generic PHY fill itself, so qxc has no deferred fill of its own.
constexpr ZorbePhyRow kQxcPhy[] = {
    PHY(init, zorbe_init_phy_ops_generic),
    PHY(reset, nullptr),
};

// Replaces both the read and the write side, so neither the EERD nor the bit-bang choice of the
// generic fill survives. The protected-block size, read and write routines are not named and stay
// generic.
constexpr ZorbeNvmRow kQxcNvm[] = {
    NVM(init_params, zorbe_init_eeprom_params_qxc),
    NVM(read, zorbe_read_eerd_qxc),
    NVM(read_buffer, zorbe_read_eerd_buffer_qxc),
    NVM(write, zorbe_write_eewr_qxc),
    NVM(write_buffer, zorbe_write_eewr_buffer_qxc),
    NVM(validate_checksum, zorbe_validate_eeprom_checksum_qxc),
    NVM(update_checksum, zorbe_update_eeprom_checksum_qxc),
    NVM(calc_checksum, zorbe_calc_eeprom_checksum_qxc),
    NVM(get_protected_blocks, zorbe_get_protected_blocks_qxc),
};

// The generic fill empties these three slots and the qxc tables do not name them, so qxd is the
// only generation here that fills them. Its other MAC slots are as zorbe_init_ops_qxc left them.
constexpr ZorbeMacRow kQxdMac[] = {
    MAC(dmac_config, zorbe_dmac_config_qxd),
    MAC(dmac_update_tcs, zorbe_dmac_update_tcs_qxd),
    MAC(dmac_config_tcs, zorbe_dmac_config_tcs_qxd),
};

// Applied after the qxc rows, so it replaces zorbe_init_eeprom_params_qxc; reads, writes and
// checksums stay with the qxc routines until the FLSW rows below are applied.
constexpr ZorbeNvmRow kQxdNvm[] = {
    NVM(init_params, zorbe_init_eeprom_params_qxd),
};

// Covers only the slots that change the NVM. read, read_buffer, validate_checksum and
// calc_checksum are not named and keep the qxc routines.
constexpr ZorbeNvmRow kQxdFlswNvm[] = {
    NVM(write, zorbe_write_flsw_qxd),
    NVM(write_buffer, zorbe_write_flsw_buffer_qxd),
    NVM(update_checksum, zorbe_update_eeprom_checksum_qxd),
};
// clang-format on

static_assert(std::size(kGenericMac) == 65);
// Counts rows, not slots; the two agree because the generic MAC and PHY tables have one
// unconditional row a slot. A lost row would leave its slot with whatever the record held before.
// The generic NVM table differs: its 13 rows cover 11 slots, as read and read_buffer have two
// each.
static_assert(std::size(kGenericPhy) == 19);

}  // namespace

// A const object at namespace scope has internal linkage by default; the extern declarations in
// the included header are what let other sources link to these spans. Each span takes its length
// from its array, so adding a row needs no change here. The arrays are constants, so the spans are
// ready before any dynamic initialisation runs.
const std::span<const ZorbeMacRow> ZORBE_GENERIC_MAC_FILL{kGenericMac};
const std::span<const ZorbePhyRow> ZORBE_GENERIC_PHY_FILL{kGenericPhy};
const std::span<const ZorbeNvmRow> ZORBE_GENERIC_NVM_FILL{kGenericNvm};
const std::span<const ZorbeMacRow> ZORBE_QXA_MAC_FILL{kQxaMac};
const std::span<const ZorbePhyRow> ZORBE_QXA_PHY_FILL{kQxaPhy};
// Applied by the qxb and qxc routines, and by qxd through qxc, but not by qxa. It must follow the
// generic fill, which empties most of these slots. A slot added here must stay out of the qxb and
// qxc tables, or this later fill would override their choice.
const std::span<const ZorbeMacRow> ZORBE_SECOND_GENERATION_ON_MAC_FILL{kSecondGenerationOnMac};
const std::span<const ZorbeMacRow> ZORBE_QXB_MAC_FILL{kQxbMac};
const std::span<const ZorbePhyRow> ZORBE_QXB_PHY_FILL{kQxbPhy};
const std::span<const ZorbeNvmRow> ZORBE_QXB_NVM_FILL{kQxbNvm};
const std::span<const ZorbeMacRow> ZORBE_QXC_MAC_FILL{kQxcMac};
const std::span<const ZorbePhyRow> ZORBE_QXC_PHY_FILL{kQxcPhy};
const std::span<const ZorbeNvmRow> ZORBE_QXC_NVM_FILL{kQxcNvm};
// Laid over the finished qxc fill: a qxc routine that qxd must not have needs a nullptr row in
// this table, since leaving the slot out keeps it.
const std::span<const ZorbeMacRow> ZORBE_QXD_MAC_FILL{kQxdMac};
const std::span<const ZorbeNvmRow> ZORBE_QXD_NVM_FILL{kQxdNvm};
// Kept apart from ZORBE_QXD_NVM_FILL because its condition is not one a ZorbeWhen value can
// express; whoever applies it makes that test first.
const std::span<const ZorbeNvmRow> ZORBE_QXD_FLSW_NVM_FILL{kQxdFlswNvm};
