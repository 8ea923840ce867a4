// The routines the generation fills install in the zorbe layer's tables:
// the common MAC operations, NVM access over EERD/EEWR, bit-banged SPI and
// the FLSW registers, the software/firmware semaphores, checksums, protected
// blocks, the PBA number and the NVM version. Signatures are those of the
// slots they fill (zorbe_type.h); results are the layer's status codes.
#pragma once

#include "oxl/adapters/module3/zorbe/zorbe_type.h"

// ---- Registers of these routines

inline constexpr UINT32 ZORBE_CTRL = 0x00000;
// Fixed byte offsets of single registers, the form that zorbe_read_reg and zorbe_write_reg take.
// Registers that repeat are functions of an index further down.
inline constexpr UINT32 ZORBE_CTRL_EXT = 0x00018;
inline constexpr UINT32 ZORBE_LEDCTL = 0x00200;
inline constexpr UINT32 ZORBE_EICR = 0x00800;
inline constexpr UINT32 ZORBE_EIMC = 0x00888;
inline constexpr UINT32 ZORBE_RXCTRL = 0x03000;
inline constexpr UINT32 ZORBE_RTRUP2TC = 0x03020;
inline constexpr UINT32 ZORBE_FCRTV = 0x032A0;
inline constexpr UINT32 ZORBE_FCCFG = 0x03D00;
inline constexpr UINT32 ZORBE_PCS1GLCTL = 0x04208;
inline constexpr UINT32 ZORBE_PCS1GLSTA = 0x0420C;
inline constexpr UINT32 ZORBE_PCS1GANA = 0x04218;
inline constexpr UINT32 ZORBE_PCS1GANLP = 0x0421C;
inline constexpr UINT32 ZORBE_HLREG0 = 0x04240;
inline constexpr UINT32 ZORBE_MFLCN = 0x04294;
inline constexpr UINT32 ZORBE_AUTOC = 0x042A0;
inline constexpr UINT32 ZORBE_LINKS = 0x042A4;
inline constexpr UINT32 ZORBE_ANLP1 = 0x042B0;
inline constexpr UINT32 ZORBE_LINKS2 = 0x04324;
inline constexpr UINT32 ZORBE_RTTDQSEL = 0x04904;
inline constexpr UINT32 ZORBE_RTTDT1C = 0x04984;
inline constexpr UINT32 ZORBE_FCTRL = 0x05080;
inline constexpr UINT32 ZORBE_MCSTCTRL = 0x05090;
inline constexpr UINT32 ZORBE_VT_CTL = 0x051B0;
inline constexpr UINT32 ZORBE_SECRXCTRL = 0x08D00;
inline constexpr UINT32 ZORBE_SECRXSTAT = 0x08D04;
inline constexpr UINT32 ZORBE_EEC = 0x10010;
// EERD reads and EEWR writes one NVM word at a time. Both use the ZORBE_NVM_RW_ layout below.
inline constexpr UINT32 ZORBE_EERD = 0x10014;
inline constexpr UINT32 ZORBE_EEWR = 0x10018;
inline constexpr UINT32 ZORBE_FLA = 0x1001C;
inline constexpr UINT32 ZORBE_SWSM = 0x10140;
inline constexpr UINT32 ZORBE_FWSM = 0x10148;
inline constexpr UINT32 ZORBE_FACTPS = 0x10150;
// Holds the claims that zorbe_acquire_swfw_sync makes. The register is shared, so it is changed
// only while a semaphore is held.
inline constexpr UINT32 ZORBE_SWFW_SYNC = 0x10160;
inline constexpr UINT32 ZORBE_GCR_EXT = 0x11050;
inline constexpr UINT32 ZORBE_FLSW_CTL = 0x15F48;
inline constexpr UINT32 ZORBE_FLSW_DATA = 0x15F4C;
inline constexpr UINT32 ZORBE_FLSW_CNT = 0x15F50;

// None of these address functions checks its index, and a value past the end gives the address of
// another register. ZORBE_FCTTV(8) is 0x03220, which is ZORBE_FCRTL(0), so callers must bound the
// index themselves.
constexpr UINT32 ZORBE_FCTTV(UINT32 i) { return 0x03200 + 4 * i; }
// There is room for 16 entries before the next array: ZORBE_FCRTL(16) would be 0x03260, which is
// ZORBE_FCRTH(0).
constexpr UINT32 ZORBE_FCRTL(UINT32 i) { return 0x03220 + 4 * i; }
constexpr UINT32 ZORBE_FCRTH(UINT32 i) { return 0x03260 + 4 * i; }
constexpr UINT32 ZORBE_RXPBSIZE(UINT32 i) { return 0x03C00 + 4 * i; }
constexpr UINT32 ZORBE_TXPBSIZE(UINT32 i) { return 0x0CC00 + 4 * i; }
constexpr UINT32 ZORBE_TXPBTHRESH(UINT32 i) { return 0x04950 + 4 * i; }
// Room for 128 words: ZORBE_MTA(128) would be 0x05400, which is ZORBE_RAL(0).
constexpr UINT32 ZORBE_MTA(UINT32 i) { return 0x05200 + 4 * i; }
// The entries lie in two separate areas. Entry 15 is at 0x05478 and entry 16 at 0x0A280, not
// 0x0A200, because the second base is still multiplied out from index 0. Walk the entries through
// this function and not by adding 8 to an address.
constexpr UINT32 ZORBE_RAL(UINT32 i) { return i < 16 ? 0x05400 + 8 * i : 0x0A200 + 8 * i; }
// Changes areas at the same index as ZORBE_RAL, so an entry's high word is 4 bytes after its low
// word in both areas: entry 16 has 0x0A280 and 0x0A284.
constexpr UINT32 ZORBE_RAH(UINT32 i) { return i < 16 ? 0x05404 + 8 * i : 0x0A204 + 8 * i; }
// One 0x40-byte step per queue, as in ZORBE_TXDCTL, which lies 0x1C further on for the same index:
// queue 1 has 0x0604C here and 0x06068 there.
constexpr UINT32 ZORBE_DCA_TXCTRL(UINT32 i) { return 0x0600C + 0x40 * i; }
// Three areas: indexes 0 to 15 are packed 4 bytes apart, 16 to 63 and 64 upwards are 0x40 apart.
// Index 15 gives 0x0223C, 16 gives 0x0140C and 64 gives 0x0D00C. Both later bases count from index
// 0, so the index is passed on unreduced.
constexpr UINT32 ZORBE_DCA_RXCTRL(UINT32 i) {
  return i < 16 ? 0x02200 + 4 * i : i < 64 ? 0x0100C + 0x40 * i : 0x0C00C + 0x40 * i;
}
constexpr UINT32 ZORBE_TXDCTL(UINT32 i) { return 0x06028 + 0x40 * i; }
// Splits at 64 only, unlike ZORBE_DCA_RXCTRL, which has its own area for the first 16. Index 63
// gives 0x01FE8 and index 64 gives 0x0D028.
constexpr UINT32 ZORBE_RXDCTL(UINT32 i) { return i < 64 ? 0x01028 + 0x40 * i : 0x0C028 + 0x40 * i; }
constexpr UINT32 ZORBE_PFVFSPOOF(UINT32 j) { return 0x08200 + 4 * j; }
constexpr UINT32 ZORBE_VFTA(UINT32 i) { return 0x0A000 + 4 * i; }
// An entry is a low and a high word side by side, so the step is 8: rar 2 has 0x0A610 here and
// 0x0A614 in ZORBE_MPSAR_HI. A change that covers the whole entry needs two register writes.
constexpr UINT32 ZORBE_MPSAR_LO(UINT32 rar) { return 0x0A600 + 8 * rar; }
constexpr UINT32 ZORBE_MPSAR_HI(UINT32 rar) { return 0x0A604 + 8 * rar; }
// Room for 64 entries: ZORBE_VLVF(64) would be 0x0F200, which is ZORBE_VLVFB(0).
constexpr UINT32 ZORBE_VLVF(UINT32 i) { return 0x0F100 + 4 * i; }
// Room for 128 words, twice that of ZORBE_VLVF: ZORBE_VLVFB(128) would be 0x0F400, which is
// ZORBE_UTA(0).
constexpr UINT32 ZORBE_VLVFB(UINT32 i) { return 0x0F200 + 4 * i; }
constexpr UINT32 ZORBE_UTA(UINT32 i) { return 0x0F400 + 4 * i; }

// EEC: the NVM control register, also the pins of a bit-banged SPI EEPROM.
struct ZorbeEec {
  // A copy of the register as it was when read. The methods work on this copy and never touch the
  // hardware, so the register must be read again to see a change.
  UINT32 raw;
  // The pin bits share the word with the request, grant and size bits. A pin is therefore changed
  // in a full copy of the register, so that the other bits go back as they were; the clock helpers
  // below take that copy by pointer.
  static constexpr UINT32 SK = 0x1;
  static constexpr UINT32 CS = 0x2;
  static constexpr UINT32 DI = 0x4;
  static constexpr UINT32 DO = 0x8;
  static constexpr UINT32 REQ = 0x40;
  static constexpr UINT32 GNT = 0x80;
  static constexpr UINT32 PRES = 0x100;
  static constexpr UINT32 ADDR_SIZE = 0x400;
  // Four bits, 11 to 14, so the size field ranges from 0 to 15.
  static constexpr UINT32 SIZE_MASK = 0x7800;
  static constexpr UINT32 SIZE_SHIFT = 11;
  static constexpr UINT32 FLUP = 0x800000;
  static constexpr UINT32 SEC1VAL = 0x2000000;
  static constexpr UINT32 FLUDONE = 0x4000000;
  constexpr bool present() const { return (raw & PRES) != 0; }
  // The field is an exponent with 6 added. A raw value of 0x1000 has 2 in the field, giving 1 <<
  // 8, or 256 words. Field 0 gives 64 words and field 15 gives 2097152, so the result never
  // overflows 32 bits. It is a count of 16-bit words, not bytes.
  constexpr UINT32 words() const { return 1u << (((raw & SIZE_MASK) >> SIZE_SHIFT) + 6); }
  // The number of address bits to clock out to a SPI EEPROM. It fits the count argument of
  // zorbe_shift_out_eeprom_bits.
  constexpr UINT16 addressBits() const { return (raw & ADDR_SIZE) != 0 ? 16 : 8; }
};

// EERD and EEWR: START, DONE, the word address and the data.
inline constexpr UINT32 ZORBE_NVM_RW_START = 0x1;
inline constexpr UINT32 ZORBE_NVM_RW_DONE = 0x2;
// The address starts above START and DONE and has 14 bits before the data begins at bit 16. Word
// 0x3F with START is 0x3F << 2 | 1, or 0xFD. An offset of 0x4000 or more would run into the data
// bits.
inline constexpr UINT32 ZORBE_NVM_RW_ADDR_SHIFT = 2;
// The data takes the whole upper half, so a value read back needs only the shift and no mask.
inline constexpr UINT32 ZORBE_NVM_RW_DATA_SHIFT = 16;
// Selectors for the ee_reg argument of zorbe_poll_eerd_eewr_done, not bits of a register.
inline constexpr UINT32 ZORBE_NVM_POLL_READ = 0;
inline constexpr UINT32 ZORBE_NVM_POLL_WRITE = 1;

inline constexpr UINT32 ZORBE_FLA_FLSW_NVM = 0x40;
inline constexpr UINT32 ZORBE_SWSM_SMBI = 0x1;
inline constexpr UINT32 ZORBE_SWSM_SWESMBI = 0x2;
inline constexpr UINT32 ZORBE_SWFW_REGSMP = 0x80000000;
inline constexpr UINT32 ZORBE_SWFW_HW_NVM = 0x10;
// Added to a resource's bit position, this gives 0x20 for ZORBE_GSSR_NVM and 0x100 for
// ZORBE_GSSR_MAC_CSR, both clear of the resource bits themselves and of ZORBE_SWFW_HW_NVM at 0x10.
inline constexpr UINT32 ZORBE_SWFW_FW_SHIFT = 5;
// The FLSW flags are at bit 24 and above, so they leave the low 24 bits of the word free.
inline constexpr UINT32 ZORBE_FLSW_WRITE = 0x01000000;
inline constexpr UINT32 ZORBE_FLSW_PROTECTED = 0x20000000;
inline constexpr UINT32 ZORBE_FLSW_DONE = 0x40000000;
inline constexpr UINT32 ZORBE_FLSW_GLOBAL_DONE = 0x80000000;

// Resources of the software/firmware semaphore.
inline constexpr UINT16 ZORBE_GSSR_NVM = 0x0001;
// Each resource is a single bit, so one mask can name several of them. Release with the same mask
// that was acquired.
inline constexpr UINT16 ZORBE_GSSR_MAC_CSR = 0x0008;
// zorbe_set_fw_drv_ver_generic holds this one around its whole exchange with the firmware, retries
// included.
inline constexpr UINT16 ZORBE_GSSR_SW_ONLY = 0x0400;

// NVM words of these routines.
inline constexpr UINT16 ZORBE_NVM_CHECKSUM_WORD = 0x3F;
inline constexpr UINT16 ZORBE_NVM_SUM = 0xBABA;
inline constexpr UINT16 ZORBE_NVM_PBA_0 = 0x15;
inline constexpr UINT16 ZORBE_NVM_PBA_1 = 0x16;
inline constexpr UINT16 ZORBE_NVM_PBA_STRING_MARK = 0xFAFA;

// ---- Bring-up and shut-down

int32_t zorbe_init_hw_generic(zorbe_hw* hw);
int32_t zorbe_start_hw_generic(zorbe_hw* hw);
int32_t zorbe_start_hw_gen2(zorbe_hw* hw);
int32_t zorbe_stop_adapter_generic(zorbe_hw* hw);
int32_t zorbe_disable_pcie_master(zorbe_hw* hw);
UINT32 zorbe_pcie_timeout_poll(zorbe_hw* hw);
void zorbe_clear_tx_pending(zorbe_hw* hw);
void zorbe_enable_relaxed_ordering_gen2(zorbe_hw* hw);
int32_t zorbe_get_bus_info_generic(zorbe_hw* hw);
void zorbe_set_pci_config_data_generic(zorbe_hw* hw, UINT16 link_status);
void zorbe_set_lan_id_multi_port_pcie(zorbe_hw* hw);
UINT16 zorbe_get_pcie_msix_count_generic(zorbe_hw* hw);
int32_t zorbe_clear_hw_cntrs_generic(zorbe_hw* hw);

// ---- Receive addresses, multicast and VLAN filters

int32_t zorbe_get_mac_addr_generic(zorbe_hw* hw, UINT8* mac_addr);
int32_t zorbe_validate_mac_addr(const UINT8* mac_addr);
int32_t zorbe_set_rar_generic(zorbe_hw* hw, UINT32 index, UINT8* addr, UINT32 vmdq, UINT32 enable_addr);
int32_t zorbe_clear_rar_generic(zorbe_hw* hw, UINT32 index);
int32_t zorbe_set_vmdq_generic(zorbe_hw* hw, UINT32 rar, UINT32 vmdq);
int32_t zorbe_clear_vmdq_generic(zorbe_hw* hw, UINT32 rar, UINT32 vmdq);
int32_t zorbe_set_vmdq_san_mac_generic(zorbe_hw* hw, UINT32 vmdq);
int32_t zorbe_insert_mac_addr_generic(zorbe_hw* hw, UINT8* addr, UINT32 vmdq);
int32_t zorbe_init_rx_addrs_generic(zorbe_hw* hw);
void zorbe_add_uc_addr(zorbe_hw* hw, UINT8* addr, UINT32 vmdq);
int32_t zorbe_update_uc_addr_list_generic(zorbe_hw* hw, UINT8* addr_list, UINT32 addr_count, zorbe_mc_addr_itr next);
// Only computes a value from the address, which it takes as const; zorbe_set_mta takes the same
// two arguments and returns nothing.
UINT32 zorbe_mta_vector(zorbe_hw* hw, const UINT8* mc_addr);
void zorbe_set_mta(zorbe_hw* hw, const UINT8* mc_addr);
int32_t zorbe_update_mc_addr_list_generic(zorbe_hw* hw, UINT8* mc_addr_list, UINT32 mc_addr_count,
                                          zorbe_mc_addr_itr next, BOOLEAN clear);
int32_t zorbe_enable_mc_generic(zorbe_hw* hw);
int32_t zorbe_disable_mc_generic(zorbe_hw* hw);
int32_t zorbe_init_uta_tables_generic(zorbe_hw* hw);
int32_t zorbe_clear_vfta_generic(zorbe_hw* hw);
int32_t zorbe_find_vlvf_slot(zorbe_hw* hw, UINT32 vlan);
// Unlike zorbe_set_vlvf_generic, this has no vfta_changed argument, so its caller learns only the
// status.
int32_t zorbe_set_vfta_generic(zorbe_hw* hw, UINT32 vlan, UINT32 vind, BOOLEAN vlan_on);
int32_t zorbe_set_vlvf_generic(zorbe_hw* hw, UINT32 vlan, UINT32 vind, BOOLEAN vlan_on, BOOLEAN* vfta_changed);
// The last argument differs between the two anti-spoofing calls: a pf here, a vf in the next. Both
// are plain int, so the compiler does not catch a mix-up.
void zorbe_set_mac_anti_spoofing(zorbe_hw* hw, BOOLEAN enable, int pf);
void zorbe_set_vlan_anti_spoofing(zorbe_hw* hw, BOOLEAN enable, int vf);

// ---- Flow control, packet buffers, link, LEDs

int32_t zorbe_setup_fc(zorbe_hw* hw);
BOOLEAN zorbe_device_supports_autoneg_fc(zorbe_hw* hw);
// The caller passes both sides' words together with the bits that mean symmetric and asymmetric
// pause in each of them. The routine is therefore not tied to one register layout, and the two
// sides may use different bits.
int32_t zorbe_negotiate_fc(zorbe_hw* hw, UINT32 adv_reg, UINT32 lp_reg, UINT32 adv_sym, UINT32 adv_asm,
                           UINT32 lp_sym, UINT32 lp_asm);
void zorbe_fc_autoneg(zorbe_hw* hw);
int32_t zorbe_fc_enable_generic(zorbe_hw* hw);
void zorbe_dcb_get_rtrup2tc_generic(zorbe_hw* hw, UINT8* map);
void zorbe_set_rxpba_generic(zorbe_hw* hw, int num_pb, UINT32 headroom, int strategy);
int32_t zorbe_check_mac_link_generic(zorbe_hw* hw, zorbe_link_speed* speed, BOOLEAN* link_up,
                                     BOOLEAN link_up_wait_to_complete);
int32_t zorbe_led_on_generic(zorbe_hw* hw, UINT32 index);
int32_t zorbe_led_off_generic(zorbe_hw* hw, UINT32 index);
int32_t zorbe_blink_led_start_generic(zorbe_hw* hw, UINT32 index);
int32_t zorbe_blink_led_stop_generic(zorbe_hw* hw, UINT32 index);

// ---- Storage MAC, FCoE and capability words; security path; receive DMA

int32_t zorbe_get_san_mac_addr_offset(zorbe_hw* hw, UINT16* san_mac_offset);
int32_t zorbe_get_san_mac_addr_generic(zorbe_hw* hw, UINT8* san_mac_addr);
// 0; -22 without a storage address block; else the first word write's failure.
int32_t zorbe_set_san_mac_addr_generic(zorbe_hw* hw, UINT8* san_mac_addr);
int32_t zorbe_get_wwn_prefix_generic(zorbe_hw* hw, UINT16* wwnn_prefix, UINT16* wwpn_prefix);
int32_t zorbe_get_fcoe_boot_status_generic(zorbe_hw* hw, UINT16* bs);
int32_t zorbe_get_device_caps_generic(zorbe_hw* hw, UINT16* device_caps);
int32_t zorbe_disable_sec_rx_path_generic(zorbe_hw* hw);
int32_t zorbe_enable_sec_rx_path_generic(zorbe_hw* hw);
int32_t zorbe_enable_rx_dma_generic(zorbe_hw* hw, UINT32 regval);

// ---- NVM parameters and word access

int32_t zorbe_init_eeprom_params_generic(zorbe_hw* hw);
int32_t zorbe_init_eeprom_params_qxc(zorbe_hw* hw);
int32_t zorbe_init_eeprom_params_qxd(zorbe_hw* hw);
// ee_reg 0 polls EERD, 1 EEWR.
int32_t zorbe_poll_eerd_eewr_done(zorbe_hw* hw, UINT32 ee_reg);
// Throughout the NVM routines offset and words count 16-bit words, not bytes, so consecutive words
// are at offset, offset + 1 and so on.
int32_t zorbe_read_eerd_generic(zorbe_hw* hw, UINT16 offset, UINT16* data);
// data must have room for words entries, which is twice as many bytes.
int32_t zorbe_read_eerd_buffer_generic(zorbe_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
int32_t zorbe_write_eewr_generic(zorbe_hw* hw, UINT16 offset, UINT16 data);
int32_t zorbe_write_eewr_buffer_generic(zorbe_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
int32_t zorbe_read_eerd_qxc(zorbe_hw* hw, UINT16 offset, UINT16* data);
int32_t zorbe_read_eerd_buffer_qxc(zorbe_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
int32_t zorbe_write_eewr_qxc(zorbe_hw* hw, UINT16 offset, UINT16 data);
int32_t zorbe_write_eewr_buffer_qxc(zorbe_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
int32_t zorbe_read_eeprom_qxb(zorbe_hw* hw, UINT16 offset, UINT16* data);
int32_t zorbe_read_eeprom_buffer_qxb(zorbe_hw* hw, UINT16 offset, UINT16 words, UINT16* data);

// Bit-banged SPI on EEC.
int32_t zorbe_read_eeprom_bit_bang_generic(zorbe_hw* hw, UINT16 offset, UINT16* data);
int32_t zorbe_read_eeprom_buffer_bit_bang_generic(zorbe_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
int32_t zorbe_write_eeprom_generic(zorbe_hw* hw, UINT16 offset, UINT16 data);
int32_t zorbe_write_eeprom_buffer_bit_bang_generic(zorbe_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
int32_t zorbe_read_eeprom_buffer_bit_bang(zorbe_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
int32_t zorbe_write_eeprom_buffer_bit_bang(zorbe_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
int32_t zorbe_detect_eeprom_page_size_generic(zorbe_hw* hw, UINT16 offset);
int32_t zorbe_acquire_eeprom(zorbe_hw* hw);
void zorbe_release_eeprom(zorbe_hw* hw);
int32_t zorbe_ready_eeprom(zorbe_hw* hw);
void zorbe_standby_eeprom(zorbe_hw* hw);
// eec is the caller's running copy of the EEC register. Pass the same variable to the raise and
// lower calls so that the other pins keep their level between them.
void zorbe_raise_eeprom_clk(zorbe_hw* hw, UINT32* eec);
void zorbe_lower_eeprom_clk(zorbe_hw* hw, UINT32* eec);
// data is 16 bits wide, so count must not exceed 16; longer sequences take several calls.
void zorbe_shift_out_eeprom_bits(zorbe_hw* hw, UINT16 data, UINT16 count);
// The result also has 16 bits, so one call can return at most one NVM word.
UINT16 zorbe_shift_in_eeprom_bits(zorbe_hw* hw, UINT16 count);

// The FLSW registers of the fourth generation.
int32_t zorbe_get_flsw_op_done(zorbe_hw* hw, BOOLEAN* global_done, BOOLEAN check_protected);
// Counts bytes, while the FLSW buffer writes count words: 4 words are 8 bytes.
void zorbe_set_flsw_burst_counter(zorbe_hw* hw, UINT32 bytes);
void zorbe_set_flsw_command(zorbe_hw* hw, UINT32 command, UINT32 address);
int32_t zorbe_write_eeprom_flsw_generic(zorbe_hw* hw, UINT16 offset, UINT16 data);
int32_t zorbe_write_eeprom_buffer_flsw_generic(zorbe_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
int32_t zorbe_write_flsw_qxd(zorbe_hw* hw, UINT16 offset, UINT16 data);
int32_t zorbe_write_flsw_buffer_qxd(zorbe_hw* hw, UINT16 offset, UINT16 words, UINT16* data);

// ---- Semaphores

int32_t zorbe_get_eeprom_semaphore(zorbe_hw* hw);
void zorbe_release_eeprom_semaphore(zorbe_hw* hw);
// 0, or -16 when the resource stays held (by the firmware, the hardware or
// a software owner that never let go) or its semaphore is not granted.
int32_t zorbe_acquire_swfw_sync(zorbe_hw* hw, UINT16 mask);
// Without the semaphore SW_FW_SYNC is left as it is: the claim stays.
void zorbe_release_swfw_sync(zorbe_hw* hw, UINT16 mask);
int32_t zorbe_get_swfw_sync_semaphore(zorbe_hw* hw);
void zorbe_release_swfw_sync_semaphore(zorbe_hw* hw);
// Takes the same masks and pairs with its own release below. Do not mix it with the generic pair
// on one claim.
int32_t zorbe_acquire_swfw_sync_qxc(zorbe_hw* hw, UINT16 mask);
void zorbe_release_swfw_sync_qxc(zorbe_hw* hw, UINT16 mask);

// ---- Checksums

UINT16 zorbe_calc_eeprom_checksum_generic(zorbe_hw* hw);
UINT16 zorbe_calc_eeprom_checksum_qxc(zorbe_hw* hw);
// The same sums with their reads' outcome: 0, or -1 when a read failed
// (*checksum then holds the sum so far).
int32_t zorbe_calc_checksum_generic(zorbe_hw* hw, UINT16* checksum);
int32_t zorbe_calc_checksum_qxc(zorbe_hw* hw, UINT16* checksum);
// Reads word 0 ahead of a checksum validation or update; a failure is
// logged for `caller`.
int32_t zorbe_read_first_nvm_word(zorbe_hw* hw, const char* caller);
int32_t zorbe_validate_eeprom_checksum_generic(zorbe_hw* hw, UINT16* checksum_val);
int32_t zorbe_update_eeprom_checksum_generic(zorbe_hw* hw);
int32_t zorbe_validate_eeprom_checksum_qxc(zorbe_hw* hw, UINT16* checksum_val);
int32_t zorbe_update_eeprom_checksum_qxc(zorbe_hw* hw);
int32_t zorbe_update_eeprom_checksum_qxd(zorbe_hw* hw);
int32_t zorbe_update_flash_qxc(zorbe_hw* hw);
int32_t zorbe_poll_flash_update_done_qxc(zorbe_hw* hw);

// ---- Protected blocks

inline constexpr UINT16 ZORBE_QXB_PROTECTED_BLOCKS = 14;
// The two counts are also the bounds of the tables declared below. A row added to a table needs
// its count raised: with too many rows the definition does not compile, and with too few the rest
// are filled with zeros and still counted.
inline constexpr UINT16 ZORBE_QXC_PROTECTED_BLOCKS = 18;
extern const zorbe_eeprom_protected_block zorbe_qxb_protected_blocks[ZORBE_QXB_PROTECTED_BLOCKS];
extern const zorbe_eeprom_protected_block zorbe_qxc_protected_blocks[ZORBE_QXC_PROTECTED_BLOCKS];

// Takes the arguments of zorbe_get_protected_blocks_from_table without the table. To size the
// list, call with blocks NULL and read *blocks_size, then call again with room for that many
// entries.
int32_t zorbe_get_protected_blocks_qxb(zorbe_hw* hw, zorbe_eeprom_protected_block* blocks, UINT16* blocks_size,
                                       UINT32 block_type_mask, UINT16* image, UINT32 image_size);
int32_t zorbe_get_protected_blocks_qxc(zorbe_hw* hw, zorbe_eeprom_protected_block* blocks, UINT16* blocks_size,
                                       UINT32 block_type_mask, UINT16* image, UINT32 image_size);
// Counts (blocks NULL: into *blocks_size) or lists the rows of `table` whose
// type is in the mask and whose pointer is set.
int32_t zorbe_get_protected_blocks_from_table(zorbe_hw* hw, const zorbe_eeprom_protected_block* table,
                                              UINT16 table_size, zorbe_eeprom_protected_block* blocks,
                                              UINT16* blocks_size, UINT32 block_type_mask, UINT16* image,
                                              UINT32 image_size);
int32_t zorbe_get_protected_block_size_generic(zorbe_hw* hw, zorbe_eeprom_protected_block* block, UINT16* image,
                                               UINT32 image_size);
// Here blocks_size is passed by value: it is the number of entries in blocks, and cannot be
// updated for the caller as in the listing calls.
int32_t zorbe_read_protected_blocks_generic(zorbe_hw* hw, zorbe_eeprom_protected_block* blocks, UINT16 blocks_size,
                                            UINT16* image, UINT32 image_size);
int32_t zorbe_write_protected_blocks_generic(zorbe_hw* hw, zorbe_eeprom_protected_block* blocks, UINT16 blocks_size,
                                             UINT16* image, UINT32 image_size);
int32_t zorbe_read_eeprom_protected_block_generic(zorbe_hw* hw, zorbe_eeprom_protected_block* block, UINT16* image,
                                                  UINT32 image_size);
int32_t zorbe_write_eeprom_protected_block_generic(zorbe_hw* hw, zorbe_eeprom_protected_block* block, UINT16* image,
                                                   UINT32 image_size);

// ---- PBA number and NVM version

int32_t zorbe_read_pba_num_generic(zorbe_hw* hw, UINT32* pba_num);
// pba_num is a byte buffer and pba_num_size its capacity, whereas zorbe_read_pba_num_generic
// returns the number form in a single UINT32.
int32_t zorbe_read_pba_string_generic(zorbe_hw* hw, UINT8* pba_num, UINT32 pba_num_size);
int32_t zorbe_get_pba_block_size(zorbe_hw* hw, UINT16* eeprom_buf, UINT32 eeprom_buf_size, UINT16* pba_block_size);
int32_t zorbe_read_pba_raw(zorbe_hw* hw, UINT16* eeprom_buf, UINT32 eeprom_buf_size, UINT16 max_pba_block_size,
                           zorbe_pba* pba);
int32_t zorbe_write_pba_raw(zorbe_hw* hw, UINT16* eeprom_buf, UINT32 eeprom_buf_size, zorbe_pba* pba);
// Returns no status, so a caller can learn of a failure only from what is in *nvm_ver.
void zorbe_get_nvm_version(zorbe_hw* hw, zorbe_nvm_version* nvm_ver);

// ---- The deferred fills of the first two generations

int32_t zorbe_init_phy_ops_qxa(zorbe_hw* hw);
int32_t zorbe_init_phy_ops_qxb(zorbe_hw* hw);
// Has no status to check, unlike the two fills above it.
void zorbe_init_mac_link_ops_qxb(zorbe_hw* hw);
