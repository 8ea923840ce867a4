/*
 * Reads, burns and measures a device's one-time-programmable memory through the public 32-bit OTP
 * calls, and hands a firmware image to the module's slot. Reading and writing share one
 * preparation: the arguments are checked, the caller's capacities are taken and cleared, and size
 * and lock layout are planned before the first unit is moved. Both loops then go byte by byte,
 * calling the hardware at unit and lock-group boundaries. The free-space query works on a full
 * copy obtained through the read operation.
 */
#include "oxl/device/oxl_generic_otp.h"

#include <algorithm>

#include "oxl/device/oxl_block.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_otp.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"

namespace {

// The loops take their byte lanes from this constant, which holds because planWalk refuses a
// non-empty OTP with another unit size.
constexpr UINT32 kAccessUnit = 4;

OXL_STATUS logFailure(OXL_STATUS status) {
  if (status != OXL_SUCCESS) OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "%08x - %s\n", status, OxlStatusText(status));
  return status;
}

// What a whole-OTP walk needs: the size, the lock-group size and the number
// of lock bits (both 0 when no lock bits are wanted).
struct Walk {
  UINT32 size = 0;
  // With both at 0 the loops skip the lock bits; they test the group for 0 before they use it as a
  // divisor.
  UINT32 group = 0;
  UINT32 locks = 0;
  UINT32 given = 0;  // the bytes the caller's array holds
};

// The walk of a whole-OTP transfer, checked against the caller's arrays.
OXL_STATUS planWalk(OXL_ADAPTER_HANDLE handle, UINT32 bytes, const BOOLEAN* lockBits, UINT32 lockRoom, bool mustHoldAll,
                    Walk* walk) {
  OXL_STATUS status = OxlGetOtpSize(handle, &walk->size);
  if (status != OXL_SUCCESS) return status;
  const OXL_OTP_INFORMATION& info = handle->OtpInfo;
  if (walk->size > 0 && info.AccessUnitSizeInBytes != kAccessUnit) return OxlCode(OXL_CODE_FEATURE_NOT_ENABLED);
  if (lockBits != nullptr) {
    status = _OxlOtpLockBitCount(info, &walk->locks);
    if (status != OXL_SUCCESS) return status;
    // The bytes one lock bit covers: 16 units per bit give 4 * 16 = 64.
    walk->group = kAccessUnit * info.AccessUnitsPerLockBit;
    // The room is tested against all lock bits of the OTP, even for a write that reaches only some
    // of the groups.
    if (walk->locks > lockRoom) return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  }
  // Reading needs room for the whole OTP. Writing passes false and shortens its walk to the
  // caller's bytes instead.
  if (mustHoldAll && bytes < walk->size) return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  return OXL_SUCCESS;
}

// Takes the caller's capacities, clears the counts it will fill, plans the walk.
OXL_STATUS startWalk(OXL_ADAPTER_HANDLE handle, UINT32* bytes, const BOOLEAN* lockBits, UINT32* lockCount,
                     bool mustHoldAll, Walk* walk) {
  // The capacities are saved before the same variables are cleared, so a refusal by planWalk
  // leaves counts of 0 behind.
  walk->given = *bytes;
  const UINT32 lockRoom = lockCount != nullptr ? *lockCount : 0;
  *bytes = 0;
  if (lockCount != nullptr) *lockCount = 0;
  return planWalk(handle, walk->given, lockBits, lockRoom, mustHoldAll, walk);
}

// The lock array and its count come together or not at all; one without the other is refused.
bool validArguments(OXL_ADAPTER_HANDLE handle, const UINT8* data, const UINT32* bytes, const BOOLEAN* lockBits,
                    const UINT32* lockCount) {
  return handle != nullptr && data != nullptr && bytes != nullptr && (lockBits == nullptr) == (lockCount == nullptr);
}

}  // namespace

// *size is written only on success, so the caller's value survives a failure.
OXL_STATUS _OxlGetOtpSize(OXL_ADAPTER_HANDLE handle, UINT32* size) {
  OxlMaskedDebugPrint(OXL_DEBUG_ENTRY, "Enter _OxlGetOtpSize funtion\n");
  if (handle == nullptr || size == nullptr) return OXL_BAD_PARAMETER;
  BOOLEAN available = FALSE;
  OXL_STATUS status = OxlIsOtpAvailable(handle, &available);
  if (status != OXL_SUCCESS) return status;
  if (!available) return OxlCode(OXL_CODE_FEATURE_NOT_ENABLED);
  *size = static_cast<UINT32>(handle->OtpInfo.AccessUnitSizeInBytes) * handle->OtpInfo.SizeInAccessUnits;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlReadOtp(OXL_ADAPTER_HANDLE handle, UINT8* buffer, UINT32* bytesDone, BOOLEAN* lockBits,
                       UINT32* lockCount) {
  OxlMaskedDebugPrint(OXL_DEBUG_ENTRY, "Enter _OxlReadOtp funtion\n");
  if (!validArguments(handle, buffer, bytesDone, lockBits, lockCount)) return OXL_BAD_PARAMETER;
  Walk walk;
  OXL_STATUS status = startWalk(handle, bytesDone, lockBits, lockCount, true, &walk);
  // Holds the last word read while the next four passes take their bytes from it.
  UINT32 unit = 0;
  UINT32 done = 0;
  UINT32 locks = 0;
  for (UINT32 i = 0; status == OXL_SUCCESS && i < walk.size; ++i) {
    if (i % kAccessUnit == 0) status = OxlReadOtp32(handle, i, &unit);
    // A group's lock bit is read at its first byte, at 0, 64, 128 for groups of 64. The count test
    // keeps a last, incomplete group from running past the array.
    if (status == OXL_SUCCESS && walk.group != 0 && i % walk.group == 0 && locks < walk.locks)
      status = OxlGetOtpLockBit(handle, i, &lockBits[locks++]);
    if (status != OXL_SUCCESS) break;
    // For the word 0x44332211 read at offset 4, i = 5 is lane 1 and stores 0x22.
    buffer[i] = static_cast<UINT8>(unit >> (8 * (i % kAccessUnit)));
    done = i + 1;
  }
  *bytesDone = done;
  if (lockCount != nullptr) *lockCount = locks;
  return logFailure(status);
}

OXL_STATUS _OxlWriteOtp(OXL_ADAPTER_HANDLE handle, UINT8* data, UINT32* bytesDone, BOOLEAN* lockBits,
                        UINT32* lockCount) {
  OxlMaskedDebugPrint(OXL_DEBUG_ENTRY, "Enter _OxlWriteOtp funtion\n");
  if (!validArguments(handle, data, bytesDone, lockBits, lockCount)) return OXL_BAD_PARAMETER;
  Walk walk;
  OXL_STATUS status = startWalk(handle, bytesDone, lockBits, lockCount, false, &walk);
  // OTP bits are burnt for good: only the bytes the caller gave are written.
  const UINT32 length = std::min(walk.given, walk.size);
  UINT32 pending = 0;
  UINT32 done = 0;
  UINT32 locks = 0;
  for (UINT32 i = 0; status == OXL_SUCCESS && i < length; ++i) {
    const UINT32 lane = i % kAccessUnit;
    pending |= static_cast<UINT32>(data[i]) << (8 * lane);
    // The second test closes a unit the data does not fill: 6 bytes cause writes at i = 3 and at i
    // = 5.
    const bool unitEnds = lane == kAccessUnit - 1 || i == length - 1;
    if (unitEnds) {
      const UINT32 start = i - lane;
      if (lane != kAccessUnit - 1) {
        // A partial last unit keeps the bytes the caller did not give.
        UINT32 current = 0;
        status = OxlReadOtp32(handle, start, &current);
        // After lane 1 the mask is 0xFFFF0000, so the upper two bytes come from the OTP. Lane 3
        // never gets here, which keeps the shift at 24 or less.
        pending |= current & (0xFFFFFFFFu << (8 * (lane + 1)));
      }
      if (status == OXL_SUCCESS) status = OxlWriteOtp32(handle, start, pending);
      // The next unit's bytes are ORed in, so nothing of this one may remain.
      pending = 0;
    }
    // The lock bit follows the write of the group's last unit, so the data is in place before it
    // is locked. With groups of 64, 100 bytes reach only i = 63 and set one bit; the group begun
    // at 64 is left alone.
    if (status == OXL_SUCCESS && walk.group != 0 && i % walk.group == walk.group - 1 && locks < walk.locks) {
      status = OxlSetOtpLockBit(handle, i, lockBits[locks]);
      ++locks;
    }
    if (status != OXL_SUCCESS) break;
    done = i + 1;
  }
  *bytesDone = done;
  if (lockCount != nullptr) *lockCount = locks;
  return logFailure(status);
}

OXL_STATUS _OxlGetAvailableOtpSize(OXL_ADAPTER_HANDLE handle, UINT32* available) {
  OxlMaskedDebugPrint(OXL_DEBUG_ENTRY, "_Enter OxlGetAvailableOtpSize funtion\n");
  if (handle == nullptr || available == nullptr) return OXL_BAD_PARAMETER;
  *available = 0;
  UINT32 size = 0;
  if (OxlGetOtpSize(handle, &size) != OXL_SUCCESS || size == 0)
    return logFailure(OxlCode(OXL_CODE_FEATURE_NOT_ENABLED));
  const OXL_OTP_INFORMATION& info = handle->OtpInfo;
  UINT32 lockBitCount = 0;
  // A lock layout that cannot be counted is treated like an OTP without locks, and the query goes
  // on.
  const bool hasLocks = _OxlOtpLockBitCount(info, &lockBitCount) == OXL_SUCCESS && lockBitCount > 0;
  OxlBlock<UINT8> bytes(size);
  OxlBlock<BOOLEAN> locks(hasLocks ? lockBitCount : 0);
  if (bytes.data() == nullptr || (hasLocks && locks.data() == nullptr)) return logFailure(OxlCode(OXL_CODE_NO_MEMORY));
  UINT32 read = size;
  UINT32 lockCount = lockBitCount;
  OXL_STATUS status =
      OxlReadOtp(handle, bytes.data(), &read, hasLocks ? locks.data() : nullptr, hasLocks ? &lockCount : nullptr);
  if (status != OXL_SUCCESS) return logFailure(status);

  const UINT32 unit = info.AccessUnitSizeInBytes;
  const UINT32 group = hasLocks ? unit * info.AccessUnitsPerLockBit : 0;
  const UINT32 limit = OxlOtpUsableSize(size);
  auto locked = [&](UINT32 at) { return group != 0 && at / group < lockCount && locks[at / group]; };
  auto blank = [&](UINT32 at) {
    for (UINT32 b = at; b < at + unit && b < limit; ++b)
      if (bytes[b] != 0) return false;
    return true;
  };
  UINT32 at = 0;
  while (at < limit) {
    if (locked(at)) {
      // Skips to the start of the next group: from 64 with groups of 64 to 128.
      at = (at / group + 1) * group;
    } else if (!blank(at)) {
      at += unit;
    } else {
      break;
    }
  }
  // Extends the run unit by unit from its start. A group jump or the last unit can pass the limit,
  // so both ends are clamped before they are subtracted; with no free unit the result is 0.
  UINT32 end = at;
  while (end < limit && !locked(end) && blank(end)) end += unit;
  *available = std::min(end, limit) - std::min(at, limit);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlLoadFirmware(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size) {
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  if (image == nullptr) return OXL_BAD_PARAMETER;
  OXL_STATUS status = OxlCallSlot<&OXL_NDI_FUNCTION_TABLE::OxlFuncLoadFirmware>(handle, image, size);
  if (status != OXL_SUCCESS)
    OxlMaskedDebugPrint(OXL_DEBUG_ERROR | OXL_DEBUG_ENTRY, "Firmware load failed with status code %d: %s",
                        static_cast<int>(status), OxlStatusText(status));
  else
    OxlMaskedDebugPrint(OXL_DEBUG_ENTRY, "Firmware loaded successfully.");
  return status;
}
