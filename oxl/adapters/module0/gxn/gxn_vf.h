// The hardware layer's virtual-function adapter types (gxn_vfadapt and
// gxn_vfadapt_qebd): a VF has no NVM and no PHY of its own, and what it asks
// of the MAC beyond its own registers (reset, addresses, filters, frame
// size) it asks the physical function over the mailbox (gxn_mbx.h).
//
// Results: 0; -5 (GXN_ERR_MAC_INIT) when the PF refuses or its answer is
// not the one expected, or a reset does not end; -15 from the mailbox; -2
// from the NVM and PHY acquire, which a VF never gets.
#pragma once

#include "oxl/adapters/module0/gxn/gxn_hw.h"

// Requests a VF sends; the PF's answer repeats the id with a flag of word 0.
inline constexpr UINT32 GXN_VF_RESET = 0x01;
inline constexpr UINT32 GXN_VF_SET_MAC_ADDR = 0x02;
inline constexpr UINT32 GXN_VF_SET_MULTICAST = 0x03;
inline constexpr UINT32 GXN_VF_SET_VLAN = 0x04;
inline constexpr UINT32 GXN_VF_SET_LPE = 0x05;
inline constexpr UINT32 GXN_VF_SET_PROMISC = 0x06;
inline constexpr UINT32 GXN_VF_PERMADDR_MSG_LEN = 3;  // the reset's answer, in dwords
inline constexpr UINT32 GXN_VF_MAX_MULTICAST = 30;    // hashes a message holds

// The VF's reset bit in its device control register.
inline constexpr UINT32 GXN_CTRL_VF_RST = 0x04000000;

enum gxn_promisc_type : UINT32 {
  gxn_promisc_disabled = 0,
  gxn_promisc_unicast = 1,
  gxn_promisc_multicast = 2,
  gxn_promisc_enabled = 3,
  gxn_num_promisc_types = 4,
};

// The filler: the VF's MAC, NVM, PHY and mailbox parameter operations.
void gxn_init_function_pointers_vf(gxn_hw* hw);
int32_t gxn_init_mac_params_vf(gxn_hw* hw);
int32_t gxn_init_nvm_params_vf(gxn_hw* hw);
int32_t gxn_init_phy_params_vf(gxn_hw* hw);
// The NVM and PHY of a VF are never obtained: -2; the release does nothing.
int32_t gxn_acquire_vf(gxn_hw* hw);
void gxn_release_vf(gxn_hw* hw);

// ---- MAC operations
int32_t gxn_setup_link_vf(gxn_hw* hw);  // 0: the PF sets the link up
int32_t gxn_get_bus_info_pcie_vf(gxn_hw* hw);
// Function reset, then the reset request whose answer gives perm_addr:
// -5 when the reset does not end or the answer is not the PF's
// acknowledgement; -15 when the answer cannot be read.
int32_t gxn_reset_hw_vf(gxn_hw* hw);
// Sends mac.addr to the PF; 0.
int32_t gxn_init_hw_vf(gxn_hw* hw);
// 0 also while the link is down or not known yet; -5 when the PF refused or
// no longer answers.
int32_t gxn_check_for_link_vf(gxn_hw* hw);
int32_t gxn_get_link_up_info_vf(gxn_hw* hw, UINT16* speed, UINT16* duplex);
// The first 30 addresses of the list (6 bytes each) as hashes to the PF.
void gxn_update_mc_addr_list_vf(gxn_hw* hw, UINT8* mc_addr_list, UINT32 mc_addr_count);
// The address to the PF (index unused); when refused mac.addr goes back to
// mac.perm_addr.
void gxn_rar_set_vf(gxn_hw* hw, UINT8* addr, UINT32 index);
int32_t gxn_read_mac_addr_vf(gxn_hw* hw);  // perm_addr to addr; 0

// ---- Further requests
void gxn_vfta_set_vf(gxn_hw* hw, UINT16 vid, BOOLEAN set);
void gxn_rlpml_set_vf(gxn_hw* hw, UINT16 max_size);
// -5 for a type outside gxn_promisc_type (nothing sent) or a refusal; the
// mailbox's result when the exchange fails.
int32_t gxn_promisc_set_vf(gxn_hw* hw, gxn_promisc_type type);
// A multicast address's 12-bit table hash from its bytes 4 and 5.
UINT32 gxn_hash_mc_addr_vf(gxn_hw* hw, UINT8* mc_addr);
// Posted write of `size` words, then posted read of the answer; nothing is
// reported.
void gxn_write_msg_read_ack(gxn_hw* hw, UINT32* msg, UINT16 size);
