/*
 * Reads and writes the adapter's NVM word by word, and interprets some of what is stored there:
 * checksum, PBA number, protected blocks and firmware version. Low-level access either drives the
 * EEPROM's pins through the EECD register, for SPI and Microwire parts, or asks the EERD register
 * for a word. Pin-driven access runs in a fixed order: bounds check, acquire, wait until ready,
 * shift commands and data, release. The interpreting functions go through gxn_read_nvm and
 * gxn_write_nvm instead, and several accept an in-memory image in place of the device.
 */
#include "oxl/adapters/module0/gxn/gxn_nvm.h"

#include <cstring>

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_nvm.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/adapters/module0/gxn/gxn_qebf.h"
#include "oxl/os/oxl_debug.h"

namespace {

#define GXN_LOG(...) OxlMaskedDebugPrint(GXN_DEBUG, __VA_ARGS__)

// EECD's pins and handshake.
constexpr UINT32 kSk = 1u << 0;
constexpr UINT32 kCs = 1u << 1;
constexpr UINT32 kDi = 1u << 2;
constexpr UINT32 kDo = 1u << 3;
constexpr UINT32 kRequest = 1u << 6;
constexpr UINT32 kGrant = 1u << 7;
constexpr UINT32 kCtrlExtReload = 1u << 13;
constexpr UINT32 kEerdStart = 1u << 0;
constexpr UINT32 kEerdDone = 1u << 1;
constexpr UINT32 kEerdAddressShift = 2;
constexpr UINT32 kEerdDataShift = 16;

constexpr UINT16 kSpiRead = 0x03;
constexpr UINT16 kSpiWrite = 0x02;
constexpr UINT16 kSpiA8 = 0x08;  // the ninth address bit of an 8-bit part
constexpr UINT16 kSpiWriteEnable = 0x06;
constexpr UINT16 kSpiStatus = 0x05;
constexpr UINT16 kMicrowireRead = 0x6;
constexpr UINT16 kMicrowireWrite = 0x5;
constexpr UINT16 kMicrowireEraseWriteEnable = 0x13;
constexpr UINT16 kMicrowireEraseWriteDisable = 0x10;

constexpr UINT16 kNvmPba0 = 0x08;
constexpr UINT16 kNvmPba1 = 0x09;
constexpr UINT16 kNvmVersion = 0x05;
constexpr UINT16 kNvmOptionRomPointer = 0x3D;
constexpr UINT16 kNvmEtrackLow = 0x42;
constexpr UINT16 kNvmEtrackHigh = 0x43;
constexpr UINT16 kEtrackPresent = 0x8000;

bool spi(const gxn_hw* hw) { return hw->nvm.type == gxn_nvm_eeprom_spi; }

int32_t read1(gxn_hw* hw, UINT16 offset, UINT16* data) { return gxn_read_nvm(hw, offset, 1, data); }

// The subtraction runs only once offset < size, so it cannot go negative. With 64 words, offset 60
// and 4 words pass, while 5 words fail.
bool outOfBounds(gxn_hw* hw, UINT16 offset, UINT16 words, const char* name) {
  const UINT16 size = hw->nvm.word_size;
  if (offset >= size || words > size - offset || words == 0) {
    GXN_LOG("%s: nvm parameter(s) out of bounds\n", name);
    return true;
  }
  return false;
}

// Uses the part's own acquire operation if one is installed, else the generic EECD handshake;
// releaseNvm chooses the same way, so the two must be installed as a pair.
int32_t acquireNvm(gxn_hw* hw) {
  return hw->nvm.ops.acquire ? hw->nvm.ops.acquire(hw) : gxn_acquire_nvm_generic(hw);
}
void releaseNvm(gxn_hw* hw) {
  if (hw->nvm.ops.release)
    hw->nvm.ops.release(hw);
  else
    gxn_release_nvm_generic(hw);
}

void writeEecd(gxn_hw* hw, UINT32 eecd) {
  gxn_write_reg(hw, GXN_EECD, eecd);
  // The flush pushes the write out to the device, so that the delay is measured from the pin
  // change and not from a write still queued.
  gxn_write_flush(hw);
  gxn_usec_delay(hw->nvm.delay_usec);
}

void raiseClock(gxn_hw* hw, UINT32* eecd) {
  *eecd |= kSk;
  writeEecd(hw, *eecd);
}
void lowerClock(gxn_hw* hw, UINT32* eecd) {
  *eecd &= ~kSk;
  writeEecd(hw, *eecd);
}

// Sends the low `count` bits, highest first: 0x05 with a count of 3 goes out as 1, 0, 1. Expects
// the clock low on entry and leaves it low; `count` must be at least 1.
void shiftOut(gxn_hw* hw, UINT16 data, UINT16 count) {
  UINT32 eecd = gxn_read_reg(hw, GXN_EECD);
  if (spi(hw))
    eecd |= kDo;
  else
    eecd &= ~kDo;
  for (UINT32 mask = 1u << (count - 1); mask; mask >>= 1) {
    eecd = (data & mask) ? (eecd | kDi) : (eecd & ~kDi);
    // The data pin settles before the clock rises, as the part samples it on that edge.
    writeEecd(hw, eecd);
    raiseClock(hw, &eecd);
    lowerClock(hw, &eecd);
  }
  eecd &= ~kDi;
  gxn_write_reg(hw, GXN_EECD, eecd);
}

// Collects `count` bits, highest first, at most 16. Each bit is sampled while the clock is high,
// after a fresh register read.
UINT16 shiftIn(gxn_hw* hw, UINT16 count) {
  UINT32 eecd = gxn_read_reg(hw, GXN_EECD) & ~(kDo | kDi);
  UINT16 data = 0;
  for (UINT16 i = 0; i < count; ++i) {
    data = static_cast<UINT16>(data << 1);
    raiseClock(hw, &eecd);
    eecd = gxn_read_reg(hw, GXN_EECD);
    eecd &= ~kDi;
    if (eecd & kDo) data |= 1;
    lowerClock(hw, &eecd);
  }
  return data;
}

// Ends the current command by toggling the chip select, so that the next bits are taken as a new
// opcode. SPI parts are selected with the pin low and Microwire parts with it high, hence the
// opposite sequences.
void standby(gxn_hw* hw) {
  UINT32 eecd = gxn_read_reg(hw, GXN_EECD);
  if (spi(hw)) {
    eecd |= kCs;
    writeEecd(hw, eecd);
    eecd &= ~kCs;
    writeEecd(hw, eecd);
    return;
  }
  eecd &= ~(kCs | kSk);
  writeEecd(hw, eecd);
  raiseClock(hw, &eecd);
  eecd |= kCs;
  writeEecd(hw, eecd);
  lowerClock(hw, &eecd);
}

// Selects the part and, for SPI, waits until it finishes any earlier write. The caller must
// already hold the NVM and must release it on failure too. After success on SPI the status command
// is still open, so the caller needs a standby before its own opcode.
int32_t readyEeprom(gxn_hw* hw) {
  UINT32 eecd = gxn_read_reg(hw, GXN_EECD);
  if (!spi(hw)) {
    eecd &= ~(kDi | kSk);
    gxn_write_reg(hw, GXN_EECD, eecd);
    eecd |= kCs;
    gxn_write_reg(hw, GXN_EECD, eecd);
    return GXN_SUCCESS;
  }
  eecd &= ~(kCs | kSk);
  gxn_write_reg(hw, GXN_EECD, eecd);
  gxn_write_flush(hw);
  gxn_usec_delay(1);
  // Up to 5000 status reads, each followed by a 5 us pause, so at least 25 ms before giving up.
  // Bit 0 of the status means a write is in progress.
  for (UINT32 i = 0; i < 5000; ++i) {
    shiftOut(hw, kSpiStatus, hw->nvm.opcode_bits);
    const UINT8 status = static_cast<UINT8>(shiftIn(hw, 8));
    if (!(status & 0x01)) return GXN_SUCCESS;
    gxn_usec_delay(5);
    standby(hw);
  }
  GXN_LOG("%s: SPI NVM Status error\n", "gxn_ready_nvm_eeprom");
  return GXN_ERR_NVM;
}

// Words of the image or of the device.
int32_t wordAt(gxn_hw* hw, UINT16* image, UINT32 imageWords, UINT32 offset, UINT16* value) {
  // No image means the device. Only the image path checks its bounds here; the device read leaves
  // that to the NVM read operation.
  if (!image) return read1(hw, static_cast<UINT16>(offset), value);
  if (offset >= imageWords) return GXN_ERR_INVALID_ARGUMENT;
  *value = image[offset];
  return GXN_SUCCESS;
}

// PBA words 0x08 and 0x09 of the image or the device.
int32_t pbaWords(gxn_hw* hw, UINT16* image, UINT32 imageWords, UINT16 words[2]) {
  if (image) {
    // Word 0x09 is the last one needed, so the image must hold at least ten words.
    if (imageWords < 10) return GXN_ERR_PARAM;
    words[0] = image[kNvmPba0];
    words[1] = image[kNvmPba1];
    return GXN_SUCCESS;
  }
  int32_t ret = read1(hw, kNvmPba0, &words[0]);
  if (!ret) ret = read1(hw, kNvmPba1, &words[1]);
  return ret;
}

// The start word of a protected block: its address, or for a pointer block
// the pointer (0xFFFF: none) plus the block's offset.
int32_t blockStart(gxn_hw* hw, gxn_nvm_protected_block* block, UINT16* image, UINT32 imageWords, UINT32* start,
                   bool* absent) {
  *absent = false;
  if (!block->pointer) {
    *start = block->word_address;
    return GXN_SUCCESS;
  }
  // A stored pointer of 0x0120 with an offset of 4 gives start 0x0124. The sum is kept in 32 bits
  // so that callers can see one beyond the 16-bit range.
  UINT16 pointer = 0;
  const int32_t ret = wordAt(hw, image, imageWords, block->word_address, &pointer);
  if (ret) return ret;
  *absent = pointer == 0xFFFF;
  *start = pointer + block->pointed_word_offset;
  return GXN_SUCCESS;
}

// A region of the device's NVM, its start taken from an NVM pointer: all of
// it inside the NVM, so that no 16-bit word address wraps round onto the
// words at the start and no write stops half-way at the end.
bool fitsNvm(const gxn_hw* hw, UINT32 start, UINT32 words) {
  // The first test keeps the subtraction from wrapping below zero. A start equal to word_size
  // passes only for zero words.
  return start <= hw->nvm.word_size && words <= hw->nvm.word_size - start;
}

// The length word of the string-format PBA section at `pointer`.
int32_t pbaSectionWords(gxn_hw* hw, UINT16 pointer, UINT16* sectionWords, const char* name) {
  const int32_t ret = read1(hw, pointer, sectionWords);
  if (ret) {
    GXN_LOG("%s: NVM Read Error\n", name);
    return ret;
  }
  // An erased word reads 0xFFFF, and a length of 0 could not even count the length word itself.
  if (*sectionWords == 0 || *sectionWords == 0xFFFF) {
    GXN_LOG("%s: NVM PBA number section invalid length\n", name);
    return GXN_ERR_NVM_PBA_SECTION;
  }
  return GXN_SUCCESS;
}

// Expects a value from 0 to 15; 11 gives 'B'.
char hexDigit(UINT16 nibble) { return static_cast<char>(nibble < 10 ? '0' + nibble : 'A' + nibble - 10); }

// Reads two hex digits as decimal ones: 0x25 becomes 25. Higher bits are ignored.
UINT16 decimalOf(UINT16 m) { return static_cast<UINT16>((m & 0xF) + 10 * ((m >> 4) & 0xF)); }

}  // namespace

// Adds `count` words modulo 65536. `readError` is used as a format string whose one argument is
// `name`. After a failed read *sum holds only a partial sum.
int32_t gxn_sum_nvm_words(gxn_hw* hw, UINT16 first, UINT16 count, const char* name, const char* readError,
                          UINT16* sum) {
  *sum = 0;
  for (UINT16 i = 0; i < count; ++i) {
    UINT16 word = 0;
    const int32_t ret = read1(hw, static_cast<UINT16>(first + i), &word);
    if (ret) {
      GXN_LOG(readError, name);
      return ret;
    }
    *sum = static_cast<UINT16>(*sum + word);
  }
  return GXN_SUCCESS;
}

int32_t gxn_validate_nvm_checksum_block(gxn_hw* hw, UINT16 first, const char* name) {
  UINT16 sum = 0;
  // The + 1 takes in the checksum word itself, so a valid block adds up to exactly GXN_NVM_SUM.
  const int32_t ret = gxn_sum_nvm_words(hw, first, GXN_NVM_CHECKSUM_REG + 1, name, "%s: NVM Read Error\n", &sum);
  if (ret) return ret;
  if (sum != GXN_NVM_SUM) {
    GXN_LOG("%s: NVM Checksum Invalid\n", name);
    return GXN_ERR_NVM;
  }
  return GXN_SUCCESS;
}

// Sums the words before the checksum word and stores what is missing to GXN_NVM_SUM, modulo 65536,
// so that the validation above then passes. The write functions in this file do not call it, so
// code that changes a covered word must do so afterwards.
int32_t gxn_update_nvm_checksum_block(gxn_hw* hw, UINT16 first, const char* name) {
  UINT16 sum = 0;
  int32_t ret =
      gxn_sum_nvm_words(hw, first, GXN_NVM_CHECKSUM_REG, name, "%s: NVM Read Error while updating checksum.\n", &sum);
  if (ret) return ret;
  UINT16 checksum = static_cast<UINT16>(GXN_NVM_SUM - sum);
  ret = gxn_write_nvm(hw, static_cast<UINT16>(first + GXN_NVM_CHECKSUM_REG), 1, &checksum);
  if (ret) GXN_LOG("%s: NVM Write Error while updating checksum.\n", name);
  return ret;
}

int32_t gxn_validate_nvm_checksum_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  return gxn_validate_nvm_checksum_block(hw, 0, __func__);
}

int32_t gxn_update_nvm_checksum_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  return gxn_update_nvm_checksum_block(hw, 0, __func__);
}

// Handles only the numeric format: words 0x1234 and 0x5678 give 0x12345678. *number is left alone
// on failure.
int32_t gxn_read_pba_num_generic(gxn_hw* hw, UINT32* number) {
  gxn_trace_entry(__func__);
  UINT16 high = 0;
  int32_t ret = read1(hw, kNvmPba0, &high);
  if (ret) {
    GXN_LOG("%s: NVM Read Error\n", __func__);
    return ret;
  }
  // The flag in the first word means that the second word points to a string section and is not
  // part of a number.
  if (high == GXN_NVM_PBA_STRING_FLAG) {
    GXN_LOG("%s: NVM Not Supported\n", __func__);
    return GXN_NOT_SUPPORTED_PBA;
  }
  UINT16 low = 0;
  ret = read1(hw, kNvmPba1, &low);
  if (ret) {
    GXN_LOG("%s: NVM Read Error\n", __func__);
    return ret;
  }
  *number = static_cast<UINT32>(high) << 16 | low;
  return GXN_SUCCESS;
}

// Reports the buffer size that gxn_read_pba_string_generic needs, terminator included; the numeric
// format takes 11 bytes.
int32_t gxn_read_pba_length_generic(gxn_hw* hw, UINT32* length) {
  gxn_trace_entry(__func__);
  if (!length) {
    GXN_LOG("%s: PBA buffer size was null\n", __func__);
    return GXN_ERR_INVALID_ARGUMENT;
  }
  UINT16 words[2] = {};
  int32_t ret = pbaWords(hw, nullptr, 0, words);
  if (ret) {
    GXN_LOG("%s: NVM Read Error\n", __func__);
    return ret;
  }
  if (words[0] != GXN_NVM_PBA_STRING_FLAG) {
    *length = 11;
    return GXN_SUCCESS;
  }
  UINT16 sectionWords = 0;
  // The section's length counts its own word, and each other word holds two characters. Six words
  // therefore mean 5 * 2 characters plus the terminator, 11 bytes.
  ret = pbaSectionWords(hw, words[1], &sectionWords, __func__);
  if (ret) return ret;
  *length = 2u * sectionWords - 1;
  return GXN_SUCCESS;
}

int32_t gxn_read_pba_string_generic(gxn_hw* hw, UINT8* buffer, UINT32 size) {
  gxn_trace_entry(__func__);
  if (!buffer) {
    GXN_LOG("%s: PBA string buffer was null\n", __func__);
    return GXN_ERR_INVALID_ARGUMENT;
  }
  UINT16 words[2] = {};
  int32_t ret = pbaWords(hw, nullptr, 0, words);
  if (ret) {
    GXN_LOG("%s: NVM Read Error\n", __func__);
    return ret;
  }
  if (words[0] != GXN_NVM_PBA_STRING_FLAG) {
    GXN_LOG("%s: NVM PBA number is not stored as string\n", __func__);
    // Ten characters and the terminator are written, so 11 bytes are the minimum.
    if (size <= 10) {
      GXN_LOG("%s: PBA string buffer too small\n", __func__);
      return GXN_PBA_BUFFER_TOO_SMALL;
    }
    const UINT16 w0 = words[0];
    const UINT16 w1 = words[1];
    // Words 0x1234 and 0x5678 become "123456-078": six digits, a dash, a fixed 0 and the last two
    // digits.
    const char text[11] = {hexDigit(w0 >> 12),       hexDigit((w0 >> 8) & 0xF), hexDigit((w0 >> 4) & 0xF),
                           hexDigit(w0 & 0xF),       hexDigit(w1 >> 12),        hexDigit((w1 >> 8) & 0xF),
                           '-',                      '0',                       hexDigit((w1 >> 4) & 0xF),
                           hexDigit(w1 & 0xF),       '\0'};
    std::memcpy(buffer, text, sizeof text);
    return GXN_SUCCESS;
  }
  UINT16 sectionWords = 0;
  ret = pbaSectionWords(hw, words[1], &sectionWords, __func__);
  if (ret) return ret;
  if (size < 2u * sectionWords - 1) {
    GXN_LOG("%s: PBA string buffer too small\n", __func__);
    return GXN_ERR_NO_SPACE;
  }
  UINT32 at = 0;
  // Starts at 1 to skip the length word. The high byte of each word is the earlier character.
  for (UINT16 i = 1; i < sectionWords; ++i) {
    UINT16 word = 0;
    ret = read1(hw, static_cast<UINT16>(words[1] + i), &word);
    // Characters copied so far stay in the buffer without a terminator, so its content must not be
    // used after an error.
    if (ret) {
      GXN_LOG("%s: NVM Read Error\n", __func__);
      return ret;
    }
    buffer[at++] = static_cast<UINT8>(word >> 8);
    buffer[at++] = static_cast<UINT8>(word);
  }
  buffer[at] = '\0';
  return GXN_SUCCESS;
}

// Gives the string section's size in words, its length word included, or 0 for the numeric format,
// which has no section. `size` may be null when only the validity matters.
int32_t gxn_get_pba_block_size(gxn_hw* hw, UINT16* image, UINT32 imageWords, UINT16* size) {
  gxn_trace_entry(__func__);
  UINT16 words[2] = {};
  int32_t ret = pbaWords(hw, image, imageWords, words);
  if (ret) return ret;
  if (words[0] != GXN_NVM_PBA_STRING_FLAG) {
    if (size) *size = 0;
    return GXN_SUCCESS;
  }
  UINT16 length = 0;
  if (image) {
    if (words[1] >= imageWords) return GXN_ERR_PARAM;
    length = image[words[1]];
  } else {
    ret = read1(hw, words[1], &length);
    if (ret) return ret;
  }
  if (length == 0 || length == 0xFFFF) return GXN_ERR_NVM_PBA_SECTION;
  if (size) *size = length;
  return GXN_SUCCESS;
}

// Copies the PBA unparsed. The two PBA words are filled in for both formats; the section is copied
// only for the string format, and then pba_block must have room for maxSectionWords words.
int32_t gxn_read_pba_raw(gxn_hw* hw, UINT16* image, UINT32 imageWords, UINT16 maxSectionWords, gxn_pba* pba) {
  gxn_trace_entry(__func__);
  if (!pba) return GXN_ERR_PARAM;
  int32_t ret = pbaWords(hw, image, imageWords, pba->word);
  if (ret) return ret;
  if (pba->word[0] != GXN_NVM_PBA_STRING_FLAG) return GXN_SUCCESS;
  if (!pba->pba_block) return GXN_ERR_PARAM;
  UINT16 size = 0;
  ret = gxn_get_pba_block_size(hw, image, imageWords, &size);
  if (ret) return ret;
  // The length comes from the NVM or the image, so it is held against the caller's capacity before
  // anything is copied.
  if (size > maxSectionWords) return GXN_ERR_PARAM;
  const UINT16 pointer = pba->word[1];
  if (!image) return gxn_read_nvm(hw, pointer, size, pba->pba_block);
  if (static_cast<UINT32>(pointer) + size >= imageWords) return GXN_ERR_PARAM;
  std::memcpy(pba->pba_block, image + pointer, size * sizeof(UINT16));
  return GXN_SUCCESS;
}

int32_t gxn_write_pba_raw(gxn_hw* hw, UINT16* image, UINT32 imageWords, gxn_pba* pba) {
  gxn_trace_entry(__func__);
  if (!pba) return GXN_ERR_PARAM;
  int32_t ret = GXN_SUCCESS;
  if (image) {
    if (imageWords < 10) return GXN_ERR_PARAM;
    image[kNvmPba0] = pba->word[0];
    image[kNvmPba1] = pba->word[1];
  } else {
    ret = gxn_write_nvm(hw, kNvmPba0, 2, pba->word);
    if (ret) return ret;
  }
  if (pba->word[0] != GXN_NVM_PBA_STRING_FLAG) return GXN_SUCCESS;
  if (!pba->pba_block) return GXN_ERR_PARAM;
  // The section begins with its own length, so its first word tells how many words to write, that
  // word included.
  const UINT16 length = pba->pba_block[0];
  const UINT16 pointer = pba->word[1];
  if (!image) return gxn_write_nvm(hw, pointer, length, pba->pba_block);
  if (static_cast<UINT32>(pointer) + length >= imageWords) return GXN_ERR_PARAM;
  std::memcpy(image + pointer, pba->pba_block, length * sizeof(UINT16));
  return GXN_SUCCESS;
}

int32_t gxn_get_protected_block_size_generic(gxn_hw* hw, gxn_nvm_protected_block* block, UINT16* image,
                                             UINT32 imageWords) {
  gxn_trace_entry(__func__);
  if (!block) return GXN_ERR_INVALID_ARGUMENT;
  // A nonzero size counts as already known and is not read again.
  if (block->block_size != 0) return GXN_SUCCESS;
  UINT16 pointer = 0;
  if (block->pointer) {
    const int32_t ret = wordAt(hw, image, imageWords, block->word_address, &pointer);
    if (ret) return ret;
    // An unset pointer means that the block does not exist: size 0 and success, not an error.
    if (pointer == 0xFFFF) {
      block->block_size = 0;
      return GXN_SUCCESS;
    }
  }
  if (block->block_type != gxn_block_iscsi_boot_config) return GXN_ERR_INVALID_ARGUMENT;
  UINT16 bytes = 0;
  // The word after the one pointed to holds the size in bytes. It is halved because block_size
  // counts words: 0x0100 bytes give 128.
  const int32_t ret = wordAt(hw, image, imageWords, static_cast<UINT32>(pointer) + 1, &bytes);
  if (ret) return ret;
  block->block_size = bytes / 2u;
  return GXN_SUCCESS;
}

// Selects the table rows whose type matches the mask and whose pointer, if they have one, is set.
// On entry *count is the capacity of `blocks`, on success the number found. With a null `blocks`
// it only counts, which lets a caller size the array first. On failure *count keeps its entry
// value.
int32_t gxn_get_protected_blocks_from_table(gxn_hw* hw, gxn_nvm_protected_block* table, UINT16 rows,
                                            gxn_nvm_protected_block* blocks, UINT16* count, UINT32 typeMask,
                                            UINT16* image, UINT32 imageWords) {
  gxn_trace_entry(__func__);
  if (!count) return GXN_ERR_INVALID_ARGUMENT;
  UINT16 found = 0;
  for (UINT16 i = 0; i < rows; ++i) {
    gxn_nvm_protected_block& row = table[i];
    if (!(row.block_type & typeMask)) continue;
    if (row.pointer) {
      UINT16 pointer = 0;
      const int32_t ret = read1(hw, static_cast<UINT16>(row.word_address), &pointer);
      if (ret) return ret;
      if (pointer == 0xFFFF) continue;
    }
    if (blocks) {
      if (found >= *count) return GXN_ERR_NO_SPACE;
      // `row` refers to the table itself, so a size found here stays there and later calls can
      // reuse it.
      const int32_t ret = gxn_get_protected_block_size(hw, &row, image, imageWords);
      blocks[found] = row;
      if (ret) return ret;
    }
    ++found;
  }
  *count = found;
  return GXN_SUCCESS;
}

int32_t gxn_read_protected_block_generic(gxn_hw* hw, gxn_nvm_protected_block* block, UINT16* image,
                                         UINT32 imageWords) {
  gxn_trace_entry(__func__);
  if (!block || !block->buffer) return GXN_ERR_INVALID_ARGUMENT;
  UINT32 start = 0;
  bool absent = false;
  int32_t ret = blockStart(hw, block, image, imageWords, &start, &absent);
  if (ret) return ret;
  // The size and start are checked in 32 bits, before the casts below narrow them to 16.
  if (!image && !fitsNvm(hw, start, block->block_size)) return GXN_ERR_INVALID_ARGUMENT;
  if (!image) return gxn_read_nvm(hw, static_cast<UINT16>(start), static_cast<UINT16>(block->block_size), block->buffer);
  if (start + block->block_size > imageWords) return GXN_ERR_INVALID_ARGUMENT;
  std::memcpy(block->buffer, image + start, block->block_size * sizeof(UINT16));
  return GXN_SUCCESS;
}

int32_t gxn_read_protected_blocks_generic(gxn_hw* hw, gxn_nvm_protected_block* blocks, UINT16 count, UINT16* image,
                                          UINT32 imageWords) {
  gxn_trace_entry(__func__);
  if (!blocks) return GXN_ERR_INVALID_ARGUMENT;
  // Checks the buffers up front, so a missing one fails before any block has been read.
  for (UINT16 i = 0; i < count; ++i)
    if (!blocks[i].buffer) return GXN_ERR_INVALID_ARGUMENT;
  // Stops at the first failure; blocks before it have already been filled.
  for (UINT16 i = 0; i < count; ++i) {
    const int32_t ret = gxn_read_protected_block_generic(hw, &blocks[i], image, imageWords);
    if (ret) return ret;
  }
  return GXN_SUCCESS;
}

// Merges the caller's words into the stored ones: only bits set in word_mask change. The NVM
// checksum is not updated here.
int32_t gxn_write_protected_block_generic(gxn_hw* hw, gxn_nvm_protected_block* block, UINT16* image,
                                          UINT32 imageWords) {
  gxn_trace_entry(__func__);
  if (!block || !block->buffer) return GXN_ERR_INVALID_ARGUMENT;
  UINT32 start = 0;
  bool absent = false;
  int32_t ret = blockStart(hw, block, image, imageWords, &start, &absent);
  if (ret) return ret;
  // Without a pointer there is no place to write to, so this is an error.
  if (absent) {
    GXN_LOG("%s: Error. Cannot merge record %d", __func__, static_cast<int>(block->word_address));
    return GXN_ERR_NVM;
  }
  if (image && start + block->block_size > imageWords) return GXN_ERR_INVALID_ARGUMENT;
  // Needed with an image too, because the loop takes the current words from the device in both
  // cases.
  if (!fitsNvm(hw, start, block->block_size)) return GXN_ERR_INVALID_ARGUMENT;
  for (UINT32 i = 0; i < block->block_size; ++i) {
    UINT16 current = 0;
    ret = read1(hw, static_cast<UINT16>(start + i), &current);
    if (ret) return ret;
    // With current 0x1234, mask 0x00FF and new data 0xABCD the result is 0x12CD.
    UINT16 merged = static_cast<UINT16>((current & ~block->word_mask) | (block->buffer[i] & block->word_mask));
    if (image) {
      image[start + i] = merged;
    } else {
      // Words are written one at a time, so a failure leaves the earlier ones changed.
      ret = gxn_write_nvm(hw, static_cast<UINT16>(start + i), 1, &merged);
      if (ret) return ret;
    }
  }
  return GXN_SUCCESS;
}

int32_t gxn_write_protected_blocks_generic(gxn_hw* hw, gxn_nvm_protected_block* blocks, UINT16 count,
                                           UINT16* image, UINT32 imageWords) {
  gxn_trace_entry(__func__);
  if (!blocks) return GXN_ERR_INVALID_ARGUMENT;
  for (UINT16 i = 0; i < count; ++i)
    if (!blocks[i].buffer) return GXN_ERR_INVALID_ARGUMENT;
  // There is no rollback: if one block fails, those before it stay written.
  for (UINT16 i = 0; i < count; ++i) {
    const int32_t ret = gxn_write_protected_block_generic(hw, &blocks[i], image, imageWords);
    if (ret) return ret;
  }
  return GXN_SUCCESS;
}

// Fills the version from fields whose layout depends on the MAC type. Read results are not
// checked: the locals start at 0, and the structure is cleared first, so fields that do not apply
// stay 0.
void gxn_get_fw_version(gxn_hw* hw, gxn_fw_version* version) {
  gxn_trace_entry(__func__);
  *version = gxn_fw_version{};
  UINT16 etrack = 0;
  read1(hw, kNvmEtrackHigh, &etrack);
  // Only the top four bits are compared; 0x8 there marks an Etrack id as present.
  const bool etrackPresent = (etrack & 0xF000) == kEtrackPresent;
  const UINT32 type = hw->mac.type;
  UINT16 word = 0;
  if (type >= gxn_qeba && type <= gxn_qebc) {
    if (!etrackPresent) {
      read1(hw, kNvmVersion, &word);
      // A word of 0x1234 gives major 1, minor 0x23 and build 4; here the minor is not converted to
      // decimal.
      version->eep_major = word >> 12;
      version->eep_minor = (word >> 4) & 0xFF;
      version->eep_build = word & 0xF;
      return;
    }
  } else if (type == gxn_qebd || (type == gxn_qebf && gxn_get_flash_presence_qebf(hw))) {
    UINT16 pointer = 0;
    read1(hw, kNvmOptionRomPointer, &pointer);
    // 0 and 0xFFFF both mean that there is no option ROM block.
    if (pointer != 0x0000 && pointer != 0xFFFF) {
      UINT16 a = 0;
      UINT16 b = 0;
      read1(hw, static_cast<UINT16>(pointer + 0x84), &a);
      read1(hw, static_cast<UINT16>(pointer + 0x83), &b);
      if (a != 0 && a != 0xFFFF && b != 0 && b != 0xFFFF) {
        // The version lies across the two words: b = 0x0102 and a = 0x0304 give major 1, build
        // 0x0203 and patch 4.
        version->or_valid = true;
        version->or_major = b >> 8;
        version->or_build = static_cast<UINT16>((b << 8) | (a >> 8));
        version->or_patch = a & 0xFF;
      }
    }
  } else if (type == gxn_qebf || type == gxn_qebg) {
    // Type gxn_qebf gets here only without flash, since the branch above takes it otherwise. The
    // version then comes from gxn_read_invm_version and the common part below is skipped.
    gxn_read_invm_version(hw, version);
    return;
  } else {
    return;
  }
  read1(hw, kNvmVersion, &word);
  version->eep_major = word >> 12;
  // The minor's place depends on bits 8 to 11. 0x1630 has them set, so bits 4 to 11 give 0x63,
  // read as 63; 0x1052 has them clear, so the low byte gives 52.
  const UINT16 m = (word & 0x0F00) ? static_cast<UINT16>((word >> 4) & 0xFF) : static_cast<UINT16>(word & 0xFF);
  version->eep_minor = decimalOf(m);
  if (etrackPresent) {
    UINT16 low = 0;
    read1(hw, kNvmEtrackLow, &low);
    // The high word goes on top: 0x8000 and 0x0304 make 0x80000304.
    read1(hw, kNvmEtrackHigh, &etrack);
    version->etrack_id = static_cast<UINT32>(etrack) << 16 | low;
  }
}

// Takes the address from the first receive-address register pair, not from NVM words, so those
// registers must already be loaded. The lowest byte is first: 0x44332211 in the low register gives
// 11 22 33 44. The permanent address is then copied over the current one.
int32_t gxn_read_mac_addr_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  const UINT32 low = gxn_read_reg(hw, GXN_RAL0);
  const UINT32 high = gxn_read_reg(hw, GXN_RAH0);
  for (int i = 0; i < 4; ++i) hw->mac.perm_addr[i] = static_cast<UINT8>(low >> (8 * i));
  hw->mac.perm_addr[4] = static_cast<UINT8>(high);
  hw->mac.perm_addr[5] = static_cast<UINT8>(high >> 8);
  std::memcpy(hw->mac.addr, hw->mac.perm_addr, sizeof hw->mac.addr);
  return GXN_SUCCESS;
}

// Lets the controller fetch each word, with no pin handling and no acquire in this function. A
// timeout leaves the words read before it in `data`.
int32_t gxn_read_nvm_eerd(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  gxn_trace_entry(__func__);
  if (outOfBounds(hw, offset, words, __func__)) return GXN_ERR_NVM;
  for (UINT16 i = 0; i < words; ++i) {
    // Word 0x10 is requested with (0x10 << 2) | 1 = 0x41. The result appears in the upper 16 bits
    // of the same register once the done bit is set.
    gxn_write_reg(hw, GXN_EERD, (static_cast<UINT32>(offset + i) << kEerdAddressShift) | kEerdStart);
    const int32_t ret = gxn_poll_eerd_eewr_done(hw, 0);
    if (ret) return ret;
    data[i] = static_cast<UINT16>(gxn_read_reg(hw, GXN_EERD) >> kEerdDataShift);
  }
  return GXN_SUCCESS;
}

// Sets the values that the shifting code depends on. Bit 10 of `eecd` selects the larger part, but
// an override in hw->nvm wins over it.
void gxn_init_nvm_spi_access(gxn_hw* hw, UINT32 eecd) {
  gxn_nvm_info& nvm = hw->nvm;
  nvm.opcode_bits = 8;
  nvm.delay_usec = 1;
  bool large = (eecd & (1u << 10)) != 0;
  if (nvm.override == gxn_nvm_override_spi_small) large = false;
  if (nvm.override == gxn_nvm_override_spi_large) large = true;
  // Page size is in bytes. Eight address bits reach 256 bytes, or 128 words, which is why the SPI
  // functions add a ninth bit from word 128 on.
  nvm.page_size = large ? 32 : 8;
  nvm.address_bits = large ? 16 : 8;
}

int32_t gxn_poll_eerd_eewr_done(gxn_hw* hw, int which) {
  gxn_trace_entry(__func__);
  const UINT32 reg = which == 0 ? GXN_EERD : GXN_EEWR;
  // At 5 us a poll this waits at least half a second before it fails. `which` is 0 for the read
  // register, anything else for the write register.
  for (UINT32 i = 0; i < 100000; ++i) {
    if (gxn_read_reg(hw, reg) & kEerdDone) return GXN_SUCCESS;
    gxn_usec_delay(5);
  }
  return GXN_ERR_NVM;
}

// Asks for the pins and polls for the grant, up to 1000 times 5 us apart. Success must be matched
// by a release.
int32_t gxn_acquire_nvm_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT32 eecd = gxn_read_reg(hw, GXN_EECD);
  gxn_write_reg(hw, GXN_EECD, eecd | kRequest);
  eecd = gxn_read_reg(hw, GXN_EECD);
  for (UINT32 i = 0; i < 1000; ++i) {
    if (eecd & kGrant) return GXN_SUCCESS;
    gxn_usec_delay(5);
    eecd = gxn_read_reg(hw, GXN_EECD);
  }
  // Withdraws the request, so that it is not granted later with nobody there to release it.
  gxn_write_reg(hw, GXN_EECD, eecd & ~kRequest);
  GXN_LOG("%s: Could not acquire NVM grant\n", __func__);
  return GXN_ERR_NVM;
}

void gxn_release_nvm_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // The part is deselected while the grant is still held, because the pins must not be driven once
  // the request is dropped.
  gxn_stop_nvm(hw);
  gxn_write_reg(hw, GXN_EECD, gxn_read_reg(hw, GXN_EECD) & ~kRequest);
}

void gxn_stop_nvm(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT32 eecd = gxn_read_reg(hw, GXN_EECD);
  if (spi(hw)) {
    // For SPI a high chip select deselects the part; the Microwire path below lowers it and adds
    // one clock pulse.
    eecd |= kCs;
    lowerClock(hw, &eecd);
    return;
  }
  eecd &= ~(kCs | kDi);
  gxn_write_reg(hw, GXN_EECD, eecd);
  raiseClock(hw, &eecd);
  lowerClock(hw, &eecd);
}

int32_t gxn_read_nvm_microwire(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  gxn_trace_entry(__func__);
  if (outOfBounds(hw, offset, words, __func__)) return GXN_ERR_NVM;
  int32_t ret = acquireNvm(hw);
  if (ret) return ret;
  ret = readyEeprom(hw);
  if (!ret) {
    // Each word needs its own opcode and address, and the standby afterwards ends that command.
    for (UINT16 i = 0; i < words; ++i) {
      shiftOut(hw, kMicrowireRead, hw->nvm.opcode_bits);
      shiftOut(hw, static_cast<UINT16>(offset + i), hw->nvm.address_bits);
      data[i] = shiftIn(hw, 16);
      standby(hw);
    }
  }
  // Reached after a failed ready wait too, so the grant is given back either way.
  releaseNvm(hw);
  return ret;
}

int32_t gxn_write_nvm_microwire(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  gxn_trace_entry(__func__);
  if (outOfBounds(hw, offset, words, __func__)) return GXN_ERR_NVM;
  int32_t ret = acquireNvm(hw);
  if (ret) return ret;
  ret = readyEeprom(hw);
  if (ret) {
    releaseNvm(hw);
    return ret;
  }
  // The write-enable opcode 0x13 is five bits wide, two more than the read and write opcodes.
  // Taking two bits off the address field keeps the whole command at its usual length.
  const UINT16 opcodeBits = static_cast<UINT16>(hw->nvm.opcode_bits + 2);
  const UINT16 fillBits = static_cast<UINT16>(hw->nvm.address_bits - 2);
  shiftOut(hw, kMicrowireEraseWriteEnable, opcodeBits);
  shiftOut(hw, 0, fillBits);
  standby(hw);
  for (UINT16 i = 0; i < words && ret == GXN_SUCCESS; ++i) {
    shiftOut(hw, kMicrowireWrite, hw->nvm.opcode_bits);
    shiftOut(hw, static_cast<UINT16>(offset + i), hw->nvm.address_bits);
    shiftOut(hw, data[i], 16);
    standby(hw);
    UINT32 poll = 0;
    // The part holds its data-out pin low while it programs the word. 200 polls 50 us apart allow
    // about 10 ms a word.
    for (; poll < 200; ++poll) {
      if (gxn_read_reg(hw, GXN_EECD) & kDo) break;
      gxn_usec_delay(50);
    }
    if (poll == 200) {
      GXN_LOG("%s: NVM Write did not complete\n", __func__);
      ret = GXN_ERR_NVM;
    }
    standby(hw);
  }
  // Once enabled, writes are disabled again on every way out: a part left
  // write-enabled takes any stray write.
  shiftOut(hw, kMicrowireEraseWriteDisable, opcodeBits);
  shiftOut(hw, 0, fillBits);
  releaseNvm(hw);
  return ret;
}

int32_t gxn_read_nvm_spi(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  gxn_trace_entry(__func__);
  if (outOfBounds(hw, offset, words, __func__)) return GXN_ERR_NVM;
  int32_t ret = acquireNvm(hw);
  if (ret) return ret;
  ret = readyEeprom(hw);
  if (!ret) {
    // Closes the status command left open by readyEeprom; without it the read opcode would not
    // start a new command.
    standby(hw);
    UINT16 opcode = kSpiRead;
    // Word 130 is byte 260, or 0x104: the address field carries 0x04, and the ninth bit goes into
    // the opcode, making it 0x0B.
    if (hw->nvm.address_bits == 8 && offset >= 128) opcode |= kSpiA8;
    shiftOut(hw, opcode, hw->nvm.opcode_bits);
    shiftOut(hw, static_cast<UINT16>(offset * 2), hw->nvm.address_bits);
    // One opcode and address serve the whole transfer, as the part moves on to the next byte by
    // itself.
    for (UINT16 i = 0; i < words; ++i) {
      const UINT16 word = shiftIn(hw, 16);
      // The low byte is stored first, so bytes 0x34 0x12 arrive as 0x3412 and become 0x1234.
      data[i] = static_cast<UINT16>((word >> 8) | (word << 8));
    }
  }
  releaseNvm(hw);
  return ret;
}

int32_t gxn_write_nvm_spi(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  gxn_trace_entry(__func__);
  if (outOfBounds(hw, offset, words, __func__)) return GXN_ERR_NVM;
  UINT16 written = 0;
  // One round per page. The NVM is acquired and released each time, and readyEeprom at the start
  // of a round waits for the previous page to finish programming.
  while (written < words) {
    int32_t ret = acquireNvm(hw);
    if (ret) return ret;
    ret = readyEeprom(hw);
    if (ret) {
      releaseNvm(hw);
      return ret;
    }
    standby(hw);
    // The part drops its write enable after each completed write, so it is sent again for every
    // page, as a command of its own between two standbys.
    shiftOut(hw, kSpiWriteEnable, hw->nvm.opcode_bits);
    standby(hw);
    const UINT16 word = static_cast<UINT16>(offset + written);
    UINT16 opcode = kSpiWrite;
    if (hw->nvm.address_bits == 8 && word >= 128) opcode |= kSpiA8;
    shiftOut(hw, opcode, hw->nvm.opcode_bits);
    shiftOut(hw, static_cast<UINT16>(word * 2), hw->nvm.address_bits);
    while (written < words) {
      const UINT16 value = data[written];
      shiftOut(hw, static_cast<UINT16>((value >> 8) | (value << 8)), 16);
      ++written;
      // A page write must stop at the boundary, or the part wraps to the start of the same page.
      // With 32-byte pages and offset 14, two words fill the first page and the next round starts
      // at word 16.
      if ((static_cast<UINT32>(offset + written) * 2) % hw->nvm.page_size == 0) {
        standby(hw);
        break;
      }
    }
    gxn_msec_delay(hw->nvm.semaphore_delay);
    releaseNvm(hw);
  }
  return GXN_SUCCESS;
}

void gxn_reload_nvm_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_usec_delay(10);
  // Sets the reload bit and keeps the register's other bits. The function only starts the reload
  // and does not wait for it to finish.
  gxn_write_reg(hw, GXN_CTRL_EXT, gxn_read_reg(hw, GXN_CTRL_EXT) | kCtrlExtReload);
  gxn_write_flush(hw);
}
