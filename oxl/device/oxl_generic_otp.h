// The generic OTP operations the gigabit module installs in its OTP slots.
// They reach the hardware only through the public OTP operations
// (oxl_otp.h) and work in 4-byte access units, least significant byte
// first, with one lock bit per lock group of the record's OtpInfo. Failures
// are written to the debug log with their text (mask 0x40000).
#pragma once

#include "oxl/device/oxl_adapter.h"

// Access-unit size in bytes times the number of units: 0; 1 for NULL; the
// availability query's failure; "Feature not enabled in HW" without OTP.
OXL_STATUS _OxlGetOtpSize(OXL_ADAPTER_HANDLE handle, UINT32* size);
// The whole OTP into buffer (*bytesDone its capacity in, the bytes read out)
// and, when lockBits is given, one lock bit per group (*lockCount its
// capacity in, the bits read out). Stops at the first failure, which is
// returned. "Not enough space" when either array is too small; "Feature not
// enabled in HW" for access units other than 4 bytes or lock bits asked of
// an OTP without lock groups; 1 for NULL pointers.
OXL_STATUS _OxlReadOtp(OXL_ADAPTER_HANDLE handle, UINT8* buffer, UINT32* bytesDone, BOOLEAN* lockBits,
                       UINT32* lockCount);
// Writes the *bytesDone bytes the caller gave from offset 0 (a last partial
// unit keeps the OTP's other bytes) and, when lockBits is given, the lock
// bit of every group those bytes fill. Counts, statuses as for reading.
OXL_STATUS _OxlWriteOtp(OXL_ADAPTER_HANDLE handle, UINT8* data, UINT32* bytesDone, BOOLEAN* lockBits,
                        UINT32* lockCount);
// The size of the first run of unwritten (all-zero), unlocked access units
// below the reserved bytes: 0; "Feature not enabled in HW" (size 0) without
// OTP; the whole-OTP read's failure (size 0); "Resource allocation failed".
OXL_STATUS _OxlGetAvailableOtpSize(OXL_ADAPTER_HANDLE handle, UINT32* available);
// The module's firmware load: "Adapter handle is invalid"; 1 for a NULL
// image; else the slot's status, logged.
OXL_STATUS _OxlLoadFirmware(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size);
