/*
 * Drives the MACs from gxn_qeba to gxn_qebg through function tables:
 * gxn_init_function_pointers_qeba installs four init_params routines, and running these fills in
 * the MAC, NVM and PHY operations by MAC type, media type and PHY identifier. The MAC routine goes
 * first, because it works out the media type and the SGMII flag that the PHY routine and the link
 * code branch on. Reset, hardware set-up and link checks then run through those tables. PHY and
 * NVM accesses are bracketed by SW_FW_SYNC bits chosen by LAN function. State shared between calls
 * sits in hw->dev_spec._Qeba: module flags, the SGMII flag, the active media port and the one-shot
 * global reset request.
 */
#include "oxl/adapters/module0/gxn/gxn_qeba.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_device_ids.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_manage.h"
#include "oxl/adapters/module0/gxn/gxn_mbx.h"
#include "oxl/adapters/module0/gxn/gxn_nvm.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/adapters/module0/gxn/gxn_phy.h"
#include "oxl/adapters/module0/gxn/gxn_phy_generic.h"
#include "oxl/adapters/module0/gxn/gxn_qeba_i2c.h"
#include "oxl/adapters/module0/gxn/gxn_qebf.h"
#include "oxl/os/oxl_debug.h"

namespace {

#define GXN_LOG(...) OxlMaskedDebugPrint(GXN_DEBUG, __VA_ARGS__)

// CTRL_EXT bits and its link mode in bits 22-23.
constexpr UINT32 kCtrlExtSdp3Data = 1u << 7;  // SerDes/SFP power-down (set: off)
// Switched on while the module bytes are read, and left on by gxn_init_phy_params_qeba when SGMII
// is active.
constexpr UINT32 kCtrlExtI2cEnable = 1u << 25;
constexpr UINT32 kLinkModeShift = 22;
// A CTRL_EXT value of 0x00800000 has only bit 23 set, so linkMode gives 2, the SGMII mode.
constexpr UINT32 kLinkModeMask = 0x3u << kLinkModeShift;
constexpr UINT32 kLinkModeCopper = 0;
constexpr UINT32 kLinkModeKx = 1;
constexpr UINT32 kLinkModeSgmii = 2;
constexpr UINT32 kLinkModeSerdes = 3;

constexpr UINT32 kMdicDestination = 0x80000000;  // MDIC / MDICNFG bit 31: SGMII PHY on MDIO
constexpr UINT32 kMdicnfgCom = 0x40000000;
// The PHY address takes five bits from bit 21 up: 0x80200000 shifted right by 21 and masked with
// 0x1F gives address 1.
constexpr UINT32 kMdicAddressShift = 21;
// Bits 1 to 3; a non-zero mode is what sets arc_subsystem_valid.
constexpr UINT32 kFwsmModeMask = 0x0000000E;
constexpr UINT32 kEecdSizeShift = 11;
constexpr UINT32 kEecdSizeMask = 0xFu << kEecdSizeShift;
constexpr UINT32 kEecdPresent = 1u << 8;
constexpr UINT32 kEecdErrorClear = 1u << 18;
// Bits 15 to 17, tested on gxn_qebd; gxn_qebc tests bit 15 alone.
constexpr UINT32 kEecdErrorsQebd = 0x00038000;
constexpr UINT32 kEecdErrorQebc = 0x00008000;
constexpr UINT32 kConfigDone = 0x01010;
// Indexed by LAN function, so each function polls its own bit in the same register.
constexpr UINT32 kConfigDoneBit[4] = {1u << 18, 1u << 19, 1u << 20, 1u << 21};
constexpr UINT32 kPhyPowerMgmt = 0x00E14;
constexpr UINT32 kStatusGlobalResetDone = 1u << 20;
constexpr UINT32 kCtrlDeviceReset = 1u << 26;
constexpr UINT32 kCtrlGlobalReset = 1u << 29;
constexpr UINT32 kCtrlSetLinkUp = 1u << 6;
constexpr UINT32 kUta = 0x0A000;

// Attempts allowed for a SW_FW_SYNC bit, shared by the acquire and release paths.
constexpr UINT16 kSwfwTries = 200;

// The SW_FW_SYNC bit of the PHY of each LAN function.
constexpr UINT16 kPhySemaphore[4] = {GXN_SWFW_PHY0_SM, GXN_SWFW_PHY1_SM, GXN_SWFW_PHY2_SM, GXN_SWFW_PHY3_SM};

// A function number of 4 or more would read past the table, so it falls back to the bit of PHY 0.
UINT16 phySemaphoreOf(const gxn_hw* hw) { return hw->bus.func < 4 ? kPhySemaphore[hw->bus.func] : GXN_SWFW_PHY0_SM; }

// The first word of each LAN function's NVM block.
UINT16 functionBlock(UINT16 func) { return func == 0 ? 0 : static_cast<UINT16>(0x40 + 0x40 * func); }

UINT32 linkMode(UINT32 ctrlExt) { return (ctrlExt & kLinkModeMask) >> kLinkModeShift; }

// Returns a reference into hw, so what a caller stores through it is seen by later calls.
gxn_dev_spec_qeba& familyState(gxn_hw* hw) { return hw->dev_spec._Qeba; }

// A subset of kM88Ids: an identifier must be in both lists to get the gen2 cable-length routine at
// PHY set-up. Here 0x01410CC0 and 0x01410CD0 are the two left out.
constexpr UINT32 kM88Gen2Ids[] = {0x01410C90, 0x01410DC0, 0x01410DF0, 0x01410EA0};
constexpr UINT32 kM88Ids[] = {0x01410C90, 0x01410CC0, 0x01410CD0, 0x01410DC0, 0x01410DF0, 0x01410EA0};

// Linear search that takes plain arrays as well as containers, since it goes through std::begin
// and std::end.
template <typename Range>
bool among(UINT32 value, const Range& values) {
  return std::find(std::begin(values), std::end(values), value) != std::end(values);
}

// The row count is repeated as the literal 10 in gxn_get_protected_blocks_qebb, so a change in
// length must be made in both places.
constexpr gxn_nvm_protected_block kQebbBlocks[10] = {
    {0x00, gxn_block_mac_address, false, 0, 3, 0xFFFF, nullptr},
    {0x14, gxn_block_wol_config, false, 0, 1, 0x0480, nullptr},
    {0x24, gxn_block_wol_config, false, 0, 1, 0x0480, nullptr},
    {0x30, gxn_block_preboot_data, false, 0, 7, 0xFFFF, nullptr},
    {0x38, gxn_block_preboot_data, false, 0, 4, 0xFFFF, nullptr},
    {0x37, gxn_block_alt_mac_address, true, 0, 3, 0xFFFF, nullptr},
    {0x3D, gxn_block_iscsi_boot_config, true, 0, 0, 0xFFFF, nullptr},
    {0x14, gxn_block_flash_config, false, 0, 1, 0x2000, nullptr},
    {0x24, gxn_block_flash_config, false, 0, 1, 0x2000, nullptr},
    {0x0F, gxn_block_flash_config, false, 0, 1, 0x0700, nullptr},
};
// At 13 rows this is the longest table, and it sets the size of the local array in
// protectedBlocksFrom. The first four rows start at the same words as the four function blocks:
// 0x000, 0x080, 0x0C0 and 0x100.
constexpr gxn_nvm_protected_block kQebcBlocks[13] = {
    {0x000, gxn_block_mac_address, false, 0, 3, 0xFFFF, nullptr},
    {0x080, gxn_block_mac_address, false, 0, 3, 0xFFFF, nullptr},
    {0x0C0, gxn_block_mac_address, false, 0, 3, 0xFFFF, nullptr},
    {0x100, gxn_block_mac_address, false, 0, 3, 0xFFFF, nullptr},
    {0x024, gxn_block_wol_config, false, 0, 1, 0x0480, nullptr},
    {0x0A4, gxn_block_wol_config, false, 0, 1, 0x0480, nullptr},
    {0x0E4, gxn_block_wol_config, false, 0, 1, 0x0480, nullptr},
    {0x124, gxn_block_wol_config, false, 0, 1, 0x0480, nullptr},
    {0x030, gxn_block_preboot_data, false, 0, 7, 0xFFFF, nullptr},
    {0x038, gxn_block_preboot_data, false, 0, 4, 0xFFFF, nullptr},
    {0x037, gxn_block_alt_mac_address, true, 0, 12, 0xFFFF, nullptr},
    {0x03D, gxn_block_iscsi_boot_config, true, 0, 0, 0xFFFF, nullptr},
    {0x00F, gxn_block_flash_config, false, 0, 1, 0x0720, nullptr},
};

// Indexed by a raw register value; the results don't rise steadily, as index 2 gives 144 and index
// 3 gives 1.
constexpr UINT16 kRxpbsTable[11] = {36, 72, 144, 1, 2, 4, 8, 16, 35, 70, 140};

// One byte-wide write: data goes to the given offset behind the control register reg.
struct ControlWrite {
  UINT32 reg;
  UINT8 offset;
  UINT8 data;
};
// Played back in array order by gxn_reset_init_script_qeba, so the order of the rows is the order
// of the writes.
constexpr ControlWrite kResetInitScript[13] = {
    {0x00024, 0x00, 0x0C}, {0x00024, 0x01, 0x78}, {0x00024, 0x1B, 0x23}, {0x00024, 0x23, 0x15},
    {0x05B48, 0x14, 0x00}, {0x05B48, 0x10, 0x00}, {0x05B44, 0x00, 0xEC}, {0x05B44, 0x61, 0xDF},
    {0x05B44, 0x34, 0x05}, {0x05B44, 0x2F, 0x81}, {0x05B4C, 0x02, 0x47}, {0x05B4C, 0x14, 0x00},
    {0x05B4C, 0x10, 0x00},
};

// The counters the family reads after the base ones, in order.
constexpr UINT32 kQebaCounters[] = {
    0x405C, 0x4060, 0x4064, 0x4068, 0x406C, 0x4070, 0x40D8, 0x40DC, 0x40E0, 0x40E4, 0x40E8, 0x40EC,
    0x4004, 0x400C, 0x4034, 0x403C, 0x40F8, 0x40FC, 0x40B4, 0x40B8, 0x40BC, 0x4100, 0x4124, 0x4104,
    0x4108, 0x410C, 0x4110, 0x4118, 0x411C, 0x4120, 0x402C, 0x403C, 0x40FC, 0x4104, 0x4108, 0x410C,
    0x4110, 0x411C, 0x4118, 0x4124, 0x4128, 0x412C, 0x4130, 0x4134, 0x4138,
};
// Read apart from the list above, and only with internal SerDes media or active SGMII.
constexpr UINT32 kSerdesCounter = 0x4228;

// Hands the shared table walker a writable copy, so the constant tables stay as they are. The
// caller must keep rows at 13 or below, because the copy is not bounds-checked.
int32_t protectedBlocksFrom(gxn_hw* hw, const gxn_nvm_protected_block* source, UINT16 rows,
                            gxn_nvm_protected_block* blocks, UINT16* blocks_size, UINT32 mask, UINT16* image,
                            UINT32 imageWords) {
  // The size pointer is required here, before any table work is done.
  if (!blocks_size) return GXN_ERR_INVALID_ARGUMENT;
  std::array<gxn_nvm_protected_block, 13> table{};
  std::copy(source, source + rows, table.begin());
  return gxn_get_protected_blocks_from_table(hw, table.data(), rows, blocks, blocks_size, mask, image, imageWords);
}

int32_t nvmRead(gxn_hw* hw, UINT16 offset, UINT16* data) { return gxn_read_nvm(hw, offset, 1, data); }

// Bit 0 follows the smart-speed setting; with a setting other than on or off the bit keeps the
// value the register had.
void setSmartSpeed(gxn_hw* hw, UINT32* value) {
  if (hw->phy.smart_speed == gxn_smart_speed_on)
    *value |= 1u;
  else if (hw->phy.smart_speed == gxn_smart_speed_off)
    *value &= ~1u;
}

// The SGMII PHY's address search over I2C.
int32_t findI2cPhy(gxn_hw* hw) {
  // Kept unmodified so that the power-down bit can be put back as it was once the search ends.
  const UINT32 ctrlExt = gxn_read_reg(hw, GXN_CTRL_EXT);
  gxn_write_reg(hw, GXN_CTRL_EXT, ctrlExt & ~kCtrlExtSdp3Data);
  gxn_write_flush(hw);
  // Gives the PHY 300 ms after its power-down bit is cleared before the first I2C access.
  gxn_msec_delay(300);
  bool found = false;
  for (UINT32 address = 1; address < 8; ++address) {
    // The address is passed through hw->phy.addr, so it has to be stored before each read. On a
    // match it simply stays there for gxn_get_phy_id and later accesses.
    hw->phy.addr = address;
    UINT16 vendor = 0;
    // An address that doesn't answer is not an error; the search goes on to the next one, up to 7.
    if (gxn_read_phy_reg_sgmii_qeba(hw, 2, &vendor)) {
      GXN_LOG("%s: PHY address %u was unreadable\n", "gxn_get_phy_id_qeba", static_cast<unsigned>(address));
      continue;
    }
    GXN_LOG("%s: Vendor ID 0x%08X read at address %u\n", "gxn_get_phy_id_qeba", static_cast<unsigned>(vendor),
            static_cast<unsigned>(address));
    // Register 2 holds the upper half of the identifier, so 0x141 matches the 0x0141xxxx entries
    // of kM88Ids. Another vendor's answer is logged and passed over.
    if (vendor == 0x141) {
      found = true;
      break;
    }
  }
  int32_t ret = GXN_SUCCESS;
  if (!found) {
    // The loop leaves the last address tried in hw->phy.addr, so a failed search sets it back to
    // 0.
    hw->phy.addr = 0;
    ret = GXN_ERR_PHY;
  } else {
    ret = gxn_get_phy_id(hw);
  }
  // Reached on success and on failure, so the power-down state in CTRL_EXT is restored either way.
  gxn_write_reg(hw, GXN_CTRL_EXT, ctrlExt);
  return ret;
}

}  // namespace

// ---- Parameters

int32_t gxn_init_mac_params_qeba(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_mac_info& mac = hw->mac;
  gxn_dev_spec_qeba& s = familyState(hw);
  // Must come before the operations are chosen: setup_physical_interface below depends on the
  // media type. The result is dropped, since the media type is set even when the module can't be
  // read.
  gxn_get_media_type_qeba(hw);
  const UINT32 type = mac.type;
  mac.mta_reg_count = 128;
  // With a count of 0 on gxn_qeba, the UTA loop in gxn_init_hw_qeba writes nothing.
  mac.uta_reg_count = type == gxn_qeba ? 0 : 128;
  mac.rar_entry_count = 16;
  // Receive address entries: 24 on gxn_qebb and gxn_qebc, 32 on gxn_qebd and gxn_qebe, 16 on the
  // rest. gxn_init_hw_qeba passes this count on when it sets up the addresses.
  if (type == gxn_qebb || type == gxn_qebc) mac.rar_entry_count = 24;
  if (type == gxn_qebd || type == gxn_qebe) mac.rar_entry_count = 32;
  // This and the other ordered comparisons of the type rely on the numeric order of the MAC type
  // constants, so a new type must be placed in that order with care.
  if (type > gxn_qebc) s.eee_disable = false;
  if (type > gxn_qebe) s.clear_semaphore_once = true;
  mac.asf_firmware_present = true;
  mac.has_fwsm = true;
  mac.arc_subsystem_valid = (gxn_read_reg(hw, GXN_FWSM) & kFwsmModeMask) != 0;

  gxn_mac_operations& ops = mac.ops;
  ops.get_bus_info = gxn_get_bus_info_pcie_generic;
  // Types up to gxn_qebb get the plain device reset; later ones get the routine that can also do a
  // global reset.
  ops.reset_hw = type <= gxn_qebb ? gxn_reset_hw_qeba : gxn_reset_hw_qebc;
  ops.init_hw = gxn_init_hw_qeba;
  ops.setup_link = gxn_setup_link_generic;
  // Fixed here from the media type found above; a later change of media type needs this choice
  // made again.
  ops.setup_physical_interface =
      hw->phy.media_type == gxn_media_type_copper ? gxn_setup_copper_link_qeba : gxn_setup_serdes_link_qeba;
  ops.shutdown_serdes = gxn_shutdown_serdes_link_qeba;
  ops.power_up_serdes = gxn_power_up_serdes_link_qeba;
  ops.check_for_link = gxn_check_for_link_qeba;
  ops.read_mac_addr = gxn_read_mac_addr_qeba;
  ops.config_collision_dist = gxn_config_collision_dist_qeba;
  ops.update_mc_addr_list = gxn_update_mc_addr_list_generic;
  // These two types need the variants that repeat each VLAN table write ten times.
  if (type == gxn_qebd || type == gxn_qebe) {
    ops.write_vfta = gxn_write_vfta_qebd;
    ops.clear_vfta = gxn_clear_vfta_qebd;
  } else {
    ops.write_vfta = gxn_write_vfta_generic;
    ops.clear_vfta = gxn_clear_vfta_generic;
  }
  // On gxn_qeba and gxn_qebb the pointer is left as it was before this call.
  if (type > gxn_qebb) ops.validate_mdi_setting = gxn_validate_mdi_setting_crossover_generic;
  ops.id_led_init = gxn_id_led_init_generic;
  ops.blink_led = gxn_blink_led_generic;
  ops.setup_led = gxn_setup_led_generic;
  ops.cleanup_led = gxn_cleanup_led_generic;
  ops.led_on = gxn_led_on_generic;
  ops.led_off = gxn_led_off_generic;
  ops.clear_hw_cntrs = gxn_clear_hw_cntrs_qeba;
  ops.get_link_up_info = gxn_get_link_up_info_qeba;
  ops.get_thermal_sensor_data = gxn_get_thermal_sensor_data_generic;
  ops.init_thermal_sensor_thresh = gxn_init_thermal_sensor_thresh_generic;
  // The PHY acquire and release go through these pointers, so both must come from the same pair.
  if (type > gxn_qebe) {
    ops.acquire_swfw_sync = gxn_acquire_swfw_sync_qebf;
    ops.release_swfw_sync = gxn_release_swfw_sync_qebf;
  } else {
    ops.acquire_swfw_sync = gxn_acquire_swfw_sync_qeba;
    ops.release_swfw_sync = gxn_release_swfw_sync_qeba;
  }
  // The flag makes gxn_init_phy_params_qeba drop PHY locking and skip the identifier read.
  if (among(hw->device_id, GXN_FPGA_DEVICE_IDS)) mac.is_fpga = true;
  if (ops.set_lan_id) ops.set_lan_id(hw);
  return GXN_SUCCESS;
}

// Works from the CTRL_EXT link mode. Copper and KX settle the matter at once, and SGMII with an
// MDIO-attached PHY counts as copper. The remaining modes ask the plugged module, whose answer may
// in turn rewrite the link mode. An error from the module read is returned, but a usable media
// type has been stored by then.
int32_t gxn_get_media_type_qeba(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_dev_spec_qeba& s = familyState(hw);
  // Both flags are cleared first, so a repeated call doesn't keep the findings for a module that
  // has since been removed.
  s.module_plugged = false;
  s.sgmii_active = false;
  UINT32 ctrlExt = gxn_read_reg(hw, GXN_CTRL_EXT);
  const UINT32 mode = linkMode(ctrlExt);
  if (mode == kLinkModeCopper) {
    hw->phy.media_type = gxn_media_type_copper;
    return GXN_SUCCESS;
  }
  if (mode == kLinkModeKx) {
    hw->phy.media_type = gxn_media_type_internal_serdes;
    return GXN_SUCCESS;
  }
  if (mode == kLinkModeSgmii && gxn_sgmii_uses_mdio_qeba(hw)) {
    hw->phy.media_type = gxn_media_type_copper;
    s.sgmii_active = true;
    return GXN_SUCCESS;
  }
  const int32_t ret = gxn_set_sfp_media_type_qeba(hw);
  // Two cases meet here: the module could not be read, or it was read but not recognised, which
  // returns success with an unknown type. Both fall back to the link mode: SGMII becomes copper
  // with SGMII active, SerDes becomes internal SerDes.
  if (ret || hw->phy.media_type == gxn_media_type_unknown) {
    hw->phy.media_type = gxn_media_type_internal_serdes;
    if (mode == kLinkModeSgmii) {
      hw->phy.media_type = gxn_media_type_copper;
      s.sgmii_active = true;
    }
    return ret;
  }
  // A 100BASE-FX module keeps the link mode it started with. Otherwise copper selects SGMII (2)
  // and the rest selects SerDes (3).
  if (!s.eth_flags.fxn_base_fx) {
    const UINT32 wanted = hw->phy.media_type == gxn_media_type_copper ? kLinkModeSgmii : kLinkModeSerdes;
    // Read afresh because gxn_set_sfp_media_type_qeba has written the register meanwhile; the
    // older copy could bring back the power-down bit that it cleared.
    ctrlExt = (gxn_read_reg(hw, GXN_CTRL_EXT) & ~kLinkModeMask) | (wanted << kLinkModeShift);
    gxn_write_reg(hw, GXN_CTRL_EXT, ctrlExt);
  }
  return GXN_SUCCESS;
}

// Reads bytes 0 and 6 of the module over I2C and turns them into a media type. If the reads fail,
// the media type is left untouched and the error is returned, so the caller has to pick a
// fallback.
int32_t gxn_set_sfp_media_type_qeba(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_dev_spec_qeba& s = familyState(hw);
  // The power-down bit is already cleared in the saved value, so the final write leaves the module
  // powered while the I2C enable bit goes back to its former state.
  const UINT32 saved = gxn_read_reg(hw, GXN_CTRL_EXT) & ~kCtrlExtSdp3Data;
  gxn_write_reg(hw, GXN_CTRL_EXT, saved | kCtrlExtI2cEnable);
  gxn_write_flush(hw);
  UINT8 identifier = 0;
  int32_t ret = GXN_SUCCESS;
  bool answered = false;
  // Only a failed read of byte 0 is tried again, 100 ms apart and three times at most. Once byte 0
  // has been read, the loop ends whatever byte 6 gives, and an error there is the one returned.
  for (int attempt = 0; attempt < 3; ++attempt) {
    ret = gxn_read_sfp_data_byte(hw, 0, &identifier);
    if (ret == GXN_SUCCESS) {
      UINT8 flags = 0;
      ret = gxn_read_sfp_data_byte(hw, 6, &flags);
      // The flag byte is copied straight over the bit-field structure, so that structure must stay
      // exactly one byte long.
      static_assert(sizeof s.eth_flags == 1);
      std::memcpy(&s.eth_flags, &flags, 1);
      answered = ret == GXN_SUCCESS;
      break;
    }
    gxn_msec_delay(100);
  }
  if (answered) {
    // Any other identifier gives an unknown media type together with a success result, which is
    // why the caller tests both.
    if (identifier != 2 && identifier != 3) {
      hw->phy.media_type = gxn_media_type_unknown;
    } else {
      s.module_plugged = true;
      // The order decides when several flags are set: SX or LX win over FX, and FX wins over T. FX
      // counts as SerDes media yet marks SGMII as active.
      if (s.eth_flags.gxn_base_sx || s.eth_flags.gxn_base_lx) {
        hw->phy.media_type = gxn_media_type_internal_serdes;
      } else if (s.eth_flags.fxn_base_fx) {
        s.sgmii_active = true;
        hw->phy.media_type = gxn_media_type_internal_serdes;
      } else if (s.eth_flags.gxn_base_t) {
        s.sgmii_active = true;
        hw->phy.media_type = gxn_media_type_copper;
      } else {
        hw->phy.media_type = gxn_media_type_unknown;
        GXN_LOG("%s: PHY module has not been recognized\n", __func__);
      }
    }
  }
  gxn_write_reg(hw, GXN_CTRL_EXT, saved);
  return ret;
}

bool gxn_sgmii_active_qeba(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  return familyState(hw).sgmii_active;
}

// Tells whether the SGMII PHY is reached over MDIO (true) or I2C (false). The flag is bit 31 in
// both cases, but from gxn_qebc on it sits in MDICNFG instead of register 0x00020. A type outside
// gxn_qeba to gxn_qebg gives false.
bool gxn_sgmii_uses_mdio_qeba(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  const UINT32 type = hw->mac.type;
  if (type == gxn_qeba || type == gxn_qebb) return (gxn_read_reg(hw, 0x00020) & kMdicDestination) != 0;
  if (type >= gxn_qebc && type <= gxn_qebg) return (gxn_read_reg(hw, GXN_MDICNFG) & kMdicDestination) != 0;
  return false;
}

int32_t gxn_init_nvm_params_qeba(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_nvm_info& nvm = hw->nvm;
  const UINT32 eecd = gxn_read_reg(hw, GXN_EECD);
  // The word count is two to the power of the size field plus 6: a field of 2 gives 256 words, a
  // field of 9 gives 0x8000. The exponent is capped at 15, because 16 would not fit the 16-bit
  // word_size and would turn it into 0.
  UINT32 sizeShift = ((eecd & kEecdSizeMask) >> kEecdSizeShift) + 6;
  if (sizeShift > 15) sizeShift = 15;
  nvm.word_size = static_cast<UINT16>(1u << sizeShift);
  // From gxn_qebf on, the NVM is treated as flash and the SPI set-up is skipped.
  if (hw->mac.type >= gxn_qebf) {
    nvm.type = gxn_nvm_flash_hw;
  } else {
    gxn_init_nvm_spi_access(hw, eecd);
    if (nvm.word_size == 0x8000) nvm.page_size = 128;
    nvm.type = gxn_nvm_eeprom_spi;
  }
  gxn_nvm_operations& ops = nvm.ops;
  ops.acquire = gxn_acquire_nvm_qeba;
  ops.release = gxn_release_nvm_qeba;
  // A part of 0x8000 words is read over SPI; smaller ones go through the EERD register.
  ops.read = nvm.word_size == 0x8000 ? gxn_read_nvm_spi : gxn_read_nvm_eerd;
  ops.write = gxn_write_nvm_spi;
  ops.validate = gxn_validate_nvm_checksum_generic;
  ops.update = gxn_update_nvm_checksum_generic;
  ops.valid_led_default = gxn_valid_led_default_qeba;
  const UINT32 type = hw->mac.type;
  if (type == gxn_qebb) ops.get_protected_blocks = gxn_get_protected_blocks_qebb;
  if (type >= gxn_qebc && type <= gxn_qebe) ops.get_protected_blocks = gxn_get_protected_blocks_qebc;
  // These replace the single-block checksum routines set above with ones that walk the blocks of
  // the LAN functions.
  if (type == gxn_qebc) {
    ops.validate = gxn_validate_nvm_checksum_qebc;
    ops.update = gxn_update_nvm_checksum_qebc;
  } else if (type == gxn_qebd || type == gxn_qebe) {
    ops.validate = gxn_validate_nvm_checksum_qebd;
    ops.update = gxn_update_nvm_checksum_qebd;
  }
  return GXN_SUCCESS;
}

int32_t gxn_init_phy_params_qeba(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_phy_info& phy = hw->phy;
  gxn_phy_operations& ops = phy.ops;
  // Set before the media test, so that the I2C byte routines are in place for fibre and SerDes
  // media too.
  ops.read_i2c_byte = gxn_read_i2c_byte_generic;
  ops.write_i2c_byte = gxn_write_i2c_byte_generic;
  // Without copper media there is no PHY to drive: the type becomes none, and the remaining PHY
  // operations are not set here.
  if (phy.media_type != gxn_media_type_copper) {
    phy.type = gxn_phy_none;
    return GXN_SUCCESS;
  }
  phy.autoneg_mask = 0x2F;
  phy.reset_delay_us = 100;
  ops.power_up = gxn_power_up_phy_copper;
  ops.power_down = gxn_power_down_phy_copper_qeba;
  ops.acquire = gxn_acquire_phy_qeba;
  ops.release = gxn_release_phy_qeba;
  ops.check_reset_block = gxn_check_reset_block_generic;
  ops.commit = gxn_phy_sw_reset_generic;
  ops.get_cfg_done = gxn_get_cfg_done_qeba;

  const bool sgmii = gxn_sgmii_active_qeba(hw);
  UINT32 ctrlExt = gxn_read_reg(hw, GXN_CTRL_EXT);
  // The I2C enable bit follows the SGMII flag, even when the PHY turns out to be on MDIO.
  if (sgmii) {
    ops.reset = gxn_phy_hw_reset_sgmii_qeba;
    ctrlExt |= kCtrlExtI2cEnable;
  } else {
    ops.reset = gxn_phy_hw_reset_generic;
    ctrlExt &= ~kCtrlExtI2cEnable;
  }
  gxn_write_reg(hw, GXN_CTRL_EXT, ctrlExt);
  // Must precede the MDIO test below: on gxn_qebc it can set bit 31 of MDICNFG from the NVM, and
  // that is the bit the test reads.
  gxn_reset_mdicnfg_qebc(hw);

  const bool mdio = gxn_sgmii_uses_mdio_qeba(hw);
  const UINT32 type = hw->mac.type;
  // An SGMII PHY behind I2C overrides the choice by MAC type. Otherwise the type decides between
  // the qyga, qebc and qygg accessors. They must be set before the identifier is read, since that
  // read uses them.
  if (sgmii && !mdio) {
    ops.read_reg = gxn_read_phy_reg_sgmii_qeba;
    ops.write_reg = gxn_write_phy_reg_sgmii_qeba;
  } else if (type < gxn_qebc) {
    ops.read_reg = gxn_read_phy_reg_qyga;
    ops.write_reg = gxn_write_phy_reg_qyga;
  } else if (type <= gxn_qebe) {
    ops.read_reg = gxn_read_phy_reg_qebc;
    ops.write_reg = gxn_write_phy_reg_qebc;
  } else if (type <= gxn_qebg) {
    ops.read_reg = gxn_read_phy_reg_qygg;
    ops.write_reg = gxn_write_phy_reg_qygg;
  } else {
    ops.read_reg = gxn_read_phy_reg_qyga;
    ops.write_reg = gxn_write_phy_reg_qyga;
  }

  int32_t ret = GXN_SUCCESS;
  // The locking operations are replaced with ones that do nothing, and the outcome of the address
  // search is not passed on. The identifier in phy.id must still match a list below, or the call
  // fails.
  if (hw->mac.is_fpga) {
    ops.acquire = gxn_null_ops_generic;
    ops.release = gxn_null_phy_generic;
    gxn_determine_phy_address(hw);
    ret = GXN_SUCCESS;
  } else if (!sgmii) {
    // A PHY that isn't on SGMII is expected at address 1.
    phy.addr = 1;
    ret = gxn_get_phy_id(hw);
  } else if (mdio) {
    if (type >= gxn_qeba && type <= gxn_qebg) {
      // Types up to gxn_qebb hold the address in register 0x00020, later ones in MDICNFG, in the
      // same bit positions.
      const UINT32 source = type <= gxn_qebb ? gxn_read_reg(hw, 0x00020) : gxn_read_reg(hw, GXN_MDICNFG);
      phy.addr = (source >> kMdicAddressShift) & 0x1F;
      ret = gxn_get_phy_id(hw);
    } else {
      ret = GXN_ERR_PHY;
    }
  } else {
    ret = findI2cPhy(hw);
  }
  if (ret) return ret;

  // The identifier picks the PHY routines from here on; one that is in none of the lists ends in
  // GXN_ERR_PHY.
  const UINT32 id = phy.id;
  if (id == GXN_PHY_ID_QEBF_INTERNAL) {
    phy.type = gxn_phy_qebf;
    ops.check_polarity = gxn_check_polarity_m88;
    ops.get_info = gxn_get_phy_info_m88;
    ops.get_cable_length = gxn_get_cable_length_m88_gen2;
    ops.force_speed_duplex = gxn_phy_force_speed_duplex_m88;
    ops.set_d0_lplu_state = gxn_set_d0_lplu_state_qebc;
    ops.set_d3_lplu_state = gxn_set_d3_lplu_state_qebc;
  } else if (among(id, kM88Ids)) {
    phy.type = gxn_phy_m88;
    ops.check_polarity = gxn_check_polarity_m88;
    ops.get_info = gxn_get_phy_info_m88;
    ops.force_speed_duplex = gxn_phy_force_speed_duplex_m88;
    ops.get_cable_length = among(id, kM88Gen2Ids) ? gxn_get_cable_length_m88_gen2 : gxn_get_cable_length_m88;
    // For this one identifier, 2 is written to register 22 and then bits 7 to 9 of register 16 are
    // examined. A mode of 0x0100 gives field 2, so the MAC's link check is replaced with the
    // media-swap one. The MAC parameters must be set up before this, or they would overwrite the
    // replacement.
    if (id == 0x01410C90) {
      ret = gxn_write_phy_reg(hw, 22, 2);
      UINT16 mode = 0;
      if (!ret) ret = gxn_read_phy_reg(hw, 16, &mode);
      if (!ret) {
        const UINT16 field = (mode >> 7) & 0x7;
        if (field == 2 || field == 3) hw->mac.ops.check_for_link = gxn_check_for_link_media_swap;
      }
    }
  } else if (among(id, GXN_PHY_IDS_QEBC)) {
    phy.type = gxn_phy_qebc;
    ops.check_polarity = gxn_check_polarity_qypc;
    ops.force_speed_duplex = gxn_phy_force_speed_duplex_qypc;
    ops.get_cable_length = gxn_get_cable_length_qypc;
    ops.get_info = gxn_get_phy_info_qypc;
    ops.set_d0_lplu_state = gxn_set_d0_lplu_state_qebc;
    ops.set_d3_lplu_state = gxn_set_d3_lplu_state_qebc;
  } else if (among(id, GXN_PHY_IDS_QYGA_3)) {
    phy.type = gxn_phy_qyga_3;
    ops.check_polarity = gxn_check_polarity_qyga;
    ops.force_speed_duplex = gxn_phy_force_speed_duplex_qyga;
    ops.get_info = gxn_get_phy_info_qyga;
    ops.get_cable_length = gxn_get_cable_length_qyga_2;
    ops.set_d0_lplu_state = gxn_set_d0_lplu_state_qeba;
    ops.set_d3_lplu_state = gxn_set_d3_lplu_state_generic;
  } else {
    return GXN_ERR_PHY;
  }
  return ret;
}

// ---- Semaphores and ownership

int32_t gxn_acquire_swfw_sync_with(gxn_hw* hw, UINT16 mask, int32_t (*semaphore)(gxn_hw*), const char* name) {
  // The semaphore routine is a parameter, so MAC types with different ways to guard SW_FW_SYNC can
  // share the same retry limit; the name serves the log messages.
  return gxn_acquire_swfw_sync_tries(hw, mask, kSwfwTries, semaphore, name);
}

void gxn_release_swfw_sync_with(gxn_hw* hw, UINT16 mask, int32_t (*semaphore)(gxn_hw*), const char* name) {
  gxn_release_swfw_sync_tries(hw, mask, kSwfwTries, semaphore, name);
}

int32_t gxn_acquire_swfw_sync_qeba(gxn_hw* hw, UINT16 mask) {
  gxn_trace_entry(__func__);
  return gxn_acquire_swfw_sync_with(hw, mask, gxn_get_hw_semaphore_generic, __func__);
}

void gxn_release_swfw_sync_qeba(gxn_hw* hw, UINT16 mask) {
  gxn_trace_entry(__func__);
  gxn_release_swfw_sync_with(hw, mask, gxn_get_hw_semaphore_generic, __func__);
}

// Goes through the MAC table, so that types after gxn_qebe use their own SW_FW_SYNC routine, and
// falls back to the qeba one when none is set. On an error nothing is held, and the caller must
// not release.
int32_t gxn_acquire_phy_qeba(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  return hw->mac.ops.acquire_swfw_sync ? hw->mac.ops.acquire_swfw_sync(hw, phySemaphoreOf(hw))
                                       : gxn_acquire_swfw_sync_qeba(hw, phySemaphoreOf(hw));
}

// Makes the same choice as the acquire, so that a bit is given back by the partner of the routine
// that took it.
void gxn_release_phy_qeba(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (hw->mac.ops.release_swfw_sync)
    hw->mac.ops.release_swfw_sync(hw, phySemaphoreOf(hw));
  else
    gxn_release_swfw_sync_qeba(hw, phySemaphoreOf(hw));
}

// Takes the software/firmware bit first and the EEPROM grant second. On success both are held
// until gxn_release_nvm_qeba; on failure neither is.
int32_t gxn_acquire_nvm_qeba(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  int32_t ret = gxn_acquire_swfw_sync_qeba(hw, GXN_SWFW_EEP_SM);
  if (ret) return ret;
  const UINT32 eecd = gxn_read_reg(hw, GXN_EECD);
  // Error flags from an earlier access are dealt with before the new grant is requested. gxn_qebd
  // sets the separate clear bit 18, while gxn_qebc writes back the value it read, with the flag
  // still set.
  if (hw->mac.type == gxn_qebd && (eecd & kEecdErrorsQebd)) {
    gxn_write_reg(hw, GXN_EECD, eecd | kEecdErrorClear);
    GXN_LOG("%s: Nvm bit banging access error detected and cleared.\n", __func__);
  } else if (hw->mac.type == gxn_qebc && (eecd & kEecdErrorQebc)) {
    gxn_write_reg(hw, GXN_EECD, eecd);
    GXN_LOG("%s: Nvm bit banging access error detected and cleared.\n", __func__);
  }
  ret = gxn_acquire_nvm_generic(hw);
  // Without this release a refused grant would leave the software/firmware bit taken, shutting out
  // other users of the NVM.
  if (ret) gxn_release_swfw_sync_qeba(hw, GXN_SWFW_EEP_SM);
  return ret;
}

void gxn_release_nvm_qeba(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Reverse order of the acquire: the grant is given up while the software/firmware bit still
  // keeps others out.
  gxn_release_nvm_generic(hw);
  gxn_release_swfw_sync_qeba(hw, GXN_SWFW_EEP_SM);
}

// ---- NVM

int32_t gxn_validate_nvm_checksum_with_offset(gxn_hw* hw, UINT16 offset) {
  gxn_trace_entry(__func__);
  // The offset is the first word of the block to check, 0 for the first function.
  return gxn_validate_nvm_checksum_block(hw, offset, __func__);
}

int32_t gxn_update_nvm_checksum_with_offset(gxn_hw* hw, UINT16 offset) {
  gxn_trace_entry(__func__);
  return gxn_update_nvm_checksum_block(hw, offset, __func__);
}

namespace {

// Runs step on the first word of each function's block and stops at the first error, so later
// blocks stay untouched. For four functions the offsets are 0, 0x80, 0xC0 and 0x100; the gap after
// 0 comes from functionBlock.
int32_t eachFunction(gxn_hw* hw, UINT16 functions, int32_t (*step)(gxn_hw*, UINT16)) {
  for (UINT16 f = 0; f < functions; ++f) {
    const int32_t ret = step(hw, functionBlock(f));
    if (ret) return ret;
  }
  return GXN_SUCCESS;
}

}  // namespace

int32_t gxn_validate_nvm_checksum_qebc(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT16 word = 0;
  const int32_t ret = nvmRead(hw, 3, &word);
  if (ret) {
    GXN_LOG("%s: NVM Read Error\n", __func__);
    return ret;
  }
  // Bit 15 of word 3 says that each function has its own checksum. When it is clear only the first
  // block is checked, because the others need not hold a valid sum.
  return eachFunction(hw, (word & 0x8000) ? 4 : 1, gxn_validate_nvm_checksum_with_offset);
}

int32_t gxn_update_nvm_checksum_qebc(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT16 word = 0;
  int32_t ret = nvmRead(hw, 3, &word);
  if (ret) {
    GXN_LOG("%s: NVM Read Error while updating checksum compatibility bit.\n", __func__);
    return ret;
  }
  // The bit has to be set for gxn_validate_nvm_checksum_qebc to look at all four blocks. Word 3
  // lies in the first block, so it is written before the checksums are recomputed.
  if (!(word & 0x8000)) {
    word |= 0x8000;
    ret = gxn_write_nvm(hw, 3, 1, &word);
    if (ret) {
      GXN_LOG("%s: NVM Write Error while updating checksum compatibility bit.\n", __func__);
      return ret;
    }
  }
  return eachFunction(hw, 4, gxn_update_nvm_checksum_with_offset);
}

int32_t gxn_validate_nvm_checksum_qebd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Unlike gxn_qebc, all four blocks are checked without consulting word 3.
  return eachFunction(hw, 4, gxn_validate_nvm_checksum_with_offset);
}

int32_t gxn_update_nvm_checksum_qebd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  return eachFunction(hw, 4, gxn_update_nvm_checksum_with_offset);
}

int32_t gxn_valid_led_default_qeba(gxn_hw* hw, UINT16* data) {
  gxn_trace_entry(__func__);
  // The replacement LED word depends on the media type, so that must be known before this is
  // called.
  const UINT16 fallback = hw->phy.media_type == gxn_media_type_internal_serdes ? 0x1118 : 0x8911;
  const int32_t ret = nvmRead(hw, 4, data);
  // On a read error the fallback is stored as well, so data holds a usable word even though the
  // error is returned.
  if (ret) {
    GXN_LOG("%s: NVM Read Error\n", __func__);
    *data = fallback;
    return ret;
  }
  // All zeros or all ones is taken as an unprogrammed word and replaced.
  if (*data == 0x0000 || *data == 0xFFFF) *data = fallback;
  return GXN_SUCCESS;
}

int32_t gxn_get_protected_blocks_qebb(gxn_hw* hw, gxn_nvm_protected_block* blocks, UINT16* blocks_size,
                                      UINT32 block_type_mask, UINT16* eeprom_buffer, UINT32 eeprom_size) {
  gxn_trace_entry(__func__);
  return protectedBlocksFrom(hw, kQebbBlocks, 10, blocks, blocks_size, block_type_mask, eeprom_buffer, eeprom_size);
}

int32_t gxn_get_protected_blocks_qebc(gxn_hw* hw, gxn_nvm_protected_block* blocks, UINT16* blocks_size,
                                      UINT32 block_type_mask, UINT16* eeprom_buffer, UINT32 eeprom_size) {
  gxn_trace_entry(__func__);
  return protectedBlocksFrom(hw, kQebcBlocks, 13, blocks, blocks_size, block_type_mask, eeprom_buffer, eeprom_size);
}

UINT16 gxn_rxpbs_adjust_qebc(UINT32 data) {
  gxn_trace_entry(__func__);
  // Values beyond the table, 11 and up, give 0.
  return data < std::size(kRxpbsTable) ? kRxpbsTable[data] : 0;
}

// ---- PHY access

int32_t gxn_read_phy_reg_sgmii_qeba(gxn_hw* hw, UINT32 offset, UINT16* data) {
  gxn_trace_entry(__func__);
  // The register offset must fit in one byte; a larger one is refused before the semaphore is
  // taken.
  if (offset > 255) {
    GXN_LOG("%s: PHY Address %u is out of range\n", __func__, static_cast<unsigned>(offset));
    return GXN_ERR_PARAM;
  }
  int32_t ret = gxn_acquire_phy(hw);
  if (ret) return ret;
  // The result is kept while the semaphore is released, so a failed transfer doesn't leave the PHY
  // locked.
  ret = gxn_read_phy_reg_i2c(hw, offset, data);
  gxn_release_phy(hw);
  return ret;
}

int32_t gxn_write_phy_reg_sgmii_qeba(gxn_hw* hw, UINT32 offset, UINT16 data) {
  gxn_trace_entry(__func__);
  // Same limit as for the read, again tested before any lock is taken.
  if (offset > 255) {
    GXN_LOG("%s: PHY Address %d is out of range\n", __func__, static_cast<int>(offset));
    return GXN_ERR_PARAM;
  }
  int32_t ret = gxn_acquire_phy(hw);
  if (ret) return ret;
  ret = gxn_write_phy_reg_i2c(hw, offset, data);
  gxn_release_phy(hw);
  return ret;
}

int32_t gxn_read_phy_reg_qebc(gxn_hw* hw, UINT32 offset, UINT16* data) {
  gxn_trace_entry(__func__);
  // Takes the PHY semaphore itself, so it must not be called by code that already holds it.
  int32_t ret = gxn_acquire_phy(hw);
  if (ret) return ret;
  ret = gxn_read_phy_reg_mdic(hw, offset, data);
  gxn_release_phy(hw);
  return ret;
}

int32_t gxn_write_phy_reg_qebc(gxn_hw* hw, UINT32 offset, UINT16 data) {
  gxn_trace_entry(__func__);
  int32_t ret = gxn_acquire_phy(hw);
  if (ret) return ret;
  ret = gxn_write_phy_reg_mdic(hw, offset, data);
  gxn_release_phy(hw);
  return ret;
}

// Indirect access: the address goes into PHY register 16, then the data moves through register 17.
// If the address write fails, register 17 is left alone, as it would still refer to an earlier
// address. For a write, data must point to the value to store.
int32_t __gxn_access_emi_reg(gxn_hw* hw, UINT16 address, UINT16* data, bool read) {
  gxn_trace_entry(__func__);
  int32_t ret = gxn_write_phy_reg(hw, 16, address);
  if (ret) return ret;
  return read ? gxn_read_phy_reg(hw, 17, data) : gxn_write_phy_reg(hw, 17, *data);
}

int32_t gxn_read_emi_reg(gxn_hw* hw, UINT16 addr, UINT16* data) {
  gxn_trace_entry(__func__);
  return __gxn_access_emi_reg(hw, addr, data, true);
}

// Waits up to about 100 ms for this function's configuration-done bit. Running out of time is only
// logged and still returns success, so callers can't use the result to tell whether the
// configuration finished.
int32_t gxn_get_cfg_done_qeba(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  const UINT32 bit = hw->bus.func < 4 ? kConfigDoneBit[hw->bus.func] : kConfigDoneBit[0];
  UINT32 i = 0;
  for (; i < 100; ++i) {
    if (gxn_read_reg(hw, kConfigDone) & bit) break;
    gxn_msec_delay(1);
  }
  if (i == 100) GXN_LOG("%s: MNG configuration cycle has not completed.\n", __func__);
  // With no EEPROM present nothing has configured a qyga_3 PHY, so its init script is run from
  // here.
  if (!(gxn_read_reg(hw, GXN_EECD) & kEecdPresent) && hw->phy.type == gxn_phy_qyga_3)
    gxn_phy_init_script_qyga3(hw);
  return GXN_SUCCESS;
}

// ---- Reset and initialisation

namespace {

// Steps 3 of both resets: interrupts masked, receive and transmit stopped.
void quiesce(gxn_hw* hw) {
  GXN_LOG("%s: Masking off all interrupts\n", "gxn_reset_hw");
  // Interrupts are masked before receive and transmit stop, and the flush pushes the writes out so
  // that the 10 ms wait starts after they reach the device.
  gxn_write_reg(hw, GXN_IMC, 0xFFFFFFFF);
  gxn_write_reg(hw, GXN_RCTL, 0);
  gxn_write_reg(hw, GXN_TCTL, 0x00000008);
  gxn_write_flush(hw);
  gxn_msec_delay(10);
}

void autoReadLogged(gxn_hw* hw) {
  // A load that doesn't finish is logged and the reset carries on.
  if (gxn_get_auto_rd_done_generic(hw)) GXN_LOG("%s: Auto Read Done did not complete\n", "gxn_reset_hw");
}

}  // namespace

// Stops bus mastering and traffic, resets the MAC, waits for the NVM reload and clears interrupts.
// Failures along the way are only logged; the result comes from the alternate MAC address check
// alone.
int32_t gxn_reset_hw_qeba(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (gxn_disable_pcie_master_generic(hw)) GXN_LOG("%s: PCI-E Master disable polling has failed.\n", __func__);
  if (gxn_set_pcie_completion_timeout(hw)) GXN_LOG("%s: PCI-E Set completion timeout has failed.\n", __func__);
  quiesce(hw);
  const UINT32 ctrl = gxn_read_reg(hw, GXN_CTRL);
  GXN_LOG("%s: Issuing a global reset to MAC\n", __func__);
  gxn_write_reg(hw, GXN_CTRL, ctrl | kCtrlDeviceReset);
  autoReadLogged(hw);
  // Without an EEPROM there were no settings to reload after the reset, so gxn_qeba gets them from
  // the script.
  if (!(gxn_read_reg(hw, GXN_EECD) & kEecdPresent)) gxn_reset_init_script_qeba(hw);
  // Interrupts are masked once more after the reset, and reading ICR discards causes that are
  // already pending.
  gxn_write_reg(hw, GXN_IMC, 0xFFFFFFFF);
  gxn_read_reg(hw, GXN_ICR);
  return gxn_check_alt_mac_addr_generic(hw);
}

int32_t gxn_reset_init_script_qeba(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // gxn_qebb shares the reset routine but has no script, so it returns success without a write.
  if (hw->mac.type != gxn_qeba) return GXN_SUCCESS;
  GXN_LOG("%s: Running reset init script for Qeba\n", __func__);
  for (const ControlWrite& w : kResetInitScript) gxn_write_8bit_ctrl_reg_generic(hw, w.reg, w.offset, w.data);
  return GXN_SUCCESS;
}

int32_t gxn_reset_hw_qebc(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_dev_spec_qeba& s = familyState(hw);
  // The request is used up at once, so it applies to this reset only, even if a global reset turns
  // out not to be possible.
  bool global = s.global_device_reset;
  s.global_device_reset = false;
  // gxn_qebc gets the device reset even when a global one was requested.
  if (hw->mac.type == gxn_qebc) global = false;
  UINT32 ctrl = gxn_read_reg(hw, GXN_CTRL);
  if (gxn_disable_pcie_master_generic(hw)) GXN_LOG("%s: PCI-E Master disable polling has failed.\n", __func__);
  quiesce(hw);
  UINT32 resetBit = kCtrlDeviceReset;
  if (global) {
    // A global reset hits every function, so it needs the shared semaphore. A missing acquire
    // routine counts as a refusal, and the code falls back to the device reset.
    const int32_t taken = hw->mac.ops.acquire_swfw_sync ? hw->mac.ops.acquire_swfw_sync(hw, GXN_SWFW_GLOBAL_RESET_SM)
                                                        : GXN_ERR_SWFW_SYNC;
    if (taken) {
      global = false;
    } else if (!(gxn_read_reg(hw, GXN_STATUS) & kStatusGlobalResetDone)) {
      resetBit = kCtrlGlobalReset;
    }
  }
  ctrl |= resetBit;
  gxn_write_reg(hw, GXN_CTRL, ctrl);
  gxn_write_flush(hw);
  if (global) gxn_msec_delay(5);
  autoReadLogged(hw);
  gxn_write_reg(hw, GXN_STATUS, kStatusGlobalResetDone);
  gxn_write_reg(hw, GXN_IMC, 0xFFFFFFFF);
  gxn_read_reg(hw, GXN_ICR);
  // Done after the reset because the reset may have lost the MDICNFG bits that tell how the SGMII
  // PHY is attached.
  if (gxn_reset_mdicnfg_qebc(hw)) GXN_LOG("%s: Could not reset MDICNFG based on EEPROM\n", __func__);
  const int32_t ret = gxn_check_alt_mac_addr_generic(hw);
  // Released last, and only when it was taken; a refused acquire has set global to false.
  if (global && hw->mac.ops.release_swfw_sync) hw->mac.ops.release_swfw_sync(hw, GXN_SWFW_GLOBAL_RESET_SM);
  return ret;
}

int32_t gxn_reset_mdicnfg_qebc(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Only gxn_qebc with active SGMII needs this; the other cases return success without touching
  // the register.
  if (hw->mac.type != gxn_qebc || !gxn_sgmii_active_qeba(hw)) return GXN_SUCCESS;
  UINT16 word = 0;
  // Each function has its own word at 0x24 in its block; for function 1 that is 0x80 + 0x24 =
  // 0xA4.
  const int32_t ret = nvmRead(hw, static_cast<UINT16>(functionBlock(hw->bus.func) + 0x24), &word);
  if (ret) {
    GXN_LOG("%s: NVM Read Error\n", __func__);
    return ret;
  }
  UINT32 mdicnfg = gxn_read_reg(hw, GXN_MDICNFG);
  // Bits are only ever added here: a clear NVM bit leaves the register bit as it was.
  if (word & 0x0004) mdicnfg |= kMdicDestination;
  if (word & 0x0008) mdicnfg |= kMdicnfgCom;
  gxn_write_reg(hw, GXN_MDICNFG, mdicnfg);
  return GXN_SUCCESS;
}

int32_t gxn_set_pcie_completion_timeout(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT32 gcr = gxn_read_reg(hw, GXN_GCR);
  // Bit 12 is set only if the field in bits 12 to 15 is zero and bit 18 is clear; a value that is
  // already there is kept. Bit 16 is cleared in every case.
  if ((gcr & 0x0000F000) == 0 && !(gcr & (1u << 18))) gcr |= 1u << 12;
  gcr &= ~(1u << 16);
  gxn_write_reg(hw, GXN_GCR, gcr);
  return GXN_SUCCESS;
}

// Clears the filter tables, then sets up the link and clears the counters. The result is that of
// the link set-up; an LED error is only logged. The table sizes come from
// gxn_init_mac_params_qeba, which must have run before.
int32_t gxn_init_hw_qeba(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (gxn_id_led_init(hw)) GXN_LOG("%s: Error initializing identification LED\n", __func__);
  GXN_LOG("%s: Initializing the IEEE VLAN\n", __func__);
  gxn_clear_vfta(hw);
  gxn_init_rx_addrs_generic(hw, hw->mac.rar_entry_count);
  GXN_LOG("%s: Zeroing the MTA\n", __func__);
  for (UINT32 i = 0; i < hw->mac.mta_reg_count; ++i) gxn_write_reg_array(hw, GXN_MTA, i, 0);
  GXN_LOG("%s: Zeroing the UTA\n", __func__);
  for (UINT32 i = 0; i < hw->mac.uta_reg_count; ++i) gxn_write_reg_array(hw, kUta, i, 0);
  const int32_t ret = gxn_setup_link(hw);
  familyState(hw).mtu = 1500;
  // Comes after the link set-up, so counts from that phase are dropped, and it runs even when the
  // set-up failed.
  gxn_clear_hw_cntrs_qeba(hw);
  return ret;
}

void gxn_clear_hw_cntrs_qeba(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_clear_hw_cntrs_base_generic(hw);
  // The values are thrown away: reading a counter is what clears it. Some offsets appear twice in
  // the list, which does no more than read them again.
  for (UINT32 offset : kQebaCounters) gxn_read_reg(hw, offset);
  if (hw->phy.media_type == gxn_media_type_internal_serdes || gxn_sgmii_active_qeba(hw))
    gxn_read_reg(hw, kSerdesCounter);
}

void gxn_config_collision_dist_qeba(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Replaces bits 10 to 19 with 63 and leaves the rest of the register alone.
  gxn_write_reg(hw, GXN_TCTL_EXT, (gxn_read_reg(hw, GXN_TCTL_EXT) & ~0x000FFC00u) | (63u << 10));
  gxn_write_flush(hw);
}

int32_t gxn_read_mac_addr_qeba(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // The alternate address must be in place before the address is read, or the old one would be
  // returned.
  const int32_t ret = gxn_check_alt_mac_addr_generic(hw);
  if (ret) return ret;
  return gxn_read_mac_addr_generic(hw);
}

// ---- Link

int32_t gxn_setup_copper_link_qeba(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT32 ctrl = gxn_read_reg(hw, GXN_CTRL);
  // Requests link up and drops bits 11 and 12, which gxn_setup_serdes_link_qeba sets again for
  // modes other than SGMII.
  ctrl |= kCtrlSetLinkUp;
  ctrl &= ~((1u << 11) | (1u << 12));
  gxn_write_reg(hw, GXN_CTRL, ctrl);
  if (hw->mac.type > gxn_qebb) gxn_write_reg(hw, kPhyPowerMgmt, gxn_read_reg(hw, kPhyPowerMgmt) & ~(1u << 5));
  // Returns at once for plain copper; it does work only when the copper PHY hangs on SGMII, and
  // then it must come before the PHY is reset.
  int32_t ret = gxn_setup_serdes_link_qeba(hw);
  if (ret) return ret;
  // The link to an SGMII PHY has just been powered, so it gets 300 ms before its reset.
  // reset_disable skips both the wait and the reset.
  if (gxn_sgmii_active_qeba(hw) && !hw->phy.reset_disable) {
    gxn_msec_delay(300);
    ret = gxn_phy_hw_reset(hw);
    if (ret) {
      GXN_LOG("%s: Error resetting the PHY.\n", __func__);
      return ret;
    }
  }
  switch (hw->phy.type) {
    case gxn_phy_m88:
    case gxn_phy_qebf:
      // The gen2 set-up is chosen by identifier, not by PHY type, because both kinds of PHY can
      // share the type gxn_phy_m88.
      if (hw->phy.id == GXN_PHY_ID_QEBF_INTERNAL || among(hw->phy.id, kM88Gen2Ids))
        ret = gxn_copper_link_setup_m88_gen2(hw);
      else
        ret = gxn_copper_link_setup_m88(hw);
      break;
    case gxn_phy_qyga_3:
      ret = gxn_copper_link_setup_qyga(hw);
      break;
    case gxn_phy_qebc:
      ret = gxn_copper_link_setup_qypc(hw);
      break;
    default:
      ret = GXN_ERR_PHY;
      break;
  }
  if (ret) return ret;
  // The generic part runs only after the PHY-specific settings have been accepted.
  return gxn_setup_copper_link_generic(hw);
}

// Programs CTRL, the PCS and the advertised pause bits for SerDes or SGMII. SGMII always
// negotiates; KX never does; otherwise hw->mac.autoneg decides, and on types up to gxn_qebb the
// NVM can veto it.
int32_t gxn_setup_serdes_link_qeba(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (hw->phy.media_type != gxn_media_type_internal_serdes && !gxn_sgmii_active_qeba(hw)) return GXN_SUCCESS;
  gxn_write_reg(hw, 0x00024, 0x400);
  UINT32 ctrlExt = gxn_read_reg(hw, GXN_CTRL_EXT);
  ctrlExt &= ~kCtrlExtSdp3Data;
  gxn_write_reg(hw, GXN_CTRL_EXT, ctrlExt);
  UINT32 ctrl = gxn_read_reg(hw, GXN_CTRL) | kCtrlSetLinkUp;
  if (hw->mac.type <= gxn_qebb) ctrl |= (1u << 18) | (1u << 19);
  UINT32 pcs = gxn_read_reg(hw, GXN_PCS_LCTL);
  bool autoneg = hw->mac.autoneg;
  const UINT32 mode = linkMode(ctrlExt);
  if (mode == kLinkModeSgmii) {
    autoneg = true;
    pcs &= ~(1u << 18);
  } else {
    if (mode == kLinkModeKx) autoneg = false;
    if (hw->mac.type <= gxn_qebb) {
      UINT16 word = 0;
      const int32_t ret = nvmRead(hw, 3, &word);
      if (ret) {
        GXN_LOG("%s: NVM Read Error\n", __func__);
        // Returns before CTRL and the PCS are written, though the power-down bit has already been
        // cleared.
        return ret;
      }
      // Bit 14 of word 3 switches negotiation off, whatever hw->mac.autoneg says.
      if (word & 0x4000) autoneg = false;
    }
    pcs |= (1u << 2) | (1u << 3);
    ctrl |= (1u << 0) | (1u << 9) | (1u << 11) | (1u << 12);
  }
  gxn_write_reg(hw, GXN_CTRL, ctrl);
  // Clears what an earlier call may have set, so that forced-link and negotiation bits don't end
  // up mixed.
  pcs &= ~((1u << 0) | (1u << 4) | (1u << 5) | (1u << 16));
  if (autoneg) {
    pcs |= (1u << 16) | (1u << 17);
    pcs &= ~(1u << 7);
    // Both pause bits are cleared and then set from the requested mode: full or receive-only gives
    // 0x0180, transmit-only gives 0x0100, other modes leave both clear. Receive-only advertises
    // the same as full, since the bits can't express it on its own.
    UINT32 adv = gxn_read_reg(hw, GXN_PCS_ANADV) & ~0x0180u;
    if (hw->fc.requested_mode == gxn_fc_full || hw->fc.requested_mode == gxn_fc_rx_pause)
      adv |= 0x0180;
    else if (hw->fc.requested_mode == gxn_fc_tx_pause)
      adv |= 0x0100;
    gxn_write_reg(hw, GXN_PCS_ANADV, adv);
    GXN_LOG("%s: Configuring Autoneg:PCS_LCTL=0x%08X\n", __func__, pcs);
  } else {
    pcs |= (1u << 4) | (1u << 7);
    GXN_LOG("%s: Configuring Forced Link:PCS_LCTL=0x%08X\n", __func__, pcs);
  }
  gxn_write_reg(hw, GXN_PCS_LCTL, pcs);
  // A forced link has no partner exchange to settle flow control, so the MAC is set directly.
  if (!autoneg && !gxn_sgmii_active_qeba(hw)) gxn_force_mac_fc_generic(hw);
  return GXN_SUCCESS;
}

int32_t gxn_check_for_link_qeba(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (hw->phy.media_type == gxn_media_type_copper) return gxn_check_for_copper_link_generic(hw);
  UINT16 speed = 0;
  UINT16 duplex = 0;
  // Called for its side effect on serdes_has_link; speed and duplex are not used here.
  gxn_get_pcs_speed_and_duplex_qeba(hw, &speed, &duplex);
  // While the link is down the flag stays true, which marks the link state as still to be found.
  hw->mac.get_link_status = !hw->mac.serdes_has_link;
  const int32_t ret = gxn_config_fc_after_link_up_generic(hw);
  if (ret) GXN_LOG("%s: Error configuring flow control\n", __func__);
  return ret;
}

int32_t gxn_check_for_link_media_swap(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT16 first = 0;
  UINT16 second = 0;
  // Register 22 selects between the two ports, whose link bits are then read from register 1. Each
  // step runs only if the one before succeeded, so the first error is the one returned.
  int32_t ret = gxn_write_phy_reg(hw, 22, 0);
  if (!ret) ret = gxn_read_phy_reg(hw, 1, &first);
  if (!ret) ret = gxn_write_phy_reg(hw, 22, 1);
  if (!ret) ret = gxn_read_phy_reg(hw, 1, &second);
  if (ret) return ret;
  UINT8 port = 0;
  // The second port wins when both report link; 0 means that neither does.
  if (second & 0x0004)
    port = 2;
  else if (first & 0x0004)
    port = 1;
  gxn_dev_spec_qeba& s = familyState(hw);
  // The inner check's result is the answer: a failure there must not read as success.
  if (port == 0) return gxn_check_for_link_qeba(hw);
  if (port == s.media_port) return gxn_check_for_link_qeba(hw);
  // Link has moved to another port: the port is recorded and the change flagged, and the normal
  // link check waits for the next call, when the ports match.
  s.media_port = port;
  s.media_changed = true;
  return GXN_SUCCESS;
}

int32_t gxn_get_link_up_info_qeba(gxn_hw* hw, UINT16* speed, UINT16* duplex) {
  gxn_trace_entry(__func__);
  if (hw->phy.media_type == gxn_media_type_copper) return gxn_get_speed_and_duplex_copper_generic(hw, speed, duplex);
  return gxn_get_pcs_speed_and_duplex_qeba(hw, speed, duplex);
}

int32_t gxn_get_pcs_speed_and_duplex_qeba(gxn_hw* hw, UINT16* speed, UINT16* duplex) {
  gxn_trace_entry(__func__);
  const UINT32 status = gxn_read_reg(hw, GXN_PCS_LSTAT);
  // Link down is not an error: speed and duplex become 0 and the result is success, so callers
  // must look at serdes_has_link or at the speed.
  if (!(status & 0x1)) {
    hw->mac.serdes_has_link = false;
    *speed = 0;
    *duplex = 0;
    return GXN_SUCCESS;
  }
  // A status of 0x0D has link, the 1000 bit and the duplex bit, giving 1000 and 2 (full). The 1000
  // bit is tested first, so it wins over the 100 bit.
  hw->mac.serdes_has_link = true;
  *speed = (status & 0x4) ? 1000 : (status & 0x2) ? 100 : 10;
  *duplex = (status & 0x8) ? 2 : 1;
  // On gxn_qebe a value of 1 in bits 12 and 13 of STATUS overrides the PCS result with 2500 and
  // full duplex.
  if (hw->mac.type == gxn_qebe && ((gxn_read_reg(hw, GXN_STATUS) >> 12) & 0x3) == 1) {
    *speed = 2500;
    *duplex = 2;
    GXN_LOG("%s: 2500 Mbs, ", __func__);
    GXN_LOG("%s: Full Duplex\n", __func__);
  }
  return GXN_SUCCESS;
}

// Switches low-power link-up through bit 1 of PHY register 25. Turning it on also turns off smart
// speed, bit 7 of register 16; turning it off sets smart speed again as configured. Without a read
// routine it does nothing and returns success.
int32_t gxn_set_d0_lplu_state_qeba(gxn_hw* hw, bool active) {
  gxn_trace_entry(__func__);
  if (!hw->phy.ops.read_reg) return GXN_SUCCESS;
  UINT16 value = 0;
  int32_t ret = gxn_read_phy_reg(hw, 25, &value);
  if (ret) return ret;
  UINT16 smart = 0;
  if (active) {
    ret = gxn_write_phy_reg(hw, 25, value | 0x0002);
    if (ret) return ret;
    ret = gxn_read_phy_reg(hw, 16, &smart);
    if (ret) return ret;
    return gxn_write_phy_reg(hw, 16, smart & ~0x0080);
  }
  ret = gxn_write_phy_reg(hw, 25, value & ~0x0002);
  // With a setting other than on or off, register 16 is left alone.
  if (hw->phy.smart_speed == gxn_smart_speed_on || hw->phy.smart_speed == gxn_smart_speed_off) {
    ret = gxn_read_phy_reg(hw, 16, &smart);
    if (ret) return ret;
    smart = hw->phy.smart_speed == gxn_smart_speed_on ? (smart | 0x0080) : (smart & ~0x0080);
    return gxn_write_phy_reg(hw, 16, smart);
  }
  return ret;
}

// Same task as the qeba version, but in the MAC's power management register: bit 1 is low-power
// link-up and bit 0 smart speed. No PHY access is involved, so it can't fail.
int32_t gxn_set_d0_lplu_state_qebc(gxn_hw* hw, bool active) {
  gxn_trace_entry(__func__);
  UINT32 value = gxn_read_reg(hw, kPhyPowerMgmt);
  if (active) {
    value = (value | 0x2) & ~1u;
  } else {
    value &= ~0x2u;
    setSmartSpeed(hw, &value);
  }
  gxn_write_reg(hw, kPhyPowerMgmt, value);
  return GXN_SUCCESS;
}

int32_t gxn_set_d3_lplu_state_qebc(gxn_hw* hw, bool active) {
  gxn_trace_entry(__func__);
  UINT32 value = gxn_read_reg(hw, kPhyPowerMgmt);
  const UINT16 adv = hw->phy.autoneg_advertised;
  if (active) {
    // Activation takes effect only with one of these three advertised sets. With, say, 0x20 the
    // value is written back unchanged and the call still returns success.
    if (adv == 0x03 || adv == 0x0F || adv == 0x2F) value = (value | 0x4) & ~1u;
  } else {
    value &= ~0x4u;
    setSmartSpeed(hw, &value);
  }
  gxn_write_reg(hw, kPhyPowerMgmt, value);
  return GXN_SUCCESS;
}

int32_t gxn_phy_hw_reset_sgmii_qeba(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  GXN_LOG("%s: Soft resetting SGMII attached PHY...\n", __func__);
  // Without a write routine nothing is reset, yet the result is success.
  if (!hw->phy.ops.write_reg) return GXN_SUCCESS;
  const int32_t ret = gxn_write_phy_reg(hw, 27, 0x8084);
  if (ret) return ret;
  // The software reset follows the register write; it is skipped when that write fails.
  return gxn_phy_commit(hw);
}

void gxn_power_up_serdes_link_qeba(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Plain copper has no SerDes to power, so the registers are left alone.
  if (hw->phy.media_type != gxn_media_type_internal_serdes && !gxn_sgmii_active_qeba(hw)) return;
  gxn_write_reg(hw, GXN_PCS_CFG, gxn_read_reg(hw, GXN_PCS_CFG) | 0x8);
  gxn_write_reg(hw, GXN_CTRL_EXT, gxn_read_reg(hw, GXN_CTRL_EXT) & ~kCtrlExtSdp3Data);
  // The flush makes sure both writes have reached the device before the 1 ms wait begins.
  gxn_write_flush(hw);
  gxn_msec_delay(1);
}

void gxn_shutdown_serdes_link_qeba(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (hw->phy.media_type != gxn_media_type_internal_serdes && !gxn_sgmii_active_qeba(hw)) return;
  // Management traffic still needs the link, so with pass-through enabled it stays powered.
  if (gxn_enable_mng_pass_thru(hw)) return;
  gxn_write_reg(hw, GXN_PCS_CFG, gxn_read_reg(hw, GXN_PCS_CFG) & ~0x8u);
  gxn_write_reg(hw, GXN_CTRL_EXT, gxn_read_reg(hw, GXN_CTRL_EXT) | kCtrlExtSdp3Data);
  gxn_write_flush(hw);
  gxn_msec_delay(1);
}

void gxn_power_down_phy_copper_qeba(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Without a way to ask whether a PHY reset is blocked, the PHY is left powered; the same goes
  // for management pass-through and for a blocked reset.
  if (!hw->phy.ops.check_reset_block) return;
  if (gxn_enable_mng_pass_thru(hw)) return;
  if (hw->phy.ops.check_reset_block(hw) == GXN_SUCCESS) gxn_power_down_phy_copper(hw);
}

// Empties the receive FIFO on gxn_qeba when bit 17 of MANC is set. It stops the queues, opens and
// closes the receiver under altered filter settings, then puts every changed register back.
// Traffic is interrupted while it runs.
void gxn_rx_fifo_flush_qeba(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (hw->mac.type != gxn_qeba || !(gxn_read_reg(hw, GXN_MANC) & (1u << 17))) return;
  UINT32 rxdctl[4];
  for (UINT32 q = 0; q < 4; ++q) {
    // The full value of each queue is saved, so that a queue that was off before stays off after
    // the restore.
    rxdctl[q] = gxn_read_reg(hw, 0x02828 + 0x100 * q);
    gxn_write_reg(hw, 0x02828 + 0x100 * q, rxdctl[q] & ~(1u << 25));
  }
  UINT32 checks = 0;
  for (; checks < 10; ++checks) {
    gxn_msec_delay(1);
    UINT32 enabled = 0;
    // The values are combined with OR, so the loop ends early only when bit 25 is clear in all
    // four queues. A timeout after ten checks is logged, and the flush goes ahead.
    for (UINT32 q = 0; q < 4; ++q) enabled |= gxn_read_reg(hw, 0x02828 + 0x100 * q);
    if (!(enabled & (1u << 25))) break;
  }
  if (checks == 10) GXN_LOG("%s: Queue disable timed out after 10ms\n", __func__);
  const UINT32 rfctl = gxn_read_reg(hw, 0x05008);
  gxn_write_reg(hw, 0x05008, rfctl & ~(1u << 18));
  const UINT32 rlpml = gxn_read_reg(hw, 0x05004);
  gxn_write_reg(hw, 0x05004, 0);
  const UINT32 rctl = gxn_read_reg(hw, GXN_RCTL);
  // Two writes on purpose: bit 1 is off in the first and on in the second, both with bit 5 set and
  // bit 2 clear. The flush and the 2 ms wait let the second take effect before anything is
  // restored.
  gxn_write_reg(hw, GXN_RCTL, (rctl & ~0x6u) | 0x20u);
  gxn_write_reg(hw, GXN_RCTL, (rctl & ~0x4u) | 0x22u);
  gxn_write_flush(hw);
  gxn_msec_delay(2);
  // The queues come back first, then the original RCTL; the length and filter registers follow
  // after a flush.
  for (UINT32 q = 0; q < 4; ++q) gxn_write_reg(hw, 0x02828 + 0x100 * q, rxdctl[q]);
  gxn_write_reg(hw, GXN_RCTL, rctl);
  gxn_write_flush(hw);
  gxn_write_reg(hw, 0x05004, rlpml);
  gxn_write_reg(hw, 0x05008, rfctl);
  // The values are dropped; the reads are made for their effect on the registers, after the flush
  // has finished.
  gxn_read_reg(hw, 0x040AC);
  gxn_read_reg(hw, 0x040A0);
  gxn_read_reg(hw, 0x04010);
}

// ---- The qebd VLAN filter table

void gxn_write_vfta_qebd(gxn_hw* hw, UINT32 offset, UINT32 value) {
  gxn_trace_entry(__func__);
  // The same value is written ten times to the entry, followed by a single flush.
  for (int i = 0; i < 10; ++i) gxn_write_reg_array(hw, GXN_VFTA, offset, value);
  gxn_write_flush(hw);
}

void gxn_clear_vfta_qebd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Clears entry by entry, with the same tenfold write and a flush after each one.
  for (UINT32 offset = 0; offset < GXN_VFTA_ENTRIES; ++offset) {
    for (int i = 0; i < 10; ++i) gxn_write_reg_array(hw, GXN_VFTA, offset, 0);
    gxn_write_flush(hw);
  }
}

// ---- The filler

void gxn_init_function_pointers_qeba(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Only the init routines are set here; the other operations stay unset until these have run. NVM
  // parameters belong before PHY parameters, because on gxn_qebc the PHY routine may read the NVM.
  hw->mac.ops.init_params = gxn_init_mac_params_qeba;
  hw->nvm.ops.init_params = gxn_init_nvm_params_qeba;
  hw->phy.ops.init_params = gxn_init_phy_params_qeba;
  hw->mbx.ops.init_params = gxn_init_mbx_params_pf;
}
