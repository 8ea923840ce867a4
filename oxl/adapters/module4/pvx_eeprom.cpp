// Module 4's EEPROM: the section walk, word access through the command and
// data registers, signatures, the SW checksum, the MAC address and image
// writes.
#include <algorithm>
#include <iterator>

#include "oxl/adapters/module4/pvx_i.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

namespace {

// The delay runs before each of the 100000 polls, so a command gets at least one second (100000
// times 10 microseconds) before it counts as timed out.
constexpr UINT32 kPolls = 100000;
constexpr UINT32 kPollUs = 10;
constexpr UINT32 kChecksumWords = 63;
// The section number is the index, so the order must follow the PVX_SECTION numbering. Entry 0
// stays 0, which _OxlPvxVerifyEepromSignature treats as no signature at all.
constexpr UINT16 kSignatures[PVX_EEPROM_SECTIONS + 1] = {0,
                                                         PVX_FW_SIGNATURE,
                                                         PVX_SW_SIGNATURE,
                                                         PVX_MA_SIGNATURE,
                                                         PVX_RO_SIGNATURE,
                                                         PVX_FN_SIGNATURE};

void entering(const char* name) { OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Entering function %s ...\n", name); }

UINT16 readWord(OXL_ADAPTER_HANDLE handle, UINT32 offset) {
  UINT16 value = 0;
  OxlReadEeprom16(handle, offset, &value);
  return value;
}

// Waits for the command bit to clear: 0, or "Timeout Error" with the
// command logged.
OXL_STATUS waitCommand(OXL_ADAPTER_HANDLE handle, UINT32 bit, const char* kind, UINT32 command) {
  // The hardware clears the bit when the command ends. Waiting before the first look means that
  // even a quick command costs one poll interval.
  for (UINT32 i = 0; i < kPolls; ++i) {
    OxlDelayMicroseconds(kPollUs);
    UINT32 value = 0;
    _OxlPvxReadMacRegister32(handle, PVX_EEPROM_COMMAND, &value);
    if ((value & bit) == 0) return OXL_SUCCESS;
  }
  OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Eeprom command is in progress, %s Command: 0x%x\n", kind, command);
  return OxlCode(OXL_CODE_TIMEOUT_ERROR);
}

// The word index is checked against the walked size.
OXL_STATUS checkIndex(OXL_ADAPTER_HANDLE handle, UINT32 offset) {
  pvx_eeprom_info& eeprom = _OxlPvxHw(handle)->eeprom;
  // The first word access triggers the section walk, which sets the word_size tested below. The
  // walk's own reads come through here too, but they find the type already set and go straight to
  // the bound.
  if (eeprom.type == pvx_eeprom_uninitialized) {
    if (OXL_STATUS status = _OxlPvxInitializeEepromInfo(handle); status != OXL_SUCCESS) return status;
  }
  // Valid indexes run from 0 to word_size - 1. The test also refuses a section start that the walk
  // held at word_size, and whatever is added to it.
  if (offset >= eeprom.word_size) {
    OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Invalid word offset: 0x%x\n", offset);
    return OxlCode(OXL_CODE_EEPROM_BAD_INDEX);
  }
  return OXL_SUCCESS;
}

// Whether an image of `words` holds the SW section's address words.
bool holdsMacWords(OXL_ADAPTER_HANDLE handle, UINT32 words) {
  // The three address words must fit whole: if they begin at index 100, an image of 103 words
  // holds them and one of 102 does not. The sum is 32 bits wide, so a start near the top of 16
  // bits does not wrap.
  return _OxlPvxGetEepromSectionStartOffset(handle, PVX_SECTION_SW) + PVX_SW_MAC_WORD + 3u <= words;
}

}  // namespace

// Finds where the sections start by following their headers from word 0: each start is computed
// from the one before. A start that is already non-zero is kept, and once the type is set later
// calls return at once, so the other functions can call this freely.
OXL_STATUS _OxlPvxInitializeEepromInfo(OXL_ADAPTER_HANDLE handle) {
  pvx_eeprom_info& eeprom = _OxlPvxHw(handle)->eeprom;
  if (eeprom.type != pvx_eeprom_uninitialized) return OXL_SUCCESS;
  // Set first: the reads below must not walk again.
  eeprom.type = pvx_eeprom_spi;
  // Must be set before the first readWord, because checkIndex compares against it, and place()
  // below clamps to it as well.
  eeprom.word_size = PVX_EEPROM_WORDS;
  if (eeprom.fw_section_start == 0) {
    const UINT16 word0 = readWord(handle, 0);
    // The low seven bits of word 0 give a count of four-word units, and bit 7 doubles it. Word
    // 0x0085 gives 5, doubled to 10, so FW starts at 4 * 10 + 1 = 41; 0x0005 gives 21. The result
    // is at least 1, so a found start is never mistaken for the 0 that means not found.
    UINT16 n = word0 & 0x7F;
    if ((word0 & 0x80) != 0) n = static_cast<UINT16>(n * 2);
    eeprom.fw_section_start = static_cast<UINT16>(4 * n + 1);
  }
  // A start wrapped to 16 bits could land on an earlier section (a FW
  // header of 0xFF40 put SW back on FW), so a start at or past the end is
  // held at the end, where every word of it is refused.
  auto place = [&eeprom](UINT32 start) { return static_cast<UINT16>(std::min<UINT32>(start, eeprom.word_size)); };
  // The order is that of the sections in the EEPROM, since each pass computes entry i + 1 from
  // entry i. Reordering these pointers would break the chain.
  UINT16* starts[] = {&eeprom.fw_section_start, &eeprom.sw_section_start, &eeprom.ma_section_start,
                      &eeprom.ro_section_start};
  // Adds up the size of one copy of each section passed in the loop; the FN start below needs it.
  UINT32 singleCopies = 0;
  for (size_t i = 0; i + 1 < std::size(starts); ++i) {
    if (*starts[i + 1] != 0) continue;
    // The second word of a section is its header: the low byte is the size in four-word units, the
    // high byte the number of further copies. For a section at 41 with header 0x0110, one copy is
    // 64 words and there are two, so the next section starts at 41 + 128 = 169.
    const UINT16 header = readWord(handle, *starts[i] + 1u);
    const UINT32 size = 4u * (header & 0xFF);
    *starts[i + 1] = place(*starts[i] + size * ((header >> 8) + 1u));
    singleCopies += size;
  }
  // FN lies behind one copy of RO and a further single copy of each section counted above. With RO
  // at 500, a size byte of 0x08 and singleCopies at 200, it starts at 500 + 32 + 200 = 732. The
  // high byte of the RO header plays no part.
  if (eeprom.fn_section_start == 0) {
    const UINT16 header = readWord(handle, eeprom.ro_section_start + 1u);
    eeprom.fn_section_start = place(eeprom.ro_section_start + 4u * (header & 0xFF) + singleCopies);
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxGetEepromSize(OXL_ADAPTER_HANDLE handle, UINT32* words) {
  entering(__func__);
  if (words == nullptr) return OXL_BAD_PARAMETER;
  // Does the walk if no word has been read yet, so the size can be asked for first.
  _OxlPvxInitializeEepromInfo(handle);
  *words = _OxlPvxHw(handle)->eeprom.word_size;
  return OXL_SUCCESS;
}

UINT16 _OxlPvxGetEepromSectionStartOffset(OXL_ADAPTER_HANDLE handle, UINT32 section) {
  // Callers need not walk the sections beforehand; the first request does it here.
  _OxlPvxInitializeEepromInfo(handle);
  const pvx_eeprom_info& eeprom = _OxlPvxHw(handle)->eeprom;
  switch (section) {
    case PVX_SECTION_FW:
      return eeprom.fw_section_start;
    case PVX_SECTION_SW:
      return eeprom.sw_section_start;
    case PVX_SECTION_MA:
      return eeprom.ma_section_start;
    case PVX_SECTION_RO:
      return eeprom.ro_section_start;
    case PVX_SECTION_FN:
      return eeprom.fn_section_start;
    // An unknown section yields 0, which is also the index of a real word, so the result alone
    // does not tell a caller that the section was wrong.
    default:
      return 0;
  }
}

OXL_STATUS _OxlPvxReadEeprom16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16* value) {
  if (value == nullptr) return OXL_BAD_PARAMETER;
  if (OXL_STATUS status = checkIndex(handle, offset); status != OXL_SUCCESS) return status;
  const UINT32 command = offset | PVX_EEPROM_READ;
  // The command register takes the word index and the read bit together, and that same bit is what
  // waitCommand watches.
  _OxlPvxWriteMacRegister32(handle, PVX_EEPROM_COMMAND, command);
  if (OXL_STATUS status = waitCommand(handle, PVX_EEPROM_READ, "Read", command); status != OXL_SUCCESS) return status;
  UINT32 data = 0;
  // The data register is read only after the command bit has cleared. On the failing paths above,
  // the caller's value is left untouched.
  _OxlPvxReadMacRegister32(handle, PVX_EEPROM_DATA, &data);
  *value = static_cast<UINT16>(data);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxWriteEeprom16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16 value) {
  if (OXL_STATUS status = checkIndex(handle, offset); status != OXL_SUCCESS) return status;
  // The word has to be in the data register before the command is written, because the command
  // starts the write.
  _OxlPvxWriteMacRegister32(handle, PVX_EEPROM_DATA, value);
  const UINT32 command = offset | PVX_EEPROM_WRITE;
  _OxlPvxWriteMacRegister32(handle, PVX_EEPROM_COMMAND, command);
  // Waiting here keeps a following access from overwriting the registers while this write is still
  // running.
  return waitCommand(handle, PVX_EEPROM_WRITE, "Write", command);
}

OXL_STATUS _OxlPvxVerifyEepromSignature(OXL_ADAPTER_HANDLE handle, UINT32 section) {
  // A section number past the table gets 0 rather than reading beyond the array.
  const UINT16 expected = section <= PVX_EEPROM_SECTIONS ? kSignatures[section] : 0;
  UINT16 signature = 0;
  // The signature is taken from the same word position in whichever section is asked for, so the
  // SW constant serves for all.
  OxlReadEeprom16(handle, _OxlPvxGetEepromSectionStartOffset(handle, section) + PVX_SW_SIGNATURE_WORD, &signature);
  // Without the test for 0, section 0 or an unknown section would pass whenever the word read
  // happened to be 0.
  return signature == expected && expected != 0 ? OXL_SUCCESS : OxlCode(OXL_CODE_EEPROM_BAD_IMAGE);
}

OXL_STATUS _OxlPvxCalculateEepromSwChecksum(OXL_ADAPTER_HANDLE handle, UINT16* checksum) {
  entering(__func__);
  const UINT16 sw = _OxlPvxGetEepromSectionStartOffset(handle, PVX_SECTION_SW);
  UINT16 sum = 0;
  OXL_STATUS status = OXL_SUCCESS;
  for (UINT32 i = 0; i < kChecksumWords; ++i) {
    UINT16 word = 0;
    status = OxlReadEeprom16(handle, sw + i, &word);
    if (status != OXL_SUCCESS) break;
    // The sum is kept to 16 bits and wraps: 0xFFFF plus 2 gives 1.
    sum = static_cast<UINT16>(sum + word);
  }
  // After a failed read this is the sum of the words before it, so the status has to be checked
  // before the value is used.
  if (checksum != nullptr) *checksum = sum;
  return status;
}

OXL_STATUS _OxlPvxUpdateEepromSwSignature(OXL_ADAPTER_HANDLE handle) {
  entering(__func__);
  return OxlWriteEeprom16(handle, _OxlPvxGetEepromSectionStartOffset(handle, PVX_SECTION_SW) + PVX_SW_SIGNATURE_WORD,
                          PVX_SW_SIGNATURE);
}

OXL_STATUS _OxlPvxUpdateEepromSwChecksum(OXL_ADAPTER_HANDLE handle) {
  entering(__func__);
  // A checksum over a section left unsigned would pass for a good one.
  if (OXL_STATUS status = _OxlPvxUpdateEepromSwSignature(handle); status != OXL_SUCCESS) return status;
  UINT16 word0 = 0;
  // Only the status matters here: an EEPROM that cannot be read ends the update before the
  // checksum word is written.
  if (OXL_STATUS status = OxlReadEeprom16(handle, 0, &word0); status != OXL_SUCCESS) return status;
  UINT16 checksum = 0;
  if (OXL_STATUS status = OxlCalculateEepromChecksum(handle, &checksum); status != OXL_SUCCESS) return status;
  return OxlWriteEeprom16(handle, _OxlPvxGetEepromSectionStartOffset(handle, PVX_SECTION_SW) + PVX_SW_CHECKSUM_WORD,
                          checksum);
}

OXL_STATUS _OxlPvxVerifyEepromSwChecksum(OXL_ADAPTER_HANDLE handle) {
  OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Entering function _OxlPvxVerifyEepromChecksum ...\n");
  UINT16 word0 = 0;
  // Reading word 0 first lets an EEPROM that does not answer be reported as a read failure and not
  // as a checksum mismatch.
  if (OxlReadEeprom16(handle, 0, &word0) != OXL_SUCCESS) return OxlCode(OXL_CODE_EEPROM_READ_FAILED);
  UINT16 checksum = 0;
  OxlCalculateEepromChecksum(handle, &checksum);
  UINT16 stored = 0;
  if (OxlReadEeprom16(handle, _OxlPvxGetEepromSectionStartOffset(handle, PVX_SECTION_SW) + PVX_SW_CHECKSUM_WORD,
                      &stored) != OXL_SUCCESS)
    return OxlCode(OXL_CODE_EEPROM_READ_FAILED);
  return stored == checksum ? OXL_SUCCESS : OxlCode(OXL_CODE_MANAGEABILITY_CRC_FAILED);
}

OXL_STATUS _OxlPvxWriteMacAddressToEeprom(OXL_ADAPTER_HANDLE handle, OXL_MAC_ADDRESS_TYPE type, UINT8* address) {
  entering(__func__);
  if (type != OXL_MAC_ADDRESS_TYPE_LAN) return OxlCode(OXL_CODE_FEATURE_NOT_SUPPORTED);
  if (address == nullptr) return OXL_BAD_PARAMETER;
  const UINT32 first = _OxlPvxGetEepromSectionStartOffset(handle, PVX_SECTION_SW) + PVX_SW_MAC_WORD;
  OXL_STATUS firstFailure = OXL_SUCCESS;
  // Each word takes two address bytes, the earlier one in the high half: 0x02 and 0x11 become
  // 0x0211. A failed word does not stop the others, and the first failure is the one returned.
  for (UINT32 i = 0; i < 3; ++i) {
    const OXL_STATUS status =
        OxlWriteEeprom16(handle, first + i, static_cast<UINT16>(address[2 * i] << 8 | address[2 * i + 1]));
    if (status != OXL_SUCCESS && firstFailure == OXL_SUCCESS) firstFailure = status;
  }
  return firstFailure;
}

OXL_STATUS _OxlPvxWriteMacAddressToImage(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords) {
  entering(__func__);
  if (image == nullptr || !holdsMacWords(handle, imageWords)) return OxlCode(OXL_CODE_EEPROM_BAD_IMAGE);
  // The same index is used in the EEPROM and in the image. It comes from the adapter's own section
  // layout, not from headers inside the image.
  const UINT32 first = _OxlPvxGetEepromSectionStartOffset(handle, PVX_SECTION_SW) + PVX_SW_MAC_WORD;
  // All three words are read before any is copied, so a failed read leaves the image as it was.
  UINT16 words[3] = {};
  for (UINT32 i = 0; i < 3; ++i)
    if (OXL_STATUS status = OxlReadEeprom16(handle, first + i, &words[i]); status != OXL_SUCCESS) return status;
  std::copy(std::begin(words), std::end(words), image + first);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxWriteEepromImage(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN writeMac,
                                   UINT16* current) {
  entering(__func__);
  if (image == nullptr) return OxlCode(OXL_CODE_EEPROM_BAD_IMAGE);
  // The adapter's own address is kept; an image too short to hold it
  // writes no address words.
  if (writeMac != TRUE && holdsMacWords(handle, imageWords)) {
    // This changes the caller's image, which holds the adapter's address afterwards.
    if (OXL_STATUS status = _OxlPvxWriteMacAddressToImage(handle, image, imageWords); status != OXL_SUCCESS)
      return status;
  }
  UINT32 size = 0;
  OxlGetEepromSize(handle, &size);
  OXL_STATUS firstFailure = OXL_SUCCESS;
  for (UINT32 i = 0; i < std::min(size, imageWords); ++i) {
    // Words that already match are not written again. When given, current must hold as many words
    // as the loop covers, the smaller of the EEPROM size and the image.
    if (current != nullptr && current[i] == image[i]) continue;
    const OXL_STATUS status = OxlWriteEeprom16(handle, i, image[i]);
    if (status != OXL_SUCCESS && firstFailure == OXL_SUCCESS) firstFailure = status;
  }
  // Runs even after a failed word; the earlier write failure still takes precedence in the result.
  const OXL_STATUS checksum = OxlUpdateEepromChecksum(handle);
  return firstFailure != OXL_SUCCESS ? firstFailure : checksum;
}

OXL_STATUS _OxlPvxWriteEepromImageToBuffer(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
                                           BOOLEAN writeMac, UINT16* buffer, UINT32 bufferWords) {
  entering(__func__);
  if (handle == nullptr) return OXL_BAD_PARAMETER;
  if (image == nullptr || buffer == nullptr) return OxlCode(OXL_CODE_EEPROM_BAD_IMAGE);
  // The address is patched into the image itself before the copy, so image and buffer both end up
  // with it. Any writeMac other than TRUE keeps the adapter's address.
  if (writeMac != TRUE && holdsMacWords(handle, imageWords)) {
    if (OXL_STATUS status = _OxlPvxWriteMacAddressToImage(handle, image, imageWords); status != OXL_SUCCESS)
      return status;
  }
  // The shorter of the two lengths bounds the copy; buffer words beyond the image keep their
  // contents.
  std::copy(image, image + std::min(imageWords, bufferWords), buffer);
  return OXL_SUCCESS;
}
