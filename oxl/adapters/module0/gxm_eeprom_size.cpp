// The NVM size word of library MAC types 13 to 20: computed from the
// detected size, compared and rewritten (into a caller's image, by a plain
// word write, or, where the Qoma parts lock word 0x12, by the firmware from
// a patch placed in the EEPROM), and the Qoma image erase.
#include <array>

#include "oxl/adapters/module0/gxm_eeprom.h"
#include "oxl/adapters/module0/gxm_i.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_manage.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

namespace {

constexpr OXL_REGISTER kEecd = 0x00010;
constexpr UINT32 kEecdLocked = 1u << 8;      // on type 20 also: EEPROM present
constexpr UINT32 kEecdSizeCheck = 1u << 13;  // the size word is checked
constexpr UINT32 kSwsmFirmwareRequest = 1u << 2;
constexpr UINT32 kFwsmBusy = 1u << 0;
constexpr UINT32 kHicrApplyPatch = 0xC0;
constexpr UINT32 kFirmwarePolls = 100;
constexpr UINT32 kFirmwarePollMs = 20;

constexpr UINT16 kSizeWord = 0x12;
constexpr UINT16 kSizeWordOfQomc = 0x0F;
constexpr UINT16 kChecksumWord = 0x3F;
constexpr UINT16 kPatchPointerWord = 0xF8;
constexpr UINT16 kPatchFirst = 0x200;
constexpr UINT32 kSmallestPatchableSize = 580;  // words; the patch ends at 0x243
constexpr UINT16 kErasedSizeWord = 0xFFEF;

// The firmware code that rewrites word 0x12 from word 0x3F (our values).
constexpr std::array<UINT16, 68> kWord12hPatch = {
    0x7A00, 0x7835, 0x7E6A, 0x7C9F, 0x72D4, 0x7009, 0x763E, 0x7473, 0x7AA8, 0x78DD, 0x7E12, 0x7C47,
    0x727C, 0x70B1, 0x76E6, 0x741B, 0x7A50, 0x7885, 0x7EBA, 0x7CEF, 0x7224, 0x7059, 0x768E, 0x74C3,
    0x7AF8, 0x782D, 0x7E62, 0x7C97, 0x72CC, 0x7001, 0x7636, 0x746B, 0x7AA0, 0x78D5, 0x7E0A, 0x7C3F,
    0x7274, 0x70A9, 0x76DE, 0x7413, 0x7A48, 0x787D, 0x7EB2, 0x7CE7, 0x721C, 0x7051, 0x7686, 0x74BB,
    0x7AF0, 0x7825, 0x7E5A, 0x7C8F, 0x72C4, 0x70F9, 0x762E, 0x7463, 0x7A98, 0x78CD, 0x7E02, 0x7C37,
    0x726C, 0x70A1, 0x76D6, 0x740B, 0x7A40, 0x7875, 0x7EAA, 0x7CDF,
};

bool is(const OXL_ADAPTER_STRUCTURE* a, OXL_MAC_TYPE type) { return a->OxlMacType == type; }
bool qomcOrQomd(const OXL_ADAPTER_STRUCTURE* a) { return is(a, GXM_QOMC) || is(a, GXM_QOMD); }
// GXM_QOMC and GXM_QOMD keep the size field in word 0x0F. Choosing the index here keeps the
// calculation and the update on the same word.
UINT16 sizeWordIndex(const OXL_ADAPTER_STRUCTURE* a) { return qomcOrQomd(a) ? kSizeWordOfQomc : kSizeWord; }

// The word from the image when it holds it, else from the EEPROM.
OXL_STATUS currentWord(OXL_ADAPTER_HANDLE handle, const UINT16* image, UINT32 imageWords, UINT16 index,
                       UINT16* word) {
  if (image != nullptr && index < imageWords) {
    *word = image[index];
    return OXL_SUCCESS;
  }
  return OxlGxmReadEeprom16(handle, index, word);
}

// The part's type as detection found it; an adapter not yet asked for its
// size is detected first (without trials), so the type is not the record's
// zeroed default.
bool spiEeprom(OXL_ADAPTER_HANDLE handle) {
  UINT32 size = 0;
  if (!handle->EepromInfo.Detected) OxlGxmGetEepromSize(handle, &size);
  return handle->EepromInfo.Type == OXL_EEPROM_SPI;
}

OXL_STATUS _OxlGxmCalculateEepromSizeWord(OXL_ADAPTER_HANDLE handle, const UINT16* image, UINT32 imageWords,
                                          UINT16* word) {
  // For a part that is not SPI this reports success and leaves `*word` untouched, so a caller sees
  // whatever it put there beforehand.
  if (!spiEeprom(handle)) return OXL_SUCCESS;
  _OxlGxmManuallyDetectEeprom(handle);
  UINT32 size = 0;
  OXL_STATUS status = OxlGxmGetEepromSize(handle, &size);
  if (status != OXL_SUCCESS) return status;
  int n = -6;
  // Together with the start at -6 this gives log2(size) - 6: 64 words give 0 and 4096 words give
  // 6.
  for (; size > 1; size >>= 1) ++n;
  // Types below GXM_QOMA count one lower, except that 0 stays 0. 64 and 128 words therefore both
  // give 0, and 4096 words give 5.
  if (handle->OxlMacType < GXM_QOMA && n != 0) --n;
  const UINT16 index = sizeWordIndex(handle);
  UINT16 current = 0;
  // The current word is needed because only the size bits are replaced; all its other bits are
  // carried into the result.
  if ((status = currentWord(handle, image, imageWords, index, &current)) != OXL_SUCCESS) return status;
  const UINT32 code = static_cast<UINT32>(n);
  UINT32 wanted = 0;
  if (qomcOrQomd(handle)) {
    // The code goes into bits 11:8. For 4096 words, a current value of 0x1234 becomes 0x1634.
    wanted = (current & 0xF0FFu) | code << 8;
  } else if (handle->OxlMacType < GXM_QOMA) {
    // The field is three bits wide here, 12:10, and bit 9 records whether the part uses 16 address
    // bits. 4096 words with 16 address bits turn a current value of 0 into 0x1600.
    wanted = (current & ~(0x7u << 10)) | code << 10;
    if (handle->EepromInfo.AddressBits == 16)
      wanted |= 1u << 9;
    else
      wanted &= ~(1u << 9);
  } else {
    // The field is four bits wide here, 13:10. For 4096 words, a current value of 0x4000 becomes
    // 0x5800.
    wanted = (current & 0xC3FFu) | code << 10;
  }
  *word = static_cast<UINT16>(wanted);
  return OXL_SUCCESS;
}

}  // namespace

OXL_STATUS OxlGxmCalculateEepromSizeWord(OXL_ADAPTER_HANDLE handle, UINT16* word) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (word == nullptr) return OXL_BAD_PARAMETER;
  // With no image given, the bits outside the size field come from the EEPROM's own word.
  return _OxlGxmCalculateEepromSizeWord(handle, nullptr, 0, word);
}

OXL_STATUS OxlGxmUpdateEepromSizeWord(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
                                      BOOLEAN* updated) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  // Cleared before the other early returns, so a failure or a word that is already right reports
  // FALSE. An invalid handle returns earlier and leaves it unset.
  if (updated != nullptr) *updated = FALSE;
  if (!spiEeprom(handle)) return OXL_SUCCESS;
  UINT16 wanted = 0;
  OXL_STATUS status = _OxlGxmCalculateEepromSizeWord(handle, image, imageWords, &wanted);
  if (status != OXL_SUCCESS) return status;
  const UINT16 index = sizeWordIndex(handle);
  UINT16 current = 0;
  if ((status = currentWord(handle, image, imageWords, index, &current)) != OXL_SUCCESS) return status;
  if (current == wanted) return OXL_SUCCESS;
  OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Word 12h = 0x%04x. Need to write 0x%04x\n", current, wanted);
  // The destination follows the source used by currentWord: a word taken from the image is
  // corrected in the image, and only otherwise is the EEPROM written. GXM_QOMA takes its own route
  // because its word may be locked.
  if (image != nullptr && index < imageWords)
    image[index] = wanted;
  else if (is(handle, GXM_QOMA))
    status = _OxlQomaWriteWord12h(handle, wanted, handle->EepromInfo.SizeInWords);
  else
    status = OxlGxmWriteEeprom16(handle, index, wanted);
  if (status == OXL_SUCCESS && updated != nullptr) *updated = TRUE;
  return status;
}

OXL_STATUS OxlGxmVerifyEepromSizeWord(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  UINT32 eecd = 0;
  OXL_STATUS status = OxlReadMacRegister32(handle, kEecd, &eecd);
  // With the check bit clear there is nothing to verify, and the successful read's status is
  // returned.
  if (status != OXL_SUCCESS || (eecd & kEecdSizeCheck) == 0) return status;
  UINT16 wanted = 0;
  if ((status = _OxlGxmCalculateEepromSizeWord(handle, nullptr, 0, &wanted)) != OXL_SUCCESS) return status;
  UINT16 word = 0;
  if ((status = OxlGxmReadEeprom16(handle, kSizeWord, &word)) != OXL_SUCCESS) return status;
  return word == wanted ? OXL_SUCCESS : OxlCode(OXL_CODE_EEPROM_SIZE_INCORRECT);
}

OXL_STATUS _OxlQomaWriteWord12h(OXL_ADAPTER_HANDLE handle, UINT16 value, UINT32 eepromWords) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  UINT16 word = 0;
  OXL_STATUS status = OxlGxmReadEeprom16(handle, kSizeWord, &word);
  if (status != OXL_SUCCESS) return status;
  if (word == value) return OXL_SUCCESS;
  // Without the lock bit a plain write is enough, and the firmware steps below are not needed.
  if ((_OxlReadMacReg(handle, kEecd) & kEecdLocked) == 0) return OxlGxmWriteEeprom16(handle, kSizeWord, value);
  OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Word 12h is locked, must unlock\n");
  // The patch fills words 0x200 to 0x243, so the size is tested before anything is overwritten.
  if (eepromWords <= kSmallestPatchableSize) {
    OxlMaskedDebugPrint(OXL_DEBUG_EEPROM,
                        "Cannot update word 12h with FW patch because EEPROM is not large enough to write patch "
                        "data. Size = %d words\n",
                        static_cast<int>(eepromWords));
    return OxlCode(OXL_CODE_EEPROM_BAD_INDEX);
  }
  std::array<UINT16, kWord12hPatch.size()> saved{};
  for (UINT16 i = 0; i < kWord12hPatch.size(); ++i) {
    const UINT16 index = static_cast<UINT16>(kPatchFirst + i);
    // Each word is saved before the patch replaces it, so the original contents can be put back
    // once the firmware is done.
    if ((status = OxlGxmReadEeprom16(handle, index, &saved[i])) != OXL_SUCCESS) return status;
    if ((status = OxlGxmWriteEeprom16(handle, index, kWord12hPatch[i])) != OXL_SUCCESS) return status;
  }
  UINT16 pointer = 0;
  if ((status = OxlGxmReadEeprom16(handle, kPatchPointerWord, &pointer)) != OXL_SUCCESS) return status;
  if ((status = OxlGxmWriteEeprom16(handle, kPatchPointerWord, kPatchFirst)) != OXL_SUCCESS) return status;
  // The new value is handed to the patch in word 0x3F, and this method does not restore what was
  // there. The checksum has to be rebuilt afterwards, as the image writer does at the end of its
  // word loop.
  if ((status = OxlGxmWriteEeprom16(handle, kChecksumWord, value)) != OXL_SUCCESS) return status;
  // The patch, the pointer to it and the value must all be in the EEPROM by now, because the
  // register writes that follow set the firmware to work on them.
  OxlWriteMacRegister32(handle, GXN_SWSM, _OxlReadMacReg(handle, GXN_SWSM) | kSwsmFirmwareRequest);
  OxlWriteMacRegister32(handle, GXN_HICR, kHicrApplyPatch);
  OxlDelayMicroseconds(500);
  bool released = false;
  // Polls up to 100 times, 20 ms apart, so the wait lasts about two seconds before it is given up.
  for (UINT32 poll = 0; poll < kFirmwarePolls && !released; ++poll) {
    released = (_OxlReadMacReg(handle, GXN_FWSM) & kFwsmBusy) == 0;
    if (!released) OxlDelayMilliseconds(kFirmwarePollMs);
  }
  if (!released) {
    OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "FW did not release semaphore!\n");
    return OxlCode(OXL_CODE_EEPROM_SIZE_WRITE_FAILED);
  }
  // The pointer and the patch area are restored only after the firmware has released its
  // semaphore; doing so earlier could change the code while it is being run.
  if ((status = OxlGxmWriteEeprom16(handle, kPatchPointerWord, pointer)) != OXL_SUCCESS) return status;
  for (UINT16 i = 0; i < saved.size(); ++i)
    if ((status = OxlGxmWriteEeprom16(handle, static_cast<UINT16>(kPatchFirst + i), saved[i])) != OXL_SUCCESS)
      return status;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQomaEraseEepromImage(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Erasing Drane EEPROM image\n");
  UINT32 size = 0;
  // The size starts at 0, so a detection that yields nothing is caught by the test below and no
  // word is written.
  OxlGxmGetEepromSize(handle, &size);
  if (size == 0) return OxlInvalidHandleStatus();
  // Every word is tried; the first failure is what the caller hears, so a
  // failed word is not hidden by the words after it.
  OXL_STATUS first = OXL_SUCCESS;
  for (UINT32 index = 0; index < size; ++index) {
    // Word 0x12 may be locked, so it goes through the firmware route and gets 0xFFEF instead of
    // 0xFFFF. The words that route borrows, 0x3F, 0xF8 and the patch area, have higher indexes, so
    // this loop blanks them afterwards.
    const OXL_STATUS status = index == kSizeWord ? _OxlQomaWriteWord12h(handle, kErasedSizeWord, size)
                                                 : OxlGxmWriteEeprom16(handle, index, 0xFFFF);
    if (first == OXL_SUCCESS) first = status;
  }
  _OxlGxmReloadEeprom(handle);
  return first;
}
