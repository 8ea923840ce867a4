// The engine's unreliable-datagram side: datagram QPs (a QP of type 2 with
// its settings and host context, created, modified, flushed and destroyed
// through the iWARP QP commands), the control commands for address
// vectors, quad-hash entries and multicast groups, the host record of a
// group's members, and the datagram work-request builders.
//
// Unless said otherwise an operation returns 0 or QFE_ERR_BAD_PTR for a
// missing record (or a CQP that fails its check), QFE_ERR_RING_FULL when
// the CQP has no free WQE and QFE_ERR_PARAM for a value out of range; a
// refusal leaves the rings and the records as they were.
#pragma once

#include "oxl/adapters/module5/qfiw/qfiw_osdep.h"
#include "oxl/adapters/module5/qfiw/qfiw_type.h"

inline constexpr UINT8 QFIW_CQP_OP_CREATE_ADDR_VECT = 0x1C;
inline constexpr UINT8 QFIW_CQP_OP_MODIFY_ADDR_VECT = 0x1D;
inline constexpr UINT8 QFIW_CQP_OP_DELETE_ADDR_VECT = 0x1E;
inline constexpr UINT8 QFIW_CQP_OP_MANAGE_QUAD_HASH_TABLE_ENTRY = 0x25;
inline constexpr UINT8 QFIW_CQP_OP_CREATE_MCAST_GRP = 0x26;
inline constexpr UINT8 QFIW_CQP_OP_MODIFY_MCAST_GRP = 0x27;
inline constexpr UINT8 QFIW_CQP_OP_DESTROY_MCAST_GRP = 0x28;

inline constexpr UINT8 QFIW_UDA_QP_TYPE = 2;
inline constexpr UINT32 QFIW_MAX_MGS_PER_CTX = 8;
inline constexpr UINT32 QFIW_MAX_MCAST_GRP_IDX = 4096;

// ---- Datagram QPs

struct qfiw_uda {
  BOOLEAN priv_hdr_gen_en;
  BOOLEAN rq_hdr_split_en;
  BOOLEAN rq_hdr_ring_buf_en;
  UINT64 rq_hdr_ring_pa;
  UINT32 rq_hdr_ring_buf_size;  // 2-bit code
  BOOLEAN sq_hdr_ring_buf_en;
  UINT64 sq_hdr_ring_pa;
  UINT32 sq_hdr_ring_buf_size;  // 2-bit code
  UINT32 pd_idx;
  BOOLEAN lpbk_disable;
  BOOLEAN fast_reg_en;
  BOOLEAN privilege_en;
  UINT32 srq_id;
  UINT64 qp_compl_ctx;  // initialisation sets it to the QP record's address
  UINT32 snd_mss;
  UINT32 send_cq_num;
  UINT32 rcv_cq_num;
  UINT32 push_page_idx;
  BOOLEAN push_mode_en;
  BOOLEAN use_srq;
  UINT32 local_ip_addr_0;
  UINT32 local_ip_addr_1;
  UINT32 local_ip_addr_2;
  UINT32 local_ip_addr_3;
  UINT8 src_mc_addr_idx;
  qfiw_qp_init_info common;
};

struct qfiw_l2_tag_info {
  BOOLEAN insert_vlan_tag;
  UINT16 vlan_tag;
  BOOLEAN disable_vlan_check;
};

// Its head is the iWARP QP, whose user-kernel head carries the QP tag.
struct qfiw_uda_qp {
  qfiw_qp common;
  qfiw_uda uda;
  qfiw_l2_tag_info l2_info;
};

// ---- Address vectors, quad hash, multicast groups

struct qfiw_addr_vect_info {
  UINT32 pd_idx;
  UINT32 arp_idx;
  union {
    struct {
      UINT32 tc;
      UINT32 ttl;
      UINT32 addr;
    } ipv4;
    struct {
      UINT32 tos;
      UINT32 hop_limit;
      UINT32 flow_label;
      UINT32 addr0;  // not carried by the command
      UINT32 addr[4];
    } ipv6;
  } ip;
  BOOLEAN ipv4_valid;
  BOOLEAN do_lpbk;
  UINT32 av_idx;
  UINT8 insert_l2tag2;
  UINT8 insert_vlan_tag;
  UINT16 l2tag2;
  UINT16 vlan_tag;
  UINT32 flow_label;
};

enum qfiw_quad_entry_type : UINT32 {
  QFIW_QHASH_TYPE_TCP_ESTABLISHED = 1,
  QFIW_QHASH_TYPE_TCP_SYN = 2,
  QFIW_QHASH_TYPE_UDP_UNICAST = 3,
  QFIW_QHASH_TYPE_UDP_MULTICAST = 4,
};

enum qfiw_quad_hash_manage_type : UINT32 {
  QFIW_QHASH_MANAGE_TYPE_DELETE = 0,
  QFIW_QHASH_MANAGE_TYPE_ADD = 1,
  QFIW_QHASH_MANAGE_TYPE_MODIFY = 2,
};

struct ip_addr {
  union {
    struct {
      UINT32 addr[4];
    } ipv6;
    struct {
      UINT32 addr;
    } ipv4;
  } ip;
  BOOLEAN ipv4_valid;  // not read by the command
};

struct qfiw_manage_qhash_table_info {
  qfiw_quad_hash_manage_type manage;
  qfiw_quad_entry_type entry_type;
  BOOLEAN ipv4_valid;  // the form of every address of the request
  union {
    struct {
      UINT32 qpn;
      UINT32 src_port;
      UINT32 dest_port;
      ip_addr src_ip;
      ip_addr dest_ip;
    } tcp_est;
    struct {
      UINT32 qpn;
      UINT32 dest_port;
      ip_addr dest_ip;
    } tcp_syn;
    struct {
      UINT32 mgn;
      ip_addr dest_ip;
    } udp_multi;
    struct {
      UINT32 qpn;
      UINT32 dest_port;
      ip_addr dest_ip;
    } udp_uni;
  } etype;
  BOOLEAN lan_fwd;
};

struct qfiw_mcast_grp_info {
  UINT16 dest_port;
  UINT32 valid_entry : 1;
  UINT32 qp_id : 18;
  UINT32 use_cnt;  // how many times this member was added
};

struct qfiw_mcast_grp_ctx_info {
  UINT32 mg_idx;  // 0 to 4096
  UINT32 no_of_mgs;
  qfe_dma_mem dma_mem_mc;  // the 64-byte context the engine reads
  qfiw_mcast_grp_info mgs[QFIW_MAX_MGS_PER_CTX];
};

// ---- Datagram work requests

struct qfiw_uda_post_send {
  UINT64 opcode;
  UINT64 local_fence;
  UINT64 extended_hdr_len;
  UINT64 protocol;
  UINT64 av_idx;
  UINT64 avidx_valid;
  UINT64 no_checksum;
  UINT64 ip_frag_flags;
  UINT64 signaled;
  UINT64 wr_id;
  union {
    struct {
      qfiw_sge* sg_list;
      UINT8 num_sges;
    } send;
    struct {
      UINT8* data;
      UINT32 len;
    } imm_send;
  } op;
  UINT64 maclen;
  UINT64 iplen;
  UINT64 l4t;
  UINT64 iipt;
  UINT64 l4len;
  UINT64 do_loopback;
  UINT64 fwd_prog_confirm;
};

struct qfiw_uda_post_recv {
  qfiw_sge* sg_list;
  UINT64 num_sges;
  UINT64 wr_id;
};

// ---- Datagram QPs
//
// Init runs the iWARP QP init, makes the QP type 2 with the settings and
// its own address as completion context, and installs the datagram
// builders; create, modify, destroy and flush forward to the iWARP
// commands and return their results unchanged.

qfe_status_code qfiw_uda_qp_init(qfiw_uda_qp* qp, qfiw_uda* info, qfiw_l2_tag_info* l2_info);
qfe_status_code qfiw_uda_qp_create(qfiw_uda_qp* qp, qfiw_create_qp_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_uda_qp_modify(qfiw_uda_qp* qp, qfiw_modify_qp_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_uda_qp_destroy(qfiw_uda_qp* qp, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_uda_qp_flush_wqes(qfiw_uda_qp* qp, qfiw_qp_flush_info* info, UINT64 scratch, BOOLEAN post_sq);
// The datagram host context into the QP's hw_host_ctx; the qwords it does
// not carry stay as they were. The receive header-ring size code sits in
// qword 8 bits 49:48, under the PD id's bits 62:48.
qfe_status_code qfiw_uda_qp_setctx(qfiw_uda_qp* qp);

// ---- Control commands

qfe_status_code qfiw_create_addr_vect(qfiw_cqp* cqp, qfiw_addr_vect_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_modify_addr_vect(qfiw_cqp* cqp, qfiw_addr_vect_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_delete_addr_vect(qfiw_cqp* cqp, qfiw_addr_vect_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_access_addr_vect(qfiw_cqp* cqp, qfiw_addr_vect_info* info, UINT8 opcode, UINT64 scratch,
                                      BOOLEAN post_sq);
// QFE_ERR_PARAM for an entry type outside 1..4, a manage type above 2, or a
// multicast group above 4096.
qfe_status_code qfiw_manage_quad_hash_table_entry(qfiw_cqp* cqp, qfiw_manage_qhash_table_info* info, UINT64 scratch,
                                                  BOOLEAN post_sq);
// The group context is rebuilt from the record's valid members before the
// command; QFE_ERR_PARAM for a group index above 4096. With post_sq the
// doorbell's result is returned.
qfe_status_code qfiw_create_mcast_grp(qfiw_cqp* cqp, qfiw_mcast_grp_ctx_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_modify_mcast_grp(qfiw_cqp* cqp, qfiw_mcast_grp_ctx_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_destroy_mcast_grp(qfiw_cqp* cqp, qfiw_mcast_grp_ctx_info* info, UINT64 scratch,
                                       BOOLEAN post_sq);
qfe_status_code qfiw_access_mcast_grp(qfiw_cqp* cqp, qfiw_mcast_grp_ctx_info* info, UINT8 opcode, UINT64 scratch,
                                      BOOLEAN post_sq);
qfe_status_code qfiw_create_mg_ctx(qfiw_mcast_grp_ctx_info* info);

// ---- Members of a group (host record only)
//
// Add counts an existing member up or takes the first free entry
// (QFE_ERR_NO_MEMORY when none, the record unchanged); delete counts it
// down and frees the entry at 0 (QFE_ERR_PARAM for an absent member).

qfe_status_code qfiw_add_mcast_grp(qfiw_mcast_grp_ctx_info* ctx, qfiw_mcast_grp_info* mg);
qfe_status_code qfiw_del_mcast_grp(qfiw_mcast_grp_ctx_info* ctx, qfiw_mcast_grp_info* mg);
BOOLEAN qfiw_compare_mgs(const qfiw_mcast_grp_info* mg, const qfiw_mcast_grp_info* ctx_mgs);

// ---- Datagram builders
//
// QFE_ERR_INVALID_FRAG_COUNT for more fragments than the QP takes (or none
// for a send), QFE_ERR_INVALID_IMM_DATA_SIZE above 112 inline bytes,
// QFE_ERR_QP_TOOMANY_WRS_POSTED on a full ring, QFE_ERR_SRQ_ENABLED for a
// receive on a QP that takes its receives from an SRQ.

qfe_status_code qfiw_uda_qp_uk_init(qfiw_qp_uk* qp);
qfe_status_code qfiw_uda_send(qfiw_qp_uk* qp, qfiw_uda_post_send* info, BOOLEAN post_sq);
qfe_status_code qfiw_uda_imm_send(qfiw_qp_uk* qp, qfiw_uda_post_send* info, BOOLEAN post_sq);
qfe_status_code qfiw_uda_imm_send_push(qfiw_qp_uk* qp, qfiw_uda_post_send* info, BOOLEAN push_mode,
                                       BOOLEAN post_sq);
qfe_status_code qfiw_uda_post_recv(qfiw_qp_uk* qp, struct qfiw_uda_post_recv* info);
