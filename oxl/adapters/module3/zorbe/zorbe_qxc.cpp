// The third generation's NVM: flash-backed words behind EERD/EEWR taken
// under the NVM resource, its checksum rule, the flash update that commits
// the words, and its protected blocks. The fourth generation shares them.
#include "oxl/adapters/module3/zorbe/zorbe_api.h"
#include "oxl/adapters/module3/zorbe/zorbe_common.h"
#include "oxl/adapters/module3/zorbe/zorbe_generations.h"
#include "oxl/adapters/module3/zorbe/zorbe_osdep.h"
#include "oxl/adapters/module3/zorbe/zorbe_phy.h"

namespace {

// Bounds the wait at about 20000 x 5 us = 100 ms on real silicon, not counting the time of the
// register reads themselves.
constexpr UINT32 kFlashUpdatePolls = 20000;
constexpr UINT32 kFlashUpdatePollUs = 5;
constexpr UINT32 kFlashUpdatePollFpgaUs = 150000;
// Inclusive bound: the fixed part of the sum is words 0 to 0x3E, 63 words in all.
constexpr UINT16 kChecksumLastWord = 0x3E;
// Pointer words the sum follows: 3 and 6 to 14 (4 and 5 point at PHY firmware).
constexpr UINT16 kPointerWords[] = {3, 6, 7, 8, 9, 10, 11, 12, 13, 14};

// Applied to block pointers and block lengths alike. 0 and 0xFFFF, which is what erased flash
// reads as, mean there is no block; the checksum then skips it and does not fail.
constexpr bool validPointer(UINT16 word) { return word != 0 && word != 0xFFFF; }

// Runs one operation while holding the NVM resource and passes its status on. The operation has to
// use the generic accessors: the _qxc ones come through here again and would request the resource
// a second time while it is held.
template <typename Operation>
int32_t underNvmResource(zorbe_hw* hw, Operation operation) {
  // Without the grant the operation is not run at all, so ZORBE_ERR_SWFW_SYNC means that no word
  // was touched.
  if (zorbe_acquire_swfw_semaphore(hw, ZORBE_GSSR_NVM) != ZORBE_SUCCESS) return ZORBE_ERR_SWFW_SYNC;
  int32_t status = operation();
  // The release does not depend on the operation's status, so a failed read or write still gives
  // the resource back.
  zorbe_release_swfw_semaphore(hw, ZORBE_GSSR_NVM);
  return status;
}

using ChecksumWriter = int32_t (*)(zorbe_hw*, UINT16, UINT16);

// The checksum update of both generations, with the writer of each.
int32_t updateChecksum(zorbe_hw* hw, ChecksumWriter write, const char* caller) {
  zorbe_read_first_nvm_word(hw, caller);  // only logged here
  // Summing, writing and committing share one hold, so no other user of the resource can change a
  // word between the sum and the commit.
  return underNvmResource(hw, [&] {
    UINT16 checksum = 0;
    // Never write a checksum of words that could not all be read.
    if (zorbe_calc_checksum_qxc(hw, &checksum) != ZORBE_SUCCESS) return ZORBE_ERR_NVM;
    int32_t status = write(hw, ZORBE_NVM_CHECKSUM_WORD, checksum);
    // The flash commit is started only once the checksum word was accepted; a failed write returns
    // its own status and leaves the flash update alone.
    if (status == ZORBE_SUCCESS) status = zorbe_update_flash_qxc(hw);
    return status;
  });
}

}  // namespace

int32_t zorbe_init_eeprom_params_qxc(zorbe_hw* hw) {
  ZORBE_ENTER();
  zorbe_eeprom_info& eeprom = hw->eeprom;
  // The type doubles as the mark that the parameters were read. Later calls return here without
  // reading the register or overwriting the fields.
  if (eeprom.type != zorbe_eeprom_uninitialized) return ZORBE_SUCCESS;
  eeprom.semaphore_delay = 10;
  eeprom.type = zorbe_flash;
  // The word count comes from the EEC register. The checksum uses it as the upper bound for block
  // pointers, so this has to run before any checksum work.
  eeprom.word_size = static_cast<UINT16>(ZorbeEec{zorbe_read_reg(hw, ZORBE_EEC)}.words());
  zorbe_dbg("%s: Eeprom params: type = %d, size = %d\n", __func__, eeprom.type, eeprom.word_size);
  return ZORBE_SUCCESS;
}

// Takes and releases the resource for a single word. For a run of words the buffer form below
// needs just one grant.
int32_t zorbe_read_eerd_qxc(zorbe_hw* hw, UINT16 offset, UINT16* data) {
  return underNvmResource(hw, [&] { return zorbe_read_eerd_generic(hw, offset, data); });
}

int32_t zorbe_read_eerd_buffer_qxc(zorbe_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  return underNvmResource(hw, [&] { return zorbe_read_eerd_buffer_generic(hw, offset, words, data); });
}

// Writes the word but starts no flash update. Committing is a separate step,
// zorbe_update_flash_qxc, which the checksum update performs after its own write.
int32_t zorbe_write_eewr_qxc(zorbe_hw* hw, UINT16 offset, UINT16 data) {
  return underNvmResource(hw, [&] { return zorbe_write_eewr_generic(hw, offset, data); });
}

int32_t zorbe_write_eewr_buffer_qxc(zorbe_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  return underNvmResource(hw, [&] { return zorbe_write_eewr_buffer_generic(hw, offset, words, data); });
}

// Called with the NVM resource held: reads go straight through EERD.
int32_t zorbe_calc_checksum_qxc(zorbe_hw* hw, UINT16* checksum) {
  ZORBE_ENTER();
  // The sum wraps at 16 bits: 0xFFF0 + 0x0020 gives 0x0010. The result is whatever must be added
  // to reach ZORBE_NVM_SUM, also modulo 0x10000.
  UINT16 sum = 0;
  int32_t status = ZORBE_SUCCESS;
  // Records the failure in the status but cannot leave the loops itself, so each call is followed
  // by a break.
  auto failed = [&] {
    zorbe_dbg("%s: EEPROM read failed\n", __func__);
    status = ZORBE_ERR_NVM;
  };
  for (UINT16 i = 0; i <= kChecksumLastWord; ++i) {
    UINT16 word = 0;
    if (zorbe_read_eerd_generic(hw, i, &word) != ZORBE_SUCCESS) {
      failed();
      break;
    }
    sum = static_cast<UINT16>(sum + word);
  }
  UINT32 size = hw->eeprom.word_size;
  for (UINT16 i : kPointerWords) {
    // A failed read inside a block breaks only the inner loop; this test then ends the walk over
    // the pointers. It also skips the walk when the fixed words could not be read.
    if (status != ZORBE_SUCCESS) break;
    UINT16 pointer = 0;
    UINT16 length = 0;
    if (zorbe_read_eerd_generic(hw, i, &pointer) != ZORBE_SUCCESS) {
      failed();
      break;
    }
    // A pointer at or past the end of the NVM is treated like an unused one: the block adds
    // nothing and the status stays good.
    if (!validPointer(pointer) || pointer >= size) continue;
    if (zorbe_read_eerd_generic(hw, pointer, &length) != ZORBE_SUCCESS) {
      failed();
      break;
    }
    // The end is computed in 32 bits, so pointer 0x7000 with length 0x9100 gives 0x10100 and is
    // rejected; in 16 bits it would wrap to 0x0100 and pass.
    if (!validPointer(length) || static_cast<UINT32>(pointer) + length >= size) continue;
    // The first word of a block is its length and is not summed. Pointer 0x0100 with length 3 adds
    // words 0x0101 to 0x0103.
    for (UINT32 j = pointer + 1u; j <= static_cast<UINT32>(pointer) + length; ++j) {
      UINT16 word = 0;
      if (zorbe_read_eerd_generic(hw, static_cast<UINT16>(j), &word) != ZORBE_SUCCESS) {
        failed();
        break;
      }
      sum = static_cast<UINT16>(sum + word);
    }
  }
  *checksum = static_cast<UINT16>(ZORBE_NVM_SUM - sum);
  // The checksum is stored even after a failed read, when it covers only the words read so far. It
  // is meaningful only with ZORBE_SUCCESS.
  return status;
}

// Returns the value without a status and, like the routine it calls, takes no resource. Code that
// must know whether every word was read calls zorbe_calc_checksum_qxc, as validate and update do.
UINT16 zorbe_calc_eeprom_checksum_qxc(zorbe_hw* hw) {
  UINT16 checksum = 0;
  zorbe_calc_checksum_qxc(hw, &checksum);
  return checksum;
}

int32_t zorbe_validate_eeprom_checksum_qxc(zorbe_hw* hw, UINT16* checksum_val) {
  ZORBE_ENTER();
  // A first read outside the hold: if even that word cannot be read, the long walk over the NVM is
  // not started.
  if (int32_t status = zorbe_read_first_nvm_word(hw, __func__); status != ZORBE_SUCCESS) return status;
  return underNvmResource(hw, [&] {
    UINT16 checksum = 0;
    // A sum cut short by a failed read says nothing about the stored word.
    if (zorbe_calc_checksum_qxc(hw, &checksum) != ZORBE_SUCCESS) return ZORBE_ERR_NVM;
    UINT16 stored = 0;
    int32_t result = zorbe_read_eerd_generic(hw, ZORBE_NVM_CHECKSUM_WORD, &stored);
    if (result != ZORBE_SUCCESS) return result;
    if (stored != checksum) {
      zorbe_dbg("%s: Invalid EEPROM checksum", __func__);
      result = ZORBE_ERR_NVM_CHECKSUM;
    }
    // The caller gets the computed sum, not the stored word, on a match and on a mismatch. A null
    // pointer is allowed, and after a failed read nothing is stored.
    if (checksum_val != nullptr) *checksum_val = checksum;
    return result;
  });
}

int32_t zorbe_update_eeprom_checksum_qxc(zorbe_hw* hw) {
  ZORBE_ENTER();
  // The writer is the generic one because updateChecksum already holds the resource;
  // zorbe_write_eewr_qxc would ask for it again.
  return updateChecksum(hw, zorbe_write_eewr_generic, __func__);
}

int32_t zorbe_update_eeprom_checksum_qxd(zorbe_hw* hw) {
  ZORBE_ENTER();
  // Differs from the third generation only in the writer, which goes through FLSW. It too is the
  // form that leaves the resource to its caller.
  return updateChecksum(hw, zorbe_write_eeprom_flsw_generic, __func__);
}

int32_t zorbe_poll_flash_update_done_qxc(zorbe_hw* hw) {
  ZORBE_ENTER();
  UINT32 delay = hw->mac.is_fpga ? kFlashUpdatePollFpgaUs : kFlashUpdatePollUs;
  for (UINT32 i = 0; i < kFlashUpdatePolls; ++i) {
    // The bit is tested before the first delay, so an update that is already finished costs one
    // register read.
    if (zorbe_read_reg(hw, ZORBE_EEC) & ZorbeEec::FLUDONE) return ZORBE_SUCCESS;
    zorbe_usec_delay(delay);
  }
  zorbe_dbg("%s: Flash update status polling timed out", __func__);
  return ZORBE_ERR_NVM;
}

int32_t zorbe_update_flash_qxc(zorbe_hw* hw) {
  ZORBE_ENTER();
  // An earlier update must be finished before a new one is requested. If it does not finish in
  // time, FLUP is not set and the time-out is returned.
  int32_t status = zorbe_poll_flash_update_done_qxc(hw);
  if (status != ZORBE_SUCCESS) {
    zorbe_dbg("%s: Flash update time out\n", __func__);
    return status;
  }
  // The name is spelled out in the messages because __func__ inside a lambda names the lambda's
  // call operator.
  auto waitForCommit = [hw] {
    int32_t done = zorbe_poll_flash_update_done_qxc(hw);
    if (done == ZORBE_SUCCESS)
      zorbe_dbg("%s: Flash update complete\n", "zorbe_update_flash_qxc");
    else
      zorbe_dbg("%s: Flash update time out\n", "zorbe_update_flash_qxc");
    return done;
  };
  // Read, then write back with FLUP added, so the other bits of EEC keep their values.
  zorbe_write_reg(hw, ZORBE_EEC, zorbe_read_reg(hw, ZORBE_EEC) | ZorbeEec::FLUP);
  status = waitForCommit();
  // First qxc silicon commits the second sector as well.
  if (hw->mac.type == zorbe_mac_qxc && hw->revision_id == 0) {
    if (zorbe_read_reg(hw, ZORBE_EEC) & ZorbeEec::SEC1VAL)
      zorbe_write_reg(hw, ZORBE_EEC, zorbe_read_reg(hw, ZORBE_EEC) | ZorbeEec::FLUP);
    status = waitForCommit();
  }
  return status;
}

// clang-format off
const zorbe_eeprom_protected_block zorbe_qxc_protected_blocks[ZORBE_QXC_PROTECTED_BLOCKS] = {
    {0x0007, zorbe_type_wol_config, TRUE, 1, 1, 0x0100, nullptr},
    {0x0008, zorbe_type_wol_config, TRUE, 1, 1, 0x0100, nullptr},
    {0x0009, zorbe_type_mac_address, TRUE, 1, 3, 0xFFFF, nullptr},
    {0x000A, zorbe_type_mac_address, TRUE, 1, 3, 0xFFFF, nullptr},
    {0x0009, zorbe_type_lan_core_module, TRUE, 0, 0, 0xFFFF, nullptr},
    {0x000A, zorbe_type_lan_core_module, TRUE, 0, 0, 0xFFFF, nullptr},
    {0x0017, zorbe_type_iscsi_boot_cfg, TRUE, 0, 0, 0xFFFF, nullptr},
    {0x0028, zorbe_type_alt_san_mac, TRUE, 0, 6, 0xFFFF, nullptr},
    {0x0027, zorbe_type_san_mac, TRUE, 0, 8, 0xFFFF, nullptr},
    {0x0030, zorbe_type_preboot_data, FALSE, 0, 7, 0xFFFF, nullptr},
    {0x0037, zorbe_type_alt_mac_addr, TRUE, 0, 6, 0xFFFF, nullptr},
    {0x0038, zorbe_type_general_config, FALSE, 0, 1, 0x0003, nullptr},
    {0x0006, zorbe_type_flash_config, TRUE, 7, 1, 0x2000, nullptr},
    {0x0000, zorbe_type_flash_config, FALSE, 0, 1, 0x0700, nullptr},
    {0x0004, zorbe_type_pointer, FALSE, 0, 1, 0xFFFF, nullptr},
    {0x000F, zorbe_type_pointer, FALSE, 0, 1, 0xFFFF, nullptr},
    {0x0005, zorbe_type_pointer, FALSE, 0, 1, 0xFFFF, nullptr},
    {0x0006, zorbe_type_general_config, TRUE, 17, 3, 0xFFFF, nullptr},
};
// clang-format on

int32_t zorbe_get_protected_blocks_qxc(zorbe_hw* hw, zorbe_eeprom_protected_block* blocks, UINT16* blocks_size,
                                       UINT32 block_type_mask, UINT16* image, UINT32 image_size) {
  ZORBE_ENTER();
  // The generation contributes only its table and its length; the caller's arguments go to the
  // shared routine unchanged.
  return zorbe_get_protected_blocks_from_table(hw, zorbe_qxc_protected_blocks, ZORBE_QXC_PROTECTED_BLOCKS, blocks,
                                               blocks_size, block_type_mask, image, image_size);
}

// ---- Media, link, LEDs, start and reset of the third generation (and the fourth)

namespace {

// Blink start sets these bits and blink stop clears the same set, so both must use this one
// constant.
constexpr UINT32 kMaccForceLink = 0x1 | 0x10000 | 0x20000 | 0x40000;
constexpr UINT32 kLedModeMask = 0xF;
constexpr UINT32 kLedLinkActivity = 0x4;
constexpr UINT32 kLedBlinkBit = 0x80;
// The mask of both reset bits. The reset below requests only bit 26 but hands this mask over with
// it.
constexpr UINT32 kCtrlResets = (1u << 26) | (1u << 3);
constexpr UINT32 kCtrlDeviceReset = 1u << 26;
// Read in units of 1024, as the DMA coalescing code does with a shift of 10, this is 0x180 = 384.
constexpr UINT32 kRxPbSizeQxc = 0x60000;
constexpr UINT32 kFwsmThermalSensor = 0x1;

// Each LED owns one byte of LEDCTL, so index 2 starts at bit 16. The index must be 0 to 3, since
// shifting a 32-bit value by 32 is undefined.
UINT32 ledShift(UINT32 index) { return 8 * index; }

}  // namespace

zorbe_media_type zorbe_get_media_type_qxc(zorbe_hw*) {
  ZORBE_ENTER();
  return zorbe_media_type_copper;
}

UINT32 zorbe_get_supported_physical_layer_qxc(zorbe_hw* hw) {
  ZORBE_ENTER();
  // Starts at 0 so that a PHY read that stores nothing yields an empty layer mask and not stray
  // bits.
  UINT16 ability = 0;
  zorbe_read_phy_reg(hw, ZORBE_MDIO_PHY_EXT_ABILITY, ZORBE_MDIO_PMA_PMD_DEV_TYPE, &ability);
  UINT32 layer = 0;
  if (ability & ZORBE_MDIO_PHY_10GBASET_ABILITY) layer |= 0x1;
  if (ability & ZORBE_MDIO_PHY_1000BASET_ABILITY) layer |= 0x2;
  if (ability & ZORBE_MDIO_PHY_100BASETX_ABILITY) layer |= 0x4;
  return layer;
}

int32_t zorbe_get_link_capabilities_qxc(zorbe_hw* hw, zorbe_link_speed* speed, BOOLEAN* autoneg) {
  ZORBE_ENTER();
  // On an FPGA the answer is fixed, 1 Gb without autonegotiation, and the PHY is not asked.
  if (hw->mac.is_fpga) {
    *speed = ZORBE_LINK_SPEED_1GB_FULL;
    *autoneg = FALSE;
  } else {
    zorbe_get_copper_link_capabilities_generic(hw, speed, autoneg);
  }
  return ZORBE_SUCCESS;
}

int32_t zorbe_setup_mac_link_qxc(zorbe_hw* hw, zorbe_link_speed speed, BOOLEAN autoneg_wait_to_complete) {
  ZORBE_ENTER();
  return zorbe_setup_phy_link_speed(hw, speed, autoneg_wait_to_complete);
}

int32_t zorbe_blink_led_start_qxc(zorbe_hw* hw, UINT32 index) {
  ZORBE_ENTER();
  zorbe_link_speed speed = 0;
  // Preset to down: if the check stores nothing, the link is forced and the LED can still blink.
  BOOLEAN link_up = FALSE;
  zorbe_check_link(hw, &speed, &link_up, FALSE);
  // Blinking needs a link: force one while there is none.
  if (!link_up) zorbe_write_reg(hw, ZORBE_MACC, zorbe_read_reg(hw, ZORBE_MACC) | kMaccForceLink);
  UINT32 led = zorbe_read_reg(hw, ZORBE_LEDCTL);
  // Only this LED's mode bits are replaced. For index 2 this clears 0x000F0000 and the next line
  // sets 0x00800000; the other LEDs' bytes stay as read.
  led &= ~(kLedModeMask << ledShift(index));
  led |= kLedBlinkBit << ledShift(index);
  zorbe_write_reg(hw, ZORBE_LEDCTL, led);
  zorbe_write_flush(hw);
  return ZORBE_SUCCESS;
}

int32_t zorbe_blink_led_stop_qxc(zorbe_hw* hw, UINT32 index) {
  ZORBE_ENTER();
  UINT32 led = zorbe_read_reg(hw, ZORBE_LEDCTL);
  // Returns the LED to the link activity mode, not to whatever mode it had before blinking. For
  // index 2, 0x008F0000 is cleared and 0x00040000 set.
  led &= ~((kLedModeMask | kLedBlinkBit) << ledShift(index));
  led |= kLedLinkActivity << ledShift(index);
  zorbe_write_reg(hw, ZORBE_LEDCTL, led);
  zorbe_write_reg(hw, ZORBE_MACC, zorbe_read_reg(hw, ZORBE_MACC) & ~kMaccForceLink);
  zorbe_write_flush(hw);
  return ZORBE_SUCCESS;
}

int32_t zorbe_start_hw_qxc(zorbe_hw* hw) {
  ZORBE_ENTER();
  // The generic start comes first, and the second step is skipped if it fails.
  if (int32_t status = zorbe_start_hw_generic(hw); status != ZORBE_SUCCESS) return status;
  return zorbe_start_hw_gen2(hw);
}

int32_t zorbe_reset_hw_qxc(zorbe_hw* hw) {
  ZORBE_ENTER();
  // The adapter must be stopped before the reset; if stopping fails, no reset is issued.
  if (int32_t status = zorbe_stop_adapter(hw); status != ZORBE_SUCCESS) return status;
  zorbe_clear_tx_pending(hw);
  int32_t result = ZORBE_SUCCESS;
  // Runs once, or twice when the double reset flag is set. The flag is cleared before the second
  // pass, which therefore is the last.
  for (;;) {
    const bool done = zorbe_ctrl_reset(hw, kCtrlDeviceReset, kCtrlResets, __func__);
    if (hw->mac.is_fpga) zorbe_msec_delay(1000);
    // A failed pass stays recorded even if the second succeeds, and the setup after the loop still
    // runs before the error is returned.
    if (!done) result = ZORBE_ERR_RESET;
    zorbe_msec_delay(100);
    if ((hw->mac.flags & ZORBE_FLAGS_DOUBLE_RESET_REQUIRED) == 0) break;
    hw->mac.flags &= static_cast<UINT8>(~ZORBE_FLAGS_DOUBLE_RESET_REQUIRED);
  }
  zorbe_write_reg(hw, ZORBE_RXPBSIZE(0), kRxPbSizeQxc);
  zorbe_reload_addresses(hw);
  // Only ever switches the sensor on; a clear bit leaves the field as it was.
  if (zorbe_read_reg(hw, ZORBE_FWSM) & kFwsmThermalSensor) hw->mac.thermal_sensor_enabled = TRUE;
  return result;
}
