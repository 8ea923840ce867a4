// The adapter's one-time-programmable memory through the public operations:
// bounds, sizes and the rule that OTP bits and lock bits only go from 0 to 1.
// Offsets are byte offsets. Each operation writes its entry line (mask
// 0x10000) and, on any result but 0, the status and its text (mask 0x40000).
//
// Common answers: 1 for an invalid handle or a NULL pointer; "Feature not
// enabled in HW" when the adapter has no OTP; a module's failure unchanged.
#pragma once

#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_device_types.h"

// The last bytes of an OTP are kept for the hardware: no write reaches them,
// and they are never counted as writable.
inline constexpr UINT32 OXL_OTP_RESERVED_BYTES = 16;
// The bytes of an OTP of `size` bytes that writes may use.
constexpr UINT32 OxlOtpUsableSize(UINT32 size) { return size > OXL_OTP_RESERVED_BYTES ? size - OXL_OTP_RESERVED_BYTES : 0; }

// The number of lock bits of the OTP the record describes: 0 with *count; "Feature
// not enabled in HW" when its lock groups are of no access unit.
OXL_STATUS _OxlOtpLockBitCount(const OXL_OTP_INFORMATION& info, UINT32* count);

// The module's OTP set-up, which fills the record's OtpInfo.
OXL_STATUS OxlInitializeOtp(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlIsOtpAvailable(OXL_ADAPTER_HANDLE handle, BOOLEAN* available);
// In bytes.
OXL_STATUS OxlGetOtpSize(OXL_ADAPTER_HANDLE handle, UINT32* size);
// The size of the first run of writable OTP.
OXL_STATUS OxlGetAvailableOtpSize(OXL_ADAPTER_HANDLE handle, UINT32* size);
OXL_STATUS OxlGetOtpProtectionStatus(OXL_ADAPTER_HANDLE handle, BOOLEAN* isProtected);
// The record's OtpInfo when OTP is available: 0; otherwise the availability
// query's status (0 when it answered "not available"), nothing copied.
OXL_STATUS OxlGetOtpInfoStructure(OXL_ADAPTER_HANDLE handle, OXL_OTP_INFORMATION* info);
// The whole OTP into data (*size its capacity, then the bytes read) with a
// lock bit per lock group when lockBits is given (*lockCount its capacity):
// 1 when exactly one of lockBits and lockCount is NULL; "Not enough space"
// when either array is too small; "Feature not enabled in HW" when lock bits
// are asked of an OTP without lock groups; the OTP size's failure.
OXL_STATUS OxlReadOtp(OXL_ADAPTER_HANDLE handle, UINT8* data, UINT32* size, BOOLEAN* lockBits, UINT32* lockCount);
// *size bytes from offset 0 (and the lock bits, as for reading); "Not enough
// space" when they run into the reserved bytes. Then the module's shadow-RAM
// update when it has one, whose status is the answer.
OXL_STATUS OxlWriteOtp(OXL_ADAPTER_HANDLE handle, UINT8* data, UINT32* size, BOOLEAN* lockBits, UINT32* lockCount);
// One dword: 1 for an offset that is not a multiple of 4 or not below the
// OTP size.
OXL_STATUS OxlReadOtp32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32* value);
// 0 without the module when the dword already holds the value; "OTP can't be
// updated" when the value would clear a programmed bit; the current dword's
// read failure.
OXL_STATUS OxlWriteOtp32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 value);
// The lock bit covering the offset: 1 for an offset not below the OTP size.
OXL_STATUS OxlGetOtpLockBit(OXL_ADAPTER_HANDLE handle, UINT32 offset, BOOLEAN* locked);
// Sets the lock bit when it is clear and `lock` is TRUE; 0 when nothing is to
// change; "OTP can't be updated" for clearing a set lock bit.
OXL_STATUS OxlSetOtpLockBit(OXL_ADAPTER_HANDLE handle, UINT32 offset, BOOLEAN lock);
