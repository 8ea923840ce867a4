/*
 * Decides whether a PCI device belongs to the family and sends its initialization down the
 * matching path. A location becomes a configuration header, the header's ids are copied into a
 * temporary zorbe_hw, and the shared code's mac.type is translated into a library MAC type, where
 * 0 means the device is not one of the family. Branding and initialization both pass this support
 * check before anything else. No identification result is cached, so each check allocates and
 * frees its own work object.
 */
#include "oxl/adapters/module3/oxl_module3.h"

#include "oxl/adapters/module3/oxl_zorbe_adapter.h"
#include "oxl/adapters/module3/zorbe/zorbe_api.h"
#include "oxl/adapters/module3/zorbe/zorbe_device_ids.h"
#include "oxl/adapters/module3/zorbe_virt.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_ids.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_status.h"

namespace {

constexpr UINT32 kDebugDma = 0x00200000;

// A work hw object carrying the ids, freed on every path.
template <typename Use>
OXL_MAC_TYPE withWorkObject(UINT16 vendor, UINT16 device, UINT8 revision, UINT16 subsystem, UINT16 subsystemVendor,
                            Use onFailure) {
  auto* hw = static_cast<zorbe_hw*>(_OxlAllocateMemory(static_cast<UINT32>(sizeof(zorbe_hw)), __FILE__, __LINE__));
  if (hw == nullptr) {
    // The return value 0 also stands for an unknown device, so the callback is the one way a
    // caller can tell that the allocation failed.
    onFailure();
    return 0;
  }
  hw->vendor_id = vendor;
  hw->device_id = device;
  hw->revision_id = revision;
  hw->subsystem_device_id = subsystem;
  hw->subsystem_vendor_id = subsystemVendor;
  OXL_MAC_TYPE type = _OxlZorbeGetMacTypeFromSharedCode(hw);
  _OxlFreeMemory(hw, __FILE__, __LINE__);
  return type;
}

}  // namespace

BOOLEAN OxlIsActiveModule3() { return TRUE; }

UINT32 OxlGetValidityCodeModule3() { return OXL_MODULE3_VALIDITY_CODE; }

OXL_STATUS OxlModuleScanForVirtualDevicesModule3(OXL_DEVICE_LOCATION*, UINT32*) { return OXL_SUCCESS; }

OXL_STATUS OxlModuleGetDeviceInformationModule3(OXL_DEVICE_LOCATION location, OXL_DEVICE* device) {
  return _OxlZorbeGetVirtualDeviceInformation(location, device);
}

BOOLEAN OxlIsSupportedDeviceModule3(const OXL_DEVICE_LOCATION* location) {
  PCI_DEVICE header{};
  // A VF location names no configuration space of its own: its ids are the
  // record the module makes for it.
  if (_OxlZorbeVirtIsVirtualDevice(location)) {
    OXL_DEVICE device{};
    // A virtual function whose record cannot be had counts as unsupported; the status itself is
    // dropped.
    if (_OxlZorbeGetVirtualDeviceInformation(*location, &device) != OXL_SUCCESS) return FALSE;
    header.VendorId = device.VendorId;
    header.DeviceId = device.DeviceId;
    header.SubsystemVendorId = device.SubVendorId;
    header.SubsystemId = device.SubSystemId;
    header.RevisionId = device.RevisionId;
    return _OxlIsTalmoZorbeDevice(&header);
  }
  if (_OxlReadModuleDeviceHeader(location, &header) != OXL_SUCCESS) return FALSE;
  return _OxlIsTalmoZorbeDevice(&header);
}

OXL_STATUS OxlGetDeviceBrandingStringModule3(const OXL_DEVICE_LOCATION* location, CHAR* branding, UINT32* length) {
  if (!OxlIsSupportedDeviceModule3(location)) return OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);
  return _OxlGetDeviceBrandingStringFromModuleTable(location, branding, length, Global_Module3AdapterLookupTable,
                                                    OXL_MODULE3_BRANDING_ROWS);
}

OXL_STATUS OxlInitializeAdapterModule3(OXL_DEVICE_LOCATION location, OXL_DEVICE* device, OXL_ADAPTER_HANDLE* handle,
                                       UINT32 initFlags) {
  if (!OxlIsSupportedDeviceModule3(&location)) return OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);
  // The choice rests on the location's flag, not on the device id. A virtual function found as an
  // ordinary PCI device therefore goes to _OxlZorbeInitializeAdapter, which trims the init flags
  // for such ids.
  if (_OxlZorbeVirtIsVirtualDevice(&location))
    return _OxlZorbeVirtInitializeAdapter(location, device, handle, initFlags);
  return _OxlZorbeInitializeAdapter(location, device, handle, initFlags);
}

OXL_MAC_TYPE _OxlZorbeGetMacTypeFromSharedCode(zorbe_hw* hw) {
  OxlMaskedDebugPrint(0x10000, "Entering _OxlZorbeGetMacTypeFromSharedCode\n");
  // Set first, so that the early return for another vendor leaves a defined type behind.
  hw->mac.type = zorbe_mac_unknown;
  if (hw->vendor_id != OXL_PLATFORM_VENDOR_ID) return 0;
  zorbe_set_mac_type(hw);
  switch (hw->mac.type) {
    case zorbe_mac_QxaEB:
      return OXL_MAC_TYPE_ZORBE_QXA;
    case zorbe_mac_QxbEB:
      return OXL_MAC_TYPE_ZORBE_QXB;
    case zorbe_mac_qxc:
      return OXL_MAC_TYPE_ZORBE_QXC;
    case zorbe_mac_qxd:
      return OXL_MAC_TYPE_ZORBE_QXD;
    // Both virtual types share 0x30064, which is above every physical type, so a numeric test such
    // as "QXD or newer" includes them.
    case zorbe_mac_qxb_vf:
    case zorbe_mac_qxc_vf:
      return OXL_MAC_TYPE_ZORBE_VF;
    default:
      return 0;
  }
}

OXL_MAC_TYPE _OxlZorbeGetMacTypeFromPci(const PCI_DEVICE* header) {
  OxlMaskedDebugPrint(0x10000, "Entering _OxlZorbeGetMacTypeFromPci\n");
  if (header == nullptr) return 0;
  // Nothing is done on a failed allocation, so the device then simply looks unsupported.
  return withWorkObject(header->VendorId, header->DeviceId, header->RevisionId, header->SubsystemId,
                        header->SubsystemVendorId, [] {});
}

BOOLEAN _OxlIsTalmoZorbeDevice(const PCI_DEVICE* header) { return _OxlZorbeGetMacTypeFromPci(header) != 0 ? TRUE : FALSE; }

BOOLEAN _OxlZorbeSetMacTypeFromPci(OXL_ADAPTER_STRUCTURE* adapter) {
  const OXL_ADAPTER_VENDOR_INFO& ids = adapter->VendorInfo;
  bool allocated = true;
  // The result reports the allocation alone: unknown ids store 0 in OxlMacType and still give
  // TRUE.
  adapter->OxlMacType = withWorkObject(ids.Vendor, ids.Device, ids.Revision, ids.SubDevice, ids.SubVendor, [&] {
    OxlMaskedDebugPrint(kDebugDma, "zorbe_hw mem allocation failed!\n");
    allocated = false;
  });
  return allocated ? TRUE : FALSE;
}

BOOLEAN _OxlZorbeIsVirtualFunction(UINT16 deviceId) { return ZorbeIdIn(ZORBE_VF_DEVICE_IDS, deviceId) ? TRUE : FALSE; }

BOOLEAN _OxlZorbeVirtIsVirtualDevice(const OXL_DEVICE_LOCATION* location) {
  // The location has to be one of the library's own before its Vf part is read.
  if (location == nullptr || !OxlIsDeviceLocationAOxlDeviceLocation(location)) return FALSE;
  return location->Vf.IsVirtualDevice == 1 ? TRUE : FALSE;
}
