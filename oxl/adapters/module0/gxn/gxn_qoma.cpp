/*
 * Fills the MAC, NVM and PHY operation tables of a controller family with five types and
 * implements the operations that differ from the generic ones. The parameter functions build on
 * each other: the MAC one sets the media type and FPGA flag that the PHY one tests, and the NVM
 * one sets the word size that bounds the SWSM semaphore's tries. Small type predicates pick the
 * variant throughout, including which semaphore guards the NVM and the PHY. State kept between
 * calls is the SMBI time-out count and the local-address flag in dev_spec._Qoma, and the serdes
 * link state in hw->mac.
 */
#include "oxl/adapters/module0/gxn/gxn_qoma.h"

#include <algorithm>
#include <iterator>

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_device_ids.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_manage.h"
#include "oxl/adapters/module0/gxn/gxn_nvm.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/adapters/module0/gxn/gxn_phy.h"
#include "oxl/adapters/module0/gxn/gxn_phy_generic.h"
#include "oxl/os/oxl_debug.h"

namespace {

#define GXN_LOG(...) OxlMaskedDebugPrint(GXN_DEBUG, __VA_ARGS__)

constexpr UINT32 kSmbi = 1u << 0;
constexpr UINT32 kSwesmbi = 1u << 1;
// The same bit position as SWESMBI, but in the interport lock register and not in SWSM.
constexpr UINT32 kInterPortLock = 1u << 1;
constexpr UINT32 kSwFlag = 1u << 5;
constexpr UINT32 kSemaphorePollUs = 50;
constexpr UINT32 kSmbCounterLimit = 3;
// Ten tries with 2 ms between them bound the wait for the software flag at about 20 ms.
constexpr UINT32 kSwFlagTries = 10;

constexpr UINT32 kCtrlSlu = 1u << 6;
constexpr UINT32 kCtrlFd = 1u << 0;
constexpr UINT32 kCtrlForceSpeed = 1u << 11;
constexpr UINT32 kCtrlForceDuplex = 1u << 12;
constexpr UINT32 kCtrlDeviceReset = 1u << 26;
constexpr UINT32 kCtrlBit29 = 1u << 29;
constexpr UINT32 kStatusLinkUp = 1u << 1;
constexpr UINT32 kCtrlExtEeReset = 1u << 13;
constexpr UINT32 kTxcwAneg = 1u << 31;
constexpr UINT32 kRxcwSynch = 1u << 30;
constexpr UINT32 kRxcwC = 1u << 29;
constexpr UINT32 kRxcwIv = 1u << 27;

constexpr UINT32 kEecdSizeShift = 11;
constexpr UINT32 kEecdSizeMask = 0xFu << kEecdSizeShift;
constexpr UINT32 kEecdFlashInUse = 0x3u << 15;
constexpr UINT32 kEecdFlupd = 1u << 19;
constexpr UINT32 kEecdSecValid = 1u << 20;
constexpr UINT32 kEecdAutoRdBits = 0x3u << 6;
constexpr UINT32 kFlashUpdateTries = 2000;
constexpr UINT32 kFlopUnlockOpcode = 0xDB;
constexpr UINT32 kMngConfig = 0x01010;
constexpr UINT32 kMngConfigDone = 1u << 18;
constexpr UINT32 kFwsmModeMask = 0x0000000E;

constexpr UINT32 kPhyIdQomc = 0x01410CC0;
constexpr UINT32 kPhyIdsQomd[2] = {0x01410CB1, 0x01410CD0};

// The counters the family reads after the base ones, in order.
constexpr UINT32 kQomaCounters[] = {
    0x0405C, 0x04060, 0x04064, 0x04068, 0x0406C, 0x04070, 0x040D8, 0x040DC, 0x040E0, 0x040E4,
    0x040E8, 0x040EC, 0x04004, 0x0400C, 0x04034, 0x0403C, 0x040F8, 0x040FC, 0x040B4, 0x040B8,
    0x040BC, 0x04100, 0x04124, 0x04104, 0x04108, 0x0410C, 0x04110, 0x04118, 0x0411C, 0x04120,
};

gxn_dev_spec_qoma& familyState(gxn_hw* hw) { return hw->dev_spec._Qoma; }
UINT32 typeOf(const gxn_hw* hw) { return hw->mac.type; }
bool dualPort(const gxn_hw* hw) { return typeOf(hw) == gxn_qoma || typeOf(hw) == gxn_qomb; }
bool qomdOrQome(const gxn_hw* hw) { return typeOf(hw) == gxn_qomd || typeOf(hw) == gxn_qome; }
// Relies on the order of the type values: anything numbered from gxn_qomc to gxn_qome counts as
// single-port, so a type added between them would join the group. qomdOrQome picks out two of
// these, and several choices below split gxn_qomc from them.
bool singlePort(const gxn_hw* hw) { return typeOf(hw) >= gxn_qomc && typeOf(hw) <= gxn_qome; }

template <typename Range>
bool among(UINT32 value, const Range& values) {
  return std::find(std::begin(values), std::end(values), value) != std::end(values);
}

void setBits(gxn_hw* hw, UINT32 reg, UINT32 bits) { gxn_write_reg(hw, reg, gxn_read_reg(hw, reg) | bits); }
void clearBits(gxn_hw* hw, UINT32 reg, UINT32 bits) { gxn_write_reg(hw, reg, gxn_read_reg(hw, reg) & ~bits); }

// Takes no claim of its own and reports a missing reader as an NVM error, so callers need not test
// the pointer.
int32_t nvmRead(gxn_hw* hw, UINT16 offset, UINT16* data) {
  return hw->nvm.ops.read ? hw->nvm.ops.read(hw, offset, 1, data) : GXN_ERR_NVM;
}

// Waits up to 2000 ms for EECD's flash update to end.
bool flashUpdateIdle(gxn_hw* hw) {
  for (UINT32 i = 0; i < kFlashUpdateTries; ++i) {
    // The delay comes before the read, so an update that was just requested has a millisecond
    // before the bit is first looked at.
    gxn_msec_delay(1);
    if ((gxn_read_reg(hw, GXN_EECD) & kEecdFlupd) == 0) return true;
  }
  return false;
}

// line is a format with one %s. The function name is passed as text because __func__ here would
// name this helper and not the link check.
void enterAutonegProgress(gxn_hw* hw, const char* line) {
  hw->mac.serdes_link_state = gxn_serdes_link_autoneg_progress;
  hw->mac.serdes_has_link = false;
  GXN_LOG(line, "gxn_check_for_serdes_link_qoma");
}

void goDown(gxn_hw* hw) {
  hw->mac.serdes_has_link = false;
  hw->mac.serdes_link_state = gxn_serdes_link_down;
  GXN_LOG("%s: ANYSTATE  -> DOWN\n", "gxn_check_for_serdes_link_qoma");
}

// Undoes a forced link: TXCW gets the whole saved word back and CTRL loses SLU. ctrl is the value
// read when the link check began, so CTRL must not have been changed between that read and this
// call.
void restartAutoneg(gxn_hw* hw, UINT32 ctrl, const char* line) {
  gxn_write_reg(hw, GXN_TXCW, hw->mac.txcw);
  gxn_write_reg(hw, GXN_CTRL, ctrl & ~kCtrlSlu);
  enterAutonegProgress(hw, line);
}

}  // namespace

// ---- Filler and parameters

void gxn_init_function_pointers_qoma(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Just the three parameter functions are installed here; the other operations appear when these
  // are run.
  hw->mac.ops.init_params = gxn_init_mac_params_qoma;
  hw->nvm.ops.init_params = gxn_init_nvm_params_qoma;
  hw->phy.ops.init_params = gxn_init_phy_params_qoma;
}

int32_t gxn_init_mac_params_qoma(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_mac_info& mac = hw->mac;
  gxn_mac_operations& ops = mac.ops;
  // A device ID in neither list is taken as copper. Fiber and serdes share their set-up and speed
  // functions and differ in how the link is checked.
  if (among(hw->device_id, GXN_QOMA_FIBER_DEVICE_IDS)) {
    hw->phy.media_type = gxn_media_type_fiber;
    ops.setup_physical_interface = gxn_setup_fiber_serdes_link_qoma;
    ops.check_for_link = gxn_check_for_fiber_link_generic;
    ops.get_link_up_info = gxn_get_speed_and_duplex_fiber_serdes_generic;
  } else if (among(hw->device_id, GXN_QOMA_SERDES_DEVICE_IDS)) {
    hw->phy.media_type = gxn_media_type_internal_serdes;
    ops.setup_physical_interface = gxn_setup_fiber_serdes_link_qoma;
    ops.check_for_link = gxn_check_for_serdes_link_qoma;
    ops.get_link_up_info = gxn_get_speed_and_duplex_fiber_serdes_generic;
  } else {
    hw->phy.media_type = gxn_media_type_copper;
    ops.setup_physical_interface = gxn_setup_copper_link_qoma;
    ops.check_for_link = gxn_check_for_copper_link_generic;
    ops.get_link_up_info = gxn_get_speed_and_duplex_copper_generic;
    // Has to be known before the PHY parameters are set, because they choose the PHY type and its
    // register accessors by this flag.
    if (hw->device_id == GXN_DEV_ID_QOMD_FPGA) mac.is_fpga = true;
  }
  mac.mta_reg_count = 128;
  // With 15 entries the last index is 14, the one that gxn_set_laa_state_qoma writes on a
  // gxn_qoma.
  mac.rar_entry_count = 15;
  mac.asf_firmware_present = true;
  mac.adaptive_ifs = true;
  ops.get_bus_info = gxn_get_bus_info_pcie_generic;
  ops.reset_hw = gxn_reset_hw_qoma;
  ops.init_hw = gxn_init_hw_qoma;
  ops.setup_link = gxn_setup_link_qoma;
  ops.update_mc_addr_list = gxn_update_mc_addr_list_generic;
  ops.write_vfta = gxn_write_vfta_generic;
  ops.clear_vfta = gxn_clear_vfta_qoma;
  ops.read_mac_addr = gxn_read_mac_addr_qoma;
  ops.id_led_init = gxn_id_led_init_generic;
  ops.setup_led = gxn_setup_led_generic;
  ops.cleanup_led = gxn_cleanup_led_generic;
  ops.led_off = gxn_led_off_generic;
  ops.clear_hw_cntrs = gxn_clear_hw_cntrs_qoma;
  // For these two types blink_led and has_fwsm are not touched here, so they keep whatever value
  // they had before.
  if (qomdOrQome(hw)) {
    ops.set_lan_id = gxn_set_lan_id_single_port;
    ops.check_mng_mode = gxn_check_mng_mode_qomd;
    ops.led_on = gxn_led_on_qomd;
  } else {
    mac.has_fwsm = true;
    ops.check_mng_mode = gxn_check_mng_mode_generic;
    ops.led_on = gxn_led_on_generic;
    ops.blink_led = gxn_blink_led_generic;
    if (typeOf(hw) == gxn_qomc) {
      ops.set_lan_id = gxn_set_lan_id_single_port;
      mac.arc_subsystem_valid = (gxn_read_reg(hw, GXN_FWSM) & kFwsmModeMask) != 0;
    }
  }
  gxn_dev_spec_qoma& s = familyState(hw);
  if (dualPort(hw)) {
    // The other port of the card came first: it has dealt with SMBI already.
    const UINT32 lock = gxn_read_reg(hw, GXN_QOMA_INTERPORT_LOCK);
    // The port that finds the lock bit set leaves SWSM alone. Clearing SMBI a second time could
    // take the semaphore away from the port that is already running.
    if (lock & kInterPortLock) {
      s.smb_counter = 0;
      return GXN_SUCCESS;
    }
    gxn_write_reg(hw, GXN_QOMA_INTERPORT_LOCK, lock | kInterPortLock);
  }
  const UINT32 swsm = gxn_read_reg(hw, GXN_SWSM);
  if (swsm & kSmbi) GXN_LOG("%s: Please update your Qoma Startlet\n", __func__);
  // An SMBI left over from earlier software is cleared, since the first semaphore request would
  // otherwise wait until it timed out.
  gxn_write_reg(hw, GXN_SWSM, swsm & ~kSmbi);
  s.smb_counter = 0;
  return GXN_SUCCESS;
}

int32_t gxn_init_nvm_params_qoma(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_nvm_info& nvm = hw->nvm;
  const UINT32 eecd = gxn_read_reg(hw, GXN_EECD);
  gxn_init_nvm_spi_access(hw, eecd);
  // Both bits of the field must be set; one alone still means an SPI EEPROM. Testing for non-zero
  // would choose the wrong type and size.
  if (singlePort(hw) && (eecd & kEecdFlashInUse) == kEecdFlashInUse) {
    nvm.type = gxn_nvm_flash_hw;
    nvm.word_size = 2048;
    gxn_write_reg(hw, GXN_EECD, eecd & ~kEecdSecValid);
  } else {
    nvm.type = gxn_nvm_eeprom_spi;
    // A size field of 2 gives 2^8 = 256 words. The cap at 14 keeps the result at 16384 words: a
    // field of 15 would ask for 2^21, which does not fit the 16-bit word_size.
    const UINT32 exponent = std::min<UINT32>(((eecd & kEecdSizeMask) >> kEecdSizeShift) + 6, 14);
    nvm.word_size = static_cast<UINT16>(1u << exponent);
  }
  gxn_nvm_operations& ops = nvm.ops;
  // The same EXTCNF_CTRL flag guards both NVM and PHY on these types. A claim nested inside
  // another would be granted, and its release would drop the outer claim as well.
  if (qomdOrQome(hw)) {
    ops.acquire = gxn_get_hw_semaphore_qomd;
    ops.release = gxn_put_hw_semaphore_qomd;
  } else {
    ops.acquire = gxn_acquire_nvm_qoma;
    ops.release = gxn_release_nvm_qoma;
  }
  ops.read = gxn_read_nvm_eerd;
  ops.update = gxn_update_nvm_checksum_qoma;
  ops.validate = gxn_validate_nvm_checksum_qoma;
  ops.valid_led_default = gxn_valid_led_default_qoma;
  ops.write = gxn_write_nvm_qoma;
  return GXN_SUCCESS;
}

int32_t gxn_init_phy_params_qoma(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_phy_info& phy = hw->phy;
  // Needs the media type from gxn_init_mac_params_qoma. Without copper no PHY operation is
  // installed, and the type alone tells later code that there is none.
  if (phy.media_type != gxn_media_type_copper) {
    phy.type = gxn_phy_none;
    return GXN_SUCCESS;
  }
  gxn_phy_operations& ops = phy.ops;
  phy.addr = 1;
  phy.autoneg_mask = 0x2F;
  phy.reset_delay_us = 100;
  ops.check_reset_block = gxn_check_reset_block_generic;
  ops.reset = gxn_phy_hw_reset_generic;
  ops.set_d0_lplu_state = gxn_set_d0_lplu_state_qoma;
  ops.set_d3_lplu_state = gxn_set_d3_lplu_state_generic;
  ops.power_up = gxn_power_up_phy_copper;
  ops.power_down = gxn_power_down_phy_copper_qoma;
  // Two slots because gxn_qomd and gxn_qome may carry either of two IDs; the other types put the
  // same ID in both.
  UINT32 expected[2] = {GXN_PHY_ID_QYGA_2, GXN_PHY_ID_QYGA_2};
  if (typeOf(hw) == gxn_qomc || qomdOrQome(hw)) {
    if (qomdOrQome(hw)) {
      GXN_LOG("Shared code requesting mutex init, we ignore");
      phy.type = hw->mac.is_fpga ? gxn_phy_m88 : gxn_phy_qygc;
      ops.read_reg = hw->mac.is_fpga ? gxn_read_phy_reg_m88 : gxn_read_phy_reg_qygc2;
      ops.write_reg = hw->mac.is_fpga ? gxn_write_phy_reg_m88 : gxn_write_phy_reg_qygc2;
      ops.acquire = gxn_get_hw_semaphore_qomd;
      ops.release = gxn_put_hw_semaphore_qomd;
      // Replaces the two functions installed above: here the setting lives in a MAC register and
      // not in the PHY.
      ops.set_d0_lplu_state = gxn_set_d0_lplu_state_qomd;
      ops.set_d3_lplu_state = gxn_set_d3_lplu_state_qomd;
      expected[0] = kPhyIdsQomd[0];
      expected[1] = kPhyIdsQomd[1];
    } else {
      phy.type = gxn_phy_m88;
      ops.read_reg = gxn_read_phy_reg_m88;
      ops.write_reg = gxn_write_phy_reg_m88;
      ops.acquire = gxn_get_hw_semaphore_qoma;
      ops.release = gxn_put_hw_semaphore_qoma;
      expected[0] = expected[1] = kPhyIdQomc;
    }
    ops.get_cfg_done = gxn_get_cfg_done_generic;
    ops.get_info = gxn_get_phy_info_m88;
    ops.check_polarity = gxn_check_polarity_m88;
    ops.force_speed_duplex = gxn_phy_force_speed_duplex_m88;
    ops.get_cable_length = gxn_get_cable_length_m88;
    ops.commit = gxn_phy_sw_reset_generic;
  } else {
    phy.type = gxn_phy_qyga_2;
    ops.get_cfg_done = gxn_get_cfg_done_qoma;
    ops.get_info = gxn_get_phy_info_qyga;
    ops.check_polarity = gxn_check_polarity_qyga;
    ops.force_speed_duplex = gxn_phy_force_speed_duplex_qyga;
    ops.get_cable_length = gxn_get_cable_length_qyga_2;
    ops.read_reg = gxn_read_phy_reg_qyga;
    ops.write_reg = gxn_write_phy_reg_qyga;
    ops.acquire = gxn_get_hw_semaphore_qoma;
    ops.release = gxn_put_hw_semaphore_qoma;
  }
  // Must follow the choice of accessors and semaphore, since reading the ID already goes through
  // them.
  const int32_t ret = gxn_get_phy_id_qoma(hw);
  if (ret) {
    GXN_LOG("%s: Error getting PHY ID\n", __func__);
    return ret;
  }
  if (phy.id == expected[0] || phy.id == expected[1]) return GXN_SUCCESS;
  GXN_LOG("%s: PHY ID unknown: type = 0x%08x\n", __func__, static_cast<unsigned>(phy.id));
  return GXN_ERR_PHY;
}

// The dual-port types are assigned their ID without a bus access, so the comparison in
// gxn_init_phy_params_qoma passes for them by construction.
int32_t gxn_get_phy_id_qoma(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (typeOf(hw) == gxn_qomc) return gxn_get_phy_id(hw);
  if (!qomdOrQome(hw)) {
    hw->phy.id = GXN_PHY_ID_QYGA_2;  // the dual-port parts' PHY is not asked
    return GXN_SUCCESS;
  }
  UINT16 value = 0;
  int32_t ret = gxn_read_phy_reg(hw, 2, &value);
  if (ret) return ret;
  hw->phy.id = static_cast<UINT32>(value) << 16;
  gxn_usec_delay(20);
  ret = gxn_read_phy_reg(hw, 3, &value);
  if (ret) return ret;
  // The low four bits stay in the ID as well as going into revision, so the later comparison is
  // exact down to the revision. Register values 0x0141 and 0x0CB1 give 0x01410CB1, the first
  // accepted ID, with revision 1.
  hw->phy.id |= value;
  hw->phy.revision = value & 0xFu;
  return GXN_SUCCESS;
}

// ---- Semaphores

int32_t gxn_get_hw_semaphore_qoma(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_dev_spec_qoma& s = familyState(hw);
  // With 2048 NVM words this is 2049 polls of 50 us, about 100 ms for each of the two stages.
  // Before word_size is set each stage gets one try.
  const UINT32 tries = hw->nvm.word_size + 1u;
  // A stuck SMBI has cost three time-outs already: look once.
  const UINT32 smbiTries = s.smb_counter >= kSmbCounterLimit ? 1 : tries;
  UINT32 i = 0;
  for (; i < smbiTries; ++i) {
    if ((gxn_read_reg(hw, GXN_SWSM) & kSmbi) == 0) break;
    gxn_usec_delay(kSemaphorePollUs);
  }
  // An SMBI that stays set is counted but does not end the attempt: SWESMBI alone decides the
  // result. The count goes back to zero in gxn_init_mac_params_qoma, after which the full wait
  // applies again.
  if (i == smbiTries) {
    GXN_LOG("%s: Driver can't access device - SMBI bit is set.\n", __func__);
    ++s.smb_counter;
  }
  for (i = 0; i < tries; ++i) {
    // The request is repeated on each try, because the bit reads back set just when it has been
    // granted.
    gxn_write_reg(hw, GXN_SWSM, gxn_read_reg(hw, GXN_SWSM) | kSwesmbi);
    if (gxn_read_reg(hw, GXN_SWSM) & kSwesmbi) return GXN_SUCCESS;
    gxn_usec_delay(kSemaphorePollUs);
  }
  // Both bits are given up, so that an attempt that failed halfway does not block the next one.
  gxn_put_hw_semaphore_qoma(hw);
  GXN_LOG("%s: Driver can't access the NVM\n", __func__);
  return GXN_ERR_NVM;
}

void gxn_put_hw_semaphore_qoma(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  clearBits(hw, GXN_SWSM, kSmbi | kSwesmbi);
}

int32_t gxn_get_hw_semaphore_qomc(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  for (UINT32 i = 0; i < kSwFlagTries; ++i) {
    // Same pattern as SWESMBI, in another register: set the flag, read it back, and own it if it
    // stayed.
    const UINT32 control = gxn_read_reg(hw, GXN_EXTCNF_CTRL) | kSwFlag;
    gxn_write_reg(hw, GXN_EXTCNF_CTRL, control);
    if (gxn_read_reg(hw, GXN_EXTCNF_CTRL) & kSwFlag) return GXN_SUCCESS;
    gxn_msec_delay(2);
  }
  // Withdraws the request; a flag that took hold after the last look would otherwise have no owner
  // to release it.
  gxn_put_hw_semaphore_qomc(hw);
  GXN_LOG("%s: Driver can't access the PHY\n", __func__);
  return GXN_ERR_PHY;
}

void gxn_put_hw_semaphore_qomc(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  clearBits(hw, GXN_EXTCNF_CTRL, kSwFlag);
}

int32_t gxn_get_hw_semaphore_qomd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  GXN_LOG("Shared code requesting mutex acquire, we ignore");
  // The qomc flag does all the work; this pair adds log lines around it.
  const int32_t ret = gxn_get_hw_semaphore_qomc(hw);
  if (ret) GXN_LOG("Shared code requesting mutex release, we ignore");
  return ret;
}

void gxn_put_hw_semaphore_qomd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_put_hw_semaphore_qomc(hw);
  GXN_LOG("Shared code requesting mutex release, we ignore");
}

int32_t gxn_acquire_nvm_qoma(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  int32_t ret = gxn_get_hw_semaphore_qoma(hw);
  if (ret) return ret;
  // A gxn_qomc needs no more than the semaphore; the dual-port types must also win the generic NVM
  // request. If that fails the semaphore is returned, so a failed call leaves nothing held.
  if (typeOf(hw) == gxn_qomc) return GXN_SUCCESS;
  ret = gxn_acquire_nvm_generic(hw);
  if (ret) gxn_put_hw_semaphore_qoma(hw);
  return ret;
}

void gxn_release_nvm_qoma(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Releases in the reverse order of the acquire, so the semaphore still covers the generic
  // release.
  gxn_release_nvm_generic(hw);
  gxn_put_hw_semaphore_qoma(hw);
}

// ---- NVM

void gxn_validate_nvm_bits_qoma(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  gxn_trace_entry(__func__);
  if (!data) return;
  // Forces certain bits in the words about to be written, changing the caller's buffer. A value of
  // 0x03C0 for word 0x1B becomes 0x0380 on a gxn_qomd, which loses bit 6, and 0 on the other
  // types, which lose bits 6 to 9.
  for (UINT32 i = 0; i < words; ++i) {
    const UINT32 word = offset + i;
    if (word == 0x19) data[i] |= 1u << 12;
    if (word == 0x1B) data[i] &= typeOf(hw) == gxn_qomd ? ~(1u << 6) : ~(0xFu << 6);
    if (word == 0x4A && singlePort(hw) && hw->nvm.type == gxn_nvm_flash_hw) data[i] &= ~(1u << 5);
  }
}

int32_t gxn_write_nvm_qoma(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  gxn_trace_entry(__func__);
  // Runs ahead of both write paths, so neither can store the words without the forced bits. It
  // accepts a null buffer, which gxn_write_nvm_eewr_qoma then rejects.
  gxn_validate_nvm_bits_qoma(hw, offset, words, data);
  if (dualPort(hw)) return gxn_write_nvm_spi(hw, offset, words, data);
  if (singlePort(hw)) return gxn_write_nvm_eewr_qoma(hw, offset, words, data);
  return GXN_ERR_NVM;
}

int32_t gxn_write_nvm_eewr_qoma(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  gxn_trace_entry(__func__);
  const gxn_nvm_info& nvm = hw->nvm;
  // The offset is checked before the subtraction, so word_size - offset is positive when the count
  // is compared. Zero words are an error, not an empty success.
  if (!data || offset >= nvm.word_size || words > nvm.word_size - offset || words == 0) {
    GXN_LOG("%s: nvm parameter(s) out of bounds\n", __func__);
    return GXN_ERR_NVM;
  }
  for (UINT16 i = 0; i < words; ++i) {
    // Waits before the write in case an earlier one is still running, and again after it, so the
    // last word is finished when the function returns.
    int32_t ret = gxn_poll_eerd_eewr_done(hw, 1);
    if (ret) return ret;
    // Value 0x8000 for word 0x23 gives 0x8000008D: data in the upper half, address shifted by two,
    // start in bit 0.
    gxn_write_reg(hw, GXN_EEWR,
                  static_cast<UINT32>(data[i]) << 16 | static_cast<UINT32>(offset + i) << 2 | 1u);
    ret = gxn_poll_eerd_eewr_done(hw, 1);
    if (ret) return ret;
  }
  return GXN_SUCCESS;
}

int32_t gxn_update_nvm_checksum_qoma(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  const int32_t ret = gxn_update_nvm_checksum_generic(hw);
  // An SPI EEPROM is finished once the generic update has written the checksum. A flash still
  // needs the commit below.
  if (ret || hw->nvm.type != gxn_nvm_flash_hw) return ret;
  // FLUPD is both request and busy sign. A running update must end before the bit is set again,
  // and the last wait sees the new one through.
  if (!flashUpdateIdle(hw)) return GXN_ERR_NVM;
  if (((gxn_read_reg(hw, GXN_FLOP) >> 8) & 0xFF) == kFlopUnlockOpcode) {
    gxn_write_reg(hw, GXN_HICR, 0x40);
    // The flush makes the first value reach HICR before the second one follows.
    gxn_write_flush(hw);
    gxn_write_reg(hw, GXN_HICR, 0x80);
  }
  setBits(hw, GXN_EECD, kEecdFlupd);
  return flashUpdateIdle(hw) ? GXN_SUCCESS : GXN_ERR_NVM;
}

int32_t gxn_validate_nvm_checksum_qoma(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (hw->nvm.type == gxn_nvm_flash_hw) {
    // gxn_fix_nvm_checksum_qoma: word 0x23 bit 15 set once, and committed.
    UINT16 word = 0;
    // The two tests share one variable: after the second read, word holds word 0x23, which is the
    // value changed and written back. Once bit 15 is set the condition fails, so later calls write
    // nothing.
    if (nvmRead(hw, 0x10, &word) == GXN_SUCCESS && (word & (1u << 4)) == 0 &&
        nvmRead(hw, 0x23, &word) == GXN_SUCCESS && (word & (1u << 15)) == 0) {
      word |= 1u << 15;
      // Changing word 0x23 changes the sum over the NVM, so the checksum has to be renewed or the
      // validation below would fail. That validation also judges whether the repair worked.
      if (gxn_write_nvm(hw, 0x23, 1, &word) == GXN_SUCCESS) gxn_update_nvm_checksum(hw);
    }
  }
  return gxn_validate_nvm_checksum_generic(hw);
}

int32_t gxn_valid_led_default_qoma(gxn_hw* hw, UINT16* data) {
  gxn_trace_entry(__func__);
  // A failed read becomes 0xFFFF. The dual-port types then replace it with 0x8911, whereas the
  // single-port ones hand 0xFFFF on and replace just the value 0xF746.
  if (nvmRead(hw, 0x04, data)) *data = 0xFFFF;
  if (singlePort(hw)) {
    if (*data == 0xF746) *data = 0x1811;
  } else if (*data == 0x0000 || *data == 0xFFFF) {
    *data = 0x8911;
  }
  return GXN_SUCCESS;
}

// ---- Reset, initialisation and link

int32_t gxn_reset_hw_qoma(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // A failure here is logged and the reset goes on regardless.
  if (gxn_disable_pcie_master_generic(hw)) GXN_LOG("%s: PCI-E Master disable polling has failed.\n", __func__);
  GXN_LOG("%s: Masking off all interrupts\n", __func__);
  // Interrupts, receiver and transmitter are shut off and the writes flushed before the 10 ms
  // pause, so that little is still in flight when the reset strikes.
  gxn_write_reg(hw, GXN_IMC, 0xFFFFFFFF);
  gxn_write_reg(hw, GXN_RCTL, 0);
  clearBits(hw, GXN_TCTL, 1u << 1);
  gxn_write_flush(hw);
  gxn_msec_delay(10);
  // Starts as an error so that a type which takes no semaphore, or fails to get it, releases
  // nothing afterwards. The reset is issued either way.
  int32_t semaphore = GXN_ERR_CONFIG;
  if (typeOf(hw) == gxn_qomc) semaphore = gxn_get_hw_semaphore_qomc(hw);
  if (qomdOrQome(hw)) semaphore = gxn_get_hw_semaphore_qomd(hw);
  GXN_LOG("%s: Issuing a global reset to MAC\n", __func__);
  gxn_write_reg(hw, GXN_CTRL, gxn_read_reg(hw, GXN_CTRL) | kCtrlDeviceReset);
  if (qomdOrQome(hw) && semaphore == GXN_SUCCESS) gxn_put_hw_semaphore_qomd(hw);
  if (hw->nvm.type == gxn_nvm_flash_hw) {
    gxn_usec_delay(10);
    // Set before the wait for the automatic NVM read below, so that the wait covers this reset as
    // well.
    setBits(hw, GXN_CTRL_EXT, kCtrlExtEeReset);
    gxn_write_flush(hw);
  }
  int32_t ret = gxn_get_auto_rd_done_generic(hw);
  if (ret) return ret;
  if (dualPort(hw))
    clearBits(hw, GXN_EECD, kEecdAutoRdBits);
  else
    gxn_msec_delay(25);
  // Interrupts are masked again because the device reset came after the first mask. The value of
  // ICR is dropped; the read is made for its effect on pending causes.
  gxn_write_reg(hw, GXN_IMC, 0xFFFFFFFF);
  gxn_read_reg(hw, GXN_ICR);
  if (typeOf(hw) == gxn_qoma) {
    ret = gxn_check_alt_mac_addr_generic(hw);
    if (ret) return ret;
    // Writes hw->mac.addr to the last receive address entry again after the reset, and makes
    // gxn_init_hw_qoma leave that entry out.
    gxn_set_laa_state_qoma(hw, true);
  }
  // With the state at down, the next serdes check that sees a good signal takes its default branch
  // and restarts autonegotiation.
  if (hw->phy.media_type == gxn_media_type_internal_serdes) hw->mac.serdes_link_state = gxn_serdes_link_down;
  return GXN_SUCCESS;
}

namespace {

// Sets register bits that depend on the type, each by read, change and write so that the other
// bits survive. gxn_init_hw_qoma runs this first and skips it when disable_hw_init_bits is set.
void initializeHwBits(gxn_hw* hw) {
  setBits(hw, 0x03828, 1u << 22);
  setBits(hw, 0x03928, 1u << 22);
  UINT32 value = gxn_read_reg(hw, 0x03840) & ~(0xFu << 27);
  // Bits 27 to 30 are cleared for all types. Dual-port types then get bits 23 to 26, gxn_qomd and
  // gxn_qome bit 26 alone, and a gxn_qomc none.
  value |= dualPort(hw) ? 0xFu << 23 : qomdOrQome(hw) ? 1u << 26 : 0;
  gxn_write_reg(hw, 0x03840, value);
  if (dualPort(hw)) {
    value = gxn_read_reg(hw, 0x03940) & ~(0x3u << 29);
    value |= 1u << 22 | 0x7u << 24;
    // Bit 28 is written as the opposite of bit 28 in TCTL, so a later change to that TCTL bit
    // would have to be followed here.
    if (gxn_read_reg(hw, GXN_TCTL) & (1u << 28))
      value &= ~(1u << 28);
    else
      value |= 1u << 28;
    gxn_write_reg(hw, 0x03940, value);
  } else {
    clearBits(hw, GXN_CTRL, kCtrlBit29);
    gxn_write_reg(hw, GXN_CTRL_EXT, (gxn_read_reg(hw, GXN_CTRL_EXT) & ~(1u << 23)) | 1u << 22);
  }
  if (typeOf(hw) == gxn_qoma) setBits(hw, 0x01100, 1u << 0);
  if (dualPort(hw)) clearBits(hw, GXN_CTRL_EXT, 1u << 19);
  // Another test that depends on the order of the type values: it covers the types up to and
  // including gxn_qomc.
  if (typeOf(hw) <= gxn_qomc) setBits(hw, 0x05008, 0x3u << 16);
  if (qomdOrQome(hw)) {
    setBits(hw, GXN_GCR, 1u << 22);
    setBits(hw, 0x05B64, 1u << 0);
  }
}

// Replaces bits 16 to 22 and bit 24 and keeps the rest: 0x00050008 becomes 0x01410008. Bit 22, set
// by initializeHwBits, is part of the new value and so remains set.
UINT32 transmitThresholds(UINT32 value) { return (value & 0xFE80FFFF) | 0x01410000; }

}  // namespace

int32_t gxn_init_hw_qoma(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // With a local address present 14 of the 15 entries are initialised, and index 14 is left alone.
  const UINT16 entries = hw->mac.rar_entry_count;
  if (!hw->mac.disable_hw_init_bits) initializeHwBits(hw);
  if (gxn_id_led_init(hw)) GXN_LOG("%s: Error initializing identification LED\n", __func__);
  GXN_LOG("%s: Initializing the IEEE VLAN\n", __func__);
  gxn_clear_vfta(hw);
  // The last entry keeps a locally administered address.
  gxn_init_rx_addrs_generic(hw, gxn_get_laa_state_qoma(hw) ? static_cast<UINT16>(entries - 1) : entries);
  GXN_LOG("%s: Zeroing the MTA\n", __func__);
  for (UINT32 i = 0; i < hw->mac.mta_reg_count; ++i) gxn_write_reg_array(hw, GXN_MTA, i, 0);
  // A failed link set-up does not stop the initialisation: the transmit settings and counters are
  // still handled, and the result is returned at the end.
  const int32_t ret = gxn_setup_link(hw);
  gxn_write_reg(hw, 0x03828, transmitThresholds(gxn_read_reg(hw, 0x03828)));
  if (typeOf(hw) == gxn_qomc) gxn_enable_tx_pkt_filtering_generic(hw);
  if (singlePort(hw)) setBits(hw, GXN_GCR, 1u << 27);
  if (dualPort(hw)) gxn_write_reg(hw, 0x03928, transmitThresholds(gxn_read_reg(hw, 0x03928)));
  // Done after the link set-up, so that events counted during it do not show up in the statistics.
  gxn_clear_hw_cntrs_qoma(hw);
  return ret;
}

int32_t gxn_setup_link_qoma(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // The default request must be resolved before the generic set-up runs. The dual-port types leave
  // it to that function.
  if (singlePort(hw) && hw->fc.requested_mode == gxn_fc_default) hw->fc.requested_mode = gxn_fc_full;
  return gxn_setup_link_generic(hw);
}

int32_t gxn_setup_copper_link_qoma(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // One write sets SLU and drops both force bits, leaving speed and duplex to be settled by the
  // PHY and not fixed by the MAC.
  gxn_write_reg(hw, GXN_CTRL,
                (gxn_read_reg(hw, GXN_CTRL) | kCtrlSlu) & ~(kCtrlForceSpeed | kCtrlForceDuplex));
  int32_t ret = GXN_SUCCESS;
  switch (hw->phy.type) {
    case gxn_phy_m88:
    case gxn_phy_qygc:
      ret = gxn_copper_link_setup_m88(hw);
      break;
    case gxn_phy_qyga_2:
      ret = gxn_copper_link_setup_qyga(hw);
      break;
    default:
      return GXN_ERR_PHY;
  }
  if (ret) return ret;
  return gxn_setup_copper_link_generic(hw);
}

int32_t gxn_setup_fiber_serdes_link_qoma(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (dualPort(hw)) gxn_write_reg(hw, GXN_MPHY_CONTROL, 0x400);
  return gxn_setup_fiber_serdes_link_generic(hw);
}

int32_t gxn_check_for_serdes_link_qoma(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Each call moves the link state by at most one step, so it has to be called repeatedly. From
  // down with a good signal, the first call restarts autonegotiation; a later one that sees C and
  // link-up reaches the complete state and reports the link.
  gxn_mac_info& mac = hw->mac;
  const UINT32 ctrl = gxn_read_reg(hw, GXN_CTRL);
  const UINT32 status = gxn_read_reg(hw, GXN_STATUS);
  // The first value is thrown away and the register read again 10 us later, so the decision rests
  // on a fresh sample.
  gxn_read_reg(hw, GXN_RXCW);
  gxn_usec_delay(10);
  UINT32 rxcw = gxn_read_reg(hw, GXN_RXCW);
  // Without synchronisation the link is down whatever the state was, so this test precedes the
  // state machine.
  if (!(rxcw & kRxcwSynch)) {
    goDown(hw);
    return GXN_SUCCESS;
  }
  if (!(rxcw & kRxcwIv)) {
    switch (mac.serdes_link_state) {
      case gxn_serdes_link_autoneg_complete:
        // Losing link-up here goes back to waiting without rewriting TXCW or CTRL, unlike the fall
        // from the forced state.
        if (status & kStatusLinkUp) {
          mac.serdes_has_link = true;
        } else {
          enterAutonegProgress(hw, "%s: AN_UP     -> AN_PROG\n");
        }
        break;
      case gxn_serdes_link_forced_up:
        // C means the partner is sending configuration after all, so the forced link is given up
        // in favour of negotiation.
        if (!(rxcw & kRxcwC)) {
          mac.serdes_has_link = true;
        } else {
          restartAutoneg(hw, ctrl, "%s: FORCED_UP -> AN_PROG\n");
        }
        break;
      case gxn_serdes_link_autoneg_progress:
        if (rxcw & kRxcwC) {
          if (status & kStatusLinkUp) {
            mac.serdes_link_state = gxn_serdes_link_autoneg_complete;
            GXN_LOG("%s: AN_PROG   -> AN_UP\n", __func__);
            mac.serdes_has_link = true;
          } else {
            // serdes_has_link needs no change: enterAutonegProgress, which leads into this state,
            // has already cleared it. The next call with a good signal restarts negotiation from
            // down.
            mac.serdes_link_state = gxn_serdes_link_down;
            GXN_LOG("%s: AN_PROG   -> DOWN\n", __func__);
          }
        } else {
          // The partner sends no configuration: force the link up.
          gxn_write_reg(hw, GXN_TXCW, mac.txcw & ~kTxcwAneg);
          gxn_write_reg(hw, GXN_CTRL, ctrl | kCtrlSlu | kCtrlFd);
          // Nothing was negotiated, so flow control is configured here. On failure the state is
          // still autonegotiation in progress, and the next call can try to force the link again.
          const int32_t ret = gxn_config_fc_after_link_up_generic(hw);
          if (ret) {
            GXN_LOG("%s: Error config flow control\n", __func__);
            return ret;
          }
          mac.serdes_link_state = gxn_serdes_link_forced_up;
          mac.serdes_has_link = true;
          GXN_LOG("%s: AN_PROG   -> FORCED_UP\n", __func__);
        }
        break;
      default:
        restartAutoneg(hw, ctrl, "%s: DOWN      -> AN_PROG\n");
        break;
    }
    return GXN_SUCCESS;
  }
  // Invalid symbols were seen, so five more samples are taken over about 50 us. One sample that
  // has IV set and lacks SYNCH or C brings the link down; SYNCH without C is therefore not enough.
  for (int i = 0; i < 5; ++i) {
    gxn_usec_delay(10);
    rxcw = gxn_read_reg(hw, GXN_RXCW);
    if ((rxcw & kRxcwIv) && (rxcw & (kRxcwSynch | kRxcwC)) != (kRxcwSynch | kRxcwC)) {
      goDown(hw);
      return GXN_SUCCESS;
    }
  }
  // The signal held, so negotiation is switched on in TXCW and the link waits in progress until a
  // later call.
  setBits(hw, GXN_TXCW, kTxcwAneg);
  enterAutonegProgress(hw, "%s: ANYSTATE  -> AN_PROG\n");
  return GXN_SUCCESS;
}

int32_t gxn_get_cfg_done_qoma(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Up to 100 looks with 1 ms between them, about 100 ms before the reset error.
  for (int i = 0; i < 100; ++i) {
    if (gxn_read_reg(hw, kMngConfig) & kMngConfigDone) return GXN_SUCCESS;
    gxn_msec_delay(1);
  }
  GXN_LOG("%s: MNG configuration cycle has not completed.\n", __func__);
  return GXN_ERR_RESET;
}

// ---- Smaller operations

void gxn_set_laa_state_qoma(gxn_hw* hw, bool state) {
  gxn_trace_entry(__func__);
  // For the other types the flag is not stored and no entry is written, which matches
  // gxn_get_laa_state_qoma answering false for them.
  if (typeOf(hw) != gxn_qoma) return;
  familyState(hw).laa_is_present = state;
  if (state && hw->mac.rar_entry_count > 0) gxn_rar_set(hw, hw->mac.addr, hw->mac.rar_entry_count - 1u);
}

bool gxn_get_laa_state_qoma(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  return typeOf(hw) == gxn_qoma && familyState(hw).laa_is_present;
}

int32_t gxn_read_mac_addr_qoma(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (typeOf(hw) == gxn_qoma) {
    // Comes before the generic read so that an alternate address can take effect; an error here
    // ends the call.
    const int32_t ret = gxn_check_alt_mac_addr_generic(hw);
    if (ret) return ret;
  }
  return gxn_read_mac_addr_generic(hw);
}

bool gxn_check_mng_mode_qomd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT16 word = 0;
  // An unreadable word counts as no management. Otherwise either of bits 13 and 14 is enough for a
  // yes, and that yes keeps gxn_power_down_phy_copper_qoma from acting.
  if (nvmRead(hw, 0x0F, &word)) return false;
  return (word & (0x3u << 13)) != 0;
}

int32_t gxn_led_on_qomd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT32 value = hw->mac.ledctl_mode2;
  // Without link, a LED whose byte is 0x0E also gets bit 6 of that byte: 0x00000E00 is written as
  // 0x00004E00. With link the stored value is used as it is.
  if (!(gxn_read_reg(hw, GXN_STATUS) & kStatusLinkUp)) {
    for (UINT32 shift = 0; shift < 32; shift += 8)
      if (((hw->mac.ledctl_mode2 >> shift) & 0xFF) == 0x0E) value |= 1u << (shift + 6);
  }
  gxn_write_reg(hw, GXN_LEDCTL, value);
  return GXN_SUCCESS;
}

bool gxn_check_phy_qomd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT16 value = 0;
  // True just for one pattern: register 21 all ones, then the low byte of register 10 all ones. A
  // failed read gives false, so an error is not reported as this condition.
  if (gxn_read_phy_reg(hw, 21, &value) || value != 0xFFFF) return false;
  if (gxn_read_phy_reg(hw, 10, &value)) return false;
  return (value & 0xFF) == 0xFF;
}

void gxn_clear_vfta_qoma(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  const UINT16 vlan = hw->mng_cookie.vlan_id;
  // VLAN 0 means there is none to keep, and the dual-port types clear the whole table regardless.
  const bool keep = singlePort(hw) && vlan != 0;
  // VLAN 100 lies in entry 3, bit 4, so that entry is written as 0x10 and the others as 0.
  const UINT32 keptIndex = (vlan >> 5) & 0x7F;
  for (UINT32 i = 0; i < GXN_VFTA_ENTRIES; ++i) {
    // The manageability VLAN keeps its bit so its traffic still passes.
    const UINT32 value = keep && i == keptIndex ? 1u << (vlan & 0x1F) : 0;
    gxn_write_reg_array(hw, GXN_VFTA, i, value);
    gxn_write_flush(hw);
  }
}

void gxn_clear_hw_cntrs_qoma(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_clear_hw_cntrs_base_generic(hw);
  // The values are dropped: reading is what resets these counters.
  for (UINT32 reg : kQomaCounters) gxn_read_reg(hw, reg);
}

int32_t gxn_set_d0_lplu_state_qoma(gxn_hw* hw, bool active) {
  gxn_trace_entry(__func__);
  // Without a register reader there is no PHY to set, and that counts as success.
  if (!hw->phy.ops.read_reg) return GXN_SUCCESS;
  UINT16 value = 0;
  int32_t ret = gxn_read_phy_reg(hw, 25, &value);
  if (ret) return ret;
  if (active) {
    // Bit 1 of register 25 goes on first, then smart speed, bit 7 of register 16, is switched off.
    // If a step fails, the ones before it stay in effect.
    value |= 1u << 1;
    if ((ret = gxn_write_phy_reg(hw, 25, value))) return ret;
    if ((ret = gxn_read_phy_reg(hw, 16, &value))) return ret;
    value &= ~(1u << 7);
    return gxn_write_phy_reg(hw, 16, value);
  }
  value &= ~(1u << 1);
  gxn_write_phy_reg(hw, 25, value);
  // On switching off, register 16 follows the configured smart speed: on sets bit 7, off clears
  // it, and default leaves the register untouched.
  if (hw->phy.smart_speed == gxn_smart_speed_default) return GXN_SUCCESS;
  if ((ret = gxn_read_phy_reg(hw, 16, &value))) return ret;
  if (hw->phy.smart_speed == gxn_smart_speed_on)
    value |= 1u << 7;
  else
    value &= ~(1u << 7);
  return gxn_write_phy_reg(hw, 16, value);
}

int32_t gxn_set_d0_lplu_state_qomd(gxn_hw* hw, bool active) {
  UINT32 value = gxn_read_reg(hw, GXN_QOMA_LPLU);
  gxn_trace_entry(__func__);
  // Changes bit 1 of a MAC register and makes no PHY access, so no PHY semaphore is needed and the
  // call cannot fail.
  value = active ? value | 1u << 1 : value & ~(1u << 1);
  gxn_write_reg(hw, GXN_QOMA_LPLU, value);
  return GXN_SUCCESS;
}

int32_t gxn_set_d3_lplu_state_qomd(gxn_hw* hw, bool active) {
  UINT32 value = gxn_read_reg(hw, GXN_QOMA_LPLU);
  gxn_trace_entry(__func__);
  const UINT16 advertised = hw->phy.autoneg_advertised;
  // Switching off always clears bit 2. Switching on sets it just for advertised sets of exactly
  // 0x03, 0x0F or 0x2F; with another set, such as 0x20, the register is written back unchanged and
  // the call still succeeds.
  if (!active)
    value &= ~(1u << 2);
  else if (advertised == 0x03 || advertised == 0x0F || advertised == 0x2F)
    value |= 1u << 2;
  gxn_write_reg(hw, GXN_QOMA_LPLU, value);
  return GXN_SUCCESS;
}

void gxn_power_down_phy_copper_qoma(gxn_hw* hw) {
  // The PHY stays powered if management is active or a reset is blocked, since something other
  // than this driver may then depend on it. Without the check function nothing is done.
  if (!hw->phy.ops.check_reset_block) return;
  if (gxn_check_mng_mode(hw)) return;
  if (hw->phy.ops.check_reset_block(hw) == GXN_SUCCESS) gxn_power_down_phy_copper(hw);
}
