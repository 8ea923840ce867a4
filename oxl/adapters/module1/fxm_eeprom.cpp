// The fast-Ethernet Microwire EEPROM, driven bit by bit through the EEPROM
// control byte, and what the module keeps in it: the MAC address, the
// checksum and the ASF1 area.
#include "oxl/adapters/module1/fxm_i.h"
#include "oxl/adapters/module1/fxn_device_ids.h"
#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_eeprom_crc.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

namespace {

// EEPROM control lines.
constexpr UINT8 kSk = 0x01;
constexpr UINT8 kCs = 0x02;
constexpr UINT8 kDi = 0x04;
constexpr UINT8 kDo = 0x08;

constexpr UINT32 kReadOpcode = 0b110;
constexpr UINT32 kWriteOpcode = 0b101;
// Each poll in waitCommandDone contains two 5 microsecond delays, so 200000 polls mean a wait of
// at least 2 seconds before giving up.
constexpr UINT32 kReadyPolls = 200000;
constexpr UINT32 kMaxWords = 256;
constexpr UINT16 kChecksumTarget = 0xBABA;
// This is a word index, while the start below is a byte offset: word 0xF7 lies at byte 0x1EE, so
// the area runs from byte 0x80 to 0x1ED.
constexpr UINT16 kAsf1CrcWord = 0xF7;
// The ASF1 area: the bytes from 0x80 up to the CRC's own word.
constexpr UINT32 kAsf1StartByte = 0x80;
constexpr UINT32 kManageabilityWord = 13;
constexpr UINT32 kMacAddressMask = 0x800;
constexpr UINT32 kFirstNonMacWord = 3;

// Neither this helper nor those below check the handle, which must be valid and have its CSR slots
// filled before the first call.
UINT8 control(OXL_ADAPTER_HANDLE h) { return _OxlFxmCsrRead8(h, FXM_EEPROM_CONTROL); }
void setControl(OXL_ADAPTER_HANDLE h, UINT8 value) { _OxlFxmCsrWrite8(h, FXM_EEPROM_CONTROL, value); }
void raise(OXL_ADAPTER_HANDLE h, UINT8 bits) { setControl(h, static_cast<UINT8>(control(h) | bits)); }
void lower(OXL_ADAPTER_HANDLE h, UINT8 bits) { setControl(h, static_cast<UINT8>(control(h) & ~bits)); }

// The mask 0xF2 clears SK, DI and DO and keeps CS and the upper four bits, so a command starts
// with the clock low.
void setUp(OXL_ADAPTER_HANDLE h) { setControl(h, static_cast<UINT8>(control(h) & 0xF2)); }

// The low pulse on CS ends the previous command. CS is left high, so an opcode can follow at once.
void standby(OXL_ADAPTER_HANDLE h) {
  lower(h, kCs);
  OxlDelayMicroseconds(10);
  raise(h, kCs);
}

void clock(OXL_ADAPTER_HANDLE h) {
  raise(h, kSk);
  OxlDelayMicroseconds(5);
  lower(h, kSk);
  OxlDelayMicroseconds(5);
}

// Bits go out highest first: the shift puts the top bit at 0x8000, and the loop then moves each
// next bit there. The opcode 0b110 with a count of 3 becomes 0xC000 and is sent as 1, 1, 0. The
// count must not exceed 16. DI is set before the clock pulse because the device samples it on the
// rising edge.
void sendBits(OXL_ADAPTER_HANDLE h, UINT32 value, UINT32 count) {
  value <<= 16 - count;
  for (UINT32 i = 0; i < count; ++i) {
    const UINT8 now = control(h);
    setControl(h, (value & 0x8000) != 0 ? static_cast<UINT8>(now | kDi) : static_cast<UINT8>(now & ~kDi));
    OxlDelayMicroseconds(5);
    clock(h);
    value <<= 1;
  }
}

void cleanUp(OXL_ADAPTER_HANDLE h) {
  lower(h, kCs | kDi);
  clock(h);
}

// After a write, a Microwire device shows its state on DO once CS has gone low and high again: low
// while busy, high when ready. CS is still high on return, so the caller may send the next opcode
// directly.
bool waitCommandDone(OXL_ADAPTER_HANDLE h) {
  standby(h);
  for (UINT32 poll = 0; poll < kReadyPolls; ++poll) {
    OxlDelayMicroseconds(5);
    if ((control(h) & kDo) != 0) return true;
    OxlDelayMicroseconds(5);
  }
  return false;
}

// A 64-word device takes 6 address bits and the others take 8. A wrong width would shift all the
// bits that follow it.
UINT32 addressBits(UINT16 size) { return size == 64 ? 6 : 8; }

// The size, probed first while it is not known.
UINT16 knownSize(OXL_ADAPTER_HANDLE h, OXL_FXN_INTERFACE* fxn) {
  // Zero marks a size not yet probed. The probe returns at least 2, so the callers can subtract 1
  // without wrapping.
  if (fxn->EepromSize == 0) fxn->EepromSize = _OxlFxmProbeEepromSize(h);
  return fxn->EepromSize;
}

UINT16 readWord(OXL_ADAPTER_HANDLE h, UINT32 word, UINT16 size) {
  setUp(h);
  standby(h);
  sendBits(h, kReadOpcode, 3);
  sendBits(h, word, addressBits(size));
  control(h);
  UINT16 value = 0;
  for (int bit = 0; bit < 16; ++bit) {
    setControl(h, static_cast<UINT8>(control(h) | kSk));
    OxlDelayMicroseconds(5);
    // DO is sampled while SK is high, and the first bit read ends up as bit 15.
    value = static_cast<UINT16>(value << 1 | ((control(h) & kDo) != 0 ? 1 : 0));
    OxlDelayMicroseconds(5);
    setControl(h, static_cast<UINT8>(control(h) & ~kSk));
    OxlDelayMicroseconds(5);
  }
  cleanUp(h);
  return value;
}

}  // namespace

// The size is found by sending address bits of zero until the device pulls DO low, which it does
// after taking its last address bit. The size doubles with each bit, so 6 bits give 64 and 8 bits
// give 256. The handle must already be valid.
UINT16 _OxlFxmProbeEepromSize(OXL_ADAPTER_HANDLE h) {
  UINT32 size = 1;
  setUp(h);
  standby(h);
  sendBits(h, kReadOpcode, 3);
  control(h);
  for (;;) {
    size *= 2;
    setControl(h, static_cast<UINT8>((control(h) & ~kDi) | kDo));
    OxlDelayMicroseconds(5);
    clock(h);
    const bool out = (control(h) & kDo) != 0;
    // A DO line that never goes low would keep the loop running, so the ninth bit ends it and the
    // size is held at 256.
    if (size > kMaxWords) {
      size = kMaxWords;
      break;
    }
    if (!out) break;
  }
  for (int i = 0; i < 16; ++i) {
    setControl(h, kSk);
    OxlDelayMicroseconds(5);
    setControl(h, 0);
    OxlDelayMicroseconds(5);
  }
  cleanUp(h);
  return static_cast<UINT16>(size);
}

OXL_STATUS OxlFxmGetEepromSize(OXL_ADAPTER_HANDLE handle, UINT32* words) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  if (words == nullptr) return OXL_BAD_PARAMETER;
  // Unlike knownSize, this probes on every call and refreshes the stored size.
  fxn->EepromSize = _OxlFxmProbeEepromSize(handle);
  *words = fxn->EepromSize;
  return OXL_SUCCESS;
}

OXL_STATUS OxlFxmReadEeprom16(OXL_ADAPTER_HANDLE handle, UINT32 word, UINT16* value) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  const UINT16 size = knownSize(handle, fxn);
  // The index is checked before the output pointer, so a bad index wins when both are wrong. With
  // 64 words, 63 is the last one accepted.
  if (word > static_cast<UINT32>(size) - 1) return OxlCode(OXL_CODE_EEPROM_BAD_INDEX);
  if (value == nullptr) return OXL_BAD_PARAMETER;
  *value = readWord(handle, word, size);
  return OXL_SUCCESS;
}

OXL_STATUS OxlFxmWriteEeprom16(OXL_ADAPTER_HANDLE handle, UINT32 word, UINT16 value) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  const UINT16 size = knownSize(handle, fxn);
  if (word > static_cast<UINT32>(size) - 1) return OxlCode(OXL_CODE_EEPROM_BAD_INDEX);
  const bool small = size == 64;
  const UINT32 bits = addressBits(size);
  setUp(handle);
  standby(handle);
  // The frame length follows the address width: 3 opcode bits plus 6 give 9, and 3 plus 8 give 11.
  // One such frame goes before the data write and another after it.
  sendBits(handle, small ? 0x130 : 0x4C0, small ? 9 : 11);
  standby(handle);
  bool ready = waitCommandDone(handle);
  sendBits(handle, kWriteOpcode, 3);
  sendBits(handle, word, bits);
  sendBits(handle, value, 16);
  // The wait stands on the left of the && so that it runs even after an earlier timeout. One
  // timeout is enough to make the final status an error.
  ready = waitCommandDone(handle) && ready;
  standby(handle);
  sendBits(handle, small ? 0x10F : 0x43C, small ? 9 : 11);
  ready = waitCommandDone(handle) && ready;
  cleanUp(handle);
  return ready ? OXL_SUCCESS : OxlCode(OXL_CODE_TIMEOUT_ERROR);
}

OXL_STATUS OxlFxmCalculateEepromChecksum(OXL_ADAPTER_HANDLE handle, UINT16* checksum) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  if (checksum == nullptr) return OXL_BAD_PARAMETER;
  const UINT16 size = knownSize(handle, fxn);
  UINT16 sum = 0;
  // The last word is left out because it holds the checksum itself.
  for (UINT32 word = 0; word + 1 < size; ++word) {
    UINT16 value = 0;
    OxlFxmReadEeprom16(handle, word, &value);
    // The sum wraps at 16 bits, and the result makes all words add up to 0xBABA. A sum of 0xC000
    // gives 0xFABA, and the two together give 0x1BABA, cut to 0xBABA.
    sum = static_cast<UINT16>(sum + value);
  }
  *checksum = static_cast<UINT16>(kChecksumTarget - sum);
  return OXL_SUCCESS;
}

OXL_STATUS OxlFxmUpdateEepromChecksum(OXL_ADAPTER_HANDLE handle) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  UINT16 checksum = 0;
  OxlFxmCalculateEepromChecksum(handle, &checksum);
  // The checksum goes into the last word, and the status of this write is what the method returns.
  const OXL_STATUS status = OxlFxmWriteEeprom16(handle, static_cast<UINT32>(knownSize(handle, fxn)) - 1, checksum);
  UINT16 first = 0;
  OxlFxmReadEeprom16(handle, 0, &first);
  return status;
}

// Writes at most as many words as both the device and the image have. When given, current must
// hold as many words as are compared, and words that already match are not written again.
OXL_STATUS OxlFxmWriteEepromImage(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN writeMac,
                                  UINT16* current) {
  if (_OxlFxmInterface(handle) == nullptr) return OxlInvalidHandleStatus();
  if (image == nullptr) return OxlCode(OXL_CODE_EEPROM_BAD_IMAGE);
  UINT32 size = 0;
  OxlGetEepromSize(handle, &size);
  const UINT32 end = size < imageWords ? size : imageWords;
  // Words 0 to 2 hold the MAC address, so without writeMac the loop starts at word 3.
  for (UINT32 word = writeMac ? 0 : kFirstNonMacWord; word < end; ++word) {
    if (current != nullptr && current[word] == image[word]) continue;
    // A failed write returns at once, leaving the earlier words changed and the checksum not
    // updated.
    if (OXL_STATUS status = OxlWriteEeprom16(handle, word, image[word]); status != OXL_SUCCESS) return status;
  }
  return OxlUpdateEepromChecksumAndCrc(handle);
}

OXL_STATUS OxlFxmReadAdapterMacAddress(OXL_ADAPTER_HANDLE handle, UINT8* address) {
  if (_OxlFxmInterface(handle) == nullptr) return OxlInvalidHandleStatus();
  if (address == nullptr) return OXL_BAD_PARAMETER;
  for (UINT32 word = 0; word < 3; ++word) {
    UINT16 value = 0;
    if (OXL_STATUS status = OxlReadEeprom16(handle, word, &value); status != OXL_SUCCESS) return status;
    OxlMaskedDebugPrint(kMacAddressMask, "%d) offset = %d, EepromWord = %04X\n", static_cast<int>(word),
                        static_cast<int>(word), value);
    // The low byte of each word comes first: a word 0 of 0x0200 gives the address bytes 00 and 02.
    address[word * 2] = static_cast<UINT8>(value);
    address[word * 2 + 1] = static_cast<UINT8>(value >> 8);
  }
  OxlMaskedDebugPrint(kMacAddressMask,
                      "OxlFxmReadAdapterMacAddress: MacAddress = %02X-%02X-%02X-%02X-%02X-%02X\n", address[0],
                      address[1], address[2], address[3], address[4], address[5]);
  return OXL_SUCCESS;
}

OXL_ASF_SUPPORT _OxlFxmGetAsfEepromSupport(OXL_ADAPTER_HANDLE handle, UINT16*, UINT32) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OXL_ASF_SUPPORT_NOT_SUPPORTED;
  // The answer comes from the device table alone, and a device without a row counts as not
  // supported.
  const FXN_WEXON_LOOKUP_TABLE_ENTRY* row = _OxlFxmLookupDeviceIdInfo(handle->VendorInfo.Device);
  return row != nullptr && row->WexonVersion > FXN_ASF_GENERATION ? OXL_ASF_SUPPORT_ASF1
                                                                   : OXL_ASF_SUPPORT_NOT_SUPPORTED;
}

OXL_STATUS _OxlFxmEvaluateManageabilityCrcs(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
                                            BOOLEAN update) {
  // A device without ASF1 has no CRC to check, which counts as success.
  if (_OxlFxmGetAsfEepromSupport(handle, image, imageWords) != OXL_ASF_SUPPORT_ASF1) return OXL_SUCCESS;
  return _OxlEvaluateEepromAsf1Crc(handle, image, imageWords, kAsf1CrcWord, kAsf1StartByte, update);
}

OXL_STATUS _OxlFxmGetEepromVersion(OXL_ADAPTER_HANDLE handle, CHAR* version) {
  if (handle == nullptr || version == nullptr) return OXL_BAD_PARAMETER;
  return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
}

BOOLEAN _OxlFxmGetAsfEepromEnabled(OXL_ADAPTER_HANDLE handle) {
  UINT16 word = 0;
  if (OxlReadEeprom16(handle, kManageabilityWord, &word) != OXL_SUCCESS) return FALSE;
  // Bit 15 must be set and bit 14 clear: 0xA000 gives TRUE and 0xC000 gives FALSE.
  return (word & 0x8000) != 0 && (word & 0x4000) == 0 ? TRUE : FALSE;
}
