/*
 * Passes short messages between a physical function and its virtual functions through message RAM
 * and control registers. An init routine fills hw->mbx with the routines of its side; the
 * dispatchers call what is installed there, and the posted operations add polling around it. A
 * transfer takes the mailbox lock, copies the dwords and last writes the control bit that tells
 * the other side. Checks consume the event they report and count it in hw->mbx.stats. The init
 * routines leave the timeout at 0, so posted operations work only after other code has set it.
 */
#include "oxl/adapters/module3/zorbe_mbx.h"

#include "oxl/adapters/module3/zorbe/zorbe_osdep.h"
#include "oxl/adapters/module3/zorbe_vf.h"

namespace {

// zorbe_check_for_rst_pf switches over the same three types, so a new type has to be added in both
// places.
bool pfMailboxType(const zorbe_hw* hw) {
  return hw->mac.type == zorbe_mac_QxbEB || hw->mac.type == zorbe_mac_qxc || hw->mac.type == zorbe_mac_qxd;
}

// Resets the parameters and counters but not the operations or the kept v2p_mailbox bits.
void clearBlock(zorbe_hw* hw, UINT32 usecDelay) {
  hw->mbx.timeout = 0;
  hw->mbx.usec_delay = usecDelay;
  hw->mbx.size = ZORBE_VFMAILBOX_SIZE;
  hw->mbx.stats = {};
}

}  // namespace

// ---- Parameters

void zorbe_init_mbx_params_pf(zorbe_hw* hw) {
  if (!pfMailboxType(hw)) return;
  clearBlock(hw, 0);
  zorbe_mbx_operations& ops = hw->mbx.ops;
  ops.read = zorbe_read_mbx_pf;
  ops.write = zorbe_write_mbx_pf;
  ops.read_posted = zorbe_read_posted_mbx;
  ops.write_posted = zorbe_write_posted_mbx;
  ops.check_for_msg = zorbe_check_for_msg_pf;
  ops.check_for_ack = zorbe_check_for_ack_pf;
  ops.check_for_rst = zorbe_check_for_rst_pf;
}

void zorbe_init_mbx_params_vf(zorbe_hw* hw) {
  // Posted operations stay refused until a reset succeeds.
  clearBlock(hw, ZORBE_VF_MBX_USEC_DELAY);
  zorbe_mbx_operations& ops = hw->mbx.ops;
  ops.read = zorbe_read_mbx_vf;
  ops.write = zorbe_write_mbx_vf;
  ops.read_posted = zorbe_read_posted_mbx;
  ops.write_posted = zorbe_write_posted_mbx;
  ops.check_for_msg = zorbe_check_for_msg_vf;
  ops.check_for_ack = zorbe_check_for_ack_vf;
  ops.check_for_rst = zorbe_check_for_rst_vf;
}

void zorbe_init_mbx_ops_generic(zorbe_hw* hw) {
  hw->mbx.ops.read_posted = zorbe_read_posted_mbx;
  hw->mbx.ops.write_posted = zorbe_write_posted_mbx;
}

// ---- Dispatchers

int32_t zorbe_read_mbx(zorbe_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id) {
  ZORBE_ENTER();
  // A read that is too long is shortened without notice: asking for 20 dwords of a 16-dword
  // mailbox fills 16 and leaves the last 4 of `msg` untouched.
  if (size > hw->mbx.size) size = hw->mbx.size;
  if (hw->mbx.ops.read == nullptr) return ZORBE_ERR_MBX;
  return hw->mbx.ops.read(hw, msg, size, mbx_id);
}

int32_t zorbe_write_mbx(zorbe_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id) {
  ZORBE_ENTER();
  // Unlike a read, an oversized write is refused, since a shortened message would reach the other
  // side as if it were whole.
  if (size > hw->mbx.size) {
    zorbe_dbg("%s: Invalid mailbox message size %d", __func__, size);
    return ZORBE_ERR_MBX;
  }
  // Nothing was sent without a write operation: not a success.
  if (hw->mbx.ops.write == nullptr) return ZORBE_ERR_MBX;
  return hw->mbx.ops.write(hw, msg, size, mbx_id);
}

int32_t zorbe_check_for_msg(zorbe_hw* hw, UINT16 mbx_id) {
  ZORBE_ENTER();
  // Success also consumes the event with the installed routines, so a second call fails until the
  // next message arrives.
  return hw->mbx.ops.check_for_msg != nullptr ? hw->mbx.ops.check_for_msg(hw, mbx_id) : ZORBE_ERR_MBX;
}

int32_t zorbe_check_for_ack(zorbe_hw* hw, UINT16 mbx_id) {
  ZORBE_ENTER();
  return hw->mbx.ops.check_for_ack != nullptr ? hw->mbx.ops.check_for_ack(hw, mbx_id) : ZORBE_ERR_MBX;
}

int32_t zorbe_check_for_rst(zorbe_hw* hw, UINT16 mbx_id) {
  ZORBE_ENTER();
  return hw->mbx.ops.check_for_rst != nullptr ? hw->mbx.ops.check_for_rst(hw, mbx_id) : ZORBE_ERR_MBX;
}

// ---- Posted operations

int32_t zorbe_poll_for_msg(zorbe_hw* hw, UINT16 mbx_id) {
  ZORBE_ENTER();
  zorbe_mbx_info& mbx = hw->mbx;
  if (mbx.timeout == 0) return ZORBE_ERR_MBX;
  // With no check installed there is nothing to wait for, so the caller goes straight on.
  if (mbx.ops.check_for_msg == nullptr) return ZORBE_SUCCESS;
  // Counts checks, not delays: with a timeout of 3 and 500 us between polls there are three checks
  // and two delays, about 1000 us in all.
  for (UINT32 polls = 1;; ++polls) {
    if (mbx.ops.check_for_msg(hw, mbx_id) == ZORBE_SUCCESS) return ZORBE_SUCCESS;
    // Tested before the delay, so no time is spent waiting after the last check.
    if (polls >= mbx.timeout) break;
    zorbe_usec_delay(mbx.usec_delay);
  }
  zorbe_dbg("%s: Polling for VF%d mailbox message timedout", __func__, mbx_id);
  return ZORBE_ERR_MBX;
}

int32_t zorbe_poll_for_ack(zorbe_hw* hw, UINT16 mbx_id) {
  ZORBE_ENTER();
  zorbe_mbx_info& mbx = hw->mbx;
  if (mbx.timeout == 0) return ZORBE_ERR_MBX;
  if (mbx.ops.check_for_ack == nullptr) return ZORBE_SUCCESS;
  // Counts in the same way as zorbe_poll_for_msg.
  for (UINT32 polls = 1;; ++polls) {
    if (mbx.ops.check_for_ack(hw, mbx_id) == ZORBE_SUCCESS) return ZORBE_SUCCESS;
    if (polls >= mbx.timeout) break;
    zorbe_usec_delay(mbx.usec_delay);
  }
  zorbe_dbg("%s: Polling for VF%d mailbox ack timedout", __func__, mbx_id);
  return ZORBE_ERR_MBX;
}

int32_t zorbe_read_posted_mbx(zorbe_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id) {
  ZORBE_ENTER();
  // Tested before polling because a successful poll consumes the message event; without a read to
  // follow, the notice of that message would be lost.
  if (hw->mbx.ops.read == nullptr) return ZORBE_ERR_MBX;
  const int32_t status = zorbe_poll_for_msg(hw, mbx_id);
  if (status != ZORBE_SUCCESS) return status;
  return hw->mbx.ops.read(hw, msg, size, mbx_id);
}

int32_t zorbe_write_posted_mbx(zorbe_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id) {
  ZORBE_ENTER();
  // A zero timeout is refused before the write. The poll would refuse it too, but by then the
  // message would have been sent.
  if (hw->mbx.ops.write == nullptr || hw->mbx.timeout == 0) return ZORBE_ERR_MBX;
  const int32_t status = hw->mbx.ops.write(hw, msg, size, mbx_id);
  if (status != ZORBE_SUCCESS) return status;
  // An error from here means that no acknowledgement was seen in time; the message itself has been
  // sent.
  return zorbe_poll_for_ack(hw, mbx_id);
}

// ---- PF routines

int32_t zorbe_obtain_mbx_lock_pf(zorbe_hw* hw, UINT16 vf_number) {
  ZORBE_ENTER();
  // One control register per VF: VF 3 uses 0x04B00 + 12 = 0x04B0C.
  const UINT32 control = ZORBE_PFMAILBOX + 4u * vf_number;
  zorbe_write_reg(hw, control, ZORBE_PFMAILBOX_PFU);
  // The lock is requested by writing the bit and is held only if the bit reads back as set. There
  // is one attempt; retrying is up to the caller.
  if ((zorbe_read_reg(hw, control) & ZORBE_PFMAILBOX_PFU) != 0) return ZORBE_SUCCESS;
  zorbe_dbg("%s: Failed to obtain mailbox lock for VF%d", __func__, vf_number);
  return ZORBE_ERR_MBX;
}

int32_t zorbe_check_for_bit_pf(zorbe_hw* hw, UINT32 mask, int32_t index) {
  const UINT32 cause = ZORBE_PFMBICR + 4u * static_cast<UINT32>(index);
  if ((zorbe_read_reg(hw, cause) & mask) == 0) return ZORBE_ERR_MBX;
  // Writes back only the mask, so events of other VFs in the same register stay pending.
  zorbe_write_reg(hw, cause, mask);
  return ZORBE_SUCCESS;
}

int32_t zorbe_check_for_msg_pf(zorbe_hw* hw, UINT16 vf_number) {
  ZORBE_ENTER();
  // Sixteen VFs share a cause register: VF 20 is bit 4 of register 1, at 0x00714.
  if (zorbe_check_for_bit_pf(hw, ZORBE_PFMBICR_VFREQ << (vf_number % 16), vf_number / 16) != ZORBE_SUCCESS)
    return ZORBE_ERR_MBX;
  ++hw->mbx.stats.reqs;
  return ZORBE_SUCCESS;
}

int32_t zorbe_check_for_ack_pf(zorbe_hw* hw, UINT16 vf_number) {
  ZORBE_ENTER();
  // Acknowledgements sit 16 bits above the messages: VF 20 is bit 20 of the register at 0x00714.
  if (zorbe_check_for_bit_pf(hw, ZORBE_PFMBICR_VFACK << (vf_number % 16), vf_number / 16) != ZORBE_SUCCESS)
    return ZORBE_ERR_MBX;
  ++hw->mbx.stats.acks;
  return ZORBE_SUCCESS;
}

int32_t zorbe_check_for_rst_pf(zorbe_hw* hw, UINT16 vf_number) {
  ZORBE_ENTER();
  const bool high = vf_number >= 32;
  UINT32 events = 0;
  switch (hw->mac.type) {
    case zorbe_mac_QxbEB:
      events = high ? ZORBE_VFLRE_QXB_HIGH : ZORBE_VFLRE_QXB_LOW;
      break;
    case zorbe_mac_qxc:
    case zorbe_mac_qxd:
      events = high ? ZORBE_VFLREC_HIGH : ZORBE_VFLREC_LOW;
      break;
    default:
      return ZORBE_ERR_MBX;
  }
  // Each event register covers 32 VFs: VF 40 is bit 8 of the high one.
  const UINT32 bit = 1u << (vf_number % 32);
  if ((zorbe_read_reg(hw, events) & bit) == 0) return ZORBE_ERR_MBX;
  // Every generation clears the event through the later generations' register.
  zorbe_write_reg(hw, high ? ZORBE_VFLREC_HIGH : ZORBE_VFLREC_LOW, bit);
  ++hw->mbx.stats.rsts;
  return ZORBE_SUCCESS;
}

int32_t zorbe_write_mbx_pf(zorbe_hw* hw, UINT32* msg, UINT16 size, UINT16 vf_number) {
  ZORBE_ENTER();
  const int32_t status = zorbe_obtain_mbx_lock_pf(hw, vf_number);
  if (status != ZORBE_SUCCESS) return status;
  // Discards events left from earlier traffic, so that a later poll for an acknowledgement does
  // not take an old one for the answer to this message. Discarded events are counted in the
  // statistics as well.
  zorbe_check_for_msg_pf(hw, vf_number);
  zorbe_check_for_ack_pf(hw, vf_number);
  // VF 3's RAM starts at 0x13000 + 3 * 64 = 0x130C0. The caller keeps `size` within 16, or the
  // copy would run into the next VF's RAM.
  const UINT32 memory = ZORBE_PFMBMEM + ZORBE_PFMBMEM_STRIDE * vf_number;
  for (UINT16 i = 0; i < size; ++i) zorbe_write_reg(hw, memory + 4u * i, msg[i]);
  // Must follow the copy: the bit tells the VF that the message is complete.
  zorbe_write_reg(hw, ZORBE_PFMAILBOX + 4u * vf_number, ZORBE_PFMAILBOX_STS);
  ++hw->mbx.stats.msgs_tx;
  return ZORBE_SUCCESS;
}

int32_t zorbe_read_mbx_pf(zorbe_hw* hw, UINT32* msg, UINT16 size, UINT16 vf_number) {
  ZORBE_ENTER();
  const int32_t status = zorbe_obtain_mbx_lock_pf(hw, vf_number);
  if (status != ZORBE_SUCCESS) return status;
  const UINT32 memory = ZORBE_PFMBMEM + ZORBE_PFMBMEM_STRIDE * vf_number;
  for (UINT16 i = 0; i < size; ++i) msg[i] = zorbe_read_reg(hw, memory + 4u * i);
  // Sent only after the copy, because the acknowledgement gives the RAM back for the next message.
  zorbe_write_reg(hw, ZORBE_PFMAILBOX + 4u * vf_number, ZORBE_PFMAILBOX_ACK);
  ++hw->mbx.stats.msgs_rx;
  return ZORBE_SUCCESS;
}

// ---- VF routines

UINT32 zorbe_read_v2p_mailbox(zorbe_hw* hw) {
  const UINT32 value = hw->mbx.v2p_mailbox | zorbe_read_reg(hw, ZORBE_VFMAILBOX);
  // Reading the register clears these bits, so they are kept for whichever check wants them. If a
  // check for a message reads 0x30, it uses up 0x10 and leaves 0x20 for the acknowledgement check.
  hw->mbx.v2p_mailbox |= value & ZORBE_VFMAILBOX_R2C_BITS;
  return value;
}

int32_t zorbe_check_for_bit_vf(zorbe_hw* hw, UINT32 mask) {
  const UINT32 value = zorbe_read_v2p_mailbox(hw);
  // Only the bits asked for are dropped, after the read above has merged them into `value`.
  hw->mbx.v2p_mailbox &= ~mask;
  return (value & mask) != 0 ? ZORBE_SUCCESS : ZORBE_ERR_MBX;
}

int32_t zorbe_check_for_msg_vf(zorbe_hw* hw, UINT16) {
  ZORBE_ENTER();
  if (zorbe_check_for_bit_vf(hw, ZORBE_VFMAILBOX_PFSTS) != ZORBE_SUCCESS) return ZORBE_ERR_MBX;
  ++hw->mbx.stats.reqs;
  return ZORBE_SUCCESS;
}

int32_t zorbe_check_for_ack_vf(zorbe_hw* hw, UINT16) {
  ZORBE_ENTER();
  if (zorbe_check_for_bit_vf(hw, ZORBE_VFMAILBOX_PFACK) != ZORBE_SUCCESS) return ZORBE_ERR_MBX;
  ++hw->mbx.stats.acks;
  return ZORBE_SUCCESS;
}

int32_t zorbe_check_for_rst_vf(zorbe_hw* hw, UINT16) {
  ZORBE_ENTER();
  // Either bit counts as a reset, and both are dropped from the kept value together.
  if (zorbe_check_for_bit_vf(hw, ZORBE_VFMAILBOX_RSTI | ZORBE_VFMAILBOX_RSTD) != ZORBE_SUCCESS) return ZORBE_ERR_MBX;
  ++hw->mbx.stats.rsts;
  return ZORBE_SUCCESS;
}

int32_t zorbe_obtain_mbx_lock_vf(zorbe_hw* hw) {
  ZORBE_ENTER();
  zorbe_write_reg(hw, ZORBE_VFMAILBOX, ZORBE_VFMAILBOX_VFU);
  // Read through zorbe_read_v2p_mailbox rather than directly, so that events cleared by this read
  // are not lost. The lock bit is not among the kept bits, so the test shows the register's
  // present state.
  return (zorbe_read_v2p_mailbox(hw) & ZORBE_VFMAILBOX_VFU) != 0 ? ZORBE_SUCCESS : ZORBE_ERR_MBX;
}

int32_t zorbe_write_mbx_vf(zorbe_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id) {
  ZORBE_ENTER();
  const int32_t status = zorbe_obtain_mbx_lock_vf(hw);
  if (status != ZORBE_SUCCESS) return status;
  // Stale events are dropped for the same reason as in zorbe_write_mbx_pf.
  zorbe_check_for_msg_vf(hw, mbx_id);
  zorbe_check_for_ack_vf(hw, mbx_id);
  for (UINT16 i = 0; i < size; ++i) zorbe_write_reg(hw, ZORBE_VFMBMEM + 4u * i, msg[i]);
  ++hw->mbx.stats.msgs_tx;
  // The request bit goes last, when all dwords are in the RAM.
  zorbe_write_reg(hw, ZORBE_VFMAILBOX, ZORBE_VFMAILBOX_REQ);
  return ZORBE_SUCCESS;
}

int32_t zorbe_read_mbx_vf(zorbe_hw* hw, UINT32* msg, UINT16 size, UINT16) {
  ZORBE_ENTER();
  const int32_t status = zorbe_obtain_mbx_lock_vf(hw);
  if (status != ZORBE_SUCCESS) return status;
  for (UINT16 i = 0; i < size; ++i) msg[i] = zorbe_read_reg(hw, ZORBE_VFMBMEM + 4u * i);
  zorbe_write_reg(hw, ZORBE_VFMAILBOX, ZORBE_VFMAILBOX_ACK);
  ++hw->mbx.stats.msgs_rx;
  return ZORBE_SUCCESS;
}
