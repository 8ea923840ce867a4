// The second generation's NVM paths: the register path once the parameters
// say SPI, the bit-banged path before that and beyond the register path's
// reach; and its protected blocks.
#include "oxl/adapters/module3/zorbe/zorbe_api.h"
#include "oxl/adapters/module3/zorbe/zorbe_common.h"
#include "oxl/adapters/module3/zorbe/zorbe_device_ids.h"
#include "oxl/adapters/module3/zorbe/zorbe_generations.h"
#include "oxl/adapters/module3/zorbe/zorbe_osdep.h"
#include "oxl/adapters/module3/zorbe/zorbe_phy.h"

namespace {

// The EERD word address reaches 0x4000 words.
constexpr UINT32 kRegisterPathWords = 0x4000;

}  // namespace

// The type is tested before any parameter read, so the first read of a
// fresh record takes the SPI path, which reads them.
int32_t zorbe_read_eeprom_qxb(zorbe_hw* hw, UINT16 offset, UINT16* data) {
  ZORBE_ENTER();
  // Offset 0x3FFF is the last one the register path takes; 0x4000 goes to the bit-banged path even
  // when the type is SPI.
  if (hw->eeprom.type == zorbe_eeprom_spi && offset < kRegisterPathWords)
    return zorbe_read_eerd_generic(hw, offset, data);
  return zorbe_read_eeprom_bit_bang_generic(hw, offset, data);
}

int32_t zorbe_read_eeprom_buffer_qxb(zorbe_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  ZORBE_ENTER();
  // The sum is formed in 32 bits, so offset 0xFFFF with 2 words gives 0x10001 and not a wrapped 1.
  // A range is never split: offset 0x3FFE with 2 words ends at 0x4000 and uses the register path,
  // while 0x3FFF with 2 words goes to the bit-banged path as a whole.
  if (hw->eeprom.type == zorbe_eeprom_spi && static_cast<UINT32>(offset) + words <= kRegisterPathWords)
    return zorbe_read_eerd_buffer_generic(hw, offset, words, data);
  return zorbe_read_eeprom_buffer_bit_bang_generic(hw, offset, words, data);
}

// clang-format off
const zorbe_eeprom_protected_block zorbe_qxb_protected_blocks[ZORBE_QXB_PROTECTED_BLOCKS] = {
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
    {0x0006, zorbe_type_flash_config, TRUE, 7, 1, 0x2700, nullptr},
    {0x0006, zorbe_type_general_config, TRUE, 17, 3, 0xFFFF, nullptr},
};
// clang-format on

int32_t zorbe_get_protected_blocks_qxb(zorbe_hw* hw, zorbe_eeprom_protected_block* blocks, UINT16* blocks_size,
                                       UINT32 block_type_mask, UINT16* image, UINT32 image_size) {
  ZORBE_ENTER();
  return zorbe_get_protected_blocks_from_table(hw, zorbe_qxb_protected_blocks, ZORBE_QXB_PROTECTED_BLOCKS, blocks,
                                               blocks_size, block_type_mask, image, image_size);
}

// ---- Link, reset, start and module set-up of the second generation

namespace {

constexpr UINT32 kCtrlLinkReset = 1u << 3;
constexpr UINT32 kCtrlDeviceReset = 1u << 26;
// zorbe_reset_hw_qxb requests one of the two resets but hands over this combined mask along with
// it.
constexpr UINT32 kCtrlResets = kCtrlLinkReset | kCtrlDeviceReset;
constexpr UINT32 kCtrlExtNsDis = 1u << 16;
constexpr UINT32 kAutoc2LinkDisableMask = 0x70000000;
// Sets bits 28 and 30 of the three-bit mask above, so clearLinkDisable, which clears the whole
// mask, undoes it.
constexpr UINT32 kAutoc2LinkDisableOnD3 = 0x50000000;
// The serial PMA choice is the two bits from bit 16 up: an AUTOC2 of 0x00020000 shifts and masks
// to 2, the SFI value.
constexpr UINT32 kAutoc2Pma10GSerialShift = 16;
constexpr UINT32 kAutoc2Pma10GSfi = 2;
constexpr UINT32 kAutoc2UpperMask = 0xFFFF0000;
constexpr UINT32 kAnlp1StateMask = 0x000F0000;
constexpr UINT32 kLinksKxAnComplete = 1u << 31;
constexpr UINT32 kEsdpI2cRequest = 1u << 0;
constexpr UINT32 kEsdpI2cGrant = 1u << 1;
constexpr UINT32 kEsdpLaserDisable = 1u << 3;
constexpr UINT32 kEsdpRateSelect = 1u << 5;
constexpr UINT32 kEsdpRateSelectDir = 1u << 13;
// This word and kNvmControlWord are absolute NVM addresses. The constants ending in At are offsets
// to add to a pointer that was itself read from the NVM.
constexpr UINT16 kNvmFirmwarePointer = 0x0F;
constexpr UINT16 kNvmLesmPointerAt = 2;
constexpr UINT16 kNvmLesmStateAt = 1;
constexpr UINT16 kNvmLesmEnabled = 0x8000;
constexpr UINT16 kNvmPatchPointerAt = 4;
constexpr UINT16 kNvmPatchVersionAt = 7;
constexpr UINT16 kNvmPatchVersionNeeded = 5;
constexpr UINT16 kNvmControlWord = 1;
constexpr UINT16 kNvmLinkDisableOnD3 = 0x2;
constexpr UINT8 kSffRateSelect0 = 110;
constexpr UINT8 kSffRateSelect1 = 118;
constexpr UINT8 kSffRateSelectBit = 0x08;
constexpr UINT32 kQsfpGrantPolls = 200;
constexpr UINT32 kQsfpGrantPollMs = 5;
constexpr UINT32 kPcieDeviceControl2 = 0xC8;
constexpr UINT16 kCompletionTimeout16To55ms = 0x5;

// Neither 0 nor 0xFFFF, the value of an erased word, can be followed as a pointer.
constexpr bool validPointer(UINT16 word) { return word != 0 && word != 0xFFFF; }
// These are the modes in which zorbe_setup_mac_link_qxb rebuilds the KX, KX4 and KR support bits,
// and the ones for which autonegotiation completion is polled.
constexpr bool kxModes(UINT32 lms) { return lms == 4 || lms == 6 || lms == 7; }

bool lesm(zorbe_hw* hw) { return zorbe_verify_lesm_fw_enabled_qxb(hw) != FALSE; }

// Runs `step` under the MAC-CSR resource when the link firmware also
// rewrites AUTOC; -16 when the resource is not obtained.
template <typename Step>
int32_t underMacCsr(zorbe_hw* hw, Step step) {
  // The answer is kept for the whole call, so the release matches the acquire even if a second
  // look at the NVM would answer differently. When the resource is refused, the step does not run
  // at all.
  const bool locked = lesm(hw);
  if (locked && zorbe_acquire_swfw_semaphore(hw, ZORBE_GSSR_MAC_CSR) != ZORBE_SUCCESS) return ZORBE_ERR_SWFW_SYNC;
  int32_t status = step();
  if (locked) zorbe_release_swfw_semaphore(hw, ZORBE_GSSR_MAC_CSR);
  return status;
}

// Looks up to 45 times at 100 ms intervals, about 4.5 seconds at worst. The callers poll after
// underMacCsr has returned, so the MAC-CSR resource is not held during this wait.
bool pollKxAutoneg(zorbe_hw* hw) {
  for (UINT32 i = 0; i < 45; ++i) {
    if (zorbe_read_reg(hw, ZORBE_LINKS) & kLinksKxAnComplete) return true;
    zorbe_msec_delay(100);
  }
  return false;
}

// A false result means either no link or a failed check, so callers must look at *status to tell
// the two apart.
bool linkUp(zorbe_hw* hw, zorbe_link_speed* speed, int32_t* status) {
  BOOLEAN up = FALSE;
  *status = zorbe_check_link(hw, speed, &up, FALSE);
  return *status == ZORBE_SUCCESS && up;
}

void clearLinkDisable(zorbe_hw* hw) {
  UINT32 autoc2 = zorbe_read_reg(hw, ZORBE_AUTOC2);
  // AUTOC2 is written back only if a disable bit is set; its other bits keep their values.
  if (autoc2 & kAutoc2LinkDisableMask) {
    zorbe_write_reg(hw, ZORBE_AUTOC2, autoc2 & ~kAutoc2LinkDisableMask);
    zorbe_write_flush(hw);
  }
}

int32_t readNvm(zorbe_hw* hw, UINT16 offset, UINT16* word) { return zorbe_read_eeprom(hw, offset, word); }

// This is a range test on the enum, so it depends on the 1G module types staying together between
// these two enumerators. A type inserted there would be treated as 1G.
bool isOneGigModule(zorbe_sfp_type type) {
  return type >= zorbe_sfp_type_1g_cu_core0 && type <= zorbe_sfp_type_1g_lx_core1;
}

}  // namespace

// Follows two pointers to a flag. If word 0x0F holds 0x0100, word 0x0102 is read next; if that
// holds 0x0200, word 0x0201 is the state, and its top bit is the answer. A failed read or an
// unusable pointer answers FALSE. Each call goes through the NVM again, as nothing is cached.
BOOLEAN zorbe_verify_lesm_fw_enabled_qxb(zorbe_hw* hw) {
  ZORBE_ENTER();
  UINT16 pointer = 0;
  UINT16 lesmPointer = 0;
  UINT16 state = 0;
  if (readNvm(hw, kNvmFirmwarePointer, &pointer) != ZORBE_SUCCESS || !validPointer(pointer)) return FALSE;
  if (readNvm(hw, static_cast<UINT16>(pointer + kNvmLesmPointerAt), &lesmPointer) != ZORBE_SUCCESS ||
      !validPointer(lesmPointer))
    return FALSE;
  if (readNvm(hw, static_cast<UINT16>(lesmPointer + kNvmLesmStateAt), &state) != ZORBE_SUCCESS) return FALSE;
  return (state & kNvmLesmEnabled) != 0 ? TRUE : FALSE;
}

int32_t zorbe_verify_fw_version_qxb(zorbe_hw* hw) {
  ZORBE_ENTER();
  // Just the plain fiber type is checked; the fixed, QSFP and LCO fiber types are separate values
  // and pass here without a look at the NVM.
  if (zorbe_get_media_type(hw) != zorbe_media_type_fiber) return ZORBE_SUCCESS;
  // A failed read and a bad pointer return the same error, so this log line is what tells them
  // apart.
  auto failed = [](UINT16 offset) {
    zorbe_dbg("%s: eeprom read at offset %d failed", "zorbe_verify_fw_version_qxb", offset);
    return ZORBE_ERR_NVM_VERSION;
  };
  UINT16 pointer = 0;
  if (readNvm(hw, kNvmFirmwarePointer, &pointer) != ZORBE_SUCCESS) return failed(kNvmFirmwarePointer);
  if (!validPointer(pointer)) return ZORBE_ERR_NVM_VERSION;
  const UINT16 patchAt = static_cast<UINT16>(pointer + kNvmPatchPointerAt);
  UINT16 patch = 0;
  if (readNvm(hw, patchAt, &patch) != ZORBE_SUCCESS) return failed(patchAt);
  if (!validPointer(patch)) return ZORBE_ERR_NVM_VERSION;
  const UINT16 versionAt = static_cast<UINT16>(patch + kNvmPatchVersionAt);
  UINT16 version = 0;
  if (readNvm(hw, versionAt, &version) != ZORBE_SUCCESS) return failed(versionAt);
  // The version has to be above the constant, not equal to it: 6 passes and 5 is refused.
  return version > kNvmPatchVersionNeeded ? ZORBE_SUCCESS : ZORBE_ERR_NVM_VERSION;
}

zorbe_media_type zorbe_get_media_type_qxb(zorbe_hw* hw) {
  ZORBE_ENTER();
  // The PHY type outranks the device ID, so a device with an identified copper PHY is copper
  // whatever its ID says. Until a PHY is identified, the ID alone decides, and the answer can
  // change after identification.
  switch (hw->phy.type) {
    case zorbe_phy_tn:
    case zorbe_phy_aq:
    case zorbe_phy_cu_unknown:
      return zorbe_media_type_copper;
    default:
      break;
  }
  const UINT16 id = hw->device_id;
  if (ZorbeIdIn(ZORBE_QXB_BACKPLANE_DEVICE_IDS, id)) return zorbe_media_type_backplane;
  if (id == ZORBE_QXB_CX4_DEVICE_ID) return zorbe_media_type_cx4;
  if (ZorbeIdIn(ZORBE_QXB_COPPER_DEVICE_IDS, id)) return zorbe_media_type_copper;
  if (ZorbeIdIn(ZORBE_QXB_FIBER_DEVICE_IDS, id)) return zorbe_media_type_fiber;
  if (id == ZORBE_QXB_FIBER_LCO_DEVICE_ID) return zorbe_media_type_fiber_lco;
  if (id == ZORBE_DEV_ID_QXB_QSFP) return zorbe_media_type_fiber_qsfp;
  if (id == ZORBE_BYPASS_DEVICE_IDS[0]) {
    // This query has a side effect: for this device it marks the fiber as multispeed, which makes
    // zorbe_get_link_capabilities_qxb add both 10G and 1G.
    hw->phy.multispeed_fiber = TRUE;
    return zorbe_media_type_fiber_fixed;
  }
  return zorbe_media_type_unknown;
}

// Returns a bit mask of layers. A copper PHY is settled first; otherwise the link mode in AUTOC
// decides, and the plugged module is consulted only where the mode leaves the layer open.
UINT32 zorbe_get_supported_physical_layer_qxb(zorbe_hw* hw) {
  ZORBE_ENTER();
  const ZorbeAutoc autoc{zorbe_read_reg(hw, ZORBE_AUTOC)};
  const UINT32 autoc2 = zorbe_read_reg(hw, ZORBE_AUTOC2);
  zorbe_identify_phy(hw);
  switch (hw->phy.type) {
    case zorbe_phy_tn:
    case zorbe_phy_aq:
    case zorbe_phy_cu_unknown:
      return zorbe_get_supported_physical_layer_qxc(hw);
    default:
      break;
  }
  // Identifies the module afresh, since it may have been changed since the last look. This can
  // cost I2C transfers, so it is a lambda that runs only in the modes that need it.
  auto module = [hw]() -> UINT32 {
    if (hw->phy.ops.identify_sfp != nullptr) hw->phy.ops.identify_sfp(hw);
    // The comparison relies on enum order: PHY types after zorbe_phy_sfp_korva report no layer.
    if (hw->phy.sfp_type == zorbe_sfp_type_not_present || hw->phy.type > zorbe_phy_sfp_korva) return 0;
    switch (hw->phy.type) {
      case zorbe_phy_sfp_active_unknown:
      case zorbe_phy_sfp_ftl_active:
        return 0x2000;
      case zorbe_phy_sfp_passive_tyco:
      case zorbe_phy_sfp_passive_unknown:
        return 0x8;
      case zorbe_phy_sfp_avago:
      case zorbe_phy_sfp_ftl:
      case zorbe_phy_sfp_unknown:
      case zorbe_phy_sfp_korva: {
        // Both bytes start at zero and the read results are not examined, so a read that stores
        // nothing counts as a module without codes. The 10G codes are tested before the 1G ones:
        // with 0x10 in comp10g and 0x01 in comp1g the answer is 0x40, not 0x4000.
        UINT8 comp1g = 0;
        UINT8 comp10g = 0;
        zorbe_read_i2c_eeprom(hw, ZORBE_SFF_1GBE_COMP_CODES, &comp1g);
        zorbe_read_i2c_eeprom(hw, ZORBE_SFF_10GBE_COMP_CODES, &comp10g);
        if (comp10g & 0x10) return 0x40;
        if (comp10g & 0x20) return 0x10;
        if (comp1g & 0x08) return 0x2;
        if (comp1g & 0x01) return 0x4000;
        return 0;
      }
      default:
        return 0;
    }
  };
  switch (autoc.lms()) {
    case 0:
    case 2:
      return (autoc.raw & ZorbeAutoc::PMA_1G_KX) ? 0x600 : module();
    case 1:
      switch (autoc.pma10g()) {
        case 2:
          return 0x100;
        case 1:
          return 0x80;
        case 0:
          return 0x1000;
        default:
          return 0;
      }
    case 3:
      // A serial PMA field of 0 gives the same layer bit that KR_SUPP gives in modes 4 and 6;
      // other values leave the answer to the module.
      return ((autoc2 >> kAutoc2Pma10GSerialShift) & 0x3) == 0 ? 0x800 : module();
    case 4:
    case 6: {
      // Several layers can be reported together: KX and KR support give 0x200 | 0x800 = 0xA00.
      UINT32 layer = 0;
      if (autoc.raw & ZorbeAutoc::KX_SUPP) layer |= 0x200;
      if (autoc.raw & ZorbeAutoc::KX4_SUPP) layer |= 0x80;
      if (autoc.raw & ZorbeAutoc::KR_SUPP) layer |= 0x800;
      return layer;
    }
    // Modes 5 and 7 end here and report no layer.
    default:
      return 0;
  }
}

int32_t zorbe_get_link_capabilities_qxb(zorbe_hw* hw, zorbe_link_speed* speed, BOOLEAN* autoneg) {
  ZORBE_ENTER();
  if (hw->mac.is_fpga) {
    *speed = ZORBE_LINK_SPEED_1GB_FULL;
    *autoneg = FALSE;
    return ZORBE_SUCCESS;
  }
  // A 1G module overrides the mode in AUTOC, and the early return also keeps the multispeed step
  // at the end from adding 10G.
  if (isOneGigModule(hw->phy.sfp_type)) {
    *speed = ZORBE_LINK_SPEED_1GB_FULL;
    *autoneg = TRUE;
    return ZORBE_SUCCESS;
  }
  // The stored value is preferred because zorbe_setup_mac_link_qxb narrows the live register to
  // the requested speeds. Reading the register after a 1G request would make 10G look unsupported.
  const ZorbeAutoc autoc{hw->mac.orig_link_settings_stored ? hw->mac.orig_autoc : zorbe_read_reg(hw, ZORBE_AUTOC)};
  // KR and KX4 both stand for 10G and KX for 1G, so KR with KX gives both speeds, and no support
  // bit at all gives 0.
  auto kx = [&autoc] {
    zorbe_link_speed s = 0;
    if (autoc.raw & (ZorbeAutoc::KR_SUPP | ZorbeAutoc::KX4_SUPP)) s |= ZORBE_LINK_SPEED_10GB_FULL;
    if (autoc.raw & ZorbeAutoc::KX_SUPP) s |= ZORBE_LINK_SPEED_1GB_FULL;
    return s;
  };
  switch (autoc.lms()) {
    case 0:
      *speed = ZORBE_LINK_SPEED_1GB_FULL;
      *autoneg = FALSE;
      break;
    case 1:
    case 3:
      *speed = ZORBE_LINK_SPEED_10GB_FULL;
      *autoneg = FALSE;
      break;
    case 2:
      *speed = ZORBE_LINK_SPEED_1GB_FULL;
      *autoneg = TRUE;
      break;
    case 4:
    case 6:
      *speed = kx();
      *autoneg = TRUE;
      break;
    case 5:
      *speed = ZORBE_LINK_SPEED_1GB_FULL | ZORBE_LINK_SPEED_100_FULL;
      *autoneg = FALSE;
      break;
    default:  // 7
      *speed = ZORBE_LINK_SPEED_100_FULL | kx();
      *autoneg = TRUE;
      break;
  }
  // The register shows just the mode currently set: mode 3 alone would say 10G without
  // autonegotiation, yet a multispeed module can be switched to 1G as well.
  if (hw->phy.multispeed_fiber) {
    *speed |= ZORBE_LINK_SPEED_10GB_FULL | ZORBE_LINK_SPEED_1GB_FULL;
    *autoneg = TRUE;
  }
  return ZORBE_SUCCESS;
}

int32_t zorbe_identify_phy_qxb(zorbe_hw* hw) {
  ZORBE_ENTER();
  int32_t status = zorbe_identify_phy_generic(hw);
  // The module is tried only after the PHY probe fails, and never on copper media, where there is
  // no module to identify.
  if (status != ZORBE_SUCCESS && zorbe_get_media_type(hw) != zorbe_media_type_copper)
    status = zorbe_identify_module_generic(hw);
  // Finding nothing is not an error: the type becomes none and the earlier failure status is
  // dropped. An unsupported module, in contrast, is an error even if identification itself
  // succeeded.
  if (hw->phy.type == zorbe_phy_unknown) {
    hw->phy.type = zorbe_phy_none;
    return ZORBE_SUCCESS;
  }
  if (hw->phy.type == zorbe_phy_sfp_unsupported) return ZORBE_ERR_SFP_NOT_SUPPORTED;
  return status;
}

// Writes AUTOC twice, first with one bit flipped and then with the wanted value, restarting
// autonegotiation each time. The value comes from cached_autoc and not from the register, so a
// caller changing the mode must update the cache first. The MAC-CSR resource is not taken here;
// the callers in this file run it inside underMacCsr.
int32_t zorbe_reset_pipeline_qxb(zorbe_hw* hw) {
  ZORBE_ENTER();
  clearLinkDisable(hw);
  const UINT32 value = hw->mac.cached_autoc | ZorbeAutoc::AN_RESTART;
  zorbe_write_reg(hw, ZORBE_AUTOC, value ^ ZorbeAutoc::PIPELINE_TOGGLE);
  // Waits up to 10 times 4 ms for the autonegotiation state to leave zero. The timeout path below
  // also writes the untoggled value, so the flipped bit never stays behind.
  for (UINT32 i = 0; i < 10; ++i) {
    zorbe_msec_delay(4);
    if (zorbe_read_reg(hw, ZORBE_ANLP1) & kAnlp1StateMask) {
      zorbe_write_reg(hw, ZORBE_AUTOC, value);
      zorbe_write_flush(hw);
      return ZORBE_SUCCESS;
    }
  }
  zorbe_dbg("%s: auto negotiation not completed\n", __func__);
  zorbe_write_reg(hw, ZORBE_AUTOC, value);
  zorbe_write_flush(hw);
  return ZORBE_ERR_RESET;
}

int32_t zorbe_start_mac_link_qxb(zorbe_hw* hw, BOOLEAN autoneg_wait_to_complete) {
  ZORBE_ENTER();
  // The step reports success whatever the pipeline reset returned, so an error here means that the
  // MAC-CSR resource was not obtained. The mode started is the one in cached_autoc.
  int32_t status = underMacCsr(hw, [hw] {
    zorbe_reset_pipeline_qxb(hw);
    return ZORBE_SUCCESS;
  });
  if (status != ZORBE_SUCCESS) return status;
  if (autoneg_wait_to_complete && kxModes(ZorbeAutoc{zorbe_read_reg(hw, ZORBE_AUTOC)}.lms()) && !pollKxAutoneg(hw)) {
    zorbe_dbg("%s: Autoneg did not complete.\n", __func__);
    zorbe_msec_delay(50);
    return ZORBE_ERR_AUTONEG;
  }
  zorbe_msec_delay(50);
  return ZORBE_SUCCESS;
}

// Builds the new AUTOC value from the stored original, writes it if it differs from the cached one
// and resets the pipeline. Starting from the original lets a later call bring back a speed that an
// earlier call removed.
int32_t zorbe_setup_mac_link_qxb(zorbe_hw* hw, zorbe_link_speed speed, BOOLEAN autoneg_wait_to_complete) {
  ZORBE_ENTER();
  const UINT32 autoc2 = zorbe_read_reg(hw, ZORBE_AUTOC2);
  zorbe_link_speed capabilities = 0;
  BOOLEAN autoneg = FALSE;
  if (int32_t status = zorbe_get_link_capabilities(hw, &capabilities, &autoneg); status != ZORBE_SUCCESS)
    return status;
  // Speeds the hardware lacks are dropped silently; the call fails only when none is left.
  speed &= capabilities;
  if (speed == ZORBE_LINK_SPEED_UNKNOWN) return ZORBE_ERR_LINK_SETUP;
  const ZorbeAutoc base{hw->mac.orig_link_settings_stored ? hw->mac.orig_autoc : zorbe_read_reg(hw, ZORBE_AUTOC)};
  UINT32 autoc = base.raw;
  const bool sfi10g = ((autoc2 >> kAutoc2Pma10GSerialShift) & 0x3) == kAutoc2Pma10GSfi;
  const bool sfi1g = (base.raw & ZorbeAutoc::PMA_1G_KX) == 0;
  if (kxModes(base.lms())) {
    // The support bits are cleared and then rebuilt. KX4 and KR return only if the original had
    // them, whereas KX is set for any 1G request. With all three in the original, a 1G request
    // leaves KX alone.
    autoc &= ~(ZorbeAutoc::KX4_SUPP | ZorbeAutoc::KX_SUPP | ZorbeAutoc::KR_SUPP);
    if (speed & ZORBE_LINK_SPEED_10GB_FULL) {
      autoc |= base.raw & ZorbeAutoc::KX4_SUPP;
      // While smart speed is active KR is held back, so a 10G request can still use KX4; this is
      // how zorbe_setup_mac_link_smartspeed falls back.
      if ((base.raw & ZorbeAutoc::KR_SUPP) && !hw->phy.smart_speed_active) autoc |= ZorbeAutoc::KR_SUPP;
    }
    if (speed & ZORBE_LINK_SPEED_1GB_FULL) autoc |= ZorbeAutoc::KX_SUPP;
  } else if (sfi1g && (base.lms() == 0 || base.lms() == 2) && speed == ZORBE_LINK_SPEED_10GB_FULL && sfi10g) {
    // From a 1G mode to 10G serial. The speed must be exactly 10G: a request for both speeds
    // leaves the mode as it is.
    autoc = ZorbeAutoc::withLms(autoc, 3);
  } else if (base.lms() == 3 && sfi1g && sfi10g && speed == ZORBE_LINK_SPEED_1GB_FULL) {
    // The opposite switch, from 10G serial to 1G: mode 2 with autonegotiation, mode 0 without.
    autoc = ZorbeAutoc::withLms(autoc, autoneg ? 2 : 0);
  }
  // An unchanged value returns before the pipeline reset and the waits, so repeating a request
  // does not disturb a running link. The comparison uses the cache, which therefore has to follow
  // each write to AUTOC.
  if (autoc == hw->mac.cached_autoc) return ZORBE_SUCCESS;
  int32_t status = underMacCsr(hw, [hw, autoc] {
    zorbe_write_reg(hw, ZORBE_AUTOC, autoc);
    // Must come before the pipeline reset, which writes AUTOC from the cache and would otherwise
    // put the old mode back.
    hw->mac.cached_autoc = autoc;
    zorbe_reset_pipeline_qxb(hw);
    return ZORBE_SUCCESS;
  });
  if (status != ZORBE_SUCCESS) return status;
  if (autoneg_wait_to_complete && kxModes(base.lms()) && !pollKxAutoneg(hw)) {
    zorbe_dbg("%s: Autoneg did not complete.\n", __func__);
    return ZORBE_ERR_AUTONEG;
  }
  zorbe_msec_delay(50);
  return ZORBE_SUCCESS;
}

int32_t zorbe_setup_copper_link_qxb(zorbe_hw* hw, zorbe_link_speed speed, BOOLEAN autoneg_wait_to_complete) {
  ZORBE_ENTER();
  // The PHY gets its speed before the MAC link is restarted, and the PHY's status is the one
  // returned.
  int32_t status = zorbe_setup_phy_link_speed(hw, speed, autoneg_wait_to_complete);
  zorbe_start_mac_link_qxb(hw, autoneg_wait_to_complete);
  return status;
}

int32_t zorbe_setup_mac_link_smartspeed(zorbe_hw* hw, zorbe_link_speed speed, BOOLEAN autoneg_wait_to_complete) {
  ZORBE_ENTER();
  // Taken before any setup changes the register; the fallback test below needs the support bits as
  // they were on entry.
  const UINT32 autoc = zorbe_read_reg(hw, ZORBE_AUTOC);
  hw->phy.autoneg_advertised =
      speed & (ZORBE_LINK_SPEED_10GB_FULL | ZORBE_LINK_SPEED_1GB_FULL | ZORBE_LINK_SPEED_100_FULL);
  hw->phy.smart_speed_active = FALSE;
  zorbe_link_speed link = 0;
  int32_t status = ZORBE_SUCCESS;
  // Stops early on a failed link check, so after a false result the callers test status before
  // treating it as a missing link.
  auto waitForLink = [&](UINT32 rounds) {
    for (UINT32 i = 0; i < rounds; ++i) {
      zorbe_msec_delay(100);
      if (linkUp(hw, &link, &status)) return true;
      if (status != ZORBE_SUCCESS) return false;
    }
    return false;
  };
  bool up = false;
  // Up to three rounds of 5 polls at 100 ms, about 1.5 seconds of polling without a link. A round
  // whose AUTOC value equals the cached one changes nothing in the setup call and simply goes on
  // waiting.
  for (UINT32 round = 0; round < 3 && !up; ++round) {
    status = zorbe_setup_mac_link_qxb(hw, speed, autoneg_wait_to_complete);
    if (status != ZORBE_SUCCESS) return status;
    up = waitForLink(5);
    if (status != ZORBE_SUCCESS) return status;
  }
  if (!up) {
    // Only a KR link with a slower mode beside it can fall back.
    if (!(autoc & ZorbeAutoc::KR_SUPP) || !(autoc & (ZorbeAutoc::KX4_SUPP | ZorbeAutoc::KX_SUPP)))
      return ZORBE_SUCCESS;
    // The flag must be set before the setup call, which reads it to leave KR out.
    hw->phy.smart_speed_active = TRUE;
    status = zorbe_setup_mac_link_qxb(hw, speed, autoneg_wait_to_complete);
    if (status != ZORBE_SUCCESS) return status;
    up = waitForLink(6);
    if (status != ZORBE_SUCCESS) return status;
    if (!up) {
      // The fallback did not help either, so the flag is cleared and one more setup offers KR
      // again. Its status is returned without waiting for a link.
      hw->phy.smart_speed_active = FALSE;
      return zorbe_setup_mac_link_qxb(hw, speed, autoneg_wait_to_complete);
    }
  }
  if (link == ZORBE_LINK_SPEED_1GB_FULL)
    zorbe_dbg("%s: Smartspeed has downgraded the link speed from the maximum advertised\n", __func__);
  return status;
}

void zorbe_set_fiber_fixed_speed(zorbe_hw* hw, zorbe_link_speed speed) {
  ZORBE_ENTER();
  if (speed != ZORBE_LINK_SPEED_10GB_FULL && speed != ZORBE_LINK_SPEED_1GB_FULL) {
    zorbe_dbg("%s: Invalid fixed module speed\n", __func__);
    return;
  }
  // Ties each rate select byte to its own messages, so one loop serves both.
  struct Select {
    UINT8 offset;
    const char* readFailed;
    const char* writeFailed;
  };
  const Select selects[] = {
      {kSffRateSelect0, "%s: Failed to read Rx Rate Select RS0\n", "%s: Failed to write Rx Rate Select RS0\n"},
      {kSffRateSelect1, "%s: Failed to read Rx Rate Select RS1\n", "%s: Failed to write Rx Rate Select RS1\n"},
  };
  for (const Select& select : selects) {
    UINT8 value = 0;
    // A missing operation is handled like a failed transfer. Either one ends the function, so a
    // failure on RS0 leaves RS1 untouched, and the caller learns of it only through the log.
    if (hw->phy.ops.read_i2c_byte == nullptr ||
        hw->phy.ops.read_i2c_byte(hw, select.offset, ZORBE_I2C_EEPROM_DEV_ADDR2, &value) != ZORBE_SUCCESS) {
      zorbe_dbg(select.readFailed, __func__);
      return;
    }
    // Only the select bit changes: a byte of 0x40 becomes 0x48 for 10G, and 0x48 becomes 0x40 for
    // 1G.
    value = static_cast<UINT8>(value & ~kSffRateSelectBit);
    if (speed == ZORBE_LINK_SPEED_10GB_FULL) value |= kSffRateSelectBit;
    if (hw->phy.ops.write_i2c_byte == nullptr ||
        hw->phy.ops.write_i2c_byte(hw, select.offset, ZORBE_I2C_EEPROM_DEV_ADDR2, value) != ZORBE_SUCCESS) {
      zorbe_dbg(select.writeFailed, __func__);
      return;
    }
  }
}

int32_t zorbe_setup_mac_link_multispeed_fiber(zorbe_hw* hw, zorbe_link_speed speed,
                                              BOOLEAN autoneg_wait_to_complete) {
  ZORBE_ENTER();
  // Read once and then kept as a running copy: select() changes the rate bits in it and writes the
  // whole value each time.
  UINT32 esdp = zorbe_read_reg(hw, ZORBE_ESDP);
  zorbe_link_speed capabilities = 0;
  BOOLEAN autoneg = FALSE;
  if (int32_t status = zorbe_get_link_capabilities(hw, &capabilities, &autoneg); status != ZORBE_SUCCESS)
    return status;
  speed &= capabilities;
  const bool fixed = zorbe_get_media_type(hw) == zorbe_media_type_fiber_fixed;
  zorbe_link_speed highest = 0;
  zorbe_link_speed link = 0;
  int32_t status = ZORBE_SUCCESS;
  // Records the speeds asked for, within the capabilities, rather than the speed the link reached.
  // It captures by reference, so it sees the final speed and status.
  auto done = [&] {
    hw->phy.autoneg_advertised = speed & (ZORBE_LINK_SPEED_10GB_FULL | ZORBE_LINK_SPEED_1GB_FULL);
    return status;
  };
  // Switches the module's rate: a fixed module through its I2C bytes, others through a pin driven
  // from ESDP, whose direction bit is set along with it. The module then gets 40 ms before the MAC
  // is set up.
  auto select = [&](zorbe_link_speed rate) {
    if (fixed) {
      zorbe_set_fiber_fixed_speed(hw, rate);
    } else {
      esdp |= kEsdpRateSelectDir;
      if (rate == ZORBE_LINK_SPEED_10GB_FULL)
        esdp |= kEsdpRateSelect;
      else
        esdp &= ~kEsdpRateSelect;
      zorbe_write_reg(hw, ZORBE_ESDP, esdp);
      zorbe_write_flush(hw);
    }
    zorbe_msec_delay(40);
  };
  // Fastest first: the order decides which rate wins when both would link, and makes the first
  // supported rate the highest.
  const zorbe_link_speed rates[] = {ZORBE_LINK_SPEED_10GB_FULL, ZORBE_LINK_SPEED_1GB_FULL};
  for (zorbe_link_speed rate : rates) {
    if ((speed & rate) == 0) continue;
    if (highest == 0) highest = rate;
    bool up = linkUp(hw, &link, &status);
    if (status != ZORBE_SUCCESS) return status;
    // A link already running at this rate is left alone, without a module switch or a laser flap.
    if (up && link == rate) return done();
    select(rate);
    status = zorbe_setup_mac_link_qxb(hw, rate, autoneg_wait_to_complete);
    if (status != ZORBE_SUCCESS) return status;
    zorbe_flap_tx_laser(hw);
    // 10G gets up to 500 ms to link and 1G gets 100 ms. Link at whatever speed ends the search
    // here, unlike the check before the switch, which wants this very rate.
    const UINT32 polls = rate == ZORBE_LINK_SPEED_10GB_FULL ? 5 : 1;
    for (UINT32 i = 0; i < polls; ++i) {
      zorbe_msec_delay(100);
      up = linkUp(hw, &link, &status);
      if (status != ZORBE_SUCCESS) return status;
      if (up) return done();
    }
  }
  // Both tried without a link: set up the fastest again.
  if (speed == (ZORBE_LINK_SPEED_10GB_FULL | ZORBE_LINK_SPEED_1GB_FULL))
    status = zorbe_setup_mac_link_multispeed_fiber(hw, highest, autoneg_wait_to_complete);
  // The nested call above asks for one speed, so it cannot recurse again, but it also narrows
  // autoneg_advertised to that speed. This done() restores the full request.
  return done();
}

void zorbe_disable_tx_laser_multispeed_fiber(zorbe_hw* hw) {
  ZORBE_ENTER();
  // The laser is on while this bit is clear; the other ESDP bits are kept.
  zorbe_write_reg(hw, ZORBE_ESDP, zorbe_read_reg(hw, ZORBE_ESDP) | kEsdpLaserDisable);
  zorbe_write_flush(hw);
  zorbe_usec_delay(100);
}

void zorbe_enable_tx_laser_multispeed_fiber(zorbe_hw* hw) {
  ZORBE_ENTER();
  zorbe_write_reg(hw, ZORBE_ESDP, zorbe_read_reg(hw, ZORBE_ESDP) & ~kEsdpLaserDisable);
  zorbe_write_flush(hw);
  zorbe_msec_delay(100);
}

void zorbe_flap_tx_laser_multispeed_fiber(zorbe_hw* hw) {
  ZORBE_ENTER();
  // Works once per arming: zorbe_start_hw_qxb sets the flag and a flap clears it, so later speed
  // attempts do not keep interrupting the laser.
  if (!hw->mac.autotry_restart) return;
  zorbe_disable_tx_laser_multispeed_fiber(hw);
  zorbe_enable_tx_laser_multispeed_fiber(hw);
  hw->mac.autotry_restart = FALSE;
}

void zorbe_stop_mac_link_on_d3_qxb(zorbe_hw* hw) {
  ZORBE_ENTER();
  // Starts at zero, so if the read stores nothing the link is left enabled. It is disabled only
  // when neither management firmware nor wake-up needs it and the NVM asks for it.
  UINT16 control = 0;
  zorbe_read_eeprom(hw, kNvmControlWord, &control);
  if (!hw->mng_fw_enabled && !hw->wol_enabled && (control & kNvmLinkDisableOnD3))
    zorbe_write_reg(hw, ZORBE_AUTOC2, zorbe_read_reg(hw, ZORBE_AUTOC2) | kAutoc2LinkDisableOnD3);
}

void zorbe_reload_addresses(zorbe_hw* hw) {
  zorbe_get_mac_addr(hw, hw->mac.perm_addr);
  // Set anew each time, because the SAN address below takes one entry off the count. Without this,
  // every reset would lose another entry: 127, then 126.
  hw->mac.num_rar_entries = 128;
  zorbe_init_rx_addrs(hw);
  zorbe_get_san_mac_addr(hw, hw->mac.san_addr);
  if (zorbe_validate_mac_addr(hw->mac.san_addr) == ZORBE_SUCCESS) {
    // The SAN address goes into the last entry, 127, and the count then drops to 127, so code that
    // goes by the count uses entries 0 to 126 and does not overwrite it.
    const UINT32 last = hw->mac.num_rar_entries - 1;
    zorbe_set_rar(hw, last, hw->mac.san_addr, 0, 0x80000000);
    hw->mac.san_mac_rar_index = static_cast<UINT8>(last);
    hw->mac.num_rar_entries--;
  }
  zorbe_get_wwn_prefix(hw, &hw->mac.wwnn_prefix, &hw->mac.wwpn_prefix);
}

// Stops the adapter, prepares the PHY and module, resets the MAC, then restores the link settings
// and reloads the addresses. A failed PHY, module or reset step is remembered in result while the
// sequence goes on; a failed stop or a refused MAC-CSR resource ends it at once.
int32_t zorbe_reset_hw_qxb(zorbe_hw* hw) {
  ZORBE_ENTER();
  if (int32_t status = zorbe_stop_adapter(hw); status != ZORBE_SUCCESS) return status;
  zorbe_clear_tx_pending(hw);
  int32_t result = hw->phy.ops.init != nullptr ? hw->phy.ops.init(hw) : ZORBE_NOT_IMPLEMENTED;
  if (hw->phy.sfp_setup_needed) {
    // The module setup's result replaces that of the PHY init.
    result = hw->mac.ops.setup_sfp != nullptr ? hw->mac.ops.setup_sfp(hw) : ZORBE_NOT_IMPLEMENTED;
    hw->phy.sfp_setup_needed = FALSE;
  }
  // The operation is tested here, after the module setup, because zorbe_setup_sfp_modules_qxb sets
  // it to null.
  if (!hw->phy.reset_disable && hw->phy.ops.reset != nullptr) hw->phy.ops.reset(hw);
  // Taken before the reset, since cached_autoc is read afresh afterwards; the wake-up and
  // management case below needs the earlier mode. A cache of 0 means nothing has been stored yet.
  const UINT32 mode =
      ZorbeAutoc{hw->mac.cached_autoc != 0 ? hw->mac.cached_autoc : zorbe_read_reg(hw, ZORBE_AUTOC)}.lms();
  for (;;) {
    zorbe_link_speed speed = 0;
    BOOLEAN up = FALSE;
    if (!hw->force_full_reset) zorbe_check_link(hw, &speed, &up, FALSE);
    // With a full reset forced the link is not even checked and the link reset is used. Otherwise
    // a running link gets the device reset and a missing one the link reset.
    const UINT32 kind = hw->force_full_reset || !up ? kCtrlLinkReset : kCtrlDeviceReset;
    if (!zorbe_ctrl_reset(hw, kind, kCtrlResets, __func__)) result = ZORBE_ERR_RESET;
    zorbe_msec_delay(50);
    // Runs a second time when the flag asks for it; clearing the flag first is what ends the loop.
    if ((hw->mac.flags & ZORBE_FLAGS_DOUBLE_RESET_REQUIRED) == 0) break;
    hw->mac.flags &= static_cast<UINT8>(~ZORBE_FLAGS_DOUBLE_RESET_REQUIRED);
  }
  hw->mac.cached_autoc = zorbe_read_reg(hw, ZORBE_AUTOC);
  clearLinkDisable(hw);
  // Read after clearLinkDisable, so the stored original carries no link disable bits that a later
  // restore would bring back.
  const UINT32 autoc2 = zorbe_read_reg(hw, ZORBE_AUTOC2);
  // The first reset records the settings as the originals; later resets put them back where the
  // hardware came up with something else.
  if (!hw->mac.orig_link_settings_stored) {
    hw->mac.orig_autoc = hw->mac.cached_autoc;
    hw->mac.orig_autoc2 = autoc2;
    hw->mac.orig_link_settings_stored = TRUE;
  } else {
    // With management firmware on a multispeed module, or wake-up armed, the
    // link keeps the mode it had.
    if ((hw->phy.multispeed_fiber && hw->mng_fw_enabled) || hw->wol_enabled)
      hw->mac.orig_autoc = ZorbeAutoc::withLms(hw->mac.orig_autoc, mode);
    if (hw->mac.cached_autoc != hw->mac.orig_autoc) {
      int32_t status = underMacCsr(hw, [hw] {
        zorbe_write_reg(hw, ZORBE_AUTOC, hw->mac.orig_autoc);
        hw->mac.cached_autoc = hw->mac.orig_autoc;
        zorbe_reset_pipeline_qxb(hw);
        return ZORBE_SUCCESS;
      });
      if (status != ZORBE_SUCCESS) return status;
    }
    // Just the upper half is restored: a stored 0x00020000 and a live 0x00000123 give 0x00020123.
    if ((autoc2 & kAutoc2UpperMask) != (hw->mac.orig_autoc2 & kAutoc2UpperMask))
      zorbe_write_reg(hw, ZORBE_AUTOC2, (hw->mac.orig_autoc2 & kAutoc2UpperMask) | (autoc2 & ~kAutoc2UpperMask));
  }
  zorbe_reload_addresses(hw);
  return result;
}

int32_t zorbe_start_hw_qxb(zorbe_hw* hw) {
  ZORBE_ENTER();
  if (int32_t status = zorbe_start_hw_generic(hw); status != ZORBE_SUCCESS) return status;
  int32_t status = zorbe_start_hw_gen2(hw);
  // Arms one laser flap for the next multispeed setup, and only after both start steps succeeded.
  if (status == ZORBE_SUCCESS) hw->mac.autotry_restart = TRUE;
  return status;
}

int32_t zorbe_start_hw_rev_0_qxb(zorbe_hw* hw) {
  ZORBE_ENTER();
  hw->phy.media_type = zorbe_get_media_type(hw);
  zorbe_identify_phy(hw);
  zorbe_init_rx_addrs(hw);
  zorbe_clear_vfta(hw);
  zorbe_clear_hw_cntrs(hw);
  zorbe_write_reg(hw, ZORBE_CTRL_EXT, zorbe_read_reg(hw, ZORBE_CTRL_EXT) | kCtrlExtNsDis);
  zorbe_write_flush(hw);
  zorbe_write_reg(hw, ZORBE_QXB_REV0_START, 0);
  zorbe_write_flush(hw);
  for (UINT32 q = 0; q < hw->mac.max_tx_queues; ++q) {
    // RTTDQSEL picks the queue that the following RTTDT1C write applies to, so the two writes must
    // stay paired in this order.
    zorbe_write_reg(hw, ZORBE_RTTDQSEL, q);
    zorbe_write_reg(hw, ZORBE_RTTDT1C, 0);
  }
  zorbe_write_flush(hw);
  UINT16 control2 = zorbe_read_pci_cfg_word(hw, kPcieDeviceControl2);
  // The timeout bits are ORed into the word just read, so bits already set there stay set.
  _OxlWritePciExWord(zorbe_back(hw), kPcieDeviceControl2, control2 | kCompletionTimeout16To55ms);
  hw->adapter_stopped = FALSE;
  return ZORBE_SUCCESS;
}

int32_t zorbe_enable_rx_dma_qxb(zorbe_hw* hw, UINT32 regval) {
  ZORBE_ENTER();
  // RXCTRL is written with the security receive path stopped, and the path is started again
  // afterwards.
  zorbe_disable_sec_rx_path(hw);
  zorbe_write_reg(hw, ZORBE_RXCTRL, regval);
  zorbe_enable_sec_rx_path(hw);
  return ZORBE_SUCCESS;
}

int32_t zorbe_read_analog_reg8_qxb(zorbe_hw* hw, UINT32 reg, UINT8* val) {
  ZORBE_ENTER();
  // The window is reached through CORECTL, the register that also takes the module init words in
  // zorbe_setup_sfp_modules_qxb.
  return zorbe_read_analog_window(hw, ZORBE_CORECTL, reg, val);
}

int32_t zorbe_write_analog_reg8_qxb(zorbe_hw* hw, UINT32 reg, UINT8 val) {
  ZORBE_ENTER();
  return zorbe_write_analog_window(hw, ZORBE_CORECTL, reg, val);
}

// Plays the module's init words from the NVM into CORECTL, then puts the link in mode 3 and resets
// the pipeline. An unknown module type, or a module without an init sequence, counts as success
// with no words written.
int32_t zorbe_setup_sfp_modules_qxb(zorbe_hw* hw) {
  ZORBE_ENTER();
  if (hw->phy.sfp_type == zorbe_sfp_type_unknown) return ZORBE_SUCCESS;
  zorbe_init_mac_link_ops_qxb(hw);
  // zorbe_reset_hw_qxb tests this pointer after the module setup and then skips the PHY reset.
  hw->phy.ops.reset = nullptr;
  UINT16 list_offset = 0;
  UINT16 data_offset = 0;
  int32_t status = zorbe_get_sfp_init_sequence_offsets(hw, &list_offset, &data_offset);
  if (status == ZORBE_ERR_SFP_NO_INIT_SEQUENCE) return ZORBE_SUCCESS;
  if (status != ZORBE_SUCCESS) return status;
  // Taken without asking for the link firmware, unlike in underMacCsr, and held across the whole
  // word sequence.
  if (zorbe_acquire_swfw_semaphore(hw, ZORBE_GSSR_MAC_CSR) != ZORBE_SUCCESS) return ZORBE_ERR_SWFW_SYNC;
  // The words run to 0xFFFF, and at the latest to the NVM's end.
  for (UINT32 offset = data_offset + 1u;; ++offset) {
    UINT16 word = 0;
    // The offset is 32 bits wide and is compared with the NVM size before the cast, so it cannot
    // wrap to 0 past 0xFFFF. Running off the end is treated like a failed read.
    if (offset >= hw->eeprom.word_size || zorbe_read_eeprom(hw, static_cast<UINT16>(offset), &word) != ZORBE_SUCCESS) {
      zorbe_release_swfw_semaphore(hw, ZORBE_GSSR_MAC_CSR);
      zorbe_msec_delay(hw->eeprom.semaphore_delay);
      zorbe_dbg("%s: eeprom read at offset %d failed", __func__, offset);
      return ZORBE_ERR_PHY;
    }
    // The end marker itself is not written to CORECTL.
    if (word == 0xFFFF) break;
    zorbe_write_reg(hw, ZORBE_CORECTL, word);
    zorbe_write_flush(hw);
  }
  // Has to be released here because underMacCsr below may take the same resource again; the delay
  // in between leaves room for another user to get it.
  zorbe_release_swfw_semaphore(hw, ZORBE_GSSR_MAC_CSR);
  zorbe_msec_delay(hw->eeprom.semaphore_delay);
  // Kept apart from status so that a refused resource returns its own error and a failed pipeline
  // reset becomes ZORBE_ERR_SFP_SETUP.
  int32_t pipeline = ZORBE_SUCCESS;
  status = underMacCsr(hw, [hw, &pipeline] {
    zorbe_write_reg(hw, ZORBE_AUTOC, ZorbeAutoc::withLms(hw->mac.orig_autoc, 3));
    // The cache takes the value read back from the register, and must do so before the pipeline
    // reset, which writes from it.
    hw->mac.cached_autoc = zorbe_read_reg(hw, ZORBE_AUTOC);
    pipeline = zorbe_reset_pipeline_qxb(hw);
    return ZORBE_SUCCESS;
  });
  if (status != ZORBE_SUCCESS) return status;
  if (pipeline != ZORBE_SUCCESS) {
    zorbe_dbg("%s: sfp module setup not complete\n", __func__);
    return ZORBE_ERR_SFP_SETUP;
  }
  return ZORBE_SUCCESS;
}

namespace {

// The shared QSFP bus: requested on ESDP bit 0, granted on bit 1, and the
// request given back whatever came of it.
template <typename Transfer>
int32_t onSharedBus(zorbe_hw* hw, const char* caller, Transfer transfer) {
  // A bus that is not shared needs no request, so the transfer runs directly.
  if (!hw->phy.qsfp_shared_i2c_bus) return transfer();
  zorbe_write_reg(hw, ZORBE_ESDP, zorbe_read_reg(hw, ZORBE_ESDP) | kEsdpI2cRequest);
  zorbe_write_flush(hw);
  bool granted = false;
  // Up to 200 polls 5 ms apart, about one second. The grant is looked at before each sleep, so an
  // immediate grant costs no delay.
  for (UINT32 i = 0; i < kQsfpGrantPolls && !granted; ++i) {
    granted = (zorbe_read_reg(hw, ZORBE_ESDP) & kEsdpI2cGrant) != 0;
    if (!granted) zorbe_msec_delay(kQsfpGrantPollMs);
  }
  // This is what the caller gets if the grant never comes; the transfer is then not attempted.
  int32_t status = ZORBE_ERR_I2C;
  if (granted)
    status = transfer();
  else
    zorbe_dbg("%s: Driver can't access resource, acquiring I2C bus timeout.\n", caller);
  // ESDP is read again instead of reusing the earlier value, so changes to its other bits during
  // the transfer are kept.
  zorbe_write_reg(hw, ZORBE_ESDP, zorbe_read_reg(hw, ZORBE_ESDP) & ~kEsdpI2cRequest);
  zorbe_write_flush(hw);
  return status;
}

}  // namespace

int32_t zorbe_read_i2c_byte_qxb(zorbe_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8* data) {
  ZORBE_ENTER();
  // The bus is requested and given back for each single byte, so a read followed by a write is two
  // separate turns on a shared bus.
  return onSharedBus(hw, __func__, [&] { return zorbe_read_i2c_byte_generic(hw, byte_offset, dev_addr, data); });
}

int32_t zorbe_write_i2c_byte_qxb(zorbe_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8 data) {
  ZORBE_ENTER();
  return onSharedBus(hw, __func__, [&] { return zorbe_write_i2c_byte_generic(hw, byte_offset, dev_addr, data); });
}
