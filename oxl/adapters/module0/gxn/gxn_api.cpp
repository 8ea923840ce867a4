/*
 * Gives the hardware layer one set of calls for all MAC families by routing them through tables of
 * function pointers in gxn_hw. Setup finds the MAC type from the device id, fills the MAC, PHY,
 * NVM and mailbox tables with generic or do-nothing operations, and then lets one family filler
 * replace what it implements. On request it also runs the four parameter operations. After that
 * most entry points call whatever their slot holds, with a fixed answer for an empty slot, while a
 * last group goes straight to generic code. Setup has to come first, since the slots decide what
 * those calls do.
 */
#include "oxl/adapters/module0/gxn/gxn_api.h"

#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_mbx.h"
#include "oxl/adapters/module0/gxn/gxn_nvm.h"
#include "oxl/adapters/module0/gxn/gxn_manage.h"
#include "oxl/adapters/module0/gxn/gxn_phy_generic.h"
#include "oxl/adapters/module0/gxn/gxn_device_ids.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/adapters/module0/gxn/gxn_qeba.h"
#include "oxl/adapters/module0/gxn/gxn_qebf.h"
#include "oxl/adapters/module0/gxn/gxn_qapa.h"
#include "oxl/adapters/module0/gxn/gxn_qapb.h"
#include "oxl/adapters/module0/gxn/gxn_qapc.h"
#include "oxl/adapters/module0/gxn/gxn_qapd.h"
#include "oxl/adapters/module0/gxn/gxn_qoxa.h"
#include "oxl/adapters/module0/gxn/gxn_qoma.h"
#include "oxl/adapters/module0/gxn/gxn_qomf.h"
#include "oxl/adapters/module0/gxn/gxn_phy.h"
#include "oxl/adapters/module0/gxn/gxn_vf.h"
#include "oxl/os/oxl_debug.h"

namespace {

// Stored in the NVM structure before the family's parameter operation runs.
constexpr UINT32 kNvmSemaphoreDelayMs = 10;

// A slot's result, or `empty` when no operation is installed.
template <typename Result, typename Slot, typename... Args>
Result callSlot(Slot slot, Result empty, gxn_hw* hw, Args... args) {
  // The type of `empty` fixes the result type, so one helper serves status and bool slots. Each
  // entry point picks its own value, and that choice decides whether a missing operation looks
  // like a failure or like success.
  return slot != nullptr ? slot(hw, args...) : empty;
}

template <typename Slot, typename... Args>
void callVoidSlot(Slot slot, gxn_hw* hw, Args... args) {
  // An empty slot is skipped silently; the caller cannot tell that nothing was called.
  if (slot != nullptr) slot(hw, args...);
}

// One table's parameter operation, with the texts of its two failures.
int32_t initParams(gxn_hw* hw, int32_t (*slot)(gxn_hw*), const char* caller, const char* nullText,
                   const char* errorText) {
  // A missing operation is reported as GXN_ERR_CONFIG, while a failing one keeps its own code.
  // Both texts are format strings with a single %s, filled with the caller's name.
  if (slot == nullptr) {
    OxlMaskedDebugPrint(GXN_DEBUG, nullText, caller);
    return GXN_ERR_CONFIG;
  }
  int32_t result = slot(hw);
  if (result != GXN_SUCCESS) OxlMaskedDebugPrint(GXN_DEBUG, errorText, caller);
  return result;
}

// Picks the family by the first test that passes, so both the order of the tests and the order of
// gxn_mac_type carry meaning. Each upper bound takes in everything the earlier tests left over,
// and a type inserted into the enumeration joins the family whose range it falls into.
void runFamilyFiller(gxn_hw* hw) {
  const UINT32 type = hw->mac.type;
  // Must stay ahead of the range tests, which would otherwise be free to claim this type for
  // another family.
  if (type == gxn_qapc) {
    gxn_init_function_pointers_qapc(hw);
  } else if (type <= gxn_qape) {
    gxn_init_function_pointers_qapd(hw);
  } else if (type <= gxn_qapg_rev_3) {
    gxn_init_function_pointers_qapa(hw);
  } else if (type <= gxn_qaph_rev_2) {
    gxn_init_function_pointers_qapb(hw);
  } else if (type <= gxn_qome) {
    gxn_init_function_pointers_qoma(hw);
  } else if (type == gxn_qomf) {
    gxn_init_function_pointers_qomf(hw);
  } else if (type <= gxn_qoxf) {
    gxn_init_function_pointers_qoxa(hw);
  } else if (type <= gxn_qebe) {
    gxn_init_function_pointers_qeba(hw);
  } else if (type <= gxn_qebg) {
    gxn_init_function_pointers_qebf(hw);
  } else {
    // Takes every type above gxn_qebg. gxn_setup_init_funcs has already refused gxn_undefined and
    // values from gxn_num_macs on, so neither gets here through it.
    gxn_init_function_pointers_vf(hw);
  }
}

}  // namespace

int32_t gxn_set_mac_type(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  const OXL_DEVICE_ID_ROW* row = OxlFindDeviceId(Global_GxnDeviceIds, hw->device_id);
  // An unknown device id leaves hw->mac.type as it was, so the type must not be relied on after
  // this error.
  if (row == nullptr) return GXN_ERR_MAC_INIT;
  hw->mac.type = static_cast<gxn_mac_type>(row->Type);
  return GXN_SUCCESS;
}

// Prepares a gxn_hw for use: type, mapped registers, generic tables, family operations and, if
// init_device is set, the parameters. hw->device_id and hw->hw_addr have to be filled in by the
// caller beforehand.
int32_t gxn_setup_init_funcs(gxn_hw* hw, bool init_device) {
  gxn_trace_entry(__func__);
  int32_t result = gxn_set_mac_type(hw);
  if (result != GXN_SUCCESS) {
    OxlMaskedDebugPrint(GXN_DEBUG, "%s: ERROR: MAC type could not be set properly.\n", __func__);
    return result;
  }
  // Refused before any slot is filled, so with unmapped registers the tables keep their earlier
  // contents.
  if (hw->hw_addr == nullptr) {
    OxlMaskedDebugPrint(GXN_DEBUG, "%s: ERROR: Registers not mapped\n", __func__);
    return GXN_ERR_CONFIG;
  }
  // The generic fill comes before the family filler. In the reverse order it would overwrite the
  // family's operations with do-nothing ones, and calls would report success without reaching the
  // hardware.
  gxn_init_mac_ops_generic(hw);
  gxn_init_phy_ops_generic(hw);
  gxn_init_nvm_ops_generic(hw);
  gxn_init_mbx_ops_generic(hw);
  // Tested after the generic fill, so a refused type still leaves the four tables with their
  // generic operations.
  if (hw->mac.type == gxn_undefined || hw->mac.type >= gxn_num_macs) {
    OxlMaskedDebugPrint(GXN_DEBUG, "%s: Hardware not supported\n", __func__);
    return GXN_ERR_CONFIG;
  }
  runFamilyFiller(hw);
  // Without init_device the caller gets filled tables and nothing more; it can run the parameter
  // functions itself later.
  if (!init_device) return GXN_SUCCESS;
  // The order is MAC, NVM, PHY, mailbox. The first failure is returned as it is and the remaining
  // steps are not run, which leaves the structure partly set up.
  if ((result = gxn_init_mac_params(hw)) != GXN_SUCCESS) return result;
  if ((result = gxn_init_nvm_params(hw)) != GXN_SUCCESS) return result;
  if ((result = gxn_init_phy_params(hw)) != GXN_SUCCESS) return result;
  return gxn_init_mbx_params(hw);
}

int32_t gxn_init_mac_params(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  return initParams(hw, hw->mac.ops.init_params, __func__, "%s: mac.init_mac_params was NULL\n",
                    "%s: MAC Initialization Error\n");
}

int32_t gxn_init_nvm_params(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Set ahead of the operation, which can therefore use the delay or replace it.
  hw->nvm.semaphore_delay = kNvmSemaphoreDelayMs;
  return initParams(hw, hw->nvm.ops.init_params, __func__, "%s: nvm.init_nvm_params was NULL\n",
                    "%s: NVM Initialization Error\n");
}

int32_t gxn_init_phy_params(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  return initParams(hw, hw->phy.ops.init_params, __func__, "%s: phy.init_phy_params was NULL\n",
                    "%s: PHY Initialization Error\n");
}

int32_t gxn_init_mbx_params(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  return initParams(hw, hw->mbx.ops.init_params, __func__, "%s: mbx.init_mbx_params was NULL\n",
                    "%s: Mailbox Initialization Error\n");
}

void gxn_init_mac_ops_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_mac_operations& mac = hw->mac.ops;
  mac.init_params = gxn_null_ops_generic;
  // With this default in place gxn_reset_hw returns GXN_SUCCESS although no register was touched.
  // Success shows that nothing failed, not that a family operation ran.
  mac.reset_hw = gxn_null_ops_generic;
  mac.init_hw = gxn_null_ops_generic;
  mac.setup_physical_interface = gxn_null_ops_generic;
  mac.get_bus_info = gxn_null_ops_generic;
  mac.cleanup_led = gxn_null_ops_generic;
  mac.setup_led = gxn_null_ops_generic;
  mac.blink_led = gxn_null_ops_generic;
  mac.led_on = gxn_null_ops_generic;
  mac.led_off = gxn_null_ops_generic;
  mac.setup_link = gxn_null_ops_generic;
  mac.check_for_link = gxn_null_ops_generic;
  mac.clear_hw_cntrs = gxn_null_mac_generic;
  mac.clear_vfta = gxn_null_mac_generic;
  // This slot and the five below it up to the MDI check get working generic code, so a family that
  // leaves them alone still has real behaviour behind them.
  mac.set_lan_id = gxn_set_lan_id_multi_port_pcie;
  mac.read_mac_addr = gxn_read_mac_addr_generic;
  mac.config_collision_dist = gxn_config_collision_dist_generic;
  mac.get_mac_addr = gxn_get_mac_addr_generic;
  mac.rar_set = gxn_rar_set_generic;
  mac.validate_mdi_setting = gxn_validate_mdi_setting_generic;
  mac.get_link_up_info = gxn_null_link_info;
  mac.set_obff_timer = gxn_null_set_obff_timer;
  mac.check_mng_mode = gxn_null_mng_mode;
  mac.update_mc_addr_list = gxn_null_update_mc;
  mac.write_vfta = gxn_null_write_vfta;
}

void gxn_init_phy_ops_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_phy_operations& phy = hw->phy.ops;
  phy.init_params = gxn_null_ops_generic;
  // Acquire and release are both do-nothing by default. A family that installs one needs the other
  // as well, or its lock is taken without being given back or the reverse.
  phy.acquire = gxn_null_ops_generic;
  phy.cfg_on_link_up = gxn_null_ops_generic;
  phy.check_polarity = gxn_null_ops_generic;
  phy.check_reset_block = gxn_null_ops_generic;
  phy.commit = gxn_null_ops_generic;
  phy.force_speed_duplex = gxn_null_ops_generic;
  phy.get_cfg_done = gxn_null_ops_generic;
  phy.get_cable_length = gxn_null_ops_generic;
  phy.get_info = gxn_null_ops_generic;
  phy.reset = gxn_null_ops_generic;
  phy.set_page = gxn_null_set_page;
  phy.read_reg = gxn_null_read_reg;
  phy.read_reg_locked = gxn_null_read_reg;
  phy.read_reg_page = gxn_null_read_reg;
  phy.write_reg = gxn_null_write_reg;
  phy.write_reg_locked = gxn_null_write_reg;
  phy.write_reg_page = gxn_null_write_reg;
  phy.set_d0_lplu_state = gxn_null_lplu_state;
  phy.set_d3_lplu_state = gxn_null_lplu_state;
  phy.release = gxn_null_phy_generic;
  phy.power_up = gxn_null_phy_generic;
  phy.power_down = gxn_null_phy_generic;
  phy.read_i2c_byte = gxn_read_i2c_byte_null;
  phy.write_i2c_byte = gxn_write_i2c_byte_null;
}

// get_protected_blocks is the one protected-block slot not assigned here. It keeps its previous
// value, and while that is null gxn_get_protected_blocks answers GXN_ERR_CONFIG.
void gxn_init_nvm_ops_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_nvm_operations& nvm = hw->nvm.ops;
  nvm.init_params = gxn_null_ops_generic;
  nvm.acquire = gxn_null_ops_generic;
  nvm.update = gxn_null_ops_generic;
  nvm.validate = gxn_null_ops_generic;
  nvm.read = gxn_null_read_nvm;
  nvm.write = gxn_null_write_nvm;
  nvm.release = gxn_null_nvm_generic;
  nvm.reload = gxn_reload_nvm_generic;
  nvm.valid_led_default = gxn_null_led_default;
  nvm.get_protected_block_size = gxn_get_protected_block_size_generic;
  nvm.read_protected_blocks = gxn_read_protected_blocks_generic;
  nvm.write_protected_blocks = gxn_write_protected_blocks_generic;
}

void gxn_init_mbx_ops_generic(gxn_hw* hw) {
  gxn_mbx_operations& mbx = hw->mbx.ops;
  mbx.init_params = gxn_null_ops_generic;
  mbx.read = gxn_null_mbx_transact;
  mbx.write = gxn_null_mbx_transact;
  mbx.check_for_msg = gxn_null_mbx_check_for_flag;
  mbx.check_for_ack = gxn_null_mbx_check_for_flag;
  mbx.check_for_rst = gxn_null_mbx_check_for_flag;
  mbx.read_posted = gxn_read_posted_mbx;
  mbx.write_posted = gxn_write_posted_mbx;
}

// ---- Null operations

int32_t gxn_null_ops_generic(gxn_hw*) {
  gxn_trace_entry(__func__);
  return GXN_SUCCESS;
}
void gxn_null_mac_generic(gxn_hw*) { gxn_trace_entry(__func__); }
// Speed and duplex are not written although the call succeeds, so a caller of
// gxn_get_speed_and_duplex should give both variables a value first.
int32_t gxn_null_link_info(gxn_hw*, UINT16*, UINT16*) {
  gxn_trace_entry(__func__);
  return GXN_SUCCESS;
}
bool gxn_null_mng_mode(gxn_hw*) {
  gxn_trace_entry(__func__);
  return false;
}
void gxn_null_update_mc(gxn_hw*, UINT8*, UINT32) { gxn_trace_entry(__func__); }
void gxn_null_write_vfta(gxn_hw*, UINT32, UINT32) { gxn_trace_entry(__func__); }
int32_t gxn_null_set_obff_timer(gxn_hw*, UINT32) {
  gxn_trace_entry(__func__);
  return GXN_SUCCESS;
}
void gxn_null_mac_addr(gxn_hw*, UINT8*) { gxn_trace_entry(__func__); }
void gxn_null_rar_set(gxn_hw*, UINT8*, UINT32) { gxn_trace_entry(__func__); }
int32_t gxn_null_set_page(gxn_hw*, UINT16) {
  gxn_trace_entry(__func__);
  return GXN_SUCCESS;
}
// The caller's word keeps its old contents despite the success code; an uninitialized variable
// stays uninitialized.
int32_t gxn_null_read_reg(gxn_hw*, UINT32, UINT16*) {
  gxn_trace_entry(__func__);
  return GXN_SUCCESS;
}
int32_t gxn_null_write_reg(gxn_hw*, UINT32, UINT16) {
  gxn_trace_entry(__func__);
  return GXN_SUCCESS;
}
int32_t gxn_null_lplu_state(gxn_hw*, bool) {
  gxn_trace_entry(__func__);
  return GXN_SUCCESS;
}
void gxn_null_phy_generic(gxn_hw*) { gxn_trace_entry(__func__); }
int32_t gxn_read_i2c_byte_null(gxn_hw*, UINT8, UINT8, UINT8*) {
  gxn_trace_entry(__func__);
  return GXN_SUCCESS;
}
int32_t gxn_write_i2c_byte_null(gxn_hw*, UINT8, UINT8, UINT8) {
  gxn_trace_entry(__func__);
  return GXN_SUCCESS;
}
// Reports success without filling the buffer. Code that goes on to interpret the words read has to
// initialize them, or know that a family read is installed.
int32_t gxn_null_read_nvm(gxn_hw*, UINT16, UINT16, UINT16*) {
  gxn_trace_entry(__func__);
  return GXN_SUCCESS;
}
// Nothing is stored, yet the result is GXN_SUCCESS.
int32_t gxn_null_write_nvm(gxn_hw*, UINT16, UINT16, UINT16*) {
  gxn_trace_entry(__func__);
  return GXN_SUCCESS;
}
void gxn_null_nvm_generic(gxn_hw*) { gxn_trace_entry(__func__); }
int32_t gxn_null_led_default(gxn_hw*, UINT16*) {
  gxn_trace_entry(__func__);
  return GXN_SUCCESS;
}
// Serves both the read and the write slot, whose signatures are the same. As a read it leaves the
// message buffer unchanged.
int32_t gxn_null_mbx_transact(gxn_hw*, UINT32*, UINT16, UINT16) {
  gxn_trace_entry(__func__);
  return GXN_SUCCESS;
}
int32_t gxn_null_mbx_check_for_flag(gxn_hw*, UINT16) {
  gxn_trace_entry(__func__);
  return GXN_SUCCESS;
}

// ---- Slot entry points

int32_t gxn_check_for_link(gxn_hw* hw) { return callSlot(hw->mac.ops.check_for_link, GXN_ERR_CONFIG, hw); }
int32_t gxn_reset_hw(gxn_hw* hw) { return callSlot(hw->mac.ops.reset_hw, GXN_ERR_CONFIG, hw); }
int32_t gxn_init_hw(gxn_hw* hw) { return callSlot(hw->mac.ops.init_hw, GXN_ERR_CONFIG, hw); }
int32_t gxn_setup_link(gxn_hw* hw) { return callSlot(hw->mac.ops.setup_link, GXN_ERR_CONFIG, hw); }
int32_t gxn_get_speed_and_duplex(gxn_hw* hw, UINT16* speed, UINT16* duplex) {
  return callSlot(hw->mac.ops.get_link_up_info, GXN_ERR_CONFIG, hw, speed, duplex);
}
int32_t gxn_validate_nvm_checksum(gxn_hw* hw) { return callSlot(hw->nvm.ops.validate, GXN_ERR_CONFIG, hw); }
int32_t gxn_update_nvm_checksum(gxn_hw* hw) { return callSlot(hw->nvm.ops.update, GXN_ERR_CONFIG, hw); }
int32_t gxn_read_nvm(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  return callSlot(hw->nvm.ops.read, GXN_ERR_CONFIG, hw, offset, words, data);
}
int32_t gxn_get_protected_block_size(gxn_hw* hw, gxn_nvm_protected_block* block, UINT16* image, UINT32 imageWords) {
  return callSlot(hw->nvm.ops.get_protected_block_size, GXN_ERR_CONFIG, hw, block, image, imageWords);
}
int32_t gxn_get_protected_blocks(gxn_hw* hw, gxn_nvm_protected_block* blocks, UINT16* count, UINT32 typeMask,
                                 UINT16* image, UINT32 imageWords) {
  return callSlot(hw->nvm.ops.get_protected_blocks, GXN_ERR_CONFIG, hw, blocks, count, typeMask, image, imageWords);
}
int32_t gxn_read_protected_blocks(gxn_hw* hw, gxn_nvm_protected_block* blocks, UINT16 count, UINT16* image,
                                  UINT32 imageWords) {
  return callSlot(hw->nvm.ops.read_protected_blocks, GXN_ERR_CONFIG, hw, blocks, count, image, imageWords);
}
int32_t gxn_write_protected_blocks(gxn_hw* hw, gxn_nvm_protected_block* blocks, UINT16 count, UINT16* image,
                                   UINT32 imageWords) {
  return callSlot(hw->nvm.ops.write_protected_blocks, GXN_ERR_CONFIG, hw, blocks, count, image, imageWords);
}

// From here to gxn_write_nvm an empty slot counts as nothing to do: the result is GXN_SUCCESS, or
// false for the management check. These calls can be made for every family without first asking
// whether it has the feature.
int32_t gxn_get_bus_info(gxn_hw* hw) { return callSlot(hw->mac.ops.get_bus_info, GXN_SUCCESS, hw); }
bool gxn_check_mng_mode(gxn_hw* hw) { return callSlot(hw->mac.ops.check_mng_mode, false, hw); }
int32_t gxn_setup_led(gxn_hw* hw) { return callSlot(hw->mac.ops.setup_led, GXN_SUCCESS, hw); }
int32_t gxn_cleanup_led(gxn_hw* hw) { return callSlot(hw->mac.ops.cleanup_led, GXN_SUCCESS, hw); }
int32_t gxn_blink_led(gxn_hw* hw) { return callSlot(hw->mac.ops.blink_led, GXN_SUCCESS, hw); }
// gxn_init_mac_ops_generic does not assign this slot, so the null test and its GXN_SUCCESS are
// what a family without the operation relies on, provided the structure started out zeroed.
int32_t gxn_id_led_init(gxn_hw* hw) { return callSlot(hw->mac.ops.id_led_init, GXN_SUCCESS, hw); }
int32_t gxn_led_on(gxn_hw* hw) { return callSlot(hw->mac.ops.led_on, GXN_SUCCESS, hw); }
int32_t gxn_led_off(gxn_hw* hw) { return callSlot(hw->mac.ops.led_off, GXN_SUCCESS, hw); }
int32_t gxn_validate_mdi_setting(gxn_hw* hw) {
  return callSlot(hw->mac.ops.validate_mdi_setting, GXN_SUCCESS, hw);
}
int32_t gxn_set_obff_timer(gxn_hw* hw, UINT32 itr) {
  return callSlot(hw->mac.ops.set_obff_timer, GXN_SUCCESS, hw, itr);
}
int32_t gxn_get_thermal_sensor_data(gxn_hw* hw) {
  return callSlot(hw->mac.ops.get_thermal_sensor_data, GXN_SUCCESS, hw);
}
int32_t gxn_init_thermal_sensor_thresh(gxn_hw* hw) {
  return callSlot(hw->mac.ops.init_thermal_sensor_thresh, GXN_SUCCESS, hw);
}
int32_t gxn_read_phy_reg(gxn_hw* hw, UINT32 offset, UINT16* data) {
  return callSlot(hw->phy.ops.read_reg, GXN_SUCCESS, hw, offset, data);
}
int32_t gxn_write_phy_reg(gxn_hw* hw, UINT32 offset, UINT16 data) {
  return callSlot(hw->phy.ops.write_reg, GXN_SUCCESS, hw, offset, data);
}
int32_t gxn_acquire_phy(gxn_hw* hw) { return callSlot(hw->phy.ops.acquire, GXN_SUCCESS, hw); }
int32_t gxn_cfg_on_link_up(gxn_hw* hw) { return callSlot(hw->phy.ops.cfg_on_link_up, GXN_SUCCESS, hw); }
int32_t gxn_check_polarity(gxn_hw* hw) { return callSlot(hw->phy.ops.check_polarity, GXN_SUCCESS, hw); }
int32_t gxn_check_reset_block(gxn_hw* hw) { return callSlot(hw->phy.ops.check_reset_block, GXN_SUCCESS, hw); }
int32_t gxn_get_cable_length(gxn_hw* hw) { return callSlot(hw->phy.ops.get_cable_length, GXN_SUCCESS, hw); }
int32_t gxn_get_phy_info(gxn_hw* hw) { return callSlot(hw->phy.ops.get_info, GXN_SUCCESS, hw); }
int32_t gxn_phy_hw_reset(gxn_hw* hw) { return callSlot(hw->phy.ops.reset, GXN_SUCCESS, hw); }
int32_t gxn_phy_commit(gxn_hw* hw) { return callSlot(hw->phy.ops.commit, GXN_SUCCESS, hw); }
int32_t gxn_set_d0_lplu_state(gxn_hw* hw, bool active) {
  return callSlot(hw->phy.ops.set_d0_lplu_state, GXN_SUCCESS, hw, active);
}
int32_t gxn_set_d3_lplu_state(gxn_hw* hw, bool active) {
  return callSlot(hw->phy.ops.set_d3_lplu_state, GXN_SUCCESS, hw, active);
}
// Unlike gxn_read_nvm, an empty slot yields GXN_SUCCESS here, so the result alone does not show
// that words were written.
int32_t gxn_write_nvm(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  return callSlot(hw->nvm.ops.write, GXN_SUCCESS, hw, offset, words, data);
}

// The calls in this group return nothing, so neither an empty slot nor a failure inside the
// operation can be seen by the caller.
void gxn_clear_vfta(gxn_hw* hw) { callVoidSlot(hw->mac.ops.clear_vfta, hw); }
void gxn_write_vfta(gxn_hw* hw, UINT32 offset, UINT32 value) { callVoidSlot(hw->mac.ops.write_vfta, hw, offset, value); }
void gxn_update_mc_addr_list(gxn_hw* hw, UINT8* list, UINT32 count) {
  callVoidSlot(hw->mac.ops.update_mc_addr_list, hw, list, count);
}
void gxn_config_collision_dist(gxn_hw* hw) { callVoidSlot(hw->mac.ops.config_collision_dist, hw); }
void gxn_rar_set(gxn_hw* hw, UINT8* address, UINT32 index) { callVoidSlot(hw->mac.ops.rar_set, hw, address, index); }
void gxn_get_mac_addr(gxn_hw* hw, UINT8* address) { callVoidSlot(hw->mac.ops.get_mac_addr, hw, address); }
void gxn_clear_hw_cntrs(gxn_hw* hw) { callVoidSlot(hw->mac.ops.clear_hw_cntrs, hw); }
void gxn_power_up_fiber_serdes_link(gxn_hw* hw) { callVoidSlot(hw->mac.ops.power_up_serdes, hw); }
void gxn_shutdown_fiber_serdes_link(gxn_hw* hw) { callVoidSlot(hw->mac.ops.shutdown_serdes, hw); }
void gxn_release_phy(gxn_hw* hw) { callVoidSlot(hw->phy.ops.release, hw); }
void gxn_power_down_phy(gxn_hw* hw) { callVoidSlot(hw->phy.ops.power_down, hw); }
void gxn_reload_nvm(gxn_hw* hw) { callVoidSlot(hw->nvm.ops.reload, hw); }

int32_t gxn_read_mac_addr(gxn_hw* hw) {
  // An empty slot falls back to the routine that gxn_init_mac_ops_generic would have installed, so
  // the address can be read even before the tables are filled.
  if (hw->mac.ops.read_mac_addr != nullptr) return hw->mac.ops.read_mac_addr(hw);
  return gxn_read_mac_addr_generic(hw);
}

// Powers the PHY first and then sets up the link, which needs it running. The power-up slot
// returns nothing, so the result is that of gxn_setup_link alone; it may be GXN_ERR_CONFIG after
// the PHY has already been powered.
int32_t gxn_power_up_phy(gxn_hw* hw) {
  callVoidSlot(hw->phy.ops.power_up, hw);
  return gxn_setup_link(hw);
}

// ---- Fixed forwarders

int32_t gxn_write_8bit_ctrl_reg(gxn_hw* hw, UINT32 reg, UINT32 offset, UINT8 data) {
  // This function and those after it consult no slot. A family filler cannot change what they do,
  // and they work the same before and after gxn_setup_init_funcs has filled the tables.
  return gxn_write_8bit_ctrl_reg_generic(hw, reg, offset, data);
}
int32_t gxn_disable_pcie_master(gxn_hw* hw) { return gxn_disable_pcie_master_generic(hw); }
UINT32 gxn_hash_mc_addr(gxn_hw* hw, UINT8* address) { return gxn_hash_mc_addr_generic(hw, address); }
void gxn_update_adaptive(gxn_hw* hw) { gxn_update_adaptive_generic(hw); }
void gxn_reset_adaptive(gxn_hw* hw) { gxn_reset_adaptive_generic(hw); }
int32_t gxn_force_mac_fc(gxn_hw* hw) { return gxn_force_mac_fc_generic(hw); }
int32_t gxn_read_pba_num(gxn_hw* hw, UINT32* number) { return gxn_read_pba_num_generic(hw, number); }
int32_t gxn_read_pba_length(gxn_hw* hw, UINT32* length) { return gxn_read_pba_length_generic(hw, length); }
int32_t gxn_read_pba_string(gxn_hw* hw, UINT8* buffer, UINT32 size) {
  return gxn_read_pba_string_generic(hw, buffer, size);
}
int32_t gxn_mng_enable_host_if(gxn_hw* hw) { return gxn_mng_enable_host_if_generic(hw); }
int32_t gxn_mng_write_cmd_header(gxn_hw* hw, gxn_host_mng_command_header* header) {
  return gxn_mng_write_cmd_header_generic(hw, header);
}
int32_t gxn_mng_host_if_write(gxn_hw* hw, UINT8* data, UINT16 length, UINT16 offset, UINT8* sum) {
  return gxn_mng_host_if_write_generic(hw, data, length, offset, sum);
}
int32_t gxn_mng_write_dhcp_info(gxn_hw* hw, UINT8* payload, UINT16 length) {
  return gxn_mng_write_dhcp_info_generic(hw, payload, length);
}
bool gxn_enable_tx_pkt_filtering(gxn_hw* hw) { return gxn_enable_tx_pkt_filtering_generic(hw); }
int32_t gxn_check_downshift(gxn_hw* hw) { return gxn_check_downshift_generic(hw); }
// Goes to the generic routine for every family, whereas gxn_read_phy_reg follows whatever
// phy.ops.read_reg holds.
int32_t gxn_read_qygh_reg(gxn_hw* hw, UINT32 offset, UINT16* data) { return gxn_read_qygh_reg_generic(hw, offset, data); }
int32_t gxn_write_qygh_reg(gxn_hw* hw, UINT32 offset, UINT16 data) {
  return gxn_write_qygh_reg_generic(hw, offset, data);
}
