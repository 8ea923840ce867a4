// The LAN part of the host memory cache: sizing and building the transmit,
// receive and FCoE objects, their deletion and base/count registers, the
// lookup of one object, the packing of queue contexts by field tables, and
// the receive packet-type decode table.
#pragma once

#include "oxl/adapters/module5/qfe_type.h"

enum qfe_hmc_lan_rsrc_type : UINT32 {
  QFE_HMC_LAN_FULL = 0,
  QFE_HMC_LAN_TX = 1,
  QFE_HMC_LAN_RX = 2,
  QFE_HMC_FCOE_CTX = 3,
  QFE_HMC_FCOE_FILT = 4,
  QFE_HMC_LAN_MAX = 5,
};

enum qfe_hmc_model : UINT32 {
  QFE_HMC_MODEL_DIRECT_PREFERRED = 0,
  QFE_HMC_MODEL_DIRECT_ONLY = 1,
  QFE_HMC_MODEL_PAGED_ONLY = 2,
  QFE_HMC_MODEL_UNKNOWN = 3,
};

struct qfe_hmc_lan_create_obj_info {
  qfe_hmc_info* hmc_info;
  UINT32 rsrc_type;
  UINT32 start_idx;
  UINT32 count;
  qfe_sd_entry_type entry_type;
  UINT64 direct_mode_sz;  // 0: 2 MB
};

struct qfe_hmc_lan_delete_obj_info {
  qfe_hmc_info* hmc_info;
  UINT32 rsrc_type;
  UINT32 start_idx;
  UINT32 count;
};

// One field of a context: its host member and its place in the hardware
// context. A row of width 0 ends a table.
struct qfe_context_ele {
  UINT16 offset;
  UINT16 size_of;
  UINT16 width;
  UINT16 lsb;
};

struct qfe_hmc_obj_rxq {
  UINT16 head;
  UINT8 cpuid;
  UINT64 base;
  UINT16 qlen;
  UINT8 dbuff;
  UINT8 hbuff;
  UINT8 dtype;
  UINT8 dsize;
  UINT8 crcstrip;
  UINT8 fc_ena;
  UINT8 l2tsel;
  UINT8 hsplit_0;
  UINT8 hsplit_1;
  UINT8 showiv;
  UINT16 rxmax;
  UINT8 tphrdesc_ena;
  UINT8 tphwdesc_ena;
  UINT8 tphdata_ena;
  UINT8 tphhead_ena;
  UINT8 lrxqthresh;
  UINT16 larch0;
  UINT16 larch1;
  UINT8 recipe;
  UINT8 prefena;
};

struct qfe_hmc_obj_txq {
  UINT16 head;
  UINT8 new_context;
  UINT64 base;
  UINT8 fc_ena;
  UINT8 timesync_ena;
  UINT8 fd_ena;
  UINT8 alt_vlan_ena;
  UINT16 thead_wb;
  UINT16 cpuid;
  UINT8 head_wb_ena;
  UINT16 qlen;
  UINT8 tphrdesc_ena;
  UINT8 tphrpacket_ena;
  UINT8 tphwdesc_ena;
  UINT64 head_wb_addr;
  UINT32 crc;
  UINT16 rdylist;
  UINT8 rdylist_act;
  UINT16 ttail;
  UINT8 tlan_mal_detect;
  UINT8 lan_lso;
  UINT8 qena_req;
  UINT8 qena_stat;
  UINT8 eiplen;
  UINT8 eipt;
  UINT8 natt;
  UINT8 natlen;
  UINT16 l2tag2;
  UINT16 l2tag3;
  UINT8 tsvn;
  UINT8 il2tag2;
  UINT8 swtch;
  UINT8 swpe;
  UINT32 tlen;
  UINT32 mss_vsi;
  UINT8 wait_sos;
  UINT8 wait_sop;
  UINT8 wait_sor;
  UINT8 frst_seg;
  UINT8 dur_head;
  UINT8 dur_diff;
  UINT16 head_bc;
  UINT32 tot_bc;
  UINT8 head_num;
  UINT8 chead_num;
  UINT16 pay_bc;
  UINT16 last_off;
  UINT8 seq_cnt;
  UINT32 lso_bc;
  UINT16 lso_seg;
  UINT64 hdr_addr0;
  UINT64 hdr_addr1;
  UINT64 hdr_addr2;
  UINT16 hdr_size0;
  UINT16 hdr_size1;
  UINT16 hdr_size2;
  UINT64 rdylist_nextp;
};

// The context field tables, in the hardware's order, each ended by a row of
// width 0.
inline constexpr UINT32 QFE_RXQ_CE_ROWS = 24;
inline constexpr UINT32 QFE_TXQ_CE_ROWS = 57;
extern const qfe_context_ele qfe_hmc_rxq_ce_info[QFE_RXQ_CE_ROWS + 1];
extern const qfe_context_ele qfe_hmc_txq_ce_info[QFE_TXQ_CE_ROWS + 1];

// The decoded form of a receive packet type, one 32-bit word.
struct qfe_rx_ptype_decoded {
  UINT32 ptype : 8;
  UINT32 known : 1;
  UINT32 outer_ip : 1;
  UINT32 outer_ip_ver : 1;
  UINT32 outer_frag : 1;
  UINT32 tunnel_type : 3;
  UINT32 tunnel_end_prot : 2;
  UINT32 tunnel_end_frag : 1;
  UINT32 inner_prot : 4;
  UINT32 payload_layer : 3;
};
static_assert(sizeof(qfe_rx_ptype_decoded) == 4);
extern const qfe_rx_ptype_decoded qfe_ptype_lookup[256];

// The LAN object registers.
inline constexpr UINT32 QFE_GLHMC_LANTXOBJSZ = 0xC2004;
inline constexpr UINT32 QFE_GLHMC_LANQMAX = 0xC2008;
inline constexpr UINT32 QFE_GLHMC_LANRXOBJSZ = 0xC200C;
inline constexpr UINT32 QFE_GLHMC_FCOEDDPOBJSZ = 0xC2010;
inline constexpr UINT32 QFE_GLHMC_FCOEDDPCNT = 0xC2014;
inline constexpr UINT32 QFE_GLHMC_FCOEFOBJSZ = 0xC2018;
inline constexpr UINT32 QFE_GLHMC_FCOEFMAX = 0xC20D0;
inline constexpr UINT32 QFE_GLHMC_FCOEDDPMAX = 0xC2014;
// The base register of LAN object type t (QFE_HMC_LAN_TX to _FCOE_FILT)
// for function fn; its count register lies 0x100 above.
constexpr UINT32 qfe_hmc_obj_base_register(UINT32 type, UINT32 fn) { return 0xC6400 + 0x200 * (type - 2) + 4 * fn; }
inline constexpr UINT32 QFE_HMC_OBJ_COUNT_DISTANCE = 0x100;

// Sizes and builds the LAN cache (see each status below).
//   QFE_ERR_INVALID_HMC_OBJ_COUNT  more objects asked than the hardware allows
//   an allocator's failure
qfe_status_code qfe_init_lan_hmc(qfe_hw* hw, UINT32 txq_num, UINT32 rxq_num, UINT32 fcoe_cntx_num,
                                 UINT32 fcoe_filt_num);
// Direct (preferred falls back to paged), or paged; then the object registers.
//   QFE_ERR_INVALID_SD_TYPE  an unknown model
//   the creation's failure
qfe_status_code qfe_configure_lan_hmc(qfe_hw* hw, qfe_hmc_model model);
//   QFE_ERR_BAD_PTR                 a bad request or cache
//   QFE_ERR_INVALID_HMC_OBJ_INDEX   start not below the type's count
//   QFE_ERR_INVALID_HMC_OBJ_COUNT   start + count beyond it
//   QFE_ERR_INVALID_SD_INDEX        the range lies beyond the SD table
//   QFE_ERR_INVALID_SD_TYPE         an SD of another type
//   an SD or PD addition's failure (what this call added is undone)
qfe_status_code qfe_create_lan_hmc_object(qfe_hw* hw, qfe_hmc_lan_create_obj_info* info);
qfe_status_code qfe_delete_lan_hmc_object(qfe_hw* hw, qfe_hmc_lan_delete_obj_info* info);
// Deletes the whole area, then frees the SD and object arrays; the delete's status.
qfe_status_code qfe_shutdown_lan_hmc(qfe_hw* hw);
// The host address of one object.
//   QFE_ERR_BAD_PTR                   a bad cache or NULL result
//   QFE_ERR_INVALID_HMC_OBJ_INDEX     index not below the type's count
//   QFE_ERR_INVALID_SD_INDEX          its SD is out of range or not valid
//   QFE_ERR_INVALID_PAGE_DESC_INDEX   its PD is not valid
qfe_status_code qfe_hmc_get_object_va(qfe_hmc_info* hmc_info, UINT8** object_base, UINT32 rsrc_type,
                                      UINT32 obj_idx);

qfe_status_code qfe_set_lan_rx_queue_context(qfe_hw* hw, UINT16 queue, qfe_hmc_obj_rxq* rxq);
qfe_status_code qfe_get_lan_rx_queue_context(qfe_hw* hw, UINT16 queue, qfe_hmc_obj_rxq* rxq);
qfe_status_code qfe_clear_lan_rx_queue_context(qfe_hw* hw, UINT16 queue);
qfe_status_code qfe_set_lan_tx_queue_context(qfe_hw* hw, UINT16 queue, qfe_hmc_obj_txq* txq);
qfe_status_code qfe_get_lan_tx_queue_context(qfe_hw* hw, UINT16 queue, qfe_hmc_obj_txq* txq);
qfe_status_code qfe_clear_lan_tx_queue_context(qfe_hw* hw, UINT16 queue);

// Context bytes in DMA memory, packed from or unpacked into the host
// structure; only the bytes each field occupies are touched. Always success.
qfe_status_code qfe_set_hmc_context(UINT8* context_bytes, const qfe_context_ele* ce_info, const UINT8* src);
qfe_status_code qfe_get_hmc_context(const UINT8* context_bytes, const qfe_context_ele* ce_info, UINT8* dest);
qfe_status_code qfe_clear_hmc_context(qfe_hw* hw, UINT8* context_bytes, qfe_hmc_lan_rsrc_type hmc_type);

UINT64 qfe_align_l2obj_base(UINT64 offset);
UINT64 qfe_calculate_l2fpm_size(UINT32 txq_num, UINT32 rxq_num, UINT32 fcoe_cntx_num, UINT32 fcoe_filt_num);
// The PF forms of prepare-then-clear: success without touching the hardware
// while the SD is still used.
qfe_status_code qfe_remove_sd_bp(qfe_hw* hw, qfe_hmc_info* hmc_info, UINT32 idx);
qfe_status_code qfe_remove_pd_page(qfe_hw* hw, qfe_hmc_info* hmc_info, UINT32 idx);
