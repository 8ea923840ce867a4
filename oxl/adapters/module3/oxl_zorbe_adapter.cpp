// Module 3's adapter: bring-up, lifecycle and the register paths.
#include "oxl/adapters/module3/oxl_zorbe_adapter.h"

#include <algorithm>
#include <cstring>

#include "oxl/adapters/module3/oxl_module3.h"
#include "oxl/adapters/module3/zorbe/zorbe_api.h"
#include "oxl/adapters/module3/zorbe/zorbe_device_ids.h"
#include "oxl/adapters/module3/zorbe/zorbe_osdep.h"
#include "oxl/adapters/module3/zorbe_bypass.h"
#include "oxl/adapters/module3/zorbe_flash.h"
#include "oxl/adapters/module3/zorbe_i.h"
#include "oxl/adapters/module3/zorbe_link.h"
#include "oxl/adapters/module3/zorbe_mbx.h"
#include "oxl/adapters/module3/zorbe_offloads.h"
#include "oxl/device/oxl_block.h"
#include "oxl/device/oxl_feature_records.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/device/oxl_tx_buffers.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_time.h"

namespace {

constexpr UINT32 kDebugInit = 0x00000200;
constexpr UINT32 kDebugRelease = 0x00000400;
constexpr UINT32 kDebugStart = 0x00000800;
constexpr UINT32 kDebugFlash = 0x00080200;

constexpr OXL_REGISTER kCtrl = 0x00000;
constexpr UINT32 kCtrlDeviceReset = 0x8;
constexpr OXL_REGISTER kCtrlExt = 0x00018;
constexpr UINT32 kCtrlExtDriverLoaded = 0x10000000;
constexpr OXL_REGISTER kWriteProbe = 0x05010;
constexpr OXL_REGISTER kEerd = 0x10014;
constexpr OXL_REGISTER kBarControl = 0x110F4;
constexpr UINT32 kBarControlFlash = 0x2700;
constexpr OXL_REGISTER kBarControlQxd = 0x11048;
constexpr UINT32 kBarControlFlashQxd = 0x1C4;
constexpr UINT32 kEerdFirstProbe = 0x19;  // start, word 6
// Both low bits are compared: a finished read has bit 1 set and bit 0, the start bit, clear.
constexpr UINT32 kEerdDoneMask = 0x3;
constexpr UINT32 kEerdDone = 0x2;
constexpr UINT32 kMaxPacket = 16384;
constexpr OXL_OFFLOAD_CAPABILITIES kResetOffloads = OXL_OFFLOAD_IPV4_RX_CHECKSUM | OXL_OFFLOAD_TCP_RX_CHECKSUM;
constexpr OXL_OFFLOAD_CAPABILITIES kHeaderInsertion = 0x70000000;
constexpr UINT32 kAllQueues = 0xFFFFFFFF;

bool isQxcOrQxd(const OXL_ADAPTER_STRUCTURE* adapter) {
  return adapter->OxlMacType == OXL_MAC_TYPE_ZORBE_QXC || adapter->OxlMacType == OXL_MAC_TYPE_ZORBE_QXD;
}

UINT32 high(OXL_PHYSICAL_ADDRESS address) { return static_cast<UINT32>(address >> 32); }
UINT32 low(OXL_PHYSICAL_ADDRESS address) { return static_cast<UINT32>(address); }

// Every offset of a 32-bit access must lie inside the window.
bool insideWindow(const OXL_ADAPTER_STRUCTURE* adapter, OXL_REGISTER reg) {
  // Widening before the addition keeps the sum from wrapping: in 32 bits 0xFFFFFFFC + 4 would be 0
  // and pass the test.
  return static_cast<UINT64>(reg) + 4 <= _OxlZorbeRegisterWindowSize(adapter);
}

// The two sizes split at different types: QXA alone gets the larger transmit size, while QXA and
// QXB both get the larger receive size. Reset calls this again, so any FIFO settings changed since
// bring-up return to these.
void presetFifos(OXL_ADAPTER_STRUCTURE* adapter, OXL_ZORBE_INTERFACE* zorbe) {
  zorbe->TxFifoCfg = ZORBE_TX_SINGLE_FIFO;
  zorbe->RxFifoCfg = ZORBE_RX_SINGLE_FIFO;
  zorbe->TxFifoSize = adapter->OxlMacType == OXL_MAC_TYPE_ZORBE_QXA ? 0x50000 : 0x28000;
  zorbe->RxFifoSize = adapter->OxlMacType <= OXL_MAC_TYPE_ZORBE_QXB ? 0x80000 : 0x60000;
}

void presetHw(OXL_ADAPTER_STRUCTURE* adapter, zorbe_hw* hw) {
  *hw = zorbe_hw{};
  // Null when registers are reached through the configuration window, because nothing is mapped
  // then.
  hw->hw_addr = static_cast<UINT8*>(adapter->RegisterSet);
  hw->back = adapter;
  // _OxlZorbeStartAdapter returns at once unless this is set, so the first start depends on it
  // being TRUE here.
  hw->adapter_stopped = TRUE;
  hw->device_id = adapter->VendorInfo.Device;
  hw->vendor_id = adapter->VendorInfo.Vendor;
  hw->subsystem_device_id = adapter->VendorInfo.SubDevice;
  hw->subsystem_vendor_id = adapter->VendorInfo.SubVendor;
  hw->revision_id = adapter->VendorInfo.Revision;
  hw->fc.disable_fc_autoneg = TRUE;
  hw->phy.smart_speed = zorbe_smart_speed_off;
  hw->force_full_reset = TRUE;
}

// A register whose written complement reads back unchanged does not take
// writes: the hardware semaphores are then skipped. A register that took
// the complement gets its value back.
void probeRegisterWrites(OXL_ADAPTER_STRUCTURE* adapter, zorbe_hw* hw) {
  // Both values start at 0, so reads that fail without storing anything compare equal and count as
  // a register that takes no writes. A register that takes only some of the bits reads back
  // different and counts as writable.
  UINT32 first = 0;
  UINT32 readBack = 0;
  OxlReadMacRegister32(adapter, kWriteProbe, &first);
  OxlWriteMacRegister32(adapter, kWriteProbe, ~first);
  OxlReadMacRegister32(adapter, kWriteProbe, &readBack);
  if (readBack == first)
    hw->mac.debug_mode = TRUE;
  else
    OxlWriteMacRegister32(adapter, kWriteProbe, first);
}

UINT32 flashLength(const OXL_ADAPTER_STRUCTURE* adapter) { return adapter->FlashInfo.UsableFlashSize; }

// Unmaps the register, MSI-X and flash windows that are mapped.
void unmapWindows(OXL_ADAPTER_STRUCTURE* adapter) {
  OxlMaskedDebugPrint(kDebugRelease, "Unmapping register set\n");
  // Each pointer is cleared after its unmap, so a second call does nothing. The length is worked
  // out again from OxlMacType, which must therefore not change between mapping and unmapping.
  if (adapter->RegisterSet != nullptr)
    OxlUnmapAddress(adapter->RegisterSet, adapter->HardwarePhysicalAddress, _OxlZorbeRegisterWindowSize(adapter));
  adapter->RegisterSet = nullptr;
  if (adapter->MsixAddress != nullptr)
    OxlUnmapAddress(adapter->MsixAddress, adapter->MsixPhysicalAddress, ZORBE_MSIX_WINDOW);
  adapter->MsixAddress = nullptr;
  OxlMaskedDebugPrint(kDebugRelease, "Unmapping flash BAR\n");
  OXL_FLASH_INFORMATION& flash = adapter->FlashInfo;
  if (flash.MappedFlashAddress != nullptr)
    OxlUnmapAddress(flash.MappedFlashAddress, flash.FlashAddress, flashLength(adapter));
  flash.MappedFlashAddress = nullptr;
}

// Frees the per-queue arrays only. Whatever their entries own has to be released beforehand, since
// the entries are the way to reach it.
void freeQueueArrays(OXL_ZORBE_INTERFACE* zorbe) {
  _OxlFreeMemory(zorbe->TxControl, __FILE__, __LINE__);
  _OxlFreeMemory(zorbe->RxControl, __FILE__, __LINE__);
  zorbe->TxControl = nullptr;
  zorbe->RxControl = nullptr;
}

// No release follows a failed open: give back what the bring-up made.
OXL_STATUS failOpen(OXL_ADAPTER_STRUCTURE* adapter, OXL_STATUS status) {
  // The interface may be null, but the adapter must not be. The adapter structure itself stays
  // with the caller; AdapterInterface is cleared so that later calls see a closed adapter. The
  // status is passed through, so a caller can return this call directly.
  auto* zorbe = _OxlZorbeInterface(adapter);
  unmapWindows(adapter);
  if (zorbe != nullptr) freeQueueArrays(zorbe);
  _OxlFreeMemory(zorbe, __FILE__, __LINE__);
  adapter->AdapterInterface = nullptr;
  OxlMaskedDebugPrint(kDebugInit, "_OxlZorbeInitializeAdapter failed 0x%08x\n", status);
  return status;
}

}  // namespace

// Reduces the shared code's statuses to three results. Every failure except "not implemented"
// becomes a hardware failure, so a caller that needs the exact code must look at it before
// converting.
OXL_STATUS _OxlZorbeLayerStatus(int32_t status) {
  if (status == ZORBE_SUCCESS) return OXL_SUCCESS;
  if (status == ZORBE_NOT_IMPLEMENTED) return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  return OxlCode(OXL_CODE_HARDWARE_FAILURE);
}

OXL_ZORBE_INTERFACE* _OxlZorbeInterface(OXL_ADAPTER_HANDLE handle) {
  // A null result covers both a null handle and an adapter whose interface is gone after a release
  // or a failed open, and callers test for it to recognise a closed adapter.
  return handle != nullptr ? static_cast<OXL_ZORBE_INTERFACE*>(handle->AdapterInterface) : nullptr;
}

zorbe_hw* _OxlZorbeHw(OXL_ADAPTER_HANDLE handle) {
  OXL_ZORBE_INTERFACE* zorbe = _OxlZorbeInterface(handle);
  // The hw object is embedded in the interface, so this pointer dies when _OxlZorbeReleaseAdapter
  // frees the interface.
  return zorbe != nullptr ? &zorbe->Shared : nullptr;
}

UINT32 _OxlZorbeRegisterWindowSize(const OXL_ADAPTER_STRUCTURE* adapter) {
  // A numeric comparison: the virtual type 0x30064 also gets the QXD size. Mapping, unmapping and
  // the bounds check of register accesses all take their size from here and so agree.
  return adapter->OxlMacType >= OXL_MAC_TYPE_ZORBE_QXD ? ZORBE_REGISTER_WINDOW_QXD : ZORBE_REGISTER_WINDOW;
}

// ---- Bring-up

OXL_STATUS _OxlZorbeInitializeAdapter(OXL_DEVICE_LOCATION, void* deviceRecord, OXL_ADAPTER_HANDLE* handle,
                                      UINT32 initFlags) {
  OxlMaskedDebugPrint(0x10000 | kDebugInit, "Entering _OxlZorbeInitializeAdapter\n");
  if (handle == nullptr || deviceRecord == nullptr) return OXL_BAD_PARAMETER;
  // The adapter structure must already exist with its VendorInfo filled in; this function attaches
  // the family's part to it.
  OXL_ADAPTER_STRUCTURE* adapter = *handle;
  if (adapter == nullptr) return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE);
  auto* device = static_cast<OXL_DEVICE*>(deviceRecord);

  UINT32 flags = initFlags;
  // Trimmed before the conflict test, so a virtual function is refused only for flags that survive
  // the mask.
  if (_OxlZorbeIsVirtualFunction(adapter->VendorInfo.Device)) flags &= ZORBE_INIT_VF_DEVICE_MASK;
  // The configuration window and the I/O ports are alternative register paths. Asking for both is
  // refused while there is still nothing to give back.
  if ((flags & (ZORBE_INIT_PCI_CSR | ZORBE_INIT_IO_PORTS)) == (ZORBE_INIT_PCI_CSR | ZORBE_INIT_IO_PORTS))
    return OXL_BAD_PARAMETER;

  auto* zorbe = static_cast<OXL_ZORBE_INTERFACE*>(
      _OxlAllocateMemory(static_cast<UINT32>(sizeof(OXL_ZORBE_INTERFACE)), __FILE__, __LINE__));
  if (zorbe == nullptr) return OxlCode(OXL_CODE_NO_MEMORY);
  // Attached at once, because failOpen finds the interface through the adapter when it cleans up.
  adapter->AdapterInterface = zorbe;

  // Comes before any mapping, since the window size and the choice of MSI-X and flash resources
  // depend on the MAC type.
  if (!_OxlZorbeSetMacTypeFromPci(adapter)) return failOpen(adapter, OxlCode(OXL_CODE_ADAPTER_INIT_FAILED));
  if (flags & ZORBE_INIT_COMMAND_REGISTER) OxlSetUpCommandRegister(&adapter->DeviceLocation, TRUE);

  if (flags & ZORBE_INIT_PCI_CSR)
    OxlMaskedDebugPrint(kDebugInit, "Access to the CSR via PCI I/O Configuration Space is forced\n");
  else
    _OxlZorbeGetMemoryAddress(adapter, device, &adapter->RegisterSet, &adapter->HardwarePhysicalAddress);

  // Reached both when the window was forced and when the mapping failed. Either way the port flag
  // is dropped and the configuration window becomes the register path. The function table has to
  // be installed before the support check, because that check probes the device through the
  // register read and write calls.
  if (adapter->RegisterSet == nullptr) {
    OxlMaskedDebugPrint(kDebugInit,
                        "Device could not get mapped memory address or access CSR via PCI I/O was forced\n");
    flags = (flags & ~ZORBE_INIT_IO_PORTS) | ZORBE_INIT_PCI_CSR;
    adapter->InitFlags = flags;
    _OxlZorbeInitAdapterFunctions(adapter, flags);
    if (!OxlIsPciCsrSupported(adapter)) return failOpen(adapter, OxlCode(OXL_CODE_ADAPTER_INIT_FAILED));
  }
  // MSI-X memory and the port address are looked up only for a mapped adapter; the window path
  // does without them.
  if ((flags & ZORBE_INIT_PCI_CSR) == 0) {
    OxlMaskedDebugPrint(kDebugInit, "Hardware physical address: 0x%08x'%08x\n", high(adapter->HardwarePhysicalAddress),
                        low(adapter->HardwarePhysicalAddress));
    _OxlZorbeGetMsixAddress(adapter, device);
    adapter->HardwareIoAddress = _OxlZorbeGetIoAddress(adapter, device);
    OxlMaskedDebugPrint(kDebugInit, "Hardware Port I/O address: 0x%04x\n", adapter->HardwareIoAddress);
  }

  // The first call on the mapped path, a repeat with the same flags on the window path. Everything
  // below that touches registers needs it done.
  _OxlZorbeInitAdapterFunctions(adapter, flags);
  zorbe->HwStats = zorbe_hw_stats{};

  // On these two types either flag brings the other. With ZORBE_INIT_NVM_ACCESS alone,
  // ZORBE_INIT_FULL is added too, so the write probe and the flash mapping below also run.
  if (isQxcOrQxd(adapter) && (flags & (ZORBE_INIT_NVM_ACCESS | ZORBE_INIT_FULL))) {
    flags |= ZORBE_INIT_NVM_ACCESS | ZORBE_INIT_FULL;
    adapter->InitFlags = flags;
  }

  zorbe_hw* hw = &zorbe->Shared;
  // Wipes the whole hw object, so it must precede the shared-code initializers, which work from
  // the ids and the address it fills in.
  presetHw(adapter, hw);
  zorbe_init_shared_code(hw);
  zorbe_init_mbx_params_pf(hw);
  // Written after the initializers, so that 0 is the value that stays.
  hw->eeprom.semaphore_delay = 0;

  if (flags & ZORBE_INIT_FULL) probeRegisterWrites(adapter, hw);
  _OxlZorbeSetupDefaultLinkSettings(adapter, &adapter->LinkSettings);
  // Cleared before the flash address is stored, as the other order would erase it. The result of
  // the store is ignored: a device without flash keeps address 0 and bring-up goes on.
  adapter->FlashInfo = OXL_FLASH_INFORMATION{};
  _OxlZorbeStoreFlashAddress(adapter, device);
  if (flags & ZORBE_INIT_FULL) {
    OxlMaskedDebugPrint(kDebugInit, "Mapping the flash\n");
    _OxlZorbeSetFlashDetectRegisters(adapter);
    _OxlZorbeSetFlswFlashRegisters(adapter);
    _OxlZorbeMapAndIdFlash(adapter);
  }

  // The counts come from the initialized hw object and size the control arrays just below, so
  // these steps cannot move above the shared-code setup.
  zorbe->NumberOfTxQueues = zorbe_get_num_of_tx_queues(hw);
  zorbe->NumberOfRxQueues = zorbe_get_num_of_rx_queues(hw);
  OxlMaskedDebugPrint(kDebugInit, "Queue Counts: Tx = %d, Rx = %d\n", zorbe->NumberOfTxQueues, zorbe->NumberOfRxQueues);
  zorbe->TxControl = _OxlAllocateRecords<ZORBE_TX_CONTROL_STRUCT>(zorbe->NumberOfTxQueues);
  zorbe->RxControl = _OxlAllocateRecords<ZORBE_RX_CONTROL_STRUCT>(zorbe->NumberOfRxQueues);

  presetFifos(adapter, zorbe);
  if (adapter->OxlMacType == OXL_MAC_TYPE_ZORBE_QXA) {
    // Grows with the queue count on QXA: 32 queues would give 1024 * 32 = 32768. The other types
    // use fixed sizes.
    zorbe->TxDescriptorCacheSize = 1024 * zorbe->NumberOfTxQueues;
    zorbe->RxDescriptorCacheSize = 1024 * zorbe->NumberOfRxQueues;
  } else {
    zorbe->TxDescriptorCacheSize = 0x14000;
    zorbe->RxDescriptorCacheSize = 0x870;
  }
  // A packet buffer has to fit one contiguous allocation, so a system limit below 16384 lowers the
  // maximum packet size.
  adapter->MaxPacketSize = std::min(OxlGetMaximumContiguousAllocationSize(), kMaxPacket);

  // Capabilities are worked out in both branches. The driver-loaded bit and the offload defaults
  // are for driver mode alone, and _OxlZorbeReleaseAdapter clears the bit again under the same
  // flag.
  if (flags & ZORBE_INIT_DRIVER) {
    _OxlZorbeSetDriverLoadedBit(adapter, TRUE);
    _OxlZorbeInitializeOffloadCapabilities(adapter);
    _OxlZorbeInitOffloadDefaults(adapter);
  } else {
    _OxlZorbeInitializeOffloadCapabilities(adapter);
  }
  _OxlZorbeIcspDetectRegister(adapter);
  return OXL_SUCCESS;
}

OXL_PHYSICAL_ADDRESS _OxlZorbeGetMemoryAddress(OXL_ADAPTER_STRUCTURE* adapter, OXL_DEVICE* device, void** mapped,
                                               OXL_PHYSICAL_ADDRESS* physical) {
  OXL_PHYSICAL_ADDRESS address = OxlGetMemoryResource(device, 0, OXL_IO_TYPE_MEM);
  if (physical != nullptr) *physical = address;
  // The physical address is returned even when nothing gets mapped, so success has to be judged by
  // the mapped pointer and not by the return value. A pointer that is already set is kept, which
  // prevents a second mapping.
  if (address == 0 || mapped == nullptr || *mapped != nullptr) return address;
  UINT32 length = _OxlZorbeRegisterWindowSize(adapter);
  if (OxlMmapAddress(mapped, address, &length) != OXL_SUCCESS) *mapped = nullptr;
  return address;
}

void* _OxlZorbeGetMsixAddress(OXL_ADAPTER_STRUCTURE* adapter, OXL_DEVICE* device) {
  OXL_PHYSICAL_ADDRESS address = 0;
  if (adapter->OxlMacType == OXL_MAC_TYPE_ZORBE_QXA) {
    // Resource 1, the fallback here, is also where _OxlZorbeStoreFlashAddress looks for the flash
    // of this type.
    address = OxlGetMemoryResource(device, 2, OXL_IO_TYPE_MEM);
    if (address == 0) address = OxlGetMemoryResource(device, 1, OXL_IO_TYPE_MEM);
  } else {
    address = OxlGetMemoryResource(device, 1, OXL_IO_TYPE_MEM);
  }
  adapter->MsixPhysicalAddress = address;
  adapter->MsixAddress = nullptr;
  if (address == 0) return nullptr;
  UINT32 length = ZORBE_MSIX_WINDOW;
  // A failed mapping leaves the pointer null while the physical address stays recorded.
  if (OxlMmapAddress(&adapter->MsixAddress, address, &length) != OXL_SUCCESS) adapter->MsixAddress = nullptr;
  return adapter->MsixAddress;
}

PORT_ADDR _OxlZorbeGetIoAddress(OXL_ADAPTER_STRUCTURE*, OXL_DEVICE* device) {
  // 0 means there is no port range, and the port register functions refuse to work with it.
  return static_cast<PORT_ADDR>(OxlGetMemoryResource(device, 0, OXL_IO_TYPE_IO));
}

OXL_STATUS _OxlZorbeStoreFlashAddress(OXL_ADAPTER_STRUCTURE* adapter, OXL_DEVICE* device) {
  OXL_STATUS status = OXL_SUCCESS;
  OXL_PHYSICAL_ADDRESS address = 0;
  UINT32 control = 0;
  switch (adapter->OxlMacType) {
    case OXL_MAC_TYPE_ZORBE_QXA:
      address = OxlGetMemoryResource(device, 1, OXL_IO_TYPE_MEM);
      break;
    case OXL_MAC_TYPE_ZORBE_QXB:
    case OXL_MAC_TYPE_ZORBE_QXC:
      OxlReadMacRegister32(adapter, kBarControl, &control);
      // On these types the flash follows the register window in the same resource, and any one of
      // the mask's bits is enough: 0x2700 covers bits 8, 9, 10 and 13. The value starts at 0, so a
      // read that stores nothing means no flash.
      if (control & kBarControlFlash) address = adapter->HardwarePhysicalAddress + ZORBE_REGISTER_WINDOW;
      break;
    case OXL_MAC_TYPE_ZORBE_QXD:
      OxlReadMacRegister32(adapter, kBarControlQxd, &control);
      if (control & kBarControlFlashQxd) address = adapter->HardwarePhysicalAddress + ZORBE_REGISTER_WINDOW_QXD;
      break;
    default:
      break;
  }
  // Also the result for types the switch does not list, virtual functions among them. The address
  // 0 is still stored below and marks the flash as absent.
  if (address == 0) status = OxlCode(OXL_CODE_FLASH_DOES_NOT_EXIST);
  adapter->FlashInfo.FlashAddress = address;
  OxlMaskedDebugPrint(kDebugFlash, "Flash Physical Address: %08X'%08X\n", high(address), low(address));
  return status;
}

void _OxlZorbeSetDriverLoadedBit(OXL_ADAPTER_HANDLE handle, BOOLEAN loaded) {
  UINT32 value = 0;
  // Read first so that the register's other bits are written back as they were.
  OxlReadMacRegister32(handle, kCtrlExt, &value);
  OxlWriteMacRegister32(handle, kCtrlExt, loaded ? value | kCtrlExtDriverLoaded : value & ~kCtrlExtDriverLoaded);
}

OXL_STATUS _OxlZorbeResetAllTransmitBuffers(OXL_ADAPTER_HANDLE handle) {
  OXL_ZORBE_INTERFACE* zorbe = _OxlZorbeInterface(handle);
  // With no queues there is nothing to reset, which counts as success; _OxlZorbeResetAdapter calls
  // this without checking the array first.
  if (zorbe == nullptr || zorbe->TxControl == nullptr) return OXL_SUCCESS;
  _OxlResetAllTransmitBuffers(handle);
  for (UINT32 q = 0; q < zorbe->NumberOfTxQueues; ++q) {
    ZORBE_TX_CONTROL_STRUCT& tx = zorbe->TxControl[q];
    // A queue whose ring has not been set up has no index array. For the others each descriptor's
    // buffer reference is dropped, so that none still names a buffer from before the reset.
    if (tx.BufferIndex == nullptr) continue;
    for (UINT32 i = 0; i < tx.TxDescCount; ++i) tx.BufferIndex[i] = OXL_NO_TX_BUFFER;
  }
  return OXL_SUCCESS;
}

// ---- Lifecycle

OXL_STATUS _OxlZorbeReleaseAdapter(OXL_ADAPTER_HANDLE handle) {
  OXL_ZORBE_INTERFACE* zorbe = _OxlZorbeInterface(handle);
  // Makes a second release, or one after a failed open, harmless.
  if (zorbe == nullptr) return OXL_SUCCESS;
  if (handle->InitFlags & ZORBE_INIT_DRIVER) {
    OxlMaskedDebugPrint(kDebugRelease, "Stopping adapter\n");
    // The order matters. _OxlZorbeResetAdapter restarts the adapter and sets the driver-loaded bit
    // again in driver mode, so the bit can be cleared only after the reset, and the ring resources
    // can be freed only after that restart may have allocated them.
    _OxlZorbeStopAdapter(handle);
    OxlDelayMilliseconds(10);
    OxlMaskedDebugPrint(kDebugRelease, "Resetting adapter\n");
    OxlResetAdapter(handle);
    _OxlZorbeSetDriverLoadedBit(handle, FALSE);
  }
  OxlMaskedDebugPrint(kDebugRelease, "Freeing tx/rx resources\n");
  _OxlZorbeFreeTransmitResources(handle);
  _OxlZorbeFreeReceiveResources(handle);
  // The filter and association arrays belong to the device layer, which
  // wipes them as it frees them.
  bool hadSa = handle->IpSecInfo.SaInfo != nullptr;
  _OxlFreeFeatureRecords(handle);
  // The control arrays go after the ring resources they describe, and the windows are unmapped
  // only when no register access remains.
  freeQueueArrays(zorbe);
  unmapWindows(handle);
  if (hadSa) OxlMaskedDebugPrint(kDebugRelease, "Freed IpSec Sa Info structures.\n");
  OxlMaskedDebugPrint(kDebugRelease, "Freeing Adapter Interface\n");
  _OxlFreeMemory(zorbe, __FILE__, __LINE__);
  handle->AdapterInterface = nullptr;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeStartAdapter(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  OXL_ZORBE_INTERFACE* zorbe = _OxlZorbeInterface(handle);
  if (zorbe == nullptr) return OxlInvalidHandleStatus();
  // Starting an adapter that is already running is a success without any work.
  if (!zorbe->Shared.adapter_stopped) return OXL_SUCCESS;
  // The result is held back: in driver mode the queue resources are still allocated and set up,
  // and a failure there is returned in place of this one.
  int32_t started = zorbe_start_hw(&zorbe->Shared);
  bool driver = (handle->InitFlags & ZORBE_INIT_DRIVER) != 0;
  if (driver) {
    OXL_STATUS status = _OxlZorbeAllocateTransmitResources(handle, kAllQueues, nullptr);
    if (status != OXL_SUCCESS) {
      OxlMaskedDebugPrint(kDebugStart, "OxlZorbeStartAdapter failed to allocate TX resources\n");
      return status;
    }
    status = _OxlZorbeAllocateReceiveResources(handle, kAllQueues, nullptr);
    if (status != OXL_SUCCESS) {
      OxlMaskedDebugPrint(kDebugStart, "OxlZorbeStartAdapter failed to allocate RX resources\n");
      return status;
    }
    OxlMaskedDebugPrint(kDebugStart, "Setting up tx/rx resources and programming HW descriptor ring locations\n");
    status = _OxlZorbeSetupTxRxResources(handle);
    if (status != OXL_SUCCESS) {
      OxlMaskedDebugPrint(kDebugStart, "OxlZorbeStartAdapter setup TX and RX resources failed\n");
      return status;
    }
  }
  // A successful start without the driver flag also leaves here, and the conversion then yields
  // OXL_SUCCESS.
  if (started != ZORBE_SUCCESS || !driver) {
    OxlMaskedDebugPrint(kDebugStart, "Skipping TX/RX register setup.\n");
    // A hardware start that failed is reported, not taken for a start.
    return _OxlZorbeLayerStatus(started);
  }
  // The FIFO configuration comes from presetFifos, or from a change made since, and is programmed
  // before the queue defaults.
  _OxlZorbeSetNumberOfTxPB(handle, zorbe->TxFifoCfg);
  _OxlZorbeSetNumberOfRxPB(handle, zorbe->RxFifoCfg);
  OxlMaskedDebugPrint(kDebugStart, "Setup tx and rx defaults\n");
  OXL_STATUS status = _OxlZorbeSetupTxDefaults(handle);
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(kDebugStart, "OxlZorbeSetupTxDefaults failed\n");
    return status;
  }
  status = _OxlZorbeSetupRxDefaults(handle);
  if (status != OXL_SUCCESS) OxlMaskedDebugPrint(kDebugStart, "OxlZorbeSetupRxDefaults failed\n");
  // Success or not, the receive setup's status is the result of the whole start.
  return status;
}

OXL_STATUS _OxlZorbeStopAdapter(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  zorbe_hw* hw = _OxlZorbeHw(handle);
  if (hw == nullptr) return OxlInvalidHandleStatus();
  zorbe_stop_adapter(hw);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeResetAdapter(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  OXL_ZORBE_INTERFACE* zorbe = _OxlZorbeInterface(handle);
  if (zorbe == nullptr) return OxlInvalidHandleStatus();
  zorbe_hw* hw = &zorbe->Shared;
  // Types up to QXB get a device reset of their own before the shared code's. The bit clears
  // itself when the reset is done: after 1 ms it is polled up to 10 times, 1 microsecond apart,
  // followed by 50 ms to settle. The sequence continues even if the bit stays set, and then
  // detects the PHY again.
  if (handle->OxlMacType <= OXL_MAC_TYPE_ZORBE_QXB) {
    UINT32 ctrl = 0;
    OxlReadMacRegister32(handle, kCtrl, &ctrl);
    OxlWriteMacRegister32(handle, kCtrl, ctrl | kCtrlDeviceReset);
    OxlDelayMilliseconds(1);
    for (UINT32 i = 0; i < 10; ++i) {
      OxlReadMacRegister32(handle, kCtrl, &ctrl);
      if ((ctrl & kCtrlDeviceReset) == 0) break;
      OxlDelayMicroseconds(1);
    }
    OxlDelayMilliseconds(50);
    _OxlZorbeDetectPhy(handle);
  }
  // On only for the duration of zorbe_reset_hw and switched off right after, so that no other path
  // resets an overheated PHY.
  hw->phy.reset_if_overtemp = TRUE;
  // A blocked PHY reset rules out a full reset, hence the inverted value.
  hw->force_full_reset = OxlCheckIfPhyResetIsBlocked(handle) ? FALSE : TRUE;
  zorbe_reset_hw(hw);
  hw->phy.reset_if_overtemp = FALSE;
  if (hw->mac.is_fpga) OxlDelayMilliseconds(1000);

  // From here the software state is brought in line with the freshly reset hardware. Offloads fall
  // back to IPv4 and TCP receive checksums, whatever was enabled before.
  _OxlZorbeResetAllTransmitBuffers(handle);
  handle->OffloadInfo.EnabledOffload = kResetOffloads;
  OxlSetCurrentTxQueue(handle, 0);
  OxlSetCurrentRxQueue(handle, 0);
  if (handle->InitFlags & ZORBE_INIT_DRIVER) _OxlZorbeSetDriverLoadedBit(handle, TRUE);
  // The current queue is kept both by the device layer and in this interface, so both copies go
  // back to 0.
  zorbe->CurrentTxQueue = 0;
  zorbe->CurrentRxQueue = 0;
  // Must come before the start, which programs the FIFO configuration from these fields.
  presetFifos(handle, zorbe);
  handle->AdapterInitialized = FALSE;

  // The status is kept and returned at the end, so a failed start does not keep the link settings
  // and loopback mode from being restored.
  OXL_STATUS status = OxlStartAdapter(handle);
  _OxlZorbeSetupDefaultLinkSettings(handle, &handle->LinkSettings);
  _OxlZorbeSetLoopbackMode(handle, &handle->LinkSettings);
  // Any one of the three bits 28 to 30 in the supported offloads is enough to turn double VLAN
  // tagging off.
  if (handle->OffloadInfo.SupportedOffload & kHeaderInsertion) OxlEnableDoubleVlanTag(handle, FALSE);
  return status;
}

OXL_STATUS _OxlZorbeVfResetAdapter(OXL_ADAPTER_HANDLE) { return OXL_SUCCESS; }

OXL_STATUS _OxlZorbeSetIoMode(OXL_ADAPTER_HANDLE handle, OXL_IO_MODE ioMode, OXL_IO_MODE flashMode) {
  if (handle == nullptr) return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  OXL_NDI_FUNCTION_TABLE& slots = handle->NdiFunctions;
  // Any mode other than port access selects the memory-mapped functions.
  if (ioMode == OXL_IO_MODE_PORT) {
    slots.OxlFuncReadMacRegister32 = _OxlZorbeReadMacRegisterIo32;
    slots.OxlFuncWriteMacRegister32 = _OxlZorbeWriteMacRegisterIo32;
  } else {
    slots.OxlFuncReadMacRegister32 = _OxlZorbeReadMacRegister32;
    slots.OxlFuncWriteMacRegister32 = _OxlZorbeWriteMacRegister32;
  }
  // The register functions have been switched by this point, so this status concerns the flash
  // mode alone.
  if (flashMode == OXL_IO_MODE_PORT) return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  return OXL_SUCCESS;
}

// ---- Registers

OXL_STATUS _OxlZorbeReadMacRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value) {
  if (value == nullptr) return OXL_BAD_PARAMETER;
  // Checked before the mapping, so a bad offset is reported as such even on an adapter without
  // one. The output value stays untouched on each error return.
  if (!insideWindow(handle, reg)) return OxlCode(OXL_CODE_INVALID_MAC_REGISTER);
  // An adapter reached through its configuration window has no mapping.
  if (handle->RegisterSet == nullptr) return OxlCode(OXL_CODE_IO_FAILURE);
  *value = OxlReadRegister32(static_cast<UINT8*>(handle->RegisterSet) + reg);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeWriteMacRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value) {
  OXL_STATUS status = OXL_SUCCESS;
  if (!insideWindow(handle, reg))
    status = OxlCode(OXL_CODE_INVALID_MAC_REGISTER);
  else if (handle->RegisterSet == nullptr)
    status = OxlCode(OXL_CODE_IO_FAILURE);
  else
    status = OxlWriteRegister32(static_cast<UINT8*>(handle->RegisterSet) + reg, value);
  // This device needs each write pushed out by a read.
  if (handle->VendorInfo.Device == ZORBE_DEV_ID_QXD_FLUSHED_WRITES) {
    UINT32 dropped = 0;
    // Runs after a refused write too, and its result is discarded, so the caller gets the status
    // of the write itself.
    _OxlZorbeReadMacRegister32(handle, 0, &dropped);
  }
  return status;
}

OXL_STATUS _OxlZorbeReadMacRegisterIo32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value) {
  if (value == nullptr) return OXL_BAD_PARAMETER;
  PORT_ADDR port = handle->HardwareIoAddress;
  if (port == 0) return OxlCode(OXL_CODE_IO_FAILURE);
  if (!insideWindow(handle, reg)) return OxlCode(OXL_CODE_INVALID_MAC_REGISTER);
  // The ports form an index and data pair: the offset goes to the base port and the value passes
  // through base + 4. Another access to the pair between the two steps would select a different
  // register, so callers must keep them together.
  OXL_STATUS status = OxlWritePort32(port, reg);
  if (status != OXL_SUCCESS) return status;
  *value = OxlReadPort32(static_cast<PORT_ADDR>(port + 4));
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeWriteMacRegisterIo32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value) {
  PORT_ADDR port = handle->HardwareIoAddress;
  if (port == 0) return OxlCode(OXL_CODE_IO_FAILURE);
  if (!insideWindow(handle, reg)) return OxlCode(OXL_CODE_INVALID_MAC_REGISTER);
  OXL_STATUS status = OxlWritePort32(port, reg);
  if (status != OXL_SUCCESS) return status;
  // Reached only when the offset was accepted; otherwise the value would land in whichever
  // register was selected before.
  return OxlWritePort32(static_cast<PORT_ADDR>(port + 4), value);
}

OXL_STATUS _OxlZorbeReadMsixMemory32(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32* value) {
  // The index counts 32-bit words, not bytes: index 3 is byte offset 12.
  if (value == nullptr || index >= ZORBE_MSIX_DWORDS) return OXL_BAD_PARAMETER;
  // Without a mapping the value is left as it was and the call still succeeds, so a caller should
  // preset it.
  if (handle->MsixAddress != nullptr) *value = OxlReadRegister32(static_cast<UINT8*>(handle->MsixAddress) + 4 * index);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeWriteMsixMemory32(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32 value) {
  if (index >= ZORBE_MSIX_DWORDS) return OXL_BAD_PARAMETER;
  if (handle->MsixAddress != nullptr) OxlWriteRegister32(static_cast<UINT8*>(handle->MsixAddress) + 4 * index, value);
  return OXL_SUCCESS;
}

UINT32 _OxlZorbeGetMsixMemorySize(OXL_ADAPTER_HANDLE) { return ZORBE_MSIX_WINDOW; }

void* _OxlZorbeGetRegisterSetAddress(OXL_ADAPTER_HANDLE handle, OXL_PHYSICAL_ADDRESS* physical) {
  if (physical != nullptr) *physical = handle->HardwarePhysicalAddress;
  return handle->RegisterSet;
}

PORT_ADDR _OxlZorbeGetRegisterSetIoAddress(OXL_ADAPTER_HANDLE handle) { return handle->HardwareIoAddress; }

OXL_DEVICE_FAMILY _OxlZorbeGetAdapterFamily(OXL_ADAPTER_HANDLE) { return 3; }

// ---- The configuration window

OXL_STATUS _OxlZorbeConfigurePciCsr(OXL_ADAPTER_HANDLE handle) {
  // The window exists only on types newer than QXB. For those the fields are merely filled in
  // here; the device is not touched.
  if (handle->OxlMacType <= OXL_MAC_TYPE_ZORBE_QXB) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  OxlMaskedDebugPrint(kDebugInit, "Configure registers for Access to the CSR via PCI I/O Configuration Space\n");
  OXL_PCI_CSR_IO_MODE_INFORMATION& window = handle->PciCsrIoInfo;
  window.PciIoAddrOffset = ZORBE_PCI_CSR_ADDRESS;
  window.PciIoDataOffset = ZORBE_PCI_CSR_DATA;
  window.PciIoAddrEnMask = ZORBE_PCI_CSR_ENABLE;
  return OXL_SUCCESS;
}

BOOLEAN _OxlZorbeIsPciCsrSupported(OXL_ADAPTER_HANDLE handle) {
  OxlMaskedDebugPrint(kDebugInit, "Checking if the access to CSR via PCI I/O Configuration Space is allowed\n");
  // More than a test: on a supported type this call also fills in the window settings that the
  // probe below depends on.
  if (_OxlZorbeConfigurePciCsr(handle) == OxlCodeValue(OXL_CODE_RESOURCE_UNAVAILABLE)) {
    OxlMaskedDebugPrint(kDebugInit, "Access to CSR vis I/O PCI is not supported for this device\n");
    return FALSE;
  }
  // Without the helper driver a configuration write goes nowhere, so the
  // window cannot be opened.
  if (OxlIsDriverlessMode()) {
    OxlMaskedDebugPrint(kDebugInit, "Access to CSR via PCI I/O needs the helper driver\n");
    return FALSE;
  }
  // Two NVM reads through the window: word 6, then the word two past
  // where word 6 points.
  UINT32 request = kEerdFirstProbe;
  UINT32 value = 0;
  // The second request is built from the first answer, so the two steps cannot be swapped, and any
  // failure in either rejects the window.
  for (int step = 0; step < 2; ++step) {
    OxlMaskedDebugPrint(kDebugInit, "Set #%08x in #%08x CSR reg\n", request, kEerd);
    OXL_STATUS status = OxlWriteMacRegister32(handle, kEerd, request);
    if (status != OXL_SUCCESS) {
      OxlMaskedDebugPrint(kDebugInit,
                          step == 0 ? "CSR via PCI I/O: PCIe Gen Config WR error #%08x\n"
                                    : "CSR via PCI I/O: PCIe Config Word 2 WR error #%08x\n",
                          status);
      return FALSE;
    }
    status = OxlReadMacRegister32(handle, kEerd, &value);
    OxlMaskedDebugPrint(kDebugInit, "CSR via PCI I/O: PCIe Gen Config #%08X\n", value);
    // Besides an unfinished read this catches a bus that answers with all ones: the low bits of
    // 0xFFFFFFFF are 3, not 2.
    if (status != OXL_SUCCESS || (value & kEerdDoneMask) != kEerdDone) {
      OxlMaskedDebugPrint(kDebugInit,
                          step == 0 ? "CSR via PCI I/O: PCIe Gen Config RD error #%08x\n"
                                    : "CSR via PCI I/O: PCIe Config Word 2 RD error (#%08x)\n",
                          value);
      return FALSE;
    }
    // The data sits in the upper 16 bits, and a request is the word number times 4 with the start
    // bit set, so adding 8 moves two words on. If word 6 holds 0x0040, the next request is 0x40 *
    // 4 + 8 | 1 = 0x109, which is word 0x42. The value computed after the second step is not used.
    request = ((value >> 16) * 4 + 8) | 1;
  }
  return TRUE;
}
