/*
 * Fills a hardware structure's operation tables for a virtual function and carries out those
 * operations, largely through short messages to the physical function.
 * gxn_init_function_pointers_vf installs the parameter initialisers, and running those installs
 * the MAC, NVM and PHY operations. A request has its id in word 0 and its data from byte 4 on,
 * goes out by a posted write, and is answered in the same layout with flags added to the id. The
 * reset prepares later traffic: it sets the mailbox timeout and fills perm_addr, from which
 * gxn_read_mac_addr_vf restores addr.
 */
#include "oxl/adapters/module0/gxn/gxn_vf.h"

#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_mbx.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/os/oxl_debug.h"

#define GXN_LOG(...) OxlMaskedDebugPrint(GXN_DEBUG, __VA_ARGS__)

namespace {

constexpr UINT32 kStatusLinkUp = 1u << 1;
// With 5 us between polls, the wait for a reset to end is bounded at about 1 ms of delay.
constexpr UINT32 kResetPolls = 200;
constexpr UINT32 kResetPollUs = 5;
constexpr UINT32 kResetTimeout = 2000;  // posted polls while the PF answers the reset: 1 s at 500 us
constexpr UINT32 kResetAnswerWaitMs = 10;

// Bytes of a message, little-endian within its words.
UINT8 messageByte(const UINT32* msg, UINT32 k) { return static_cast<UINT8>(msg[k / 4] >> (8 * (k % 4))); }
// Clears the byte's place before or-ing the value in, so the word's other bytes survive. Byte 5
// lies in word 1 at shift 8, so only the bits of 0x0000FF00 change.
void setMessageByte(UINT32* msg, UINT32 k, UINT8 value) {
  const UINT32 shift = 8 * (k % 4);
  msg[k / 4] = (msg[k / 4] & ~(0xFFu << shift)) | static_cast<UINT32>(value) << shift;
}

// The 6-byte address in bytes 4-9.
void putAddress(UINT32* msg, const UINT8* address) {
  for (UINT32 i = 0; i < 6; ++i) setMessageByte(msg, 4 + i, address[i]);
}

// A mailbox without this operation reports the ordinary mailbox error, so callers need no separate
// check for a missing pointer.
int32_t writePosted(gxn_hw* hw, UINT32* msg, UINT16 size) {
  return hw->mbx.ops.write_posted != nullptr ? hw->mbx.ops.write_posted(hw, msg, size, 0) : GXN_ERR_MBX;
}

int32_t readPosted(gxn_hw* hw, UINT32* msg, UINT16 size) {
  return hw->mbx.ops.read_posted != nullptr ? hw->mbx.ops.read_posted(hw, msg, size, 0) : GXN_ERR_MBX;
}

}  // namespace

// ---- Filler and parameters

void gxn_init_function_pointers_vf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  hw->mac.ops.init_params = gxn_init_mac_params_vf;
  hw->nvm.ops.init_params = gxn_init_nvm_params_vf;
  hw->phy.ops.init_params = gxn_init_phy_params_vf;
  hw->mbx.ops.init_params = gxn_init_mbx_params_vf;
}

int32_t gxn_init_mac_params_vf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  hw->phy.media_type = gxn_media_type_unknown;
  gxn_mac_info& mac = hw->mac;
  mac.asf_firmware_present = false;
  mac.arc_subsystem_valid = false;
  mac.adaptive_ifs = false;
  // gxn_hash_mc_addr_vf derives its mask from this count: 128 * 32 - 1 = 0xFFF, which gives the
  // 12-bit hash the multicast message carries.
  mac.mta_reg_count = 128;
  mac.rar_entry_count = 1;
  mac.ops.setup_link = gxn_setup_link_vf;
  mac.ops.get_bus_info = gxn_get_bus_info_pcie_vf;
  mac.ops.reset_hw = gxn_reset_hw_vf;
  mac.ops.init_hw = gxn_init_hw_vf;
  mac.ops.check_for_link = gxn_check_for_link_vf;
  mac.ops.get_link_up_info = gxn_get_link_up_info_vf;
  mac.ops.update_mc_addr_list = gxn_update_mc_addr_list_vf;
  mac.ops.rar_set = gxn_rar_set_vf;
  mac.ops.read_mac_addr = gxn_read_mac_addr_vf;
  return GXN_SUCCESS;
}

int32_t gxn_init_nvm_params_vf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  hw->nvm.type = gxn_nvm_none;
  hw->nvm.ops.acquire = gxn_acquire_vf;
  hw->nvm.ops.release = gxn_release_vf;
  return GXN_SUCCESS;
}

int32_t gxn_init_phy_params_vf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  hw->phy.type = gxn_phy_vf;
  hw->phy.ops.acquire = gxn_acquire_vf;
  hw->phy.ops.release = gxn_release_vf;
  return GXN_SUCCESS;
}

int32_t gxn_acquire_vf(gxn_hw*) {
  gxn_trace_entry(__func__);
  return GXN_ERR_PHY;
}

void gxn_release_vf(gxn_hw*) { gxn_trace_entry(__func__); }

// ---- MAC operations

int32_t gxn_setup_link_vf(gxn_hw*) {
  gxn_trace_entry(__func__);
  return GXN_SUCCESS;
}

int32_t gxn_get_bus_info_pcie_vf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  hw->bus.speed = gxn_bus_speed_2500;
  hw->bus.type = gxn_bus_type_reserved;
  return GXN_SUCCESS;
}

int32_t gxn_reset_hw_vf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  GXN_LOG("%s: Issuing a function level reset to MAC\n", __func__);
  gxn_write_reg(hw, GXN_CTRL, gxn_read_reg(hw, GXN_CTRL) | GXN_CTRL_VF_RST);
  UINT32 polls = kResetPolls;
  // Success from gxn_check_for_rst means a reset is still indicated, so the loop runs while the
  // call succeeds. Using up the count is a failure, without another look.
  while (polls != 0 && gxn_check_for_rst(hw, 0) == GXN_SUCCESS) {
    --polls;
    gxn_usec_delay(kResetPollUs);
  }
  if (polls == 0) return GXN_ERR_MAC_INIT;

  // Must be nonzero before the posted exchange below; gxn_check_for_link_vf also takes a zero
  // timeout as a mailbox that has stopped working.
  hw->mbx.timeout = kResetTimeout;
  UINT32 msg[GXN_VF_PERMADDR_MSG_LEN] = {GXN_VF_RESET};
  writePosted(hw, msg, 1);
  gxn_msec_delay(kResetAnswerWaitMs);
  // The answer overwrites the request in the same buffer: id and flags in word 0, the address in
  // bytes 4-9.
  const int32_t ret = readPosted(hw, msg, GXN_VF_PERMADDR_MSG_LEN);
  if (ret != GXN_SUCCESS) return ret;
  // The match is exact, so an acknowledgement carrying a further flag is refused too, and
  // perm_addr keeps its old value.
  if (msg[0] != (GXN_VF_RESET | GXN_VT_MSGTYPE_ACK)) return GXN_ERR_MAC_INIT;
  for (UINT32 i = 0; i < 6; ++i) hw->mac.perm_addr[i] = messageByte(msg, 4 + i);
  return GXN_SUCCESS;
}

int32_t gxn_init_hw_vf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // The send reports nothing, so this returns success even if the PF refuses; in that case
  // mac.addr has become perm_addr.
  gxn_rar_set_vf(hw, hw->mac.addr, 0);
  return GXN_SUCCESS;
}

int32_t gxn_check_for_link_vf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_mac_info& mac = hw->mac;
  // A reset or a dead mailbox makes an earlier link result stale, so the link has to be
  // established again.
  if (gxn_check_for_rst(hw, 0) == GXN_SUCCESS || hw->mbx.timeout == 0) mac.get_link_status = true;
  if (!mac.get_link_status) return GXN_SUCCESS;
  if ((gxn_read_reg(hw, GXN_STATUS) & kStatusLinkUp) == 0) return GXN_SUCCESS;
  UINT32 msg = 0;
  // One unposted read, with no waiting. When there is no message, get_link_status stays true and
  // the next call tries again.
  if (hw->mbx.ops.read == nullptr || hw->mbx.ops.read(hw, &msg, 1, 0) != GXN_SUCCESS) return GXN_SUCCESS;
  // Without the CTS flag the PF is not ready for this VF: a NACK is an error, while any other
  // message leaves the link pending.
  if ((msg & GXN_VT_MSGTYPE_CTS) == 0) return (msg & GXN_VT_MSGTYPE_NACK) ? GXN_ERR_MAC_INIT : GXN_SUCCESS;
  if (hw->mbx.timeout == 0) return GXN_ERR_MAC_INIT;
  mac.get_link_status = false;
  return GXN_SUCCESS;
}

int32_t gxn_get_link_up_info_vf(gxn_hw* hw, UINT16* speed, UINT16* duplex) {
  gxn_trace_entry(__func__);
  gxn_speed_and_duplex_from_status(__func__, gxn_read_reg(hw, GXN_STATUS), speed, duplex);
  return GXN_SUCCESS;
}

void gxn_update_mc_addr_list_vf(gxn_hw* hw, UINT8* mc_addr_list, UINT32 mc_addr_count) {
  gxn_trace_entry(__func__);
  GXN_LOG("%s: MC Addr Count = %d\n", __func__, static_cast<int>(mc_addr_count));
  // Thirty 2-byte hashes take 60 bytes, the 15 words after word 0. Addresses beyond the limit are
  // dropped without notice.
  const UINT32 count = mc_addr_count < GXN_VF_MAX_MULTICAST ? mc_addr_count : GXN_VF_MAX_MULTICAST;
  UINT32 msg[GXN_VFMAILBOX_SIZE] = {GXN_VF_SET_MULTICAST | count << GXN_VT_MSGINFO_SHIFT};
  for (UINT32 i = 0; i < count; ++i) {
    const UINT32 hash = gxn_hash_mc_addr_vf(hw, mc_addr_list + 6 * i);
    GXN_LOG("%s: Hash value = 0x%03X\n", __func__, hash);
    const UINT16 hash12 = static_cast<UINT16>(hash & 0xFFF);
    // Hash i takes bytes 4 + 2i and 5 + 2i, low byte first: a second hash of 0xABC puts 0xBC in
    // byte 6 and 0x0A in byte 7.
    setMessageByte(msg, 4 + 2 * i, static_cast<UINT8>(hash12));
    setMessageByte(msg, 5 + 2 * i, static_cast<UINT8>(hash12 >> 8));
  }
  // The full mailbox is sent whatever the count; unused entries are zero, and the count in word 0
  // tells how many are meant.
  gxn_write_msg_read_ack(hw, msg, GXN_VFMAILBOX_SIZE);
}

void gxn_rar_set_vf(gxn_hw* hw, UINT8* addr, UINT32) {
  gxn_trace_entry(__func__);
  UINT32 msg[3] = {GXN_VF_SET_MAC_ADDR};
  putAddress(msg, addr);
  int32_t ret = writePosted(hw, msg, 3);
  if (ret != GXN_SUCCESS) return;
  ret = readPosted(hw, msg, 3);
  // CTS may accompany the answer, so it is masked off before comparing. Only a refusal restores
  // mac.addr; a failed exchange leaves it alone, and an accepted address is not stored there by
  // this function.
  if (ret == GXN_SUCCESS && (msg[0] & ~GXN_VT_MSGTYPE_CTS) == (GXN_VF_SET_MAC_ADDR | GXN_VT_MSGTYPE_NACK))
    gxn_read_mac_addr_vf(hw);
}

int32_t gxn_read_mac_addr_vf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  for (UINT32 i = 0; i < 6; ++i) hw->mac.addr[i] = hw->mac.perm_addr[i];
  return GXN_SUCCESS;
}

// ---- Further requests

void gxn_vfta_set_vf(gxn_hw* hw, UINT16 vid, BOOLEAN set) {
  gxn_trace_entry(__func__);
  // The info field of word 0 is 1 to add the VLAN and 0 to remove it; word 1 holds the id.
  UINT32 msg[2] = {GXN_VF_SET_VLAN | (set ? 1u << GXN_VT_MSGINFO_SHIFT : 0u), vid};
  gxn_write_msg_read_ack(hw, msg, 2);
}

void gxn_rlpml_set_vf(gxn_hw* hw, UINT16 max_size) {
  gxn_trace_entry(__func__);
  UINT32 msg[2] = {GXN_VF_SET_LPE, max_size};
  gxn_write_msg_read_ack(hw, msg, 2);
}

int32_t gxn_promisc_set_vf(gxn_hw* hw, gxn_promisc_type type) {
  gxn_trace_entry(__func__);
  if (type >= gxn_num_promisc_types) return GXN_ERR_MAC_INIT;
  // The info field's bit 0 is unicast, bit 1 multicast: the type's own value.
  UINT32 msg = GXN_VF_SET_PROMISC | static_cast<UINT32>(type) << GXN_VT_MSGINFO_SHIFT;
  int32_t ret = writePosted(hw, &msg, 1);
  if (ret == GXN_SUCCESS) ret = readPosted(hw, &msg, 1);
  if (ret == GXN_SUCCESS && (msg & GXN_VT_MSGTYPE_ACK) == 0) ret = GXN_ERR_MAC_INIT;
  return ret;
}

UINT32 gxn_hash_mc_addr_vf(gxn_hw* hw, UINT8* mc_addr) {
  gxn_trace_entry(__func__);
  const UINT32 hash_mask = static_cast<UINT32>(hw->mac.mta_reg_count) * 32 - 1;
  UINT32 bit_shift = 0;
  // Counts how far the mask reaches beyond 8 bits: 0xFFF takes four shifts to become 0xFF. The
  // zero test ends the loop for masks narrower than that.
  for (UINT32 m = hash_mask; m != 0xFF && m != 0; m >>= 1) ++bit_shift;
  // With a shift of 4, bytes 4 and 5 of 0x12 and 0x34 give 0x340 | 0x1 = 0x341.
  return hash_mask & ((static_cast<UINT32>(mc_addr[5]) << bit_shift) | (mc_addr[4] >> (8 - bit_shift)));
}

void gxn_write_msg_read_ack(gxn_hw* hw, UINT32* msg, UINT16 size) {
  gxn_trace_entry(__func__);
  // A separate buffer keeps the caller's message intact. The answer is dropped, so callers cannot
  // tell a refusal from an acceptance.
  UINT32 answer[GXN_VFMAILBOX_SIZE] = {};
  if (writePosted(hw, msg, size) == GXN_SUCCESS) readPosted(hw, answer, GXN_VFMAILBOX_SIZE);
}
