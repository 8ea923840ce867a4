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
