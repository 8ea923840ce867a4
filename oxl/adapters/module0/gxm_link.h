// Module 0's link operations (function-table slots) and the link pieces
// the start and reset use.
//
// Statuses: 0; 1 for a NULL record or pointer, 1000BASE-KX below type 64 and
// a failed EEE status read; "Adapter handle is invalid"; "Adapter has no
// link" after a link reset without link; "Adapter reset failed" for a link
// or loopback set-up that failed and for a failed PHY reset; "Not
// Implemented" for a PHY reset the layer does not have; "Hardware Failure"
// for a failed K1 change; "The adapter does not support this feature" for
// link modes below type 60.
#pragma once

#include "oxl/adapters/module0/gxn/gxn_hw.h"
#include "oxl/device/oxl_adapter.h"

void _OxlGxmMapLinkSettingsToShared(OXL_LINK_SETTINGS* settings, gxn_hw* hw);
void _OxlGxmMapSharedToLinkSettings(gxn_hw* hw, OXL_LINK_SETTINGS* settings);
void _OxlGxmSetForcedSpeedDuplexSettings(OXL_LINK_SETTINGS* settings, gxn_hw* hw);
void _OxlGxmGetForcedSpeedDuplexSettings(gxn_hw* hw, OXL_LINK_SETTINGS* settings);
void _OxlGxmSetDefaultLinkSettings(OXL_ADAPTER_STRUCTURE* adapter, OXL_LINK_SETTINGS* settings);
OXL_STATUS OxlGxmGetLinkSettings(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings);
OXL_STATUS OxlGxmResetLink(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings, OXL_LINK_STATE* state);
OXL_STATUS OxlGxmGetLinkState(OXL_ADAPTER_HANDLE handle, OXL_LINK_STATE* state);
BOOLEAN OxlGxmHasLinkChanged(OXL_ADAPTER_HANDLE handle);
OXL_MEDIA_TYPE _OxlGxmGetMediaType(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlGxmGetLinkCapabilities(OXL_ADAPTER_HANDLE handle, OXL_SPEED_DUPLEX* capabilities);
OXL_STATUS OxlGxmSetFlowControlPauseTime(OXL_ADAPTER_HANDLE handle, UINT32 pauseTime);
OXL_STATUS OxlGxmGetFlowControlPauseTime(OXL_ADAPTER_HANDLE handle, UINT32* pauseTime);
OXL_STATUS OxlGxmResetPhy(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlGxmReadAdapterMacAddress(OXL_ADAPTER_HANDLE handle, UINT8* address);
OXL_STATUS _OxlGxmGetSupportedLinkMode(OXL_ADAPTER_HANDLE handle, OXL_LINK_MODE* modes, UINT32* count);
OXL_STATUS _OxlGxmSetLinkMode(OXL_ADAPTER_HANDLE handle, OXL_LINK_MODE mode);
OXL_LINK_MODE _OxlGxmGetLinkMode(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlGxmConfigureK1(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
OXL_STATUS _OxlGxmSetEeeSupport(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
OXL_STATUS _OxlGxmGetEeeStatus(OXL_ADAPTER_HANDLE handle, BOOLEAN* enabled);
OXL_STATUS _OxlGxmVfResetAdapter(OXL_ADAPTER_HANDLE handle);

// The hardware layer's bus information (func from the PCI location below
// type 60): 0.
OXL_STATUS _OxlGxmGetBusInfo(OXL_ADAPTER_HANDLE handle, BOOLEAN useSharedFunction);
// The loopback mode the hardware shows, the private mode where it shows
// none: 0.
OXL_STATUS _OxlGxmGetLoopbackMode(OXL_ADAPTER_HANDLE handle, UINT32* mode, OXL_MEDIA_TYPE hint);
// Type 40's PHY script (PHY type 6 only).
void _OxlGxmPhyInitScripts(OXL_ADAPTER_STRUCTURE* adapter);
// The transmit and receive units on or off: 0.
OXL_STATUS OxlGxmSetTransmitUnit(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
OXL_STATUS OxlGxmSetReceiveUnit(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
// The pool and every queue's buffer indexes back to none: 0.
OXL_STATUS _OxlGxmResetAllTransmitBuffers(OXL_ADAPTER_HANDLE handle);
// EECD's address width set to the detected part's (types 30-40 and 60 up;
// nothing before the part was detected): 0.
OXL_STATUS _OxlGxmUpdateEepromRegister(OXL_ADAPTER_STRUCTURE* adapter);
