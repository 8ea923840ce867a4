/*
 * Puts argument, availability and bounds checks in front of the module's OTP slots. Each public
 * operation runs its body inside one logging wrapper and, once the checks pass, ends in a slot
 * call or, for the information query, in a copy of the adapter's record. Operations build on one
 * another: a dword write first reads the dword, which in turn asks for availability and size.
 * Dword and lock-bit writes compare with the current state, so that a set bit is not asked to
 * become 0. Lock-bit counts come from the handle's OtpInfo, so the OTP set-up has to run before
 * whole-OTP calls that pass lock bits.
 */
#include "oxl/device/oxl_otp.h"

#include "oxl/device/oxl_forward.h"
#include "oxl/os/oxl_debug.h"

namespace {

using T = OXL_NDI_FUNCTION_TABLE;

// An operation between its entry line and, on failure, its status line.
template <typename Body>
OXL_STATUS logged(const char* entry, Body body) {
  OxlMaskedDebugPrint(OXL_DEBUG_ENTRY, "%s", entry);
  OXL_STATUS status = body();
  // Operations nest, so one failure is printed at each level, innermost first: a size query
  // failing inside OxlReadOtp leaves two status lines.
  if (status != OXL_SUCCESS) OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "%08x - %s\n", status, OxlStatusText(status));
  return status;
}

// 0 when the adapter has OTP; the query's failure, or "Feature not enabled in
// HW" when it has none.
OXL_STATUS requireOtp(OXL_ADAPTER_HANDLE handle) {
  // Starts FALSE, so a query that succeeds without writing the flag counts as no OTP.
  BOOLEAN available = FALSE;
  OXL_STATUS status = OxlIsOtpAvailable(handle, &available);
  if (status != OXL_SUCCESS) return status;
  return available ? OXL_SUCCESS : OxlCode(OXL_CODE_FEATURE_NOT_ENABLED);
}

// The checks reading and writing the whole OTP share, given the bytes the
// data may hold.
OXL_STATUS checkWholeOtp(OXL_ADAPTER_HANDLE handle, const UINT8* data, const UINT32* size, const BOOLEAN* lockBits,
                         const UINT32* lockCount, UINT32 (*room)(UINT32), bool dataMustHoldAll) {
  // The handle is tested first because OtpInfo is read through it further down.
  if (!OXL_IS_HANDLE_VALID(handle) || data == nullptr || size == nullptr) return OXL_BAD_PARAMETER;
  if ((lockBits == nullptr) != (lockCount == nullptr)) return OXL_BAD_PARAMETER;
  UINT32 otpSize = 0;
  OXL_STATUS status = OxlGetOtpSize(handle, &otpSize);
  if (status != OXL_SUCCESS) return status;
  // The group count is taken from the record, not from the module. Capacity may exceed it: 32
  // groups fit a *lockCount of 32 or 40, while 31 is refused before the module writes anything.
  if (lockCount != nullptr) {
    UINT32 groups = 0;
    status = _OxlOtpLockBitCount(handle->OtpInfo, &groups);
    if (status != OXL_SUCCESS) return status;
    if (groups > *lockCount) return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  }
  // Reading and writing test opposite directions. For an OTP of 1024 bytes, a read passes
  // wholeSize and needs *size of at least 1024, while a write passes OxlOtpUsableSize and allows
  // at most 1024 - 16 = 1008.
  UINT32 limit = room(otpSize);
  bool fits = dataMustHoldAll ? *size >= limit : *size <= limit;
  return fits ? OXL_SUCCESS : OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
}

// Gives reading the same function shape as OxlOtpUsableSize, with nothing held back.
UINT32 wholeSize(UINT32 size) { return size; }

}  // namespace

OXL_STATUS _OxlOtpLockBitCount(const OXL_OTP_INFORMATION& info, UINT32* count) {
  if (count == nullptr) return OXL_BAD_PARAMETER;
  // Also keeps the division below from dividing by zero. With 1024 access units and 32 per lock
  // bit the count is 32.
  if (info.AccessUnitsPerLockBit == 0) return OxlCode(OXL_CODE_FEATURE_NOT_ENABLED);
  *count = info.SizeInAccessUnits / info.AccessUnitsPerLockBit;
  return OXL_SUCCESS;
}

OXL_STATUS OxlInitializeOtp(OXL_ADAPTER_HANDLE handle) {
  return logged("Enter OxlDetectOtp function\n", [&] {
    if (!OXL_IS_HANDLE_VALID(handle)) return OXL_BAD_PARAMETER;
    return OxlCallSlot<&T::OxlFuncInitializeOtp>(handle);
  });
}

OXL_STATUS OxlIsOtpAvailable(OXL_ADAPTER_HANDLE handle, BOOLEAN* available) {
  return logged("Enter OxlIsOtpAvailable function\n", [&] {
    if (!OXL_IS_HANDLE_VALID(handle) || available == nullptr) return OXL_BAD_PARAMETER;
    return OxlCallSlot<&T::OxlFuncIsOtpAvailable>(handle, available);
  });
}

OXL_STATUS OxlGetOtpSize(OXL_ADAPTER_HANDLE handle, UINT32* size) {
  return logged("Enter OxlGetOtpSize function\n", [&] {
    if (!OXL_IS_HANDLE_VALID(handle) || size == nullptr) return OXL_BAD_PARAMETER;
    return OxlCallSlot<&T::OxlFuncGetOtpSize>(handle, size);
  });
}

OXL_STATUS OxlGetAvailableOtpSize(OXL_ADAPTER_HANDLE handle, UINT32* size) {
  return logged("Enter OxlGetAvailableOtpSize function\n", [&] {
    if (!OXL_IS_HANDLE_VALID(handle) || size == nullptr) return OXL_BAD_PARAMETER;
    // No OTP, or none the query could confirm.
    if (requireOtp(handle) != OXL_SUCCESS) return OxlCode(OXL_CODE_FEATURE_NOT_ENABLED);
    // Unlike the protection query, which passes a failed availability query on unchanged, this
    // operation has already turned it into "Feature not enabled in HW"; only the slot's own
    // failures come through as they are.
    return OxlCallSlot<&T::OxlFuncGetAvailableOtpSize>(handle, size);
  });
}

OXL_STATUS OxlGetOtpProtectionStatus(OXL_ADAPTER_HANDLE handle, BOOLEAN* isProtected) {
  return logged("Enter OxlGetOtpProtectionStatus function\n", [&] {
    if (!OXL_IS_HANDLE_VALID(handle) || isProtected == nullptr) return OXL_BAD_PARAMETER;
    OXL_STATUS status = requireOtp(handle);
    if (status != OXL_SUCCESS) return status;
    return OxlCallSlot<&T::OxlFuncGetOtpProtectionStatus>(handle, isProtected);
  });
}

OXL_STATUS OxlGetOtpInfoStructure(OXL_ADAPTER_HANDLE handle, OXL_OTP_INFORMATION* info) {
  return logged("Enter OxlGetOtpInfoStructure function\n", [&] {
    if (!OXL_IS_HANDLE_VALID(handle) || info == nullptr) return OXL_BAD_PARAMETER;
    // Has to start FALSE: a failed query that leaves the flag alone must end in the early return,
    // not in a copy of the record.
    BOOLEAN available = FALSE;
    OXL_STATUS status = OxlIsOtpAvailable(handle, &available);
    if (!available) return status;
    *info = handle->OtpInfo;
    return OXL_SUCCESS;
  });
}

OXL_STATUS OxlReadOtp(OXL_ADAPTER_HANDLE handle, UINT8* data, UINT32* size, BOOLEAN* lockBits, UINT32* lockCount) {
  return logged("Enter OxlReadOtp function\n", [&] {
    OXL_STATUS status = checkWholeOtp(handle, data, size, lockBits, lockCount, wholeSize, true);
    if (status != OXL_SUCCESS) return status;
    return OxlCallSlot<&T::OxlFuncReadOtp>(handle, data, size, lockBits, lockCount);
  });
}

OXL_STATUS OxlWriteOtp(OXL_ADAPTER_HANDLE handle, UINT8* data, UINT32* size, BOOLEAN* lockBits, UINT32* lockCount) {
  return logged("Enter OxlWriteOtp function\n", [&] {
    OXL_STATUS status = checkWholeOtp(handle, data, size, lockBits, lockCount, OxlOtpUsableSize, false);
    if (status != OXL_SUCCESS) return status;
    // The slot gets the caller's size pointer, so the shadow-RAM update below uses whatever *size
    // holds after this call.
    status = OxlCallSlot<&T::OxlFuncWriteOtp>(handle, data, size, lockBits, lockCount);
    // The shadow-RAM slot is optional. It is tested here directly because a missing one must leave
    // the finished write a success rather than answer "Not Implemented".
    if (status != OXL_SUCCESS || handle->NdiFunctions.OxlFuncWriteOtpToShadowRam == nullptr) return status;
    return handle->NdiFunctions.OxlFuncWriteOtpToShadowRam(handle, data, *size);
  });
}

OXL_STATUS OxlReadOtp32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32* value) {
  return logged("Enter OxlReadOtp32 function\n", [&] {
    // Checks alignment before any query; the upper bound has to wait until the size is known. With
    // an aligned offset, offset < otpSize is enough for a dword when the size is a multiple of 4.
    if (!OXL_IS_HANDLE_VALID(handle) || value == nullptr || offset % 4 != 0) return OXL_BAD_PARAMETER;
    OXL_STATUS status = requireOtp(handle);
    if (status != OXL_SUCCESS) return status;
    UINT32 otpSize = 0;
    status = OxlGetOtpSize(handle, &otpSize);
    if (status != OXL_SUCCESS) return status;
    if (offset >= otpSize) return OXL_BAD_PARAMETER;
    return OxlCallSlot<&T::OxlFuncReadOtp32>(handle, offset, value);
  });
}

OXL_STATUS OxlWriteOtp32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 value) {
  return logged("Enter OxlWriteOtp32 function\n", [&] {
    if (!OXL_IS_HANDLE_VALID(handle) || offset % 4 != 0) return OXL_BAD_PARAMETER;
    OXL_STATUS status = requireOtp(handle);
    if (status != OXL_SUCCESS) return status;
    UINT32 current = 0;
    // This read also supplies the upper bound check, so an offset past the end fails here and
    // never reaches the write slot.
    status = OxlReadOtp32(handle, offset, &current);
    if (status != OXL_SUCCESS) return status;
    // Spares the module a write that would change nothing.
    if (current == value) return OXL_SUCCESS;
    // A programmed bit stays programmed.
    if ((current & ~value) != 0) return OxlCode(OXL_CODE_OTP_CANT_BE_UPDATED);
    // Only additions get here. Current 0x0F to 0xFF passes, since 0x0F & ~0xFF is 0; 0x0F to 0x0E
    // leaves 0x01 and was refused above.
    return OxlCallSlot<&T::OxlFuncWriteOtp32>(handle, offset, value);
  });
}

OXL_STATUS OxlGetOtpLockBit(OXL_ADAPTER_HANDLE handle, UINT32 offset, BOOLEAN* locked) {
  return logged("Enter OxlGetOtpLockBit function\n", [&] {
    if (!OXL_IS_HANDLE_VALID(handle) || locked == nullptr) return OXL_BAD_PARAMETER;
    UINT32 otpSize = 0;
    // The size query stands in for an availability check: an adapter whose size query fails stops
    // here with that status.
    OXL_STATUS status = OxlGetOtpSize(handle, &otpSize);
    if (status != OXL_SUCCESS) return status;
    if (offset >= otpSize) return OXL_BAD_PARAMETER;
    return OxlCallSlot<&T::OxlFuncGetOtpLockBit>(handle, offset, locked);
  });
}

OXL_STATUS OxlSetOtpLockBit(OXL_ADAPTER_HANDLE handle, UINT32 offset, BOOLEAN lock) {
  return logged("Enter OxlSetOtpLockBit function\n", [&] {
    if (!OXL_IS_HANDLE_VALID(handle)) return OXL_BAD_PARAMETER;
    // Starts TRUE as the cautious value: if the query left it alone, a request to lock would
    // return 0 and one to unlock would be refused, so nothing would be programmed.
    BOOLEAN current = TRUE;
    OXL_STATUS status = OxlGetOtpLockBit(handle, offset, &current);
    if (status != OXL_SUCCESS) return status;
    if (current == lock) return OXL_SUCCESS;
    // A lock bit cannot be cleared.
    if (current && !lock) return OxlCode(OXL_CODE_OTP_CANT_BE_UPDATED);
    // Past the two tests above, the module is called only for a clear bit and a `lock` of exactly
    // TRUE; another non-zero value returns 0 with nothing set.
    if (current || lock != TRUE) return OXL_SUCCESS;
    return OxlCallSlot<&T::OxlFuncSetOtpLockBit>(handle, offset, TRUE);
  });
}
