// The chipset-integrated LAN (gxn_qoxa to gxn_qoxf): ownership of the PHY
// and the shared registers through the software flag in EXTCNF_CTRL, the
// firmware's reset block and manageability mode, PHY reachability (the
// LANPHYPC toggle, the init and resume workarounds), the work after every
// PHY reset, EMI access; the NVM held in the platform's flash behind the
// GbE flash registers, with its shadow RAM, bank switch and checksum; the
// filler, parameters, reset, initialisation, link and LEDs; and the power
// and link workarounds (EEE, K1, LTR/OBFF, LPLU, suspend), the receive
// addresses and their copy into the PHY, and the counters.
//
// Results: 0; -1 (NVM or flash: bounds, cycle failed or timed out, no
// valid bank, a flash too small for two banks); -2 (PHY error, PHY not
// reachable, unknown PHY); -3 (software flag not obtained, flash registers
// not mapped, no autonegotiation, a platform-power value out of range); 12
// (PHY reset blocked by the firmware); or a failure passed on unchanged.
#pragma once

#include "oxl/adapters/module0/gxn/gxn_hw.h"

// MAC registers of the family.
inline constexpr UINT32 GXN_STRAP = 0x0000C;
inline constexpr UINT32 GXN_SW_CONFIG = 0x00028;
inline constexpr UINT32 GXN_FEXTNVM4 = 0x00024;
inline constexpr UINT32 GXN_LANPHYPC_FEATURES = 0x0003C;
inline constexpr UINT32 GXN_EXTCNF_SIZE = 0x00F08;
inline constexpr UINT32 GXN_LPLU = 0x00F10;
inline constexpr UINT32 GXN_RA_CRC = 0x05F50;

// The flash-register window, relative to flash_address.
inline constexpr UINT32 GXN_GBE_FLASH_REGION = 0x00;
inline constexpr UINT32 GXN_HSFSTS = 0x04;
inline constexpr UINT32 GXN_HSFCTL = 0x06;
inline constexpr UINT32 GXN_FADDR = 0x08;
inline constexpr UINT32 GXN_FDATA0 = 0x10;

// Flash status and control fields.
struct wexa_hsfsts {
  UINT16 raw;
  constexpr bool flcdone() const { return raw & 0x0001; }
  constexpr bool flcerr() const { return raw & 0x0002; }
  constexpr bool dael() const { return raw & 0x0004; }
  constexpr UINT16 berasesz() const { return (raw >> 3) & 0x3; }
  constexpr bool flcinprog() const { return raw & 0x0020; }
  constexpr bool fldesvalid() const { return raw & 0x4000; }
  constexpr bool flockdn() const { return raw & 0x8000; }
};
inline constexpr UINT16 GXN_HSFSTS_FLCDONE = 0x0001;
inline constexpr UINT16 GXN_HSFSTS_FLCERR = 0x0002;
inline constexpr UINT16 GXN_HSFSTS_DAEL = 0x0004;
inline constexpr UINT16 GXN_HSFCTL_FLCGO = 0x0001;
inline constexpr UINT16 GXN_HSFCTL_CYCLE_MASK = 0x0006;
inline constexpr UINT16 GXN_HSFCTL_COUNT_MASK = 0x0300;
inline constexpr UINT16 GXN_FLCYCLE_READ = 0;
inline constexpr UINT16 GXN_FLCYCLE_WRITE = 2;
inline constexpr UINT16 GXN_FLCYCLE_ERASE = 3;
inline constexpr UINT32 GXN_FLASH_CYCLE_TIMEOUT = 10000000;  // 1 us polls: 10 s

// The NVM's bank signature word and the smallest bank the image fits.
inline constexpr UINT16 GXN_NVM_BANK_SIGNATURE_WORD = 0x13;
inline constexpr UINT32 GXN_NVM_BANK_MIN_WORDS = GXN_SHADOW_RAM_WORDS;

// PHY registers (page, register) in the paged address form.
constexpr UINT32 gxn_phy_reg(UINT32 page, UINT32 reg) {
  return page * 32 + (reg % 32) + (reg - reg % 32) * 65536;
}

// ---- Ownership, firmware checks, PHY reachability and post-reset work
int32_t gxn_acquire_swflag_qoxa(gxn_hw* hw);
void gxn_release_swflag_qoxa(gxn_hw* hw);
int32_t gxn_check_reset_block_qoxa(gxn_hw* hw);
bool gxn_check_mng_mode_qoxa(gxn_hw* hw);
bool gxn_check_mng_mode_qoxd(gxn_hw* hw);
void gxn_gate_hw_phy_config_qoxa(gxn_hw* hw, bool gate);
bool gxn_phy_is_accessible_qoxd(gxn_hw* hw);  // PHY owned
void gxn_toggle_lanphypc_qoxf(gxn_hw* hw);
int32_t gxn_init_phy_workarounds_qoxd(gxn_hw* hw);
void gxn_resume_workarounds_qoxd(gxn_hw* hw);
int32_t gxn_phy_hw_reset_qoxa(gxn_hw* hw);
int32_t gxn_post_phy_reset_qoxa(gxn_hw* hw);
int32_t gxn_qygd_phy_workarounds_qoxa(gxn_hw* hw);
int32_t gxn_qyge_phy_workarounds_qoxa(gxn_hw* hw);
int32_t gxn_qygd_phy_tuning_workaround_qoxa(gxn_hw* hw);
int32_t gxn_set_mdio_slow_mode_qygd(gxn_hw* hw);
int32_t gxn_qygd_phy_powerdown_workaround_qoxa(gxn_hw* hw);
// EMI registers through page-0 registers 16 and 17; PHY owned.
int32_t __gxn_access_emi_reg_locked(gxn_hw* hw, UINT16 address, UINT16* data, bool read);
int32_t gxn_read_emi_reg_locked(gxn_hw* hw, UINT16 addr, UINT16* data);
int32_t gxn_write_emi_reg_locked(gxn_hw* hw, UINT16 addr, UINT16 data);
int32_t gxn_sw_lcd_config_qoxa(gxn_hw* hw);
int32_t gxn_oem_bits_config_qoxa(gxn_hw* hw, bool d0_state);
int32_t gxn_write_smbus_addr(gxn_hw* hw);  // PHY owned
void gxn_power_down_phy_copper_qoxa(gxn_hw* hw);

// ---- The flash-held NVM
int32_t gxn_init_nvm_params_qoxa(gxn_hw* hw);
int32_t gxn_acquire_nvm_qoxa(gxn_hw* hw);
void gxn_release_nvm_qoxa(gxn_hw* hw);
int32_t gxn_read_nvm_qoxa(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
int32_t gxn_write_nvm_qoxa(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
int32_t gxn_update_nvm_checksum_qoxa(gxn_hw* hw);
int32_t gxn_validate_nvm_checksum_qoxa(gxn_hw* hw);
int32_t gxn_valid_led_default_qoxa(gxn_hw* hw, UINT16* data);
int32_t gxn_valid_nvm_bank_detect_qoxa(gxn_hw* hw, UINT32* bank);
int32_t gxn_flash_cycle_init_qoxa(gxn_hw* hw);
int32_t gxn_flash_cycle_qoxa(gxn_hw* hw, UINT32 timeout);
// Byte offsets within the GbE region (the word forms take word offsets).
int32_t gxn_read_flash_data_qoxa(gxn_hw* hw, UINT32 offset, UINT8 size, UINT16* data);
int32_t gxn_read_flash_byte_qoxa(gxn_hw* hw, UINT32 offset, UINT8* data);
int32_t gxn_read_flash_word_qoxa(gxn_hw* hw, UINT32 offset, UINT16* data);
int32_t gxn_write_flash_data_qoxa(gxn_hw* hw, UINT32 offset, UINT8 size, UINT16 data);
int32_t gxn_write_flash_byte_qoxa(gxn_hw* hw, UINT32 offset, UINT8 data);
int32_t gxn_write_flash_word_qoxa(gxn_hw* hw, UINT32 offset, UINT16 data);
int32_t gxn_retry_write_flash_byte_qoxa(gxn_hw* hw, UINT32 offset, UINT8 byte);
// Erases every granule step of bank 0 or 1; -1 for a granule larger than
// the bank, which would reach the other bank.
int32_t gxn_erase_flash_bank_qoxa(gxn_hw* hw, UINT32 bank);
int32_t gxn_get_cfg_done_qoxa(gxn_hw* hw);
void gxn_lan_init_done_qoxa(gxn_hw* hw);

// ---- Filler, parameters, reset, initialisation, link and LEDs
void gxn_init_function_pointers_qoxa(gxn_hw* hw);
int32_t gxn_init_mac_params_qoxa(gxn_hw* hw);
int32_t gxn_init_phy_params_qoxa(gxn_hw* hw);
int32_t gxn_init_phy_params_qoxd(gxn_hw* hw);
int32_t gxn_reset_hw_qoxa(gxn_hw* hw);
int32_t gxn_init_hw_qoxa(gxn_hw* hw);
void gxn_initialize_hw_bits_qoxa(gxn_hw* hw);
int32_t gxn_setup_link_qoxa(gxn_hw* hw);
int32_t gxn_setup_copper_link_qoxa(gxn_hw* hw);
int32_t gxn_setup_copper_link_qoxf(gxn_hw* hw);
int32_t gxn_check_for_copper_link_qoxa(gxn_hw* hw);
int32_t gxn_get_bus_info_qoxa(gxn_hw* hw);
int32_t gxn_get_link_up_info_qoxa(gxn_hw* hw, UINT16* speed, UINT16* duplex);
int32_t gxn_qygh_lock_loss_workaround_qoxa(gxn_hw* hw);
int32_t gxn_id_led_init_qoxd(gxn_hw* hw);
int32_t gxn_setup_led_qoxd(gxn_hw* hw);
int32_t gxn_cleanup_led_qoxd(gxn_hw* hw);
int32_t gxn_led_on_qoxd(gxn_hw* hw);
int32_t gxn_led_off_qoxd(gxn_hw* hw);
int32_t gxn_cleanup_led_qoxa(gxn_hw* hw);
int32_t gxn_led_on_qoxa(gxn_hw* hw);
int32_t gxn_led_off_qoxa(gxn_hw* hw);
void gxn_update_mc_addr_list_qoxe(gxn_hw* hw, UINT8* mc_addr_list, UINT32 mc_addr_count);

// ---- Power management, link workarounds and receive addresses
int32_t gxn_set_eee_qoxd(gxn_hw* hw);
int32_t gxn_configure_k1_qoxa(gxn_hw* hw, bool k1_enable);  // PHY owned
int32_t gxn_k1_gig_workaround_qygd(gxn_hw* hw, bool link);
int32_t gxn_k1_workaround_qyge(gxn_hw* hw);
int32_t gxn_k1_workaround_qoxf_lp(gxn_hw* hw, bool link);
int32_t gxn_set_obff_timer_qoxf(gxn_hw* hw, UINT32 itr);
int32_t gxn_platform_pm_qoxf(gxn_hw* hw, bool link);
UINT64 gxn_ltr2ns(UINT16 ltr);
int32_t gxn_set_lplu_state_qoxd(gxn_hw* hw, bool active);
int32_t gxn_set_d0_lplu_state_qoxa(gxn_hw* hw, bool active);
int32_t gxn_set_d3_lplu_state_qoxa(gxn_hw* hw, bool active);
void gxn_qyga3_phy_powerdown_workaround_qoxa(gxn_hw* hw);
void gxn_gig_downshift_workaround_qoxa(gxn_hw* hw);
void gxn_set_qygh_lock_loss_workaround_qoxa(gxn_hw* hw, bool state);
bool gxn_get_qygh_lock_loss_workaround_qoxa(gxn_hw* hw);
void gxn_suspend_workarounds_qoxa(gxn_hw* hw);
void gxn_copy_rx_addrs_to_phy_qoxa(gxn_hw* hw);
int32_t gxn_qyge_jumbo_workaround_qoxa(gxn_hw* hw, bool enable);
UINT32 gxn_calc_rx_da_crc(UINT8* mac);
void gxn_rar_set_qoxe(gxn_hw* hw, UINT8* addr, UINT32 index);
void gxn_rar_set_qoxf(gxn_hw* hw, UINT8* addr, UINT32 index);
void gxn_clear_hw_cntrs_qoxa(gxn_hw* hw);
