/*
 * Runs a virtual function's side of the adapter: it installs the VF operations, resets and stops
 * the function, tracks its link, and asks the physical function (PF) over the mailbox for what the
 * VF cannot set itself. zorbe_init_ops_vf fills the table through which the other operations are
 * reached. Reset must succeed before the rest is useful, since its reply supplies the permanent
 * address and the multicast filter type that later calls read from hw->mac. Most requests build a
 * small word array, which the reply then overwrites. A separate translation maps VF register
 * offsets to their PF equivalents.
 */
#include "oxl/adapters/module3/zorbe_vf.h"

#include <array>

#include "oxl/adapters/module3/zorbe/zorbe_common.h"
#include "oxl/adapters/module3/zorbe/zorbe_osdep.h"
#include "oxl/adapters/module3/zorbe_mbx.h"

namespace {

// VF offset -> PF base and stride per VF number.
struct FixedRegister {
  UINT32 vf;
  UINT32 pf;
  // Bytes between the copies of neighbouring VFs; 0 means that every VF maps to the same PF
  // register.
  UINT32 stride;
};

// For VF 3, offset 0x0100 becomes 0x00B00 + 4 * 3 = 0x00B0C. The 0x10xx and 0x20xx entries cover
// the VF's first queue only.
constexpr std::array<FixedRegister, 21> kFixedRegisters = {{
    {0x0000, 0x00300, 4},   // control
    {0x0008, 0x00008, 0},   // status
    {0x0010, 0x042A4, 0},   // link status
    {0x0048, 0x00048, 0},
    {0x0100, 0x00B00, 4},   // interrupt cause
    {0x0104, 0x00C00, 4},
    {0x0108, 0x00D00, 4},
    {0x010C, 0x00E00, 4},   // interrupt mask clear
    {0x0110, 0x00F00, 4},
    {0x0114, 0x04D00, 4},
    {0x0140, 0x04E00, 4},
    {0x3190, 0x03190, 0},
    {0x02FC, 0x04C00, 4},   // mailbox control
    {0x0300, 0x0EA00, 4},
    {0x101C, 0x0101C, 64},
    {0x1020, 0x01020, 64},
    {0x1024, 0x0D020, 64},
    {0x1034, 0x0D01C, 64},
    {0x201C, 0x08300, 4},
    {0x2020, 0x08400, 8},
    {0x2024, 0x08404, 8},
}};

// Offsets for the VF's queue 0; the lookup adds kQueueStride for each further queue.
constexpr std::array<UINT32, 8> kRxQueueRegisters = {0x1000, 0x1004, 0x1008, 0x100C, 0x1010, 0x1014, 0x1018, 0x1028};
constexpr std::array<UINT32, 9> kTxQueueRegisters = {0x2000, 0x2004, 0x2008, 0x200C, 0x2010,
                                                     0x2018, 0x2028, 0x2038, 0x203C};
constexpr UINT32 kQueueStride = 64;
constexpr UINT32 kVfQueues = 4;

bool replyIs(UINT32 word, UINT32 type, UINT32 flag) {
  return (word & ZORBE_VT_MSGTYPE_MASK) == type && (word & flag) != 0;
}

// Packs the address low byte first: 00:11:22:33:44:55 gives msg[1] = 0x33221100 and msg[2] =
// 0x5544. msg needs at least three words, and word 0 is left for the message type. The cast keeps
// a fourth byte of 0x80 or more from being shifted into the sign bit of an int.
void setAddressWords(UINT32* msg, const UINT8* addr) {
  msg[1] = addr[0] | addr[1] << 8 | addr[2] << 16 | static_cast<UINT32>(addr[3]) << 24;
  msg[2] = addr[4] | addr[5] << 8;
}

// Send the request, then read `replyWords` of the reply into msg.
int32_t exchange(zorbe_hw* hw, UINT32* msg, UINT16 requestWords, UINT16 replyWords) {
  const int32_t status = zorbe_write_posted_mbx(hw, msg, requestWords, 0);
  // On a failed send msg still holds the request, so its words must not be taken for a reply.
  if (status != ZORBE_SUCCESS) return status;
  return zorbe_read_posted_mbx(hw, msg, replyWords, 0);
}

}  // namespace

// Tries the mailbox memory, then the fixed table, then the per-queue registers. An offset found in
// none of them comes back unchanged, so the caller gets no sign that it was not translated.
UINT32 zorbe_virt_get_mac_register_offset(UINT32 offset, UINT32 vf_number) {
  const UINT32 v = vf_number;
  // All 16 words of the message RAM, so no word of a long message is lost.
  if (offset >= ZORBE_VFMBMEM && offset < ZORBE_VFMBMEM + 4u * ZORBE_VFMAILBOX_SIZE && offset % 4 == 0)
    return ZORBE_PFMBMEM + ZORBE_PFMBMEM_STRIDE * v + (offset - ZORBE_VFMBMEM);
  for (const FixedRegister& r : kFixedRegisters)
    if (r.vf == offset) return r.pf + r.stride * v;
  for (UINT32 i = 0; i < kVfQueues; ++i) {
    // Each VF owns four consecutive PF queues. For VF 2, offset 0x1058 is register 0x1018 of its
    // queue 1, so q is 9 and the result is 0x1000 + 64 * 9 + 0x18 = 0x1258.
    const UINT32 q = 4 * v + i;
    for (UINT32 reg : kRxQueueRegisters) {
      if (offset != reg + kQueueStride * i) continue;
      // q is not rebased in the upper bank, so queue 64 starts at 0xC000 + 0x1000 = 0xD000.
      const UINT32 base = q < 64 ? 0x1000 + kQueueStride * q : 0xC000 + kQueueStride * q;
      return base + (reg - 0x1000);
    }
    for (UINT32 reg : kTxQueueRegisters)
      if (offset == reg + kQueueStride * i) return 0x6000 + kQueueStride * q + (reg - 0x2000);
  }
  return offset;
}

// ---- Table fill

int32_t zorbe_init_ops_vf(zorbe_hw* hw) {
  zorbe_mac_operations& ops = hw->mac.ops;
  // Null marks an operation with no VF form here, so callers must test the pointer before calling.
  ops.clear_hw_cntrs = nullptr;
  ops.get_media_type = nullptr;
  ops.get_bus_info = nullptr;
  ops.get_link_capabilities = nullptr;
  ops.init_rx_addrs = nullptr;
  ops.enable_mc = nullptr;
  ops.disable_mc = nullptr;
  ops.clear_vfta = nullptr;
  ops.init_hw = zorbe_init_hw_vf;
  ops.reset_hw = zorbe_reset_hw_vf;
  ops.start_hw = zorbe_start_hw_vf;
  ops.get_mac_addr = zorbe_get_mac_addr_vf;
  ops.stop_adapter = zorbe_stop_adapter_vf;
  ops.setup_link = zorbe_setup_mac_link_vf;
  ops.check_link = zorbe_check_mac_link_vf;
  ops.set_rar = zorbe_set_rar_vf;
  ops.set_uc_addr = zorbevf_set_uc_addr_vf;
  ops.update_mc_addr_list = zorbe_update_mc_addr_list_vf;
  ops.set_vfta = zorbe_set_vfta_vf;
  // zorbe_stop_adapter_vf uses these two counts as its loop bounds, so they decide which queues it
  // shuts down.
  hw->mac.max_tx_queues = 1;
  hw->mac.max_rx_queues = 1;
  hw->mac.is_fpga = TRUE;
  hw->mbx.ops.init_params = zorbe_init_mbx_params_vf;
  return ZORBE_SUCCESS;
}

// ---- Lifecycle

int32_t zorbe_start_hw_vf(zorbe_hw* hw) {
  hw->adapter_stopped = FALSE;
  return ZORBE_SUCCESS;
}

// The address is copied even when the start fails, and only the start's status is returned. The
// copy comes from perm_addr, which zorbe_reset_hw_vf fills, so a reset has to come first for the
// PF's address to appear.
int32_t zorbe_init_hw_vf(zorbe_hw* hw) {
  const int32_t status = hw->mac.ops.start_hw != nullptr ? hw->mac.ops.start_hw(hw) : ZORBE_NOT_IMPLEMENTED;
  if (hw->mac.ops.get_mac_addr != nullptr) hw->mac.ops.get_mac_addr(hw, hw->mac.addr);
  return status;
}

int32_t zorbe_get_mac_addr_vf(zorbe_hw* hw, UINT8* mac_addr) {
  for (int i = 0; i < 6; ++i) mac_addr[i] = hw->mac.perm_addr[i];
  return ZORBE_SUCCESS;
}

int32_t zorbe_setup_mac_link_vf(zorbe_hw*, zorbe_link_speed, BOOLEAN) { return ZORBE_SUCCESS; }

int32_t zorbe_stop_adapter_vf(zorbe_hw* hw) {
  hw->adapter_stopped = TRUE;
  // Interrupts are masked before the cause register is read, so that no new one is raised after
  // the read. The value read is dropped.
  zorbe_write_reg(hw, ZORBE_VFEIMC, ZORBE_VF_IRQ_CLEAR_MASK);
  zorbe_read_reg(hw, ZORBE_VFEICR);
  // Transmit queues get a plain write, which zeroes the register's other bits; receive queues
  // below are read first so that only the enable bit changes.
  for (UINT32 q = 0; q < hw->mac.max_tx_queues; ++q)
    zorbe_write_reg(hw, ZORBE_VFTXDCTL + 64 * q, ZORBE_VFTXDCTL_SWFLSH);
  for (UINT32 q = 0; q < hw->mac.max_rx_queues; ++q) {
    const UINT32 reg = ZORBE_VFRXDCTL + 64 * q;
    zorbe_write_reg(hw, reg, zorbe_read_reg(hw, reg) & ~ZORBE_VFRXDCTL_ENABLE);
  }
  // Pushes the writes out to the device before the delay starts; otherwise part of the 2 ms could
  // pass before the queues are told to stop.
  zorbe_write_flush(hw);
  zorbe_msec_delay(2);
  return ZORBE_SUCCESS;
}

int32_t zorbe_reset_hw_vf(zorbe_hw* hw) {
  ZORBE_ENTER();
  if (hw->mac.ops.stop_adapter != nullptr) hw->mac.ops.stop_adapter(hw);
  zorbe_dbg("%s: Issuing a function level reset to MAC\n", __func__);
  if (!hw->mac.is_fpga) {
    zorbe_write_reg(hw, ZORBE_VFCTRL, ZORBE_VFCTRL_RST);
    zorbe_write_flush(hw);
  }
  zorbe_msec_delay(50);
  UINT32 waits = 0;
  // Success from the check means a reset is still being signalled, so the loop runs until it
  // fails. It gives up after ZORBE_VF_INIT_TIMEOUT waits of 5 microseconds.
  while (zorbe_check_for_rst(hw, 0) == ZORBE_SUCCESS) {
    if (waits == ZORBE_VF_INIT_TIMEOUT) return ZORBE_ERR_RESET;
    ++waits;
    zorbe_usec_delay(5);
  }
  // Must be non-zero before the mailbox is used again: zorbe_check_mac_link_vf takes a zero
  // timeout as a lost mailbox.
  hw->mbx.timeout = ZORBE_VF_MBX_INIT_TIMEOUT;
  UINT32 msg[ZORBE_VFMAILBOX_SIZE] = {ZORBE_VF_RESET};
  zorbe_write_posted_mbx(hw, msg, 1, 0);
  zorbe_msec_delay(10);
  // Four words are the message type, two address words and the multicast filter type. The send's
  // status is not kept, so a failed request shows up here as a missing reply.
  const int32_t status = zorbe_read_posted_mbx(hw, msg, 4, 0);
  if (status != ZORBE_SUCCESS) return status;
  // A refusal carries no address: the permanent address stays as it was.
  if (replyIs(msg[0], ZORBE_VF_RESET, ZORBE_VT_MSGTYPE_NACK)) return ZORBE_ERR_RESET;
  if (!replyIs(msg[0], ZORBE_VF_RESET, ZORBE_VT_MSGTYPE_ACK)) return ZORBE_ERR_INVALID_MAC_ADDR;
  for (int i = 0; i < 4; ++i) hw->mac.perm_addr[i] = static_cast<UINT8>(msg[1] >> (8 * i));
  for (int i = 0; i < 2; ++i) hw->mac.perm_addr[4 + i] = static_cast<UINT8>(msg[2] >> (8 * i));
  // Selects which address bits zorbe_update_mc_addr_list_vf hashes.
  hw->mac.mc_filter_type = static_cast<int32_t>(msg[3]);
  return status;
}

// ---- Link

int32_t zorbe_check_mac_link_vf(zorbe_hw* hw, zorbe_link_speed* speed, BOOLEAN* link_up, BOOLEAN) {
  zorbe_mac_info& mac = hw->mac;
  // link_up is derived from get_link_status at the moment of return, so any change to that flag
  // has to be made before calling done().
  auto done = [&](int32_t status) {
    *link_up = !mac.get_link_status;
    return status;
  };
  // get_link_status means the link still has to be confirmed. A reset or a dead mailbox forces
  // that again; otherwise a link already confirmed is reported up at once, without a register read
  // and with *speed untouched.
  if (zorbe_check_for_rst(hw, 0) == ZORBE_SUCCESS || hw->mbx.timeout == 0) {
    mac.get_link_status = TRUE;
  } else if (!mac.get_link_status) {
    return done(ZORBE_SUCCESS);
  }
  const UINT32 links = zorbe_read_reg(hw, ZORBE_VFLINKS);
  if ((links & ZORBE_VFLINKS_UP) == 0) return done(ZORBE_SUCCESS);
  // Bits 28 and 29 give the speed: 0x20000000 yields 2 and so 0x20. A value of 0 leaves the
  // caller's speed as it was.
  switch ((links >> 28) & 3) {
    case 1: *speed = static_cast<zorbe_link_speed>(0x8); break;
    case 2: *speed = static_cast<zorbe_link_speed>(0x20); break;
    case 3: *speed = static_cast<zorbe_link_speed>(0x80); break;
    default: break;
  }
  UINT32 word = 0;
  // Link up in the register is not enough; the PF must also have sent a message with the CTS bit.
  // Until then the link is reported down and the flag stays set, so the next call tries again.
  if (zorbe_read_mbx(hw, &word, 1, 0) != ZORBE_SUCCESS) return done(ZORBE_SUCCESS);
  if ((word & ZORBE_VT_MSGTYPE_CTS) == 0) return done((word & ZORBE_VT_MSGTYPE_NACK) != 0 ? -1 : ZORBE_SUCCESS);
  if (hw->mbx.timeout == 0) return done(-1);
  mac.get_link_status = FALSE;
  return done(ZORBE_SUCCESS);
}

// ---- Requests to the PF

int32_t zorbe_set_rar_vf(zorbe_hw* hw, UINT32, UINT8* addr, UINT32, UINT32) {
  UINT32 msg[3] = {ZORBE_VF_SET_MAC_ADDR};
  setAddressWords(msg, addr);
  const int32_t status = exchange(hw, msg, 3, 3);
  // A refusal does not change the status: the call still returns success, but hw->mac.addr goes
  // back to the permanent address.
  if (status == ZORBE_SUCCESS && replyIs(msg[0], ZORBE_VF_SET_MAC_ADDR, ZORBE_VT_MSGTYPE_NACK))
    zorbe_get_mac_addr_vf(hw, hw->mac.addr);
  return status;
}

int32_t zorbevf_set_uc_addr_vf(zorbe_hw* hw, UINT32 index, UINT8* addr) {
  // The index is shifted and then masked, so bits beyond the info field are dropped. With a null
  // address the two address words go out as zero.
  UINT32 msg[3] = {ZORBE_VF_SET_MACVLAN | (index << ZORBE_VT_MSGINFO_SHIFT & ZORBE_VT_MSGINFO_MASK)};
  if (addr != nullptr) setAddressWords(msg, addr);
  const int32_t status = exchange(hw, msg, 3, 3);
  if (status == ZORBE_SUCCESS && replyIs(msg[0], ZORBE_VF_SET_MACVLAN, ZORBE_VT_MSGTYPE_NACK))
    return ZORBE_ERR_VF_ADDR_REFUSED;
  return status;
}

int32_t zorbe_update_mc_addr_list_vf(zorbe_hw* hw, UINT8* mc_addr_list, UINT32 mc_addr_count, zorbe_mc_addr_itr next,
                                     BOOLEAN) {
  ZORBE_ENTER();
  UINT32 msg[ZORBE_VFMAILBOX_SIZE] = {};
  // Addresses past the limit are dropped. The limit must not exceed 2 * (ZORBE_VFMAILBOX_SIZE -
  // 1), since hashes are packed two to a word after word 0.
  const UINT32 count = mc_addr_count < ZORBE_VF_MAX_MC_HASHES ? mc_addr_count : ZORBE_VF_MAX_MC_HASHES;
  zorbe_dbg("%s: MC Addr Count = %d\n", __func__, mc_addr_count);
  msg[0] = ZORBE_VF_SET_MULTICAST | count << ZORBE_VT_MSGINFO_SHIFT;
  for (UINT32 i = 0; i < count; ++i) {
    UINT32 vmdq = 0;
    // `next` has to return the current address and move the list pointer on, as nothing else here
    // advances it.
    const UINT8* a = next(hw, &mc_addr_list, &vmdq);
    UINT32 hash = 0;
    // Each type picks a different 12-bit window of the last two bytes. With a[4] = 0x34 and a[5] =
    // 0x12, types 0 to 3 give 0x123, 0x246, 0x48D and 0x234. An unknown type leaves the hash at 0,
    // which is still sent and counted.
    switch (hw->mac.mc_filter_type) {
      case 0: hash = a[5] << 4 | a[4] >> 4; break;
      case 1: hash = (a[5] << 5 | a[4] >> 3) & 0xFFF; break;
      case 2: hash = (a[5] << 6 | a[4] >> 2) & 0xFFF; break;
      case 3: hash = (a[5] << 8 | a[4]) & 0xFFF; break;
      default: zorbe_dbg("%s: MC filter type param set incorrectly\n", __func__); break;
    }
    zorbe_dbg("%s: Hash value = 0x%03X\n", __func__, hash);
    // Two hashes a dword, low half first.
    msg[1 + i / 2] |= (hash & 0xFFFF) << (16 * (i % 2));
  }
  // The whole mailbox is sent, with unused words zero from the initialiser, and no reply is read.
  return zorbe_write_posted_mbx(hw, msg, ZORBE_VFMAILBOX_SIZE, 0);
}

int32_t zorbe_set_vfta_vf(zorbe_hw* hw, UINT32 vlan, UINT32, BOOLEAN vlan_on) {
  UINT32 msg[2] = {ZORBE_VF_SET_VLAN | (static_cast<UINT32>(vlan_on) & 0xFF) << ZORBE_VT_MSGINFO_SHIFT, vlan};
  int32_t status = exchange(hw, msg, 2, 1);
  if (status == ZORBE_SUCCESS && (msg[0] & ZORBE_VT_MSGTYPE_ACK) != 0) return ZORBE_SUCCESS;
  // Without an ACK the result is the mailbox status with the NACK bit mixed in, so compare it with
  // ZORBE_SUCCESS rather than with particular error codes.
  return status | static_cast<int32_t>(msg[0] & ZORBE_VT_MSGTYPE_NACK);
}

int32_t zorbevf_rlpml_set_vf(zorbe_hw* hw, UINT16 max_size) {
  UINT32 msg[2] = {ZORBE_VF_SET_LPE, max_size};
  return exchange(hw, msg, 2, 2);
}

int32_t zorbevf_negotiate_api_version(zorbe_hw* hw, int api) {
  UINT32 msg[3] = {ZORBE_VF_API_NEGOTIATE, static_cast<UINT32>(api), 0};
  const int32_t status = exchange(hw, msg, 3, 3);
  if (status != ZORBE_SUCCESS) return status;
  // CTS may be set or clear, but any other difference from an acknowledged negotiate message
  // counts as refusal, and hw->api_version then keeps its old value.
  if ((msg[0] & ~ZORBE_VT_MSGTYPE_CTS) != (ZORBE_VF_API_NEGOTIATE | ZORBE_VT_MSGTYPE_ACK))
    return ZORBE_ERR_INVALID_ARGUMENT;
  hw->api_version = api;
  return ZORBE_SUCCESS;
}

int32_t zorbevf_get_queues(zorbe_hw*, UINT32*, UINT32*) { return ZORBE_SUCCESS; }
UINT32 zorbe_get_num_of_tx_queues_vf(zorbe_hw*) { return 8; }
UINT32 zorbe_get_num_of_rx_queues_vf(zorbe_hw*) { return 8; }
