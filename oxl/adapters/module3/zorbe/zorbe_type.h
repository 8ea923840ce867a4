// The zorbe hardware layer's record of one adapter: the hw object with its
// MAC, PHY, NVM and mailbox blocks, each led by its operation table, and the
// enumerations and status codes every routine of the layer shares.
//
// The tables' slot order is part of the record's layout; module 3 calls the
// layer only through the dispatchers of zorbe_api.h, which answer an empty
// slot as each line there says.
#pragma once

#include <cstddef>
#include <cstdint>

#include "oxl/os/oxl_types.h"

// ---- Status codes: 0, a small negative code, or the empty-slot code.

inline constexpr int32_t ZORBE_SUCCESS = 0;
// The checksum routines also return it when any word they need cannot be read, which keeps a
// broken read apart from a wrong checksum.
inline constexpr int32_t ZORBE_ERR_NVM = -1;                   // NVM access, grant, time-out, offset past the end
// Returned only after every word was read, so the computed sum handed back with it is complete.
inline constexpr int32_t ZORBE_ERR_NVM_CHECKSUM = -2;          // stored checksum differs
inline constexpr int32_t ZORBE_ERR_PHY = -3;                   // PHY not identified, MDIO not complete
inline constexpr int32_t ZORBE_ERR_CONFIG = -4;                // invalid configuration
inline constexpr int32_t ZORBE_ERR_PARAM = -5;                 // invalid parameter
inline constexpr int32_t ZORBE_ERR_LINK_SETUP = -8;            // speed or mode not supported, link down
inline constexpr int32_t ZORBE_ERR_INVALID_MAC_ADDR = -10;     // zero, multicast or broadcast; table full
inline constexpr int32_t ZORBE_ERR_DEVICE_NOT_SUPPORTED = -11; // unknown ids, not offered here
inline constexpr int32_t ZORBE_ERR_MASTER_PENDING = -12;       // master disable did not complete
inline constexpr int32_t ZORBE_ERR_FC_SETTINGS = -13;          // water marks or mode inconsistent
inline constexpr int32_t ZORBE_ERR_AUTONEG = -14;              // autonegotiation late
// zorbe_reset_hw_qxc returns this after finishing its register setup, not at the moment the reset
// fails.
inline constexpr int32_t ZORBE_ERR_RESET = -15;                // a reset did not complete
// The guarded operation was never started, so nothing was read or written and the call can be
// repeated.
inline constexpr int32_t ZORBE_ERR_SWFW_SYNC = -16;            // resource semaphore not obtained
inline constexpr int32_t ZORBE_ERR_PHY_ADDR = -17;             // no MDIO address answers
inline constexpr int32_t ZORBE_ERR_I2C = -18;                  // line not settled, no acknowledge, no grant
inline constexpr int32_t ZORBE_ERR_SFP_NOT_SUPPORTED = -19;
inline constexpr int32_t ZORBE_ERR_SFP_NOT_PRESENT = -20;
inline constexpr int32_t ZORBE_ERR_SFP_NO_INIT_SEQUENCE = -21;
inline constexpr int32_t ZORBE_ERR_NO_SAN_ADDR_BLOCK = -22;
inline constexpr int32_t ZORBE_ERR_FDIR_REINIT = -23;
inline constexpr int32_t ZORBE_ERR_NVM_VERSION = -24;
inline constexpr int32_t ZORBE_ERR_NO_SPACE = -25;             // no free slot, caller's buffer too small
inline constexpr int32_t ZORBE_ERR_OVERTEMP = -26;
inline constexpr int32_t ZORBE_ERR_FC_NOT_NEGOTIATED = -27;
inline constexpr int32_t ZORBE_ERR_SFP_SETUP = -30;
inline constexpr int32_t ZORBE_ERR_PBA_SECTION = -31;
inline constexpr int32_t ZORBE_ERR_INVALID_ARGUMENT = -32;     // null pointer, index or size out of range
inline constexpr int32_t ZORBE_ERR_HOST_INTERFACE = -33;
inline constexpr int32_t ZORBE_ERR_VF_ADDR_REFUSED = -34;
inline constexpr int32_t ZORBE_ERR_BYPASS = -35;
inline constexpr int32_t ZORBE_ERR_THERMAL_DISABLED = -36;
inline constexpr int32_t ZORBE_ERR_FLSW_PROTECTED = -37;
inline constexpr int32_t ZORBE_ERR_MBX = -100;
// The largest int32_t, and positive unlike the failure codes. A test for a negative status would
// miss it, so compare with ZORBE_SUCCESS.
inline constexpr int32_t ZORBE_NOT_IMPLEMENTED = 0x7FFFFFFF;   // the slot is empty

// ---- Enumerations

enum zorbe_mac_type : UINT32 {
  // Zero, so a cleared record has no MAC type until one is assigned.
  zorbe_mac_unknown = 0,
  zorbe_mac_QxaEB = 1,
  zorbe_mac_QxbEB = 2,
  zorbe_mac_qxb_vf = 3,
  // Together with revision_id 0 this selects the second flash commit in zorbe_update_flash_qxc.
  // zorbe_mac_qxd does not match there, even though the generations share NVM code.
  zorbe_mac_qxc = 4,
  zorbe_mac_qxc_vf = 5,
  zorbe_mac_qxd = 6,
  zorbe_mac_qxd_vf = 7,
  // One past the last type. A new type goes before it and this count moves up.
  zorbe_num_macs = 8,
};

enum zorbe_phy_type : UINT32 {
  // Zero, so a cleared record reads as not identified; zorbe_phy_none is a separate value.
  zorbe_phy_unknown = 0,
  zorbe_phy_none = 1,
  zorbe_phy_tn = 2,
  zorbe_phy_aq = 3,
  zorbe_phy_cu_unknown = 4,
  zorbe_phy_qt = 5,
  zorbe_phy_xaui = 6,
  zorbe_phy_nl = 7,
  zorbe_phy_sfp_passive_tyco = 8,
  zorbe_phy_sfp_passive_unknown = 9,
  zorbe_phy_sfp_active_unknown = 10,
  zorbe_phy_sfp_avago = 11,
  zorbe_phy_sfp_ftl = 12,
  zorbe_phy_sfp_ftl_active = 13,
  zorbe_phy_sfp_unknown = 14,
  zorbe_phy_sfp_korva = 15,
  zorbe_phy_sfp_unsupported = 16,
  zorbe_phy_generic = 17,
};

enum zorbe_sfp_type : UINT32 {
  zorbe_sfp_type_da_cu = 0,
  zorbe_sfp_type_sr = 1,
  zorbe_sfp_type_lr = 2,
  // From here to 16 the kinds come in pairs, the core1 value being the core0 value plus one: 3 and
  // 4, 5 and 6, up to 15 and 16.
  zorbe_sfp_type_da_cu_core0 = 3,
  zorbe_sfp_type_da_cu_core1 = 4,
  zorbe_sfp_type_srlr_core0 = 5,
  zorbe_sfp_type_srlr_core1 = 6,
  zorbe_sfp_type_da_act_lmt_core0 = 7,
  zorbe_sfp_type_da_act_lmt_core1 = 8,
  zorbe_sfp_type_1g_cu_core0 = 9,
  zorbe_sfp_type_1g_cu_core1 = 10,
  zorbe_sfp_type_1g_sx_core0 = 11,
  zorbe_sfp_type_1g_sx_core1 = 12,
  zorbe_sfp_type_1g_lx_core0 = 13,
  zorbe_sfp_type_1g_lx_core1 = 14,
  zorbe_sfp_type_er_core0 = 15,
  zorbe_sfp_type_er_core1 = 16,
  // The two special values lie far above the module kinds. Zero is a real kind here, so a cleared
  // record reads as zorbe_sfp_type_da_cu and not as unknown.
  zorbe_sfp_type_not_present = 0xFFFE,
  zorbe_sfp_type_unknown = 0xFFFF,
};

enum zorbe_media_type : UINT32 {
  zorbe_media_type_unknown = 0,
  zorbe_media_type_fiber = 1,
  zorbe_media_type_fiber_fixed = 2,
  zorbe_media_type_fiber_qsfp = 3,
  zorbe_media_type_fiber_lco = 4,
  // The fixed answer of zorbe_get_media_type_qxc.
  zorbe_media_type_copper = 5,
  zorbe_media_type_backplane = 6,
  zorbe_media_type_cx4 = 7,
  zorbe_media_type_virtual = 8,
};

enum zorbe_eeprom_type : UINT32 {
  // Must stay 0: the parameter routines take this value as the sign that they have not run yet,
  // and a cleared record has to start there.
  zorbe_eeprom_uninitialized = 0,
  zorbe_eeprom_spi = 1,
  // What zorbe_init_eeprom_params_qxc assigns, and through it the fourth generation as well.
  zorbe_flash = 2,
  zorbe_eeprom_none = 3,
};

// Each known speed has the number in its name as its value, so speeds can be compared by size. The
// reserved value is one above the highest.
enum zorbe_bus_speed : UINT32 {
  zorbe_bus_speed_unknown = 0,
  zorbe_bus_speed_33 = 33,
  zorbe_bus_speed_66 = 66,
  zorbe_bus_speed_100 = 100,
  zorbe_bus_speed_120 = 120,
  zorbe_bus_speed_133 = 133,
  zorbe_bus_speed_2500 = 2500,
  zorbe_bus_speed_5000 = 5000,
  zorbe_bus_speed_8000 = 8000,
  zorbe_bus_speed_reserved = 8001,
};

// The value is again the number in the name, such as 8 for pcie_x8, so it can be used directly as
// a count. Reserved is one above the widest.
enum zorbe_bus_width : UINT32 {
  zorbe_bus_width_unknown = 0,
  zorbe_bus_width_pcie_x1 = 1,
  zorbe_bus_width_pcie_x2 = 2,
  zorbe_bus_width_pcie_x4 = 4,
  zorbe_bus_width_pcie_x8 = 8,
  zorbe_bus_width_32 = 32,
  zorbe_bus_width_64 = 64,
  zorbe_bus_width_reserved = 65,
};

enum zorbe_bus_type : UINT32 {
  zorbe_bus_type_unknown = 0,
  zorbe_bus_type_pci = 1,
  zorbe_bus_type_pcix = 2,
  zorbe_bus_type_pci_express = 3,
  zorbe_bus_type_reserved = 4,
};

enum zorbe_fc_mode : UINT32 {
  // The first four values work as two bits: rx_pause is bit 0, tx_pause is bit 1, and full is 1 |
  // 2 = 3.
  zorbe_fc_none = 0,
  zorbe_fc_rx_pause = 1,
  zorbe_fc_tx_pause = 2,
  zorbe_fc_full = 3,
  // Lies outside the two pause bits, so testing those bits on it finds neither direction.
  zorbe_fc_default = 4,
};

enum zorbe_smart_speed : UINT32 {
  zorbe_smart_speed_auto = 0,
  zorbe_smart_speed_on = 1,
  zorbe_smart_speed_off = 2,
};

// Link speeds and the advertised mask, as bits.
using zorbe_link_speed = UINT32;
// No bit set, so it adds nothing to a mask and cannot be found by testing for a bit.
inline constexpr zorbe_link_speed ZORBE_LINK_SPEED_UNKNOWN = 0;
// Each speed is a bit of its own, so several fit in one value: 1 Gb and 10 Gb together are 0x20 |
// 0x80 = 0xA0. DMA coalescing compares for equality and expects a single speed.
inline constexpr zorbe_link_speed ZORBE_LINK_SPEED_100_FULL = 0x8;
inline constexpr zorbe_link_speed ZORBE_LINK_SPEED_1GB_FULL = 0x20;
inline constexpr zorbe_link_speed ZORBE_LINK_SPEED_10GB_FULL = 0x80;

// Kinds of NVM block an image write keeps, as bits.
enum zorbe_eeprom_block_type : UINT32 {
  // Has no bit, so no block type mask selects it.
  zorbe_type_undefined = 0,
  // The kinds up to 2048 are single bits, so a mask can name several: MAC address and wake-up
  // configuration give 1 | 8 = 9.
  zorbe_type_mac_address = 1,
  zorbe_type_alt_mac_addr = 2,
  zorbe_type_fcoe_config = 4,
  zorbe_type_wol_config = 8,
  // Marks a word whose content is itself a pointer worth keeping. This differs from the pointer
  // flag of a block, which says how its region is reached.
  zorbe_type_pointer = 16,
  zorbe_type_general_config = 32,
  zorbe_type_preboot_data = 64,
  zorbe_type_iscsi_boot_cfg = 128,
  zorbe_type_flash_config = 256,
  zorbe_type_lan_core_module = 512,
  zorbe_type_san_mac = 1024,
  zorbe_type_alt_san_mac = 2048,
  // The top bit, apart from the other kinds. It needs the unsigned 32-bit underlying type of the
  // enumeration.
  zorbe_type_user = 0x80000000,
  zorbe_type_all = 0xFFFFFFFF,
};

// One NVM region an image write must keep. For a pointer block the region
// starts at the pointer's value plus pointed_word_offset.
struct zorbe_eeprom_protected_block {
  // With pointer set this is the address of the word that holds the pointer; otherwise it is the
  // first word of the region itself.
  UINT32 word_address;
  zorbe_eeprom_block_type block_type;
  // Selects how the region is found. The table entry {0x0009, MAC address, TRUE, 1, 3} with 0x0200
  // stored in word 9 means words 0x0201 to 0x0203.
  BOOLEAN pointer;
  UINT32 pointed_word_offset;
  // The entry for word 0x0017 is one that uses 0, because its length is not fixed by the table.
  UINT32 block_size;  // words; 0 = compute from the NVM
  // Lets one word be shared between a block and other data: 0x0100 claims bit 8 alone, 0xFFFF the
  // whole word.
  UINT16 word_mask;   // the bits of each word that belong to the block
  // Null in the constant table, which is shared by all adapters and so cannot carry a caller's
  // buffer.
  UINT16* buffer;     // the caller's copy
};

// The printed-board assembly number: NVM words 0x15 and 0x16, and the block
// word 0x16 points to when the number is stored as a string.
struct zorbe_pba {
  UINT16 word[2];
  UINT16* pba_block;
};

struct zorbe_nvm_version {
  UINT32 etk_id;
  UINT8 nvm_major;
  UINT16 nvm_minor;
  UINT8 nvm_id;
  UINT8 phy_fw_maj;
  UINT16 phy_fw_min;
  UINT8 phy_fw_id;
  UINT8 devstart_major;
  UINT8 devstart_minor;
  UINT16 oem_specific;
  UINT8 phy_vend_maj;
  UINT8 phy_vend_min;
  BOOLEAN or_valid;
  UINT8 or_major;
  UINT16 or_build;
  UINT8 or_patch;
};

// ---- Operation tables

struct zorbe_hw;

// Walks a caller's address list: the next 6-byte address, the cursor
// advanced and the address's pool in *vmdq.
using zorbe_mc_addr_itr = UINT8* (*)(zorbe_hw* hw, UINT8** mc_addr_ptr, UINT32* vmdq);

// The numbers at the right are the slot positions. Neighbouring slots often have the same
// signature, so a table filled by position compiles even when two entries are exchanged.
struct zorbe_mac_operations {
  int32_t (*init_hw)(zorbe_hw*);                                                                    // 0
  int32_t (*reset_hw)(zorbe_hw*);                                                                   // 1
  int32_t (*start_hw)(zorbe_hw*);                                                                   // 2
  int32_t (*clear_hw_cntrs)(zorbe_hw*);                                                             // 3
  // Slots that return void have no way to report ZORBE_NOT_IMPLEMENTED to the caller.
  void (*enable_relaxed_ordering)(zorbe_hw*);                                                       // 4
  zorbe_media_type (*get_media_type)(zorbe_hw*);                                                    // 5
  UINT32 (*get_supported_physical_layer)(zorbe_hw*);                                                // 6
  int32_t (*get_mac_addr)(zorbe_hw*, UINT8*);                                                       // 7
  int32_t (*get_san_mac_addr)(zorbe_hw*, UINT8*);                                                   // 8
  int32_t (*set_san_mac_addr)(zorbe_hw*, UINT8*);                                                   // 9
  int32_t (*get_device_caps)(zorbe_hw*, UINT16*);                                                   // 10
  int32_t (*get_wwn_prefix)(zorbe_hw*, UINT16*, UINT16*);                                           // 11
  int32_t (*get_fcoe_boot_status)(zorbe_hw*, UINT16*);                                              // 12
  int32_t (*stop_adapter)(zorbe_hw*);                                                               // 13
  int32_t (*get_bus_info)(zorbe_hw*);                                                               // 14
  void (*set_lan_id)(zorbe_hw*);                                                                    // 15
  int32_t (*read_analog_reg8)(zorbe_hw*, UINT32, UINT8*);                                           // 16
  int32_t (*write_analog_reg8)(zorbe_hw*, UINT32, UINT8);                                           // 17
  int32_t (*setup_sfp)(zorbe_hw*);                                                                  // 18
  int32_t (*enable_rx_dma)(zorbe_hw*, UINT32);                                                      // 19
  int32_t (*disable_sec_rx_path)(zorbe_hw*);                                                        // 20
  int32_t (*enable_sec_rx_path)(zorbe_hw*);                                                         // 21
  int32_t (*acquire_swfw_sync)(zorbe_hw*, UINT16);                                                  // 22
  // Returns nothing, so callers such as underNvmResource can release on every path and still
  // return the operation's own status.
  void (*release_swfw_sync)(zorbe_hw*, UINT16);                                                     // 23
  void (*disable_tx_laser)(zorbe_hw*);                                                              // 24
  void (*enable_tx_laser)(zorbe_hw*);                                                               // 25
  void (*flap_tx_laser)(zorbe_hw*);                                                                 // 26
  int32_t (*setup_link)(zorbe_hw*, zorbe_link_speed, BOOLEAN);                                      // 27
  int32_t (*check_link)(zorbe_hw*, zorbe_link_speed*, BOOLEAN*, BOOLEAN);                           // 28
  int32_t (*get_link_capabilities)(zorbe_hw*, zorbe_link_speed*, BOOLEAN*);                         // 29
  void (*setup_rxpba)(zorbe_hw*, int, UINT32, int);                                                 // 30
  int32_t (*led_on)(zorbe_hw*, UINT32);                                                             // 31
  int32_t (*led_off)(zorbe_hw*, UINT32);                                                            // 32
  // The UINT32 is the LED index, which the third generation turns into a byte position in LEDCTL.
  int32_t (*blink_led_start)(zorbe_hw*, UINT32);                                                    // 33
  int32_t (*blink_led_stop)(zorbe_hw*, UINT32);                                                     // 34
  int32_t (*set_rar)(zorbe_hw*, UINT32, UINT8*, UINT32, UINT32);                                    // 35
  int32_t (*set_uc_addr)(zorbe_hw*, UINT32, UINT8*);                                                // 36
  int32_t (*clear_rar)(zorbe_hw*, UINT32);                                                          // 37
  int32_t (*insert_mac_addr)(zorbe_hw*, UINT8*, UINT32);                                            // 38
  int32_t (*set_vmdq)(zorbe_hw*, UINT32, UINT32);                                                   // 39
  int32_t (*set_vmdq_san_mac)(zorbe_hw*, UINT32);                                                   // 40
  int32_t (*clear_vmdq)(zorbe_hw*, UINT32, UINT32);                                                 // 41
  int32_t (*init_rx_addrs)(zorbe_hw*);                                                              // 42
  // The list is passed as raw bytes with a count; the iterator alone knows the spacing of the
  // addresses and moves the cursor.
  int32_t (*update_uc_addr_list)(zorbe_hw*, UINT8*, UINT32, zorbe_mc_addr_itr);                     // 43
  int32_t (*update_mc_addr_list)(zorbe_hw*, UINT8*, UINT32, zorbe_mc_addr_itr, BOOLEAN);            // 44
  int32_t (*enable_mc)(zorbe_hw*);                                                                  // 45
  int32_t (*disable_mc)(zorbe_hw*);                                                                 // 46
  int32_t (*clear_vfta)(zorbe_hw*);                                                                 // 47
  int32_t (*set_vfta)(zorbe_hw*, UINT32, UINT32, BOOLEAN);                                          // 48
  int32_t (*set_vlvf)(zorbe_hw*, UINT32, UINT32, BOOLEAN, BOOLEAN*);                                // 49
  int32_t (*init_uta_tables)(zorbe_hw*);                                                            // 50
  void (*set_mac_anti_spoofing)(zorbe_hw*, BOOLEAN, int);                                           // 51
  void (*set_vlan_anti_spoofing)(zorbe_hw*, BOOLEAN, int);                                          // 52
  int32_t (*fc_enable)(zorbe_hw*);                                                                  // 53
  int32_t (*set_fw_drv_ver)(zorbe_hw*, UINT8, UINT8, UINT8, UINT8);                                 // 54
  int32_t (*get_thermal_sensor_data)(zorbe_hw*);                                                    // 55
  int32_t (*init_thermal_sensor_thresh)(zorbe_hw*);                                                 // 56
  int32_t (*bypass_rw)(zorbe_hw*, UINT32, UINT32*);                                                 // 57
  // The one slot of this table that takes no hw: it judges two values without access to the
  // adapter.
  BOOLEAN (*bypass_valid_rd)(UINT32, UINT32);                                                       // 58
  int32_t (*bypass_set)(zorbe_hw*, UINT32, UINT32, UINT32);                                         // 59
  int32_t (*bypass_rd_eep)(zorbe_hw*, UINT32, UINT8*);                                              // 60
  // Starts from the settings in mac.dmac_config, which have to be filled in before the call. The
  // two slots after it read the same block.
  int32_t (*dmac_config)(zorbe_hw*);                                                                // 61
  int32_t (*dmac_update_tcs)(zorbe_hw*);                                                            // 62
  int32_t (*dmac_config_tcs)(zorbe_hw*);                                                            // 63
  void (*get_rtrup2tc)(zorbe_hw*, UINT8*);                                                          // 64
};

struct zorbe_phy_operations {
  int32_t (*identify)(zorbe_hw*);                                   // 0
  int32_t (*identify_sfp)(zorbe_hw*);                               // 1
  int32_t (*init)(zorbe_hw*);                                       // 2
  int32_t (*reset)(zorbe_hw*);                                      // 3
  // The register comes first and the device type second, as in
  // zorbe_get_supported_physical_layer_qxc. Both are UINT32, so the compiler does not notice an
  // exchange.
  int32_t (*read_reg)(zorbe_hw*, UINT32, UINT32, UINT16*);          // 4
  int32_t (*write_reg)(zorbe_hw*, UINT32, UINT32, UINT16);          // 5
  int32_t (*read_reg_mdi)(zorbe_hw*, UINT32, UINT32, UINT16*);      // 6
  int32_t (*write_reg_mdi)(zorbe_hw*, UINT32, UINT32, UINT16);      // 7
  int32_t (*setup_link)(zorbe_hw*);                                 // 8
  int32_t (*setup_link_speed)(zorbe_hw*, zorbe_link_speed, BOOLEAN);  // 9
  int32_t (*check_link)(zorbe_hw*, zorbe_link_speed*, BOOLEAN*);    // 10
  int32_t (*get_firmware_version)(zorbe_hw*, UINT16*);              // 11
  int32_t (*read_i2c_byte)(zorbe_hw*, UINT8, UINT8, UINT8*);        // 12
  int32_t (*write_i2c_byte)(zorbe_hw*, UINT8, UINT8, UINT8);        // 13
  int32_t (*read_i2c_sff8472)(zorbe_hw*, UINT8, UINT8*);            // 14
  int32_t (*read_i2c_eeprom)(zorbe_hw*, UINT8, UINT8*);             // 15
  int32_t (*write_i2c_eeprom)(zorbe_hw*, UINT8, UINT8);             // 16
  void (*i2c_bus_clear)(zorbe_hw*);                                 // 17
  int32_t (*check_overtemp)(zorbe_hw*);                             // 18
};

struct zorbe_eeprom_operations {
  // May rewrite other slots of this table: the fourth generation puts its FLSW entries in here. A
  // slot pointer copied before this call can be out of date.
  int32_t (*init_params)(zorbe_hw*);                                                              // 0
  int32_t (*read)(zorbe_hw*, UINT16, UINT16*);                                                    // 1
  // The two UINT16 arguments are the offset and then the number of words; write_buffer has the
  // same order.
  int32_t (*read_buffer)(zorbe_hw*, UINT16, UINT16, UINT16*);                                     // 2
  int32_t (*write)(zorbe_hw*, UINT16, UINT16);                                                    // 3
  int32_t (*write_buffer)(zorbe_hw*, UINT16, UINT16, UINT16*);                                    // 4
  // The pointer receives the computed checksum and may be null in the third generation's routine.
  int32_t (*validate_checksum)(zorbe_hw*, UINT16*);                                               // 5
  int32_t (*update_checksum)(zorbe_hw*);                                                          // 6
  // Returns the bare value, so unlike the other slots here it has no room for a status.
  UINT16 (*calc_checksum)(zorbe_hw*);                                                             // 7
  int32_t (*get_protected_block_size)(zorbe_hw*, zorbe_eeprom_protected_block*, UINT16*, UINT32);  // 8
  int32_t (*get_protected_blocks)(zorbe_hw*, zorbe_eeprom_protected_block*, UINT16*, UINT32, UINT16*,
                                  UINT32);                                                        // 9
  // The block count is passed by value here and in the write slot, while the two slots before take
  // a pointer to it.
  int32_t (*read_protected_blocks)(zorbe_hw*, zorbe_eeprom_protected_block*, UINT16, UINT16*,
                                   UINT32);                                                       // 10
  int32_t (*write_protected_blocks)(zorbe_hw*, zorbe_eeprom_protected_block*, UINT16, UINT16*,
                                    UINT32);                                                      // 11
};

struct zorbe_mbx_operations {
  void (*init_params)(zorbe_hw*);                          // 0
  int32_t (*read)(zorbe_hw*, UINT32*, UINT16, UINT16);     // 1
  int32_t (*write)(zorbe_hw*, UINT32*, UINT16, UINT16);    // 2
  // Has the same signature as read, as write_posted has with write, so the compiler cannot tell
  // the plain and the posted forms apart.
  int32_t (*read_posted)(zorbe_hw*, UINT32*, UINT16, UINT16);   // 3
  int32_t (*write_posted)(zorbe_hw*, UINT32*, UINT16, UINT16);  // 4
  int32_t (*check_for_msg)(zorbe_hw*, UINT16);             // 5
  int32_t (*check_for_ack)(zorbe_hw*, UINT16);             // 6
  int32_t (*check_for_rst)(zorbe_hw*, UINT16);             // 7
};

// Every slot is one function pointer: the tables hold 65, 19, 12 and 8.
static_assert(sizeof(zorbe_mac_operations) == 65 * sizeof(void (*)()));
// These checks catch a slot added or lost, not two slots exchanged. Adding a slot means changing
// the count here and the numbers beside the slots.
static_assert(sizeof(zorbe_phy_operations) == 19 * sizeof(void (*)()));
static_assert(sizeof(zorbe_eeprom_operations) == 12 * sizeof(void (*)()));
static_assert(sizeof(zorbe_mbx_operations) == 8 * sizeof(void (*)()));

// ---- Info blocks

struct zorbe_thermal_diode_data {
  UINT8 location;
  UINT8 temp;
  UINT8 caution_thresh;
  UINT8 max_op_thresh;
};

inline constexpr UINT32 ZORBE_MAX_SENSORS = 3;
// Fixed storage inside the MAC block, with nothing to allocate or free.
struct zorbe_thermal_sensor_data {
  zorbe_thermal_diode_data sensor[ZORBE_MAX_SENSORS];
};

struct zorbe_dmac_settings {
  // 0 keeps coalescing off. Other values are divided by 32 on their way to the register.
  UINT16 watchdog_timer;
  // fcoe_tc is looked at only when this is set, and then only if it is below 8.
  BOOLEAN fcoe_en;
  // One ZORBE_LINK_SPEED bit, which picks the headroom: 1 for 100 Mb, 9 for 1 Gb and 81 for
  // anything else. A speed change calls for new thresholds.
  UINT32 link_speed;
  UINT8 fcoe_tc;
  // Classes 0 to num_tcs - 1 get a threshold and the rest get 0. Values above 8 act like 8, as the
  // loop ends there.
  UINT8 num_tcs;
};

// 128 words of 32 bits make 4096 filter bits.
inline constexpr UINT32 ZORBE_MTA_WORDS = 128;
// Sizes the water mark arrays and bounds the DMA coalescing loops; class numbers run from 0 to 7.
inline constexpr UINT32 ZORBE_TRAFFIC_CLASSES = 8;
// mac.flags bit 0: the master disable timed out, so the next reset is done twice.
inline constexpr UINT8 ZORBE_FLAGS_DOUBLE_RESET_REQUIRED = 0x01;

struct zorbe_mac_info {
  zorbe_mac_operations ops;
  zorbe_mac_type type;
  UINT8 addr[6];
  UINT8 perm_addr[6];
  UINT8 san_addr[6];
  UINT16 wwnn_prefix;
  UINT16 wwpn_prefix;
  // A copy in memory of the whole table, one entry per 32-bit word.
  UINT32 mta_shadow[ZORBE_MTA_WORDS];
  int32_t mc_filter_type;
  UINT32 mcft_size;
  UINT32 vft_size;
  UINT32 num_rar_entries;
  UINT32 rar_highwater;
  UINT32 rx_pb_size;
  UINT32 max_tx_queues;
  UINT32 max_rx_queues;
  UINT32 orig_autoc;
  UINT32 cached_autoc;
  UINT8 san_mac_rar_index;
  BOOLEAN get_link_status;
  UINT32 orig_autoc2;
  UINT16 max_msix_vectors;
  BOOLEAN arc_subsystem_valid;
  BOOLEAN orig_link_settings_stored;
  BOOLEAN autotry_restart;
  // The reset consumes bit 0: it clears the bit and resets once more. Other bits are left as they
  // are.
  UINT8 flags;
  zorbe_thermal_sensor_data thermal_sensor_data;
  // Set by zorbe_reset_hw_qxc when the firmware status register reports a sensor; that routine
  // does not clear it.
  BOOLEAN thermal_sensor_enabled;
  BOOLEAN debug_mode;  // register writes do not stick: the semaphores are skipped
  // Changes timing and answers in the third generation's code: 150000 us between flash polls, an
  // extra second after a reset, and fixed 1 Gb link capabilities.
  BOOLEAN is_fpga;
  // Input for the DMA coalescing routines, which read it and do not change it.
  zorbe_dmac_settings dmac_config;
};

struct zorbe_addr_filter_info {
  UINT32 num_mc_addrs;
  UINT32 rar_used_count;
  UINT32 mta_in_use;
  UINT32 overflow_promisc;
  BOOLEAN user_set_promisc;
};

struct zorbe_fc_info {
  // Indexed by traffic class, as is low_water.
  UINT32 high_water[ZORBE_TRAFFIC_CLASSES];  // KB
  UINT32 low_water[ZORBE_TRAFFIC_CLASSES];   // KB
  UINT16 pause_time;
  BOOLEAN send_xon;
  BOOLEAN strict_ieee;
  BOOLEAN disable_fc_autoneg;
  BOOLEAN fc_was_autonegged;
  zorbe_fc_mode current_mode;
  zorbe_fc_mode requested_mode;
};

struct zorbe_phy_info {
  zorbe_phy_operations ops;
  zorbe_phy_type type;
  UINT32 addr;
  UINT32 id;  // 0 = not read yet
  zorbe_sfp_type sfp_type;
  BOOLEAN sfp_setup_needed;
  UINT32 revision;
  zorbe_media_type media_type;
  BOOLEAN reset_disable;
  // A mask of ZORBE_LINK_SPEED bits, so it can hold several speeds at once.
  zorbe_link_speed autoneg_advertised;
  zorbe_smart_speed smart_speed;
  BOOLEAN smart_speed_active;
  BOOLEAN multispeed_fiber;
  BOOLEAN reset_if_overtemp;
  BOOLEAN qsfp_shared_i2c_bus;
};

struct zorbe_eeprom_info {
  // Can change during the first parameter read on the fourth generation, depending on what the FLA
  // register reports.
  zorbe_eeprom_operations ops;
  zorbe_eeprom_type type;  // uninitialized until the parameters were read
  // 10 on the flash-backed generations, set once together with the type.
  UINT32 semaphore_delay;  // ms
  // The size in 16-bit words, not bytes. The checksum skips blocks that reach this limit, so with
  // 0 here it would skip them all.
  UINT16 word_size;
  UINT16 address_bits;     // 8 or 16, bit-banged SPI only
  UINT16 word_page_size;   // 0 until detected
};

struct zorbe_bus_info {
  zorbe_bus_speed speed;
  zorbe_bus_width width;
  zorbe_bus_type type;
  UINT16 func;
  UINT16 lan_id;
};

struct zorbe_mbx_stats {
  UINT32 msgs_tx;
  UINT32 msgs_rx;
  UINT32 acks;
  UINT32 reqs;
  UINT32 rsts;
};

struct zorbe_mbx_info {
  zorbe_mbx_operations ops;
  zorbe_mbx_stats stats;
  UINT32 timeout;
  UINT32 usec_delay;
  UINT32 v2p_mailbox;
  UINT16 size;
};

// Every routine of the layer takes this record first and keeps its state here, so separate
// adapters need separate records. The operation tables are held by value and can differ from one
// adapter to the next.
struct zorbe_hw {
  UINT8* hw_addr;
  void* back;  // the adapter record every register and delay service takes
  zorbe_mac_info mac;
  zorbe_addr_filter_info addr_ctrl;
  zorbe_fc_info fc;
  zorbe_phy_info phy;
  zorbe_eeprom_info eeprom;
  zorbe_bus_info bus;
  zorbe_mbx_info mbx;
  UINT16 device_id;
  UINT16 vendor_id;
  UINT16 subsystem_device_id;
  UINT16 subsystem_vendor_id;
  UINT8 revision_id;  // 0 selects the first-silicon variants
  BOOLEAN adapter_stopped;
  int api_version;
  BOOLEAN force_full_reset;
  BOOLEAN allow_unsupported_sfp;
  BOOLEAN mng_fw_enabled;
  BOOLEAN wol_enabled;
};

// ---- The accumulated statistics: 200 u64 counters, the record the
// statistics slot copies out whole. Counters named as the registers they
// accumulate; the tail is kept for counters of later generations.

inline constexpr UINT32 ZORBE_STATS_BYTES = 1600;
// Length of the per-buffer counter arrays; each adds 8 counters, or 64 bytes, to the record.
inline constexpr UINT32 ZORBE_PACKET_BUFFERS = 8;
// Length of the per-queue counter arrays; the five of them make up 80 of the 200 counters.
inline constexpr UINT32 ZORBE_STATS_QUEUES = 16;

// Consists of UINT64 alone, so there is no padding and the position of a counter times 8 is its
// byte offset. Readers of the copied record depend on that order.
struct zorbe_hw_stats {
  UINT64 crcerrs;
  UINT64 illerrc;
  UINT64 errbc;
  UINT64 mspdc;
  UINT64 mpctotal;
  UINT64 mpc[ZORBE_PACKET_BUFFERS];
  UINT64 mlfc;
  UINT64 mrfc;
  UINT64 rlec;
  UINT64 lxontxc;
  UINT64 lxonrxc;
  UINT64 lxofftxc;
  UINT64 lxoffrxc;
  UINT64 pxontxc[ZORBE_PACKET_BUFFERS];
  UINT64 pxonrxc[ZORBE_PACKET_BUFFERS];
  UINT64 pxofftxc[ZORBE_PACKET_BUFFERS];
  UINT64 pxoffrxc[ZORBE_PACKET_BUFFERS];
  UINT64 pxon2offc[ZORBE_PACKET_BUFFERS];
  UINT64 prc64;
  UINT64 prc127;
  UINT64 prc255;
  UINT64 prc511;
  UINT64 prc1023;
  UINT64 prc1522;
  UINT64 gprc;
  UINT64 bprc;
  UINT64 mprc;
  UINT64 gptc;
  UINT64 gorc;
  UINT64 gotc;
  UINT64 rnbc[ZORBE_PACKET_BUFFERS];
  UINT64 ruc;
  UINT64 rfc;
  UINT64 roc;
  UINT64 rjc;
  UINT64 mngprc;
  UINT64 mngpdc;
  UINT64 mngptc;
  UINT64 tor;
  UINT64 tpr;
  UINT64 tpt;
  UINT64 ptc64;
  UINT64 ptc127;
  UINT64 ptc255;
  UINT64 ptc511;
  UINT64 ptc1023;
  UINT64 ptc1522;
  UINT64 mptc;
  UINT64 bptc;
  UINT64 xec;
  UINT64 qprc[ZORBE_STATS_QUEUES];
  UINT64 qptc[ZORBE_STATS_QUEUES];
  UINT64 qbrc[ZORBE_STATS_QUEUES];
  UINT64 qbtc[ZORBE_STATS_QUEUES];
  UINT64 qprdc[ZORBE_STATS_QUEUES];
  UINT64 pcrc8ec;
  UINT64 ldpcec;
  // A new counter goes directly before this array, which then shrinks by one. The total stays at
  // 200 and the existing offsets do not move.
  UINT64 reserved[19];
};
// 181 named counters and 19 reserved ones make 200, and 200 x 8 bytes = 1600.
static_assert(sizeof(zorbe_hw_stats) == ZORBE_STATS_BYTES);
// Guards the split between used and reserved space: taking one reserved place for a counter raises
// this 181 to 182.
static_assert(offsetof(zorbe_hw_stats, reserved) == 181 * sizeof(UINT64));
