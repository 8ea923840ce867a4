/*
 * Decides whether a PCI device belongs to the 40-gigabit family and, if it does, names it or
 * starts it. The support check reads the configuration header and classifies its IDs with
 * qfe_set_mac_type, the same routine that sorts a live hardware structure. Naming and bring-up
 * both repeat the check first, so a foreign device gets the unsupported-device status before the
 * branding table or the adapter code is reached.
 */
#include <algorithm>
#include <iterator>

#include "oxl/adapters/module5/oxl_module5.h"
#include "oxl/adapters/module5/qfe_device_ids.h"
#include "oxl/adapters/module5/qfe_i.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_ids.h"
#include "oxl/os/oxl_status.h"

namespace {

// Taking the array by reference lets the compiler supply N, so the search covers exactly the
// declared IDs.
template <size_t N>
bool listed(const UINT16 (&ids)[N], UINT16 id) {
  return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

}  // namespace

BOOLEAN OxlIsActiveModule5() { return TRUE; }

UINT32 OxlGetValidityCodeModule5() { return OXL_MODULE5_VALIDITY_CODE; }

OXL_STATUS OxlModuleScanForVirtualDevicesModule5(OXL_DEVICE_LOCATION*, UINT32*) { return OXL_SUCCESS; }

OXL_STATUS OxlModuleGetDeviceInformationModule5(OXL_DEVICE_LOCATION, OXL_DEVICE*) { return OXL_SUCCESS; }

BOOLEAN OxlIsSupportedDeviceModule5(const OXL_DEVICE_LOCATION* location) {
  PCI_DEVICE header{};
  if (_OxlReadModuleDeviceHeader(location, &header) != OXL_SUCCESS) return FALSE;
  return _OxlIsTalmoQfeDevice(&header);
}

OXL_STATUS OxlGetDeviceBrandingStringModule5(const OXL_DEVICE_LOCATION* location, CHAR* branding, UINT32* length) {
  if (!OxlIsSupportedDeviceModule5(location)) return OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);
  return _OxlGetDeviceBrandingStringFromModuleTable(location, branding, length, Global_Module5AdapterLookupTable,
                                                    OXL_MODULE5_BRANDING_ROWS);
}

OXL_STATUS OxlInitializeAdapterModule5(OXL_DEVICE_LOCATION location, OXL_DEVICE* device, OXL_ADAPTER_HANDLE* handle,
                                       UINT32 initFlags) {
  if (!OxlIsSupportedDeviceModule5(&location)) return OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);
  return _OxlQfeInitializeAdapter(location, device, handle, initFlags);
}

qfe_status_code qfe_set_mac_type(qfe_hw* hw) {
  OxlMaskedDebugPrint(OXL_DEBUG_ENTRY, "Entering %s\n", __func__);
  qfe_status_code status = QFE_SUCCESS;
  // Another vendor leaves mac.type as it was, so callers must look at the status before the type.
  if (hw->vendor_id != OXL_PLATFORM_VENDOR_ID) {
    status = QFE_ERR_DEVICE_NOT_SUPPORTED;
  } else if (listed(QFE_PF_DEVICE_IDS, hw->device_id)) {
    hw->mac.type = QFE_MAC_QFV;
  } else if (listed(QFE_VF_DEVICE_IDS, hw->device_id)) {
    hw->mac.type = QFE_MAC_VF;
  } else {
    // An unlisted ID from the right vendor still counts as success here; _OxlQfeGetMacTypeFromPci
    // turns it into 0.
    hw->mac.type = QFE_MAC_GENERIC;
  }
  OxlMaskedDebugPrint(OXL_DEBUG_HARDWARE, "%s: qfe_set_mac_type found mac: %d, returns: %d\n", __func__,
                      static_cast<int>(hw->mac.type), static_cast<int>(status));
  return status;
}

// Classifies through a zeroed temporary qfe_hw that carries just the IDs. A null header, another
// vendor and the generic type all give 0, which _OxlIsTalmoQfeDevice takes as unsupported.
OXL_MAC_TYPE _OxlQfeGetMacTypeFromPci(const PCI_DEVICE* pci) {
  if (pci == nullptr) return 0;
  qfe_hw hw{};
  hw.vendor_id = pci->VendorId;
  hw.device_id = pci->DeviceId;
  hw.revision_id = pci->RevisionId;
  hw.subsystem_device_id = pci->SubsystemId;
  hw.subsystem_vendor_id = pci->SubsystemVendorId;
  if (qfe_set_mac_type(&hw) != QFE_SUCCESS) return 0;
  if (hw.mac.type == QFE_MAC_QFV) return OXL_MAC_TYPE_QFE_PF;
  if (hw.mac.type == QFE_MAC_VF) return OXL_MAC_TYPE_QFE_VF;
  return 0;
}

BOOLEAN _OxlIsTalmoQfeDevice(const PCI_DEVICE* pci) { return _OxlQfeGetMacTypeFromPci(pci) != 0 ? TRUE : FALSE; }
