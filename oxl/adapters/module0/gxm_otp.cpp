/*
 * Programs and reads back one-time-programmable dwords and lock bits, and fills the shadow RAM
 * from an image. Both programming functions hand their own read-back, write and report steps to
 * one shared template, which owns the unlock, the retries and the closing of the control register.
 * The geometry that _OxlQebfInitializeOtp stores in OtpInfo must be in place first: the lock index
 * divides by it, and the write timeouts are multiplied from it. The shadow-RAM writes use their
 * own start and done bits and need neither the geometry nor the unlock.
 */
#include "oxl/adapters/module0/gxm_otp.h"

#include <cstdio>

#include "oxl/adapters/module0/gxm_hwlog.h"
#include "oxl/adapters/module0/gxm_i.h"
#include "oxl/adapters/module0/gxn/gxn_device_ids.h"
#include "oxl/adapters/module0/gxn/gxn_nvm.h"
#include "oxl/adapters/module0/gxn/gxn_qebf.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_otp.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

namespace {

constexpr UINT32 kDebugOtp = 0x00040000;
constexpr UINT32 kDebugLayer = 64;

constexpr OXL_REGISTER kOtpProtection = 0x12114;
// Data registers are addressed by byte offset rounded down to a dword, lock registers by lock
// index times 4.
constexpr OXL_REGISTER kOtpData = 0x12120;
constexpr OXL_REGISTER kOtpLocks = 0x12220;
constexpr OXL_REGISTER kOtpControl = 0x12324;
constexpr UINT32 kProtectionEnabled = 1u << 0;
constexpr UINT32 kLockBit = 1u << 0;
// Ready for the next write: bit 0 set, bit 2 clear.
constexpr UINT32 kReadyMask = 0x5;
// Under the mask 0x5 a control value of 0x1 or 0x3 counts as ready, while 0x0, 0x4 and 0x5 do not.
constexpr UINT32 kReadyPattern = 0x1;
constexpr UINT32 kReadyStepUs = 5;
constexpr UINT32 kWriteRounds = 10;

constexpr UINT32 kSrwrStart = 1u << 0;
constexpr UINT32 kSrwrDone = 1u << 1;
// 100 polls with 5 us after each give one word about 500 us.
constexpr UINT32 kShadowRamPolls = 100;
constexpr UINT32 kShadowRamPollUs = 5;
constexpr UINT32 kShadowRamWords = 2048;

// With 2 units of 4 bytes per lock bit, the byte offset 0x14 (20) gives 20 / 8 = lock index 2.
// Both geometry fields must be non-zero, and the offset is not range-checked here.
UINT32 lockIndexOf(OXL_ADAPTER_HANDLE handle, UINT32 offset) {
  const OXL_OTP_INFORMATION& otp = handle->OtpInfo;
  return offset / (static_cast<UINT32>(otp.AccessUnitsPerLockBit) * otp.AccessUnitSizeInBytes);
}

OXL_STATUS waitReady(OXL_ADAPTER_HANDLE handle, UINT32 timeoutUs) {
  return _OxlQebfPoolOnOtpWriteState(handle, kReadyMask, kReadyPattern, timeoutUs, kReadyStepUs);
}

// One programming of the OTP: verify, wait, write, wait, up to ten rounds,
// between the unlock value and the closing 0 on every path. `matches` reads
// the current contents back, `write` programs them; the first wait allows
// `firstTimeout`, the later ones `timeout`.
template <typename Matches, typename Write, typename Report>
OXL_STATUS program(OXL_ADAPTER_HANDLE handle, UINT32 firstTimeout, UINT32 timeout, Matches matches, Write write,
                   Report report) {
  OxlWriteMacRegister32(handle, kOtpControl, GXN_OTP_UNLOCK_VALUE);
  UINT32 wait = firstTimeout;
  for (UINT32 round = 0; round < kWriteRounds; ++round) {
    // A value already in place ends here without a write. After a write, the next round's check is
    // what confirms it.
    if (matches()) {
      OxlWriteMacRegister32(handle, kOtpControl, 0);
      return OXL_SUCCESS;
    }
    // A programmer that is not ready ends the whole attempt, with nothing written in this round.
    const OXL_STATUS status = waitReady(handle, wait);
    if (status != OXL_SUCCESS) {
      OxlWriteMacRegister32(handle, kOtpControl, 0);
      report(status);
      return status;
    }
    write();
    wait = timeout;
    // The status can be dropped: the next round reads the contents back, and if they still differ
    // it waits again and reports a timeout there.
    waitReady(handle, wait);
  }
  OxlWriteMacRegister32(handle, kOtpControl, 0);
  const OXL_STATUS status = OxlCode(OXL_CODE_OTP_ACCESS_FAILED);
  report(status);
  return status;
}

}  // namespace

// 64 units of 4 bytes make 256 bytes, and 2 units per lock bit make 32 lock bits. The time is per
// bit; the writers scale it up to their own timeouts.
OXL_STATUS _OxlQebfInitializeOtp(OXL_ADAPTER_HANDLE adapter) {
  OXL_OTP_INFORMATION& otp = adapter->OtpInfo;
  otp.AccessUnitSizeInBytes = 4;
  otp.SizeInAccessUnits = 64;
  otp.AccessUnitsPerLockBit = 2;
  otp.OneBitWriteTimeoutUs = 10;
  OxlMaskedDebugPrint(kDebugOtp,
                      "_OxlQebfInitializeOtp:\n\tAccessUnitSizeInBytes\t\t= %08X\n\tAccessUnitsPerLockBit\t\t=%08X\n"
                      "\tSizeInAccessUnits\t\t= %08X\n\tOneBitWriteTimeoutUs\t\t=%08X\n\n",
                      static_cast<unsigned>(otp.AccessUnitSizeInBytes), static_cast<unsigned>(otp.AccessUnitsPerLockBit),
                      static_cast<unsigned>(otp.SizeInAccessUnits), static_cast<unsigned>(otp.OneBitWriteTimeoutUs));
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQebfIsOtpAvailable(OXL_ADAPTER_HANDLE, BOOLEAN* available) {
  *available = TRUE;
  return OXL_SUCCESS;
}

// The offset is rounded down to its dword, so offset 6 reads register 0x12124.
OXL_STATUS _OxlQebfReadOtp32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32* value) {
  const OXL_STATUS status = OxlReadMacRegister32(handle, kOtpData + (offset & ~3u), value);
  OxlMaskedDebugPrint(kDebugOtp, "_OxlQebfReadOtp32:\n\tByteOffset\t\t= %08X\n\t*Buffer\t\t=%08X\n\n",
                      static_cast<unsigned>(offset), static_cast<unsigned>(*value));
  return status;
}

// Each lock bit has a 32-bit register of its own, of which bit 0 counts, so offsets 0 to 7 share
// one answer.
OXL_STATUS _OxlQebfGetOtpLockBit(OXL_ADAPTER_HANDLE handle, UINT32 offset, BOOLEAN* lockBit) {
  const UINT32 index = lockIndexOf(handle, offset);
  *lockBit = (_OxlReadMacReg(handle, kOtpLocks + 4 * index) & kLockBit) ? TRUE : FALSE;
  OxlMaskedDebugPrint(kDebugOtp, "_OxlQebfGetOtpLockBit:\n\tLockBitIndex\t\t= %08X\n\t*LockBit\t\t=%08X\n",
                      static_cast<unsigned>(index), static_cast<unsigned>(*lockBit));
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQebfGetOtpProtectionStatus(OXL_ADAPTER_HANDLE handle, BOOLEAN* enabled) {
  *enabled = (_OxlReadMacReg(handle, kOtpProtection) & kProtectionEnabled) ? TRUE : FALSE;
  OxlMaskedDebugPrint(kDebugOtp, "_OxlQebfGetOtpProtectionStatus:\n\tProtectingEnabled\t\t= %08X\n",
                      static_cast<unsigned>(*enabled));
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQebfPoolOnOtpWriteState(OXL_ADAPTER_HANDLE handle, UINT32 mask, UINT32 pattern, UINT32 timeoutUs,
                                       UINT32 stepUs) {
  if (timeoutUs == 0) return OxlCode(OXL_CODE_OTP_ACCESS_FAILED);
  // The total counts the delay about to be made, so a timeout of 12 with a step of 5 reads at 0, 5
  // and 10 us and gives up after the third delay. The step must be non-zero, since it alone moves
  // the total towards the timeout.
  for (UINT32 total = stepUs;; total += stepUs) {
    if ((_OxlReadMacReg(handle, kOtpControl) & mask) == pattern) return OXL_SUCCESS;
    OxlDelayMicroseconds(stepUs);
    if (total >= timeoutUs) break;
  }
  return OxlCode(OXL_CODE_OTP_ACCESS_FAILED);
}

// The default 10 us per bit gives 10 * 384 / 10 = 384 us for each wait.
OXL_STATUS _OxlQebfWriteOtp32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 value) {
  // 32 bits with a margin of one fifth.
  const UINT32 timeout = handle->OtpInfo.OneBitWriteTimeoutUs * 384 / 10;
  const OXL_REGISTER reg = kOtpData + (offset & ~3u);
  UINT32 current = 0;
  return program(
      handle, timeout, timeout,
      [&] {
        // The comparison decides, not the read's status. The last dword read stays in current,
        // which the report prints on failure.
        OxlReadOtp32(handle, offset, &current);
        return current == value;
      },
      [&] { OxlWriteMacRegister32(handle, reg, value); },
      [&](OXL_STATUS status) {
        OxlMaskedDebugPrint(kDebugOtp,
                            "_OxlQebfWriteOtp32:\t%s\n\tByteOffset\t\t= %08X\n\tBuffer\t\t=%08X\n\t\tReg32Value\t\t=%08X\n\n",
                            OxlStatusText(status), static_cast<unsigned>(offset), static_cast<unsigned>(value),
                            static_cast<unsigned>(current));
      });
}

OXL_STATUS _OxlQebfSetOtpLockBit(OXL_ADAPTER_HANDLE handle, UINT32 offset, BOOLEAN lockBit) {
  const UINT32 index = lockIndexOf(handle, offset);
  const OXL_REGISTER reg = kOtpLocks + 4 * index;
  // The default 10 us gives 12 us for one bit. The first wait takes 32 times that, 384 us, as long
  // as the wait for a whole dword; the waits after a lock write take the 12 us.
  const UINT32 oneBit = handle->OtpInfo.OneBitWriteTimeoutUs * 12 / 10;
  const UINT8 wanted = static_cast<UINT8>(lockBit);
  BOOLEAN current = FALSE;
  return program(
      handle, oneBit * 32, oneBit,
      [&] {
        OxlGetOtpLockBit(handle, offset, &current);
        return current == wanted;
      },
      [&] { OxlWriteMacRegister32(handle, reg, wanted); },
      [&](OXL_STATUS status) {
        OxlMaskedDebugPrint(kDebugOtp,
                            "_OxlQebfSetOtpLockBit:\t%s\n\tLockBitIndex\t\t= %08X\n\tLockBit\t\t=%08X\n\t\tReg32Value\t\t=%08X\n\n",
                            OxlStatusText(status), static_cast<unsigned>(index), static_cast<unsigned>(wanted),
                            static_cast<unsigned>(current));
      });
}

// The value goes in bits 16-31, the word index from bit 2 and the start flag in bit 0: word 3 with
// 0x1234 is written as 0x1234000D. A word index of 0x4000 or more would run into the value bits.
OXL_STATUS _OxlQebfWriteShadowRam16(OXL_ADAPTER_HANDLE handle, UINT32 word, UINT16 value) {
  OxlWriteMacRegister32(handle, GXN_SRWR, static_cast<UINT32>(value) << 16 | word << 2 | kSrwrStart);
  for (UINT32 i = 0; i < kShadowRamPolls; ++i) {
    if (_OxlReadMacReg(handle, GXN_SRWR) & kSrwrDone) return OXL_SUCCESS;
    OxlDelayMicroseconds(kShadowRamPollUs);
  }
  return OxlCode(OXL_CODE_TIMEOUT_ERROR);
}

OXL_STATUS _OxlQebfWriteOtpToShadowRam(OXL_ADAPTER_HANDLE handle, UINT8* data, UINT32 bytes) {
  const UINT32 words = bytes / 2;
  // Tested before the clearing, so an image that is too long leaves the shadow RAM as it was. An
  // odd last byte is dropped by the halving.
  if (words > kShadowRamWords) return OXL_BAD_PARAMETER;
  for (UINT32 w = 0; w < kShadowRamWords; ++w) {
    const OXL_STATUS status = _OxlQebfWriteShadowRam16(handle, w, 0);
    if (status != OXL_SUCCESS) return status;
  }
  OXL_STATUS status = OXL_SUCCESS;
  // Bytes are taken low first, so 0x34, 0x12 becomes the word 0x1234. The loop stops at the first
  // failing word; the words before it stay written, and those after the image stay zero from the
  // clearing.
  for (UINT32 i = 0; i < words && status == OXL_SUCCESS; ++i)
    status = _OxlQebfWriteShadowRam16(handle, i, static_cast<UINT16>(data[2 * i] | data[2 * i + 1] << 8));
  return status;
}

OXL_STATUS _OxlGxmGetOtpVersion(OXL_ADAPTER_HANDLE handle, CHAR* text) {
  if (!OXL_IS_HANDLE_VALID(handle) || text == nullptr) return OXL_BAD_PARAMETER;
  gxn_fw_version version{};
  int32_t result = GXN_SUCCESS;
  {
    // The log object lives in this block alone, so that it spans just the version read.
    GxmLogAdded log(kDebugOtp, kDebugLayer);
    result = gxn_read_invm_version(_OxlGxmHw(handle), &version);
  }
  // Any failure of the read becomes this one code, and the caller's text is left untouched. On
  // success the major number is printed as two nibbles: major 0x35, minor 1 and type 2 give
  // "35.1-2".
  if (result != GXN_SUCCESS) return OxlCode(OXL_CODE_EEPROM_READ_FAILED);
  // The caller's buffer has no size: never more than the longest form.
  std::snprintf(text, GXM_OTP_VERSION_TEXT_SIZE, "%d%d.%d-%d", version.invm_major >> 4, version.invm_major & 0xF,
                version.invm_minor, version.invm_img_type);
  return OXL_SUCCESS;
}
