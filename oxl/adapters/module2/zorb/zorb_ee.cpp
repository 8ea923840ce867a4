/*
 * Reads and writes the EEPROM by toggling its serial lines through one control register, and keeps
 * a copy of its words in hw->eeprom. Commands are built from setup, shifting bits out and standby,
 * with a shadow of the register passed along in eecd. The getters go through the cached copy and
 * load it from the part when word 10 lacks its signature. That word therefore doubles as the
 * cache's valid flag, and clearing it is how a write or a bad checksum forces a reload.
 */
#include "oxl/adapters/module2/zorb/zorb_ee.h"

#include "oxl/adapters/module2/zorb/zorb_osdep.h"

namespace {

// The wait after each line change. Reading one word takes 67 changes, about 3.4 ms, so loading all
// 64 words spends some 214 ms in delays alone.
constexpr UINT32 kLineDelayUs = 50;
constexpr UINT16 kAddressBits = 6;
constexpr UINT16 kDataBits = 16;
constexpr UINT16 kReadOpcode = 0b110;  // start bit and opcode
constexpr UINT16 kWriteOpcode = 0b101;
constexpr UINT16 kOpcodeBits = 3;
// Together with the four tail bits this makes nine bits, the same length as a three-bit opcode and
// a six-bit address.
constexpr UINT16 kWriteEnable = 0b10011;  // start bit, opcode 00, address 11...
constexpr UINT16 kWriteDisable = 0b10000;
constexpr UINT16 kExtendedBits = 5;
constexpr UINT16 kExtendedTailBits = 4;
constexpr UINT32 kReadyPolls = 200;

void put(zorb_hw* hw, UINT32 eecd) {
  zorb_write_reg(hw, ZORB_EECD, eecd);
  zorb_usec_delay(kLineDelayUs);
}

// A write cycle's end shows as DO high.
bool waitForReady(zorb_hw* hw) {
  // Gives the part about 10 ms in all: 200 polls with 50 µs after each.
  for (UINT32 poll = 0; poll < kReadyPolls; ++poll) {
    if ((zorb_read_reg(hw, ZORB_EECD) & ZORB_EECD_DO) != 0) return true;
    zorb_usec_delay(kLineDelayUs);
  }
  return false;
}

// Words 0-62 as the part holds them.
UINT16 sumOfDataWords(zorb_hw* hw) {
  UINT16 sum = 0;
  for (UINT16 word = 0; word < ZORB_EE_CHECKSUM; ++word) sum = static_cast<UINT16>(sum + zorb_read_eeprom(hw, word));
  return sum;
}

// A cleared word 10 masks to 0, not 0x4000, so it can never pass for a signed image.
bool cacheSigned(const zorb_hw* hw) {
  return (hw->eeprom[ZORB_EE_INIT_CTRL_1] & ZORB_EE_SIGNATURE_MASK) == ZORB_EE_SIGNATURE;
}

// A cached word, 0 when the image is not valid.
UINT16 cached(zorb_hw* hw, UINT32 word) { return zorb_check_and_get_eeprom_data(hw) ? hw->eeprom[word] : 0; }

}  // namespace

// Clock and data go low before the select line rises, so the part sees no stray clock edge as it
// is selected.
void zorb_setup_eeprom(zorb_hw* hw, UINT32* eecd) {
  *eecd = zorb_read_reg(hw, ZORB_EECD) & ~(ZORB_EECD_SK | ZORB_EECD_DI);
  put(hw, *eecd);
  *eecd |= ZORB_EECD_CS;
  put(hw, *eecd);
}

// Dropping the select line ends the current command; the clock pulse follows, and the part is left
// selected with the clock low, ready for the next command's start bit.
void zorb_standby_eeprom(zorb_hw* hw, UINT32* eecd) {
  *eecd &= ~(ZORB_EECD_CS | ZORB_EECD_SK);
  put(hw, *eecd);
  *eecd |= ZORB_EECD_SK;
  put(hw, *eecd);
  *eecd |= ZORB_EECD_CS;
  put(hw, *eecd);
  *eecd &= ~ZORB_EECD_SK;
  put(hw, *eecd);
}

void zorb_raise_clock(zorb_hw* hw, UINT32* eecd) {
  *eecd |= ZORB_EECD_SK;
  put(hw, *eecd);
}

void zorb_lower_clock(zorb_hw* hw, UINT32* eecd) {
  *eecd &= ~ZORB_EECD_SK;
  put(hw, *eecd);
}

// The shadow is taken anew from the register, which keeps the select line as it stands. Data is
// set and given its delay before the clock rises, since the part samples it on that edge. For
// 0b110 and a count of 3 the line carries 1, 1, 0; a count of 0 sends nothing.
void zorb_shift_out_bits(zorb_hw* hw, UINT32* eecd, UINT16 data, UINT16 count) {
  *eecd = zorb_read_reg(hw, ZORB_EECD) & ~(ZORB_EECD_DO | ZORB_EECD_DI);
  for (UINT16 bit = count; bit-- > 0;) {
    *eecd = (data >> bit & 1) != 0 ? *eecd | ZORB_EECD_DI : *eecd & ~ZORB_EECD_DI;
    put(hw, *eecd);
    zorb_raise_clock(hw, eecd);
    zorb_lower_clock(hw, eecd);
  }
  *eecd &= ~ZORB_EECD_DI;
  put(hw, *eecd);
}

UINT16 zorb_read_eeprom(zorb_hw* hw, UINT16 word) {
  zorb_entering(__func__);
  UINT32 eecd = 0;
  zorb_setup_eeprom(hw, &eecd);
  zorb_shift_out_bits(hw, &eecd, kReadOpcode, kOpcodeBits);
  // Only the low six bits go out, so word 64 would read word 0.
  zorb_shift_out_bits(hw, &eecd, word, kAddressBits);
  UINT16 data = 0;
  for (UINT16 bit = 0; bit < kDataBits; ++bit) {
    zorb_raise_clock(hw, &eecd);
    // The part puts out its next bit on the rising clock, so DO is sampled while the clock is
    // high; bits arrive most significant first.
    const UINT32 lines = zorb_read_reg(hw, ZORB_EECD);
    data = static_cast<UINT16>(data << 1 | ((lines & ZORB_EECD_DO) != 0 ? 1 : 0));
    eecd &= ~ZORB_EECD_DI;
    zorb_lower_clock(hw, &eecd);
  }
  zorb_standby_eeprom(hw, &eecd);
  return data;
}

BOOLEAN zorb_write_eeprom(zorb_hw* hw, UINT16 word, UINT16 value) {
  zorb_entering(__func__);
  UINT32 eecd = 0;
  zorb_setup_eeprom(hw, &eecd);
  // The part refuses writes until this command, and the matching disable at the end locks it again
  // even when the write timed out.
  zorb_shift_out_bits(hw, &eecd, kWriteEnable, kExtendedBits);
  zorb_shift_out_bits(hw, &eecd, 0, kExtendedTailBits);
  zorb_standby_eeprom(hw, &eecd);
  zorb_shift_out_bits(hw, &eecd, kWriteOpcode, kOpcodeBits);
  zorb_shift_out_bits(hw, &eecd, word, kAddressBits);
  zorb_shift_out_bits(hw, &eecd, value, kDataBits);
  // Deselecting after the last data bit starts the part's own programming cycle; selecting it
  // again lets DO show when that has finished.
  zorb_standby_eeprom(hw, &eecd);
  const bool ready = waitForReady(hw);
  if (!ready) ZORB_LOG("%s: zorb_ee: EEPROM did not report ready after writing word %u\n", __func__, word);
  zorb_standby_eeprom(hw, &eecd);
  zorb_shift_out_bits(hw, &eecd, kWriteDisable, kExtendedBits);
  zorb_shift_out_bits(hw, &eecd, 0, kExtendedTailBits);
  eecd &= ~(ZORB_EECD_CS | ZORB_EECD_DI);
  put(hw, eecd);
  zorb_raise_clock(hw, &eecd);
  zorb_lower_clock(hw, &eecd);
  // Whatever the part made of it, the cache no longer answers for the word.
  hw->eeprom[ZORB_EE_INIT_CTRL_1] = 0;
  return ready ? TRUE : FALSE;
}

BOOLEAN zorb_validate_eeprom_checksum(zorb_hw* hw) {
  zorb_entering(__func__);
  const UINT16 sum = static_cast<UINT16>(sumOfDataWords(hw) + zorb_read_eeprom(hw, ZORB_EE_CHECKSUM));
  return sum == ZORB_EE_CHECKSUM_SUM ? TRUE : FALSE;
}

BOOLEAN zorb_update_eeprom_checksum(zorb_hw* hw) {
  zorb_entering(__func__);
  // The subtraction wraps at 16 bits as the sum does: data words adding up to 0xC000 give 0xFABA,
  // and 0xC000 + 0xFABA is 0xBABA again.
  const UINT16 checksum = static_cast<UINT16>(ZORB_EE_CHECKSUM_SUM - sumOfDataWords(hw));
  return zorb_write_eeprom(hw, ZORB_EE_CHECKSUM, checksum);
}

BOOLEAN zorb_get_eeprom_data(zorb_hw* hw) {
  zorb_entering(__func__);
  ZORB_LOG("%s: zorb_ee: Reading eeprom data\n", __func__);
  UINT16 sum = 0;
  for (UINT16 word = 0; word < ZORB_EEPROM_WORDS; ++word) {
    hw->eeprom[word] = zorb_read_eeprom(hw, word);
    sum = static_cast<UINT16>(sum + hw->eeprom[word]);
  }
  if (sum != ZORB_EE_CHECKSUM_SUM) {
    ZORB_LOG("%s: zorb_ee: Checksum invalid.\n", __func__);
    // The words just read stay in the cache, so the signature must go or the next check would
    // accept them.
    hw->eeprom[ZORB_EE_INIT_CTRL_1] = 0;
    return FALSE;
  }
  if (!cacheSigned(hw)) {
    ZORB_LOG("%s: zorb_ee: Signature invalid.\n", __func__);
    return FALSE;
  }
  return TRUE;
}

BOOLEAN zorb_check_and_get_eeprom_data(zorb_hw* hw) {
  if (cacheSigned(hw)) return TRUE;
  // A part whose image is invalid never sets the signature, so every cached access then repeats
  // the slow full load.
  return zorb_get_eeprom_data(hw);
}

BOOLEAN zorb_get_ee_mac_addr(zorb_hw* hw, UINT8* buffer) {
  zorb_entering(__func__);
  if (!zorb_check_and_get_eeprom_data(hw)) return FALSE;
  for (UINT32 i = 0; i < 6; ++i) {
    // Each word holds two address bytes, the low one first: 0x1100 in word 0 gives 0x00 and then
    // 0x11.
    buffer[i] = static_cast<UINT8>(hw->eeprom[i / 2] >> (8 * (i % 2)));
    ZORB_LOG("%s: mac(%d) = %.2X\n", __func__, static_cast<int>(i), buffer[i]);
  }
  return TRUE;
}

UINT16 zorb_get_eeprom_word(zorb_hw* hw, UINT16 index) {
  // The bound is tested first, so an index past the image gives 0 without touching the part.
  return index < ZORB_EEPROM_WORDS ? cached(hw, index) : 0;
}

UINT16 zorb_get_ee_compatibility(zorb_hw* hw) { return cached(hw, ZORB_EE_COMPATIBILITY); }

UINT32 zorb_get_ee_pba_number(zorb_hw* hw) {
  if (!zorb_check_and_get_eeprom_data(hw)) return 0;
  // Word 9 is the upper half: 0xA123 there and 0x4567 in word 8 give 0xA1234567.
  return static_cast<UINT32>(hw->eeprom[ZORB_EE_PBA_HIGH]) << 16 | hw->eeprom[ZORB_EE_PBA_LOW];
}

// A valid image has a nonzero signature in this word, so 0 here can only mean an invalid image;
// from the other getters 0 may also be a stored value.
UINT16 zorb_get_ee_init_ctrl_reg_1(zorb_hw* hw) { return cached(hw, ZORB_EE_INIT_CTRL_1); }
UINT16 zorb_get_ee_init_ctrl_reg_2(zorb_hw* hw) { return cached(hw, ZORB_EE_INIT_CTRL_2); }
UINT16 zorb_get_ee_subsystem_id(zorb_hw* hw) { return cached(hw, ZORB_EE_SUBSYSTEM_ID); }
UINT16 zorb_get_ee_subvendor_id(zorb_hw* hw) { return cached(hw, ZORB_EE_SUBVENDOR_ID); }
UINT16 zorb_get_ee_device_id(zorb_hw* hw) { return cached(hw, ZORB_EE_DEVICE_ID); }
UINT16 zorb_get_ee_vendor_id(zorb_hw* hw) { return cached(hw, ZORB_EE_VENDOR_ID); }
UINT16 zorb_get_ee_swdpins_reg(zorb_hw* hw) { return cached(hw, ZORB_EE_SWDPINS); }
UINT8 zorb_get_ee_d3_power(zorb_hw* hw) { return static_cast<UINT8>(cached(hw, ZORB_EE_POWER)); }
// One word holds both powers: 0x1E05 gives 0x1E here and 0x05 for D3.
UINT8 zorb_get_ee_d0_power(zorb_hw* hw) { return static_cast<UINT8>(cached(hw, ZORB_EE_POWER) >> 8); }
