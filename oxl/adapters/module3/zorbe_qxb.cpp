// The second generation's NVM paths: the register path once the parameters
// say SPI, the bit-banged path before that and beyond the register path's
// reach; and its protected blocks.
#include "oxl/adapters/module3/zorbe_common.h"
#include "oxl/adapters/module3/zorbe_osdep.h"

namespace {

// The EERD word address reaches 0x4000 words.
constexpr UINT32 kRegisterPathWords = 0x4000;

}  // namespace

// The type is tested before any parameter read, so the first read of a
// fresh record takes the SPI path, which reads them.
int32_t zorbe_read_eeprom_qxb(zorbe_hw* hw, UINT16 offset, UINT16* data) {
  ZORBE_ENTER();
  if (hw->eeprom.type == zorbe_eeprom_spi && offset < kRegisterPathWords)
    return zorbe_read_eerd_generic(hw, offset, data);
  return zorbe_read_eeprom_bit_bang_generic(hw, offset, data);
}

int32_t zorbe_read_eeprom_buffer_qxb(zorbe_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  ZORBE_ENTER();
  if (hw->eeprom.type == zorbe_eeprom_spi && static_cast<UINT32>(offset) + words <= kRegisterPathWords)
    return zorbe_read_eerd_buffer_generic(hw, offset, words, data);
  return zorbe_read_eeprom_buffer_bit_bang_generic(hw, offset, words, data);
}

// clang-format off
const zorbe_eeprom_protected_block zorbe_qxb_protected_blocks[ZORBE_QXB_PROTECTED_BLOCKS] = {
    {0x0007, zorbe_type_wol_config, TRUE, 1, 1, 0x0100, nullptr},
    {0x0008, zorbe_type_wol_config, TRUE, 1, 1, 0x0100, nullptr},
    {0x0009, zorbe_type_mac_address, TRUE, 1, 3, 0xFFFF, nullptr},
    {0x000A, zorbe_type_mac_address, TRUE, 1, 3, 0xFFFF, nullptr},
    {0x0009, zorbe_type_lan_core_module, TRUE, 0, 0, 0xFFFF, nullptr},
    {0x000A, zorbe_type_lan_core_module, TRUE, 0, 0, 0xFFFF, nullptr},
    {0x0017, zorbe_type_iscsi_boot_cfg, TRUE, 0, 0, 0xFFFF, nullptr},
    {0x0028, zorbe_type_alt_san_mac, TRUE, 0, 6, 0xFFFF, nullptr},
    {0x0027, zorbe_type_san_mac, TRUE, 0, 8, 0xFFFF, nullptr},
    {0x0030, zorbe_type_preboot_data, FALSE, 0, 7, 0xFFFF, nullptr},
    {0x0037, zorbe_type_alt_mac_addr, TRUE, 0, 6, 0xFFFF, nullptr},
    {0x0038, zorbe_type_general_config, FALSE, 0, 1, 0x0003, nullptr},
    {0x0006, zorbe_type_flash_config, TRUE, 7, 1, 0x2700, nullptr},
    {0x0006, zorbe_type_general_config, TRUE, 17, 3, 0xFFFF, nullptr},
};
// clang-format on

int32_t zorbe_get_protected_blocks_qxb(zorbe_hw* hw, zorbe_eeprom_protected_block* blocks, UINT16* blocks_size,
                                       UINT32 block_type_mask, UINT16* image, UINT32 image_size) {
  ZORBE_ENTER();
  return zorbe_get_protected_blocks_from_table(hw, zorbe_qxb_protected_blocks, ZORBE_QXB_PROTECTED_BLOCKS, blocks,
                                               blocks_size, block_type_mask, image, image_size);
}
