// Admin-queue opcodes and the 16-byte parameter blocks of the commands the
// layer builds, with their response buffers. Everything is little-endian.
#pragma once

#include <cstddef>

#include "oxl/os/oxl_types.h"

// Defines the wire layouts of admin-queue commands: opcode values, the parameter blocks that fill
// a descriptor's 16 parameter bytes, and the larger records that travel in an attached buffer. A
// sender puts an opcode in the descriptor and copies a block in with qfe_aq_set_params; the
// firmware answers in place, so the same bytes are afterwards read with qfe_aq_get_params,
// sometimes through a separate completion struct. Blocks that carry a buffer address keep it in
// the last eight bytes, high half first, matching the external view of qfe_aq_desc. The asserts
// pin sizes and some offsets, because a shifted field would otherwise still compile and be misread
// by the firmware.
enum qfe_admin_queue_opc : UINT16 {
  qfe_aqc_opc_get_version = 0x0001,
  qfe_aqc_opc_driver_version = 0x0002,
  qfe_aqc_opc_request_resource = 0x0008,
  qfe_aqc_opc_release_resource = 0x0009,
  qfe_aqc_opc_list_func_capabilities = 0x000A,
  qfe_aqc_opc_list_dev_capabilities = 0x000B,

  qfe_aqc_opc_set_cppm_configuration = 0x0103,
  qfe_aqc_opc_set_arp_proxy_entry = 0x0104,
  qfe_aqc_opc_set_ns_proxy_entry = 0x0105,
  qfe_aqc_opc_mng_laa = 0x0106,

  // The high byte of an opcode groups related commands, so 0x02xx covers the switch, VSIs and
  // filters. The low byte has gaps, so a range test on it would also accept values with no command
  // here.
  qfe_aqc_opc_get_switch_config = 0x0200,
  qfe_aqc_opc_add_statistics = 0x0201,
  qfe_aqc_opc_remove_statistics = 0x0202,
  qfe_aqc_opc_set_port_parameters = 0x0203,
  qfe_aqc_opc_get_switch_resource_alloc = 0x0204,
  qfe_aqc_opc_add_vsi = 0x0210,
  qfe_aqc_opc_update_vsi_parameters = 0x0211,
  qfe_aqc_opc_get_vsi_parameters = 0x0212,
  qfe_aqc_opc_add_pv = 0x0220,
  qfe_aqc_opc_update_pv_parameters = 0x0221,
  qfe_aqc_opc_get_pv_parameters = 0x0222,
  qfe_aqc_opc_add_veb = 0x0230,
  qfe_aqc_opc_update_veb_parameters = 0x0231,
  qfe_aqc_opc_get_veb_parameters = 0x0232,
  qfe_aqc_opc_delete_element = 0x0243,
  qfe_aqc_opc_add_macvlan = 0x0250,
  qfe_aqc_opc_remove_macvlan = 0x0251,
  qfe_aqc_opc_add_vlan = 0x0252,
  qfe_aqc_opc_remove_vlan = 0x0253,
  qfe_aqc_opc_set_vsi_promiscuous_modes = 0x0254,
  qfe_aqc_opc_add_tag = 0x0255,
  qfe_aqc_opc_remove_tag = 0x0256,
  qfe_aqc_opc_add_multicast_etag = 0x0257,
  qfe_aqc_opc_remove_multicast_etag = 0x0258,
  qfe_aqc_opc_update_tag = 0x0259,
  qfe_aqc_opc_add_control_packet_filter = 0x025A,
  qfe_aqc_opc_remove_control_packet_filter = 0x025B,
  qfe_aqc_opc_add_cloud_filters = 0x025C,
  qfe_aqc_opc_remove_cloud_filters = 0x025D,
  qfe_aqc_opc_add_mirror_rule = 0x0260,
  qfe_aqc_opc_delete_mirror_rule = 0x0261,
  qfe_aqc_opc_set_storm_control_config = 0x0280,
  qfe_aqc_opc_get_storm_control_config = 0x0281,

  qfe_aqc_opc_dcb_ignore_pfc = 0x0301,
  qfe_aqc_opc_dcb_updated = 0x0302,

  qfe_aqc_opc_configure_vsi_bw_limit = 0x0400,
  qfe_aqc_opc_configure_vsi_ets_sla_bw_limit = 0x0406,
  qfe_aqc_opc_configure_vsi_tc_bw = 0x0407,
  qfe_aqc_opc_query_vsi_bw_config = 0x0408,
  qfe_aqc_opc_query_vsi_ets_sla_config = 0x040A,
  qfe_aqc_opc_configure_switching_comp_bw_limit = 0x0410,
  qfe_aqc_opc_enable_switching_comp_ets = 0x0413,
  qfe_aqc_opc_modify_switching_comp_ets = 0x0414,
  qfe_aqc_opc_disable_switching_comp_ets = 0x0415,
  qfe_aqc_opc_configure_switching_comp_ets_bw_limit = 0x0416,
  qfe_aqc_opc_configure_switching_comp_bw_config = 0x0417,
  qfe_aqc_opc_query_switching_comp_ets_config = 0x0418,
  qfe_aqc_opc_query_port_ets_config = 0x0419,
  qfe_aqc_opc_query_switching_comp_bw_config = 0x041A,
  qfe_aqc_opc_suspend_port_tx = 0x041B,
  qfe_aqc_opc_resume_port_tx = 0x041C,

  qfe_aqc_opc_query_hmc_resource_profile = 0x0500,
  qfe_aqc_opc_set_hmc_resource_profile = 0x0501,

  qfe_aqc_opc_get_phy_abilities = 0x0600,
  qfe_aqc_opc_set_phy_config = 0x0601,
  qfe_aqc_opc_set_mac_config = 0x0603,
  qfe_aqc_opc_set_link_restart_an = 0x0605,
  qfe_aqc_opc_get_link_status = 0x0607,
  qfe_aqc_opc_set_phy_int_mask = 0x0613,
  qfe_aqc_opc_get_local_advt_reg = 0x0614,
  qfe_aqc_opc_set_local_advt_reg = 0x0615,
  qfe_aqc_opc_get_partner_advt = 0x0616,
  qfe_aqc_opc_set_lb_modes = 0x0618,
  qfe_aqc_opc_get_phy_wol_caps = 0x0621,
  qfe_aqc_opc_set_phy_reset = 0x0622,
  qfe_aqc_opc_upload_ext_phy_fm = 0x0625,

  qfe_aqc_opc_nvm_read = 0x0701,
  qfe_aqc_opc_nvm_erase = 0x0702,
  qfe_aqc_opc_nvm_update = 0x0703,

  qfe_aqc_opc_send_msg_to_pf = 0x0801,
  qfe_aqc_opc_send_msg_to_vf = 0x0802,
  qfe_aqc_opc_send_msg_to_peer = 0x0803,

  qfe_aqc_opc_alternate_write = 0x0900,
  qfe_aqc_opc_alternate_write_indirect = 0x0901,
  qfe_aqc_opc_alternate_read = 0x0902,
  qfe_aqc_opc_alternate_read_indirect = 0x0903,
  qfe_aqc_opc_alternate_write_done = 0x0904,
  qfe_aqc_opc_alternate_set_oem_mode = 0x0905,

  qfe_aqc_opc_lldp_get_mib = 0x0A00,
  qfe_aqc_opc_lldp_update_mib = 0x0A01,
  qfe_aqc_opc_lldp_add_tlv = 0x0A02,
  qfe_aqc_opc_lldp_update_tlv = 0x0A03,
  qfe_aqc_opc_lldp_delete_tlv = 0x0A04,
  qfe_aqc_opc_lldp_stop = 0x0A05,
  qfe_aqc_opc_lldp_start = 0x0A06,

  qfe_aqc_opc_add_teredo_port = 0x0B00,
  qfe_aqc_opc_del_terado_port = 0x0B01,

  qfe_aqc_opc_event_lan_overflow = 0x1001,

  qfe_aqc_opc_eom_parameter_change = 0xFE00,
  qfe_aqc_opc_oem_device_status_change = 0xFE01,

  qfe_aqc_opc_debug_get_deviceid = 0xFF00,
  qfe_aqc_opc_debug_set_mode = 0xFF01,
  qfe_aqc_opc_debug_read_reg = 0xFF03,
  qfe_aqc_opc_debug_write_reg = 0xFF04,
  qfe_aqc_opc_debug_read_reg_sg = 0xFF05,
  qfe_aqc_opc_debug_write_reg_sg = 0xFF06,
  qfe_aqc_opc_debug_modify_reg = 0xFF07,
  qfe_aqc_opc_debug_dump_internals = 0xFF08,
  qfe_aqc_opc_debug_modify_internals = 0xFF09,
};

// ---- Parameter blocks (the descriptor's 16 parameter bytes)

struct qfe_aqc_get_version {
  UINT32 rom_ver;
  UINT32 fw_build;
  UINT16 fw_major;
  UINT16 fw_minor;
  // Separate from the firmware's own version above: qfe_init_adminq checks the API number against
  // 1.0 and reports QFE_ERR_FIRMWARE_API_VERSION on a mismatch, whatever the firmware build is.
  UINT16 api_major;
  UINT16 api_minor;
};
// Exactly 16 bytes, because qfe_aq_get_params and qfe_aq_set_params copy a whole block over
// params.raw and refuse to compile for another size.
static_assert(sizeof(qfe_aqc_get_version) == 16);

// Each version part has one byte, so it must fit 0 to 255; a build number of 300 would be stored
// as 44.
struct qfe_aqc_driver_version {
  UINT8 driver_major_ver;
  UINT8 driver_minor_ver;
  UINT8 driver_build_ver;
  UINT8 driver_subbuild_ver;
  UINT8 reserved[12];
};
static_assert(sizeof(qfe_aqc_driver_version) == 16);

// Request and release resource.
struct qfe_aqc_request_resource {
  UINT16 resource_id;
  // Takes QFE_RESOURCE_READ or QFE_RESOURCE_WRITE. Zero is neither, so a block that was only
  // cleared does not name an access.
  UINT16 access_type;
  UINT32 timeout;  // milliseconds, from the firmware
  UINT32 resource_number;
  UINT32 reserved;
};
static_assert(sizeof(qfe_aqc_request_resource) == 16);
inline constexpr UINT16 QFE_NVM_RESOURCE_ID = 1;
inline constexpr UINT16 QFE_RESOURCE_READ = 1;
inline constexpr UINT16 QFE_RESOURCE_WRITE = 2;

// The block only locates the buffer; the capabilities arrive there as 32-byte elements. A count of
// 40 therefore means 1280 bytes to walk, and the walk has to stay inside the buffer that was
// actually supplied.
struct qfe_aqc_list_capabilites {
  UINT32 reserved;
  UINT32 count;  // elements, from the firmware
  UINT32 addr_high;
  UINT32 addr_low;
};
static_assert(sizeof(qfe_aqc_list_capabilites) == 16);

// One element of a capability list.
struct qfe_aqc_list_capabilities_element_resp {
  // The meaningful fields end at byte 16 and the reserved tail keeps the stride at 32, so dropping
  // it would misplace each element after the first.
  UINT16 id;
  UINT8 major_rev;
  UINT8 minor_rev;
  UINT32 number;
  UINT32 logical_id;
  UINT32 phys_id;
  UINT8 reserved[16];
};
static_assert(sizeof(qfe_aqc_list_capabilities_element_resp) == 32);

// NVM read, erase and update.
struct qfe_aqc_nvm_update {
  UINT8 command_flags;  // bit 0: last command of a sequence
  UINT8 module_pointer;
  UINT16 length;
  // The field is 32 bits wide but only the low 24 count. QFE_AQ_NVM_MAX_OFFSET is the largest
  // value that fits; 0x1000000 cut to 24 bits would become 0 and name the start instead.
  UINT32 offset;  // 24 bits
  UINT32 addr_high;
  UINT32 addr_low;
};
static_assert(sizeof(qfe_aqc_nvm_update) == 16);
// Marks the final command when one operation is split over several, so the earlier pieces go out
// with this bit clear.
inline constexpr UINT8 QFE_AQ_NVM_LAST_CMD = 0x01;
inline constexpr UINT32 QFE_AQ_NVM_MAX_OFFSET = 0xFFFFFF;

// Alternate-structure (ALT RAM) direct and indirect access.
struct qfe_aqc_alternate_write {
  // Two address and data pairs fit in the descriptor itself, so the direct form moves up to two
  // dwords without a DMA buffer.
  UINT32 address0;
  UINT32 data0;
  UINT32 address1;
  UINT32 data1;
};
static_assert(sizeof(qfe_aqc_alternate_write) == 16);

struct qfe_aqc_alternate_ind_write {
  UINT32 address;
  // Counts dwords while the descriptor's datalen counts bytes, so the two differ by a factor of
  // four: length 16 goes with a 64-byte buffer.
  UINT32 length;  // dwords
  UINT32 addr_high;
  UINT32 addr_low;
};
static_assert(sizeof(qfe_aqc_alternate_ind_write) == 16);

// The first 13 bytes line up with those of qfe_aq_get_phy_abilities_resp, from phy_type at 0 to
// the power byte at 12, so current values can be carried over field by field before one is
// changed.
struct qfe_aqc_set_phy_config {
  UINT32 phy_type;
  UINT8 link_speed;
  UINT8 abilities;
  UINT16 eee_capability;
  UINT32 eeer;
  UINT8 low_power_ctrl;
  UINT8 reserved[3];
};
static_assert(sizeof(qfe_aqc_set_phy_config) == 16);

struct qfe_aqc_set_mac_config {
  UINT16 max_frame_size;
  // The pacing value occupies four bits, 0 to 15, shifted left by 3 and combined with the CRC bit.
  // Pacing 5 with CRC enabled gives 0x28 | 0x04 = 0x2C; a value above 15 would spill into bit 7.
  UINT8 params;  // bit 2 CRC enable, bits 3-6 pacing
  UINT8 tx_timer_priority;
  UINT16 tx_timer_value;
  UINT16 fc_refresh_threshold;
  UINT8 reserved[8];
};
static_assert(sizeof(qfe_aqc_set_mac_config) == 16);
inline constexpr UINT8 QFE_AQ_SET_MAC_CONFIG_CRC_EN = 0x04;

// One layout serves both directions: the request uses command_flags, and the completion overwrites
// the same 16 bytes with the link state. A caller that reuses the descriptor has to set the flags
// again.
struct qfe_aqc_get_link_status {
  UINT16 command_flags;
  UINT8 phy_type;
  UINT8 link_speed;
  UINT8 link_info;
  UINT8 an_info;
  UINT8 ext_info;
  UINT8 loopback;
  UINT16 max_frame_size;
  UINT8 config;
  UINT8 reserved[5];
};
static_assert(sizeof(qfe_aqc_get_link_status) == 16);
// Enable and disable both have bit 1 set and differ only in bit 0, so writing 0 is not the same as
// QFE_AQ_LSE_DISABLE.
inline constexpr UINT16 QFE_AQ_LSE_ENABLE = 0x3;
inline constexpr UINT16 QFE_AQ_LSE_DISABLE = 0x2;
// Both bits have to match. Testing the masked value for nonzero would also accept 0x2, the disable
// pattern.
inline constexpr UINT16 QFE_AQ_LSE_IS_ENABLED = 0x3;

// Built from byte arrays alone, so it has no padding and can sit at any address inside the packed
// response below.
struct qfe_aqc_module_desc {
  UINT8 oui[3];
  UINT8 reserved1;
  UINT8 part_number[16];
  UINT8 revision[4];
  UINT8 reserved2[8];
};
static_assert(sizeof(qfe_aqc_module_desc) == 32);

#pragma pack(push, 1)
// Buffer layout rather than a parameter block: 20 fixed bytes plus 16 modules of 32 bytes make
// 532. That is above QFE_AQ_LARGE_BUF, so the descriptor for this buffer needs QFE_AQ_FLAG_LB.
// Packing lowers the struct's alignment to one, so a plain UINT32 pointer to a member may be
// misaligned.
struct qfe_aq_get_phy_abilities_resp {
  UINT32 phy_type;  // bit n: PHY type n
  UINT8 link_speed;
  UINT8 abilities;
  UINT16 eee_capability;
  UINT32 eeer_val;
  UINT8 d3_lpan;
  UINT8 phy_id[3];
  UINT8 module_type[3];
  // A byte can say up to 255 but the array below holds 16, so a loop over the modules has to be
  // limited by both.
  UINT8 qualified_module_count;
  qfe_aqc_module_desc qualified_module[16];
};
#pragma pack(pop)
static_assert(sizeof(qfe_aq_get_phy_abilities_resp) == 532);
static_assert(offsetof(qfe_aq_get_phy_abilities_resp, qualified_module) == 20);

// A 48-bit register image split into its 32-bit and 16-bit parts; the two have to be read or
// written together to give a whole value.
struct qfe_aqc_an_advt_reg {
  UINT32 local_an_reg0;
  UINT16 local_an_reg1;
  UINT8 reserved[10];
};
static_assert(sizeof(qfe_aqc_an_advt_reg) == 16);

struct qfe_aqc_set_lb_mode {
  UINT16 lb_mode;
  UINT8 reserved[14];
};
static_assert(sizeof(qfe_aqc_set_lb_mode) == 16);

struct qfe_aqc_set_phy_int_mask {
  UINT8 reserved[8];
  // Sits at offset 8, after eight reserved bytes, unlike the neighbouring PHY blocks whose first
  // field is at offset 0.
  UINT16 event_mask;
  UINT8 reserved1[6];
};
static_assert(sizeof(qfe_aqc_set_phy_int_mask) == 16);

struct qfe_aqc_set_link_restart_an {
  UINT8 command;
  UINT8 reserved[15];
};
static_assert(sizeof(qfe_aqc_set_link_restart_an) == 16);
inline constexpr UINT8 QFE_AQ_PHY_RESTART_AN = 0x02;

struct qfe_aqc_set_phy_reset {
  UINT8 reset_flags;
  UINT8 reserved[15];
};
static_assert(sizeof(qfe_aqc_set_phy_reset) == 16);
inline constexpr UINT8 QFE_AQ_PHY_RESET_REQUEST = 0x02;

struct qfe_aqc_mng_laa {
  UINT16 command_flags;  // 0x8000: write
  UINT8 reserved[2];
  // The six MAC bytes lie next to each other at offsets 4 to 9, split into a 32-bit and a 16-bit
  // field so that each stays naturally aligned.
  UINT32 sal;  // MAC bytes 0-3
  UINT16 sah;  // MAC bytes 4-5
  UINT8 reserved2[6];
};
static_assert(sizeof(qfe_aqc_mng_laa) == 16);
inline constexpr UINT16 QFE_AQC_MAN_MAC_WRITE = 0x8000;

struct qfe_aq_get_set_hmc_resource_profile {
  // Only part of each of these two bytes is used: a profile is masked with 0x0F and the VF count
  // with 0x3F, so 63 is the largest count and 64 would wrap to 0.
  UINT8 pm_profile;     // low 4 bits
  UINT8 pe_vf_enabled;  // low 6 bits
  UINT8 reserved[14];
};
static_assert(sizeof(qfe_aq_get_set_hmc_resource_profile) == 16);
// The enum is 32 bits wide but is carried in the one-byte pm_profile. There is no enumerator for
// 0, so a cleared block names no profile.
enum qfe_aq_hmc_profile : UINT32 {
  QFE_HMC_PROFILE_DEFAULT = 1,
  QFE_HMC_PROFILE_FAVOR_VF = 2,
  QFE_HMC_PROFILE_EQUAL = 3,
};

struct qfe_aqc_debug_reg_read_write {
  UINT32 reserved;
  UINT32 address;
  // High half first, although each half is little-endian, so the value cannot be copied as one
  // UINT64. It is value_high shifted left by 32, or'ed with value_low: 1 and 2 give 0x100000002.
  UINT32 value_high;
  UINT32 value_low;
};
static_assert(sizeof(qfe_aqc_debug_reg_read_write) == 16);

struct qfe_aqc_debug_modify_reg {
  UINT32 address;
  UINT32 value;
  UINT32 clear_mask;
  UINT32 set_mask;
};
static_assert(sizeof(qfe_aqc_debug_modify_reg) == 16);

// One element of a scatter-gather register list (the buffer).
struct qfe_aqc_debug_reg_sg_element_data {
  // Eight bytes for each register, so 64 entries fill a 512-byte buffer and a 65th makes it 520
  // bytes, which needs QFE_AQ_FLAG_LB.
  UINT32 address;
  UINT32 value;
};
static_assert(sizeof(qfe_aqc_debug_reg_sg_element_data) == 8);

struct qfe_aqc_debug_dump_internals {
  UINT8 cluster_id;
  UINT8 table_id;
  UINT16 data_size;
  UINT32 idx;
  UINT32 address_high;
  UINT32 address_low;
};
static_assert(sizeof(qfe_aqc_debug_dump_internals) == 16);

// ---- Switch configuration and VSI parameters

struct qfe_aqc_switch_seid {
  UINT16 seid;
  UINT8 reserved[6];
  UINT32 addr_high;
  UINT32 addr_low;
};
static_assert(sizeof(qfe_aqc_switch_seid) == 16);

// The get-switch-configuration response: a header and up to 31 elements.
struct qfe_aqc_get_switch_config_header_resp {
  // The number of elements present in this buffer, as opposed to num_total. Elements start at
  // offset 16, right after the header, and a reader has to stop at the smaller of this count and
  // what the buffer can hold.
  UINT16 num_reported;
  UINT16 num_total;
  UINT8 reserved[12];
};
static_assert(sizeof(qfe_aqc_get_switch_config_header_resp) == 16);

// Elements refer to each other by SEID through the uplink and downlink fields, so the topology is
// rebuilt by matching SEIDs, not from the order of the array.
struct qfe_aqc_switch_config_element_resp {
  UINT8 element_type;
  UINT8 revision;
  UINT16 seid;
  UINT16 uplink_seid;
  UINT16 downlink_seid;
  UINT8 reserved[3];
  UINT8 connection_type;
  UINT16 scheduler_id;
  UINT16 element_info;
};
static_assert(sizeof(qfe_aqc_switch_config_element_resp) == 16);

// Equal to QFE_AQ_LARGE_BUF, not above it, so a buffer of this size does not yet need the
// large-buffer flag.
inline constexpr UINT16 QFE_AQ_LARGE_SWITCH_CONFIG = 512;
// (512 - 16) / 16 = 31 with nothing left over. The assert below catches a change to the header or
// element size that would alter the capacity.
inline constexpr UINT32 QFE_AQ_SWITCH_CONFIG_ELEMENTS =
    (QFE_AQ_LARGE_SWITCH_CONFIG - sizeof(qfe_aqc_get_switch_config_header_resp)) /
    sizeof(qfe_aqc_switch_config_element_resp);
static_assert(QFE_AQ_SWITCH_CONFIG_ELEMENTS == 31);

// Switch element types.
inline constexpr UINT8 QFE_SWITCH_ELEMENT_TYPE_MAC = 1;
// The values are sparse, 1 to 4, then 6, then 16 to 19, so a table indexed by type needs to allow
// for the holes.
inline constexpr UINT8 QFE_SWITCH_ELEMENT_TYPE_PF = 2;
inline constexpr UINT8 QFE_SWITCH_ELEMENT_TYPE_VF = 3;
inline constexpr UINT8 QFE_SWITCH_ELEMENT_TYPE_EMP = 4;
inline constexpr UINT8 QFE_SWITCH_ELEMENT_TYPE_BMC = 6;
inline constexpr UINT8 QFE_SWITCH_ELEMENT_TYPE_PV = 16;
inline constexpr UINT8 QFE_SWITCH_ELEMENT_TYPE_VEB = 17;
inline constexpr UINT8 QFE_SWITCH_ELEMENT_TYPE_PA = 18;
inline constexpr UINT8 QFE_SWITCH_ELEMENT_TYPE_VSI = 19;

// Add, get and update VSI: the request and the completion.
struct qfe_aqc_add_get_update_vsi {
  // The completion reuses these bytes: uplink_seid at offset 0 becomes the VSI's seid, and
  // connection_type at offset 2 becomes part of vsi_number. Request values still needed after the
  // send have to be kept elsewhere.
  UINT16 uplink_seid;
  UINT8 connection_type;
  UINT8 reserved1;
  UINT8 vf_id;
  UINT8 reserved2;
  UINT16 vsi_flags;
  UINT32 addr_high;
  UINT32 addr_low;
};
static_assert(sizeof(qfe_aqc_add_get_update_vsi) == 16);

struct qfe_aqc_add_get_update_vsi_completion {
  // Read from the same descriptor once the command has completed. The buffer address stays at
  // offset 8, but the eight bytes before it no longer hold the request.
  UINT16 seid;
  UINT16 vsi_number;
  UINT16 vsi_used;
  UINT16 vsi_free;
  UINT32 addr_high;
  UINT32 addr_low;
};
static_assert(sizeof(qfe_aqc_add_get_update_vsi_completion) == 16);

// The VSI properties buffer.
struct qfe_aqc_vsi_properties_data {
  // A bit mask over the groups of fields below, which share name prefixes such as sec_ and
  // cas_pv_. Filling in a group is not enough by itself; its bit here has to agree.
  UINT16 valid_sections;
  UINT16 switch_id;
  UINT8 sw_reserved[2];
  UINT8 sec_flags;
  UINT8 sec_reserved;
  UINT16 pvid;
  UINT16 fcoe_pvid;
  UINT8 port_vlan_flags;
  UINT8 pvlan_reserved[3];
  UINT32 ingress_table;
  UINT32 egress_table;
  UINT16 cas_pv_tag;
  UINT8 cas_pv_flags;
  UINT8 cas_pv_reserved;
  UINT16 mapping_flags;
  // Starts at offset 30, right after mapping_flags, and runs to byte 61. The 16-bit arrays are
  // aligned only because the fields before them add up to an even number, which is what the offset
  // asserts below protect.
  UINT16 queue_mapping[16];
  // Eight entries, one for each possible traffic class.
  UINT16 tc_mapping[8];
  UINT8 queueing_opt_flags;
  UINT8 queueing_opt_reserved[3];
  UINT8 up_enable_bits;
  UINT8 sched_reserved;
  UINT32 outer_up_table;
  // Fills bytes 88 to 95 so that qs_handle starts at 96; removing or resizing it would shift the
  // handles and the two indexes after them.
  UINT8 cmd_reserved[8];
  UINT16 qs_handle[8];
  UINT16 stat_counter_idx;
  UINT16 sched_id;
  UINT8 resp_reserved[12];
};
static_assert(sizeof(qfe_aqc_vsi_properties_data) == 128);
static_assert(offsetof(qfe_aqc_vsi_properties_data, queue_mapping) == 30);
static_assert(offsetof(qfe_aqc_vsi_properties_data, tc_mapping) == 62);
static_assert(offsetof(qfe_aqc_vsi_properties_data, outer_up_table) == 84);
static_assert(offsetof(qfe_aqc_vsi_properties_data, qs_handle) == 96);
static_assert(offsetof(qfe_aqc_vsi_properties_data, sched_id) == 114);

// ---- MAC/VLAN filter elements

struct qfe_aqc_add_macvlan_element_data {
  UINT8 mac_addr[6];
  UINT16 vlan_tag;
  // Two bytes wide here but one byte in the remove element, though both start at offset 8. An add
  // element therefore cannot be passed to the remove command unchanged.
  UINT16 flags;
  UINT16 queue_number;
  UINT8 match_method;
  UINT8 reserved1[3];
};
static_assert(sizeof(qfe_aqc_add_macvlan_element_data) == 16);

struct qfe_aqc_remove_macvlan_element_data {
  UINT8 mac_addr[6];
  UINT16 vlan_tag;
  UINT8 flags;
  UINT8 reserved[3];
  // One status for each element, written into the buffer, so a caller learns which entries failed
  // only from the buffer bytes copied back by a send that waits.
  UINT8 error_code;
  UINT8 reply_reserved[3];
};
static_assert(sizeof(qfe_aqc_remove_macvlan_element_data) == 16);

struct qfe_aqc_add_remove_vlan_element_data {
  UINT16 vlan_tag;
  UINT8 vlan_flags;
  UINT8 reserved;
  // As with MAC removal, the outcome is per element, so a list can succeed in part. These elements
  // are 8 bytes, half the size of the MAC/VLAN ones.
  UINT8 result;  // from the firmware
  UINT8 reserved1[3];
};
static_assert(sizeof(qfe_aqc_add_remove_vlan_element_data) == 8);

// ---- Switch, VSI and filter parameter blocks

struct qfe_aqc_switch_resource_alloc {
  // One byte limits the reply to 255 entries, which at 16 bytes each take 4080 bytes of buffer.
  UINT8 num_entries;  // from the firmware
  UINT8 reserved[7];
  UINT32 addr_high;
  UINT32 addr_low;
};
static_assert(sizeof(qfe_aqc_switch_resource_alloc) == 16);

struct qfe_aqc_switch_resource_alloc_element_resp {
  UINT8 resource_type;
  UINT8 reserved1;
  UINT16 guaranteed;
  UINT16 total;
  UINT16 used;
  UINT16 total_unalloced;
  UINT8 reserved2[6];
};
static_assert(sizeof(qfe_aqc_switch_resource_alloc_element_resp) == 16);

struct qfe_aqc_set_port_parameters {
  // The bits combine: 0x0006 asks for padding and double VLAN without saving bad packets.
  UINT16 command_flags;  // bit 0 save bad packets, bit 1 pad short packets, bit 2 double VLAN
  UINT16 bad_frame_vsi;
  UINT16 default_seid;
  UINT8 reserved[10];
};
static_assert(sizeof(qfe_aqc_set_port_parameters) == 16);

struct qfe_aqc_add_remove_statistics {
  UINT16 seid;
  UINT16 vlan;
  UINT16 stat_index;
  UINT8 reserved[10];
};
static_assert(sizeof(qfe_aqc_add_remove_statistics) == 16);

struct qfe_aqc_set_vsi_promiscuous_modes {
  UINT16 promiscuous_flags;
  // Uses the same bits as promiscuous_flags and says which of them count. Valid 0x02 with flags 0
  // turns multicast promiscuous mode off and leaves unicast alone, while a flag without its valid
  // bit has no effect.
  UINT16 valid_flags;
  UINT16 seid;
  UINT8 reserved[10];
};
static_assert(sizeof(qfe_aqc_set_vsi_promiscuous_modes) == 16);
inline constexpr UINT16 QFE_AQC_SET_VSI_PROMISC_UNICAST = 0x01;
inline constexpr UINT16 QFE_AQC_SET_VSI_PROMISC_MULTICAST = 0x02;
inline constexpr UINT16 QFE_AQC_SET_VSI_PROMISC_BROADCAST = 0x04;
inline constexpr UINT16 QFE_AQC_SET_VSI_DEFAULT = 0x08;

struct qfe_aqc_add_veb {
  UINT16 uplink_seid;
  UINT16 downlink_seid;
  UINT16 veb_flags;  // bit 0 floating, bit 1 default port, bit 2 data port
  UINT8 enable_tcs;
  UINT8 reserved[9];
};
static_assert(sizeof(qfe_aqc_add_veb) == 16);

struct qfe_aqc_add_veb_completion {
  UINT8 reserved[6];
  // Follows six reserved bytes, which puts veb_seid at offset 8. The completion of the get command
  // below has its seid at offset 0, so the two layouts cannot stand in for each other.
  UINT16 switch_seid;
  UINT16 veb_seid;
  UINT16 statistic_index;
  UINT16 vebs_used;
  UINT16 vebs_free;
};
static_assert(sizeof(qfe_aqc_add_veb_completion) == 16);

struct qfe_aqc_get_veb_parameters_completion {
  UINT16 seid;
  UINT16 switch_id;
  UINT16 veb_flags;
  // At offset 6 here but at offset 10 in the add completion; the used and free counts move as
  // well.
  UINT16 statistic_index;
  UINT16 vebs_used;
  UINT16 vebs_free;
  UINT8 reserved[4];
};
static_assert(sizeof(qfe_aqc_get_veb_parameters_completion) == 16);

struct qfe_aqc_add_update_pv {
  UINT16 command_flags;
  UINT16 uplink_seid;
  UINT16 connected_seid;
  UINT8 reserved[10];
};
static_assert(sizeof(qfe_aqc_add_update_pv) == 16);

struct qfe_aqc_add_update_pv_completion {
  // Replaces command_flags at offset 0, so the request's flags are gone once the new SEID has been
  // written.
  UINT16 pv_seid;
  UINT8 reserved[14];
};
static_assert(sizeof(qfe_aqc_add_update_pv_completion) == 16);

// MAC/VLAN and VLAN lists: seid[0] the VSI with bit 15 set.
struct qfe_aqc_macvlan {
  // The number of elements in the buffer, which also has to agree with the byte size of the send.
  // That size is a UINT16: 4095 MAC/VLAN elements take 65520 bytes, while 4096 would wrap to 0.
  // The send also rejects sizes above asq_buf_size, so long lists are split.
  UINT16 num_addresses;
  // SEID 0x0186 is stored as 0x8186. The other two entries are left without bit 15 when only one
  // VSI is addressed.
  UINT16 seid[3];
  UINT32 addr_high;
  UINT32 addr_low;
};
static_assert(sizeof(qfe_aqc_macvlan) == 16);
inline constexpr UINT16 QFE_AQC_MACVLAN_SEID_VALID = 0x8000;

struct qfe_aqc_add_tag {
  UINT16 flags;  // bit 0: direct to queue
  UINT16 seid;
  UINT16 tag;
  // Matters only when bit 0 of flags asks for direct-to-queue delivery.
  UINT16 queue_number;
  UINT8 reserved[8];
};
static_assert(sizeof(qfe_aqc_add_tag) == 16);

struct qfe_aqc_remove_tag {
  UINT16 seid;
  UINT16 tag;
  UINT8 reserved[12];
};
static_assert(sizeof(qfe_aqc_remove_tag) == 16);

struct qfe_aqc_update_tag {
  UINT16 seid;
  // Both the old and the new tag are named, so a tag is changed with one command instead of a
  // remove followed by an add.
  UINT16 old_tag;
  UINT16 new_tag;
  UINT8 reserved[10];
};
static_assert(sizeof(qfe_aqc_update_tag) == 16);

// The completion of the three tag commands.
struct qfe_aqc_add_remove_tag_completion {
  UINT8 reserved[12];
  UINT16 tags_used;
  UINT16 tags_free;
};
static_assert(sizeof(qfe_aqc_add_remove_tag_completion) == 16);

struct qfe_aqc_add_remove_mcast_etag {
  UINT16 pv_seid;
  UINT16 etag;
  // Counts the tags in the buffer and is limited to 255 by its width. In the completion this byte
  // belongs to mcast_etags_used.
  UINT8 num_unicast_etags;
  UINT8 reserved[3];
  UINT32 addr_high;
  UINT32 addr_low;
};
static_assert(sizeof(qfe_aqc_add_remove_mcast_etag) == 16);

struct qfe_aqc_add_remove_mcast_etag_completion {
  UINT8 reserved[4];
  UINT16 mcast_etags_used;
  UINT16 mcast_etags_free;
  UINT32 addr_high;
  UINT32 addr_low;
};
static_assert(sizeof(qfe_aqc_add_remove_mcast_etag_completion) == 16);

struct qfe_aqc_add_remove_control_packet_filter {
  UINT8 mac[6];
  UINT16 etype;
  UINT16 flags;
  UINT16 seid;
  UINT16 queue;
  UINT8 reserved[2];
};
static_assert(sizeof(qfe_aqc_add_remove_control_packet_filter) == 16);

struct qfe_aqc_add_remove_control_packet_filter_completion {
  UINT16 mac_etype_used;
  UINT16 etype_used;
  UINT16 mac_etype_free;
  UINT16 etype_free;
  UINT8 reserved[8];
};
static_assert(sizeof(qfe_aqc_add_remove_control_packet_filter_completion) == 16);

// The four counters without the reserved tail, for handing to callers. It is only 8 bytes, so it
// cannot be used with qfe_aq_get_params; the values are taken from the completion above, whose
// first fields have the same order.
struct qfe_control_filter_stats {
  UINT16 mac_etype_used;
  UINT16 etype_used;
  UINT16 mac_etype_free;
  UINT16 etype_free;
};

struct qfe_aqc_add_remove_cloud_filters {
  UINT8 num_filters;
  UINT8 reserved;
  UINT16 seid;
  UINT8 reserved2[4];
  UINT32 addr_high;
  UINT32 addr_low;
};
static_assert(sizeof(qfe_aqc_add_remove_cloud_filters) == 16);

struct qfe_aqc_add_remove_cloud_filters_element_data {
  UINT8 outer_mac[6];
  UINT8 inner_mac[6];
  UINT16 inner_vlan;
  // Kept as bytes because it starts at offset 14, where a 32-bit or wider field would force
  // padding and move flags away from offset 30.
  UINT8 ip[16];  // IPv4 or IPv6
  UINT16 flags;
  UINT32 key_low;
  UINT32 key_high;
  UINT16 queue_number;
  UINT8 reserved[14];
  // Written for each filter, so a batch can be accepted in part. At 64 bytes an element, eight
  // filters fill 512 bytes and a ninth needs the large-buffer flag.
  UINT8 allocation_result;  // from the firmware
  UINT8 reserved2[7];
};
static_assert(sizeof(qfe_aqc_add_remove_cloud_filters_element_data) == 64);
static_assert(offsetof(qfe_aqc_add_remove_cloud_filters_element_data, flags) == 30);
static_assert(offsetof(qfe_aqc_add_remove_cloud_filters_element_data, allocation_result) == 56);

// ---- Bandwidth and the transmit scheduler

struct qfe_aqc_configure_vsi_bw_limit {
  UINT16 seid;
  UINT8 reserved[2];
  // At offset 4, after two reserved bytes; the same block serves VSIs and switching components,
  // told apart by the opcode.
  UINT16 credit;
  UINT8 reserved1[2];
  UINT8 max_credit;  // max_bw for a switching component
  UINT8 reserved2[7];
};
static_assert(sizeof(qfe_aqc_configure_vsi_bw_limit) == 16);

// Generic block for scheduler commands that use a buffer: the descriptor carries only the SEID and
// the address, and the per-class values go in one of the structs below.
struct qfe_aqc_tx_sched_ind {
  UINT16 vsi_seid;
  UINT8 reserved[6];
  UINT32 addr_high;
  UINT32 addr_low;
};
static_assert(sizeof(qfe_aqc_tx_sched_ind) == 16);

struct qfe_aqc_configure_vsi_tc_bw_data {
  // Bit n stands for entry n of the eight-element arrays: 0x05 selects classes 0 and 2. The same
  // rule applies to the other tc_valid_bits fields below.
  UINT8 tc_valid_bits;
  UINT8 reserved[3];
  UINT8 tc_bw_credits[8];
  UINT8 reserved1[4];
  UINT16 qs_handles[8];
};
static_assert(sizeof(qfe_aqc_configure_vsi_tc_bw_data) == 32);

// The VSI ETS/SLA limit and the switching component's ETS limit.
struct qfe_aqc_configure_vsi_ets_sla_bw_data {
  UINT8 tc_valid_bits;
  UINT8 reserved[15];
  // Sixteen bits for each class, whereas the relative shares in the struct above have eight, so
  // the arrays cannot be copied with one memcpy.
  UINT16 tc_bw_credits[8];
  UINT16 tc_bw_max;
  UINT8 reserved1[30];
};
static_assert(sizeof(qfe_aqc_configure_vsi_ets_sla_bw_data) == 64);
using qfe_aqc_configure_switching_comp_ets_bw_limit_data = qfe_aqc_configure_vsi_ets_sla_bw_data;

struct qfe_aqc_configure_switching_comp_bw_config_data {
  UINT8 tc_valid_bits;
  UINT8 reserved[2];
  // Sits at offset 3 with the shares right behind it. The first 12 bytes match
  // qfe_aqc_query_switching_comp_bw_config_resp, so a queried setting can be carried into this
  // request field by field.
  UINT8 absolute_credits;
  UINT8 tc_bw_share_credits[8];
  UINT8 reserved1[20];
};
static_assert(sizeof(qfe_aqc_configure_switching_comp_bw_config_data) == 32);

struct qfe_aqc_query_vsi_bw_config_resp {
  UINT8 tc_valid_bits;
  UINT8 reserved[15];
  UINT16 qs_handles[8];
  UINT8 reserved1[4];
  UINT16 port_bw_limit;
  UINT8 reserved2[2];
  UINT8 max_bw;
  UINT8 reserved3[23];
};
static_assert(sizeof(qfe_aqc_query_vsi_bw_config_resp) == 64);
static_assert(offsetof(qfe_aqc_query_vsi_bw_config_resp, port_bw_limit) == 36);
static_assert(offsetof(qfe_aqc_query_vsi_bw_config_resp, max_bw) == 40);

struct qfe_aqc_query_vsi_ets_sla_config_resp {
  UINT8 tc_valid_bits;
  UINT8 reserved[3];
  UINT8 share_credits[8];
  UINT16 credits[8];
  UINT16 tc_bw_max;
  UINT8 reserved1[2];
};
static_assert(sizeof(qfe_aqc_query_vsi_ets_sla_config_resp) == 32);

struct qfe_aqc_query_switching_comp_ets_config_resp {
  UINT8 tc_valid_bits;
  UINT8 reserved[35];
  // At offset 36 with the maximum at 40, the same places as in the VSI bandwidth response,
  // although the bytes before them differ.
  UINT16 port_bw_limit;
  UINT8 reserved1[2];
  UINT8 tc_bw_max;
  UINT8 reserved2[23];
};
static_assert(sizeof(qfe_aqc_query_switching_comp_ets_config_resp) == 64);

struct qfe_aqc_query_port_ets_config_resp {
  UINT8 reserved[4];
  // At offset 4 here, unlike the other scheduler buffers, which have it at offset 0; reading byte
  // 0 would return a reserved value.
  UINT8 tc_valid_bits;
  UINT8 reserved1;
  UINT8 tc_strict_priority_bits;
  UINT8 reserved2;
  UINT8 tc_bw_share_credits[8];
  UINT16 tc_bw_limits[8];
  UINT16 tc_bw_max;
  UINT8 reserved3[34];
};
static_assert(sizeof(qfe_aqc_query_port_ets_config_resp) == 68);
static_assert(offsetof(qfe_aqc_query_port_ets_config_resp, tc_bw_max) == 32);

struct qfe_aqc_query_switching_comp_bw_config_resp {
  UINT8 tc_valid_bits;
  UINT8 reserved[2];
  UINT8 absolute_credits_enable;
  UINT8 tc_bw_share_credits[8];
  UINT16 tc_bw_limits[8];
  UINT16 tc_bw_max;
  UINT8 reserved1[2];
};
static_assert(sizeof(qfe_aqc_query_switching_comp_bw_config_resp) == 32);

// ---- DCB and LLDP

struct qfe_aqc_pfc_ignore {
  // One bit for each traffic class, so 0x08 names class 3.
  UINT8 tc_bitmap;
  UINT8 command_flags;  // 0x80: request
  UINT8 reserved[14];
};
static_assert(sizeof(qfe_aqc_pfc_ignore) == 16);
inline constexpr UINT8 QFE_AQC_PFC_IGNORE_REQUEST = 0x80;

struct qfe_aqc_lldp_get_mib {
  // Two 2-bit values in one byte: MIB type 1 with bridge type 2 is 1 | (2 << 2) = 0x09. The upper
  // four bits stay clear.
  UINT8 type;  // bits 0-1 MIB type, bits 2-3 bridge type
  UINT8 reserved1;
  UINT16 local_len;
  UINT16 remote_len;
  UINT8 reserved2[2];
  UINT32 addr_high;
  UINT32 addr_low;
};
static_assert(sizeof(qfe_aqc_lldp_get_mib) == 16);

struct qfe_aqc_lldp_update_mib {
  // The sense is inverted: a cleared block leaves the MIB-change events on, and setting bit 0
  // stops them.
  UINT8 command;  // bit 0: no MIB-change events
  UINT8 reserved[15];
};
static_assert(sizeof(qfe_aqc_lldp_update_mib) == 16);

struct qfe_aqc_lldp_add_tlv {
  UINT8 type;
  UINT8 reserved1;
  UINT16 len;
  UINT8 reserved2[4];
  UINT32 addr_high;
  UINT32 addr_low;
};
static_assert(sizeof(qfe_aqc_lldp_add_tlv) == 16);

struct qfe_aqc_lldp_update_tlv {
  UINT8 type;
  UINT8 reserved;
  UINT16 old_len;
  // The old and new TLV share one buffer, and this is where the new one begins. With old_len 10,
  // new_offset 16 and new_len 12 the buffer has to hold at least 28 bytes, and new_offset must not
  // be below old_len or the two would overlap.
  UINT16 new_offset;
  UINT16 new_len;
  UINT32 addr_high;
  UINT32 addr_low;
};
static_assert(sizeof(qfe_aqc_lldp_update_tlv) == 16);

// Stop and start share this block; the opcode, not the command byte, tells them apart.
struct qfe_aqc_lldp_stop_start {
  UINT8 command;
  UINT8 reserved[15];
};
static_assert(sizeof(qfe_aqc_lldp_stop_start) == 16);

// ---- Messages to a virtual function

struct qfe_aqc_pf_vf_message {
  // Names only the destination. The message body goes in the attached buffer, with its length in
  // the descriptor's datalen.
  UINT32 id;  // the VF
  UINT8 reserved[4];
  UINT32 addr_high;
  UINT32 addr_low;
};
static_assert(sizeof(qfe_aqc_pf_vf_message) == 16);
