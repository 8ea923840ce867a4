// The switch controller's hardware layer: the family's identity by PCI ids
// and its operation table. The family drives no adapter operation, so its
// operations only report that they ran.
#pragma once

#include <cstdint>

#include "oxl/os/oxl_types.h"

// The switch controller's device ids under the platform vendor's id.
inline constexpr UINT16 SWZ_DEV_ID_PF = 0x5E10;
inline constexpr UINT16 SWZ_DEV_ID_VF = 0x5E11;
// The layer's "not implemented" code.
inline constexpr int32_t SWZ_NOT_IMPLEMENTED = 0x7FFFFFFF;

enum swz_mac_type : UINT32 {
  swz_mac_unknown = 0,
  swz_mac_pf = 1,
  swz_mac_vf = 2,
  swz_num_macs = 3,
};

enum swz_bus_speed : UINT32 {
  swz_bus_speed_unknown = 0,
  swz_bus_speed_2500 = 2500,
  swz_bus_speed_5000 = 5000,
  swz_bus_speed_8000 = 8000,
  swz_bus_speed_reserved = 8001,
};

enum swz_bus_width : UINT32 {
  swz_bus_width_unknown = 0,
  swz_bus_width_pcie_x1 = 1,
  swz_bus_width_pcie_x2 = 2,
  swz_bus_width_pcie_x4 = 4,
  swz_bus_width_pcie_x8 = 8,
  swz_bus_width_reserved = 9,
};

enum swz_bus_payload : UINT32 {
  swz_bus_payload_unknown = 0,
  swz_bus_payload_128 = 1,
  swz_bus_payload_256 = 2,
  swz_bus_payload_512 = 3,
  swz_bus_payload_1024 = 4,
  swz_bus_payload_2048 = 5,
  swz_bus_payload_reserved = 6,
};

struct swz_hw;

struct swz_mac_ops {
  int32_t (*init_hw)(swz_hw* hw);
  int32_t (*start_hw)(swz_hw* hw);
  int32_t (*stop_hw)(swz_hw* hw);
  int32_t (*get_bus_info)(swz_hw* hw);
};

struct swz_mac_info {
  swz_mac_ops ops;
  swz_mac_type type;
  UINT8 addr[6];
  UINT8 perm_addr[6];
  UINT16 max_msix_vectors;
};

struct swz_bus_info {
  swz_bus_speed speed;
  swz_bus_width width;
  swz_bus_payload payload;
};

struct swz_hw {
  UINT8* hw_addr;
  void* back;
  swz_mac_info mac;
  swz_bus_info bus;
  UINT16 device_id;
  UINT16 vendor_id;
  UINT16 subsystem_device_id;
  UINT16 subsystem_vendor_id;
  UINT8 revision_id;
};

// The MAC type from the ids: 0 with mac.type PF or VF; -1 for another
// vendor (type untouched) or device.
int32_t swz_set_mac_type(swz_hw* hw);
// The MAC type, then the operation table of that type; -1 for another type.
int32_t swz_init_shared_code(swz_hw* hw);
int32_t swz_init_ops_pf(swz_hw* hw);
int32_t swz_init_ops_vf(swz_hw* hw);
int32_t swz_init_ops_generic(swz_hw* hw);
// The table's bus-information operation, or SWZ_NOT_IMPLEMENTED without one.
int32_t swz_get_bus_info(swz_hw* hw);
// Bus width and speed unknown, payload 128 bytes; 0.
int32_t swz_get_bus_info_generic(swz_hw* hw);
// 1.
UINT16 swz_get_pcie_msix_count_generic(swz_hw* hw);
// 0.
int32_t swz_init_hw_pf(swz_hw* hw);
int32_t swz_start_hw_pf(swz_hw* hw);
int32_t swz_stop_hw_pf(swz_hw* hw);
int32_t swz_start_hw_vf(swz_hw* hw);
int32_t swz_stop_hw_vf(swz_hw* hw);
