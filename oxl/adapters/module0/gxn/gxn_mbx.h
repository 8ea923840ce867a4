// The PF/VF mailbox: one 16-dword buffer per virtual function, shared by
// the physical function (PF) and that VF, with an ownership bit for each
// side and send/acknowledge flags that cross over. The PF operations
// address VF `mbx_id`'s buffer; the VF operations their own (mbx_id 0).
//
// Results: 0 success; -15 (GXN_ERR_MBX) for every mailbox failure: buffer
// not obtained, flag not set, poll run out, posted operations off, or a
// size beyond the mailbox.
#pragma once

#include "oxl/adapters/module0/gxn/gxn_hw.h"

// ---- PF side, per VF v
inline constexpr UINT32 GXN_P2VMAILBOX = 0x00C00;  // + 4v: control
inline constexpr UINT32 GXN_VMBMEM = 0x00800;      // + 64v + 4i: buffer of VF v
inline constexpr UINT32 GXN_VMBMEM_STRIDE = 64;
inline constexpr UINT32 GXN_MBVFICR = 0x00C80;  // bit v request, bit 16 + v acknowledge; write 1 clears
inline constexpr UINT32 GXN_VFLRE = 0x00C88;    // bit v: VF v reset; write 1 clears
inline constexpr UINT32 GXN_P2VMAILBOX_STS = 0x01;   // message ready for the VF
inline constexpr UINT32 GXN_P2VMAILBOX_ACK = 0x02;   // VF's message consumed
inline constexpr UINT32 GXN_P2VMAILBOX_PFU = 0x08;   // PF owns the buffer
inline constexpr UINT32 GXN_MBVFICR_VFREQ = 0x00000001;
inline constexpr UINT32 GXN_MBVFICR_VFACK = 0x00010000;

// ---- VF side
inline constexpr UINT32 GXN_V2PMAILBOX = 0x00C40;
inline constexpr UINT32 GXN_VF_VMBMEM = 0x00800;  // + 4i
inline constexpr UINT32 GXN_V2PMAILBOX_REQ = 0x01;    // message ready for the PF
inline constexpr UINT32 GXN_V2PMAILBOX_ACK = 0x02;    // PF's message consumed
inline constexpr UINT32 GXN_V2PMAILBOX_VFU = 0x04;    // VF owns the buffer
inline constexpr UINT32 GXN_V2PMAILBOX_PFSTS = 0x10;  // PF has sent
inline constexpr UINT32 GXN_V2PMAILBOX_PFACK = 0x20;  // PF has acknowledged
inline constexpr UINT32 GXN_V2PMAILBOX_RSTI = 0x40;   // reset in progress
inline constexpr UINT32 GXN_V2PMAILBOX_RSTD = 0x80;   // reset done
// The bits a read clears, kept in dev_spec.vf.v2p_mailbox until consumed.
inline constexpr UINT32 GXN_V2PMAILBOX_R2C_BITS = 0xB0;

inline constexpr UINT16 GXN_VFMAILBOX_SIZE = 16;  // dwords

// ---- Message word 0
inline constexpr UINT32 GXN_VT_MSGTYPE_ACK = 0x80000000;
inline constexpr UINT32 GXN_VT_MSGTYPE_NACK = 0x40000000;
inline constexpr UINT32 GXN_VT_MSGTYPE_CTS = 0x20000000;  // the PF takes requests
inline constexpr UINT32 GXN_VT_MSGINFO_SHIFT = 16;
inline constexpr UINT32 GXN_VT_MSGINFO_MASK = 0x00FF0000;

// ---- Parameters: both 0. The PF's acts only for gxn_qebb, gxn_qebd and
// gxn_qebe (no posted polls: timeout 0); the VF's polls every 500 us.
int32_t gxn_init_mbx_params_pf(gxn_hw* hw);
int32_t gxn_init_mbx_params_vf(gxn_hw* hw);

// ---- Dispatchers (module 0's entry points)
// `size` cut to mbx.size; -15 without a read operation.
int32_t gxn_read_mbx(gxn_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id);
// -15 for `size` beyond mbx.size (nothing written); 0 without a write operation.
int32_t gxn_write_mbx(gxn_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id);
// The check's result; -15 without one.
int32_t gxn_check_for_msg(gxn_hw* hw, UINT16 mbx_id);
int32_t gxn_check_for_ack(gxn_hw* hw, UINT16 mbx_id);
int32_t gxn_check_for_rst(gxn_hw* hw, UINT16 mbx_id);

// ---- Posted operations: poll the check every mbx.usec_delay us, at most
// mbx.timeout times; a poll that runs out sets mbx.timeout to 0, so every
// later posted operation fails at once until a reset sets it again.
int32_t gxn_poll_for_msg(gxn_hw* hw, UINT16 mbx_id);  // 0 also without a check
int32_t gxn_poll_for_ack(gxn_hw* hw, UINT16 mbx_id);
int32_t gxn_read_posted_mbx(gxn_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id);
int32_t gxn_write_posted_mbx(gxn_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id);

// ---- PF operations (mbx_id / vf_number: the VF)
int32_t gxn_obtain_mbx_lock_pf(gxn_hw* hw, UINT16 vf_number);
int32_t gxn_check_for_bit_pf(gxn_hw* hw, UINT32 mask);
int32_t gxn_check_for_msg_pf(gxn_hw* hw, UINT16 vf_number);
int32_t gxn_check_for_ack_pf(gxn_hw* hw, UINT16 vf_number);
int32_t gxn_check_for_rst_pf(gxn_hw* hw, UINT16 vf_number);
int32_t gxn_write_mbx_pf(gxn_hw* hw, UINT32* msg, UINT16 size, UINT16 vf_number);
int32_t gxn_read_mbx_pf(gxn_hw* hw, UINT32* msg, UINT16 size, UINT16 vf_number);

// ---- VF operations (mbx_id unused)
// The control register ORed with the read-to-clear bits saved so far; the
// register's read-to-clear bits are added to the saved ones.
UINT32 gxn_read_v2p_mailbox(gxn_hw* hw);
int32_t gxn_check_for_bit_vf(gxn_hw* hw, UINT32 mask);
int32_t gxn_obtain_mbx_lock_vf(gxn_hw* hw);
int32_t gxn_check_for_msg_vf(gxn_hw* hw, UINT16 mbx_id);
int32_t gxn_check_for_ack_vf(gxn_hw* hw, UINT16 mbx_id);
int32_t gxn_check_for_rst_vf(gxn_hw* hw, UINT16 mbx_id);
int32_t gxn_write_mbx_vf(gxn_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id);
int32_t gxn_read_mbx_vf(gxn_hw* hw, UINT32* msg, UINT16 size, UINT16 mbx_id);
