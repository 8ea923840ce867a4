// The 40-gigabit hardware object: the state of one adapter that every qfe
// function takes (registers, PCI identity, PHY and link, NVM, capabilities,
// admin queue, host memory cache, DCB), and the layer's enumerations.
#pragma once

#include "oxl/adapters/module5/qfe_adminq.h"
#include "oxl/adapters/module5/qfe_hmc.h"
#include "oxl/adapters/module5/qfe_status.h"
#include "oxl/os/oxl_types.h"

enum qfe_mac_type : UINT32 {
  QFE_MAC_UNKNOWN = 0,
  QFE_MAC_QFU = 1,
  QFE_MAC_QFV = 2,
  QFE_MAC_VF = 3,
  QFE_MAC_GENERIC = 4,
};

enum qfe_media_type : UINT32 {
  QFE_MEDIA_TYPE_UNKNOWN = 0,
  QFE_MEDIA_TYPE_FIBER = 1,
  QFE_MEDIA_TYPE_BASET = 2,
  QFE_MEDIA_TYPE_BACKPLANE = 3,
  QFE_MEDIA_TYPE_CX4 = 4,
  QFE_MEDIA_TYPE_VIRTUAL = 5,
};

// The firmware's PHY type number (0 to 26 are known).
enum qfe_aq_phy_type : UINT32 {
  QFE_PHY_TYPE_SFI = 7,
  QFE_PHY_TYPE_MAX = 26,
};

// A link speed, as the bits of the firmware's speed byte.
enum qfe_aq_link_speed : UINT32 {
  QFE_LINK_SPEED_UNKNOWN = 0,
  QFE_LINK_SPEED_100MB = 0x2,
  QFE_LINK_SPEED_1GB = 0x4,
  QFE_LINK_SPEED_10GB = 0x8,
  QFE_LINK_SPEED_40GB = 0x10,
};

enum qfe_fc_mode : UINT32 {
  QFE_FC_NONE = 0,
  QFE_FC_RX_PAUSE = 1,
  QFE_FC_TX_PAUSE = 2,
  QFE_FC_FULL = 3,
  QFE_FC_PFC = 4,
  QFE_FC_DEFAULT = 5,
};

enum qfe_bus_speed : UINT32 { qfe_bus_speed_unknown = 0 };
enum qfe_bus_width : UINT32 { qfe_bus_width_unknown = 0 };
enum qfe_bus_type : UINT32 { qfe_bus_type_unknown = 0 };

struct qfe_link_status {
  qfe_aq_phy_type phy_type;
  qfe_aq_link_speed link_speed;
  UINT8 link_info;
  UINT8 an_info;
  UINT8 ext_info;
  bool lse_enable;
};
static_assert(sizeof(qfe_link_status) == 12);
inline constexpr UINT8 QFE_AQ_LINK_UP = 0x01;

struct qfe_phy_info {
  qfe_link_status link_info;
  qfe_link_status link_info_old;
  UINT32 autoneg_advertised;
  UINT32 phy_id;
  UINT32 module_type;
  bool get_link_info;
  qfe_media_type media_type;
};

struct qfe_mac_info {
  qfe_mac_type type;
  UINT8 addr[6];
  UINT8 perm_addr[6];
  UINT8 san_addr[6];
  UINT16 max_fcoeq;
  bool is_fpga;
};

struct qfe_bus_info {
  qfe_bus_speed speed;
  qfe_bus_width width;
  qfe_bus_type type;
  UINT16 func;
  UINT16 device;
  UINT16 lan_id;
};

struct qfe_nvm_info {
  UINT64 hw_semaphore_timeout;  // global-timer value until which the ownership holds
  UINT64 hw_semaphore_wait;     // global-timer value before which no acquire succeeds
  UINT32 timeout;               // milliseconds
  UINT16 sr_size;               // words
  bool blank_nvm_mode;
  UINT16 version;
};

struct qfe_fc_info {
  qfe_fc_mode current_mode;
  qfe_fc_mode requested_mode;
};

inline constexpr UINT32 QFE_HW_CAP_MAX_GPIO = 30;

struct qfe_hw_capabilities {
  UINT32 switch_mode;
  UINT32 management_mode;
  UINT32 npar_enable;
  UINT32 os2bmc;
  UINT32 valid_functions;
  bool sr_iov_1_1;
  bool vmdq;
  bool evb_802_1_qbg;
  bool evb_802_1_qbh;
  bool dcb;
  bool fcoe;
  bool mfp_mode_1;
  bool mgmt_cem;
  bool ieee_1588;
  bool iwarp;
  bool fd;
  UINT32 fd_filters_guaranteed;
  UINT32 fd_filters_best_effort;
  bool rss;
  UINT32 rss_table_size;
  UINT32 rss_table_entry_width;
  bool led[QFE_HW_CAP_MAX_GPIO];
  bool sdp[QFE_HW_CAP_MAX_GPIO];
  UINT32 nvm_image_type;
  UINT32 num_flow_director_filters;
  UINT32 num_vfs;
  UINT32 vf_base_id;
  UINT32 num_vsis;
  UINT32 num_rx_qp;
  UINT32 num_tx_qp;
  UINT32 base_queue;
  UINT32 num_msix_vectors;
  UINT32 num_msix_vectors_vf;
  UINT32 led_pin_num;
  UINT32 sdp_pin_num;
  UINT32 mdio_port_num;
  UINT32 mdio_port_mode;
  UINT8 rx_buf_chain_len;
  UINT32 enabled_tcmap;
  UINT32 maxtc;
};

inline constexpr UINT32 QFE_MAX_TRAFFIC_CLASS = 8;
inline constexpr UINT32 QFE_DCBX_MAX_APPS = 32;

struct qfe_dcb_ets_config {
  UINT8 willing;
  UINT8 cbs;
  UINT8 maxtcs;
  UINT8 prioritytable[QFE_MAX_TRAFFIC_CLASS];
  UINT8 tcbwtable[QFE_MAX_TRAFFIC_CLASS];
  UINT8 tsatable[QFE_MAX_TRAFFIC_CLASS];
};

struct qfe_dcb_pfc_config {
  UINT8 willing;
  UINT8 mbc;
  UINT8 pfccap;
  UINT8 pfcenable;
};

struct qfe_dcb_app_priority_table {
  UINT8 priority;
  UINT8 selector;
  UINT16 protocolid;
};

struct qfe_dcbx_config {
  UINT32 numapps;
  qfe_dcb_ets_config etscfg;
  qfe_dcb_ets_config etsrec;
  qfe_dcb_pfc_config pfc;
  qfe_dcb_app_priority_table app[QFE_DCBX_MAX_APPS];
};

struct qfe_hw {
  UINT8* hw_addr;  // the mapped register window (BAR 0, 32 MiB)
  void* back;      // the adapter record: every register access goes through it
  qfe_phy_info phy;
  qfe_mac_info mac;
  qfe_bus_info bus;
  qfe_nvm_info nvm;
  qfe_fc_info fc;
  UINT16 device_id;
  UINT16 vendor_id;
  UINT16 subsystem_device_id;
  UINT16 subsystem_vendor_id;
  UINT8 revision_id;
  UINT8 port;
  bool adapter_stopped;
  qfe_hw_capabilities dev_caps;
  qfe_hw_capabilities func_caps;
  UINT16 fdir_shared_filter_count;
  UINT8 pf_id;
  UINT16 main_vsi_seid;
  UINT16 numa_node;
  qfe_adminq_info aq;
  bool aq_dbg_ena;  // the rings use the tools register set
  qfe_hmc_info hmc;
  UINT16 dcbx_status;
  qfe_dcbx_config local_dcbx_config;
  qfe_dcbx_config remote_dcbx_config;
  UINT32 debug_mask;  // gates the descriptor dumps
};

// The adapter record behind a hardware object.
inline OXL_ADAPTER_HANDLE qfe_adapter(const qfe_hw* hw) { return static_cast<OXL_ADAPTER_HANDLE>(hw->back); }

// 32-bit MAC registers through the adapter record's register slots; a read
// that fails counts as 0.
UINT32 qfe_rd32(qfe_hw* hw, UINT32 reg);
void qfe_wr32(qfe_hw* hw, UINT32 reg, UINT32 value);
// Clears `clear` and sets `set` in the register.
void qfe_modify32(qfe_hw* hw, UINT32 reg, UINT32 clear, UINT32 set);
// Waits through the library's delays.
void qfe_usec_delay(UINT32 microseconds);
void qfe_msec_delay(UINT32 milliseconds);
