// Every path to a register outside the MAC: PHY registers behind MDIC and
// the page schemes of each PHY family built on it, the MAC-to-PHY
// interconnect, the chipset LAN's mPHY window, and I2CCMD for PHY registers
// over I2C and the bytes of an SFP module's EEPROM.
//
// Results: 0; -2 when the access did not complete (no ready, error bit,
// register-number mismatch, mPHY busy, SFP offset out of range); -3 for a
// PHY I2C address out of range; -4 for a NULL saved-value pointer; or the
// semaphore's failure, the access then not attempted. Reads write *data only
// on success. The plain routines take and release the PHY semaphore (the
// `acquire`/`release` operations); the locked, page, raw and window routines
// leave it to the caller, who may then run several cycles as one sequence.
#pragma once

#include "oxl/adapters/module0/gxn/gxn_hw.h"

// MAC registers of these paths.
inline constexpr UINT32 GXN_MDIC = 0x00020;
inline constexpr UINT32 GXN_MPHY_CONTROL = 0x00024;
inline constexpr UINT32 GXN_QYGH_CONTROL = 0x00034;
inline constexpr UINT32 GXN_MPHY_DATA = 0x00E10;
inline constexpr UINT32 GXN_I2CCMD = 0x01028;

// One MDIC cycle on register 0-31 at phy.addr.
int32_t gxn_read_phy_reg_mdic(gxn_hw* hw, UINT32 offset, UINT16* data);
int32_t gxn_write_phy_reg_mdic(gxn_hw* hw, UINT32 offset, UINT16 data);

// m88: register bits 0-4. An empty acquire slot gives 0 without an access.
int32_t gxn_read_phy_reg_m88(gxn_hw* hw, UINT32 offset, UINT16* data);
int32_t gxn_write_phy_reg_m88(gxn_hw* hw, UINT32 offset, UINT16 data);

// Qyga: an offset above 15 goes whole to page-select register 31 first. An
// empty acquire slot gives 0 without an access.
int32_t gxn_read_phy_reg_qyga(gxn_hw* hw, UINT32 offset, UINT16* data);
int32_t gxn_write_phy_reg_qyga(gxn_hw* hw, UINT32 offset, UINT16 data);
int32_t gxn_read_phy_reg_qyga_locked(gxn_hw* hw, UINT32 offset, UINT16* data);
int32_t gxn_write_phy_reg_qyga_locked(gxn_hw* hw, UINT32 offset, UINT16 data);
int32_t __gxn_read_phy_reg_qyga(gxn_hw* hw, UINT32 offset, UINT16* data, bool locked);
int32_t __gxn_write_phy_reg_qyga(gxn_hw* hw, UINT32 offset, UINT16 data, bool locked);
// phy.addr := 1, `page` into register 31.
int32_t gxn_set_page_qyga(gxn_hw* hw, UINT16 page);

// Qygc and Qygc2: page in bits 5 and up, register in bits 0-4; page 800 is
// the wake-up page. Without an acquire operation they run unguarded.
int32_t gxn_read_phy_reg_qygc(gxn_hw* hw, UINT32 offset, UINT16* data);
int32_t gxn_write_phy_reg_qygc(gxn_hw* hw, UINT32 offset, UINT16 data);
int32_t gxn_read_phy_reg_qygc2(gxn_hw* hw, UINT32 offset, UINT16* data);
int32_t gxn_write_phy_reg_qygc2(gxn_hw* hw, UINT32 offset, UINT16 data);
// 1 for pages from 768, for page 0 register 25 and for register 31; else 2.
UINT32 gxn_get_phy_addr_for_qygc_page(UINT32 page, UINT32 reg);
// The wake-up page's access enable (the port control value saved in
// *phy_reg), its restore, and one access on it; the last leaves the page
// selected when page_set is given.
int32_t gxn_enable_phy_wakeup_reg_access_qygc(gxn_hw* hw, UINT16* phy_reg);
int32_t gxn_disable_phy_wakeup_reg_access_qygc(gxn_hw* hw, UINT16* phy_reg);
int32_t gxn_access_phy_wakeup_reg_qygc(gxn_hw* hw, UINT32 offset, UINT16* data, bool read, bool page_set);

// Qygd: register in bits 0-4 and 21 up, page in bits 5-20; pages 1-767 are
// debug registers behind an address/data port pair.
int32_t gxn_read_phy_reg_qygd(gxn_hw* hw, UINT32 offset, UINT16* data);
int32_t gxn_write_phy_reg_qygd(gxn_hw* hw, UINT32 offset, UINT16 data);
int32_t gxn_read_phy_reg_qygd_locked(gxn_hw* hw, UINT32 offset, UINT16* data);
int32_t gxn_write_phy_reg_qygd_locked(gxn_hw* hw, UINT32 offset, UINT16 data);
int32_t gxn_read_phy_reg_page_qygd(gxn_hw* hw, UINT32 offset, UINT16* data);
int32_t gxn_write_phy_reg_page_qygd(gxn_hw* hw, UINT32 offset, UINT16 data);
int32_t __gxn_read_phy_reg_qygd(gxn_hw* hw, UINT32 offset, UINT16* data, bool locked, bool page_set);
int32_t __gxn_write_phy_reg_qygd(gxn_hw* hw, UINT32 offset, UINT16 data, bool locked, bool page_set);
// 2 below page 768, else 1.
UINT32 gxn_get_phy_addr_for_qygd_page(UINT32 page);
int32_t gxn_access_phy_debug_regs_qygd(gxn_hw* hw, UINT32 offset, UINT16* data, bool read);

// Qygg: page in bits 16-31 into register 22, register in bits 0-15.
int32_t gxn_read_phy_reg_qygg(gxn_hw* hw, UINT32 offset, UINT16* data);
int32_t gxn_write_phy_reg_qygg(gxn_hw* hw, UINT32 offset, UINT16 data);

// The MAC-to-PHY interconnect, registers 0-31 (the access cannot fail; an
// empty acquire slot gives 0 without an access).
int32_t gxn_read_qygh_reg_generic(gxn_hw* hw, UINT32 offset, UINT16* data);
int32_t gxn_write_qygh_reg_generic(gxn_hw* hw, UINT32 offset, UINT16 data);
int32_t gxn_read_qygh_reg_locked(gxn_hw* hw, UINT32 offset, UINT16* data);
int32_t gxn_write_qygh_reg_locked(gxn_hw* hw, UINT32 offset, UINT16 data);
int32_t __gxn_read_qygh_reg(gxn_hw* hw, UINT32 offset, UINT16* data, bool locked);
int32_t __gxn_write_qygh_reg(gxn_hw* hw, UINT32 offset, UINT16 data, bool locked);

// The mPHY window: ready when not busy (a second look after 20 us); an
// access unlocks a locked window and always ends by locking it.
bool gxn_is_mphy_ready(gxn_hw* hw);
int32_t gxn_read_phy_reg_mphy(gxn_hw* hw, UINT32 address, UINT32* data);
int32_t gxn_write_phy_reg_mphy(gxn_hw* hw, UINT32 address, UINT32 data);

// A PHY register over I2C at phy.addr (1-7 for a write), data bytes swapped.
int32_t gxn_read_phy_reg_i2c(gxn_hw* hw, UINT32 offset, UINT16* data);
int32_t gxn_write_phy_reg_i2c(gxn_hw* hw, UINT32 offset, UINT16 data);

// An SFP EEPROM byte, offsets 0-511; the write reads the word first and
// writes it back with the new low byte.
int32_t gxn_read_sfp_data_byte(gxn_hw* hw, UINT16 offset, UINT8* data);
int32_t gxn_write_sfp_data_byte(gxn_hw* hw, UINT16 offset, UINT8 data);
