/*
 * Answers module dispatch for the gigabit family: whether a location is one of its devices, what
 * the device is called and how it is opened. Naming and opening both run the support check first,
 * so a foreign device is refused before the branding table or any adapter setup is reached.
 * Opening then chooses between the virtual-function and the physical-function path. The
 * information call goes straight to the virtual-device routine without that check.
 */
#include "oxl/adapters/module0/module0.h"

#include "oxl/adapters/module0/gxm_i.h"
#include "oxl/adapters/module0/gxm_link.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_nvm.h"
#include "oxl/adapters/module0/gxn/gxn_phy_generic.h"
#include "oxl/adapters/module0/gxm_virt.h"
#include "oxl/device/oxl_block.h"
#include "oxl/os/oxl_pci.h"
#include "oxl/os/oxl_status.h"

namespace {

// Sixteen dwords are 64 bytes, the standard PCI configuration header.
constexpr UINT32 kHeaderDwords = 16;

}  // namespace

BOOLEAN OxlIsActiveModule0() { return TRUE; }

UINT32 OxlGetValidityCodeModule0() { return OXL_MODULE0_VALIDITY_CODE; }

OXL_STATUS OxlModuleScanForVirtualDevicesModule0(OXL_DEVICE_LOCATION*, UINT32*) { return OXL_SUCCESS; }

OXL_STATUS OxlModuleGetDeviceInformationModule0(OXL_DEVICE_LOCATION location, OXL_DEVICE* device) {
  return _OxlGxmGetVirtualDeviceInformation(location, device);
}

BOOLEAN OxlIsSupportedDeviceModule0(const OXL_DEVICE_LOCATION* location) {
  OxlBlock<OXL_DEVICE> device(1);
  OxlBlock<PCI_DEVICE> header(1);
  // Must precede the first use of location and of the two scratch records.
  if (location == nullptr || device.data() == nullptr || header.data() == nullptr) return FALSE;
  // A library-made virtual function says which module serves it; nothing is read for it.
  const bool virtualDevice = location->Vf.IsVirtualDevice == 1;
  if (OxlIsDeviceLocationAOxlDeviceLocation(location)) {
    if (!virtualDevice && OxlGetDeviceInformation(*location, device.data()) == OXL_SUCCESS)
      OxlGetPciDeviceFromOxlDevice(device.data(), header.data());
  } else {
    OxlGetPciDeviceInformation(*location, header.data(), kHeaderDwords);
  }
  // The module number stored in the location settles it; the header record plays no part for a
  // virtual function.
  if (virtualDevice) return location->Vf.SupportedModule == 0 ? TRUE : FALSE;
  return OxlIsTalmo1000Device(header.data());
}

OXL_STATUS OxlGetDeviceBrandingStringModule0(const OXL_DEVICE_LOCATION* location, CHAR* branding, UINT32* length) {
  if (!OxlIsSupportedDeviceModule0(location)) return OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);
  return _OxlGetDeviceBrandingStringFromModuleTable(location, branding, length, Global_Module0AdapterLookupTable,
                                                    OXL_MODULE0_BRANDING_ROWS);
}

OXL_STATUS OxlInitializeAdapterModule0(OXL_DEVICE_LOCATION location, OXL_DEVICE* device, OXL_ADAPTER_HANDLE* handle,
                                       UINT32 initFlags) {
  if (!OxlIsSupportedDeviceModule0(&location)) return OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);
  // Both kinds have passed the support check by now, so only the choice of open routine is left.
  if (_OxlGxmVirtIsVirtualDevice(&location)) return _OxlGxmVirtInitializeAdapter(location, device, handle, initFlags);
  return OxlGxmInitializeAdapter(location, device, handle, initFlags);
}
