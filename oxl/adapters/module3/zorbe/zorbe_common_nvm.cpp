// The NVM routines every generation shares: parameters, the EERD/EEWR
// register pair, the bit-banged SPI path, the FLSW writer, the SWSM and
// SW_FW_SYNC semaphores, the generic checksum, protected blocks, the PBA
// number and the NVM version.
#include <algorithm>
#include <cstring>

#include "oxl/adapters/module3/zorbe/zorbe_api.h"
#include "oxl/adapters/module3/zorbe/zorbe_common.h"
#include "oxl/adapters/module3/zorbe/zorbe_osdep.h"

namespace {

// At 5 microseconds a poll this waits for up to half a second of delay per transaction before a
// timeout is reported.
constexpr UINT32 kNvmDonePolls = 100000;
constexpr UINT32 kNvmDonePollUs = 5;
// The grant wait is bounded at 1000 polls of 5 microseconds, so about 5 ms.
constexpr UINT32 kGrantPolls = 1000;
constexpr UINT32 kGrantPollUs = 5;
constexpr UINT32 kSpiReadyBound = 5000;  // stepped by 5: 1000 rounds
constexpr UINT32 kSpiReadyStep = 5;
// One chunk is one acquire and release of the part. It is also the size of the read-back buffer on
// the stack in writeBitBangChecked, so raising it costs stack there.
constexpr UINT32 kSpiChunkWords = 256;
constexpr UINT32 kSpiWriteCycleMs = 10;
// Serves twice: as the number of words the page probe writes, and as the length a write must
// exceed before the probe is run.
constexpr UINT32 kPageProbeWords = 128;
// Polled once a microsecond, so a stuck operation is given up only after some 100 seconds.
constexpr UINT32 kFlswDonePolls = 100000000;
// With 50 microseconds between polls each semaphore stage waits about 100 ms.
constexpr UINT32 kSmbiPolls = 2000;
constexpr UINT32 kSemaphorePollUs = 50;
// 200 rounds of 5 ms give an owner about a second to let go, on top of the time spent getting the
// guarding semaphore in each round.
constexpr UINT32 kSwfwRounds = 200;
constexpr UINT32 kSwfwRoundMs = 5;
// The software claims dropped when an owner never let go (resources 0xF).
constexpr UINT32 kStaleSoftwareClaims = 0xF;
constexpr UINT16 kChecksumLastWord = 0x3E;
constexpr UINT16 kFirstBlockPointer = 3;
constexpr UINT16 kLastBlockPointer = 14;
// Checked before the two PBA words of an image are indexed.
constexpr UINT32 kPbaMinImageWords = 23;
constexpr UINT32 kPbaNumberTextBytes = 11;

// SPI opcodes of the serial EEPROM.
constexpr UINT16 kSpiRead = 0x03;
constexpr UINT16 kSpiWrite = 0x02;
constexpr UINT16 kSpiWriteEnable = 0x06;
constexpr UINT16 kSpiReadStatus = 0x05;
constexpr UINT16 kSpiA8 = 0x08;  // address bit 8 of an 8-bit-address part
constexpr UINT16 kSpiBusy = 0x01;
// Word 128 is byte 256, the first byte address that no longer fits into 8 bits.
constexpr UINT16 kSpiA8FirstWord = 128;

// Zero and 0xFFFF both mean "not set"; the same test serves for pointers and for length words.
constexpr bool validPointer(UINT16 word) { return word != 0 && word != 0xFFFF; }
// The shifts are done in int, and the cast drops what moved above bit 15: 0x1234 becomes 0x3412.
constexpr UINT16 swapBytes(UINT16 word) { return static_cast<UINT16>(word >> 8 | word << 8); }

UINT32 readEec(zorbe_hw* hw) { return zorbe_read_reg(hw, ZORBE_EEC); }
void writeEec(zorbe_hw* hw, UINT32 eec) { zorbe_write_reg(hw, ZORBE_EEC, eec); }

// The bounds checks compare against word_size, which is filled in by this call, so it has to run
// before them. A table without the entry is left as it is.
void initParams(zorbe_hw* hw) {
  if (hw->eeprom.ops.init_params != nullptr) hw->eeprom.ops.init_params(hw);
}

// A buffer transfer must lie inside the NVM: every word, not only the first.
int32_t checkBuffer(zorbe_hw* hw, UINT16 offset, UINT16 words, const char* caller) {
  if (words == 0) {
    zorbe_dbg("%s: Invalid EEPROM words", caller);
    return ZORBE_ERR_INVALID_ARGUMENT;
  }
  // Added in 32 bits, so offset 0xFFFF with 2 words gives 0x10001 and is refused instead of
  // wrapping to 1. A transfer that ends exactly at word_size passes.
  if (static_cast<UINT32>(offset) + words > hw->eeprom.word_size) {
    zorbe_dbg("%s: Invalid EEPROM offset", caller);
    return ZORBE_ERR_NVM;
  }
  return ZORBE_SUCCESS;
}

UINT16 spiOpcode(zorbe_hw* hw, UINT16 opcode, UINT32 word) {
  // The ninth address bit travels in the opcode. Word 130 is byte 0x104: the address phase sends
  // 0x04, and a read opcode of 0x03 becomes 0x0B.
  if (hw->eeprom.address_bits == 8 && word >= kSpiA8FirstWord) opcode |= kSpiA8;
  return opcode;
}

// One NVM word through the table, or the image's word; 0xFFFF when neither can be had.
int32_t wordOf(zorbe_hw* hw, const UINT16* image, UINT32 image_size, UINT32 index, UINT16* word) {
  // A given image takes the place of the device, which is then not read. Its size is counted in
  // words, not bytes.
  if (image != nullptr) {
    if (index >= image_size) return ZORBE_ERR_INVALID_ARGUMENT;
    *word = image[index];
    return ZORBE_SUCCESS;
  }
  return zorbe_read_eeprom(hw, static_cast<UINT16>(index), word);
}

// Folds a failed read into 0xFFFF, so the version code needs no error path and a pointer that
// could not be read fails validPointer.
UINT16 versionWord(zorbe_hw* hw, UINT16 offset) {
  UINT16 word = 0;
  if (zorbe_read_eeprom(hw, offset, &word) != ZORBE_SUCCESS) word = 0xFFFF;
  return word;
}

char hexDigit(UINT32 nibble) { return "0123456789ABCDEF"[nibble & 0xF]; }

}  // namespace

// ---- Parameters

int32_t zorbe_init_eeprom_params_generic(zorbe_hw* hw) {
  ZORBE_ENTER();
  zorbe_eeprom_info& eeprom = hw->eeprom;
  // The type doubles as the "already done" mark, which lets the transfer methods call this at
  // their start at little cost.
  if (eeprom.type != zorbe_eeprom_uninitialized) return ZORBE_SUCCESS;
  eeprom.type = zorbe_eeprom_none;
  // Milliseconds that zorbe_release_eeprom waits after it has let the part go.
  eeprom.semaphore_delay = 10;
  // Zero stands for an unknown page size: the bit-bang writer then writes one word per cycle until
  // the probe finds a better value.
  eeprom.word_page_size = 0;
  ZorbeEec eec{readEec(hw)};
  // Without a part the type stays at none and word_size is not set here.
  if (eec.present()) {
    eeprom.type = zorbe_eeprom_spi;
    eeprom.word_size = static_cast<UINT16>(eec.words());
  }
  eeprom.address_bits = eec.addressBits();
  zorbe_dbg("%s: Eeprom params: type = %d, size = %d, address bits: %d\n", __func__, eeprom.type, eeprom.word_size,
            eeprom.address_bits);
  return ZORBE_SUCCESS;
}

// ---- EERD/EEWR

int32_t zorbe_poll_eerd_eewr_done(zorbe_hw* hw, UINT32 ee_reg) {
  // Any selector other than the read one polls EEWR.
  UINT32 reg = ee_reg == ZORBE_NVM_POLL_READ ? ZORBE_EERD : ZORBE_EEWR;
  for (UINT32 i = 0; i < kNvmDonePolls; ++i) {
    if (zorbe_read_reg(hw, reg) & ZORBE_NVM_RW_DONE) return ZORBE_SUCCESS;
    zorbe_usec_delay(kNvmDonePollUs);
  }
  zorbe_dbg("%s: EEPROM read/write done polling timed out", __func__);
  return ZORBE_ERR_NVM;
}

int32_t zorbe_read_eerd_buffer_generic(zorbe_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  ZORBE_ENTER();
  // Must come before checkBuffer, which relies on word_size.
  initParams(hw);
  if (int32_t status = checkBuffer(hw, offset, words, __func__); status != ZORBE_SUCCESS) return status;
  for (UINT32 i = 0; i < words; ++i) {
    // Each word is a transaction of its own: address and start bit go in with one write, then the
    // done bit is awaited, then the data is taken from the same register.
    UINT32 eerd = ((offset + i) << ZORBE_NVM_RW_ADDR_SHIFT) | ZORBE_NVM_RW_START;
    zorbe_write_reg(hw, ZORBE_EERD, eerd);
    if (zorbe_poll_eerd_eewr_done(hw, ZORBE_NVM_POLL_READ) != ZORBE_SUCCESS) {
      zorbe_dbg("%s: Eeprom read timed out\n", __func__);
      return ZORBE_ERR_NVM;
    }
    // The register also holds the address and the control bits; the shift leaves just the data.
    // After a timeout the words already stored in the caller's array stay there.
    data[i] = static_cast<UINT16>(zorbe_read_reg(hw, ZORBE_EERD) >> ZORBE_NVM_RW_DATA_SHIFT);
  }
  return ZORBE_SUCCESS;
}

// A single read is a buffer of one, so it gets the same bounds check and timeout.
int32_t zorbe_read_eerd_generic(zorbe_hw* hw, UINT16 offset, UINT16* data) {
  return zorbe_read_eerd_buffer_generic(hw, offset, 1, data);
}

int32_t zorbe_write_eewr_buffer_generic(zorbe_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  ZORBE_ENTER();
  initParams(hw);
  if (int32_t status = checkBuffer(hw, offset, words, __func__); status != ZORBE_SUCCESS) return status;
  for (UINT32 i = 0; i < words; ++i) {
    // The data word is widened before the shift, so that a word with its top bit set is not
    // shifted as a signed int.
    UINT32 eewr = ((offset + i) << ZORBE_NVM_RW_ADDR_SHIFT) | (static_cast<UINT32>(data[i]) << ZORBE_NVM_RW_DATA_SHIFT) |
                  ZORBE_NVM_RW_START;
    // Waits for a write that may still be running before the register is loaded again. The second
    // poll below makes success mean that this word is done too.
    if (zorbe_poll_eerd_eewr_done(hw, ZORBE_NVM_POLL_WRITE) != ZORBE_SUCCESS) {
      zorbe_dbg("%s: Eeprom write EEWR timed out\n", __func__);
      return ZORBE_ERR_NVM;
    }
    zorbe_write_reg(hw, ZORBE_EEWR, eewr);
    if (zorbe_poll_eerd_eewr_done(hw, ZORBE_NVM_POLL_WRITE) != ZORBE_SUCCESS) {
      zorbe_dbg("%s: Eeprom write EEWR timed out\n", __func__);
      return ZORBE_ERR_NVM;
    }
  }
  return ZORBE_SUCCESS;
}

// The parameter is a local copy, so its address can serve as a one-word buffer for the length of
// the call.
int32_t zorbe_write_eewr_generic(zorbe_hw* hw, UINT16 offset, UINT16 data) {
  return zorbe_write_eewr_buffer_generic(hw, offset, 1, &data);
}

// ---- Bit-banged SPI

void zorbe_raise_eeprom_clk(zorbe_hw* hw, UINT32* eec) {
  *eec |= ZorbeEec::SK;
  // The caller's copy of EEC is changed along with the register, so that its next write does not
  // undo the clock level. The flush comes before the delay so that the microsecond counts from
  // when the write reaches the device.
  writeEec(hw, *eec);
  zorbe_write_flush(hw);
  zorbe_usec_delay(1);
}

void zorbe_lower_eeprom_clk(zorbe_hw* hw, UINT32* eec) {
  *eec &= ~ZorbeEec::SK;
  writeEec(hw, *eec);
  zorbe_write_flush(hw);
  zorbe_usec_delay(1);
}

// Sends the low `count` bits of `data`, highest first. Bits above them are ignored, which the
// callers use to pass a full byte address with 8 address bits.
void zorbe_shift_out_eeprom_bits(zorbe_hw* hw, UINT16 data, UINT16 count) {
  UINT32 eec = readEec(hw);
  // The count must be at least 1, as the shift would otherwise be by a negative amount. For 8 bits
  // the mask runs from 0x80 to 0x01, so 0x05 goes out as 00000101.
  for (UINT32 mask = 1u << (count - 1); mask != 0; mask >>= 1) {
    if (data & mask)
      eec |= ZorbeEec::DI;
    else
      eec &= ~ZorbeEec::DI;
    // The data line is set and given time to settle before the clock rises.
    writeEec(hw, eec);
    zorbe_write_flush(hw);
    zorbe_usec_delay(1);
    zorbe_raise_eeprom_clk(hw, &eec);
    zorbe_lower_eeprom_clk(hw, &eec);
  }
  // Leaves the data line low for whatever follows, whatever the last bit was.
  eec &= ~ZorbeEec::DI;
  writeEec(hw, eec);
  zorbe_write_flush(hw);
}

// Collects bits highest first; at most 16 fit into the result.
UINT16 zorbe_shift_in_eeprom_bits(zorbe_hw* hw, UINT16 count) {
  UINT32 eec = readEec(hw) & ~(ZorbeEec::DO | ZorbeEec::DI);
  UINT16 data = 0;
  for (UINT16 i = 0; i < count; ++i) {
    // Room is made before the bit is sampled, so the last bit read ends up in bit 0.
    data = static_cast<UINT16>(data << 1);
    zorbe_raise_eeprom_clk(hw, &eec);
    // The part's output is sampled while the clock is high. The fresh value carries the clock bit
    // as set, and the lowering step below clears it from there.
    eec = readEec(hw);
    eec &= ~ZorbeEec::DI;
    if (eec & ZorbeEec::DO) data |= 1;
    zorbe_lower_eeprom_clk(hw, &eec);
  }
  return data;
}

// Pulses chip select high and then low again. That ends the command in progress and leaves the
// part selected, so the next bits shifted out are taken as a new opcode.
void zorbe_standby_eeprom(zorbe_hw* hw) {
  UINT32 eec = readEec(hw);
  eec |= ZorbeEec::CS;
  writeEec(hw, eec);
  zorbe_write_flush(hw);
  zorbe_usec_delay(1);
  eec &= ~ZorbeEec::CS;
  writeEec(hw, eec);
  zorbe_write_flush(hw);
  zorbe_usec_delay(1);
}

int32_t zorbe_acquire_eeprom(zorbe_hw* hw) {
  ZORBE_ENTER();
  // The semaphore comes first, then the hardware grant. Nothing is held yet on this path, so there
  // is nothing to undo, and any cause is reported as the same error.
  if (zorbe_acquire_swfw_semaphore(hw, ZORBE_GSSR_NVM) != ZORBE_SUCCESS) return ZORBE_ERR_SWFW_SYNC;
  UINT32 eec = readEec(hw) | ZorbeEec::REQ;
  writeEec(hw, eec);
  for (UINT32 i = 0; i < kGrantPolls; ++i) {
    eec = readEec(hw);
    if (eec & ZorbeEec::GNT) {
      // The part is left selected with its clock low, the state the first opcode needs.
      eec &= ~(ZorbeEec::CS | ZorbeEec::SK);
      writeEec(hw, eec);
      zorbe_write_flush(hw);
      zorbe_usec_delay(1);
      return ZORBE_SUCCESS;
    }
    zorbe_usec_delay(kGrantPollUs);
  }
  // Withdraws the request and gives the semaphore back, so a caller that gets an error must not
  // call zorbe_release_eeprom.
  eec &= ~ZorbeEec::REQ;
  writeEec(hw, eec);
  zorbe_dbg("%s: Could not acquire EEPROM grant\n", __func__);
  zorbe_release_swfw_semaphore(hw, ZORBE_GSSR_NVM);
  return ZORBE_ERR_NVM;
}

// Undoes zorbe_acquire_eeprom in reverse: the part is deselected, the request dropped, and the
// semaphore given back last, so that a new owner does not find the lines still driven.
void zorbe_release_eeprom(zorbe_hw* hw) {
  ZORBE_ENTER();
  UINT32 eec = readEec(hw);
  eec |= ZorbeEec::CS;
  eec &= ~ZorbeEec::SK;
  writeEec(hw, eec);
  zorbe_write_flush(hw);
  zorbe_usec_delay(1);
  eec &= ~ZorbeEec::REQ;
  writeEec(hw, eec);
  zorbe_release_swfw_semaphore(hw, ZORBE_GSSR_NVM);
  // The pause falls after the release, so another owner can get in before this driver asks again.
  // Every bit-banged transfer pays for it.
  zorbe_msec_delay(hw->eeprom.semaphore_delay);
}

// Needs the part acquired and selected. It asks for the status register until the busy bit is
// clear.
int32_t zorbe_ready_eeprom(zorbe_hw* hw) {
  ZORBE_ENTER();
  for (UINT32 i = 0; i < kSpiReadyBound; i += kSpiReadyStep) {
    zorbe_shift_out_eeprom_bits(hw, kSpiReadStatus, 8);
    UINT16 status = zorbe_shift_in_eeprom_bits(hw, 8);
    // The part is left in the middle of the status command here; the readers and writers issue a
    // standby before their own opcode.
    if ((status & kSpiBusy) == 0) return ZORBE_SUCCESS;
    zorbe_usec_delay(5);
    // Ends this status command so that the next round can send its opcode afresh.
    zorbe_standby_eeprom(hw);
  }
  zorbe_dbg("%s: SPI EEPROM Status error\n", __func__);
  return ZORBE_ERR_NVM;
}

int32_t zorbe_read_eeprom_buffer_bit_bang(zorbe_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  ZORBE_ENTER();
  int32_t status = zorbe_acquire_eeprom(hw);
  // A failed acquire holds nothing, so a plain return is right. From here on each path must pass
  // through the release at the end.
  if (status != ZORBE_SUCCESS) return status;
  status = zorbe_ready_eeprom(hw);
  if (status == ZORBE_SUCCESS) {
    for (UINT32 i = 0; i < words; ++i) {
      UINT32 word = offset + i;
      // Each word is read with its own command, so the opcode can carry the right address bit 8
      // for it.
      zorbe_standby_eeprom(hw);
      zorbe_shift_out_eeprom_bits(hw, spiOpcode(hw, kSpiRead, word), 8);
      // The part is addressed in bytes. With 8 address bits word 144 is byte 0x120: 0x20 is sent
      // here and the missing bit went out with the opcode.
      zorbe_shift_out_eeprom_bits(hw, static_cast<UINT16>(word * 2), hw->eeprom.address_bits);
      // The part sends the low byte first.
      data[i] = swapBytes(zorbe_shift_in_eeprom_bits(hw, 16));
    }
  }
  zorbe_release_eeprom(hw);
  return status;
}

// Takes the part for the whole call and writes it in cycles that stay within a page. It does no
// bounds check of its own; the generic writers do that before they call it.
int32_t zorbe_write_eeprom_buffer_bit_bang(zorbe_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  ZORBE_ENTER();
  int32_t status = zorbe_acquire_eeprom(hw);
  if (status != ZORBE_SUCCESS) return status;
  status = zorbe_ready_eeprom(hw);
  UINT32 i = 0;
  // A part that never became ready skips the loop but still reaches the release.
  while (status == ZORBE_SUCCESS && i < words) {
    zorbe_standby_eeprom(hw);
    // The enable has to be a command of its own, closed by a standby, and is needed again for each
    // cycle because the part drops it once a write completes.
    zorbe_shift_out_eeprom_bits(hw, kSpiWriteEnable, 8);
    zorbe_standby_eeprom(hw);
    UINT32 word = offset + i;
    zorbe_shift_out_eeprom_bits(hw, spiOpcode(hw, kSpiWrite, word), 8);
    zorbe_shift_out_eeprom_bits(hw, static_cast<UINT16>(word * 2), hw->eeprom.address_bits);
    UINT32 page = hw->eeprom.word_page_size;
    // One cycle ends after the last word of a page, or after one word
    // while the page size is not known.
    do {
      // Swapped so that the low byte goes out first, the order in which the reader takes it back.
      // With a page of 32, offset 30 and 5 words, the first cycle carries words 30 and 31 and the
      // second 32 to 34.
      zorbe_shift_out_eeprom_bits(hw, swapBytes(data[i]), 16);
      ++i;
    } while (i < words && page != 0 && (offset + i) % page != 0);
    // Raising chip select is what starts the part's internal write.
    zorbe_standby_eeprom(hw);
    // A fixed wait takes the place of a busy poll between cycles; the next command would otherwise
    // meet a part that is still writing.
    zorbe_msec_delay(kSpiWriteCycleMs);
  }
  zorbe_release_eeprom(hw);
  return status;
}

// This overwrites 128 words from `offset` with a test pattern and does not restore them. The
// caller must be about to write at least those words itself.
int32_t zorbe_detect_eeprom_page_size_generic(zorbe_hw* hw, UINT16 offset) {
  ZORBE_ENTER();
  UINT16 pattern[kPageProbeWords];
  for (UINT16 i = 0; i < kPageProbeWords; ++i) pattern[i] = i;
  // Claims the largest page for the duration of the probe, so that the writer does not break up
  // the run at the smaller boundary being looked for.
  hw->eeprom.word_page_size = kPageProbeWords;
  int32_t status = zorbe_write_eeprom_buffer_bit_bang(hw, offset, kPageProbeWords, pattern);
  // Reset before the result is looked at, so each failure below leaves the slow but valid setting
  // of one word per cycle.
  hw->eeprom.word_page_size = 0;
  if (status != ZORBE_SUCCESS) return status;
  UINT16 first = 0;
  // With a page of 32 and an aligned offset, words 0, 32, 64 and 96 of the pattern land in the
  // same cell. The last one stays, 96 is read back, and 128 - 96 gives 32.
  status = zorbe_read_eeprom_buffer_bit_bang(hw, offset, 1, &first);
  if (status != ZORBE_SUCCESS) return status;
  // A part with a smaller page wraps inside it: the page's first word then
  // holds 128 - page. Any other read-back leaves one word per cycle.
  if (first < kPageProbeWords) hw->eeprom.word_page_size = static_cast<UINT16>(kPageProbeWords - first);
  zorbe_dbg("%s: Detected EEPROM page size = %d words.", __func__, hw->eeprom.word_page_size);
  return ZORBE_SUCCESS;
}

namespace {

// A part that drops a write (write-protected) says nothing of it, so what
// was written is read back; a word that did not take is a refused write,
// as the fourth generation's protected range answers. One chunk at most.
int32_t writeBitBangChecked(zorbe_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  // The write and the read-back each acquire the part, so it is let go in between.
  int32_t status = zorbe_write_eeprom_buffer_bit_bang(hw, offset, words, data);
  if (status != ZORBE_SUCCESS) return status;
  UINT16 back[kSpiChunkWords];
  // The clamp keeps the read-back inside `back`, whatever length is passed.
  const UINT16 count = static_cast<UINT16>(std::min<UINT32>(words, kSpiChunkWords));
  status = zorbe_read_eeprom_buffer_bit_bang(hw, offset, count, back);
  // Ends at the first word that differs or at once when the read-back itself failed, in which case
  // that error is kept.
  for (UINT32 i = 0; i < count && status == ZORBE_SUCCESS; ++i) {
    if (back[i] == data[i]) continue;
    zorbe_dbg("%s: EEPROM word %d did not take the write\n", __func__, offset + i);
    status = ZORBE_ERR_FLSW_PROTECTED;
  }
  return status;
}

}  // namespace

int32_t zorbe_read_eeprom_buffer_bit_bang_generic(zorbe_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  ZORBE_ENTER();
  initParams(hw);
  if (int32_t status = checkBuffer(hw, offset, words, __func__); status != ZORBE_SUCCESS) return status;
  // The part is released between chunks, so a long read does not shut out other owners for its
  // whole length. 600 words go as 256, 256 and 88.
  for (UINT32 i = 0; i < words; i += kSpiChunkWords) {
    UINT16 count = static_cast<UINT16>(std::min<UINT32>(words - i, kSpiChunkWords));
    int32_t status = zorbe_read_eeprom_buffer_bit_bang(hw, static_cast<UINT16>(offset + i), count, data + i);
    if (status != ZORBE_SUCCESS) return status;
  }
  return ZORBE_SUCCESS;
}

int32_t zorbe_read_eeprom_bit_bang_generic(zorbe_hw* hw, UINT16 offset, UINT16* data) {
  ZORBE_ENTER();
  initParams(hw);
  // The single-word path checks its own bound, as the raw reader takes any offset.
  if (offset >= hw->eeprom.word_size) return ZORBE_ERR_NVM;
  return zorbe_read_eeprom_buffer_bit_bang(hw, offset, 1, data);
}

int32_t zorbe_write_eeprom_buffer_bit_bang_generic(zorbe_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  ZORBE_ENTER();
  initParams(hw);
  if (int32_t status = checkBuffer(hw, offset, words, __func__); status != ZORBE_SUCCESS) return status;
  // Only a write of more than 128 words may probe: the pattern then lies wholly within the range
  // that is about to be overwritten. Shorter writes go on with an unknown page.
  if (hw->eeprom.word_page_size == 0 && words > kPageProbeWords) {
    int32_t status = zorbe_detect_eeprom_page_size_generic(hw, offset);
    if (status != ZORBE_SUCCESS) return status;
  }
  for (UINT32 i = 0; i < words; i += kSpiChunkWords) {
    UINT16 count = static_cast<UINT16>(std::min<UINT32>(words - i, kSpiChunkWords));
    // A failure ends the write with the earlier chunks already in the part.
    int32_t status = writeBitBangChecked(hw, static_cast<UINT16>(offset + i), count, data + i);
    if (status != ZORBE_SUCCESS) return status;
  }
  return ZORBE_SUCCESS;
}

int32_t zorbe_write_eeprom_generic(zorbe_hw* hw, UINT16 offset, UINT16 data) {
  ZORBE_ENTER();
  initParams(hw);
  if (offset >= hw->eeprom.word_size) return ZORBE_ERR_NVM;
  return writeBitBangChecked(hw, offset, 1, &data);
}

// ---- FLSW

int32_t zorbe_get_flsw_op_done(zorbe_hw* hw, BOOLEAN* global_done, BOOLEAN check_protected) {
  UINT32 reg = 0;
  bool done = false;
  for (UINT32 i = 0; i < kFlswDonePolls; ++i) {
    reg = zorbe_read_reg(hw, ZORBE_FLSW_CTL);
    if (reg & ZORBE_FLSW_DONE) {
      done = true;
      break;
    }
    zorbe_usec_delay(1);
  }
  // Taken from the last value read, so it is filled in after a timeout as well.
  if (global_done != nullptr) *global_done = (reg & ZORBE_FLSW_GLOBAL_DONE) != 0 ? TRUE : FALSE;
  // Tested ahead of the done flag: a protected range is reported as such even when the operation
  // did not finish.
  if ((reg & ZORBE_FLSW_PROTECTED) && check_protected) return ZORBE_ERR_FLSW_PROTECTED;
  return done ? ZORBE_SUCCESS : ZORBE_ERR_NVM;
}

void zorbe_set_flsw_burst_counter(zorbe_hw* hw, UINT32 bytes) { zorbe_write_reg(hw, ZORBE_FLSW_CNT, bytes); }

// Command and address share the register and go in with a single write. The address is in bytes
// and must not reach into the command bits.
void zorbe_set_flsw_command(zorbe_hw* hw, UINT32 command, UINT32 address) {
  zorbe_write_reg(hw, ZORBE_FLSW_CTL, command | address);
}

int32_t zorbe_write_eeprom_buffer_flsw_generic(zorbe_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  ZORBE_ENTER();
  initParams(hw);
  if (words == 0) return ZORBE_ERR_INVALID_ARGUMENT;
  if (static_cast<UINT32>(offset) + words > hw->eeprom.word_size) return ZORBE_ERR_NVM;
  for (UINT32 i = 0; i < words; ++i) {
    // A burst of two bytes is one word, so each word runs through the full sequence of count,
    // command and data.
    zorbe_set_flsw_burst_counter(hw, 2);
    zorbe_set_flsw_command(hw, ZORBE_FLSW_WRITE, (offset + i) * 2);
    // The value is not used. The read makes sure that the command has reached the device before
    // polling starts.
    zorbe_read_reg(hw, ZORBE_FLSW_CTL);
    // The first wait covers the command, the second one the data word. The data must not be
    // written before the first has passed.
    int32_t status = zorbe_get_flsw_op_done(hw, nullptr, TRUE);
    if (status != ZORBE_SUCCESS) return status;
    zorbe_write_reg(hw, ZORBE_FLSW_DATA, data[i]);
    status = zorbe_get_flsw_op_done(hw, nullptr, TRUE);
    if (status != ZORBE_SUCCESS) return status;
  }
  return ZORBE_SUCCESS;
}

int32_t zorbe_write_eeprom_flsw_generic(zorbe_hw* hw, UINT16 offset, UINT16 data) {
  return zorbe_write_eeprom_buffer_flsw_generic(hw, offset, 1, &data);
}

// ---- Semaphores

namespace {

// The read that finds SMBI clear takes it.
bool takeSmbi(zorbe_hw* hw) {
  for (UINT32 i = 0; i < kSmbiPolls; ++i) {
    // The test and the claim are one read, so a caller that sees true owns the bit and must give
    // it back.
    if ((zorbe_read_reg(hw, ZORBE_SWSM) & ZORBE_SWSM_SMBI) == 0) return true;
    zorbe_usec_delay(kSemaphorePollUs);
  }
  return false;
}

// Clears the claims of `mask` under the guard of SW_FW_SYNC. Without the
// guard the claims stay, so that a change the firmware makes at the same
// time is not undone.
void dropClaims(zorbe_hw* hw, UINT16 mask, int32_t (*take)(zorbe_hw*), void (*give)(zorbe_hw*), const char* caller) {
  // `take` and `give` must be a matching pair, since each family guards the register with its own
  // semaphore.
  if (take(hw) != ZORBE_SUCCESS) {
    zorbe_dbg("%s: SW_FW_SYNC left as it is, semaphore not granted.\n", caller);
    return;
  }
  UINT32 claims = zorbe_read_reg(hw, ZORBE_SWFW_SYNC);
  // Only the bits of `mask` are cleared: 0x1 gives 0xFFFFFFFE, which keeps the claims of the
  // firmware and of other software as they were just read.
  zorbe_write_reg(hw, ZORBE_SWFW_SYNC, claims & ~static_cast<UINT32>(mask));
  give(hw);
}

}  // namespace

int32_t zorbe_get_eeprom_semaphore(zorbe_hw* hw) {
  ZORBE_ENTER();
  // In debug mode no semaphore is taken, and the release skips its work in the same way.
  if (hw->mac.debug_mode) return ZORBE_SUCCESS;
  if (!takeSmbi(hw)) {
    zorbe_dbg("%s: Driver can't access the Eeprom - SMBI Semaphore not granted.\n", __func__);
    // SMBI stayed set for the whole wait, so it is cleared by force. The single read that follows
    // takes it if it is now clear.
    zorbe_release_eeprom_semaphore(hw);
    zorbe_usec_delay(kSemaphorePollUs);
    if (zorbe_read_reg(hw, ZORBE_SWSM) & ZORBE_SWSM_SMBI) {
      zorbe_dbg("%s: Software semaphore SMBI between device drivers not granted.\n", __func__);
      return ZORBE_ERR_NVM;
    }
  }
  for (UINT32 i = 0; i < kSmbiPolls; ++i) {
    UINT32 swsm = zorbe_read_reg(hw, ZORBE_SWSM);
    // The second stage settles access with the firmware. The bit sticks only when it is granted,
    // hence the read-back after each attempt.
    zorbe_write_reg(hw, ZORBE_SWSM, swsm | ZORBE_SWSM_SWESMBI);
    if (zorbe_read_reg(hw, ZORBE_SWSM) & ZORBE_SWSM_SWESMBI) return ZORBE_SUCCESS;
    zorbe_usec_delay(kSemaphorePollUs);
  }
  zorbe_dbg("%s: SWESMBI Software EEPROM semaphore not granted.\n", __func__);
  // Gives SMBI back too, so a failed call holds neither bit.
  zorbe_release_eeprom_semaphore(hw);
  return ZORBE_ERR_NVM;
}

void zorbe_release_eeprom_semaphore(zorbe_hw* hw) {
  ZORBE_ENTER();
  if (hw->mac.debug_mode) return;
  UINT32 swsm = zorbe_read_reg(hw, ZORBE_SWSM);
  // Both stages are dropped with one write.
  zorbe_write_reg(hw, ZORBE_SWSM, swsm & ~(ZORBE_SWSM_SMBI | ZORBE_SWSM_SWESMBI));
  zorbe_write_flush(hw);
}

int32_t zorbe_acquire_swfw_sync(zorbe_hw* hw, UINT16 mask) {
  ZORBE_ENTER();
  UINT32 swmask = mask;
  // The firmware's claims use the same layout as the software's, moved up by the shift.
  UINT32 fwmask = static_cast<UINT32>(mask) << ZORBE_SWFW_FW_SHIFT;
  for (UINT32 i = 0; i < kSwfwRounds; ++i) {
    // The semaphore guards only the look at the register and the change to it. It is let go before
    // the sleep, as the present owner needs it to drop its own claim.
    if (zorbe_get_eeprom_semaphore(hw) != ZORBE_SUCCESS) return ZORBE_ERR_SWFW_SYNC;
    UINT32 gssr = zorbe_read_reg(hw, ZORBE_SWFW_SYNC);
    if ((gssr & (fwmask | swmask)) == 0) {
      // The claims already there are written back with the new ones, so other resources keep their
      // owners.
      zorbe_write_reg(hw, ZORBE_SWFW_SYNC, gssr | swmask);
      zorbe_release_eeprom_semaphore(hw);
      return ZORBE_SUCCESS;
    }
    zorbe_release_eeprom_semaphore(hw);
    zorbe_msec_delay(kSwfwRoundMs);
  }
  zorbe_dbg("%s: Driver can't access resource, SW_FW_SYNC timeout.\n", __func__);
  return ZORBE_ERR_SWFW_SYNC;
}

void zorbe_release_swfw_sync(zorbe_hw* hw, UINT16 mask) {
  ZORBE_ENTER();
  dropClaims(hw, mask, zorbe_get_eeprom_semaphore, zorbe_release_eeprom_semaphore, __func__);
}

int32_t zorbe_get_swfw_sync_semaphore(zorbe_hw* hw) {
  ZORBE_ENTER();
  if (hw->mac.debug_mode) return ZORBE_SUCCESS;
  // SMBI is taken before REGSMP; a failure here leaves nothing to give back.
  if (!takeSmbi(hw)) {
    zorbe_dbg("%s: Software semaphore SMBI between device drivers not granted.\n", __func__);
    return ZORBE_ERR_NVM;
  }
  for (UINT32 i = 0; i < kSmbiPolls; ++i) {
    // Like SMBI, the read that finds REGSMP clear takes it.
    if ((zorbe_read_reg(hw, ZORBE_SWFW_SYNC) & ZORBE_SWFW_REGSMP) == 0) return ZORBE_SUCCESS;
    zorbe_usec_delay(kSemaphorePollUs);
  }
  zorbe_dbg("%s: REGSMP Software NVM semaphore not granted.\n", __func__);
  zorbe_release_swfw_sync_semaphore(hw);
  return ZORBE_ERR_NVM;
}

void zorbe_release_swfw_sync_semaphore(zorbe_hw* hw) {
  ZORBE_ENTER();
  // Only SMBI is skipped in debug mode. REGSMP is cleared regardless, because a mere read of
  // SW_FW_SYNC takes it, and the callers read that register in debug mode too.
  if (!hw->mac.debug_mode) {
    UINT32 swsm = zorbe_read_reg(hw, ZORBE_SWSM);
    zorbe_write_reg(hw, ZORBE_SWSM, swsm & ~ZORBE_SWSM_SMBI);
  }
  UINT32 swfw = zorbe_read_reg(hw, ZORBE_SWFW_SYNC);
  zorbe_write_reg(hw, ZORBE_SWFW_SYNC, swfw & ~ZORBE_SWFW_REGSMP);
  zorbe_write_flush(hw);
}

int32_t zorbe_acquire_swfw_sync_qxc(zorbe_hw* hw, UINT16 mask) {
  ZORBE_ENTER();
  UINT32 swmask = mask;
  // A software-only claim has no firmware counterpart, so there is nothing to check in the upper
  // bits.
  UINT32 fwmask = mask == ZORBE_GSSR_SW_ONLY ? 0 : static_cast<UINT32>(mask) << ZORBE_SWFW_FW_SHIFT;
  // The NVM alone can also be claimed by the hardware itself.
  UINT32 hwmask = mask == ZORBE_GSSR_NVM ? ZORBE_SWFW_HW_NVM : 0;
  for (UINT32 i = 0; i < kSwfwRounds; ++i) {
    if (zorbe_get_swfw_sync_semaphore(hw) != ZORBE_SUCCESS) return ZORBE_ERR_SWFW_SYNC;
    UINT32 swfw = zorbe_read_reg(hw, ZORBE_SWFW_SYNC);
    if ((swfw & (swmask | fwmask | hwmask)) == 0) {
      zorbe_write_reg(hw, ZORBE_SWFW_SYNC, swfw | swmask);
      zorbe_release_swfw_sync_semaphore(hw);
      return ZORBE_SUCCESS;
    }
    zorbe_release_swfw_sync_semaphore(hw);
    zorbe_msec_delay(kSwfwRoundMs);
  }
  // The software-only resource gets no last look and no clearing of stale claims.
  if (mask == ZORBE_GSSR_SW_ONLY) {
    zorbe_dbg("%s: Failed to get SW only semaphore", __func__);
    return ZORBE_ERR_SWFW_SYNC;
  }
  // The last look is taken under the register semaphore: a bare read of
  // SW_FW_SYNC would take REGSMP and keep it.
  if (zorbe_get_swfw_sync_semaphore(hw) != ZORBE_SUCCESS) return ZORBE_ERR_SWFW_SYNC;
  UINT32 swfw = zorbe_read_reg(hw, ZORBE_SWFW_SYNC);
  int32_t status = ZORBE_SUCCESS;
  if (swfw & (fwmask | hwmask)) {
    // The firmware or the hardware still holds the resource: it is not ours to take.
    status = ZORBE_ERR_SWFW_SYNC;
  } else if (swfw & swmask) {
    // A software owner that never let go: drop what it held, and report it.
    zorbe_write_reg(hw, ZORBE_SWFW_SYNC, swfw & ~kStaleSoftwareClaims);
    // Dropping the claims is not a grant: the caller gets an error and must ask again. The low
    // four bits are cleared together, whichever of them `mask` asked for.
    status = ZORBE_ERR_SWFW_SYNC;
  } else {
    // Everything was let go since the last round: take the bits as a round would.
    zorbe_write_reg(hw, ZORBE_SWFW_SYNC, swfw | swmask);
  }
  zorbe_release_swfw_sync_semaphore(hw);
  return status;
}

void zorbe_release_swfw_sync_qxc(zorbe_hw* hw, UINT16 mask) {
  ZORBE_ENTER();
  dropClaims(hw, mask, zorbe_get_swfw_sync_semaphore, zorbe_release_swfw_sync_semaphore, __func__);
}

// ---- Generic checksum

int32_t zorbe_calc_checksum_generic(zorbe_hw* hw, UINT16* checksum) {
  ZORBE_ENTER();
  // The sum wraps at 16 bits.
  UINT16 sum = 0;
  int32_t status = ZORBE_SUCCESS;
  // The bound is inclusive, so this adds 63 words, the block pointers among them.
  for (UINT16 i = 0; i <= kChecksumLastWord; ++i) {
    UINT16 word = 0;
    if (zorbe_read_eeprom(hw, i, &word) != ZORBE_SUCCESS) {
      zorbe_dbg("%s: EEPROM read failed\n", __func__);
      status = ZORBE_ERR_NVM;
      break;
    }
    sum = static_cast<UINT16>(sum + word);
  }
  for (UINT16 i = kFirstBlockPointer; i <= kLastBlockPointer && status == ZORBE_SUCCESS; ++i) {
    UINT16 pointer = 0;
    UINT16 length = 0;
    if (zorbe_read_eeprom(hw, i, &pointer) != ZORBE_SUCCESS) {
      status = ZORBE_ERR_NVM;
      break;
    }
    // A block outside the NVM is not walked.
    if (!validPointer(pointer) || pointer >= hw->eeprom.word_size) continue;
    if (zorbe_read_eeprom(hw, pointer, &length) != ZORBE_SUCCESS) {
      status = ZORBE_ERR_NVM;
      break;
    }
    // A block with no usable length adds nothing, but its pointer word has been counted above.
    if (!validPointer(length)) continue;
    // The walk ends with the NVM, also for a block that runs past 0xFFFF.
    UINT32 end = std::min<UINT32>(static_cast<UINT32>(pointer) + length, hw->eeprom.word_size - 1u);
    // The length word itself stays out of the sum. Pointer 0x100 with length 3 adds words 0x101 to
    // 0x103.
    for (UINT32 j = pointer + 1u; j <= end; ++j) {
      UINT16 word = 0;
      if (zorbe_read_eeprom(hw, static_cast<UINT16>(j), &word) != ZORBE_SUCCESS) {
        status = ZORBE_ERR_NVM;
        // Leaves only this inner loop; the status in the outer loop's condition ends the rest.
        break;
      }
      sum = static_cast<UINT16>(sum + word);
    }
  }
  *checksum = static_cast<UINT16>(ZORBE_NVM_SUM - sum);
  // The value is stored even after a failed read, and then covers only a part of the words.
  // Callers have to look at the status first.
  return status;
}

UINT16 zorbe_calc_eeprom_checksum_generic(zorbe_hw* hw) {
  UINT16 checksum = 0;
  // The status is dropped, so this form suits only callers that do not need to know whether each
  // read worked.
  zorbe_calc_checksum_generic(hw, &checksum);
  return checksum;
}

// A cheap probe ahead of the long walk: one read shows whether the NVM answers. The word's value
// is of no interest.
int32_t zorbe_read_first_nvm_word(zorbe_hw* hw, const char* caller) {
  UINT16 word = 0;
  int32_t status = zorbe_read_eeprom(hw, 0, &word);
  if (status != ZORBE_SUCCESS) zorbe_dbg("%s: EEPROM read failed\n", caller);
  return status;
}

int32_t zorbe_validate_eeprom_checksum_generic(zorbe_hw* hw, UINT16* checksum_val) {
  ZORBE_ENTER();
  if (int32_t status = zorbe_read_first_nvm_word(hw, __func__); status != ZORBE_SUCCESS) return status;
  UINT16 checksum = 0;
  // A sum cut short by a failed read says nothing about the stored word.
  if (zorbe_calc_checksum_generic(hw, &checksum) != ZORBE_SUCCESS) return ZORBE_ERR_NVM;
  UINT16 stored = 0;
  zorbe_read_eeprom(hw, ZORBE_NVM_CHECKSUM_WORD, &stored);
  // The computed value is handed out on a mismatch too, so the caller can report or compare it.
  if (checksum_val != nullptr) *checksum_val = checksum;
  return stored != checksum ? ZORBE_ERR_NVM_CHECKSUM : ZORBE_SUCCESS;
}

int32_t zorbe_update_eeprom_checksum_generic(zorbe_hw* hw) {
  ZORBE_ENTER();
  if (int32_t status = zorbe_read_first_nvm_word(hw, __func__); status != ZORBE_SUCCESS) return status;
  UINT16 checksum = 0;
  // Never write a checksum of words that could not all be read.
  if (zorbe_calc_checksum_generic(hw, &checksum) != ZORBE_SUCCESS) return ZORBE_ERR_NVM;
  return zorbe_write_eeprom(hw, ZORBE_NVM_CHECKSUM_WORD, checksum);
}

// ---- Protected blocks

int32_t zorbe_get_protected_blocks_from_table(zorbe_hw* hw, const zorbe_eeprom_protected_block* table,
                                              UINT16 table_size, zorbe_eeprom_protected_block* blocks,
                                              UINT16* blocks_size, UINT32 block_type_mask, UINT16* image,
                                              UINT32 image_size) {
  ZORBE_ENTER();
  // Works in two passes: without an array it returns the number of matching rows in *blocks_size;
  // with one, *blocks_size is read as the capacity and the rows are copied and sized.
  if (blocks_size == nullptr) return ZORBE_ERR_INVALID_ARGUMENT;
  UINT16 count = 0;
  for (UINT16 i = 0; i < table_size; ++i) {
    // Sizes go into a copy: the table itself never changes.
    zorbe_eeprom_protected_block row = table[i];
    if ((row.block_type & block_type_mask) == 0) continue;
    if (row.pointer) {
      UINT16 pointer = 0;
      int32_t status = zorbe_read_eeprom(hw, static_cast<UINT16>(row.word_address), &pointer);
      if (status != ZORBE_SUCCESS) return status;
      // An unset pointer means the block is absent. Such rows are skipped in both passes, so the
      // count matches what is later filled in.
      if (pointer == 0xFFFF) continue;
    }
    if (blocks != nullptr) {
      if (count >= *blocks_size) return ZORBE_ERR_NO_SPACE;
      int32_t status = zorbe_get_protected_block_size(hw, &row, image, image_size);
      // The row is stored before the sizing status is checked, so on an error the caller can see
      // which row was the last one tried.
      blocks[count] = row;
      if (status != ZORBE_SUCCESS) return status;
    }
    ++count;
  }
  // With an array the caller already holds the count.
  if (blocks == nullptr) *blocks_size = count;
  return ZORBE_SUCCESS;
}

int32_t zorbe_get_protected_block_size_generic(zorbe_hw* hw, zorbe_eeprom_protected_block* block, UINT16* image,
                                               UINT32 image_size) {
  ZORBE_ENTER();
  if (block == nullptr) return ZORBE_ERR_INVALID_ARGUMENT;
  // A size given in the table stands; only rows with size zero are looked up.
  if (block->block_size != 0) return ZORBE_SUCCESS;
  UINT32 base = block->word_address;
  if (block->pointer) {
    UINT16 pointer = 0;
    int32_t status = wordOf(hw, image, image_size, block->word_address, &pointer);
    if (status != ZORBE_SUCCESS) return status;
    // An absent block is not an error: it succeeds with size zero.
    if (pointer == 0xFFFF) {
      block->block_size = 0;
      return ZORBE_SUCCESS;
    }
    base = pointer;
  }
  UINT16 word = 0;
  int32_t status = ZORBE_SUCCESS;
  // Where the length is kept depends on the block type, so a type that can arrive without a size
  // needs a case here.
  switch (block->block_type) {
    case zorbe_type_iscsi_boot_cfg:
      status = wordOf(hw, image, image_size, base + 1, &word);
      // The stored length is halved to get words: 0x20 gives 16.
      if (status == ZORBE_SUCCESS) block->block_size = word >> 1;
      return status;
    case zorbe_type_lan_core_module:
      // Here the first word is the length and is already in words.
      status = wordOf(hw, image, image_size, base, &word);
      if (status == ZORBE_SUCCESS) block->block_size = word;
      return status;
    default:
      return ZORBE_ERR_INVALID_ARGUMENT;
  }
}

namespace {

// The first word of a block: its address, or the pointer's value plus the offset.
int32_t blockStart(zorbe_hw* hw, const zorbe_eeprom_protected_block& block, UINT16* image, UINT32 image_size,
                   UINT32* start, UINT16* pointer) {
  *start = block.word_address;
  // For a direct block `pointer` is not written; the callers start it at zero.
  if (!block.pointer) return ZORBE_SUCCESS;
  // The raw pointer goes back to the caller as well, since after the offset is added an unset one
  // could no longer be told apart. Pointer 0x200 with offset 3 starts at 0x203.
  int32_t status = wordOf(hw, image, image_size, block.word_address, pointer);
  if (status != ZORBE_SUCCESS) return status;
  *start = *pointer + block.pointed_word_offset;
  return ZORBE_SUCCESS;
}

// The device words of a block lie inside the NVM, the last one too: word
// addresses are 16 bits, so a start past them would wrap to the NVM's
// first words, and a run past the end would be taken only in part.
int32_t blockInNvm(zorbe_hw* hw, UINT32 start, UINT32 size) {
  initParams(hw);
  if (start + size > hw->eeprom.word_size) return ZORBE_ERR_NVM;
  return ZORBE_SUCCESS;
}

}  // namespace

int32_t zorbe_read_eeprom_protected_block_generic(zorbe_hw* hw, zorbe_eeprom_protected_block* block, UINT16* image,
                                                  UINT32 image_size) {
  ZORBE_ENTER();
  if (block == nullptr || block->buffer == nullptr) return ZORBE_ERR_INVALID_ARGUMENT;
  UINT32 start = 0;
  UINT16 pointer = 0;
  int32_t status = blockStart(hw, *block, image, image_size, &start, &pointer);
  if (status != ZORBE_SUCCESS) return status;
  if (image != nullptr) {
    // Both the start and the size are in words and the sum is 32 bits wide.
    if (start + block->block_size > image_size) return ZORBE_ERR_INVALID_ARGUMENT;
    std::memcpy(block->buffer, image + start, block->block_size * sizeof(UINT16));
    // A block found in the image is served from it without any access to the device.
    return ZORBE_SUCCESS;
  }
  if (status = blockInNvm(hw, start, block->block_size); status != ZORBE_SUCCESS) return status;
  // The casts lose nothing, as the check above has kept start and size within the 16-bit
  // word_size.
  return zorbe_read_eeprom_buffer(hw, static_cast<UINT16>(start), static_cast<UINT16>(block->block_size),
                                    block->buffer);
}

int32_t zorbe_write_eeprom_protected_block_generic(zorbe_hw* hw, zorbe_eeprom_protected_block* block, UINT16* image,
                                                   UINT32 image_size) {
  ZORBE_ENTER();
  if (block == nullptr || block->buffer == nullptr) return ZORBE_ERR_INVALID_ARGUMENT;
  UINT32 start = 0;
  UINT16 pointer = 0;
  int32_t status = blockStart(hw, *block, image, image_size, &start, &pointer);
  if (status != ZORBE_SUCCESS) return status;
  // Merging needs a real target, so an unset pointer is refused before anything is written.
  if (block->pointer && pointer == 0xFFFF) {
    zorbe_dbg("%s: Error. Cannot merge record %d", __func__, block->word_address);
    return ZORBE_ERR_NVM;
  }
  if (image != nullptr && start + block->block_size > image_size) return ZORBE_ERR_INVALID_ARGUMENT;
  // Every merge reads the device's word, also into an image.
  if (status = blockInNvm(hw, start, block->block_size); status != ZORBE_SUCCESS) return status;
  for (UINT32 i = 0; i < block->block_size; ++i) {
    UINT16 device = 0;
    status = zorbe_read_eeprom(hw, static_cast<UINT16>(start + i), &device);
    if (status != ZORBE_SUCCESS) return status;
    // Set bits of the mask take the buffer, clear bits keep the device. Device 0x1234, buffer
    // 0xABCD and mask 0x00FF give 0x12CD.
    UINT16 merged = static_cast<UINT16>((device & ~block->word_mask) | (block->buffer[i] & block->word_mask));
    if (image != nullptr) {
      image[start + i] = merged;
    } else {
      // Words are written one at a time, so a failure leaves the earlier ones changed. The
      // checksum is not updated here.
      status = zorbe_write_eeprom(hw, static_cast<UINT16>(start + i), merged);
      if (status != ZORBE_SUCCESS) return status;
    }
  }
  return ZORBE_SUCCESS;
}

namespace {

// Shared by the read and the write of a block list; `one` handles a single block.
template <typename One>
int32_t eachBlock(zorbe_hw* hw, zorbe_eeprom_protected_block* blocks, UINT16 blocks_size, UINT16* image,
                  UINT32 image_size, One one) {
  if (blocks == nullptr) return ZORBE_ERR_INVALID_ARGUMENT;
  if (blocks_size == 0) return ZORBE_SUCCESS;
  // Each buffer is checked before the first block is handled, so a missing one is found while
  // nothing has been read or written yet.
  for (UINT16 i = 0; i < blocks_size; ++i)
    if (blocks[i].buffer == nullptr) return ZORBE_ERR_INVALID_ARGUMENT;
  for (UINT16 i = 0; i < blocks_size; ++i) {
    int32_t status = one(hw, &blocks[i], image, image_size);
    if (status != ZORBE_SUCCESS) return status;
  }
  return ZORBE_SUCCESS;
}

}  // namespace

int32_t zorbe_read_protected_blocks_generic(zorbe_hw* hw, zorbe_eeprom_protected_block* blocks, UINT16 blocks_size,
                                            UINT16* image, UINT32 image_size) {
  ZORBE_ENTER();
  return eachBlock(hw, blocks, blocks_size, image, image_size, zorbe_read_eeprom_protected_block_generic);
}

int32_t zorbe_write_protected_blocks_generic(zorbe_hw* hw, zorbe_eeprom_protected_block* blocks, UINT16 blocks_size,
                                             UINT16* image, UINT32 image_size) {
  ZORBE_ENTER();
  return eachBlock(hw, blocks, blocks_size, image, image_size, zorbe_write_eeprom_protected_block_generic);
}

// ---- PBA number

int32_t zorbe_read_pba_num_generic(zorbe_hw* hw, UINT32* pba_num) {
  ZORBE_ENTER();
  UINT16 word = 0;
  int32_t status = zorbe_read_eeprom(hw, ZORBE_NVM_PBA_0, &word);
  if (status != ZORBE_SUCCESS) {
    zorbe_dbg("%s: NVM Read Error\n", __func__);
    return status;
  }
  // The mark means the number is kept as text elsewhere, and the second word is then a pointer,
  // not digits.
  if (word == ZORBE_NVM_PBA_STRING_MARK) {
    zorbe_dbg("%s: NVM Not supported\n", __func__);
    return ZORBE_NOT_IMPLEMENTED;
  }
  *pba_num = static_cast<UINT32>(word) << 16;
  // The first word is the upper half: 0x1234 and 0x5678 give 0x12345678. If this read fails,
  // *pba_num holds the upper half alone.
  status = zorbe_read_eeprom(hw, ZORBE_NVM_PBA_1, &word);
  if (status != ZORBE_SUCCESS) {
    zorbe_dbg("%s: NVM Read Error\n", __func__);
    return status;
  }
  *pba_num |= word;
  return ZORBE_SUCCESS;
}

int32_t zorbe_read_pba_string_generic(zorbe_hw* hw, UINT8* pba_num, UINT32 pba_num_size) {
  ZORBE_ENTER();
  if (pba_num == nullptr) {
    zorbe_dbg("%s: PBA string buffer was null\n", __func__);
    return ZORBE_ERR_INVALID_ARGUMENT;
  }
  UINT16 first = 0;
  UINT16 pointer = 0;
  int32_t status = zorbe_read_eeprom(hw, ZORBE_NVM_PBA_0, &first);
  if (status == ZORBE_SUCCESS) status = zorbe_read_eeprom(hw, ZORBE_NVM_PBA_1, &pointer);
  if (status != ZORBE_SUCCESS) {
    zorbe_dbg("%s: NVM Read Error\n", __func__);
    return status;
  }
  // Without the mark both words are hex digits: 0x1234 supplies 1234, and 0x5678 gives 56 before
  // the dash and 78 after the added zero.
  if (first != ZORBE_NVM_PBA_STRING_MARK) {
    zorbe_dbg("%s: NVM PBA number is not stored as string\n", __func__);
    // Ten characters and the closing zero.
    if (pba_num_size < kPbaNumberTextBytes) {
      zorbe_dbg("%s: PBA string buffer too small\n", __func__);
      return ZORBE_ERR_NO_SPACE;
    }
    // Six digits, a dash, a zero and two digits: "123456-078".
    const char text[kPbaNumberTextBytes] = {hexDigit(first >> 12),  hexDigit(first >> 8),   hexDigit(first >> 4),
                                            hexDigit(first),        hexDigit(pointer >> 12), hexDigit(pointer >> 8),
                                            '-',                    '0',                    hexDigit(pointer >> 4),
                                            hexDigit(pointer),      '\0'};
    std::memcpy(pba_num, text, sizeof text);
    return ZORBE_SUCCESS;
  }
  UINT16 length = 0;
  status = zorbe_read_eeprom(hw, pointer, &length);
  if (status != ZORBE_SUCCESS) {
    zorbe_dbg("%s: NVM Read Error\n", __func__);
    return status;
  }
  if (!validPointer(length)) {
    zorbe_dbg("%s: NVM PBA number section invalid length\n", __func__);
    return ZORBE_ERR_PBA_SECTION;
  }
  // The length counts its own word. Length 6 means 5 words of text, so 10 characters and a closing
  // zero: 6 * 2 - 1 = 11 bytes.
  if (pba_num_size < static_cast<UINT32>(length) * 2 - 1) {
    zorbe_dbg("%s: PBA string buffer too small\n", __func__);
    return ZORBE_ERR_NO_SPACE;
  }
  // The words after the length word, two characters each, high byte first.
  for (UINT32 i = 0; i + 1 < length; ++i) {
    UINT16 word = 0;
    status = zorbe_read_eeprom(hw, static_cast<UINT16>(pointer + 1 + i), &word);
    if (status != ZORBE_SUCCESS) {
      zorbe_dbg("%s: NVM Read Error\n", __func__);
      return status;
    }
    pba_num[i * 2] = static_cast<UINT8>(word >> 8);
    pba_num[i * 2 + 1] = static_cast<UINT8>(word);
  }
  // For length 6 this is index 10, right behind the last character.
  pba_num[(length - 1) * 2] = '\0';
  return ZORBE_SUCCESS;
}

namespace {

int32_t pbaWords(zorbe_hw* hw, UINT16* image, UINT32 image_size, UINT16 words[2]) {
  if (image != nullptr) {
    // Sized before the fixed positions are indexed.
    if (image_size < kPbaMinImageWords) return ZORBE_ERR_PARAM;
    words[0] = image[ZORBE_NVM_PBA_0];
    words[1] = image[ZORBE_NVM_PBA_1];
    return ZORBE_SUCCESS;
  }
  return zorbe_read_eeprom_buffer(hw, ZORBE_NVM_PBA_0, 2, words);
}

}  // namespace

int32_t zorbe_get_pba_block_size(zorbe_hw* hw, UINT16* eeprom_buf, UINT32 eeprom_buf_size, UINT16* pba_block_size) {
  ZORBE_ENTER();
  UINT16 words[2] = {};
  int32_t status = pbaWords(hw, eeprom_buf, eeprom_buf_size, words);
  if (status != ZORBE_SUCCESS) return status;
  // Stays zero when the number is kept as digits: there is no separate block, and that counts as
  // success.
  UINT16 length = 0;
  if (words[0] == ZORBE_NVM_PBA_STRING_MARK) {
    if (eeprom_buf != nullptr) {
      // The pointer comes from the image's own contents, so it is checked before use as an index.
      if (words[1] >= eeprom_buf_size) return ZORBE_ERR_PARAM;
      length = eeprom_buf[words[1]];
    } else {
      status = zorbe_read_eeprom(hw, words[1], &length);
      if (status != ZORBE_SUCCESS) return status;
    }
    if (!validPointer(length)) return ZORBE_ERR_PBA_SECTION;
  }
  if (pba_block_size != nullptr) *pba_block_size = length;
  return ZORBE_SUCCESS;
}

int32_t zorbe_read_pba_raw(zorbe_hw* hw, UINT16* eeprom_buf, UINT32 eeprom_buf_size, UINT16 max_pba_block_size,
                           zorbe_pba* pba) {
  ZORBE_ENTER();
  if (pba == nullptr) return ZORBE_ERR_PARAM;
  int32_t status = pbaWords(hw, eeprom_buf, eeprom_buf_size, pba->word);
  if (status != ZORBE_SUCCESS) return status;
  // A number kept as digits is complete with the two words, so pba_block may be null in that case.
  if (pba->word[0] != ZORBE_NVM_PBA_STRING_MARK) return ZORBE_SUCCESS;
  if (pba->pba_block == nullptr) return ZORBE_ERR_PARAM;
  UINT16 size = 0;
  status = zorbe_get_pba_block_size(hw, eeprom_buf, eeprom_buf_size, &size);
  if (status != ZORBE_SUCCESS) return status;
  // The size includes the length word, so the caller's limit must allow for it.
  if (size > max_pba_block_size) return ZORBE_ERR_PARAM;
  if (eeprom_buf == nullptr) return zorbe_read_eeprom_buffer(hw, pba->word[1], size, pba->pba_block);
  if (static_cast<UINT32>(pba->word[1]) + size >= eeprom_buf_size) return ZORBE_ERR_PARAM;
  std::memcpy(pba->pba_block, eeprom_buf + pba->word[1], size * sizeof(UINT16));
  return ZORBE_SUCCESS;
}

int32_t zorbe_write_pba_raw(zorbe_hw* hw, UINT16* eeprom_buf, UINT32 eeprom_buf_size, zorbe_pba* pba) {
  ZORBE_ENTER();
  if (pba == nullptr) return ZORBE_ERR_PARAM;
  if (eeprom_buf != nullptr && eeprom_buf_size < kPbaMinImageWords) return ZORBE_ERR_PARAM;
  // The block goes in before the words that point at it, and a block that
  // cannot be placed leaves the number words as they were.
  if (pba->word[0] == ZORBE_NVM_PBA_STRING_MARK) {
    if (pba->pba_block == nullptr) return ZORBE_ERR_PARAM;
    // The block starts with its own length, which counts that word too; this is the number of
    // words copied.
    UINT16 length = pba->pba_block[0];
    if (eeprom_buf == nullptr) {
      int32_t status = zorbe_write_eeprom_buffer(hw, pba->word[1], length, pba->pba_block);
      if (status != ZORBE_SUCCESS) return status;
    } else {
      if (static_cast<UINT32>(pba->word[1]) + length >= eeprom_buf_size) return ZORBE_ERR_PARAM;
      std::memcpy(eeprom_buf + pba->word[1], pba->pba_block, length * sizeof(UINT16));
    }
  }
  // Reached last, so a device write that failed above has left the old number in place.
  if (eeprom_buf == nullptr) return zorbe_write_eeprom_buffer(hw, ZORBE_NVM_PBA_0, 2, pba->word);
  eeprom_buf[ZORBE_NVM_PBA_0] = pba->word[0];
  eeprom_buf[ZORBE_NVM_PBA_1] = pba->word[1];
  return ZORBE_SUCCESS;
}

// ---- NVM version

void zorbe_get_nvm_version(zorbe_hw* hw, zorbe_nvm_version* nvm_ver) {
  ZORBE_ENTER();
  *nvm_ver = zorbe_nvm_version{};
  // Unpacks 4, 8 and 4 bits from the top: 0x1234 gives major 1, minor 0x23 and id 4.
  auto version = [](UINT16 word, UINT8* major, UINT16* minor, UINT8* id) {
    *major = static_cast<UINT8>(word >> 12);
    *minor = static_cast<UINT16>((word >> 4) & 0xFF);
    *id = static_cast<UINT8>(word & 0xF);
  };
  // Which word holds the version depends on the MAC type. For other types these fields stay zero.
  if (hw->mac.type == zorbe_mac_QxaEB) {
    version(versionWord(hw, 0x2A), &nvm_ver->nvm_major, &nvm_ver->nvm_minor, &nvm_ver->nvm_id);
  } else if (hw->mac.type == zorbe_mac_qxc || hw->mac.type == zorbe_mac_qxd) {
    version(versionWord(hw, 0x18), &nvm_ver->nvm_major, &nvm_ver->nvm_minor, &nvm_ver->nvm_id);
    version(versionWord(hw, 0x19), &nvm_ver->phy_fw_maj, &nvm_ver->phy_fw_min, &nvm_ver->phy_fw_id);
  }
  // Low half first, then the high half. A half that cannot be read shows as 0xFFFF.
  nvm_ver->etk_id = versionWord(hw, 0x2D) | static_cast<UINT32>(versionWord(hw, 0x2E)) << 16;
  UINT16 devstart = versionWord(hw, 0x29);
  // The major number is the top nibble and the minor the lowest; the 8 bits between are not used.
  nvm_ver->devstart_major = static_cast<UINT8>(devstart >> 12);
  nvm_ver->devstart_minor = static_cast<UINT8>(devstart & 0xF);
  nvm_ver->oem_specific = versionWord(hw, 0x2A);
  UINT16 phy = 0;
  // A PHY version that cannot be had shows as 0xFF in both fields.
  if (zorbe_get_phy_firmware_version(hw, &phy) != ZORBE_SUCCESS) phy = 0xFFFF;
  nvm_ver->phy_vend_maj = static_cast<UINT8>(phy >> 8);
  nvm_ver->phy_vend_min = static_cast<UINT8>(phy);
  UINT16 pointer = versionWord(hw, 0x17);
  // From here on the fields are optional: an early return leaves or_valid and its values at zero.
  if (!validPointer(pointer)) return;
  UINT16 a = versionWord(hw, static_cast<UINT16>(pointer + 0x83));
  UINT16 b = versionWord(hw, static_cast<UINT16>(pointer + 0x84));
  if (a == 0 || b == 0) return;
  nvm_ver->or_valid = TRUE;
  nvm_ver->or_major = static_cast<UINT8>(a >> 8);
  // The build number straddles the two words. With a = 0x0105 and b = 0x0203 the major is 1, the
  // build 0x0502 and the patch 3.
  nvm_ver->or_build = static_cast<UINT16>((a & 0xFF) << 8 | b >> 8);
  nvm_ver->or_patch = static_cast<UINT8>(b & 0xFF);
}
