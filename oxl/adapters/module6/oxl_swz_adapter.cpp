/*
 * Gives fixed answers for the switch controller's adapter operations, without touching hardware.
 * Most ignore their arguments and return success, FALSE or zero, so success here does not mean
 * that an output was written. Only the RSC test and the register-set lookup read the adapter
 * record, and both check the handle first. The operations share no state of their own and need no
 * order of calls; what those two report depends on fields that other code has stored in the
 * record.
 */
#include "oxl/adapters/module6/oxl_swz_adapter.h"

#include "oxl/device/oxl_link_mode.h"
#include "oxl/os/oxl_status.h"

OXL_STATUS _OxlSwzReleaseAdapter(OXL_ADAPTER_HANDLE) { return OXL_SUCCESS; }
OXL_STATUS _OxlSwzStartAdapter(OXL_ADAPTER_HANDLE) { return OXL_SUCCESS; }
OXL_STATUS _OxlSwzStopAdapter(OXL_ADAPTER_HANDLE) { return OXL_SUCCESS; }
OXL_STATUS _OxlSwzResetAdapter(OXL_ADAPTER_HANDLE) { return OXL_SUCCESS; }
OXL_STATUS _OxlSwzSetMacTypeFromPci(OXL_ADAPTER_HANDLE) { return OXL_SUCCESS; }
OXL_STATUS _OxlSwzSetLoopbackMode(OXL_ADAPTER_HANDLE, OXL_LOOPBACK_MODE) { return OXL_SUCCESS; }
UINT32 _OxlSwzGetQueueGlobalIndex(OXL_ADAPTER_HANDLE, UINT32) { return 0; }
OXL_STATUS _OxlSwzGetMsixAddress(OXL_ADAPTER_HANDLE, void**) { return OXL_SUCCESS; }
// The value is left as the caller had it, and the status does not show this, so a caller must
// initialise its variable before reading.
OXL_STATUS _OxlSwzReadMsixMemory32(OXL_ADAPTER_HANDLE, UINT32, UINT32*) { return OXL_SUCCESS; }
OXL_STATUS _OxlSwzWriteMsixMemory32(OXL_ADAPTER_HANDLE, UINT32, UINT32) { return OXL_SUCCESS; }
OXL_STATUS _OxlSwzSetInterrupts(OXL_ADAPTER_HANDLE, BOOLEAN) { return OXL_SUCCESS; }
OXL_STATUS _OxlSwzReadMacRegister32(OXL_ADAPTER_HANDLE, OXL_REGISTER, UINT32*) { return OXL_SUCCESS; }
OXL_STATUS _OxlSwzWriteMacRegister32(OXL_ADAPTER_HANDLE, OXL_REGISTER, UINT32) { return OXL_SUCCESS; }
BOOLEAN _OxlSwzIsPciCsrSupported(OXL_ADAPTER_HANDLE) { return FALSE; }
OXL_STATUS _OxlSwzConfigurePciCsr(OXL_ADAPTER_HANDLE) { return OXL_SUCCESS; }
OXL_STATUS _OxlSwzGetPhyId(OXL_ADAPTER_HANDLE, UINT32*) { return OXL_SUCCESS; }
OXL_STATUS _OxlSwzResetPhy(OXL_ADAPTER_HANDLE) { return OXL_SUCCESS; }
OXL_STATUS _OxlSwzResetLink(OXL_ADAPTER_HANDLE, OXL_LINK_SETTINGS*, OXL_LINK_STATE*) { return OXL_SUCCESS; }
OXL_STATUS _OxlSwzGetLinkState(OXL_ADAPTER_HANDLE, OXL_LINK_STATE*) { return OXL_SUCCESS; }
OXL_STATUS _OxlSwzGetLinkSettings(OXL_ADAPTER_HANDLE, OXL_LINK_SETTINGS*) { return OXL_SUCCESS; }
BOOLEAN _OxlSwzHasLinkChanged(OXL_ADAPTER_HANDLE) { return FALSE; }
OXL_STATUS _OxlSwzGetLinkCapabilities(OXL_ADAPTER_HANDLE, OXL_SPEED_DUPLEX*) { return OXL_SUCCESS; }
OXL_STATUS _OxlSwzSetLinkMode(OXL_ADAPTER_HANDLE, OXL_LINK_MODE) { return OXL_SUCCESS; }
// Neither the array nor the count is written; a count passed in as a capacity comes back unchanged
// and is not a number of modes found.
OXL_STATUS _OxlSwzGetSupportedLinkMode(OXL_ADAPTER_HANDLE, OXL_LINK_MODE*, UINT32*) { return OXL_SUCCESS; }
UINT32 _OxlSwzGetDescriptorCacheSize(OXL_ADAPTER_HANDLE) { return 0; }
OXL_STATUS _OxlSwzGetDescriptorCacheRange(OXL_ADAPTER_HANDLE, OXL_DESCRIPTOR_CACHE_TYPE, UINT32*, UINT32*) {
  return OXL_SUCCESS;
}
UINT32 _OxlSwzGetFifoSize(OXL_ADAPTER_HANDLE) { return 0; }
OXL_STATUS _OxlSwzGetFifoRange(OXL_ADAPTER_HANDLE, OXL_FIFO_TYPE, UINT32*, UINT32*) { return OXL_SUCCESS; }
OXL_STATUS _OxlSwzReadFifo32(OXL_ADAPTER_HANDLE, UINT32, UINT32*) { return OXL_SUCCESS; }
OXL_STATUS _OxlSwzWriteFifo32(OXL_ADAPTER_HANDLE, UINT32, UINT32) { return OXL_SUCCESS; }
OXL_STATUS _OxlSwzInitOffloadCapabilities(OXL_ADAPTER_HANDLE) { return OXL_SUCCESS; }
OXL_STATUS _OxlSwzSetOffloadMode(OXL_ADAPTER_HANDLE, OXL_OFFLOAD_CAPABILITIES) { return OXL_SUCCESS; }
OXL_STATUS _OxlSwzGetRssHwSpecs(OXL_ADAPTER_HANDLE, UINT32*, UINT32*) { return OXL_SUCCESS; }
OXL_STATUS _OxlSwzSetupRss(OXL_ADAPTER_HANDLE, BOOLEAN) { return OXL_SUCCESS; }
UINT32 _OxlSwzGetQueueFromRDTable(OXL_ADAPTER_HANDLE, UINT32) { return 0; }
OXL_STATUS _OxlSwzSetupHwOffloadInDesc(OXL_ADAPTER_HANDLE, void*) { return OXL_SUCCESS; }
OXL_STATUS _OxlSwzSetupChecksumOffloadInDesc(OXL_ADAPTER_HANDLE, void*) { return OXL_SUCCESS; }
BOOLEAN _OxlSwzIsVlanIdEnabled(OXL_ADAPTER_HANDLE, UINT32) { return FALSE; }
OXL_STATUS _OxlSwzSetupVlanFiltering(OXL_ADAPTER_HANDLE, BOOLEAN) { return OXL_SUCCESS; }

void _OxlSwzGetMemoryAddress(OXL_ADAPTER_HANDLE) {}
void _OxlSwzInitOffloadDefaults(OXL_ADAPTER_HANDLE) {}

// The answer matches the module number and does not depend on the handle, even a null one.
OXL_DEVICE_FAMILY _OxlSwzGetAdapterFamily(OXL_ADAPTER_HANDLE) { return 6; }

// Unlike the link getters above, this one writes its output. The setter accepts a mode and drops
// it, so reading back after a set still gives OXL_LOOPBACK_MODE_NONE.
OXL_STATUS _OxlSwzGetLoopbackMode(OXL_ADAPTER_HANDLE, OXL_LOOPBACK_MODE* mode) {
  if (mode != nullptr) *mode = OXL_LOOPBACK_MODE_NONE;
  return OXL_SUCCESS;
}

// The size is a constant 32768, although the MSI-X read and write operations above access no
// memory.
UINT32 _OxlSwzGetMsixMemorySize(OXL_ADAPTER_HANDLE) { return 0x8000; }

UINT32 _OxlSwzGetAdapterMsiXInterruptMask(OXL_ADAPTER_HANDLE) { return 0xFFFFFFFF; }

BOOLEAN _OxlSwzIsRscCapable(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return FALSE;
  // The comparison turns the masked bit into TRUE or FALSE, so callers never see the raw flag
  // value. _OxlSwzInitOffloadCapabilities does not set SupportedOffload, so the bit is whatever
  // the record already held.
  return (handle->OffloadInfo.SupportedOffload & OXL_OFFLOAD_RSC) != 0 ? TRUE : FALSE;
}

OXL_LINK_MODE _OxlSwzGetLinkMode(OXL_ADAPTER_HANDLE) { return _OxlMakeLinkMode(0, "Unknown"); }

void* _OxlSwzGetRegisterSetAddress(OXL_ADAPTER_HANDLE handle, OXL_PHYSICAL_ADDRESS* physical) {
  // Clearing comes before the handle check so that the early return leaves a defined 0 beside the
  // null pointer, not the caller's old value.
  if (physical != nullptr) *physical = 0;
  if (!OXL_IS_HANDLE_VALID(handle)) return nullptr;
  if (physical != nullptr) *physical = handle->HardwarePhysicalAddress;
  return handle->RegisterSet;
}
