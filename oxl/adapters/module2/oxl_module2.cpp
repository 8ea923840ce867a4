/*
 * Decides whether a device belongs to the first 10-gigabit family and routes it to the family's
 * names or its adapter initialisation. The two entry points that act on a device repeat the
 * support check themselves, so callers need not have made it. The check reads the configuration
 * header afresh on each call and keeps no state.
 */
#include "oxl/adapters/module2/oxl_module2.h"

#include "oxl/adapters/module2/zorb/zorb_device_ids.h"
#include "oxl/adapters/module2/zxm_i.h"
#include "oxl/os/oxl_ids.h"
#include "oxl/os/oxl_status.h"

BOOLEAN OxlIsActiveModule2() { return TRUE; }

UINT32 OxlGetValidityCodeModule2() { return OXL_MODULE2_VALIDITY_CODE; }

OXL_STATUS OxlModuleScanForVirtualDevicesModule2(OXL_DEVICE_LOCATION*, UINT32*) { return OXL_SUCCESS; }

OXL_STATUS OxlModuleGetDeviceInformationModule2(OXL_DEVICE_LOCATION, OXL_DEVICE*) { return OXL_SUCCESS; }

BOOLEAN OxlIsTalmo10GbeDevice(const PCI_DEVICE* header) {
  if (header == nullptr || header->VendorId != OXL_PLATFORM_VENDOR_ID) return FALSE;
  // Membership goes by the list, not by the reserved range: 0x81C2 is found, while 0x81C4 lies
  // below ZORB_LAST_DEVICE_ID and still gives FALSE.
  for (UINT16 id : ZORB_DEVICE_IDS)
    if (header->DeviceId == id) return TRUE;
  return FALSE;
}

BOOLEAN OxlIsSupportedDeviceModule2(const OXL_DEVICE_LOCATION* location) {
  PCI_DEVICE header{};
  if (_OxlReadModuleDeviceHeader(location, &header) != OXL_SUCCESS) return FALSE;
  return OxlIsTalmo10GbeDevice(&header);
}

OXL_STATUS OxlGetDeviceBrandingStringModule2(const OXL_DEVICE_LOCATION* location, CHAR* branding, UINT32* length) {
  // The table's last row matches any device, so a foreign device has to be turned away here,
  // before the lookup.
  if (!OxlIsSupportedDeviceModule2(location)) return OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);
  return _OxlGetDeviceBrandingStringFromModuleTable(location, branding, length, Global_Module2AdapterLookupTable,
                                                    OXL_MODULE2_BRANDING_ROWS);
}

OXL_STATUS OxlInitializeAdapterModule2(OXL_DEVICE_LOCATION location, OXL_DEVICE* device, OXL_ADAPTER_HANDLE* handle,
                                       UINT32 initFlags) {
  if (!OxlIsSupportedDeviceModule2(&location)) return OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);
  return _OxlZxmInitializeAdapter(location, device, handle, initFlags);
}
