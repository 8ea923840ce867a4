/*
 * Classifies a switch controller by its PCI ids and fills in the operation table for its type.
 * swz_init_shared_code drives the sequence: it sets mac.type, then picks the PF or VF installer,
 * and both go through installOperations. All state lives in the caller's swz_hw, which should
 * start zeroed because unmatched ids leave mac.type as it was. The hardware operations only log
 * their entry and return 0.
 */
#include "oxl/adapters/module6/swz_hw.h"

#include "oxl/device/oxl_forward.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_ids.h"

namespace {

// The caller passes its own __func__, because using it inside this helper would log "entering" for
// every operation.
void entering(const char* name) { OxlMaskedDebugPrint(OXL_DEBUG_ENTRY, "Entering %s", name); }

// The family's hardware needs nothing done: the operation only reports it ran.
int32_t ranWithoutEffect(const char* name) {
  entering(name);
  return 0;
}

using Operation = int32_t (*)(swz_hw*);

// The generic operations, then the type's own.
int32_t installOperations(swz_hw* hw, Operation init, Operation start, Operation stop) {
  // The generic step supplies get_bus_info and the lines after it supply the other three pointers,
  // so together they fill the whole swz_mac_ops table.
  int32_t result = swz_init_ops_generic(hw);
  hw->mac.ops.init_hw = init;
  hw->mac.ops.start_hw = start;
  hw->mac.ops.stop_hw = stop;
  hw->mac.max_msix_vectors = swz_get_pcie_msix_count_generic(hw);
  return result;
}

}  // namespace

int32_t swz_set_mac_type(swz_hw* hw) {
  entering(__func__);
  // The vendor is checked first because the device ids only have meaning under the platform
  // vendor's id.
  if (hw->vendor_id != OXL_PLATFORM_VENDOR_ID) {
    OxlMaskedDebugPrint(OXL_DEBUG_HARDWARE, "%s: Unsupported vendor id: %x", __func__, hw->vendor_id);
    return -1;
  }
  int32_t result = 0;
  if (hw->device_id == SWZ_DEV_ID_PF) {
    hw->mac.type = swz_mac_pf;
  } else if (hw->device_id == SWZ_DEV_ID_VF) {
    hw->mac.type = swz_mac_vf;
  } else {
    OxlMaskedDebugPrint(OXL_DEBUG_HARDWARE, "%s: Unsupported device id: %x", __func__, hw->device_id);
    result = -1;
  }
  OxlMaskedDebugPrint(OXL_DEBUG_HARDWARE, "%s: swz_set_mac_type found mac: %d, returns: %d\n", __func__,
                      static_cast<int>(hw->mac.type), static_cast<int>(result));
  return result;
}

int32_t swz_init_shared_code(swz_hw* hw) {
  entering(__func__);
  swz_set_mac_type(hw);
  if (hw->mac.type == swz_mac_pf) return swz_init_ops_pf(hw);
  if (hw->mac.type == swz_mac_vf) return swz_init_ops_vf(hw);
  return -1;
}

int32_t swz_init_ops_pf(swz_hw* hw) {
  entering(__func__);
  return installOperations(hw, swz_init_hw_pf, swz_start_hw_pf, swz_stop_hw_pf);
}

int32_t swz_init_ops_vf(swz_hw* hw) {
  entering(__func__);
  // A virtual function has nothing to initialise; its stop serves as both.
  return installOperations(hw, swz_stop_hw_vf, swz_start_hw_vf, swz_stop_hw_vf);
}

int32_t swz_init_ops_generic(swz_hw* hw) {
  entering(__func__);
  hw->mac.ops.get_bus_info = swz_get_bus_info_generic;
  return 0;
}

int32_t swz_get_bus_info(swz_hw* hw) {
  entering(__func__);
  // The null check lets this be called on a zeroed record before any operations are installed.
  return hw->mac.ops.get_bus_info != nullptr ? hw->mac.ops.get_bus_info(hw) : SWZ_NOT_IMPLEMENTED;
}

int32_t swz_get_bus_info_generic(swz_hw* hw) {
  entering(__func__);
  hw->bus.width = swz_bus_width_unknown;
  hw->bus.speed = swz_bus_speed_unknown;
  // The stored value is the enumerator 1, not the number 128, so it cannot be used directly as a
  // byte count.
  hw->bus.payload = swz_bus_payload_128;
  return 0;
}

// installOperations stores this count in mac.max_msix_vectors for both PF and VF.
UINT16 swz_get_pcie_msix_count_generic(swz_hw*) {
  entering(__func__);
  return 1;
}

int32_t swz_init_hw_pf(swz_hw*) { return ranWithoutEffect(__func__); }
int32_t swz_start_hw_pf(swz_hw*) { return ranWithoutEffect(__func__); }
int32_t swz_stop_hw_pf(swz_hw*) { return ranWithoutEffect(__func__); }
int32_t swz_start_hw_vf(swz_hw*) { return ranWithoutEffect(__func__); }
int32_t swz_stop_hw_vf(swz_hw*) { return ranWithoutEffect(__func__); }
