// The zorb layer: the hardware layer of the first 10-gigabit family. Plain
// functions over one zorb_hw record bring the MAC up, keep the link aligned,
// reach the XPAK optics over clause-45 MDIO, control loopback and the LED,
// and keep a cached copy of the 64-word Microwire EEPROM (zorb_ee.h). The
// layer keeps no operation tables; module 2 calls it directly.
//
// Every register access goes through the adapter record in `back`, so the
// module's register path (memory or port window) applies. The layer answers
// with BOOLEAN results and its log lines (mask 0x40) only.
#pragma once

#include "oxl/os/oxl_types.h"

struct OXL_ADAPTER_STRUCTURE;

// ---- Registers (32-bit offsets into the 128 KiB window)

inline constexpr UINT32 ZORB_CTRL0 = 0x0000;
inline constexpr UINT32 ZORB_CTRL1 = 0x0008;
inline constexpr UINT32 ZORB_STATUS = 0x0010;
inline constexpr UINT32 ZORB_EECD = 0x0018;  // EEPROM lines and flash write enable
inline constexpr UINT32 ZORB_MFS = 0x0020;   // maximum frame size
inline constexpr UINT32 ZORB_ICR = 0x0080;
inline constexpr UINT32 ZORB_IMS = 0x0090;
inline constexpr UINT32 ZORB_IMC = 0x0098;
inline constexpr UINT32 ZORB_RCTL = 0x0100;
inline constexpr UINT32 ZORB_FCRTL = 0x0108;
inline constexpr UINT32 ZORB_FCRTH = 0x0110;
inline constexpr UINT32 ZORB_RDBAL = 0x0118;
inline constexpr UINT32 ZORB_RDBAH = 0x011C;
inline constexpr UINT32 ZORB_RDLEN = 0x0120;
inline constexpr UINT32 ZORB_RDH = 0x0128;
inline constexpr UINT32 ZORB_RDT = 0x0130;
inline constexpr UINT32 ZORB_RAL0 = 0x0180;  // receive address n: low at 0x180 + 8n, high at + 4
inline constexpr UINT32 ZORB_MTA = 0x0200;
inline constexpr UINT32 ZORB_VFTA = 0x0400;
inline constexpr UINT32 ZORB_TABLE_ENTRIES = 128;  // multicast and VLAN tables
inline constexpr UINT32 ZORB_TCTL = 0x0600;
inline constexpr UINT32 ZORB_TDBAL = 0x0608;
inline constexpr UINT32 ZORB_TDBAH = 0x060C;
inline constexpr UINT32 ZORB_TDLEN = 0x0610;
inline constexpr UINT32 ZORB_TDH = 0x0618;
inline constexpr UINT32 ZORB_TDT = 0x0620;
inline constexpr UINT32 ZORB_PAP = 0x0640;  // pause time
inline constexpr UINT32 ZORB_XPCSS = 0x0720;
inline constexpr UINT32 ZORB_MSCA = 0x0758;
inline constexpr UINT32 ZORB_MSRWD = 0x0760;
inline constexpr UINT32 ZORB_STATS_FIRST = 0x2000;
inline constexpr UINT32 ZORB_RFC = 0x2188;  // remote faults
inline constexpr UINT32 ZORB_LFC = 0x2190;  // local faults
inline constexpr UINT32 ZORB_FIFO_CONTROL = 0x4050;
inline constexpr UINT32 ZORB_RX_FIFO_PAGE = 0x4058;
inline constexpr UINT32 ZORB_TX_FIFO_PAGE = 0x4060;
inline constexpr UINT32 ZORB_RX_FIFO_WINDOW = 0x5000;
inline constexpr UINT32 ZORB_TX_FIFO_WINDOW = 0x6000;
inline constexpr UINT32 ZORB_RECEIVE_ADDRESSES = 3;

// Control 0.
inline constexpr UINT32 ZORB_CTRL0_LINK_RESET = 1u << 3;
inline constexpr UINT32 ZORB_CTRL0_START = 1u << 4;
inline constexpr UINT32 ZORB_CTRL0_MAC_LOOPBACK = 1u << 5;
inline constexpr UINT32 ZORB_CTRL0_NO_FLOW_CONTROL = 1u << 7;
inline constexpr UINT32 ZORB_CTRL0_LED_OFF = 1u << 18;
inline constexpr UINT32 ZORB_CTRL0_RX_PAUSE = 1u << 27;
inline constexpr UINT32 ZORB_CTRL0_TX_PAUSE = 1u << 28;
inline constexpr UINT32 ZORB_CTRL0_GLOBAL_RESET = 0x07F40000;
inline constexpr UINT32 ZORB_CTRL1_EEPROM_RESET = 0x2000;
inline constexpr UINT32 ZORB_FIFO_CONTROL_MAC_LOOPBACK = 1u << 10;
inline constexpr UINT32 ZORB_XPCSS_ALIGNED = 1u << 12;
inline constexpr UINT32 ZORB_ICR_LINK_CHANGE = 1u << 2;
inline constexpr UINT32 ZORB_RAH_VALID = 0x80000000;
inline constexpr UINT32 ZORB_FCRTL_SEND_XON = 0x80000000;
inline constexpr UINT32 ZORB_UNIT_ENABLE = 1u << 1;  // receive and transmit control
inline constexpr UINT32 ZORB_RCTL_STORE_BAD_PACKETS = 1u << 2;

// The status register's fields.
struct ZorbStatus {
  UINT32 raw;
  constexpr bool linkUp() const { return (raw >> 1 & 1) != 0; }
  constexpr bool bus66() const { return (raw >> 11 & 1) != 0; }
  constexpr bool bus64() const { return (raw >> 12 & 1) != 0; }
  constexpr bool pcix() const { return (raw >> 13 & 1) != 0; }
  constexpr UINT32 pcixSpeed() const { return raw >> 14 & 3; }
};

// The MDIO command register: register, device and port, the cycle, busy.
struct ZorbMdioCommand {
  static constexpr UINT32 kAddressCycle = 0x00000000;
  static constexpr UINT32 kWriteCycle = 0x04000000;
  static constexpr UINT32 kReadCycle = 0x08000000;
  static constexpr UINT32 kBusy = 0x40000000;
  static constexpr UINT32 of(UINT32 reg, UINT32 port, UINT32 device) {
    return (reg & 0xFFFF) | (port & 0x1F) << 21 | (device & 0x1F) << 16;
  }
};

// ---- The record

enum zorb_mac_type : UINT32 {
  zorb_mac_unknown = 0,
  zorb_qzma = 1,
  zorb_num_macs = 2,
};

enum zorb_phy_type : UINT32 {
  zorb_phy_type_unknown = 0,
  zorb_phy_type_bellam = 1,
  zorb_phy_type_corrin = 2,
  zorb_phy_type_dastel = 3,
  zorb_phy_type_elvun = 4,
};

enum zorb_fc_type : UINT32 {
  zorb_fc_none = 0,
  zorb_fc_rx_pause = 1,
  zorb_fc_tx_pause = 2,
  zorb_fc_full = 3,
  zorb_fc_default = 0xFF,
};

enum zorb_bus_type : UINT32 {
  zorb_bus_type_unknown = 0,
  zorb_bus_type_pci = 1,
  zorb_bus_type_pcix = 2,
};

enum zorb_bus_speed : UINT32 {
  zorb_bus_speed_unknown = 0,
  zorb_bus_speed_33 = 1,
  zorb_bus_speed_66 = 2,
  zorb_bus_speed_100 = 3,
  zorb_bus_speed_133 = 4,
  zorb_bus_speed_reserved = 5,
};

enum zorb_bus_width : UINT32 {
  zorb_bus_width_unknown = 0,
  zorb_bus_width_32 = 1,
  zorb_bus_width_64 = 2,
};

enum zorb_lbm_type : UINT32 {
  zorb_lbm_none = 0,
  zorb_lbm_mac = 1,
  zorb_lbm_count = 2,
  zorb_lbm_invalid = 0xFF,
};

enum zorb_xpak_vendor : UINT32 {
  zorb_xpak_vendor_korva = 0,
  zorb_xpak_vendor_infineon = 1,
};

struct zorb_fc {
  UINT32 high_water;
  UINT32 low_water;
  UINT16 pause_time;
  BOOLEAN send_xon;
  zorb_fc_type type;
};

struct zorb_bus {
  zorb_bus_speed speed;
  zorb_bus_width width;
  zorb_bus_type type;
};

inline constexpr UINT32 ZORB_EEPROM_WORDS = 64;

struct zorb_hw {
  UINT8* hw_addr;
  OXL_ADAPTER_STRUCTURE* back;
  zorb_fc fc;
  zorb_bus bus;
  UINT32 phy_id;
  UINT32 phy_addr;  // the MDIO device the module's PHY access uses
  zorb_mac_type mac_type;
  zorb_phy_type phy_type;
  UINT32 max_frame_size;
  UINT32 mc_filter_type;
  UINT32 num_mc_addrs;
  UINT8 curr_mac_addr[6];
  UINT32 num_tx_desc;
  UINT32 num_rx_desc;
  UINT32 rx_buffer_size;
  BOOLEAN link_up;
  BOOLEAN adapter_stopped;
  UINT16 device_id;
  UINT16 vendor_id;
  UINT8 revision_id;
  UINT16 subsystem_vendor_id;
  UINT16 subsystem_id;
  UINT32 bar0;
  UINT32 bar1;
  UINT32 bar2;
  UINT32 bar3;
  UINT16 pci_cmd_word;
  UINT16 eeprom[ZORB_EEPROM_WORDS];  // the cached image
  UINT32 io_base;
  UINT32 lastLFC;
  UINT32 lastRFC;
};

// ---- MAC and link

// Global reset, EEPROM reset, the cached image, optics, receive addresses,
// bus facts, the tables, counters, flow control and the link: FALSE when
// the image or the address it gives is not valid, else the flow-control
// result. adapter_stopped is cleared on the way.
BOOLEAN zorb_init_hw(zorb_hw* hw);
// The global reset; for ELVUN optics also the PHY's reset.
void zorb_mac_reset(zorb_hw* hw);
// Interrupts masked, units off, a global reset; nothing when stopped already.
void zorb_adapter_stop(zorb_hw* hw);
// Receive address 0 from curr_mac_addr when that is valid (else
// curr_mac_addr from the EEPROM), the others cleared.
void zorb_init_rx_addrs(zorb_hw* hw);
void zorb_rar_set(zorb_hw* hw, const UINT8* address, UINT32 index);
// Addresses every 6 + pad bytes: the first two in receive addresses 1 and
// 2, the rest hashed into the multicast table by mc_filter_type.
void zorb_mc_addr_list_update(zorb_hw* hw, const UINT8* list, UINT32 count, UINT32 pad);
void zorb_clear_vfta(zorb_hw* hw);
void zorb_write_vfta(zorb_hw* hw, UINT32 offset, UINT32 value);
// Reads every statistics register (so clears it); nothing while stopped.
void zorb_clear_hw_cntrs(zorb_hw* hw);
// Control 0's pause and no-flow-control bits (all three replaced), the
// pause time and the thresholds by fc.type; TRUE.
BOOLEAN zorb_setup_fc(zorb_hw* hw);
// link_up from the status and XPCS registers, resetting the link when
// they do not both show it.
void zorb_check_for_link(zorb_hw* hw);
// Up to eight link resets, polling 13 µs apart: TRUE once the link is up
// and the lanes aligned.
BOOLEAN zorb_link_reset(zorb_hw* hw);
// ELVUN optics: TRUE when the local or remote fault count grew by more
// than 250 since the last check.
BOOLEAN zorb_check_for_bad_link(zorb_hw* hw);
void zorb_led_on(zorb_hw* hw);
void zorb_led_off(zorb_hw* hw);
// Clause-45 MDIO: an address cycle, then the read or write cycle, each
// polled for its busy bit up to 10 times 10 µs apart. FALSE when a cycle
// stays busy: nothing more is sent and *value is not written.
BOOLEAN zorb_read_phy_reg(zorb_hw* hw, UINT32 reg, UINT32 port, UINT32 device, UINT16* value);
BOOLEAN zorb_write_phy_reg(zorb_hw* hw, UINT32 reg, UINT32 port, UINT32 device, UINT16 value);
// 0 removes loopback, 1 sets MAC loopback (TRUE); any other mode FALSE.
BOOLEAN zorb_set_loopback_mode(zorb_hw* hw, UINT32 mode);
BOOLEAN zorb_set_mac_loopback(zorb_hw* hw);
// FALSE for a multicast or an all-zero address.
BOOLEAN mac_addr_valid(const UINT8* address);
