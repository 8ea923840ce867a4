/*
 * Ties a virtual function to its parent physical function, which it finds through the slot id in
 * the virtual function's location. One path reads the parent's record and copies its ids into a
 * new device record; the other opens the parent as an adapter and keeps its handle in
 * VirtualAdapter until release. A shared stop routine shuts down the virtual adapter's traffic.
 */
#include "oxl/device/oxl_vf_parent.h"

#include <cstring>

#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_driver.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

namespace {

constexpr UINT32 kStopSettleMs = 500;

// Copies the field's bytes as they are, so no value conversion takes place.
UINT32 parentSlotOf(OXL_DEVICE_LOCATION vf) {
  UINT32 slot = 0;
  std::memcpy(&slot, &vf.Vf.ParentSlotId, sizeof slot);
  return slot;
}

}  // namespace

OXL_STATUS _OxlReadVfParent(OXL_DEVICE_LOCATION vf, UINT32 debugMask, OXL_DEVICE_LOCATION* parentLocation,
                            OXL_DEVICE* parent, PCI_DEVICE* header) {
  OXL_STATUS status = OxlGetDeviceLocationFromPciExpressSlot(parentSlotOf(vf), parentLocation);
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(debugMask, "OxlGetDeviceLocationFromPciExpressSlot failed 0x%08x\n", status);
    return status;
  }
  status = OxlGetDeviceInformation(*parentLocation, parent);
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(debugMask, "OxlGetDeviceInformation for parent device failed 0x%08x\n", status);
    return status;
  }
  // Reached only when both lookups succeed; on failure the header is untouched, though
  // parentLocation may already be filled.
  header->VendorId = parent->VendorId;
  header->DeviceId = parent->DeviceId;
  header->SubsystemVendorId = parent->SubVendorId;
  header->SubsystemId = parent->SubSystemId;
  header->RevisionId = parent->RevisionId;
  return OXL_SUCCESS;
}

// Only the fields below are written, so the caller must set the rest of the record.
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

OXL_STATUS _OxlOpenVfParent(OXL_DEVICE_LOCATION vf, OXL_ADAPTER_STRUCTURE* adapter) {
  OXL_VIRTUAL_ADAPTER& v = adapter->VirtualAdapter;
  OXL_STATUS status = OxlGetDeviceLocationFromPciExpressSlot(parentSlotOf(vf), &v.PhysLocation);
  if (status == OXL_SUCCESS) status = OxlInitializeAdapter(v.PhysLocation, nullptr, &v.PhysHandle, 0);
  // A success status without a handle is passed on as success, with no kernel device lent.
  if (status != OXL_SUCCESS || v.PhysHandle == nullptr) return status;
  auto* own = static_cast<OXL_OS_DEVICE_CONTEXT*>(adapter->OsDeviceDetails);
  const auto* parent = static_cast<const OXL_OS_DEVICE_CONTEXT*>(v.PhysHandle->OsDeviceDetails);
  if (own != nullptr && parent != nullptr && own->KernelDevice == 0) own->KernelDevice = parent->KernelDevice;
  return OXL_SUCCESS;
}

void _OxlReleaseVfParent(OXL_ADAPTER_STRUCTURE* adapter) {
  OXL_VIRTUAL_ADAPTER& v = adapter->VirtualAdapter;
  if (v.PhysHandle != nullptr) OxlReleaseAdapter(v.PhysHandle);
  // Cleared so that a second release does nothing.
  v.PhysHandle = nullptr;
}

// Needs a valid handle, which is dereferenced unchecked. The results of the three calls are not
// looked at, and the caller is blocked for the whole wait.
OXL_STATUS _OxlStopVfAdapter(OXL_ADAPTER_HANDLE handle) {
  OxlSetTransmitUnit(handle, FALSE);
  OxlSetReceiveUnit(handle, FALSE);
  OxlSetInterrupts(handle, FALSE);
  handle->AdapterStopped = TRUE;
  OxlDelayMilliseconds(kStopSettleMs);
  return OXL_SUCCESS;
}
