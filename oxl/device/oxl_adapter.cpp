// The handle array, opening and releasing an adapter, and the device-support
// queries.
#include "oxl/device/oxl_adapter.h"

#include <cstring>

#include "oxl/device/oxl_dispatch.h"
#include "oxl/device/oxl_feature_records.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_linux_adapter.h"
#include "oxl/device/oxl_tx_buffers.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_driver.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_time.h"

namespace {

// The link settings carry their own size as their first field, and fillRecord stores this value
// there.
constexpr UINT32 kLinkSettingsSize = sizeof(OXL_LINK_SETTINGS);

// Zeroes memory in a way the compiler cannot drop as a dead store.
void wipe(void* memory, size_t size) {
  auto* bytes = static_cast<volatile UINT8*>(memory);
  for (size_t i = 0; i < size; ++i) bytes[i] = 0;
}

// Returns the array slot and not just a yes or no, so callers can fill or clear it. Free slots
// hold NULL, so searching for NULL finds the first free one.
OXL_ADAPTER_HANDLE* entryOf(OXL_ADAPTER_HANDLE handle) {
  for (OXL_ADAPTER_HANDLE& entry : Global_OxlAdapters)
    if (entry == handle) return &entry;
  return nullptr;
}

// Gives back a record whose module never ran or has released: the locks,
// the feature arrays and key material, the private block, the record and
// its entry.
void freeRecord(OXL_ADAPTER_STRUCTURE* record) {
  // The order matters. The locks live inside the record and go while it still exists. The feature
  // arrays are freed before the wipe, which would zero a pointer held in the wiped structures. The
  // entry is cleared before the memory is freed, so the handle array never points to a freed
  // record, and Private is read before the record holding it goes.
  OxlFreeSpinLock(&record->TxControl.SpinLock);
  OxlFreeSpinLock(&record->PciCsrIoInfo.SpinLock);
  _OxlFreeFeatureRecords(record);
  _OxlWipeAdapterKeys(record);
  if (OXL_ADAPTER_HANDLE* entry = entryOf(record)) *entry = nullptr;
  _OxlFreeMemory(record->Private, __FILE__, __LINE__);
  _OxlFreeMemory(record, __FILE__, __LINE__);
}

// The device record of an open: the caller's signed one, or one read for
// the location.
OXL_STATUS deviceRecordFor(const OXL_DEVICE_LOCATION& location, void* given, OXL_DEVICE* local,
                           OXL_DEVICE** device) {
  // Three cases: NULL and an unsigned record both end in a read from the location into local, and
  // only a signed OXL_DEVICE is used in place. The ids in a caller's PCI_DEVICE header are
  // therefore not used. The result may point to local, so the caller's variable must outlive its
  // use.
  if (given == nullptr) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "DeviceInfo was NULL - read device from location.\n");
  } else if (OxlIsDeviceAOxlDevice(static_cast<OXL_DEVICE*>(given))) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "OXL_DEVICE detected\n");
    *device = static_cast<OXL_DEVICE*>(given);
    return OXL_SUCCESS;
  } else {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "PCI_DEVICE detected\n");
  }
  *device = local;
  return OxlGetDeviceInformation(location, local);
}

void fillRecord(OXL_ADAPTER_STRUCTURE* record, const OXL_DEVICE& device, UINT32 initFlags) {
  record->InitFlags = initFlags;
  // The braces fill the fields by position, so this list must follow the declaration order of
  // OXL_ADAPTER_VENDOR_INFO. The link settings below depend on their order in the same way.
  record->VendorInfo = {device.VendorId, device.DeviceId, device.SubVendorId, device.SubSystemId, device.RevisionId};
  record->LinkSettings = {kLinkSettingsSize,         FALSE, OXL_SPEED_DUPLEX_INVALID, OXL_FLOW_CONTROL_NONE,
                          OXL_SPEED_DUPLEX_INVALID,  OXL_LOOPBACK_MODE_INVALID, FALSE};
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "InitFlags: 0x%08x\n", initFlags);
}

}  // namespace

BOOLEAN _OxlIsHandleValidFunc(OXL_ADAPTER_HANDLE handle, const char*, int) {
  // The handle is compared with the entries and not dereferenced, so a pointer to an already
  // released adapter can be tested. The NULL test must come first: entryOf(nullptr) would find a
  // free slot and make NULL look valid.
  return handle != nullptr && entryOf(handle) != nullptr ? TRUE : FALSE;
}

OXL_STATUS _OxlFindAvailableAdapterStructure(OXL_DEVICE_LOCATION location, OXL_ADAPTER_STRUCTURE** record) {
  if (record == nullptr) return OXL_BAD_PARAMETER;
  *record = nullptr;
  // Looking for NULL gives the first free slot. It is searched before anything is allocated, so a
  // full array needs no clean-up.
  OXL_ADAPTER_HANDLE* entry = entryOf(nullptr);
  if (entry == nullptr) return OxlCode(OXL_CODE_ADAPTER_INIT_FAILED);
  auto* adapter = static_cast<OXL_ADAPTER_STRUCTURE*>(
      _OxlAllocateMemory(static_cast<UINT32>(sizeof(OXL_ADAPTER_STRUCTURE)), __FILE__, __LINE__));
  auto* privateBlock = static_cast<OXL_ADAPTER_PRIVATE_STRUCTURE*>(
      _OxlAllocateMemory(static_cast<UINT32>(sizeof(OXL_ADAPTER_PRIVATE_STRUCTURE)), __FILE__, __LINE__));
  // Either allocation may have failed alone, so both pointers are handed back, and the slot is
  // still NULL at this point.
  if (adapter == nullptr || privateBlock == nullptr) {
    _OxlFreeMemory(adapter, __FILE__, __LINE__);
    _OxlFreeMemory(privateBlock, __FILE__, __LINE__);
    return OxlCode(OXL_CODE_NO_MEMORY);
  }
  // The record is completed before it goes into the array, because from that moment
  // OXL_IS_HANDLE_VALID accepts it.
  adapter->Private = privateBlock;
  adapter->DeviceLocation = location;
  *entry = adapter;
  *record = adapter;
  return OXL_SUCCESS;
}

void _OxlInitAdapterDefaultFunctions(OXL_ADAPTER_STRUCTURE* record) {
  // Empty slots let OxlReleaseAdapter tell whether the module has installed its release function.
  if (record != nullptr) record->NdiFunctions = OXL_NDI_FUNCTION_TABLE{};
}

void _OxlWipeAdapterKeys(OXL_ADAPTER_STRUCTURE* record) {
  if (record == nullptr) return;
  // The structures are wiped whole, not key by key, so fields added to them later are covered too.
  wipe(&record->MacSecInfo, sizeof record->MacSecInfo);
  wipe(&record->IpSecInfo, sizeof record->IpSecInfo);
}

OXL_STATUS OxlInitializeAdapter(OXL_DEVICE_LOCATION location, void* device, OXL_ADAPTER_HANDLE* handle,
                                UINT32 initFlags) {
  OxlMaskedDebugPrint(OXL_DEBUG_ENTRY | OXL_DEBUG_ADAPTER_INIT, "Entering OxlInitializeAdapter\n");
  if (handle == nullptr) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Returning early, parameter invalid\n");
    return OXL_BAD_PARAMETER;
  }
  *handle = nullptr;
  // Marking a device in use needs the helper driver, so the request is refused before the device
  // is read or anything is allocated. Without that flag, driverless mode may go on.
  if ((initFlags & OXL_INIT_FLAG_DRIVER_IN_USE) && OxlIsDriverlessMode())
    return OxlCode(OXL_CODE_DRIVER_CONNECTION_FAILED);

  OXL_DEVICE_LOCATION resolved = location;
  if (!OxlIsDeviceLocationAOxlDeviceLocation(&location)) {
    // A location not on the scanned bus is kept as given; its read below fails.
    OXL_DEVICE_LOCATION scanned{};
    if (OxlGetDeviceLocationFromPciSlot(&location, &scanned) == OXL_SUCCESS) resolved = scanned;
  }
  OXL_DEVICE localDevice{};
  OXL_DEVICE* deviceRecord = nullptr;
  OXL_STATUS status = deviceRecordFor(resolved, device, &localDevice, &deviceRecord);
  if (status != OXL_SUCCESS) return status;
  // Unsupported devices are turned away here, before a record exists. The module search is
  // repeated further down, where the module's number is needed.
  if (!OxlIsSupportedDeviceLocation(&resolved)) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT,
                        "Returning Early. Device is not supported; returns OXL_WRONG_MODULE_FOR_DEVICE\n");
    return OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);
  }

  OXL_ADAPTER_STRUCTURE* record = nullptr;
  status = _OxlFindAvailableAdapterStructure(resolved, &record);
  *handle = record;
  if (status == OXL_SUCCESS) {
    fillRecord(record, *deviceRecord, initFlags);
    _OxlInitAdapterDefaultFunctions(record);
    // A virtual function is not taken from the OS driver; the record keeps
    // the caller's flags.
    UINT32 flags = initFlags;
    // Only the local copy loses the bit: flags 0x90000000 become 0x80000000 for the Linux set-up
    // and the module, while InitFlags still reads 0x90000000.
    if (resolved.Vf.IsVirtualDevice == 1) flags &= ~OXL_INIT_FLAG_TAKE_FROM_OS;
    // The pool is cleared before its spin lock is set up, as the lock is part of it. Both locks
    // must exist before the Linux set-up runs, since freeRecord frees them if that fails.
    record->TxControl = OXL_TX_CONTROL{};
    OxlInitializeSpinLock(&record->TxControl.SpinLock);
    OxlInitializeSpinLock(&record->PciCsrIoInfo.SpinLock);
    status = _OxlInitializeAdapterOs(resolved, deviceRecord, record, flags);
    // The Linux set-up did not complete, so its release is not called and only the record is given
    // back.
    if (status != OXL_SUCCESS) {
      freeRecord(record);
      *handle = nullptr;
      return status;
    }
    UINT32 module = 0;
    // The handle already holds the record and its array entry is filled, so the module can call
    // operations that test the handle while it initializes.
    status = OxlDoesAnyModuleSupportDevice(&resolved, &module)
                 ? OxlModuleInitializeAdapter(resolved, deviceRecord, handle, flags, module)
                 : OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);
    if (status != OXL_SUCCESS) {
      // The module's release slot is not called after a failed module initialization. The Linux
      // set-up succeeded and is undone first, while the record still holds its context.
      _OxlReleaseAdapterOs(record);
      freeRecord(record);
      *handle = nullptr;
    } else {
      status = _OxlPostInitializeAdapterOs(record);
      if (status != OXL_SUCCESS) {
        // The module is running by now, so the full release is needed to reach its release slot
        // before the Linux release and the freeing of the record.
        OxlReleaseAdapter(record);
        *handle = nullptr;
      }
    }
  }
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "OxlInitializeAdapter returning %x\n", status);
  return status;
}

OXL_STATUS OxlReleaseAdapter(OXL_ADAPTER_HANDLE handle) {
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  // The module frees its family block and mappings; its status is not kept.
  if (handle->NdiFunctions.OxlFuncReleaseAdapter != nullptr) handle->NdiFunctions.OxlFuncReleaseAdapter(handle);
  // Pooled transmit buffers the module left go back while the device's DMA
  // context still exists.
  if (handle->TxControl.Buffers != nullptr || handle->TxControl.BlastAllocInfo != nullptr)
    _OxlFreeTransmitBuffers(handle);
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_RELEASE, "Starting _OxlReleaseAdapterOs\n");
  // This must follow the module's release and the buffer clean-up, which still need the device
  // context, and precede freeRecord, which frees the memory it works on. Afterwards the entry is
  // NULL, so a second release of the same handle is answered as invalid.
  _OxlReleaseAdapterOs(handle);
  freeRecord(handle);
  return OXL_SUCCESS;
}

OXL_STATUS OxlMarkAdapterNotInUse(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) {
    OxlDebugPrint("Invalid Adapter Handle - Couldnt mark adapter\n");
    return OxlInvalidHandleStatus();
  }
  auto* context = static_cast<OXL_OS_DEVICE_CONTEXT*>(handle->OsDeviceDetails);
  // FALSE asks for the mark to be dropped instead of set. The adapter stays open and its record is
  // unchanged here.
  return _OxlMarkAdapterInUse(context, &handle->DeviceLocation, FALSE) ? OXL_SUCCESS
                                                                       : OxlCode(OXL_CODE_ADAPTER_IN_USE);
}

BOOLEAN OxlIsSupportedDeviceLocation(const OXL_DEVICE_LOCATION* location) {
  if (location == nullptr) return FALSE;
  return OxlDoesAnyModuleSupportDevice(location, nullptr);
}

BOOLEAN OxlIsSupportedDevice(const PCI_DEVICE* header) {
  if (header == nullptr) return FALSE;
  OXL_DEVICE_LOCATION location{};
  // A header carries no location, so its ids are first matched to a scanned device. The support
  // question is then asked about that device's location.
  if (OxlGetDeviceLocationFromPciDevice(header, &location) != OXL_SUCCESS) return FALSE;
  return OxlIsSupportedDeviceLocation(&location);
}

UINT32 OxlGetDeviceFamily(const OXL_DEVICE_LOCATION* location) {
  UINT32 module = 0;
  // Module 0 is a real answer, so the failure value has to lie outside the module numbers and
  // can't be 0.
  if (location == nullptr || !OxlDoesAnyModuleSupportDevice(location, &module)) return 0xFFFFFFFF;
  return module;
}
