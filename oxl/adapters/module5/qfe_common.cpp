/*
 * Builds admin queue commands for the network controller, sends them and unpacks the answers, with
 * a few helpers that work on registers directly. A typical command fills a zeroed parameter block,
 * copies it into a default descriptor, attaches a buffer if it has one and goes out through one
 * function, send. The answer comes back in the same descriptor, so results are read from it after
 * sending. Shared state lives in qfe_hw: cached link information with its refresh flag, parsed
 * capabilities and the queue's last status. Capabilities must be discovered before the LED helpers
 * can find their pins.
 */
#include "oxl/adapters/module5/qfe_common.h"

#include <algorithm>
#include <cstring>

#include "oxl/adapters/module5/qfe_lan_hmc.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/os/oxl_debug.h"

namespace {

// A default descriptor carrying the parameter block.
template <typename Block>
qfe_aq_desc commandWith(UINT16 opcode, const Block& block) {
  qfe_aq_desc desc;
  // The defaults go in first and the parameter block on top of them; filling the defaults
  // afterwards could overwrite the block.
  qfe_fill_default_direct_cmd_desc(&desc, opcode);
  qfe_aq_set_params(&desc, block);
  return desc;
}

// For commands whose request needs no parameters. The answer may still carry some, which callers
// then read from the same descriptor.
qfe_aq_desc command(UINT16 opcode) {
  qfe_aq_desc desc;
  qfe_fill_default_direct_cmd_desc(&desc, opcode);
  return desc;
}

// The buffer flags of `size` bytes: attached, read by the firmware when it
// carries data to it, large above 512 bytes.
void attach(qfe_aq_desc* desc, UINT16 size, bool firmwareReads, bool markLarge = true) {
  desc->flags |= QFE_AQ_FLAG_BUF;
  if (firmwareReads) desc->flags |= QFE_AQ_FLAG_RD;
  // Callers that pass markLarge as false send without the large flag whatever the size, so the
  // flags of those commands do not vary with the length.
  if (markLarge && size > QFE_AQ_LARGE_BUF) desc->flags |= QFE_AQ_FLAG_LB;
  // This field works in both directions: it holds the buffer size on the way out, and after
  // sending, several callers read it as the length the firmware returned.
  desc->datalen = size;
}

// The commands here all leave through this call. The descriptor is passed by pointer because the
// queue writes the answer back into it, so it has to stay alive and unchanged until the caller has
// read its results.
qfe_status_code send(qfe_hw* hw, qfe_aq_desc* desc, void* buffer, UINT16 size, qfe_asq_cmd_details* details) {
  return qfe_asq_send_command(hw, desc, buffer, size, details);
}

// A null buffer of size 0 goes with a descriptor to which attach was not applied, so the buffer
// flags and the arguments agree.
qfe_status_code sendDirect(qfe_hw* hw, qfe_aq_desc* desc, qfe_asq_cmd_details* details) {
  return send(hw, desc, nullptr, 0, details);
}

// A command of a parameter block and no buffer.
template <typename Block>
qfe_status_code sendBlock(qfe_hw* hw, UINT16 opcode, const Block& block, qfe_asq_cmd_details* details) {
  // The descriptor is local and dropped on return, so this suits only commands whose answer is
  // nothing more than a status. A command with output parameters has to build its own descriptor
  // and read it after sending.
  qfe_aq_desc desc = commandWith(opcode, block);
  return sendDirect(hw, &desc, details);
}

// Shared by read, erase and update. A null data pointer selects the form without a buffer, which
// erase uses; read and update therefore refuse null themselves, or their command would go out with
// a length but no buffer.
qfe_status_code nvmCommand(qfe_hw* hw, UINT16 opcode, UINT8 module, UINT32 offset, UINT16 length, void* data,
                           bool last, bool firmwareReads, qfe_asq_cmd_details* details) {
  // Checked before anything is built, so an offset that is too large never reaches the firmware.
  // The limit itself is still accepted.
  if (offset > QFE_AQ_NVM_MAX_OFFSET) return QFE_ERR_PARAM;
  qfe_aqc_nvm_update block{};
  // The last-command flag marks the end of a series, so a caller that splits a transfer into
  // pieces passes true only with the final piece.
  block.command_flags = last ? QFE_AQ_NVM_LAST_CMD : 0;
  block.module_pointer = module;
  block.length = length;
  block.offset = offset;
  qfe_aq_desc desc = commandWith(opcode, block);
  if (data == nullptr) return sendDirect(hw, &desc, details);
  attach(&desc, length, firmwareReads);
  return send(hw, &desc, data, length, details);
}

// A buffer of `count` units of `unit` bytes; a size beyond 16 bits stays
// beyond what the transport carries instead of wrapping to a small one.
UINT16 bufferSize(UINT64 count, UINT64 unit) { return static_cast<UINT16>(std::min<UINT64>(count * unit, 0xFFFF)); }

// Both indirect ALT RAM commands carry the dwords' buffer flagged 0x1400.
qfe_status_code alternateIndirect(qfe_hw* hw, UINT16 opcode, UINT32 addr, UINT32 dwords, void* buffer) {
  if (buffer == nullptr) return QFE_ERR_PARAM;
  qfe_aqc_alternate_ind_write block{};
  block.address = addr;
  block.length = dwords;
  qfe_aq_desc desc = commandWith(opcode, block);
  // The cap matters from 0x4000 dwords up: 0x4000 * 4 is 0x10000, which would wrap to 0 in 16 bits
  // but is held at 0xFFFF. The block above still carries the full dword count.
  const UINT16 size = bufferSize(dwords, 4);
  attach(&desc, size, true, false);
  return send(hw, &desc, buffer, size, nullptr);
}

// Reads the local or the partner advertisement, as the opcode tells; both answers have the same
// layout. The value is left untouched on failure.
qfe_status_code readAdvertisement(qfe_hw* hw, UINT16 opcode, UINT64* value, qfe_asq_cmd_details* details) {
  if (value == nullptr) return QFE_ERR_PARAM;
  qfe_aq_desc desc = command(opcode);
  qfe_status_code status = sendDirect(hw, &desc, details);
  if (status != QFE_SUCCESS) return status;
  // The high register is widened to 64 bits before the shift, since shifting a narrower integer by
  // 32 would be undefined. With local_an_reg1 = 5 and local_an_reg0 = 3 the result is 0x500000003.
  auto response = qfe_aq_get_params<qfe_aqc_an_advt_reg>(desc);
  *value = UINT64{response.local_an_reg1} << 32 | response.local_an_reg0;
  return status;
}

void entering(const char* name) { OxlMaskedDebugPrint(OXL_DEBUG_ENTRY, "Entering %s\n", name); }

}  // namespace

// ---- Device commands

qfe_status_code qfe_aq_get_firmware_version(qfe_hw* hw, UINT16* fw_major_version, UINT16* fw_minor_version,
                                            UINT16* api_major_version, UINT16* api_minor_version,
                                            qfe_asq_cmd_details* cmd_details) {
  qfe_aq_desc desc = command(qfe_aqc_opc_get_version);
  qfe_status_code status = sendDirect(hw, &desc, cmd_details);
  if (status != QFE_SUCCESS) return status;
  auto response = qfe_aq_get_params<qfe_aqc_get_version>(desc);
  // Each output is optional, so a caller can ask for the firmware version alone and pass null for
  // the API version, or the reverse.
  if (fw_major_version != nullptr) *fw_major_version = response.fw_major;
  if (fw_minor_version != nullptr) *fw_minor_version = response.fw_minor;
  if (api_major_version != nullptr) *api_major_version = response.api_major;
  if (api_minor_version != nullptr) *api_minor_version = response.api_minor;
  return status;
}

qfe_status_code qfe_aq_send_driver_version(qfe_hw* hw, qfe_driver_version* version, qfe_asq_cmd_details* details) {
  if (version == nullptr) return QFE_ERR_PARAM;
  qfe_aqc_driver_version block{};
  block.driver_major_ver = version->major_version;
  block.driver_minor_ver = version->minor_version;
  block.driver_build_ver = version->build_version;
  block.driver_subbuild_ver = version->subbuild_version;
  return sendBlock(hw, qfe_aqc_opc_driver_version, block, details);
}

// The timeout is purely an output: the value the caller has in it is not sent, and the request
// goes out with that field zero. It is written on success and when the resource is busy, and keeps
// its old value after other failures, so callers should set it beforehand if they read it
// regardless of the status.
qfe_status_code qfe_aq_request_resource(qfe_hw* hw, UINT16 resource, UINT16 access, UINT8 number, UINT64* timeout,
                                        qfe_asq_cmd_details* details) {
  if (timeout == nullptr) return QFE_ERR_PARAM;
  qfe_aqc_request_resource block{};
  block.resource_id = resource;
  block.access_type = access;
  block.resource_number = number;
  qfe_aq_desc desc = commandWith(qfe_aqc_opc_request_resource, block);
  qfe_status_code status = sendDirect(hw, &desc, details);
  // A busy resource still tells how long the owner holds it.
  if (status == QFE_SUCCESS || hw->aq.asq_last_status == QFE_AQ_RC_EBUSY)
    *timeout = qfe_aq_get_params<qfe_aqc_request_resource>(desc).timeout;
  return status;
}

// Uses the same block as the request, with access type and timeout left zero. Resource and number
// have to match those given to the request for the same resource to be named.
qfe_status_code qfe_aq_release_resource(qfe_hw* hw, UINT16 resource, UINT8 number, qfe_asq_cmd_details* details) {
  qfe_aqc_request_resource block{};
  block.resource_id = resource;
  block.resource_number = number;
  return sendBlock(hw, qfe_aqc_opc_release_resource, block, details);
}

// Fetches the function or device capability list and hands it to the parser, which stores the
// result in hw. The caller owns the buffer and receives the raw list in it as well.
qfe_status_code qfe_aq_discover_capabilities(qfe_hw* hw, void* buff, UINT16 buff_size, UINT16* data_size,
                                             UINT16 list_type_opc, qfe_asq_cmd_details* cmd_details) {
  if (list_type_opc != qfe_aqc_opc_list_func_capabilities && list_type_opc != qfe_aqc_opc_list_dev_capabilities)
    return QFE_ERR_PARAM;
  if (buff == nullptr || data_size == nullptr) return QFE_ERR_PARAM;
  qfe_aq_desc desc = command(list_type_opc);
  attach(&desc, buff_size, false);
  // The returned length is copied out before the status is looked at, so a caller can read it even
  // when the command failed, for instance to choose a larger buffer and try again.
  qfe_status_code status = send(hw, &desc, buff, buff_size, cmd_details);
  *data_size = desc.datalen;
  if (status != QFE_SUCCESS) return status;
  // No more elements than the returned length and the buffer hold.
  const UINT32 held = std::min<UINT32>(desc.datalen, buff_size) / sizeof(qfe_aqc_list_capabilities_element_resp);
  // The count comes from the firmware, so it is limited by what the data can hold. If it says 40
  // elements but the shorter of returned length and buffer covers only 32, then 32 are parsed; a
  // partial element at the end is dropped by the integer division.
  const UINT32 count = qfe_aq_get_params<qfe_aqc_list_capabilites>(desc).count;
  qfe_parse_discover_capabilities(hw, buff, std::min(count, held), list_type_opc);
  return status;
}

qfe_status_code qfe_aq_read_nvm(qfe_hw* hw, UINT8 module, UINT32 offset, UINT16 length, void* data, bool last,
                                qfe_asq_cmd_details* details) {
  if (data == nullptr) return QFE_ERR_PARAM;
  return nvmCommand(hw, qfe_aqc_opc_nvm_read, module, offset, length, data, last, false, details);
}

qfe_status_code qfe_aq_erase_nvm(qfe_hw* hw, UINT8 module, UINT32 offset, UINT16 length, bool last,
                                 qfe_asq_cmd_details* details) {
  // The null buffer makes nvmCommand send no data, so the length here is only the size of the
  // region to erase.
  return nvmCommand(hw, qfe_aqc_opc_nvm_erase, module, offset, length, nullptr, last, false, details);
}

qfe_status_code qfe_aq_update_nvm(qfe_hw* hw, UINT8 module, UINT32 offset, UINT16 length, void* data, bool last,
                                  qfe_asq_cmd_details* details) {
  if (data == nullptr) return QFE_ERR_PARAM;
  // Differs from the read in the opcode and in firmwareReads being true, because here the buffer's
  // content travels to the firmware.
  return nvmCommand(hw, qfe_aqc_opc_nvm_update, module, offset, length, data, last, true, details);
}

// Writes two address and value pairs with one command. Changes made this way are closed by
// qfe_aq_alternate_write_done, as qfe_configure_alternate_structure does after its loop.
qfe_status_code qfe_aq_alternate_write(qfe_hw* hw, UINT32 reg_addr0, UINT32 reg_val0, UINT32 reg_addr1,
                                       UINT32 reg_val1) {
  qfe_aq_desc desc =
      commandWith(qfe_aqc_opc_alternate_write, qfe_aqc_alternate_write{reg_addr0, reg_val0, reg_addr1, reg_val1});
  return sendDirect(hw, &desc, nullptr);
}

qfe_status_code qfe_aq_alternate_write_indirect(qfe_hw* hw, UINT32 addr, UINT32 dwords, void* buffer) {
  return alternateIndirect(hw, qfe_aqc_opc_alternate_write_indirect, addr, dwords, buffer);
}

// Reads one or two dwords. The first output is required; the second is optional, and an address of
// 0xFFFFFFFF for it means that there is no second read.
qfe_status_code qfe_aq_alternate_read(qfe_hw* hw, UINT32 reg_addr0, UINT32* reg_val0, UINT32 reg_addr1,
                                      UINT32* reg_val1) {
  if (reg_val0 == nullptr) return QFE_ERR_PARAM;
  // The request reuses the write block with both data fields zero; the answer fills in those same
  // fields.
  qfe_aq_desc desc = commandWith(qfe_aqc_opc_alternate_read, qfe_aqc_alternate_write{reg_addr0, 0, reg_addr1, 0});
  qfe_status_code status = sendDirect(hw, &desc, nullptr);
  if (status != QFE_SUCCESS) return status;
  auto response = qfe_aq_get_params<qfe_aqc_alternate_write>(desc);
  *reg_val0 = response.data0;
  // Both conditions are needed: the pointer may be null, and for an address of 0xFFFFFFFF the
  // second data field holds no value that was asked for, so the caller's variable is left as it
  // was.
  if (reg_val1 != nullptr && reg_addr1 != 0xFFFFFFFF) *reg_val1 = response.data1;
  return status;
}

qfe_status_code qfe_aq_alternate_read_indirect(qfe_hw* hw, UINT32 addr, UINT32 dwords, void* buffer) {
  return alternateIndirect(hw, qfe_aqc_opc_alternate_read_indirect, addr, dwords, buffer);
}

qfe_status_code qfe_aq_alternate_write_done(qfe_hw* hw) {
  qfe_aq_desc desc = command(qfe_aqc_opc_alternate_write_done);
  return sendDirect(hw, &desc, nullptr);
}

qfe_status_code qfe_aq_get_phy_capabilities(qfe_hw* hw, qfe_aq_get_phy_abilities_resp* abilities,
                                            qfe_asq_cmd_details* details) {
  if (abilities == nullptr) return QFE_ERR_PARAM;
  qfe_aq_desc desc = command(qfe_aqc_opc_get_phy_abilities);
  // The size is taken from the type and not from the pointer's content, and the caller's structure
  // itself is the buffer the firmware fills.
  constexpr auto size = static_cast<UINT16>(sizeof *abilities);
  attach(&desc, size, false);
  return send(hw, &desc, abilities, size, details);
}

// The caller's configuration is copied into the descriptor as it stands, so every field of it must
// be set, including those meant to stay as they are. A change of one setting therefore starts from
// the current abilities.
qfe_status_code qfe_aq_set_phy_config(qfe_hw* hw, qfe_aqc_set_phy_config* config, qfe_asq_cmd_details* details) {
  if (config == nullptr) return QFE_ERR_PARAM;
  return sendBlock(hw, qfe_aqc_opc_set_phy_config, *config, details);
}

qfe_status_code qfe_aq_set_mac_config(qfe_hw* hw, UINT16 max_frame_size, bool crc_en, UINT16 pacing,
                                      qfe_asq_cmd_details* cmd_details) {
  if (max_frame_size == 0) return QFE_ERR_PARAM;
  qfe_aqc_set_mac_config block{};
  block.max_frame_size = max_frame_size;
  // Pacing is cut to 4 bits and placed at bits 3 to 6, beside the CRC flag. A pacing of 5 gives
  // 0x28 before the flag is added, and 0x15 gives the same, since its upper bits are dropped.
  block.params = static_cast<UINT8>((pacing & 0xF) << 3 | (crc_en ? QFE_AQ_SET_MAC_CONFIG_CRC_EN : 0));
  return sendBlock(hw, qfe_aqc_opc_set_mac_config, block, cmd_details);
}

qfe_status_code qfe_aq_set_link_restart_an(qfe_hw* hw, qfe_asq_cmd_details* details) {
  qfe_aqc_set_link_restart_an block{};
  block.command = QFE_AQ_PHY_RESTART_AN;
  return sendBlock(hw, qfe_aqc_opc_set_link_restart_an, block, details);
}

// Refreshes the cached link information in hw and optionally copies it to the caller. On failure
// the cache, the old copy and the refresh flag all stay as they were.
qfe_status_code qfe_aq_get_link_info(qfe_hw* hw, bool enable_lse, qfe_link_status* link,
                                     qfe_asq_cmd_details* cmd_details) {
  qfe_aqc_get_link_status block{};
  // One of the two commands is sent with each call, so this query also switches link status
  // events: a caller passing false turns them off even if it only wanted to read the state.
  block.command_flags = enable_lse ? QFE_AQ_LSE_ENABLE : QFE_AQ_LSE_DISABLE;
  qfe_aq_desc desc = commandWith(qfe_aqc_opc_get_link_status, block);
  qfe_status_code status = sendDirect(hw, &desc, cmd_details);
  if (status != QFE_SUCCESS) return status;
  auto response = qfe_aq_get_params<qfe_aqc_get_link_status>(desc);
  qfe_link_status& info = hw->phy.link_info;
  // The previous state has to be saved before the assignments below, because info refers to the
  // live cache. Callers can then compare the two to see what changed.
  hw->phy.link_info_old = info;
  info.phy_type = static_cast<qfe_aq_phy_type>(response.phy_type);
  info.link_speed = static_cast<qfe_aq_link_speed>(response.link_speed);
  info.link_info = response.link_info;
  info.an_info = response.an_info;
  info.ext_info = response.ext_info;
  // Taken from the answer rather than from enable_lse, so the cache tells what the firmware
  // reports and not what was asked for.
  info.lse_enable = (response.command_flags & QFE_AQ_LSE_IS_ENABLED) != 0;
  if (link != nullptr) *link = info;
  // Cleared only once the cache is filled. After a failed query the flag stays set, and the next
  // qfe_get_link_status or qfe_get_link_speed asks the firmware again.
  hw->phy.get_link_info = false;
  return status;
}

qfe_status_code qfe_aq_set_phy_int_mask(qfe_hw* hw, UINT16 mask, qfe_asq_cmd_details* details) {
  qfe_aqc_set_phy_int_mask block{};
  block.event_mask = mask;
  return sendBlock(hw, qfe_aqc_opc_set_phy_int_mask, block, details);
}

qfe_status_code qfe_aq_get_local_advt_reg(qfe_hw* hw, UINT64* value, qfe_asq_cmd_details* details) {
  return readAdvertisement(hw, qfe_aqc_opc_get_local_advt_reg, value, details);
}

qfe_status_code qfe_aq_set_local_advt_reg(qfe_hw* hw, UINT64 value, qfe_asq_cmd_details* details) {
  qfe_aqc_an_advt_reg block{};
  // The inverse of the split that readAdvertisement joins: 0x500000003 goes out as 3 in the low
  // register and 5 in the high one. The high part is cut to 16 bits, so bits 48 and above of the
  // value are not sent.
  block.local_an_reg0 = static_cast<UINT32>(value);
  block.local_an_reg1 = static_cast<UINT16>(value >> 32);
  return sendBlock(hw, qfe_aqc_opc_set_local_advt_reg, block, details);
}

qfe_status_code qfe_aq_get_partner_advt(qfe_hw* hw, UINT64* value, qfe_asq_cmd_details* details) {
  return readAdvertisement(hw, qfe_aqc_opc_get_partner_advt, value, details);
}

qfe_status_code qfe_aq_set_lb_modes(qfe_hw* hw, UINT16 modes, qfe_asq_cmd_details* details) {
  qfe_aqc_set_lb_mode block{};
  block.lb_mode = modes;
  return sendBlock(hw, qfe_aqc_opc_set_lb_modes, block, details);
}

qfe_status_code qfe_aq_set_phy_reset(qfe_hw* hw, qfe_asq_cmd_details* details) {
  qfe_aqc_set_phy_reset block{};
  block.reset_flags = QFE_AQ_PHY_RESET_REQUEST;
  return sendBlock(hw, qfe_aqc_opc_set_phy_reset, block, details);
}

// One command for both directions: with write true the six bytes at mac are sent, otherwise they
// are filled from the answer. The array must hold at least 6 bytes either way.
qfe_status_code qfe_aq_manage_laa(qfe_hw* hw, bool write, UINT8* mac, qfe_asq_cmd_details* details) {
  if (mac == nullptr) return QFE_ERR_PARAM;
  qfe_aqc_mng_laa block{};
  if (write) {
    block.command_flags = QFE_AQC_MAN_MAC_WRITE;
    // The address is split into its first 4 and last 2 bytes, copied in memory order with no byte
    // swap. The read path below mirrors this split, so the two have to change together.
    std::memcpy(&block.sal, mac, 4);
    std::memcpy(&block.sah, mac + 4, 2);
  }
  qfe_aq_desc desc = commandWith(qfe_aqc_opc_mng_laa, block);
  qfe_status_code status = sendDirect(hw, &desc, details);
  if (!write) {
    auto response = qfe_aq_get_params<qfe_aqc_mng_laa>(desc);
    std::memcpy(mac, &response.sal, 4);
    std::memcpy(mac + 4, &response.sah, 2);
  }
  return status;
}

qfe_status_code qfe_get_mac_addr(qfe_hw* hw, UINT8* mac) { return qfe_aq_manage_laa(hw, false, mac, nullptr); }

qfe_status_code qfe_aq_get_hmc_resource_profile(qfe_hw* hw, qfe_aq_hmc_profile* profile,
                                                UINT8* pe_vf_enabled_count, qfe_asq_cmd_details* cmd_details) {
  if (profile == nullptr || pe_vf_enabled_count == nullptr) return QFE_ERR_PARAM;
  qfe_aq_desc desc = command(qfe_aqc_opc_query_hmc_resource_profile);
  qfe_status_code status = sendDirect(hw, &desc, cmd_details);
  // Only the low 4 bits of the profile and the low 6 bits of the count are kept. A count byte of
  // 0xC3, for example, yields 3.
  auto response = qfe_aq_get_params<qfe_aq_get_set_hmc_resource_profile>(desc);
  *profile = static_cast<qfe_aq_hmc_profile>(response.pm_profile & 0xF);
  *pe_vf_enabled_count = response.pe_vf_enabled & 0x3F;
  return status;
}

qfe_status_code qfe_aq_set_hmc_resource_profile(qfe_hw* hw, qfe_aq_hmc_profile profile, UINT8 pe_vf_enabled_count,
                                                qfe_asq_cmd_details* cmd_details) {
  qfe_aq_get_set_hmc_resource_profile block{};
  block.pm_profile = static_cast<UINT8>(profile);
  block.pe_vf_enabled = pe_vf_enabled_count;
  return sendBlock(hw, qfe_aqc_opc_set_hmc_resource_profile, block, cmd_details);
}

qfe_status_code qfe_aq_debug_read_register(qfe_hw* hw, UINT32 address, UINT64* value,
                                           qfe_asq_cmd_details* details) {
  if (value == nullptr) return QFE_ERR_PARAM;
  qfe_aqc_debug_reg_read_write block{};
  block.address = address;
  qfe_aq_desc desc = commandWith(qfe_aqc_opc_debug_read_reg, block);
  qfe_status_code status = sendDirect(hw, &desc, details);
  if (status != QFE_SUCCESS) return status;
  // The two 32-bit halves are joined here and split the same way by qfe_aq_debug_write_register:
  // value_high = 1 and value_low = 2 stand for 0x100000002.
  auto response = qfe_aq_get_params<qfe_aqc_debug_reg_read_write>(desc);
  *value = UINT64{response.value_high} << 32 | response.value_low;
  return status;
}

qfe_status_code qfe_aq_debug_write_register(qfe_hw* hw, UINT32 address, UINT64 value,
                                            qfe_asq_cmd_details* details) {
  qfe_aqc_debug_reg_read_write block{};
  block.address = address;
  block.value_high = static_cast<UINT32>(value >> 32);
  block.value_low = static_cast<UINT32>(value);
  return sendBlock(hw, qfe_aqc_opc_debug_write_reg, block, details);
}

qfe_status_code qfe_aq_debug_read_register_sg(qfe_hw* hw, qfe_aqc_debug_reg_sg_element_data* elements,
                                              UINT32 count, qfe_asq_cmd_details* details) {
  if (elements == nullptr) return QFE_ERR_PARAM;
  qfe_aq_desc desc = command(qfe_aqc_opc_debug_read_reg_sg);
  const UINT16 size = bufferSize(count, sizeof *elements);
  desc.datalen = size;
  return send(hw, &desc, elements, size, details);
}

// The element count is turned into bytes and capped at 0xFFFF, so an oversized list does not
// shrink to a short one. The large flag is left off whatever the size.
qfe_status_code qfe_aq_debug_write_register_sg(qfe_hw* hw, qfe_aqc_debug_reg_sg_element_data* elements,
                                               UINT32 count, qfe_asq_cmd_details* details) {
  if (elements == nullptr) return QFE_ERR_PARAM;
  qfe_aq_desc desc = command(qfe_aqc_opc_debug_write_reg_sg);
  const UINT16 size = bufferSize(count, sizeof *elements);
  attach(&desc, size, true, false);
  return send(hw, &desc, elements, size, details);
}

// Hands both masks to the firmware in one command instead of reading and writing the register
// separately from here. The value field goes out as zero and comes back filled, and is passed on
// only if the caller gave a pointer for it.
qfe_status_code qfe_aq_debug_modify_register(qfe_hw* hw, UINT32 reg_addr, UINT32 clear_mask, UINT32 set_mask,
                                             UINT32* reg_val, qfe_asq_cmd_details* cmd_details) {
  qfe_aq_desc desc =
      commandWith(qfe_aqc_opc_debug_modify_reg, qfe_aqc_debug_modify_reg{reg_addr, 0, clear_mask, set_mask});
  qfe_status_code status = sendDirect(hw, &desc, cmd_details);
  if (status == QFE_SUCCESS && reg_val != nullptr) *reg_val = qfe_aq_get_params<qfe_aqc_debug_modify_reg>(desc).value;
  return status;
}

// Dumps internal tables piece by piece. The answer's table and index come back in the same fields
// that carried the start position, so a caller can pass them on as the start of its next call.
qfe_status_code qfe_aq_debug_dump(qfe_hw* hw, UINT8 cluster_id, UINT8 table_id, UINT32 start_index,
                                  UINT16 buff_size, void* buff, UINT16* ret_buff_size, UINT8* ret_next_table,
                                  UINT32* ret_next_index, qfe_asq_cmd_details* cmd_details) {
  if (buff_size == 0 || buff == nullptr) return QFE_ERR_PARAM;
  qfe_aqc_debug_dump_internals block{};
  block.cluster_id = cluster_id;
  block.table_id = table_id;
  block.idx = start_index;
  qfe_aq_desc desc = commandWith(qfe_aqc_opc_debug_dump_internals, block);
  attach(&desc, buff_size, false);
  qfe_status_code status = send(hw, &desc, buff, buff_size, cmd_details);
  if (status != QFE_SUCCESS) return status;
  auto response = qfe_aq_get_params<qfe_aqc_debug_dump_internals>(desc);
  // The length comes from the descriptor and not from the block; it can be smaller than the
  // buffer, and only that many bytes belong to this piece.
  if (ret_buff_size != nullptr) *ret_buff_size = desc.datalen;
  if (ret_next_table != nullptr) *ret_next_table = response.table_id;
  // Only the low 16 bits of the returned index are kept, although the start index is passed in as
  // 32 bits.
  if (ret_next_index != nullptr) *ret_next_index = response.idx & 0xFFFF;
  return status;
}

// ---- Switch configuration and VSI parameters

qfe_status_code qfe_aq_get_switch_config_len(qfe_hw* hw, void* buffer, UINT16 size, UINT16* returned,
                                             qfe_asq_cmd_details* details) {
  // Cleared before any check, so after a null buffer or a failed command the caller sees a length
  // of 0 and not a stale one.
  if (returned != nullptr) *returned = 0;
  if (buffer == nullptr) return QFE_ERR_PARAM;
  // The request starts at SEID 0, the value of the zeroed block. The length reported afterwards is
  // in bytes, not in elements.
  qfe_aq_desc desc = commandWith(qfe_aqc_opc_get_switch_config, qfe_aqc_switch_seid{});
  attach(&desc, size, false);
  qfe_status_code status = send(hw, &desc, buffer, size, details);
  if (status == QFE_SUCCESS && returned != nullptr) *returned = desc.datalen;
  return status;
}

qfe_status_code qfe_aq_get_switch_config(qfe_hw* hw, void* buffer, UINT16 size, qfe_asq_cmd_details* details) {
  return qfe_aq_get_switch_config_len(hw, buffer, size, nullptr, details);
}

qfe_status_code qfe_aq_get_vsi_params(qfe_hw* hw, qfe_vsi_context* ctx, qfe_asq_cmd_details*) {
  if (ctx == nullptr) return QFE_ERR_PARAM;
  qfe_aqc_add_get_update_vsi block{};
  // The block is shared with the command that adds a VSI, where this field names the uplink. For
  // reading and updating it names the VSI itself.
  block.uplink_seid = ctx->seid;
  qfe_aq_desc desc = commandWith(qfe_aqc_opc_get_vsi_parameters, block);
  constexpr auto size = static_cast<UINT16>(sizeof ctx->info);
  attach(&desc, size, false);
  // The properties land directly in ctx->info, while the SEID, number and counts come from the
  // descriptor afterwards. A caller that reuses a context therefore gets both parts replaced on
  // success.
  qfe_status_code status = send(hw, &desc, &ctx->info, size, nullptr);
  if (status != QFE_SUCCESS) return status;
  auto response = qfe_aq_get_params<qfe_aqc_add_get_update_vsi_completion>(desc);
  ctx->seid = response.seid;
  ctx->vsi_number = response.vsi_number;
  ctx->vsis_allocated = response.vsi_used;
  ctx->vsis_unallocated = response.vsi_free;
  return status;
}

// ---- Switch, VSI, filter, bandwidth, DCB and LLDP commands

namespace {

// A list of `count` elements of `unit` bytes for the firmware to read,
// under a MAC/VLAN-style block naming the VSI.
template <typename Element>
qfe_status_code sendList(qfe_hw* hw, UINT16 opcode, UINT16 seid, Element* elements, UINT16 count,
                         qfe_asq_cmd_details* details) {
  // An empty list is refused here instead of being sent, so callers that collect filters need to
  // skip the call when they have nothing to add or remove.
  if (hw == nullptr || elements == nullptr || count == 0) return QFE_ERR_PARAM;
  qfe_aqc_macvlan block{};
  block.num_addresses = count;
  // The valid bit is set together with the SEID in the first slot; the remaining slots stay zero,
  // so one command addresses a single VSI.
  block.seid[0] = static_cast<UINT16>(seid | QFE_AQC_MACVLAN_SEID_VALID);
  qfe_aq_desc desc = commandWith(opcode, block);
  // The byte size depends on the element type, so the same count gives different buffers for MAC
  // and for VLAN lists. The large flag is added by attach when the size calls for it.
  const UINT16 size = bufferSize(count, sizeof(Element));
  attach(&desc, size, true);
  return send(hw, &desc, elements, size, details);
}

// Flags hold the wanted states and valid names the bits the command is about. A bit present in
// valid but absent from flags is an explicit off; a bit absent from both is not part of the
// request.
qfe_status_code setPromiscuous(qfe_hw* hw, UINT16 seid, UINT16 flags, UINT16 valid, qfe_asq_cmd_details* details) {
  qfe_aqc_set_vsi_promiscuous_modes block{};
  block.promiscuous_flags = flags;
  block.valid_flags = valid;
  block.seid = seid;
  return sendBlock(hw, qfe_aqc_opc_set_vsi_promiscuous_modes, block, details);
}

// The block of a VSI request or completion, and the properties buffer.
qfe_status_code vsiCommand(qfe_hw* hw, UINT16 opcode, qfe_vsi_context* ctx, const qfe_aqc_add_get_update_vsi& block,
                           qfe_asq_cmd_details* details) {
  qfe_aq_desc desc = commandWith(opcode, block);
  constexpr auto size = static_cast<UINT16>(sizeof ctx->info);
  attach(&desc, size, true);
  qfe_status_code status = send(hw, &desc, &ctx->info, size, details);
  // Only an add gives the VSI a new identity. An update stops here and leaves the SEID, number and
  // counts in the context as they were.
  if (status != QFE_SUCCESS || opcode != qfe_aqc_opc_add_vsi) return status;
  auto response = qfe_aq_get_params<qfe_aqc_add_get_update_vsi_completion>(desc);
  ctx->seid = response.seid;
  ctx->vsi_number = response.vsi_number;
  ctx->vsis_allocated = response.vsi_used;
  ctx->vsis_unallocated = response.vsi_free;
  return status;
}

// The three tag commands answer the tags used and free.
template <typename Block>
qfe_status_code tagCommand(qfe_hw* hw, UINT16 opcode, const Block& block, UINT16* used, UINT16* free,
                           qfe_asq_cmd_details* details) {
  qfe_aq_desc desc = commandWith(opcode, block);
  qfe_status_code status = sendDirect(hw, &desc, details);
  if (status != QFE_SUCCESS) return status;
  auto response = qfe_aq_get_params<qfe_aqc_add_remove_tag_completion>(desc);
  if (used != nullptr) *used = response.tags_used;
  if (free != nullptr) *free = response.tags_free;
  return status;
}

qfe_status_code mcastEtag(qfe_hw* hw, UINT16 opcode, UINT16 pv_seid, UINT16 etag, UINT8 count, void* buf,
                          UINT16* used, UINT16* free, qfe_asq_cmd_details* details) {
  // Adding and removing share this block. The list of tags, 2 bytes each, goes along only when
  // adding; removal passes a count of 0 and no buffer.
  qfe_aqc_add_remove_mcast_etag block{};
  block.pv_seid = pv_seid;
  block.etag = etag;
  block.num_unicast_etags = count;
  qfe_aq_desc desc = commandWith(opcode, block);
  qfe_status_code status;
  if (buf != nullptr) {
    // At most 255 * 2 = 510 bytes, so the size always fits in 16 bits and the cap never applies.
    const UINT16 size = bufferSize(count, 2);
    attach(&desc, size, true, false);
    status = send(hw, &desc, buf, size, details);
  } else {
    status = sendDirect(hw, &desc, details);
  }
  if (status != QFE_SUCCESS) return status;
  auto response = qfe_aq_get_params<qfe_aqc_add_remove_mcast_etag_completion>(desc);
  if (used != nullptr) *used = response.mcast_etags_used;
  if (free != nullptr) *free = response.mcast_etags_free;
  return status;
}

qfe_status_code cloudFilters(qfe_hw* hw, UINT16 opcode, UINT16 seid,
                             qfe_aqc_add_remove_cloud_filters_element_data* filters, UINT8 count) {
  if (filters == nullptr) return QFE_ERR_PARAM;
  qfe_aqc_add_remove_cloud_filters block{};
  block.num_filters = count;
  block.seid = seid;
  qfe_aq_desc desc = commandWith(opcode, block);
  // Each filter element is 64 bytes: the whole list goes, read by the firmware.
  const UINT16 size = bufferSize(count, sizeof *filters);
  attach(&desc, size, true);
  return send(hw, &desc, filters, size, nullptr);
}

// The VSI and the switch component limits use the same block; the opcode alone decides which kind
// of element the SEID names.
qfe_status_code bandwidthLimit(qfe_hw* hw, UINT16 opcode, UINT16 seid, UINT16 credit, UINT8 max,
                               qfe_asq_cmd_details* details) {
  qfe_aqc_configure_vsi_bw_limit block{};
  block.seid = seid;
  block.credit = credit;
  block.max_credit = max;
  return sendBlock(hw, opcode, block, details);
}

// The LLDP TLV commands share the buffer's flags and return the MIB length.
template <typename Block>
qfe_status_code tlvCommand(qfe_hw* hw, UINT16 opcode, const Block& block, void* buff, UINT16 buff_size,
                           UINT16* mib_len, qfe_asq_cmd_details* details) {
  qfe_aq_desc desc = commandWith(opcode, block);
  attach(&desc, buff_size, true);
  qfe_status_code status = send(hw, &desc, buff, buff_size, details);
  // The descriptor's length after the command is the length of the MIB, which need not equal the
  // size of the buffer passed in.
  if (status == QFE_SUCCESS && mib_len != nullptr) *mib_len = desc.datalen;
  return status;
}

// The bridge type sits at bits 2 and 3, leaving the two lowest bits for the MIB type in
// qfe_aq_get_lldp_mib. A type of 2 becomes 8; bits above the lowest two are dropped.
UINT8 bridgeTypeBits(UINT8 bridge_type) { return static_cast<UINT8>((bridge_type & 0x3) << 2); }

// Lists the commands whose buffer is filled by the firmware. Together with schedulerConfiguration
// it forms the full set that qfe_aq_tx_sched_cmd accepts, so a new opcode must be entered in the
// one matching its data direction, or it is refused as a bad parameter.
bool schedulerQuery(UINT16 opcode) {
  switch (opcode) {
    case qfe_aqc_opc_query_vsi_bw_config:
    case qfe_aqc_opc_query_vsi_ets_sla_config:
    case qfe_aqc_opc_query_switching_comp_ets_config:
    case qfe_aqc_opc_query_port_ets_config:
    case qfe_aqc_opc_query_switching_comp_bw_config:
      return true;
    default:
      return false;
  }
}

// The counterpart for commands whose buffer the firmware reads. An opcode must not appear in both
// lists, because the query test is what decides the direction.
bool schedulerConfiguration(UINT16 opcode) {
  switch (opcode) {
    case qfe_aqc_opc_configure_vsi_ets_sla_bw_limit:
    case qfe_aqc_opc_configure_vsi_tc_bw:
    case qfe_aqc_opc_enable_switching_comp_ets:
    case qfe_aqc_opc_modify_switching_comp_ets:
    case qfe_aqc_opc_disable_switching_comp_ets:
    case qfe_aqc_opc_configure_switching_comp_ets_bw_limit:
    case qfe_aqc_opc_configure_switching_comp_bw_config:
      return true;
    default:
      return false;
  }
}

template <typename Data>
qfe_status_code scheduler(qfe_hw* hw, UINT16 seid, Data* data, UINT16 opcode, qfe_asq_cmd_details* details) {
  // The buffer size follows from the type of the structure, so each wrapper below only has to pair
  // its opcode with the right type. Null data is caught by the callee.
  return qfe_aq_tx_sched_cmd(hw, seid, data, sizeof(Data), opcode, details);
}

}  // namespace

qfe_status_code qfe_aq_add_statistics(qfe_hw* hw, UINT16 seid, UINT16 vlan_id, UINT16* stat_index,
                                      qfe_asq_cmd_details* cmd_details) {
  if (seid == 0 || stat_index == nullptr) return QFE_ERR_PARAM;
  qfe_aqc_add_remove_statistics block{};
  block.seid = seid;
  block.vlan = vlan_id;
  qfe_aq_desc desc = commandWith(qfe_aqc_opc_add_statistics, block);
  qfe_status_code status = sendDirect(hw, &desc, cmd_details);
  // The index assigned here is what qfe_aq_remove_statistics needs later, along with the same SEID
  // and VLAN, so the caller has to keep it.
  if (status == QFE_SUCCESS) *stat_index = qfe_aq_get_params<qfe_aqc_add_remove_statistics>(desc).stat_index;
  return status;
}

qfe_status_code qfe_aq_remove_statistics(qfe_hw* hw, UINT16 seid, UINT16 vlan_id, UINT16 stat_index,
                                         qfe_asq_cmd_details* cmd_details) {
  if (seid == 0) return QFE_ERR_PARAM;
  qfe_aqc_add_remove_statistics block{};
  block.seid = seid;
  block.vlan = vlan_id;
  block.stat_index = stat_index;
  return sendBlock(hw, qfe_aqc_opc_remove_statistics, block, cmd_details);
}

qfe_status_code qfe_aq_set_port_parameters(qfe_hw* hw, UINT16 bad_frame_vsi, bool save_bad_pac, bool pad_short_pac,
                                           bool double_vlan, qfe_asq_cmd_details* cmd_details) {
  qfe_aqc_set_port_parameters block{};
  // The three options occupy bits 0, 1 and 2. Saving bad packets with double VLAN but without
  // padding gives 1 | 4 = 5.
  block.command_flags = static_cast<UINT16>((save_bad_pac ? 1 : 0) | (pad_short_pac ? 2 : 0) | (double_vlan ? 4 : 0));
  block.bad_frame_vsi = bad_frame_vsi;
  return sendBlock(hw, qfe_aqc_opc_set_port_parameters, block, cmd_details);
}

qfe_status_code qfe_aq_get_switch_resource_alloc(qfe_hw* hw, UINT8* num_entries,
                                                 qfe_aqc_switch_resource_alloc_element_resp* buf, UINT16 count,
                                                 qfe_asq_cmd_details* cmd_details) {
  if (num_entries == nullptr || buf == nullptr) return QFE_ERR_PARAM;
  qfe_aq_desc desc = commandWith(qfe_aqc_opc_get_switch_resource_alloc, qfe_aqc_switch_resource_alloc{});
  // The count is the room in the caller's array; num_entries is what the firmware reports in its
  // answer and is written only on success.
  const UINT16 size = bufferSize(count, sizeof *buf);
  attach(&desc, size, false);
  qfe_status_code status = send(hw, &desc, buf, size, cmd_details);
  if (status == QFE_SUCCESS) *num_entries = qfe_aq_get_params<qfe_aqc_switch_resource_alloc>(desc).num_entries;
  return status;
}

// Creates a VSI from the context: the placement fields go into the block and ctx->info is sent as
// the buffer. On success the context receives the new SEID and number, which later calls such as
// update and delete use.
qfe_status_code qfe_aq_add_vsi(qfe_hw* hw, qfe_vsi_context* ctx, qfe_asq_cmd_details* details) {
  if (ctx == nullptr) return QFE_ERR_PARAM;
  qfe_aqc_add_get_update_vsi block{};
  block.uplink_seid = ctx->uplink_seid;
  block.connection_type = ctx->connection_type;
  block.vf_id = ctx->vf_num;
  block.vsi_flags = ctx->flags;
  return vsiCommand(hw, qfe_aqc_opc_add_vsi, ctx, block, details);
}

qfe_status_code qfe_aq_update_vsi_params(qfe_hw* hw, qfe_vsi_context* ctx, qfe_asq_cmd_details* details) {
  if (ctx == nullptr) return QFE_ERR_PARAM;
  qfe_aqc_add_get_update_vsi block{};
  // An update names the VSI by its own SEID in the field that an add uses for the uplink, so the
  // context must already hold the SEID from an add or a get.
  block.uplink_seid = ctx->seid;
  return vsiCommand(hw, qfe_aqc_opc_update_vsi_parameters, ctx, block, details);
}

qfe_status_code qfe_aq_set_vsi_promiscuous(qfe_hw* hw, UINT16 seid, bool promisc, bool allMulti,
                                           qfe_asq_cmd_details* details) {
  const auto flags = static_cast<UINT16>((promisc ? QFE_AQC_SET_VSI_PROMISC_UNICAST : 0) |
                                         (allMulti ? QFE_AQC_SET_VSI_PROMISC_MULTICAST : 0));
  // Both bits are always named as valid, so false for either switches that mode off and does not
  // leave it alone. The broadcast bit is not named; qfe_aq_set_vsi_broadcast handles it
  // separately.
  return setPromiscuous(hw, seid, flags, QFE_AQC_SET_VSI_PROMISC_UNICAST | QFE_AQC_SET_VSI_PROMISC_MULTICAST,
                        details);
}

qfe_status_code qfe_aq_set_vsi_broadcast(qfe_hw* hw, UINT16 seid, bool set, qfe_asq_cmd_details* details) {
  return setPromiscuous(hw, seid, set ? QFE_AQC_SET_VSI_PROMISC_BROADCAST : 0, QFE_AQC_SET_VSI_PROMISC_BROADCAST,
                        details);
}

qfe_status_code qfe_aq_set_default_vsi(qfe_hw* hw, UINT16 seid, qfe_asq_cmd_details* details) {
  // The same bit appears in both arguments, so this only makes a VSI the default; it has no form
  // that takes the role away again.
  return setPromiscuous(hw, seid, QFE_AQC_SET_VSI_DEFAULT, QFE_AQC_SET_VSI_DEFAULT, details);
}

qfe_status_code qfe_aq_add_pvirt(qfe_hw* hw, UINT16 flags, UINT16 mac_seid, UINT16 vsi_seid, UINT16* ret_seid) {
  if (vsi_seid == 0) return QFE_ERR_PARAM;
  qfe_aqc_add_update_pv block{};
  block.command_flags = flags;
  block.uplink_seid = mac_seid;
  // The VSI becomes the connected side and mac_seid the uplink. Only the VSI is checked for zero
  // before the command is sent.
  block.connected_seid = vsi_seid;
  qfe_aq_desc desc = commandWith(qfe_aqc_opc_add_pv, block);
  qfe_status_code status = sendDirect(hw, &desc, nullptr);
  if (status == QFE_SUCCESS && ret_seid != nullptr)
    *ret_seid = qfe_aq_get_params<qfe_aqc_add_update_pv_completion>(desc).pv_seid;
  return status;
}

qfe_status_code qfe_aq_add_veb(qfe_hw* hw, UINT16 uplink_seid, UINT16 downlink_seid, UINT8 enabled_tc,
                               bool default_port, UINT16* veb_seid, qfe_asq_cmd_details* cmd_details) {
  // The two SEIDs must be both given or both zero. Both zero asks for a floating VEB with no
  // connection; one alone would leave it attached on a single side and is refused.
  if ((uplink_seid == 0) != (downlink_seid == 0)) return QFE_ERR_PARAM;
  qfe_aqc_add_veb block{};
  block.uplink_seid = uplink_seid;
  block.downlink_seid = downlink_seid;
  // Bit 0 marks a floating VEB, and either 2 or 4 gives the port type. Both SEIDs zero without the
  // default port give 1 | 4 = 5; a connected VEB on the default port gives 2.
  block.veb_flags = static_cast<UINT16>((uplink_seid == 0 ? 1 : 0) | (default_port ? 2 : 4));
  block.enable_tcs = enabled_tc;
  qfe_aq_desc desc = commandWith(qfe_aqc_opc_add_veb, block);
  qfe_status_code status = sendDirect(hw, &desc, cmd_details);
  if (status == QFE_SUCCESS && veb_seid != nullptr)
    *veb_seid = qfe_aq_get_params<qfe_aqc_add_veb_completion>(desc).veb_seid;
  return status;
}

qfe_status_code qfe_aq_get_veb_parameters(qfe_hw* hw, UINT16 veb_seid, UINT16* switch_id, bool* floating,
                                          UINT16* statistic_index, UINT16* vebs_used, UINT16* vebs_free,
                                          qfe_asq_cmd_details* cmd_details) {
  if (veb_seid == 0) return QFE_ERR_PARAM;
  qfe_aqc_switch_seid block{};
  block.seid = veb_seid;
  qfe_aq_desc desc = commandWith(qfe_aqc_opc_get_veb_parameters, block);
  qfe_status_code status = sendDirect(hw, &desc, cmd_details);
  if (status != QFE_SUCCESS) return status;
  auto response = qfe_aq_get_params<qfe_aqc_get_veb_parameters_completion>(desc);
  if (switch_id != nullptr) *switch_id = response.switch_id;
  // The same bit 0 that qfe_aq_add_veb sets when neither SEID is given.
  if (floating != nullptr) *floating = (response.veb_flags & 1) != 0;
  if (statistic_index != nullptr) *statistic_index = response.statistic_index;
  if (vebs_used != nullptr) *vebs_used = response.vebs_used;
  if (vebs_free != nullptr) *vebs_free = response.vebs_free;
  return status;
}

qfe_status_code qfe_aq_delete_element(qfe_hw* hw, UINT16 seid, qfe_asq_cmd_details* details) {
  // A SEID of 0 means that no element was created, so a caller cleaning up after a failed add gets
  // a parameter error and nothing is sent.
  if (seid == 0) return QFE_ERR_PARAM;
  qfe_aqc_switch_seid block{};
  block.seid = seid;
  return sendBlock(hw, qfe_aqc_opc_delete_element, block, details);
}

qfe_status_code qfe_aq_add_macvlan(qfe_hw* hw, UINT16 seid, qfe_aqc_add_macvlan_element_data* elements,
                                   UINT16 count, qfe_asq_cmd_details* details) {
  return sendList(hw, qfe_aqc_opc_add_macvlan, seid, elements, count, details);
}

qfe_status_code qfe_aq_remove_macvlan(qfe_hw* hw, UINT16 seid, qfe_aqc_remove_macvlan_element_data* elements,
                                      UINT16 count, qfe_asq_cmd_details* details) {
  return sendList(hw, qfe_aqc_opc_remove_macvlan, seid, elements, count, details);
}

qfe_status_code qfe_aq_add_vlan(qfe_hw* hw, UINT16 seid, qfe_aqc_add_remove_vlan_element_data* elements, UINT8 count,
                                qfe_asq_cmd_details* details) {
  // The count is 8 bits wide here and is widened by the call, so one command carries at most 255
  // VLAN elements, whereas the MAC lists take a 16-bit count.
  return sendList(hw, qfe_aqc_opc_add_vlan, seid, elements, count, details);
}

qfe_status_code qfe_aq_remove_vlan(qfe_hw* hw, UINT16 seid, qfe_aqc_add_remove_vlan_element_data* elements,
                                   UINT8 count, qfe_asq_cmd_details* details) {
  return sendList(hw, qfe_aqc_opc_remove_vlan, seid, elements, count, details);
}

qfe_status_code qfe_aq_add_tag(qfe_hw* hw, bool direct_to_queue, UINT16 vsi_seid, UINT16 tag, UINT16 queue_num,
                               UINT16* tags_used, UINT16* tags_free, qfe_asq_cmd_details* cmd_details) {
  if (vsi_seid == 0) return QFE_ERR_PARAM;
  qfe_aqc_add_tag block{};
  block.seid = vsi_seid;
  block.tag = tag;
  // The queue number is sent only together with the flag that makes it count; otherwise both stay
  // zero and queue_num is ignored.
  if (direct_to_queue) {
    block.flags = 1;
    block.queue_number = queue_num;
  }
  return tagCommand(hw, qfe_aqc_opc_add_tag, block, tags_used, tags_free, cmd_details);
}

qfe_status_code qfe_aq_remove_tag(qfe_hw* hw, UINT16 seid, UINT16 tag, UINT16* tags_used, UINT16* tags_free,
                                  qfe_asq_cmd_details* details) {
  if (seid == 0) return QFE_ERR_PARAM;
  // Used and free tag counts come back as with the add, so a caller can keep its own figures
  // current without another query.
  qfe_aqc_remove_tag block{};
  block.seid = seid;
  block.tag = tag;
  return tagCommand(hw, qfe_aqc_opc_remove_tag, block, tags_used, tags_free, details);
}

qfe_status_code qfe_aq_update_tag(qfe_hw* hw, UINT16 vsi_seid, UINT16 old_tag, UINT16 new_tag, UINT16* tags_used,
                                  UINT16* tags_free, qfe_asq_cmd_details* cmd_details) {
  if (vsi_seid == 0) return QFE_ERR_PARAM;
  qfe_aqc_update_tag block{};
  block.seid = vsi_seid;
  block.old_tag = old_tag;
  block.new_tag = new_tag;
  return tagCommand(hw, qfe_aqc_opc_update_tag, block, tags_used, tags_free, cmd_details);
}

qfe_status_code qfe_aq_add_mcast_etag(qfe_hw* hw, UINT16 pv_seid, UINT16 etag, UINT8 num_tags_in_buf, void* buf,
                                      UINT16* tags_used, UINT16* tags_free, qfe_asq_cmd_details* cmd_details) {
  // An add without tags is refused, which also guarantees that mcastEtag takes its buffer path.
  if (pv_seid == 0 || buf == nullptr || num_tags_in_buf == 0) return QFE_ERR_PARAM;
  return mcastEtag(hw, qfe_aqc_opc_add_multicast_etag, pv_seid, etag, num_tags_in_buf, buf, tags_used, tags_free,
                   cmd_details);
}

qfe_status_code qfe_aq_remove_mcast_etag(qfe_hw* hw, UINT16 pv_seid, UINT16 etag, UINT16* tags_used,
                                         UINT16* tags_free, qfe_asq_cmd_details* cmd_details) {
  if (pv_seid == 0) return QFE_ERR_PARAM;
  return mcastEtag(hw, qfe_aqc_opc_remove_multicast_etag, pv_seid, etag, 0, nullptr, tags_used, tags_free,
                   cmd_details);
}

qfe_status_code qfe_aq_add_rem_control_packet_filter(qfe_hw* hw, UINT8* mac_addr, UINT16 ethtype, UINT16 flags,
                                                     UINT16 vsi_seid, UINT16 queue, bool is_add,
                                                     qfe_control_filter_stats* stats,
                                                     qfe_asq_cmd_details* cmd_details) {
  if (vsi_seid == 0) return QFE_ERR_PARAM;
  qfe_aqc_add_remove_control_packet_filter block{};
  // The MAC address is optional; without one the field stays zero. When given, it must be as long
  // as the block's field, which is copied in full.
  if (mac_addr != nullptr) std::memcpy(block.mac, mac_addr, sizeof block.mac);
  block.etype = ethtype;
  block.flags = flags;
  block.seid = vsi_seid;
  // A removal ignores the queue argument and sends zero, because the filter is named by the
  // address, type, flags and VSI.
  if (is_add) block.queue = queue;
  qfe_aq_desc desc = commandWith(
      is_add ? qfe_aqc_opc_add_control_packet_filter : qfe_aqc_opc_remove_control_packet_filter, block);
  qfe_status_code status = sendDirect(hw, &desc, cmd_details);
  // The command has already taken effect when stats is null; only the copying of the counters is
  // skipped.
  if (status != QFE_SUCCESS || stats == nullptr) return status;
  auto response = qfe_aq_get_params<qfe_aqc_add_remove_control_packet_filter_completion>(desc);
  stats->mac_etype_used = response.mac_etype_used;
  stats->etype_used = response.etype_used;
  stats->mac_etype_free = response.mac_etype_free;
  stats->etype_free = response.etype_free;
  return status;
}

qfe_status_code qfe_aq_add_cloud_filters(qfe_hw* hw, UINT16 seid, qfe_aqc_add_remove_cloud_filters_element_data* filters,
                                         UINT8 count) {
  return cloudFilters(hw, qfe_aqc_opc_add_cloud_filters, seid, filters, count);
}

qfe_status_code qfe_aq_remove_cloud_filters(qfe_hw* hw, UINT16 seid,
                                            qfe_aqc_add_remove_cloud_filters_element_data* filters, UINT8 count) {
  return cloudFilters(hw, qfe_aqc_opc_remove_cloud_filters, seid, filters, count);
}

qfe_status_code qfe_aq_config_vsi_bw_limit(qfe_hw* hw, UINT16 seid, UINT16 credit, UINT8 max_credit,
                                           qfe_asq_cmd_details* cmd_details) {
  return bandwidthLimit(hw, qfe_aqc_opc_configure_vsi_bw_limit, seid, credit, max_credit, cmd_details);
}

qfe_status_code qfe_aq_config_switch_comp_bw_limit(qfe_hw* hw, UINT16 seid, UINT16 credit, UINT8 max_bw,
                                                   qfe_asq_cmd_details* cmd_details) {
  return bandwidthLimit(hw, qfe_aqc_opc_configure_switching_comp_bw_limit, seid, credit, max_bw, cmd_details);
}

qfe_status_code qfe_aq_suspend_port_tx(qfe_hw* hw, UINT16 seid, qfe_asq_cmd_details* details) {
  qfe_aqc_switch_seid block{};
  block.seid = seid;
  return sendBlock(hw, qfe_aqc_opc_suspend_port_tx, block, details);
}

// Unlike the suspend command, this one takes no SEID and goes out with the default descriptor
// alone.
qfe_status_code qfe_aq_resume_port_tx(qfe_hw* hw, qfe_asq_cmd_details* details) {
  qfe_aq_desc desc = command(qfe_aqc_opc_resume_port_tx);
  return sendDirect(hw, &desc, details);
}

qfe_status_code qfe_aq_tx_sched_cmd(qfe_hw* hw, UINT16 seid, void* buffer, UINT16 size, UINT16 opcode,
                                    qfe_asq_cmd_details* details) {
  const bool query = schedulerQuery(opcode);
  // Only opcodes from the two lists pass. Without this check an unlisted one would be treated as a
  // configuration and its buffer marked for reading by the firmware.
  if (buffer == nullptr || (!query && !schedulerConfiguration(opcode))) return QFE_ERR_PARAM;
  qfe_aqc_tx_sched_ind block{};
  block.vsi_seid = seid;
  qfe_aq_desc desc = commandWith(opcode, block);
  // Configurations carry data to the firmware and queries carry it back, so the read flag is the
  // opposite of query.
  attach(&desc, size, !query);
  return send(hw, &desc, buffer, size, details);
}

qfe_status_code qfe_aq_config_vsi_ets_sla_bw_limit(qfe_hw* hw, UINT16 seid,
                                                   qfe_aqc_configure_vsi_ets_sla_bw_data* data,
                                                   qfe_asq_cmd_details* details) {
  return scheduler(hw, seid, data, qfe_aqc_opc_configure_vsi_ets_sla_bw_limit, details);
}

qfe_status_code qfe_aq_config_vsi_tc_bw(qfe_hw* hw, UINT16 seid, qfe_aqc_configure_vsi_tc_bw_data* data,
                                        qfe_asq_cmd_details* details) {
  return scheduler(hw, seid, data, qfe_aqc_opc_configure_vsi_tc_bw, details);
}

qfe_status_code qfe_aq_query_vsi_bw_config(qfe_hw* hw, UINT16 seid, qfe_aqc_query_vsi_bw_config_resp* data,
                                           qfe_asq_cmd_details* details) {
  return scheduler(hw, seid, data, qfe_aqc_opc_query_vsi_bw_config, details);
}

qfe_status_code qfe_aq_query_vsi_ets_sla_config(qfe_hw* hw, UINT16 seid, qfe_aqc_query_vsi_ets_sla_config_resp* data,
                                                qfe_asq_cmd_details* details) {
  return scheduler(hw, seid, data, qfe_aqc_opc_query_vsi_ets_sla_config, details);
}

qfe_status_code qfe_aq_config_switch_comp_ets_bw_limit(qfe_hw* hw, UINT16 seid,
                                                       qfe_aqc_configure_switching_comp_ets_bw_limit_data* data,
                                                       qfe_asq_cmd_details* details) {
  return scheduler(hw, seid, data, qfe_aqc_opc_configure_switching_comp_ets_bw_limit, details);
}

qfe_status_code qfe_aq_config_switch_comp_bw_config(qfe_hw* hw, UINT16 seid,
                                                    qfe_aqc_configure_switching_comp_bw_config_data* data,
                                                    qfe_asq_cmd_details* details) {
  return scheduler(hw, seid, data, qfe_aqc_opc_configure_switching_comp_bw_config, details);
}

qfe_status_code qfe_aq_query_switch_comp_ets_config(qfe_hw* hw, UINT16 seid,
                                                    qfe_aqc_query_switching_comp_ets_config_resp* data,
                                                    qfe_asq_cmd_details* details) {
  return scheduler(hw, seid, data, qfe_aqc_opc_query_switching_comp_ets_config, details);
}

qfe_status_code qfe_aq_query_port_ets_config(qfe_hw* hw, UINT16 seid, qfe_aqc_query_port_ets_config_resp* data,
                                             qfe_asq_cmd_details* details) {
  return scheduler(hw, seid, data, qfe_aqc_opc_query_port_ets_config, details);
}

qfe_status_code qfe_aq_query_switch_comp_bw_config(qfe_hw* hw, UINT16 seid,
                                                   qfe_aqc_query_switching_comp_bw_config_resp* data,
                                                   qfe_asq_cmd_details* details) {
  return scheduler(hw, seid, data, qfe_aqc_opc_query_switching_comp_bw_config, details);
}

qfe_status_code qfe_aq_dcb_ignore_pfc(qfe_hw* hw, UINT8 tcmap, bool request, UINT8* tcmap_ret,
                                      qfe_asq_cmd_details* cmd_details) {
  qfe_aqc_pfc_ignore block{};
  block.tc_bitmap = tcmap;
  // Without the request flag the bitmap still goes out, but not as a change to be made. In both
  // cases the answer carries a bitmap, which is copied out if wanted.
  if (request) block.command_flags = QFE_AQC_PFC_IGNORE_REQUEST;
  qfe_aq_desc desc = commandWith(qfe_aqc_opc_dcb_ignore_pfc, block);
  qfe_status_code status = sendDirect(hw, &desc, cmd_details);
  if (status == QFE_SUCCESS && tcmap_ret != nullptr) *tcmap_ret = qfe_aq_get_params<qfe_aqc_pfc_ignore>(desc).tc_bitmap;
  return status;
}

qfe_status_code qfe_aq_dcb_updated(qfe_hw* hw, qfe_asq_cmd_details* details) {
  qfe_aq_desc desc = command(qfe_aqc_opc_dcb_updated);
  return sendDirect(hw, &desc, details);
}

qfe_status_code qfe_aq_get_lldp_mib(qfe_hw* hw, UINT8 bridge_type, UINT8 mib_type, void* buff, UINT16 buff_size,
                                    UINT16* local_len, UINT16* remote_len, qfe_asq_cmd_details* cmd_details) {
  if (buff_size == 0 || buff == nullptr) return QFE_ERR_PARAM;
  qfe_aqc_lldp_get_mib block{};
  // Combines the MIB type in bits 0 and 1 with the bridge type in bits 2 and 3: MIB type 1 and
  // bridge type 2 give 1 | 8 = 9.
  block.type = static_cast<UINT8>((mib_type & 0x3) | bridgeTypeBits(bridge_type));
  qfe_aq_desc desc = commandWith(qfe_aqc_opc_lldp_get_mib, block);
  attach(&desc, buff_size, false);
  qfe_status_code status = send(hw, &desc, buff, buff_size, cmd_details);
  if (status != QFE_SUCCESS) return status;
  auto response = qfe_aq_get_params<qfe_aqc_lldp_get_mib>(desc);
  // Local and remote lengths are reported separately, both for data in the one buffer. Either
  // pointer may be null.
  if (local_len != nullptr) *local_len = response.local_len;
  if (remote_len != nullptr) *remote_len = response.remote_len;
  return status;
}

qfe_status_code qfe_aq_cfg_lldp_mib_change_event(qfe_hw* hw, bool enable, qfe_asq_cmd_details* details) {
  qfe_aqc_lldp_update_mib block{};
  // The sense is inverted: the command bit stands for off, so a zeroed block enables the event.
  if (!enable) block.command = 1;
  return sendBlock(hw, qfe_aqc_opc_lldp_update_mib, block, details);
}

qfe_status_code qfe_aq_add_lldp_tlv(qfe_hw* hw, UINT8 bridge_type, void* buff, UINT16 buff_size, UINT16 tlv_len,
                                    UINT16* mib_len, qfe_asq_cmd_details* cmd_details) {
  // Empty TLVs and empty buffers are refused before the command is built. buff_size is the room
  // for the whole transfer, while tlv_len describes the TLV itself.
  if (buff_size == 0 || buff == nullptr || tlv_len == 0) return QFE_ERR_PARAM;
  qfe_aqc_lldp_add_tlv block{};
  block.type = bridgeTypeBits(bridge_type);
  block.len = tlv_len;
  return tlvCommand(hw, qfe_aqc_opc_lldp_add_tlv, block, buff, buff_size, mib_len, cmd_details);
}

qfe_status_code qfe_aq_update_lldp_tlv(qfe_hw* hw, UINT8 bridge_type, void* buff, UINT16 buff_size, UINT16 old_len,
                                       UINT16 new_len, UINT16 offset, UINT16* mib_len,
                                       qfe_asq_cmd_details* cmd_details) {
  // All three positions and lengths must be non-zero. An offset of 0 therefore counts as missing
  // and not as the start of the MIB.
  if (buff_size == 0 || buff == nullptr || offset == 0 || old_len == 0 || new_len == 0) return QFE_ERR_PARAM;
  qfe_aqc_lldp_update_tlv block{};
  block.type = bridgeTypeBits(bridge_type);
  block.old_len = old_len;
  block.new_offset = offset;
  block.new_len = new_len;
  return tlvCommand(hw, qfe_aqc_opc_lldp_update_tlv, block, buff, buff_size, mib_len, cmd_details);
}

qfe_status_code qfe_aq_delete_lldp_tlv(qfe_hw* hw, UINT8 bridge_type, void* buff, UINT16 buff_size, UINT16 tlv_len,
                                       UINT16* mib_len, qfe_asq_cmd_details* cmd_details) {
  if (buff_size == 0 || buff == nullptr) return QFE_ERR_PARAM;
  qfe_aqc_lldp_add_tlv block{};
  block.type = bridgeTypeBits(bridge_type);
  block.len = tlv_len;
  return tlvCommand(hw, qfe_aqc_opc_lldp_delete_tlv, block, buff, buff_size, mib_len, cmd_details);
}

qfe_status_code qfe_aq_stop_lldp(qfe_hw* hw, bool shutdown_agent, qfe_asq_cmd_details* cmd_details) {
  qfe_aqc_lldp_stop_start block{};
  // With shutdown_agent false the block stays zero and only a stop is requested; the bit asks for
  // the agent to be shut down as well.
  if (shutdown_agent) block.command = 1;
  return sendBlock(hw, qfe_aqc_opc_lldp_stop, block, cmd_details);
}

qfe_status_code qfe_aq_start_lldp(qfe_hw* hw, qfe_asq_cmd_details* details) {
  qfe_aqc_lldp_stop_start block{};
  block.command = 1;
  return sendBlock(hw, qfe_aqc_opc_lldp_start, block, details);
}

qfe_status_code qfe_aq_send_msg_to_vf(qfe_hw* hw, UINT16 vfid, UINT32 v_opcode, UINT32 v_retval, UINT8* msg,
                                      UINT16 msglen, qfe_asq_cmd_details* cmd_details) {
  qfe_aqc_pf_vf_message block{};
  block.id = vfid;
  qfe_aq_desc desc = commandWith(qfe_aqc_opc_send_msg_to_vf, block);
  // The message's opcode and return value travel in the descriptor's cookies, not in the block or
  // the buffer. They have to be set after commandWith, which fills the defaults.
  desc.cookie_high = v_opcode;
  desc.cookie_low = v_retval;
  // A message may consist of nothing but opcode and return value. With either a null pointer or
  // zero length the other argument is ignored and no buffer is attached.
  if (msg == nullptr || msglen == 0) return sendDirect(hw, &desc, cmd_details);
  attach(&desc, msglen, true);
  return send(hw, &desc, msg, msglen, cmd_details);
}

// ---- Capabilities

void qfe_parse_discover_capabilities(qfe_hw* hw, const void* buff, UINT32 cap_count, UINT16 list_type_opc) {
  // The target is chosen by the list type, and anything other than the device list goes to the
  // function's capabilities. The structure is not cleared first: entries missing from the list
  // keep their previous values, and flags are only ever set, so a fresh result needs a zeroed
  // structure.
  qfe_hw_capabilities& p = list_type_opc == qfe_aqc_opc_list_dev_capabilities ? hw->dev_caps : hw->func_caps;
  const auto* bytes = static_cast<const UINT8*>(buff);
  for (UINT32 i = 0; i < cap_count; ++i) {
    qfe_aqc_list_capabilities_element_resp cap;
    // Elements are copied out one at a time, so the buffer needs no particular alignment. The
    // caller guarantees that it holds cap_count whole elements.
    std::memcpy(&cap, bytes + i * sizeof cap, sizeof cap);
    const UINT32 number = cap.number;
    // Many entries are plain switches that count only when their number is exactly 1; any other
    // value leaves the flag unchanged.
    const bool one = number == 1;
    switch (cap.id) {
      case 1: p.switch_mode = number; break;
      case 2: p.management_mode = number; break;
      case 3: p.npar_enable = number; break;
      case 4: p.os2bmc = number; break;
      case 5: p.valid_functions = number; break;
      case 18: if (one) p.sr_iov_1_1 = true; break;
      case 19:
        p.num_vfs = number;
        p.vf_base_id = cap.logical_id;
        break;
      case 20: if (one) p.vmdq = true; break;
      case 21: if (one) p.evb_802_1_qbg = true; break;
      case 22: if (one) p.evb_802_1_qbh = true; break;
      case 23: p.num_vsis = number; break;
      case 24:
        if (one) {
          p.dcb = true;
          p.enabled_tcmap = cap.logical_id;
          p.maxtc = cap.phys_id;
        }
        break;
      case 33: if (one) p.fcoe = true; break;
      case 64:
        p.rss = true;
        p.rss_table_entry_width = cap.logical_id;
        // The size from the list applies only if the register has the large-table bit set;
        // otherwise 128 is used whatever the firmware reports. This is the one case that reads the
        // hardware, so hw must have its registers reachable by now.
        p.rss_table_size = (qfe_rd32(hw, QFE_PFQF_CTL_0) & QFE_PFQF_CTL_0_HASHLUTSIZE) ? number : 128;
        break;
      case 65:
        p.num_rx_qp = number;
        // The receive and transmit entries both store the base queue, so the one that comes later
        // in the list determines it.
        p.base_queue = cap.phys_id;
        break;
      case 66:
        p.num_tx_qp = number;
        p.base_queue = cap.phys_id;
        break;
      case 67: p.num_msix_vectors = number; break;
      case 68: p.num_msix_vectors_vf = number; break;
      case 69:
        p.fd = true;
        p.fd_filters_guaranteed = number;
        p.fd_filters_best_effort = cap.logical_id;
        break;
      case 70: if (one) p.ieee_1588 = true; break;
      case 81: if (one) p.iwarp = true; break;
      // The physical id is an index into a fixed array and comes from the firmware, so ids beyond
      // the last pin are skipped. qfe_led_set relies on these marks in func_caps.
      case 97: if (cap.phys_id < QFE_HW_CAP_MAX_GPIO) p.led[cap.phys_id] = true; break;
      case 98: if (cap.phys_id < QFE_HW_CAP_MAX_GPIO) p.sdp[cap.phys_id] = true; break;
      case 99:
        if (one) {
          p.mdio_port_num = cap.phys_id;
          p.mdio_port_mode = cap.logical_id;
        }
        break;
      case 241: if (one) p.mfp_mode_1 = true; break;
      case 242: if (one) p.mgmt_cem = true; break;
      // Unknown ids are passed over, so a list with newer entries still parses.
      default: break;
    }
  }
  // Not part of the list: it is set on each call, even when the count is 0.
  p.rx_buf_chain_len = 5;
}

// ---- Register-level helpers

qfe_status_code qfe_configure_hw(qfe_hw* hw) {
  const UINT32 pf = hw->pf_id;
  qfe_wr32(hw, QFE_GLGEN_RSTCTL, 8);
  // These three registers are arrays with one dword per function. For function 2 the writes go to
  // 0xC0808 with 0x10002, to 0xC0C08 with 2 and to 0xC0B08.
  qfe_wr32(hw, 0xC0800 + 4 * pf, pf + 0x10000);
  qfe_wr32(hw, 0xC0C00 + 4 * pf, pf);
  qfe_wr32(hw, 0xC0B00 + 4 * pf, 0x80000000);
  qfe_modify32(hw, 0x442F0, 0xF, 1);
  qfe_modify32(hw, 0xAE080, 0xF, 1);
  constexpr UINT32 kAutoloadDone = 1u << 0 | 1u << 25;
  // Both bits, 0x02000001 together, have to be set; one alone counts as failure. The check comes
  // after the writes above, so they have been made even when an error is returned, while the final
  // write happens only on success.
  if ((qfe_rd32(hw, QFE_GLNVM_GENS) & kAutoloadDone) == kAutoloadDone) {
    qfe_wr32(hw, 0x246280, 2);
    return QFE_SUCCESS;
  }
  qfe_debug(hw, 0, "%s: NVM Autoload failed : Error Configuring HW\n", __func__);
  return QFE_ERR_NVM;
}

// Checks the requested table sizes against what the hardware allows, without changing anything.
// The settings pointer must not be null; qfe_set_filter_control tests that before calling.
qfe_status_code qfe_validate_filter_settings(qfe_hw* hw, qfe_filter_control_settings* settings) {
  // The limits come first because these values are used as shift counts below.
  if (settings->fcoe_filt_num > QFE_HASH_FILTER_SIZE_32K || settings->fcoe_cntx_num > QFE_DMA_CNTX_SIZE_4K ||
      settings->pe_filt_num > QFE_HASH_FILTER_SIZE_1M || settings->pe_cntx_num > QFE_DMA_CNTX_SIZE_256K)
    return QFE_ERR_PARAM;
  // Each size is an exponent: contexts are 512 and filters 1024, doubled once per step. With a
  // context size of 1 and a filter size of 2 the sum is 1024 + 4096 = 5120, which must not exceed
  // the hardware maximum. Both kinds share that one limit.
  const UINT32 fcoe = (512u << settings->fcoe_cntx_num) + (1024u << settings->fcoe_filt_num);
  if (fcoe > (qfe_rd32(hw, QFE_GLHMC_FCOEFMAX) & 0xFFFF)) return QFE_ERR_INVALID_SIZE;
  const UINT32 pe = (512u << settings->pe_cntx_num) + (1024u << settings->pe_filt_num);
  if (pe > (qfe_rd32(hw, 0xC2048) & 0x3FFFFFF)) return QFE_ERR_INVALID_SIZE;
  return QFE_SUCCESS;
}

qfe_status_code qfe_set_filter_control(qfe_hw* hw, qfe_filter_control_settings* settings) {
  if (settings == nullptr) return QFE_ERR_PARAM;
  qfe_status_code status = qfe_validate_filter_settings(hw, settings);
  if (status != QFE_SUCCESS) return status;
  // The low 17 bits are cleared and rebuilt; the rest of the register is kept. The enable bits 17
  // to 19 lie outside the mask, so a false setting leaves such a bit as it was.
  UINT32 value = qfe_rd32(hw, QFE_PFQF_CTL_0) & ~0x1FFFFu;
  // The fields sit at bits 0 to 4, 5 to 9, 10 to 13 and 14 to 15. With pe_filt_num 2, pe_cntx_num
  // 1, fcoe_filt_num 3 and fcoe_cntx_num 1 the sum is 0x2 + 0x20 + 0xC00 + 0x4000 = 0x4C22.
  value |= settings->pe_filt_num & 0x1F;
  value |= (settings->pe_cntx_num & 0x1F) << 5;
  value |= (settings->fcoe_filt_num & 0xF) << 10;
  value |= (settings->fcoe_cntx_num & 0x3) << 14;
  if (settings->hash_lut_size == QFE_HASH_LUT_SIZE_512) value |= QFE_PFQF_CTL_0_HASHLUTSIZE;
  if (settings->enable_fdir) value |= 1u << 17;
  if (settings->enable_ethtype) value |= 1u << 18;
  if (settings->enable_macvlan) value |= 1u << 19;
  qfe_wr32(hw, QFE_PFQF_CTL_0, value);
  return QFE_SUCCESS;
}

// Writes two dwords of alternate RAM per function and then closes the change with the done
// command. A failed write is logged and the loop goes on; the returned status is that of the done
// command alone.
qfe_status_code qfe_configure_alternate_structure(qfe_hw* hw, UINT32 pf_count) {
  qfe_debug(hw, 0, "%s: Start alt ram config for %d pfs\n", __func__, pf_count);
  for (UINT32 i = 0; i < pf_count; ++i) {
    // Each function has a block of 30 dwords, with the entries used here at 38 and 41. For i = 2
    // that makes addresses 101 and 98, with 0x80000003 written to the first.
    qfe_status_code status = qfe_aq_alternate_write(hw, 41 + 30 * i, 0x80000001 + i, 38 + 30 * i, 0x80000000);
    if (status == QFE_SUCCESS) {
      qfe_debug(hw, 0, "%s: AQ command sent Status : Success\n", __func__);
    } else if (status == QFE_ERR_ADMIN_QUEUE_ERROR) {
      qfe_debug(hw, 0, "%s: AQ command set outer vlan tag priority failed Opcode %x AQ Error: %d\n", __func__,
                qfe_aqc_opc_alternate_write, hw->aq.asq_last_status);
    } else {
      qfe_debug(hw, 0, "%s: AQ command set outer vlan tag priority failed Opcode %x Status: %d\n", __func__,
                qfe_aqc_opc_alternate_write, status);
    }
    qfe_debug(hw, 0, "%s: PF[%d], after alternate_set_outer _vlan_user_priority , status = 0x%x\n", __func__, i,
              static_cast<UINT32>(status));
  }
  qfe_status_code status = qfe_aq_alternate_write_done(hw);
  if (status == QFE_SUCCESS) {
    qfe_debug(hw, 0, "%s: AQ command sent Status : Success\n", __func__);
  } else if (status == QFE_ERR_ADMIN_QUEUE_ERROR) {
    qfe_debug(hw, 0, "%s: AQ command alternate_write_done failed Opcode %x AQ Error: %d\n", __func__,
              qfe_aqc_opc_alternate_write_done, hw->aq.asq_last_status);
  } else {
    qfe_debug(hw, 0, "%s: AQ command alternate_write_done failed Opcode %x Status: %d\n", __func__,
              qfe_aqc_opc_alternate_write_done, status);
  }
  qfe_debug(hw, 0, "%s: end atr ram config , status = 0x%x\n", __func__, static_cast<UINT32>(status));
  return status;
}

// Prepares the alternate RAM and then resets the core so that it takes effect. Only function 0
// does this, as the reset concerns the whole device; the others return success at once, without
// looking at the mode.
qfe_status_code qfe_init_mfp_altram(qfe_hw* hw, UINT32 mode) {
  if (hw->pf_id != 0) return QFE_SUCCESS;
  if (mode != 1) return QFE_ERR_CONFIG;
  const UINT32 pfCount = qfe_rd32(hw, QFE_PRTDCB_GENC) & 0x1F;
  if ((qfe_rd32(hw, QFE_GLGEN_MFP_CTL) & 0x2) == 0) {
    qfe_debug(hw, 0, "%s: MFP Flex10 mode disabled\n", __func__);
    return QFE_SUCCESS;
  }
  qfe_debug(hw, 0, "%s: MFP Flex10 mode enabled\n", __func__);
  qfe_status_code status = qfe_configure_alternate_structure(hw, pfCount);
  if (status != QFE_SUCCESS) return status;

  // The queue is idled before the reset is triggered and resumed only after it, so that no command
  // is under way while the core restarts. An error above returns before this point and leaves the
  // queue running.
  qfe_idle_aq(hw);
  qfe_wr32(hw, QFE_GLGEN_RTRIG, 1);
  qfe_msec_delay(1000);
  constexpr UINT32 kCoreResetDone = 1u << 3;
  constexpr UINT32 kWaits = 102;
  UINT32 uld = 0;
  status = QFE_ERR_TIMEOUT;
  // Reads the register at most 103 times with 102 pauses of 50 ms between, so about 5.1 seconds
  // after the initial second. The done bit is tested before the count, so a reset that completes
  // during the last pause still succeeds.
  for (UINT32 wait = 0;; ++wait) {
    uld = qfe_rd32(hw, QFE_GLNVM_ULD);
    if (uld & kCoreResetDone) {
      qfe_debug(hw, 0, "%s: wait for CoreR done #%d\n", __func__, wait);
      status = QFE_SUCCESS;
      break;
    }
    if (wait == kWaits) {
      qfe_debug(hw, 0, "%s: wait for Reset done timeout\n", __func__);
      break;
    }
    qfe_msec_delay(50);
  }
  qfe_debug(hw, 0, "%s: QFE_GLNVM_ULD = 0x%x\n", __func__, uld);
  // Reached after a timeout too, so the queue is resumed in either case and the caller learns the
  // outcome from the status.
  qfe_msec_delay(100);
  qfe_resume_aq(hw);
  qfe_msec_delay(100);
  return status;
}

UINT32 qfe_led_get(qfe_hw* hw) {
  for (UINT32 pin = 0; pin < QFE_HW_CAP_MAX_GPIO; ++pin) {
    if (!hw->func_caps.led[pin]) continue;
    if ((qfe_rd32(hw, QFE_GLGEN_GPIO_CTL + 4 * pin) & 0x3) == hw->port) break;
  }
  return 0;
}

// Sets the mode on the LED pins that belong to this port. Success is returned even if no pin
// matches, as happens when the capabilities have not been read yet.
qfe_status_code qfe_led_set(qfe_hw* hw, UINT32 mode) {
  for (UINT32 pin = 0; pin < QFE_HW_CAP_MAX_GPIO; ++pin) {
    if (!hw->func_caps.led[pin]) continue;
    const UINT32 reg = QFE_GLGEN_GPIO_CTL + 4 * pin;
    const UINT32 value = qfe_rd32(hw, reg);
    // The two lowest bits of the pin's register name its port; pins of other ports are left alone,
    // since the ports share one set of registers.
    if ((value & 0x3) != hw->port) continue;
    // Only bits 12 to 15 are replaced, so the port number and the rest of the pin's setup survive.
    // A mode of 5 puts 0x5000 there, and higher bits of the mode are dropped.
    qfe_wr32(hw, reg, (value & ~0xF000u) | (mode & 0xF) << 12);
  }
  return QFE_SUCCESS;
}

// Accepts unicast addresses other than all zeros. The pointer must refer to 6 readable bytes.
qfe_status_code qfe_validate_mac_addr(const UINT8* mac) {
  entering(__func__);
  // The lowest bit of the first byte marks a group address, so 01 is refused and 02 passes. The
  // broadcast address starts with FF and is caught here as well.
  if (mac[0] & 0x01) {
    OxlMaskedDebugPrint(OXL_DEBUG_HARDWARE, "%s: MAC address is multicast\n", __func__);
    return QFE_ERR_INVALID_MAC_ADDR;
  }
  if (std::all_of(mac, mac + 6, [](UINT8 byte) { return byte == 0; })) {
    OxlMaskedDebugPrint(OXL_DEBUG_HARDWARE, "%s: MAC address is all zeros\n", __func__);
    return QFE_ERR_INVALID_MAC_ADDR;
  }
  return QFE_SUCCESS;
}

// A diagnostic that only logs. The table is meant to be indexed directly by packet type, so row n
// must hold type n; a row inserted or left out would shift the entries after it and show up here.
void qfe_internally_validate_ptype_table() {
  OxlMaskedDebugPrint(OXL_DEBUG_HARDWARE, "%s: internally_validate_ptype_table\n", __func__);
  OxlMaskedDebugPrint(OXL_DEBUG_HARDWARE, "%s: Table size:  0x%lx\n", __func__,
                      static_cast<unsigned long>(sizeof qfe_ptype_lookup / sizeof qfe_ptype_lookup[0]));
  for (UINT32 row = 0; row < 256; ++row)
    if (qfe_ptype_lookup[row].ptype != row)
      OxlMaskedDebugPrint(OXL_DEBUG_HARDWARE, "%s: Row 0x%X contains ptype 0x%X\n", __func__, row,
                          static_cast<UINT32>(qfe_ptype_lookup[row].ptype));
}

// Asks the firmware only while the refresh flag is set and otherwise answers from the cache. False
// means either that the link is down or that the query failed. The query passes true and so also
// enables link events.
bool qfe_get_link_status(qfe_hw* hw) {
  if (hw->phy.get_link_info && qfe_aq_get_link_info(hw, true, nullptr, nullptr) != QFE_SUCCESS) return false;
  return (hw->phy.link_info.link_info & QFE_AQ_LINK_UP) != 0;
}

// Derives the speed from the PHY type and not from the reported speed field, and does not look at
// whether the link is up. A failed refresh gives the unknown speed instead of one from the old
// cache.
qfe_aq_link_speed qfe_get_link_speed(qfe_hw* hw) {
  if (hw->phy.get_link_info && qfe_aq_get_link_info(hw, true, nullptr, nullptr) != QFE_SUCCESS)
    return QFE_LINK_SPEED_UNKNOWN;
  // The cast lets the raw type from the firmware be compared, including values that have no name
  // in the enumeration; those end up in the default.
  switch (static_cast<UINT32>(hw->phy.link_info.phy_type)) {
    case 0: case 1: case 18:
      return QFE_LINK_SPEED_1GB;
    case 4: case 8: case 9: case 10: case 24: case 25: case 26:
      return QFE_LINK_SPEED_40GB;
    case 17:
      return QFE_LINK_SPEED_100MB;
    case 2: case 3: case 5: case 6: case 11: case 19: case 20: case 21: case 22: case 23:
      return QFE_LINK_SPEED_10GB;
    default:
      return QFE_LINK_SPEED_UNKNOWN;
  }
}

qfe_media_type qfe_get_media_type(qfe_hw* hw) {
  // Called only to refresh the cache. Its result is not used, because false also stands for a link
  // that is down, whose PHY type still tells the medium. If the query fails, the type cached
  // earlier is used.
  qfe_get_link_status(hw);
  switch (static_cast<UINT32>(hw->phy.link_info.phy_type)) {
    case 10: case 11: case 17: case 18: case 19: case 22: case 23: case 24:
      return QFE_MEDIA_TYPE_BASET;
    case 20: case 21: case 25: case 26:
      return QFE_MEDIA_TYPE_FIBER;
    case 1: case 2: case 3: case 4:
      return QFE_MEDIA_TYPE_BACKPLANE;
    // Types 0, 5, 6, 8 and 9 have a speed in qfe_get_link_speed but no medium here, so a known
    // speed does not imply a known medium. A new PHY type has to be entered in both switches.
    default:
      return QFE_MEDIA_TYPE_UNKNOWN;
  }
}
