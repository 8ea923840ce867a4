#include "oxl/adapters/module0/gxm_virt.h"

#include <algorithm>
#include <cstring>

#include "oxl/adapters/module0/gxm_i.h"
#include "oxl/adapters/module0/gxn_device_ids.h"
#include "oxl/device/oxl_block.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_pci.h"
#include "oxl/os/oxl_status.h"

namespace {

constexpr UINT32 kVfSlotDeviceShift = 9;  // the device field (bits 8-14) halved
constexpr UINT32 kVfSlotDeviceMask = 0x3F;
constexpr UINT32 kFirstVfNumberField = 8;
constexpr UINT64 kSystemPage = 4096;
constexpr UINT64 kMinimumVfBarSpan = 0x4000;
constexpr UINT32 kBarFlags = 0x7;
constexpr UINT32 kVfResourceCount = 2;
constexpr UINT32 kVfBar3Resource = 3;

UINT32 parentDword(const OXL_DEVICE_LOCATION& parent, UINT32 offset) {
  UINT32 value = 0;
  if (OxlReadPciExConfig32(parent, offset / 4, &value) != OXL_SUCCESS) return 0;
  return value;
}

}  // namespace

BOOLEAN _OxlGxmVirtIsVirtualDevice(const OXL_DEVICE_LOCATION* location) {
  if (location == nullptr || !OxlIsDeviceLocationAOxlDeviceLocation(location)) return FALSE;
  return location->Vf.IsVirtualDevice == 1 ? TRUE : FALSE;
}

UINT32 _OxlGxmGetVfNumber(OXL_DEVICE_LOCATION location) {
  return ((OxlSlotIdOf(location) >> kVfSlotDeviceShift) & kVfSlotDeviceMask) - kFirstVfNumberField;
}

BOOLEAN _OxlGxmIsVfLocationNumbered(OXL_DEVICE_LOCATION location) {
  return ((OxlSlotIdOf(location) >> kVfSlotDeviceShift) & kVfSlotDeviceMask) >= kFirstVfNumberField ? TRUE : FALSE;
}

OXL_STATUS _OxlGxmGetVirtualDeviceInformation(OXL_DEVICE_LOCATION location, OXL_DEVICE* device) {
  if (device == nullptr) return OXL_BAD_PARAMETER;
  OxlBlock<OXL_DEVICE> parent(1);
  OxlBlock<PCI_DEVICE> header(1);
  OxlBlock<gxn_hw> hw(1);
  if (parent.data() == nullptr || header.data() == nullptr || hw.data() == nullptr)
    return OxlCode(OXL_CODE_NO_MEMORY);
  // A device field below 16 has no VF number (it would wrap); the PF is not touched.
  if (location.Vf.IsVirtualDevice == 0 || !_OxlGxmIsVfLocationNumbered(location))
    return OxlCode(OXL_CODE_INVALID_PCI_SLOT);
  std::memset(device, 0, sizeof *device);

  UINT32 parentSlot = 0;
  std::memcpy(&parentSlot, &location.Vf.ParentSlotId, sizeof parentSlot);
  OXL_DEVICE_LOCATION parentLocation{};
  OXL_STATUS status = OxlGetDeviceLocationFromPciExpressSlot(parentSlot, &parentLocation);
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(GXM_DEBUG_VIRTUAL, "OxlGetDeviceLocationFromPciExpressSlot failed 0x%08x\n", status);
    return status;
  }
  status = OxlGetDeviceInformation(parentLocation, parent.data());
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(GXM_DEBUG_VIRTUAL, "OxlGetDeviceInformation for parent device failed 0x%08x\n", status);
    return status;
  }
  const OXL_DEVICE& pf = *parent.data();
  header.data()->VendorId = pf.VendorId;
  header.data()->DeviceId = pf.DeviceId;
  header.data()->SubsystemVendorId = pf.SubVendorId;
  header.data()->SubsystemId = pf.SubSystemId;
  header.data()->RevisionId = pf.RevisionId;
  if (_OxlGxmGetMacIdFromPci(header.data(), hw.data()) != GXM_QEBB) {
    device->DeviceId = 0;
    OxlMaskedDebugPrint(GXM_DEBUG_VIRTUAL, "Couldn't find a matching MAC type for the parent device: 0x%04x\n",
                        pf.DeviceId);
    return OxlCode(OXL_CODE_INVALID_PCI_SLOT);
  }

  device->DeviceId = GXN_DEV_ID_QEBB_VF;
  device->Signature = OXL_DEVICE_SIGNATURE;
  device->Class = OXL_CLASS_NETWORK;
  device->DeviceLocation = location;
  device->DeviceIsOsConfigured = FALSE;
  device->ResourceCount = kVfResourceCount;
  const UINT64 span = std::max(parentDword(parentLocation, GXM_SRIOV_PAGE_SIZE) * kSystemPage, kMinimumVfBarSpan) *
                      _OxlGxmGetVfNumber(location);
  device->IoResource[0] = {OXL_IO_TYPE_MEM, (parentDword(parentLocation, GXM_SRIOV_VF_BAR0) & ~kBarFlags) + span};
  device->IoResource[kVfBar3Resource] = {OXL_IO_TYPE_MEM,
                                         (parentDword(parentLocation, GXM_SRIOV_VF_BAR3) & ~kBarFlags) + 2 * span};
  device->RevisionId = pf.RevisionId;
  device->SubClass = pf.SubClass;
  device->SubSystemId = pf.SubSystemId;
  device->SubVendorId = pf.SubVendorId;
  device->VendorId = pf.VendorId;
  return OXL_SUCCESS;
}
