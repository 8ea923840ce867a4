// Module 0's NVM checksum, the manageability CRCs family by family, the NVM
// version text and the ETrack id.
#include <cstdio>
#include <initializer_list>

#include "oxl/adapters/module0/gxm_eeprom.h"
#include "oxl/adapters/module0/gxm_hwlog.h"
#include "oxl/adapters/module0/gxm_i.h"
#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_nvm.h"
#include "oxl/device/oxl_eeprom_crc.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"

namespace {

// Works out, checks and rewrites the check values stored in an adapter's NVM, and turns its
// identification words into a version text and an ETrack id. Checksum work reads single words
// through the generic word calls or hands over to the gxn layer, with family fix-ups written
// before the layer's rewrite. CRC work starts in the manageability dispatcher, which picks a
// family routine by MAC type. Most of those routines bundle handle, image and direction into one
// Crcs object, read a control or pointer word through it, and let that word decide which blocks
// the generic helpers evaluate.
constexpr UINT16 kChecksumWord = 0x3F;
constexpr UINT16 kChecksumSum = 0xBABA;
constexpr UINT16 kEtrackLow = 0x42;
constexpr UINT16 kBlank = 0xFFFF;
// Bits 8 to 10 are compared as one field, so 0x0A40 counts as pass-through (0x0A40 & 0x0700 is
// 0x0200) while 0x0600 does not, although bit 9 is set in both.
constexpr UINT16 kManageabilityModeMask = 0x0700;
constexpr UINT16 kPassThroughMode = 0x0200;

bool is(OXL_ADAPTER_HANDLE h, OXL_MAC_TYPE type) { return h->OxlMacType == type; }
// Both ends are included, and the result rests on the order of the OXL_MAC_TYPE enumerators.
bool in(OXL_ADAPTER_HANDLE h, OXL_MAC_TYPE first, OXL_MAC_TYPE last) {
  return h->OxlMacType >= first && h->OxlMacType <= last;
}
// Both arguments are evaluated before the call, so a step written as `next` runs even when `first`
// already holds a failure; only the reported status is the earlier one.
OXL_STATUS firstFailure(OXL_STATUS first, OXL_STATUS next) { return first != OXL_SUCCESS ? first : next; }

// The sum wraps at 16 bits and stops before word 0x3F, which holds the checksum itself. The
// subtraction from 0xBABA wraps as well: a sum of 0xC000 gives 0xFABA, and 0xC000 + 0xFABA is
// again 0xBABA in 16 bits.
UINT16 sumOfWords(OXL_ADAPTER_HANDLE handle) {
  UINT16 sum = 0;
  for (UINT32 index = 0; index < kChecksumWord; ++index) {
    UINT16 word = 0;
    OxlReadEeprom16(handle, index, &word);
    sum = static_cast<UINT16>(sum + word);
  }
  return sum;
}

// Read, change and write one word; a word that cannot be read is left as it is.
template <typename Change>
OXL_STATUS changeWord(OXL_ADAPTER_HANDLE handle, UINT32 index, Change change) {
  UINT16 word = 0;
  OXL_STATUS status = OxlReadEeprom16(handle, index, &word);
  if (status != OXL_SUCCESS) return status;
  const UINT16 changed = change(word);
  // An unchanged word costs no write, so the fix-ups can run on every checksum update.
  return changed == word ? OXL_SUCCESS : OxlWriteEeprom16(handle, index, changed);
}

// The flash opcodes of the flash-emulated NVM of type 31 made to match the chip.
OXL_STATUS fixQomdFlashOpcodes(OXL_ADAPTER_HANDLE handle) {
  OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Checking and updating Qomd flash OpCodes\n");
  OXL_FLASH_INFORMATION flash{};
  // The status is held back until the EEPROM type is known: for a part that is not emulated there
  // is nothing to fix, and a failed flash query must not turn that into an error.
  const OXL_STATUS flashStatus = OxlGetFlashInfoStructure(handle, &flash);
  const OXL_EEPROM_INFORMATION* eeprom = OxlGetEepromInfo(handle);
  if (eeprom == nullptr || eeprom->Type != OXL_EEPROM_EMULATED) return OXL_SUCCESS;
  // Without the chip's record there is nothing to hold the words against.
  if (flashStatus != OXL_SUCCESS) return flashStatus;
  const OXL_FLASH_CHIP_INFORMATION& chip = flash.FlashChipInfo;
  // The erase opcode is the high byte and the low byte is kept: with an opcode of 0x20, 0xD812
  // becomes 0x2012.
  OXL_STATUS status = changeWord(handle, 0x11, [&](UINT16 word) {
    if ((word >> 8) == chip.SmallSectorErase) return word;
    OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "  Fixing word 11h, was incorrect sector erase opcode.\n");
    return static_cast<UINT16>((word & 0x00FF) | chip.SmallSectorErase << 8);
  });
  // This word is handled even if word 0x11 failed, and the same goes for word 0x15 below; the
  // first failure is what comes back.
  status = firstFailure(status, changeWord(handle, 0x12, [&](UINT16 word) {
    // Sector sizes other than 256 and 4096 give -1 and leave bits 2-3 alone. For 4096 the field
    // must be 1, so 0x0088 (field 2) becomes 0x0084.
    const int wanted = chip.SmallSectorSize == 256 ? 0 : chip.SmallSectorSize == 4096 ? 1 : -1;
    if (wanted >= 0 && ((word >> 2) & 0x3) != wanted) {
      OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "  Fixing word 12h, was incorrect sector erase size.\n");
      word = static_cast<UINT16>((word & ~0x000C) | wanted << 2);
    }
    // Bit 7 is added to the same local copy, so both corrections reach the EEPROM in one write.
    if ((word & 0x0080) == 0) {
      OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "  Fixing word 12h, setting FLOP loaded from NVM.\n");
      word |= 0x0080;
    }
    return word;
  }));
  return firstFailure(status, changeWord(handle, 0x15, [](UINT16 word) {
    if ((word & 0x0080) == 0) return word;
    OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "  Fixing word 15h, disabling HW NVM ID.\n");
    return static_cast<UINT16>(word & ~0x0080);
  }));
}

// The generic helpers over one image (or the EEPROM) in one direction.
struct Crcs {
  OXL_ADAPTER_HANDLE handle;
  UINT16* image;
  UINT32 words;
  BOOLEAN update;

  OXL_STATUS read(UINT32 index, UINT16* value) const {
    // Pointers and control words come from the same source as the data being evaluated, so a given
    // image is judged by its own layout and not by the adapter's.
    return _OxlReadEepromBuffer16(handle, index, image, words, value);
  }
  // The result position is a word index but the start is a byte offset, so a start given in words
  // has to be doubled first.
  OXL_STATUS asf1(UINT32 resultWord, UINT32 startByte) const {
    return _OxlEvaluateEepromAsf1Crc(handle, image, words, static_cast<UINT16>(resultWord), startByte, update);
  }
  OXL_STATUS asf2(UINT32 pointerWord) const {
    return _OxlEvaluateEepromAsf2Crc(handle, image, words, static_cast<UINT16>(pointerWord), update);
  }
  OXL_STATUS sideband(UINT32 pointerWord) const {
    return _OxlEvaluateEepromSidebandCrc(handle, image, words, static_cast<UINT16>(pointerWord), update);
  }
  OXL_STATUS asf2Checksum() const { return _OxlEvaluateEepromAsf2Checksum(handle, image, words, 0, 0, update); }
  // Through each pointer word in turn: the first failure.
  template <typename Evaluate>
  OXL_STATUS each(Evaluate evaluate, std::initializer_list<UINT32> pointers) const {
    for (UINT32 pointer : pointers) {
      // `evaluate` is a pointer to a member function, which lets asf2 and sideband share this
      // loop; both take just the pointer word.
      const OXL_STATUS status = (this->*evaluate)(pointer);
      if (status != OXL_SUCCESS) return status;
    }
    return OXL_SUCCESS;
  }
  // The control word's manageability mode: the full set of CRCs or not.
  OXL_STATUS passThrough(UINT32 controlWord, bool* full) const {
    // `full` is stored even when the read fails, so callers must look at the status before they
    // use it.
    UINT16 control = 0;
    const OXL_STATUS status = read(controlWord, &control);
    *full = (control & kManageabilityModeMask) == kPassThroughMode;
    return status;
  }
  // An ASF1 block whose start T sits in `pointerWord` (none for 0).
  OXL_STATUS asf1At(UINT32 pointerWord) const {
    UINT16 start = 0;
    const OXL_STATUS status = read(pointerWord, &start);
    // A start of 0 ends here with the read's success, so a block that is not there is no error.
    if (status != OXL_SUCCESS || start == 0) return status;
    // The start is in words: 0x40 puts the result in word 0xF7 and the first byte at 0x80, the
    // same pair as the fixed kAsf1Word and kAsf1Start.
    return asf1(static_cast<UINT32>(start) + 0xB7, 2 * static_cast<UINT32>(start));
  }
};

// The families with a control word: an ASF1 step (given the mode), the
// ASF2 CRCs of every mode, then those of pass-through mode; the first
// failure ends it.
template <typename Asf1>
OXL_STATUS evaluateControlled(const Crcs& c, UINT32 controlWord, Asf1 asf1, std::initializer_list<UINT32> always,
                              std::initializer_list<UINT32> passThrough) {
  // With update set, blocks evaluated before a failure are not put back; the later ones are just
  // skipped.
  bool full = false;
  OXL_STATUS status = c.passThrough(controlWord, &full);
  if (status == OXL_SUCCESS) status = asf1(full);
  if (status == OXL_SUCCESS) status = c.each(&Crcs::asf2, always);
  if (status == OXL_SUCCESS && full) status = c.each(&Crcs::asf2, passThrough);
  return status;
}

// Outside pass-through mode, the ASF1 block that `pointerWord` locates.
auto outsidePassThroughAsf1(const Crcs& c, UINT32 pointerWord) {
  // `c` is captured by reference, so the returned callable must not outlive it. The callers use it
  // within the expression that creates it, while their local `c` still exists.
  return [&c, pointerWord](bool full) { return full ? OXL_SUCCESS : c.asf1At(pointerWord); };
}

constexpr UINT32 kAsf1Word = 0xF7;
constexpr UINT32 kAsf1Start = 0x80;

}  // namespace

// ---- Checksum

OXL_STATUS OxlGxmCalculateEepromChecksum(OXL_ADAPTER_HANDLE handle, UINT16* checksum) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (checksum == nullptr) return OXL_BAD_PARAMETER;
  *checksum = static_cast<UINT16>(kChecksumSum - sumOfWords(handle));
  return OXL_SUCCESS;
}

BOOLEAN _OxlGxmVerifyEepromChecksum(OXL_ADAPTER_STRUCTURE* adapter) {
  UINT16 wanted = 0;
  OxlGxmCalculateEepromChecksum(adapter, &wanted);
  UINT16 stored = 0;
  OxlReadEeprom16(adapter, kChecksumWord, &stored);
  return stored == wanted ? TRUE : FALSE;
}

OXL_STATUS _OxlGxmValidateEepromChecksum(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  // A named local lives until the function returns, so it spans the layer's call below.
  GxmLogAdded log(OXL_DEBUG_EEPROM, OXL_DEBUG_HARDWARE);
  return gxn_validate_nvm_checksum(_OxlGxmHw(handle)) == GXN_SUCCESS ? OXL_SUCCESS
                                                                     : OxlCode(OXL_CODE_EEPROM_READ_FAILED);
}

OXL_STATUS OxlGxmUpdateEepromChecksum(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  OXL_STATUS status = OXL_SUCCESS;
  // The fix-ups must come before the layer's rewrite: the words they touch (0x03 or 0x19, and
  // 0x11, 0x12 and 0x15 for GXM_QOMD) all lie below 0x3F and count in the sum, so changing them
  // afterwards would make the new checksum stale.
  if (in(handle, GXM_QOXA, GXM_CHIPSET_LAST)) {
    const UINT32 index = is(handle, GXM_QOXF) ? 0x03 : 0x19;
    const UINT16 bit = is(handle, GXM_QOXF) ? 0x0001 : 0x0040;
    status = changeWord(handle, index, [bit](UINT16 word) { return static_cast<UINT16>(word | bit); });
  }
  if (is(handle, GXM_QOMD)) status = firstFailure(status, fixQomdFlashOpcodes(handle));
  gxn_hw* hw = _OxlGxmHw(handle);
  GxmLogAdded log(OXL_DEBUG_EEPROM, OXL_DEBUG_HARDWARE);
  // The rewrite is tried even after a failed fix-up, whose status is still the one reported.
  if (gxn_update_nvm_checksum(hw) != GXN_SUCCESS)
    status = firstFailure(status, OxlCode(OXL_CODE_EEPROM_WRITE_FAILURE));
  // Only the success of this read matters; the word itself is dropped.
  UINT16 word = 0;
  if (gxn_read_nvm(hw, 0, 1, &word) != GXN_SUCCESS) status = firstFailure(status, OxlCode(OXL_CODE_EEPROM_READ_FAILED));
  return status;
}

// ---- Manageability

OXL_ASF_SUPPORT _OxlGxmGetAsfEepromSupport(OXL_ADAPTER_HANDLE handle, UINT16*, UINT32) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OXL_ASF_SUPPORT_NOT_SUPPORTED;
  // This answer does not steer the CRC dispatcher, which tests the MAC type itself: GXM_QEBC is
  // not supported here, yet has its CRCs evaluated there. A new type has to be considered in both
  // places.
  switch (handle->OxlMacType) {
    case GXM_QAPB:
    case GXM_QAPH:
    case GXM_QOMA:
    case GXM_QOMF:
    case GXM_QEBA:
    case GXM_QEBB:
      return OXL_ASF_SUPPORT_ASF2;
    case GXM_QAPA:
    case GXM_QAPF:
    case GXM_QOMC:
    case GXM_QOMD:
      return OXL_ASF_SUPPORT_ASF1;
    default:
      return OXL_ASF_SUPPORT_NOT_SUPPORTED;
  }
}

OXL_STATUS _OxlQapbEvaluateEepromAsfCrc(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN update) {
  const Crcs c{handle, image, imageWords, update};
  const OXL_STATUS status = c.asf1(kAsf1Word, kAsf1Start);
  return status != OXL_SUCCESS ? status : c.asf2Checksum();
}

OXL_STATUS _OxlQomaEvaluateEepromAsfCrc(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN update) {
  const Crcs c{handle, image, imageWords, update};
  // The ASF1 block has a fixed place and is evaluated in every mode, so the lambda ignores its
  // argument. Pass-through mode adds the last two pointers to the first two.
  return evaluateControlled(c, 0x13, [&](bool) { return c.asf1(kAsf1Word, kAsf1Start); }, {0xFA, 0xFB}, {0xFC, 0xFD});
}

OXL_STATUS _OxlQomcEvaluateEepromAsfCrc(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN update) {
  const Crcs c{handle, image, imageWords, update};
  UINT16 control = 0;
  const OXL_STATUS status = c.read(0x10, &control);
  if (status != OXL_SUCCESS) return status;
  // Bit 0 of word 0x10 moves the block: 0x137 and 0x100 are what a start of word 0x80 gives (0x80
  // + 0xB7, and 2 * 0x80).
  return (control & 0x1) != 0 ? c.asf1(0x137, 0x100) : c.asf1(kAsf1Word, kAsf1Start);
}

OXL_STATUS _OxlQbzaEvaluateEepromAsfCrc(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN update) {
  const Crcs c{handle, image, imageWords, update};
  // Word 0x44 has two uses: outside pass-through mode it locates the ASF1 block, in that mode it
  // is one of the ASF2 pointers. Word 0x56 plays the same double part in the GXM_QEBA routine.
  return evaluateControlled(c, 0x13, outsidePassThroughAsf1(c, 0x44), {0x45}, {0x48, 0x44, 0x40, 0x46, 0x47});
}

OXL_STATUS _OxlQebaEvaluateEepromAsfCrc(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN update) {
  const Crcs c{handle, image, imageWords, update};
  return evaluateControlled(c, 0x54, outsidePassThroughAsf1(c, 0x56), {0x50, 0x57}, {0x56, 0x58, 0x59, 0x5B});
}

OXL_STATUS _OxlQebcEvaluateEepromAsfCrc(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN update) {
  const Crcs c{handle, image, imageWords, update};
  bool full = false;
  const OXL_STATUS status = c.passThrough(0x54, &full);
  // Outside pass-through mode there is nothing to evaluate, which counts as success.
  if (status != OXL_SUCCESS || !full) return status;
  return c.each(&Crcs::sideband, {0x57, 0x11, 0x91, 0xD1, 0x111});
}

OXL_STATUS _OxlQebdEvaluateEepromAsfCrc(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN update) {
  const Crcs c{handle, image, imageWords, update};
  UINT16 section = 0;
  OXL_STATUS status = c.read(0x51, &section);
  if (status != OXL_SUCCESS) return status;
  // A blank pointer means there is no section, hence no CRC to check or rewrite.
  if (section == kBlank) return OXL_SUCCESS;
  // The pointer words are found relative to the section: for 0x0600 the ASF2 pointers sit in words
  // 0x603, 0x607 and 0x60B, and the sideband pointer in 0x60F.
  const UINT32 p = section;
  // These modules may be absent: their results are not reported.
  c.asf2(p + 3);
  c.asf2(p + 7);
  c.asf2(p + 11);
  c.sideband(p + 15);
  UINT16 module = 0;
  status = c.read(p + 3, &module);
  if (status != OXL_SUCCESS) return status;
  UINT16 mode = 0;
  // The mode is in the second word of the module that p + 3 points to, so a module at 0x0700 is
  // asked at 0x0701. The sum is made in 32 bits: a pointer of 0xFFFF yields index 0x10000 and does
  // not wrap to word 0.
  status = c.read(static_cast<UINT32>(module) + 1, &mode);
  if (status != OXL_SUCCESS) return status;
  if ((mode & kManageabilityModeMask) != kPassThroughMode) return OXL_SUCCESS;
  // The results of these four are dropped like those above; in pass-through mode only the block
  // behind p + 14 decides the status.
  for (UINT32 offset : {6u, 5u, 8u, 13u}) c.asf2(p + offset);
  return c.asf2(p + 14);
}

OXL_STATUS _OxlGxmEvaluateManageabilityCrcs(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
                                            BOOLEAN update) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  const OXL_MAC_TYPE type = handle->OxlMacType;
  if (type == GXM_QAPA || type == GXM_QAPF)
    return _OxlEvaluateEepromAsf1Crc(handle, image, imageWords, kAsf1Word, kAsf1Start, update);
  if (type == GXM_QAPB || type == GXM_QAPH) return _OxlQapbEvaluateEepromAsfCrc(handle, image, imageWords, update);
  if (type == GXM_QOMA) return _OxlQomaEvaluateEepromAsfCrc(handle, image, imageWords, update);
  if (type == GXM_QOMC) return _OxlQomcEvaluateEepromAsfCrc(handle, image, imageWords, update);
  if (type == GXM_QOMF) return _OxlQbzaEvaluateEepromAsfCrc(handle, image, imageWords, update);
  // A range test, so an enumerator inserted between these two would be sent to this routine too.
  if (type >= GXM_QEBA && type <= GXM_VF) return _OxlQebaEvaluateEepromAsfCrc(handle, image, imageWords, update);
  if (type == GXM_QEBC) return _OxlQebcEvaluateEepromAsfCrc(handle, image, imageWords, update);
  if (type == GXM_QEBD || type == GXM_QEBE || type == GXM_QEBF)
    return _OxlQebdEvaluateEepromAsfCrc(handle, image, imageWords, update);
  // A type without a branch above has no CRCs handled here and succeeds with the data untouched,
  // whether checking or updating.
  return OXL_SUCCESS;
}

// ---- Version and ETrack

OXL_STATUS _OxlGxmGetEepromVersion(OXL_ADAPTER_HANDLE handle, CHAR* text) {
  if (!OXL_IS_HANDLE_VALID(handle) || text == nullptr) return OXL_BAD_PARAMETER;
  UINT16 word3 = 0, word8 = 0, word9 = 0, word5 = 0;
  // All four words are read before the type is looked at, so a failed read is reported even for a
  // type that would end in "Not Implemented".
  for (auto [index, word] : {std::pair{0x03u, &word3}, {0x08u, &word8}, {0x09u, &word9}, {0x05u, &word5}}) {
    const OXL_STATUS status = OxlReadEeprom16(handle, index, word);
    if (status != OXL_SUCCESS) return status;
  }
  const OXL_MAC_TYPE type = handle->OxlMacType;
  // The caller's buffer has no size: never more than the longest form.
  constexpr size_t size = GXM_EEPROM_VERSION_TEXT_SIZE;
  if (type <= 10) return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  if (type < GXM_QOXA) {
    if ((word3 & 0x0800) == 0) {
      // Two words as eight hex digits and the terminator take 9 bytes, within the limit of 10:
      // 0x0123 and 0x4567 give "01234567".
      std::snprintf(text, size, "%04x%04x", word8, word9);
      return OXL_SUCCESS;
    }
    // A word 8 of 0x51A2 reads as "5.26.2", the middle byte in decimal. When both words are blank,
    // control falls through to the word 5 form below.
    if (word8 != kBlank || word9 != kBlank) {
      std::snprintf(text, size, "%d.%d.%d", word8 >> 12, (word8 >> 4) & 0xFF, word8 & 0xF);
      return OXL_SUCCESS;
    }
  }
  if (word5 == kBlank) return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  // The same word reads differently by type: 0x3256 gives "3.37" here, in decimal from bits 12-14
  // and 4-11, but "3.56" for later types, in hex from the top four bits and the low byte.
  if (type <= GXM_QEBC) std::snprintf(text, size, "%d.%d", (word5 >> 12) & 0x7, (word5 >> 4) & 0xFF);
  else std::snprintf(text, size, "%x.%x", word5 >> 12, word5 & 0xFF);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmReadETrackId(OXL_ADAPTER_HANDLE handle, UINT32* id) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (id == nullptr) return OXL_BAD_PARAMETER;
  gxn_hw* hw = _OxlGxmHw(handle);
  GxmLogAdded log(OXL_DEBUG_EEPROM, OXL_DEBUG_HARDWARE);
  // The version record cannot say a read failed: the id's words are read first.
  UINT16 words[2] = {};
  if (gxn_read_nvm(hw, kEtrackLow, 2, words) != GXN_SUCCESS) return OxlCode(OXL_CODE_EEPROM_READ_FAILED);
  // Cleared first, so the id is 0 if the layer leaves the field unset.
  gxn_fw_version version{};
  gxn_get_fw_version(hw, &version);
  *id = version.etrack_id;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmWriteETrackId(OXL_ADAPTER_HANDLE handle, UINT32 id) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  // An id of 0x8000ABCD puts 0xABCD in word 0x42 and 0x8000 in word 0x43. Both words lie above the
  // range the checksum sums up, so storing an id does not change the checksum. If the second write
  // fails, the first half stays stored.
  const OXL_STATUS status = OxlWriteEeprom16(handle, kEtrackLow, static_cast<UINT16>(id));
  if (status != OXL_SUCCESS) return status;
  return OxlWriteEeprom16(handle, kEtrackLow + 1, static_cast<UINT16>(id >> 16));
}
