// The flash-less family's one-time-programmable memory (the iNVM: 64 dwords,
// one lock bit per 8 bytes) under the library's generic OTP operations:
// geometry, dword and lock-bit programming with verify and retry, the
// protection bit, the shadow RAM filled from an OTP image, and the image's
// version as text. Offsets are byte offsets.
//
// Statuses: 0; 1 (an image of more than 2048 words, a NULL text); "Timeout
// Error" (a shadow-RAM word not taken); "OTP access failed." (the programmer
// never ready, or a value still not read back after ten rounds); "Failed to
// read EEPROM or EEPROM image." (no version in the iNVM); a register read's
// own status.
#pragma once

#include "oxl/device/oxl_adapter.h"

// The longest version text ("1515.255-255") and its terminator.
inline constexpr UINT32 GXM_OTP_VERSION_TEXT_SIZE = 13;

OXL_STATUS _OxlQebfInitializeOtp(OXL_ADAPTER_HANDLE adapter);
// Always TRUE: 0.
OXL_STATUS _OxlQebfIsOtpAvailable(OXL_ADAPTER_HANDLE handle, BOOLEAN* available);
OXL_STATUS _OxlQebfReadOtp32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32* value);
// Programs between the unlock value and the closing 0 of the control
// register, on every path; no lock or protection check first.
OXL_STATUS _OxlQebfWriteOtp32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 value);
OXL_STATUS _OxlQebfGetOtpLockBit(OXL_ADAPTER_HANDLE handle, UINT32 offset, BOOLEAN* lockBit);
OXL_STATUS _OxlQebfSetOtpLockBit(OXL_ADAPTER_HANDLE handle, UINT32 offset, BOOLEAN lockBit);
OXL_STATUS _OxlQebfGetOtpProtectionStatus(OXL_ADAPTER_HANDLE handle, BOOLEAN* enabled);
// The control register read until (value & mask) == pattern, `step` us
// apart, at most ceil(timeout / step) reads; a zero timeout fails at once.
OXL_STATUS _OxlQebfPoolOnOtpWriteState(OXL_ADAPTER_HANDLE handle, UINT32 mask, UINT32 pattern, UINT32 timeoutUs,
                                       UINT32 stepUs);
OXL_STATUS _OxlQebfWriteShadowRam16(OXL_ADAPTER_HANDLE handle, UINT32 word, UINT16 value);
// Clears all 2048 shadow-RAM words, then writes the image's bytes / 2 words.
OXL_STATUS _OxlQebfWriteOtpToShadowRam(OXL_ADAPTER_HANDLE handle, UINT8* data, UINT32 bytes);
// At most GXM_OTP_VERSION_TEXT_SIZE bytes written.
OXL_STATUS _OxlGxmGetOtpVersion(OXL_ADAPTER_HANDLE handle, CHAR* text);
