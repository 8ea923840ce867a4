// The flash-less MAC family (gxn_qebf, gxn_qebg): the server family with its
// own NVM. With a flash, the shadow RAM is read through EERD, written through
// the shadow-RAM write register and committed by a flash update; without
// one, the NVM words come from the iNVM's 64 one-time-programmable dwords.
// Also the family's software semaphore and SW_FW_SYNC pair, and clause-45
// PHY registers through clause-22 registers 13 and 14.
//
// Results: 0; -1 (bounds, a write or flash update that never finished, the
// semaphore), +13 (the NVM claim not obtained), -13 (SW_FW_SYNC not
// obtained), -20 (an iNVM word or version not found), or a failure passed on.
#pragma once

#include "oxl/adapters/module0/gxn/gxn_hw.h"

struct gxn_fw_version;

inline constexpr UINT32 GXN_SRWR = 0x12018;       // shadow-RAM write
inline constexpr UINT32 GXN_INVM_DATA = 0x12120;  // iNVM dword k at + 4k
inline constexpr UINT32 GXN_INVM_DWORDS = 64;
inline constexpr UINT32 GXN_EECD_FLASH_DETECTED = 1u << 19;
inline constexpr UINT32 GXN_EECD_FLUPD = 1u << 23;
inline constexpr UINT32 GXN_EECD_FLUDONE = 1u << 26;

void gxn_init_function_pointers_qebf(gxn_hw* hw);
int32_t gxn_init_nvm_params_qebf(gxn_hw* hw);
bool gxn_get_flash_presence_qebf(gxn_hw* hw);

// ---- iNVM
int32_t gxn_read_invm_word_qebf(gxn_hw* hw, UINT8 address, UINT16* data);
// The word at `offset` (words 0-2 for offset 0, as many as `words` allows).
int32_t gxn_read_invm_qebf(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
int32_t gxn_read_invm_version(gxn_hw* hw, gxn_fw_version* invm_ver);

// ---- Shadow RAM, checksum and flash update
int32_t gxn_read_nvm_srrd_qebf(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
int32_t gxn_write_nvm_srwr_qebf(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
int32_t gxn_write_nvm_srwr(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
int32_t gxn_validate_nvm_checksum_qebf(gxn_hw* hw);
int32_t gxn_update_nvm_checksum_qebf(gxn_hw* hw);
int32_t gxn_update_flash_qebf(gxn_hw* hw);
int32_t gxn_pool_flash_update_done_qebf(gxn_hw* hw);
int32_t gxn_valid_led_default_qebf(gxn_hw* hw, UINT16* data);

// ---- Semaphores
int32_t gxn_get_hw_semaphore_qebf(gxn_hw* hw);
int32_t gxn_acquire_swfw_sync_qebf(gxn_hw* hw, UINT16 mask);
void gxn_release_swfw_sync_qebf(gxn_hw* hw, UINT16 mask);
int32_t gxn_acquire_nvm_qebf(gxn_hw* hw);
void gxn_release_nvm_qebf(gxn_hw* hw);

// ---- Clause-45 PHY registers
int32_t __gxn_access_xmdio_reg(gxn_hw* hw, UINT16 address, UINT8 dev_addr, UINT16* data, bool read);
int32_t gxn_read_xmdio_reg(gxn_hw* hw, UINT16 addr, UINT8 dev_addr, UINT16* data);
int32_t gxn_write_xmdio_reg(gxn_hw* hw, UINT16 addr, UINT8 dev_addr, UINT16 data);
