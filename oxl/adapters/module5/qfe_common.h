// Admin-queue commands of the device as a whole (version, resource
// ownership, capability discovery, NVM, PHY and link, ALT RAM, debug
// registers and dumps), the switch-configuration and VSI-parameter queries
// the bring-up makes, and the register-level helpers of the same source
// (hardware configuration, filter control, the multi-function ALT RAM
// set-up, LED pins, MAC checks, link state).
//
// Unless a line says otherwise each builder starts from the default
// descriptor, sends through qfe_asq_send_command and returns what it
// returns; outputs are written only when the send succeeds. A NULL pointer
// that the builder needs gives QFE_ERR_PARAM without sending.
#pragma once

#include "oxl/adapters/module5/qfe_adminq_cmd.h"
#include "oxl/adapters/module5/qfe_type.h"

// Hash-filter sizes (1K to 1M) and context sizes (512 to 256K), each as
// the exponent over the smallest.
enum qfe_hash_filter_size : UINT32 {
  QFE_HASH_FILTER_SIZE_1K = 0,
  QFE_HASH_FILTER_SIZE_2K = 1,
  QFE_HASH_FILTER_SIZE_4K = 2,
  QFE_HASH_FILTER_SIZE_8K = 3,
  QFE_HASH_FILTER_SIZE_16K = 4,
  QFE_HASH_FILTER_SIZE_32K = 5,
  QFE_HASH_FILTER_SIZE_64K = 6,
  QFE_HASH_FILTER_SIZE_128K = 7,
  QFE_HASH_FILTER_SIZE_256K = 8,
  QFE_HASH_FILTER_SIZE_512K = 9,
  QFE_HASH_FILTER_SIZE_1M = 10,
};

enum qfe_dma_cntx_size : UINT32 {
  QFE_DMA_CNTX_SIZE_512 = 0,
  QFE_DMA_CNTX_SIZE_1K = 1,
  QFE_DMA_CNTX_SIZE_2K = 2,
  QFE_DMA_CNTX_SIZE_4K = 3,
  QFE_DMA_CNTX_SIZE_8K = 4,
  QFE_DMA_CNTX_SIZE_16K = 5,
  QFE_DMA_CNTX_SIZE_32K = 6,
  QFE_DMA_CNTX_SIZE_64K = 7,
  QFE_DMA_CNTX_SIZE_128K = 8,
  QFE_DMA_CNTX_SIZE_256K = 9,
};

enum qfe_hash_lut_size : UINT32 {
  QFE_HASH_LUT_SIZE_128 = 0,
  QFE_HASH_LUT_SIZE_512 = 1,
};

struct qfe_filter_control_settings {
  qfe_hash_filter_size pe_filt_num;
  qfe_dma_cntx_size pe_cntx_num;
  qfe_hash_filter_size fcoe_filt_num;
  qfe_dma_cntx_size fcoe_cntx_num;
  qfe_hash_lut_size hash_lut_size;
  bool enable_fdir;
  bool enable_ethtype;
  bool enable_macvlan;
};

struct qfe_vsi_context {
  UINT16 seid;
  UINT16 uplink_seid;
  UINT16 vsi_number;
  UINT16 vsis_allocated;
  UINT16 vsis_unallocated;
  UINT16 flags;
  UINT8 pf_num;
  UINT8 vf_num;
  UINT8 connection_type;
  qfe_aqc_vsi_properties_data info;
};

struct qfe_driver_version {
  UINT8 major_version;
  UINT8 minor_version;
  UINT8 build_version;
  UINT8 subbuild_version;
};

// Registers of the helpers.
inline constexpr UINT32 QFE_GLLAN_RCTL_0 = 0x12A500;
inline constexpr UINT32 QFE_PFQF_CTL_0 = 0x1C0AC0;
inline constexpr UINT32 QFE_PFQF_CTL_0_HASHLUTSIZE = 1u << 16;
inline constexpr UINT32 QFE_PFLAN_QALLOC = 0x1C0400;
inline constexpr UINT32 QFE_PRTGEN_CNF = 0x1C0480;
inline constexpr UINT32 QFE_GLNVM_GENS = 0xB6100;
inline constexpr UINT32 QFE_GLNVM_FLA = 0xB6108;
inline constexpr UINT32 QFE_GLNVM_ULD = 0xB6008;
inline constexpr UINT32 QFE_GLGEN_RTRIG = 0xB8190;
inline constexpr UINT32 QFE_GLGEN_RSTAT = 0xB8188;
inline constexpr UINT32 QFE_GLGEN_RSTCTL = 0xB8180;
inline constexpr UINT32 QFE_GLGEN_VFLRSTAT = 0xB81A0;
inline constexpr UINT32 QFE_PFGEN_CTRL = 0x92400;
inline constexpr UINT32 QFE_GLGEN_GPIO_CTL = 0x88100;
inline constexpr UINT32 QFE_PRTDCB_GENC = 0x1C0AB4;
inline constexpr UINT32 QFE_GLGEN_MFP_CTL = 0xBE4C0;

// ---- Device commands

qfe_status_code qfe_aq_get_firmware_version(qfe_hw* hw, UINT16* fw_major_version, UINT16* fw_minor_version,
                                            UINT16* api_major_version, UINT16* api_minor_version,
                                            qfe_asq_cmd_details* cmd_details);
qfe_status_code qfe_aq_send_driver_version(qfe_hw* hw, qfe_driver_version* version, qfe_asq_cmd_details* details);
// *timeout (ms) is written on success and when the firmware answered EBUSY.
qfe_status_code qfe_aq_request_resource(qfe_hw* hw, UINT16 resource, UINT16 access, UINT8 number, UINT64* timeout,
                                        qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_release_resource(qfe_hw* hw, UINT16 resource, UINT8 number, qfe_asq_cmd_details* details);
// List 0x000A (function) or 0x000B (device); *data_size is the firmware's
// datalen whatever the result; on success the elements are parsed into
// func_caps or dev_caps (no more than the returned length and the buffer hold).
qfe_status_code qfe_aq_discover_capabilities(qfe_hw* hw, void* buff, UINT16 buff_size, UINT16* data_size,
                                             UINT16 list_type_opc, qfe_asq_cmd_details* cmd_details);
// NVM offsets above 0xFFFFFF give QFE_ERR_PARAM.
qfe_status_code qfe_aq_read_nvm(qfe_hw* hw, UINT8 module, UINT32 offset, UINT16 length, void* data, bool last,
                                qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_erase_nvm(qfe_hw* hw, UINT8 module, UINT32 offset, UINT16 length, bool last,
                                 qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_update_nvm(qfe_hw* hw, UINT8 module, UINT32 offset, UINT16 length, void* data, bool last,
                                  qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_alternate_write(qfe_hw* hw, UINT32 reg_addr0, UINT32 reg_val0, UINT32 reg_addr1,
                                       UINT32 reg_val1);
qfe_status_code qfe_aq_alternate_write_indirect(qfe_hw* hw, UINT32 addr, UINT32 dwords, void* buffer);
// reg_val1 is written when given and reg_addr1 is not 0xFFFFFFFF.
qfe_status_code qfe_aq_alternate_read(qfe_hw* hw, UINT32 reg_addr0, UINT32* reg_val0, UINT32 reg_addr1,
                                      UINT32* reg_val1);
qfe_status_code qfe_aq_alternate_read_indirect(qfe_hw* hw, UINT32 addr, UINT32 dwords, void* buffer);
qfe_status_code qfe_aq_alternate_write_done(qfe_hw* hw);
qfe_status_code qfe_aq_get_phy_capabilities(qfe_hw* hw, qfe_aq_get_phy_abilities_resp* abilities,
                                            qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_set_phy_config(qfe_hw* hw, qfe_aqc_set_phy_config* config, qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_set_mac_config(qfe_hw* hw, UINT16 max_frame_size, bool crc_en, UINT16 pacing,
                                      qfe_asq_cmd_details* cmd_details);
qfe_status_code qfe_aq_set_link_restart_an(qfe_hw* hw, qfe_asq_cmd_details* details);
// On success phy.link_info is refreshed (the previous kept in link_info_old),
// copied to *link when given, and phy.get_link_info cleared.
qfe_status_code qfe_aq_get_link_info(qfe_hw* hw, bool enable_lse, qfe_link_status* link,
                                     qfe_asq_cmd_details* cmd_details);
qfe_status_code qfe_aq_set_phy_int_mask(qfe_hw* hw, UINT16 mask, qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_get_local_advt_reg(qfe_hw* hw, UINT64* value, qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_set_local_advt_reg(qfe_hw* hw, UINT64 value, qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_get_partner_advt(qfe_hw* hw, UINT64* value, qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_set_lb_modes(qfe_hw* hw, UINT16 modes, qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_set_phy_reset(qfe_hw* hw, qfe_asq_cmd_details* details);
// Read mode copies the address whatever the result.
qfe_status_code qfe_aq_manage_laa(qfe_hw* hw, bool write, UINT8* mac, qfe_asq_cmd_details* details);
qfe_status_code qfe_get_mac_addr(qfe_hw* hw, UINT8* mac);
// Both outputs are written whatever the result.
qfe_status_code qfe_aq_get_hmc_resource_profile(qfe_hw* hw, qfe_aq_hmc_profile* profile,
                                                UINT8* pe_vf_enabled_count, qfe_asq_cmd_details* cmd_details);
qfe_status_code qfe_aq_set_hmc_resource_profile(qfe_hw* hw, qfe_aq_hmc_profile profile, UINT8 pe_vf_enabled_count,
                                                qfe_asq_cmd_details* cmd_details);
qfe_status_code qfe_aq_debug_read_register(qfe_hw* hw, UINT32 address, UINT64* value,
                                           qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_debug_write_register(qfe_hw* hw, UINT32 address, UINT64 value,
                                            qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_debug_read_register_sg(qfe_hw* hw, qfe_aqc_debug_reg_sg_element_data* elements,
                                              UINT32 count, qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_debug_write_register_sg(qfe_hw* hw, qfe_aqc_debug_reg_sg_element_data* elements,
                                               UINT32 count, qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_debug_modify_register(qfe_hw* hw, UINT32 reg_addr, UINT32 clear_mask, UINT32 set_mask,
                                             UINT32* reg_val, qfe_asq_cmd_details* cmd_details);
qfe_status_code qfe_aq_debug_dump(qfe_hw* hw, UINT8 cluster_id, UINT8 table_id, UINT32 start_index,
                                  UINT16 buff_size, void* buff, UINT16* ret_buff_size, UINT8* ret_next_table,
                                  UINT32* ret_next_index, qfe_asq_cmd_details* cmd_details);

// ---- Switch configuration and VSI parameters

// The configuration from the start (seid 0) into `buffer` of `size` bytes.
qfe_status_code qfe_aq_get_switch_config(qfe_hw* hw, void* buffer, UINT16 size, qfe_asq_cmd_details* details);
// The same, with the firmware's returned length in *returned (0 on failure).
qfe_status_code qfe_aq_get_switch_config_len(qfe_hw* hw, void* buffer, UINT16 size, UINT16* returned,
                                             qfe_asq_cmd_details* details);
// The VSI named by ctx->seid: its properties into ctx->info and the
// completion's ids into ctx.
qfe_status_code qfe_aq_get_vsi_params(qfe_hw* hw, qfe_vsi_context* ctx, qfe_asq_cmd_details* details);

// ---- Switch, VSI, filter, bandwidth, DCB and LLDP commands
//
// A zero SEID where the command needs one, a NULL list or buffer, or a
// count of 0 gives QFE_ERR_PARAM without sending; outputs are written when
// given and the send succeeded.

qfe_status_code qfe_aq_add_statistics(qfe_hw* hw, UINT16 seid, UINT16 vlan_id, UINT16* stat_index,
                                      qfe_asq_cmd_details* cmd_details);
qfe_status_code qfe_aq_remove_statistics(qfe_hw* hw, UINT16 seid, UINT16 vlan_id, UINT16 stat_index,
                                         qfe_asq_cmd_details* cmd_details);
qfe_status_code qfe_aq_set_port_parameters(qfe_hw* hw, UINT16 bad_frame_vsi, bool save_bad_pac, bool pad_short_pac,
                                           bool double_vlan, qfe_asq_cmd_details* cmd_details);
// `count` 16-byte elements into `buf`; *num_entries the firmware's count.
qfe_status_code qfe_aq_get_switch_resource_alloc(qfe_hw* hw, UINT8* num_entries,
                                                 qfe_aqc_switch_resource_alloc_element_resp* buf, UINT16 count,
                                                 qfe_asq_cmd_details* cmd_details);
qfe_status_code qfe_aq_add_vsi(qfe_hw* hw, qfe_vsi_context* ctx, qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_update_vsi_params(qfe_hw* hw, qfe_vsi_context* ctx, qfe_asq_cmd_details* details);
// The three share one opcode and differ in the flag and valid-flag words.
qfe_status_code qfe_aq_set_vsi_promiscuous(qfe_hw* hw, UINT16 seid, bool promisc, bool allMulti,
                                           qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_set_vsi_broadcast(qfe_hw* hw, UINT16 seid, bool set, qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_set_default_vsi(qfe_hw* hw, UINT16 seid, qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_add_pvirt(qfe_hw* hw, UINT16 flags, UINT16 mac_seid, UINT16 vsi_seid, UINT16* ret_seid);
// The uplink and downlink both zero (a floating VEB) or both given.
qfe_status_code qfe_aq_add_veb(qfe_hw* hw, UINT16 uplink_seid, UINT16 downlink_seid, UINT8 enabled_tc,
                               bool default_port, UINT16* veb_seid, qfe_asq_cmd_details* cmd_details);
qfe_status_code qfe_aq_get_veb_parameters(qfe_hw* hw, UINT16 veb_seid, UINT16* switch_id, bool* floating,
                                          UINT16* statistic_index, UINT16* vebs_used, UINT16* vebs_free,
                                          qfe_asq_cmd_details* cmd_details);
qfe_status_code qfe_aq_delete_element(qfe_hw* hw, UINT16 seid, qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_add_macvlan(qfe_hw* hw, UINT16 seid, qfe_aqc_add_macvlan_element_data* elements,
                                   UINT16 count, qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_remove_macvlan(qfe_hw* hw, UINT16 seid, qfe_aqc_remove_macvlan_element_data* elements,
                                      UINT16 count, qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_add_vlan(qfe_hw* hw, UINT16 seid, qfe_aqc_add_remove_vlan_element_data* elements, UINT8 count,
                                qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_remove_vlan(qfe_hw* hw, UINT16 seid, qfe_aqc_add_remove_vlan_element_data* elements,
                                   UINT8 count, qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_add_tag(qfe_hw* hw, bool direct_to_queue, UINT16 vsi_seid, UINT16 tag, UINT16 queue_num,
                               UINT16* tags_used, UINT16* tags_free, qfe_asq_cmd_details* cmd_details);
qfe_status_code qfe_aq_remove_tag(qfe_hw* hw, UINT16 seid, UINT16 tag, UINT16* tags_used, UINT16* tags_free,
                                  qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_update_tag(qfe_hw* hw, UINT16 vsi_seid, UINT16 old_tag, UINT16 new_tag, UINT16* tags_used,
                                  UINT16* tags_free, qfe_asq_cmd_details* cmd_details);
qfe_status_code qfe_aq_add_mcast_etag(qfe_hw* hw, UINT16 pv_seid, UINT16 etag, UINT8 num_tags_in_buf, void* buf,
                                      UINT16* tags_used, UINT16* tags_free, qfe_asq_cmd_details* cmd_details);
qfe_status_code qfe_aq_remove_mcast_etag(qfe_hw* hw, UINT16 pv_seid, UINT16 etag, UINT16* tags_used,
                                         UINT16* tags_free, qfe_asq_cmd_details* cmd_details);
// Add (with the queue) or remove; the mac is copied when given.
qfe_status_code qfe_aq_add_rem_control_packet_filter(qfe_hw* hw, UINT8* mac_addr, UINT16 ethtype, UINT16 flags,
                                                     UINT16 vsi_seid, UINT16 queue, bool is_add,
                                                     qfe_control_filter_stats* stats,
                                                     qfe_asq_cmd_details* cmd_details);
// `count` 64-byte filter elements, the buffer read by the firmware.
qfe_status_code qfe_aq_add_cloud_filters(qfe_hw* hw, UINT16 seid, qfe_aqc_add_remove_cloud_filters_element_data* filters,
                                         UINT8 count);
qfe_status_code qfe_aq_remove_cloud_filters(qfe_hw* hw, UINT16 seid,
                                            qfe_aqc_add_remove_cloud_filters_element_data* filters, UINT8 count);
qfe_status_code qfe_aq_config_vsi_bw_limit(qfe_hw* hw, UINT16 seid, UINT16 credit, UINT8 max_credit,
                                           qfe_asq_cmd_details* cmd_details);
qfe_status_code qfe_aq_config_switch_comp_bw_limit(qfe_hw* hw, UINT16 seid, UINT16 credit, UINT8 max_bw,
                                                   qfe_asq_cmd_details* cmd_details);
qfe_status_code qfe_aq_suspend_port_tx(qfe_hw* hw, UINT16 seid, qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_resume_port_tx(qfe_hw* hw, qfe_asq_cmd_details* details);
// A scheduler command of opcodes 0x0406 to 0x041A: a query's buffer is
// filled by the firmware, a configuration's read by it; any other opcode
// (also one inside the range) gives QFE_ERR_PARAM.
qfe_status_code qfe_aq_tx_sched_cmd(qfe_hw* hw, UINT16 seid, void* buffer, UINT16 size, UINT16 opcode,
                                    qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_config_vsi_ets_sla_bw_limit(qfe_hw* hw, UINT16 seid,
                                                   qfe_aqc_configure_vsi_ets_sla_bw_data* data,
                                                   qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_config_vsi_tc_bw(qfe_hw* hw, UINT16 seid, qfe_aqc_configure_vsi_tc_bw_data* data,
                                        qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_query_vsi_bw_config(qfe_hw* hw, UINT16 seid, qfe_aqc_query_vsi_bw_config_resp* data,
                                           qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_query_vsi_ets_sla_config(qfe_hw* hw, UINT16 seid, qfe_aqc_query_vsi_ets_sla_config_resp* data,
                                                qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_config_switch_comp_ets_bw_limit(qfe_hw* hw, UINT16 seid,
                                                       qfe_aqc_configure_switching_comp_ets_bw_limit_data* data,
                                                       qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_config_switch_comp_bw_config(qfe_hw* hw, UINT16 seid,
                                                    qfe_aqc_configure_switching_comp_bw_config_data* data,
                                                    qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_query_switch_comp_ets_config(qfe_hw* hw, UINT16 seid,
                                                    qfe_aqc_query_switching_comp_ets_config_resp* data,
                                                    qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_query_port_ets_config(qfe_hw* hw, UINT16 seid, qfe_aqc_query_port_ets_config_resp* data,
                                             qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_query_switch_comp_bw_config(qfe_hw* hw, UINT16 seid,
                                                   qfe_aqc_query_switching_comp_bw_config_resp* data,
                                                   qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_dcb_ignore_pfc(qfe_hw* hw, UINT8 tcmap, bool request, UINT8* tcmap_ret,
                                      qfe_asq_cmd_details* cmd_details);
qfe_status_code qfe_aq_dcb_updated(qfe_hw* hw, qfe_asq_cmd_details* details);
qfe_status_code qfe_aq_get_lldp_mib(qfe_hw* hw, UINT8 bridge_type, UINT8 mib_type, void* buff, UINT16 buff_size,
                                    UINT16* local_len, UINT16* remote_len, qfe_asq_cmd_details* cmd_details);
qfe_status_code qfe_aq_cfg_lldp_mib_change_event(qfe_hw* hw, bool enable, qfe_asq_cmd_details* details);
// *mib_len the length the firmware returns.
qfe_status_code qfe_aq_add_lldp_tlv(qfe_hw* hw, UINT8 bridge_type, void* buff, UINT16 buff_size, UINT16 tlv_len,
                                    UINT16* mib_len, qfe_asq_cmd_details* cmd_details);
qfe_status_code qfe_aq_update_lldp_tlv(qfe_hw* hw, UINT8 bridge_type, void* buff, UINT16 buff_size, UINT16 old_len,
                                       UINT16 new_len, UINT16 offset, UINT16* mib_len,
                                       qfe_asq_cmd_details* cmd_details);
qfe_status_code qfe_aq_delete_lldp_tlv(qfe_hw* hw, UINT8 bridge_type, void* buff, UINT16 buff_size, UINT16 tlv_len,
                                       UINT16* mib_len, qfe_asq_cmd_details* cmd_details);
qfe_status_code qfe_aq_stop_lldp(qfe_hw* hw, bool shutdown_agent, qfe_asq_cmd_details* cmd_details);
qfe_status_code qfe_aq_start_lldp(qfe_hw* hw, qfe_asq_cmd_details* details);
// The VF opcode in cookie_high, its return value in cookie_low.
qfe_status_code qfe_aq_send_msg_to_vf(qfe_hw* hw, UINT16 vfid, UINT32 v_opcode, UINT32 v_retval, UINT8* msg,
                                      UINT16 msglen, qfe_asq_cmd_details* cmd_details);

// ---- Register-level helpers

// The port's function mapping and NVM autoload check: QFE_ERR_NVM when the
// autoload did not complete.
qfe_status_code qfe_configure_hw(qfe_hw* hw);
// QFE_ERR_PARAM for NULL or sizes out of range; QFE_ERR_INVALID_SIZE when the
// hardware's filter and context space is too small.
qfe_status_code qfe_set_filter_control(qfe_hw* hw, qfe_filter_control_settings* settings);
qfe_status_code qfe_validate_filter_settings(qfe_hw* hw, qfe_filter_control_settings* settings);
// PF 0 in Flex10 mode only: outer-VLAN priorities per PF through ALT RAM,
// then a core reset and the admin queue restarted.
qfe_status_code qfe_init_mfp_altram(qfe_hw* hw, UINT32 mode);
qfe_status_code qfe_configure_alternate_structure(qfe_hw* hw, UINT32 pf_count);
// 0 (the mode of the first pin the port owns is not reported).
UINT32 qfe_led_get(qfe_hw* hw);
qfe_status_code qfe_led_set(qfe_hw* hw, UINT32 mode);
qfe_status_code qfe_validate_mac_addr(const UINT8* mac);
void qfe_internally_validate_ptype_table();
bool qfe_get_link_status(qfe_hw* hw);
qfe_aq_link_speed qfe_get_link_speed(qfe_hw* hw);
qfe_media_type qfe_get_media_type(qfe_hw* hw);
// `cap_count` elements of `buff` into dev_caps (0x000B) or func_caps.
void qfe_parse_discover_capabilities(qfe_hw* hw, const void* buff, UINT32 cap_count, UINT16 list_type_opc);
