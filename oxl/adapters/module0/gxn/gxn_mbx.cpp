/*
 * Runs both ends of the PF/VF mailbox, on a buffer that one side must own before touching it. An
 * init function installs one side's operations in hw->mbx.ops; the dispatchers call through them,
 * and the posted variants add a wait built on the same checks. A transfer takes the ownership bit,
 * moves the words, then writes a flag telling the other side that a message is ready or has been
 * consumed. The VF side also keeps a software copy of flags that a register read clears, so its
 * checks share that state.
 */
#include "oxl/adapters/module0/gxn/gxn_mbx.h"

#include "oxl/adapters/module0/gxn/gxn_osdep.h"

namespace {

// The event and control registers hold 16 VFs; a larger number would reach
// other VFs' buffers and registers.
constexpr UINT16 kMaxVfs = 16;

UINT32& savedBits(gxn_hw* hw) { return hw->dev_spec.vf.v2p_mailbox; }

// One dword per VF: VF 3's control register is 0xC00 + 12 = 0xC0C.
UINT32 pfControl(UINT16 vf) { return GXN_P2VMAILBOX + 4u * vf; }
// Word 5 of VF 2's buffer is at 0x800 + 128 + 20 = 0x894. Neither helper checks its arguments, so
// a VF number must be tested against kMaxVfs first.
UINT32 pfWord(UINT16 vf, UINT32 i) { return GXN_VMBMEM + GXN_VMBMEM_STRIDE * vf + 4u * i; }

constexpr UINT32 kVfPollUs = 500;

// One side's parameters: no posted polls until a reset asks for them, the
// statistics zeroed, the side's operations with the shared posted pair.
void installSide(gxn_hw* hw, UINT32 usecDelay, const gxn_mbx_operations& side) {
  gxn_mbx_info& mbx = hw->mbx;
  // With 0 here gxn_write_posted_mbx and the polls fail at once; code that wants posted operations
  // must set a nonzero timeout after this.
  mbx.timeout = 0;
  mbx.usec_delay = usecDelay;
  mbx.size = GXN_VFMAILBOX_SIZE;
  mbx.stats = {};
  mbx.ops.read = side.read;
  mbx.ops.write = side.write;
  mbx.ops.read_posted = gxn_read_posted_mbx;
  mbx.ops.write_posted = gxn_write_posted_mbx;
  mbx.ops.check_for_msg = side.check_for_msg;
  mbx.ops.check_for_ack = side.check_for_ack;
  mbx.ops.check_for_rst = side.check_for_rst;
}

// A check's result, counted in `counter` when it found its flag.
int32_t counted(int32_t result, UINT32& counter) {
  // The counter moves only when a flag was found, so repeated polling does not inflate the
  // statistics.
  if (result == GXN_SUCCESS) ++counter;
  return result;
}

// Calls `check` until it reports its flag, at most mbx.timeout times, with
// mbx.usec_delay between calls; runs out: posted operations off.
int32_t pollFor(gxn_hw* hw, int32_t (*check)(gxn_hw*, UINT16), UINT16 mbx_id) {
  UINT32 countdown = hw->mbx.timeout;
  // Tested before the missing check below, so switched-off posted operations fail even where no
  // check is installed.
  if (countdown == 0) return GXN_ERR_MBX;
  if (check == nullptr) return GXN_SUCCESS;
  // A timeout of 3 gives up to three checks with two delays between them. A flag found on the
  // third check leaves the countdown at 1, which still counts as success.
  while (check(hw, mbx_id) != GXN_SUCCESS) {
    if (--countdown == 0) break;
    gxn_usec_delay(hw->mbx.usec_delay);
  }
  if (countdown == 0) hw->mbx.timeout = 0;
  return countdown != 0 ? GXN_SUCCESS : GXN_ERR_MBX;
}

// A missing check is an error here, whereas pollFor takes it as success.
template <typename Check>
int32_t dispatchCheck(gxn_hw* hw, Check check, UINT16 mbx_id) {
  return check != nullptr ? check(hw, mbx_id) : GXN_ERR_MBX;
}

}  // namespace

// ---- Parameters

int32_t gxn_init_mbx_params_pf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  const UINT32 type = hw->mac.type;
  // Other MAC types keep hw->mbx as it was, yet still get a success result.
  if (type != gxn_qebb && type != gxn_qebd && type != gxn_qebe) return GXN_SUCCESS;
  // The initialiser is positional, so its order must follow the declaration of gxn_mbx_operations;
  // installSide does not use the null entries.
  installSide(hw, 0, {nullptr, gxn_read_mbx_pf, gxn_write_mbx_pf, nullptr, nullptr, gxn_check_for_msg_pf,
                      gxn_check_for_ack_pf, gxn_check_for_rst_pf});
  return GXN_SUCCESS;
}

int32_t gxn_init_mbx_params_vf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  installSide(hw, kVfPollUs, {nullptr, gxn_read_mbx_vf, gxn_write_mbx_vf, nullptr, nullptr, gxn_check_for_msg_vf,
                              gxn_check_for_ack_vf, gxn_check_for_rst_vf});
  return GXN_SUCCESS;
}

// ---- Dispatchers

int32_t gxn_read_mbx(gxn_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id) {
  gxn_trace_entry(__func__);
  // A read of 20 words becomes one of 16; the caller is not told that it was shortened.
  if (size > hw->mbx.size) size = hw->mbx.size;
  if (hw->mbx.ops.read == nullptr) return GXN_ERR_MBX;
  return hw->mbx.ops.read(hw, msg, size, mbx_id);
}

int32_t gxn_write_mbx(gxn_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id) {
  gxn_trace_entry(__func__);
  // Refused rather than cut, so the receiver does not get half a message.
  if (size > hw->mbx.size) return GXN_ERR_MBX;
  if (hw->mbx.ops.write == nullptr) return GXN_SUCCESS;
  return hw->mbx.ops.write(hw, msg, size, mbx_id);
}

int32_t gxn_check_for_msg(gxn_hw* hw, UINT16 mbx_id) {
  gxn_trace_entry(__func__);
  return dispatchCheck(hw, hw->mbx.ops.check_for_msg, mbx_id);
}

int32_t gxn_check_for_ack(gxn_hw* hw, UINT16 mbx_id) {
  gxn_trace_entry(__func__);
  return dispatchCheck(hw, hw->mbx.ops.check_for_ack, mbx_id);
}

int32_t gxn_check_for_rst(gxn_hw* hw, UINT16 mbx_id) {
  gxn_trace_entry(__func__);
  return dispatchCheck(hw, hw->mbx.ops.check_for_rst, mbx_id);
}

// ---- Posted operations

int32_t gxn_poll_for_msg(gxn_hw* hw, UINT16 mbx_id) {
  gxn_trace_entry(__func__);
  return pollFor(hw, hw->mbx.ops.check_for_msg, mbx_id);
}

int32_t gxn_poll_for_ack(gxn_hw* hw, UINT16 mbx_id) {
  gxn_trace_entry(__func__);
  return pollFor(hw, hw->mbx.ops.check_for_ack, mbx_id);
}

int32_t gxn_read_posted_mbx(gxn_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id) {
  gxn_trace_entry(__func__);
  if (hw->mbx.ops.read == nullptr) return GXN_ERR_MBX;
  const int32_t ret = gxn_poll_for_msg(hw, mbx_id);
  if (ret != GXN_SUCCESS) return ret;
  // Calls the operation directly, without the size cut of gxn_read_mbx, so the caller must keep
  // `size` within the mailbox.
  return hw->mbx.ops.read(hw, msg, size, mbx_id);
}

int32_t gxn_write_posted_mbx(gxn_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id) {
  gxn_trace_entry(__func__);
  // The timeout is tested before the write, so no message goes out when its acknowledgement could
  // not be waited for.
  if (hw->mbx.ops.write == nullptr || hw->mbx.timeout == 0) return GXN_ERR_MBX;
  const int32_t ret = hw->mbx.ops.write(hw, msg, size, mbx_id);
  if (ret != GXN_SUCCESS) return ret;
  return gxn_poll_for_ack(hw, mbx_id);
}

// ---- PF side

int32_t gxn_obtain_mbx_lock_pf(gxn_hw* hw, UINT16 vf_number) {
  gxn_trace_entry(__func__);
  if (vf_number >= kMaxVfs) return GXN_ERR_MBX;
  gxn_write_reg(hw, pfControl(vf_number), GXN_P2VMAILBOX_PFU);
  // The write is only a request: reading the bit back shows whether the PF got the buffer. There
  // is no retry here.
  return (gxn_read_reg(hw, pfControl(vf_number)) & GXN_P2VMAILBOX_PFU) ? GXN_SUCCESS : GXN_ERR_MBX;
}

int32_t gxn_check_for_bit_pf(gxn_hw* hw, UINT32 mask) {
  gxn_trace_entry(__func__);
  const UINT32 events = gxn_read_reg(hw, GXN_MBVFICR);
  if ((events & mask) == 0) return GXN_ERR_MBX;
  // Writing back only the mask clears just this event; events of other VFs in the same register
  // stay pending.
  gxn_write_reg(hw, GXN_MBVFICR, mask);
  return GXN_SUCCESS;
}

int32_t gxn_check_for_msg_pf(gxn_hw* hw, UINT16 vf_number) {
  gxn_trace_entry(__func__);
  if (vf_number >= kMaxVfs) return GXN_ERR_MBX;
  return counted(gxn_check_for_bit_pf(hw, GXN_MBVFICR_VFREQ << vf_number), hw->mbx.stats.reqs);
}

int32_t gxn_check_for_ack_pf(gxn_hw* hw, UINT16 vf_number) {
  gxn_trace_entry(__func__);
  if (vf_number >= kMaxVfs) return GXN_ERR_MBX;
  // VF 3's acknowledge flag is 0x10000 << 3 = 0x80000, its request flag 1 << 3 = 0x8.
  return counted(gxn_check_for_bit_pf(hw, GXN_MBVFICR_VFACK << vf_number), hw->mbx.stats.acks);
}

int32_t gxn_check_for_rst_pf(gxn_hw* hw, UINT16 vf_number) {
  gxn_trace_entry(__func__);
  if (vf_number >= kMaxVfs) return GXN_ERR_MBX;
  const UINT32 bit = 1u << vf_number;
  if ((gxn_read_reg(hw, GXN_VFLRE) & bit) == 0) return GXN_ERR_MBX;
  gxn_write_reg(hw, GXN_VFLRE, bit);
  ++hw->mbx.stats.rsts;
  return GXN_SUCCESS;
}

int32_t gxn_write_mbx_pf(gxn_hw* hw, UINT32* msg, UINT16 size, UINT16 vf_number) {
  gxn_trace_entry(__func__);
  const int32_t ret = gxn_obtain_mbx_lock_pf(hw, vf_number);
  if (ret != GXN_SUCCESS) return ret;
  // Flags left from earlier exchanges would answer this one.
  gxn_check_for_msg_pf(hw, vf_number);
  gxn_check_for_ack_pf(hw, vf_number);
  for (UINT16 i = 0; i < size; ++i) gxn_write_reg(hw, pfWord(vf_number, i), msg[i]);
  // Must follow the data words. The value lacks the PFU bit, so this one write both announces the
  // message and gives up the buffer.
  gxn_write_reg(hw, pfControl(vf_number), GXN_P2VMAILBOX_STS);
  ++hw->mbx.stats.msgs_tx;
  return GXN_SUCCESS;
}

int32_t gxn_read_mbx_pf(gxn_hw* hw, UINT32* msg, UINT16 size, UINT16 vf_number) {
  gxn_trace_entry(__func__);
  const int32_t ret = gxn_obtain_mbx_lock_pf(hw, vf_number);
  if (ret != GXN_SUCCESS) return ret;
  for (UINT16 i = 0; i < size; ++i) msg[i] = gxn_read_reg(hw, pfWord(vf_number, i));
  // Written only after the copy, since it tells the VF that its message is consumed and drops the
  // PF's ownership.
  gxn_write_reg(hw, pfControl(vf_number), GXN_P2VMAILBOX_ACK);
  ++hw->mbx.stats.msgs_rx;
  return GXN_SUCCESS;
}

// ---- VF side

UINT32 gxn_read_v2p_mailbox(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // A read of 0x90 during a message check saves both bits; the check consumes 0x10, and 0x80 stays
  // saved for a later gxn_check_for_rst_vf. RSTI (0x40) is not in the saved set and is seen only
  // while the register shows it.
  const UINT32 v2p = gxn_read_reg(hw, GXN_V2PMAILBOX) | savedBits(hw);
  savedBits(hw) |= v2p & GXN_V2PMAILBOX_R2C_BITS;
  return v2p;
}

int32_t gxn_check_for_bit_vf(gxn_hw* hw, UINT32 mask) {
  gxn_trace_entry(__func__);
  const UINT32 v2p = gxn_read_v2p_mailbox(hw);
  // Consumes the flag so that the next check does not report it again; the result comes from the
  // local copy taken before.
  savedBits(hw) &= ~mask;
  return (v2p & mask) ? GXN_SUCCESS : GXN_ERR_MBX;
}

int32_t gxn_obtain_mbx_lock_vf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_write_reg(hw, GXN_V2PMAILBOX, GXN_V2PMAILBOX_VFU);
  // Reads through gxn_read_v2p_mailbox because a plain register read would lose message,
  // acknowledge and reset-done flags pending at that moment.
  return (gxn_read_v2p_mailbox(hw) & GXN_V2PMAILBOX_VFU) ? GXN_SUCCESS : GXN_ERR_MBX;
}

int32_t gxn_check_for_msg_vf(gxn_hw* hw, UINT16) {
  gxn_trace_entry(__func__);
  return counted(gxn_check_for_bit_vf(hw, GXN_V2PMAILBOX_PFSTS), hw->mbx.stats.reqs);
}

int32_t gxn_check_for_ack_vf(gxn_hw* hw, UINT16) {
  gxn_trace_entry(__func__);
  return counted(gxn_check_for_bit_vf(hw, GXN_V2PMAILBOX_PFACK), hw->mbx.stats.acks);
}

int32_t gxn_check_for_rst_vf(gxn_hw* hw, UINT16) {
  gxn_trace_entry(__func__);
  // Either bit counts as a reset, and both are consumed together, so finding the two at once
  // counts one reset.
  return counted(gxn_check_for_bit_vf(hw, GXN_V2PMAILBOX_RSTI | GXN_V2PMAILBOX_RSTD), hw->mbx.stats.rsts);
}

int32_t gxn_write_mbx_vf(gxn_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id) {
  gxn_trace_entry(__func__);
  const int32_t ret = gxn_obtain_mbx_lock_vf(hw);
  if (ret != GXN_SUCCESS) return ret;
  // Flags left from earlier exchanges would answer this one.
  gxn_check_for_msg_vf(hw, mbx_id);
  gxn_check_for_ack_vf(hw, mbx_id);
  for (UINT16 i = 0; i < size; ++i) gxn_write_reg(hw, GXN_VF_VMBMEM + 4u * i, msg[i]);
  ++hw->mbx.stats.msgs_tx;
  // Last, once the words are in place; without VFU in the value, it also gives the buffer up to
  // the PF.
  gxn_write_reg(hw, GXN_V2PMAILBOX, GXN_V2PMAILBOX_REQ);
  return GXN_SUCCESS;
}

int32_t gxn_read_mbx_vf(gxn_hw* hw, UINT32* msg, UINT16 size, UINT16) {
  gxn_trace_entry(__func__);
  const int32_t ret = gxn_obtain_mbx_lock_vf(hw);
  if (ret != GXN_SUCCESS) return ret;
  for (UINT16 i = 0; i < size; ++i) msg[i] = gxn_read_reg(hw, GXN_VF_VMBMEM + 4u * i);
  gxn_write_reg(hw, GXN_V2PMAILBOX, GXN_V2PMAILBOX_ACK);
  ++hw->mbx.stats.msgs_rx;
  return GXN_SUCCESS;
}
