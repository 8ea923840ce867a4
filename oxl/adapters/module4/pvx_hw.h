// The queue-pair 10-gigabit family's hardware state and the layouts it
// shares with the controller: the direct and indexed registers, the EEPROM
// map, the MDIO command word, and the work-queue, completion and context
// records in host memory (all little-endian).
#pragma once

#include <cstddef>

#include "oxl/os/oxl_types.h"

// ---- Direct registers (the 4 KiB window of memory BAR 0)

inline constexpr UINT32 PVX_WINDOW_SIZE = 4096;
// The last offset a 32-bit access may start at.
inline constexpr UINT32 PVX_LAST_REGISTER = PVX_WINDOW_SIZE - 4;

inline constexpr OXL_REGISTER PVX_EEPROM_COMMAND = 0x20;
inline constexpr OXL_REGISTER PVX_EEPROM_DATA = 0x24;
inline constexpr OXL_REGISTER PVX_FLASH_COMMAND = 0x28;
inline constexpr OXL_REGISTER PVX_FLASH_DATA = 0x2C;
inline constexpr OXL_REGISTER PVX_PORT_CONTROL = 0x30;
inline constexpr OXL_REGISTER PVX_WQE_DOORBELL = 0x40;
inline constexpr OXL_REGISTER PVX_CQ_DOORBELL = 0x44;
// Index and data register of pair n: 0x50 + 8n and 0x54 + 8n.
inline constexpr OXL_REGISTER PVX_INDEX_PAIR_BASE = 0x50;
inline constexpr UINT32 PVX_INDEX_PAIRS = 2;

// EEPROM command bits.
inline constexpr UINT32 PVX_EEPROM_READ = 1u << 16;
inline constexpr UINT32 PVX_EEPROM_WRITE = 1u << 17;

// Flash command register: opcode in bits 31:24, address or data in 23:0;
// bit 0 reads busy and bits 2:1 read 01b while the engine's FIFO is ready.
inline constexpr UINT32 PVX_FLASH_BUSY = 0x1;
inline constexpr UINT32 PVX_FLASH_FIFO_MASK = 0x6;
inline constexpr UINT32 PVX_FLASH_FIFO_READY = 0x2;
inline constexpr UINT32 PVX_FLASH_WIP = 0x1;  // in the read-status answer

// Doorbells.
inline constexpr UINT32 PVX_DOORBELL_SEND = 0x00800000;
inline constexpr UINT32 PVX_DOORBELL_CONTROL_QP = 0x01800000;  // one WQE on the control QP's send queue
inline constexpr UINT32 PVX_CQ_DOORBELL_POST = 0x20000000;

// ---- Indexed registers

inline constexpr UINT32 PVX_PORT_BLOCK = 0x200;
inline constexpr UINT32 PVX_IDX_CQP_CONTEXT_LOW = 0x0000;   // + 8 x port
inline constexpr UINT32 PVX_IDX_CQP_CONTEXT_HIGH = 0x0004;  // + 8 x port
inline constexpr UINT32 PVX_IDX_QUEUE_STATUS = 0x0040;      // + 8 x port
inline constexpr UINT32 PVX_QUEUE_STATUS_CQP = 1u << 8;
inline constexpr UINT32 PVX_QUEUE_STATUS_CCQ = 1u << 9;
inline constexpr UINT32 PVX_QUEUE_STATUS_CEQ = 1u << 11;
inline constexpr UINT32 PVX_IDX_RESET_STATUS = 0x00A0;
inline constexpr UINT32 PVX_RESET_STATUS_NEEDS_SCRIPT = 0x80;
inline constexpr UINT32 PVX_IDX_TX_ENABLE = 0x2000;  // + port block
inline constexpr UINT32 PVX_IDX_PORT_MODE = 0x2004;  // + port block
inline constexpr UINT32 PVX_PORT_MODE_PHY_FIELD = 0x1C;
inline constexpr UINT32 PVX_IDX_RX_ENABLE = 0x200C;   // + port block
inline constexpr UINT32 PVX_IDX_PORT_CONFIG = 0x2010;  // + port block; bit 15 read by the link state
inline constexpr UINT32 PVX_IDX_MDIO_COMMAND = 0x2084;
inline constexpr UINT32 PVX_IDX_MDIO_STATUS = 0x21F0;
inline constexpr UINT32 PVX_IDX_LINK_STATUS_0 = 0x2800;
inline constexpr UINT32 PVX_IDX_LINK_STATUS_1 = 0x2A00;
inline constexpr UINT32 PVX_LINK_UP_BITS = 0x0F0F0000;
inline constexpr UINT32 PVX_IDX_PORT_RESET = 0x2808;  // + port block
inline constexpr UINT32 PVX_IDX_LANE_STATUS_0 = 0x280C;
inline constexpr UINT32 PVX_IDX_LANE_STATUS_1 = 0x2A0C;
inline constexpr UINT32 PVX_LANES_IN_SYNC = 0xF;
inline constexpr UINT32 PVX_IDX_STORE_BAD_PACKET = 0x5800;
inline constexpr UINT32 PVX_IDX_MAC_ADDRESS_LOW = 0x6200;
inline constexpr UINT32 PVX_IDX_MAC_ADDRESS_HIGH = 0x6204;

// Statistics counters of a port's block (clear on read).
inline constexpr UINT32 PVX_STAT_GOTC_LOW = 0x2100;
inline constexpr UINT32 PVX_STAT_GOTC_HIGH = 0x2104;
inline constexpr UINT32 PVX_STAT_GPTC_LOW = 0x2108;
inline constexpr UINT32 PVX_STAT_GPTC_HIGH = 0x210C;
inline constexpr UINT32 PVX_STAT_BPTC = 0x2110;
inline constexpr UINT32 PVX_STAT_MPTC = 0x2114;
inline constexpr UINT32 PVX_STAT_TPC = 0x2118;
inline constexpr UINT32 PVX_STAT_TEC = 0x2138;
inline constexpr UINT32 PVX_STAT_GORC_LOW = 0x213C;
inline constexpr UINT32 PVX_STAT_GORC_HIGH = 0x2140;
inline constexpr UINT32 PVX_STAT_GPRC_LOW = 0x2144;
inline constexpr UINT32 PVX_STAT_GPRC_HIGH = 0x2148;
inline constexpr UINT32 PVX_STAT_BPRC = 0x214C;
inline constexpr UINT32 PVX_STAT_MPRC = 0x2150;
inline constexpr UINT32 PVX_STAT_RPC = 0x2154;
inline constexpr UINT32 PVX_STAT_RUC = 0x2174;
inline constexpr UINT32 PVX_STAT_ROC = 0x2178;
inline constexpr UINT32 PVX_STAT_RJC = 0x217C;
inline constexpr UINT32 PVX_STAT_CRCERRS = 0x2180;
inline constexpr UINT32 PVX_STAT_RLEC = 0x2184;
inline constexpr UINT32 PVX_STAT_RSCEC = 0x2188;

// ---- MDIO command word (indexed 0x2084)

inline constexpr UINT32 PVX_MDIO_CLAUSE22 = 0x40000000;
inline constexpr UINT32 PVX_MDIO_OP_WRITE = 0x10000000;
inline constexpr UINT32 PVX_MDIO_OP_READ45 = 0x30000000;
inline constexpr UINT32 PVX_MDIO_OP_READ22 = 0x20000000;
inline constexpr UINT32 PVX_MDIO_FIXED = 0x00020000;  // bits 17:16 = 10b
inline constexpr unsigned PVX_MDIO_ADDRESS_SHIFT = 23;
inline constexpr unsigned PVX_MDIO_DEVICE_SHIFT = 18;
inline constexpr UINT32 PVX_MDIO_DONE = 0x1;  // in the completion status

// ---- EEPROM map

inline constexpr UINT16 PVX_EEPROM_WORDS = 1024;
inline constexpr UINT32 PVX_EEPROM_SECTIONS = 5;
// Signatures of sections 1 (FW) to 5 (FN), at word start + 2.
inline constexpr UINT16 PVX_FW_SIGNATURE = 0x5746;
inline constexpr UINT16 PVX_SW_SIGNATURE = 0x5753;
inline constexpr UINT16 PVX_MA_SIGNATURE = 0x414D;
inline constexpr UINT16 PVX_RO_SIGNATURE = 0x4F52;
inline constexpr UINT16 PVX_FN_SIGNATURE = 0x464E;
inline constexpr UINT32 PVX_SECTION_FW = 1;
inline constexpr UINT32 PVX_SECTION_SW = 2;
inline constexpr UINT32 PVX_SECTION_MA = 3;
inline constexpr UINT32 PVX_SECTION_RO = 4;
inline constexpr UINT32 PVX_SECTION_FN = 5;
// Word offsets within the SW section.
inline constexpr UINT32 PVX_SW_SIGNATURE_WORD = 2;
inline constexpr UINT32 PVX_SW_MAC_WORD = 5;
inline constexpr UINT32 PVX_SW_PHY_TYPE_WORD = 12;
inline constexpr UINT32 PVX_SW_PHY_ADDRESS_WORD = 56;
inline constexpr UINT32 PVX_SW_CHECKSUM_WORD = 63;

// ---- The family's records

enum pvx_mac_type : UINT32 {
  pvx_mac_unknown = 0,
  pvx_mac_rv880 = 1,
  pvx_num_macs = 2,
};

enum pvx_eep_phy_type : UINT32 {
  pvx_phy_none = 0,
  pvx_phy_type_cx4 = 1,
  pvx_phy_type_1g = 2,
  pvx_phy_type_selka = 3,
  pvx_phy_type_morvo = 4,
  pvx_phy_type_tiral_1g = 5,
  pvx_phy_type_tiral_10g = 6,
  pvx_phy_type_bexan = 7,
  pvx_phy_type_sfp_d = 8,
  pvx_phy_type_holvi_kr = 9,
  pvx_phy_unknown = 10,
};

enum pvx_media_type : UINT32 {
  pvx_media_type_unknown = 0,
  pvx_media_type_fiber = 1,
  pvx_media_type_copper = 2,
  pvx_media_type_backplane = 3,
  pvx_media_type_virtual = 4,
};

enum pvx_eeprom_type : UINT32 {
  pvx_eeprom_uninitialized = 0,
  pvx_eeprom_spi = 1,
  pvx_eeprom_none = 2,
};

struct pvx_hw;

// The operation tables are part of the record but the module fills none.
struct pvx_mac_operations {
  INT64 (*read_indexed_reg)(pvx_hw* hw, UINT32 reg, UINT32* value);
  INT64 (*write_indexed_reg)(pvx_hw* hw, UINT32 reg, UINT32 value);
  INT64 (*init_hw)(pvx_hw* hw);
  INT64 (*reset_hw)(pvx_hw* hw);
  INT64 (*start_hw)(pvx_hw* hw);
  INT64 (*clear_hw_cntrs)(pvx_hw* hw);
  pvx_media_type (*get_media_type)(pvx_hw* hw);
  INT64 (*get_mac_addr)(pvx_hw* hw, UINT8* address);
  INT64 (*stop_adapter)(pvx_hw* hw);
  INT64 (*setup_link)(pvx_hw* hw);
  INT64 (*setup_link_speed)(pvx_hw* hw, UINT32 speed, BOOLEAN autoneg, BOOLEAN wait);
  INT64 (*check_link)(pvx_hw* hw, UINT32* speed, BOOLEAN* up, BOOLEAN wait);
  INT64 (*get_link_capabilities)(pvx_hw* hw, UINT32* speed, BOOLEAN* autoneg);
};

struct pvx_mac_info {
  pvx_mac_operations ops;
  pvx_mac_type type;
  UINT8 addr[6];
  UINT8 perm_addr[6];
  BOOLEAN autoneg;
  BOOLEAN autoneg_succeeded;
};

struct pvx_phy_operations {
  INT64 (*identify)(pvx_hw* hw);
  INT64 (*init)(pvx_hw* hw);
  INT64 (*reset)(pvx_hw* hw);
  INT64 (*read_reg)(pvx_hw* hw, UINT32 reg, UINT32 device, UINT16* value);
  INT64 (*write_reg)(pvx_hw* hw, UINT32 reg, UINT32 device, UINT16 value);
  INT64 (*setup_link)(pvx_hw* hw);
  INT64 (*setup_link_speed)(pvx_hw* hw, UINT32 speed, BOOLEAN autoneg, BOOLEAN wait);
  INT64 (*check_link)(pvx_hw* hw, UINT32* speed, BOOLEAN* up);
};

struct pvx_phy_info {
  pvx_phy_operations ops;
  pvx_eep_phy_type type;
  UINT32 addr;
  UINT32 id;
  UINT32 revision;
  pvx_media_type media_type;
  BOOLEAN reset_disable;  // a one-shot request: reset the PHY on the next adapter reset
  BOOLEAN clause22;
  UINT32 autoneg_advertised;  // holvi-KR: 1 asks for PHY loopback on the next PHY reset
  BOOLEAN autoneg_wait_to_complete;
  BOOLEAN loopback_supported;
};

struct pvx_eeprom_operations {
  INT64 (*init_params)(pvx_hw* hw);
  INT64 (*read)(pvx_hw* hw, UINT16 offset, UINT16* value);
  INT64 (*write)(pvx_hw* hw, UINT16 offset, UINT16 value);
  INT64 (*validate_sw_signature)(pvx_hw* hw);
  INT64 (*validate_sw_checksum)(pvx_hw* hw, UINT16* checksum);
  INT64 (*update_sw_signature)(pvx_hw* hw);
  INT64 (*get_sw_section)(pvx_hw* hw, UINT16* start);
};

struct pvx_eeprom_info {
  pvx_eeprom_operations ops;
  pvx_eeprom_type type;
  UINT16 word_size;
  // Word offsets of the sections; 0 while not known.
  UINT16 fw_section_start;
  UINT16 sw_section_start;
  UINT16 ma_section_start;
  UINT16 ro_section_start;
  UINT16 fn_section_start;
};

// The layout the statistics slot returns.
struct pvx_hw_stats {
  UINT64 crcerrs;
  UINT64 rlec;
  UINT64 gprc;
  UINT64 bprc;
  UINT64 mprc;
  UINT64 gorc;
  UINT64 ruc;
  UINT64 rjc;
  UINT64 roc;
  UINT64 rpc;
  UINT64 rscec;
  UINT64 tpr;
  UINT64 tpt;
  UINT64 gotc;
  UINT64 gptc;
  UINT64 tec;
  UINT64 mptc;
  UINT64 bptc;
  UINT64 tpc;
};
static_assert(sizeof(pvx_hw_stats) == 152);

struct pvx_hw {
  UINT8* hw_addr;
  void* back;  // the adapter record
  pvx_mac_info mac;
  pvx_phy_info phy;
  pvx_eeprom_info eeprom;
  pvx_hw_stats HwStats;  // not used: the family block's copy is the live one
  UINT16 device_id;
  UINT16 vendor_id;
  UINT16 subsystem_device_id;
  UINT16 subsystem_vendor_id;
  UINT8 lan_id;  // the port: the PCI function number
  UINT8 revision_id;
  BOOLEAN adapter_stopped;
};

// ---- Host-memory records the controller reads and writes

#pragma pack(push, 1)
struct pvx_control_qp_context {
  UINT32 size_enable;
  UINT32 tcp_now_freq;
  UINT64 sq_address;
};

// Control-QP opcodes (the low six bits of a control WQE's first word).
enum pvx_control_qp_wqe_opcode : UINT32 {
  create_qp = 0,
  modify_qp = 1,
  destroy_qp = 2,
  create_cq = 3,
  modify_cq = 4,
  destroy_cq = 5,
  rsvd1 = 6,
  rsvd2 = 7,
  rsvd3 = 8,
  alocate_stag = 9,
  register_mr = 10,
  query_stag = 11,
  register_shared_mr = 12,
  dealloc_stag = 13,
  rsvd4 = 14,
  manage_arp_cache = 15,
  download_segment = 16,
  suspend_qp = 17,
  rsvd5 = 18,
  upload_context = 19,
  rsvd6 = 20,
  rsvd7 = 21,
  create_ceq = 22,
  rsvd8 = 23,
  destroy_ceq = 24,
  create_aeq = 25,
  rsvd9 = 26,
  destroy_aeq = 27,
  rsvd10 = 28,
  rsvd11 = 29,
  rsvd12 = 30,
  rsvd13 = 31,
  lmi_access = 32,
  lock_unlock_qp_ctx = 33,
  flush_wqes = 34,
  manage_apbv = 35,
  nop = 36,
};

struct pvx_cq_qp_operation_wqe {
  UINT32 qptype_opcode_cfgbits;
  UINT32 qp_id;
  UINT64 completion_ctx_address;
  UINT64 sw_sratchpad_addr;
  UINT64 qp_context_address;
  UINT64 rx_window0_base_address;
  UINT32 rx_window0_length;
  UINT32 vwq_lmi_pbl_offset;
  UINT64 rx_window1_base_address;
  UINT32 rx_window1_length;
  UINT32 new_mss_val;
};

struct pvx_cq_cq_operation_wqe {
  UINT32 opcode_cfgbits;
  UINT32 cq_ceq_id;  // CQ id in bits 15:0, CEQ id in bits 31:16
  UINT64 completion_ctx_address;
  UINT64 sw_sratchpad_addr;
  UINT64 pbl_address;
  UINT64 cq_context_val;
  UINT32 doorbell_index;
  UINT32 rsvd1;
  UINT32 rsvd2;
  UINT32 rsvd3;
  UINT32 rsvd4;
  UINT32 rsvd5;
};

struct pvx_cq_ceq_operation_wqe {
  UINT32 opcode_cfgbits;
  UINT32 ceqe_count;
  UINT64 completion_ctx_address;
  UINT64 sw_sratchpad_addr;
  UINT64 pbl_address;
  UINT32 rsvd1;
  UINT32 rsvd2;
  UINT32 rsvd3;
  UINT32 rsvd4;
  UINT32 rsvd5;
  UINT32 rsvd6;
  UINT32 rsvd7;
  UINT32 rsvd8;
};

struct pvx_cq_context {
  UINT16 cq_tail;
  UINT16 cq_head;
  UINT16 cq_bitmask;
  UINT16 sw_cq_tail;
  UINT16 cq_size;
  UINT16 doorbell_index;
  UINT16 sw_cq_select;
  UINT16 cq_select;
  UINT64 cq_base;
  UINT64 cq_context_value;
};

struct pvx_toe_cqe {
  UINT32 Payload_Length;
  UINT32 rsvd1;
  UINT64 completion_ctx;
  UINT32 invalidate_stag;
  UINT32 qp_id;
  UINT32 error_code;
  UINT32 cqevalid_opcode;
};

struct pvx_sq_cqe {
  UINT32 rsvd1;
  UINT32 sqe_index;
  UINT32 rsvd2;
  UINT32 cqevalid_wqnum_err;
};

struct pvx_rq_cqe {
  UINT32 accel_qp_id;
  UINT32 rsshash_val;
  UINT32 vlantag_pkttype;
  UINT32 validbits_err_pktlen;
};

struct pvx_ceq_entry {
  UINT32 cq_context_low;
  UINT32 cq_context_high;  // bit 31 valid
};

struct pvx_ceq_context {
  UINT32 ceq_sz_valid;
  UINT32 ceq_tail;
  UINT64 ceq_base;
};

struct pvx_nic_qp_context {
  UINT32 size_enable;
  UINT32 rsvd;
  UINT64 sq_address;
  UINT64 rq_address;
};

struct pvx_sq_wqe {
  UINT32 checksum_lso_ctrl;  // bit 31: report a completion
  UINT32 total_payload_len;
  UINT32 checksum_tcp_offset;
  UINT32 tag_val_frag0_len;  // fragment 0 length in bits 31:16
  UINT32 frag2_frag1_len;
  UINT32 frag4_frag3_len;
  UINT64 frag0_addr;
  UINT64 frag1_addr;
  UINT64 frag2_addr;
  UINT64 frag3_addr;
  UINT64 frag4_addr;
};

struct pvx_rq_wqe {
  UINT32 frag1_frag0_len;  // fragment 0 length in bits 15:0
  UINT32 frag3_frag2_len;
  UINT64 frag0_addr;
  UINT64 frag1_addr;
  UINT64 frag2_addr;
  UINT64 frag3_addr;
  UINT64 rsvd[3];
};
#pragma pack(pop)

static_assert(sizeof(pvx_control_qp_context) == 16);
static_assert(sizeof(pvx_cq_qp_operation_wqe) == 64);
static_assert(offsetof(pvx_cq_qp_operation_wqe, qp_context_address) == 24);
static_assert(offsetof(pvx_cq_qp_operation_wqe, new_mss_val) == 60);
static_assert(sizeof(pvx_cq_cq_operation_wqe) == 64);
static_assert(offsetof(pvx_cq_cq_operation_wqe, cq_context_val) == 32);
static_assert(offsetof(pvx_cq_cq_operation_wqe, doorbell_index) == 40);
static_assert(sizeof(pvx_cq_ceq_operation_wqe) == 64);
static_assert(offsetof(pvx_cq_ceq_operation_wqe, rsvd1) == 32);
static_assert(sizeof(pvx_cq_context) == 32);
static_assert(offsetof(pvx_cq_context, cq_base) == 16);
static_assert(sizeof(pvx_toe_cqe) == 32);
static_assert(offsetof(pvx_toe_cqe, error_code) == 24);
static_assert(sizeof(pvx_sq_cqe) == 16);
static_assert(sizeof(pvx_rq_cqe) == 16);
static_assert(sizeof(pvx_ceq_entry) == 8);
static_assert(sizeof(pvx_ceq_context) == 16);
static_assert(sizeof(pvx_nic_qp_context) == 24);
static_assert(sizeof(pvx_sq_wqe) == 64);
static_assert(offsetof(pvx_sq_wqe, frag0_addr) == 24);
static_assert(sizeof(pvx_rq_wqe) == 64);
static_assert(offsetof(pvx_rq_wqe, frag0_addr) == 8);
static_assert(offsetof(pvx_rq_wqe, rsvd) == 40);

// Completion words.
inline constexpr UINT32 PVX_CQE_VALID = 1u << 31;
inline constexpr UINT32 PVX_CQE_CONTROL_DONE = 1u << 8;
inline constexpr UINT32 PVX_CQE_OPCODE_MASK = 0x3F;
inline constexpr UINT32 PVX_NIC_CQE_ERROR_MASK = 0x00FF0000;
inline constexpr UINT32 PVX_NIC_CQE_SEND = 1u << 24;
inline constexpr UINT32 PVX_NIC_CQE_LENGTH_MASK = 0xFFFF;
inline constexpr UINT32 PVX_CEQE_VALID = 1u << 31;  // in cq_context_high

// First words of the control WQEs the module posts.
inline constexpr UINT32 PVX_WQE_CREATE_NIC_QP = 0x00258000;
inline constexpr UINT32 PVX_WQE_DESTROY_NIC_QP = 0x00050002;
inline constexpr UINT32 PVX_WQE_CREATE_CQ = 0x403;  // OR entries << 16
inline constexpr UINT32 PVX_WQE_DESTROY_CQ = 0x00200405;
inline constexpr UINT32 PVX_WQE_CREATE_CEQ = 0x4016;  // OR CEQ id << 8
inline constexpr UINT32 PVX_WQE_DESTROY_CEQ = 0x18;   // OR CEQ id << 8

inline constexpr UINT32 PVX_CQP_CONTEXT_SIZE_ENABLE = 0x400;
inline constexpr UINT32 PVX_CEQ_CONTEXT_SIZE_VALID = 0x80000020;
inline constexpr UINT32 PVX_NIC_QP_CONTEXT_SIZE_ENABLE = 0x500;  // OR port << 12

// Ring sizes.
inline constexpr UINT32 PVX_CQP_RING_WQES = 32;
inline constexpr UINT32 PVX_WQE_SIZE = 64;
inline constexpr UINT32 PVX_CONTROL_CQ_ENTRIES = 32;
inline constexpr UINT32 PVX_NIC_CQ_ENTRIES = 66;
inline constexpr UINT32 PVX_CEQ_ENTRIES = 32;
inline constexpr UINT32 PVX_NIC_RING_WQES = 32;
inline constexpr UINT32 PVX_DMA_ALIGNMENT = 4096;
