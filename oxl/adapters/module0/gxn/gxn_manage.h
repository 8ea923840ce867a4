// Manageability: whether the controller's firmware passes traffic through
// to the management controller, which keeps the family from powering the
// PHY or the SerDes down; and the host's side of the host interface, a
// window of controller memory plus a control register through which the
// host hands the firmware commands (and, on the flash-less parts, new
// firmware), the firmware's DHCP cookie and the flexible filter memory.
#pragma once

#include "oxl/adapters/module0/gxn/gxn_hw.h"

inline constexpr UINT32 GXN_FACTPS = 0x05B30;

// Host-interface memory (2048 bytes as dwords) and its control register.
inline constexpr UINT32 GXN_HOST_IF = 0x08800;
inline constexpr UINT32 GXN_HOST_IF_BYTES = 2048;
inline constexpr UINT32 GXN_HICR = 0x08F00;
inline constexpr UINT32 GXN_HOST_IF_PAGE = 0x08F40;
inline constexpr UINT32 GXN_FW_RESET_STATUS = 0x01500;
inline constexpr UINT32 GXN_HOST_EN = 0x00000001;
inline constexpr UINT32 GXN_HICR_C = 0x00000002;   // command: the host sets it, the firmware clears it
inline constexpr UINT32 GXN_HICR_SV = 0x00000004;  // the firmware's answer is valid
inline constexpr UINT32 GXN_HICR_FW_RESET_ENABLE = 0x00000040;
inline constexpr UINT32 GXN_HICR_FW_RESET = 0x00000080;
inline constexpr UINT32 GXN_HICR_MEMORY_BASE_EN = 0x00000200;
inline constexpr UINT32 GXN_FW_RESET_DONE = 1u << 18;
inline constexpr UINT32 GXN_MANC_FLEX_AVAILABLE = 1u << 0;
inline constexpr UINT32 GXN_MANC_FLEX_BUSY = 1u << 30;
// Where the firmware keeps its DHCP cookie, and the command the DHCP
// information goes in with.
inline constexpr UINT16 GXN_MNG_DHCP_COOKIE_OFFSET = 0x6F0;
inline constexpr UINT32 GXN_MNG_DHCP_COOKIE_SIGNATURE = 0x4F56494E;  // "NIVO"
inline constexpr UINT8 GXN_MNG_DHCP_COMMAND = 0x40;
inline constexpr UINT16 GXN_MNG_DHCP_PAYLOAD_OFFSET = 8;
// The bytes of host-interface memory the payload writer may fill, and the
// longest generic command.
inline constexpr UINT32 GXN_HI_MAX_MNG_DATA = 1784;
inline constexpr UINT32 GXN_HI_MAX_BLOCK_BYTES = 1792;
inline constexpr UINT32 GXN_HI_MAX_FW_BYTES = 0x10000;

// The generic command buffer module 0 builds; the firmware answers into it.
struct gxn_host_command_header {
  UINT8 command_id;
  UINT8 command_length;
  UINT8 command_options;
  UINT8 checksum;
};
static_assert(sizeof(gxn_host_command_header) == 4);
struct gxn_host_command_info {
  gxn_host_command_header command_header;
  UINT8 command_data[252];
};
static_assert(sizeof(gxn_host_command_info) == 256);

bool gxn_enable_mng_pass_thru(gxn_hw* hw);
// FWSM's firmware mode is manageability.
bool gxn_check_mng_mode_generic(gxn_hw* hw);
// 0 once no command is in flight (10 polls 1 ms apart); -11 when the
// manageability subsystem is not valid, the host interface is off or the
// previous command never finished.
int32_t gxn_mng_enable_host_if_generic(gxn_hw* hw);
// The two's complement of the byte sum, so bytes and checksum add to 0; 0
// for NULL.
UINT8 gxn_calculate_checksum(const UINT8* buffer, UINT32 length);
// Whether the firmware wants transmit packets filtered, from its cookie
// (true without a valid one); false without manageability. Also kept in
// mac.tx_pkt_filtering.
bool gxn_enable_tx_pkt_filtering_generic(gxn_hw* hw);
// `length` bytes into host-interface memory at byte `offset`, dwords
// little-endian, the partial last one padded with zero bytes; each byte is
// added to *sum. 0; -4 for length 0 or a span past 1784 bytes.
int32_t gxn_mng_host_if_write_generic(gxn_hw* hw, UINT8* data, UINT16 length, UINT16 offset, UINT8* sum);
// The header, its checksum completing the payload's sum left in that byte,
// at memory dwords 0 and 1. 0.
int32_t gxn_mng_write_cmd_header_generic(gxn_hw* hw, gxn_host_mng_command_header* header);
// The DHCP information command, started without waiting for the answer: 0,
// or the failure of the host-interface wait or the payload write.
int32_t gxn_mng_write_dhcp_info_generic(gxn_hw* hw, UINT8* payload, UINT16 length);
// `length` bytes from `buffer` through the host interface, the firmware's
// answer read back into it (up to 500 polls 1 ms apart): 0; -11 without
// manageability, for a length of 0, not whole dwords or above 1792 bytes,
// with the host interface off, and when the firmware did not answer with a
// valid status.
int32_t gxn_host_interface_command(gxn_hw* hw, UINT32* buffer, UINT32 length);
// New firmware into host-interface memory, 256 dwords a page, after the
// firmware-reset handshake, and started: 0; -3 on parts that do not load
// firmware or whose host interface or memory base is off; -16 for a length
// of 0, not whole dwords or above 64 KiB; -11 when the firmware did not
// reset, get ready or start in time (the handshake is not undone).
int32_t gxn_load_firmware(gxn_hw* hw, UINT32* image, UINT32 length);
// Bytes of the flexible filter memory, straight through the mapped window,
// each after the busy bit cleared (10 polls 5 ms apart): 0; -5 (write) or
// -11 (read) without manageability firmware; -11 when the read finds the
// manageability subsystem invalid; -4 for length 0 or a span past 2048
// bytes; -11 when the memory is not available, the registers are not
// mapped or it stays busy.
int32_t gxn_flex_write(gxn_hw* hw, UINT32 offset, const UINT8* data, UINT32 length);
int32_t gxn_flex_read(gxn_hw* hw, UINT32 offset, UINT8* out, UINT32 length);
