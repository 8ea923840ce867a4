// Module 3's PF/VF mailbox of the second and later generations: a 16-dword
// message RAM per VF with a control register on each side. The PF
// operations address VF `mbx_id`'s mailbox; the VF operations their own
// (mbx_id ignored).
//
// Results: 0 success; -100 (ZORBE_ERR_MBX) for every mailbox failure: no
// operation installed, lock not obtained, nothing pending, message too
// large, poll time-out. Which one failed shows only in the debug log.
#pragma once

#include "oxl/adapters/module3/zorbe/zorbe_type.h"

// ---- PF side, per VF n
inline constexpr UINT32 ZORBE_PFMAILBOX = 0x04B00;     // + 4n: control
inline constexpr UINT32 ZORBE_PFMBMEM = 0x13000;       // + 64n + 4i: message RAM of VF n
inline constexpr UINT32 ZORBE_PFMBMEM_STRIDE = 64;
inline constexpr UINT32 ZORBE_PFMBICR = 0x00710;       // + 4 (n / 16): bit n % 16 sent, 16 + n % 16 acked
inline constexpr UINT32 ZORBE_VFLRE_QXB_LOW = 0x00600;   // second generation, VFs 0-31
inline constexpr UINT32 ZORBE_VFLRE_QXB_HIGH = 0x001C0;  // second generation, VFs 32-63
inline constexpr UINT32 ZORBE_VFLREC_LOW = 0x00700;      // later generations, and where all clear
inline constexpr UINT32 ZORBE_VFLREC_HIGH = 0x00704;
inline constexpr UINT32 ZORBE_PFMAILBOX_STS = 0x01;    // message sent to the VF
inline constexpr UINT32 ZORBE_PFMAILBOX_ACK = 0x02;    // VF's message consumed, lock released
inline constexpr UINT32 ZORBE_PFMAILBOX_PFU = 0x08;    // PF lock
inline constexpr UINT32 ZORBE_PFMBICR_VFREQ = 0x00000001;
inline constexpr UINT32 ZORBE_PFMBICR_VFACK = 0x00010000;

// ---- VF side (VF-space offsets)
inline constexpr UINT32 ZORBE_VFMAILBOX = 0x002FC;
inline constexpr UINT32 ZORBE_VFMBMEM = 0x00200;  // + 4i
inline constexpr UINT32 ZORBE_VFMAILBOX_REQ = 0x01;
inline constexpr UINT32 ZORBE_VFMAILBOX_ACK = 0x02;
inline constexpr UINT32 ZORBE_VFMAILBOX_VFU = 0x04;    // VF lock
inline constexpr UINT32 ZORBE_VFMAILBOX_PFSTS = 0x10;  // PF has sent
inline constexpr UINT32 ZORBE_VFMAILBOX_PFACK = 0x20;  // PF has acknowledged
inline constexpr UINT32 ZORBE_VFMAILBOX_RSTI = 0x40;   // reset in progress
inline constexpr UINT32 ZORBE_VFMAILBOX_RSTD = 0x80;   // reset done
// The bits a read clears, kept in mbx.v2p_mailbox until a check consumes them.
inline constexpr UINT32 ZORBE_VFMAILBOX_R2C_BITS = 0xB0;

inline constexpr UINT16 ZORBE_VFMAILBOX_SIZE = 16;  // dwords

// ---- Message word 0
inline constexpr UINT32 ZORBE_VT_MSGTYPE_ACK = 0x80000000;
inline constexpr UINT32 ZORBE_VT_MSGTYPE_NACK = 0x40000000;
inline constexpr UINT32 ZORBE_VT_MSGTYPE_CTS = 0x20000000;  // the PF takes requests
inline constexpr UINT32 ZORBE_VT_MSGINFO_SHIFT = 16;
inline constexpr UINT32 ZORBE_VT_MSGINFO_MASK = 0x00FF0000;
inline constexpr UINT32 ZORBE_VT_MSGTYPE_MASK = 0x0000FFFF;

inline constexpr UINT32 ZORBE_VF_RESET = 0x01;
inline constexpr UINT32 ZORBE_VF_SET_MAC_ADDR = 0x02;
inline constexpr UINT32 ZORBE_VF_SET_MULTICAST = 0x03;
inline constexpr UINT32 ZORBE_VF_SET_VLAN = 0x04;
inline constexpr UINT32 ZORBE_VF_SET_LPE = 0x05;
inline constexpr UINT32 ZORBE_VF_SET_MACVLAN = 0x06;
inline constexpr UINT32 ZORBE_VF_API_NEGOTIATE = 0x08;
inline constexpr UINT32 ZORBE_VF_MAX_MC_HASHES = 30;

// ---- Parameters. PF: only for qxb, qxc and qxd (other types untouched):
// timeout 0 (no posted operations), size 16, the PF routines. VF: timeout
// 0 until a reset succeeds, polls 500 us apart, the VF routines.
// (zorbe_init_mbx_params_pf, which the layer installs, is declared in
// zorbe/zorbe_osdep.h.)
void zorbe_init_mbx_params_vf(zorbe_hw* hw);
// Installs only the two posted operations.
void zorbe_init_mbx_ops_generic(zorbe_hw* hw);

// ---- Dispatchers
// `size` clipped to mbx.size; -100 without a read operation.
int32_t zorbe_read_mbx(zorbe_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id);
// -100 for `size` beyond mbx.size (nothing written) and without a write operation.
int32_t zorbe_write_mbx(zorbe_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id);
// The check's result; -100 without one.
int32_t zorbe_check_for_msg(zorbe_hw* hw, UINT16 mbx_id);
int32_t zorbe_check_for_ack(zorbe_hw* hw, UINT16 mbx_id);
int32_t zorbe_check_for_rst(zorbe_hw* hw, UINT16 mbx_id);

// ---- Posted operations: the check up to mbx.timeout times, mbx.usec_delay
// us apart; timeout 0 refuses (-100) without touching the hardware.
int32_t zorbe_poll_for_msg(zorbe_hw* hw, UINT16 mbx_id);  // 0 also without a check
int32_t zorbe_poll_for_ack(zorbe_hw* hw, UINT16 mbx_id);
int32_t zorbe_read_posted_mbx(zorbe_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id);
int32_t zorbe_write_posted_mbx(zorbe_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id);

// ---- PF routines (mbx_id / vf_number: the VF)
int32_t zorbe_obtain_mbx_lock_pf(zorbe_hw* hw, UINT16 vf_number);
// 0 when a `mask` bit is set in cause register `index` (and written back to clear it).
int32_t zorbe_check_for_bit_pf(zorbe_hw* hw, UINT32 mask, int32_t index);
int32_t zorbe_check_for_msg_pf(zorbe_hw* hw, UINT16 vf_number);
int32_t zorbe_check_for_ack_pf(zorbe_hw* hw, UINT16 vf_number);
int32_t zorbe_check_for_rst_pf(zorbe_hw* hw, UINT16 vf_number);
int32_t zorbe_write_mbx_pf(zorbe_hw* hw, UINT32* msg, UINT16 size, UINT16 vf_number);
int32_t zorbe_read_mbx_pf(zorbe_hw* hw, UINT32* msg, UINT16 size, UINT16 vf_number);

// ---- VF routines (mbx_id unused)
// The control register ORed with the clear-on-read bits kept so far; the
// register's clear-on-read bits are kept.
UINT32 zorbe_read_v2p_mailbox(zorbe_hw* hw);
int32_t zorbe_check_for_bit_vf(zorbe_hw* hw, UINT32 mask);
int32_t zorbe_obtain_mbx_lock_vf(zorbe_hw* hw);
int32_t zorbe_check_for_msg_vf(zorbe_hw* hw, UINT16 mbx_id);
int32_t zorbe_check_for_ack_vf(zorbe_hw* hw, UINT16 mbx_id);
int32_t zorbe_check_for_rst_vf(zorbe_hw* hw, UINT16 mbx_id);
int32_t zorbe_write_mbx_vf(zorbe_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id);
int32_t zorbe_read_mbx_vf(zorbe_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id);
