// Module 0's answers to the device API's capability and identity questions,
// the circuit-breaker window onto the chipset LAN's registers, and the
// chipset LAN's ECC and jumbo-frame switches. The queries cannot fail: an
// unknown family gets the zero or FALSE answer.
#pragma once

#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_device_types.h"

// NOT_PRESENT without a module; else by the layer's media type.
OXL_SFP_TYPE _OxlGxmGetSfpType(OXL_ADAPTER_HANDLE handle);
// FALSE below type 60; else whether a module is plugged.
BOOLEAN _OxlGxmIsSfpModulePlugged(OXL_ADAPTER_HANDLE handle);
UINT32 _OxlGxmGetNumberOfRarEntries(OXL_ADAPTER_HANDLE handle);
// 0: module 0's family.
OXL_DEVICE_FAMILY _OxlGxmGetAdapterFamily(OXL_ADAPTER_HANDLE handle);
// FALSE unless init flag bit 4 is set; then 0x05820 bit 18.
BOOLEAN _OxlGxmCheckIfPhyResetIsBlocked(OXL_ADAPTER_HANDLE handle);
// The SAs in use (0x0B408 bits 8-16).
UINT32 _OxlGxmGetUsedSaCount(OXL_ADAPTER_HANDLE handle);
UINT32 _OxlGxmGetIpSecMaxSaCount(OXL_ADAPTER_HANDLE handle);
BOOLEAN _OxlGxmIsLinkSecCapable(OXL_ADAPTER_HANDLE handle);
// 0 queues with VMDq on (the table size untouched); else the type's queues
// and 128 entries. 0.
OXL_STATUS _OxlGxmGetRssHwSpecs(OXL_ADAPTER_HANDLE handle, UINT32* queueCount, UINT32* tableEntries);
UINT32 _OxlGxmGetFilterCount(OXL_ADAPTER_HANDLE handle, OXL_HW_FILTER_TYPE type);
UINT32 _OxlGxmGetMsixMemorySize(OXL_ADAPTER_HANDLE handle);
UINT32 _OxlGxmGetAdapterMsiXInterruptMask(OXL_ADAPTER_HANDLE handle);
// The chip identity fuses decoded:
//   0                  the record filled and Valid set (year code 6-12)
//   "Not Implemented"  below type 60 or no fuses (record untouched); another
//                      year code (record filled, Valid untouched)
OXL_STATUS _OxlGxmGetUltData(OXL_ADAPTER_HANDLE handle, OXL_ULT_DATA* data);

// A chipset-LAN register through the window (types 50-56), else a plain MAC
// register access: the access's status, or "Timeout Error" when the window
// never shows done.
OXL_STATUS _OxlWriteCircuitBreakerReg32(OXL_ADAPTER_HANDLE handle, UINT32 regOffset, UINT32 regValue);
OXL_STATUS _OxlReadCircuitBreakerReg32(OXL_ADAPTER_HANDLE handle, UINT32 regOffset, UINT32* retValue);
// 0x0100C bit 16: the write's status, or a failed read's.
OXL_STATUS _OxlDorvanConfigureEcc(OXL_ADAPTER_HANDLE handle, BOOLEAN enableEcc);
// The receive-address entries and the layer's workaround, then 0x00018 bit
// 12: 0, or "Configuration failed" when the workaround fails.
OXL_STATUS _OxlDorvan2ConfigureJumboFrames(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
