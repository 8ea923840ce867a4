// The flow director of the second generation on (the later ones run the
// same routines): the signature and perfect-match hashes, the input and
// mask records, the mask registers, filter add and erase, the two modes'
// set-up and the tables' re-initialisation. Module 3 calls these directly;
// they are not in the operation tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "oxl/adapters/module3/zorbe/zorbe_type.h"

// ---- Registers

inline constexpr UINT32 ZORBE_FDIRCTRL = 0x0EE00;
inline constexpr UINT32 ZORBE_FDIRIPSA = 0x0EE18;
inline constexpr UINT32 ZORBE_FDIRIPDA = 0x0EE1C;
inline constexpr UINT32 ZORBE_FDIRPORT = 0x0EE20;
inline constexpr UINT32 ZORBE_FDIRVLAN = 0x0EE24;
inline constexpr UINT32 ZORBE_FDIRHASH = 0x0EE28;
inline constexpr UINT32 ZORBE_FDIRCMD = 0x0EE2C;
inline constexpr UINT32 ZORBE_FDIRFREE = 0x0EE38;
inline constexpr UINT32 ZORBE_FDIRDIP4M = 0x0EE3C;
inline constexpr UINT32 ZORBE_FDIRSIP4M = 0x0EE40;
inline constexpr UINT32 ZORBE_FDIRTCPM = 0x0EE44;
inline constexpr UINT32 ZORBE_FDIRUDPM = 0x0EE48;
inline constexpr UINT32 ZORBE_FDIRLEN = 0x0EE4C;
inline constexpr UINT32 ZORBE_FDIRUSTAT = 0x0EE50;
inline constexpr UINT32 ZORBE_FDIRFSTAT = 0x0EE54;
inline constexpr UINT32 ZORBE_FDIRMATCH = 0x0EE58;
inline constexpr UINT32 ZORBE_FDIRMISS = 0x0EE5C;
inline constexpr UINT32 ZORBE_FDIRHKEY = 0x0EE68;
inline constexpr UINT32 ZORBE_FDIRSKEY = 0x0EE6C;
inline constexpr UINT32 ZORBE_FDIRM = 0x0EE70;

// The keys written to FDIRHKEY / FDIRSKEY, and the software hashes' keys.
inline constexpr UINT32 ZORBE_ATR_BUCKET_HASH_KEY = 0x3DAD14E2;
inline constexpr UINT32 ZORBE_ATR_SIGNATURE_HASH_KEY = 0x174D3614;
inline constexpr UINT32 ZORBE_ATR_COMMON_HASH_KEY = ZORBE_ATR_BUCKET_HASH_KEY & ZORBE_ATR_SIGNATURE_HASH_KEY;
static_assert(ZORBE_ATR_COMMON_HASH_KEY == 0x150D1400);

inline constexpr UINT32 ZORBE_FDIRCTRL_INIT_DONE = 1u << 3;
inline constexpr UINT32 ZORBE_FDIRCTRL_PERFECT_MATCH = 1u << 4;

// FDIRCMD's fields.
inline constexpr UINT32 ZORBE_FDIRCMD_CMD_MASK = 0x3;
inline constexpr UINT32 ZORBE_FDIRCMD_CMD_ADD_FLOW = 0x1;
inline constexpr UINT32 ZORBE_FDIRCMD_CMD_REMOVE_FLOW = 0x2;
inline constexpr UINT32 ZORBE_FDIRCMD_CMD_QUERY_REM_FILT = 0x3;
inline constexpr UINT32 ZORBE_FDIRCMD_FILTER_VALID = 1u << 2;
inline constexpr UINT32 ZORBE_FDIRCMD_FILTER_UPDATE = 1u << 3;
inline constexpr UINT32 ZORBE_FDIRCMD_CLEARHT = 1u << 8;
inline constexpr UINT32 ZORBE_FDIRCMD_DROP = 1u << 9;
inline constexpr UINT32 ZORBE_FDIRCMD_LAST = 1u << 11;
inline constexpr UINT32 ZORBE_FDIRCMD_QUEUE_EN = 1u << 15;
inline constexpr unsigned ZORBE_FDIRCMD_FLOW_TYPE_SHIFT = 5;
inline constexpr unsigned ZORBE_FDIRCMD_RX_QUEUE_SHIFT = 16;
inline constexpr unsigned ZORBE_FDIRCMD_VT_POOL_SHIFT = 24;

// FDIRM's field masks.
inline constexpr UINT32 ZORBE_FDIRM_VLANID = 1u << 0;
inline constexpr UINT32 ZORBE_FDIRM_VLANP = 1u << 1;
inline constexpr UINT32 ZORBE_FDIRM_POOL = 1u << 2;
inline constexpr UINT32 ZORBE_FDIRM_L4P = 1u << 3;
inline constexpr UINT32 ZORBE_FDIRM_FLEX = 1u << 4;
inline constexpr UINT32 ZORBE_FDIRM_DIPV6 = 1u << 5;

// The queue whose packets are dropped.
inline constexpr UINT8 ZORBE_FDIR_DROP_QUEUE = 0x7F;

// ---- Records

// Flow types: bits 1:0 the L4 type, bit 2 IPv6.
enum zorbe_atr_flow_type : UINT8 {
  ZORBE_ATR_FLOW_TYPE_IPV4 = 0,
  ZORBE_ATR_FLOW_TYPE_UDPV4 = 1,
  ZORBE_ATR_FLOW_TYPE_TCPV4 = 2,
  ZORBE_ATR_FLOW_TYPE_SCTPV4 = 3,
  ZORBE_ATR_FLOW_TYPE_IPV6 = 4,
  ZORBE_ATR_FLOW_TYPE_UDPV6 = 5,
  ZORBE_ATR_FLOW_TYPE_TCPV6 = 6,
  ZORBE_ATR_FLOW_TYPE_SCTPV6 = 7,
};
inline constexpr UINT8 ZORBE_ATR_L4TYPE_MASK = 0x3;
inline constexpr UINT8 ZORBE_ATR_L4TYPE_IPV6_MASK = 0x4;

// One flow, or the mask of one. Addresses, ports and the VLAN id are in
// network byte order; the eleven words are what the perfect hash reads.
union zorbe_atr_input {
  struct {
    UINT8 vm_pool;
    UINT8 flow_type;
    UINT16 vlan_id;
    UINT32 dst_ip[4];
    UINT32 src_ip[4];
    UINT16 src_port;
    UINT16 dst_port;
    UINT16 flex_bytes;
    UINT16 bkt_hash;
  };
  UINT32 dword_stream[11];
};
static_assert(sizeof(zorbe_atr_input) == 44);
static_assert(offsetof(zorbe_atr_input, src_port) == 36 && offsetof(zorbe_atr_input, bkt_hash) == 42);

// One 32-bit word of a flow as the signature hash takes it.
union zorbe_atr_hash_dword {
  struct {
    UINT8 vm_pool;
    UINT8 flow_type;
    UINT16 vlan_id;
  } formatted;
  UINT32 ip;
  struct {
    UINT16 src;
    UINT16 dst;
  } port;
  UINT16 flex_bytes;
  UINT32 dword;
};
static_assert(sizeof(zorbe_atr_hash_dword) == 4);

// ---- Hashes

// The signature (bits 30:16) and bucket hash (bits 14:0) of a flow whose
// first word is `input` and whose other words XOR to `common`.
UINT32 zorbe_atr_compute_sig_hash_qxb(zorbe_atr_hash_dword input, zorbe_atr_hash_dword common);
// Masks *input with *input_mask in place and stores its 13-bit bucket hash
// in input->bkt_hash.
void zorbe_atr_compute_perfect_hash_qxb(zorbe_atr_input* input, const zorbe_atr_input* input_mask);

// ---- Masks and filters

// The FDIRTCPM/FDIRUDPM value of a mask before inversion: destination-port
// mask << 16 | source-port mask (host order), each half bit-reversed.
UINT32 zorbe_get_fdirtcpm_qxb(const zorbe_atr_input* input_mask);
// FDIRM and the inverted port and IPv4 masks from the mask: 0; -4 for a
// pool, flow-type, port, VLAN or flex mask the hardware cannot express,
// with nothing written.
int32_t zorbe_fdir_set_input_mask_qxb(zorbe_hw* hw, const zorbe_atr_input* input_mask);
// Programs a perfect filter whose bucket hash is already in input: 0.
int32_t zorbe_fdir_write_perfect_filter_qxb(zorbe_hw* hw, const zorbe_atr_input* input, UINT16 soft_id,
                                            UINT8 queue);
// Checks the flow type and ports (-4 before any write) and that the queue
// is below 128 and the flow's pool below 64, the most FDIRCMD's fields hold
// (-5 before any write), sets the mask's flow type to what the flow needs,
// writes the mask registers (their failure returned), hashes the masked
// input in place and programs it: 0.
int32_t zorbe_fdir_add_perfect_filter_qxb(zorbe_hw* hw, zorbe_atr_input* input, zorbe_atr_input* input_mask,
                                          UINT16 soft_id, UINT8 queue);
// Queries the filter of input's bucket hash and soft_id and removes it when
// present: 0 (also when absent); -23 when the query does not finish.
int32_t zorbe_fdir_erase_perfect_filter_qxb(zorbe_hw* hw, const zorbe_atr_input* input, UINT16 soft_id);
// A signature filter for a UDP, TCP or SCTP flow: 0; -4 for another flow
// type and -5 for a queue of 128 or more, with nothing written.
int32_t zorbe_fdir_add_signature_filter_qxb(zorbe_hw* hw, zorbe_atr_hash_dword input, zorbe_atr_hash_dword common,
                                            UINT8 queue);

// ---- Modes

// Writes the hash keys and FDIRCTRL and waits for the initialisation: 0;
// -23 when it does not finish in 10 ms, so no filter goes into a table
// that is not there.
int32_t zorbe_fdir_enable_qxb(zorbe_hw* hw, UINT32 fdirctrl);
// Perfect-match or signature mode with the packet-buffer allocation in
// fdirctrl bits 4:0: the enable's result.
int32_t zorbe_init_fdir_perfect_qxb(zorbe_hw* hw, UINT32 fdirctrl);
int32_t zorbe_init_fdir_signature_qxb(zorbe_hw* hw, UINT32 fdirctrl);
// Clears the tables and the statistics and re-runs the initialisation: 0;
// -23 when the previous command or the initialisation does not finish.
int32_t zorbe_reinit_fdir_tables_qxb(zorbe_hw* hw);
