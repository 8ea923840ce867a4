// The generic PHY routines of the zorbe layer: clause-45 access on MSCA and
// MSRWD, discovery and identification, the generic and script-driven PHY
// resets, copper autonegotiation, the bit-banged I2C master on I2CCTL, and
// pluggable-module identification with its NVM init-sequence lookup.
// Results are the layer's status codes (zorbe_type.h).
#pragma once

#include "oxl/adapters/module3/zorbe/zorbe_type.h"

inline constexpr UINT32 ZORBE_MSCA = 0x0425C;
inline constexpr UINT32 ZORBE_MSRWD = 0x04260;
inline constexpr UINT32 ZORBE_I2CCTL = 0x00028;

// MDIO devices (clause-45 MMDs) and their registers used by the layer.
inline constexpr UINT32 ZORBE_MDIO_PMA_PMD_DEV_TYPE = 1;
inline constexpr UINT32 ZORBE_MDIO_PHY_XS_DEV_TYPE = 4;
inline constexpr UINT32 ZORBE_MDIO_AUTO_NEG_DEV_TYPE = 7;
inline constexpr UINT32 ZORBE_MDIO_VENDOR_SPECIFIC_1_DEV_TYPE = 30;
inline constexpr UINT32 ZORBE_MDIO_PHY_EXT_ABILITY = 11;
inline constexpr UINT16 ZORBE_MDIO_PHY_10GBASET_ABILITY = 0x0004;
inline constexpr UINT16 ZORBE_MDIO_PHY_1000BASET_ABILITY = 0x0020;
inline constexpr UINT16 ZORBE_MDIO_PHY_100BASETX_ABILITY = 0x0080;

// PHY identifiers by type (bits 3:0 are the revision).
inline constexpr UINT32 ZORBE_QT_PHY_ID = 0x0043A400;
inline constexpr UINT32 ZORBE_TN_PHY_ID = 0x00A19410;
inline constexpr UINT32 ZORBE_AQ_PHY_ID_1 = 0x01540200;
inline constexpr UINT32 ZORBE_AQ_PHY_ID_2 = 0x03A1B420;
inline constexpr UINT32 ZORBE_NL_PHY_ID = 0x03429050;

// The platform vendor's own module OUI, as bytes 37-39 << 24/16/8.
inline constexpr UINT32 ZORBE_SFF_VENDOR_OUI_KORVA = 0x025A4500;
inline constexpr UINT32 ZORBE_SFF_VENDOR_OUI_AVAGO = 0x00176A00;
inline constexpr UINT32 ZORBE_SFF_VENDOR_OUI_TYCO = 0x00407600;
inline constexpr UINT32 ZORBE_SFF_VENDOR_OUI_FTL = 0x00906500;

// Module serial-ID bytes.
inline constexpr UINT8 ZORBE_SFF_IDENTIFIER = 0x00;
inline constexpr UINT8 ZORBE_SFF_10GBE_COMP_CODES = 0x03;
inline constexpr UINT8 ZORBE_SFF_1GBE_COMP_CODES = 0x06;
inline constexpr UINT8 ZORBE_SFF_CABLE_TECHNOLOGY = 0x08;
inline constexpr UINT8 ZORBE_SFF_VENDOR_OUI_BYTE0 = 0x25;
inline constexpr UINT8 ZORBE_SFF_VENDOR_OUI_BYTE1 = 0x26;
inline constexpr UINT8 ZORBE_SFF_VENDOR_OUI_BYTE2 = 0x27;
inline constexpr UINT8 ZORBE_SFF_CABLE_SPEC_COMP = 0x3C;
inline constexpr UINT8 ZORBE_SFF_IDENTIFIER_SFP = 0x03;
inline constexpr UINT8 ZORBE_I2C_EEPROM_DEV_ADDR = 0xA0;
inline constexpr UINT8 ZORBE_I2C_EEPROM_DEV_ADDR2 = 0xA2;

// The NVM word that points to the module init-sequence list.
inline constexpr UINT16 ZORBE_PHY_INIT_OFFSET_NL = 0x002B;

// MDIO access.
// -5 (no cycle) for a device above 31 or a register above 0xFFFF; -3 when a
// cycle does not complete.
int32_t zorbe_read_phy_reg_mdi(zorbe_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16* phy_data);
int32_t zorbe_write_phy_reg_mdi(zorbe_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16 phy_data);
// The same under the port's PHY semaphore: -16 without touching the bus.
int32_t zorbe_read_phy_reg_generic(zorbe_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16* phy_data);
int32_t zorbe_write_phy_reg_generic(zorbe_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16 phy_data);

// Discovery: -17 when no address answers.
BOOLEAN zorbe_validate_phy_addr(zorbe_hw* hw, UINT32 phy_addr);
int32_t zorbe_get_phy_id(zorbe_hw* hw);
zorbe_phy_type zorbe_get_phy_type_from_id(UINT32 phy_id);
int32_t zorbe_identify_phy_generic(zorbe_hw* hw);

// Resets: -15 (generic) or -3 (nl) when the reset bit stays set (for the
// generic one also when it cannot be read); the generic reset answers the
// write's failure when the reset does not reach the PHY. The nl script's
// errors are -3, its lookup's those of the init-sequence lookup.
int32_t zorbe_reset_phy_generic(zorbe_hw* hw);
int32_t zorbe_reset_phy_nl(zorbe_hw* hw);

// Copper link.
int32_t zorbe_get_copper_link_capabilities_generic(zorbe_hw* hw, zorbe_link_speed* speed, BOOLEAN* autoneg);
int32_t zorbe_setup_phy_link_speed_generic(zorbe_hw* hw, zorbe_link_speed speed, BOOLEAN autoneg_wait_to_complete);
// -8 when autonegotiation does not complete.
int32_t zorbe_setup_phy_link_generic(zorbe_hw* hw);
int32_t zorbe_setup_phy_link_tnx(zorbe_hw* hw);
int32_t zorbe_check_phy_link_tnx(zorbe_hw* hw, zorbe_link_speed* speed, BOOLEAN* link_up);
int32_t zorbe_get_phy_firmware_version_generic(zorbe_hw* hw, UINT16* firmware_version);
int32_t zorbe_get_phy_firmware_version_tnx(zorbe_hw* hw, UINT16* firmware_version);
// -26 when the PHY reports over-temperature.
int32_t zorbe_tn_check_overtemp(zorbe_hw* hw);

// The I2C master: -18 when a line does not follow or no acknowledge comes.
void zorbe_i2c_start(zorbe_hw* hw);
void zorbe_i2c_stop(zorbe_hw* hw);
void zorbe_i2c_bus_clear(zorbe_hw* hw);
int32_t zorbe_clock_out_i2c_byte(zorbe_hw* hw, UINT8 data);
int32_t zorbe_clock_in_i2c_byte(zorbe_hw* hw, UINT8* data);
int32_t zorbe_clock_out_i2c_bit(zorbe_hw* hw, BOOLEAN data);
int32_t zorbe_clock_in_i2c_bit(zorbe_hw* hw, BOOLEAN* data);
int32_t zorbe_get_i2c_ack(zorbe_hw* hw);
void zorbe_raise_i2c_clk(zorbe_hw* hw, UINT32* i2cctl);
void zorbe_lower_i2c_clk(zorbe_hw* hw, UINT32* i2cctl);
int32_t zorbe_set_i2c_data(zorbe_hw* hw, UINT32* i2cctl, BOOLEAN data);
BOOLEAN zorbe_get_i2c_data(UINT32* i2cctl);
// Byte transfers under the port's PHY semaphore (-16 when not obtained);
// reads retry ten times, writes once.
int32_t zorbe_read_i2c_byte_generic(zorbe_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8* data);
int32_t zorbe_write_i2c_byte_generic(zorbe_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8 data);
int32_t zorbe_read_i2c_eeprom_generic(zorbe_hw* hw, UINT8 byte_offset, UINT8* eeprom_data);
int32_t zorbe_write_i2c_eeprom_generic(zorbe_hw* hw, UINT8 byte_offset, UINT8 eeprom_data);
int32_t zorbe_read_i2c_sff8472_generic(zorbe_hw* hw, UINT8 byte_offset, UINT8* sff8472_data);

// Modules: -20 absent or unreadable, -19 not an SFP or not supported.
int32_t zorbe_identify_module_generic(zorbe_hw* hw);
int32_t zorbe_identify_sfp_module_generic(zorbe_hw* hw);
int32_t zorbe_identify_qsfp_module_generic(zorbe_hw* hw);
// -19/-20 by the module type, -21 without a list (or a pointer past the
// NVM), -3 for an unreadable word or a list that runs past the NVM, -19
// without a matching entry or its data.
int32_t zorbe_get_sfp_init_sequence_offsets(zorbe_hw* hw, UINT16* list_offset, UINT16* data_offset);
