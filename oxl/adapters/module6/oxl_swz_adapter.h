// The switch controller's adapter operations. Its function-table fill
// installs none of them; each has the signature of the slot of its name (or
// one of ours where no slot has it) and a fixed answer.
#pragma once

#include "oxl/device/oxl_adapter.h"

// 0 (success, FALSE or a zero count); no output is written.
OXL_STATUS _OxlSwzReleaseAdapter(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlSwzStartAdapter(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlSwzStopAdapter(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlSwzResetAdapter(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlSwzSetMacTypeFromPci(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlSwzSetLoopbackMode(OXL_ADAPTER_HANDLE handle, OXL_LOOPBACK_MODE mode);
UINT32 _OxlSwzGetQueueGlobalIndex(OXL_ADAPTER_HANDLE handle, UINT32 queue);
OXL_STATUS _OxlSwzGetMsixAddress(OXL_ADAPTER_HANDLE handle, void** address);
OXL_STATUS _OxlSwzReadMsixMemory32(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32* value);
OXL_STATUS _OxlSwzWriteMsixMemory32(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32 value);
OXL_STATUS _OxlSwzSetInterrupts(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
OXL_STATUS _OxlSwzReadMacRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value);
OXL_STATUS _OxlSwzWriteMacRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value);
BOOLEAN _OxlSwzIsPciCsrSupported(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlSwzConfigurePciCsr(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlSwzGetPhyId(OXL_ADAPTER_HANDLE handle, UINT32* id);
OXL_STATUS _OxlSwzResetPhy(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlSwzResetLink(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings, OXL_LINK_STATE* state);
OXL_STATUS _OxlSwzGetLinkState(OXL_ADAPTER_HANDLE handle, OXL_LINK_STATE* state);
OXL_STATUS _OxlSwzGetLinkSettings(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings);
BOOLEAN _OxlSwzHasLinkChanged(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlSwzGetLinkCapabilities(OXL_ADAPTER_HANDLE handle, OXL_SPEED_DUPLEX* capabilities);
OXL_STATUS _OxlSwzSetLinkMode(OXL_ADAPTER_HANDLE handle, OXL_LINK_MODE mode);
OXL_STATUS _OxlSwzGetSupportedLinkMode(OXL_ADAPTER_HANDLE handle, OXL_LINK_MODE* modes, UINT32* count);
UINT32 _OxlSwzGetDescriptorCacheSize(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlSwzGetDescriptorCacheRange(OXL_ADAPTER_HANDLE handle, OXL_DESCRIPTOR_CACHE_TYPE type, UINT32* start,
                                          UINT32* end);
UINT32 _OxlSwzGetFifoSize(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlSwzGetFifoRange(OXL_ADAPTER_HANDLE handle, OXL_FIFO_TYPE type, UINT32* start, UINT32* end);
OXL_STATUS _OxlSwzReadFifo32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32* value);
OXL_STATUS _OxlSwzWriteFifo32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 value);
OXL_STATUS _OxlSwzInitOffloadCapabilities(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlSwzSetOffloadMode(OXL_ADAPTER_HANDLE handle, OXL_OFFLOAD_CAPABILITIES mode);
OXL_STATUS _OxlSwzGetRssHwSpecs(OXL_ADAPTER_HANDLE handle, UINT32* queueCount, UINT32* tableEntries);
OXL_STATUS _OxlSwzSetupRss(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
UINT32 _OxlSwzGetQueueFromRDTable(OXL_ADAPTER_HANDLE handle, UINT32 index);
OXL_STATUS _OxlSwzSetupHwOffloadInDesc(OXL_ADAPTER_HANDLE handle, void* descriptor);
OXL_STATUS _OxlSwzSetupChecksumOffloadInDesc(OXL_ADAPTER_HANDLE handle, void* descriptor);
BOOLEAN _OxlSwzIsVlanIdEnabled(OXL_ADAPTER_HANDLE handle, UINT32 vlanId);
OXL_STATUS _OxlSwzSetupVlanFiltering(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
// Nothing.
void _OxlSwzGetMemoryAddress(OXL_ADAPTER_HANDLE handle);
void _OxlSwzInitOffloadDefaults(OXL_ADAPTER_HANDLE handle);
// 6.
OXL_DEVICE_FAMILY _OxlSwzGetAdapterFamily(OXL_ADAPTER_HANDLE handle);
// No loopback (when the output is given); 0.
OXL_STATUS _OxlSwzGetLoopbackMode(OXL_ADAPTER_HANDLE handle, OXL_LOOPBACK_MODE* mode);
// 0x8000.
UINT32 _OxlSwzGetMsixMemorySize(OXL_ADAPTER_HANDLE handle);
// 0xFFFFFFFF.
UINT32 _OxlSwzGetAdapterMsiXInterruptMask(OXL_ADAPTER_HANDLE handle);
// The RSC bit of the record's supported offloads; FALSE for an invalid handle.
BOOLEAN _OxlSwzIsRscCapable(OXL_ADAPTER_HANDLE handle);
// The mode registered for 0 ("Unknown").
OXL_LINK_MODE _OxlSwzGetLinkMode(OXL_ADAPTER_HANDLE handle);
// The register base, its physical address into *physical (cleared first,
// when given); NULL for an invalid handle.
void* _OxlSwzGetRegisterSetAddress(OXL_ADAPTER_HANDLE handle, OXL_PHYSICAL_ADDRESS* physical);
