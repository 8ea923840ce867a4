/*
 * Calculates, checks and rewrites the checksums kept inside an EEPROM image, and also detects the
 * EEPROM's size and copies images. Words pass through one pair of accessors that choose between
 * the caller's image and the device, so the same code serves both. Each evaluate function runs its
 * calculate counterpart first, then compares the result with the stored word or writes it back.
 * Size detection works on the device alone and changes the size held in the handle while it
 * probes.
 */
#include "oxl/device/oxl_eeprom_crc.h"

#include <algorithm>

#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_debug.h"

namespace {

constexpr UINT32 kMinimumManageabilityWords = 511;  // the sideband and ASF2 modules need more than 510
constexpr UINT32 kAsf2ChecksumPointerWord = 248;
constexpr UINT32 kAsf2ChecksumFirstWord = 256;
constexpr UINT32 kAsf2ChecksumLastWord = 400;
constexpr UINT32 kAsf2ModuleWords = 92;  // the checksum is the word after them
constexpr UINT32 kAsf2ChecksumMinimumWords = 496;
constexpr UINT32 kAsf1MinimumWords = 256;
constexpr UINT32 kAsf1Bytes = 367;
constexpr UINT32 kAsf1LastStart = 0xFFFFFE91;  // from here on the 367 bytes would wrap
constexpr UINT16 kNoModule = 0x0000;
constexpr UINT16 kBlankPointer = 0xFFFF;
constexpr UINT32 kDetectLargestWords = 32768;
constexpr UINT32 kDetectSmallestWords = 128;
constexpr UINT32 kDetectLowestProbe = 32;
constexpr UINT16 kDetectPattern = 0xA5A5;
constexpr UINT32 kMacAddressWords = 3;
constexpr UINT32 kMaxImageWords = 65535;

// The shift is done in int and the cast drops the bits above 16: 0x1234 becomes 0x123400 | 0x12,
// cut to 0x3412.
constexpr UINT16 swapBytes(UINT16 word) { return static_cast<UINT16>(word << 8 | word >> 8); }
constexpr UINT8 highByte(UINT16 word) { return static_cast<UINT8>(word >> 8); }

OXL_STATUS code(const OXL_CODE& c) { return OxlCode(c); }

// The word count of the image, or of the device.
OXL_STATUS sizeOf(OXL_ADAPTER_HANDLE handle, const UINT16* image, UINT32 imageWords, UINT32* size) {
  // An image is measured by the caller's count alone, and the handle is not used.
  if (image != nullptr) {
    *size = imageWords;
    return OXL_SUCCESS;
  }
  *size = 0;
  return OxlGetEepromSize(handle, size);
}

// The CRC over a run of words, each low byte first.
OXL_STATUS crcOfWords(OXL_ADAPTER_HANDLE handle, const UINT16* image, UINT32 imageWords, UINT32 first, UINT32 count,
                      UINT8* crc) {
  // Continues from the value already in *crc, so the caller must seed it: 0 for the firmware and
  // sideband modules, the CRC of the first word for ASF2. From 0, the word 0x0201 feeds 0x01,
  // giving 0x07, then 0x02, giving table[0x05] = 0x1B. After a failed read *crc holds a partial
  // value.
  for (UINT32 i = 0; i < count; ++i) {
    UINT16 word = 0;
    OXL_STATUS status = _OxlReadEepromBuffer16(handle, first + i, image, imageWords, &word);
    if (status != OXL_SUCCESS) return status;
    *crc = _OxlCrc8Byte(*crc, static_cast<UINT8>(word));
    *crc = _OxlCrc8Byte(*crc, highByte(word));
  }
  return OXL_SUCCESS;
}

// Checks or rewrites a stored CRC word: `matches` says whether the stored
// word holds it, `fixed` gives the word to write back.
template <typename Matches, typename Fixed>
OXL_STATUS checkOrFix(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, UINT32 index, BOOLEAN fix,
                      const OXL_CODE& mismatch, Matches matches, Fixed fixed) {
  UINT16 stored = 0;
  // The word is read even when it will be rewritten, because the ASF2 form of `fixed` keeps its
  // low byte. An unreadable word therefore stops a fix as well.
  if (_OxlReadEepromBuffer16(handle, index, image, imageWords, &stored) != OXL_SUCCESS)
    return code(OXL_CODE_EEPROM_READ_FAILED);
  // Only the exact value TRUE rewrites; any other value of fix checks.
  if (fix == TRUE) {
    if (_OxlWriteEepromBuffer16(handle, index, image, imageWords, fixed(stored)) != OXL_SUCCESS)
      return code(OXL_CODE_EEPROM_WRITE_FAILURE);
    return OXL_SUCCESS;
  }
  return matches(stored) ? OXL_SUCCESS : code(mismatch);
}

// The evaluate functions of the pointer-located modules: absent (0), blank
// (0xFFFF) or checked at the word `where` gives.
template <typename Calculate, typename Matches, typename Fixed>
OXL_STATUS evaluateModule(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN fix,
                          Calculate calculate, UINT32 (*where)(UINT16 start), Matches matches, Fixed fixed) {
  UINT8 crc = 0;
  UINT16 start = 0;
  // Whatever stopped the calculation, the caller sees this one status.
  if (calculate(&crc, &start) != OXL_SUCCESS) return code(OXL_CODE_MANAGEABILITY_CRC_FAILED);
  // Both special pointers must be sorted out before `where` turns the start into a word index,
  // since neither names a real module.
  if (start == kNoModule) return OXL_SUCCESS;
  if (start == kBlankPointer) return code(OXL_CODE_EEPROM_READ_FAILED);
  // One text for every CRC mismatch: the registry keeps a number's first text.
  return checkOrFix(
      handle, image, imageWords, where(start), fix, OXL_CODE_FIRMWARE_CRC_FAILED,
      [&](UINT16 stored) { return matches(stored, crc); }, [&](UINT16 stored) { return fixed(stored, crc); });
}

}  // namespace

OXL_STATUS _OxlReadEepromBuffer16(OXL_ADAPTER_HANDLE handle, UINT32 index, const UINT16* image, UINT32 imageWords,
                                  UINT16* value) {
  if (image == nullptr) return OxlReadEeprom16(handle, index, value);
  // The index is tested before the value pointer, so a bad index with a NULL value answers the
  // index error.
  if (index >= imageWords) return code(OXL_CODE_EEPROM_BAD_INDEX);
  if (value == nullptr) return OXL_BAD_PARAMETER;
  *value = image[index];
  return OXL_SUCCESS;
}

OXL_STATUS _OxlWriteEepromBuffer16(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT16* image, UINT32 imageWords,
                                   UINT16 value) {
  if (image == nullptr) return OxlWriteEeprom16(handle, index, value);
  if (index >= imageWords) return code(OXL_CODE_EEPROM_BAD_INDEX);
  // Changes the caller's image in place; nothing reaches the device on this path.
  image[index] = value;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlCalculateEepromFwCrc(OXL_ADAPTER_HANDLE handle, const UINT16* image, UINT32 imageWords, UINT16 start,
                                    UINT8* crc, UINT16* crcWord) {
  if (crc == nullptr || crcWord == nullptr) return OXL_BAD_PARAMETER;
  UINT32 size = 0;
  OXL_STATUS status = sizeOf(handle, image, imageWords, &size);
  if (status != OXL_SUCCESS) return status;
  // Only the start is checked here. A length that runs past the end is caught by the accessor
  // during the CRC loop.
  if (start >= size) return OXL_BAD_PARAMETER;
  UINT16 length = 0;
  status = _OxlReadEepromBuffer16(handle, start, image, imageWords, &length);
  if (status != OXL_SUCCESS) return status;
  *crcWord = static_cast<UINT16>(start + length);
  *crc = 0;
  // The length word counts itself and is part of the CRC: with start 100 and length 20, words 100
  // to 119 are covered and word 120 is the CRC word.
  return crcOfWords(handle, image, imageWords, start, length, crc);
}

OXL_STATUS _OxlEvaluateEepromFwCrc(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, UINT16 start,
                                   BOOLEAN fix) {
  UINT8 crc = 0;
  UINT16 crcWord = 0;
  if (_OxlCalculateEepromFwCrc(handle, image, imageWords, start, &crc, &crcWord) != OXL_SUCCESS)
    return code(OXL_CODE_MANAGEABILITY_CRC_FAILED);
  // Start 0 with a length word of 0 gives CRC word 0, which is taken as no module.
  if (crcWord == 0) return OXL_SUCCESS;
  if (crcWord == kBlankPointer) return code(OXL_CODE_EEPROM_READ_FAILED);
  // The low byte is 0 and the whole word is compared, so a CRC of 0x5A matches only 0x5A00. A fix
  // clears whatever the low byte held, unlike the ASF1 and ASF2 fixes, which keep it.
  const UINT16 expected = static_cast<UINT16>(crc << 8);
  return checkOrFix(
      handle, image, imageWords, crcWord, fix, OXL_CODE_FIRMWARE_CRC_FAILED,
      [&](UINT16 stored) { return stored == expected; }, [&](UINT16) { return expected; });
}

OXL_STATUS _OxlCalculateEepromSidebandCrc(OXL_ADAPTER_HANDLE handle, const UINT16* image, UINT32 imageWords,
                                          UINT16 pointerWord, UINT8* crc, UINT16* moduleStart) {
  if (crc == nullptr || moduleStart == nullptr) return OXL_BAD_PARAMETER;
  UINT32 size = 0;
  OXL_STATUS status = sizeOf(handle, image, imageWords, &size);
  if (status != OXL_SUCCESS) return status;
  if (size < kMinimumManageabilityWords) return OXL_BAD_PARAMETER;
  *crc = 0;
  status = _OxlReadEepromBuffer16(handle, pointerWord, image, imageWords, moduleStart);
  if (status != OXL_SUCCESS) return status;
  const UINT32 start = *moduleStart;
  // Succeeds with a CRC of 0 and hands the special pointer back in *moduleStart, leaving
  // evaluateModule to tell absent from blank.
  if (start == kNoModule || start == kBlankPointer) return OXL_SUCCESS;
  UINT16 length = 0;
  status = _OxlReadEepromBuffer16(handle, start, image, imageWords, &length);
  if (status != OXL_SUCCESS) return status;
  // The length leaves out both the length word and the CRC word: for a module at 300 with length
  // 8, the CRC covers words 302 to 309 and is stored in word 301. The start is widened to 32 bits,
  // so adding 2 cannot wrap.
  return crcOfWords(handle, image, imageWords, start + 2, length, crc);
}

OXL_STATUS _OxlEvaluateEepromSidebandCrc(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
                                         UINT16 pointerWord, BOOLEAN fix) {
  // The CRC word is the one after the module's first, and the whole word is compared, so 0x5A must
  // be stored as 0x005A.
  return evaluateModule(
      handle, image, imageWords, fix,
      [&](UINT8* crc, UINT16* start) {
        return _OxlCalculateEepromSidebandCrc(handle, image, imageWords, pointerWord, crc, start);
      },
      [](UINT16 start) { return static_cast<UINT32>(start) + 1; },
      [](UINT16 stored, UINT8 crc) { return stored == crc; }, [](UINT16, UINT8 crc) { return UINT16{crc}; });
}

OXL_STATUS _OxlCalculateEepromAsf2Crc(OXL_ADAPTER_HANDLE handle, const UINT16* image, UINT32 imageWords,
                                      UINT16 pointerWord, UINT8* crc, UINT16* moduleStart) {
  if (crc == nullptr || moduleStart == nullptr) return OXL_BAD_PARAMETER;
  UINT32 eepromWords = 0;
  // The device's size is wanted even when an image is given, because it decides whether the
  // pointer word lies in the EEPROM or the flash. A failed query counts as size 0, which sends
  // every pointer to the flash.
  if (OxlGetEepromSize(handle, &eepromWords) != OXL_SUCCESS) eepromWords = 0;
  const UINT32 size = image != nullptr ? imageWords : eepromWords;
  if (size < kMinimumManageabilityWords) return OXL_BAD_PARAMETER;
  *crc = 0;
  UINT16 start = 0;
  OXL_STATUS status;
  if (pointerWord < eepromWords) {
    status = _OxlReadEepromBuffer16(handle, pointerWord, image, imageWords, &start);
  } else {
    // A pointer beyond the EEPROM lives in the flash.
    UINT32 flashSize = 0;
    status = OxlGetFlashSize(handle, &flashSize);
    // The flash is addressed in bytes, two for each word, and both must fit: pointer word 0x8000
    // occupies bytes 0x10000 and 0x10001, so the flash must hold at least 0x10002 bytes.
    if (status == OXL_SUCCESS && 2 * static_cast<UINT64>(pointerWord) + 2 > flashSize) status = OXL_BAD_PARAMETER;
    if (status == OXL_SUCCESS) status = OxlReadFlash16(handle, 2 * static_cast<UINT32>(pointerWord), &start);
  }
  if (status != OXL_SUCCESS) return status;
  // A start past the end counts as no module. That includes 0xFFFF whenever the size is 65535
  // words or less.
  if (start >= size) start = kNoModule;
  *moduleStart = start;
  if (start == kNoModule || start == kBlankPointer) return OXL_SUCCESS;
  UINT16 head = 0;
  status = _OxlReadEepromBuffer16(handle, start, image, imageWords, &head);
  if (status != OXL_SUCCESS) return status;
  const UINT32 length = head & 0xFF;
  // Without this exit the length - 1 below would wrap to 0xFFFFFFFF. The CRC stays 0, so an
  // evaluation expects a high byte of 0.
  if (length == 0) return OXL_SUCCESS;
  // The module's first word counts without its high byte, which holds the CRC.
  *crc = _OxlCrc8Byte(_OxlCrc8Byte(0, static_cast<UINT8>(head)), 0);
  // The length includes the first word, which has already been fed: a first word of 0x5A10 means
  // 16 words, fed as 0x10 and 0 and followed by the next 15.
  return crcOfWords(handle, image, imageWords, static_cast<UINT32>(start) + 1, length - 1, crc);
}

OXL_STATUS _OxlEvaluateEepromAsf2Crc(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, UINT16 pointerWord,
                                     BOOLEAN fix) {
  // The CRC shares the module's first word with the length, so only the high byte is compared and
  // a fix must keep the low one: with a CRC of 0x5A, 0x3310 becomes 0x5A10.
  return evaluateModule(
      handle, image, imageWords, fix,
      [&](UINT8* crc, UINT16* start) {
        return _OxlCalculateEepromAsf2Crc(handle, image, imageWords, pointerWord, crc, start);
      },
      [](UINT16 start) { return static_cast<UINT32>(start); },
      [](UINT16 stored, UINT8 crc) { return highByte(stored) == crc; },
      [](UINT16 stored, UINT8 crc) { return static_cast<UINT16>(crc << 8 | (stored & 0xFF)); });
}

OXL_STATUS _OxlCalculateEepromAsf2Checksum(OXL_ADAPTER_HANDLE handle, const UINT16* image, UINT32 imageWords,
                                           UINT16 moduleStart, UINT16* checksum) {
  if (checksum == nullptr) return OXL_BAD_PARAMETER;
  UINT32 size = 0;
  OXL_STATUS status = sizeOf(handle, image, imageWords, &size);
  if (status != OXL_SUCCESS || size < kAsf2ChecksumMinimumWords) return code(OXL_CODE_MANAGEABILITY_CRC_FAILED);
  // Words are added in swapped byte order modulo 65536, and the result is swapped back for
  // storage: a sum of 0x1234 has the complement 0xEDCC and is stored as 0xCCED. A sum of 0 gives
  // 0, because the cast drops the 0x10000.
  UINT16 sum = 0;
  auto add = [&](UINT32 first, UINT32 last) {
    for (UINT32 index = first; index <= last; ++index) {
      UINT16 word = 0;
      OXL_STATUS read = _OxlReadEepromBuffer16(handle, index, image, imageWords, &word);
      if (read != OXL_SUCCESS) return read;
      sum = static_cast<UINT16>(sum + swapBytes(word));
    }
    return OXL_SUCCESS;
  };
  // Both ends are included, so this adds 145 fixed words; the module's own 92 follow.
  status = add(kAsf2ChecksumFirstWord, kAsf2ChecksumLastWord);
  if (status == OXL_SUCCESS) status = add(moduleStart, static_cast<UINT32>(moduleStart) + kAsf2ModuleWords - 1);
  if (status != OXL_SUCCESS) return status;
  *checksum = swapBytes(static_cast<UINT16>(0x10000 - sum));
  return OXL_SUCCESS;
}

OXL_STATUS _OxlEvaluateEepromAsf2Checksum(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, UINT16,
                                          UINT32, BOOLEAN fix) {
  UINT16 pointer = 0;
  if (_OxlReadEepromBuffer16(handle, kAsf2ChecksumPointerWord, image, imageWords, &pointer) != OXL_SUCCESS)
    return code(OXL_CODE_EEPROM_READ_FAILED);
  // The pointer word is stored with its bytes swapped: 0x0002 means a module at word 0x0200, which
  // is 512.
  const UINT16 start = swapBytes(pointer);
  if (start == kNoModule) return OXL_SUCCESS;
  if (start == kBlankPointer) return code(OXL_CODE_EEPROM_READ_FAILED);
  UINT32 size = 0;
  // The status is not examined. If a failed query leaves the size at 0, the next test answers the
  // index error.
  sizeOf(handle, image, imageWords, &size);
  if (static_cast<UINT16>(size) < static_cast<UINT32>(start) + kAsf2ModuleWords) return code(OXL_CODE_EEPROM_BAD_INDEX);
  // Holds the calculated checksum in its stored byte order, not a word read from the module; that
  // one goes into `word` below.
  UINT16 stored = 0;
  OXL_STATUS status = _OxlCalculateEepromAsf2Checksum(handle, image, imageWords, start, &stored);
  if (status != OXL_SUCCESS) return status;
  const UINT32 at = static_cast<UINT32>(start) + kAsf2ModuleWords;
  // The checksum fills its whole word, so a fix writes it without reading the old value.
  if (fix == TRUE) return _OxlWriteEepromBuffer16(handle, at, image, imageWords, stored);
  UINT16 word = 0;
  status = _OxlReadEepromBuffer16(handle, at, image, imageWords, &word);
  if (status != OXL_SUCCESS) return status;
  return word == stored ? OXL_SUCCESS : code(OXL_CODE_ASF2_CHECKSUM_FAILED);
}

OXL_STATUS _OxlCalculateEepromAsf1Crc(OXL_ADAPTER_HANDLE handle, const UINT16* image, UINT32 imageWords,
                                      UINT32 startByte, UINT8* crc) {
  UINT32 size = 0;
  // A NULL result pointer, a failed size query and too few words all give the same answer.
  if (crc == nullptr || sizeOf(handle, image, imageWords, &size) != OXL_SUCCESS || size < kAsf1MinimumWords)
    return OXL_BAD_PARAMETER;
  *crc = 0;
  // 0xFFFFFE91 + 367 is exactly 2^32. Such a start succeeds with a CRC of 0 and no word is read.
  if (startByte >= kAsf1LastStart) return OXL_SUCCESS;
  // An odd start byte is rounded down: byte 101 gives word 50, so the run begins at byte 100.
  const UINT32 firstWord = startByte / 2;
  UINT16 word = 0;
  for (UINT32 k = 0; k < kAsf1Bytes; ++k) {
    // A word is fetched at each even k and its high byte used at the next odd one. The 367 bytes
    // take 184 words, the last giving only its low byte.
    if (k % 2 == 0) {
      OXL_STATUS status = _OxlReadEepromBuffer16(handle, firstWord + k / 2, image, imageWords, &word);
      if (status != OXL_SUCCESS) return status;
    }
    *crc = _OxlCrc8Byte(*crc, k % 2 == 0 ? static_cast<UINT8>(word) : highByte(word));
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlEvaluateEepromAsf1Crc(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, UINT16 resultWord,
                                     UINT32 startByte, BOOLEAN fix) {
  UINT16 stored = 0;
  // Read before the calculation because a fix puts this word's low byte back beside the new CRC.
  OXL_STATUS status = _OxlReadEepromBuffer16(handle, resultWord, image, imageWords, &stored);
  if (status != OXL_SUCCESS) return status;
  UINT8 crc = 0;
  status = _OxlCalculateEepromAsf1Crc(handle, image, imageWords, startByte, &crc);
  if (status != OXL_SUCCESS) return status;
  if (fix == TRUE)
    return _OxlWriteEepromBuffer16(handle, resultWord, image, imageWords, static_cast<UINT16>(crc << 8 | (stored & 0xFF)));
  return highByte(stored) == crc ? OXL_SUCCESS : code(OXL_CODE_ASF1_CRC_FAILED);
}

UINT32 _OxlGenericDetectEepromSize(OXL_ADAPTER_HANDLE handle, UINT32* sizeWords) {
  OxlMaskedDebugPrint(OXL_DEBUG_ENTRY | OXL_DEBUG_EEPROM | OXL_DEBUG_ADAPTER_INIT,
                      "Entering _OxlGenericDetectEepromSize\n");
  if (handle == nullptr) return 0;
  // A reference into the handle, so each assignment below changes the adapter's recorded size at
  // once.
  UINT32& size = handle->EepromInfo.SizeInWords;
  // Tries nine sizes, halving from 32768 down to 128 words.
  for (UINT32 candidate = kDetectLargestWords; candidate >= kDetectSmallestWords; candidate /= 2) {
    OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Testing for a %d word EEPROM\n", static_cast<int>(candidate));
    size = candidate;
    UINT16 saved = 0;
    OxlReadEeprom16(handle, candidate - 1, &saved);
    // Overwrites a live word. `saved` holds its old content until the write after the probe loop.
    OxlWriteEeprom16(handle, candidate - 1, kDetectPattern);
    // On a smaller part the top word of the candidate lands on the part's own
    // top word, so the pattern shows at every power of two down to the size.
    for (UINT32 probe = candidate; probe >= kDetectLowestProbe; probe /= 2) {
      UINT16 word = 0;
      OxlReadEeprom16(handle, probe - 1, &word);
      if (word == kDetectPattern) continue;
      // The first probe without the pattern lies below the part's top word, so the size is twice
      // that probe. On an 8192-word part the pattern written at word 32767 lands on 8191; probes
      // 32768, 16384 and 8192 show it, 4096 does not, and the size is 8192.
      size = 2 * probe;
      OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Size is %d word\n", static_cast<int>(size));
      break;
    }
    OxlWriteEeprom16(handle, size - 1, saved);
    // The size exceeds the candidate only when the pattern did not read back from the candidate's
    // own top word; the next smaller candidate is then tried.
    if (candidate >= size) break;
  }
  if (sizeWords != nullptr) *sizeWords = size;
  return size;
}

OXL_STATUS _OxlGenericWriteEepromImageToBuffer(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
                                               BOOLEAN writeMacAddress, UINT16* buffer, UINT32 bufferWords) {
  if (handle == nullptr) return OXL_BAD_PARAMETER;
  if (image == nullptr || buffer == nullptr) return code(OXL_CODE_EEPROM_BAD_IMAGE);
  const UINT32 count = std::min({imageWords, bufferWords, kMaxImageWords});
  // Must come before the copy, so that the buffer receives the corrected size word. It changes the
  // caller's image too, and its status is not used.
  OxlUpdateEepromSizeWord(handle, image, count, nullptr);
  // When the address is left out, the buffer's first three words keep what they held. A count of 3
  // or less then copies nothing.
  const UINT32 first = writeMacAddress == TRUE ? 0 : kMacAddressWords;
  for (UINT32 word = first; word < count; ++word) buffer[word] = image[word];
  return OXL_SUCCESS;
}
