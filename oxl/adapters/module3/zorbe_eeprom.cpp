// Module 3's NVM slots over the zorbe layer's NVM routines.
#include "oxl/adapters/module3/zorbe_eeprom.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "oxl/adapters/module3/oxl_module3.h"
#include "oxl/adapters/module3/oxl_zorbe_adapter.h"
#include "oxl/adapters/module3/zorbe/zorbe_api.h"
#include "oxl/adapters/module3/zorbe/zorbe_common.h"
#include "oxl/adapters/module3/zorbe/zorbe_device_ids.h"
#include "oxl/device/oxl_eeprom_crc.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_keep_config.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"

namespace {

// Debug masks for OxlMaskedDebugPrint: kEntry tags the "Entering" lines printed by enter(), kLog
// the messages about what detection and image writes are doing.
constexpr UINT32 kEntry = OXL_DEBUG_ENTRY;
constexpr UINT32 kLog = OXL_DEBUG_EEPROM;

// NVM words the module reads.
constexpr UINT32 kControlWord = 0;
constexpr UINT32 kPhyFirmware0 = 4;
constexpr UINT32 kPhyFirmware1 = 5;
constexpr UINT32 kPcieBlock = 6;
// An offset inside the block that word 6 points at, not an NVM address of its own: with word 6
// holding 0x0100 the control word is read from 0x0105. kQxbMacCopyInPcieBlock is used the same
// way.
constexpr UINT32 kPcieControlInBlock = 5;
constexpr UINT32 kLanMac0 = 9;
constexpr UINT32 kLanMac1 = 10;
constexpr UINT32 kFirmwareExtension = 15;
constexpr UINT32 kImageRevision = 24;
constexpr UINT32 kAltSanBlock = 39;
constexpr UINT32 kSanBlock = 40;
constexpr UINT32 kVersion0 = 41;
constexpr UINT32 kVersion1 = 42;
constexpr UINT32 kPointer43 = 43;
constexpr UINT32 kETrackLow = 45;
constexpr UINT32 kETrackHigh = 46;
constexpr UINT32 kAltMacBlock = 55;
constexpr UINT32 kFreeSpaceBlock = 62;
constexpr UINT32 kQxbMacCopyInPcieBlock = 17;

// Bits 8 to 11 of word 0, the size field that sizeField() computes.
constexpr UINT16 kSizeFieldMask = 0x0F00;
constexpr unsigned kSizeFieldShift = 8;
// These bits overlap the size field in the same word 0. The two uses stay apart because the
// size-word update and check act on SPI parts only, while the firmware-area bits are carried over
// for emulated NVM only.
constexpr UINT16 kFirmwareAreaBits = 0x0700;
// A bank of a flash image counts as valid when bits 7 and 6 of its first word read 01, so both 00
// and 11 are refused.
constexpr UINT16 kBankValidMask = 0x00C0;
constexpr UINT16 kBankValid = 0x0040;
// Set in word 15, this bit makes the rest of the word a count of 4 KB units, each kBankWords
// (2048) words long. Clear, the word is a plain word address.
constexpr UINT16 kFourKbUnits = 0x8000;
constexpr UINT32 kBankWords = 2048;
constexpr UINT32 kProbePattern = 0xA5A5;
// Sizes assumed for the two SPI address widths while probing: 0x8000 words for 16 bits, 256 for 8
// bits. Both must fit the 16-bit word_size they are cast into.
constexpr UINT32 kWideWords = 0x8000;
constexpr UINT32 kNarrowWords = 256;
constexpr UINT32 kManualProbeWords = 0x8000;
// Nine characters and the terminator, the length of "%04x.%04x". Buffers passed to
// _OxlZorbeGetEepromVersion must hold at least this many.
constexpr UINT32 kVersionText = 10;
// Word offsets from the start of the manageability block; evaluateAsf2Sections adds each to the
// block's location.
constexpr UINT32 kAsf2Sections[] = {0, 5, 6, 7, 8, 10};
constexpr UINT32 kFirmwareSections = 8;

// A pointer word is usable when it is neither 0 nor 0xFFFF, the value of erased cells. Following
// either would land in the control words or at the far end of the address space.
constexpr bool valid(UINT16 word) { return word != 0 && word != 0xFFFF; }

void enter(const char* name, const char* purpose = "") {
  OxlMaskedDebugPrint(kEntry, "Entering %s%s\n", name, purpose);
}

OXL_MAC_TYPE macOf(OXL_ADAPTER_HANDLE handle) { return handle->OxlMacType; }
bool isQxa(OXL_ADAPTER_HANDLE handle) { return macOf(handle) == OXL_MAC_TYPE_ZORBE_QXA; }
bool isQxb(OXL_ADAPTER_HANDLE handle) { return macOf(handle) == OXL_MAC_TYPE_ZORBE_QXB; }
bool isQxd(OXL_ADAPTER_HANDLE handle) { return macOf(handle) == OXL_MAC_TYPE_ZORBE_QXD; }
// This test and flashBacked() compare enum values, so they depend on the numeric order of the
// OXL_MAC_TYPE_ZORBE_ constants. A new type has to be placed in that order with care.
bool secondGenerationOn(OXL_ADAPTER_HANDLE handle) { return macOf(handle) > OXL_MAC_TYPE_ZORBE_QXA; }
bool flashBacked(OXL_ADAPTER_HANDLE handle) { return macOf(handle) >= OXL_MAC_TYPE_ZORBE_QXC; }

// A device word through the public path; false when it cannot be read.
bool deviceWord(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT16* word) {
  return OxlReadEeprom16(handle, index, word) == OXL_SUCCESS;
}

// A device pointer that can be read and is valid.
bool devicePointer(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT16* pointer) {
  return deviceWord(handle, index, pointer) && valid(*pointer);
}

// NVM words hold the address low byte first. The address 11:22:33:44:55:66 becomes 0x2211, 0x4433
// and 0x6655 for k = 0, 1 and 2; _OxlZorbeReadMacAddressFromEeprom splits words the opposite way.
UINT16 macWord(const UINT8* address, UINT32 k) { return static_cast<UINT16>(address[2 * k] | address[2 * k + 1] << 8); }

// Three address words from `at`: the first failed write ends it, and is the answer.
OXL_STATUS writeMacWords(OXL_ADAPTER_HANDLE handle, UINT32 at, const UINT8* address) {
  for (UINT32 k = 0; k < 3; ++k)
    if (OXL_STATUS status = OxlWriteEeprom16(handle, at + k, macWord(address, k)); status != OXL_SUCCESS)
      return status;
  return OXL_SUCCESS;
}

// The LAN port's MAC block: its pointer read and valid, or the answer why not.
// A pointer of 0 would put the address over the control words.
OXL_STATUS lanMacBlock(OXL_ADAPTER_HANDLE handle, UINT32 port, UINT16* block) {
  // Port 0 uses word 9, any other port word 10. The pointer is stored in *block even when it is
  // then refused, so callers must look at the status before using it.
  const OXL_STATUS status = OxlReadEeprom16(handle, port == 0 ? kLanMac0 : kLanMac1, block);
  if (status != OXL_SUCCESS) return status;
  return valid(*block) ? OXL_SUCCESS : OxlCode(OXL_CODE_EEPROM_BAD_IMAGE);
}

// Folds the layer's codes into three library answers. Only "not implemented" keeps its meaning;
// every other failure becomes a read failure.
OXL_STATUS layerRead(int32_t status) {
  if (status == ZORBE_SUCCESS) return OXL_SUCCESS;
  if (status == ZORBE_NOT_IMPLEMENTED) return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  return OxlCode(OXL_CODE_EEPROM_READ_FAILED);
}

OXL_STATUS layerWrite(OXL_ADAPTER_HANDLE handle, int32_t status) {
  // A write that reached the shadow RAM's protected range did all the part
  // lets it do; a SPI part that refused a write took none of it.
  if (status == ZORBE_SUCCESS || (status == ZORBE_ERR_FLSW_PROTECTED && flashBacked(handle))) return OXL_SUCCESS;
  if (status == ZORBE_NOT_IMPLEMENTED) return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  return OxlCode(OXL_CODE_EEPROM_WRITE_FAILURE);
}

// Only the layer's verdict matters here; the checksum value it hands back is dropped.
bool checksumHolds(zorbe_hw* hw) {
  UINT16 checksum = 0;
  bool holds = zorbe_validate_eeprom_checksum(hw, &checksum) == ZORBE_SUCCESS;
  OxlMaskedDebugPrint(kLog, "Checksum is %s\n", holds ? "Correct" : "Incorrect");
  return holds;
}

// Judged by the handle's EepromInfo and not by the hardware record, so the answer is only as
// current as the last _OxlZorbeFillEepromInfo or _OxlZorbeSetEepromMode.
bool eepromInfoIsSpi(OXL_ADAPTER_HANDLE handle) { return handle->EepromInfo.Type == OXL_EEPROM_SPI; }

// The base-2 logarithm of the size, rounded down, less 6. For 0x8000 words the loop shifts 15
// times and the field is 9; for 256 words it shifts 8 times and the field is 2.
UINT32 sizeField(UINT32 words) {
  UINT32 shifts = 0;
  for (UINT32 s = words; s > 1; s >>= 1) ++shifts;
  // Below 64 words (an adapter opened without NVM access) the field is 0.
  return shifts >= 6 ? shifts - 6 : 0;
}

// The manageability block's first word from word 15's value.
UINT32 blockLocation(UINT16 word) {
  // With bit 15 set, 0x8003 gives 3 × 2048 = 0x1800. The modulo keeps the result inside 64K words,
  // so 0x8020 (32 units) wraps to 0.
  if ((word & kFourKbUnits) != 0) return ((word & 0x7FFFu) * kBankWords) % 0x10000;
  return word;
}

OXL_STATUS evaluateAsf2Sections(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, UINT32 location,
                                BOOLEAN update) {
  OXL_STATUS status = OXL_SUCCESS;
  // The first failing section ends the loop. With update set, the sections before it have already
  // been handled, so a failure can leave the block partly updated.
  for (UINT32 section : kAsf2Sections) {
    status = _OxlEvaluateEepromAsf2Crc(handle, image, imageWords, static_cast<UINT16>(location + section), update);
    if (status != OXL_SUCCESS) break;
  }
  return status;
}

// A third-generation flash image of two shadow-RAM banks and the firmware area.
OXL_STATUS evaluateFlashImage(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN update) {
  // Both banks must be present, since the validity test below may read the first word of the
  // second one.
  if (imageWords < 2 * kBankWords) return OxlCode(OXL_CODE_EEPROM_BAD_IMAGE);
  UINT32 bank = 0;
  if ((image[0] & kBankValidMask) == kBankValid)
    bank = 0;
  else if ((image[kBankWords] & kBankValidMask) == kBankValid)
    bank = kBankWords;
  else
    return OxlCode(OXL_CODE_EEPROM_BAD_IMAGE);
  // Word 15 of the valid bank must be in 4 KB units here. 0xFFFF also has bit 15 set, which is why
  // it is refused separately.
  UINT16 pointer = image[bank + kFirmwareExtension];
  if ((pointer & kFourKbUnits) == 0 || pointer == 0xFFFF) return OxlCode(OXL_CODE_EEPROM_BAD_IMAGE);
  // Bit 15 needs no masking: 0x8000 × 2048 is a multiple of 0x10000 and drops out in the modulo. A
  // pointer of 0x8002 therefore gives 0x1000.
  UINT32 start = (static_cast<UINT32>(pointer) * kBankWords) % 0x10000;
  // The area is 64K words when bits 8 to 10 of the bank's first word equal 4, otherwise 128K
  // words.
  UINT32 areaWords = ((image[bank] & kFirmwareAreaBits) >> 8) == 4 ? 0x10000 : 0x20000;
  // The start is compared first so that the subtraction cannot wrap below zero.
  if (start >= imageWords || imageWords - start < areaWords) return OxlCode(OXL_CODE_FLASH_BAD_IMAGE);
  // The image pointer is moved to the firmware area, so the sections are counted from location 0
  // and the limit is the area's size, not the whole image's.
  return evaluateAsf2Sections(handle, image + start, areaWords, 0, update);
}

}  // namespace

// ---- Size and detection

OXL_STATUS _OxlZorbeGetEepromSize(OXL_ADAPTER_HANDLE handle, UINT32* words) {
  if (words == nullptr) return OXL_BAD_PARAMETER;
  zorbe_hw* hw = _OxlZorbeHw(handle);
  if (hw == nullptr) return OxlInvalidHandleStatus();
  // An adapter opened without NVM access reports 0 words as a success and leaves the hardware
  // alone.
  if ((handle->InitFlags & ZORBE_INIT_NVM_ACCESS) == 0) {
    *words = 0;
    return OXL_SUCCESS;
  }
  // Once detected by probing, the settings are kept as they are. Otherwise EepromInfo is refreshed
  // from the hardware record on every call, and detection runs when that record has no usable
  // type. Detection's own status is not passed on; the size it leaves behind is the answer.
  if (!handle->EepromInfo.ManuallyDetected) {
    _OxlZorbeFillEepromInfo(handle);
    if (hw->eeprom.type == zorbe_eeprom_uninitialized || hw->eeprom.type == zorbe_eeprom_none)
      _OxlZorbeDetectEeprom(handle);
  }
  *words = handle->EepromInfo.SizeInWords;
  return OXL_SUCCESS;
}

// Copies the layer's view (hw->eeprom) into the handle's EepromInfo, so changes to size or width
// belong in the hardware record before this is called. The handle must have a hardware record, as
// it is dereferenced without a test.
void _OxlZorbeFillEepromInfo(OXL_ADAPTER_HANDLE handle) {
  enter(__func__);
  const zorbe_eeprom_info& eeprom = _OxlZorbeHw(handle)->eeprom;
  OXL_EEPROM_INFORMATION& info = handle->EepromInfo;
  switch (eeprom.type) {
    case zorbe_eeprom_spi:
      info.Detected = TRUE;
      info.Present = TRUE;
      info.Type = OXL_EEPROM_SPI;
      info.SizeInWords = eeprom.word_size;
      info.AddressBits = eeprom.address_bits;
      break;
    // The address width is left as it was, because emulated NVM is not reached by SPI address
    // bits.
    case zorbe_flash:
      info.Detected = TRUE;
      info.Present = TRUE;
      info.Type = OXL_EEPROM_EMULATED;
      info.SizeInWords = eeprom.word_size;
      break;
    default:
      info.Present = FALSE;
      info.Type = OXL_EEPROM_NONE;
      info.SizeInWords = 0;
      info.AddressBits = eeprom.address_bits;
      break;
  }
}

// Tries the layer's own parameters first and probes by hand only when the layer finds no part, or
// when an SPI part's checksum holds at neither address width. Probing writes to the NVM, so it
// comes last.
OXL_STATUS _OxlZorbeDetectEeprom(OXL_ADAPTER_HANDLE handle) {
  zorbe_hw* hw = _OxlZorbeHw(handle);
  OxlMaskedDebugPrint(kLog, "Setting shared code EEPROM settings..\n");
  zorbe_init_eeprom_params(hw);
  // The delay stays 0 while the settings are still being tried, and is set to 10 only once the
  // stored settings have proved to work.
  hw->eeprom.semaphore_delay = 0;
  if (hw->eeprom.type == zorbe_eeprom_none) {
    OxlMaskedDebugPrint(kLog, "Manually detecting EEPROM settings because EEPROM image and EEC is invalid\n");
    return _OxlZorbeManuallyDetectEeprom(handle);
  }
  OxlMaskedDebugPrint(kLog, "Shared code settings seem to work - bypassing manual EEPROM detection.\n");
  _OxlZorbeFillEepromInfo(handle);
  OxlMaskedDebugPrint(kLog, "Validating EEPROM settings work\n");
  if (_OxlZorbeAreStoredSettingsWorkable(handle)) {
    hw->eeprom.semaphore_delay = 10;
    return OXL_SUCCESS;
  }
  // A failed checksum on a flash-backed part does not call the settings into doubt: there is no
  // SPI address width to find, so the probing writes are skipped and detection succeeds.
  if (flashBacked(handle)) return OXL_SUCCESS;
  OxlMaskedDebugPrint(kLog, "Manually detecting EEPROM settings because EEPROM image validation failed.\n");
  return _OxlZorbeManuallyDetectEeprom(handle);
}

// A checksum that holds is taken as proof that the address width is right. If it fails, the other
// width is tried (8 becomes 16, anything else becomes 8). This changes state: the flipped width
// stays in both EepromInfo and the hardware record, even when the second check fails too.
BOOLEAN _OxlZorbeAreStoredSettingsWorkable(OXL_ADAPTER_HANDLE handle) {
  enter(__func__);
  zorbe_hw* hw = _OxlZorbeHw(handle);
  _OxlZorbeFillEepromInfo(handle);
  OxlMaskedDebugPrint(kLog, "Verifying EEPROM checksum\n");
  if (checksumHolds(hw)) return TRUE;
  UINT16 flipped = hw->eeprom.address_bits == 8 ? 16 : 8;
  handle->EepromInfo.AddressBits = flipped;
  hw->eeprom.address_bits = flipped;
  OxlMaskedDebugPrint(kLog, "Verifying EEPROM checksum\n");
  return checksumHolds(hw) ? TRUE : FALSE;
}

OXL_STATUS _OxlZorbeManuallyDetectEeprom(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  zorbe_hw* hw = _OxlZorbeHw(handle);
  if (hw == nullptr) return OxlInvalidHandleStatus();
  enter(__func__);
  // A provisional size for the checksum attempt that opens _OxlZorbeDetermineEepromType; the real
  // one replaces it once the address width is known.
  hw->eeprom.word_size = static_cast<UINT16>(kManualProbeWords);
  _OxlZorbeDetermineEepromType(handle);
  // _OxlZorbeDetermineEepromType returns nothing; this flag is how it reports that a width was
  // found.
  if (!handle->EepromInfo.ManuallyDetected) {
    OxlMaskedDebugPrint(kLog, "Unable to detect EEPROM\n");
    _OxlZorbeFillEepromInfo(handle);
    return OxlCode(OXL_CODE_EEPROM_BAD_IMAGE);
  }
  // The size can only be measured after the width works. It goes into the hardware record first,
  // because _OxlZorbeFillEepromInfo then copies it over the assumed size that
  // _OxlZorbeSetEepromMode left in EepromInfo.
  UINT32 words = 0;
  _OxlGenericDetectEepromSize(handle, &words);
  hw->eeprom.word_size = static_cast<UINT16>(words);
  _OxlZorbeFillEepromInfo(handle);
  return OXL_SUCCESS;
}

namespace {

// An 8-bit part takes a 16-bit probe's first address byte as its address
// and the rest as data, inside its last page; the words such a part holds
// are kept before that probe, to be put back once 8 bits prove to work.
bool keepNarrowWords(zorbe_hw* hw, UINT16* words) {
  // The hardware record is left in 8-bit mode with 256 words, so the caller has to set the mode
  // again before the next probe.
  hw->eeprom.type = zorbe_eeprom_spi;
  hw->eeprom.address_bits = 8;
  hw->eeprom.word_size = static_cast<UINT16>(kNarrowWords);
  return zorbe_read_eeprom_buffer(hw, 0, static_cast<UINT16>(kNarrowWords), words) == ZORBE_SUCCESS;
}

// Needs working 8-bit settings in the hardware record. Only words that differ from the kept copy
// are written, and if the part cannot be read back nothing is written at all.
void restoreNarrowWords(zorbe_hw* hw, const UINT16* kept) {
  UINT16 now[kNarrowWords];
  if (zorbe_read_eeprom_buffer(hw, 0, static_cast<UINT16>(kNarrowWords), now) != ZORBE_SUCCESS) return;
  for (UINT16 w = 0; w < kNarrowWords; ++w)
    if (now[w] != kept[w]) zorbe_write_eeprom(hw, w, kept[w]);
}

}  // namespace

// Finds the address width in three steps: the stored settings with either width, then a write
// probe with 16 bits, then one with 8 bits. Success is reported through ManuallyDetected; if no
// width works the flag is left untouched and the 8-bit settings remain.
void _OxlZorbeDetermineEepromType(OXL_ADAPTER_HANDLE handle) {
  enter(__func__);
  zorbe_hw* hw = _OxlZorbeHw(handle);
  OXL_EEPROM_INFORMATION& info = handle->EepromInfo;
  if (_OxlZorbeAreStoredSettingsWorkable(handle)) {
    // The checksum held although the layer knew no part type, so the part is recorded as SPI with
    // the width that worked.
    if (hw->eeprom.type == zorbe_eeprom_none) _OxlZorbeSetEepromMode(handle, hw->eeprom.address_bits);
    OxlMaskedDebugPrint(kLog, "Initial settings for EEPROM addressing works, usiing %d bit addressing.\n",
                        hw->eeprom.address_bits);
    info.ManuallyDetected = TRUE;
    return;
  }
  UINT16 narrow[kNarrowWords];
  // Has to run before the 16-bit probe, which is what may damage a narrow part. If the words could
  // not be read, kept is false and nothing is put back later.
  const bool kept = keepNarrowWords(hw, narrow);
  _OxlZorbeSetEepromMode(handle, 16);
  if (_OxlZorbeDoesEepromAccessWork(handle)) {
    info.ManuallyDetected = TRUE;
    OxlMaskedDebugPrint(kLog, "Manually detected working 16 bit addressing mode.\n");
    return;
  }
  // Reached only after the 16-bit probe failed. When 16 bits do work, the kept words are simply
  // dropped, since they were read with the wrong width.
  _OxlZorbeSetEepromMode(handle, 8);
  if (_OxlZorbeDoesEepromAccessWork(handle)) {
    if (kept) restoreNarrowWords(hw, narrow);
    info.ManuallyDetected = TRUE;
    OxlMaskedDebugPrint(kLog, "Manually detected working 8 bit addressing mode.\n");
    return;
  }
  OxlMaskedDebugPrint(kLog, "EEPROM addressing mode manual detection not succeeded. No working addressing mode.\n");
}

// Sets type, width and assumed size in EepromInfo and the hardware record together; the probe
// takes its test word from that size, so the three must change as one.
void _OxlZorbeSetEepromMode(OXL_ADAPTER_HANDLE handle, UINT16 addressBits) {
  enter(__func__);
  zorbe_hw* hw = _OxlZorbeHw(handle);
  OXL_EEPROM_INFORMATION& info = handle->EepromInfo;
  UINT32 words = addressBits == 16 ? kWideWords : kNarrowWords;
  info.Type = OXL_EEPROM_SPI;
  hw->eeprom.type = zorbe_eeprom_spi;
  info.AddressBits = addressBits;
  hw->eeprom.address_bits = addressBits;
  info.SizeInWords = words;
  hw->eeprom.word_size = static_cast<UINT16>(words);
  OxlMaskedDebugPrint(kLog, "Setting SPI %d bit address EEPROM\n", addressBits);
}

// Writes a pattern to the last word and reads it back: word 0x7FFF in 16-bit mode, 0xFF in 8-bit
// mode. Only the value read back decides; the statuses of the layer's calls are not consulted.
BOOLEAN _OxlZorbeDoesEepromAccessWork(OXL_ADAPTER_HANDLE handle) {
  enter(__func__);
  zorbe_hw* hw = _OxlZorbeHw(handle);
  UINT16 last = static_cast<UINT16>(hw->eeprom.word_size - 1);
  UINT16 saved = 0;
  OxlMaskedDebugPrint(kLog, "Reading word 0x%x from EEPROM to save it off.\n", last);
  zorbe_read_eeprom(hw, last, &saved);
  OxlMaskedDebugPrint(kLog, "Writing 0x%x to word 0x%x in EEPROM\n", kProbePattern, last);
  zorbe_write_eeprom(hw, last, static_cast<UINT16>(kProbePattern));
  UINT16 readBack = 0;
  zorbe_read_eeprom(hw, last, &readBack);
  OxlMaskedDebugPrint(kLog, "Read 0x%x from word 0x%x in EEPROM\n", readBack, last);
  bool works = readBack == kProbePattern;
  if (works)
    OxlMaskedDebugPrint(kLog, "Current settings work. EEPROM detection succeeded\n");
  else
    OxlMaskedDebugPrint(kLog, "Current settings do not work. EEPROM detection not yet complete.\n");
  // A probe that did not read back may still have landed: give the word back either way.
  zorbe_write_eeprom(hw, last, saved);
  return works ? TRUE : FALSE;
}

// ---- Words and buffers

namespace {

// The size query's failure, or "index bad" for a word at or past the size.
OXL_STATUS checkWordIndex(OXL_ADAPTER_HANDLE handle, UINT32 index) {
  // The index must be strictly below the size, so with 0x8000 words the last good index is 0x7FFF,
  // and a size of 0 refuses every index. The check also comes before the callers cut the index to
  // 16 bits.
  UINT32 size = 0;
  OXL_STATUS status = OxlGetEepromSize(handle, &size);
  if (status != OXL_SUCCESS) return status;
  return index < size ? OXL_SUCCESS : OxlCode(OXL_CODE_EEPROM_BAD_INDEX);
}

}  // namespace

OXL_STATUS _OxlZorbeReadEeprom16(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT16* value) {
  if (value == nullptr) return OXL_BAD_PARAMETER;
  if (OXL_STATUS status = checkWordIndex(handle, index); status != OXL_SUCCESS) return status;
  if (zorbe_read_eeprom(_OxlZorbeHw(handle), static_cast<UINT16>(index), value) != ZORBE_SUCCESS)
    return OxlCode(OXL_CODE_EEPROM_READ_FAILED);
  return OXL_SUCCESS;
}

// Every layer failure is a write failure here, including the protected-range code that the buffer
// write accepts on flash-backed parts through layerWrite().
OXL_STATUS _OxlZorbeWriteEeprom16(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT16 value) {
  if (OXL_STATUS status = checkWordIndex(handle, index); status != OXL_SUCCESS) return status;
  if (zorbe_write_eeprom(_OxlZorbeHw(handle), static_cast<UINT16>(index), value) != ZORBE_SUCCESS)
    return OxlCode(OXL_CODE_EEPROM_WRITE_FAILURE);
  return OXL_SUCCESS;
}

namespace {

// Tests the last word of the run, summed in 64 bits so that a large first cannot wrap round to a
// small number. With 0x8000 words, first 0x7FFE and count 2 ends at 0x7FFF and passes, while count
// 3 reaches 0x8000 and fails. An empty run is refused, which also keeps the minus one from going
// below zero.
bool runInside(OXL_ADAPTER_HANDLE handle, UINT32 first, UINT32 count, const UINT16* buffer) {
  if (count == 0 || buffer == nullptr) return false;
  UINT32 size = 0;
  OxlGetEepromSize(handle, &size);
  return static_cast<UINT64>(first) + count - 1 < size;
}

}  // namespace

OXL_STATUS _OxlZorbeReadEepromBuffer16(OXL_ADAPTER_HANDLE handle, UINT32 first, UINT32 count, UINT16* buffer) {
  if (!runInside(handle, first, count, buffer)) return OXL_BAD_PARAMETER;
  return layerRead(
      zorbe_read_eeprom_buffer(_OxlZorbeHw(handle), static_cast<UINT16>(first), static_cast<UINT16>(count), buffer));
}

// A bad range, an empty run and a NULL buffer all answer bad parameter, before the layer is
// called.
OXL_STATUS _OxlZorbeWriteEepromBuffer16(OXL_ADAPTER_HANDLE handle, UINT32 first, UINT32 count, UINT16* buffer) {
  if (!runInside(handle, first, count, buffer)) return OXL_BAD_PARAMETER;
  return layerWrite(handle, zorbe_write_eeprom_buffer(_OxlZorbeHw(handle), static_cast<UINT16>(first),
                                                     static_cast<UINT16>(count), buffer));
}

// ---- Checksum and size word

OXL_STATUS _OxlZorbeCalculateEepromChecksum(OXL_ADAPTER_HANDLE handle, UINT16* checksum) {
  if (checksum == nullptr) return OXL_BAD_PARAMETER;
  // The value comes from the layer's validation, so this succeeds only when the stored checksum is
  // also right; a mismatch answers "bad image" and not a computed value.
  if (zorbe_validate_eeprom_checksum(_OxlZorbeHw(handle), checksum) != ZORBE_SUCCESS)
    return OxlCode(OXL_CODE_EEPROM_BAD_IMAGE);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeUpdateEepromChecksum(OXL_ADAPTER_HANDLE handle) {
  enter(__func__, " to update checksum in EEPROM");
  if (zorbe_update_eeprom_checksum(_OxlZorbeHw(handle)) != ZORBE_SUCCESS) return OxlCode(OXL_CODE_EEPROM_WRITE_FAILURE);
  return OXL_SUCCESS;
}

BOOLEAN _OxlZorbeVerifyEepromChecksum(OXL_ADAPTER_HANDLE handle) {
  UINT16 checksum = 0;
  return zorbe_validate_eeprom_checksum(_OxlZorbeHw(handle), &checksum) == ZORBE_SUCCESS ? TRUE : FALSE;
}

// Builds the word 0 that would match the detected size and stores nothing in the NVM. The other
// bits come from the image if there is one, else from the device, but the size is the device's in
// both cases. For 0x4000 words the field is 8, so a word of 0x1234 becomes 0x1834.
OXL_STATUS _OxlZorbeCalculateEepromSizeWordEx(OXL_ADAPTER_HANDLE handle, UINT16* sizeWord, const UINT16* image,
                                              UINT32 imageWords) {
  enter(__func__);
  if (sizeWord == nullptr) return OXL_BAD_PARAMETER;
  UINT32 size = 0;
  OXL_STATUS status = OxlGetEepromSize(handle, &size);
  if (status != OXL_SUCCESS) return status;
  UINT16 word = 0;
  if (image != nullptr && imageWords != 0) {
    word = image[kControlWord];
  } else {
    status = OxlReadEeprom16(handle, kControlWord, &word);
    if (status != OXL_SUCCESS) return status;
  }
  *sizeWord = static_cast<UINT16>((word & ~kSizeFieldMask) | (sizeField(size) << kSizeFieldShift & kSizeFieldMask));
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeCalculateEepromSizeWord(OXL_ADAPTER_HANDLE handle, UINT16* sizeWord) {
  return _OxlZorbeCalculateEepromSizeWordEx(handle, sizeWord, nullptr, 0);
}

// Corrects the size field in the image, or in the device when there is no image. An image of 0
// words counts as none, so the device's word is then read and may be written. On parts that are
// not SPI it succeeds at once and leaves *updated unset, so callers should initialise it.
OXL_STATUS _OxlZorbeUpdateEepromSizeWord(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
                                         BOOLEAN* updated) {
  enter(__func__);
  if (!eepromInfoIsSpi(handle)) return OXL_SUCCESS;
  UINT16 sizeWord = 0;
  OXL_STATUS status = _OxlZorbeCalculateEepromSizeWordEx(handle, &sizeWord, image, imageWords);
  if (status != OXL_SUCCESS) {
    if (updated != nullptr) *updated = FALSE;
    return status;
  }
  bool inImage = image != nullptr && imageWords != 0;
  UINT16 current = 0;
  if (inImage) {
    current = image[kControlWord];
  } else {
    status = OxlReadEeprom16(handle, kControlWord, &current);
  }
  // Writing only on a difference spares the device a needless write, and lets *updated report a
  // change that was really made.
  bool differs = status == OXL_SUCCESS && current != sizeWord;
  if (differs) {
    if (inImage)
      image[kControlWord] = sizeWord;
    else
      status = OxlWriteEeprom16(handle, kControlWord, sizeWord);
  }
  if (updated != nullptr) *updated = differs && status == OXL_SUCCESS ? TRUE : FALSE;
  return status;
}

// Recomputes the word from the device and compares it with what is stored; since the other bits
// come from the same word, only a wrong size field can make them differ. Parts that are not SPI
// have no such field to check and pass.
OXL_STATUS _OxlZorbeVerifyEepromSizeWord(OXL_ADAPTER_HANDLE handle) {
  enter(__func__);
  if (!eepromInfoIsSpi(handle)) return OXL_SUCCESS;
  UINT16 sizeWord = 0;
  OXL_STATUS status = _OxlZorbeCalculateEepromSizeWord(handle, &sizeWord);
  if (status != OXL_SUCCESS) return status;
  UINT16 word = 0;
  status = OxlReadEeprom16(handle, kControlWord, &word);
  if (status == OXL_SUCCESS && word != sizeWord) return OxlCode(OXL_CODE_EEPROM_SIZE_INCORRECT);
  return status;
}

// ---- Port, addresses, version

UINT32 _OxlZorbeGetLanPort(OXL_ADAPTER_HANDLE handle) {
  UINT16 block = 0;
  UINT16 control = 0;
  OxlReadEeprom16(handle, kPcieBlock, &block);
  OxlReadEeprom16(handle, static_cast<UINT32>(block) + kPcieControlInBlock, &control);
  UINT32 function = handle->DeviceLocation.Pci.Function;
  // The swap flag sits at bit 10 of the PCIe control word on the QXA and at bit 3 on the later
  // types.
  const UINT16 swapBit = isQxa(handle) ? 1u << 10 : 1u << 3;
  if ((control & swapBit) == 0) return function;
  // These QXA device ids keep port equal to PCI function even when the swap bit is set.
  if (isQxa(handle) && ZorbeIdIn(ZORBE_QXA_NO_LAN_SWAP_DEVICE_IDS, handle->VendorInfo.Device)) return function;
  // With the swap bit set, function 0 is port 1 and function 1 is port 0.
  return function == 0 ? 1 : 0;
}

OXL_STATUS _OxlZorbeReadMacAddressFromEeprom(OXL_ADAPTER_HANDLE handle, OXL_MAC_ADDRESS_TYPE type, UINT8* address) {
  if (address == nullptr) return OXL_BAD_PARAMETER;
  if (type == OXL_MAC_ADDRESS_TYPE_SAN) {
    // The SAN address is left to the layer, and any failure there is reported as an unsupported
    // feature.
    if (zorbe_get_san_mac_addr(_OxlZorbeHw(handle), address) == ZORBE_SUCCESS) return OXL_SUCCESS;
    return OxlCode(OXL_CODE_FEATURE_NOT_SUPPORTED);
  }
  if (type != OXL_MAC_ADDRESS_TYPE_LAN) return OxlCode(OXL_CODE_FEATURE_NOT_SUPPORTED);
  UINT16 block = 0;
  if (OXL_STATUS status = lanMacBlock(handle, OxlGetLanPort(handle), &block); status != OXL_SUCCESS) return status;
  // The caller's address changes only once all three words were read.
  UINT8 read[6] = {};
  for (UINT32 k = 0; k < 3; ++k) {
    UINT16 word = 0;
    // The address starts one word after the block pointer: with word 9 holding 0x0200, port 0's
    // address is in words 0x0201 to 0x0203.
    if (OXL_STATUS status = OxlReadEeprom16(handle, static_cast<UINT32>(block) + 1 + k, &word); status != OXL_SUCCESS)
      return status;
    read[2 * k] = static_cast<UINT8>(word);
    read[2 * k + 1] = static_cast<UINT8>(word >> 8);
  }
  std::memcpy(address, read, sizeof read);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeWriteMacAddressToEeprom(OXL_ADAPTER_HANDLE handle, OXL_MAC_ADDRESS_TYPE type, UINT8* address) {
  if (address == nullptr) return OXL_BAD_PARAMETER;
  if (type == OXL_MAC_ADDRESS_TYPE_SAN) {
    if (zorbe_set_san_mac_addr(_OxlZorbeHw(handle), address) == ZORBE_SUCCESS) return OXL_SUCCESS;
    UINT16 block = 0;
    if (devicePointer(handle, kAltSanBlock, &block))
      writeMacWords(handle, block + (handle->DeviceLocation.Pci.Function == 1 ? 4u : 1u), address);
    return OxlCode(OXL_CODE_FEATURE_NOT_SUPPORTED);
  }
  if (type != OXL_MAC_ADDRESS_TYPE_LAN) return OxlCode(OXL_CODE_FEATURE_NOT_SUPPORTED);
  UINT32 port = OxlGetLanPort(handle);
  UINT16 block = 0;
  if (OXL_STATUS status = lanMacBlock(handle, port, &block); status != OXL_SUCCESS) return status;
  // The copies follow only an address their block took.
  const OXL_STATUS status = writeMacWords(handle, static_cast<UINT32>(block) + 1, address);
  if (status != OXL_SUCCESS) return status;
  UINT16 pcie = 0;
  // The QXB holds a second copy of port 0's address in the PCIe block. Like the alternate copy
  // below, its write status is dropped: the answer reflects the port's own block alone.
  if (isQxb(handle) && port == 0 && devicePointer(handle, kPcieBlock, &pcie))
    writeMacWords(handle, static_cast<UINT32>(pcie) + kQxbMacCopyInPcieBlock, address);
  if (!secondGenerationOn(handle)) return status;
  UINT16 alternate = 0;
  if (devicePointer(handle, kAltMacBlock, &alternate)) {
    UINT16 control = 0;
    OxlReadEeprom16(handle, kPcieBlock, &pcie);
    OxlReadEeprom16(handle, static_cast<UINT32>(pcie) + kPcieControlInBlock, &control);
    UINT32 slot = port;
    // Port numbers already include the swap that _OxlZorbeGetLanPort makes for this bit; swapping
    // again returns the slot to the PCI function. Function 0 with the bit set is port 1 and uses
    // slot 0. Each slot is three words with no leading word, so slot 1 starts at alternate + 3.
    if ((control & (1u << 3)) != 0) slot = port != 1 ? 1 : 0;
    writeMacWords(handle, alternate + 3 * slot, address);
  }
  return status;
}

// SPI parts show words 41 and 42 in hex; flash-backed parts show word 24 split into 4, 8 and 4
// bits, so 0x1234 reads "1.23.4". Words 41 and 42 are read first on both kinds, and a failure
// there ends the call before word 24 is tried.
OXL_STATUS _OxlZorbeGetEepromVersion(OXL_ADAPTER_HANDLE handle, CHAR* version) {
  if (handle == nullptr || version == nullptr) return OXL_BAD_PARAMETER;
  UINT16 first = 0;
  UINT16 second = 0;
  OXL_STATUS status = OxlReadEeprom16(handle, kVersion0, &first);
  if (status != OXL_SUCCESS) return status;
  status = OxlReadEeprom16(handle, kVersion1, &second);
  if (status != OXL_SUCCESS) return status;
  if (!flashBacked(handle)) {
    std::snprintf(version, kVersionText, "%04x.%04x", first, second);
    return OXL_SUCCESS;
  }
  UINT16 revision = 0;
  status = OxlReadEeprom16(handle, kImageRevision, &revision);
  if (status != OXL_SUCCESS) return status;
  std::snprintf(version, kVersionText, "%.1x.%02x.%.1x", revision >> 12, (revision >> 4) & 0xFF, revision & 0xF);
  return OXL_SUCCESS;
}

BOOLEAN _OxlZorbeIsEepromWordPointer(OXL_ADAPTER_HANDLE handle, UINT32 word) {
  if (macOf(handle) <= 0x30000) return FALSE;
  // Pointer words are 3 to 15 and 43. Types numbered 0x30000 or lower answer FALSE for every word.
  return word == kPointer43 || (word >= 3 && word <= 15) ? TRUE : FALSE;
}

// ---- Manageability CRCs

OXL_STATUS _OxlZorbeEvaluateEepromManageabilityCrcs(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
                                                    BOOLEAN update) {
  enter(__func__);
  // Only a QXC image larger than one bank is treated as a whole flash image; a smaller one goes on
  // by way of word 15 like the rest.
  if (image != nullptr && macOf(handle) == OXL_MAC_TYPE_ZORBE_QXC && imageWords > kBankWords)
    return evaluateFlashImage(handle, image, imageWords, update);
  UINT16 pointer = 0;
  OXL_STATUS status = _OxlReadEepromBuffer16(handle, kFirmwareExtension, image, imageWords, &pointer);
  if (status != OXL_SUCCESS) return status;
  // No manageability block means there is no CRC to check, which is a success.
  if (pointer == 0 || pointer == 0xFFFF) return OXL_SUCCESS;
  UINT32 location = blockLocation(pointer);
  if (!isQxd(handle)) return evaluateAsf2Sections(handle, image, imageWords, location, update);
  // The section pointers come from the device, also for an image.
  UINT32 sections[kFirmwareSections] = {location};
  for (UINT32 i = 1; i < kFirmwareSections; ++i) {
    UINT16 offset = 0;
    status = OxlReadEeprom16(handle, location + i, &offset);
    if (status != OXL_SUCCESS) return status;
    // Each pointer is relative to the word that holds it. With the block at 0x1800, a value of
    // 0x10 in its word 2 puts that section at 0x1812. Section 0 is the block itself.
    sections[i] = location + i + offset;
  }
  for (UINT32 section : sections) {
    status = _OxlEvaluateEepromFwCrc(handle, image, imageWords, static_cast<UINT16>(section), update);
    if (status != OXL_SUCCESS) break;
  }
  return status;
}

OXL_ASF_SUPPORT _OxlZorbeGetAsfEepromSupport(OXL_ADAPTER_HANDLE, UINT16*, UINT32) { return OXL_ASF_SUPPORT_ASF2; }

// ---- Preserving device data in an image

namespace {

// `count` device words from device pointer `from` + fromOffset to image
// pointer `to` + toOffset, when both pointers are valid; only image words
// below its size are written.
void copyBlock(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, UINT32 from, UINT32 fromOffset, UINT32 to,
               UINT32 toOffset, UINT32 count) {
  UINT16 device = 0;
  if (to >= imageWords || !devicePointer(handle, from, &device)) return;
  // Source and target addresses come from separate pointers, the device's and the image's, so the
  // data lands where the image expects it. With device pointer 0x100, image pointer 0x200, both
  // offsets 1 and a count of 3, device words 0x101 to 0x103 go to image words 0x201 to 0x203.
  // Words that cannot be read leave the image as it is.
  UINT16 target = image[to];
  if (!valid(target)) return;
  for (UINT32 k = 0; k < count; ++k) {
    UINT32 at = static_cast<UINT32>(target) + toOffset + k;
    UINT16 word = 0;
    if (at < imageWords && deviceWord(handle, static_cast<UINT32>(device) + fromOffset + k, &word)) image[at] = word;
  }
}

// A device word into the same image word when it is valid and the image holds it.
void copyPointer(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, UINT32 index) {
  UINT16 word = 0;
  if (index < imageWords && devicePointer(handle, index, &word)) image[index] = word;
}

}  // namespace

// Puts this device's addresses in place of those in the image, so writing a common image does not
// change the adapter's identity. The caller's image is modified in place.
void _OxlZorbeWriteMacAddressToImage(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords) {
  enter(__func__);
  copyBlock(handle, image, imageWords, kLanMac0, 1, kLanMac0, 1, 3);
  copyBlock(handle, image, imageWords, kLanMac1, 1, kLanMac1, 1, 3);
  if (!secondGenerationOn(handle)) return;
  // The alternate addresses are blanked rather than copied: six words, two slots of three, set to
  // 0xFFFF.
  if (kAltMacBlock < imageWords && valid(image[kAltMacBlock])) {
    for (UINT32 k = 0; k < 6; ++k) {
      UINT32 at = static_cast<UINT32>(image[kAltMacBlock]) + k;
      if (at < imageWords) image[at] = 0xFFFF;
    }
  }
  // The source is port 0's own address block, not the device's PCIe copy, so the copy in the image
  // agrees with the address placed there above.
  if (isQxb(handle)) copyBlock(handle, image, imageWords, kLanMac0, 1, kPcieBlock, kQxbMacCopyInPcieBlock, 3);
  copyBlock(handle, image, imageWords, kSanBlock, 0, kSanBlock, 0, 6);
}

// For emulated NVM, replaces the image's firmware pointers with the device's own valid ones, so
// the pointers still match this device after the image is written. A device pointer of 0 or 0xFFFF
// leaves the image's word in place.
void _OxlZorbeWriteFirmwarePointersToImage(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords) {
  enter(__func__);
  if (handle->EepromInfo.Type != OXL_EEPROM_EMULATED) return;
  copyPointer(handle, image, imageWords, kFreeSpaceBlock);
  copyPointer(handle, image, imageWords, isQxd(handle) ? kPhyFirmware0 : kFirmwareExtension);
  copyPointer(handle, image, imageWords, kPhyFirmware0);
  copyPointer(handle, image, imageWords, kPhyFirmware1);
  UINT16 control = 0;
  // Word 0 is merged, not replaced: only bits 8 to 10 come from the device. An image word of
  // 0x2140 and a device word of 0x0440 give 0x2440.
  if (imageWords != 0 && deviceWord(handle, kControlWord, &control))
    image[kControlWord] =
        static_cast<UINT16>((image[kControlWord] & ~kFirmwareAreaBits) | (control & kFirmwareAreaBits));
}

// ---- Image writes

OXL_STATUS _OxlZorbeWriteSharedEepromImage(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
                                           BOOLEAN writeMac, BOOLEAN writeFirmwarePointers, UINT16* current) {
  enter(__func__);
  OXL_FLASH_MODE mode = OxlGetFlashProgrammingMode(handle);
  if (!OXL_IS_HANDLE_VALID(handle) || _OxlZorbeHw(handle) == nullptr) return OxlInvalidHandleStatus();
  if (image == nullptr) return OxlCode(OXL_CODE_EEPROM_BAD_IMAGE);
  UINT32 nvmWords = 0;
  OxlGetEepromSize(handle, &nvmWords);
  // The two flags say whose data wins: FALSE keeps the device's addresses or firmware pointers by
  // copying them into the caller's image first, TRUE writes the image's own.
  if (!writeMac) _OxlZorbeWriteMacAddressToImage(handle, image, imageWords);
  UINT32 words = imageWords;
  OXL_STATUS status = OXL_SUCCESS;
  if (isQxd(handle) && mode == OXL_PROTECTED_FLASH_MODE) {
    status = OxlCode(OXL_CODE_FEATURE_NOT_ENABLED);
  } else {
    if (!writeFirmwarePointers) _OxlZorbeWriteFirmwarePointersToImage(handle, image, words);
    // An image longer than the NVM is cut to the NVM's size, so the tail is never offered to the
    // part.
    words = std::min(words, nvmWords);
    // Must come before the write, so that the size field stored in word 0 fits this device and not
    // the one the image was made for.
    OxlUpdateEepromSizeWord(handle, image, words, nullptr);
    status = OxlWriteEepromBuffer16(handle, 0, words, image);
  }
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(kLog, "Writing EEPOM buffer did ont succeed, trying write by word");
    for (UINT32 i = 0; i < words; ++i) {
      // current, when given, is taken as the device's present contents and must cover as many
      // words as are written; words equal to it are skipped.
      if (current != nullptr && current[i] == image[i]) continue;
      OXL_STATUS written = OxlWriteEeprom16(handle, i, image[i]);
      if (written != OXL_SUCCESS) {
        OxlMaskedDebugPrint(kLog, "Writing EEPOM word failed, terminating the loop.");
        // A half-written image gets no checksum: the failure is the answer.
        return written;
      }
    }
  }
  // Runs last because the checksum and CRCs cover the words just written.
  return OxlUpdateEepromChecksumAndCrc(handle);
}

// Always keeps the device's firmware pointers; _OxlZorbeWriteSharedEepromImage is the way to write
// the image's own.
OXL_STATUS _OxlZorbeWriteEepromImage(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN writeMac,
                                     UINT16* current) {
  return _OxlZorbeWriteSharedEepromImage(handle, image, imageWords, writeMac, FALSE, current);
}

// Prepares an image as for a write but puts the result in a buffer. The caller's image is changed
// too. Only the shorter of the two lengths is copied, so buffer words past the image keep their
// old contents.
OXL_STATUS _OxlZorbeWriteEepromImageToBuffer(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
                                             BOOLEAN writeMac, UINT16* buffer, UINT32 bufferWords) {
  enter(__func__);
  if (handle == nullptr) return OXL_BAD_PARAMETER;
  if (image == nullptr || buffer == nullptr) return OxlCode(OXL_CODE_EEPROM_BAD_IMAGE);
  if (!writeMac) _OxlZorbeWriteMacAddressToImage(handle, image, imageWords);
  UINT32 count = std::min(imageWords, bufferWords);
  OxlUpdateEepromSizeWord(handle, image, count, nullptr);
  std::memcpy(buffer, image, count * sizeof(UINT16));
  return OXL_SUCCESS;
}

namespace {

// Gives the shared template OxlWriteEepromImageKeepConfigWith its types, success code and
// protected-block calls for this layer. The functions only pass their arguments on, so the
// template needs to know nothing of zorbe.
struct ZorbeBlocks {
  using Hw = zorbe_hw;
  using Block = zorbe_eeprom_protected_block;
  static constexpr int32_t kSuccess = ZORBE_SUCCESS;
  static int32_t get(Hw* hw, Block* blocks, UINT16* count, UINT32 mask, UINT16* words, UINT32 wordCount) {
    return zorbe_get_protected_blocks(hw, blocks, count, mask, words, wordCount);
  }
  static int32_t read(Hw* hw, Block* blocks, UINT16 count, UINT16* words, UINT32 wordCount) {
    return zorbe_read_protected_blocks(hw, blocks, count, words, wordCount);
  }
  static int32_t write(Hw* hw, Block* blocks, UINT16 count, UINT16* words, UINT32 wordCount) {
    return zorbe_write_protected_blocks(hw, blocks, count, words, wordCount);
  }
};

}  // namespace

OXL_STATUS OxlZorbeWriteEepromImageKeepConfig(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
                                              BOOLEAN writeToNvm, UINT16* current, UINT32 count, void* blocks,
                                              UINT16 blockMask) {
  // Checks the record and the image, then leaves the work to the shared template with ZorbeBlocks
  // as its access to the layer.
  enter(__func__);
  zorbe_hw* hw = _OxlZorbeHw(handle);
  if (hw == nullptr) return OxlInvalidHandleStatus();
  if (image == nullptr) return OxlCode(OXL_CODE_EEPROM_BAD_IMAGE);
  return OxlWriteEepromImageKeepConfigWith<ZorbeBlocks>(handle, hw, image, imageWords, writeToNvm, current, count,
                                                        blocks, blockMask);
}

// ---- E-track id

OXL_STATUS _OxlZorbeReadETrackId(OXL_ADAPTER_HANDLE handle, UINT32* id) {
  if (id == nullptr) return OXL_BAD_PARAMETER;
  zorbe_hw* hw = _OxlZorbeHw(handle);
  if (hw == nullptr) return OxlInvalidHandleStatus();
  // Zeroed first because the layer's call reports no status that is looked at here; the id is
  // whatever it fills in.
  zorbe_nvm_version version{};
  zorbe_get_nvm_version(hw, &version);
  *id = version.etk_id;
  return OXL_SUCCESS;
}

// The low half goes to word 45 and the high half to word 46: 0x80001234 is stored as 0x1234 and
// 0x8000. If the first write fails the second is not tried; if the second fails, the low half has
// already changed. The checksum is not updated here.
OXL_STATUS _OxlZorbeWriteETrackId(OXL_ADAPTER_HANDLE handle, UINT32 id) {
  OXL_STATUS status = OxlWriteEeprom16(handle, kETrackLow, static_cast<UINT16>(id));
  if (status != OXL_SUCCESS) return status;
  return OxlWriteEeprom16(handle, kETrackHigh, static_cast<UINT16>(id >> 16));
}
