// The layer's helpers on the adapter beside the MAC: the host interface to
// the management firmware (the driver-version command), the external
// thermal sensors the NVM describes (over I2C on qxb, PHY registers on qxc)
// and the bit-serial link to a bypass adapter's controller on the ESDP pins.
#pragma once

#include "oxl/adapters/module3/zorbe/zorbe_type.h"

// The host interface: a data RAM of dwords and its control register.
inline constexpr UINT32 ZORBE_HI_RAM = 0x15800;
inline constexpr UINT32 ZORBE_HICR = 0x15F00;
inline constexpr UINT32 ZORBE_HICR_EN = 0x1;  // the firmware takes commands
inline constexpr UINT32 ZORBE_HICR_C = 0x2;   // set by the host, cleared by the firmware when done
inline constexpr UINT32 ZORBE_HICR_SV = 0x4;  // the reply is valid
inline constexpr UINT32 ZORBE_HI_MAX_BLOCK_BYTES = 1792;
inline constexpr UINT8 ZORBE_HIC_DRV_INFO_CMD = 0xDD;
inline constexpr UINT8 ZORBE_HIC_DRV_INFO_LEN = 5;
inline constexpr UINT8 ZORBE_HIC_RESPONSE_STATUS_SUCCESS = 1;
inline constexpr UINT32 ZORBE_HIC_DRV_INFO_TRIES = 4;

// The first word of every command and reply; `cmd_or_resp` is the reserved
// byte of a command and the status of a reply.
struct zorbe_hic_hdr {
  UINT8 cmd;
  UINT8 buf_len;  // bytes after the header
  UINT8 cmd_or_resp;
  UINT8 checksum;
};
static_assert(sizeof(zorbe_hic_hdr) == 4);

struct zorbe_hic_drv_info {
  zorbe_hic_hdr hdr;
  UINT8 port_num;
  UINT8 ver_sub;
  UINT8 ver_build;
  UINT8 ver_min;
  UINT8 ver_maj;
  UINT8 pad;
  UINT16 pad2;
};
static_assert(sizeof(zorbe_hic_drv_info) == 12);

// The two's complement of the byte sum, so bytes and checksum add to 0; 0
// for a null buffer.
UINT8 zorbe_calculate_checksum(const UINT8* buffer, UINT32 length);
// `length` bytes of `buffer` to the firmware, its reply read back over them
// (up to 500 waits of 1 ms): 0; -33 for a length of 0, not whole dwords or
// above 1792 bytes, the interface disabled, no valid reply in time, or a
// reply longer than the buffer.
int32_t zorbe_host_interface_command(zorbe_hw* hw, UINT32* buffer, UINT32 length);
// The driver version, sent up to four times under the software-only
// resource: 0; -16 without the resource; -33 when no exchange succeeds or
// the firmware's status is not success.
int32_t zorbe_set_fw_drv_ver_generic(zorbe_hw* hw, UINT8 maj, UINT8 min, UINT8 build, UINT8 sub);

// Thermal: the empty-slot code 0x7FFFFFFF for a configuration these do not
// handle (another MAC, LAN port 1, no or another kind of sensor block), -36
// on qxc while its sensor is off.
int32_t zorbe_init_thermal_sensor_thresh_generic(zorbe_hw* hw);
int32_t zorbe_get_thermal_sensor_data_generic(zorbe_hw* hw);
int32_t zorbe_init_thermal_sensor_thresh_qxc(zorbe_hw* hw);
int32_t zorbe_get_thermal_sensor_data_qxc(zorbe_hw* hw);

// Bypass: -5 for a null status or byte out, -11 on a MAC without the pins,
// -32 when an exchange inside a composite operation fails, -35 when a
// control write is not confirmed.
int32_t zorbe_bypass_rw_generic(zorbe_hw* hw, UINT32 cmd, UINT32* status);
BOOLEAN zorbe_bypass_valid_rd_generic(UINT32 in_reg, UINT32 out_reg);
int32_t zorbe_bypass_set_generic(zorbe_hw* hw, UINT32 cmd, UINT32 event, UINT32 action);
int32_t zorbe_bypass_rd_eep_generic(zorbe_hw* hw, UINT32 addr, UINT8* value);
