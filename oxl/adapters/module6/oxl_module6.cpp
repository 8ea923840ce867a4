/*
 * Recognises the switch controller from its PCI header and answers the module's entry points. The
 * support test reads the header, copies its ids into a temporary swz_hw and lets swz_set_mac_type
 * classify them; a nonzero MAC type means supported. Branding and initialisation both run that
 * test first and refuse other devices. Initialisation then succeeds without changing the handle or
 * the adapter behind it.
 */
#include "oxl/adapters/module6/oxl_module6.h"

#include "oxl/adapters/module6/swz_hw.h"
#include "oxl/device/oxl_dispatch.h"
#include "oxl/os/oxl_status.h"

BOOLEAN OxlIsActiveModule6() { return TRUE; }

UINT32 OxlGetValidityCodeModule6() { return OXL_MODULE6_VALIDITY_CODE; }

OXL_STATUS OxlModuleScanForVirtualDevicesModule6(OXL_DEVICE_LOCATION*, UINT32*) { return OXL_SUCCESS; }

OXL_STATUS OxlModuleGetDeviceInformationModule6(OXL_DEVICE_LOCATION, OXL_DEVICE*) { return OXL_SUCCESS; }

BOOLEAN OxlIsSupportedDeviceModule6(const OXL_DEVICE_LOCATION* location) {
  PCI_DEVICE header{};
  // A failed header read counts as unsupported, so the ids are judged only after a successful
  // read.
  if (_OxlReadModuleDeviceHeader(location, &header) != OXL_SUCCESS) return FALSE;
  return _OxlIsTalmoSwzDevice(&header);
}

OXL_STATUS OxlGetDeviceBrandingStringModule6(const OXL_DEVICE_LOCATION* location, CHAR* branding, UINT32* length) {
  if (!OxlIsSupportedDeviceModule6(location)) return OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);
  return _OxlGetDeviceBrandingStringFromModuleTable(location, branding, length, Global_Module6AdapterLookupTable,
                                                    OXL_MODULE6_BRANDING_ROWS);
}

OXL_STATUS OxlInitializeAdapterModule6(OXL_DEVICE_LOCATION location, OXL_DEVICE* device, OXL_ADAPTER_HANDLE* handle,
                                       UINT32 initFlags) {
  if (!OxlIsSupportedDeviceModule6(&location)) return OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);
  return _OxlSwzInitializeAdapter(location, device, handle, initFlags);
}

// Zero doubles as "not this family", which lets _OxlIsTalmoSwzDevice test the result directly. For
// example, the platform vendor with device 0x5E11 gives swz_mac_vf and so 0x60002.
OXL_MAC_TYPE _OxlSwzGetMacTypeFromPci(const PCI_DEVICE* header) {
  if (header == nullptr) return 0;
  // Zeroing the record makes mac.type start as swz_mac_unknown; swz_set_mac_type logs that field
  // even when no device id matches.
  swz_hw hw{};
  hw.vendor_id = header->VendorId;
  hw.device_id = header->DeviceId;
  hw.revision_id = header->RevisionId;
  hw.subsystem_device_id = header->SubsystemId;
  hw.subsystem_vendor_id = header->SubsystemVendorId;
  if (swz_set_mac_type(&hw) != 0) return 0;
  if (hw.mac.type == swz_mac_pf) return OXL_MAC_TYPE_SWZ_PF;
  if (hw.mac.type == swz_mac_vf) return OXL_MAC_TYPE_SWZ_VF;
  return 0;
}

BOOLEAN _OxlIsTalmoSwzDevice(const PCI_DEVICE* header) { return _OxlSwzGetMacTypeFromPci(header) != 0 ? TRUE : FALSE; }

OXL_STATUS _OxlSwzInitializeAdapter(OXL_DEVICE_LOCATION, OXL_DEVICE*, OXL_ADAPTER_HANDLE* handle, UINT32 initFlags) {
  if (handle != nullptr) _OxlSwzInitAdapterFunctions(*handle, initFlags);
  return OXL_SUCCESS;
}

void _OxlSwzInitAdapterFunctions(OXL_ADAPTER_STRUCTURE*, UINT32) {}
