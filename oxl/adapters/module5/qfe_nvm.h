// Shadow-RAM access: sizing and blank-mode detection, NVM ownership through
// the firmware's resource lock, word reads through the SRCTL pair, word
// writes through the firmware's NVM update and the software checksum.
#pragma once

#include "oxl/adapters/module5/qfe_type.h"

inline constexpr UINT32 QFE_GLNVM_SRCTL = 0xB6110;
inline constexpr UINT32 QFE_GLNVM_SRCTL_DONE = 1u << 31;
inline constexpr UINT32 QFE_GLNVM_SRCTL_START = 1u << 30;
inline constexpr UINT32 QFE_GLNVM_SRCTL_WRITE = 1u << 29;
inline constexpr UINT32 QFE_GLNVM_SRCTL_ADDR_SHIFT = 14;
inline constexpr UINT32 QFE_GLNVM_SRDATA = 0xB6114;
inline constexpr UINT32 QFE_GLVFGEN_TIMER = 0x881BC;
inline constexpr UINT32 QFE_GLNVM_FLA_LOCKED = 1u << 6;  // set: the NVM is programmed
inline constexpr UINT32 QFE_MAX_NVM_TIMEOUT = 18000;     // ms
inline constexpr UINT32 QFE_SRRD_SRCTL_ATTEMPTS = 100000;
inline constexpr UINT16 QFE_SR_NVM_DEV_STARTER_VERSION = 0x18;
inline constexpr UINT16 QFE_SR_SW_CHECKSUM_WORD = 0x3F;
inline constexpr UINT16 QFE_SR_VPD_PTR = 0x2F;  // names the area the checksum leaves out
inline constexpr UINT16 QFE_SR_VPD_WORDS = 1024;
inline constexpr UINT16 QFE_SR_SW_CHECKSUM_BASE = 0xBABA;
inline constexpr UINT32 QFE_SR_SECTOR_WORDS = 2048;

// The shadow-RAM size; QFE_ERR_NVM_BLANK_MODE for a blank NVM.
qfe_status_code qfe_init_nvm(qfe_hw* hw);
// NVM ownership (QFE_RESOURCE_READ or _WRITE): at once in blank mode; else
// retried every 10 ms until the firmware's time-out (at most 18 s) has
// passed on the global timer or 18 s have been waited, whichever is first.
// The last request's status on a refusal.
qfe_status_code qfe_acquire_nvm(qfe_hw* hw, UINT16 access);
void qfe_release_nvm(qfe_hw* hw);
// QFE_ERR_TIMEOUT when the done bit stays clear for 100000 reads.
qfe_status_code qfe_poll_sr_srctl_done_bit(qfe_hw* hw);
// One word without ownership; QFE_ERR_TIMEOUT beyond the shadow RAM.
qfe_status_code qfe_read_nvm_srctl(qfe_hw* hw, UINT16 offset, UINT16* data);
// One word with read ownership.
qfe_status_code qfe_read_nvm_word(qfe_hw* hw, UINT16 offset, UINT16* data);
// Words from `offset` with read ownership; *words the count read before a
// failure or before the ownership ran out (QFE_ERR_TIMEOUT).
qfe_status_code qfe_read_nvm_buffer(qfe_hw* hw, UINT16 offset, UINT16* words, UINT16* data);
// Words written through the firmware's NVM update (the caller holds write
// ownership); QFE_ERR_NVM, nothing sent, for a range beyond the shadow RAM,
// 2048 words or more, or one across a 2048-word sector.
qfe_status_code qfe_write_nvm_aq(qfe_hw* hw, UINT8 module, UINT32 offset, UINT16 words, void* data, bool last);
qfe_status_code qfe_write_nvm_word(qfe_hw* hw, UINT32 offset, void* data);
qfe_status_code qfe_write_nvm_buffer(qfe_hw* hw, UINT8 module, UINT32 offset, UINT16 words, void* data);
// 0xBABA less the sum of every word but the checksum word and the area word
// 0x2F names (the caller holds ownership); QFE_ERR_NVM_CHECKSUM when a word
// cannot be read.
qfe_status_code qfe_calc_nvm_checksum(qfe_hw* hw, UINT16* checksum);
// The computed checksum into word 0x3F, as the last command of a sequence.
qfe_status_code qfe_update_nvm_checksum(qfe_hw* hw);
// Under read ownership: QFE_ERR_NVM_CHECKSUM when word 0x3F differs from the
// computed checksum, which goes to *checksum when given.
qfe_status_code qfe_validate_nvm_checksum(qfe_hw* hw, UINT16* checksum);
