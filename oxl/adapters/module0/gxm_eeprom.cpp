// Module 0's EEPROM access: which NVM is fitted and how large it is, found
// once per opened adapter (and again on request), and the word operations
// of the function table.
#include "oxl/adapters/module0/gxm_eeprom.h"

#include <algorithm>

#include "oxl/adapters/module0/gxm_hwlog.h"
#include "oxl/adapters/module0/gxm_flash.h"
#include "oxl/adapters/module0/gxm_i.h"
#include "oxl/adapters/module0/gxm_link.h"
#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_device_ids.h"
#include "oxl/device/oxl_eeprom_crc.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

namespace {

constexpr UINT32 kDebugEntry = 0x00010000;
constexpr UINT32 kDebugDetect = OXL_DEBUG_EEPROM | GXM_DEBUG_INIT;

constexpr OXL_REGISTER kEecd = 0x00010;
constexpr OXL_REGISTER kEerd = 0x00014;
constexpr OXL_REGISTER kCtrlExt = 0x00018;
constexpr UINT32 kEecdPresent = 1u << 8;
constexpr UINT32 kEecdNvmAccess = 1u << 18;
constexpr UINT32 kCtrlExtReload = 1u << 13;
constexpr UINT32 kEerdStart = 0x1;
constexpr UINT32 kEerdDone = 0x2;
// The word index starts at bit 2 because bits 0 and 1 of the read register are start and done; the
// data comes back in the upper 16 bits.
constexpr UINT32 kEerdAddressShift = 2;
constexpr UINT32 kEerdDataShift = 16;
// With 5 µs between polls a read gives up after at least 50 ms.
constexpr UINT32 kEerdPolls = 10000;
constexpr UINT32 kEerdPollMicroseconds = 5;
constexpr UINT32 kWordDelayMicroseconds = 100;
constexpr UINT32 kReloadMilliseconds = 100;
constexpr UINT32 kTrustedSemaphoreDelay = 10;  // milliseconds, for settings the checksum confirmed

constexpr UINT16 kSizeWord = 0x12;
// In words, so 64 KiB; it still fits the 16-bit word_size of the layer's record.
constexpr UINT32 kLargestSize = 0x8000;
constexpr UINT16 kTestPattern = 0xA5A5;
// Used when the word under test already holds the first pattern.
constexpr UINT16 kOtherTestPattern = 0xA5A4;

bool is(const OXL_ADAPTER_STRUCTURE* a, OXL_MAC_TYPE type) { return a->OxlMacType == type; }
// Both ends are included, and the test relies on the numeric order of the MAC types.
bool in(const OXL_ADAPTER_STRUCTURE* a, OXL_MAC_TYPE first, OXL_MAC_TYPE last) {
  return a->OxlMacType >= first && a->OxlMacType <= last;
}

UINT32 readMac(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg) { return _OxlReadMacReg(handle, reg); }
// Read, then write: the register's other bits go back as they were read, so a change made between
// the two accesses would be lost.
void setBits(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 bits) {
  OxlWriteMacRegister32(handle, reg, readMac(handle, reg) | bits);
}

// One word through the hardware layer, its lines let through while EEPROM
// logging is on.
int32_t layerRead(OXL_ADAPTER_STRUCTURE* adapter, UINT16 index, UINT16* value) {
  GxmLogAdded log(OXL_DEBUG_EEPROM, OXL_DEBUG_HARDWARE);
  return gxn_read_nvm(_OxlGxmHw(adapter), index, 1, value);
}
int32_t layerWrite(OXL_ADAPTER_STRUCTURE* adapter, UINT16 index, UINT16 value) {
  GxmLogAdded log(OXL_DEBUG_EEPROM, OXL_DEBUG_HARDWARE);
  return gxn_write_nvm(_OxlGxmHw(adapter), index, 1, &value);
}

// The size an index is checked against: 0x200A when it is not below it.
OXL_STATUS checkIndex(OXL_ADAPTER_HANDLE handle, UINT32 index) {
  // The size query may run the whole detection on the first call. It gives 0 when the adapter was
  // opened without NVM access or has no NVM, and then no index passes. The 0xFFFF limit keeps the
  // later cast to the layer's 16-bit index exact.
  UINT32 size = 0;
  OxlGxmGetEepromSize(handle, &size);
  return index < size && index <= 0xFFFF ? OXL_SUCCESS : OxlCode(OXL_CODE_EEPROM_BAD_INDEX);
}

// Carries the layer's settings into the adapter's own record. Whatever is neither Microwire nor
// hardware flash is recorded as SPI.
void _OxlGxmCopySharedCodeEepromSettings(OXL_ADAPTER_STRUCTURE* adapter) {
  const gxn_nvm_info& nvm = _OxlGxmHw(adapter)->nvm;
  OXL_EEPROM_INFORMATION& info = adapter->EepromInfo;
  if (nvm.type == gxn_nvm_eeprom_microwire) info.Type = OXL_EEPROM_MICROWIRE;
  else if (nvm.type == gxn_nvm_flash_hw) info.Type = OXL_EEPROM_EMULATED;
  else info.Type = OXL_EEPROM_SPI;
  info.AddressBits = nvm.address_bits;
  info.PageSize = nvm.page_size;
  info.SizeInWords = nvm.word_size;
}

// Address width is held in two records, the adapter's and the layer's; changing it here keeps them
// equal.
void setAddressWidth(OXL_ADAPTER_STRUCTURE* adapter, UINT16 bits, UINT16 pageSize) {
  gxn_nvm_info& nvm = _OxlGxmHw(adapter)->nvm;
  adapter->EepromInfo.AddressBits = bits;
  nvm.address_bits = bits;
  nvm.page_size = pageSize;
}

void logChecksum(BOOLEAN correct) {
  OxlMaskedDebugPrint(kDebugDetect, "Checksum is %s\n", correct ? "Correct" : "Incorrect");
}

// Decides whether the layer's settings can be used, by reading only. Newer types must first report
// the EEPROM as present, then the checksum must verify with the stored address width or with the
// other one. A FALSE leads to the write trial under forced detection and to the unchanged layer
// settings otherwise.
BOOLEAN _OxlGxmAreStoredSettingsWorkable(OXL_ADAPTER_STRUCTURE* adapter) {
  OxlMaskedDebugPrint(kDebugEntry | kDebugDetect, "Entering _OxlGxmAreStoredSettingsWorkable\n");
  if (adapter->OxlMacType >= GXM_QOMA && !is(adapter, GXM_QOXC) && (readMac(adapter, kEecd) & kEecdPresent) == 0) {
    OxlMaskedDebugPrint(kDebugDetect,
                        "HW does not believe EEPROM is present and valid. Flagging settings as unworkable.\n");
    return FALSE;
  }
  // Must precede the width switch below, which picks the other width from the adapter's copy.
  _OxlGxmCopySharedCodeEepromSettings(adapter);
  // These types are accepted without a checksum test.
  if (adapter->OxlMacType <= 10) return TRUE;
  OxlMaskedDebugPrint(kDebugDetect, "Verifying EEPROM checksum\n");
  BOOLEAN correct = _OxlGxmVerifyEepromChecksum(adapter);
  logChecksum(correct);
  if (correct) return TRUE;
  const gxn_nvm_info& nvm = _OxlGxmHw(adapter)->nvm;
  // Saved so that the layer's width and page size can be put back if the second attempt fails too.
  const UINT16 bits = nvm.address_bits;
  const UINT16 pageSize = nvm.page_size;
  // The two SPI layouts are swapped: 8 address bits become 16 with a page size of 32, and anything
  // else becomes 8 with a page size of 8.
  if (adapter->EepromInfo.AddressBits == 8) setAddressWidth(adapter, 16, 32);
  else setAddressWidth(adapter, 8, 8);
  correct = _OxlGxmVerifyEepromChecksum(adapter);
  logChecksum(correct);
  // A width that does not verify either is not kept: writes in it would land
  // elsewhere.
  if (!correct) setAddressWidth(adapter, bits, pageSize);
  return correct;
}

// Loads one candidate layout into the layer's record, and its type and width into the adapter's,
// so that the following word accesses use it. It does not test whether the layout fits the part;
// tryMode does that.
void _OxlGxmSetEepromMode(OXL_ADAPTER_STRUCTURE* adapter, OXL_EEPROM_TYPE type, UINT16 bits) {
  gxn_nvm_info& nvm = _OxlGxmHw(adapter)->nvm;
  OXL_EEPROM_INFORMATION& info = adapter->EepromInfo;
  if (type == OXL_EEPROM_MICROWIRE) {
    OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Setting Microwire %d bit address EEPROM\n", bits);
    nvm.type = gxn_nvm_eeprom_microwire;
    nvm.opcode_bits = 3;
    nvm.delay_usec = 50;
    nvm.address_bits = bits;
    info.AddressBits = bits;
    info.Type = OXL_EEPROM_MICROWIRE;
    // The word count follows from the address width: 2^6 = 64 or 2^8 = 256.
    nvm.word_size = bits == 6 ? 64 : 256;
    info.SizeInWords = nvm.word_size;
  } else if (type == OXL_EEPROM_SPI) {
    OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Setting SPI %d bit address EEPROM\n", bits);
    nvm.delay_usec = 1;
    nvm.type = gxn_nvm_eeprom_spi;
    nvm.address_bits = bits;
    info.AddressBits = bits;
    info.Type = OXL_EEPROM_SPI;
    // Called once type and width are set in both records.
    _OxlGxmUpdateEepromRegister(adapter);
    if (bits == 16) {
      nvm.page_size = 32;
      nvm.opcode_bits = 8;
      // The size also picks the word the trial overwrites: 0x3FFF for this layout, 0xFF for the
      // 8-bit one.
      nvm.word_size = 0x4000;
    } else {
      nvm.address_bits = 8;
      nvm.page_size = 8;
      nvm.word_size = 256;
    }
  }
}

// Writes a test pattern into the last word and reads it back. The saved word
// goes back on every path, in the mode that wrote the pattern; a word that
// cannot be saved is not tried.
BOOLEAN _OxlGxmDoesEepromAccessWork(OXL_ADAPTER_STRUCTURE* adapter) {
  OxlMaskedDebugPrint(kDebugEntry | kDebugDetect,
                      "Entering _OxlGxmDoesEepromAccessWork to test EEPROM settings by trial and error\n");
  // The last word follows from the layout being tried: 0x3F for 64 words, 0xFF for 256.
  const UINT16 last = static_cast<UINT16>(_OxlGxmHw(adapter)->nvm.word_size - 1);
  OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Reading word 0x%x from EEPROM to save it off.\n", last);
  UINT16 saved = 0;
  if (layerRead(adapter, last, &saved) != GXN_SUCCESS) {
    OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Current settings do not work. EEPROM detection not yet complete.\n");
    return FALSE;
  }
  // The pattern must differ from the stored word, or the read-back would match even if the write
  // had done nothing.
  const UINT16 pattern = saved == kTestPattern ? kOtherTestPattern : kTestPattern;
  OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Writing 0x%x to word 0x%x in EEPROM\n", pattern, last);
  layerWrite(adapter, last, pattern);
  // Neither pattern is 0, so a read that fails and stores nothing counts as a layout that does not
  // work.
  UINT16 back = 0;
  layerRead(adapter, last, &back);
  OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Read 0x%x from word 0x%x in EEPROM\n", back, last);
  const BOOLEAN works = back == pattern;
  if (works) OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Current settings work. EEPROM detection succeeded\n");
  else OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Current settings do not work. EEPROM detection not yet complete.\n");
  layerWrite(adapter, last, saved);
  return works;
}

// The mode stays set whatever the trial says, so after a row of attempts the last one made is in
// force.
BOOLEAN tryMode(OXL_ADAPTER_STRUCTURE* adapter, OXL_EEPROM_TYPE type, UINT16 bits) {
  _OxlGxmSetEepromMode(adapter, type, bits);
  return _OxlGxmDoesEepromAccessWork(adapter);
}

// Forced detection: settles type and address width, first from the stored settings and then by
// write trials that stop at the first layout that works. If none works, the last one tried, SPI
// with 8 bits, remains. The flag at the end is set on all of these paths.
void _OxlGxmDetermineEepromType(OXL_ADAPTER_STRUCTURE* adapter) {
  OxlMaskedDebugPrint(kDebugEntry | kDebugDetect,
                      "Entering _OxlGxmDetermineEepromType - current EEPROM settings were not workable\n");
  // These types start from 16-bit SPI, so the check below judges that layout instead of what the
  // layer had set up.
  if (in(adapter, GXM_QOMC, GXM_QOMD)) _OxlGxmSetEepromMode(adapter, OXL_EEPROM_SPI, 16);
  if (!_OxlGxmAreStoredSettingsWorkable(adapter)) {
    bool found = false;
    // Microwire is tried only on types below GXM_QOMA, and before SPI.
    if (adapter->OxlMacType < GXM_QOMA)
      found = tryMode(adapter, OXL_EEPROM_MICROWIRE, 6) || tryMode(adapter, OXL_EEPROM_MICROWIRE, 8);
    if (!found) found = tryMode(adapter, OXL_EEPROM_SPI, 16) || tryMode(adapter, OXL_EEPROM_SPI, 8);
  }
  adapter->EepromInfo.ManuallyDetected = TRUE;
}

// Word 0x12 gives the size on the types that keep it there, with the bits
// that mark it valid; else the library's probe finds it.
bool sizeFromWord(OXL_ADAPTER_STRUCTURE* adapter, UINT16 word) {
  // Bits 15:14 must read 01 and the low four bits must not be 0. An erased word 0xFFFF and a zero
  // word both fail here.
  if ((word >> 14) != 0x1 || (word & 0xF) == 0) return false;
  if (is(adapter, GXM_QOMA)) return true;
  // Apart from GXM_QOMA, which needs no more than the test above, a type must be one that keeps
  // the size and must also have bit 4 set.
  const bool keepsSize = is(adapter, GXM_QOMF) || is(adapter, GXM_QEBA) || is(adapter, GXM_QEBB) ||
                         adapter->OxlMacType > GXM_VF;
  return keepsSize && (word & 0x10) != 0;
}

void _OxlGxmDetectEepromSize(OXL_ADAPTER_STRUCTURE* adapter) {
  gxn_nvm_info& nvm = _OxlGxmHw(adapter)->nvm;
  OXL_EEPROM_INFORMATION& info = adapter->EepromInfo;
  // Starts at 0, which is not a valid size word, so a failed read that stores nothing falls
  // through to the probe.
  UINT16 word = 0;
  layerRead(adapter, kSizeWord, &word);
  if (sizeFromWord(adapter, word)) {
    // Bits 13:10 plus 6 are the power of two: word 0x5C12 holds 7 there, so the size is 1 << 13 =
    // 8192 words.
    info.SizeInWords = 1u << (((word >> 10) & 0xF) + 6);
    OxlMaskedDebugPrint(kDebugDetect, "HEPSize different than 0000, took the EEPROM size from word 0x12\n");
  } else {
    // The probe runs with the layer set to the largest size; afterwards the layer takes over the
    // size found, capped at the same limit.
    nvm.word_size = static_cast<UINT16>(kLargestSize);
    _OxlGenericDetectEepromSize(adapter, nullptr);
    nvm.word_size = static_cast<UINT16>(std::min(info.SizeInWords, kLargestSize));
  }
  // The size word can claim up to 1 << 21 words; from a field value of 10 upwards the result is
  // cut to 0x8000.
  info.SizeInWords = std::min(info.SizeInWords, kLargestSize);
}

OXL_STATUS readWord(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT16* value) {
  // Done ahead of the index check, because that check may itself start detection and so read the
  // EEPROM.
  if (in(handle, GXM_QEBD, GXM_QEBE)) setBits(handle, kEecd, kEecdNvmAccess);
  const OXL_STATUS status = checkIndex(handle, index);
  // Tested after the index check but reported first: a NULL output with a bad index gives the
  // parameter error.
  if (value == nullptr) return OXL_BAD_PARAMETER;
  if (status != OXL_SUCCESS) return status;
  // The layer's own return code is passed on as the status, not translated into an OXL code.
  return static_cast<OXL_STATUS>(layerRead(handle, static_cast<UINT16>(index), value));
}

// Polls first and waits afterwards, so a read that is already done costs no delay.
bool _OxlGxmWaitEerdDone(OXL_ADAPTER_HANDLE handle) {
  for (UINT32 poll = 0; poll < kEerdPolls; ++poll) {
    if (readMac(handle, kEerd) & kEerdDone) return true;
    OxlDelayMicroseconds(kEerdPollMicroseconds);
  }
  return false;
}

// One cycle of the read register; the word is stored even when it timed out.
OXL_STATUS _OxlGxmPerformEerdRead16(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT16* value) {
  // Index 0x12 is written as 0x12 << 2 | 1 = 0x49.
  OxlWriteMacRegister32(handle, kEerd, index << kEerdAddressShift | kEerdStart);
  const bool done = _OxlGxmWaitEerdDone(handle);
  *value = static_cast<UINT16>(readMac(handle, kEerd) >> kEerdDataShift);
  return done ? OXL_SUCCESS : OxlCode(OXL_CODE_TIMEOUT_ERROR);
}

// Tells the FPGA device ids apart, for which OxlGxmGetEepromSize skips the flash mapping.
bool chipsetFpga(UINT16 deviceId) {
  return std::find(std::begin(GXN_QOXA_FPGA_DEVICE_IDS), std::end(GXN_QOXA_FPGA_DEVICE_IDS), deviceId) !=
         std::end(GXN_QOXA_FPGA_DEVICE_IDS);
}

}  // namespace

int32_t _OxlGxmInitNvmParams(OXL_ADAPTER_STRUCTURE* adapter) {
  gxn_hw* hw = _OxlGxmHw(adapter);
  int32_t ret;
  {
    GxmLogAdded log(OXL_DEBUG_EEPROM, OXL_DEBUG_HARDWARE);
    ret = gxn_init_nvm_params(hw);
  }
  // Cleared after the layer's set-up, so a value set there does not last. _OxlGxmDetectAndIdEeprom
  // sets 10 ms once the stored settings prove workable.
  hw->nvm.semaphore_delay = 0;
  return ret;
}

// Fills EepromInfo from the layer's set-up. No NVM and flash-backed NVM are settled at once; a
// real EEPROM is checked against its stored settings. Only with `force` may it go on to write
// trials and size probing, which touch the EEPROM's contents for a moment.
void _OxlGxmDetectAndIdEeprom(OXL_ADAPTER_STRUCTURE* adapter, BOOLEAN force) {
  OxlMaskedDebugPrint(kDebugEntry | GXM_DEBUG_INIT, "Entering _OxlGxmDetectAndIdEeprom\n");
  GxmLogAdded widened(OXL_DEBUG_EEPROM, GXM_DEBUG_INIT);
  OXL_EEPROM_INFORMATION& info = adapter->EepromInfo;
  // Set first: the word calls detection makes answer from the settings being
  // tried instead of detecting again.
  info.Detected = TRUE;
  _OxlGxmInitNvmParams(adapter);
  gxn_hw* hw = _OxlGxmHw(adapter);
  const gxn_nvm_type type = hw->nvm.type;
  if (type == gxn_nvm_none) {
    info.Present = FALSE;
    info.Type = OXL_EEPROM_NONE;
    info.SizeInWords = 0;
    return;
  }
  info.Present = TRUE;
  if (type == gxn_nvm_flash_hw || type == gxn_nvm_flash_sw) {
    info.Type = OXL_EEPROM_EMULATED;
    info.SizeInWords = hw->nvm.word_size;
    GxmLogAdded log(OXL_DEBUG_EEPROM, OXL_DEBUG_HARDWARE);
    // The result is not used: type and size are already recorded and stand whatever the checksum
    // says.
    gxn_validate_nvm_checksum(hw);
    return;
  }
  if (!force) {
    if (_OxlGxmAreStoredSettingsWorkable(adapter)) {
      // Only this path, unforced with workable settings, sets the delay; after a forced detection
      // it stays 0.
      hw->nvm.semaphore_delay = kTrustedSemaphoreDelay;
      return;
    }
    // Without force nothing is written to find out more: the layer's
    // settings stand.
    _OxlGxmCopySharedCodeEepromSettings(adapter);
  } else {
    _OxlGxmDetermineEepromType(adapter);
    // Only SPI needs the size search; for Microwire, _OxlGxmSetEepromMode has already fixed the
    // size from the address width.
    if (info.Type == OXL_EEPROM_SPI) {
      OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "SPI EEPROM Detected\n");
      _OxlGxmDetectEepromSize(adapter);
    } else {
      OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Non-SPI EEPROM Detected. Skipping size detection.\n");
    }
  }
  OxlMaskedDebugPrint(GXM_DEBUG_INIT, "EepromSize: %d\n", static_cast<int>(info.SizeInWords));
}

// Gives the cached size and runs detection on first use. The word operations reach it through
// checkIndex, so any of them may be the call that triggers detection.
OXL_STATUS OxlGxmGetEepromSize(OXL_ADAPTER_HANDLE handle, UINT32* words) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (words == nullptr) return OXL_BAD_PARAMETER;
  // Without NVM access the answer is a successful 0 and no register is touched; checkIndex then
  // refuses all indexes.
  if ((handle->InitFlags & GXM_INIT_NVM) == 0) {
    *words = 0;
    return OXL_SUCCESS;
  }
  if (!handle->EepromInfo.Detected) {
    GxmLogAdded widened(OXL_DEBUG_EEPROM, GXM_DEBUG_INIT);
    // On the chipset types the flash is mapped before the layer sets up its NVM parameters in the
    // detection below.
    if (in(handle, GXM_QOXA, GXM_CHIPSET_LAST) && !chipsetFpga(handle->VendorInfo.Device))
      _OxlGxmMapAndIdFlash(handle);
    // Unforced, so asking for the size or reading a word never starts the write trial.
    _OxlGxmDetectAndIdEeprom(handle, FALSE);
  }
  *words = handle->EepromInfo.SizeInWords;
  return OXL_SUCCESS;
}

// Detects again even if a result is cached. Being forced, it may overwrite the EEPROM's last word
// and restore it, so nothing else should use the EEPROM meanwhile.
OXL_STATUS _OxlGxmManuallyDetectEeprom(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  _OxlGxmDetectAndIdEeprom(handle, TRUE);
  return OXL_SUCCESS;
}

OXL_STATUS OxlGxmReadEeprom16(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT16* value) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  const OXL_STATUS status = readWord(handle, index, value);
  // The pause follows failed reads as well, so a loop over many words spends at least 100 µs on
  // each.
  OxlDelayMicroseconds(kWordDelayMicroseconds);
  return status;
}

OXL_STATUS OxlGxmWriteEeprom16(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT16 value) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (is(handle, GXM_QEBD)) setBits(handle, kEecd, kEecdNvmAccess);
  const OXL_STATUS status = checkIndex(handle, index);
  if (status != OXL_SUCCESS) return status;
  const UINT16 word = static_cast<UINT16>(index);
  // Any layer failure becomes the one write-failure code, unlike reads, which hand on the layer's
  // own. The cast above loses nothing because checkIndex has limited the index to 0xFFFF.
  if (layerWrite(handle, word, value) != GXN_SUCCESS) return OxlCode(OXL_CODE_EEPROM_WRITE_FAILURE);
  UINT16 back = 0;
  layerRead(handle, word, &back);
  OxlDelayMicroseconds(kWordDelayMicroseconds);
  return OXL_SUCCESS;
}

// Reads through the EERD register instead of the layer, with the same checks and the same
// precedence of errors as readWord. After a timeout the output has still been overwritten, so the
// status must be looked at before the value is used.
OXL_STATUS _OxlGxmEerdReadEeprom16(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT16* value) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  const OXL_STATUS status = checkIndex(handle, index);
  if (value == nullptr) return OXL_BAD_PARAMETER;
  if (status != OXL_SUCCESS) return status;
  return _OxlGxmPerformEerdRead16(handle, index, value);
}

// An invalid handle answers FALSE, just like a type other than GXM_QOMA, so FALSE does not prove
// the handle good.
BOOLEAN OxlGxmIsEepromSizeWordReadOnly(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle) || !is(handle, GXM_QOMA)) return FALSE;
  return (readMac(handle, kEecd) & kEecdPresent) != 0 ? TRUE : FALSE;
}

// These three report success without touching the hardware or their outputs, so a caller must set
// the variables it passes beforehand.
OXL_STATUS _OxlGxmGenericCalculateEepromSizeWord(OXL_ADAPTER_HANDLE, UINT16*) { return OXL_SUCCESS; }
OXL_STATUS _OxlGxmGenericUpdateEepromSizeWord(OXL_ADAPTER_HANDLE, UINT16*, UINT32, BOOLEAN*) { return OXL_SUCCESS; }
OXL_STATUS _OxlGxmGenericVerifyEepromSizeWord(OXL_ADAPTER_HANDLE) { return OXL_SUCCESS; }

// The handle is not checked here, so the caller must pass a valid one. The wait is a fixed 100 ms
// with no polling, and the answer is 0 whatever the hardware does. EepromInfo keeps its cached
// values.
OXL_STATUS _OxlGxmReloadEeprom(OXL_ADAPTER_HANDLE handle) {
  setBits(handle, kCtrlExt, kCtrlExtReload);
  OxlDelayMilliseconds(kReloadMilliseconds);
  return OXL_SUCCESS;
}
