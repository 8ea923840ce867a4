#include "oxl/device/oxl_vf_parent.h"

#include <cstring>

#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"

OXL_STATUS _OxlReadVfParent(OXL_DEVICE_LOCATION vf, UINT32 debugMask, OXL_DEVICE_LOCATION* parentLocation,
                            OXL_DEVICE* parent, PCI_DEVICE* header) {
  UINT32 parentSlot = 0;
  std::memcpy(&parentSlot, &vf.Vf.ParentSlotId, sizeof parentSlot);
  OXL_STATUS status = OxlGetDeviceLocationFromPciExpressSlot(parentSlot, parentLocation);
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(debugMask, "OxlGetDeviceLocationFromPciExpressSlot failed 0x%08x\n", status);
    return status;
  }
  status = OxlGetDeviceInformation(*parentLocation, parent);
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(debugMask, "OxlGetDeviceInformation for parent device failed 0x%08x\n", status);
    return status;
  }
  header->VendorId = parent->VendorId;
  header->DeviceId = parent->DeviceId;
  header->SubsystemVendorId = parent->SubVendorId;
  header->SubsystemId = parent->SubSystemId;
  header->RevisionId = parent->RevisionId;
  return OXL_SUCCESS;
}

void _OxlFillVfDeviceRecord(const OXL_DEVICE& parent, OXL_DEVICE_LOCATION vf, UINT16 deviceId, UINT32 resourceCount,
                            OXL_DEVICE* device) {
  device->DeviceId = deviceId;
  device->Signature = OXL_DEVICE_SIGNATURE;
  device->Class = OXL_CLASS_NETWORK;
  device->DeviceIsOsConfigured = FALSE;
  device->ResourceCount = resourceCount;
  device->DeviceLocation = vf;
  device->RevisionId = parent.RevisionId;
  device->SubClass = parent.SubClass;
  device->SubSystemId = parent.SubSystemId;
  device->SubVendorId = parent.SubVendorId;
  device->VendorId = parent.VendorId;
}
