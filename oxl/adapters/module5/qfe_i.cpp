// Module 5's lifecycle: bring-up, start, stop, reset and release.
#include "oxl/adapters/module5/qfe_i.h"

#include <algorithm>
#include <cstring>

#include "oxl/adapters/module5/qfe_flash.h"
#include "oxl/adapters/module5/qfe_lan_hmc.h"
#include "oxl/adapters/module5/qfe_nvm.h"
#include "oxl/adapters/module5/qfe_offloads.h"
#include "oxl/adapters/module5/qfe_txrx.h"
#include "oxl/adapters/module5/qfiw/qfe_iwarp.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/device/oxl_tx_buffers.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"

namespace {

constexpr UINT32 kInitMask = OXL_DEBUG_ENTRY | OXL_DEBUG_ADAPTER_INIT;
constexpr UINT16 kAdminQueueEntries = 32;
constexpr UINT16 kAdminQueueBufferSize = 4096;
constexpr UINT16 kCapabilityBufferSize = 1536;
// At 100 ms a wait this allows about 60 seconds for a global or core reset.
constexpr UINT32 kGlobalResetWaits = 600;
// At 500 ms between reads this allows about 5 seconds for a PF reset.
constexpr UINT32 kPfResetReads = 10;
constexpr UINT8 kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

void logInit(const char* text) { OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "%s", text); }

// Byte 1 of a location: the PCI device (bits 0-4) and function (bits 5-7).
UINT8 deviceFunctionByte(const OXL_DEVICE_LOCATION& location) {
  UINT8 bytes[sizeof location];
  // Copied out as bytes, so the result does not depend on how the structure declares its fields. A
  // byte of 0x43 means device 3, function 2.
  std::memcpy(bytes, &location, sizeof bytes);
  return bytes[1];
}

// A zeroed array of `count` records, or NULL for none; false when it
// cannot be had (a count whose size does not fit is refused, not cut).
template <typename T>
bool allocateArray(UINT32 count, T** array) {
  *array = nullptr;
  // No records is a success with a NULL array, so callers must go by the count before they index
  // it.
  if (count == 0) return true;
  // The product is formed in 64 bits because the allocator is given a 32-bit size; a product cut
  // to 32 bits would yield an array shorter than its count.
  const UINT64 bytes = UINT64{count} * sizeof(T);
  if (bytes > 0xFFFFFFFFu) return false;
  *array = static_cast<T*>(_OxlAllocateMemory(static_cast<UINT32>(bytes), __FILE__, __LINE__));
  return *array != nullptr;
}

template <typename T>
void freeArray(T** array) {
  _OxlFreeMemory(*array, __FILE__, __LINE__);
  *array = nullptr;
}

// A window is unmapped only if its pointer is set, and the pointer is then cleared. That lets both
// a half-finished open and a normal release use this, and a repeated call finds nothing to do. The
// sizes have to match those used for mapping.
void unmapWindows(OXL_ADAPTER_HANDLE adapter) {
  if (adapter->RegisterSet != nullptr) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_RELEASE, "Unmapping register set\n");
    OxlUnmapAddress(adapter->RegisterSet, adapter->HardwarePhysicalAddress, QFE_REGISTER_WINDOW_SIZE);
    adapter->RegisterSet = nullptr;
  }
  if (adapter->MsixAddress != nullptr) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_RELEASE, "Unmapping Msi-x BAR\n");
    OxlUnmapAddress(adapter->MsixAddress, adapter->MsixPhysicalAddress, QFE_MSIX_WINDOW_SIZE);
    adapter->MsixAddress = nullptr;
  }
  OXL_FLASH_INFORMATION& flash = adapter->FlashInfo;
  if (flash.MappedFlashAddress != nullptr) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_RELEASE, "Unmapping flash BAR\n");
    OxlUnmapAddress(flash.MappedFlashAddress, flash.FlashAddress, flash.UsableFlashSize);
    flash.MappedFlashAddress = nullptr;
  }
}

// What a failed open made is given back: no release follows it.
void abandonOpen(OXL_ADAPTER_HANDLE adapter, OXL_QFE_INTERFACE* qfe) {
  // The admin queue goes first, while the register window is still mapped. The interface goes last
  // because the hw record lives inside it.
  if (qfe->IsAqEnabled) qfe_shutdown_adminq(&qfe->Shared);
  freeArray(&qfe->TxControl);
  freeArray(&qfe->RxControl);
  _OxlFreeMemory(qfe->SwitchConfig, __FILE__, __LINE__);
  unmapWindows(adapter);
  _OxlFreeMemory(qfe, __FILE__, __LINE__);
  adapter->AdapterInterface = nullptr;
}

// A capability list into its record, retried once with the length the
// firmware asks for; the buffer (and its size) is kept for the next list.
bool discoverList(qfe_hw* hw, UINT8** buffer, UINT16* size, UINT16 list) {
  // Starts at 0 so that a command which fails without reporting a length leads to no allocation
  // and no retry.
  UINT16 returned = 0;
  if (*buffer != nullptr && qfe_aq_discover_capabilities(hw, *buffer, *size, &returned, list, nullptr) == QFE_SUCCESS)
    return true;
  _OxlFreeMemory(*buffer, __FILE__, __LINE__);
  *size = returned;
  *buffer = returned != 0 ? static_cast<UINT8*>(_OxlAllocateMemory(returned, __FILE__, __LINE__)) : nullptr;
  if (*buffer == nullptr) return false;
  // The second attempt is the last one; if it fails, the buffer stays with the caller, who frees
  // it.
  return qfe_aq_discover_capabilities(hw, *buffer, *size, &returned, list, nullptr) == QFE_SUCCESS;
}

// Failures here are only logged, and bring-up carries on. If the function list is missing and the
// queue-pair count stays 0, bringUp takes the queue counts from a register instead.
void discoverCapabilities(OXL_ADAPTER_HANDLE adapter, qfe_hw* hw) {
  UINT16 size = kCapabilityBufferSize;
  auto* buffer = static_cast<UINT8*>(_OxlAllocateMemory(size, __FILE__, __LINE__));
  if (!discoverList(hw, &buffer, &size, qfe_aqc_opc_list_func_capabilities))
    logInit("PF Capability discovery failed\n");
  if (!discoverList(hw, &buffer, &size, qfe_aqc_opc_list_dev_capabilities))
    logInit("Device Capability discovery failed\n");
  if (_OxlQfeGetSwitchConfiguration(adapter) != OXL_SUCCESS) logInit("PHY Capability discovery failed\n");
  _OxlFreeMemory(buffer, __FILE__, __LINE__);
}

// Steps 3 to 21 of the bring-up; the caller gives back what a failure left.
OXL_STATUS bringUp(OXL_DEVICE_LOCATION location, OXL_DEVICE* device, OXL_ADAPTER_HANDLE adapter,
                   OXL_QFE_INTERFACE* qfe, UINT32 initFlags) {
  // These two kinds of access are refused before anything is touched or mapped.
  if (initFlags & (QFE_INIT_IO_PORTS | QFE_INIT_PCI_WINDOW)) return OXL_BAD_PARAMETER;
  UINT32 flags = initFlags;
  if (flags & QFE_INIT_COMMAND_REGISTER) OxlSetUpCommandRegister(&location, TRUE);
  if (flags & (QFE_INIT_SHADOW_RAM | QFE_INIT_FLASH)) {
    // Shadow RAM and flash are switched on together, whichever was asked for. The adapter's own
    // flags are changed too, since the table fill reads those and not the argument it is given.
    flags |= QFE_INIT_SHADOW_RAM | QFE_INIT_FLASH;
    adapter->InitFlags |= QFE_INIT_SHADOW_RAM | QFE_INIT_FLASH;
  }

  _OxlQfeSetMacTypeFromPci(adapter);
  _OxlQfeGetMemoryAddress(adapter, device, &adapter->RegisterSet, &adapter->HardwarePhysicalAddress);
  // Everything below reads or writes registers, so bring-up cannot go on without this window. A
  // missing MSI-X window is no failure: its slots then report that the feature is not enabled.
  if (adapter->RegisterSet == nullptr) return OxlCode(OXL_CODE_ADAPTER_INIT_FAILED);
  _OxlQfeGetMsixAddress(adapter, device);

  _OxlQfeInitAdapterFunctions(adapter, flags);

  qfe_hw* hw = &qfe->Shared;
  // The record is cleared before it is filled, and hw_addr must be set before the first qfe_rd32
  // below.
  std::memset(hw, 0, sizeof *hw);
  qfe->PFIndex = _OxlQfeGetPhysicalFunctionIndex(adapter);
  // If the PCI function cannot be determined, PFIndex is 0xFFFFFFFF and pf_id becomes 0xFF.
  hw->pf_id = static_cast<UINT8>(qfe->PFIndex);
  hw->back = adapter;
  // Start does its work only while this is true, so a fresh adapter has to begin as stopped.
  hw->adapter_stopped = true;
  hw->hw_addr = static_cast<UINT8*>(adapter->RegisterSet);
  hw->vendor_id = adapter->VendorInfo.Vendor;
  hw->device_id = adapter->VendorInfo.Device;
  hw->subsystem_vendor_id = adapter->VendorInfo.SubVendor;
  hw->subsystem_device_id = adapter->VendorInfo.SubDevice;
  hw->revision_id = adapter->VendorInfo.Revision;
  const UINT8 devfn = deviceFunctionByte(location);
  hw->bus.device = devfn & 0x1F;
  hw->bus.func = devfn >> 5;
  hw->phy.get_link_info = true;
  hw->debug_mask = 0xFFFFFFFF;

  // True when nothing beyond shadow RAM and flash was asked for, including no flags at all. Such
  // an open uses the tools admin queue, and an enable bit that is already set means another
  // instance holds it, so the open is refused instead of disturbing that one.
  if ((flags & ~(QFE_INIT_SHADOW_RAM | QFE_INIT_FLASH)) == 0) {
    hw->aq_dbg_ena = true;
    if (qfe_rd32(hw, QFE_TOOLS_ASQ_LEN) & QFE_AQ_LEN_ENABLE) {
      logInit("ERROR: Tools AQ is in use by other WJ instance\n");
      return OxlCode(OXL_CODE_ADAPTER_INIT_FAILED);
    }
  }

  // The ring and buffer sizes must be in place before qfe_init_adminq runs.
  hw->aq.num_arq_entries = kAdminQueueEntries;
  hw->aq.num_asq_entries = kAdminQueueEntries;
  hw->aq.arq_buf_size = kAdminQueueBufferSize;
  hw->aq.asq_buf_size = kAdminQueueBufferSize;
  qfe->IsAqEnabled = false;

  // Only an unsupported device ends the bring-up here; another error from the NVM set-up lets it
  // continue.
  if (qfe_init_shared_code(hw) == QFE_ERR_DEVICE_NOT_SUPPORTED) {
    logInit("Device not supported by SharedCode.\n");
    return OxlCode(OXL_CODE_ADAPTER_INIT_FAILED);
  }
  qfe->IsFwEnabled = true;

  qfe->FlashMode = (qfe_rd32(hw, QFE_GLNVM_FLA) & QFE_GLNVM_FLA_LOCKED) == 0 ? OXL_UNPROTECTED_FLASH_MODE
                                                                              : OXL_PROTECTED_FLASH_MODE;
  // The table was filled before the mode was known: an unprotected flash
  // gets its slots now.
  if ((flags & QFE_INIT_FLASH) && qfe->FlashMode != OXL_PROTECTED_FLASH_MODE)
    _OxlQfeInitAdapterFunctions(adapter, flags);

  if (flags & QFE_INIT_FLASH) {
    adapter->FlashInfo = OXL_FLASH_INFORMATION{};
    _OxlQfeStoreFlashAddress(adapter);
    // A device that reports no flash address is left without a mapping, and that is not an error.
    if (adapter->FlashInfo.FlashAddress != 0) {
      _OxlQfeSetFlashDetectRegisters(adapter);
      logInit("Mapping the flash\n");
      _OxlQfeMapAndIdFlash(adapter);
    }
  }

  // With no flags the open ends here: registers can be reached, but no admin queue is started.
  if (flags == 0) return OXL_SUCCESS;

  if (!qfe->IsAqEnabled && qfe->IsFwEnabled) {
    if (qfe_init_adminq(hw) != QFE_SUCCESS) {
      // A failed admin queue does not fail the open. Clearing IsFwEnabled records it, and a later
      // reset then does not try to start the queue again.
      qfe->IsFwEnabled = false;
      logInit("ERROR: Failed to initialize Admin Queue\n");
    } else {
      qfe->IsAqEnabled = true;
      discoverCapabilities(adapter, hw);
    }
  }

  if ((flags & QFE_INIT_FULL) == 0) return OXL_SUCCESS;

  if (flags & QFE_INIT_CONFIGURE_HW) {
    logInit("Configure HW and MFP\n");
    qfe_configure_hw(hw);
    qfe_init_mfp_altram(hw, TRUE);
  }

  // Bits 0-10 hold the first queue and bits 16-26 the last. A value of 0x007F0040 gives first 64
  // and last 127, so 127 - 64 + 1 = 64 queues.
  const UINT32 qalloc = qfe_rd32(hw, QFE_PFLAN_QALLOC);
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Read QFE_PFLAN_QALLOC 0x%x\n", qalloc);
  const UINT32 first = qalloc & 0x7FF;
  const UINT32 last = (qalloc >> 16) & 0x7FF;
  qfe->QueueBaseIndex = first;
  // The firmware's capabilities take precedence; the register's range is used only when they name
  // no transmit queue pairs, and then for both directions.
  if (hw->func_caps.num_tx_qp != 0) {
    qfe->NumberOfTxQueues = hw->func_caps.num_tx_qp;
    qfe->NumberOfRxQueues = hw->func_caps.num_rx_qp;
  } else {
    qfe->NumberOfTxQueues = qfe->NumberOfRxQueues = last - first + 1;
  }
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Queue Counts: Tx = %d, Rx = %d\n", qfe->NumberOfTxQueues,
                      qfe->NumberOfRxQueues);

  // If the second array cannot be had, the first is not freed here; abandonOpen does that for the
  // caller.
  if (!allocateArray(qfe->NumberOfTxQueues, &qfe->TxControl) ||
      !allocateArray(qfe->NumberOfRxQueues, &qfe->RxControl))
    return OxlCode(OXL_CODE_NO_MEMORY);

  qfe_wr32(hw, 0x256CE0, 0x80000000);

  qfe->FilterSettings = qfe_filter_control_settings{};
  qfe->FilterSettings.hash_lut_size = QFE_HASH_LUT_SIZE_128;
  qfe->FilterSettings.enable_ethtype = true;
  qfe->FilterSettings.enable_macvlan = true;
  // A refused filter setting is logged and does not stop the bring-up.
  if (qfe_set_filter_control(hw, &qfe->FilterSettings) != QFE_SUCCESS) logInit("Error setting up filter control\n");

  _OxlQfeInitOffloadCapabilities(adapter);
  _OxlQfeInitOffloadDefaults(adapter);
  return OXL_SUCCESS;
}

// The adapter's MAC address; zeros when it cannot be read.
void readMacAddress(OXL_ADAPTER_HANDLE adapter, UINT8 mac[6]) {
  // Cleared first because the result of the read is not looked at.
  std::memset(mac, 0, 6);
  _OxlQfeReadAdapterMacAddress(adapter, mac);
}

}  // namespace

// Opens the adapter that *handle already refers to; no handle is created here. On failure the
// interface and the mappings made so far are given back, so the caller has nothing to release.
OXL_STATUS _OxlQfeInitializeAdapter(OXL_DEVICE_LOCATION location, void* device, OXL_ADAPTER_HANDLE* handle,
                                    UINT32 initFlags) {
  OxlMaskedDebugPrint(kInitMask, "Entering _OxlQfeInitializeAdapter\n");
  if (handle == nullptr || device == nullptr) return OXL_BAD_PARAMETER;
  OXL_ADAPTER_HANDLE adapter = *handle;
  if (adapter == nullptr) return OxlInvalidHandleStatus();
  auto* qfe = static_cast<OXL_QFE_INTERFACE*>(_OxlAllocateMemory(sizeof(OXL_QFE_INTERFACE), __FILE__, __LINE__));
  if (qfe == nullptr) return OxlCode(OXL_CODE_NO_MEMORY);
  // Attached before bringUp because the helpers called there find the interface through the
  // adapter.
  adapter->AdapterInterface = qfe;
  OXL_STATUS status = bringUp(location, static_cast<OXL_DEVICE*>(device), adapter, qfe, initFlags);
  if (status != OXL_SUCCESS) abandonOpen(adapter, qfe);
  return status;
}

// The type is set to the PF kind without looking at the PCI ids. Whether the device is supported
// is decided later, in qfe_init_shared_code.
BOOLEAN _OxlQfeSetMacTypeFromPci(OXL_ADAPTER_HANDLE adapter) {
  adapter->OxlMacType = OXL_MAC_TYPE_QFE_PF;
  return TRUE;
}

// Stores the physical address in each case but maps only when the caller has no virtual address
// yet and the device reports a resource. The outcome of the mapping is not returned, so the caller
// has to test the pointer.
void _OxlQfeGetMemoryAddress(OXL_ADAPTER_HANDLE, OXL_DEVICE* device, void** virtualAddress,
                             OXL_PHYSICAL_ADDRESS* physical) {
  *physical = OxlGetMemoryResource(device, 0, 2);
  if (*virtualAddress != nullptr || *physical == 0) return;
  UINT32 length = QFE_REGISTER_WINDOW_SIZE;
  OxlMmapAddress(virtualAddress, *physical, &length);
}

void _OxlQfeGetMsixAddress(OXL_ADAPTER_HANDLE adapter, OXL_DEVICE* device) {
  adapter->MsixPhysicalAddress = OxlGetMemoryResource(device, 1, 2);
  // Without this resource MsixAddress is left as it is and no error is reported.
  if (adapter->MsixPhysicalAddress == 0) return;
  UINT32 length = _OxlQfeGetMsixMemorySize(adapter);
  OxlMmapAddress(&adapter->MsixAddress, adapter->MsixPhysicalAddress, &length);
}

UINT32 _OxlQfeGetPhysicalFunctionIndex(OXL_ADAPTER_HANDLE adapter) {
  OXL_DEVICE_LOCATION location{};
  if (OxlGetAdapterLocation(adapter, &location) != OXL_SUCCESS) return 0xFFFFFFFF;
  // The function takes the top three bits of the byte, so a successful result lies between 0 and
  // 7, well apart from the failure value 0xFFFFFFFF.
  return deviceFunctionByte(location) >> 5;
}

qfe_status_code qfe_init_shared_code(qfe_hw* hw) {
  hw->phy.get_link_info = true;
  // The MAC type has to be set before the check below, which turns away other types before the NVM
  // is touched.
  qfe_set_mac_type(hw);
  if (hw->mac.type != QFE_MAC_QFV) return QFE_ERR_DEVICE_NOT_SUPPORTED;
  return qfe_init_nvm(hw);
}

// Reads the switch layout from the firmware, keeps a copy in the interface and picks out the SEIDs
// that later commands need. The interface must exist and the admin queue must be running, as
// neither is tested here.
OXL_STATUS _OxlQfeGetSwitchConfiguration(OXL_ADAPTER_HANDLE adapter) {
  OXL_QFE_INTERFACE* qfe = _OxlQfeInterface(adapter);
  qfe_hw* hw = &qfe->Shared;
  UINT8 response[QFE_AQ_LARGE_SWITCH_CONFIG] = {};
  UINT16 returned = 0;
  qfe_status_code status = qfe_aq_get_switch_config_len(hw, response, sizeof response, &returned, nullptr);
  if (status != QFE_SUCCESS) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "%s: get switch config failed %d aq_err=%x\n", __func__, status,
                        hw->aq.asq_last_status);
    return OxlCode(OXL_CODE_AQ_COMMAND_FAILED);
  }
  qfe_aqc_get_switch_config_header_resp header;
  std::memcpy(&header, response, sizeof header);
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "%s: header: %d reported %d total\n", __func__, header.num_reported,
                      header.num_total);
  // An earlier copy is dropped first, so a repeated call does not leak it.
  _OxlFreeMemory(qfe->SwitchConfig, __FILE__, __LINE__);
  qfe->SwitchConfig = nullptr;

  // No more elements than the firmware returned and the response holds.
  const UINT32 length = std::min<UINT32>(returned, sizeof response);
  // A response no longer than the header holds no elements, and testing that first keeps the
  // unsigned subtraction from wrapping. The division drops a partly returned last element.
  const UINT32 fit = length > sizeof header
                         ? (length - sizeof header) / sizeof(qfe_aqc_switch_config_element_resp)
                         : 0;
  const UINT32 elements = std::min<UINT32>(header.num_reported, fit);
  if (elements > 0) {
    const UINT32 bytes = sizeof header + elements * sizeof(qfe_aqc_switch_config_element_resp);
    qfe->SwitchConfig = _OxlAllocateMemory(bytes, __FILE__, __LINE__);
    // If the copy cannot be allocated SwitchConfig stays NULL, but the SEIDs are still found
    // because the loop reads the local response.
    if (qfe->SwitchConfig != nullptr) std::memcpy(qfe->SwitchConfig, response, bytes);
  }

  OXL_STATUS result = OXL_SUCCESS;
  for (UINT32 i = 0; i < elements; ++i) {
    qfe_aqc_switch_config_element_resp element;
    // Copied out because a position in a byte buffer need not be aligned for the structure.
    std::memcpy(&element, response + sizeof header + i * sizeof element, sizeof element);
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "\t type=%d seid=%d uplink=%d downlink=%d\n", element.element_type,
                        element.seid, element.uplink_seid, element.downlink_seid);
    switch (element.element_type) {
      case QFE_SWITCH_ELEMENT_TYPE_MAC:
        qfe->MacSeid = element.seid;
        break;
      case QFE_SWITCH_ELEMENT_TYPE_PF:
        qfe->PfSeid = element.seid;
        // The PF's uplink serves as the main VSI until a VSI element says otherwise. Both cases
        // write VsiSeid, so the element that comes later in the response decides.
        qfe->VsiSeid = element.uplink_seid;
        OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "\t pf_seid=%d main_vsi_seid=%d\n", qfe->PfSeid, qfe->VsiSeid);
        break;
      case QFE_SWITCH_ELEMENT_TYPE_VSI:
        qfe->VsiSeid = element.seid;
        qfe->VsiCtx.seid = element.seid;
        status = qfe_aq_get_vsi_params(hw, &qfe->VsiCtx, nullptr);
        if (status != QFE_SUCCESS) {
          OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "%s: get switch config failed %d aq_err=%x\n", __func__,
                              status, hw->aq.asq_last_status);
          // The error is remembered and the loop goes on, so the remaining elements are still
          // recorded before it is returned.
          result = OxlCode(OXL_CODE_AQ_COMMAND_FAILED);
        }
        break;
      case QFE_SWITCH_ELEMENT_TYPE_VF:
      case QFE_SWITCH_ELEMENT_TYPE_EMP:
      case QFE_SWITCH_ELEMENT_TYPE_BMC:
      case QFE_SWITCH_ELEMENT_TYPE_PV:
      case QFE_SWITCH_ELEMENT_TYPE_PA:
        break;
      default:
        OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "\t unknown element type=%d seid=%d\n", element.element_type,
                            element.seid);
        break;
    }
  }
  return result;
}

// Brings a stopped adapter into operation: ring memory, then the host memory cache, then the rings
// in hardware, then the MAC filters. A failure on the way returns with adapter_stopped still true,
// so a later start does not take the early return.
OXL_STATUS _OxlQfeStartAdapter(OXL_ADAPTER_HANDLE adapter) {
  OXL_QFE_INTERFACE* qfe = _OxlQfeInterface(adapter);
  if (qfe == nullptr) return OXL_BAD_PARAMETER;
  qfe_hw* hw = &qfe->Shared;
  if (!hw->adapter_stopped) return OXL_SUCCESS;
  const UINT32 flags = adapter->InitFlags;
  // An adapter opened without QFE_INIT_FULL has no queues to set up, so only its state changes.
  if ((flags & QFE_INIT_FULL) == 0) {
    hw->adapter_stopped = false;
    return OXL_SUCCESS;
  }
  if (flags & QFE_INIT_CONFIGURE_HW) qfe_configure_hw(hw);

  OXL_STATUS status = _OxlQfeAllocateTransmitResources(adapter, 0xFFFFFFFF, nullptr);
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(OXL_DEBUG_RESET, "OxlQfeStartAdapter failed to allocate TX resources\n");
    return status;
  }
  status = _OxlQfeAllocateReceiveResources(adapter, 0xFFFFFFFF, nullptr);
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(OXL_DEBUG_RESET, "OxlQfeStartAdapter failed to allocate RX resources\n");
    return status;
  }
  // The cache is laid out for the queue counts found at bring-up, and must be laid out before it
  // can be configured.
  if (qfe_init_lan_hmc(hw, qfe->NumberOfTxQueues, qfe->NumberOfRxQueues, 0, 0) != QFE_SUCCESS) {
    logInit("Failed to initialize LAN HMC\n");
    return OxlCode(OXL_CODE_ADAPTER_INIT_FAILED);
  }
  if (qfe_configure_lan_hmc(hw, QFE_HMC_MODEL_DIRECT_ONLY) != QFE_SUCCESS) {
    logInit("Failed to configure LAN HMC\n");
    return OxlCode(OXL_CODE_ADAPTER_INIT_FAILED);
  }
  OxlMaskedDebugPrint(OXL_DEBUG_RESET,
                      "Setting up tx/rx resources and programming HW descriptor ring locations\n");
  status = _OxlQfeSetupTxRxResources(adapter);
  if (status != OXL_SUCCESS) {
    logInit("OxlQfeStartAdapter setup TX and RX resources failed\n");
    return status;
  }
  // Two filters are added on the main VSI: the adapter's own address and broadcast. The result is
  // not checked, so start succeeds even when the firmware refuses them.
  qfe_aqc_add_macvlan_element_data filters[2] = {};
  readMacAddress(adapter, filters[0].mac_addr);
  std::memcpy(filters[1].mac_addr, kBroadcast, sizeof kBroadcast);
  for (qfe_aqc_add_macvlan_element_data& filter : filters) filter.flags = 5;
  qfe_aq_add_macvlan(hw, static_cast<UINT16>(qfe->VsiSeid), filters, 2, nullptr);
  hw->adapter_stopped = false;
  return OXL_SUCCESS;
}

// Undoes a start in reverse: filters, queues, then the cache. It does not ask whether the adapter
// is already stopped, so the steps run on each call.
OXL_STATUS _OxlQfeStopAdapter(OXL_ADAPTER_HANDLE adapter) {
  OXL_QFE_INTERFACE* qfe = _OxlQfeInterface(adapter);
  if (qfe == nullptr) return OXL_BAD_PARAMETER;
  qfe_hw* hw = &qfe->Shared;
  qfe_aqc_remove_macvlan_element_data filters[2] = {};
  readMacAddress(adapter, filters[0].mac_addr);
  filters[0].flags = 0x19;
  std::memcpy(filters[1].mac_addr, kBroadcast, sizeof kBroadcast);
  if (qfe_aq_remove_macvlan(hw, static_cast<UINT16>(qfe->VsiSeid), filters, 2, nullptr) != QFE_SUCCESS)
    logInit("Failed to remove MAC/VLAN fillters\n");
  for (UINT32 queue = 0; queue < qfe->NumberOfTxQueues; ++queue) {
    _OxlQfeDisableQueue(adapter, queue, OXL_QUEUE_TYPE_RECEIVE);
    _OxlQfeDisableQueue(adapter, queue, OXL_QUEUE_TYPE_TRANSMIT);
  }
  OXL_STATUS status = OXL_SUCCESS;
  // The cache is shut down only once the queues have been disabled. Only a full open sets one up,
  // hence the flag test.
  if ((adapter->InitFlags & QFE_INIT_FULL) && qfe_shutdown_lan_hmc(hw) != QFE_SUCCESS) {
    logInit("Failed to shutdown HMC\n");
    status = OxlCode(OXL_CODE_HARDWARE_FAILURE);
  }
  // Set even when the cache shutdown failed, so the next start does its full work.
  hw->adapter_stopped = true;
  return status;
}

OXL_STATUS _OxlQfeReleaseAdapter(OXL_ADAPTER_HANDLE adapter) {
  OXL_QFE_INTERFACE* qfe = _OxlQfeInterface(adapter);
  // A second release finds no interface and counts as success.
  if (qfe == nullptr) return OXL_SUCCESS;
  qfe_hw* hw = &qfe->Shared;
  // A bring-up that stopped before its control QP still leaves the
  // engine's device record and cache bookkeeping to free.
  const qfiw_dev& pe = qfe->PeShared;
  // The engine goes first, while the admin queue and the register window are still there.
  if (pe.cqp != nullptr || pe.hmc_info != nullptr || pe.fpm_qry_buf != nullptr) _OxlQfeDestroyPeControlQueuePair(adapter);
  // The status is dropped on purpose of finishing: a stop that fails must not keep the rest from
  // being freed. It has to run before the admin queue is shut down, since removing the filters is
  // an admin command.
  _OxlQfeStopAdapter(adapter);
  if (qfe->IsAqEnabled) {
    qfe_shutdown_adminq(hw);
    qfe->IsAqEnabled = false;
  }
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_RELEASE, "Freeing tx/rx resources\n");
  // The ring resources go before the control arrays that are freed next.
  _OxlQfeFreeTransmitResources(adapter);
  _OxlQfeFreeReceiveResources(adapter);
  freeArray(&qfe->TxControl);
  freeArray(&qfe->RxControl);
  _OxlFreeMemory(qfe->SwitchConfig, __FILE__, __LINE__);
  qfe->SwitchConfig = nullptr;
  unmapWindows(adapter);
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_RELEASE, "Freeing Adapter Interface\n");
  // This needs the hw record, which is part of qfe, so it has to come before the interface is
  // freed.
  if (hw->hmc.sd_table.addr.va != nullptr) qfe_free_virt_mem(hw, &hw->hmc.sd_table.addr);
  _OxlFreeMemory(qfe, __FILE__, __LINE__);
  adapter->AdapterInterface = nullptr;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeResetAdapter(OXL_ADAPTER_HANDLE adapter) {
  return _OxlQfeResetAdapterWithSourceSelection(adapter, OXL_QFE_RESET_SOURCE_PF_RESET);
}

OXL_STATUS _OxlQfeResetAdapterWithSourceSelection(OXL_ADAPTER_HANDLE adapter, OXL_QFE_RESET_SOURCE source) {
  OXL_QFE_INTERFACE* qfe = _OxlQfeInterface(adapter);
  if (qfe == nullptr) return OXL_BAD_PARAMETER;
  qfe_hw* hw = &qfe->Shared;
  // Traffic is stopped and the admin queue shut down before the hardware is reset. If the queue
  // does not shut down, no reset is triggered.
  OxlStopAdapter(adapter);
  if (qfe->IsAqEnabled) {
    if (qfe_shutdown_adminq(hw) != QFE_SUCCESS) {
      OxlMaskedDebugPrint(OXL_DEBUG_RESET, "Failed to stop Admin Queue\n");
      return OxlCode(OXL_CODE_AQ_COMMAND_FAILED);
    }
    qfe->IsAqEnabled = false;
  }
  // A return from inside this switch leaves the adapter stopped and the admin queue down; only the
  // path past it starts both again.
  switch (source) {
    case OXL_QFE_RESET_SOURCE_GLOBAL_RESET:
    case OXL_QFE_RESET_SOURCE_CORE_RESET: {
      const bool global = source == OXL_QFE_RESET_SOURCE_GLOBAL_RESET;
      qfe_wr32(hw, QFE_GLGEN_RTRIG, global ? 2 : 1);
      // Either of the low two status bits means the reset is still running. The register is read
      // before the first wait, so a finished reset costs no delay here, and the failure comes
      // after 600 waits.
      for (UINT32 waits = 0; qfe_rd32(hw, QFE_GLGEN_RSTAT) & 0x3; ++waits) {
        if (waits == kGlobalResetWaits) {
          OxlMaskedDebugPrint(OXL_DEBUG_RESET, global ? "Global reset polling failed to complete.\n"
                                                      : "Core reset polling failed to complete.\n");
          return OxlCode(OXL_CODE_ADAPTER_RESET_FAILED);
        }
        qfe_msec_delay(100);
      }
      // A further 2.5 seconds pass after the status clears before the device is used again.
      qfe_msec_delay(2500);
      break;
    }
    case OXL_QFE_RESET_SOURCE_PF_RESET:
      qfe_wr32(hw, QFE_GLGEN_VFLRSTAT, 0);
      if (qfe_pf_reset(hw) != QFE_SUCCESS) {
        OxlMaskedDebugPrint(OXL_DEBUG_RESET, "PF reset failed\n");
        return OxlCode(OXL_CODE_ADAPTER_RESET_FAILED);
      }
      break;
    case OXL_QFE_RESET_SOURCE_VM_RESET:
      OxlMaskedDebugPrint(OXL_DEBUG_RESET, "VF reset currently not supported.\n");
      return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
    default:
      return OXL_BAD_PARAMETER;
  }
  qfe_msec_delay(500);
  // The same conditions as at bring-up: no queue for an open without flags, and none where the
  // firmware queue failed earlier.
  if (adapter->InitFlags != 0 && !qfe->IsAqEnabled && qfe->IsFwEnabled) {
    if (qfe_init_adminq(hw) != QFE_SUCCESS) {
      OxlMaskedDebugPrint(OXL_DEBUG_RESET, "Failed to initialize Admin Queue\n");
      return OxlCode(OXL_CODE_AQ_INIT_FAILED);
    }
    qfe->IsAqEnabled = true;
  }
  // The rings start from the beginning after a reset, so the software positions and transmit
  // buffers are put back before the adapter starts.
  qfe->CurrentTxQueue = 0;
  qfe->CurrentRxQueue = 0;
  _OxlResetAllTransmitBuffers(adapter);
  return OxlStartAdapter(adapter);
}

qfe_status_code qfe_pf_reset(qfe_hw* hw) {
  qfe_modify32(hw, 0x78E8C, 0, 0x2);
  qfe_modify32(hw, QFE_GLGEN_RSTCTL, 0x3F, 8);
  hw->pf_id = static_cast<UINT8>(hw->bus.func);
  qfe_modify32(hw, QFE_PFGEN_CTRL, 0, 0x1);
  // Bit 0 of QFE_PFGEN_CTRL, requested just above, reads as 0 once the reset is done. On success 2
  // more seconds pass before the next register is changed; ten reads with the bit still set count
  // as failure.
  for (UINT32 read = 0; read < kPfResetReads; ++read) {
    if ((qfe_rd32(hw, QFE_PFGEN_CTRL) & 0x1) == 0) {
      qfe_msec_delay(2000);
      qfe_modify32(hw, QFE_GLLAN_RCTL_0, 0, 0x1);
      return QFE_SUCCESS;
    }
    qfe_msec_delay(500);
    qfe_usec_delay(1);
  }
  qfe_debug(hw, 0, "%s: PF reset polling failed to complete.\n", __func__);
  return QFE_ERR_RESET_FAILED;
}

qfe_hw* _OxlQfeEngineHw(OXL_ADAPTER_HANDLE handle) { return _OxlQfeHw(handle); }

// The record is embedded in the interface, so the pointer is valid only until the adapter is
// released.
qfiw_dev* _OxlQfeEngineDevice(OXL_ADAPTER_HANDLE handle) {
  OXL_QFE_INTERFACE* qfe = _OxlQfeInterface(handle);
  return qfe != nullptr ? &qfe->PeShared : nullptr;
}
