// The chipset LAN's NVM in the platform's flash: the GbE region's two banks
// behind the flash registers, the flash cycles, the shadow RAM with its
// commit into the other bank, the checksum marker, the LED default and the
// configuration-done wait after a reset.
#include <algorithm>

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_nvm.h"
#include "oxl/adapters/module0/gxn/gxn_phy_generic.h"
#include "oxl/adapters/module0/gxn/gxn_qoxa.h"
#include "oxl/adapters/module0/gxn/gxn_qoxa_internal.h"

namespace {

// Stages NVM writes in a shadow RAM and carries them to flash by rewriting whichever bank is not
// in use. A read takes a word from the shadow if it was modified and otherwise from the valid
// bank, so staged data is visible before it is committed. The commit erases the other bank, fills
// it with the merged image and then swaps the two signatures. Flash cycles start with a routine
// that clears old flags, then a second one sets the go bit and polls. gxn_init_nvm_params_qoxa
// must run first, since it sets the bank geometry, mutexes and slots.
constexpr UINT16 kFlcinprog = 0x0020;
constexpr UINT16 kFldesvalid = 0x4000;
// Compared with the byte offset inside the region, before flash_base_addr is added.
constexpr UINT32 kMaxLinearOffset = 0xFFFFFF;
// Counts the first try too, so a failing cycle is repeated at most ten times.
constexpr UINT32 kFlashAttempts = 11;
// These come on top of the first write, and each of those writes may itself run up to
// kFlashAttempts cycles.
constexpr UINT32 kByteRetries = 100;
// Shared by the whole bank, not granted afresh to each granule.
constexpr UINT32 kEraseFailures = 10;
constexpr UINT32 kSectorBytes = 4096;
// Words lie in flash low byte first, so the odd address holds the high byte, where the two
// signature bits are.
constexpr UINT32 kSignatureByte = 2 * GXN_NVM_BANK_SIGNATURE_WORD + 1;  // 0x27
constexpr UINT16 kLedDefault = 0x1981;
constexpr UINT32 kStatusLanInitDone = 1u << 9;
constexpr UINT32 kStatusPhyResetAsserted = 1u << 10;
constexpr UINT32 kEecdPresent = 1u << 8;
// Both bits must be set before kEecdBank1 is taken as the answer; one alone sends detection to the
// flash signatures.
constexpr UINT32 kEecdBankValid = 0x3u << 8;
constexpr UINT32 kEecdBank1 = 1u << 22;

gxn_dev_spec_qoxa& familyState(gxn_hw* hw) { return hw->dev_spec.qoxa; }

UINT16 flashRead16(gxn_hw* hw, UINT32 offset) { return _OxlGxnReadWexaReg16(hw->back, hw->flash_address, offset); }
UINT32 flashRead32(gxn_hw* hw, UINT32 offset) { return _OxlGxnReadWexaReg(hw->back, hw->flash_address, offset); }
void flashWrite16(gxn_hw* hw, UINT32 offset, UINT16 value) {
  _OxlGxnWriteWexaReg16(hw->back, hw->flash_address, offset, value);
}
void flashWrite32(gxn_hw* hw, UINT32 offset, UINT32 value) {
  _OxlGxnWriteWexaReg(hw->back, hw->flash_address, offset, value);
}

// The top two bits must read 10, so 0x80 to 0xBF pass. An erased 0xFF and a zeroed 0x00 both fail,
// which lets a commit move a bank from blank to valid to retired by clearing bits alone, without
// another erase.
bool validSignature(UINT8 byte) { return (byte & 0xC0) == 0x80; }

// Drops staged writes without saving them. It takes no lock, so a caller that shares the shadow
// with others must hold the NVM lock.
void clearShadow(gxn_hw* hw) {
  for (gxn_shadow_ram& entry : familyState(hw).shadow_ram) {
    entry.modified = false;
    entry.value = 0xFFFF;
  }
}

bool outOfBounds(const gxn_hw* hw, UINT16 offset, UINT16 words) {
  const UINT16 size = hw->nvm.word_size;
  // The subtraction is reached only when offset is below size, so it cannot go negative. With size
  // 100 and offset 98, two words fit and three are refused; a count of zero is refused as well.
  return offset >= size || words > size - offset || words == 0;
}

void acquireNvm(gxn_hw* hw) {
  // The result is dropped, which suits gxn_acquire_nvm_qoxa because it returns success in every
  // case. An empty slot means the work goes on without a lock.
  if (hw->nvm.ops.acquire != nullptr) hw->nvm.ops.acquire(hw);
}
void releaseNvm(gxn_hw* hw) {
  if (hw->nvm.ops.release != nullptr) hw->nvm.ops.release(hw);
}

// The valid bank, or bank 0 with the caller's message when none is found.
UINT32 bankOrFirst(gxn_hw* hw, const char* caller) {
  UINT32 bank = 0;
  if (gxn_valid_nvm_bank_detect_qoxa(hw, &bank) != GXN_SUCCESS) {
    GXN_QOXA_LOG("%s: Could not detect valid bank, assuming bank 0\n", caller);
    bank = 0;
  }
  return bank;
}

// One read or write cycle of 1 or 2 bytes at a byte offset of the region,
// tried again while it ends with its done or error flag set.
int32_t dataCycle(gxn_hw* hw, UINT32 offset, UINT8 size, UINT16 cycle, UINT16* data, const char* caller) {
  int32_t ret = GXN_ERR_NVM;
  for (UINT32 attempt = 0; attempt < kFlashAttempts; ++attempt) {
    gxn_usec_delay(1);
    // Repeated for each attempt, because the error and done flags of the failed cycle must be
    // cleared before the next one is polled.
    if (gxn_flash_cycle_init_qoxa(hw) != GXN_SUCCESS) return GXN_ERR_NVM;
    UINT16 control = flashRead16(hw, GXN_HSFCTL);
    control &= ~(GXN_HSFCTL_CYCLE_MASK | GXN_HSFCTL_COUNT_MASK);
    // The count field holds the number of bytes minus one: a two-byte cycle puts 1 at bit 8, a
    // one-byte cycle puts 0 there.
    control |= static_cast<UINT16>(cycle << 1 | (size - 1) << 8);
    flashWrite16(hw, GXN_HSFCTL, control);
    // The controller wants an address in the whole flash, so the region's base is added to the
    // offset here and nowhere earlier.
    flashWrite32(hw, GXN_FADDR, hw->nvm.flash_base_addr + offset);
    // The data register has to be loaded before gxn_flash_cycle_qoxa sets the go bit.
    if (cycle == GXN_FLCYCLE_WRITE) flashWrite32(hw, GXN_FDATA0, size == 1 ? (*data & 0xFFu) : *data);
    ret = gxn_flash_cycle_qoxa(hw, GXN_FLASH_CYCLE_TIMEOUT);
    if (ret == GXN_SUCCESS) {
      if (cycle == GXN_FLCYCLE_READ) {
        const UINT32 value = flashRead32(hw, GXN_FDATA0);
        *data = static_cast<UINT16>(size == 1 ? value & 0xFF : value & 0xFFFF);
      }
      return GXN_SUCCESS;
    }
    // An error or done flag means the controller has finished and the cycle may be tried again.
    // With neither set it may still be running, so a new cycle must not be started over it.
    const UINT16 status = flashRead16(hw, GXN_HSFSTS);
    if ((status & (GXN_HSFSTS_FLCERR | GXN_HSFSTS_FLCDONE)) == 0) {
      GXN_QOXA_LOG("%s: Timeout error - flash cycle did not complete.\n", caller);
      return GXN_ERR_NVM;
    }
  }
  return ret;
}

}  // namespace

// ---- Parameters and the NVM lock

int32_t gxn_init_nvm_params_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_nvm_info& nvm = hw->nvm;
  if (hw->flash_address == nullptr) {
    GXN_QOXA_LOG("%s: ERROR: Flash registers not mapped\n", __func__);
    return GXN_ERR_CONFIG;
  }
  // Base and limit are 13-bit sector numbers, and the limit sector belongs to the region.
  const UINT32 region = flashRead32(hw, GXN_GBE_FLASH_REGION);
  const UINT32 first = region & 0x1FFF;
  const UINT32 last = (region >> 16) & 0x1FFF;
  // A limit below the base would wrap into a huge bank; banks smaller than
  // the image would let reads and commits reach the other bank.
  if (last < first) {
    GXN_QOXA_LOG("%s: ERROR: GbE region limit below its base\n", __func__);
    return GXN_ERR_CONFIG;
  }
  // Dividing by four splits the region into two banks and turns bytes into 16-bit words. With
  // first 1 and last 2 the region has 8192 bytes, which gives 2048 words for each bank.
  const UINT32 bankWords = ((last + 1 - first) * kSectorBytes) / 4;
  if (bankWords < GXN_NVM_BANK_MIN_WORDS) {
    GXN_QOXA_LOG("%s: ERROR: GbE region too small for two NVM banks\n", __func__);
    return GXN_ERR_CONFIG;
  }
  nvm.type = gxn_nvm_flash_sw;
  // This is the size of the shadow image, not of the bank. outOfBounds checks against it, which
  // keeps offsets within the words that commitBanks copies.
  nvm.word_size = GXN_SHADOW_RAM_WORDS;
  nvm.flash_base_addr = first * kSectorBytes;
  nvm.flash_bank_size = bankWords;
  clearShadow(hw);
  gxn_mutex_init(&familyState(hw).nvm_mutex);
  gxn_mutex_init(&familyState(hw).swflag_mutex);
  // The reload slot is not filled here, which is why the commit tests it before calling.
  gxn_nvm_operations& ops = nvm.ops;
  ops.acquire = gxn_acquire_nvm_qoxa;
  ops.release = gxn_release_nvm_qoxa;
  ops.read = gxn_read_nvm_qoxa;
  ops.update = gxn_update_nvm_checksum_qoxa;
  ops.valid_led_default = gxn_valid_led_default_qoxa;
  ops.validate = gxn_validate_nvm_checksum_qoxa;
  ops.write = gxn_write_nvm_qoxa;
  return GXN_SUCCESS;
}

int32_t gxn_acquire_nvm_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // The read, write and commit routines take this mutex themselves, so they must not be called
  // through their slots by code that already holds it.
  gxn_mutex_lock(&familyState(hw).nvm_mutex);
  return GXN_SUCCESS;
}

void gxn_release_nvm_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_mutex_unlock(&familyState(hw).nvm_mutex);
}

// ---- Flash cycles

int32_t gxn_flash_cycle_init_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Without the window no cycle can run; the registers are not at address 0.
  if (hw->flash_address == nullptr) {
    GXN_QOXA_LOG("%s: ERROR: Flash registers not mapped\n", __func__);
    return GXN_ERR_NVM;
  }
  // The descriptor bit is checked before anything is written, since these register-driven cycles
  // depend on it.
  UINT16 status = flashRead16(hw, GXN_HSFSTS);
  if ((status & kFldesvalid) == 0) {
    GXN_QOXA_LOG("%s: Flash descriptor invalid.  SW Sequencing must be used.\n", __func__);
    return GXN_ERR_NVM;
  }
  // These flags are cleared by writing ones to them, so setting the bits here removes leftovers of
  // an earlier cycle.
  status |= GXN_HSFSTS_FLCERR | GXN_HSFSTS_DAEL;
  flashWrite16(hw, GXN_HSFSTS, status);
  if ((status & kFlcinprog) == 0) {
    // A stale done flag would make the poll in gxn_flash_cycle_qoxa end before the new cycle has
    // finished.
    flashWrite16(hw, GXN_HSFSTS, status | GXN_HSFSTS_FLCDONE);
    return GXN_SUCCESS;
  }
  status = flashRead16(hw, GXN_HSFSTS);
  // Someone else's cycle is given GXN_FLASH_CYCLE_TIMEOUT waits of one microsecond to end. The
  // done flag is cleared only after that, because the finishing cycle sets it.
  for (UINT32 waits = 0; status & kFlcinprog; ++waits) {
    if (waits == GXN_FLASH_CYCLE_TIMEOUT) {
      GXN_QOXA_LOG("%s: Flash controller busy, cannot get access\n", __func__);
      return GXN_ERR_NVM;
    }
    gxn_usec_delay(1);
    status = flashRead16(hw, GXN_HSFSTS);
  }
  flashWrite16(hw, GXN_HSFSTS, status | GXN_HSFSTS_FLCDONE);
  return GXN_SUCCESS;
}

int32_t gxn_flash_cycle_qoxa(gxn_hw* hw, UINT32 timeout) {
  gxn_trace_entry(__func__);
  // Expects gxn_flash_cycle_init_qoxa to have succeeded and the control, address and data
  // registers to be loaded; setting the go bit starts the cycle with whatever they hold.
  flashWrite16(hw, GXN_HSFCTL, flashRead16(hw, GXN_HSFCTL) | GXN_HSFCTL_FLCGO);
  UINT16 status = flashRead16(hw, GXN_HSFSTS);
  for (UINT32 waits = 0; (status & GXN_HSFSTS_FLCDONE) == 0 && waits < timeout; ++waits) {
    gxn_usec_delay(1);
    status = flashRead16(hw, GXN_HSFSTS);
  }
  // A timeout and a reported error give the same code, so callers read the status register again
  // to tell them apart.
  return (status & GXN_HSFSTS_FLCDONE) && !(status & GXN_HSFSTS_FLCERR) ? GXN_SUCCESS : GXN_ERR_NVM;
}

int32_t gxn_read_flash_data_qoxa(gxn_hw* hw, UINT32 offset, UINT8 size, UINT16* data) {
  gxn_trace_entry(__func__);
  // The offset counts bytes from the start of the region, and the controller is asked for one or
  // two bytes at a time.
  if ((size != 1 && size != 2) || offset > kMaxLinearOffset) return GXN_ERR_NVM;
  return dataCycle(hw, offset, size, GXN_FLCYCLE_READ, data, __func__);
}

int32_t gxn_read_flash_byte_qoxa(gxn_hw* hw, UINT32 offset, UINT8* data) {
  // Reading into a local word leaves the caller's byte untouched when the cycle fails.
  UINT16 word = 0;
  const int32_t ret = gxn_read_flash_data_qoxa(hw, offset, 1, &word);
  if (ret == GXN_SUCCESS) *data = static_cast<UINT8>(word);
  return ret;
}

int32_t gxn_read_flash_word_qoxa(gxn_hw* hw, UINT32 offset, UINT16* data) {
  gxn_trace_entry(__func__);
  if (data == nullptr) return GXN_ERR_NVM;
  // Word offsets become byte offsets here, so word 0x13 is read at byte 0x26.
  return gxn_read_flash_data_qoxa(hw, offset * 2, 2, data);
}

int32_t gxn_write_flash_data_qoxa(gxn_hw* hw, UINT32 offset, UINT8 size, UINT16 data) {
  gxn_trace_entry(__func__);
  // A value that does not fit a one-byte write is refused instead of being cut to its low byte.
  if ((size != 1 && size != 2) || (size == 1 && data > 0xFF) || offset > kMaxLinearOffset) return GXN_ERR_NVM;
  return dataCycle(hw, offset, size, GXN_FLCYCLE_WRITE, &data, __func__);
}

int32_t gxn_write_flash_byte_qoxa(gxn_hw* hw, UINT32 offset, UINT8 data) {
  gxn_trace_entry(__func__);
  return gxn_write_flash_data_qoxa(hw, offset, 1, data);
}

int32_t gxn_write_flash_word_qoxa(gxn_hw* hw, UINT32 offset, UINT16 data) {
  gxn_trace_entry(__func__);
  return gxn_write_flash_data_qoxa(hw, offset * 2, 2, data);
}

int32_t gxn_retry_write_flash_byte_qoxa(gxn_hw* hw, UINT32 offset, UINT8 byte) {
  gxn_trace_entry(__func__);
  // Success on a later try hides the earlier failures from the caller. Whatever the last error
  // was, giving up is reported as GXN_ERR_NVM.
  int32_t ret = gxn_write_flash_byte_qoxa(hw, offset, byte);
  for (UINT32 retry = 0; ret != GXN_SUCCESS && retry < kByteRetries; ++retry) {
    GXN_QOXA_LOG("%s: Retrying Byte %2.2X at offset %u\n", __func__, static_cast<unsigned>(byte),
                 static_cast<unsigned>(offset));
    gxn_usec_delay(100);
    ret = gxn_write_flash_byte_qoxa(hw, offset, byte);
  }
  return ret == GXN_SUCCESS ? GXN_SUCCESS : GXN_ERR_NVM;
}

int32_t gxn_erase_flash_bank_qoxa(gxn_hw* hw, UINT32 bank) {
  gxn_trace_entry(__func__);
  if (hw->flash_address == nullptr) return GXN_ERR_NVM;
  static constexpr UINT32 kGranule[4] = {256, 4 * 1024, 8 * 1024, 64 * 1024};
  // flash_bank_size counts words while the erase works in bytes.
  const UINT32 bankBytes = 2 * hw->nvm.flash_bank_size;
  // The granule comes from the hardware's own size code. For a 4096-byte bank, 256-byte granules
  // take 16 steps and a 4096-byte one takes a single step, while 8192 leaves a remainder and is
  // refused below.
  const UINT32 step = kGranule[wexa_hsfsts{flashRead16(hw, GXN_HSFSTS)}.berasesz()];
  // Every step of the bank, and none that reaches into the other bank.
  if (bankBytes % step != 0) {
    GXN_QOXA_LOG("%s: ERROR: erase granule of %u bytes does not fit the %u-byte bank\n", __func__,
                 static_cast<unsigned>(step), static_cast<unsigned>(bankBytes));
    return GXN_ERR_NVM;
  }
  const UINT32 steps = bankBytes / step;
  const UINT32 start = hw->nvm.flash_base_addr + (bank == 0 ? 0 : bankBytes);
  UINT32 failures = 0;
  // The index moves on only after a success, so a failed granule is erased again at the same
  // address.
  for (UINT32 j = 0; j < steps;) {
    if (gxn_flash_cycle_init_qoxa(hw) != GXN_SUCCESS) return GXN_ERR_NVM;
    const UINT16 control = flashRead16(hw, GXN_HSFCTL);
    flashWrite16(hw, GXN_HSFCTL,
                 static_cast<UINT16>((control & ~GXN_HSFCTL_CYCLE_MASK) | GXN_FLCYCLE_ERASE << 1));
    flashWrite32(hw, GXN_FADDR, start + j * step);
    if (gxn_flash_cycle_qoxa(hw, GXN_FLASH_CYCLE_TIMEOUT) == GXN_SUCCESS) {
      ++j;
      continue;
    }
    const UINT16 status = flashRead16(hw, GXN_HSFSTS);
    // As in dataCycle, no flag at all means the cycle did not end, and starting another is not
    // allowed.
    if ((status & (GXN_HSFSTS_FLCERR | GXN_HSFSTS_FLCDONE)) == 0) return GXN_ERR_NVM;
    if (++failures == kEraseFailures) return GXN_ERR_NVM;
  }
  return GXN_SUCCESS;
}

// ---- Banks, shadow RAM and commit

int32_t gxn_valid_nvm_bank_detect_qoxa(gxn_hw* hw, UINT32* bank) {
  gxn_trace_entry(__func__);
  // On these two types the EECD register can answer without a flash cycle; when it cannot, they
  // fall through to the signatures like the rest.
  if (hw->mac.type == gxn_qoxa || hw->mac.type == gxn_qoxb) {
    const UINT32 eecd = gxn_read_reg(hw, GXN_EECD);
    if ((eecd & kEecdBankValid) == kEecdBankValid) {
      *bank = (eecd & kEecdBank1) ? 1 : 0;
      return GXN_SUCCESS;
    }
    GXN_QOXA_LOG("%s: Unable to determine valid NVM bank via EEC - reading flash signature\n", __func__);
  }
  *bank = 0;
  UINT8 signature = 0;
  int32_t ret = gxn_read_flash_byte_qoxa(hw, kSignatureByte, &signature);
  if (ret != GXN_SUCCESS) return ret;
  // Bank 0 is looked at first and wins if both signatures are valid, as they are for a moment near
  // the end of a commit. Both banks then hold a whole image.
  if (validSignature(signature)) return GXN_SUCCESS;
  // The second bank starts flash_bank_size words, so twice as many bytes, after the first.
  ret = gxn_read_flash_byte_qoxa(hw, 2 * hw->nvm.flash_bank_size + kSignatureByte, &signature);
  if (ret != GXN_SUCCESS) return ret;
  if (validSignature(signature)) {
    *bank = 1;
    return GXN_SUCCESS;
  }
  GXN_QOXA_LOG("%s: ERROR: No valid NVM bank present\n", __func__);
  return GXN_ERR_NVM;
}

int32_t gxn_read_nvm_qoxa(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  gxn_trace_entry(__func__);
  if (outOfBounds(hw, offset, words)) {
    GXN_QOXA_LOG("%s: nvm parameter(s) out of bounds\n", __func__);
    GXN_QOXA_LOG("%s: NVM read error: %d\n", __func__, static_cast<int>(GXN_ERR_NVM));
    return GXN_ERR_NVM;
  }
  acquireNvm(hw);
  // The bank is looked up on each call, because a commit swaps the valid one.
  const UINT32 bankOffset = bankOrFirst(hw, __func__) == 0 ? 0 : hw->nvm.flash_bank_size;
  int32_t ret = GXN_SUCCESS;
  // A failed word ends the loop but not the function, so the lock is still released. Words read
  // before the failure stay in the caller's buffer.
  for (UINT32 i = 0; i < words && ret == GXN_SUCCESS; ++i) {
    const gxn_shadow_ram& entry = familyState(hw).shadow_ram[offset + i];
    if (entry.modified)
      data[i] = entry.value;
    else
      ret = gxn_read_flash_word_qoxa(hw, bankOffset + offset + i, &data[i]);
  }
  releaseNvm(hw);
  if (ret != GXN_SUCCESS) GXN_QOXA_LOG("%s: NVM read error: %d\n", __func__, static_cast<int>(ret));
  return ret;
}

// Nothing reaches flash here. The words wait in the shadow until gxn_update_nvm_checksum_qoxa
// commits them, and a second write to the same word replaces the first.
int32_t gxn_write_nvm_qoxa(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  gxn_trace_entry(__func__);
  if (outOfBounds(hw, offset, words)) {
    GXN_QOXA_LOG("%s: nvm parameter(s) out of bounds\n", __func__);
    return GXN_ERR_NVM;
  }
  acquireNvm(hw);
  for (UINT32 i = 0; i < words; ++i) {
    gxn_shadow_ram& entry = familyState(hw).shadow_ram[offset + i];
    entry.modified = true;
    entry.value = data[i];
  }
  releaseNvm(hw);
  return GXN_SUCCESS;
}

namespace {

// Copies the image into the new bank, marks it valid and the old one not.
int32_t commitBanks(gxn_hw* hw, UINT32 newOffset, UINT32 oldOffset) {
  // The whole image is copied, not just modified words, because the target bank was erased
  // beforehand.
  for (UINT32 i = 0; i < GXN_SHADOW_RAM_WORDS; ++i) {
    const gxn_shadow_ram& entry = familyState(hw).shadow_ram[i];
    UINT16 word = entry.value;
    int32_t ret = GXN_SUCCESS;
    // Words without a staged value come from the old bank, which stays valid during the copy.
    if (!entry.modified) ret = gxn_read_flash_word_qoxa(hw, oldOffset + i, &word);
    // The new bank must not look valid before it is whole.
    if (i == GXN_NVM_BANK_SIGNATURE_WORD) word |= 0xC000;
    const UINT32 address = 2 * (newOffset + i);
    if (ret == GXN_SUCCESS) {
      gxn_usec_delay(100);
      ret = gxn_retry_write_flash_byte_qoxa(hw, address, static_cast<UINT8>(word));
    }
    if (ret == GXN_SUCCESS) {
      gxn_usec_delay(100);
      ret = gxn_retry_write_flash_byte_qoxa(hw, address + 1, static_cast<UINT8>(word >> 8));
    }
    if (ret != GXN_SUCCESS) {
      GXN_QOXA_LOG("%s: Flash commit failed.\n", "gxn_update_nvm_checksum_qoxa");
      return ret;
    }
  }
  // Read back so that the lower signature bits survive the change; only the high byte is then
  // rewritten.
  UINT16 signature = 0;
  int32_t ret = gxn_read_flash_word_qoxa(hw, newOffset + GXN_NVM_BANK_SIGNATURE_WORD, &signature);
  if (ret == GXN_SUCCESS) {
    // Clearing bit 14 turns the top bits from 11 to 10: a high byte of 0xFF becomes 0xBF, which
    // validSignature accepts.
    signature &= ~0x4000;
    ret = gxn_retry_write_flash_byte_qoxa(hw, 2 * (newOffset + GXN_NVM_BANK_SIGNATURE_WORD) + 1,
                                          static_cast<UINT8>(signature >> 8));
  }
  // The old bank is retired last. If power fails before this point, at least one bank still
  // carries a valid signature and a whole image.
  if (ret == GXN_SUCCESS) ret = gxn_retry_write_flash_byte_qoxa(hw, 2 * oldOffset + kSignatureByte, 0);
  return ret;
}

}  // namespace

int32_t gxn_update_nvm_checksum_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Runs before the lock is taken, since this family's read and write slots lock for themselves.
  int32_t ret = gxn_update_nvm_checksum_generic(hw);
  if (ret != GXN_SUCCESS) {
    GXN_QOXA_LOG("%s: NVM update error: %d\n", __func__, static_cast<int>(ret));
    return ret;
  }
  if (hw->nvm.type != gxn_nvm_flash_sw) return GXN_SUCCESS;
  acquireNvm(hw);
  const bool fromFirst = bankOrFirst(hw, __func__) == 0;
  const UINT32 newOffset = fromFirst ? hw->nvm.flash_bank_size : 0;
  const UINT32 oldOffset = fromFirst ? 0 : hw->nvm.flash_bank_size;
  // The erase hits the bank not in use, so a failure here or during the copy leaves the old image
  // in place. The shadow is kept too, and the commit can be tried again.
  ret = gxn_erase_flash_bank_qoxa(hw, fromFirst ? 1 : 0);
  if (ret == GXN_SUCCESS) ret = commitBanks(hw, newOffset, oldOffset);
  if (ret != GXN_SUCCESS) {
    releaseNvm(hw);
    GXN_QOXA_LOG("%s: NVM update error: %d\n", __func__, static_cast<int>(ret));
    return ret;
  }
  // The staged words are in flash by now, and clearing them under the lock keeps a concurrent
  // write from being lost between commit and clear.
  clearShadow(hw);
  releaseNvm(hw);
  if (hw->nvm.ops.reload != nullptr) hw->nvm.ops.reload(hw);
  gxn_msec_delay(10);
  return GXN_SUCCESS;
}

int32_t gxn_validate_nvm_checksum_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  const bool qoxf = hw->mac.type == gxn_qoxf;
  const UINT16 word = qoxf ? 0x03 : 0x19;
  const UINT16 mask = qoxf ? 0x01 : 0x40;
  UINT16 data = 0;
  int32_t ret = hw->nvm.ops.read(hw, word, 1, &data);
  if (ret != GXN_SUCCESS) return ret;
  // A clear marker bit is set and committed before the checksum is verified, so this check can
  // erase and rewrite a flash bank. With the bit already set nothing is written.
  if ((data & mask) == 0) {
    data |= mask;
    ret = hw->nvm.ops.write(hw, word, 1, &data);
    if (ret != GXN_SUCCESS) return ret;
    ret = hw->nvm.ops.update(hw);
    if (ret != GXN_SUCCESS) return ret;
  }
  return gxn_validate_nvm_checksum_generic(hw);
}

int32_t gxn_valid_led_default_qoxa(gxn_hw* hw, UINT16* data) {
  gxn_trace_entry(__func__);
  const int32_t ret = hw->nvm.ops.read(hw, 0x04, 1, data);
  // A failed read is treated like a blank word, so the caller gets a usable value and success in
  // every case.
  if (ret != GXN_SUCCESS || *data == 0x0000 || *data == 0xFFFF) *data = kLedDefault;
  return GXN_SUCCESS;
}

// ---- Configuration done after a reset

int32_t gxn_get_cfg_done_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Relies on the order of the gxn_mac_type values: types from gxn_qoxc on wait for LAN init,
  // earlier ones for auto read done.
  const bool laterHubs = hw->mac.type >= gxn_qoxc;
  gxn_get_cfg_done_generic(hw);
  if (laterHubs)
    gxn_lan_init_done_qoxa(hw);
  else if (gxn_get_auto_rd_done_generic(hw) != GXN_SUCCESS)
    GXN_QOXA_LOG("%s: Auto Read Done did not complete\n", __func__);
  const UINT32 status = gxn_read_reg(hw, GXN_STATUS);
  if (status & kStatusPhyResetAsserted)
    gxn_write_reg(hw, GXN_STATUS, status & ~kStatusPhyResetAsserted);
  else
    GXN_QOXA_LOG("%s: PHY Reset Asserted not set - needs delay\n", __func__);
  if (laterHubs) {
    UINT32 bank = 0;
    // Used as a presence test, and the bank number is not needed. This is the one failure the
    // function returns; the waits above are merely logged.
    if (gxn_valid_nvm_bank_detect_qoxa(hw, &bank) != GXN_SUCCESS) {
      GXN_QOXA_LOG("%s: EEPROM not present\n", __func__);
      return GXN_ERR_CONFIG;
    }
  } else if ((gxn_read_reg(hw, GXN_EECD) & kEecdPresent) == 0 && hw->phy.type == gxn_phy_qyga_3) {
    // Needed when no EEPROM is reported, for this PHY type alone.
    gxn_phy_init_script_qyga3(hw);
  }
  return GXN_SUCCESS;
}

void gxn_lan_init_done_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT32 status = 0;
  UINT32 i = 0;
  // 1500 polls of 100 microseconds make a limit of about 150 ms.
  for (; i < 1500; ++i) {
    status = gxn_read_reg(hw, GXN_STATUS);
    if (status & kStatusLanInitDone) break;
    gxn_usec_delay(100);
  }
  if (i == 1500) GXN_QOXA_LOG("%s: LAN_INIT_DONE not set, increase timeout\n", __func__);
  // Clearing the flag lets the next wait see a new completion instead of this one. It is written
  // after a timeout as well.
  gxn_write_reg(hw, GXN_STATUS, status & ~kStatusLanInitDone);
}
