// The zorb layer's EEPROM: a 64-word Microwire part driven bit by bit
// through the EEPROM/flash control register, and the cached image the rest
// of the layer reads. The image is valid when its 64 words sum to 0xBABA
// and word 10 carries the signature (bits 15:14 = 01b); a word written
// through the layer makes the next cached access reload it.
#pragma once

#include "oxl/adapters/module2/zorb/zorb_hw.h"

// The control register's lines.
inline constexpr UINT32 ZORB_EECD_SK = 1u << 0;
inline constexpr UINT32 ZORB_EECD_CS = 1u << 1;
inline constexpr UINT32 ZORB_EECD_DI = 1u << 2;
inline constexpr UINT32 ZORB_EECD_DO = 1u << 3;
// Written to the same register: flash writes on and off.
inline constexpr UINT32 ZORB_EECD_FLASH_WRITE_ENABLE = 0x20;
inline constexpr UINT32 ZORB_EECD_FLASH_WRITE_DISABLE = 0x10;

// The image's words.
inline constexpr UINT32 ZORB_EE_COMPATIBILITY = 3;
inline constexpr UINT32 ZORB_EE_PBA_LOW = 8;
inline constexpr UINT32 ZORB_EE_PBA_HIGH = 9;
inline constexpr UINT32 ZORB_EE_INIT_CTRL_1 = 10;
inline constexpr UINT32 ZORB_EE_SUBSYSTEM_ID = 11;
inline constexpr UINT32 ZORB_EE_SUBVENDOR_ID = 12;
inline constexpr UINT32 ZORB_EE_DEVICE_ID = 13;
inline constexpr UINT32 ZORB_EE_VENDOR_ID = 14;
inline constexpr UINT32 ZORB_EE_INIT_CTRL_2 = 15;
inline constexpr UINT32 ZORB_EE_SWDPINS = 32;
inline constexpr UINT32 ZORB_EE_POWER = 34;  // D3 in the low byte, D0 in the high
inline constexpr UINT32 ZORB_EE_CHECKSUM = 63;
inline constexpr UINT16 ZORB_EE_CHECKSUM_SUM = 0xBABA;
inline constexpr UINT16 ZORB_EE_SIGNATURE_MASK = 0xC000;
inline constexpr UINT16 ZORB_EE_SIGNATURE = 0x4000;

// The Microwire lines, each register write followed by 50 µs.
void zorb_setup_eeprom(zorb_hw* hw, UINT32* eecd);
void zorb_standby_eeprom(zorb_hw* hw, UINT32* eecd);
void zorb_raise_clock(zorb_hw* hw, UINT32* eecd);
void zorb_lower_clock(zorb_hw* hw, UINT32* eecd);
// The low `count` bits of data, most significant first.
void zorb_shift_out_bits(zorb_hw* hw, UINT32* eecd, UINT16 data, UINT16 count);

// The word from the part.
UINT16 zorb_read_eeprom(zorb_hw* hw, UINT16 word);
// Writes the word: TRUE when the part reported ready within 200 polls 50 µs
// apart, FALSE when it did not (the write is then not known to have taken).
// Either way the cached image is reloaded on its next use.
BOOLEAN zorb_write_eeprom(zorb_hw* hw, UINT16 word, UINT16 value);
// Whether the part's 64 words sum to 0xBABA.
BOOLEAN zorb_validate_eeprom_checksum(zorb_hw* hw);
// Word 63 := 0xBABA minus the sum of words 0-62: the write's result.
BOOLEAN zorb_update_eeprom_checksum(zorb_hw* hw);

// Reads all 64 words into the cache: TRUE when the image is valid.
BOOLEAN zorb_get_eeprom_data(zorb_hw* hw);
// TRUE at once when the cache holds the signature, else reloads it.
BOOLEAN zorb_check_and_get_eeprom_data(zorb_hw* hw);

// Getters of the cached image; 0 (nothing copied) when it is not valid.
// The address getter answers whether it copied.
BOOLEAN zorb_get_ee_mac_addr(zorb_hw* hw, UINT8* buffer);
UINT16 zorb_get_eeprom_word(zorb_hw* hw, UINT16 index);
UINT16 zorb_get_ee_compatibility(zorb_hw* hw);
UINT32 zorb_get_ee_pba_number(zorb_hw* hw);
UINT16 zorb_get_ee_init_ctrl_reg_1(zorb_hw* hw);
UINT16 zorb_get_ee_init_ctrl_reg_2(zorb_hw* hw);
UINT16 zorb_get_ee_subsystem_id(zorb_hw* hw);
UINT16 zorb_get_ee_subvendor_id(zorb_hw* hw);
UINT16 zorb_get_ee_device_id(zorb_hw* hw);
UINT16 zorb_get_ee_vendor_id(zorb_hw* hw);
UINT16 zorb_get_ee_swdpins_reg(zorb_hw* hw);
UINT8 zorb_get_ee_d3_power(zorb_hw* hw);
UINT8 zorb_get_ee_d0_power(zorb_hw* hw);
