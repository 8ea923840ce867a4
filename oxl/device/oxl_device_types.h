// Types of the adapter API: the enumerations and records that appear in the
// function table's slots, and the records the adapter record is made of.
// Every enumeration is 32 bits wide.
#pragma once

#include <cstddef>

#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_time.h"
#include "oxl/os/oxl_types.h"

// The handle of a virtual-function adapter, which only its module interprets.
struct OXL_VF_ADAPTER;
using OXL_VF_ADAPTER_HANDLE = OXL_VF_ADAPTER*;

// A family number as the modules report it.
using OXL_DEVICE_FAMILY = UINT64;
// A link mode: a number registered with its description (oxl_link_mode.h).
using OXL_LINK_MODE = UINT32;
// A progress callback of long flash operations, given a percentage.
using OXL_WRITE_FLASH_CALLBACK = void (*)(UINT32 percentage);

// ---- Enumerations of the slots

enum OXL_IO_MODE : UINT32 {
  OXL_IO_MODE_AUTO = 0,
  OXL_IO_MODE_PORT = 1,
  OXL_IO_MODE_MEMORY = 2,
};

enum OXL_DESCRIPTOR_TYPE : UINT32 {
  OXL_DESC_LEGACY = 0,
  OXL_DESC_ADVANCED = 1,
};

// How free descriptors are counted.
enum OXL_RESOURCE_METHOD : UINT32 {
  OXL_RESOURCE_DEFAULT = 0,
  OXL_RESOURCE_WRITEBACK = 1,
  OXL_RESOURCE_HEAD_TAIL_MATH = 2,
  OXL_RESOURCE_HEAD_WRITEBACK = 4,
};

// A bit set.
enum OXL_SPEED_DUPLEX : UINT32 {
  // Each speed and duplex pair has its own bit, so pairs can be combined: 100 full and 1000 full
  // together are 0x8 | 0x20 = 0x28.
  OXL_SPEED_DUPLEX_NONE = 0,
  OXL_SPEED_DUPLEX_10_HALF = 0x1,
  OXL_SPEED_DUPLEX_10_FULL = 0x2,
  OXL_SPEED_DUPLEX_100_HALF = 0x4,
  OXL_SPEED_DUPLEX_100_FULL = 0x8,
  OXL_SPEED_DUPLEX_1000_HALF = 0x10,
  OXL_SPEED_DUPLEX_1000_FULL = 0x20,
  OXL_SPEED_DUPLEX_10G_HALF = 0x40,
  OXL_SPEED_DUPLEX_10G_FULL = 0x80,
  OXL_SPEED_DUPLEX_20G_HALF = 0x100,
  OXL_SPEED_DUPLEX_20G_FULL = 0x200,
  OXL_SPEED_DUPLEX_40G_HALF = 0x400,
  OXL_SPEED_DUPLEX_40G_FULL = 0x800,
  OXL_SPEED_DUPLEX_2500_FULL = 0x1000,
  // A separate bit above the listed speeds, neither their union nor the fastest of them, so it
  // needs its own case wherever bits are turned into speeds.
  OXL_SPEED_DUPLEX_MAX = 0x8000,
  // Has all of the low 16 bits set, so a test for any single speed also succeeds on it. Compare
  // for equality with this value before testing bits.
  OXL_SPEED_DUPLEX_INVALID = 0xFFFF,
};

// The two pause directions are bits and FULL is both, 1 | 2 = 3. INVALID contains both bits too,
// so it must be ruled out before either direction is tested.
enum OXL_FLOW_CONTROL : UINT32 {
  OXL_FLOW_CONTROL_NONE = 0,
  OXL_FLOW_CONTROL_RX_PAUSE = 1,
  OXL_FLOW_CONTROL_TX_PAUSE = 2,
  OXL_FLOW_CONTROL_FULL = 3,
  OXL_FLOW_CONTROL_INVALID = 0xFFFF,
};

// Plain numbers, not bits: one mode holds at a time, and PHY | MAC would read as TRANSCEIVER (2 |
// 1 = 3).
enum OXL_LOOPBACK_MODE : UINT32 {
  OXL_LOOPBACK_MODE_NONE = 0,
  OXL_LOOPBACK_MODE_MAC = 1,
  OXL_LOOPBACK_MODE_PHY = 2,
  OXL_LOOPBACK_MODE_TRANSCEIVER = 3,
  OXL_LOOPBACK_MODE_EXTERNAL = 4,
  OXL_LOOPBACK_MODE_VSI = 5,
  OXL_LOOPBACK_MODE_MPHY = 6,
  OXL_LOOPBACK_MODE_INVALID = 0xFFFF,
};

enum OXL_MEDIA_TYPE : UINT32 {
  OXL_MEDIA_TYPE_COPPER = 0,
  OXL_MEDIA_TYPE_FIBER = 1,
  OXL_MEDIA_TYPE_QSFP = 2,
  OXL_MEDIA_TYPE_INTERNAL_SERDES = 3,
  OXL_MEDIA_TYPE_WIRELESS = 4,
  OXL_MEDIA_TYPE_VIRTUAL = 5,
  // Zero already stands for copper, so a zero-filled record reads as copper media and not as no
  // media; the absent case has to be stored explicitly.
  OXL_MEDIA_TYPE_NONE = 0xFFFF,
};

enum OXL_SFP_TYPE : UINT32 {
  OXL_SFP_TYPE_CU = 0,
  OXL_SFP_TYPE_FIBER = 1,
  // Not zero, so a zero-filled variable reads as OXL_SFP_TYPE_CU and not as an empty cage.
  OXL_SFP_TYPE_NOT_PRESENT = 2,
  OXL_SFP_TYPE_UNKNOWN = 3,
};

// A bit set.
enum OXL_PHYSICAL_LAYER_TYPE : UINT32 {
  // Zero means no type bit is known, which differs from NONE below: NONE has all 16 low bits set
  // and would pass a test for any single type.
  OXL_PHYSICAL_LAYER_TYPE_UNKNOWN = 0,
  OXL_PHYSICAL_LAYER_TYPE_10GBASE_T = 0x1,
  OXL_PHYSICAL_LAYER_TYPE_1000BASE_T = 0x2,
  OXL_PHYSICAL_LAYER_TYPE_100BASE_TX = 0x4,
  OXL_PHYSICAL_LAYER_TYPE_SFP_PLUS_CU = 0x8,
  OXL_PHYSICAL_LAYER_TYPE_10GBASE_LR = 0x10,
  OXL_PHYSICAL_LAYER_TYPE_10GBASE_LRM = 0x20,
  OXL_PHYSICAL_LAYER_TYPE_10GBASE_SR = 0x40,
  OXL_PHYSICAL_LAYER_TYPE_10GBASE_KX4 = 0x80,
  OXL_PHYSICAL_LAYER_TYPE_10GBASE_CX4 = 0x100,
  OXL_PHYSICAL_LAYER_TYPE_1000BASE_KX = 0x200,
  OXL_PHYSICAL_LAYER_TYPE_1000BASE_BX = 0x400,
  OXL_PHYSICAL_LAYER_TYPE_10GBASE_KR = 0x800,
  OXL_PHYSICAL_LAYER_TYPE_10GBASE_XAUI = 0x1000,
  OXL_PHYSICAL_LAYER_TYPE_SFP_ACTIVE_DA = 0x2000,
  OXL_PHYSICAL_LAYER_TYPE_NONE = 0xFFFF,
};

enum OXL_FLASH_MODE : UINT32 {
  // Zero is the protected mode, so a value that was merely cleared reads as protected flash.
  OXL_PROTECTED_FLASH_MODE = 0,
  OXL_UNPROTECTED_FLASH_MODE = 1,
  OXL_NO_FLASH_DETECTED = 2,
  OXL_FLASH_SECURITY_NOT_SUPPORTED = 3,
};

// Module numbers above OXL_FLASH_MODULE_4TH_FREE_AREA are refused.
enum OXL_FLASH_MODULES : UINT32 {
  OXL_FLASH_MODULE_SHADOW_RAM = 0,
  OXL_FLASH_MODULE_PCIE_ANALOG = 1,
  OXL_FLASH_MODULE_PHY_ANALOG = 2,
  OXL_FLASH_MODULE_EMP_GLOBAL = 3,
  OXL_FLASH_MODULE_EMP_CORE = 4,
  OXL_FLASH_MODULE_MNG = 5,
  OXL_FLASH_MODULE_EMP_SETTINGS = 6,
  OXL_FLASH_MODULE_OPTION_ROM = 7,
  OXL_FLASH_MODULE_PE_IMAGE = 8,
  OXL_FLASH_MODULE_EMP_IMAGE = 9,
  OXL_FLASH_MODULE_PHY_FW = 10,
  OXL_FLASH_MODULE_PE_SETTINGS = 11,
  // Both the count of the modules 0 to 11 and a number in the sequence itself, which is why the
  // free areas start at 13 and not at 12.
  OXL_FLASH_MODULE_PROGRAMMABLE_COUNT = 12,
  OXL_FLASH_MODULE_1ST_FREE_AREA = 13,
  OXL_FLASH_MODULE_2ND_FREE_AREA = 14,
  OXL_FLASH_MODULE_3RD_FREE_AREA = 15,
  OXL_FLASH_MODULE_4TH_FREE_AREA = 16,
  // One more than the last free area, 16. A module added before it shifts this value, and the
  // limit on accepted module numbers has to move along with it.
  OXL_FLASH_MODULE_COUNT = 17,
};

// The width of one flash access.
enum OXL_FLASH_ACCESS_LENGTH : UINT32 {
  // The value is a power of two: the access is 1 << value bytes wide, so 0 gives 1 byte, 1 gives 2
  // bytes and 2 gives 4 bytes.
  OXL_FLASH_ACCESS_8_BIT = 0,
  OXL_FLASH_ACCESS_16_BIT = 1,
  OXL_FLASH_ACCESS_32_BIT = 2,
};

enum OXL_ASF_SUPPORT : UINT32 {
  OXL_ASF_SUPPORT_NOT_SUPPORTED = 0,
  OXL_ASF_SUPPORT_ASF1 = 1,
  OXL_ASF_SUPPORT_ASF2 = 2,
  // The union of the two versions, 1 | 2 = 3, so each version can be tested as a bit.
  OXL_ASF_SUPPORT_ASF1_ASF2 = 3,
};

enum OXL_MAC_ADDRESS_TYPE : UINT32 {
  OXL_MAC_ADDRESS_TYPE_LAN = 0,
  OXL_MAC_ADDRESS_TYPE_SAN = 1,
  OXL_MAC_ADDRESS_TYPE_BMC = 2,
};

enum OXL_FIFO_TYPE : UINT32 {
  OXL_FIFO_TYPE_RX = 0,
  OXL_FIFO_TYPE_TX = 1,
  OXL_FIFO_TYPE_SWITCH = 2,
  OXL_FIFO_TYPE_TX_MNG = 3,
  OXL_FIFO_TYPE_RX_MNG = 4,
};

enum OXL_DESCRIPTOR_CACHE_TYPE : UINT32 {
  OXL_DESCRIPTOR_CACHE_TYPE_RX = 0,
  OXL_DESCRIPTOR_CACHE_TYPE_TX = 1,
  OXL_DESCRIPTOR_CACHE_TYPE_SWITCH = 2,
};

enum OXL_HW_FILTER_TYPE : UINT32 {
  OXL_HW_FILTER_TYPE_ETHER = 0,
  OXL_HW_FILTER_TYPE_TUPLE = 1,
  OXL_HW_FILTER_TYPE_FLOW_DIRECTION = 2,
};

// A bit set.
enum OXL_PROMISCUOUS_MODE : UINT32 {
  // Bits that can be combined: UPE with BAM is 1 | 4 = 5.
  OXL_PROMISCUOUS_MODE_NONE = 0,
  OXL_PROMISCUOUS_MODE_UPE = 1,
  OXL_PROMISCUOUS_MODE_MPE = 2,
  OXL_PROMISCUOUS_MODE_BAM = 4,
};

// A bit set; the wake-up status uses the same bits.
enum OXL_WAKEUP_FILTERS : UINT32 {
  OXL_WAKEUP_FILTERS_NONE = 0,
  OXL_WAKEUP_FILTERS_LNKC = 0x1,
  OXL_WAKEUP_FILTERS_MAG = 0x2,
  OXL_WAKEUP_FILTERS_EX = 0x4,
  OXL_WAKEUP_FILTERS_MC = 0x8,
  OXL_WAKEUP_FILTERS_BC = 0x10,
  OXL_WAKEUP_FILTERS_ARP = 0x20,
  OXL_WAKEUP_FILTERS_IPV4 = 0x40,
  OXL_WAKEUP_FILTERS_IPV6 = 0x80,
  OXL_WAKEUP_FILTERS_FLX0 = 0x10000,
  OXL_WAKEUP_FILTERS_FLX1 = 0x20000,
  OXL_WAKEUP_FILTERS_FLX2 = 0x40000,
  OXL_WAKEUP_FILTERS_FLX3 = 0x80000,
  // The union of the eight low filters, 0xFF, and the four FLX filters, 0xF0000. Bits 8 to 15
  // belong to no filter here, and a newly added filter bit must be added to this mask as well.
  OXL_WAKEUP_FILTERS_ALL = 0xF00FF,
};
using OXL_WAKEUP_STATUS = OXL_WAKEUP_FILTERS;

// Names one parameter at a time; the values are numbers and cannot be combined. LAST_PARAM is one
// past the final parameter, so valid numbers are below 16, with 0 naming none.
enum OXL_EEE_PARAMS : UINT32 {
  OXL_EEE_PARAMS_NO_PARAMETER = 0,
  OXL_EEE_PARAMS_TX_LPI_EN = 1,
  OXL_EEE_PARAMS_RX_LPI_EN = 2,
  OXL_EEE_PARAMS_TX_LPI_FC = 3,
  OXL_EEE_PARAMS_TX_LPI_FORCE = 4,
  OXL_EEE_PARAMS_AN_FORCED = 5,
  OXL_EEE_PARAMS_AN_STS = 6,
  OXL_EEE_PARAMS_TX_LPI_STS = 7,
  OXL_EEE_PARAMS_RX_LPI_STS = 8,
  OXL_EEE_PARAMS_TW_MIN_100 = 9,
  OXL_EEE_PARAMS_TW_MIN_1000 = 10,
  OXL_EEE_PARAMS_TW_WAKE_MIN = 11,
  OXL_EEE_PARAMS_XXMII_LPI_STOP = 12,
  OXL_EEE_PARAMS_LPI_CLOCK_STOP = 13,
  OXL_EEE_PARAMS_TX_LU_LPI_DLY = 14,
  OXL_EEE_PARAMS_TEEE_DLY = 15,
  OXL_EEE_PARAMS_LAST_PARAM = 16,
};

enum OXL_OVH_MITIGATION_TYPES : UINT32 {
  OXL_OVH_MITIGATION_NO_ACTION = 0,
  OXL_OVH_MITIGATION_LINK_TROTTLINK = 1,
  OXL_OVH_MITIGATION_ADAPTER_POWER_DOWN = 2,
  OXL_OVH_MITIGATION_HOST_INTERRUPT = 3,
  OXL_OVH_MITIGATION_NOT_SUPPORTED = 4,
  // A bound, not an action: the values before it run from 0 to 4.
  OXL_OVH_MITIGATION_LAST_ACTION = 5,
};

enum OXL_FIRMWARE_STATUS : UINT32 {
  // Zero means valid, the reverse of a boolean flag, so a cleared status reads as valid firmware.
  OXL_FIRMWARE_STATUS_VALID = 0,
  OXL_FIRMWARE_STATUS_INVALID = 1,
};

enum OXL_BYPASS_EVENT : UINT32 {
  OXL_BYPASS_EVENT_CURRENT_BYPASS_MODE = 0,
  OXL_BYPASS_EVENT_AUX_ON = 1,
  OXL_BYPASS_EVENT_MAIN_ON = 2,
  OXL_BYPASS_EVENT_MAIN_OFF = 3,
  OXL_BYPASS_EVENT_AUX_OFF = 4,
  OXL_BYPASS_EVENT_WDTIMEOUT = 5,
};

enum OXL_BYPASS_MODE : UINT32 {
  OXL_BYPASS_MODE_AUTO = 0,
  OXL_BYPASS_MODE_NORMAL = 1,
  OXL_BYPASS_MODE_BYPASS = 2,
  OXL_BYPASS_MODE_ISOLATE = 3,
  OXL_BYPASS_MODE_NOP = 4,
};

// The value is a code and not a number of seconds: 1 stands for 1.5 seconds, 5 for 8 seconds and 7
// for 32 seconds. The steps are uneven, so converting needs a table and not a shift.
enum OXL_BYPASS_WD_TIMEOUT : UINT32 {
  OXL_BYPASS_WD_TIMEOUT_1S = 0,
  OXL_BYPASS_WD_TIMEOUT_1_5S = 1,
  OXL_BYPASS_WD_TIMEOUT_2S = 2,
  OXL_BYPASS_WD_TIMEOUT_3S = 3,
  OXL_BYPASS_WD_TIMEOUT_4S = 4,
  OXL_BYPASS_WD_TIMEOUT_8S = 5,
  OXL_BYPASS_WD_TIMEOUT_16S = 6,
  OXL_BYPASS_WD_TIMEOUT_32S = 7,
};

enum OXL_QUEUE_TYPE : UINT32 {
  OXL_QUEUE_TYPE_RECEIVE = 0,
  OXL_QUEUE_TYPE_TRANSMIT = 1,
};

// Offloads, a bit set (TIMESYNC_FULL includes TIMESYNC).
using OXL_OFFLOAD_CAPABILITIES = UINT32;
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_NONE = 0;
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_IPV4_TX_CHECKSUM = 0x1;
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_IPV6_TX_CHECKSUM = 0x2;
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_TCP_TX_CHECKSUM = 0x4;
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_UDP_TX_CHECKSUM = 0x8;
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_IPV4_RX_CHECKSUM = 0x10;
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_IPV6_RX_CHECKSUM = 0x20;
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_TCP_RX_CHECKSUM = 0x40;
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_UDP_RX_CHECKSUM = 0x80;
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_CRC32_RX_CHECKSUM = 0x100;
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_IPV4_PAYLOAD_RX_CHECKSUM = 0x200;
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_PACKET_RX_CHECKSUM = 0x400;
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_TX_FCS = 0x800;
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_RX_FCS = 0x1000;
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_TSO = 0x2000;
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_MACSEC = 0x4000;
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_IPSEC = 0x8000;
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_TIMESYNC = 0x10000;
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_RSC = 0x20000;
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_5TUPLE = 0x40000;
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_CMTAG = 0x80000;
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_DBC = 0x100000;
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_SCTP_TX_CHECKSUM = 0x200000;
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_SCTP_RX_CHECKSUM = 0x400000;
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_FCOE_TX_CRC = 0x800000;
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_RSS = 0x1000000;
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_FLOWDIRECTOR = 0x2000000;
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_TUPLE = 0x4000000;
// Two bits, 0x8000000 and 0x10000. A plain nonzero test also succeeds when only TIMESYNC is set,
// so test for the full feature with (caps & FULL) == FULL. Clearing FULL clears TIMESYNC too.
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_TIMESYNC_FULL = 0x8010000;
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_CTS_L2 = 0x10000000;
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_CTS_L3 = 0x20000000;
// Bit 30. With bit 27 taken through TIMESYNC_FULL, bit 31 is the one bit of the 32 that no offload
// uses.
inline constexpr OXL_OFFLOAD_CAPABILITIES OXL_OFFLOAD_SIA = 0x40000000;

// ---- Records of the slots

struct OXL_LINK_SETTINGS {
  // The record's own size in bytes: seven fields, each taking a 4-byte slot with its padding, give
  // 28. The assertion below ties the layout to that number, so a field added here changes both.
  UINT32 Size;  // 28
  BOOLEAN AutoNegEnabled;
  OXL_SPEED_DUPLEX AutoNegAdvertisedSpeedDuplex;
  OXL_FLOW_CONTROL AutoNegAdvertisedFlowControl;
  // A single speed is meant here, while the advertised field above can carry several bits of the
  // same enumeration.
  OXL_SPEED_DUPLEX ForcedSpeedDuplex;
  OXL_LOOPBACK_MODE LoopbackMode;
  BOOLEAN WaitForAutoNegToComplete;
};
static_assert(sizeof(OXL_LINK_SETTINGS) == 28);

// Laid out like the settings record, with seven fields in 4-byte slots, so its size also comes to
// 28 bytes, though no assertion holds it there.
struct OXL_LINK_STATE {
  UINT32 Size;
  BOOLEAN LinkEstablished;
  OXL_SPEED_DUPLEX LinkSpeedDuplex;
  OXL_FLOW_CONTROL LinkFlowControl;
  BOOLEAN MediaPresent;
  OXL_MEDIA_TYPE MediaType;
  OXL_LOOPBACK_MODE LoopbackMode;
};

struct OXL_VIRTUAL_MAIL_MSG {
  UINT16 VfNumber;
  UINT16 MsgSize;
  // The payload is stored inline, 16 dwords or 64 bytes, so copying the record copies the message
  // and a longer message does not fit in one record.
  UINT32 MsgData[16];
};

struct OXL_THERMAL_SENSOR {
  UINT8 Location;
  UINT8 Temp;
  UINT8 CautionThreshold;
  UINT8 MaxOpThreshold;
};

struct OXL_THERMAL_DATA {
  UINT8 sensor;
  // Indexes 0 to 2. A loop bound taken from hardware has to be limited to three entries.
  OXL_THERMAL_SENSOR Sensors[3];
};

struct OXL_ULT_FIELDS {
  UINT8 Fab;
  UINT8 Year;
  UINT8 WorkWeek;
  UINT16 WaferLot;
  UINT32 LotNumber;
  UINT8 LotRun;
  UINT8 XLocation;
  // The coordinates are a magnitude with a separate sign: XLocation 5 with this flag TRUE means
  // -5. Reading the byte alone loses the sign.
  BOOLEAN XLocationNegative;
  UINT8 YLocation;
  BOOLEAN YLocationNegative;
  UINT8 Parity;
};

struct OXL_ULT_DATA {
  // Tells whether the record holds usable data; check it before using Raw or the decoded fields.
  BOOLEAN Valid;
  UINT64 Raw;
  OXL_ULT_FIELDS Ult;
};

// The value is the power of 1000 above a femtosecond, so converting down multiplies by 1000 once
// for each step: 8 nanoseconds are 8 * 1000 * 1000 = 8,000,000 femtoseconds.
enum OXL_TIMESYNC_PERIOD_UNIT : UINT32 {
  OXL_TIMESYNC_FEMTO_SECONDS = 0,
  OXL_TIMESYNC_PICO_SECONDS = 1,
  OXL_TIMESYNC_NANO_SECONDS = 2,
  OXL_TIMESYNC_MICRO_SECONDS = 3,
  OXL_TIMESYNC_MILLI_SECONDS = 4,
  OXL_TIMESYNC_SECONDS = 5,
};

// A period; each unit is 1000 times the one below.
struct OXL_TIMESYNC_PERIOD {
  // Converting to a small unit can overflow 64 bits: one second is 10^15 femtoseconds, so about
  // 18,446 seconds is the most that fits in that unit.
  UINT64 Value;
  OXL_TIMESYNC_PERIOD_UNIT Unit;
};

enum OXL_TIMESYNC_MODE : UINT32 {
  OXL_TIMESYNC_MODE_MASTER = 0,
  OXL_TIMESYNC_MODE_SLAVE = 1,
};

struct OXL_TIMESYNC_INFO {
  OXL_TIMESYNC_MODE Mode;
  OXL_TIMESYNC_PERIOD SystemTimerResolution;  // one system-timer tick
  OXL_TIMESYNC_PERIOD SdpPeriod;
  // Unlike SdpPeriod this carries no unit and depends on SystemTimerResolution: with a tick of 8
  // nanoseconds, a delay of 125 means 1000 nanoseconds. Changing the resolution changes the
  // delay's real length.
  UINT64 SdpDelay;  // in system-timer ticks
  BOOLEAN EnableSdpClock;
};

// The offload context of the next transmitted packet.
struct OXL_PACKET_CONTEXT_INFO {
  UINT16 PacketType;
  UINT16 MacLength;
  UINT16 IpHeaderLength;
  UINT16 IpPacketType;
  UINT16 L4HeaderLength;
  UINT16 L4PacketType;
  BOOLEAN SnapIndication;
  UINT16 TcpChecksumOffset;
  UINT16 TcpChecksumStart;
  UINT32 Mss;
  // 16 bits wide, so it holds at most 65535, while Mss above has 32 bits; a larger payload length
  // would be cut when stored.
  UINT16 PayLength;
  UINT16 Ipv4ChecksumOffset;
  UINT8 EspTrailerLength;
  BOOLEAN UpdatedContext;
  UINT16 FcoeFrameLength;
};

// ---- Records of the adapter record

struct OXL_ADAPTER_STRUCTURE;

// The field order matters, because constants of this type are written as positional lists: vendor,
// device, subsystem vendor, subsystem device, revision. Four of the fields share one type, so a
// swap would still compile and only make id matches fail.
struct OXL_ADAPTER_VENDOR_INFO {
  UINT16 Vendor;
  UINT16 Device;
  UINT16 SubVendor;
  UINT16 SubDevice;
  UINT8 Revision;
};

enum OXL_EEPROM_TYPE : UINT32 {
  // Zero is a real type, so a zero-filled record claims a Microwire part; the absent case is NONE,
  // 3.
  OXL_EEPROM_MICROWIRE = 0,
  OXL_EEPROM_SPI = 1,
  OXL_EEPROM_EMULATED = 2,  // a flash-emulated NVM
  OXL_EEPROM_NONE = 3,
};

struct OXL_EEPROM_INFORMATION {
  UINT32 SizeInWords;  // 0 until sized
  OXL_EEPROM_TYPE Type;
  UINT16 AddressBits;
  BOOLEAN Present;
  BOOLEAN Detected;
  UINT16 PageSize;
  BOOLEAN ManuallyDetected;
};

// Sizes are counted in access units, not bytes. With 4-byte units and 128 of them the memory holds
// 512 bytes; at 2 units for each lock bit, one bit covers 8 bytes and 64 bits cover the whole.
struct OXL_OTP_INFORMATION {
  UINT8 AccessUnitSizeInBytes;
  UINT16 SizeInAccessUnits;
  UINT8 AccessUnitsPerLockBit;
  UINT32 OneBitWriteTimeoutUs;
};

// The bit-banged serial flash: clock and chip select in one register, data
// in and out in another, and the module's hooks that hand the pins over.
struct OXL_SERIAL_FLASH_CLOCK_REGISTER {
  OXL_REGISTER RegisterOffset;
  UINT32 Sck;
  UINT32 Cs;
};

struct OXL_SERIAL_FLASH_DATA_REGISTER {
  OXL_REGISTER RegisterOffset;
  UINT32 Si;
  UINT32 So;
  UINT8 SoPosition;
};

struct OXL_SERIAL_FLASH_OFFSETS {
  OXL_SERIAL_FLASH_CLOCK_REGISTER FlashClockRegister;
  OXL_SERIAL_FLASH_DATA_REGISTER FlashDataRegister;
  // Both hooks take the adapter record, since these offsets hold no state of their own. The pins
  // belong to the bit-banging code only between the enable and the disable call, so an early exit
  // must still reach the disable hook.
  void (*_OxlEnableSerialFlashInterface)(OXL_ADAPTER_STRUCTURE* adapter);
  void (*_OxlDisableSerialFlashInterface)(OXL_ADAPTER_STRUCTURE* adapter);
};

struct OXL_FLSW_REGISTER {
  OXL_REGISTER RegisterOffset;
};

// The software-sequenced flash engine's control, data and count registers.
struct OXL_FLSW_FLASH_OFFSETS {
  OXL_FLSW_REGISTER FlashFlswCtlRegister;
  OXL_FLSW_REGISTER FlashFlswDataRegister;
  OXL_FLSW_REGISTER FlashFlswCntRegister;
};

enum OXL_FLASH_WRITE_STRATEGY : UINT32 {
  OXL_FLASH_WRITE_STRATEGY_ATMEL = 0,  // page program
  OXL_FLASH_WRITE_STRATEGY_SST = 1,    // auto-address-increment program
  OXL_FLASH_WRITE_STRATEGY_DUMMY = 2,  // no bit-banged programming
};

// One row of the flash-chip table.
struct OXL_FLASH_CHIP_INFORMATION {
  // A manufacturer byte of 0x12 and a device byte of 0x34 are stored as 0x1234; bytes read in the
  // other order match no row by that id.
  UINT16 FlashId;  // manufacturer byte high, device byte low
  UINT32 FlashSize;
  UINT32 SmallSectorSize;
  UINT32 LargeSectorSize;
  const CHAR* StringName;
  OXL_FLASH_WRITE_STRATEGY Strategy;
  UINT8 ChipErase;
  UINT8 SmallSectorErase;
  UINT8 LargeSectorErase;
  UINT8 FastRead;
  UINT8 BulkWrite;
  // Two opcodes packed in one word: 0x5006 means 0x06 first and 0x50 second.
  UINT16 PreOpMenu;  // write-enable prefix opcodes, low byte first
  BOOLEAN NeedsUnprotect;
};

struct OXL_FLASH_INFORMATION {
  UINT16 FlashId;
  // Kept apart from the actual size, so bounds on what callers may read or write should come from
  // this one and not from the chip's capacity.
  UINT32 UsableFlashSize;
  UINT32 ActualFlashSize;
  OXL_PHYSICAL_ADDRESS FlashAddress;
  // The process's pointer for the flash at FlashAddress. The physical address above cannot be
  // dereferenced, so direct access needs this pointer.
  void* MappedFlashAddress;
  UINT32 FlashWritePercentage;
  BOOLEAN ExpansionRomBarModified;
  // Meaningful only while ExpansionRomBarModified is TRUE; it is then the value to put back into
  // the register.
  UINT32 OldExpansionRomBar;
  OXL_SERIAL_FLASH_OFFSETS SerialFlashOffsets;
  OXL_FLSW_FLASH_OFFSETS FlswFlashOffsets;
  // Held by value, so changing it for one adapter leaves the chip table alone. StringName is still
  // only a pointer, and the text behind it is shared with the row it came from.
  OXL_FLASH_CHIP_INFORMATION FlashChipInfo;
  BOOLEAN SerialFlash;
  BOOLEAN FlashReadOwnership;
  BOOLEAN FlashWriteOwnership;
};

// A user callback by event: 0 reset, 1 start, 2 transmit unit, 3 receive unit.
struct OXL_EVENT_CALLBACK_STRUCTURE {
  OXL_TIMER_CALLBACK Callback;
  void* Context;
};
// The event numbers above are indexes, so valid ones are 0 to 3. A new event needs this count
// raised with it.
inline constexpr UINT32 OXL_EVENT_COUNT = 4;

struct OXL_TX_BUFFER {
  OXL_PHYSICAL_ADDRESS PhysicalAddress;
  UINT8* VirtualAddress;
  // More than one holder can share a buffer, so a release lowers the count and the buffer becomes
  // free only when it reaches 0.
  UINT32 UseCount;             // references held; 0 = free
  // Queue 0 is stored as 1 and queue 5 as 6, which leaves 0 for no owner. A zero-filled record is
  // therefore a free buffer without a queue; subtract 1 only after checking for 0.
  UINT32 OwnedByQueuePlusOne;  // 0 = no queue holds it
};

struct OXL_BLAST_INFO {
  UINT32 PacketIndex;
  UINT32 PacketsPerBuffer;
  UINT32 MaxPacketSize;
};

// The pooled transmit buffers.
struct OXL_TX_CONTROL {
  OXL_TX_BUFFER* Buffers;
  UINT32 Count;
  UINT32 Index;
  UINT32 Size;
  OXL_SPIN_LOCK SpinLock;
  OXL_BLAST_INFO* BlastAllocInfo;
};

// Both masks use the same bits, so EnabledOffload & ~SupportedOffload shows what is switched on
// without support. For example, enabled 0x2001 against supported 0x2000 leaves 0x1, the IPv4
// transmit checksum.
struct OXL_OFFLOAD_INFORMATION {
  OXL_OFFLOAD_CAPABILITIES SupportedOffload;
  OXL_OFFLOAD_CAPABILITIES EnabledOffload;
};

struct OXL_TSO_INFO {
  UINT32 Mss;
};

// A 128-bit key as four words.
struct OXL_KEY128 {
  UINT32 Word[4];
};

struct OXL_MACSEC_INFO {
  UINT32 RxSciLow;
  UINT32 RxSciHigh;
  OXL_KEY128 TxKey0;
  OXL_KEY128 RxKey0;
  OXL_KEY128 TxKey1;
  OXL_KEY128 RxKey1;
  // The receive keys are separate members and not an array, so code choosing one by number has to
  // map 0 to 7 to the members itself. RxAnValue below is an array and can be indexed from 0 to 3.
  OXL_KEY128 RxKey2;
  OXL_KEY128 RxKey3;
  OXL_KEY128 RxKey4;
  OXL_KEY128 RxKey5;
  OXL_KEY128 RxKey6;
  OXL_KEY128 RxKey7;
  UINT32 TxSaPn0;
  UINT32 TxSaPn1;
  UINT32 TxSaSelect;
  UINT32 RxSaSelect;
  UINT32 RxAnValue[4];
  UINT32 TxPnThreshold;
  UINT32 RxPortIdentifier;
  UINT32 EnableRxMacSecMode;
  UINT32 EnableTxMacSec;
  BOOLEAN IncludeSci;
  BOOLEAN PostLinkSecHdr;
  BOOLEAN RxReplayProtectEnable;
  BOOLEAN DescriptorOnly;
};

// One IPsec security association.
struct OXL_IPSEC_SA_INFO {
  UINT32 Key[4];
  UINT32 Salt;
  UINT32 IpAddress[4];  // an IPv4 address uses word 0
  UINT32 SpiValue;
  UINT32 ProtocolType;
  UINT32 TcpSequenceNo;
  UINT32 SequenceNumber;
  // Zero means add, so a zero-filled record asks for an association to be added and a delete must
  // be set explicitly.
  UINT8 Delete;    // 1 delete this association, 0 add it
  BOOLEAN IpType;  // TRUE for IPv6
};
// Thirteen dwords make 52 bytes, and the two flags with their padding fill one more 4-byte slot. A
// new field changes the stride of the tables that SaInfo points to.
static_assert(sizeof(OXL_IPSEC_SA_INFO) == 56);

struct OXL_IPSEC_INFO {
  OXL_IPSEC_SA_INFO* SaInfo;  // the module's table
  UINT16 NoOfSaToInit;
  UINT8 CurrentSa;
  BOOLEAN EnableTxIpSec;
  BOOLEAN EnableRxIpSec;
  BOOLEAN DeleteAll;
  BOOLEAN DescriptorOnly;
};

enum OXL_PACKETS_MATCH : UINT32 {
  OXL_PACKETS_MATCH_FILTER = 0,
  OXL_PACKETS_DONOT_MATCH_FILTER = 1,
  OXL_PACKETS_RANDOM = 2,
  OXL_PACKETS_FROM_TXSETUP = 3,
};

struct OXL_FILTER_PACKET_GENERATION_INFO {
  OXL_PACKETS_MATCH MatchFilter;
  UINT16 ProtocolMask;
};

// Sizes the inline arrays of both the 5-tuple and the flow-director records, so changing it alters
// the layout of both and of whatever embeds them.
inline constexpr UINT32 OXL_DONOT_MATCH_FILTERS = 10;

struct OXL_5TUPLE_FILTER_INFO {
  UINT32 SourceIpaddress;
  UINT32 DestIpaddress;
  UINT16 SourcePort;
  UINT16 DestPort;
  UINT8 ProtocolType;
  UINT8 RxQueue;
  UINT8 Mask;
  UINT8 Priority;
  BOOLEAN QueueEnable;
  BOOLEAN Disable;
};

struct OXL_5TUPLE_INFO {
  // A pointer to filters stored elsewhere, while DoNotMatchFilter lies inside this record; copying
  // the record shares the first and duplicates the second.
  OXL_5TUPLE_FILTER_INFO* FilterInfo;
  UINT8 CurrentFilter;
  UINT8 NoOfFilterToInit;
  BOOLEAN DeleteAll;
  OXL_FILTER_PACKET_GENERATION_INFO PacketType;
  UINT32 DefaultQueue[3];
  OXL_5TUPLE_FILTER_INFO DoNotMatchFilter[OXL_DONOT_MATCH_FILTERS];
};

struct OXL_RSS_INFO {
  BOOLEAN VmdqEnabled;
  UINT32 NoOfRssQueuesPerPool;
  UINT32 CurrentRssHash;
};

struct OXL_ATR_INPUT {
  UINT16 VlanId;
  // Four words, room for a 128-bit IPv6 address, whereas the 5-tuple filter's single word holds
  // only IPv4.
  UINT32 SourceIp[4];
  UINT32 DestIp[4];
  UINT16 SourcePort;
  UINT16 DestPort;
  UINT16 FlexBytes;
  UINT8 VMPool;
  UINT8 L4Type;
};

struct OXL_FLOWDIRECTOR_FILTER_INFO {
  OXL_ATR_INPUT FlowId;
  UINT8 RxQueue;
  BOOLEAN QueueEnable;
  BOOLEAN Disable;
};

struct OXL_FLOWDIRECTOR_INFO {
  OXL_FLOWDIRECTOR_FILTER_INFO* FilterInfo;
  BOOLEAN PerfectMatch;
  UINT8 CurrentFilter;
  UINT8 NoOfFilterToInit;
  BOOLEAN DeleteAll;
  OXL_FILTER_PACKET_GENERATION_INFO PacketType;
  UINT32 DropQueue;
  OXL_FLOWDIRECTOR_FILTER_INFO DoNotMatchFilter[OXL_DONOT_MATCH_FILTERS];
};

struct OXL_VIRTUAL_ADAPTER {
  BOOLEAN IsVirtualDevice;
  UINT32 DeviceNumber;
  // Says where the parent is and can be used to find it; PhysHandle is what calls on the parent
  // need, and it has a value only once the parent has been opened.
  OXL_DEVICE_LOCATION PhysLocation;  // the parent physical function
  OXL_ADAPTER_HANDLE PhysHandle;     // the opened parent
  UINT32 VfgprcRollovers;
  UINT32 VfgptcRollovers;
  UINT32 VfgorcRollovers;
  UINT32 VfgotcRollovers;
};

// Register access through the configuration window: the address and data
// dwords' offsets in the function's configuration space and the enable bits.
struct OXL_PCI_CSR_IO_MODE_INFORMATION {
  OXL_REGISTER PciIoAddrOffset;
  OXL_REGISTER PciIoDataOffset;
  // Combined with the register offset when the address dword is written: a mask of 0x80000000 and
  // register 0x5400 give 0x80005400.
  UINT32 PciIoAddrEnMask;
  // An access takes two steps, address and then data. Without the lock held across both, another
  // thread could change the address in between and the data would go to the wrong register.
  OXL_SPIN_LOCK SpinLock;
};

// One line of the in-circuit programming interface: its register, its bit
// and the bit that makes it an output.
struct OXL_ICSP_PIN {
  OXL_REGISTER RegisterOffset;
  UINT32 Mask;
  // Separate from the level bit in Mask: a line is driven only while its direction bit makes it an
  // output, so a line that is to be sampled must first be switched back to input.
  UINT32 DirectionMask;
};

struct OXL_ICSP_OFFSETS {
  OXL_ICSP_PIN Mclr;
  OXL_ICSP_PIN Data;
  OXL_ICSP_PIN Clock;
};

// In-circuit programming of an on-board microcontroller.
struct OXL_ICSP_INFORMATION {
  UINT16 MicrocontrollerId;
  // Each memory region is an offset and a size, so its first address past the end is offset +
  // size: 0x100 with size 0x40 ends before 0x140.
  UINT32 CodeMemoryOffset;
  UINT32 CodeMemorySize;
  UINT32 ConfigMemoryOffset;
  UINT32 ConfigMemorySize;
  UINT32 DataMemoryOffset;
  UINT32 DataMemorySize;
  OXL_ICSP_OFFSETS IcspOffsets;
  BOOLEAN IcspCapable;
};

// The library's receive-side-scaling hash key, which modules load into their
// ten key registers four bytes a register, first byte lowest.
inline constexpr UINT32 OXL_RSS_KEY_SIZE = 40;
// Forty bytes fill ten registers, register n taking bytes 4n to 4n + 3. Key bytes 01 02 03 04 load
// as 0x04030201, and register 9 takes bytes 36 to 39. Code that predicts a hash must use the same
// bytes in the same order.
extern const UINT8 OxlRssRandomKey[OXL_RSS_KEY_SIZE];
