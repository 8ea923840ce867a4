// The gigabit hardware layer's state of one adapter: the gxn_hw record with
// its parts, the four operation tables, the layer's enumerations and its
// result codes. Module 0 keeps the record at the head of its private block;
// the layer reaches the hardware only through the record's `back` handle.
#pragma once

#include <cstdint>

#include "oxl/os/oxl_types.h"

// Holds the state of one adapter in one record, through which module 0, the generic routines and
// the family code work. Set-up first turns device_id into mac.type, then fills the four operation
// tables with generic defaults, and last lets the family filler replace slots. Later calls go
// through those slots and receive the same record, so the tables, settings and bus handle travel
// together. Enumerations that start at an unknown, none or default value rely on the record being
// zeroed at birth. Because the tables sit inside the record, installing a routine affects that
// adapter alone.
struct gxn_hw;

// ---- Results: 0 success, small negative codes, a few positive ones. Callers
// test for non-zero, so a positive result fails like a negative one.
inline constexpr int32_t GXN_SUCCESS = 0;
inline constexpr int32_t GXN_ERR_NVM = -1;
inline constexpr int32_t GXN_ERR_PHY = -2;
// This code also answers for an empty slot in several entry points and for unmapped registers
// during set-up, so a caller cannot tell those cases apart by the value.
inline constexpr int32_t GXN_ERR_CONFIG = -3;
inline constexpr int32_t GXN_ERR_PARAM = -4;
// Set-up returns this for an unknown device id before it installs anything, so the slots must not
// be relied on afterwards.
inline constexpr int32_t GXN_ERR_MAC_INIT = -5;
inline constexpr int32_t GXN_ERR_PHY_TYPE = -6;
inline constexpr int32_t GXN_ERR_TX_FIFO_BUSY = -8;
inline constexpr int32_t GXN_ERR_RESET = -9;
inline constexpr int32_t GXN_ERR_MASTER_REQUESTS_PENDING = -10;
inline constexpr int32_t GXN_ERR_HOST_INTERFACE_COMMAND = -11;
inline constexpr int32_t GXN_ERR_SWFW_SYNC = -13;
inline constexpr int32_t GXN_NOT_SUPPORTED_PBA = -14;
inline constexpr int32_t GXN_ERR_MBX = -15;
inline constexpr int32_t GXN_ERR_INVALID_ARGUMENT = -16;
inline constexpr int32_t GXN_ERR_NO_SPACE = -17;
inline constexpr int32_t GXN_ERR_NVM_PBA_SECTION = -18;
inline constexpr int32_t GXN_ERR_INVM_VALUE_NOT_FOUND = -20;
// From here the codes are positive. A test for results below zero would let 12 pass as success, so
// compare with GXN_SUCCESS instead.
inline constexpr int32_t GXN_BLK_PHY_RESET = 12;
inline constexpr int32_t GXN_ERR_SEMAPHORE = 13;
inline constexpr int32_t GXN_NOT_IMPLEMENTED = 14;
// The sign is part of the code: 17 is this result while -17 is GXN_ERR_NO_SPACE, and 13 and 14
// have negative counterparts too. Negating a result or taking its absolute value would mix them
// up.
inline constexpr int32_t GXN_PBA_BUFFER_TOO_SMALL = 17;
inline constexpr int32_t GXN_ERR_I2C = 19;

// ---- Enumerations (values fixed: MAC-type tests are ranges)

enum gxn_mac_type : UINT32 {
  // Order matters as much as the values. A closed test from gxn_qeba to gxn_qebe selects 25 to 29,
  // the server family, while an open test for gxn_qeba or above also takes in 30 and 31 and the
  // virtual functions at 32 and 33. A type inserted in the middle would shift these ranges and the
  // rows of GXN_ROWS_PER_MAC_TYPE.
  gxn_undefined = 0,
  gxn_qapc = 1,
  gxn_qapd = 2,
  gxn_qape = 3,
  gxn_qapa = 4,
  gxn_qapf = 5,
  gxn_qapf_rev_3 = 6,
  gxn_qapg = 7,
  gxn_qapg_rev_3 = 8,
  gxn_qapb = 9,
  gxn_qapb_rev_2 = 10,
  gxn_qaph = 11,
  gxn_qaph_rev_2 = 12,
  gxn_qoma = 13,
  gxn_qomb = 14,
  gxn_qomc = 15,
  gxn_qomd = 16,
  gxn_qome = 17,
  gxn_qomf = 18,
  gxn_qoxa = 19,
  gxn_qoxb = 20,
  gxn_qoxc = 21,
  gxn_qoxd = 22,
  gxn_qoxe = 23,
  gxn_qoxf = 24,
  gxn_qeba = 25,
  gxn_qebb = 26,
  gxn_qebc = 27,
  gxn_qebd = 28,
  gxn_qebe = 29,
  gxn_qebf = 30,
  gxn_qebg = 31,
  gxn_vfadapt = 32,
  gxn_vfadapt_qebd = 33,
  // One past the last type, not a type itself. It equals the 34 entries of GXN_ROWS_PER_MAC_TYPE,
  // whose size is written as a plain number, so both must change together.
  gxn_num_macs = 34,
};

enum gxn_media_type : UINT32 {
  gxn_media_type_unknown = 0,
  gxn_media_type_copper = 1,
  gxn_media_type_fiber = 2,
  gxn_media_type_internal_serdes = 3,
  gxn_num_media_types = 4,
};

enum gxn_nvm_type : UINT32 {
  // Unknown is what a zeroed record holds, before detection; gxn_nvm_none is a separate, positive
  // statement that there is no NVM. The PHY types make the same distinction.
  gxn_nvm_unknown = 0,
  gxn_nvm_none = 1,
  gxn_nvm_eeprom_spi = 2,
  gxn_nvm_eeprom_microwire = 3,
  gxn_nvm_flash_hw = 4,
  gxn_nvm_invm = 5,
  gxn_nvm_flash_sw = 6,
};

enum gxn_nvm_override : UINT32 {
  gxn_nvm_override_none = 0,
  gxn_nvm_override_spi_small = 1,
  gxn_nvm_override_spi_large = 2,
  gxn_nvm_override_microwire_small = 3,
  gxn_nvm_override_microwire_large = 4,
};

enum gxn_phy_type : UINT32 {
  gxn_phy_unknown = 0,
  gxn_phy_none = 1,
  gxn_phy_m88 = 2,
  gxn_phy_qyga = 3,
  gxn_phy_qyga_2 = 4,
  gxn_phy_qygf = 5,
  gxn_phy_qyga_3 = 6,
  gxn_phy_qygb = 7,
  gxn_phy_qygc = 8,
  gxn_phy_qypd = 9,
  gxn_phy_qypc = 10,
  gxn_phy_qype = 11,
  gxn_phy_qypa = 12,
  gxn_phy_qebc = 13,
  gxn_phy_vf = 14,
  gxn_phy_qebf = 15,
};

enum gxn_bus_type : UINT32 {
  gxn_bus_type_unknown = 0,
  gxn_bus_type_pci = 1,
  gxn_bus_type_pcix = 2,
  gxn_bus_type_pci_express = 3,
  gxn_bus_type_reserved = 4,
};

enum gxn_bus_speed : UINT32 {
  // These are codes, not frequencies: 66 is stored as 2 and 2500 as 6, so a value needs
  // translating before it is shown or used in arithmetic.
  gxn_bus_speed_unknown = 0,
  gxn_bus_speed_33 = 1,
  gxn_bus_speed_66 = 2,
  gxn_bus_speed_100 = 3,
  gxn_bus_speed_120 = 4,
  gxn_bus_speed_133 = 5,
  gxn_bus_speed_2500 = 6,
  gxn_bus_speed_5000 = 7,
  gxn_bus_speed_reserved = 8,
};

enum gxn_bus_width : UINT32 {
  gxn_bus_width_unknown = 0,
  // For PCI Express the value equals the lane count, so four lanes are 4. The parallel bus widths
  // that follow are plain codes, with 32 bits stored as 9 and 64 bits as 10.
  gxn_bus_width_pcie_x1 = 1,
  gxn_bus_width_pcie_x2 = 2,
  gxn_bus_width_pcie_x4 = 4,
  gxn_bus_width_pcie_x8 = 8,
  gxn_bus_width_32 = 9,
  gxn_bus_width_64 = 10,
  gxn_bus_width_reserved = 11,
};

enum gxn_fc_mode : UINT32 {
  // The first four values behave as two bits, receive pause 1 and transmit pause 2, so 1 | 2 gives
  // gxn_fc_full. The value 255 lies outside that scheme and must be resolved to a real mode before
  // its bits are tested.
  gxn_fc_none = 0,
  gxn_fc_rx_pause = 1,
  gxn_fc_tx_pause = 2,
  gxn_fc_full = 3,
  gxn_fc_default = 255,
};

enum gxn_ms_type : UINT32 {
  gxn_ms_hw_default = 0,
  gxn_ms_force_master = 1,
  gxn_ms_force_slave = 2,
  gxn_ms_auto = 3,
};

enum gxn_smart_speed : UINT32 {
  gxn_smart_speed_default = 0,
  gxn_smart_speed_on = 1,
  gxn_smart_speed_off = 2,
};

enum gxn_serdes_link_state : UINT32 {
  gxn_serdes_link_down = 0,
  gxn_serdes_link_autoneg_progress = 1,
  gxn_serdes_link_autoneg_complete = 2,
  gxn_serdes_link_forced_up = 3,
};

enum gxn_rev_polarity : UINT32 {
  // Zero means normal here, not unmeasured. A zeroed record therefore reads as normal polarity
  // until a check has run or 255 has been stored.
  gxn_rev_polarity_normal = 0,
  gxn_rev_polarity_reversed = 1,
  gxn_rev_polarity_undefined = 255,
};

enum gxn_1000t_rx_status : UINT32 {
  gxn_1000t_rx_status_not_ok = 0,
  gxn_1000t_rx_status_ok = 1,
  gxn_1000t_rx_status_undefined = 255,
};

enum gxn_ffe_config : UINT32 {
  // Zero is the enabled state, so unlike gxn_dsp_config a zeroed record does not mean that the
  // feature is off.
  gxn_ffe_config_enabled = 0,
  gxn_ffe_config_active = 1,
  gxn_ffe_config_blocked = 2,
};

enum gxn_dsp_config : UINT32 {
  gxn_dsp_config_disabled = 0,
  gxn_dsp_config_enabled = 1,
  gxn_dsp_config_activated = 2,
  gxn_dsp_config_undefined = 255,
};

// An NVM region kept across an image write; the block types combine in masks.
enum gxn_nvm_block_type : UINT32 {
  // Each named block is a single bit, so a request for the MAC address and wake-up settings is 1 |
  // 8 = 9. Such a combination is an integer in C++, which is why the table's typeMask is a UINT32
  // and not this type.
  gxn_block_undefined = 0,
  gxn_block_mac_address = 1,
  gxn_block_alt_mac_address = 2,
  gxn_block_fcoe_config = 4,
  gxn_block_wol_config = 8,
  gxn_block_pointer = 16,
  gxn_block_general_config = 32,
  gxn_block_preboot_data = 64,
  gxn_block_iscsi_boot_config = 128,
  gxn_block_flash_config = 256,
  gxn_type_lan_core_module = 512,
  gxn_type_san_mac = 1024,
  gxn_type_alt_san_mac = 2048,
  gxn_block_user = 0x80000000,
  // Sets all 32 bits, so it also matches bits that have no name here, and a block type given a new
  // bit later is included without a change.
  gxn_block_all = 0xFFFFFFFF,
};

struct gxn_nvm_protected_block {
  UINT32 word_address;  // the region's first word, or the word holding a pointer to it
  gxn_nvm_block_type block_type;
  // Decides how word_address is read: when set, the word found there leads to the region instead
  // of being its first word.
  bool pointer;
  UINT32 pointed_word_offset;
  UINT32 block_size;  // words; 0 = to be computed
  // A mask of 0xFF00 keeps the high byte of each word and leaves the low byte to the new image. A
  // mask of 0, as in a zeroed block, keeps nothing.
  UINT16 word_mask;   // the bits of each word the block keeps
  // The record holds only the pointer. The length is counted in 16-bit words, so a block_size of 8
  // needs 16 bytes.
  UINT16* buffer;     // the caller's, block_size words
};

// The host-interface command header written at memory offset 0.
struct gxn_host_mng_command_header {
  UINT8 command_id;
  UINT8 checksum;
  UINT16 reserved1;
  UINT16 reserved2;
  UINT16 command_length;
};
// The fields add up as 1 + 1 + 2 + 2 + 2 = 8 and each is naturally aligned, so no padding appears
// without a packing directive. The check guards the layout that is written to host-interface
// memory.
static_assert(sizeof(gxn_host_mng_command_header) == 8);

// ---- Operation tables: every slot takes the record first; a slot without
// a stated result returns a layer result.

struct gxn_mac_operations {
  // Reached through gxn_init_mac_params when set-up is asked to initialise the device. A family
  // filler has to install it first, or that step fails with -3.
  int32_t (*init_params)(gxn_hw* hw);
  int32_t (*id_led_init)(gxn_hw* hw);
  int32_t (*blink_led)(gxn_hw* hw);
  bool (*check_mng_mode)(gxn_hw* hw);
  int32_t (*check_for_link)(gxn_hw* hw);
  int32_t (*cleanup_led)(gxn_hw* hw);
  void (*clear_hw_cntrs)(gxn_hw* hw);
  void (*clear_vfta)(gxn_hw* hw);
  int32_t (*get_bus_info)(gxn_hw* hw);
  // gxn_api.h declares no entry point for this slot, nor for setup_physical_interface and the two
  // swfw_sync slots, so a direct caller gets no check for an empty slot.
  void (*set_lan_id)(gxn_hw* hw);
  // The null operation returns 0 and leaves both outputs untouched, so success alone does not
  // prove that speed and duplex were written. Give them values before the call.
  int32_t (*get_link_up_info)(gxn_hw* hw, UINT16* speed, UINT16* duplex);
  int32_t (*led_on)(gxn_hw* hw);
  int32_t (*led_off)(gxn_hw* hw);
  void (*update_mc_addr_list)(gxn_hw* hw, UINT8* list, UINT32 count);
  int32_t (*reset_hw)(gxn_hw* hw);
  int32_t (*init_hw)(gxn_hw* hw);
  void (*shutdown_serdes)(gxn_hw* hw);
  void (*power_up_serdes)(gxn_hw* hw);
  int32_t (*setup_link)(gxn_hw* hw);
  int32_t (*setup_physical_interface)(gxn_hw* hw);
  int32_t (*setup_led)(gxn_hw* hw);
  void (*write_vfta)(gxn_hw* hw, UINT32 offset, UINT32 value);
  void (*config_collision_dist)(gxn_hw* hw);
  void (*rar_set)(gxn_hw* hw, UINT8* address, UINT32 index);
  int32_t (*read_mac_addr)(gxn_hw* hw);
  int32_t (*validate_mdi_setting)(gxn_hw* hw);
  void (*get_mac_addr)(gxn_hw* hw, UINT8* address);
  int32_t (*set_obff_timer)(gxn_hw* hw, UINT32 itr);
  int32_t (*get_thermal_sensor_data)(gxn_hw* hw);
  int32_t (*init_thermal_sensor_thresh)(gxn_hw* hw);
  int32_t (*acquire_swfw_sync)(gxn_hw* hw, UINT16 mask);
  // Returns nothing, so only the acquire can report a failure; after a failed acquire there is no
  // ownership to release.
  void (*release_swfw_sync)(gxn_hw* hw, UINT16 mask);
};
// Counts the slots, so adding or removing one requires changing the 32. It does not notice two
// slots that have changed places.
static_assert(sizeof(gxn_mac_operations) == 32 * sizeof(void (*)()));

struct gxn_phy_operations {
  int32_t (*init_params)(gxn_hw* hw);
  int32_t (*acquire)(gxn_hw* hw);
  int32_t (*cfg_on_link_up)(gxn_hw* hw);
  int32_t (*check_polarity)(gxn_hw* hw);
  int32_t (*check_reset_block)(gxn_hw* hw);
  int32_t (*commit)(gxn_hw* hw);
  int32_t (*force_speed_duplex)(gxn_hw* hw);
  int32_t (*get_cfg_done)(gxn_hw* hw);
  int32_t (*get_cable_length)(gxn_hw* hw);
  int32_t (*get_info)(gxn_hw* hw);
  int32_t (*set_page)(gxn_hw* hw, UINT16 page);
  // The three read slots share one signature, as do the three write slots, so the compiler accepts
  // a routine installed in the wrong variant.
  int32_t (*read_reg)(gxn_hw* hw, UINT32 offset, UINT16* data);
  int32_t (*read_reg_locked)(gxn_hw* hw, UINT32 offset, UINT16* data);
  int32_t (*read_reg_page)(gxn_hw* hw, UINT32 offset, UINT16* data);
  void (*release)(gxn_hw* hw);
  int32_t (*reset)(gxn_hw* hw);
  int32_t (*set_d0_lplu_state)(gxn_hw* hw, bool active);
  int32_t (*set_d3_lplu_state)(gxn_hw* hw, bool active);
  int32_t (*write_reg)(gxn_hw* hw, UINT32 offset, UINT16 data);
  int32_t (*write_reg_locked)(gxn_hw* hw, UINT32 offset, UINT16 data);
  int32_t (*write_reg_page)(gxn_hw* hw, UINT32 offset, UINT16 data);
  // Has no result to pass on, which is why gxn_power_up_phy reports the outcome of the link set-up
  // that follows it.
  void (*power_up)(gxn_hw* hw);
  void (*power_down)(gxn_hw* hw);
  // Offset comes before address, and both are UINT8, so swapped arguments compile without
  // complaint.
  int32_t (*read_i2c_byte)(gxn_hw* hw, UINT8 offset, UINT8 address, UINT8* data);
  int32_t (*write_i2c_byte)(gxn_hw* hw, UINT8 offset, UINT8 address, UINT8 data);
};
static_assert(sizeof(gxn_phy_operations) == 25 * sizeof(void (*)()));

struct gxn_nvm_operations {
  int32_t (*init_params)(gxn_hw* hw);
  int32_t (*acquire)(gxn_hw* hw);
  int32_t (*read)(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
  void (*release)(gxn_hw* hw);
  void (*reload)(gxn_hw* hw);
  int32_t (*update)(gxn_hw* hw);
  int32_t (*valid_led_default)(gxn_hw* hw, UINT16* data);
  int32_t (*validate)(gxn_hw* hw);
  // The entry point answers 0 when this slot is empty, whereas the read entry point answers -3. A
  // zero from gxn_write_nvm is therefore no proof that anything was stored.
  int32_t (*write)(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
  int32_t (*get_protected_block_size)(gxn_hw* hw, gxn_nvm_protected_block* block, UINT16* image, UINT32 imageWords);
  int32_t (*get_protected_blocks)(gxn_hw* hw, gxn_nvm_protected_block* blocks, UINT16* count, UINT32 typeMask,
                                  UINT16* image, UINT32 imageWords);
  int32_t (*read_protected_blocks)(gxn_hw* hw, gxn_nvm_protected_block* blocks, UINT16 count, UINT16* image,
                                   UINT32 imageWords);
  int32_t (*write_protected_blocks)(gxn_hw* hw, gxn_nvm_protected_block* blocks, UINT16 count, UINT16* image,
                                    UINT32 imageWords);
};
static_assert(sizeof(gxn_nvm_operations) == 13 * sizeof(void (*)()));

struct gxn_mbx_operations {
  int32_t (*init_params)(gxn_hw* hw);
  int32_t (*read)(gxn_hw* hw, UINT32* message, UINT16 size, UINT16 mailbox);
  int32_t (*write)(gxn_hw* hw, UINT32* message, UINT16 size, UINT16 mailbox);
  int32_t (*read_posted)(gxn_hw* hw, UINT32* message, UINT16 size, UINT16 mailbox);
  int32_t (*write_posted)(gxn_hw* hw, UINT32* message, UINT16 size, UINT16 mailbox);
  // The null operation for a mailbox check answers 0, the same value as GXN_SUCCESS, so the result
  // has meaning only once a real routine is installed.
  int32_t (*check_for_msg)(gxn_hw* hw, UINT16 mailbox);
  int32_t (*check_for_ack)(gxn_hw* hw, UINT16 mailbox);
  int32_t (*check_for_rst)(gxn_hw* hw, UINT16 mailbox);
};
static_assert(sizeof(gxn_mbx_operations) == 8 * sizeof(void (*)()));

// ---- The record's parts

struct gxn_thermal_diode_data {
  UINT8 location;
  UINT8 temp;
  UINT8 caution_thresh;
  UINT8 max_op_thresh;
};

struct gxn_thermal_sensor_data {
  gxn_thermal_diode_data sensor[3];
};

struct gxn_mac_info {
  gxn_mac_operations ops;
  UINT8 addr[6];
  UINT8 perm_addr[6];
  // Must be known before the family filler is chosen. An unknown device id leaves the previous
  // value in place, so a type found here does not show that the last lookup succeeded.
  gxn_mac_type type;
  UINT32 collision_delta;
  UINT32 ledctl_default;
  UINT32 ledctl_mode1;
  UINT32 ledctl_mode2;
  UINT32 mc_filter_type;
  UINT32 tx_packet_delta;
  UINT32 txcw;
  UINT16 current_ifs_val;
  UINT16 ifs_max_val;
  UINT16 ifs_min_val;
  UINT16 ifs_ratio;
  UINT16 ifs_step_size;
  UINT16 mta_reg_count;
  UINT16 uta_reg_count;
  // Holds 128 words of 32 bits, 4096 bits in all. An mta_reg_count above 128 must not be used to
  // index it.
  UINT32 mta_shadow[128];
  UINT16 rar_entry_count;
  UINT8 forced_speed_duplex;
  bool adaptive_ifs;
  bool has_fwsm;
  bool arc_subsystem_valid;
  bool asf_firmware_present;
  bool autoneg;
  bool autoneg_failed;
  bool disable_hw_init_bits;
  bool get_link_status;
  bool in_ifs_mode;
  bool report_tx_early;
  gxn_serdes_link_state serdes_link_state;
  bool serdes_has_link;
  bool tx_pkt_filtering;
  bool is_fpga;
  UINT32 max_frame_size;
  gxn_thermal_sensor_data thermal_sensor_data;
};

struct gxn_fc_info {
  UINT32 high_water;
  UINT32 low_water;
  UINT16 pause_time;
  UINT16 refresh_time;
  bool send_xon;
  bool strict_ieee;
  gxn_fc_mode current_mode;
  gxn_fc_mode requested_mode;
};

struct gxn_phy_info {
  gxn_phy_operations ops;
  gxn_phy_type type;
  gxn_1000t_rx_status local_rx;
  gxn_1000t_rx_status remote_rx;
  gxn_ms_type ms_type;
  gxn_ms_type original_ms_type;
  gxn_rev_polarity cable_polarity;
  gxn_smart_speed smart_speed;
  UINT32 addr;
  // The low four bits of a PHY identifier are its revision and must be masked off before a
  // comparison: 0x0A7C0C13 is identifier 0x0A7C0C10 at revision 3.
  UINT32 id;
  // Microseconds, unlike nvm.semaphore_delay, which is in milliseconds.
  UINT32 reset_delay_us;
  UINT32 revision;
  gxn_media_type media_type;
  UINT16 autoneg_advertised;
  UINT16 autoneg_mask;
  UINT16 cable_length;
  UINT16 max_cable_length;
  UINT16 min_cable_length;
  UINT8 mdix;  // 1 and 2 force a pin assignment, 0 and 3 select automatic crossover
  bool disable_polarity_correction;
  bool is_mdix;
  bool polarity_correction;
  bool reset_disable;
  bool speed_downgraded;
  bool autoneg_wait_to_complete;
};

struct gxn_nvm_info {
  gxn_nvm_operations ops;
  gxn_nvm_type type;
  gxn_nvm_override override;
  UINT32 flash_bank_size;
  UINT32 flash_base_addr;
  // gxn_init_nvm_params stores 10 here before it runs the init_params slot, so a family that needs
  // another delay sets it in that routine; a value set earlier is lost.
  UINT32 semaphore_delay;  // milliseconds
  // The largest count that fits is 65535; a size of 65536 words would be stored as 0.
  UINT16 word_size;
  UINT16 delay_usec;
  UINT16 address_bits;
  UINT16 opcode_bits;
  UINT16 page_size;
};

struct gxn_bus_info {
  gxn_bus_type type;
  gxn_bus_speed speed;
  gxn_bus_width width;
  UINT16 func;          // the PCI function, i.e. the LAN port
  UINT16 pci_cmd_word;  // bit 4: memory write and invalidate
};

struct gxn_mbx_stats {
  UINT32 msgs_tx;
  UINT32 msgs_rx;
  UINT32 acks;
  UINT32 reqs;
  UINT32 rsts;
};

struct gxn_mbx_info {
  gxn_mbx_operations ops;
  gxn_mbx_stats stats;
  UINT32 timeout;
  UINT32 usec_delay;
  UINT16 size;  // 32-bit words
};

// Written by the manageability firmware; read from host-interface memory.
#pragma pack(push, 1)
struct gxn_host_mng_dhcp_cookie {
  UINT32 signature;
  UINT8 status;  // bit 0: transmit packet filtering wanted
  UINT8 reserved0;
  UINT16 vlan_id;
  UINT32 reserved1;
  UINT16 reserved2;
  UINT8 reserved3;
  UINT8 checksum;
};
#pragma pack(pop)
// The offsets are signature 0, status 4, vlan_id 6, reserved1 8, reserved2 12 and checksum 15,
// which makes 16 bytes. The firmware fixes this layout, so a field cannot be moved or widened.
static_assert(sizeof(gxn_host_mng_dhcp_cookie) == 16);

// ---- Per-family state, one member of dev_spec meaningful per adapter

struct gxn_dev_spec_qapb {
  gxn_dsp_config dsp_config;
  gxn_ffe_config ffe_config;
  UINT32 tx_fifo_head;
  UINT32 tx_fifo_start;
  UINT32 tx_fifo_size;
  UINT16 dsp_reset_counter;
  UINT16 spd_default;
  bool phy_init_script;
  bool ttl_workaround;
};

struct gxn_dev_spec_qapc {
  bool dma_fairness;
};

struct gxn_dev_spec_qapd {
  UINT32 tbi_compatibility;  // bit 0 TBI compatibility, bit 1 store bad packets
  // Lies after the 32-bit flags, while the field of the same name in gxn_dev_spec_qapc is at
  // offset 0. Reading it through the wrong union member would return part of tbi_compatibility.
  BOOLEAN dma_fairness;
  BOOLEAN init_phy_disabled;
};

struct gxn_dev_spec_qoma {
  BOOLEAN laa_is_present;
  UINT32 smb_counter;
  OXL_SPIN_LOCK swflag_mutex;  // never taken: the layer's lock requests only log
};

struct gxn_dev_spec_qomf {
  BOOLEAN mdic_wa_enable;
};

struct gxn_shadow_ram {
  UINT16 value;
  // Kept for each word, so a changed value can be told from one merely cached; code that alters
  // value has to set this as well.
  BOOLEAN modified;
};

inline constexpr UINT32 GXN_SHADOW_RAM_WORDS = 2048;

struct gxn_dev_spec_qoxa {
  BOOLEAN qygh_lock_loss_workaround_enabled;
  // Covers 2048 words, 4096 bytes of NVM data, and makes this the largest member of gxn_dev_spec.
  // Since that is a union, each adapter's record carries the space whatever its family.
  gxn_shadow_ram shadow_ram[GXN_SHADOW_RAM_WORDS];
  OXL_SPIN_LOCK nvm_mutex;     // never initialised or taken
  OXL_SPIN_LOCK swflag_mutex;  // never initialised or taken
  BOOLEAN nvm_k1_enabled;
  BOOLEAN eee_disable;
  UINT16 eee_lp_ability;
};

// Byte 6 of an SFP module's serial id, bit 0 first.
struct sfp_gxn_flags {
  // The order of declaration is the bit order, so a module byte of 0x09 has bits 0 and 3 set and
  // reads as gxn_base_sx and gxn_base_t.
  UINT8 gxn_base_sx : 1;
  UINT8 gxn_base_lx : 1;
  UINT8 gxn_base_cx : 1;
  UINT8 gxn_base_t : 1;
  UINT8 fxn_base_lx : 1;
  UINT8 fxn_base_fx : 1;
  UINT8 e10_base_bx10 : 1;
  UINT8 e10_base_px : 1;
};
static_assert(sizeof(sfp_gxn_flags) == 1);

struct gxn_dev_spec_qeba {
  BOOLEAN sgmii_active;
  BOOLEAN global_device_reset;
  BOOLEAN eee_disable;
  BOOLEAN module_plugged;
  BOOLEAN clear_semaphore_once;
  UINT32 mtu;
  sfp_gxn_flags eth_flags;
  UINT8 media_port;
  BOOLEAN media_changed;
};

struct gxn_dev_spec_vf {
  UINT32 vf_number;
  // A read clears those bits in the register, so each read must be merged in with OR and a bit
  // dropped only once it is handled. If one read returns 0x10 and the next 0x20, this holds 0x30;
  // plain assignment would lose the first.
  UINT32 v2p_mailbox;  // read-to-clear bits of the mailbox register gathered so far
};

// The members share storage, so mac.type must decide which one is used. Storing 3 in vf.vf_number,
// for instance, would read back through _Qapd as both tbi_compatibility bits set.
union gxn_dev_spec {
  gxn_dev_spec_qapb _Qapb;
  gxn_dev_spec_qapc _Qapc;
  gxn_dev_spec_qapd _Qapd;
  gxn_dev_spec_qoma _Qoma;
  gxn_dev_spec_qomf _Qomf;
  gxn_dev_spec_qoxa qoxa;
  gxn_dev_spec_qeba _Qeba;
  gxn_dev_spec_vf vf;
};

// One adapter's hardware state, zeroed at birth: a slot no installer set is
// empty.
struct gxn_hw {
  OXL_ADAPTER_HANDLE back;  // the library's adapter record, handed to every seam call
  // Has to be filled before set-up. With NULL, gxn_setup_init_funcs still sets mac.type but
  // returns -3 and leaves the operation tables as they were.
  UINT8* hw_addr;           // the register mapping; NULL: registers not mapped
  UINT8* flash_address;     // the flash-register window (chipset LAN)
  unsigned long io_base;
  gxn_mac_info mac;
  gxn_fc_info fc;
  gxn_phy_info phy;
  gxn_nvm_info nvm;
  gxn_bus_info bus;
  gxn_mbx_info mbx;
  gxn_host_mng_dhcp_cookie mng_cookie;
  gxn_dev_spec dev_spec;
  // The only id that gxn_set_mac_type looks at, so module 0 must store it before set-up. The
  // vendor has to be matched elsewhere, because the same number from another vendor would be
  // accepted.
  UINT16 device_id;
  UINT16 subsystem_vendor_id;
  UINT16 subsystem_device_id;
  UINT16 vendor_id;
  UINT8 revision_id;
};
