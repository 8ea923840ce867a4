// Module 3's side of the hardware layer for a virtual function: its MAC
// table, whose reset, link, address, multicast and VLAN operations are
// requests to the PF over the mailbox (zorbe_mbx.h), and the map from VF
// register offsets to the PF offsets through which the VF is reached.
// `zorbe_init_ops_vf` (the table fill, which the layer calls) is declared
// in zorbe/zorbe_osdep.h.
#pragma once

#include "oxl/adapters/module3/zorbe/zorbe_type.h"

// VF register offsets (VF space).
inline constexpr UINT32 ZORBE_VFCTRL = 0x00000;
inline constexpr UINT32 ZORBE_VFSTATUS = 0x00008;
inline constexpr UINT32 ZORBE_VFLINKS = 0x00010;
inline constexpr UINT32 ZORBE_VFEICR = 0x00100;
inline constexpr UINT32 ZORBE_VFEIMC = 0x0010C;
inline constexpr UINT32 ZORBE_VFRXDCTL = 0x01028;  // + 64q
inline constexpr UINT32 ZORBE_VFTXDCTL = 0x02028;  // + 64q
inline constexpr UINT32 ZORBE_VFCTRL_RST = 1u << 26;
inline constexpr UINT32 ZORBE_VFLINKS_UP = 1u << 30;
inline constexpr UINT32 ZORBE_VFRXDCTL_ENABLE = 1u << 25;
inline constexpr UINT32 ZORBE_VFTXDCTL_SWFLSH = 0x04000000;
inline constexpr UINT32 ZORBE_VF_IRQ_CLEAR_MASK = 7;

// Polls of a posted operation once the reset is over (500 us apart).
inline constexpr UINT32 ZORBE_VF_MBX_INIT_TIMEOUT = 2000;
inline constexpr UINT32 ZORBE_VF_MBX_USEC_DELAY = 500;
inline constexpr UINT32 ZORBE_VF_INIT_TIMEOUT = 200;  // waits for the reset to clear

// VF offset -> PF offset for VF number `vf_number` (0-63); any offset the
// map does not hold comes back unchanged.
UINT32 zorbe_virt_get_mac_register_offset(UINT32 offset, UINT32 vf_number);

// ---- The VF MAC operations
// start_hw's result; mac.addr from mac.perm_addr.
int32_t zorbe_init_hw_vf(zorbe_hw* hw);
// 0 with mac.perm_addr and mc_filter_type from the PF's ACK; -15 when the
// reset does not clear or the PF refuses (NACK, address untouched); -10 for
// a reply of another type; a failed read's status.
int32_t zorbe_reset_hw_vf(zorbe_hw* hw);
int32_t zorbe_start_hw_vf(zorbe_hw* hw);  // 0
int32_t zorbe_stop_adapter_vf(zorbe_hw* hw);  // 0
int32_t zorbe_get_mac_addr_vf(zorbe_hw* hw, UINT8* mac_addr);  // 0, mac.perm_addr copied
int32_t zorbe_setup_mac_link_vf(zorbe_hw* hw, zorbe_link_speed speed, BOOLEAN autoneg_wait_to_complete);  // 0
// 0 or -1 (the PF refused); link up as mac.get_link_status clear.
int32_t zorbe_check_mac_link_vf(zorbe_hw* hw, zorbe_link_speed* speed, BOOLEAN* link_up,
                                BOOLEAN autoneg_wait_to_complete);
// The read's status; on refusal mac.addr is back to mac.perm_addr.
int32_t zorbe_set_rar_vf(zorbe_hw* hw, UINT32 index, UINT8* addr, UINT32 vmdq, UINT32 enable_addr);
// -34 when the PF refuses.
int32_t zorbevf_set_uc_addr_vf(zorbe_hw* hw, UINT32 index, UINT8* addr);
// The first 30 addresses' hashes; the posted write's status (`clear` unused).
int32_t zorbe_update_mc_addr_list_vf(zorbe_hw* hw, UINT8* mc_addr_list, UINT32 mc_addr_count,
                                     zorbe_mc_addr_itr next, BOOLEAN clear);
// 0 on ACK; else the status ORed with the reply's NACK bit.
int32_t zorbe_set_vfta_vf(zorbe_hw* hw, UINT32 vlan, UINT32 vind, BOOLEAN vlan_on);

// ---- Offered as they are, in no table
// -32 when the PF does not accept the version; hw->api_version on acceptance.
int32_t zorbevf_negotiate_api_version(zorbe_hw* hw, int api);
// The reply read's status.
int32_t zorbevf_rlpml_set_vf(zorbe_hw* hw, UINT16 max_size);
int32_t zorbevf_get_queues(zorbe_hw* hw, UINT32* num_tcs, UINT32* default_tc);  // 0
UINT32 zorbe_get_num_of_tx_queues_vf(zorbe_hw* hw);  // 8
UINT32 zorbe_get_num_of_rx_queues_vf(zorbe_hw* hw);  // 8
