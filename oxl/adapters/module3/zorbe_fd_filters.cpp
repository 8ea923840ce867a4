// Module 3's flow-director filters: the record's list into the flow
// director in perfect-match or signature mode.
#include <algorithm>

#include "oxl/adapters/module3/zorbe/zorbe_fdir.h"
#include "oxl/adapters/module3/zorbe_offloads.h"
#include "oxl/adapters/module3/zorbe_txrx_internal.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"

using namespace zorbe_txrx;

namespace {

constexpr UINT32 kDebugEntry = 0x00010000;
constexpr UINT32 kFlowDirectorFilters = 8191;
// Packet-buffer allocation code of both modes.
constexpr UINT32 kFdirPacketBuffers = 3;

constexpr UINT16 swap16(UINT16 v) { return static_cast<UINT16>(v >> 8 | v << 8); }

// The signature hash's two words: the first, and the XOR of the other ten.
zorbe_atr_hash_dword firstWord(const zorbe_atr_input& input) {
  zorbe_atr_hash_dword word{};
  word.dword = input.dword_stream[0];
  return word;
}
zorbe_atr_hash_dword commonWord(const zorbe_atr_input& input) {
  zorbe_atr_hash_dword word{};
  for (int i = 1; i < 11; ++i) word.dword ^= input.dword_stream[i];
  return word;
}

// The mask the set-up adds every perfect filter under: all but the pool, the
// VLAN and the bucket hash. The add narrows its flow type to the bits the
// flow's type uses, which leaves the hash of a valid type as it is.
zorbe_atr_input filterMask() {
  zorbe_atr_input mask{};
  for (UINT32& word : mask.dword_stream) word = 0xFFFFFFFF;
  mask.vm_pool = 0;
  mask.vlan_id = 0;
  mask.bkt_hash = 0;
  return mask;
}

// The hardware flow from entry n; an unknown L4 type keeps the flow type.
void fill(zorbe_atr_input& input, const OXL_ATR_INPUT& flow) {
  input.src_ip[0] = __builtin_bswap32(flow.SourceIp[3]);
  input.dst_ip[0] = __builtin_bswap32(flow.DestIp[3]);
  input.src_port = swap16(flow.SourcePort);
  input.dst_port = swap16(flow.DestPort);
  input.flex_bytes = swap16(flow.FlexBytes);
  input.vlan_id = 0;
  switch (flow.L4Type) {
    case 0:
      input.flow_type = ZORBE_ATR_FLOW_TYPE_TCPV4;
      break;
    case 1:
      input.flow_type = ZORBE_ATR_FLOW_TYPE_UDPV4;
      break;
    case 2:
      input.flow_type = ZORBE_ATR_FLOW_TYPE_SCTPV4;
      break;
    default:
      break;
  }
}

}  // namespace

OXL_STATUS _OxlZorbeDisableFDFilter(OXL_ADAPTER_HANDLE h, const zorbe_atr_input* input, UINT16 softId,
                                    BOOLEAN perfect) {
  zorbe_hw* hw = _OxlZorbeHw(h);
  if (hw == nullptr) return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE);
  if (input == nullptr) return OXL_BAD_PARAMETER;
  if (perfect) {
    // Hashed on a copy under the mask it was added under: the caller's flow
    // carries on to the next entry, and the filter's bucket is found.
    zorbe_atr_input hashed = *input;
    const zorbe_atr_input mask = filterMask();
    zorbe_atr_compute_perfect_hash_qxb(&hashed, &mask);
    writeMac(h, ZORBE_FDIRHASH, UINT32{softId} << 16 | hashed.bkt_hash);
  } else {
    writeMac(h, ZORBE_FDIRHASH, zorbe_atr_compute_sig_hash_qxb(firstWord(*input), commonWord(*input)));
  }
  writeMac(h, ZORBE_FDIRCMD, ZORBE_FDIRCMD_CMD_REMOVE_FLOW);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeSetupFDFilters(OXL_ADAPTER_HANDLE h, BOOLEAN enable) {
  zorbe_hw* hw = _OxlZorbeHw(h);
  if (hw == nullptr) return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE);
  OxlMaskedDebugPrint(kDebugEntry, "In function _OxlZorbeSetupFlowDirectorFilters\n");
  const OXL_FLOWDIRECTOR_INFO& info = h->FDInfo;
  if (enable == FALSE) {
    zorbe_reinit_fdir_tables_qxb(hw);
    return OXL_SUCCESS;
  }
  if (enable != TRUE || info.FilterInfo == nullptr) return OxlCode(OXL_CODE_INITIALIZATION_FAILED);
  zorbe_atr_input mask = filterMask();
  if (info.DeleteAll) zorbe_reinit_fdir_tables_qxb(hw);
  const bool perfect = info.PerfectMatch != FALSE;
  // A flow director that did not initialise takes no filters.
  const int32_t mode = perfect ? zorbe_init_fdir_perfect_qxb(hw, kFdirPacketBuffers)
                               : zorbe_init_fdir_signature_qxb(hw, kFdirPacketBuffers);
  if (mode != 0) return OxlCode(OXL_CODE_INITIALIZATION_FAILED);
  // The record's list holds the adapter's filter count.
  const UINT32 count = std::min(kFlowDirectorFilters, OxlGetFilterCount(h, OXL_HW_FILTER_TYPE_FLOW_DIRECTION));
  zorbe_atr_input input{};
  for (UINT32 n = 0; n < count; ++n) {
    const OXL_FLOWDIRECTOR_FILTER_INFO& entry = info.FilterInfo[n];
    fill(input, entry.FlowId);
    const UINT16 softId = static_cast<UINT16>(n);
    if (!entry.Disable && entry.FlowId.SourceIp[3] != 0) {
      if (perfect) zorbe_fdir_add_perfect_filter_qxb(hw, &input, &mask, softId, entry.RxQueue);
      else zorbe_fdir_add_signature_filter_qxb(hw, firstWord(input), commonWord(input), entry.RxQueue);
    } else if (entry.Disable) {
      _OxlZorbeDisableFDFilter(h, &input, softId, info.PerfectMatch);
    }
  }
  return OXL_SUCCESS;
}
