/*
 * Programs the adapter's filters that steer received flows to queues, in two modes: perfect
 * filters, which write a flow's fields with a bucket hash, and signature filters, which write only
 * a hash. One of the two init functions sets the mode and starts the table before filters are
 * added. A perfect add checks its arguments, programs the mask, masks and hashes the input, then
 * issues the command; a signature add goes straight from hash to command. Both work through one
 * set of registers on the adapter, and nothing here takes a lock, so callers must keep these
 * sequences from interleaving.
 */
#include "oxl/adapters/module3/zorbe/zorbe_fdir.h"

#include <initializer_list>

#include "oxl/adapters/module3/zorbe/zorbe_osdep.h"

namespace {

// Swaps whatever the host order is, so the conversions hold on a little-endian host only.
constexpr UINT16 ntohs16(UINT16 v) { return __builtin_bswap16(v); }
constexpr UINT32 ntohl32(UINT32 v) { return __builtin_bswap32(v); }
constexpr UINT32 halvesExchanged(UINT32 v) { return (v >> 16) | (v << 16); }

constexpr UINT32 kAddFlowCommand =
    ZORBE_FDIRCMD_CMD_ADD_FLOW | ZORBE_FDIRCMD_FILTER_UPDATE | ZORBE_FDIRCMD_LAST | ZORBE_FDIRCMD_QUEUE_EN;
static_assert(kAddFlowCommand == 0x8809);

// Perfect match, report status, drop queue 0x7F, flex offset 6, 10 filters
// per bucket, full threshold 4; the signature mode keeps the last three.
constexpr UINT32 kPerfectModeControl = 0x4A067F30;
constexpr UINT32 kSignatureModeControl = 0x4A060000;
// Leaves VLAN and pool out of the match, in step with zorbe_fdir_add_signature_filter_qxb, which
// hashes neither.
constexpr UINT32 kSignatureModeMasks = ZORBE_FDIRM_VLANID | ZORBE_FDIRM_VLANP | ZORBE_FDIRM_POOL;

constexpr UINT32 kCommandPolls = 10;
constexpr UINT32 kCommandPollUs = 10;
constexpr UINT32 kInitPolls = 10;
constexpr UINT32 kInitPollMs = 1;

constexpr UINT8 kPoolMaskBits = 0x7F;
// What FDIRCMD's receive-queue (bits 22:16) and pool (bits 29:24) fields
// hold; a larger value would run into the fields beside them.
constexpr UINT32 kCommandQueues = 1u << 7;
constexpr UINT32 kCommandPools = 1u << 6;
constexpr UINT16 kVlanPriorityIgnored = 0xEFFF;  // bit 12 (CFI) takes no part
constexpr UINT16 kVlanIdMask = 0x0FFF;
constexpr UINT16 kVlanPriorityMask = 0xE000;

bool bit(UINT32 key, unsigned n) { return (key & (1u << n)) != 0; }

// One round n of the three hashes over lo (key bits n) and hi (bits n + 16).
struct SignatureHashes {
  UINT32 common = 0;
  UINT32 bucket = 0;
  UINT32 sig = 0;
  // Key bits 0 to 15 select shifts of lo and bits 16 to 31 shifts of hi, so rounds 0 to 15 use
  // each key bit once.
  void round(unsigned n, UINT32 lo, UINT32 hi) {
    step(n, lo);
    step(n + 16, hi);
  }

 private:
  // A key bit in the common key goes to common alone, and the caller folds that into both results
  // at the end. The signature shift puts bit n of the word at bit 16, where common << 16 will also
  // put it. For keyBit 20, n is 4: the word is hi, shifted right by 4 for common or bucket and
  // left by 12 for sig.
  void step(unsigned keyBit, UINT32 word) {
    const unsigned n = keyBit & 15;
    if (bit(ZORBE_ATR_COMMON_HASH_KEY, keyBit))
      common ^= word >> n;
    else if (bit(ZORBE_ATR_BUCKET_HASH_KEY, keyBit))
      bucket ^= word >> n;
    else if (bit(ZORBE_ATR_SIGNATURE_HASH_KEY, keyBit))
      sig ^= word << (16 - n);
  }
};

// The perfect hash's rounds: the bucket key alone.
struct BucketHash {
  UINT32 bucket = 0;
  void round(unsigned n, UINT32 lo, UINT32 hi) {
    if (bit(ZORBE_ATR_BUCKET_HASH_KEY, n)) bucket ^= lo >> n;
    if (bit(ZORBE_ATR_BUCKET_HASH_KEY, n + 16)) bucket ^= hi >> n;
  }
};

// Both hashes fold the flow into the common words the same way: round 0
// sees lo before the flow is mixed into it.
template <typename Hashes>
void runRounds(Hashes& hashes, UINT32 flow, UINT32 commonWord) {
  UINT32 hi = commonWord;
  UINT32 lo = halvesExchanged(hi);
  // lo has to be taken from hi before this line mixes the flow in. With a common word of 0 and a
  // flow of 0x00020000, hi becomes 0x00020002 here and lo becomes 0x00020000 after round 0.
  hi ^= flow ^ (flow >> 16);
  hashes.round(0, lo, hi);
  lo ^= flow ^ (flow << 16);
  for (unsigned n = 1; n < 16; ++n) hashes.round(n, lo, hi);
}

// Reverses the bit order of each 16-bit half.
constexpr UINT32 reverseHalves(UINT32 v) {
  // Swaps neighbouring bits, then pairs, nibbles and bytes, and stops short of swapping the
  // halves, so each port stays in its own half. 0x1234 in the upper half comes out as 0x2C48 in
  // the upper half.
  v = ((v & 0x55555555) << 1) | ((v & 0xAAAAAAAA) >> 1);
  v = ((v & 0x33333333) << 2) | ((v & 0xCCCCCCCC) >> 2);
  v = ((v & 0x0F0F0F0F) << 4) | ((v & 0xF0F0F0F0) >> 4);
  return ((v & 0x00FF00FF) << 8) | ((v & 0xFF00FF00) >> 8);
}
static_assert(reverseHalves(0x00010001) == 0x80008000);
static_assert(reverseHalves(0x0000F00F) == 0x0000F00F && reverseHalves(0x12340000) == 0x2C480000);

void writeFlushed(zorbe_hw* hw, UINT32 reg, UINT32 value) {
  zorbe_write_reg(hw, reg, value);
  zorbe_write_flush(hw);
}

// Polls FDIRCMD until its command bits clear: true when idle.
bool commandIdle(zorbe_hw* hw) {
  // Reads before it waits, so an idle unit costs no delay; a busy one is given up after ten reads,
  // about 100 microseconds.
  for (UINT32 i = 0; i < kCommandPolls; ++i) {
    if ((zorbe_read_reg(hw, ZORBE_FDIRCMD) & ZORBE_FDIRCMD_CMD_MASK) == 0) return true;
    zorbe_usec_delay(kCommandPollUs);
  }
  return false;
}

// Polls FDIRCTRL for the initialisation's done bit.
bool initDone(zorbe_hw* hw) {
  // Gives up after ten reads a millisecond apart, about 10 ms in all.
  for (UINT32 i = 0; i < kInitPolls; ++i) {
    if ((zorbe_read_reg(hw, ZORBE_FDIRCTRL) & ZORBE_FDIRCTRL_INIT_DONE) != 0) return true;
    zorbe_msec_delay(kInitPollMs);
  }
  return false;
}

void setupRxPba(zorbe_hw* hw, UINT32 fdirctrl) {
  // The low five bits of fdirctrl set the size passed on: 1 gives 64, 2 gives 128, 3 gives 256. A
  // MAC without this operation skips the step.
  if (hw->mac.ops.setup_rxpba != nullptr) hw->mac.ops.setup_rxpba(hw, 0, 32u << (fdirctrl & 0x1F), 0);
}

}  // namespace

UINT32 zorbe_atr_compute_sig_hash_qxb(zorbe_atr_hash_dword input, zorbe_atr_hash_dword common) {
  SignatureHashes h;
  runRounds(h, ntohl32(input.dword), ntohl32(common.dword));
  // The result carries the bucket in bits 14:0 and the signature in bits 30:16, with bits 15 and
  // 31 clear, which is the layout written to FDIRHASH as it stands.
  const UINT32 bucket = (h.bucket ^ h.common) & 0x7FFF;
  const UINT32 sig = (h.sig ^ (h.common << 16)) & 0x7FFF0000;
  return sig ^ bucket;
}

void zorbe_atr_compute_perfect_hash_qxb(zorbe_atr_input* input, const zorbe_atr_input* input_mask) {
  // Masks the caller's input in place. The filter is later written from these masked fields, so
  // the hash and the programmed values agree.
  for (unsigned i = 0; i < 11; ++i) input->dword_stream[i] &= input_mask->dword_stream[i];
  UINT32 rest = 0;
  // Starts at 1 because dword 0 goes into the rounds separately, as the flow word.
  for (unsigned i = 1; i < 11; ++i) rest ^= input->dword_stream[i];
  BucketHash h;
  runRounds(h, ntohl32(input->dword_stream[0]), ntohl32(rest));
  input->bkt_hash = static_cast<UINT16>(h.bucket & 0x1FFF);
}

UINT32 zorbe_get_fdirtcpm_qxb(const zorbe_atr_input* input_mask) {
  // Destination port in the upper half, source port in the lower, each then bit-reversed: a source
  // mask of 0xF000 in host order ends up as 0x000F.
  const UINT32 value = static_cast<UINT32>(ntohs16(input_mask->dst_port)) << 16 | ntohs16(input_mask->src_port);
  return reverseHalves(value);
}

int32_t zorbe_fdir_set_input_mask_qxb(zorbe_hw* hw, const zorbe_atr_input* input_mask) {
  ZORBE_ENTER();
  // Only reported; the call goes on.
  if (input_mask->bkt_hash != 0) zorbe_dbg("%s:  bucket hash should always be 0 in mask\n", __func__);

  // Bits set in fdirm exclude a field from the match. Every field accepts only the mask values
  // listed in its switch, and all checks come before the first register write, so a refused mask
  // leaves the hardware as it was.
  UINT32 fdirm = 0;
  switch (input_mask->vm_pool & kPoolMaskBits) {
    case 0:
      fdirm |= ZORBE_FDIRM_POOL | ZORBE_FDIRM_DIPV6;
      break;
    case kPoolMaskBits:
      fdirm |= ZORBE_FDIRM_DIPV6;
      break;
    default:
      zorbe_dbg("%s:  Error on vm pool mask\n", __func__);
      return ZORBE_ERR_CONFIG;
  }

  switch (input_mask->flow_type & ZORBE_ATR_L4TYPE_MASK) {
    case 0:
      // With no layer 4 type to match, the ports have no meaning, so a port mask is refused.
      if (input_mask->src_port != 0 || input_mask->dst_port != 0) {
        zorbe_dbg("%s:  Error on src/dst port mask\n", __func__);
        return ZORBE_ERR_CONFIG;
      }
      fdirm |= ZORBE_FDIRM_L4P;
      break;
    case ZORBE_ATR_L4TYPE_MASK:
      break;
    default:
      zorbe_dbg("%s:  Error on flow type mask\n", __func__);
      return ZORBE_ERR_CONFIG;
  }

  // A host-order mask of 0x1FFF becomes 0x0FFF here and matches on the VLAN id alone; 0xFFFF
  // becomes 0xEFFF and matches on id and priority.
  switch (ntohs16(input_mask->vlan_id) & kVlanPriorityIgnored) {
    case 0:
      fdirm |= ZORBE_FDIRM_VLANID | ZORBE_FDIRM_VLANP;
      break;
    case kVlanIdMask:
      fdirm |= ZORBE_FDIRM_VLANP;
      break;
    case kVlanPriorityMask:
      fdirm |= ZORBE_FDIRM_VLANID;
      break;
    case kVlanPriorityIgnored:
      break;
    default:
      zorbe_dbg("%s:  Error on VLAN mask\n", __func__);
      return ZORBE_ERR_CONFIG;
  }

  switch (input_mask->flex_bytes) {
    case 0:
      fdirm |= ZORBE_FDIRM_FLEX;
      break;
    case 0xFFFF:
      break;
    default:
      zorbe_dbg("%s:  Error on flexible byte mask\n", __func__);
      return ZORBE_ERR_CONFIG;
  }

  zorbe_write_reg(hw, ZORBE_FDIRM, fdirm);
  // The caller sets a bit to compare it, the registers set a bit to ignore it, hence the inversion
  // here and for the addresses. Full port masks give 0, and absent ones give 0xFFFFFFFF.
  const UINT32 ports = ~zorbe_get_fdirtcpm_qxb(input_mask);
  zorbe_write_reg(hw, ZORBE_FDIRTCPM, ports);
  zorbe_write_reg(hw, ZORBE_FDIRUDPM, ports);
  zorbe_write_reg(hw, ZORBE_FDIRSIP4M, ~input_mask->src_ip[0]);
  zorbe_write_reg(hw, ZORBE_FDIRDIP4M, ~input_mask->dst_ip[0]);
  return ZORBE_SUCCESS;
}

int32_t zorbe_fdir_write_perfect_filter_qxb(zorbe_hw* hw, const zorbe_atr_input* input, UINT16 soft_id,
                                            UINT8 queue) {
  ZORBE_ENTER();
  // Expects bkt_hash already computed, queue below 128 and vm_pool below 64, since none of them is
  // checked here. Addresses go out as stored, while ports and VLAN are swapped to host order.
  zorbe_write_reg(hw, ZORBE_FDIRIPSA, input->src_ip[0]);
  zorbe_write_reg(hw, ZORBE_FDIRIPDA, input->dst_ip[0]);
  zorbe_write_reg(hw, ZORBE_FDIRPORT,
                  static_cast<UINT32>(ntohs16(input->dst_port)) << 16 | ntohs16(input->src_port));
  zorbe_write_reg(hw, ZORBE_FDIRVLAN, static_cast<UINT32>(input->flex_bytes) << 16 | ntohs16(input->vlan_id));
  // The software id sits above the bucket: id 5 with bucket 0x0123 gives 0x00050123. The flush
  // gets the hash to the device before the command that uses it.
  writeFlushed(hw, ZORBE_FDIRHASH, static_cast<UINT32>(soft_id) << 16 | input->bkt_hash);

  UINT32 command = kAddFlowCommand;
  if (queue == ZORBE_FDIR_DROP_QUEUE) command |= ZORBE_FDIRCMD_DROP;
  command |= static_cast<UINT32>(input->flow_type) << ZORBE_FDIRCMD_FLOW_TYPE_SHIFT;
  command |= static_cast<UINT32>(queue) << ZORBE_FDIRCMD_RX_QUEUE_SHIFT;
  command |= static_cast<UINT32>(input->vm_pool) << ZORBE_FDIRCMD_VT_POOL_SHIFT;
  // Written last because it starts the insertion from the registers filled above. Success means
  // the command was issued; its completion is not polled.
  zorbe_write_reg(hw, ZORBE_FDIRCMD, command);
  return ZORBE_SUCCESS;
}

int32_t zorbe_fdir_add_perfect_filter_qxb(zorbe_hw* hw, zorbe_atr_input* input, zorbe_atr_input* input_mask,
                                          UINT16 soft_id, UINT8 queue) {
  ZORBE_ENTER();
  const bool noPorts = input->src_port == 0 && input->dst_port == 0;
  UINT8 flowTypeMask = ZORBE_ATR_L4TYPE_IPV6_MASK | ZORBE_ATR_L4TYPE_MASK;
  switch (input->flow_type) {
    case ZORBE_ATR_FLOW_TYPE_IPV4:
    case ZORBE_ATR_FLOW_TYPE_IPV6:
      // Plain IP flows leave the layer 4 bits out of the mask, so zorbe_fdir_set_input_mask_qxb
      // will also insist on zero port masks. They then share the SCTP rule that the input has no
      // ports.
      flowTypeMask = ZORBE_ATR_L4TYPE_IPV6_MASK;
      [[fallthrough]];
    case ZORBE_ATR_FLOW_TYPE_SCTPV4:
    case ZORBE_ATR_FLOW_TYPE_SCTPV6:
      if (!noPorts) {
        zorbe_dbg("%s:  Error on src/dst port\n", __func__);
        return ZORBE_ERR_CONFIG;
      }
      break;
    case ZORBE_ATR_FLOW_TYPE_UDPV4:
    case ZORBE_ATR_FLOW_TYPE_TCPV4:
    case ZORBE_ATR_FLOW_TYPE_UDPV6:
    case ZORBE_ATR_FLOW_TYPE_TCPV6:
      break;
    default:
      zorbe_dbg("%s:  Error on flow type input\n", __func__);
      return ZORBE_ERR_CONFIG;
  }
  // Checked before the mask or any register changes. The highest values that pass are queue 127
  // and pool 63.
  if (queue >= kCommandQueues || input->vm_pool >= kCommandPools) return ZORBE_ERR_PARAM;
  // Overwrites the caller's flow type mask, and must come before the call below, which reads it.
  // That call reprograms mask registers shared by the whole adapter, so filters meant to coexist
  // need the same mask.
  input_mask->flow_type = flowTypeMask;
  const int32_t status = zorbe_fdir_set_input_mask_qxb(hw, input_mask);
  if (status != ZORBE_SUCCESS) return status;
  zorbe_atr_compute_perfect_hash_qxb(input, input_mask);
  return zorbe_fdir_write_perfect_filter_qxb(hw, input, soft_id, queue);
}

int32_t zorbe_fdir_erase_perfect_filter_qxb(zorbe_hw* hw, const zorbe_atr_input* input, UINT16 soft_id) {
  ZORBE_ENTER();
  // The filter is found by software id and bucket, so input must still hold the bkt_hash that the
  // add stored in it.
  const UINT32 hash = static_cast<UINT32>(soft_id) << 16 | input->bkt_hash;
  writeFlushed(hw, ZORBE_FDIRHASH, hash);
  zorbe_write_reg(hw, ZORBE_FDIRCMD, ZORBE_FDIRCMD_CMD_QUERY_REM_FILT);
  UINT32 command = 0;
  UINT32 i = 0;
  for (; i < kCommandPolls; ++i) {
    zorbe_usec_delay(kCommandPollUs);
    command = zorbe_read_reg(hw, ZORBE_FDIRCMD);
    if ((command & ZORBE_FDIRCMD_CMD_MASK) == 0) break;
  }
  // A query that never finishes says nothing about the filter, so the caller is told that the
  // tables need reinitialising.
  if (i == kCommandPolls) return ZORBE_ERR_FDIR_REINIT;
  // A filter that is not there counts as success. For one that is, the hash is written again
  // before the remove command, as the query has used the register in between.
  if ((command & ZORBE_FDIRCMD_FILTER_VALID) != 0) {
    writeFlushed(hw, ZORBE_FDIRHASH, hash);
    zorbe_write_reg(hw, ZORBE_FDIRCMD, ZORBE_FDIRCMD_CMD_REMOVE_FLOW);
  }
  return ZORBE_SUCCESS;
}

int32_t zorbe_fdir_add_signature_filter_qxb(zorbe_hw* hw, zorbe_atr_hash_dword input, zorbe_atr_hash_dword common,
                                            UINT8 queue) {
  ZORBE_ENTER();
  const UINT8 flow_type = input.formatted.flow_type;
  // Plain IP types are refused here, unlike in the perfect mode: a signature needs a layer 4 flow
  // type.
  switch (flow_type) {
    case ZORBE_ATR_FLOW_TYPE_UDPV4:
    case ZORBE_ATR_FLOW_TYPE_TCPV4:
    case ZORBE_ATR_FLOW_TYPE_SCTPV4:
    case ZORBE_ATR_FLOW_TYPE_UDPV6:
    case ZORBE_ATR_FLOW_TYPE_TCPV6:
    case ZORBE_ATR_FLOW_TYPE_SCTPV6:
      break;
    default:
      zorbe_dbg("%s:  Error on flow type input\n", __func__);
      return ZORBE_ERR_CONFIG;
  }
  if (queue >= kCommandQueues) return ZORBE_ERR_PARAM;
  // The pool and VLAN take no part in a signature.
  zorbe_atr_hash_dword flow{};
  flow.formatted.flow_type = flow_type;
  const UINT32 hash = zorbe_atr_compute_sig_hash_qxb(flow, common);
  const UINT32 command = kAddFlowCommand | static_cast<UINT32>(flow_type) << ZORBE_FDIRCMD_FLOW_TYPE_SHIFT |
                         static_cast<UINT32>(queue) << ZORBE_FDIRCMD_RX_QUEUE_SHIFT;
  zorbe_write_reg(hw, ZORBE_FDIRHASH, hash);
  zorbe_write_reg(hw, ZORBE_FDIRCMD, command);
  zorbe_dbg("%s: Tx Queue=%x hash=%x\n", __func__, queue, hash);
  return ZORBE_SUCCESS;
}

int32_t zorbe_fdir_enable_qxb(zorbe_hw* hw, UINT32 fdirctrl) {
  ZORBE_ENTER();
  // Both keys must be in place before the FDIRCTRL write, which starts the initialisation that is
  // then polled.
  zorbe_write_reg(hw, ZORBE_FDIRHKEY, ZORBE_ATR_BUCKET_HASH_KEY);
  zorbe_write_reg(hw, ZORBE_FDIRSKEY, ZORBE_ATR_SIGNATURE_HASH_KEY);
  writeFlushed(hw, ZORBE_FDIRCTRL, fdirctrl);
  if (initDone(hw)) return ZORBE_SUCCESS;
  zorbe_dbg("%s: Flow Director poll time exceeded!\n", __func__);
  return ZORBE_ERR_FDIR_REINIT;
}

int32_t zorbe_init_fdir_perfect_qxb(zorbe_hw* hw, UINT32 fdirctrl) {
  ZORBE_ENTER();
  // Takes the caller's fdirctrl, before the mode bits are added. Those set bit 4, so a value of 1
  // would shift by 17 instead of 1.
  setupRxPba(hw, fdirctrl);
  return zorbe_fdir_enable_qxb(hw, fdirctrl | kPerfectModeControl);
}

int32_t zorbe_init_fdir_signature_qxb(zorbe_hw* hw, UINT32 fdirctrl) {
  ZORBE_ENTER();
  setupRxPba(hw, fdirctrl);
  zorbe_write_reg(hw, ZORBE_FDIRM, kSignatureModeMasks);
  return zorbe_fdir_enable_qxb(hw, fdirctrl | kSignatureModeControl);
}

int32_t zorbe_reinit_fdir_tables_qxb(zorbe_hw* hw) {
  ZORBE_ENTER();
  // Saved so that the same mode and size can be written back below.
  const UINT32 fdirctrl = zorbe_read_reg(hw, ZORBE_FDIRCTRL);
  // Comes before any write, so an abort leaves the tables untouched.
  if (!commandIdle(hw)) {
    zorbe_dbg("%s: Flow Director previous command isn't complete, aborting table re-initialization.\n", __func__);
    return ZORBE_ERR_FDIR_REINIT;
  }
  writeFlushed(hw, ZORBE_FDIRFREE, 0);
  // CLEARHT is set and then cleared as two flushed writes, so the device sees both; reading the
  // register each time keeps its other bits.
  writeFlushed(hw, ZORBE_FDIRCMD, zorbe_read_reg(hw, ZORBE_FDIRCMD) | ZORBE_FDIRCMD_CLEARHT);
  writeFlushed(hw, ZORBE_FDIRCMD, zorbe_read_reg(hw, ZORBE_FDIRCMD) & ~ZORBE_FDIRCMD_CLEARHT);
  writeFlushed(hw, ZORBE_FDIRHASH, 0);
  // Writing the saved control starts the initialisation again. The done bit is removed so that the
  // poll waits for a new one.
  writeFlushed(hw, ZORBE_FDIRCTRL, fdirctrl & ~ZORBE_FDIRCTRL_INIT_DONE);
  if (!initDone(hw)) {
    zorbe_dbg("%s: Flow Director Signature poll time exceeded!\n", __func__);
    return ZORBE_ERR_FDIR_REINIT;
  }
  // The statistics clear as they are read.
  for (UINT32 reg : {ZORBE_FDIRUSTAT, ZORBE_FDIRFSTAT, ZORBE_FDIRMATCH, ZORBE_FDIRMISS, ZORBE_FDIRLEN})
    zorbe_read_reg(hw, reg);
  return ZORBE_SUCCESS;
}
