// Shadow-RAM access: sizing and blank-mode detection, NVM ownership through
// the firmware's resource lock, and word reads through the SRCTL pair.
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
