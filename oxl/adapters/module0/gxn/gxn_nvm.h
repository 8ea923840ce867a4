// The generic NVM: the read register, the grant handshake and bit-banged SPI
// and Microwire EEPROMs; checksum, PBA number, firmware version, the station
// address as loaded and the protected blocks kept across an image write.
//
// "Image" arguments: a null image means the device (the NVM read and write
// operations); otherwise the caller's copy of `imageWords` words, never
// indexed beyond it.
//
// Results: 0; -1 (bounds, grant, time-out, checksum, merge refused), -4
// (PBA raw: missing argument or a region outside the image), -14 (PBA kept
// as a string), -16 (missing argument, a block that cannot be sized or does
// not fit), -17 (buffer or block table too small), 17 (PBA string buffer
// too small for the numeric form; the positive result module 0 answers with
// the size it needs), -18 (invalid PBA section), or a read failure.
#pragma once

#include "oxl/adapters/module0/gxn/gxn_hw.h"

inline constexpr UINT32 GXN_EEWR = 0x0102C;
inline constexpr UINT16 GXN_NVM_CHECKSUM_REG = 0x3F;
inline constexpr UINT16 GXN_NVM_SUM = 0xBABA;
inline constexpr UINT16 GXN_NVM_PBA_STRING_FLAG = 0xFAFA;

struct gxn_pba {
  UINT16 word[2];
  UINT16* pba_block;
};

struct gxn_fw_version {
  UINT32 etrack_id;
  UINT16 eep_major;
  UINT16 eep_minor;
  UINT16 eep_build;
  UINT8 invm_major;
  UINT8 invm_minor;
  UINT8 invm_img_type;
  bool or_valid;
  UINT16 or_major;
  UINT16 or_build;
  UINT16 or_patch;
};

// A block of 64 words from `first` summing to 0xBABA, its last word the
// checksum; messages carry `name`.
int32_t gxn_validate_nvm_checksum_block(gxn_hw* hw, UINT16 first, const char* name);
int32_t gxn_update_nvm_checksum_block(gxn_hw* hw, UINT16 first, const char* name);
// The 16-bit sum of `count` words from `first`; a read failure logs
// `readError` with `name` and is returned.
int32_t gxn_sum_nvm_words(gxn_hw* hw, UINT16 first, UINT16 count, const char* name, const char* readError,
                          UINT16* sum);
int32_t gxn_validate_nvm_checksum_generic(gxn_hw* hw);
int32_t gxn_update_nvm_checksum_generic(gxn_hw* hw);
int32_t gxn_read_pba_num_generic(gxn_hw* hw, UINT32* number);
int32_t gxn_read_pba_length_generic(gxn_hw* hw, UINT32* length);
int32_t gxn_read_pba_string_generic(gxn_hw* hw, UINT8* buffer, UINT32 size);
int32_t gxn_get_pba_block_size(gxn_hw* hw, UINT16* image, UINT32 imageWords, UINT16* size);
int32_t gxn_read_pba_raw(gxn_hw* hw, UINT16* image, UINT32 imageWords, UINT16 maxSectionWords, gxn_pba* pba);
int32_t gxn_write_pba_raw(gxn_hw* hw, UINT16* image, UINT32 imageWords, gxn_pba* pba);
int32_t gxn_get_protected_block_size_generic(gxn_hw* hw, gxn_nvm_protected_block* block, UINT16* image,
                                             UINT32 imageWords);
int32_t gxn_get_protected_blocks_from_table(gxn_hw* hw, gxn_nvm_protected_block* table, UINT16 rows,
                                            gxn_nvm_protected_block* blocks, UINT16* count, UINT32 typeMask,
                                            UINT16* image, UINT32 imageWords);
int32_t gxn_read_protected_block_generic(gxn_hw* hw, gxn_nvm_protected_block* block, UINT16* image,
                                         UINT32 imageWords);
int32_t gxn_read_protected_blocks_generic(gxn_hw* hw, gxn_nvm_protected_block* blocks, UINT16 count, UINT16* image,
                                          UINT32 imageWords);
int32_t gxn_write_protected_block_generic(gxn_hw* hw, gxn_nvm_protected_block* block, UINT16* image,
                                          UINT32 imageWords);
int32_t gxn_write_protected_blocks_generic(gxn_hw* hw, gxn_nvm_protected_block* blocks, UINT16 count,
                                           UINT16* image, UINT32 imageWords);
void gxn_get_fw_version(gxn_hw* hw, gxn_fw_version* version);
int32_t gxn_read_mac_addr_generic(gxn_hw* hw);
// An SPI EEPROM's access as EECD gives it: 8 opcode bits, 1 us, and 16
// address bits with 32-byte pages when bit 10 is set (or the override asks
// for the large part), else 8 and 8.
void gxn_init_nvm_spi_access(gxn_hw* hw, UINT32 eecd);
int32_t gxn_read_nvm_eerd(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
int32_t gxn_poll_eerd_eewr_done(gxn_hw* hw, int which);
int32_t gxn_acquire_nvm_generic(gxn_hw* hw);
void gxn_release_nvm_generic(gxn_hw* hw);
int32_t gxn_read_nvm_microwire(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
int32_t gxn_write_nvm_microwire(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
int32_t gxn_read_nvm_spi(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
int32_t gxn_write_nvm_spi(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data);
void gxn_stop_nvm(gxn_hw* hw);
void gxn_reload_nvm_generic(gxn_hw* hw);
